// Explosions under a real GL (Mesa, off-screen): the shape is drawn at the
// explosion and grows with its size keys, and the debris it throws out
// shows as small camera-facing squares of the debris texture.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "sceneGraph/sceneGLFixture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shapeWriter.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "game/fx/debris.h"
#include "game/fx/explosion.h"
#include "game/fx/particleEmitter.h"
#include "game/gameProcess.h"
#include "math/mRandom.h"
#include "platform/platform.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

#include "game/gameTestObjects.h"

namespace
{
// The view is narrowed to a quarter of the fixture's: 3 units ahead, one
// unit spans 32 / 0.75 pixels.
const F32 kFrustum = 0.25f;
const F32 kDepth = 6.0f;
const S32 kSize = 64; // the fixture's view

// Pixel (x right, y up) of a point before the camera at the origin looking along +y.
Point2F project(const Point3F& p)
{
   const F32 half = kSize / 2.0f;
   return Point2F(half + p.x / p.y / kFrustum * half, half + p.z / p.y / kFrustum * half);
}

bool isDebris(const U8* p)
{
   return p[1] > 200 && p[0] < 60 && p[2] < 60;
}
// The cube's red skin, lit or not.
bool isShape(const U8* p)
{
   return p[0] > 20 && p[0] > 2 * p[1] && p[0] > 2 * p[2];
}

void writePng(const std::filesystem::path& path, const ColorI& colour)
{
   GBitmap bitmap(8, 8, false, GBitmap::RGBA);
   for (U32 y = 0; y < 8; y++)
      for (U32 x = 0; x < 8; x++)
         bitmap.setColor(x, y, colour);
   std::filesystem::create_directories(path.parent_path());
   FileStream stream;
   ASSERT_TRUE(stream.open(path.string().c_str(), FileStream::AccessWrite));
   ASSERT_TRUE(bitmap.writePNG(stream));
}

class ExplosionDrawTest : public SceneGLFixture
{
protected:
   ExplosionDrawTest() : SceneGLFixture("explosionDraw") {}

   std::filesystem::path mFolder;
   std::string mOldDirectory;
   bool mOwnResources = false;
   SceneGraph* mSavedGraph = nullptr;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      SceneGLFixture::SetUp();
      if (!running) return;
      mSavedGraph = gClientSceneGraph;
      gClientSceneGraph = graph;
      mOldDirectory = Platform::getCurrentDirectory();
      mFolder = std::filesystem::temp_directory_path() / ("kgExplosionDraw" + std::to_string(::getpid()));
      std::filesystem::remove_all(mFolder);
      std::filesystem::create_directories(mFolder / "fx");
      ASSERT_TRUE(Platform::setCurrentDirectory(mFolder.string().c_str()));
      if (!gResourceManager)
      {
         ResourceManager::create();
         mOwnResources = true;
      }
      GBitmap::registerResourceTypes();
      gResourceManager->registerExtension(".dts", constructTSShape);
      TextureManager::create();
      TextureManager::setUploadsAllowed(true);

      // The cube with a half-second "ambient", in a red skin.
      shapeWriter::Shape boom = shapeWriter::cubeShape();
      boom.names[5] = "ambient";
      boom.sequences[0].duration = 0.5f;
      const std::vector<U8> bytes = shapeWriter::write(boom, 24);
      std::ofstream(mFolder / "fx" / "boom.dts", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      writePng(mFolder / "fx" / "cubeSkin.png", ColorI(230, 20, 20, 255));
      writePng(mFolder / "fx" / "chip.png", ColorI(0, 255, 0, 255));
      gResourceManager->addPath("fx");

      resetGameConnectionTestState();
      ParticleStore::init();
      effectRandom.setSeed(S32(0xDEADBEEF));
      gDebrisRandom.setSeed(S32(0xDEADBEEF));
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");

      gGLCall.glMatrixMode(GL_PROJECTION);
      gGLCall.glLoadIdentity();
      dglSetFrustum(-kFrustum, kFrustum, -kFrustum, kFrustum, 1.0, 1000.0);
      gGLCall.glMatrixMode(GL_MODELVIEW);
   }

   void TearDown() override
   {
      if (!running) return;
      deleteGameConnections();
      SimGroup* rootGroup = Sim::getRootGroup();
      while (rootGroup->size())
         rootGroup->last()->deleteObject();
      gClientProcessList.reset();
      gServerProcessList.reset();
      ParticleStore::destroy();
      TSShapeInstance::destroyStatics();
      TextureManager::preDestroy();
      TextureManager::destroy();
      gClientSceneGraph = mSavedGraph;
      SceneGLFixture::TearDown();
      if (mOwnResources) ResourceManager::destroy();
      if (!mOldDirectory.empty()) Platform::setCurrentDirectory(mOldDirectory.c_str());
      std::filesystem::remove_all(mFolder);
   }

