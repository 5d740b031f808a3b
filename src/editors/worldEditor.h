#ifndef EDITORS_WORLDEDITOR_H
#define EDITORS_WORLDEDITOR_H

// The in-game editor of placed world objects. It works on the local
// server's objects and copies every change at once onto their client ghosts,
// keeps an ordered selection, picks objects under the mouse by ray, keeps
// undo and redo stacks of placements, copies objects as script text and
// places selections by the drop rule.

#include <string>

#include "collision/collision.h"
#include "dgl/gTexManager.h"
#include "editors/editTSCtrl.h"

class SceneObject;
class SimGroup;
class NetObject;

class WorldEditor : public EditTSCtrl
{
   typedef EditTSCtrl Parent;

public:
   // An ordered list of scene objects with cached centres. Members leave it
   // when they are deleted; with autoSelect the members and their ghosts
   // carry the "selected" flag.
   class Selection : public SimObject
   {
      typedef SimObject Parent;

   public:
      Selection();
      ~Selection() override;

      U32 size() const { return mObjectList.size(); }
      SceneObject* operator[](U32 index) const { return mObjectList[index]; }
      bool objInSet(SceneObject* object) const;
      void addObject(SceneObject* object);
      void removeObject(SceneObject* object);
      void clear();
      void onDeleteNotify(SimObject* object) override;
      void onRemove() override;

      // Means of the members' positions and of their box centres; both zero
      // when empty.
      const Point3F& getCentroid();
      const Point3F& getBoxCentroid();
      void invalidateCentroid() { mCentroidValid = false; }
      // Adds v to every member's position.
      void offset(const Point3F& v);
      void setAutoSelect(bool autoSelect) { mAutoSelect = autoSelect; }

   private:
      void updateCentroid();

      Vector<SceneObject*> mObjectList;
      Point3F mCentroid;
      Point3F mBoxCentroid;
      bool mCentroidValid;
      bool mAutoSelect;
   };

   // A placement kept for undo: the object is looked up again by id.
   struct UndoEntry
   {
      MatrixF transform;
      Point3F scale;
      S32 objectId;
   };
   struct UndoState
   {
      Vector<UndoEntry> entries;
   };

   struct IgnoreClassEntry
   {
      InternedString className = nullptr;
      bool ignore = false;
      // Per-class handle icons; nothing sets them yet.
      TextureRef defaultHandle;
      TextureRef selectHandle;
      TextureRef lockedHandle;
   };

   struct PickResult
   {
      SceneObject* object = nullptr;
      Point3F position{0.0f, 0.0f, 0.0f};
      Point3F normal{0.0f, 0.0f, 0.0f};
   };

   enum DropType
   {
      DropAtOrigin = 0,
      DropAtCamera,
      DropAtCameraWithRot,
      DropBelowCamera,
      DropAtScreenCenter,
      DropAtCentroid,
      DropToGround
   };

   enum Mode
   {
      Move = 0,
      Rotate,
      Scale
   };

   enum CursorSlot
   {
      HandCursor = 0,
      RotateCursor,
      ScaleCursor,
      MoveCursor,
      ArrowCursor,
      DefaultCursor,
      NumCursors
   };

   WorldEditor();
   ~WorldEditor() override;
   DeclareConsoleClass(WorldEditor);
   static void initPersistFields();
   static void consoleInit();

   // Needs the six cursors and the three handle textures.
   bool onAdd() override;
   // Ghosts take their server object's hidden flag.
   void onEditorEnable() override;
   void updateEditorInfo() override;
   void getEditCursor(GuiCursor*& cursor, bool& visible, const EditMouseEvent& event) override;

