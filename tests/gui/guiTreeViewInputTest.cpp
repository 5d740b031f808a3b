// The tree view's mouse and keys: selecting, toggling, dropping onto, above
// and below rows (objects moving between groups), keyboard moves; and its
// rows drawn on Mesa.

#include <gtest/gtest.h>

#include "guiContainerFixture.h"

#include "console/simSet.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/editor/guiTreeViewCtrl.h"

#include <cctype>
#include <string>
#include <vector>

namespace
{
class GuiTreeViewInputTest : public GuiContainerTest
{
protected:
   void SetUp() override
   {
      GuiContainerTest::SetUp();
      // Rectangles 0..12, each 16 wide: the connector and button column.
      writeCells("treeCells", std::vector<U32>(13, 16), 16);
      eval("new GuiControlProfile(TreeProfile) { bitmap = \"treeCells\"; hasBitmapArray = true;"
           " fontType = \"DejaVu Sans\"; fontSize = 14; };");
      scroll = new GuiScrollCtrl;
      scroll->mBounds.set(0, 0, 400, 400);
      ASSERT_TRUE(scroll->registerObject());
      content->addObject(scroll);
      tree = new GuiTreeViewCtrl;
      tree->mBounds.set(0, 0, 300, 20);
      tree->setControlProfile(find<GuiControlProfile>("TreeProfile"));
      ASSERT_TRUE(tree->registerObject("Tree"));
      scroll->addObject(tree);
      ASSERT_TRUE(tree->isAwake());
   }

   // Screen point inside row r, dy pixels below its top, over the text area.
   Point2I rowPoint(S32 row, S32 dy = 10, S32 x = 100)
   {
      return tree->toScreenPoint(Point2I(x, row * tree->mItemHeight + dy));
   }

   GuiEvent at(Point2I point, U8 modifier = 0, U8 clicks = 1)
   {
      GuiEvent event;
      event.mousePoint = point;
      event.modifier = modifier;
      event.mouseClickCount = clicks;
      return event;
   }

   void dragRow(S32 from, S32 toRow, S32 toDy)
   {
      tree->onMouseDown(at(rowPoint(from)));
      tree->onMouseDragged(at(rowPoint(toRow, toDy)));
      tree->onMouseUp(at(rowPoint(toRow, toDy)));
   }

   // MissionGroup holding groups g1 (a, b) and g2 (c), all expanded.
   void openMission()
   {
      eval("new SimGroup(MissionGroup) { new SimGroup(g1) { new SimObject(a); new SimObject(b); };"
           " new SimGroup(g2) { new SimObject(c); }; };");
      for (const char* name : {"missiongroup", "g1", "g2"})
         find<SimObject>(name)->setExpanded(true);
      tree->open(find<SimSet>("missiongroup"), true);
      tree->rebuildRows();
      tree->rebuildRows();
   }

   // Object names are interned without regard to case: another test may
   // have fixed their spelling first.
   std::vector<std::string> rowTexts()
   {
      std::vector<std::string> texts;
      for (GuiTreeViewCtrl::TreeItem* item : tree->getRows())
      {
         std::string text = item->isInspector() ? std::string(item->object->getName()) : item->text;
         if (item->isInspector())
            for (char& c : text)
               c = char(std::tolower(static_cast<unsigned char>(c)));
         texts.push_back(text);
      }
      return texts;
   }

