// The list box: items with values and swatches, single and multiple
// selection by clicks and by script, the selection listing and the warnings
// of bad indices.

#include <gtest/gtest.h>

#include "guiTextTestFixture.h"

#include "gui/controls/guiListBoxCtrl.h"

#include <string>
#include <vector>

namespace
{
// Shared between the console consumer below and the tests, which clear it before each case so that
// a case's count covers only its own script.
std::vector<std::string> gListBoxWarnings;

void collectWarnings(S32 level, const char* text)
{
   // The consumer sees every console line; only level 1 is kept, and each bad-argument case below
   // expects exactly one such line.
   if (level == 1) gListBoxWarnings.push_back(text);
}

class GuiListBoxCtrlTest : public GuiTextTest
{
protected:
   void SetUp() override
   {
      GuiTextTest::SetUp();
      gListBoxWarnings.clear();
      // Added once per SetUp and removed in TearDown, so it never stays registered into a later
      // test.
      Con::addConsumer(collectWarnings);
   }

   void TearDown() override
   {
      Con::removeConsumer(collectWarnings);
      GuiTextTest::TearDown();
   }

   // A list box named "LstBoxProbe" with the given items; its callbacks
   // append to "$lstBoxLog".
   GuiListBoxCtrl* makeBox(S32 items)
   {
      GuiListBoxCtrl* box = makeControl<GuiListBoxCtrl>(10, 10, 100, 10, content, "LstBoxProbe");
      // Inserting at index i in rising order leaves item i at row i, which click() relies on.
      for (S32 i = 0; i < items; i++)
         box->insertItem(i, ("item" + std::to_string(i)).c_str(), "");
      // The callbacks live in the box's name namespace and log "+i" on select, "-i" on unselect
      // and "d" on a double click, so a log such as "+4+1-4" reads as the order of events.
      eval("function LstBoxProbe::onSelect(%this, %i, %t, %v) { $lstBoxLog = $lstBoxLog @ \"+\" @ %i; }"
           "function LstBoxProbe::onUnSelect(%this, %i, %t, %v) { $lstBoxLog = $lstBoxLog @ \"-\" @ %i; }"
           "function LstBoxProbe::onDoubleClick(%this) { $lstBoxLog = $lstBoxLog @ \"d\"; }"
           "$lstBoxLog = \"\";");
      return box;
   }

   void click(GuiListBoxCtrl* box, S32 row, U8 clicks = 1)
   {
      // Two pixels below the top of the row, so the press lands inside it; with a row height of
      // 16, row 2 gives local y 34 before it is turned into a screen point.
      const Point2I point = box->toScreenPoint(Point2I(5, row * box->getRowSize().y + 2));
      // A clicks value of 2 makes the press count as a double click.
      box->onMouseDown(mouseEvent(point.x, point.y, clicks));
   }

   static std::string call(const char* script) { return eval(script); }
   static std::string log() { return Con::getVariable("$lstBoxLog"); }
};
} // namespace

