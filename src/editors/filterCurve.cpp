/*
 * Parses the control values of a curve over [0, 1] and evaluates them.
 */
#include "editors/filterCurve.h"

#include <cmath>
#include <cstring>

#include "math/mMathFn.h"
#include "platform/platformString.h"

void FilterCurve::set(const char* text)
{
   values.clear();
   const char* p = text ? text : "";
   for (;;)
   {
      while (*p == ' ' || *p == '\t' || *p == '\n')
         p++;
      if (!*p) break;
      values.push_back(Platform::stringToFloat(p));
      // The whole token is skipped after it is read, so "0.5abc 1" gives two values.
      while (*p && *p != ' ' && *p != '\t' && *p != '\n')
         p++;
   }
}

void FilterCurve::setIdentity(U32 count)
{
   values.setSize(count);
   for (U32 i = 0; i < count; i++)
      values[i] = count > 1 ? F32(i) / F32(count - 1) : 0.0f;
}

F32 FilterCurve::evaluate(const Vector<F32>& values, F32 t)
{
   const S32 n = S32(values.size());
   if (n < 2) return 0.0f;
   // NaN compares false both ways: treat it as 0.
   if (!(t > 0.0f)) t = 0.0f;
   if (t > 1.0f) t = 1.0f;
   // With four values and t = 0.5, p is 1.5, so the spline runs between values[1] and values[2]
   // with f = 0.5.
   const F32 p = t * F32(n - 1);
   S32 i = S32(std::floor(p));
   F32 result;
   // Only t = 1 reaches this branch, and it returns the last value.
   if (i >= n - 1)
      result = values[n - 1];
   else
   {
      const F32 f = p - F32(i);
      const F32 v1 = values[i];
      const F32 v2 = values[i + 1];
      // A missing outer neighbour repeats the inner step; for the values 0, 1 at i = 0, v0 is -1.
      const F32 v0 = i > 0 ? values[i - 1] : v1 + (v1 - v2);
      const F32 v3 = i + 2 < n ? values[i + 2] : v2 + (v2 - v1);
      result = mathCatmullRom(f, v0, v1, v2, v3);
   }
   if (!(result > 0.0f)) return 0.0f;
   return result > 1.0f ? 1.0f : result;
}
