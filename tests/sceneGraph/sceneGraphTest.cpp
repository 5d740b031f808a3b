// The scene graph without drawing: current objects, zones, fog of a scene
// state, winding clipping and view planes, the traversal's order and terrain
// culling, and network scoping.

#include "sceneGraphFixture.h"

#include "sceneGraph/sgUtil.h"

#include <cmath>
#include <memory>
#include <set>

using namespace SceneDraw;

// ---- bookkeeping ------------------------------------------------------------------

TEST_F(SceneGraphFixture, FogVolumesBeyondThreeAreDropped)
{
   // Fields run visible distance, lowest height, highest height, percentage, colour; volume i gets
   // visible distance 100 + i, so the survivor at index 2 shows which ones were kept.
   FogVolume volumes[5];
   for (U32 i = 0; i < 5; i++)
      volumes[i] = {100.0f + i, F32(i * 10), F32(i * 10 + 5), 0.5f, ColorF(1, 1, 1)};
   graph->setFogVolumes(5, volumes);
   ASSERT_EQ(graph->getFogVolumeCount(), 3u);
   EXPECT_EQ(graph->getFogVolumes()[2].visibleDistance, 102.0f);
}

TEST_F(SceneGraphFixture, CurrentTerrainFollowsTheLastAddedAndOutlivesTheFirstsRemoval)
{
   TestTerrain* first = place(new TestTerrain, Point3F(0, 0, 0));
   TestTerrain* second = place(new TestTerrain, Point3F(0, 0, 0));
   EXPECT_EQ(graph->getCurrentTerrain(), second);
   // Removing the earlier terrain leaves the later one current; only when no terrain is left does
   // the current one become null.
   unplace(first);
   EXPECT_EQ(graph->getCurrentTerrain(), second);
   unplace(second);
   EXPECT_EQ(graph->getCurrentTerrain(), nullptr);
}

TEST_F(SceneGraphFixture, RemovingAnObjectNeverAddedChangesNothing)
{
   TestTerrain* terrain = place(new TestTerrain, Point3F(0, 0, 0));
   // Both live on the stack and never join the graph, so removing them must leave the current
   // terrain and the terrain's outdoor zone untouched.
   NamedObject water("water");
   water.setTypeMask(SceneGraph::WaterObjectType);
   TestTerrain stranger;
   graph->removeObjectFromScene(&stranger);
   graph->removeObjectFromScene(&water);
   EXPECT_EQ(graph->getCurrentTerrain(), terrain);
   EXPECT_EQ(stranger.getSceneGraph(), nullptr);
   EXPECT_EQ(zonesOf(terrain), std::vector<U32>{0});
}

TEST_F(SceneGraphFixture, WaterObjectsAreListedInOrderAndLeaveIt)
{
   NamedObject* a = new NamedObject("a");
   NamedObject* b = new NamedObject("b");
   a->setTypeMask(SceneGraph::WaterObjectType);
   b->setTypeMask(SceneGraph::WaterObjectType);
   place(a, Point3F(0, 0, 0));
   place(b, Point3F(5, 0, 0));
   Vector<SceneObject*> water;
   // The second call below fills the same vector and is expected to hold one entry, so each call
   // lists the water objects in the scene now rather than appending.
   graph->getWaterObjectList(water);
   ASSERT_EQ(water.size(), 2u);
   EXPECT_EQ(water[0], a);
   unplace(a);
   graph->getWaterObjectList(water);
   ASSERT_EQ(water.size(), 1u);
   EXPECT_EQ(water[0], b);
}

// ---- zones -----------------------------------------------------------------------------

