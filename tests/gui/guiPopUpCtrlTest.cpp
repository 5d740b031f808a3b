// The drop-down menu on an 800 x 600 canvas without a window: where the list
// opens, how it widens and lines up, what closing reports, the keys of the
// closed menu and of the open list, and the entry bookkeeping.

#include <gtest/gtest.h>

#include "guiTextTestFixture.h"

#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiPopUpCtrl.h"

#include <string>
#include <vector>

namespace
{
// Level-1 console lines collected while a test runs; cleared in SetUp and before each warning
// case.
std::vector<std::string> gPopUpWarnings;

// Console consumer that keeps only level-1 lines.
void collectPopUpWarnings(S32 level, const char* text)
{
   if (level == 1) gPopUpWarnings.push_back(text);
}

class GuiPopUpCtrlTest : public GuiTextTest
{
protected:
   // The window, canvas and content are all 800 x 600, so the list-placement numbers below are
   // measured against a 600-pixel-high screen.
   void SetUp() override
   {
      GuiTextTest::SetUp();
      Platform::setWindowSize(800, 600);
      canvas->resize(Point2I(0, 0), Point2I(800, 600));
      content->resize(Point2I(0, 0), Point2I(800, 600));
      gPopUpWarnings.clear();
      Con::addConsumer(collectPopUpWarnings);
   }

   // The consumer is removed before the base teardown, so lines printed during teardown are not
   // collected.
   void TearDown() override
   {
      Con::removeConsumer(collectPopUpWarnings);
      GuiTextTest::TearDown();
   }

   // A menu named "PopProbe" with entries "item0".. (ids 10, 11, ..); its
   // callbacks and command append to "$popLog".
   GuiPopUpMenuCtrl* makeMenu(S32 x, S32 y, S32 width, S32 entries, GuiControl* parent = nullptr)
   {
      // Every menu is 20 high and named PopProbe, so the script callbacks below attach to it.
      GuiPopUpMenuCtrl* menu =
          makeControl<GuiPopUpMenuCtrl>(x, y, width, 20, parent ? parent : content, "PopProbe");
      for (S32 i = 0; i < entries; i++)
         menu->appendEntry(("item" + std::to_string(i)).c_str(), 10 + i, 0);
      // onSelect logs "s<id>:<text>", onCancel logs "c" and onAction logs "a". The log is reset to
      // empty after the functions are defined.
      eval("function PopProbe::onSelect(%this, %id, %text) { $popLog = $popLog @ \"s\" @ %id @ \":\" @ "
           "%text; }"
           "function PopProbe::onCancel(%this) { $popLog = $popLog @ \"c\"; }"
           "function PopProbe::onAction(%this) { $popLog = $popLog @ \"a\"; }"
           "$popLog = \"\";");
      // The menu's command appends "C", so closing logs it after the select or cancel letter.
      menu->mConsoleCommand = gStringTable->insert("$popLog = $popLog @ \"C\";");
      return menu;
   }

   // Pixel height of the fixture profile's font; row heights below are derived from it.
   S32 fontHeight() { return S32(profile->mFont->getHeight()); }
   static std::string log() { return Con::getVariable("$popLog"); }
   static std::string call(const char* script) { return eval(script); }
};
} // namespace

