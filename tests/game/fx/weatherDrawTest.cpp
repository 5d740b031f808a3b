// Weather under a real GL (Mesa, off-screen): rain drops and lightning bolts
// light pixels where they project, bolts draw without fog when the fog
// coordinate is switched off, and every draw leaves the GL state it found.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "sceneGraph/sceneGLFixture.h"

#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "game/fx/lightning.h"
#include "game/fx/precipitation.h"
#include "game/gameProcess.h"
#include "math/mRandom.h"
#include "platform/platformTime.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"

#include "game/gameTestObjects.h"

#include <vector>

namespace
{
// Counts fog switched on, then passes the call on.
S32 gFogEnables = 0;
// The real glEnable is saved here before gGLCall.glEnable is swapped for the counter, because the
// counter forwards every call to it.
void(APIENTRY* gRealEnable)(GLenum) = nullptr;
void APIENTRY countingEnable(GLenum cap)
{
   // Only GL_FOG is counted; every capability still reaches the driver.
   if (cap == GL_FOG) gFogEnables++;
   gRealEnable(cap);
}

// A floor the drops' rays stop on.
class Floor : public SceneDraw::NamedObject
{
public:
   // The extent sets half-height 0.5, so a floor placed at z -5 has its top face at -4.5, where
   // the splash test expects drops to hit; castRay answers with a plain box test.
   Floor() : NamedObject("floor", Point3F(100, 100, 0.5f)) { setTypeMask(TypeMasks::StaticShapeObjectType); }
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      return collideBox(start, end, info);
   }
};

// Fixture over the off-screen GL scene; when no GL context runs, SetUp and TearDown return early.
// It swaps the fixture's graph in as the client scene graph and restores the previous one
// afterwards.
class WeatherDrawTest : public SceneGLFixture
{
protected:
   WeatherDrawTest() : SceneGLFixture("weatherDraw") {}
   SceneGraph* savedGraph = nullptr;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      SceneGLFixture::SetUp();
      if (!running) return;
      savedGraph = gClientSceneGraph;
      gClientSceneGraph = graph;
      resetGameConnectionTestState();
      // Both generators are seeded so drop positions repeat from run to run.
      platformRandom.setSeed(3);
      globalRandom.setSeed(3);
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   }

   void TearDown() override
   {
      if (!running) return;
      deleteGameConnections();
      gClientSceneGraph = savedGraph;
      gClientProcessList.reset();
      gServerProcessList.reset();
      // Clears the preference the bolt test sets, so later tests start from the default.
      Con::setVariable("$pref::OpenGL::disableEXTFogCoord", "");
      SceneGLFixture::TearDown();
   }

   // Each call activates ghosting and exchanges 8 packet rounds before mapping the server object
   // to its client ghost; the result is null when the object has no ghost index.
   template <class T> T* ghostOf(T* object)
   {
      mServer->activateGhosting();
      exchangePackets(mServer, mClient, 8);
      const S32 index = mServer->getGhostIndex(object);
      return index < 0 ? nullptr : dynamic_cast<T*>(mClient->resolveGhost(index));
   }

   // Columns and rows of the lit pixels of a fresh frame.
   std::vector<std::pair<S32, S32>> drawLit()
   {
      // Depth writes go on before the clear, because glClear honours the depth mask and would
      // otherwise leave old depth values.
      gGLCall.glDepthMask(GL_TRUE);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      graph->renderScene();
      std::vector<U8> rgba(c_viewSize * c_viewSize * 4);
      gGLCall.glFinish();
      // Pack alignment 1 makes rows exactly c_viewSize * 4 bytes, matching the index arithmetic
      // below; rows are read from the bottom of the view upward.
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, c_viewSize, c_viewSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      std::vector<std::pair<S32, S32>> lit;
      for (S32 y = 0; y < c_viewSize; y++)
         for (S32 x = 0; x < c_viewSize; x++)
         {
            const U8* p = &rgba[(y * c_viewSize + x) * 4];
            // Any non-zero colour channel counts as lit; alpha is ignored.
            if (p[0] || p[1] || p[2]) lit.push_back({x, y});
         }
      return lit;
   }

   // The state every weather draw must leave behind: depth writes on, blending, fog and 2D
   // texturing off, vertex arrays disabled.
   void expectStateRestored()
   {
      GLboolean depthWrites = GL_FALSE;
      gGLCall.glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
      EXPECT_EQ(depthWrites, GL_TRUE);
      for (GLenum cap : {GLenum(GL_BLEND), GLenum(GL_FOG), GLenum(GL_TEXTURE_2D)})
         EXPECT_FALSE(gGLCall.glIsEnabled(cap)) << cap;
      // Starts at 1 so that a query that writes nothing fails the check.
      GLint arrays = 1;
      gGLCall.glGetIntegerv(GL_VERTEX_ARRAY, &arrays);
      EXPECT_EQ(arrays, 0);
   }
};
} // namespace

