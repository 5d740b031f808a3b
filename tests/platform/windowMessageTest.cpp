// Window message translation with synthetic messages, pixel-format choice,
// the resolution preference and the single-instance guard.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/keyCodes.h"
#include "platform/platformWindow.h"

namespace
{
   // Filled only through recordMessageEvent and cleared in SetUp, so each test reads just the
   // input events that its own messages produced.
   std::vector<InputEvent> gMessageInputs;
   std::vector<MouseMoveEvent> gMoves;

   // Sorts what the window code posts by event.type and keeps a copy of each input event or mouse
   // move; every other event type is dropped, so tests can count inputs without moves getting in
   // the way.
   void recordMessageEvent(Event& event)
   {
      if (event.type == InputEventType)
         gMessageInputs.push_back(static_cast<InputEvent&>(event));
      else if (event.type == MouseMoveEventType)
         gMoves.push_back(static_cast<MouseMoveEvent&>(event));
   }

   // Stands in for the operating system. Every call only reads or writes the public fields, so
   // tests can set the cursor or window rectangle before a call and check afterwards what the
   // window code asked for.
   class FakeWindowSystem : public WindowSystem
   {
   public:
      // Set by tests to fake where the cursor is, and overwritten by setCursorPos when the code
      // warps it back.
      S32 cursorX = 0;
      S32 cursorY = 0;
      // The window's screen rectangle as point and extent: left 100, top 50, 800 wide and 600
      // high, so its centre is (500, 350).
      RectI rect = RectI(100, 50, 800, 600);
      // Counts setCursorPos calls, so a warp can be told apart from a cursor that never moved.
      S32 warps = 0;
      bool captured = false;
      bool clipped = false;
      bool cursorShown = true;

      bool getCursorPos(S32& x, S32& y) override
      {
         x = cursorX;
         y = cursorY;
         return true;
      }
      void setCursorPos(S32 x, S32 y) override
      {
         cursorX = x;
         cursorY = y;
         ++warps;
      }
      bool getWindowRect(RectI& out) override
      {
         out = rect;
         return true;
      }
      void showCursor(bool show) override { cursorShown = show; }
      void captureMouse(bool capture) override { captured = capture; }
      void clipCursor(bool clip) override { clipped = clip; }
      // Maps only 'A'..'Z' and ignores the scan code. If byte 0x10 of the keyboard state has its
      // high bit 0x80 set, it returns the capital; otherwise it adds 32, so 'A' (65) becomes 'a'
      // (97). Every other key gives 0, meaning no character.
      U16 translateCharacter(U32 vk, U32, const U8* state) override
      {
         if (vk >= 'A' && vk <= 'Z')
            return U16((state[0x10] & 0x80) ? vk : vk + 32);
         return 0;
      }
   };

   // Builds a key message lParam in the Win32 layout: repeat count 1 in the low word, scan code in
   // bits 16..23, bit 24 for an extended key and bit 30 when the key was already down. For
   // example, keyParam(0x1D, true) = 0x011D0001.
   U32 keyParam(U32 scanCode, bool extended = false, bool previous = false)
   {
      return 1 | (scanCode << 16) | (extended ? BIT(24) : 0) | (previous ? BIT(30) : 0);
   }

   class WindowMessageTest : public ::testing::Test
   {
   protected:
      FakeWindowSystem mSystem;

      // Clears the shared window state before attaching the fake, so modifier, caps and button
      // state from an earlier test cannot leak in. The recorded vectors are emptied for the same
      // reason.
      void SetUp() override
      {
         PlatformWindow::resetState();
         PlatformWindow::setSystem(&mSystem);
         PlatformWindow::setEventSink(recordMessageEvent);
         gMessageInputs.clear();
         gMoves.clear();
      }

      // Detaches the sink and the fake before mSystem is destroyed with the fixture, so no later
      // code can reach a dead object.
      void TearDown() override
      {
         PlatformWindow::setEventSink(nullptr);
         PlatformWindow::setSystem(nullptr);
         PlatformWindow::resetState();
      }

