// Containers drawn on the machine's GL (Mesa, off-screen) and read back:
// the window's skin pieces, the tab strip's fills and skins, the frame
// set's borders.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "guiImageFixture.h"
#include "guiRenderFixture.h"

#include "dgl/dgl.h"
#include "gui/containers/guiFrameSetCtrl.h"
#include "gui/containers/guiTabBookCtrl.h"
#include "gui/containers/guiTabPageCtrl.h"
#include "gui/containers/guiWindowCtrl.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformWindow.h"

namespace
{
// Size of the off-screen window every container test draws into.
const S32 c_containerWidth = 200;
const S32 c_containerHeight = 150;
// Colour expected where no control drew; checked just outside the drawn controls.
const ColorI Backdrop(0, 0, 0, 255);

// Draw fixture over the image fixture, so skins can be written as bitmap arrays before drawing.
class ContainerDrawTest : public GuiDrawTest<GuiImageTest>
{
protected:
   ContainerDrawTest() : GuiDrawTest("container controls", c_containerWidth, c_containerHeight) {}

   void SetUp() override
   {
      GuiDrawTest::SetUp();
      // When GL is not available the base skips the test; returning here avoids making a profile
      // for a skipped test.
      if (IsSkipped()) return;
      GuiControlProfile* profile = makeProfile();
      ASSERT_NE(profile, nullptr);
      // Modal, so hit tests stop at the controls under test rather than falling through them.
      profile->mModal = true;
   }

   void TearDown() override
   {
      // Some tests register their own canvas as "Canvas"; it is deleted and the global cleared
      // before the base tears down.
      if (Canvas) Canvas->deleteObject();
      Canvas = nullptr;
      GuiDrawTest::TearDown();
   }

   // Draws the control at its screen position, clipped to it, as the
   // canvas would.
   void draw(GuiControl* control)
   {
      // Order matters: clear first, clip to the control's screen rectangle, render, then read
      // back, or at() would see an older frame.
      clearWindow();
      const RectI bounds(control->toScreenPoint(Point2I(0, 0)), control->getExtent());
      dglSetClipRect(bounds);
      control->onRender(bounds.point, bounds);
      readWindow();
   }

   // Read-back pixel at window coordinates, as readWindow left them.
   ColorI at(S32 x, S32 y) const { return rgba(x, y); }

   static std::string text(const ColorI& c)
   {
      return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
   }

   // Compares every pixel of the rectangle with want(x, y) (coordinates
   // relative to the rectangle); reports the first few differences.
   S32 compare(const RectI& area, const std::function<ColorI(S32, S32)>& want, const char* name)
   {
      // All differences are counted, but only while wrong is still below 4 is a failure added, so
      // at most four are reported.
      S32 wrong = 0;
      for (S32 y = 0; y < area.extent.y; y++)
         for (S32 x = 0; x < area.extent.x; x++)
         {
            const ColorI got = at(area.point.x + x, area.point.y + y);
            const ColorI expected = want(x, y);
            if (got != expected && wrong++ < 4)
               ADD_FAILURE() << name << " at (" << x << ", " << y << "): " << text(got) << ", want "
                             << text(expected);
         }
      // The total lets callers expect exactly zero differences.
      return wrong;
   }

   static GuiControlProfile* find(const char* name)
   {
      return dynamic_cast<GuiControlProfile*>(Sim::findObject(name));
   }
   static GuiEvent mouse(S32 x, S32 y)
   {
      GuiEvent event;
      event.mousePoint.set(x, y);
      return event;
   }

   // The colour writeCells gives piece i.
   static ColorI piece(S32 i) { return ColorI(U8(10 * (i + 1)), 0, 0, 255); }
};
} // namespace

