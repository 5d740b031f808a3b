// Shape objects drawn on Mesa over a flat terrain: the box shows, destroyed
// boxes follow renderWhenDestroyed, fade and cloak reach the shape code, the
// debug outlines, and the box's shadow darkens the ground below it.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "terrain/terrainGLFixture.h"

#include "../shapes/shapeWriter.h"
#include "core/bitStream.h"
#include "core/fileStream.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "game/shapeBase.h"
#include "game/shapeShadow.h"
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

#include "gameTestObjects.h"

namespace
{
const S32 ShapeViewWidth = 160;
const S32 ShapeViewHeight = 120;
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
   // Thirty degrees in radians; toScreen must use the same value as processCameraQuery, or its
   // pixel positions stop matching the frame.
   static constexpr F32 Fov = 0.5235988f;

   // Column 0 is screen right, column 1 looks along (1, 0, -1) so the view points 45 degrees down,
   // and column 2 is up, perpendicular to the view direction; the camera stands 10 back along x
   // and 10 above target.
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
   // Only the depth buffer is cleared here, because draw has already cleared colour; the terrain
   // and the boxes then hide each other by depth, and the detail manager frame is opened only when
   // one exists.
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
      const F32 k = (ShapeViewWidth / 2.0f) / std::tan(Fov / 2);
      return Point2I(S32(ShapeViewWidth / 2.0f + mDot(d, m.getColumn(0)) / depth * k),
                     S32(ShapeViewHeight / 2.0f - mDot(d, m.getColumn(2)) / depth * k));
   }
};

// A white sun straight down with some ambient light.
class TestSun : public SimObject
{
public:
   // Registered by address on every frame, so the lighting tests can compare a shadow's light
   // pointer with &mSun->light.
   LightInfo light;
   TestSun()
   {
      light.mType = LightInfo::Vector;
      light.mDirection.set(0, 0, -1);
      light.mColour.set(1, 1, 1, 1);
      light.mAmbient.set(0.5f, 0.5f, 0.5f, 1);
   }
   void registerLights(LightManager* manager, bool) override { manager->addLight(&light); }
};

// Reaches the protected mServerObject, so a ghost-flagged client copy can be tied to the object it
// was unpacked from.
template <class T> struct ServerLinked : T
{
   void linkServer(NetObject* server) { this->mServerObject = server; }
};

// Records the global alpha the shape code sees while the box draws.
class FadeProbe : public ShapeBase
{
public:
   // The -1 and 0 starting values mean the box was never drawn.
   F32 seenFade = -1;
   F32 seenAlpha = -1;
   U32 draws = 0;
   // The fade is read before the base draw and the alpha after it, because the base draw is where
   // the instance's mAlphaAlwaysValue gets set.
   void renderImage(SceneState* state, SceneRenderImage* image) override
   {
      draws++;
      seenFade = objectFade;
      ShapeBase::renderImage(state, image);
      if (getShapeInstance()) seenAlpha = getShapeInstance()->mAlphaAlwaysValue;
   }
};

} // namespace

class ShapeBaseRenderTest : public TerrainGLTest
{
protected:
   ShapeBaseData* mData = nullptr;
   // Everything registered in SetUp and addBox is added here, so deleting this one group in
   // releaseScene deletes all of it.
   SimGroup* mOwned = nullptr;
   FixedView* mView = nullptr;
   // True only when SetUp created gDetailManager, so releaseScene deletes a manager only if the
   // fixture made it.
   bool mOwnDetails = false;
   // Kept so releaseScene can take each box out of the scene before the group deletes them.
   std::vector<ShapeBase*> mBoxes;

   ShapeBaseRenderTest() : TerrainGLTest("shape drawing", ShapeViewWidth, ShapeViewHeight) {}

