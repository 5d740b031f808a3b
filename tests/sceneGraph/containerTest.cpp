// The spatial container: bin placement, box queries (also nested ones and
// ones whose callbacks delete objects), ray casts along rows, columns and
// slabs, poly-list queries and the radius search.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "collision/collision.h"
#include "collision/concretePolyList.h"
#include "collision/earlyOutPolyList.h"
#include "console/simTestFixture.h"
#include "sceneGraph/sceneObject.h"
#include "sceneGraph/sceneTestBox.h"

namespace
{
// Non-finite coordinates for the bin, placement and ray cases, none of which may place an object
// in a grid bin or walk one.
const F32 kInf = std::numeric_limits<F32>::infinity();
const F32 kNaN = std::numeric_limits<F32>::quiet_NaN();

// Where an object's references sit: grid bins as (x, y), or the overflow bin.
struct Placement
{
   std::set<std::pair<U32, U32>> bins;
   U32 references = 0;
   bool overflow = false;
};

// Walks the object's chain of references. Each bin is a list whose head is a sentinel reference
// with a null object, so following prev until object is null finds the bin that a reference sits
// in. That sentinel is then matched against the overflow bin or searched for in the 16 x 16 grid.
Placement placementOf(const SceneObject* object, const Container& container = gServerContainer)
{
   Placement placement;
   for (const ObjectReference* reference = object->getBinReferences(); reference;
        reference = reference->nextForObject)
   {
      // Counted before the overflow check, so an overflow reference also counts toward references.
      placement.references++;
      const ObjectReference* sentinel = reference;
      while (sentinel->object)
         sentinel = sentinel->prev;
      if (sentinel == container.getOverflowBin())
      {
         placement.overflow = true;
         continue;
      }
      // Every grid bin is compared, so a reference whose sentinel is neither the overflow bin nor
      // a grid bin adds no entry.
      for (U32 y = 0; y < 16; y++)
         for (U32 x = 0; x < 16; x++)
            if (container.getBin(x, y) == sentinel) placement.bins.insert({x, y});
   }
   return placement;
}

// Every helper registers its box in gServerContainer, and each test deletes the boxes it made, so
// the next test starts with an empty container.
class ContainerTest : public SimTest
{
protected:
   // A registered box in the server container whose world box is min..max.
   SceneTestBox* addBox(const Point3F& min, const Point3F& max, U32 typeMask = SceneTestBox::DefaultTypeMask)
   {
      SceneTestBox* box = new SceneTestBox;
      // Without a position the object box is already in world space, as the placement table's
      // min/max expect.
      box->setObjBox(Box3F(min, max));
      box->setTypeMask(typeMask);
      EXPECT_TRUE(box->registerObject());
      return box;
   }

   // A cube of half size 1 placed at centre.
   SceneTestBox* addCube(const Point3F& centre, U32 typeMask = SceneTestBox::DefaultTypeMask)
   {
      SceneTestBox* box = new SceneTestBox;
      box->setTypeMask(typeMask);
      // The default object box is taken to be the unit cube, so the world box runs from centre - 1
      // to centre + 1.
      box->setPosition(centre);
      EXPECT_TRUE(box->registerObject());
      return box;
   }

   // Collects every object the container reports, once per report, so a duplicate report would
   // show up as a repeated entry.
   static std::vector<SceneObject*> find(const Box3F& box, U32 mask = ~0u)
   {
      std::vector<SceneObject*> found;
      gServerContainer.findObjects(
          box, mask,
          [](SceneObject* object, void* data)
          { static_cast<std::vector<SceneObject*>*>(data)->push_back(object); },
          &found);
      return found;
   }
};
} // namespace

