// The pane: collapsing to its header and back, header clicks, and the
// header size taken from the skin.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guiContainerFixture.h"

#include "gui/containers/guiPaneCtrl.h"

namespace
{
// Fixture whose only addition is makePane; each test starts from the container fixture's content
// control.
class PaneTest : public GuiContainerTest
{
protected:
   // Builds the pane through script at (10, 10), 200 x 150, with any extra field assignments
   // pasted inside the braces, then looks it up by name. A failed build records a non-fatal
   // failure and returns null, which the callers turn into a fatal one.
   GuiPaneControl* makePane(const char* fields = "")
   {
      eval((std::string("new GuiPaneControl(Pane) { position = \"10 10\"; extent = \"200 150\"; ") + fields +
            " };")
               .c_str());
      GuiPaneControl* pane = find<GuiPaneControl>("Pane");
      EXPECT_NE(pane, nullptr);
      // Adding the pane to content puts it on the canvas, and the skin test below asserts that
      // this leaves it awake.
      if (pane) content->addObject(pane);
      return pane;
   }
};
} // namespace

TEST_F(PaneTest, CollapsingKeepsTheWidthOfLaterResizes)
{
   GuiPaneControl* pane = makePane();
   ASSERT_NE(pane, nullptr);
   // Without a child there is nothing to collapse.
   eval("Pane.setCollapsed(1);");
   EXPECT_FALSE(pane->isCollapsed());
   EXPECT_EQ(pane->getExtent(), Point2I(200, 150));

   GuiControl* child = makeControl(0, 0, 10, 10, pane);
   pane->resize(Point2I(10, 10), Point2I(200, 150));
   // The child is laid out under a 20-pixel header: it starts at y 20 and takes the remaining 150
   // - 20 = 130 of height, at the pane's full width.
   EXPECT_EQ(child->getBounds(), RectI(0, 20, 200, 130));

   eval("Pane.setCollapsed(1);");
   EXPECT_TRUE(pane->isCollapsed());
   // Collapsed height is the 20-pixel header height; the width is kept.
   EXPECT_EQ(pane->getExtent(), Point2I(200, 20));
   EXPECT_FALSE(child->isVisible());
   // Collapsing again changes nothing.
   eval("Pane.setCollapsed(1);");
   // The saved size is still the open 200 x 150, so the repeated collapse did not overwrite it
   // with 200 x 20.
   EXPECT_EQ(pane->getSavedExtent(), Point2I(200, 150));

   // Widened while collapsed: the child is left alone until the pane opens.
   pane->resize(Point2I(10, 10), Point2I(300, 20));
   EXPECT_EQ(child->getBounds(), RectI(0, 20, 200, 130));
   eval("Pane.setCollapsed(0);");
   EXPECT_FALSE(pane->isCollapsed());
   // Reopening keeps the new width of 300 but restores the saved height of 150, and the child is
   // then relaid to 300 wide.
   EXPECT_EQ(pane->getExtent(), Point2I(300, 150));
   EXPECT_TRUE(child->isVisible());
   EXPECT_EQ(child->getBounds(), RectI(0, 20, 300, 130));

   // A pane that may not collapse ignores the request.
   eval("Pane.collapsable = 0; Pane.setCollapsed(1);");
   EXPECT_FALSE(pane->isCollapsed());
}

// The pane starts at y 10 with a 20-pixel header, so screen rows 10 to 29 are header; x 400 lies
// right of the pane's 10 to 209.
TEST_F(PaneTest, HeaderClickTogglesOnlyWhenReleasedInTheHeader)
{
   struct Case
   {
      const char* name;
      S32 downY, upX, upY; // screen points; the header is y 10-29
      bool toggles;
   };
   const Case cases[] = {
       {"press and release in the header", 15, 50, 25, true},
       {"released below the header", 15, 50, 31, false},
       {"pressed below the header", 60, 50, 15, false},
       {"released beside the pane", 15, 400, 15, false},
   };
   GuiPaneControl* pane = makePane();
   ASSERT_NE(pane, nullptr);
   makeControl(0, 0, 10, 10, pane);
   for (const Case& c : cases)
   {
      const bool before = pane->isCollapsed();
      pane->onMouseDown(mouse(50, c.downY));
      // Only a press inside the header (downY < 30) locks the mouse.
      EXPECT_EQ(pane->isMouseLocked(), c.downY < 30) << c.name;
      pane->onMouseUp(mouse(c.upX, c.upY));
      EXPECT_FALSE(pane->isMouseLocked()) << c.name;
      // The cases share one pane, so each expectation is relative to the state the previous case
      // left.
      EXPECT_EQ(pane->isCollapsed(), c.toggles ? !before : before) << c.name;
   }
}

// Without pieces the header is 20 x 20; with pieces it is the widest of the first two piece widths
// by the 12-pixel row height.
TEST_F(PaneTest, HeaderSizeComesFromTheThumbPieces)
{
   struct Case
   {
      const char* name;
      std::vector<U32> widths; // one row of pieces, 12 high
      Point2I header;
   };
   const Case cases[] = {
       {"no pieces", {}, Point2I(20, 20)},
       {"one piece: the missing one counts as 0 x 0", {14}, Point2I(14, 12)},
       {"the wider thumb", {14, 18}, Point2I(18, 12)},
       {"five pieces", {9, 11, 4, 6, 4}, Point2I(11, 12)},
   };
   // n gives every case its own art path and profile name, because profiles from earlier cases
   // stay registered.
   S32 n = 0;
   for (const Case& c : cases)
   {
      const std::string art = "art/pane" + std::to_string(n);
      const std::string profileName = "PaneProfile" + std::to_string(n++);
      // With no widths no art is written and the profile gets hasBitmapArray = 0.
      if (!c.widths.empty()) writeCells(art.c_str(), c.widths, 12);
      eval(("new GuiControlProfile(" + profileName +
            ") { hasBitmapArray = " + (c.widths.empty() ? "0" : "1") + "; bitmap = \"" + art + "\"; };")
               .c_str());
      GuiPaneControl* pane = makePane(("profile = " + profileName + ";").c_str());
      ASSERT_NE(pane, nullptr);
      ASSERT_TRUE(pane->isAwake()) << c.name;
      EXPECT_EQ(pane->getHeaderSize(), c.header) << c.name;
      // Collapsing goes to the header's height.
      makeControl(0, 0, 10, 10, pane);
      pane->setCollapsed(true);
      // Collapsing goes to the header height, but never below the pane's minimum extent.
      EXPECT_EQ(pane->getExtent().y, getMax(c.header.y, pane->getMinExtent().y)) << c.name;
      // Deleting the pane frees the name "Pane" for the next case's find.
      pane->deleteObject();
   }
}
