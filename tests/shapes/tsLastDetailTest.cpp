// Billboard details: the packed settings, the images taken from the shape
// itself on a real GL (Mesa), the view choice, and the camera-facing draw.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "glTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "console/consoleTestFixture.h"
#include "core/resManager.h"
#include "dgl/dglMatrix.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "instanceTestUtil.h"
#include "platform/platformWindow.h"
#include "shapes/tsLastDetail.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsPartInstance.h"
#include "shapes/tsShapeInstance.h"
#include "shapes/tsShapeRender.h"

using namespace instanceTest;

namespace
{
U32 packBillboard(U32 equator, U32 polar, U32 angleUnits, U32 detail, U32 size, bool poles)
{
   return equator | polar << 7 | angleUnits << 13 | detail << 19 | size << 23 | (poles ? 0x80000000u : 0u);
}

// A white (untextured) cube from -1 to 1 at detail 0 and a billboard detail
// packed with word; radius 2, so the cube fills the middle half of an image.
Shape billboardShape(U32 word)
{
   Shape s;
   s.names = {"Root", "Box", "Detail64", "Billboard"};
   s.nodes = {{0, -1}};
   s.objects = {{1, 1, 0, 0}};
   s.subShapes = {{0, 0, 0, 1, 1, 0}};
   Detail full{2, 0, 0, 64.0f}, board{3, -1, S32(word), 8.0f};
   full.maxError = board.maxError = -1.0f;
   s.details = {full, board};
   s.meshes = {cubeMesh(0x10000000u)}; // no material: drawn white
   s.objectStates = {{1.0f, 0, 0}};
   s.materials = {{"boxSkin"}};
   s.radius = 2.0f;
   s.smallestVisibleDL = 0;
   return s;
}

// Console, resource and texture managers; a 64 x 64 hidden GL window when
// the machine has one (gl false otherwise).
class BillboardTest : public ConsoleTest
{
protected:
   static const S32 Size = 64;
   GLCallTable saved;
   bool gl = false;
   S32 oldWidth = 0, oldHeight = 0;
   std::unique_ptr<TSShape> shape;
   std::unique_ptr<TSShapeInstance> inst;

   void SetUp() override
   {
      ConsoleTest::SetUp();
      ResourceManager::create();
      TextureManager::create();
      TextureManager::setUploadsAllowed(true);
      Platform::getWindowSize(oldWidth, oldHeight);
      Platform::setWindowSize(0, 0);
      saved = gGLCall;
   }

   void TearDown() override
   {
      inst.reset();
      shape.reset();
      TextureManager::preDestroy();
      TextureManager::destroy();
      ResourceManager::destroy();
      Platform::setWindowSize(oldWidth, oldHeight);
      dglResetMatrixState();
      gGLCall = saved;
      ConsoleTest::TearDown();
   }

   // Binds the GL window; false when there is none.
   bool openGL()
   {
      GLTestContext& context = GLTestContext::kept("billboards", Size, Size);
      if (!context.open()) return false;
      context.bind();
      if (!gGLCall.glReadPixels || !gGLCall.glClear) return false;
      Platform::setWindowSize(Size, Size);
      gl = true;
      return true;
   }

   void load(U32 word)
   {
      shape = shapeTest::load(write(billboardShape(word), 24));
      ASSERT_TRUE(shape);
      inst.reset(new TSShapeInstance(shape.get(), true));
   }

   // A camera 10 units down -y looking along +y over an ortho box of
   // 2 half x 2 half units.
   void setCamera(F64 half = 2.0)
   {
      dglSetViewport(RectI(0, 0, Size, Size));
      gGLCall.glMatrixMode(GL_PROJECTION);
      gGLCall.glLoadIdentity();
      dglSetFrustum(-half, half, -half, half, 1, 100, true);
      gGLCall.glMatrixMode(GL_MODELVIEW);
      MatrixF view(true);
      view.setPosition(Point3F(0, 10, 0));
      dglLoadMatrix(view);
      gGLCall.glDisable(GL_LIGHTING);
      gGLCall.glDisable(GL_DEPTH_TEST);
      gGLCall.glClearColor(0, 0, 0, 1);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
   }