TEST_F(SceneGraphFixture, ObjectsJoinTheZonesTheyOverlap)
{
   // Zone 0 is outdoors, so the first zone a manager registers is 1 and this manager owns zones 1
   // and 2.
   ZoneManagerDouble* manager =
       place(new ZoneManagerDouble("interior", Point3F(10, 10, 10), 2), Point3F(0, 0, 0));
   ASSERT_EQ(manager->getFirstManagedZone(), 1u);
   struct Case
   {
      const char* name;
      Point3F position;
      std::vector<U32> zones;
   } cases[] = {
       {"straddling", Point3F(10, 0, 0), {0, 1, 2}},
       {"inside", Point3F(0, 0, 0), {1, 2}},
       {"outside", Point3F(50, 0, 0), {0}},
   };
   // Quads have half size 1: at x = 10 the box spans 9 to 11, overlapping the manager's -10 to 10
   // without fitting inside it, so it joins 1 and 2 and stays outdoors in 0; at the origin it is
   // wholly inside, so only 1 and 2; at x = 50 it misses the box, so only 0.
   for (const Case& c : cases)
   {
      QuadObject* object = place(new QuadObject(c.name), c.position);
      EXPECT_EQ(zonesOf(object), c.zones) << c.name;
      EXPECT_EQ(object->getNumCurrZones(), c.zones.size()) << c.name;
   }
   // The manager itself sits outdoors.
   EXPECT_EQ(zonesOf(manager), std::vector<U32>{0});
}

TEST_F(SceneGraphFixture, MovingAnObjectRezonesIt)
{
   place(new ZoneManagerDouble("interior", Point3F(10, 10, 10), 1), Point3F(0, 0, 0));
   QuadObject* object = place(new QuadObject("walker"), Point3F(50, 0, 0));
   EXPECT_EQ(zonesOf(object), std::vector<U32>{0});
   // Setting the position rezones at once: the box now spans -1 to 1, wholly inside the manager,
   // so zone 0 is dropped and only zone 1 remains.
   object->setPosition(Point3F(0, 0, 0));
   EXPECT_EQ(zonesOf(object), std::vector<U32>{1});
}

TEST_F(SceneGraphFixture, AnObjectInTooManyZonesKeeps128AndSaysSoOnce)
{
   place(new ZoneManagerDouble("warren", Point3F(10, 10, 10), 200), Point3F(0, 0, 0));
   // At x = 10 the quad straddles the 200-zone manager and would need 201 zones, outdoors
   // included; it keeps 128 and the overflow message appears just once.
   QuadObject* object = place(new QuadObject("crowded"), Point3F(10, 0, 0));
   EXPECT_EQ(object->getNumCurrZones(), 128u);
   EXPECT_EQ(zonesOf(object).size(), 128u);
   EXPECT_EQ(
       countPrinted("Zone Overflow!  Object will NOT render correctly.  Copying out as many as possible"),
       1u);
}

TEST_F(SceneGraphFixture, ManagersAddedOrRemovedLaterRezoneTheObjectsAroundThem)
{
   QuadObject* inside = place(new QuadObject("inside"), Point3F(0, 0, 0));
   QuadObject* farQuad = place(new QuadObject("far"), Point3F(50, 0, 0));
   ASSERT_EQ(zonesOf(inside), std::vector<U32>{0});
   // A manager added after the quads pulls the one at the origin out of zone 0 into its own zone,
   // while the quad at x = 50 outside its box stays put.
   ZoneManagerDouble* manager =
       place(new ZoneManagerDouble("late", Point3F(10, 10, 10), 1), Point3F(0, 0, 0));
   EXPECT_EQ(zonesOf(inside), std::vector<U32>{1});
   EXPECT_EQ(zonesOf(farQuad), std::vector<U32>{0});
   EXPECT_EQ(graph->getActiveZoneCount(), 2u);

   // Removing the manager sends the quad back outdoors and drops the active count to 1, while the
   // count of zone numbers handed out stays at 2.
   unplace(manager);
   EXPECT_EQ(zonesOf(inside), std::vector<U32>{0});
   EXPECT_EQ(graph->getActiveZoneCount(), 1u);
   EXPECT_EQ(graph->getZoneCount(), 2u); // numbers are not reused
   EXPECT_EQ(graph->getZoneList(1), nullptr);
}

