/*
 * Defines a turret that a client controls, and its data block. The data block loads the shape,
 * finds four named nodes, and sends its limits and shake settings to clients in a fixed order.
 * Each tick the turret feeds the move's first two triggers to image slots 0 and 1, adds the move's
 * yaw and pitch to its aim, steps the visible head toward the aim at the block's rates, and
 * re-poses the shape, whose node callback turns the found nodes from head and aim. Aim and head
 * reach other clients in ghost updates and reach the controlling client at finer precision in
 * control packets. Control passes down a chain of objects, and the local client's camera shakes
 * when it takes control and on recoil.
 */
#include "game/weapons/turret.h"

#include <cmath>
#include <cstdio>

#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "game/fx/cameraFXMgr.h"
#include "game/gameConnection.h"
#include "math/mMath.h"
#include "math/mathTypes.h"
#include "platform/platformString.h"
#include "sceneGraph/detailManager.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(TurretData, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeDataBlock,
                      AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(TurretData, "The data block of a turret: how far and how fast its head turns and pitches, "
                            "and the camera shakes its controller feels when it fires or is taken over. The "
                            "shape's node \"codeTurret\" yaws and \"codeWeapon\" pitches; without them "
                            "nothing turns.");
ImplementNetworkClass(Turret, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(Turret,
                "A mounted gun a client can control: its head turns toward the controller's aim at a limited "
                "rate, and it fires the images mounted in its first two slots with the move's triggers.");

namespace
{
// Tick length in seconds, used by updateHead to turn per-second rates into per-tick steps.
const F32 TickSec = 0.032f;

F32 clampUnit(F32 x)
{
   return x < -1 ? -1 : (x > 1 ? 1 : x);
}

S32 nodeOf(const TSShape* shape, const char* name)
{
   const S32 index = shape->findName(name);
   // Gives -1 when either the name or its node is absent, and onNewDataBlock skips negative
   // indices.
   return index < 0 ? -1 : shape->findNode(index);
}

void writePoint(BitStream* stream, const Point3F& p)
{
   stream->write(p.x);
   stream->write(p.y);
   stream->write(p.z);
}

void readPoint(BitStream* stream, Point3F& p)
{
   stream->read(&p.x);
   stream->read(&p.y);
   stream->read(&p.z);
}

// The local transform of a hands-off node: its default translation and a
// rotation about z (yaw) or x (pitch), radians.
MatrixF nodeRotation(const TSShape* shape, S32 node, F32 x, F32 z)
{
   MatrixF m;
   // Euler angles, with x as pitch and z as yaw, then the node's default translation restored, so
   // only the rotation differs from rest.
   m.set(Point3F(x, 0, z));
   m.setPosition(shape->defaultTranslations[node]);
   return m;
}

// The turret's nodes take the rotations the turret computed.
void poseNode(TSShapeInstance*, MatrixF* transform, S32 node, void* data)
{
   // Runs inside the instance's animate for each node set to callback mode in onNewDataBlock, with
   // data being the turret. Head and aim lie in -1..1 and scale by the block's ranges, so head.x
   // 0.5 with turretHorRange 180 turns the turret node 90 degrees. turretVerCenter shifts only the
   // weapon node. Both camera nodes follow the aim rather than the head, so the view leads the
   // slower head.
   Turret* turret = static_cast<Turret*>(data);
   const TurretData* db = dynamic_cast<const TurretData*>(turret->getDataBlock());
   const TSShape* shape = turret->getShapeInstance() ? turret->getShapeInstance()->getShape() : nullptr;
   if (!db || !shape) return;
   const Point2F& head = turret->getHead();
   const Point3F& aim = turret->getAim();
   if (node == db->turretNode)
      *transform = nodeRotation(shape, node, 0, mDegToRad(head.x * db->turretHorRange));
   else if (node == db->weaponNode)
      *transform = nodeRotation(shape, node, mDegToRad(head.y * db->turretVerRange - db->turretVerCenter), 0);
   else if (node == db->cam1Node)
      *transform = nodeRotation(shape, node, 0, mDegToRad(aim.z * db->turretHorRange));
   else if (node == db->cam2Node)
      *transform = nodeRotation(shape, node, mDegToRad(aim.x * db->turretVerRange), 0);
}
} // namespace

// ---- TurretData -------------------------------------------------------------------------

TurretData::TurretData()
    : activateTime(0), turretVerCenter(0), turretHorRange(180), turretVerRange(30), turretHorRate(25),
      turretVerRate(25), turretAutoLevel(0), recoilShake(false), recoilShakeFreq(10, 10, 10),
      recoilShakeAmp(1, 1, 1), recoilShakeDuration(1.5f), engineShake(false), engineShakeFreq(10, 10, 10),
      engineShakeAmp(1, 1, 1), engineShakeDuration(1.5f), turretNode(-1), weaponNode(-1), cam1Node(-1),
      cam2Node(-1)
{
}

void TurretData::initPersistFields()
{
   Parent::initPersistFields();
   typedef TurretData C;
   addField("activateTime", TypeF32, Offset(activateTime, C), 1, nullptr,
            "Kept for the game's scripts on the server; the engine does not read it or send it to clients.");
   addField("turretVerCenter", TypeF32, Offset(turretVerCenter, C), 1, nullptr,
            "Pitch in degrees subtracted from the weapon node's pitch, to centre its range.");
   addField("turretHorRange", TypeF32, Offset(turretHorRange, C), 1, nullptr,
            "Furthest the head turns either way, in degrees.");
   addField("turretVerRange", TypeF32, Offset(turretVerRange, C), 1, nullptr,
            "Furthest the weapon pitches either way, in degrees.");
   addField(
       "turretHorRate", TypeF32, Offset(turretHorRate, C), 1, nullptr,
       "How fast the head turns toward the aim: turretHorRate x pi/180 x turretHorRange degrees a second "
       "(25 with the range 180 gives about 78 degrees a second).");
   addField("turretVerRate", TypeF32, Offset(turretVerRate, C), 1, nullptr,
            "How fast the weapon pitches toward the aim: turretVerRate x pi/180 x turretVerRange degrees a "
            "second.");
   addField("turretAutoLevel", TypeF32, Offset(turretAutoLevel, C), 1, nullptr,
            "Sent to clients with the block; the engine does not read it.");
   addField("recoilShake", TypeBool, Offset(recoilShake, C), 1, nullptr,
            "Shake the camera of the client controlling the turret when a mounted image recoils; the shake "
            "fades quickly over recoilShakeDuration.");
   addField("recoilShakeFreq", TypePoint3F, Offset(recoilShakeFreq, C), 1, nullptr,
            "Frequency of the recoil shake along x, y and z, in shakes a second.");
   addField("recoilShakeAmp", TypePoint3F, Offset(recoilShakeAmp, C), 1, nullptr,
            "Amplitude of the recoil shake along x, y and z, in world units of camera offset at its start; "
            "each unit also turns the view by 10 degrees.");
   addField("recoilShakeDuration", TypeF32, Offset(recoilShakeDuration, C), 1, nullptr,
            "Length of the recoil shake in seconds.");
   addField("engineShake", TypeBool, Offset(engineShake, C), 1, nullptr,
            "Shake the camera of a client that takes control of the turret, at full amplitude for 6000 "
            "seconds (taking control clears earlier camera shakes).");
   addField("engineShakeFreq", TypePoint3F, Offset(engineShakeFreq, C), 1, nullptr,
            "Frequency of the control shake along x, y and z, in shakes a second.");
   addField("engineShakeAmp", TypePoint3F, Offset(engineShakeAmp, C), 1, nullptr,
            "Amplitude of the control shake along x, y and z, in world units of camera offset; each unit "
            "also turns the view by 10 degrees.");
   addField("engineShakeDuration", TypeF32, Offset(engineShakeDuration, C), 1, nullptr,
            "Sent to clients with the block; the control shake has a fixed length of 6000 seconds.");
}

bool TurretData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   // With no shape name the block still loads, leaving all four node indices at -1 so nothing
   // turns.
   if (!shapeName || !shapeName[0]) return true;
   // Cleared first, so a refused or failing name ends in the error below rather than keeping an
   // earlier shape.
   turretShape = Resource<TSShape>();
   // A server's name must stay inside the resource tree.
   if (gResourceManager && ResourceManager::isSafeFileName(shapeName)) turretShape = gResourceManager->load(shapeName);
   if (turretShape.isNull())
   {
      std::snprintf(errorBuffer, PreloadErrorBufferSize, "TankData: Couldn't load shape \"%s\"",
                    static_cast<const char*>(shapeName));
      return false;
   }
   // Looked up once per block and shared by every turret using it; onNewDataBlock and poseNode
   // read these indices.
   turretNode = nodeOf(turretShape, "codeTurret");
   weaponNode = nodeOf(turretShape, "codeWeapon");
   cam1Node = nodeOf(turretShape, "codeCam1");
   cam2Node = nodeOf(turretShape, "codeCam2");
   return true;
}

