/*
 * Implements a pull-down menu bar whose menus and items are singly linked lists kept in insertion
 * order. A lookup text that starts with a digit is matched against ids, and any other text against
 * titles without regard to case. Pressing a title makes it the pressed menu, and onAction then
 * reports onMenuSelect and builds a list of the visible items. That list sits in a frame on a
 * background control that covers the canvas, pushed one layer above the bar. closeMenu deletes
 * those companions and reports onMenuItemSelect for the selected row; clicks, Return and Escape on
 * the companions all end there, and Escape or an outside click clears the selection first. Script
 * callbacks may delete the bar or change its menus, so each callback is followed by a check of
 * isRemoved or of the state it relied on.
 */
#include "gui/editor/guiMenuBar.h"

#include "console/console.h"
#include "dgl/dgl.h"
#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformString.h"
#include "sim/actionMap.h"
#include "console/consoleDoc.h"

#include <cstdlib>

ImplementConsoleClass(GuiMenuBar);
ConsoleClassDoc(GuiMenuBar, "The pull-down menu bar of the in-game editors. Scripts fill it with menus and "
                            "items; it opens a menu when its title is clicked, reports choices through "
                            "onMenuSelect and onMenuItemSelect and gives items keyboard shortcuts.");

namespace
{
// Texts may hold any byte; one above 127 is no digit.
bool beginsWithDigit(const char* text)
{
   // An empty text reads its terminator here, so it never counts as beginning with a digit.
   const U8 c = U8(text[0]);
   return c >= '0' && c <= '9';
}

void reportMenuSelect(GuiMenuBar* bar, const GuiMenuBar::Menu* menu)
{
   // Sixteen bytes hold any S32 in decimal with its sign and terminator.
   char menuId[16];
   dSprintf(menuId, sizeof(menuId), "%d", menu->id);
   Con::executef(bar, 3, "onMenuSelect", menuId, menu->text.c_str());
}

void reportItemSelect(GuiMenuBar* bar, const GuiMenuBar::Menu* menu, const GuiMenuBar::MenuItem* item)
{
   char menuId[16];
   dSprintf(menuId, sizeof(menuId), "%d", menu->id);
   char itemId[16];
   dSprintf(itemId, sizeof(itemId), "%d", item->id);
   Con::executef(bar, 5, "onMenuItemSelect", menuId, menu->text.c_str(), itemId, item->text.c_str());
}
} // namespace

// ---------------------------------------------------------------------------
// Menus and items

GuiMenuBar::GuiMenuBar()
    : mMenuList(nullptr), mPressedMenu(nullptr), mMouseOverMenu(nullptr), mLayoutDirty(true),
      mNextAcceleratorIndex(0), mBitmapWidth(0), mBitmapHeight(0), mBackground(nullptr), mTextList(nullptr)
{
}

GuiMenuBar::~GuiMenuBar()
{
   clearMenus();
}

GuiMenuBar::Menu* GuiMenuBar::findMenu(const char* menu)
{
   if (beginsWithDigit(menu))
   {
      // atoi reads only the leading digits, so "12abc" finds id 12; with duplicate ids or titles
      // the earliest menu in the list wins.
      const S32 id = std::atoi(menu);
      for (Menu* walk = mMenuList; walk; walk = walk->next)
         if (walk->id == id) return walk;
      return nullptr;
   }
   for (Menu* walk = mMenuList; walk; walk = walk->next)
      if (!dStricmp(walk->text.c_str(), menu)) return walk;
   return nullptr;
}

GuiMenuBar::MenuItem* GuiMenuBar::findMenuItem(Menu* menu, const char* item)
{
   if (beginsWithDigit(item))
   {
      const S32 id = std::atoi(item);
      for (MenuItem* walk = menu->firstItem; walk; walk = walk->next)
         if (walk->id == id) return walk;
      return nullptr;
   }
   for (MenuItem* walk = menu->firstItem; walk; walk = walk->next)
      if (!dStricmp(walk->text.c_str(), item)) return walk;
   return nullptr;
}

void GuiMenuBar::addMenu(const char* text, S32 id)
{
   Menu* menu = new Menu;
   menu->text = text;
   menu->id = id;
   // Appending at the tail keeps the bar's left-to-right order equal to the order of the addMenu
   // calls.
   Menu** tail = &mMenuList;
   while (*tail)
      tail = &(*tail)->next;
   *tail = menu;
   mLayoutDirty = true;
}

