#ifndef GUI_CONTROLS_GUIGRAPHWINDOWCTRL_H
#define GUI_CONTROLS_GUIGRAPHWINDOWCTRL_H

// A coordinate plane for graphing exercises: a grid, optional axes, plotted
// points, one line segment and cursor lines that follow the mouse. Clicks
// are reported to scripts ("onClick") in graph coordinates. "min" and "max"
// are the graph coordinates at the control's left/bottom and right/top edges.

#include "core/color.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "gui/core/guiControl.h"
#include "math/mPoint.h"

class GuiGraphWindowCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiGraphWindowCtrl();

   DeclareConsoleClass(GuiGraphWindowCtrl);
   static void initPersistFields();

   void getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent& event) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onMouseDown(const GuiEvent& event) override;

   // The range lo..hi falls on the inner rectangle's edges; the stored
   // "min"/"max" also cover the margins.
   void setXRange(F32 lo, F32 hi);
   void setYRange(F32 lo, F32 hi);
   void plotPoint(F32 x, F32 y);
   void clearPoints();
   void setLine(F32 x1, F32 y1, F32 x2, F32 y2);
   void setCursorLinesVisible(bool visible) { mCursorLinesVisible = visible; }

   // Graph coordinates of a canvas point, with the rectangle of the last
   // render (the control's screen rectangle before the first).
   Point2F graphPoint(const Point2I& canvasPoint);
   // Canvas point of a plotted point's centre over that rectangle.
   Point2I pointCentre(const Point2F& graph) const;

   U32 getPointCount() const { return mPoints.size(); }
   bool hasLine() const { return mLine[0] != mLine[2] || mLine[1] != mLine[3]; }

   InternedString mPointIconName;
   ColorI mCursorLinesColor;
   ColorI mGridLinesColor;
   S32 mMargin;
   bool mRenderAxis;
   F32 mInterval; // grid steps across the inner rectangle
   Point2F mMin;
   Point2F mMax;

private:
   TextureRef mPointIcon;
   Vector<Point2F> mPoints;
   bool mCursorLinesVisible;
   F32 mLine[4]; // x1, y1, x2, y2
   RectI mScreenRect;
   bool mRendered;
};

#endif
