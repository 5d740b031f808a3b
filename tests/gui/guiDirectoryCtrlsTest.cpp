// The folder tree over the mod folders (read lazily, selected by path) and
// the file list of one folder filtered by wildcards.

#include <gtest/gtest.h>

#include "guiContainerFixture.h"

#include "gui/containers/guiScrollCtrl.h"
#include "gui/editor/guiDirectoryCtrls.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{
// Setup builds the folders on disk and gives the tree a bitmap-array profile. It also puts a 300
// by 200 scroll control in the content so that a tree can be hosted in it.
class GuiDirectoryCtrlsTest : public GuiContainerTest
{
protected:
   void SetUp() override
   {
      GuiContainerTest::SetUp();
      // create_directories also makes every parent, so this yields common, common/ui,
      // common/client, main, creator and data.
      for (const char* folder : {"common/ui/icons", "common/client", "main/data", "creator/tools", "data"})
         std::filesystem::create_directories(folder);
      writeCells("treeCells", std::vector<U32>(12, 16), 16);
      eval("new GuiControlProfile(TreeProfile) { bitmap = \"treeCells\"; hasBitmapArray = true; };");
      scroll = new GuiScrollCtrl;
      scroll->mBounds.set(0, 0, 300, 200);
      ASSERT_TRUE(scroll->registerObject());
      content->addObject(scroll);
   }

   // The temporary stream is destroyed at the end of the statement, which closes the one-byte file
   // before any listing reads the folder.
   static void touch(const std::string& path) { std::ofstream(path) << "x"; }

   GuiDirectoryTreeCtrl* makeTree()
   {
      GuiDirectoryTreeCtrl* tree = new GuiDirectoryTreeCtrl;
      tree->setControlProfile(find<GuiControlProfile>("TreeProfile"));
      // The name "Folders" lets the script call its methods and define Folders::onSelectPath.
      EXPECT_TRUE(tree->registerObject("Folders"));
      scroll->addObject(tree);
      return tree;
   }

   // This walks the sibling chain from the first root; a missing next sibling maps to id 0, which
   // ends the loop.
   static std::vector<std::string> rootValues(GuiTreeViewCtrl* tree)
   {
      std::vector<std::string> values;
      for (S32 id = tree->getFirstRootId(); id;
           id = tree->itemById(id)->nextSibling ? tree->itemById(id)->nextSibling->id : 0)
         values.push_back(tree->itemById(id)->value);
      return values;
   }

   GuiScrollCtrl* scroll = nullptr;
};

TEST_F(GuiDirectoryCtrlsTest, TreeShowsTheModFoldersAndReadsDeeperLevelsOnDemand)
{
   GuiDirectoryTreeCtrl* tree = makeTree();
   // The data folder exists but is not a root, and the roots come in the order common, main,
   // creator.
   EXPECT_EQ(rootValues(tree), (std::vector<std::string>{"common", "main", "creator"}));
   GuiTreeViewCtrl::TreeItem* common = tree->itemById(tree->getFirstRootId());
   std::set<std::string> children;
   for (GuiTreeViewCtrl::TreeItem* child = common->firstChild; child; child = child->nextSibling)
   {
      children.insert(child->value);
      EXPECT_FALSE(GuiTreeViewCtrl::isOpen(child));
      EXPECT_EQ(child->normalImage, 2);
      EXPECT_EQ(child->expandedImage, 1);
      // Only folders with subfolders can be opened.
      EXPECT_EQ(GuiTreeViewCtrl::showsAsParent(child), child->value == "common/ui") << child->value;
   }
   EXPECT_EQ(children, (std::set<std::string>{"common/ui", "common/client"}));

   eval("function Folders::onSelectPath(%this, %path) { $picked = %path; }");
   // The script call returns "0" here, yet the checks below show that the path was still selected,
   // that the callback fired and that common was opened.
   EXPECT_STREQ(eval("return Folders.setSelectedPath(\"common/ui\");"), "0");
   EXPECT_STREQ(Con::getVariable("$picked"), "common/ui");
   EXPECT_STREQ(eval("return Folders.getSelectedPath();"), "common/ui");
   EXPECT_TRUE(GuiTreeViewCtrl::isOpen(common));
   ASSERT_EQ(tree->getSelectedItems().size(), 1u);
   GuiTreeViewCtrl::TreeItem* ui = tree->getSelectedItems()[0];
   EXPECT_EQ(ui->value, "common/ui");
   // Opening it read its subfolder.
   ASSERT_NE(ui->firstChild, nullptr);
   EXPECT_EQ(ui->firstChild->value, "common/ui/icons");

   // Root values compare with letter case; children without.
   tree->addPathToTree("Common/extra");
   // "Common/extra" differs from "common" only in case, and because root values compare with case
   // it becomes a fourth root.
   EXPECT_EQ(rootValues(tree).size(), 4u);
   const S32 before = tree->getItemCount();
   tree->addPathToTree("common/UI");
   // "common/UI" matches the existing child common/ui without case, so no item is added.
   EXPECT_EQ(tree->getItemCount(), before);
}

// The filter matches without case: a.PNG and d.Jpg pass, while c.txt matches no pattern.
TEST_F(GuiDirectoryCtrlsTest, FileListFiltersAFolderAndKeepsItsRowsOnABadPath)
{
   for (const char* name : {"a.PNG", "b.jpg", "c.txt", "d.Jpg"})
      touch(std::string("data/") + name);
   GuiDirectoryFileListCtrl* list = makeControl<GuiDirectoryFileListCtrl>(0, 0, 200, 200, content, "Files");
   ASSERT_NE(list, nullptr);
   EXPECT_STREQ(eval("return Files.getSelectedFile();"), "");

   EXPECT_STREQ(eval("return Files.setPath(\"data\", \"*.png *.jpg\");"), "1");
   std::set<std::string> names;
   for (S32 row = 0; row < list->rowCount(); row++)
      names.insert(list->getRowText(row));
   EXPECT_EQ(names, (std::set<std::string>{"a.PNG", "b.jpg", "d.Jpg"}));

   EXPECT_STREQ(eval("return Files.setPath(\"data\");"), "1");
   ASSERT_EQ(list->rowCount(), 4);
   for (S32 row = 0; row < 4; row++)
      EXPECT_EQ(list->getRowId(row), 2 * row);

   EXPECT_STREQ(eval("return Files.setPath(\"missing\", \"*\");"), "0");
   // A missing folder makes setPath return "0" and keeps the four rows from the last good path, so
   // selection still reads them.
   EXPECT_EQ(list->rowCount(), 4);
   list->setSelectedCell(Point2I(0, 1));
   EXPECT_STREQ(eval("return Files.getSelectedFile();"), list->getRowText(1));
}
} // namespace
