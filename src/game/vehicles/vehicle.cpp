/*
 * Holds what all vehicles share: the datablock's fields, their limits and wire order, and a
 * Vehicle that advances a RigidBody once per 32 ms tick. processTick takes a move (an AI move on
 * the server, or the last move for a few predicted ticks on clients), lets the subclass add forces
 * in updateForces, and integrates in `integration` sub-steps. Collisions and resting contacts are
 * resolved against a working list of nearby convexes rebuilt each tick. mDelta keeps each tick's
 * start and end for interpolateTick, and unpackUpdate blends server corrections in over a few warp
 * ticks. Servers run triggers, impacts and liquid callbacks; clients run sounds, dust, smoke,
 * wakes and the chase camera.
 */
#include "game/dataBlockRefs.h"
#include "game/vehicles/vehicle.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdio>

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "collision/collision.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "math/mathTypes.h"
#include "game/fx/particle.h"
#include "game/fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/world/item.h"
#include "game/world/trigger.h"
#include "math/mMath.h"
#include "sceneGraph/objectTypes.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netConnection.h"
#include "terrain/terrData.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(VehicleData);
ConsoleClassDoc(VehicleData, "The data block shared by all vehicles: the rigid body's mass centre, friction "
                             "and bounce, jets, impact and splash sounds, dust, damage smoke and the chase "
                             "camera. Wheeled, flying and hover vehicles extend it.");
ImplementConsoleClass(Vehicle);
ConsoleClassDoc(Vehicle, "The base of every vehicle: a rigid body driven by moves from the player who "
                         "controls it, with collisions, impacts, water effects and a chase camera. Use one "
                         "of WheeledVehicle, FlyingVehicle or HoverVehicle.");

namespace
{
// One tick in seconds. jetEnergyDrain, the sub-step length and the warp distances are all measured
// against it.
const F32 TickSec = 0.032f;
// Gravity in world units per second squared, as used by the rest test and the bounce cut-off
// below.
const F32 Gravity = -20.0f;
// Bits of a datablock id on the wire (ids 3 to 1026).
const S32 DataBlockIdBits = 10;
const S32 FirstDataBlockId = 3;
// Low-energy sub-steps with contacts before the body sleeps.
const S32 RestCount = 10;
// Share of one sub-step's gravity energy below which the body counts as quiet; see updatePos.
const F32 RestTolerance = 0.5f;
// Sub-step speed margin of the working set.
const F32 WorkingSetSpeed = 50.0f;
// Resolution passes per contact before a tick gives up: a body wedged between
// opposed contacts would otherwise bounce for ever.
const U32 PassesPerContact = 8;
// Most pieces a fast body's sub-step is cut into, and the travel from which
// it is cut even with nothing seen near (the contact search sees only about
// a unit beyond the body's box).
const S32 MaxStepPieces = 32;
const F32 FarSearch = 1.0f;
// Share of the box under water from which a client counts itself in water for entry and exit
// splash sounds.
const F32 WaterCoverageForSounds = 0.8f;
// Most whole ticks over which a server correction is spread on a client.
const S32 MaxWarpTicks = 3;
// Bits per steering axis on the wire. With maxSteeringAngle 0.785, one of the 511 steps is about
// 1.57 / 511 ≈ 0.003 rad.
const S32 SteeringBits = 9;

using DataBlockRef::readDataBlockId;
using DataBlockRef::refId;
using DataBlockRef::resolve;
using DataBlockRef::writeDataBlockId;

// Decimal id text for script callbacks. 16 characters hold any 32-bit unsigned value of at most 10
// digits plus the terminator.
struct IdText
{
   char text[16];
   explicit IdText(const SimObject* object) { std::snprintf(text, sizeof(text), "%u", object->getId()); }
};

// Quaternions are sent as four raw floats, so receivers must check them before use
// (boundNetState).
void writeQuat(BitStream* stream, const QuatF& q)
{
   stream->write(q.x);
   stream->write(q.y);
   stream->write(q.z);
   stream->write(q.w);
}

void readQuat(BitStream* stream, QuatF* q)
{
   stream->read(&q->x);
   stream->read(&q->y);
   stream->read(&q->z);
   stream->read(&q->w);
}

void writePoint(BitStream* stream, const Point3F& p)
{
   stream->write(p.x);
   stream->write(p.y);
   stream->write(p.z);
}

void readPoint(BitStream* stream, Point3F* p)
{
   stream->read(&p->x);
   stream->read(&p->y);
   stream->read(&p->z);
}

// NaN fails both comparisons and comes back unchanged.
F32 clampF(F32 v, F32 lo, F32 hi)
{
   return v < lo ? lo : (v > hi ? hi : v);
}

// Container search callback; data is the Vector<SceneObject*> the caller passed in.
void queueOverlap(SceneObject* object, void* data)
{
   static_cast<Vector<SceneObject*>*>(data)->push_back(object);
}
} // namespace

// Steering on the wire: 0..1 over -max..max. With no range there is nothing
// to send but the centre (the plain formula divides by zero).
F32 Vehicle::steeringToUnit(F32 value, F32 max)
{
   // Example: with max 0.5, a value of -0.25 gives 0.25. Values beyond ±max clamp to 0 or 1.
   return max > 0.0f ? clampF((value + max) / (2.0f * max), 0.0f, 1.0f) : 0.5f;
}

F32 Vehicle::steeringFromUnit(F32 unit, F32 max)
{
   // The inverse of steeringToUnit. Example: unit 0.25 with max 0.5 gives -0.25. With no range the
   // wheel is centred.
   return max > 0.0f ? unit * 2.0f * max - max : 0.0f;
}

// ---- VehicleData -----------------------------------------------------------------------

VehicleData::VehicleData()
    : jetForce(500), jetEnergyDrain(0.8f), minJetEnergy(1), massCenter(0, 0, 0), massBox(0, 0, 0),
      bodyRestitution(1), bodyFriction(0), softImpactSound(nullptr), hardImpactSound(nullptr),
      minImpactSpeed(25), softImpactSpeed(25), hardImpactSpeed(50), minRollSpeed(0), maxSteeringAngle(0.785f),
      maxDrag(0), minDrag(0), integration(1), collisionTol(0.1f), contactTol(0.1f), cameraRoll(true),
      cameraLag(0), cameraDecay(0), cameraOffset(0), dustEmitter(nullptr), triggerDustHeight(3),
      dustHeight(1), numDmgEmitterAreas(0), splashFreqMod(300), splashVelEpsilon(0.5f),
      exitSplashSoundVelocity(2), softSplashSoundVelocity(1), mediumSplashSoundVelocity(2),
      hardSplashSoundVelocity(3), collDamageThresholdVel(20), collDamageMultiplier(0.05f),
      softImpactSoundId(0), hardImpactSoundId(0), dustEmitterId(0)
{
   // drag, density and the shadow levels belong to the parent datablock; vehicles start them at
   // their own values.
   drag = 0.7f;
   density = 4.0f;
   genericShadowLevel = 0.7f;
   noShadowLevel = 0.2f;
   for (S32 i = 0; i < VC_NUM_DAMAGE_EMITTERS; i++)
   {
      damageEmitterList[i] = nullptr;
      damageEmitterId[i] = 0;
   }
   for (S32 i = 0; i < VC_NUM_SPLASH_EMITTERS; i++)
   {
      splashEmitterList[i] = nullptr;
      splashEmitterId[i] = 0;
   }
   for (S32 i = 0; i < VC_NUM_DAMAGE_EMITTER_AREAS; i++)
      damageEmitterOffset[i].set(0, 0, 0);
   for (S32 i = 0; i < VC_NUM_DAMAGE_LEVELS; i++)
      damageLevelTolerance[i] = 0;
   for (AudioProfile*& sound : waterSound)
      sound = nullptr;
}

