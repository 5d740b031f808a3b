// The terrain drawn under Mesa: levels of detail and shared chunk edges,
// tiling and the far distance, the texture cache and the drawing passes.
// Geometry is read back through the renderer's triangle capture, pictures
// through glReadPixels.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "terrainGLFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "console/simSet.h"
#include "core/bitStream.h"
#include "core/fileStream.h"
#include "dgl/dglMatrix.h"
#include "lighting/lightManager.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "terrain/terrRender.h"

using terrainTest::FileLayout;
using terrainTest::makeBytes;

namespace
{
const S32 c_window = 64;

struct LinkedClientBlock : TerrainBlock
{
   void linkServer(NetObject* server) { mServerObject = server; }
};

// A point light in "LightSet".
class TerrainTestLight : public SimObject
{
public:
   LightInfo light;
   void registerLights(LightManager* manager, bool) override { manager->addLight(&light); }
};

// Records the metrics bin of every indexed draw.
S32 sBinSeen = -1;
decltype(GLCallTable::glDrawElements) sRealDrawElements = nullptr;
U32 sDrawCalls = 0;
void GLAPIENTRY recordingDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
   sBinSeen = gGLState.metricsBin;
   sDrawCalls++;
   sRealDrawElements(mode, count, type, indices);
}

S32 getInt(const char* name)
{
   return Con::getIntVariable(name, -999);
}
} // namespace

// ---- pure rules ---------------------------------------------------------------------------

TEST(TerrainLevelTest, ChunkLevelFollowsDistanceBandsAndMorphsInTheLastQuarter)
{
   // errorPerDistance 1: D(i) = deviance / 32, so thresholds 100, 50 (0.75 x
   // 100 caps it to 75, but 50 is lower) and 20.
   const U16 deviance[3] = {640, 1600, 3200};
   struct Row
   {
      F32 t;
      S32 level;
      F32 morph;
   } rows[] = {
       {0.5f, -1, 0.0f},                                       // closer than one unit to the box
       {100.0f, 2, 0.0f}, {250.0f, 2, 0.0f}, {75.0f, 1, 0.0f}, // 0.75 of the level-2 threshold: no morph yet
       {80.0f, 1, 0.2f},  {90.0f, 1, 0.6f},  {99.0f, 1, 0.96f},
       {50.0f, 1, 0.0f},  {45.0f, 0, 0.6f},  // band of level 1 is 37.5 .. 50
       {20.0f, 0, 0.0f},  {17.0f, -1, 0.4f}, // 15 .. 20 morphs level -1
       {10.0f, -1, 0.0f},
   };
   for (const Row& r : rows)
   {
      S32 level = 99;
      F32 morph = -1.0f;
      TerrainRender::chooseChunkLevel(r.t, deviance, 1.0f, &level, &morph);
      EXPECT_EQ(level, r.level) << "t = " << r.t;
      EXPECT_NEAR(morph, r.morph, 1e-4f) << "t = " << r.t;
   }
   // A flat chunk is coarsest at any distance of one unit or more.
   const U16 flat[3] = {0, 0, 0};
   for (F32 t : {1.0f, 3.0f, 1e4f, 1e7f})
   {
      S32 level = 99;
      F32 morph = -1.0f;
      TerrainRender::chooseChunkLevel(t, flat, 1e-6f, &level, &morph);
      EXPECT_EQ(level, 2) << t;
      EXPECT_EQ(morph, 0.0f) << t;
   }
}

TEST(TerrainLevelTest, DetailAndBumpAlphasFollowDistanceAndFog)
{
   struct Row
   {
      F32 distance, fog;
      U8 detail;
   } detail[] = {
       {0.0f, 0.0f, 255},  {50.0f, 0.0f, 128}, // 127.5 + 0.5 truncated
       {25.0f, 0.0f, 191}, {25.0f, 0.5f, 96},  {99.0f, 0.0f, 3},
       {100.0f, 0.0f, 0},  {150.0f, 0.0f, 0},  {10.0f, 1.0f, 0},
   };
   for (const Row& r : detail)
      EXPECT_EQ(TerrainRender::detailAlpha(r.distance, 100.0f, r.fog), r.detail)
          << r.distance << " " << r.fog;

   struct BumpRow
   {
      F32 distance;
      U8 alpha;
   } bump[] = {{0.0f, 0}, {50.0f, 0}, {75.0f, 0}, {87.5f, 128}, {100.0f, 255}, {400.0f, 255}};
   for (const BumpRow& r : bump)
      EXPECT_EQ(TerrainRender::bumpAlpha(r.distance, 100.0f), r.alpha) << r.distance;
}

// ---- drawing ---------------------------------------------------------------------------------

class TerrainDrawTest : public TerrainGLTest
{
protected:
   TerrainBlock* mServer = nullptr;
   TerrainBlock* mClient = nullptr;
   std::vector<TerrainTestLight*> mLights;
   Vector<TerrainRender::DrawnTriangle> mTriangles;

   TerrainDrawTest() : TerrainGLTest("terrainDraw", c_window, c_window) {}

