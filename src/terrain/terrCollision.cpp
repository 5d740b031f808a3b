// Terrain collision: the ray walk through the grid map, polygons and convex
// pieces of the squares inside a box. Squares outside 0..255 read the
// terrain at (x & 255, y & 255); empty squares are holes only in the block
// copy at the origin.

#include <algorithm>
#include <cmath>
#include <utility>

#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "console/simBase.h"
#include "core/color.h"
#include "dgl/materialPropertyMap.h"
#include "terrain/terrData.h"

using namespace TerrainConst;

// Defined before its cleaner so that it is destroyed after it.
Convex TerrainBlock::sTerrainConvexList;
U32 TerrainBlock::sSquaresBuilt = 0;

namespace
{
const F32 NoCrossing = 1e20f;

struct ConvexListCleaner
{
   ~ConvexListCleaner() { TerrainBlock::sTerrainConvexList.deleteList(); }
} sConvexListCleaner;

bool inOriginCopy(S32 x, S32 y)
{
   return x >= 0 && x < BlockSize && y >= 0 && y < BlockSize;
}

// One entry of the ray walk's stack.
struct RayStackEntry
{
   F32 startT, endT;
   S32 x, y; // square of the node's first corner, block copy included
   U32 level;
};

F32 planeT(const Point3F& n, const Point3F& base, const Point3F& start, const Point3F& dir)
{
   const F32 denom = mDot(n, dir);
   if (denom == 0.0f) return NoCrossing;
   return -mDot(n, start - base) / denom;
}

// Square range of an object-space box, and its height range in 1/32 units.
struct SquareRange
{
   S32 xStart, xEnd, yStart, yEnd; // end exclusive
   U16 low, high;
};

U16 toHeightUnits(F32 z)
{
   const F32 v = z * 32.0f;
   if (!(v > 0.0f)) return 0;
   return v >= 65535.0f ? U16(65535) : U16(v);
}
} // namespace

// ---- ray cast ------------------------------------------------------------------

bool TerrainBlock::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   return castRayI(start, end, info, false);
}

bool TerrainBlock::collideBox(const Point3F& start, const Point3F& end, RayInfo* info)
{
   return castRayI(start, end, info, false);
}

bool TerrainBlock::castRayI(const Point3F& start, const Point3F& end, RayInfo* info, bool emptyCollide)
{
   if (!mFile || mSquareSize <= 0) return false;
   // NaN or points past the world's +-1e10 (scripts, packets): no terrain.
   const F32 worldLimit = 1e10f;
   for (U32 axis = 0; axis < 3; axis++)
      if (!(std::fabs(start[axis]) <= worldLimit && std::fabs(end[axis]) <= worldLimit)) return false;
   if (start.x == end.x && start.y == end.y)
   {
      if (start.z == end.z) return false;
      // Without tiling only the copy at the origin is solid.
      const F32 blockWidth = F32(mSquareSize) * BlockSize;
      if (!mTile && (start.x < 0.0f || start.x >= blockWidth || start.y < 0.0f || start.y >= blockWidth))
         return false;
      Point3F normal;
      F32 height;
      if (!getNormalAndHeight(Point2F(start.x, start.y), &normal, &height, true)) return false;
      const F32 t = (height - start.z) / (end.z - start.z);
      if (t < 0.0f || t > 1.0f) return false;
      info->t = t;
      info->normal = normal;
      info->object = this;
      const F32 size = F32(mSquareSize);
      info->material = mFile->mBaseMaterialMap[terrIndex(S32(S64(std::floor(start.x / size)) & BlockMask),
                                                         S32(S64(std::floor(start.y / size)) & BlockMask))];
      return true;
   }

   const F32 blockSize = F32(mSquareSize) * BlockSize;
   const Point3F s(start.x / blockSize, start.y / blockSize, start.z);
   const Point3F e(end.x / blockSize, end.y / blockSize, end.z);
   S32 blockX = S32(std::floor(s.x)), blockY = S32(std::floor(s.y));
   const S32 stepX = e.x > s.x ? 1 : e.x < s.x ? -1 : 0;
   const S32 stepY = e.y > s.y ? 1 : e.y < s.y ? -1 : 0;

   F32 startT = 0.0f;
   for (;;)
   {
      const F32 tX = stepX ? (F32(stepX > 0 ? blockX + 1 : blockX) - s.x) / (e.x - s.x) : NoCrossing;
      const F32 tY = stepY ? (F32(stepY > 0 ? blockY + 1 : blockY) - s.y) / (e.y - s.y) : NoCrossing;
      const F32 endT = std::min(1.0f, std::min(tX, tY));
      if ((mTile || (blockX == 0 && blockY == 0)) &&
          castRayBlock(s, e, blockX, blockY, startT, endT, info, emptyCollide))
      {
         info->normal.z *= blockSize;
         info->normal.normalize();
         info->object = this;
         return true;
      }
      startT = endT;
      if (startT >= 1.0f) return false;
      if (tX <= tY) blockX += stepX;
      if (tY <= tX) blockY += stepY;
   }
}

