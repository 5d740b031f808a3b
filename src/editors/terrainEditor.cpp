/*
 * Runs terrain editing on a server-side TerrainBlock: the control keeps a mouse brush and a
 * default selection of grid points and hands one of them to the current TerrainAction. A mouse
 * press opens an undo step (mUndoSel), runs the action with Begin and starts a chain of events
 * that repeat Update every 30 ms while that press lasts. Drags run Update when the brush reaches a
 * new grid point, and release runs End, files the undo step and rebuilds empty squares. Writes go
 * through setGridHeight and setGridMaterial, which widen a change rectangle that
 * gridUpdateComplete or materialUpdateComplete sends to the terrain and then reset. Undo and redo
 * are stacks of Selections holding earlier GridInfo values, and replaying one pushes the current
 * values onto the other stack.
 */
#include "editors/terrainEditor.h"

#include <cmath>
#include <cstdio>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simEvents.h"
#include "console/simSet.h"
#include "collision/collision.h"
#include "dgl/dgl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTypes.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"
#include "terrain/terrData.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(TerrainEditor);
ConsoleClassDoc(
    TerrainEditor,
    "The terrain editor: a 3D view with a brush that follows the mouse over the mission's terrain. Strokes "
    "raise, lower, set, smooth or paint the terrain under the brush or in the selection, each stroke one "
    "undo step. It works only where one program runs both the server and the client. It needs a GuiCursor "
    "named EditorArrowCursor: without one it is refused when created (\"TerrainEditor::onAdd: failed to load "
    "cursor\").");

namespace
{
// Seven falloff samples that drop by a sixth per step, from 1 at the centre to 0 at the edge. Both
// filter fields start from the same string-table entry.
const char* const DefaultFilter = "1.000000 0.833333 0.666667 0.500000 0.333333 0.166667 0.000000";
// Delay between repeats of a held action. Each tick posts the next one before it runs the action,
// so the chain keeps going until the sequence number changes.
const U32 RepeatMs = 30;

// The repeat of the current action while the button is held, tagged with
// the press it belongs to.
class TerrainProcessActionEvent : public SimEvent
{
public:
   // The sequence is mMouseDownSeq at the moment of the press. Each press and each release
   // increments that counter, which makes older events stale.
   explicit TerrainProcessActionEvent(U32 sequence) : mSequence(sequence) {}
   void process(SimObject* object) override
   {
      // Posted to any other kind of object the event does nothing. processActionTick itself drops
      // events from an earlier press.
      if (TerrainEditor* editor = dynamic_cast<TerrainEditor*>(object)) editor->processActionTick(mSequence);
   }

private:
   U32 mSequence;
};
} // namespace

// The change rectangle starts with its minimum above its maximum, so the update functions skip it
// until a point is written. The select action is current at the start.
TerrainEditor::TerrainEditor()
    : mIsDirty(false), mIsMissionDirty(false), mRenderBorder(true), mBorderHeight(10.0f),
      mBorderFillColor(0, 255, 0, 20), mBorderFrameColor(0, 255, 0, 128), mBorderLineMode(false),
      mSelectionHidden(false), mEnableSoftBrushes(false), mRenderVertexSelection(false),
      mProcessUsesBrush(false), mAdjustHeightVal(10.0f), mSetHeightVal(100.0f), mScaleVal(1.0f),
      mSmoothFactor(0.1f), mMaterialGroup(0), mSoftSelectRadius(50.0f),
      mSoftSelectFilter(gStringTable->insert(DefaultFilter)),
      mSoftSelectDefaultFilter(gStringTable->insert(DefaultFilter)), mAdjustHeightMouseScale(0.1f),
      mPaintMaterial(nullptr), mTerrain(nullptr), mChangeMinX(255), mChangeMinY(255), mChangeMaxX(0),
      mChangeMaxY(0), mMouseDownSeq(0), mMousePos(0.0f, 0.0f, 0.0f), mMouseBrush(nullptr), mBrushSize(1, 1),
      mCurrentAction(nullptr), mActionUsesMouseBrush(true), mInAction(false), mCursorVisible(true), mEmptyFlagsChanged(false), mUndoSel(nullptr)
{
   // The editor owns the brush. setBrushType replaces it and the destructor deletes it.
   mMouseBrush = new BoxBrush(this);
   // List order is the numbering of getActionName.
   mActions.push_back(new SelectAction(this));
   mActions.push_back(new SoftSelectAction(this));
   mActions.push_back(new OutlineSelectAction(this));
   mActions.push_back(new PaintMaterialAction(this));
   mActions.push_back(new RaiseHeightAction(this));
   mActions.push_back(new LowerHeightAction(this));
   mActions.push_back(new SetHeightAction(this));
   mActions.push_back(new SetEmptyAction(this));
   mActions.push_back(new ClearEmptyAction(this));
   mActions.push_back(new ScaleHeightAction(this));
   // The brush and selection variants of adjust-height are separate objects. lookupAction tells
   // them apart only by getName.
   mActions.push_back(new BrushAdjustHeightAction(this));
   mActions.push_back(new AdjustHeightAction(this));
   mActions.push_back(new FlattenHeightAction(this));
   mActions.push_back(new SmoothHeightAction(this));
   mActions.push_back(new SetMaterialGroupAction(this));
   mActions.push_back(new SetModifiedAction(this));
   mActions.push_back(new ClearModifiedAction(this));
   // mActionUsesMouseBrush is a cached copy that drawing and mouse moves read on every call.
   // setAction updates it together with mCurrentAction.
   mCurrentAction = mActions[0];
   mActionUsesMouseBrush = mCurrentAction->useMouseBrush();
}

