// The game window through SDL: the window itself, the event pump that turns
// SDL events into window message records, cursor and mouse lock operations
// and the single-instance lock file.

#include "platform/platformWindow.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "platform/gameInterface.h"
#include "platform/keyCodes.h"
#include "platform/platformString.h"
#include "platform/platformVideo.h"
#include "platform/videoWindow.h"
#include "platform/platformLibrary.h"
#include "platform/voodoo2Device.h"

#include <SDL.h>

namespace
{
   // The one game window, null when no window exists. Probe windows are never stored here.
   SDL_Window* gWindow = nullptr;
   // Set once by initVideo and never cleared, because shutdownVideo leaves the video subsystem
   // running.
   bool gVideoStarted = false;
   // The file descriptor that holds the instance lock, or -1 when no lock is held. The lock lasts
   // exactly as long as this descriptor stays open.
   int gInstanceLock = -1;

   // ---- SDL keys as virtual keys and keyboard scan codes -------------------------

   struct KeyMapping
   {
      SDL_Scancode sdl;
      U8 virtualKey;
      U8 scanCode; // set 1; 0x80 marks an extended key
   };

   // mapKey searches this table in order, but only for keys outside the letter, digit and F1 to
   // F12 ranges.
   const KeyMapping gKeyMap[] = {
      {SDL_SCANCODE_RETURN, 0x0D, 0x1C},       {SDL_SCANCODE_ESCAPE, 0x1B, 0x01},
      {SDL_SCANCODE_BACKSPACE, 0x08, 0x0E},    {SDL_SCANCODE_TAB, 0x09, 0x0F},
      {SDL_SCANCODE_SPACE, 0x20, 0x39},        {SDL_SCANCODE_MINUS, 0xBD, 0x0C},
      {SDL_SCANCODE_EQUALS, 0xBB, 0x0D},       {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0x1A},
      {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0x1B}, {SDL_SCANCODE_BACKSLASH, 0xDC, 0x2B},
      {SDL_SCANCODE_SEMICOLON, 0xBA, 0x27},    {SDL_SCANCODE_APOSTROPHE, 0xDE, 0x28},
      {SDL_SCANCODE_GRAVE, 0xC0, 0x29},        {SDL_SCANCODE_COMMA, 0xBC, 0x33},
      {SDL_SCANCODE_PERIOD, 0xBE, 0x34},       {SDL_SCANCODE_SLASH, 0xBF, 0x35},
      {SDL_SCANCODE_CAPSLOCK, 0x14, 0x3A},     {SDL_SCANCODE_PRINTSCREEN, 0x2C, 0xB7},
      {SDL_SCANCODE_SCROLLLOCK, 0x91, 0x46},   {SDL_SCANCODE_PAUSE, 0x13, 0xC5},
      {SDL_SCANCODE_INSERT, 0x2D, 0xD2},       {SDL_SCANCODE_HOME, 0x24, 0xC7},
      {SDL_SCANCODE_PAGEUP, 0x21, 0xC9},       {SDL_SCANCODE_DELETE, 0x2E, 0xD3},
      {SDL_SCANCODE_END, 0x23, 0xCF},          {SDL_SCANCODE_PAGEDOWN, 0x22, 0xD1},
      {SDL_SCANCODE_RIGHT, 0x27, 0xCD},        {SDL_SCANCODE_LEFT, 0x25, 0xCB},
      {SDL_SCANCODE_DOWN, 0x28, 0xD0},         {SDL_SCANCODE_UP, 0x26, 0xC8},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, 0x45}, {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0xB5},
      {SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37},  {SDL_SCANCODE_KP_MINUS, 0x6D, 0x4A},
      {SDL_SCANCODE_KP_PLUS, 0x6B, 0x4E},      {SDL_SCANCODE_KP_ENTER, 0x0D, 0x9C},
      {SDL_SCANCODE_KP_1, 0x61, 0x4F},         {SDL_SCANCODE_KP_2, 0x62, 0x50},
      {SDL_SCANCODE_KP_3, 0x63, 0x51},         {SDL_SCANCODE_KP_4, 0x64, 0x4B},
      {SDL_SCANCODE_KP_5, 0x65, 0x4C},         {SDL_SCANCODE_KP_6, 0x66, 0x4D},
      {SDL_SCANCODE_KP_7, 0x67, 0x47},         {SDL_SCANCODE_KP_8, 0x68, 0x48},
      {SDL_SCANCODE_KP_9, 0x69, 0x49},         {SDL_SCANCODE_KP_0, 0x60, 0x52},
      {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x53},    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, 0x56},
      {SDL_SCANCODE_APPLICATION, 0x5D, 0xDD},  {SDL_SCANCODE_LCTRL, 0x11, 0x1D},
      {SDL_SCANCODE_LSHIFT, 0x10, 0x2A},       {SDL_SCANCODE_LALT, 0x12, 0x38},
      {SDL_SCANCODE_LGUI, 0x5B, 0xDB},         {SDL_SCANCODE_RCTRL, 0x11, 0x9D},
      {SDL_SCANCODE_RSHIFT, 0x10, 0x36},       {SDL_SCANCODE_RALT, 0x12, 0xB8},
      {SDL_SCANCODE_RGUI, 0x5C, 0xDC},
   };

   // Letters, digits and F1 to F12 are computed from contiguous SDL scan code ranges, and every
   // other key comes from gKeyMap. A key found in neither returns false, and its event is dropped.
   bool mapKey(SDL_Scancode code, U32& virtualKey, U32& scanCode)
   {
      if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
      {
         virtualKey = 'A' + (code - SDL_SCANCODE_A);
         scanCode = PlatformWindow::keyCodeToScanCode(U16(KEY_A + (code - SDL_SCANCODE_A)));
         return true;
      }
      if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0)
      {
         // SDL orders the digits 1 through 9 and then 0. So SDL_SCANCODE_3 gives 2 + 1 = 3 and the
         // key '3', while SDL_SCANCODE_0 maps to 0.
         const U32 digit = code == SDL_SCANCODE_0 ? 0 : U32(code - SDL_SCANCODE_1) + 1;
         virtualKey = '0' + digit;
         scanCode = PlatformWindow::keyCodeToScanCode(U16(KEY_0 + digit));
         return true;
      }
      if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
      {
         const U32 index = U32(code - SDL_SCANCODE_F1);
         // For example, F5 has index 4, which gives 0x70 + 4 = 0x74.
         virtualKey = 0x70 + index;
         scanCode = PlatformWindow::keyCodeToScanCode(U16(KEY_F1 + index));
         return true;
      }
      for (const KeyMapping& mapping : gKeyMap)
         if (mapping.sdl == code)
         {
            virtualKey = mapping.virtualKey;
            scanCode = mapping.scanCode;
            return true;
         }
      return false;
   }

   // ---- characters (US layout) -------------------------------------------------

   U16 usCharacter(U32 vk, bool shift, bool caps)
   {
      // Gives a fixed US layout. A letter is upper case when exactly one of shift and caps is on,
      // so shift with caps lock gives 'A' + 32 = 'a'. A shifted digit indexes the symbol string,
      // so '2' gives '@'. The keypad digits ignore shift, and an unlisted key returns 0, meaning
      // no character.
      if (vk >= 'A' && vk <= 'Z')
         return U16((shift != caps) ? vk : vk + 32);
      if (vk >= '0' && vk <= '9')
         return U16(shift ? ")!@#$%^&*("[vk - '0'] : vk);
      if (vk >= 0x60 && vk <= 0x69)
         return U16('0' + (vk - 0x60));
      switch (vk)
      {
         case 0x20:
            return ' ';
         case 0x08:
            return 8;
         case 0x09:
            return 9;
         case 0x0D:
            return 13;
         case 0x1B:
            return 27;
         case 0x6A:
            return '*';
         case 0x6B:
            return '+';
         case 0x6D:
            return '-';
         case 0x6E:
            return '.';
         case 0x6F:
            return '/';
         case 0xBA:
            return shift ? ':' : ';';
         case 0xBB:
            return shift ? '+' : '=';
         case 0xBC:
            return shift ? '<' : ',';
         case 0xBD:
            return shift ? '_' : '-';
         case 0xBE:
            return shift ? '>' : '.';
         case 0xBF:
            return shift ? '?' : '/';
         case 0xC0:
            return shift ? '~' : '`';
         case 0xDB:
            return shift ? '{' : '[';
         case 0xDC:
            return shift ? '|' : '\\';
         case 0xDD:
            return shift ? '}' : ']';
         case 0xDE:
            return shift ? '"' : '\'';
         default:
            return 0;
      }
   }

   // ---- the window system ---------------------------------------------------------

   class SDLWindowSystem : public WindowSystem
   {
   public:
      // Reports desktop coordinates and always succeeds, even before a window exists.
      bool getCursorPos(S32& x, S32& y) override
      {
         int gx = 0, gy = 0;
         SDL_GetGlobalMouseState(&gx, &gy);
         x = gx;
         y = gy;
         return true;
      }

      // Takes desktop coordinates and makes them window-relative by subtracting the window's
      // position. Without a window, the call does nothing.
      void setCursorPos(S32 x, S32 y) override
      {
         if (gWindow)
         {
            int wx = 0, wy = 0;
            SDL_GetWindowPosition(gWindow, &wx, &wy);
            SDL_WarpMouseInWindow(gWindow, x - wx, y - wy);
         }
      }

      bool getWindowRect(RectI& rect) override
      {
         if (!gWindow)
            return false;
         int x = 0, y = 0, w = 0, h = 0;
         SDL_GetWindowPosition(gWindow, &x, &y);
         SDL_GetWindowSize(gWindow, &w, &h);
         rect.set(x, y, w, h);
         return true;
      }

      // Before video has started, the request is dropped, not stored.
      void showCursor(bool show) override
      {
         if (gVideoStarted)
            SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
      }

      void captureMouse(bool capture) override
      {
         if (gVideoStarted)
            SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
      }

      void clipCursor(bool clip) override
      {
         if (gWindow)
            SDL_SetWindowGrab(gWindow, clip ? SDL_TRUE : SDL_FALSE);
      }

      // The keyboard state is indexed by virtual key. The high bit of an entry means the key is
      // held, and the low bit of the caps entry means the toggle is on. The scan code is ignored.
      U16 translateCharacter(U32 virtualKey, U32, const U8* keyboardState) override
      {
         const bool shift = (keyboardState[0x10] & 0x80) != 0;
         const bool caps = (keyboardState[0x14] & 0x01) != 0;
         return usCharacter(virtualKey, shift, caps);
      }
   };

   // Registered with PlatformWindow by initVideo.
   SDLWindowSystem gSDLWindowSystem;

   // Packs y into the high 16 bits and x into the low 16 bits, each cut to a signed 16-bit value.
   // For example, x = -1 and y = 2 give 0x0002FFFF.
   U32 packPoint(S32 x, S32 y)
   {
      return (U32(U16(S16(y))) << 16) | U32(U16(S16(x)));
   }

   void queue(U32 message, U32 wParam, U32 lParam)
   {
      PlatformWindow::queueMessage(WindowMessage{message, wParam, lParam});
   }

   // Turns one SDL event into window messages or state changes; true for a
   // quit request.
   bool translateEvent(const SDL_Event& event)
   {
      switch (event.type)
      {
         case SDL_QUIT:
            return true;
         case SDL_WINDOWEVENT:
            switch (event.window.event)
            {
               case SDL_WINDOWEVENT_CLOSE:
                  return true;
               case SDL_WINDOWEVENT_MOVED:
               case SDL_WINDOWEVENT_EXPOSED:
                  // Moves and exposures repaint through the game object, which may not exist yet.
                  if (gGame)
                     gGame->repaintWindow();
                  break;
               case SDL_WINDOWEVENT_FOCUS_GAINED:
                  PlatformWindow::onActivate(true);
                  PlatformWindow::onActivateApp(true);
                  break;
               case SDL_WINDOWEVENT_FOCUS_LOST:
                  PlatformWindow::onActivate(false);
                  PlatformWindow::onActivateApp(false);
                  break;
               case SDL_WINDOWEVENT_LEAVE:
                  // Leaving the window is sent as a move outside the client area, with no
                  // coordinates.
                  queue(WM_NCMOUSEMOVE_MSG, 0, 0);
                  break;
               default:
                  break;
            }
            break;
         case SDL_MOUSEMOTION:
            // SDL gives motion and button coordinates relative to the window.
            queue(WM_MOUSEMOVE_MSG, 0, packPoint(event.motion.x, event.motion.y));
            break;
         case SDL_MOUSEBUTTONDOWN:
         case SDL_MOUSEBUTTONUP:
         {
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            U32 message = 0;
            if (event.button.button == SDL_BUTTON_LEFT)
               message = down ? WM_LBUTTONDOWN_MSG : WM_LBUTTONUP_MSG;
            else if (event.button.button == SDL_BUTTON_RIGHT)
               message = down ? WM_RBUTTONDOWN_MSG : WM_RBUTTONUP_MSG;
            else if (event.button.button == SDL_BUTTON_MIDDLE)
               message = down ? WM_MBUTTONDOWN_MSG : WM_MBUTTONUP_MSG;
            // Buttons other than left, right and middle queue nothing.
            if (message)
               queue(message, 0, packPoint(event.button.x, event.button.y));
            break;
         }
         case SDL_MOUSEWHEEL:
         {
            // One wheel notch is 120 units.
            S32 delta = event.wheel.y * 120;
            // A flipped wheel reports inverted values, so negating them restores the direction.
            // The result is clamped to 16 bits and sent in the high half of wParam. For example,
            // two notches send 240; 300 notches would give 36000, which is clamped to 32767.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
               delta = -delta;
            if (delta > 32767)
               delta = 32767;
            if (delta < -32768)
               delta = -32768;
            if (delta)
               queue(WM_MOUSEWHEEL_MSG, U32(U16(S16(delta))) << 16, 0);
            break;
         }
         case SDL_KEYDOWN:
         case SDL_KEYUP:
         {
            U32 virtualKey = 0, scanCode = 0;
            if (!mapKey(event.key.keysym.scancode, virtualKey, scanCode))
               break;
            // The low 16 bits hold a repeat count of 1. The low 7 bits of the scan code go at bit
            // 16, bit 24 marks an extended key, and bit 30 marks an auto-repeat. For example, scan
            // code 0xC8 on a first press gives 0x01480001.
            U32 lParam = 1 | ((scanCode & 0x7F) << 16);
            if (scanCode & 0x80)
               lParam |= BIT(24);
            if (event.key.repeat)
               lParam |= BIT(30);
            // While Alt is held, key events go out as the system key messages.
            const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
            U32 message;
            if (event.type == SDL_KEYDOWN)
               message = alt ? WM_SYSKEYDOWN_MSG : WM_KEYDOWN_MSG;
            else
               message = alt ? WM_SYSKEYUP_MSG : WM_KEYUP_MSG;
            queue(message, virtualKey, lParam);
            break;
         }
         default:
            break;
      }
      return false;
   }

   bool hasText(const char* name)
   {
      const char* value = std::getenv(name);
      return value && *value;
   }

   // Starts the video subsystem on the first driver that works, in the
   // library's order. Without a compositor named in the environment the
   // Wayland driver is not probed: its client library prints a complaint
   // about the runtime directory on machines without a display. Drivers
   // that stand in for a display are left to the caller.
   bool initFirstDisplayDriver()
   {
      const bool wayland = hasText("WAYLAND_DISPLAY");
      const int count = SDL_GetNumVideoDrivers();
      for (int i = 0; i < count; ++i)
      {
         const char* name = SDL_GetVideoDriver(i);
         if (!name || std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0 ||
             std::strcmp(name, "evdev") == 0 || (!wayland && std::strcmp(name, "wayland") == 0))
            continue;
         // The hint pins the driver for this one attempt. If every attempt fails, initVideo
         // replaces the hint with the off-screen driver.
         SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
         if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
      }
      return false;
   }

   // Runtime directory of the user for the lock file.
   void lockFilePath(char* buffer, size_t size)
   {
      // The lock lives in the user's runtime directory. Without one it goes in /tmp with the user
      // id in its name, so different users never share a lock.
      const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      if (runtime && *runtime)
         Platform::stringPrintf(buffer, size, "%s/DrovikTest", runtime);
      else
         Platform::stringPrintf(buffer, size, "/tmp/DrovikTest-%u", unsigned(getuid()));
   }
}