bool TerrainBlock::getMaterialPuffColors(U32 slot, ColorF colors[4]) const
{
   if (slot >= U32(MaterialGroups)) return false;
   const MaterialPropertyMap* map =
       dynamic_cast<MaterialPropertyMap*>(Sim::findObject("MaterialPropertyMap"));
   const MaterialPropertyMap::MapEntry* entry = map ? map->getMapEntryFromIndex(mMPMIndex[slot]) : nullptr;
   if (!entry) return false;
   for (U32 i = 0; i < 2; i++)
   {
      const F32* c = entry->puffColor[i];
      colors[i].set(c[0], c[1], c[2], c[3]);
   }
   colors[2].set(1.0f, 1.0f, 1.0f, 0.0f);
   colors[3].set(1.0f, 1.0f, 1.0f, 0.0f);
   return true;
}

bool TerrainBlock::castRayBlock(const Point3F& start, const Point3F& end, S32 blockX, S32 blockY, F32 startT,
                                F32 endT, RayInfo* info, bool emptyCollide)
{
   const TerrainFile* file = mFile;
   const Point3F dir = end - start;
   const bool origin = blockX == 0 && blockY == 0;
   // Each level pushes at most three children: 8 x 2 + 3 entries at most.
   RayStackEntry stack[25];
   U32 top = 0;
   const F32 unit = 1.0f / BlockSize;

   // The walk starts at the smallest node holding the squares of both ends
   // (widened by a thousandth of a square against rounding): a short ray,
   // as a wheel's or a foot's, reads one or two nodes instead of every level
   // from the root. A node's height range lies within its parent's, so
   // skipping the levels above drops no hit.
   // A square index within the block; NaN gives 0.
   auto toSquare = [](F64 v) { return v >= 0.0 ? (v <= F64(BlockSize - 1) ? S32(v) : S32(BlockSize - 1)) : 0; };
   S32 lowSquare[2], highSquare[2];
   for (U32 axis = 0; axis < 2; axis++)
   {
      const F64 a = F64(start[axis] + dir[axis] * startT) * BlockSize;
      const F64 b = F64(start[axis] + dir[axis] * endT) * BlockSize;
      const F64 corner = F64((axis ? blockY : blockX) * BlockSize);
      lowSquare[axis] = toSquare(std::floor(std::min(a, b) - 0.001) - corner);
      highSquare[axis] = toSquare(std::floor(std::max(a, b) + 0.001) - corner);
   }
   U32 level = 0;
   while (level < GridLevels - 1 && ((lowSquare[0] >> level) != (highSquare[0] >> level) ||
                                     (lowSquare[1] >> level) != (highSquare[1] >> level)))
      level++;
   stack[top++] = {startT, endT, blockX * BlockSize + ((lowSquare[0] >> level) << level),
                   blockY * BlockSize + ((lowSquare[1] >> level) << level), level};

   while (top)
   {
      const RayStackEntry entry = stack[--top];
      const GridSquare* node = file->findSquare(entry.level, entry.x, entry.y);
      const F32 zs = start.z + dir.z * entry.startT;
      const F32 ze = start.z + dir.z * entry.endT;
      const F32 minH = node->minHeight / 32.0f, maxH = node->maxHeight / 32.0f;
      // Touching counts: a hit exactly on a node boundary belongs to the
      // node that ends there.
      if (!(minH <= zs || minH <= ze) || !(maxH >= zs || maxH >= ze)) continue;
      if (origin && !emptyCollide && (node->flags & GridSquare::AllEmpty)) continue;

      if (entry.level == 0)
      {
         const S32 x = entry.x, y = entry.y;
         const F32 h00 = file->getHeight(x, y) / 32.0f, h10 = file->getHeight(x + 1, y) / 32.0f;
         const F32 h01 = file->getHeight(x, y + 1) / 32.0f, h11 = file->getHeight(x + 1, y + 1) / 32.0f;
         const F32 x0 = x * unit, y0 = y * unit;
         const bool split = (node->flags & GridSquare::Split) != 0;
         Point3F nA, nB, base, nD;
         F32 dD;
         if (split)
         {
            nA.set(h00 - h10, h10 - h11, unit);
            nB.set(h01 - h11, h00 - h01, unit);
            base.set(x0, y0, h00);
            nD.set(1.0f, -1.0f, 0.0f);
            dD = -(x0 - y0);
         }
         else
         {
            nA.set(h01 - h11, h10 - h11, unit);
            nB.set(h00 - h10, h00 - h01, unit);
            base.set(x0 + unit, y0, h10);
            nD.set(1.0f, 1.0f, 0.0f);
            dD = -(x0 + y0 + unit);
         }
         const F32 tA = planeT(nA, base, start, dir);
         const F32 tB = planeT(nB, base, start, dir);
         const F32 dirD = nD.x * dir.x + nD.y * dir.y;
         const F32 startD = nD.x * start.x + nD.y * start.y + dD;
         const F32 tD = dirD == 0.0f ? NoCrossing : -startD / dirD;
         const bool sideStart = startD + dirD * entry.startT >= 0.0f;
         const bool sideEnd = startD + dirD * entry.endT >= 0.0f;

         F32 t = 0.0f;
         const Point3F* n = nullptr;
         if (sideStart != sideEnd)
         {
            const F32 t1 = sideStart ? tA : tB, t2 = sideStart ? tB : tA;
            if (entry.startT < t1 && t1 <= tD && t1 <= entry.endT)
            {
               t = t1;
               n = sideStart ? &nA : &nB;
            }
            else if (tD < t2 && entry.startT < t2 && t2 <= entry.endT)
            {
               t = t2;
               n = sideStart ? &nB : &nA;
            }
         }
         else
         {
            const F32 t1 = sideStart ? tA : tB;
            if (entry.startT < t1 && t1 <= entry.endT)
            {
               t = t1;
               n = sideStart ? &nA : &nB;
            }
         }
         if (n)
         {
            info->t = t;
            info->normal.set(n->x, n->y, unit);
            // The square's base material slot: footsteps and tyres look up
            // its sound and dust colours.
            info->material = file->mBaseMaterialMap[terrIndex(x, y)];
            return true;
         }
         continue;
      }

      // Split the entry among the children the ray passes, first entered on top.
      const S32 half = 1 << (entry.level - 1);
      const F32 midX = (entry.x + half) * unit, midY = (entry.y + half) * unit;
      F32 tMX = dir.x != 0.0f ? (midX - start.x) / dir.x : NoCrossing;
      F32 tMY = dir.y != 0.0f ? (midY - start.y) / dir.y : NoCrossing;
      if (tMX <= entry.startT) tMX = NoCrossing;
      if (tMY <= entry.startT) tMY = NoCrossing;
      // Interval boundaries at the mid lines; each child's side is taken in
      // the middle of its own interval, where rounding cannot move it across.
      F32 bounds[4];
      U32 boundCount = 0;
      bounds[boundCount++] = entry.startT;
      const F32 first = std::min(tMX, tMY), second = std::max(tMX, tMY);
      if (first < entry.endT)
      {
         bounds[boundCount++] = first;
         if (second < entry.endT && second > first) bounds[boundCount++] = second;
      }
      bounds[boundCount++] = entry.endT;

      RayStackEntry children[3];
      U32 count = 0;
      const U32 childLevel = entry.level - 1;
      for (U32 k = 0; k + 1 < boundCount; k++)
      {
         const F32 tm = (bounds[k] + bounds[k + 1]) * 0.5f;
         const S32 cx = start.x + dir.x * tm >= midX ? 1 : 0;
         const S32 cy = start.y + dir.y * tm >= midY ? 1 : 0;
         children[count++] = {bounds[k], bounds[k + 1], entry.x + cx * half, entry.y + cy * half, childLevel};
      }
      while (count)
         stack[top++] = children[--count];
   }
   return false;
}

