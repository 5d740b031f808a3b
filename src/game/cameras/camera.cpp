/*
 * Implements a free camera that a client drives with moves: in fly mode each tick moves it along
 * its own axes, and in the two orbit modes it sits on an orbit point or object and backs away
 * along its view direction until scenery blocks it. processTick applies a move and, on the ghost,
 * records the tick's change, which interpolateTick blends for rendering; orbit modes recompute the
 * eye point on every call. The controlling client gets full state, including mode and orbit
 * settings, through writePacketData and readPacketData, while other connections get only position,
 * pitch and yaw through packUpdate and unpackUpdate. An orbited object is processed before the
 * camera and watched, so its deletion drops the camera back to orbiting the last point.
 */
#include "game/cameras/camera.h"

#include <cmath>
#include <cstdio>

#include "collision/collision.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dglMatrix.h"
#include "editors/missionEditing.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "math/mQuat.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneObject.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(CameraData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
ConsoleClassDoc(CameraData, "The data block of a Camera; it holds no settings of its own.");
ImplementNetworkClass(Camera, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject,
                      0);
ConsoleClassDoc(Camera,
                "A free camera a client can control: it flies through the scene with the player's moves, or "
                "orbits or follows an object as an observer. $Camera::movementSpeed sets its flying speed.");

// Default flying speed in units per second; initPersistFields exposes it as
// $Camera::movementSpeed.
F32 Camera::sMovementSpeed = 40.0f;

