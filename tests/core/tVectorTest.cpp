/*
 * Checks Vector's growth policy, which reserves room in blocks of 16 elements. It also shows that
 * setSize(0) and compact give memory back: compact shrinks capacity to the smallest multiple of 16
 * that holds the elements, and an empty vector ends with capacity 0 and a null address.
 */
#include <gtest/gtest.h>

#include "core/tVector.h"

TEST(Vector, GrowsInStepsOfSixteen)
{
   Vector<void*> v;
   Vector<U32> capacities;
   for (U32 i = 0; i < 17; i++)
   {
      U32 before = v.capacity();
      v.push_back(reinterpret_cast<void*>(uintptr_t(i + 1)));
      if (v.capacity() != before)
         capacities.push_back(v.capacity());
   }
   ASSERT_EQ(capacities.size(), 2u);
   EXPECT_EQ(capacities[0], 16u);
   EXPECT_EQ(capacities[1], 32u);
   EXPECT_EQ(v[16], reinterpret_cast<void*>(uintptr_t(17)));

   v.setSize(0);
   EXPECT_EQ(v.capacity(), 0u);
   EXPECT_EQ(v.address(), nullptr);
}

TEST(Vector, InsertEraseKeepOrder)
{
   Vector<int> v{1, 2, 4};
   v.insert(2, 3);
   v.insert(4, 5);
   v.erase(0);
   ASSERT_EQ(v.size(), 4u);
   for (U32 i = 0; i < 4; i++)
      EXPECT_EQ(v[i], int(i) + 2);
   // remove deletes the element equal to 4 from {2, 3, 4, 5}, so 5 moves to index 2.
   EXPECT_TRUE(v.remove(4));
   EXPECT_EQ(v.find(5), 2);
   v.compact();
   EXPECT_EQ(v.capacity(), 16u);
}

TEST(Vector, CompactAndPopFront)
{
   Vector<U32> v;
   for (U32 i = 0; i < 40; i++)
      v.push_back(i);
   EXPECT_EQ(v.capacity(), 48u);
   for (U32 i = 0; i < 25; i++)
      v.pop_front();
   EXPECT_EQ(v.size(), 15u);
   EXPECT_EQ(v.first(), 25u);
   v.compact();
   EXPECT_EQ(v.capacity(), 16u);
   EXPECT_EQ(v.last(), 39u);

   Vector<void*> empty;
   empty.pop_front();
   EXPECT_EQ(empty.size(), 0u);
   empty.compact();
   EXPECT_EQ(empty.address(), nullptr);
}
