/*
 * Edits placed scene objects through a selection of server objects, picking them by casting rays
 * into the server container and copying each change onto the matching client ghost, found through
 * the local client and server connections. Selection registers as a SimObject so that it hears
 * when a member is deleted, and it caches its centroids until a member is added, removed or moved.
 * A process-wide list of live editors lets isObjectSelected answer for any object, ghost or server
 * copy. Script is reached through console methods, and the calls back into script are guarded
 * because a script may delete the editor or the objects it works on. Creation fails unless the
 * cursors are found and the three handle images load.
 */
#include "editors/worldEditor.h"

#include <cstring>

#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "game/gameConnection.h"
#include "game/shapeBase/shapeBase.h"
#include "gui/core/guiTypes.h"
#include "interior/interiorInstance.h"
#include "math/mathTypes.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneObject.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(WorldEditor);
ConsoleClassDoc(
    WorldEditor,
    "The in-game editor of placed objects: it selects objects under the mouse, moves, turns and scales them "
    "with handles, copies and pastes them as script, drops new objects by a chosen rule and undoes changes. "
    "It edits the server's objects and copies each change onto their client copies at once. It is refused "
    "when created unless GuiCursors named EditorHandCursor, EditorRotateCursor, EditorMoveCursor, "
    "EditorArrowCursor and DefaultCursor exist and the defaultHandle, selectHandle and lockedHandle images "
    "load (a missing image says nothing).");

namespace
{
// Maps the drop-type values to the names that the dropType field accepts and shows in script.
const EnumValueTable::Value gDropTypeValues[] = {{WorldEditor::DropAtOrigin, "atOrigin"},
                                                 {WorldEditor::DropAtCamera, "atCamera"},
                                                 {WorldEditor::DropAtCameraWithRot, "atCameraRot"},
                                                 {WorldEditor::DropBelowCamera, "belowCamera"},
                                                 {WorldEditor::DropAtScreenCenter, "screenCenter"},
                                                 {WorldEditor::DropAtCentroid, "atCentroid"},
                                                 {WorldEditor::DropToGround, "toGround"}};
// The count must equal the number of entries in gDropTypeValues.
const EnumValueTable gDropTypeTable = {7, gDropTypeValues};

// getMode and setMode use an index into this array as the mode number, so the order must follow
// the mode values, starting from Move.
const char* const gModeNames[] = {"move", "rotate", "scale"};

// Longest token name looked up; a longer one is unknown.
const U32 MaxTokenLength = 63;

// Every live editor, for the selection check of objects' editor drawing.
Vector<WorldEditor*>& liveEditors()
{
   // Built on the first call, so the list exists before the first editor adds itself.
   static Vector<WorldEditor*> editors;
   return editors;
}

// Returns the control object of the local client connection, or null when there is no local
// connection, it is not a GameConnection, or it controls nothing. pick uses it to keep the
// player's own object off the ray.
ShapeBase* localControlObject()
{
   GameConnection* connection = dynamic_cast<GameConnection*>(NetConnection::getLocalClientConnection());
   return connection ? connection->getControlObject() : nullptr;
}

// The world position of the scaled object-box centre.
Point3F objectBoxCenter(SceneObject* object)
{
   const Box3F& box = object->getObjBox();
   const Point3F& scale = object->getScale();
   Point3F sum(0.0f, 0.0f, 0.0f);
   // Bit 2 of corner picks x, bit 1 picks y and bit 0 picks z: corner 5 (binary 101) is (max.x,
   // min.y, max.z). Each corner is scaled in object space and then carried into the world.
   for (U32 corner = 0; corner < 8; corner++)
   {
      Point3F p((corner & 4) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                (corner & 1) ? box.max.z : box.min.z);
      p.x *= scale.x;
      p.y *= scale.y;
      p.z *= scale.z;
      // mulP applies both the rotation and the translation, in place.
      object->getTransform().mulP(p);
      sum += p;
   }
   // The mean of the eight transformed corners is the world centre of the scaled box.
   return sum * 0.125f;
}
} // namespace

// ---- Selection ----------------------------------------------------------------------

WorldEditor::Selection::Selection()
    : mCentroid(0.0f, 0.0f, 0.0f), mBoxCentroid(0.0f, 0.0f, 0.0f), mCentroidValid(false), mAutoSelect(false)
{
   // An id of its own, as the notifications need. The selection is part of
   // its editor: the hold keeps a script that deletes it by id from freeing
   // it, which only unregisters it.
   if (Sim::isActive() && registerObject()) hold();
}

void WorldEditor::Selection::onRemove()
{
   // Unregistering drops the watches on the members: they leave with them.
   clear();
   Parent::onRemove();
}

// clear drops every member, its watch and its selected flags. The object is unregistered only when
// it was added and not yet removed, so a selection already unregistered through onRemove is not
// unregistered twice.
WorldEditor::Selection::~Selection()
{
   clear();
   if (isProperlyAdded() && !isRemoved()) unregisterObject();
}

