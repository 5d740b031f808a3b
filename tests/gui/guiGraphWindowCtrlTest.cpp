// The graph window: ranges that cover the margins, clicks in graph
// coordinates, degenerate ranges and sizes that must not divide by zero,
// and, drawn on the machine's GL (Mesa, off-screen), the grid, the line and
// the plotted points.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "guiRenderFixture.h"
#include "guiTextTestFixture.h"

#include "dgl/dgl.h"
#include "gui/controls/guiGraphWindowCtrl.h"

namespace
{
// The draw window is 128 by 128, so a 100 by 100 graph placed at (10, 10) fits whole inside it,
// reaching x and y 110.
const S32 GraphWidth = 128;
const S32 GraphHeight = 128;

class GuiGraphWindowTest : public GuiTextTest
{
protected:
   // "GraphProbe" at (10, 10); its clicks land in "$graphClick".
   GuiGraphWindowCtrl* makeGraph(S32 width, S32 height, S32 margin = 0)
   {
      // Every graph is named "GraphProbe" and put under the content, so a case must delete the
      // previous one before making another.
      GuiGraphWindowCtrl* graph =
          makeControl<GuiGraphWindowCtrl>(10, 10, width, height, content, "GraphProbe");
      graph->mMargin = margin;
      // Redefining the onClick method on each call replaces the earlier body; the handler joins
      // the two coordinates with a space, which is the string click() returns.
      eval("function GraphProbe::onClick(%this, %x, %y) { $graphClick = %x SPC %y; } $graphClick = \"\";");
      return graph;
   }

   static std::string click(GuiGraphWindowCtrl* graph, S32 x, S32 y)
   {
      // Presetting "none" separates a press that never reaches onClick from one that reports
      // coordinates.
      eval("$graphClick = \"none\";");
      graph->onMouseDown(mouseEvent(x, y));
      return Con::getVariable("$graphClick");
   }
};

class GuiGraphWindowDrawTest : public GuiDrawTest<GuiGraphWindowTest>
{
protected:
   GuiGraphWindowDrawTest() : GuiDrawTest("gui graph window", GraphWidth, GraphHeight) {}

   void SetUp() override
   {
      GuiDrawTest::SetUp();
      // The base SetUp can skip the test when no GL context is available; nothing else may run
      // then.
      if (IsSkipped()) return;
      // A black opaque face and black grid, so only what a case draws shows.
      eval("new GuiControlProfile(GraphProfile) { opaque = true; fillColor = \"0 0 0 255\";"
           " borderColor = \"0 255 0 255\"; };");
   }

   // The dark graph has a black fill, black grid lines and no cursor lines, so white pixels can
   // only come from plotted points or the line.
   GuiGraphWindowCtrl* makeDarkGraph(S32 width, S32 height, S32 margin = 0)
   {
      GuiGraphWindowCtrl* graph = makeGraph(width, height, margin);
      graph->setControlProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("GraphProfile")));
      graph->mGridLinesColor = ColorI(0, 0, 0, 255);
      graph->setCursorLinesVisible(false);
      return graph;
   }

   void draw(GuiControl* control) { drawOnWindow(control); }

   // Only the RGB channels are compared; alpha is ignored.
   bool white(S32 x, S32 y) const
   {
      return channel(x, y, 0) == 255 && channel(x, y, 1) == 255 && channel(x, y, 2) == 255;
   }
   bool black(S32 x, S32 y) const
   {
      return channel(x, y, 0) == 0 && channel(x, y, 1) == 0 && channel(x, y, 2) == 0;
   }
};
} // namespace

