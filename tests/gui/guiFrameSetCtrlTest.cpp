// The frame set: borders as offsets (balanced, set by script, dragged),
// children in the cells row by row, frame records, cursors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guiContainerFixture.h"

#include "gui/containers/guiFrameSetCtrl.h"

namespace
{
class FrameSetTest : public GuiContainerTest
{
protected:
   GuiFrameSetCtrl* frames = nullptr;

   // A frame set named "Frames" under the content, with count children.
   void makeFrames(const char* fields, S32 count)
   {
      eval((std::string("new GuiFrameSetCtrl(Frames) { extent = \"300 200\"; ") + fields + " };").c_str());
      frames = find<GuiFrameSetCtrl>("Frames");
      ASSERT_NE(frames, nullptr);
      for (S32 i = 0; i < count; i++)
         makeControl(0, 0, 10, 10, frames);
      content->addObject(frames);
      ASSERT_TRUE(frames->isAwake());
   }

   GuiControl* child(U32 i) const { return static_cast<GuiControl*>(frames->at(i)); }
   RectI cell(U32 i) const { return child(i)->getBounds(); }
   std::string offsets(const char* which)
   {
      return eval((std::string("return Frames.") + which + ";").c_str());
   }
};
} // namespace

TEST_F(FrameSetTest, ScriptSetsAndReadsTheBorders)
{
   makeFrames("columns = \"0 150\";", 0);
   eval("Frames.addColumn();");
   EXPECT_EQ(offsets("columns"), "0 101 202");

   struct Case
   {
      const char* call;
      const char* result;  // of the call, or the offsets after it
      const char* message; // console error, or "" for none
   };
   const Case cases[] = {
       {"Frames.columns = \"0 100 200\"; Frames.setColumnOffset(1, 50); return Frames.columns", "0 50 200",
        ""},
       {"Frames.columns = \"0 100 200\"; Frames.setColumnOffset(1, 250); return Frames.columns", "0 100 200",
        "Invalid column offset"},
       {"Frames.columns = \"0 100 200\"; Frames.setColumnOffset(2, 99); return Frames.columns", "0 100 200",
        "Invalid column offset"},
       {"Frames.setColumnOffset(3, 10); return Frames.columns", "0 100 200", "Column index out of range"},
       {"return Frames.getColumnOffset(3)", "0", "Column index out of range"},
       {"return Frames.getColumnOffset(-1)", "0", "Column index out of range"},
       {"return Frames.getColumnOffset(2)", "200", ""},
       {"return Frames.getColumnCount()", "3", ""},
       {"Frames.rows = \"0 60\"; Frames.setRowOffset(1, 200); return Frames.rows", "0 200", ""},
       {"Frames.setRowOffset(1, -1); return Frames.rows", "0 200", "Invalid row offset"},
       {"Frames.setRowOffset(2, 5); return Frames.rows", "0 200", "Row index out of range"},
       {"return Frames.getRowOffset(2)", "0", "Row index out of range"},
       {"Frames.addRow(); return Frames.rows", "0 68 136", ""},
       {"Frames.removeRow(); Frames.removeRow(); Frames.removeRow(); Frames.removeRow(); return "
        "Frames.getRowCount()",
        "0", "No rows exist to remove"},
       {"Frames.removeColumn(); Frames.removeColumn(); Frames.removeColumn(); Frames.removeColumn(); "
        "return Frames.getColumnCount()",
        "0", "No columns exist to remove"},
   };
   for (const Case& c : cases)
   {
      messages().clear();
      EXPECT_EQ(std::string(eval((std::string(c.call) + ";").c_str())), c.result) << c.call;
      if (c.message[0])
         EXPECT_TRUE(printed(c.message)) << c.call;
      else
         EXPECT_TRUE(messages().empty()) << c.call << ": " << messages().front().text;
   }
   // The frame set's own border colour starts opaque black.
   EXPECT_STREQ(eval("return Frames.borderColor;"), "0 0 0 255");
}