void GuiMenuBar::addMenuItem(Menu* menu, const char* text, S32 id, const char* accelerator, S32 checkGroup)
{
   MenuItem* item = new MenuItem;
   item->text = text;
   item->id = id;
   // A null accelerator leaves the item's accelerator text as constructed.
   if (accelerator) item->accelerator = accelerator;
   item->checkGroup = checkGroup;
   // An item whose text starts with '-' is a separator and can never be chosen; onRenderCell draws
   // a line for it when its text is exactly "-" and it has no accelerator.
   item->enabled = text[0] != '-';
   MenuItem** tail = &menu->firstItem;
   while (*tail)
      tail = &(*tail)->next;
   *tail = item;
}

void GuiMenuBar::removeMenuItem(Menu* menu, MenuItem* item)
{
   // Walking the link pointers unlinks the head and inner items the same way; an item not in this
   // menu is neither unlinked nor deleted.
   for (MenuItem** link = &menu->firstItem; *link; link = &(*link)->next)
      if (*link == item)
      {
         *link = item->next;
         delete item;
         return;
      }
}

void GuiMenuBar::clearMenuItems(Menu* menu)
{
   // Each call matches the head at once, so emptying the menu is linear in its items.
   while (menu->firstItem)
      removeMenuItem(menu, menu->firstItem);
}

void GuiMenuBar::clearMenus()
{
   // An open list refers to the menu that goes.
   if (mTextList)
   {
      // Without a selected row, closeMenu closes the list and reports no item.
      mTextList->setSelectedCell(Point2I(-1, -1));
      closeMenu();
   }
   while (Menu* menu = mMenuList)
   {
      clearMenuItems(menu);
      mMenuList = menu->next;
      delete menu;
      mLayoutDirty = true;
   }
   // Both pointers would otherwise refer to deleted menus.
   mPressedMenu = nullptr;
   mMouseOverMenu = nullptr;
}

bool GuiMenuBar::bitmapUsable(S32 index) const
{
   if (index < 0 || !mProfile) return false;
   // Each bitmap index takes three consecutive rects (normal, highlighted, inactive), so index i
   // needs 3i+3 of them; for example, 6 rects allow indices 0 and 1 but not 2. S64 keeps the
   // product from overflowing for large indices.
   return S64(index) * 3 + 3 <= S64(mProfile->mBitmapArrayRects.size());
}

// ---------------------------------------------------------------------------
// Wake, layout and drawing

bool GuiMenuBar::onWake()
{
   if (!Parent::onWake()) return false;
   // Reset on each wake, then set to the largest width and height over all rects; onAction sizes
   // the bitmap column from them and onRenderCell centres bitmaps in it.
   mBitmapWidth = 0;
   mBitmapHeight = 0;
   if (mProfile)
   {
      mProfile->sliceBitmapArray();
      for (const RectI& rect : mProfile->mBitmapArrayRects)
      {
         if (rect.extent.x > mBitmapWidth) mBitmapWidth = rect.extent.x;
         if (rect.extent.y > mBitmapHeight) mBitmapHeight = rect.extent.y;
      }
   }
   return true;
}

void GuiMenuBar::onSleep()
{
   if (mTextList)
   {
      // Going to sleep closes any open list without reporting an item.
      mTextList->setSelectedCell(Point2I(-1, -1));
      closeMenu();
   }
   Parent::onSleep();
}

void GuiMenuBar::onPreRender()
{
   Parent::onPreRender();
   // Layout is redone only after something marked it dirty: adding a menu, clearing menus,
   // renaming, or changing visibility.
   if (!mLayoutDirty) return;
   mLayoutDirty = false;
   GFont* font = mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr;
   S32 x = 0;
   for (Menu* menu = mMenuList; menu; menu = menu->next)
   {
      if (!menu->visible) continue;
      // Twelve pixels of padding, six on each side to match the text offset in onRender; a title
      // 40 wide gets a box 52 wide and the next title starts 52 further right. Hidden menus take
      // no space.
      const S32 width = (font ? S32(font->getStrWidth(menu->text.c_str())) : 0) + 12;
      // One pixel is left free above and below each title box.
      menu->bounds.set(x, 1, width, mBounds.extent.y - 2);
      x += width;
   }
   // After a relayout no title stays pressed or highlighted.
   mPressedMenu = nullptr;
   mMouseOverMenu = nullptr;
}