// The editor owns every action, every undo and redo step, any pending undo step and the base
// material infos, and deletes them all here.
TerrainEditor::~TerrainEditor()
{
   // Detaching first clears the delete notification, so a terrain deleted later does not notify
   // this object.
   setTerrain(nullptr);
   delete mMouseBrush;
   for (TerrainAction* action : mActions)
      delete action;
   clearUndo(mUndo);
   clearUndo(mRedo);
   delete mUndoSel;
   for (BaseMaterialInfo* info : mBaseMaterialInfos)
      delete info;
}

void TerrainEditor::initPersistFields()
{
   // Each field below is a single element (count 1) exposed to script at the member's offset.
   Parent::initPersistFields();
   addGroup("Misc", "Brush actions and drawing of the editor.");
   addField("isDirty", TypeBool, Offset(mIsDirty, TerrainEditor), 1, nullptr,
            "Set when the terrain's heights or materials have changed since the last save.");
   addField("isMissionDirty", TypeBool, Offset(mIsMissionDirty, TerrainEditor), 1, nullptr,
            "Set when an edit has changed what the mission must save as well, such as making terrain squares "
            "empty (holes) or filling them.");
   addField("renderBorder", TypeBool, Offset(mRenderBorder, TerrainEditor), 1, nullptr,
            "Draw the terrain's border walls.");
   addField("borderHeight", TypeF32, Offset(mBorderHeight, TerrainEditor), 1, nullptr,
            "Height in world units of the border walls above the terrain's highest point.");
   addField("borderFillColor", TypeColorI, Offset(mBorderFillColor, TerrainEditor), 1, nullptr,
            "Colour of the border walls (red green blue alpha, 0 to 255).");
   addField("borderFrameColor", TypeColorI, Offset(mBorderFrameColor, TerrainEditor), 1, nullptr,
            "Colour of the border walls' outline, and of the border line in line mode.");
   addField("borderLineMode", TypeBool, Offset(mBorderLineMode, TerrainEditor), 1, nullptr,
            "Draw the border as a line along the terrain's edge instead of walls.");
   addField("selectionHidden", TypeBool, Offset(mSelectionHidden, TerrainEditor), 1, nullptr,
            "Hide the marks of the selected grid points.");
   addField(
       "enableSoftBrushes", TypeBool, Offset(mEnableSoftBrushes, TerrainEditor), 1, nullptr,
       "Weaken the brush towards its edge along softSelectFilter; false gives every point the full effect.");
   addField("renderVertexSelection", TypeBool, Offset(mRenderVertexSelection, TerrainEditor), 1, nullptr,
            "Mark each selected grid point with a small square at its vertex instead of covering its terrain "
            "square.");
   addField("processUsesBrush", TypeBool, Offset(mProcessUsesBrush, TerrainEditor), 1, nullptr,
            "Make processAction work under the brush; false makes it work on the selection, where the raise "
            "and lower actions do nothing (they act only under a brush). Mouse strokes always use the brush.");
   addField("adjustHeightVal", TypeF32, Offset(mAdjustHeightVal, TerrainEditor), 1, nullptr,
            "Strength of the raise and lower actions: each step of a stroke moves the height by a thirtieth "
            "of it, in world units, and no point passes the brush centre's height by more than one step.");
   addField("setHeightVal", TypeF32, Offset(mSetHeightVal, TerrainEditor), 1, nullptr,
            "Height in world units the set-height action gives the terrain.");
   addField("scaleVal", TypeF32, Offset(mScaleVal, TerrainEditor), 1, nullptr,
            "Factor the scale-height action multiplies the heights by.");
   addField("smoothFactor", TypeF32, Offset(mSmoothFactor, TerrainEditor), 1, nullptr,
            "How far each smoothing step pulls heights towards their average, 0 to 1.");
   addField("materialGroup", TypeS32, Offset(mMaterialGroup, TerrainEditor), 1, nullptr,
            "Material group number the set-material-group action writes.");
   addField("softSelectRadius", TypeF32, Offset(mSoftSelectRadius, TerrainEditor), 1, nullptr,
            "Radius in world units of the soft selection around the selected points; 0 for none.");
   addField("softSelectFilter", TypeString, Offset(mSoftSelectFilter, TerrainEditor), 1, nullptr,
            "Falloff of soft brushes and soft selections from centre to edge, as values from 1 to 0.");
   addField("softSelectDefaultFilter", TypeString, Offset(mSoftSelectDefaultFilter, TerrainEditor), 1,
            nullptr, "The falloff softSelectFilter starts with, for scripts that reset it.");
   addField("adjustHeightMouseScale", TypeF32, Offset(mAdjustHeightMouseScale, TerrainEditor), 1, nullptr,
            "Not used; kept so that older editor scripts load.");
   addField("paintMaterial", TypeCaseString, Offset(mPaintMaterial, TerrainEditor), 1, nullptr,
            "Name of the terrain material the paint action applies.");
}