// Twenty-three cells, each one piece of the window skin; the test checks that each piece lands
// where the window draws it.
TEST_F(ContainerDrawTest, WindowPiecesSitAtTheirPlaces)
{
   // Widths tell the pieces apart; all are 16 high.
   const std::vector<U32> widths = {16, 16, 4, 16, 16, 4, 16, 16, 4, 16, 16, 4,
                                    10, 12, 6, 10, 12, 6, 5,  7,  9, 6,  11};
   // Piece i has the red value 10 * (i + 1); the differing widths confirm which piece fills which
   // strip.
   writeCells("art/skin", widths, 16);
   // SkinProfile draws the window from the bitmap array with a green fill; FieldProfile can take
   // the key focus, so a control using it can hold the focus away from the window.
   eval("new GuiControlProfile(SkinProfile) { hasBitmapArray = true; bitmap = \"art/skin\"; justify = center;"
        " textOffset = \"40 2\"; fillColor = \"0 90 0 255\"; modal = true; };"
        "new GuiControlProfile(FieldProfile) { tab = true; canKeyFocus = true; };");

   GuiCanvas* canvas = new GuiCanvas;
   ASSERT_TRUE(canvas->registerObject("Canvas"));
   Canvas = canvas;
   GuiControl* content = makeControl(0, 0, c_containerWidth, c_containerHeight);
   canvas->setContent(content);
   // A small control whose only job is to take the first responder in the second case.
   GuiControl* elsewhere = makeControl(0, 0, 10, 10, content);
   elsewhere->setControlProfile(find("FieldProfile"));

   // Minimize and maximize are off, so the close button is the only button drawn.
   eval("new GuiWindowCtrl(Win) { profile = SkinProfile; position = \"20 10\"; extent = \"140 110\";"
        " canMinimize = 0; canMaximize = 0; };");
   GuiWindowCtrl* window = dynamic_cast<GuiWindowCtrl*>(Sim::findObject("Win"));
   ASSERT_NE(window, nullptr);
   content->addObject(window);
   ASSERT_TRUE(window->isAwake());
   // Nearest filtering keeps every pixel at its piece's exact colour instead of blending
   // neighbours.
   window->getControlProfile()->mTextureHandle.setFilterNearest();

   struct Case
   {
      const char* name;
      GuiControl* focus; // canvas first responder
      S32 title;         // first title piece
   };
   // Case order matters: the focus is never handed back, so the unfocused case must come second.
   // Focused titles use pieces 12 to 14, unfocused ones 15 to 17.
   const Case cases[] = {
       {"focused: no first responder", nullptr, 12},
       {"not focused: the focus is elsewhere", elsewhere, 15},
   };
   for (const Case& c : cases)
   {
      if (c.focus) canvas->setFirstResponder(c.focus);
      draw(window);
      const S32 w = 140, h = 110;
      const S32 t = c.title;
      // Checked in this order: the 16 x 16 close button at (40, 2) over the title; the top 16 rows
      // (left piece 10 wide, right 12 wide, middle between); the bottom 16 rows (left 9, right
      // 11); the left edge 5 wide; the right edge 7 wide; the fill elsewhere. Example: (130, 5) is
      // in the title and 130 >= 140 - 12, so it is piece t + 1.
      auto want = [&](S32 x, S32 y)
      {
         if (x >= 40 && x < 56 && y >= 2 && y < 18) return piece(0); // close button
         if (y < 16) return piece(x < 10 ? t : x >= w - 12 ? t + 1 : t + 2);
         if (y >= h - 16) return piece(x < 9 ? 20 : x >= w - 11 ? 22 : 21);
         if (x < 5) return piece(18);
         if (x >= w - 7) return piece(19);
         return ColorI(0, 90, 0, 255);
      };
      // The rectangle is the window's place on screen, (20, 10) and 140 x 110.
      EXPECT_EQ(compare(RectI(20, 10, w, h), want, c.name), 0) << c.name;
      // Nothing outside the window.
      EXPECT_EQ(at(19, 50), Backdrop) << c.name;
      // One pixel past the right edge: 20 + 140 = 160.
      EXPECT_EQ(at(160, 50), Backdrop) << c.name;
      // One pixel below the bottom edge: 10 + 110 = 120.
      EXPECT_EQ(at(50, 120), Backdrop) << c.name;
   }
}

