/*
 * Simulates a hover craft and its data block: preload checks and derives the tuning values,
 * packData and unpackData carry them to clients, and each simulation tick updateMove turns the
 * player's move into thrust amounts that updateForces combines with two stabiliser rays, gravity,
 * braking, drag and levelling torques into the rigid body's force and torque. On clients,
 * advanceTime then drives the jet, engine and float sounds, the activate/maintain jet animation,
 * the jet emitters and the terrain dust trail from state that updateForces and updateMove leave
 * behind (mThrustLevel, mFloating, mThrustState). Only the thrust state is sent in each object
 * update; the rest arrives with the data block.
 */
#include "game/dataBlockRefs.h"
#include "game/vehicles/hoverVehicle.h"

#include <cmath>

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/materialPropertyMap.h"
#include "game/fx/particle.h"
#include "game/fx/particleEmitter.h"
#include "math/mMath.h"
#include "math/mathTypes.h"
#include "sceneGraph/objectTypes.h"
#include "sim/netConnection.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "terrain/terrData.h"
#include "console/consoleDoc.h"

// Registers the data block as a networked data-block class, so clients receive it through packData
// and unpackData.
ImplementNetworkClass(HoverVehicleData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
ConsoleClassDoc(
    HoverVehicleData,
    "The data block of a hover craft: the thrust of its engines, the stabilisers that hold it above the "
    "ground or water, the forces that level and steer it, and its sounds, jet and dust trails.");
ImplementNetworkClass(HoverVehicle, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(HoverVehicle, "A craft that floats above ground and water on two stabilisers and is pushed "
                              "by thrust from the player's moves. Its data block is a HoverVehicleData, "
                              "whose thrust forces are 0 by default (the craft does not move) and whose "
                              "dragForce must be set (0 is taken as 0.01).");

namespace
{
// Scaled by mass and the parent's mGravityMod in updateForces; buoyancy uses its negation.
const F32 Gravity = -20.0f;
// Field width for mThrustState in packUpdate and unpackUpdate; both sides must use the same width.
const S32 ThrustStateBits = 3;
// Speed the dust trail needs, units per second.
const F32 DustTrailSpeed = 2.0f;
// Stabiliser velocity along its axis is capped before damping.
const F32 StabilizerDampingCap = 0.7f;
// Compared with a squared distance between unit vectors, so only near-identical axes count as
// level.
const F32 LevelTolerance = 0.00001f;
// Cosine of about 2.6 degrees: front and back normals closer than that are treated as one surface.
const F32 ParallelNormals = 0.999f;

const char* const JetNodeNames[HoverVehicleData::MaxJetNodes] = {"JetNozzle0", "JetNozzle1", "JetNozzleX",
                                                                 "JetNozzleX", "JetNozzle2", "JetNozzle3"};

using DataBlockRef::readDataBlockId;
using DataBlockRef::refId;
using DataBlockRef::resolve;
using DataBlockRef::writeDataBlockId;

// Returns values already in [0, 1] unchanged; otherwise warns with the script location and clamps
// to the nearer end. NaN fails both tests and comes back as 0.
F32 clampWarn(F32 value, const char* message)
{
   if (value >= 0.0f && value <= 1.0f) return value;
   Con::warnf("%s%s", Con::getScriptLocationPrefix(), message);
   return value > 1.0f ? 1.0f : 0.0f;
}

// A zero-length vector is returned as is, so callers get zero rather than a division by zero.
Point3F normalized(const Point3F& v)
{
   Point3F n = v;
   const F32 len = n.len();
   if (len > 0.0f) n *= 1.0f / len;
   return n;
}

// Turns up toward zAxis: the turning moment that levels the vehicle on a normal.
Point3F levelling(const Point3F& zAxis, const Point3F& normal, F32 scale)
{
   // The cross product of two unit vectors has the length of the sine of their angle, so the
   // torque is scale times that sine, and zero once the axes coincide.
   if ((zAxis - normal).lenSquared() <= LevelTolerance) return Point3F(0, 0, 0);
   return mCross(zAxis, normal) * scale;
}
} // namespace

// ---- HoverVehicleData ------------------------------------------------------------------

HoverVehicleData::HoverVehicleData()
    : dragForce(0), vertFactor(0.25f), floatingThrustFactor(0.15f), mainThrustForce(0), reverseThrustForce(0),
      strafeThrustForce(0), turboFactor(1), stabLenMin(0.5f), stabLenMax(2), stabSpringConstant(30),
      stabDampingConstant(10), gyroDrag(10), normalForce(30), restorativeForce(10), steeringForce(25),
      rollForce(2.5f), pitchForce(2.5f), dustTrailEmitter(nullptr), dustTrailOffset(0, 0, 0),
      triggerTrailHeight(2.5f), dustTrailFreqMod(15), floatingGravMag(1), brakingForce(0),
      brakingActivationSpeed(0), maxThrustSpeed(0), dustTrailEmitterId(0)
{
   // -1 marks a nozzle without a node until findNodes in preload fills the slots from the shape.
   for (S32& node : jetNode)
      node = -1;
}

// maxThrustSpeed, jetNode and the id arrays have no script field; preload and unpackData set them.
void HoverVehicleData::initPersistFields()
{
   Parent::initPersistFields();
   typedef HoverVehicleData C;
   addField("dragForce", TypeF32, Offset(dragForce, C), 1, nullptr,
            "Drag force per unit of speed against the craft's movement; the forward top speed is "
            "mainThrustForce / dragForce. Values of 0.01 or less (the default 0 too) are refused at preload "
            "with \"dragForce must be at least 0.01\" and 0.01 is used.");
   addField("vertFactor", TypeF32, Offset(vertFactor, C), 1, nullptr,
            "Multiplier of the drag against vertical movement, 0 to 1 (others are clamped with a warning).");
   addField("floatingThrustFactor", TypeF32, Offset(floatingThrustFactor, C), 1, nullptr,
            "Multiplier of the thrust while neither stabiliser pushes (the craft floats), 0 to 1 (others are "
            "clamped with a warning).");
   addField("mainThrustForce", TypeF32, Offset(mainThrustForce, C), 1, nullptr,
            "Forward thrust force at full throttle; at the default 0 the craft does not move forward.");
   addField("reverseThrustForce", TypeF32, Offset(reverseThrustForce, C), 1, nullptr,
            "Backward thrust force at full reverse; at the default 0 the craft does not reverse.");
   addField("strafeThrustForce", TypeF32, Offset(strafeThrustForce, C), 1, nullptr,
            "Sideways thrust force at full strafe (the move's x); at the default 0 the craft does not "
            "strafe.");
   addField("turboFactor", TypeF32, Offset(turboFactor, C), 1, nullptr,
            "Multiplier of the thrust while the jet (trigger 3) is held.");
   addField("stabLenMin", TypeF32, Offset(stabLenMin, C), 1, nullptr,
            "Reach of the stabilisers at rest, in world units below the front and back of the box's centre "
            "line: the springs push only while the ground or water is nearer than this, so the craft floats "
            "somewhat lower, where the springs carry its weight.");
   addField(
       "stabLenMax", TypeF32, Offset(stabLenMax, C), 1, nullptr,
       "Reach of the stabilisers at top speed, in world units; the reach grows with speed between the two, "
       "top speed here being (mainThrustForce + strafeThrustForce) / dragForce.");
   addField("stabSpringConstant", TypeF32, Offset(stabSpringConstant, C), 1, nullptr,
            "Force of each stabiliser's spring per world unit of compression (its reach less the distance "
            "to the ground), pushing along the craft's up axis.");
   addField("stabDampingConstant", TypeF32, Offset(stabDampingConstant, C), 1, nullptr,
            "Force against the craft's speed along its up axis, per world unit per second, while a "
            "stabiliser pushes (rising speed counts up to 0.7).");
   addField("gyroDrag", TypeF32, Offset(gyroDrag, C), 1, nullptr,
            "Damping of the craft's turning: torque against its angular momentum, per second.");
   addField("normalForce", TypeF32, Offset(normalForce, C), 1, nullptr,
            "Torque that tilts the craft to the slope of the surface under its stabilisers, times the sine "
            "of the tilt.");
   addField("restorativeForce", TypeF32, Offset(restorativeForce, C), 1, nullptr,
            "Torque that levels the craft when no stabiliser reaches anything, times the sine of the tilt.");
   addField("steeringForce", TypeF32, Offset(steeringForce, C), 1, nullptr,
            "Yaw torque per radian of steering (the steering runs up to maxSteeringAngle).");
   addField("rollForce", TypeF32, Offset(rollForce, C), 1, nullptr,
            "Roll torque per radian of steering, leaning the craft into the turn.");
   addField("pitchForce", TypeF32, Offset(pitchForce, C), 1, nullptr,
            "Pitch torque per radian of pitch steering (the moves' pitch, up to maxSteeringAngle).");
   addField("jetSound", TypeAudioProfilePtr, Offset(sound[JetSound], C), 1, nullptr,
            "Sound played on clients while the jet (trigger 3) runs.");
   addField("engineSound", TypeAudioProfilePtr, Offset(sound[EngineSound], C), 1, nullptr,
            "Sound started on clients with the craft's first frame; it plays once, so give it a looping "
            "profile. Its volume runs from 0.25 with no thrust to 1 at mainThrustForce + strafeThrustForce.");
   addField("floatSound", TypeAudioProfilePtr, Offset(sound[FloatSound], C), 1, nullptr,
            "Sound played on clients while neither stabiliser pushes.");
   addField("dustTrailEmitter", TypeParticleEmitterDataPtr, Offset(dustTrailEmitter, C), 1, nullptr,
            "ParticleEmitterData of the dust trail the craft raises from terrain, faster than 2 units a "
            "second; empty for none. Its colours are the puff colours of the terrain material's entry in "
            "the MaterialPropertyMap: with no such entry there is no trail.");
   addField("dustTrailOffset", TypePoint3F, Offset(dustTrailOffset, C), 1, nullptr,
            "Offset in world units from the ground point at which the dust trail is emitted.");
   addField("triggerTrailHeight", TypeF32, Offset(triggerTrailHeight, C), 1, nullptr,
            "Highest the craft's origin can be above the terrain, in world units, to raise a dust trail.");
   addField("dustTrailFreqMod", TypeF32, Offset(dustTrailFreqMod, C), 1, nullptr,
            "Speed, in world units per second, that gives one second of dust-trail emission per second: "
            "larger values give a thinner trail. 0.01 to 10000; outside that it is clamped with a warning.");
   addField("floatingGravMag", TypeF32, Offset(floatingGravMag, C), 1, nullptr,
            "Multiplier of gravity while neither stabiliser's ray (twice its reach) finds anything below.");
   addField("brakingForce", TypeF32, Offset(brakingForce, C), 1, nullptr,
            "Force against the craft's movement while there is no throttle or strafe and it moves slower "
            "than brakingActivationSpeed.");
   addField("brakingActivationSpeed", TypeF32, Offset(brakingActivationSpeed, C), 1, nullptr,
            "Speed in world units per second below which the automatic brake acts; at the default 0 it never "
            "does.");
   addField("forwardJetEmitter", TypeParticleEmitterDataPtr, Offset(jetEmitter[ForwardJetEmitter], C), 1,
            nullptr,
            "ParticleEmitterData shown at the nodes \"JetNozzle0\" and \"JetNozzle1\" while the jet (trigger "
            "3) runs with forward throttle; only on a shape with an \"activateBack\" sequence.");
}

// Grows the reach linearly from stabLenMin at rest to stabLenMax at maxThrustSpeed and holds it
// there beyond. The expression reduces to s / top; for example, min 0.5, max 2, top 10 and speed 5
// give 0.5 + 1.5 * 0.5 = 1.25. A NaN top also fails the test and gets the rest length.
F32 HoverVehicleData::stabilizerLength(F32 speed) const
{
   const F32 top = maxThrustSpeed;
   // Without thrust there is no top speed to stretch toward.
   if (!(top > 0.0f)) return stabLenMin;
   const F32 s = speed < top ? speed : top;
   return stabLenMin + (stabLenMax - stabLenMin) * (1.0f - (top - s) / top);
}

bool HoverVehicleData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   // The negated test also catches NaN; a value of exactly 0.01 is rewritten to the same value.
   if (!(dragForce > 0.01f))
   {
      Con::warnf("%sHoverVehicleData::preload: dragForce must be at least 0.01", Con::getScriptLocationPrefix());
      dragForce = 0.01f;
   }
   vertFactor = clampWarn(vertFactor, "HoverVehicleData::preload: vert factor must be [0, 1]");
   floatingThrustFactor =
       clampWarn(floatingThrustFactor, "HoverVehicleData::preload: floatingThrustFactor must be [0, 1]");
   // The dust trail's emission time divides by it.
   clampField("HoverVehicleData::preload", "dustTrailFreqMod", dustTrailFreqMod, 0.01f, 1e4f, 15.0f);
   // Computed after the dragForce clamp, so the divisor is at least 0.01; mainThrustForce 50,
   // strafeThrustForce 10 and dragForce 2 give 30. It feeds stabilizerLength only, while the
   // engine volume uses the forces directly.
   maxThrustSpeed = (mainThrustForce + strafeThrustForce) / dragForce;
   // The body turns about its box centre.
   massCenter.set(0, 0, 0);

   // Clients turn the ids unpacked by unpackData into sound and emitter pointers.
   if (!server)
   {
      DataBlockRef::resolveAll(soundId, sound, MaxSounds);
      DataBlockRef::resolveAll(jetEmitterId, jetEmitter, MaxJetEmitters);
   }
   // Copied first so the error shows the id as it was before resolve touched it.
   const S32 dustId = dustTrailEmitterId;
   if (!resolve(dustTrailEmitterId, dustTrailEmitter))
      Con::errorf("HoverVehicleData::preload Invalid packet, bad datablockId(dustTrailEmitter): 0x%x",
                  U32(dustId));

   // Fills jetNode with each name's node index, slot for slot with JetNodeNames.
   findNodes(JetNodeNames, MaxJetNodes, jetNode);
   return true;
}

// The write order here must match the read order in unpackData exactly, field for field, or every
// later value is misread.
void HoverVehicleData::packData(BitStream* stream)
{
   Parent::packData(stream);
   for (F32 value :
        {dragForce, vertFactor, floatingThrustFactor, mainThrustForce, reverseThrustForce, strafeThrustForce,
         turboFactor, stabLenMin, stabLenMax, stabSpringConstant, stabDampingConstant, gyroDrag, normalForce,
         restorativeForce, steeringForce, rollForce, pitchForce})
      stream->write(value);
   stream->write(dustTrailOffset.x);
   stream->write(dustTrailOffset.y);
   stream->write(dustTrailOffset.z);
   stream->write(triggerTrailHeight);
   stream->write(dustTrailFreqMod);
   // For each slot, the pointer's id or the stored id is written, so a data block packed before
   // being resolved still sends its references.
   DataBlockRef::writeDataBlockIds(stream, sound, soundId, MaxSounds);
   DataBlockRef::writeDataBlockIds(stream, jetEmitter, jetEmitterId, MaxJetEmitters);
   writeDataBlockId(stream, refId(dustTrailEmitter, dustTrailEmitterId));
   stream->write(floatingGravMag);
   stream->write(brakingForce);
   stream->write(brakingActivationSpeed);
}

void HoverVehicleData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   for (F32* value : {&dragForce, &vertFactor, &floatingThrustFactor, &mainThrustForce, &reverseThrustForce,
                      &strafeThrustForce, &turboFactor, &stabLenMin, &stabLenMax, &stabSpringConstant,
                      &stabDampingConstant, &gyroDrag, &normalForce, &restorativeForce, &steeringForce,
                      &rollForce, &pitchForce})
      stream->read(value);
   stream->read(&dustTrailOffset.x);
   stream->read(&dustTrailOffset.y);
   stream->read(&dustTrailOffset.z);
   stream->read(&triggerTrailHeight);
   stream->read(&dustTrailFreqMod);
   DataBlockRef::readDataBlockIds(stream, sound, soundId, MaxSounds);
   DataBlockRef::readDataBlockIds(stream, jetEmitter, jetEmitterId, MaxJetEmitters);
   // The pointer is cleared and only the id kept; preload on the client resolves it.
   dustTrailEmitter = nullptr;
   dustTrailEmitterId = readDataBlockId(stream);
   stream->read(&floatingGravMag);
   stream->read(&brakingForce);
   stream->read(&brakingActivationSpeed);
}

