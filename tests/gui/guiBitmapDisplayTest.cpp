// Chunked bitmaps (chunk layout, loading at wake, stretched and tiled
// drawing on Mesa) and the fade-in splash bitmap on a real clock set by the
// test.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guiImageFixture.h"
#include "guiRenderFixture.h"

#include "dgl/dgl.h"
#include "gui/controls/guiAviBitmapCtrl.h"
#include "gui/controls/guiChunkedBitmapCtrl.h"
#include "gui/controls/guiFadeinBitmapCtrl.h"
#include "platform/platformTime.h"
#include "platform/platformWindow.h"

namespace
{
// Every test in this fixture starts with a profile from makeProfile, and TearDown drops any clock
// override so that later tests read the platform clock again.
class BitmapDisplayTest : public GuiImageTest
{
protected:
   void SetUp() override
   {
      GuiImageTest::SetUp();
      ASSERT_NE(makeProfile(), nullptr);
   }
   // The fade tests pin the millisecond clock with setRealMillisecondsOverride, so it has to be
   // released here whether or not the test passed.
   void TearDown() override
   {
      Platform::clearRealMillisecondsOverride();
      GuiImageTest::TearDown();
   }
};
} // namespace

TEST(ChunkedBitmapLayout, ChunksMeetAndEndAtTheRectangleEdges)
{
   struct Case
   {
      const char* name;
      U32 width, height;
      Point2I pos, size;
      std::vector<S32> xs, widths, ys, heights;
   };
   // The expected edges are pos + floor(256 · i · size / width), and each width is the next edge
   // minus this one, so the chunks meet and the last one ends at pos + size. For 1000 over 800 the
   // edges are 0, 204 (204.8), 409 (409.6) and 614 (614.4), and the last width is 800 − 614 = 186.
   // In the 7 x 7 case, 256 · 7 / 300 = 5.97 truncates to 5, which leaves 2 for the second chunk.
   const Case cases[] = {
       {"1000 x 700 over 800 x 600",
        1000,
        700,
        Point2I(0, 0),
        Point2I(800, 600),
        {0, 204, 409, 614},
        {204, 205, 205, 186},
        {0, 219, 438},
        {219, 219, 162}},
       {"1024 x 768 over 800 x 600 at 10 20",
        1024,
        768,
        Point2I(10, 20),
        Point2I(800, 600),
        {10, 210, 410, 610},
        {200, 200, 200, 200},
        {20, 220, 420},
        {200, 200, 200}},
       {"one chunk, enlarged", 100, 50, Point2I(5, 5), Point2I(300, 75), {5}, {300}, {5}, {75}},
       {"300 x 300 shrunk to 7 x 7", 300, 300, Point2I(0, 0), Point2I(7, 7), {0, 5}, {5, 2}, {0, 5}, {5, 2}},
   };
   for (const Case& c : cases)
   {
      for (U32 i = 0; i < c.xs.size(); i++)
      {
         // Columns are checked along row 0 and rows along column 0; this relies on the x layout
         // not depending on the row and the y layout not depending on the column.
         const RectI r = GuiChunkedBitmapCtrl::chunkRect(c.width, c.height, c.pos, c.size, i, 0);
         EXPECT_EQ(r.point.x, c.xs[i]) << c.name << " column " << i;
         EXPECT_EQ(r.extent.x, c.widths[i]) << c.name << " column " << i;
      }
      for (U32 j = 0; j < c.ys.size(); j++)
      {
         const RectI r = GuiChunkedBitmapCtrl::chunkRect(c.width, c.height, c.pos, c.size, 0, j);
         EXPECT_EQ(r.point.y, c.ys[j]) << c.name << " row " << j;
         EXPECT_EQ(r.extent.y, c.heights[j]) << c.name << " row " << j;
      }
   }
}