   void SetUp() override
   {
      TerrainGLTest::SetUp();
      // The base fixture leaves mRunning false when it cannot render, and the tests are then
      // expected not to draw.
      if (!mRunning) return;
      gGLState.maxTextureUnits = 2;
      gGLState.compiledVertexArraySupported = false;
      NetStringTable::create();
      TerrainRender::init();
      if (!gDetailManager)
      {
         gDetailManager = new DetailManager;
         mOwnDetails = true;
      }
      mOwned = new SimGroup;
      ASSERT_TRUE(mOwned->registerObject());

      // The extension is registered before box.dts is written, so the data block's preload reads
      // the file through constructTSShape.
      gResourceManager->registerExtension(".dts", constructTSShape);
      writeSolid("shapes/cubeSkin.png", BoxColour, 8);
      shapeWriter::Shape box = shapeWriter::cubeShape();
      box.radius = 3;
      const std::vector<U8> bytes = shapeWriter::write(box, 24);
      std::filesystem::create_directories(mFolder / "shapes");
      std::ofstream(mFolder / "shapes" / "box.dts", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      gResourceManager->addPath(mFolder.string().c_str());

      terrainTest::FileLayout flat;
      flat.names = {"t/ground"};
      addFile("t/flat.ter", terrainTest::makeBytes(flat));
      writeSolid("t/ground.png", GroundColour, 256);
      TerrainBlock* terrain = addBlock("t/flat.ter");
      ASSERT_NE(terrain, nullptr);
      mOwned->addObject(terrain);
      // The terrain is packed with InitMask and unpacked into a ghost-flagged copy linked to the
      // server block, and that copy is what the client scene draws; the read stream is bounded by
      // the bytes actually written.
      U8 buffer[1024];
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
      // With the generic level at 0, the box casts its own shadow; the shadow test raises
      // noShadowLevel to 2.0 to switch it off.
      mData->noShadowLevel = 0.01f;
      mData->genericShadowLevel = 0.0f;
      ASSERT_TRUE(mData->assignId());
      ASSERT_TRUE(mData->registerObject());
      mOwned->addObject(mData);
      char error[SimDataBlock::PreloadErrorBufferSize] = "";
      // Preload loads box.dts, so a failure here usually means the shape or its skin was not
      // written, and the message buffer explains why.
      ASSERT_TRUE(mData->preload(false, error)) << error;

      TestSun* sun = new TestSun;
      ASSERT_TRUE(sun->registerObject());
      mOwned->addObject(sun);
      // Being in the light set is what makes registerLights run on each frame; the shadow test
      // removes the sun here to check that its shadow goes away.
      Sim::getLightSet()->addObject(sun);
      mSun = sun;

      mView = new FixedView;
      mView->mBounds.set(0, 0, ShapeViewWidth, ShapeViewHeight);
      ASSERT_TRUE(mView->registerObject());
      mOwned->addObject(mView);
   }

   void releaseScene() override
   {
      // These are the globals the tests change, put back to their defaults before the next test.
      SceneGraph::smRenderBoundingBoxes = false;
      ShapeShadow::setDetailLevel(1);
      // The boxes were put in the scene by hand.
      for (ShapeBase* box : mBoxes)
         box->removeFromScene();
      // The boxes leave the scene before the group deletes them and the terrain with them.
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
      NetStringTable::destroy();
   }

   // Writes a square RGB PNG of one colour under mFolder, then adds the path again so the resource
   // manager sees the new file.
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
      gResourceManager->addPath(mFolder.string().c_str());
   }

   // A client box at BoxAt in the scene.
   template <class T = ShapeBase> T* addBox()
   {
      T* shape = new T;
      shape->setNetFlags(NetObject::GhostFlag);
      shape->setDataBlock(mData);
      MatrixF at(true);
      at.setPosition(BoxAt);
      shape->setWorldTransform(at);
      EXPECT_TRUE(shape->registerObject());
      shape->setRenderTransform(at);
      shape->addToScene();
      mBoxes.push_back(shape);
      mOwned->addObject(shape);
      return shape;
   }

   TestSun* mSun = nullptr;

   // Returns the frame as RGBA with tightly packed rows, bottom row first, as glReadPixels gives
   // it; glFinish makes sure the frame is complete before it is read.
   std::vector<U8> draw()
   {
      dglSetClipRect(RectI(0, 0, ShapeViewWidth, ShapeViewHeight));
      dglSetCanonicalState();
      gGLCall.glClearColor(0, 0, 0, 1);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      mView->onRender(Point2I(0, 0), RectI(0, 0, ShapeViewWidth, ShapeViewHeight));
      gGLCall.glFinish();
      std::vector<U8> rgba(ShapeViewWidth * ShapeViewHeight * 4);
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, ShapeViewWidth, ShapeViewHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      return rgba;
   }