// An object freed while the graph still lists it (its removal never ran,
// as for one a script deleted half made) leaves every zone list first: as a
// member, and as a manager whose zones go back with their objects rezoned.
TEST_F(SceneGraphFixture, AnObjectFreedWhileListedLeavesEveryZoneList)
{
   ZoneManagerDouble* manager =
       place(new ZoneManagerDouble("freed manager", Point3F(10, 10, 10), 2), Point3F(0, 0, 0));
   QuadObject* inside = place(new QuadObject("inside"), Point3F(0, 0, 0));
   QuadObject* member = place(new QuadObject("freed member"), Point3F(30, 0, 0));
   const U32 managerZone = manager->getFirstManagedZone();
   ASSERT_EQ(zonesOf(inside), (std::vector<U32>{managerZone, managerZone + 1}));
   // Only the addresses are kept, as plain pointers, to compare against zone list entries after
   // both objects are gone; they are never dereferenced.
   const void* freed[] = {member, manager};
   for (SceneObject* object : {static_cast<SceneObject*>(member), static_cast<SceneObject*>(manager)})
   {
      // Deleted without removeObjectFromScene, and dropped from placed first so TearDown neither
      // removes nor deletes them a second time.
      placed.erase(std::find(placed.begin(), placed.end(), object));
      delete object;
   }

   // Scans every zone number ever handed out, including retired ones, for a reference to either
   // freed object.
   for (U32 zone = 0; zone < graph->getZoneCount(); zone++)
      for (const ObjectReference* ref = graph->getZoneList(zone); ref; ref = ref->next)
         for (const void* gone : freed)
            EXPECT_NE(static_cast<const void*>(ref->object), gone) << "zone " << zone;
   EXPECT_EQ(graph->getZoneList(managerZone), nullptr);
   EXPECT_EQ(graph->getActiveZoneCount(), 1u);
   EXPECT_EQ(zonesOf(inside), std::vector<U32>{0});
}

// A graph freed before its objects leaves them nothing that points into it.
TEST_F(SceneGraphFixture, ObjectsOutlivingTheirGraphAreFreedLater)
{
   // A second graph, apart from the fixture's, so it can be deleted while its objects still exist;
   // its root is added first as in SetUp.
   SceneGraph* early = new SceneGraph(true);
   SceneRoot* earlyRoot = new SceneRoot;
   early->addObjectToScene(earlyRoot);
   ZoneManagerDouble* manager = new ZoneManagerDouble("manager", Point3F(10, 10, 10), 1);
   QuadObject* member = new QuadObject("member");
   early->addObjectToScene(manager);
   early->addObjectToScene(member);
   // The member's box, -1 to 1, lies wholly inside the manager's, so it is in the manager's one
   // zone and not outdoors.
   ASSERT_EQ(member->getNumCurrZones(), 1u);
   delete early;
   EXPECT_EQ(member->getSceneGraph(), nullptr);
   EXPECT_EQ(member->getZoneReferences(), nullptr);
   EXPECT_EQ(manager->getSceneGraph(), nullptr);
   // The objects are deleted only after their graph, which is the order this test checks; the root
   // goes last as nothing else refers to it.
   delete member;
   delete manager;
   delete earlyRoot;
}

TEST_F(SceneGraphFixture, FindZoneWalksIntoNestedManagers)
{
   // The inner manager's box, 3 to 7 on x, lies inside the outer one, so the inner manager itself
   // sits in the outer's zone and not outdoors.
   ZoneManagerDouble* outer = place(new ZoneManagerDouble("outer", Point3F(20, 20, 20), 1), Point3F(0, 0, 0));
   ZoneManagerDouble* inner = place(new ZoneManagerDouble("inner", Point3F(2, 2, 2), 1), Point3F(5, 0, 0));
   ASSERT_EQ(zonesOf(inner), std::vector<U32>{outer->getFirstManagedZone()});
   struct Case
   {
      Point3F p;
      SceneObject* manager;
      U32 zone;
   } cases[] = {
       {Point3F(100, 0, 0), root, 0},
       {Point3F(-10, 0, 0), outer, outer->getFirstManagedZone()},
       {Point3F(5, 1, 0), inner, inner->getFirstManagedZone()},
   };
   for (const Case& c : cases)
   {
      SceneObject* manager = nullptr;
      // Starts at 99, a zone no case expects, so a findZone that never writes the output fails the
      // check.
      U32 zone = 99;
      graph->findZone(c.p, manager, zone);
      EXPECT_EQ(manager, c.manager);
      EXPECT_EQ(zone, c.zone);
   }
}