// This is a linear search. addObject relies on it to keep the members unique.
bool WorldEditor::Selection::objInSet(SceneObject* object) const
{
   for (SceneObject* member : mObjectList)
      if (member == object) return true;
   return false;
}

// A null object or one already present is ignored. Otherwise the cached centroids go stale, the
// member is watched for deletion, and with auto-select both the server object and its client ghost
// are flagged as selected.
void WorldEditor::Selection::addObject(SceneObject* object)
{
   if (!object || objInSet(object)) return;
   mCentroidValid = false;
   mObjectList.push_back(object);
   deleteNotify(object);
   if (mAutoSelect)
   {
      object->setSelected(true);
      if (NetObject* ghost = WorldEditor::getClientObj(object)) ghost->setSelected(true);
   }
}

// Only the first match is removed; there is never more than one, because addObject refuses
// duplicates. An object that is not a member leaves everything as it was.
void WorldEditor::Selection::removeObject(SceneObject* object)
{
   for (U32 i = 0; i < mObjectList.size(); i++)
   {
      if (mObjectList[i] != object) continue;
      mCentroidValid = false;
      mObjectList.erase(i);
      clearNotify(object);
      if (mAutoSelect)
      {
         object->setSelected(false);
         if (NetObject* ghost = WorldEditor::getClientObj(object)) ghost->setSelected(false);
      }
      return;
   }
}

// Each pass removes the current first member, so every member has its watch and flags cleared the
// same way removeObject clears them.
void WorldEditor::Selection::clear()
{
   while (!mObjectList.empty())
      removeObject(mObjectList[0]);
}

// A deleted member is erased without clearNotify and without clearing its own flag, since the
// object is going away; only its ghost is unflagged. A notification for an object that is not a
// member goes on to the parent.
void WorldEditor::Selection::onDeleteNotify(SimObject* object)
{
   for (U32 i = 0; i < mObjectList.size(); i++)
      if (mObjectList[i] == object)
      {
         // The notification is used up already.
         mObjectList.erase(i);
         mCentroidValid = false;
         if (mAutoSelect)
            if (NetObject* ghost = WorldEditor::getClientObj(static_cast<SceneObject*>(object)))
               ghost->setSelected(false);
         return;
      }
   Parent::onDeleteNotify(object);
}

// Both means are rebuilt only when marked stale. An empty selection leaves both at the origin. For
// example, members at (0,0,0) and (4,2,0) give a centroid of (2,1,0).
void WorldEditor::Selection::updateCentroid()
{
   if (mCentroidValid) return;
   mCentroidValid = true;
   mCentroid.set(0.0f, 0.0f, 0.0f);
   mBoxCentroid.set(0.0f, 0.0f, 0.0f);
   if (mObjectList.empty()) return;
   for (SceneObject* object : mObjectList)
   {
      mCentroid += object->getTransformPosition();
      mBoxCentroid += objectBoxCenter(object);
   }
   // Each sum is multiplied by the reciprocal of the member count. The empty case returned
   // earlier, so there is no division by zero.
   const F32 scale = 1.0f / F32(mObjectList.size());
   mCentroid *= scale;
   mBoxCentroid *= scale;
}

const Point3F& WorldEditor::Selection::getCentroid()
{
   updateCentroid();
   return mCentroid;
}

const Point3F& WorldEditor::Selection::getBoxCentroid()
{
   updateCentroid();
   return mBoxCentroid;
}

// Only the server objects move here; their ghosts keep their old place until
// updateClientTransforms copies the transforms across.
void WorldEditor::Selection::offset(const Point3F& v)
{
   for (SceneObject* object : mObjectList)
   {
      MatrixF transform = object->getTransform();
      transform.setPosition(transform.getPosition() + v);
      object->setWorldTransform(transform);
   }
   mCentroidValid = false;
}

// ---- WorldEditor --------------------------------------------------------------------

