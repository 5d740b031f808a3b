// Foliage placement on client copies over a generated terrain with a lake
// and box surfaces: repeatability from the seed, the ring and its heading,
// the cell tree, the surface restrictions and the refusals.

#include "../../terrain/terrainTestFixture.h"

#include <cmath>
#include <functional>
#include <string>

#include "console/simSet.h"
#include "editors/missionEditing.h"
#include "game/fx/fxFoliageReplicator.h"
#include "terrain/waterBlock.h"

#include "replicatorWorld.h"

namespace
{
// Object type masks given to SurfaceBoxes and SlopeSurface, so placement sees each surface as
// terrain, interior or static shape.
const U32 TerrainType = 0x4;
const U32 InteriorType = 0x8;
const U32 StaticShapeType = 0x1000001;

// Exposes mServerObject so a hand-made client copy links back to its server block.
struct LocalTerrain : TerrainBlock
{
   void linkServer(NetObject* server) { mServerObject = server; }
};

struct LocalWater : WaterBlock
{
   void linkServer(NetObject* server) { mServerObject = server; }
};

// Packs the server's state for mask into a static 8 KB buffer, then unpacks it into a new Client.
// The read stream is sized to exactly what was written. The server link and GhostFlag are set
// before unpackUpdate. The copy is returned unregistered, and the caller registers it and owns it.
// The buffer is shared by all calls.
template <class Client, class Server> Client* linkedCopyOf(Server* server, U32 mask)
{
   static U8 buffer[8192];
   BitStream out(buffer, sizeof(buffer));
   server->packUpdate(nullptr, mask, &out);
   BitStream in(buffer, out.getPosition());
   Client* client = new Client;
   client->linkServer(server);
   client->setNetFlags(NetObject::GhostFlag);
   client->unpackUpdate(nullptr, &in);
   return client;
}

struct Placed
{
   Point3F foot;
   F32 width, height;
   bool flipped;
   // Exact float comparison: the same seed must give bit-identical feet and sizes.
   bool operator==(const Placed& o) const
   {
      return foot == o.foot && width == o.width && height == o.height && flipped == o.flipped;
   }
};

std::vector<Placed> placedOf(const fxFoliageReplicator* replicator)
{
   std::vector<Placed> out;
   for (const FoliageBillboard* b : replicator->getBillboards())
      out.push_back({b->transform.getPosition(), b->width, b->height, b->flipped});
   return out;
}

size_t countPrinted(const std::string& text)
{
   size_t n = 0;
   // Counts exact matches only, so the same warning issued n times gives n.
   for (const CapturedMessage& m : ConsoleTest::messages())
      n += m.text == text;
   return n;
}

bool printedStart(const std::string& prefix)
{
   // rfind at position 0 is a prefix test, used where a message ends in values that vary, such as
   // the time.
   for (const CapturedMessage& m : ConsoleTest::messages())
      if (m.text.rfind(prefix, 0) == 0) return true;
   return false;
}
} // namespace

class FoliagePlacementTest : public TerrainTest
{
protected:
   // Objects are deleted in reverse of creation, so later objects go before the ones created
   // earlier. The terrain server, created first, goes last.
   std::vector<SimObject*> mObjects; // deleted last-first
   SurfaceBoxes mBoxes;

   void SetUp() override
   {
      TerrainTest::SetUp();
      // Domes between flat cross-shaped valleys; the world origin is flat.
      call({"makeTestTerrain", "t/hills"});
      gResourceManager->addPath(mFolder.string().c_str());
      TerrainBlock* server = addBlock("t/hills.ter");
      ASSERT_NE(server, nullptr);
      mObjects.push_back(server);
      // The terrain also gets a registered client copy, linked to its server through LocalTerrain.
      TerrainBlock* client = linkedCopyOf<LocalTerrain>(server, TerrainBlock::InitMask);
      ASSERT_TRUE(client->registerObject());
      mObjects.push_back(client);
   }

   void TearDown() override
   {
      mBoxes.clear();
      for (auto it = mObjects.rbegin(); it != mObjects.rend(); ++it)
         (*it)->deleteObject();
      TerrainTest::TearDown();
   }

