/*
 * Draws only its children, with no background, border or fill of its own, and otherwise behaves as
 * a plain control.
 */
#include "gui/controls/guiBackgroundCtrl.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiBackgroundCtrl);
ConsoleClassDoc(GuiBackgroundCtrl, "An invisible parent that draws its children and nothing of its own, used "
                                   "to group controls without a background.");

void GuiBackgroundCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   renderChildren(offset, updateRect);
}