      // Queues exactly one message and drains the queue at once, so each call's events are
      // recorded before the next message is sent.
      void key(U32 message, U32 vk, U32 lParam)
      {
         PlatformWindow::queueMessage(WindowMessage{message, vk, lParam});
         PlatformWindow::processQueuedMessages();
      }
   };
}

TEST_F(WindowMessageTest, GenericKeysBecomeLeftOrRightKeys)
{
   struct Case
   {
      U32 vk;
      U32 lParam;
      U16 code;
      U8 modifierBit;
   };
   const Case cases[] = {
      {VK_SHIFT_KEY, keyParam(0x2A), KEY_LSHIFT, ModifierLShift},
      {VK_SHIFT_KEY, keyParam(0x36), KEY_RSHIFT, ModifierRShift},
      {VK_CONTROL_KEY, keyParam(0x1D), KEY_LCONTROL, ModifierLCtrl},
      {VK_CONTROL_KEY, keyParam(0x1D, true), KEY_RCONTROL, ModifierRCtrl},
      {VK_MENU_KEY, keyParam(0x38), KEY_LALT, ModifierLAlt},
      {VK_MENU_KEY, keyParam(0x38, true), KEY_RALT, ModifierRAlt},
      {VK_RETURN_KEY, keyParam(0x1C), KEY_RETURN, 0},
      {VK_RETURN_KEY, keyParam(0x1C, true), KEY_NUMPADENTER, 0},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.code);
      // Each case starts with no modifier bits, so the check after the make sees only the bit that
      // this key set.
      PlatformWindow::state().modifierKeys = 0;
      gMessageInputs.clear();
      key(WM_KEYDOWN_MSG, c.vk, c.lParam);
      ASSERT_EQ(gMessageInputs.size(), 1u);
      EXPECT_EQ(gMessageInputs[0].objectCode, c.code);
      EXPECT_EQ(gMessageInputs[0].objectType, SI_KEY);
      EXPECT_EQ(gMessageInputs[0].deviceType, KeyboardDevice);
      EXPECT_EQ(gMessageInputs[0].action, ActionMake);
      EXPECT_EQ(gMessageInputs[0].value, 1.0f);
      // A modifier key's own event carries no modifiers.
      EXPECT_EQ(gMessageInputs[0].modifier, 0);
      EXPECT_EQ(PlatformWindow::state().modifierKeys, c.modifierBit);
      // The key up carries the previous-state bit 30, as a real release does; the break must clear
      // the bit again, leaving modifierKeys at 0.
      key(WM_KEYUP_MSG, c.vk, c.lParam | BIT(30));
      EXPECT_EQ(gMessageInputs[1].action, ActionBreak);
      EXPECT_EQ(gMessageInputs[1].value, 0.0f);
      EXPECT_EQ(PlatformWindow::state().modifierKeys, 0);
   }
}

TEST_F(WindowMessageTest, KeysCarryModifiersRepeatsAndCharacters)
{
   // Right shift goes down first, so the 'A' that follows carries ModifierRShift, and the fake's
   // translateCharacter turns it into capital 'A'.
   key(WM_KEYDOWN_MSG, VK_SHIFT_KEY, keyParam(0x36));
   key(WM_KEYDOWN_MSG, 'A', keyParam(0x1E));
   // The same key again, now with bit 30 set, counts as a repeat rather than a second make. Its
   // value stays 1.
   key(WM_KEYDOWN_MSG, 'A', keyParam(0x1E, false, true));
   // A system key up still posts a plain break for the key.
   key(WM_SYSKEYUP_MSG, 'A', keyParam(0x1E, false, true));
   ASSERT_EQ(gMessageInputs.size(), 4u);
   EXPECT_EQ(gMessageInputs[1].objectCode, KEY_A);
   EXPECT_EQ(gMessageInputs[1].modifier, ModifierRShift);
   EXPECT_EQ(gMessageInputs[1].character, 'A');
   EXPECT_EQ(gMessageInputs[2].action, ActionRepeat);
   EXPECT_EQ(gMessageInputs[2].value, 1.0f);
   EXPECT_EQ(gMessageInputs[3].action, ActionBreak);

   // Character and dead-character messages post nothing.
   key(WM_CHAR_MSG, 'a', 0);
   key(WM_DEADCHAR_MSG, 'a', 0);
   EXPECT_EQ(gMessageInputs.size(), 4u);
}