TEST_F(GuiListBoxCtrlTest, ItemsTakeValuesAndSwatches)
{
   GuiListBoxCtrl* box = makeBox(0);
   box->mFitParentWidth = false;
   eval("LstBoxProbe.addItem(\"a\");");
   if (haveFont())
   {
      // A row is the font height plus 2, and one item makes the box exactly one row tall.
      EXPECT_EQ(box->getRowSize().y, S32(profile->mFont->getHeight()) + 2);
      EXPECT_EQ(box->getExtent().y, box->getRowSize().y) << "one row tall";
   }

   eval("LstBoxProbe.addItem(\"x\", \"v\", \"1 0 0\"); LstBoxProbe.addItem(\"y\", \"w\");");
   GuiListBoxCtrl::ListBoxItem* swatch = box->getItem(1);
   ASSERT_NE(swatch, nullptr);
   EXPECT_TRUE(swatch->showSwatch);
   EXPECT_EQ(swatch->color.toColorI(), ColorI(255, 0, 0, 255));
   // With a colour given, addItem stores no value, while item 2, added without a colour, keeps
   // "w".
   EXPECT_EQ(call("return LstBoxProbe.getItemValue(1);"), "") << "a coloured item stores no value";
   EXPECT_EQ(call("return LstBoxProbe.getItemValue(2);"), "w");

   // The list a, x, y becomes front, a, x, y, back: -5 goes to the front and 99 to the end, which
   // puts "back" at index 4.
   eval("LstBoxProbe.insertItem(\"front\", -5); LstBoxProbe.insertItem(\"back\", 99);");
   EXPECT_EQ(call("return LstBoxProbe.getItemText(0);"), "front") << "a negative index is the front";
   EXPECT_EQ(call("return LstBoxProbe.getItemText(4);"), "back");
   // Without the second argument the match ignores case; with true, "FRONT" no longer matches
   // "front".
   EXPECT_EQ(call("return LstBoxProbe.findItemText(\"FRONT\");"), "0");
   EXPECT_EQ(call("return LstBoxProbe.findItemText(\"FRONT\", true);"), "-1");
   eval("LstBoxProbe.setItemColor(0, \"0 1 0\"); LstBoxProbe.clearItemColor(2);");
   EXPECT_TRUE(box->getItem(0)->showSwatch);
   EXPECT_FALSE(box->getItem(2)->showSwatch);
   eval("LstBoxProbe.setItemText(0, \"renamed\");");
   EXPECT_EQ(call("return LstBoxProbe.getItemText(0);"), "renamed");
   EXPECT_TRUE(gListBoxWarnings.empty());

   // Bad arguments warn and change nothing.
   const struct
   {
      const char* script;
      const char* warning;
   } cases[] = {
       {"LstBoxProbe.addItem(\"x\", \"v\", \"1 0\");",
        "GuiListBoxCtrl::addItem() - Invalid number of parameters for the color!"},
       {"LstBoxProbe.setItemColor(0, \"1 0 0 1\");",
        "GuiListBoxCtrl::addItem() - Invalid number of parameters for the color!"},
       {"LstBoxProbe.setItemColor(9, \"1 0 0\");", "GuiListBoxCtrl::setItemColor - invalid index"},
       {"LstBoxProbe.clearItemColor(-1);", "GuiListBoxCtrl::setItemColor - invalid index"},
       {"LstBoxProbe.deleteItem(5);", "GuiListBoxCtrl::deleteItem - index out of range!"},
       {"LstBoxProbe.getItemText(5);", "GuiListBoxCtrl::getItemText - index out of range!"},
       {"LstBoxProbe.getItemValue(-1);", "GuiListBoxCtrl::getItemValue - index out of range!"},
       {"LstBoxProbe.setItemText(7, \"t\");", "GuiListBoxCtrl::getItemText - index out of range!"},
       {"LstBoxProbe.setItemText(0, \"\");", "GuiListBoxCtrl::setItemText - Invalid Text Specified!"},
       {"LstBoxProbe.findItemText(\"\");", "GuiListBoxCtrl::findItemText - No Text Specified!"},
       {"LstBoxProbe.setSelected(5);", "GuiListBoxCtrl::addSelection- index out of range!"},
       {"LstBoxProbe.setSelected(5, false);", "GuiListBoxCtrl::removeSelection - index out of range!"},
       {"LstBoxProbe.setCurSel(5);", "GuiListBoxCtrl::setCurSel - index out of range!"},
       {"LstBoxProbe.setCurSel(-2);", "GuiListBoxCtrl::setCurSel - index out of range!"},
   };
   for (const auto& c : cases)
   {
      gListBoxWarnings.clear();
      eval(c.script);
      // Each bad call prints one warning and leaves the five items and the empty selection as they
      // were.
      ASSERT_EQ(gListBoxWarnings.size(), 1u) << c.script;
      EXPECT_EQ(gListBoxWarnings[0], c.warning) << c.script;
      EXPECT_EQ(box->getItemCount(), 5) << c.script;
      EXPECT_EQ(box->getSelCount(), 0) << c.script;
   }

   // Clearing keeps the size.
   const Point2I before = box->getExtent();
   eval("LstBoxProbe.clearItems();");
   EXPECT_EQ(box->getItemCount(), 0);
   EXPECT_EQ(box->getExtent(), before);
}

