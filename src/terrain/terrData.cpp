/*
 * Loads a terrain height field from a resource, answers height and normal queries over it, and
 * keeps its quadtree of min/max heights, material bits and empty-square flags up to date when
 * heights, materials or holes change. The server side reads the file in onAdd, records its CRC and
 * sends the file name, texture names, bump settings, square size and empty-square runs through
 * packUpdate. A client copy stores all of that in unpackUpdate before its own onAdd, then opens
 * the same file and refuses it on a CRC mismatch. After the CRC check the client loads its
 * textures, light map and material blender. Both sides then mark holes with unpackEmpties. Later
 * EmptyMask updates carry only the runs, which are applied again to the loaded file.
 */
#include "terrain/terrData.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/color.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "dgl/gBitmap.h"
#include "dgl/materialPropertyMap.h"
#include "lighting/qkObjectLighting.h"
#include "math/mRect.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"
#include "terrain/blender.h"
#include "terrain/terrRender.h"
#include "console/consoleDoc.h"

using namespace TerrainConst;

ImplementNetworkClass(TerrainBlock, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(TerrainBlock, "The mission's terrain: a .ter height field of 256 x 256 squares with its "
                              "textures and light map, centred on the origin and repeated in every direction "
                              "when tiled. Players and vehicles collide with it and ray casts hit it.");

namespace
{
// $TypeMasks bits of a terrain: Static, Terrain and StaticRendered.
const U32 TerrainTypeMask = 0x1 | 0x4 | 0x4000000;

// Compares one character at a time, ignoring case, until the prefix ends. A shorter text stops at
// its terminating zero, which differs from any prefix character, so ("Terrain.sand", "terrain.")
// is true and ("ter", "terrain.") is false.
bool startsWithNoCase(const char* text, const char* prefix)
{
   for (; *prefix; text++, prefix++)
      if (std::tolower(U8(*text)) != std::tolower(U8(*prefix))) return false;
   return true;
}

// $WorldTheme picks a themed texture ("grass_winter") before the plain one.
const char* sWorldTheme = "";
// Detail of the terrain light map; clamped to 0..4 when read.
S32 sTerrainGenerateLevel = 0;

// Rewrites one mip level so it tiles without a seam: the border columns
// (w-1, 0) and the middle pair (w/2-1, w/2) are averaged, then the rows.
void makeSeamless(U8* bits, U32 width, U32 height)
{
   // Rounds the mean of each of the three colour bytes and writes it to both pixels. Halving each
   // byte and adding 1 only when both are odd keeps the sum within U8: 3 and 5 give 1 + 2 + 1 = 4,
   // and 255 and 255 give 127 + 127 + 1 = 255.
   auto average = [](U8* a, U8* b)
   {
      for (U32 k = 0; k < 3; k++)
      {
         const U8 v = U8(a[k] / 2 + b[k] / 2 + ((a[k] & 1) && (b[k] & 1) ? 1 : 0));
         a[k] = v;
         b[k] = v;
      }
   };
   // Columns first: the last column is matched to the first, then the two middle columns. A width
   // of 1 would make the middle pair start at column -1, so it is skipped.
   for (U32 y = 0; y < height; y++)
   {
      U8* row = bits + y * width * 3;
      average(row + (width - 1) * 3, row);
      if (width >= 2) average(row + (width / 2 - 1) * 3, row + (width / 2) * 3);
   }
   // Rows are averaged after the columns, so each corner pixel ends up mixed from all four
   // corners.
   for (U32 x = 0; x < width; x++)
   {
      average(bits + ((height - 1) * width + x) * 3, bits + x * 3);
      if (height >= 2)
         average(bits + ((height / 2 - 1) * width + x) * 3, bits + ((height / 2) * width + x) * 3);
   }
}


// 64 x 64 grey falloff: (1 - r)^2 of the distance r from the centre in half
// widths, 0 from r = 1 on, so the clamped edge adds nothing.
GBitmap* makeLightFalloffBitmap()
{
   // Pixel centres are sampled: x = 0 gives dx = 0.5 / 32 - 1, about -0.98, and x = 31 gives about
   // -0.016, so the four centre pixels come out near 255. The caller owns the returned bitmap.
   const U32 size = 64;
   GBitmap* bitmap = new GBitmap(size, size, false, GBitmap::Luminance);
   U8* bits = bitmap->getWritableBits();
   for (U32 y = 0; y < size; y++)
      for (U32 x = 0; x < size; x++)
      {
         const F32 dx = (F32(x) + 0.5f) / (size / 2) - 1.0f, dy = (F32(y) + 0.5f) / (size / 2) - 1.0f;
         const F32 r = std::sqrt(dx * dx + dy * dy);
         const F32 k = r < 1.0f ? (1.0f - r) * (1.0f - r) : 0.0f;
         bits[y * size + x] = U8(255.0f * k);
      }
   return bitmap;
}
} // namespace

// Nearest texel: the image only has to fill the blender's tiles.
GBitmap* terrainBlendSource(GBitmap* bitmap)
{
   // Takes ownership of the input. A 256 x 256 RGB image is returned as is; any other image is
   // resampled into a new one and deleted. A 512-wide source samples x * 512 / 256 = every second
   // texel, and a 128-wide one repeats each texel twice.
   if (bitmap->getFormat() == GBitmap::RGB && bitmap->getWidth() == 256 && bitmap->getHeight() == 256)
      return bitmap;
   GBitmap* out = new GBitmap(256, 256, false, GBitmap::RGB);
   const U32 w = bitmap->getWidth(), h = bitmap->getHeight();
   for (U32 y = 0; y < 256; y++)
      for (U32 x = 0; x < 256; x++)
      {
         ColorI color(128, 128, 128, 255);
         // An image with no texels leaves every pixel mid grey.
         if (w && h) bitmap->getColor(x * w / 256, y * h / 256, color);
         U8* p = out->getAddress(S32(x), S32(y));
         p[0] = color.red;
         p[1] = color.green;
         p[2] = color.blue;
      }
   delete bitmap;
   return out;
}

// Starts with no file, blender, light map or textures, 8-unit squares and tiling on. The flags put
// the block in every client's scope and let it be ghosted.
TerrainBlock::TerrainBlock()
    : mBlender(nullptr), mLightMap(nullptr), mDetailTextureName(nullptr), mBumpTextureName(nullptr),
      mBumpScale(1.0f), mBumpOffset(0.01f), mZeroBumpScale(8), mTerrainFileName(nullptr),
      mTextureCallbackKey(0), mTile(true), mCRC(0), mSquareSize(8)
{
   mTypeMask = TerrainTypeMask;
   qkSetStaticObjectMask(this);
   mNetFlags |= ScopeAlways | Ghostable;
   // No material property index and no recorded texture source until a file and the blender fill
   // them in.
   for (U32 i = 0; i < MaterialGroups; i++)
   {
      mMPMIndex[i] = -1;
      mMaterialSource[i] = nullptr;
   }
}

// Frees the blender and the light map.
TerrainBlock::~TerrainBlock()
{
   delete mBlender;
   delete mLightMap;
}

void TerrainBlock::initPersistFields()
{
   Parent::initPersistFields();
   // onAdd sets the block's position itself, centring it on the origin, so the position field is
   // hidden.
   removeField("position");
   addGroup("Media");
   addField("detailTexture", TypeFilename, Offset(mDetailTextureName, TerrainBlock), 1, nullptr,
            "Texture blended over the ground close to the camera for fine detail; empty for none. Drawn only "
            "while $pref::Terrain::enableDetails is true (the default).");
   addField("terrainFile", TypeFilename, Offset(mTerrainFileName, TerrainBlock), 1, nullptr,
            "The .ter file with the heights, materials and textures of the terrain.");
   addField(
       "bumpTexture", TypeFilename, Offset(mBumpTextureName, TerrainBlock), 1, nullptr,
       "Texture that gives the ground embossed bumps lit from the sun's side; empty for none. Drawn only "
       "while $pref::Terrain::enableEmbossBumps is true (the default).");
   endGroup("Media");
   addGroup("Misc");
   addField("squareSize", TypeS32, Offset(mSquareSize, TerrainBlock), 1, nullptr,
            "Width of one terrain square in world units; the terrain spans 256 squares each way. 0 or less "
            "refuses the block.");
   addField("emptySquares", TypeS32Vector, Offset(mEmptySquareRuns, TerrainBlock), 1, nullptr,
            "Holes in the terrain, as runs of empty squares (count in the high 16 bits, first square in the "
            "low 16); written by the terrain editor, which keeps at most 100 runs (more are dropped with a "
            "warning).");
   addField("bumpScale", TypeF32, Offset(mBumpScale, TerrainBlock), 1, nullptr,
            "Size of the bump texture on the ground; larger values stretch each repeat over more ground. 0 or "
            "less is taken as 0.0001, with an error line.");
   addField("bumpOffset", TypeF32, Offset(mBumpOffset, TerrainBlock), 1, nullptr,
            "Strength of the bumps: how far the embossed bump texture is shifted toward the sun, in texture "
            "units.");
   addField("zeroBumpScale", TypeS32, Offset(mZeroBumpScale, TerrainBlock), 1, nullptr,
            "Distance at which the bumps fade out, as a power of two: each step up halves it.");
   addField("tile", TypeBool, Offset(mTile, TerrainBlock), 1, nullptr,
            "Repeat the terrain endlessly in every direction; false keeps a single block.");
   endGroup("Misc");
}

void TerrainBlock::consoleInit()
{
   // Binds the script variables directly to this file's statics, so script changes take effect on
   // the next read.
   Con::addVariable("$WorldTheme", TypeString, &sWorldTheme);
   Con::addVariable("$pref::sceneLighting::terrainGenerateLevel", TypeS32, &sTerrainGenerateLevel);
}

S32 terrainGenerateLevel()
{
   // Clamps on every read without changing the variable: 7 reads as 4 and -1 as 0.
   return sTerrainGenerateLevel < 0 ? 0 : sTerrainGenerateLevel > 4 ? 4 : sTerrainGenerateLevel;
}

void TerrainBlock::setTerrainFileName(const char* name)
{
   // The name is interned so that changeTerrainFile can tell a new name from the loaded one by
   // comparing pointers.
   mTerrainFileName = name ? gStringTable->insert(name) : nullptr;
}

void TerrainBlock::addTerExtension(const char* name, char* buffer, U32 size)
{
   // Only the last extension counts and case is ignored: "hills.TER" is kept as is, while
   // "hills.v2" becomes "hills.v2.ter".
   const char* dot = std::strrchr(name, '.');
   const bool hasTer = dot && dStricmp(dot, ".ter") == 0;
   dSprintf(buffer, size, hasTer ? "%s" : "%s.ter", name);
}

// ---- file and grid -------------------------------------------------------------

void TerrainBlock::setFile(const Resource<TerrainFile>& file)
{
   mFile = file;
}

bool TerrainBlock::save(const char* fileName)
{
   // False when no file is loaded.
   return mFile && mFile->save(fileName);
}

void TerrainBlock::buildGridMap()
{
   if (mFile) mFile->buildGridMap();
}

void TerrainBlock::updateGrid(S32 minX, S32 minY, S32 maxX, S32 maxY)
{
   // Recomputes, after a height edit, the min and max heights of the squares in the rectangle and
   // of every grid level above them. Square x - 1 uses the height at x, so the rectangle is
   // widened by one square down and to the left.
   TerrainFile* file = mFile;
   if (!file) return;
   // Rebuilds each 4-square grid block the widened rectangle touches. With minY = 5 and maxY = 9
   // the blocks run from 4 >> 2 = 1 to (13 >> 2) - 1 = 2, covering squares 4 to 11. The mask wraps
   // indices such as -1 to the last block.
   for (S32 by = (minY - 1) >> 2; by <= ((maxY + 4) >> 2) - 1; by++)
      for (S32 bx = (minX - 1) >> 2; bx <= ((maxX + 4) >> 2) - 1; bx++)
         file->buildGridBlock(by & (GridBlocksPerSide - 1), bx & (GridBlocksPerSide - 1));
   for (S32 y = minY - 1; y <= maxY; y++)
      for (S32 x = minX - 1; x <= maxX; x++)
      {
         // A level-0 node holds the lowest and highest of its square's four corner heights.
         GridSquare* node = file->findSquare(0, x, y);
         const U16 h[4] = {file->getHeight(x, y), file->getHeight(x + 1, y), file->getHeight(x, y + 1),
                           file->getHeight(x + 1, y + 1)};
         node->minHeight = std::min(std::min(h[0], h[1]), std::min(h[2], h[3]));
         node->maxHeight = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
      }
   // A node at level L covers 2^L squares on a side. Its start is aligned down to a multiple of
   // the step: at level 2 with minX = 5 it starts at 4, and its four children lie half a step
   // apart.
   for (U32 level = 1; level < GridLevels; level++)
   {
      const S32 step = 1 << level;
      for (S32 y = (minY - 1) & ~(step - 1); y <= maxY; y += step)
         for (S32 x = (minX - 1) & ~(step - 1); x <= maxX; x += step)
         {
            GridSquare* node = file->findSquare(level, x, y);
            const S32 half = step >> 1;
            U16 low = 0xFFFF, high = 0;
            for (S32 k = 0; k < 4; k++)
            {
               const GridSquare* child = file->findSquare(level - 1, x + (k & 1) * half, y + (k >> 1) * half);
               low = std::min(low, child->minHeight);
               high = std::max(high, child->maxHeight);
            }
            node->minHeight = low;
            node->maxHeight = high;
         }
   }
}

void TerrainBlock::updateGridMaterials(S32 minX, S32 minY, S32 maxX, S32 maxY)
{
   // After alpha edits, each square's material bits are rebuilt in level 0, ORed up into level 1,
   // and the rendered cache for the rectangle is flushed.
   TerrainFile* file = mFile;
   if (!file) return;
   for (S32 y = minY - 1; y <= maxY; y++)
      for (S32 x = minX - 1; x <= maxX; x++)
      {
         GridSquare* node = file->findSquare(0, x, y);
         // Keeps only the low three flag bits and clears the rest, so that a material no longer
         // present at any corner loses its bit.
         node->flags &= 0x7;
         for (U32 m = 0; m < MaterialGroups; m++)
         {
            const U8* map = file->mMaterialAlphaMap[m];
            if (map && (map[terrIndex(x, y)] || map[terrIndex(x + 1, y)] || map[terrIndex(x, y + 1)] ||
                        map[terrIndex(x + 1, y + 1)]))
               node->flags |= U16(1 << (GridSquare::MaterialShift + m));
         }
      }
   for (S32 y = (minY - 1) & ~1; y <= maxY; y += 2)
      for (S32 x = (minX - 1) & ~1; x <= maxX; x += 2)
      {
         // The material bits of the four level-1 children are ORed into the node. Bits already set
         // on the node are kept.
         GridSquare* node = file->findSquare(1, x, y);
         for (S32 k = 0; k < 4; k++)
            node->flags |= file->findSquare(0, x + (k & 1), y + (k >> 1))->flags & GridSquare::MaterialMask;
      }
   TerrainRender::flushCacheRect(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

void TerrainBlock::rebuildEmptyGrid()
{
   // Recomputes every hole flag from the squares' Empty material flags. Both unpackEmpties and
   // changes to the empty list depend on it.
   TerrainFile* file = mFile;
   if (!file) return;
   for (S32 by = 0; by < GridBlocksPerSide; by++)
      for (S32 bx = 0; bx < GridBlocksPerSide; bx++)
      {
         U16 empty = 0;
         // Bit k of a grid block's mask stands for square (k & 3, k >> 2) within the 4 x 4 block.
         // For example, k = 5 is the block's square (1, 1).
         for (S32 k = 0; k < 16; k++)
            if (file->mMaterialMap[terrIndex(bx * 4 + (k & 3), by * 4 + (k >> 2))].flags &
                SquareMaterial::Empty)
               empty |= U16(1 << k);
         file->mGridBlocks[by * GridBlocksPerSide + bx].emptyFlags = empty;
      }
   for (U32 level = 0; level < GridLevels; level++)
   {
      // Each grid level has BlockSize >> level nodes on a side, and each node is found by the
      // square coordinates of its corner.
      const S32 n = BlockSize >> level;
      for (S32 j = 0; j < n; j++)
         for (S32 i = 0; i < n; i++)
         {
            GridSquare& node = file->mGridLevels[level][j * n + i];
            bool all;
            if (level == 0)
               all = (file->mMaterialMap[terrIndex(i, j)].flags & SquareMaterial::Empty) != 0;
            else
            {
               // A node is all empty only if its four children are. The loop stops at the first
               // child that is not. At level 2 with i = 1, the children sit at squares x = 4 and x
               // = 6.
               all = true;
               for (S32 k = 0; k < 4 && all; k++)
                  all = (file->findSquare(level - 1, (i * 2 + (k & 1)) << (level - 1),
                                          (j * 2 + (k >> 1)) << (level - 1))
                             ->flags &
                         GridSquare::AllEmpty) != 0;
            }
            node.flags = U16(all ? node.flags | GridSquare::AllEmpty : node.flags & ~GridSquare::AllEmpty);
         }
   }
}

void TerrainBlock::packEmptySquares()
{
   // Run-length encodes the Empty flags in square index order as (count << 16) | first square. If
   // squares 10 to 12 are empty, the run is (3 << 16) | 10.
   mEmptySquareRuns.clear();
   TerrainFile* file = mFile;
   if (file)
   {
      for (U32 i = 0; i < SquareCount;)
      {
         if (!(file->mMaterialMap[i].flags & SquareMaterial::Empty))
         {
            i++;
            continue;
         }
         const U32 start = i;
         while (i < SquareCount && (file->mMaterialMap[i].flags & SquareMaterial::Empty))
            i++;
         // Once the list is full, every later run is left out of the list.
         if (mEmptySquareRuns.size() >= MaxEmptyRunPairs)
         {
            Con::warnf("TerrainBlock::packEmptySquares: More than %d run pairs encountered.  Extras will not "
                       "persist.",
                       S32(MaxEmptyRunPairs));
            break;
         }
         // A run of all 65,536 squares keeps its count in 16 bits as 0.
         mEmptySquareRuns.push_back(S32(((i - start) << 16) | start));
      }
   }
   // Sets EmptyMask so the runs are sent to clients, even when there is no file and the list is
   // empty.
   setMaskBits(EmptyMask);
}

bool TerrainBlock::unpackEmpties()
{
   // False without a file. Otherwise every Empty flag is cleared and then set again from the runs.
   TerrainFile* file = mFile;
   if (!file) return false;
   for (U32 i = 0; i < SquareCount; i++)
      file->mMaterialMap[i].flags &= ~SquareMaterial::Empty;
   for (S32 run : mEmptySquareRuns)
   {
      const U32 start = U32(run) & 0xFFFF;
      const U32 count = U32(run) >> 16;
      // A run reaching past the last square rejects the list. The runs before it are already
      // marked, and the grid is not rebuilt before returning false.
      if (start + count > SquareCount)
      {
         Con::errorf("TerrainBlock::unpackEmpties: invalid entry.");
         return false;
      }
      for (U32 k = 0; k < count; k++)
         file->mMaterialMap[start + k].flags |= SquareMaterial::Empty;
   }
   rebuildEmptyGrid();
   return true;
}

// ---- heights and normals -------------------------------------------------------

bool TerrainBlock::getNormalAndHeight(const Point2F& pos, Point3F* normal, F32* height, bool normalize) const
{
   // pos is in block-local units. The square index is floor(pos / size) with the fraction fx, fy
   // inside the square, and heights are stored in units of 1/32. False with no file, a square size
   // of 0 or less, or a position over a hole.
   const TerrainFile* file = mFile;
   if (!file || mSquareSize <= 0) return false;
   // Scripts and packets can ask about NaN or points past the world's
   // +-1e10: there is no terrain there.
   const F64 worldLimit = 1e10;
   if (!(std::fabs(pos.x) <= worldLimit && std::fabs(pos.y) <= worldLimit)) return false;
   const F32 size = F32(mSquareSize);
   const F32 sx = std::floor(pos.x / size), sy = std::floor(pos.y / size);
   const F32 fx = pos.x / size - sx, fy = pos.y / size - sy;
   // The square index can pass the range of S32 (1e10 with squares of 1).
   const S32 x = S32(S64(sx) & BlockMask), y = S32(S64(sy) & BlockMask);
   const GridSquare* node = file->findSquare(0, x, y);
   if (node->flags & GridSquare::AllEmpty) return false;
   const F32 h00 = file->getHeight(x, y) / 32.0f;
   const F32 h10 = file->getHeight(x + 1, y) / 32.0f;
   const F32 h01 = file->getHeight(x, y + 1) / 32.0f;
   const F32 h11 = file->getHeight(x + 1, y + 1) / 32.0f;
   F32 h, dx, dy;
   // A split square is cut along the diagonal from corner (0,0) to (1,1). When fy < fx the point
   // lies in the triangle with (1,0), and otherwise in the one with (0,1). Each plane gives the
   // height and the slope terms.
   if (node->flags & GridSquare::Split)
   {
      if (fy < fx)
      {
         h = h00 + fx * (h10 - h00) + fy * (h11 - h10);
         dx = h00 - h10;
         dy = h10 - h11;
      }
      else
      {
         h = h00 + fx * (h11 - h01) + fy * (h01 - h00);
         dx = h01 - h11;
         dy = h00 - h01;
      }
   }
   else if (fx + fy < 1.0f)
   {
      h = h00 + fx * (h10 - h00) + fy * (h01 - h00);
      dx = h00 - h10;
      dy = h00 - h01;
   }
   else
   {
      h = h10 + (1.0f - fx) * (h01 - h11) + fy * (h11 - h10);
      dx = h01 - h11;
      dy = h10 - h11;
   }
   if (height) *height = h;
   if (normal)
   {
      // The unnormalised normal is (height drop per square in x, drop in y, square width). The
      // triangle above, which rises 4 in x, gives dx = -4, tilting the normal toward -x.
      normal->set(dx, dy, size);
      if (normalize) normal->normalize();
   }
   return true;
}

void TerrainBlock::getSceneHeightRange(F32* lowest, F32* highest)
{
   *lowest = *highest = 0.0f;
   if (!mFile) return;
   // The single node of the top grid level holds the lowest and highest heights of the whole
   // block. Both results stay 0 without a file.
   const GridSquare* root = mFile->findSquare(TerrainConst::GridLevels - 1, 0, 0);
   *lowest = F32(root->minHeight) / 32.0f;
   *highest = F32(root->maxHeight) / 32.0f;
}

bool TerrainBlock::getHeight(const Point2F& pos, F32* height) const
{
   return getNormalAndHeight(pos, nullptr, height, false);
}

bool TerrainBlock::getNormal(const Point2F& pos, Point3F* normal) const
{
   return getNormalAndHeight(pos, normal, nullptr, true);
}

void TerrainBlock::setHeight(const Point2I& pos, F32 height)
{
   // Stores the height in 1/32 units, truncated: 12.7 gives 406. The grid's min and max heights
   // are left alone; updateGrid recomputes them.
   if (TerrainFile* file = mFile) file->mHeightMap[terrIndex(pos.x, pos.y)] = U16(S32(height * 32.0f));
}

void TerrainBlock::getMaterialAlphas(const Point2I& pos, U8 alphas[MaterialGroups]) const
{
   const TerrainFile* file = mFile;
   // Groups without an alpha map, or a block without a file, read as 0.
   for (U32 i = 0; i < MaterialGroups; i++)
      alphas[i] =
          file && file->mMaterialAlphaMap[i] ? file->mMaterialAlphaMap[i][terrIndex(pos.x, pos.y)] : 0;
}

void TerrainBlock::setMaterialAlphas(const U8 alphas[MaterialGroups], const Point2I& pos)
{
   TerrainFile* file = mFile;
   // Groups without an alpha map are skipped.
   for (U32 i = 0; file && i < MaterialGroups; i++)
      if (file->mMaterialAlphaMap[i]) file->mMaterialAlphaMap[i][terrIndex(pos.x, pos.y)] = alphas[i];
}

S32 TerrainBlock::getMaterialAlphaIndex(const char* name)
{
   // An existing slot with this name, compared case-insensitively, is reused. Otherwise the first
   // unnamed slot is claimed with a zeroed alpha map and the blender is rebuilt. Returns -1 when
   // every slot is taken, there is no file or the name is null.
   TerrainFile* file = mFile;
   if (!file || !name) return -1;
   for (U32 i = 0; i < MaterialGroups; i++)
      if (file->mMaterialFileName[i] && dStricmp(file->mMaterialFileName[i], name) == 0) return S32(i);
   for (U32 i = 0; i < MaterialGroups; i++)
      if (!file->mMaterialFileName[i] || !file->mMaterialFileName[i][0])
      {
         file->mMaterialFileName[i] = gStringTable->insert(name);
         delete[] file->mMaterialAlphaMap[i];
         file->mMaterialAlphaMap[i] = new U8[SquareCount];
         std::memset(file->mMaterialAlphaMap[i], 0, SquareCount);
         initMaterialBlender();
         return S32(i);
      }
   return -1;
}

void TerrainBlock::setMaterialNames(U32 count, const char** names)
{
   // Slots at or past count, and slots given a null name, are cleared. The alpha maps are left as
   // they are.
   TerrainFile* file = mFile;
   if (!file) return;
   for (U32 i = 0; i < MaterialGroups; i++)
      file->mMaterialFileName[i] = i < count && names[i] ? gStringTable->insert(names[i]) : nullptr;
}

// ---- materials and textures ----------------------------------------------------

bool TerrainBlock::initMaterialBlender()
{
   // Rebuilds the texture blender from the file's materials. Cached terrain drawn with the old
   // blender is flushed first.
   TerrainFile* file = mFile;
   if (!file) return false;
   TerrainRender::flushCache();
   delete mBlender;
   mBlender = nullptr;

   U32 count = 0;
   // Only the leading run of named slots counts, so a named slot after an unnamed one gets no
   // texture.
   while (count < MaterialGroups && file->mMaterialFileName[count] && file->mMaterialFileName[count][0])
      count++;
   for (U32 i = 0; i < count; i++)
      if (!file->mMaterialAlphaMap[i])
      {
         file->mMaterialAlphaMap[i] = new U8[SquareCount];
         std::memset(file->mMaterialAlphaMap[i], 0, SquareCount);
      }
   mBlender = new TerrainTextureBlender(count, file->mMaterialAlphaMap);

   // Each texture is looked up in turn: the themed name, the plain name, then the name in the
   // terrain file's folder. A folder hit also renames the material to that path. Then "default" in
   // that folder is tried, and last a new 256 x 256 RGB bitmap.
   const char* directory = mFile.getFilePath() ? mFile.getFilePath() : "";
   bool missing = false;
   for (U32 i = 0; i < count; i++)
   {
      const char* name = file->mMaterialFileName[i];
      char path[1024];
      GBitmap* bitmap = nullptr;
      if (sWorldTheme && sWorldTheme[0])
      {
         dSprintf(path, sizeof(path), "%s_%s", name, sWorldTheme);
         bitmap = TextureManager::loadBitmap(path);
      }
      if (!bitmap)
      {
         dSprintf(path, sizeof(path), "%s", name);
         bitmap = TextureManager::loadBitmap(path);
      }
      if (!bitmap)
      {
         dSprintf(path, sizeof(path), "%s/%s", directory, name);
         bitmap = TextureManager::loadBitmap(path);
         if (bitmap) file->mMaterialFileName[i] = gStringTable->insert(path, true);
      }
      if (!bitmap)
      {
         Con::errorf("Missing terrain texture: %s", path);
         missing = true;
         dSprintf(path, sizeof(path), "%s/default", directory);
         bitmap = TextureManager::loadBitmap(path);
         if (!bitmap)
         {
            path[0] = 0;
            bitmap = new GBitmap(256, 256, false, GBitmap::RGB);
         }
      }
      // Records the path that supplied the texture, or an empty string when none did.
      mMaterialSource[i] = gStringTable->insert(path, true);

      bitmap = terrainBlendSource(bitmap);
      // The seams are only matched on levels with at least five smaller levels to spare. For a
      // chain that runs from 256 down to 1 (9 levels), that means the 256 to 16 levels.
      bitmap->extrudeMipLevels();
      const U32 levels = bitmap->getNumMipLevels();
      for (U32 level = 0; level + 5 <= levels; level++)
         makeSeamless(bitmap->getBits(level), bitmap->getWidth(level), bitmap->getHeight(level));
      // The blender is handed the first SourceLevels mip levels of this material before the bitmap
      // is deleted.
      const U8* sources[TerrainTextureBlender::SourceLevels];
      for (U32 level = 0; level < TerrainTextureBlender::SourceLevels; level++)
         sources[level] = bitmap->getBits(level);
      mBlender->setSourceImages(i, sources);
      delete bitmap;
   }
   // A client of a remote server cannot go on without its textures.
   return !(missing && isGhost() && !getServerObject());
}

void TerrainBlock::textureEvent(U32 eventCode, void*)
{
   // Zombified textures invalidate the cached terrain textures, so the cache is emptied.
   if (eventCode == TextureManager::Zombify) TerrainRender::flushCache();
}

void TerrainBlock::loadTextures()
{
   // Does nothing until the texture manager exists. An empty name releases any texture held.
   if (!TextureManager::isCreated()) return;
   if (mDetailTextureName && mDetailTextureName[0])
      mDetailTexture.set(mDetailTextureName, FullMipTexture);
   else
      mDetailTexture.release();
   if (mBumpTextureName && mBumpTextureName[0])
   {
      mBumpTexture.set(mBumpTextureName, HalvedTexture);
      // The inverted bump texture is loaded only when the plain one gave a GL texture.
      if (!mBumpTexture.getGLName())
         Con::errorf("Error: missing bump map texture\n%s", mBumpTextureName);
      else
         mInvertedBumpTexture.set(mBumpTextureName, InvertedHalvedTexture);
   }
   else
   {
      mBumpTexture.release();
      mInvertedBumpTexture.release();
   }
}

// ---- life cycle ----------------------------------------------------------------

Resource<TerrainFile> TerrainBlock::openFile(const char* name)
{
   // An empty resource is returned for a missing or unsafe name, or when there is no resource
   // manager.
   Resource<TerrainFile> file;
   if (!name || !name[0] || !isSafeName(name) || !gResourceManager) return file;
   file = gResourceManager->load(name, true);
   // A file of another kind under that name is no terrain.
   if (file && !dynamic_cast<TerrainFile*>(file.getInstance())) file.unlock();
   return file;
}

void TerrainBlock::findMaterialProperties()
{
   // Material property keys: the material's base name ("terrain." and any
   // folder dropped), or the whole name when it has no folder.
   MaterialPropertyMap* map = dynamic_cast<MaterialPropertyMap*>(Sim::findObject("MaterialPropertyMap"));
   // For example, "terrain.snow/rock" is looked up as "rock", and "Rock" as "Rock". Every slot
   // stays -1 when no MaterialPropertyMap object exists.
   for (U32 i = 0; i < MaterialGroups; i++)
   {
      const char* name = mFile ? mFile->mMaterialFileName[i] : nullptr;
      mMPMIndex[i] = -1;
      if (!name || !name[0]) continue;
      if (startsWithNoCase(name, "terrain.")) name += 8;
      const char* slash = std::strrchr(name, '/');
      const char* key = slash ? slash + 1 : name;
      mMPMIndex[i] = map ? map->getIndexFromName(key) : -1;
   }
}

void TerrainBlock::changeTerrainFile()
{
   // The names are interned, so the same pointer means the file is already loaded.
   if (mTerrainFileName == mLoadedFileName) return;
   Resource<TerrainFile> fresh = openFile(mTerrainFileName);
   if (!fresh)
   {
      Con::errorf("TerrainBlock::terrainFile - cannot load the terrain file '%s'; keeping '%s'.",
                  mTerrainFileName ? mTerrainFileName : "", mLoadedFileName ? mLoadedFileName : "");
      // The field goes back to the loaded name, so later sends keep naming the file actually in
      // use.
      mTerrainFileName = mLoadedFileName;
      return;
   }
   // The block's empty squares go onto the new file; runs it cannot take
   // keep the old one.
   Resource<TerrainFile> old = mFile;
   setFile(fresh);
   if (!unpackEmpties())
   {
      Con::errorf("TerrainBlock::terrainFile - the empty squares do not fit '%s'; keeping '%s'.",
                  mTerrainFileName ? mTerrainFileName : "", mLoadedFileName ? mLoadedFileName : "");
      setFile(old);
      mTerrainFileName = mLoadedFileName;
      return;
   }
   // Collision pieces were cut from the old heights.
   dropConvexPieces();
   TerrainRender::flushCache();
   // Recording the name and CRC and setting InitMask sends the new file and its CRC to every
   // client.
   mLoadedFileName = mTerrainFileName;
   mCRC = fresh.getCRC();
   findMaterialProperties();
   setMaskBits(InitMask);
}

void TerrainBlock::dropConvexPieces()
{
   // Walks the shared circular list up to its sentinel head. The next link is read before a piece
   // of this block is deleted.
   for (Convex* piece = sTerrainConvexList.mNext; piece != &sTerrainConvexList;)
   {
      Convex* next = piece->mNext;
      if (piece->mObject == this) delete piece;
      piece = next;
   }
}

void TerrainBlock::onStaticModified(const char* slotName)
{
   Parent::onStaticModified(slotName);
   // Every client copy made later loads the name it is sent and checks the
   // CRC sent with it; one it cannot load, or whose CRC differs, fails to add
   // and ends its connection. Once added, the server keeps only files it loads.
   if (!slotName || isGhost() || !isProperlyAdded()) return;
   if (!dStricmp(slotName, "terrainFile"))
      changeTerrainFile();
   else if (!dStricmp(slotName, "detailTexture"))
      ResourceManager::keepSentFileName("TerrainBlock::detailTexture", mDetailTextureName,
                                        mGoodDetailTextureName);
   else if (!dStricmp(slotName, "bumpTexture"))
      ResourceManager::keepSentFileName("TerrainBlock::bumpTexture", mBumpTextureName, mGoodBumpTextureName);
}

bool TerrainBlock::onAdd()
{
   // The server keeps only texture names that stay inside the game's tree before any are sent.
   if (!Parent::onAdd()) return false;
   // The texture names go to every client: only ones inside the game's tree.
   if (!isGhost())
   {
      mGoodDetailTextureName = mGoodBumpTextureName = nullptr;
      ResourceManager::keepSentFileName("TerrainBlock::onAdd", mDetailTextureName, mGoodDetailTextureName);
      ResourceManager::keepSentFileName("TerrainBlock::onAdd", mBumpTextureName, mGoodBumpTextureName);
   }
   // Every height query divides by the square size.
   if (mSquareSize <= 0)
   {
      Con::errorf("TerrainBlock::onAdd - squareSize must be positive, not %d.", mSquareSize);
      return false;
   }

   MatrixF transform = mObjectToWorld;
   // Places the block's 256 squares evenly around the origin. With squares of 8 the corner is at
   // -1024, -1024.
   transform.setPosition(Point3F(-128.0f * mSquareSize, -128.0f * mSquareSize, 0.0f));
   setWorldTransform(transform);

   const char* fileName = mTerrainFileName ? mTerrainFileName : "";
   Resource<TerrainFile> file = openFile(fileName);
   if (!file)
   {
      // Which file, and whether it is missing or could not be read (the
      // reader said why).
      if (!fileName[0])
         Con::errorf("TerrainBlock::onAdd - no terrain file given (terrainFile).");
      else if (!isSafeName(fileName))
         Con::errorf(
             "TerrainBlock::onAdd - the terrain file name '%s' is refused (it leaves the game's folders).",
             fileName);
      else if (!gResourceManager || !gResourceManager->find(fileName))
         Con::errorf("TerrainBlock::onAdd - the terrain file '%s' was not found.", fileName);
      else
         Con::errorf("TerrainBlock::onAdd - the terrain file '%s' could not be read.", fileName);
      if (isGhost())
         NetConnection::setLastError("You are missing a file needed to play this mission: %s", fileName);
      return false;
   }
   setFile(file);
   mLoadedFileName = mTerrainFileName;
   findMaterialProperties();

   // Bounds are infinite because a tiled terrain repeats without end.
   setInfiniteBounds();
   resetWorldBox();
   setRenderTransform(mObjectToWorld);

   if (isGhost())
   {
      // The CRC came with the server's update, so a file that differs locally ends the add.
      if (mCRC != file.getCRC())
      {
         NetConnection::setLastError(
             "Your terrain file doesn't match the version that is running on the server.");
         mFile.unlock();
         return false;
      }
      loadTextures();
      mLightMap = new GBitmap(LightMapSize, LightMapSize, false, GBitmap::RGB5551);
      // Every texel of the 16-bit light map starts with all bits set, until lighting fills it in.
      std::memset(mLightMap->getBits(), 0xFF, LightMapSize * LightMapSize * 2);
      if (!initMaterialBlender())
      {
         // A failed add keeps nothing: a ghost waiting for a download is
         // added again, and would leave its first light map behind.
         delete mLightMap;
         mLightMap = nullptr;
         mFile.unlock();
         return false;
      }
      mTextureCallbackKey = TextureManager::registerEventCallback(textureEvent, this);
      if (TextureManager::isCreated())
      {
         mLightFalloffTexture.set("common/lighting/lightFalloffMono", FileTexture, true);
         // Without the art the lights still fall off: an untextured light
         // triangle would light its whole chunk evenly.
         if (!mLightFalloffTexture.getGLName())
         {
            GBitmap* falloff = makeLightFalloffBitmap();
            // If no texture comes of the bitmap, it is freed here.
            mLightFalloffTexture = TextureRef(nullptr, falloff, KeptBitmapTexture, true);
            if (mLightFalloffTexture.isNull()) delete falloff;
         }
      }
   }
   else
      mCRC = file.getCRC();

   // The object is added to the scene before the holes are applied, and removed again if they do
   // not fit.
   addToScene();
   if (!unpackEmpties())
   {
      // A failed add must not leave the object in the container, its
      // texture callback registered or its light map.
      removeFromScene();
      if (mTextureCallbackKey) TextureManager::unregisterEventCallback(mTextureCallbackKey);
      mTextureCallbackKey = 0;
      delete mLightMap;
      mLightMap = nullptr;
      return false;
   }
   return true;
}

void TerrainBlock::onRemove()
{
   // The block's collision pieces live in the shared list: they go with it,
   // and with them every working list's reference to them, so no moving
   // object keeps touching a removed block.
   dropConvexPieces();
   // The blender goes before the cache flush, so nothing is drawn with it afterwards.
   delete mBlender;
   mBlender = nullptr;
   removeFromScene();
   TerrainRender::flushCache();
   if (mTextureCallbackKey) TextureManager::unregisterEventCallback(mTextureCallbackKey);
   mTextureCallbackKey = 0;
   Parent::onRemove();
}

void TerrainBlock::inspectPostApply()
{
   Parent::inspectPostApply();
   // A server-side edit in the inspector resends every field to the clients.
   if (!isGhost()) setMaskBits(InitMask);
}

// ---- drawing -------------------------------------------------------------------

bool TerrainBlock::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // Adds at most one render image per scene state and key. A terrain override draws it even when
   // the visibility test would not.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey)
      return false;
   setLastSceneState(state, stateKey);
   if (!state->getTerrainOverride() && !state->isObjectRendered(this)) return false;
   SceneRenderImage* image = new SceneRenderImage;
   image->object = this;
   image->sortType = 1; // terrain: drawn before the other opaque images
   state->insertRenderImage(image);
   // Always returns false.
   return false;
}

void TerrainBlock::renderObject(SceneState* state, SceneRenderImage*)
{
   // The viewport and both GL matrices are saved, and restored after drawing, so the terrain's
   // projection and scale do not leak into later objects.
   RectI viewport;
   dglGetViewport(viewport);
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   if (state->getTerrainOverride())
      state->setupBaseProjection();
   else
      state->setupObjectProjection(this);
   MatrixF transform = mObjectToWorld;
   dglMultMatrix(transform);
   glScalef(mObjectScale.x, mObjectScale.y, mObjectScale.z);
   TerrainRender::renderBlock(this, state);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   dglSetViewport(viewport);
   dglSetCanonicalState();
}

// ---- network -------------------------------------------------------------------

namespace
{
void packRuns(BitStream* stream, const Vector<S32>& runs)
{
   // Writes a 32-bit count followed by 32 bits for each run.
   stream->write(U32(runs.size()));
   for (S32 run : runs)
      stream->write(U32(run));
}

// A count the rest of the packet cannot hold (32 bits a run) drops the
// update before anything is allocated.
bool unpackRuns(BitStream* stream, Vector<S32>& runs)
{
   // The count is checked against what the stream can still hold: 1000 runs need 32000 bits. The
   // target list is only replaced once every run has been read validly, so it is unchanged on
   // failure.
   U32 count = 0;
   stream->read(&count);
   const U64 bitsLeft = U64(stream->getReadByteSize()) * 8 + 8;
   if (!stream->isValid() || U64(count) * 32 > bitsLeft) return false;
   Vector<S32> read;
   read.reserve(count);
   for (U32 i = 0; i < count; i++)
   {
      U32 run = 0;
      stream->read(&run);
      read.push_back(S32(run));
   }
   if (!stream->isValid()) return false;
   runs = read;
   return true;
}

InternedString readName(BitStream* stream)
{
   // Reads into a 256-byte buffer. An empty string becomes a null name.
   char buffer[256];
   stream->readString(buffer);
   return buffer[0] ? gStringTable->insert(buffer) : nullptr;
}
} // namespace

U32 TerrainBlock::packUpdate(NetConnection*, U32 mask, BitStream* stream)
{
   // The fields are written in the exact order unpackUpdate reads them. Without InitMask, an
   // EmptyMask update carries only the runs.
   if (stream->writeFlag(mask & InitMask))
   {
      stream->write(mCRC);
      stream->writeFlag(mTile);
      stream->writeString(mTerrainFileName ? mTerrainFileName : "");
      stream->writeString(mDetailTextureName ? mDetailTextureName : "");
      stream->writeString(mBumpTextureName ? mBumpTextureName : "");
      // A non-positive bump scale is corrected here on the server, so clients never receive it.
      if (mBumpScale <= 0.0f)
      {
         Con::errorf("Bump scale cannot be less than or equal to 0.  Setting to 0.0001.");
         mBumpScale = 0.0001f;
      }
      stream->write(mBumpScale);
      stream->write(mBumpOffset);
      stream->write(mZeroBumpScale);
      stream->write(mSquareSize);
      packRuns(stream, mEmptySquareRuns);
   }
   else if (stream->writeFlag(mask & EmptyMask))
      packRuns(stream, mEmptySquareRuns);
   // Returns 0, so no mask bits are left to send again.
   return 0;
}

void TerrainBlock::unpackUpdate(NetConnection*, BitStream* stream)
{
   // Everything is read into locals and stored only after it has been checked, so a dropped update
   // leaves the previous settings whole.
   if (stream->readFlag())
   {
      U32 crc = 0;
      stream->read(&crc);
      const bool tile = stream->readFlag();
      InternedString terrainFile = readName(stream);
      InternedString detail = readName(stream);
      InternedString bump = readName(stream);
      F32 bumpScale = 0.0f, bumpOffset = 0.0f;
      S32 zeroBumpScale = 0, squareSize = 0;
      stream->read(&bumpScale);
      stream->read(&bumpOffset);
      stream->read(&zeroBumpScale);
      stream->read(&squareSize);
      Vector<S32> runs;
      // A square must have a width: every query divides by it.
      if (!stream->isValid() || squareSize <= 0 || !unpackRuns(stream, runs))
      {
         Con::errorf("TerrainBlock::unpackUpdate - bad terrain update dropped.");
         return;
      }
      // Server-sent names must stay inside the resource tree; one that does
      // not is treated like a missing file.
      // (onAdd refuses an unsafe terrain file name itself).
      if (!isSafeName(detail) || !isSafeName(bump))
      {
         Con::errorf("TerrainBlock::unpackUpdate - unsafe texture name refused.");
         detail = isSafeName(detail) ? detail : nullptr;
         bump = isSafeName(bump) ? bump : nullptr;
      }
      mCRC = crc;
      mTile = tile;
      mTerrainFileName = terrainFile;
      mDetailTextureName = detail;
      mBumpTextureName = bump;
      mBumpScale = bumpScale;
      mBumpOffset = bumpOffset;
      mZeroBumpScale = zeroBumpScale;
      mSquareSize = squareSize;
      mEmptySquareRuns = runs;
      // Stored before onAdd on the first update. onAdd then opens the named file and checks the
      // CRC, and textures are reloaded on every full update.
      loadTextures();
   }
   else if (stream->readFlag())
   {
      Vector<S32> runs;
      if (!unpackRuns(stream, runs))
      {
         Con::errorf("TerrainBlock::unpackUpdate - bad empty-square update dropped.");
         return;
      }
      mEmptySquareRuns = runs;
      // Without a loaded file the runs are only stored, and onAdd applies them.
      if (mFile) unpackEmpties();
   }
}

// ---- console -------------------------------------------------------------------

ConsoleFunction(makeTestTerrain, void, 2, 10,
                "(string fileName, ...) - makes a test terrain file - arguments after the fileName are the "
                "names of the initial terrain materials.")
{
   // Material names lose their last extension ("grass.png" becomes "grass"), and "Default" is used
   // when none are given. The argument limit allows at most eight names, and no more than
   // MaterialGroups are kept.
   TerrainFile* file = new TerrainFile;
   U32 count = 0;
   for (S32 i = 2; i < argc && count < MaterialGroups; i++)
   {
      char name[256];
      dSprintf(name, sizeof(name), "%s", argv[i]);
      if (char* dot = std::strrchr(name, '.')) *dot = 0;
      file->mMaterialFileName[count++] = gStringTable->insert(name);
   }
   if (count == 0) file->mMaterialFileName[count++] = gStringTable->insert("Default");
   // save drops materials whose alpha is zero everywhere: material 0 (the
   // base material of every square) gets full alpha and the others the
   // least non-zero alpha, so every named material stays in the file.
   for (U32 i = 0; i < count; i++)
   {
      file->mMaterialAlphaMap[i] = new U8[SquareCount];
      std::memset(file->mMaterialAlphaMap[i], i == 0 ? 255 : 1, SquareCount);
   }
   for (S32 y = 0; y < BlockSize; y++)
      for (S32 x = 0; x < BlockSize; x++)
      {
         // The heights form round hills, one per 128-square tile and four per block, each falling
         // off as (1 - r)^2 over 64 squares. Square (64, 64) gets the peak raw height of 20000,
         // which is 625 units, and square (0, 0) gets 0.
         const F32 dx = F32(64 - (x & 127)), dy = F32(64 - (y & 127));
         F32 v = std::sqrt(dx * dx + dy * dy) / 64.0f;
         if (v > 1.0f) v = 1.0f;
         file->mHeightMap[terrIndex(x, y)] = U16(S32((1.0f - v) * (1.0f - v) * 20000.0f));
      }
   char path[1024];
   // ".ter" is added unless the name already ends in it.
   TerrainBlock::addTerExtension(argv[1], path, sizeof(path));
   file->save(path);
   delete file;
}

ConsoleFunction(getTerrainHeight, F32, 2, 2,
                "(Point2F pos) - the height of the terrain named \"Terrain\" at the world position \"x y\" "
                "(fractions allowed, heights between grid points interpolated; the terrain repeats); 0 over "
                "an empty square, without that object or on a client's copy.")
{
   Point2F pos(0.0f, 0.0f);
   // Anything but two numbers returns 0.
   if (std::sscanf(argv[1], "%g %g", &pos.x, &pos.y) != 2) return 0.0f;
   TerrainBlock* block = dynamic_cast<TerrainBlock*>(Sim::findObject("Terrain"));
   if (!block || block->isGhost()) return 0.0f;
   // getHeight takes block-local positions, so the block's origin is subtracted first. With
   // squares of 8, world x = 0 becomes local 1024, which is square 128.
   const Point3F origin = block->getTransformPosition();
   F32 height = 0.0f;
   if (!block->getHeight(Point2F(pos.x - origin.x, pos.y - origin.y), &height)) return 0.0f;
   return height;
}

ConsoleMethod(TerrainBlock, save, bool, 3, 3,
              "(string fileName) - saves the terrain block's terrain file to the specified file name.")
{
   // No fixed buffer: any name the write path accepts is saved.
   const size_t length = std::strlen(argv[2]) + 5;
   char* path = new char[length];
   TerrainBlock::addTerExtension(argv[2], path, U32(length));
   const bool ok = object->save(path);
   delete[] path;
   return ok;
}

ConsoleMethod(TerrainBlock, getSquareSize, F32, 2, 2, "Return the square size of the terrain.")
{
   return F32(object->getSquareSize());
}

ConsoleMethod(TerrainBlock, setTextureScript, void, 3, 3,
              "(string script) - sets the texture script associated with this terrain file.")
{
   // Ignored when the block has no file.
   if (TerrainFile* file = object->getFile()) file->setTextureScript(argv[2]);
}

ConsoleMethod(TerrainBlock, setHeightfieldScript, void, 3, 3,
              "(string script) - sets the heightfield script associated with this terrain file.")
{
   if (TerrainFile* file = object->getFile()) file->setHeightfieldScript(argv[2]);
}

ConsoleMethod(TerrainBlock, getTextureScript, const char*, 2, 2,
              "() - gets the texture script associated with the terrain file.")
{
   TerrainFile* file = object->getFile();
   // The text is copied into a console return buffer. Without a file the result is an empty
   // string.
   const char* text = file ? file->getTextureScript() : "";
   char* buffer = Con::getReturnBuffer(U32(std::strlen(text) + 1));
   std::memcpy(buffer, text, std::strlen(text) + 1);
   return buffer;
}

ConsoleMethod(TerrainBlock, getHeightfieldScript, const char*, 2, 2,
              "() - gets the heightfield script associated with the terrain file.")
{
   TerrainFile* file = object->getFile();
   // Same as getTextureScript, for the heightfield script.
   const char* text = file ? file->getHeightfieldScript() : "";
   char* buffer = Con::getReturnBuffer(U32(std::strlen(text) + 1));
   std::memcpy(buffer, text, std::strlen(text) + 1);
   return buffer;
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$WorldTheme",
    "A name suffix tried first for terrain textures and materials: with \"snow\", \"grass\" loads "
    "\"grass_snow\" when it exists. Empty by default.");
ConsoleVariableDoc(
    "$pref::sceneLighting::terrainGenerateLevel",
    "Detail of the terrain's computed light map, 0 to 4 (clamped); higher is finer and slower.");