TEST_F(FrameSetTest, ChildrenFillTheCellsRowByRow)
{
   makeFrames("columns = \"0 100\"; rows = \"0 80\";", 5);
   // Cells end a border width before the next offset; the last ones run to
   // the edge; a child beyond the cells is parked in the corner.
   const RectI expected[] = {
       {0, 0, 96, 76}, {100, 0, 200, 76}, {0, 80, 96, 120}, {100, 80, 200, 120}, {300, 200, 20, 20}};
   for (U32 i = 0; i < 5; i++)
      EXPECT_EQ(cell(i), expected[i]) << "child " << i;

   // Without columns there are no cells at all.
   eval("Frames.columns = \"\"; Frames.resize(0, 0, 300, 200);");
   for (U32 i = 0; i < 5; i++)
      EXPECT_EQ(cell(i), RectI(300, 200, 20, 20)) << "child " << i;
}

TEST_F(FrameSetTest, LayoutKeepsTheLastFramesMinimumSize)
{
   // One row of three: the last column gives way to its frame's minimum,
   // and pushes the one before when that frame would shrink below its own.
   makeFrames("columns = \"0 200 280\";", 3);
   eval("Frames.frameMinExtent(2, 40, 0); Frames.frameMinExtent(1, 100, 0); Frames.setColumnOffset(2, 290);");
   EXPECT_EQ(offsets("columns"), "0 160 260");
   EXPECT_EQ(cell(2), RectI(260, 0, 40, 200));
   // Negative minimums count as 0.
   eval("Frames.frameMinExtent(2, -5, -5); Frames.frameMinExtent(1, 0, 0); Frames.setColumnOffset(2, 290);");
   EXPECT_EQ(offsets("columns"), "0 160 290");
}

TEST_F(FrameSetTest, DraggingABorderStopsAtTheFramesMinimumSize)
{
   makeFrames("columns = \"0 150\";", 2);
   eval("Frames.frameMinExtent(0, 40, 0);");
   // The border is x 146-149; the press keeps its place on it.
   drag(frames, 147, 50, 10, 50);
   EXPECT_EQ(offsets("columns"), "0 44");
   EXPECT_EQ(cell(0).extent.x, 40);
   // The other frame keeps its own minimum (8, from the child's).
   drag(frames, 43, 50, 299, 50);
   EXPECT_EQ(offsets("columns"), "0 292");
   drag(frames, 290, 50, 153, 50);
   EXPECT_EQ(offsets("columns"), "0 155");

   // An unmovable frame beside the border refuses the drag and ends it.
   eval("Frames.frameMovable(1, \"alwaysOff\");");
   frames->onMouseDown(mouse(153, 50));
   EXPECT_EQ(frames->getCurRegion(), GuiFrameSetCtrl::VERTICAL_DIVIDER);
   EXPECT_TRUE(frames->isMouseLocked());
   frames->onMouseDragged(mouse(100, 50));
   EXPECT_EQ(frames->getCurRegion(), GuiFrameSetCtrl::NONE);
   EXPECT_FALSE(frames->isMouseLocked());
   EXPECT_EQ(offsets("columns"), "0 155");

   // Frame states are matched exactly; an unknown name changes nothing and
   // says so, no name means "dynamic".
   for (const char* unknown : {"AlwaysOn", "true", "0"})
   {
      messages().clear();
      eval((std::string("Frames.frameMovable(1, \"") + unknown + "\");").c_str());
      EXPECT_EQ(frames->getFrame(1)->mBorderMovable, GuiFrameSetCtrl::FRAME_STATE_OFF) << unknown;
      EXPECT_TRUE(printed(std::string("GuiFrameSetCtrl: unknown frame state \"") + unknown +
                          "\" (alwaysOn, alwaysOff or dynamic)"))
          << unknown;
   }
   eval("Frames.frameMovable(1);");
   EXPECT_EQ(frames->getFrame(1)->mBorderMovable, GuiFrameSetCtrl::FRAME_STATE_AUTO);
   eval("Frames.frameBorder(1, \"alwaysOn\"); Frames.frameBorder(7, \"alwaysOff\");");
   EXPECT_EQ(frames->getFrame(1)->mBorderEnable, GuiFrameSetCtrl::FRAME_STATE_ON);

   // A border that script removes during a drag ends the drag.
   frames->onMouseDown(mouse(153, 50));
   ASSERT_EQ(frames->getCurRegion(), GuiFrameSetCtrl::VERTICAL_DIVIDER);
   eval("Frames.columns = \"0\";");
   frames->onMouseDragged(mouse(100, 50));
   EXPECT_EQ(frames->getCurRegion(), GuiFrameSetCtrl::NONE);
   EXPECT_EQ(offsets("columns"), "0");
   eval("Frames.columns = \"0 155\";");

   // With the frame set's own borders unmovable the mouse does nothing.
   eval("Frames.borderMovable = \"alwaysOff\";");
   drag(frames, 153, 50, 100, 50);
   EXPECT_EQ(offsets("columns"), "0 155");
}

