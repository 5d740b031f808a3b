/*
 * Draws a text-free button as outlines over its children, using only the base button's active,
 * hover, pressed and on flags, so it can be laid over other content as a clickable area.
 */
#include "gui/controls/guiBorderButtonCtrl.h"

#include "dgl/dgl.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiBorderButtonCtrl);
ConsoleClassDoc(
    GuiBorderButtonCtrl,
    "A button without text drawn only as outlines in the profile's highlight text colour: one line while the "
    "mouse is over it, two while pressed or on. Laid over a picture to make it clickable.");

void GuiBorderButtonCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // An inactive button, or one with no profile, draws no outlines at all.
   if (mProfile && mActive)
   {
      const ColorI& color = mProfile->fontColorHL();
      const Point2I& extent = mBounds.extent;
      // The hover outline is inset 2 pixels; a 40x20 button gets a 36x16 rectangle at (2, 2).
      if (mMouseOver) dglDrawRect(RectI(offset.x + 2, offset.y + 2, extent.x - 4, extent.y - 4), color);
      if (mStateOn || mDepressed)
      {
         dglDrawRect(RectI(offset, extent), color);
         dglDrawRect(RectI(offset.x + 1, offset.y + 1, extent.x - 2, extent.y - 2), color);
      }
   }
   renderChildren(offset, updateRect);
}