bool TerrainEditor::onAdd()
{
   if (!Parent::onAdd()) return false;
   // Mouse release restores mCurrentCursor to this cursor, so the lookup has to succeed before the
   // control can be used.
   mDefaultCursor = dynamic_cast<GuiCursor*>(Sim::findObject("EditorArrowCursor"));
   if (!mDefaultCursor)
   {
      Con::errorf("TerrainEditor::onAdd: failed to load cursor");
      return false;
   }
   return true;
}

void TerrainEditor::onDeleteNotify(SimObject* object)
{
   Parent::onDeleteNotify(object);
   // setTerrain asked for this notification. Clearing mTerrain makes every null check below stop
   // work instead of reaching a deleted block.
   if (object == mTerrain) mTerrain = nullptr;
}

void TerrainEditor::getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent&)
{
   // Mouse moves hide the cursor while the brush is over terrain and the action uses it, and show
   // it again off terrain.
   cursor = mCurrentCursor;
   visible = mCursorVisible;
}

void TerrainEditor::updateEditorInfo()
{
   char buffer[160];
   // The four numbers are the brush's point count and average height, then the selection's. For
   // example, nine brush points averaging 12.5 and four selected points averaging 30 give "9 12.5
   // 4 30".
   dSprintf(buffer, sizeof(buffer), "%d %g %d %g", S32(mMouseBrush->size()), mMouseBrush->getAvgHeight(),
            S32(mDefaultSel.size()), mDefaultSel.getAvgHeight());
   Con::executef(this, 2, "onGuiUpdate", buffer);
}

// ---- the terrain ------------------------------------------------------------------

void TerrainEditor::setTerrain(TerrainBlock* terrain)
{
   // Clearing the notification on the old block before switching keeps exactly one watched terrain
   // at a time.
   if (terrain == mTerrain) return;
   if (mTerrain) clearNotify(mTerrain);
   mTerrain = terrain;
   if (mTerrain) deleteNotify(mTerrain);
}

void TerrainEditor::attach(const char* name)
{
   // If the mission group is missing, the current terrain stays attached. Every other failure
   // below detaches it.
   SimSet* missionGroup = dynamic_cast<SimSet*>(Sim::findObject("MissionGroup"));
   if (!missionGroup)
   {
      Con::errorf("TerrainEditor::attach: no mission group found");
      return;
   }
   TerrainBlock* terrain = nullptr;
   if (!name)
   {
      // With no name given, the first TerrainBlock in the mission group is taken.
      for (SimSetIterator it(missionGroup); *it; ++it)
         if ((terrain = dynamic_cast<TerrainBlock*>(*it)) != nullptr) break;
      if (!terrain)
      {
         Con::errorf("TerrainEditor::attach: no TerrainBlock objects found!");
         setTerrain(nullptr);
         return;
      }
   }
   else
   {
      terrain = dynamic_cast<TerrainBlock*>(Sim::findObject(name));
      if (!terrain)
      {
         Con::errorf("TerrainEditor::attach: failed to attach to object '%s'", name);
         setTerrain(nullptr);
         return;
      }
   }
   // Edits must go to the server's block. The client's copy is reached through getClientTerrain
   // when materials change.
   if (terrain->isGhost())
   {
      Con::errorf("TerrainEditor::attach: cannot attach to client TerrainBlock");
      setTerrain(nullptr);
      return;
   }
   setTerrain(terrain);
}

TerrainBlock* TerrainEditor::getClientTerrain() const
{
   // Maps the server block to its client ghost. The server's connection to the local client gives
   // the ghost index, and the client's connection to the server resolves it. The result is null
   // unless both connections exist in this program and the block has been ghosted (index 0 or
   // above).
   if (!mTerrain) return nullptr;
   NetConnection* toClient = NetConnection::getLocalClientConnection();
   NetConnection* toServer = NetConnection::getConnectionToServer();
   if (!toClient || !toServer) return nullptr;
   const S32 index = toClient->getGhostIndex(mTerrain);
   if (index < 0) return nullptr;
   return dynamic_cast<TerrainBlock*>(toServer->resolveGhost(index));
}

bool TerrainEditor::checkTerrain(const char* what) const
{
   // Requires both an attached block and its loaded file. The name passed in identifies the
   // console command in the error.
   if (mTerrain && mTerrain->getFile()) return true;
   Con::errorf("TerrainEditor::%s: not attached to a terrain block!", what);
   return false;
}

