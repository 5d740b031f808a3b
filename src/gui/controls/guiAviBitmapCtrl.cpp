#include "gui/controls/guiAviBitmapCtrl.h"

#include "console/consoleTypes.h"

ImplementConsoleClass(GuiAviBitmapCtrl);

GuiAviBitmapCtrl::GuiAviBitmapCtrl() : mDone(true) {}

void GuiAviBitmapCtrl::initPersistFields()
{
   addGroup("Misc");
   addField("done", TypeBool, Offset(mDone, GuiAviBitmapCtrl));
   endGroup("Misc");
}
