/*
 * Flies an aircraft from player moves. FlyingVehicleData holds the forces, surface drag,
 * self-levelling, hover heights, sounds and jet emitters, and derives a top speed in preload.
 * FlyingVehicle::updateMove turns each move into steering, manoeuvre input, a thrust direction and
 * a flight-ceiling factor. updateForces then rebuilds the rigid body's force and torque from that
 * state, with hover lift taken from a ray cast to the ground. advanceTime drives the engine and
 * jet sounds, the jet animation threads and the emitters. packUpdate and unpackUpdate carry only
 * the create-height flag and the thrust direction.
 */
#include "game/dataBlockRefs.h"
#include "game/vehicles/flyingVehicle.h"

#include <cmath>
#include <cstdlib>

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "game/fx/particle.h"
#include "game/fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/world/missionArea.h"
#include "math/mMath.h"
#include "platform/platformString.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(FlyingVehicleData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
ConsoleClassDoc(FlyingVehicleData, "The data block of an aircraft: its manoeuvring and steering forces, the "
                                   "lift and drag of its surfaces, the self-levelling that steadies it at "
                                   "low speed, the height it hovers at, and its jet and contrail emitters.");
ImplementNetworkClass(FlyingVehicle, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(FlyingVehicle, "An aircraft steered by the player's moves: it hovers near the ground, "
                               "manoeuvres with thrust, steers and rolls, and jets up, forward or back.");

namespace
{
// Downward acceleration; the weight used for lift and buoyancy is mass * mGravityMod * -Gravity.
const F32 Gravity = -20.0f;
// Enough bits for every thrust direction; unpackUpdate rejects any value read past ThrustDown.
const S32 ThrustDirectionBits = 3;
// Reach of the hover-height ray past the hover height.
const F32 HoverReach = 10.0f;

// Listed in node-slot order: each jet uses two consecutive slots and the contrails use four, so
// both backward-jet slots name the same "JetNozzleX" node.
const char* const JetNodeNames[FlyingVehicleData::MaxJetNodes] = {
    "JetNozzle0", "JetNozzle1", "JetNozzleX", "JetNozzleX", "JetNozzle2",
    "JetNozzle3", "contrail0",  "contrail1",  "contrail2",  "contrail3"};
// Indexed by thread: each activate sequence is followed by its maintain sequence, which
// updateJetAnimation reaches as first + 1.
const char* const SequenceNames[4] = {"activateBack", "maintainBack", "activateBot", "maintainBot"};

// Squares the value but keeps its sign, so -0.5 gives -0.25; small steering inputs give
// proportionally less torque.
F32 signedSquare(F32 v)
{
   return v * std::fabs(v);
}
} // namespace

// ---- FlyingVehicleData -------------------------------------------------------------------

FlyingVehicleData::FlyingVehicleData()
    : maneuveringForce(0), horizontalSurfaceForce(0), verticalSurfaceForce(0), autoInputDamping(1),
      steeringForce(1), steeringRollForce(1), rollForce(1), autoAngularForce(0), rotationalDrag(0),
      autoLinearForce(0), maxAutoSpeed(0), hoverHeight(2), createHoverHeight(2), minTrailSpeed(1),
      vertThrustMultiple(1), maxSpeed(0)
{
   // updateForces divides steering by this, so pi is the full-deflection steering value.
   maxSteeringAngle = 3.1415927f;
   // -1 marks a node not yet found; preload fills the real indices.
   for (S32& node : jetNode)
      node = -1;
}

void FlyingVehicleData::initPersistFields()
{
   Parent::initPersistFields();
   typedef FlyingVehicleData C;
   addField("jetSound", TypeAudioProfilePtr, Offset(sound[JetSound], C), 1, nullptr,
            "Sound played on clients while the vehicle's jet (trigger 3) runs.");
   addField("engineSound", TypeAudioProfilePtr, Offset(sound[EngineSound], C), 1, nullptr,
            "Sound started on clients when the vehicle's data block is set, at full volume; it plays once, "
            "so give it a looping profile.");
   addField(
       "maneuveringForce", TypeF32, Offset(maneuveringForce, C), 1, nullptr,
       "Force the move's forward and sideways input gives the vehicle; with minDrag it sets the top speed. "
       "At the default 0 the moves do not push it.");
   addField("horizontalSurfaceForce", TypeF32, Offset(horizontalSurfaceForce, C), 1, nullptr,
            "Sideways drag of the wings, growing with the square of the speed; keeps the vehicle flying "
            "where it points.");
   addField("verticalSurfaceForce", TypeF32, Offset(verticalSurfaceForce, C), 1, nullptr,
            "Up-and-down drag of the wings, growing with the square of the speed.");
   addField("autoInputDamping", TypeF32, Offset(autoInputDamping, C), 1, nullptr,
            "Multiplier of the steering each move while the vehicle is slower than maxAutoSpeed: 1 (the "
            "default) keeps it, 0 centres it at once.");
   addField("steeringForce", TypeF32, Offset(steeringForce, C), 1, nullptr,
            "Torque of pitch and yaw at full steering.");
   addField("steeringRollForce", TypeF32, Offset(steeringRollForce, C), 1, nullptr,
            "Roll torque that comes with yaw, so the vehicle banks into turns.");
   addField("rollForce", TypeF32, Offset(rollForce, C), 1, nullptr,
            "Torque that rolls the vehicle against sideways sliding.");
   addField("autoAngularForce", TypeF32, Offset(autoAngularForce, C), 1, nullptr,
            "Torque that levels the vehicle; at low speed (below maxAutoSpeed) it also levels its nose.");
   addField("rotationalDrag", TypeF32, Offset(rotationalDrag, C), 1, nullptr,
            "Damping of the vehicle's turning.");
   addField("autoLinearForce", TypeF32, Offset(autoLinearForce, C), 1, nullptr,
            "Force that brakes the vehicle's forward and sideways movement below maxAutoSpeed.");
   addField("maxAutoSpeed", TypeF32, Offset(maxAutoSpeed, C), 1, nullptr,
            "Speed in world units per second below which the automatic levelling and braking act, fading out "
            "toward it.");
   addField("hoverHeight", TypeF32, Offset(hoverHeight, C), 1, nullptr,
            "Height in world units above the ground the vehicle hovers at when left alone.");
   addField("createHoverHeight", TypeF32, Offset(createHoverHeight, C), 1, nullptr,
            "Hover height in world units while useCreateHeight(true) is on, for example when the vehicle is "
            "made.");
   addField("forwardJetEmitter", TypeParticleEmitterDataPtr, Offset(jetEmitter[ForwardJetEmitter], C), 1,
            nullptr,
            "ParticleEmitterData shown at the nodes \"JetNozzle0\" and \"JetNozzle1\" while the jet "
            "(trigger 3) runs with forward throttle.");
   addField("backwardJetEmitter", TypeParticleEmitterDataPtr, Offset(jetEmitter[BackwardJetEmitter], C), 1,
            nullptr,
            "ParticleEmitterData shown at the node \"JetNozzleX\" while the jet (trigger 3) runs with "
            "reverse throttle.");
   addField("downJetEmitter", TypeParticleEmitterDataPtr, Offset(jetEmitter[DownwardJetEmitter], C), 1,
            nullptr,
            "ParticleEmitterData shown at the nodes \"JetNozzle2\" and \"JetNozzle3\" while the jet "
            "(trigger 3) runs with no throttle, lifting the vehicle.");
   addField("trailEmitter", TypeParticleEmitterDataPtr, Offset(jetEmitter[TrailEmitter], C), 1, nullptr,
            "ParticleEmitterData of the contrails at the nodes \"contrail0\" to \"contrail3\".");
   addField(
       "minTrailSpeed", TypeF32, Offset(minTrailSpeed, C), 1, nullptr,
       "Forward speed in world units per second above which contrails show; they grow toward the top speed "
       "(maneuveringForce / minDrag; with minDrag 0 they show in full at once).");
   addField("vertThrustMultiple", TypeF32, Offset(vertThrustMultiple, C), 1, nullptr,
            "Multiplier of jetForce when the jet (trigger 3) runs with no throttle, pushing the vehicle up.");
}

bool FlyingVehicleData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   // Only the client turns the sound and emitter ids into pointers.
   if (!server)
   {
      DataBlockRef::resolveAll(soundId, sound, MaxSounds);
      DataBlockRef::resolveAll(jetEmitterId, jetEmitter, MaxJetEmitters);
   }
   // Runs on both sides, so each side has node indices for its own emitters.
   findNodes(JetNodeNames, MaxJetNodes, jetNode);
   // Without drag nothing limits the speed: no top speed to scale contrails by.
   maxSpeed = minDrag != 0.0f ? maneuveringForce / minDrag : 0.0f;
   // maxSpeed is not packed, so each side's preload derives it; for example, maneuveringForce 100
   // and minDrag 2 give 50.
   return true;
}

