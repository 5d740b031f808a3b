// The terrain editor's drawing under Mesa: selected points coloured by
// weight, and the border line around the terrain.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"
#include "terrain/terrainGLFixture.h"

#include "editors/terrainEditor.h"

// Draws a flat terrain's editor scene into a 64 x 64 GL target; every test returns at once when
// the GL fixture is not running.
class TerrainEditorDrawTest : public TerrainGLTest
{
protected:
   TerrainBlock* mBlock = nullptr;
   TerrainEditor* mEditor = nullptr;

   TerrainEditorDrawTest() : TerrainGLTest("terrainEditorDraw", 64, 64) {}

   void SetUp() override
   {
      TerrainGLTest::SetUp();
      if (!mRunning) return;
      addFile("t/flat.ter", terrainTest::makeBytes(terrainTest::FileLayout()));
      mBlock = addBlock("t/flat.ter");
      ASSERT_NE(mBlock, nullptr);
      mEditor = new TerrainEditor;
      // The editor works on the block directly, with no mission group or connection.
      mEditor->setTerrain(mBlock);
   }

   void releaseScene() override
   {
      // The editor is deleted before the block it points to.
      delete mEditor;
      if (mBlock) mBlock->deleteObject();
   }

   // Looks straight down on world x, y in [left, left + 32), 2 pixels a unit.
   void draw(F32 left, F32 bottom)
   {
      gGLCall.glViewport(0, 0, 64, 64);
      gGLCall.glClearColor(0, 0, 0, 0);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      gGLCall.glMatrixMode(GL_PROJECTION);
      gGLCall.glLoadIdentity();
      // 32 world units across 64 pixels gives 2 pixels a unit; the depth range of -100 to 100
      // keeps the flat terrain in view.
      gGLCall.glOrtho(left, left + 32.0, bottom, bottom + 32.0, -100.0, 100.0);
      gGLCall.glMatrixMode(GL_MODELVIEW);
      gGLCall.glLoadIdentity();
      mEditor->renderEditScene(RectI(0, 0, 64, 64));
      gGLCall.glFinish();
   }

   static ColorI pixel(S32 x, S32 y)
   {
      U8 rgba[4] = {0, 0, 0, 0};
      // Alignment 1 lets a single RGBA pixel be read without row padding.
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      return ColorI(rgba[0], rgba[1], rgba[2], rgba[3]);
   }

   void select(S32 x, S32 y, F32 weight)
   {
      GridInfo info;
      // The grid info is taken from the terrain, then only its weight is overridden before it is
      // added to the selection.
      mEditor->getGridInfo(Point2I(x, y), info);
      info.weight = weight;
      mEditor->getCurrentSel()->add(info);
   }
};

// Grid point (128 + i, 128 + j) is the corner of the square at world (8i, 8j).
TEST_F(TerrainEditorDrawTest, SelectionQuadsAreColouredByWeight)
{
   if (!mRunning) return;
   // The border is turned off so only the selection is drawn.
   mEditor->mRenderBorder = false;
   select(127, 127, 0.0f);
   select(128, 127, 0.5f);
   select(129, 127, 1.0f);
   select(127, 128, 2.0f);
   // With the view's corner at world (-8, -8), pixel (8, 8) is world (-4, -4), the middle of the
   // square at grid point (127, 127).
   draw(-8.0f, -8.0f);
   struct
   {
      const char* name;
      S32 x, y;
      ColorI colour;
   } cases[] = {
       {"weight 0", 8, 8, ColorI(0, 255, 0, 255)},   {"weight 0.5", 24, 8, ColorI(128, 128, 0, 255)},
       {"weight 1", 40, 8, ColorI(255, 0, 0, 255)},  {"weight 2", 8, 24, ColorI(255, 0, 0, 255)},
       {"not selected", 24, 24, ColorI(0, 0, 0, 0)},
   };
   for (const auto& c : cases)
   {
      const ColorI got = pixel(c.x, c.y);
      EXPECT_NEAR(got.red, c.colour.red, 1) << c.name;
      EXPECT_NEAR(got.green, c.colour.green, 1) << c.name;
      EXPECT_EQ(got.blue, 0) << c.name;
   }

   // Hidden, nothing shows; vertex squares are 2 units across the point.
   mEditor->mSelectionHidden = true;
   draw(-8.0f, -8.0f);
   EXPECT_EQ(pixel(8, 8).green, 0);
   mEditor->mSelectionHidden = false;
   mEditor->mRenderVertexSelection = true;
   draw(-8.0f, -8.0f);
   EXPECT_EQ(pixel(8, 8).green, 0);
   // Pixel (1, 1) is world (-7.5, -7.5), inside the 2-unit square around grid point (127, 127);
   // the square's middle at (8, 8) is no longer drawn.
   EXPECT_EQ(pixel(1, 1).green, 255); // around (127, 127) at world (-8, -8)
}

TEST_F(TerrainEditorDrawTest, BorderLineRunsAlongTheTerrainEdge)
{
   if (!mRunning) return;
   mEditor->mBorderLineMode = true;
   // The terrain's corner at world (-1024, -1024) sits 8 units into the view.
   draw(-1032.0f, -1032.0f);
   // A border pixel is green with no red.
   auto lit = [](const ColorI& c) { return c.green > 60 && c.red == 0; };
   bool bottomEdge = false, leftEdge = false;
   for (S32 y = 15; y <= 17; y++)
      bottomEdge = bottomEdge || lit(pixel(40, y));
   for (S32 x = 15; x <= 17; x++)
      leftEdge = leftEdge || lit(pixel(x, 40));
   EXPECT_TRUE(bottomEdge);
   EXPECT_TRUE(leftEdge);
   // Neither the inside of the terrain nor the area outside it is drawn as a border.
   EXPECT_FALSE(lit(pixel(40, 40)));
   EXPECT_FALSE(lit(pixel(5, 5)));
}
