/*
 * A third-person camera whose data block gives default offsets, terrain step, orbit limits and
 * damping, which onAdd copies into the camera. Each advanceTime reads one-shot orbit input from
 * script variables, takes a candidate position for the mode from the followed player (and target),
 * steps it toward the wanted height over the ground and pulls it in front of ground that blocks
 * the look point, then moves a third of the way there and turns toward the look point. setMode
 * refuses modes whose objects are not set, so the objects must be set first. The server sends
 * position, changed offsets, mode, flags and ghost indices in packet data to the controlling
 * client, which runs the same step; other connections get only the position, which they discard.
 * The camera is ghostable only while the editor is enabled.
 */
#include "game/cameras/advancedCamera.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "collision/collision.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/player/player.h"
#include "math/mathTypes.h"
#include "math/mathUtils.h"
#include "platform/platformString.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneObject.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(AdvancedCameraData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
ConsoleClassDoc(AdvancedCameraData,
                "The data block of an AdvancedCamera: where the camera sits and looks in each of its modes, "
                "how it follows the terrain, and the limits and damping of orbiting.");
ImplementNetworkClass(AdvancedCamera, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(
    AdvancedCamera,
    "A camera for third-person games with several modes (track, god view, third person, third person on a "
    "target, orbit and static) that follows a player object, keeps it in sight and can follow the terrain.");

namespace
{
const U32 GroundMask = 0x4 | 0x8; // terrain and interiors
const F32 DegToRad = 0.017453292f;
const F32 RadToDeg = 57.295776f;
// Distance kept between the camera and the ground hit that blocks the look point, on the side
// toward the look point.
const F32 SightBackOff = 0.4f;
// followTerrain leaves the camera alone while its height above ground is within this of the wanted
// one.
const F32 SettleBand = 0.2f;
// End height of the downward ground ray, so ground anywhere above it is found.
const F32 RayFloor = -20000.0f;
// Ghost indices are sent in this many bits, which covers indices 0 to 4095.
const U32 GhostIndexBits = 12;

Point3F readPoint(const char* text)
{
   Point3F p(0, 0, 0);
   // Missing fields stay 0.
   std::sscanf(text, "%f %f %f", &p.x, &p.y, &p.z);
   return p;
}

const char* formatPoint(const Point3F& p)
{
   char* buffer = Con::getReturnBuffer(100);
   std::snprintf(buffer, 100, "%f %f %f", p.x, p.y, p.z);
   return buffer;
}

// A script variable read once: its value, and it is left empty.
bool takeVariable(const char* name, F32* value)
{
   const char* text = Con::getVariable(name);
   if (!text || !*text) return false;
   *value = F32(std::atof(text));
   // Emptying the variable makes each script write count once: the next step finds nothing and
   // keeps the current value.
   Con::setVariable(name, "");
   return true;
}

F32 takeRate(const char* name)
{
   const char* text = Con::getVariable(name);
   const F32 value = text && *text ? F32(std::atof(text)) : 0.0f;
   // Reset to 0 after reading, so a rate acts on a single step unless the script writes it again;
   // the velocity it fed then decays through damping.
   Con::setVariable(name, "0");
   return value;
}

void writePoint(BitStream* stream, const Point3F& p)
{
   stream->write(p.x);
   stream->write(p.y);
   stream->write(p.z);
}

void readPointFrom(BitStream* stream, Point3F* p)
{
   stream->read(&p->x);
   stream->read(&p->y);
   stream->read(&p->z);
}
} // namespace

// ---- data block ------------------------------------------------------------------------

AdvancedCameraData::AdvancedCameraData()
    : lookAtOffset(0, 0, 2), thirdPersonOffset(0, -2, 2), godViewOffset(0, -10, 10), maxTerrainDiff(2),
      orbitOffset(0, 0, 5), orbitMinMaxZoom(1, 1000), orbitMinMaxDeclination(10, 100), damping(0.25f)
{
}

void AdvancedCameraData::initPersistFields()
{
   Parent::initPersistFields();
   typedef AdvancedCameraData C;
   addField("lookAtOffset", TypePoint3F, Offset(lookAtOffset, C), 1, nullptr,
            "Offset in world units from the followed object's position to the point the camera looks at.");
   addField("thirdPersonOffset", TypePoint3F, Offset(thirdPersonOffset, C), 1, nullptr,
            "Place of the camera in third person, relative to the followed object (y behind, z above), in "
            "world units.");
   addField("godViewOffset", TypePoint3F, Offset(godViewOffset, C), 1, nullptr,
            "Place of the camera in god view, added to the followed object's position, in world units.");
   addField("maxTerrainDiff", TypeF32, Offset(maxTerrainDiff, C), 1, nullptr,
            "Largest height change in world units the camera makes per step when following the terrain.");
   addField("orbitOffset", TypePoint3F, Offset(orbitOffset, C), 1, nullptr,
            "Point in the followed object's space that the camera orbits around.");
   addField("orbitMinMaxZoom", TypePoint2F, Offset(orbitMinMaxZoom, C), 1, nullptr,
            "Closest and farthest orbit distance in world units.");
   addField("orbitMinMaxDeclination", TypePoint2F, Offset(orbitMinMaxDeclination, C), 1, nullptr,
            "Smallest and largest orbit angle from straight up, in degrees.");
   addField("damping", TypeF32, Offset(damping, C), 1, nullptr,
            "How much of the orbit's turning and zooming speed is kept per tenth of a second, 0 (stops at "
            "once) to 1 (never slows).");
}

void AdvancedCameraData::packData(BitStream* stream)
{
   Parent::packData(stream);
   // Field order here must match unpackData exactly.
   writePoint(stream, lookAtOffset);
   writePoint(stream, thirdPersonOffset);
   writePoint(stream, godViewOffset);
   stream->write(maxTerrainDiff);
   writePoint(stream, orbitOffset);
   stream->write(orbitMinMaxZoom.x);
   stream->write(orbitMinMaxZoom.y);
   stream->write(orbitMinMaxDeclination.x);
   stream->write(orbitMinMaxDeclination.y);
   stream->write(damping);
}

void AdvancedCameraData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   readPointFrom(stream, &lookAtOffset);
   readPointFrom(stream, &thirdPersonOffset);
   readPointFrom(stream, &godViewOffset);
   stream->read(&maxTerrainDiff);
   readPointFrom(stream, &orbitOffset);
   stream->read(&orbitMinMaxZoom.x);
   stream->read(&orbitMinMaxZoom.y);
   stream->read(&orbitMinMaxDeclination.x);
   stream->read(&orbitMinMaxDeclination.y);
   stream->read(&damping);
}

