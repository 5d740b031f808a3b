// Water blocks and their fluid: grid snapping, coverage from terrain
// heights, submersion, ray hits, depth fades and the network record.

#include "terrainTestFixture.h"

#include "collision/collision.h"
#include "core/bitStream.h"
#include "terrain/fluid.h"
#include "terrain/waterBlock.h"

#include <cmath>
#include <map>

using terrainTest::FileLayout;
using terrainTest::makeBytes;

namespace
{
// Heights in 1/32 units, row y column x.
std::vector<U16> heightGrid(const std::function<F32(S32 x, S32 y)>& height)
{
   std::vector<U16> grid(256 * 256);
   for (S32 y = 0; y < 256; y++)
      for (S32 x = 0; x < 256; x++)
         grid[y * 256 + x] = U16(height(x, y) * 32.0f);
   return grid;
}

void setField(SimObject* object, const char* field, const char* value, const char* index = nullptr)
{
   object->setModStaticFields(true);
   object->setDataField(gStringTable->insert(field), index, value);
}

WaterBlock* makeWater(const Point3F& position, const Point3F& scale)
{
   WaterBlock* water = new WaterBlock;
   MatrixF transform(true);
   transform.setPosition(position);
   water->setWorldTransform(transform);
   water->setObjectScale(scale);
   return water;
}

// A client water block of a server block in the same process.
struct LocalWater : WaterBlock
{
   void linkServer(NetObject* server) { mServerObject = server; }
};

struct LocalTerrain : TerrainBlock
{
   void linkServer(NetObject* server) { mServerObject = server; }
};

WaterBlock* waterGhostOf(WaterBlock* server, bool local = true)
{
   static U8 buffer[8192];
   BitStream out(buffer, sizeof(buffer));
   server->packUpdate(nullptr, WaterBlock::UpdateMask, &out);
   BitStream in(buffer, out.getPosition());
   LocalWater* client = new LocalWater;
   if (local) client->linkServer(server);
   client->setNetFlags(NetObject::GhostFlag);
   client->unpackUpdate(nullptr, &in);
   return client;
}

TerrainBlock* terrainGhostOf(TerrainBlock* server)
{
   static U8 buffer[8192];
   BitStream out(buffer, sizeof(buffer));
   server->packUpdate(nullptr, TerrainBlock::InitMask, &out);
   BitStream in(buffer, out.getPosition());
   LocalTerrain* client = new LocalTerrain;
   client->linkServer(server);
   client->setNetFlags(NetObject::GhostFlag);
   client->unpackUpdate(nullptr, &in);
   return client;
}
} // namespace

