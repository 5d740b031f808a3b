/*
 * Checks nextPowerOfTwo and floorLog2 on a shared table, including their results for 0 and for
 * values above 2^31, and checks mFloorF on positive, negative and whole inputs.
 */
#include <gtest/gtest.h>

#include "core/numericUtils.h"

TEST(NumericUtils, PowersAndLogs)
{
   struct Case
   {
      U32 value;
      U32 nextPower;
      S32 log2;
   } cases[] = {
      {0, 1, -1},
      {1, 1, 0},
      {2, 2, 1},
      {3, 4, 1},
      {4, 4, 2},
      {5, 8, 2},
      {1000, 1024, 9},
      {1024, 1024, 10},
      {0x80000000u, 0x80000000u, 31},
      {0x80000001u, 0, 31},
      {0xFFFFFFFFu, 0, 31},
   };
   // Zero maps to 1 and -1. No value above 0x80000000 has a U32 power of two, so nextPowerOfTwo
   // gives 0 for them.
   for (const Case& c : cases)
   {
      EXPECT_EQ(nextPowerOfTwo(c.value), c.nextPower) << c.value;
      EXPECT_EQ(floorLog2(c.value), c.log2) << c.value;
   }
   EXPECT_EQ(floorLog2(nextPowerOfTwo(1024)), 10);
}

TEST(NumericUtils, FloorF)
{
   EXPECT_EQ(mFloorF(1.5f), 1.0f);
   EXPECT_EQ(mFloorF(-1.5f), -2.0f);
   EXPECT_EQ(mFloorF(3.0f), 3.0f);
}