   void SetUp() override
   {
      TerrainGLTest::SetUp();
      if (!mRunning)
         return;
      gGLCall.glLockArraysEXT =
          reinterpret_cast<PFNGLLOCKARRAYSEXTPROC>(SDL_GL_GetProcAddress("glLockArraysEXT"));
      gGLCall.glUnlockArraysEXT =
          reinterpret_cast<PFNGLUNLOCKARRAYSEXTPROC>(SDL_GL_GetProcAddress("glUnlockArraysEXT"));
      sRealDrawElements = gGLCall.glDrawElements;
      gGLCall.glDrawElements = recordingDrawElements;
      gGLState.maxTextureUnits = 2;
      gGLState.texEnvCombineSupported = true;
      gGLState.edgeClampSupported = true;
      gGLState.compiledVertexArraySupported = gGLCall.glLockArraysEXT && gGLCall.glUnlockArraysEXT;
      gGLState.metricsBin = 0;

      gClientSceneGraph->setFogColor(ColorF(0, 1, 0));
      TerrainRender::init();
      Con::setVariable("$pref::Video::displayDevice", "OpenGL");
      writeImage("t/red.png", 220, 20, 20);
      writeImage("t/blue.png", 20, 20, 220);
   }

   void releaseScene() override
   {
      TerrainRender::setTriangleCapture(nullptr);
      for (TerrainTestLight* light : mLights)
         light->deleteObject();
      if (mClient) mClient->deleteObject();
      if (mServer) mServer->deleteObject();
      TerrainRender::flushCache();
      TerrainRender::destroyBlendBitmap();
   }

   void writeImage(const std::string& name, U8 r, U8 g, U8 b)
   {
      GBitmap bitmap(256, 256, false, GBitmap::RGB);
      for (U32 i = 0; i < 256 * 256; i++)
      {
         bitmap.getBits()[i * 3] = r;
         bitmap.getBits()[i * 3 + 1] = g;
         bitmap.getBits()[i * 3 + 2] = b;
      }
      std::filesystem::create_directories((mFolder / name).parent_path());
      FileStream out;
      ASSERT_TRUE(out.open((mFolder / name).string().c_str(), FileStream::AccessWrite));
      ASSERT_TRUE(bitmap.writePNG(out));
      out.close();
      gResourceManager->addPath(mFolder.string().c_str());
   }

   // A client block (of a server block in the same process) on the file.
   void makeBlocks(const char* file, bool tile, const char* bump = nullptr, S32 zeroBumpScale = 8)
   {
      mServer = addBlock(file);
      ASSERT_NE(mServer, nullptr);
      mServer->setTile(tile);
      mServer->setModStaticFields(true);
      if (bump) mServer->setDataField(gStringTable->insert("bumpTexture"), nullptr, bump);
      char text[16];
      dSprintf(text, sizeof(text), "%d", zeroBumpScale);
      mServer->setDataField(gStringTable->insert("zeroBumpScale"), nullptr, text);
      U8 buffer[1024];
      BitStream out(buffer, sizeof(buffer));
      mServer->packUpdate(nullptr, TerrainBlock::InitMask, &out);
      BitStream in(buffer, out.getPosition());
      LinkedClientBlock* client = new LinkedClientBlock;
      client->linkServer(mServer);
      client->setNetFlags(NetObject::GhostFlag);
      client->unpackUpdate(nullptr, &in);
      ASSERT_TRUE(client->registerObject());
      mClient = client;
   }

   void makeDome(bool tile)
   {
      call({"makeTestTerrain", "t/dome", "t/red", "t/blue"});
      gResourceManager->addPath(mFolder.string().c_str());
      makeBlocks("t/dome.ter", tile);
   }

   void makeFlat(bool tile, const char* bump = nullptr, S32 zeroBumpScale = 8)
   {
      FileLayout layout;
      layout.names = {"t/red"};
      addFile("t/flat.ter", makeBytes(layout));
      makeBlocks("t/flat.ter", tile, bump, zeroBumpScale);
   }

   // Looks straight down (+y up the screen) from eye, 90 degrees wide.
   static void lookDown(const Point3F& eye, F32 farDistance, S32 viewport = c_window)
   {
      dglSetViewport(RectI(0, 0, viewport, viewport));
      gGLCall.glMatrixMode(GL_PROJECTION);
      gGLCall.glLoadIdentity();
      dglSetFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, farDistance);
      gGLCall.glMatrixMode(GL_MODELVIEW);
      MatrixF cameraToWorld(true);
      cameraToWorld.setColumn(0, Point3F(1, 0, 0));
      cameraToWorld.setColumn(1, Point3F(0, 0, -1));
      cameraToWorld.setColumn(2, Point3F(0, 1, 0));
      cameraToWorld.setPosition(eye);
      MatrixF modelview = cameraToWorld;
      modelview.fullInverse();
      dglLoadMatrix(modelview);
      gClientSceneGraph->setVisibleDistance(farDistance);
      gClientSceneGraph->setFogDistance(farDistance * 0.95f);
   }

   void render()
   {
      gGLCall.glDisable(GL_DEPTH_TEST);
      gGLCall.glClearColor(0, 0, 0, 1);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      gClientSceneGraph->renderScene();
      gGLCall.glFinish();
   }

   static ColorI pixel(S32 x, S32 y)
   {
      U8 rgba[4] = {0, 0, 0, 0};
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      return ColorI(rgba[0], rgba[1], rgba[2], rgba[3]);
   }

   static bool isClear(const ColorI& c) { return c.red == 0 && c.green == 0 && c.blue == 0; }

   void clearLights()
   {
      for (TerrainTestLight* light : mLights)
         light->deleteObject();
      mLights.clear();
   }

   void expectLitDiscInsideTheRadius(const Point2F& foot, F32 ground, F32 height, F32 radius, F32 eyeHeight);

   TerrainTestLight* addLight(const Point3F& position, F32 radius)
   {
      TerrainTestLight* owner = new TerrainTestLight;
      owner->light.mType = LightInfo::Point;
      owner->light.mPosition = position;
      owner->light.mRadius = radius;
      owner->light.mColour = ColorF(1, 1, 1);
      owner->registerObject();
      Sim::getLightSet()->addObject(owner);
      mLights.push_back(owner);
      return owner;
   }

   std::vector<const TerrainRender::TextureEntry*> cachedEntries()
   {
      std::vector<const TerrainRender::TextureEntry*> out;
      for (U32 level = TerrainRender::MinTextureLevel; level <= TerrainRender::MaxTextureLevel; level++)
         for (S32 y = 0; y < 256; y += 1 << level)
            for (S32 x = 0; x < 256; x += 1 << level)
               if (const TerrainRender::TextureEntry* e = TerrainRender::findEntry(level, x, y))
                  out.push_back(e);
      return out;
   }
};