   // ---- mouse and gizmo ----------------------------------------------------------
   void onEditMouseMove(const EditMouseEvent& event) override;
   void onEditMouseDown(const EditMouseEvent& event) override;
   void onEditMouseDragged(const EditMouseEvent& event) override;
   void onEditMouseUp(const EditMouseEvent& event) override;
   void onEditMouseLeave(const EditMouseEvent& event) override;
   void computeGizmo();
   bool pickGizmo(const EditMouseEvent& event);
   void drawGizmo();
   void drawGizmoLabels();
   S32 getGizmoSelectedAxis() const { return mGizmoSelectedAxis; }
   const Point3F& getGizmoAxis(U32 i) const { return mGizmoAxes[i]; }
   const Point3F& getGizmoCenter() const { return mGizmoCenter; }
   F32 getGizmoProjectedLength() const { return mGizmoProjectedLength; }
   bool isDragSelecting() const { return mDragSelect; }
   const RectI& getDragRect() const { return mDragRect; }
   Selection& getDragSelection() { return mDragSelected; }
   // Face 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z of the largest component.
   static U32 dominantFace(const Point3F& normal);

   // ---- drawing --------------------------------------------------------------------
   void renderEditScene(const RectI& updateRect) override;
   void drawObjectBox(const ColorI& colour, SceneObject* object);
   void drawSelectionBox(Selection& selection);
   void drawScaleFace(const Point3F& normal, SceneObject* object, const ColorI& colour);
   // Lines of constant x and y drawn by the last drawPlane.
   void drawPlane(const Point3F& centre);
   U32 getPlaneLineCount(U32 axis) const { return mPlaneLines[axis]; }
   void drawPaths(SimObject* object);
   void drawPathSpline(SimObject* path);
   // Arrows drawn by the drawPaths of the last frame.
   U32 getPathArrowCount() const { return mPathArrows; }
   void drawScreenObject(SceneObject* object, const Point2I& at);
   // Where the last drawScreenObject put its text.
   const Point2I& getLastTextPosition() const { return mLastTextPosition; }
   void drawMousePopupInfo();
   // The text of the last popup; empty when none was drawn.
   const std::string& getPopupText() const { return mPopupText; }

   // ---- selection and classes --------------------------------------------------
   Selection& getSelection() { return mSelected; }
   bool isClassIgnored(SimObject* object);
   bool isInActiveLayer(SimObject* object);
   void ignoreObjClass(const char* className);
   void clearIgnoreList();
   SimGroup* getLayer() const { return mLayerGroup; }
   void setLayer(SimGroup* group) { mLayerGroup = group; }
   // The selection's live check, for objects' editor drawing (the server
   // object or one of its ghosts).
   static bool isObjectSelected(const SimObject* object);

   // ---- picking and ghosts -----------------------------------------------------
   // The nearest object in the active layer along the event's ray.
   bool pick(const EditMouseEvent& event, PickResult* result);
   // The client ghost of a server object through the local pair; null when
   // it is not ghosted.
   static NetObject* getClientObj(NetObject* object);
   // Copies the placement of every selected object onto its ghost.
   void updateClientTransforms(Selection& selection);

   // Text of objTextFormat for object: $id$, $name$, $class$, $namespace$.
   const char* formatObjectText(const char* format, SimObject* object);

   // ---- undo, copy, paste, drop ------------------------------------------------
   UndoState* makeUndoState(Selection& selection);
   void pushUndoState(Vector<UndoState*>& stack, UndoState* state);
   bool applyUndoState(Vector<UndoState*>& from, Vector<UndoState*>& to);
   void clearUndoStack(Vector<UndoState*>& stack);
   void addUndoState();
   bool undo() { return applyUndoState(mUndoStack, mRedoStack); }
   bool redo() { return applyUndoState(mRedoStack, mUndoStack); }
   const Vector<UndoState*>& getUndoStack() const { return mUndoStack; }
   const Vector<UndoState*>& getRedoStack() const { return mRedoStack; }

   void copySelection();
   void pasteSelection();
   bool canPasteSelection() const { return !mCopyBuffer.empty(); }
   void deleteSelection();
   void dropSelection(Selection& selection);

   Point3F snapToGrid(const Point3F& p) const;
   static F32 snapValue(F32 value, F32 step);

   // ---- console state ----------------------------------------------------------
   S32 getMode() const { return mCurrentMode; }
   void setMode(S32 mode) { mCurrentMode = mode; }
   void redirectConsole(S32 id) { mRedirectId = id; }

