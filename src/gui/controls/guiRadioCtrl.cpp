#include "gui/controls/guiRadioCtrl.h"

ImplementConsoleClass(GuiRadioCtrl);

GuiRadioCtrl::GuiRadioCtrl()
{
   mButtonType = ButtonTypeRadio;
}
