/*
 * Keeps sets of terrain grid points with lookup by coordinates, and builds brush footprints from
 * them. A Selection stores GridInfo records in a vector in insertion order. mBuckets maps a hash
 * of each point to the index of the first record in its chain, and each record's next and prev
 * fields link the other records of that bucket by index, so every move of a record must repair
 * those links. Brushes rebuild their records from the editor's grid data around a centre point,
 * appending without the index, and weight each point through the editor's soft-select filter
 * curve.
 */
#include "editors/terrainSelection.h"

#include <cmath>

#include "editors/filterCurve.h"
#include "editors/terrainEditor.h"

namespace
{
const U32 InitialBuckets = 1024;
} // namespace

// ---- Selection ---------------------------------------------------------------------

Selection::Selection()
{
   mBuckets.setSize(InitialBuckets);
   for (S32& head : mBuckets)
      head = -1;
}

U32 Selection::bucketOf(const Point2I& pos) const
{
   // The fractional part of the scaled distance from an off-grid point;
   // double keeps that fraction exact enough for large tables.
   const F64 dx = F64(pos.x) + 1.3;
   const F64 dy = F64(pos.y) + 3.5;
   const F64 scaled = std::sqrt(dy * dy + dx * dx) * 0.618;
   // Example: (0, 0) is about 3.734 from the offset point; scaled, that is 2.3074, with fraction
   // 0.3074, so it lands in bucket 314 of 1024. Points equally far from the offset point always
   // share a bucket.
   const U32 index = U32((scaled - std::floor(scaled)) * F64(mBuckets.size()));
   // Clamps the rounding case where the fraction times the bucket count reaches the bucket count
   // itself.
   return index < mBuckets.size() ? index : mBuckets.size() - 1;
}

S32 Selection::find(const Point2I& pos) const
{
   for (S32 i = mBuckets[bucketOf(pos)]; i >= 0; i = (*this)[U32(i)].next)
      if ((*this)[U32(i)].pos == pos) return i;
   return -1;
}

void Selection::link(S32 index)
{
   GridInfo& info = (*this)[U32(index)];
   // New records go to the front of their bucket's chain.
   S32& head = mBuckets[bucketOf(info.pos)];
   info.next = head;
   info.prev = -1;
   if (head >= 0) (*this)[U32(head)].prev = index;
   head = index;
}

// The table starts at 1024 buckets and doubles whenever the records
// outnumber the buckets, so chains stay short for full-map selections.
void Selection::growTable()
{
   mBuckets.setSize(mBuckets.size() * 2);
   for (S32& head : mBuckets)
      head = -1;
   // Every record is re-chained under the new bucket count; for example, the 1025th add grows 1024
   // buckets to 2048.
   for (U32 i = 0; i < size(); i++)
      link(S32(i));
}

bool Selection::add(const GridInfo& info)
{
   if (find(info.pos) >= 0) return false;
   // Doubling: full-map selections would otherwise copy the records at
   // every 16th point.
   if (size() == capacity()) reserve(capacity() < 64 ? 64 : capacity() * 2);
   push_back(info);
   link(S32(size() - 1));
   if (size() > mBuckets.size()) growTable();
   return true;
}

bool Selection::remove(const GridInfo& info)
{
   const S32 index = find(info.pos);
   if (index < 0) return false;
   GridInfo& gone = (*this)[U32(index)];
   // The record is unlinked before the last record moves, so the moved record's links already skip
   // it.
   if (gone.prev >= 0)
      (*this)[U32(gone.prev)].next = gone.next;
   else
      mBuckets[bucketOf(gone.pos)] = gone.next;
   if (gone.next >= 0) (*this)[U32(gone.next)].prev = gone.prev;

   const S32 lastIndex = S32(size() - 1);
   if (index != lastIndex)
   {
      // Whatever pointed at the last index, a neighbour or the bucket head, is redirected to index
      // before the copy; pop_back then drops the old slot.
      const GridInfo& moved = last();
      if (moved.prev >= 0)
         (*this)[U32(moved.prev)].next = index;
      else
         mBuckets[bucketOf(moved.pos)] = index;
      if (moved.next >= 0) (*this)[U32(moved.next)].prev = index;
      (*this)[U32(index)] = moved;
   }
   pop_back();
   return true;
}

bool Selection::get(const Point2I& pos, GridInfo& out) const
{
   const S32 index = find(pos);
   if (index < 0) return false;
   out = (*this)[U32(index)];
   return true;
}

