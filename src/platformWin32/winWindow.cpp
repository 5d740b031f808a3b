// The game window on Windows: window classes, the window procedure that
// queues window message records, the message pump, the cursor and mouse lock
// operations, the single-instance mutex and the display operations of the
// display devices (VideoWindow).

#include "platform/platformWindow.h"
#include "platform/videoWindow.h"

#include <windows.h>
#include <imm.h>
#include <mmsystem.h>

#include <cstring>

#include "audio/audioRedBook.h"
#include "console/console.h"
#include "platform/gameInterface.h"
#include "platform/platformLibrary.h"
#include "platform/platformString.h"
#include "platform/platformUtil.h"
#include "platform/platformVideo.h"
#include "platform/voodoo2Device.h"
#include "platformWin32/winText.h"
#include "platformWin32/winWindow.h"

// Creates and runs the one game window on Windows and serves the platform layer's window, video
// and single-instance calls. windowProcedure handles a few messages itself (activation, close,
// power, CD audio notices) and queues any other message into PlatformWindow once the platform has
// started; processWindowMessages pumps the system queue and drains that queue after each dispatch.
// The file-scope globals gWindow, gWindowDC, gFullScreen and gInstanceMutex hold the state the
// VideoWindow and Platform functions share. initVideo registers the classes, installs the
// Win32WindowSystem and reads the desktop; createAppWindow calls it before making the window, and
// destroyAppWindow leaves full screen before destroying it.
const wchar_t* const WinWindow::WindowClassName = L"Umbrafel Window Class";

namespace
{
   const wchar_t* const kCurtainClassName = L"Curtain";
   const WORD kIconResource = 107;

   HWND gWindow = nullptr;
   HDC gWindowDC = nullptr;
   HANDLE gInstanceMutex = nullptr;
   bool gClassesRegistered = false;
   bool gFullScreen = false;
   // Holds the last descriptor given to requestPixelFormat.
   PixelFormatDescriptor gRequestedFormat = {};

   HINSTANCE moduleInstance()
   {
      // A null module name gives the handle of the running executable; it is used both to register
      // the classes and to create windows, so the two agree.
      return GetModuleHandleW(nullptr);
   }

   // ---- the window system -------------------------------------------------------

   class Win32WindowSystem : public WindowSystem
   {
   public:
      // The position is in screen coordinates; x and y are left untouched when the call fails.
      bool getCursorPos(S32& x, S32& y) override
      {
         POINT point;
         if (!GetCursorPos(&point))
            return false;
         x = point.x;
         y = point.y;
         return true;
      }

      void setCursorPos(S32 x, S32 y) override { SetCursorPos(x, y); }

      // GetClientRect gives only the size, with the origin at 0,0, so ClientToScreen supplies the
      // origin. Example: an 800x600 client area whose top-left sits at screen (100,50) gives rect
      // (100,50,800,600). Returns false while there is no window.
      bool getWindowRect(RectI& rect) override
      {
         if (!gWindow)
            return false;
         RECT client;
         if (!GetClientRect(gWindow, &client))
            return false;
         POINT origin = {0, 0};
         ClientToScreen(gWindow, &origin);
         rect.set(origin.x, origin.y, client.right - client.left, client.bottom - client.top);
         return true;
      }

      // ShowCursor returns the new count and the cursor shows while the count is 0 or more, so one
      // call settles the cursor however unbalanced earlier calls left the count.
      void showCursor(bool show) override
      {
         // The system keeps a show count: walk it to the wanted side of zero.
         if (show)
            while (ShowCursor(TRUE) < 0)
            {
            }
         else
            while (ShowCursor(FALSE) >= 0)
            {
            }
      }

      // Capture needs the window; a release does not, so it runs even when the window is gone.
      void captureMouse(bool capture) override
      {
         if (capture && gWindow)
            SetCapture(gWindow);
         else if (!capture)
            ReleaseCapture();
      }

