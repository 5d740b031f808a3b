#ifndef EDITORS_TERRAINSELECTION_H
#define EDITORS_TERRAINSELECTION_H

// Sets of terrain grid points for the terrain editor. A GridInfo is a
// snapshot of one point; a Selection keeps them in insertion order with a
// hash index by coordinates; a Brush is a Selection rebuilt around a centre
// point each time it moves.

#include "core/tVector.h"
#include "math/mPoint.h"
#include "platform/types.h"
#include "terrain/terrFile.h"

class TerrainEditor;

struct GridInfo
{
   Point2I pos{0, 0}; // may lie off the 256 x 256 grid; data is read at the coordinates AND 255
   SquareMaterial material{0, 0};
   U8 alphas[TerrainConst::MaterialGroups] = {};
   F32 height = 0.0f; // world units
   U8 materialGroup = 0;
   F32 weight = 1.0f;
   F32 startHeight = 0.0f; // height when a mouse height adjustment began
   bool primarySelect = true;
   bool materialChanged = false;
   S32 next = -1; // hash chain neighbours, record indices
   S32 prev = -1;
};

class Selection : public Vector<GridInfo>
{
public:
   Selection();
   virtual ~Selection() {}

   // False (and no change) when a record of info's point is already there.
   bool add(const GridInfo& info);
   // The last record moves into the freed place.
   bool remove(const GridInfo& info);
   bool get(const Point2I& pos, GridInfo& out) const;
   bool has(const Point2I& pos) const { return find(pos) >= 0; }
   // Overwrites the record of info's point, keeping its chain links.
   bool setInfo(const GridInfo& info);
   // Empties the set; storage is kept.
   void reset();
   F32 getAvgHeight() const;

   // Record index of the point, -1 when absent.
   S32 find(const Point2I& pos) const;
   U32 getBucketCount() const { return mBuckets.size(); }

private:
   U32 bucketOf(const Point2I& pos) const;
   void link(S32 index);
   void growTable();

   Vector<S32> mBuckets; // chain head record per bucket, -1 for none
};

class Brush : public Selection
{
public:
   explicit Brush(TerrainEditor* editor);

   virtual void rebuild() = 0;
   virtual void setSize(const Point2I& size) { mSize = size; }

   void setPosition(const Point2I& gridPos);
   // Through the editor's worldToGrid, on the terrain or not.
   void setPosition(const Point3F& worldPos);
   const Point2I& getPosition() const { return mGridPos; }
   const Point2I& getSize() const { return mSize; }

protected:
   // Empties the records and the index; the points are then appended
   // without entering the index (brushes are only iterated).
   void startRebuild();
   void appendPoint(const Point2I& pos, F32 weight);

   TerrainEditor* mEditor;
   Point2I mSize;
   Point2I mGridPos{0, 0};
};

class BoxBrush : public Brush
{
public:
   explicit BoxBrush(TerrainEditor* editor) : Brush(editor) {}
   void rebuild() override;
};

class EllipseBrush : public Brush
{
public:
   explicit EllipseBrush(TerrainEditor* editor) : Brush(editor) {}
   void rebuild() override;
};

// Takes no points whatever its size: the actions then work on the current
// selection alone.
class SelectionBrush : public Brush
{
public:
   explicit SelectionBrush(TerrainEditor* editor) : Brush(editor) {}
   void rebuild() override { startRebuild(); }
   void setSize(const Point2I&) override {}
};

#endif