void GuiMenuBar::onRender(Point2I offset, const RectI& updateRect)
{
   if (!mProfile)
   {
      // Without a profile there is no font or colour, so only children are drawn.
      renderChildren(offset, updateRect);
      return;
   }
   if (mProfile->mOpaque) dglDrawRectFill(RectI(offset, mBounds.extent), mProfile->mFillColor);
   GFont* font = mProfile->mFont;
   for (Menu* menu = mMenuList; menu; menu = menu->next)
   {
      if (!menu->visible) continue;
      RectI box(menu->bounds.point + offset, menu->bounds.extent);
      // A pressed title is sunken; a hovered one is raised only while no title is pressed.
      if (menu == mPressedMenu)
         renderSunkenBox(box, mProfile);
      else if (menu == mMouseOverMenu && !mPressedMenu)
         renderRaisedBox(box, mProfile);
      if (font)
      {
         // Centres the text vertically: a box 20 high with a font 14 high puts the text 4 pixels
         // down.
         const Point2I at(box.point.x + 6, box.point.y + (box.extent.y - S32(font->getHeight()) + 2) / 2);
         dglSetBitmapModulation(mProfile->fontColor().toColorF());
         dglDrawText(font, at, menu->text.c_str(), mProfile->mFontColors);
      }
   }
   renderChildren(offset, updateRect);
}

// ---------------------------------------------------------------------------
// Pointer on the bar

GuiMenuBar::Menu* GuiMenuBar::findHitMenu(Point2I localPoint)
{
   // Returns the first visible menu in list order whose box holds the point, or null.
   for (Menu* menu = mMenuList; menu; menu = menu->next)
      if (menu->visible && menu->bounds.pointInRect(localPoint)) return menu;
   return nullptr;
}

void GuiMenuBar::setPressedAndOver(Menu* menu)
{
   mPressedMenu = menu;
   mMouseOverMenu = menu;
}

void GuiMenuBar::onMouseMove(const GuiEvent& event)
{
   Menu* hit = findHitMenu(toLocalPoint(event.mousePoint));
   // A redraw is asked for only when the highlighted title changes.
   if (hit != mMouseOverMenu)
   {
      mMouseOverMenu = hit;
      requestRedraw();
   }
}

void GuiMenuBar::onMouseLeave(const GuiEvent&)
{
   if (mMouseOverMenu) requestRedraw();
   mMouseOverMenu = nullptr;
}

void GuiMenuBar::onMouseDown(const GuiEvent& event)
{
   // A press outside every title leaves no pressed menu, and onAction then returns at once.
   setPressedAndOver(findHitMenu(toLocalPoint(event.mousePoint)));
   requestRedraw();
   onAction();
}

void GuiMenuBar::onMouseDragged(const GuiEvent& event)
{
   Menu* hit = findHitMenu(toLocalPoint(event.mousePoint));
   // setPressedAndOver keeps the hover equal to the pressed menu, so dragging within one title
   // does nothing and dragging off all titles clears both.
   if (hit == mMouseOverMenu) return;
   setPressedAndOver(hit);
   requestRedraw();
   onAction();
}

void GuiMenuBar::onMouseUp(const GuiEvent&)
{
   // Release only unsinks the title; an open list stays open.
   mPressedMenu = nullptr;
   requestRedraw();
}

// ---------------------------------------------------------------------------
// Opening and closing a menu

