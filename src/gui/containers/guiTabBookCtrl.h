#ifndef GUI_CONTAINERS_GUITABBOOKCTRL_H
#define GUI_CONTAINERS_GUITABBOOKCTRL_H

// Shows one of its tab pages at a time beside a strip of tabs, one tab per
// page labelled with the page's text; clicking a tab selects its page.
// Pages fill the book outside the strip. A profile with exactly three
// bitmap pieces skins the tabs (0 active, 1 other, 2 hovered).

#include "core/tVector.h"
#include "gui/core/guiControl.h"

class GuiTabPageCtrl;

class GuiTabBookCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum TabPosition
   {
      AlignTop = 0,
      AlignBottom = 1,
   };

   GuiTabBookCtrl();
   ~GuiTabBookCtrl() override;

   DeclareConsoleClass(GuiTabBookCtrl);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   // Pages taken out of the book leave the page list too.
   void removeObject(SimObject* object) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void childResized(GuiControl* child) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onPreRender() override;
   void onChildRemoved(GuiControl* child) override;
   void onChildAdded(GuiControl* child) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   void onMouseDownEditor(const GuiEvent& event, Point2I offset) override;

   // Shows the page, hides the others and tells scripts ("onTabSelected").
   void selectPage(GuiTabPageCtrl* page);
   // Creates, registers and adds a page (which is then selected).
   void addNewPage();

   // The page whose tab holds the point (book coordinates); null between
   // or beyond the tabs.
   GuiTabPageCtrl* findHitTab(const Point2I& point);
   // Tabs that fit in the strip; 0 for a tab width of 0 or less.
   S32 getTabSlotCount() const;

   GuiTabPageCtrl* getActivePage() const { return mActivePage; }
   GuiTabPageCtrl* getHoverPage() const { return mHoverTab; }
   const Vector<GuiTabPageCtrl*>& getPages() const { return mPages; }
   const RectI& getTabRect() const { return mTabRect; }
   const RectI& getPageRect() const { return mPageRect; }

   S32 mTabPosition;
   S32 mTabHeight;
   S32 mTabWidth;

private:
   // Strip and page area from the current extent and fields.
   void computeRects();
   // A changed position, height or width lays the book out again.
   void checkTabGeometry();
   void dropPage(GuiControl* child);

   Vector<GuiTabPageCtrl*> mPages; // in the order added
   GuiTabPageCtrl* mActivePage;
   GuiTabPageCtrl* mHoverTab;
   S32 mLastTabPosition;
   S32 mLastTabHeight;
   S32 mLastTabWidth;
   RectI mTabRect;
   RectI mPageRect;
};

#endif