// ---- HoverVehicle: life cycle ------------------------------------------------------------

HoverVehicle::HoverVehicle()
    : mDataBlock(nullptr), mFloating(false), mThrustLevel(0), mForwardThrust(0), mReverseThrust(0),
      mLeftThrust(0), mRightThrust(0), mThrustState(ThrustNone), mActivateSequence(-1), mMaintainSequence(-1),
      mMaintaining(false)
{
   for (AudioHandle& handle : mSound)
      handle = NULL_AUDIOHANDLE;
   // Both animation threads start empty; onAdd creates the first on ghosts whose shape has an
   // "activateBack" sequence.
   mThread[0] = mThread[1] = nullptr;
   mCompression[0] = mCompression[1] = 0;
}

HoverVehicle::~HoverVehicle()
{
   for (AudioHandle& handle : mSound)
      stopSound(handle);
}

void HoverVehicle::initPersistFields()
{
   Parent::initPersistFields();
}

bool HoverVehicle::onNewDataBlock(GameBaseData* dataBlock)
{
   // A block of another class is refused before the parent sees it, so mDataBlock is always a
   // HoverVehicleData.
   HoverVehicleData* data = dynamic_cast<HoverVehicleData*>(dataBlock);
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mDataBlock = data;
   // Data blocks assigned before the object is added do not call the script callback.
   if (isProperlyAdded()) scriptOnNewDataBlock();
   return true;
}

