// The tab book and its pages: adding and selecting pages, the tab strip's
// slots and hits, geometry changes, removal, stray children, the GUI
// editor's selection and Ctrl+Tab between pages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guiContainerFixture.h"

#include "gui/containers/guiTabBookCtrl.h"
#include "gui/containers/guiTabPageCtrl.h"
#include "gui/editor/guiEditCtrl.h"

namespace
{
// Fixture for tab books: script callbacks on the Book namespace log each selected tab's text
// followed by ";", and each clear as "clear;", into $tabLog.
class TabBookTest : public GuiContainerTest
{
protected:
   GuiTabBookCtrl* book = nullptr;

   void SetUp() override
   {
      GuiContainerTest::SetUp();
      // Defined on the Book namespace, so they fire only for the object that makeBook names Book.
      eval("function Book::onTabSelected(%this, %text) { $tabLog = $tabLog @ %text @ \";\"; }"
           "function Book::onClearSelected(%this) { $tabLog = $tabLog @ \"clear;\"; }");
   }

   // A 400 x 300 book at (50, 40) under the content with count pages.
   void makeBook(S32 count, const char* fields = "")
   {
      // Extra fields are spliced into the declaration. The book sits at (50, 40) in content
      // coordinates, so clicks add that offset.
      eval((std::string("new GuiTabBookCtrl(Book) { position = \"50 40\"; ") + fields + " };").c_str());
      book = find<GuiTabBookCtrl>("Book");
      ASSERT_NE(book, nullptr);
      content->addObject(book);
      for (S32 i = 0; i < count; i++)
         eval("Book.addPage();");
      // Clears the log so the selections made by addPage are not counted by the tests.
      Con::setVariable("$tabLog", "");
   }

   // Returns the i-th page in the book's list order.
   GuiTabPageCtrl* page(U32 i) const { return book->getPages()[i]; }
   static std::string log() { return Con::getVariable("$tabLog"); }
};
} // namespace

TEST_F(TabBookTest, AddPageSelectsEachNewPage)
{
   makeBook(0);
   for (S32 i = 0; i < 3; i++)
      eval("Book.addPage();");
   // Every addPage logs a selection, because each new page becomes the active one.
   EXPECT_EQ(log(), "TabPage;TabPage;TabPage;");
   ASSERT_EQ(book->getPages().size(), 3u);
   // All three pages carry the same name, ending in _0.
   const std::string name = "TabBookPage" + std::to_string(book->getId()) + "_0";
   for (U32 i = 0; i < 3; i++)
   {
      EXPECT_STREQ(page(i)->getText(), "TabPage");
      EXPECT_STREQ(page(i)->getName(), name.c_str());
      // A 24-high strip takes the top of the 300-high book, and each page fills the remaining 276.
      EXPECT_EQ(page(i)->getBounds(), RectI(0, 24, 400, 276)) << i;
      EXPECT_EQ(page(i)->isVisible(), i == 2) << i;
      EXPECT_EQ(page(i)->getPageIndex(), S32(i));
   }
   EXPECT_EQ(book->getActivePage(), page(2));

   // A click on a tab shows its page.
   Con::setVariable("$tabLog", "");
   // Book x = 70 falls in the second 64-wide slot (64..127), so page 1 is shown and only its
   // selection is logged.
   click(book, 50 + 70, 40 + 10);
   EXPECT_EQ(book->getActivePage(), page(1));
   EXPECT_TRUE(page(1)->isVisible());
   EXPECT_FALSE(page(2)->isVisible());
   EXPECT_EQ(log(), "TabPage;");
}