TEST_F(BitmapDisplayTest, ChunkedBitmapLoadsAtWakeFromTheFieldOrTheVariable)
{
   // 300 texels across need two 256-wide chunks (256 + 44), while 20 down fit in one.
   writeSolid("art/big", 300, 20, ColorI(1, 2, 3, 255));
   // 600 down gives three chunks (256 + 256 + 88), which is checked after setBitmap.
   writeSolid("art/other", 600, 600, ColorI(1, 2, 3, 255));
   eval("new GuiChunkedBitmapCtrl(Backdrop) { bitmap = \"art/big\"; extent = \"100 100\"; };");
   GuiChunkedBitmapCtrl* control = dynamic_cast<GuiChunkedBitmapCtrl*>(Sim::findObject("Backdrop"));
   ASSERT_NE(control, nullptr);
   EXPECT_FALSE(control->getTexture()) << "nothing is loaded before the wake";
   control->awaken();
   ASSERT_TRUE(control->getTexture());
   EXPECT_EQ(control->getTexture().getChunksAcross(), 2u);
   EXPECT_EQ(control->getTexture().getChunksDown(), 1u);

   // setBitmap on an awake control loads the new picture at once.
   eval("Backdrop.setBitmap(\"art/other\");");
   EXPECT_EQ(control->getTexture().getWidth(), 600u);
   EXPECT_EQ(control->getTexture().getChunksDown(), 3u);
   EXPECT_STREQ(control->mBitmapName, "art/other");

   // A missing bitmap leaves no texture.
   eval("Backdrop.setBitmap(\"art/absent\");");
   EXPECT_FALSE(control->getTexture());

   // Asleep, setBitmap only stores the name; sleeping releases the texture.
   control->sleep();
   // The name is stored, but nothing loads until the next wake.
   eval("Backdrop.setBitmap(\"art/big\");");
   EXPECT_FALSE(control->getTexture());

   // useVariable: the name comes from the variable the control is bound to.
   eval("$backdropName = \"art/other\";");
   // The bound variable holds art/other while the field still says art/big, so the 600-wide
   // texture shows that the wake read the variable.
   eval("Backdrop.useVariable = true; Backdrop.variable = \"$backdropName\";");
   control->awaken();
   ASSERT_TRUE(control->getTexture());
   EXPECT_EQ(control->getTexture().getWidth(), 600u);
}

TEST_F(BitmapDisplayTest, FadeGoesFromBlackToThePictureAndBack)
{
   GuiFadeinBitmapCtrl* fade = makeControl<GuiFadeinBitmapCtrl>(0, 0, 64, 64, nullptr, "SplashScreen");
   ASSERT_NE(fade, nullptr);
   // The defaults are a 1000 ms fade-in, a 2000 ms wait and a 1000 ms fade-out, so the steps below
   // fall at 0–1000, 1000–3000 and 3000–4000.
   EXPECT_EQ(fade->mFadeinTime, 1000);
   EXPECT_EQ(fade->mWaitTime, 2000);
   EXPECT_EQ(fade->mFadeoutTime, 1000);

   struct Step
   {
      U32 elapsed;
      U8 alpha;
      bool done;
   };
   struct Case
   {
      const char* name;
      U32 wakeTime;
      S32 fadeoutTime;
      std::vector<Step> steps;
   };
   // updateFade returns the alpha of the black overlay. At 500 ms that is 255 · (1 − 500/1000) =
   // 127.5, truncated to 127, and at 3999 ms it is 254. With no fade-out, the control is done at
   // 3000 still transparent. In the wrap case the control wakes 256 ms before the U32 clock rolls
   // over, and the alphas must match the unwrapped case.
   const Case cases[] = {
       {"fade out 1000",
        10000,
        1000,
        {{0, 255, false},
         {500, 127, false},
         {999, 0, false},
         {2000, 0, false},
         {3000, 0, false},
         {3500, 127, false},
         {3999, 254, false},
         {4000, 255, true},
         {60000, 255, true}}},
       {"no fade out ends transparent", 10000, 0, {{2999, 0, false}, {3000, 0, true}, {9000, 0, true}}},
       {"the tick count wraps during the fade", 0xFFFFFF00u, 1000, {{500, 127, false}, {3500, 127, false}}},
   };
   for (const Case& c : cases)
   {
      // The previous case leaves mDone true, so it is cleared before each wake along with the
      // fade-out time for the case.
      fade->mFadeoutTime = c.fadeoutTime;
      fade->mDone = false;
      // The clock is set before awaken because the wake records the start time that every step is
      // measured from.
      Platform::setRealMillisecondsOverride(c.wakeTime);
      fade->awaken();
      for (const Step& s : c.steps)
      {
         Platform::setRealMillisecondsOverride(c.wakeTime + s.elapsed);
         EXPECT_EQ(fade->updateFade(), s.alpha) << c.name << " at " << s.elapsed;
         EXPECT_EQ(fade->mDone, s.done) << c.name << " at " << s.elapsed;
      }
      fade->sleep();
   }

   // Each wake starts the sequence again.
   Platform::setRealMillisecondsOverride(500000);
   // Had the earlier run not restarted, 500 ms after this wake would read as done; 127 shows the
   // fade-in began again.
   fade->awaken();
   Platform::setRealMillisecondsOverride(500500);
   EXPECT_EQ(fade->updateFade(), 127);
}