TEST_F(WeatherDrawTest, BoltLightsItsStripAboveTheStrikePoint)
{
   Con::evaluate("datablock LightningData(DrawBolt) { strikeTextures[0] = \"\"; };"
                 "new Lightning(DrawStorm) { dataBlock = DrawBolt; boltStartRadius = 0; useFog = true; };");
   auto* storm = dynamic_cast<Lightning*>(Sim::findObject("DrawStorm"));
   ASSERT_NE(storm, nullptr);
   storm->setObjectScale(Point3F(1, 1, 40));
   storm->setPosition(Point3F(0, 50, 0));
   Lightning* ghost = ghostOf(storm);
   ASSERT_NE(ghost, nullptr);
   // Fog coordinates are disabled by preference, so the bolt is expected to draw without fog even
   // though useFog is true.
   Con::setVariable("$pref::OpenGL::disableEXTFogCoord", "1");
   // The bolt's shape comes from the shared generators (the bends from the
   // one every perturbed direction draws from), which earlier tests and the
   // server's storm draw from: seeded here, the same bolt every run.
   globalRandom.setSeed(3);
   perturbRandom.setSeed(3);
   // The strike lands at the middle of the storm; zeroing every start delay makes each bolt
   // visible after one 1 ms advance.
   ghost->processStrike(nullptr, 0.5f, 0.5f);
   for (LightningBolt& bolt : ghost->getStrikes()[0]->bolts)
      bolt.startDelay = 0;
   ghost->advanceTime(0.001f);

   // As on a driver with both extensions.
   const GLState savedState = gGLState;
   // Pretends both extensions are present; the saved gGLState is put back after the two draws so
   // other tests see the real capabilities.
   gGLState.multitextureSupported = true;
   gGLState.fogCoordSupported = true;
   gFogEnables = 0;
   gRealEnable = gGLCall.glEnable;
   // The counting hook is in place only around the two draws below and is removed before the
   // position checks.
   gGLCall.glEnable = countingEnable;
   const auto lit = drawLit();
   EXPECT_EQ(gFogEnables, 0) << "fog coordinates switched off: bolts draw without fog";
   Con::setVariable("$pref::OpenGL::disableEXTFogCoord", "");
   // Second frame with the preference cleared: fog is now enabled exactly once.
   drawLit();
   EXPECT_EQ(gFogEnables, 1);
   gGLCall.glEnable = gRealEnable;
   gGLState = savedState;
   // From the strike point (0, 50, 0) at the middle of the view up to 20
   // units above it: 12.8 pixels at 0.64 a unit.
   EXPECT_GT(lit.size(), 10u);
   for (const auto& [x, y] : lit)
   {
      // The bolt's pixels stay within 8 columns of the view's centre column 32 and start no lower
      // than row 24.
      EXPECT_NEAR(x, 32, 8) << y;
      EXPECT_GE(y, 24) << x; // branches may reach a little below
   }
   expectStateRestored();
}

