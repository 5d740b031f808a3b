/*
 * Names fixed-width integer, float and character types and their limits, shared by every
 * subsystem.
 */
#ifndef PLATFORM_TYPES_H
#define PLATFORM_TYPES_H

// Fixed-size scalar types used by every subsystem and every file format.

#include <cstddef>
#include <cstdint>

typedef int8_t S8;
typedef uint8_t U8;
typedef int16_t S16;
typedef uint16_t U16;
typedef int32_t S32;
typedef uint32_t U32;
typedef int64_t S64;
typedef uint64_t U64;
typedef float F32;
typedef double F64;
typedef char UTF8;
typedef uint16_t UTF16;
typedef uint32_t UTF32;

static const S32 S32_MAX = 0x7FFFFFFF;
// Written as -S32_MAX - 1 so the expression stays a signed int, because the literal 0x80000000 has
// an unsigned type.
static const S32 S32_MIN = -S32_MAX - 1;
static const U32 U32_MAX = 0xFFFFFFFFu;
static const U16 U16_MAX = 0xFFFF;
static const U8 U8_MAX = 0xFF;
static const F32 F32_MAX = 3.402823466e+38F;
// The smallest positive normal float, not the most negative value.
static const F32 F32_MIN = 1.175494351e-38F;

// Unsigned; x must be below 32.
#define BIT(x) (1u << (x))

template <class T> inline T getMin(T a, T b) { return a < b ? a : b; }
template <class T> inline T getMax(T a, T b) { return a > b ? a : b; }

#endif