TEST_F(GuiPopUpCtrlTest, ListOpensBelowAboveOrWidenedAndLinedUp)
{
   if (!haveFont()) GTEST_SKIP() << "no DejaVu Sans";
   // A list row is the font height plus 3.
   const S32 rowHeight = fontHeight() + 3;
   const S32 wideText = S32(profile->mFont->getStrWidth("an entry much wider than the menu"));
   struct Case
   {
      const char* name;
      S32 x, y, width, entries;
      bool wide;
      RectI expected; // the scroll control's bounds
   };
   // Ten rows plus 2 pixels of list height.
   const S32 tenRows = 10 * rowHeight + 2;
   // Width of a list widened for the long entry: the entry's text width plus 30 plus 10.
   const S32 wideList = wideText + 30 + 10;
   // A 20-high menu at y 100 opens its list at y 120, 3 rows + 2 + 1 tall. A menu at y 560 leaves
   // 600 - 580 - 5 = 15 px below, so ten rows open above it. With 40 rows the list takes the
   // roomier side: from y 280 it runs from 300 down, 296 tall; from y 300 it runs from 4 up, 296
   // tall. At x 700 the widened list shifts left by its extra width.
   const Case cases[] = {
       {"room below", 100, 100, 120, 3, false, RectI(100, 120, 120, 3 * rowHeight + 2 + 1)},
       {"15 px below, fits above", 100, 560, 120, 10, false, RectI(100, 560 - tenRows - 1, 120, tenRows + 1)},
       // 40 rows fit neither way: the roomier side, scrolling.
       {"more room below", 100, 280, 120, 40, false, RectI(100, 300, 120, 600 - 20 - 280 - 5 + 1)},
       {"more room above", 100, 300, 120, 40, false, RectI(100, 4, 120, 300 - 5 + 1)},
       {"wide entries, room right", 100, 100, 80, 1, true, RectI(100, 120, wideList, rowHeight + 2 + 1)},
       {"wide entries at the right edge", 700, 100, 80, 1, true,
        RectI(700 - (wideList - 80), 120, wideList, rowHeight + 2 + 1)},
   };
   for (const Case& c : cases)
   {
      GuiPopUpMenuCtrl* menu = makeMenu(c.x, c.y, c.width, c.entries);
      if (c.wide)
      {
         // Replaces the entries with one entry wider than the 80-pixel menu.
         menu->clear();
         menu->appendEntry("an entry much wider than the menu", 1, 0);
      }
      // Opening runs the script's onAction, hence the "a" in the log.
      eval("PopProbe.forceOnAction();");
      ASSERT_TRUE(menu->isInAction()) << c.name;
      EXPECT_EQ(log(), "a") << c.name;
      GuiScrollCtrl* scroll = menu->getScroll();
      ASSERT_NE(scroll, nullptr) << c.name;
      EXPECT_EQ(scroll->getBounds(), c.expected) << c.name;

      // The list sits on layer 99 over the whole canvas and has the focus.
      SimObjectPtr<GuiControl> background = menu->getBackground();
      // SimObjectPtr handles become null when their object is deleted, so they show after closing
      // whether the list controls were freed.
      SimObjectPtr<GuiControl> scrollPtr = scroll;
      SimObjectPtr<GuiControl> list = menu->getTextList();
      EXPECT_EQ(background->getParent(), canvas) << c.name;
      EXPECT_EQ(background->getLayer(), 99) << c.name;
      EXPECT_EQ(background->getExtent(), Point2I(800, 600)) << c.name;
      EXPECT_EQ(list->getParent(), scroll) << c.name;
      EXPECT_EQ(canvas->getFirstResponder(), list) << c.name;
      // One list row for each entry appended.
      EXPECT_EQ(menu->getTextList()->rowCount(), c.entries) << c.name;

      eval("PopProbe.forceClose();");
      EXPECT_FALSE(menu->isInAction()) << c.name;
      EXPECT_TRUE(background.isNull() && scrollPtr.isNull() && list.isNull())
          << c.name << ": list controls left";
      // Nothing was chosen, so closing logs a cancel and then the command after the "a" from
      // opening.
      EXPECT_EQ(log(), "acC") << c.name;
      // Focus goes back to the menu when the list closes.
      EXPECT_EQ(canvas->getFirstResponder(), menu) << c.name;
      // Each case deletes its menu so the next can take the name PopProbe.
      menu->deleteObject();
   }
}

