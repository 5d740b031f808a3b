// Tree rows drawn on the machine's GL (Mesa, off-screen) and read back: the
// connector and button pieces of the bitmap array by item kind, and the
// selected item's text box.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <vector>

#include "guiImageFixture.h"
#include "guiRenderFixture.h"
#include "guiTextTestFixture.h"

#include "dgl/dgl.h"
#include "gui/editor/guiTreeViewCtrl.h"

namespace
{
const S32 TreeWidth = 128;
const S32 TreeHeight = 64;

class GuiTreeViewRenderTest : public GuiDrawTest<GuiTextTest>
{
protected:
   GuiTreeViewRenderTest() : GuiDrawTest("gui tree", TreeWidth, TreeHeight) {}

   void SetUp() override
   {
      GuiDrawTest::SetUp();
      if (IsSkipped()) return;
      // 13 pieces 16 x 20, piece i filled with red 10 * (i + 1), between
      // magenta separators.
      const U32 cell = 16, rowHeight = 20, count = 13;
      writeImageResource("treeArt", count * (cell + 1), rowHeight + 2,
                         [&](U32 x, U32 y)
                         {
                            if (y == 0 || y == rowHeight + 1 || x % (cell + 1) == cell)
                               return ColorI(255, 0, 255, 255);
                            return ColorI(U8(10 * (x / (cell + 1) + 1)), 0, 0, 255);
                         });
      eval("new GuiControlProfile(TreeLookProfile) { bitmap = \"treeArt\"; hasBitmapArray = true;"
           " fontType = \"DejaVu Sans\"; fontSize = 14; fontColor = \"255 255 255 255\";"
           " fontColorSEL = \"255 255 0 255\"; fillColorHL = \"0 0 255 255\"; };");
      tree = new GuiTreeViewCtrl;
      tree->mBounds.set(0, 0, TreeWidth, 20);
      tree->setControlProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("TreeLookProfile")));
      ASSERT_TRUE(tree->registerObject());
      content->addObject(tree);
      ASSERT_TRUE(tree->isAwake());
   }

   void draw()
   {
      tree->onPreRender();
      dglClearBitmapModulation();
      clearWindow();
      dglSetClipRect(RectI(0, 0, TreeWidth, TreeHeight));
      tree->onRender(tree->getPosition(), RectI(0, 0, TreeWidth, TreeHeight));
      readWindow();
   }

   GuiTreeViewCtrl* tree = nullptr;
};

TEST_F(GuiTreeViewRenderTest, PiecesFollowTheItemKindAndSelectionFillsTheTextBox)
{
   const S32 root = tree->insertItem(0, "root", "", "", 0, 0);
   tree->insertItem(root, "child", "", "", 0, 0);
   const S32 leaf = tree->insertItem(0, "leaf", "", "", 0, 0);
   draw();
   // The first root, collapsed, with a next sibling: piece 8. A last leaf: piece 1.
   EXPECT_EQ(at(8, 10), ColorI(90, 0, 0, 255));
   EXPECT_EQ(at(8, 30), ColorI(20, 0, 0, 255));

   tree->setItemExpanded(root, true);
   tree->setItemSelected(leaf, true);
   draw();
   // Expanded first root with a next sibling: piece 4; the child has none
   // (piece 1) and its parent's sibling line (piece 11) runs at depth 0.
   EXPECT_EQ(at(8, 10), ColorI(50, 0, 0, 255));
   EXPECT_EQ(at(24, 30), ColorI(20, 0, 0, 255));
   EXPECT_EQ(at(8, 30), ColorI(120, 0, 0, 255));
   // The selected leaf's text box starts after its piece and the text offset.
   EXPECT_EQ(at(8, 50), ColorI(20, 0, 0, 255));
   EXPECT_EQ(at(19, 41), ColorI(0, 0, 255, 255));
}
} // namespace