void FlyingVehicleData::packData(BitStream* stream)
{
   Parent::packData(stream);
   DataBlockRef::writeDataBlockIds(stream, sound, soundId, MaxSounds);
   DataBlockRef::writeDataBlockIds(stream, jetEmitter, jetEmitterId, MaxJetEmitters);
   // The order must match unpackData's list exactly; a field added to one list goes in the same
   // place in the other.
   for (F32 value :
        {maneuveringForce, horizontalSurfaceForce, verticalSurfaceForce, autoInputDamping, steeringForce,
         steeringRollForce, rollForce, autoAngularForce, rotationalDrag, autoLinearForce, maxAutoSpeed,
         hoverHeight, createHoverHeight, minTrailSpeed, vertThrustMultiple})
      stream->write(value);
}

void FlyingVehicleData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   DataBlockRef::readDataBlockIds(stream, sound, soundId, MaxSounds);
   DataBlockRef::readDataBlockIds(stream, jetEmitter, jetEmitterId, MaxJetEmitters);
   // Reads into the members in the order packData wrote them.
   for (F32* value :
        {&maneuveringForce, &horizontalSurfaceForce, &verticalSurfaceForce, &autoInputDamping, &steeringForce,
         &steeringRollForce, &rollForce, &autoAngularForce, &rotationalDrag, &autoLinearForce, &maxAutoSpeed,
         &hoverHeight, &createHoverHeight, &minTrailSpeed, &vertThrustMultiple})
      stream->read(value);
}

