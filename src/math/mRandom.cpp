#include "math/mRandom.h"

#include "platform/gameInterface.h"

namespace
{
// Any fixed start value; nothing depends on a particular one.
U32 gAutoSeedStream = 0x1376AB9Du;
S32 gLastRandomSeed = 0;
} // namespace

S32 mRandomNextAutoSeed()
{
   gAutoSeedStream = gAutoSeedStream * 22695477u + 1u;
   return S32((gAutoSeedStream >> 16) & 0x7FFF);
}

MRandomLCG::MRandomLCG()
{
   setSeed(mRandomNextAutoSeed());
}

U32 MRandomLCG::nextInt()
{
   const S32 quotient = 127773; // 2147483647 / 16807
   const S32 remainder = 2836;  // 2147483647 % 16807
   if (mSeed > quotient)
   {
      // Schrage's method keeps every product within 32 bits.
      S32 t = 16807 * (mSeed % quotient) - remainder * (mSeed / quotient);
      if (t <= 0)
         t += 2147483647;
      mSeed = t;
   }
   else
   {
      // The product fits for seeds 0 to 127773; a negative seed wraps in 32
      // bits as the two's complement product would.
      mSeed = S32(U32(mSeed) * 16807u) % 2147483647;
   }
   return U32(mSeed);
}

MRandomR250::MRandomR250()
{
   setSeed(mRandomNextAutoSeed());
}

void MRandomR250::setSeed(S32 seed)
{
   mSeed = seed;
   MRandomLCG lcg(seed);
   mIndex = 0;
   for (U32 i = 0; i < 250; i++)
      mBuffer[i] = lcg.nextInt();
   for (U32 i = 0; i < 250; i++)
      if (lcg.nextInt() > 0x40000000u)
         mBuffer[i] |= 0x80000000u;

   // Makes the 32 words at 3, 10, ... 220 linearly independent.
   U32 mask = 0xFFFFFFFFu;
   U32 msb = 0x80000000u;
   for (U32 j = 0; j < 32; j++)
   {
      const U32 k = 3 + 7 * j;
      mBuffer[k] = (mBuffer[k] & mask) | msb;
      mask >>= 1;
      msb >>= 1;
   }
}

U32 MRandomR250::nextInt()
{
   const S32 j = mIndex < 147 ? mIndex + 103 : mIndex - 147;
   const U32 r = mBuffer[mIndex] ^ mBuffer[j];
   mBuffer[mIndex] = r;
   mIndex = mIndex >= 249 ? 0 : mIndex + 1;
   return r >> 1;
}

MRandomLCG globalRandom;
MRandomLCG platformRandom;
MRandomLCG perturbRandom(S32(0xDEADBEEFu));
MRandomLCG effectRandom(S32(0xDEADBEEFu));
MRandomR250 shapeRandom;

void setRandomSeed(S32 seed)
{
   // A recorded run replays with the seed it was recorded with.
   if (gGame && gGame->isJournalReading())
   {
      U32 journalled;
      if (gGame->journalRead(&journalled))
         seed = S32(journalled);
   }
   else if (gGame && gGame->isJournalWriting())
      gGame->journalWrite(U32(seed));
   gLastRandomSeed = seed;
   globalRandom.setSeed(seed);
}

S32 getLastRandomSeed()
{
   return gLastRandomSeed;
}
