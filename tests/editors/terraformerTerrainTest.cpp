// The terrain generator against a mission terrain over a local connection
// pair: heights in and out, the ghost's light map, the material maps and the
// camera.

#include <filesystem>

#include "editors/terraformer.h"
#include "game/shapeBase/shapeBase.h"
#include "game/gameProcess.h"
#include "game/gameTestObjects.h"
#include "terrain/terrRender.h"
#include "terrain/terrainTestFixture.h"

using terrainTest::FileLayout;
using terrainTest::makeBytes;

// Builds a terrain whose heights are all 1600 raw, ghosts it to the client of a local connection
// pair, and registers a Terraformer as "TF" so console scripts can reach it; each test starts with
// the server block, its ghost and the generator all live.
class TerraformerTerrainTest : public TerrainTest
{
protected:
   Terraformer* mTf = nullptr;
   TerrainBlock* mTerrain = nullptr;
   TerrainBlock* mGhost = nullptr;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   void SetUp() override
   {
      TerrainTest::SetUp();
      resetGameConnectionTestState();
      FileLayout layout;
      // Every grid point starts at 1600 raw; the camera test reads this as ground at 50, so 32 raw
      // units make one world unit.
      layout.height = [](S32, S32) { return U16(1600); };
      addFile("t/gen.ter", makeBytes(layout));
      mTerrain = addBlock("t/gen.ter", "Terrain");
      ASSERT_NE(mTerrain, nullptr);
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      mServer->activateGhosting();
      // Eight server-to-client exchanges give the terrain's ghost time to be created before its
      // index is looked up below.
      exchangePackets(mServer, mClient, 8);
      const S32 index = mServer->getGhostIndex(mTerrain);
      ASSERT_GE(index, 0);
      mGhost = dynamic_cast<TerrainBlock*>(mClient->resolveGhost(index));
      ASSERT_NE(mGhost, nullptr);
      // The ghost must share the server block's TerrainFile, so heights written through mTerrain
      // are the ones the ghost relights from.
      ASSERT_EQ(mGhost->getFile(), mTerrain->getFile());
      mTf = new Terraformer;
      ASSERT_TRUE(mTf->registerObject("TF"));
   }

   void TearDown() override
   {
      // The generator goes first, then the connections and their ghosts, then the server block; a
      // test that deletes mTerrain itself nulls it so it is not deleted twice.
      if (mTf) mTf->deleteObject();
      deleteGameConnections();
      if (mTerrain) mTerrain->deleteObject();
      // Cleared so a preview request set by one test does not write an image in the next.
      Con::setVariable("$terrainTestBmp", "");
      TerrainTest::TearDown();
      gClientProcessList.reset();
      gServerProcessList.reset();
   }

   U16 height(S32 x, S32 y) const { return mTerrain->getFile()->getHeight(x, y); }
   U8 alpha(U32 slot, S32 x, S32 y) const
   {
      // Alpha maps are 256 cells wide, so row y starts at y << 8.
      return mTerrain->getFile()->mMaterialAlphaMap[slot][(y << 8) + x];
   }
};

TEST_F(TerraformerTerrainTest, SetTerrainWritesScaledHeightsAndRelightsTheGhost)
{
   // A fresh register is 256 x 256 until setTerrainInfo changes the block size.
   Heightfield* field = mTf->getRegister(1);
   std::fill(field->data.begin(), field->data.end(), 0.5f);
   field->val(0, 0) = 0.0f;
   field->val(1, 0) = 1.0f;
   // Snapshot of the ghost's light map (512 x 512 texels, two bytes each), compared after the
   // writes below to show the ghost was relit.
   const std::vector<U8> before(mGhost->getLightMap()->getBits(),
                                mGhost->getLightMap()->getBits() + 512 * 512 * 2);

   EXPECT_STREQ(Con::evaluate("return TF.setTerrain(1);"), "1");
   // No control object: both camera steps say they found no camera.
   EXPECT_TRUE(printed("Terraformer::getCameraPosition: could not get camera."));
   EXPECT_TRUE(printed("Terraformer::setCameraPosition: could not get camera."));
   // With a base of 100 and a range of 300 world units, 0 gives 100 x 32 = 3200 raw, 1 gives 400 x
   // 32 = 12800 and 0.5 gives 250 x 32 = 8000.
   EXPECT_EQ(height(0, 0), 3200);
   EXPECT_EQ(height(1, 0), 12800);
   EXPECT_EQ(height(9, 9), 8000);
   // The shift is in world units: one square of 8.
   mTf->setShift(8.0f, 0.0f);
   EXPECT_TRUE(mTf->setTerrain(1));
   // Shifted by one square, written cell (0, 0) takes the register's value from (1, 0), which is
   // 1.0 and so 12800.
   EXPECT_EQ(height(0, 0), 12800);
   // Reset so the later writes are not offset.
   mTf->setShift(0.0f, 0.0f);
   // Textures blended from the old light map are dropped with it.
   TerrainRender::allocTexture(TerrainRender::MinTextureLevel, 0, 0, 5, 1.0f);
   // The entry must exist first, or its absence after setTerrain would prove nothing.
   ASSERT_NE(TerrainRender::findEntry(TerrainRender::MinTextureLevel, 0, 0), nullptr);
   EXPECT_TRUE(mTf->setTerrain(1));
   EXPECT_EQ(TerrainRender::findEntry(TerrainRender::MinTextureLevel, 0, 0), nullptr);
   const std::vector<U8> after(mGhost->getLightMap()->getBits(),
                               mGhost->getLightMap()->getBits() + 512 * 512 * 2);
   EXPECT_NE(before, after);

   // Heights past the 16-bit range clamp instead of wrapping to the bottom.
   mTf->setTerrainInfo(256, 8.0f, 2000.0f, 300.0f, 0.0f);
   // The base is now 2000, so 1.0 gives 2300 x 32 = 73600, which is over 65535 and becomes 65535;
   // 0 gives 2000 x 32 = 64000.
   EXPECT_TRUE(mTf->setTerrain(1));
   EXPECT_EQ(height(1, 0), 65535);
   EXPECT_EQ(height(0, 0), 64000);

   // The heights come back in world units.
   EXPECT_STREQ(Con::evaluate("return TF.terrainData(2);"), "1");
   // Raw 64000 / 32 = 2000 world units.
   EXPECT_FLOAT_EQ(mTf->getRegister(2)->val(0, 0), 2000.0f);
   // A default layout is flat at height 0, so the register reads 0 everywhere.
   addFile("t/other.ter", makeBytes(FileLayout()));
   EXPECT_STREQ(Con::evaluate("return TF.terrainFile(3, \"t/other.ter\");"), "1");
   EXPECT_FLOAT_EQ(mTf->getRegister(3)->val(5, 5), 0.0f);
}