bool HoverVehicle::onAdd()
{
   if (!Parent::onAdd()) return false;
   addToScene();

   // Only client ghosts get the dust emitter and animation threads; the server runs the script
   // onAdd instead.
   if (isGhost())
   {
      if (mDataBlock->dustTrailEmitter)
      {
         ParticleEmitter* emitter = new ParticleEmitter;
         emitter->setDataBlock(mDataBlock->dustTrailEmitter);
         if (emitter->registerOrFree())
            mDustTrailEmitter = emitter;
         else
            Con::warnf("Could not register dust emitter for class: %s", mDataBlock->getName());
      }
      const TSShape* shape = mShapeInstance ? mShapeInstance->getShape() : nullptr;
      // Yields -1 when there is no shape, the name is unknown, or no sequence has that name.
      auto findSequence = [shape](const char* name)
      {
         const S32 index = shape ? shape->findName(name) : -1;
         return index < 0 ? -1 : shape->findSequence(index);
      };
      mActivateSequence = findSequence("activateBack");
      mMaintainSequence = findSequence("maintainBack");
      // The activate thread is parked at position 0 with time scale 0 until updateThrustAnimation
      // moves it; with no such sequence mThread[0] stays null and advanceTime skips the animation
      // and jets.
      if (mActivateSequence != -1)
      {
         mThread[0] = mShapeInstance->addThread();
         mShapeInstance->setSequence(mThread[0], mActivateSequence, 0);
         mShapeInstance->setTimeScale(mThread[0], 0);
      }
   }
   else
      scriptOnAdd();
   return !isRemoved(); // the script onAdd may have deleted it
}

