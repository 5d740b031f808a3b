/*
 * Reads and writes the terrain file and builds the grid hierarchy the terrain is drawn and
 * collided through. constructTerrainFile reads a version byte, the heights, one material byte per
 * square, MaterialGroups names, the alpha maps (made from the base materials for version 1) and,
 * for version 3 only, two scripts, then calls buildGridMap. save writes the same layout at
 * FileVersion, always with both scripts, after dropUnusedMaterials. buildGridMap fills the per-4x4
 * grid blocks, then node height ranges and empty flags bottom up, then splits and deviances top
 * down, then material bits on levels 0 and 1. Every read is bounded by readBytes against the
 * stream size.
 */
#include "terrain/terrFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "platform/platformString.h"

using namespace TerrainConst;

namespace
{
const char* const BannerStars = " ****************************************************";

// Streams differ on a short read (some succeed with fewer bytes): every
// read is first bounded by what the stream still holds.
bool readBytes(Stream& stream, U32 size, void* buffer)
{
   const U32 position = stream.getPosition();
   const U32 total = stream.getStreamSize();
   // The position test comes first so that total - position cannot wrap below zero.
   if (position > total || size > total - position) return false;
   return stream.read(size, buffer);
}

// Short string: U8 length, then that many bytes.
bool readName(Stream& stream, char name[256])
{
   U8 length = 0;
   name[0] = 0;
   if (!readBytes(stream, 1, &length) || !readBytes(stream, length, name)) return false;
   // A U8 length is at most 255, so the terminator always lands inside the 256-byte buffer.
   name[length] = 0;
   return true;
}

// Script: U32 length then that many bytes; a length the rest of the stream
// cannot hold fails the read instead of wrapping the allocation.
bool readScript(Stream& stream, char** out)
{
   *out = nullptr;
   U32 length = 0;
   if (!readBytes(stream, sizeof(length), &length)) return false;
   const U32 position = stream.getPosition();
   const U32 size = stream.getStreamSize();
   if (position > size || length > size - position) return false;
   // A zero length leaves *out null, so an empty script and an absent one read back the same.
   if (length == 0) return true;
   char* text = new char[length + 1];
   if (!readBytes(stream, length, text))
   {
      delete[] text;
      return false;
   }
   text[length] = 0;
   *out = text;
   return true;
}

bool writeScript(Stream& stream, const char* text)
{
   // Null text writes a zero length and no bytes, which readScript turns back into null.
   const U32 length = text ? U32(std::strlen(text)) : 0;
   bool ok = stream.write(length);
   if (length) ok = stream.write(length, text) && ok;
   return ok;
}

char* copyText(const char* text)
{
   // Null stays null; the copy includes the terminator and is freed with delete[].
   if (!text) return nullptr;
   const size_t length = std::strlen(text);
   char* copy = new char[length + 1];
   std::memcpy(copy, text, length + 1);
   return copy;
}

// Arguments come as (y, x) pairs although getHeight takes (x, y). The result is how far the
// midpoint sits from the average of the two ends, the average truncated by the shift: ends 10 and
// 15, midpoint 20 gives mid 12 and a deviation of 8.
S32 midpointDeviation(const TerrainFile& file, S32 ay, S32 ax, S32 by, S32 bx, S32 my, S32 mx)
{
   const S32 mid = (S32(file.getHeight(ax, ay)) + S32(file.getHeight(bx, by))) >> 1;
   const S32 d = mid - S32(file.getHeight(mx, my));
   return d < 0 ? -d : d;
}

// The largest height error (getPlaneHeightError) of the grid node of the
// given size at (x0, y0) against the two triangles its split makes: cut from
// (0, 0) to (step, step) when split, else from (0, step) to (step, 0). A
// point on the cut takes the larger error of both triangles.
U16 nodeError(const TerrainFile& file, S32 x0, S32 y0, S32 step, bool split)
{
   const F32 span = F32(step);
   // Corners in node-local units with step as the span, so the planes and sample points share one
   // frame.
   const Point3F a{0.0f, 0.0f, F32(file.getHeight(x0, y0))};
   const Point3F b{0.0f, span, F32(file.getHeight(x0, y0 + step))};
   const Point3F c{span, span, F32(file.getHeight(x0 + step, y0 + step))};
   const Point3F d{span, 0.0f, F32(file.getHeight(x0 + step, y0))};
   // before: points with sa - sb (split) or sa + sb - step below zero.
   const PlaneF before = split ? PlaneF(a, b, c) : PlaneF(a, b, d);
   const PlaneF after = split ? PlaneF(a, c, d) : PlaneF(b, c, d);
   U16 error = 0;
   for (S32 sb = 0; sb <= step; sb++)
   {
      // Rows and columns wrap through BlockMask, so a node on the far edge reads the repeating
      // terrain's first row and column.
      const U16* row = file.mHeightMap + (((y0 + sb) & BlockMask) << BlockShift);
      const F32 fb = F32(sb);
      // Split cuts along sa == sb (a to c); otherwise along sa == step - sb (b to d). With step 2
      // and no split, row sb 0 has its cut at sa 2, so sa 0 and 1 are measured against the before
      // plane.
      const S32 cut = split ? sb : step - sb; // sa of the point on the cut
      for (S32 sa = 0; sa <= step; sa++)
      {
         const Point3F p{F32(sa), fb, F32(row[(x0 + sa) & BlockMask])};
         U16 e;
         if (sa < cut)
            e = getPlaneHeightError(before, p);
         else if (sa > cut)
            e = getPlaneHeightError(after, p);
         else
            e = std::max(getPlaneHeightError(after, p), getPlaneHeightError(before, p));
         if (e > error) error = e;
      }
   }
   return error;
}
} // namespace

