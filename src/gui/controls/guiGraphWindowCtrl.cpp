/*
 * Draws a coordinate plane and maps between graph coordinates and canvas pixels. onRender stores
 * the control's screen rectangle in mScreenRect and sets mRendered. graphPoint (for clicks) and
 * pointCentre (for plotted points) both work over that rectangle, with min at its left and bottom
 * edges and max at its right and top. The grid is spaced over the inner rectangle the margin
 * leaves, and setX and setY widen min and max by the margin's share so that the given range lands
 * on that inner rectangle. Axes and the line use their own mapping, from the control's corner and
 * unflipped.
 */
#include "gui/controls/guiGraphWindowCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "gui/core/guiCanvas.h"
#include "math/mathTypes.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

#include <cmath>

ImplementConsoleClass(GuiGraphWindowCtrl);
ConsoleClassDoc(GuiGraphWindowCtrl, "A coordinate plane for graphing exercises: a grid, optional axes, "
                                    "plotted points, a line segment and cursor lines that follow the mouse. "
                                    "Clicks are reported to the script method onClick in graph coordinates.");

namespace
{
// Scale of a span over a range; 0 when the range is empty, so a degenerate
// range puts everything on its edge instead of dividing by zero.
F32 scaleOf(F32 span, F32 range)
{
   return range != 0.0f ? span / range : 0.0f;
}

// Pixels are whole numbers well inside S32: anything not finite or far off
// screen is pinned before the conversion.
S32 toPixel(F32 value)
{
   // Example: 3.0e9 becomes 1000000, and an infinity or NaN becomes 0.
   if (!std::isfinite(value)) return 0;
   const F32 limit = 1.0e6f;
   if (value > limit) return S32(limit);
   if (value < -limit) return S32(-limit);
   return S32(value);
}
} // namespace

GuiGraphWindowCtrl::GuiGraphWindowCtrl()
    : mPointIconName(gStringTable->insert("")), mCursorLinesColor(255, 255, 255, 255),
      mGridLinesColor(255, 255, 255, 255), mMargin(0), mRenderAxis(false), mInterval(10.0f),
      mMin(-100.0f, -100.0f), mMax(100.0f, 100.0f), mCursorLinesVisible(true), mScreenRect(0, 0, 0, 0),
      mRendered(false)
{
   for (F32& coordinate : mLine)
      coordinate = 0.0f;
}

void GuiGraphWindowCtrl::initPersistFields()
{
   addGroup("Misc", "Look and range of the graph.");
   addField("pointIcon", TypeFilename, Offset(mPointIconName, GuiGraphWindowCtrl), 1, nullptr,
            "Image file drawn at each plotted point; empty draws points as small squares.");
   addField("cursorLinesColor", TypeColorI, Offset(mCursorLinesColor, GuiGraphWindowCtrl), 1, nullptr,
            "Colour of the lines that run from the mouse to the graph's edges.");
   addField("gridLinesColor", TypeColorI, Offset(mGridLinesColor, GuiGraphWindowCtrl), 1, nullptr,
            "Colour of the grid lines.");
   addField("margin", TypeS32, Offset(mMargin, GuiGraphWindowCtrl), 1, nullptr,
            "Space in pixels between the control's edges and the inner rectangle the grid is spaced over. "
            "Points and clicks use the whole control; setX and setY widen min and max so that their range "
            "spans the inner rectangle.");
   addField("renderAxis", TypeBool, Offset(mRenderAxis, GuiGraphWindowCtrl), 1, nullptr,
            "Draw the x and y axes, 3 pixels wide and from -10 to 10 graph units long, in the profile's border "
            "colour. Unlike the points, the axes and the line are placed from the control's top-left corner "
            "with y growing downwards.");
   addField("interval", TypeF32, Offset(mInterval, GuiGraphWindowCtrl), 1, nullptr,
            "Number of grid cells across the inner rectangle in each direction; 0 gives 10.");
   addField("min", TypePoint2F, Offset(mMin, GuiGraphWindowCtrl), 1, nullptr,
            "Graph coordinates (x y) at the control's left and bottom edges.");
   addField("max", TypePoint2F, Offset(mMax, GuiGraphWindowCtrl), 1, nullptr,
            "Graph coordinates (x y) at the control's right and top edges.");
   endGroup("Misc");
}

