#include "gui/editor/guiEditCtrl.h"

#include "console/console.h"
#include "platform/platformString.h"

ImplementConsoleClass(GuiEditCtrl);

bool GuiEditCtrl::smEditorActive = false;
GuiEditCtrl* GuiEditCtrl::smCurrentEditor = nullptr;

GuiEditCtrl::GuiEditCtrl()
{
   mActive = true;
}

GuiEditCtrl::~GuiEditCtrl()
{
   if (smCurrentEditor == this)
   {
      smCurrentEditor = nullptr;
      smEditorActive = false;
   }
}

bool GuiEditCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   smEditorActive = true;
   smCurrentEditor = this;
   // Waking activates the editor afresh: no selection, the add set is
   // chosen again by the next press.
   mActive = true;
   clearSelection(true);
   mAddParent = nullptr;
   return true;
}

void GuiEditCtrl::onSleep()
{
   if (smCurrentEditor == this)
   {
      smEditorActive = false;
      smCurrentEditor = nullptr;
   }
   Parent::onSleep();
}

void GuiEditCtrl::onDeleteNotify(SimObject* object)
{
   // Only the selection is watched (the root and add set are weak
   // pointers); a group does not watch its members.
   mSelection.remove(static_cast<GuiControl*>(object));
}

void GuiEditCtrl::clearSelection(bool notifyScript)
{
   if (notifyScript) Con::executef(this, 1, "onClearSelected");
   for (GuiControl* control : mSelection)
      clearNotify(control);
   mSelection.clear();
}

void GuiEditCtrl::setRoot(GuiControl* root)
{
   mRootControl = root;
   mAddParent = root;
   clearSelection(true);
}

void GuiEditCtrl::setCurrentAddSet(GuiControl* control)
{
   if (control == mAddParent) return;
   clearSelection(true);
   mAddParent = control;
}

void GuiEditCtrl::setSelection(GuiControl* control)
{
   clearSelection(true);
   if (!control) return;
   if (control == mRootControl)
   {
      mAddParent = control;
      return;
   }
   if (control->isLocked()) return;
   mSelection.push_back(control);
   deleteNotify(control);
   char id[16];
   dSprintf(id, sizeof(id), "%d", S32(control->getId()));
   Con::executef(this, 2, "onAddSelected", id);
}

void GuiEditCtrl::setSelection(GuiEditCtrl* editor, GuiControl* control)
{
   if (editor) editor->setSelection(control);
}