TEST_F(TabBookTest, TabsFitTheStripAndOnlyTheirPagesAreHit)
{
   struct Case
   {
      const char* name;
      S32 tabWidth;
      S32 slots;
      std::vector<std::pair<S32, S32>> hits; // book x -> page index, -1 for none
   };
   // 400 / 64 = 6.25, so the strip holds 7 slots and the seventh is cut at x = 399; x = 390 gives
   // slot 390 / 64 = 6. With eight pages, the eighth gets no slot. A zero or negative width yields
   // no slots and no hits.
   const Case cases[] = {
       {"seven slots of 64 in 400", 64, 7, {{0, 0}, {63, 0}, {64, 1}, {390, 6}, {399, 6}}},
       {"one tab over the whole strip", 400, 1, {{0, 0}, {399, 0}}},
       {"tabs wider than the strip", 500, 1, {{399, 0}}},
       {"tab width 0: no tabs", 0, 0, {{0, -1}, {200, -1}}},
       {"negative tab width: no tabs", -10, 0, {{0, -1}, {200, -1}}},
   };
   makeBook(8);
   for (const Case& c : cases)
   {
      book->mTabWidth = c.tabWidth;
      EXPECT_EQ(book->getTabSlotCount(), c.slots) << c.name;
      for (const auto& hit : c.hits)
      {
         GuiTabPageCtrl* found = book->findHitTab(Point2I(hit.first, 10));
         EXPECT_EQ(found, hit.second < 0 ? nullptr : page(U32(hit.second))) << c.name << " at " << hit.first;
      }
      // Below the strip no tab is hit.
      EXPECT_EQ(book->findHitTab(Point2I(0, 30)), nullptr) << c.name;
   }

   // With three pages the strip beyond the third tab is empty.
   book->deleteObject();
   makeBook(3);
   // x = 200 is slot 3, but only three pages exist, so there is nothing to hit and the click
   // leaves page 2 active.
   EXPECT_EQ(book->findHitTab(Point2I(200, 10)), nullptr);
   click(book, 50 + 200, 40 + 10);
   EXPECT_EQ(book->getActivePage(), page(2));

   // The hover page follows the mouse in the strip only.
   book->onMouseMove(mouse(50 + 70, 40 + 5));
   // Slot 1 in the strip sets the hover page. The move below the strip that follows leaves it
   // unchanged rather than clearing it.
   EXPECT_EQ(book->getHoverPage(), page(1));
   book->onMouseMove(mouse(50 + 70, 40 + 100));
   EXPECT_EQ(book->getHoverPage(), page(1));
   book->onMouseMove(mouse(50 + 300, 40 + 5));
   // An empty slot in the strip clears the hover page, and leaving the book clears it too.
   EXPECT_EQ(book->getHoverPage(), nullptr);
   book->onMouseMove(mouse(50 + 10, 40 + 5));
   book->onMouseLeave(mouse(0, 0));
   EXPECT_EQ(book->getHoverPage(), nullptr);
}

TEST_F(TabBookTest, StripChangesApplyAtTheNextDraw)
{
   makeBook(2);
   eval("Book.TabPosition = \"Bottom\"; Book.TabHeight = 30;");
   // Script-set strip fields wait for onPreRender, so the strip still has its old top position and
   // height here.
   EXPECT_EQ(book->getTabRect(), RectI(0, 0, 400, 24));
   book->onPreRender();
   // With the strip at the bottom, it starts at 300 - 30 = 270 and the pages take 0..270.
   EXPECT_EQ(book->getTabRect(), RectI(0, 270, 400, 30));
   EXPECT_EQ(book->getPageRect(), RectI(0, 0, 400, 270));
   for (U32 i = 0; i < 2; i++)
      EXPECT_EQ(page(i)->getBounds(), RectI(0, 0, 400, 270)) << i;
   // A tab is now hit along the bottom.
   EXPECT_EQ(book->findHitTab(Point2I(10, 280)), page(0));

   // Resizing the book sets the pages straight to the page area.
   book->resize(Point2I(50, 40), Point2I(200, 100));
   // 100 - 30 leaves 70 for the page area.
   EXPECT_EQ(page(0)->getBounds(), RectI(0, 0, 200, 70));
   // A page cannot size itself.
   page(1)->resize(Point2I(3, 3), Point2I(20, 20));
   // A page's own resize is overridden, and it stays at the page area.
   EXPECT_EQ(page(1)->getBounds(), RectI(0, 0, 200, 70));
}