TEST_F(WeatherDrawTest, DropsDrawOnlyWithACamera)
{
   Con::evaluate("datablock PrecipitationData(DrawRain) { dropSize = 0.3; };"
                 "new Precipitation(DrawShower) { dataBlock = DrawRain; numDrops = 300; boxWidth = 20;"
                 "   boxHeight = 20; doCollision = false; };");
   auto* rain = dynamic_cast<Precipitation*>(Sim::findObject("DrawShower"));
   ASSERT_NE(rain, nullptr);
   Precipitation* ghost = ghostOf(rain);
   ASSERT_NE(ghost, nullptr);
   // All 300 drops exist on the ghost as soon as it arrives.
   EXPECT_EQ(ghost->getDropCount(), 300u);

   ghost->processTick(nullptr);
   ghost->interpolateTick(0);
   // A tick with no camera object yet, so nothing should be drawn.
   EXPECT_TRUE(drawLit().empty()) << "no camera object: nothing moves or draws";

   ShapeBaseData* data = new ShapeBaseData;
   ASSERT_TRUE(data->assignId());
   ASSERT_TRUE(data->registerObject("DrawViewerData"));
   TestShape* viewer = makeTestShape(data);
   viewer->state = 1;
   // Controlling the shape gives the client a camera object once packets are exchanged.
   mServer->setControlObject(viewer);
   exchangePackets(mServer, mClient, 4);
   ASSERT_NE(mClient->getCameraObject(), nullptr);
   ghost->processTick(nullptr);
   ghost->interpolateTick(0);
   EXPECT_GT(drawLit().size(), 20u);
   expectStateRestored();
}

TEST_F(WeatherDrawTest, DropsMeetingTheFloorSplashThroughFourFrames)
{
   TextureManager::create();
   TextureManager::setUploadsAllowed(true);
   // A 4x4 RGBA bitmap registered under the name that the data block's splashTexture gives.
   TextureRef splashFrames("fx/testSplash", new GBitmap(4, 4, false, GBitmap::RGBA), HeldMipTexture);
   ASSERT_NE(splashFrames.getGLName(), 0u);
   // The destructor runs even when an ASSERT returns early: connections are deleted and the
   // texture reference dropped before the texture manager is destroyed.
   struct Cleanup
   {
      TextureRef& ref;
      ~Cleanup()
      {
         deleteGameConnections();
         ref = TextureRef();
         TextureManager::destroy();
      }
   } cleanup{splashFrames};
   place(new Floor, Point3F(0, 0, -5));
   Con::evaluate(
       "datablock PrecipitationData(SplashRain) { splashTexture = \"fx/testSplash\"; splashMS = 128; };"
       "new Precipitation(SplashShower) { dataBlock = SplashRain; numDrops = 200; boxWidth = 20;"
       "   boxHeight = 20; minSpeed = 1; maxSpeed = 1; };");
   auto* rain = dynamic_cast<Precipitation*>(Sim::findObject("SplashShower"));
   ASSERT_NE(rain, nullptr);
   Precipitation* ghost = ghostOf(rain);
   ASSERT_NE(ghost, nullptr);
   ShapeBaseData* data = new ShapeBaseData;
   ASSERT_TRUE(data->assignId());
   ASSERT_TRUE(data->registerObject("SplashViewerData"));
   TestShape* viewer = makeTestShape(data);
   viewer->state = 1;
   mServer->setControlObject(viewer);
   exchangePackets(mServer, mClient, 4);

   // Ticks until some drop meets the floor (every drop falls 1 a tick).
   PrecipitationDrop* splash = nullptr;
   // At most 40 ticks of 32 ms; with minSpeed and maxSpeed both 1 every drop falls 1 unit a tick.
   for (int i = 0; i < 40 && !splash; i++)
   {
      Platform::advanceVirtualTime(32);
      ghost->processTick(nullptr);
      splash = ghost->getSplashes();
   }
   ASSERT_NE(splash, nullptr);
   EXPECT_FLOAT_EQ(splash->hitPos.z, -4.5f);
   // The drop that reached the floor is no longer valid while its splash plays.
   EXPECT_FALSE(splash->valid);
   std::vector<U32> frames;
   // Four 32 ms steps across splashMS 128 must show frames 0 to 3; the first frame is read before
   // any further tick.
   for (U32 ms = 0; ms < 128; ms += 32)
   {
      if (ms) ghost->processTick(nullptr);
      frames.push_back(splash->splashIndex);
      Platform::advanceVirtualTime(32);
   }
   EXPECT_EQ(frames, (std::vector<U32>{0, 1, 2, 3}));
   // One tick past 128 ms must end the splash and unlink it from the list.
   ghost->processTick(nullptr);
   EXPECT_TRUE(splash->prevSplashDrop == nullptr && splash->nextSplashDrop == nullptr &&
               ghost->getSplashes() != splash)
       << "a finished splash leaves the list";
}
