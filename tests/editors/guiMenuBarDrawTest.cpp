#define KG_GL_NO_REDIRECT

#include "gui/guiImageFixture.h"
#include "gui/guiRenderFixture.h"

#include "gui/core/guiCanvas.h"
#include "gui/editor/guiMenuBar.h"

// The bar and an open menu drawn on GL: titles, a separator row and the
// check mark from the profile's bitmap array.
class GuiMenuBarDrawTest : public GuiDrawTest<GuiImageTest>
{
protected:
   GuiMenuBarDrawTest() : GuiDrawTest("menu bar", 200, 120) {}
};

TEST_F(GuiMenuBarDrawTest, AnOpenMenuDrawsItsRows)
{
   writeCells("menuBits", {8, 8, 8}, 8);
   eval("new GuiControlProfile(GuiDefaultProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; modal = true;"
        " opaque = true; fillColor = \"0 0 255 255\"; hasBitmapArray = true; bitmap = \"menuBits\"; };");
   GuiCanvas* canvas = new GuiCanvas;
   ASSERT_TRUE(canvas->registerObject("Canvas"));
   Canvas = canvas;
   GuiControl* content = makeControl(0, 0, 200, 120);
   canvas->setContent(content);
   GuiMenuBar* bar = makeControl<GuiMenuBar>(0, 0, 200, 20, content, "Bar");
   ASSERT_NE(bar, nullptr);
   eval("Bar.addMenu(\"File\", 1); Bar.addMenuItem(\"File\", \"Open\", 1, \"ctrl o\");"
        "Bar.addMenuItem(\"File\", \"-\", 2); Bar.addMenuItem(\"File\", \"Grid\", 3);"
        "Bar.setMenuItemChecked(\"File\", \"Grid\", true);");
   bar->onPreRender();
   const Point2I title = bar->toScreenPoint(bar->findMenu("File")->bounds.point) + Point2I(2, 2);
   GuiEvent press;
   press.mousePoint = title;
   bar->onMouseDown(press);
   GuiMenuTextListCtrl* list = bar->getOpenList();
   ASSERT_NE(list, nullptr);

   clearWindow();
   bar->onRender(Point2I(0, 0), RectI(0, 0, 200, 120));
   const Point2I cell = list->getGridCellSize();
   for (S32 row = 0; row < list->rowCount(); row++)
      list->onRenderCell(Point2I(0, 30 + row * cell.y), Point2I(0, row), row == 2, false);
   readWindow();
   // The bar's fill, the separator's grey line in the middle of row 1 and
   // the check mark's normal rectangle (red 10) at the start of row 2.
   EXPECT_EQ(at(150, 10), ColorI(0, 0, 255, 255));
   EXPECT_EQ(at(40, 30 + cell.y + cell.y / 2), ColorI(128, 128, 128, 255));
   EXPECT_EQ(at(4, 30 + 2 * cell.y + 4).red, 20) << "selected row: the second rectangle";
   bar->closeMenu();
   Canvas->deleteObject();
   Canvas = nullptr;
}
