/*
 * Drives the menu bar through script and simulated input on the container fixture's canvas. Script
 * callbacks append "menu" and "item" entries to $log, so each test compares the sequence recorded.
 * The helper item looks a menu item up by its menu and its text or id. openMenu runs onPreRender
 * to lay out the titles, then presses 2 pixels inside a title, which opens the list that
 * getOpenList returns. The tests cover refused digit-led names, check groups, rows mapped onto
 * visible items, keys that close the menu, empty menus, bitmap rows, accelerators and clicks
 * through the canvas.
 */
#include "gui/guiContainerFixture.h"

#include "gui/editor/guiMenuBar.h"

#include <string>

// A menu bar across the top of an 800 x 600 canvas; its callbacks append
// to $log ("menu <id> <text>;" and "item <menu id> <item id> <item text>;").
class GuiMenuBarTest : public GuiContainerTest
{
protected:
   GuiMenuBar* bar = nullptr;

   void SetUp() override
   {
      GuiContainerTest::SetUp();
      eval("function Bar::onMenuSelect(%this, %id, %text) { $log = $log @ \"menu \" @ %id @ \" \" @ %text @ "
           "\";\"; }"
           "function Bar::onMenuItemSelect(%this, %mid, %mtext, %iid, %itext)"
           "{ $log = $log @ \"item \" @ %mid @ \" \" @ %iid @ \" \" @ %itext @ \";\"; }");
      // The bar is named "Bar", so the script functions in that namespace receive its callbacks.
      bar = makeControl<GuiMenuBar>(0, 0, 800, 20, content, "Bar");
      ASSERT_NE(bar, nullptr);
      ASSERT_TRUE(bar->isAwake());
   }

   static std::string log() { return Con::getVariable("$log"); }
   static void clearLog() { Con::setVariable("$log", ""); }

   // Returns null when the menu is missing instead of passing null on to findMenuItem.
   GuiMenuBar::MenuItem* item(const char* menu, const char* text)
   {
      GuiMenuBar::Menu* found = bar->findMenu(menu);
      return found ? bar->findMenuItem(found, text) : nullptr;
   }

   // Lays the titles out and presses the title of menu.
   void openMenu(const char* menu)
   {
      // onPreRender comes first so that the title bounds read below have been laid out.
      bar->onPreRender();
      GuiMenuBar::Menu* found = bar->findMenu(menu);
      ASSERT_NE(found, nullptr);
      const Point2I title = bar->toScreenPoint(found->bounds.point) + Point2I(2, 2);
      bar->onMouseDown(mouse(title.x, title.y));
   }
};

TEST_F(GuiMenuBarTest, MenusAndItemsAreFoundByIdOrTextAndDigitsAreRefused)
{
   // A menu whose text starts with a digit is refused, and no menu is added.
   eval("Bar.addMenu(\"1File\", 1);");
   EXPECT_TRUE(
       printed("Cannot add menu 1File (id = 1).  First character of a menu's text cannot be a digit."));
   EXPECT_EQ(bar->getMenus(), nullptr);

   // "1" finds menu id 1 and "file" finds "File". "2nd" is refused, and "Edit" does not exist yet.
   eval("Bar.addMenu(\"File\", 1);"
        "Bar.addMenuItem(\"1\", \"Open\", 10);"
        "Bar.addMenuItem(\"file\", \"Save\", 11, \"ctrl s\");"
        "Bar.addMenuItem(\"File\", \"-\", 12);"
        "Bar.addMenuItem(\"File\", \"\xC3\xA9\", 13);"
        "Bar.addMenuItem(\"File\", \"2nd\", 14);"
        "Bar.addMenuItem(\"Edit\", \"Cut\", 15);");
   EXPECT_TRUE(printed(
       "Cannot add menu item 2nd (id = 14).  First character of a menu item's text cannot be a digit."));
   EXPECT_TRUE(printed("Cannot find menu Edit for addMenuItem."));

   // Items are found case-insensitively or by id. "-" becomes a disabled separator, while an item
   // starting with a non-ASCII byte stays enabled.
   ASSERT_NE(item("File", "open"), nullptr);
   EXPECT_EQ(item("File", "11"), item("file", "Save"));
   EXPECT_EQ(item("File", "Save")->accelerator, "ctrl s");
   ASSERT_NE(item("File", "-"), nullptr);
   EXPECT_FALSE(item("File", "-")->enabled);
   ASSERT_NE(item("File", "\xC3\xA9"), nullptr);
   EXPECT_TRUE(item("File", "\xC3\xA9")->enabled);
   EXPECT_EQ(item("File", "2nd"), nullptr);

   // A missing item and a rename that starts with a digit each print a message. The removal
   // succeeds.
   eval("Bar.setMenuItemText(\"File\", \"Nope\", \"x\");"
        "Bar.setMenuText(\"File\", \"9x\");"
        "Bar.removeMenuItem(\"File\", \"Open\");");
   EXPECT_TRUE(printed("Cannot find menu item Nope for setMenuItemText."));
   EXPECT_TRUE(printed("Cannot name menu File to 9x.  First character of a menu's text cannot be a digit."));
   EXPECT_EQ(item("File", "Open"), nullptr);
}