WorldEditor::WorldEditor()
    : mIsDirty(false), mPlanarMovement(true), mUndoLimit(40), mDropType(DropAtScreenCenter),
      mProjectDistance(2000.0f), mBoundingBoxCollision(true), mRenderPlane(true), mRenderPlaneHashes(true),
      mGridColor(255, 255, 255, 20), mPlaneDim(500.0f), mGridSize(10.0f, 10.0f, 10.0f),
      mRenderPopupBackground(true), mPopupBackgroundColor(100, 100, 100, 255),
      mPopupTextColor(255, 255, 0, 255), mObjectTextColor(255, 255, 255, 255), mObjectsUseBoxCenter(true),
      mAxisGizmoMaxScreenLen(200), mAxisGizmoActive(true), mMouseMoveScale(0.2f), mMouseRotateScale(0.01f),
      mMouseScaleScale(0.01f), mMinScaleFactor(0.1f), mMaxScaleFactor(4000.0f),
      mObjSelectColor(255, 0, 0, 255), mObjMouseOverSelectColor(0, 0, 255, 255),
      mObjMouseOverColor(0, 255, 0, 255), mShowMousePopupInfo(true), mDragRectColor(255, 255, 0, 255),
      mRenderObjText(true), mRenderObjHandle(true), mObjTextFormat(gStringTable->insert("$id$: $name$")),
      mFaceSelectColor(0, 0, 100, 100), mRenderSelectionBox(true), mSelectionBoxColor(255, 255, 0, 255),
      mSelectionLocked(false), mSnapToGrid(false), mSnapRotations(false), mRotationSnap(15.0f),
      mToggleIgnoreList(false), mRenderNav(false),
      mSelectHandle(gStringTable->insert("common/editor/SelectHandle")),
      mDefaultHandle(gStringTable->insert("common/editor/DefaultHandle")),
      mLockedHandle(gStringTable->insert("common/editor/LockedHandle")), mRedirectId(0),
      mCurrentMode(Move), mMouseDown(false), mMouseDragged(false),
      mSelectionChangedByClick(false), mCtrlAtMouseDown(false), mGizmoInUse(false), mDragSelect(false),
      mDragRect(0, 0, 0, 0), mDragStart(0, 0), mHitOffset(0.0f, 0.0f, 0.0f), mHitMousePos(0, 0),
      mHitCentroid(0.0f, 0.0f, 0.0f), mHitRotation(0.0f, 0.0f, 0.0f), mLastRotationAngle(0.0f),
      mGizmoCenter(0.0f, 0.0f, 0.0f), mGizmoProjectedLength(1.0f), mGizmoSelectedAxis(-1), mPathArrows(0),
      mLastTextPosition(0, 0)
{
   // The gizmo axes start as the world x, y and z axes.
   mGizmoAxes[0].set(1.0f, 0.0f, 0.0f);
   mGizmoAxes[1].set(0.0f, 1.0f, 0.0f);
   mGizmoAxes[2].set(0.0f, 0.0f, 1.0f);
   mPlaneLines[0] = mPlaneLines[1] = 0;
   // Members of mSelected get their selected flags (and their ghosts' flags) set. mDragSelected
   // leaves its members' flags untouched.
   mSelected.setAutoSelect(true);
   mDragSelected.setAutoSelect(false);
   // The destructor removes the editor again, so isObjectSelected never visits a destroyed editor.
   liveEditors().push_back(this);
}

// The editor owns its class entries and both undo stacks and frees them here.
WorldEditor::~WorldEditor()
{
   for (U32 i = 0; i < liveEditors().size(); i++)
      if (liveEditors()[i] == this)
      {
         liveEditors().erase(i);
         break;
      }
   for (IgnoreClassEntry* entry : mClassList)
      delete entry;
   mClassList.clear();
   clearUndoStack(mUndoStack);
   clearUndoStack(mRedoStack);
}