// ---- grid services ---------------------------------------------------------------

namespace
{
bool onGrid(const Point2I& pos)
{
   // A point is on the grid when both coordinates lie in 0..BlockMask inclusive.
   return pos.x >= 0 && pos.x <= TerrainConst::BlockMask && pos.y >= 0 && pos.y <= TerrainConst::BlockMask;
}
} // namespace

bool TerrainEditor::getGridInfo(const Point2I& pos, GridInfo& info)
{
   // Resetting first makes calls without a terrain return defaults. materialChanged stays at its
   // default, so callers decide whether alphas are replayed.
   info = GridInfo();
   info.pos = pos;
   if (mTerrain && mTerrain->getFile())
   {
      TerrainFile* file = mTerrain->getFile();
      const U32 index = terrIndex(pos.x, pos.y);
      info.material = file->mMaterialMap[index];
      mTerrain->getMaterialAlphas(Point2I(pos.x & TerrainConst::BlockMask, pos.y & TerrainConst::BlockMask),
                                  info.alphas);
      // Heights are stored as fixed point with 32 steps per world unit. For example, a stored 3200
      // reads as 100.0.
      info.height = F32(file->mHeightMap[index]) / 32.0f;
      info.materialGroup = file->mBaseMaterialMap[index];
   }
   // The fields are filled even for points off the grid. The result only reports whether pos is on
   // it.
   return onGrid(pos);
}

void TerrainEditor::setGridInfo(const GridInfo& info)
{
   // Writes height, material and material group, in that order. The caller still has to call
   // gridUpdateComplete or materialUpdateComplete, and flushEmptySquares, before the terrain shows
   // the change.
   if (!mTerrain || !mTerrain->getFile()) return;
   setGridHeight(info.pos, info.height);
   setGridMaterial(info.pos, info.material);
   mTerrain->getFile()->mBaseMaterialMap[terrIndex(info.pos.x, info.pos.y)] = info.materialGroup;
   // Alphas are written back only for records that were taken while repainting, so height-only
   // records leave the blend untouched.
   if (info.materialChanged)
      mTerrain->setMaterialAlphas(
          info.alphas, Point2I(info.pos.x & TerrainConst::BlockMask, info.pos.y & TerrainConst::BlockMask));
}

void TerrainEditor::extendChangeRect(const Point2I& pos)
{
   // The rectangle is kept in masked grid coordinates. For example, after an empty rectangle one
   // point at (10, 20) makes it 10..10 by 20..20.
   const S32 x = pos.x & TerrainConst::BlockMask;
   const S32 y = pos.y & TerrainConst::BlockMask;
   if (x < mChangeMinX) mChangeMinX = x;
   if (y < mChangeMinY) mChangeMinY = y;
   if (x > mChangeMaxX) mChangeMaxX = x;
   if (y > mChangeMaxY) mChangeMaxY = y;
}

void TerrainEditor::resetChangeRect()
{
   // Minimum above maximum marks the rectangle empty, and the next extendChangeRect sets both
   // bounds from its point.
   mChangeMinX = mChangeMinY = 256;
   mChangeMaxX = mChangeMaxY = 0;
}

void TerrainEditor::setGridHeight(const Point2I& pos, F32 height)
{
   if (!mTerrain) return;
   // The point joins the change rectangle before the write. The terrain rebuild waits for
   // gridUpdateComplete so a whole stroke is updated once.
   extendChangeRect(pos);
   mTerrain->setHeight(Point2I(pos.x & TerrainConst::BlockMask, pos.y & TerrainConst::BlockMask), height);
}

void TerrainEditor::setGridMaterial(const Point2I& pos, const SquareMaterial& material)
{
   if (!mTerrain || !mTerrain->getFile()) return;
   SquareMaterial& entry = mTerrain->getFile()->mMaterialMap[terrIndex(pos.x, pos.y)];
   // The XOR is nonzero in the Empty bit only when the old and new squares disagree on being
   // empty. That sets the flag which flushEmptySquares acts on. This method does not widen the
   // change rectangle.
   if ((entry.flags ^ material.flags) & SquareMaterial::Empty) mEmptyFlagsChanged = true;
   entry = material;
}

// x and y are origin plus squareSize times the grid index. z is the stored height / 32, without
// the origin's z. For example, origin (-1024, -1024) with square size 8 maps grid (3, 5) to
// (-1000, -984). Without a terrain it uses origin 0 and square size 1.
bool TerrainEditor::gridToWorld(const Point2I& gPos, Point3F& wPos)
{
   const Point3F origin = mTerrain ? mTerrain->getTransformPosition() : Point3F(0.0f, 0.0f, 0.0f);
   const F32 square = mTerrain ? F32(mTerrain->getSquareSize()) : 1.0f;
   wPos.x = origin.x + square * F32(gPos.x);
   wPos.y = origin.y + square * F32(gPos.y);
   wPos.z =
       mTerrain && mTerrain->getFile() ? F32(mTerrain->getFile()->getHeight(gPos.x, gPos.y)) / 32.0f : 0.0f;
   return onGrid(gPos);
}