TEST_F(GuiMenuBarTest, CheckingAnItemUnchecksItsGroupOnly)
{
   // The fifth argument is the group: A and B share group 2 and C has none. Checking B unchecks A
   // but not C. bitmapIndex is 0 when checked and -1 when not.
   eval("Bar.addMenu(\"View\", 2);"
        "Bar.addMenuItem(\"View\", \"A\", 1, \"\", 2);"
        "Bar.addMenuItem(\"View\", \"B\", 2, \"\", 2);"
        "Bar.addMenuItem(\"View\", \"C\", 3);"
        "Bar.setMenuItemChecked(\"View\", \"A\", true);"
        "Bar.setMenuItemChecked(\"View\", \"C\", true);"
        "Bar.setMenuItemChecked(\"View\", \"B\", true);");
   EXPECT_EQ(item("View", "A")->bitmapIndex, -1);
   EXPECT_EQ(item("View", "B")->bitmapIndex, 0);
   EXPECT_EQ(item("View", "C")->bitmapIndex, 0);
   eval("Bar.setMenuItemChecked(\"View\", \"B\", false);");
   EXPECT_EQ(item("View", "B")->bitmapIndex, -1);
   EXPECT_EQ(item("View", "C")->bitmapIndex, 0);
}

TEST_F(GuiMenuBarTest, ChoosingARowReportsTheVisibleItemAtItsPlace)
{
   // A is hidden, so the list has two rows and the second row is C, with id 3.
   eval("Bar.addMenu(\"File\", 1);"
        "Bar.addMenuItem(\"File\", \"A\", 1);"
        "Bar.addMenuItem(\"File\", \"B\", 2);"
        "Bar.addMenuItem(\"File\", \"C\", 3);"
        "Bar.setMenuItemVisible(\"File\", \"A\", false);");
   clearLog();
   openMenu("File");
   GuiMenuTextListCtrl* list = bar->getOpenList();
   ASSERT_NE(list, nullptr);
   EXPECT_EQ(list->rowCount(), 2);
   EXPECT_EQ(log(), "menu 1 File;");

   // A press on the second row picks it and closes the menu.
   const Point2I row = list->toScreenPoint(Point2I(2, list->getGridCellSize().y + 1));
   list->onMouseDown(mouse(row.x, row.y));
   EXPECT_EQ(bar->getOpenList(), nullptr);
   EXPECT_EQ(log(), "menu 1 File;item 1 3 C;");
   EXPECT_EQ(bar->getPressedMenu(), nullptr);
}