// ---- FlyingVehicle: life cycle -----------------------------------------------------------

FlyingVehicle::FlyingVehicle()
    : mDataBlock(nullptr), mCreateHeightOn(false), mCeilingFactor(1), mManeuver(0, 0),
      mThrustDirection(ThrustForward)
{
   // Null handles let the destructor, onNewDataBlock and advanceTime tell when no sound is
   // playing.
   for (AudioHandle& handle : mSound)
      handle = NULL_AUDIOHANDLE;
   // -1 marks a sequence that the shape does not have.
   for (S32 i = 0; i < ThreadCount; i++)
   {
      mThread[i] = nullptr;
      mSequence[i] = -1;
   }
   // Back is slot 0 and bottom is slot 1; neither maintain thread exists yet.
   mMaintaining[0] = mMaintaining[1] = false;
}

FlyingVehicle::~FlyingVehicle()
{
   // Stops any engine or jet sound still playing when the vehicle goes away.
   for (AudioHandle& handle : mSound)
      stopSound(handle);
}

void FlyingVehicle::initPersistFields()
{
   Parent::initPersistFields();
}

bool FlyingVehicle::onNewDataBlock(GameBaseData* dataBlock)
{
   FlyingVehicleData* data = dynamic_cast<FlyingVehicleData*>(dataBlock);
   // A data block of another kind is refused before Parent sees it.
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mDataBlock = data;

   // The previous data block's sounds stop before the new engine sound starts.
   for (AudioHandle& handle : mSound)
      stopSound(handle);
   // Only ghosts play the engine sound; advanceTime keeps it at full volume and moves it with the
   // vehicle.
   if (isGhost() && data->sound[FlyingVehicleData::EngineSound])
      mSound[FlyingVehicleData::EngineSound] =
          alxPlayProfile(data->sound[FlyingVehicleData::EngineSound], &getTransform());

   // The shape instance is new: the old threads went with the old one.
   const TSShape* shape = mShapeInstance ? mShapeInstance->getShape() : nullptr;
   for (S32 i = 0; i < ThreadCount; i++)
   {
      mThread[i] = nullptr;
      const S32 name = shape ? shape->findName(SequenceNames[i]) : -1;
      mSequence[i] = name < 0 ? -1 : shape->findSequence(name);
   }
   mMaintaining[0] = mMaintaining[1] = false;
   // Only the activate threads are made here, parked at position 0 with time scale 0;
   // updateJetAnimation sets their direction and makes maintain threads when needed.
   for (S32 i : {S32(BackActivate), S32(BottomActivate)})
      if (mSequence[i] != -1)
      {
         mThread[i] = mShapeInstance->addThread();
         mShapeInstance->setSequence(mThread[i], mSequence[i], 0);
         mShapeInstance->setTimeScale(mThread[i], 0);
      }

   // The script hears of a data block change only once the object is added.
   if (isProperlyAdded()) scriptOnNewDataBlock();
   return true;
}

