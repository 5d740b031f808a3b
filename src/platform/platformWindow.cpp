// Window message logic shared by every system layer: the message queue, key
// and mouse translation, the mouse lock, pixel-format choice and the video
// start-up.

#include "platform/platformWindow.h"

#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "core/tVector.h"
#include "math/mRandom.h"
#include "platform/d3dDevice.h"
#include "platform/gameInterface.h"
#include "platform/keyCodes.h"
#include "platform/openGLDevice.h"
#include "platform/platformString.h"
#include "platform/platformVideo.h"
#include "platform/voodoo2Device.h"

namespace
{
   // Every piece of window state lives in this one object. PlatformWindow::state() hands it out by
   // reference, and resetState replaces it with a default-constructed State.
   PlatformWindow::State gState;
   // While this is null, every cursor, capture and character call below is skipped.
   WindowSystem* gSystem = nullptr;
   PlatformWindow::EventSink gSink = nullptr;
   // Pending message records. queueMessage inserts at index 0, so index 0 always holds the newest
   // record.
   Vector<WindowMessage> gQueue;

   // Key codes of the virtual keys 0x08-0x7B that the virtual-key table
   // covers; 0 for the others of its ranges.
   U16 virtualKeyTable(U32 vk)
   {
      switch (vk)
      {
         case VK_BACK_KEY:
            return KEY_BACKSPACE;
         case VK_TAB_KEY:
            return KEY_TAB;
         case VK_RETURN_KEY:
            return KEY_RETURN;
         case VK_SHIFT_KEY:
            return KEY_SHIFT;
         case VK_CONTROL_KEY:
            return KEY_CONTROL;
         case VK_MENU_KEY:
            return KEY_ALT;
         case VK_ESCAPE_KEY:
            return KEY_ESCAPE;
         case VK_SPACE_KEY:
            return KEY_SPACE;
         case VK_PRIOR_KEY:
            return KEY_PAGE_UP;
         case VK_NEXT_KEY:
            return KEY_PAGE_DOWN;
         case VK_END_KEY:
            return KEY_END;
         case VK_HOME_KEY:
            return KEY_HOME;
         case VK_LEFT_KEY:
            return KEY_LEFT;
         case VK_UP_KEY:
            return KEY_UP;
         case VK_RIGHT_KEY:
            return KEY_RIGHT;
         case VK_DOWN_KEY:
            return KEY_DOWN;
         case VK_PRINT_KEY:
            return KEY_PRINT;
         case VK_INSERT_KEY:
            return KEY_INSERT;
         case VK_DELETE_KEY:
            return KEY_DELETE;
         default:
            break;
      }
      // Digit keys map by offset; for example, virtual key 0x35 gives KEY_0 + 5.
      if (vk >= 0x30 && vk <= 0x39)
         return U16(KEY_0 + (vk - 0x30));
      if (vk >= 0x41 && vk <= 0x5A)
         return U16(KEY_A + (vk - 0x41));
      // The twelve function keys 0x70 to 0x7B map by offset; for example, 0x7B gives KEY_F1 + 11.
      if (vk >= VK_F1_KEY && vk <= VK_F1_KEY + 11)
         return U16(KEY_F1 + (vk - VK_F1_KEY));
      return 0;
   }

   bool inVirtualKeyTable(U32 vk)
   {
      // These ranges are the only gate on the table. A key inside them that has no case in
      // virtualKeyTable still yields 0, and translateKey then does not consult the scan code. Keys
      // outside the ranges are looked up by scan code instead.
      return (vk >= 8 && vk <= 18) || vk == 27 || (vk >= 32 && vk <= 46) || (vk >= 48 && vk <= 57) ||
             (vk >= 65 && vk <= 90) || (vk >= 112 && vk <= 123);
   }

   // One row of gScanTable. The same rows serve both directions of lookup.
   struct ScanPair
   {
      U8 scan;
      U16 key;
   };