   // A registered server replicator with a texture name and the changes.
   fxFoliageReplicator* makeServer(const std::function<void(fxFoliageReplicator*)>& setup,
                                   const MatrixF& transform = MatrixF(true))
   {
      fxFoliageReplicator* server = new fxFoliageReplicator;
      server->mFoliageFile = gStringTable->insert("foliage/grass.png");
      // A fixed seed makes every layout in these tests repeatable.
      server->mSeed = 4242;
      setup(server);
      // The transform is set before registration so it is part of the state packed for client
      // copies.
      server->setWorldTransform(transform);
      EXPECT_TRUE(server->registerObject());
      mObjects.push_back(server);
      return server;
   }

   // A registered client copy of server; placed when start.
   fxFoliageReplicator* makeClient(fxFoliageReplicator* server, bool start = true)
   {
      fxFoliageReplicator* client = clientCopyOf(server, fxFoliageReplicator::ReplicationMask);
      EXPECT_TRUE(client->registerObject());
      mObjects.push_back(client);
      // Passing false leaves the copy waiting for StartFoliageReplication, or for the mission
      // editor to start it.
      if (start) client->beginReplication();
      return client;
   }

   fxFoliageReplicator* placeWith(const std::function<void(fxFoliageReplicator*)>& setup,
                                  const MatrixF& transform = MatrixF(true))
   {
      return makeClient(makeServer(setup, transform));
   }

   // A lake over (16, 16) .. (48, 48), bed at 0, surface at 10.
   void addLake()
   {
      WaterBlock* server = new WaterBlock;
      server->setWorldTransform(MatrixF(true));
      // Position (16, 16, 0) with scale (32, 32, 10) spans (16, 16) to (48, 48) and puts the
      // surface at 10.
      server->setPosition(Point3F(16, 16, 0));
      server->setObjectScale(Point3F(32, 32, 10));
      ASSERT_TRUE(server->registerObject());
      mObjects.push_back(server);
      // The water also gets a registered client copy, linked to its server through LocalWater.
      WaterBlock* client = linkedCopyOf<LocalWater>(server, WaterBlock::UpdateMask);
      ASSERT_TRUE(client->registerObject());
      mObjects.push_back(client);
   }
};

TEST_F(FoliagePlacementTest, TheSameSeedGivesTheSameBillboardsOnEveryCopyAndRebuild)
{
   fxFoliageReplicator* server = makeServer(
       [](fxFoliageReplicator* r)
       {
          r->mFoliageCount = 40;
          r->mOuterRadiusX = 60;
          r->mOuterRadiusY = 30;
          r->mCullResolution = 8;
          r->mFixAspectRatio = false;
       });
   // The server only holds settings; billboards exist only on client copies.
   EXPECT_TRUE(server->getBillboards().empty()) << "the server holds no billboards";
   fxFoliageReplicator* first = makeClient(server);
   fxFoliageReplicator* second = makeClient(server);
   const std::vector<Placed> placed = placedOf(first);
   ASSERT_EQ(placed.size(), 40u);
   EXPECT_EQ(placedOf(second), placed);
   bool someFlipped = false, someUpright = false;
   // Both billboard orientations must occur, and every size must stay within 1..5 in height and
   // 1..3 in width.
   for (const Placed& p : placed)
   {
      (p.flipped ? someFlipped : someUpright) = true;
      EXPECT_GE(p.height, 1.0f);
      EXPECT_LE(p.height, 5.0f);
      EXPECT_GE(p.width, 1.0f);
      EXPECT_LE(p.width, 3.0f);
   }
   EXPECT_TRUE(someFlipped && someUpright);

   // A further update rebuilds from scratch, to the same layout.
   sendUpdate(server, first, fxFoliageReplicator::ReplicationMask);
   EXPECT_EQ(placedOf(first), placed);
   // Another seed, another layout.
   server->mSeed = 7;
   sendUpdate(server, first, fxFoliageReplicator::ReplicationMask);
   EXPECT_NE(placedOf(first), placed);
}

