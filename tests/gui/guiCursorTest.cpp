// Cursor drawing on a real GL (Mesa, offscreen), read back with glReadPixels.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "gui/guiImageFixture.h"
#include "gui/guiRenderFixture.h"

#include "dgl/dgl.h"

#include <algorithm>

namespace
{
// The window is c_size by c_size pixels, and drawnBounds scans every one of them, so each cursor
// these tests place must land inside 0..31 on both axes.
const S32 c_size = 32;

// Each test writes a solid image, declares a GuiCursor by script, renders it into the small
// window, reads the window back and checks which pixels turned green.
class GuiCursorDrawTest : public GuiDrawTest<GuiImageTest>
{
protected:
   GuiCursorDrawTest() : GuiDrawTest("cursor", c_size, c_size) {}

   void SetUp() override
   {
      GuiDrawTest::SetUp();
      // A skipped base setup means no GL window exists, so nothing below may touch GL.
      if (IsSkipped()) return;
      if (!gGLCall.glDrawArrays) GTEST_SKIP() << "GL entry points missing";
      // Clearing here means that any green pixel found later can only have come from the cursor.
      clearWindow();
   }

   // A solid RGBA image at path + ".png".
   static void writeImage(const char* path, U32 width, U32 height, ColorI color)
   {
      writeSolid(path, width, height, color);
   }

   // Call this after rendering and before at or drawnBounds, so that they look at the frame just
   // drawn.
   void readBack() { readWindow(); }

   // Window pixel with y growing downwards, alpha as read.
   ColorI at(S32 x, S32 y) const { return rgba(x, y); }

   // Drawn pixels as a rectangle (empty when none).
   RectI drawnBounds() const
   {
      // The bounds start inverted (left and top at c_size, right and bottom at -1) so the first
      // green pixel sets all four sides. A right edge still at -1 afterwards means no pixel passed
      // the test.
      S32 left = c_size, top = c_size, right = -1, bottom = -1;
      for (S32 y = 0; y < c_size; y++)
         for (S32 x = 0; x < c_size; x++)
            if (at(x, y).green > 128)
            {
               left = std::min(left, x);
               top = std::min(top, y);
               right = std::max(right, x);
               bottom = std::max(bottom, y);
            }
      // Both ends are inclusive, hence the +1: pixels from x 18 to 23 give a width of 6.
      return right < 0 ? RectI(0, 0, 0, 0) : RectI(left, top, right - left + 1, bottom - top + 1);
   }
};
} // namespace

// The image is 6 by 3 pixels and the render offset is a fraction of that size, so the placement
// shows both the offset rule and the truncation.
TEST_F(GuiCursorDrawTest, LoadsOnFirstDrawAndPlacesTheImageByItsRenderOffset)
{
   writeImage("art/arrow", 6, 3, ColorI(0, 255, 0, 255));
   eval("new GuiCursor(Arrow) { bitmapName = \"art/arrow\"; hotSpot = \"1 1\"; renderOffset = \"0.25 0.5\"; };");
   GuiCursor* cursor = dynamic_cast<GuiCursor*>(Sim::findObject("Arrow"));
   ASSERT_NE(cursor, nullptr);
   // The bitmap is only read at the first render, so the extent stays at its 1 by 1 default until
   // then.
   EXPECT_EQ(Point2I(1, 1), cursor->getExtent()) << "nothing loaded before the first draw";

   // A black modulation left by earlier drawing does not tint the cursor.
   dglSetBitmapModulation(ColorF(0, 0, 0, 1));
   cursor->render(Point2I(20, 10));
   readBack();
   EXPECT_EQ(Point2I(6, 3), cursor->getExtent());
   // x = 20 - 6 * 0.25 = 18.5 and y = 10 - 3 * 0.5 = 8.5, both truncated.
   EXPECT_EQ(RectI(18, 8, 6, 3), drawnBounds());
   // The point (20, 9) lies inside 18..23 by 8..10, and full green with full alpha shows that the
   // earlier black modulation had no effect.
   EXPECT_EQ(ColorI(0, 255, 0, 255), at(20, 9));
}

// Both cases fail to load: one has no bitmap name at all and the other names a file that was never
// written.
TEST_F(GuiCursorDrawTest, CursorsWithoutAnImageDrawNothing)
{
   struct Case
   {
      const char* name;
      const char* declaration;
   };
   const Case cases[] = {
      {"NoName", "new GuiCursor(NoName);"},
      {"Missing", "new GuiCursor(Missing) { bitmapName = \"art/none\"; };"},
   };
   for (const Case& c : cases)
   {
      eval(c.declaration);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      GuiCursor* cursor = dynamic_cast<GuiCursor*>(Sim::findObject(c.name));
      ASSERT_NE(cursor, nullptr) << c.declaration;
      cursor->render(Point2I(10, 10));
      // A second render checks that a failed first load neither draws later nor changes the 1 by 1
      // extent.
      cursor->render(Point2I(10, 10));
      readBack();
      EXPECT_EQ(RectI(0, 0, 0, 0), drawnBounds()) << c.declaration;
      EXPECT_EQ(Point2I(1, 1), cursor->getExtent()) << c.declaration;
   }
}
