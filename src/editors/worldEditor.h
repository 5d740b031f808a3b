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
   GuiCursor* mCursors[NumCursors];
   GuiCursor* mCurrentCursor;
   S32 mCurrentMode;
   std::string mObjectText;
};

#endif