TEST_F(ContainerTest, BinRangeTable)
{
   struct Case
   {
      const char* name;
      F32 min, max;
      U32 minBin, maxBin;
   } cases[] = {
       {"inside one bin", 10, 20, 0, 0},
       {"crosses the tile edge", 1000, 1030, 15, 16},
       {"negative wraps to the last bin", -10, -10, 15, 15},
       {"one whole tile spans every column", 0, 1024, 0, 15},
       {"wider than a tile", 100, 3100, 1, 16},
       {"exact bin edge", 64, 64, 1, 1},
       {"far from the origin", 1024.0f * 1000.0f + 70.0f, 1024.0f * 1000.0f + 70.0f, 1, 1},
       {"NaN", kNaN, 5, 0, 15},
       {"infinite", -kInf, kInf, 0, 15},
   };
   for (const Case& c : cases)
   {
      U32 minBin = 99, maxBin = 99;
      // Bins are 64 units wide and repeat every 1024. For example, -10 wraps to 1014, and 1014 /
      // 64 puts it in bin 15. A range crossing the tile edge keeps counting, so 1000..1030 gives
      // 15..16, while a range of a tile or more, or one with non-finite ends, gives the whole
      // 0..15.
      Container::getBinRange(c.min, c.max, minBin, maxBin);
      EXPECT_EQ(minBin, c.minBin) << c.name;
      EXPECT_EQ(maxBin, c.maxBin) << c.name;
   }
}

