/*
 * Terrain editor actions, each reacting to one mouse step with a selection, the event, whether the
 * selection changed and the phase (Begin, Update, End or Process). The selection actions fold
 * points into the editor's current selection; soft selection also adds weighted neighbours through
 * a filter curve. Most editing actions walk the selection and record each point's prior state into
 * the undo selection through record. They then change the point's height, flags, group or material
 * alphas, write it back with setGridInfo, and end with one gridUpdateComplete or
 * materialUpdateComplete call. BrushAdjustHeightAction keeps state from Begin to End: a vertical
 * plane through the point under the mouse, and each point's start height.
 */
#include "editors/terrainActions.h"

#include <cmath>

#include "editors/terrainEditor.h"
#include "gui/core/guiCanvas.h"
#include "math/mPlane.h"
#include "terrain/terrData.h"

namespace
{
// Masks for the event's modifier bits; any set bit of a mask counts as the key being held.
const U8 ShiftKeys = 0x03;
const U8 CtrlKeys = 0x0C;
// Upper clamp for heights set by the brush drag.
const F32 MaxHeight = 2047.0f;

// Adds the point's state before the change to the step in progress; the
// first record of a point in one step wins.
void record(TerrainEditor* editor, const GridInfo& info)
{
   // Without an undo selection nothing is recorded.
   if (Selection* undo = editor->getUndoSel()) undo->add(info);
}
} // namespace

void SelectAction::process(Selection* sel, const EditMouseEvent& event, bool selChanged, Type type)
{
   Selection* current = mTerrainEditor->getCurrentSel();
   // Ignored when sel is the current selection itself, on Process, or when the selection did not
   // change.
   if (sel == current || type == Process || !selChanged) return;
   // With Ctrl held the points are removed instead of added.
   if (event.event.modifier & CtrlKeys)
   {
      for (const GridInfo& info : *sel)
         current->remove(info);
      return;
   }
   for (const GridInfo& info : *sel)
   {
      GridInfo stored;
      // A point already selected keeps the higher of the two weights, and becomes primary if
      // either record is.
      if (current->get(info.pos, stored))
      {
         if (info.primarySelect) stored.primarySelect = true;
         if (info.weight > stored.weight) stored.weight = info.weight;
         current->setInfo(stored);
      }
      else
         current->add(info);
   }
}

void SoftSelectAction::process(Selection* sel, const EditMouseEvent&, bool selChanged, Type type)
{
   TerrainEditor* editor = mTerrainEditor;
   Selection* current = editor->getCurrentSel();
   // The current selection grows while we walk the given one.
   Selection copy;
   if (sel == current)
   {
      copy = *current;
      sel = &copy;
   }
   // The filter is reloaded from the editor on Begin and Process.
   if (type == Begin || type == Process) mFilter.set(editor->mSoftSelectFilter);
   if (!selChanged || editor->mSoftSelectRadius == 0.0f || !editor->getTerrain()) return;

   const F32 squareSize = F32(editor->getTerrain()->getSquareSize());
   // Candidates never leave the grid, so a larger reach changes nothing.
   const F32 reach = editor->mSoftSelectRadius / squareSize;
   // Reach is in grid squares, clamped to -1..256 and then truncated; radius 10 and square size 8
   // give 1.25, so r = 1.
   const S32 r = reach >= 256.0f ? 256 : reach <= -1.0f ? -1 : S32(reach);
   for (const GridInfo& point : *sel)
   {
      GridInfo p = point;
      p.primarySelect = true;
      // Each brush point becomes primary with the filter's value at distance 0; add fails for a
      // point already held, which is then overwritten.
      p.weight = mFilter.getValue(0.0f);
      if (!current->add(p)) current->setInfo(p);

      // Candidates are clipped to the grid on both sides rather than
      // wrapping, so a point near any edge selects only its own side.
      const S32 x0 = getMax(p.pos.x - (r + 1), 0);
      const S32 x1 = getMin(p.pos.x + 2 * (r + 1), S32(TerrainConst::BlockSize));
      const S32 y0 = getMax(p.pos.y - (r + 1), 0);
      const S32 y1 = getMin(p.pos.y + 2 * (r + 1), S32(TerrainConst::BlockSize));
      for (S32 x = x0; x < x1; x++)
         for (S32 y = y0; y < y1; y++)
         {
            const F32 dx = F32(x - p.pos.x), dy = F32(y - p.pos.y);
            const F32 distance = std::sqrt(dx * dx + dy * dy) * squareSize;
            // The window is square; this test keeps only the circle of the soft radius.
            if (distance > editor->mSoftSelectRadius) continue;
            // The filter is read at distance over radius: 0 at the centre, 1 at the rim.
            const F32 w = mFilter.getValue(distance / editor->mSoftSelectRadius);
            GridInfo q;
            if (!current->get(Point2I(x, y), q))
            {
               editor->getGridInfo(Point2I(x, y), q);
               q.weight = w;
               q.primarySelect = false;
               current->add(q);
            }
            else if (!q.primarySelect && w > q.weight)
            {
               // Primary points keep their weight; other known points only ever rise.
               q.weight = w;
               current->setInfo(q);
            }
         }
   }
}