namespace
{
// Terrain, interiors, water, static shapes, players, items and vehicles.
const U32 EyeBlockingMask = 0x1E01C;
// Seconds per tick; a fly step is speed times this.
const F32 TickSeconds = 0.032f;
// Clearance kept between the eye and a blocking surface, measured along that surface's normal.
const F32 CameraRadius = 0.05f;

// Builds rot.x as pitch about x and rot.z as yaw about z, composed as yaw times pitch; rot.y is
// ignored.
MatrixF rotationOf(const Point3F& rot)
{
   MatrixF yaw(true), pitch(true), out;
   yaw.set(Point3F(0, 0, rot.z));
   pitch.set(Point3F(rot.x, 0, 0));
   out.mul(yaw, pitch);
   return out;
}

// Pitch and yaw of a matrix's forward column; roll is dropped.
Point3F anglesOf(const MatrixF& mat)
{
   const Point3F f = mat.getColumn(1);
   // Forward (0,1,0) gives (0,0,0); forward (1,0,0) gives yaw -atan2(-1,0) = pi/2; straight up
   // (0,0,1) gives pitch -pi/2.
   return Point3F(-std::atan2(f.z, std::sqrt(f.x * f.x + f.y * f.y)), 0, -std::atan2(-f.x, f.y));
}

// Draws the six faces of the cube from -1 to 1 as line loops: each face fixes one axis at -1 or 1
// while the other two walk its four corners.
void cameraBox()
{
   for (int axis = 0; axis < 3; axis++)
      for (int side = -1; side <= 1; side += 2)
      {
         glBegin(GL_LINE_LOOP);
         static const int walk[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
         for (const auto& w : walk)
         {
            F32 p[3];
            p[axis] = F32(side);
            p[(axis + 1) % 3] = F32(w[0]);
            p[(axis + 2) % 3] = F32(w[1]);
            glVertex3f(p[0], p[1], p[2]);
         }
         glEnd();
      }
}
} // namespace

// Not ghosted unless the editor is on; it starts 100 units up on z.
Camera::Camera()
{
   mNetFlags &= ~U32(Ghostable);
   mTypeMask |= TypeMasks::CameraObjectType;
   mObjectToWorld.setPosition(Point3F(0, 0, 100));
}

void Camera::initPersistFields()
{
   Parent::initPersistFields();
   Con::addVariable("Camera::movementSpeed", TypeF32, &sMovementSpeed);
}

bool Camera::onAdd()
{
   if (!Parent::onAdd()) return false;
   const Point3F& s = getScale();
   // The box spans plus and minus the scale, matching the unit cube that renderEditorImage draws
   // scaled.
   mObjectBox.min.set(-s.x, -s.y, -s.z);
   mObjectBox.max = s;
   resetWorldBox();
   (isGhost() ? gClientContainer : gServerContainer).addObject(this);
   return true;
}

void Camera::onRemove()
{
   if (getContainer()) getContainer()->removeObject(this);
   Parent::onRemove();
}

void Camera::onDeleteNotify(SimObject* object)
{
   Parent::onDeleteNotify(object);
   // The orbited object is gone, so the camera keeps orbiting its last known point.
   if (object == mOrbitObject)
   {
      mOrbitObject = nullptr;
      if (mMode == OrbitObjectMode) mMode = OrbitPointMode;
   }
}

void Camera::onEditorEnable()
{
   // While editing, the camera is ghosted so editor clients can see and draw it.
   mNetFlags |= Ghostable;
}

void Camera::onEditorDisable()
{
   mNetFlags &= ~U32(Ghostable);
}

// ---- position --------------------------------------------------------------------------------

void Camera::setPosition(const Point3F& pos, const Point3F& rotation)
{
   // A copy: rotation may be mRot, which the scene's own render-transform
   // update below recomputes (and wraps) from the matrix.
   const Point3F rot = rotation;
   // Works from the copy so the angles cannot change under the matrix build.
   MatrixF mat = rotationOf(rot);
   mat.setColumn(3, pos);
   // Calls SceneObject's version directly: Camera::setWorldTransform would convert the matrix back
   // to angles and call setPosition again.
   SceneObject::setWorldTransform(mat);
   // Stored last so these angles replace anything the transform update wrote into mRot.
   mRot = rot;
}

void Camera::setRenderPosition(const Point3F& pos, const Point3F& rotation)
{
   const Point3F rot = rotation;
   MatrixF mat = rotationOf(rot);
   mat.setColumn(3, pos);
   SceneObject::setRenderTransform(mat);
   mRot = rot;
}

void Camera::setWorldTransform(const MatrixF& mat)
{
   // Going through anglesOf drops any roll in the matrix.
   setPosition(mat.getPosition(), anglesOf(mat));
}

void Camera::setRenderTransform(const MatrixF& mat)
{
   setRenderPosition(mat.getPosition(), anglesOf(mat));
}

void Camera::validateEyePoint(MatrixF* mat)
{
   const Point3F dir = mat->getColumn(1);
   const F32 dist = mMaxOrbitDist - mMinOrbitDist;
   const Point3F start = getRenderPosition();
   // The ray must not hit the camera or the orbited object; both are re-enabled at the end.
   if (mOrbitObject) mOrbitObject->disableCollision();
   disableCollision();

   RayInfo info;
   Container& container = isGhost() ? gClientContainer : gServerContainer;
   Point3F end = start - dir * dist;
   // With no room (distance 0) no ray is cast and the eye stays at the start; the ray runs 2.5
   // times the distance, and the result is clamped to it.
   if (dist > 0 && container.castRay(start, start - dir * (2.5f * dist), EyeBlockingMask, &info))
   {
      const F32 d = mDot(dir, info.normal);
      if (d > 0.01f)
      {
         F32 c = mDot(start - info.point, dir) - CameraRadius / d;
         c = c < 0 ? 0 : (c > dist ? dist : c);
         end = start - dir * c;
      }
   }
   mat->setColumn(3, end);

   enableCollision();
   if (mOrbitObject) mOrbitObject->enableCollision();
}

// render picks the interpolated eye. Shapes give their eye position; other objects give their
// world box center.
void Camera::refreshOrbitPosition(bool render)
{
   if (mMode != OrbitObjectMode || !mOrbitObject) return;
   if (ShapeBase* shape = dynamic_cast<ShapeBase*>(mOrbitObject))
   {
      MatrixF eye;
      if (render)
         shape->getRenderEyeTransform(&eye);
      else
         shape->getEyeTransform(&eye);
      mOrbitPos = eye.getPosition();
   }
   else
      mOrbitObject->getWorldBox().getCenter(&mOrbitPos);
}

// ---- modes -----------------------------------------------------------------------------------

void Camera::releaseOrbitObject()
{
   if (!mOrbitObject) return;
   // Clears processing order only if it still points at this object, then stops delete
   // notification.
   if (getProcessAfter() == mOrbitObject) clearProcessAfter();
   clearNotify(mOrbitObject);
   mOrbitObject = nullptr;
}

void Camera::holdOrbitObject(GameBase* object)
{
   // Same object: nothing to do, and releasing it would drop its notification.
   if (object == mOrbitObject) return;
   releaseOrbitObject();
   mOrbitObject = object;
   if (!object) return;
   // Processing after the object keeps the orbit point at the object's state for the current tick.
   processAfter(object);
   deleteNotify(object);
}

void Camera::setOrbitMode(GameBase* object, const Point3F& pos, const AngAxisF& rot, F32 minDist, F32 maxDist,
                          F32 curDist, bool ownClientObject)
{
   mObservingClientObject = ownClientObject;
   holdOrbitObject(object);
   // With an object, pos is ignored and the orbit point starts at the object's world box center.
   if (object)
   {
      object->getWorldBox().getCenter(&mOrbitPos);
      mMode = OrbitObjectMode;
   }
   else
   {
      mMode = OrbitPointMode;
      mOrbitPos = pos;
   }
   // The angle-axis orientation as the pitch and yaw of its forward column.
   MatrixF mat(true);
   mat.set(QuatF(rot));
   setPosition(mOrbitPos, anglesOf(mat));
   mMinOrbitDist = minDist;
   // A maximum below the minimum leaves no room to back off.
   mMaxOrbitDist = maxDist < minDist ? minDist : maxDist;
   mCurOrbitDist = curDist;
}

void Camera::setFlyMode()
{
   mMode = FlyMode;
   // Fly mode needs no orbit object, so it is released along with its ordering and notification.
   releaseOrbitObject();
}

// ---- ticks -----------------------------------------------------------------------------------

void Camera::processTick(const Move* move)
{
   // The tick's scripts may delete the camera; a player that controls it
   // does not hold it for the call.
   SimObjectHold hold(this);
   Parent::processTick(move);
   // The parent's tick may have removed the camera; nothing below may touch it then.
   if (isRemoved()) return;
   if (move)
   {
      // While mission editing, any move switches the camera to free flight.
      if (gMissionEditing && mMode != FlyMode) setFlyMode();

      const Point3F startPos = getTransform().getPosition();
      const Point3F startRot = mRot;
      // Start values; a ghost overwrites both below with the tick's change.
      mDelta.rotVec = mRot;
      mDelta.posVec = startPos;

      mRot.x += move->pitch;
      // Pitch is clamped to plus or minus MaxPitch; yaw is left to accumulate unwrapped.
      if (mRot.x > MaxPitch) mRot.x = MaxPitch;
      if (mRot.x < -MaxPitch) mRot.x = -MaxPitch;
      mRot.z += move->yaw;

      if (mMode == OrbitObjectMode || mMode == OrbitPointMode)
      {
         refreshOrbitPosition(false);
         // The eye is placed on the orbit point with the new angles, then pulled back; the
         // SceneObject setter keeps mRot from being recomputed.
         setPosition(mOrbitPos, mRot);
         MatrixF mat = getTransform();
         validateEyePoint(&mat);
         SceneObject::setWorldTransform(mat);
      }
      else
      {
         // Triggers 0 or 1 double the speed: at 80 units per second a full move steps 80 * 0.032 =
         // 2.56 units a tick.
         const F32 speed = sMovementSpeed * ((move->trigger[0] || move->trigger[1]) ? 2.0f : 1.0f);
         // z is not range-checked on the wire; x and y are.
         const F32 z = move->z < -1 ? -1 : (move->z > 1 ? 1 : move->z);
         const MatrixF& mat = getTransform();
         // Steps along the right, forward and up columns of the transform from before this tick's
         // turn.
         const Point3F step =
             (mat.getColumn(0) * move->x + mat.getColumn(1) * move->y + mat.getColumn(2) * z) *
             (speed * TickSeconds);
         setPosition(startPos + step, mRot);
      }

      if (isGhost())
      {
         // Vectors run from the end back to the start, so interpolateTick at dt 0 gives the tick's
         // end and at dt 1 its start.
         mDelta.pos = getTransform().getPosition();
         mDelta.rot = mRot;
         mDelta.posVec = startPos - mDelta.pos;
         mDelta.rotVec = startRot - mRot;
      }
      // Marks the new position for packUpdate to send.
      setMaskBits(MoveMask);
   }
   // Only a controlled camera that is already in a container refreshes its container entry.
   if (getControllingClient() && getContainer()) updateContainer();
}

void Camera::interpolateTick(F32 dt)
{
   Parent::interpolateTick(dt);
   const Point3F rot = mDelta.rot + mDelta.rotVec * dt;
   // Fly mode blends the recorded delta; orbit modes re-read the shape's render eye so the camera
   // tracks the interpolated object.
   if (mMode != OrbitObjectMode && mMode != OrbitPointMode)
   {
      setRenderPosition(mDelta.pos + mDelta.posVec * dt, rot);
      return;
   }
   refreshOrbitPosition(true);
   setRenderPosition(mOrbitPos, rot);
   MatrixF mat = getRenderTransform();
   validateEyePoint(&mat);
   SceneObject::setRenderTransform(mat);
}

// ---- network ---------------------------------------------------------------------------------

U32 Camera::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   Parent::packUpdate(connection, mask, stream);
   // The controlling client gets state through packet data, so after the initial update it gets
   // only this flag.
   if (stream->writeFlag(getControllingClient() == connection && !(mask & InitialUpdateMask))) return 0;
   // Only position, pitch and yaw go out; roll is never sent.
   if (stream->writeFlag(mask & MoveMask))
   {
      const Point3F pos = getTransform().getPosition();
      stream->write(pos.x);
      stream->write(pos.y);
      stream->write(pos.z);
      stream->write(mRot.x);
      stream->write(mRot.z);
   }
   return 0;
}

