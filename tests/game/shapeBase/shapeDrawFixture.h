/*
 * Test fixture that draws shape objects with a real GL into a 160 by 120 frame and checks the
 * pixels. SetUp writes the red box shape, its skin and a flat grey terrain into the test folder,
 * loads the box's data block, registers a sun and a FixedView, and puts everything it creates into
 * one SimGroup. A test calls addBox to place boxes, then draw to render through the view, and
 * reads the frame with at, boxPixels or FixedView::toScreen. releaseScene takes the boxes out of
 * the scene before the group is deleted, then frees the render statics and the globals SetUp
 * created.
 */
#ifndef TESTS_GAME_SHAPEDRAWFIXTURE_H
#define TESTS_GAME_SHAPEDRAWFIXTURE_H

// Shape objects drawn on Mesa over a flat terrain lit by a white sun
// straight down: a fixed view at 45 degrees onto BoxAt, the red box shape
// ("shapes/box.dts") and its data block, and a detail manager. Include
// after platformGL.h with KG_GL_NO_REDIRECT defined and after
// terrain/terrainGLFixture.h, which the including test names itself (so
// that the Windows build leaves it out).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "shapeWriter.h"
#include "core/bitStream.h"
#include "core/fileStream.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "game/shapeBase/shapeBase.h"
#include "game/shapeBase/shapeShadow.h"
#include "lighting/qkDynamicLighting.h"
#include "lighting/qkObjectLighting.h"
#include "lighting/lightManager.h"
#include "gui/core/guiTSControl.h"
#include "sceneGraph/detailManager.h"
#include "sceneGraph/sceneGraph.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "shapes/tsShapeRender.h"
#include "sim/netStringTable.h"
#include "terrain/terrRender.h"

#include "../gameTestObjects.h"

namespace shapeDrawTest
{
const S32 ShapeViewWidth = 160;
const S32 ShapeViewHeight = 120;
// Red well above 120 with green and blue under 80, so boxPixels counts it; GroundColour's 200
// green and blue keep the ground out of that count.
const ColorI BoxColour(220, 30, 30, 255);
const ColorI GroundColour(200, 200, 200, 255);
// Where the box's object origin stands: the cube spans z 1..3 above it, so
// its bottom is 2 above the ground.
const Point3F BoxAt(100, 100, 1);

// Looks from (-10, 0, 10) of target down at 45 degrees with a 30 degree field.
class FixedView : public GuiTSCtrl
{
public:
   Point3F target = Point3F(100, 100, 1);
   // 30 degrees in radians; toScreen uses the same field to map points to pixels.
   static constexpr F32 Fov = 0.5235988f;

   // Column 0 is screen right (world -y), column 1 the look direction and column 2 screen up, both
   // at 45 degrees in the x-z plane; the eye sits 10 back in x and 10 up from the target, so the
   // target lies on the view axis.
   MatrixF camera() const
   {
      MatrixF m(true);
      const Point3F forward = Point3F(1, 0, -1) * (1.0f / std::sqrt(2.0f));
      const Point3F up = Point3F(1, 0, 1) * (1.0f / std::sqrt(2.0f));
      m.setColumn(0, Point3F(0, -1, 0));
      m.setColumn(1, forward);
      m.setColumn(2, up);
      m.setColumn(3, target + Point3F(-10, 0, 10));
      return m;
   }
   bool processCameraQuery(CameraQuery* query) override
   {
      query->nearPlane = 0.1f;
      query->farPlane = 400.0f;
      query->fov = Fov;
      query->cameraMatrix = camera();
      return true;
   }
   // Depth is cleared and tested here because the caller only clears before onRender; the detail
   // manager, when there is one, brackets exactly one scene render per frame.
   void renderWorld(const RectI&) override
   {
      gGLCall.glEnable(GL_DEPTH_TEST);
      gGLCall.glDepthFunc(GL_LEQUAL);
      gGLCall.glClear(GL_DEPTH_BUFFER_BIT);
      if (gDetailManager) gDetailManager->beginFrame();
      gClientSceneGraph->renderScene();
      if (gDetailManager) gDetailManager->endFrame();
      gGLCall.glDisable(GL_DEPTH_TEST);
   }
   // Screen pixel (y down) of a world point.
   Point2I toScreen(const Point3F& p) const
   {
      const MatrixF m = camera();
      const Point3F d = p - m.getPosition();
      const F32 depth = mDot(d, m.getColumn(1));
      // Pixels per unit of tangent: 80 / tan(15 degrees) is about 298.6. For the target itself, d
      // = (10, 0, -10), depth is about 14.14 and both side offsets are 0, so it lands at (80, 60),
      // the centre. The point must lie in front of the eye (depth above 0).
      const F32 k = (ShapeViewWidth / 2.0f) / std::tan(Fov / 2);
      return Point2I(S32(ShapeViewWidth / 2.0f + mDot(d, m.getColumn(0)) / depth * k),
                     S32(ShapeViewHeight / 2.0f - mDot(d, m.getColumn(2)) / depth * k));
   }
};

// A white sun straight down with some ambient light.
class TestSun : public SimObject
{
public:
   LightInfo light;
   TestSun()
   {
      light.mType = LightInfo::Vector;
      light.mDirection.set(0, 0, -1);
      light.mColour.set(1, 1, 1, 1);
      light.mAmbient.set(0.5f, 0.5f, 0.5f, 1);
   }
   // The LightInfo is a member, so the pointer handed to the manager stays valid as long as this
   // sun is registered.
   void registerLights(LightManager* manager, bool) override { manager->addLight(&light); }
};

// Lets a test set the protected server object of a client ghost that it built by hand.
template <class T> struct ServerLinked : T
{
   void linkServer(NetObject* server) { this->mServerObject = server; }
};

class ShapeBaseRenderTest : public TerrainGLTest
{
protected:
   ShapeBaseData* mData = nullptr;
   SimGroup* mOwned = nullptr;
   FixedView* mView = nullptr;
   bool mOwnDetails = false;
   std::vector<ShapeBase*> mBoxes;