void VehicleData::initPersistFields()
{
   Parent::initPersistFields();
   typedef VehicleData C;
   addField("jetForce", TypeF32, Offset(jetForce, C), 1, nullptr,
            "Force of the vehicle's jet (trigger 3), 0 to 1e7; a wheeled vehicle is pushed forward, a flying "
            "one up, forward or back.");
   addField("jetEnergyDrain", TypeF32, Offset(jetEnergyDrain, C), 1, nullptr,
            "Energy taken each tick (32 ms) the jet runs; the jet stops when the energy runs out.");
   addField("minJetEnergy", TypeF32, Offset(minJetEnergy, C), 1, nullptr, "Energy needed to start the jet.");
   addField("massCenter", TypePoint3F, Offset(massCenter, C), 1, nullptr,
            "Centre of mass relative to the shape's origin, in world units; a hover vehicle ignores it and "
            "turns about its box's centre.");
   addField("massBox", TypePoint3F, Offset(massBox, C), 1, nullptr,
            "Size of the box the inertia of a wheeled vehicle is worked out from; 0 in any axis uses the "
            "shape's bounds.");
   addField("bodyRestitution", TypeF32, Offset(bodyRestitution, C), 1, nullptr,
            "Bounce of the body in collisions, 0 (none) to 1 (full).");
   addField("bodyFriction", TypeF32, Offset(bodyFriction, C), 1, nullptr,
            "Friction of the body against what it hits, 0 to 10.");
   addField("softImpactSound", TypeAudioProfilePtr, Offset(softImpactSound, C), 1, nullptr,
            "Sound played when a hit changes the speed by softImpactSpeed or more but less than "
            "hardImpactSpeed.");
   addField("hardImpactSound", TypeAudioProfilePtr, Offset(hardImpactSound, C), 1, nullptr,
            "Sound played when a hit changes the speed by hardImpactSpeed or more.");
   addField("minImpactSpeed", TypeF32, Offset(minImpactSpeed, C), 1, nullptr,
            "Change of speed in a collision, in world units per second, above which onImpact is called.");
   addField("softImpactSpeed", TypeF32, Offset(softImpactSpeed, C), 1, nullptr,
            "Change of speed in world units per second from which a hit plays softImpactSound, up to just below "
            "hardImpactSpeed; smaller changes are silent.");
   addField("hardImpactSpeed", TypeF32, Offset(hardImpactSpeed, C), 1, nullptr,
            "Change of speed in world units per second from which a hit plays hardImpactSound in place of "
            "softImpactSound.");
   addField("minRollSpeed", TypeF32, Offset(minRollSpeed, C), 1, nullptr,
            "Sent to clients with the block; the engine does not read it.");
   addField("maxSteeringAngle", TypeF32, Offset(maxSteeringAngle, C), 1, nullptr,
            "Bound of the steering in radians, either way (yaw and pitch alike): each move's yaw and pitch "
            "add to the steering up to it; 0 leaves the vehicle unable to steer. A wheeled vehicle's tyres "
            "turn by the square of the steering (0.5 gives 0.25 rad) but are drawn turned by the steering "
            "itself; a flying vehicle turns by the square of the steering's share of this bound.");
   addField("maxDrag", TypeF32, Offset(maxDrag, C), 1, nullptr,
            "Sent to clients with the block; the engine does not read it.");
   addField("minDrag", TypeF32, Offset(minDrag, C), 1, nullptr,
            "Linear drag of a flying vehicle, force per unit of speed; also sets its top speed "
            "(maneuveringForce / minDrag). Other vehicles do not read it.");
   addField("integration", TypeS32, Offset(integration, C), 1, nullptr,
            "Physics steps per tick (32 ms), 0 to 64; more steps are steadier for fast or stiff vehicles; 0 "
            "stops the body.");
   addField("collisionTol", TypeF32, Offset(collisionTol, C), 1, nullptr,
            "Distance in world units within which the body counts as colliding.");
   addField("contactTol", TypeF32, Offset(contactTol, C), 1, nullptr,
            "Speed in world units per second below which a touch counts as resting contact rather than a "
            "collision.");
   addField("cameraRoll", TypeBool, Offset(cameraRoll, C), 1, nullptr,
            "The chase camera rolls with the vehicle; false keeps it level.");
   addField("cameraLag", TypeF32, Offset(cameraLag, C), 1, nullptr,
            "Rate, per second, at which the chase camera falls back along the vehicle's velocity (clients "
            "only). It settles at speed times cameraLag / cameraDecay behind; with cameraDecay 0 it keeps "
            "falling back without limit. 0: no lag.");
   addField("cameraDecay", TypeF32, Offset(cameraDecay, C), 1, nullptr,
            "Share of its lag the chase camera makes up each second; with cameraLag set, 0 lets the lag grow "
            "without limit.");
   addField("cameraOffset", TypeF32, Offset(cameraOffset, C), 1, nullptr,
            "Height in world units the chase camera is raised above its usual point.");
   addField("dustEmitter", TypeParticleEmitterDataPtr, Offset(dustEmitter, C), 1, nullptr,
            "ParticleEmitterData of the dust raised from the terrain under the vehicle; empty for none.");
   addField("triggerDustHeight", TypeF32, Offset(triggerDustHeight, C), 1, nullptr,
            "Highest the vehicle can be above the terrain, in world units, to raise dust.");
   addField("dustHeight", TypeF32, Offset(dustHeight, C), 1, nullptr,
            "Height in world units above the ground at which dust is emitted.");
   addField("damageEmitter", TypeParticleEmitterDataPtr, Offset(damageEmitterList, C), VC_NUM_DAMAGE_EMITTERS,
            nullptr,
            "ParticleEmitterData of the damage smoke (three entries): the first two for the damage levels, "
            "the third under water.");
   addField("splashEmitter", TypeParticleEmitterDataPtr, Offset(splashEmitterList, C), VC_NUM_SPLASH_EMITTERS,
            nullptr, "ParticleEmitterData of the wake on water (two entries).");
   addField("damageEmitterOffset", TypePoint3F, Offset(damageEmitterOffset, C), VC_NUM_DAMAGE_EMITTER_AREAS,
            nullptr, "Places (two entries), relative to the vehicle, at which damage smoke comes out.");
   addField("damageLevelTolerance", TypeF32, Offset(damageLevelTolerance, C), VC_NUM_DAMAGE_LEVELS, nullptr,
            "Damage as a share of maxDamage (two entries, 0 to 1) at which each damage emitter starts; the "
            "highest entry reached picks the emitter. Left at 0, both are reached at once: the second "
            "emitter smokes while the vehicle is undamaged. Nothing smokes while maxDamage is 0.");
   addField("numDmgEmitterAreas", TypeF32, Offset(numDmgEmitterAreas, C), 1, nullptr,
            "How many damageEmitterOffset places are used, 0 to 2 (the fraction is dropped); at the default "
            "0 no damage smoke shows.");
   addField("splashFreqMod", TypeF32, Offset(splashFreqMod, C), 1, nullptr,
            "Wake the surface emitters make per unit of speed: milliseconds of emission per world unit per "
            "second, 0 to 10000 (0: no wake); outside that it is clamped with a warning.");
   addField("splashVelEpsilon", TypeF32, Offset(splashVelEpsilon, C), 1, nullptr,
            "Speed in world units per second below which the vehicle leaves no wake.");
   addField("exitSplashSoundVelocity", TypeF32, Offset(exitSplashSoundVelocity, C), 1, nullptr,
            "Speed in world units per second from which leaving water plays exitingWater.");
   addField("softSplashSoundVelocity", TypeF32, Offset(softSplashSoundVelocity, C), 1, nullptr,
            "Slowest speed in world units per second at which entering water plays a sound: impactWaterEasy "
            "from here up to just below mediumSplashSoundVelocity; slower entries are silent.");
   addField("mediumSplashSoundVelocity", TypeF32, Offset(mediumSplashSoundVelocity, C), 1, nullptr,
            "Speed in world units per second from which entering water plays impactWaterMedium in place of "
            "impactWaterEasy, up to just below hardSplashSoundVelocity.");
   addField("hardSplashSoundVelocity", TypeF32, Offset(hardSplashSoundVelocity, C), 1, nullptr,
            "Speed in world units per second from which entering water plays impactWaterHard in place of "
            "impactWaterMedium.");
   addField("exitingWater", TypeAudioProfilePtr, Offset(waterSound[ExitWater], C), 1, nullptr,
            "Sound played when the vehicle leaves water at exitSplashSoundVelocity or faster.");
   addField("impactWaterEasy", TypeAudioProfilePtr, Offset(waterSound[ImpactSoft], C), 1, nullptr,
            "Sound played when the vehicle comes into water (its box 80% under the surface) at "
            "softSplashSoundVelocity or faster but below mediumSplashSoundVelocity.");
   addField("impactWaterMedium", TypeAudioProfilePtr, Offset(waterSound[ImpactMedium], C), 1, nullptr,
            "Sound played when the vehicle comes into water (its box 80% under the surface) at "
            "mediumSplashSoundVelocity or faster but below hardSplashSoundVelocity.");
   addField("impactWaterHard", TypeAudioProfilePtr, Offset(waterSound[ImpactHard], C), 1, nullptr,
            "Sound played when the vehicle comes into water (its box 80% under the surface) at "
            "hardSplashSoundVelocity or faster.");
   addField("waterWakeSound", TypeAudioProfilePtr, Offset(waterSound[Wake], C), 1, nullptr,
            "Sound played on clients while water stands within the vehicle's height above its origin, moving "
            "or not; started again each frame it has ended.");
   addField("collDamageThresholdVel", TypeF32, Offset(collDamageThresholdVel, C), 1, nullptr,
            "Collision speed above which the game's scripts may damage the vehicle; the engine only sends it "
            "to clients.");
   addField(
       "collDamageMultiplier", TypeF32, Offset(collDamageMultiplier, C), 1, nullptr,
       "Damage per unit of collision speed for the game's scripts; the engine only sends it to clients.");
}

void VehicleData::clampLimits()
{
   // The rigid body's constants: restitution above 1 gains energy on every
   // contact, and the inertia box and centre of mass feed the tensor.
   const char* op = "VehicleData::preload";
   clampField(op, "bodyRestitution", bodyRestitution, 0.0f, 1.0f, 0.0f);
   clampField(op, "bodyFriction", bodyFriction, 0.0f, 10.0f, 0.0f);
   clampField(op, "jetForce", jetForce, 0.0f, 1e7f, 0.0f);
   for (S32 i = 0; i < 3; i++)
   {
      clampField(op, "massBox", massBox[i], 0.0f, 1e4f, 0.0f);
      clampField(op, "massCenter", massCenter[i], -1e4f, 1e4f, 0.0f);
   }
   // The wake's emission time is converted to an unsigned count: a negative
   // factor would make it negative.
   clampField(op, "splashFreqMod", splashFreqMod, 0.0f, 1e4f, 300.0f);
   // integration sets both the number of sub-steps processTick runs and their length (TickSec /
   // integration), so it is held to 0..MaxIntegration. At 0 no step is taken.
   if (integration < 0 || integration > MaxIntegration)
   {
      Con::warnf("%sVehicleData: integration %d is out of range, clamped to 0..%d.", Con::getScriptLocationPrefix(), integration,
                 S32(MaxIntegration));
      // Too low becomes 0, which freezes the body; too high becomes the maximum.
      integration = integration < 0 ? 0 : S32(MaxIntegration);
   }
   // Also catches NaN, which fails both comparisons.
   if (!(numDmgEmitterAreas >= 0.0f && numDmgEmitterAreas <= F32(VC_NUM_DAMAGE_EMITTER_AREAS)))
   {
      Con::warnf("%sVehicleData: numDmgEmitterAreas %g is out of range, clamped to 0..%d.", Con::getScriptLocationPrefix(), numDmgEmitterAreas,
                 S32(VC_NUM_DAMAGE_EMITTER_AREAS));
      // NaN lands here too and, since it fails > 0, becomes 0.
      numDmgEmitterAreas = numDmgEmitterAreas > 0.0f ? F32(VC_NUM_DAMAGE_EMITTER_AREAS) : 0.0f;
   }
}