bool TerrainEditor::worldToGrid(const Point3F& wPos, Point2I& gPos)
{
   const Point3F origin = mTerrain ? mTerrain->getTransformPosition() : Point3F(0.0f, 0.0f, 0.0f);
   const F32 square = mTerrain ? F32(mTerrain->getSquareSize()) : 1.0f;
   // floor(v + 0.5) rounds to the nearest grid point. With square size 8 and origin 0, x = 12
   // gives 1.5 + 0.5, which is grid 2, while x = 11.9 gives grid 1.
   gPos.x = S32(std::floor((wPos.x - origin.x) / square + 0.5f));
   gPos.y = S32(std::floor((wPos.y - origin.y) / square + 0.5f));
   return onGrid(gPos);
}

bool TerrainEditor::gridPointUnderMouse(const EditMouseEvent& event, Point3F& wPos)
{
   if (!mTerrain) return false;
   // The ray is 1000 units long, so terrain farther away than that counts as a miss.
   const Point3F start = event.pos;
   const Point3F end = event.pos + event.vec * 1000.0f;
   Point3F objStart = start, objEnd = end;
   // The endpoints go through the terrain's getWorldTransform for castRay. info.t is a fraction
   // along the segment, so the hit point is taken on the untransformed segment.
   mTerrain->getWorldTransform().mulP(objStart);
   mTerrain->getWorldTransform().mulP(objEnd);
   RayInfo info;
   if (!mTerrain->castRay(objStart, objEnd, &info)) return false;
   wPos = start + (end - start) * info.t;
   return true;
}

void TerrainEditor::gridUpdateComplete()
{
   // Nothing is sent when no point was written. The reset still runs, so the next batch starts
   // from an empty rectangle.
   if (mTerrain && mChangeMinX <= mChangeMaxX && mChangeMinY <= mChangeMaxY)
      mTerrain->updateGrid(mChangeMinX, mChangeMinY, mChangeMaxX, mChangeMaxY);
   resetChangeRect();
}

void TerrainEditor::materialUpdateComplete()
{
   if (mTerrain && mChangeMinX <= mChangeMaxX && mChangeMinY <= mChangeMaxY)
   {
      // The client ghost rebuilds its blended materials over the same rectangle before the server
      // grid is updated. Without a local client only the server block is updated.
      if (TerrainBlock* client = getClientTerrain())
         client->updateGridMaterials(mChangeMinX, mChangeMinY, mChangeMaxX, mChangeMaxY);
      mTerrain->updateGrid(mChangeMinX, mChangeMinY, mChangeMaxX, mChangeMaxY);
   }
   resetChangeRect();
}

void TerrainEditor::flushEmptySquares()
{
   // The flag is set only by setGridMaterial when an Empty bit flips, so strokes that leave holes
   // alone skip the rebuild.
   if (!mEmptyFlagsChanged || !mTerrain) return;
   mTerrain->rebuildEmptyGrid();
   mTerrain->packEmptySquares();
   mEmptyFlagsChanged = false;
}

// ---- brush, actions, selection ---------------------------------------------------

bool TerrainEditor::setBrushSize(S32 w, S32 h)
{
   // Both dimensions must lie in 1..MaxBrushDim. A rejected size leaves the brush and mBrushSize
   // unchanged.
   if (w < 1 || w > MaxBrushDim || h < 1 || h > MaxBrushDim)
   {
      Con::errorf("TerrainEditor::cSetBrushSize: invalid brush dimension. [1-%d].", S32(MaxBrushDim));
      return false;
   }
   mBrushSize.set(w, h);
   mMouseBrush->setSize(mBrushSize);
   return true;
}

bool TerrainEditor::setBrushType(const char* type)
{
   // Type names are compared case-insensitively. An unknown name returns false and keeps the old
   // brush.
   Brush* brush = nullptr;
   if (!dStricmp(type, "box"))
      brush = new BoxBrush(this);
   else if (!dStricmp(type, "ellipse"))
      brush = new EllipseBrush(this);
   else if (!dStricmp(type, "selection"))
      brush = new SelectionBrush(this);
   if (!brush) return false;
   // The old brush is deleted only after the new one exists, so mMouseBrush is never null here.
   delete mMouseBrush;
   mMouseBrush = brush;
   return true;
}

// Case-insensitive linear search through the action list that returns the first match, or nullptr.
TerrainAction* TerrainEditor::lookupAction(const char* name) const
{
   for (TerrainAction* action : mActions)
      if (!dStricmp(action->getName(), name)) return action;
   return nullptr;
}

bool TerrainEditor::setAction(const char* name)
{
   TerrainAction* action = lookupAction(name);
   // An unknown name leaves both the current action and the cached brush flag unchanged.
   if (!action) return false;
   mCurrentAction = action;
   mActionUsesMouseBrush = action->useMouseBrush();
   return true;
}