   // A fresh frame, bottom row first.
   std::vector<U8> draw()
   {
      gGLCall.glDepthMask(GL_TRUE);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      graph->renderScene();
      std::vector<U8> rgba(c_viewSize * c_viewSize * 4);
      gGLCall.glFinish();
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, c_viewSize, c_viewSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      return rgba;
   }

   struct Found
   {
      U32 count = 0;
      Point2F centre{0, 0};
      S32 rows = 0; // from the lowest to the highest row found
   };
   template <class Match> static Found find(const std::vector<U8>& rgba, Match match)
   {
      Found found;
      S32 low = c_viewSize, high = -1;
      for (S32 y = 0; y < c_viewSize; y++)
         for (S32 x = 0; x < c_viewSize; x++)
            if (match(&rgba[size_t(y * c_viewSize + x) * 4]))
            {
               found.count++;
               found.centre.x += F32(x) + 0.5f;
               found.centre.y += F32(y) + 0.5f;
               low = std::min(low, y);
               high = std::max(high, y);
            }
      found.rows = high >= low ? high - low + 1 : 0;
      if (found.count)
         found.centre = Point2F(found.centre.x / F32(found.count), found.centre.y / F32(found.count));
      return found;
   }

   static Explosion* make(const char* data, const Point3F& at)
   {
      Explosion* explosion = new Explosion;
      explosion->setDataBlock(dynamic_cast<ExplosionData*>(Sim::findObject(data)));
      MatrixF transform(true);
      transform.setPosition(at);
      explosion->setWorldTransform(transform);
      explosion->setInitialState(at, Point3F(0, 0, 1));
      if (!explosion->registerObject())
      {
         delete explosion;
         return nullptr;
      }
      return explosion;
   }
};
} // namespace

TEST_F(ExplosionDrawTest, ShapeGrowsWithItsKeysAndDebrisShowsBesideIt)
{
   // The size keys take the cube from 0.2 to 0.6 over its half-second life;
   // the one piece of debris stands still, 0.5 above the explosion.
   Con::evaluate("datablock DebrisData(Chips) { render2D = true; texture = \"fx/chip.png\"; lifetime = 5;"
                 "   velocity = 0; };"
                 "datablock ExplosionData(DrawnBoom) { explosionShape = \"fx/boom.dts\"; faceViewer = false;"
                 "   times[0] = 0; times[1] = 1; sizes[0] = \"0.2 0.2 0.2\"; sizes[1] = \"0.6 0.6 0.6\";"
                 "   debris = Chips; debrisNum = 1; debrisNumVariance = 0; debrisVelocity = 0;"
                 "   debrisVelocityVariance = 0; };");
   const Point3F at(0, kDepth, 0);
   Explosion* explosion = make("DrawnBoom", at);
   ASSERT_NE(explosion, nullptr);
   ASSERT_TRUE(explosion->isActive());
   ASSERT_NE(explosion->getShapeInstance(), nullptr);
   ASSERT_EQ(explosion->getEndingMS(), 500u);
   ASSERT_EQ(Debris::getLiveCount(), 1u);

   const std::vector<U8> first = draw();
   // The cube (side 0.4) stands on the explosion: its "ambient" sequence
   // starts with the cube node at the shape's origin.
   const Found shape = find(first, isShape);
   const Point2F centre = project(at);
   EXPECT_GT(shape.count, 50u);
   EXPECT_NEAR(shape.centre.x, centre.x, 1.5f);
   EXPECT_NEAR(shape.centre.y, centre.y, 1.5f);
   EXPECT_NEAR(shape.rows, 0.4f / (kDepth * kFrustum) * kSize / 2, 1.5f);
   // The square of side 0.1 is about 2 pixels wide.
   const Found debris = find(first, isDebris);
   const Point2F chip = project(at + Point3F(0, 0, 0.5f));
   EXPECT_GE(debris.count, 2u);
   EXPECT_LE(debris.count, 16u);
   EXPECT_NEAR(debris.centre.x, chip.x, 1.5f);
   EXPECT_NEAR(debris.centre.y, chip.y, 1.5f);

   // Halfway through its life the cube is 0.4 on a side: twice as tall on
   // screen, still level with the explosion.
   for (S32 i = 0; i < 8; i++)
      gClientProcessList.advanceClientTime(32);
   ASSERT_NEAR(explosion->lifeFraction(), 0.5f, 0.02f);
   const Found grown = find(draw(), isShape);
   EXPECT_NEAR(F32(grown.rows) / F32(shape.rows), 2.0f, 0.35f);
   EXPECT_NEAR(grown.centre.y, centre.y, 1.5f);

   GLint blend = 1;
   gGLCall.glGetIntegerv(GL_BLEND, &blend);
   EXPECT_EQ(blend, 0);
   EXPECT_FALSE(gGLCall.glIsEnabled(GL_TEXTURE_2D));
}
