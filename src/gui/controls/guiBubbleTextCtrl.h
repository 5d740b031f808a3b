#ifndef GUI_CONTROLS_GUIBUBBLETEXTCTRL_H
#define GUI_CONTROLS_GUIBUBBLETEXTCTRL_H

// A text label that opens a speech bubble with its text (as markup) where
// it is clicked; the next click anywhere closes the bubble again. Sleeping
// or deleting the label closes an open bubble the same way.

#include "console/simObject.h"
#include "gui/controls/guiTextCtrl.h"

class GuiMLTextCtrl;

class GuiBubbleTextCtrl : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   GuiBubbleTextCtrl();

   DeclareConsoleClass(GuiBubbleTextCtrl);

   void onRemove() override;
   void onSleep() override;
   void onMouseDown(const GuiEvent& event) override;

   bool isPopupOpen() const { return mPopupOpen; }
   GuiControl* getDialog() const { return mDialog; }
   GuiControl* getBubble() const { return mBubble; }
   GuiMLTextCtrl* getBubbleText() const { return mBubbleText; }

private:
   void openPopup(const Point2I& point);
   // Pops the dialog and deletes the text, the bubble and the dialog.
   void closePopup();

   bool mPopupOpen;
   // Weak: the canvas or a script may delete them first.
   SimObjectPtr<GuiControl> mDialog;
   SimObjectPtr<GuiControl> mBubble;
   SimObjectPtr<GuiMLTextCtrl> mBubbleText;
};

#endif
