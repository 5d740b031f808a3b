/*
 * Holds one height from 0 to 1 per evenly spaced control point, draws them as red squares over the
 * FilterCurve curve and a pale diagonal, and lets a press pick the nearest point and a drag set
 * its height. matchCount, run on wake and before every frame, keeps the list length equal to
 * controlPoints by resetting to the diagonal on any mismatch, so set, which updates both, is the
 * way to keep new values. Releasing the mouse runs the control's console command, and the script
 * methods read, replace or reset the values.
 */
#include "gui/editor/guiFilterCtrl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "editors/filterCurve.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiFilterCtrl);
ConsoleClassDoc(GuiFilterCtrl,
                "An editor of a response curve: control points spread evenly from left to right, each "
                "dragged up and down between 0 and 1, drawn as a smooth curve over the straight diagonal.");

// Starts with seven points on the diagonal: 0, 1/6, and so on up to 1.
GuiFilterCtrl::GuiFilterCtrl() : mControlPoints(7), mCurKnot(0)
{
   identity();
}

void GuiFilterCtrl::initPersistFields()
{
   addField("controlPoints", TypeS32, Offset(mControlPoints, GuiFilterCtrl), 1, nullptr,
            "Number of control points on the curve. When it differs from the number of filter entries, the "
            "filter is reset to the straight line from 0 to 1: set filter after it.");
   addField("filter", TypeF32Vector, Offset(mFilter, GuiFilterCtrl), 1, nullptr,
            "Height of each control point, 0 to 1, from left to right.");
}

F32 GuiFilterCtrl::filterValue(F32 t) const
{
   return FilterCurve::evaluate(mFilter, t);
}

void GuiFilterCtrl::set(const F32* values, U32 count)
{
   mFilter.setSize(count);
   for (U32 i = 0; i < count; i++)
      mFilter[i] = values[i];
   // Keeping the count in step stops the next matchCount from discarding these values.
   mControlPoints = S32(count);
}

void GuiFilterCtrl::identity()
{
   // A negative count counts as zero and leaves the list empty.
   const U32 count = mControlPoints > 0 ? U32(mControlPoints) : 0;
   mFilter.setSize(count);
   for (U32 i = 0; i < count; i++)
      mFilter[i] = count > 1 ? F32(i) / F32(count - 1) : 0.0f;
}

bool GuiFilterCtrl::matchCount()
{
   const U32 wanted = mControlPoints > 0 ? U32(mControlPoints) : 0;
   if (wanted == mFilter.size()) return false;
   identity();
   return true;
}

bool GuiFilterCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   matchCount();
   return true;
}

void GuiFilterCtrl::onPreRender()
{
   matchCount();
}

void GuiFilterCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const S32 x = offset.x, y = offset.y;
   const S32 w = mBounds.extent.x, h = mBounds.extent.y;
   const RectI rect(offset, mBounds.extent);
   dglDrawRectFill(rect, ColorI(255, 255, 255));
   dglDrawRect(rect, ColorI(0, 0, 0));

   glColor3f(0.9f, 0.9f, 0.9f);
   glBegin(GL_LINES);
   glVertex2i(x + 2, y + h - 2);
   glVertex2i(x + w - 2, y + 2);
   glEnd();

   glColor3f(0.4f, 0.4f, 0.4f);
   glBegin(GL_LINE_STRIP);
   // One vertex per pixel column inside a 2-pixel margin: with w 104, i runs 0 to 99 and t from 0
   // to 0.99; value 1 lands at y + 2 and value 0 at y + h - 2.
   for (S32 i = 0; i <= w - 5; i++)
   {
      const F32 value = filterValue(F32(i) / F32(w - 4));
      glVertex2i(x + 2 + i, y + 2 + S32((1.0f - value) * F32(h - 4)));
   }
   glEnd();

   // A single point has no spacing: no point is drawn.
   const S32 n = S32(mFilter.size());
   if (n > 1)
   {
      const F32 spacing = F32(w - 4) / F32(n - 1);
      for (S32 i = 0; i < n; i++)
      {
         const S32 px = S32(F32(x) + spacing * F32(i));
         // The square's top edge is at y for value 1 and at y + h - 4 for value 0.
         const S32 py = S32(F32(y + h - 4) - F32(h - 4) * mFilter[i]);
         dglDrawRectFill(RectI(px, py, 5, 5), ColorI(255, 0, 0, 255));
      }
   }
   renderChildren(offset, updateRect);
}