// ---- fog ---------------------------------------------------------------------------------

TEST_F(SceneGraphFixture, HazeRisesBetweenFogAndVisibleDistance)
{
   // Haze stays 0 up to the fog distance of 250 and reaches 1 at the visible distance of 500; at
   // the midpoint 375 it is expected at 0.75, not 0.5, so the rise is not linear.
   std::unique_ptr<SceneState> state(makeState(Point3F(0, 0, 0), 250.0f, 500.0f));
   const F32 table[][2] = {{0.0f, 0.0f}, {250.0f, 0.0f}, {375.0f, 0.75f}, {500.0f, 1.0f}, {501.0f, 1.0f}};
   for (const auto& row : table)
      EXPECT_NEAR(state->getHaze(row[0]), row[1], 1e-6f) << row[0];
   // The fog scale is 1 over the gap between the two distances, here 500 - 250.
   EXPECT_NEAR(state->getFogScale(), 1.0f / 250.0f, 1e-9f);

   std::unique_ptr<SceneState> sharp(makeState(Point3F(0, 0, 0), 300.0f, 300.0f));
   // With both distances at 300 the gap is zero; the scale comes out as 1000 and haze jumps from 0
   // to 1 just past 300.
   EXPECT_EQ(sharp->getFogScale(), 1000.0f);
   EXPECT_EQ(sharp->getHaze(300.0f), 0.0f);
   EXPECT_EQ(sharp->getHaze(300.5f), 1.0f);
}

TEST_F(SceneGraphFixture, FogBandsFollowTheVolumesAroundTheCamera)
{
   const FogVolume volumes[2] = {{200.0f, 0.0f, 10.0f, 0.5f, ColorF(1, 0, 0)},
                                 {100.0f, 20.0f, 30.0f, 1.0f, ColorF(0, 1, 0)}};
   // Between the volumes: clear up to 20, fog to 30; below, clear to 10 and
   // fog to 0.
   std::unique_ptr<SceneState> between(makeState(Point3F(0, 0, 15), 250.0f, 500.0f, 2, volumes));
   const Vector<SceneState::FogBand>& up = between->getPositiveFogBands();
   ASSERT_EQ(up.size(), 2u);
   EXPECT_FALSE(up[0].isFog);
   EXPECT_FLOAT_EQ(up[0].depth, 5.0f);
   EXPECT_TRUE(up[1].isFog);
   EXPECT_FLOAT_EQ(up[1].depth, 10.0f);
   // The band factor is the volume's percentage over its visible distance: 1.0 / 100 for the upper
   // volume.
   EXPECT_FLOAT_EQ(up[1].factor, 1.0f / 100.0f);
   const Vector<SceneState::FogBand>& down = between->getNegativeFogBands();
   ASSERT_EQ(down.size(), 2u);
   EXPECT_FALSE(down[0].isFog);
   EXPECT_FLOAT_EQ(down[0].depth, 5.0f);
   EXPECT_TRUE(down[1].isFog);
   EXPECT_FLOAT_EQ(down[1].depth, 10.0f);

   // Inside the lower volume the first band is fog both ways.
   std::unique_ptr<SceneState> inside(makeState(Point3F(0, 0, 4), 250.0f, 500.0f, 2, volumes));
   ASSERT_FALSE(inside->getPositiveFogBands().empty());
   EXPECT_TRUE(inside->getPositiveFogBands()[0].isFog);
   EXPECT_FLOAT_EQ(inside->getPositiveFogBands()[0].depth, 6.0f);
   // Lower volume: percentage 0.5 over visible distance 200.
   const F32 factor = 0.5f / 200.0f;
   // A level path of 40 from height 4 stays inside the lower volume all the way, so all 40 units
   // count.
   EXPECT_FLOAT_EQ(inside->getFog(40.0f, 0.0f), 40.0f * factor);
   // Rising 16 over 80: 6 in fog (30 of path), 10 clear, the rest in the
   // upper volume.
   EXPECT_NEAR(inside->getFog(80.0f, 16.0f), 30.0f * factor, 1e-6f);
   // Rising 26 over 80 from height 4 ends at 30: 6 of the rise lies in the lower volume, 10 in the
   // clear gap and 10 in the upper one, so each share of the 80-unit path takes its own volume's
   // factor.
   EXPECT_NEAR(inside->getFog(80.0f, 26.0f), 80.0f * 6.0f / 26.0f * factor + 80.0f * 10.0f / 26.0f / 100.0f,
               1e-5f);
   ColorF fogs[4];
   // Such a path crosses both volumes, so two fog colours come back, the upper volume's green one
   // second.
   ASSERT_EQ(inside->getFogs(80.0f, 26.0f, fogs, 4), 2u);
   EXPECT_EQ(fogs[1].green, 1.0f);
   // At 600, beyond the visible distance of 500, haze alone already reaches 1.
   EXPECT_EQ(inside->getHazeAndFog(600.0f, 0.0f), 1.0f);
}