void TerrainEditor::resetSelWeights(bool clear)
{
   // Without clear, every point stays selected at full weight and loses its primary mark.
   if (!clear)
   {
      for (GridInfo& info : mDefaultSel)
      {
         info.primarySelect = false;
         info.weight = 1.0f;
      }
      return;
   }
   // With clear, only primary points survive, at weight 1 and still marked primary, so points
   // added by soft selection are dropped.
   Selection primaries;
   for (const GridInfo& info : mDefaultSel)
      if (info.primarySelect)
      {
         GridInfo copy = info;
         copy.weight = 1.0f;
         primaries.add(copy);
      }
   mDefaultSel = primaries;
}

void TerrainEditor::finishUndoSel()
{
   if (!mUndoSel) return;
   // A stroke that recorded nothing leaves no undo entry. A real step clears redo, because those
   // steps start from values the stroke has just overwritten.
   if (mUndoSel->empty())
      delete mUndoSel;
   else
   {
      addUndo(mUndo, mUndoSel);
      clearUndo(mRedo);
   }
   mUndoSel = nullptr;
}

bool TerrainEditor::processAction(const char* name)
{
   if (!checkTerrain("processAction")) return false;
   TerrainAction* action = mCurrentAction;
   if (name)
   {
      action = lookupAction(name);
      if (!action)
      {
         Con::errorf("TerrainEditor::cProcessAction: invalid action name '%s'.", name);
         return false;
      }
   }
   // With an empty selection and no brush there is nothing to change. The call succeeds without
   // opening an undo step.
   if (mDefaultSel.empty() && !mProcessUsesBrush) return true;
   // Any step left open is discarded before the one-shot action opens its own.
   delete mUndoSel;
   mUndoSel = new Selection;
   const EditMouseEvent none;
   // The brush is handed over as a Selection, so actions treat the brush and the selection alike.
   Selection* sel = mProcessUsesBrush ? static_cast<Selection*>(mMouseBrush) : &mDefaultSel;
   // Process carries an empty mouse event and reports the selection as changed, so actions rebuild
   // any state they keep per selection.
   action->process(sel, none, true, TerrainAction::Process);
   flushEmptySquares();
   finishUndoSel();
   return true;
}

// ---- mouse -------------------------------------------------------------------------

void TerrainEditor::onEditMouseDown(const EditMouseEvent& event)
{
   // Without a terrain the press starts no stroke, no undo step and no repeat chain.
   if (!mTerrain) return;
   // Drags are ignored while mInAction is set, so the press clears it.
   mInAction = false;
   // The lock makes drags and the release come to this control even when the mouse leaves it.
   mouseLock();
   // The new number makes repeat events from any earlier press stale.
   mMouseDownSeq++;
   delete mUndoSel;
   mUndoSel = new Selection;
   mCurrentAction->process(mMouseBrush, event, true, TerrainAction::Begin);
   Sim::postEvent(new TerrainProcessActionEvent(mMouseDownSeq), Sim::getCurrentTime() + RepeatMs, this);
}

void TerrainEditor::processActionTick(U32 sequence)
{
   // A stale sequence ends the chain. Release increments the number, so the chain stops at the
   // next tick after the button comes up.
   if (sequence != mMouseDownSeq || !mTerrain) return;
   // Reposting before processing keeps the 30 ms rhythm regardless of how the action returns.
   Sim::postEvent(new TerrainProcessActionEvent(sequence), Sim::getCurrentTime() + RepeatMs, this);
   mCurrentAction->process(mMouseBrush, mLastEditMouseEvent, false, TerrainAction::Update);
}

void TerrainEditor::onEditMouseMove(const EditMouseEvent& event)
{
   if (!mTerrain) return;
   Point3F pos;
   if (gridPointUnderMouse(event, pos))
   {
      // The cursor is hidden only when the current action draws the brush, so outline select and
      // adjust height keep it.
      if (mActionUsesMouseBrush) mCursorVisible = false;
      mMousePos = pos;
      mMouseBrush->setPosition(mMousePos);
   }
   else
   {
      // Off terrain the brush is emptied, so nothing is drawn under it and a stroke over empty
      // space changes nothing.
      mMouseBrush->reset();
      mCursorVisible = true;
   }
}

void TerrainEditor::onEditMouseDragged(const EditMouseEvent& event)
{
   if (!mTerrain || !isFirstResponder() || mInAction) return;
   Point3F pos;
   if (!gridPointUnderMouse(event, pos))
   {
      mMouseBrush->reset();
      return;
   }
   Point2I oldGrid, newGrid;
   // Update runs only when the brush crosses to a new grid point. With square size 8, moving from
   // x = 12 to 15 stays on grid 2 and only moves the brush, while reaching 20 (2.5 rounds to 3)
   // runs the action.
   worldToGrid(mMousePos, oldGrid);
   worldToGrid(pos, newGrid);
   mMousePos = pos;
   mMouseBrush->setPosition(mMousePos);
   if (oldGrid != newGrid) mCurrentAction->process(mMouseBrush, event, true, TerrainAction::Update);
}