void TurretData::packData(BitStream* stream)
{
   // unpackData must read these in exactly this order. activateTime is not written, so clients
   // keep its constructor value of 0.
   Parent::packData(stream);
   stream->write(turretVerCenter);
   stream->write(turretHorRange);
   stream->write(turretVerRange);
   stream->write(turretHorRate);
   stream->write(turretVerRate);
   stream->write(turretAutoLevel);
   stream->writeFlag(recoilShake);
   writePoint(stream, recoilShakeFreq);
   writePoint(stream, recoilShakeAmp);
   stream->write(recoilShakeDuration);
   stream->writeFlag(engineShake);
   writePoint(stream, engineShakeFreq);
   writePoint(stream, engineShakeAmp);
   stream->write(engineShakeDuration);
}

void TurretData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   stream->read(&turretVerCenter);
   stream->read(&turretHorRange);
   stream->read(&turretVerRange);
   stream->read(&turretHorRate);
   stream->read(&turretVerRate);
   stream->read(&turretAutoLevel);
   recoilShake = stream->readFlag();
   readPoint(stream, recoilShakeFreq);
   readPoint(stream, recoilShakeAmp);
   stream->read(&recoilShakeDuration);
   engineShake = stream->readFlag();
   readPoint(stream, engineShakeFreq);
   readPoint(stream, engineShakeAmp);
   stream->read(&engineShakeDuration);
}