void WorldEditor::initPersistFields()
{
   // The parent's fields are added first, so the base class's fields come before this group.
   Parent::initPersistFields();
   addGroup("Misc", "Behaviour and look of the editor.");
   addField("isDirty", TypeBool, Offset(mIsDirty, WorldEditor), 1, nullptr,
            "Set when objects have been changed since the last save.");
   addField("planarMovement", TypeBool, Offset(mPlanarMovement, WorldEditor), 1, nullptr,
            "Drag objects along the horizontal plane through the grabbed point; with Ctrl held, move them up "
            "and down.");
   addField("undoLimit", TypeS32, Offset(mUndoLimit, WorldEditor), 1, nullptr,
            "The undo stack keeps one step fewer than this (1 keeps none); 0 or less keeps every step.");
   addField("dropType", TypeEnum, Offset(mDropType, WorldEditor), 1, &gDropTypeTable,
            "Where new and pasted objects go: atOrigin, atCamera, atCameraRot (turned as the camera), "
            "belowCamera, screenCenter, atCentroid of the selection or toGround.");
   addField("projectDistance", TypeF32, Offset(mProjectDistance, WorldEditor), 1, nullptr,
            "Length in world units of the ray that picks objects and points under the mouse.");
   addField("boundingBoxCollision", TypeBool, Offset(mBoundingBoxCollision, WorldEditor), 1, nullptr,
            "Pick objects by their bounding boxes instead of their shapes.");
   addField("renderPlane", TypeBool, Offset(mRenderPlane, WorldEditor), 1, nullptr,
            "Draw the movement plane under the selection.");
   addField("renderPlaneHashes", TypeBool, Offset(mRenderPlaneHashes, WorldEditor), 1, nullptr,
            "Draw grid lines on the movement plane.");
   addField("gridColor", TypeColorI, Offset(mGridColor, WorldEditor), 1, nullptr,
            "Colour of the movement plane and its grid lines.");
   addField("planeDim", TypeF32, Offset(mPlaneDim, WorldEditor), 1, nullptr,
            "Width of the drawn movement plane, in world units.");
   addField("gridSize", TypePoint3F, Offset(mGridSize, WorldEditor), 1, nullptr,
            "Spacing of the grid (x y z) in world units, for the plane's lines and for snapToGrid.");
   addField("renderPopupBackground", TypeBool, Offset(mRenderPopupBackground, WorldEditor), 1, nullptr,
            "Draw a box behind the information shown while dragging.");
   addField("popupBackgroundColor", TypeColorI, Offset(mPopupBackgroundColor, WorldEditor), 1, nullptr,
            "Colour of the box behind the drag information.");
   addField("popupTextColor", TypeColorI, Offset(mPopupTextColor, WorldEditor), 1, nullptr,
            "Colour of the drag information text.");
   addField("objectTextColor", TypeColorI, Offset(mObjectTextColor, WorldEditor), 1, nullptr,
            "Colour of the labels beside objects.");
   addField("objectsUseBoxCenter", TypeBool, Offset(mObjectsUseBoxCenter, WorldEditor), 1, nullptr,
            "Use the centre of the objects' bounding boxes as their centre instead of their positions.");
   addField("axisGizmoMaxScreenLen", TypeS32, Offset(mAxisGizmoMaxScreenLen, WorldEditor), 1, nullptr,
            "Length in pixels of the axis handles on the screen.");
   addField("axisGizmoActive", TypeBool, Offset(mAxisGizmoActive, WorldEditor), 1, nullptr,
            "Show the axis handles on the selection.");
   addField("mouseMoveScale", TypeF32, Offset(mMouseMoveScale, WorldEditor), 1, nullptr,
            "World units an object moves per pixel of mouse movement when moved along an axis.");
   addField("mouseRotateScale", TypeF32, Offset(mMouseRotateScale, WorldEditor), 1, nullptr,
            "Radians an object turns per pixel of mouse movement.");
   addField("mouseScaleScale", TypeF32, Offset(mMouseScaleScale, WorldEditor), 1, nullptr,
            "Change of scale per unit of mouse movement when scaling.");
   addField("minScaleFactor", TypeF32, Offset(mMinScaleFactor, WorldEditor), 1, nullptr,
            "Smallest scale an object can be given.");
   addField("maxScaleFactor", TypeF32, Offset(mMaxScaleFactor, WorldEditor), 1, nullptr,
            "Largest scale an object can be given.");
   addField("objSelectColor", TypeColorI, Offset(mObjSelectColor, WorldEditor), 1, nullptr,
            "Colour of the boxes round selected objects.");
   addField("objMouseOverSelectColor", TypeColorI, Offset(mObjMouseOverSelectColor, WorldEditor), 1, nullptr,
            "Colour of the box round a selected object under the mouse.");
   addField("objMouseOverColor", TypeColorI, Offset(mObjMouseOverColor, WorldEditor), 1, nullptr,
            "Colour of the box round an unselected object under the mouse.");
   addField("showMousePopupInfo", TypeBool, Offset(mShowMousePopupInfo, WorldEditor), 1, nullptr,
            "Show the position, angle or scale while dragging.");
   addField("dragRectColor", TypeColorI, Offset(mDragRectColor, WorldEditor), 1, nullptr,
            "Colour of the rectangle drawn to select objects by dragging.");
   addField("renderObjText", TypeBool, Offset(mRenderObjText, WorldEditor), 1, nullptr,
            "Show a label beside each object.");
   addField("renderObjHandle", TypeBool, Offset(mRenderObjHandle, WorldEditor), 1, nullptr,
            "Show an icon at each object's position.");
   addField("objTextFormat", TypeString, Offset(mObjTextFormat, WorldEditor), 1, nullptr,
            "Text of the object labels; $id$, $name$ and $class$ are replaced by the object's id, name and "
            "class.");
   addField("faceSelectColor", TypeColorI, Offset(mFaceSelectColor, WorldEditor), 1, nullptr,
            "Colour of the box face under the mouse when scaling.");
   addField("renderSelectionBox", TypeBool, Offset(mRenderSelectionBox, WorldEditor), 1, nullptr,
            "Draw a box round the whole selection.");
   addField("selectionBoxColor", TypeColorI, Offset(mSelectionBoxColor, WorldEditor), 1, nullptr,
            "Colour of the box round the whole selection.");
   addField("selectionLocked", TypeBool, Offset(mSelectionLocked, WorldEditor), 1, nullptr,
            "Keep the selection as it is: clicks and scripts cannot change it.");
   addField("snapToGrid", TypeBool, Offset(mSnapToGrid, WorldEditor), 1, nullptr,
            "Snap moved objects to gridSize.");
   addField("snapRotations", TypeBool, Offset(mSnapRotations, WorldEditor), 1, nullptr,
            "Snap turns to steps of rotationSnap.");
   addField("rotationSnap", TypeF32, Offset(mRotationSnap, WorldEditor), 1, nullptr,
            "Step in degrees of snapped turns.");
   addField("toggleIgnoreList", TypeBool, Offset(mToggleIgnoreList, WorldEditor), 1, nullptr,
            "Turn the list of ignored classes into the list of the only classes that can be picked.");
   addField("renderNav", TypeBool, Offset(mRenderNav, WorldEditor), 1, nullptr,
            "Not used; kept so that older editor scripts load.");
   addField("selectHandle", TypeFilename, Offset(mSelectHandle, WorldEditor), 1, nullptr,
            "Image file of the icon of selected objects.");
   addField("defaultHandle", TypeFilename, Offset(mDefaultHandle, WorldEditor), 1, nullptr,
            "Image file of the icon of objects.");
   addField("lockedHandle", TypeFilename, Offset(mLockedHandle, WorldEditor), 1, nullptr,
            "Image file of the icon of locked objects.");
   endGroup("Misc");
}