TEST_F(SceneGraphFixture, BoxesDeepInFogAreNotVisible)
{
   // One full-strength volume from height 0 to 50 with a visible distance of 10, and the camera
   // inside it at height 10.
   const FogVolume thick[1] = {{10.0f, 0.0f, 50.0f, 1.0f, ColorF(1, 1, 1)}};
   std::unique_ptr<SceneState> state(makeState(Point3F(0, 0, 10), 250.0f, 500.0f, 1, thick));
   EXPECT_TRUE(state->isBoxFogVisible(5.0f, 12.0f, 8.0f));
   // At 20, twice that volume's visible distance, the box counts as hidden; with no volumes a box
   // at 400, within the visible distance of 500, still shows.
   EXPECT_FALSE(state->isBoxFogVisible(20.0f, 12.0f, 8.0f));
   std::unique_ptr<SceneState> clear(makeState(Point3F(0, 0, 10)));
   EXPECT_TRUE(clear->isBoxFogVisible(400.0f, 12.0f, 8.0f));
}

// ---- clipping ----------------------------------------------------------------------------

namespace
{
// A square of side 2 * half lying in the plane at height y on the y axis, its corners in order
// around it.
SGUtil::Winding square(F32 y, F32 half = 1.0f)
{
   SGUtil::Winding w;
   w.numPoints = 4;
   w.points[0].set(-half, y, -half);
   w.points[1].set(half, y, -half);
   w.points[2].set(half, y, half);
   w.points[3].set(-half, y, half);
   return w;
}
} // namespace

TEST_F(SceneGraphFixture, WindingsKeepTheFrontOfThePlane)
{
   // Keeps x >= 0.
   const PlaneF plane(1.0f, 0.0f, 0.0f, 0.0f);
   struct Case
   {
      const char* name;
      F32 shiftX;
      U32 points;
   } cases[] = {
       {"in front", 5.0f, 4},
       {"behind", -5.0f, 0},
       {"cut through the middle", 0.0f, 4},
       {"on the plane", 0.0f, 0},
   };
   // Unshifted, the square spans x from -1 to 1 and is cut in two, keeping four points; shifted by
   // 5 or -5 it lies wholly on one side.
   for (const Case& c : cases)
   {
      SGUtil::Winding w = square(0.0f);
      // This case ignores shiftX and builds points whose x alternates between -0.004 and 0.004;
      // the whole winding then counts as lying on the plane and is expected to be removed.
      if (std::string(c.name) == "on the plane")
      {
         for (U32 i = 0; i < 4; i++)
            w.points[i].set(0.004f * (i % 2 ? 1.0f : -1.0f), F32(i), F32(i * i));
      }
      else
         for (U32 i = 0; i < 4; i++)
            w.points[i].x += c.shiftX;
      SGUtil::clipToPlane(plane, w);
      EXPECT_EQ(w.numPoints, c.points) << c.name;
   }

   SGUtil::Winding cut = square(0.0f);
   SGUtil::clipToPlane(plane, cut);
   // Compared as a set because only the points are checked, not which one the clipped winding
   // starts from.
   std::set<std::pair<F32, F32>> xz;
   for (U32 i = 0; i < cut.numPoints; i++)
      xz.insert({cut.points[i].x, cut.points[i].z});
   EXPECT_EQ(xz, (std::set<std::pair<F32, F32>>{{0, -1}, {1, -1}, {1, 1}, {0, 1}}));

   // A point 0.004 behind counts as on the plane and stays.
   SGUtil::Winding tri;
   tri.numPoints = 3;
   tri.points[0].set(-0.004f, 0, 0);
   tri.points[1].set(2, 0, 0);
   tri.points[2].set(2, 0, 2);
   SGUtil::clipToPlane(plane, tri);
   ASSERT_EQ(tri.numPoints, 3u);
   // The point just behind the plane is kept unmoved but is expected at index 2, so the kept
   // points need not keep their input order.
   EXPECT_EQ(tri.points[2].x, -0.004f);
}

