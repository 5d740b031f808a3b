/*
 * Opens a speech bubble showing the label's text when the label is clicked. openPopup builds a
 * dialog layer, a bubble and a formatted text control, pushes the dialog onto the canvas and locks
 * the mouse to this label, so the next click closes the bubble. closePopup undoes those steps and
 * deletes the parts. onSleep and onRemove also call closePopup, so no bubble outlives the label.
 */
#include "gui/controls/guiBubbleTextCtrl.h"

#include <cstring>

#include "gui/controls/guiMLTextCtrl.h"
#include "gui/core/guiCanvas.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiBubbleTextCtrl);
ConsoleClassDoc(GuiBubbleTextCtrl, "A text label that opens a speech bubble showing its text as formatted "
                                   "text where it is clicked; the next click anywhere closes it. The bubble is "
                                   "a 300 by 55 pixel control of profile GuiBubblePopupProfile holding a formatted "
                                   "text of GuiBubbleTextProfile, on a dialog layer of GuiModelessDialogProfile; "
                                   "a missing one falls back as for any control without a profile.");

GuiBubbleTextCtrl::GuiBubbleTextCtrl() : mPopupOpen(false) {}

void GuiBubbleTextCtrl::onRemove()
{
   // Tears the bubble down before the label is unregistered.
   closePopup();
   Parent::onRemove();
}

void GuiBubbleTextCtrl::onSleep()
{
   // Nothing else could close the bubble once this label sleeps.
   closePopup();
   Parent::onSleep();
}

void GuiBubbleTextCtrl::onMouseDown(const GuiEvent& event)
{
   // Because the mouse is locked while the bubble is open, this click may have landed anywhere; it
   // only closes the bubble.
   if (mPopupOpen)
   {
      closePopup();
      return;
   }
   openPopup(event.mousePoint);
}

namespace
{
// A registered control of class T with the named profile (the default
// profile rule applies when there is none) and the given bounds; null when
// it cannot be registered.
template <class T> T* makePart(const char* profileName, const RectI& bounds)
{
   T* control = new T;
   control->setControlProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject(profileName)));
   control->mBounds = bounds;
   // A control that fails to register is deleted here, so callers only ever see null or a
   // registered control.
   if (!control->registerObject())
   {
      delete control;
      return nullptr;
   }
   return control;
}
} // namespace

void GuiBubbleTextCtrl::openPopup(const Point2I& point)
{
   GuiCanvas* canvas = findCanvas();
   if (!canvas) return;
   // The dialog layer covers 640x480 and grows with the canvas, because of its width and height
   // sizing rules.
   mDialog = makePart<GuiControl>("GuiModelessDialogProfile", RectI(0, 0, 640, 480));
   if (mDialog)
   {
      mDialog->mHorizSizing = horizResizeWidth;
      mDialog->mVertSizing = vertResizeHeight;
   }
   // Created with zero size; it is resized at the click point once its contents are in.
   mBubble = makePart<GuiControl>("GuiBubblePopupProfile", RectI(0, 0, 0, 0));
   mBubbleText = makePart<GuiMLTextCtrl>("GuiBubbleTextProfile", RectI(2, 2, 296, 51));
   // Set before the check so closePopup, which returns early when the flag is clear, still deletes
   // the parts that were made.
   mPopupOpen = true;
   if (!mDialog || !mBubble || !mBubbleText)
   {
      Con::errorf("GuiBubbleTextCtrl::onMouseDown - cannot make the bubble.");
      closePopup();
      return;
   }
   mBubbleText->setText(mText, U32(strlen(mText)));
   mBubble->addObject(mBubbleText);
   mDialog->addObject(mBubble);
   // The bubble's top-left corner is at the click point; its 300x55 size leaves the text a 2-pixel
   // margin (296x51).
   mBubble->resize(point, Point2I(300, 55));
   canvas->pushDialog(mDialog, 0);
   // Locks the mouse so the next click, wherever it lands, reaches this label's onMouseDown.
   mouseLock();
}

void GuiBubbleTextCtrl::closePopup()
{
   // Repeated calls, such as onSleep followed by onRemove, do nothing after the first.
   if (!mPopupOpen) return;
   mPopupOpen = false;
   mouseUnlock();
   if (mDialog)
      if (GuiCanvas* canvas = dynamic_cast<GuiCanvas*>(mDialog->getParent())) canvas->popDialog(mDialog);
   // Children are detached from their parents before each part is deleted.
   if (mDialog && mBubble) mDialog->removeObject(mBubble);
   if (mBubble && mBubbleText) mBubble->removeObject(mBubbleText);
   if (mBubbleText) mBubbleText->deleteObject();
   if (mBubble) mBubble->deleteObject();
   if (mDialog) mDialog->deleteObject();
   mBubbleText = nullptr;
   mBubble = nullptr;
   mDialog = nullptr;
}