TerrainFile::TerrainFile() : mTextureScript(nullptr), mHeightfieldScript(nullptr)
{
   std::memset(mHeightMap, 0, sizeof(mHeightMap));
   std::memset(mBaseMaterialMap, 0, sizeof(mBaseMaterialMap));
   std::memset(mGridMapBase, 0, sizeof(mGridMapBase));
   std::memset(mGridBlocks, 0, sizeof(mGridBlocks));
   std::memset(mLevel1Flags, 0, sizeof(mLevel1Flags));
   std::memset(mMaterialMap, 0, sizeof(mMaterialMap));
   // Root first: level L holds (256 >> L)^2 nodes.
   GridSquare* next = mGridMapBase;
   for (S32 level = GridLevels - 1; level >= 0; level--)
   {
      mGridLevels[level] = next;
      next += (BlockSize >> level) * (BlockSize >> level);
   }
   for (U32 i = 0; i < MaterialGroups; i++)
   {
      mMaterialFileName[i] = nullptr;
      mMaterialAlphaMap[i] = nullptr;
   }
}

TerrainFile::~TerrainFile()
{
   // Names come from the string table and are not deleted here; only the alpha maps and scripts
   // are owned.
   for (U32 i = 0; i < MaterialGroups; i++)
      delete[] mMaterialAlphaMap[i];
   delete[] mTextureScript;
   delete[] mHeightfieldScript;
}

void TerrainFile::setTextureScript(const char* text)
{
   delete[] mTextureScript;
   // The old text is freed first; a null text leaves no script.
   mTextureScript = copyText(text);
}

void TerrainFile::setHeightfieldScript(const char* text)
{
   delete[] mHeightfieldScript;
   mHeightfieldScript = copyText(text);
}

