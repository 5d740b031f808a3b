// The creator tree: groups and items built by script, lookups by id, the
// file-name test, and opening, closing and selecting rows with the mouse.

#include "gui/guiImageFixture.h"

#include <string>

#include "gui/editor/creatorTree.h"

namespace
{
class CreatorTreeTest : public GuiImageTest
{
protected:
   CreatorTree* mTree = nullptr;

   void SetUp() override
   {
      GuiImageTest::SetUp();
      ASSERT_NE(makeProfile(), nullptr);
      mTree = makeControl<CreatorTree>(0, 0, 200, 200, nullptr, "CTree");
      ASSERT_NE(mTree, nullptr);
   }

   void TearDown() override
   {
      if (mTree) mTree->deleteObject();
      GuiImageTest::TearDown();
   }

   static std::string call(const std::string& script) { return eval(script.c_str()); }

   // A press at x on row (11 pixels each) with the given click count.
   void click(S32 x, S32 row, U8 count = 1)
   {
      GuiEvent event;
      event.mousePoint.set(x, row * 11 + 5);
      event.mouseClickCount = count;
      mTree->onMouseDown(event);
   }
};
} // namespace

TEST_F(CreatorTreeTest, GroupsAndItemsByScript)
{
   const std::string shapes = call("return CTree.addGroup(0, \"Shapes\");");
   EXPECT_EQ(shapes, "1");
   // The same name in any letter case is the same node.
   EXPECT_EQ(call("return CTree.addGroup(0, \"SHAPES\");"), shapes);
   const std::string tree = call("return CTree.addItem(" + shapes + ", \"Tree\", \"new TSStatic();\");");
   EXPECT_EQ(call("return CTree.addGroup(" + shapes + ", \"tree\");"), tree);
   EXPECT_EQ(call("return CTree.addItem(" + tree + ", \"Leaf\", \"x\");"), "-1");
   EXPECT_EQ(call("return CTree.addGroup(" + tree + ", \"Sub\");"), "-1");
   EXPECT_EQ(call("return CTree.addItem(99, \"Lost\", \"x\");"), "-1");

   EXPECT_EQ(call("return CTree.isGroup(" + shapes + ");"), "1");
   EXPECT_EQ(call("return CTree.isGroup(" + tree + ");"), "0");
   EXPECT_EQ(call("return CTree.getName(" + tree + ");"), "Tree");
   EXPECT_EQ(call("return CTree.getValue(" + tree + ");"), "new TSStatic();");
   EXPECT_EQ(call("return CTree.getValue(" + shapes + ");"), "");
   EXPECT_EQ(call("return CTree.getParent(" + tree + ");"), shapes);
   EXPECT_EQ(call("return CTree.getParent(0);"), "-1");
   EXPECT_EQ(call("return CTree.getParent(42);"), "-1");
   EXPECT_EQ(call("return CTree.getSelected();"), "-1");

   // Only open groups show their children.
   EXPECT_EQ(mTree->getRows().size(), 1u);
   eval("CTree.clear();");
   EXPECT_EQ(call("return CTree.isGroup(" + shapes + ");"), "0");
   EXPECT_EQ(call("return CTree.addGroup(0, \"Again\");"), "1");
}

TEST_F(CreatorTreeTest, FileNamesMatchByWorldLetterAndType)
{
   struct Case
   {
      const char *world, *type, *file;
      bool match;
   } cases[] = {{"T", "ree", "tree1.dts", true}, {"T", "ree", "Tre", false}, {"T", "ree", "xree", false},
                {"t", "REE", "Tree", true},      {"T", "ree", "tree", true}, {"T", "", "t", true},
                {"T", "ree", "", false}};
   for (const Case& c : cases)
      EXPECT_EQ(CreatorTree::fileNameMatch(c.world, c.type, c.file), c.match) << c.file;
   EXPECT_EQ(call("return CTree.fileNameMatch(T, ree, \"tree1.dts\");"), "1");
}

TEST_F(CreatorTreeTest, MouseOpensClosesAndSelects)
{
   eval("new GuiControlProfile(CTreeProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; };");
   mTree->setControlProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("CTreeProfile")));
   mTree->awaken();
   const S32 group = mTree->addGroup(0, "Group");
   const S32 inner = mTree->addGroup(group, "Inner");
   const S32 item = mTree->addItem(inner, "Item", "value");
   ASSERT_EQ(mTree->getRows().size(), 1u);

   // The box opens the group (the rebuild then shows its child group).
   click(3, 0);
   ASSERT_EQ(mTree->getRows().size(), 2u);
   // A double click on the inner group's name opens it and selects it.
   click(40, 1, 2);
   ASSERT_EQ(mTree->getRows().size(), 3u);
   EXPECT_EQ(mTree->getSelected(), inner);
   // A double click on an item selects it and changes nothing else.
   click(40, 2, 2);
   EXPECT_EQ(mTree->getSelected(), item);
   EXPECT_EQ(mTree->getRows().size(), 3u);

   // Closing a group clears the selections inside it; a click on the box
   // selects the group itself.
   mTree->setExpanded(mTree->findNode(inner), false);
   EXPECT_EQ(mTree->getSelected(), -1);
   click(40, 1, 2);
   click(40, 2);
   EXPECT_EQ(mTree->getSelected(), item);
   click(3, 0);
   EXPECT_EQ(mTree->getRows().size(), 1u);
   EXPECT_EQ(mTree->getSelected(), group);

   // Releasing fires the action for the script.
   eval("function CTree::onAction(%this) { $ctAction = %this.getSelected(); }");
   Con::setVariable("$ctAction", "");
   click(40, 0);
   mTree->onMouseUp(GuiEvent());
   EXPECT_EQ(std::string(Con::getVariable("$ctAction")), std::to_string(group));
}