TEST_F(SceneGraphFixture, AClipThatWouldPass128PointsEmptiesTheWinding)
{
   // A 128-gon with one vertex poking behind x = 0: cutting it off adds a
   // point.
   SGUtil::Winding w;
   w.numPoints = 128;
   // A circle of radius 10 centred at x = 10, so vertex 64, at half a turn, would sit exactly on x
   // = 0.
   for (U32 i = 0; i < 128; i++)
   {
      const F32 a = F32(i) * 2.0f * 3.14159265f / 128.0f;
      w.points[i].set(10.0f + 10.0f * std::cos(a), 0.0f, 10.0f * std::sin(a));
   }
   w.points[64].x = -1.0f;
   // Cutting off one vertex adds two points where the edges cross the plane, which would make 129
   // points, one more than a winding holds.
   SGUtil::clipWindingToPlane(PlaneF(1.0f, 0.0f, 0.0f, 0.0f), w);
   EXPECT_EQ(w.numPoints, 0u);
   ASSERT_FALSE(messages().empty());
   EXPECT_NE(messages().back().text.find("SGUtil::clipWindingToPlane"), std::string::npos);

   // Still usable afterwards.
   SGUtil::Winding ok = square(0.0f);
   SGUtil::clipToPlane(PlaneF(0.0f, 0.0f, 1.0f, 0.0f), ok);
   EXPECT_EQ(ok.numPoints, 4u);
}

TEST_F(SceneGraphFixture, CornerPlanesFaceIntoTheViewUnlessTheCameraIsBehindTheFarPlane)
{
   const Point3F camera(0, 0, 0);
   const Point3F lt(-10, 10, 10), lb(-10, 10, -10), rt(10, 10, 10), rb(10, 10, -10);
   PlaneF planes[5];
   // Corners form a square 10 units ahead along +y; every plane is expected to put the point 5
   // ahead on its positive side.
   SGUtil::planesFromCorners(planes, camera, lt, lb, rt, rb);
   const Point3F ahead(0, 5, 0);
   for (U32 i = 0; i < 5; i++)
      EXPECT_GT(planes[i].distToPlane(ahead), 0.0f) << i;

   // The same corners handed mirrored put the camera behind the far plane.
   PlaneF mirrored[5];
   // Left and right swapped reverse the far plane's winding; the result is expected to be flipped,
   // as its y is the negation of the unflipped plane's, so it still faces into the view.
   SGUtil::planesFromCorners(mirrored, camera, rt, rb, lt, lb);
   const PlaneF unflipped = SGUtil::planeFromPoints(lb, rt, lt);
   EXPECT_FLOAT_EQ(mirrored[4].y, -unflipped.y);
   for (U32 i = 0; i < 5; i++)
      EXPECT_GT(mirrored[i].distToPlane(ahead), 0.0f) << i;
}

// ---- traversal ---------------------------------------------------------------------------