      // RectI holds an origin and an extent while RECT holds right and bottom edges, hence the
      // sums. When clip is false or the window rect cannot be read, any clipping is lifted.
      void clipCursor(bool clip) override
      {
         RectI rect;
         if (clip && getWindowRect(rect))
         {
            const RECT area = {rect.point.x, rect.point.y, rect.point.x + rect.extent.x,
                               rect.point.y + rect.extent.y};
            ClipCursor(&area);
         }
         else
            ClipCursor(nullptr);
      }

      // ToUnicode returns 2 when a stored dead key could not combine with this key (out[0] is the
      // dead key's character, out[1] this key's), 1 for a plain character and -1 for a dead key,
      // whose character is in out[0]. 0 means no character and is returned as 0.
      U16 translateCharacter(U32 virtualKey, U32 scanCode, const U8* keyboardState) override
      {
         wchar_t out[4] = {};
         const int count = ToUnicode(virtualKey, scanCode, keyboardState, out, 4, 0);
         if (count == 2)
            return U16(out[1]);
         if (count == 1 || count == -1)
            return U16(out[0]);
         return 0;
      }
   };

   Win32WindowSystem gWindowSystem;

   // wParam and lParam are narrowed to 32 bits to fit the message record.
   void queue(UINT message, WPARAM wParam, LPARAM lParam)
   {
      PlatformWindow::queueMessage(WindowMessage{U32(message), U32(wParam), U32(lParam)});
   }

   // The colour depth is folded to 16 or 32: 24 bits or more counts as 32, anything less as 16. If
   // the current mode cannot be read, the screen metrics give the size and 32 bits is assumed.
   void readDesktop(PlatformWindow::State& state)
   {
      DEVMODEW mode;
      std::memset(&mode, 0, sizeof(mode));
      mode.dmSize = sizeof(mode);
      if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode))
      {
         state.desktopWidth = S32(mode.dmPelsWidth);
         state.desktopHeight = S32(mode.dmPelsHeight);
         state.desktopBpp = mode.dmBitsPerPel >= 24 ? 32 : 16;
         return;
      }
      state.desktopWidth = GetSystemMetrics(SM_CXSCREEN);
      state.desktopHeight = GetSystemMetrics(SM_CYSCREEN);
      state.desktopBpp = 32;
   }

   // Full screen gets a frameless popup, windowed mode a caption; the same styles are swapped in
   // by enterFullScreen and leaveFullScreen.
   DWORD windowStyle(bool fullScreen)
   {
      return fullScreen ? (WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_MAXIMIZE)
                        : (WS_CAPTION | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
   }

   // Width and height are the outer size at 0,0; without WS_VISIBLE the window stays hidden until
   // showWindow. Returns null if the classes cannot be registered or creation fails.
   HWND createWindow(bool fullScreen, int width, int height, const wchar_t* title)
   {
      if (!WinWindow::registerClasses())
         return nullptr;
      return CreateWindowExW(0, WinWindow::WindowClassName, title, windowStyle(fullScreen), 0, 0, width, height,
                             nullptr, nullptr, moduleInstance(), nullptr);
   }

   // Fills a system pixel-format descriptor from the engine's.
   void toSystemFormat(const PixelFormatDescriptor& in, PIXELFORMATDESCRIPTOR& out)
   {
      // Zeroing first leaves every field the engine descriptor does not carry at 0.
      std::memset(&out, 0, sizeof(out));
      out.nSize = sizeof(out);
      out.nVersion = 1;
      out.dwFlags = in.flags;
      out.iPixelType = in.pixelType;
      out.cColorBits = in.colorBits;
      out.cAlphaBits = in.alphaBits;
      out.cAccumBits = in.accumBits;
      out.cDepthBits = in.depthBits;
      out.cStencilBits = in.stencilBits;
      out.cAuxBuffers = in.auxBuffers;
      out.iLayerType = PFD_MAIN_PLANE;
   }
}

// ---- window classes and procedure ------------------------------------------------------

