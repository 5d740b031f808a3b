// Progress bar: value clamping, the bound variable, auto-update on a real
// clock set by the test, "setProfile", and the plain and skinned bars drawn
// on Mesa.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guiImageFixture.h"
#include "guiRenderFixture.h"

#include "dgl/dgl.h"
#include "gui/controls/guiProgressCtrl.h"
#include "platform/platformTime.h"
#include "platform/platformWindow.h"

namespace
{
class ProgressTest : public GuiImageTest
{
protected:
   GuiProgressCtrl* bar = nullptr;

   void SetUp() override
   {
      GuiImageTest::SetUp();
      ASSERT_NE(makeProfile(), nullptr);
      eval("new GuiProgressCtrl(Bar) { position = \"10 10\"; extent = \"100 8\"; };");
      bar = dynamic_cast<GuiProgressCtrl*>(Sim::findObject("Bar"));
      ASSERT_NE(bar, nullptr);
   }
   void TearDown() override
   {
      Platform::clearRealMillisecondsOverride();
      GuiImageTest::TearDown();
   }
};
} // namespace

TEST_F(ProgressTest, ValuesAreClampedIntoZeroToOne)
{
   struct Case
   {
      const char* value;
      const char* shown;
   };
   const Case cases[] = {
       {"1.5", "1"}, {"-2", "0"}, {"0.25", "0.25"}, {"", "0"}, {"abc", "0"}, {"nan", "0"}, {"1", "1"},
   };
   for (const Case& c : cases)
   {
      eval((std::string("Bar.setValue(\"") + c.value + "\");").c_str());
      EXPECT_STREQ(eval("return Bar.getValue();"), c.shown) << c.value;
   }

   // A bound variable is read before each frame, clamped the same way.
   eval("Bar.variable = \"$loadProgress\"; $loadProgress = 0.5;");
   bar->onPreRender();
   EXPECT_STREQ(eval("return Bar.getValue();"), "0.5");
   eval("$loadProgress = 7;");
   bar->onPreRender();
   EXPECT_STREQ(eval("return Bar.getValue();"), "1");
}

TEST_F(ProgressTest, AutoUpdateFillsInTwoSecondsAndLoopsPastFull)
{
   eval("Bar.autoUpdateAmount = 0.5; Bar.setAutoUpdate(true);");
   EXPECT_TRUE(bar->mAutoUpdate);
   // The clock must not read 0: a last update of 0 means "not started".
   const U32 start = 70000;
   std::vector<F32> progress; // after each frame, 100 ms apart
   for (U32 frame = 0; frame <= 23; frame++)
   {
      Platform::setRealMillisecondsOverride(start + frame * 100);
      bar->stepAutoUpdate();
      progress.push_back(bar->getProgress());
   }
   EXPECT_EQ(progress[0], 0.0f) << "the first frame only starts the clock";
   EXPECT_NEAR(progress[10], 0.5f, 1e-4f);
   EXPECT_GE(progress[21], 1.0f) << "full 2.1 s after the first frame";
   EXPECT_LE(progress[23], 0.05f + 1e-4f) << "empty again by 2.3 s";

   // A frame at the same millisecond adds nothing; a new wake restarts the clock.
   Platform::setRealMillisecondsOverride(start + 10000);
   bar->stepAutoUpdate();
   const F32 held = bar->getProgress();
   bar->stepAutoUpdate();
   EXPECT_EQ(bar->getProgress(), held);
   bar->awaken();
   Platform::setRealMillisecondsOverride(start + 20000);
   bar->stepAutoUpdate();
   EXPECT_EQ(bar->getProgress(), held) << "ten seconds asleep do not count";
}

TEST_F(ProgressTest, SetProfileTakesOnlyProfiles)
{
   eval("new GuiControlProfile(BarProfile); new GuiControl(NotAProfile);");
   GuiControlProfile* before = bar->getControlProfile();
   eval("Bar.setProfile(NotAProfile); Bar.setProfile(NoSuchObject);");
   EXPECT_EQ(bar->getControlProfile(), before);
   eval("Bar.setProfile(BarProfile);");
   EXPECT_EQ(bar->getControlProfile(), Sim::findObject("BarProfile"));
}

// ---------------------------------------------------------------------------
// Drawn on GL

