// Input routing, layers, focus, accelerators and update regions of the
// canvas, driven by synthetic events on the virtual clock (no window).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guiTestFixture.h"

#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformWindow.h"

namespace
{
   // A function-local static, so every ProbeCtrl appends to the same list; SetUp clears it and
   // takeLog drains it, so no entry carries over from one test into the next.
   std::vector<std::string>& eventLog()
   {
      static std::vector<std::string> log;
      return log;
   }

   // Records every handler the canvas calls, as "tag:what".
   class ProbeCtrl : public GuiControl
   {
   public:
      // probe() always overwrites this, so an entry starting with "?" comes from a ProbeCtrl built
      // some other way.
      std::string tag = "?";
      // Holds the mouseClickCount of each left, right and middle press, in arrival order.
      // ClickCountsFollowTheVirtualClock clears it before each case and compares it as a whole.
      std::vector<U8> clicks;

      void note(const char* what) { eventLog().push_back(tag + ":" + what); }

      void onMouseDown(const GuiEvent& e) override
      {
         // The count is stored before the log entry, so clicks and the log stay in step press by
         // press.
         clicks.push_back(e.mouseClickCount);
         note("down");
      }
      void onRightMouseDown(const GuiEvent& e) override
      {
         clicks.push_back(e.mouseClickCount);
         note("rdown");
      }
      void onMiddleMouseDown(const GuiEvent& e) override
      {
         clicks.push_back(e.mouseClickCount);
         note("mdown");
      }
      void onMouseUp(const GuiEvent&) override { note("up"); }
      void onRightMouseUp(const GuiEvent&) override { note("rup"); }
      void onRightMouseDragged(const GuiEvent&) override { note("rdrag"); }
      void onMiddleMouseUp(const GuiEvent&) override { note("mup"); }
      void onMiddleMouseDragged(const GuiEvent&) override { note("mdrag"); }
      void onMouseMove(const GuiEvent&) override { note("move"); }
      void onMouseDragged(const GuiEvent&) override { note("drag"); }
      void onMouseEnter(const GuiEvent&) override { note("enter"); }
      void onMouseLeave(const GuiEvent&) override { note("leave"); }
      bool onMouseWheelUp(const GuiEvent&) override
      {
         note("wheelup");
         return true;
      }
      bool onMouseWheelDown(const GuiEvent&) override
      {
         note("wheeldown");
         return true;
      }
      bool onKeyRepeat(const GuiEvent&) override
      {
         note("repeat");
         return true;
      }
      // Passes on to the base after logging. AcceleratorsMatchKeyAndWidenedModifiers expects ok's
      // console command to run once for each logged press, three times in all, so this base call
      // must stay.
      void acceleratorKeyPress(U32 index) override
      {
         note("accel");
         GuiControl::acceleratorKeyPress(index);
      }
      // Unlike the press, the release does not call the base; it only logs.
      void acceleratorKeyRelease(U32) override { note("accelup"); }
      void onLoseFirstResponder() override
      {
         // Logs and then defers to the base, so focus changes still go through the normal path.
         note("lose");
         GuiControl::onLoseFirstResponder();
      }
      void onPreRender() override { note("prerender"); }
      void onDialogPush() override { note("push"); }
      void onDialogPop() override { note("pop"); }
   };

   // Each test gets a fresh canvas in a 640x480 window and an empty log; the window size from
   // before the test is put back afterwards.
   class CanvasTest : public GuiTest
   {
   protected:
      GuiCanvas* canvas = nullptr;
      GuiControlProfile* profile = nullptr;
      // Tests resize the window (to 640x480, and to 320x200 in the pre-render test), so the size
      // in force before SetUp is kept here for TearDown.
      S32 savedWidth = 0;
      S32 savedHeight = 0;

      void SetUp() override
      {
         GuiTest::SetUp();
         eventLog().clear();
         Platform::getWindowSize(savedWidth, savedHeight);
         Platform::setWindowSize(640, 480);
         // Modal, so hit tests stop at the controls of the test.
         profile = makeProfile();
         profile->mModal = true;
         // Registering it under the name "Canvas" lets eval scripts reach it as Canvas.*, and
         // setting the global lets code that uses the global find this same object.
         canvas = new GuiCanvas;
         ASSERT_TRUE(canvas->registerObject("Canvas"));
         Canvas = canvas;
      }

      void TearDown() override
      {
         // A test may already have deleted the canvas, which sets the global to null
         // (DeletingTheCanvasClearsTheGlobal), so the check avoids a second delete.
         if (Canvas)
            Canvas->deleteObject();
         Canvas = nullptr;
         Platform::setWindowSize(savedWidth, savedHeight);
         GuiTest::TearDown();
      }