TEST_F(FoliagePlacementTest, TheRingLiesAroundTheReplicatorAndTurnsWithIt)
{
   // A circle of radius 10 with every size at its maximum.
   fxFoliageReplicator* circle = placeWith(
       [](fxFoliageReplicator* r)
       {
          // Equal inner and outer radii put every foot at distance 10. mFixSizeToMax makes every
          // width and height 5.
          r->mInnerRadiusX = r->mInnerRadiusY = r->mOuterRadiusX = r->mOuterRadiusY = 10;
          r->mCullResolution = 8;
          r->mFoliageCount = 30;
          r->mFixSizeToMax = true;
       });
   ASSERT_EQ(circle->getBillboards().size(), 30u);
   for (const FoliageBillboard* b : circle->getBillboards())
   {
      const Point3F p = b->transform.getPosition();
      EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 10.0f, 1e-3f);
      EXPECT_NEAR(p.z, 0.0f, 1e-3f) << "the flat ground at the origin";
      EXPECT_EQ(b->width, 5.0f);
      EXPECT_EQ(b->height, 5.0f);
   }

   // An ellipse 40 by 8 at (20, -20), unturned and turned 90 degrees.
   struct
   {
      const char* name;
      F32 angle;
      F32 maxAlongX, maxAlongY;
   } cases[] = {{"unturned", 0.0f, 40.0f, 8.0f}, {"turned 90", F32(M_PI) / 2, 8.0f, 40.0f}};
   for (const auto& c : cases)
   {
      const Point3F centre(20, -20, 0);
      fxFoliageReplicator* ring = placeWith(
          [](fxFoliageReplicator* r)
          {
             r->mOuterRadiusX = 40;
             r->mOuterRadiusY = 8;
             r->mCullResolution = 8;
             r->mFoliageCount = 60;
             r->mAllowOnTerrain = true;
          },
          rotationAboutZ(c.angle, centre));
      ASSERT_FALSE(ring->getBillboards().empty()) << c.name;
      F32 extentX = 0, extentY = 0;
      const Box3F& root = ring->getCells()[0]->box;
      for (const FoliageBillboard* b : ring->getBillboards())
      {
         const Point3F offset = b->transform.getPosition() - centre;
         extentX = getMax(extentX, std::fabs(offset.x));
         extentY = getMax(extentY, std::fabs(offset.y));
         // The root cell holds every billboard, however the object is turned.
         Box3F grown = root;
         // The 1e-3 slack absorbs rounding, so boxes on the root's edge still count as inside.
         grown.min -= Point3F(1e-3f, 1e-3f, 1e-3f);
         grown.max += Point3F(1e-3f, 1e-3f, 1e-3f);
         EXPECT_TRUE(b->box.isContained(grown)) << c.name;
      }
      EXPECT_LE(extentX, c.maxAlongX + 1e-3f) << c.name;
      EXPECT_LE(extentY, c.maxAlongY + 1e-3f) << c.name;
      // With 60 billboards, at least one must reach past 30 along the long axis, showing the
      // ellipse is not shrunk to the short radius.
      EXPECT_GT(getMax(extentX, extentY), 30.0f) << c.name;
   }
}

TEST_F(FoliagePlacementTest, TheCellTreeAndItsResolutionLimits)
{
   fxFoliageReplicator* tree = placeWith([](fxFoliageReplicator* r) { r->mFoliageCount = 200; });
   EXPECT_EQ(tree->getTreeLevels(), 2u);
   // Two levels below the root give 1 + 4 + 16 = 21 potential cells, four children per cell as
   // quadrantBox splits.
   EXPECT_EQ(tree->getPotentialCells(), 21u);
   ASSERT_FALSE(tree->getCells().empty());
   // Every leaf is level 0 and each billboard sits in every leaf its box meets.
   size_t filed = 0;
   for (const FoliageCell* cell : tree->getCells())
   {
      if (cell->level != 0) continue;
      filed += cell->billboards.size();
      for (const FoliageBillboard* b : cell->billboards)
         EXPECT_TRUE(b->box.overlaps(cell->box));
   }
   // filed counts one entry per leaf holding a billboard. It matches the acquired count, and a
   // billboard shared by two leaves makes it larger than the number of billboards.
   EXPECT_EQ(filed, tree->getBillboardsAcquired());
   EXPECT_GE(filed, tree->getBillboards().size());
   EXPECT_TRUE(printedStart("fxFoliageReplicator - Lev: 2  PotNodes: 21  Used: "));

   struct
   {
      const char* name;
      S32 resolution;
      const char* limit;
   } bad[] = {{"below 8", 7, "fxFoliageReplicator - Culling Resolution *must* be >=8 or <= 128.00!"},
              {"above the larger radius", 129,
               "fxFoliageReplicator - Culling Resolution *must* be >=8 or <= 128.00!"},
              {"negative", -1, "fxFoliageReplicator - Culling Resolution *must* be >=8 or <= 128.00!"}};
   for (const auto& c : bad)
   {
      ConsoleTest::messages().clear();
      fxFoliageReplicator* r = placeWith([&](fxFoliageReplicator* f) { f->mCullResolution = c.resolution; });
      EXPECT_TRUE(
          ConsoleTest::printed("fxFoliageReplicator - Could create Foliage, invalid Culling Resolution!"))
          << c.name;
      EXPECT_TRUE(ConsoleTest::printed(c.limit)) << c.name;
      EXPECT_TRUE(r->getBillboards().empty()) << c.name;
   }

   ConsoleTest::messages().clear();
   fxFoliageReplicator* none = placeWith([](fxFoliageReplicator* r) { r->mFoliageCount = 0; });
   // With no billboards, only the root cell is built, and the report still prints with Used and
   // Objs at 0.
   EXPECT_EQ(none->getCells().size(), 1u);
   EXPECT_TRUE(printedStart("fxFoliageReplicator - Lev: 2  PotNodes: 21  Used: 0  Objs: 0  Time: "));
   EXPECT_TRUE(ConsoleTest::printed("fxFoliageReplicator - Approx. 0.00Mb allocated."));
}

