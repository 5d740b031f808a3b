#ifndef GAME_CAMERAS_CAMERASPLINE_H
#define GAME_CAMERAS_CAMERASPLINE_H

// A small path of camera knots (position, rotation, speed). Positions
// follow a Catmull-Rom curve or straight segments, rotations turn
// spherically between the knots that carry one, and a table of arc lengths
// makes each knot's speed a speed along the path.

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
         NORMAL,
         POSITION_ONLY,
         KINK,
      };
      enum Path
      {
         LINEAR,
         SPLINE,
      };

      Point3F mPosition{0, 0, 0};
      QuatF mRotation{0, 0, 0, 1};
      F32 mSpeed = 1;
      Type mType = NORMAL;
      Path mPath = SPLINE;
      Knot* prev = nullptr;
      Knot* next = nullptr;

      Knot() {}
      Knot(const Point3F& pos, const QuatF& rot, F32 speed, Type type = NORMAL, Path path = SPLINE)
          : mPosition(pos), mRotation(rot), mSpeed(speed), mType(type), mPath(path)
      {
      }
   };

   // Script texts: "Position Only" and "Kink" (any case), else normal;
   // "Linear", else spline.
   static Knot::Type typeFromText(const char* text);
   static Knot::Path pathFromText(const char* text);

   CameraSpline() {}
   ~CameraSpline() { clear(); }
   CameraSpline(const CameraSpline&) = delete;
   CameraSpline& operator=(const CameraSpline&) = delete;

   bool isEmpty() const { return mFront == nullptr; }
   S32 size() const { return mSize; }
   Knot* front() const { return mFront; }
   Knot* back() const { return mFront ? mFront->prev : nullptr; }
   // The knot after the front; none when empty.
   Knot* getNextKnot() const { return mFront ? mFront->next : nullptr; }

   // The spline takes the knot.
   void push_back(Knot* knot);
   void push_front(Knot* knot);
   // Unlinks the knot; the caller frees it.
   void remove(Knot* knot);
   void clear();

   // The knot i steps after the front, walking the circle.
   Knot* getKnot(S32 i) const;
   // The interpolated knot at time t (knot i sits at time i).
   void value(F32 t, Knot* result, bool skipRotation = false);
   F32 getDistance(F32 t);
   F32 getTime(F32 distance);
   // The time reached from t after that many milliseconds at the path's speed
   // (negative goes backwards).
   F32 advanceTime(F32 t, S32 milliseconds);
   // The time reached after 2 world units along the path from t.
   F32 advanceDist(F32 t);

private:
   struct TimeMap
   {
      F32 mTime;
      F32 mDistance;
   };

   void buildTimeMap();

   Knot* mFront = nullptr;
   S32 mSize = 0;
   bool mIsMapDirty = true;
   Vector<TimeMap> mTimeMap;
};

#endif