TEST_F(WindowMessageTest, KeyCodesComeFromTheVirtualKeyOrTheScanCode)
{
   using PlatformWindow::virtualKeyToKeyCode;
   EXPECT_EQ(virtualKeyToKeyCode(VK_BACK_KEY), KEY_BACKSPACE);
   EXPECT_EQ(virtualKeyToKeyCode('0'), KEY_0);
   // 'Z' maps to KEY_A + 25, so the test relies on letters being contiguous in both code sets; the
   // F-key check relies on the same for F1..F12.
   EXPECT_EQ(virtualKeyToKeyCode('Z'), KEY_A + 25);
   EXPECT_EQ(virtualKeyToKeyCode(VK_F1_KEY + 11), KEY_F1 + 11);
   EXPECT_EQ(virtualKeyToKeyCode(VK_PRINT_KEY), KEY_PRINT);
   // In the table's ranges but without a meaning.
   EXPECT_EQ(virtualKeyToKeyCode(0x0C), 0);

   // Outside the ranges the scan code decides: numpad 7 and Caps Lock.
   key(WM_KEYDOWN_MSG, 0x67, keyParam(0x47));
   key(WM_KEYDOWN_MSG, VK_CAPITAL_KEY, keyParam(0x3A));
   ASSERT_EQ(gMessageInputs.size(), 2u);
   EXPECT_EQ(gMessageInputs[0].objectCode, KEY_NUMPAD0 + 7);
   EXPECT_EQ(gMessageInputs[1].objectCode, KEY_CAPSLOCK);
   EXPECT_EQ(PlatformWindow::scanCodeToKeyCode(0x00), 0);
   // This is the reverse of the right-shift case in GenericKeysBecomeLeftOrRightKeys, which sends
   // scan code 0x36.
   EXPECT_EQ(PlatformWindow::keyCodeToScanCode(KEY_RSHIFT), 0x36u);
}

TEST_F(WindowMessageTest, CapsLockTogglesOnMakeOnly)
{
   PlatformWindow::State& state = PlatformWindow::state();
   key(WM_KEYDOWN_MSG, VK_CAPITAL_KEY, keyParam(0x3A));
   EXPECT_TRUE(state.capsLockOn);
   // In the state byte, 0x80 marks the key as down and 0x01 as the toggle. The first make sets
   // both, giving 0x81.
   EXPECT_EQ(state.keyboardState[VK_CAPITAL_KEY], 0x81);
   key(WM_KEYDOWN_MSG, VK_CAPITAL_KEY, keyParam(0x3A, false, true));
   EXPECT_TRUE(state.capsLockOn);
   key(WM_KEYUP_MSG, VK_CAPITAL_KEY, keyParam(0x3A, false, true));
   // The release drops the down bit but keeps the toggle. A repeated make in between did not flip
   // it.
   EXPECT_EQ(state.keyboardState[VK_CAPITAL_KEY], 0x01);
   key(WM_KEYDOWN_MSG, VK_CAPITAL_KEY, keyParam(0x3A));
   EXPECT_FALSE(state.capsLockOn);
   // A fresh make (no bit 30) flips the toggle off and sets the down bit again, giving 0x80.
   EXPECT_EQ(state.keyboardState[VK_CAPITAL_KEY], 0x80);
}