   // Red at (x, y), y growing upwards as GL reads.
   std::vector<U8> readBack()
   {
      std::vector<U8> pixels(Size * Size * 4, 0);
      gGLCall.glFinish();
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      return pixels;
   }
   static U8 red(const std::vector<U8>& pixels, S32 x, S32 y) { return pixels[(y * Size + x) * 4]; }
};
} // namespace

TEST(BillboardSettings, UnpackTheDetailWord)
{
   const TSBillboardRenderer::Settings s =
       TSBillboardRenderer::unpack(packBillboard(127, 63, 16, 15, 255, true));
   EXPECT_EQ(s.numEquatorSteps, 127u);
   EXPECT_EQ(s.numPolarSteps, 63u);
   EXPECT_NEAR(s.polarAngle, 16 * 3.14159265f / 128, 1e-6f);
   EXPECT_EQ(s.detail, 15);
   EXPECT_EQ(s.imageSize, 255u);
   EXPECT_TRUE(s.includePoles);
   EXPECT_FALSE(TSBillboardRenderer::unpack(packBillboard(4, 0, 0, 0, 64, false)).includePoles);
}

TEST(BillboardSnapshot, CoverageFromTheTwoBackgrounds)
{
   // Per pixel: read over black, read over white, and the image expected.
   struct Case
   {
      const char* name;
      U8 dark[3], light[3];
      U8 rgba[4];
   } cases[] = {
       {"opaque white surface", {255, 255, 255}, {255, 255, 255}, {255, 255, 255, 255}},
       {"background only", {0, 0, 0}, {255, 255, 255}, {0, 0, 0, 0}},
       // Half-transparent red: over black 128, over white 255 / 127 / 127.
       {"half red", {128, 0, 0}, {255, 127, 127}, {255, 0, 0, 128}},
       {"opaque grey", {100, 100, 100}, {100, 100, 100}, {100, 100, 100, 255}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      std::unique_ptr<GBitmap> image(TSBillboardRenderer::combineSnapshots(c.dark, c.light, 1, 1));
      ASSERT_TRUE(image);
      EXPECT_EQ(image->getFormat(), GBitmap::RGBA);
      const U8* p = image->getAddress(0, 0);
      for (S32 k = 0; k < 4; k++)
         EXPECT_NEAR(p[k], c.rgba[k], 1) << k;
   }

   // A 2 x 2 block, half covered by white: the colour is the covered
   // pixels' own, the alpha their average.
   const U8 dark[12] = {255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255};
   const U8 light[12] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
   std::unique_ptr<GBitmap> block(TSBillboardRenderer::combineSnapshots(dark, light, 2, 1));
   ASSERT_TRUE(block);
   const U8* p = block->getAddress(0, 0);
   EXPECT_EQ(p[0], 255);
   EXPECT_EQ(p[3], 255);
   EXPECT_GT(block->getNumMipLevels(), 0u);
}

TEST_F(BillboardTest, ViewChoiceByAzimuthAndPoles)
{
   // No window: the renderers take no images, but keep their slots.
   load(packBillboard(4, 0, 0, 0, 16, false));
   TSBillboardRenderer ring(inst.get(), 4, 0, 0.0f, false, 0, 16);
   EXPECT_EQ(ring.getImageCount(), 4u);
   struct Case
   {
      Point3F position; // of the modelview, rotation identity
      S32 image;
   } ringCases[] = {
       {Point3F(5, 0, 0), 1}, // azimuth 0: trunc(pi x 0.999 / (pi / 2))
       {Point3F(0, 5, 0), 2},
       {Point3F(-5, 0, 0), 3},
       {Point3F(0, -5, 0), 0},
   };
   for (const Case& c : ringCases)
   {
      MatrixF m(true);
      m.setPosition(c.position);
      S32 image = -1;
      F32 roll = 1.0f;
      ring.chooseView(m, image, roll);
      EXPECT_EQ(image, c.image) << c.position.x << " " << c.position.y;
      EXPECT_EQ(roll, 0.0f);
   }

   // Two rings of polar steps (5 images per turn) and the two poles after
   // them: 4 x 5 + 2 slots.
   const F32 polarAngle = 0.5f;
   TSBillboardRenderer poles(inst.get(), 4, 2, polarAngle, true, 0, 16);
   EXPECT_EQ(poles.getImageCount(), 22u);
   struct PoleCase
   {
      Point3F position;
      S32 image;
   } poleCases[] = {
       {Point3F(0, 0, 5), 20},  // straight along +z: polar angle 0
       {Point3F(0, 0, -5), 21}, // the other pole
       // On the equator at azimuth 0: turn 1, polar (pi/2 - 0.5) / step = 2.
       {Point3F(5, 0, 0), 7},
   };
   for (const PoleCase& c : poleCases)
   {
      MatrixF m(true);
      m.setPosition(c.position);
      S32 image = -1;
      F32 roll = 0.0f;
      poles.chooseView(m, image, roll);
      EXPECT_EQ(image, c.image) << c.position.x << " " << c.position.z;
   }
}

TEST_F(BillboardTest, ZeroEquatorStepsOrImageSizeMakeNoRenderer)
{
   for (U32 word : {packBillboard(0, 0, 0, 0, 16, false), packBillboard(4, 0, 0, 0, 0, false)})
   {
      load(word);
      const bool none = shape->billboardDetails.size() < 2 || shape->billboardDetails[1] == nullptr;
      EXPECT_TRUE(none) << word;
      inst.reset();
   }
}

TEST_F(BillboardTest, SnapshotsOnGL)
{
   if (!openGL()) GTEST_SKIP() << "no GL context";
   load(packBillboard(4, 0, 0, 0, 16, false));

   // One image per equator step, taken when the instance was made.
   ASSERT_EQ(shape->billboardDetails.size(), 2u);
   TSBillboardRenderer* board = shape->billboardDetails[1];
   ASSERT_NE(board, nullptr);
   ASSERT_EQ(board->getImageCount(), 4u);
   for (U32 i = 0; i < 4; i++)
      EXPECT_NE(board->getTexture(i), nullptr) << i;

   // The cube covers the middle half of a 16 x 16 image.
   std::unique_ptr<GBitmap> image(TSBillboardRenderer::snapshot(inst.get(), 0, 16, MatrixF(true)));
   ASSERT_TRUE(image);
   ASSERT_EQ(image->getWidth(), 16u);
   const U8* inside = image->getAddress(8, 8);
   EXPECT_EQ(inside[3], 255);
   EXPECT_NEAR(inside[0], 255, 1);
   const U8* corner = image->getAddress(1, 1);
   EXPECT_EQ(corner[3], 0);
}

TEST_F(BillboardTest, DrawsTheImageFacingTheCamera)
{
   if (!openGL()) GTEST_SKIP() << "no GL context";
   load(packBillboard(4, 0, 0, 0, 16, false));
   setCamera();
   inst->render(1, 1.0f);
   std::vector<U8> pixels = readBack();
   // The quad spans the whole view; the cube its middle half.
   EXPECT_GT(red(pixels, 32, 32), 200);
   EXPECT_LT(red(pixels, 3, 3), 30);
   EXPECT_LT(red(pixels, 60, 60), 30);
}

TEST_F(BillboardTest, NothingDrawnWithoutImages)
{
   if (!openGL()) GTEST_SKIP() << "no GL context";
   // Zero equator steps: no renderer; the billboard detail draws nothing.
   load(packBillboard(0, 0, 0, 0, 16, false));
   setCamera();
   inst->render(1, 1.0f);
   std::vector<U8> pixels = readBack();
   EXPECT_EQ(red(pixels, 32, 32), 0);

   // A renderer whose images could not be taken draws nothing either.
   Platform::setWindowSize(0, 0);
   TSBillboardRenderer blind(inst.get(), 4, 0, 0.0f, false, 0, 16);
   Platform::setWindowSize(Size, Size);
   setCamera();
   blind.render(1.0f, false);
   pixels = readBack();
   EXPECT_EQ(red(pixels, 32, 32), 0);
}

TEST_F(BillboardTest, FogWithoutCombineFadesTheBillboard)
{
   if (!openGL()) GTEST_SKIP() << "no GL context";
   load(packBillboard(4, 0, 0, 0, 16, false));
   TSBillboardRenderer* board = shape->billboardDetails[1];
   ASSERT_NE(board, nullptr);
   const bool oldMultitexture = gGLState.multitextureSupported;
   gGLState.multitextureSupported = false;
   TSShapeRenderState& rs = gTSRenderState;
   const F32 oldAmount = rs.fogAmount;
   // Three quarters fogged: the billboard keeps a quarter of its alpha,
   // which it carries in its material (lit by a white ambient here).
   rs.fogAmount = 0.75f;
   setCamera();
   const GLfloat white[4] = {1, 1, 1, 1};
   gGLCall.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
   gGLCall.glEnable(GL_LIGHTING);
   board->render(1.0f, true);
   gGLCall.glDisable(GL_LIGHTING);
   std::vector<U8> pixels = readBack();
   EXPECT_NEAR(red(pixels, 32, 32), 64, 6);
   rs.fogAmount = oldAmount;
   gGLState.multitextureSupported = oldMultitexture;
}

namespace
{
// White cubes on nodes Left (x = -2) and Right (x = 2).
Shape pairShape()
{
   Shape s;
   s.names = {"Root", "Left", "Right", "LeftBox", "RightBox", "Detail64"};
   s.nodes = {{0, -1}, {1, 0}, {2, 0}};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(-2, 0, 0), Point3F(2, 0, 0)};
   s.objects = {{3, 1, 0, 1}, {4, 1, 1, 2}};
   s.subShapes = {{0, 0, 0, 3, 2, 0}};
   Detail d{5, 0, 0, 64.0f};
   d.maxError = -1.0f;
   s.details = {d};
   s.meshes = {cubeMesh(0x10000000u), cubeMesh(0x10000000u)};
   s.objectStates = {{1.0f, 0, 0}, {1.0f, 0, 0}};
   s.materials = {{"boxSkin"}};
   s.radius = 4.0f;
   return s;
}
} // namespace

