// Controls that report input to scripts, driven through a canvas with
// synthetic events: the raw input catcher, the mouse event area and the
// label that opens a speech bubble.

#include <gtest/gtest.h>

#include <string>

#include "guiContainerFixture.h"

#include "gui/controls/guiBubbleTextCtrl.h"
#include "gui/controls/guiInputCtrl.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/controls/guiMouseEventCtrl.h"
#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformWindow.h"

namespace
{
// The tests show the content themselves, once their controls are in it.
class InputReportTest : public GuiCanvasTest<GuiTest>
{
protected:
   // 640 by 480 matches the full-size controls the tests later swap in as content with
   // makeControl(0, 0, 640, 480).
   InputReportTest() : GuiCanvasTest(640, 480, false) {}

   void SetUp() override
   {
      GuiCanvasTest::SetUp();
      // Focusable too.
      profile->mCanKeyFocus = true;
      // $log is the one script buffer every handler below appends to; emptying it here keeps a
      // test's first takeLog to its own entries.
      eval("$log = \"\";");
   }
   // Returns what was logged since the previous call and empties the buffer, so each assertion
   // sees only the entries from the step just before it.
   static std::string takeLog()
   {
      std::string log = eval("return $log;");
      eval("$log = \"\";");
      return log;
   }
};
} // namespace

TEST_F(InputReportTest, InputCatcherReportsRawEventsWhileAwake)
{
   eval("function Catcher::onInputEvent(%this, %device, %action, %value)"
        "{ $log = $log @ %device @ \"|\" @ %action @ \"|\" @ %value @ \";\"; }");
   // Named Catcher so the script handler above receives its events, and made inside content before
   // the canvas shows it; the two expectations after setContent show that waking takes both the
   // mouse lock and the first responder.
   GuiInputCtrl* catcher = makeControl<GuiInputCtrl>(0, 0, 10, 10, content, "Catcher");
   canvas->setContent(content);
   EXPECT_EQ(canvas->getMouseLockedControl(), catcher);
   EXPECT_EQ(canvas->getFirstResponder(), catcher);

   struct Case
   {
      const char* name;
      U16 device, type, code;
      U8 action, modifier;
      F32 value;
      bool consumed;
      const char* log;
   };
   // Each case gives the event, whether onInputEvent returns true, and the exact log. Only the
   // shift release is reported, with value 0, and the shift press is not; a held modifier joins
   // the action name, as in ctrl a; the wheel's value passes through, while the X axis is neither
   // reported nor consumed.
   const Case cases[] = {
       {"shift release", KeyboardDevice, SI_KEY, KEY_LSHIFT, ActionBreak, 0, 0, true, "keyboard|lshift|0;"},
       {"shift press is not reported", KeyboardDevice, SI_KEY, KEY_LSHIFT, ActionMake, ModifierLShift, 0,
        false, ""},
       {"releasing A is not reported", KeyboardDevice, SI_KEY, KEY_A, ActionBreak, 0, 0, false, ""},
       {"ctrl a", KeyboardDevice, SI_KEY, KEY_A, ActionMake, ModifierLCtrl, 0, true, "keyboard|ctrl a|1;"},
       {"mouse button", MouseDevice, SI_BUTTON, KEY_BUTTON0, ActionMake, 0, 0, true, "mouse0|button0|1;"},
       {"wheel", MouseDevice, SI_ZAXIS, 0, ActionMove, 0, -120.0f, true, "mouse0|zaxis|-120;"},
       {"x axis is not reported", MouseDevice, SI_XAXIS, 0, ActionMove, 0, 3.0f, false, ""},
   };
   for (const Case& c : cases)
   {
      InputEvent event;
      event.deviceType = c.device;
      event.objectType = c.type;
      event.objectCode = c.code;
      event.action = c.action;
      event.modifier = c.modifier;
      event.value = c.value;
      // Called directly rather than through the canvas, so the return value is the catcher's own
      // answer for that one event.
      EXPECT_EQ(catcher->onInputEvent(event), c.consumed) << c.name;
      EXPECT_EQ(takeLog(), c.log) << c.name;
   }

   // Through the canvas: the focused catcher sees the key before anything else.
   EXPECT_TRUE(key(KEY_A, ActionMake));
   EXPECT_EQ(takeLog(), "keyboard|a|1;");

   // Asleep it lets go of the mouse and the focus.
   canvas->setContent(makeControl(0, 0, 640, 480));
   EXPECT_EQ(canvas->getMouseLockedControl(), nullptr);
   EXPECT_EQ(canvas->getFirstResponder(), nullptr);
}