void GuiMenuBar::onAction()
{
   if (!mPressedMenu) return;
   Menu* menu = mPressedMenu;
   reportMenuSelect(this, menu);
   // The script may have changed the menus or deleted the bar (input holds
   // it).
   if (isRemoved() || mPressedMenu != menu) return;

   // A menu with no visible items, a bar off any canvas, or a list already open leaves nothing
   // opened and nothing pressed.
   bool anyVisible = false;
   for (MenuItem* item = menu->firstItem; item; item = item->next)
      anyVisible |= item->visible;
   GuiCanvas* canvas = findCanvas();
   if (!anyVisible || !canvas || mTextList)
   {
      mPressedMenu = nullptr;
      return;
   }

   // Without a font both widths stay zero and every cell is three pixels high.
   GFont* font = mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr;
   S32 widestText = 0;
   S32 widestAccelerator = 0;
   for (MenuItem* item = menu->firstItem; item; item = item->next)
   {
      if (!item->visible || !font) continue;
      const S32 text = S32(font->getStrWidth(item->text.c_str()));
      if (text > widestText) widestText = text;
      const S32 accelerator = S32(font->getStrWidth(item->accelerator.c_str()));
      if (accelerator > widestAccelerator) widestAccelerator = accelerator;
   }
   // Accelerator, two bitmap widths, six pixels and the item text: bitmaps 16 wide, text 80 and
   // accelerators 30 give cells 148 wide.
   const Point2I cell(widestAccelerator + 2 * mBitmapWidth + 6 + widestText,
                      (font ? S32(font->getHeight()) : 0) + 3);

   mTextList = new GuiMenuTextListCtrl(this);
   mTextList->setControlProfile(mProfile);
   mTextList->setCellSize(cell);
   mTextList->mColumnOffsets.clear();
   // Three columns: the bitmap code, the item text after the bitmap column, and the accelerator
   // five pixels past the widest text.
   mTextList->mColumnOffsets.push_back(-1);
   mTextList->mColumnOffsets.push_back(mBitmapWidth + 1);
   mTextList->mColumnOffsets.push_back(mBitmapWidth + widestText + 5);

   S32 row = 0;
   for (MenuItem* item = menu->firstItem; item; item = item->next)
   {
      if (!item->visible) continue;
      // Code 1 means no bitmap and n+2 means bitmap n; onRenderCell subtracts 2 again. Codes never
      // use 0, which would end the row text at its first byte.
      const char code = bitmapUsable(item->bitmapIndex) ? char(item->bitmapIndex + 2) : char(1);
      std::string text(1, code);
      text += '\t';
      text += item->text;
      text += '\t';
      text += item->accelerator;
      // Row ids are visible row numbers from 0, which closeMenu maps back to items by counting
      // visible items in order.
      mTextList->addEntry(row, text.c_str());
      if (!item->enabled) mTextList->setEntryActive(row, false);
      row++;
   }
   // List height is one cell per visible item.
   const Point2I listExtent(cell.x, cell.y * row);

   mBackground = new GuiMenuBackgroundCtrl(this, mTextList);
   mBackground->setControlProfile(mProfile);
   // The background covers the whole canvas so that a click outside the list reaches it and closes
   // the menu.
   mBackground->mBounds = RectI(Point2I(0, 0), canvas->getExtent());

   GuiControl* frame = new GuiControl;
   frame->setControlProfile(mProfile);
   const Point2I title = toScreenPoint(menu->bounds.point);
   // The frame starts 2 pixels below the title and leaves a 3-pixel border on every side of the
   // list.
   frame->mBounds.set(title.x, title.y + menu->bounds.extent.y + 2, listExtent.x + 6, listExtent.y + 6);
   mTextList->mBounds = RectI(Point2I(3, 3), listExtent);

   mTextList->registerObject();
   mBackground->registerObject();
   frame->registerObject();
   mBackground->addObject(frame);
   // Deleting the background is then meant to take the frame and list with it; closeMenu deletes
   // the list on its own only when no background is left.
   frame->addObject(mTextList);

   // One layer above the bar, so the background gets input first; its onMouseMove searches from
   // the layer below for the bar.
   canvas->pushDialog(mBackground, getLayer() + 1);
   // Waking gives the list the font's own row height; the menu's is fixed.
   if (mTextList)
   {
      mTextList->setCellSize(cell);
      mTextList->resize(Point2I(3, 3), listExtent);
      // As first responder the list gets the key presses that onKeyDown handles.
      mTextList->setFirstResponder();
   }
}