bool FlyingVehicle::onAdd()
{
   if (!Parent::onAdd()) return false;
   addToScene();
   if (!isGhost()) scriptOnAdd();
   return !isRemoved(); // the script onAdd may have deleted it
}

void FlyingVehicle::onRemove()
{
   // The server-side script runs while the object is still in the scene.
   if (!isGhost()) scriptOnRemove();
   removeFromScene();
   // Releases every jet and contrail emitter slot.
   for (SimObjectPtr<ParticleEmitter>& emitter : mJetEmitter)
      releaseEmitter(emitter);
   Parent::onRemove();
}

// ---- hover height and ceiling ----------------------------------------------------------

void FlyingVehicle::useCreateHeight(bool enabled)
{
   mCreateHeightOn = enabled;
   // With InitialUpdateMask set, packUpdate's skip test lets the new flag reach the controlling
   // client as well.
   setMaskBits(InitialUpdateMask);
}

F32 FlyingVehicle::getHoverHeight() const
{
   if (!mDataBlock) return 0.0f;
   return mCreateHeightOn ? mDataBlock->createHoverHeight : mDataBlock->hoverHeight;
}

F64 FlyingVehicle::getHeightFactor()
{
   const F32 h = getHoverHeight();
   // The ray reaches HoverReach past the hover height. At h = 2 the reach is 12, and a hit at t =
   // 0.5 puts the ground 6 below, so above is 4 and the factor is 0.4. At or below the hover
   // height the factor goes to 0 or below.
   const F32 reach = h + HoverReach;
   const Point3F start = getTransform().getPosition();
   F32 t = 1.0f;
   if (Container* container = getContainer())
   {
      // Collision is off during the cast so the ray does not hit the vehicle itself.
      disableCollision();
      RayInfo hit;
      if (container->castRay(start, start - Point3F(0, 0, reach), CollisionMask, &hit)) t = hit.t;
      enableCollision();
   }
   // The distance above the hover height is single precision, the scaled
   // result is not.
   const F32 above = t * reach - h;
   // With no ground in reach, t stays 1 and above is 10 at h = 2. Ten times the double of 0.1f is
   // just over 1.0, so updateForces' first case gives plain weight.
   return F64(above) * F64(0.1f);
}

F32 FlyingVehicle::ceilingFactor(F32 z)
{
   // Without a MissionArea object there is no ceiling.
   MissionArea* area = dynamic_cast<MissionArea*>(Sim::findObject("MissionArea"));
   if (!area) return 1.0f;
   const F32 ceiling = area->getFlightCeiling();
   // Written as !(z > ceiling) so a NaN height also counts as below the ceiling.
   if (!(z > ceiling)) return 1.0f;
   const F32 range = area->getFlightCeilingRange();
   const F32 divisor = ceiling + range;
   if (range == 0.0f || divisor == 0.0f) return 0.0f;
   // The divisor is ceiling + range, not range: ceiling 100 and range 50 give 1 - 30/150 = 0.8 at
   // z = 130.
   const F32 factor = 1.0f - (z - ceiling) / divisor;
   return factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor);
}

// ---- moves and forces --------------------------------------------------------------------