   // Keyboard scan codes (set 1; extended keys with 0x80 added) and their
   // key codes.
   const ScanPair gScanTable[] = {
      {0x01, KEY_ESCAPE},     {0x02, KEY_0 + 1},      {0x03, KEY_0 + 2},       {0x04, KEY_0 + 3},
      {0x05, KEY_0 + 4},      {0x06, KEY_0 + 5},      {0x07, KEY_0 + 6},       {0x08, KEY_0 + 7},
      {0x09, KEY_0 + 8},      {0x0A, KEY_0 + 9},      {0x0B, KEY_0},           {0x0C, KEY_MINUS},
      {0x0D, KEY_EQUALS},     {0x0E, KEY_BACKSPACE},  {0x0F, KEY_TAB},         {0x10, KEY_A + 16},
      {0x11, KEY_A + 22},     {0x12, KEY_A + 4},      {0x13, KEY_A + 17},      {0x14, KEY_A + 19},
      {0x15, KEY_A + 24},     {0x16, KEY_A + 20},     {0x17, KEY_A + 8},       {0x18, KEY_A + 14},
      {0x19, KEY_A + 15},     {0x1A, KEY_LBRACKET},   {0x1B, KEY_RBRACKET},    {0x1C, KEY_RETURN},
      {0x1D, KEY_LCONTROL},   {0x1E, KEY_A + 0},      {0x1F, KEY_A + 18},      {0x20, KEY_A + 3},
      {0x21, KEY_A + 5},      {0x22, KEY_A + 6},      {0x23, KEY_A + 7},       {0x24, KEY_A + 9},
      {0x25, KEY_A + 10},     {0x26, KEY_A + 11},     {0x27, KEY_SEMICOLON},   {0x28, KEY_APOSTROPHE},
      {0x29, KEY_TILDE},      {0x2A, KEY_LSHIFT},     {0x2B, KEY_BACKSLASH},   {0x2C, KEY_A + 25},
      {0x2D, KEY_A + 23},     {0x2E, KEY_A + 2},      {0x2F, KEY_A + 21},      {0x30, KEY_A + 1},
      {0x31, KEY_A + 13},     {0x32, KEY_A + 12},     {0x33, KEY_COMMA},       {0x34, KEY_PERIOD},
      {0x35, KEY_SLASH},      {0x36, KEY_RSHIFT},     {0x37, KEY_MULTIPLY},    {0x38, KEY_LALT},
      {0x39, KEY_SPACE},      {0x3A, KEY_CAPSLOCK},   {0x3B, KEY_F1 + 0},      {0x3C, KEY_F1 + 1},
      {0x3D, KEY_F1 + 2},     {0x3E, KEY_F1 + 3},     {0x3F, KEY_F1 + 4},      {0x40, KEY_F1 + 5},
      {0x41, KEY_F1 + 6},     {0x42, KEY_F1 + 7},     {0x43, KEY_F1 + 8},      {0x44, KEY_F1 + 9},
      {0x45, KEY_NUMLOCK},    {0x46, KEY_SCROLLLOCK}, {0x47, KEY_NUMPAD0 + 7}, {0x48, KEY_NUMPAD0 + 8},
      {0x49, KEY_NUMPAD0 + 9}, {0x4A, KEY_SUBTRACT},  {0x4B, KEY_NUMPAD0 + 4}, {0x4C, KEY_NUMPAD0 + 5},
      {0x4D, KEY_NUMPAD0 + 6}, {0x4E, KEY_ADD},       {0x4F, KEY_NUMPAD0 + 1}, {0x50, KEY_NUMPAD0 + 2},
      {0x51, KEY_NUMPAD0 + 3}, {0x52, KEY_NUMPAD0},   {0x53, KEY_DECIMAL},     {0x56, KEY_OEM_102},
      {0x57, KEY_F1 + 10},    {0x58, KEY_F1 + 11},    {0x64, KEY_F1 + 12},     {0x65, KEY_F1 + 13},
      {0x66, KEY_F1 + 14},    {0x9C, KEY_NUMPADENTER}, {0x9D, KEY_RCONTROL},   {0xB3, KEY_SEPARATOR},
      {0xB5, KEY_DIVIDE},     {0xB7, KEY_PRINT},      {0xB8, KEY_RALT},        {0xC5, KEY_PAUSE},
      {0xC7, KEY_HOME},       {0xC8, KEY_UP},         {0xC9, KEY_PAGE_UP},     {0xCB, KEY_LEFT},
      {0xCD, KEY_RIGHT},      {0xCF, KEY_END},        {0xD0, KEY_DOWN},        {0xD1, KEY_PAGE_DOWN},
      {0xD2, KEY_INSERT},     {0xD3, KEY_DELETE},     {0xDB, KEY_WIN_LWINDOW}, {0xDC, KEY_WIN_RWINDOW},
      {0xDD, KEY_WIN_APPS},
   };