// ---- camera ----------------------------------------------------------------------------

AdvancedCamera::AdvancedCamera()
{
   // Not ghosted by default; onEditorEnable turns ghosting on.
   mNetFlags &= ~U32(Ghostable);
   mTypeMask |= TypeMasks::CameraObjectType;
}

bool AdvancedCamera::onNewDataBlock(GameBaseData* dataBlock)
{
   // A data block of another class is refused before the parent sees it.
   mDataBlock = dynamic_cast<AdvancedCameraData*>(dataBlock);
   if (!mDataBlock || !Parent::onNewDataBlock(dataBlock)) return false;
   if (!isGhost()) scriptOnNewDataBlock();
   return true;
}

bool AdvancedCamera::onAdd()
{
   if (!Parent::onAdd() || !mDataBlock) return false;
   // The data block's values are copied only here; later changes reach the camera through the
   // setter methods and packet data, not through the data block.
   mLookAtOffset = mDataBlock->lookAtOffset;
   mThirdPersonOffset = mDataBlock->thirdPersonOffset;
   mGodViewOffset = mDataBlock->godViewOffset;
   mOrbitOffset = mDataBlock->orbitOffset;
   mOrbitMinMaxZoom = mDataBlock->orbitMinMaxZoom;
   mOrbitMinMaxDeclination = mDataBlock->orbitMinMaxDeclination;
   mDamping = mDataBlock->damping;
   resetWorldBox();
   addToScene();
   if (!isGhost()) scriptOnAdd();
   return !isRemoved(); // the script onAdd may have deleted it
}