TEST_F(GuiPopUpCtrlTest, OpenListKeysAndClicksReportTheChoice)
{
   if (!haveFont()) GTEST_SKIP() << "no DejaVu Sans";
   struct Case
   {
      const char* name;
      // The cases share entries item0..item2 with ids 10 to 12; the logs expected below show the
      // choice of row 1 logs "s11:item1".
      const char* steps; // k: key in the list (d down, r return, e escape); c: click row 1; b: background
      const char* log;
      const char* text;
   };
   const Case cases[] = {
       {"escape cancels, then the command", "de", "acC", ""},
       {"down twice and return", "ddr", "as11:item1C", "item1"},
       {"click on row 1", "c", "as11:item1C", "item1"},
       {"click beside the list", "db", "acC", ""},
   };
   for (const Case& c : cases)
   {
      GuiPopUpMenuCtrl* menu = makeMenu(100, 100, 120, 3);
      // The bound variable receives the chosen id, checked at the end of the loop.
      menu->setVariableName("$popVar");
      eval("PopProbe.forceOnAction();");
      for (const char* s = c.steps; *s; s++)
      {
         // The list is fetched on every step, since a step may have closed it.
         GuiPopUpTextListCtrl* list = menu->getTextList();
         ASSERT_NE(list, nullptr) << c.name;
         switch (*s)
         {
         case 'd':
            list->onKeyDown(keyEvent(KEY_DOWN));
            break;
         case 'r':
            list->onKeyDown(keyEvent(KEY_RETURN));
            break;
         case 'e':
            list->onKeyDown(keyEvent(KEY_ESCAPE));
            break;
         case 'c':
         {
            // A point 5 px in and 2 px into the second grid cell, converted from list to screen
            // coordinates.
            const Point2I point = list->toScreenPoint(Point2I(5, list->getGridCellSize().y + 2));
            list->onMouseDown(mouseEvent(point.x, point.y));
            break;
         }
         case 'b':
            // (600, 500) is outside the list, which spans x 100 to 219, so the background click
            // closes it with a cancel.
            menu->getBackground()->onMouseDown(mouseEvent(600, 500));
            break;
         }
      }
      EXPECT_FALSE(menu->isInAction()) << c.name;
      EXPECT_EQ(log(), c.log) << c.name;
      EXPECT_STREQ(menu->getText(), c.text) << c.name;
      // The variable is only checked when a row was chosen; a cancel leaves the text empty.
      if (c.text[0])
      {
         EXPECT_EQ(std::string(Con::getVariable("$popVar")), "11") << c.name;
      }
      menu->deleteObject();
      // The variable is cleared so the next case cannot see the last one's id.
      Con::setVariable("$popVar", "");
   }
}

TEST_F(GuiPopUpCtrlTest, ClosedMenuKeysAndMouse)
{
   if (!haveFont()) GTEST_SKIP() << "no DejaVu Sans";
   GuiPopUpMenuCtrl* menu = makeMenu(100, 100, 120, 2);
   menu->mAltConsoleCommand = gStringTable->insert("$popLog = $popLog @ \"R\";");
   menu->mEscapeCommand = gStringTable->insert("$popLog = $popLog @ \"E\";");
   // On the closed menu Return and keypad Enter each run the alternate command ("R"), Escape runs
   // the escape command ("E"), and every key reports it was handled.
   EXPECT_TRUE(menu->onKeyDown(keyEvent(KEY_RETURN)));
   EXPECT_TRUE(menu->onKeyDown(keyEvent(KEY_NUMPADENTER)));
   EXPECT_TRUE(menu->onKeyDown(keyEvent(KEY_ESCAPE)));
   EXPECT_EQ(log(), "RRE");
   // Down on the closed menu opens the list.
   EXPECT_TRUE(menu->onKeyDown(keyEvent(KEY_DOWN)));
   EXPECT_TRUE(menu->isInAction());
   eval("PopProbe.forceClose();");

   // A press opens the list; a second opening while open makes nothing new.
   menu->onMouseDown(mouseEvent(110, 110));
   ASSERT_TRUE(menu->isInAction());
   GuiPopUpBackgroundCtrl* first = menu->getBackground();
   eval("PopProbe.forceOnAction();");
   // Opening an already open list keeps the same background object.
   EXPECT_EQ(menu->getBackground(), first);
   menu->onMouseUp(mouseEvent(110, 110));
   eval("PopProbe.forceClose();");

   // Entries cleared while the list is open: the row picked there no longer
   // names an entry, so closing reports a cancel.
   eval("PopProbe.forceOnAction();");
   menu->getTextList()->onKeyDown(keyEvent(KEY_DOWN));
   // The log is reset just before closing, so only the close's own "c" and "C" remain.
   eval("$popLog = \"\"; PopProbe.clear(); PopProbe.forceClose();");
   EXPECT_EQ(log(), "cC");
   EXPECT_EQ(menu->getSelectedIndex(), -1);

   // Going to sleep closes the list.
   eval("PopProbe.forceOnAction();");
   SimObjectPtr<GuiControl> background = menu->getBackground();
   // Removing the menu from content puts it to sleep, and the background is deleted with the list.
   content->removeObject(menu);
   EXPECT_FALSE(menu->isInAction());
   EXPECT_TRUE(background.isNull());
   menu->deleteObject();
}