void WorldEditor::consoleInit()
{
   // Each editor class binds the far-plane preference as the base does.
   EditTSCtrl::consoleInit();
}

// The table's order must follow the cursor slots: the rotate cursor fills two slots. The first
// lookup that fails stops the whole grab, so the cursors found before it stay stored but onAdd
// fails.
bool WorldEditor::grabCursors()
{
   static const char* const names[NumCursors] = {"EditorHandCursor",   "EditorRotateCursor",
                                                 "EditorRotateCursor", "EditorMoveCursor",
                                                 "EditorArrowCursor",  "DefaultCursor"};
   for (U32 i = 0; i < NumCursors; i++)
   {
      SimObject* object = Sim::findObject(names[i]);
      if (!object)
      {
         Con::typedErrorf(2, "WorldEditor::grabCursors: failed to find cursor '%s'.", names[i]);
         return false;
      }
      // A named object of another class counts as a failure, just as a missing one does.
      GuiCursor* cursor = dynamic_cast<GuiCursor*>(object);
      if (!cursor)
      {
         Con::typedErrorf(2, "WorldEditor::grabCursors: object is not a cursor '%s'.", names[i]);
         return false;
      }
      mCursors[i] = cursor;
   }
   // The editor starts with the default cursor until a mode or a hover changes it.
   mCurrentCursor = mCursors[DefaultCursor];
   return true;
}

// Creation runs in order: the parent, then the cursors, then the three textures. A texture that
// does not load makes the TextureRef false, and the add then fails.
bool WorldEditor::onAdd()
{
   if (!Parent::onAdd()) return false;
   if (!grabCursors()) return false;
   mDefaultClassEntry.defaultHandle = TextureRef(mDefaultHandle, 0, false);
   mDefaultClassEntry.selectHandle = TextureRef(mSelectHandle, 0, false);
   mDefaultClassEntry.lockedHandle = TextureRef(mLockedHandle, 0, false);
   return mDefaultClassEntry.defaultHandle && mDefaultClassEntry.selectHandle &&
          mDefaultClassEntry.lockedHandle;
}

// Walks the whole simulation tree from the root group, descending into every SimGroup, and gives
// each server scene object's client ghost the server object's hidden state.
void WorldEditor::onEditorEnable()
{
   struct Walk
   {
      static void run(SimSet* set)
      {
         for (SimObject* object : *set)
         {
            SceneObject* scene = dynamic_cast<SceneObject*>(object);
            // Ghosts themselves are skipped, so only server objects set the hidden state.
            if (scene && !scene->isGhost())
               if (NetObject* ghost = getClientObj(scene)) ghost->setHidden(scene->isHidden());
            if (SimGroup* group = dynamic_cast<SimGroup*>(object)) run(group);
         }
      }
   };
   if (SimGroup* root = Sim::getRootGroup()) Walk::run(root);
}

// An id of 0 means no redirect. An id that no longer resolves falls back to the editor itself.
SimObject* WorldEditor::getRedirectObject()
{
   if (mRedirectId)
      if (SimObject* object = Sim::findObject(SimObjectId(mRedirectId))) return object;
   return this;
}

void WorldEditor::updateEditorInfo()
{
   Con::executef(getRedirectObject(), 2, "onGuiUpdate", "");
}

// The event is not looked at; the cursor is whichever one mCurrentCursor holds at that moment.
void WorldEditor::getEditCursor(GuiCursor*& cursor, bool& visible, const EditMouseEvent&)
{
   cursor = mCurrentCursor;
   visible = true;
}

// ---- classes and layers -------------------------------------------------------------

WorldEditor::IgnoreClassEntry* WorldEditor::findClassEntry(const char* className)
{
   // A null name finds nothing. Names match without regard to case, so "Item" finds an entry for
   // "item".
   if (!className) return nullptr;
   for (IgnoreClassEntry* entry : mClassList)
      if (!dStricmp(entry->className, className)) return entry;
   return nullptr;
}

