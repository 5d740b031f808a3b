// Vehicles left alone come to rest on top of what is under them: wheeled
// bodies on their hulls or wheels, hovercraft on their stabilisers or hulls,
// aircraft at the height their lift holds; of masses 1 to 1,000 with and
// without an inertia box, on flat and sloped terrain and on a building's
// floor, for a minute of game time; and bodies thrown at the ground never
// pass through it.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "interior/interiorMapRes.h"

#include "craftFixture.h"

namespace
{
// Ground heights in 1/32 units: a plain at 100, and from square 160 east a
// planar slope rising 1.5 units a square (about 10.6 degrees).
const U16 Plain = 3200;
// Most rows a table places (a row's index sets where it stands).
const S32 MaxRows = 90;
const S32 SlopeStart = 160;
U16 fieldHeights(S32 x, S32)
{
   return x <= SlopeStart ? Plain : U16(Plain + 48 * (x - SlopeStart));
}

// A body box of the given half extents standing on the origin, as the one
// visible detail and, unless left out, the collision detail.
shapeWriter::Shape boxShape(const Point3F& half, bool collides)
{
   using namespace shapeWriter;
   Shape s;
   s.names = {"Root", "Body", "Detail2", "Collision-1"};
   s.nodes = {{0, -1}, {1, 0}};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0, half.z)};
   Mesh body = cubeMesh();
   for (Point3F& v : body.verts)
      v.convolve(half);
   s.objects = {{1, collides ? 2 : 1, 0, 1}};
   s.subShapes = {{0, 0, 0, 2, 1, 0}};
   s.details = {{2, 0, 0, 10.0f}};
   if (collides) s.details.push_back({3, 0, 1, -1.0f});
   s.meshes = collides ? std::vector<Mesh>{body, body} : std::vector<Mesh>{body};
   s.objectStates = {{1.0f, 0, 0}};
   s.materials = {{"boxSkin"}};
   s.radius = half.len();
   return s;
}
} // namespace

namespace
{
struct Row
{
   const char* kind;
   const char* shape;
   F32 mass;
   std::string fields; // more data-block fields
   const char* ground; // "flat", "slope" or "floor"
   Vehicle* vehicle = nullptr;
   Point3F start = Point3F(0.0f, 0.0f, 0.0f);
};

// Where row `index` of a ground stands: one every 25 units along y, on the
// plain, on the slope (far enough up it that a hovercraft sliding down stays
// on it for a minute) or on the building's floor (over the plain).
Point2F placeOf(const Point3F& origin, const char* ground, S32 index)
{
   const F32 x =
       !std::strcmp(ground, "slope") ? 8.0f * 230 : (!std::strcmp(ground, "flat") ? 8.0f * 40 : 8.0f * 100);
   return Point2F(origin.x + x, origin.y + 100.0f + 25.0f * F32(index));
}
} // namespace

class VehicleRestTest : public CraftTest
{
protected:
   void SetUp() override
   {
      CraftTest::SetUp();
      gResourceManager->registerExtension(".map", constructInteriorMapResource);
      // The demo sign's proportions: 2 x 2 x 6.5, and a low 2 x 4 x 1 body.
      addFile("tall.dts", shapeWriter::write(boxShape(Point3F(1, 1, 3.25f), true), 24));
      addFile("low.dts", shapeWriter::write(boxShape(Point3F(1, 2, 0.5f), true), 24));
      addFile("ghost.dts", shapeWriter::write(boxShape(Point3F(1, 1, 1), false), 24));
      // The demo's sign itself: its one collision box is the tall one.
      const char* source = std::getenv("KG_TEST_SOURCE_DIR");
      ASSERT_NE(source, nullptr) << "KG_TEST_SOURCE_DIR names the source tree";
      std::ifstream sign(std::string(source) + "/demo/art/scene/sign.dts", std::ios::binary);
      addFile("sign.dts",
              std::vector<U8>(std::istreambuf_iterator<char>(sign), std::istreambuf_iterator<char>()));
      mTerrain->deleteObject();
      terrainTest::FileLayout layout;
      layout.height = fieldHeights;
      addFile("field.ter", terrainTest::makeBytes(layout));
      mTerrain = addBlock("field.ter");
      ASSERT_NE(mTerrain, nullptr);
      Sim::getRootGroup()->addObject(mTerrain);
   }

