#ifndef TERRAIN_TERRFILE_H
#define TERRAIN_TERRFILE_H

// One loaded terrain file (".ter"): a 256 x 256 heightfield that repeats in
// x and y, a material slot and flags per square, up to eight named materials
// with 8-bit alpha maps, two tool scripts, and the grid map (a quadtree of
// height ranges, level-of-detail errors and flags) built from them. Every
// square and height index wraps modulo 256; index = y * 256 + x.

#include "core/resManager.h"
#include "core/stringTable.h"
#include "math/mPlane.h"
#include "platform/types.h"

class Stream;

namespace TerrainConst
{
enum
{
   BlockShift = 8,
   BlockSize = 1 << BlockShift,
   BlockMask = BlockSize - 1,
   SquareCount = BlockSize * BlockSize,
   MaterialGroups = 8,
   GridLevels = 9,          // level 8 is the root, level 0 one square
   GridSquareCount = 87381, // 1 + 4 + ... + 65,536
   GridBlocksPerSide = 64,  // one GridBlock per 4 x 4 squares
   FileVersion = 3,
};
} // namespace TerrainConst

// Height, square and point indices wrap so the terrain repeats.
inline U32 terrIndex(S32 x, S32 y)
{
   return U32((y & TerrainConst::BlockMask) << TerrainConst::BlockShift) | U32(x & TerrainConst::BlockMask);
}

struct SquareMaterial
{
   enum
   {
      Empty = 0x08,    // no surface: not drawn, no collision, no height
      Modified = 0x80, // touched by the editor; kept in the file
   };
   U8 flags;
   U8 index; // 0 after loading
};

struct GridSquare
{
   enum
   {
      Split = 0x0001, // cut from (min x, min y) to (max x, max y)
      AllEmpty = 0x0002,
      HasEmpty = 0x0004,
      MaterialShift = 3, // MaterialPresent of slot m: 0x0008 << m
      MaterialMask = 0x07F8,
   };
   U16 minHeight; // heights in 1/32 world unit
   U16 maxHeight;
   U16 heightDeviance;
   U16 flags;
};

struct GridBlock
{
   U16 heightDeviance[3];
   U16 emptyFlags; // bit row * 4 + column of the block's 4 x 4 squares
};

class TerrainFile : public ResourceInstance
{
public:
   TerrainFile();
   ~TerrainFile() override;

   // Version 3 through a write stream of the resource manager.
   bool save(const char* path);

   void buildGridMap();
   void buildGridBlock(S32 blockY, S32 blockX);

   void setTextureScript(const char* text);
   void setHeightfieldScript(const char* text);
   const char* getTextureScript() const { return mTextureScript ? mTextureScript : ""; }
   const char* getHeightfieldScript() const { return mHeightfieldScript ? mHeightfieldScript : ""; }

   U16 getHeight(S32 x, S32 y) const { return mHeightMap[terrIndex(x, y)]; }
   GridSquare* findSquare(U32 level, S32 x, S32 y)
   {
      return mGridLevels[level] +
             (((y & TerrainConst::BlockMask) >> level) << (TerrainConst::BlockShift - level)) +
             ((x & TerrainConst::BlockMask) >> level);
   }
   const GridSquare* findSquare(U32 level, S32 x, S32 y) const
   {
      return const_cast<TerrainFile*>(this)->findSquare(level, x, y);
   }
   // Drops the name of every slot whose alpha map is all zero.
   void dropUnusedMaterials();

   U16 mHeightMap[TerrainConst::SquareCount];
   U8 mBaseMaterialMap[TerrainConst::SquareCount];
   GridSquare mGridMapBase[TerrainConst::GridSquareCount];
   GridSquare* mGridLevels[TerrainConst::GridLevels];
   GridBlock mGridBlocks[TerrainConst::GridBlocksPerSide * TerrainConst::GridBlocksPerSide];
   U16 mLevel1Flags[TerrainConst::SquareCount / 4];
   char* mTextureScript;
   char* mHeightfieldScript;
   SquareMaterial mMaterialMap[TerrainConst::SquareCount];
   InternedString mMaterialFileName[TerrainConst::MaterialGroups];
   U8* mMaterialAlphaMap[TerrainConst::MaterialGroups];
};

// The ".ter" create function: null for a version above 3 or a file that ends
// early or holds impossible script lengths.
ResourceInstance* constructTerrainFile(Stream& stream);

// |plane height at (p.x, p.y) - p.z| capped at 65,535; plane built from
// points whose x, y are in squares and z in raw height units.
U16 getPlaneHeightError(const PlaneF& plane, const Point3F& point);

#endif