// ---- Turret -----------------------------------------------------------------------------

Turret::Turret()
    : mTurretData(nullptr), mAim(0, 0, 0), mAimBase(0, 0, 0), mAimDelta(0, 0, 0), mHead(0, 0), mInterpFrac(1),
      mActive(false), mActiveTime(0), mActivateThread(nullptr), mLastMove(NullMove)
{
   // The type bit lets type-masked searches find turrets, and Ghostable lets the server send the
   // turret to clients as a ghost.
   mTypeMask |= TurretObjectType;
   mNetFlags |= Ghostable;
}

Turret::~Turret() {}

void Turret::resetInterpolation()
{
   // Drops any aim blend and recentres the head. Callers that set a head afterwards, as
   // unpackUpdate does, must do so after this call.
   mAimBase = mAim;
   mAimDelta.set(0, 0, 0);
   mHead.set(0, 0);
   mInterpFrac = 1;
}

bool Turret::onNewDataBlock(GameBaseData* dataBlock)
{
   // A block of any other class is refused before the base class sees it.
   TurretData* data = dynamic_cast<TurretData*>(dataBlock);
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mTurretData = data;
   // The base's instance is of the same shape file; threads it holds stay valid.
   if (mShapeInstance)
   {
      // Nodes switched to callback mode take their transforms from poseNode instead of animation;
      // an absent node (-1) is skipped.
      const S32 nodes[4] = {data->turretNode, data->weaponNode, data->cam1Node, data->cam2Node};
      for (S32 node : nodes)
         if (node >= 0) mShapeInstance->setNodeAnimationState(node, TSShapeInstance::MaskNodeCallback);
      mShapeInstance->setNodeCallback(poseNode, this);
      TSShape* shape = mShapeInstance->getShape();
      const S32 name = shape->findName("activate");
      const S32 sequence = name < 0 ? -1 : shape->findSequence(name);
      if (sequence >= 0)
      {
         Con::printf("ACTIVATE sequence found");
         // The activate sequence sits at position 0 with a time scale of 0, so it holds still
         // until its scale is changed.
         mActivateThread = mShapeInstance->addThread();
         mShapeInstance->setSequence(mActivateThread, sequence, 0);
         mShapeInstance->setTimeScale(mActivateThread, 0);
      }
   }
   if (!isGhost()) scriptOnNewDataBlock();
   return true;
}

