#ifndef GUI_CONTROLS_GUIRADIOCTRL_H
#define GUI_CONTROLS_GUIRADIOCTRL_H

// A check box of the radio type: a click turns it on and turns off the
// radio siblings of its group under the same parent.

#include "gui/controls/guiCheckBoxCtrl.h"

class GuiRadioCtrl : public GuiCheckBoxCtrl
{
   typedef GuiCheckBoxCtrl Parent;

public:
   GuiRadioCtrl();

   DeclareConsoleClass(GuiRadioCtrl);
};

#endif