// World x of the block's square x (the block's corner sits at -128 squares).
static F32 worldX(S32 square)
{
   return F32(square - 128) * 8.0f;
}

TEST_F(TerrainDrawTest, DomeCoversItsPixelsAndTilingDrawsTheCopiesUpToTheFarDistance)
{
   makeDome(false);
   ASSERT_NE(mClient, nullptr);
   // Straight above the block's right edge: the block fills the left half.
   lookDown(Point3F(worldX(256), 0.0f, 1000.0f), 5000.0f);
   sBinSeen = -1;
   render();
   EXPECT_EQ(sBinSeen, 1);
   EXPECT_EQ(gGLState.metricsBin, 0);
   EXPECT_EQ(TerrainRender::getFrameStats().copies, 1u);
   for (S32 y : {4, 32, 60})
   {
      for (S32 x : {2, 16, 28})
      {
         const ColorI c = pixel(x, y);
         EXPECT_GT(c.red, 150) << x << "," << y;
         EXPECT_LT(c.green, 80) << x << "," << y;
         EXPECT_LT(c.blue, 80) << x << "," << y;
      }
      for (S32 x : {36, 48, 62})
         EXPECT_TRUE(isClear(pixel(x, y))) << x << "," << y;
   }

   // Tiled: the next copy fills the right half too.
   mClient->setTile(true);
   render();
   EXPECT_GE(TerrainRender::getFrameStats().copies, 4u);
   for (S32 x : {36, 48, 62})
      EXPECT_GT(pixel(x, 32).red, 150) << x;
}

TEST_F(TerrainDrawTest, NothingShowsWhereTheGroundLiesBeyondTheFarDistance)
{
   makeFlat(true);
   ASSERT_NE(mClient, nullptr);
   // 100 above flat ground: a pixel s from the centre sees ground at
   // 100 x sqrt(1 + (s / 32)^2).
   struct Row
   {
      S32 x, y;
      bool drawn;
   } rows[] = {{32, 32, true},  {52, 32, true}, {32, 12, true}, // 118 away
               {62, 32, false}, {32, 2, false},                 // 137 away
               {0, 0, false},   {63, 63, false}};
   TerrainRender::setTriangleCapture(&mTriangles);
   lookDown(Point3F(3.0f, 5.0f, 100.0f), 130.0f);
   render();
   TerrainRender::setTriangleCapture(nullptr);
   for (const Row& r : rows)
      EXPECT_EQ(!isClear(pixel(r.x, r.y)), r.drawn) << r.x << "," << r.y;
   // Cut at the far distance, not past it (the camera in object space).
   const Point3F camera(3.0f + 1024.0f, 5.0f + 1024.0f, 100.0f);
   F32 farthest = 0.0f;
   for (const auto& t : mTriangles)
      for (const Point3F& p : t.p)
         farthest = std::max(farthest, (p - camera).len());
   EXPECT_GT(farthest, 129.0f);
   EXPECT_LT(farthest, 130.01f);
   // With the far distance out of reach every pixel shows ground.
   lookDown(Point3F(3.0f, 5.0f, 100.0f), 400.0f);
   render();
   for (const Row& r : rows)
      EXPECT_FALSE(isClear(pixel(r.x, r.y))) << r.x << "," << r.y;
}