void GuiMenuBar::closeMenu()
{
   GuiMenuTextListCtrl* list = mTextList;
   GuiMenuBackgroundCtrl* background = mBackground;
   // Cleared before any deletion, so a call made while deleting sees no open menu.
   mTextList = nullptr;
   mBackground = nullptr;
   // A script may have deleted the companions; what is left still goes.
   const S32 row = list ? list->getSelectedCell().y : -1;
   if (background)
   {
      if (GuiCanvas* canvas = findCanvas()) canvas->popDialog(background);
      background->deleteObject();
   }
   else if (list)
      list->deleteObject();
   // Nothing was open, so the pressed menu is left as it is and nothing is reported.
   if (!list && !background) return;

   Menu* menu = mPressedMenu;
   mPressedMenu = nullptr;
   // No selection (Escape, outside click) closes without a report.
   if (row < 0 || !menu) return;
   S32 visibleRow = 0;
   // Counts visible items in list order as onAction numbered rows: with A shown, B hidden and C
   // shown, row 1 is C. A disabled match reports nothing.
   for (MenuItem* item = menu->firstItem; item; item = item->next)
   {
      if (!item->visible) continue;
      if (visibleRow++ != row) continue;
      if (item->enabled) reportItemSelect(this, menu, item);
      return;
   }
}

// ---------------------------------------------------------------------------
// Accelerators

void GuiMenuBar::buildAcceleratorMap()
{
   Parent::buildAcceleratorMap();
   GuiCanvas* canvas = findCanvas();
   // Indices start at 1 because 0 marks an item without a registered key and acceleratorKeyPress
   // ignores it.
   mNextAcceleratorIndex = 1;
   for (Menu* menu = mMenuList; menu; menu = menu->next)
      for (MenuItem* item = menu->firstItem; item; item = item->next)
      {
         // Every item is reset first, so only items registered on this pass keep an index.
         item->acceleratorIndex = 0;
         if (item->accelerator.empty() || !canvas) continue;
         U32 modifiers = 0, objectType = 0, keyCode = 0;
         // A text that does not parse, or names no key, registers nothing.
         if (!ActionMap::parseEventDescriptor(item->accelerator.c_str(), modifiers, objectType, keyCode) ||
             objectType != SI_KEY || keyCode == 0)
            continue;
         canvas->addAcceleratorKey(this, mNextAcceleratorIndex, keyCode, modifiers);
         // Registered items get consecutive indices in menu and item order.
         item->acceleratorIndex = mNextAcceleratorIndex++;
      }
}

void GuiMenuBar::acceleratorKeyPress(U32 index)
{
   if (index == 0) return;
   for (Menu* menu = mMenuList; menu; menu = menu->next)
   {
      if (!menu->visible) continue;
      for (MenuItem* item = menu->firstItem; item; item = item->next)
      {
         if (item->acceleratorIndex != index) continue;
         // onMenuSelect is reported first, as it is when the menu is opened by a click.
         reportMenuSelect(this, menu);
         if (isRemoved()) return;
         // The script may have changed the menus: the item must still be there.
         for (Menu* walk = mMenuList; walk; walk = walk->next)
            for (MenuItem* still = walk->firstItem; still; still = still->next)
               if (walk == menu && still == item && item->visible && item->enabled)
               {
                  reportItemSelect(this, menu, item);
                  return;
               }
         // Only the first item holding the index is acted on.
         return;
      }
   }
}

// ---------------------------------------------------------------------------
// Companions of an open menu

void GuiMenuBackgroundCtrl::onMouseDown(const GuiEvent&)
{
   // A click outside the list chooses nothing.
   if (mTextList) mTextList->setSelectedCell(Point2I(-1, -1));
   if (GuiMenuBar* bar = mMenuBar)
   {
      // The hold keeps the bar alive through closeMenu, which deletes this background; only the
      // local bar is used after it.
      SimObjectHold hold(bar);
      bar->closeMenu();
   }
}

void GuiMenuBackgroundCtrl::onMouseMove(const GuiEvent& event)
{
   GuiCanvas* canvas = findCanvas();
   GuiMenuBar* bar = mMenuBar;
   if (!canvas || !bar) return;
   // Searches for the control under the pointer from the layer just below this background, where
   // the bar lies.
   GuiControl* under = canvas->findHitControl(event.mousePoint, getLayer() - 1);
   if (under != bar) return;
   GuiMenuBar::Menu* hit = bar->findHitMenu(bar->toLocalPoint(event.mousePoint));
   // Only a different visible title switches menus: with File open, moving onto Edit closes File
   // and opens Edit.
   if (!hit || hit == bar->getPressedMenu()) return;
   if (mTextList) mTextList->setSelectedCell(Point2I(-1, -1));
   // Input holds this control, not the bar: onMenuSelect may delete the
   // bar or its dialog. Closing deletes this control: only locals from here.
   SimObjectHold hold(bar);
   bar->closeMenu();
   // onMenuSelect is not reached until onAction, so this guards against a delete during
   // closeMenu's own report.
   if (bar->isRemoved()) return;
   bar->setPressedAndOver(hit);
   bar->requestRedraw();
   bar->onAction();
}