// Each slot gets -1 when the shape, the name or the node is missing, so callers must check
// nodes[i] >= 0 before indexing node transforms.
void VehicleData::findNodes(const char* const* names, S32 count, S32* nodes) const
{
   for (S32 i = 0; i < count; i++)
   {
      const S32 name = shape.isNull() ? -1 : shape->findName(names[i]);
      nodes[i] = name < 0 ? -1 : shape->findNode(name);
   }
}

bool VehicleData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   // The parent loads first. Clamping runs on servers and clients alike.
   if (!Parent::preload(server, errorBuffer)) return false;
   clampLimits();
   // Only clients resolve the impact sound ids; playSubStepSounds, which plays them, runs only on
   // ghosts.
   if (!server)
   {
      resolve(softImpactSoundId, softImpactSound);
      resolve(hardImpactSoundId, hardImpactSound);
   }
   // The id is saved before resolve so the error reports what arrived, even if resolve changes the
   // field.
   const S32 dustId = dustEmitterId;
   // A failed lookup is logged but does not fail preload; the vehicle loads without that emitter.
   if (!resolve(dustEmitterId, dustEmitter))
      Con::errorf("VehicleData::preload Invalid packet, bad datablockId(dustEmitter): 0x%x", U32(dustId));
   for (S32 i = 0; i < VC_NUM_DAMAGE_EMITTERS; i++)
   {
      const S32 id = damageEmitterId[i];
      if (!resolve(damageEmitterId[i], damageEmitterList[i]))
         Con::errorf("VehicleData::preload Invalid packet, bad datablockId(damageEmitter): 0x%x", U32(id));
   }
   for (S32 i = 0; i < VC_NUM_SPLASH_EMITTERS; i++)
   {
      const S32 id = splashEmitterId[i];
      if (!resolve(splashEmitterId[i], splashEmitterList[i]))
         Con::errorf("VehicleData::preload Invalid packet, bad datablockId(splashEmitter): 0x%x", U32(id));
   }
   return true;
}

void VehicleData::packData(BitStream* stream)
{
   // The write order must match unpackData read for read. A field added here needs its read at the
   // same place there.
   Parent::packData(stream);
   stream->write(bodyRestitution);
   stream->write(bodyFriction);
   writeDataBlockId(stream, refId(softImpactSound, softImpactSoundId));
   writeDataBlockId(stream, refId(hardImpactSound, hardImpactSoundId));
   stream->write(minImpactSpeed);
   stream->write(softImpactSpeed);
   stream->write(hardImpactSpeed);
   stream->write(minRollSpeed);
   stream->write(maxSteeringAngle);
   stream->write(maxDrag);
   stream->write(minDrag);
   stream->write(integration);
   stream->write(collisionTol);
   stream->write(contactTol);
   writePoint(stream, massCenter);
   writePoint(stream, massBox);
   stream->write(jetForce);
   stream->write(jetEnergyDrain);
   stream->write(minJetEnergy);
   stream->writeFlag(cameraRoll);
   stream->write(cameraLag);
   stream->write(cameraDecay);
   stream->write(cameraOffset);
   stream->write(triggerDustHeight);
   stream->write(dustHeight);
   stream->write(numDmgEmitterAreas);
   stream->write(exitSplashSoundVelocity);
   stream->write(softSplashSoundVelocity);
   stream->write(mediumSplashSoundVelocity);
   stream->write(hardSplashSoundVelocity);
   // Water sounds go as plain ids, 0 for none. The receiver looks them up at once rather than in
   // preload.
   for (AudioProfile* sound : waterSound)
      writeDataBlockId(stream, sound ? S32(sound->getId()) : 0);
   writeDataBlockId(stream, refId(dustEmitter, dustEmitterId));
   for (S32 i = 0; i < VC_NUM_DAMAGE_EMITTERS; i++)
      writeDataBlockId(stream, refId(damageEmitterList[i], damageEmitterId[i]));
   for (S32 i = 0; i < VC_NUM_SPLASH_EMITTERS; i++)
      writeDataBlockId(stream, refId(splashEmitterList[i], splashEmitterId[i]));
   for (const Point3F& offset : damageEmitterOffset)
      writePoint(stream, offset);
   for (F32 level : damageLevelTolerance)
      stream->write(level);
   stream->write(splashFreqMod);
   stream->write(splashVelEpsilon);
   stream->write(collDamageThresholdVel);
   stream->write(collDamageMultiplier);
}

void VehicleData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   stream->read(&bodyRestitution);
   stream->read(&bodyFriction);
   // The pointers are cleared here and filled from the ids in preload, once the referenced
   // datablocks are known.
   softImpactSound = hardImpactSound = nullptr;
   softImpactSoundId = readDataBlockId(stream);
   hardImpactSoundId = readDataBlockId(stream);
   stream->read(&minImpactSpeed);
   stream->read(&softImpactSpeed);
   stream->read(&hardImpactSpeed);
   stream->read(&minRollSpeed);
   stream->read(&maxSteeringAngle);
   stream->read(&maxDrag);
   stream->read(&minDrag);
   stream->read(&integration);
   stream->read(&collisionTol);
   stream->read(&contactTol);
   readPoint(stream, &massCenter);
   readPoint(stream, &massBox);
   stream->read(&jetForce);
   stream->read(&jetEnergyDrain);
   stream->read(&minJetEnergy);
   cameraRoll = stream->readFlag();
   stream->read(&cameraLag);
   stream->read(&cameraDecay);
   stream->read(&cameraOffset);
   stream->read(&triggerDustHeight);
   stream->read(&dustHeight);
   stream->read(&numDmgEmitterAreas);
   stream->read(&exitSplashSoundVelocity);
   stream->read(&softSplashSoundVelocity);
   stream->read(&mediumSplashSoundVelocity);
   stream->read(&hardSplashSoundVelocity);
   for (AudioProfile*& sound : waterSound)
   {
      const S32 id = readDataBlockId(stream);
      // An id that finds no AudioProfile leaves no sound rather than a pointer of the wrong type.
      sound = id ? dynamic_cast<AudioProfile*>(SimDataBlock::findById(SimObjectId(id))) : nullptr;
   }
   dustEmitter = nullptr;
   dustEmitterId = readDataBlockId(stream);
   for (S32 i = 0; i < VC_NUM_DAMAGE_EMITTERS; i++)
   {
      damageEmitterList[i] = nullptr;
      damageEmitterId[i] = readDataBlockId(stream);
   }
   for (S32 i = 0; i < VC_NUM_SPLASH_EMITTERS; i++)
   {
      splashEmitterList[i] = nullptr;
      splashEmitterId[i] = readDataBlockId(stream);
   }
   for (Point3F& offset : damageEmitterOffset)
      readPoint(stream, &offset);
   for (F32& level : damageLevelTolerance)
      stream->read(&level);
   stream->read(&splashFreqMod);
   stream->read(&splashVelEpsilon);
   stream->read(&collDamageThresholdVel);
   stream->read(&collDamageMultiplier);
   // Values from the wire are clamped as script values are, so a client's integration, restitution
   // and the rest stay in range.
   clampLimits();
}

// ---- Vehicle: life cycle ---------------------------------------------------------------

Vehicle::Vehicle()
    : disableMove(false), mDataBlock(nullptr), mPredictionCount(0), mInLiquid(false),
      mWakeHandle(NULL_AUDIOHANDLE), mCameraOffset(0, 0, 0), mSteering(0, 0), mThrottle(0), mJetting(false),
      mSkippedControlState(false), mLastMove(NullMove), mRestCount(0)
{
   // Marks the object as a vehicle for type-mask searches.
   mTypeMask |= VehicleObjectType;
   mDelta.move = NullMove;
   // mDelta.dt keeps the last interpolateTick delta, which unpackUpdate uses to find where the
   // vehicle is drawn.
   mDelta.dt = 1;
   mDelta.pos.set(0, 0, 0);
   mDelta.posVec.set(0, 0, 0);
   mDelta.rot[0].identity();
   mDelta.rot[1].identity();
   mDelta.warpTicks = 0;
   mDelta.warpCount = 0;
   mDelta.warpOffset.set(0, 0, 0);
   mDelta.warpRot[0].identity();
   mDelta.warpRot[1].identity();
}

Vehicle::~Vehicle() = default;

void Vehicle::initPersistFields()
{
   Parent::initPersistFields();
   addField("disableMove", TypeBool, Offset(disableMove, Vehicle), 1, nullptr,
            "Ignore the throttle of the moves it gets; steering and jets still work.");
}

bool Vehicle::onNewDataBlock(GameBaseData* dataBlock)
{
   // A datablock of another class is refused before the parent takes it.
   VehicleData* data = dynamic_cast<VehicleData*>(dataBlock);
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mDataBlock = data;
   mRigid.mass = data->mass;
   // A massless body takes no impulse rather than an infinite one.
   mRigid.oneOverMass = data->mass > 0.0f ? 1.0f / data->mass : 0.0f;
   mRigid.friction = data->bodyFriction;
   mRigid.restitution = data->bodyRestitution;
   // The centre of mass is set before the inertia so the world centre of mass follows the new
   // offset. The sphere tensor itself ignores that offset.
   mRigid.setCenterOfMass(data->massCenter);
   // A unit sphere scaled by the new mass; massBox is not read here.
   mRigid.setObjectInertia();
   // A new shape instance on a running vehicle: the body's hull pointed at
   // the old one's node transforms.
   if (isProperlyAdded()) buildBodyConvex();
   return true;
}

