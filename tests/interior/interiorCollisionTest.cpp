#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "collision/collision.h"
#include "core/memStream.h"
#include "collision/concretePolyList.h"
#include "collision/extrudedPolyList.h"
#include "collision/polyhedron.h"
#include "interior/interiorConvex.h"
#include "math/mMatrix.h"
#include "interiorWriter.h"

using namespace interiorWriter;

namespace
{
// The two-room building's level as the reader makes it.
std::unique_ptr<InteriorResource> loadRooms(File f = twoRoomFile())
{
   std::vector<U8> bytes = write(f);
   MemStream stream(U32(bytes.size()), bytes.data(), true, false);
   std::unique_ptr<InteriorResource> res(new InteriorResource);
   if (!res->read(stream)) res.reset();
   return res;
}

void expectPoint(const Point3F& got, const Point3F& want, const char* what)
{
   EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
   EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
   EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}
} // namespace

TEST(InteriorCollision, RayCasts)
{
   auto res = loadRooms();
   ASSERT_TRUE(res);
   const Interior& l = *res->detailLevels[0];
   struct
   {
      const char* name;
      Point3F start, end;
      bool hit;
      Point3F point, normal;
      F32 t;
      U32 face;
   } cases[] = {
       {"into the wall face", Point3F(0, 0, 1), Point3F(0, 10, 1), true, Point3F(0, 4, 1), Point3F(0, -1, 0),
        0.4f, 2},
       {"back into the wall", Point3F(0, 8, 1), Point3F(0, 0, 1), true, Point3F(0, 5, 1), Point3F(0, 1, 0),
        0.375f, 4},
       {"from inside the wall", Point3F(0, 4.5f, 1), Point3F(0, 20, 1), true, Point3F(0, 4.5f, 1),
        Point3F(0, -1, 0), 0.0f, 0xFFFFFFFFu},
       {"beside the wall face", Point3F(3, 0, 1), Point3F(3, 10, 1), true, Point3F(3, 4, 1),
        Point3F(0, -1, 0), 0.4f, 0xFFFFFFFFu},
       {"inside room 1", Point3F(0, 1, 1), Point3F(0, 3, 2), false, {}, {}, 0, 0},
       {"outside, below y = 0", Point3F(0, -5, 1), Point3F(0, -1, 1), false, {}, {}, 0, 0},
       {"in the plane y = 0", Point3F(-1, 0, 1), Point3F(1, 0, 1), false, {}, {}, 0, 0},
   };
   for (const auto& c : cases)
   {
      RayInfo info;
      ASSERT_EQ(l.castRay(c.start, c.end, info), c.hit) << c.name;
      if (!c.hit) continue;
      expectPoint(info.point, c.point, c.name);
      expectPoint(info.normal, c.normal, c.name);
      EXPECT_NEAR(info.t, c.t, 1e-4f) << c.name;
      EXPECT_EQ(info.face, c.face) << c.name;
   }
}

// A segment lying in a node's plane tries that node's back child first and
// never stops at a leaf right below it.
TEST(InteriorCollision, RayInANodePlaneTriesTheBackChildFirst)
{
   File f;
   f.levels.push_back(emptyLevel());
   Interior& l = *f.levels[0].level;
   l.planes.push_back(PlaneF(0, 0, 1, 0));  // z = 0
   l.planes.push_back(PlaneF(1, 0, 0, -1)); // x = 1
   l.bspSolidLeaves.push_back(Interior::SolidLeaf{0, 0});
   l.zones.push_back(Interior::Zone{});
   // Root: z = 0, front node 1, back node 2. Node 1 is all solid; node 2
   // is solid beyond x = 1.
   l.bspNodes.push_back(Interior::BSPNode{0, 1, 2, 0});
   l.bspNodes.push_back(Interior::BSPNode{1, 0xC000, 0xC000, 0});
   l.bspNodes.push_back(Interior::BSPNode{1, 0xC000, 0x8000, 0});
   auto res = loadRooms(std::move(f));
   ASSERT_TRUE(res);
   RayInfo info;
   ASSERT_TRUE(res->detailLevels[0]->castRay(Point3F(0, 0, 0), Point3F(2, 0, 0), info));
   // The back child (node 2) cuts at x = 1; the front child would hit at 0.
   expectPoint(info.point, Point3F(1, 0, 0), "hit");
   EXPECT_NEAR(info.t, 0.5f, 1e-5f);
}