TEST_F(FoliagePlacementTest, CountsRetriesAndPermissions)
{
   const std::string noPlace = "fxFoliageReplicator - Could not find satisfactory position for Foliage!";
   struct
   {
      const char* name;
      S32 count, retries;
      size_t placed, noPlaceWarnings;
      const char* warning;
   } cases[] = {
       {"no retries warn once per billboard", 6, 0, 0, 6, nullptr},
       {"negative count places none", -1, 100, 0, 0,
        "fxFoliageReplicator - FoliageCount is negative (-1); taken as 0."},
       {"negative retries place none", 3, -5, 0, 3,
        "fxFoliageReplicator - FoliageRetries is negative (-5); taken as 0."},
   };
   for (const auto& c : cases)
   {
      ConsoleTest::messages().clear();
      fxFoliageReplicator* r = placeWith(
          [&](fxFoliageReplicator* f)
          {
             f->mFoliageCount = c.count;
             f->mFoliageRetries = c.retries;
          });
      EXPECT_EQ(r->getBillboards().size(), c.placed) << c.name;
      EXPECT_EQ(countPrinted(noPlace), c.noPlaceWarnings) << c.name;
      if (c.warning)
      {
         EXPECT_TRUE(ConsoleTest::printed(c.warning)) << c.name;
      }
   }

   // Every permission off keeps what was placed before.
   fxFoliageReplicator* server = makeServer([](fxFoliageReplicator* r) { r->mFoliageCount = 5; });
   fxFoliageReplicator* client = makeClient(server);
   const std::vector<Placed> before = placedOf(client);
   ASSERT_EQ(before.size(), 5u);
   // With all three surface permissions off, the update is refused with a message, and the client
   // keeps its earlier five billboards.
   server->mAllowOnTerrain = server->mAllowOnInteriors = server->mAllowOnStatics = false;
   ConsoleTest::messages().clear();
   sendUpdate(server, client, fxFoliageReplicator::ReplicationMask);
   EXPECT_TRUE(ConsoleTest::printed("fxFoliageReplicator - Could not place Foliage, All alloweds are off!"));
   EXPECT_EQ(placedOf(client), before);

   // No texture name: silently nothing.
   ConsoleTest::messages().clear();
   fxFoliageReplicator* bare =
       placeWith([](fxFoliageReplicator* r) { r->mFoliageFile = gStringTable->insert(""); });
   EXPECT_TRUE(bare->getBillboards().empty());
   EXPECT_TRUE(ConsoleTest::messages().empty());
}