TEST_F(ContainerDrawTest, TabsAreFilledOrSkinnedByState)
{
   // Three 8 x 8 cells: per the case table, piece 0 draws the active tab, piece 1 the other tabs
   // and piece 2 the hovered tab.
   writeCells("art/tabs", {8, 8, 8}, 8);
   // Active tabs use fillColor, the hovered tab fillColorHL and the others fillColorNA;
   // SkinnedBookProfile inherits these fills and adds the bitmap array. The book's tabs are 50
   // wide and 20 high.
   eval("new GuiControlProfile(BookProfile) { fillColor = \"200 0 0 255\"; fillColorHL = \"0 200 0 255\";"
        " fillColorNA = \"0 0 200 255\"; modal = true; };"
        "new GuiControlProfile(SkinnedBookProfile : BookProfile) { hasBitmapArray = true; bitmap = "
        "\"art/tabs\"; };"
        "new GuiControlProfile(PageProfile) { fillColor = \"50 50 50 255\"; };"
        "new GuiTabBookCtrl(Book) { profile = BookProfile; extent = \"200 100\"; TabWidth = 50; TabHeight = "
        "20; };");
   GuiTabBookCtrl* book = dynamic_cast<GuiTabBookCtrl*>(Sim::findObject("Book"));
   ASSERT_NE(book, nullptr);
   // Woken directly, without a canvas.
   book->awaken();
   ASSERT_TRUE(book->isAwake());

   // Without pages the page area takes the book's fill.
   draw(book);
   // Below the 20-pixel tab strip the book's own fill covers the 80-pixel page area.
   EXPECT_EQ(compare(
                 RectI(0, 20, 200, 80), [](S32, S32) { return ColorI(200, 0, 0, 255); }, "no pages"),
             0);

   for (S32 i = 0; i < 3; i++)
   {
      GuiTabPageCtrl* page = new GuiTabPageCtrl;
      ASSERT_TRUE(page->registerObject());
      page->setControlProfile(find("PageProfile"));
      book->addObject(page);
   }
   // Page 0 is active; the mouse at x 60 lies over the second tab (50 to 99), making page 1 the
   // hovered one and leaving page 2 as the other.
   book->selectPage(book->getPages()[0]);
   book->onMouseMove(mouse(60, 5));
   ASSERT_EQ(book->getHoverPage(), book->getPages()[1]);

   struct Case
   {
      const char* name;
      const char* profile;
      const char* position;
      S32 stripY, pageY;
      ColorI active, hover, other;
   };
   // Along the bottom the strip moves to y 80 and the page area starts at y 0.
   const Case cases[] = {
       {"fills", "BookProfile", "Top", 0, 20, ColorI(200, 0, 0, 255), ColorI(0, 200, 0, 255),
        ColorI(0, 0, 200, 255)},
       {"three pieces", "SkinnedBookProfile", "Top", 0, 20, piece(0), piece(2), piece(1)},
       {"three pieces along the bottom", "SkinnedBookProfile", "Bottom", 80, 0, piece(0), piece(2), piece(1)},
   };
   for (const Case& c : cases)
   {
      // The script changes the profile and tab position; the pre- and post-apply hooks are called
      // afterwards so the new fields are in force before drawing.
      eval((std::string("Book.setProfile(") + c.profile + "); Book.TabPosition = \"" + c.position + "\";")
               .c_str());
      book->inspectPreApply();
      book->inspectPostApply();
      // Only the skinned profile has a texture to filter.
      if (book->getControlProfile()->mTextureHandle)
         book->getControlProfile()->mTextureHandle.setFilterNearest();
      draw(book);
      // Three 50-wide tabs fill x 0 to 149; the strip from 150 to 199 is left undrawn.
      auto strip = [&](S32 x, S32) {
         return x < 50 ? c.active : x < 100 ? c.hover : x < 150 ? c.other : Backdrop;
      };
      EXPECT_EQ(compare(RectI(0, c.stripY, 200, 20), strip, c.name), 0) << c.name;
      // Only the active page is drawn, over the whole page area.
      EXPECT_EQ(compare(
                    RectI(0, c.pageY, 200, 80), [](S32, S32) { return ColorI(50, 50, 50, 255); }, c.name),
                0)
          << c.name;
   }
}