void GuiMenuBackgroundCtrl::onMouseDragged(const GuiEvent& event)
{
   // Dragging across titles switches menus just as moving does.
   onMouseMove(event);
}

void GuiMenuTextListCtrl::onMouseDown(const GuiEvent& event)
{
   // The parent selects the clicked row; closing then reports that row's item.
   Parent::onMouseDown(event);
   if (isRemoved()) return;
   if (GuiMenuBar* bar = mMenuBar)
   {
      SimObjectHold hold(bar);
      bar->closeMenu();
   }
}

void GuiMenuTextListCtrl::onMouseUp(const GuiEvent& event)
{
   // The press closed the menu (and deleted this list) unless a script
   // kept it from doing so.
   if (isRemoved()) return;
   // Releasing over the list picks the row under the pointer, so a press on the title, a drag and
   // a release choose an item.
   onMouseDown(event);
}

bool GuiMenuTextListCtrl::onKeyDown(const GuiEvent& event)
{
   // Keys with modifiers, or any key while takesInput is false, go to the parent's handling, such
   // as moving the selection.
   if (!takesInput() || event.modifier != 0) return Parent::onKeyDown(event);
   // Input holds this list, not the bar that onMenuItemSelect may delete.
   GuiMenuBar* bar = mMenuBar;
   SimObjectHold hold(bar);
   switch (event.keyCode)
   {
   case KEY_RETURN:
      // Return closes and reports the selected row, if any.
      if (bar) bar->closeMenu();
      return true;
   case KEY_ESCAPE:
      // Escape clears the selection so the close reports nothing.
      setSelectedCell(Point2I(-1, -1));
      if (bar) bar->closeMenu();
      return true;
   default:
      return Parent::onKeyDown(event);
   }
}

void GuiMenuTextListCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
   const char* text = getRowText(cell.y);
   // A row whose text is empty draws nothing.
   if (!text[0]) return;
   // text[1] is the tab after the code byte; text+2 is exactly "-\t" when the item text is "-" and
   // the accelerator is empty, and such a row gets a grey line over a white one across the cell.
   if (text[1] && !Platform::stringCompare(text + 2, "-\t"))
   {
      const S32 middle = offset.y + mCellSize.y / 2;
      dglDrawLineXY(offset.x, middle, offset.x + mCellSize.x, middle, ColorI(128, 128, 128, 255));
      dglDrawLineXY(offset.x, middle + 1, offset.x + mCellSize.x, middle + 1, ColorI(255, 255, 255, 255));
   }
   else
      Parent::onRenderCell(offset, cell, selected, mouseOver);

   const S32 code = U8(text[0]);
   // Code 1 is a row without a bitmap.
   if (code < 2 || !mProfile) return;
   // Inactive rows use the third rect, selected or hovered rows the second, others the first: code
   // 3 (bitmap 1) selected gives index 4.
   const S32 index =
       3 * (code - 2) + (!isEntryActive(getRowId(cell.y)) ? 2 : (selected || mouseOver ? 1 : 0));
   if (index >= S32(mProfile->mBitmapArrayRects.size())) return;
   const RectI& rect = mProfile->mBitmapArrayRects[index];
   if (!mMenuBar) return;
   // The rect is centred within the bar's largest bitmap size.
   const Point2I at(offset.x + (mMenuBar->getBitmapWidth() - rect.extent.x) / 2,
                    offset.y + (mMenuBar->getBitmapHeight() - rect.extent.y) / 2);
   // Cleared so the bitmap keeps its own colours after the text modulation.
   dglClearBitmapModulation();
   dglDrawBitmapSR(mProfile->mTextureHandle, at, rect);
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(GuiMenuBar, clearMenus, void, 2, 2, "() - clears all the menus from the menu bar.")
{
   object->clearMenus();
}