   // Flips y, because the buffer starts at the bottom row. A point outside the view fails the
   // expectation and is then clamped so the read stays inside the buffer; for example, (80, 26) is
   // read from row 93, at byte (93 * 160 + 80) * 4.
   static ColorI at(const std::vector<U8>& rgba, Point2I p)
   {
      EXPECT_TRUE(p.x >= 0 && p.x < ShapeViewWidth && p.y >= 0 && p.y < ShapeViewHeight) << p.x << "," << p.y;
      p.x = p.x < 0 ? 0 : (p.x >= ShapeViewWidth ? ShapeViewWidth - 1 : p.x);
      p.y = p.y < 0 ? 0 : (p.y >= ShapeViewHeight ? ShapeViewHeight - 1 : p.y);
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

TEST_F(ShapeBaseRenderTest, BoxShowsAndDestroyedBoxesFollowTheirBlock)
{
   ShapeBase* box = addBox();
   ASSERT_NE(box->getShapeInstance(), nullptr);
   const std::vector<U8> frame = draw();
   EXPECT_GT(boxPixels(frame), 20u);
   // BoxAt + (0, 0, 2) is the middle of the cube, which spans z 2 to 4 in the world; on screen it
   // is pixel (80, 26).
   const ColorI middle = at(frame, mView->toScreen(BoxAt + Point3F(0, 0, 2)));
   EXPECT_GT(middle.red, 120) << S32(middle.red) << " " << S32(middle.green) << " " << S32(middle.blue);

   box->setDamageState(ShapeBase::Destroyed);
   mData->renderWhenDestroyed = false;
   const std::vector<U8> gone = draw();
   // A destroyed box draws nothing at all while its block's renderWhenDestroyed is false.
   EXPECT_EQ(boxPixels(gone), 0u);
   // The terrain still faces the camera after a frame that drew a shape.
   EXPECT_GT(at(gone, mView->toScreen(Point3F(BoxAt.x, BoxAt.y + 2.5f, 0))).green, 120);
   mData->renderWhenDestroyed = true;
   EXPECT_GT(boxPixels(draw()), 20u);
}

TEST_F(ShapeBaseRenderTest, FadeAndCloakReachTheShapeCode)
{
   FadeProbe* box = addBox<FadeProbe>();
   box->setFadeVal(0.4f);
   draw();
   EXPECT_FLOAT_EQ(box->seenFade, 0.4f);
   // objectFade must be back to 1 once the box has drawn, so the fade does not leak into other
   // objects.
   EXPECT_EQ(objectFade, 1.0f);

   box->setFadeVal(1.0f);
   box->setCloakLevel(0.5f);
   draw();
   EXPECT_FLOAT_EQ(box->seenFade, 1.0f);
   EXPECT_FLOAT_EQ(box->seenAlpha, 0.5625f);
   box->setCloakLevel(0);
   draw();
   EXPECT_FLOAT_EQ(box->seenAlpha, 1.0f);
   EXPECT_FALSE(box->getShapeInstance()->mOverrideTextureOn) << "no cloak texture once visible";
}

TEST_F(ShapeBaseRenderTest, DebugSwitchOutlinesTheBoxes)
{
   ShapeBase* box = addBox();
   box->setHidden(false);
   // The outline colours are matched exactly, so any shading or blending of the lines would make
   // these counts drop.
   SceneGraph::smRenderBoundingBoxes = true;
   const std::vector<U8> frame = draw();
   U32 magenta = 0, cyan = 0;
   for (size_t i = 0; i < frame.size(); i += 4)
   {
      if (frame[i] == 255 && frame[i + 1] == 0 && frame[i + 2] == 255) magenta++;
      if (frame[i] == 0 && frame[i + 1] == 255 && frame[i + 2] == 255) cyan++;
   }
   EXPECT_GT(magenta, 10u);
   EXPECT_GT(cyan, 10u);
}

TEST_F(ShapeBaseRenderTest, ShadowDarkensTheGroundBelowTheBox)
{
   addBox();
   // The ground under the box projects to (80, 74): d = (10, 0, -11), depth ≈ 14.85. The point 2.5
   // to the side lands at about (29, 74) on the same ground row.
   const Point2I below = mView->toScreen(Point3F(BoxAt.x, BoxAt.y, 0));
   const Point2I beside = mView->toScreen(Point3F(BoxAt.x, BoxAt.y + 2.5f, 0));
   ASSERT_TRUE(below.x > 0 && below.x < ShapeViewWidth && below.y > 0 && below.y < ShapeViewHeight);

   ShapeShadow::setDetailLevel(1);
   const std::vector<U8> shadowed = draw();
   const ColorI under = at(shadowed, below);
   const ColorI side = at(shadowed, beside);
   EXPECT_GT(side.green, 120) << "lit ground beside the box";
   // The ground under the box must be at least 40 levels darker in green than the lit ground
   // beside it.
   EXPECT_LT(S32(under.green) + 40, S32(side.green))
       << "under " << S32(under.red) << " " << S32(under.green) << " " << S32(under.blue);

   // The base block's threshold (2.0) is above every level: no shadow.
   mData->noShadowLevel = 2.0f;
   const std::vector<U8> plain = draw();
   // Without the shadow, the ground under the box matches the ground beside it to within 12
   // levels.
   EXPECT_NEAR(S32(at(plain, below).green), S32(side.green), 12);
}

TEST_F(ShapeBaseRenderTest, OnlyTheControlObjectDrawsInThickFog)
{
   FadeProbe* box = addBox<FadeProbe>();
   // The box (14.1 from the camera) lies where the haze is above 0.99.
   gClientSceneGraph->setFogDistance(1);
   gClientSceneGraph->setVisibleDistance(14.5f);
   draw();
   EXPECT_EQ(box->draws, 0u);

   CraftedGameConnection* connection = new CraftedGameConnection;
   ASSERT_TRUE(connection->registerObject());
   mOwned->addObject(connection);
   connection->setTypeFlag(NetConnection::ConnectionToServer);
   NetConnection::setConnectionToServer(connection);
   // Making the box the control object of the connection to the server is what lets it be drawn in
   // the fog.
   connection->setControlObject(box);
   draw();
   EXPECT_GT(box->draws, 0u);
   // Both are cleared so that later tests do not render through this connection.
   connection->setControlObject(nullptr);
   NetConnection::setConnectionToServer(nullptr);
}

TEST_F(ShapeBaseRenderTest, EachLightKeepsAShadowUntilItLeaves)
{
   // Outdoors with vector lighting the sun lights the box, not the colour below it.
   const bool savedVectorLighting = gQkDynamicDTSVectorLighting;
   gQkDynamicDTSVectorLighting = true;
   ShapeBase* box = addBox();
   ShapeShadow::setDetailLevel(1);
   draw();
   // A reference into the box's settings, so each later draw updates it in place; there is one
   // entry per light, keyed by the light's pointer.
   Vector<qkLightingSettings::LightShadow>& shadows = box->getLightingSettings().shadows;
   ASSERT_EQ(shadows.size(), 1u);
   EXPECT_EQ(shadows[0].light, &mSun->light);

   // Fog 0 and full opacity: half at the light's plane, less by a tenth per
   // unit along the light.
   const ShapeShadow* shadow = shadows[0].shadow;
   EXPECT_EQ(ShapeShadow::smShadowOpacity, 1.0f);
   ASSERT_FALSE(shadow->getPartitionPoints().empty());
   for (U32 i = 0; i < shadow->getPartitionPoints().size(); i++)
   {
      // For example, a partition point at y = 2 expects 0.5 * (1 - 0.2) = 0.4 in both red and
      // alpha.
      const F32 expected = 0.5f * (1.0f - 0.1f * shadow->getPartitionPoints()[i].y);
      EXPECT_NEAR(shadow->getPartitionColours()[i].red, expected, 1e-5f);
      EXPECT_NEAR(shadow->getPartitionColours()[i].alpha, expected, 1e-5f);
   }

   // The sun gone from the frame's list, its shadow goes with it.
   Sim::getLightSet()->removeObject(mSun);
   draw();
   EXPECT_TRUE(shadows.empty());
   Sim::getLightSet()->addObject(mSun);
   gQkDynamicDTSVectorLighting = savedVectorLighting;
}

TEST_F(ShapeBaseRenderTest, StaticObjectsCastNoSunShadowAndDisabledShadowsNone)
{
   // Outdoors with vector lighting the sun lights the box, not the colour below it.
   const bool savedVectorLighting = gQkDynamicDTSVectorLighting;
   gQkDynamicDTSVectorLighting = true;
   ShapeBase* box = addBox();
   ShapeShadow::setDetailLevel(1);
   // The box has no shadow entry at all while dynamic shadows are disabled.
   box->getLightingSettings().disableDynamicShadows = true;
   draw();
   EXPECT_TRUE(box->getLightingSettings().shadows.empty());

   box->getLightingSettings().disableDynamicShadows = false;
   // A static object gets no sun shadow even with dynamic shadows back on.
   qkSetStaticObjectMask(box);
   ASSERT_TRUE(box->getTypeMask() & QkStaticObjectTypeMask);
   draw();
   EXPECT_TRUE(box->getLightingSettings().shadows.empty());
   gQkDynamicDTSVectorLighting = savedVectorLighting;
}
