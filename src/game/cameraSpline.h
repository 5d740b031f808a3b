#ifndef GAME_CAMERASPLINE_H
#define GAME_CAMERASPLINE_H

// A path through knots that can be walked by time (knot index plus
// fraction) or by length: positions follow straight lines between linear
// knots and a cubic through the neighbours between spline knots; rotations
// turn evenly from knot to knot.

#include "core/tVector.h"
#include "math/mPoint.h"
#include "math/mQuat.h"

class CameraSpline
{
public:
   struct Knot
   {
      enum Type
      {
         NORMAL = 0,
         POSITION_ONLY,
         KINK
      };
      enum Path
      {
         LINEAR = 0,
         SPLINE
      };
      Point3F mPosition;
      QuatF mRotation;
      F32 mSpeed;
      Type mType;
      Path mPath;
      Knot(const Point3F& position, const QuatF& rotation, F32 speed, Type type, Path path)
          : mPosition(position), mRotation(rotation), mSpeed(speed), mType(type), mPath(path)
      {
      }
   };

   ~CameraSpline() { clear(); }

   // The spline owns the knot.
   void push_back(Knot* knot) { mKnots.push_back(knot); }
   void clear();
   U32 size() const { return mKnots.size(); }
   Knot* front() const { return mKnots.empty() ? nullptr : mKnots.first(); }
   // The knot at index; null past the last.
   Knot* getKnot(U32 index) const { return index < mKnots.size() ? mKnots[index] : nullptr; }

   // Position and rotation at t (knot index plus fraction), clamped to the knots.
   void value(F32 t, Point3F* position, QuatF* rotation) const;
   // The t reached by walking distance along the path from t.
   F32 advanceDist(F32 t, F32 distance) const;

private:
   Vector<Knot*> mKnots;
};

#endif
