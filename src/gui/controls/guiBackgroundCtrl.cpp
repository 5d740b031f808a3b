#include "gui/controls/guiBackgroundCtrl.h"

ImplementConsoleClass(GuiBackgroundCtrl);

void GuiBackgroundCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   renderChildren(offset, updateRect);
}