   GuiScrollCtrl* scroll = nullptr;
   GuiTreeViewCtrl* tree = nullptr;
};

TEST_F(GuiTreeViewInputTest, DropsGoOntoAboveOrBelowAndMoveObjects)
{
   openMission();
   // Rows: MissionGroup, g1, a, b, g2, c.
   ASSERT_EQ(rowTexts(), (std::vector<std::string>{"missiongroup", "g1", "a", "b", "g2", "c"}));
   SimGroup* g1 = find<SimGroup>("g1");
   SimGroup* g2 = find<SimGroup>("g2");
   SimObject* a = find<SimObject>("a");

   // A drop onto row 0 right after a press is ignored.
   dragRow(2, 0, 10);
   EXPECT_EQ(a->getGroup(), g1);

   // Onto a selected item moves nothing.
   dragRow(2, 2, 10);
   EXPECT_EQ(a->getGroup(), g1);

   // Within 4 pixels of g2's centre (row 4): onto it, a becomes its first child.
   dragRow(2, 4, 14);
   tree->rebuildRows();
   EXPECT_EQ(a->getGroup(), g2);
   EXPECT_EQ(g2->first(), a);
   EXPECT_EQ(rowTexts(), (std::vector<std::string>{"missiongroup", "g1", "b", "g2", "a", "c"}));

   // 5 pixels above b's centre (row 2): before b, back in g1.
   const S32 aRow = 4;
   dragRow(aRow, 2, 5);
   tree->rebuildRows();
   EXPECT_EQ(a->getGroup(), g1);
   EXPECT_EQ(rowTexts(), (std::vector<std::string>{"missiongroup", "g1", "a", "b", "g2", "c"}));

   // Into its own subtree: g1 dropped onto a moves nothing.
   tree->clearSelection();
   dragRow(1, 2, 10);
   EXPECT_EQ(a->getGroup(), g1);
   EXPECT_EQ(g1->getGroup(), find<SimGroup>("missiongroup"));
}

TEST_F(GuiTreeViewInputTest, ADropThatWouldLeaveAnObjectInNoGroupIsRefused)
{
   eval("new SimGroup(MissionGroup) { new SimGroup(g1) { new SimObject(a); new ScriptObject(note); }; };");
   for (const char* name : {"missiongroup", "g1"})
      find<SimObject>(name)->setExpanded(true);
   tree->open(find<SimSet>("missiongroup"), true);
   tree->rebuildRows();
   ASSERT_EQ(rowTexts(), (std::vector<std::string>{"missiongroup", "g1", "a", "note"}));
   SimGroup* g1 = find<SimGroup>("g1");
   SimObject* a = find<SimObject>("a");

   // Onto the script object's row: it holds no members, so a would leave g1
   // for nothing.
   dragRow(2, 3, 10);
   tree->rebuildRows();
   EXPECT_EQ(a->getGroup(), g1);
   EXPECT_EQ(g1->first(), a);
   EXPECT_EQ(rowTexts(), (std::vector<std::string>{"missiongroup", "g1", "a", "note"}));
}

TEST_F(GuiTreeViewInputTest, ClicksSelectAndToggle)
{
   const S32 root = tree->insertItem(0, "root", "", "", 0, 0);
   tree->insertItem(root, "child", "", "", 0, 0);
   const S32 other = tree->insertItem(0, "other", "", "", 0, 0);
   tree->rebuildRows();
   ASSERT_EQ(tree->getRows().size(), 2u);

   // The expand button (the first 16 pixels) toggles without selecting.
   tree->onMouseDown(at(rowPoint(0, 10, 5)));
   tree->onMouseUp(at(rowPoint(0, 10, 5)));
   tree->rebuildRows();
   EXPECT_EQ(tree->getRows().size(), 3u);
   EXPECT_TRUE(tree->getSelectedItems().empty());

   // A click on the text selects; Ctrl adds; arrows with two selected do nothing.
   tree->onMouseDown(at(rowPoint(0, 10, 30)));
   tree->onMouseUp(at(rowPoint(0, 10, 30)));
   ASSERT_EQ(tree->getSelectedItems().size(), 1u);
   EXPECT_EQ(tree->getSelectedItems()[0]->id, root);
   tree->onMouseDown(at(rowPoint(2, 10, 30), ModifierLCtrl));
   tree->onMouseUp(at(rowPoint(2, 10, 30), ModifierLCtrl));
   EXPECT_EQ(tree->getSelectedItems().size(), 2u);
   GuiEvent down;
   down.keyCode = KEY_DOWN;
   EXPECT_TRUE(tree->onKeyDown(down));
   EXPECT_EQ(tree->getSelectedItems().size(), 2u);

   // Down from root goes to its child, Left back to the parent.
   tree->clearSelection();
   tree->setItemSelected(root, true);
   EXPECT_TRUE(tree->onKeyDown(down));
   EXPECT_EQ(tree->getLastSelectedId(), root + 1);
   GuiEvent left;
   left.keyCode = KEY_LEFT;
   EXPECT_TRUE(tree->onKeyDown(left));
   EXPECT_EQ(tree->getLastSelectedId(), root);
   (void)other;
}

TEST_F(GuiTreeViewInputTest, AltArrowsMoveItemsInEditableTrees)
{
   openMission();
   SimObject* a = find<SimObject>("a");
   SimGroup* mission = find<SimGroup>("missiongroup");
   GuiEvent altLeft;
   altLeft.keyCode = KEY_LEFT;
   altLeft.modifier = ModifierLAlt;

   // A root item and a root's child stay where they are.
   for (const char* name : {"missiongroup", "g1"})
   {
      tree->clearSelection();
      tree->setItemSelected(S32(find<SimObject>(name)->getId()), true);
      EXPECT_TRUE(tree->onKeyDown(altLeft));
      EXPECT_EQ(rowTexts(), (std::vector<std::string>{"missiongroup", "g1", "a", "b", "g2", "c"}));
   }
   EXPECT_EQ(find<SimObject>("g1")->getGroup(), mission);

   // a moves out of g1 into MissionGroup, right after g1.
   tree->clearSelection();
   tree->setItemSelected(S32(a->getId()), true);
   EXPECT_TRUE(tree->onKeyDown(altLeft));
   EXPECT_EQ(a->getGroup(), mission);
   EXPECT_EQ(rowTexts(), (std::vector<std::string>{"missiongroup", "g1", "b", "a", "g2", "c"}));

   // Alt+Right puts it back into its previous sibling g1, at the end.
   GuiEvent altRight = altLeft;
   altRight.keyCode = KEY_RIGHT;
   EXPECT_TRUE(tree->onKeyDown(altRight));
   EXPECT_EQ(a->getGroup(), find<SimGroup>("g1"));
   EXPECT_EQ(rowTexts(), (std::vector<std::string>{"missiongroup", "g1", "b", "a", "g2", "c"}));
}
} // namespace