TEST_F(GuiPopUpCtrlTest, MenuOffTheCanvasOpensNothing)
{
   // Not awake on any canvas: the script hears "onAction", nothing opens.
   GuiPopUpMenuCtrl* menu = makeControl<GuiPopUpMenuCtrl>(0, 0, 100, 20, nullptr, "PopLoose");
   menu->appendEntry("one", 1, 0);
   eval("function PopLoose::onAction(%this) { $popLog = \"a\"; } $popLog = \"\";"
        "PopLoose.forceOnAction();");
   EXPECT_EQ(log(), "a");
   EXPECT_FALSE(menu->isInAction());
   EXPECT_EQ(menu->getBackground(), nullptr);
   eval("PopLoose.forceClose();");
   // No list opened, so the close adds neither "c" nor "C".
   EXPECT_EQ(log(), "a") << "closing a shut list reports nothing";
}

// The cases run in order on one menu; each resets the log first. A successful pick logs only the
// select, while an id or index with no entry logs a cancel and the command, empties the text and
// leaves selection -1.
TEST_F(GuiPopUpCtrlTest, SelectionByIdAndIndex)
{
   makeMenu(100, 100, 120, 3);
   struct Case
   {
      const char* script;
      const char* log;
      const char* text;
      S32 selected;
   };
   const Case cases[] = {
       {"PopProbe.setSelected(11);", "s11:item1", "item1", 11},
       {"PopProbe.setSelected(99);", "cC", "", -1},
       {"PopProbe.setSelectedIndex(2);", "s12:item2", "item2", 12},
       // Out of range: as setSelected(0), no such id here.
       {"PopProbe.setSelectedIndex(-1);", "cC", "", -1},
       {"PopProbe.setSelectedIndex(3);", "cC", "", -1},
       {"PopProbe.add(\"zero\", 0); PopProbe.setSelectedIndex(-1);", "s0:zero", "zero", 0},
       {"PopProbe.replaceText(0); PopProbe.setSelected(10);", "s10:item0", "item0", 10},
   };
   for (const Case& c : cases)
   {
      Con::setVariable("$popLog", "");
      eval(c.script);
      EXPECT_EQ(log(), c.log) << c.script;
      EXPECT_EQ(call("return PopProbe.getText();"), c.text) << c.script;
      EXPECT_EQ(call("return PopProbe.getSelected();"), std::to_string(c.selected)) << c.script;
   }
   eval("PopProbe.clearSelection();");
   EXPECT_EQ(call("return PopProbe.getSelected();"), "-1");
   // Four entries: the three made by makeMenu plus "zero".
   EXPECT_EQ(call("return PopProbe.size();"), "4");
   eval("PopProbe.clear();");
   EXPECT_EQ(call("return PopProbe.size();"), "0");
}