   // Only the six sided modifier keys have bits. The generic KEY_SHIFT, KEY_CONTROL and KEY_ALT
   // give 0, so translateKey resolves them to a side first.
   U8 modifierBit(U16 keyCode)
   {
      switch (keyCode)
      {
         case KEY_LSHIFT:
            return ModifierLShift;
         case KEY_RSHIFT:
            return ModifierRShift;
         case KEY_LCONTROL:
            return ModifierLCtrl;
         case KEY_RCONTROL:
            return ModifierRCtrl;
         case KEY_LALT:
            return ModifierLAlt;
         case KEY_RALT:
            return ModifierRAlt;
         default:
            return 0;
      }
   }

   // Posts an absolute client-area position, used only while the mouse is unlocked.
   void postMouseMove(S32 x, S32 y)
   {
      MouseMoveEvent event;
      event.x = x;
      event.y = y;
      event.modifier = gState.modifierKeys;
      PlatformWindow::postEvent(event);
   }

   // The axis goes in objectType and objectCode stays 0. Locked-mouse motion and the wheel both
   // come through here.
   void postAxis(U16 axis, F32 value)
   {
      InputEvent event;
      event.deviceInstance = 0;
      event.deviceType = MouseDevice;
      event.objectType = axis;
      event.objectCode = 0;
      event.action = ActionMove;
      event.value = value;
      event.modifier = gState.modifierKeys;
      PlatformWindow::postEvent(event);
   }

   void setCursorVisible(bool visible)
   {
      // The early return keeps showCursor from being called again when the visibility has not
      // changed.
      if (gState.cursorVisible == visible)
         return;
      gState.cursorVisible = visible;
      if (gSystem)
         gSystem->showCursor(visible);
   }

   S16 lowWord(U32 value)
   {
      // The casts through U16 sign-extend the word. For example, a low word of 0xFFFF gives -1, so
      // positions left of or above the client area come out negative.
      return S16(U16(value & 0xFFFF));
   }

   S16 highWord(U32 value)
   {
      return S16(U16(value >> 16));
   }

   void handleMessage(const WindowMessage& msg)
   {
      switch (msg.message)
      {
         // Movement over the frame or title bar shows the system cursor, and movement inside the
         // client area hides it.
         case WM_NCMOUSEMOVE_MSG:
            setCursorVisible(true);
            break;
         case WM_MOUSEMOVE_MSG:
            setCursorVisible(false);
            // While the mouse is locked, motion is posted as relative axes by processLockedMouse,
            // not from these messages.
            if (!gState.mouseLocked)
               postMouseMove(lowWord(msg.lParam), highWord(msg.lParam));
            break;
         case WM_LBUTTONDOWN_MSG:
         case WM_LBUTTONUP_MSG:
            PlatformWindow::postMouseButton(KEY_BUTTON0, msg.message == WM_LBUTTONDOWN_MSG);
            break;
         case WM_RBUTTONDOWN_MSG:
         case WM_RBUTTONUP_MSG:
            PlatformWindow::postMouseButton(KEY_BUTTON0 + 1, msg.message == WM_RBUTTONDOWN_MSG);
            break;
         case WM_MBUTTONDOWN_MSG:
         case WM_MBUTTONUP_MSG:
            PlatformWindow::postMouseButton(KEY_BUTTON0 + 2, msg.message == WM_MBUTTONDOWN_MSG);
            break;
         case WM_MOUSEWHEEL_MSG:
            // The delta is the signed high word; for example, a wParam of 0xFF880000 gives -120.
            PlatformWindow::postWheel(highWord(msg.wParam));
            break;
         case WM_IME_CHAR_MSG:
            PlatformWindow::postCharacter(U16(msg.wParam));
            break;
         case WM_KEYDOWN_MSG:
         case WM_KEYUP_MSG:
         case WM_SYSKEYDOWN_MSG:
         case WM_SYSKEYUP_MSG:
            PlatformWindow::translateKey(msg.wParam, msg.lParam, msg.message);
            break;
         default:
            break;
      }
   }

