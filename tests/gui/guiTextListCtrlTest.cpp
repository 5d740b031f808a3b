// The text list: adding and inserting rows, lookups by id and number,
// sorting, active rows, keys and the cell size from the font.

#include <gtest/gtest.h>

#include "guiTextTestFixture.h"

#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiTextListCtrl.h"
#include "platform/platformString.h"

#include <string>

namespace
{
// Fixture for the list tests: it builds a named list whose script callbacks record what they
// received.
class GuiTextListCtrlTest : public GuiTextTest
{
protected:
   // An empty list named "LstTextProbe" on the content.
   GuiTextListCtrl* makeList()
   {
      GuiTextListCtrl* list = makeControl<GuiTextListCtrl>(10, 10, 200, 20, content, "LstTextProbe");
      // The onSelect callback stores "id:text" and onDeleteKey stores the id. Both globals are
      // reset so that a check cannot pass on a value left by an earlier list.
      eval("function LstTextProbe::onSelect(%this, %id, %text) { $lstTextSel = %id @ \":\" @ %text; }"
           "function LstTextProbe::onDeleteKey(%this, %id) { $lstTextDel = %id; }"
           "$lstTextSel = \"\"; $lstTextDel = \"\";");
      return list;
   }

   // The rows' texts joined by "|".
   static std::string rows(GuiTextListCtrl* list)
   {
      std::string all;
      for (S32 i = 0; i < list->rowCount(); i++)
         all += std::string(i ? "|" : "") + list->getRowText(i);
      return all;
   }

   // The result is wrapped in std::string so EXPECT_EQ compares text rather than pointers.
   static std::string call(const char* script) { return eval(script); }
};
} // namespace

TEST_F(GuiTextListCtrlTest, RowsAreAddedInsertedAndLookedUp)
{
   GuiTextListCtrl* list = makeList();
   // addRow returns the index where the row landed. Passing index 0 puts it in front of the
   // existing row.
   EXPECT_EQ(call("return LstTextProbe.addRow(7, \"seven\");"), "0");
   EXPECT_EQ(call("return LstTextProbe.addRow(8, \"eight\", 0);"), "1");
   EXPECT_EQ(rows(list), "eight|seven") << "index 0 puts the row first";
   eval("LstTextProbe.addRow(9, \"nine\", -4); LstTextProbe.addRow(10, \"ten\", 99);");
   EXPECT_EQ(rows(list), "nine|eight|seven|ten") << "a negative index is the front, a large one the end";

   const struct
   {
      const char* script;
      const char* result;
   } cases[] = {
       {"return LstTextProbe.rowCount();", "4"},
       {"return LstTextProbe.getRowId(1);", "8"},
       {"return LstTextProbe.getRowId(-1);", "-1"},
       {"return LstTextProbe.getRowId(4);", "-1"},
       {"return LstTextProbe.getRowText(-1);", ""},
       {"return LstTextProbe.getRowText(4);", ""},
       {"return LstTextProbe.getRowTextById(7);", "seven"},
       {"return LstTextProbe.getRowTextById(70);", ""},
       {"return LstTextProbe.getRowNumById(10);", "3"},
       {"return LstTextProbe.getRowNumById(70);", "-1"},
       {"return LstTextProbe.findTextIndex(\"SEVEN\");", "2"},
       {"return LstTextProbe.findTextIndex(\"seve\");", "-1"},
       {"return LstTextProbe.getSelectedId();", "-1"},
   };
   // Out-of-range row numbers give -1 or "", and so do unknown ids. findTextIndex ignores case but
   // needs the whole text, so "SEVEN" finds row 2 and "seve" finds nothing.
   for (const auto& c : cases)
      EXPECT_EQ(call(c.script), c.result) << c.script;

   // Id 7 exists, so its text is replaced. Id 11 does not, so a row is added at the end.
   eval("LstTextProbe.setRowById(7, \"SEVEN!\"); LstTextProbe.setRowById(11, \"eleven\");");
   EXPECT_EQ(rows(list), "nine|eight|SEVEN!|ten|eleven") << "replaced by id, or added";
   // Removing id 8 and then row 0 ("nine") leaves three rows. Row 9 is out of range and changes
   // nothing.
   eval("LstTextProbe.removeRowById(8); LstTextProbe.removeRow(0); LstTextProbe.removeRow(9);");
   EXPECT_EQ(rows(list), "SEVEN!|ten|eleven");
   eval("LstTextProbe.clear();");
   EXPECT_EQ(list->rowCount(), 0);
}

TEST_F(GuiTextListCtrlTest, SortsByColumn)
{
   const struct
   {
      const char* name;
      const char* rows[3];
      const char* sort;
      const char* expected;
   } cases[] = {
       {"alphabetical ignores case, increasing by default", {"b", "A", "c"}, "sort(0)", "A|b|c"},
       {"increasing false reverses", {"b", "A", "c"}, "sort(0, false)", "c|b|A"},
       {"numerical puts 9 before 10", {"x\t10", "y\t9", "z\t100"}, "sortNumerical(1)", "y\t9|x\t10|z\t100"},
       {"alphabetical puts 10 first", {"x\t10", "y\t9", "z\t100"}, "sort(1)", "x\t10|z\t100|y\t9"},
       {"a row without the column sorts as empty", {"x\tb", "y", "z\ta"}, "sort(1)", "y|z\ta|x\tb"},
       {"not-a-number reads as 0", {"a\t2", "b\tnan", "c\t-1"}, "sortNumerical(1)", "c\t-1|b\tnan|a\t2"},
       {"descending numbers", {"a\t2", "b\t30", "c\t-1"}, "sortNumerical(1, false)", "b\t30|a\t2|c\t-1"},
   };
   GuiTextListCtrl* list = makeList();
   for (const auto& c : cases)
   {
      list->clear();
      for (S32 i = 0; i < 3; i++)
         list->addEntry(i, c.rows[i]);
      // Columns are separated by tabs. The optional second argument sets increasing order, and
      // "nan" reads as 0, which is why it sorts between -1 and 2.
      eval((std::string("LstTextProbe.") + c.sort + ";").c_str());
      EXPECT_EQ(rows(list), c.expected) << c.name;
   }

   // Many not-a-number rows keep the sort's order consistent.
   list->clear();
   for (S32 i = 0; i < 200; i++)
      list->addEntry(i, (std::string("r\t") + (i % 3 ? "nan" : std::to_string(100 - i))).c_str());
   list->sortNumerical(1, true);
   for (S32 i = 1; i < list->rowCount(); i++)
   {
      const F32 before = dAtof(list->getRowText(i - 1) + 2);
      const F32 after = dAtof(list->getRowText(i) + 2);
      // The +2 skips "r\t". A NaN is the only value unequal to itself, so it is read as 0, and
      // each pair of neighbours must be non-decreasing.
      EXPECT_LE(before != before ? 0.0f : before, after != after ? 0.0f : after) << "row " << i;
   }
}

