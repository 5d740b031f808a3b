/*
 * Tests the graph control. Each plot keeps its newest 200 values, with sample 0 the newest. A
 * plot's maximum only grows until matchScale lifts a set of plots to their largest. Bad plot ids
 * and sample indices each print one message, and type names must match exactly. Auto plots read a
 * console variable once more than their interval of simulation time has passed. A draw test then
 * spreads 200 samples over a 400-pixel control.
 */
#define KG_GL_NO_REDIRECT

#include "gui/guiImageFixture.h"
#include "gui/guiRenderFixture.h"

#include "console/simBase.h"
#include "gui/editor/guiGraphCtrl.h"

#include <string>

// Fixture with a 200 x 100 graph registered as "Graph", so script calls can reach it by name.
class GuiGraphCtrlTest : public GuiTest
{
protected:
   GuiGraphCtrl* graph = nullptr;

   void SetUp() override
   {
      GuiTest::SetUp();
      graph = makeControl<GuiGraphCtrl>(0, 0, 200, 100, nullptr, "Graph");
      ASSERT_NE(graph, nullptr);
   }
};

TEST_F(GuiGraphCtrlTest, PlotsKeepTheNewestTwoHundredValues)
{
   // Adds 1 through 200 to plot 0. Index 0 then holds 200, the newest, and index 199 holds 1, the
   // oldest.
   for (S32 i = 1; i <= 200; i++)
      eval((std::string("Graph.addDatum(0, ") + std::to_string(i) + ");").c_str());
   ASSERT_EQ(graph->getPlot(0).values.size(), 200u);
   EXPECT_EQ(graph->getDatum(0, 199), 1.0f);
   EXPECT_EQ(graph->getDatum(0, 0), 200.0f);
   EXPECT_STREQ(eval("return Graph.getDatum(0, 0);"), "200");

   // The 201st value pushes out the oldest. Index 199 now holds 2.
   graph->addDatum(0, 201.0f);
   ASSERT_EQ(graph->getPlot(0).values.size(), 200u);
   EXPECT_EQ(graph->getDatum(0, 0), 201.0f);
   EXPECT_EQ(graph->getDatum(0, 199), 2.0f);
}

TEST_F(GuiGraphCtrlTest, MaximaOnlyGrowUntilMatched)
{
   graph->addDatum(1, -50.0f);
   // A plot's max starts at 1, and a negative value does not lower it.
   EXPECT_EQ(graph->getPlot(1).max, 1.0f);
   graph->addDatum(1, 5.0f);
   graph->addDatum(2, 20.0f);
   graph->addDatum(1, 3.0f);
   EXPECT_EQ(graph->getPlot(1).max, 5.0f);

   // Plots 1 and 2 have maxima 5 and 20, so both become 20.
   eval("Graph.matchScale(1, 2);");
   EXPECT_EQ(graph->getPlot(1).max, 20.0f);
   EXPECT_EQ(graph->getPlot(2).max, 20.0f);

   // One bad id changes none of them.
   graph->addDatum(3, 40.0f);
   // Plot 9 is refused, so no plot changes. Plot 1 keeps 20 even though plot 3 reached 40.
   eval("Graph.matchScale(3, 1, 9);");
   EXPECT_TRUE(printed("Invalid plotID."));
   EXPECT_EQ(graph->getPlot(1).max, 20.0f);
}

TEST_F(GuiGraphCtrlTest, BadIdsAndSamplesAreReported)
{
   const struct
   {
      const char* call;
      const char* message;
   } cases[] = {
       {"return Graph.getDatum(6, 0);", "Invalid plotID."},
       {"return Graph.getDatum(-1, 0);", "Invalid plotID."},
       {"return Graph.getDatum(0, 200);", "Invalid sample."},
       {"return Graph.getDatum(0, -1);", "Invalid sample."},
   };
   for (const auto& c : cases)
   {
      messages().clear();
      EXPECT_STREQ(eval(c.call), "-1") << c.call;
      EXPECT_TRUE(printed(c.message)) << c.call;
   }
   messages().clear();
   // Three calls, each with a bad plot id, print exactly three messages.
   eval("Graph.addDatum(6, 1); Graph.setGraphType(7, \"Bar\"); Graph.addAutoPlot(-1, \"$x\", 5);");
   EXPECT_EQ(messages().size(), 3u);
}