// A known class is flagged again; otherwise a new entry with an interned name is added. Entries
// are only deleted by the destructor, and clearIgnoreList just resets their flags.
void WorldEditor::ignoreObjClass(const char* className)
{
   if (IgnoreClassEntry* entry = findClassEntry(className))
   {
      entry->ignore = true;
      return;
   }
   IgnoreClassEntry* entry = new IgnoreClassEntry;
   entry->className = gStringTable->insert(className);
   entry->ignore = true;
   mClassList.push_back(entry);
}

void WorldEditor::clearIgnoreList()
{
   for (IgnoreClassEntry* entry : mClassList)
      entry->ignore = false;
}

// A null object always counts as ignored. With mToggleIgnoreList set, a class that is not listed
// is ignored and a listed one can be picked.
bool WorldEditor::isClassIgnored(SimObject* object)
{
   if (!object) return true;
   IgnoreClassEntry* entry = findClassEntry(object->getClassName());
   const bool listed = entry && entry->ignore;
   // Toggled, the list names the only classes that can be picked.
   return mToggleIgnoreList ? !listed : listed;
}

// No layer set means nothing is in it. The walk goes up through the parents and stops before the
// root group. For an object in B, which is in A, which is in the root, B and A are tested but the
// root never is, so a layer set to the root matches nothing.
bool WorldEditor::isInActiveLayer(SimObject* object)
{
   if (!object || !mLayerGroup) return false;
   SimGroup* group = object->getGroup();
   // The root group (the one without a parent) never counts.
   if (!group || !group->getGroup()) return false;
   while (group->getGroup())
   {
      if (group == mLayerGroup) return true;
      group = group->getGroup();
   }
   return false;
}

// A client ghost is mapped to its server object first, because selections hold server objects. The
// selections of every live editor are searched.
bool WorldEditor::isObjectSelected(const SimObject* object)
{
   if (!object) return false;
   const SimObject* server = object;
   if (const NetObject* net = dynamic_cast<const NetObject*>(object))
      if (net->getServerObject()) server = net->getServerObject();
   for (WorldEditor* editor : liveEditors())
      for (U32 i = 0; i < editor->mSelected.size(); i++)
         if (editor->mSelected[i] == server) return true;
   return false;
}

// ---- picking and ghosts -------------------------------------------------------------

bool WorldEditor::pick(const EditMouseEvent& event, PickResult* result)
{
   // The player's own object is kept off the ray and is turned back on below, on every path out of
   // the loop, since the loop only ever leaves by break.
   ShapeBase* control = localControlObject();
   if (control) control->disableCollision();

   Point3F start = event.pos;
   // The ray runs projectDistance world units along the mouse direction.
   const Point3F end = event.pos + event.vec * mProjectDistance;
   // Each object outside the layer is passed once: two of them on one ray
   // would otherwise restart it from each other for ever.
   Vector<SceneObject*> rejected;
   bool found = false;
   for (;;)
   {
      // Only the object rejected last is made non-colliding during the cast, so the ray can pass
      // it.
      SceneObject* last = rejected.empty() ? nullptr : rejected.last();
      if (last) last->disableCollision();
      RayInfo info;
      // The mask with every bit set tests against objects of any type; boundingBoxCollision
      // chooses box tests or exact ray casts.
      const bool hit = mBoundingBoxCollision ? gServerContainer.collideBox(start, end, 0xFFFFFFFF, &info)
                                             : gServerContainer.castRay(start, end, 0xFFFFFFFF, &info);
      if (last) last->enableCollision();
      if (!hit || !info.object) break;
      if (!isInActiveLayer(info.object))
      {
         bool seen = false;
         for (SceneObject* object : rejected)
            if (object == info.object) seen = true;
         if (seen) break;
         rejected.push_back(info.object);
         // The next cast restarts at the rejected object's position, not at the point the ray hit.
         start = info.object->getTransformPosition();
         continue;
      }
      // A null result lets a caller test for a hit without getting its details.
      if (result)
      {
         result->object = info.object;
         result->position = info.point;
         result->normal = info.normal;
      }
      found = true;
      break;
   }

   if (control) control->enableCollision();
   return found;
}

// Finds the client ghost of a server object by asking the local client connection for the object's
// ghost index and resolving that index on the connection to the server. It returns null when
// either connection is missing or the object is not ghosted.
NetObject* WorldEditor::getClientObj(NetObject* object)
{
   if (!object) return nullptr;
   NetConnection* toServer = NetConnection::getConnectionToServer();
   NetConnection* toClient = NetConnection::getLocalClientConnection();
   if (!toServer || !toClient) return nullptr;
   const S32 index = toClient->getGhostIndex(object);
   if (index < 0) return nullptr;
   return toServer->resolveGhost(index);
}