void FlyingVehicle::updateMove(const Move* move)
{
   Parent::updateMove(move);
   // The parent's move handling can remove the object.
   if (isRemoved()) return;
   // An empty move centres the steering.
   if (move == &NullMove) mSteering.set(0, 0);
   // Damping applies only below maxAutoSpeed; the default of 0 never applies it.
   if (mRigid.linVelocity.len() < mDataBlock->maxAutoSpeed)
   {
      mSteering.x *= mDataBlock->autoInputDamping;
      mSteering.y *= mDataBlock->autoInputDamping;
   }

   // Stored for updateForces, which scales jet and manoeuvre forces by it.
   mCeilingFactor = ceilingFactor(mRigid.linPosition.z);
   mManeuver.set(move->x, move->y);
   // Exactly zero forward input selects the downward jet, so jetting with no throttle lifts.
   if (move->y == 0.0f)
      mThrustDirection = ThrustDown;
   else
      mThrustDirection = move->y > 0.0f ? ThrustForward : ThrustBackward;
   // The jet energy is already spent for this move; above the ceiling it buys nothing.
   if (mCeilingFactor != 1.0f) mJetting = false;
}

void FlyingVehicle::updateForces(F32)
{
   // Force and torque are rebuilt from scratch on every call; the time step is not used.
   const FlyingVehicleData* data = mDataBlock;
   MatrixF mat;
   mRigid.getTransform(&mat);
   const Point3F xv = mat.getColumn(0), yv = mat.getColumn(1), zv = mat.getColumn(2);
   const Point3F v = mRigid.linVelocity;
   const F32 speed = v.len();
   const F32 mass = mRigid.mass;

   // Kept awake so a hovering vehicle is still integrated.
   mRigid.atRest = false;
   Point3F force = v * -data->minDrag;
   force.z += mGravityMod * mass * Gravity;
   Point3F torque = mRigid.angMomentum * -data->rotationalDrag;

   if (speed < data->maxAutoSpeed)
   {
      // k falls from 1 at rest to 0 at maxAutoSpeed (speed 5 of 10 gives 0.5). The division is
      // reached only when maxAutoSpeed exceeds a non-negative speed. The torque lifts or drops the
      // nose toward level, and the braking acts only on the forward and sideways components.
      const F32 k = 1.0f - speed / data->maxAutoSpeed;
      torque -= xv * (k * data->autoAngularForce * yv.z);
      force -= (yv * mDot(yv, v) + xv * mDot(xv, v)) * (k * data->autoLinearForce);
   }

   const F32 weight = mass * mGravityMod * -Gravity;
   const F64 f = getHeightFactor();
   F32 lift;
   // Above the hover height, lift falls short of weight by f * weight * 0.1 (f = 0.4 gives 0.96
   // weight). Below it, f is negative and lift exceeds weight by -f * jetForce.
   if (f > 1.0)
      lift = weight;
   else if (f <= 0.0)
      lift = F32(weight - f * data->jetForce);
   else
      lift = F32(weight - f * weight * 0.1f);
   // Within reach of the ground the lift is a spring about the hover height;
   // undamped it would bob for ever. Critical damping of the side it is on
   // lets it settle there.
   if (f <= 1.0)
   {
      // Each rate is the lift change per unit of height on its side: 0.1 * jetForce below and 0.01
      // * weight above. 2 * sqrt(rate * mass) is the critical damping of that spring.
      const F32 rate = f <= 0.0 ? 0.1f * data->jetForce : 0.01f * weight;
      if (rate > 0.0f && mass > 0.0f) lift -= 2.0f * std::sqrt(rate * mass) * mDot(v, zv);
   }
   force += zv * lift;

   // Each term is speed times the velocity along that axis, so it grows with the square of the
   // speed.
   force -= xv * (speed * mDot(xv, v) * data->horizontalSurfaceForce) +
            zv * (speed * mDot(zv, v) * data->verticalSurfaceForce);

   const F32 c = mCeilingFactor;
   // The jet's energy use is handled elsewhere; here only the direction chosen in updateMove
   // matters, scaled by the ceiling factor.
   if (mJetting)
   {
      if (mThrustDirection == ThrustForward)
         force += yv * (data->jetForce * c);
      else if (mThrustDirection == ThrustBackward)
         force -= yv * (data->jetForce * c);
      else
         force += zv * (data->jetForce * data->vertThrustMultiple * c);
   }
   force += xv * (mManeuver.x * c * data->maneuveringForce) + yv * (mManeuver.y * c * data->maneuveringForce);

   const F32 max = data->maxSteeringAngle;
   // Steering is normalised by maxSteeringAngle, then signed-squared: half deflection gives a
   // quarter of steeringForce. a drives yaw and roll, b drives pitch.
   const F32 a = max != 0.0f ? signedSquare(mSteering.x / max) : 0.0f;
   const F32 b = max != 0.0f ? signedSquare(mSteering.y / max) : 0.0f;
   torque -= xv * (b * data->steeringForce) + zv * (a * data->steeringForce);
   // Roll torque banks with yaw, levels through xv.z, and rolls against sideways velocity.
   torque += yv * (a * data->steeringRollForce) +
             yv * (xv.z * data->autoAngularForce - mDot(xv, v) * data->rollForce);

   force += mAppliedForce - v * mDrag;
   // Buoyancy gives back that share of the weight.
   force.z += mBuoyancy * mass * mGravityMod * -Gravity;

   // Assigned, not added, so nothing from the previous call remains.
   mRigid.force = force;
   mRigid.torque = torque;
}