void HoverVehicle::onRemove()
{
   // The script callback pairs with scriptOnAdd, which only the server side runs.
   if (!isGhost()) scriptOnRemove();
   removeFromScene();
   for (AudioHandle& handle : mSound)
      stopSound(handle);
   releaseEmitter(mDustTrailEmitter);
   for (SimObjectPtr<ParticleEmitter>& emitter : mJetEmitter)
      releaseEmitter(emitter);
   Parent::onRemove();
}

// ---- moves and forces --------------------------------------------------------------------

void HoverVehicle::updateMove(const Move* move)
{
   Parent::updateMove(move);
   if (isRemoved()) return;
   // Throttle and strafe are split into non-negative halves so updateForces can weight each
   // direction with its own force; x = -0.5 gives left 0.5 and right 0.
   mForwardThrust = mThrottle > 0.0f ? mThrottle : 0.0f;
   mReverseThrust = mThrottle < 0.0f ? -mThrottle : 0.0f;
   mLeftThrust = move->x < 0.0f ? -move->x : 0.0f;
   mRightThrust = move->x > 0.0f ? move->x : 0.0f;
   // The thrust state follows the raw move's y sign rather than mThrottle; it selects the
   // animation and jet emitters and is what packUpdate sends.
   if (move->y == 0.0f)
      mThrustState = ThrustNone;
   else
      mThrustState = move->y > 0.0f ? ThrustForward : ThrustBackward;
}