// Segments longer than about 1.8e19 overflow a float sum of squares; the
// answer must still be a hit with a finite t in [0, 1], point and normal.
TEST(InteriorCollision, RaysOverHugeCoordinatesAnswerFiniteValues)
{
   File f;
   f.levels.push_back(emptyLevel());
   Interior& l = *f.levels[0].level;
   l.planes.push_back(PlaneF(1, 0, 0, -1e30f)); // x = 1e30
   l.bspSolidLeaves.push_back(Interior::SolidLeaf{0, 0});
   l.zones.push_back(Interior::Zone{});
   // Solid beyond x = 1e30.
   l.bspNodes.push_back(Interior::BSPNode{0, 0xC000, 0x8000, 0});
   auto far = loadRooms(std::move(f));
   auto rooms = loadRooms();
   ASSERT_TRUE(far && rooms);
   const F32 big = 3e38f;
   struct
   {
      const char* name;
      const Interior* level;
      Point3F start, end;
      F32 t;
   } cases[] = {
       {"across the wall from 1e20", rooms->detailLevels[0], Point3F(0, -1e20f, 1), Point3F(0, 1e20f, 1), 0.5f},
       {"across the wall from 3e38", rooms->detailLevels[0], Point3F(0, -big, 1), Point3F(0, big, 1), 0.5f},
       {"slanting across the wall", rooms->detailLevels[0], Point3F(-big, -big, -big), Point3F(big, big, big),
        0.5f},
       {"to a plane at 1e30", far->detailLevels[0], Point3F(-big, 0, 0), Point3F(big, 0, 0), 0.5f},
       {"from the far side", far->detailLevels[0], Point3F(big, big, 0), Point3F(-big, -big, 0), 0.0f},
   };
   for (const auto& c : cases)
   {
      RayInfo info;
      ASSERT_TRUE(c.level->castRay(c.start, c.end, info)) << c.name;
      EXPECT_TRUE(std::isfinite(info.t) && info.t >= 0.0f && info.t <= 1.0f) << c.name << ": t " << info.t;
      EXPECT_NEAR(info.t, c.t, 1e-3f) << c.name;
      for (U32 i = 0; i < 3; i++)
      {
         EXPECT_TRUE(std::isfinite(info.point[i])) << c.name;
         EXPECT_TRUE(std::isfinite(info.normal[i])) << c.name;
      }
      EXPECT_NEAR(info.normal.len(), 1.0f, 1e-4f) << c.name;
   }
}

TEST(InteriorCollision, SurfaceOutlines)
{
   File f = twoRoomFile();
   Interior& l = *f.levels[0].level;
   // A 40-point strip: positions from 32 on are never kept.
   const U32 start = l.windings.size();
   while (l.points.size() < 40)
      l.points.push_back(Interior::PaddedPoint{Point3F(0, 0, 0), 0.0f});
   for (U32 i = 0; i < 40; i++)
      l.windings.push_back(i);
   Interior::Surface s = l.surfaces[0];
   s.windingStart = start;
   s.windingCount = 40;
   s.outlineMask = 0xFFFFFFFFu;
   l.surfaces.push_back(s);
   l.normalLightMapIndices.push_back(0);
   l.alarmLightMapIndices.push_back(0);
   f.levels[0].lightMapCodes.push_back(0);
   s.windingCount = 6;
   s.outlineMask = 0x3B; // drops position 2
   l.surfaces.push_back(s);
   l.normalLightMapIndices.push_back(0);
   l.alarmLightMapIndices.push_back(0);
   f.levels[0].lightMapCodes.push_back(0);
   auto res = loadRooms(std::move(f));
   ASSERT_TRUE(res);
   const Interior& r = *res->detailLevels[0];
   Vector<U32> outline;
   r.getSurfaceOutline(2, outline);
   ASSERT_EQ(outline.size(), 4u);
   const U32 wall[] = {r.windings[8], r.windings[9], r.windings[11], r.windings[10]};
   for (U32 i = 0; i < 4; i++)
      EXPECT_EQ(outline[i], wall[i]);
   r.getSurfaceOutline(5, outline);
   std::vector<U32> got(outline.begin(), outline.end());
   std::vector<U32> want = {0};
   for (U32 p = 1; p < 32; p += 2)
      want.push_back(p);
   for (U32 p = 30; p >= 2; p -= 2)
      want.push_back(p);
   EXPECT_EQ(got, want);
   r.getSurfaceOutline(6, outline);
   got.assign(outline.begin(), outline.end());
   EXPECT_EQ(got, (std::vector<U32>{0, 1, 3, 5, 4}));
}