bool Vehicle::onAdd()
{
   // Without a datablock there are no mass, limits or shape to run with, so the add fails.
   if (!Parent::onAdd() || !mDataBlock) return false;

   // The body starts where the object was placed. Both ends of the tick interpolation are set
   // there, so the first frames draw it still.
   mRigid.setTransform(getTransform());
   mDelta.rot[0] = mDelta.rot[1] = mRigid.angPosition;
   mDelta.pos = mRigid.linPosition;
   mDelta.posVec.set(0, 0, 0);

   // Effect emitters exist only on clients. An empty datablock entry leaves its slot null, and
   // every user of the slots tests for that.
   if (isGhost())
   {
      auto makeEmitter = [this](ParticleEmitterData* data, const char* what) -> ParticleEmitter*
      {
         if (!data) return nullptr;
         ParticleEmitter* emitter = new ParticleEmitter;
         emitter->setDataBlock(data);
         // If registration fails, the slot stays null and a warning names the datablock.
         if (!emitter->registerOrFree())
         {
            Con::warnf("Could not register %s emitter for class: %s", what, mDataBlock->getName());
            return nullptr;
         }
         return emitter;
      };
      mDustEmitter = makeEmitter(mDataBlock->dustEmitter, "dust");
      for (S32 i = 0; i < VehicleData::VC_NUM_DAMAGE_EMITTERS; i++)
         mDamageEmitterList[i] = makeEmitter(mDataBlock->damageEmitterList[i], "damage");
      for (S32 i = 0; i < VehicleData::VC_NUM_SPLASH_EMITTERS; i++)
         mSplashEmitterList[i] = makeEmitter(mDataBlock->splashEmitterList[i], "splash");
   }

   // Built on both sides, because clients predict with the same collisions the server runs.
   buildBodyConvex();
   // Without a hull nothing stops the body: it falls through the ground.
   if (!isGhost() && mConvex.hullId < 0)
      Con::warnf(
          "Vehicle::onAdd - %d (%s): the shape '%s' has no collision detail; the vehicle will not collide.",
          S32(getId()), mDataBlock->getName() ? mDataBlock->getName() : "",
          mDataBlock->shapeName ? mDataBlock->shapeName : "");
   return true;
}

void Vehicle::releaseBodyConvex()
{
   // The loops rely on delete and free unlinking each entry, so each list is emptied from its head
   // until it points back to itself.
   while (!mConvex.mList.isEmpty())
      delete mConvex.mList.mNext->mState;
   while (mConvex.mReference.rLink.mNext != &mConvex.mReference)
      mConvex.mReference.rLink.mNext->free();
   while (mConvex.mWorking.wLink.mNext != &mConvex.mWorking)
      mConvex.mWorking.wLink.mNext->free();
}

void Vehicle::buildBodyConvex()
{
   releaseBodyConvex();
   // The object box scaled to the object's size serves as the convex's bounds.
   Box3F box = mObjectBox;
   box.min.convolve(mObjectScale);
   box.max.convolve(mObjectScale);
   // The first collision detail is the body; without one the vehicle has no hull.
   if (!mDataBlock->collisionDetails.empty())
      mConvex.init(this, 0, box);
   else
   {
      // Without a hull the convex still names its object and box, so working-set and trigger
      // searches work. hullId -1 makes every contact search return early.
      mConvex.mObject = this;
      mConvex.hullId = -1;
      mConvex.box = box;
   }
}

void Vehicle::releaseEmitter(SimObjectPtr<ParticleEmitter>& emitter)
{
   // The emitter is told to delete itself once its particles are gone, and the pointer is dropped
   // here either way.
   if (emitter) emitter->deleteWhenEmpty();
   emitter = nullptr;
}

void Vehicle::stopSound(AudioHandle& handle)
{
   if (handle)
   {
      alxStop(handle);
      handle = NULL_AUDIOHANDLE;
   }
}

void Vehicle::emitAtNode(SimObjectPtr<ParticleEmitter>& emitter, ParticleEmitterData* data, S32 node, F32 dt)
{
   // A node outside the shape's node transforms, including -1 from findNodes, emits nothing.
   const S32 nodeCount = mShapeInstance ? S32(mShapeInstance->mNodeTransforms.size()) : 0;
   if (!data || node < 0 || node >= nodeCount) return;
   if (!emitter)
   {
      ParticleEmitter* made = new ParticleEmitter;
      made->setDataBlock(data);
      // On a failed registration nothing is emitted; the next call tries again, since the slot
      // stays empty.
      if (!made->registerOrFree()) return;
      emitter = made;
   }
   MatrixF nozzle;
   // The node's world transform is the render transform times the node's object-space transform,
   // so particles follow the drawn pose. Its y axis is the emission direction.
   nozzle.mul(getRenderTransform(), mShapeInstance->mNodeTransforms[node]);
   emitter->emitParticles(nozzle.getPosition(), nozzle.getColumn(1), getVelocity(),
                          ParticleEmitter::emitTimeMS(dt * 1000.0f));
}

void Vehicle::onRemove()
{
   // Emitters and the wake sound go first. The convex lists are released last, just before the
   // parent's removal.
   releaseEmitter(mDustEmitter);
   for (SimObjectPtr<ParticleEmitter>& emitter : mDamageEmitterList)
      releaseEmitter(emitter);
   for (SimObjectPtr<ParticleEmitter>& emitter : mSplashEmitterList)
      releaseEmitter(emitter);
   stopSound(mWakeHandle);
   releaseBodyConvex();
   Parent::onRemove();
}

// ---- placement -------------------------------------------------------------------------

void Vehicle::setWorldTransform(const MatrixF& mat)
{
   // The body is placed first, then the scene object. The body is woken so it moves on from its
   // new place.
   mRigid.setTransform(mat);
   Parent::setWorldTransform(mat);
   mRigid.atRest = false;
}

// Moves the scene object only and leaves the rigid body alone. processTick and warps use this to
// copy the body's placement out.
void Vehicle::setPosition(const Point3F& pos, const QuatF& rot)
{
   MatrixF mat;
   rot.setMatrix(&mat);
   mat.setPosition(pos);
   Parent::setWorldTransform(mat);
}

void Vehicle::setRenderPosition(const Point3F& pos, const QuatF& rot)
{
   MatrixF mat;
   rot.setMatrix(&mat);
   mat.setPosition(pos);
   Parent::setRenderTransform(mat);
}

Point3F Vehicle::getVelocity() const
{
   return mRigid.linVelocity;
}

void Vehicle::applyImpulse(const Point3F& position, const Point3F& impulse)
{
   // The world point becomes an offset from the world centre of mass, which
   // RigidBody::applyImpulse expects.
   mRigid.applyImpulse(position - mRigid.worldCenterOfMass, impulse);
}

void Vehicle::setEnergyLevel(F32 energy)
{
   Parent::setEnergyLevel(energy);
   // EnergyMask makes packUpdate consider sending the new level to passengers.
   setMaskBits(EnergyMask);
}

void Vehicle::mountObject(ShapeBase* object, U32 node)
{
   // onMount's script may delete the vehicle.
   SimObjectHold hold(this);
   Parent::mountObject(object, node);
   if (isRemoved()) return;
   // The vehicle does not collide with its passengers.
   CollisionWorkingList& head = mConvex.getWorkingList();
   CollisionWorkingList* n = head.wLink.mNext;
   while (n != &head)
   {
      // next is read before free unlinks n.
      CollisionWorkingList* next = n->wLink.mNext;
      if (n->mConvex->mObject == object) n->free();
      n = next;
   }
}

void Vehicle::disableCollision()
{
   Parent::disableCollision();
   // Passengers are switched with the vehicle, so casts made while collision is off skip them as
   // well.
   for (S32 i = 0; i < getMountedObjectCount(); i++)
      getMountedObject(i)->disableCollision();
}

void Vehicle::enableCollision()
{
   Parent::enableCollision();
   for (S32 i = 0; i < getMountedObjectCount(); i++)
      getMountedObject(i)->enableCollision();
}

// ---- moves and ticks -------------------------------------------------------------------

void Vehicle::updateMove(const Move* move)
{
   // mDelta.move is what a client replays while predicting; mLastMove keeps the latest move.
   mDelta.move = *move;
   mLastMove = *move;

   // Weapon triggers pass to the images only while the vehicle is Enabled.
   if (mDamageState == Enabled)
   {
      // Image state scripts may delete the vehicle (held by processTick).
      setImageTriggerState(0, move->trigger[0]);
      if (isRemoved()) return;
      setImageTriggerState(1, move->trigger[1]);
      if (isRemoved()) return;
   }

   // With disableMove set, the throttle keeps its last value rather than going to zero.
   if (!disableMove) mThrottle = move->y;

   // Only the shared null move (no input at all) centres the wheel.
   if (move == &NullMove)
      mSteering.set(0, 0);
   else
   {
      // Yaw and pitch accumulate, each move adding its turn. Example: max 0.785, steering 0.7 and
      // yaw 0.2 clamp to 0.785.
      const F32 max = mDataBlock->maxSteeringAngle;
      mSteering.x = clampF(mSteering.x + move->yaw, -max, max);
      mSteering.y = clampF(mSteering.y + move->pitch, -max, max);
   }

   // The jet latches. Starting needs minJetEnergy, but once on it runs until trigger 3 is released
   // or the energy runs out. Example: energy 1.2 with drain 0.8 leaves 0.4 and the jet stays on;
   // the next tick would reach -0.4, so energy becomes 0 and the jet stops.
   if (!move->trigger[3])
      mJetting = false;
   else if (!mJetting)
      mJetting = mEnergy >= mDataBlock->minJetEnergy;
   if (mJetting)
   {
      F32 energy = mEnergy - mDataBlock->jetEnergyDrain;
      if (energy < 0.0f)
      {
         energy = 0.0f;
         mJetting = false;
      }
      setEnergyLevel(energy);
   }
}