TEST_F(InputReportTest, MouseEventAreaReportsAndHoldsTheMouseUntilRelease)
{
   EXPECT_STREQ(eval("return $EventModifier::CTRL;"), "12");
   EXPECT_STREQ(eval("return $EventModifier::ALT;"), "48");
   EXPECT_STREQ(eval("return $EventModifier::RSHIFT;"), "2");
   // One handler per callback appends callback(mod,point,clicks) to $log, so the logged string
   // gives the order in which the area fired them.
   for (const char* callback : {"onMouseDown", "onMouseUp", "onMouseDragged", "onMouseEnter", "onMouseLeave",
                                "onMouseMove", "onRightMouseDown"})
      eval((std::string("function Area::") + callback + "(%this, %mod, %point, %clicks)" +
            "{ $log = $log @ \"" + callback + "(\" @ %mod @ \",\" @ %point @ \",\" @ %clicks @ \") \"; }")
               .c_str());
   // lockMouse is set from the script block; command runs after the release and logs $ThisControl,
   // which is compared below with the area's id.
   eval("new GuiMouseEventCtrl(Area) { position = \"100 100\"; extent = \"50 50\"; lockMouse = true;"
        "   command = \"$log = $log @ \\\"command(\\\" @ $ThisControl @ \\\") \\\";\"; };");
   GuiMouseEventCtrl* area = dynamic_cast<GuiMouseEventCtrl*>(Sim::findObject("Area"));
   ASSERT_NE(area, nullptr);
   EXPECT_TRUE(area->mLockMouse);
   content->addObject(area);
   canvas->setContent(content);

   moveTo(110, 120);
   // The left-ctrl press shows as 4 in onMouseDown only; every other logged event carries 0.
   mouseButton(true, ModifierLCtrl);
   moveTo(300, 310); // outside, still held
   mouseButton(false);
   const std::string id = std::to_string(area->getId());
   // Expected order: enter and move on arrival, down with one click, then leave before dragged as
   // the held mouse crosses out, then up, then the command; after the press the click count stays
   // 1.
   EXPECT_EQ(takeLog(),
             "onMouseEnter(0,110 120,0) onMouseMove(0,110 120,0) onMouseDown(4,110 120,1) "
             "onMouseLeave(0,300 310,1) onMouseDragged(0,300 310,1) onMouseUp(0,300 310,1) command(" +
                 id + ") ");
   // Released: outside moves no longer reach it.
   moveTo(310, 320);
   EXPECT_EQ(takeLog(), "");
}

TEST_F(InputReportTest, BubbleOpensAtTheClickAndTheNextClickDeletesIt)
{
   for (const char* name : {"GuiModelessDialogProfile", "GuiBubblePopupProfile", "GuiBubbleTextProfile"})
      ASSERT_NE(makeProfile(name), nullptr);
   GuiBubbleTextCtrl* label = makeControl<GuiBubbleTextCtrl>(10, 10, 100, 20, content, "Hint");
   canvas->setContent(content);
   eval("Hint.setText(\"Half of <b>ten</b>\");");

   struct Parts
   {
      S32 dialog, bubble, text;
   };
   // Clicks at a point and returns the ids of the three controls the click opened; if nothing
   // opened it returns zeros, so gone() still has ids to look up.
   auto open = [&](S32 x, S32 y) -> Parts
   {
      moveTo(x, y);
      mouseButton(true);
      mouseButton(false);
      EXPECT_TRUE(label->isPopupOpen());
      if (!label->isPopupOpen()) return Parts{0, 0, 0};
      return Parts{S32(label->getDialog()->getId()), S32(label->getBubble()->getId()),
                   S32(label->getBubbleText()->getId())};
   };
   // Looks each id up by its string, and is true only when none of the three is left in the Sim.
   auto gone = [](const Parts& parts)
   {
      return !Sim::findObject(std::to_string(parts.dialog).c_str()) &&
             !Sim::findObject(std::to_string(parts.bubble).c_str()) &&
             !Sim::findObject(std::to_string(parts.text).c_str());
   };

   const Parts parts = open(20, 15);
   GuiControl* dialog = label->getDialog();
   EXPECT_EQ(dialog->getParent(), canvas);
   EXPECT_EQ(dialog->getLayer(), 0);
   // The bubble's corner is the click point (20, 15), and its extent is 300 by 55.
   EXPECT_EQ(label->getBubble()->getBounds(), RectI(20, 15, 300, 55));
   EXPECT_EQ(label->getBubbleText()->getParent(), label->getBubble());
   EXPECT_STREQ(label->getBubbleText()->getTextContent(), "Half of <b>ten</b>");
   // The label holds the mouse lock while the bubble is open; the next click is expected to close
   // the bubble and give the lock up.
   EXPECT_EQ(canvas->getMouseLockedControl(), label);

   // The next click anywhere closes it and deletes all three controls.
   moveTo(500, 400);
   mouseButton(true);
   EXPECT_FALSE(label->isPopupOpen());
   EXPECT_TRUE(gone(parts));
   EXPECT_EQ(canvas->getMouseLockedControl(), nullptr);
   mouseButton(false);

   // A label that goes to sleep or is deleted closes its open bubble too.
   const Parts again = open(30, 15);
   canvas->setContent(makeControl(0, 0, 640, 480));
   EXPECT_FALSE(label->isPopupOpen());
   EXPECT_TRUE(gone(again));
   // Only the content remains on the canvas, so the dialog was taken off it as well.
   EXPECT_EQ(canvas->size(), 1u);

   canvas->setContent(content);
   const Parts third = open(30, 15);
   label->deleteObject();
   EXPECT_TRUE(gone(third));
   EXPECT_EQ(canvas->size(), 1u);
   EXPECT_EQ(canvas->getMouseLockedControl(), nullptr);
}
