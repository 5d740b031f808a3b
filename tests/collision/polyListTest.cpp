// The poly list kinds: what each keeps of the polygons a producer feeds it.

#include <gtest/gtest.h>

#include "collision/clippedPolyList.h"
#include "collision/concretePolyList.h"
#include "collision/earlyOutPolyList.h"
#include "collision/optimizedPolyList.h"
#include "collision/planeExtractor.h"

namespace
{
// Adds the three points first because the polygon's vertices and plane refer to them only by the
// indices addPoint returns. It then emits one polygon with both begin arguments zero. The plane is
// built from the same indices in the order a, b, c, so its facing follows that winding.
void addTriangle(AbstractPolyList& list, const Point3F& a, const Point3F& b, const Point3F& c)
{
   const U32 ia = list.addPoint(a);
   const U32 ib = list.addPoint(b);
   const U32 ic = list.addPoint(c);
   list.begin(0, 0);
   list.vertex(ia);
   list.vertex(ib);
   list.vertex(ic);
   list.plane(ia, ib, ic);
   list.end();
}

// A box centred on the origin with side 2, from -1 to 1 on each axis.
const Box3F UnitBox(Point3F(-1.0f, -1.0f, -1.0f), Point3F(1.0f, 1.0f, 1.0f));
} // namespace

TEST(PolyListTest, AddBoxGivesEightCornersAndSixOutwardFaces)
{
   ConcretePolyList list;
   MatrixF mat(true);
   mat.setPosition(Point3F(10.0f, 0.0f, 0.0f));
   // Worked corners: the scale (2, 1, 1) is applied before the move by (10, 0, 0). Corner 0 at
   // (-1, -1, -1) becomes (-2, -1, -1) and then (8, -1, -1), and corner 7 at (1, 1, 1) becomes
   // (12, 1, 1).
   list.setTransform(mat, Point3F(2.0f, 1.0f, 1.0f));
   list.addBox(UnitBox);

   ASSERT_EQ(list.mVertexList.size(), 8u);
   EXPECT_EQ(list.mVertexList[0], Point3F(8.0f, -1.0f, -1.0f));
   EXPECT_EQ(list.mVertexList[7], Point3F(12.0f, 1.0f, 1.0f));
   ASSERT_EQ(list.mPolyList.size(), 6u);
   // Expected outward normal of each face in surface-key order.
   const Point3F normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {-1, 0, 0}, {0, 1, 0}, {1, 0, 0}};
   for (U32 f = 0; f < 6; f++)
   {
      const ConcretePolyList::Poly& poly = list.mPolyList[f];
      // Faces are emitted in surface-key order, so each key equals its face's index in mPolyList.
      EXPECT_EQ(poly.surfaceKey, f);
      EXPECT_EQ(poly.vertexCount, 4u);
      // A dot product of 1 with the expected unit normal means the stored normal is unit length
      // and points the same way.
      EXPECT_NEAR(mDot(poly.plane, normals[f]), 1.0f, 1e-6f) << "face " << f;
      // The transformed box centre lies behind every face plane, which shows each plane faces
      // outward.
      EXPECT_LT(poly.plane.distToPlane(Point3F(10.0f, 0.0f, 0.0f)), 0.0f) << "face " << f;
   }
}

TEST(PolyListTest, ConcreteListIsNeverEmpty)
{
   ConcretePolyList list;
   // Reports non-empty even before anything has been added.
   EXPECT_FALSE(list.isEmpty());
}

TEST(PolyListTest, InterestTestKeepsOnlyPlanesFacingAgainstTheNormal)
{
   ConcretePolyList list;
   const PlaneF up(0.0f, 0.0f, 1.0f, 0.0f);
   const PlaneF down(0.0f, 0.0f, -1.0f, 0.0f);
   const PlaneF side(1.0f, 0.0f, 0.0f, 0.0f);
   // With no interest normal set, every plane passes.
   EXPECT_TRUE(list.isInterestedInPlane(up)) << "no interest normal set";

   list.setInterestNormal(Point3F(0.0f, 0.0f, 1.0f));
   // The interest test is strict. Only a normal pointing against the interest normal passes, so an
   // equal normal fails and a perpendicular one (dot 0) fails too.
   EXPECT_FALSE(list.isInterestedInPlane(up)) << "equal normal";
   EXPECT_TRUE(list.isInterestedInPlane(down)) << "opposite normal";
   EXPECT_FALSE(list.isInterestedInPlane(side)) << "perpendicular";
   // A plane index from addPlane gives the same answers as the plane it was built from.
   EXPECT_FALSE(list.isInterestedInPlane(list.addPlane(up)));
   EXPECT_TRUE(list.isInterestedInPlane(list.addPlane(down)));

   // The plane form is moved into list space first.
   MatrixF flip(true);
   // A half turn about x maps object-space +z to -z in list space, so "up" then faces against the
   // interest normal and passes.
   flip.set(Point3F(3.14159265f, 0.0f, 0.0f));
   list.setTransform(flip, Point3F(1.0f, 1.0f, 1.0f));
   EXPECT_TRUE(list.isInterestedInPlane(up));

   list.clearInterestNormal();
   EXPECT_TRUE(list.isInterestedInPlane(up));
}

