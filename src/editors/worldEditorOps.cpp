// The world editor's operations on the selection as a whole: undo and redo
// of placements, copy and paste as script text, delete, drop and snapping.

#include <cmath>
#include <string>

#include "collision/collision.h"
#include "console/console.h"
#include "core/stream.h"
#include "editors/worldEditor.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneObject.h"

namespace
{
// A write-only stream that appends to a string: copied objects can be of any
// length.
class StringStream : public Stream
{
public:
   explicit StringStream(std::string* text) : mText(text) { setStatus(StatusOk); }
   bool hasCapability(U32 bits) const override { return (bits & ~U32(CanWrite)) == 0; }
   U32 getPosition() const override { return U32(mText->size()); }
   bool setPosition(U32 position) override { return position == mText->size(); }
   U32 getStreamSize() override { return U32(mText->size()); }

protected:
   bool _read(U32, void*) override
   {
      setStatus(StatusNotAllowed);
      return false;
   }
   bool _write(U32 size, const void* buffer) override
   {
      mText->append(static_cast<const char*>(buffer), size);
      return true;
   }

private:
   std::string* mText;
};

const F32 BelowCameraDrop = 15.0f;
const F32 GroundRayReach = 2000.0f;
} // namespace

// ---- undo ---------------------------------------------------------------------------

WorldEditor::UndoState* WorldEditor::makeUndoState(Selection& selection)
{
   UndoState* state = new UndoState;
   for (U32 i = 0; i < selection.size(); i++)
   {
      SceneObject* object = selection[i];
      state->entries.push_back({object->getTransform(), object->getScale(), S32(object->getId())});
   }
   return state;
}

// Pushes the newest state at the front, so first() is always the next one to apply; with a limit
// of 40, the 40th push drops the oldest and leaves 39; any push marks the level dirty.
void WorldEditor::pushUndoState(Vector<UndoState*>& stack, UndoState* state)
{
   stack.push_front(state);
   // The state that reaches the limit goes: the stack keeps limit - 1.
   if (S32(stack.size()) == mUndoLimit)
   {
      delete stack.last();
      stack.pop_back();
   }
   mIsDirty = true;
}

// Takes the newest state from one stack, applies it and files the objects' present transforms and
// scales on the other stack, so undo and redo are the same call with the stacks swapped; returns
// false only when there is nothing to apply.
bool WorldEditor::applyUndoState(Vector<UndoState*>& from, Vector<UndoState*>& to)
{
   if (from.empty()) return false;
   UndoState* state = from.first();
   from.pop_front();

   // What the objects look like now goes to the other stack, so that the
   // opposite step puts it back.
   UndoState* current = new UndoState;
   for (const UndoEntry& entry : state->entries)
   {
      SceneObject* object = dynamic_cast<SceneObject*>(Sim::findObject(SimObjectId(entry.objectId)));
      // Objects deleted since the state was recorded are skipped here and below, so the returned
      // state holds only those still found.
      if (!object) continue;
      current->entries.push_back({object->getTransform(), object->getScale(), entry.objectId});
   }

   for (const UndoEntry& entry : state->entries)
   {
      SceneObject* object = dynamic_cast<SceneObject*>(Sim::findObject(SimObjectId(entry.objectId)));
      if (!object) continue;
      // The client-side copy is moved too, so the view shows the restored placement at once.
      if (SceneObject* ghost = dynamic_cast<SceneObject*>(getClientObj(object)))
      {
         ghost->setWorldTransform(entry.transform);
         ghost->setObjectScale(entry.scale);
      }
      object->setWorldTransform(entry.transform);
      object->setObjectScale(entry.scale);
   }
   delete state;

   pushUndoState(to, current);
   mSelected.invalidateCentroid();
   return true;
}

void WorldEditor::clearUndoStack(Vector<UndoState*>& stack)
{
   for (UndoState* state : stack)
      delete state;
   stack.clear();
}

// A fresh action starts a new branch of history, so every redo state is deleted.
void WorldEditor::addUndoState()
{
   pushUndoState(mUndoStack, makeUndoState(mSelected));
   clearUndoStack(mRedoStack);
}

// ---- copy, paste, delete ----------------------------------------------------------

void WorldEditor::copySelection()
{
   mCopyBuffer.clear();
   for (U32 i = 0; i < mSelected.size(); i++)
   {
      // The "return " prefix makes Con::evaluate hand back the result of the written object's
      // script, which paste then looks up as an object.
      std::string text = "return ";
      StringStream stream(&text);
      mSelected[i]->write(stream, 0, 0);
      mCopyBuffer.push_back(text);
   }
}

void WorldEditor::pasteSelection()
{
   // With the selection locked, pasted objects are still created but are not added, and the drop
   // below moves the locked selection instead.
   if (!mSelectionLocked) mSelected.clear();
   // Evaluating may change the buffer (a script copying again): work on a copy.
   const Vector<std::string> texts = mCopyBuffer;
   for (const std::string& text : texts)
   {
      const char* result = Con::evaluate(text.c_str());
      SceneObject* object = dynamic_cast<SceneObject*>(Sim::findObject(result));
      if (object && !mSelectionLocked) mSelected.addObject(object);
   }
   dropSelection(mSelected);
}

