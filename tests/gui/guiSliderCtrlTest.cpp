// The slider's knob placement, value changes and commands, driven by
// synthetic mouse events on a slider woken without a canvas.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "guiImageFixture.h"

#include "gui/controls/guiSliderCtrl.h"
#include "platform/event.h"

namespace
{
// Fixture for slider tests: each test builds sliders at (0, 0), so event points equal the slider's
// own coordinates.
class SliderTest : public GuiImageTest
{
protected:
   void SetUp() override
   {
      GuiImageTest::SetUp();
      // Registers "GuiDefaultProfile" before any slider is made; if that fails, the test stops
      // here instead of failing later in every wake.
      ASSERT_NE(makeProfile(), nullptr);
   }

   // A slider at (0, 0), awake, with the given range.
   GuiSliderCtrl* slider(S32 width, S32 height, F32 low = 0.0f, F32 high = 1.0f, const char* name = nullptr)
   {
      GuiSliderCtrl* control = makeControl<GuiSliderCtrl>(0, 0, width, height, nullptr, name);
      // The range is set before awaken, so each wake in these tests already runs with the
      // requested low and high ends.
      control->mRange.set(low, high);
      control->awaken();
      return control;
   }

   // Builds an event carrying only a point and a modifier; every other field keeps the GuiEvent
   // default.
   static GuiEvent at(S32 x, S32 y, U8 modifier = 0)
   {
      GuiEvent event;
      event.mousePoint.set(x, y);
      event.modifier = modifier;
      return event;
   }
};
} // namespace

TEST_F(SliderTest, KnobPlacementByOrientation)
{
   struct Case
   {
      const char* name;
      S32 width, height;
      F32 value;
      RectI knob;
   };
   // Minimum: trunc(0 * 182) - 4 = -4. Maximum: trunc(1 * 182) - 4 = 178. The 30 x 30 square is
   // horizontal because orientation needs height strictly above width, and its x is trunc(0.5 *
   // (30 - 8 - 10)) - 4 = 2.
   const Case cases[] = {
       // trunc(0.5 * (200 - 8 - 10)) - 4
       {"horizontal middle", 200, 20, 0.5f, RectI(87, 0, 8, 20)},
       {"horizontal minimum", 200, 20, 0.0f, RectI(-4, 0, 8, 20)},
       {"horizontal maximum", 200, 20, 1.0f, RectI(178, 0, 8, 20)},
       // (20 - 18) / 2 - 10 = -9; trunc(0.5 * 200) - 4 = 96; knob 20 x 8.
       {"vertical middle", 20, 200, 0.5f, RectI(-9, 96, 20, 8)},
       {"square is horizontal", 30, 30, 0.5f, RectI(2, 0, 8, 20)},
   };
   for (const Case& c : cases)
   {
      GuiSliderCtrl* control = slider(c.width, c.height);
      // The sliders here use the default 0..1 range, so each case's value is also its fraction of
      // the bar.
      control->placeKnob(c.value, true);
      EXPECT_EQ(control->getKnob(), c.knob) << c.name;
      // Vertical only when height exceeds width, so equal sides count as horizontal.
      EXPECT_EQ(control->isVertical(), c.height > c.width) << c.name;
   }
}

TEST_F(SliderTest, ValuesAreClampedAndAnnounced)
{
   GuiSliderCtrl* control = slider(200, 20, 0.0f, 10.0f, "Volume");
   // The alternate command bumps $alt, so the count shows how many times a value change ran it.
   control->mAltConsoleCommand = gStringTable->insert("$alt++;");
   Con::setIntVariable("$alt", 0);

   // 15 is above the high end of 10 and is clamped to 10, which is what $value and getValue then
   // report.
   eval("Volume.setValue(15);");
   EXPECT_FLOAT_EQ(control->getValue(), 10.0f);
   EXPECT_EQ(Con::getIntVariable("$alt"), 1);
   EXPECT_STREQ(Con::getVariable("$value"), "10");
   EXPECT_STREQ(eval("return Volume.getValue();"), "10");
   EXPECT_STREQ(control->getVariableName(), "value");

   // -3 clamps to the low end of 0, and the alternate command runs a second time.
   eval("Volume.setValue(-3);");
   EXPECT_FLOAT_EQ(control->getValue(), 0.0f);
   EXPECT_EQ(Con::getIntVariable("$alt"), 2);
}