   static F32 groundAt(F32 x, F32 y, U32 mask = 0x104)
   {
      RayInfo ray;
      if (!gServerContainer.castRay(Point3F(x, y, 3000), Point3F(x, y, -3000), mask, &ray)) return -1e9f;
      return ray.point.z;
   }

   // Height of the lowest corner of a row's hull over the ground under it
   // (the written shapes' object boxes are the cube of their radius).
   static F32 clearance(const Row& row)
   {
      const Point3F half = !std::strcmp(row.shape, "low.dts") ? Point3F(1, 2, 0.5f) : Point3F(1, 1, 3.25f);
      F32 lowest = 1e9f;
      for (S32 c = 0; c < 8; c++)
      {
         Point3F corner(c & 1 ? half.x : -half.x, c & 2 ? half.y : -half.y, c & 4 ? 2 * half.z : 0.0f);
         row.vehicle->getTransform().mulP(corner);
         lowest = std::min(lowest, corner.z - groundAt(corner.x, corner.y));
      }
      return lowest;
   }

   // A .map building of floor slabs, two units thick and ten over the
   // ground, one 20 x 20 slab under every place a row can take on "floor".
   SceneObject* addFloor()
   {
      const F32 top = groundAt(placeOf(mTerrain->getTransformPosition(), "floor", 0).x,
                               placeOf(mTerrain->getTransformPosition(), "floor", 0).y) +
                      10;
      const S32 faces[6][9] = {{1, 0, 2, 0, 0, 2, 0, 1, 2}, {0, 1, 0, 0, 0, 0, 1, 0, 0},
                               {2, 1, 0, 2, 0, 0, 2, 0, 1}, {0, 0, 1, 0, 0, 0, 0, 1, 0},
                               {0, 2, 1, 0, 2, 0, 1, 2, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 1}};
      std::string map = "{\n\"classname\" \"worldspawn\"\n";
      for (S32 index = 0; index < MaxRows; index++)
      {
         const Point2F at = placeOf(mTerrain->getTransformPosition(), "floor", index);
         const F32 a[3] = {at.x - 10, at.y - 10, top - 2}, b[3] = {at.x + 10, at.y + 10, top};
         auto point = [&](S32 x, S32 y, S32 z)
         {
            const S32 v[3] = {x, y, z};
            std::string text = "(";
            for (S32 k = 0; k < 3; k++)
               text += " " + std::to_string(a[k] + F32(v[k]) * (b[k] - a[k]) * 0.5f);
            return text + " )";
         };
         map += "{\n";
         for (const auto& f : faces)
            map += point(f[0], f[1], f[2]) + " " + point(f[3], f[4], f[5]) + " " + point(f[6], f[7], f[8]) +
                   " stone 0 0 0 1 1\n";
         map += "}\n";
      }
      map += "}\n";
      addFile("floor.map", std::vector<U8>(map.begin(), map.end()));
      Con::evaluate("new InteriorMap(Floor) { File = \"floor.map\"; };");
      return dynamic_cast<SceneObject*>(Sim::findObject("Floor"));
   }
};