void Vehicle::processTick(const Move* move)
{
   // Scripts called during the tick may delete the vehicle: held, its memory
   // stays valid and each step below stops once it is removed.
   SimObjectHold hold(this);
   Parent::processTick(move);
   if (isRemoved() || !mDataBlock) return;

   // AI moves are taken only on the server; a ghost follows the server's updates.
   Move aiMove = NullMove;
   if (!isGhost() && getAIMove(&aiMove)) move = &aiMove;
   if (isRemoved()) return;

   // While a client warps a correction in, each tick moves the vehicle one share of the offset and
   // the physics is skipped.
   if (mDelta.warpCount < mDelta.warpTicks)
   {
      mDelta.warpCount++;
      // pos becomes the warped place and posVec points back to the previous one, so
      // interpolateTick draws from old to new as delta falls from 1 to 0.
      mDelta.pos = getTransform().getPosition() + mDelta.warpOffset;
      mDelta.rot[0] = mDelta.rot[1];
      // rot[1] advances by warpCount / warpTicks. With 3 warp ticks it is 1/3, 2/3 and then the
      // full turn.
      mDelta.rot[1].interpolate(mDelta.warpRot[0], mDelta.warpRot[1],
                                F32(mDelta.warpCount) / F32(mDelta.warpTicks));
      setPosition(mDelta.pos, mDelta.rot[1]);
      mDelta.posVec = -mDelta.warpOffset;
      return;
   }

   // With no move, a ghost replays its last move for mPredictionCount ticks after each server
   // update and then holds still; the server uses the null move.
   if (!move)
   {
      if (isGhost())
      {
         // Post-decrement: at 0 the tick is skipped. The count then stays below 1 until
         // unpackUpdate resets it.
         if (mPredictionCount-- < 1) return;
         move = &mDelta.move;
      }
      else
         move = &NullMove;
   }

   updateMove(move);
   if (isRemoved()) return;
   // Checked before stepping, so a NaN from the last tick or from a network state never reaches
   // the collision search.
   keepRigidFinite();

   // posVec and rot[0] hold the tick's start. After the steps, posVec becomes start minus end, the
   // vector interpolateTick scales by delta.
   mDelta.posVec = mRigid.linPosition;
   mDelta.rot[0] = mRigid.angPosition;

   // One working set per tick, sized for the whole tick's travel; the sub-steps only search within
   // it.
   updateWorkingCollisionSet(getCollisionMask());

   const S32 steps = mDataBlock->integration;
   if (steps > 0)
   {
      // Example: integration 4 gives four sub-steps of 8 ms.
      const F32 dt = TickSec / F32(steps);
      // updatePos can run scripts that delete the vehicle. The pointer then goes null and the loop
      // stops.
      SimObjectPtr<Vehicle> alive(this);
      for (S32 i = 0; i < steps && alive; i++)
         updatePos(dt);
      if (!alive) return;
      // Checked again before the new placement reaches the scene and the container.
      keepRigidFinite();
   }

   mDelta.pos = mRigid.linPosition;
   mDelta.posVec -= mRigid.linPosition;
   mDelta.rot[1] = mRigid.angPosition;
   setPosition(mRigid.linPosition, mRigid.angPosition);
   setMaskBits(PositionMask);
   // The container's water coverage and liquid type follow the new place, for updateLiquid and the
   // splash sounds.
   updateContainer();
}

bool Vehicle::keepRigidFinite()
{
   auto finite = [](const Point3F& p)
   { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
   const QuatF& q = mRigid.angPosition;
   if (finite(mRigid.linPosition) && finite(mRigid.linMomentum) && finite(mRigid.angMomentum) &&
       std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w))
      return true;
   // A body whose numbers left the finite range goes back to where the
   // object last stood, at rest: its NaN must not reach its working box, the
   // container or the collision convexes it shares with other objects.
   if (!mWarnedNotFinite)
      Con::warnf("Vehicle::processTick - %d (%s): the body's motion is not finite; it is put back at rest.",
                 S32(getId()), mDataBlock && mDataBlock->getName() ? mDataBlock->getName() : "");
   // Warns once per vehicle.
   mWarnedNotFinite = true;
   mRigid.linMomentum.set(0, 0, 0);
   mRigid.angMomentum.set(0, 0, 0);
   // getTransform still holds the last finite placement, because processTick copies the placement
   // out only after this check.
   mRigid.setTransform(getTransform());
   // setTransform does not rebuild the tensor, so it is rebuilt here from the restored
   // orientation.
   mRigid.updateInertialTensor();
   mRigid.updateVelocity();
   mRigid.setAtRest();
   return false;
}

namespace
{
// p cut to length limit, measured without overflow: components near the
// float range have no representable length.
Point3F cutLength(const Point3F& p, F32 limit)
{
   // Dividing by the largest component keeps the squared sum between 1 and 3. Example: p = (3e38,
   // 3e38, 0) and limit 100 scale to (1, 1, 0) with length √2, which exceeds 100 / 3e38, so the
   // result is about (70.7, 70.7, 0).
   const F32 big = std::max(std::fabs(p.x), std::max(std::fabs(p.y), std::fabs(p.z)));
   // A zero vector has no direction to cut and comes back as it is.
   if (!(big > 0.0f)) return p;
   const Point3F scaled = p * (1.0f / big);
   const F32 len = scaled.len();
   if (len <= limit / big) return p;
   return scaled * (limit / len);
}
} // namespace

