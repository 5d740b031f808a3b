// The box shadow of an object for a sun, and the interior record of the
// lighting cache, with its deflated vertex colours.

#include "console/simTestFixture.h"
#include "core/memStream.h"
#include "core/zipSubStream.h"
#include "dgl/gBitmap.h"
#include "lighting/lightManager.h"
#include "lighting/sceneLighting.h"
#include "lighting/shadowVolumeBSP.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using SVPoly = ShadowVolumeBSP::SVPoly;

// Checks two lighting-cache pieces through their outputs. buildBoxShadow runs for a unit box under
// a directional sun, and the faces it keeps are matched by normal and order against a table. An
// interior chunk is then written with one light-map delta, two detail levels, and alarm colours
// equal to the normal ones. Its compressed vertex section is inflated and read word by word. The
// chunk is then read back whole, and from corrupted and truncated copies that must fail.
struct BoxCase
{
   const char* name;
   Point3F direction;
   std::vector<Point3F> faceNormals; // outward normals of the faces kept, in order
};
} // namespace

TEST(BoxShadow, FacesTurnedTowardsTheLightInTableOrder)
{
   const Box3F box(Point3F(0, 0, 0), Point3F(1, 1, 1));
   const BoxCase cases[] = {
       {"straight down: edge-on sides", {0, 0, -1}, {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}}},
       {"along the diagonal", {-1, -1, -1}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
   };
   for (const BoxCase& c : cases)
   {
      LightInfo sun;
      sun.mType = LightInfo::Vector;
      sun.mDirection = c.direction;
      sun.mDirection.normalize();
      ShadowVolumeBSP bsp;
      Vector<void*> polys;
      Vector<PlaneF> opposite, tests;
      // The identity transform and unit scale keep the face normals on the world axes, so they
      // compare directly with the table.
      SceneLighting::buildBoxShadow(box, MatrixF(true), Point3F(1, 1, 1), &sun, &bsp, polys, &opposite, tests);
      ASSERT_EQ(polys.size(), c.faceNormals.size()) << c.name;
      for (U32 i = 0; i < polys.size(); i++)
      {
         const PlaneF& plane = static_cast<SVPoly*>(polys[i])->plane;
         // The volume's own plane faces into the box.
         EXPECT_NEAR(mDot(plane, c.faceNormals[i]), -1.0f, 1e-5f) << c.name << " face " << i;
      }
      // Each kept face also yields one plane in opposite.
      EXPECT_EQ(opposite.size(), polys.size()) << c.name;
      EXPECT_FALSE(tests.empty()) << c.name;
   }
}

class InteriorChunkTest : public SimTest
{
};

TEST_F(InteriorChunkTest, RoundTripsWithOneWordPerLevelForEqualAlarmColours)
{
   SceneLighting::PersistInfo::InteriorChunk chunk;
   chunk.chunkCRC = 0xCAFE;
   chunk.detailLightMapCounts.push_back(1);
   chunk.detailLightMapCounts.push_back(0);
   chunk.lightMapIndices.push_back(2);
   // A 2 by 2 RGB bitmap holds 12 bytes; i × 20 tops out at 220, within a byte.
   GBitmap* delta = new GBitmap(2, 2, false, GBitmap::RGB);
   for (U32 i = 0; i < 12; i++)
      delta->getBits()[i] = U8(i * 20);
   chunk.lightMapDeltas.push_back(delta);
   chunk.hasAlarm = true;
   chunk.detailVertexCounts.push_back(2);
   chunk.detailVertexCounts.push_back(1);
   for (const ColorI& c : {ColorI(1, 2, 3, 4), ColorI(5, 6, 7, 8), ColorI(9, 10, 11, 12)})
   {
      chunk.normalVertexColours.push_back(c);
      chunk.alarmVertexColours.push_back(c);
   }

   // 64 KiB is far more than this chunk needs, so write cannot run out of room.
   std::vector<U8> buffer(1 << 16);
   MemStream out(U32(buffer.size()), buffer.data());
   ASSERT_TRUE(chunk.write(out));
   const U32 size = out.getPosition();

   // The vertex section after the light-map section, inflated.
   MemStream in(size, buffer.data(), true, false);
   U32 crc, lightMapSize, vertexSize;
   ASSERT_TRUE(in.read(&crc) && in.read(&lightMapSize));
   EXPECT_EQ(crc, 0xCAFEu);
   // The layout is CRC, light-map size, light-map section, vertex size, then the compressed vertex
   // section. The three 4-byte words account for the 12 in the size check.
   ASSERT_TRUE(in.setPosition(8 + lightMapSize) && in.read(&vertexSize));
   EXPECT_EQ(12 + lightMapSize + vertexSize, size);
   ZipSubRStream inflate;
   ASSERT_TRUE(inflate.attachStream(&in));
   // 1000 is only an upper bound; the position after the read gives the real inflated size.
   inflate.setUncompressedSize(1000);
   std::vector<U8> plain(1000);
   inflate.read(1000, plain.data());
   const U32 plainSize = inflate.getPosition();
   inflate.detachStream();
   // hasAlarm, 2 levels, 2 counts, level 0: 8 bytes + word 1, level 1: 4 bytes + word 1.
   ASSERT_EQ(plainSize, 4u * 4 + 8 + 4 + 4 + 4);
   // Assembles a little-endian 32-bit word from the inflated bytes.
   auto word = [&](U32 offset) { return U32(plain[offset] | plain[offset + 1] << 8 | plain[offset + 2] << 16 | plain[offset + 3] << 24); };
   EXPECT_EQ(word(0), 1u);
   EXPECT_EQ(word(4), 2u);
   // Offset 24 follows level 0's two colours (16 + 8), and offset 32 follows level 1's one colour
   // (28 + 4). The equal alarm colours are not written a second time, and each level ends in the
   // single word 1.
   EXPECT_EQ(word(24), 1u);
   EXPECT_EQ(word(32), 1u);

   SceneLighting::PersistInfo::InteriorChunk back;
   MemStream again(size, buffer.data(), true, false);
   ASSERT_TRUE(back.read(again));
   EXPECT_EQ(back.lightMapIndices.size(), 1u);
   ASSERT_EQ(back.lightMapDeltas.size(), 1u);
   EXPECT_EQ(memcmp(back.lightMapDeltas[0]->getBits(), delta->getBits(), 12), 0);
   EXPECT_TRUE(back.hasAlarm);
   ASSERT_EQ(back.alarmVertexColours.size(), 3u);
   // The alarm colours come back from the single stored copy: the third colour's blue is 11.
   EXPECT_EQ(back.alarmVertexColours[2].blue, 11);

   // Counts the bytes cannot hold fail the read.
   // The light-map detail count and the index count.
   for (U32 offset : {8u, 20u})
   {
      std::vector<U8> bad(buffer.begin(), buffer.begin() + size);
      // 2^30 entries is far beyond what the buffer holds.
      const U32 huge = 0x40000000;
      std::memcpy(&bad[offset], &huge, 4);
      MemStream badStream(size, bad.data(), true, false);
      SceneLighting::PersistInfo::InteriorChunk rejected;
      EXPECT_FALSE(rejected.read(badStream)) << offset;
   }
   // Dropping the last 3 bytes cuts into the compressed vertex section, which must also fail the
   // read.
   std::vector<U8> cut(buffer.begin(), buffer.begin() + size - 3);
   MemStream cutStream(U32(cut.size()), cut.data(), true, false);
   SceneLighting::PersistInfo::InteriorChunk truncated;
   EXPECT_FALSE(truncated.read(cutStream));
}