TEST_F(WindowMessageTest, WheelPostsOnlyFullNotches)
{
   const struct
   {
      S16 delta;
      bool posts;
   } cases[] = {{40, false}, {-40, false}, {119, false}, {-120, true}, {240, true}};
   for (const auto& c : cases)
   {
      gMessageInputs.clear();
      // The signed wheel delta goes in the high word of wParam, as U16 bits. For example, -120
      // becomes 0xFF88 << 16.
      PlatformWindow::queueMessage(WindowMessage{WM_MOUSEWHEEL_MSG, U32(U16(c.delta)) << 16, 0});
      PlatformWindow::processQueuedMessages();
      ASSERT_EQ(gMessageInputs.size(), c.posts ? 1u : 0u) << c.delta;
      if (c.posts)
      {
         EXPECT_EQ(gMessageInputs[0].objectType, SI_ZAXIS);
         EXPECT_EQ(gMessageInputs[0].action, ActionMove);
         // A posted wheel event reports the raw delta, so 240 posts one event of value 240 rather
         // than two events.
         EXPECT_EQ(gMessageInputs[0].value, F32(c.delta));
         EXPECT_EQ(gMessageInputs[0].deviceType, MouseDevice);
      }
   }
}

TEST_F(WindowMessageTest, ButtonsCaptureTheMouseUnlessLocked)
{
   PlatformWindow::queueMessage(WindowMessage{WM_RBUTTONDOWN_MSG, 0, 0});
   PlatformWindow::processQueuedMessages();
   // A button make asks the system to capture the mouse, and the right button is index 1 in both
   // the button array and the object code.
   EXPECT_TRUE(mSystem.captured);
   EXPECT_EQ(PlatformWindow::state().mouseButtonState[1], 1);
   ASSERT_EQ(gMessageInputs.size(), 1u);
   EXPECT_EQ(gMessageInputs[0].objectCode, KEY_BUTTON0 + 1);
   EXPECT_EQ(gMessageInputs[0].objectType, SI_BUTTON);
   EXPECT_EQ(gMessageInputs[0].action, ActionMake);

   // Losing the window's activation releases every button still down.
   PlatformWindow::onActivate(false);
   ASSERT_EQ(gMessageInputs.size(), 2u);
   EXPECT_EQ(gMessageInputs[1].objectCode, KEY_BUTTON0 + 1);
   EXPECT_EQ(gMessageInputs[1].action, ActionBreak);
   EXPECT_FALSE(mSystem.captured);
   EXPECT_TRUE(PlatformWindow::state().focusLost);
}

TEST_F(WindowMessageTest, LockedMouseReportsOffsetsFromTheCentre)
{
   PlatformWindow::State& state = PlatformWindow::state();
   state.windowActive = true;
   Platform::setMouseLocked(true);
   EXPECT_TRUE(mSystem.clipped);
   // The lock centres the cursor on the window rectangle: 100 + 800/2 = 500 and 50 + 600/2 = 350.
   const S32 cx = 100 + 400, cy = 50 + 300;
   EXPECT_EQ(mSystem.cursorX, cx);
   EXPECT_EQ(mSystem.cursorY, cy);

   // Moving 5 pixels right of the centre must give an x-axis event of value 5 and a warp back to
   // cx, so the next poll starts from the centre again.
   mSystem.cursorX = cx + 5;
   PlatformWindow::processLockedMouse();
   ASSERT_EQ(gMessageInputs.size(), 1u);
   EXPECT_EQ(gMessageInputs[0].objectType, SI_XAXIS);
   EXPECT_EQ(gMessageInputs[0].value, 5.0f);
   EXPECT_EQ(mSystem.cursorX, cx);

   // Motion messages post no mouse moves while locked; buttons keep the
   // capture untouched.
   PlatformWindow::queueMessage(WindowMessage{WM_MOUSEMOVE_MSG, 0, 0x00100020});
   PlatformWindow::queueMessage(WindowMessage{WM_LBUTTONDOWN_MSG, 0, 0});
   PlatformWindow::processQueuedMessages();
   // The move above packs x = 0x20 (32) in the low word and y = 0x10 (16) in the high word of
   // lParam; still no mouse move is posted.
   EXPECT_TRUE(gMoves.empty());
   EXPECT_FALSE(mSystem.captured);

   // An inactive window reports nothing.
   state.windowActive = false;
   gMessageInputs.clear();
   mSystem.cursorY = cy - 3;
   PlatformWindow::processLockedMouse();
   EXPECT_TRUE(gMessageInputs.empty());
}

