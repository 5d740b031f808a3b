/*
 * Checks core geometry routines against hand-derived values: where a segment first enters a box
 * and through which face, whether a rotated box overlaps an axis-aligned one, how a plane is
 * carried through scale and then a transform, and how a three-point spline patch evaluates. Each
 * test builds small shapes whose answers can be worked out by hand, including cases at float
 * extremes and on boundaries.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/mMath.h"
#include "math/mPlaneTransformer.h"
#include "math/mSplinePatch.h"

TEST(BoxCollideLine, SlabTestEntriesAndMisses)
{
   const Box3F unit(Point3F(0, 0, 0), Point3F(1, 1, 1));
   F32 t = -1;
   Point3F n(9, 9, 9);
   // The segment runs from x = -1 to x = 2 and enters at x = 0, a fraction (0 - (-1)) / 3 = 1/3
   // along. The face it enters faces -x. Reversed, it enters at x = 1, again 1/3 along, through
   // the +x face.
   ASSERT_TRUE(unit.collideLine(Point3F(-1, 0.5f, 0.5f), Point3F(2, 0.5f, 0.5f), &t, &n));
   EXPECT_FLOAT_EQ(t, 1.0f / 3.0f);
   EXPECT_EQ(n, Point3F(-1, 0, 0));
   ASSERT_TRUE(unit.collideLine(Point3F(2, 0.5f, 0.5f), Point3F(-1, 0.5f, 0.5f), &t, &n));
   EXPECT_FLOAT_EQ(t, 1.0f / 3.0f);
   EXPECT_EQ(n, Point3F(1, 0, 0));

   // Moving from y = 2 to y = 0, it meets y = 1 halfway, through the +y face.
   ASSERT_TRUE(unit.collideLine(Point3F(0.5f, 2, 0.5f), Point3F(0.5f, 0, 0.5f), &t, &n));
   EXPECT_FLOAT_EQ(t, 0.5f);
   EXPECT_EQ(n, Point3F(0, 1, 0));

   // Beside the box on y while crossing it on x.
   EXPECT_FALSE(unit.collideLine(Point3F(-1, 1.5f, 0.5f), Point3F(2, 1.5f, 0.5f)));
   // Stops short of the box.
   EXPECT_FALSE(unit.collideLine(Point3F(-2, 0.5f, 0.5f), Point3F(-0.5f, 0.5f, 0.5f)));
   // Diagonal that passes the corner.
   EXPECT_FALSE(unit.collideLine(Point3F(-1, 0.5f, 0.5f), Point3F(0.5f, 2.5f, 0.5f)));

   // A zero-length segment that lies inside the box counts as a hit at fraction 0.
   ASSERT_TRUE(unit.collideLine(Point3F(0.5f, 0.5f, 0.5f), Point3F(0.5f, 0.5f, 0.5f), &t, &n));
   EXPECT_EQ(t, 0.0f);

   // Differences of huge coordinates overflow a float: the fraction must
   // still be the true one.
   const Box3F far(Point3F(1e38f, 0, 0), Point3F(3e38f, 1, 1));
   // The box starts at x = 1e38, which is 4e38 into a 6e38 span. Both numbers exceed the float
   // maximum of about 3.4e38, yet the fraction must come out as 4/6.
   ASSERT_TRUE(far.collideLine(Point3F(-3e38f, 0.5f, 0.5f), Point3F(3e38f, 0.5f, 0.5f), &t, &n));
   EXPECT_FLOAT_EQ(t, 4.0f / 6.0f);
   EXPECT_EQ(n, Point3F(-1, 0, 0));
   ASSERT_TRUE(far.collideLine(Point3F(3e38f, 0.5f, 0.5f), Point3F(-3e38f, 0.5f, 0.5f), &t, &n));
   // This start point lies on the box's max-x face, so entry is at 0.
   EXPECT_EQ(t, 0.0f);
}

TEST(BoxOrientedOverlap, SeparatingAxes)
{
   const Box3F unit(Point3F(0, 0, 0), Point3F(1, 1, 1));
   const Point3F half(0.5f, 0.5f, 0.5f);
   MatrixF xf;
   // A 45-degree turn about z widens the unit cube's x reach from 0.5 to 0.5 * sqrt(2), about
   // 0.707.
   xf.set(AngAxisF(Point3F(0, 0, 1), M_PI_F / 4.0f));

   const struct
   {
      F32 offset;
      bool overlaps;
   } cases[] = {{0.0f, true}, {1.2f, true}, {1.25f, false}, {3.0f, false}};
   for (const auto& c : cases)
   {
      xf.setPosition(Point3F(0.5f + c.offset, 0.5f, 0.5f));
      EXPECT_EQ(unit.overlapsOrientedBox(xf, half), c.overlaps) << c.offset;
   }

   // Unrotated boxes that touch overlap.
   MatrixF plain(true);
   plain.setPosition(Point3F(1.5f, 0.5f, 0.5f));
   // The minimum x is 1.5 - 0.5 = 1, exactly the unit box's face.
   EXPECT_TRUE(unit.overlapsOrientedBox(plain, half));

   // Separated only along a cross-product axis: two boxes tilted about
   // different axes, near each other's edges.
   MatrixF tilted;
   tilted.set(Point3F(M_PI_F / 4.0f, 0, M_PI_F / 4.0f));
   tilted.setPosition(Point3F(1.75f, 1.75f, 0.5f));
   const Box3F big(Point3F(0, 0, 0), Point3F(1, 1, 1));
   EXPECT_FALSE(big.overlapsOrientedBox(tilted, Point3F(0.5f, 0.05f, 0.5f)));
}

TEST(ScaledPlaneTransform, MovesPlanesIntoWorldSpace)
{
   ScaledPlaneTransform spt;
   spt.set(MatrixF(true), Point3F(2, 1, 1));
   PlaneF out;
   // The plane x = 1 stretched by 2 along x becomes x = 2. Its unit normal is unchanged, and d
   // becomes -2.
   spt.transformPlane(PlaneF(1, 0, 0, -1), &out);
   EXPECT_FLOAT_EQ(out.x, 1.0f);
   EXPECT_FLOAT_EQ(out.y, 0.0f);
   EXPECT_FLOAT_EQ(out.d, -2.0f);

   // A slanted plane under rotation, translation and scale keeps its points.
   MatrixF xf;
   xf.set(Point3F(0.4f, -0.3f, 0.8f), Point3F(3, -1, 2));
   const Point3F scale(2, 0.5f, 3);
   spt.set(xf, scale);
   PlaneF slanted;
   slanted.setFromPoints(Point3F(1, 0, 0), Point3F(0, 2, 0), Point3F(0, 0, 3));
   spt.transformPlane(slanted, &out);
   // The three points that defined the plane are scaled and then transformed. Each must still lie
   // on the output plane.
   for (const Point3F& p : {Point3F(1, 0, 0), Point3F(0, 2, 0), Point3F(0, 0, 3)})
   {
      Point3F world = p;
      world.convolve(scale);
      xf.mulP(world);
      EXPECT_NEAR(out.distToPlane(world), 0.0f, 1e-4f);
   }

   const ScaledPlaneTransform ident = ScaledPlaneTransform::identity();
   EXPECT_TRUE(ident.transform.isIdentity());
   EXPECT_EQ(ident.scale, Point3F(1, 1, 1));
   // The identity transform leaves the plane's distance unchanged.
   ident.transformPlane(slanted, &out);
   EXPECT_NEAR(out.d, slanted.d, 1e-6f);
}

TEST(QuadPatch, PassesThroughEndPoints)
{
   SplCtrlPts points;
   points.addPoint(Point3F(0, 0, 0));
   points.addPoint(Point3F(1, 0, 0));
   points.addPoint(Point3F(1, 1, 0));
   QuadPatch patch;
   EXPECT_EQ(patch.getNumReqControlPoints(), 3u);
   patch.submitControlPoints(points);
   Point3F out;
   // The test expects (0.5, 0.25, 0) halfway along and the last control point at t = 1.
   patch.calc(0.5f, out);
   EXPECT_EQ(out, Point3F(0.5f, 0.25f, 0));
   patch.calc(1.0f, out);
   EXPECT_EQ(out, Point3F(1, 1, 0));

   // Replacing point 2 moves the t = 1 end with it.
   patch.setControlPoint(Point3F(2, 2, 2), 2);
   patch.calc(1.0f, out);
   EXPECT_EQ(out, Point3F(2, 2, 2));

   const Point3F other[3] = {Point3F(1, 1, 1), Point3F(1, 1, 1), Point3F(1, 1, 1)};
   // The overload that takes an array ignores the submitted points. With all three points equal,
   // the result is that point.
   patch.calc(other, 0.7f, out);
   EXPECT_EQ(out, Point3F(1, 1, 1));
}