void WorldEditor::updateClientTransforms(Selection& selection)
{
   for (U32 i = 0; i < selection.size(); i++)
   {
      // SimObjectPtr goes null if its object is deleted, which is what allows the test after the
      // script call below.
      SimObjectPtr<SceneObject> object = selection[i];
      SimObjectPtr<SceneObject> ghost = dynamic_cast<SceneObject*>(getClientObj(object));
      if (!ghost) continue;
      InteriorInstance* interior = dynamic_cast<InteriorInstance*>(ghost.getObject());
      if (interior && !interior->useGLLighting())
      {
         // Until the mission is relit the moved building lights itself.
         interior->setDoesGLLighting(true);
         // The script may delete the object, its ghost or this editor.
         Con::executeFunctionf(1, "onNeedRelight");
         if (isRemoved()) return;
         if (!object || !ghost) continue;
      }
      // Both the transform and the scale are copied, since setWorldTransform does not carry the
      // object's scale.
      ghost->setWorldTransform(object->getTransform());
      ghost->setObjectScale(object->getScale());
   }
}

// The text lives in mObjectText and stays valid until the next call. For example, "$id$: $name$"
// on object 12 named Tree gives "12: Tree", and an unnamed object gives "12: ". Unknown tokens add
// nothing; because "$$" is an empty token, a literal dollar sign cannot be written.
const char* WorldEditor::formatObjectText(const char* format, SimObject* object)
{
   mObjectText.clear();
   if (!format || !object) return mObjectText.c_str();
   for (const char* p = format; *p;)
   {
      if (*p != '$')
      {
         mObjectText += *p++;
         continue;
      }
      const char* close = std::strchr(p + 1, '$');
      // An unclosed token ends the text.
      if (!close) break;
      const std::string token(p + 1, close);
      p = close + 1;
      // A token longer than MaxTokenLength characters is dropped and adds nothing to the text.
      if (token.size() > MaxTokenLength) continue;
      if (!dStricmp(token.c_str(), "id"))
         mObjectText += object->getIdString();
      else if (!dStricmp(token.c_str(), "name"))
      {
         if (object->getName()) mObjectText += object->getName();
      }
      else if (!dStricmp(token.c_str(), "class"))
         mObjectText += object->getClassName();
      else if (!dStricmp(token.c_str(), "namespace"))
      {
         if (object->getNamespace() && object->getNamespace()->mName)
            mObjectText += object->getNamespace()->mName;
      }
   }
   return mObjectText.c_str();
}

// ---- console methods ----------------------------------------------------------------

ConsoleMethod(WorldEditor, ignoreObjClass, void, 3, 0, "(string class_name, ...)")
{
   // Every argument from argv[2] on names a class; the minimum count of 3 means there is at least
   // one.
   for (S32 i = 2; i < argc; i++)
      object->ignoreObjClass(argv[i]);
}

ConsoleMethod(WorldEditor, clearIgnoreList, void, 2, 2,
              "()Empties the list of classes the editor does not select.")
{
   object->clearIgnoreList();
}

ConsoleMethod(WorldEditor, undo, void, 2, 2, "()Undoes the last change.")
{
   object->undo();
}

ConsoleMethod(WorldEditor, redo, void, 2, 2, "()Does the last undone change again.")
{
   object->redo();
}

ConsoleMethod(WorldEditor, clearSelection, void, 2, 2, "()Empties the selection.")
{
   // With the selection locked, nothing happens and no callback is made.
   if (object->mSelectionLocked) return;
   // The script may delete the editor.
   GuiChainHold hold(object);
   // The script hears onClearSelection before the selection is emptied.
   Con::executef(object, 1, "onClearSelection");
   if (hold.isGone()) return;
   object->getSelection().clear();
}

ConsoleMethod(WorldEditor, selectObject, void, 3, 3, "(SceneObject obj)")
{
   if (object->mSelectionLocked) return;
   // An object that is not a SceneObject, or whose class is ignored, is neither selected nor
   // reported to script.
   SceneObject* scene = dynamic_cast<SceneObject*>(Sim::findObject(argv[2]));
   if (!scene || object->isClassIgnored(scene)) return;
   GuiChainHold hold(object);
   Con::executef(object, 2, "onSelect", SimObject::getIdReturnString(scene));
   // The callback may have deleted it, or the editor.
   if (hold.isGone()) return;
   // The object is looked up again by its argument, because the callback may have deleted it.
   scene = dynamic_cast<SceneObject*>(Sim::findObject(argv[2]));
   if (scene) object->getSelection().addObject(scene);
}

ConsoleMethod(WorldEditor, unselectObject, void, 3, 3, "(SceneObject obj)")
{
   if (object->mSelectionLocked) return;
   SceneObject* scene = dynamic_cast<SceneObject*>(Sim::findObject(argv[2]));
   // An object of an ignored class is left in the selection by this call.
   if (!scene || object->isClassIgnored(scene)) return;
   object->getSelection().removeObject(scene);
}

ConsoleMethod(WorldEditor, getSelectionSize, S32, 2, 2, "()Returns the number of selected objects.")
{
   return S32(object->getSelection().size());
}

