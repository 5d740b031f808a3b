// Polygons in a view volume sorted front to back, and shadow partitions.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision/depthSortList.h"

namespace
{
// The volume -5..5 x 0..10 x -5..5 of view space.
struct DepthSortTest : ::testing::Test
{
   DepthSortList list;

   void SetUp() override
   {
      list.clear();
      list.set(Point3F(10.0f, 10.0f, 10.0f), MatrixF(true));
   }

   // A polygon given by its corners, wound clockwise in x-z (x right, z up)
   // so that it faces the viewer; the plane through the first three corners.
   void add(const std::vector<Point3F>& corners)
   {
      std::vector<U32> idx;
      for (const Point3F& p : corners)
         idx.push_back(list.addPoint(p));
      list.begin(0, 0);
      for (U32 i : idx)
         list.vertex(i);
      list.plane(idx[0], idx[1], idx[2]);
      list.end();
   }

   // An upright rectangle x0..x1, z0..z1 at depth y.
   void addFlat(F32 x0, F32 x1, F32 z0, F32 z1, F32 y)
   {
      add({{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}});
   }

   const DepthSortList::Poly& sorted(U32 position) { return list.mPolyList[list.mPolyIndexList[position]]; }

   Point3F vertexOf(const DepthSortList::Poly& poly, U32 k)
   {
      return list.mVertexList[list.mIndexList[poly.vertexStart + k]].point;
   }

   F32 yMin(const DepthSortList::Poly& poly)
   {
      F32 y = 1e30f;
      for (U32 k = 0; k < poly.vertexCount; k++)
         y = std::fmin(y, vertexOf(poly, k).y);
      return y;
   }

   // True when no later polygon lies in front of an earlier one whose x-z
   // extents it overlaps.
   bool frontToBack()
   {
      for (U32 i = 0; i < list.mPolyIndexList.size(); i++)
         for (U32 j = i + 1; j < list.mPolyIndexList.size(); j++)
         {
            const DepthSortList::Poly& a = sorted(i);
            const DepthSortList::Poly& b = sorted(j);
            const DepthSortList::PolyExtents& ea = list.mPolyExtentsList[list.mPolyIndexList[i]];
            const DepthSortList::PolyExtents& eb = list.mPolyExtentsList[list.mPolyIndexList[j]];
            if (!(ea.xMax > eb.xMin && ea.xMin < eb.xMax && ea.zMax > eb.zMin && ea.zMin < eb.zMax)) continue;
            bool bInFront = false, aBehind = false;
            for (U32 k = 0; k < b.vertexCount; k++)
               bInFront |= a.plane.distToPlane(vertexOf(b, k)) > 0.02f;
            for (U32 k = 0; k < a.vertexCount; k++)
               aBehind |= b.plane.distToPlane(vertexOf(a, k)) < -0.02f;
            if (bInFront && aBehind) return false;
         }
      return true;
   }
};
} // namespace

TEST_F(DepthSortTest, OnlyPolygonsFacingTheViewerEnter)
{
   struct Case
   {
      const char* name;
      F32 normalY;
      bool kept;
   } cases[] = {
       {"facing the viewer", -1.0f, true},
       {"tilted towards the viewer", -0.06f, true},
       {"tilted less than the limit", -0.049f, false},
       {"edge-on", 0.0f, false},
       {"facing away", 1.0f, false},
   };
   for (const Case& c : cases)
   {
      list.clear();
      const U32 a = list.addPoint(Point3F(-1.0f, 3.0f, -1.0f));
      const U32 b = list.addPoint(Point3F(-1.0f, 3.0f, 1.0f));
      const U32 d = list.addPoint(Point3F(1.0f, 3.0f, 1.0f));
      list.begin(0, 0);
      list.vertex(a);
      list.vertex(b);
      list.vertex(d);
      const Point3F n(std::sqrt(1.0f - c.normalY * c.normalY), c.normalY, 0.0f);
      list.plane(PlaneF(n.x, n.y, n.z, 1.0f));
      list.end();
      EXPECT_EQ(list.mPolyList.size(), c.kept ? 1u : 0u) << c.name;
      EXPECT_EQ(list.mPolyIndexList.size(), c.kept ? 1u : 0u) << c.name;
      EXPECT_EQ(list.mIndexList.size(), c.kept ? 3u : 0u) << c.name;
   }
}

TEST_F(DepthSortTest, PolygonsAreClippedToTheVolume)
{
   // Leaning back from y = 8 to y = 12: the far plane is at 10.
   add({{-1, 8, -1}, {-1, 12, 1}, {1, 12, 1}, {1, 8, -1}});
   ASSERT_EQ(list.mPolyIndexList.size(), 1u);
   const DepthSortList::PolyExtents& ext = list.mPolyExtentsList[0];
   EXPECT_FLOAT_EQ(ext.yMin, 8.0f);
   EXPECT_FLOAT_EQ(ext.yMax, 10.0f);
   EXPECT_FLOAT_EQ(ext.zMax, 0.0f);

   // Wholly beyond the far plane or beside the volume: dropped.
   addFlat(-1, 1, -1, 1, 11);
   addFlat(6, 7, -1, 1, 3);
   EXPECT_EQ(list.mPolyIndexList.size(), 1u);

   MatrixF mapping;
   Box3F volume;
   EXPECT_TRUE(list.getVolumeMapping(&mapping, &volume));
   EXPECT_EQ(volume.min, Point3F(-5.0f, 0.0f, -5.0f));
   EXPECT_EQ(volume.max, Point3F(5.0f, 10.0f, 5.0f));
}

