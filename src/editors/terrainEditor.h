#ifndef EDITORS_TERRAINEDITOR_H
#define EDITORS_TERRAINEDITOR_H

// The terrain editor: a 3D view whose brush follows the mouse over the
// mission terrain. Strokes run the current action on the brush or on the
// current selection; every stroke is one undo step. It edits the server's
// TerrainBlock and reads the local client's ghost of it for material work,
// so it runs only where one program hosts both.

#include "core/color.h"
#include "core/stringTable.h"
#include "editors/editTSCtrl.h"
#include "editors/terrainActions.h"
#include "editors/terrainSelection.h"

class GuiCursor;
class TerrainBlock;

class TerrainEditor : public EditTSCtrl
{
   typedef EditTSCtrl Parent;

public:
   enum
   {
      UndoLimit = 20,
      MaxBrushDim = 40,
   };

   TerrainEditor();
   ~TerrainEditor() override;
   DeclareConsoleClass(TerrainEditor);
   static void initPersistFields();

   bool onAdd() override;
   void onDeleteNotify(SimObject* object) override;
   void getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent& event) override;
   void updateEditorInfo() override;
   void renderEditScene(const RectI& updateRect) override;
   void onEditMouseUp(const EditMouseEvent& event) override;
   void onEditMouseDown(const EditMouseEvent& event) override;
   void onEditMouseMove(const EditMouseEvent& event) override;
   void onEditMouseDragged(const EditMouseEvent& event) override;

   // ---- the terrain ---------------------------------------------------------
   // With a null name the first TerrainBlock under "MissionGroup".
   void attach(const char* name);
   void setTerrain(TerrainBlock* terrain);
   TerrainBlock* getTerrain() const { return mTerrain; }
   // The attached block's ghost on the local client, or null.
   TerrainBlock* getClientTerrain() const;

   // ---- grid services (terrain data read and written at the point AND 255) --
   bool getGridInfo(const Point2I& pos, GridInfo& info);
   void setGridInfo(const GridInfo& info);
   void setGridHeight(const Point2I& pos, F32 height);
   void setGridMaterial(const Point2I& pos, const SquareMaterial& material);
   bool gridToWorld(const Point2I& gPos, Point3F& wPos);
   bool worldToGrid(const Point3F& wPos, Point2I& gPos);
   bool gridPointUnderMouse(const EditMouseEvent& event, Point3F& wPos);
   void gridUpdateComplete();
   void materialUpdateComplete();
   void flushEmptySquares();
   void markEmptyFlagsChanged() { mEmptyFlagsChanged = true; }

   // ---- brush, actions, selection ---------------------------------------------
   const Point2I& getBrushSize() const { return mBrushSize; }
   bool setBrushSize(S32 w, S32 h);
   // "box", "ellipse" or "selection", any case; false for other text.
   bool setBrushType(const char* type);
   Brush* getCurrentBrush() const { return mMouseBrush; }
   U32 getNumActions() const { return mActions.size(); }
   TerrainAction* getAction(U32 i) const { return i < mActions.size() ? mActions[i] : nullptr; }
   TerrainAction* lookupAction(const char* name) const;
   TerrainAction* getCurrentAction() const { return mCurrentAction; }
   bool setAction(const char* name);
   Selection* getCurrentSel() { return &mDefaultSel; }
   // Null unless a stroke or a processAction is under way.
   Selection* getUndoSel() const { return mUndoSel; }
   void setBrushLock(bool locked) { mInAction = locked; }
   void resetSelWeights(bool clear);
   // False (and an error) for an unknown name; a null name runs the current action.
   bool processAction(const char* name);

   // ---- undo -----------------------------------------------------------------------
   void addUndo(Vector<Selection*>& stack, Selection* sel);
   void clearUndo(Vector<Selection*>& stack);
   void processUndo(Vector<Selection*>& src, Vector<Selection*>& dest);
   void undo() { processUndo(mUndo, mRedo); }
   void redo() { processUndo(mRedo, mUndo); }
   U32 getUndoCount() const { return mUndo.size(); }
   U32 getRedoCount() const { return mRedo.size(); }
   U32 getMouseDownSeq() const { return mMouseDownSeq; }
   // The 30 ms repeat while the button is held; a stale tag does nothing.
   void processActionTick(U32 sequence);

   // ---- whole map and materials ---------------------------------------------
   void mirrorTerrain(S32 mode);
   void markEmptySquares();
   void clearModifiedFlags();
   void pushBaseMaterialInfo();
   void popBaseMaterialInfo();
   void setLoneBaseMaterial(const char* name);
   U32 getNumTextures() const;
   const char* getTextureName(S32 index) const;
   void setTerrainMaterials(const char* list);
   // Eight lines, one per slot.
   void getTerrainMaterials(char* out, U32 size) const;
   U32 getBaseMaterialStackDepth() const { return mBaseMaterialInfos.size(); }

   // Fails with "TerrainEditor::<what>: not attached to a terrain block!".
   bool checkTerrain(const char* what) const;

   // Script fields.
   bool mIsDirty;
   bool mIsMissionDirty;
   bool mRenderBorder;
   F32 mBorderHeight;
   ColorI mBorderFillColor;
   ColorI mBorderFrameColor;
   bool mBorderLineMode;
   bool mSelectionHidden;
   bool mEnableSoftBrushes;
   bool mRenderVertexSelection;
   bool mProcessUsesBrush;
   F32 mAdjustHeightVal;
   F32 mSetHeightVal;
   F32 mScaleVal;
   F32 mSmoothFactor;
   S32 mMaterialGroup;
   F32 mSoftSelectRadius;
   InternedString mSoftSelectFilter;
   InternedString mSoftSelectDefaultFilter;
   F32 mAdjustHeightMouseScale;
   InternedString mPaintMaterial;

private:
   struct BaseMaterialInfo
   {
      InternedString names[TerrainConst::MaterialGroups];
      U8 baseMaterials[TerrainConst::SquareCount];
   };

   void extendChangeRect(const Point2I& pos);
   void resetChangeRect();
   // The undo selection in progress becomes a step, or is dropped when empty.
   void finishUndoSel();
   void renderSelection(const Selection& sel, bool filled);
   void renderBorder();

   TerrainBlock* mTerrain;
   S32 mChangeMinX, mChangeMinY, mChangeMaxX, mChangeMaxY;
   U32 mMouseDownSeq;
   Point3F mMousePos;
   Brush* mMouseBrush;
   Point2I mBrushSize;
   Vector<TerrainAction*> mActions;
   TerrainAction* mCurrentAction;
   bool mActionUsesMouseBrush;
   Selection mDefaultSel;
   bool mInAction; // brush lock of a mouse height adjustment
   // Cursors are script objects found by name: a script may delete them.
   SimObjectPtr<GuiCursor> mDefaultCursor;
   SimObjectPtr<GuiCursor> mCurrentCursor;
   bool mCursorVisible;
   bool mEmptyFlagsChanged;
   Selection* mUndoSel;
   Vector<Selection*> mUndo;
   Vector<Selection*> mRedo;
   Vector<BaseMaterialInfo*> mBaseMaterialInfos;
};

#endif