      // With no parent the probe is top-level, so it can be given to setContent or pushDialog;
      // with a parent it becomes a child inside a content control.
      static ProbeCtrl* probe(const char* tag, S32 x, S32 y, S32 w, S32 h, GuiControl* parent = nullptr,
                              const char* name = nullptr)
      {
         ProbeCtrl* control = makeControl<ProbeCtrl>(x, y, w, h, parent, name);
         control->tag = tag;
         return control;
      }

      // Builds a mouse button event: a press is sent as ActionMake and a release as ActionBreak.
      // The result is whether the canvas consumed the event.
      bool button(U16 code, bool press = true)
      {
         InputEvent event;
         event.deviceType = MouseDevice;
         event.objectType = SI_BUTTON;
         event.objectCode = code;
         event.action = press ? ActionMake : ActionBreak;
         return canvas->processInputEvent(&event);
      }

      // Sends an ActionMove on one mouse axis. In these tests SI_XAXIS and SI_YAXIS are relative
      // cursor motion, and SI_ZAXIS is the wheel, with the sign giving the direction.
      bool axis(U16 type, F32 value)
      {
         InputEvent event;
         event.deviceType = MouseDevice;
         event.objectType = type;
         event.action = ActionMove;
         event.value = value;
         return canvas->processInputEvent(&event);
      }

      // Sends a keyboard event. action may be Make, Break, Repeat or Move, and modifier carries
      // the Ctrl and Shift bits the accelerator and Tab tests vary.
      bool key(U16 code, U8 action, U8 modifier = 0)
      {
         InputEvent event;
         event.deviceType = KeyboardDevice;
         event.objectType = SI_KEY;
         event.objectCode = code;
         event.action = action;
         event.modifier = modifier;
         return canvas->processInputEvent(&event);
      }

      // Sends an absolute position. CursorMotionIsScaledClampedAndTruncated shows the canvas
      // scales the step from the current position by the pixel scale and then clamps the result to
      // the window.
      void moveTo(S32 x, S32 y)
      {
         MouseMoveEvent event;
         event.x = x;
         event.y = y;
         canvas->processMouseMoveEvent(&event);
      }

      // Copies the log and then clears it, so each call returns only what happened since the
      // previous call.
      static std::vector<std::string> takeLog()
      {
         std::vector<std::string> log = eventLog();
         eventLog().clear();
         return log;
      }

      // Lists the canvas's members in stored order: the content first, then the dialogs from the
      // lowest layer up. The layer tests compare against this order.
      std::vector<GuiControl*> children() const
      {
         std::vector<GuiControl*> list;
         for (SimObject* member : *canvas)
            list.push_back(static_cast<GuiControl*>(member));
         return list;
      }
   };

   const U16 LeftButton = KEY_BUTTON0;
   const U16 RightButton = KEY_BUTTON0 + 1;
   const U16 MiddleButton = KEY_BUTTON0 + 2;
   // Relies on KEY_A onward following the order of the alphabet: 's' - 'a' is 18, so this is KEY_A
   // + 18.
   const U16 KeyS = KEY_A + ('s' - 'a');
}

TEST_F(CanvasTest, ClickCountsFollowTheVirtualClock)
{
   GuiControl* content = makeControl(0, 0, 640, 480);
   ProbeCtrl* target = probe("A", 0, 0, 100, 100, content);
   canvas->setContent(content);
   // The cursor sits inside A (0 0 100 100), so every press in the cases lands on target.
   canvas->setCursorPos(Point2I(10, 10));

   struct Press
   {
      U16 button;
      U32 delayMs; // virtual time before the press
   };
   struct Case
   {
      const char* name;
      std::vector<Press> presses;
      std::vector<U8> counts;
   };
   // Each delay is measured from the previous press. The left window is 500 ms inclusive and the
   // right and middle windows are 50 ms inclusive, and a change of button restarts the count. For
   // example, right presses at +0, +50 and +51 give 1, then 2 (50 is within 50), then 1 (51 is
   // over).
   const Case cases[] = {
      {"left 500 ms apart is a double click", {{LeftButton, 0}, {LeftButton, 500}}, {1, 2}},
      {"left 501 ms apart starts again", {{LeftButton, 0}, {LeftButton, 501}}, {1, 1}},
      {"left triple click", {{LeftButton, 0}, {LeftButton, 100}, {LeftButton, 100}}, {1, 2, 3}},
      {"right after left counts 1, then 2",
       {{LeftButton, 0}, {RightButton, 40}, {RightButton, 40}},
       {1, 1, 2}},
      {"right window is 50 ms", {{RightButton, 0}, {RightButton, 50}, {RightButton, 51}}, {1, 2, 1}},
      {"left after right counts 1", {{RightButton, 0}, {LeftButton, 10}}, {1, 1}},
      {"middle window is 50 ms", {{MiddleButton, 0}, {MiddleButton, 50}, {MiddleButton, 51}}, {1, 2, 1}},
   };
   for (const Case& c : cases)
   {
      advanceTime(10000); // nothing of the previous case is still in a window
      // Only this case's counts are compared, so the list from the previous case is dropped.
      target->clicks.clear();
      for (const Press& press : c.presses)
      {
         advanceTime(press.delayMs);
         // Every press is followed by its release, so the button is up again before the next
         // press.
         EXPECT_TRUE(button(press.button, true)) << c.name;
         EXPECT_TRUE(button(press.button, false)) << c.name;
      }
      EXPECT_EQ(target->clicks, c.counts) << c.name;
   }

   // The counter is one byte: the 256th click of a run reads 0.
   advanceTime(10000);
   target->clicks.clear();
   // All 256 presses come at the same virtual instant with no release, so each stays inside the
   // window. Index 254 is the 255th click and reads 255; index 255 wraps the U8 to 0.
   for (S32 i = 0; i < 256; ++i)
      button(LeftButton, true);
   ASSERT_EQ(target->clicks.size(), 256u);
   EXPECT_EQ(target->clicks[254], 255);
   EXPECT_EQ(target->clicks[255], 0);

   // Buttons other than the three are not taken.
   EXPECT_FALSE(button(KEY_BUTTON0 + 3, true));
}

