#ifndef MATH_MRANDOM_H
#define MATH_MRANDOM_H

// Reproducible pseudo-random generators. A default-constructed generator takes
// its seed from one process-wide automatic seed stream, in construction order.

#include "platform/types.h"

class MRandomGenerator
{
public:
   virtual ~MRandomGenerator() {}
   virtual void setSeed(S32 seed) = 0;
   virtual U32 nextInt() = 0;
   // nextInt as unsigned times 2^-31.
   virtual F32 nextFloat() { return F32(F64(nextInt()) * (1.0 / 2147483648.0)); }
   F32 randRangeF(F32 a, F32 b) { return a + nextFloat() * (b - a); }
   F32 randF(F32 a, F32 b) { return randRangeF(a, b); }
   F32 randF() { return nextFloat(); }
};

// Park-Miller minimal standard generator: state := state x 16807 mod (2^31 - 1).
// Seeds outside 1 to 2^31 - 2 are kept as given (0 stays 0 forever).
class MRandomLCG : public MRandomGenerator
{
   S32 mSeed;

public:
   // Next value of the automatic seed stream (0 to 32767).
   MRandomLCG();
   explicit MRandomLCG(S32 seed) { setSeed(seed); }
   void setSeed(S32 seed) override { mSeed = seed; }
   S32 getSeed() const { return mSeed; }
   U32 nextInt() override;
};

// R250 shift-register generator; 31-bit results.
class MRandomR250 : public MRandomGenerator
{
   S32 mSeed;
   U32 mBuffer[250];
   S32 mIndex;

public:
   MRandomR250();
   explicit MRandomR250(S32 seed) { setSeed(seed); }
   void setSeed(S32 seed) override;
   S32 getSeed() const { return mSeed; }
   U32 nextInt() override;
};

// Next value of the automatic seed stream.
S32 mRandomNextAutoSeed();

// The generator of the random console functions and most game code.
extern MRandomLCG globalRandom;
// Platform::getRandomFloat.
extern MRandomLCG platformRandom;
// perturbDirection; seeded 0xDEADBEEF.
extern MRandomLCG perturbRandom;
// The effect generator; seeded 0xDEADBEEF.
extern MRandomLCG effectRandom;
// The shape code's R250 generator.
extern MRandomR250 shapeRandom;

// Seeds globalRandom (during journal playback the seed comes from the journal;
// while recording it is written to it) and remembers the seed.
void setRandomSeed(S32 seed);
// The seed last given to setRandomSeed.
S32 getLastRandomSeed();

#endif