TEST_F(FoliagePlacementTest, SurfacesAreAcceptedByTypeAndSlope)
{
   addLake();
   // A slab of each kind above the flat ground, and a tilted one.
   const Box3F slab(Point3F(-10, -10, 0), Point3F(10, 10, 2));
   // The slab is 2 high and is moved to z 3, so its top is at 5. That is the footZ the interior
   // and static shape cases expect.
   mBoxes.add(InteriorType, slab, true, turned(Point3F(0, 0, 0), Point3F(-40, 40, 3)));
   mBoxes.add(StaticShapeType, slab, true, turned(Point3F(0, 0, 0), Point3F(40, -40, 3)));

   struct
   {
      const char* name;
      Point3F centre;
      std::function<void(fxFoliageReplicator*)> setup;
      bool placed;
      F32 footZ;
   } cases[] = {
       {"terrain", {0, 0, 0}, [](fxFoliageReplicator*) {}, true, 0.0f},
       {"terrain refused", {0, 0, 0}, [](fxFoliageReplicator* r) { r->mAllowOnTerrain = false; }, false, 0},
       {"water refused by default", {32, 32, 0}, [](fxFoliageReplicator*) {}, false, 0},
       {"through the water to its bed",
        {32, 32, 0},
        [](fxFoliageReplicator* r) { r->mAllowOnWater = true; },
        true,
        0.0f},
       {"on the water surface",
        {32, 32, 0},
        [](fxFoliageReplicator* r) { r->mAllowOnWater = r->mAllowWaterSurface = true; },
        true,
        10.0f},
       {"interior", {-40, 40, 0}, [](fxFoliageReplicator*) {}, true, 5.0f},
       {"interior refused",
        {-40, 40, 0},
        [](fxFoliageReplicator* r) { r->mAllowOnInteriors = false; },
        false,
        0},
       {"static shape", {40, -40, 0}, [](fxFoliageReplicator*) {}, true, 5.0f},
       {"static shape refused",
        {40, -40, 0},
        [](fxFoliageReplicator* r) { r->mAllowOnStatics = false; },
        false,
        0},
       {"offset above the ground", {0, 0, 0}, [](fxFoliageReplicator* r) { r->mOffsetZ = 1.5f; }, true, 1.5f},
   };
   for (const auto& c : cases)
   {
      fxFoliageReplicator* r = placeWith(
          [&](fxFoliageReplicator* f)
          {
             f->mOuterRadiusX = f->mOuterRadiusY = 8;
             f->mInnerRadiusX = f->mInnerRadiusY = 3;
             f->mCullResolution = 8;
             f->mFoliageCount = 8;
             // A ring of 8 billboards between radii 3 and 8 stays on the one surface under each
             // centre.
             f->mFoliageRetries = 3;
             c.setup(f);
          },
          turned(Point3F(0, 0, 0), c.centre));
      EXPECT_EQ(r->getBillboards().size(), c.placed ? 8u : 0u) << c.name;
      for (const FoliageBillboard* b : r->getBillboards())
         EXPECT_NEAR(b->transform.getPosition().z, c.footZ, 1e-3f) << c.name;
   }

   // Slopes: a wide slab tilted about x, far from the rest.
   struct
   {
      const char* name;
      S32 allowed;
      F32 tiltDegrees;
      bool placed;
   } slopes[] = {{"0 takes level ground", 0, 0, true},
                 {"0 refuses a 2 degree slope", 0, 2, false},
                 {"30 takes 20 degrees", 30, 20, true},
                 {"30 refuses 40 degrees", 30, 40, false},
                 {"90 takes 85 degrees", 90, 85, true}};
   for (const auto& s : slopes)
   {
      mBoxes.clear();
      const F32 tilt = s.tiltDegrees * F32(M_PI) / 180.0f;
      // The surface normal (0, -sin t, cos t) tilts the plane by t about x. It is placed at y 600,
      // away from the slabs and the lake. An allowed slope of 0 accepts level ground but refuses 2
      // degrees; 30 accepts 20 but refuses 40.
      mBoxes.adopt(new SlopeSurface(TerrainType, Point3F(0, -std::sin(tilt), std::cos(tilt)), 200, true,
                                    Point3F(0, 600, 100)));
      fxFoliageReplicator* r = placeWith(
          [&](fxFoliageReplicator* f)
          {
             f->mOuterRadiusX = f->mOuterRadiusY = 8;
             f->mCullResolution = 8;
             f->mFoliageCount = 4;
             f->mFoliageRetries = 2;
             f->mAllowedTerrainSlope = s.allowed;
          },
          turned(Point3F(0, 0, 0), Point3F(0, 600, 0)));
      EXPECT_EQ(r->getBillboards().size(), s.placed ? 4u : 0u) << s.name;
   }
}