TEST_F(CanvasTest, ButtonsAndMovesReachTheRightHandlers)
{
   GuiControl* content = makeControl(0, 0, 640, 480);
   ProbeCtrl* a = probe("A", 0, 0, 100, 100, content);
   probe("B", 200, 0, 100, 100, content);
   canvas->setContent(content);
   // Drops the entries setContent produced, such as A's enter, so the next check starts empty.
   takeLog();

   // setContent already entered the control under the cursor (0 0).
   EXPECT_EQ(canvas->getMouseControl(), a);
   // The move stays inside A, which is already the mouse control, so only a move is logged and no
   // enter.
   moveTo(50, 50);
   EXPECT_EQ(takeLog(), (std::vector<std::string>{"A:move"}));

   // While the button is held, crossing from A to B still gives leave and enter, and the drag and
   // the release go to B, the control now under the cursor, not to A where the press began.
   button(LeftButton, true);
   EXPECT_TRUE(canvas->mouseButtonDown());
   moveTo(250, 50);
   button(LeftButton, false);
   EXPECT_FALSE(canvas->mouseButtonDown());
   EXPECT_EQ(takeLog(), (std::vector<std::string>{"A:down", "A:leave", "B:enter", "B:drag", "B:up"}));

   // B is already entered, so the right and middle sequences log only their own down, drag and up.
   button(RightButton, true);
   EXPECT_TRUE(canvas->mouseRightButtonDown());
   moveTo(260, 50);
   button(RightButton, false);
   EXPECT_FALSE(canvas->mouseRightButtonDown());
   button(MiddleButton, true);
   moveTo(270, 50);
   button(MiddleButton, false);
   EXPECT_EQ(takeLog(), (std::vector<std::string>{"B:rdown", "B:rdrag", "B:rup", "B:mdown", "B:mdrag",
                                                  "B:mup"}));
}

TEST_F(CanvasTest, CursorMotionIsScaledClampedAndTruncated)
{
   GuiControl* content = makeControl(0, 0, 640, 480);
   probe("A", 0, 0, 640, 480, content);
   canvas->setContent(content);
   takeLog();

   // Relative motion: a move that does not change the integer position is
   // consumed without a call.
   EXPECT_TRUE(axis(SI_XAXIS, 3.7f));
   // 3.7 is truncated to 3, and the changed integer position produces one move call.
   EXPECT_EQ(canvas->getCursorPos(), Point2I(3, 0));
   EXPECT_EQ(takeLog(), (std::vector<std::string>{"A:move"}));
   // Had the 0.7 been kept, 3.7 + 0.5 would give 4; the expected 3 shows the fraction is dropped
   // after each move.
   EXPECT_TRUE(axis(SI_XAXIS, 0.5f));
   EXPECT_EQ(canvas->getCursorPos(), Point2I(3, 0));
   EXPECT_TRUE(takeLog().empty());
   // -50 clamps y to 0, then +10000 clamps it to 479, one less than the window height.
   EXPECT_TRUE(axis(SI_YAXIS, -50.0f));
   EXPECT_TRUE(axis(SI_YAXIS, 10000.0f));
   EXPECT_EQ(canvas->getCursorPos(), Point2I(3, 479));

   canvas->setPixelScale(2.0f);
   // At scale 2 the relative step is doubled: 3 + 5 * 2 = 13.
   EXPECT_TRUE(axis(SI_XAXIS, 5.0f));
   EXPECT_EQ(canvas->getCursorPos(), Point2I(13, 479));
   moveTo(23, 479); // 13 + (23 - 13) * 2
   EXPECT_EQ(canvas->getCursorPos(), Point2I(33, 479));
   // Set back to 1 so that the clamp check below is not scaled.
   canvas->setPixelScale(1.0f);

   // A position set beyond the window stays until the next move clamps it.
   Con::evaluate("Canvas.setCursorPos(5000, \"-7\");");
   // The second argument is accepted as a quoted string.
   EXPECT_STREQ(Con::evaluate("return Canvas.getCursorPos();"), "5000 -7");
   // At scale 1 the target itself is the new position, and the clamp brings 5000 to 639 and -7 to
   // 0.
   moveTo(5000, -7);
   EXPECT_STREQ(Con::evaluate("return Canvas.getCursorPos();"), "639 0");
   // The single-string "x y" form is accepted as well.
   Con::evaluate("Canvas.setCursorPos(\"12 34\");");
   EXPECT_EQ(canvas->getCursorPos(), Point2I(12, 34));
}