TEST(InteriorCollision, HullSearches)
{
   auto res = loadRooms();
   ASSERT_TRUE(res);
   Interior& l = *res->detailLevels[0];
   Vector<U16> hulls;
   struct
   {
      const char* name;
      Box3F box;
      bool found;
   } cases[] = {
       {"around the wall", Box3F(Point3F(-1, 3, 1), Point3F(1, 6, 2)), true},
       {"touching the wall", Box3F(Point3F(-1, 2, 1), Point3F(1, 4, 2)), true},
       {"flat on the wall", Box3F(Point3F(0, 4.5f, 1), Point3F(0, 4.5f, 1)), true},
       {"in room 1", Box3F(Point3F(-1, 1, 1), Point3F(1, 3, 2)), false},
       {"beside the level in x", Box3F(Point3F(3, 3, 1), Point3F(4, 6, 2)), false},
       {"below the level in x", Box3F(Point3F(-4, 3, 1), Point3F(-3, 6, 2)), false},
   };
   for (const auto& c : cases)
   {
      EXPECT_EQ(l.findHullsInBox(c.box, hulls), c.found) << c.name;
      // Every cell lists the hull; it is reported once.
      if (c.found)
      {
         EXPECT_EQ(hulls.size(), 1u) << c.name;
      }
      EXPECT_EQ(l.findVehicleHullsInBox(c.box, hulls), c.found) << c.name;
   }

   // The tag wraps after 65,535 searches: every hull tag is cleared and the
   // search uses tag 1.
   l.hullSearchTag = 0xFFFE;
   const Box3F wall(Point3F(-1, 3, 1), Point3F(1, 6, 2));
   EXPECT_TRUE(l.findHullsInBox(wall, hulls));
   EXPECT_EQ(l.collisionHulls[0].searchTag, 0xFFFF);
   EXPECT_TRUE(l.findHullsInBox(wall, hulls));
   EXPECT_EQ(l.hullSearchTag, 1u);
   EXPECT_EQ(l.collisionHulls[0].searchTag, 1u);
}

// A level of no width in x has grid cells of size 0: every cell is searched.
TEST(InteriorCollision, FlatLevelSearchesEveryCell)
{
   File f = twoRoomFile();
   Interior& l = *f.levels[0].level;
   l.boundingBox.min.x = l.boundingBox.max.x = 0;
   for (U32 i = 0; i < 256; i++)
      l.hullGrid[i] = Interior::HullGridCell{0, i == 255 ? 1u : 0u};
   auto res = loadRooms(std::move(f));
   ASSERT_TRUE(res);
   Vector<U16> hulls;
   // The hull (y 4..5) sits in the last cell's list: a box over the wall finds it.
   EXPECT_TRUE(res->detailLevels[0]->findHullsInBox(Box3F(Point3F(-1, 3, 1), Point3F(1, 9, 2)), hulls));
}

