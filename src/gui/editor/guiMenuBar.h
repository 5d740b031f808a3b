#ifndef GUI_EDITOR_GUIMENUBAR_H
#define GUI_EDITOR_GUIMENUBAR_H

// The pull-down menu bar of the in-game editors. Scripts fill it with menus
// and items; it draws the titles in a row, opens a menu as a drop-down list
// when its title is clicked, reports choices through onMenuSelect and
// onMenuItemSelect, and registers keyboard accelerators for items.
//
// While a menu is open two companions exist: a full-screen invisible layer
// that catches clicks outside the menu and lets the pointer slide to other
// titles, and the list of items itself.

#include "console/simObject.h"
#include "gui/controls/guiTextListCtrl.h"
#include "gui/core/guiControl.h"

#include <string>

class GuiMenuBar;

class GuiMenuTextListCtrl : public GuiTextListCtrl
{
   typedef GuiTextListCtrl Parent;

public:
   explicit GuiMenuTextListCtrl(GuiMenuBar* bar) : mMenuBar(bar) {}

   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;
   void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

private:
   // A script may delete the bar while the list is still held by input.
   SimObjectPtr<GuiMenuBar> mMenuBar;
};

class GuiMenuBackgroundCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiMenuBackgroundCtrl(GuiMenuBar* bar, GuiMenuTextListCtrl* list) : mMenuBar(bar), mTextList(list) {}

   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;

private:
   SimObjectPtr<GuiMenuBar> mMenuBar;
   SimObjectPtr<GuiMenuTextListCtrl> mTextList;
};

class GuiMenuBar : public GuiControl
{
   typedef GuiControl Parent;

public:
   struct MenuItem
   {
      std::string text;
      S32 id = 0;
      std::string accelerator;  // empty for none
      U32 acceleratorIndex = 0; // 0 when none is registered
      bool enabled = true;
      bool visible = true;
      S32 bitmapIndex = -1; // -1 none, 0 the check mark
      S32 checkGroup = -1;
      MenuItem* next = nullptr;
   };

   struct Menu
   {
      std::string text;
      S32 id = 0;
      RectI bounds; // title rectangle in bar coordinates
      bool visible = true;
      MenuItem* firstItem = nullptr;
      Menu* next = nullptr;
   };

   GuiMenuBar();
   ~GuiMenuBar() override;

   DeclareConsoleClass(GuiMenuBar);

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onPreRender() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   void buildAcceleratorMap() override;
   void acceleratorKeyPress(U32 index) override;
   void onAction() override;

   // An argument starting with a digit is an id, else a text compared
   // without regard to case; the first match, or null.
   Menu* findMenu(const char* menu);
   MenuItem* findMenuItem(Menu* menu, const char* item);

   void addMenu(const char* text, S32 id);
   void addMenuItem(Menu* menu, const char* text, S32 id, const char* accelerator, S32 checkGroup);
   void removeMenuItem(Menu* menu, MenuItem* item);
   void clearMenuItems(Menu* menu);
   void clearMenus();
   void markLayoutDirty() { mLayoutDirty = true; }

   // Closes the open menu, reporting the list's selected row.
   void closeMenu();
   // The visible title at a local point, or null.
   Menu* findHitMenu(Point2I localPoint);

   Menu* getMenus() const { return mMenuList; }
   Menu* getPressedMenu() const { return mPressedMenu; }
   GuiMenuTextListCtrl* getOpenList() const { return mTextList; }
   S32 getBitmapWidth() const { return mBitmapWidth; }
   S32 getBitmapHeight() const { return mBitmapHeight; }
   // True when bitmap index has its three rectangles in the profile's array.
   bool bitmapUsable(S32 index) const;
   void setPressedAndOver(Menu* menu);

private:
   Menu* mMenuList;
   Menu* mPressedMenu;
   Menu* mMouseOverMenu;
   bool mLayoutDirty;
   U32 mNextAcceleratorIndex;
   S32 mBitmapWidth;
   S32 mBitmapHeight;
   // The open menu's companions; a script may delete them (or the dialog
   // they are pushed as) while the menu is open.
   SimObjectPtr<GuiMenuBackgroundCtrl> mBackground;
   SimObjectPtr<GuiMenuTextListCtrl> mTextList;
};

#endif