TEST_F(SliderTest, MouseSetsTheValueAndReleaseRunsTheCommand)
{
   GuiSliderCtrl* control = slider(200, 20, 0.0f, 10.0f, "Dragged");
   control->mAltConsoleCommand = gStringTable->insert("$alt++;");
   // The release command copies $ThisControl into $released, so the test sees both that it ran and
   // which object it named.
   control->mConsoleCommand = gStringTable->insert("$released = $ThisControl;");
   Con::setIntVariable("$alt", 0);
   Con::setVariable("$released", "");

   // (x - 5) / 190 of the range.
   control->onMouseDown(at(100, 10));
   // (100 - 5) / 190 = 0.5 of the bar, which is 5.0 on a 0..10 range.
   EXPECT_FLOAT_EQ(control->getValue(), 5.0f);
   EXPECT_EQ(Con::getIntVariable("$alt"), 1);
   control->onMouseDragged(at(300, 10));
   // x = 300 lies past the bar's end, so the value clamps to the high end of 10.
   EXPECT_FLOAT_EQ(control->getValue(), 10.0f);
   // Dragging alone never runs the release command.
   EXPECT_STREQ(Con::getVariable("$released"), "");
   control->onMouseUp(at(300, 10));
   EXPECT_EQ(std::string(Con::getVariable("$released")), std::to_string(control->getId()));
   // Only two alternate runs happen from press to release, even though the press and the drag both
   // set a value.
   EXPECT_EQ(Con::getIntVariable("$alt"), 2);

   // An inactive slider ignores the mouse.
   control->setActive(false);
   // x = 5 would give 0.0 on an active slider; the inactive one keeps 10.0.
   control->onMouseDown(at(5, 10));
   EXPECT_FLOAT_EQ(control->getValue(), 10.0f);
}

TEST_F(SliderTest, ShiftDragSnapsToTicks)
{
   struct Case
   {
      const char* name;
      S32 ticks;
      U8 modifier;
      S32 x;
      F32 expected;
   };
   // x = 43 is 38 / 190 = 0.2 of the bar, value 2.0 on 0..10; x = 71 is
   // 66 / 190, value 3.47.
   const F32 step = 10.0f / 1001.0f;
   // With four ticks the step is 10 / (4 + 1) = 2. x = 43 gives 2.0, already on a tick. x = 71
   // gives 3.47, and trunc(3.47 / 2 + 0.5) * 2 = 4.0.
   const F32 free = 66.0f / 190.0f * 10.0f;
   // The most negative int is written as -2147483647 - 1 because 2147483648 does not fit in an int
   // literal. Two or fewer ticks, negative counts and that extreme value all leave the dragged
   // value unsnapped.
   const Case cases[] = {
       {"default ticks with shift", 1000, ModifierLShift, 43, step * std::trunc(0.2f * 10.0f / step + 0.5f)},
       {"right shift too", 1000, ModifierRShift, 43, step * std::trunc(0.2f * 10.0f / step + 0.5f)},
       {"four ticks", 4, ModifierLShift, 43, 2.0f},
       {"four ticks, between", 4, ModifierLShift, 71, 4.0f},
       {"without shift", 4, 0, 71, free},
       {"two ticks never snap", 2, ModifierLShift, 71, free},
       {"negative ticks never snap", -1, ModifierLShift, 71, free},
       {"most negative ticks", -2147483647 - 1, ModifierLShift, 71, free},
   };
   for (const Case& c : cases)
   {
      GuiSliderCtrl* control = slider(200, 20, 0.0f, 10.0f);
      control->mTicks = c.ticks;
      // The press at x = 100 carries no modifier, so the drag that follows decides the snapping on
      // its own.
      control->onMouseDown(at(100, 10));
      control->onMouseDragged(at(c.x, 10, c.modifier));
      // The tolerance absorbs float rounding in step and in the free value.
      EXPECT_NEAR(control->getValue(), c.expected, 1e-4f) << c.name;
   }
}