// ---- client frame work ---------------------------------------------------------------------

void FlyingVehicle::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   if (!mDataBlock) return;
   const MatrixF& mat = getTransform();

   AudioHandle& engine = mSound[FlyingVehicleData::EngineSound];
   // The engine sound is moved with the vehicle and set to full volume every frame.
   if (engine)
   {
      alxSourceMatrixF(engine, &mat);
      alxSourcef(engine, AL_GAIN, 1.0f);
   }

   // The back animation follows forward thrust even without jetting; the bottom one plays only
   // while jetting downward.
   if (mThread[BackActivate]) updateJetAnimation(BackActivate, mThrustDirection == ThrustForward, dt);
   if (mThread[BottomActivate])
      updateJetAnimation(BottomActivate, mJetting && mThrustDirection == ThrustDown, dt);

   updateEmitters(mJetting && mThrustDirection == ThrustForward, FlyingVehicleData::ForwardJetEmitter,
                  FlyingVehicleData::ForwardJetNode, 2, dt);
   updateEmitters(mJetting && mThrustDirection == ThrustBackward, FlyingVehicleData::BackwardJetEmitter,
                  FlyingVehicleData::BackwardJetNode, 2, dt);
   updateEmitters(mJetting && mThrustDirection == ThrustDown, FlyingVehicleData::DownwardJetEmitter,
                  FlyingVehicleData::DownwardJetNode, 2, dt);

   const F32 forward = std::fabs(mDot(mat.getColumn(1), getVelocity()));
   F32 trailTime = 0.0f;
   // Contrails scale by how far past minTrailSpeed the vehicle is, over maxSpeed: minTrailSpeed
   // 10, maxSpeed 50 and forward 30 give 0.4 dt. With maxSpeed 0 the full dt is used.
   if (forward > mDataBlock->minTrailSpeed)
   {
      trailTime = dt;
      if (forward < mDataBlock->maxSpeed)
         trailTime *= (forward - mDataBlock->minTrailSpeed) / mDataBlock->maxSpeed;
   }
   // A zero trail time releases all four contrail emitters.
   updateEmitters(trailTime != 0.0f, FlyingVehicleData::TrailEmitter, FlyingVehicleData::TrailNode, 4,
                  trailTime);

   AudioHandle& jet = mSound[FlyingVehicleData::JetSound];
   // The jet sound starts on the first jetting frame, follows the vehicle, and stops when jetting
   // ends or the data block has no jet sound.
   if (mJetting && mDataBlock->sound[FlyingVehicleData::JetSound])
   {
      if (!jet) jet = alxPlayProfile(mDataBlock->sound[FlyingVehicleData::JetSound], &mat);
      if (jet) alxSourceMatrixF(jet, &mat);
   }
   else
      stopSound(jet);
}