// The wall hull's corners c (0..7) are (x: bit 0, y: bit 1, z: bit 2) of
// x -2..2, y 4..5, z 0..3; corner 7 is the support vertex along (1, 1, 1).
TEST(InteriorCollision, ConvexSupportAndFeatures)
{
   auto res = loadRooms();
   ASSERT_TRUE(res);
   Interior& l = *res->detailLevels[0];
   InteriorConvex convex;
   convex.interior = &l;
   convex.hullIndex = 0;
   convex.box = Box3F(Point3F(-2, 4, 0), Point3F(2, 5, 3));
   expectPoint(convex.support(Point3F(1, 1, 1)), Point3F(2, 5, 3), "support");
   expectPoint(convex.support(Point3F(-1, -1, -1)), Point3F(-2, 4, 0), "support back");
   // -1 is vehicle hull 0: the same box from the vehicle set's points.
   convex.hullIndex = -1;
   expectPoint(convex.support(Point3F(1, -1, 1)), Point3F(2, 4, 3), "vehicle support");
   convex.hullIndex = 0;

   MatrixF moved(true);
   moved.setPosition(Point3F(10, 0, 0));
   const Box3F bounds = convex.getBoundingBox(moved, Point3F(2, 1, 1));
   expectPoint(bounds.min, Point3F(6, 4, 0), "bounds min");
   expectPoint(bounds.max, Point3F(14, 5, 3), "bounds max");

   // Corner 7's string: vertices 7, 6, 5; edges (0, 1), (0, 2); one
   // triangle on hull plane 3 (the face y = 5, facing +y). Every corner's
   // string starts at 0 here.
   for (U32 c = 0; c < 8; c++)
      l.hullFeatureStringOffsets[c] = 0;
   const std::vector<U8> good = {3, 7, 6, 5, 2, 0, 1, 0, 2, 1, 3, 3, 0, 1, 2};
   struct
   {
      const char* name;
      std::vector<U8> string;
      U32 vertices, edges, faces;
   } cases[] = {
       {"whole", good, 3, 2, 1},
       {"two-point face: header only", {1, 7, 0, 1, 2, 0, 0, 0}, 1, 0, 0},
       {"vertex outside the hull", {1, 8, 0, 0}, 0, 0, 0},
       {"edge past the vertices", {1, 7, 1, 0, 1, 0}, 0, 0, 0},
       {"plane past the hull's planes", {3, 7, 6, 5, 0, 1, 3, 6, 0, 1, 2}, 0, 0, 0},
       {"face vertex past the vertices", {3, 7, 6, 5, 0, 1, 3, 0, 0, 1, 3}, 0, 0, 0},
       {"cut short", std::vector<U8>(good.begin(), good.end() - 1), 0, 0, 0},
   };
   for (const auto& c : cases)
   {
      l.hullFeatureStrings.setSize(U32(c.string.size()));
      for (U32 i = 0; i < c.string.size(); i++)
         l.hullFeatureStrings[i] = c.string[i];
      ConvexFeature feature;
      convex.getFeatures(moved, Point3F(1, 1, 1), &feature);
      EXPECT_EQ(feature.mVertexList.size(), c.vertices) << c.name;
      EXPECT_EQ(feature.mEdgeList.size(), c.edges) << c.name;
      EXPECT_EQ(feature.mFaceList.size(), c.faces) << c.name;
      if (c.faces)
      {
         expectPoint(feature.mVertexList[0], Point3F(12, 5, 3), c.name);
         expectPoint(feature.mVertexList[1], Point3F(8, 5, 3), c.name);
         expectPoint(feature.mFaceList[0].normal, Point3F(0, 1, 0), c.name);
         EXPECT_EQ(feature.mFaceList[0].vertex[2], 2u) << c.name;
      }
   }
}

TEST(InteriorCollision, ConvexPolyList)
{
   auto res = loadRooms();
   ASSERT_TRUE(res);
   Interior& l = *res->detailLevels[0];
   // The wall's two faces: plane 0 is y = 4 facing -y, plane 1 is y = 5
   // facing +y; the points are the hull's eight corners.
   l.polyListPlanes.setSize(2);
   l.polyListPlanes[0] = 1 | Interior::PlaneFlipBit;
   l.polyListPlanes[1] = 2;
   l.polyListPoints.setSize(8);
   for (U32 c = 0; c < 8; c++)
      l.polyListPoints[c] = l.hullIndices[c];
   const std::vector<U8> good = {2, 1, 2,                      // planes and their masks
                                 0, 8, 1, 1, 2, 2, 1, 1, 2, 2, // points (y = 4: mask 1)
                                 2,                            // polygons
                                 4, 1, 0, 0, 0, 0, 1, 0, 5, 0, 4, 4, 2, 1, 0, 2, 0, 3, 0, 7, 0, 6};
   InteriorConvex convex;
   convex.interior = &l;
   convex.hullIndex = 0;
   struct
   {
      const char* name;
      std::vector<U8> string;
      bool onlyFacingMinusY;
      U32 polygons, points;
   } cases[] = {
       {"both faces", good, false, 2, 8},
       {"the +y face misses the interest mask", good, true, 1, 4},
       {"no planes", {0}, false, 0, 0},
       {"cut short", std::vector<U8>(good.begin(), good.end() - 1), false, 0, 0},
       {"polygon plane past the planes", {1, 1, 0, 1, 1, 1, 1, 1, 0, 0}, false, 0, 0},
       {"point past the run", {1, 1, 0, 9, 1, 1, 1, 1, 1, 1, 1, 1, 1}, false, 0, 0},
   };
   for (const auto& c : cases)
   {
      l.polyListStrings.setSize(U32(c.string.size()));
      for (U32 i = 0; i < c.string.size(); i++)
         l.polyListStrings[i] = c.string[i];
      ConcretePolyList list;
      list.setTransform(MatrixF(true), Point3F(1, 1, 1));
      if (c.onlyFacingMinusY) list.setInterestNormal(Point3F(0, 1, 0));
      convex.getPolyList(&list);
      EXPECT_EQ(list.mPolyList.size(), c.polygons) << c.name;
      EXPECT_EQ(list.mVertexList.size(), c.points) << c.name;
      if (c.polygons)
      {
         EXPECT_EQ(list.mPolyList[0].surfaceKey, U32(1 | Interior::PlaneFlipBit)) << c.name;
      }
   }
}