TEST_F(TerrainDrawTest, NeighbouringChunksShareEveryEdgeVertex)
{
   makeDome(true);
   ASSERT_NE(mClient, nullptr);
   TerrainRender::setTriangleCapture(&mTriangles);
   // Low over a dome's flank: fine chunks near, coarse ones on the flat.
   Con::setFloatVariable("$pref::Terrain::screenError", 0.01f);
   lookDown(Point3F(worldX(100), worldX(64), 700.0f), 5000.0f);
   render();
   TerrainRender::setTriangleCapture(nullptr);
   ASSERT_FALSE(mTriangles.empty());

   // Per chunk: its level and the vertices it has on each of its four sides.
   struct ChunkSeen
   {
      S32 level = 99;
      std::set<std::tuple<F32, F32, F32>> side[4]; // bottom, top, left, right
   };
   std::map<std::pair<S32, S32>, ChunkSeen> chunks;
   for (const auto& t : mTriangles)
   {
      ChunkSeen& c = chunks[{t.chunkX, t.chunkY}];
      c.level = t.level;
      const F32 x0 = t.chunkX * 8.0f, y0 = t.chunkY * 8.0f, x1 = x0 + 32.0f, y1 = y0 + 32.0f;
      for (const Point3F& p : t.p)
      {
         const auto key = std::make_tuple(p.x, p.y, p.z);
         if (p.y == y0) c.side[0].insert(key);
         if (p.y == y1) c.side[1].insert(key);
         if (p.x == x0) c.side[2].insert(key);
         if (p.x == x1) c.side[3].insert(key);
      }
   }
   std::set<std::pair<S32, S32>> levelPairs;
   U32 compared = 0;
   for (const auto& [at, c] : chunks)
   {
      auto right = chunks.find({at.first + 4, at.second});
      if (right != chunks.end())
      {
         EXPECT_EQ(c.side[3], right->second.side[2]) << at.first << "," << at.second;
         levelPairs.insert({std::min(c.level, right->second.level), std::max(c.level, right->second.level)});
         compared++;
      }
      auto above = chunks.find({at.first, at.second + 4});
      if (above != chunks.end())
      {
         EXPECT_EQ(c.side[1], above->second.side[0]) << at.first << "," << at.second;
         levelPairs.insert({std::min(c.level, above->second.level), std::max(c.level, above->second.level)});
         compared++;
      }
   }
   EXPECT_GT(compared, 100u);
   // The view joins every pair of neighbouring levels, 0 and 2 among them.
   EXPECT_TRUE(levelPairs.count({0, 2}));
   EXPECT_TRUE(levelPairs.count({-1, 0}));
   EXPECT_TRUE(levelPairs.count({1, 2}));
}

TEST_F(TerrainDrawTest, ACameraWithinOneUnitDrawsItsChunkFinestAndHolesOnlyInTheOriginCopy)
{
   makeFlat(true);
   ASSERT_NE(mClient, nullptr);
   // Square (41, 65) of every copy is empty.
   mClient->getFile()->mMaterialMap[terrIndex(41, 65)].flags |= SquareMaterial::Empty;
   mClient->rebuildEmptyGrid();
   TerrainRender::setTriangleCapture(&mTriangles);

   // Half a unit above the chunk at squares (40, 64) of the origin copy.
   lookDown(Point3F(worldX(42), worldX(66), 0.5f), 500.0f);
   render();
   bool finest = false, coversEmpty = false;
   for (const auto& t : mTriangles)
   {
      if (t.chunkX == 40 && t.chunkY == 64) finest = t.level == -1;
      const Point3F centroid = (t.p[0] + t.p[1] + t.p[2]) * (1.0f / 3.0f);
      if (centroid.x > 41 * 8 && centroid.x < 42 * 8 && centroid.y > 65 * 8 && centroid.y < 66 * 8)
         coversEmpty = true;
   }
   EXPECT_TRUE(finest);
   EXPECT_FALSE(coversEmpty);

   // The same chunk of the copy to the right, again from half a unit.
   mTriangles.clear();
   lookDown(Point3F(worldX(256 + 42), worldX(66), 0.5f), 500.0f);
   render();
   bool copyFinest = false, copyCovers = false;
   for (const auto& t : mTriangles)
   {
      if (t.chunkX == 256 + 40 && t.chunkY == 64) copyFinest = t.level == -1;
      const Point3F centroid = (t.p[0] + t.p[1] + t.p[2]) * (1.0f / 3.0f);
      if (centroid.x > (256 + 41) * 8 && centroid.x < (256 + 42) * 8 && centroid.y > 65 * 8 &&
          centroid.y < 66 * 8)
         copyCovers = true;
   }
   EXPECT_TRUE(copyFinest);
   EXPECT_TRUE(copyCovers);
}

// ---- texture cache -------------------------------------------------------------------------------

TEST_F(TerrainDrawTest, TexturesAreBuiltOnceAndKeptWhileTheCameraStandsStill)
{
   makeDome(false);
   ASSERT_NE(mClient, nullptr);
   lookDown(Point3F(worldX(128), worldX(128), 1500.0f), 5000.0f);
   const S32 built0 = getInt("$T2::dynamicTextureCount");
   const S32 drawn0 = getInt("$T2::staticTextureCount");
   render();
   const S32 built1 = getInt("$T2::dynamicTextureCount");
   EXPECT_GT(built1, built0);
   EXPECT_EQ(U32(getInt("$T2::staticTextureCount") - drawn0), TerrainRender::getFrameStats().entriesDrawn);
   render();
   EXPECT_EQ(getInt("$T2::dynamicTextureCount"), built1);
   EXPECT_GT(TerrainRender::getCachedEntryCount(), 0u);
}