// Equal range ends and a bar of no length leave nothing to divide: the
// value stays at the minimum and the knob where the minimum puts it.
TEST_F(SliderTest, DegenerateRangesAndBarsKeepTheMinimum)
{
   struct Case
   {
      const char* name;
      S32 width, height;
      F32 low, high;
      S32 ticks;
      RectI knob;
   };
   const Case cases[] = {
       {"equal range ends", 200, 20, 3.0f, 3.0f, 1000, RectI(-4, 0, 8, 20)},
       {"equal ends, vertical", 20, 200, 3.0f, 3.0f, 1000, RectI(-9, -4, 20, 8)},
       {"bar as wide as the trim", 10, 8, 3.0f, 7.0f, 1000, RectI(-4, 0, 8, 20)},
       {"bar narrower than the trim", 9, 8, 3.0f, 7.0f, 1000, RectI(-4, 0, 8, 20)},
   };
   for (const Case& c : cases)
   {
      GuiSliderCtrl* control = slider(c.width, c.height, c.low, c.high);
      control->mTicks = c.ticks;
      // The knob is 20 high even when the control is only 8 high.
      control->mShowValue = true; // knob height from the knob size
      // Right of the bar start (a division by a zero-length bar would give
      // the maximum), then on it (0 / 0).
      control->onMouseDown(at(8, 3));
      EXPECT_FLOAT_EQ(control->getValue(), 3.0f) << c.name;
      control->onMouseDragged(at(5, 6, ModifierLShift));
      EXPECT_FLOAT_EQ(control->getValue(), 3.0f) << c.name;
      control->onMouseDragged(at(2, 190));
      EXPECT_FLOAT_EQ(control->getValue(), 3.0f) << c.name;
      EXPECT_EQ(control->getKnob(), c.knob) << c.name;
      // Releases the mouse so each case ends its drag the way a real click would.
      control->onMouseUp(at(2, 190));
   }
}

TEST_F(SliderTest, BitmapArrayNeedsFivePieces)
{
   // The two images differ in cell count, four against five, and that count is what the wake
   // checks.
   writeCells("art/slider4", {3, 3, 3, 3}, 6);
   writeCells("art/slider5", {3, 3, 3, 8, 8}, 20);
   eval(R"(
      new GuiControlProfile(Slider4Profile) { hasBitmapArray = true; bitmap = "art/slider4"; };
      new GuiControlProfile(Slider5Profile) { hasBitmapArray = true; bitmap = "art/slider5"; };
      new GuiControlProfile(PlainSliderProfile);
      new GuiSliderCtrl(Four) { profile = Slider4Profile; extent = "100 20"; };
      new GuiSliderCtrl(Five) { profile = Slider5Profile; extent = "100 20"; };
      new GuiSliderCtrl(Plain) { profile = PlainSliderProfile; extent = "100 20"; };
   )");
   for (const char* name : {"Four", "Five", "Plain"})
      dynamic_cast<GuiControl*>(Sim::findObject(name))->awaken();
   // A failed wake deletes the control, so looking up its name returns null.
   EXPECT_EQ(Sim::findObject("Four"), nullptr) << "four pieces fail the wake";
   EXPECT_TRUE(printed("GuiControl::awaken: failed onWake for obj: Four"));
   ASSERT_NE(Sim::findObject("Five"), nullptr);
   EXPECT_TRUE(dynamic_cast<GuiControl*>(Sim::findObject("Five"))->isAwake());
   ASSERT_NE(Sim::findObject("Plain"), nullptr);

   // setProfile takes only profiles.
   eval("Plain.setProfile(Slider5Profile); Plain.setProfile(Five);");
   EXPECT_STREQ(dynamic_cast<GuiControl*>(Sim::findObject("Plain"))->getControlProfile()->getName(),
                "Slider5Profile");
}