   // Fails, leaving cx and cy untouched, when there is no system or no window rectangle. The
   // centre uses integer halves: point (100,50) with extent (800,600) gives (500,350).
   bool rectCentre(RectI& rect, S32& cx, S32& cy)
   {
      if (!gSystem || !gSystem->getWindowRect(rect))
         return false;
      cx = rect.point.x + rect.extent.x / 2;
      cy = rect.point.y + rect.extent.y / 2;
      return true;
   }
}

// ---- state ---------------------------------------------------------------------------

PlatformWindow::State& PlatformWindow::state()
{
   return gState;
}

void PlatformWindow::resetState()
{
   // Clears the pending messages as well. The system pointer and the event sink are kept.
   gState = State();
   gQueue.clear();
}

void PlatformWindow::setSystem(WindowSystem* system)
{
   gSystem = system;
}

WindowSystem* PlatformWindow::getSystem()
{
   return gSystem;
}

void PlatformWindow::setEventSink(EventSink sink)
{
   gSink = sink;
}

void PlatformWindow::postEvent(Event& event)
{
   // A sink, when set, takes every event in place of the game object. Events are dropped when
   // neither exists.
   if (gSink)
      gSink(event);
   else if (gGame)
      gGame->postEvent(event);
}

// ---- queue -----------------------------------------------------------------------------

void PlatformWindow::queueMessage(const WindowMessage& message)
{
   gQueue.insert(0, message);
}

U32 PlatformWindow::queuedMessageCount()
{
   return gQueue.size();
}

void PlatformWindow::processQueuedMessages()
{
   while (!gQueue.empty())
   {
      // The record is copied before erase, because erase shifts the elements a reference would
      // point at.
      const WindowMessage message = gQueue[0];
      gQueue.erase(0U);
      handleMessage(message);
   }
}

// ---- translation -----------------------------------------------------------------------

U16 PlatformWindow::virtualKeyToKeyCode(U32 virtualKey)
{
   // Out-of-range keys give 0 without reaching virtualKeyTable.
   return inVirtualKeyTable(virtualKey) ? virtualKeyTable(virtualKey) : 0;
}

U16 PlatformWindow::scanCodeToKeyCode(U32 scanCode)
{
   // This is a linear scan that returns the first matching row. keyCodeToScanCode likewise returns
   // the first row holding that key code.
   for (const ScanPair& pair : gScanTable)
      if (pair.scan == scanCode)
         return pair.key;
   return 0;
}

U32 PlatformWindow::keyCodeToScanCode(U16 keyCode)
{
   for (const ScanPair& pair : gScanTable)
      if (pair.key == keyCode)
         return pair.scan;
   return 0;
}