TEST_F(TerrainDrawTest, ACacheSizeOfZeroKeepsOnlyTheTexturesOfThisFrame)
{
   makeFlat(false);
   ASSERT_NE(mClient, nullptr);
   // A wide viewport makes near textures fine (levels 2 to 5); nothing lies
   // far enough for level 6.
   auto frameAt = [&](F32 squareX)
   {
      lookDown(Point3F(worldX(S32(squareX)), 0.0f, 60.0f), 1000.0f, 1024);
      render();
      return TerrainRender::getFrameStats().entriesDrawn;
   };
   const U32 first = frameAt(60);
   const U32 second = frameAt(200);
   ASSERT_GT(first, 0u);
   ASSERT_GT(second, 0u);
   for (const auto* e : cachedEntries())
      ASSERT_LT(e->level, 6u);
   EXPECT_EQ(TerrainRender::getCachedEntryCount(), first + second);

   Con::setIntVariable("$pref::Terrain::textureCacheSize", 0);
   EXPECT_EQ(frameAt(60), first);
   EXPECT_EQ(TerrainRender::getCachedEntryCount(), first);
   // Drawn again at once: nothing is rebuilt.
   const S32 built = getInt("$T2::dynamicTextureCount");
   EXPECT_EQ(frameAt(60), first);
   EXPECT_EQ(getInt("$T2::dynamicTextureCount"), built);
   Con::setIntVariable("$pref::Terrain::textureCacheSize", 220);
}

TEST_F(TerrainDrawTest, PaintingFreesExactlyTheEntriesMeetingTheGrownRectangle)
{
   makeFlat(false);
   ASSERT_NE(mClient, nullptr);
   lookDown(Point3F(worldX(101), worldX(101), 80.0f), 1000.0f, 1024);
   render();
   const auto before = cachedEntries();
   ASSERT_GT(before.size(), 8u);
   // Squares 100..102 x 100..101, grown by one: 99..103 x 99..102.
   auto meets = [](const TerrainRender::TextureEntry* e)
   {
      const S32 size = 1 << e->level, x = e->x & 255, y = e->y & 255;
      return x < 104 && x + size > 99 && y < 103 && y + size > 99;
   };
   std::vector<std::tuple<U32, S32, S32, bool>> expected;
   U32 meeting = 0;
   for (const auto* e : before)
   {
      expected.emplace_back(e->level, e->x, e->y, !meets(e));
      meeting += meets(e) ? 1 : 0;
   }
   ASSERT_GT(meeting, 0u);
   ASSERT_LT(meeting, before.size());
   mClient->updateGridMaterials(100, 100, 102, 101);
   for (const auto& [level, x, y, kept] : expected)
      EXPECT_EQ(TerrainRender::findEntry(level, x, y) != nullptr, kept) << level << " " << x << "," << y;
   EXPECT_EQ(TerrainRender::getCachedEntryCount(), before.size() - meeting);
}

TEST_F(TerrainDrawTest, TwoCopiesOfOneSlotGetTheirOwnTexturesForOneFrame)
{
   makeDome(true);
   ASSERT_NE(mClient, nullptr);
   // High over the copy border: one slot's area is seen in several copies.
   lookDown(Point3F(worldX(256), 0.0f, 2500.0f), 5000.0f);
   const S32 built0 = getInt("$T2::dynamicTextureCount");
   render();
   const auto& stats = TerrainRender::getFrameStats();
   ASSERT_GT(stats.extraEntries, 0u);
   // Every entry drawn got a texture of its own; the extra ones are gone.
   EXPECT_EQ(U32(getInt("$T2::dynamicTextureCount") - built0), stats.entriesDrawn);
   EXPECT_EQ(TerrainRender::getCachedEntryCount(), stats.entriesDrawn - stats.extraEntries);
   EXPECT_GE(TerrainRender::getPoolCount(), stats.extraEntries);
}

TEST_F(TerrainDrawTest, AZombifyEmptiesTheCache)
{
   makeDome(false);
   ASSERT_NE(mClient, nullptr);
   lookDown(Point3F(worldX(128), worldX(128), 1500.0f), 5000.0f);
   render();
   ASSERT_GT(TerrainRender::getCachedEntryCount(), 0u);
   ASSERT_GT(TerrainRender::getPoolCount() + TerrainRender::getCachedEntryCount(), 0u);
   TextureManager::zombify();
   EXPECT_EQ(TerrainRender::getCachedEntryCount(), 0u);
   EXPECT_EQ(TerrainRender::getPoolCount(), 0u);
   TextureManager::resurrect();
   // The next frame builds again.
   const S32 built = getInt("$T2::dynamicTextureCount");
   render();
   EXPECT_GT(getInt("$T2::dynamicTextureCount"), built);
   EXPECT_GT(pixel(32, 32).red, 150);
}

// ---- passes --------------------------------------------------------------------------------------

TEST_F(TerrainDrawTest, OnlyTheOpenGLDeviceDrawsBumpsInOnePass)
{
   writeImage("t/bump.png", 200, 100, 50);
   // zeroBumpScale 2: bumps within 8 x 32 / 4 - 4 = 60 units.
   makeFlat(false, "t/bump", 2);
   ASSERT_NE(mClient, nullptr);
   ASSERT_TRUE(mClient->getBumpTexture().getGLName());
   ASSERT_TRUE(mClient->getInvertedBumpTexture().getGLName());
   lookDown(Point3F(worldX(128), worldX(128), 20.0f), 500.0f);

   struct Row
   {
      const char* device;
      bool onePass;
   } rows[] = {{"OpenGL", true}, {"opengl", true}, {"D3D", false}, {"Voodoo2", false}};
   U32 calls[2] = {0, 0};
   for (const Row& r : rows)
   {
      Con::setVariable("$pref::Video::displayDevice", r.device);
      sDrawCalls = 0;
      render();
      const auto& stats = TerrainRender::getFrameStats();
      ASSERT_GT(stats.bumpBatches, 0u) << r.device;
      EXPECT_EQ(stats.bumpOnePass, r.onePass) << r.device;
      calls[r.onePass ? 0 : 1] = sDrawCalls;
      EXPECT_FALSE(isClear(pixel(32, 32))) << r.device;
   }
   // The second bump pass draws every list once more.
   EXPECT_GT(calls[1], calls[0]);
   Con::setVariable("$pref::Video::displayDevice", "OpenGL");
}

