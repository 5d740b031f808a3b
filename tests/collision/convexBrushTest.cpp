// .map brushes: planes checked and built into convex solids.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "collision/collision.h"
#include "collision/concretePolyList.h"
#include "collision/convexBrush.h"
#include "console/consoleTestFixture.h"
#include "collision/sphereBrushPlanes.h"

namespace
{
// A console test fixture whose helpers build brushes from planes and check a processed
// axis-aligned cube; messages() and printed() inspect the console output collected during the
// test.
class ConvexBrushTest : public ConsoleTest
{
protected:
   // Plane n . p + d = 0 with material m and texture scale u.
   static void add(ConvexBrush& brush, const PlaneF& plane, U32 material = 0, F32 scaleU = 1.0f)
   {
      // The texture axes are fixed to x and y. Only the U scale varies per plane, and the V scale
      // is always 1.
      const PlaneF texU(1.0f, 0.0f, 0.0f, 0.0f);
      const PlaneF texV(0.0f, 1.0f, 0.0f, 0.0f);
      brush.addTexturedPlane(plane, texU, texV, scaleU, 1.0f, material);
   }

   // The cube -0.5 .. 0.5, face k of material k + 10.
   static void addCube(ConvexBrush& brush)
   {
      // Each plane keeps the points with n . p + d <= 0, so {1, 0, 0, -0.5} bounds x <= 0.5. The
      // order is −x, +x, −y, +y, −z, +z, so the +z face gets material 15.
      const PlaneF planes[6] = {{-1, 0, 0, -0.5f}, {1, 0, 0, -0.5f},  {0, -1, 0, -0.5f},
                                {0, 1, 0, -0.5f},  {0, 0, -1, -0.5f}, {0, 0, 1, -0.5f}};
      for (U32 k = 0; k < 6; k++)
         add(brush, planes[k], k + 10);
   }

   // A processed cube has 8 corners, 6 quads with one texture record each, and 12 edges. Its
   // bounds are compared exactly against ±half.
   static void expectCube(const ConvexBrush& brush, F32 half)
   {
      const OptimizedPolyList& g = brush.mFaces;
      EXPECT_EQ(brush.mStatus, U32(ConvexBrush::Good));
      EXPECT_EQ(g.mVertexList.size(), 8u);
      ASSERT_EQ(g.mPolyList.size(), 6u);
      EXPECT_EQ(brush.mTexInfos.size(), 6u);
      for (const OptimizedPolyList::Poly& face : g.mPolyList)
      {
         ASSERT_EQ(face.vertexCount, 4u);
         const PlaneF& plane = g.mPlaneList[face.plane];
         // Corners k, k+1 and k+2 (wrapping with % 4) give two consecutive edges. Their cross
         // product points against the plane normal when the winding is clockwise as seen from
         // outside.
         for (U32 k = 0; k < 4; k++)
         {
            const Point3F& a = g.mVertexList[g.mIndexList[face.vertexStart + k]];
            const Point3F& b = g.mVertexList[g.mIndexList[face.vertexStart + (k + 1) % 4]];
            const Point3F& c = g.mVertexList[g.mIndexList[face.vertexStart + (k + 2) % 4]];
            EXPECT_NEAR(plane.distToPlane(a), 0.0f, 1e-5f);
            // Clockwise seen from the front.
            EXPECT_LT(mDot(mCross(b - a, c - b), plane), 0.0f);
         }
      }
      // Every edge must be convex, list its lower vertex index first, and join two faces (neither
      // face index is −1).
      ASSERT_EQ(g.mEdgeList.size(), 12u);
      for (const OptimizedPolyList::Edge& edge : g.mEdgeList)
      {
         EXPECT_EQ(edge.type, U32(OptimizedPolyList::Convex));
         EXPECT_LT(edge.vertexes[0], edge.vertexes[1]);
         EXPECT_NE(edge.faces[0], -1);
         EXPECT_NE(edge.faces[1], -1);
      }
      EXPECT_EQ(brush.mBounds.min, Point3F(-half, -half, -half));
      EXPECT_EQ(brush.mBounds.max, Point3F(half, half, half));
   }
};
} // namespace

TEST_F(ConvexBrushTest, UnitCubeBecomesAConvexSolid)
{
   ConvexBrush brush;
   addCube(brush);
   // Adding planes only records them; the brush stays Unprocessed until processBrush, which
   // returns true on the first successful build.
   EXPECT_EQ(brush.mStatus, U32(ConvexBrush::Unprocessed));
   ASSERT_TRUE(brush.processBrush());
   expectCube(brush, 0.5f);
   EXPECT_EQ(brush.mTexInfos[0].rot, 0.0f);
   EXPECT_EQ(brush.mTexInfos[0].texDiv[0], 1.0f);
   // A good build prints nothing to the console.
   EXPECT_TRUE(messages().empty());
}

