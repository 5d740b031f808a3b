#ifndef GUI_EDITOR_GUIEDITCTRL_H
#define GUI_EDITOR_GUIEDITCTRL_H

// The in-game GUI editor, as far as the rest of the toolkit sees it: while
// one is awake it is the current editor and the editor counts as active; it
// keeps the control being edited (the root), the add set (the control whose
// children are being edited) and the selection. Controls that react to a
// press inside the editor (tab books and pages) make their pick the
// selection through setSelection.

#include "gui/core/guiControl.h"

class GuiEditCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiEditCtrl();
   ~GuiEditCtrl() override;

   DeclareConsoleClass(GuiEditCtrl);

   bool onWake() override;
   void onSleep() override;
   void onDeleteNotify(SimObject* object) override;

   // True while an editor is awake; the current editor is then that one.
   static bool isEditorActive() { return smEditorActive; }
   static GuiEditCtrl* getCurrentEditor() { return smCurrentEditor; }

   // The root becomes the add set too; the selection is emptied.
   void setRoot(GuiControl* root);
   GuiControl* getRoot() const { return mRootControl; }
   // A different add set empties the selection ("onClearSelected").
   void setCurrentAddSet(GuiControl* control);
   GuiControl* getCurrentAddSet() const { return mAddParent; }

   // "onClearSelected", selection emptied; the root becomes the add set,
   // any other control that is not locked is selected ("onAddSelected").
   void setSelection(GuiControl* control);
   // The same on the given editor; nothing without one.
   static void setSelection(GuiEditCtrl* editor, GuiControl* control);
   const Vector<GuiControl*>& getSelection() const { return mSelection; }

private:
   void clearSelection(bool notifyScript);

   SimObjectPtr<GuiControl> mRootControl;
   SimObjectPtr<GuiControl> mAddParent;
   // Each selected control is watched, so a deleted one leaves the list.
   Vector<GuiControl*> mSelection;

   static bool smEditorActive;
   static GuiEditCtrl* smCurrentEditor;
};

#endif