TEST_F(BitmapDisplayTest, FadeReportsPressesAndKeysAsClick)
{
   // The method lives in the namespace of the object's name, so the control made below as
   // SplashScreen calls it.
   eval("function SplashScreen::click(%this) { $splashClicks++; }");
   // Console variables outlive the test that set them.
   Con::setIntVariable("$splashClicks", 0);
   GuiFadeinBitmapCtrl* fade = makeControl<GuiFadeinBitmapCtrl>(0, 0, 64, 64, nullptr, "SplashScreen");
   ASSERT_NE(fade, nullptr);
   GuiEvent event;
   // The press counts one click and the key another, giving the "2" checked below.
   fade->onMouseDown(event);
   EXPECT_TRUE(fade->onKeyDown(event)) << "the key is consumed";
   EXPECT_STREQ(eval("return $splashClicks;"), "2");

   // The movie stand-in is only a flag, done from the start.
   eval("new GuiAviBitmapCtrl(Movie);");
   EXPECT_STREQ(eval("return Movie.done;"), "1");
}

// ---------------------------------------------------------------------------
// Drawn on GL

namespace
{
// This is the size of the first layout case, so the chunk edges 204/409/614 and 219/438 apply to
// the drawing.
const S32 c_displayWidth = 800;
const S32 c_displayHeight = 600;

class BitmapDisplayDrawTest : public GuiDrawTest<BitmapDisplayTest>
{
protected:
   // Deriving from BitmapDisplayTest gives the drawing tests the same profile and the clock
   // release in TearDown.
   BitmapDisplayDrawTest() : GuiDrawTest("bitmap display controls", c_displayWidth, c_displayHeight) {}

   void SetUp() override
   {
      GuiDrawTest::SetUp();
      if (IsSkipped()) return;
   }

   // Draws the control at its position, clipped to it, as the canvas would.
   void draw(GuiControl* control) { drawClipped(control); }
};

// Chunk (i, j) of the test picture is coloured by its column and row.
ColorI chunkColor(U32 i, U32 j)
{
   // Each column gets its own red (40–190) and each row its own green (40–160), so a misplaced
   // chunk shows a wrong colour.
   return ColorI(U8(40 + 50 * i), U8(40 + 60 * j), 200, 255);
}
} // namespace