void Camera::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   if (stream->readFlag()) return;
   if (stream->readFlag())
   {
      Point3F pos, rot(0, 0, 0);
      stream->read(&pos.x);
      stream->read(&pos.y);
      stream->read(&pos.z);
      stream->read(&rot.x);
      stream->read(&rot.z);
      // Jumps straight to the received pose with zero delta vectors, so interpolation holds it
      // still.
      setPosition(pos, rot);
      mDelta.pos = pos;
      mDelta.rot = rot;
      mDelta.posVec.set(0, 0, 0);
      mDelta.rotVec.set(0, 0, 0);
   }
}

void Camera::writePacketData(GameConnection* connection, BitStream* stream)
{
   Parent::writePacketData(connection, stream);
   const Point3F pos = getTransform().getPosition();
   // Compression point set to the camera position so the orbit point is sent relative to it;
   // readPacketData sets the same point after reading the position.
   stream->setCompressionPoint(pos);
   stream->write(pos.x);
   stream->write(pos.y);
   stream->write(pos.z);
   stream->write(mRot.x);
   stream->write(mRot.z);

   S32 mode = mMode;
   Point3F orbitPos = mOrbitPos;
   S32 ghostIndex = -1;
   if (mode == OrbitObjectMode)
   {
      ghostIndex = mOrbitObject ? connection->getGhostIndex(mOrbitObject) : -1;
      // An object with no ghost on this connection is sent as point mode at its world box center;
      // the server's own mode is not changed.
      if (ghostIndex == -1)
      {
         mode = OrbitPointMode;
         if (mOrbitObject) mOrbitObject->getWorldBox().getCenter(&orbitPos);
      }
   }
   // Three bits; any mode outside 0 to 4 goes out as FlyMode.
   stream->writeInt(mode < 0 || mode > 4 ? S32(FlyMode) : mode, 3);
   if (mode == OrbitObjectMode || mode == OrbitPointMode)
   {
      stream->write(mMinOrbitDist);
      stream->write(mMaxOrbitDist);
      stream->write(mCurOrbitDist);
      if (mode == OrbitObjectMode)
      {
         stream->writeFlag(mObservingClientObject);
         stream->writeInt(ghostIndex, 12);
      }
      else
         stream->writeCompressedPoint(orbitPos, 0.01f);
   }
}

