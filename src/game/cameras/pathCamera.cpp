/*
 * Drives a camera along a window of script-pushed knots held in a CameraSpline. mNodeBase is the
 * absolute index of the spline's front knot, so an absolute path position such as mPosition or
 * mTarget becomes spline time by subtracting it. Pushes and pops shift the base and pull the
 * position back inside the window. On the server each tick advances the position by the knots'
 * speed and calls the data block's onNode when its whole part changes. State, position, target and
 * the whole window go to clients under separate mask bits, and ghosts interpolate between ticks.
 */
#include "game/cameras/pathCamera.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "core/bitStream.h"
#include "game/cameras/camera.h"
#include "game/gameConnection.h"
#include "math/mQuat.h"
#include "platform/platformString.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneObject.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(PathCameraData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
ConsoleClassDoc(PathCameraData, "The data block of a PathCamera; it holds no settings of its own.");
ImplementNetworkClass(PathCamera, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject,
                      0);
ConsoleClassDoc(PathCamera,
                "A camera that moves along a spline through a list of knots pushed by script, each with its "
                "own speed, forward, backward or not at all, for fly-throughs and cut scenes.");

namespace
{
const S32 TickMs = 32;

S32 wholePart(F32 pos)
{
   // Truncation means -0.5 and 0.5 both give 0, so crossing between them is no node change.
   return S32(pos); // towards zero
}
} // namespace

PathCamera::PathCamera()
{
   // Outside the editor the camera is not ghosted to clients; onEditorEnable and onEditorDisable
   // toggle the flag.
   mNetFlags &= ~U32(Ghostable);
   mTypeMask |= TypeMasks::CameraObjectType;
   mObjectToWorld.identity();
   mObjectToWorld.setPosition(Point3F(0, 0, 700));
}

bool PathCamera::onAdd()
{
   if (!Parent::onAdd()) return false;
   // Without pushed knots, the spline is seeded with one knot at the current transform and speed
   // 1, so value always has a knot to read.
   if (mSpline.isEmpty())
   {
      const MatrixF& mat = getTransform();
      mSpline.push_back(new CameraSpline::Knot(mat.getPosition(), QuatF(mat), 1));
      mNodeCount = 1;
   }
   const Point3F& s = getScale();
   // The object box spans minus to plus the scale on each axis.
   mObjectBox.min.set(-s.x, -s.y, -s.z);
   mObjectBox.max = s;
   resetWorldBox();
   // Path cameras stay out of the containers: no search or ray finds them.
   return true;
}

void PathCamera::onRemove()
{
   if (getContainer()) getContainer()->removeObject(this);
   Parent::onRemove();
}

void PathCamera::onEditorEnable()
{
   mNetFlags |= Ghostable;
}

void PathCamera::onEditorDisable()
{
   mNetFlags &= ~U32(Ghostable);
}

bool PathCamera::onNewDataBlock(GameBaseData* dataBlock)
{
   // A data block of another class fails the cast, and the parent is not called with it.
   mDataBlock = dynamic_cast<PathCameraData*>(dataBlock);
   if (!mDataBlock || !Parent::onNewDataBlock(dataBlock)) return false;
   if (!isGhost()) scriptOnNewDataBlock();
   return true;
}

void PathCamera::renderImage(SceneState*, SceneRenderImage*)
{
   Camera::renderEditorImage(this);
}

void PathCamera::getCameraTransform(F32*, MatrixF* transform)
{
   getRenderEyeTransform(transform);
}

// ---- the path --------------------------------------------------------------------------

void PathCamera::setTransformAt(F32 pos, bool render)
{
   if (mSpline.isEmpty()) return;
   CameraSpline::Knot knot;
   // Absolute position to spline time: base 3 and position 4.5 give 1.5, halfway between the
   // second and third knots in the window.
   mSpline.value(pos - F32(mNodeBase), &knot);
   MatrixF mat;
   knot.mRotation.setMatrix(&mat);
   mat.setPosition(knot.mPosition);
   if (render)
      SceneObject::setRenderTransform(mat);
   else
      SceneObject::setWorldTransform(mat);
}

void PathCamera::pushBack(CameraSpline::Knot* knot)
{
   if (!knot) return;
   // A full window drops its front knot and raises mNodeBase, so the remaining knots keep their
   // absolute indices; a position left below the new base is pulled up to it.
   if (mNodeCount == NodeWindow)
   {
      CameraSpline::Knot* front = mSpline.front();
      mSpline.remove(front);
      delete front;
      mNodeBase++;
   }
   else
      mNodeCount++;
   mSpline.push_back(knot);
   setMaskBits(WindowMask);
   if (F32(mNodeBase) > mPosition)
   {
      mPosition = F32(mNodeBase);
      setMaskBits(PositionMask);
   }
}