TEST_F(ContainerDrawTest, ThePageLeftActiveShowsWhenDrawn)
{
   eval("new GuiControlProfile(PageProfile) { fillColor = \"50 50 50 255\"; };"
        "new GuiTabBookCtrl(Book) { extent = \"200 100\"; TabWidth = 50; TabHeight = 20; };");
   GuiTabBookCtrl* book = dynamic_cast<GuiTabBookCtrl*>(Sim::findObject("Book"));
   ASSERT_NE(book, nullptr);
   book->awaken();
   for (S32 i = 0; i < 2; i++)
   {
      GuiTabPageCtrl* page = new GuiTabPageCtrl;
      ASSERT_TRUE(page->registerObject());
      page->setControlProfile(find("PageProfile"));
      book->addObject(page);
   }
   GuiTabPageCtrl* first = book->getPages()[0];
   // Deleting the second page leaves the first active but still hidden, as the assertions show.
   book->getPages()[1]->deleteObject();
   ASSERT_EQ(book->getActivePage(), first);
   EXPECT_FALSE(first->isVisible());
   // Drawn, it is shown, so clicks reach what is on screen.
   draw(book);
   // Drawing the book makes its active page visible, so the hit test at (100, 60) reaches the page
   // and the page's fill shows there.
   EXPECT_TRUE(first->isVisible());
   EXPECT_EQ(book->findHitControl(Point2I(100, 60)), first);
   EXPECT_EQ(at(100, 60), ColorI(50, 50, 50, 255));
}

TEST_F(ContainerDrawTest, FrameSetBordersAreInsetByTheFudgeFactor)
{
   // Opaque with a blue fill; columns "0 100" and rows "0 50" split the 180 x 100 set at x 100 and
   // y 50, and the borders are pulled in by fudgeFactor 5.
   eval("new GuiControlProfile(FrameProfile) { opaque = true; fillColor = \"0 0 90 255\"; };"
        "new GuiFrameSetCtrl(Frames) { profile = FrameProfile; position = \"10 20\"; extent = \"180 100\";"
        " columns = \"0 100\"; rows = \"0 50\"; fudgeFactor = 5; };");
   GuiFrameSetCtrl* frames = dynamic_cast<GuiFrameSetCtrl*>(Sim::findObject("Frames"));
   ASSERT_NE(frames, nullptr);
   frames->awaken();
   ASSERT_TRUE(frames->isAwake());

   struct Case
   {
      const char* name;
      const char* fields;
      ColorI border;
      bool drawn;
   };
   const Case cases[] = {
       {"opaque black by default", "", ColorI(0, 0, 0, 255), true},
       {"the set's colour", "Frames.borderColor = \"250 250 0 255\";", ColorI(250, 250, 0, 255), true},
       {"hidden borders", "Frames.borderEnable = \"alwaysOff\";", ColorI(0, 0, 90, 255), false},
   };
   for (const Case& c : cases)
   {
      // Cases build on each other: the border colour set in the second case is still set when the
      // third hides the borders.
      eval(c.fields);
      draw(frames);
      auto want = [&](S32 x, S32 y)
      {
         // The column border is 4 wide at x 96 to 99, left of the split at 100, and runs from y 5
         // to 94; the row border is 4 high at y 46 to 49, from x 5 to 174. Both ends are inset by
         // the fudge factor of 5.
         const bool column = x >= 96 && x < 100 && y >= 5 && y < 95;
         const bool row = y >= 46 && y < 50 && x >= 5 && x < 175;
         return c.drawn && (column || row) ? c.border : ColorI(0, 0, 90, 255);
      };
      // Compared over the set's place on screen, (10, 20) and 180 x 100.
      EXPECT_EQ(compare(RectI(10, 20, 180, 100), want, c.name), 0) << c.name;
   }
}
