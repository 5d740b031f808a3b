/*
 * Differs from its GuiCheckBoxCtrl base only in the button type its constructor sets.
 */
#include "gui/controls/guiRadioCtrl.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiRadioCtrl);
ConsoleClassDoc(GuiRadioCtrl, "A check box that acts as a radio button: turning it on turns off the other "
                              "radio buttons of its group under the same parent.");

GuiRadioCtrl::GuiRadioCtrl()
{
   mButtonType = ButtonTypeRadio;
}
