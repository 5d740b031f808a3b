/*
 * Fills the strip white and draws black ticks every 10 pixels of content, shifted by the scroll
 * position of the GuiScrollCtrl named in refCtrl so they stay over the same content while it
 * scrolls.
 */
#include "gui/editor/guiEditorRuler.h"

#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "gui/containers/guiScrollCtrl.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiEditorRuler);
ConsoleClassDoc(GuiEditorRuler, "A ruler strip for the GUI editor with a mark every 10 pixels that follows "
                                "the scrolling of a scroll control; horizontal when wider than tall.");

GuiEditorRuler::GuiEditorRuler() : mRefCtrl(nullptr) {}

void GuiEditorRuler::initPersistFields()
{
   addField("refCtrl", TypeString, Offset(mRefCtrl, GuiEditorRuler), 1, nullptr,
            "Name of the GuiScrollCtrl whose scrolling the ruler follows; empty keeps it still.");
}

void GuiEditorRuler::onPreRender()
{
   // Redrawn each frame, since the scroll control's position can change without the ruler being
   // told.
   requestRedraw();
}

void GuiEditorRuler::onRender(Point2I offset, const RectI& updateRect)
{
   dglDrawRectFill(updateRect, ColorI(255, 255, 255, 255));

   // The content's offset: negative once the content is scrolled.
   Point2I scrolled(0, 0);
   if (mRefCtrl && mRefCtrl[0])
      if (GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(Sim::findObject(mRefCtrl)))
         scrolled = scroll->getChildPosition();

   const S32 width = getExtent().x, height = getExtent().y;
   const bool horizontal = width > height && width != 0;
   // A vertical strip of zero height has nothing to draw; so does a 0 by 0 one, which counts as
   // vertical.
   if (!horizontal && height == 0) return;
   const S32 shift = horizontal ? scrolled.x : scrolled.y;
   const S32 length = horizontal ? width : height;
   const ColorI black(0, 0, 0, 255);
   // Ticks at multiples of 10 whose place v + shift lies on the ruler.
   S32 first = -shift;
   // Rounds -shift up to the next multiple of 10: shift -25 gives 30, drawn at 5; shift 25 gives
   // -20, also drawn at 5.
   first = first >= 0 ? (first + 9) / 10 * 10 : -(-first / 10 * 10);
   for (S32 v = first; v + shift < length; v += 10)
   {
      // Every tick ends 10 pixels from the edge; starting at 1 for multiples of 100, 4 for
      // multiples of 20 and 6 otherwise makes those ticks longer.
      const S32 start = v % 100 == 0 ? 1 : v % 20 == 0 ? 4 : 6;
      if (horizontal)
         dglDrawLineXY(offset.x + v + shift, offset.y + start, offset.x + v + shift, offset.y + 10, black);
      else
         dglDrawLineXY(offset.x + start, offset.y + v + shift, offset.x + 10, offset.y + v + shift, black);
   }
}