TEST_F(GuiPopUpCtrlTest, EntriesHotKeysSchemesAndSorting)
{
   GuiPopUpMenuCtrl* menu = makeMenu(100, 100, 120, 0);
   const std::string longText(300, 'x');
   // The third argument gives "plain" scheme 7.
   eval(("PopProbe.add(\"Save ~As\", 3); PopProbe.add(\"plain\", 4, 7); PopProbe.add(\"" + longText +
         "\", 5); PopProbe.add(\"apple\", 6);")
            .c_str());
   ASSERT_EQ(menu->getNumEntries(), 4);
   // The character after the tilde, 'A', is the hot key; "plain" has none (0).
   EXPECT_EQ(menu->getEntry(0)->ascii, S16('A'));
   EXPECT_EQ(menu->getEntry(1)->ascii, 0);
   // The 300-character text is kept as 255 characters.
   EXPECT_EQ(std::strlen(menu->getEntry(2)->buf), 255u);

   // findText matches only the whole text, with the same case.
   EXPECT_EQ(call("return PopProbe.findText(\"plain\");"), "4");
   EXPECT_EQ(call("return PopProbe.findText(\"PLAIN\");"), "-1");
   EXPECT_EQ(call("return PopProbe.findText(\"pla\");"), "-1");
   EXPECT_EQ(call("return PopProbe.getTextById(3);"), "Save ~As");
   EXPECT_EQ(call("return PopProbe.getTextById(42);"), "");

   // Schemes: id 0 ignored; a missing channel is 0.
   eval("PopProbe.addScheme(0, \"1 2 3\", \"1 2 3\", \"1 2 3\");"
        "PopProbe.addScheme(7, \"255 0\", \"0 255 0\", \"0 0 255\");");
   // Looking up 4 returns scheme 7's colours, given to "plain" with id 4. The first scheme, id 0,
   // was dropped, and 3 finds nothing.
   const GuiPopUpMenuCtrl::Scheme* scheme = menu->findScheme(4);
   ASSERT_NE(scheme, nullptr);
   // The two-channel "255 0" takes 0 for blue; alpha is 255.
   EXPECT_EQ(scheme->fontColor, ColorI(255, 0, 0, 255));
   EXPECT_EQ(scheme->fontColorSEL, ColorI(0, 0, 255, 255));
   EXPECT_EQ(menu->findScheme(3), nullptr);

   // ASCII order would put "Save ~As" first ('S' is below 'a'), so this order shows the sort
   // ignores case. The 300-x entry lands last.
   eval("PopProbe.sort();");
   EXPECT_STREQ(menu->getEntry(0)->buf, "apple");
   EXPECT_STREQ(menu->getEntry(1)->buf, "plain");
   EXPECT_STREQ(menu->getEntry(2)->buf, "Save ~As");
}

TEST_F(GuiPopUpCtrlTest, EnumContentAndItsWarnings)
{
   makeMenu(100, 100, 120, 0);
   // The class name is given in lower case and still found; the enumeration gives three entries.
   eval("PopProbe.setEnumContent(\"guiscrollctrl\", \"HSCROLLBAR\");");
   EXPECT_EQ(call("return PopProbe.size();"), "3");
   EXPECT_TRUE(gPopUpWarnings.empty());
   const struct
   {
      const char* script;
      const char* warning;
   } cases[] = {
       {"PopProbe.setEnumContent(\"NoSuchClass\", \"x\");", "failed to locate class rep for 'NoSuchClass'"},
       {"PopProbe.setEnumContent(\"GuiScrollCtrl\", \"nope\");",
        "failed to locate field 'nope' for class 'GuiScrollCtrl'"},
       {"PopProbe.setEnumContent(\"GuiScrollCtrl\", \"focusBorder\");",
        "field 'focusBorder' is not an enumeration for class 'GuiScrollCtrl'"},
   };
   // Each bad call prints exactly one warning and leaves the earlier three entries in place.
   for (const auto& c : cases)
   {
      gPopUpWarnings.clear();
      eval(c.script);
      ASSERT_EQ(gPopUpWarnings.size(), 1u) << c.script;
      EXPECT_EQ(gPopUpWarnings[0], c.warning);
   }
   EXPECT_EQ(call("return PopProbe.size();"), "3");
}

TEST_F(GuiPopUpCtrlTest, LongShownTextEndsInDots)
{
   if (!haveFont()) GTEST_SKIP() << "no DejaVu Sans";
   GuiPopUpMenuCtrl* menu = makeMenu(100, 100, 80, 0);
   char shown[300];
   const struct
   {
      const char* text;
      bool cut;
   } cases[] = {{"ok", false}, {"a caption far too wide for this menu", true}, {"first\tsecond", false}};
   for (const auto& c : cases)
   {
      menu->setText(c.text);
      menu->getShownText(shown, sizeof(shown));
      const std::string text = shown;
      if (!c.cut)
      {
         EXPECT_EQ(text, std::string(c.text).substr(0, std::string(c.text).find('\t'))) << c.text;
         continue;
      }
      ASSERT_GE(text.size(), 3u);
      EXPECT_EQ(text.substr(text.size() - 3), "...") << c.text;
      // The shown text minus its dots must be a prefix of the caption.
      EXPECT_EQ(std::string(c.text).compare(0, text.size() - 3, text, 0, text.size() - 3), 0) << text;
      // The cut text, dots included, is narrower than the 80-pixel menu.
      EXPECT_LT(S32(profile->mFont->getStrWidth(text.c_str())), 80) << text;
   }
}