TEST_F(GuiMenuBarTest, EscapeAndReturnWithoutSelectionReportNoItem)
{
   eval("Bar.addMenu(\"File\", 1);"
        "Bar.addMenuItem(\"File\", \"A\", 1);");
   // Escape, even with a row selected, and Return with no row selected both close the menu. Only
   // the menu select is logged.
   for (U8 keyCode : {U8(KEY_ESCAPE), U8(KEY_RETURN)})
   {
      clearLog();
      openMenu("File");
      GuiMenuTextListCtrl* list = bar->getOpenList();
      ASSERT_NE(list, nullptr);
      if (keyCode == KEY_ESCAPE) list->setSelectedCell(Point2I(0, 0));
      list->onKeyDown(key(keyCode));
      EXPECT_EQ(bar->getOpenList(), nullptr);
      EXPECT_EQ(log(), "menu 1 File;") << int(keyCode);
   }

   // Return with a row selected chooses it.
   clearLog();
   openMenu("File");
   bar->getOpenList()->setSelectedCell(Point2I(0, 0));
   bar->getOpenList()->onKeyDown(key(KEY_RETURN));
   EXPECT_EQ(log(), "menu 1 File;item 1 1 A;");
}

TEST_F(GuiMenuBarTest, AMenuWithoutVisibleItemsOpensNothing)
{
   eval("Bar.addMenu(\"File\", 1);"
        "Bar.addMenuItem(\"File\", \"A\", 1);"
        "Bar.setMenuItemVisible(\"File\", \"A\", false);"
        "Bar.addMenu(\"Edit\", 2);"
        "Bar.addMenuItem(\"Edit\", \"Cut\", 1);"
        "Bar.removeMenu(\"Edit\");");
   // Neither menu opens a list or stays pressed, though each still logs its menu select with its
   // id.
   for (const char* menu : {"File", "Edit"})
   {
      clearLog();
      openMenu(menu);
      EXPECT_EQ(bar->getOpenList(), nullptr) << menu;
      EXPECT_EQ(bar->getPressedMenu(), nullptr) << menu;
      EXPECT_EQ(log(), std::string("menu ") + (menu[0] == 'F' ? "1" : "2") + " " + menu + ";");
   }
}

TEST_F(GuiMenuBarTest, SeparatorRowsAreInactiveAndBitmapsNeedTheirThreeRectangles)
{
   // Three 8 x 8 cells. The profile is swapped while the bar sleeps, and after it awakens the
   // profile holds three rectangles.
   writeCells("menuBits", {8, 8, 8}, 8);
   eval(
       "new GuiControlProfile(MenuProfile) { hasBitmapArray = true; bitmap = \"menuBits\"; modal = true; };");
   GuiControlProfile* menuProfile = find<GuiControlProfile>("MenuProfile");
   ASSERT_NE(menuProfile, nullptr);
   bar->sleep();
   bar->setControlProfile(menuProfile);
   bar->awaken();
   ASSERT_EQ(menuProfile->mBitmapArrayRects.size(), 3u);
   EXPECT_EQ(bar->getBitmapWidth(), 8);
   // Going by the test's name, each bitmap needs three rectangles, so with three only index 0 is
   // usable.
   EXPECT_TRUE(bar->bitmapUsable(0));
   EXPECT_FALSE(bar->bitmapUsable(1));

   eval("Bar.addMenu(\"File\", 1);"
        "Bar.addMenuItem(\"File\", \"Open\", 1, \"ctrl o\");"
        "Bar.addMenuItem(\"File\", \"-\", 2);"
        "Bar.addMenuItem(\"File\", \"Grid\", 3);"
        "Bar.setMenuItemBitmap(\"File\", \"Open\", 1);"
        "Bar.setMenuItemChecked(\"File\", \"Grid\", true);");
   openMenu("File");
   GuiMenuTextListCtrl* list = bar->getOpenList();
   ASSERT_NE(list, nullptr);
   // Each row's text is a leading byte, a tab, the item text, a tab and the accelerator. The
   // separator row is not active.
   EXPECT_EQ(std::string(list->getRowText(0)), "\x01\tOpen\tctrl o");
   EXPECT_EQ(std::string(list->getRowText(1)), "\x01\t-\t");
   EXPECT_FALSE(list->isEntryActive(1));
   EXPECT_EQ(std::string(list->getRowText(2)), "\x02\tGrid\t");
   bar->closeMenu();
}