TEST_F(TerraformerTerrainTest, CameraStaysAboveTheTerrain)
{
   // The shape is made the server's control object so that the camera steps find a camera.
   ShapeBaseData* data = new ShapeBaseData;
   ASSERT_TRUE(data->assignId());
   ASSERT_TRUE(data->registerObject("GenCameraData"));
   TestShape* camera = makeTestShape(data);
   mServer->setControlObject(camera);
   // The ground is 50 up everywhere.
   Con::evaluate("TF.setCameraPosition(10, 20);");
   // With no z given, the camera sits 10 above the ground: 50 + 10 = 60.
   EXPECT_STREQ(Con::evaluate("return TF.getCameraPosition();"), "10 20 60");
   Con::evaluate("TF.setCameraPosition(10, 20, 300);");
   // An explicit z above the ground is kept as given.
   EXPECT_STREQ(Con::evaluate("return TF.getCameraPosition();"), "10 20 300");
   // Writing heights puts the camera back on the new ground.
   mTf->getRegister(1)->data.assign(65536, 0.0f);
   EXPECT_TRUE(mTf->setTerrain(1));
   // The new ground is at the base height of 100, so setTerrain moves the camera from 300 down to
   // 100 + 10 = 110.
   EXPECT_STREQ(Con::evaluate("return TF.getCameraPosition();"), "10 20 110");
   // Deleted here, before TearDown removes the connections.
   camera->deleteObject();
}

TEST_F(TerraformerTerrainTest, HeightReadsFailWithTheirMessages)
{
   // Filled with 4 first, so the 0 read after the failure shows the failed read cleared the
   // register.
   mTf->getRegister(2)->data.assign(65536, 4.0f);
   EXPECT_STREQ(Con::evaluate("return TF.terrainFile(2, \"t/none.ter\");"), "0");
   EXPECT_TRUE(printed("Terraformer::terrainFile - invalid terrain file 't/none.ter'."));
   EXPECT_EQ(mTf->getRegister(2)->val(3, 3), 0.0f);

   // A 512 block against the 256 terrain makes terrainData refuse the size.
   mTf->setTerrainInfo(512, 8.0f, 100.0f, 300.0f, 0.0f);
   mTf->getRegister(2)->data.assign(512 * 512, 4.0f);
   EXPECT_STREQ(Con::evaluate("return TF.terrainData(2);"), "0");
   EXPECT_TRUE(printed("Terraformer::terrainData - invalid blocksize."));
   EXPECT_EQ(mTf->getRegister(2)->val(3, 3), 0.0f);
   // The maps are 256 x 256: other sizes leave the terrain alone.
   const InternedString nameBefore = mTerrain->getFile()->mMaterialFileName[0];
   const std::vector<U8> alphaBefore(mTerrain->getFile()->mMaterialAlphaMap[0],
                                     mTerrain->getFile()->mMaterialAlphaMap[0] + 256 * 256);
   // The registers are still 512 x 512, so setMaterials is refused before it touches any map or
   // name.
   EXPECT_STREQ(Con::evaluate("return TF.setMaterials(2, \"a.dml\");"), "0");
   EXPECT_TRUE(printed("Terraformer::setMaterials - registers are 512x512; the terrain needs 256x256."));
   EXPECT_EQ(std::vector<U8>(mTerrain->getFile()->mMaterialAlphaMap[0],
                             mTerrain->getFile()->mMaterialAlphaMap[0] + 256 * 256),
             alphaBefore);
   EXPECT_EQ(mTerrain->getFile()->mMaterialFileName[0], nameBefore);

   // Back to 256, so the next failure comes from the missing block and not from the size.
   mTf->setTerrainInfo(256, 8.0f, 100.0f, 300.0f, 0.0f);
   mTerrain->deleteObject();
   // Nulled so TearDown does not delete the block a second time.
   mTerrain = nullptr;
   EXPECT_STREQ(Con::evaluate("return TF.terrainData(2);"), "0");
   EXPECT_TRUE(printed("Terraformer::terrainData - TerrainBlock 'terrain' not found."));
   // setTerrain also fails once the block is gone.
   EXPECT_STREQ(Con::evaluate("return TF.setTerrain(2);"), "0");

   // No control object: no camera.
   EXPECT_STREQ(Con::evaluate("return TF.getCameraPosition();"), "0 0 0");
   // Without a camera the position reads "0 0 0".
   EXPECT_TRUE(printed("Terraformer::getCameraPosition: could not get camera."));
}

