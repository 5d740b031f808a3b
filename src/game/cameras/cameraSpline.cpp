/*
 * Keeps camera knots in a circular doubly linked list entered at mFront and evaluates them by
 * time, with knot i at time i. Any change to the list marks the cached arc-length table dirty.
 * value, getDistance and getTime rebuild that table on demand. buildTimeMap itself samples
 * positions through value with rotation skipped, so the two never recurse. advanceTime turns a
 * knot's speed into a step along that table.
 */
#include "game/cameras/cameraSpline.h"

#include <cmath>
#include <cstdlib>

#include "console/console.h"
#include "math/mMathFn.h"
#include "platform/platformString.h"

namespace
{
const F32 SampleStep = 0.05f;
const F32 DefaultEpsilon = 0.9f;
const F32 AdvanceDistance = 2.0f;
} // namespace

CameraSpline::Knot::Type CameraSpline::typeFromText(const char* text)
{
   if (!dStricmp(text, "Position Only")) return Knot::POSITION_ONLY;
   if (!dStricmp(text, "Kink")) return Knot::KINK;
   return Knot::NORMAL;
}

CameraSpline::Knot::Path CameraSpline::pathFromText(const char* text)
{
   return !dStricmp(text, "Linear") ? Knot::LINEAR : Knot::SPLINE;
}

void CameraSpline::push_back(Knot* knot)
{
   // An empty list gets a one-knot circle; otherwise the knot goes between the last knot and the
   // front, becoming the new back.
   if (!mFront)
   {
      knot->prev = knot->next = knot;
      mFront = knot;
   }
   else
   {
      Knot* last = mFront->prev;
      knot->prev = last;
      knot->next = mFront;
      last->next = knot;
      mFront->prev = knot;
   }
   mSize++;
   mIsMapDirty = true;
}

void CameraSpline::push_front(Knot* knot)
{
   // In a circle the slot before the front is also the slot at the front, so moving mFront onto
   // the appended knot makes it first.
   push_back(knot);
   mFront = knot;
}

void CameraSpline::remove(Knot* knot)
{
   if (knot->next == knot)
      mFront = nullptr;
   else
   {
      if (mFront == knot) mFront = knot->next;
      knot->prev->next = knot->next;
      knot->next->prev = knot->prev;
   }
   knot->prev = knot->next = nullptr;
   mSize--;
   mIsMapDirty = true;
}

void CameraSpline::clear()
{
   while (mFront)
   {
      Knot* knot = mFront;
      remove(knot);
      delete knot;
   }
   mTimeMap.clear();
   mIsMapDirty = true;
}

CameraSpline::Knot* CameraSpline::getKnot(S32 i) const
{
   Knot* knot = mFront;
   if (!knot) return nullptr;
   // The walk goes round the circle: no more than one lap is needed.
   i %= mSize;
   for (; i > 0; i--)
      knot = knot->next;
   for (; i < 0; i++)
      knot = knot->prev;
   return knot;
}

void CameraSpline::value(F32 t, Knot* result, bool skipRotation)
{
   if (!mFront) return;
   // Knot i sits at time i. A time that is no number stands at the front; one
   // beyond what an index holds is kept inside it (getKnot walks at most a lap).
   const F32 IndexLimit = 1073741824.0f;
   if (!std::isfinite(t))
      t = 0;
   else if (t > IndexLimit)
      t = IndexLimit;
   else if (t < -IndexLimit)
      t = -IndexLimit;
   const S32 i = S32(std::floor(t));
   const F32 dt = t - F32(i);
   Knot* k = getKnot(i);
   // On the back knot the segment ends at the knot itself, so the path does not bend back to the
   // front.
   Knot* n = k->next == mFront ? k : k->next;

   if (k->mPath == Knot::SPLINE)
   {
      // A kink, or the path's ends, stop the curve from looking further.
      const Knot* p0 = (k->mType == Knot::KINK || k == mFront) ? k : k->prev;
      const Knot* p3 = n->mType == Knot::KINK ? n : (n->next == mFront ? n : n->next);
      for (U32 c = 0; c < 3; c++)
         result->mPosition[c] = mathCatmullRom(dt, p0->mPosition[c], k->mPosition[c], n->mPosition[c],
                                               p3->mPosition[c]);
   }
   else
      result->mPosition = k->mPosition + (n->mPosition - k->mPosition) * dt;
   result->mType = k->mType;
   result->mPath = k->mPath;
   if (skipRotation) return;

   buildTimeMap();
   // The rotation turns between the nearest knots that carry one.
   Knot* s = k;
   S32 startIndex = i;
   while (s->mType == Knot::POSITION_ONLY && s != mFront)
   {
      s = s->prev;
      startIndex--;
   }
   Knot* e = n;
   // endIndex counts from n's index; when n is k (the back knot), both ends start at i.
   S32 endIndex = n == k ? i : i + 1;
   while (e->mType == Knot::POSITION_ONLY && e != back())
   {
      e = e->next;
      endIndex++;
   }

   // When both walks end at the same index, the start knot's rotation and speed are taken whole.
   if (startIndex == endIndex)
   {
      result->mRotation = s->mRotation;
      result->mSpeed = s->mSpeed;
      return;
   }
   const F32 c = getDistance(t);
   const F32 d1 = getDistance(F32(startIndex));
   const F32 d2 = getDistance(F32(endIndex));
   if (d1 == d2)
   {
      result->mRotation = e->mRotation;
      result->mSpeed = e->mSpeed;
      return;
   }
   // u measures arc length, not time: with d1 0, d2 10 and c 4, the rotation and speed are 40% of
   // the way from s to e.
   const F32 u = (c - d1) / (d2 - d1);
   result->mRotation.interpolate(s->mRotation, e->mRotation, u);
   result->mSpeed = (1 - u) * s->mSpeed + u * e->mSpeed;
}