void HoverVehicle::updateForces(F32)
{
   const HoverVehicleData* data = mDataBlock;
   MatrixF mat;
   mRigid.getTransform(&mat);
   const Point3F xv = mat.getColumn(0), yv = mat.getColumn(1), zv = mat.getColumn(2);
   const F32 mass = mRigid.mass;

   // Kept awake every tick, since the stabilisers push even when the craft seems still.
   mRigid.atRest = false;
   const F32 gravity = mGravityMod * mass * Gravity;

   // Sum of thrust magnitudes, used only for the engine volume; full forward 1 with main 50 gives
   // 50.
   mThrustLevel = (mLeftThrust + mRightThrust) * data->strafeThrustForce +
                  mReverseThrust * data->reverseThrustForce + mForwardThrust * data->mainThrustForce;
   // Built in the craft's frame (x right, y forward) and rotated into world space; turbo applies
   // after rotation, so it only scales.
   Point3F thrust((mRightThrust - mLeftThrust) * data->strafeThrustForce,
                  mForwardThrust * data->mainThrustForce - mReverseThrust * data->reverseThrustForce, 0);
   mat.mulV(thrust);
   if (mJetting) thrust *= data->turboFactor;

   // Reach depends on the current speed, so the stabilisers sag as the craft slows.
   const F32 length = data->stabilizerLength(mRigid.linVelocity.len());
   Point3F down;
   mat.mulV(Point3F(0, 0, -length), &down);
   const Point3F centre = mObjectBox.getCenter();
   // One stabiliser at the front and one at the back of the box, on its centre line, turned into
   // world points in the loop.
   Point3F points[StabilizerCount] = {Point3F(centre.x, mObjectBox.max.y, centre.z),
                                      Point3F(centre.x, mObjectBox.min.y, centre.z)};
   mFloating = true;
   bool contact = false;
   bool reaching[StabilizerCount] = {false, false};
   F32 weight[StabilizerCount] = {0, 0};
   Point3F normal[StabilizerCount] = {Point3F(0, 0, 1), Point3F(0, 0, 1)};
   Container* container = getContainer();

   Point3F force(0, 0, 0);
   // Each ray runs twice the reach. A hit within the first half (t <= 0.5) compresses the spring
   // by reach minus distance: reach 2 and t 0.25 put the hit 1 unit down, giving 1. The weight is
   // 1 inside the reach and falls to 0 at the ray's end, so t 0.75 gives 0.5.
   for (S32 i = 0; i < StabilizerCount; i++)
   {
      mat.mulP(points[i]);
      mCompression[i] = 0.0f;
      RayInfo hit;
      if (container && container->castRay(points[i], points[i] + down * 2.0f, StabilizerMask, &hit))
      {
         contact = true;
         if (hit.t <= 0.5f) mCompression[i] = (1.0f - 2.0f * hit.t) * length;
         reaching[i] = true;
         weight[i] = hit.t < 0.5f ? 1.0f : 1.0f - 2.0f * (hit.t - 0.5f);
         normal[i] = hit.normal;
      }
      // Under water the stabiliser pushes fully, whatever the ray found below.
      if (pointInWater(points[i])) mCompression[i] = length;

      // A compressed stabiliser pushes along the craft's up axis with spring force, damped by the
      // up speed; only rising speed is capped, falling speed is damped in full.
      if (mCompression[i] != 0.0f)
      {
         mFloating = false;
         const Point3F u = normalized(-down);
         force += u * (data->stabSpringConstant * mCompression[i]);
         F32 vu = mDot(mRigid.linVelocity, u);
         if (vu > StabilizerDampingCap) vu = StabilizerDampingCap;
         force += u * (-data->stabDampingConstant * vu);
      }
   }

   // Any ray hit counts as contact for full gravity, even beyond reach; only with both rays empty
   // does floatingGravMag apply.
   force.z += contact ? gravity : data->floatingGravMag * gravity;

   const F32 speed = mRigid.linVelocity.len();
   // Brakes only while coasting and slower than brakingActivationSpeed, with a constant force
   // against the motion; with the default speed of 0 the test never passes.
   if (mThrottle == 0.0f && mLeftThrust == 0.0f && mRightThrust == 0.0f && speed != 0.0f &&
       speed < data->brakingActivationSpeed)
      force += normalized(mRigid.linVelocity) * -data->brakingForce;

   // Angular damping comes first; the levelling torques below then add to it.
   Point3F torque = mRigid.angMomentum * -data->gyroDrag;
   if (reaching[0] && reaching[1])
   {
      const F32 cosine = mDot(normal[0], normal[1]);
      // Nearly parallel normals use the front normal with the front weight alone.
      if (cosine > ParallelNormals)
         torque += levelling(zv, normal[0], data->normalForce * weight[0]);
      else
      {
         // normal[1] turned toward normal[0] by the share of the front's weight.
         const F32 total = weight[0] + weight[1];
         // Only the low end needs clamping, since cosines above 0.999 took the other branch.
         const F32 angle = std::acos(cosine < -1.0f ? -1.0f : cosine);
         const F32 sine = std::sin(angle);
         Point3F blended = normal[1];
         if (total > 0.0f && sine > 0.0f)
         {
            // Turns the back normal toward the front by the front's share of the angle: weights 1
            // and 0.5 with an angle of 0.3 rad turn it 0.2 rad. The torque uses the average
            // weight.
            const F32 share = weight[0] / total * angle;
            blended = normalized(normal[1] * std::sin(angle - share) + normal[0] * std::sin(share));
         }
         torque += levelling(zv, blended, total * 0.5f * data->normalForce);
      }
   }
   else if (reaching[0] || reaching[1])
   {
      const S32 i = reaching[0] ? 0 : 1;
      torque += levelling(zv, normal[i], data->normalForce * weight[i]);
   }
   else
      torque += levelling(zv, Point3F(0, 0, 1), data->restorativeForce);

   // Steering yaws about the up axis and rolls about the forward line; pitch steering turns about
   // the side axis, each taking the sign written here.
   torque -= normalized(mCross(xv, yv)) * (data->steeringForce * mSteering.x);
   torque -= normalized(mCross(xv, zv)) * (data->rollForce * mSteering.x);
   torque -= normalized(mCross(yv, zv)) * (data->pitchForce * mSteering.y);

   // Vertical drag is scaled by vertFactor; a floating craft keeps only a quarter of its
   // horizontal drag and floatingThrustFactor of its thrust.
   Point3F dragVelocity = mRigid.linVelocity;
   dragVelocity.z *= data->vertFactor;
   if (mFloating)
   {
      dragVelocity.x *= 0.25f;
      dragVelocity.y *= 0.25f;
      thrust *= data->floatingThrustFactor;
   }

   // Adds the parent's general drag, externally applied force and buoyancy, which pushes against
   // gravity.
   force += dragVelocity * -data->dragForce + thrust + mAppliedForce - mRigid.linVelocity * mDrag;
   force.z += mBuoyancy * mGravityMod * mass * -Gravity;
   torque -= mRigid.angMomentum * mDrag;

   mRigid.force = force;
   mRigid.torque = torque;
}

