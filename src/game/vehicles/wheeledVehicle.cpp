/*
 * Wheeled vehicle physics and presentation: three data blocks (tire, spring, vehicle) and a
 * vehicle object whose wheels each need a tire and a spring fitted by script before they carry any
 * load. On the vehicle block's preload, the shape's hub nodes become packed wheel slots with hub
 * positions, spring travel and mirror partners; onNewDataBlock binds the object's wheels to those
 * slots and clears their fittings. Each physics step, updateForces casts a ray per fitted wheel,
 * turns spring compression into load, tire deflection into friction capped by that load, and
 * engine and brake torque into wheel spin, then integrates the rigid body. On clients, advanceTime
 * turns wheels, drives sounds, spring and steering animations and dust, and render, shadow and
 * poly list code place tire shapes at the hubs. Fittings travel in packUpdate under WheelMask, and
 * wheel spin state travels in packet and update data, read back with range checks.
 */
#include "game/dataBlockRefs.h"
#include "game/vehicles/wheeledVehicle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dglMatrix.h"
#include "game/fx/particle.h"
#include "game/fx/particleEmitter.h"
#include "math/mMath.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "game/shapeBase/shapeShadow.h"
#include "sceneGraph/detailManager.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(WheeledVehicleTire, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
ConsoleClassDoc(WheeledVehicleTire,
                "A tire data block for wheeled vehicles: its shape, size and the friction model that turns "
                "wheel spin and slip into forces. Give it to a vehicle's wheels with setWheelTire.");
ImplementNetworkClass(WheeledVehicleSpring, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
ConsoleClassDoc(
    WheeledVehicleSpring,
    "A suspension spring data block for wheeled vehicles: how far it travels, how stiff and damped it is and "
    "how much it resists body roll. Give it to a vehicle's wheels with setWheelSpring.");
ImplementNetworkClass(WheeledVehicleData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
ConsoleClassDoc(WheeledVehicleData,
                "The data block of a wheeled vehicle: engine and brake torque, top wheel speed, tire dust "
                "and its engine, squeal and jet sounds. The wheels are the hub nodes of its shape.");
ImplementNetworkClass(WheeledVehicle, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(WheeledVehicle, "A car or other vehicle that drives on wheels, each with its own tire and "
                                "spring; the player's moves give throttle, steering and brakes.");

namespace
{
// Applied once as a downward force of mass times this, and once upward scaled by buoyancy, in
// updateForces.
const F32 Gravity = -20.0f;
// Wheel updates send tire and spring ids as unsigned offsets from FirstDataBlockId in this many
// bits, so ids 3 to 1026 fit.
const S32 DataBlockIdBits = 10;
const S32 FirstDataBlockId = 3;
// Mean tire slip across all wheels below which the squeal sound is stopped; at or above it, the
// slip itself is the gain.
const F32 SquealThreshold = 0.05f;

using DataBlockRef::writeDataBlockId;
using DataBlockRef::readDataBlockId;
using DataBlockRef::refId;
using DataBlockRef::resolve;

// Plain clamp; lo must not exceed hi, or hi wins for values above it.
F32 clampF(F32 v, F32 lo, F32 hi)
{
   return v < lo ? lo : (v > hi ? hi : v);
}

// A wheel only casts for ground, takes load, collides or animates when both parts are set; a wheel
// with one of them is treated as empty.
bool fitted(const WheeledVehicle::Wheel& wheel)
{
   return wheel.tire && wheel.spring;
}

// A tyre or spring a script named that is not one: said once for a run of
// calls with the same car, name and script line at one moment of Sim time
// (a loop over the wheels). The car is kept weakly: a car made later never
// matches one that went.
void warnMissingPart(const char* method, WheeledVehicle* car, const char* name, SimObject* found,
                     const char* wanted)
{
   // Last warning given, one per method, so a loop over the wheels that repeats the same bad name
   // in the same tick and script line warns once.
   struct Said
   {
      SimObjectPtr<WheeledVehicle> car;
      U32 time = 0;
      std::string name;
      std::string location;
   };
   static Said tireSaid;
   static Said springSaid;
   // Any method other than setWheelTire shares the spring record.
   Said& said = std::strcmp(method, "setWheelTire") == 0 ? tireSaid : springSaid;
   const char* where = Con::getScriptLocation();
   const std::string location = where ? where : "";
   const U32 now = Sim::getCurrentTime();
   // All four must match to stay silent; for example setWheelTire(0..3, "Foo") in one script loop
   // warns for wheel 0 only, while a new tick or another line warns again.
   if (said.car == car && said.time == now && said.name == name && said.location == location) return;
   said.car = car;
   said.time = now;
   said.name = name;
   said.location = location;
   // found is the object with that name when it is of another class; null means no object has the
   // name at all.
   if (found)
      Con::warnf("%s%s%s: %s is a %s, not a %s.", location.c_str(), where ? ": " : "", method, name,
                 found->getClassName(), wanted);
   else
      Con::warnf("%s%s%s: there is no %s named %s.", location.c_str(), where ? ": " : "", method, wanted,
                 name);
}

} // namespace

// ---- WheeledVehicleTire ----------------------------------------------------------------

WheeledVehicleTire::WheeledVehicleTire()
    : shapeName(gStringTable->insert("")), mass(1), radius(0.6f), staticFriction(1), kineticFriction(0.5f),
      restitution(1), lateralForce(10), lateralDamping(1), lateralRelaxation(1), longitudinalForce(10),
      longitudinalDamping(1), longitudinalRelaxation(1)
{
}

// Fields are registered in this order for scripts; they are packed over the network in packData's
// order instead.
void WheeledVehicleTire::initPersistFields()
{
   Parent::initPersistFields();
   typedef WheeledVehicleTire C;
   addField("shapeFile", TypeFilename, Offset(shapeName, C), 1, nullptr,
            "Shape file (.dts) of the tire, drawn at each wheel that uses it; its height sets radius. A name "
            "that does not load fails the block's preload (\"Couldn't load shape\"); empty draws no tire.");
   addField("mass", TypeF32, Offset(mass, C), 1, nullptr,
            "Mass of the tire; sent to clients, not used by the wheel physics.");
   addField("radius", TypeF32, Offset(radius, C), 1, nullptr,
            "Radius of the tire in world units, used for contact with the ground and for wheel speed. A tire "
            "with a shapeFile takes half the shape's height instead, whatever is set here.");
   addField("staticFriction", TypeF32, Offset(staticFriction, C), 1, nullptr,
            "Grip of the tire while it does not slip: the most it pushes, along and across together, is "
            "staticFriction times the load on its spring.");
   addField("kineticFriction", TypeF32, Offset(kineticFriction, C), 1, nullptr,
            "Grip of the tire once it slips (the same limit, times the spring's load); usually lower than "
            "staticFriction.");
   addField("restitution", TypeF32, Offset(restitution, C), 1, nullptr,
            "Bounce of the tire; sent to clients, not used by the wheel physics.");
   addField("lateralForce", TypeF32, Offset(lateralForce, C), 1, nullptr,
            "Sideways stiffness of the tire: force per unit of sideways deflection.");
   addField("lateralDamping", TypeF32, Offset(lateralDamping, C), 1, nullptr,
            "Sideways force per world unit per second of the tire's sideways deflection rate.");
   addField("lateralRelaxation", TypeF32, Offset(lateralRelaxation, C), 1, nullptr,
            "How fast the tire's sideways deflection relaxes as the wheel turns.");
   addField("longitudinalForce", TypeF32, Offset(longitudinalForce, C), 1, nullptr,
            "Forward stiffness of the tire: force per unit of deflection along the direction of travel.");
   addField("longitudinalDamping", TypeF32, Offset(longitudinalDamping, C), 1, nullptr,
            "Force along the direction of travel per world unit per second of the tire's deflection rate.");
   addField("logitudinalRelaxation", TypeF32, Offset(longitudinalRelaxation, C), 1, nullptr,
            "How fast the tire's deflection along the direction of travel relaxes as the wheel turns.");
}

bool WheeledVehicleTire::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   // With no shape, the scripted radius stays in use.
   if (!shapeName || !shapeName[0]) return true;
   // A server names files for clients to open: a name that leaves the tree
   // is refused like a missing file, on both sides.
   if (gResourceManager && ResourceManager::isSafeFileName(shapeName))
      shape = gResourceManager->load(shapeName);
   if (shape.isNull())
   {
      std::snprintf(errorBuffer, PreloadErrorBufferSize, "WheeledVehicleTire: Couldn't load shape \"%s\"",
                    (const char*)shapeName);
      return false;
   }
   // Half the shape's height: bounds from z -0.4 to 0.4 give radius 0.4, overriding any scripted
   // value.
   radius = (shape->bounds.max.z - shape->bounds.min.z) * 0.5f;
   return true;
}

// The order written here must match unpackData exactly; radius is sent after preload has replaced
// it with the shape's value.
void WheeledVehicleTire::packData(BitStream* stream)
{
   Parent::packData(stream);
   stream->writeString(shapeName);
   stream->write(mass);
   stream->write(staticFriction);
   stream->write(kineticFriction);
   stream->write(restitution);
   stream->write(radius);
   stream->write(lateralForce);
   stream->write(lateralDamping);
   stream->write(lateralRelaxation);
   stream->write(longitudinalForce);
   stream->write(longitudinalDamping);
   stream->write(longitudinalRelaxation);
}

void WheeledVehicleTire::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   // The shape name is read into a fixed 256-byte buffer before interning.
   char buffer[256];
   stream->readString(buffer);
   shapeName = gStringTable->insert(buffer);
   stream->read(&mass);
   stream->read(&staticFriction);
   stream->read(&kineticFriction);
   stream->read(&restitution);
   stream->read(&radius);
   stream->read(&lateralForce);
   stream->read(&lateralDamping);
   stream->read(&lateralRelaxation);
   stream->read(&longitudinalForce);
   stream->read(&longitudinalDamping);
   stream->read(&longitudinalRelaxation);
}

// ---- WheeledVehicleSpring --------------------------------------------------------------

WheeledVehicleSpring::WheeledVehicleSpring() : length(1), force(10), damping(1), antiSway(1) {}

// Spring extension runs from 0 (fully compressed) to 1 (fully extended); length converts it to
// world units and force scales the load.
void WheeledVehicleSpring::initPersistFields()
{
   Parent::initPersistFields();
   typedef WheeledVehicleSpring C;
   addField("length", TypeF32, Offset(length, C), 1, nullptr,
            "Travel of the spring in world units from full compression to full extension.");
   addField("force", TypeF32, Offset(force, C), 1, nullptr,
            "Stiffness: the force the spring gives when fully compressed, falling evenly to 0 at full "
            "extension.");
   addField("damping", TypeF32, Offset(damping, C), 1, nullptr,
            "Force against the spring's compression, per spring length a second of compression speed; it "
            "never pulls the wheel back down.");
   addField("antiSwayForce", TypeF32, Offset(antiSway, C), 1, nullptr,
            "Push up at this wheel, per share of the spring's length it is more compressed than the "
            "opposite wheel (the mirror hub level with it), against body roll; 0 without an opposite wheel.");
}

// Field order must match unpackData.
void WheeledVehicleSpring::packData(BitStream* stream)
{
   Parent::packData(stream);
   stream->write(length);
   stream->write(force);
   stream->write(damping);
   stream->write(antiSway);
}

void WheeledVehicleSpring::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   stream->read(&length);
   stream->read(&force);
   stream->read(&damping);
   stream->read(&antiSway);
}

