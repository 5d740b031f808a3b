#ifndef EDITORS_FILTERCURVE_H
#define EDITORS_FILTERCURVE_H

// A response curve on the unit square: control values spaced evenly over
// [0, 1], joined by a Catmull-Rom spline. The terrain generator's "Filter"
// arguments, the filter control and the terrain editor's soft selection all
// evaluate it the same way.

#include "core/tVector.h"
#include "platform/types.h"

class FilterCurve
{
public:
   Vector<F32> values;

   // The blank-separated numbers of text (a non-number reads as 0).
   void set(const char* text);
   // n values i / (n - 1); one value is 0.
   void setIdentity(U32 count);
   F32 getValue(F32 t) const { return evaluate(values, t); }

   // t clamped to [0, 1]; the result clamped to [0, 1]; 0 for fewer than two
   // values. Outer points missing at either end are extrapolated linearly.
   static F32 evaluate(const Vector<F32>& values, F32 t);
};

#endif