bool Selection::setInfo(const GridInfo& info)
{
   const S32 index = find(info.pos);
   if (index < 0) return false;
   GridInfo& record = (*this)[U32(index)];
   const S32 next = record.next;
   const S32 prev = record.prev;
   // The incoming info's next and prev belong to some other set, so the record's own chain links
   // are put back.
   record = info;
   record.next = next;
   record.prev = prev;
   return true;
}

void Selection::reset()
{
   for (S32& head : mBuckets)
      head = -1;
   setSize(0);
}

F32 Selection::getAvgHeight() const
{
   if (empty()) return 0.0f;
   F32 sum = 0.0f;
   for (const GridInfo& info : *this)
      sum += info.height;
   return sum / F32(size());
}

// ---- Brush ---------------------------------------------------------------------------

Brush::Brush(TerrainEditor* editor) : mEditor(editor), mSize(editor->getBrushSize()) {}

void Brush::setPosition(const Point2I& gridPos)
{
   mGridPos = gridPos;
   // Every move rebuilds all the points, so each point's grid data is read again.
   rebuild();
}

void Brush::setPosition(const Point3F& worldPos)
{
   Point2I gridPos;
   mEditor->worldToGrid(worldPos, gridPos);
   setPosition(gridPos);
}

void Brush::startRebuild()
{
   // This also empties the index, which appended points never enter, so find and has report
   // nothing on a brush.
   reset();
}

void Brush::appendPoint(const Point2I& pos, F32 weight)
{
   GridInfo info;
   mEditor->getGridInfo(pos, info);
   info.weight = weight;
   push_back(info);
}

void BoxBrush::rebuild()
{
   startRebuild();
   FilterCurve curve;
   curve.set(mEditor->mSoftSelectFilter);
   // Half-sizes round down: size 5 gives offsets -2..2, and size 4 gives -1..2.
   const S32 hw = (mSize.x - 1) / 2;
   const S32 hh = (mSize.y - 1) / 2;
   // Soft weights need both half-sizes to be nonzero, so a side of 1 or 2 gives every point weight
   // 1.
   const bool soft = mEditor->mEnableSoftBrushes && hw != 0 && hh != 0;
   for (S32 i = 0; i < mSize.x; i++)
      for (S32 j = 0; j < mSize.y; j++)
      {
         F32 weight = 1.0f;
         if (soft)
         {
            // This reduces to |hw - i| / (hw + 0.5), so the value stays below 1 even at the edge:
            // with hw = 2 the outer ring gets 0.8. The larger of the two axis values feeds the
            // curve, which gives square rings of equal weight.
            const F32 fx = F32(std::abs(hw - i)) / F32(hw) * (F32(hw) / (F32(hw) + 0.5f));
            const F32 fy = F32(std::abs(hh - j)) / F32(hh) * (F32(hh) / (F32(hh) + 0.5f));
            weight = curve.getValue(fx > fy ? fx : fy);
         }
         appendPoint(Point2I(mGridPos.x + i - hw, mGridPos.y + j - hh), weight);
      }
}

void EllipseBrush::rebuild()
{
   startRebuild();
   FilterCurve curve;
   curve.set(mEditor->mSoftSelectFilter);
   const F32 cx = F32(mSize.x - 1) * 0.5f;
   const F32 cy = F32(mSize.y - 1) * 0.5f;
   for (S32 i = 0; i < mSize.x; i++)
      for (S32 j = 0; j < mSize.y; j++)
      {
         // ex and ey measure the offset from the centre in half-sizes. With size 5, corner (0, 0)
         // has d = 0.64 + 0.64 = 1.28 and is left out, while (0, 2) has d = 0.64 and stays.
         const F32 ex = (cx - F32(i)) / (F32(mSize.x) * 0.5f);
         const F32 ey = (cy - F32(j)) / (F32(mSize.y) * 0.5f);
         const F32 d = ex * ex + ey * ey;
         if (d > 1.0f) continue;
         // For even sizes the centre falls between points and the float-to-int conversion
         // truncates the position. The soft weight is looked up at the squared distance d.
         appendPoint(Point2I(S32(F32(mGridPos.x + i) - cx), S32(F32(mGridPos.y + j) - cy)),
                     mEditor->mEnableSoftBrushes ? curve.getValue(d) : 1.0f);
      }
}
