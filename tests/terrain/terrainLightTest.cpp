// The terrain light map: sun, ambient and self-shadowing, wrapping across
// the repeating terrain.

#include "terrainTestFixture.h"

#include "core/bitStream.h"
#include "core/color.h"

using terrainTest::FileLayout;
using terrainTest::makeBytes;

namespace
{
const ColorF SunColour(0.8f, 0.8f, 0.8f, 1.0f);
const ColorF AmbientColour(0.35f, 0.35f, 0.35f, 1.0f);

struct LitClientBlock : TerrainBlock
{
   // The client block is linked to the server block by hand, without a connection.
   void linkServer(NetObject* server) { mServerObject = server; }
};

U16 pixel(const TerrainBlock* block, S32 x, S32 y)
{
   // The light map is 512 by 512, two pixels per square. The coordinates wrap, and each pixel is
   // read as 16 bits.
   return *reinterpret_cast<const U16*>(block->getLightMap()->getAddress(x & 511, y & 511));
}

U32 red(U16 value)
{
   // This returns the 5-bit field at bits 1..5.
   return (value >> 1) & 31;
}
} // namespace

class TerrainLightTest : public TerrainTest
{
protected:
   TerrainBlock* mServer = nullptr;
   TerrainBlock* mClient = nullptr;

   void makeBlocks(std::function<U16(S32, S32)> height)
   {
      FileLayout layout;
      // The layout has no material names.
      layout.names = {};
      layout.height = std::move(height);
      addFile("t/light.ter", makeBytes(layout));
      mServer = addBlock("t/light.ter");
      ASSERT_NE(mServer, nullptr);
      U8 buffer[1024];
      BitStream out(buffer, sizeof(buffer));
      // The server's initial update is packed and unpacked into a ghost client, which is the block
      // that gets a light map.
      mServer->packUpdate(nullptr, TerrainBlock::InitMask, &out);
      BitStream in(buffer, out.getPosition());
      LitClientBlock* client = new LitClientBlock;
      client->linkServer(mServer);
      client->setNetFlags(NetObject::GhostFlag);
      client->unpackUpdate(nullptr, &in);
      ASSERT_TRUE(client->registerObject());
      mClient = client;
   }

   void TearDown() override
   {
      if (mClient) mClient->deleteObject();
      if (mServer) mServer->deleteObject();
      // The generate level is reset so later tests start from level 0.
      Con::setVariable("$pref::sceneLighting::terrainGenerateLevel", "0");
      TerrainTest::TearDown();
   }
};

TEST_F(TerrainLightTest, FlatTerrainGetsSunAndAmbientInEveryField)
{
   makeBlocks([](S32, S32) { return U16(3200); });
   for (const char* level : {"0", "1"})
   {
      Con::setVariable("$pref::sceneLighting::terrainGenerateLevel", level);
      // The map is cleared first, so every pixel compared must have been written.
      std::memset(mClient->getLightMap()->getBits(), 0, 512 * 512 * 2);
      mClient->lightTerrain(SunColour, AmbientColour, Point3F(0.5f, 0.5f, -0.5f));
      // 0.35 + 0.8 x 0.5 = 0.75: 23 of 31 in each field, bit 0 set.
      const U16 expected = U16((23 << 11) | (23 << 6) | (23 << 1) | 1);
      U32 wrong = 0;
      for (S32 y = 0; y < 512; y++)
         for (S32 x = 0; x < 512; x++)
            wrong += pixel(mClient, x, y) != expected ? 1 : 0;
      EXPECT_EQ(wrong, 0u) << level;
   }
}

TEST_F(TerrainLightTest, StraightDownLightAndServerBlocksAreLeftAlone)
{
   makeBlocks([](S32, S32) { return U16(3200); });
   // The 0x5A fill must survive untouched.
   std::memset(mClient->getLightMap()->getBits(), 0x5A, 512 * 512 * 2);
   mClient->lightTerrain(SunColour, AmbientColour, Point3F(0.0f, 0.0f, -1.0f));
   EXPECT_EQ(pixel(mClient, 100, 100), 0x5A5A);
   // The server block has no light map.
   EXPECT_EQ(mServer->getLightMap(), nullptr);
   mServer->lightTerrain(SunColour, AmbientColour, Point3F(0.5f, 0.5f, -0.5f)); // nothing to write, no crash
}

TEST_F(TerrainLightTest, GenerateLevelIsClampedToFour)
{
   struct
   {
      const char* value;
      S32 level;
   } cases[] = {{"7", 4}, {"-2", 0}, {"2", 2}, {"", 0}};
   for (const auto& c : cases)
   {
      Con::setVariable("$pref::sceneLighting::terrainGenerateLevel", c.value);
      EXPECT_EQ(terrainGenerateLevel(), c.level) << c.value;
   }
}

TEST_F(TerrainLightTest, RidgeShadowsTheSquaresBehindItAndWrapsAround)
{
   // A tall ridge along x = 250..251 (grid points), light travelling +x, down.
   makeBlocks([](S32 x, S32) { return U16(x == 250 || x == 251 ? 32 * 300 : 0); });
   // The second direction adds a y drift, which must not change the shadow along the row.
   for (const Point3F& direction : {Point3F(1.0f, 0.0f, -0.5f), Point3F(1.0f, 0.2f, -0.5f)})
   {
      mClient->lightTerrain(SunColour, AmbientColour, direction);
      // Ambient alone is 0.35 x 31 = 10; lit flat ground 0.35 + 0.8 x 0.5 = 23.
      const S32 row = 200;
      // Light-map pixel 2 * x is square x.
      EXPECT_EQ(red(pixel(mClient, 2 * 200, row)), 23u); // far in front of the ridge
      // Behind the ridge (x 252.. and, wrapping, 0..): the ridge (300 units
      // high, light dropping 0.5 a unit of x) shades 600 units = 75 squares.
      EXPECT_EQ(red(pixel(mClient, 2 * 254, row)), 10u);
      // The shadow runs past square 255 and onto square 5 of the same copy, because the terrain
      // repeats.
      EXPECT_EQ(red(pixel(mClient, 2 * 5, row)), 10u) << "the shadow crosses the far edge";
      EXPECT_EQ(red(pixel(mClient, 2 * 60, row)), 10u);
      EXPECT_EQ(red(pixel(mClient, 2 * 100, row)), 23u);
   }
   // Light from the other side: the shadow falls towards smaller x.
   mClient->lightTerrain(SunColour, AmbientColour, Point3F(-1.0f, 0.0f, -0.5f));
   // With light travelling towards -x, square 240 lies behind the ridge and square 100 lies beyond
   // the shadow's reach.
   EXPECT_EQ(red(pixel(mClient, 2 * 240, 50)), 10u);
   EXPECT_EQ(red(pixel(mClient, 2 * 100, 50)), 23u);
}