TEST_F(CanvasTest, MouseDownFallsThroughInactiveNonModalDialogs)
{
   // Not modal, unlike the fixture's default profile, so an inactive control with this profile
   // does not stop the hit test.
   GuiControlProfile* plain = makeProfile("PlainProfile");
   plain->mModal = false;

   GuiControl* content = makeControl(0, 0, 640, 480);
   probe("A", 0, 0, 100, 100, content);
   // Covers the whole window and is pushed above the content, so only the fall-through keeps A
   // reachable at 10 10.
   ProbeCtrl* dialog = probe("dialog", 0, 0, 640, 480);
   dialog->setControlProfile(plain);
   canvas->setContent(content);
   canvas->pushDialog(dialog, 1);
   canvas->setCursorPos(Point2I(10, 10));
   takeLog();

   // The dialog is inactive and not modal, so the press passes through it to A underneath.
   button(LeftButton, true);
   EXPECT_EQ(takeLog(), (std::vector<std::string>{"A:down"}));

   // An active control takes the press even when not modal.
   dialog->setActive(true);
   // The same point now goes to the dialog, now that it is active.
   button(LeftButton, true);
   EXPECT_EQ(takeLog(), (std::vector<std::string>{"dialog:down"}));
}

TEST_F(CanvasTest, WheelReachesTheControlUnderTheCursorAndIsNotConsumed)
{
   GuiControl* content = makeControl(0, 0, 640, 480);
   probe("A", 0, 0, 100, 100, content);
   probe("B", 200, 0, 100, 100, content);
   canvas->setContent(content);
   canvas->setCursorPos(Point2I(250, 20));
   takeLog();

   // setContent... setCursorPos logged nothing, so it is the first wheel event that moves the
   // hover from A to B. ProbeCtrl's wheel handlers return true, yet the canvas reports the event
   // as not consumed.
   EXPECT_FALSE(axis(SI_ZAXIS, 120.0f));
   EXPECT_FALSE(axis(SI_ZAXIS, -120.0f));
   EXPECT_EQ(takeLog(), (std::vector<std::string>{"A:leave", "B:enter", "B:wheelup", "B:wheeldown"}));

   // With the cursor off the mouse is not the canvas's at all.
   Con::evaluate("Canvas.cursorOff();");
   // Wheel, button and motion events are all refused, no handler runs, and the hover control is
   // cleared.
   EXPECT_FALSE(axis(SI_ZAXIS, 120.0f));
   EXPECT_FALSE(button(LeftButton, true));
   EXPECT_FALSE(axis(SI_XAXIS, 5.0f));
   EXPECT_TRUE(takeLog().empty());
   EXPECT_EQ(canvas->getMouseControl(), nullptr);
}

TEST_F(CanvasTest, KeyEventsWithoutTakers)
{
   canvas->setContent(makeControl(0, 0, 640, 480));

   // A repeat is always consumed; make and break only when someone takes them.
   EXPECT_TRUE(key(KEY_A, ActionRepeat));
   // With no first responder and no accelerator, make, break and move all go unconsumed.
   EXPECT_FALSE(key(KEY_A, ActionMake));
   EXPECT_FALSE(key(KEY_A, ActionBreak));
   EXPECT_FALSE(key(KEY_A, ActionMove));
   // The canvas records the key code as its last event even when nothing took the key.
   EXPECT_EQ(canvas->getLastEvent().keyCode, KEY_A);

   // Keys go to the focused control.
   GuiControlProfile* focusable = makeProfile("FocusProfile");
   // Key focus needs mCanKeyFocus, and the field is also made active before setFirstResponder.
   focusable->mCanKeyFocus = true;
   focusable->mTabable = true;
   ProbeCtrl* field = probe("field", 0, 0, 10, 10, canvas->getContent());
   field->setControlProfile(focusable);
   field->setActive(true);
   field->setFirstResponder();
   ASSERT_EQ(canvas->getFirstResponder(), field);
   takeLog();
   // Now the repeat reaches the field's onKeyRepeat, which returns true.
   EXPECT_TRUE(key(KEY_A, ActionRepeat));
   EXPECT_EQ(takeLog(), (std::vector<std::string>{"field:repeat"}));
}