bool WinWindow::registerClasses()
{
   // The flag makes later calls free; ERROR_CLASS_ALREADY_EXISTS counts as success so a class left
   // registered earlier in the process does not fail start-up.
   if (gClassesRegistered)
      return true;
   HINSTANCE instance = moduleInstance();
   HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));

   WNDCLASSW game = {};
   // CS_OWNDC gives each window its own device context, which is why gWindowDC fetched once in
   // createAppWindow stays usable for the window's whole life.
   game.style = CS_OWNDC;
   game.lpfnWndProc = windowProcedure;
   game.hInstance = instance;
   game.hIcon = icon;
   game.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
   game.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
   game.lpszClassName = WindowClassName;
   if (!RegisterClassW(&game) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return false;

   WNDCLASSW curtain = {};
   curtain.style = CS_OWNDC;
   // The curtain class uses the default procedure, so messages to its windows are never queued for
   // the game.
   curtain.lpfnWndProc = DefWindowProcW;
   curtain.hInstance = instance;
   curtain.hIcon = icon;
   curtain.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
   curtain.lpszClassName = kCurtainClassName;
   if (!RegisterClassW(&curtain) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return false;
   gClassesRegistered = true;
   return true;
}

HWND WinWindow::mainWindow()
{
   return gWindow;
}

// Cases that break, and the default, end in DefWindowProcW, so queued messages still get default
// handling; cases that return skip it.
LRESULT CALLBACK WinWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
   switch (message)
   {
      // A move gives the game the chance to repaint the window at its new place.
      case WM_MOVE:
         if (gGame)
            gGame->repaintWindow();
         break;
      case WM_ACTIVATE:
         PlatformWindow::onActivate(LOWORD(wParam) != WA_INACTIVE);
         break;
      // Returning 0 keeps DefWindowProcW from destroying the window; closing turns into a quit
      // request through the platform instead.
      case WM_CLOSE:
         Platform::postQuitMessage();
         return 0;
      case WM_ACTIVATEAPP:
         PlatformWindow::onActivateApp(wParam != 0);
         break;
      case WM_SYSCOMMAND:
         // Neither the screen saver nor monitor power-down while we are in front.
         if (((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) &&
             GetForegroundWindow() == window)
            return 0;
         break;
      case WM_POWERBROADCAST:
         // wParam 0 is the query before a suspend, which is denied; every other power notice is
         // acknowledged.
         return wParam == 0 ? BROADCAST_QUERY_DENY : TRUE;
      // MCI notices of CD audio playback go to the Red Book audio code and are not queued.
      case MM_MCINOTIFY:
         handleRedBookCallback(U32(wParam), U32(lParam));
         return 0;
      // Language and input-method messages get only default handling and are never queued.
      case WM_INPUTLANGCHANGE:
      case WM_IME_STARTCOMPOSITION:
      case WM_IME_COMPOSITION:
      case WM_IME_SETCONTEXT:
         break;
      default:
         // Before the platform has started, messages are handled by default only.
         if (Platform::isStarted())
            queue(message, wParam, lParam);
         break;
   }
   return DefWindowProcW(window, message, wParam, lParam);
}

// ---- VideoWindow ------------------------------------------------------------------------

bool VideoWindow::initVideo()
{
   // Can run more than once: registration is cached and the rest only installs the window system
   // and rereads the desktop.
   if (!WinWindow::registerClasses())
      return false;
   PlatformWindow::setSystem(&gWindowSystem);
   Platform::readDesktopMetrics();
   return true;
}

void VideoWindow::shutdownVideo()
{
   destroyAppWindow();
}

void* VideoWindow::getWindow()
{
   return gWindow;
}

// Any existing game window is destroyed first, so there is at most one. The title is the state's
// windowName widened to UTF-16. The device context is taken once and kept (see CS_OWNDC);
// gFullScreen is cleared because a fresh window is not yet in a full-screen mode. Returns null on
// failure.
void* VideoWindow::createAppWindow(bool fullScreen, int width, int height)
{
   if (!initVideo())
      return nullptr;
   destroyAppWindow();
   const std::wstring title = WinText::toWide(PlatformWindow::state().windowName);
   gWindow = createWindow(fullScreen, width, height, title.c_str());
   gWindowDC = gWindow ? GetDC(gWindow) : nullptr;
   gFullScreen = false;
   return gWindow;
}

// Full screen is left first so the display mode and window style are restored while the window
// still exists, and the device context is released before the window is destroyed.
void VideoWindow::destroyAppWindow()
{
   if (!gWindow)
      return;
   leaveFullScreen();
   if (gWindowDC)
      ReleaseDC(gWindow, gWindowDC);
   gWindowDC = nullptr;
   DestroyWindow(gWindow);
   gWindow = nullptr;
}

GLDeviceContext VideoWindow::getDeviceContext(void* window)
{
   if (!window)
      return nullptr;
   // The game window's context was fetched at creation, so it is handed back without another
   // GetDC.
   if (window == gWindow)
      return gWindowDC;
   // Windows of the class keep their own device context (CS_OWNDC), so it
   // stays valid without a matching release.
   return GetDC(static_cast<HWND>(window));
}

void* VideoWindow::createProbeWindow(bool)
{
   // A hidden 640x480 windowed window of the game class; the argument has no effect.
   return createWindow(false, 640, 480, L"");
}

void VideoWindow::destroyProbeWindow(void* window)
{
   if (window)
      DestroyWindow(static_cast<HWND>(window));
}

// Builds a throwaway window because a window's pixel format can be set only once. Success means a
// GL context was created and could be made current; the context, device context and window are
// released whether or not it worked.
bool VideoWindow::canCreateContext(const PixelFormatDescriptor& pfd)
{
   HWND probe = static_cast<HWND>(createProbeWindow(true));
   if (!probe)
      return false;
   HDC dc = GetDC(probe);
   PixelFormatDescriptor request = pfd;
   const S32 format = Platform::chooseBestPixelFormat(describePixelFormat, dc, request, false);
   bool made = false;
   if (format > 0)
   {
      PIXELFORMATDESCRIPTOR system;
      toSystemFormat(request, system);
      if (SetPixelFormat(dc, format, &system))
      {
         GLRenderContext context = wglCreateContext(dc);
         if (context)
         {
            made = wglMakeCurrent(dc, context) != GL_FALSE;
            // The context is unbound before it is deleted.
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context);
         }
      }
   }
   ReleaseDC(probe, dc);
   DestroyWindow(probe);
   return made;
}