ResourceInstance* constructTerrainFile(Stream& stream)
{
   // The file being read, for the messages (none for a stream not read
   // through the resource manager).
   const char* path = gResourceManager ? gResourceManager->getConstructingPath() : "";
   // Holds " 'path'" or nothing, so each message reads either way.
   char fileName[1040] = "";
   if (path[0]) Platform::stringPrintf(fileName, sizeof(fileName), " '%s'", path);
   U8 version = 0;
   if (!readBytes(stream, 1, &version))
   {
      Con::errorf("constructTerrainFile - the terrain file%s is empty.", fileName);
      return nullptr;
   }
   // Versions above FileVersion are refused; older ones still load after the banner.
   if (version > FileVersion)
   {
      Con::errorf("constructTerrainFile - the terrain file%s has version %u; versions up to %u can be read.",
                  fileName, unsigned(version), unsigned(FileVersion));
      return nullptr;
   }
   if (version < FileVersion)
   {
      for (U32 i = 0; i < 3; i++)
         Con::errorf("%s", BannerStars);
      Con::errorf(" PLEASE RESAVE THE TERRAIN FILE FOR THIS MISSION!  THANKS!");
      for (U32 i = 0; i < 3; i++)
         Con::errorf("%s", BannerStars);
   }

   // The heights and the material bytes come first, at a fixed size: a file
   // that cannot hold them is refused before the terrain is made.
   const U32 position = stream.getPosition(), total = stream.getStreamSize();
   // Checks that the heights and the material bytes fit before the terrain is allocated.
   if (position > total || total - position < sizeof(TerrainFile::mHeightMap) + SquareCount)
   {
      Con::errorf("constructTerrainFile - the terrain file%s ends early or holds a bad length.", fileName);
      return nullptr;
   }
   TerrainFile* file = new TerrainFile;
   bool ok = readBytes(stream, sizeof(file->mHeightMap), file->mHeightMap);
   // The file is little-endian like the machines it runs on.
   static U8 materialBytes[SquareCount];
   ok = ok && readBytes(stream, sizeof(materialBytes), materialBytes);
   if (ok)
   {
      for (U32 i = 0; i < SquareCount; i++)
      {
         // Low three bits are the base material; of the rest only the Modified bit is kept, and
         // every index starts at zero.
         file->mBaseMaterialMap[i] = materialBytes[i] & 7;
         file->mMaterialMap[i].flags = materialBytes[i] & SquareMaterial::Modified;
         file->mMaterialMap[i].index = 0;
      }
   }

   // Non-empty names pack into the lowest slots in the order read.
   U32 named = 0;
   for (U32 i = 0; ok && i < MaterialGroups; i++)
   {
      char name[256];
      ok = readName(stream, name);
      // Empty names are skipped, so names "", "grass", "", "rock" land in slots 0 and 1.
      if (ok && name[0]) file->mMaterialFileName[named++] = gStringTable->insert(name, true);
   }

   // Version 1 has no alpha maps: each square's base-material map, made on first use and zeroed,
   // gets 255 there, and every other map stays zero.
   if (ok && version == 1)
   {
      for (U32 i = 0; i < SquareCount; i++)
      {
         const U32 slot = file->mBaseMaterialMap[i];
         if (!file->mMaterialAlphaMap[slot])
         {
            file->mMaterialAlphaMap[slot] = new U8[SquareCount];
            std::memset(file->mMaterialAlphaMap[slot], 0, SquareCount);
         }
         file->mMaterialAlphaMap[slot][i] = 255;
      }
   }
   else if (ok)
   {
      // One map per non-empty name, in read order, each checked for a full SquareCount bytes
      // before it is allocated.
      for (U32 i = 0; ok && i < named; i++)
      {
         const U32 at = stream.getPosition();
         ok = at <= stream.getStreamSize() && stream.getStreamSize() - at >= SquareCount;
         if (!ok) break;
         file->mMaterialAlphaMap[i] = new U8[SquareCount];
         ok = readBytes(stream, SquareCount, file->mMaterialAlphaMap[i]);
      }
   }

   if (ok && version == 3)
      ok = readScript(stream, &file->mTextureScript) && readScript(stream, &file->mHeightfieldScript);

   // Deleting the file also frees any alpha maps read so far through the destructor.
   if (!ok)
   {
      Con::errorf("constructTerrainFile - the terrain file%s ends early or holds a bad length.", fileName);
      delete file;
      return nullptr;
   }
   // The grid is derived entirely from heights, material flags and alphas, so it is rebuilt on
   // every load.
   file->buildGridMap();
   return file;
}

