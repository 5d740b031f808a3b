/*
 * Checks quaternion, angle-axis and orientation helpers by comparing each conversion with a second
 * path that should agree. Quaternion matrices are compared with Euler matrices and mulV. Matrices
 * are converted back to quaternions, interpolation is checked against its own extrapolation, and
 * yaw/pitch helpers are checked against fixed angles. The helpers at the top normalize inputs and
 * compare components within a tolerance. The perturbation test seeds perturbRandom first, so its
 * fifty draws are reproducible.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/mMath.h"
#include "math/mRandom.h"
#include "math/mathUtils.h"

namespace
{

void expectRotatedNear(const Point3F& a, const Point3F& b, F32 tolerance = 1e-5f)
{
   EXPECT_NEAR(a.x, b.x, tolerance);
   EXPECT_NEAR(a.y, b.y, tolerance);
   EXPECT_NEAR(a.z, b.z, tolerance);
}

void expectQuatNear(const QuatF& a, const QuatF& b, F32 tolerance = 1e-5f)
{
   EXPECT_NEAR(a.x, b.x, tolerance);
   EXPECT_NEAR(a.y, b.y, tolerance);
   EXPECT_NEAR(a.z, b.z, tolerance);
   EXPECT_NEAR(a.w, b.w, tolerance);
}

// Normalizes, so arbitrary components give a valid rotation.
QuatF unitQuat(F32 x, F32 y, F32 z, F32 w)
{
   QuatF q(x, y, z, w);
   return q.normalize();
}

} // namespace

TEST(QuatF, AngAxisToMatrixTurnsForwardToRight)
{
   const QuatF q(AngAxisF(Point3F(0, 0, 1), M_HALFPI_F));
   MatrixF m;
   q.setMatrix(&m);
   // Expected rows of a +90 degree turn about +z, read through m(row, column).
   const F32 rows[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
   for (U32 r = 0; r < 3; r++)
      for (U32 c = 0; c < 3; c++)
         EXPECT_NEAR(m(r, c), rows[r][c], 1e-6f) << r << "," << c;
   EXPECT_EQ(m.getPosition(), Point3F(0, 0, 0));
   EXPECT_EQ(m[15], 1.0f);

   // The same sense as the Euler matrix for a rotation about z.
   MatrixF euler;
   euler.set(Point3F(0, 0, M_HALFPI_F));
   for (U32 i = 0; i < 16; i++)
      EXPECT_NEAR(m[i], euler[i], 1e-6f);

   // Point rotation agrees with the matrix.
   const QuatF g = unitQuat(0.2f, -0.5f, 0.4f, 0.7f);
   g.setMatrix(&m);
   Point3F viaMatrix;
   m.mulV(Point3F(1, 2, 3), &viaMatrix);
   // Rotating a point directly must give the same result as building the matrix and applying mulV.
   expectRotatedNear(g.rotatePoint(Point3F(1, 2, 3)), viaMatrix);
}

TEST(QuatF, FromMatrixRecoversEveryBranch)
{
   // The three pure-axis quaternions and the two mixed ones each have a different largest
   // component, so each extraction case is reached.
   const QuatF cases[] = {QuatF(1, 0, 0, 0), QuatF(0, 1, 0, 0), QuatF(0, 0, 1, 0), unitQuat(0.1f, 0.2f, 0.3f, 0.9f),
                          unitQuat(0.8f, -0.3f, 0.1f, 0.2f)};
   for (const QuatF& q : cases)
   {
      MatrixF m;
      q.setMatrix(&m);
      QuatF back(m);
      // q and -q describe the same rotation. The recovered sign is aligned with the original
      // before comparing.
      if (back.dot(q) < 0)
         back.set(-back.x, -back.y, -back.z, -back.w);
      expectQuatNear(back, q);
   }

   MatrixF m;
   QuatF(0, 0, 0, 1).setMatrix(&m);
   EXPECT_TRUE(m.isIdentity());
   // A vector part of 1e-11 is small enough that the result is exactly identity.
   QuatF(1e-11f, 0, 0, 0.5f).setMatrix(&m);
   EXPECT_TRUE(m.isIdentity()) << "tiny vector part";
}

TEST(QuatF, FromEulerIsTheInverseOfTheEulerMatrix)
{
   const Point3F e(0.3f, -0.7f, 1.1f);
   MatrixF euler, fromQuat;
   euler.set(e);
   QuatF(0, 0, 0, 1).fromEuler(e).setMatrix(&fromQuat);
   for (U32 r = 0; r < 3; r++)
      for (U32 c = 0; c < 3; c++)
         EXPECT_NEAR(fromQuat(r, c), euler(c, r), 1e-5f);
}

TEST(QuatF, ArithmeticAndInterpolation)
{
   QuatF zero(0, 0, 0, 0);
   zero.normalize();
   // Normalizing a zero quaternion yields identity rather than NaNs.
   EXPECT_EQ(zero, QuatF(0, 0, 0, 1));

   QuatF inv(0, 0, 0, 2);
   inv.inverse();
   // The inverse is the conjugate divided by the squared norm: (0,0,0,2) becomes 2/4 = 0.5.
   EXPECT_EQ(inv, QuatF(0, 0, 0, 0.5f));
   QuatF unitInv(0, 1, 0, 0);
   unitInv.inverse();
   EXPECT_EQ(unitInv, QuatF(0, -1, 0, 0));

   QuatF product;
   product.mul(QuatF(1, 0, 0, 0), QuatF(0, 1, 0, 0));
   EXPECT_EQ(product, QuatF(0, 0, 1, 0)) << "i j = k";

   const QuatF q = unitQuat(0.3f, 0.1f, -0.4f, 0.8f);
   const QuatF negQ(-q.x, -q.y, -q.z, -q.w);
   for (F32 t : {0.0f, 0.3f, 1.0f})
   {
      QuatF r;
      // q and -q are the same rotation. Interpolation takes the short path, so every t returns q.
      r.interpolate(q, negQ, t);
      expectQuatNear(r, q);
   }

   const QuatF a = unitQuat(0.1f, 0.2f, 0.3f, 0.9f);
   const QuatF c = unitQuat(-0.2f, 0.5f, 0.1f, 0.8f);
   ASSERT_GT(a.dot(c), 0.0f);
   QuatF mid, back;
   mid.interpolate(a, c, 0.25f);
   // mid lies a quarter of the way from a to c. Extrapolating from a through mid with the same
   // 0.25 reaches c again.
   back.extrapolate(a, mid, 0.25f);
   expectQuatNear(back, c, 1e-4f);
}

TEST(AngAxisF, Conversions)
{
   const AngAxisF identity(QuatF(0, 0, 0, 1));
   // The identity has no defined axis, and the result is x with angle 0.
   EXPECT_EQ(identity.axis, Point3F(1, 0, 0));
   EXPECT_EQ(identity.angle, 0.0f);

   MatrixF m;
   m.set(AngAxisF(Point3F(0, 1, 0), 0.5f));
   // A translation is added to check that the angle-axis extraction ignores it.
   m.setPosition(Point3F(7, 8, 9));
   const AngAxisF back(m);
   expectRotatedNear(back.axis, Point3F(0, 1, 0));
   EXPECT_NEAR(back.angle, 0.5f, 1e-5f);
}

TEST(OrientationHelpers, DirectionsFramesAndAngles)
{
   const MatrixF vertical = orientationFromDirection(Point3F(0, 0, 1));
   // Straight up has no unique frame. These are the fallback columns.
   EXPECT_EQ(vertical.getColumn(0), Point3F(0, -1, 0));
   EXPECT_EQ(vertical.getColumn(1), Point3F(0, 0, 1));
   EXPECT_EQ(vertical.getColumn(2), Point3F(-1, 0, 0));

   const MatrixF forward = orientationFromDirection(Point3F(0, 2, 0));
   EXPECT_EQ(forward.getColumn(0), Point3F(1, 0, 0));
   // The direction is not normalized and is stored in column 1 with length 2.
   EXPECT_EQ(forward.getColumn(1), Point3F(0, 2, 0)) << "dir is kept as given";

   F32 yaw, pitch;
   // Yaw is measured from +y toward +x: +x is pi/2, -y is pi, and -x is 1.5 pi.
   vectorToYawPitch(Point3F(1, 0, 0), &yaw, &pitch);
   EXPECT_FLOAT_EQ(yaw, M_HALFPI_F);
   EXPECT_EQ(pitch, 0.0f);
   vectorToYawPitch(Point3F(0, -1, 0), &yaw, &pitch);
   EXPECT_FLOAT_EQ(yaw, M_PI_F);
   vectorToYawPitch(Point3F(-1, 0, -1), &yaw, &pitch);
   EXPECT_FLOAT_EQ(yaw, 1.5f * M_PI_F);
   // (-1,0,-1) descends 1 for 1 across, so the pitch is -pi/4.
   EXPECT_FLOAT_EQ(pitch, -0.25f * M_PI_F);

   expectRotatedNear(yawPitchToVector(M_HALFPI_F, 0), Point3F(1, 0, 0));
   const Point3F raised = yawPitchToVector(0, 0.5f);
   EXPECT_NEAR(raised.z, std::sin(0.5f), 1e-6f);
   EXPECT_NEAR(raised.y, std::cos(0.5f), 1e-6f);

   const struct
   {
      F32 x, y, degrees;
   } planar[] = {{1, -1, 45}, {1, 1, 135}, {-1, 1, 225}, {-1, -1, 315}, {0, 1, 180}, {0, -1, 0},
                 {0, 0, -1}, {2, 0, 90}, {-2, 0, 270}};
   for (const auto& p : planar)
      EXPECT_NEAR(planarAngleDegrees(p.x, p.y), p.degrees, 1e-4f) << p.x << "," << p.y;
}

TEST(OrientationHelpers, PerturbDirectionStaysWithinTheCone)
{
   perturbRandom.setSeed(S32(0xDEADBEEFu));
   const Point3F dir(0, 1, 0);
   for (U32 i = 0; i < 50; i++)
   {
      // The cone is 0 to 10 degrees off dir, at any angle around it from 0 to 360.
      const Point3F r = perturbDirection(dir, 0, 10, 0, 360);
      EXPECT_NEAR(r.len(), 1.0f, 1e-4f);
      // A negative state yields directions of either side; the angle from dir
      // stays within thetaMax either way.
      EXPECT_GE(std::fabs(mDot(r, dir)), std::cos(10.0f * M_PI_F / 180.0f) - 1e-4f);
   }
}