void VideoWindow::requestPixelFormat(const PixelFormatDescriptor& pfd)
{
   // A window's format is set on its device context after creation.
   gRequestedFormat = pfd;
}

// Without a device context a 64x64 scratch window lends one and is destroyed afterwards.
// DescribePixelFormat returns the number of formats; an index below 1 is queried as 1 so the count
// still comes back, but pfd is filled only for an index from 1 to that count. Example: index 0
// returns the count and leaves pfd untouched.
S32 VideoWindow::describePixelFormat(void* context, S32 index, PixelFormatDescriptor* pfd)
{
   HDC dc = static_cast<HDC>(context);
   HWND scratch = nullptr;
   if (!dc)
   {
      // Formats are a property of the display; any window of ours shows them.
      scratch = createWindow(false, 64, 64, L"");
      dc = scratch ? GetDC(scratch) : nullptr;
   }
   S32 count = 0;
   if (dc)
   {
      PIXELFORMATDESCRIPTOR system;
      count = DescribePixelFormat(dc, index >= 1 ? index : 1, sizeof(system), &system);
      if (pfd && index >= 1 && index <= count)
      {
         std::memset(pfd, 0, sizeof(*pfd));
         pfd->size = 40;
         pfd->version = system.nVersion;
         pfd->flags = U32(system.dwFlags);
         pfd->pixelType = system.iPixelType;
         pfd->colorBits = system.cColorBits;
         pfd->alphaBits = system.cAlphaBits;
         pfd->accumBits = system.cAccumBits;
         pfd->depthBits = system.cDepthBits;
         pfd->stencilBits = system.cStencilBits;
         pfd->auxBuffers = system.cAuxBuffers;
      }
   }
   if (scratch)
   {
      ReleaseDC(scratch, dc);
      DestroyWindow(scratch);
   }
   return count;
}