void AdvancedCamera::onRemove()
{
   if (!isGhost()) scriptOnRemove();
   removeFromScene();
   Parent::onRemove();
}

void AdvancedCamera::onDeleteNotify(SimObject* object)
{
   Parent::onDeleteNotify(object);
   // The mode stays; it computes nothing new until an object is set again.
   if (object == mPlayerObject) mPlayerObject = nullptr;
   if (object == mTargetObject) mTargetObject = nullptr;
}

void AdvancedCamera::onEditorEnable()
{
   mNetFlags |= Ghostable;
}

void AdvancedCamera::onEditorDisable()
{
   mNetFlags &= ~U32(Ghostable);
}

// Switches a slot to object. The old object loses the process-after link only if it is the one
// set, and its delete notice only if the other slot does not hold it too, since that slot still
// needs to hear of its deletion. The new object is processed before the camera and reports its
// deletion to onDeleteNotify.
void AdvancedCamera::holdObject(SimObjectPtr<GameBase>& slot, GameBase* object)
{
   if (slot == object) return;
   if (GameBase* old = slot)
   {
      if (getProcessAfter() == old) clearProcessAfter();
      // The other reference may hold the same object.
      GameBase* other = &slot == &mPlayerObject ? mTargetObject.getObject() : mPlayerObject.getObject();
      if (old != other) clearNotify(old);
   }
   slot = object;
   if (!object) return;
   processAfter(object);
   deleteNotify(object);
}

void AdvancedCamera::setPlayerObject(GameBase* object)
{
   holdObject(mPlayerObject, object);
}

void AdvancedCamera::setTargetObject(GameBase* object)
{
   holdObject(mTargetObject, object);
}

// Track, god view, third person and orbit need the player, third person on a target needs both,
// static needs neither; a refusal logs and keeps the old mode.
bool AdvancedCamera::setMode(S32 mode)
{
   switch (mode)
   {
      case TrackMode:
      case GodViewMode:
      case ThirdPersonMode:
      case OrbitMode:
         if (!mPlayerObject)
         {
            Con::errorf("AdvancedCamera: missing player object prior to changing mode");
            return false;
         }
         break;
      case ThirdPersonTargetMode:
         if (!mPlayerObject || !mTargetObject)
         {
            Con::errorf("AdvancedCamera: missing player and target object prior to changing mode");
            return false;
         }
         break;
      case StaticMode: break;
      default: Con::errorf("Unknown camera mode called"); return false;
   }
   mMode = mode;
   return true;
}

// Marks the tracked position for the next packet and starts toward it at once; apply moves only a
// third of the way.
void AdvancedCamera::setCameraPosition(const Point3F& pos)
{
   mTrackedPosition = pos;
   mTrackedPositionDirty = true;
   apply(pos);
}

// The field of view argument is ignored; the view is the eye transform.
void AdvancedCamera::getCameraTransform(F32*, MatrixF* transform)
{
   getEyeTransform(transform);
}

// On the server the followed shape's flash is shown; on the client, or with no shape, the camera's
// own.
F32 AdvancedCamera::getDamageFlash() const
{
   if (!isGhost())
      if (ShapeBase* player = dynamic_cast<ShapeBase*>(mPlayerObject.getObject())) return player->getDamageFlash();
   return Parent::getDamageFlash();
}

F32 AdvancedCamera::getWhiteOut() const
{
   if (!isGhost())
      if (ShapeBase* player = dynamic_cast<ShapeBase*>(mPlayerObject.getObject())) return player->getWhiteOut();
   return Parent::getWhiteOut();
}

void AdvancedCamera::onCameraScopeQuery(NetConnection* connection, CameraScopeQuery* query)
{
   if (mPlayerObject)
   {
      // The client's copy computes the view, so the camera itself must be
      // ghosted as well as what it follows.
      connection->objectInScope(this);
      connection->objectInScope(mPlayerObject);
      mPlayerObject->onCameraScopeQuery(connection, query);
      return;
   }
   Parent::onCameraScopeQuery(connection, query);
}

