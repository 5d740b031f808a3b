// The drop-down menu drawn on the machine's GL (Mesa, off-screen) and read
// back: the arrow from a 48-piece skin in its three looks, no arrow from a
// shorter skin, and the open list's selected row.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <vector>

#include "guiImageFixture.h"
#include "guiRenderFixture.h"
#include "guiTextTestFixture.h"

#include "core/fileStream.h"
#include "dgl/dgl.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiPopUpCtrl.h"

namespace
{
// Size of the off-screen canvas and read-back window.
const S32 PopUpWidth = 256;
const S32 PopUpHeight = 128;

// Colours of skin cells 39, 40 and 41: the normal, hovered and pressed arrows.
const ColorI ArrowColours[3] = {{0, 200, 0, 255}, {200, 200, 0, 255}, {0, 200, 200, 255}};

class GuiPopUpRenderTest : public GuiDrawTest<GuiTextTest>
{
protected:
   GuiPopUpRenderTest() : GuiDrawTest("gui pop-up", PopUpWidth, PopUpHeight) {}

   void SetUp() override
   {
      GuiDrawTest::SetUp();
      // When the draw fixture skipped the test there is nothing to size.
      if (IsSkipped()) return;
      canvas->resize(Point2I(0, 0), Point2I(PopUpWidth, PopUpHeight));
      content->resize(Point2I(0, 0), Point2I(PopUpWidth, PopUpHeight));
      // The fixture folder is added to the resource path so "art/popup48" and the other art names
      // resolve to the written PNGs.
      gResourceManager->addPath(folder->path().c_str());
   }

   // A one-row bitmap array of `count` cells: 4 x 4 grey fillers, 10 x 10
   // arrows in ArrowColours at 39-41, an 8-wide cell at 47.
   static void writeSkin(const char* name, S32 count)
   {
      // With 48 cells, 44 are 4 wide, three are 10 and cell 47 is 8: 214 pixels of cells.
      std::vector<Point2I> sizes;
      for (S32 i = 0; i < count; i++)
         sizes.push_back(i >= 39 && i <= 41 ? Point2I(10, 10) : Point2I(i == 47 ? 8 : 4, 4));
      // Cells start at column 0 (a row begins where that column is not the
      // separator colour).
      S32 width = -1;
      // Starting at -1 counts one separator column between cells and none after the last: 214 + 48
      // - 1 = 261 for 48 cells.
      for (const Point2I& size : sizes)
         width += size.x + 1;
      // The whole bitmap is first filled with the separator colour, and cells are drawn from row
      // 1, so row 0 and any unfilled pixels separate them.
      GBitmap bitmap(U32(width), 12, false, GBitmap::RGBA);
      for (S32 y = 0; y < 12; y++)
         for (S32 x = 0; x < width; x++)
            bitmap.setColor(U32(x), U32(y), ColorI(255, 0, 255, 255));
      S32 left = 0;
      for (S32 i = 0; i < count; i++)
      {
         const ColorI colour = i >= 39 && i <= 41 ? ArrowColours[i - 39] : ColorI(90, 90, 90, 255);
         for (S32 y = 0; y < sizes[i].y; y++)
            for (S32 x = 0; x < sizes[i].x; x++)
               bitmap.setColor(U32(left + x), U32(1 + y), colour);
         left += sizes[i].x + 1;
      }
      writePngResource(std::string(name) + ".png", bitmap);
   }

   // Each top-level canvas child is drawn, which takes in the open list's background when it sits
   // on the canvas, then the window is read back for at().
   void drawAll()
   {
      const RectI screen(0, 0, PopUpWidth, PopUpHeight);
      dglClearBitmapModulation();
      clearWindow();
      for (SimObject* object : *canvas)
      {
         GuiControl* control = static_cast<GuiControl*>(object);
         // The clip is reset before each control, since rendering one may change it.
         dglSetClipRect(screen);
         control->onRender(control->getPosition(), screen);
      }
      readWindow();
   }
};
} // namespace