// Every mode the driver lists is appended to modes, which is not cleared first. Depths are folded:
// 24 or more becomes 32, 15 or 16 becomes 16, lower values are kept, so 1024x768 at 24 and at 32
// bits both appear as (1024,768,32).
void VideoWindow::listDisplayModes(Vector<Resolution>& modes)
{
   DEVMODEW mode;
   std::memset(&mode, 0, sizeof(mode));
   mode.dmSize = sizeof(mode);
   for (DWORD i = 0; EnumDisplaySettingsW(nullptr, i, &mode); i++)
   {
      const U32 bits = mode.dmBitsPerPel;
      const U32 bpp = bits >= 24 ? 32 : (bits >= 15 ? 16 : bits);
      modes.push_back(Resolution(U32(mode.dmPelsWidth), U32(mode.dmPelsHeight), bpp));
   }
}

// Only width and height are changed; depth and refresh stay as they are. CDS_FULLSCREEN makes the
// change temporary. After it succeeds the window becomes a frameless popup covering the new mode
// from the top-left corner.
bool VideoWindow::enterFullScreen(U32 width, U32 height)
{
   if (!gWindow)
      return false;
   DEVMODEW mode;
   std::memset(&mode, 0, sizeof(mode));
   mode.dmSize = sizeof(mode);
   mode.dmPelsWidth = width;
   mode.dmPelsHeight = height;
   mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
   if (ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL)
      return false;
   gFullScreen = true;
   SetWindowLongPtrW(gWindow, GWL_STYLE, LONG_PTR(windowStyle(true)));
   SetWindowPos(gWindow, HWND_TOP, 0, 0, int(width), int(height), SWP_FRAMECHANGED);
   return true;
}

