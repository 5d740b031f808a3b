#ifndef SHAPES_TSINDEXSET_H
#define SHAPES_TSINDEXSET_H

// A set of up to 192 small indices (nodes, objects, decals or image-list
// materials of one shape): six 32-bit words, bit k in word k / 32.

#include "platform/types.h"

class TSIndexSet
{
public:
   static constexpr S32 MaxWords = 6;
   static constexpr S32 MaxIndices = MaxWords * 32;

   U32 words[MaxWords] = {0, 0, 0, 0, 0, 0};

   void clearAll()
   {
      for (U32& w : words)
         w = 0;
   }
   void set(S32 index) { words[index >> 5] |= 1u << (index & 31); }
   bool test(S32 index) const { return (words[index >> 5] & (1u << (index & 31))) != 0; }
   bool testAll() const
   {
      for (U32 w : words)
         if (w) return true;
      return false;
   }
   S32 count() const
   {
      S32 n = 0;
      for (U32 w : words)
         for (; w; w &= w - 1)
            n++;
      return n;
   }
   // One past the highest member, 0 for an empty set.
   S32 end() const
   {
      for (S32 i = MaxIndices - 1; i >= 0; i--)
         if (test(i)) return i + 1;
      return 0;
   }
   void unionWith(const TSIndexSet& o)
   {
      for (S32 i = 0; i < MaxWords; i++)
         words[i] |= o.words[i];
   }
   void unite(const TSIndexSet& o) { unionWith(o); }
   void subtract(const TSIndexSet& o)
   {
      for (S32 i = 0; i < MaxWords; i++)
         words[i] &= ~o.words[i];
   }
   void clear(S32 index) { words[index >> 5] &= ~(1u << (index & 31)); }
   bool any() const { return testAll(); }
   // Members 0 .. n-1 (n at most MaxIndices).
   void fill(S32 n)
   {
      clearAll();
      if (n > MaxIndices) n = MaxIndices;
      S32 w = 0;
      for (; w < n / 32; w++)
         words[w] = 0xFFFFFFFFu;
      if (n % 32) words[w] = (1u << (n % 32)) - 1;
   }
   // Lowest member, MaxIndices when empty.
   S32 first() const
   {
      for (S32 w = 0; w < MaxWords; w++)
         if (words[w])
            for (S32 b = 0; b < 32; b++)
               if (words[w] & (1u << b)) return w * 32 + b;
      return MaxIndices;
   }
   // One past the highest member, 0 when empty.
   S32 last() const { return end(); }
   // i becomes the next member above i, MaxIndices when none.
   void next(S32& i) const
   {
      for (i++; i < MaxIndices; i++)
      {
         const U32 w = words[i >> 5] >> (i & 31);
         if (!w)
         {
            i = (i | 31); // skip the rest of an empty word
            continue;
         }
         if (w & 1) return;
      }
      i = MaxIndices;
   }
};

#endif