TEST_F(TerrainDrawTest, EveryDynamicLightOverAChunkAddsItsLightTriangles)
{
   makeFlat(false);
   ASSERT_NE(mClient, nullptr);
   // Chunk (128, 128) spans world 0..32; lights 5 above its centre reach
   // no other chunk.
   for (U32 count : {1u, 40u, 64u})
   {
      for (TerrainTestLight* light : mLights)
         light->deleteObject();
      mLights.clear();
      for (U32 i = 0; i < count; i++)
         addLight(Point3F(16.0f, 16.0f, 5.0f), 10.0f);
      mTriangles.clear();
      TerrainRender::setTriangleCapture(&mTriangles);
      lookDown(Point3F(16.0f, 16.0f, 60.0f), 500.0f);
      render();
      TerrainRender::setTriangleCapture(nullptr);
      U32 chunkTriangles = 0;
      for (const auto& t : mTriangles)
         if (t.chunkX == 128 && t.chunkY == 128) chunkTriangles++;
      ASSERT_GT(chunkTriangles, 0u);
      EXPECT_EQ(TerrainRender::getFrameStats().lightTriangles, count * chunkTriangles) << count << " lights";
   }
   // Lit: the centre is brighter than a corner of the view.
   const ColorI centre = pixel(32, 32), corner = pixel(2, 2);
   EXPECT_GT(centre.green, corner.green);
}

// Lit area of one light against its radius, looking straight down from
// eyeHeight above the ground at the light's foot (the ground there is flat;
// from 12 a pixel is 0.375 units): the light's sphere cuts the ground in a
// disc; inside it the light grows towards the centre, outside it nothing is
// lit.
void TerrainDrawTest::expectLitDiscInsideTheRadius(const Point2F& foot, F32 ground, F32 height, F32 radius,
                                                   F32 eyeHeight)
{
   const Point3F eye(foot.x, foot.y, ground + eyeHeight);
   std::vector<U8> plain(size_t(c_window) * c_window * 4), lit(plain.size());
   clearLights();
   lookDown(eye, 500.0f);
   render();
   gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
   gGLCall.glReadPixels(0, 0, c_window, c_window, GL_RGBA, GL_UNSIGNED_BYTE, plain.data());
   addLight(Point3F(foot.x, foot.y, ground + height), radius);
   lookDown(eye, 500.0f);
   render();
   gGLCall.glReadPixels(0, 0, c_window, c_window, GL_RGBA, GL_UNSIGNED_BYTE, lit.data());
   clearLights();
   const F32 cut = std::sqrt(radius * radius - height * height);
   // Added green by ground distance from the light's foot, in bands of
   // tenths of the cut radius; beyond it, the most any pixel gained.
   S32 band[10] = {};
   S32 beyond = 0;
   U32 litBeyond = 0;
   for (S32 y = 0; y < c_window; y++)
      for (S32 x = 0; x < c_window; x++)
      {
         const size_t i = (size_t(y) * c_window + size_t(x)) * 4 + 1;
         const S32 gain = S32(lit[i]) - S32(plain[i]);
         const F32 gx = ((F32(x) + 0.5f) / (c_window / 2) - 1.0f) * eyeHeight;
         const F32 gy = ((F32(y) + 0.5f) / (c_window / 2) - 1.0f) * eyeHeight;
         const F32 d = std::sqrt(gx * gx + gy * gy) / cut;
         if (d < 1.0f)
            band[S32(d * 10)] = std::max(band[S32(d * 10)], gain);
         else if (d > 1.1f)
         {
            beyond = std::max(beyond, gain);
            if (gain > 2) litBeyond++;
         }
      }
   EXPECT_EQ(beyond, 0) << litBeyond << " pixels lit beyond the radius";
   EXPECT_GT(band[0], 60);
   // Weaker outwards: the middle of the disc is lit less than its centre,
   // its rim hardly at all.
   EXPECT_LT(band[5] + 20, band[0]);
   EXPECT_LT(band[9], band[5]);
   EXPECT_LT(band[9], 25);
}

TEST_F(TerrainDrawTest, DynamicLightFallsOffInsideItsRadiusAndLightsNothingBeyond)
{
   makeFlat(false);
   ASSERT_NE(mClient, nullptr);
   struct Case
   {
      const char* name;
      F32 height, radius;
   } cases[] = {{"small, low", 1.0f, 3.0f}, {"large, low", 1.0f, 6.0f}, {"large, high", 4.0f, 6.0f}};
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      expectLitDiscInsideTheRadius(Point2F(16.0f, 16.0f), 0.0f, c.height, c.radius, 12.0f);
   }
}