TEST_F(GuiMenuBarTest, AcceleratorsRegisterOnlyParsedKeys)
{
   eval("Bar.addMenu(\"File\", 1);"
        "Bar.addMenuItem(\"File\", \"Open\", 1, \"ctrl o\");"
        "Bar.addMenuItem(\"File\", \"Save\", 2, \"ctrl s\");"
        "Bar.addMenuItem(\"File\", \"Dash\", 3, \"ctrl-d\");"
        "Bar.addMenuItem(\"File\", \"Bad\", 4, \"ctrl nonsense\");"
        "Bar.setMenuItemEnable(\"File\", \"Save\", false);");
   // Setting the content again makes the canvas collect accelerators. "ctrl-d" and "ctrl nonsense"
   // do not parse, and index 0 means none was registered.
   canvas->setContent(content);
   EXPECT_NE(item("File", "Open")->acceleratorIndex, 0u);
   EXPECT_NE(item("File", "Save")->acceleratorIndex, 0u);
   EXPECT_EQ(item("File", "Dash")->acceleratorIndex, 0u);
   EXPECT_EQ(item("File", "Bad")->acceleratorIndex, 0u);
   // The disabled Save still counts, so two accelerators are registered.
   EXPECT_EQ(canvas->getAcceleratorCount(), 2);

   clearLog();
   // KEY_A + 14 is O, so ctrl O chooses Open. Ctrl S (+18) reaches only the menu because Save is
   // disabled, and ctrl D (+3) does nothing.
   sendInput(KeyboardDevice, SI_KEY, KEY_A + 14, ActionMake, ModifierLCtrl);
   EXPECT_EQ(log(), "menu 1 File;item 1 1 Open;");
   clearLog();
   sendInput(KeyboardDevice, SI_KEY, KEY_A + 18, ActionMake, ModifierLCtrl);
   EXPECT_EQ(log(), "menu 1 File;");
   clearLog();
   sendInput(KeyboardDevice, SI_KEY, KEY_A + 3, ActionMake, ModifierLCtrl);
   EXPECT_EQ(log(), "");
}

TEST_F(GuiMenuBarTest, ClicksThroughTheCanvasOpenAMenuAndPickAnItem)
{
   eval("Bar.addMenu(\"File\", 1);"
        "Bar.addMenuItem(\"File\", \"A\", 1);"
        "Bar.addMenuItem(\"File\", \"B\", 2);"
        "Bar.addMenu(\"Edit\", 2);"
        "Bar.addMenuItem(\"Edit\", \"Cut\", 7);");
   bar->onPreRender();
   const Point2I file = bar->toScreenPoint(bar->findMenu("File")->bounds.point) + Point2I(2, 2);
   const Point2I edit = bar->toScreenPoint(bar->findMenu("Edit")->bounds.point) + Point2I(2, 2);
   clearLog();
   moveTo(file.x, file.y);
   mouseButton(true);
   mouseButton(false);
   ASSERT_NE(bar->getOpenList(), nullptr);
   EXPECT_EQ(log(), "menu 1 File;");

   // Sliding onto the next title opens its menu instead.
   moveTo(edit.x, edit.y);
   ASSERT_NE(bar->getOpenList(), nullptr);
   EXPECT_EQ(bar->getPressedMenu(), bar->findMenu("Edit"));
   EXPECT_EQ(log(), "menu 1 File;menu 2 Edit;");
   moveTo(file.x, file.y);
   ASSERT_NE(bar->getOpenList(), nullptr);

   GuiMenuTextListCtrl* list = bar->getOpenList();
   // Points inside row 1 of the reopened File list, which is item B.
   const Point2I row = list->toScreenPoint(Point2I(4, list->getGridCellSize().y + 2));
   clearLog();
   moveTo(row.x, row.y);
   mouseButton(true);
   mouseButton(false);
   EXPECT_EQ(bar->getOpenList(), nullptr);
   EXPECT_EQ(log(), "item 1 2 B;");

   // A press outside the open menu closes it and reports nothing.
   moveTo(file.x, file.y);
   mouseButton(true);
   mouseButton(false);
   ASSERT_NE(bar->getOpenList(), nullptr);
   clearLog();
   // This point lies outside both the bar and the list.
   moveTo(700, 500);
   mouseButton(true);
   mouseButton(false);
   EXPECT_EQ(bar->getOpenList(), nullptr);
   EXPECT_EQ(log(), "");
}
