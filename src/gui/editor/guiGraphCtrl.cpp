/*
 * Keeps up to MaxPlots rolling histories of MaxDataPoints values, newest first, each drawn scaled
 * to its own running maximum. addDatum pushes at the front, drops the oldest past the cap and
 * raises the maximum; sampleAutoPlots feeds plots bound to a console variable once their interval
 * has passed, and it runs from onRender, so those plots only advance while the control is drawn.
 * Every public call checks the plot id through checkPlot, which logs an error and fails for a bad
 * one. The console methods parse their arguments and pass them straight through.
 */
#include "gui/editor/guiGraphCtrl.h"

#include "console/console.h"
#include "console/simBase.h"
#include "dgl/dgl.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiGraphCtrl);
ConsoleClassDoc(GuiGraphCtrl,
                "A developer overlay that plots up to six values over time, each scaled to its own maximum. "
                "Scripts add values with addDatum or let a plot sample a variable at a fixed interval.");

namespace
{
// Plot i is drawn in entry i.
const ColorF PlotColours[GuiGraphCtrl::MaxPlots] = {
    ColorF(1.0f, 1.0f, 1.0f, 1.0f), ColorF(1.0f, 0.0f, 0.0f, 1.0f), ColorF(0.0f, 1.0f, 0.0f, 1.0f),
    ColorF(0.0f, 0.0f, 1.0f, 1.0f), ColorF(0.0f, 1.0f, 1.0f, 1.0f), ColorF(0.0f, 0.0f, 0.0f, 1.0f),
};

bool checkPlot(S32 plot)
{
   if (GuiGraphCtrl::validPlot(plot)) return true;
   Con::errorf("Invalid plotID.");
   return false;
}
} // namespace

GuiGraphCtrl::GuiGraphCtrl()
{
   for (S32 i = 0; i < MaxPlots; i++)
   {
      PlotInfo& plot = mPlots[i];
      plot.variable = nullptr;
      plot.interval = 0;
      // The first automatic sample comes after one interval of simulation time.
      plot.lastSample = 0;
      plot.colour = PlotColours[i];
      // The history starts full of zeros, so every sample index below MaxDataPoints is readable at
      // once.
      plot.values.setSize(MaxDataPoints);
      for (U32 j = 0; j < plot.values.size(); j++)
         plot.values[j] = 0.0f;
      // Starting at 1, the maximum never falls: addDatum and matchScale only raise it.
      plot.max = 1.0f;
      plot.type = Polyline;
   }
}

bool GuiGraphCtrl::addDatum(S32 plot, F32 value)
{
   if (!checkPlot(plot)) return false;
   PlotInfo& info = mPlots[plot];
   // Index 0 always holds the newest value, and a value above the maximum becomes the new maximum:
   // max 1, then adding 3, gives max 3.
   info.values.push_front(value);
   if (info.values.size() > MaxDataPoints) info.values.pop_back();
   if (value > info.max) info.max = value;
   return true;
}

F32 GuiGraphCtrl::getDatum(S32 plot, S32 sample)
{
   if (!checkPlot(plot)) return -1.0f;
   const PlotInfo& info = mPlots[plot];
   // Sample counts back from the newest: 0 is the latest value.
   if (sample < 0 || sample >= MaxDataPoints || sample >= S32(info.values.size()))
   {
      Con::errorf("Invalid sample.");
      return -1.0f;
   }
   return info.values[sample];
}

bool GuiGraphCtrl::addAutoPlot(S32 plot, const char* variable, S32 interval)
{
   if (!checkPlot(plot)) return false;
   // The name is interned so the stored pointer outlives the argument; the variable is zeroed so
   // counting starts fresh.
   mPlots[plot].variable = gStringTable->insert(variable);
   mPlots[plot].interval = interval;
   Con::setIntVariable(variable, 0);
   return true;
}

bool GuiGraphCtrl::removeAutoPlot(S32 plot)
{
   if (!checkPlot(plot)) return false;
   // Sampling stops, but the values already plotted stay.
   mPlots[plot].variable = nullptr;
   return true;
}

bool GuiGraphCtrl::setGraphType(S32 plot, const char* type)
{
   if (!checkPlot(plot)) return false;
   static const struct
   {
      const char* name;
      S32 type;
   } Types[] = {{"Bar", Bar}, {"Filled", Filled}, {"Point", Point}, {"Polyline", Polyline}};
   for (const auto& entry : Types)
      if (!Platform::stringCompare(type, entry.name))
      {
         mPlots[plot].type = entry.type;
         return true;
      }
   return false;
}

bool GuiGraphCtrl::matchScale(const S32* plots, S32 count)
{
   // All ids are checked before any maximum changes, so one bad id leaves every plot as it was.
   for (S32 i = 0; i < count; i++)
      if (!checkPlot(plots[i])) return false;
   F32 max = 0.0f;
   for (S32 i = 0; i < count; i++)
      if (i == 0 || mPlots[plots[i]].max > max) max = mPlots[plots[i]].max;
   for (S32 i = 0; i < count; i++)
      mPlots[plots[i]].max = max;
   return true;
}

void GuiGraphCtrl::sampleAutoPlots()
{
   const U32 now = Sim::getCurrentTime();
   for (S32 i = 0; i < MaxPlots; i++)
   {
      PlotInfo& info = mPlots[i];
      // The unsigned difference cast to S32 stays small across clock wraparound; with interval
      // 100, last sample 120 and now 250, 130 exceeds 100 and a sample is taken.
      if (!info.variable || S32(now - info.lastSample) <= info.interval) continue;
      info.lastSample = now;
      addDatum(i, Con::getFloatVariable(info.variable, 0.0f));
      // Reset so a script can count events between samples.
      Con::setIntVariable(info.variable, 0);
   }
}

void GuiGraphCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const S32 x = offset.x;
   const S32 y = offset.y;
   const S32 w = mBounds.extent.x;
   const S32 h = mBounds.extent.y;

   if (mProfile && mProfile->mBorder) dglDrawRect(RectI(offset, mBounds.extent), mProfile->mBorderColor);

   // Blending is on only for the half-transparent white backdrop and set back to plain replacement
   // afterwards.
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   dglDrawRectFill(updateRect, ColorI(255, 255, 255, 128));
   glDisable(GL_BLEND);
   glBlendFunc(GL_ONE, GL_ZERO);

   sampleAutoPlots();

   glDisable(GL_TEXTURE_2D);
   for (S32 p = 0; p < MaxPlots; p++)
   {
      const PlotInfo& info = mPlots[p];
      const S32 samples = S32(info.values.size());
      if (samples == 0 || w <= 0) continue;
      // Values are scaled so the maximum sits 5% below the top: h 105 and max 10 give scale 10,
      // putting 10 at 100 pixels up.
      const F32 scale = info.max != 0.0f ? F32(h) / (info.max * 1.05f) : 0.0f;
      const S32 bottom = y + h;
      // One sample per column, but never past the samples kept: a control
      // wider than the plot spreads them over its width instead.
      const bool spread = samples < w;
      // With w 200 and 50 samples, samples sit 4 pixels apart; with 300 samples and w 200 only the
      // newest 200 are drawn, one per column, newest at the left.
      const S32 columns = spread ? samples : w;
      auto column = [&](S32 j) { return spread ? S32(F32(w) / F32(samples) * F32(j)) : j; };
      auto height = [&](S32 j) { return bottom - S32(info.values[j] * scale); };

      glColor4f(info.colour.red, info.colour.green, info.colour.blue, info.colour.alpha);
      switch (info.type)
      {
      case Point:
         glBegin(GL_POINTS);
         for (S32 j = 0; j < columns; j++)
            glVertex2i(x + column(j), height(j));
         glEnd();
         break;
      case Polyline:
         glBegin(GL_LINE_STRIP);
         for (S32 j = 0; j < columns; j++)
            glVertex2i(x + column(j), height(j));
         glEnd();
         break;
      case Filled:
         glBegin(GL_QUADS);
         // Each quad fills between two neighbouring samples down to the bottom edge.
         for (S32 j = 0; j + 1 < columns; j++)
         {
            glVertex2i(x + column(j), height(j));
            glVertex2i(x + column(j + 1), height(j + 1));
            glVertex2i(x + column(j + 1), bottom);
            glVertex2i(x + column(j), bottom);
         }
         // The closing quad reads the sample after the last column: only
         // when one is kept.
         if (columns == w && w < samples)
         {
            // Without spreading, column(w) is w, so this quad closes the area at the right edge at
            // the height of sample w.
            glVertex2i(x + column(w - 1), height(w));
            glVertex2i(x + column(w), height(w));
            glVertex2i(x + column(w), bottom);
            glVertex2i(x + column(w - 1), bottom);
         }
         glEnd();
         break;
      case Bar:
         glBegin(GL_QUADS);
         for (S32 j = 0; j < columns; j++)
         {
            // Each bar spans from the previous sample's column to its own, so bars keep the
            // samples' left-to-right order.
            const S32 left = j > 0 ? column(j - 1) : 0;
            glVertex2i(x + left, height(j));
            glVertex2i(x + column(j), height(j));
            glVertex2i(x + column(j), bottom);
            glVertex2i(x + left, bottom);
         }
         glEnd();
         break;
      default:
         break;
      }
   }
   renderChildren(offset, updateRect);
}

ConsoleMethod(GuiGraphCtrl, addDatum, void, 4, 4, "(int plotID, float v)Add a data point to the given plot.")
{
   object->addDatum(dAtoi(argv[2]), F32(dAtof(argv[3])));
}

ConsoleMethod(
    GuiGraphCtrl, getDatum, F32, 4, 4,
    "(int plotID, int samples)Get a data point from the plot specified, samples from the start of the graph.")
{
   // Returns -1 for a bad plot or sample index.
   return object->getDatum(dAtoi(argv[2]), dAtoi(argv[3]));
}

ConsoleMethod(
    GuiGraphCtrl, addAutoPlot, void, 5, 5,
    "(int plotID, string variable, int update)Adds a data point with value variable, every update ms.")
{
   // update is compared against differences of Sim::getCurrentTime between samples.
   object->addAutoPlot(dAtoi(argv[2]), argv[3], dAtoi(argv[4]));
}

ConsoleMethod(GuiGraphCtrl, removeAutoPlot, void, 3, 3,
              "(int plotID)Stops automatic pointing over set interval.")
{
   object->removeAutoPlot(dAtoi(argv[2]));
}

ConsoleMethod(GuiGraphCtrl, setGraphType, void, 4, 4,
              "(int plotID, string graphType)Change GraphType of plot plotID.")
{
   object->setGraphType(dAtoi(argv[2]), argv[3]);
}

ConsoleMethod(
    GuiGraphCtrl, matchScale, void, 3, 8,
    "(int plotID, int plotID, ...)Sets the scale of all specified plots to the maximum scale among them.")
{
   // argc is at most 8, so at most six ids reach this array.
   S32 plots[6];
   const S32 count = argc - 2;
   for (S32 i = 0; i < count; i++)
      plots[i] = dAtoi(argv[i + 2]);
   object->matchScale(plots, count);
}