TEST_F(WindowMessageTest, QueuedRecordsAreHandledNewestFirst)
{
   // The high word holds -2 as U16 bits. The expected y of -2 shows that the code sign-extends it
   // rather than reading 65534.
   PlatformWindow::queueMessage(WindowMessage{WM_MOUSEMOVE_MSG, 0, (U32(U16(S16(-2))) << 16) | 10});
   PlatformWindow::queueMessage(WindowMessage{WM_MOUSEMOVE_MSG, 0, (20u << 16) | 30});
   EXPECT_EQ(PlatformWindow::queuedMessageCount(), 2u);
   // The second record queued, (30, 20), must come out first.
   PlatformWindow::processQueuedMessages();
   ASSERT_EQ(gMoves.size(), 2u);
   EXPECT_EQ(gMoves[0].x, 30);
   EXPECT_EQ(gMoves[0].y, 20);
   EXPECT_EQ(gMoves[1].x, 10);
   EXPECT_EQ(gMoves[1].y, -2);
   // Handling mouse moves hides the cursor.
   EXPECT_FALSE(mSystem.cursorShown);
}

TEST_F(WindowMessageTest, CharacterMessagesPostMakeAndBreak)
{
   // An IME character message with code 8 turns into the backspace key, as a make followed by a
   // break. The break carries the character.
   PlatformWindow::queueMessage(WindowMessage{WM_IME_CHAR_MSG, 8, 0});
   PlatformWindow::processQueuedMessages();
   ASSERT_EQ(gMessageInputs.size(), 2u);
   EXPECT_EQ(gMessageInputs[0].objectCode, KEY_BACKSPACE);
   EXPECT_EQ(gMessageInputs[0].action, ActionMake);
   EXPECT_EQ(gMessageInputs[1].action, ActionBreak);
   EXPECT_EQ(gMessageInputs[1].character, 8);
}

TEST(WindowResolutionTest, PreferenceTextSplitsAtBlanksAndX)
{
   const struct
   {
      const char* text;
      U32 w, h, bpp;
   } cases[] = {{"1024 x 768 x 32", 1024, 768, 32},
                {"", 800, 600, 16},
                {"640 480", 640, 480, 16},
                {"1280x1024x32", 1280, 1024, 32}};
   for (const auto& c : cases)
   {
      U32 w, h, bpp;
      // Blank or 'x' separated fields give width, height and bit depth. An empty text falls back
      // to 800 x 600 x 16, and a missing depth falls back to 16.
      PlatformWindow::parseResolution(c.text, w, h, bpp);
      EXPECT_EQ(w, c.w) << c.text;
      EXPECT_EQ(h, c.h) << c.text;
      EXPECT_EQ(bpp, c.bpp) << c.text;
   }
}

namespace
{
   // The format list that describeFormats serves; each case of ChoosesTheClosestFormat replaces it
   // before calling chooseBestPixelFormat.
   std::vector<PixelFormatDescriptor> gFormats;

   // Follows the describe-callback convention: indices are 1-based, the descriptor is filled only
   // for a valid index and a non-null pfd, and the return is always the total count. Index 0
   // therefore just asks how many formats there are.
   S32 describeFormats(void*, S32 index, PixelFormatDescriptor* pfd)
   {
      if (pfd && index >= 1 && index <= S32(gFormats.size()))
         *pfd = gFormats[index - 1];
      return S32(gFormats.size());
   }

   // Starts from the same defaults as a request, then overrides the stencil count and adds flags.
   // Cases differ only in what they set here.
   PixelFormatDescriptor format(U8 color, U8 depth, U8 stencil, U32 extraFlags = 0)
   {
      PixelFormatDescriptor pfd;
      Platform::setupPixelFormatDescriptor(pfd, color, depth);
      pfd.stencilBits = stencil;
      pfd.flags |= extraFlags;
      return pfd;
   }
}