// ---- WheeledVehicleData ----------------------------------------------------------------

WheeledVehicleData::WheeledVehicleData()
    : tireEmitter(nullptr), maxWheelSpeed(40), engineTorque(1), engineBrake(1), brakeTorque(1), wheelCount(0),
      steeringSequence(-1), brakeLightSequence(-1), tireEmitterId(0)
{
   // Sound and emitter pointers start null with id 0, so packData sends no reference for unset
   // ones.
   for (S32 i = 0; i < MaxSounds; i++)
   {
      sound[i] = nullptr;
      soundId[i] = 0;
   }
   // Wheel slots start as "no hub": no node, no sequence, zero travel and no opposite.
   for (Wheel& w : wheel)
      w = Wheel{-1, Point3F(0, 0, 0), -1, -1, 0};
}

void WheeledVehicleData::initPersistFields()
{
   Parent::initPersistFields();
   typedef WheeledVehicleData C;
   addField("jetSound", TypeAudioProfilePtr, Offset(sound[JetSound], C), 1, nullptr,
            "Sound played on clients while the vehicle's jet (trigger 3) runs.");
   addField("engineSound", TypeAudioProfilePtr, Offset(sound[EngineSound], C), 1, nullptr,
            "Sound played on clients from when the vehicle's data block is set; its volume (0.2 to 1) and "
            "pitch rise as the powered wheels' spin nears maxWheelSpeed. It plays once: a sound that is not "
            "looping falls silent.");
   addField("squealSound", TypeAudioProfilePtr, Offset(sound[SquealSound], C), 1, nullptr,
            "Sound played on clients while the tires' mean slip is 0.05 or more; its volume is that slip, 0 "
            "to 1.");
   addField("WheelImpactSound", TypeAudioProfilePtr, Offset(sound[WheelImpactSound], C), 1, nullptr,
            "Sound sent to clients with the block; the engine does not play it yet.");
   addField("tireEmitter", TypeParticleEmitterDataPtr, Offset(tireEmitter, C), 1, nullptr,
            "ParticleEmitterData of the dust each wheel throws up while slipping on terrain at more than 1 "
            "unit a second; the more slip and speed, the more dust. Empty for none.");
   addField("maxWheelSpeed", TypeF32, Offset(maxWheelSpeed, C), 1, nullptr,
            "Speed of the tire's edge, in world units per second, at which the engine's torque has faded to "
            "nothing: the top speed on level ground. 0.01 to 1e4, others are clamped at preload.");
   addField("engineTorque", TypeF32, Offset(engineTorque, C), 1, nullptr,
            "Torque the engine gives each powered wheel at full throttle, fading as its spin nears "
            "maxWheelSpeed; doubled while the jet (trigger 3) runs with forward throttle.");
   addField("engineBrake", TypeF32, Offset(engineBrake, C), 1, nullptr,
            "Braking torque on every wheel while the throttle is 0 and the brake is off: a car left alone "
            "rolls to a stop.");
   addField("brakeTorque", TypeF32, Offset(brakeTorque, C), 1, nullptr,
            "Braking torque on every wheel while the brake (trigger 2) is held.");
}

