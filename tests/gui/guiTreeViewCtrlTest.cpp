// The tree view's item model: ids and their reuse, script and inspector
// items, the visible rows, selection by item and by object id, removal and
// the objects it deletes or spares, and moving items within their sets.

#include <gtest/gtest.h>

#include "guiContainerFixture.h"

#include "console/simSet.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/editor/guiTreeViewCtrl.h"

#include <string>
#include <vector>

namespace
{
// Filled by collectErrors and emptied in each SetUp, so sawError only sees messages logged during
// the current test.
std::vector<std::string> gTreeErrors;

// Console consumer that keeps level-2 messages, the level at which the tree's error texts checked
// by sawError arrive; the other levels are dropped.
void collectErrors(S32 level, const char* text)
{
   if (level == 2) gTreeErrors.push_back(text);
}

// Fixture: the tree, registered as "Tree", sits in a 300x200 scroll inside the canvas content, and
// console errors are gathered for the length of each test.
class GuiTreeViewTest : public GuiContainerTest
{
protected:
   // The consumer is added before anything runs, so errors from the setup itself are collected
   // too.
   void SetUp() override
   {
      GuiContainerTest::SetUp();
      gTreeErrors.clear();
      Con::addConsumer(collectErrors);
      writeCells("treeCells", std::vector<U32>(12, 16), 16);
      // TreeProfile's bitmap array is the cell image written just before, and canKeyFocus lets the
      // tree take key focus.
      eval("new GuiControlProfile(TreeProfile) { bitmap = \"treeCells\"; hasBitmapArray = true; canKeyFocus "
           "= true; };");
      // The scroll is registered and placed under the content first, so that adding the tree to it
      // wakes the tree, as the last step asserts.
      scroll = new GuiScrollCtrl;
      scroll->mBounds.set(0, 0, 300, 200);
      ASSERT_TRUE(scroll->registerObject());
      content->addObject(scroll);
      tree = new GuiTreeViewCtrl;
      tree->mBounds.set(0, 0, 300, 20);
      tree->setControlProfile(find<GuiControlProfile>("TreeProfile"));
      ASSERT_TRUE(tree->registerObject("Tree"));
      scroll->addObject(tree);
      ASSERT_TRUE(tree->isAwake());
   }

   void TearDown() override
   {
      // The consumer goes first, so that messages logged while the base fixture tears down never
      // reach gTreeErrors.
      Con::removeConsumer(collectErrors);
      GuiContainerTest::TearDown();
   }

   // Needs an exact, whole-text match; a message that only contains the text does not count.
   bool sawError(const std::string& text) const
   {
      for (const std::string& error : gTreeErrors)
         if (error == text) return true;
      return false;
   }

   // Parent 0 is the root list. Returns the new item's id; the script form of the same call gives
   // "0" for a bad parent.
   S32 insert(S32 parent, const char* text) { return tree->insertItem(parent, text, "", "", 0, 0); }

   // MissionGroup (a SimGroup) holding a, b and a SimGroup sub holding c.
   SimGroup* makeMission()
   {
      // Once MissionGroup and sub are expanded, the rows run MissionGroup, a, b, sub, c.
      eval("new SimGroup(MissionGroup) { new SimObject(a); new SimObject(b);"
           " new SimGroup(sub) { new SimObject(c); }; };");
      return find<SimGroup>("MissionGroup");
   }

