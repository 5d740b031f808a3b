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
} // namespace Con

#endif