void PathCamera::pushFront(CameraSpline::Knot* knot)
{
   if (!knot) return;
   if (mNodeCount == NodeWindow)
   {
      CameraSpline::Knot* back = mSpline.back();
      mSpline.remove(back);
      delete back;
   }
   else
      mNodeCount++;
   // The new knot becomes the front, so the base drops by one whether or not a back knot was
   // dropped.
   mNodeBase--;
   mSpline.push_front(knot);
   setMaskBits(WindowMask);
   if (mPosition > F32(mNodeBase + NodeWindow - 1))
   {
      mPosition = F32(mNodeBase + NodeWindow - 1);
      setMaskBits(PositionMask);
   }
}

void PathCamera::popFront()
{
   // The last knot is never popped.
   if (mNodeCount < 2) return;
   CameraSpline::Knot* front = mSpline.front();
   mSpline.remove(front);
   delete front;
   mNodeBase++;
   mNodeCount--;
   if (mPosition < F32(mNodeBase))
   {
      mPosition = F32(mNodeBase);
      setMaskBits(PositionMask);
   }
   setMaskBits(WindowMask);
}

void PathCamera::reset(F32 speed)
{
   CameraSpline::Knot here;
   // The knot at the current position becomes the only one, keeping its rotation, type and path; a
   // speed of 0 keeps its own speed.
   mSpline.value(mPosition - F32(mNodeBase), &here);
   if (speed != 0) here.mSpeed = speed;
   mSpline.clear();
   mSpline.push_back(new CameraSpline::Knot(here.mPosition, here.mRotation, here.mSpeed, here.mType, here.mPath));
   // With a single knot, getDistance and getTime return 0, so the Forward state set here leaves
   // the camera still until more knots are pushed.
   mPosition = 0;
   mNodeBase = 0;
   mNodeCount = 1;
   mTargetSet = false;
   mState = Forward;
   setMaskBits(StateMask | PositionMask | WindowMask);
}

void PathCamera::setPosition(F32 pos)
{
   const F32 low = F32(mNodeBase), high = F32(mNodeBase + mNodeCount - 1);
   // Clamped to the window: base 2 with five knots allows 2..6.
   mPosition = pos < low ? low : (pos > high ? high : pos);
   setTransformAt(mPosition, false);
   setMaskBits(PositionMask);
}

void PathCamera::setTarget(F32 pos)
{
   mTarget = pos;
   mTargetSet = true;
   // Direction follows the target's side of the current position; a target equal to it stops at
   // once and clears the target.
   if (pos > mPosition)
      mState = Forward;
   else if (pos < mPosition)
      mState = Backward;
   else
   {
      mTargetSet = false;
      mState = Stop;
   }
   setMaskBits(TargetMask | StateMask);
}

void PathCamera::setState(State state)
{
   mState = state;
   setMaskBits(StateMask);
}

// ---- ticks -----------------------------------------------------------------------------

void PathCamera::processTick(const Move* move)
{
   // The tick's scripts may delete the camera; a player that controls it
   // does not hold it for the call.
   SimObjectHold hold(this);
   Parent::processTick(move);
   // The parent's tick may remove the camera; no more work is done then.
   if (isRemoved()) return;
   const F32 previous = mPosition;
   mDeltaT = mPosition;
   const F32 base = F32(mNodeBase);
   const F32 last = F32(mNodeCount - 1);
   switch (mState)
   {
      case Forward:
      {
         F32 t = mSpline.advanceTime(mPosition - base, TickMs);
         // Clamped at the last knot; the state stays Forward while the camera rests there.
         if (t > last) t = last;
         mPosition = t + base;
         // Reaching or passing the target snaps exactly onto it and stops, so a tick never
         // overshoots.
         if (mTargetSet && mPosition >= mTarget)
         {
            mTargetSet = false;
            mPosition = mTarget;
            mState = Stop;
         }
         break;
      }
      case Backward:
      {
         F32 t = mSpline.advanceTime(mPosition - base, -TickMs);
         // Clamped at the window's front knot.
         if (t < 0) t = 0;
         mPosition = t + base;
         if (mTargetSet && mPosition <= mTarget)
         {
            mTargetSet = false;
            mPosition = mTarget;
            mState = Stop;
         }
         break;
      }
      default: break;
   }
   // Server only. A tick crossing several nodes reports just the one it ends in, and moving back
   // from 3.2 to 2.9 reports 2.
   if (!isGhost() && wholePart(mPosition) != wholePart(previous) && mDataBlock)
   {
      char node[16];
      std::snprintf(node, sizeof(node), "%d", wholePart(mPosition));
      // The script may delete the camera; this pointer is cleared if it does, and the transform is
      // then not touched.
      SimObjectPtr<PathCamera> alive(this);
      Con::executef(mDataBlock, 3, "onNode", getIdString(), node);
      if (!alive) return; // the script deleted the camera
   }
   mT = mPosition;
   // With mT the new position and mDeltaT the step back to the old one, interpolateTick's delta of
   // 1 gives the old position and 0 the new.
   mDeltaT = previous - mPosition;
   setTransformAt(mPosition, false);
}

