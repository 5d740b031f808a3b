/*
 * Checks the scalar helpers and the Point3F, RectI, Box3F, PlaneF and MatrixF types against
 * hand-computed values, one TEST per type. Each case builds a value, calls one operation and
 * compares the result exactly, or within a tolerance where rounding can enter. The cases pin down
 * edge conventions that other code may depend on: degenerate input falls back to a +z normal,
 * rectangle edges are half-open, box overlap includes touching faces, and planes have a thick
 * on-plane band.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/mMath.h"

namespace
{

// Compares each component within tolerance, so normalized and rotated results that pick up float
// rounding still pass.
void expectPointNear(const Point3F& actual, const Point3F& expected, F32 tolerance = 1e-5f)
{
   EXPECT_NEAR(actual.x, expected.x, tolerance);
   EXPECT_NEAR(actual.y, expected.y, tolerance);
   EXPECT_NEAR(actual.z, expected.z, tolerance);
}

} // namespace

TEST(MathScalars, ClampFavoursLowWhenRangeIsInverted)
{
   // With low 3 above high 1, the result is 3, so the low bound is applied last and wins.
   EXPECT_EQ(mathClamp(5.0f, 3.0f, 1.0f), 3.0f);
   EXPECT_EQ(mathClamp(0.5f, 0.0f, 1.0f), 0.5f);
   EXPECT_EQ(mathClamp(-2.0f, 0.0f, 1.0f), 0.0f);
   EXPECT_EQ(mathClamp(2.0f, 0.0f, 1.0f), 1.0f);
   // The remainder takes the sign of the dividend, as C fmod does: -7 = -2*3 + (-1).
   EXPECT_EQ(mathFmod(-7.0f, 3.0f), -1.0f);
   // 0xFFFFFFFF must be treated as the largest unsigned value, not as -1, so 7 is the minimum.
   EXPECT_EQ(getMinU32(7u, 0xFFFFFFFFu), 7u);
}

TEST(Point3FOps, ZeroTestsUseSquaredComponents)
{
   Point3F zero(0.0f, 0.0f, 0.0f);
   EXPECT_TRUE(zero.isZero());
   // lenSafe returns 0 for a zero vector instead of dividing by a zero length.
   EXPECT_EQ(zero.lenSafe(), 0.0f);
   zero.normalize();
   // Normalizing a zero vector gives +z rather than NaNs.
   EXPECT_EQ(zero, Point3F(0.0f, 0.0f, 1.0f));

   // 0.01^2 = 0.0001 still counts as zero; 0.011 does not.
   EXPECT_TRUE(Point3F(0.01f, -0.01f, 0.0f).isZero());
   // 0.011^2 = 0.000121 is above the 0.0001 limit, so the vector is not zero, while its length is
   // still reported exactly.
   EXPECT_FALSE(Point3F(0.011f, 0.0f, 0.0f).isZero());
   EXPECT_FLOAT_EQ(Point3F(0.011f, 0.0f, 0.0f).lenSafe(), 0.011f);

   Point3F p(3.0f, 0.0f, 4.0f);
   EXPECT_EQ(p.len(), 5.0f);
   p.normalize();
   expectPointNear(p, Point3F(0.6f, 0.0f, 0.8f));

   Point3F m(1.0f, 5.0f, 3.0f);
   // setMin and setMax work per component: x keeps 1, y takes 4, and z stays 3 when the values are
   // equal.
   m.setMin(Point3F(2.0f, 4.0f, 3.0f));
   EXPECT_EQ(m, Point3F(1.0f, 4.0f, 3.0f));
   m.setMax(Point3F(2.0f, 4.0f, 9.0f));
   EXPECT_EQ(m, Point3F(2.0f, 4.0f, 9.0f));

   Point3F c;
   // x cross y = +z fixes the handedness of crossProduct.
   crossProduct(Point3F(1.0f, 0.0f, 0.0f), Point3F(0.0f, 1.0f, 0.0f), &c);
   EXPECT_EQ(c, Point3F(0.0f, 0.0f, 1.0f));
}

TEST(RectIOps, RightAndBottomEdgesAreOutside)
{
   // Read as x, y, width, height, the rectangle covers x and y from 10 to 14; 15 is the first
   // value outside it.
   const RectI r(10, 10, 5, 5);
   EXPECT_TRUE(r.pointInRect(Point2I(10, 10)));
   EXPECT_TRUE(r.pointInRect(Point2I(14, 14)));
   EXPECT_FALSE(r.pointInRect(Point2I(15, 10)));
   EXPECT_FALSE(r.pointInRect(Point2I(10, 15)));
   EXPECT_FALSE(r.pointInRect(Point2I(9, 12)));
}

TEST(Box3FOps, OverlapContainAndClosestPoint)
{
   const Box3F unit(Point3F(0, 0, 0), Point3F(1, 1, 1));
   // The faces meet at x = 1, and the comparisons are inclusive, so the boxes count as
   // overlapping.
   EXPECT_TRUE(unit.overlaps(Box3F(Point3F(1, 0, 0), Point3F(2, 1, 1)))) << "touching boxes overlap";
   EXPECT_FALSE(unit.overlaps(Box3F(Point3F(1.01f, 0, 0), Point3F(2, 1, 1))));
   EXPECT_FALSE(unit.overlaps(Box3F(Point3F(0, 0, -2), Point3F(1, 1, -0.5f))));
   // A box holding NaN overlaps nothing, on either side of the test.
   const Box3F lost(Point3F(NAN, 0, 0), Point3F(NAN, 1, 1));
   EXPECT_FALSE(unit.overlaps(lost));
   EXPECT_FALSE(lost.overlaps(unit));

   EXPECT_TRUE(Box3F(Point3F(0.2f, 0.2f, 0.2f), Point3F(1, 1, 1)).isContained(unit));
   EXPECT_FALSE(Box3F(Point3F(0.2f, 0.2f, 0.2f), Point3F(1, 1.5f, 1)).isContained(unit));
   EXPECT_FALSE(Box3F(Point3F(NAN, 0.5f, 0.5f), Point3F(1, 1, 1)).isContained(unit));

   // closestPoint clamps each axis into the box: x -3 becomes 0, y 0.5 is kept, and z 7 becomes 1.
   EXPECT_EQ(unit.closestPoint(Point3F(-3, 0.5f, 7)), Point3F(0, 0.5f, 1));
   EXPECT_EQ(unit.getCenter(), Point3F(0.5f, 0.5f, 0.5f));
}

TEST(PlaneFOps, ConstructionAndClassification)
{
   PlaneF degenerate;
   const Point3F p(2, 3, 4);
   degenerate.setFromPoints(p, p, p);
   // Three equal points give a zero cross product, and the plane falls back to normal +z. d = -4
   // is -dot(normal, p) with p.z = 4.
   EXPECT_EQ(Point3F(degenerate.x, degenerate.y, degenerate.z), Point3F(0, 0, 1));
   EXPECT_EQ(degenerate.d, -4.0f);

   // Counter-clockwise seen from +z gives the normal +z.
   PlaneF ground;
   ground.setFromPoints(Point3F(0, 0, 1), Point3F(1, 0, 1), Point3F(0, 1, 1));
   expectPointNear(ground, Point3F(0, 0, 1));
   EXPECT_FLOAT_EQ(ground.d, -1.0f);

   // The plane is z = 1. Distance 0.006 counts as in front and 0.004 as on the plane, so the
   // on-plane band has a half-width between these two values.
   EXPECT_EQ(ground.classifyPoint(Point3F(0, 0, 1.006f)), 1);
   EXPECT_EQ(ground.classifyPoint(Point3F(0, 0, 1.004f)), 0);
   EXPECT_EQ(ground.classifyPoint(Point3F(0, 0, 0.99f)), -1);

   // A segment parallel to the plane returns the sentinel 1e20 instead of a parameter.
   EXPECT_EQ(ground.intersectSegment(Point3F(0, 0, 2), Point3F(5, 5, 2)), 1e20f) << "parallel";
   // The segment runs from z 0 to z 4 and crosses z = 1 a quarter of the way along.
   EXPECT_FLOAT_EQ(ground.intersectSegment(Point3F(0, 0, 0), Point3F(0, 0, 4)), 0.25f);

   PlaneF fromNormal;
   // A zero normal falls back to +z, and d = -3 comes from the point's z of 3.
   fromNormal.setFromNormalAndPoint(Point3F(0, 0, 0), Point3F(1, 1, 3));
   expectPointNear(fromNormal, Point3F(0, 0, 1));
   EXPECT_FLOAT_EQ(fromNormal.d, -3.0f);

   const Point3F a1(0.5f, 0, 0), a2(0, 0.5f, 0), a3(0, 0, 0.5f);
   // The box's z half-extent is 0.5. Centred at 2 it spans 1.5 to 2.5 (in front). At 1.2 it spans
   // 0.7 to 1.7 and straddles the plane. At 0.5 it spans 0 to 1, so its top touches the plane, and
   // it still counts as behind.
   EXPECT_EQ(ground.whichSideOfBox(Point3F(0, 0, 2), a1, a2, a3), 1);
   EXPECT_EQ(ground.whichSideOfBox(Point3F(0, 0, 1.2f), a1, a2, a3), 0);
   EXPECT_EQ(ground.whichSideOfBox(Point3F(0, 0, 0.5f), a1, a2, a3), -1);
}

TEST(MatrixFOps, PointsVectorsColumnsAndProducts)
{
   MatrixF m;
   m.set(Point3F(0, 0, M_HALFPI_F), Point3F(10, 20, 30));
   Point3F p(0, 1, 0);
   // The rotation sends (0,1,0) to (1,0,0), and mulP then adds the translation (10,20,30).
   m.mulP(p);
   // Positive z turns forward to right.
   expectPointNear(p, Point3F(11, 20, 30));
   Point3F v;
   // mulV rotates only and ignores the translation.
   m.mulV(Point3F(0, 1, 0), &v);
   expectPointNear(v, Point3F(1, 0, 0));
   EXPECT_EQ(m.getPosition(), Point3F(10, 20, 30));

   MatrixF col(true);
   col.setColumn(1, Point3F(4, 5, 6));
   // Storage is row-major, so column 1 lives at indices 1, 5 and 9.
   EXPECT_EQ(col[1], 4.0f);
   EXPECT_EQ(col[5], 5.0f);
   EXPECT_EQ(col[9], 6.0f);
   EXPECT_EQ(col.getColumn(1), Point3F(4, 5, 6));

   // m . translate: translation is rotated then added.
   MatrixF t(true);
   t.setPosition(Point3F(0, 1, 0));
   MatrixF chain = m;
   chain.mul(t);
   // The translation (0,1,0) is rotated to (1,0,0) and added to (10,20,30).
   expectPointNear(chain.getPosition(), Point3F(11, 20, 30));

   MatrixF inv = m;
   inv.affineInverse();
   MatrixF ident;
   ident.mul(m, inv);
   // i % 5 == 0 selects the diagonal indices 0, 5, 10 and 15 of the 4x4 product.
   for (U32 i = 0; i < 16; i++)
      EXPECT_NEAR(ident[i], (i % 5) == 0 ? 1.0f : 0.0f, 1e-5f) << i;
}

TEST(MatrixFOps, ToEulerRoundTrip)
{
   EXPECT_EQ(MatrixF(true).toEuler(), Point3F(0, 0, 0));
   // The angles are chosen inside toEuler's output range, so the round trip returns them
   // unchanged.
   const Point3F angles(0.3f, -0.7f, 1.1f);
   MatrixF m;
   m.set(angles);
   expectPointNear(m.toEuler(), angles);
}