TEST_F(TabBookTest, RemovingTheActivePageLeavesTheFirstActiveButHidden)
{
   makeBook(3);
   GuiTabPageCtrl* first = page(0);
   GuiTabPageCtrl* second = page(1);
   // Book x = 140 is slot 2 (128..191), so page 2 becomes the hover page before it is deleted.
   book->onMouseMove(mouse(50 + 140, 40 + 5));
   ASSERT_EQ(book->getHoverPage(), page(2));
   page(2)->deleteObject();
   ASSERT_EQ(book->getPages().size(), 2u);
   // Deleting the active page makes the first page active without showing it or logging a
   // selection, and the hover page is cleared.
   EXPECT_EQ(book->getActivePage(), first);
   EXPECT_FALSE(first->isVisible());
   EXPECT_EQ(book->getHoverPage(), nullptr);
   EXPECT_EQ(log(), "");

   // A page moved elsewhere leaves the list too; the pages are numbered
   // again in list order.
   eval("Book.addPage();");
   GuiTabPageCtrl* third = page(2);
   // Moving a page to another parent drops it from the list and sets its index to -1; the rest are
   // renumbered 0 and 1.
   content->addObject(first);
   ASSERT_EQ(book->getPages().size(), 2u);
   EXPECT_EQ(second->getPageIndex(), 0);
   EXPECT_EQ(third->getPageIndex(), 1);
   EXPECT_EQ(first->getPageIndex(), -1);
   // The page just added stays active, because addPage selected it.
   EXPECT_EQ(book->getActivePage(), third);
}

TEST_F(TabBookTest, ChildrenThatAreNotPagesMoveAway)
{
   const char* wrongChild =
       "GuiTabBookCtrl::onChildAdded - attempting to add NON GuiTabPageCtrl as child page";
   const char* noPage =
       "GuiTabBookCtrl::onChildAdded - unable to find active page to reassign ownership of new "
       "child control to, placing on parent";
   makeBook(2);
   // A plain control added to the book is moved onto the active page, with one warning.
   GuiControl* stray = makeControl(0, 0, 10, 10, book);
   EXPECT_TRUE(printed(wrongChild));
   EXPECT_FALSE(printed(noPage));
   EXPECT_EQ(stray->getParent(), book->getActivePage());
   EXPECT_EQ(book->getPages().size(), 2u);

   // Without pages the control goes to the book's parent.
   book->deleteObject();
   makeBook(0);
   // Clears earlier output, so the checks below see only the second addition's messages.
   messages().clear();
   stray = makeControl(0, 0, 10, 10, book);
   EXPECT_TRUE(printed(wrongChild));
   EXPECT_TRUE(printed(noPage));
   EXPECT_EQ(stray->getParent(), content);

   // Without a parent either it stays among the free controls.
   GuiTabBookCtrl* lone = makeControl<GuiTabBookCtrl>(0, 0, 400, 300);
   stray = makeControl(0, 0, 10, 10, lone);
   // A lone book with no parent leaves the stray in the GUI group.
   EXPECT_EQ(stray->getGroup(), Sim::getGuiGroup());
}

TEST_F(TabBookTest, RightClickOffTheBookClearsTheSelection)
{
   makeBook(2);
   // (100, 100) in book coordinates lies below the 24-high strip, on the page area.
   book->onRightMouseDown(mouse(50 + 100, 40 + 100));
   EXPECT_EQ(log(), "") << "an inactive book ignores it";
   book->setActive(true);
   book->onRightMouseDown(mouse(50 + 100, 40 + 100));
   EXPECT_EQ(log(), "clear;");
   book->onRightMouseDown(mouse(50 + 10, 40 + 10));
   EXPECT_EQ(log(), "clear;") << "the strip is the book itself";
}