void GuiGraphWindowCtrl::setXRange(F32 lo, F32 hi)
{
   Con::printf("[GRAPHWINDOW] setting x-axis range from %f to %f", lo, hi);
   // Example: for a control 220 pixels wide with margin 10 and range 0..200, the inner width is
   // 200 and xinc is 1 unit per pixel. That makes d = 10, so min.x = -10 and max.x = 210 cover the
   // whole 220 pixels at the same scale. A zero inner width gives xinc 0, and lo and hi are stored
   // unchanged.
   const S32 inner = mBounds.extent.x - 2 * mMargin;
   Con::printf("   innerRect.extent.x = %d", inner);
   const F32 xinc = scaleOf(hi - lo, F32(inner));
   Con::printf("   xinc = %f", xinc);
   const F32 d = xinc * F32(mMargin);
   mMin.x = lo - d;
   mMax.x = hi + d;
   Con::printf("   mMin.x = %f", mMin.x);
   Con::printf("   mMax.x = %f", mMax.x);
}

void GuiGraphWindowCtrl::setYRange(F32 lo, F32 hi)
{
   Con::printf("[GRAPHWINDOW] setting y-axis range from %f to %f", lo, hi);
   // The same widening as setXRange, over the height: each end grows by the margin's pixel count
   // times the units per inner pixel.
   const F32 d = scaleOf(hi - lo, F32(mBounds.extent.y - 2 * mMargin)) * F32(mMargin);
   mMin.y = lo - d;
   mMax.y = hi + d;
}

void GuiGraphWindowCtrl::plotPoint(F32 x, F32 y)
{
   mPoints.push_back(Point2F(x, y));
   // Points are kept until clearPoints, and nothing limits how many there are.
   requestRedraw();
}

void GuiGraphWindowCtrl::clearPoints()
{
   Con::printf("[GRAPHWINDOW] clearing points");
   mPoints.clear();
   requestRedraw();
}

void GuiGraphWindowCtrl::setLine(F32 x1, F32 y1, F32 x2, F32 y2)
{
   mLine[0] = x1;
   mLine[1] = y1;
   mLine[2] = x2;
   mLine[3] = y2;
   requestRedraw();
}

bool GuiGraphWindowCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   setActive(true);
   // The icon is loaded only here, so a pointIcon set while the control is awake shows from the
   // next wake. An empty name leaves mPointIcon empty, and points are then drawn as squares.
   if (mPointIconName && mPointIconName[0])
      mPointIcon = TextureManager::loadTexture(mPointIconName, FileTexture, false);
   return true;
}

void GuiGraphWindowCtrl::getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent&)
{
   // The cursor lines stand in for the pointer.
   cursor = nullptr;
   visible = false;
}

Point2I GuiGraphWindowCtrl::pointCentre(const Point2F& graph) const
{
   const RectI& r = mScreenRect;
   const F32 rangeX = mMax.x - mMin.x, rangeY = mMax.y - mMin.y;
   // Example: over a rectangle at (100, 50) sized 200 x 100, with min (-100, -100) and max (100,
   // 100), the graph point (0, 0) lands at x = 100 + 100 * 200 / 200 = 200. Its y is 150 - 100 *
   // 100 / 200 = 100, which is the centre. A zero range puts the point on the left or bottom edge.
   const F32 x = F32(r.point.x) + (rangeX != 0.0f ? (graph.x - mMin.x) * F32(r.extent.x) / rangeX : 0.0f);
   const F32 y =
       F32(r.point.y + r.extent.y) - (rangeY != 0.0f ? (graph.y - mMin.y) * F32(r.extent.y) / rangeY : 0.0f);
   return Point2I(toPixel(x), toPixel(y));
}