void PlatformWindow::translateKey(U32 virtualKey, U32 lParam, U32 message)
{
   // For example, lParam 0x01360001 gives scan code 0x36, with bit 24 set so extended is true, and
   // a repeat count of 1.
   const U32 scanCode = (lParam >> 16) & 0xFF;
   const bool extended = (lParam & BIT(24)) != 0;
   U16 keyCode = inVirtualKeyTable(virtualKey) ? virtualKeyTable(virtualKey)
                                                : scanCodeToKeyCode(scanCode);

   const bool make = message == WM_KEYDOWN_MSG || message == WM_SYSKEYDOWN_MSG;
   // Bit 30 means the key was already down, so a second down message becomes ActionRepeat. Up
   // messages are never repeats.
   const bool repeat = make && (lParam & BIT(30)) != 0;
   const U8 action = make ? (repeat ? ActionRepeat : ActionMake) : ActionBreak;

   // The generic keys are split by side here. Extended Return becomes the keypad Enter, extended
   // Control or Alt becomes the right-hand key, and scan code 0x36, which the table pairs with
   // KEY_RSHIFT, picks the right Shift.
   if (keyCode == KEY_RETURN && extended)
      keyCode = KEY_NUMPADENTER;
   else if (keyCode == KEY_CONTROL)
      keyCode = extended ? KEY_RCONTROL : KEY_LCONTROL;
   else if (keyCode == KEY_ALT)
      keyCode = extended ? KEY_RALT : KEY_LALT;
   else if (keyCode == KEY_SHIFT)
      keyCode = scanCode == 0x36 ? KEY_RSHIFT : KEY_LSHIFT;

   // The event carries the modifiers held before this key. For a modifier key itself the field is
   // 0, while gState is still updated so later events see it.
   U8 modifier = gState.modifierKeys;
   const U8 bit = modifierBit(keyCode);
   if (bit)
   {
      if (make)
         gState.modifierKeys |= bit;
      else
         gState.modifierKeys &= U8(~bit);
      modifier = 0;
   }

   // keyboardState is indexed by virtual key. Bit 0x80 marks the key as down, and bit 0x01 holds
   // the Caps Lock toggle, which flips only on a fresh press and not on repeats.
   U8& keyState = gState.keyboardState[virtualKey & 0xFF];
   if (keyCode == KEY_CAPSLOCK && make && !repeat)
   {
      gState.capsLockOn = !gState.capsLockOn;
      keyState = U8(gState.capsLockOn ? (keyState | 0x01) : (keyState & ~0x01));
   }
   keyState = U8(make ? (keyState | 0x80) : (keyState & ~0x80));

   // This runs after keyState is updated, so the character translation sees this key already down
   // or up.
   const U16 character = gSystem ? gSystem->translateCharacter(virtualKey, scanCode,
                                                               gState.keyboardState)
                                  : 0;

   InputEvent event;
   event.deviceInstance = 0;
   event.deviceType = KeyboardDevice;
   event.objectType = SI_KEY;
   event.objectCode = keyCode;
   event.character = character;
   event.action = action;
   event.value = make ? 1.0f : 0.0f;
   event.modifier = modifier;
   postEvent(event);
}

void PlatformWindow::postMouseButton(U16 code, bool make)
{
   // Any pending locked-mouse motion is posted before the button event, which keeps their order.
   processLockedMouse();
   // When unlocked, the mouse is captured while a button is down and released on the up. When
   // locked, the clip set by updateCursorClip applies instead.
   if (!gState.mouseLocked)
   {
      gState.mouseCaptured = make;
      if (gSystem)
         gSystem->captureMouse(make);
   }
   // Only the three buttons handled here are tracked. onActivate uses this record to release them.
   if (code >= KEY_BUTTON0 && code < KEY_BUTTON0 + 3)
      gState.mouseButtonState[code - KEY_BUTTON0] = make ? 1 : 0;

   InputEvent event;
   event.deviceInstance = 0;
   event.deviceType = MouseDevice;
   event.objectType = SI_BUTTON;
   event.objectCode = code;
   event.action = make ? ActionMake : ActionBreak;
   event.value = make ? 1.0f : 0.0f;
   event.modifier = gState.modifierKeys;
   postEvent(event);
}

void PlatformWindow::postWheel(S32 delta)
{
   // Each message is judged by its own delta; the sum is kept for the
   // record.
   gState.wheelSum += delta;
   // Messages under 120 in magnitude post nothing; for example, deltas of 40 and 40 leave wheelSum
   // at 80. A delta of 120 or more posts its own value and zeroes the sum.
   if (delta >= 120 || delta <= -120)
   {
      gState.wheelSum = 0;
      postAxis(SI_ZAXIS, F32(delta));
   }
}

void PlatformWindow::postCharacter(U16 character)
{
   InputEvent event;
   event.deviceInstance = 0;
   event.deviceType = KeyboardDevice;
   event.objectType = SI_KEY;
   // A character arrives as a make followed at once by a break. Only character 8 gets a key code,
   // KEY_BACKSPACE; the others carry just the character.
   event.objectCode = character == 8 ? KEY_BACKSPACE : 0;
   event.character = character;
   event.modifier = gState.modifierKeys;
   event.action = ActionMake;
   event.value = 1.0f;
   postEvent(event);
   event.action = ActionBreak;
   event.value = 0.0f;
   postEvent(event);
}

