// Opacity, modulation colour and tweens of GuiControl, stepped by hand on
// the virtual clock.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "gui/core/guiControl.h"
#include "guiTestFixture.h"
#include "platform/platformTime.h"

namespace
{
   // Fixture for GuiControl's tweens: the virtual clock is moved by hand with advanceTime and
   // stepTweens is called directly, so each test decides exactly how many milliseconds pass
   // between steps; controls come from the base fixture's makeControl.
   class GuiTweenTest : public GuiTest
   {
   protected:
      void SetUp() override
      {
         GuiTest::SetUp();
         // A last step time of 0 means "not yet stepped"; keep the clock off 0.
         advanceTime(1000);
      }

      // The first step only records the time; then count steps of ms each.
      static void run(GuiControl* control, U32 ms, U32 count)
      {
         // run calls stepTweens count + 1 times but advances the clock only count times, so
         // run(control, 100, 2) lets 200 ms of tween time pass in all.
         control->stepTweens();
         stepOnly(control, ms, count);
      }

      // Meant for a tween already stepped once: every call advances the clock before stepping, so
      // each step counts in full, e.g. stepOnly(control, 100, 3) adds 300 ms.
      static void stepOnly(GuiControl* control, U32 ms, U32 count)
      {
         for (U32 i = 0; i < count; i++)
         {
            advanceTime(ms);
            control->stepTweens();
         }
      }

      static std::string callOn(GuiControl* control, const std::string& call)
      {
         // Builds "return <id>.<call>;" and evaluates it in the console, so the script-facing
         // methods and their argument parsing are exercised; the script's return value comes back
         // as a string, e.g. "0.5" from getAlpha().
         return Con::evaluatef("return %u.%s;", control->getId(), call.c_str());
      }
   };

   // The axes are checked separately so a failure names the one that is off.
   void expectPoint(const Point2I& actual, S32 x, S32 y)
   {
      EXPECT_EQ(actual.x, x);
      EXPECT_EQ(actual.y, y);
   }
}

// ---- position and extent -----------------------------------------------------