TEST_F(FrameSetTest, CellsWithoutChildrenReadAsDefaultFrames)
{
   // 2 x 2 with three children: the drag consults the empty fourth cell.
   makeFrames("columns = \"0 150\"; rows = \"0 100\";", 3);
   eval("Frames.frameMinExtent(2, 0, 30);");
   drag(frames, 147, 97, 200, 190);
   EXPECT_EQ(offsets("columns"), "0 203");
   // The child in the lower left keeps its 30 rows.
   EXPECT_EQ(offsets("rows"), "0 170");
   drag(frames, 201, 168, 40, 20);
   EXPECT_EQ(offsets("columns"), "0 42");
   EXPECT_EQ(offsets("rows"), "0 22");
}

TEST_F(FrameSetTest, AFixedFrameBesideOneBorderLeavesTheOtherToDrag)
{
   // Two columns, three rows; the crossing of column border 1 and row
   // border 1 is dragged.
   makeFrames("columns = \"0 150\"; rows = \"0 60 130\";", 6);
   struct Case
   {
      const char* name;
      S32 fixedChild;
      const char* columns;
      const char* rows;
   };
   const Case cases[] = {
       {"nothing fixed: both move", -1, "0 170", "0 80 130"},
       {"fixed below the row border: only the row border moves", 4, "0 150", "0 80 130"},
       {"fixed beside both borders: refused", 0, "0 150", "0 60 130"},
   };
   for (const Case& c : cases)
   {
      eval("Frames.columns = \"0 150\"; Frames.rows = \"0 60 130\";");
      for (S32 i = 0; i < 6; i++)
         frames->getFrame(i)->mBorderMovable = GuiFrameSetCtrl::FRAME_STATE_AUTO;
      if (c.fixedChild >= 0)
         eval(("Frames.frameMovable(" + std::to_string(c.fixedChild) + ", \"alwaysOff\");").c_str());
      drag(frames, 147, 57, 167, 77);
      EXPECT_EQ(offsets("columns"), c.columns) << c.name;
      EXPECT_EQ(offsets("rows"), c.rows) << c.name;
   }
}

TEST_F(FrameSetTest, CursorsShowTheBorderUnderTheMouse)
{
   makeFrames("columns = \"0 150\"; rows = \"0 100\";", 4);
   // Until all four cursors exist none is chosen.
   EXPECT_EQ(cursorName(frames, 147, 50), "none");
   declareCursors();
   struct Case
   {
      S32 x, y;
      const char* cursor;
   };
   const Case cases[] = {
       {147, 50, "LeftRightCursor"},
       {50, 97, "UpDownCursor"},
       {148, 98, "MoveCursor"},
       {150, 50, "none"},
       {145, 50, "none"},
       {20, 20, "none"},
   };
   for (const Case& c : cases)
      EXPECT_EQ(cursorName(frames, c.x, c.y), c.cursor) << c.x << ", " << c.y;

   // Hidden borders leave the cursor alone.
   eval("Frames.borderEnable = \"alwaysOff\";");
   EXPECT_EQ(cursorName(frames, 147, 50), "none");
   frames->onMouseDown(mouse(147, 50));
   EXPECT_EQ(frames->getCurRegion(), GuiFrameSetCtrl::NONE);
}
