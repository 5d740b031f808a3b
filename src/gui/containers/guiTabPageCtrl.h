#ifndef GUI_CONTAINERS_GUITABPAGECTRL_H
#define GUI_CONTAINERS_GUITABPAGECTRL_H

// One page of a tab book; its text is the tab's label. Keeps the keyboard
// focus inside itself like a window, and Ctrl+Tab steps to the next page of
// its book.

#include "gui/controls/guiTextCtrl.h"

class GuiTabPageCtrl : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   GuiTabPageCtrl();

   DeclareConsoleClass(GuiTabPageCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   GuiControl* findHitControl(const Point2I& point, S32 initialLayer = -1) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDownEditor(const GuiEvent& event, Point2I offset) override;
   GuiControl* findPrevFocusable(GuiControl* current, bool firstCall = true) override;
   GuiControl* findNextFocusable(GuiControl* current, bool firstCall = true) override;
   bool onKeyDown(const GuiEvent& event) override;

   // Brings the page to the front of its parent and gives the focus back
   // to the control it remembers.
   void selectPage();

   // The page's place in its book's page list (set by the book); -1 outside
   // a book.
   S32 getPageIndex() const { return mTabIndex; }
   void setPageIndex(S32 index) { mTabIndex = index; }

private:
   S32 mTabIndex;
};

#endif