TEST_F(CanvasTest, TabCyclesFocusOnlyWithoutOtherModifiers)
{
   GuiControlProfile* tabProfile = makeProfile("TabProfile");
   tabProfile->mTabable = true;
   tabProfile->mCanKeyFocus = true;
   // Modal as well, so the profile's other settings match the fixture default.
   tabProfile->mModal = true;

   GuiControl* content = makeControl(0, 0, 640, 480);
   ProbeCtrl* first = probe("first", 0, 0, 10, 10, content);
   ProbeCtrl* second = probe("second", 20, 0, 10, 10, content);
   for (ProbeCtrl* control : {first, second})
   {
      control->setControlProfile(tabProfile);
      control->setActive(true);
   }
   canvas->setContent(content);
   // setContent gives focus to the first tabbable, active control.
   ASSERT_EQ(canvas->getFirstResponder(), first);
   takeLog();

   // Tab moves focus forward. Only first logs, because ProbeCtrl logs losing focus but not gaining
   // it.
   EXPECT_TRUE(key(KEY_TAB, ActionMake));
   EXPECT_EQ(canvas->getFirstResponder(), second);
   EXPECT_EQ(takeLog(), (std::vector<std::string>{"first:lose"}));

   // Ctrl+Tab is no Tab: the focus stays and nothing takes the key ...
   EXPECT_FALSE(key(KEY_TAB, ActionMake, ModifierLCtrl));
   EXPECT_EQ(canvas->getFirstResponder(), second);

   // ... unless an accelerator asks for it.
   canvas->addAcceleratorKey(first, 0, KEY_TAB, ModifierCtrl);
   takeLog();
   // The accelerator takes the key, and Tab focus cycling does not happen.
   EXPECT_TRUE(key(KEY_TAB, ActionMake, ModifierRCtrl));
   EXPECT_EQ(canvas->getFirstResponder(), second);
   EXPECT_EQ(takeLog(), (std::vector<std::string>{"first:accel"}));

   // Shift does not stop the Tab: it steps focus backwards, from second back to first.
   EXPECT_TRUE(key(KEY_TAB, ActionMake, ModifierRShift));
   EXPECT_EQ(canvas->getFirstResponder(), first);

   // Tab needs the cursor on.
   canvas->setCursorON(false);
   EXPECT_FALSE(key(KEY_TAB, ActionMake));
   EXPECT_EQ(canvas->getFirstResponder(), first);
}

TEST_F(CanvasTest, AcceleratorsMatchKeyAndWidenedModifiers)
{
   GuiControl* content = makeControl(0, 0, 640, 480);
   ProbeCtrl* ok = probe("ok", 0, 0, 10, 10, content);
   // A key name string that the canvas turns into accelerator entries when the content is set.
   ok->mAcceleratorKey = gStringTable->insert("Enter");
   // The console command counts its runs in $okRuns, which is checked after the cases.
   ok->mConsoleCommand = gStringTable->insert("$okRuns = $okRuns + 1;");
   ok->setActive(true);
   ProbeCtrl* save = probe("save", 20, 0, 10, 10, content);
   save->mAcceleratorKey = gStringTable->insert("ctrl s");
   Con::setIntVariable("$okRuns", 0);
   canvas->setContent(content);
   // Two controls give three entries; ok accounts for two of them, since deleting it below leaves
   // one.
   EXPECT_EQ(canvas->getAcceleratorCount(), 3);
   takeLog();

   struct Case
   {
      const char* name;
      U16 key;
      U8 action;
      U8 modifier;
      bool consumed;
      std::vector<std::string> calls;
   };
   // Cases run in order against the same canvas. The release case logs accelup, and Shift+Enter
   // and plain S match no entry, so they are not consumed.
   const Case cases[] = {
      {"Enter", KEY_RETURN, ActionMake, 0, true, {"ok:accel"}},
      {"numpad Enter answers the Enter accelerator", KEY_NUMPADENTER, ActionMake, 0, true, {"ok:accel"}},
      {"release", KEY_NUMPADENTER, ActionBreak, 0, true, {"ok:accelup"}},
      {"repeat presses again", KEY_RETURN, ActionRepeat, 0, true, {"ok:accel"}},
      {"shift+Enter is another binding", KEY_RETURN, ActionMake, ModifierLShift, false, {}},
      {"left ctrl", KeyS, ActionMake, ModifierLCtrl, true, {"save:accel"}},
      {"right ctrl", KeyS, ActionMake, ModifierRCtrl, true, {"save:accel"}},
      {"both ctrl keys", KeyS, ActionMake, ModifierCtrl, true, {"save:accel"}},
      {"no ctrl", KeyS, ActionMake, 0, false, {}},
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(key(c.key, c.action, c.modifier), c.consumed) << c.name;
      EXPECT_EQ(takeLog(), c.calls) << c.name;
   }
   // Three runs: Enter, numpad Enter and the repeat. The release does not run the command.
   EXPECT_EQ(Con::getIntVariable("$okRuns", 0), 3);

   // A control deleted while displayed leaves the map with it.
   ok->deleteObject();
   EXPECT_EQ(canvas->getAcceleratorCount(), 1);
   EXPECT_FALSE(key(KEY_RETURN, ActionMake));
   EXPECT_TRUE(key(KeyS, ActionMake, ModifierLCtrl));

   // Null controls and key code 0 are not entered.
   canvas->addAcceleratorKey(nullptr, 0, KEY_A, 0);
   canvas->addAcceleratorKey(save, 0, 0, 0);
   EXPECT_EQ(canvas->getAcceleratorCount(), 1);
}