// Calls GameBase's version directly, skipping the immediate parent's.
void AdvancedCamera::interpolateTick(F32 delta)
{
   GameBase::interpolateTick(delta);
}

// ---- the frame step --------------------------------------------------------------------

void AdvancedCamera::updateOrbitInput(F32 dt)
{
   // Absolute values from script (angles in degrees, zoom in units) replace the current ones, then
   // declination and zoom are clamped to the limits.
   F32 value;
   if (takeVariable("$advCamera::azimuth", &value)) mAzimuth = value * DegToRad;
   if (takeVariable("$advCamera::declination", &value)) mDeclination = value * DegToRad;
   if (takeVariable("$advCamera::zoomDistance", &value)) mZoom = value;
   const F32 minDecl = mOrbitMinMaxDeclination.x, maxDecl = mOrbitMinMaxDeclination.y;
   const F32 minZoom = mOrbitMinMaxZoom.x, maxZoom = mOrbitMinMaxZoom.y;
   mDeclination = std::fmax(std::fmin(mDeclination, maxDecl * DegToRad), minDecl * DegToRad);
   mZoom = std::fmax(std::fmin(mZoom, maxZoom), minZoom);

   // Rates add to velocities in degrees (or units) per step: a Yaw rate of 90 with dt 0.032 adds
   // 2.88.
   mYawVelocity += dt * takeRate("$advCamera::Yaw");
   mPitchVelocity += dt * takeRate("$advCamera::Pitch");
   mZoomVelocity += dt * takeRate("$advCamera::Zoom");

   const F32 declDeg = mDeclination * RadToDeg;
   if (mPitchVelocity < 0)
      mDeclination = std::fmax(declDeg + mPitchVelocity, minDecl) * DegToRad;
   else if (mPitchVelocity > 0)
      mDeclination = std::fmin(declDeg + mPitchVelocity, maxDecl) * DegToRad;

   // Azimuth is wrapped once into 0..360 degrees in the direction of turning: 355 + 10 gives 5.
   const F32 a = mAzimuth * RadToDeg + mYawVelocity;
   if (mYawVelocity > 0)
      mAzimuth = (a >= 360 ? a - 360 : a) * DegToRad;
   else if (mYawVelocity < 0)
      mAzimuth = (a > 0 ? a : a + 360) * DegToRad;

   if (mZoomVelocity < 0)
      mZoom = std::fmax(mZoom + mZoomVelocity, minZoom);
   else if (mZoomVelocity > 0)
      mZoom = std::fmin(mZoom + mZoomVelocity, maxZoom);

   // Velocity kept is damping^(10·dt): damping 0.25 keeps 25% per 0.1 s, about 64% per 0.032 s
   // step.
   const F32 f = std::pow(mDamping, 10 * dt);
   mYawVelocity *= f;
   mPitchVelocity *= f;
   mZoomVelocity *= f;
}