void OutlineSelectAction::process(Selection*, const EditMouseEvent& event, bool, Type type)
{
   // Only Begin acts: without Shift the current selection is cleared first, and the event is kept.
   if (type != Begin) return;
   if (!(event.event.modifier & ShiftKeys)) mTerrainEditor->getCurrentSel()->reset();
   mLastEvent = event;
}

void PaintMaterialAction::process(Selection* sel, const EditMouseEvent&, bool selChanged, Type)
{
   if (!selChanged || !mTerrainEditor->mPaintMaterial) return;
   TerrainBlock* client = mTerrainEditor->getClientTerrain();
   // The paint slot comes from the client terrain; no client or an unknown material means no
   // paint.
   const S32 slot = client ? client->getMaterialAlphaIndex(mTerrainEditor->mPaintMaterial) : -1;
   if (slot < 0) return;
   for (GridInfo& info : *sel)
   {
      // The old alphas go into the step as well, so undo takes the paint off.
      GridInfo before = info;
      before.materialChanged = true;
      record(mTerrainEditor, before);
      info.materialChanged = true;
      // Weights outside 0..1 (a filter may give them) paint fully or not at all.
      const F32 scaled = info.weight * 255.0f;
      // Weight 0.5 scales to 127.
      const U8 d = scaled >= 255.0f ? 255 : scaled > 0.0f ? U8(scaled) : 0;
      if (info.alphas[slot] < d)
      {
         info.alphas[slot] = d;
         // The other alphas share 255 - d in proportion: d 128 with others 100 and 50 gives about
         // 84 and 42.
         U32 others = 0;
         for (S32 i = 0; i < S32(TerrainConst::MaterialGroups); i++)
            if (i != slot) others += info.alphas[i];
         if (others > 0)
            for (S32 i = 0; i < S32(TerrainConst::MaterialGroups); i++)
               if (i != slot) info.alphas[i] = U8(F32(255 - d) / F32(others) * F32(info.alphas[i]));
      }
      mTerrainEditor->setGridInfo(info);
   }
   mTerrainEditor->materialUpdateComplete();
}

namespace
{
F32 brushCentreHeight(TerrainEditor* editor, Brush* brush)
{
   GridInfo centre;
   editor->getGridInfo(brush->getPosition(), centre);
   return centre.height;
}
} // namespace

void RaiseHeightAction::process(Selection* sel, const EditMouseEvent&, bool, Type)
{
   Brush* brush = dynamic_cast<Brush*>(sel);
   if (!brush) return;
   // step is the adjust value over 30, and the ceiling is one step above the brush centre's
   // height. Points below it rise by weight * step but never pass it: adjust 30 and centre 10 give
   // step 1 and ceiling 11, so 10.8 at weight 1 stops at 11.
   const F32 step = mTerrainEditor->mAdjustHeightVal / 30.0f;
   const F32 ceiling = brushCentreHeight(mTerrainEditor, brush) + step;
   for (GridInfo& info : *sel)
   {
      record(mTerrainEditor, info);
      if (info.height < ceiling) info.height = getMin(info.height + info.weight * step, ceiling);
      mTerrainEditor->setGridInfo(info);
   }
   mTerrainEditor->gridUpdateComplete();
}