TEST(FluidTest, ConfigureSnapsToSquaresAndChoosesTheResolution)
{
   struct
   {
      const char* name;
      F32 x, y, scaleX, scaleY;
      bool highRes;
      S32 squaresX, squaresY, blocksX, blocksY, blockSize;
      F32 snappedX, snappedY;
   } cases[] = {
       {"100 x 100", 0, 0, 100, 100, true, 16, 16, 4, 4, 32, 0, 0},
       {"1100 x 40", 0, 0, 1100, 40, false, 144, 8, 18, 1, 64, 0, 0},
       {"position rounds to squares", 13, 11.9f, 32, 32, true, 4, 4, 1, 1, 32, 16, 8},
       {"negative position clamps to 0", -100, -3, 32, 32, true, 4, 4, 1, 1, 32, 0, 0},
       {"far position clamps to 2040 squares", 1e9f, 20000, 32, 32, true, 4, 4, 1, 1, 32, 16320, 16320},
       {"large sizes clamp to 256 squares", 0, 0, 5000, 3000, false, 256, 256, 32, 32, 64, 0, 0},
       {"zero scale takes one block", 0, 0, 0, -5, true, 4, 4, 1, 1, 32, 0, 0},
       {"low res zero side takes one block", 0, 0, 2000, 0, false, 256, 8, 32, 1, 64, 0, 0},
       {"low res rounds up to 8 squares", 0, 0, 1030, 100, false, 136, 16, 17, 2, 64, 0, 0},
       {"NaN is no size", NAN, NAN, NAN, NAN, true, 4, 4, 1, 1, 32, 0, 0},
   };
   for (const auto& c : cases)
   {
      Fluid fluid;
      F32 x = c.x, y = c.y, sx = c.scaleX, sy = c.scaleY;
      fluid.configure(x, y, sx, sy, 10.0f, FluidSettings());
      EXPECT_EQ(fluid.isHighRes(), c.highRes) << c.name;
      EXPECT_EQ(fluid.getSizeSquares(), Point2I(c.squaresX, c.squaresY)) << c.name;
      EXPECT_EQ(fluid.getBlockCount(), Point2I(c.blocksX, c.blocksY)) << c.name;
      EXPECT_EQ(fluid.getBlockSize(), c.blockSize) << c.name;
      EXPECT_EQ(sx, F32(c.squaresX * 8)) << c.name;
      EXPECT_EQ(sy, F32(c.squaresY * 8)) << c.name;
      EXPECT_EQ(x, c.snappedX) << c.name;
      EXPECT_EQ(y, c.snappedY) << c.name;
      // A scale that cannot divide falls back to the snapped size.
      const Point2F inverse = fluid.getInverseScale();
      EXPECT_TRUE(std::isfinite(inverse.x) && inverse.x > 0.0f) << c.name;
      EXPECT_TRUE(std::isfinite(inverse.y) && inverse.y > 0.0f) << c.name;
      EXPECT_FLOAT_EQ(inverse.x, c.scaleX > 0.0f ? 1.0f / c.scaleX : 1.0f / sx) << c.name;
   }
}

TEST(FluidTest, DetailFallsOffBetween75And150Units)
{
   const F32 cases[][2] = {{0, 1}, {74.9f, 1}, {75, 1}, {112.5f, 0.5f}, {150, 0}, {151, 0}, {1e6f, 0}};
   for (const auto& c : cases)
      EXPECT_FLOAT_EQ(Fluid::detailFactor(c[0]), c[1]) << c[0];
}

TEST(FluidTest, CoverageFollowsTheTerrainAndWetEdgesCanBeRemoved)
{
   // A 256-unit area (32 squares, 8 blocks a side) at grid (0, 0) on high
   // ground (100), with a lake reaching its left edge and an enclosed pond.
   auto lake = [](S32 x, S32 y) { return x <= 6 && y >= 10 && y <= 14; };
   auto pond = [](S32 x, S32 y) { return x >= 18 && x <= 22 && y >= 18 && y <= 22; };
   const std::vector<U16> heights =
       heightGrid([&](S32 x, S32 y) { return lake(x, y) || pond(x, y) ? 0.0f : 100.0f; });

   for (bool removeWetEdges : {false, true})
   {
      Fluid fluid;
      FluidSettings settings;
      settings.removeWetEdges = removeWetEdges;
      F32 x = 0, y = 0, sx = 256, sy = 256;
      fluid.configure(x, y, sx, sy, 10.0f, settings);
      // Before any terrain the whole area holds liquid.
      EXPECT_TRUE(fluid.isCovered(1.0f, 1.0f));
      EXPECT_TRUE(fluid.isCovered(255.0f, 255.0f));
      fluid.setTerrainHeights(heights.data());
      EXPECT_FALSE(fluid.isCovered(1.0f, 1.0f));
      // Pond squares 18..22 lie in blocks 4 and 5 (squares 16..19, 20..23).
      EXPECT_TRUE(fluid.isCovered(20.0f * 8, 20.0f * 8)) << removeWetEdges;
      EXPECT_TRUE(fluid.isBlockWet(5, 5)) << removeWetEdges;
      EXPECT_EQ(fluid.isCovered(2.0f * 8, 12.0f * 8), !removeWetEdges);
      EXPECT_EQ(fluid.isBlockWet(0, 3), !removeWetEdges);
      // Past the area, and at 2048 from its origin, nothing is covered.
      EXPECT_FALSE(fluid.isCovered(-1.0f, 20.0f * 8));
      EXPECT_FALSE(fluid.isCovered(2048.0f, 20.0f * 8));
   }

   // The wave half-height counts: terrain at 10.4 lies under a surface of
   // 10 with waves of magnitude 1.
   Fluid fluid;
   F32 x = 0, y = 0, sx = 64, sy = 64;
   fluid.configure(x, y, sx, sy, 10.0f, FluidSettings());
   const std::vector<U16> shallow = heightGrid([](S32, S32) { return 10.4f; });
   fluid.setTerrainHeights(shallow.data());
   EXPECT_TRUE(fluid.isCovered(8.0f, 8.0f));

   // A terrain whose corner is elsewhere is sampled where it lies: grid
   // square 4 is that terrain's square 0 here.
   const std::vector<U16> column = heightGrid([](S32 x, S32) { return x == 0 ? 0.0f : 100.0f; });
   F32 cx = 0, cy = 0, csx = 128, csy = 128;
   fluid.configure(cx, cy, csx, csy, 10.0f, FluidSettings());
   fluid.setTerrainHeights(column.data(), Point2F(32.0f, 0.0f), 8.0f);
   EXPECT_TRUE(fluid.isCovered(33.0f, 8.0f));
   EXPECT_FALSE(fluid.isCovered(100.0f, 8.0f));
}