// ---- VideoWindow ------------------------------------------------------------------------

bool VideoWindow::initVideo()
{
   // Repeated calls return true at once. With SDL_VIDEODRIVER set, SDL honours that variable
   // itself and no fallback is tried.
   if (gVideoStarted)
      return true;
   if (std::getenv("SDL_VIDEODRIVER"))
   {
      // The user's choice, and nothing else.
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
         return false;
   }
   else if (!initFirstDisplayDriver())
   {
      // No display: draw off screen.
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
         return false;
   }
   // The flag is set before readDesktopMetrics, which calls initVideo again and must find video
   // already started.
   gVideoStarted = true;
   PlatformWindow::setSystem(&gSDLWindowSystem);
   // Held for the whole run, so windows come and go without the GL driver
   // being unloaded with the last of them.
   SDL_GL_LoadLibrary(nullptr);
   Platform::readDesktopMetrics();
   return true;
}

void VideoWindow::shutdownVideo()
{
   // The video subsystem and the GL library stay loaded until the process
   // ends: unloading the system GL driver loses memory inside the driver.
   destroyAppWindow();
}

void* VideoWindow::getWindow()
{
   return gWindow;
}

// Replaces any existing window. SDL reads the GL attributes at creation, so the last
// requestPixelFormat or canCreateContext call decides them. The window stays hidden until
// showWindow.
void* VideoWindow::createAppWindow(bool fullScreen, int width, int height)
{
   if (!initVideo())
      return nullptr;
   destroyAppWindow();
   Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
   if (fullScreen)
      flags |= SDL_WINDOW_FULLSCREEN;
   gWindow = SDL_CreateWindow(PlatformWindow::state().windowName, SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, width, height, flags);
   return gWindow;
}