// Each row's vehicle, left alone where it was put down half a unit over the
// ground, stays on top of it for a minute of game time and ends still: its
// height steady within 3 cm over the last ten seconds and no drift either;
// but a hovercraft on the slope, whose stabilisers push along the ground's
// normal, slides down it: its height over the ground is what holds steady.
TEST_F(VehicleRestTest, LeftAloneEachComesToRestOnTop)
{
   ASSERT_NE(addFloor(), nullptr);
   // The table of the report (the demo sign's 2 x 2 x 6.5 box, no other
   // field set), and then the kinds across masses, inertia boxes and grounds.
   std::vector<Row> rows = {
       {"WheeledVehicle", "tall.dts", 50, "", "flat"},
       {"WheeledVehicle", "tall.dts", 50, "massBox = \"1 1 2\";", "flat"},
       {"WheeledVehicle", "tall.dts", 500, "massBox = \"1 1 2\";", "flat"},
       {"HoverVehicle", "tall.dts", 50, "dragForce = 1;", "flat"},
       {"FlyingVehicle", "tall.dts", 50, "", "flat"},
   };
   for (const char* ground : {"flat", "slope", "floor"})
   {
      // Without friction nothing holds a body on a slope.
      const bool slope = !std::strcmp(ground, "slope");
      for (F32 mass : {1.0f, 30.0f, 1000.0f})
         for (const char* box : {"", "massBox = \"1 1 2\";", "massBox = \"2 4 1\"; integration = 4;"})
         {
            const std::string fields = std::string(box) + (slope ? " bodyFriction = 0.5;" : "");
            rows.push_back({"WheeledVehicle", "low.dts", mass, fields, ground});
            if (std::strstr(box, "integration")) continue;
            rows.push_back({"HoverVehicle", "low.dts", mass, fields, ground});
            rows.push_back({"FlyingVehicle", "low.dts", mass, fields, ground});
         }
   }

   S32 index = 0;
   for (Row& r : rows)
   {
      const Point2F at = placeOf(mTerrain->getTransformPosition(), r.ground, index);
      char script[1024];
      std::snprintf(script, sizeof(script),
                    "datablock %sData(Rest%d) { shapeFile = \"%s\"; mass = %g; %s };"
                    "new %s(Resting%d) { dataBlock = Rest%d; position = \"%g %g %g\"; };",
                    r.kind, index, r.shape, r.mass, r.fields.c_str(), r.kind, index, index, at.x, at.y,
                    groundAt(at.x, at.y) + 0.5f);
      Con::evaluate(script);
      r.vehicle = dynamic_cast<Vehicle*>(Sim::findObject(("Resting" + std::to_string(index)).c_str()));
      ASSERT_NE(r.vehicle, nullptr) << script;
      index++;
   }

   std::vector<Point3F> lowest(rows.size(), Point3F(1e9f, 1e9f, 1e9f)),
       highest(rows.size(), Point3F(-1e9f, -1e9f, -1e9f));
   std::vector<bool> sunk(rows.size(), false);
   std::vector<F32> leastClear(rows.size(), 1e9f), mostClear(rows.size(), -1e9f);
   auto slides = [](const Row& r)
   { return !std::strcmp(r.kind, "HoverVehicle") && !std::strcmp(r.ground, "slope"); };
   const S32 ticks = 1875; // a minute
   for (S32 t = 1; t <= ticks; t++)
   {
      gServerProcessList.advanceServerTime(32);
      for (size_t i = 0; i < rows.size(); i++)
      {
         const Point3F p = rows[i].vehicle->getTransformPosition();
         if (t % 25 == 0 && !sunk[i] && !(clearance(rows[i]) > -0.15f)) sunk[i] = true;
         if (t > ticks - 312 && slides(rows[i]))
         {
            const F32 clear = clearance(rows[i]);
            leastClear[i] = std::min(leastClear[i], clear);
            mostClear[i] = std::max(mostClear[i], clear);
         }
         if (t > ticks - 312)
            for (U32 k = 0; k < 3; k++)
            {
               lowest[i][k] = std::min(lowest[i][k], p[k]);
               highest[i][k] = std::max(highest[i][k], p[k]);
            }
      }
   }
   for (size_t i = 0; i < rows.size(); i++)
   {
      const Row& r = rows[i];
      SCOPED_TRACE(std::string(r.kind) + " " + r.shape + " mass " + std::to_string(S32(r.mass)) + " " +
                   r.fields + " on " + r.ground);
      const Point3F p = r.vehicle->getTransformPosition();
      ASSERT_TRUE(finite(p));
      EXPECT_FALSE(sunk[i]) << "went into the ground; ends at " << p.x << " " << p.y << " " << p.z;
      EXPECT_GT(clearance(r), -0.15f) << "ends in the ground at z " << p.z;
      if (slides(r))
         EXPECT_LT(mostClear[i] - leastClear[i], 0.03f)
             << "height over the slope not steady: " << leastClear[i] << ".." << mostClear[i];
      else
      {
         EXPECT_LT(highest[i].z - lowest[i].z, 0.03f)
             << "height not steady: " << lowest[i].z << ".." << highest[i].z;
         EXPECT_LT(std::hypot(highest[i].x - lowest[i].x, highest[i].y - lowest[i].y), 0.03f)
             << "still drifting from " << lowest[i].x << " " << lowest[i].y << " to " << highest[i].x << " "
             << highest[i].y;
      }
   }
}