bool Turret::onAdd()
{
   // Aim base, delta and head start from the current aim before the base class adds the object.
   resetInterpolation();
   if (!Parent::onAdd()) return false;
   // Fails the add when the data block was not a TurretData, since updateHead reads mTurretData
   // unchecked.
   if (!mTurretData) return false;
   addToScene();
   if (!isGhost()) scriptOnAdd();
   return !isRemoved(); // the script onAdd may have deleted it
}

void Turret::onRemove()
{
   // Lets any controlled object go first, clearing its link back to this turret before removal.
   setControlObject(nullptr);
   if (!isGhost()) scriptOnRemove();
   removeFromScene();
   Parent::onRemove();
}

void Turret::setWorldTransform(const MatrixF& transform)
{
   // A direct transform change also drops the aim blend and recentres the head. processTick
   // follows its mount through Parent::setWorldTransform to avoid this on every tick.
   resetInterpolation();
   Parent::setWorldTransform(transform);
}

F32 Turret::wrapUnit(F32 x)
{
   // Shifts by at most one full turn of 2 units: 1.3 becomes -0.7 and -1.5 becomes 0.5, but 3.5
   // becomes 1.5 and is clamped to 1.
   if (x < -1)
      x += 2;
   else if (x > 1)
      x -= 2;
   return clampUnit(x);
}

void Turret::setAim(const Point3F& aim)
{
   // Base equals aim and delta is zero, so interpolateTick holds the aim still until the next
   // updateAim.
   mAim = aim;
   mAimBase = aim;
   mAimDelta.set(0, 0, 0);
}

void Turret::updateAim(const Move& move)
{
   const Point3F previous = mAim;
   // Move angles are radians and one aim unit is pi radians, so a yaw of pi/4 adds 0.25. Yaw wraps
   // round past the ends, while pitch stops at -1 and 1.
   mAim.z = wrapUnit(mAim.z + move.yaw / M_PI_F);
   mAim.x = clampUnit(mAim.x + move.pitch / M_PI_F);
   // Delta points back to the previous aim. interpolateTick adds it scaled by delta, so delta 0
   // gives this tick's aim and delta 1 the previous tick's.
   mAimDelta = previous - mAim;
   mAimBase = mAim;
}

void Turret::updateHead()
{
   // Step per tick in aim units: a rate of 25 gives 25 x pi/180 x 0.032, about 0.014 units, which
   // with turretHorRange 180 is about 2.5 degrees a tick.
   const F32 horStep = mTurretData->turretHorRate * M_PI_F / 180.0f * TickSec;
   const F32 verStep = mTurretData->turretVerRate * M_PI_F / 180.0f * TickSec;
   // The yaw gap is wrapped so the head turns the short way. With head 0.9 and aim -0.9, the gap
   // 1.8 wraps to -0.2, so the head steps upward past 1 and wraps to the negative side.
   F32 dy = wrapUnit(mHead.x - mAim.z);
   dy = dy < -horStep ? -horStep : (dy > horStep ? horStep : dy);
   mHead.x = wrapUnit(mHead.x - dy);
   // Pitch is not wrapped; it moves straight toward the aim by at most one step and stays within
   // -1..1.
   F32 dp = mHead.y - mAim.x;
   dp = dp < -verStep ? -verStep : (dp > verStep ? verStep : dp);
   mHead.y = clampUnit(mHead.y - dp);
}

void Turret::poseNodes()
{
   if (!mShapeInstance) return;
   // Marking transforms dirty makes animate recompute them, running poseNode for the callback
   // nodes with the current head and aim.
   mShapeInstance->setDirty(TSShapeInstance::TransformDirty);
   mShapeInstance->animate();
}

