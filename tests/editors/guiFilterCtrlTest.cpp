// The curve control: its values through script, presses and drags mapped
// onto the nearest point, and its drawing on the machine's GL.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <string>

#include "gui/guiImageFixture.h"
#include "gui/guiRenderFixture.h"

#include "gui/editor/guiFilterCtrl.h"

namespace
{
// Fixture with a 104 x 50 curve control at 10, 10, registered as "Curve" so script can reach it.
class GuiFilterCtrlTest : public GuiImageTest
{
protected:
   GuiFilterCtrl* mFilter = nullptr;

   void SetUp() override
   {
      GuiImageTest::SetUp();
      ASSERT_NE(makeProfile(), nullptr);
      mFilter = makeControl<GuiFilterCtrl>(10, 10, 104, 50, nullptr, "Curve");
      ASSERT_NE(mFilter, nullptr);
      // As a control made by script: its fields are open to it.
      mFilter->setModStaticFields(true);
   }

   // Returns a std::string, so EXPECT_EQ compares text and not pointers.
   static std::string call(const char* script) { return eval(script); }

   // A down and an up at the same point make one full press.
   void press(S32 x, S32 y)
   {
      GuiEvent event;
      event.mousePoint.set(x, y);
      mFilter->onMouseDown(event);
      mFilter->onMouseUp(event);
   }
};

class GuiFilterCtrlDrawTest : public GuiDrawTest<GuiFilterCtrlTest>
{
protected:
   GuiFilterCtrlDrawTest() : GuiDrawTest("filter control", 128, 80) {}

   // Counts only pixels that are exactly opaque red. The point markers are drawn in that colour.
   U32 redPixels() const
   {
      U32 count = 0;
      for (S32 y = 0; y < height; y++)
         for (S32 x = 0; x < width; x++)
            count += at(x, y) == ColorI(255, 0, 0, 255);
      return count;
   }
};
} // namespace

TEST_F(GuiFilterCtrlTest, ValuesThroughScript)
{
   // The default is seven points spread evenly from 0 to 1 in steps of 1/6.
   EXPECT_EQ(call("return Curve.getValue();"), "0.00000 0.16667 0.33333 0.50000 0.66667 0.83333 1.00000 ");
   eval("Curve.setValue(\"0 0.5 1\");");
   EXPECT_EQ(call("return Curve.getValue();"), "0.00000 0.50000 1.00000 ");
   EXPECT_EQ(mFilter->getControlPoints(), 3);
   // Two separate arguments give a two-point curve. Its midpoint, 0.5, maps to 0.5.
   eval("Curve.setValue(0.25, 0.75);");
   EXPECT_EQ(call("return Curve.getValue();"), "0.25000 0.75000 ");
   EXPECT_NEAR(mFilter->filterValue(0.5f), 0.5f, 1e-5f);

   eval("Curve.setValue(\"1.000000 0.833333 0.666667 0.500000 0.333333 0.166667 0.000000\");");
   // On the falling curve, 0.25 maps to 0.75.
   EXPECT_NEAR(mFilter->filterValue(0.25f), 0.75f, 1e-5f);

   // A count changed from script resets the curve on the next frame.
   eval("Curve.controlPoints = 3;");
   EXPECT_EQ(call("return Curve.controlPoints;"), "3");
   // Setting the count leaves the seven stored values alone. The curve is rebuilt in onPreRender.
   EXPECT_EQ(mFilter->get().size(), 7u);
   mFilter->onPreRender();
   EXPECT_EQ(call("return Curve.getValue();"), "0.00000 0.50000 1.00000 ");
   // identity spreads the points evenly again, whatever their values were.
   eval("Curve.setValue(\"0.3 0.3 0.3\"); Curve.identity();");
   EXPECT_EQ(call("return Curve.getValue();"), "0.00000 0.50000 1.00000 ");
}

TEST_F(GuiFilterCtrlTest, PressesMoveTheNearestPoint)
{
   eval("Curve.setValue(\"0.5 0.5 0.5\"); $curveDone = 0;");
   // The command runs on each press, so four presses leave $curveDone at 4.
   mFilter->mConsoleCommand = gStringTable->insert("$curveDone++;");
   // Spacing (104 - 4) / 2 = 50 between the points; the control is at 10, 10.
   struct Case
   {
      const char* name;
      S32 x, y;
      const char* values;
   } cases[] = {
       {"above sets 1", 10 + 60, 0, "0.50000 1.00000 0.50000 "},
       {"below sets 0", 10 + 60, 200, "0.50000 0.00000 0.50000 "},
       {"left of the first point", 0, 10 + 40, "0.20000 0.00000 0.50000 "},
       {"past the last point", 400, 10, "0.20000 0.00000 1.00000 "},
   };
   eval("Curve.setValue(\"0.5 0.5 0.5\");");
   // A press above the control clamps to 1 and one below clamps to 0. A press left or right of the
   // points moves the first or last point.
   for (const Case& c : cases)
   {
      press(c.x, c.y);
      EXPECT_EQ(call("return Curve.getValue();"), c.values) << c.name;
   }
   EXPECT_EQ(call("return $curveDone;"), "4");

   // One point: no spacing, nothing divided by zero.
   eval("Curve.setValue(0.5);");
   // With one point, filterValue returns 0.
   EXPECT_EQ(mFilter->filterValue(0.3f), 0.0f);
   press(90, 0);
   EXPECT_EQ(call("return Curve.getValue();"), "1.00000 ");
}

TEST_F(GuiFilterCtrlDrawTest, DrawsTheCurveAndItsPoints)
{
   eval("Curve.setValue(\"0 0.5 1\");");
   drawOnWindow(mFilter);
   EXPECT_EQ(at(12, 12 + 10), ColorI(255, 255, 255, 255)) << "white inside";
   EXPECT_EQ(at(10, 30), ColorI(0, 0, 0, 255)) << "black outline";
   // Point 0 at the bottom left: (10, 10 + 46) to 5 x 5.
   EXPECT_EQ(at(12, 58), ColorI(255, 0, 0, 255));
   // The three point markers together give more than 60 red pixels.
   EXPECT_GT(redPixels(), 3u * 20u);

   eval("Curve.setValue(0.5);");
   drawOnWindow(mFilter);
   // A one-point curve draws no red markers.
   EXPECT_EQ(redPixels(), 0u);
   EXPECT_EQ(at(12, 22), ColorI(255, 255, 255, 255));
}