bool Vehicle::boundNetState(QuatF* rotation, Point3F* linear, Point3F* angular)
{
   const auto finite = [](const Point3F& p)
   { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
   // Any non-finite number refuses the whole state.
   if (!finite(*linear) || !finite(*angular) || !std::isfinite(rotation->x) || !std::isfinite(rotation->y) ||
       !std::isfinite(rotation->z) || !std::isfinite(rotation->w))
      return false;
   // A unit orientation, its length taken as for the motions; none at all
   // is the identity.
   const F32 big = std::max(std::max(std::fabs(rotation->x), std::fabs(rotation->y)),
                            std::max(std::fabs(rotation->z), std::fabs(rotation->w)));
   // The orientation is rescaled by its largest component so its squared length cannot overflow.
   // It is normalised only when more than 1e-4 off unit length.
   if (big > 0.0f)
   {
      QuatF scaled(rotation->x / big, rotation->y / big, rotation->z / big, rotation->w / big);
      const F32 sq =
          (scaled.x * scaled.x + scaled.y * scaled.y + scaled.z * scaled.z + scaled.w * scaled.w) * big * big;
      if (!(std::fabs(sq - 1.0f) < 1e-4f)) *rotation = scaled.normalize();
   }
   else
      rotation->identity();
   *linear = cutLength(*linear, MaxNetSpeed * mRigid.mass);
   // The spin is the world inverse inertia of the new orientation times the
   // momentum.
   const QuatF kept = mRigid.angPosition;
   // The incoming orientation is swapped in just for updateInertialTensor. invWorldInertia is left
   // for that orientation, which both callers go on to set.
   mRigid.angPosition = *rotation;
   mRigid.updateInertialTensor();
   mRigid.angPosition = kept;
   const F32 most = std::max(std::fabs(angular->x), std::max(std::fabs(angular->y), std::fabs(angular->z)));
   if (most > 0.0f)
   {
      const Point3F unit = *angular * (1.0f / most);
      Point3F spin;
      mRigid.invWorldInertia.mulV(unit, &spin);
      const F32 rate = spin.len();
      // The spin is worked out on the unit vector, then scaled by most, so huge momenta cannot
      // overflow. When most * rate passes MaxNetSpin, the momentum is scaled to give exactly
      // MaxNetSpin.
      if (rate > 0.0f && rate > MaxNetSpin / most) *angular = unit * (MaxNetSpin / rate);
   }
   return true;
}

bool Vehicle::readBounded(BitStream* stream, F32* value, F32 limit)
{
   F32 read = 0.0f;
   stream->read(&read);
   // A non-finite read fails and leaves *value untouched. A finite one is clamped to ±limit.
   if (!std::isfinite(read)) return false;
   *value = read < -limit ? -limit : (read > limit ? limit : read);
   return true;
}

void Vehicle::interpolateTick(F32 delta)
{
   Parent::interpolateTick(delta);
   if (delta != 0.0f)
   {
      QuatF rot;
      // delta runs from 1 at the tick's start to 0 at its end: rot[1] is the end, rot[0] the
      // start, and posVec is start minus end.
      rot.interpolate(mDelta.rot[1], mDelta.rot[0], delta);
      setRenderPosition(mDelta.pos + mDelta.posVec * delta, rot);
   }
   else
      setRenderPosition(mDelta.pos, mDelta.rot[1]);
   // Saved for unpackUpdate, which needs to know where the vehicle is drawn when a correction
   // arrives.
   mDelta.dt = delta;
}

void Vehicle::updateWorkingCollisionSet(U32 mask)
{
   if (!mConvex.mObject) return;
   Box3F box = mConvex.getBoundingBox(getTransform(), getScale());
   // The box grows by the tick's travel at speed plus 50 u/s, plus 10% and 0.1. Example: at 100
   // u/s it grows 150 · 0.032 · 1.1 + 0.1 = 5.38 units on every side.
   const F32 grow = (mRigid.linVelocity.len() + WorkingSetSpeed) * TickSec * 1.1f + 0.1f;
   box.min -= Point3F(grow, grow, grow);
   box.max += Point3F(grow, grow, grow);
   boundWorkingBox(&box);
   // The vehicle's own collision is off during the query so it does not find its own convex.
   disableCollision();
   mConvex.updateWorkingList(box, mask);
   enableCollision();
}

bool Vehicle::updatePos(F32 dt)
{
   // The velocity before the sub-step, kept for impact speeds and sounds.
   const Point3F origVelocity = mRigid.linVelocity;
   mRigid.clearForces();
   const bool asleep = mRigid.atRest;
   updateForces(dt);
   // Woken by forces that carry it away from all it touches, the body counts
   // its quiet sub-steps afresh. Asleep against another body, a car's count
   // is past the limit and one sub-step of its tyres' force is too little to
   // keep it awake: it would go back to rest before it moved, and never
   // drive off. Pressed against what holds it, it sleeps on as before.
   if (asleep && !mRigid.atRest && leavingContacts()) mRestCount = 0;

   bool collided = false;
   if (!mRigid.atRest)
   {
      // Contacts are only seen within collisionTol: a body whose fastest
      // point would go further in one step, with something in its way (or
      // further than the search can see), takes the step in pieces, or it
      // could pass from above a surface to below it unseen.
      const F32 tol = mDataBlock->collisionTol;
      const F32 travel = getBodyTravel(dt);
      F32 nearest = 1e30f;
      // The search reaches as far as the body can travel plus tol. nearest gets the closest
      // distance found.
      findContacts(travel > tol ? travel + tol : tol, &nearest);
      S32 pieces = 1;
      // Example: tol 0.1, travel 0.35 and an obstacle 0.2 away give ceil(3.5) = 4 pieces of dt /
      // 4. A travel of 5 would give 50, which is cut to 32.
      if (travel > tol && (nearest < travel + tol || travel >= FarSearch))
      {
         const F32 count = std::ceil(travel / tol);
         pieces = count < F32(MaxStepPieces) ? S32(count) : MaxStepPieces;
      }
      const F32 step = dt / F32(pieces);
      for (S32 piece = 0;;)
      {
         // Contacts are resolved before each piece is integrated, so the velocity each piece moves
         // with already respects what it touches.
         if (mCollisionList.count) collided |= resolveContactList(step, dt);
         if (mCollisionList.count)
         {
            // Rest needs kinetic energy below half the energy of one sub-step's gravity speed for
            // more than RestCount sub-steps in a row with contacts. Example: mass 100 and dt 0.032
            // give kg = 20.48, so rest comes below 10.24.
            const F32 k = mRigid.getKineticEnergy();
            const F32 g = -Gravity * dt;
            const F32 kg = 0.5f * mRigid.mass * g * g;
            if (k < RestTolerance * kg && ++mRestCount > RestCount) mRigid.setAtRest();
         }
         else
            mRestCount = 0;
         if (mRigid.atRest) break;
         mRigid.integrate(step);
         if (++piece >= pieces) break;
         // Later pieces search only within tol, since each piece is short.
         findContacts(tol, nullptr);
      }
   }

   // Clients only play sounds. Triggers, collision notices, impacts and liquid callbacks run on
   // the server.
   if (isGhost())
   {
      playSubStepSounds(collided, origVelocity);
      return collided;
   }

   SimObjectPtr<Vehicle> alive(this);
   checkTriggers();
   // Each callback below may delete the vehicle, so each is followed by a check.
   if (!alive) return collided;
   notifyCollisions();
   if (!alive) return collided;
   const Point3F dv = mRigid.linVelocity - origVelocity;
   // onImpact fires only on a sub-step that collided and changed the velocity by more than
   // minImpactSpeed.
   if (collided && dv.len() > mDataBlock->minImpactSpeed)
   {
      onImpact(dv);
      if (!alive) return collided;
   }
   updateLiquid();
   return collided;
}

void Vehicle::checkTriggers()
{
   if (!mConvex.mObject) return;
   const Box3F box = mConvex.getBoundingBox(getTransform(), getScale());
   Vector<SceneObject*> found;
   gServerContainer.findObjects(box, ServerOverlapMask, queueOverlap, &found);
   // A trigger's script may delete this vehicle or any object found.
   const std::vector<SimObjectPtr<SceneObject>> overlaps(found.begin(), found.end());
   SimObjectPtr<Vehicle> alive(this);
   for (SceneObject* object : overlaps)
   {
      if (!alive) return;
      if (!object) continue;
      const U32 type = object->getTypeMask();
      if (type & TypeMasks::TriggerObjectType)
      {
         if (Trigger* trigger = dynamic_cast<Trigger*>(object)) trigger->tryEnterObject(this);
      }
      else if (type & TypeMasks::CorpseObjectType)
      {
         if (ShapeBase* corpse = dynamic_cast<ShapeBase*>(object))
            queueCollision(corpse, getVelocity() - corpse->getVelocity());
      }
      else if (type & TypeMasks::ItemObjectType)
      {
         Item* item = dynamic_cast<Item*>(object);
         // An item that names this vehicle as its collision timeout object is not queued.
         if (item && item->getCollisionTimeoutObject() != this)
            queueCollision(item, getVelocity() - item->getVelocity());
      }
   }
}

void Vehicle::updateLiquid()
{
   const IdText self(this);
   char type[16];
   std::snprintf(type, sizeof(type), "%d", mLiquidType);
   // Entering is reported on the first tick with any coverage, leaving when coverage is exactly 0.
   // On clients, playSubStepSounds flips the same flag with its own 0.8 threshold.
   if (!mInLiquid && mWaterCoverage != 0.0f)
   {
      char coverage[32];
      std::snprintf(coverage, sizeof(coverage), "%g", mWaterCoverage);
      mInLiquid = true;
      Con::executef(mDataBlock, 4, "onEnterLiquid", self.text, coverage, type);
   }
   else if (mInLiquid && mWaterCoverage == 0.0f)
   {
      mInLiquid = false;
      Con::executef(mDataBlock, 3, "onLeaveLiquid", self.text, type);
   }
}

void Vehicle::playSubStepSounds(bool collided, const Point3F& oldVelocity)
{
   if (collided)
   {
      // Example: soft 25 and hard 50 mean a change of 20 is silent, 30 plays the soft sound and 60
      // the hard one.
      const F32 dv = (mRigid.linVelocity - oldVelocity).len();
      AudioProfile* sound = nullptr;
      if (dv >= mDataBlock->hardImpactSpeed)
         sound = mDataBlock->hardImpactSound;
      else if (dv >= mDataBlock->softImpactSpeed)
         sound = mDataBlock->softImpactSound;
      if (sound) alxPlayProfile(sound, &getTransform());
   }

   const F32 speed = mRigid.linVelocity.len();
   AudioProfile* const* sounds = mDataBlock->waterSound;
   AudioProfile* sound = nullptr;
   // Entry and exit sounds switch at 80% coverage and use the speed after the sub-step.
   if (!mInLiquid && mWaterCoverage >= WaterCoverageForSounds)
   {
      if (speed >= mDataBlock->hardSplashSoundVelocity)
         sound = sounds[VehicleData::ImpactHard];
      else if (speed >= mDataBlock->mediumSplashSoundVelocity)
         sound = sounds[VehicleData::ImpactMedium];
      else if (speed >= mDataBlock->softSplashSoundVelocity)
         sound = sounds[VehicleData::ImpactSoft];
      mInLiquid = true;
   }
   else if (mInLiquid && mWaterCoverage < WaterCoverageForSounds)
   {
      if (speed >= mDataBlock->exitSplashSoundVelocity) sound = sounds[VehicleData::ExitWater];
      mInLiquid = false;
   }
   if (sound) alxPlayProfile(sound, &getTransform());
}

// ---- collision -------------------------------------------------------------------------

F32 Vehicle::getBodyTravel(F32 dt) const
{
   // No hull means no collisions, so there is no travel to split the step by.
   if (!mConvex.mObject || mConvex.hullId < 0) return 0.0f;
   // The farthest a point of the object box can be from the centre of mass.
   Box3F box = mObjectBox;
   box.min.convolve(getScale());
   box.max.convolve(getScale());
   // The radius bounds how far a box point can be from the centre of mass. Example: a 4×2×2 box
   // centred on the mass centre has radius ≈ 2.45; at 10 u/s and 1 rad/s over 8 ms the travel is
   // (10 + 2.45) · 0.008 ≈ 0.1.
   const F32 radius = (box.max - box.min).len() * 0.5f + (box.getCenter() - mRigid.centerOfMass).len();
   return (mRigid.linVelocity.len() + mRigid.angVelocity.len() * radius) * dt;
}

void Vehicle::findContacts(F32 reach, F32* nearest)
{
   // The list is cleared first so an early return leaves no stale contacts.
   mCollisionList.count = 0;
   if (!mConvex.mObject || mConvex.hullId < 0) return;
   MatrixF body, mat;
   mRigid.getTransform(&body);
   // The hull hangs on its node of the shape.
   if (const MatrixF* node = mConvex.getNodeTransform())
      mat.mul(body, *node);
   else
      mat = body;
   const F32 tol = mDataBlock->collisionTol;
   // Finds the closest state within reach. The full contact list is gathered only when something
   // is closer than tol.
   CollisionState* state = mConvex.findClosestState(mat, getScale(), reach > tol ? reach : tol);
   if (!state) return;
   if (nearest) *nearest = state->dist;
   if (state->dist < tol) mConvex.getCollisionInfo(mat, getScale(), &mCollisionList, tol);
}

bool Vehicle::leavingContacts() const
{
   const F32 tol = mDataBlock->collisionTol;
   for (U32 i = 0; i < mCollisionList.count; i++)
   {
      const Collision& c = mCollisionList.collision[i];
      if (c.distance >= tol) continue;
      // Any contact within tol whose point is not moving away from its surface (v · n <= 0) means
      // the body is not leaving. With no contacts the answer is true.
      if (mDot(mRigid.getVelocity(c.point - mRigid.worldCenterOfMass), c.normal) <= 0.0f) return false;
   }
   return true;
}

bool Vehicle::resolveContactList(F32 dt, F32 subStep)
{
   if (!mCollisionList.count) return false;
   // Impulses come first, then resting forces, so the contacts see the velocity after bouncing.
   const bool collided = resolveCollisions(subStep);
   resolveContacts(dt);
   return collided;
}

bool Vehicle::collide(F32 dt)
{
   // A reach of 0 is raised to collisionTol inside findContacts.
   findContacts(0.0f, nullptr);
   return resolveContactList(dt, dt);
}

bool Vehicle::resolveCollisions(F32 subStep)
{
   // The approach speed of a contact includes the gravity this sub-step
   // added before it was seen; bounced back whole, that speed would become
   // height the body never had, and a lively restitution would feed every
   // landing and every rocking corner. Only the speed beyond two sub-steps
   // of gravity bounces, so each bounce loses and a body comes to rest. The
   // whole sub-step's gravity, also when a fast body takes the sub-step in
   // pieces: its forces were added once for all of them.
   const F32 restingSpeed = 2.0f * -Gravity * subStep;
   const F32 tol = mDataBlock->collisionTol;
   const F32 contactTol = mDataBlock->contactTol;
   bool collided = false;
   // Each pass rechecks every contact, since one impulse changes every point's velocity.
   const U32 maxPasses = PassesPerContact * mCollisionList.count;
   for (U32 pass = 0; pass < maxPasses; pass++)
   {
      bool resolved = false;
      for (U32 i = 0; i < mCollisionList.count; i++)
      {
         Collision& c = mCollisionList.collision[i];
         if (c.distance >= tol) continue;
         const Point3F r = c.point - mRigid.worldCenterOfMass;
         const Point3F v = mRigid.getVelocity(r);
         const F32 vn = mDot(v, c.normal);
         // Points approaching slower than contactTol count as resting and are left to
         // resolveContacts.
         if (vn >= -contactTol) continue;
         // Example: subStep 0.008 gives restingSpeed 0.32. An approach at 2 with restitution 0.5
         // then bounces with 0.5 · (1 - 0.16) = 0.42.
         const F32 bounce = -vn > restingSpeed ? mRigid.restitution * (1.0f - restingSpeed / -vn) : 0.0f;
         mRigid.resolveCollision(c.point, c.normal, bounce);
         resolved = collided = true;
         // Server only: each shape hit is queued with the relative velocity from before the
         // impulse.
         if (!isGhost() && c.object && (c.object->getTypeMask() & TypeMasks::ShapeBaseObjectType))
            if (ShapeBase* shape = dynamic_cast<ShapeBase*>(c.object))
               queueCollision(shape, v - shape->getVelocity());
      }
      if (!resolved) break;
   }
   return collided;
}

void Vehicle::resolveContacts(F32 dt)
{
   const F32 tol = mDataBlock->collisionTol;
   const F32 contactTol = mDataBlock->contactTol;
   Point3F total(0, 0, 0), turning(0, 0, 0);
   for (U32 i = 0; i < mCollisionList.count; i++)
   {
      const Collision& c = mCollisionList.collision[i];
      if (c.distance >= tol) continue;
      const Point3F r = c.point - mRigid.worldCenterOfMass;
      const Point3F v = mRigid.getVelocity(r);
      const F32 vn = mDot(v, c.normal);
      // Only near-resting contacts, with |vn| below contactTol, get a force.
      if (std::fabs(vn) >= contactTol) continue;
      const F32 z = std::fabs(mRigid.getZeroImpulse(r, c.normal));
      // A penalty force: a spring term for how far inside tol the point is, plus damping of the
      // normal speed, both scaled by the zero impulse. Example: z 10, tol 0.1, distance 0.05 and
      // vn 0 give s = 1; vn -0.05 with contactTol 0.1 adds 10, making s = 11.
      const F32 s = 2.0f * z * (tol - c.distance) - 2.0f * z * (vn / contactTol);
      Point3F contactForce = c.normal * s;
      const Point3F t = v - c.normal * vn;
      const F32 tLen = t.len();
      // Friction acts only where the contact pushes (s > 0) and is capped at friction times that
      // push.
      if (s > 0.0f && tLen != 0.0f)
      {
         const Point3F tn = t * (-1.0f / tLen);
         F32 friction = mRigid.getZeroImpulse(r, tn) * tLen;
         const F32 limit = s * mRigid.friction;
         if (friction > limit) friction = limit;
         contactForce += tn * friction;
      }
      total += contactForce;
      turning += mCross(r, contactForce);
   }
   // Applied as momentum over dt, then the velocities are rebuilt from it.
   mRigid.linMomentum += total * dt;
   mRigid.angMomentum += turning * dt;
   mRigid.updateVelocity();
}

// ---- frame work on clients -------------------------------------------------------------

void Vehicle::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   if (!mDataBlock) return;
   updateDust(dt);
   updateDamageSmoke(dt);
   updateSplash(dt);
   // The offset is pushed against the velocity at cameraLag and decays at cameraDecay, so it
   // settles at -v · lag / decay. Example: speed 20, lag 0.1 and decay 2 settle 1 unit behind.
   const Point3F lag = mRigid.linVelocity * mDataBlock->cameraLag + mCameraOffset * mDataBlock->cameraDecay;
   mCameraOffset -= lag * dt;
}