// Runs after the block's fields are set or unpacked; on clients it turns received ids into sound
// and emitter pointers, and on both sides it rebuilds the wheel table from the shape.
bool WheeledVehicleData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   const char* op = "WheeledVehicleData::preload";
   // Torque and speed fields are clamped to their ranges, with the last argument as the value used
   // for unusable input.
   clampField(op, "engineTorque", engineTorque, 0.0f, 1e7f, 0.0f);
   clampField(op, "engineBrake", engineBrake, 0.0f, 1e7f, 0.0f);
   clampField(op, "brakeTorque", brakeTorque, 0.0f, 1e7f, 0.0f);
   clampField(op, "maxWheelSpeed", maxWheelSpeed, 0.01f, 1e4f, 40.0f);
   // Only clients resolve ids, because unpackData left the pointers null and stored ids.
   if (!server)
   {
      for (S32 i = 0; i < MaxSounds; i++)
         resolve(soundId[i], sound[i]);
      resolve(tireEmitterId, tireEmitter);
   }

   // The wheel table is rebuilt from scratch on every preload, so a shape without hubs leaves
   // wheelCount 0.
   wheelCount = 0;
   steeringSequence = brakeLightSequence = -1;
   if (shape.isNull()) return true;

   // A temporary instance used only to pose spring sequences; it is deleted before returning.
   TSShapeInstance* si = new TSShapeInstance(shape, false);
   TSThread* thread = si->addThread();
   auto findNode = [&](const char* name)
   {
      const S32 index = shape->findName(name);
      return index < 0 ? -1 : shape->findNode(index);
   };
   auto findSequence = [&](const char* name)
   {
      const S32 index = shape->findName(name);
      return index < 0 ? -1 : shape->findSequence(index);
   };

   // Wheels are packed: the wheel count is the number of hubs found.
   for (S32 i = 0; i < MaxWheels; i++)
   {
      char name[16];
      std::snprintf(name, sizeof(name), "hub%d", i);
      const S32 node = findNode(name);
      if (node < 0) continue;
      Wheel& w = wheel[wheelCount];
      w.opposite = -1;
      w.springNode = node;
      w.springSequence = -1;
      w.springLength = 0;

      // A springN sequence gives the travel: the hub's position at the sequence start is the wheel
      // position, and the drop at its end is springLength.
      std::snprintf(name, sizeof(name), "spring%d", i);
      const S32 sequence = findSequence(name);
      if (sequence < 0)
         w.pos = shape->defaultTranslations[node];
      else
      {
         si->setSequence(thread, sequence, 0);
         si->animate();
         w.pos = si->mNodeTransforms[node].getPosition();
         si->setPos(thread, 1);
         si->animate();
         // For example, a hub at z 0.4 at the start and -0.2 at the end gives springLength 0.6.
         w.springLength = w.pos.z - si->mNodeTransforms[node].getPosition().z;
         // A sequence that does not move the hub is dropped, so advanceTime never divides by a
         // zero length.
         w.springSequence = w.springLength != 0.0f ? sequence : -1;
      }

      // A hub level with an earlier one is its mirror image across x.
      for (S32 j = 0; j < wheelCount; j++)
         if (std::fabs(wheel[j].pos.y - w.pos.y) < 0.5f)
         {
            // The later hub is snapped to the exact mirror of the earlier one: hub0 at (1, 2, 0)
            // and hub1 at (-0.98, 2.1, 0) make hub1 (-1, 2, 0), and the two become each other's
            // opposite.
            w.pos.set(-wheel[j].pos.x, wheel[j].pos.y, wheel[j].pos.z);
            w.opposite = j;
            wheel[j].opposite = wheelCount;
            break;
         }
      wheelCount++;
   }

   // Both are optional; -1 means the shape has no such sequence and no animation thread is made.
   steeringSequence = findSequence("steering");
   brakeLightSequence = findSequence("brakelight");
   delete si;
   return true;
}

void WheeledVehicleData::packData(BitStream* stream)
{
   Parent::packData(stream);
   // refId gives an id for the emitter pointer or, failing that, the stored id, so a block passed
   // through unchanged still sends its references.
   writeDataBlockId(stream, refId(tireEmitter, tireEmitterId));
   for (S32 i = 0; i < MaxSounds; i++)
      writeDataBlockId(stream, refId(sound[i], soundId[i]));
   stream->write(maxWheelSpeed);
   stream->write(engineTorque);
   stream->write(engineBrake);
   stream->write(brakeTorque);
}

// The pointers are cleared here and stay null until preload resolves the ids read below.
void WheeledVehicleData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   tireEmitter = nullptr;
   tireEmitterId = readDataBlockId(stream);
   for (S32 i = 0; i < MaxSounds; i++)
   {
      sound[i] = nullptr;
      soundId[i] = readDataBlockId(stream);
   }
   stream->read(&maxWheelSpeed);
   stream->read(&engineTorque);
   stream->read(&engineBrake);
   stream->read(&brakeTorque);
}

// ---- WheeledVehicle: life cycle ----------------------------------------------------------

WheeledVehicle::WheeledVehicle()
    : mDataBlock(nullptr), mBraking(false), mTailLightThread(nullptr), mJetSound(NULL_AUDIOHANDLE),
      mEngineSound(NULL_AUDIOHANDLE), mSquealSound(NULL_AUDIOHANDLE), mSteeringThread(nullptr)
{
   // Wheels start fully extended (1), unfitted, not steering and powered; onNewDataBlock later
   // binds each one to a data block slot.
   for (Wheel& wheel : mWheel)
   {
      wheel.tire = nullptr;
      wheel.spring = nullptr;
      wheel.data = nullptr;
      wheel.extension = 1;
      wheel.avel = wheel.apos = 0;
      wheel.Dy = wheel.Dx = 0;
      wheel.surface = Wheel::Surface{false, Point3F(0, 0, 1), 0, Point3F(0, 0, 0), nullptr};
      wheel.shapeInstance = nullptr;
      wheel.springThread = nullptr;
      wheel.steering = 0;
      wheel.powered = true;
      wheel.slipping = false;
      wheel.torqueScale = 0;
      wheel.slip = 0;
   }
}

// Only shape instances are freed here; emitters are released in onRemove through releaseWheels.
WheeledVehicle::~WheeledVehicle()
{
   for (Wheel& wheel : mWheel)
   {
      delete wheel.shapeInstance;
      wheel.shapeInstance = nullptr;
   }
}

void WheeledVehicle::initPersistFields()
{
   Parent::initPersistFields();
}

// Emitters are told to delete themselves once their particles are gone, so dust in flight still
// finishes; all MaxWheels slots are cleared, not only the current wheel count.
void WheeledVehicle::releaseWheels()
{
   for (Wheel& wheel : mWheel)
   {
      if (wheel.emitter) wheel.emitter->deleteWhenEmpty();
      wheel.emitter = nullptr;
      delete wheel.shapeInstance;
      wheel.shapeInstance = nullptr;
   }
}