TEST(FluidTest, BlocksTessellateByDistanceFromTheEye)
{
   // Without GL the frame still builds its arrays; an eye far above makes
   // every block a four-triangle fan, one at the surface a full grid.
   Fluid fluid;
   F32 x = 0, y = 0, sx = 32, sy = 32;
   fluid.configure(x, y, sx, sy, 0.0f, FluidSettings());
   const PlaneF open(0.0f, 0.0f, 1.0f, 1e9f);
   const PlaneF planes[5] = {open, open, open, open, open};
   fluid.setFrustumPlanes(planes, open);
   fluid.setEyePosition(Point3F(16.0f, 16.0f, 5000.0f));
   fluid.render();
   // The arrays keep the frame's last batch.
   EXPECT_EQ(Fluid::getVertices().size(), 9u * 5); // the 3 x 3 repeats
   EXPECT_EQ(Fluid::getIndices().size(), 9u * 4 * 3);
   fluid.setEyePosition(Point3F(16.0f, 16.0f, 1.0f));
   fluid.render();
   // The eye's block at full detail; the neighbouring repeats are 2048 away.
   EXPECT_EQ(Fluid::getVertices().size(), 25u + 8 * 5);
   EXPECT_EQ(Fluid::getIndices().size(), (32u + 8 * 4) * 3);
}

TEST(FluidTest, BlocksOfDifferentDetailMeetWithoutCracks)
{
   // An eye near one corner of a 256-unit lake: blocks at full, morphed,
   // fanned and flat detail side by side. Every grid point shared by two
   // blocks must come out the same in both (up to rounding: the edge is
   // walked from opposite ends).
   Fluid fluid;
   F32 x = 0, y = 0, sx = 256, sy = 256;
   fluid.configure(x, y, sx, sy, 0.0f, FluidSettings());
   const PlaneF open(0.0f, 0.0f, 1.0f, 1e9f);
   const PlaneF planes[5] = {open, open, open, open, open};
   fluid.setFrustumPlanes(planes, open);
   fluid.setEyePosition(Point3F(70.0f, 50.0f, 3.0f));
   fluid.render();

   const Vector<FluidVertex>& vertices = Fluid::getVertices();
   std::map<std::pair<F32, F32>, const FluidVertex*> seen;
   U32 shared = 0, morphed = 0;
   for (const FluidVertex& v : vertices)
   {
      const F32 flatZ = 0.25f * (std::sin(0.05f * v.position.x) + std::sin(0.05f * v.position.y));
      if (std::fabs(v.position.z - flatZ) > 1e-4f) morphed++;
      auto found = seen.emplace(std::make_pair(v.position.x, v.position.y), &v);
      if (found.second) continue;
      shared++;
      const FluidVertex& other = *found.first->second;
      EXPECT_NEAR(v.position.z, other.position.z, 1e-5f) << v.position.x << "," << v.position.y;
      EXPECT_NEAR(v.envCoord.x, other.envCoord.x, 1e-5f) << v.position.x << "," << v.position.y;
      EXPECT_NEAR(v.envCoord.y, other.envCoord.y, 1e-5f) << v.position.x << "," << v.position.y;
   }
   EXPECT_GT(shared, 100u);
   EXPECT_GT(morphed, 10u);
   // Every index names a vertex of the batch.
   for (U16 index : Fluid::getIndices())
      ASSERT_LT(index, vertices.size());
}