TEST_F(ConvexBrushTest, SecondProcessChangesNothing)
{
   ConvexBrush brush;
   addCube(brush);
   ASSERT_TRUE(brush.processBrush());
   // The index list is copied so the second call can be compared against it.
   const Vector<U32> indices = brush.mFaces.mIndexList;
   // A second call returns false, yet the status stays Good and every index is unchanged.
   EXPECT_FALSE(brush.processBrush());
   EXPECT_EQ(brush.mStatus, U32(ConvexBrush::Good));
   ASSERT_EQ(brush.mFaces.mIndexList.size(), indices.size());
   for (U32 i = 0; i < indices.size(); i++)
      EXPECT_EQ(brush.mFaces.mIndexList[i], indices[i]);
   expectCube(brush, 0.5f);
}

TEST_F(ConvexBrushTest, PlaneGivenTwiceBuildsLikeTheCube)
{
   ConvexBrush brush;
   addCube(brush);
   // The same +y plane again, with its own texture scale: dropped.
   add(brush, PlaneF(0.0f, 1.0f, 0.0f, -0.5f), 99, 7.0f);
   // Before processing, the duplicate is still listed as a seventh polygon.
   ASSERT_EQ(brush.mFaces.mPolyList.size(), 7u);
   ASSERT_TRUE(brush.processBrush());
   expectCube(brush, 0.5f);
   // The six surviving faces keep the cube's materials (10 to 15) and U scale 1, so the
   // duplicate's material 99 and scale 7 were discarded.
   for (U32 f = 0; f < 6; f++)
   {
      EXPECT_EQ(brush.mFaces.mPolyList[f].material, f + 10);
      EXPECT_EQ(brush.mTexInfos[f].scale[0], 1.0f);
   }
}

TEST_F(ConvexBrushTest, FailedChecksGiveStatusAndMessage)
{
   struct Case
   {
      const char* name;
      std::vector<PlaneF> planes;
      U32 status;
      const char* message;
   } cases[] = {
       {"three planes",
        {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0.577f, 0.577f, 0.577f, -1}},
        ConvexBrush::ShortPlanes,
        "This brush only has 3 planes which is insufficent to create a convex volume. Possibly a badly "
        "formatted .map?"},
       // The seventh plane lies clear of the cube: it gets no corner.
       {"face without corners",
        {{-1, 0, 0, -0.5f},
         {1, 0, 0, -0.5f},
         {0, -1, 0, -0.5f},
         {0, 1, 0, -0.5f},
         {0, 0, -1, -0.5f},
         {0, 0, 1, -0.5f},
         {1, 0, 0, -5.0f}},
        ConvexBrush::BadFaces,
        "There are bad faces on this brush. This is most likely caused by a flat or non-volumetric brush."},
       // Open at the top: the side faces' upper edges have one face each.
       {"open brush",
        {{-1, 0, 0, -0.5f}, {1, 0, 0, -0.5f}, {0, -1, 0, -0.5f}, {0, 1, 0, -0.5f}, {0, 0, -1, -0.5f}},
        ConvexBrush::BadFaces,
        "There are bad faces on this brush. This is most likely caused by a flat or non-volumetric brush."},
   };
   for (const Case& c : cases)
   {
      ConvexBrush brush;
      for (const PlaneF& p : c.planes)
         add(brush, p);
      // Each bad case fails with its own status and a fixed message in mDebugInfo.
      EXPECT_FALSE(brush.processBrush()) << c.name;
      EXPECT_EQ(brush.mStatus, c.status) << c.name;
      EXPECT_STREQ(brush.mDebugInfo, c.message) << c.name;
      // Validation messages are kept, not printed.
      EXPECT_TRUE(messages().empty()) << c.name;
      // Processing again still fails: the failed status is kept.
      EXPECT_FALSE(brush.processBrush()) << c.name;
   }
}