void VideoWindow::destroyAppWindow()
{
   if (gWindow)
   {
      SDL_DestroyWindow(gWindow);
      gWindow = nullptr;
   }
}

void VideoWindow::requestPixelFormat(const PixelFormatDescriptor& pfd)
{
   // Colour of 24 bits or more asks for 8 bits per channel. Anything less asks for 5/6/5, the
   // 16-bit layout. Depth and stencil are passed through as given.
   const int channel = pfd.colorBits >= 24 ? 8 : 5;
   SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
   SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, pfd.colorBits >= 24 ? 8 : 6);
   SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
   SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, pfd.depthBits);
   SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, pfd.stencilBits);
   SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (pfd.flags & PixelFormatDescriptor::DoubleBuffer) ? 1 : 0);
}

// The index starts at 1. Bits of index - 1 choose each field: bit 2 picks the colour, bit 1 the
// depth and bit 0 the stencil. For example, index 6 gives i = 5: 16-bit colour with no alpha,
// 24-bit depth and no stencil. Out-of-range indexes leave pfd untouched, but the count is still
// returned.
S32 VideoWindow::describePixelFormat(void*, S32 index, PixelFormatDescriptor* pfd)
{
   // Colour 32/16 x depth 24/16 x stencil 8/0, all double-buffered RGBA
   // window formats.
   const S32 count = 8;
   if (pfd && index >= 1 && index <= count)
   {
      const S32 i = index - 1;
      std::memset(pfd, 0, sizeof(*pfd));
      pfd->size = 40;
      pfd->version = 1;
      pfd->flags = PixelFormatDescriptor::DrawToWindow | PixelFormatDescriptor::SupportOpenGL |
                   PixelFormatDescriptor::DoubleBuffer;
      pfd->pixelType = PixelFormatDescriptor::TypeRGBA;
      pfd->colorBits = (i & 4) ? 16 : 32;
      pfd->alphaBits = (i & 4) ? 0 : 8;
      pfd->depthBits = (i & 2) ? 16 : 24;
      pfd->stencilBits = (i & 1) ? 0 : 8;
   }
   return count;
}