void TerrainFile::dropUnusedMaterials()
{
   // Only the name is cleared for a slot whose map is missing or all zero; the map stays allocated
   // and a cleared slot gets no alpha bytes in save.
   for (U32 i = 0; i < MaterialGroups; i++)
   {
      if (!mMaterialFileName[i] || !mMaterialFileName[i][0]) continue;
      const U8* map = mMaterialAlphaMap[i];
      bool used = false;
      for (U32 k = 0; map && k < SquareCount && !used; k++)
         used = map[k] != 0;
      if (!used) mMaterialFileName[i] = nullptr;
   }
}

bool TerrainFile::save(const char* path)
{
   FileStream stream;
   if (!gResourceManager || !path || !gResourceManager->openFileForWrite(stream, path))
   {
      Con::errorf("TerrainFile::save - cannot open '%s' for write.", path ? path : "");
      return false;
   }
   bool ok = stream.write(U8(FileVersion));
   // Each write is placed before "&& ok" so every later write still runs after an earlier failure;
   // ok only records it.
   ok = stream.write(sizeof(mHeightMap), mHeightMap) && ok;
   static U8 materialBytes[SquareCount];
   for (U32 i = 0; i < SquareCount; i++)
      materialBytes[i] = U8((mMaterialMap[i].flags & SquareMaterial::Modified) | (mBaseMaterialMap[i] & 7));
   ok = stream.write(sizeof(materialBytes), materialBytes) && ok;

   // A material whose alpha is zero everywhere (or that has no map) leaves
   // memory and the file.
   dropUnusedMaterials();
   for (U32 i = 0; i < MaterialGroups; i++)
   {
      // Every slot writes a name, empty ones as "", so the reader always finds MaterialGroups
      // names and compacts the named ones.
      stream.writeString(mMaterialFileName[i] ? mMaterialFileName[i] : "", 255);
      ok = ok && stream.getStatus() == Stream::StatusOk;
   }
   // Maps follow in slot order for named slots only, matching the reader's one map per non-empty
   // name in that order.
   for (U32 i = 0; i < MaterialGroups; i++)
      if (mMaterialFileName[i] && mMaterialFileName[i][0])
         ok = stream.write(SquareCount, mMaterialAlphaMap[i]) && ok;
   ok = writeScript(stream, mTextureScript) && ok;
   ok = writeScript(stream, mHeightfieldScript) && ok;
   ok = ok && stream.getStatus() == Stream::StatusOk;
   stream.close();
   if (!ok) Con::errorf("TerrainFile::save - error writing '%s'.", path);
   return ok;
}

U16 getPlaneHeightError(const PlaneF& plane, const Point3F& point)
{
   const F32 height = -(plane.x * point.x + plane.y * point.y + plane.d) / plane.z;
   const F32 error = std::fabs(height - point.z);
   // Written as !(<=) so a NaN, or the infinity from a plane with zero z, also clamps to 65535.
   if (!(error <= 65535.0f)) return 65535;
   return U16(error);
}

