#ifndef GUI_EDITOR_GUICONTROLLISTPOPUP_H
#define GUI_EDITOR_GUICONTROLLISTPOPUP_H

// The GUI editor's menu of new controls: once added it lists the name of
// every registered GUI control class, sorted.

#include "gui/controls/guiPopUpCtrl.h"

class GuiControlListPopUp : public GuiPopUpMenuCtrl
{
   typedef GuiPopUpMenuCtrl Parent;

public:
   DeclareConsoleClass(GuiControlListPopUp);

   bool onAdd() override;
};

#endif