TEST_F(CanvasTest, DialogsStaySortedByLayer)
{
   GuiControl* content = makeControl(0, 0, 640, 480, nullptr, "Content");
   GuiControl* upperA = makeControl(0, 0, 10, 10, nullptr, "UpperA");
   GuiControl* upperB = makeControl(0, 0, 10, 10, nullptr, "UpperB");
   GuiControl* lower = makeControl(0, 0, 10, 10, nullptr, "Lower");
   GuiControl* upperC = makeControl(0, 0, 10, 10, nullptr, "UpperC");
   canvas->setContent(content);
   // Pushed as UpperA, UpperB (layer 2) and then Lower (layer 1). Lower is sorted in below the
   // upper layer, and within a layer the push order is kept.
   eval("Canvas.pushDialog(UpperA, 2); Canvas.pushDialog(UpperB, 2); Canvas.pushDialog(Lower, 1);");
   EXPECT_EQ(children(), (std::vector<GuiControl*>{content, lower, upperA, upperB}));
   EXPECT_TRUE(lower->isAwake());
   EXPECT_EQ(lower->getLayer(), 1);

   // A new dialog goes on top of its own layer.
   canvas->pushDialog(upperC, 2);
   // upperC lands after upperB, at the top of layer 2.
   EXPECT_EQ(children(), (std::vector<GuiControl*>{content, lower, upperA, upperB, upperC}));

   // popLayer takes the top control of the layer.
   eval("Canvas.popLayer(2);");
   EXPECT_EQ(children(), (std::vector<GuiControl*>{content, lower, upperA, upperB}));
   // The popped control goes back to the GUI group and is put to sleep.
   EXPECT_EQ(upperC->getGroup(), Sim::getGuiGroup());
   EXPECT_FALSE(upperC->isAwake());

   // popDialog with a control removes that one control from the middle of its layer.
   eval("Canvas.popDialog(UpperA);");
   EXPECT_EQ(children(), (std::vector<GuiControl*>{content, lower, upperB}));

   // Nothing on layer 5: the search ends at the bottom child, the content.
   eval("Canvas.popLayer(5);");
   // With no layer 5 present, the content itself is popped, and the next child moves into the
   // first slot.
   EXPECT_EQ(children(), (std::vector<GuiControl*>{lower, upperB}));
   EXPECT_EQ(content->getGroup(), Sim::getGuiGroup());
   // getContent reports the first child, which is now lower.
   EXPECT_STREQ(eval("return Canvas.getContent();"), lower->getIdString());

   // popDialog without a control pops layer 0 the same way.
   eval("Canvas.popDialog(); Canvas.popDialog(); Canvas.popDialog();");
   EXPECT_TRUE(children().empty());
   EXPECT_STREQ(eval("return Canvas.getContent();"), "-1");
}