TEST_F(DepthSortTest, SeparatePolygonsKeepTheirDepthOrder)
{
   // The far one leans forward over the near one's depth but beside it.
   add({{-4, 6, -1}, {-4, 1, 1}, {-2, 1, 1}, {-2, 6, -1}});
   addFlat(2, 4, -1, 1, 3);
   addFlat(-1, 1, -1, 1, 9);
   addFlat(-1, 1, -1, 1, 0.5f);
   list.sort();
   ASSERT_EQ(list.mPolyIndexList.size(), 4u);
   const U32 expected[4] = {3, 0, 1, 2};
   for (U32 i = 0; i < 4; i++)
      EXPECT_EQ(list.mPolyIndexList[i], expected[i]) << "position " << i;
   EXPECT_TRUE(frontToBack());
}

TEST_F(DepthSortTest, PolygonInFrontMovesAhead)
{
   // A tilted polygon whose near end starts closer than a flat one lying
   // entirely in front of its plane elsewhere: the flat one goes first.
   add({{-3, 1, -2}, {-3, 8, 2}, {3, 8, 2}, {3, 1, -2}});
   addFlat(-1, 1, 0.5f, 1.5f, 3);
   list.sort();
   ASSERT_EQ(list.mPolyIndexList.size(), 2u);
   EXPECT_EQ(list.mPolyIndexList[0], 1u);
   EXPECT_TRUE(frontToBack());
}

TEST_F(DepthSortTest, InterpenetratingPolygonsAreSplitFrontFirst)
{
   // Two slanted polygons crossing at x = 0, y = 4.
   add({{-3, 2, -2}, {-3, 2, 2}, {3, 6, 2}, {3, 6, -2}});
   add({{-3, 6, -2}, {-3, 6, 2}, {3, 2, 2}, {3, 2, -2}});
   ASSERT_LT(list.mPolyList[0].plane.y, 0.0f);
   ASSERT_LT(list.mPolyList[1].plane.y, 0.0f);
   list.sort();
   ASSERT_EQ(list.mPolyIndexList.size(), 3u);
   EXPECT_TRUE(frontToBack());
   EXPECT_NEAR(yMin(sorted(0)), 2.0f, 1e-4f);
   // The split piece nearest the viewer ends where the two cross.
   F32 yMax = -1e30f;
   for (U32 k = 0; k < sorted(0).vertexCount; k++)
      yMax = std::fmax(yMax, vertexOf(sorted(0), k).y);
   EXPECT_NEAR(yMax, 4.0f, 1e-4f);
}

TEST_F(DepthSortTest, CyclicOverlapIsBrokenBySplitting)
{
   // Three strips each partly over the next, in a cycle.
   add({{-3, 1, -3}, {-3, 1, -1}, {3, 3, -1}, {3, 3, -3}});
   add({{-1, 1, -3}, {-3, 3, 3}, {-1, 3, 3}, {1, 1, -3}});
   add({{3, 1, 0}, {-3, 3, 0}, {-3, 3, 2}, {3, 1, 2}});
   list.sort();
   EXPECT_GE(list.mPolyIndexList.size(), 3u);
   EXPECT_TRUE(frontToBack());
}

TEST_F(DepthSortTest, PartitionLiesOnTheReceivers)
{
   const Point3F quad[4] = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
   Vector<DepthSortList::Poly> partition;
   Vector<Point3F> points;

   list.depthPartition(quad, partition, points);
   EXPECT_EQ(partition.size(), 0u);
   EXPECT_EQ(points.size(), 0u);

   // One slanted receiver larger than the quad.
   add({{-4, 4, -4}, {-4, 6, 4}, {4, 7, 4}, {4, 5, -4}});
   ASSERT_EQ(list.mPolyIndexList.size(), 1u);
   const PlaneF receiver = list.mPolyList[0].plane;
   list.depthPartition(quad, partition, points);
   ASSERT_EQ(partition.size(), 1u);
   EXPECT_EQ(partition[0].vertexStart, 0u);
   EXPECT_EQ(partition[0].vertexCount, 4u);
   ASSERT_EQ(points.size(), 4u);
   for (const Point3F& p : points)
   {
      EXPECT_NEAR(receiver.distToPlane(p), 0.0f, 1e-4f);
      EXPECT_NEAR(std::fabs(p.x), 1.0f, 1e-5f);
      EXPECT_NEAR(std::fabs(p.z), 1.0f, 1e-5f);
   }

   // Two receivers side by side at different depths, behind a nearer one
   // that lies off to the side: the quad is cut where they meet.
   SetUp();
   addFlat(-4, 0, -4, 4, 3);
   addFlat(0, 4, -4, 4, 6);
   addFlat(2, 4, 3, 4, 1);
   partition.clear();
   points.clear();
   list.depthPartition(quad, partition, points);
   ASSERT_EQ(partition.size(), 2u);
   F32 area = 0.0f;
   for (const DepthSortList::Poly& piece : partition)
   {
      ASSERT_GE(piece.vertexCount, 3u);
      const F32 y = points[piece.vertexStart].y;
      EXPECT_TRUE(y == 3.0f || y == 6.0f);
      for (U32 k = 0; k < piece.vertexCount; k++)
      {
         const Point3F& p = points[piece.vertexStart + k];
         const Point3F& q = points[piece.vertexStart + (k + 1) % piece.vertexCount];
         EXPECT_EQ(p.y, y);
         EXPECT_TRUE(y == 3.0f ? p.x <= 0.0f : p.x >= 0.0f);
         area += 0.5f * (p.x * q.z - q.x * p.z);
      }
   }
   // Together the pieces cover the quad once.
   EXPECT_NEAR(std::fabs(area), 4.0f, 1e-4f);
}