// Wheels are released before anything else, so even a block that fails the cast or the parent
// check leaves no old tire instances or emitters.
bool WheeledVehicle::onNewDataBlock(GameBaseData* dataBlock)
{
   releaseWheels();
   WheeledVehicleData* data = dynamic_cast<WheeledVehicleData*>(dataBlock);
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mDataBlock = data;
   // On the server, the script line that set the block is kept for the unfitted-wheel warning, and
   // the check is re-armed for the next updateForces.
   if (!isGhost())
   {
      const char* site = Con::getScriptLocation();
      mBlockSite = site ? site : "";
      mWheelsChecked = false;
   }

   // A mass box with all three sides positive sets the inertia; otherwise the object box is used.
   const Point3F& box = data->massBox;
   if (box.x > 0 && box.y > 0 && box.z > 0)
      mRigid.setObjectInertia(box);
   else
      mRigid.setObjectInertia(mObjectBox.max - mObjectBox.min);

   // Every wheel of the new block loses its tire and spring, so a script that changes the data
   // block must fit them again.
   for (S32 i = 0; i < data->wheelCount; i++)
   {
      Wheel& wheel = mWheel[i];
      wheel.tire = nullptr;
      wheel.spring = nullptr;
      wheel.extension = 1;
      wheel.avel = wheel.apos = 0;
      wheel.slip = 0;
      wheel.surface.contact = false;
      wheel.surface.object = nullptr;
      wheel.data = &data->wheel[i];
      // Wheels ahead of the origin (y > 0) follow the steering fully; the others keep their
      // current value, 0 from the constructor.
      if (wheel.data->pos.y > 0) wheel.steering = 1;
      wheel.springThread = nullptr;
      // Spring threads only exist where the shape has a moving spring sequence, posed at the start
      // until advanceTime moves them.
      if (mShapeInstance && wheel.data->springSequence != -1)
      {
         wheel.springThread = mShapeInstance->addThread();
         mShapeInstance->setSequence(wheel.springThread, wheel.data->springSequence, 0);
      }
      // Dust emitters are client-only; one that fails to register is freed and the wheel keeps no
      // emitter.
      if (isGhost() && data->tireEmitter)
      {
         ParticleEmitter* emitter = new ParticleEmitter;
         emitter->setDataBlock(data->tireEmitter);
         if (emitter->registerOrFree()) wheel.emitter = emitter;
      }
   }

   mSteeringThread = mTailLightThread = nullptr;
   if (mShapeInstance && data->steeringSequence != -1)
   {
      mSteeringThread = mShapeInstance->addThread();
      mShapeInstance->setSequence(mSteeringThread, data->steeringSequence, 0);
   }
   if (mShapeInstance && data->brakeLightSequence != -1)
   {
      mTailLightThread = mShapeInstance->addThread();
      mShapeInstance->setSequence(mTailLightThread, data->brakeLightSequence, 0);
   }

   // Old sounds are stopped, and only the engine sound is restarted, on clients; squeal and jet
   // start on demand in advanceTime.
   stopSound(mJetSound);
   stopSound(mEngineSound);
   stopSound(mSquealSound);
   if (isGhost() && data->sound[WheeledVehicleData::EngineSound])
      mEngineSound = alxPlayProfile(data->sound[WheeledVehicleData::EngineSound], &getTransform());

   // On the first block the object is not yet added, and the script hears about the block through
   // onAdd instead.
   if (isProperlyAdded()) scriptOnNewDataBlock();
   return true;
}

bool WheeledVehicle::onAdd()
{
   if (!Parent::onAdd()) return false;
   addToScene();
   if (!isGhost()) scriptOnAdd();
   return !isRemoved(); // the script onAdd may have deleted it
}

// Wheels and sounds go before the script callback and scene removal, so the script sees a vehicle
// with no emitters left.
void WheeledVehicle::onRemove()
{
   releaseWheels();
   stopSound(mJetSound);
   stopSound(mEngineSound);
   stopSound(mSquealSound);
   if (!isGhost()) scriptOnRemove();
   removeFromScene();
   Parent::onRemove();
}

// ---- wheels ----------------------------------------------------------------------------

// A tyre or spring a script gives a wheel is held like the car's own block.
void WheeledVehicle::gatherHeldDataBlocks(Vector<SimObject*>& blocks)
{
   // Every MaxWheels slot pushes its tire and spring, fitted or not, beyond the data block's wheel
   // count too.
   Parent::gatherHeldDataBlocks(blocks);
   for (const Wheel& wheel : mWheel)
   {
      blocks.push_back(wheel.tire);
      blocks.push_back(wheel.spring);
   }
}

// Without a data block there are no wheels, so every index check below fails.
S32 WheeledVehicle::getWheelCount() const
{
   return mDataBlock ? mDataBlock->wheelCount : 0;
}

// Setting a tire does not build its shape instance here; clients build it in unpackUpdate when the
// WheelMask update arrives.
bool WheeledVehicle::setWheelTire(S32 index, WheeledVehicleTire* tire)
{
   if (index < 0 || index >= getWheelCount()) return false;
   mWheel[index].tire = tire;
   // Refreshes the set of held blocks after the change, through gatherHeldDataBlocks.
   updateDataBlockHolds();
   setMaskBits(WheelMask);
   return true;
}

bool WheeledVehicle::setWheelSpring(S32 index, WheeledVehicleSpring* spring)
{
   if (index < 0 || index >= getWheelCount()) return false;
   mWheel[index].spring = spring;
   updateDataBlockHolds();
   setMaskBits(WheelMask);
   return true;
}

// Values outside -1 to 1 are clamped, so 3 becomes 1; the value multiplies the steering angle in
// both physics and drawing.
bool WheeledVehicle::setWheelSteering(S32 index, F32 steering)
{
   if (index < 0 || index >= getWheelCount()) return false;
   mWheel[index].steering = clampF(steering, -1.0f, 1.0f);
   setMaskBits(WheelMask);
   return true;
}

bool WheeledVehicle::setWheelPowered(S32 index, bool powered)
{
   if (index < 0 || index >= getWheelCount()) return false;
   mWheel[index].powered = powered;
   setMaskBits(WheelMask);
   return true;
}

// The previous instance is always deleted; a tire without a loaded shape leaves the wheel undrawn.
void WheeledVehicle::makeTireInstance(Wheel& wheel)
{
   delete wheel.shapeInstance;
   wheel.shapeInstance = nullptr;
   if (wheel.tire && !wheel.tire->shape.isNull())
      wheel.shapeInstance = new TSShapeInstance(wheel.tire->shape, true);
}

// Casts one ray per fitted wheel from the hub (through mat) down the vehicle's up axis, writing
// extension and surface data that forces, sounds and dust read afterwards.
void WheeledVehicle::extendWheels(const MatrixF& mat)
{
   Container* container = getContainer();
   // The vehicle's own collision is off during the casts so a ray never hits the vehicle itself.
   disableCollision();
   const Point3F up = mat.getColumn(2);
   for (S32 i = 0; i < getWheelCount(); i++)
   {
      Wheel& wheel = mWheel[i];
      // Unfitted wheels keep their old surface and extension.
      if (!fitted(wheel)) continue;
      wheel.extension = 1;
      const F32 radius = wheel.tire->radius;
      const F32 reach = wheel.spring->length + radius;
      Point3F sp;
      mat.mulP(wheel.data->pos, &sp);
      const Point3F ep = sp - up * reach;
      RayInfo hit;
      // A wheel with no reach (no travel and no radius) touches nothing.
      if (reach > 0.0f && container && container->castRay(sp, ep, WheelRayMask, &hit))
      {
         wheel.surface.contact = true;
         // The first radius/reach of the ray is tire, the rest spring: with length 1 and radius
         // 0.5, k is 1/3, and a hit at t 2/3 gives extension (2/3 - 1/3) / (2/3) = 0.5.
         const F32 k = radius / reach;
         // A hit inside the tire radius clamps to full compression; k at 1 (a spring with no
         // length) also gives 0, avoiding division by zero.
         wheel.extension = (hit.t < k || k >= 1.0f) ? 0.0f : (hit.t - k) / (1.0f - k);
         wheel.surface.normal = hit.normal;
         wheel.surface.pos = hit.point;
         wheel.surface.material = hit.material;
         wheel.surface.object = hit.object;
      }
      else
      {
         wheel.surface.contact = false;
         wheel.surface.object = nullptr;
         // A wheel in the air counts as slipping, so it lands with kinetic friction until its
         // forces fit within the static limit again.
         wheel.slipping = true;
      }
   }
   enableCollision();
}

// ---- forces ----------------------------------------------------------------------------

void WheeledVehicle::updateMove(const Move* move)
{
   Parent::updateMove(move);
   // The parent's move handling may have removed the object.
   if (isRemoved()) return;
   mBraking = move->trigger[2];
   // The tail light sequence plays forward while braking and backward otherwise, so the lights
   // fade in and out rather than switching.
   if (mTailLightThread && mShapeInstance)
      mShapeInstance->setTimeScale(mTailLightThread, mBraking ? 1.0f : -1.0f);
}