void TerrainEditor::onEditMouseUp(const EditMouseEvent& event)
{
   if (!mTerrain || !isFirstResponder()) return;
   mouseUnlock();
   // The increment stops the repeat chain, because its pending event now carries an old number.
   mMouseDownSeq++;
   mCurrentAction->process(mMouseBrush, event, false, TerrainAction::End);
   mCurrentCursor = mDefaultCursor;
   mCursorVisible = true;
   // The undo step is filed before the empty-square rebuild. flushEmptySquares does not touch
   // undo.
   finishUndoSel();
   flushEmptySquares();
}

// ---- undo --------------------------------------------------------------------------

void TerrainEditor::addUndo(Vector<Selection*>& stack, Selection* sel)
{
   // The newest step is at the front. When the size reaches UndoLimit the oldest is deleted, so a
   // stack holds at most UndoLimit - 1 steps.
   stack.push_front(sel);
   if (stack.size() >= UndoLimit)
   {
      delete stack.last();
      stack.pop_back();
   }
   // Every filed step marks the terrain dirty, including steps moved between stacks by undo and
   // redo.
   mIsDirty = true;
}

void TerrainEditor::clearUndo(Vector<Selection*>& stack)
{
   // The stacks own their Selections, so clearing also deletes them.
   for (Selection* sel : stack)
      delete sel;
   stack.clear();
}

// Serves both undo (mUndo to mRedo) and redo (the reverse). The newest step is popped, and for
// each record the current values are read into a new step for the other stack before the record is
// written back. Reading first matters: reading after the write would capture the restored value
// and make the step useless.
void TerrainEditor::processUndo(Vector<Selection*>& src, Vector<Selection*>& dest)
{
   if (src.empty()) return;
   Selection* step = src.first();
   src.pop_front();
   Selection* current = new Selection;
   bool alphas = false;
   for (const GridInfo& record : *step)
   {
      GridInfo now;
      getGridInfo(record.pos, now);
      // Steps that repainted alphas carry them back the other way too.
      now.materialChanged = record.materialChanged;
      current->add(now);
      setGridInfo(record);
      alphas = alphas || record.materialChanged;
   }
   // One update covers heights, flags and the client's blended textures.
   if (alphas)
      materialUpdateComplete();
   else
      gridUpdateComplete();
   // The popped step has been applied and is freed here, and its inverse takes its place on the
   // destination stack.
   delete step;
   addUndo(dest, current);
   // Undoing hole edits flips Empty flags too, so squares are rebuilt here just as at the end of a
   // stroke.
   flushEmptySquares();
}

// ---- drawing ------------------------------------------------------------------------

void TerrainEditor::renderEditScene(const RectI&)
{
   if (!mTerrain || !mTerrain->getFile()) return;
   // The selection is drawn filled and the brush as outlines. The brush is drawn only for actions
   // that use it.
   if (!mSelectionHidden) renderSelection(mDefaultSel, true);
   if (mActionUsesMouseBrush && !mMouseBrush->empty()) renderSelection(*mMouseBrush, false);
   if (mRenderBorder) renderBorder();
}

void TerrainEditor::renderSelection(const Selection& sel, bool filled)
{
   // Builds four vertices per point into one interleaved array and draws from it.
   if (sel.empty()) return;
   struct Vertex
   {
      F32 x, y, z;
      U8 r, g, b, a;
   };
   // Both array pointers use this size as their stride, so the layout must stay three floats
   // followed by four bytes.
   static_assert(sizeof(Vertex) == 16, "one interleaved vertex is 16 bytes");
   Vector<Vertex> vertices;
   vertices.setSize(sel.size() * 4);
   for (U32 i = 0; i < sel.size(); i++)
   {
      const GridInfo& info = sel[i];
      Point3F corners[4];
      // Vertex mode draws a 2 by 2 world-unit square flat at the point's height. Otherwise the
      // quad covers the terrain square from the point to its +1, +1 neighbour and follows the four
      // corner heights.
      if (mRenderVertexSelection)
      {
         Point3F centre;
         gridToWorld(info.pos, centre);
         corners[0] = centre + Point3F(-1.0f, -1.0f, 0.0f);
         corners[1] = centre + Point3F(1.0f, -1.0f, 0.0f);
         corners[2] = centre + Point3F(1.0f, 1.0f, 0.0f);
         corners[3] = centre + Point3F(-1.0f, 1.0f, 0.0f);
      }
      else
      {
         gridToWorld(info.pos, corners[0]);
         gridToWorld(Point2I(info.pos.x + 1, info.pos.y), corners[1]);
         gridToWorld(Point2I(info.pos.x + 1, info.pos.y + 1), corners[2]);
         gridToWorld(Point2I(info.pos.x, info.pos.y + 1), corners[3]);
      }
      // Points off the grid are blue. Weights in 0..1 blend from green at 0 to red at 1, so 0.25
      // gives (0.25, 0.75, 0), and out-of-range weights are pure red.
      ColorF colour(0.0f, 0.0f, 1.0f, 1.0f);
      if (onGrid(info.pos))
      {
         if (info.weight < 0.0f || info.weight > 1.0f)
            colour.set(1.0f, 0.0f, 0.0f, 1.0f);
         else
            colour.set(info.weight, 1.0f - info.weight, 0.0f, 1.0f);
      }
      const ColorI bytes = colour.toColorI();
      for (U32 k = 0; k < 4; k++)
         vertices[i * 4 + k] = Vertex{corners[k].x, corners[k].y, corners[k].z, bytes.red,
                                      bytes.green,  bytes.blue,   bytes.alpha};
   }

   // Locking is used only when compiled vertex arrays are supported and the entry point was
   // loaded.
   const bool lock = gGLState.compiledVertexArraySupported && glLockArraysEXT;
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_COLOR_ARRAY);
   glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &vertices[0].x);
   glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), &vertices[0].r);
   if (lock) glLockArraysEXT(0, GLsizei(vertices.size()));
   glDisable(GL_CULL_FACE);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_DST_ALPHA);
   // Filled quads are drawn with blending. Outlines are drawn after blending is off, one line loop
   // per point over its own four vertices.
   if (filled) glDrawArrays(GL_QUADS, 0, GLsizei(vertices.size()));
   glDisable(GL_BLEND);
   if (!filled)
      for (U32 i = 0; i < sel.size(); i++)
         glDrawArrays(GL_LINE_LOOP, GLint(i * 4), 4);
   if (lock) glUnlockArraysEXT();
   glDisableClientState(GL_COLOR_ARRAY);
   glDisableClientState(GL_VERTEX_ARRAY);
}