// ---- client frame work ---------------------------------------------------------------------

void HoverVehicle::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   // Nothing to play or animate before a data block is assigned.
   if (!mDataBlock) return;
   AudioProfile* const* sounds = mDataBlock->sound;
   const MatrixF& mat = getTransform();

   AudioHandle& jet = mSound[HoverVehicleData::JetSound];
   if (mJetting && sounds[HoverVehicleData::JetSound])
   {
      // Started once while jetting, then moved with the craft each frame; stopped when jetting
      // ends or the profile is unset.
      if (!jet) jet = alxPlayProfile(sounds[HoverVehicleData::JetSound], &mat);
      if (jet) alxSourceMatrixF(jet, &mat);
   }
   else
      stopSound(jet);

   AudioHandle& engine = mSound[HoverVehicleData::EngineSound];
   // Started with the first frame that has a profile; the volume runs 0.25 to 1 with thrust, so
   // main 50 plus strafe 10 and 30 of thrust give 0.5 * 0.75 + 0.25 = 0.625.
   if (!engine && sounds[HoverVehicleData::EngineSound])
      engine = alxPlayProfile(sounds[HoverVehicleData::EngineSound], &mat);
   if (engine)
   {
      alxSourceMatrixF(engine, &mat);
      const F32 full = mDataBlock->mainThrustForce + mDataBlock->strafeThrustForce;
      // No thrust to compare with: the engine idles.
      F32 share = 0.0f;
      if (full > 0.0f) share = (mThrustLevel < full ? mThrustLevel : full) / full;
      alxSourcef(engine, AL_GAIN, share * 0.75f + 0.25f);
   }

   AudioHandle& floating = mSound[HoverVehicleData::FloatSound];
   if (mFloating && sounds[HoverVehicleData::FloatSound])
   {
      if (!floating) floating = alxPlayProfile(sounds[HoverVehicleData::FloatSound], &mat);
      if (floating) alxSourceMatrixF(floating, &mat);
   }
   else
      stopSound(floating);

   // Animation and jets run only when onAdd found "activateBack".
   if (mThread[0])
   {
      updateThrustAnimation(dt);
      updateJets(dt);
   }
   updateDustTrail(dt);
}