// Runs once per data block, on the server, and lists the unfitted wheels: wheels 1 and 3 give " 1,
// 3" with plural wording.
void WheeledVehicle::reportUnfittedWheels()
{
   mWheelsChecked = true;
   std::string wheels;
   S32 count = 0;
   for (S32 i = 0; i < getWheelCount(); i++)
   {
      if (fitted(mWheel[i])) continue;
      wheels += (count ? ", " : " ") + std::to_string(i);
      count++;
   }
   // No message when every wheel is fitted.
   if (!count) return;
   Con::warnf("%s%sWheeledVehicle %s - wheel%s%s %s no tyre or no spring, so %s nothing up and the car sinks "
              "(setWheelTire and setWheelSpring fit them).",
              mBlockSite.c_str(), mBlockSite.empty() ? "" : ": ", getName() ? getName() : getIdString(),
              count > 1 ? "s" : "", wheels.c_str(), count > 1 ? "have" : "has", count > 1 ? "they hold" : "it holds");
}

void WheeledVehicle::updateForces(F32 dt)
{
   // After the script that made the car has fitted its wheels.
   if (!mWheelsChecked && !isGhost()) reportUnfittedWheels();
   MatrixF mat;
   mRigid.getTransform(&mat);
   extendWheels(mat);
   // Vehicle axes in world space: x to the side, y forward, z up.
   const Point3F xv = mat.getColumn(0), yv = mat.getColumn(1), zv = mat.getColumn(2);
   const S32 wheelCount = getWheelCount();

   // Forces are rebuilt from nothing each step.
   mRigid.force.set(0, 0, 0);
   mRigid.torque.set(0, 0, 0);

   // Without wheels there is no wheel mass to divide by: no wheel step.
   if (wheelCount > 0)
   {
      // Each wheel's share of the vehicle mass also serves as its rotational inertia when spin is
      // changed below.
      const F32 w = mMass / F32(wheelCount);
      // Steering angle with its sign kept and its size squared: steering 0.5 gives a = -0.25.
      const F32 a = -(std::fabs(mSteering.x) * mSteering.x);
      F32 brakeVel = 0.0f, engineTorque = 0.0f;
      if (mBraking)
         brakeVel = w != 0.0f ? mDataBlock->brakeTorque / w * dt : 0.0f;
      else if (mThrottle == 0.0f)
         brakeVel = w != 0.0f ? mDataBlock->engineBrake / w * dt : 0.0f;
      else
      {
         engineTorque = mDataBlock->engineTorque * mThrottle;
         // Jetting doubles forward drive only; reverse throttle is not boosted.
         if (mJetting && mThrottle > 0.0f) engineTorque *= 2.0f;
      }

      for (S32 i = 0; i < wheelCount; i++)
      {
         Wheel& wheel = mWheel[i];
         if (!fitted(wheel)) continue;
         const WheeledVehicleTire* tire = wheel.tire;
         const WheeledVehicleSpring* spring = wheel.spring;
         F32 Fy = 0.0f;

         if (wheel.surface.contact)
         {
            Point3F hub;
            mat.mulP(wheel.data->pos, &hub);
            const Point3F r = hub - mRigid.worldCenterOfMass;
            Point3F v = mRigid.getVelocity(r);

            // A spring without travel has no rate to damp.
            F32 damping = spring->length > 0.0f ? -(mDot(v, zv) / spring->length) * spring->damping : 0.0f;
            if (damping < 0.0f) damping = 0.0f;
            F32 antiSway = 0.0f;
            if (wheel.data->opposite >= 0)
            {
               const Wheel& other = mWheel[wheel.data->opposite];
               if (other.surface.contact)
               {
                  // Pushes up at the more compressed wheel only: opposite extension 0.8 and this
                  // one 0.3 give 0.5 times antiSway here, while the other side gets 0.
                  antiSway = (other.extension - wheel.extension) * spring->antiSway;
                  if (antiSway < 0.0f) antiSway = 0.0f;
               }
            }
            // Total spring load: (1 - extension) times force, so a half-extended spring with force
            // 10 gives 5 before damping and anti-sway.
            const F32 s = antiSway + damping + (1.0f - wheel.extension) * spring->force;
            const Point3F springForce = zv * s;
            mRigid.force += springForce;
            mRigid.torque += mCross(r, springForce);

            // The wheel's rolling axis turned by a times its own steering share; forward and
            // lateral are built on the ground normal so tire forces lie along the ground.
            const Point3F side = xv * std::cos(a) + yv * std::sin(a) * wheel.steering;
            Point3F forward = mCross(wheel.surface.normal, side);
            forward.normalize();
            Point3F lateral = mCross(forward, wheel.surface.normal);
            lateral.normalize();

            // Velocity at the hub again; it is unchanged because the spring force has not been
            // integrated yet.
            v = mRigid.getVelocity(r);
            const F32 spin = std::fabs(wheel.avel);
            // Difference between the tire's edge speed and the ground speed along forward, less
            // relaxation that grows with spin; it feeds the deflection Dy and its damping term.
            const F32 longRate =
                tire->radius * wheel.avel - mDot(forward, v) - tire->longitudinalRelaxation * spin * wheel.Dy;
            wheel.Dy += longRate * dt;
            Fy = wheel.Dy * tire->longitudinalForce + tire->longitudinalDamping * longRate;
            // Sideways slide speed, with the same relaxation against the sideways deflection Dx.
            const F32 latRate = mDot(v, lateral) - tire->lateralRelaxation * spin * wheel.Dx;
            wheel.Dx += latRate * dt;
            F32 Fx = -(wheel.Dx * tire->lateralForce + tire->lateralDamping * latRate);

            // Only a pushing spring grips; a negative load gives a zero limit, so any tire force
            // makes the wheel slip.
            const F32 load = s > 0.0f ? s : 0.0f;
            const F32 mu = wheel.slipping ? tire->kineticFriction : tire->staticFriction;
            const F32 limit = (mu * load) * (mu * load);
            const F32 total = Fx * Fx + Fy * Fy;
            // Friction circle: with mu times load 30 and Fx 40, Fy 30, total 2500 exceeds 900, so
            // k is 0.6, forces become 24 and 18 and slip is 0.4.
            if (total <= limit)
            {
               wheel.slipping = false;
               wheel.slip = 0.0f;
            }
            else
            {
               const F32 k = std::sqrt(limit / total);
               Fx *= k;
               Fy *= k;
               // Deflections are scaled with the forces, so the stored state matches the force
               // actually applied.
               wheel.Dx *= k;
               wheel.Dy *= k;
               wheel.slipping = true;
               wheel.slip = 1.0f - k;
            }

            const Point3F tireForce = lateral * Fx + forward * Fy;
            // Tire force acts at the wheel centre, the hub lowered by the spring's current travel,
            // so it adds a tipping moment.
            const Point3F centre = hub - zv * (spring->length * wheel.extension);
            mRigid.force += tireForce;
            mRigid.torque += mCross(centre - mRigid.worldCenterOfMass, tireForce);
         }
         else
         {
            wheel.torqueScale = 0.0f;
            wheel.slip = 0.0f;
            // In the air, deflections decay in proportion to spin, and nothing else acts on the
            // tire.
            const F32 spin = std::fabs(wheel.avel);
            wheel.Dy -= tire->longitudinalRelaxation * spin * wheel.Dy * dt;
            wheel.Dx -= tire->lateralRelaxation * spin * wheel.Dx * dt;
         }

         // Engine turning moment fades to nothing at the spin limit.
         if (wheel.powered)
         {
            // Spin limit in radians per second: maxWheelSpeed 40 and radius 0.5 give 80, so spin
            // 60 leaves torqueScale 0.25 and spin 80 or more leaves 0.
            const F32 limit = tire->radius > 0.0f ? mDataBlock->maxWheelSpeed / tire->radius : 0.0f;
            const F32 spin = std::fabs(wheel.avel);
            wheel.torqueScale = (limit > 0.0f && spin <= limit) ? 1.0f - spin / limit : 0.0f;
         }
         else
            wheel.torqueScale = 0.0f;
         // Engine torque speeds the wheel while the tire's longitudinal force, times the radius,
         // holds it back; a zero wheel mass skips the change.
         if (w != 0.0f) wheel.avel += (wheel.torqueScale * engineTorque - tire->radius * Fy) / w * dt;

         // Braking moves spin toward zero by brakeVel but stops at zero instead of reversing the
         // wheel.
         if (std::fabs(wheel.avel) >= brakeVel)
            wheel.avel += wheel.avel > 0.0f ? -brakeVel : brakeVel;
         else
            wheel.avel = 0.0f;
      }
   }

   // Jet thrust pushes along the vehicle's forward axis.
   if (mJetting) mRigid.force += yv * mDataBlock->jetForce;
   mRigid.force.z += mBuoyancy * mRigid.mass * -Gravity;
   mRigid.force -= mRigid.linVelocity * mDrag;
   mRigid.torque -= mRigid.angMomentum * mDrag;
   // The rest check comes before gravity is added, so gravity alone never wakes a resting vehicle.
   if (mRigid.atRest && (mRigid.force != Point3F(0, 0, 0) || mRigid.torque != Point3F(0, 0, 0)))
      mRigid.atRest = false;
   mRigid.force.z += mRigid.mass * Gravity;

   // Explicit Euler step on momentum; velocity follows from updateVelocity.
   mRigid.linMomentum += mRigid.force * dt;
   mRigid.angMomentum += mRigid.torque * dt;
   mRigid.updateVelocity();
   mRigid.clearForces();
   if (mRigid.atRest) mRigid.setAtRest();
}