typedef BillboardTest PartDrawTest;

TEST_F(PartDrawTest, APartDrawsOnlyItsObjects)
{
   if (!openGL()) GTEST_SKIP() << "no GL context";
   shape = shapeTest::load(write(pairShape(), 24));
   ASSERT_TRUE(shape);
   inst.reset(new TSShapeInstance(shape.get(), true));
   Vector<TSShapePart*> parts;
   TSShapePart::breakShape(inst.get(), parts);
   ASSERT_EQ(parts.size(), 2u);

   // 8 pixels per unit: Left's cube around column 16, Right's around 48.
   setCamera(4.0);
   parts[1]->render(0);
   std::vector<U8> pixels = readBack();
   EXPECT_GT(red(pixels, 48, 32), 200);
   EXPECT_EQ(red(pixels, 16, 32), 0);

   setCamera(4.0);
   parts[0]->render(0);
   parts[0]->render(1); // no mesh at that detail: nothing
   pixels = readBack();
   EXPECT_GT(red(pixels, 16, 32), 200);
   EXPECT_EQ(red(pixels, 48, 32), 0);
   for (TSShapePart* p : parts)
      delete p;
}

TEST_F(BillboardTest, PreloadingMaterials)
{
   load(packBillboard(4, 0, 0, 0, 16, false));
   // "boxSkin" has no image anywhere.
   EXPECT_FALSE(shape->preloadMaterialList());
   inst.reset();
   delete shape->materialList;
   shape->materialList = nullptr;
   EXPECT_TRUE(shape->preloadMaterialList());
}