void Camera::readPacketData(GameConnection* connection, BitStream* stream)
{
   Parent::readPacketData(connection, stream);
   Point3F pos, rot(0, 0, 0);
   stream->read(&pos.x);
   stream->read(&pos.y);
   stream->read(&pos.z);
   stream->setCompressionPoint(pos);
   stream->read(&rot.x);
   stream->read(&rot.z);

   mObservingClientObject = false;
   mMode = stream->readInt(3);
   // Three bits can carry values above OrbitPointMode; those become FlyMode.
   if (mMode > OrbitPointMode) mMode = FlyMode;
   GameBase* object = nullptr;
   if (mMode == OrbitObjectMode || mMode == OrbitPointMode)
   {
      stream->read(&mMinOrbitDist);
      stream->read(&mMaxOrbitDist);
      stream->read(&mCurOrbitDist);
      if (mMode == OrbitObjectMode)
      {
         mObservingClientObject = stream->readFlag();
         const S32 index = stream->readInt(12);
         // Only game objects can be orbited; anything else is a bad packet.
         NetObject* ghost = connection->resolveGhost(index);
         object = dynamic_cast<GameBase*>(ghost);
         if (!object)
         {
            if (ghost) NetConnection::setLastError("Camera orbit object is not a game object.");
            mMode = OrbitPointMode;
         }
      }
      else
         stream->readCompressedPoint(&mOrbitPos, 0.01f);
   }
   // A null object releases any held one in fly and point modes.
   holdOrbitObject(object);
   setPosition(pos, rot);
   mDelta.pos = pos;
   mDelta.rot = rot;
   mDelta.posVec.set(0, 0, 0);
   mDelta.rotVec.set(0, 0, 0);
}

