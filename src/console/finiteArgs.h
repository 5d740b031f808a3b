#ifndef CONSOLE_FINITEARGS_H
#define CONSOLE_FINITEARGS_H

// Script arguments that feed the physics or the drawing: "nan", "inf" and
// numbers beyond the float range scan as values no simulation survives.

#include "platform/types.h"

namespace Con
{
// True when every value is finite. Otherwise prints the error
// "<operation> - refused '<text>': not a finite number." and returns false;
// the caller then changes nothing.
bool checkFinite(const char* operation, const char* text, const F32* values, U32 count);
// One number read as the point setters read theirs ("%g"), so that "nan" and
// "inf" scan alike on every platform's C library; 0 when nothing scans.
F32 scanFloat(const char* text);
// True when the console type's value is made of floats and a number in the
// text ("nan", "inf", or beyond the F32 range) is not finite: the value
// would reach physics or drawing, so the caller keeps the old one.
bool refusesNonFinite(S32 type, S32 argc, const char** argv);
} // namespace Con

#endif