// The demo's ground: its generated domes and its falloff art (a mipmapped
// file texture, whose far mip levels average a repeated pattern into an
// even glow), lit by an explosion's light where the demo's goes off, half a
// unit over the valley by the sign.
TEST_F(TerrainDrawTest, ExplosionLightOnTheDemoGroundStaysInsideItsRadius)
{
   const char* source = std::getenv("KG_TEST_SOURCE_DIR");
   if (!source) GTEST_SKIP() << "needs KG_TEST_SOURCE_DIR for the demo's falloff art";
   std::filesystem::create_directories(mFolder / "common/lighting");
   std::filesystem::copy_file(std::filesystem::path(source) / "demo/common/lighting/lightFalloffMono.png",
                              mFolder / "common/lighting/lightFalloffMono.png");
   gResourceManager->addPath(mFolder.string().c_str());
   makeDome(false);
   ASSERT_NE(mClient, nullptr);
   ASSERT_TRUE(mClient->getLightFalloffTexture().getGLName());
   const Point2F foot(-1.5f, 36.0f);
   F32 ground = 0.0f;
   ASSERT_TRUE(mClient->getHeight(Point2F(foot.x - worldX(0), foot.y - worldX(0)), &ground));
   const Point3F light(foot.x, foot.y, ground + 0.5f);
   for (F32 radius : {2.0f, 4.0f, 6.0f})
   {
      SCOPED_TRACE(testing::Message() << "radius " << radius);
      expectLitDiscInsideTheRadius(foot, ground, 0.5f, radius, 2.0f * radius);
      // Slanting views, where far mip levels of the falloff would spread
      // the light over whole triangles: the demo's camera, a far one and a
      // low one down the valley.
      for (const Point3F& eye : {Point3F(-5, 12, 10), Point3F(-1.5f, -40, 30), Point3F(-1.5f, 20, 1.5f)})
      {
         SCOPED_TRACE(testing::Message() << "seen from " << eye.x << " " << eye.y << " " << eye.z);
         const Point3F foot3(foot.x, foot.y, ground);
         std::vector<U8> plain(size_t(c_window) * c_window * 4), lit(plain.size());
         const auto look = [&]
         {
            Point3F forward = foot3 - eye, right = mCross(forward, Point3F(0, 0, 1));
            forward.normalize();
            right.normalize();
            const Point3F up = mCross(right, forward);
            dglSetViewport(RectI(0, 0, c_window, c_window));
            gGLCall.glMatrixMode(GL_PROJECTION);
            gGLCall.glLoadIdentity();
            dglSetFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 500.0f);
            gGLCall.glMatrixMode(GL_MODELVIEW);
            MatrixF cameraToWorld(true);
            cameraToWorld.setColumn(0, right);
            cameraToWorld.setColumn(1, forward);
            cameraToWorld.setColumn(2, up);
            cameraToWorld.setPosition(eye);
            MatrixF modelview = cameraToWorld;
            modelview.fullInverse();
            dglLoadMatrix(modelview);
            gClientSceneGraph->setVisibleDistance(500.0f);
            gClientSceneGraph->setFogDistance(475.0f);
            render();
            return std::make_pair(right, up);
         };
         clearLights();
         look();
         gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
         gGLCall.glReadPixels(0, 0, c_window, c_window, GL_RGBA, GL_UNSIGNED_BYTE, plain.data());
         addLight(light, radius);
         const auto [right, up] = look();
         gGLCall.glReadPixels(0, 0, c_window, c_window, GL_RGBA, GL_UNSIGNED_BYTE, lit.data());
         clearLights();
         Point3F forward = foot3 - eye;
         forward.normalize();
         // Each lit pixel's ground point (where its ray meets the valley's
         // flat floor; a lit hillside past the light lands further still)
         // lies inside the light's disc.
         const F32 cut = std::sqrt(radius * radius - 0.25f);
         U32 litBeyond = 0, litInside = 0;
         for (S32 y = 0; y < c_window; y++)
            for (S32 x = 0; x < c_window; x++)
            {
               const size_t i = (size_t(y) * c_window + size_t(x)) * 4 + 1;
               if (S32(lit[i]) - S32(plain[i]) <= 2) continue;
               const Point3F ray = forward + right * ((F32(x) + 0.5f) / (c_window / 2) - 1.0f) +
                                   up * ((F32(y) + 0.5f) / (c_window / 2) - 1.0f);
               const F32 t = ray.z < 0.0f ? (ground - eye.z) / ray.z : 1e9f;
               const Point3F at = eye + ray * t;
               if (std::hypot(at.x - foot.x, at.y - foot.y) > cut * 1.15f + 0.5f)
                  litBeyond++;
               else
                  litInside++;
            }
         EXPECT_EQ(litBeyond, 0u) << litInside << " lit inside";
         // The demo's camera, 25 units away, sees the light.
         if (eye.z == 10)
         {
            EXPECT_GT(litInside, 0u);
         }
      }
   }
}

// A view whose camera is no number (a modelview that cannot be inverted)
// draws at most the origin copy of a tiled block, and a far distance beyond
// any sense a bounded ring of copies: the frame ends either way.
TEST_F(TerrainDrawTest, CopiesStayBoundedWhateverTheCameraAndFarDistance)
{
   makeFlat(true);
   ASSERT_NE(mClient, nullptr);
   lookDown(Point3F(16.0f, 16.0f, 12.0f), 500.0f);
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   MatrixF broken(true);
   broken.setPosition(Point3F(nan, nan, nan));
   dglLoadMatrix(broken);
   render();
   EXPECT_LE(TerrainRender::getFrameStats().copies, 1u);

   lookDown(Point3F(16.0f, 16.0f, 12.0f), 3e38f);
   render();
   EXPECT_LE(TerrainRender::getFrameStats().copies, 17u * 17u);
}

