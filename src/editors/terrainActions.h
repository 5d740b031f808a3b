#ifndef EDITORS_TERRAINACTIONS_H
#define EDITORS_TERRAINACTIONS_H

// The terrain editor's editing actions. The editor hands its current action
// a selection (the brush or the current selection), the mouse event, whether
// the selection changed since the last call and the kind of call; the action
// records every point it is about to change in the editor's undo step and
// writes the new values through the editor.

#include "editors/editTSCtrl.h"
#include "editors/filterCurve.h"
#include "math/mPoint.h"

class Selection;
class TerrainEditor;

class TerrainAction
{
public:
   enum Type
   {
      Begin = 0,   // button pressed
      Update = 1,  // brush moved while dragging, or the 30 ms repeat
      End = 2,     // button released
      Process = 3, // console processAction; no mouse data
   };

   explicit TerrainAction(TerrainEditor* editor) : mTerrainEditor(editor) {}
   virtual ~TerrainAction() {}
   virtual const char* getName() = 0;
   virtual void process(Selection* sel, const EditMouseEvent& event, bool selChanged, Type type) = 0;
   virtual bool useMouseBrush() { return true; }

protected:
   TerrainEditor* mTerrainEditor;
};

#define KG_TERRAIN_ACTION(ClassName, actionName)                                                             \
   class ClassName : public TerrainAction                                                                    \
   {                                                                                                         \
   public:                                                                                                   \
      explicit ClassName(TerrainEditor* editor) : TerrainAction(editor) {}                                   \
      const char* getName() override { return actionName; }                                                  \
      void process(Selection* sel, const EditMouseEvent& event, bool selChanged, Type type) override;        \
   };

KG_TERRAIN_ACTION(SelectAction, "select")
KG_TERRAIN_ACTION(PaintMaterialAction, "paintMaterial")
KG_TERRAIN_ACTION(RaiseHeightAction, "raiseHeight")
KG_TERRAIN_ACTION(LowerHeightAction, "lowerHeight")
KG_TERRAIN_ACTION(SetHeightAction, "setHeight")
KG_TERRAIN_ACTION(SetEmptyAction, "setEmpty")
KG_TERRAIN_ACTION(ClearEmptyAction, "clearEmpty")
KG_TERRAIN_ACTION(ScaleHeightAction, "scaleHeight")
KG_TERRAIN_ACTION(FlattenHeightAction, "flattenHeight")
KG_TERRAIN_ACTION(SmoothHeightAction, "smoothHeight")
KG_TERRAIN_ACTION(SetMaterialGroupAction, "setMaterialGroup")
KG_TERRAIN_ACTION(SetModifiedAction, "setModified")
KG_TERRAIN_ACTION(ClearModifiedAction, "clearModified")

#undef KG_TERRAIN_ACTION

class SoftSelectAction : public TerrainAction
{
public:
   explicit SoftSelectAction(TerrainEditor* editor) : TerrainAction(editor) {}
   const char* getName() override { return "softSelect"; }
   void process(Selection* sel, const EditMouseEvent& event, bool selChanged, Type type) override;

private:
   FilterCurve mFilter;
};

class OutlineSelectAction : public TerrainAction
{
public:
   explicit OutlineSelectAction(TerrainEditor* editor) : TerrainAction(editor) {}
   const char* getName() override { return "outlineSelect"; }
   void process(Selection* sel, const EditMouseEvent& event, bool selChanged, Type type) override;
   bool useMouseBrush() override { return false; }

private:
   EditMouseEvent mLastEvent;
};

// Drags heights along a vertical plane facing the camera: the mouse ray's
// height on that plane, less the height where the stroke began, is added
// to each point's starting height times its weight.
class BrushAdjustHeightAction : public TerrainAction
{
public:
   explicit BrushAdjustHeightAction(TerrainEditor* editor) : TerrainAction(editor) {}
   const char* getName() override { return "brushAdjustHeight"; }
   void process(Selection* sel, const EditMouseEvent& event, bool selChanged, Type type) override;

private:
   Point3F mNormal{0.0f, 0.0f, 0.0f};
   F32 mDistance = 0.0f;
   Point3F mTerrainUpVector{0.0f, 0.0f, 1.0f};
   F32 mPreviousZ = 0.0f;
   Point2I mMousePos{0, 0};
   Point2I mLastPos{0, 0};
   // False when no terrain point lay under the mouse at the last Begin: the
   // stroke then has no plane and changes nothing.
   bool mHavePlane = false;
};

// brushAdjustHeight on the editor's current selection, dragged anywhere.
class AdjustHeightAction : public BrushAdjustHeightAction
{
public:
   explicit AdjustHeightAction(TerrainEditor* editor) : BrushAdjustHeightAction(editor) {}
   const char* getName() override { return "adjustHeight"; }
   void process(Selection* sel, const EditMouseEvent& event, bool selChanged, Type type) override;
   bool useMouseBrush() override { return false; }
};

#endif