void PathCamera::interpolateTick(F32 delta)
{
   Parent::interpolateTick(delta);
   setTransformAt(mT + mDeltaT * delta, true);
}

// ---- network ---------------------------------------------------------------------------

void PathCamera::packWindow(BitStream* stream)
{
   // Layout: base, count, then per knot three position floats, four quaternion floats, speed, a
   // 2-bit type and a 1-bit path; unpackWindow reads the same order.
   stream->write(mNodeBase);
   stream->write(mNodeCount);
   CameraSpline::Knot* knot = mSpline.front();
   for (S32 i = 0; i < mNodeCount && knot; i++, knot = knot->next)
   {
      stream->write(knot->mPosition.x);
      stream->write(knot->mPosition.y);
      stream->write(knot->mPosition.z);
      stream->write(knot->mRotation.x);
      stream->write(knot->mRotation.y);
      stream->write(knot->mRotation.z);
      stream->write(knot->mRotation.w);
      stream->write(knot->mSpeed);
      stream->writeInt(S32(knot->mType), 2);
      stream->writeInt(S32(knot->mPath), 1);
   }
}

bool PathCamera::unpackWindow(BitStream* stream)
{
   S32 base = 0, count = 0;
   stream->read(&base);
   stream->read(&count);
   // The window always holds one to twenty knots.
   if (count < 1 || count > NodeWindow)
   {
      NetConnection::setLastError("Invalid packet PathCamera::unpackUpdate()");
      return false;
   }
   // Read whole before the window changes: a knot that is no number (it
   // would feed the transform) refuses the update and keeps the old window.
   CameraSpline::Knot knots[NodeWindow];
   for (S32 i = 0; i < count; i++)
   {
      CameraSpline::Knot& knot = knots[i];
      stream->read(&knot.mPosition.x);
      stream->read(&knot.mPosition.y);
      stream->read(&knot.mPosition.z);
      stream->read(&knot.mRotation.x);
      stream->read(&knot.mRotation.y);
      stream->read(&knot.mRotation.z);
      stream->read(&knot.mRotation.w);
      stream->read(&knot.mSpeed);
      const S32 type = stream->readInt(2);
      // Type codes follow the enum order: 0 normal, 1 position only, 2 kink; the unused code 3
      // reads as normal.
      knot.mType = type == 1 ? CameraSpline::Knot::POSITION_ONLY
                             : (type == 2 ? CameraSpline::Knot::KINK : CameraSpline::Knot::NORMAL);
      knot.mPath = stream->readInt(1) ? CameraSpline::Knot::SPLINE : CameraSpline::Knot::LINEAR;
      const F32 values[] = {knot.mPosition.x, knot.mPosition.y, knot.mPosition.z, knot.mRotation.x,
                            knot.mRotation.y,  knot.mRotation.z,  knot.mRotation.w, knot.mSpeed};
      for (F32 value : values)
         if (!std::isfinite(value))
         {
            NetConnection::setLastError("Invalid packet PathCamera::unpackUpdate()");
            return false;
         }
   }
   // The spline is rebuilt from copies, so the array's knots never enter the list.
   mSpline.clear();
   for (S32 i = 0; i < count; i++)
      mSpline.push_back(new CameraSpline::Knot(knots[i].mPosition, knots[i].mRotation, knots[i].mSpeed,
                                               knots[i].mType, knots[i].mPath));
   mNodeBase = base;
   mNodeCount = count;
   return true;
}