   ShapeBaseRenderTest() : TerrainGLTest("shape drawing", ShapeViewWidth, ShapeViewHeight) {}

   void SetUp() override
   {
      TerrainGLTest::SetUp();
      // When the base fixture did not start, nothing below runs and the tests see no scene.
      if (!mRunning) return;
      gGLState.maxTextureUnits = 2;
      gGLState.compiledVertexArraySupported = false;
      NetStringTable::create();
      TerrainRender::init();
      // A detail manager that is already there is used and left alone; only one made here is
      // deleted in releaseScene.
      if (!gDetailManager)
      {
         gDetailManager = new DetailManager;
         mOwnDetails = true;
      }
      mOwned = new SimGroup;
      ASSERT_TRUE(mOwned->registerObject());

      gResourceManager->registerExtension(".dts", constructTSShape);
      // The skin is written before the shape so its texture can be found when the shape is loaded
      // in preload.
      writeSolid("shapes/cubeSkin.png", BoxColour, 8);
      shapeWriter::Shape box = shapeWriter::cubeShape();
      box.radius = 3;
      const std::vector<U8> bytes = shapeWriter::write(box, 24);
      std::filesystem::create_directories(mFolder / "shapes");
      std::ofstream(mFolder / "shapes" / "box.dts", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      // Added only after box.dts is on disk, so the resource manager finds the new file.
      gResourceManager->addPath(mFolder.string().c_str());

      terrainTest::FileLayout flat;
      flat.names = {"t/ground"};
      addFile("t/flat.ter", terrainTest::makeBytes(flat));
      writeSolid("t/ground.png", GroundColour, 256);
      TerrainBlock* terrain = addBlock("t/flat.ter");
      ASSERT_NE(terrain, nullptr);
      mOwned->addObject(terrain);
      U8 buffer[1024];
      // The client terrain is built the way a ghost is: the server block's initial state is packed
      // into the buffer and unpacked into a ghost that points back at the server block.
      BitStream out(buffer, sizeof(buffer));
      terrain->packUpdate(nullptr, TerrainBlock::InitMask, &out);
      BitStream in(buffer, out.getPosition());
      ServerLinked<TerrainBlock>* client = new ServerLinked<TerrainBlock>;
      client->linkServer(terrain);
      client->setNetFlags(NetObject::GhostFlag);
      client->unpackUpdate(nullptr, &in);
      ASSERT_TRUE(client->registerObject());
      mOwned->addObject(client);

      mData = new ShapeBaseData;
      mData->shapeName = gStringTable->insert("shapes/box.dts");
      mData->noShadowLevel = 0.01f;
      mData->genericShadowLevel = 0.0f;
      ASSERT_TRUE(mData->assignId());
      ASSERT_TRUE(mData->registerObject());
      mOwned->addObject(mData);
      char error[SimDataBlock::PreloadErrorBufferSize] = "";
      // Loads shapes/box.dts; on failure the assertion prints the reason preload wrote into error.
      ASSERT_TRUE(mData->preload(false, error)) << error;

      TestSun* sun = new TestSun;
      ASSERT_TRUE(sun->registerObject());
      mOwned->addObject(sun);
      // Joining the light set is what lets the scene ask this sun for its light through
      // registerLights.
      Sim::getLightSet()->addObject(sun);
      mSun = sun;

      mView = new FixedView;
      // The view's bounds equal the frame size, so toScreen's centre at (80, 60) matches what draw
      // reads back.
      mView->mBounds.set(0, 0, ShapeViewWidth, ShapeViewHeight);
      ASSERT_TRUE(mView->registerObject());
      mOwned->addObject(mView);
   }

   void releaseScene() override
   {
      // Reset global render settings so a value set by one test does not carry into the next.
      SceneGraph::smRenderBoundingBoxes = false;
      ShapeShadow::setDetailLevel(1);
      // The boxes were put in the scene by hand.
      for (ShapeBase* box : mBoxes)
         box->removeFromScene();
      if (mOwned) mOwned->deleteObject();
      TerrainRender::flushCache();
      TerrainRender::destroyBlendBitmap();
      // The shapes' fog texture goes with this test's texture manager.
      TSShapeInstance::destroyStatics();
      if (mOwnDetails)
      {
         delete gDetailManager;
         gDetailManager = nullptr;
      }
      // Matches NetStringTable::create in SetUp.
      NetStringTable::destroy();
   }

   void writeSolid(const std::string& name, const ColorI& color, U32 size)
   {
      GBitmap bitmap(size, size, false, GBitmap::RGB);
      for (U32 y = 0; y < size; y++)
         for (U32 x = 0; x < size; x++)
            bitmap.setColor(x, y, color);
      std::filesystem::create_directories((mFolder / name).parent_path());
      FileStream stream;
      ASSERT_TRUE(stream.open((mFolder / name).string().c_str(), FileStream::AccessWrite));
      ASSERT_TRUE(bitmap.writePNG(stream));
      stream.close();
      // Adds the folder again so the file just written is visible to the resource manager.
      gResourceManager->addPath(mFolder.string().c_str());
   }

   // A client box at BoxAt in the scene.
   template <class T = ShapeBase> T* addBox()
   {
      T* shape = new T;
      // The ghost flag makes the box a client object, drawn by the client scene graph.
      shape->setNetFlags(NetObject::GhostFlag);
      shape->setDataBlock(mData);
      MatrixF at(true);
      at.setPosition(BoxAt);
      // The world transform is set before registering and the render transform after it; both put
      // the origin at BoxAt.
      shape->setWorldTransform(at);
      EXPECT_TRUE(shape->registerObject());
      shape->setRenderTransform(at);
      shape->addToScene();
      // Recorded so releaseScene can remove it from the scene by hand, as it was added by hand.
      mBoxes.push_back(shape);
      mOwned->addObject(shape);
      return shape;
   }

   TestSun* mSun = nullptr;

   std::vector<U8> draw()
   {
      dglSetClipRect(RectI(0, 0, ShapeViewWidth, ShapeViewHeight));
      dglSetCanonicalState();
      gGLCall.glClearColor(0, 0, 0, 1);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      mView->onRender(Point2I(0, 0), RectI(0, 0, ShapeViewWidth, ShapeViewHeight));
      gGLCall.glFinish();
      std::vector<U8> rgba(ShapeViewWidth * ShapeViewHeight * 4);
      // Alignment 1 keeps each row exactly 160 * 4 bytes, which the indexing in at relies on.
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      // GL returns rows bottom first, so row 0 of the buffer is the bottom of the view.
      gGLCall.glReadPixels(0, 0, ShapeViewWidth, ShapeViewHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      return rgba;
   }

   static ColorI at(const std::vector<U8>& rgba, Point2I p)
   {
      // A point off the frame fails the check but is then clamped, so the read still stays inside
      // the buffer.
      EXPECT_TRUE(p.x >= 0 && p.x < ShapeViewWidth && p.y >= 0 && p.y < ShapeViewHeight) << p.x << "," << p.y;
      p.x = p.x < 0 ? 0 : (p.x >= ShapeViewWidth ? ShapeViewWidth - 1 : p.x);
      p.y = p.y < 0 ? 0 : (p.y >= ShapeViewHeight ? ShapeViewHeight - 1 : p.y);
      // Flips y to GL's bottom-up rows: for (80, 60) the row is 119 - 60 = 59 and the byte offset
      // is (59 * 160 + 80) * 4. Alpha is reported as 255 whatever was read.
      const U8* q = &rgba[(size_t(ShapeViewHeight - 1 - p.y) * ShapeViewWidth + size_t(p.x)) * 4];
      return ColorI(q[0], q[1], q[2], 255);
   }

   // Pixels of the frame that look like the box's colour.
   static U32 boxPixels(const std::vector<U8>& rgba)
   {
      U32 count = 0;
      for (size_t i = 0; i < rgba.size(); i += 4)
         if (rgba[i] > 120 && rgba[i + 1] < 80 && rgba[i + 2] < 80) count++;
      return count;
   }
};
} // namespace shapeDrawTest

#endif