// ---- view ------------------------------------------------------------------------------------

ShapeBase* Camera::observedShape() const
{
   // Yields the orbit object, in any mode, only when it is a shape whose data block sets
   // observeThroughObject.
   ShapeBase* shape = dynamic_cast<ShapeBase*>(mOrbitObject);
   const ShapeBaseData* data = shape ? shape->getShapeBaseData() : nullptr;
   return data && data->observeThroughObject ? shape : nullptr;
}

void Camera::getCameraTransform(F32* pos, MatrixF* mat)
{
   // Viewing through an observed shape uses that shape's camera, otherwise the camera's own eye.
   if (ShapeBase* shape = observedShape())
      shape->getCameraTransform(pos, mat);
   else
      getEyeTransform(mat);
}

F32 Camera::getDamageFlash() const
{
   // Only the server object in object-orbit mode shows the orbited shape's flash.
   if (!isGhost() && mMode == OrbitObjectMode)
      if (const ShapeBase* shape = dynamic_cast<const ShapeBase*>(mOrbitObject))
         return shape->getDamageFlash();
   return Parent::getDamageFlash();
}

F32 Camera::getWhiteOut() const
{
   if (!isGhost() && mMode == OrbitObjectMode)
      if (const ShapeBase* shape = dynamic_cast<const ShapeBase*>(mOrbitObject)) return shape->getWhiteOut();
   return Parent::getWhiteOut();
}

F32 Camera::getCameraFov()
{
   // Field-of-view calls are forwarded to an observed shape whenever there is one.
   if (ShapeBase* shape = observedShape()) return shape->getCameraFov();
   return Parent::getCameraFov();
}