// Returns false when the mode's objects are missing or are not shapes; track and static need no
// object.
bool AdvancedCamera::candidatePosition(Point3F* c)
{
   ShapeBase* player = dynamic_cast<ShapeBase*>(mPlayerObject.getObject());
   ShapeBase* target = dynamic_cast<ShapeBase*>(mTargetObject.getObject());
   switch (mMode)
   {
      case TrackMode:
      // Track and static use the position set by setCameraPosition.
      case StaticMode: *c = mTrackedPosition; return true;
      case GodViewMode:
         if (!player) return false;
         *c = player->getRenderPosition() + mGodViewOffset;
         return true;
      case ThirdPersonMode:
      {
         if (!player) return false;
         Player* walker = dynamic_cast<Player*>(player);
         // With vertical freedom the back offset is pitched with the walker's head, while the
         // height is added afterwards in world axes and offset x is not used.
         if (mVerticalFreedom && walker)
         {
            MatrixF pitch, m;
            pitch.set(Point3F(walker->getInterpolation().head.x, 0, 0));
            m.mul(player->getRenderTransform(), pitch);
            m.mulP(Point3F(0, mThirdPersonOffset.y, 0), c);
            c->z += mThirdPersonOffset.z;
         }
         else
            player->getRenderTransform().mulP(mThirdPersonOffset, c);
         return true;
      }
      case ThirdPersonTargetMode:
      {
         if (!player || !target) return false;
         // The player's forward column is replaced by the direction to the target, so the third
         // person offset is placed relative to the line toward the target.
         Point3F d = target->getTransformPosition() - player->getTransformPosition();
         // A target on the player has no direction: the last one is kept.
         if (d.len() > 1e-6f)
         {
            d.normalize();
            mTargetForward = d;
         }
         MatrixF m = player->getRenderTransform();
         m.setColumn(1, mTargetForward);
         m.mulP(mThirdPersonOffset, c);
         return true;
      }
      case OrbitMode:
      {
         if (!player) return false;
         player->getRenderTransform().mulP(mOrbitOffset, c);
         // Declination is measured from straight up: 90° and zoom 10 at azimuth 0 puts the camera
         // 10 units along x from the orbit point; 10° puts it about 9.85 up and 1.74 out.
         const F32 s = std::sin(mDeclination) * mZoom;
         *c += Point3F(std::cos(mAzimuth) * s, std::sin(mAzimuth) * s, std::cos(mDeclination) * mZoom);
         return true;
      }
      default: Con::errorf("process tick with no mode"); return false;
   }
}

// The wanted height above ground is the third person offset z. Too high by 0.2 or more drops one
// step; too low by less than a step rises exactly; too low by a step or more snaps to the wanted
// height when offset.z + h ≤ step, else rises one step. Example: offset 2, step 2, 0.5 up gives v
// = 1.5 and a rise to 2; 5 up drops to 3.
void AdvancedCamera::followTerrain(Point3F* c)
{
   RayInfo hit;
   // No ground below leaves the candidate as it is.
   if (!gServerContainer.castRay(*c, Point3F(c->x, c->y, RayFloor), GroundMask, &hit)) return;
   const F32 step = mDataBlock ? mDataBlock->maxTerrainDiff : 2.0f;
   const F32 h = c->z - hit.point.z;
   const F32 v = mThirdPersonOffset.z - h;
   if (std::fabs(v) < SettleBand) return;
   if (v <= -SettleBand)
      c->z -= step;
   else if (v >= step)
   {
      if (mThirdPersonOffset.z + h <= step)
         c->z = hit.point.z + mThirdPersonOffset.z;
      else
         c->z += step;
   }
   else
      c->z += v; // lower than wanted by less than a step: rise to the wanted height
}

// The ray runs from the player's render position plus lookAtOffset (in world axes) to the
// candidate; on a ground hit the camera moves to 0.4 units from the hit toward that point.
void AdvancedCamera::keepInSight(Point3F* c)
{
   ShapeBase* player = dynamic_cast<ShapeBase*>(mPlayerObject.getObject());
   if (!player) return;
   const Point3F s = player->getRenderPosition() + mLookAtOffset;
   RayInfo hit;
   if (!gServerContainer.castRay(s, *c, GroundMask, &hit)) return;
   Point3F back = s - hit.point;
   // A hit at the look point itself leaves back at zero and puts the camera on the hit.
   if (back.len() > 1e-6f) back.normalize();
   *c = hit.point + back * SightBackOff;
}