TEST_F(GuiListBoxCtrlTest, ClicksSelectSingleOrMany)
{
   GuiListBoxCtrl* box = makeBox(5);
   box->mMultipleSelections = false;
   // The alternate command runs on a double click after onDoubleClick, so the log gets "d" and
   // then "a".
   box->mAltConsoleCommand = gStringTable->insert("$lstBoxLog = $lstBoxLog @ \"a\";");
   click(box, 1);
   click(box, 2);
   // In single-selection mode, moving the selection from 1 to 2 fires no "-1".
   EXPECT_EQ(log(), "+1+2") << "single selection tells no unselect";
   EXPECT_EQ(call("return LstBoxProbe.getSelectedItems();"), "2");
   click(box, 2, 2);
   EXPECT_EQ(log(), "+1+2da") << "a double click on the selected row";

   box->clearSelection();
   eval("$lstBoxLog = \"\"; LstBoxProbe.setMultipleSelection(true);");
   click(box, 4);
   click(box, 1);
   // With more than one row selected, the listing is in rising order and each index is followed by
   // a comma; a single selection reads as a bare index, such as "2" or "0".
   EXPECT_EQ(call("return LstBoxProbe.getSelectedItems();"), "1,4,");
   click(box, 4);
   EXPECT_EQ(log(), "+4+1-4") << "clicking a selected row unselects it";
   click(box, 3);
   click(box, 3, 2);
   // A double click on a row that is already selected unselects it ("-3") and logs no "d".
   EXPECT_EQ(log(), "+4+1-4+3-3");
   click(box, 3, 2);
   EXPECT_EQ(log(), "+4+1-4+3-3+3d") << "a double click that selects the last pressed row";

   // Below the last row nothing happens.
   click(box, 9);
   // Row 9 lies below the five items, so rows 1 and 3 stay selected.
   EXPECT_EQ(box->getSelCount(), 2);
}

TEST_F(GuiListBoxCtrlTest, ScriptSelection)
{
   const struct
   {
      const char* name;
      const char* script;
      const char* selected;
      S32 count;
   } cases[] = {
       {"a range to the end", "LstBoxProbe.setCurSelRange(3);", "3,4,", 2},
       {"a reversed range", "LstBoxProbe.setCurSelRange(4, 1);", "1,2,3,4,", 4},
       {"a clamped range", "LstBoxProbe.setCurSelRange(-3, 0);", "0", 1},
       {"none", "", "-1", 0},
       {"set and unset",
        "LstBoxProbe.setSelected(2); LstBoxProbe.setSelected(0); LstBoxProbe.setSelected(2, false);", "0", 1},
   };
   GuiListBoxCtrl* box = makeBox(5);
   // Every case starts from an empty selection on the same five-item box.
   for (const auto& c : cases)
   {
      box->clearSelection();
      eval(c.script);
      EXPECT_EQ(call("return LstBoxProbe.getSelectedItems();"), c.selected) << c.name;
      EXPECT_EQ(box->getSelCount(), c.count) << c.name;
   }

   // -1 empties the selection but the rows stay highlighted.
   eval("LstBoxProbe.setCurSelRange(1, 2); LstBoxProbe.setCurSel(-1);");
   EXPECT_EQ(call("return LstBoxProbe.getSelCount();"), "0");
   // setCurSel(-1) sets the count to zero but leaves each item's selected flag set.
   EXPECT_TRUE(box->getItem(1)->selected && box->getItem(2)->selected);
   EXPECT_EQ(call("return LstBoxProbe.getSelectedItem();"), "-1");

   // Deleting a selected item takes it out of the selection.
   box->clearSelection();
   eval("LstBoxProbe.setCurSelRange(0, 1); LstBoxProbe.deleteItem(0);");
   // Deleting item 0 drops it from the selection, and the selected item 1 moves down to index 0.
   EXPECT_EQ(box->getSelCount(), 1);
   EXPECT_EQ(call("return LstBoxProbe.getSelectedItem();"), "0");
}
