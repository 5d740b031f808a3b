#ifndef PLATFORM_PLATFORMWINDOW_H
#define PLATFORM_PLATFORMWINDOW_H

// The game window: window messages and their translation into platform
// events, the mouse lock, the single-instance guard, the video start-up and
// pixel-format choice.
//
// The system layer turns its own window events into the message records
// below (the classic desktop message numbers and parameter packing), so the
// translation rules live here once and are tested with synthetic messages.

#include "platform/event.h"
#include "platform/platformGL.h"
#include "platform/types.h"
#include "math/mRect.h"

// Message numbers of WindowMessage::message.
enum WindowMessageId
{
   WM_MOVE_MSG = 0x0003,
   WM_ACTIVATE_MSG = 0x0006,
   WM_CLOSE_MSG = 0x0010,
   WM_QUIT_MSG = 0x0012,
   WM_ACTIVATEAPP_MSG = 0x001C,
   WM_NCMOUSEMOVE_MSG = 0x00A0,
   WM_KEYDOWN_MSG = 0x0100,
   WM_KEYUP_MSG = 0x0101,
   WM_CHAR_MSG = 0x0102,
   WM_DEADCHAR_MSG = 0x0103,
   WM_SYSKEYDOWN_MSG = 0x0104,
   WM_SYSKEYUP_MSG = 0x0105,
   WM_MOUSEMOVE_MSG = 0x0200,
   WM_LBUTTONDOWN_MSG = 0x0201,
   WM_LBUTTONUP_MSG = 0x0202,
   WM_RBUTTONDOWN_MSG = 0x0204,
   WM_RBUTTONUP_MSG = 0x0205,
   WM_MBUTTONDOWN_MSG = 0x0207,
   WM_MBUTTONUP_MSG = 0x0208,
   WM_MOUSEWHEEL_MSG = 0x020A,
   WM_IME_CHAR_MSG = 0x0286,
};

// lParam of key messages: bits 0-15 repeat count, 16-23 scan code, 24
// extended key, 30 previous key state. wParam: the virtual key.
// Mouse messages: lParam low word x, high word y (signed); wheel: high word
// of wParam the signed delta.
struct WindowMessage
{
   U32 message;
   U32 wParam;
   U32 lParam;
};

// Virtual-key numbers used by the key translation.
enum VirtualKeys
{
   VK_BACK_KEY = 0x08,
   VK_TAB_KEY = 0x09,
   VK_RETURN_KEY = 0x0D,
   VK_SHIFT_KEY = 0x10,
   VK_CONTROL_KEY = 0x11,
   VK_MENU_KEY = 0x12,
   VK_PAUSE_KEY = 0x13,
   VK_CAPITAL_KEY = 0x14,
   VK_ESCAPE_KEY = 0x1B,
   VK_SPACE_KEY = 0x20,
   VK_PRIOR_KEY = 0x21,
   VK_NEXT_KEY = 0x22,
   VK_END_KEY = 0x23,
   VK_HOME_KEY = 0x24,
   VK_LEFT_KEY = 0x25,
   VK_UP_KEY = 0x26,
   VK_RIGHT_KEY = 0x27,
   VK_DOWN_KEY = 0x28,
   VK_SELECT_KEY = 0x29,
   VK_PRINT_KEY = 0x2A,
   VK_EXECUTE_KEY = 0x2B,
   VK_SNAPSHOT_KEY = 0x2C,
   VK_INSERT_KEY = 0x2D,
   VK_DELETE_KEY = 0x2E,
   VK_0_KEY = 0x30,
   VK_A_KEY = 0x41,
   VK_F1_KEY = 0x70,
   VK_PROCESSKEY_KEY = 0xE5,
};

// What the message logic needs of the system's window.
class WindowSystem
{
public:
   virtual ~WindowSystem() {}

   // Cursor position in screen pixels.
   virtual bool getCursorPos(S32& x, S32& y) = 0;
   virtual void setCursorPos(S32 x, S32 y) = 0;
   // Client area of the window in screen pixels; false without a window.
   virtual bool getWindowRect(RectI& rect) = 0;
   virtual void showCursor(bool show) = 0;
   virtual void captureMouse(bool capture) = 0;
   // Confines the cursor to the window (true) or releases it.
   virtual void clipCursor(bool clip) = 0;
   // Character the key produces for the keyboard state (0 when none).
   virtual U16 translateCharacter(U32 virtualKey, U32 scanCode, const U8* keyboardState) = 0;
};

namespace PlatformWindow
{
   typedef void (*EventSink)(Event& event);

