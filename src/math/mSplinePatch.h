#ifndef MATH_MSPLINEPATCH_H
#define MATH_MSPLINEPATCH_H

// A small curve library: control point lists and patches evaluated at t.

#include "core/tVector.h"
#include "math/mPoint.h"

class SplCtrlPts
{
   Vector<Point3F> mPoints;

public:
   virtual ~SplCtrlPts() {}
   U32 getNumPoints() const { return mPoints.size(); }
   void addPoint(const Point3F& point) { mPoints.push_back(point); }
   Point3F* getPoints() { return mPoints.address(); }
   const Point3F* getPoints() const { return mPoints.address(); }
   const Point3F& getPoint(U32 index) const { return mPoints[index]; }
   // index must be below getNumPoints.
   void setPoint(const Point3F& point, U32 index) { mPoints[index] = point; }
   void submitPoints(const SplCtrlPts& points) { mPoints = points.mPoints; }
};

class SplinePatch
{
protected:
   U32 mNumReqControlPoints = 0;
   SplCtrlPts mControlPoints;

public:
   virtual ~SplinePatch() {}
   // index must be below the number of stored points.
   virtual void setControlPoint(const Point3F& point, U32 index);
   // The stored points become a copy of points.
   virtual void submitControlPoints(const SplCtrlPts& points);
   virtual void calc(const Point3F* points, F32 t, Point3F& out) = 0;
   virtual void calc(F32 t, Point3F& out) = 0;

   U32 getNumReqControlPoints() const { return mNumReqControlPoints; }
   const SplCtrlPts* getControlPoints() const { return &mControlPoints; }
};

// Quadratic patch through p0 (t = 0) and p2 (t = 1): p0 + t (p1 - p0) + t^2 (p2 - p1).
class QuadPatch : public SplinePatch
{
   Point3F a, b, c;

   void calcABC(const Point3F* points);

public:
   QuadPatch();
   void setControlPoint(const Point3F& point, U32 index) override;
   void submitControlPoints(const SplCtrlPts& points) override;
   void calc(const Point3F* points, F32 t, Point3F& out) override;
   void calc(F32 t, Point3F& out) override;
};

#endif