// Moves a third of the way to c each call, so a camera 3 units off closes 1 unit, then about 0.67.
// With a followed shape outside static mode it faces the look point (the target's in third person
// on a target) and records yaw and pitch in mRotation; otherwise the orientation is built from
// mRotation.
void AdvancedCamera::apply(const Point3F& c)
{
   const Point3F current = getTransform().getPosition();
   // Standing still stays exact rather than drifting by rounding.
   const Point3F p = c == current ? current : current * 0.6666666f + c * 0.33333334f;
   MatrixF orientation;
   bool oriented = false;
   ShapeBase* player = dynamic_cast<ShapeBase*>(mPlayerObject.getObject());
   if (player && mMode != StaticMode)
   {
      ShapeBase* looked = mMode == ThirdPersonTargetMode ? dynamic_cast<ShapeBase*>(mTargetObject.getObject())
                                                         : player;
      if (looked)
      {
         Point3F look;
         looked->getRenderTransform().mulP(mLookAtOffset, &look);
         Point3F d = look - p;
         if (d.len() > 1e-6f)
         {
            d.normalize();
            F32 yaw, pitch;
            vectorToYawPitch(d, &yaw, &pitch);
            mRotation.z = yaw;
            mRotation.x = -pitch;
            orientation = orientationFromDirection(d);
         }
         else
         {
            // Looking at its own place: the orientation it had is kept.
            orientation = getTransform();
         }
         oriented = true;
      }
   }
   if (!oriented)
   {
      MatrixF yaw, pitch;
      yaw.set(Point3F(0, 0, mRotation.z));
      pitch.set(Point3F(mRotation.x, 0, 0));
      orientation.mul(yaw, pitch);
   }
   orientation.setPosition(p);
   SceneObject::setWorldTransform(orientation);
}

// Orbit input comes first so candidatePosition uses this step's angles and zoom, and terrain comes
// before sight so the sight pull has the last word before apply.
void AdvancedCamera::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   updateOrbitInput(dt);
   Point3F c;
   // Without the mode's objects the camera stays where it is.
   if (candidatePosition(&c))
   {
      if (mFollowTerrain && mPlayerObject) followTerrain(&c);
      // Track mode keeps its set position free of the sight pull.
      if (mMode != TrackMode && mPlayerObject) keepInSight(&c);
   }
   else
      c = getTransform().getPosition();
   apply(c);
   if (getControllingClient() && getContainer()) updateContainer();
}

// ---- network ---------------------------------------------------------------------------

U32 AdvancedCamera::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retained = Parent::packUpdate(connection, mask, stream);
   GameConnection* game = dynamic_cast<GameConnection*>(connection);
   // The controlling client gets its data from writePacketData, so its ghost updates carry no
   // position after the initial one.
   if (stream->writeFlag(game && getControllingClient() == game && !(mask & InitialUpdateMask))) return retained;
   // Other connections get the position on a move; unpackUpdate reads and discards it.
   if (stream->writeFlag(mask & MoveMask)) writePoint(stream, getTransform().getPosition());
   return retained;
}

void AdvancedCamera::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   if (stream->readFlag()) return;
   if (stream->readFlag())
   {
      Point3F ignored;
      readPointFrom(stream, &ignored);
   }
}

void AdvancedCamera::writePacketData(GameConnection* connection, BitStream* stream)
{
   Parent::writePacketData(connection, stream);
   const Point3F pos = getTransform().getPosition();
   // The position becomes the compression point before anything else; readPacketData must read it
   // first, in the same order.
   stream->setCompressionPoint(pos);
   writePoint(stream, pos);

   if (stream->writeFlag(mTrackedPositionDirty)) writePoint(stream, mTrackedPosition);
   if (stream->writeFlag(mLookAtOffsetDirty)) writePoint(stream, mLookAtOffset);
   if (stream->writeFlag(mThirdPersonOffsetDirty)) writePoint(stream, mThirdPersonOffset);
   if (stream->writeFlag(mGodViewOffsetDirty)) writePoint(stream, mGodViewOffset);
   if (stream->writeFlag(mOrbitOffsetDirty)) writePoint(stream, mOrbitOffset);
   if (stream->writeFlag(mOrbitMinMaxZoomDirty))
   {
      stream->write(mOrbitMinMaxZoom.x);
      stream->write(mOrbitMinMaxZoom.y);
   }
   if (stream->writeFlag(mOrbitMinMaxDeclinationDirty))
   {
      stream->write(mOrbitMinMaxDeclination.x);
      stream->write(mOrbitMinMaxDeclination.y);
   }
   // Dirty flags clear once written, so each changed offset or limit goes out in one packet; mode,
   // flags and the two objects go in every packet.
   mTrackedPositionDirty = mLookAtOffsetDirty = mThirdPersonOffsetDirty = mGodViewOffsetDirty = false;
   mOrbitOffsetDirty = mOrbitMinMaxZoomDirty = mOrbitMinMaxDeclinationDirty = false;

   stream->writeInt(mMode, ModeBits);
   stream->writeFlag(mFollowTerrain);
   stream->writeFlag(mVerticalFreedom);
   for (GameBase* object : {mPlayerObject.getObject(), mTargetObject.getObject()})
   {
      // An object not ghosted to this connection sends no index, and the client's slot is cleared.
      const S32 index = object ? connection->getGhostIndex(object) : -1;
      if (stream->writeFlag(index != -1)) stream->writeInt(index, GhostIndexBits);
   }
}