   // Window state shared by the message logic and the system layer.
   struct State
   {
      bool started = false;
      bool windowCreated = false;
      bool windowActive = false;
      bool focusLost = false;
      bool mouseLocked = false;
      bool capsLockOn = false;
      bool refocusPending = false;
      bool cursorVisible = true;
      bool mouseCaptured = false;
      U8 modifierKeys = 0;
      U8 keyboardState[256] = {};
      U8 mouseButtonState[3] = {};
      S32 savedCursorX = 0;
      S32 savedCursorY = 0;
      S32 wheelSum = 0; // running sum of wheel deltas since the last posted event
      S32 windowWidth = 0;
      S32 windowHeight = 0;
      S32 desktopWidth = 0;
      S32 desktopHeight = 0;
      S32 desktopBpp = 0;
      char windowName[512] = "Umbrafel Window";
   };

   State& state();
   // Returns the window state to its start values (tests, shutdown).
   void resetState();

   // The system's window; null means none (mouse operations do nothing).
   void setSystem(WindowSystem* system);
   WindowSystem* getSystem();

   // Where posted events go; null restores the game object.
   void setEventSink(EventSink sink);
   void postEvent(Event& event);

   // ---- the message queue --------------------------------------------------
   // Queues a record before all others (newest first).
   void queueMessage(const WindowMessage& message);
   U32 queuedMessageCount();
   // Handles every queued record, newest first.
   void processQueuedMessages();

   // ---- translation rules --------------------------------------------------
   // Key code of a virtual key from the virtual-key table (0 when none).
   U16 virtualKeyToKeyCode(U32 virtualKey);
   // Key code of a keyboard scan code (0 when none).
   U16 scanCodeToKeyCode(U32 scanCode);
   // Scan code of a key code (0 when none).
   U32 keyCodeToScanCode(U16 keyCode);
   // Posts the key event of one key message.
   void translateKey(U32 virtualKey, U32 lParam, U32 message);
   void postMouseButton(U16 code, bool make);
   void postWheel(S32 delta);
   void postCharacter(U16 character);
   // Posts axis events for the cursor's offset from the window's centre and
   // re-centres it, while the mouse is locked and the window active.
   void processLockedMouse();

   // Window activation (system layer): active or not.
   void onActivate(bool active);
   // Application activation; losing it deactivates the video.
   void onActivateApp(bool active);

   // "$pref::Video::resolution" text: width, height, bpp separated by
   // blanks and "x"; missing values 800, 600 and 16.
   void parseResolution(const char* text, U32& width, U32& height, U32& bpp);
}

// ---- pixel formats -------------------------------------------------------------------

namespace Platform
{
   void setupPixelFormatDescriptor(PixelFormatDescriptor& pfd, U32 colorBits, U32 depthBits);

   // Describes format index (from 1) into pfd; returns the number of formats.
   typedef S32 (*DescribePixelFormat)(void* context, S32 index, PixelFormatDescriptor* pfd);

   // Chooses among the formats the describe function gives (at most 256).
   // With excludeGeneric, software formats are no candidates. The chosen
   // descriptor is copied over request; returns its index, 0 when none.
   S32 chooseBestPixelFormat(DescribePixelFormat describe, void* context,
                             PixelFormatDescriptor& request, bool excludeGeneric);
   // Through the entry table's wglDescribePixelFormat on dc. Software formats
   // count (a system whose only GL is a software renderer still runs).
   S32 chooseBestPixelFormat(GLDeviceContext dc, PixelFormatDescriptor& request);

   // ---- window -----------------------------------------------------------------
   void getWindowSize(S32& width, S32& height);
   void setWindowSize(S32 width, S32 height);
   void setMouseLocked(bool locked);
   void updateCursorClip(bool restorePosition);
   void minimizeWindow();
   void enableIME();
   void disableIME();
   F32 getRandomFloat();

   // Refuses a second running instance of the program.
   bool ensureSingleInstance();
   // Single-instance guard on an explicit lock file (testable form).
   bool ensureSingleInstanceAt(const char* lockPath);
   // Single-instance guard under a program's own name (the launcher's).
   bool ensureSingleInstance(const char* name);
   // The lock ensureSingleInstance() takes (a file, or a named mutex on
   // Windows), for messages that tell the user what holds it.
   void getSingleInstanceLockName(char* buffer, U32 size);
   void releaseSingleInstance();

   // Probes and installs the display devices and selects one from the
   // video preferences; false when no device accepts the preferred mode.
   bool initWindowAndVideo(S32 width, S32 height, const char* windowName);
   // Platform shutdown of the window layer: releases the single-instance
   // guard, unlocks the mouse and shuts the display devices down.
   void shutdownWindowAndVideo();

   // Window-system step of Platform::process: re-activates the video after a
   // focus return, samples the locked mouse, pumps system events into the
   // message queue and handles them; true when the system asked to quit.
   bool processWindowMessages();
   // While the window exists and another program has the focus, waits up to
   // milliseconds for input (Pref::backgroundSleepTime); returns at once
   // otherwise.
   void waitForInputInBackground(U32 milliseconds);
   // Reads the desktop's width, height and depth into the window state.
   void readDesktopMetrics();
}

#endif