TEST_F(GuiTextListCtrlTest, SelectionActiveRowsAndKeys)
{
   GuiTextListCtrl* list = makeList();
   for (S32 i = 0; i < 4; i++)
      list->addEntry(20 + i, (std::string("row ") + std::to_string(i)).c_str());
   list->mAltConsoleCommand = gStringTable->insert("$lstTextAlt = 1;");
   eval("$lstTextAlt = 0;");

   // Selecting id 22 selects cell (0, 2) and calls onSelect. The script value is the row text, and
   // setting it selects the row whose text matches regardless of case. Unknown text clears the
   // selection.
   eval("LstTextProbe.setSelectedById(22);");
   EXPECT_EQ(list->getSelectedCell(), Point2I(0, 2));
   EXPECT_STREQ(Con::getVariable("$lstTextSel"), "22:row 2");
   EXPECT_STREQ(list->getScriptValue(), "row 2");
   list->setScriptValue("ROW 1");
   EXPECT_EQ(list->getSelectedId(), 21);
   list->setScriptValue("nothing");
   EXPECT_EQ(list->getSelectedCell(), Point2I(-1, -1));

   // With nothing selected, Down selects the first row, id 20.
   list->onKeyDown(keyEvent(KEY_DOWN));
   EXPECT_EQ(list->getSelectedId(), 20) << "arrows go to the grid";
   list->onKeyDown(keyEvent(KEY_DELETE));
   EXPECT_STREQ(Con::getVariable("$lstTextDel"), "20");
   // Return runs mAltConsoleCommand.
   list->onKeyDown(keyEvent(KEY_RETURN));
   EXPECT_STREQ(Con::getVariable("$lstTextAlt"), "1");

   // Rows are found by id; deactivating the selected one clears the selection.
   EXPECT_EQ(call("return LstTextProbe.isRowActive(20);"), "1");
   eval("LstTextProbe.setRowActive(21, false);");
   EXPECT_EQ(list->getSelectedId(), 20) << "another row";
   eval("LstTextProbe.setRowActive(20, false);");
   EXPECT_EQ(list->getSelectedCell(), Point2I(-1, -1));
   EXPECT_EQ(call("return LstTextProbe.isRowActive(20);"), "0");
   // An unknown id reports 0 rather than an error.
   EXPECT_EQ(call("return LstTextProbe.isRowActive(99);"), "0");

   eval("LstTextProbe.setSelectedRow(3); LstTextProbe.removeRow(0);");
   EXPECT_EQ(list->getSelectedCell(), Point2I(-1, -1)) << "removal clears the selection";
   list->selectCell(0, 1);
   eval("LstTextProbe.clearSelection();");
   EXPECT_EQ(list->getSelectedId(), -1);
}

TEST_F(GuiTextListCtrlTest, CellSizeFollowsTheFontAndTheScroll)
{
   if (!haveFont()) GTEST_SKIP() << "no DejaVu Sans";
   GuiScrollCtrl* scroll = makeControl<GuiScrollCtrl>(0, 0, 200, 300, content);
   GuiTextListCtrl* list = makeControl<GuiTextListCtrl>(0, 0, 10, 10, scroll, "LstTextSized");
   // Rows are two pixels taller than the font. The cell width follows the scroll's window, and the
   // list's height is 40 rows.
   const S32 rowHeight = S32(profile->mFont->getHeight()) + 2;
   for (S32 i = 0; i < 40; i++)
      list->addEntry(i, "a row");
   EXPECT_EQ(list->getCellSize().y, rowHeight);
   EXPECT_EQ(list->getCellSize().x, scroll->getContentExtent().x) << "the scroll's window width";
   EXPECT_EQ(list->getExtent().y, 40 * rowHeight);

   // Selecting a row below the window scrolls it into view.
   list->selectCell(0, 39);
   // Selecting the last row scrolls until it sits at the bottom of the window: the full height
   // minus the window height.
   EXPECT_EQ(scroll->getScrollPosition().y, 40 * rowHeight - scroll->getContentExtent().y);

   // Without fitting, the widest row (column offsets included) + 8.
   list->mFitParentWidth = false;
   list->mColumnOffsets.clear();
   list->mColumnOffsets.push_back(0);
   list->mColumnOffsets.push_back(100);
   list->addEntry(50, "x\twide second column");
   // The width is the last column offset (100), plus the width of that column's text, plus 8.
   const S32 expected = 100 + S32(profile->mFont->getStrWidth("wide second column")) + 8;
   EXPECT_EQ(list->getCellSize().x, expected);
}