TEST_F(SceneGraphFixture, ZoneManagersArePreparedBeforeTheObjectsInTheirZones)
{
   // Runs both orders of placement; each pass unplaces what it made, and since zone numbers are
   // not reused the second manager's zone is read back rather than assumed.
   for (bool managerFirst : {true, false})
   {
      SceneDraw::prepared().clear();
      QuadObject* object = nullptr;
      ZoneManagerDouble* manager = nullptr;
      if (managerFirst)
         manager = place(new ZoneManagerDouble("room", Point3F(5, 5, 5), 1), Point3F(0, 30, 0));
      object = place(new QuadObject("chair"), Point3F(0, 30, 0));
      if (!managerFirst)
         manager = place(new ZoneManagerDouble("room", Point3F(5, 5, 5), 1), Point3F(0, 30, 0));
      ASSERT_EQ(zonesOf(object), std::vector<U32>{manager->getFirstManagedZone()});

      std::unique_ptr<SceneState> state(makeState(Point3F(0, 0, 0)));
      SceneObject* start = nullptr;
      U32 zone = 0;
      // The camera at the origin lies outside the room's box, which spans y 25 to 35, so the
      // traversal starts from the outdoor zone.
      graph->findZone(state->getCameraPosition(), start, zone);
      graph->traverseScene(state.get(), start, zone, 1, 0xFFFFFFFF);
      const S32 roomAt = indexIn(SceneDraw::prepared(), "room");
      const S32 chairAt = indexIn(SceneDraw::prepared(), "chair");
      ASSERT_GE(roomAt, 0) << managerFirst;
      ASSERT_GE(chairAt, 0) << managerFirst;
      EXPECT_LT(roomAt, chairAt) << managerFirst;
      unplace(object);
      unplace(manager);
   }
}

TEST_F(SceneGraphFixture, TerrainHidesSmallObjectsBehindARidgeButNotWideOnes)
{
   // The ridge rises 20 between y 45 and 55; from a camera at height 2 the crate at y 100, at most
   // 2 high, lies behind it, the near crate at y 30 lies in front, and the hangar, 50 wide and
   // reaching height 51, rises above it.
   place(new TestTerrain, Point3F(0, 0, 0));
   place(new QuadObject("crate"), Point3F(0, 100, 1));
   place(new QuadObject("hangar", Point3F(50, 50, 1)), Point3F(0, 120, 1));
   place(new QuadObject("near crate"), Point3F(5, 30, 1));

   std::unique_ptr<SceneState> state(makeState(Point3F(0, 0, 2)));
   graph->traverseScene(state.get(), root, 0, 1, 0xFFFFFFFF);
   EXPECT_EQ(indexIn(SceneDraw::prepared(), "crate"), -1);
   EXPECT_GE(indexIn(SceneDraw::prepared(), "hangar"), 0);
   EXPECT_GE(indexIn(SceneDraw::prepared(), "near crate"), 0);

   // From above the ridge the crate shows.
   SceneDraw::prepared().clear();
   // From height 60, above the ridge's top of 20, nothing blocks the crate.
   std::unique_ptr<SceneState> above(makeState(Point3F(0, 0, 60)));
   graph->traverseScene(above.get(), root, 0, 1, 0xFFFFFFFF);
   EXPECT_GE(indexIn(SceneDraw::prepared(), "crate"), 0);
}

TEST_F(SceneGraphFixture, ObjectsOutOfRangeOrViewAreNotPrepared)
{
   struct Case
   {
      const char* name;
      Point3F position;
      bool prepared;
   } cases[] = {
       {"ahead", Point3F(0, 50, 0), true},
       {"nearest point at the visible distance", Point3F(0, 501, 0), false},
       {"just inside", Point3F(0, 500.5f, 0), true},
       {"behind the camera", Point3F(0, -50, 0), false},
       {"far to the side", Point3F(200, 50, 0), false},
   };
   // Quads have half size 1, so the one at y 501 has its nearest face at the visible distance of
   // 500 and is dropped, while the one at y 500.5 reaches to 499.5 and is kept; the one at x 200,
   // y 50 lies outside the 90-degree view.
   for (const Case& c : cases)
      place(new QuadObject(c.name), c.position);
   QuadObject* everywhere = new QuadObject("infinite");
   everywhere->setInfiniteBounds();
   // With infinite bounds it is expected to be prepared although its position lies 5000 behind the
   // camera.
   place(everywhere, Point3F(0, -5000, 0));

   std::unique_ptr<SceneState> state(makeState(Point3F(0, 0, 0)));
   graph->traverseScene(state.get(), root, 0, 1, 0xFFFFFFFF);
   for (const Case& c : cases)
      EXPECT_EQ(indexIn(SceneDraw::prepared(), c.name) >= 0, c.prepared) << c.name;
   EXPECT_GE(indexIn(SceneDraw::prepared(), "infinite"), 0);
}