TEST_F(TerraformerTerrainTest, SetMaterialsWritesAlphaAndBaseMaps)
{
   mTf->getRegister(1)->data.assign(65536, 1.0f);
   mTf->getRegister(2)->data.assign(65536, 0.9f);
   mTf->getRegister(3)->data.assign(65536, 0.1f);
   mTf->getRegister(2)->val(4, 4) = 0.0f;
   mTf->getRegister(3)->val(4, 4) = 0.0f;

   // With one material, every cell is fully slot 0 and slot 0 is the base material.
   EXPECT_STREQ(Con::evaluate("return TF.setMaterials(1, \"a.dml\");"), "1");
   EXPECT_EQ(alpha(0, 7, 7), 255);
   EXPECT_EQ(alpha(1, 7, 7), 0);
   EXPECT_EQ(mTerrain->getFile()->mBaseMaterialMap[(7 << 8) + 7], 0);

   EXPECT_STREQ(Con::evaluate("return TF.setMaterials(\"2 3\", \"a.dml b.dml\");"), "1");
   // At (7, 7) the weights are 0.9 and 0.1: slot 0 still gets all 255 and slot 1 gets none.
   EXPECT_STREQ(mTerrain->getFile()->mMaterialFileName[1], "b.dml");
   EXPECT_EQ(alpha(0, 7, 7), 255);
   EXPECT_EQ(alpha(1, 7, 7), 0);
   // Every register 0 there: all of it is the first material.
   EXPECT_EQ(alpha(0, 4, 4), 255);
   EXPECT_EQ(mTerrain->getFile()->mBaseMaterialMap[(4 << 8) + 4], 0);

   // One name twice is one slot: 0.9 + 0.1 of it, with 0.1 under the
   // threshold of a slot on its own.
   EXPECT_STREQ(Con::evaluate("return TF.setMaterials(\"3 2\", \"a.dml A.DML\");"), "1");
   EXPECT_EQ(mTerrain->getFile()->mMaterialFileName[1], nullptr);
   EXPECT_EQ(alpha(0, 7, 7), 255);

   // Nine materials are one too many; the call fails and the earlier names stay as they were.
   EXPECT_STREQ(Con::evaluate("return TF.setMaterials(\"1 1 1 1 1 1 1 1 1\", \"a b c d e f g h i\");"), "0");
   EXPECT_TRUE(printed("maximum number of DML Material Exceeded"));
   EXPECT_EQ(mTerrain->getFile()->mMaterialFileName[1], nullptr);
   // Eight materials are accepted and fill slots 0 to 7.
   EXPECT_STREQ(Con::evaluate("return TF.setMaterials(\"3 2 1 1 1 1 1 1\", \"a b c d e f g h\");"), "1");
   EXPECT_STREQ(mTerrain->getFile()->mMaterialFileName[7], "h");
   // The largest register names the base material.
   EXPECT_EQ(mTerrain->getFile()->mBaseMaterialMap[(7 << 8) + 7], 2);
   // No preview image is written unless $terrainTestBmp is set.
   EXPECT_FALSE(std::filesystem::exists(mFolder / "terrain.png"));
}

TEST_F(TerraformerTerrainTest, PreviewImageIsWrittenOnlyWhenAsked)
{
   mTf->getRegister(1)->data.assign(65536, 1.0f);
   // Setting the variable makes setMaterials also write terrain.png into the test folder.
   Con::setVariable("$terrainTestBmp", "1");
   EXPECT_STREQ(Con::evaluate("return TF.setMaterials(1, \"a.dml\");"), "1");
   EXPECT_TRUE(std::filesystem::exists(mFolder / "terrain.png"));
}