// Resolves a ghost index to the local object and holds it through holdObject, so process order and
// delete notices hold on the client too; no index clears the slot.
void AdvancedCamera::readGhostReference(GameConnection* connection, BitStream* stream,
                                        SimObjectPtr<GameBase>& slot)
{
   GameBase* object = nullptr;
   if (stream->readFlag())
   {
      const S32 index = stream->readInt(GhostIndexBits);
      NetObject* ghost = connection->resolveGhost(index);
      object = dynamic_cast<GameBase*>(ghost);
      // Only game objects can be followed or looked at.
      if (ghost && !object) NetConnection::setLastError("AdvancedCamera object is not a game object.");
   }
   holdObject(slot, object);
}

void AdvancedCamera::readPacketData(GameConnection* connection, BitStream* stream)
{
   Parent::readPacketData(connection, stream);
   Point3F pos;
   readPointFrom(stream, &pos);
   // The position is read only as the compression point; the client's own step decides where the
   // camera is.
   stream->setCompressionPoint(pos);

   if (stream->readFlag()) readPointFrom(stream, &mTrackedPosition);
   if (stream->readFlag()) readPointFrom(stream, &mLookAtOffset);
   if (stream->readFlag()) readPointFrom(stream, &mThirdPersonOffset);
   if (stream->readFlag()) readPointFrom(stream, &mGodViewOffset);
   if (stream->readFlag()) readPointFrom(stream, &mOrbitOffset);
   if (stream->readFlag())
   {
      stream->read(&mOrbitMinMaxZoom.x);
      stream->read(&mOrbitMinMaxZoom.y);
   }
   if (stream->readFlag())
   {
      stream->read(&mOrbitMinMaxDeclination.x);
      stream->read(&mOrbitMinMaxDeclination.y);
   }
   // Mode is taken as sent, without setMode's checks.
   mMode = stream->readInt(ModeBits);
   mFollowTerrain = stream->readFlag();
   mVerticalFreedom = stream->readFlag();
   readGhostReference(connection, stream, mPlayerObject);
   readGhostReference(connection, stream, mTargetObject);
}

// ---- scripts ---------------------------------------------------------------------------

ConsoleMethod(AdvancedCamera, getCameraPosition, const char*, 2, 2,
              "()Get the position of the camera.\n\n@returns A string of form \"x y z, rot.x 0 rot.z\".")
{
   // Returns position and rotation as stored; rot.x is the negated pitch set by apply.
   const Point3F pos = object->getTransform().getPosition();
   const Point3F& rot = object->getRotation();
   char* buffer = Con::getReturnBuffer(200);
   std::snprintf(buffer, 200, "%f %f %f, %f 0 %f", pos.x, pos.y, pos.z, rot.x, rot.z);
   return buffer;
}

ConsoleMethod(AdvancedCamera, setCameraPosition, void, 3, 3,
              "(Point3F pos)Set the position of the camera for tracking mode.\n\n")
{
   object->setCameraPosition(readPoint(argv[2]));
}

ConsoleMethod(AdvancedCamera, setPlayerObject, bool, 3, 3, "(GameBase object)")
{
   // An unknown name or an object that is not a GameBase fails with false and leaves the slot
   // unchanged.
   GameBase* found = dynamic_cast<GameBase*>(Sim::findObject(argv[2]));
   if (!found)
   {
      Con::errorf("Object not found");
      return false;
   }
   object->setPlayerObject(found);
   return true;
}

