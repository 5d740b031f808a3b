/*
 * Builds orientation frames and angles from direction vectors. The frame from
 * orientationFromDirection supplies the axis that perturbDirection tilts about. The segment and
 * plane helpers do their sums in double and round the result back to float.
 */
#include "math/mathUtils.h"

#include <cmath>

#include "math/mRandom.h"

MatrixF orientationFromDirection(const Point3F& dir)
{
   // right = (y, -x, 0). For a dir straight up or down this is zero, and the fallback below takes
   // over.
   Point3F right(dir.y, -dir.x, 0.0f); // dir x (0, 0, 1)
   F32 len = right.lenSafe();
   if (len == 0.0f)
   {
      right.set(0.0f, -1.0f, 0.0f);
      len = right.lenSafe();
   }
   // A tiny but non-zero length is left unscaled rather than divided by a near-zero value.
   if (len > 0.0001f)
      right.divideBy(len);
   Point3F up;
   crossProduct(right, dir, &up);

   MatrixF m(true);
   m.setColumn(0, right);
   m.setColumn(1, dir);
   m.setColumn(2, up);
   return m;
}

Point3F perturbDirection(const Point3F& dir, F32 thetaMin, F32 thetaMax, F32 phiMin, F32 phiMax)
{
   const Point3F right = orientationFromDirection(dir).getColumn(0);
   // Each draw is scaled by 2^-31 and then spread over max - min. theta tilts the direction about
   // right, then phi turns it about dir.
   const U32 r1 = perturbRandom.nextInt();
   const U32 r2 = perturbRandom.nextInt();
   const F64 scale = 1.0 / 2147483648.0;
   const F32 degToRad = F32(0.017453292519943295);
   const F32 theta = (thetaMin + F32(r1 * scale * (thetaMax - thetaMin))) * degToRad;
   const F32 phi = (phiMin + F32(r2 * scale * (phiMax - phiMin))) * degToRad;

   Point3F result = dir;
   MatrixF rot;
   // Tilting first and turning about dir second keeps the angle theta between result and dir; phi
   // only chooses the side it leans to.
   rot.set(AngAxisF(right, theta));
   rot.mulP(result);
   rot.set(AngAxisF(dir, phi));
   rot.mulP(result);
   return result;
}

void vectorToYawPitch(const Point3F& dir, F32* yaw, F32* pitch)
{
   *yaw = std::atan2(dir.x, dir.y);
   // atan2 returns -pi..pi, so adding 2 pi maps e.g. -pi/2 (along -x) to 3pi/2.
   if (*yaw < 0.0f)
      *yaw += M_2PI_F;
   const F32 horizontal = getMax(std::fabs(dir.x), std::fabs(dir.y));
   *pitch = std::atan2(std::fabs(dir.z), horizontal);
   if (dir.z < 0.0f)
      *pitch = -*pitch;
}

Point3F yawPitchToVector(F32 yaw, F32 pitch)
{
   Point3F v(0.0f, 1.0f, 0.0f);
   MatrixF m;
   // Starting from +y, the pitch is applied about x first and the yaw about z second.
   m.set(Point3F(-pitch, 0.0f, 0.0f));
   m.mulV(v);
   m.set(Point3F(0.0f, 0.0f, yaw));
   m.mulV(v);
   return v;
}

F32 planarAngleDegrees(F32 x, F32 y)
{
   if (x == 0.0f)
   {
      // The limits of the quadrants on either side: straight ahead (+y) is
      // 180, straight back 0.
      if (y > 0.0f)
         return 180.0f;
      if (y < 0.0f)
         return 0.0f;
      return -1.0f;
   }
   if (y == 0.0f)
      return x > 0.0f ? 90.0f : 270.0f;

   // For (1, -1), atan(1) = 45 and y < 0 with x > 0 returns 45; for (-1, -1), atan(-1) = -45 plus
   // 360 gives 315.
   const F32 a = F32(std::atan(-x / y) * 57.29577951308232);
   if (y > 0.0f)
      return a + 180.0f;
   return x > 0.0f ? a : a + 360.0f;
}

F32 segmentFraction(const Point3F& start, const Point3F& end, const Point3F& point)
{
   const F64 dx = F64(end.x) - start.x, dy = F64(end.y) - start.y, dz = F64(end.z) - start.z;
   const F64 lengthSq = dx * dx + dy * dy + dz * dz;
   // The negated test also sends a NaN length to 0.
   if (!(lengthSq >= 1e-12)) return 0.0f;
   const F64 along = (F64(point.x) - start.x) * dx + (F64(point.y) - start.y) * dy + (F64(point.z) - start.z) * dz;
   const F64 t = along / lengthSq;
   // A point past end gives 1 and a point before start gives 0.
   return t > 0.0 ? (t < 1.0 ? F32(t) : 1.0f) : 0.0f;
}

F64 planeDistance(const PlaneF& plane, const Point3F& p)
{
   return F64(plane.x) * p.x + F64(plane.y) * p.y + F64(plane.z) * p.z + F64(plane.d);
}

Point3F segmentPoint(const Point3F& start, const Point3F& end, F64 t)
{
   return Point3F(F32(start.x + (F64(end.x) - start.x) * t), F32(start.y + (F64(end.y) - start.y) * t),
                  F32(start.z + (F64(end.z) - start.z) * t));
}