TEST_F(TerrainTest, WaterSnapsCoversAndAnswersPointsAndRays)
{
   WaterBlock* water = makeWater(Point3F(-1024, -1024, 10), Point3F(2048, 2048, 5));
   ASSERT_TRUE(water->registerObject());
   EXPECT_FLOAT_EQ(water->getSurfaceHeight(), 15.0f);
   EXPECT_EQ(water->getFluid().getSizeSquares(), Point2I(256, 256));
   for (S32 by = 0; by < 32; by++)
      for (S32 bx = 0; bx < 32; bx++)
         ASSERT_TRUE(water->getFluid().isBlockWet(bx, by)) << bx << "," << by;

   struct
   {
      Point3F point;
      bool submerged;
   } points[] = {{{0, 0, 15}, true},          {{0, 0, 15.001f}, false},
                 {{-1024, -1024, -50}, true}, {{1023.9f, 1023.9f, 0}, true},
                 {{1024, 0, 0}, false},       {{-1025, 0, 0}, false}};
   for (const auto& p : points)
      EXPECT_EQ(water->isPointSubmerged(p.point), p.submerged) << p.point.x << " " << p.point.z;

   struct
   {
      F32 startZ, endZ;
      bool hit;
      F32 t;
   } rays[] = {
       {2, 0, true, 0.5f}, {2, 1.5f, false, 0}, {0, 2, true, 0.5f}, {1, 1, false, 0}, {-1, 0.5f, false, 0}};
   for (const auto& r : rays)
   {
      RayInfo info;
      EXPECT_EQ(water->castRay(Point3F(0.5f, 0.5f, r.startZ), Point3F(0.5f, 0.5f, r.endZ), &info), r.hit)
          << r.startZ;
      if (!r.hit) continue;
      EXPECT_FLOAT_EQ(info.t, r.t);
      EXPECT_EQ(info.object, water);
      EXPECT_EQ(info.normal, Point3F(0, 0, 1));
      EXPECT_EQ(info.point, Point3F(0.5f, 0.5f, 1));
   }
   // Through the container, in world space.
   RayInfo info;
   ASSERT_TRUE(
       gServerContainer.castRay(Point3F(5, 5, 25), Point3F(5, 5, 5), WaterBlock::WaterObjectType, &info));
   EXPECT_FLOAT_EQ(info.t, 0.5f);
   EXPECT_FLOAT_EQ(info.point.z, 15.0f);

   // Moving and scaling snap again.
   water->setObjectScale(Point3F(100, 100, 1));
   EXPECT_EQ(water->getScale(), Point3F(128, 128, 1));
   water->setPosition(Point3F(-1000, 3, 2));
   EXPECT_EQ(water->getTransformPosition(), Point3F(-1000, 0, 2));
   EXPECT_FLOAT_EQ(water->getSurfaceHeight(), 3.0f);
   water->deleteObject();
}

TEST_F(TerrainTest, LiquidTypesAndTheirWaterness)
{
   struct
   {
      const char* label;
      S32 type;
      bool water;
   } cases[] = {{"Water", 0, true},         {"OceanWater", 1, true}, {"RiverWater", 2, true},
                {"StagnantWater", 3, true}, {"Lava", 4, false},      {"HotLava", 5, false},
                {"CrustyLava", 6, false},   {"Quicksand", 7, false}};
   WaterBlock* water = new WaterBlock;
   EXPECT_EQ(water->getLiquidType(), WaterBlock::OceanWater);
   for (const auto& c : cases)
   {
      setField(water, "liquidType", c.label);
      EXPECT_EQ(water->getLiquidType(), c.type) << c.label;
      EXPECT_EQ(WaterBlock::isWater(c.type), c.water) << c.label;
   }
   EXPECT_FALSE(WaterBlock::isWater(-1));
   EXPECT_FALSE(WaterBlock::isWater(8));
   delete water;
}