void Vehicle::updateDust(F32 dt)
{
   if (!mDustEmitter || !getContainer()) return;
   const Point3F start = getTransform().getPosition();
   const Point3F end = start - Point3F(0, 0, mDataBlock->triggerDustHeight);
   // Own collision is off so the ray cannot hit the vehicle itself.
   disableCollision();
   RayInfo hit;
   const bool found = getContainer()->castRay(start, end, TypeMasks::TerrainObjectType, &hit);
   enableCollision();
   if (!found) return;
   setDustColors(mDustEmitter, hit);
   const Point3F at = hit.point + Point3F(0, 0, mDataBlock->dustHeight);
   mDustEmitter->emitParticles(at, hit.normal, getVelocity(), ParticleEmitter::emitTimeMS(dt * 1000.0f));
}

void Vehicle::setDustColors(ParticleEmitter* emitter, const RayInfo& hit)
{
   TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(hit.object);
   ColorF colors[4];
   // Without terrain puff colours the emitter keeps its own colours.
   if (terrain && terrain->getMaterialPuffColors(hit.material, colors)) emitter->setColors(colors);
}

void Vehicle::updateDamageSmoke(F32 dt)
{
   if (mShapeBaseData->maxDamage <= 0.0f) return;
   // Example: maxDamage 100, damage 60 and tolerances 0.3 and 0.7 give level 0.6, which picks
   // entry 0.
   const F32 level = mDamage / mShapeBaseData->maxDamage;
   S32 chosen = -1;
   for (S32 i = VehicleData::VC_NUM_DAMAGE_LEVELS - 1; i >= 0; i--)
      if (level >= mDataBlock->damageLevelTolerance[i])
      {
         chosen = i;
         break;
      }
   if (chosen < 0) return;
   // The fraction is dropped, so 1.9 areas emit from one place.
   const S32 areas = S32(mDataBlock->numDmgEmitterAreas);
   for (S32 i = 0; i < areas && i < VehicleData::VC_NUM_DAMAGE_EMITTER_AREAS; i++)
   {
      Point3F at;
      getTransform().mulP(mDataBlock->damageEmitterOffset[i], &at);
      // Under water the third emitter replaces the level's one.
      ParticleEmitter* emitter = pointInWater(at) ? mDamageEmitterList[2] : mDamageEmitterList[chosen];
      if (emitter)
         emitter->emitParticles(at, Point3F(0, 0, 1), getVelocity(),
                                ParticleEmitter::emitTimeMS(dt * 1000.0f));
   }
}

void Vehicle::updateSplash(F32 dt)
{
   if (!isGhost()) return;
   const Point3F start = getTransform().getPosition();
   // A ray straight up from the origin for the box height; water anywhere along it counts.
   const Point3F end = start + Point3F(0, 0, mObjectBox.max.z - mObjectBox.min.z);
   RayInfo hit;
   if (!gClientContainer.castRay(start, end, TypeMasks::WaterObjectType, &hit))
   {
      if (mWakeHandle)
      {
         alxStop(mWakeHandle);
         mWakeHandle = NULL_AUDIOHANDLE;
      }
      return;
   }
   F32 speed = getVelocity().len();
   // Below splashVelEpsilon no wake particles are made, but the wake sound still plays.
   if (speed < mDataBlock->splashVelEpsilon) speed = 0.0f;
   // Example: dt 0.016, splashFreqMod 300 and speed 10 give 48 ms of emission.
   const U32 ms = ParticleEmitter::emitTimeMS(dt * mDataBlock->splashFreqMod * speed);
   if (AudioProfile* wake = mDataBlock->waterSound[VehicleData::Wake])
   {
      // The wake is restarted whenever it has ended, then kept at the vehicle's place.
      if (!mWakeHandle || !alxIsPlaying(mWakeHandle)) mWakeHandle = alxPlayProfile(wake, &getTransform());
      if (mWakeHandle) alxSourceMatrixF(mWakeHandle, &getTransform());
   }
   for (SimObjectPtr<ParticleEmitter>& emitter : mSplashEmitterList)
      if (emitter) emitter->emitParticles(hit.point, Point3F(0, 0, 1), getVelocity(), ms);
}

// ---- camera ----------------------------------------------------------------------------

void Vehicle::getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot)
{
   *min = mShapeBaseData ? mShapeBaseData->cameraMinDist : 0.0f;
   *max = mShapeBaseData ? mShapeBaseData->cameraMaxDist : 0.0f;
   offset->set(0, 0, mDataBlock ? mDataBlock->cameraOffset : 0.0f);
   rot->identity();
}

void Vehicle::getCameraTransform(F32* pos, MatrixF* mat)
{
   // On the server the shape is animated first so the node transforms are current.
   if (!isGhost() && mShapeInstance) mShapeInstance->animate();
   // At distance 0, or with no datablock, the camera is the eye itself.
   if (*pos == 0.0f || !mDataBlock)
   {
      getRenderEyeTransform(mat);
      return;
   }

   F32 min, max;
   Point3F offset;
   MatrixF rot, eye;
   getCameraParameters(&min, &max, &offset, &rot);
   getRenderEyeTransform(&eye);

   // A level frame keeps the eye's forward axis, with x across it and z rebuilt from the two.
   if (!mDataBlock->cameraRoll)
   {
      const Point3F forward = eye.getColumn(1);
      Point3F x = mCross(forward, Point3F(0, 0, 1));
      // Looking straight up or down there is no level frame: keep the eye's.
      if (x.len() > 1e-6f)
      {
         x.normalize();
         Point3F z = mCross(x, forward);
         z.normalize();
         eye.setColumn(0, x);
         eye.setColumn(1, forward);
         eye.setColumn(2, z);
      }
   }
   mat->mul(eye, rot);

   Point3F sp;
   // sp pulls the camera back along the eye's -y, by (max - min) times *pos.
   eye.mulV(Point3F(0, -(max - min) * *pos, 0), &sp);

   Point3F o = eye.getPosition();
   const ShapeBaseData* data = mShapeBaseData;
   if (data && data->cameraNode >= 0 && mShapeInstance &&
       data->cameraNode < S32(mShapeInstance->mNodeTransforms.size()))
      getRenderTransform().mulP(mShapeInstance->mNodeTransforms[data->cameraNode].getPosition(), &o);

   ShapeBase* mount = getObjectMount();
   // The vehicle and its mount are excluded from the ray.
   disableCollision();
   if (mount) mount->disableCollision();

   Point3F eyePoint = o + sp + offset + mCameraOffset;
   const F32 length = sp.len();
   Container* container = getContainer();
   if (!container) container = isGhost() ? &gClientContainer : &gServerContainer;
   RayInfo hit;
   // A camera with no distance casts no ray (and divides by nothing).
   if (length > 0.0f &&
       container->castRay(o, eyePoint, ~(TypeMasks::GameBaseObjectType | TypeMasks::WaterObjectType), &hit))
   {
      // The hit fraction is backed off by up to 0.1, most when the ray meets the surface head-on.
      // A non-positive result puts the camera at the eye.
      const F32 t = hit.t - (-mDot(hit.normal, sp) / length) * 0.1f;
      eyePoint = t > 0.0f ? o + offset + mCameraOffset + sp * t : eye.getPosition();
   }

   if (mount) mount->enableCollision();
   enableCollision();
   mat->setColumn(3, eyePoint);
}

