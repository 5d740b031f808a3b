#ifndef EDITORS_TERRAFORMER_H
#define EDITORS_TERRAFORMER_H

// The terrain generator: numbered heightfield registers that scripts fill
// with noise, transform, erode, turn into masks, save and load as images or
// raw files, write into the mission terrain and show in a preview control.
// Every register is a torus: coordinates are taken AND the coordinate mask.

#include <vector>

#include "console/simObject.h"
#include "math/mPoint.h"
#include "core/tVector.h"
#include "editors/filterCurve.h"
#include "math/mRandom.h"
#include "platform/types.h"

class GBitmap;

// One register: edge x edge heights, cell (x, y) at x + (y << shift).
struct Heightfield
{
   S32 registerNumber;
   U32 mask;
   U32 shift;
   std::vector<F32> data;

   Heightfield(S32 number, U32 edge);
   void resize(U32 edge);
   U32 edge() const { return mask + 1; }
   F32& val(U32 x, U32 y) { return data[x + (y << shift)]; }
   F32 val(U32 x, U32 y) const { return data[x + (y << shift)]; }
   void clear();
};

// Seeded gradient noise over a 256-entry lattice.
class Noise2D
{
public:
   Noise2D();
   // Builds the tables; nothing when seed is the one last built from.
   void setSeed(S32 seed);
   // Periodic with period lattice cells (period >= 1).
   F32 getValue(S32 period, F32 x, F32 y) const;
   // Non-negative turbulence for u, v in [0, 1).
   F32 turbulence(F32 u, F32 v) const;
   // Octave sums into dst; r is 1 - roughness, detail the octave count.
   void fBm(Heightfield* dst, U32 edge, S32 frequency, F32 r, S32 detail) const;
   void rigidMultiFractal(Heightfield* dst, Heightfield* scratch, U32 edge, S32 frequency, F32 r,
                          S32 detail) const;

   // The lattice frequency in 1..128: 0 is 1; a negative count is read as
   // a huge unsigned one and so is 128.
   static S32 clampFrequency(S32 frequency);
   // weights[0..floor(detail)] = 2^(-i r), r clamped to [0, 1]; detail
   // clamped to 1..5 and returned.
   static S32 octaveWeights(F32 r, S32 detail, F32 weights[6]);
   U32 getBuildCount() const { return mBuildCount; }

private:
   S32 mPermutation[514];
   F32 mGradient[514][2];
   S32 mLastSeed;
   bool mBuilt;
   U32 mBuildCount;
   MRandomLCG mRandom;
};

class Terraformer : public SimObject
{
   typedef SimObject Parent;

public:
   Terraformer();
   ~Terraformer() override;
   DeclareConsoleClass(Terraformer);

   // Settings; setTerrainInfo refuses a block size outside 1..MaxBlockSize.
   enum
   {
      MaxBlockSize = 4096
   };
   bool setTerrainInfo(S32 blockSize, F32 tileSize, F32 minHeight, F32 heightRange, F32 waterPercent);
   void setShift(F32 x, F32 y)
   {
      mShiftX = x;
      mShiftY = y;
   }
   U32 getEdge() const { return mEdge; }
   U32 getMask() const { return mMask; }

   // Created (cleared, current edge) on first use.
   Heightfield* getRegister(S32 number);
   Heightfield* getScratchRegister(S32 number);
   void copyRegister(const Heightfield* src, Heightfield* dst);
   void getMinMax(const Heightfield* field, F32* min, F32* max) const;
   // Row y - 1 first, centre at 4; corners 0, 2, 6, 8.
   void getNeighbours(const Heightfield* field, S32 x, S32 y, F32 out[9]) const;

   static S32 generateSeed(U32 virtualTimeMs);
   // Truncation toward zero, defined for any float; only ever used AND a
   // mask, so a huge value is first reduced modulo 2^24.
   static S32 truncCoord(F32 value);

