// The light-map store: entries renumbered on removal, items falling back on
// the file's maps, copies for relighting, and the GL textures dropped at a
// zombify and uploaded again after the resurrect.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "glTestContext.h"

#include "console/consoleTestFixture.h"
#include "dgl/gBitmap.h"
#include "interior/interior.h"
#include "interior/interiorLightmaps.h"

namespace
{
// A level with count light maps of 4 x 4 texels in the given grey; the
// first is kept across lighting passes, the others not.
std::unique_ptr<Interior> levelWithMaps(U32 count, U8 grey)
{
   std::unique_ptr<Interior> level = std::make_unique<Interior>();
   for (U32 i = 0; i < count; i++)
   {
      GBitmap* map = new GBitmap(4, 4);
      std::memset(map->getBits(), grey, map->getLevelSize(0));
      level->lightMaps.push_back(map);
      level->lightMapKeep.push_back(i == 0);
   }
   return level;
}
} // namespace

class InteriorLightmapStoreTest : public ConsoleTest
{
protected:
   GLCallTable mSavedGL;
   bool mRunning = false;

   void SetUp() override
   {
      ConsoleTest::SetUp();
      GLTestContext& gl = GLTestContext::kept("interiorStore", 16, 16);
      if (!gl.open()) GTEST_SKIP() << "no GL context: " << gl.error;
      mSavedGL = gGLCall;
      gl.bind();
      mRunning = true;
      TextureManager::create();
      TextureManager::setUploadsAllowed(true);
      registerInteriorLightmapCallback();
   }

   void TearDown() override
   {
      if (mRunning)
      {
         unregisterInteriorLightmapCallback();
         TextureManager::preDestroy();
         TextureManager::destroy();
         gGLCall = mSavedGL;
      }
      ConsoleTest::TearDown();
   }
};

TEST_F(InteriorLightmapStoreTest, EntriesAndItemsRenumberAndFallBack)
{
   std::unique_ptr<Interior> first = levelWithMaps(1, 10);
   std::unique_ptr<Interior> second = levelWithMaps(2, 20);
   InteriorLightMapStore::registerLevel(first.get());
   InteriorLightMapStore::registerLevel(second.get());
   EXPECT_EQ(first->lightMapStoreKey, 0);
   EXPECT_EQ(second->lightMapStoreKey, 1);
   EXPECT_TRUE(second->lightMaps.empty()); // taken over

   // Two instances on the second level; the first leaves and the last moves
   // into its place.
   S32 a = -1, b = -1;
   InteriorLightMapStore::addInstance(1, nullptr, &a);
   InteriorLightMapStore::addInstance(1, nullptr, &b);
   EXPECT_EQ(a, 1);
   EXPECT_EQ(b, 2);
   // Without maps of its own an item draws the file's.
   TextureObject* own = InteriorLightMapStore::getLightMap(1, 1, 0);
   ASSERT_NE(own, nullptr);
   EXPECT_EQ(InteriorLightMapStore::getLightMap(1, 1, U32(b)), own);
   EXPECT_EQ(InteriorLightMapStore::getLightMap(1, 2, U32(b)), nullptr);
   EXPECT_EQ(InteriorLightMapStore::getLightMap(7, 0, 0), nullptr);

   // A map of its own: a copy of the file's bitmap.
   TextureRef* copy = InteriorLightMapStore::getOrCreateLightMap(1, 1, U32(b));
   ASSERT_TRUE(copy && copy->getBitmap());
   EXPECT_NE(copy->object(), own);
   EXPECT_EQ(copy->getBitmap()->getBits()[0], 20);
   EXPECT_EQ(InteriorLightMapStore::getLightMap(1, 1, U32(b)), copy->object());

   InteriorLightMapStore::removeInstance(1, U32(a));
   EXPECT_EQ(b, 1);
   EXPECT_EQ(InteriorLightMapStore::getLightMap(1, 1, 1), copy->object());

   // Dropping unkept bitmaps leaves map 0 and clears map 1.
   InteriorLightMapStore::dropUnkeptBitmaps();
   EXPECT_NE(InteriorLightMapStore::getResourceLightMapBitmap(1, 0), nullptr);
   EXPECT_EQ(InteriorLightMapStore::getResourceLightMapBitmap(1, 1), nullptr);

   InteriorLightMapStore::unregisterLevel(0);
   EXPECT_EQ(first->lightMapStoreKey, -1);
   EXPECT_EQ(second->lightMapStoreKey, 0);
   EXPECT_EQ(InteriorLightMapStore::getEntryCount(), 1u);
   EXPECT_EQ(b, 1);
   // The level's destruction leaves the store too.
   second.reset();
   EXPECT_EQ(InteriorLightMapStore::getEntryCount(), 0u);
}

TEST_F(InteriorLightmapStoreTest, ZombifyDropsTheNamesAndResurrectUploadsAgain)
{
   std::unique_ptr<Interior> level = levelWithMaps(1, 128);
   InteriorLightMapStore::registerLevel(level.get());
   S32 slot = -1;
   InteriorLightMapStore::addInstance(0, nullptr, &slot);
   TextureObject* map = InteriorLightMapStore::getLightMap(0, 0, U32(slot));
   ASSERT_NE(map, nullptr);
   // The texture manager never uploads a light map; the store does.
   EXPECT_EQ(map->texGLName, 0u);
   InteriorLightMapStore::reloadAllTextures();
   const U32 name = map->texGLName;
   ASSERT_NE(name, 0u);
   EXPECT_TRUE(gGLCall.glIsTexture(name));

   TextureManager::zombify();
   EXPECT_EQ(map->texGLName, 0u);
   EXPECT_FALSE(gGLCall.glIsTexture(name));
   // The resurrect asks for a load-only relight; with no Sim running it
   // cannot start, and the next reload uploads the maps again.
   TextureManager::resurrect();
   EXPECT_EQ(map->texGLName, 0u);
   InteriorLightMapStore::reloadAllTextures();
   EXPECT_NE(map->texGLName, 0u);
   EXPECT_NE(map->bitmap, nullptr);

   // Shutting down empties the store.
   unregisterInteriorLightmapCallback();
   EXPECT_EQ(InteriorLightMapStore::getEntryCount(), 0u);
   EXPECT_EQ(level->lightMapStoreKey, -1);
   registerInteriorLightmapCallback();
}
