// Car bodies dropped on terrain come to rest on top of it: on every kind of
// square (flat, planar slope, folded up or down along the diagonal, split
// either way) and on both of its triangles, in a grid of many cars, and on
// the generated hills for a minute of game time.

#include <cmath>
#include <string>

#include "game/gameProcess.h"

#include "vehicleFixture.h"

namespace
{
// Heights in 1/32 units: a plain at 10 with a planar slope and single raised
// or lowered grid points that fold the squares around them.
const U16 Base = 320;
U16 tableHeights(S32 x, S32 y)
{
   if (x >= 40 && x <= 48 && y >= 40 && y <= 48) return U16(Base + 64 * (x - 40) + 32 * (y - 40));
   if (x == 61 && y == 20) return Base + 32; // p3 of split square (60, 20): folds up
   if (x == 71 && y == 20) return Base - 32; // p3 of split square (70, 20): a ridge
   if (x == 82 && y == 21) return Base + 32; // p2 of unsplit square (81, 20): folds up
   if (x == 92 && y == 21) return Base - 32; // p2 of unsplit square (91, 20): a ridge
   return Base;
}
} // namespace

class VehicleTerrainTest : public VehicleTest
{
protected:
   // Ground height under a world point; -1e9 when there is none.
   static F32 groundAt(F32 x, F32 y)
   {
      RayInfo ray;
      if (!gServerContainer.castRay(Point3F(x, y, 2000), Point3F(x, y, -2000), 0x4, &ray)) return -1e9f;
      return ray.point.z;
   }

   // Height of the body's lowest bottom corner over the ground under it
   // (the body box spans x +-1, y +-2 with its floor at 0.5).
   static F32 clearance(Vehicle* car)
   {
      const MatrixF& mat = car->getTransform();
      F32 lowest = 1e9f;
      for (F32 x : {-1.0f, 1.0f})
         for (F32 y : {-2.0f, 2.0f})
         {
            Point3F corner(x, y, 0.5f);
            mat.mulP(corner);
            lowest = std::min(lowest, corner.z - groundAt(corner.x, corner.y));
         }
      return lowest;
   }

   static bool finite(const Point3F& p)
   {
      return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
   }

   // Replaces the fixture's plain with a block of the given heights.
   TerrainBlock* replaceTerrain(std::function<U16(S32, S32)> heights)
   {
      mTerrain->deleteObject();
      mTerrain = nullptr;
      terrainTest::FileLayout layout;
      layout.height = std::move(heights);
      addFile("kinds.ter", terrainTest::makeBytes(layout));
      TerrainBlock* block = addBlock("kinds.ter");
      if (block) Sim::getRootGroup()->addObject(block);
      mTerrain = block;
      return block;
   }
};

TEST_F(VehicleTerrainTest, BoxDroppedOnEveryKindOfSquareRestsOnTop)
{
   ASSERT_NE(replaceTerrain(tableHeights), nullptr);
   const Point3F origin = mTerrain->getTransformPosition();
   const struct
   {
      const char* name;
      S32 x, y;         // square
      F32 u, v;         // drop point inside it, in units from its (x, y) corner
      U32 pieces;       // convexes the square makes: 2 when it folds up
   } rows[] = {
       {"flat split, first triangle", 20, 20, 2, 6, 1},
       {"flat split, second triangle", 20, 20, 6, 2, 1},
       {"flat unsplit, first triangle", 21, 20, 2, 2, 1},
       {"flat unsplit, second triangle", 21, 20, 6, 6, 1},
       {"slope split, first triangle", 44, 44, 2, 6, 1},
       {"slope split, second triangle", 44, 44, 6, 2, 1},
       {"slope unsplit, first triangle", 43, 44, 2, 2, 1},
       {"slope unsplit, second triangle", 43, 44, 6, 6, 1},
       {"folded split, first triangle", 60, 20, 2, 6, 2},
       {"folded split, second triangle", 60, 20, 6, 2, 2},
       {"ridge split, first triangle", 70, 20, 2, 6, 1},
       {"ridge split, second triangle", 70, 20, 6, 2, 1},
       {"folded unsplit, first triangle", 81, 20, 2, 2, 2},
       {"folded unsplit, second triangle", 81, 20, 6, 6, 2},
       {"ridge unsplit, first triangle", 91, 20, 2, 2, 1},
       {"ridge unsplit, second triangle", 91, 20, 6, 6, 1},
   };
   for (const auto& row : rows)
   {
      SCOPED_TRACE(row.name);
      // The square is of the kind the row names.
      Convex probe;
      const Point3F corner = origin + Point3F(row.x * 8.0f, row.y * 8.0f, 0);
      mTerrain->buildConvex(Box3F(corner + Point3F(1, 1, 0), corner + Point3F(7, 7, 50)), &probe);
      U32 pieces = 0;
      for (CollisionWorkingList* n = probe.getWorkingList().wLink.mNext; n != &probe.getWorkingList();)
      {
         CollisionWorkingList* next = n->wLink.mNext;
         pieces++;
         n->free();
         n = next;
      }
      EXPECT_EQ(pieces, row.pieces);

      const F32 x = corner.x + row.u, y = corner.y + row.v;
      // The body's floor (0.5 over the origin) starts 1 over the ground.
      WheeledVehicle* car = makeCar(Point3F(x, y, groundAt(x, y) + 0.5f), true);
      run(car, move(), 94);
      const Point3F settled = car->getTransformPosition();
      run(car, move(), 32);
      const Point3F end = car->getTransformPosition();
      ASSERT_TRUE(finite(end));
      EXPECT_GT(clearance(car), -0.1f) << "sunk into the ground";
      EXPECT_LT(clearance(car), 0.6f) << "not resting on the ground";
      EXPECT_LT((end - settled).len(), 0.05f) << "still moving";
      car->deleteObject();
   }
}