void FlyingVehicle::updateJetAnimation(S32 first, bool forward, F32 dt)
{
   TSShapeInstance* si = mShapeInstance;
   // Activate plays forward while the condition holds and backward once it drops. When it reaches
   // its end, a looping maintain thread replaces it. If the condition drops while maintaining,
   // activate restarts from its end going backward and the maintain thread is destroyed.
   TSThread*& activate = mThread[first];
   TSThread*& maintain = mThread[first + 1];
   bool& maintaining = mMaintaining[first == BackActivate ? 0 : 1];

   if (!maintaining || !forward)
   {
      if (maintaining)
      {
         si->setPos(activate, 1);
         if (maintain) si->destroyThread(maintain);
         maintain = nullptr;
         maintaining = false;
      }
      si->setTimeScale(activate, forward ? 1.0f : -1.0f);
      si->advanceTime(activate, dt);
   }

   // Without a maintain sequence, the activate thread simply holds at its end.
   if (mSequence[first + 1] == -1) return;
   if (maintaining)
      si->advanceTime(maintain, dt);
   else if (si->getPos(activate) >= 1.0f)
   {
      // Activate is parked at 0 while the maintain thread loops; leaving maintain sets it back to
      // 1 before reversing.
      si->setPos(activate, 0);
      si->setTimeScale(activate, 0);
      maintain = si->addThread();
      si->setSequence(maintain, mSequence[first + 1], 0);
      si->setTimeScale(maintain, 1);
      maintaining = true;
      si->advanceTime(maintain, dt);
   }
}

void FlyingVehicle::updateEmitters(bool active, S32 emitterIndex, S32 firstNode, S32 count, F32 dt)
{
   ParticleEmitterData* data = mDataBlock->jetEmitter[emitterIndex];
   // Walks count consecutive emitter slots from firstNode, all using the same emitter data.
   for (S32 slot = firstNode; slot < firstNode + count; slot++)
   {
      if (active)
         emitAtNode(mJetEmitter[slot], data, mDataBlock->jetNode[slot], dt);
      else
         releaseEmitter(mJetEmitter[slot]);
   }
}

// ---- network -------------------------------------------------------------------------------

U32 FlyingVehicle::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   // The same test as the vehicle's own skip flag: the controlling client
   // predicts these itself after its first update.
   if (getControllingClient() == static_cast<void*>(connection) && !(mask & InitialUpdateMask))
      return retMask;
   // Written in the order unpackUpdate reads them.
   stream->writeFlag(mCreateHeightOn);
   stream->writeInt(mThrustDirection, ThrustDirectionBits);
   return retMask;
}

void FlyingVehicle::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   // An error from the parent's read leaves the rest of the stream unread.
   if (NetConnection::getLastError()[0]) return;
   // Read exactly when the writer wrote: its test travelled as the skip flag.
   if (mSkippedControlState) return;
   mCreateHeightOn = stream->readFlag();
   const S32 direction = stream->readInt(ThrustDirectionBits);
   // Three bits can carry values past the last direction; those mark the packet as bad.
   if (direction > ThrustDown)
   {
      NetConnection::setLastError("Invalid packet FlyingVehicle::unpackUpdate()");
      return;
   }
   mThrustDirection = direction;
}

void FlyingVehicle::writePacketData(GameConnection* connection, BitStream* stream)
{
   Parent::writePacketData(connection, stream);
}

void FlyingVehicle::readPacketData(GameConnection* connection, BitStream* stream)
{
   Parent::readPacketData(connection, stream);
   // The received rigid state becomes the object's transform and the delta's position and second
   // rotation.
   setPosition(mRigid.linPosition, mRigid.angPosition);
   mDelta.pos = mRigid.linPosition;
   mDelta.rot[1] = mRigid.angPosition;
}

// ---- scripts ---------------------------------------------------------------------------------

ConsoleMethod(
    FlyingVehicle, useCreateHeight, void, 3, 3,
    "(bool enabled)Should the vehicle temporarily use the create height specified in the datablock? "
    "This can help avoid problems with spawning.")
{
   // Only sets the flag; getHoverHeight picks createHoverHeight while it is on.
   object->useCreateHeight(Platform::stringToBool(argv[2]));
}