// ---- scoping -----------------------------------------------------------------------------

namespace
{
void recordScope(SceneObject* object, void* data)
{
   // Each object reported must be a NamedObject, as every ghostable object these tests place is.
   static_cast<std::vector<std::string>*>(data)->push_back(static_cast<NamedObject*>(object)->label);
}
} // namespace

TEST_F(SceneGraphFixture, ScopingKeepsPlayersAndWhatReachesInsideTheVisibleDistance)
{
   struct Case
   {
      const char* name;
      Point3F position;
      Point3F halfSize;
      U32 typeMask;
      bool inScope;
   } cases[] = {
       {"far player", Point3F(0, 1000, 0), Point3F(1, 1, 1), SceneGraph::PlayerObjectType, true},
       {"wide crate", Point3F(0, 505, 0), Point3F(5, 5, 5), 1, true},
       {"far crate", Point3F(0, 600, 0), Point3F(1, 1, 1), 1, false},
       {"near crate", Point3F(0, 100, 0), Point3F(1, 1, 1), 1, true},
   };
   // The wide crate at y 505 with half size 5 reaches to 500, inside the scope distance, while the
   // far crate at 600 does not; the player at 1000 is expected in scope by its type alone.
   for (const Case& c : cases)
   {
      QuadObject* object = new QuadObject(c.name, c.halfSize);
      object->setTypeMask(c.typeMask);
      object->setNetFlags(NetObject::Ghostable);
      place(object, c.position);
   }
   QuadObject* always = new QuadObject("always");
   always->setNetFlags(NetObject::Ghostable | NetObject::ScopeAlways);
   place(always, Point3F(0, 10, 0));
   place(new QuadObject("not ghostable"), Point3F(0, 10, 0));

   std::vector<std::string> scoped;
   graph->scopeScene(Point3F(0, 0, 0), 500.0f, recordScope, &scoped);
   for (const Case& c : cases)
      EXPECT_EQ(indexIn(scoped, c.name) >= 0, c.inScope) << c.name;
   // An object marked scope-always is not passed to the callback, and one without the ghostable
   // flag never is.
   EXPECT_EQ(indexIn(scoped, "always"), -1);
   EXPECT_EQ(indexIn(scoped, "not ghostable"), -1);
   // No name may be reported twice, even though objects can sit in several zones.
   EXPECT_EQ(std::set<std::string>(scoped.begin(), scoped.end()).size(), scoped.size());
}

TEST_F(SceneGraphFixture, ScopingThroughARootInTwoZonesSaysSo)
{
   ZoneManagerDouble* outer = place(new ZoneManagerDouble("outer", Point3F(10, 10, 10), 1), Point3F(0, 0, 0));
   // The hall's box, 6 to 14 on x, straddles the outer manager's edge at 10, so it sits in the
   // outer zone and outdoors at once.
   ZoneManagerDouble* hall = place(new ZoneManagerDouble("hall", Point3F(4, 4, 4), 1), Point3F(10, 0, 0));
   hall->continueAsRoot = true;
   ASSERT_EQ(hall->getNumCurrZones(), 2u);
   QuadObject* inOuter = new QuadObject("in outer");
   inOuter->setNetFlags(NetObject::Ghostable);
   place(inOuter, Point3F(-5, 0, 0));
   (void)outer;

   std::vector<std::string> scoped;
   graph->scopeScene(Point3F(13, 0, 0), 500.0f, recordScope, &scoped);
   // The hall asks to go on as a traversal root while in two zones, so the graph prints this
   // error; scoping still reaches the quad inside the outer manager.
   EXPECT_TRUE(printed("Error, must have one and only one zone to be a traversal root.   has 2"));
   EXPECT_GE(indexIn(scoped, "in outer"), 0);
}