TEST_F(GuiGraphCtrlTest, UnknownGraphTypesKeepTheType)
{
   const struct
   {
      const char* name;
      S32 type;
   } cases[] = {{"Bar", GuiGraphCtrl::Bar},     {"Filled", GuiGraphCtrl::Filled},
                {"bar", GuiGraphCtrl::Filled},  {"Point", GuiGraphCtrl::Point},
                {"Lines", GuiGraphCtrl::Point}, {"Polyline", GuiGraphCtrl::Polyline}};
   // A plot that was never set starts as Polyline.
   EXPECT_EQ(graph->getPlot(4).type, GuiGraphCtrl::Polyline);
   for (const auto& c : cases)
   {
      eval((std::string("Graph.setGraphType(4, \"") + c.name + "\");").c_str());
      EXPECT_EQ(graph->getPlot(4).type, c.type) << c.name;
   }
}

TEST_F(GuiGraphCtrlTest, AutoPlotsSampleOncePerIntervalOfSimulationTime)
{
   const U32 start = Sim::getCurrentTime();
   Con::setIntVariable("$hits", 7);
   // Adding the auto plot sets $hits to 0.
   eval("Graph.addAutoPlot(2, \"$hits\", 100);");
   EXPECT_EQ(Con::getIntVariable("$hits", -1), 0);

   // The first sample comes once more than an interval has passed since 0.
   Sim::advanceToTime(100);
   Con::setIntVariable("$hits", 3);
   graph->sampleAutoPlots();
   // If the simulation clock was already past 0, a sample at time 100 may not be due yet. So this
   // value is checked only when the test started at 0.
   const bool startedLate = start > 0;
   if (!startedLate)
   {
      EXPECT_EQ(graph->getDatum(2, 0), 0.0f);
   }

   // Going to max(start, 100) + 101 puts more than 100 units after any earlier sample. The sample
   // reads 3 and zeroes $hits.
   Sim::advanceToTime(std::max<U32>(start, 100) + 101);
   graph->sampleAutoPlots();
   EXPECT_EQ(graph->getDatum(2, 0), 3.0f);
   EXPECT_EQ(Con::getIntVariable("$hits", -1), 0);

   const U32 sampled = Sim::getCurrentTime();
   Con::setIntVariable("$hits", 2);
   // Exactly 100 after the last sample takes no sample; 101 takes one. The interval must be
   // exceeded, not just reached.
   Sim::advanceToTime(sampled + 100);
   graph->sampleAutoPlots();
   EXPECT_EQ(graph->getDatum(2, 0), 3.0f);
   Sim::advanceToTime(sampled + 101);
   graph->sampleAutoPlots();
   EXPECT_EQ(graph->getDatum(2, 0), 2.0f);

   // Once removed, the plot is no longer sampled and keeps 2.
   eval("Graph.removeAutoPlot(2);");
   Con::setIntVariable("$hits", 9);
   Sim::advanceToTime(sampled + 1000);
   graph->sampleAutoPlots();
   EXPECT_EQ(graph->getDatum(2, 0), 2.0f);
}

// Drawn on GL: a control wider than the samples kept spreads them over its
// width and draws nothing past the last.
class GuiGraphDrawTest : public GuiDrawTest<GuiImageTest>
{
protected:
   GuiGraphDrawTest() : GuiDrawTest("graph control", 400, 100) {}
};

TEST_F(GuiGraphDrawTest, AWideControlStopsAtItsLastSample)
{
   GuiGraphCtrl* graph = makeControl<GuiGraphCtrl>(0, 0, 400, 100);
   ASSERT_NE(graph, nullptr);
   // Every plot is set to Bar before plot 1 gets 200 values of 1.
   for (S32 i = 0; i < GuiGraphCtrl::MaxPlots; i++)
      graph->setGraphType(i, "Bar");
   for (S32 i = 0; i < 200; i++)
      graph->addDatum(1, 1.0f);

   // Draws each type in turn and ends on Bar, so the final image shows bars.
   for (const char* type : {"Point", "Polyline", "Filled", "Bar"})
   {
      for (S32 i = 0; i < GuiGraphCtrl::MaxPlots; i++)
         graph->setGraphType(i, type);
      drawOnWindow(graph);
   }
   // Sample 199 of the red bars ends at column 2 x 199.
   const ColorI red = at(397, 90);
   EXPECT_GT(red.red, 200);
   EXPECT_LT(red.green, 50);
   const ColorI past = at(399, 90);
   EXPECT_LT(past.red, 200);
   EXPECT_EQ(past.red, past.green);
}