TEST_F(ContainerTest, PlacementTable)
{
   typedef std::set<std::pair<U32, U32>> Bins;
   struct Case
   {
      const char* name;
      Point3F min, max;
      bool infinite;
      bool overflow;
      U32 references;
      Bins bins; // checked when not empty
   } cases[] = {
       {"small box", Point3F(10, 10, 0), Point3F(20, 20, 1), false, false, 1, {{0, 0}}},
       {"across the tile edge",
        Point3F(1000, 10, 0),
        Point3F(1030, 20, 1),
        false,
        false,
        2,
        {{15, 0}, {0, 0}}},
       {"negative", Point3F(-10, 10, 0), Point3F(-5, 20, 1), false, false, 1, {{15, 0}}},
       {"four bins",
        Point3F(60, 60, 0),
        Point3F(70, 70, 1),
        false,
        false,
        4,
        {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
       {"2000 x 2000", Point3F(0, 0, 0), Point3F(2000, 2000, 1), false, true, 1, {}},
       {"2000 x 100", Point3F(0, 0, 0), Point3F(2000, 100, 1), false, false, 32, {}},
       {"2000 x 100 with infinite bounds", Point3F(0, 0, 0), Point3F(2000, 100, 1), true, true, 1, {}},
       {"one tile wide", Point3F(0, 0, 0), Point3F(1024, 10, 1), false, false, 16, {}},
       {"NaN corner", Point3F(kNaN, 0, 0), Point3F(10, 10, 1), false, true, 1, {}},
       {"infinite x", Point3F(-kInf, 0, 0), Point3F(kInf, 10, 1), false, true, 1, {}},
   };
   for (const Case& c : cases)
   {
      // Each case gets a fresh box, which is deleted at the end of the loop, so no case sees
      // another case's references.
      SceneTestBox* box = addBox(c.min, c.max);
      if (c.infinite) box->setInfiniteBounds();
      const Placement placement = placementOf(box);
      EXPECT_EQ(placement.overflow, c.overflow) << c.name;
      EXPECT_EQ(placement.references, c.references) << c.name;
      if (!c.bins.empty())
      {
         EXPECT_EQ(placement.bins, c.bins) << c.name;
      }
      // The 2000 x 100 box covers rows 0 and 1 across all 16 columns, giving 16 x 2 = 32
      // references. Listing every bin is skipped; only the column count is checked.
      if (c.name == std::string("2000 x 100"))
      {
         std::set<U32> columns;
         for (const auto& bin : placement.bins)
            columns.insert(bin.first);
         EXPECT_EQ(columns.size(), 16u);
      }
      box->deleteObject();
   }
}

TEST_F(ContainerTest, SmallMovesKeepTheReferencesAndBinChangesRebin)
{
   SceneTestBox* box = addBox(Point3F(10, 10, 0), Point3F(20, 20, 1));
   // The box covers 10..20 in x and y, all in bin (0, 0).
   const ObjectReference* before = box->getBinReferences();
   box->setPosition(Point3F(1, 1, 0));
   // At position (1, 1, 0) the box still lies within bin (0, 0), so its references stay the same
   // objects rather than being rebuilt.
   EXPECT_EQ(box->getBinReferences(), before);

   box->setPosition(Point3F(50, 0, 0));
   // At position 50 the box covers 60..70, which crosses the bin edge at 64 and so sits in columns
   // 0 and 1.
   EXPECT_EQ(placementOf(box).bins, (std::set<std::pair<U32, U32>>{{0, 0}, {1, 0}}));
   box->setPosition(Point3F(100, 0, 0));
   EXPECT_EQ(placementOf(box).bins, (std::set<std::pair<U32, U32>>{{1, 0}}));
   // At 110..120 only bin 1 holds the box. A query at its old place finds nothing, so the rebin
   // also removed the old references.
   EXPECT_EQ(find(Box3F(Point3F(111, 11, 0), Point3F(112, 12, 1))).size(), 1u);
   EXPECT_TRUE(find(Box3F(Point3F(11, 11, 0), Point3F(12, 12, 1))).empty());

   // A box that turns non-finite leaves the grid.
   MatrixF broken(true);
   // A NaN translation makes the world box non-finite, so it moves to overflow, and a later finite
   // position brings it back to the grid.
   broken.setColumn(3, Point3F(kNaN, 0, 0));
   box->setWorldTransform(broken);
   EXPECT_TRUE(placementOf(box).overflow);
   box->setPosition(Point3F(0, 0, 0));
   EXPECT_FALSE(placementOf(box).overflow);
   box->deleteObject();
}

TEST_F(ContainerTest, FindObjectsFiltersAndReportsEachObjectOnce)
{
   // This box covers bins (0..1, 0..1), and the query should still report it once.
   SceneTestBox* spanning = addBox(Point3F(60, 60, 0), Point3F(70, 70, 1), 1);
   SceneTestBox* otherType = addCube(Point3F(65, 65, 0), 2);
   SceneTestBox* disabled = addCube(Point3F(66, 66, 0), 1);
   disabled->disableCollision();
   // Same type as the query but at z 49..51, outside the query's -1..2.
   SceneTestBox* above = addCube(Point3F(65, 65, 50), 1);
   SceneTestBox* everywhere = addCube(Point3F(500, 500, 0), 1);
   // Infinite bounds put the box in overflow, and the later move leaves it there, so every query
   // with mask 1 meets it.
   everywhere->setInfiniteBounds();
   everywhere->setPosition(Point3F(0, 0, 0));

   const Box3F query(Point3F(0, 0, -1), Point3F(127, 127, 2));
   std::vector<SceneObject*> found = find(query, 1);
   std::multiset<SceneObject*> got(found.begin(), found.end());
   // The disabled cube, the other type and the box above are all filtered out.
   EXPECT_EQ(got, (std::multiset<SceneObject*>{spanning, everywhere}));
   EXPECT_EQ(find(query, 2), std::vector<SceneObject*>{otherType});
   // Touching counts.
   EXPECT_EQ(find(Box3F(Point3F(70, 70, 1), Point3F(71, 71, 2)), 1).size(), 2u);
   // A NaN box finds nothing.
   EXPECT_TRUE(find(Box3F(Point3F(kNaN, 0, 0), Point3F(127, 127, 2))).empty());

   // findAllObjects: every enabled object of the type, no place test.
   U32 all = 0;
   gServerContainer.findAllObjects(
       1, [](SceneObject*, void* data) { ++*static_cast<U32*>(data); }, &all);
   // Type 1 and enabled gives spanning, above and everywhere. above is counted even though it lay
   // outside the query box.
   EXPECT_EQ(all, 3u);
   for (SceneTestBox* box : {spanning, otherType, disabled, above, everywhere})
      box->deleteObject();
}

TEST_F(ContainerTest, NestedQueryFromACallbackReportsEveryOuterObjectOnce)
{
   std::vector<SceneTestBox*> boxes;
   for (U32 i = 0; i < 5; i++)
      boxes.push_back(addCube(Point3F(10.0f + 8.0f * F32(i), 10, 0)));

   struct Run
   {
      std::multiset<SceneObject*> outer;
      U32 innerTotal = 0;
   } run;
   const Box3F all(Point3F(0, 0, -1), Point3F(63, 63, 1));
   gServerContainer.findObjects(
       all, ~0u,
       [](SceneObject* object, void* data)
       {
          Run* r = static_cast<Run*>(data);
          r->outer.insert(object);
          // A full query run inside the outer callback must not disturb the outer walk.
          r->innerTotal += U32(ContainerTest::find(Box3F(Point3F(0, 0, -1), Point3F(63, 63, 1))).size());
       },
       &run);
   EXPECT_EQ(run.outer, std::multiset<SceneObject*>(boxes.begin(), boxes.end()));
   // Each of the 5 outer callbacks sees all 5 cubes inside: 5 x 5 = 25.
   EXPECT_EQ(run.innerTotal, 25u);
   for (SceneTestBox* box : boxes)
      box->deleteObject();
}

TEST_F(ContainerTest, ObjectsDeletedByAnEarlierCallbackAreSkipped)
{
   struct Run
   {
      std::vector<SceneTestBox*> boxes;
      std::vector<SceneObject*> seen;
   } run;
   for (U32 i = 0; i < 4; i++)
      run.boxes.push_back(addCube(Point3F(10.0f + 8.0f * F32(i), 10, 0)));

   // The first callback deletes every other object.
   gServerContainer.findObjects(
       Box3F(Point3F(0, 0, -1), Point3F(63, 63, 1)), ~0u,
       [](SceneObject* object, void* data)
       {
          Run* r = static_cast<Run*>(data);
          r->seen.push_back(object);
          // Only the first callback deletes. Any later call would add to seen, so the size check
          // below shows that the deleted objects were never reported.
          if (r->seen.size() == 1)
             for (SceneTestBox*& box : r->boxes)
                if (box != object)
                {
                   box->deleteObject();
                   // Nulled so the cleanup loop skips objects that are already deleted.
                   box = nullptr;
                }
       },
       &run);
   ASSERT_EQ(run.seen.size(), 1u);
   for (SceneTestBox* box : run.boxes)
      if (box) box->deleteObject();
}

TEST_F(ContainerTest, RayCastFindsTheNearestHitInWorldSpace)
{
   SceneTestBox* nearBox = addCube(Point3F(0, 0, 0));
   SceneTestBox* farBox = addCube(Point3F(0, 10, 0));
   RayInfo info;
   ASSERT_TRUE(gServerContainer.castRay(Point3F(0, -5, 0), Point3F(0, 15, 0), ~0u, &info));
   EXPECT_EQ(info.object, nearBox);
   // The ray from y = -5 to 15 has length 20 and meets the face at y = -1 after 4, so t = 4 / 20 =
   // 0.2.
   EXPECT_NEAR(info.t, 0.2f, 1e-6f);
   EXPECT_NEAR(info.point.y, -1.0f, 1e-5f);
   EXPECT_NEAR(info.normal.y, -1.0f, 1e-6f);

   // From the other side the far box is first; its normal faces back.
   ASSERT_TRUE(gServerContainer.castRay(Point3F(0, 15, 0), Point3F(0, -5, 0), ~0u, &info));
   EXPECT_EQ(info.object, farBox);
   EXPECT_NEAR(info.point.y, 11.0f, 1e-5f);
   EXPECT_NEAR(info.normal.y, 1.0f, 1e-6f);

   // A scaled object is tested in its unscaled space; the point is in world space.
   farBox->setObjectScale(Point3F(1, 2, 1));
   ASSERT_TRUE(gServerContainer.castRay(Point3F(0, 15, 0), Point3F(0, -5, 0), ~0u, &info));
   EXPECT_EQ(info.object, farBox);
   // With y scale 2 around y = 10 the far box covers 8..12, so the hit is at y = 12 in world
   // space.
   EXPECT_NEAR(info.point.y, 12.0f, 1e-5f);
   EXPECT_NEAR(info.normal.y, 1.0f, 1e-6f);

   // A miss leaves info alone; so does a start inside.
   info.t = -3.0f;
   EXPECT_FALSE(gServerContainer.castRay(Point3F(5, -5, 0), Point3F(5, 15, 0), ~0u, &info));
   EXPECT_FALSE(gServerContainer.castRay(Point3F(0, 0, 0), Point3F(0, 0, 5), ~0u, &info));
   // Neither failed cast wrote the sentinel -3.
   EXPECT_EQ(info.t, -3.0f);
   nearBox->deleteObject();
   farBox->deleteObject();
}

TEST_F(ContainerTest, RayInOneBinTestsOnlyThatBinAndTheOverflow)
{
   SceneTestBox* target = addCube(Point3F(20, 20, 0));
   // The cube covers 39..41, so it lies in the same bin (0, 0) as the target, but off the ray's
   // path.
   SceneTestBox* sameBinAside = addCube(Point3F(40, 40, 0));
   SceneTestBox* otherBin = addCube(Point3F(20, 100, 0));
   SceneTestBox* huge = addBox(Point3F(-1500, -1500, 50), Point3F(1500, 1500, 60));
   // 3000 units wide in both axes, so the box is in overflow rather than the grid.
   ASSERT_TRUE(placementOf(huge).overflow);

   RayInfo info;
   ASSERT_TRUE(gServerContainer.castRay(Point3F(20, 5, 0), Point3F(20, 30, 0), ~0u, &info));
   EXPECT_EQ(info.object, target);
   EXPECT_EQ(target->castRayCalls, 1u);
   EXPECT_EQ(sameBinAside->castRayCalls, 0u); // box not crossed
   EXPECT_EQ(otherBin->castRayCalls, 0u);
   // Only objects whose boxes the ray crosses are asked, which is counted by castRayCalls. The
   // overflow box is asked even though the ray passes below it.
   EXPECT_EQ(huge->castRayCalls, 1u); // overflow objects are always asked

   // The overflow object is hit like any other.
   ASSERT_TRUE(gServerContainer.castRay(Point3F(20, 20, 100), Point3F(20, 20, 0), ~0u, &info));
   EXPECT_EQ(info.object, huge);
   EXPECT_NEAR(info.point.z, 60.0f, 1e-3f);
   for (SceneTestBox* box : {target, sameBinAside, otherBin, huge})
      box->deleteObject();
}

TEST_F(ContainerTest, LongRaysWalkRowsAndSlabsToEveryBin)
{
   // Each target has its own type so that a cast with its mask sees it alone.
   struct Target
   {
      const char* name;
      Point3F centre;
      U32 mask;
   } targets[] = {
       {"row start", Point3F(100, 10, 0), 1 << 0},     {"row middle", Point3F(1500, 10, 0), 1 << 1},
       {"row end", Point3F(2900, 10, 0), 1 << 2},      {"first slab middle", Point3F(500, 500, 0), 1 << 3},
       {"slab edge", Point3F(1024, 1024, 0), 1 << 4},  {"second slab", Point3F(1500, 1500, 0), 1 << 5},
       {"third slab", Point3F(2500, 2500, 0), 1 << 6}, {"negative side", Point3F(-700, -700, 0), 1 << 7},
   };
   std::vector<SceneTestBox*> boxes;
   // Each box gets its own single-bit mask, so a cast with that mask can meet only its target even
   // though many boxes lie on the same ray.
   for (const Target& target : targets)
      boxes.push_back(addCube(target.centre, target.mask));

   struct Ray
   {
      Point3F start, end;
   } row = {Point3F(0, 10, 0), Point3F(3000, 10, 0)}, diagonal = {Point3F(0, 0, 0), Point3F(3000, 3000, 0)},
     backwards = {Point3F(3000, 3000, 0), Point3F(-1000, -1000, 0)};
   struct Case
   {
      const Ray& ray;
      U32 target;
   } cases[] = {
       {row, 0},      {row, 1},      {row, 2},       {diagonal, 3},  {diagonal, 4},
       {diagonal, 5}, {diagonal, 6}, {backwards, 3}, {backwards, 6}, {backwards, 7},
   };
   for (const Case& c : cases)
   {
      const Target& target = targets[c.target];
      RayInfo info;
      ASSERT_TRUE(gServerContainer.castRay(c.ray.start, c.ray.end, target.mask, &info)) << target.name;
      EXPECT_EQ(info.object, boxes[c.target]) << target.name;
      // info.t must describe the returned point: start + (end - start) * t.
      const Point3F expected = c.ray.start + (c.ray.end - c.ray.start) * info.t;
      EXPECT_NEAR((info.point - expected).len(), 0.0f, 1e-2f) << target.name;
      // On the cube's surface.
      const Point3F offset = info.point - target.centre;
      // The point lies on the unit cube's surface when its largest offset from the centre along
      // any axis is 1.
      EXPECT_NEAR(getMax(std::fabs(offset.x), getMax(std::fabs(offset.y), std::fabs(offset.z))), 1.0f, 1e-2f)
          << target.name;
   }
   for (SceneTestBox* box : boxes)
      box->deleteObject();
}

TEST_F(ContainerTest, LongRaysWalkOnlyTheBinsObjectsCanBeIn)
{
   SceneTestBox* box = addBox(Point3F(100, 100, 0), Point3F(200, 200, 10));
   struct Ray
   {
      Point3F start, end;
   };
   auto cast = [](const Ray& ray, RayInfo* info) { return gServerContainer.castRay(ray.start, ray.end, ~0u, info); };
   RayInfo info;

   // Across the occupied world: the cost every longer ray is held to.
   ASSERT_TRUE(cast({Point3F(0, 150, 5), Point3F(300, 150, 5)}, &info));
   // The number of bins the last cast walked; the short row and diagonal set the limits that the
   // long rays are held to.
   const U32 acrossRow = gServerContainer.getLastRayBinCount();
   ASSERT_TRUE(cast({Point3F(0, 0, 5), Point3F(300, 300, 5)}, &info));
   const U32 acrossDiagonal = gServerContainer.getLastRayBinCount();
   EXPECT_GT(acrossRow, 0u);
   EXPECT_GT(acrossDiagonal, 0u);

   struct Case
   {
      const char* name;
      Ray ray;
      U32 limit;
   } longRays[] = {
       {"row of 2e9", {Point3F(-1e9f, 150, 5), Point3F(1e9f, 150, 5)}, acrossRow},
       {"backwards row", {Point3F(1e9f, 150, 5), Point3F(-1e9f, 150, 5)}, acrossRow},
       {"diagonal of 2e9", {Point3F(-1e9f, -1e9f, 5), Point3F(1e9f, 1e9f, 5)}, acrossDiagonal},
       {"diagonal of 2e10", {Point3F(1e10f, 1e10f, 5), Point3F(-1e10f, -1e10f, 5)}, acrossDiagonal},
   };
   for (const Case& c : longRays)
   {
      ASSERT_TRUE(cast(c.ray, &info)) << c.name;
      EXPECT_EQ(info.object, box) << c.name;
      // A ray of 2e9 or 2e10 walks no more bins than the 300-unit one, which shows the walk is
      // clipped to where objects are binned.
      EXPECT_LE(gServerContainer.getLastRayBinCount(), c.limit) << c.name;
   }
   // Passing above everything, or past the world's edge, walks nothing.
   EXPECT_FALSE(cast({Point3F(-1e9f, 150, 50), Point3F(1e9f, 150, 50)}, &info));
   // At z 50 the ray is above the box, which reaches only z 10, so it walks no bins.
   EXPECT_EQ(gServerContainer.getLastRayBinCount(), 0u);
   // Ends of ±2e10 lie past the world's edge; the cast answers no hit and walks nothing, while
   // ±1e10 on the diagonal above still hit.
   EXPECT_FALSE(cast({Point3F(-2e10f, 150, 5), Point3F(2e10f, 150, 5)}, &info));
   EXPECT_EQ(gServerContainer.getLastRayBinCount(), 0u);

   // At the edges of the occupied bounds a ray from far away answers as a
   // short one does: the line just inside, on and just outside the box's
   // side, and the end just short of, on and just past its face. (Far enough
   // for a long walk, near enough that floats still tell the ends apart.)
   struct Edge
   {
      const char* name;
      F32 y, endX;
      bool hits;
   } edges[] = {
       {"line just inside", 199.5f, 300, true},  {"line on the side", 200, 300, true},
       {"line just outside", 200.5f, 300, false}, {"end just short", 150, 99.5f, false},
       {"end on the face", 150, 100, true},       {"end just past", 150, 100.5f, true},
   };
   for (const Edge& e : edges)
   {
      RayInfo nearInfo, farInfo;
      // The box spans 100..200 in x and y. Each edge case casts once from x = 50 and once from
      // -1e6, and both must agree on whether they hit.
      const bool nearHit = cast({Point3F(50, e.y, 5), Point3F(e.endX, e.y, 5)}, &nearInfo);
      const bool farHit = cast({Point3F(-1e6f, e.y, 5), Point3F(e.endX, e.y, 5)}, &farInfo);
      EXPECT_EQ(nearHit, e.hits) << e.name;
      EXPECT_EQ(farHit, e.hits) << e.name;
      EXPECT_LE(gServerContainer.getLastRayBinCount(), acrossRow) << e.name;
      if (nearHit && farHit)
      {
         EXPECT_NEAR(farInfo.point.x, nearInfo.point.x, 0.1f) << e.name;
      }
   }

   // The bounds follow the objects: one moved by a whole tile keeps its bins
   // but is still met; one far away widens them until it is gone.
   box->setPosition(Point3F(1024, 0, 0));
   // At x 1124..1224 the box is one tile over from its old bins, yet the long row still meets it.
   ASSERT_TRUE(cast({Point3F(-1e9f, 150, 5), Point3F(1e9f, 150, 5)}, &info));
   EXPECT_EQ(info.object, box);
   box->setPosition(Point3F(0, 0, 0));
   // The cube at x 50000 widens the occupied bounds. The backwards row meets it first, at the cost
   // of more bins than acrossRow.
   SceneTestBox* distant = addCube(Point3F(50000, 150, 5));
   ASSERT_TRUE(cast({Point3F(1e9f, 150, 5), Point3F(-1e9f, 150, 5)}, &info));
   EXPECT_EQ(info.object, distant);
   EXPECT_GT(gServerContainer.getLastRayBinCount(), acrossRow);
   distant->deleteObject();
   ASSERT_TRUE(cast({Point3F(1e9f, 150, 5), Point3F(-1e9f, 150, 5)}, &info));
   EXPECT_EQ(info.object, box);
   // Once the distant cube is deleted the bounds shrink back, and the walk is again within the
   // short ray's count.
   EXPECT_LE(gServerContainer.getLastRayBinCount(), acrossRow);
   box->deleteObject();

   // With nothing binned there is nothing to walk.
   EXPECT_FALSE(cast({Point3F(0, 150, 5), Point3F(300, 150, 5)}, &info));
   // With no objects left the walk is empty.
   EXPECT_EQ(gServerContainer.getLastRayBinCount(), 0u);
}

TEST_F(ContainerTest, NonFiniteOrStuckRaysEndAtOnce)
{
   SceneTestBox* box = addCube(Point3F(0, 0, 0));
   // Infinite bounds put the cube in overflow, where any finite ray would ask it. A castRayCalls
   // of 0 therefore shows each case ended before any object test.
   box->setInfiniteBounds();
   struct Case
   {
      const char* name;
      Point3F start, end;
   } cases[] = {
       {"NaN start", Point3F(kNaN, 0, 0), Point3F(0, 5, 0)},
       {"NaN end", Point3F(0, -5, 0), Point3F(0, kNaN, 0)},
       {"infinite end", Point3F(0, -5, 0), Point3F(kInf, 5, 0)},
       {"infinite start", Point3F(-kInf, -5, 0), Point3F(0, 5, 0)},
   };
   for (const Case& c : cases)
   {
      RayInfo info;
      info.t = -3.0f;
      EXPECT_FALSE(gServerContainer.castRay(c.start, c.end, ~0u, &info)) << c.name;
      EXPECT_EQ(info.t, -3.0f) << c.name;
      EXPECT_EQ(box->castRayCalls, 0u) << c.name;
   }
   // So far out that adding a tile leaves x unchanged: the walk stops.
   RayInfo info;
   // Floats near 1e12 are spaced 65536 apart, so the walk's step of 1024 cannot change x. The cast
   // must still return rather than loop.
   EXPECT_FALSE(gServerContainer.castRay(Point3F(1e12f, 0, 10), Point3F(1.001e12f, 5000, 10), ~0u, &info));
   box->deleteObject();
}

TEST_F(ContainerTest, CollideBoxWalksTheObjectList)
{
   SceneTestBox* nearBox = addCube(Point3F(0, 0, 0));
   SceneTestBox* farBox = addCube(Point3F(0, 10, 0));
   SceneTestBox* disabled = addCube(Point3F(0, 5, 0));
   disabled->disableCollision();
   RayInfo info;
   // Cast from y = 15 down, so the far box's face at y = 11 is met first.
   ASSERT_TRUE(gServerContainer.collideBox(Point3F(0, 15, 0), Point3F(0, -5, 0), ~0u, &info));
   EXPECT_EQ(info.object, farBox);
   EXPECT_NEAR(info.point.y, 11.0f, 1e-5f);
   // With mask 2 none of the type-1 boxes count, so there is no hit.
   EXPECT_FALSE(gServerContainer.collideBox(Point3F(0, 15, 0), Point3F(0, -5, 0), 2, &info));
   for (SceneTestBox* box : {nearBox, farBox, disabled})
      box->deleteObject();
}

TEST_F(ContainerTest, PolyListQueryAsksTheObjectsFound)
{
   SceneTestBox* box = addCube(Point3F(0, 0, 0));
   struct Case
   {
      const char* name;
      Box3F query;
      bool notEmpty;
   } cases[] = {
       {"overlapping", Box3F(Point3F(-5, -5, -5), Point3F(5, 5, 5)), true},
       // Only the faces count: a query inside the solid meets none of them.
       {"inside the solid", Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f)), false},
       {"across one face", Box3F(Point3F(0.5f, -0.5f, -0.5f), Point3F(1.5f, 0.5f, 0.5f)), true},
       {"beside", Box3F(Point3F(3, 3, 3), Point3F(5, 5, 5)), false},
   };
   for (const Case& c : cases)
   {
      EarlyOutPolyList list;
      const Box3F& q = c.query;
      // Each plane is written as a, b, c, d with ax + by + cz + d = 0. It lies on one face of the
      // query box with its normal pointing out; for example, (-1, 0, 0, min.x) is x = min.x facing
      // -x.
      list.addClipPlane(PlaneF(-1, 0, 0, q.min.x));
      list.addClipPlane(PlaneF(0, 1, 0, -q.max.y));
      list.addClipPlane(PlaneF(1, 0, 0, -q.max.x));
      list.addClipPlane(PlaneF(0, -1, 0, q.min.y));
      list.addClipPlane(PlaneF(0, 0, -1, q.min.z));
      list.addClipPlane(PlaneF(0, 0, 1, -q.max.z));
      // The answer tells whether the list ended up non-empty after the objects found added their
      // faces clipped to the six planes.
      EXPECT_EQ(gServerContainer.buildPolyList(c.query, ~0u, &list), c.notEmpty) << c.name;
   }
   // A concrete list is never empty.
   ConcretePolyList concrete;
   EXPECT_TRUE(gServerContainer.buildPolyList(Box3F(Point3F(3, 3, 3), Point3F(5, 5, 5)), ~0u, &concrete));
   box->deleteObject();
}