// ---- client frame work -------------------------------------------------------------------

void WheeledVehicle::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   if (!mDataBlock) return;
   MatrixF mat;
   mRigid.getTransform(&mat);
   // Recasts the wheels from the current physics transform so extension and contact match this
   // frame.
   extendWheels(mat);

   const S32 wheelCount = getWheelCount();
   F32 slipTotal = 0.0f, torqueTotal = 0.0f;
   for (S32 i = 0; i < wheelCount; i++)
   {
      Wheel& wheel = mWheel[i];
      if (!fitted(wheel)) continue;
      // apos counts wheel turns from spin in radians per second and is kept in [0, 1) by removing
      // whole turns.
      wheel.apos += dt * wheel.avel / M_2PI_F;
      wheel.apos -= std::floor(wheel.apos);
      slipTotal += wheel.slip;
      torqueTotal += wheel.torqueScale;
   }

   // A vehicle without wheels is silent.
   AudioProfile* const* sounds = mDataBlock->sound;
   // Slip is averaged over every wheel, unfitted ones counting as 0: two of four wheels at slip
   // 0.2 give 0.1, above the threshold.
   const F32 squeal = wheelCount > 0 ? slipTotal / F32(wheelCount) : 0.0f;
   if (squeal < SquealThreshold)
      stopSound(mSquealSound);
   else if (sounds[WheeledVehicleData::SquealSound])
   {
      if (!mSquealSound)
         mSquealSound = alxPlayProfile(sounds[WheeledVehicleData::SquealSound], &getTransform());
      if (mSquealSound)
      {
         alxSourceMatrixF(mSquealSound, &getTransform());
         alxSourcef(mSquealSound, AL_GAIN, squeal);
      }
   }
   // Engine level rises as the mean torque scale falls: mean 0.5 gives gain 0.6 and pitch 0.52,
   // and pitch never goes below 0.4; unpowered and unfitted wheels count as 0.
   if (mEngineSound && wheelCount > 0)
   {
      const F32 level = (1.0f - torqueTotal / F32(wheelCount)) * 0.8f + 0.2f;
      F32 pitch = (level - 0.2f) * 1.3f;
      if (pitch < 0.4f) pitch = 0.4f;
      alxSourceMatrixF(mEngineSound, &getTransform());
      alxSourcef(mEngineSound, AL_GAIN, level);
      alxSourcef(mEngineSound, AL_PITCH, pitch);
   }
   // The jet sound starts when jetting begins, follows the vehicle while it lasts and stops when
   // jetting ends.
   if (mJetting && sounds[WheeledVehicleData::JetSound])
   {
      if (!mJetSound) mJetSound = alxPlayProfile(sounds[WheeledVehicleData::JetSound], &getTransform());
      if (mJetSound) alxSourceMatrixF(mJetSound, &getTransform());
   }
   else if (!mJetting)
      stopSound(mJetSound);

   for (S32 i = 0; i < wheelCount && mShapeInstance; i++)
   {
      Wheel& wheel = mWheel[i];
      if (!fitted(wheel) || !wheel.springThread || wheel.data->springLength == 0.0f) continue;
      // Travel in world units as a share of the shape's spring travel: spring length 1, extension
      // 0.3 and shape travel 0.6 give 0.5, capped at the sequence end.
      F32 pos = wheel.spring->length * wheel.extension / wheel.data->springLength;
      if (pos > 1.0f) pos = 1.0f;
      mShapeInstance->setPos(wheel.springThread, pos);
   }

   // Tyre dust, from the wheels where they are drawn.
   extendWheels(getRenderTransform());
   const Point3F velocity = getVelocity();
   const F32 speed = velocity.len();
   // Below 1 unit a second, or with no usable maxWheelSpeed, no dust is made.
   if (speed > 1.0f && mDataBlock->maxWheelSpeed > 0.0f)
   {
      Point3F direction = velocity;
      direction.normalize();
      for (S32 i = 0; i < wheelCount; i++)
      {
         Wheel& wheel = mWheel[i];
         if (!fitted(wheel) || !wheel.emitter || !wheel.surface.contact || !wheel.surface.object) continue;
         // Dust comes only from terrain, coloured from the ground material under the wheel.
         if (!(wheel.surface.object->getTypeMask() & TypeMasks::TerrainObjectType)) continue;
         RayInfo hit;
         hit.object = wheel.surface.object;
         hit.material = wheel.surface.material;
         setDustColors(wheel.emitter, hit);
         // Emission time scales with speed share and slip: dt 0.032, speed 20 of 40 and slip 0.5
         // give 8 ms.
         const U32 ms =
             ParticleEmitter::emitTimeMS(dt * (speed / mDataBlock->maxWheelSpeed * wheel.slip) * 1000.0f);
         wheel.emitter->emitParticles(wheel.surface.pos, direction, velocity, ms);
      }
   }

   if (mSteeringThread && mShapeInstance)
   {
      const F32 max = mDataBlock->maxSteeringAngle;
      // Signed squared steering over the maximum angle; centred steering gives position 0.5, and
      // positive steering moves it toward 0.
      const F32 share = max > 0.0f ? mSteering.x * std::fabs(mSteering.x) / max : 0.0f;
      mShapeInstance->setPos(mSteeringThread, 0.5f - share * 0.5f);
   }
   if (mTailLightThread && mShapeInstance) mShapeInstance->advanceTime(mTailLightThread, dt);
}