void PlatformWindow::processLockedMouse()
{
   // Nothing happens unless the mouse is locked, the window is active and a system exists.
   if (!gState.mouseLocked || !gState.windowActive || !gSystem)
      return;
   RectI rect;
   S32 cx, cy;
   if (!rectCentre(rect, cx, cy))
      return;
   S32 x, y;
   if (!gSystem->getCursorPos(x, y))
      return;
   // The offset from the centre becomes relative motion. For example, cursor (510,345) against
   // centre (500,350) posts X 10 and Y -5, and a zero axis is not posted.
   const S32 dx = x - cx;
   const S32 dy = y - cy;
   if (dx)
      postAxis(SI_XAXIS, F32(dx));
   if (dy)
      postAxis(SI_YAXIS, F32(dy));
   // Re-centring keeps each later reading a fresh offset from the same point.
   gSystem->setCursorPos(cx, cy);
}

void PlatformWindow::onActivate(bool active)
{
   gState.windowActive = active;
   // Passing false means regaining the focus does not move the cursor back to its saved position.
   Platform::updateCursorClip(false);
   if (active)
   {
      gState.focusLost = false;
      if (gGame)
         gGame->repaintWindow();
   }
   else
   {
      gState.focusLost = true;
      // Buttons still held when focus is lost get synthetic up events, so the game does not keep
      // them pressed.
      for (U32 i = 0; i < 3; ++i)
         if (gState.mouseButtonState[i])
            postMouseButton(U16(KEY_BUTTON0 + i), false);
   }
}

void PlatformWindow::onActivateApp(bool active)
{
   // Re-activation is not done here. refocusPending asks the window step to do it later, unless
   // the video is already reactivating.
   if (!active)
      Video::deactivate();
   else if (Video::isDeactivated() && !Video::isReactivating())
      gState.refocusPending = true;
}

void PlatformWindow::parseResolution(const char* text, U32& width, U32& height, U32& bpp)
{
   // These defaults stand for any field the text lacks or gives as zero or negative.
   width = 800;
   height = 600;
   bpp = 16;
   if (!text)
      return;
   char buffer[64];
   // Text longer than 63 characters is cut, and the terminator is forced.
   Platform::stringCopyN(buffer, text, sizeof(buffer) - 1);
   buffer[sizeof(buffer) - 1] = 0;

   U32* fields[3] = {&width, &height, &bpp};
   U32 field = 0;
   char* cursor = buffer;
   while (*cursor && field < 3)
   {
      // Blanks and 'x' both separate fields. For example, "1024x768x32" gives 1024, 768 and 32,
      // and "640 480" gives 640, 480 and 16.
      while (*cursor == ' ' || *cursor == 'x')
         ++cursor;
      if (!*cursor)
         break;
      char* end = cursor;
      while (*end && *end != ' ' && *end != 'x')
         ++end;
      const char saved = *end;
      *end = 0;
      const S32 value = std::atoi(cursor);
      // A field that parses to zero or less keeps its default but still uses its slot. For
      // example, "0x480" gives width 800 and height 480.
      if (value > 0)
         *fields[field] = U32(value);
      ++field;
      *end = saved;
      cursor = end;
   }
}

// ---- mouse lock and window -----------------------------------------------------------

void Platform::getWindowSize(S32& width, S32& height)
{
   width = gState.windowWidth;
   height = gState.windowHeight;
}

void Platform::setWindowSize(S32 width, S32 height)
{
   gState.windowWidth = width;
   gState.windowHeight = height;
}

void Platform::setMouseLocked(bool locked)
{
   gState.mouseLocked = locked;
   updateCursorClip(true);
}

void Platform::updateCursorClip(bool restorePosition)
{
   if (!gSystem)
      return;
   // The clip is always released first, so an inactive window never holds the cursor.
   gSystem->clipCursor(false);
   if (!gState.windowActive)
   {
      setCursorVisible(true);
      return;
   }
   setCursorVisible(false);
   RectI rect;
   S32 cx, cy;
   if (!rectCentre(rect, cx, cy))
      return;
   // On locking, the cursor's offset inside the window is saved before it is clipped and centred.
   // On unlocking with restorePosition, the cursor returns to that offset. Both moves are skipped
   // while focusLost is set.
   if (gState.mouseLocked)
   {
      S32 x, y;
      if (gSystem->getCursorPos(x, y))
      {
         gState.savedCursorX = x - rect.point.x;
         gState.savedCursorY = y - rect.point.y;
      }
      gSystem->clipCursor(true);
      if (!gState.focusLost)
         gSystem->setCursorPos(cx, cy);
   }
   else if (!gState.focusLost && restorePosition)
      gSystem->setCursorPos(rect.point.x + gState.savedCursorX, rect.point.y + gState.savedCursorY);
}