namespace
{
// Sets the current GL colour from 0..255 components, alpha included.
void colour(const ColorI& c)
{
   glColor4ub(c.red, c.green, c.blue, c.alpha);
}
} // namespace

void TerrainEditor::renderBorder()
{
   glDisable(GL_CULL_FACE);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   // Line mode walks the perimeter through gridToWorld, so the line follows the terrain heights
   // along all four edges and closes back at (0, 0).
   if (mBorderLineMode)
   {
      colour(mBorderFrameColor);
      glBegin(GL_LINE_STRIP);
      Point3F p;
      auto point = [&](S32 x, S32 y)
      {
         gridToWorld(Point2I(x, y), p);
         glVertex3f(p.x, p.y, p.z);
      };
      for (S32 x = 0; x < 256; x++)
         point(x, 0);
      for (S32 y = 0; y < 256; y++)
         point(256, y);
      for (S32 x = 256; x > 0; x--)
         point(x, 256);
      for (S32 y = 256; y > 0; y--)
         point(0, y);
      point(0, 0);
      glEnd();
   }
   else
   {
      glEnable(GL_DEPTH_TEST);
      F32 lowest = 0.0f, highest = 0.0f;
      mTerrain->getSceneHeightRange(&lowest, &highest);
      // The walls run from z 0 up to the highest terrain point plus borderHeight. For example, a
      // highest point of 120 and a borderHeight of 10 give walls 130 tall.
      const F32 h = highest + mBorderHeight;
      const Point3F origin = mTerrain->getTransformPosition();
      // Each wall spans 256 squares. The four entries are the south, north, west and east sides,
      // each with two corners at the bottom and two at the top.
      const F32 side = 256.0f * F32(mTerrain->getSquareSize());
      const F32 x0 = origin.x, y0 = origin.y, x1 = x0 + side, y1 = y0 + side;
      const Point3F walls[4][4] = {{{x0, y0, 0}, {x1, y0, 0}, {x1, y0, h}, {x0, y0, h}},
                                   {{x0, y1, 0}, {x1, y1, 0}, {x1, y1, h}, {x0, y1, h}},
                                   {{x0, y0, 0}, {x0, y1, 0}, {x0, y1, h}, {x0, y0, h}},
                                   {{x1, y0, 0}, {x1, y1, 0}, {x1, y1, h}, {x1, y0, h}}};
      // The outlines go first in the frame colour, then the translucent fill. Depth testing is on
      // only while the walls are drawn.
      colour(mBorderFrameColor);
      for (const auto& wall : walls)
      {
         glBegin(GL_LINE_LOOP);
         for (const Point3F& c : wall)
            glVertex3f(c.x, c.y, c.z);
         glEnd();
      }
      colour(mBorderFillColor);
      for (const auto& wall : walls)
      {
         glBegin(GL_QUADS);
         for (const Point3F& c : wall)
            glVertex3f(c.x, c.y, c.z);
         glEnd();
      }
      glDisable(GL_DEPTH_TEST);
   }
   glDisable(GL_BLEND);
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(TerrainEditor, onGuiUpdate, "%this, %info", "the editor",
                   "Each time the editor's view draws: %info is \"brush size, brush average height, "
                   "selection size, selection average height\".");