TEST_F(ConvexBrushTest, ScaleDividesCoordinatesAndDistances)
{
   ConvexBrush brush;
   addCube(brush);
   ASSERT_TRUE(brush.processBrush());
   // setScale(2) divides everything by 2: corners move from ±0.5 to ±0.25, plane d from −0.5 to
   // −0.25, and the bounds follow, all compared exactly.
   brush.setScale(2.0f);
   EXPECT_EQ(brush.mScaleFactor, 2.0f);
   for (const Point3F& p : brush.mFaces.mVertexList)
   {
      EXPECT_EQ(std::fabs(p.x), 0.25f);
      EXPECT_EQ(std::fabs(p.y), 0.25f);
      EXPECT_EQ(std::fabs(p.z), 0.25f);
   }
   for (const PlaneF& plane : brush.mFaces.mPlaneList)
      EXPECT_EQ(plane.d, -0.25f);
   EXPECT_EQ(brush.mBounds.min, Point3F(-0.25f, -0.25f, -0.25f));
   EXPECT_EQ(brush.mBounds.max, Point3F(0.25f, 0.25f, 0.25f));
}

TEST_F(ConvexBrushTest, RaysEnterThroughTheFirstFace)
{
   ConvexBrush brush;
   addCube(brush);
   ASSERT_TRUE(brush.processBrush());
   // Moving the brush to x = 10 makes it span 9.5 to 10.5 in x. A ray from x = 8 to 12 enters at
   // 9.5, so t = 1.5 / 4. The downward ray from z = 3 to −1 enters the top at 0.5, so t = 2.5 / 4,
   // with material 15. The slanted ray is at y = −0.25 when it reaches x = 9.5, so it enters the
   // −x face.
   MatrixF m(true);
   m.setPosition(Point3F(10.0f, 0.0f, 0.0f));
   brush.mTransform = m;

   struct Case
   {
      const char* name;
      Point3F start, end;
      bool hit;
      F32 t;
      Point3F normal;
      U32 material;
   } cases[] = {
       {"through the centre along +x", {8, 0, 0}, {12, 0, 0}, true, 1.5f / 4.0f, {-1, 0, 0}, 10},
       {"down through the centre", {10, 0, 3}, {10, 0, -1}, true, 2.5f / 4.0f, {0, 0, 1}, 15},
       {"slanted, entering the side first", {8, -1, 0}, {12, 1, 0}, true, 1.5f / 4.0f, {-1, 0, 0}, 10},
       {"starting inside", {10, 0, 0}, {12, 0, 0}, false, 0, {0, 0, 0}, 0},
       {"ending 0.5 short", {8, 0, 0}, {9, 0, 0}, false, 0, {0, 0, 0}, 0},
       {"passing beside", {8, 0.6f, 0}, {12, 0.6f, 0}, false, 0, {0, 0, 0}, 0},
       // The float products of these distances overflow.
       {"from -3e38 to 3e38", {-3e38f, 0, 0}, {3e38f, 0, 0}, true, 0.5f, {-1, 0, 0}, 10},
   };
   for (const Case& c : cases)
   {
      RayInfo info;
      // The material is preset to a value no face has, so every hit must overwrite it.
      info.material = 1234;
      ASSERT_EQ(brush.castRay(c.start, c.end, &info), c.hit) << c.name;
      // Passing no info gives the same hit or miss verdict.
      EXPECT_EQ(brush.castRay(c.start, c.end, nullptr), c.hit) << c.name;
      if (!c.hit) continue;
      EXPECT_NEAR(info.t, c.t, 1e-6f) << c.name;
      EXPECT_EQ(info.normal, c.normal) << c.name;
      EXPECT_EQ(info.material, c.material) << c.name;
   }

   // A brush marked Deleted reports no hit even for the ray that went straight through it.
   brush.mStatus = ConvexBrush::Deleted;
   EXPECT_FALSE(brush.castRay(Point3F(8, 0, 0), Point3F(12, 0, 0), nullptr));
}