ConsoleMethod(GuiMenuBar, addMenu, void, 4, 4,
              "(string menuText, int menuId) - adds a new menu to the menu bar.")
{
   // A title starting with a digit could never be found, because findMenu would read it as an id.
   if (beginsWithDigit(argv[2]))
   {
      Con::errorf("Cannot add menu %s (id = %s).  First character of a menu's text cannot be a digit.",
                  argv[2], argv[3]);
      return;
   }
   object->addMenu(argv[2], std::atoi(argv[3]));
}

ConsoleMethod(
    GuiMenuBar, addMenuItem, void, 5, 7,
    "(string menu, string menuItemText, int menuItemId, string accelerator = NULL, int checkGroup = -1) "
    "- adds a menu item to the specified menu.  The menu argument can be either the text of a menu or "
    "its id.")
{
   // Item texts follow the same rule, for findMenuItem.
   if (beginsWithDigit(argv[3]))
   {
      Con::errorf(
          "Cannot add menu item %s (id = %s).  First character of a menu item's text cannot be a digit.",
          argv[3], argv[4]);
      return;
   }
   GuiMenuBar::Menu* menu = object->findMenu(argv[2]);
   if (!menu)
   {
      Con::errorf("Cannot find menu %s for addMenuItem.", argv[2]);
      return;
   }
   // An empty accelerator argument counts as none, and a missing check group defaults to -1.
   const char* accelerator = argc > 5 && argv[5][0] ? argv[5] : nullptr;
   object->addMenuItem(menu, argv[3], std::atoi(argv[4]), accelerator, argc > 6 ? std::atoi(argv[6]) : -1);
}

namespace
{
// The menu and item of a method's arguments 2 and 3, or null after the
// method's error.
GuiMenuBar::MenuItem* findItemFor(GuiMenuBar* bar, const char** argv, const char* method,
                                  GuiMenuBar::Menu** menuOut = nullptr)
{
   GuiMenuBar::Menu* menu = bar->findMenu(argv[2]);
   if (!menu)
   {
      Con::errorf("Cannot find menu %s for %s.", argv[2], method);
      return nullptr;
   }
   GuiMenuBar::MenuItem* item = bar->findMenuItem(menu, argv[3]);
   if (!item)
   {
      Con::errorf("Cannot find menu item %s for %s.", argv[3], method);
      return nullptr;
   }
   if (menuOut) *menuOut = menu;
   return item;
}

GuiMenuBar::Menu* findMenuFor(GuiMenuBar* bar, const char** argv, const char* method)
{
   GuiMenuBar::Menu* menu = bar->findMenu(argv[2]);
   if (!menu) Con::errorf("Cannot find menu %s for %s.", argv[2], method);
   return menu;
}
} // namespace

ConsoleMethod(
    GuiMenuBar, setMenuItemEnable, void, 5, 5,
    "(string menu, string menuItem, bool enabled) - sets the menu item to enabled or disabled based on "
    "the enable parameter.  The specified menu and menu item can either be text or ids.")
{
   if (GuiMenuBar::MenuItem* item = findItemFor(object, argv, "setMenuItemEnable"))
      item->enabled = Platform::stringToBool(argv[4]);
}

ConsoleMethod(
    GuiMenuBar, setMenuItemChecked, void, 5, 5,
    "(string menu, string menuItem, bool checked) - sets the menu item bitmap to a check mark, which "
    "must be the first element in the bitmap array.  Any other menu items in the menu with the same "
    "check group become unchecked if they are checked.")
{
   GuiMenuBar::Menu* menu = nullptr;
   GuiMenuBar::MenuItem* item = findItemFor(object, argv, "setMenuItemChecked", &menu);
   if (!item) return;
   const bool checked = Platform::stringToBool(argv[4]);
   // Checking an item takes the check mark (bitmap 0) off other items of its group; group -1 joins
   // none. Items of the group with other bitmaps are left as they are.
   if (checked && item->checkGroup != -1)
      for (GuiMenuBar::MenuItem* walk = menu->firstItem; walk; walk = walk->next)
         if (walk->checkGroup == item->checkGroup && walk->bitmapIndex == 0) walk->bitmapIndex = -1;
   // Unchecking sets -1 even when the item showed some other bitmap.
   item->bitmapIndex = checked ? 0 : -1;
}