TEST_F(FoliagePlacementTest, ReplicationStartsOnClientCopiesAndRefusesUnsafeNames)
{
   fxFoliageReplicator* server = makeServer([](fxFoliageReplicator* r) { r->mFoliageCount = 3; });
   fxFoliageReplicator* waiting = makeClient(server, false);
   EXPECT_TRUE(waiting->getBillboards().empty()) << "nothing before the start";
   // An update alone does not start placement on a waiting copy.
   sendUpdate(server, waiting, fxFoliageReplicator::ReplicationMask);
   EXPECT_TRUE(waiting->getBillboards().empty());

   SimSet* set = Sim::getfxFoliageSet();
   ASSERT_NE(set, nullptr);
   EXPECT_TRUE(set->isMember(server) && set->isMember(waiting));
   // StartFoliageReplication starts the client copies in the foliage set. The server is a member
   // too, but it neither starts nor gets billboards.
   call({"StartFoliageReplication"});
   EXPECT_TRUE(ConsoleTest::printed("fxFoliageReplicator - Client Foliage Replication Startup is complete."));
   EXPECT_EQ(waiting->getBillboards().size(), 3u);
   EXPECT_FALSE(server->isReplicationStarted());
   EXPECT_TRUE(server->getBillboards().empty());

   // In the mission editor a client copy starts by itself and places on
   // the next update.
   gMissionEditing = true;
   fxFoliageReplicator* edited = makeClient(server, false);
   gMissionEditing = false;
   EXPECT_TRUE(edited->isReplicationStarted());
   EXPECT_TRUE(edited->getBillboards().empty());
   sendUpdate(server, edited, fxFoliageReplicator::ReplicationMask);
   EXPECT_EQ(edited->getBillboards().size(), 3u);

   // A name from the server that leaves the resource tree is refused.
   const char* unsafe[] = {"../outside/grass.png", "/etc/grass.png", "c:/grass.png"};
   for (const char* name : unsafe)
   {
      ConsoleTest::messages().clear();
      server->mFoliageFile = gStringTable->insert(name);
      sendUpdate(server, waiting, fxFoliageReplicator::ReplicationMask);
      EXPECT_TRUE(ConsoleTest::printed(
          std::string("fxFoliageReplicator::unpackUpdate - unsafe foliage file '") + name + "' refused."))
          << name;
      EXPECT_STREQ(waiting->mFoliageFile, "") << name;
      EXPECT_TRUE(waiting->getBillboards().empty()) << name;
   }
}

TEST(FoliageTrigTest, TablesStepInHalfDegreesAndPhasesWrapIntoThem)
{
   const F32* c = FoliageTrig::cosTable();
   const F32* s = FoliageTrig::sinTable();
   // The tables step by half a degree: index 180 is 90 degrees, 360 is 180 degrees, and 719 is
   // 359.5 degrees.
   EXPECT_EQ(c[0], 1.0f);
   EXPECT_EQ(s[0], 0.0f);
   EXPECT_NEAR(c[180], 0.0f, 1e-5f);
   EXPECT_NEAR(s[180], 1.0f, 1e-6f);
   EXPECT_NEAR(c[360], -1.0f, 1e-6f);
   EXPECT_NEAR(s[719], std::sin(719.0 * M_PI / 360.0), 1e-4);

   struct
   {
      F32 phase, wrapped;
   } phases[] = {{0, 0},    {719.5f, 719.5f}, {720, 0}, {1441, 1}, {719000.25f, 440.25f},
                 {-1, 719}, {INFINITY, 0},    {NAN, 0}};
   for (const auto& p : phases)
   {
      const F32 w = FoliageTrig::wrapPhase(p.phase);
      EXPECT_GE(w, 0.0f) << p.phase;
      EXPECT_LT(w, 720.0f) << p.phase;
      EXPECT_NEAR(w, p.wrapped, 1e-2f) << p.phase;
   }

   struct
   {
      U32 quadrant;
      Box3F expected;
   } quadrants[] = {{0, Box3F(Point3F(0, 2, 0), Point3F(2, 4, 1))},
                    {1, Box3F(Point3F(2, 2, 0), Point3F(4, 4, 1))},
                    {2, Box3F(Point3F(0, 0, 0), Point3F(2, 2, 1))},
                    {3, Box3F(Point3F(2, 0, 0), Point3F(4, 2, 1))},
                    {4, Box3F(Point3F(0, 0, 0), Point3F(4, 4, 1))}};
   for (const auto& q : quadrants)
   {
      const Box3F box =
          fxFoliageReplicator::quadrantBox(Box3F(Point3F(0, 0, 0), Point3F(4, 4, 1)), q.quadrant);
      EXPECT_EQ(box.min, q.expected.min) << q.quadrant;
      EXPECT_EQ(box.max, q.expected.max) << q.quadrant;
   }
}