   GuiScrollCtrl* scroll = nullptr;
   GuiTreeViewCtrl* tree = nullptr;
};

// Ids start at 1 and run in order. Removing 5 frees it, so the next insert gets 5 again while
// still being placed after 6.
TEST_F(GuiTreeViewTest, ScriptItemsReuseIdsAndReportBadIds)
{
   for (S32 i = 1; i <= 6; i++)
      EXPECT_EQ(insert(0, ("item" + std::to_string(i)).c_str()), i);
   EXPECT_STREQ(eval("return Tree.removeItem(5);"), "1");
   EXPECT_EQ(tree->getItemCount(), 5);
   EXPECT_EQ(insert(0, "again"), 5);
   EXPECT_EQ(tree->getItemCount(), 6);
   // Appended to the end of the root list.
   EXPECT_STREQ(eval("return Tree.getNextSibling(6);"), "5");

   // Both -1 and an id with no item (99) fail with 0; the -1 case is checked for its logged error.
   EXPECT_STREQ(eval("return Tree.insertItem(-1, \"x\", \"\", \"\");"), "0");
   EXPECT_TRUE(sawError("GuiTreeViewCtrl::insertItem: invalid parent id!"));
   EXPECT_STREQ(eval("return Tree.insertItem(99, \"x\", \"\", \"\");"), "0");

   // A long path comes back whole; an empty delimiter runs texts together.
   const std::string longText(300, 'q');
   // getTextToRoot joins texts from the root down. The 300-character middle part shows that long
   // texts come back whole.
   const S32 child = insert(1, longText.c_str());
   const S32 grandchild = insert(child, "leaf");
   EXPECT_EQ(tree->getTextToRoot(grandchild, "/"), "item1/" + longText + "/leaf");
   EXPECT_EQ(tree->getTextToRoot(grandchild, ""), "item1" + longText + "leaf");
   EXPECT_EQ(tree->getTextToRoot(1, "/"), "item1");
   EXPECT_EQ(
       std::string(eval(("return Tree.getTextToRoot(" + std::to_string(grandchild) + ", \"\");").c_str())),
       "item1" + longText + "leaf");
}

// open shows the group as one collapsed row with no child items; the items for its members are
// made only when it is expanded.
TEST_F(GuiTreeViewTest, OpenShowsObjectsAndMakesChildrenWhenExpanded)
{
   SimGroup* mission = makeMission();
   eval("Tree.open(MissionGroup);");
   insert(0, "script root");
   // Two rows: the MissionGroup row, then the script root inserted after it.
   ASSERT_EQ(tree->getRows().size(), 2u);
   GuiTreeViewCtrl::TreeItem* root = tree->getRows()[0];
   EXPECT_EQ(tree->getFirstRootId(), root->id);
   EXPECT_EQ(tree->rowText(root),
             std::to_string(mission->getId()) + ": " + mission->getName() + " - SimGroup");
   EXPECT_EQ(root->firstChild, nullptr);
   EXPECT_TRUE(GuiTreeViewCtrl::showsAsParent(root));

   gTreeErrors.clear();
   // Inspector items have no script text: the call returns "" and logs an error naming the item.
   EXPECT_STREQ(eval(("return Tree.getItemText(" + std::to_string(root->id) + ");").c_str()), "");
   EXPECT_TRUE(
       sawError("Tried to get the text for item " + std::to_string(root->id) + ", which is InspectorData!"));

   // Selecting c by object id before its group shows; it is selected once visible.
   SimObject* c = find<SimObject>("c");
   // The object id is kept even though no item shows c yet; the selection is applied once an item
   // for c is built.
   eval(("Tree.addSelection(" + std::to_string(c->getId()) + ");").c_str());
   EXPECT_TRUE(tree->setItemExpanded(root->id, true));
   tree->rebuildRows();
   // Expanding the item also sets the object's own expanded flag, which the next assertion reads.
   ASSERT_EQ(tree->getRows().size(), 5u); // MissionGroup, a, b, sub, script root
   EXPECT_TRUE(mission->isExpanded());
   GuiTreeViewCtrl::TreeItem* sub = tree->getRows()[3];
   EXPECT_TRUE(tree->setItemExpanded(sub->id, true));
   tree->rebuildRows();
   ASSERT_EQ(tree->getRows().size(), 6u);
   // c is the fifth row, inside sub and before the script root.
   GuiTreeViewCtrl::TreeItem* cItem = tree->getRows()[4];
   EXPECT_EQ(cItem->object.getObject(), c);
   EXPECT_TRUE(tree->isItemSelected(cItem));

   // Moving b up makes it a's predecessor in the set too.
   GuiTreeViewCtrl::TreeItem* bItem = tree->getRows()[2];
   // The move changes the SimGroup's order as well as the rows: b becomes the group's first
   // member.
   tree->moveItemUp(bItem->id);
   EXPECT_EQ(mission->first(), find<SimObject>("b"));
}

TEST_F(GuiTreeViewTest, RemovingItemsDeletesOnlyTheirOwnObjects)
{
   SimGroup* mission = makeMission();
   tree->open(mission, true);
   GuiTreeViewCtrl::TreeItem* root = tree->getRows()[0];
   tree->setItemExpanded(root->id, true);
   tree->rebuildRows();
   GuiTreeViewCtrl::TreeItem* sub = tree->getRows()[3];
   tree->setItemExpanded(sub->id, true);
   tree->rebuildRows();
   ASSERT_EQ(tree->getRows().size(), 5u);

   // clear deletes no object.
   eval("Tree.clear();");
   // clear drops every item without deleting any object.
   EXPECT_EQ(tree->getItemCount(), 0);
   EXPECT_NE(find<SimObject>("c"), nullptr);

   // Opening again gives five rows at once, because the expanded state read back comes from
   // MissionGroup and sub.
   tree->open(mission, true);
   tree->rebuildRows();
   ASSERT_EQ(tree->getRows().size(), 5u); // expansion lives in the objects
   sub = tree->getRows()[3];
   // Removing a group's item deletes that group and its members (sub and c), but not the group's
   // siblings.
   EXPECT_TRUE(tree->removeItem(sub->id));
   EXPECT_EQ(find<SimObject>("sub"), nullptr);
   EXPECT_EQ(find<SimObject>("c"), nullptr);
   EXPECT_NE(find<SimObject>("a"), nullptr);

   // A plain set shown in the tree is deleted elsewhere: its members, which
   // their groups own, stay alive.
   eval("new SimSet(Picks); Picks.add(a); Picks.add(b);");
   SimSet* picks = find<SimSet>("Picks");
   // Picks holds a and b, but their owner is still MissionGroup.
   tree->open(picks, true);
   tree->setItemExpanded(tree->getFirstRootId(), true);
   tree->rebuildRows();
   ASSERT_EQ(tree->getRows().size(), 3u);
   picks->deleteObject();
   // After the set is gone, the rebuild drops every item that showed it.
   tree->rebuildRows();
   EXPECT_EQ(tree->getItemCount(), 0);
   EXPECT_NE(find<SimObject>("a"), nullptr);
   EXPECT_NE(find<SimObject>("b"), nullptr);
}

// A second moveItemUp on an item that is already first finds no previous sibling and logs this
// error instead of moving it.
TEST_F(GuiTreeViewTest, MoveUpReordersRootItems)
{
   insert(0, "first");
   const S32 second = insert(0, "second");
   eval(("Tree.moveItemUp(" + std::to_string(second) + ");").c_str());
   EXPECT_STREQ(eval("return Tree.getFirstRootItem();"), std::to_string(second).c_str());
   eval(("Tree.moveItemUp(" + std::to_string(second) + ");").c_str());
   EXPECT_TRUE(sawError("GuiTreeViewCtrl::moveItemUp: no previous sibling - how'd this get called?"));
}

TEST_F(GuiTreeViewTest, SelectionCallbacksAndDeletion)
{
   eval("function Tree::onSelect(%this, %id) { $selected = $selected @ %id @ \" \"; }"
        "function Tree::onInspect(%this, %id) { $inspected = $inspected @ %id @ \" \"; }"
        "function Tree::onUnSelect(%this, %id) { $unselected = $unselected @ %id @ \" \"; }");
   // Console variables outlive the test that set them.
   Con::setVariable("$selected", "");
   Con::setVariable("$inspected", "");
   Con::setVariable("$unselected", "");
   // Script items pass their item id to the callbacks, while inspector items are selected by, and
   // reported with, their object id.
   SimGroup* mission = makeMission();
   const S32 scriptRoot = insert(0, "s1");
   const S32 child = insert(scriptRoot, "s2");
   EXPECT_TRUE(tree->setItemSelected(child, true));
   EXPECT_STREQ(Con::getVariable("$selected"), (std::to_string(child) + " ").c_str());
   EXPECT_STREQ(Con::getVariable("$inspected"), (std::to_string(child) + " ").c_str());

   tree->open(mission, true);
   tree->setItemExpanded(tree->getFirstRootId(), true);
   tree->rebuildRows();
   SimObject* a = find<SimObject>("a");
   Con::setVariable("$selected", "");
   Con::setVariable("$inspected", "");
   EXPECT_TRUE(tree->setItemSelected(S32(a->getId()), true));
   EXPECT_STREQ(Con::getVariable("$selected"), (std::to_string(a->getId()) + " ").c_str());
   EXPECT_STREQ(Con::getVariable("$inspected"), (std::to_string(a->getId()) + " ").c_str());
   // Clearing the selection calls onUnSelect for each item that was selected, here with a's object
   // id.
   tree->clearSelection();
   EXPECT_STREQ(Con::getVariable("$unselected"), (std::to_string(a->getId()) + " ").c_str());

   // Root items are only deselected.
   tree->setItemSelected(tree->getFirstRootId(), true);
   // A selected root item is only deselected: MissionGroup survives and the selection ends up
   // empty.
   eval("Tree.deleteSelection();");
   EXPECT_NE(find<SimObject>("MissionGroup"), nullptr);
   EXPECT_TRUE(tree->getSelectedItems().empty());

   // Several children are all removed, with their objects.
   tree->setItemSelected(S32(a->getId()), true);
   tree->setItemSelected(S32(find<SimObject>("b")->getId()), true);
   // Every selected child is deleted together with its object.
   tree->deleteSelection();
   EXPECT_EQ(find<SimObject>("a"), nullptr);
   EXPECT_EQ(find<SimObject>("b"), nullptr);
}

// Script item ids 1..3 stay in the selection after their items are gone. Because they match the
// ids of real objects, deleteSelection must not delete those objects.
TEST_F(GuiTreeViewTest, RememberedScriptItemIdsNeverDeleteObjects)
{
   for (S32 i = 1; i <= 3; i++)
      insert(0, "s");
   for (S32 i = 1; i <= 3; i++)
      tree->addSelection(i);
   // Objects with ids 1 to 3, as data blocks have.
   std::vector<SimObject*> low, made;
   for (U32 id = 1; id <= 3; id++)
   {
      // Objects that already hold these ids are reused, and only the missing ones are made; those
      // made here are deleted at the end.
      SimObject* object = Sim::findObject(SimObjectId(id));
      if (!object)
      {
         object = new SimObject;
         ASSERT_TRUE(object->registerObject(id));
         made.push_back(object);
      }
      low.push_back(object);
   }
   scroll->removeObject(tree);
   scroll->addObject(tree); // sleep and wake destroy the items
   EXPECT_EQ(tree->getItemCount(), 0);
   // With no items left, the remembered ids 1..3 must leave every low-id object in place.
   tree->deleteSelection();
   for (U32 id = 1; id <= 3; id++)
      EXPECT_EQ(Sim::findObject(SimObjectId(id)), low[id - 1]);
   for (SimObject* object : made)
      object->deleteObject();

   // Object ids remembered for items not built yet are deleted.
   eval("new SimObject(Doomed);");
   // An object id selected before any item for it exists is deleted by deleteSelection.
   tree->addSelection(S32(find<SimObject>("Doomed")->getId()));
   tree->deleteSelection();
   EXPECT_EQ(find<SimObject>("Doomed"), nullptr);
}
} // namespace