   // Images and files.
   GBitmap* makeColorImage(const Heightfield* field) const;
   GBitmap* makeGreyImage(const Heightfield* field) const;
   bool saveGreyscale(S32 r, const char* fileName);
   bool loadGreyscale(S32 r, const char* fileName);
   bool saveHeightField(S32 r, const char* fileName);

   // The mission terrain and the camera.
   bool setTerrain(S32 r);
   bool terrainData(S32 r);
   bool terrainFile(S32 r, const char* fileName);
   bool getCameraPosition(Point3F* position) const;
   bool setCameraPosition(F32 x, F32 y, F32 z);
   bool setMaterials(const char* registers, const char* materials);
   // false with an error when the control is missing or of another class.
   bool preview(const char* destination, S32 r, bool colour);

   // Generators, filters, masks and erosion.
   void fBm(S32 r, S32 frequency, F32 roughness, const char* detail, S32 seed);
   void rigidMultiFractal(S32 r, S32 frequency, F32 roughness, const char* detail, S32 seed);
   void canyon(S32 r, S32 frequency, F32 turbulence, S32 seed);
   void sinus(S32 r, const FilterCurve& curve, S32 seed);
   void turbulence(S32 src, S32 dst, F32 factor, F32 radius);
   void scale(S32 src, S32 dst, F32 min, F32 max);
   enum SmoothKind
   {
      SmoothAll,
      SmoothWater,
      SmoothRidges
   };
   void smooth(S32 src, S32 dst, F32 factor, S32 iterations, SmoothKind kind = SmoothAll);
   void filter(S32 src, S32 dst, const FilterCurve& curve);
   void blend(S32 srcA, S32 srcB, S32 dst, F32 factor, const char* operation);
   void maskFBm(S32 dst, S32 frequency, F32 roughness, S32 seed, const FilterCurve& curve, bool distort,
                S32 distortReg);
   void maskHeight(S32 src, S32 dst, const FilterCurve& curve, bool distort, S32 distortReg);
   void maskSlope(S32 src, S32 dst, const FilterCurve& curve, bool distort, S32 distortReg);
   void maskWater(S32 src, S32 dst, bool distort, S32 distortReg);
   void mergeMasks(const char* list, S32 dst);
   void erodeThermal(S32 src, S32 dst, F32 slope, F32 materialLoss, S32 iterations);
   void erodeHydraulic(S32 src, S32 dst, S32 iterations);
   void clearRegister(S32 r) { getRegister(r)->clear(); }

   // "Very Low" 1 .. "Very High" 5, any case; anything else 3.
   static S32 parseDetail(const char* text);
   Noise2D& getNoise() { return mNoise; }

   // Bilinear sample at 8 pixels per cell, squared.
   F32 sampleSquared(const Heightfield* field, U32 x, U32 y) const;
   // The 2048 x 2048 blend of each register's texture by its squared share.
   GBitmap* makeTextureImage(const Vector<Heightfield*>& fields, const Vector<GBitmap*>& textures) const;

   S32 mBlockSize = 256;
   F32 mTileSize = 8.0f;
   F32 mMinHeight = 100.0f;
   F32 mHeightRange = 300.0f;
   F32 mWaterPercent = 0.0f;
   F32 mShiftX = 0.0f;
   F32 mShiftY = 0.0f;

private:
   // (h - min) * factor maps the register onto [0, numerator]; 0 for a flat
   // register.
   F32 rangeFactor(const Heightfield* field, F32 numerator, F32* min) const;
   // dst = scale(src, 0, 1); src and dst may be the same register.
   void scaleToUnit(const Heightfield* src, Heightfield* dst);
   void applyDistort(Heightfield* dst, bool distort, S32 distortReg);
   Heightfield* lookup(Vector<Heightfield*>& list, S32 number);

   Vector<Heightfield*> mRegisters;
   Vector<Heightfield*> mScratch;
   std::vector<U32> mFlowTarget;
   U32 mEdge = 256;
   U32 mMask = 255;
   MRandomR250 mRandom;
   Noise2D mNoise;
};

#endif