TEST_F(TerrainDrawTest, DetailAlphaRidesTheVerticesOfNearChunks)
{
   writeImage("t/detail.png", 128, 128, 128);
   makeFlat(false);
   ASSERT_NE(mClient, nullptr);
   mClient->setModStaticFields(true);
   mClient->setDataField(gStringTable->insert("detailTexture"), nullptr, "t/detail");
   // Loaded the way an update loads it.
   mServer->setDataField(gStringTable->insert("detailTexture"), nullptr, "t/detail");
   U8 buffer[1024];
   BitStream out(buffer, sizeof(buffer));
   mServer->packUpdate(nullptr, TerrainBlock::InitMask, &out);
   BitStream in(buffer, out.getPosition());
   mClient->unpackUpdate(nullptr, &in);
   ASSERT_TRUE(mClient->getDetailTexture().getGLName());
   // Detail distance with a 1024 viewport: 8 x 512 / 64 - 4 = 60.
   lookDown(Point3F(16.0f, 16.0f, 20.0f), 500.0f, 1024);
   render();
   EXPECT_GT(TerrainRender::getFrameStats().detailBatches, 0u);
   Con::setBoolVariable("$pref::Terrain::enableDetails", false);
   render();
   EXPECT_EQ(TerrainRender::getFrameStats().detailBatches, 0u);
   Con::setBoolVariable("$pref::Terrain::enableDetails", true);
}

TEST_F(TerrainDrawTest, FogRidesTheSecondUnitOrASecondPassAlike)
{
   makeFlat(true);
   ASSERT_NE(mClient, nullptr);
   lookDown(Point3F(3.0f, 5.0f, 100.0f), 200.0f);
   // Haze at 100 units: 1 - ((100 - 50) / 150 - 1)^2 = 0.56 of the green fog.
   gClientSceneGraph->setFogDistance(50.0f);
   render();
   const ColorI oneUnit = pixel(32, 32);
   gGLState.multitextureSupported = false;
   render();
   const ColorI twoPasses = pixel(32, 32);
   EXPECT_GT(oneUnit.green, 120);
   EXPECT_LT(oneUnit.red, 140);
   EXPECT_NEAR(oneUnit.red, twoPasses.red, 6);
   EXPECT_NEAR(oneUnit.green, twoPasses.green, 6);
   EXPECT_NEAR(oneUnit.blue, twoPasses.blue, 6);
}

namespace
{
// A closed room around the camera: it shows nothing of the outside unless,
// like a building that shows the terrain from inside, it lifts the view for
// the terrain.
class ClosedRoom : public SceneObject
{
public:
   bool showTerrain = false;
   ClosedRoom()
   {
      mTypeMask = 1;
      mObjectBox.min.set(-5, -5, -5);
      mObjectBox.max.set(5, 5, 5);
      resetWorldBox();
   }
   bool onSceneAdd(SceneGraph* graph) override
   {
      if (!SceneObject::onSceneAdd(graph)) return false;
      graph->registerZones(this, 1);
      return true;
   }
   void onSceneRemove() override
   {
      getSceneGraph()->unregisterZones(this);
      SceneObject::onSceneRemove();
   }
   bool getOverlappingZones(SceneObject* object, U32* zones, U32* count) override
   {
      *count = 0;
      if (!mWorldBox.overlaps(object->getWorldBox())) return true;
      zones[(*count)++] = mFirstManagedZone;
      return !object->getWorldBox().isContained(mWorldBox);
   }
   U32 getPointZone(const Point3F& p) override { return mWorldBox.isContained(p) ? mFirstManagedZone : 0; }
   bool prepRenderImage(SceneState* state, U32 stateKey, U32, bool modifyBase) override
   {
      setLastSceneState(state, stateKey);
      SceneState::ZoneState& zone = state->getZoneState(mFirstManagedZone);
      for (U32 k = 0; k < 4; k++)
         zone.frustum[k] = state->getBaseZoneState().frustum[k];
      zone.viewport = state->getBaseZoneState().viewport;
      zone.render = true;
      if (modifyBase && showTerrain) state->setTerrainOverride(true);
      return false;
   }
};
} // namespace

TEST_F(TerrainDrawTest, FromInsideAClosedRoomOnlyTheOverrideShowsTheTerrain)
{
   makeDome(false);
   ASSERT_NE(mClient, nullptr);
   const Point3F eye(worldX(256), 0.0f, 1000.0f);
   lookDown(eye, 5000.0f);
   ClosedRoom room;
   room.setPosition(eye);
   gClientContainer.addObject(&room);
   gClientSceneGraph->addObjectToScene(&room);
   for (bool show : {false, true})
   {
      room.showTerrain = show;
      render();
      const ColorI c = pixel(16, 32); // the block's half of the view
      if (show)
         EXPECT_GT(c.red, 150);
      else
         EXPECT_TRUE(isClear(c));
   }
   gClientSceneGraph->removeObjectFromScene(&room);
   gClientContainer.removeObject(&room);
}