TEST_F(TabBookTest, TheAwakeEditorSelectsThePageOfAClickedTab)
{
   makeBook(3);
   eval("new GuiEditCtrl(Editor) { extent = \"800 600\"; };"
        "function Editor::onClearSelected(%this) { $editLog = $editLog @ \"clear;\"; }"
        "function Editor::onAddSelected(%this, %id) { $editLog = $editLog @ \"add \" @ %id @ \";\"; }");
   GuiEditCtrl* editor = find<GuiEditCtrl>("Editor");
   ASSERT_NE(editor, nullptr);
   EXPECT_FALSE(GuiEditCtrl::isEditorActive());
   // Pushing the editor onto the canvas is what makes it the current editor.
   canvas->pushDialog(editor, 1);
   ASSERT_TRUE(GuiEditCtrl::isEditorActive());
   ASSERT_EQ(GuiEditCtrl::getCurrentEditor(), editor);

   struct Case
   {
      const char* name;
      GuiControl* addSet;
      S32 tab;
      Point2I offset; // the editor's origin; the point is in its coordinates
      bool selects;
   };
   const Case cases[] = {
       {"add set is the book", book, 1, Point2I(0, 0), true},
       {"the point is the editor's", book, 0, Point2I(30, 20), true},
       {"another add set: the tab switches, the selection stays", content, 2, Point2I(0, 0), false},
   };
   for (const Case& c : cases)
   {
      editor->setCurrentAddSet(c.addSet);
      Con::setVariable("$editLog", "");
      // The event point is given in the editor's coordinates; the book adds the offset back. For
      // tab 1 that is 50 + 64 + 5 = 119, or book x 69 in slot 1.
      const GuiEvent event = mouse(50 + 64 * c.tab + 5 - c.offset.x, 40 + 5 - c.offset.y);
      book->onMouseDownEditor(event, c.offset);
      EXPECT_EQ(book->getActivePage(), page(U32(c.tab))) << c.name;
      // Only when the editor's add set is the book does the click clear and reselect, naming the
      // page's id.
      if (c.selects)
      {
         EXPECT_EQ(Con::getVariable("$editLog"),
                   "clear;add " + std::to_string(page(U32(c.tab))->getId()) + ";")
             << c.name;
         ASSERT_EQ(editor->getSelection().size(), 1u) << c.name;
         EXPECT_EQ(editor->getSelection()[0], page(U32(c.tab))) << c.name;
      }
      else
         EXPECT_STREQ(Con::getVariable("$editLog"), "") << c.name;
   }

   // A click on a page makes it the selection; a locked one is not taken.
   page(0)->onMouseDownEditor(mouse(100, 100), Point2I(0, 0));
   ASSERT_EQ(editor->getSelection().size(), 1u);
   EXPECT_EQ(editor->getSelection()[0], page(0));
   page(1)->setLocked(true);
   // A locked page is not selected, and the selection ends up empty.
   page(1)->onMouseDownEditor(mouse(100, 100), Point2I(0, 0));
   EXPECT_TRUE(editor->getSelection().empty());

   // A deleted selection leaves the list.
   page(0)->onMouseDownEditor(mouse(100, 100), Point2I(0, 0));
   page(0)->deleteObject();
   // Deleting the selected page takes it out of the editor's selection.
   EXPECT_TRUE(editor->getSelection().empty());

   // Asleep, the editor is no longer current and nothing is selected.
   canvas->popDialog(editor);
   EXPECT_FALSE(GuiEditCtrl::isEditorActive());
   EXPECT_EQ(GuiEditCtrl::getCurrentEditor(), nullptr);
   Con::setVariable("$editLog", "");
   page(0)->onMouseDownEditor(mouse(100, 100), Point2I(0, 0));
   // Once popped, the editor is no longer current, so page clicks run no editor callbacks.
   EXPECT_STREQ(Con::getVariable("$editLog"), "");
}

TEST_F(TabBookTest, CtrlTabStepsToTheNextPageInListOrder)
{
   // Fields need this profile so they can take key focus and join tabbing.
   eval("new GuiControlProfile(FieldProfile) { tab = true; canKeyFocus = true; modal = true; };");
   makeBook(3);
   std::vector<GuiControl*> fields;
   for (U32 i = 0; i < 3; i++)
   {
      GuiControl* field = makeControl(10, 10, 50, 20);
      field->setControlProfile(find<GuiControlProfile>("FieldProfile"));
      page(i)->addObject(field);
      fields.push_back(field);
   }
   struct Case
   {
      const char* name;
      U32 from;
      U8 modifier;
      S32 to; // page brought to the front, -1 for none
   };
   const Case cases[] = {
       {"next page", 0, ModifierLCtrl, 1},
       {"right Ctrl", 1, ModifierRCtrl, 2},
       {"the last wraps to the first", 2, ModifierLCtrl, 0},
       {"Tab alone is not for the pages", 0, 0, -1},
   };
   for (const Case& c : cases)
   {
      canvas->setFirstResponder(fields[c.from]);
      // Records the book's last child, the front page, so the case without Ctrl can show nothing
      // was reordered.
      GuiControl* lastBefore = static_cast<GuiControl*>(book->last());
      fields[c.from]->onKeyDown(key(KEY_TAB, c.modifier));
      if (c.to < 0)
      {
         EXPECT_EQ(book->last(), lastBefore) << c.name;
         EXPECT_EQ(canvas->getFirstResponder(), fields[c.from]) << c.name;
         continue;
      }
      // The next page in list order comes to the front, wrapping after the last, and its field
      // takes the first responder.
      EXPECT_EQ(book->last(), page(U32(c.to))) << c.name;
      EXPECT_EQ(canvas->getFirstResponder(), fields[U32(c.to)]) << c.name;
   }
}