// ---- polygons and convexes -----------------------------------------------------

bool TerrainBlock::squareInRange(S32 x, S32 y, U16 low, U16 high) const
{
   const GridSquare* node = static_cast<const TerrainFile*>(mFile)->findSquare(0, x, y);
   if ((node->flags & GridSquare::AllEmpty) && inOriginCopy(x, y)) return false;
   return node->maxHeight >= low && node->minHeight <= high;
}

namespace
{
bool getSquareRange(const TerrainBlock* block, const TerrainFile* file, const Box3F& worldBox, bool tile,
                    SquareRange* range)
{
   if (worldBox.max.z < -0.5f || file->findSquare(GridLevels - 1, 0, 0)->maxHeight / 32.0f < worldBox.min.z)
      return false;
   Box3F box = worldBox;
   block->getWorldTransform().mul(box);
   const F32 size = F32(block->getSquareSize());
   F64 xs = std::floor(box.min.x / size), xe = std::ceil(box.max.x / size);
   F64 ys = std::floor(box.min.y / size), ye = std::ceil(box.max.y / size);
   if (!tile)
   {
      xs = std::max(xs, 0.0), ys = std::max(ys, 0.0);
      xe = std::min(xe, F64(BlockSize)), ye = std::min(ye, F64(BlockSize));
   }
   // A box wider than this is no collision query.
   const F64 limit = 1 << 20;
   if (!(xs > -limit && xe < limit && ys > -limit && ye < limit) || xs >= xe || ys >= ye) return false;
   range->xStart = S32(xs), range->xEnd = S32(xe), range->yStart = S32(ys), range->yEnd = S32(ye);
   range->low = toHeightUnits(box.min.z);
   range->high = toHeightUnits(box.max.z);
   return true;
}
} // namespace