   // Script fields.
   bool mIsDirty;
   bool mPlanarMovement;
   S32 mUndoLimit;
   S32 mDropType;
   F32 mProjectDistance;
   bool mBoundingBoxCollision;
   bool mRenderPlane;
   bool mRenderPlaneHashes;
   ColorI mGridColor;
   F32 mPlaneDim;
   Point3F mGridSize;
   bool mRenderPopupBackground;
   ColorI mPopupBackgroundColor;
   ColorI mPopupTextColor;
   ColorI mObjectTextColor;
   bool mObjectsUseBoxCenter;
   S32 mAxisGizmoMaxScreenLen;
   bool mAxisGizmoActive;
   F32 mMouseMoveScale;
   F32 mMouseRotateScale;
   F32 mMouseScaleScale;
   F32 mMinScaleFactor;
   F32 mMaxScaleFactor;
   ColorI mObjSelectColor;
   ColorI mObjMouseOverSelectColor;
   ColorI mObjMouseOverColor;
   bool mShowMousePopupInfo;
   ColorI mDragRectColor;
   bool mRenderObjText;
   bool mRenderObjHandle;
   InternedString mObjTextFormat;
   ColorI mFaceSelectColor;
   bool mRenderSelectionBox;
   ColorI mSelectionBoxColor;
   bool mSelectionLocked;
   bool mSnapToGrid;
   bool mSnapRotations;
   F32 mRotationSnap;
   bool mToggleIgnoreList;
   bool mRenderNav;
   InternedString mSelectHandle;
   InternedString mDefaultHandle;
   InternedString mLockedHandle;

protected:
   bool grabCursors();
   IgnoreClassEntry* findClassEntry(const char* className);
   // The object that receives click and update callbacks.
   SimObject* getRedirectObject();
   void dropToGround(Selection& selection, const Point3F& centre);

   Selection mSelected;
   Selection mDragSelected;
   Vector<UndoState*> mUndoStack;
   Vector<UndoState*> mRedoStack;
   // One script text per copied object, of any length.
   Vector<std::string> mCopyBuffer;
   Vector<IgnoreClassEntry*> mClassList;
   IgnoreClassEntry mDefaultClassEntry;
   SimObjectPtr<SimGroup> mLayerGroup;
   S32 mRedirectId;
   // Cursors are script objects found by name: a script may delete them.
   SimObjectPtr<GuiCursor> mCursors[NumCursors];
   SimObjectPtr<GuiCursor> mCurrentCursor;
   S32 mCurrentMode;
   std::string mObjectText;

   // The mouse press in progress.
   void setModeFromModifiers(U8 modifier);
   void setCursor(CursorSlot slot) { mCurrentCursor = mCursors[slot]; }
   void rotateSelection(const Point3F& rotation, const Point3F& centre);
   void moveStep(const EditMouseEvent& event, bool& keepEvent);
   void scaleStep(const EditMouseEvent& event);
   bool anySelectedLocked();
   // hitInfo with a watch on its object, which may go during a press.
   void setHitInfo(const PickResult& result);

   bool mMouseDown;
   bool mMouseDragged;
   bool mSelectionChangedByClick;
   bool mCtrlAtMouseDown;
   bool mGizmoInUse;
   bool mDragSelect;
   RectI mDragRect;
   Point2I mDragStart;
   PickResult mHitInfo;
   SimObjectPtr<SceneObject> mHitInfoObject;
   SimObjectPtr<SceneObject> mHitObject;
   Point3F mHitOffset;
   Point2I mHitMousePos;
   Point3F mHitCentroid;
   Point3F mHitRotation;
   F32 mLastRotationAngle;
   EditMouseEvent mLastMouseEvent;
   Point3F mGizmoCenter;
   Point3F mGizmoAxes[3];
   F32 mGizmoProjectedLength;
   S32 mGizmoSelectedAxis;

   U32 mPlaneLines[2];
   U32 mPathArrows;
   Point2I mLastTextPosition;
   // While the frame draws every object: the labels drawn so far, which a
   // later one moves down clear of. Null for a label drawn on its own.
   Vector<RectI>* mDrawnLabels = nullptr;
   std::string mPopupText;
};

#endif