// The process-wide platformRandom, so whoever needs repeatable draws (a
// recorded run, a test) can seed it.
F32 Platform::getRandomFloat()
{
   for (;;)
   {
      // The top bit is masked off, and the value is scaled by 2^-31 into [0,1). Zero is rejected,
      // and so is any value that rounds to 1.0f as an F32, such as 2147483647/2^31; the loop then
      // draws again.
      const F32 value = F32(F64(platformRandom.nextInt() & 0x7FFFFFFF) * (1.0 / 2147483648.0));
      if (value > 0.0f && value < 1.0f)
         return value;
   }
}

// ---- pixel formats ---------------------------------------------------------------------

void Platform::setupPixelFormatDescriptor(PixelFormatDescriptor& pfd, U32 colorBits, U32 depthBits)
{
   // Zeroing first leaves every field not set below at 0. Colour and depth are cut to eight bits,
   // and stencil is always 8.
   std::memset(&pfd, 0, sizeof(pfd));
   pfd.size = 40;
   pfd.version = 1;
   pfd.flags = PixelFormatDescriptor::DrawToWindow | PixelFormatDescriptor::SupportOpenGL |
               PixelFormatDescriptor::DoubleBuffer;
   pfd.pixelType = PixelFormatDescriptor::TypeRGBA;
   pfd.colorBits = U8(colorBits);
   pfd.depthBits = U8(depthBits);
   pfd.stencilBits = 8;
}

namespace
{
   // Colour and depth rule: replace when only the candidate has the
   // requested count, or neither has it and the candidate has more.
   bool replacesByCount(U8 best, U8 candidate, U8 requested)
   {
      const bool bestHas = best == requested;
      const bool candidateHas = candidate == requested;
      // For example, with 24 requested, a best of 16 is replaced by 24, a best of 16 is replaced
      // by 32, and a best of 24 is never replaced.
      return (!bestHas && candidateHas) || (!bestHas && !candidateHas && candidate > best);
   }

   bool betterFormat(const PixelFormatDescriptor& best, const PixelFormatDescriptor& candidate,
                     const PixelFormatDescriptor& request)
   {
      // The rules are tried in order, colour, depth, then stencil, and the first one that calls
      // for replacement decides.
      if (replacesByCount(best.colorBits, candidate.colorBits, request.colorBits))
         return true;
      if (replacesByCount(best.depthBits, candidate.depthBits, request.depthBits))
         return true;
      // Stencil counts only while the best misses the request. An exact match wins, and otherwise
      // more bits win unless no stencil was requested.
      if (best.stencilBits != request.stencilBits)
      {
         if (candidate.stencilBits == request.stencilBits)
            return true;
         if (request.stencilBits != 0 && candidate.stencilBits > best.stencilBits)
            return true;
      }
      return false;
   }

   S32 describeThroughTable(void* context, S32 index, PixelFormatDescriptor* pfd)
   {
      return wglDescribePixelFormat(context, index, sizeof(PixelFormatDescriptor), pfd);
   }
}

S32 Platform::chooseBestPixelFormat(DescribePixelFormat describe, void* context,
                                    PixelFormatDescriptor& request, bool excludeGeneric)
{
   if (!describe)
      return 0;
   // Index 0 with a null descriptor is the count query. Formats are then described from index 1.
   S32 count = describe(context, 0, nullptr);
   // At most 256 formats are examined.
   if (count > 256)
      count = 256;

   S32 bestIndex = 0;
   PixelFormatDescriptor best = {};
   for (S32 i = 1; i <= count; ++i)
   {
      PixelFormatDescriptor pfd = {};
      if (describe(context, i, &pfd) <= 0)
         continue;
      if (excludeGeneric && (pfd.flags & PixelFormatDescriptor::GenericFormat))
         continue;
      if (pfd.pixelType != PixelFormatDescriptor::TypeRGBA)
         continue;
      if ((pfd.flags & request.flags) != request.flags)
         continue;
      // The first format that passes the filters becomes the best without comparison. Later ones
      // replace it only when betterFormat says so, so ties keep the earlier index.
      if (!bestIndex || betterFormat(best, pfd, request))
      {
         bestIndex = i;
         best = pfd;
      }
   }
   // request is overwritten only when something was chosen. On 0 it keeps the caller's values.
   if (bestIndex)
      request = best;
   return bestIndex;
}

