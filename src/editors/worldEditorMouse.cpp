// The world editor's mouse: hover, click and rubber-band selection, and
// dragging the selection to move, turn or scale it, freely or along one axis
// of the axis gizmo.

#include <cmath>

#include "console/console.h"
#include "console/consoleDoc.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "editors/worldEditor.h"
#include "game/gameConnection.h"
#include "game/shapeBase/shapeBase.h"
#include "math/mPlane.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneObject.h"
#include "sim/netConnection.h"

namespace
{
// Each mask holds two bits, and either bit counts as that key being held.
const U8 ShiftBits = 0x03;
const U8 CtrlBits = 0x0C;
const U8 AltBits = 0x30;
const F32 Pi = 3.14159265358979f;

// Returns null when there is no local game connection or it controls nothing. pickGizmo and
// computeGizmo use it as the eye.
ShapeBase* localControl()
{
   GameConnection* connection = dynamic_cast<GameConnection*>(NetConnection::getLocalClientConnection());
   return connection ? connection->getControlObject() : nullptr;
}

// World-to-object rotation of a transform (its inverse without translation).
MatrixF worldToObjectRotation(const SceneObject* object)
{
   // The translation is zeroed before the inverse, so the result is a pure rotation and mulV with
   // it maps world directions into object axes.
   MatrixF rotation = object->getTransform();
   rotation.setPosition(Point3F(0.0f, 0.0f, 0.0f));
   rotation.inverse();
   return rotation;
}

MatrixF objectToWorldRotation(const SceneObject* object)
{
   MatrixF rotation = object->getTransform();
   rotation.setPosition(Point3F(0.0f, 0.0f, 0.0f));
   return rotation;
}

// Rejects offsets and scales made non-finite by division by a near-zero value.
bool finite3(const Point3F& p)
{
   return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Axis 0 is x, axis 1 is y, and any other value is z.
F32& component(Point3F& p, S32 axis)
{
   return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}

F32 component(const Point3F& p, S32 axis)
{
   return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}
} // namespace

// Ties go to x, then y. So (1, 1, 0) gives 1 (+x), (0, -1, -1) gives 2 (-y), and the zero vector
// gives 1.
U32 WorldEditor::dominantFace(const Point3F& n)
{
   const F32 ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
   if (ax >= ay && ax >= az) return n.x < 0.0f ? 0 : 1;
   if (ay >= az) return n.y < 0.0f ? 2 : 3;
   return n.z < 0.0f ? 4 : 5;
}

// Alt alone selects Rotate, Alt with Ctrl selects Scale, and everything else is Move. Ctrl alone
// stays in Move, where moveStep uses it for vertical moves.
void WorldEditor::setModeFromModifiers(U8 modifier)
{
   if (modifier & AltBits)
      mCurrentMode = (modifier & CtrlBits) ? Scale : Rotate;
   else
      mCurrentMode = Move;
}

// A single locked member blocks every drag of the selection.
bool WorldEditor::anySelectedLocked()
{
   for (U32 i = 0; i < mSelected.size(); i++)
      if (mSelected[i]->isLocked()) return true;
   return false;
}

// mHitInfoObject watches the object, so it reads null after the object is deleted, while
// mHitInfo.object would still hold the old pointer.
void WorldEditor::setHitInfo(const PickResult& result)
{
   mHitInfo = result;
   mHitInfoObject = result.object;
}

// ---- hover, press, release ----------------------------------------------------------

void WorldEditor::onEditMouseMove(const EditMouseEvent& event)
{
   // Hover clears the hit info on every move, and the gizmo wins over objects. mHitObject is
   // copied from the watched pointer at the end, so it is null when the gizmo is under the mouse.
   setModeFromModifiers(event.event.modifier);
   setCursor(ArrowCursor);
   setHitInfo(PickResult());
   mGizmoInUse = false;

   PickResult result;
   if (pickGizmo(event))
   {
      setCursor(HandCursor);
      mGizmoInUse = true;
      mHitMousePos = event.event.mousePoint;
      mHitCentroid = mSelected.getCentroid();
      // mSelected[0] exists here because pickGizmo returns false for an empty selection.
      mHitRotation = mSelected[0]->getTransform().toEuler();
   }
   else if (pick(event, &result) && !isClassIgnored(result.object))
   {
      setCursor(HandCursor);
      setHitInfo(result);
   }
   mHitObject = mHitInfoObject;
   mLastMouseEvent = event;
}

void WorldEditor::onEditMouseDown(const EditMouseEvent& event)
{
   mLastRotationAngle = 0.0f;
   mMouseDown = true;
   mMouseDragged = false;
   // The mouse stays locked until onEditMouseUp.
   mouseLock();
   const U8 modifier = event.event.modifier;
   // Ctrl is read at the press, and moveStep uses this value rather than the modifiers during the
   // drag.
   mCtrlAtMouseDown = (modifier & CtrlBits) != 0;
   setModeFromModifiers(modifier);
   mGizmoInUse = false;
   mSelectionChangedByClick = false;

   PickResult result;
   if (pickGizmo(event))
   {
      mGizmoInUse = true;
      mHitMousePos = event.event.mousePoint;
      mHitCentroid = mSelected.getCentroid();
      mHitRotation = mSelected[0]->getTransform().toEuler();
      mHitObject = mSelected[0];
   }
   else if (pick(event, &result) && !isClassIgnored(result.object))
   {
      // The watch tells whether the object survived the script callbacks, and the id text is taken
      // while it surely exists.
      SimObjectPtr<SceneObject> hit = result.object;
      const char* id = SimObject::getIdReturnString(result.object);
      // The callbacks may delete the editor itself (input holds it): it
      // stops there.
      if (!mSelectionLocked)
      {
         // Shift toggles membership. A plain click on an unselected object replaces the selection.
         // A plain click on a selected object keeps the selection, so a drag moves all of it. A
         // changed selection blocks dragging for the rest of the press.
         if (modifier & ShiftBits)
         {
            mSelectionChangedByClick = true;
            if (mSelected.objInSet(result.object))
            {
               mSelected.removeObject(result.object);
               Con::executef(this, 2, "onUnSelect", id);
            }
            else
            {
               mSelected.addObject(result.object);
               Con::executef(this, 2, "onSelect", id);
            }
         }
         else if (!mSelected.objInSet(result.object))
         {
            mSelectionChangedByClick = true;
            mSelected.clear();
            mSelected.addObject(result.object);
            Con::executef(this, 2, "onSelect", id);
         }
         if (isRemoved()) return;
      }
      // Any click count above 1 sends onDblClick instead of onClick.
      Con::executef(getRedirectObject(), 2, event.event.mouseClickCount > 1 ? "onDblClick" : "onClick", id);
      if (isRemoved()) return;

      // A callback may have deleted the object.
      if (hit)
      {
         setHitInfo(result);
         mHitObject = hit;
         // The pick point's offset from the centroid, so a move keeps that point under the cursor.
         // With the centroid at (0, 0, 0) and the hit at (1, 0, 2), a free move that picks (5, 5,
         // 2) offsets the selection by (4, 5, 0).
         mHitOffset = result.position - mSelected.getCentroid();
         mHitRotation = hit->getTransform().toEuler();
         mHitMousePos = event.event.mousePoint;
         mHitCentroid = mSelected.getCentroid();
      }
      else
      {
         setHitInfo(PickResult());
         mHitObject = nullptr;
      }
   }
   else if (!mSelectionLocked)
   {
      // A press on empty space starts a rubber band. Without Shift the selection is cleared at
      // once.
      if (!(modifier & ShiftBits)) mSelected.clear();
      mDragSelect = true;
      mDragSelected.clear();
      mDragRect = RectI(event.event.mousePoint, Point2I(0, 0));
      mDragStart = event.event.mousePoint;
   }
   mLastMouseEvent = event;
}

void WorldEditor::onEditMouseUp(const EditMouseEvent& event)
{
   mMouseDown = false;
   mGizmoInUse = false;

   if (mDragSelect)
   {
      mDragSelect = false;
      if (!mSelectionLocked)
      {
         // Scripts hear onClearSelection before the selection is emptied and refilled from the
         // band.
         Con::executef(this, 1, "onClearSelection");
         if (isRemoved()) return;
         mSelected.clear();
      }
      // The callbacks may delete members, or the editor: take the list first.
      Vector<SimObjectPtr<SceneObject>> band;
      for (U32 i = 0; i < mDragSelected.size(); i++)
         band.push_back(mDragSelected[i]);
      mDragSelected.clear();
      for (SimObjectPtr<SceneObject>& object : band)
      {
         if (!object) continue;
         Con::executef(this, 2, "onSelect", SimObject::getIdReturnString(object));
         if (isRemoved()) return;
         // Checked again because the onSelect callback may have deleted the object.
         if (object) mSelected.addObject(object);
      }
      // onClick names the first selected object.
      if (mSelected.size() > 0)
         Con::executef(getRedirectObject(), 2, "onClick", SimObject::getIdReturnString(mSelected[0]));
   }
   else
   {
      // After a click or a move, the press's object gets inspectPostApply.
      if (mHitInfoObject) mHitInfoObject->inspectPostApply();
      setHitInfo(PickResult());
      PickResult result;
      if (pickGizmo(event))
         setCursor(HandCursor);
      else if (pick(event, &result) && !isClassIgnored(result.object))
      {
         setCursor(HandCursor);
         setHitInfo(result);
      }
      else
         setCursor(ArrowCursor);
      mHitObject = mHitInfoObject;
   }
   mouseUnlock();
}

void WorldEditor::onEditMouseLeave(const EditMouseEvent&)
{
   setCursor(DefaultCursor);
}

// ---- dragging -----------------------------------------------------------------------

void WorldEditor::onEditMouseDragged(const EditMouseEvent& event)
{
   // No drag follows a press that changed the selection.
   if (!mMouseDown || mSelectionChangedByClick) return;

   if (!mMouseDragged)
   {
      // On the first drag event, an unselected hit object is added unless the selection is locked,
      // and the offset is measured again against the new centroid.
      if (!mGizmoInUse && mHitObject && !mSelected.objInSet(mHitObject))
      {
         if (!mSelectionLocked) mSelected.addObject(mHitObject);
         mHitOffset = mHitInfo.position - mSelected.getCentroid();
      }
      // Each drag pushes one undo state, on its first event and before anything moves, so undo
      // restores the placement from before the drag. Rubber-band drags push none.
      if (!mDragSelect) addUndoState();
      mMouseDragged = true;
   }

   if (mDragSelect)
   {
      const Point2I& mouse = event.event.mousePoint;
      // The rectangle is rebuilt from the start point and the current point, so dragging left or
      // up still gives positive extents.
      mDragRect.point.x = getMin(mouse.x, mDragStart.x);
      mDragRect.extent.x = std::abs(mouse.x - mDragStart.x);
      mDragRect.point.y = getMin(mouse.y, mDragStart.y);
      mDragRect.extent.y = std::abs(mouse.y - mDragStart.y);
      return;
   }

   // A drag moves objects only when it began on the gizmo or on a selected object.
   if (!mGizmoInUse && !(mHitObject && mSelected.objInSet(mHitObject))) return;
   if (mSelected.size() == 0 || anySelectedLocked()) return;

   bool keepEvent = true;
   switch (mCurrentMode)
   {
   case Move:
      setCursor(MoveCursor);
      moveStep(event, keepEvent);
      break;
   case Rotate:
   {
      setCursor(RotateCursor);
      // Without the gizmo, rotation is about z.
      const S32 axis = mGizmoInUse ? mGizmoSelectedAxis : 2;
      if (axis < 0 || axis > 2) break;
      // The angle follows the horizontal mouse travel since the press, as a total. Only its change
      // since the last event is applied, through mLastRotationAngle, which the press resets to 0.
      F32 angle = F32(event.event.mousePoint.x - mHitMousePos.x) * mMouseRotateScale;
      if (mSnapRotations)
      {
         // Snapping works in degrees. For a single object, the object's Euler angle about the axis
         // at the press is then subtracted from the snapped total.
         angle = snapValue(angle * 180.0f / Pi, mRotationSnap) * Pi / 180.0f;
         if (mSelected.size() == 1) angle -= component(mHitRotation, axis);
      }
      Point3F rotation(0.0f, 0.0f, 0.0f);
      component(rotation, axis) = angle - mLastRotationAngle;
      const Point3F centre = mObjectsUseBoxCenter ? mSelected.getBoxCentroid() : mSelected.getCentroid();
      rotateSelection(rotation, centre);
      updateClientTransforms(mSelected);
      mLastRotationAngle = angle;
      break;
   }
   case Scale:
      setCursor(ScaleCursor);
      if (mSelected.size() == 1) scaleStep(event);
      break;
   default:
      break;
   }
   // When keepEvent is false, the previous event stays as the reference for the next step.
   if (keepEvent) mLastMouseEvent = event;
}

// The first matching case sets the offset: a gizmo axis; Ctrl with planar movement for vertical
// moves through the hit point; Ctrl alone for vertical moves by mouse x; planar movement across
// the hit point's height; and otherwise a surface pick under the cursor.
void WorldEditor::moveStep(const EditMouseEvent& event, bool& keepEvent)
{
   const Point3F centroid = mSelected.getCentroid();
   const Point2I& mouse = event.event.mousePoint;
   Point3F offset(0.0f, 0.0f, 0.0f);

   if (mGizmoInUse)
   {
      const S32 axis = mGizmoSelectedAxis;
      if (axis < 0 || axis > 2) return;
      // The target is the centroid at the press plus the mouse travel since the press. The z axis
      // uses vertical travel, with up as positive. The x and y axes use horizontal travel, flipped
      // when the camera's forward crossed with the object's axis points down.
      Point3F target = mHitCentroid;
      F32 amount;
      if (axis == 2)
         amount = -F32(mouse.y - mHitMousePos.y) * mMouseMoveScale;
      else
      {
         amount = F32(mouse.x - mHitMousePos.x) * mMouseMoveScale;
         const Point3F forward = smEditCameraMatrix.getColumn(1);
         const Point3F objectAxis = mSelected[0]->getTransform().getColumn(U32(axis));
         if (mCross(forward, objectAxis).z < 0.0f) amount = -amount;
      }
      component(target, axis) += amount;
      // A single object without Shift moves along its own axis, because the offset is rotated into
      // the world. Otherwise the move follows the world axis, snapped to the grid on that axis
      // only.
      if (mSelected.size() == 1 && !(event.event.modifier & ShiftBits))
      {
         Point3F along = target - mHitCentroid;
         objectToWorldRotation(mSelected[0]).mulV(along);
         target = mHitCentroid + along;
      }
      else
         component(target, axis) = component(snapToGrid(target), axis);
      offset = target - centroid;
   }
   else if (mCtrlAtMouseDown && mPlanarMovement)
   {
      const Point3F& hit = mHitInfo.position;
      // h is the horizontal unit direction from the eye to the hit point. The ray point at that
      // horizontal distance gives the new height, and x and y keep the hit's values. A ray with s
      // = 0 moves nothing and keeps the old event.
      Point3F h(hit.x - event.pos.x, hit.y - event.pos.y, 0.0f);
      const F32 horizontal = h.len();
      if (horizontal > 0.0f) h *= 1.0f / horizontal;
      const F32 s = mDot(event.vec, h);
      if (s == 0.0f)
      {
         keepEvent = false;
         return;
      }
      const Point3F p = event.pos + event.vec * (horizontal / s);
      offset = Point3F(hit.x, hit.y, p.z) - centroid - mHitOffset;
   }
   else if (mCtrlAtMouseDown)
   {
      // The amount is measured from the last event, so each event adds a step; moving the mouse
      // left raises the selection.
      const F32 amount = F32(mLastMouseEvent.event.mousePoint.x - mouse.x) * mMouseMoveScale;
      offset = snapToGrid(centroid + Point3F(0.0f, 0.0f, amount)) - centroid;
   }
   else if (mPlanarMovement)
   {
      // A ray with no z component never reaches the hit height.
      if (event.vec.z == 0.0f) return;
      const F32 t = (mHitInfo.position.z - event.pos.z) / event.vec.z;
      const Point3F p = event.pos + event.vec * t;
      offset = snapToGrid(p - mHitOffset) - centroid;
   }
   else
   {
      // Collision is off during the pick so the ray passes through the moving objects, and it is
      // turned back on at once.
      for (U32 i = 0; i < mSelected.size(); i++)
         mSelected[i]->disableCollision();
      PickResult result;
      const bool hit = pick(event, &result);
      for (U32 i = 0; i < mSelected.size(); i++)
         mSelected[i]->enableCollision();
      if (!hit) return;
      offset = result.position - centroid - mHitOffset;
   }
   if (!finite3(offset)) return;
   mSelected.offset(offset);
   updateClientTransforms(mSelected);
}

// A single object turns in its own frame about the centre: the offset to the centre is taken in
// object axes and wrapped around the turn. With several objects, each position is rotated about
// the centre in the world and each orientation is premultiplied by the turn.
void WorldEditor::rotateSelection(const Point3F& rotation, const Point3F& centre)
{
   MatrixF turn(true);
   turn.set(rotation);
   if (mSelected.size() == 1)
   {
      SceneObject* object = mSelected[0];
      Point3F o = object->getTransformPosition() - centre;
      worldToObjectRotation(object).mulV(o);
      MatrixF toPivot(true), back(true);
      toPivot.setPosition(-o);
      back.setPosition(o);
      MatrixF result = object->getTransform();
      result.mul(toPivot);
      result.mul(turn);
      result.mul(back);
      object->setWorldTransform(result);
   }
   else
   {
      for (U32 i = 0; i < mSelected.size(); i++)
      {
         SceneObject* object = mSelected[i];
         Point3F p = object->getTransformPosition() - centre;
         turn.mulV(p);
         MatrixF orientation = objectToWorldRotation(object);
         MatrixF result;
         result.mul(turn, orientation);
         result.normalize();
         result.setPosition(centre + p);
         object->setWorldTransform(result);
      }
   }
   // Positions changed, so the cached centroids must be recomputed.
   mSelected.invalidateCentroid();
}

// With a gizmo axis, every member's scale on that axis is multiplied by one factor. Otherwise,
// dragging a face of the hovered object resizes it.
void WorldEditor::scaleStep(const EditMouseEvent& event)
{
   SceneObject* object = mGizmoInUse ? mSelected[0] : mHitObject.getObject();
   if (!object) return;

   if (mGizmoInUse)
   {
      const S32 axis = mGizmoSelectedAxis;
      if (axis < 0 || axis > 2) return;
      const F32 d = F32(mLastMouseEvent.event.mousePoint.x - event.event.mousePoint.x);
      const Point3F& scale = object->getScale();
      Point3F factors(1.0f, 1.0f, 1.0f);
      // d is measured since the last event and is positive when the mouse moves left. With scale
      // 2, d = 10 and a step of 0.01, f is 1.1. With a maximum of 2.1, f becomes 1.05. Only the
      // first object's value is held inside the limits.
      F32 f = d * mMouseScaleScale + 1.0f;
      const F32 current = component(scale, axis);
      // A zero scale has no factor that reaches the limits.
      if (current == 0.0f) return;
      if (current * f < mMinScaleFactor) f = mMinScaleFactor / current;
      if (current * f > mMaxScaleFactor) f = mMaxScaleFactor / current;
      component(factors, axis) = f;
      for (U32 i = 0; i < mSelected.size(); i++)
      {
         const Point3F& s = mSelected[i]->getScale();
         const Point3F next(s.x * factors.x, s.y * factors.y, s.z * factors.z);
         if (finite3(next)) mSelected[i]->setObjectScale(next);
      }
      updateClientTransforms(mSelected);
      return;
   }

   // When bounding-box collision is off, it is turned on for one pick so the hit lands on a box
   // face. The step gives up if that pick misses or finds another object.
   PickResult hit = mHitInfo;
   if (!mBoundingBoxCollision)
   {
      mBoundingBoxCollision = true;
      PickResult again;
      const bool found = pick(event, &again);
      mBoundingBoxCollision = false;
      if (!found || again.object != object) return;
      setHitInfo(again);
      hit = again;
   }

   const Point3F& n = hit.normal;
   // w lies in the plane of the ray and the normal and is perpendicular to the normal. q, where
   // the ray meets the plane through the hit with normal w, moves along the face normal as the
   // mouse moves. A ray parallel to the normal gives no plane.
   const Point3F u = mCross(event.vec, n);
   const Point3F w = mCross(u, n);
   if (w.lenSquared() == 0.0f) return;
   const PlaneF plane(hit.position, w);
   const Point3F end = event.pos + event.vec * mProjectDistance;
   const F32 fraction = plane.intersectSegment(event.pos, end);
   // Only hits within mProjectDistance along the ray count.
   if (!(fraction >= 0.0f && fraction <= 1.0f)) return;
   const Point3F q = event.pos + (end - event.pos) * fraction;

   Point3F local = n;
   worldToObjectRotation(object).mulV(local);
   // face / 2 gives the axis (faces 0 and 1 are x). On a plus face, the near corner is the box
   // maximum and the far corner is the minimum.
   const U32 face = dominantFace(local);
   const S32 axis = S32(face / 2);

   const Box3F& box = object->getObjBox();
   const Point3F& scale = object->getScale();
   Point3F lo(box.min.x * scale.x, box.min.y * scale.y, box.min.z * scale.z);
   Point3F hi(box.max.x * scale.x, box.max.y * scale.y, box.max.z * scale.z);
   object->getTransform().mulP(lo);
   object->getTransform().mulP(hi);
   const Point3F nearCorner = (face & 1) ? hi : lo;
   const Point3F farCorner = (face & 1) ? lo : hi;

   // v is the centroid's offset from the far corner in object axes. distance is q's signed
   // distance past the plane of the dragged face.
   Point3F v = mSelected.getCentroid() - farCorner;
   worldToObjectRotation(object).mulV(v);
   const F32 distance = PlaneF(nearCorner, n).distToPlane(q);

   // A flat box or a zero scale has no size to scale from: the object stays.
   const F32 size = component(box.max, axis) - component(box.min, axis);
   const F32 s = component(scale, axis);
   if (size == 0.0f || s == 0.0f) return;
   // The size along the axis becomes size * s + distance: with size 2, s 1 and distance 0.5, next
   // is 1.25. The shift keeps the far face in place: with v = 1 it is 1.25 - 1 = 0.25.
   F32 next = (distance + size * s) / size;
   next = getMax(mMinScaleFactor, getMin(next, mMaxScaleFactor));
   Point3F shift(0.0f, 0.0f, 0.0f);
   component(shift, axis) = next * component(v, axis) / s - component(v, axis);
   Point3F newScale = scale;
   component(newScale, axis) = next;
   objectToWorldRotation(object).mulV(shift);
   if (!finite3(shift) || !finite3(newScale)) return;

   mSelected.offset(shift);
   object->setObjectScale(newScale);
   updateClientTransforms(mSelected);
}

// ---- the axis gizmo -----------------------------------------------------------------

void WorldEditor::computeGizmo()
{
   // The centroid is recomputed first. The axes follow the single selected object unless Shift is
   // held in Move mode, which matches moveStep's world-axis case.
   if (mSelected.size() == 0) return;
   mSelected.invalidateCentroid();
   mGizmoCenter = mObjectsUseBoxCenter ? mSelected.getBoxCentroid() : mSelected.getCentroid();

   const bool local =
       mSelected.size() == 1 && !((mLastMouseEvent.event.modifier & ShiftBits) && mCurrentMode == Move);
   for (U32 i = 0; i < 3; i++)
   {
      Point3F axis(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f);
      if (local)
      {
         objectToWorldRotation(mSelected[0]).mulV(axis);
         if (axis.len() > 0.0001f) axis.normalize();
      }
      mGizmoAxes[i] = axis;
   }

   // The distance to the eye times mAxisGizmoMaxScreenLen over the control's width (at least 1),
   // with tan(45°) = 1, keeps the gizmo near that many pixels on screen. Without a control object,
   // the old length stays.
   if (ShapeBase* control = localControl())
      mGizmoProjectedLength = (mGizmoCenter - control->getRenderPosition()).len() *
                              (F32(mAxisGizmoMaxScreenLen) / F32(getMax(getExtent().x, 1))) *
                              std::tan(Pi / 4.0f);
}

// For each axis, a strip 0.2 * length wide is laid along the axis in the plane facing the eye
// most, and the ray is tested against it. The first strip hit, in x, y, z order, becomes the
// selected axis.
bool WorldEditor::pickGizmo(const EditMouseEvent& event)
{
   ShapeBase* control = localControl();
   if (!mAxisGizmoActive || mSelected.size() == 0 || !control) return false;

   const Point3F eye = control->getRenderPosition();
   Point3F dir = mGizmoCenter - eye;
   mGizmoProjectedLength =
       dir.len() * (F32(mAxisGizmoMaxScreenLen) / F32(getMax(getExtent().x, 1))) * std::tan(Pi / 4.0f);
   const F32 length = mGizmoProjectedLength;
   if (dir.len() > 0.0f) dir.normalize();
   // Reset so a miss leaves no axis highlighted.
   mGizmoSelectedAxis = -1;

   const Point3F end = eye + event.vec * mProjectDistance;
   for (S32 i = 0; i < 3; i++)
   {
      const Point3F& axis = mGizmoAxes[i];
      const Point3F u = mCross(dir, axis);
      const Point3F g = mCross(u, axis);
      // When any axis points straight at the eye, the whole pick fails, even for the other axes.
      if (g.x * g.x <= 0.0001f && g.y * g.y <= 0.0001f && g.z * g.z <= 0.0001f) return false;
      const PlaneF plane(mGizmoCenter, g);

      Point3F c[5];
      c[0] = mGizmoCenter + u * (0.1f * length);
      c[1] = c[0] + axis * length;
      c[2] = mGizmoCenter - u * (0.1f * length) + axis * length;
      c[3] = mGizmoCenter - u * (0.1f * length);
      c[4] = c[0];

      const F32 fraction = plane.intersectSegment(eye, end);
      if (!(fraction >= 0.0f && fraction <= 1.0f)) continue;
      const Point3F p = eye + (end - eye) * fraction;
      bool inside = true;
      // p counts as inside unless, for some edge, it lies past that edge's end in the edge's
      // direction.
      for (U32 k = 0; k < 4 && inside; k++)
         if (mDot(c[k + 1] - c[k], p - c[k + 1]) > 0.0f) inside = false;
      if (inside)
      {
         mGizmoSelectedAxis = i;
         return true;
      }
   }
   return false;
}

// Computed every frame. The selected axis is drawn bright cyan, and depth testing is off so the
// axes show through geometry.
void WorldEditor::drawGizmo()
{
   computeGizmo();
   glDisable(GL_CULL_FACE);
   glDisable(GL_DEPTH_TEST);
   glBegin(GL_LINES);
   for (S32 i = 0; i < 3; i++)
   {
      if (i == mGizmoSelectedAxis)
         glColor4ub(0, 255, 255, 255);
      else
         glColor4ub(0, 128, 128, 255);
      const Point3F tip = mGizmoCenter + mGizmoAxes[i] * mGizmoProjectedLength;
      glVertex3f(mGizmoCenter.x, mGizmoCenter.y, mGizmoCenter.z);
      glVertex3f(tip.x, tip.y, tip.z);
   }
   glEnd();
   glEnable(GL_DEPTH_TEST);
}

// The labels stand at the screen positions of the axis tips. The selected label gets a filled box
// in the profile's highlight colour.
void WorldEditor::drawGizmoLabels()
{
   GuiControlProfile* profile = getControlProfile();
   if (!profile || !profile->mFont) return;
   static const char* const labels[3] = {"x", "y", "z"};
   for (S32 i = 0; i < 3; i++)
   {
      Point3F screen;
      if (!worldToScreen(mGizmoCenter + mGizmoAxes[i] * mGizmoProjectedLength, &screen)) continue;
      const S32 x = S32(screen.x), y = S32(screen.y);
      if (i == mGizmoSelectedAxis)
      {
         const Point2I topLeft(x - 3, y + 2);
         const Point2I bottomRight(x + 8, y + S32(profile->mFont->getHeight()) + 3);
         dglDrawRectFillCorners(topLeft, bottomRight, profile->mFillColor);
         dglDrawRectCorners(topLeft, bottomRight, profile->fontColorHL());
         dglSetBitmapModulation(profile->fontColorHL().toColorF());
      }
      else
         dglSetBitmapModulation(profile->fontColor().toColorF());
      dglDrawText(profile->mFont, Point2I(x, y), labels[i]);
   }
   dglClearBitmapModulation();
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(WorldEditor, onUnSelect, "%this, %object", "the editor",
                   "When a selected object is Shift-clicked out of the selection.");
ConsoleCallbackDoc(WorldEditor, onClick, "%this, %object",
                   "the redirect object (redirectConsole), else the editor",
                   "When an object is clicked, and after a drag-selection with the first object selected.");
ConsoleCallbackDoc(WorldEditor, onDblClick, "%this, %object",
                   "the redirect object (redirectConsole), else the editor",
                   "When an object is clicked again in quick succession: each click after the first of a series "
                   "(click count 2 or more, so a triple click calls it twice) in place of onClick.");