// ---- network ---------------------------------------------------------------------------

U32 Vehicle::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   // Jetting is sent to every client, whatever else is skipped.
   stream->writeFlag(mJetting);
   // After the first update, the controlling client gets no steering, move or placement from here,
   // because it predicts them; unpackUpdate stops at the same flag.
   if (stream->writeFlag(getControllingClient() == static_cast<void*>(connection) &&
                         !(mask & InitialUpdateMask)))
      return retMask;

   const F32 max = mDataBlock ? mDataBlock->maxSteeringAngle : 0.0f;
   stream->writeUnitFloat(steeringToUnit(mSteering.x, max), SteeringBits);
   stream->writeUnitFloat(steeringToUnit(mSteering.y, max), SteeringBits);
   mDelta.move.pack(stream);

   if (stream->writeFlag(mask & PositionMask))
   {
      stream->writeCompressedPoint(mRigid.linPosition);
      writeQuat(stream, mRigid.angPosition);
      writePoint(stream, mRigid.linMomentum);
      writePoint(stream, mRigid.angMomentum);
      stream->writeFlag(mRigid.atRest);
   }

   // The energy of a vehicle a passenger of this connection rides in.
   bool sendEnergy = false;
   GameConnection* game = dynamic_cast<GameConnection*>(connection);
   // Energy goes to a connection only when one of its players rides as a passenger and does not
   // control the vehicle.
   if ((mask & EnergyMask) && game && game->getControlObject() != this)
      for (S32 i = 0; i < getMountedObjectCount(); i++)
         if (getMountedObject(i)->getControllingClient() == game)
         {
            sendEnergy = true;
            break;
         }
   // Energy is sent as an 8-bit share of maxEnergy.
   if (stream->writeFlag(sendEnergy)) stream->writeUnitFloat(clampF(getEnergyValue(), 0.0f, 1.0f), 8);
   return retMask;
}

void Vehicle::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   // If the parent flagged a bad packet, nothing more is read.
   if (NetConnection::getLastError()[0]) return;
   mJetting = stream->readFlag();
   mSkippedControlState = stream->readFlag();
   if (mSkippedControlState) return;

   const F32 max = mDataBlock ? mDataBlock->maxSteeringAngle : 0.0f;
   mSteering.x = steeringFromUnit(stream->readUnitFloat(SteeringBits), max);
   mSteering.y = steeringFromUnit(stream->readUnitFloat(SteeringBits), max);
   mDelta.move.unpack(stream);
   mLastMove = mDelta.move;

   if (stream->readFlag())
   {
      // Each placement update grants a fresh run of predicted ticks.
      mPredictionCount = MaxPredictionTicks;
      // The old speed is kept to average with the new one for the warp length.
      const F32 oldSpeed = mRigid.linVelocity.len();
      Point3F position, linear, angular;
      QuatF rotation;
      stream->readCompressedPoint(&position);
      readQuat(stream, &rotation);
      readPoint(stream, &linear);
      readPoint(stream, &angular);
      // A non-finite or refused state sets the connection error and leaves the body as it was.
      if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z) ||
          !boundNetState(&rotation, &linear, &angular))
      {
         NetConnection::setLastError("Invalid packet (vehicle state).");
         return;
      }
      mRigid.linPosition = position;
      mRigid.angPosition = rotation;
      mRigid.linMomentum = linear;
      mRigid.angMomentum = angular;
      mRigid.atRest = stream->readFlag();
      mRigid.updateInertialTensor();
      mRigid.updateVelocity();

      if (isProperlyAdded())
      {
         const F32 delta = mDelta.dt;
         // cp is where the vehicle is drawn now; the offset to the server's place is what must be
         // warped in.
         const Point3F cp = mDelta.pos + mDelta.posVec * delta;
         mDelta.warpOffset = mRigid.linPosition - cp;

         // step is the average speed over one tick, so distance / step is the correction in ticks
         // of travel.
         const F32 step = (mRigid.linVelocity.len() + oldSpeed) * 0.5f * TickSec;
         const F32 distance = mDelta.warpOffset.len();
         F32 warp;
         // A still body, or a jump longer than 3 ticks of travel, is spread over delta + 3.
         // Example: distance 2, step 1 and delta 0.5 give 0.5 + ceil(1.5) = 2.5, so 2 warp ticks.
         if (step == 0.0f || distance / step > F32(MaxWarpTicks))
            warp = delta + F32(MaxWarpTicks);
         else
         {
            const F32 ticks = distance / step;
            warp = delta;
            if (ticks > delta) warp = delta + std::ceil(ticks - delta);
         }

         if (delta != 0.0f)
         {
            // share is the part of the correction done within the rest of the current tick. The
            // drawn place and orientation are reset so interpolateTick goes on smoothly from where
            // they are.
            const F32 share = delta / warp;
            mDelta.pos = cp + mDelta.warpOffset * share;
            mDelta.posVec = (cp - mDelta.pos) / delta;
            QuatF current;
            current.interpolate(mDelta.rot[1], mDelta.rot[0], delta);
            mDelta.rot[1].interpolate(current, mRigid.angPosition, share);
            mDelta.rot[0].extrapolate(mDelta.rot[1], current, delta);
         }

         mDelta.warpCount = 0;
         mDelta.warpTicks = S32(std::floor(warp));
         if (mDelta.warpTicks > 0)
         {
            // The remaining offset is split evenly over the whole ticks processTick will warp.
            mDelta.warpOffset = (mRigid.linPosition - mDelta.pos) / F32(mDelta.warpTicks);
            mDelta.warpRot[0] = mDelta.rot[1];
            mDelta.warpRot[1] = mRigid.angPosition;
         }
      }
      else
      {
         // Not yet in the scene: the vehicle snaps straight to the server's state.
         mDelta.dt = 0;
         mDelta.pos = mRigid.linPosition;
         mDelta.posVec.set(0, 0, 0);
         mDelta.rot[0] = mDelta.rot[1] = mRigid.angPosition;
         mDelta.warpCount = mDelta.warpTicks = 0;
         setPosition(mRigid.linPosition, mRigid.angPosition);
      }
      mRigid.updateCenterOfMass();
   }

   if (stream->readFlag())
   {
      const F32 value = stream->readUnitFloat(8);
      // The share is scaled back to the shape's maxEnergy.
      if (mShapeBaseData) setEnergyLevel(value * mShapeBaseData->maxEnergy);
   }
}

void Vehicle::writePacketData(GameConnection* connection, BitStream* stream)
{
   Parent::writePacketData(connection, stream);
   // Full-precision state for the controlling client, which predicts from it. readPacketData reads
   // in the same order.
   stream->write(mSteering.x);
   stream->write(mSteering.y);
   writePoint(stream, mRigid.linPosition);
   writeQuat(stream, mRigid.angPosition);
   writePoint(stream, mRigid.linMomentum);
   writePoint(stream, mRigid.angMomentum);
   stream->writeFlag(mRigid.atRest);
   // The contact list is never filled: its flag always says empty.
   stream->writeFlag(true);
   stream->writeFlag(disableMove);
   // Compressed points sent later in this packet are measured from the body's position.
   stream->setCompressionPoint(mRigid.linPosition);
}

void Vehicle::readPacketData(GameConnection* connection, BitStream* stream)
{
   Parent::readPacketData(connection, stream);
   Point2F steering(0, 0);
   Point3F position, linear, angular;
   QuatF rotation;
   stream->read(&steering.x);
   stream->read(&steering.y);
   readPoint(stream, &position);
   readQuat(stream, &rotation);
   readPoint(stream, &linear);
   readPoint(stream, &angular);
   // NaN or infinity would reach the body, the animation threads and the
   // container: the state is refused whole. A finite one is bounded as the
   // physics and the effects can take it.
   if (!std::isfinite(steering.x) || !std::isfinite(steering.y) || !std::isfinite(position.x) ||
       !std::isfinite(position.y) || !std::isfinite(position.z) ||
       !boundNetState(&rotation, &linear, &angular))
   {
      NetConnection::setLastError("Invalid packet (vehicle state).");
      return;
   }
   const F32 max = mDataBlock ? mDataBlock->maxSteeringAngle : 0.0f;
   // Steering from the wire is clamped to the datablock's bound, as updateMove keeps it.
   steering.x = clampF(steering.x, -max, max);
   steering.y = clampF(steering.y, -max, max);
   mSteering = steering;
   mRigid.linPosition = position;
   mRigid.angPosition = rotation;
   mRigid.linMomentum = linear;
   mRigid.angMomentum = angular;
   mRigid.atRest = stream->readFlag();
   // The contact-list flag is read and dropped.
   stream->readFlag();
   disableMove = stream->readFlag();
   stream->setCompressionPoint(mRigid.linPosition);
   // The tensor, then the velocities, then the centre of mass are rebuilt from the new momenta and
   // placement, in that order.
   mRigid.updateInertialTensor();
   mRigid.updateVelocity();
   mRigid.updateCenterOfMass();
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(VehicleData, onEnterLiquid, "%this, %obj, %coverage, %type",
                   "the data block of the Vehicle",
                   "On the server, when the vehicle goes into water; %coverage is the part of it under water "
                   "(0 to 1), %type the water's liquid type.");
ConsoleCallbackDoc(VehicleData, onLeaveLiquid, "%this, %obj, %type", "the data block of the Vehicle",
                   "On the server, when the vehicle is out of the water again.");