TEST_F(VehicleTerrainTest, EightyOneCarsInAGridAllRestOnTop)
{
   std::vector<WheeledVehicle*> cars;
   // Nine units apart: the cars land at every offset within the squares,
   // on split and unsplit squares and on both triangles of each.
   for (S32 i = 0; i < 9; i++)
      for (S32 j = 0; j < 9; j++)
         cars.push_back(makeCar(Point3F(-40.5f + 9.0f * i, -38.0f + 9.0f * j, mGround + 0.5f), true));
   for (S32 t = 0; t < 125; t++)
      for (WheeledVehicle* car : cars)
         car->processTick(nullptr);
   U32 sunk = 0;
   for (WheeledVehicle* car : cars)
   {
      const Point3F p = car->getTransformPosition();
      // A sunk car falls far below; one on top has its floor on the ground,
      // give or take a little rocking.
      const F32 floor = p.z + 0.5f - mGround;
      const bool onTop = finite(p) && floor > -0.1f && floor < 0.5f && clearance(car) > -0.1f;
      if (!onTop)
      {
         sunk++;
         ADD_FAILURE() << "car at " << p.x << " " << p.y << " ended at z " << p.z << ", ground " << mGround;
      }
   }
   EXPECT_EQ(sunk, 0u);
}

// The car of the report: a bare body dropped on the generated hills, ticked
// by the server's process list for a minute of game time.
TEST_F(VehicleTerrainTest, BareCarOnTheGeneratedHillsStaysOnTopForAMinute)
{
   mTerrain->deleteObject();
   mTerrain = nullptr;
   addFile("veh/car.dts", shapeWriter::write(vehicleTest::carShape(), 24));
   Con::evaluate("makeTestTerrain(\"veh/hills\", \"veh/grass\");"
                 "new TerrainBlock(Terrain) { terrainFile = \"veh/hills.ter\"; squareSize = 8; };"
                 "datablock WheeledVehicleData(B) { shapeFile = \"veh/car.dts\"; mass = 100;"
                 "   massBox = \"2 4 1\"; integration = 4; bodyRestitution = 0.2; bodyFriction = 0.5; };"
                 "new WheeledVehicle(C) { dataBlock = B; position = \"-34 20 -0.3\"; };");
   WheeledVehicle* car = dynamic_cast<WheeledVehicle*>(Sim::findObject("C"));
   ASSERT_NE(car, nullptr);
   ASSERT_NE(Sim::findObject("Terrain"), nullptr);
   const F32 lowest = groundAt(-34, 20) - 1.0f;
   // Every 250 ms, as the report printed it.
   for (S32 sample = 0; sample < 240; sample++)
   {
      gServerProcessList.advanceServerTime(250);
      const Point3F p = car->getTransformPosition();
      ASSERT_TRUE(finite(p)) << "at " << (sample + 1) * 250 << " ms";
      ASSERT_GT(clearance(car), -0.1f) << "sunk at " << (sample + 1) * 250 << " ms: " << p.x << " " << p.y
                                       << " " << p.z;
      ASSERT_GT(p.z, lowest) << "fell at " << (sample + 1) * 250 << " ms";
   }
}