void WorldEditor::deleteSelection()
{
   // An empty selection returns here, leaving the dirty flag as it was.
   if (mSelected.size() == 0) return;
   mIsDirty = true;
   while (mSelected.size() > 0)
   {
      SceneObject* object = mSelected[0];
      const U32 before = mSelected.size();
      object->deleteObject();
      // A member that did not go (or did not tell) must not stop the loop.
      if (mSelected.size() == before && before > 0 && mSelected[0] == object) mSelected.removeObject(object);
   }
}

// ---- drop ---------------------------------------------------------------------------

void WorldEditor::dropToGround(Selection& selection, const Point3F& centre)
{
   for (U32 i = 0; i < selection.size(); i++)
   {
      SceneObject* object = selection[i];
      const Point3F position = object->getTransformPosition();
      // A vertical segment from -2000 to 2000 through the object's x and y, tested against terrain
      // only.
      const Point3F start(position.x, position.y, -GroundRayReach);
      const Point3F end(position.x, position.y, GroundRayReach);
      RayInfo info;
      const bool hit = mBoundingBoxCollision
                           ? gServerContainer.collideBox(start, end, SceneGraph::TerrainObjectType, &info)
                           : gServerContainer.castRay(start, end, SceneGraph::TerrainObjectType, &info);
      // On a hit only the position changes; rotation is kept.
      if (hit)
      {
         MatrixF transform = object->getTransform();
         transform.setPosition(info.point);
         object->setWorldTransform(transform);
      }
      else
         selection.offset(smEditCameraPosition - centre);
   }
}

// Moves the whole selection by one offset chosen by mDropType, measured from its centre, then
// refreshes the cached centroid and the client copies.
void WorldEditor::dropSelection(Selection& selection)
{
   if (selection.size() == 0) return;
   mIsDirty = true;
   const Point3F centre = mObjectsUseBoxCenter ? selection.getBoxCentroid() : selection.getCentroid();
   const Point3F camera = smEditCameraPosition;

   switch (mDropType)
   {
   case DropAtOrigin:
      // Centre at (3, 4, 5) gives an offset of (-3, -4, -5), putting the centre on the origin.
      selection.offset(-centre);
      break;
   case DropAtCamera:
      selection.offset(camera - centre);
      break;
   case DropAtCameraWithRot:
      selection.offset(camera - centre);
      // Each object takes the camera's rotation but keeps the position the offset just gave it.
      for (U32 i = 0; i < selection.size(); i++)
      {
         MatrixF transform = smEditCameraMatrix;
         transform.setPosition(selection[i]->getTransformPosition());
         selection[i]->setWorldTransform(transform);
      }
      break;
   case DropBelowCamera:
      // Camera at (10, 0, 20) puts the centre at (10, 0, 5).
      selection.offset(camera - centre - Point3F(0.0f, 0.0f, BelowCameraDrop));
      break;
   case DropAtScreenCenter:
   {
      const Point2I corner = toScreenPoint(Point2I(0, 0));
      // The middle of this control's extent, in screen coordinates.
      const Point2I middle(corner.x + getExtent().x / 2, corner.y + getExtent().y / 2);
      Point3F world(0.0f, 0.0f, 0.0f);
      screenToWorld(Point3F(F32(middle.x), F32(middle.y), 1.0f), &world);
      EditMouseEvent event;
      event.pos = camera;
      event.vec = world - camera;
      // A near-zero direction is left as is, since normalising it would divide by about zero.
      if (event.vec.len() > 0.0001f) event.vec.normalize();
      PickResult result;
      // Nothing under the screen centre falls back to dropping at the camera.
      if (pick(event, &result))
         selection.offset(result.position - centre);
      else
         selection.offset(camera - centre);
      break;
   }
   case DropAtCentroid:
      // The selection stays where it is.
      break;
   case DropToGround:
      dropToGround(selection, centre);
      break;
   default:
      break;
   }
   // The offsets above moved objects, so the cached centre is stale.
   selection.invalidateCentroid();
   updateClientTransforms(selection);
}

// ---- grid ---------------------------------------------------------------------------

F32 WorldEditor::snapValue(F32 value, F32 step)
{
   // A zero step leaves the value unsnapped, avoiding fmod by zero.
   if (step == 0.0f) return value;
   const F32 remainder = std::fmod(value, step);
   // Rounds to the nearest multiple, away from zero past the half step: value 8, step 5 gives
   // remainder 3, so 8 + 5 - 3 = 10; -8 gives remainder -3, so -8 - 5 + 3 = -10; 7 gives 5; 7.5
   // stays at 5, since exactly half rounds toward zero.
   if (std::fabs(remainder) > step / 2.0f)
      return value < 0.0f ? value - step - remainder : value + step - remainder;
   return value - remainder;
}

Point3F WorldEditor::snapToGrid(const Point3F& p) const
{
   if (!mSnapToGrid) return p;
   // Each axis uses its own step, so a zero grid size on one axis leaves that coordinate
   // untouched.
   return Point3F(snapValue(p.x, mGridSize.x), snapValue(p.y, mGridSize.y), snapValue(p.z, mGridSize.z));
}
