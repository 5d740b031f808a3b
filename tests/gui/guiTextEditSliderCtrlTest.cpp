// The number field: range limits, the value format taken from scripts,
// arrows held on the virtual clock, drag speeds and the release command.

#include <gtest/gtest.h>

#include <string>

#include "guiTextTestFixture.h"

#include "gui/controls/guiTextEditSliderCtrl.h"

namespace
{
// The control sits at (10, 10), 100 x 20: the arrows take x 96..109,
// the upper one y 10..20, the lower one y 21..29.
class GuiTextEditSliderTest : public GuiTextTest
{
protected:
   // This is made fresh in each SetUp with range 0..10.
   GuiTextEditSliderCtrl* slider = nullptr;

   void SetUp() override
   {
      GuiTextTest::SetUp();
      slider = makeEdit<GuiTextEditSliderCtrl>(10, 10, 100, 20);
      slider->mRange.set(0.0f, 10.0f);
   }

   std::string shown() const { return slider->getTextUTF8(); }

   // It advances the virtual clock and then renders one frame, which is what moves a held arrow or
   // a drag step.
   void frame(U32 ms)
   {
      advanceTime(ms);
      canvas->renderFrame(true, false);
   }
};
} // namespace

TEST_F(GuiTextEditSliderTest, ValueIsLimitedAndShownWithASafeFormat)
{
   const struct
   {
      const char* format;
      const char* text;
      const char* shown;
   } cases[] = {
       {"%3.2f", "25", "10.00"},
       {"%s", "25", "10.00"},
       {"%3.2f", "-4", "0.00"},
       {"%3.2f", "nan", "0.00"},
       {"%3.2f", "abc", "0.00"},
       {"%d", "5", "5.00"},
       {"%f %f", "1", "1.00"},
       {"%n", "1", "1.00"},
       {"%999f", "1", "1.00"},
       {"%.1f%%", "7.5", "7.5%"},
       {"x=%-6.1f|", "3", "x=3.0   |"},
       {"%.2e", "10", "1.00e+01"},
       {"%g", "2.5", "2.5"},
   };
   // Values are clamped to the range (25 becomes 10, -4 becomes 0), and "nan" and "abc" read as 0.
   // A format that isValueFormat refuses, such as "%s", "%d", "%n", "%999f" or "%f %f", shows the
   // value with two decimals instead.
   for (const auto& c : cases)
   {
      slider->mFormat = gStringTable->insert(c.format, true);
      slider->setText(c.text);
      EXPECT_EQ(shown(), c.shown) << c.format << " / " << c.text;
   }

   const struct
   {
      const char* format;
      bool accepted;
   } formats[] = {
       {"%3.2f", true}, {"%-+ #08.3f", true}, {"%%%f%%", true},  {"%E", true},   {"%a", true},
       {"%s", false},   {"%d", false},        {"%f %g", false},  {"", false},    {"no conversion", false},
       {"%*f", false},  {"%100f", false},     {"%.100f", false}, {"%lf", false}, {"%f%", false},
       {"%n%f", false}, {nullptr, false},
   };
   // A format is accepted when it has exactly one float conversion (f, e, E, g or a), with flags
   // and optional width and precision, plus any number of "%%". A "*", a length modifier, "%n", a
   // width or precision of 100, a trailing lone "%", empty text and null are all refused.
   for (const auto& f : formats)
      EXPECT_EQ(GuiTextEditSliderCtrl::isValueFormat(f.format), f.accepted) << (f.format ? f.format : "null");
   // "%f" plus 61 characters, 63 in all, is accepted. One more character is refused.
   EXPECT_FALSE(GuiTextEditSliderCtrl::isValueFormat(("%f" + std::string(62, 'x')).c_str()));
   EXPECT_TRUE(GuiTextEditSliderCtrl::isValueFormat(("%f" + std::string(61, 'x')).c_str()));
}

TEST_F(GuiTextEditSliderTest, HeldArrowStepsAtOnceThenAsTheRateAddsUp)
{
   slider->setText("2");
   ASSERT_EQ(shown(), "2.00");

   // The press on the upper arrow steps at once from 2 to 3 and locks the mouse to the control.
   slider->onMouseDown(mouseEvent(105, 12));
   EXPECT_EQ(shown(), "3.00");
   EXPECT_EQ(slider->getArrowState(), GuiTextEditSliderCtrl::ArrowUp);
   EXPECT_EQ(canvas->getMouseLockedControl(), slider);

   // 0.15 a frame before 750 ms: the seventh frame fills the step.
   for (S32 i = 0; i < 6; i++)
      frame(100);
   // Six frames add 0.9, which is not yet a step. The seventh brings the total to 1.05.
   EXPECT_EQ(shown(), "3.00");
   frame(100);
   EXPECT_EQ(shown(), "4.00");

   // Held on to 2 s: every change is one increment, and they come faster
   // once the arrow has been held 1.5 s.
   F32 last = slider->getValue();
   S32 early = 0, late = 0;
   for (U32 t = 750; t < 2000; t += 50)
   {
      frame(50);
      const F32 value = slider->getValue();
      if (value != last)
      {
         EXPECT_FLOAT_EQ(value - last, 1.0f) << t;
         (elapsedTime() < 1500 ? early : late)++;
      }
      last = value;
   }
   // The early window, 750..1500 ms, is 750 ms long and the late one, 1500..2000 ms, is 500 ms.
   // Cross-multiplying means the late steps per millisecond must beat the early ones.
   EXPECT_GT(late * 750, early * 500) << early << " steps before 1.5 s, " << late << " after";

   slider->onMouseUp(mouseEvent(105, 12));
   EXPECT_EQ(slider->getArrowState(), GuiTextEditSliderCtrl::None);
   EXPECT_EQ(canvas->getMouseLockedControl(), nullptr);
   const std::string afterRelease = shown();
   // Once released, a further frame must not step the value.
   frame(100);
   EXPECT_EQ(shown(), afterRelease);
}