Point2F GuiGraphWindowCtrl::graphPoint(const Point2I& canvasPoint)
{
   // Before the first render there is no stored rectangle, so the control's current screen
   // position and size are used.
   if (!mRendered) mScreenRect = RectI(toScreenPoint(Point2I(0, 0)), mBounds.extent);
   const RectI& r = mScreenRect;
   // A zero width or range has no scale: the click then lies at "min".
   const F32 perX = scaleOf(F32(r.extent.x), mMax.x - mMin.x);
   const F32 perY = scaleOf(F32(r.extent.y), mMax.y - mMin.y);
   // This is the inverse of pointCentre. In the example there, canvas point (200, 100) gives perX
   // = 1 and perY = 0.5. So u = -100 + 100 / 1 = 0 and v = -100 + (150 - 100) / 0.5 = 0.
   const F32 u = perX != 0.0f ? mMin.x + F32(canvasPoint.x - r.point.x) / perX : mMin.x;
   const F32 v = perY != 0.0f ? mMin.y + F32(r.point.y + r.extent.y - canvasPoint.y) / perY : mMin.y;
   return Point2F(u, v);
}

void GuiGraphWindowCtrl::onMouseDown(const GuiEvent& event)
{
   const Point2F at = graphPoint(event.mousePoint);
   char u[64], v[64];
   // "%f" gives six decimals, so the script receives text such as "12.500000".
   dSprintf(u, sizeof(u), "%f", at.x);
   dSprintf(v, sizeof(v), "%f", at.y);
   Con::executef(this, 3, "onClick", u, v);
}

void GuiGraphWindowCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const Point2I extent = mBounds.extent;
   // Each render refreshes the rectangle that later clicks and point placement use.
   mScreenRect = RectI(offset, extent);
   mRendered = true;
   const S32 iw = extent.x - 2 * mMargin;
   const S32 ih = extent.y - 2 * mMargin;

   GuiCanvas* canvas = findCanvas();
   const bool haveCursor = canvas != nullptr;
   const Point2I cursor = haveCursor ? canvas->getCursorPos() : Point2I(0, 0);
   // The clip grows by one pixel to the right and below, so lines that end exactly at offset +
   // extent stay inside it. These include the horizontal grid lines and the bottom of the vertical
   // cursor line.
   dglSetClipRect(RectI(offset, extent + Point2I(1, 1)));

   if (mProfile && mProfile->mOpaque) dglDrawRectFill(mScreenRect, mProfile->mFillColor);

   // Grid: "interval" steps across the inner rectangle, lines over the whole control.
   const F32 interval = mInterval != 0.0f ? mInterval : 10.0f;
   // Lines are drawn for every i from 0 while i <= interval + 1, each at the margin plus i * inner
   // size / interval. With interval 10 and an inner width of 200, that gives 12 vertical lines
   // every 20 pixels, starting at the margin.
   for (S32 i = 0; F32(i) <= interval + 1.0f; i++)
   {
      const S32 x = offset.x + mMargin + toPixel(F32(i) * F32(iw) / interval);
      const S32 y = offset.y + mMargin + toPixel(F32(i) * F32(ih) / interval);
      dglDrawLineXY(x, offset.y, x, offset.y + extent.y, mGridLinesColor);
      dglDrawLineXY(offset.x, y, offset.x + extent.x, y, mGridLinesColor);
   }

   // Axes and the line map graph points over the inner size, from the
   // control's corner and unflipped.
   const F32 sx = scaleOf(F32(iw), mMax.x - mMin.x);
   // A zero range gives a scale of 0, so everything mapped with it collapses onto the control's
   // top-left corner.
   const F32 sy = scaleOf(F32(ih), mMax.y - mMin.y);
   auto mapX = [&](F32 u) { return offset.x + toPixel((u - mMin.x) * sx); };
   auto mapY = [&](F32 v) { return offset.y + toPixel((v - mMin.y) * sy); };
   if (mRenderAxis && mProfile)
   {
      const ColorI& color = mProfile->mBorderColor;
      // Three parallel lines at offsets -1, 0 and 1 give the axes their 3-pixel width.
      for (S32 k = -1; k <= 1; k++)
      {
         dglDrawLineXY(mapX(-10.0f), mapY(0.0f) + k, mapX(10.0f), mapY(0.0f) + k, color);
         dglDrawLineXY(mapX(0.0f) + k, mapY(10.0f), mapX(0.0f) + k, mapY(-10.0f), color);
      }
   }
   // The line is drawn only when its endpoints differ, and clearLine's zeros make them equal. Its
   // y values are negated before the unflipped mapping.
   if (hasLine())
      dglDrawLineXY(mapX(mLine[0]), mapY(-mLine[1]), mapX(mLine[2]), mapY(-mLine[3]),
                    ColorI(255, 255, 255, 255));

   // The lines run from the cursor down to the bottom edge and from the left edge across to the
   // cursor. They are drawn only while the cursor is over the control's rectangle.
   if (mCursorLinesVisible && haveCursor && mScreenRect.pointInRect(cursor))
   {
      dglDrawLineXY(cursor.x, cursor.y, cursor.x, offset.y + extent.y, mCursorLinesColor);
      dglDrawLineXY(offset.x, cursor.y, cursor.x, cursor.y, mCursorLinesColor);
   }

   // Points are placed over the whole control, flipped; without an icon a
   // 6 x 6 white square.
   const S32 w = mPointIcon ? S32(mPointIcon.getWidth()) : 6;
   const S32 h = mPointIcon ? S32(mPointIcon.getHeight()) : 6;
   for (const Point2F& point : mPoints)
   {
      const Point2I centre = pointCentre(point);
      // For the 6 x 6 square the corner is centre - 2, so the square covers centre - 2 through
      // centre + 3 in each direction.
      const Point2I corner(centre.x - w / 2 + 1, centre.y - h / 2 + 1);
      if (mPointIcon)
      {
         // The modulation is reset to opaque white so that the icon is drawn in its own colours.
         dglClearBitmapModulation();
         dglSetBitmapModulation(ColorF(1.0f, 1.0f, 1.0f, 1.0f));
         dglDrawBitmap(mPointIcon, corner);
      }
      else
         dglDrawRectFill(RectI(corner, Point2I(w, h)), ColorI(255, 255, 255, 255));
   }

   // The border comes after the points, so it is drawn over them, and the children are drawn last,
   // on top of everything.
   if (mProfile && mProfile->mBorder) dglDrawRect(mScreenRect, mProfile->mBorderColor);
   renderChildren(offset, updateRect);
}