TEST_F(CanvasTest, SetContentKeepsDialogsAndReleasesTheOldContent)
{
   GuiControl* oldContent = makeControl(0, 0, 640, 480, nullptr, "OldContent");
   GuiControl* dialog = makeControl(0, 0, 10, 10, nullptr, "Dialog");
   GuiControl* newContent = makeControl(5, 5, 20, 20, nullptr, "NewContent");
   canvas->setContent(oldContent);
   canvas->pushDialog(dialog, 1);

   // The new content takes slot 0 and the dialog keeps its place. The old content returns to the
   // GUI group asleep.
   eval("Canvas.setContent(NewContent);");
   EXPECT_EQ(children(), (std::vector<GuiControl*>{newContent, dialog}));
   EXPECT_EQ(oldContent->getGroup(), Sim::getGuiGroup());
   EXPECT_FALSE(oldContent->isAwake());
   EXPECT_TRUE(newContent->isAwake());
   // Every child takes the window size.
   EXPECT_EQ(newContent->getBounds(), RectI(0, 0, 640, 480));
   // The dialog was made 10x10 and is stretched to 640x480 as well.
   EXPECT_EQ(dialog->getBounds(), RectI(0, 0, 640, 480));

   // Setting the same content again changes nothing.
   canvas->setContent(newContent);
   EXPECT_EQ(children(), (std::vector<GuiControl*>{newContent, dialog}));
   // An empty name leaves the content and the children unchanged.
   eval("Canvas.setContent(\"\");");
   EXPECT_EQ(children(), (std::vector<GuiControl*>{newContent, dialog}));
}

TEST_F(CanvasTest, ConsoleMethodsReportBadArguments)
{
   struct Case
   {
      const char* script;
      const char* message;
   };
   // The profile name names an existing object of the wrong kind, so it is refused just like a
   // missing name.
   const Case cases[] = {
      {"Canvas.setContent(NoSuchControl);", "setContent(): Invalid control: NoSuchControl"},
      {"Canvas.pushDialog(NoSuchControl, 3);", "pushDialog(): Invalid control: NoSuchControl"},
      {"Canvas.popDialog(GuiDefaultProfile);", "popDialog(): Invalid control: GuiDefaultProfile"},
      {"Canvas.setCursor(GuiDefaultProfile);", "GuiDefaultProfile is not a valid cursor."},
   };
   for (const Case& c : cases)
   {
      // Cleared so that printed() only sees the output of this case's script.
      messages().clear();
      eval(c.script);
      EXPECT_TRUE(printed(c.message)) << c.script;
   }
   // None of the refused calls added a child.
   EXPECT_TRUE(children().empty());

   // The cursor is on by default. Hide and show are a separate setting from on and off, as the
   // checks below show.
   EXPECT_STREQ(eval("return Canvas.isCursorOn();"), "1");
   eval("Canvas.cursorOff();");
   EXPECT_FALSE(canvas->isCursorON());
   eval("Canvas.cursorOn(); Canvas.hideCursor();");
   EXPECT_TRUE(canvas->isCursorON());
   EXPECT_FALSE(canvas->isCursorShown());
   eval("Canvas.showCursor();");
   EXPECT_TRUE(canvas->isCursorShown());
}

TEST_F(CanvasTest, DefaultCursorIsForgottenWhenDeleted)
{
   GuiCursor* cursor = new GuiCursor;
   ASSERT_TRUE(cursor->registerObject("Arrow"));
   eval("Canvas.setCursor(Arrow);");
   EXPECT_EQ(canvas->getDefaultCursor(), cursor);
   // An empty name clears the default cursor.
   eval("Canvas.setCursor(\"\");");
   EXPECT_EQ(canvas->getDefaultCursor(), nullptr);

   eval("Canvas.setCursor(Arrow);");
   // Deleting the cursor object clears the canvas's pointer to it.
   cursor->deleteObject();
   EXPECT_EQ(canvas->getDefaultCursor(), nullptr);
}

TEST_F(CanvasTest, MouseLockTracksLeavingAndReturning)
{
   GuiControl* content = makeControl(0, 0, 640, 480);
   ProbeCtrl* a = probe("A", 0, 0, 100, 100, content);
   probe("B", 200, 0, 100, 100, content);
   canvas->setContent(content);
   // Puts A under the cursor, so A is the mouse control before the lock.
   moveTo(50, 50);
   takeLog();

   a->mouseLock();
   EXPECT_EQ(canvas->getMouseLockedControl(), a);
   // The first lock holds.
   canvas->mouseLock(content);
   EXPECT_EQ(canvas->getMouseLockedControl(), a);

   // Two moves over B and then back into A, all while A holds the lock.
   moveTo(250, 50);
   moveTo(260, 50);
   moveTo(60, 50);
   // The locked control gets every move, a leave once and an enter on return.
   EXPECT_EQ(takeLog(), (std::vector<std::string>{"A:leave", "A:move", "A:move", "A:enter", "A:move"}));

   // Unlocking over another control enters it.
   moveTo(250, 50);
   takeLog();
   // Unlock is ignored unless it names the locked control.
   canvas->mouseUnlock(content); // not the locked one: nothing
   EXPECT_EQ(canvas->getMouseLockedControl(), a);
   a->mouseUnlock();
   EXPECT_EQ(canvas->getMouseLockedControl(), nullptr);
   // A had already received its leave, so only B's enter is logged on unlock.
   EXPECT_EQ(takeLog(), (std::vector<std::string>{"B:enter"}));

   // Locking while another control is under the cursor makes it leave.
   a->mouseLock();
   EXPECT_EQ(takeLog(), (std::vector<std::string>{"B:leave"}));
}