TEST_F(ConvexBrushTest, PolyListGetsTheFacesMovedByTheTransform)
{
   ConvexBrush unprocessed;
   addCube(unprocessed);
   ConcretePolyList list;
   // An unprocessed brush adds nothing, returns false and prints its complaint.
   EXPECT_FALSE(unprocessed.getPolyList(&list));
   EXPECT_TRUE(printed("ConvexBrush::getPolyList(): no verts or faces"));
   EXPECT_TRUE(list.mPolyList.empty());

   ConvexBrush brush;
   addCube(brush);
   ASSERT_TRUE(brush.processBrush());
   // Raised by 5, every corner lies at z = 4.5 or 5.5.
   MatrixF m(true);
   m.setPosition(Point3F(0.0f, 0.0f, 5.0f));
   brush.mTransform = m;
   // Clears the complaint from the unprocessed brush so the check that follows sees only this
   // call's output.
   messages().clear();
   ASSERT_TRUE(brush.getPolyList(&list));
   EXPECT_TRUE(messages().empty());
   ASSERT_EQ(list.mPolyList.size(), 6u);
   for (U32 f = 0; f < 6; f++)
   {
      const ConcretePolyList::Poly& poly = list.mPolyList[f];
      EXPECT_EQ(poly.vertexCount, 4u);
      // Each polygon's surface key is its face index, so face 5 is the +z face checked below.
      EXPECT_EQ(poly.surfaceKey, f);
      for (U32 k = 0; k < 4; k++)
      {
         const Point3F& p = list.mVertexList[list.mIndexList[poly.vertexStart + k]];
         EXPECT_NEAR(poly.plane.distToPlane(p), 0.0f, 1e-5f);
         EXPECT_NEAR(std::fabs(p.z - 5.0f), 0.5f, 1e-5f);
      }
   }
   // The +z face moved up with the brush.
   EXPECT_FLOAT_EQ(list.mPolyList[5].plane.d, -5.5f);
}

// Brushes of many faces build in time that grows with the square of the
// count (no timing here: bench/ has the figures); a convex brush is never
// refused as concave, and a brush beyond the face limit is refused whole.
TEST_F(ConvexBrushTest, VerdictsForSmallLargeAndConcaveBrushes)
{
   const std::vector<PlaneF> cube = {{-1, 0, 0, -0.5f}, {1, 0, 0, -0.5f},  {0, -1, 0, -0.5f},
                                     {0, 1, 0, -0.5f},  {0, 0, -1, -0.5f}, {0, 0, 1, -0.5f}};
   // The planes of an L-shaped block (two 2 x 1 arms): their half-spaces
   // meet in the corner cube alone, so the outer planes bound no face.
   const std::vector<PlaneF> ell = {{-1, 0, 0, 0}, {1, 0, 0, -2}, {0, -1, 0, 0}, {0, 1, 0, -2},
                                    {0, 0, -1, 0}, {0, 0, 1, -1}, {1, 0, 0, -1}, {0, 1, 0, -1}};
   struct Case
   {
      const char* name;
      std::vector<PlaneF> planes;
      U32 status;
      U32 faces;
   } cases[] = {
       {"cube", cube, ConvexBrush::Good, 6},
       {"sphere of 400 faces", sphereBrushPlanes(400), ConvexBrush::Good, 400},
       {"sphere of 1,500 faces", sphereBrushPlanes(1500), ConvexBrush::Good, 1500},
       {"concave L", ell, ConvexBrush::BadFaces, 0},
       {"sphere of 2,049 faces", sphereBrushPlanes(ConvexBrush::MaxFaces + 1), ConvexBrush::TooManyFaces, 0},
   };
   for (const Case& c : cases)
   {
      ConvexBrush brush;
      for (const PlaneF& p : c.planes)
         add(brush, p);
      // processBrush returns true only when the expected status is Good.
      EXPECT_EQ(brush.processBrush(), c.status == ConvexBrush::Good) << c.name;
      // On a mismatch, the brush's own message is printed with the failure.
      ASSERT_EQ(brush.mStatus, c.status) << c.name << ": " << brush.mDebugInfo;
      if (c.status == ConvexBrush::TooManyFaces)
      {
         // MaxFaces + 1 faces are refused; the message names 2049 and 2048.
         EXPECT_STREQ(brush.mDebugInfo, "This brush has 2049 faces; a brush may have at most 2048.");
      }
      if (c.status != ConvexBrush::Good) continue;
      const OptimizedPolyList& g = brush.mFaces;
      ASSERT_EQ(g.mPolyList.size(), c.faces) << c.name;
      // A closed convex solid: Euler's V - E + F = 2, every edge convex
      // between two faces, every corner on or inside every plane.
      EXPECT_EQ(S32(g.mVertexList.size()) - S32(g.mEdgeList.size()) + S32(c.faces), 2) << c.name;
      for (const OptimizedPolyList::Edge& edge : g.mEdgeList)
      {
         EXPECT_EQ(edge.type, U32(OptimizedPolyList::Convex)) << c.name;
         EXPECT_NE(edge.faces[1], -1) << c.name;
      }
      // The largest signed distance from any corner to any plane: a corner outside the solid would
      // give a positive value above the 0.005 tolerance.
      F32 furthest = -1e9f;
      for (const Point3F& p : g.mVertexList)
         for (const PlaneF& plane : g.mPlaneList)
            furthest = std::max(furthest, plane.distToPlane(p));
      EXPECT_LT(furthest, 0.005f) << c.name;
   }
}