void VideoWindow::leaveFullScreen()
{
   if (!gFullScreen)
      return;
   // A null mode returns the display to its stored settings; position and size are kept, and
   // SWP_FRAMECHANGED makes the captioned style take effect.
   ChangeDisplaySettingsW(nullptr, 0);
   gFullScreen = false;
   if (gWindow)
   {
      SetWindowLongPtrW(gWindow, GWL_STYLE, LONG_PTR(windowStyle(false)));
      SetWindowPos(gWindow, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
   }
}

// Example: asking for 800x600 with a captioned style grows the rect by the frame; if that gives
// 806x629 on a 1920x1080 desktop, centring puts it at (557,225). Without centring only the size
// changes. The desktop size comes from the state read by readDesktopMetrics.
void VideoWindow::resizeWindow(U32 width, U32 height, bool centre)
{
   if (!gWindow)
      return;
   // The size asked for is the client area; the frame comes on top.
   RECT frame = {0, 0, LONG(width), LONG(height)};
   AdjustWindowRect(&frame, DWORD(GetWindowLongPtrW(gWindow, GWL_STYLE)), FALSE);
   const int outerWidth = frame.right - frame.left;
   const int outerHeight = frame.bottom - frame.top;
   int x = 0, y = 0;
   UINT flags = SWP_NOZORDER;
   if (centre)
   {
      const PlatformWindow::State& state = PlatformWindow::state();
      x = (state.desktopWidth - outerWidth) / 2;
      y = (state.desktopHeight - outerHeight) / 2;
   }
   else
      flags |= SWP_NOMOVE;
   SetWindowPos(gWindow, nullptr, x, y, outerWidth, outerHeight, flags);
}

void VideoWindow::showWindow(bool raise)
{
   if (!gWindow)
      return;
   // The window is made visible here, raised to the foreground only when asked, and painted at
   // once.
   ShowWindow(gWindow, SW_SHOW);
   if (raise)
      SetForegroundWindow(gWindow);
   UpdateWindow(gWindow);
}

bool VideoWindow::getGammaRamp(U16* ramp)
{
   // ramp must hold 3x256 entries (red, then green, then blue); false without a device context.
   return gWindowDC && GetDeviceGammaRamp(gWindowDC, ramp);
}

// Each channel must hold 256 entries; they are packed red, green, blue into one array as the
// system call expects.
bool VideoWindow::setGammaRamp(const U16* red, const U16* green, const U16* blue)
{
   if (!gWindowDC)
      return false;
   U16 ramp[256 * 3];
   std::memcpy(ramp, red, 256 * sizeof(U16));
   std::memcpy(ramp + 256, green, 256 * sizeof(U16));
   std::memcpy(ramp + 512, blue, 256 * sizeof(U16));
   return SetDeviceGammaRamp(gWindowDC, ramp) != 0;
}

// ---- Platform ------------------------------------------------------------------------------

void Platform::minimizeWindow()
{
   if (gWindow)
      ShowWindow(gWindow, SW_MINIMIZE);
}

void Platform::enableIME()
{
   // Gives the window back the default input context.
   if (gWindow)
      ImmAssociateContextEx(gWindow, nullptr, IACE_DEFAULT);
}

void Platform::disableIME()
{
   // Without a context the input method passes keys straight through.
   if (gWindow)
      ImmAssociateContext(gWindow, nullptr);
}

// Fails for a null or empty path. The mutex is created already owned; ERROR_ALREADY_EXISTS means
// another process holds the name, so our handle is closed and false returned. Otherwise the handle
// replaces any earlier one and stays open until releaseSingleInstance, keeping the name taken.
bool Platform::ensureSingleInstanceAt(const char* lockPath)
{
   if (!lockPath || !*lockPath)
      return false;
   // Mutex names may not hold "\"; the name stands for the lock.
   std::wstring name = WinText::toWide(lockPath);
   for (wchar_t& c : name)
      if (c == L'\\')
         c = L'/';
   HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
   if (!mutex)
      return false;
   // CreateMutexW sets this error even when it returns a handle to an existing mutex.
   if (GetLastError() == ERROR_ALREADY_EXISTS)
   {
      CloseHandle(mutex);
      return false;
   }
   if (gInstanceMutex)
      CloseHandle(gInstanceMutex);
   gInstanceMutex = mutex;
   return true;
}

bool Platform::ensureSingleInstance()
{
   return ensureSingleInstanceAt("DrovikTest");
}

void Platform::getSingleInstanceLockName(char* buffer, U32 size)
{
   // Writes a fixed description of the lock into buffer, limited to size.
   stringPrintf(buffer, size, "DrovikTest (a named mutex)");
}

void Platform::releaseSingleInstance()
{
   if (gInstanceMutex)
   {
      CloseHandle(gInstanceMutex);
      gInstanceMutex = nullptr;
   }
}

// A pending refocus is served first: video is reactivated, then the window brought forward. The
// locked mouse is updated before the pump. After each dispatch the records queued by
// windowProcedure are delivered. Returns true on WM_QUIT and stops there, leaving later messages
// for the next call.
bool Platform::processWindowMessages()
{
   PlatformWindow::State& state = PlatformWindow::state();
   if (state.refocusPending)
   {
      Video::reactivate();
      if (gWindow)
         SetForegroundWindow(gWindow);
      state.refocusPending = false;
   }
   PlatformWindow::processLockedMouse();

   bool quit = false;
   MSG message;
   while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
   {
      if (message.message == WM_QUIT)
      {
         quit = true;
         break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
      PlatformWindow::processQueuedMessages();
   }
   return quit;
}

void Platform::readDesktopMetrics()
{
   readDesktop(PlatformWindow::state());
}

void Platform::waitForInputInBackground(U32 milliseconds)
{
   // Nothing happens without a window or for a zero wait.
   if (!gWindow || !milliseconds)
      return;
   const HWND foreground = GetForegroundWindow();
   DWORD owner = 0;
   if (foreground)
      GetWindowThreadProcessId(foreground, &owner);
   // Only waits while another process owns the foreground window; the wait ends early when any
   // input reaches this thread.
   if (owner == GetCurrentProcessId())
      return;
   MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(milliseconds), QS_ALLINPUT);
}

// The lock is released and the mouse unlocked first, then video is destroyed before the window it
// draws into.
void Platform::shutdownWindowAndVideo()
{
   releaseSingleInstance();
   if (PlatformWindow::state().mouseLocked)
      setMouseLocked(false);
   Video::destroy();
   VideoWindow::shutdownVideo();
}