GLDeviceContext VideoWindow::getDeviceContext(void* window)
{
   // SDL makes GL contexts on the window itself.
   return window;
}

// The caller owns the probe window and destroys it with destroyProbeWindow. It is never stored in
// gWindow.
void* VideoWindow::createProbeWindow(bool openGL)
{
   return SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                           SDL_WINDOW_HIDDEN | (openGL ? SDL_WINDOW_OPENGL : 0));
}

void VideoWindow::destroyProbeWindow(void* window)
{
   if (window)
      SDL_DestroyWindow(static_cast<SDL_Window*>(window));
}

// Leaves the requested attributes in place, so the next createAppWindow uses this format. The
// context is made non-current before it is deleted.
bool VideoWindow::canCreateContext(const PixelFormatDescriptor& pfd)
{
   requestPixelFormat(pfd);
   SDL_Window* probe = static_cast<SDL_Window*>(createProbeWindow(true));
   if (!probe)
      return false;
   SDL_GLContext context = SDL_GL_CreateContext(probe);
   if (context)
   {
      SDL_GL_MakeCurrent(probe, nullptr);
      SDL_GL_DeleteContext(context);
   }
   SDL_DestroyWindow(probe);
   return context != nullptr;
}

// Lists only the first display, and appends nothing before video has started. Depths are
// normalised: 24 or 32 bits give 32, and 15 or 16 bits give 16.
void VideoWindow::listDisplayModes(Vector<Resolution>& modes)
{
   const int count = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumDisplayModes(0) : 0;
   for (int i = 0; i < count; ++i)
   {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(0, i, &mode) != 0)
         continue;
      const U32 bits = SDL_BITSPERPIXEL(mode.format);
      const U32 bpp = bits >= 24 ? 32 : (bits >= 15 ? 16 : bits);
      modes.push_back(Resolution(U32(mode.w), U32(mode.h), bpp));
   }
}