TEST_F(TerrainTest, DepthFadesFollowTheDepthBelowTheSurface)
{
   WaterBlock* water = new WaterBlock;
   // Defaults: ShoreDepth 20, DepthGradient 1, MinAlpha 0.03, MaxAlpha 1.
   struct
   {
      F32 depth;
      U8 first, second;
   } cases[] = {{-5, 7, 7},     {0, 7, 7},    {10, 131, 131}, {20, 255, 247},
                {30, 255, 123}, {40, 255, 0}, {1e30f, 255, 0}};
   for (const auto& c : cases)
   {
      EXPECT_EQ(water->depthFadeAlpha(c.depth, false), c.first) << c.depth;
      EXPECT_EQ(water->depthFadeAlpha(c.depth, true), c.second) << c.depth;
   }
   // Out-of-range alphas and a zero gradient stay bytes.
   setField(water, "MaxAlpha", "3");
   setField(water, "MinAlpha", "-1");
   setField(water, "DepthGradient", "0");
   EXPECT_EQ(water->depthFadeAlpha(-1, false), 0);
   EXPECT_EQ(water->depthFadeAlpha(25, false), 255);
   delete water;
}

TEST_F(TerrainTest, ClientBuildsDepthFadesFromTheTerrainAndTheRecordRoundTrips)
{
   // Flat terrain at 0 with one empty square; the surface 20 above it is
   // exactly ShoreDepth deep.
   FileLayout layout;
   layout.height = [](S32 x, S32 y) { return U16(x >= 200 && y >= 200 ? 40 * 32 : 0); };
   addFile("t/flat.ter", makeBytes(layout));
   TerrainBlock* serverTerrain = addBlock("t/flat.ter");
   ASSERT_NE(serverTerrain, nullptr);
   serverTerrain->getFile()->mMaterialMap[terrIndex(10, 10)].flags |= SquareMaterial::Empty;
   serverTerrain->rebuildEmptyGrid();
   TerrainBlock* clientTerrain = terrainGhostOf(serverTerrain);
   ASSERT_TRUE(clientTerrain->registerObject());
   clientTerrain->getFile()->mMaterialMap[terrIndex(10, 10)].flags |= SquareMaterial::Empty;
   clientTerrain->rebuildEmptyGrid();

   WaterBlock* server = makeWater(Point3F(-1024, -1024, 10), Point3F(2048, 2048, 10));
   const char* fields[][2] = {{"liquidType", "Quicksand"},
                              {"density", "2.5"},
                              {"viscosity", "3"},
                              {"waveMagnitude", "0"},
                              {"ShoreDepth", "20"},
                              {"specularPower", "9"},
                              {"surfaceTexture", "water/surface"},
                              {"removeWetEdges", "1"}};
   for (const auto& f : fields)
      setField(server, f[0], f[1]);
   setField(server, "submergeTexture", "water/under", "1");
   messages().clear();
   ASSERT_TRUE(server->registerObject());
   // A client of a remote server could not add the water with it: the
   // server does not send it.
   EXPECT_TRUE(printed("WaterBlock::onAdd - cannot send the file name 'water/under'; keeping ''."));
   EXPECT_EQ(server->getTerrain(), serverTerrain);
   // The raised corner (squares 200 and up) stands out of the water; with
   // removeWetEdges the border-touching sea clears, the whole area here.
   EXPECT_FALSE(server->isPointSubmerged(Point3F(0, 0, 0)));

   WaterBlock* client = waterGhostOf(server);
   EXPECT_EQ(client->getLiquidType(), WaterBlock::Quicksand);
   EXPECT_FLOAT_EQ(client->getDensity(), 2.5f);
   EXPECT_FLOAT_EQ(client->getViscosity(), 3.0f);
   EXPECT_STREQ(client->getTextureName(WaterBlock::SurfaceName), "water/surface");
   EXPECT_STREQ(client->getTextureName(WaterBlock::Submerge2Name), "");
   client->setTextureName(WaterBlock::Submerge2Name, "water/under");
   EXPECT_FLOAT_EQ(client->getSurfaceHeight(), 20.0f);
   // A local client goes on without its submerge texture.
   ASSERT_TRUE(client->registerObject());
   EXPECT_EQ(client->getTerrain(), clientTerrain);
   GBitmap* fade1 = client->getDepthFade(0);
   GBitmap* fade2 = client->getDepthFade(1);
   ASSERT_NE(fade1, nullptr);
   ASSERT_NE(fade2, nullptr);
   // Texel (i, j) samples 4 units a step: (100, 100) lies at square 50.
   EXPECT_EQ(fade1->getAddress(100, 100)[3], 255);
   EXPECT_EQ(fade2->getAddress(100, 100)[3], 247);
   EXPECT_EQ(fade1->getAddress(100, 100)[0], 255);
   // Above the surface: MinAlpha; the empty square: clear.
   EXPECT_EQ(fade1->getAddress(450, 450)[3], 7);
   EXPECT_EQ(fade1->getAddress(21, 21)[3], 0);
   EXPECT_EQ(fade1->getAddress(21, 21)[0], 255);
   client->deleteObject();

   // A client of a remote server cannot go on without it.
   WaterBlock* remote = waterGhostOf(server, false);
   remote->setTextureName(WaterBlock::Submerge2Name, "water/under");
   messages().clear();
   EXPECT_FALSE(remote->registerObject());
   EXPECT_TRUE(printed("WaterBlock::onAdd - missing submerge texture 'water/under'."));
   delete remote;
   server->deleteObject();
   clientTerrain->deleteObject();
   serverTerrain->deleteObject();
}