TEST_F(GuiTweenTest, PositionTweenSteps)
{
   // One position tween per case: a rate of 0 lets the duration set the speed, while any other
   // rate is used as pixels per millisecond; run sees stepMs * steps milliseconds in total.
   struct Case
   {
      const char* name;
      Point2I target;
      F32 delay, duration, rate;
      U32 stepMs, steps;
      Point2I expected;
   };
   // Traces from the start (100, 100): overshootClampsPerAxis moves 16 px a step, so x stops at
   // 105 on the first step while y goes 100, 84, 68; runsAfterDelay sees 700 ms, and the last 200
   // ms at 1 px/ms cover more than the 100 px to the target.
   const Case cases[] = {
      // 0.01 * 16 truncates to 0 each frame and the lost time is not carried.
      {"slowRateNeverMoves", {200, 100}, 0, 0, 0.01f, 16, 200, {100, 100}},
      // Default rate: distance 100 over 1000 ms = 0.1 px/ms, 10 px per 100 ms.
      {"defaultRateHalfway", {200, 100}, 0, 1000, 0, 100, 5, {150, 100}},
      {"defaultRateArrives", {200, 100}, 0, 1000, 0, 100, 10, {200, 100}},
      // Explicit rate wins over the duration.
      {"explicitRateIgnoresDuration", {200, 100}, 0, 1000, 1.0f, 10, 3, {130, 100}},
      // 0.05 * 30 = 1.5 truncates to 1 pixel per step.
      {"stepTruncates", {200, 100}, 0, 0, 0.05f, 30, 10, {110, 100}},
      // Each axis moves by the same step and clamps at its own target.
      {"overshootClampsPerAxis", {105, 40}, 0, 0, 1.0f, 16, 2, {105, 68}},
      {"clampsAtTargetBelow", {105, 40}, 0, 0, 1.0f, 16, 10, {105, 40}},
      // Nothing happens before now + delay.
      {"waitsForDelay", {200, 100}, 500, 0, 1.0f, 100, 4, {100, 100}},
      {"runsAfterDelay", {200, 100}, 500, 0, 1.0f, 100, 7, {200, 100}},
      // A negative rate still moves toward the target.
      {"negativeRateUsesMagnitude", {200, 100}, 0, 0, -1.0f, 10, 2, {120, 100}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // A fresh control per case at (100, 100), 50 x 40, so no tween carries over from an earlier
      // case.
      GuiControl* control = makeControl(100, 100, 50, 40);
      ASSERT_NE(control, nullptr);
      control->animatePosition(c.target, c.delay, c.duration, c.rate);
      run(control, c.stepMs, c.steps);
      expectPoint(control->getPosition(), c.expected.x, c.expected.y);
      // A position tween leaves the extent untouched.
      expectPoint(control->getExtent(), 50, 40);
      control->deleteObject();
   }
}

TEST_F(GuiTweenTest, ExtentTweenStepsAndKeepsPosition)
{
   GuiControl* control = makeControl(10, 20, 100, 100);
   ASSERT_NE(control, nullptr);
   // Distance from 100x100 to 40x20 is 100 px; over 500 ms that is 0.2 px/ms.
   control->animateExtent(Point2I(40, 20), 0, 500, 0);
   run(control, 100, 2);
   // 200 ms at 0.2 px/ms is 40 px, taken off each axis: 100 x 100 becomes 60 x 60.
   expectPoint(control->getExtent(), 60, 60);
   stepOnly(control, 100, 3);
   // Three more 100 ms steps are 20 px each: the width stops at 40 after one, the height goes 40
   // then 20.
   expectPoint(control->getExtent(), 40, 20);
   expectPoint(control->getPosition(), 10, 20);

   // The tween has ended: a later resize is not undone by further steps.
   control->resize(Point2I(10, 20), Point2I(70, 70));
   stepOnly(control, 100, 3);
   expectPoint(control->getExtent(), 70, 70);
}

TEST_F(GuiTweenTest, RestartReplacesTargetAndTiming)
{
   GuiControl* control = makeControl(0, 0, 50, 50);
   ASSERT_NE(control, nullptr);
   control->animatePosition(Point2I(100, 0), 0, 0, 1.0f);
   run(control, 10, 2);
   expectPoint(control->getPosition(), 20, 0);
   // The second call replaces the first target; the clock has not moved since the last step, so
   // run's first call adds no time, and the next 20 ms move y from 0 to 20 while x already sits at
   // its new target 20.
   control->animatePosition(Point2I(20, 50), 0, 0, 1.0f);
   run(control, 10, 2);
   expectPoint(control->getPosition(), 20, 20);
}

TEST_F(GuiTweenTest, PositionAndExtentStepInOneFrame)
{
   GuiControl* control = makeControl(0, 0, 50, 50);
   ASSERT_NE(control, nullptr);
   control->animatePosition(Point2I(30, 30), 0, 0, 1.0f);
   control->animateExtent(Point2I(80, 80), 0, 0, 1.0f);
   // One 10 ms step at 1 px/ms moves both tweens: position 0 to 10 and extent 50 to 60 on each
   // axis.
   run(control, 10, 1);
   expectPoint(control->getPosition(), 10, 10);
   expectPoint(control->getExtent(), 60, 60);
}

TEST_F(GuiTweenTest, ParentRenderStepsOnlyVisibleChildren)
{
   GuiControl* parent = makeControl(0, 0, 200, 200);
   ASSERT_NE(parent, nullptr);
   GuiControl* shown = makeControl(0, 0, 20, 20, parent);
   GuiControl* hidden = makeControl(0, 0, 20, 20, parent);
   ASSERT_NE(hidden, nullptr);
   hidden->setVisible(false);
   shown->animatePosition(Point2I(100, 0), 0, 0, 1.0f);
   hidden->animatePosition(Point2I(100, 0), 0, 0, 1.0f);

   // An empty update rectangle steps the tweens but draws nothing.
   const RectI nothing(0, 0, 0, 0);
   // The first call records the start time for the shown child; 30 ms later the second moves it 30
   // px, while the hidden child's tween is never stepped.
   parent->renderChildren(Point2I(0, 0), nothing);
   advanceTime(30);
   parent->renderChildren(Point2I(0, 0), nothing);
   expectPoint(shown->getPosition(), 30, 0);
   expectPoint(hidden->getPosition(), 0, 0);
}

// ---- opacity -----------------------------------------------------------------

TEST_F(GuiTweenTest, SetAlphaHidesAndShowsSubtree)
{
   GuiControl* root = makeControl(0, 0, 100, 100);
   ASSERT_NE(root, nullptr);
   GuiControl* child = makeControl(0, 0, 50, 50, root);
   GuiControl* grandChild = makeControl(0, 0, 20, 20, child);
   ASSERT_NE(grandChild, nullptr);
   // One direct child confirms the nesting root, child, grandChild that the loops below walk.
   ASSERT_EQ(root->size(), 1u);
   const std::vector<GuiControl*> tree = {root, child, grandChild};

   // An alpha of 0 is written to the whole subtree and hides every control in it.
   root->setAlpha(0.0f);
   for (GuiControl* control : tree)
   {
      EXPECT_FALSE(control->isVisible());
      EXPECT_EQ(control->getAlpha(), 0.0f);
   }

   // A non-zero alpha reaches every control again and shows those that the alpha of 0 hid.
   root->setAlpha(0.5f);
   for (GuiControl* control : tree)
   {
      EXPECT_TRUE(control->isVisible());
      EXPECT_EQ(control->getAlpha(), 0.5f);
   }

   // A control hidden for another reason stays hidden when its alpha was not 0.
   child->setVisible(false);
   root->setAlpha(0.8f);
   EXPECT_FALSE(child->isVisible());
   EXPECT_TRUE(grandChild->isVisible());
}

TEST_F(GuiTweenTest, SetAlphaStopsRunningFade)
{
   GuiControl* control = makeControl(0, 0, 50, 50);
   ASSERT_NE(control, nullptr);
   control->animateAlpha(0.0f, 0, 1000);
   // The fade from 1 to 0 over 1000 ms loses 0.001 per ms, so 200 ms leave 0.8.
   run(control, 100, 2);
   EXPECT_NEAR(control->getAlpha(), 0.8f, 1e-5f);
   // setAlpha cancels the fade: five more steps leave 0.3, and the control stays visible.
   control->setAlpha(0.3f);
   stepOnly(control, 100, 5);
   EXPECT_EQ(control->getAlpha(), 0.3f);
   EXPECT_TRUE(control->isVisible());
}

TEST_F(GuiTweenTest, AnimateAlphaGivesEachChildItsOwnRate)
{
   GuiControl* root = makeControl(0, 0, 100, 100);
   ASSERT_NE(root, nullptr);
   GuiControl* child = makeControl(0, 0, 50, 50, root);
   GuiControl* grandChild = makeControl(0, 0, 20, 20, child);
   ASSERT_NE(grandChild, nullptr);
   child->mAlpha = 0.5f;
   grandChild->mAlpha = 0.25f;

   // Each control fades from its own starting alpha to 0 in 1000 ms, so the rates are 0.001,
   // 0.0005 and 0.00025 per ms; after 500 ms each alpha is halved, to 0.5, 0.25 and 0.125.
   root->animateAlpha(0.0f, 0, 1000);
   // The parent steps its children's tweens from renderChildren; here each
   // control is stepped directly on the same clock.
   for (GuiControl* control : {root, child, grandChild})
      control->stepTweens();
   for (U32 i = 0; i < 5; i++)
   {
      advanceTime(100);
      for (GuiControl* control : {root, child, grandChild})
         control->stepTweens();
   }
   EXPECT_NEAR(root->getAlpha(), 0.5f, 1e-5f);
   EXPECT_NEAR(child->getAlpha(), 0.25f, 1e-5f);
   EXPECT_NEAR(grandChild->getAlpha(), 0.125f, 1e-5f);
   for (GuiControl* control : {root, child, grandChild})
      EXPECT_TRUE(control->isVisible());

   for (U32 i = 0; i < 5; i++)
   {
      advanceTime(100);
      for (GuiControl* control : {root, child, grandChild})
         control->stepTweens();
   }
   // At 1000 ms all three reach 0 and are hidden, as setAlpha(0) would hide them.
   for (GuiControl* control : {root, child, grandChild})
   {
      EXPECT_EQ(control->getAlpha(), 0.0f);
      EXPECT_FALSE(control->isVisible());
   }
}

TEST_F(GuiTweenTest, FadeInShowsHiddenControl)
{
   GuiControl* control = makeControl(0, 0, 50, 50);
   ASSERT_NE(control, nullptr);
   control->setAlpha(0.0f);
   ASSERT_FALSE(control->isVisible());

   // The control is shown as soon as the fade starts, before any step; 100 of 400 ms then cover a
   // quarter, from 0 to 0.25, and three more steps reach 1 exactly.
   control->animateAlpha(1.0f, 0, 400);
   EXPECT_TRUE(control->isVisible());
   run(control, 100, 1);
   EXPECT_NEAR(control->getAlpha(), 0.25f, 1e-5f);
   stepOnly(control, 100, 3);
   EXPECT_EQ(control->getAlpha(), 1.0f);
   // Ended: further steps change nothing.
   control->mAlpha = 0.6f;
   stepOnly(control, 100, 2);
   EXPECT_EQ(control->getAlpha(), 0.6f);
}

TEST_F(GuiTweenTest, AnimateAlphaToCurrentValueStartsNothing)
{
   GuiControl* control = makeControl(0, 0, 50, 50);
   ASSERT_NE(control, nullptr);
   control->animateAlpha(0.0f, 0, 1000);
   run(control, 100, 1);
   EXPECT_NEAR(control->getAlpha(), 0.9f, 1e-5f);
   // Same target as the current alpha: the running fade carries on.
   control->mAlpha = 0.5f;
   control->animateAlpha(0.5f, 0, 1000);
   stepOnly(control, 100, 1);
   // The rate set by the first call stays at 0.001 per ms, so 100 ms take the reset 0.5 down to
   // 0.4.
   EXPECT_NEAR(control->getAlpha(), 0.4f, 1e-5f);
}

// ---- modulation colour ---------------------------------------------------------

TEST_F(GuiTweenTest, AnimateColorRisesSmoothlyToWhite)
{
   GuiControl* root = makeControl(0, 0, 100, 100);
   ASSERT_NE(root, nullptr);
   GuiControl* child = makeControl(0, 0, 50, 50, root);
   ASSERT_NE(child, nullptr);
   root->setModulationColor(0, 0, 0);
   child->setModulationColor(0.5f, 0, 1);

   // The root's colour rises 0.1 per 100 ms; the child, stepped on its own, also ends white, so
   // the call reaches the child as well.
   root->animateColor(1, 1, 1, 0, 1000);
   root->stepTweens();
   child->stepTweens();
   F32 previous = -1.0f;
   for (U32 i = 1; i <= 10; i++)
   {
      advanceTime(100);
      root->stepTweens();
      child->stepTweens();
      const ColorF& color = root->getModulationColor();
      // Red must rise strictly at every step, with green and blue equal to it, so the three
      // channels move together.
      EXPECT_GT(color.red, previous);
      EXPECT_NEAR(color.red, 0.1f * F32(i), 1e-4f);
      EXPECT_EQ(color.green, color.red);
      EXPECT_EQ(color.blue, color.red);
      EXPECT_EQ(color.alpha, 1.0f);
      previous = color.red;
   }
   const ColorF white(1, 1, 1, 1);
   EXPECT_TRUE(root->getModulationColor() == white);
   EXPECT_TRUE(child->getModulationColor() == white);
}

TEST_F(GuiTweenTest, AnimateColorShowsHiddenControlAndMovesEachChannelTowardTarget)
{
   GuiControl* control = makeControl(0, 0, 50, 50);
   ASSERT_NE(control, nullptr);
   control->setVisible(false);
   control->setModulationColor(1.0f, 0.0f, 0.5f);
   control->animateColor(0.0f, 1.0f, 0.5f, 0, 200);
   EXPECT_TRUE(control->isVisible());
   run(control, 100, 1);
   // After 100 of 200 ms, red has fallen from 1 to 0.5 and green has risen from 0 to 0.5; blue
   // already equals its target and stays at 0.5.
   const ColorF& halfway = control->getModulationColor();
   EXPECT_NEAR(halfway.red, 0.5f, 1e-5f);
   EXPECT_NEAR(halfway.green, 0.5f, 1e-5f);
   EXPECT_EQ(halfway.blue, 0.5f);
   // 150 ms more passes the 200 ms end, and every channel clamps to its target exactly.
   stepOnly(control, 150, 1);
   EXPECT_TRUE(control->getModulationColor() == ColorF(0, 1, 0.5f, 1));
}

TEST_F(GuiTweenTest, ColorTweenEndsWhenColorAlphaIsNotOne)
{
   GuiControl* control = makeControl(0, 0, 50, 50);
   ASSERT_NE(control, nullptr);
   control->mModColor.set(0, 0, 0, 0.5f);
   control->animateColor(1, 1, 1, 0, 100);
   // A single 100 ms step reaches the target channels, while the colour's alpha stays at 0.5.
   run(control, 100, 1);
   EXPECT_TRUE(control->getModulationColor() == ColorF(1, 1, 1, 0.5f));
   // Had the tween kept running, it would pull the colour back up.
   control->setModulationColor(0.2f, 0.2f, 0.2f);
   stepOnly(control, 100, 2);
   EXPECT_TRUE(control->getModulationColor() == ColorF(0.2f, 0.2f, 0.2f, 1));
}

TEST_F(GuiTweenTest, SetModulationColorKeepsRunningTween)
{
   GuiControl* control = makeControl(0, 0, 50, 50);
   ASSERT_NE(control, nullptr);
   control->setModulationColor(0, 0, 0);
   control->animateColor(1, 1, 1, 0, 1000);
   run(control, 100, 1);
   // setModulationColor changes the colour but not the tween, which keeps its rate of 0.001 per
   // ms: from 0.5, the next 100 ms give 0.6.
   control->setModulationColor(0.5f, 0.5f, 0.5f);
   stepOnly(control, 100, 1);
   EXPECT_NEAR(control->getModulationColor().red, 0.6f, 1e-5f);
   // Ten more steps would pass 1, so the colour clamps at white.
   stepOnly(control, 100, 10);
   EXPECT_TRUE(control->getModulationColor() == ColorF(1, 1, 1, 1));
}

// ---- zero and negative durations -------------------------------------------------

TEST_F(GuiTweenTest, NonPositiveDurationAppliesTargetAtOnce)
{
   for (F32 duration : {0.0f, -5.0f})
   {
      SCOPED_TRACE(duration);
      GuiControl* control = makeControl(10, 10, 50, 50);
      ASSERT_NE(control, nullptr);
      control->setModulationColor(0, 0, 0);

      // With a duration of 0 or less, each call writes its target immediately, without waiting for
      // a step.
      control->animatePosition(Point2I(70, -30), 0, duration, 0);
      control->animateExtent(Point2I(90, 12), 0, duration, 0);
      control->animateAlpha(0.25f, 0, duration);
      control->animateColor(1, 0.5f, 0.25f, 0, duration);

      expectPoint(control->getPosition(), 70, -30);
      expectPoint(control->getExtent(), 90, 12);
      EXPECT_EQ(control->getAlpha(), 0.25f);
      EXPECT_TRUE(control->getModulationColor() == ColorF(1, 0.5f, 0.25f, 1));

      // Nothing is left running.
      control->resize(Point2I(0, 0), Point2I(20, 20));
      // The alpha is assigned directly, so that only a leftover tween could change it.
      control->mAlpha = 1.0f;
      control->setModulationColor(0, 0, 0);
      run(control, 100, 2);
      expectPoint(control->getPosition(), 0, 0);
      expectPoint(control->getExtent(), 20, 20);
      EXPECT_EQ(control->getAlpha(), 1.0f);
      EXPECT_TRUE(control->getModulationColor() == ColorF(0, 0, 0, 1));

      // An instant fade to 0 hides the control like a finished fade.
      control->animateAlpha(0.0f, 0, duration);
      EXPECT_FALSE(control->isVisible());
      control->deleteObject();
   }
}

TEST_F(GuiTweenTest, ZeroDurationWithDelayJumpsWhenDue)
{
   GuiControl* control = makeControl(10, 10, 50, 50);
   ASSERT_NE(control, nullptr);
   control->setModulationColor(0, 0, 0);
   // Each tween waits 300 ms and then, having zero duration, jumps straight to its target.
   control->animatePosition(Point2I(70, 30), 300, 0, 0);
   control->animateExtent(Point2I(90, 12), 300, 0, 0);
   control->animateAlpha(0.0f, 300, 0);
   control->animateColor(1, 1, 1, 300, 0);

   // Only 200 ms have passed, so every value is unchanged.
   run(control, 100, 2);
   expectPoint(control->getPosition(), 10, 10);
   expectPoint(control->getExtent(), 50, 50);
   EXPECT_EQ(control->getAlpha(), 1.0f);
   EXPECT_TRUE(control->getModulationColor() == ColorF(0, 0, 0, 1));

   // The third 100 ms step reaches 300 ms: all four targets land on that one step, and the alpha
   // of 0 hides the control.
   stepOnly(control, 100, 1);
   expectPoint(control->getPosition(), 70, 30);
   expectPoint(control->getExtent(), 90, 12);
   EXPECT_EQ(control->getAlpha(), 0.0f);
   EXPECT_FALSE(control->isVisible());
   EXPECT_TRUE(control->getModulationColor() == ColorF(1, 1, 1, 1));
}

// ---- console methods -----------------------------------------------------------

TEST_F(GuiTweenTest, ConsoleMethods)
{
   GuiControl* control = makeControl(0, 0, 50, 50);
   ASSERT_NE(control, nullptr);

   callOn(control, "setAlpha(0.5)");
   EXPECT_EQ(control->getAlpha(), 0.5f);
   EXPECT_EQ(callOn(control, "getAlpha()"), "0.5");

   callOn(control, "setModulationColor(1, 1, 1)");
   // Only three channels are given; the fourth value printed is 0.5, the same as the alpha set
   // above.
   EXPECT_EQ(callOn(control, "getModulationColor()"), "1 1 1 0.5");
   // The non-numeric channel "x" is read as 0.
   callOn(control, "setModulationColor(0.25, \"x\", 0.75)");
   EXPECT_EQ(callOn(control, "getModulationColor()"), "0.25 0 0.75 0.5");

   // x and y are parsed as integers.
   callOn(control, "animatePosition(\"30.9\", 12, 0, 0, 0)");
   expectPoint(control->getPosition(), 30, 12);
   // A duration of 0 applies the extent at once.
   callOn(control, "animateExtent(80, 60, 0, 0, 0)");
   expectPoint(control->getExtent(), 80, 60);

   // At a rate of 1 px/ms, the 5 ms stepped by run move x from 30 to 35.
   callOn(control, "animatePosition(40, 12, 0, 0, 1)");
   run(control, 5, 1);
   expectPoint(control->getPosition(), 35, 12);

   // From 0.5 to 1 over 100 ms is 0.005 per ms, so 50 ms give 0.75.
   callOn(control, "animateAlpha(1, 0, 100)");
   run(control, 50, 1);
   EXPECT_NEAR(control->getAlpha(), 0.75f, 1e-5f);

   callOn(control, "setModulationColor(0, 0, 0)");
   callOn(control, "animateColor(1, 1, 1, 0, 100)");
   // 50 ms of a 100 ms rise from 0 to 1 give a red of 0.5.
   run(control, 50, 1);
   EXPECT_NEAR(control->getModulationColor().red, 0.5f, 1e-5f);
   // The same frames finished the fade.
   EXPECT_EQ(control->getAlpha(), 1.0f);

   // Wrong argument counts are refused and change nothing.
   callOn(control, "setAlpha()");
   callOn(control, "animateAlpha(0, 0, 0, 0)");
   callOn(control, "setModulationColor(0.5, 0.5)");
   EXPECT_EQ(control->getAlpha(), 1.0f);
   EXPECT_TRUE(control->isVisible());
   // The colour keeps the 0.5 its tween reached, and its alpha is 1 from the finished fade.
   EXPECT_EQ(callOn(control, "getModulationColor()"), "0.5 0.5 0.5 1");
}