// Builds a tire's world matrix: steering yaw at the hub lowered by spring travel, then spin about
// x by apos turns, then a quarter turn about z so tires on each side of x face outward. index must
// be a wheel with a data slot.
void WheeledVehicle::getWheelRenderTransform(S32 index, MatrixF* mat) const
{
   const Wheel& wheel = mWheel[index];
   const Point3F& hub = wheel.data->pos;
   const F32 travel = wheel.spring ? wheel.spring->length * wheel.extension : 0.0f;
   MatrixF hubMat;
   hubMat.set(Point3F(0, 0, mSteering.x * wheel.steering));
   hubMat.setPosition(Point3F(hub.x, hub.y, hub.z - travel));
   MatrixF spin;
   spin.set(Point3F(wheel.apos * M_2PI_F, 0, 0));
   MatrixF side;
   side.set(Point3F(0, 0, hub.x > 0 ? M_HALFPI_F : -M_HALFPI_F));
   mat->mul(getRenderTransform(), hubMat);
   mat->mul(spin);
   mat->mul(side);
}

// Tires are drawn after the body, each in its own GL matrix pushed and popped around it; wheels
// without an instance or spring are skipped.
void WheeledVehicle::renderImage(SceneState* state, SceneRenderImage* image)
{
   Parent::renderImage(state, image);
   if (!mDataBlock) return;
   for (S32 i = 0; i < getWheelCount(); i++)
   {
      Wheel& wheel = mWheel[i];
      if (!wheel.shapeInstance || !wheel.spring) continue;
      MatrixF mat;
      getWheelRenderTransform(i, &mat);
      glPushMatrix();
      dglMultMatrix(mat);
      wheel.shapeInstance->animate();
      wheel.shapeInstance->render();
      glPopMatrix();
   }
}

// Picks each tire instance's detail for the given distance, through the detail manager when there
// is one.
void WheeledVehicle::selectPartDetails(F32 dist, F32 invScale)
{
   for (S32 i = 0; i < getWheelCount(); i++)
   {
      TSShapeInstance* instance = mWheel[i].shapeInstance;
      if (!instance) continue;
      if (gDetailManager)
         gDetailManager->selectDetails(instance, dist, invScale);
      else
         instance->selectCurrentDetail(dist * invScale);
   }
}

// Draws one shadow for the body, mounted images and tires together; it returns early when shadows
// are off or subshape 0 starts with a translucent object.
void WheeledVehicle::renderShadow(F32 dist, F32 fogAmount)
{
   const F32 level = ShapeShadow::getDetailLevel();
   const ShapeBaseData* data = getShapeBaseData();
   if (!data || !mShapeInstance || data->noShadowLevel > level || !ShapeShadow::shadowsDrawn()) return;
   const TSShape* shape = mShapeInstance->getShape();
   if (shape->numSubShapes <= 0 || !shape->subShapeFirstTranslucentObject ||
       shape->subShapeFirstTranslucentObject[0] == 0)
      return;

   if (!mShadow) mShadow = new ShapeShadow;
   // Generic shadows are used when the global level or the block's threshold is above the current
   // level, with the centre pulled halfway toward the origin.
   const bool generic = ShapeShadow::GenericLevel > level || data->genericShadowLevel > level;
   mShadow->setGeneric(generic);
   LightManager* manager = gClientSceneGraph ? gClientSceneGraph->getLightManager() : nullptr;
   const Point3F direction = qkGetShadowLightDirection(manager, this);

   const Point3F& scale = getScale();
   const F32 shadowLength = shape->radius * 10;
   Point3F centre = shape->center;
   if (generic) centre *= 0.5f;
   centre.convolve(scale);
   getRenderTransform().mulP(centre);
   centre -= direction;

   // The opacity is whatever the last shape's shadow left.
   mShadow->calcRadius(mShapeInstance, scale);
   // prepare decides whether a shadow is shown at all; the buffer is only redrawn when needsRender
   // says so, otherwise the last bitmap is reused.
   if (!mShadow->prepare(scale, centre, direction, shadowLength, dist, fogAmount, mShapeInstance)) return;
   if (mShadow->needsRender())
   {
      mShadow->clearBuffer();
      mShadow->selectDetail(mShapeInstance);
      mShadow->renderToBuffer(mShapeInstance, getRenderTransform(), centre, scale);
      for (U32 i = 0; i < MaxMountedImages; i++)
      {
         const MountedImage& image = mMountedImageList[i];
         if (!image.dataBlock || !image.shapeInstance) continue;
         MatrixF mat;
         getRenderImageTransform(i, &mat);
         mShadow->selectDetail(image.shapeInstance);
         mShadow->renderToBuffer(image.shapeInstance, mat, centre, Point3F(1, 1, 1));
      }
      for (S32 i = 0; i < getWheelCount(); i++)
      {
         TSShapeInstance* instance = mWheel[i].shapeInstance;
         if (!instance) continue;
         MatrixF mat;
         getWheelRenderTransform(i, &mat);
         mShadow->selectDetail(instance);
         mShadow->renderToBuffer(instance, mat, centre, Point3F(1, 1, 1));
      }
      mShadow->updateBitmap();
   }
   mShadow->render();
}

// Adds a box per fitted wheel to the parent's polygons: r wide along the axle and 2r long and
// tall, centred where the wheel sits after its spring travel.
bool WheeledVehicle::buildPolyList(AbstractPolyList* polyList, const Box3F& box, const SphereF& sphere)
{
   Parent::buildPolyList(polyList, box, sphere);
   const MatrixF& mat = getTransform();
   const Point3F up = mat.getColumn(2);
   for (S32 i = 0; i < getWheelCount(); i++)
   {
      const Wheel& wheel = mWheel[i];
      if (!fitted(wheel)) continue;
      const F32 r = wheel.tire->radius;
      Point3F centre;
      mat.mulP(wheel.data->pos, &centre);
      centre += up * (-wheel.spring->length * wheel.extension);
      MatrixF placed = mat;
      placed.setPosition(centre);
      polyList->setTransform(placed, Point3F(1, 1, 1));
      polyList->setObject(this);
      polyList->addBox(Box3F(Point3F(-r * 0.5f, -r, -r), Point3F(r * 0.5f, r, r)));
   }
   // True when anything was added, body or wheels.
   return !polyList->isEmpty();
}

// ---- network -----------------------------------------------------------------------------

void WheeledVehicle::writePacketData(GameConnection* connection, BitStream* stream)
{
   Parent::writePacketData(connection, stream);
   stream->writeFlag(mBraking);
   for (S32 i = 0; i < getWheelCount(); i++)
   {
      const Wheel& wheel = mWheel[i];
      stream->write(wheel.avel);
      stream->write(wheel.Dy);
      stream->write(wheel.Dx);
      stream->writeFlag(wheel.slipping);
   }
}

void WheeledVehicle::readPacketData(GameConnection* connection, BitStream* stream)
{
   Parent::readPacketData(connection, stream);
   if (NetConnection::getLastError()[0]) return;
   mBraking = stream->readFlag();
   // Every wheel is read even after a bad value so the stream stays aligned; the error is raised
   // once at the end.
   bool finite = true;
   for (S32 i = 0; i < getWheelCount(); i++)
   {
      Wheel& wheel = mWheel[i];
      finite &= readBounded(stream, &wheel.avel, MaxNetWheelState);
      finite &= readBounded(stream, &wheel.Dy, MaxNetWheelState);
      finite &= readBounded(stream, &wheel.Dx, MaxNetWheelState);
      wheel.slipping = stream->readFlag();
   }
   if (!finite) NetConnection::setLastError("Invalid packet (vehicle state).");
   // The rigid body state read by the parent becomes the object's position, and the interpolation
   // delta restarts from it.
   setPosition(mRigid.linPosition, mRigid.angPosition);
   mDelta.pos = mRigid.linPosition;
   mDelta.rot[1] = mRigid.angPosition;
}