void LowerHeightAction::process(Selection* sel, const EditMouseEvent&, bool, Type)
{
   Brush* brush = dynamic_cast<Brush*>(sel);
   if (!brush) return;
   const F32 step = mTerrainEditor->mAdjustHeightVal / 30.0f;
   // The floor is one step under the centre, and never below 0.
   const F32 floor = getMax(brushCentreHeight(mTerrainEditor, brush) - step, 0.0f);
   for (GridInfo& info : *sel)
   {
      record(mTerrainEditor, info);
      if (info.height > floor) info.height = getMax(info.height - info.weight * step, floor);
      mTerrainEditor->setGridInfo(info);
   }
   mTerrainEditor->gridUpdateComplete();
}

void SetHeightAction::process(Selection* sel, const EditMouseEvent&, bool selChanged, Type)
{
   if (!selChanged) return;
   for (GridInfo& info : *sel)
   {
      record(mTerrainEditor, info);
      info.height = mTerrainEditor->mSetHeightVal;
      mTerrainEditor->setGridInfo(info);
   }
   mTerrainEditor->gridUpdateComplete();
}

namespace
{
// Sets or clears flag bits of every point's material entry.
void changeFlags(TerrainEditor* editor, Selection* sel, U8 flag, bool set)
{
   for (GridInfo& info : *sel)
   {
      record(editor, info);
      if (set)
         info.material.flags |= flag;
      else
         info.material.flags &= U8(~flag);
      editor->setGridInfo(info);
   }
   editor->gridUpdateComplete();
}
} // namespace

void SetEmptyAction::process(Selection* sel, const EditMouseEvent&, bool selChanged, Type)
{
   if (!selChanged) return;
   // Changing the Empty flag marks the mission dirty; the Modified actions below do not.
   mTerrainEditor->mIsMissionDirty = true;
   changeFlags(mTerrainEditor, sel, SquareMaterial::Empty, true);
}

void ClearEmptyAction::process(Selection* sel, const EditMouseEvent&, bool selChanged, Type)
{
   if (!selChanged) return;
   mTerrainEditor->mIsMissionDirty = true;
   changeFlags(mTerrainEditor, sel, SquareMaterial::Empty, false);
}

void SetModifiedAction::process(Selection* sel, const EditMouseEvent&, bool selChanged, Type)
{
   if (selChanged) changeFlags(mTerrainEditor, sel, SquareMaterial::Modified, true);
}

void ClearModifiedAction::process(Selection* sel, const EditMouseEvent&, bool selChanged, Type)
{
   if (selChanged) changeFlags(mTerrainEditor, sel, SquareMaterial::Modified, false);
}

void ScaleHeightAction::process(Selection* sel, const EditMouseEvent&, bool selChanged, Type)
{
   if (!selChanged) return;
   for (GridInfo& info : *sel)
   {
      record(mTerrainEditor, info);
      info.height *= mTerrainEditor->mScaleVal;
      mTerrainEditor->setGridInfo(info);
   }
   mTerrainEditor->gridUpdateComplete();
}

void SetMaterialGroupAction::process(Selection* sel, const EditMouseEvent&, bool selChanged, Type)
{
   if (!selChanged) return;
   for (GridInfo& info : *sel)
   {
      record(mTerrainEditor, info);
      // The point is also flagged Modified.
      info.material.flags |= SquareMaterial::Modified;
      info.materialGroup = U8(mTerrainEditor->mMaterialGroup);
      mTerrainEditor->setGridInfo(info);
   }
   mTerrainEditor->gridUpdateComplete();
}

void FlattenHeightAction::process(Selection* sel, const EditMouseEvent&, bool selChanged, Type)
{
   if (!selChanged || sel->empty()) return;
   F32 sum = 0.0f;
   U32 primaries = 0;
   for (const GridInfo& info : *sel)
      if (info.primarySelect)
      {
         sum += info.height;
         primaries++;
      }
   // Without a primary point there is no level to flatten to.
   if (primaries == 0) return;
   // Non-primary points move toward the average by their weight: height 10, average 20 and weight
   // 0.5 give 15.
   const F32 avg = sum / F32(primaries);
   for (GridInfo& info : *sel)
   {
      record(mTerrainEditor, info);
      info.height = info.primarySelect ? avg : info.height + (avg - info.height) * info.weight;
      mTerrainEditor->setGridInfo(info);
   }
   mTerrainEditor->gridUpdateComplete();
}