TEST_F(GuiTextEditSliderTest, LowerArrowAndTheRangeEnds)
{
   slider->setText("1");
   slider->onMouseDown(mouseEvent(105, 25));
   EXPECT_EQ(shown(), "0.00");
   EXPECT_EQ(slider->getArrowState(), GuiTextEditSliderCtrl::ArrowDown);
   slider->onMouseUp(mouseEvent(105, 25));
   // At 0 a second press on the lower arrow stays at 0, because the range's lower end holds it.
   slider->onMouseDown(mouseEvent(105, 25));
   EXPECT_EQ(shown(), "0.00");
   slider->onMouseUp(mouseEvent(105, 25));

   // The middle row (top + height / 2) still belongs to the upper arrow.
   slider->onMouseDown(mouseEvent(105, 20));
   EXPECT_EQ(shown(), "1.00");
   slider->onMouseUp(mouseEvent(105, 20));

   // Left of the arrows a press is a text press.
   slider->onMouseDown(mouseEvent(95, 20));
   EXPECT_EQ(shown(), "1.00");
   EXPECT_EQ(slider->getArrowState(), GuiTextEditSliderCtrl::None);
   slider->onMouseUp(mouseEvent(95, 20));

   // Without a parent nothing happens.
   GuiTextEditSliderCtrl* loose = makeControl<GuiTextEditSliderCtrl>(0, 0, 100, 20);
   loose->mRange.set(0.0f, 10.0f);
   loose->setText("5");
   // With no parent, the press neither sets an arrow state nor changes the value.
   loose->onMouseDown(mouseEvent(95, 5));
   EXPECT_EQ(std::string(loose->getTextUTF8()), "5.00");
   EXPECT_EQ(loose->getArrowState(), GuiTextEditSliderCtrl::None);
}

TEST_F(GuiTextEditSliderTest, ReleaseOutsideRunsTheCommand)
{
   slider->mConsoleCommand = gStringTable->insert("$released++; $who = $ThisControl;");
   Con::setVariable("$who", "0");
   const struct
   {
      const char* name;
      S32 x, y;
      S32 runs;
   } releases[] = {
       {"inside", 50, 20, 0},
       {"on the arrows", 105, 12, 0},
       {"right of the control", 300, 20, 1},
       {"above the control", 50, 2, 1},
   };
   // The press is always on the upper arrow. Releasing inside the control, including on the
   // arrows, runs nothing, and releasing outside its bounds runs the command once with
   // $ThisControl set.
   for (const auto& r : releases)
   {
      Con::setIntVariable("$released", 0);
      slider->onMouseDown(mouseEvent(105, 12));
      slider->onMouseUp(mouseEvent(r.x, r.y));
      EXPECT_EQ(Con::getIntVariable("$released", -1), r.runs) << r.name;
   }
   EXPECT_EQ(Con::getIntVariable("$who", 0), S32(slider->getId()));
}

TEST_F(GuiTextEditSliderTest, DragAboveOrBelowSetsTheRate)
{
   slider->setText("5");
   slider->onMouseDown(mouseEvent(20, 20));
   // The control's top is 10: the full rate is 10 pixels above it.
   const struct
   {
      S32 y;
      F32 rate;
      S32 state;
   } drags[] = {
       {5, 0.5f, GuiTextEditSliderCtrl::Dragging},    {0, 1.0f, GuiTextEditSliderCtrl::Dragging},
       {-50, 1.0f, GuiTextEditSliderCtrl::Dragging},  {80, -0.5f, GuiTextEditSliderCtrl::Dragging},
       {400, -1.0f, GuiTextEditSliderCtrl::Dragging}, {20, -1.0f, GuiTextEditSliderCtrl::None},
   };
   // Above the top the rate is positive: 0.5 at y 5 and capped at 1 from y 0 upward. Below, it is
   // negative and capped at -1. Moving back inside at y 20 ends dragging but keeps the last rate.
   for (const auto& d : drags)
   {
      slider->onMouseDragged(mouseEvent(20, d.y));
      EXPECT_FLOAT_EQ(slider->getStepRate(), d.rate) << d.y;
      EXPECT_EQ(slider->getArrowState(), d.state) << d.y;
   }

   // Half speed: one increment every second frame.
   slider->onMouseDragged(mouseEvent(20, 5));
   frame(10);
   EXPECT_EQ(shown(), "5.00");
   frame(10);
   EXPECT_EQ(shown(), "6.00");
   slider->onMouseUp(mouseEvent(20, 5));

   // A held arrow ignores dragging.
   slider->onMouseDown(mouseEvent(105, 12));
   slider->onMouseDragged(mouseEvent(105, 400));
   EXPECT_EQ(slider->getArrowState(), GuiTextEditSliderCtrl::ArrowUp);
   // The arrow's rate of 0.15 remains, so a drag far below changed nothing.
   EXPECT_FLOAT_EQ(slider->getStepRate(), 0.15f);
   slider->onMouseUp(mouseEvent(105, 12));
}