void HoverVehicle::updateThrustAnimation(F32 dt)
{
   TSShapeInstance* si = mShapeInstance;
   // Leaving forward thrust while maintaining puts the activate thread at its end, drops the
   // maintain thread and plays activation backwards from the fully active pose.
   if (!(mMaintaining && mThrustState == ThrustForward))
   {
      if (mMaintaining)
      {
         si->setPos(mThread[0], 1);
         if (mThread[1]) si->destroyThread(mThread[1]);
         mThread[1] = nullptr;
         mMaintaining = false;
      }
      si->setTimeScale(mThread[0], mThrustState != ThrustForward ? -1.0f : 1.0f);
      si->advanceTime(mThread[0], dt);
   }

   // When the activate sequence reaches its end, it is parked at 0 and a looping maintain thread
   // takes over, advanced by this frame's time at once.
   if (mMaintainSequence == -1) return;
   if (mMaintaining)
      si->advanceTime(mThread[1], dt);
   else if (si->getPos(mThread[0]) >= 1.0f)
   {
      si->setPos(mThread[0], 0);
      si->setTimeScale(mThread[0], 0);
      mThread[1] = si->addThread();
      si->setSequence(mThread[1], mMaintainSequence, 0);
      si->setTimeScale(mThread[1], 1);
      mMaintaining = true;
      si->advanceTime(mThread[1], dt);
   }
}