S32 Platform::chooseBestPixelFormat(GLDeviceContext dc, PixelFormatDescriptor& request)
{
   // excludeGeneric is false, so software formats stay candidates.
   return chooseBestPixelFormat(describeThroughTable, dc, request, false);
}

// ---- video start-up ----------------------------------------------------------------------

bool Platform::initWindowAndVideo(S32 width, S32 height, const char* windowName)
{
   Con::printf("Video Init:");
   Video::init();

   // Each device is installed if it can be created; the messages only report the outcome, and
   // start-up goes on either way.
   DisplayDevice* openGL = OpenGLDevice::create();
   if (openGL && Video::installDevice(openGL))
      Con::printf("   Accelerated OpenGL display device detected.");
   else
      Con::printf("   Accelerated OpenGL display device not detected.");
   DisplayDevice* d3d = D3DDevice::create();
   if (d3d && Video::installDevice(d3d))
      Con::printf("   Accelerated D3D device detected.");
   else
      Con::printf("   Accelerated D3D device not detected.");
   DisplayDevice* voodoo2 = Voodoo2Device::create();
   if (voodoo2 && Video::installDevice(voodoo2))
      Con::printf("   Voodoo 2 display device detected.");
   else
      Con::printf("   Voodoo 2 display device not detected.");
   Con::printf("%s", "");

   // The stored name changes only when one is given; otherwise the State default stays.
   gState.windowCreated = true;
   if (windowName)
   {
      Platform::stringCopyN(gState.windowName, windowName, sizeof(gState.windowName) - 1);
      gState.windowName[sizeof(gState.windowName) - 1] = 0;
   }
   setWindowSize(width, height);

   U32 w, h, bpp;
   PlatformWindow::parseResolution(Con::getVariable("$pref::Video::resolution"), w, h, bpp);
   const bool fullScreen = Con::getBoolVariable("$pref::Video::fullScreen", false);

   Video::reset();
   // A first run has no device preference; the fallbacks choose then.
   const char* preferred = Con::getVariable("$pref::Video::displayDevice");
   // An empty or missing preference skips straight to the fallbacks.
   if (preferred && *preferred && Video::setDevice(preferred, w, h, bpp, fullScreen))
      return true;
   // OpenGL is tried by name alone. D3D and Voodoo2 are tried only when installed.
   if (Video::setDevice("OpenGL", w, h, bpp, fullScreen))
      return true;
   if (Video::getDevice("D3D") && Video::setDevice("D3D", w, h, bpp, fullScreen))
      return true;
   if (Video::getDevice("Voodoo2") && Video::setDevice("Voodoo2", w, h, bpp, fullScreen))
      return true;
   // The no-device report is made only when nothing was installed. If devices exist but none takes
   // the mode, false is returned silently.
   if (Video::getDeviceCount() == 0)
      Video::reportNoDevice();
   return false;
}

// ---- console functions -------------------------------------------------------------------

ConsoleFunction(getDesktopResolution, const char*, 1, 1, "getDesktopResolution()")
{
   // Desktop metrics are read on first use. A width of 0 means they have not been read yet.
   if (!gState.desktopWidth)
      Platform::readDesktopMetrics();
   char* result = Con::getReturnBuffer(48);
   // The result has the form "width height bpp", for example "1920 1080 32", in a 48-byte console
   // return buffer.
   Platform::stringPrintf(result, 48, "%d %d %d", gState.desktopWidth, gState.desktopHeight,
                          gState.desktopBpp);
   return result;
}

// This system has no registry flag for it.
ConsoleFunction(isKoreanBuild, bool, 1, 1, "isKoreanBuild()")
{
   return false;
}

// No file-open dialog is available here: the answer is a cancel.
ConsoleFunction(showFileOpenDialog, const char*, 1, 1, "showFileOpenDialog()")
{
   return "";
}