// Two sections: wheel fittings under WheelMask, then, unless the receiver controls this vehicle
// after its first update, braking and wheel spin state. The client reads as many wheel entries as
// its own data block has wheels, so both sides need the same block.
U32 WheeledVehicle::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   if (stream->writeFlag(mask & WheelMask))
      for (S32 i = 0; i < getWheelCount(); i++)
      {
         const Wheel& wheel = mWheel[i];
         if (stream->writeFlag(fitted(wheel)))
         {
            // Ids are sent as offsets from FirstDataBlockId in DataBlockIdBits bits; unpackUpdate
            // adds the offset back.
            stream->writeInt(S32(wheel.tire->getId()) - FirstDataBlockId, DataBlockIdBits);
            stream->writeInt(S32(wheel.spring->getId()) - FirstDataBlockId, DataBlockIdBits);
            stream->writeFlag(wheel.powered);
            stream->write(wheel.steering);
         }
      }

   // The controlling client predicts the vehicle from packet data, so after the initial update it
   // gets no spin state here.
   if (stream->writeFlag(getControllingClient() == static_cast<void*>(connection) &&
                         !(mask & InitialUpdateMask)))
      return retMask;
   stream->writeFlag(mBraking);
   if (stream->writeFlag(mask & PositionMask))
      for (S32 i = 0; i < getWheelCount(); i++)
      {
         const Wheel& wheel = mWheel[i];
         stream->write(wheel.avel);
         stream->write(wheel.Dy);
         stream->write(wheel.Dx);
      }
   return retMask;
}

void WheeledVehicle::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   // Stops if the parent already flagged the stream as bad.
   if (NetConnection::getLastError()[0]) return;

   if (stream->readFlag())
   {
      for (S32 i = 0; i < getWheelCount(); i++)
      {
         Wheel& wheel = mWheel[i];
         if (stream->readFlag())
         {
            const S32 tireId = stream->readInt(DataBlockIdBits) + FirstDataBlockId;
            const S32 springId = stream->readInt(DataBlockIdBits) + FirstDataBlockId;
            WheeledVehicleTire* tire =
                dynamic_cast<WheeledVehicleTire*>(SimDataBlock::findById(SimObjectId(tireId)));
            WheeledVehicleSpring* spring =
                dynamic_cast<WheeledVehicleSpring*>(SimDataBlock::findById(SimObjectId(springId)));
            // An id that names no tire or spring on the client is rejected; holds are refreshed
            // before returning because earlier wheels in this loop may already have changed.
            if (!tire || !spring)
            {
               NetConnection::setLastError("Invalid packet WheeledVehicle::unpackUpdate()");
               updateDataBlockHolds();
               return;
            }
            wheel.powered = stream->readFlag();
            // Steering arrives range-checked to plus or minus 1, the range setWheelSteering clamps
            // to.
            if (!readBounded(stream, &wheel.steering, 1.0f))
            {
               NetConnection::setLastError("Invalid packet (vehicle state).");
               updateDataBlockHolds();
               return;
            }
            // The tire shape instance is rebuilt only when the tire actually changes, so repeated
            // WheelMask updates keep the existing one.
            if (wheel.tire != tire)
            {
               wheel.tire = tire;
               makeTireInstance(wheel);
            }
            wheel.spring = spring;
         }
         else
         {
            // An unfitted flag clears both parts and the drawn tire.
            wheel.tire = nullptr;
            wheel.spring = nullptr;
            delete wheel.shapeInstance;
            wheel.shapeInstance = nullptr;
         }
      }
      updateDataBlockHolds();
   }

   // Set when this client controls the vehicle; its spin state comes from packet data instead.
   if (stream->readFlag()) return;
   mBraking = stream->readFlag();
   if (stream->readFlag())
      for (S32 i = 0; i < getWheelCount(); i++)
      {
         Wheel& wheel = mWheel[i];
         if (!readBounded(stream, &wheel.avel, MaxNetWheelState) ||
             !readBounded(stream, &wheel.Dy, MaxNetWheelState) ||
             !readBounded(stream, &wheel.Dx, MaxNetWheelState))
         {
            // The first out-of-range value stops reading; the connection error ends use of this
            // packet.
            NetConnection::setLastError("Invalid packet (vehicle state).");
            return;
         }
      }
}

// ---- script interface --------------------------------------------------------------------

ConsoleMethod(WheeledVehicle, setWheelSteering, bool, 4, 4,
              "obj.setWheelSteering(wheel#,float)Sets how much the wheel follows the steering, -1 to 1 "
              "(clamped; negative steers the other way, 0 not at all); false with a warning for a wheel "
              "number outside the vehicle's.")
{
   // atoi reads a non-number as 0, so a bad index string targets wheel 0.
   const S32 index = std::atoi(argv[2]);
   if (object->setWheelSteering(index, F32(std::atof(argv[3])))) return true;
   Con::warnf("setWheelSteering: wheel index out of bounds, vehicle has %d hubs", object->getWheelCount());
   return false;
}

ConsoleMethod(WheeledVehicle, setWheelPowered, bool, 4, 4,
              "obj.setWheelPowered(wheel#,bool)Sets whether the engine drives the wheel; false with a "
              "warning for a wheel number outside the vehicle's.")
{
   const S32 index = std::atoi(argv[2]);
   if (object->setWheelPowered(index, Platform::stringToBool(argv[3]))) return true;
   Con::warnf("setWheelPowered: wheel index out of bounds, vehicle has %d hubs", object->getWheelCount());
   return false;
}

ConsoleMethod(WheeledVehicle, setWheelTire, bool, 4, 4,
              "obj.setWheelTire(wheel#,tire)Gives the wheel the WheeledVehicleTire; false with a warning for "
              "a wheel number outside the vehicle's or a name that is no tyre. A wheel without a tyre and a "
              "spring does not hold the vehicle up.")
{
   // A name that is missing or names another class warns through warnMissingPart, with repeats in
   // one loop folded into one warning.
   SimObject* found = Sim::findObject(argv[3]);
   WheeledVehicleTire* tire = dynamic_cast<WheeledVehicleTire*>(found);
   if (!tire)
   {
      warnMissingPart("setWheelTire", object, argv[3], found, "WheeledVehicleTire");
      return false;
   }
   // The tire is checked before the index, so a bad name with a bad index warns only about the
   // name.
   if (object->setWheelTire(std::atoi(argv[2]), tire)) return true;
   Con::warnf("setWheelTire: wheel index out of bounds, vehicle has %d hubs", object->getWheelCount());
   return false;
}

ConsoleMethod(WheeledVehicle, setWheelSpring, bool, 4, 4,
              "obj.setWheelSpring(wheel#,spring)Gives the wheel the WheeledVehicleSpring; false with a "
              "warning for a wheel number outside the vehicle's or a name that is no spring. A wheel without "
              "a tyre and a spring does not hold the vehicle up.")
{
   // Same order as setWheelTire: the spring is checked first, then the wheel index.
   SimObject* found = Sim::findObject(argv[3]);
   WheeledVehicleSpring* spring = dynamic_cast<WheeledVehicleSpring*>(found);
   if (!spring)
   {
      warnMissingPart("setWheelSpring", object, argv[3], found, "WheeledVehicleSpring");
      return false;
   }
   if (object->setWheelSpring(std::atoi(argv[2]), spring)) return true;
   Con::warnf("setWheelSpring: wheel index out of bounds, vehicle has %d hubs", object->getWheelCount());
   return false;
}

ConsoleMethod(WheeledVehicle, getWheelCount, S32, 2, 2,
              "obj.getWheelCount()Returns how many wheels (hubs) the vehicle's shape has.")
{
   // Zero when the vehicle has no data block yet.
   return object->getWheelCount();
}
