#ifndef CORE_NUMERICUTILS_H
#define CORE_NUMERICUTILS_H

// Small numeric helpers shared by the core library and its users.

#include "platform/types.h"

#include <cmath>

inline F32 mFloorF(F32 value)
{
   return std::floor(value);
}

// Index of the highest set bit; -1 for 0.
inline S32 floorLog2(U32 value)
{
   S32 bit = -1;
   while (value)
   {
      value >>= 1;
      bit++;
   }
   return bit;
}

// Smallest power of two not below value. 0 gives 1; values above 2^31 have no
// such U32 and give 0.
inline U32 nextPowerOfTwo(U32 value)
{
   if (value <= 1)
      return 1;
   const S32 high = floorLog2(value);
   if ((value & (value - 1)) == 0)
      return value;
   return high >= 31 ? 0 : U32(1) << (high + 1);
}

#endif