ConsoleMethod(WorldEditor, getSelectedObject, S32, 3, 3, "(int index)")
{
   // An index that is out of range, including a negative one, is reported as an error and returns
   // -1.
   const S32 index = dAtoi(argv[2]);
   if (index < 0 || index >= S32(object->getSelection().size()))
   {
      Con::errorf("WorldEditor::getSelectedObject: invalid object index");
      return -1;
   }
   return S32(object->getSelection()[U32(index)]->getId());
}

ConsoleMethod(WorldEditor, getSelectionCentroid, const char*, 2, 2,
              "()Returns the centre of the selection as \"x y z\".")
{
   const Point3F& centroid = object->getSelection().getCentroid();
   // The buffer belongs to the console and holds only until a later call reuses it.
   char* buffer = Con::getReturnBuffer(100);
   dSprintf(buffer, 100, "%g %g %g", centroid.x, centroid.y, centroid.z);
   return buffer;
}

ConsoleMethod(WorldEditor, dropSelection, void, 2, 2, "()Drops the selection by the editor's drop type.")
{
   object->dropSelection(object->getSelection());
}

ConsoleMethod(WorldEditor, deleteSelection, void, 2, 2, "()Deletes the selected objects.")
{
   object->deleteSelection();
}

ConsoleMethod(WorldEditor, copySelection, void, 2, 2, "()Copies the selected objects to the copy buffer.")
{
   object->copySelection();
}

ConsoleMethod(WorldEditor, pasteSelection, void, 2, 2, "()Pastes the copy buffer's objects.")
{
   object->pasteSelection();
}

ConsoleMethod(WorldEditor, canPasteSelection, bool, 2, 2,
              "()Returns true when the copy buffer holds objects.")
{
   return object->canPasteSelection();
}

ConsoleMethod(WorldEditor, hideSelection, void, 3, 3, "(bool hide)")
{
   const bool hide = Platform::stringToBool(argv[2]);
   WorldEditor::Selection& selection = object->getSelection();
   // Only members that have a client ghost change; for each of them, both the ghost and the server
   // object get the new hidden state.
   for (U32 i = 0; i < selection.size(); i++)
      if (NetObject* ghost = WorldEditor::getClientObj(selection[i]))
      {
         ghost->setHidden(hide);
         selection[i]->setHidden(hide);
      }
}

ConsoleMethod(WorldEditor, lockSelection, void, 3, 3, "(bool lock)")
{
   const bool lock = Platform::stringToBool(argv[2]);
   WorldEditor::Selection& selection = object->getSelection();
   // Only the server objects get the locked state; their ghosts are not touched.
   for (U32 i = 0; i < selection.size(); i++)
      selection[i]->setLocked(lock);
}

ConsoleMethod(WorldEditor, redirectConsole, void, 3, 3, "( int objID )")
{
   object->redirectConsole(dAtoi(argv[2]));
}

ConsoleMethod(WorldEditor, getMode, const char*, 2, 2,
              "()Returns the gizmo mode: \"move\", \"rotate\" or \"scale\".")
{
   const S32 mode = object->getMode();
   // A mode outside the three names returns an empty string.
   return (mode >= 0 && mode < 3) ? gModeNames[mode] : "";
}

ConsoleMethod(WorldEditor, setMode, void, 3, 3,
              "(string newMode)Sets the mode to one of move, rotate, scale.")
{
   // Names match without regard to case. An unknown name leaves the mode as it was and only gives
   // a warning.
   for (S32 mode = 0; mode < 3; mode++)
      if (!dStricmp(argv[2], gModeNames[mode]))
      {
         object->setMode(mode);
         return;
      }
   Con::warnf("worldEditor.setMode: invalid mode '%s'", argv[2]);
}

ConsoleMethod(WorldEditor, addUndoState, void, 2, 2, "()Saves the selection's transforms as one undo step.")
{
   object->addUndoState();
}

ConsoleMethod(WorldEditor, setLayer, void, 3, 3, "(simgroup) Sets the active base simgroup")
{
   // An argument that does not name a SimGroup is ignored, and the layer stays as it was.
   if (SimGroup* group = dynamic_cast<SimGroup*>(Sim::findObject(argv[2]))) object->setLayer(group);
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(WorldEditor, onGuiUpdate, "%this, %unused",
                   "the redirect object (redirectConsole), else the editor",
                   "Each time the editor's view draws; the text is empty.");
ConsoleCallbackDoc(WorldEditor, onClearSelection, "%this", "the editor",
                   "Before the selection is emptied, unless it is locked: clearSelection, and when a "
                   "drag-selection ends (the objects in the band are then selected one by one).");
ConsoleCallbackDoc(WorldEditor, onSelect, "%this, %object", "the editor",
                   "When an object is added to the selection (clicked, drag-selected, selectObject).");
ConsoleFunctionCallbackDoc(
    onNeedRelight, "",
    "When a building lit by the mission lighting is moved in the editor, or its position, rotation or scale "
    "field changes in the world: it lights itself until the mission is relit.");