// The box query follows the box down the tree: at the wall's solid leaf it
// gives the visible surfaces on the planes the box crossed, each once.
TEST(InteriorCollision, SurfacesInABox)
{
   auto res = loadRooms();
   ASSERT_TRUE(res);
   const Interior& l = *res->detailLevels[0];
   struct
   {
      const char* name;
      F32 y0, y1;
      std::vector<U32> surfaces;
   } cases[] = {
       {"across the face at y = 4", 3.0f, 4.5f, {2}},
       {"across the face at y = 5", 4.5f, 5.5f, {4}},
       {"across the whole wall", 3.0f, 6.0f, {2, 4}},
       {"inside the wall", 4.2f, 4.8f, {}},
       {"inside room 1", 1.0f, 2.0f, {}},
   };
   for (const auto& c : cases)
   {
      Vector<U32> found;
      l.findSurfacesInBox(Box3F(Point3F(-1, c.y0, 1), Point3F(1, c.y1, 2)), found);
      std::vector<U32> got(found.begin(), found.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, c.surfaces) << c.name;
   }
}

namespace
{
// A concrete list that reports whether it holds a polygon.
struct CountingPolyList : ConcretePolyList
{
   bool isEmpty() const override { return mPolyList.empty(); }
};
} // namespace

// Poly lists of a placed box: the surfaces of the hulls it reaches, outlines
// for visible surfaces and windings for hidden ones, keyed by plane.
TEST(InteriorCollision, BuildPolyList)
{
   auto res = loadRooms();
   ASSERT_TRUE(res);
   Interior& l = *res->detailLevels[0];
   // The hull also names the hidden surface on the wall.
   l.hullSurfaceIndices.push_back(Interior::HiddenSurfaceBit | 0);
   l.collisionHulls[0].surfaceCount = 3;

   MatrixF at(true);
   at.setPosition(Point3F(0, 4, 1));
   MatrixF turned(true); // 45 degrees about z, at the corner's diagonal
   const F32 r = std::sqrt(0.5f);
   turned(0, 0) = r;
   turned(0, 1) = -r;
   turned(1, 0) = r;
   turned(1, 1) = r;
   turned.setPosition(Point3F(2.6f, 3.4f, 1));
   MatrixF stretched(true);
   stretched.setPosition(Point3F(0, 9, 1));
   const Box3F unit(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f));
   struct
   {
      const char* name;
      Box3F box;
      const MatrixF* mat;
      Point3F scale;
      U32 polygons;
   } cases[] = {
       {"at the wall", unit, &at, Point3F(1, 1, 1), 3},
       {"in room 1", Box3F(Point3F(-1, 1, 1), Point3F(1, 2, 2)), nullptr, Point3F(1, 1, 1), 0},
       {"beside the level in x", Box3F(Point3F(10, 3, 1), Point3F(11, 6, 2)), nullptr, Point3F(1, 1, 1), 0},
       {"scaled onto the wall", unit, &stretched, Point3F(1, 2, 1), 3},
       {"turned, its bounds overlapping a corner", unit, &turned, Point3F(1, 1, 1), 0},
   };
   for (const auto& c : cases)
   {
      CountingPolyList list;
      list.setTransform(MatrixF(true), Point3F(1, 1, 1));
      const bool any = l.buildPolyList(list, c.box, c.mat ? *c.mat : MatrixF(true), c.scale);
      EXPECT_EQ(any, c.polygons != 0) << c.name;
      ASSERT_EQ(list.mPolyList.size(), c.polygons) << c.name;
      if (!c.polygons) continue;
      const U32 keys[] = {1 | Interior::PlaneFlipBit, 2, 1};
      for (U32 i = 0; i < 3; i++)
      {
         const ConcretePolyList::Poly& p = list.mPolyList[i];
         EXPECT_EQ(p.surfaceKey, keys[i]) << c.name;
         EXPECT_EQ(p.material, 0u) << c.name;
         EXPECT_EQ(p.vertexCount, 4u) << c.name;
      }
      // The face at y = 4 faces -y.
      EXPECT_NEAR(list.mPolyList[0].plane.y, -1.0f, 1e-5f) << c.name;
      EXPECT_NEAR(list.mPolyList[1].plane.y, 1.0f, 1e-5f) << c.name;
   }
}