bool TerrainBlock::buildPolyList(AbstractPolyList* polyList, const Box3F& box, const SphereF&)
{
   const TerrainFile* file = mFile;
   SquareRange range;
   if (!file || !getSquareRange(this, file, box, mTile, &range)) return false;
   polyList->setTransform(mObjectToWorld, mObjectScale);
   polyList->setObject(this);

   // Vertex indices of the current and next row of corners, sized from the
   // column range so any width of query is served.
   const U32 width = U32(range.xEnd - range.xStart) + 1;
   const U32 None = 0xFFFFFFFFu;
   Vector<U32> cacheA, cacheB;
   cacheA.setSize(width);
   cacheB.setSize(width);
   for (U32 i = 0; i < width; i++)
      cacheA[i] = cacheB[i] = None;
   Vector<U32>* rowCache = &cacheA;
   Vector<U32>* nextCache = &cacheB;
   const F32 size = F32(mSquareSize);
   auto corner = [&](Vector<U32>& cache, S32 x, S32 y)
   {
      U32& slot = cache[U32(x - range.xStart)];
      if (slot == None) slot = polyList->addPoint(Point3F(x * size, y * size, file->getHeight(x, y) / 32.0f));
      return slot;
   };

   bool added = false;
   for (S32 y = range.yStart; y < range.yEnd; y++)
   {
      for (S32 x = range.xStart; x < range.xEnd; x++)
      {
         if (!squareInRange(x, y, range.low, range.high)) continue;
         const U32 p0 = corner(*rowCache, x, y), p1 = corner(*nextCache, x, y + 1);
         const U32 p2 = corner(*nextCache, x + 1, y + 1), p3 = corner(*rowCache, x + 1, y);
         const bool split = (file->findSquare(0, x, y)->flags & GridSquare::Split) != 0;
         const U32 material = file->mMaterialMap[terrIndex(x, y)].index;
         const U32 key = ((U32(x) << 16 | U32(y & 0xFFFF)) & 0x7FFFFFFFu) * 2;
         const U32 tri[2][3] = {{split ? p0 : p1, split ? p1 : p2, split ? p2 : p3},
                                {split ? p0 : p1, split ? p2 : p3, split ? p3 : p0}};
         for (U32 k = 0; k < 2; k++)
         {
            polyList->begin(material, key + k);
            polyList->vertex(tri[k][0]);
            polyList->vertex(tri[k][1]);
            polyList->vertex(tri[k][2]);
            polyList->plane(tri[k][0], tri[k][1], tri[k][2]);
            polyList->end();
         }
         added = true;
      }
      std::swap(rowCache, nextCache);
      for (U32 i = 0; i < width; i++)
         (*nextCache)[i] = None;
   }
   return added;
}