void HoverVehicle::updateJets(F32 dt)
{
   // Jet slots are grouped by thrust state, JetsPerState per state; a group emits only while
   // jetting with the matching state, and the rest release their emitters.
   for (S32 state = 0; state < HoverVehicleData::MaxJetEmitters; state++)
   {
      ParticleEmitterData* data = mDataBlock->jetEmitter[state];
      const bool active = mJetting && mThrustState == state;
      for (S32 j = 0; j < HoverVehicleData::JetsPerState; j++)
      {
         const S32 slot = state * HoverVehicleData::JetsPerState + j;
         if (active)
            emitAtNode(mJetEmitter[slot], data, mDataBlock->jetNode[slot], dt);
         else
            releaseEmitter(mJetEmitter[slot]);
      }
   }
}

void HoverVehicle::updateDustTrail(F32 dt)
{
   Container* container = getContainer();
   // Only ghosts have the emitter; the trail needs terrain straight below within
   // triggerTrailHeight.
   if (!mDustTrailEmitter || !container) return;
   const Point3F start = getTransform().getPosition();
   RayInfo hit;
   if (!container->castRay(start, start - Point3F(0, 0, mDataBlock->triggerTrailHeight),
                           TypeMasks::TerrainObjectType, &hit))
      return;
   const Point3F velocity = getVelocity();
   const F32 speed = velocity.len();
   // The test above 2 also keeps the later divisions by speed away from zero.
   if (!(speed > DustTrailSpeed)) return;

   TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(hit.object);
   const MaterialPropertyMap* map =
       dynamic_cast<MaterialPropertyMap*>(Sim::findObject("MaterialPropertyMap"));
   // The hit material must be a valid terrain material slot with an entry in the map, or no trail
   // is emitted.
   if (!terrain || !map || hit.material >= U32(TerrainConst::MaterialGroups)) return;
   const MaterialPropertyMap::MapEntry* entry =
       map->getMapEntryFromIndex(terrain->getMaterialPropertyIndex(hit.material));
   if (!entry) return;

   // The trail fades from the material's two puff colours to transparent white.
   ColorF colors[4];
   for (S32 i = 0; i < 2; i++)
      colors[i].set(entry->puffColor[i][0], entry->puffColor[i][1], entry->puffColor[i][2],
                    entry->puffColor[i][3]);
   colors[2].set(1, 1, 1, 0);
   colors[3].set(1, 1, 1, 0);
   mDustTrailEmitter->setColors(colors);
   // Emission time grows with speed over dustTrailFreqMod: dt 0.032 s, speed 30 and a modifier of
   // 15 give 64 ms.
   const F32 ms = dt * (speed / mDataBlock->dustTrailFreqMod) * 1000.0f;
   mDustTrailEmitter->emitParticles(hit.point + mDataBlock->dustTrailOffset, velocity * (1.0f / speed),
                                    velocity, ParticleEmitter::emitTimeMS(ms));
}

// ---- network -------------------------------------------------------------------------------

U32 HoverVehicle::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   // Written on every update, whatever the mask, so unpackUpdate always reads it.
   stream->writeInt(mThrustState, ThrustStateBits);
   return retMask;
}

void HoverVehicle::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   // Stops if the parent's read already failed, leaving the stream unread.
   if (NetConnection::getLastError()[0]) return;
   const S32 state = stream->readInt(ThrustStateBits);
   // Only the three states exist; anything else is a bad packet.
   if (state > ThrustNone)
   {
      NetConnection::setLastError("Invalid packet HoverVehicle::unpackUpdate()");
      return;
   }
   mThrustState = state;
}