void Turret::processTick(const Move* move)
{
   // The tick's scripts (a trigger, damage, an image state) may delete the
   // turret; a player that controls it does not hold it for the call.
   SimObjectHold hold(this);
   // Trigger 0 drives image slot 0 and trigger 1 drives slot 1; the second is skipped if the
   // first's scripts removed the turret. With no move, the controlled object is ticked from here
   // with no move.
   if (move)
   {
      setImageTriggerState(0, move->trigger[0]);
      if (!isRemoved()) setImageTriggerState(1, move->trigger[1]);
   }
   else if (ShapeBase* controlled = mControlObject)
      controlled->processTick(nullptr);
   if (isRemoved()) return;

   Parent::processTick(move);
   if (isRemoved()) return;
   // Zero marks the turret at this tick's state until interpolateTick sets a fraction.
   mInterpFrac = 0;
   // A ghost with no move keeps the last move it had, while the server falls back to no input.
   if (move)
      mLastMove = *move;
   else if (!isGhost())
      mLastMove = NullMove;

   if (mMount.object)
   {
      // Following the mount goes through the base's setWorldTransform, so the aim blend and head
      // are not reset each tick.
      MatrixF mat;
      mMount.object->getMountTransform(mMount.node, &mat);
      Parent::setWorldTransform(mat);
      setRenderTransform(mat);
   }

   // True when the shape was rendered in this frame or the one before.
   const bool rendered = gDetailManager && mLastRenderFrame + 1 >= gDetailManager->getFrame();
   // The server always updates the aim, but a ghost does so only when recently rendered or
   // controlled by a client. AimMask is raised on each such tick, so the new aim goes out in the
   // next ghost update.
   if (!isGhost() || rendered || getControllingClient())
   {
      updateAim(mLastMove);
      setMaskBits(AimMask);
   }
   // On a ghost the fraction is back to 1 after the tick, so only the server holds 0 between
   // ticks.
   if (isGhost()) mInterpFrac = 1;
   updateHead();
   poseNodes();
}

void Turret::interpolateTick(F32 delta)
{
   // The controlled object blends with the same delta, and a mounted turret renders at its mount's
   // render transform.
   mInterpFrac = delta;
   if (ShapeBase* controlled = mControlObject) controlled->interpolateTick(delta);
   Parent::interpolateTick(delta);
   if (mMount.object)
   {
      MatrixF mat;
      mMount.object->getRenderMountTransform(mMount.node, &mat);
      setRenderTransform(mat);
   }
   // Only the aim is blended; the head stays at the step processTick last took.
   mAim = mAimBase + mAimDelta * delta;
}

void Turret::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   GameConnection* connection = GameConnection::getServerConnection();
   // Shakes run only on the client ghost that the local connection controls directly.
   if (!isGhost() || !connection || connection->getControlObject() != this || !camFXMgr) return;
   // A disabled or destroyed turret drops every shake before the update.
   if (getDamageState() == Disabled || getDamageState() == Destroyed) camFXMgr->clear();
   camFXMgr->update(dt);
}

void Turret::setActive(bool active)
{
   // Only a real change stamps the time and marks the mask, so repeated calls send nothing.
   if (active == mActive) return;
   mActive = active;
   mActiveTime = Sim::getCurrentTime();
   setMaskBits(ActiveMask);
}

void Turret::mountObject(ShapeBase* object, U32 node)
{
   // onMount's script may delete the turret.
   SimObjectHold hold(this);
   Parent::mountObject(object, node);
   // Being mounted activates the turret, unless onMount's scripts removed it.
   if (!isRemoved()) setActive(true);
}

// ---- control ----------------------------------------------------------------------------