TEST_F(GuiGraphWindowTest, RangesCoverTheMarginsAndEmptyDivisorsAddNothing)
{
   struct Case
   {
      const char* name;
      S32 width, height, margin;
      const char* call;
      F32 min, max;     // x for setX, y for setY
      const char* line; // a line it must print, or null
   };
   // Worked example for the first case: 220 wide with margin 10 leaves 200 inner pixels for a
   // range of 20, so xinc = 20 / 200 = 0.1, and each 10-pixel margin adds 10 * 0.1 = 1, giving -11
   // to 11. For y, 120 - 2 * 10 = 100 pixels over a range of 100 gives 1 per pixel, so 0..100
   // becomes -10..110. A margin of half the size leaves no inner pixels, so the range is kept
   // unchanged.
   const Case cases[] = {
       {"margin 10 of 220", 220, 120, 10, "GraphProbe.setX(-10, 10);", -11.0f, 11.0f, "   xinc = 0.100000"},
       {"inner width printed", 220, 120, 10, "GraphProbe.setX(-10, 10);", -11.0f, 11.0f,
        "   innerRect.extent.x = 200"},
       {"no margin", 220, 120, 0, "GraphProbe.setX(0, 44);", 0.0f, 44.0f, "   mMax.x = 44.000000"},
       {"empty range", 220, 120, 10, "GraphProbe.setX(5, 5);", 5.0f, 5.0f, "   xinc = 0.000000"},
       {"margin half the width", 220, 120, 110, "GraphProbe.setX(-10, 10);", -10.0f, 10.0f,
        "   xinc = 0.000000"},
       {"y margin 10 of 120", 220, 120, 10, "GraphProbe.setY(0, 100);", -10.0f, 110.0f,
        "[GRAPHWINDOW] setting y-axis range from 0.000000 to 100.000000"},
       {"y margin half the height", 220, 120, 60, "GraphProbe.setY(-1, 1);", -1.0f, 1.0f, nullptr},
   };
   for (const Case& c : cases)
   {
      GuiGraphWindowCtrl* graph = makeGraph(c.width, c.height, c.margin);
      messages().clear();
      eval(c.call);
      // The axis to read back is chosen by whether the call text contains "setX".
      const bool isX = std::string(c.call).find("setX") != std::string::npos;
      const F32 lo = isX ? graph->mMin.x : graph->mMin.y;
      const F32 hi = isX ? graph->mMax.x : graph->mMax.y;
      EXPECT_FLOAT_EQ(lo, c.min) << c.name;
      EXPECT_FLOAT_EQ(hi, c.max) << c.name;
      if (c.line)
      {
         EXPECT_TRUE(printed(c.line)) << c.name << ": " << c.line;
      }
      // Deleting the graph frees the "GraphProbe" name for the next case.
      graph->deleteObject();
   }
}

TEST_F(GuiGraphWindowTest, ClicksReportGraphCoordinatesAndEmptyScalesReportMin)
{
   // The 200 by 100 control at (10, 10) spans x 10..210 and y 10..110. Screen y grows downward, so
   // the bottom edge maps to min.y and the top edge to max.y.
   GuiGraphWindowCtrl* graph = makeGraph(200, 100);
   graph->mMin.set(-10.0f, -5.0f);
   graph->mMax.set(10.0f, 5.0f);
   // The control sits at (10, 10) on the canvas.
   EXPECT_EQ(click(graph, 10, 110), "-10.000000 -5.000000") << "bottom-left corner";
   EXPECT_EQ(click(graph, 210, 10), "10.000000 5.000000") << "top-right corner";
   EXPECT_EQ(click(graph, 110, 60), "0.000000 0.000000") << "centre";

   // With a zero-width x range, a press at any x reports min.x, and the press on the bottom edge
   // gives min.y as well.
   graph->mMax.x = graph->mMin.x;
   EXPECT_EQ(click(graph, 150, 110), "-10.000000 -5.000000") << "an empty x range";
   graph->mMax.set(10.0f, 5.0f);
   // The bounds are written directly, so no resize code runs; with no size, both coordinates fall
   // back to the minimum instead of dividing by zero.
   graph->mBounds.extent.set(0, 0);
   EXPECT_EQ(click(graph, 150, 30), "-10.000000 -5.000000") << "a control of no size";
}

TEST_F(GuiGraphWindowTest, PointsAndLineMethods)
{
   GuiGraphWindowCtrl* graph = makeGraph(100, 100);
   eval("GraphProbe.plotPoint(1, 2); GraphProbe.plotPoint(-3, 4.5);");
   EXPECT_EQ(graph->getPointCount(), 2u);
   messages().clear();
   eval("GraphProbe.clearPoints();");
   EXPECT_EQ(graph->getPointCount(), 0u);
   EXPECT_TRUE(printed("[GRAPHWINDOW] clearing points"));

   EXPECT_FALSE(graph->hasLine());
   eval("GraphProbe.setLine(1, 1, 1, 1);");
   EXPECT_FALSE(graph->hasLine()) << "equal ends are no line";
   eval("GraphProbe.setLine(1, 1, 1, 2);");
   EXPECT_TRUE(graph->hasLine());
   eval("GraphProbe.clearLine();");
   EXPECT_FALSE(graph->hasLine());

   GuiCursor* cursor = nullptr;
   bool visible = true;
   // The out-parameters are preset to the opposite of the expected values, so the call must write
   // both of them.
   graph->getCursor(cursor, visible, mouseEvent(50, 50));
   EXPECT_EQ(cursor, nullptr);
   EXPECT_FALSE(visible) << "the pointer hides over the graph";
}