ConsoleMethod(GuiMenuBar, setMenuText, void, 4, 4,
              "(string menu, string newMenuText) - sets the text of the specified menu to the new string.")
{
   // The new title follows addMenu's rule against a leading digit.
   if (beginsWithDigit(argv[3]))
   {
      Con::errorf("Cannot name menu %s to %s.  First character of a menu's text cannot be a digit.", argv[2],
                  argv[3]);
      return;
   }
   if (GuiMenuBar::Menu* menu = findMenuFor(object, argv, "setMenuText"))
   {
      menu->text = argv[3];
      // A new title changes its width and every later title's position.
      object->markLayoutDirty();
   }
}

ConsoleMethod(GuiMenuBar, setMenuVisible, void, 4, 4,
              "(string menu, bool visible) - sets the whether or not to display the specified menu.")
{
   if (GuiMenuBar::Menu* menu = findMenuFor(object, argv, "setMenuVisible"))
   {
      // A hidden title takes no space and cannot be hit.
      menu->visible = Platform::stringToBool(argv[3]);
      object->markLayoutDirty();
      object->requestRedraw();
   }
}

ConsoleMethod(
    GuiMenuBar, setMenuItemText, void, 5, 5,
    "(string menu, string menuItem, string newMenuItemText) - sets the text of the specified menu item "
    "to the new string.")
{
   if (beginsWithDigit(argv[4]))
   {
      Con::errorf("Cannot name menu item %s to %s.  First character of a menu item's text cannot be a digit.",
                  argv[3], argv[4]);
      return;
   }
   // No relayout is needed: item widths are measured each time a menu opens.
   if (GuiMenuBar::MenuItem* item = findItemFor(object, argv, "setMenuItemText")) item->text = argv[4];
}

ConsoleMethod(
    GuiMenuBar, setMenuItemVisible, void, 5, 5,
    "(string menu, string menuItem, bool isVisible) - sets the specified menu item to be either visible "
    "or not.")
{
   if (GuiMenuBar::MenuItem* item = findItemFor(object, argv, "setMenuItemVisible"))
      item->visible = Platform::stringToBool(argv[4]);
}

ConsoleMethod(
    GuiMenuBar, setMenuItemBitmap, void, 5, 5,
    "(string menu, string menuItem, int bitmapIndex) - sets the specified menu item bitmap index in the "
    "bitmap array.  Setting the item's index to -1 will remove any bitmap.")
{
   // An index that bitmapUsable rejects, -1 or any other, makes the row draw without a bitmap.
   if (GuiMenuBar::MenuItem* item = findItemFor(object, argv, "setMenuItemBitmap"))
      item->bitmapIndex = std::atoi(argv[4]);
}

ConsoleMethod(GuiMenuBar, removeMenuItem, void, 4, 4,
              "(string menu, string menuItem) - removes the specified menu item from the menu.")
{
   GuiMenuBar::Menu* menu = nullptr;
   if (GuiMenuBar::MenuItem* item = findItemFor(object, argv, "removeMenuItem", &menu))
      object->removeMenuItem(menu, item);
}

ConsoleMethod(GuiMenuBar, clearMenuItems, void, 3, 3,
              "(string menu) - removes all the menu items from the specified menu.")
{
   if (GuiMenuBar::Menu* menu = findMenuFor(object, argv, "clearMenuItems")) object->clearMenuItems(menu);
}

ConsoleMethod(GuiMenuBar, removeMenu, void, 3, 3,
              "(string menu) - removes the specified menu from the menu bar.")
{
   // The title stays on the bar.
   if (GuiMenuBar::Menu* menu = findMenuFor(object, argv, "removeMenu"))
   {
      // With no items left, onAction will not open this menu.
      object->clearMenuItems(menu);
      object->markLayoutDirty();
   }
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiMenuBar, onMenuSelect, "%this, %menuId, %menuText", "the menu bar",
                   "When a menu is opened.");
ConsoleCallbackDoc(GuiMenuBar, onMenuItemSelect, "%this, %menuId, %menuText, %itemId, %itemText",
                   "the menu bar", "When an item of an open menu is chosen.");