ConsoleMethod(GuiGraphWindowCtrl, setX, void, 4, 4, "(float min, float max)")
{
   object->setXRange(dAtof(argv[2]), dAtof(argv[3]));
}

ConsoleMethod(GuiGraphWindowCtrl, setY, void, 4, 4, "(float min, float max)")
{
   object->setYRange(dAtof(argv[2]), dAtof(argv[3]));
}

ConsoleMethod(GuiGraphWindowCtrl, plotPoint, void, 4, 4, "(float x, float y)")
{
   object->plotPoint(dAtof(argv[2]), dAtof(argv[3]));
}

ConsoleMethod(GuiGraphWindowCtrl, clearPoints, void, 2, 2, "()")
{
   object->clearPoints();
}

ConsoleMethod(GuiGraphWindowCtrl, setCursorLinesVisible, void, 3, 3, "(bool visible)")
{
   // Read as an integer: any nonzero number shows the lines.
   object->setCursorLinesVisible(dAtoi(argv[2]) != 0);
}

ConsoleMethod(GuiGraphWindowCtrl, setLine, void, 6, 6, "(x1, y1, x2, y2)")
{
   object->setLine(dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]), dAtof(argv[5]));
}

ConsoleMethod(GuiGraphWindowCtrl, clearLine, void, 2, 2, "()")
{
   // All zeros make hasLine false, so the line stops being drawn.
   object->setLine(0.0f, 0.0f, 0.0f, 0.0f);
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiGraphWindowCtrl, onClick, "%this, %u, %v", "the control",
                   "When the graph is clicked; %u and %v are the clicked point in graph coordinates.");