void Turret::setControlObject(ShapeBase* object)
{
   // Asking again for the current object does nothing, and asking for the turret itself means
   // controlling nothing.
   if (object == mControlObject) return;
   if (object == this) object = nullptr;
   // Controlling an object that controls this turret would make ticks recurse.
   for (ShapeBase* c = this; object && c; c = c->getControllingObject())
      if (c == object)
      {
         // Reached when the object is this turret's controller or sits further up its chain. For
         // example, if A controls the turret and the turret is asked to control A, nothing
         // changes.
         Con::errorf("Turret::setControlObject - %u already controls this turret.", object->getId());
         return;
      }
   // On a ghost each controlling-client change runs setControl, whose script
   // may delete this turret, the old object or the new one: a deleted
   // turret or object ends with none controlled.
   SimObjectHold hold(this), holdObject(object);
   if (ShapeBase* old = mControlObject)
   {
      // Let go first: a script that deletes this turret from the old object's
      // setControl finds nothing left to let go.
      mControlObject = nullptr;
      // The old object loses both its controlling object and its client.
      old->setControllingObject(nullptr);
      old->setControllingClient(nullptr);
   }
   auto gone = [&]() { return isRemoved() || object->isRemoved(); };
   // Before the new object is taken, its current controller lets it go, a client controlling it
   // directly drops it, and its client is cleared. Each step is skipped once the turret or the
   // object is removed.
   if (object && !gone())
      if (ShapeBase* other = object->getControllingObject()) other->setControlObject(nullptr);
   if (object && !gone())
      if (GameConnection* client = object->getControllingClient())
      {
         if (client->getControlObject() == object) client->setControlObject(nullptr);
      }
   if (object && !gone()) object->setControllingClient(nullptr);
   if (object && !gone())
   {
      // Set first: a script that deletes this turret from the calls below
      // lets the object go through the turret's removal.
      mControlObject = object;
      object->setControllingObject(this);
      // The object takes this turret's controlling client, and setControllingClient keeps it in
      // step with later changes.
      object->setControllingClient(getControllingClient());
      return;
   }
   // Reached with no object, or when the turret or the object was removed along the way.
   mControlObject = nullptr;
}

void Turret::setControllingClient(GameConnection* connection)
{
   // setControl's script may delete this turret or the connection: the
   // object controlled gets what this turret kept.
   SimObjectHold hold(this);
   Parent::setControllingClient(connection);
   if (isRemoved()) return;
   if (ShapeBase* controlled = mControlObject)
   {
      // The controlled object gets the client the turret holds after the base call, not
      // necessarily the argument.
      controlled->setControllingClient(getControllingClient());
      if (isRemoved()) return;
   }
   // The client's own connection takes this turret over.
   connection = getControllingClient();
   // Only the local client's own ghost gets here; earlier shakes are cleared even when the block
   // asks for no engine shake.
   if (!isGhost() || !connection || connection != GameConnection::getServerConnection()) return;
   Con::printf("Clear camFXMgr");
   if (!camFXMgr) return;
   camFXMgr->clear();
   if (!mTurretData || !mTurretData->engineShake) return;
   CameraShake* shake = new CameraShake;
   shake->setDuration(F32(EngineShakeSeconds));
   shake->setFrequency(mTurretData->engineShakeFreq);
   shake->setAmplitude(mTurretData->engineShakeAmp);
   // A falloff of 0, against 10 for recoil, keeps this shake at full amplitude.
   shake->setFalloff(0);
   shake->init();
   camFXMgr->addFX(shake);
}

void Turret::onImageRecoil(U32 slot, ShapeBaseImageData::StateData::RecoilState recoil)
{
   Parent::onImageRecoil(slot, recoil);
   // Client ghosts only, with recoilShake set in the block and a control object on the local
   // connection; the slot and recoil state go only to the base class.
   if (!isGhost() || !mTurretData || !mTurretData->recoilShake || !camFXMgr) return;
   GameConnection* connection = GameConnection::getServerConnection();
   if (!connection || !connection->getControlObject()) return;
   CameraShake* shake = new CameraShake;
   shake->setDuration(mTurretData->recoilShakeDuration);
   shake->setFrequency(mTurretData->recoilShakeFreq);
   shake->setAmplitude(mTurretData->recoilShakeAmp);
   shake->setFalloff(10);
   shake->init();
   camFXMgr->addFX(shake);
}

void Turret::onCameraScopeQuery(NetConnection* connection, CameraScopeQuery* query)
{
   ShapeBase* controlled = mControlObject;
   // With nothing controlled, or with the mount as the controlled object, the base's scoping is
   // enough. Otherwise the turret and its mount are scoped, and the controlled object scopes from
   // its own camera.
   if (!controlled || controlled == mMount.object)
   {
      Parent::onCameraScopeQuery(connection, query);
      return;
   }
   connection->objectInScope(this);
   if (mMount.object) connection->objectInScope(mMount.object);
   controlled->onCameraScopeQuery(connection, query);
}