TEST_F(GuiGraphWindowDrawTest, PointWithoutIconIsASixPixelWhiteSquare)
{
   GuiGraphWindowCtrl* graph = makeDarkGraph(100, 100);
   eval("GraphProbe.plotPoint(0, 0);");
   draw(graph);
   // (0, 0) is the centre (60, 60); the square starts 2 pixels left and above.
   for (S32 y = 58; y <= 63; y++)
      for (S32 x = 58; x <= 63; x++)
         EXPECT_TRUE(white(x, y)) << x << "," << y;
   // These four pixels lie one step outside each edge of the 58..63 square.
   const Point2I outside[] = {{57, 60}, {64, 60}, {60, 57}, {60, 64}};
   for (const Point2I& p : outside)
      EXPECT_TRUE(black(p.x, p.y)) << p.x << "," << p.y;
}

TEST_F(GuiGraphWindowDrawTest, GridStepsAndLine)
{
   GuiGraphWindowCtrl* graph = makeDarkGraph(100, 100);
   graph->mGridLinesColor = ColorI(255, 0, 0, 255);
   struct Case
   {
      F32 interval;
      S32 on, off; // columns relative to the control, with and without a grid line
   };
   // Intervals 0 and 10 expect the same grid columns, so an interval of 0 draws the same grid as
   // 10.
   const Case cases[] = {{0.0f, 30, 35}, {10.0f, 30, 35}, {4.0f, 25, 30}};
   for (const Case& c : cases)
   {
      graph->mInterval = c.interval;
      draw(graph);
      // Row 90 is read on the red channel, which only the red grid lines light on this black face.
      EXPECT_EQ(channel(10 + c.on, 90, 0), 255) << c.interval;
      EXPECT_EQ(channel(10 + c.off, 93, 0), 0) << c.interval;
   }

   // The line maps y through -y over the inner size, unflipped: y = 20 lies
   // 40 pixels down (-20 is 80 above "min" at half a pixel each).
   graph->mGridLinesColor = ColorI(0, 0, 0, 255);
   eval("GraphProbe.setLine(-50, 20, 50, 20);");
   draw(graph);
   EXPECT_TRUE(white(60, 50));
   EXPECT_TRUE(black(60, 52));
   EXPECT_TRUE(black(30, 50)) << "x = -50 maps to 35";
   eval("GraphProbe.setLine(-50, 20, -50, 20);");
   draw(graph);
   EXPECT_TRUE(black(60, 50)) << "equal ends draw nothing";
}

TEST_F(GuiGraphWindowDrawTest, EmptyRangesAndInnerSizeDrawOnTheEdge)
{
   // A margin of 50 on a 100 by 100 control leaves an inner size of 0 on both axes, and setX(5, 5)
   // and setY(5, 5) also make both ranges empty.
   GuiGraphWindowCtrl* graph = makeDarkGraph(100, 100, 50);
   graph->mRenderAxis = true;
   eval("GraphProbe.setX(5, 5); GraphProbe.setY(5, 5); GraphProbe.plotPoint(5, 5);"
        "GraphProbe.plotPoint(7, 9); GraphProbe.setLine(1, 2, 3, 4);");
   EXPECT_FLOAT_EQ(graph->mMin.x, 5.0f);
   EXPECT_FLOAT_EQ(graph->mMax.y, 5.0f);
   draw(graph);
   // With no scale both points sit on the bottom-left corner (10, 110).
   const Point2I centre = graph->pointCentre(Point2F(7.0f, 9.0f));
   EXPECT_EQ(centre, Point2I(10, 110));
   EXPECT_TRUE(white(10, 109));
   EXPECT_TRUE(black(14, 109));
   // Axes collapse to the corner too: green there and nowhere in the middle.
   EXPECT_EQ(channel(10, 10, 1), 255);
   EXPECT_EQ(channel(60, 60, 1), 0);
   // With no scale, a press anywhere reports the minimum, which is (5, 5) here.
   EXPECT_EQ(click(graph, 60, 60), "5.000000 5.000000");
}