// Each row's vehicle, dropped a unit onto the ground, settles soon: a
// wheeled one goes to sleep within its time (five seconds of game time; a
// body of four sub-steps a tick keeps more of each bounce) and sleeps on,
// unmoved, to the end of the twenty; each ends where it was dropped. A fast
// body takes a sub-step in pieces: each bounce still loses the sub-step's
// gravity, as one taken whole does (the demo sign bounced for 11 seconds).
TEST_F(VehicleRestTest, DroppedAUnitEachSettlesSoonWhereItLands)
{
   ASSERT_NE(addFloor(), nullptr);
   struct Drop : Row
   {
      F32 restWithin;
   };
   std::vector<Drop> rows;
   for (const char* ground : {"flat", "floor"})
   {
      // The demo sign (one collision box, no wheels, no inertia box), and
      // boxes of its collision box and of a low body.
      rows.push_back({{"WheeledVehicle", "sign.dts", 50, "", ground}, 5.0f});
      rows.push_back({{"WheeledVehicle", "tall.dts", 50, "", ground}, 5.0f});
      rows.push_back({{"WheeledVehicle", "tall.dts", 50, "massBox = \"1 1 2\";", ground}, 5.0f});
      rows.push_back({{"WheeledVehicle", "low.dts", 50, "", ground}, 5.0f});
      rows.push_back({{"WheeledVehicle", "low.dts", 1000, "integration = 4;", ground}, 6.0f});
      // Aircraft and hovercraft hold themselves up: where they end is checked.
      rows.push_back({{"HoverVehicle", "low.dts", 50, "dragForce = 1;", ground}, 0.0f});
      rows.push_back({{"FlyingVehicle", "tall.dts", 50, "", ground}, 0.0f});
   }
   S32 index = 0;
   for (Row& r : rows)
   {
      const Point2F at = placeOf(mTerrain->getTransformPosition(), r.ground, index);
      char script[1024];
      std::snprintf(script, sizeof(script),
                    "datablock %sData(Fall%d) { shapeFile = \"%s\"; mass = %g; %s };"
                    "new %s(Fallen%d) { dataBlock = Fall%d; position = \"%g %g %g\"; };",
                    r.kind, index, r.shape, r.mass, r.fields.c_str(), r.kind, index, index, at.x, at.y,
                    groundAt(at.x, at.y) + 1.0f);
      Con::evaluate(script);
      r.vehicle = dynamic_cast<Vehicle*>(Sim::findObject(("Fallen" + std::to_string(index)).c_str()));
      ASSERT_NE(r.vehicle, nullptr) << script;
      r.start = r.vehicle->getTransformPosition();
      index++;
   }
   const S32 ticks = 625; // twenty seconds
   std::vector<S32> lastAwake(rows.size(), 0);
   std::vector<Point3F> asleepAt(rows.size());
   std::vector<F32> moved(rows.size(), 0.0f);
   for (S32 t = 1; t <= ticks; t++)
   {
      gServerProcessList.advanceServerTime(32);
      for (size_t i = 0; i < rows.size(); i++)
      {
         const Point3F p = rows[i].vehicle->getTransformPosition();
         if (!rows[i].vehicle->getRigid().atRest)
         {
            lastAwake[i] = t;
            asleepAt[i] = p;
         }
         else
            moved[i] = std::max(moved[i], (p - asleepAt[i]).len());
      }
   }
   for (size_t i = 0; i < rows.size(); i++)
   {
      const Drop& r = rows[i];
      SCOPED_TRACE(std::string(r.kind) + " " + r.shape + " mass " + std::to_string(S32(r.mass)) + " " +
                   r.fields + " on " + r.ground);
      const Point3F p = r.vehicle->getTransformPosition();
      ASSERT_TRUE(finite(p));
      const F32 rest = F32(lastAwake[i]) * 0.032f;
      if (r.restWithin > 0.0f)
      {
         EXPECT_LT(lastAwake[i], ticks) << "never went to sleep";
         EXPECT_LE(rest, r.restWithin) << "came to rest after " << rest << " s";
         EXPECT_LT(moved[i], 0.001f) << "moved " << moved[i] << " while asleep";
      }
      const F32 drift = std::hypot(p.x - r.start.x, p.y - r.start.y);
      EXPECT_LT(drift, 0.1f) << "landed " << drift << " from where it was dropped (rest after " << rest
                             << " s)";
      EXPECT_GT(clearance(r), -0.15f) << "ends in the ground at z " << p.z;
   }
}