TEST_F(CanvasTest, UpdateRegionsRotateThroughThreeFrames)
{
   // A reset marks the whole window as needing redraw for the next three builds; the fourth build
   // finds nothing.
   canvas->resetUpdateRegions();
   RectI out;
   canvas->buildUpdateUnion(&out);
   EXPECT_EQ(out, RectI(0, 0, 640, 480));
   canvas->buildUpdateUnion(&out);
   EXPECT_EQ(out, RectI(0, 0, 640, 480));
   canvas->buildUpdateUnion(&out);
   EXPECT_EQ(out, RectI(0, 0, 640, 480));
   canvas->buildUpdateUnion(&out);
   EXPECT_EQ(out, RectI(0, 0, 0, 0));

   // Regions are joined; the empty ones at 0 0 take part in the union.
   canvas->addUpdateRegion(10, 20, 5, 5);
   canvas->addUpdateRegion(30, 5, 10, 10);
   canvas->buildUpdateUnion(&out);
   EXPECT_EQ(out, RectI(0, 0, 40, 25));
   // Added once, this region shows up in each of the next three builds as part of a 0 0 to 101 101
   // union, then drops out.
   canvas->addUpdateRegion(100, 100, 1, 1);
   for (S32 frame = 0; frame < 3; ++frame)
   {
      canvas->buildUpdateUnion(&out);
      EXPECT_EQ(out, RectI(0, 0, 101, 101)) << frame;
   }
   canvas->buildUpdateUnion(&out);
   EXPECT_EQ(out, RectI(0, 0, 0, 0));

   // The script reset has the same effect as resetUpdateRegions.
   eval("Canvas.reset();");
   canvas->buildUpdateUnion(&out);
   EXPECT_EQ(out, RectI(0, 0, 640, 480));
}

TEST_F(CanvasTest, PreRenderPassResizesToTheWindow)
{
   ProbeCtrl* content = probe("content", 0, 0, 100, 100);
   probe("child", 0, 0, 10, 10, content);
   ProbeCtrl* dialog = probe("dialog", 3, 4, 10, 10);
   canvas->setContent(content);
   canvas->pushDialog(dialog, 1);
   takeLog();

   // A frame after the resize fits the canvas and every child to 320x200 and runs the pre-render
   // pass.
   Platform::setWindowSize(320, 200);
   canvas->renderFrame(true, false);
   EXPECT_EQ(canvas->getBounds(), RectI(0, 0, 320, 200));
   EXPECT_EQ(content->getBounds(), RectI(0, 0, 320, 200));
   EXPECT_EQ(dialog->getBounds(), RectI(0, 0, 320, 200));
   // Children before their parent, members in order.
   EXPECT_EQ(takeLog(), (std::vector<std::string>{"child:prerender", "content:prerender", "dialog:prerender"}));

   // A window without size renders nothing.
   Platform::setWindowSize(0, 200);
   canvas->renderFrame(true, false);
   EXPECT_TRUE(takeLog().empty());
   // The zero-width frame leaves the bounds at the previous size.
   EXPECT_EQ(canvas->getBounds(), RectI(0, 0, 320, 200));
}

TEST_F(CanvasTest, OnlyOneCanvasIsCreated)
{
   // The fixture's canvas is the one; a second is refused before any window.
   EXPECT_STREQ(eval("return createCanvas(\"Second\");"), "0");
   EXPECT_TRUE(printed("createCanvas - a canvas already exists."));
   EXPECT_EQ(Canvas, canvas);
}

TEST_F(CanvasTest, DeletingTheCanvasClearsTheGlobal)
{
   GuiControl* content = makeControl(0, 0, 640, 480);
   ProbeCtrl* a = probe("A", 0, 0, 100, 100, content);
   a->mAcceleratorKey = gStringTable->insert("ctrl a");
   content->mAcceleratorKey = gStringTable->insert("ctrl b");
   canvas->setContent(content);
   // Entries from both the child and the content are in the map when the canvas is deleted.
   ASSERT_EQ(canvas->getAcceleratorCount(), 2);
   GuiCursor* cursor = new GuiCursor;
   ASSERT_TRUE(cursor->registerObject());
   // The canvas is given a cursor that it does not own.
   canvas->setCursor(cursor);

   canvas->deleteObject();
   // Deleting the canvas sets the global back to null.
   EXPECT_EQ(Canvas, nullptr);
   // The cursor outlives the canvas; deleting it afterwards is safe.
   cursor->deleteObject();
}