void SmoothHeightAction::process(Selection* sel, const EditMouseEvent&, bool selChanged, Type)
{
   if (!selChanged || sel->empty()) return;
   F32 sum = 0.0f;
   for (const GridInfo& info : *sel)
   {
      // Every point is recorded in this first loop, before any height changes.
      record(mTerrainEditor, info);
      sum += info.height;
   }
   const F32 avg = sum / F32(sel->size());
   F32& factor = mTerrainEditor->mSmoothFactor;
   // The editor's factor is clamped in place to 0..1; each point moves factor * weight of the way
   // to the mean.
   factor = getMax(0.0f, getMin(factor, 1.0f));
   for (GridInfo& info : *sel)
   {
      info.height += factor * (avg - info.height) * info.weight;
      mTerrainEditor->setGridInfo(info);
   }
   mTerrainEditor->gridUpdateComplete();
}

void BrushAdjustHeightAction::process(Selection* sel, const EditMouseEvent& event, bool, Type type)
{
   TerrainEditor* editor = mTerrainEditor;
   TerrainBlock* terrain = editor->getTerrain();
   if (!terrain) return;
   if (type == Begin)
   {
      // Begin locks the brush and the mouse, and remembers the mouse position so End can restore
      // it.
      editor->setBrushLock(true);
      mMousePos = event.event.mousePoint;
      mLastPos = mMousePos;
      if (GuiCanvas* canvas = editor->findCanvas()) canvas->mouseLock(editor);

      mHavePlane = false;
      mTerrainUpVector = terrain->getTransform().getColumn(2);
      const Point3F cameraY = EditTSCtrl::smEditCameraMatrix.getColumn(1);
      // The plane contains the terrain's up axis and the camera's across direction, so it stands
      // upright and faces the camera.
      Point3F across = mCross(cameraY, mTerrainUpVector);
      Point3F hit;
      // No plane without a terrain point under the mouse, nor when the
      // camera looks straight along the up axis.
      if (across.len() < 1e-6f || !editor->gridPointUnderMouse(event, hit)) return;
      across.normalize();
      mNormal = mCross(mTerrainUpVector, across);
      mNormal.normalize();
      // The offset puts the hit on the plane; mPreviousZ is the hit's height along up.
      mDistance = -mDot(mNormal, hit);
      mPreviousZ = mDot(mTerrainUpVector, hit);
      mHavePlane = true;
      for (GridInfo& info : *sel)
      {
         record(editor, info);
         // Start heights are taken once, and every Update sets heights from them rather than from
         // the previous Update.
         info.startHeight = info.height;
      }
   }
   else if (type == Update)
   {
      if (!mHavePlane) return;
      const PlaneF plane(mNormal.x, mNormal.y, mNormal.z, mDistance);
      const Point3F start = event.pos;
      // The mouse ray is cast 1000 units and met with the plane; a NaN t, or one outside ±1e19, is
      // skipped.
      const Point3F end = event.pos + event.vec * 1000.0f;
      const F32 t = plane.intersectSegment(start, end);
      if (!(t > -1e19f && t < 1e19f)) return;
      const Point3F p = start + (end - start) * t;
      // delta is how far the point under the mouse has moved along up since Begin; each point
      // changes by delta * weight, clamped to 0..MaxHeight.
      const F32 delta = mDot(mTerrainUpVector, p) - mPreviousZ;
      for (GridInfo& info : *sel)
      {
         info.height = getMax(0.0f, getMin(delta * info.weight + info.startHeight, MaxHeight));
         editor->setGridHeight(info.pos, info.height);
      }
      editor->gridUpdateComplete();
      mLastPos = event.event.mousePoint;
   }
   else if (type == End)
   {
      if (GuiCanvas* canvas = editor->findCanvas())
      {
         canvas->mouseUnlock(editor);
         // End releases the mouse and puts the cursor back at its Begin position.
         canvas->setCursorPos(mMousePos);
      }
   }
}

void AdjustHeightAction::process(Selection*, const EditMouseEvent& event, bool selChanged, Type type)
{
   // The passed selection is ignored; the editor's current selection is adjusted instead.
   BrushAdjustHeightAction::process(mTerrainEditor->getCurrentSel(), event, selChanged, type);
}