void TerrainFile::buildGridBlock(S32 blockY, S32 blockX)
{
   // r and c are the square coordinates of the block's corner: block (1, 2) starts at row 4,
   // column 8.
   const S32 r = (blockY & (GridBlocksPerSide - 1)) * 4;
   const S32 c = (blockX & (GridBlocksPerSide - 1)) * 4;
   GridBlock& block = mGridBlocks[(r / 4) * GridBlocksPerSide + c / 4];

   // Level 0 error: midpoints of every two-square half of rows and columns 0, 2 and 4 of the
   // block.
   S32 dev0 = 0;
   for (S32 k = 0; k <= 4; k += 2)
   {
      // Row r + k, then column c + k.
      dev0 = std::max(dev0, midpointDeviation(*this, r + k, c, r + k, c + 2, r + k, c + 1));
      dev0 = std::max(dev0, midpointDeviation(*this, r + k, c + 2, r + k, c + 4, r + k, c + 3));
      dev0 = std::max(dev0, midpointDeviation(*this, r, c + k, r + 2, c + k, r + 1, c + k));
      dev0 = std::max(dev0, midpointDeviation(*this, r + 2, c + k, r + 4, c + k, r + 3, c + k));
   }
   // Level 1 adds both diagonals of each 2x2 cell; each level starts from the one below, so the
   // three values never decrease.
   S32 dev1 = dev0;
   for (S32 sr = r; sr < r + 4; sr += 2)
      for (S32 sc = c; sc < c + 4; sc += 2)
      {
         dev1 = std::max(dev1, midpointDeviation(*this, sr, sc, sr + 2, sc + 2, sr + 1, sc + 1));
         dev1 = std::max(dev1, midpointDeviation(*this, sr, sc + 2, sr + 2, sc, sr + 1, sc + 1));
      }
   // Level 2 adds the midpoints of the block's four full four-square edges.
   S32 dev2 = dev1;
   for (S32 k = 0; k <= 4; k += 4)
   {
      dev2 = std::max(dev2, midpointDeviation(*this, r + k, c, r + k, c + 4, r + k, c + 2));
      dev2 = std::max(dev2, midpointDeviation(*this, r, c + k, r + 4, c + k, r + 2, c + k));
   }
   block.heightDeviance[0] = U16(dev0);
   block.heightDeviance[1] = U16(dev1);
   block.heightDeviance[2] = U16(dev2);

   // Bit k * 4 + j is square (c + j, r + k): column c + 1, row r + 2 sets bit 9.
   U16 empty = 0;
   for (S32 k = 0; k < 4; k++)
      for (S32 j = 0; j < 4; j++)
         if (mMaterialMap[terrIndex(c + j, r + k)].flags & SquareMaterial::Empty)
            empty |= U16(1 << (k * 4 + j));
   block.emptyFlags = empty;
}