namespace
{
const S32 c_progressWidth = 160;
const S32 c_progressHeight = 60;
const ColorI Unfilled(0, 0, 0, 255);

class ProgressDrawTest : public GuiDrawTest<GuiImageTest>
{
protected:
   ProgressDrawTest() : GuiDrawTest("progress bar", c_progressWidth, c_progressHeight) {}

   void SetUp() override
   {
      GuiDrawTest::SetUp();
      if (IsSkipped()) return;
      ASSERT_NE(makeProfile(), nullptr);
   }

   void draw(GuiControl* control) { drawClipped(control); }

   // The colour of each pixel of row y from x0 for count pixels, as the
   // red channel (the cells of writeCells differ only there).
   std::vector<S32> reds(S32 x0, S32 y, S32 count) const
   {
      std::vector<S32> row;
      for (S32 x = x0; x < x0 + count; x++)
         row.push_back(at(x, y).red);
      return row;
   }
};
} // namespace

TEST_F(ProgressDrawTest, ThreePieceSkinCutsTheEndsToTheFilledWidth)
{
   // Left end 6 wide (red 10), middle 4 (red 20), right end 5 (red 30).
   writeCells("art/bar", {6, 4, 5}, 8);
   eval(R"(new GuiControlProfile(BarSkin) { hasBitmapArray = true; bitmap = "art/bar"; };
           new GuiProgressCtrl(Bar) { profile = BarSkin; position = "10 10"; extent = "40 8"; };)");
   GuiProgressCtrl* bar = dynamic_cast<GuiProgressCtrl*>(Sim::findObject("Bar"));
   ASSERT_NE(bar, nullptr);
   bar->awaken();
   ASSERT_EQ(bar->getControlProfile()->mBitmapArrayRects.size(), 3u);
   bar->getControlProfile()->mTextureHandle.setFilterNearest();

   // Width = trunc(40 * value); the right end starts at 35.
   auto row = [](S32 left, S32 middle, S32 right)
   {
      std::vector<S32> expected;
      for (S32 i = 0; i < left; i++)
         expected.push_back(10);
      for (S32 i = 0; i < middle; i++)
         expected.push_back(20);
      for (S32 i = 0; i < right; i++)
         expected.push_back(30);
      while (expected.size() < 40)
         expected.push_back(0);
      return expected;
   };
   struct Case
   {
      const char* value;
      std::vector<S32> expected;
   };
   const Case cases[] = {
       {"0", row(0, 0, 0)},      {"0.1", row(4, 0, 0)}, // narrower than the left end: part of it
       {"0.5", row(6, 14, 0)},                          // left end, middle stretched to 20
       {"0.925", row(6, 29, 2)},                        // two pixels of the right end
       {"1", row(6, 29, 5)},                            // full
   };
   for (const Case& c : cases)
   {
      bar->setScriptValue(c.value);
      draw(bar);
      EXPECT_EQ(reds(10, 14, 40), c.expected) << c.value;
      EXPECT_EQ(at(10, 18), Unfilled) << "nothing below the 8-pixel pieces, " << c.value;
   }
}

TEST_F(ProgressDrawTest, PlainBarFillsAndOutlines)
{
   eval(R"(new GuiControlProfile(BarPlain)
              { fillColor = "40 160 80 255"; border = 1; borderColor = "200 100 41 255"; };
           new GuiProgressCtrl(Bar) { profile = BarPlain; position = "10 10"; extent = "100 20"; };)");
   GuiProgressCtrl* bar = dynamic_cast<GuiProgressCtrl*>(Sim::findObject("Bar"));
   ASSERT_NE(bar, nullptr);
   bar->awaken();
   bar->setScriptValue("0.5");
   draw(bar);
   EXPECT_EQ(at(30, 20), ColorI(40, 160, 80, 255)) << "filled half";
   EXPECT_EQ(at(80, 20), Unfilled) << "empty half";
   EXPECT_EQ(at(10, 20), ColorI(200, 100, 41, 255)) << "outline";
   EXPECT_EQ(at(109, 20), ColorI(200, 100, 41, 255)) << "outline";
   // Three quarters of the border colour, each component rounded.
   EXPECT_EQ(at(11, 20), ColorI(150, 75, 31, 255)) << "inner outline";
   EXPECT_EQ(at(108, 20), ColorI(150, 75, 31, 255)) << "inner outline";
}