// Bodies thrown down at the ground at 50 units a second from 20 units over
// it land on top, however light or heavy and whatever the ground.
TEST_F(VehicleRestTest, ThrownAtTheGroundNothingPassesThrough)
{
   ASSERT_NE(addFloor(), nullptr);
   std::vector<Row> rows;
   for (const char* ground : {"flat", "slope", "floor"})
      for (const char* kind : {"WheeledVehicle", "HoverVehicle", "FlyingVehicle"})
         for (F32 mass : {1.0f, 1000.0f})
            for (const char* shape : {"tall.dts", "low.dts"})
               rows.push_back({kind, shape, mass, "", ground});
   S32 index = 0;
   for (Row& r : rows)
   {
      const Point2F at = placeOf(mTerrain->getTransformPosition(), r.ground, index);
      char script[512];
      std::snprintf(script, sizeof(script),
                    "datablock %sData(Drop%d) { shapeFile = \"%s\"; mass = %g; };"
                    "new %s(Dropped%d) { dataBlock = Drop%d; position = \"%g %g %g\"; };",
                    r.kind, index, r.shape, r.mass, r.kind, index, index, at.x, at.y,
                    groundAt(at.x, at.y) + 20);
      Con::evaluate(script);
      r.vehicle = dynamic_cast<Vehicle*>(Sim::findObject(("Dropped" + std::to_string(index)).c_str()));
      ASSERT_NE(r.vehicle, nullptr) << script;
      r.vehicle->getRigid().linMomentum.set(0, 0, -50 * r.mass);
      r.vehicle->getRigid().updateVelocity();
      index++;
   }
   std::vector<bool> sunk(rows.size(), false);
   for (S32 t = 0; t < 100; t++)
   {
      gServerProcessList.advanceServerTime(32);
      for (size_t i = 0; i < rows.size(); i++)
         if (!sunk[i] && !(clearance(rows[i]) > -0.3f)) sunk[i] = true;
   }
   for (size_t i = 0; i < rows.size(); i++)
      EXPECT_FALSE(sunk[i]) << rows[i].kind << " " << rows[i].shape << " mass " << rows[i].mass << " on "
                            << rows[i].ground << " passed through; ends at z "
                            << rows[i].vehicle->getTransformPosition().z;
}

// A shape without a collision detail is named once, when the vehicle is added.
TEST_F(VehicleRestTest, WithoutACollisionDetailOneWarningSaysSo)
{
   Con::evaluate("datablock HoverVehicleData(Gem) { shapeFile = \"ghost.dts\"; mass = 2; dragForce = 1; };");
   const char* expected = "has no collision detail; the vehicle will not collide.";
   for (S32 i = 0; i < 2; i++)
   {
      messages().clear();
      Con::evaluate("new HoverVehicle() { dataBlock = Gem; position = \"0 0 120\"; };");
      U32 count = 0;
      for (const CapturedMessage& m : messages())
         if (m.text.find(expected) != std::string::npos && m.text.find("ghost.dts") != std::string::npos)
            count++;
      EXPECT_EQ(count, 1u);
   }
   // A shape that has one says nothing.
   messages().clear();
   Con::evaluate("datablock HoverVehicleData(Box) { shapeFile = \"low.dts\"; mass = 2; dragForce = 1; };"
                 "new HoverVehicle() { dataBlock = Box; position = \"0 30 120\"; };");
   for (const CapturedMessage& m : messages())
      EXPECT_EQ(m.text.find("collision detail"), std::string::npos) << m.text;
}