void GuiFilterCtrl::setPointFromMouse(const GuiEvent& event)
{
   if (mCurKnot < 0 || mCurKnot >= S32(mFilter.size())) return;
   const Point2I local = toLocalPoint(event.mousePoint);
   const S32 h = mBounds.extent.y;
   if (h <= 0) return;
   // The height comes from the clamped local y: with h 100, y 25 gives 0.75, and any point above
   // or below the control gives 1 or 0.
   const S32 ly = local.y < 0 ? 0 : (local.y > h ? h : local.y);
   mFilter[mCurKnot] = 1.0f - F32(ly) / F32(h);
}

void GuiFilterCtrl::onMouseDown(const GuiEvent& event)
{
   // The lock keeps drags and the release coming here even when the mouse leaves the control.
   mouseLock();
   setFirstResponder();
   const S32 n = S32(mFilter.size());
   if (n < 1) return;
   const Point2I local = toLocalPoint(event.mousePoint);
   S32 index = 0;
   if (n > 1)
   {
      const F32 spacing = F32(mBounds.extent.x - 4) / F32(n - 1);
      // Rounds to the nearest point: w 104 and five points give spacing 25, so x 37 picks point 1
      // and x 38 picks point 2.
      index = spacing > 0.0f ? S32(std::floor((F32(local.x) + spacing / 2.0f) / spacing)) : 0;
   }
   // Near the right edge the nearest point can lie past the last one.
   mCurKnot = index < 0 ? 0 : (index >= n ? n - 1 : index);
   setPointFromMouse(event);
}

void GuiFilterCtrl::onMouseDragged(const GuiEvent& event)
{
   setPointFromMouse(event);
}

void GuiFilterCtrl::onMouseUp(const GuiEvent&)
{
   mouseUnlock();
   if (mConsoleCommand && mConsoleCommand[0]) Con::evaluate(mConsoleCommand);
}

ConsoleMethod(GuiFilterCtrl, getValue, const char*, 2, 2,
              "Return a tuple containing all the values in the filter.")
{
   // Static, so the returned text is overwritten by the next call; values go in as "%1.5f " until
   // one more would not fit with its terminator.
   static char buffer[512];
   buffer[0] = 0;
   U32 length = 0;
   for (F32 value : object->get())
   {
      char item[64];
      const S32 n = std::snprintf(item, sizeof(item), "%1.5f ", value);
      if (n <= 0 || length + U32(n) >= sizeof(buffer)) break;
      std::memcpy(buffer + length, item, size_t(n) + 1);
      length += U32(n);
   }
   return buffer;
}

ConsoleMethod(
    GuiFilterCtrl, setValue, void, 3, 20,
    "(f1, f2, ...)Reset the filter to use the specified points, spread equidistantly across the domain.")
{
   Vector<F32> values;
   // A single value argument is handed whole to FilterCurve::set; two or more are each read as one
   // number.
   if (argc == 3)
   {
      // Any length: the text is split in place of a fixed buffer.
      FilterCurve curve;
      curve.set(argv[2]);
      values = curve.values;
   }
   else
      for (S32 i = 2; i < argc; i++)
         values.push_back(Platform::stringToFloat(argv[i]));
   object->set(values.address(), values.size());
}

ConsoleMethod(GuiFilterCtrl, identity, void, 2, 2, "Reset the filtering.")
{
   object->identity();
}