TEST(PolyListTest, ClippedListClipsTrianglesToItsPlanes)
{
   struct Case
   {
      const char* name;
      Point3F a, b, c;
      U32 expectedPolys;
      U32 expectedCorners;
   };
   // Clip planes: inside is x <= 1 and y <= 1.
   const Case cases[] = {
       {"inside", {0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, 1, 3},
       {"one corner outside", {0, 0, 0}, {2, 0, 0}, {0, 0.5f, 0}, 1, 4},
       {"two corners outside", {0, 0, 0}, {2, 0, 0}, {2, 0.5f, 0}, 1, 3},
       {"outside one plane, straddling the other", {2, 0, 0}, {3, 5, 0}, {2, -5, 0}, 0, 0},
       {"cut by both planes", {0, 0, 0}, {1.5f, 0, 0}, {0, 1.5f, 0}, 1, 5},
   };
   // Worked cuts with the planes x <= 1 and y <= 1: a corner at x = 2 turns the triangle into a
   // quad, and two corners past one plane leave a triangle. With corners at (1.5, 0) and (0, 1.5),
   // the kept part has corners (0,0), (1,0), (1,0.5), (0.5,1) and (0,1), which is five. A triangle
   // wholly past x = 1 is dropped even though it straddles y = 1.
   for (const Case& c : cases)
   {
      ClippedPolyList list;
      ASSERT_TRUE(list.addClipPlane(PlaneF(1.0f, 0.0f, 0.0f, -1.0f)));
      ASSERT_TRUE(list.addClipPlane(PlaneF(0.0f, 1.0f, 0.0f, -1.0f)));
      addTriangle(list, c.a, c.b, c.c);
      ASSERT_EQ(list.mPolyList.size(), c.expectedPolys) << c.name;
      EXPECT_EQ(list.isEmpty(), c.expectedPolys == 0) << c.name;
      if (!c.expectedPolys)
      {
         EXPECT_EQ(list.mIndexList.size(), 0u) << c.name;
         continue;
      }
      const ClippedPolyList::Poly& poly = list.mPolyList[0];
      EXPECT_EQ(poly.vertexCount, c.expectedCorners) << c.name;
      // The one kept polygon's indices are the last entries in mIndexList, with nothing stray
      // appended after them.
      EXPECT_EQ(list.mIndexList.size(), poly.vertexStart + poly.vertexCount) << c.name;
      for (U32 k = 0; k < poly.vertexCount; k++)
      {
         const Point3F& p = list.mVertexList[list.mIndexList[poly.vertexStart + k]].point;
         EXPECT_LE(p.x, 1.0f + 1e-6f) << c.name;
         EXPECT_LE(p.y, 1.0f + 1e-6f) << c.name;
      }
   }
}

TEST(PolyListTest, ClippedListWithoutPlanesKeepsPolygonsUnlessTheyFaceTheNormal)
{
   ClippedPolyList list;
   list.addBox(UnitBox);
   // With no clip planes, all six box faces are kept.
   EXPECT_EQ(list.mPolyList.size(), 6u);

   ClippedPolyList facing;
   facing.mNormal.set(0.0f, 0.0f, 1.0f);
   facing.addBox(UnitBox);
   // The top face (normal along +z) goes; the sides (dot 0) and bottom stay.
   ASSERT_EQ(facing.mPolyList.size(), 5u);
   for (const ClippedPolyList::Poly& poly : facing.mPolyList)
      EXPECT_NE(poly.surfaceKey, 1u);

   // clear empties the vertices as well as the polygons.
   facing.clear();
   EXPECT_TRUE(facing.isEmpty());
   EXPECT_EQ(facing.mVertexList.size(), 0u);
}

TEST(PolyListTest, ClipMasksAllowAtMostThirtyTwoPlanes)
{
   ClippedPolyList list;
   for (U32 i = 0; i < 32; i++)
      ASSERT_TRUE(list.addClipPlane(PlaneF(1.0f, 0.0f, 0.0f, -F32(i) - 100.0f)));
   // A 33rd plane is refused and the list stays at 32.
   EXPECT_FALSE(list.addClipPlane(PlaneF(1.0f, 0.0f, 0.0f, -1.0f)));
   EXPECT_EQ(list.getClipPlanes().size(), 32u);

   // The last plane still takes part through bit 31.
   const U32 outside = list.addPoint(Point3F(200.0f, 0.0f, 0.0f));
   // A point at x = 200 is outside all 32 planes, so all 32 bits are set.
   EXPECT_EQ(list.mVertexList[outside].mask, 0xFFFFFFFFu);
   const U32 between = list.addPoint(Point3F(130.5f, 0.0f, 0.0f));
   // Worked mask: x = 130.5 is outside the planes at x = 100..130 (i = 0..30), but inside the
   // plane at x = 131 (i = 31). Only bit 31 is clear, giving 0x7FFFFFFF.
   EXPECT_EQ(list.mVertexList[between].mask, 0x7FFFFFFFu);

   EarlyOutPolyList early;
   for (U32 i = 0; i < 32; i++)
      ASSERT_TRUE(early.addClipPlane(PlaneF(0.0f, 0.0f, 1.0f, -10.0f)));
   // The same 32-plane limit holds even when every plane is a duplicate.
   EXPECT_FALSE(early.addClipPlane(PlaneF(0.0f, 0.0f, 1.0f, -10.0f)));
}

TEST(PolyListTest, EarlyOutListStopsAtTheFirstThingInside)
{
   // Together these six planes bound the cube |x|, |y|, |z| <= 1.
   const PlaneF planes[] = {
       {1, 0, 0, -1}, {-1, 0, 0, -1}, {0, 1, 0, -1}, {0, -1, 0, -1}, {0, 0, 1, -1}, {0, 0, -1, -1},
   };

   // First point inside every plane: non-empty at once, the rest ignored.
   EarlyOutPolyList pointInside;
   for (const PlaneF& p : planes)
      pointInside.addClipPlane(p);
   EXPECT_TRUE(pointInside.isEmpty());
   pointInside.addPoint(Point3F(0.0f, 0.0f, 0.0f));
   EXPECT_FALSE(pointInside.isEmpty());
   // Once the list is non-empty, further points return 0 and are not stored, and begin starts no
   // polygon.
   EXPECT_EQ(pointInside.addPoint(Point3F(5.0f, 0.0f, 0.0f)), 0u);
   pointInside.begin(0, 0);
   EXPECT_EQ(pointInside.mPolyList.size(), 0u);
   EXPECT_EQ(pointInside.mVertexList.size(), 1u);

   // Corners all outside, but the triangle crosses the cube.
   EarlyOutPolyList crossing;
   for (const PlaneF& p : planes)
      crossing.addClipPlane(p);
   // The triangle lies in z = 0 around the origin, so its inside passes through the cube although
   // every corner is outside.
   addTriangle(crossing, Point3F(-5, -5, 0), Point3F(5, -5, 0), Point3F(0, 5, 0));
   EXPECT_FALSE(crossing.isEmpty());

   // Beside the cube: stays empty.
   EarlyOutPolyList beside;
   for (const PlaneF& p : planes)
      beside.addClipPlane(p);
   // Every corner has x >= 2, so the whole triangle is beyond the x <= 1 plane.
   addTriangle(beside, Point3F(2, -5, 0), Point3F(5, -5, 0), Point3F(3, 5, 0));
   EXPECT_TRUE(beside.isEmpty());

   crossing.clear();
   EXPECT_TRUE(crossing.isEmpty());
}

TEST(PolyListTest, PlaneExtractorKeepsEachFacePlaneOnce)
{
   Vector<PlaneF> planes;
   PlaneExtractorPolyList list;
   // The extractor writes planes into the caller's vector and reports itself empty even after
   // faces are added.
   list.setPlaneList(&planes);
   list.addBox(UnitBox);
   EXPECT_EQ(planes.size(), 6u);
   EXPECT_TRUE(list.isEmpty());

   // A second box beside the first shares every plane direction within 100 units.
   list.addBox(Box3F(Point3F(1.0f, -1.0f, -1.0f), Point3F(3.0f, 1.0f, 1.0f)));
   // The faces at x = 1 and x = 3 match kept planes of the same direction within 100 units, so
   // nothing is added.
   EXPECT_EQ(planes.size(), 6u);

   // 150 units up: its top and bottom planes are new, its sides repeat.
   list.addBox(Box3F(Point3F(-1.0f, -1.0f, 149.0f), Point3F(1.0f, 1.0f, 151.0f)));
   // Worked distances: the planes at z = 151 and z = 149 are 150 units from the kept z = 1 and z =
   // -1 planes of the same direction, beyond 100. Those two are added, giving 8.
   EXPECT_EQ(planes.size(), 8u);

   // A plane tilted by more than 20 degrees from every kept one is new.
   list.begin(0, 0);
   // This normal is 30 degrees from +z, past the 20-degree limit from every kept plane.
   list.plane(PlaneF(0.0f, 0.5f, 0.8660254f, 0.0f));
   list.end();
   EXPECT_EQ(planes.size(), 9u);
}

TEST(PolyListTest, OptimizedListWeldsPointsAndPlanes)
{
   OptimizedPolyList list;
   const U32 a = list.addPoint(Point3F(1.0f, 2.0f, 3.0f));
   // A point 0.005 off on each axis welds to the first point, while 0.02 off in x does not.
   EXPECT_EQ(list.addPoint(Point3F(1.005f, 2.005f, 2.995f)), a);
   EXPECT_NE(list.addPoint(Point3F(1.02f, 2.0f, 3.0f)), a);
   EXPECT_EQ(list.mVertexList.size(), 2u);

   const U32 p = list.addPlane(PlaneF(0.0f, 0.0f, 1.0f, -2.0f));
   // A plane with a slightly tilted normal and d off by 0.005 reuses index p, while d off by 0.5
   // gets a new index.
   EXPECT_EQ(list.addPlane(PlaneF(0.0f, 0.005f, 0.99999f, -2.005f)), p);
   EXPECT_NE(list.addPlane(PlaneF(0.0f, 0.0f, 1.0f, -2.5f)), p);

   OptimizedPolyList boxes;
   EXPECT_TRUE(boxes.isEmpty());
   boxes.addBox(UnitBox);
   boxes.addBox(Box3F(Point3F(1.0f, -1.0f, -1.0f), Point3F(3.0f, 1.0f, 1.0f)));
   EXPECT_FALSE(boxes.isEmpty());
   // The shared face's four corners are stored once.
   EXPECT_EQ(boxes.mVertexList.size(), 12u);
   // Both copies of the shared face stay as separate polygons, since they face opposite ways.
   EXPECT_EQ(boxes.mPolyList.size(), 12u);
   // Top, bottom, front and back planes are shared; x = -1, x = 1 (both
   // directions) and x = 3 are not.
   EXPECT_EQ(boxes.mPlaneList.size(), 8u);
}

TEST(PolyListTest, OptimizedListMovesPlanesFromPointsOnlyOnce)
{
   OptimizedPolyList list;
   MatrixF mat(true);
   mat.setPosition(Point3F(0.0f, 0.0f, 5.0f));
   list.setTransform(mat, Point3F(1.0f, 1.0f, 1.0f));
   list.addBox(UnitBox);
   // Face 1 is the top, at z = 6 in list space.
   const PlaneF& top = list.mPlaneList[list.mPolyList[1].plane];
   EXPECT_NEAR(top.z, 1.0f, 1e-6f);
   EXPECT_NEAR(top.d, -6.0f, 1e-5f);

   // A plane given in object space is moved into list space.
   list.begin(0, 0);
   list.plane(PlaneF(0.0f, 0.0f, 1.0f, -1.0f));
   list.end();
   // The object-space plane z = 1 is moved to z = 6 and welds to the top face's plane. That shows
   // the top plane, which was built from already-moved points, was not moved a second time.
   EXPECT_EQ(list.mPolyList.last().plane, list.mPolyList[1].plane);
}