void Turret::getCameraTransform(F32* pos, MatrixF* transform)
{
   // On the server the nodes are posed first, so the camera reads the latest head and aim; on the
   // client the local shake offsets the view.
   if (!isGhost()) poseNodes();
   Parent::getCameraTransform(pos, transform);
   if (camFXMgr && isGhost()) transform->mul(camFXMgr->getTransform());
}

// ---- network ----------------------------------------------------------------------------

U32 Turret::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   // The initial update always goes out in full, even to the controlling client.
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   GameConnection* game = dynamic_cast<GameConnection*>(connection);
   // The controlling client has it all in the control-object packet data.
   if (stream->writeFlag(game && game->getControlObject() == this && !(mask & InitialUpdateMask))) return retMask;
   // An active flag, then its value. The aim block sends the full transform, both aim angles as
   // full floats, and the head at 8 and 6 bits, coarser than the 14 and 12 bits of control
   // packets.
   if (stream->writeFlag(mask & ActiveMask)) stream->writeFlag(mActive);
   if (stream->writeFlag(mask & AimMask))
   {
      stream->writeTransform(getTransform());
      stream->write(mAim.x);
      stream->write(mAim.z);
      stream->writeSignedUnitFloat(mHead.x, 8);
      stream->writeSignedUnitFloat(mHead.y, 6);
   }
   return retMask;
}

void Turret::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   // Reads the flags in packUpdate's order; a set first flag ends the update.
   if (stream->readFlag()) return;
   if (stream->readFlag())
   {
      const bool active = stream->readFlag();
      // The time is stamped locally, and only on a real change, as setActive does without marking
      // a mask.
      if (active != mActive)
      {
         mActive = active;
         mActiveTime = Sim::getCurrentTime();
      }
   }
   if (stream->readFlag())
   {
      MatrixF transform;
      stream->readTransform(&transform);
      // setWorldTransform recentres the head and setAim clears the blend, so the head must be read
      // after both.
      setWorldTransform(transform);
      Point3F aim(0, 0, 0);
      stream->read(&aim.x);
      stream->read(&aim.z);
      setAim(aim);
      mHead.x = stream->readSignedUnitFloat(8);
      mHead.y = stream->readSignedUnitFloat(6);
   }
}

void Turret::writePacketData(GameConnection* connection, BitStream* stream)
{
   // readPacketData reads these back in exactly this order.
   Parent::writePacketData(connection, stream);
   stream->write(mAim.x);
   stream->write(mAim.z);
   stream->writeFlag(mActive);
   stream->writeSignedUnitFloat(mHead.x, 14);
   stream->writeSignedUnitFloat(mHead.y, 12);
}

void Turret::readPacketData(GameConnection* connection, BitStream* stream)
{
   Parent::readPacketData(connection, stream);
   Point3F aim(0, 0, 0);
   stream->read(&aim.x);
   stream->read(&aim.z);
   // No blend, so the controlling client takes the server's aim at once.
   setAim(aim);
   const bool active = stream->readFlag();
   if (active != mActive)
   {
      mActive = active;
      mActiveTime = Sim::getCurrentTime();
   }
   mHead.x = stream->readSignedUnitFloat(14);
   mHead.y = stream->readSignedUnitFloat(12);
}

// ---- console methods --------------------------------------------------------------------

ConsoleMethod(Turret, setActive, void, 3, 3, "turret.setActive( %activeFlag );")
{
   // argv[2] is the flag, parsed with the platform's string-to-boolean rules.
   object->setActive(Platform::stringToBool(argv[2]));
}

ConsoleMethod(Turret, getActive, bool, 2, 2, "turret.getActive( );")
{
   return object->getActive();
}

ConsoleMethod(Turret, isActivated, bool, 2, 2, "turret.isActivated();")
{
   return true;
}

ConsoleMethod(Turret, isDeactivated, bool, 2, 2, "turret.isDeactivated();")
{
   return true;
}

ConsoleMethod(Turret, isActivating, bool, 2, 2, "turret.isActivating();")
{
   return false;
}

ConsoleMethod(Turret, isDeactivating, bool, 2, 2, "turret.isDeactivating();")
{
   return false;
}