void TerrainFile::buildGridMap()
{
   for (S32 by = 0; by < GridBlocksPerSide; by++)
      for (S32 bx = 0; bx < GridBlocksPerSide; bx++)
         buildGridBlock(by, bx);

   // Height range and empty flags bottom up: a node's points and squares are
   // exactly those of its four children, so each level is read once.
   for (S32 y = 0; y < BlockSize; y++)
      for (S32 x = 0; x < BlockSize; x++)
      {
         // A level-0 node spans the four corner heights of its square.
         const U16 h00 = getHeight(x, y), h10 = getHeight(x + 1, y);
         const U16 h01 = getHeight(x, y + 1), h11 = getHeight(x + 1, y + 1);
         GridSquare& node = mGridLevels[0][y * BlockSize + x];
         node.minHeight = std::min(std::min(h00, h10), std::min(h01, h11));
         node.maxHeight = std::max(std::max(h00, h10), std::max(h01, h11));
         node.flags = (mMaterialMap[terrIndex(x, y)].flags & SquareMaterial::Empty)
                          ? U16(GridSquare::AllEmpty | GridSquare::HasEmpty)
                          : U16(0);
      }
   for (S32 level = 1; level < GridLevels; level++)
   {
      const S32 n = BlockSize >> level;
      const GridSquare* below = mGridLevels[level - 1];
      for (S32 j = 0; j < n; j++)
         for (S32 i = 0; i < n; i++)
         {
            // Children of node (i, j) sit in rows 2j and 2j + 1 of the level below, which is 2n
            // wide.
            const GridSquare* c0 = below + (2 * j) * (2 * n) + 2 * i;
            const GridSquare* c1 = c0 + 2 * n;
            GridSquare& node = mGridLevels[level][j * n + i];
            node.minHeight = std::min(std::min(c0[0].minHeight, c0[1].minHeight),
                                      std::min(c1[0].minHeight, c1[1].minHeight));
            node.maxHeight = std::max(std::max(c0[0].maxHeight, c0[1].maxHeight),
                                      std::max(c1[0].maxHeight, c1[1].maxHeight));
            // AllEmpty survives only when all four children have it; HasEmpty when any one does.
            const U16 all = c0[0].flags & c0[1].flags & c1[0].flags & c1[1].flags & GridSquare::AllEmpty;
            const U16 any = (c0[0].flags | c0[1].flags | c1[0].flags | c1[1].flags) & GridSquare::HasEmpty;
            node.flags = U16(all | any);
         }
   }

   // Split and deviance top down: a node below the top levels follows its
   // parent's split where the errors allow.
   for (S32 level = GridLevels - 1; level >= 0; level--)
   {
      const S32 step = 1 << level;
      const S32 n = BlockSize >> level;
      for (S32 i = 0; i < n; i++)
         for (S32 j = 0; j < n; j++)
         {
            const S32 x0 = i * step, y0 = j * step;
            GridSquare& node = mGridLevels[level][j * n + i];
            // The lowest level splits as a checkerboard, the levels below 4
            // too unless their parent splits the other way: then, as at the
            // upper levels, the cut with the smaller error wins.
            bool split = ((i + j) & 1) == 0;
            bool compare = level >= 4;
            if (level > 0 && level < 4)
            {
               // The parent level is n / 2 nodes wide.
               const GridSquare& parent = mGridLevels[level + 1][(j >> 1) * (n >> 1) + (i >> 1)];
               compare = split != ((parent.flags & GridSquare::Split) != 0);
            }
            U16 deviance;
            if (compare)
            {
               const U16 error1 = nodeError(*this, x0, y0, step, true);
               const U16 error2 = nodeError(*this, x0, y0, step, false);
               split = error1 < error2;
               deviance = split ? error1 : error2;
            }
            else
               deviance = nodeError(*this, x0, y0, step, split);
            // Only the Split bit changes; the empty flags from the bottom-up pass stay.
            node.flags = U16((node.flags & ~GridSquare::Split) | (split ? GridSquare::Split : 0));
            node.heightDeviance = deviance;
            // The parent's own deviance was set earlier in this pass, so the max keeps the worst
            // of the parent and all its children.
            if (level < GridLevels - 1)
            {
               GridSquare& parent = mGridLevels[level + 1][(j >> 1) * (n >> 1) + (i >> 1)];
               parent.heightDeviance = std::max(parent.heightDeviance, node.heightDeviance);
            }
         }
   }

   // Material presence from the corner alphas.
   for (S32 y = 0; y < BlockSize; y++)
      for (S32 x = 0; x < BlockSize; x++)
      {
         GridSquare& node = mGridLevels[0][y * BlockSize + x];
         for (U32 m = 0; m < MaterialGroups; m++)
         {
            const U8* map = mMaterialAlphaMap[m];
            // A square carries material m when any of its four corner alphas is non-zero.
            if (map && (map[terrIndex(x, y)] || map[terrIndex(x + 1, y)] || map[terrIndex(x, y + 1)] ||
                        map[terrIndex(x + 1, y + 1)]))
               node.flags |= U16(1 << (GridSquare::MaterialShift + m));
         }
      }
   // Only level 1 gets the union of its four children's material bits (k picks the 2x2 offsets);
   // its flags held none before, and the whole word is stored in mLevel1Flags.
   for (S32 y = 0; y < BlockSize / 2; y++)
      for (S32 x = 0; x < BlockSize / 2; x++)
      {
         GridSquare& node = mGridLevels[1][y * (BlockSize / 2) + x];
         for (S32 k = 0; k < 4; k++)
            node.flags |= findSquare(0, x * 2 + (k & 1), y * 2 + (k >> 1))->flags & GridSquare::MaterialMask;
         mLevel1Flags[y * (BlockSize / 2) + x] = node.flags;
      }
}