TEST_F(TerrainTest, BadLiquidTypesAndUnsafeNamesFromTheServerAreRefused)
{
   // The record as a server would write it, with a type past Quicksand.
   U8 buffer[2048];
   BitStream out(buffer, sizeof(buffer));
   out.writeFlag(true);
   MatrixF transform(true);
   transform.setPosition(Point3F(-1024, -1024, 0));
   out.writeTransform(transform);
   for (F32 s : {64.0f, 64.0f, 5.0f})
      out.write(s);
   const char* names[7] = {"../x.png", "", "c:/env.png", "", "", "/abs/under.png", ""};
   for (const char* name : names)
      out.writeString(name);
   out.write(S32(9));
   for (F32 v : {1.0f, 15.0f, 1.0f, 0.75f, 0.4f})
      out.write(v);
   out.write(U8(0));
   out.writeFlag(false);
   out.write(U8(1));
   for (U32 i = 0; i < 12; i++)
      out.write(1.0f);
   for (U32 i = 0; i < 4; i++)
      out.write(U8(255));
   out.write(6.0f);
   out.writeFlag(false);

   BitStream in(buffer, out.getPosition());
   LocalWater* client = new LocalWater;
   client->setNetFlags(NetObject::GhostFlag);
   messages().clear();
   client->unpackUpdate(nullptr, &in);
   EXPECT_TRUE(printed("WaterBlock::unpackUpdate - liquid type 9 out of range."));
   EXPECT_EQ(client->getLiquidType(), WaterBlock::OceanWater);
   EXPECT_FLOAT_EQ(client->getSurfaceHeight(), 5.0f);
   // A remote client refuses the unsafe submerge name like a missing file.
   EXPECT_FALSE(client->registerObject());
   EXPECT_TRUE(printed("WaterBlock::loadTextures - unsafe texture name '/abs/under.png' refused."));
   EXPECT_TRUE(printed("WaterBlock::onAdd - missing submerge texture '/abs/under.png'."));
   delete client;
}