TEST_F(ContainerTest, RadiusSearchOrdersByCentreDistanceAndSkipsDeletedObjects)
{
   SceneTestBox* third = addCube(Point3F(30, 0, 0));
   SceneTestBox* first = addCube(Point3F(10, 0, 0));
   SceneTestBox* second = addCube(Point3F(20, 0, 0));
   SceneTestBox* outside = addCube(Point3F(60, 0, 0));
   SceneTestBox* otherType = addCube(Point3F(12, 0, 0), 2);
   // Its box corner lies within reach though its box is large.
   SceneTestBox* wide = addBox(Point3F(40, -2, -2), Point3F(48, 2, 2));

   Container& c = gServerContainer;
   // Radius 42 around the origin with mask 1: the cube at 60 is out of reach and the type-2 cube
   // is filtered out.
   c.initRadiusSearch(Point3F(0, 0, 0), 42.0f, 1);
   EXPECT_EQ(c.containerSearchCurrDist(), 0.0f);
   EXPECT_EQ(c.containerSearchNext(), first->getId());
   EXPECT_NEAR(c.containerSearchCurrDist(), 10.0f, 1e-5f);
   // Centre distance 10, radius distance 8.
   EXPECT_NEAR(c.containerSearchCurrRadiusDist(), 8.0f, 1e-5f);
   second->deleteObject();
   // second was deleted after the search began, so the next answer skips from first to third.
   EXPECT_EQ(c.containerSearchNext(), third->getId());
   // wide's centre is 44 away, beyond radius 42, yet the search still returns it.
   EXPECT_EQ(c.containerSearchNext(), wide->getId());
   EXPECT_NEAR(c.containerSearchCurrDist(), 44.0f, 1e-5f);
   // For wide the radius distance is 4 less than the centre distance of 44, where for first it was
   // 2 less.
   EXPECT_NEAR(c.containerSearchCurrRadiusDist(), 40.0f, 1e-5f);
   for (U32 i = 0; i < 3; i++)
      EXPECT_EQ(c.containerSearchNext(), 0u);
   EXPECT_EQ(c.containerSearchCurrDist(), 0.0f);

   // A new search starts over; the radius distance never goes below 0.
   c.initRadiusSearch(Point3F(10, 0, 0), 1.0f, 1);
   EXPECT_EQ(c.containerSearchNext(), first->getId());
   // Searching from first's own centre gives a centre distance of 0, and the radius distance is
   // held at 0 rather than going negative.
   EXPECT_EQ(c.containerSearchCurrRadiusDist(), 0.0f);
   EXPECT_EQ(c.containerSearchNext(), 0u);
   for (SceneTestBox* box : {first, third, outside, otherType, wide})
      box->deleteObject();
}