// A box swept at the two-room building's wall meets the wall's hull where
// its faces are, through the hull's poly-list string: the ordinary hull and
// the vehicle set's alike.
TEST(InteriorCollision, BoxSweptAtTheWallMeetsItsHull)
{
   auto res = loadRooms();
   ASSERT_TRUE(res);
   Interior& l = *res->detailLevels[0];
   struct
   {
      const char* name;
      Box3F box;
      Point3F move, normal;
      F32 t; // negative: no contact
   } cases[] = {
       {"from room 1 along +y", Box3F(Point3F(-1, 2, 1), Point3F(1, 3, 2)), Point3F(0, 2, 0),
        Point3F(0, -1, 0), 0.5f},
       {"from room 2 along -y", Box3F(Point3F(-1, 6, 1), Point3F(1, 7, 2)), Point3F(0, -2, 0),
        Point3F(0, 1, 0), 0.5f},
       {"down onto its top", Box3F(Point3F(-1, 4.2f, 4), Point3F(1, 4.8f, 5)), Point3F(0, 0, -2),
        Point3F(0, 0, 1), 0.5f},
       {"from beside it in x", Box3F(Point3F(-5, 4.2f, 1), Point3F(-4, 4.8f, 2)), Point3F(4, 0, 0),
        Point3F(-1, 0, 0), 0.5f},
       {"past its end", Box3F(Point3F(3, 2, 1), Point3F(4, 3, 2)), Point3F(0, 4, 0), Point3F(0, 0, 0), -1.0f},
   };
   for (S32 hull : {0, -1})
      for (const auto& c : cases)
      {
         InteriorConvex convex;
         convex.interior = &l;
         convex.hullIndex = hull;
         Polyhedron polyhedron;
         polyhedron.buildBox(MatrixF(true), c.box);
         ExtrudedPolyList list;
         CollisionList contacts;
         list.extrude(polyhedron, c.move);
         list.setVelocity(c.move);
         list.setCollisionList(&contacts);
         convex.getPolyList(&list);
         list.adjustCollisionTime();
         if (c.t < 0)
         {
            EXPECT_EQ(contacts.count, 0u) << c.name << " " << hull;
            continue;
         }
         ASSERT_GT(contacts.count, 0u) << c.name << " " << hull;
         EXPECT_NEAR(contacts.t, c.t, 0.02f) << c.name << " " << hull;
         EXPECT_NEAR((contacts.collision[0].normal - c.normal).len(), 0.0f, 1e-4f) << c.name << " " << hull;
      }

   // Every corner's features: three faces (six triangles) facing out.
   ConvexFeature feature;
   InteriorConvex convex;
   convex.interior = &l;
   convex.hullIndex = 0;
   convex.getFeatures(MatrixF(true), Point3F(1, -1, 1), &feature);
   ASSERT_EQ(feature.mFaceList.size(), 6u);
   const Point3F centre(0, 4.5f, 1.5f);
   for (const ConvexFeature::Face& f : feature.mFaceList)
   {
      Point3F middle(0, 0, 0);
      for (U32 v : f.vertex)
         middle += feature.mVertexList[v] * (1.0f / 3.0f);
      EXPECT_GT(mDot(f.normal, middle - centre), 0.0f);
   }
}