TEST_F(TerrainTest, WireFrameTogglePrintsItsState)
{
   WaterBlock* water = makeWater(Point3F(0, 0, 0), Point3F(64, 64, 1));
   ASSERT_TRUE(water->registerObject("Lake"));
   messages().clear();
   Con::evaluate("Lake.toggleWireFrame();");
   EXPECT_TRUE(water->getFluid().isWireFrame());
   Con::evaluate("Lake.toggleWireFrame();");
   EXPECT_FALSE(water->getFluid().isWireFrame());
   EXPECT_TRUE(printed("WaterBlock wire frame ENABLED"));
   EXPECT_TRUE(printed("WaterBlock wire frame DISABLED"));
   water->deleteObject();
}

// Ripple time is divided by DistortTime and the depth fade's exponent is 1
// over DepthGradient: values at or below 0 are raised on the server (with a
// warning), again after an editor change, and on a client that is sent them.
TEST_F(TerrainTest, RippleTimeAndDepthGradientDivisorsAreRaised)
{
   struct
   {
      const char* field;
      const char* value;
      const char* kept; // on the server after add
      const char* warning;
   } cases[] = {
       {"DistortTime", "0", "0.01", "WaterBlock::onAdd - DistortTime of 0 raised to 0.01."},
       {"DistortTime", "-2", "0.01", "WaterBlock::onAdd - DistortTime of -2 raised to 0.01."},
       {"DepthGradient", "0", "0.01", "WaterBlock::onAdd - DepthGradient of 0 raised to 0.01."},
       {"DepthGradient", "-0.5", "0.01", "WaterBlock::onAdd - DepthGradient of -0.5 raised to 0.01."},
       {"DistortTime", "0.25", "0.25", nullptr},
       {"DepthGradient", "3", "3", nullptr},
   };
   for (const auto& c : cases)
   {
      const std::string label = std::string(c.field) + " " + c.value;
      const InternedString field = gStringTable->insert(c.field);
      WaterBlock* server = makeWater(Point3F(0, 0, 0), Point3F(64, 64, 1));
      setField(server, c.field, c.value);
      messages().clear();
      ASSERT_TRUE(server->registerObject()) << label;
      EXPECT_STREQ(server->getDataField(field, nullptr), c.kept) << label;
      if (c.warning)
      {
         EXPECT_TRUE(printed(c.warning)) << label;
      }
      else
      {
         EXPECT_TRUE(messages().empty()) << label;
      }

      // Set after add and applied in the editor.
      setField(server, c.field, "0");
      messages().clear();
      server->inspectPostApply();
      EXPECT_STREQ(server->getDataField(field, nullptr), "0.01") << label;
      EXPECT_TRUE(printed(std::string("WaterBlock::inspectPostApply - ") + c.field + " of 0 raised to 0.01."))
          << label;

      // Sent as 0 by a server that did not check them.
      setField(server, "DistortTime", "0");
      setField(server, "DepthGradient", "0");
      WaterBlock* client = waterGhostOf(server);
      EXPECT_EQ(client->getDistortTime(), WaterBlock::MinDistortTime) << label;
      EXPECT_EQ(client->getDepthGradient(), WaterBlock::MinDepthGradient) << label;
      Fluid& fluid = client->getFluid();
      const PlaneF open(0.0f, 0.0f, 1.0f, 1e9f);
      const PlaneF planes[5] = {open, open, open, open, open};
      fluid.setFrustumPlanes(planes, open);
      fluid.setEyePosition(Point3F(1056.0f, 1056.0f, 5.0f));
      fluid.render();
      ASSERT_FALSE(Fluid::getVertices().empty()) << label;
      for (const FluidVertex& v : Fluid::getVertices())
         ASSERT_TRUE(std::isfinite(v.surfaceCoord.x) && std::isfinite(v.surfaceCoord.y) &&
                     std::isfinite(v.shoreCoord.x) && std::isfinite(v.envCoord.x) &&
                     std::isfinite(v.envCoord.y))
             << label;
      delete client;
      server->deleteObject();
   }
}