TEST_F(BitmapDisplayDrawTest, StretchedChunksCoverTheControlWithoutGaps)
{
   // Colouring by 256-texel blocks makes each chunk of the 1000 x 700 picture one solid colour,
   // four across and three down.
   writeImage("art/big", 1000, 700, [](U32 x, U32 y) { return chunkColor(x / 256, y / 256); });
   GuiChunkedBitmapCtrl* control = makeControl<GuiChunkedBitmapCtrl>(0, 0, 800, 600);
   control->mBitmapName = gStringTable->insert("art/big");
   control->awaken();
   ASSERT_TRUE(control->getTexture());
   draw(control);
   // Each chunk's first and last pixel column and row, as laid out above.
   const S32 columnStart[] = {0, 204, 409, 614, 800};
   const S32 rowStart[] = {0, 219, 438, 600};
   S32 wrong = 0;
   // Only the first and last pixel row and column of each chunk are read. A gap shows black there,
   // and an overlap shows the neighbour's colour. The wrong counter keeps counting but stops
   // adding failures after five.
   for (U32 j = 0; j < 3; j++)
      for (U32 i = 0; i < 4; i++)
         for (S32 y : {rowStart[j], rowStart[j + 1] - 1})
            for (S32 x : {columnStart[i], columnStart[i + 1] - 1})
               if (at(x, y) != chunkColor(i, j) && wrong++ < 5)
                  ADD_FAILURE() << "chunk " << i << " " << j << " at " << x << " " << y;
   EXPECT_EQ(wrong, 0);
}

TEST_F(BitmapDisplayDrawTest, TilesRepeatAtTheBitmapSizeAndMissingBitmapsDrawPlain)
{
   // A marker texel in the top-left corner of each tile.
   writeImage("art/tile", 64, 64,
              [](U32 x, U32 y)
              { return x == 0 && y == 0 ? ColorI(255, 0, 0, 255) : ColorI(0, 0, 255, 255); });
   GuiChunkedBitmapCtrl* control = makeControl<GuiChunkedBitmapCtrl>(100, 100, 200, 200);
   control->mBitmapName = gStringTable->insert("art/tile");
   control->mTile = true;
   control->awaken();
   draw(control);
   // The marker reappears every 64 pixels from the control's corner, so tiles are drawn at the
   // bitmap's own size and not stretched.
   for (S32 ty : {0, 64, 128, 192})
      for (S32 tx : {0, 64, 128, 192})
      {
         EXPECT_EQ(at(100 + tx, 100 + ty), ColorI(255, 0, 0, 255)) << tx << " " << ty;
         EXPECT_EQ(at(101 + tx, 101 + ty), ColorI(0, 0, 255, 255)) << tx << " " << ty;
      }
   EXPECT_EQ(at(299, 299), ColorI(0, 0, 255, 255));
   // (299, 299) is the last pixel inside the 200 x 200 control at 100, 100; the next pixel must
   // stay clear.
   EXPECT_EQ(at(300, 300), ColorI(0, 0, 0, 255)) << "cut at the control's edge";

   // Without a picture: the profile's plain fill.
   control->getControlProfile()->mOpaque = true;
   control->getControlProfile()->mFillColor = ColorI(10, 120, 30, 255);
   // The missing file leaves no texture, so the opaque profile fill is what is drawn.
   control->setBitmap("art/absent");
   draw(control);
   EXPECT_EQ(at(150, 150), ColorI(10, 120, 30, 255));
}

TEST_F(BitmapDisplayDrawTest, FadeOverlayDarkensThePicture)
{
   // On a white picture the red read back is 255 minus the overlay alpha.
   writeSolid("art/white", 8, 8, ColorI(255, 255, 255, 255));
   GuiFadeinBitmapCtrl* fade = makeControl<GuiFadeinBitmapCtrl>(20, 20, 100, 100);
   fade->mBitmapName = gStringTable->insert("art/white");
   // A child leaves the clip rectangle at its own; the overlay still covers
   // the whole picture.
   makeControl(0, 0, 10, 10, fade);
   Platform::setRealMillisecondsOverride(1000);
   fade->awaken();
   struct Case
   {
      U32 elapsed;
      S32 grey; // 255 - alpha of the overlay
   };
   // At 0 ms the overlay is fully black (grey 0), at 500 ms alpha 127 gives 128, during the wait
   // there is no overlay (255), and well after the 4000 ms sequence the done state is black again.
   for (const Case& c : {Case{0, 0}, Case{500, 128}, Case{2000, 255}, Case{9000, 0}})
   {
      Platform::setRealMillisecondsOverride(1000 + c.elapsed);
      draw(fade);
      EXPECT_NEAR(at(70, 70).red, c.grey, 1) << c.elapsed;
   }
}
