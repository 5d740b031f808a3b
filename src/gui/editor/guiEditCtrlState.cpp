#include "gui/editor/guiEditCtrl.h"

// What the rest of the toolkit (tab books and pages) reads of the GUI
// editor, linked into both programs. Nothing here touches an editor object
// itself: the editor's code, which only the game program has, installs the
// hooks.

bool GuiEditCtrl::smEditorActive = false;
GuiEditCtrl* GuiEditCtrl::smCurrentEditor = nullptr;
GuiEditCtrl::Hooks GuiEditCtrl::smHooks = {nullptr, nullptr};

void GuiEditCtrl::setSelection(GuiEditCtrl* editor, GuiControl* control)
{
   if (editor && smHooks.select) smHooks.select(editor, control);
}

bool GuiEditCtrl::isCurrentAddSet(GuiEditCtrl* editor, GuiControl* control)
{
   return editor && smHooks.addSetOf && smHooks.addSetOf(editor) == control;
}
