#ifndef GUI_EDITOR_GUIGRAPHCTRL_H
#define GUI_EDITOR_GUIGRAPHCTRL_H

// A developer overlay that plots up to six series over time. Scripts push
// values with addDatum or let a plot sample a script variable at a fixed
// interval of simulation time. Each plot keeps its last 200 values, newest
// first, and is drawn scaled to its own maximum.

#include "core/color.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "gui/core/guiControl.h"

class GuiGraphCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum Constants
   {
      MaxPlots = 6,
      MaxDataPoints = 200,
   };

   enum GraphType
   {
      Point = 0,
      Polyline = 1,
      Filled = 2,
      Bar = 3,
   };

   struct PlotInfo
   {
      InternedString variable; // sampled script variable, or null
      S32 interval;            // ms of simulation time between samples
      U32 lastSample;          // simulation time of the last sample
      ColorF colour;
      Vector<F32> values; // index 0 is the newest
      F32 max;            // largest value seen
      S32 type;           // GraphType
   };

   GuiGraphCtrl();

   DeclareConsoleClass(GuiGraphCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;

   // False when plot is not 0..5.
   bool addDatum(S32 plot, F32 value);
   // -1 (and a console error) for a bad plot or sample index.
   F32 getDatum(S32 plot, S32 sample);
   bool addAutoPlot(S32 plot, const char* variable, S32 interval);
   bool removeAutoPlot(S32 plot);
   // Known names only ("Point", "Polyline", "Filled", "Bar"); others keep
   // the type.
   bool setGraphType(S32 plot, const char* type);
   // Every listed plot takes the largest maximum among them; nothing changes
   // when any id is bad.
   bool matchScale(const S32* plots, S32 count);

   // Samples due automatic plots at the current simulation time (part of
   // drawing; separate so it runs without a GL context).
   void sampleAutoPlots();

   const PlotInfo& getPlot(S32 plot) const { return mPlots[plot]; }
   static bool validPlot(S32 plot) { return plot >= 0 && plot < MaxPlots; }

private:
   PlotInfo mPlots[MaxPlots];
};

#endif