TEST(WindowPixelFormatTest, ChoosesTheClosestFormat)
{
   PixelFormatDescriptor request;
   Platform::setupPixelFormatDescriptor(request, 32, 24);
   // The request defaults to stencil 8 even though only colour and depth are passed, so a 32/24
   // request prefers an 8-bit stencil.
   EXPECT_EQ(request.size, 40);
   EXPECT_EQ(request.stencilBits, 8);

   struct Case
   {
      std::vector<PixelFormatDescriptor> formats;
      bool excludeGeneric;
      S32 expected;
   };
   PixelFormatDescriptor colorIndex = format(32, 24, 8);
   colorIndex.pixelType = PixelFormatDescriptor::TypeColorIndex;
   PixelFormatDescriptor singleBuffered = format(32, 24, 8);
   singleBuffered.flags &= ~U32(PixelFormatDescriptor::DoubleBuffer);
   const Case cases[] = {
      // Exact colour wins over more colour.
      {{format(16, 16, 0), format(32, 16, 0), format(24, 16, 0)}, false, 2},
      // Neither exact: more colour wins.
      {{format(16, 24, 8), format(24, 24, 8)}, false, 2},
      // Requested depth replaces a wrong depth.
      {{format(32, 16, 8), format(32, 24, 8)}, false, 2},
      // Stencil: the requested count replaces, otherwise more.
      {{format(32, 24, 0), format(32, 24, 4), format(32, 24, 8)}, false, 3},
      // Equal formats keep the first.
      {{format(32, 24, 8), format(32, 24, 8)}, false, 1},
      // Non-RGBA and missing flags are no candidates.
      {{colorIndex, singleBuffered}, false, 0},
      // Software formats count unless excluded.
      {{format(32, 24, 8, PixelFormatDescriptor::GenericFormat)}, false, 1},
      {{format(32, 24, 8, PixelFormatDescriptor::GenericFormat)}, true, 0},
      {{}, false, 0},
   };
   for (U32 i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
   {
      gFormats = cases[i].formats;
      // Every case starts from the unchanged request, because the chosen descriptor is written
      // into this copy. The expected value is a 1-based index, and 0 means no match.
      PixelFormatDescriptor chosen = request;
      EXPECT_EQ(Platform::chooseBestPixelFormat(describeFormats, nullptr, chosen,
                                                cases[i].excludeGeneric),
                cases[i].expected)
         << "case " << i;
      if (cases[i].expected)
      {
         // On success the copy holds the chosen format's contents, checked here by its colour
         // bits.
         EXPECT_EQ(chosen.colorBits, gFormats[cases[i].expected - 1].colorBits);
      }
   }

   // Only the first 256 formats are looked at.
   gFormats.assign(300, format(16, 16, 0));
   // The ideal format sits at index 281 (1-based), past the first 256. Among the identical 16/16
   // formats before it the first one wins, so the answer is 1.
   gFormats[280] = format(32, 24, 8);
   PixelFormatDescriptor chosen = request;
   EXPECT_EQ(Platform::chooseBestPixelFormat(describeFormats, nullptr, chosen, false), 1);
}

TEST(WindowSingleInstanceTest, SecondHolderIsRefused)
{
   char path[128];
   // Printing the buffer's own address into the name gives the lock file a name unlikely to be
   // held by another test process.
   std::snprintf(path, sizeof(path), "%s/windowLockTest-%p", ::testing::TempDir().c_str(),
                 static_cast<void*>(path));
   ASSERT_TRUE(Platform::ensureSingleInstanceAt(path));
   // While the first hold lasts, a second try on the same path fails; after releaseSingleInstance
   // the path can be taken again.
   EXPECT_FALSE(Platform::ensureSingleInstanceAt(path));
   Platform::releaseSingleInstance();
   EXPECT_TRUE(Platform::ensureSingleInstanceAt(path));
   Platform::releaseSingleInstance();
   std::remove(path);
   // An empty path can never be held.
   EXPECT_FALSE(Platform::ensureSingleInstanceAt(""));
}