namespace
{
// Pieces in the shared list after its last tidy, and pieces made since.
U32 sConvexesAfterTidy = 0;
U32 sConvexesMadeSinceTidy = 0;
// Below this many new pieces the shared list is left to the next tick's tidy.
const U32 TidySlack = 4096;
} // namespace

void TerrainBlock::tidyConvexList()
{
   sConvexesAfterTidy = sTerrainConvexList.deleteUnreferenced();
   sConvexesMadeSinceTidy = 0;
}

void TerrainBlock::buildConvex(const Box3F& box, Convex* convex)
{
   // The game tidies the shared list once a tick; callers outside the ticks
   // get it tidied here once it has doubled, so the walk over the whole list
   // costs a constant per piece made rather than one walk per query.
   if (sConvexesMadeSinceTidy > sConvexesAfterTidy + TidySlack) tidyConvexList();
   const TerrainFile* file = mFile;
   SquareRange range;
   if (!file || !getSquareRange(this, file, box, mTile, &range)) return;
   const F32 size = F32(mSquareSize);

   // Squares of this block the working list already holds, sorted, from one
   // walk over the list: each square is then a binary search, not a walk.
   static Vector<U32> known;
   known.clear();
   CollisionWorkingList& head = convex->getWorkingList();
   for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
      if (node->mConvex->mType == TerrainConvexType && node->mConvex->mObject == this)
         known.push_back(static_cast<TerrainConvex*>(node->mConvex)->squareId);
   std::sort(known.begin(), known.end());

   for (S32 y = range.yStart; y < range.yEnd; y++)
      for (S32 x = range.xStart; x < range.xEnd; x++)
      {
         if (!squareInRange(x, y, range.low, range.high)) continue;
         const U32 id = (U32(x) << 16) + U32(y & 0xFFFF);
         if (std::binary_search(known.begin(), known.end(), id)) continue;
         sSquaresBuilt++;

         const GridSquare* square = file->findSquare(0, x, y);
         TerrainConvex* cp = new TerrainConvex;
         cp->mObject = this;
         cp->squareId = id;
         cp->material = file->mMaterialMap[terrIndex(x, y)].index;
         cp->split = (square->flags & GridSquare::Split) != 0;
         cp->point[0].set(x * size, y * size, file->getHeight(x, y) / 32.0f);
         cp->point[1].set(x * size, (y + 1) * size, file->getHeight(x, y + 1) / 32.0f);
         cp->point[2].set((x + 1) * size, (y + 1) * size, file->getHeight(x + 1, y + 1) / 32.0f);
         cp->point[3].set((x + 1) * size, y * size, file->getHeight(x + 1, y) / 32.0f);
         const Point3F* p = cp->point;
         // Both normals point up (z > 0): a face normal is the side the
         // contact code pushes bodies out to, and the vertex-in-triangle test
         // needs the corners wound clockwise about it seen from above.
         if (cp->split)
         {
            cp->normal[0] = mCross(p[0] - p[1], p[2] - p[1]);
            cp->normal[1] = mCross(p[2] - p[3], p[0] - p[3]);
         }
         else
         {
            cp->normal[0] = mCross(p[3] - p[0], p[1] - p[0]);
            cp->normal[1] = mCross(p[1] - p[2], p[3] - p[2]);
         }
         cp->normal[0].normalize();
         cp->normal[1].normalize();
         cp->box.min.set(x * size, y * size, square->minHeight / 32.0f);
         cp->box.max.set((x + 1) * size, (y + 1) * size, square->maxHeight / 32.0f);
         mObjectToWorld.mul(cp->box);
         cp->linkAfter(&sTerrainConvexList);
         convex->addToWorkingList(cp);
         sConvexesMadeSinceTidy++;

         // A square that folds upward along its diagonal is not convex: it
         // becomes its two triangles.
         const Point3F& farCorner = cp->split ? p[3] : p[2];
         if (mDot(farCorner - p[0], cp->normal[0]) > 0.0f)
         {
            TerrainConvex* twin = new TerrainConvex;
            twin->copyFrom(*cp);
            cp->firstHalf = true;
            twin->firstHalf = false;
            cp->twin = twin;
            twin->twin = cp;
            twin->linkAfter(&sTerrainConvexList);
            convex->addToWorkingList(twin);
            sConvexesMadeSinceTidy++;
         }
      }
}

// ---- TerrainConvex ------------------------------------------------------------