U32 PathCamera::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   Parent::packUpdate(connection, mask, stream);
   // Each group sits behind a flag in a fixed order: state, position, target, window. A final flag
   // for the controlling client follows, which unpackUpdate reads and ignores.
   if (stream->writeFlag(mask & StateMask)) stream->writeInt(S32(mState), StateBits);
   if (stream->writeFlag(mask & PositionMask)) stream->write(mPosition);
   if (stream->writeFlag(mask & TargetMask))
      if (stream->writeFlag(mTargetSet)) stream->write(mTarget);
   if (stream->writeFlag(mask & WindowMask)) packWindow(stream);
   GameConnection* game = dynamic_cast<GameConnection*>(connection);
   stream->writeFlag(game && getControllingClient() == game && !(mask & InitialUpdateMask));
   return 0;
}

void PathCamera::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   if (stream->readFlag())
   {
      const S32 state = stream->readInt(StateBits);
      // Unknown state values read as Stop.
      mState = state == Backward ? Backward : (state == Forward ? Forward : Stop);
   }
   if (stream->readFlag())
   {
      F32 position = 0;
      stream->read(&position);
      // The path position feeds the spline walk and the transform.
      if (!std::isfinite(position))
      {
         NetConnection::setLastError("Invalid packet PathCamera::unpackUpdate()");
         return;
      }
      mPosition = position;
      // Interpolation restarts at the new position instead of sliding from the old one.
      mT = mPosition;
      mDeltaT = 0;
   }
   if (stream->readFlag())
   {
      const bool targetSet = stream->readFlag();
      // A cleared target keeps its previous value in mTarget.
      F32 target = mTarget;
      if (targetSet) stream->read(&target);
      if (!std::isfinite(target))
      {
         NetConnection::setLastError("Invalid packet PathCamera::unpackUpdate()");
         return;
      }
      mTargetSet = targetSet;
      mTarget = target;
   }
   if (stream->readFlag() && !unpackWindow(stream)) return;
   stream->readFlag();
}

// ---- scripts ---------------------------------------------------------------------------

namespace
{
CameraSpline::Knot* knotFromArgs(const char** argv)
{
   Point3F pos(0, 0, 0);
   AngAxisF aa(Point3F(0, 0, 1), 0);
   // Parses up to seven numbers, position then axis and angle; fields missing from the text keep
   // the origin, the z axis and angle 0.
   std::sscanf(argv[2], "%g %g %g %g %g %g %g", &pos.x, &pos.y, &pos.z, &aa.axis.x, &aa.axis.y, &aa.axis.z,
               &aa.angle);
   return new CameraSpline::Knot(pos, QuatF(aa), F32(std::atof(argv[3])), CameraSpline::typeFromText(argv[4]),
                                 CameraSpline::pathFromText(argv[5]));
}
} // namespace

ConsoleMethod(PathCamera, setPosition, void, 3, 3, "PathCamera.setPosition(pos);")
{
   object->setPosition(F32(std::atof(argv[2])));
}

ConsoleMethod(PathCamera, setTarget, void, 3, 3, "PathCamera.setTarget(pos);")
{
   object->setTarget(F32(std::atof(argv[2])));
}

ConsoleMethod(PathCamera, setState, void, 3, 3, "PathCamera.setState({forward,backward,stop});")
{
   // Any text other than forward or backward stops the camera.
   if (!dStricmp(argv[2], "forward"))
      object->setState(PathCamera::Forward);
   else if (!dStricmp(argv[2], "backward"))
      object->setState(PathCamera::Backward);
   else
      object->setState(PathCamera::Stop);
}

ConsoleMethod(PathCamera, reset, void, 2, 3, "PathCamera.reset(speed=0);")
{
   // Without an argument, the speed given is 1.
   object->reset(argc > 2 ? F32(std::atof(argv[2])) : 1.0f);
}

ConsoleMethod(PathCamera, pushBack, void, 6, 6, "PathCamera.pushBack(transform,speed,type,path);")
{
   object->pushBack(knotFromArgs(argv));
}

ConsoleMethod(PathCamera, pushFront, void, 6, 6, "PathCamera.pushFront(transform,speed,type,path);")
{
   object->pushFront(knotFromArgs(argv));
}

ConsoleMethod(PathCamera, popFront, void, 2, 2, "PathCamera.popFront();")
{
   object->popFront();
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(
    PathCameraData, onNode, "%this, %camera, %node", "the data block of the PathCamera",
    "On the server, when the camera passes a node of its path; %node is the index of the node reached.");