TEST_F(GuiPopUpRenderTest, ArrowNeedsTheWholeSkin)
{
   writeSkin("art/popup48", 48);
   writeSkin("art/popup47", 47);
   eval("new GuiControlProfile(PopSkin48) { bitmap = \"art/popup48\"; hasBitmapArray = true; opaque = true;"
        " border = 1; fillColor = \"0 0 128 255\"; borderColorHL = \"255 255 255 255\"; fontType = \"DejaVu "
        "Sans\"; fontSize = 14; };"
        "new GuiControlProfile(PopSkin47 : PopSkin48) { bitmap = \"art/popup47\"; };");
   // 120 x 20 at (10, 10): the arrow's top-left is at (10 + 120 - 10 - 8 / 2, 10 + 10 - 5) = (116, 15).
   GuiPopUpMenuCtrl* menu = makeControl<GuiPopUpMenuCtrl>(10, 10, 120, 20, content);
   menu->setMenuProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("PopSkin48")));
   menu->appendEntry("one", 1, 0);
   // The event point lies inside the menu at (10, 10) to (130, 30).
   const GuiEvent event = mouseEvent(20, 20);
   const struct
   {
      const char* name;
      bool hover, press;
      ColorI colour;
   } looks[] = {{"normal", false, false, ArrowColours[0]},
                {"hovered", true, false, ArrowColours[1]},
                {"pressed", true, true, ArrowColours[2]}};
   // The looks build on each other: hover stays entered, and the pressed look adds the mouse lock.
   for (const auto& look : looks)
   {
      if (look.hover) menu->onMouseEnter(event);
      if (look.press) menu->mouseLock(), menu->onMouseEnter(event);
      drawAll();
      // The 10 x 10 arrow spans x 116 to 125 and y 15 to 24, so (115, 15) and (126, 19) fall just
      // outside it.
      EXPECT_EQ(at(120, 19), look.colour) << look.name;
      EXPECT_EQ(at(116, 15), look.colour) << look.name;
      EXPECT_NE(at(115, 15), look.colour) << look.name << ": left of the arrow";
      EXPECT_NE(at(126, 19), look.colour) << look.name << ": right of the arrow";
   }
   menu->mouseUnlock();
   menu->onMouseLeave(event);

   // Without cell 47, no arrow is drawn.
   menu->setMenuProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("PopSkin47")));
   drawAll();
   EXPECT_EQ(at(120, 19), ColorI(0, 0, 128, 255)) << "47 pieces: no arrow, only the fill";
}

TEST_F(GuiPopUpRenderTest, OpenListHighlightsTheChosenRow)
{
   if (!haveFont()) GTEST_SKIP() << "no DejaVu Sans";
   eval("new GuiControlProfile(PopListLook) { opaque = true; fillColor = \"0 0 128 255\";"
        " fillColorHL = \"200 0 0 255\"; fontType = \"DejaVu Sans\"; fontSize = 14; };");
   GuiPopUpMenuCtrl* menu = makeControl<GuiPopUpMenuCtrl>(10, 10, 120, 20, content);
   menu->setMenuProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("PopListLook")));
   for (S32 i = 0; i < 3; i++)
      menu->appendEntry("row", i, 0);
   // Selecting id 1 picks the middle of the three rows, row 1.
   menu->setSelected(1);
   menu->onAction();
   ASSERT_TRUE(menu->isInAction());
   drawAll();
   // Rows are one grid cell high; the samples are taken mid-row, 100 px into the list.
   const S32 row = menu->getTextList()->getGridCellSize().y;
   const Point2I top = menu->getTextList()->toScreenPoint(Point2I(0, 0));
   EXPECT_EQ(at(top.x + 100, top.y + row + row / 2), ColorI(200, 0, 0, 255)) << "chosen row 1";
   EXPECT_NE(at(top.x + 100, top.y + row / 2), ColorI(200, 0, 0, 255)) << "row 0";
   // The list is closed so its controls do not outlive the test.
   menu->closeList();
}