bool VideoWindow::enterFullScreen(U32 width, U32 height)
{
   if (!gWindow)
      return false;
   // The format and refresh rate stay zero, so SDL picks them for the requested size.
   SDL_DisplayMode mode = {};
   mode.w = int(width);
   mode.h = int(height);
   return SDL_SetWindowDisplayMode(gWindow, &mode) == 0 &&
          SDL_SetWindowFullscreen(gWindow, SDL_WINDOW_FULLSCREEN) == 0;
}

void VideoWindow::leaveFullScreen()
{
   if (gWindow)
      SDL_SetWindowFullscreen(gWindow, 0);
}

void VideoWindow::resizeWindow(U32 width, U32 height, bool centre)
{
   if (!gWindow)
      return;
   SDL_SetWindowSize(gWindow, int(width), int(height));
   if (centre)
      SDL_SetWindowPosition(gWindow, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void VideoWindow::showWindow(bool raise)
{
   if (!gWindow)
      return;
   SDL_ShowWindow(gWindow);
   if (raise)
      SDL_RaiseWindow(gWindow);
   // A driver without a desktop never reports a focus change: its only
   // window has the focus, as a shown window on a desktop gets it.
   const char* driver = SDL_GetCurrentVideoDriver();
   if (driver && std::strcmp(driver, "offscreen") == 0 && !PlatformWindow::state().windowActive)
   {
      PlatformWindow::onActivate(true);
      PlatformWindow::onActivateApp(true);
   }
}

// The ramp holds 768 entries: red at 0 to 255, green at 256 to 511 and blue at 512 to 767.
bool VideoWindow::getGammaRamp(U16* ramp)
{
   return gWindow && SDL_GetWindowGammaRamp(gWindow, ramp, ramp + 256, ramp + 512) == 0;
}

bool VideoWindow::setGammaRamp(const U16* red, const U16* green, const U16* blue)
{
   return gWindow && SDL_SetWindowGammaRamp(gWindow, red, green, blue) == 0;
}

void VideoWindow::readGlideReport(GlideReport& report)
{
   // The board's query records are read by the Windows layer only: here a
   // library of that name reports no board.
   if (void* glide2 = Platform::loadLibrary("glide2x"))
   {
      // When no library loads, the report is left as the caller filled it.
      report.glide2Loaded = true;
      report.hasBoardQuery = false;
      Platform::freeLibrary(glide2);
   }
}

// ---- Platform ------------------------------------------------------------------------------

void Platform::minimizeWindow()
{
   if (gWindow)
      SDL_MinimizeWindow(gWindow);
}

void Platform::enableIME()
{
   if (gVideoStarted)
      SDL_StartTextInput();
}

void Platform::disableIME()
{
   if (gVideoStarted)
      SDL_StopTextInput();
}

// Takes an exclusive, non-blocking flock that lasts while the descriptor stays open. Success
// replaces any lock held before. O_CLOEXEC keeps launched programs from inheriting the lock.
// Another holder makes the call fail, and that includes this process calling again for a file it
// already holds, since each open is a separate lock owner.
bool Platform::ensureSingleInstanceAt(const char* lockPath)
{
   if (!lockPath || !*lockPath)
      return false;
   const int fd = open(lockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
   if (fd < 0)
      return false;
   if (flock(fd, LOCK_EX | LOCK_NB) != 0)
   {
      close(fd);
      return false;
   }
   if (gInstanceLock >= 0)
      close(gInstanceLock);
   gInstanceLock = fd;
   return true;
}

bool Platform::ensureSingleInstance()
{
   char path[1024];
   lockFilePath(path, sizeof(path));
   return ensureSingleInstanceAt(path);
}

void Platform::getSingleInstanceLockName(char* buffer, U32 size)
{
   lockFilePath(buffer, size);
}

void Platform::releaseSingleInstance()
{
   if (gInstanceLock >= 0)
   {
      close(gInstanceLock);
      gInstanceLock = -1;
   }
}

// A pending refocus and the locked mouse are handled even without video. The messages each SDL
// event yields are dispatched right after that event, so their order is kept. The queue is drained
// completely even after a quit request.
bool Platform::processWindowMessages()
{
   PlatformWindow::State& state = PlatformWindow::state();
   if (state.refocusPending)
   {
      Video::reactivate();
      if (gWindow)
         SDL_RaiseWindow(gWindow);
      state.refocusPending = false;
   }
   PlatformWindow::processLockedMouse();

   if (!gVideoStarted)
      return false;
   bool quit = false;
   SDL_Event event;
   while (SDL_PollEvent(&event))
   {
      if (translateEvent(event))
         quit = true;
      PlatformWindow::processQueuedMessages();
   }
   return quit;
}

// Reads the first display's desktop mode. A depth of 24 bits or more is stored as 32, and anything
// less as 16.
void Platform::readDesktopMetrics()
{
   if (!VideoWindow::initVideo())
      return;
   SDL_DisplayMode mode;
   if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
   {
      PlatformWindow::State& state = PlatformWindow::state();
      state.desktopWidth = mode.w;
      state.desktopHeight = mode.h;
      // 24-bit desktops keep their pixels in 32 bits.
      const int bits = SDL_BITSPERPIXEL(mode.format);
      state.desktopBpp = bits >= 24 ? 32 : 16;
   }
}

// Blocks for at most the given time, and only while the window lacks input focus, so a background
// game idles. Any event ends the wait early, and the event stays queued for the next pump.
void Platform::waitForInputInBackground(U32 milliseconds)
{
   if (!gWindow || !milliseconds)
      return;
   // Drivers without a desktop have no other program to give the focus to.
   const char* driver = SDL_GetCurrentVideoDriver();
   if (driver && std::strcmp(driver, "offscreen") == 0)
      return;
   if (SDL_GetWindowFlags(gWindow) & SDL_WINDOW_INPUT_FOCUS)
      return;
   SDL_WaitEventTimeout(nullptr, int(milliseconds));
}

// The instance lock is released first. The mouse is unlocked while the video device still exists,
// and the device goes before the window does.
void Platform::shutdownWindowAndVideo()
{
   releaseSingleInstance();
   if (PlatformWindow::state().mouseLocked)
      setMouseLocked(false);
   Video::destroy();
   VideoWindow::shutdownVideo();
}
