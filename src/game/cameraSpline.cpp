/*
 * Evaluates a path through owned knots at t, a knot index plus fraction, and turns a distance
 * along the path into t by walking it in small steps. Knots are deleted by clear and by the
 * destructor.
 */
#include "game/cameraSpline.h"

#include <cmath>

namespace
{
// Steps a length walk takes per knot span.
const U32 StepsPerSpan = 32;
} // namespace

void CameraSpline::clear()
{
   for (Knot* knot : mKnots)
      delete knot;
   mKnots.clear();
}

// t is clamped to 0..last (NaN goes to 0) and the span index to last − 1, so with three knots t =
// 2 gives i = 1, f = 1 and exactly the last knot; a single knot gives that knot.
void CameraSpline::value(F32 t, Point3F* position, QuatF* rotation) const
{
   if (mKnots.empty()) return;
   const S32 last = S32(mKnots.size()) - 1;
   if (!(t > 0.0f)) t = 0.0f;
   if (t > F32(last)) t = F32(last);
   S32 i = S32(std::floor(t));
   if (i >= last) i = getMax(last - 1, 0);
   const F32 f = t - F32(i);
   const Knot* k1 = mKnots[i];
   const Knot* k2 = mKnots[getMin(i + 1, last)];

   if (position)
   {
      if (k1->mPath == Knot::SPLINE && k1->mType != Knot::KINK)
      {
         // A cubic through the neighbours (ends repeat their knot).
         const Point3F& p0 = mKnots[getMax(i - 1, 0)]->mPosition;
         const Point3F& p1 = k1->mPosition;
         const Point3F& p2 = k2->mPosition;
         const Point3F& p3 = mKnots[getMin(i + 2, last)]->mPosition;
         const F32 f2 = f * f, f3 = f2 * f;
         *position = (p1 * 2.0f + (p2 - p0) * f + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * f2 +
                      (p1 * 3.0f - p0 - p2 * 3.0f + p3) * f3) *
                     0.5f;
      }
      else
         *position = k1->mPosition + (k2->mPosition - k1->mPosition) * f;
   }
   if (rotation)
   {
      // A POSITION_ONLY knot holds its own rotation across its whole span.
      if (k1->mType == Knot::POSITION_ONLY)
         *rotation = k1->mRotation;
      else
         rotation->interpolate(k1->mRotation, k2->mRotation, f);
   }
}

// Sums chords of 32 steps per span and interpolates inside the step that crosses distance. Fewer
// than two knots return t unchanged; running off the end returns last + 1.
F32 CameraSpline::advanceDist(F32 t, F32 distance) const
{
   if (mKnots.size() < 2) return t;
   const F32 end = F32(mKnots.size() - 1);
   const F32 step = 1.0f / F32(StepsPerSpan);
   Point3F previous;
   value(t, &previous, nullptr);
   F32 walked = 0.0f;
   while (t < end)
   {
      const F32 next = getMin(t + step, end);
      Point3F here;
      value(next, &here, nullptr);
      const F32 piece = (here - previous).len();
      if (walked + piece >= distance && piece > 0.0f) return t + (next - t) * ((distance - walked) / piece);
      walked += piece;
      previous = here;
      t = next;
   }
   // Past the last knot: the walk ends beyond it.
   return end + 1.0f;
}