void TerrainConvex::copyFrom(const TerrainConvex& other)
{
   mObject = other.mObject;
   split = other.split;
   squareId = other.squareId;
   material = other.material;
   for (U32 i = 0; i < 4; i++)
      point[i] = other.point[i];
   normal[0] = other.normal[0];
   normal[1] = other.normal[1];
   box = other.box;
}

U32 TerrainConvex::getVertexIndices(U32 out[4]) const
{
   if (!twin)
   {
      for (U32 i = 0; i < 4; i++)
         out[i] = i;
      return 4;
   }
   static const U32 table[2][2][3] = {{{0, 1, 3}, {0, 1, 2}}, {{1, 2, 3}, {0, 2, 3}}};
   const U32* entry = table[firstHalf ? 0 : 1][split ? 1 : 0];
   for (U32 i = 0; i < 3; i++)
      out[i] = entry[i];
   return 3;
}

Point3F TerrainConvex::support(const Point3F& v) const
{
   U32 index[4];
   const U32 count = getVertexIndices(index);
   U32 best = index[0];
   F32 bestDot = mDot(point[best], v);
   for (U32 i = 1; i < count; i++)
   {
      const F32 d = mDot(point[index[i]], v);
      if (d > bestDot)
      {
         bestDot = d;
         best = index[i];
      }
   }
   return point[best];
}

namespace
{
struct FeatureCase
{
   U32 edgeCount;
   U32 edges[3][2];
   U32 faceCount;
   U32 faces[2][4]; // normal, then three vertices
};

// Whole / first half / twin half, each without and with Split.
const FeatureCase FeatureCases[3][2] = {
    {{3, {{0, 1}, {1, 2}, {1, 3}}, 2, {{0, 0, 1, 3}, {1, 1, 2, 3}}},
     {3, {{0, 1}, {1, 2}, {0, 2}}, 2, {{0, 0, 1, 2}, {1, 0, 2, 3}}}},
    {{1, {{0, 1}}, 1, {{0, 0, 1, 2}}}, {2, {{0, 1}, {1, 2}}, 1, {{0, 0, 1, 2}}}},
    {{2, {{0, 1}, {2, 0}}, 1, {{1, 0, 1, 2}}}, {1, {{0, 1}}, 1, {{1, 0, 1, 2}}}},
};

const FeatureCase& featureCase(const TerrainConvex& c)
{
   const U32 kind = !c.twin ? 0 : c.firstHalf ? 1 : 2;
   return FeatureCases[kind][c.split ? 1 : 0];
}
} // namespace

void TerrainConvex::getFeatures(const MatrixF& mat, const Point3F&, ConvexFeature* feature)
{
   feature->material = 0;
   feature->object = mObject;
   const U32 base = feature->mVertexList.size();
   U32 index[4];
   const U32 count = getVertexIndices(index);
   for (U32 i = 0; i < count; i++)
   {
      Point3F p;
      mat.mulP(point[index[i]], &p);
      feature->mVertexList.push_back(p);
   }
   const FeatureCase& fc = featureCase(*this);
   for (U32 i = 0; i < fc.edgeCount; i++)
   {
      ConvexFeature::Edge edge;
      edge.vertex[0] = base + fc.edges[i][0];
      edge.vertex[1] = base + fc.edges[i][1];
      feature->mEdgeList.push_back(edge);
   }
   for (U32 i = 0; i < fc.faceCount; i++)
   {
      ConvexFeature::Face face;
      face.normal = normal[fc.faces[i][0]];
      for (U32 k = 0; k < 3; k++)
         face.vertex[k] = base + fc.faces[i][1 + k];
      feature->mFaceList.push_back(face);
   }
}

void TerrainConvex::getPolyList(AbstractPolyList* list)
{
   list->setTransform(mObject->getTransform(), mObject->getScale());
   list->setObject(mObject);
   U32 index[4];
   const U32 count = getVertexIndices(index);
   U32 base = 0;
   for (U32 i = 0; i < count; i++)
   {
      const U32 v = list->addPoint(point[index[i]]);
      if (i == 0) base = v;
   }
   const FeatureCase& fc = featureCase(*this);
   for (U32 i = 0; i < fc.faceCount; i++)
   {
      list->begin(0, fc.faces[i][0]);
      for (U32 k = 0; k < 3; k++)
         list->vertex(base + fc.faces[i][1 + k]);
      list->plane(base + fc.faces[i][1], base + fc.faces[i][2], base + fc.faces[i][3]);
      list->end();
   }
}