ConsoleMethod(AdvancedCamera, setTargetObject, bool, 3, 3, "(GameBase object)")
{
   GameBase* found = dynamic_cast<GameBase*>(Sim::findObject(argv[2]));
   if (!found)
   {
      Con::errorf("Object not found");
      return false;
   }
   object->setTargetObject(found);
   return true;
}

ConsoleMethod(AdvancedCamera, clearPlayerObject, bool, 2, 2, "()")
{
   // Clearing does not change the mode; a mode that needs the player then keeps the camera where
   // it is.
   object->setPlayerObject(nullptr);
   return true;
}

ConsoleMethod(AdvancedCamera, clearTargetObject, bool, 2, 2, "()")
{
   object->setTargetObject(nullptr);
   return true;
}

// Each mode method calls setMode, which logs and keeps the old mode when its objects are missing.
#define ADVANCED_CAMERA_MODE(method, mode)                 \
   ConsoleMethod(AdvancedCamera, method, bool, 2, 2, "()") \
   {                                                       \
      object->setMode(AdvancedCamera::mode);               \
      return true;                                         \
   }

ADVANCED_CAMERA_MODE(setTrackMode, TrackMode)
ADVANCED_CAMERA_MODE(setGodViewMode, GodViewMode)
ADVANCED_CAMERA_MODE(setThirdPersonMode, ThirdPersonMode)
ADVANCED_CAMERA_MODE(setThirdPersonTargetMode, ThirdPersonTargetMode)
ADVANCED_CAMERA_MODE(setOrbitMode, OrbitMode)
ADVANCED_CAMERA_MODE(setStaticMode, StaticMode)

ConsoleMethod(AdvancedCamera, setFollowTerrainMode, bool, 3, 3, "(bool enable)")
{
   object->setFollowTerrain(Platform::stringToBool(argv[2]));
   return true;
}

ConsoleMethod(AdvancedCamera, setVerticalFreedomMode, bool, 3, 3, "(bool enable)")
{
   object->setVerticalFreedom(Platform::stringToBool(argv[2]));
   return true;
}

// Each setter marks its offset dirty so the next packet carries it to the controlling client.
#define ADVANCED_CAMERA_OFFSET(setter, getter, member, what)                                          \
   ConsoleMethod(AdvancedCamera, setter, void, 3, 3, "(Point3F offset)Set the " what " offset.\n\n") \
   {                                                                                                 \
      object->member = readPoint(argv[2]);                                                           \
      object->member##Dirty = true;                                                                  \
   }                                                                                                 \
   ConsoleMethod(AdvancedCamera, getter, const char*, 2, 2,                                          \
                 "()Get the current " what " offset.\n\n@returns A string of form \"x y z\".")       \
   {                                                                                                 \
      return formatPoint(object->member);                                                            \
   }

ADVANCED_CAMERA_OFFSET(setLookAtOffset, getLookAtOffset, mLookAtOffset, "look at")
ADVANCED_CAMERA_OFFSET(setThirdPersonOffset, getThirdPersonOffset, mThirdPersonOffset, "third person")
ADVANCED_CAMERA_OFFSET(setGodViewOffset, getGodViewOffset, mGodViewOffset, "god view")
ADVANCED_CAMERA_OFFSET(setOrbitOffset, getOrbitOffset, mOrbitOffset, "orbit view")

ConsoleMethod(AdvancedCamera, setOrbitMinMaxZoom, void, 3, 3,
              "(Point2F zoom)Set the min and max zoom for orbit mode.\n\n")
{
   // Fields missing from the text keep their old values.
   std::sscanf(argv[2], "%f %f", &object->mOrbitMinMaxZoom.x, &object->mOrbitMinMaxZoom.y);
   object->mOrbitMinMaxZoomDirty = true;
}

ConsoleMethod(AdvancedCamera, setOrbitMinMaxDeclination, void, 3, 3,
              "(Point2F declination)Set the min and max declination for orbit mode.\n\n")
{
   std::sscanf(argv[2], "%f %f", &object->mOrbitMinMaxDeclination.x, &object->mOrbitMinMaxDeclination.y);
   object->mOrbitMinMaxDeclinationDirty = true;
}