F32 Camera::getDefaultCameraFov()
{
   if (ShapeBase* shape = observedShape()) return shape->getDefaultCameraFov();
   return Parent::getDefaultCameraFov();
}

void Camera::setCameraFov(F32 fov)
{
   if (ShapeBase* shape = observedShape())
      shape->setCameraFov(fov);
   else
      Parent::setCameraFov(fov);
}

bool Camera::isValidCameraFov(F32 fov)
{
   if (ShapeBase* shape = observedShape()) return shape->isValidCameraFov(fov);
   return Parent::isValidCameraFov(fov);
}

void Camera::renderImage(SceneState*, SceneRenderImage*)
{
   // The camera draws only its editor box.
   renderEditorImage(this);
}

void Camera::renderEditorImage(SceneObject* object)
{
   // Nothing is drawn outside mission editing.
   if (!gMissionEditing) return;
   glPushMatrix();
   MatrixF mat = object->getTransform();
   dglMultMatrix(mat);
   const Point3F& s = object->getScale();
   // Scales the unit cube by the object's scale, matching the object box set in onAdd.
   glScalef(s.x, s.y, s.z);
   cameraBox();
   glPopMatrix();
}

// ---- script methods --------------------------------------------------------------------------

ConsoleMethod(Camera, getPosition, const char*, 2, 2,
              "()Get the position of the camera.\n\n@returns A string of form \"x y z\".")
{
   const Point3F pos = object->getTransform().getPosition();
   // Formatted with %g into a 100-byte console return buffer.
   char* buffer = Con::getReturnBuffer(100);
   std::snprintf(buffer, 100, "%g %g %g", pos.x, pos.y, pos.z);
   return buffer;
}

ConsoleMethod(
    Camera, setOrbitMode, void, 7, 8,
    "(GameBase orbitObject, transform mat, float minDistance, float maxDistance, float curDistance, "
    "bool ownClientObject)Set the camera to orbit around some given object.\n\n"
    "@param orbitObject Object we want to orbit.\n"
    "@param mat A set of fields: posX posY posZ aaX aaY aaZ aaTheta\n"
    "@param minDistance Minimum distance to keep from object.\n"
    "@param maxDistance Maximum distance to keep from object.\n"
    "@param curDistance Distance to set initially from object.\n"
    "@param ownClientObj Are we observing an object owned by us?")
{
   // argv[2] must name a game object; otherwise the camera warns and flies freely, so this path
   // never passes null to setOrbitMode.
   GameBase* orbit = dynamic_cast<GameBase*>(Sim::findObject(argv[2]));
   if (!orbit)
   {
      Con::warnf("Cannot orbit non-existing object.");
      object->setFlyMode();
      return;
   }
   // Missing numbers read as 0; a zero axis turns nothing.
   Point3F pos(0, 0, 0), axis(0, 0, 0);
   F32 angle = 0;
   // Parses up to seven numbers; the position is parsed but setOrbitMode ignores it because an
   // object is always given here.
   std::sscanf(argv[3], "%g %g %g %g %g %g %g", &pos.x, &pos.y, &pos.z, &axis.x, &axis.y, &axis.z, &angle);
   if (axis.lenSquared() == 0)
      angle = 0, axis.set(0, 0, 1);
   else
      axis.normalize();
   // ownClientObject is the optional eighth argument and is false when absent.
   object->setOrbitMode(orbit, pos, AngAxisF(axis, angle), F32(std::atof(argv[4])), F32(std::atof(argv[5])),
                        F32(std::atof(argv[6])), argc > 7 && Platform::stringToBool(argv[7]));
}

ConsoleMethod(Camera, setFlyMode, void, 2, 2, "()Set the camera to be able to fly freely.")
{
   object->setFlyMode();
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$Camera::movementSpeed",
    "Units per second a free-flying Camera moves at full move, twice that while trigger 0 or 1 is "
    "held; 40 by default.");