void CameraSpline::buildTimeMap()
{
   if (!mIsMapDirty) return;
   mIsMapDirty = false;
   mTimeMap.clear();
   mTimeMap.reserve(U32(mSize) * 3);
   // The table always starts at time 0, distance 0; with fewer than two knots, that entry is all
   // it holds.
   mTimeMap.push_back({0, 0});
   if (mSize < 2) return;

   const char* text = Con::getVariable("$CameraSpline::epsilon");
   // $CameraSpline::epsilon tunes how densely samples are kept; unset or empty falls back to 0.9.
   const F32 epsilon = text && *text ? F32(std::atof(text)) : DefaultEpsilon;
   const F32 end = F32(mSize - 1);
   Knot sample;
   value(0, &sample, true);
   Point3F lastPos = sample.mPosition, lastAdded = sample.mPosition;
   F32 length = 0, prevTime = 0;
   // Whole steps keep the knot times exact.
   for (S32 step = 1;; step++)
   {
      F32 t = F32(step) * SampleStep;
      const bool last = t >= end;
      if (last) t = end;
      value(t, &sample, true);
      length += (sample.mPosition - lastPos).len();
      lastPos = sample.mPosition;
      const bool newKnot = S32(t) != S32(prevTime);
      // A sample is recorded when its straight-line gap from the last recorded one is below
      // epsilon times the length so far, at the path's end, or when t enters a new whole knot
      // time.
      const bool straight = length > 0 && (sample.mPosition - lastAdded).len() / length < epsilon;
      if (straight || last || newKnot)
      {
         mTimeMap.push_back({t, length});
         lastAdded = sample.mPosition;
      }
      prevTime = t;
      if (last) break;
   }
}

F32 CameraSpline::getDistance(F32 t)
{
   if (mSize < 2) return 0;
   buildTimeMap();
   U32 i = 1;
   // Finds the first entry at or past t. Times outside the table extrapolate along its first or
   // last span: entries (0,0),(1,5) give 2 for t 0.4 and 7.5 for t 1.5.
   while (i + 1 < mTimeMap.size() && mTimeMap[i].mTime < t)
      i++;
   const TimeMap& a = mTimeMap[i - 1];
   const TimeMap& b = mTimeMap[i];
   if (b.mTime == a.mTime) return b.mDistance;
   return a.mDistance + (b.mDistance - a.mDistance) * (t - a.mTime) / (b.mTime - a.mTime);
}

F32 CameraSpline::getTime(F32 distance)
{
   if (mSize < 2) return 0;
   buildTimeMap();
   U32 i = 1;
   while (i + 1 < mTimeMap.size() && mTimeMap[i].mDistance < distance)
      i++;
   const TimeMap& a = mTimeMap[i - 1];
   const TimeMap& b = mTimeMap[i];
   if (b.mDistance == a.mDistance) return b.mTime;
   return a.mTime + (b.mTime - a.mTime) * (distance - a.mDistance) / (b.mDistance - a.mDistance);
}

F32 CameraSpline::advanceTime(F32 t, S32 milliseconds)
{
   buildTimeMap();
   Knot here;
   value(t, &here);
   // Speed is units per second: 32 ms at speed 10 adds 0.32 units of arc length before mapping
   // back to a time.
   return getTime(getDistance(t) + F32(milliseconds) * 0.001f * here.mSpeed);
}

F32 CameraSpline::advanceDist(F32 t)
{
   return getTime(getDistance(t) + AdvanceDistance);
}
