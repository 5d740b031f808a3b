/*
 * Debris comes in two parts: DebrisData holds a kind's tuning, repairs out-of-range values in
 * onAdd, loads its shape on clients in preload and travels to clients in packData and unpackData.
 * Debris is one client-only piece that takes its lifetime, bounce count, spin and speed from the
 * block when added. Each frame advanceTime spins it, applies gravity or the terminal-speed limit,
 * casts a ray to bounce it off terrain, interiors and optionally water, and lays particles from
 * its trail emitters along the path. processTick deletes a piece whose lifetime has run out, and a
 * shared live counter caps how many exist at once.
 */
#include "game/fx/debris.h"

#include <cmath>
#include <cstdio>

#include "console/consoleTypes.h"
#include "collision/collision.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "game/fx/explosion.h"
#include "game/fx/particle.h"
#include "game/fx/particleEmitter.h"
#include "game/gameProcess.h"
#include "math/mMath.h"
#include "math/mathTypes.h"
#include "platform/platformGL.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "shapes/tsPartInstance.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(DebrisData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(
    DebrisData,
    "A kind of flying piece thrown out by explosions and destroyed shapes: its look, how it falls, bounces "
    "and spins, how long it lasts, the particle trails it leaves and the explosion it may end in. A "
    "piece bounces off terrain and buildings only (and water, with ignoreWater false); it flies "
    "through shapes.");
ImplementNetworkClass(Debris, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject,
                      0);
ConsoleClassDoc(Debris, "One piece of debris flying on a client. Explosions and shapes create them from a "
                        "DebrisData; a script rarely makes one itself. At most 1024 pieces fly at once on a "
                        "client; more are dropped, with one warning.");

IMPLEMENT_DATABLOCK_POINTER_TYPE(TypeDebrisDataPtr, DebrisData)

MRandomLCG gDebrisRandom(S32(0xDEADBEEF));

// True and out set when a data block of this type has the id; false when none does.
bool Sim::findDebrisData(SimObjectId id, DebrisData*& out)
{
   return findDataBlockOf(id, out);
}

namespace
{
// Unnamed or null objects give an empty string, so the result can go straight into a %s.
const char* nameOf(const SimObject* object)
{
   return object && object->getName() ? object->getName() : "";
}

// The id to send for a reference: the resolved object's, otherwise the id still waiting to be
// resolved.
S32 idOf(const SimObject* object, S32 id)
{
   return object ? S32(object->getId()) : id;
}

// A flag, then the id less DataBlockObjectIdFirst in 10 bits; ids below the first, 0 included,
// send only a false flag.
void writeRef(BitStream* stream, S32 id)
{
   if (stream->writeFlag(id >= S32(DataBlockObjectIdFirst)))
      stream->writeInt(id - DataBlockObjectIdFirst, 10);
}

// Reverses writeRef; a false flag reads as 0, meaning no block.
S32 readRef(BitStream* stream)
{
   return stream->readFlag() ? stream->readInt(10) + DataBlockObjectIdFirst : 0;
}

// Booleans go as a whole byte rather than one flag bit; packData and unpackData both use this
// pair, so their layouts match.
void writeByte(BitStream* stream, bool value)
{
   stream->write(U8(value ? 1 : 0));
}

bool readByte(BitStream* stream)
{
   U8 value = 0;
   stream->read(&value);
   return value != 0;
}
} // namespace

// ---- DebrisData ----------------------------------------------------------------------------

DebrisData::DebrisData()
    : velocity(0), velocityVariance(0), friction(0.2f), elasticity(0.3f), lifetime(3), lifetimeVariance(0),
      numBounces(0), bounceVariance(0), minSpinSpeed(0), maxSpinSpeed(0), render2D(false),
      explodeOnMaxBounce(false), staticOnMaxBounce(false), snapOnMaxBounce(false), fade(true),
      useRadiusMass(false), baseRadius(1), gravModifier(1), terminalVelocity(0), ignoreWater(true),
      textureName(nullptr), shapeName(nullptr), explosion(nullptr), explosionId(0)
{
   // Emitter slots start empty, with id 0 meaning that no id is waiting to be resolved.
   for (S32 i = 0; i < DDC_NUM_EMITTERS; i++)
   {
      emitterList[i] = nullptr;
      emitterIDList[i] = 0;
   }
}

// One function-local instance, built on first call and returned on every call; nothing here
// registers it with the Sim.
DebrisData* DebrisData::getDefault()
{
   static DebrisData sDefault;
   return &sDefault;
}

// Each field is bound by its offset into DebrisData; emitters spans DDC_NUM_EMITTERS consecutive
// slots.
void DebrisData::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Display");
   addField("texture", TypeFilename, Offset(textureName, DebrisData), 1, nullptr,
            "Picture drawn as a small square facing the camera when render2D is set.");
   addField("shapeFile", TypeFilename, Offset(shapeName, DebrisData), 1, nullptr,
            "Shape file (.dts) drawn as the piece; empty for none.");
   addField("render2D", TypeBool, Offset(render2D, DebrisData), 1, nullptr,
            "Also draw the texture as a square 0.1 units wide facing the camera at the piece's position.");
   endGroup("Display");
   addGroup("Datablocks", "The trails and explosion the piece uses.");
   addField("emitters", TypeParticleEmitterDataPtr, Offset(emitterList, DebrisData), DDC_NUM_EMITTERS,
            nullptr,
            "Up to two ParticleEmitterData trailing behind the piece; with useEmitterSizes the first gets "
            "particles 0.5 to 1.5 and the second 0 to 1 times the piece's size.");
   addField("explosion", TypeExplosionDataPtr, Offset(explosion, DebrisData), 1, nullptr,
            "ExplosionData played where the piece explodes (see explodeOnMaxBounce); empty for none.");
   endGroup("Datablocks");
   addGroup("Physical Properties");
   addField("elasticity", TypeF32, Offset(elasticity, DebrisData), 1, nullptr,
            "Share of its speed and spin the piece keeps at each bounce, -10 to 10; 0.3 loses most of it, 1 "
            "keeps it all.");
   addField("friction", TypeF32, Offset(friction, DebrisData), 1, nullptr,
            "Share of the speed along the surface the piece loses at each bounce, -10 to 10.");
   addField(
       "numBounces", TypeS32, Offset(numBounces, DebrisData), 1, nullptr,
       "Bounces after which the last-bounce behaviour (explode, stop, snap upright) applies, 0 to 10000.");
   addField("bounceVariance", TypeS32, Offset(bounceVariance, DebrisData), 1, nullptr,
            "Random spread of numBounces, plus or minus; at most numBounces.");
   addField("minSpinSpeed", TypeF32, Offset(minSpinSpeed, DebrisData), 1, nullptr,
            "Least tumbling speed of a piece in degrees per second, -10000 to 10000.");
   addField(
       "maxSpinSpeed", TypeF32, Offset(maxSpinSpeed, DebrisData), 1, nullptr,
       "Greatest tumbling speed of a piece in degrees per second, -10000 to 10000; not below minSpinSpeed.");
   addField("gravModifier", TypeF32, Offset(gravModifier, DebrisData), 1, nullptr,
            "Multiple of gravity (9.81 units/s per second downward) on the piece; 0 lets it fly straight.");
   addField("terminalVelocity", TypeF32, Offset(terminalVelocity, DebrisData), 1, nullptr,
            "Greatest speed of the piece in units per second; 0 for no limit.");
   addField("velocity", TypeF32, Offset(velocity, DebrisData), 1, nullptr,
            "Speed in units per second the piece is thrown at, in the direction it is given; 0 keeps the "
            "speed its creator gives.");
   addField("velocityVariance", TypeF32, Offset(velocityVariance, DebrisData), 1, nullptr,
            "Random spread of velocity in units per second, plus or minus; at most velocity.");
   addField("lifetime", TypeF32, Offset(lifetime, DebrisData), 1, nullptr,
            "Seconds the piece lasts, 0 to 1000.");
   addField("lifetimeVariance", TypeF32, Offset(lifetimeVariance, DebrisData), 1, nullptr,
            "Random spread of lifetime in seconds, at most lifetime; a piece lives from lifetime minus three "
            "times this to lifetime plus this.");
   addField("useRadiusMass", TypeBool, Offset(useRadiusMass, DebrisData), 1, nullptr,
            "Make pieces larger than baseRadius bounce and spin less, scaling elasticity, friction and spin "
            "by baseRadius over the piece's radius.");
   addField(
       "baseRadius", TypeF32, Offset(baseRadius, DebrisData), 1, nullptr,
       "Radius in units of a piece that useRadiusMass leaves unscaled; smaller pieces count as this size.");
   endGroup("Physical Properties");
   addGroup("Behavior", "What happens at the last bounce and at the end of the piece's life.");
   addField("explodeOnMaxBounce", TypeBool, Offset(explodeOnMaxBounce, DebrisData), 1, nullptr,
            "Play the explosion and remove the piece at its last bounce.");
   addField("staticOnMaxBounce", TypeBool, Offset(staticOnMaxBounce, DebrisData), 1, nullptr,
            "Stop the piece where it lies at its last bounce.");
   addField("snapOnMaxBounce", TypeBool, Offset(snapOnMaxBounce, DebrisData), 1, nullptr,
            "Set the piece level and upright at its last bounce.");
   addField("fade", TypeBool, Offset(fade, DebrisData), 1, nullptr,
            "Fade the piece out over the last second of its life; false removes it at once.");
   addField("ignoreWater", TypeBool, Offset(ignoreWater, DebrisData), 1, nullptr,
            "Let the piece fall through water surfaces; false bounces it off them.");
   endGroup("Behavior");
}

bool DebrisData::onAdd()
{
   if (!Parent::onAdd()) return false;
   const char* name = nameOf(this);
   // Only slots with no object but a received id are looked up; a failed lookup leaves the slot
   // null and logs an error, and onAdd still goes on.
   for (S32 i = 0; i < DDC_NUM_EMITTERS; i++)
      if (!emitterList[i] && emitterIDList[i] != 0 &&
          !Sim::findParticleEmitterData(SimObjectId(emitterIDList[i]), emitterList[i]))
         Con::errorf("DebrisData::onAdd: Invalid packet, bad datablockId(emitter): 0x%x",
                     U32(emitterIDList[i]));
   if (!explosion && explosionId != 0 && !Sim::findExplosionData(SimObjectId(explosionId), explosion))
      Con::errorf("DebrisData::onAdd: Invalid packet, bad datablockId(explosion): 0x%x", U32(explosionId));

   // A server's name must stay inside the resource tree.
   if (textureName && textureName[0] && ResourceManager::isSafeFileName(textureName))
      texture.set(textureName, HeldMipTexture, false);
   else
      texture = TextureRef();

   // Written as "not inside": NaN fails every comparison and would pass a
   // test for "outside".
   const auto inside = [](F32 value, F32 low, F32 high) { return value >= low && value <= high; };
   // Each check below logs a warning and puts a replacement value in place of a bad one; the block
   // is still added.
   if (!inside(velocity, -10000, 10000))
   {
      Con::warnf("DebrisData(%s)::onAdd: velocity invalid", name);
      velocity = 0;
   }
   if (!inside(gravModifier, -10000, 10000))
   {
      Con::warnf("DebrisData(%s)::onAdd: gravModifier invalid", name);
      gravModifier = 1;
   }
   if (!inside(terminalVelocity, -10000, 10000))
   {
      Con::warnf("DebrisData(%s)::onAdd: terminalVelocity invalid", name);
      terminalVelocity = 0;
   }
   if (!inside(baseRadius, 0, 10000))
   {
      Con::warnf("DebrisData(%s)::onAdd: baseRadius invalid", name);
      baseRadius = 1;
   }
   // Runs after velocity has been repaired, so the bound is the final speed; e.g. velocity 5 with
   // variance 8 sets the variance to 5.
   if (!(velocityVariance <= velocity))
   {
      Con::warnf("DebrisData(%s)::onAdd: velocityVariance invalid", name);
      velocityVariance = velocity;
   }
   if (!inside(friction, -10, 10))
   {
      Con::warnf("DebrisData(%s)::onAdd: friction invalid", name);
      friction = 0.2f;
   }
   if (!inside(elasticity, -10, 10))
   {
      Con::warnf("DebrisData(%s)::onAdd: elasticity invalid", name);
      elasticity = 0.2f;
   }
   if (!inside(lifetime, 0, 1000))
   {
      Con::warnf("DebrisData(%s)::onAdd: lifetime invalid", name);
      lifetime = 3;
   }
   // The bound is the already repaired lifetime; e.g. lifetime 2 with variance 3 sets the variance
   // to 0.
   if (!inside(lifetimeVariance, 0, lifetime))
   {
      Con::warnf("DebrisData(%s)::onAdd: lifetimeVariance invalid", name);
      lifetimeVariance = 0;
   }
   if (numBounces > 10000)
   {
      Con::warnf("DebrisData(%s)::onAdd: numBounces invalid", name);
      numBounces = 3;
   }
   // Compared against numBounces after its own repair.
   if (bounceVariance > numBounces)
   {
      Con::warnf("DebrisData(%s)::onAdd: bounceVariance invalid", name);
      bounceVariance = 0;
   }
   // The maximum first: the minimum is then set below a valid maximum.
   if (!inside(maxSpinSpeed, -10000, 10000))
   {
      Con::warnf("DebrisData(%s)::onAdd: maxSpinSpeed invalid", name);
      maxSpinSpeed = 0;
   }
   // E.g. maximum 0 with minimum 5 sets the minimum to -1.
   if (!inside(minSpinSpeed, -10000, 10000) || !(minSpinSpeed <= maxSpinSpeed))
   {
      Con::warnf("DebrisData(%s)::onAdd: minSpinSpeed invalid", name);
      minSpinSpeed = maxSpinSpeed - 1;
   }
   return true;
}

bool DebrisData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   // Only clients load the shape; a missing name or a shape that is already loaded needs no work.
   if (server || !shapeName || !shapeName[0] || !shape.isNull()) return true;
   // A server's name must stay inside the resource tree.
   if (gResourceManager && ResourceManager::isSafeFileName(shapeName))
      shape = gResourceManager->load(shapeName);
   // A failed load, including a refused name, writes the message into errorBuffer and fails the
   // preload.
   if (shape.isNull())
   {
      std::snprintf(errorBuffer, PreloadErrorBufferSize, "DebrisData::load: Couldn't load shape \"%s\"",
                    static_cast<const char*>(shapeName));
      return false;
   }
   TSShapeInstance* instance = new TSShapeInstance(shape, true);
   delete instance;
   return true;
}

// Field order here must match unpackData exactly; the stream carries no field names.
void DebrisData::packData(BitStream* stream)
{
   Parent::packData(stream);
   stream->write(elasticity);
   stream->write(friction);
   stream->write(numBounces);
   stream->write(bounceVariance);
   stream->write(minSpinSpeed);
   stream->write(maxSpinSpeed);
   writeByte(stream, render2D);
   writeByte(stream, explodeOnMaxBounce);
   writeByte(stream, staticOnMaxBounce);
   writeByte(stream, snapOnMaxBounce);
   stream->write(lifetime);
   stream->write(lifetimeVariance);
   stream->write(minSpinSpeed);
   stream->write(maxSpinSpeed);
   stream->write(velocity);
   stream->write(velocityVariance);
   writeByte(stream, fade);
   writeByte(stream, useRadiusMass);
   stream->write(baseRadius);
   stream->write(gravModifier);
   stream->write(terminalVelocity);
   writeByte(stream, ignoreWater);
   // Null names travel as empty strings.
   stream->writeString(textureName ? textureName : "");
   stream->writeString(shapeName ? shapeName : "");
   // A reference is sent as its object's id or, while still unresolved, the id it is waiting for,
   // so a block forwards ids it has not yet resolved.
   for (S32 i = 0; i < DDC_NUM_EMITTERS; i++)
      writeRef(stream, idOf(emitterList[i], emitterIDList[i]));
   writeRef(stream, idOf(explosion, explosionId));
}

// References arrive only as ids; onAdd turns them into objects once the blocks exist.
void DebrisData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   stream->read(&elasticity);
   stream->read(&friction);
   stream->read(&numBounces);
   stream->read(&bounceVariance);
   stream->read(&minSpinSpeed);
   stream->read(&maxSpinSpeed);
   render2D = readByte(stream);
   explodeOnMaxBounce = readByte(stream);
   staticOnMaxBounce = readByte(stream);
   snapOnMaxBounce = readByte(stream);
   stream->read(&lifetime);
   stream->read(&lifetimeVariance);
   stream->read(&minSpinSpeed);
   stream->read(&maxSpinSpeed);
   stream->read(&velocity);
   stream->read(&velocityVariance);
   fade = readByte(stream);
   useRadiusMass = readByte(stream);
   stream->read(&baseRadius);
   stream->read(&gravModifier);
   stream->read(&terminalVelocity);
   ignoreWater = readByte(stream);
   char name[256];
   // Unsafe names are kept and refused later like missing files.
   stream->readString(name);
   // Interned in the string table so the names outlive the local buffer.
   textureName = gStringTable->insert(name);
   stream->readString(name);
   shapeName = gStringTable->insert(name);
   for (S32 i = 0; i < DDC_NUM_EMITTERS; i++)
      emitterIDList[i] = readRef(stream);
   explosionId = readRef(stream);
}

// ---- Debris --------------------------------------------------------------------------------

U32 Debris::sLiveCount = 0;
// Set by the first dropped piece so the warning prints once; cleared when the live count returns
// to zero.
bool Debris::sWarned = false;

// These defaults hold only until onAdd: the random 1 to 10 second lifetime, for one, is replaced
// from the data block.
Debris::Debris()
    : mDebrisData(nullptr), mNumBounces(0), mSize(2), mLastPos(0, 0, 0), mVelocity(0, 0, 4),
      mLifetime(gDebrisRandom.randF(1, 10)), mElapsedTime(0), mShapeInstance(nullptr), mPart(nullptr),
      mInitialTrans(true), mRotAngles(0, 0, 0), mRadius(0.2f), mStatic(false), mElasticity(0.3f),
      mFriction(0.2f), mCounted(false)
{
   mTypeMask |= TypeMasks::DebrisObjectType;
   // Pieces are never ghosted; each client makes and simulates its own.
   clearNetFlags(Ghostable);
   for (S32 i = 0; i < DebrisData::DDC_NUM_EMITTERS; i++)
      mEmitterList[i] = nullptr;
}

// Frees the shape instance from onAdd, and releases the part the way onRemove does when the piece
// is destroyed while mPart is still set.
Debris::~Debris()
{
   delete mShapeInstance;
   mShapeInstance = nullptr;
   if (mPart)
   {
      // Not registered: the part's reference is still held here.
      TSShapeInstance* instance = mPart->getInstance();
      delete mPart;
      mPart = nullptr;
      // The part's instance may be shared; it is deleted only when this drops the last reference.
      if (instance && instance->decRefCount() == 0) delete instance;
   }
}

void Debris::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Misc");
   addField("lifetime", TypeF32, Offset(mLifetime, Debris), 1, nullptr,
            "Seconds the piece has left; replaced from its DebrisData when the piece is added.");
   endGroup("Misc");
}

// At MaxLiveDebris live pieces every further piece is refused.
bool Debris::hasRoom()
{
   if (sLiveCount < MaxLiveDebris) return true;
   if (!sWarned) Con::warnf("Debris: more than %d live pieces; dropping the rest", S32(MaxLiveDebris));
   sWarned = true;
   return false;
}

// Always succeeds; onAdd may later rescale the speed while keeping this direction.
bool Debris::init(const Point3F& position, const Point3F& velocity)
{
   setPosition(position);
   mVelocity = velocity;
   return true;
}

// Takes one reference on the part's shape instance; setting the same part again takes no second
// one. The piece deletes the part in onRemove or its destructor.
void Debris::setPart(TSShapePart* part)
{
   if (mPart == part) return;
   if (part && part->getInstance()) part->getInstance()->incRefCount();
   mPart = part;
}

bool Debris::onNewDataBlock(GameBaseData* dataBlock)
{
   DebrisData* data = dynamic_cast<DebrisData*>(dataBlock);
   // A block that is not a DebrisData is refused before the parent class sees it.
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mDebrisData = data;
   // The default block has no script side.
   if (data->isProperlyAdded()) scriptOnNewDataBlock();
   return true;
}

bool Debris::onAdd()
{
   NetConnection* connection = NetConnection::getConnectionToServer();
   // Needs a connection to a server, so a piece exists only on a client.
   if (!connection) return false;
   if (!hasRoom()) return false;
   if (!Parent::onAdd()) return false;
   mDebrisData = dynamic_cast<DebrisData*>(mDataBlock);
   if (!mDebrisData) return false;
   // The live count rises only after every check has passed; mCounted makes onRemove lower it
   // exactly once.
   sLiveCount++;
   mCounted = true;

   // E.g. lifetime 3 and variance 1: a random value of 0 gives 0 s, 0.5 gives 2 s, and 1 gives 4
   // s.
   mLifetime = mDebrisData->lifetime + mDebrisData->lifetimeVariance * (4 * gDebrisRandom.randF() - 3);

   for (S32 i = 0; i < DebrisData::DDC_NUM_EMITTERS; i++)
   {
      if (!mDebrisData->emitterList[i]) continue;
      ParticleEmitter* emitter = new ParticleEmitter;
      emitter->setDataBlock(mDebrisData->emitterList[i]);
      // An emitter that fails to register is deleted and its slot stays empty.
      if (!emitter->registerObject())
      {
         Con::warnf("Could not register emitter for particle of class: %s", nameOf(mDebrisData));
         delete emitter;
         continue;
      }
      // Four particle sizes for each emitter; with mSize 2 the first gets 1, 2, 3, 3 and the
      // second 0, 1, 2, 2.
      const F32 first[4] = {0.5f * mSize, 1.0f * mSize, 1.5f * mSize, 1.5f * mSize};
      const F32 second[4] = {0.0f, 0.5f * mSize, 1.0f * mSize, 1.0f * mSize};
      emitter->setSizes(i == 0 ? first : second);
      mEmitterList[i] = emitter;
   }

   const S32 spread = S32(mDebrisData->bounceVariance);
   mNumBounces = S32(mDebrisData->numBounces);
   // E.g. 3 bounces with spread 1: the remainder is 0 to 2, less 1, so the piece gets 2 to 4
   // bounces.
   if (spread > 0) mNumBounces += S32(gDebrisRandom.nextInt() % U32(2 * spread + 1)) - spread;

   const F32 minSpin = mDebrisData->minSpinSpeed;
   const F32 spinRange = mDebrisData->maxSpinSpeed - minSpin;
   const F32 r1 = gDebrisRandom.randF();
   const F32 r2 = gDebrisRandom.randF();
   const F32 r3 = gDebrisRandom.randF();
   // E.g. spin range 100 to 200 with random values 0.5, 0.5, 0: x spins at 150 degrees/s, y not at
   // all, and z at 0.1 × 150 = 15 degrees/s.
   mRotAngles.set(minSpin + r1 * spinRange, 0, (0.1f + 0.4f * r3) * (minSpin + r2 * spinRange));

   mElasticity = mDebrisData->elasticity;
   mFriction = mDebrisData->friction;

   // The box starts at ±1, is replaced by the shape's bounds, and is replaced again by the part's
   // bounds when there is a part, which also sets the radius to half the part's.
   mObjectBox.min.set(-1, -1, -1);
   mObjectBox.max.set(1, 1, 1);
   if (!mDebrisData->shape.isNull())
   {
      mObjectBox = mDebrisData->shape->bounds;
      mShapeInstance = new TSShapeInstance(mDebrisData->shape, true);
   }
   if (mPart)
   {
      mRadius = mPart->getRadius() * 0.5f;
      mObjectBox = mPart->getBounds();
   }
   resetWorldBox();
   mInitialTrans = getTransform();

   // Only the direction given in init is kept; e.g. velocity 10 with variance 2 throws the piece
   // at 8 to 12 units/s. A near-zero velocity is left as it is.
   if (mDebrisData->velocity != 0)
   {
      const F32 speed =
          mDebrisData->velocity + (2 * gDebrisRandom.randF() - 1) * mDebrisData->velocityVariance;
      if (mVelocity.len() > 0.0001f)
      {
         mVelocity.normalize();
         mVelocity *= speed;
      }
   }

   // E.g. baseRadius 1 and radius 2: the factor is 0.5, halving elasticity, friction and spin; a
   // radius of 0.2 is raised to 1, so the factor is 1.
   if (mDebrisData->useRadiusMass)
   {
      if (mRadius < mDebrisData->baseRadius) mRadius = mDebrisData->baseRadius;
      const F32 factor = mDebrisData->baseRadius / mRadius;
      mElasticity *= factor;
      mFriction *= factor;
      mRotAngles *= factor;
   }

   // Joins the client container (where bounce casts its rays), the scene graph if there is one,
   // and the client process list ahead of its current head, then the server connection.
   gClientContainer.addObject(this);
   if (gClientSceneGraph) gClientSceneGraph->addObjectToScene(this);
   linkProcessBefore(gClientProcessList.getHead());
   connection->addObject(this);
   return true;
}

void Debris::onRemove()
{
   for (S32 i = 0; i < DebrisData::DDC_NUM_EMITTERS; i++)
      if (mEmitterList[i])
      {
         // Emitters are not deleted at once but left to go once empty, so their particles remain
         // after the piece is gone.
         mEmitterList[i]->deleteWhenEmpty();
         mEmitterList[i] = nullptr;
      }
   if (mPart)
   {
      TSShapeInstance* instance = mPart->getInstance();
      delete mPart;
      mPart = nullptr;
      if (instance && instance->decRefCount() == 0) delete instance;
   }
   if (mCounted)
   {
      mCounted = false;
      // Dropping back to zero live pieces lets the next overflow warn again.
      if (--sLiveCount == 0) sWarned = false;
   }
   removeFromScene();
   Parent::onRemove();
}

ParticleEmitter* Debris::getEmitter(U32 slot) const
{
   // An out-of-range slot gives null.
   return slot < DebrisData::DDC_NUM_EMITTERS ? mEmitterList[slot].getObject() : nullptr;
}

F32 Debris::getAlpha() const
{
   // With fade on, the last second fades linearly, e.g. 0.25 s left gives alpha 0.25; with fade
   // off, alpha stays 1.
   if (mDebrisData && mDebrisData->fade && mLifetime < 1.0f) return mLifetime < 0 ? 0 : mLifetime;
   return 1.0f;
}

void Debris::processTick(const Move* move)
{
   Parent::processTick(move);
   // The world transform follows the render transform that advanceTime moves each frame.
   setWorldTransform(getRenderTransform());
   // Deletion happens only here on a tick; advanceTime just stops lifetime at 0.
   if (mLifetime <= 0) deleteObject();
}

void Debris::advanceTime(F32 dt)
{
   if (!mDebrisData) return;
   mElapsedTime += dt;
   mLifetime -= dt;
   if (mLifetime <= 0)
   {
      mLifetime = 0;
      return;
   }
   // Taken before moving so the emitters cover the path travelled this frame.
   mLastPos = getRenderPosition();

   if (!mStatic)
   {
      const F32 toRad = M_PI_F / 180.0f;
      MatrixF spin;
      // Spin rates are in degrees/s; e.g. 180 on x over 0.5 s turns the piece a quarter turn, and
      // the saved position is put back so only its orientation changes.
      spin.set(Point3F(mRotAngles.x * dt * toRad, mRotAngles.y * dt * toRad, mRotAngles.z * dt * toRad));
      MatrixF turned = getRenderTransform();
      const Point3F keep = turned.getPosition();
      turned.mul(spin);
      turned.setPosition(keep);
      setRenderTransform(turned);

      const F32 terminal = mDebrisData->terminalVelocity;
      // Above the terminal speed the velocity is cut to that speed, and gravity is skipped for
      // that frame.
      if (terminal > 0.0001f && mVelocity.len() > terminal)
      {
         mVelocity.normalize();
         mVelocity *= terminal;
      }
      else
         mVelocity.z += mDebrisData->gravModifier * -9.81f * dt;

      const Point3F newPos = getRenderPosition() + mVelocity * dt;
      if (bounce(newPos, dt))
      {
         // The count keeps falling, so every bounce from the last one on repeats the last-bounce
         // behaviour; with a count of 0 the first bounce does. Exploding sets lifetime to 0, so
         // the next tick deletes the piece.
         if (--mNumBounces <= 0)
         {
            if (mDebrisData->explodeOnMaxBounce)
            {
               explode();
               mLifetime = 0;
            }
            // The forward axis is flattened to horizontal (+y if it was vertical), right is
            // forward × up, and the piece is raised 0.1 above its position.
            if (mDebrisData->snapOnMaxBounce)
            {
               MatrixF upright = getRenderTransform();
               Point3F forward;
               upright.getColumn(1, &forward);
               forward.z = 0;
               if (forward.len() > 0.0001f)
                  forward.normalize();
               else
                  forward.set(0, 1, 0);
               const Point3F up(0, 0, 1);
               Point3F right = mCross(forward, up);
               MatrixF level(true);
               level.setColumn(0, right);
               level.setColumn(1, forward);
               level.setColumn(2, up);
               level.setPosition(getRenderPosition() + Point3F(0, 0, 0.1f));
               setRenderTransform(level);
            }
            // A static piece no longer spins or moves, but its emitters keep running until its
            // life ends.
            if (mDebrisData->staticOnMaxBounce) mStatic = true;
         }
      }
      else
      {
         MatrixF moved = getRenderTransform();
         moved.setPosition(newPos);
         setRenderTransform(moved);
      }
   }

   // Particles are emitted along the direction opposite to the motion, or +z when the piece is
   // still.
   Point3F axis = -mVelocity;
   if (axis.len() > 0)
      axis.normalize();
   else
      axis.set(0, 0, 1);
   const Point3F position = getRenderPosition();
   // dt is passed in milliseconds, e.g. 0.033 s as 33.
   for (ParticleEmitter* emitter : mEmitterList)
      if (emitter) emitter->emitParticlesBetween(mLastPos, position, axis, Point3F(0, 0, 0), U32(dt * 1000));
}

bool Debris::bounce(const Point3F& newPosition, F32 dt)
{
   const Point3F position = getRenderPosition();
   const Point3F d = newPosition - position;
   const F32 length = d.len();
   if (length == 0) return false;
   const Point3F dir = d / length;
   // The ray reaches the radius past the new position, so the piece's surface, not its centre,
   // meets walls; no movement or no hit means no bounce.
   const Point3F end = newPosition + dir * mRadius;
   U32 mask = TypeMasks::TerrainObjectType | TypeMasks::InteriorObjectType;
   if (!mDebrisData->ignoreWater) mask |= TypeMasks::WaterObjectType;
   RayInfo info;
   if (!gClientContainer.castRay(position, end, mask, &info)) return false;

   const Point3F n = info.normal;
   // Reflects the velocity off the surface, removes the friction share of its part along the
   // surface, then scales by elasticity; e.g. (0, 0, -10) off level ground with elasticity 0.5
   // becomes (0, 0, 5).
   mVelocity -= n * (2 * mDot(mVelocity, n));
   mVelocity -= (mVelocity - n * mDot(mVelocity, n)) * mFriction;
   mVelocity *= mElasticity;
   const F32 rayLength = (end - position).len();
   MatrixF moved = getRenderTransform();
   moved.setPosition(position + dir * (info.t * length / rayLength) + mVelocity * dt);
   setRenderTransform(moved);
   // Spin loses the same share as speed at every bounce.
   mRotAngles *= mElasticity;
   return true;
}

void Debris::explode()
{
   // Without an explosion block nothing is played; the explosion is placed at the piece and faces
   // +z, and one that fails to register is deleted.
   if (!mDebrisData->explosion) return;
   const Point3F position = getRenderPosition();
   Explosion* explosion = new Explosion;
   explosion->setDataBlock(mDebrisData->explosion);
   MatrixF transform(true);
   transform.setPosition(position);
   explosion->setWorldTransform(transform);
   explosion->setInitialState(position, Point3F(0, 0, 1));
   if (!explosion->registerObject()) delete explosion;
}

bool Debris::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // One image per scene pass: a second call with the same state and key adds nothing.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (!state->isObjectRendered(this)) return false;
   // With no shape, no part and no 2D square there is nothing to draw, so no image is made.
   if (!mShapeInstance && !mPart && !(mDebrisData && mDebrisData->render2D)) return false;
   const Point3F camera = state->getCameraPosition();
   const F32 dist = (getRenderPosition() - camera).len();
   const Point3F& scale = getScale();
   F32 largest = scale.x > scale.y ? scale.x : scale.y;
   if (scale.z > largest) largest = scale.z;
   // Detail is chosen by distance divided by the largest scale axis; e.g. 20 units at scale 2
   // picks the detail for 10.
   const F32 invScale = largest > 0 ? 1.0f / largest : 1.0f;
   if (mPart)
      mPart->selectCurrentDetail(dist * invScale);
   else if (mShapeInstance)
      mShapeInstance->selectCurrentDetail(dist * invScale);
   SceneRenderImage* image = new SceneRenderImage;
   image->object = this;
   // Translucent images sorted by a reference point let the fade blend over what is behind the
   // piece.
   image->translucent = true;
   image->sortType = SceneRenderImage::SortByPoint;
   state->setImageRefPoint(this, image);
   state->insertRenderImage(image);
   // Returns false on every path.
   return false;
}

void Debris::renderObject(SceneState* state, SceneRenderImage*)
{
   if (!mDebrisData) return;
   const F32 alpha = getAlpha();
   // The viewport and both matrix stacks are saved here and restored at the end, so the caller's
   // state is unchanged.
   GLint viewport[4];
   glGetIntegerv(GL_VIEWPORT, viewport);
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();

   // A shape is drawn only when a detail level was selected (index 0 or above), and a part is
   // drawn in place of the whole shape.
   const bool shapeDetail =
       mPart ? mPart->getCurrentDetail() >= 0 : (mShapeInstance && mShapeInstance->getCurrentDetail() >= 0);
   if (shapeDetail)
   {
      glPushMatrix();
      MatrixF render = getRenderTransform();
      dglMultMatrix(render);
      glScalef(getScale().x, getScale().y, getScale().z);
      const Point3F camera = state->getCameraPosition();
      const Point3F position = getRenderPosition();
      // Fog comes from the distance to the camera and the height difference.
      const F32 fog = state->getHazeAndFog((position - camera).len(), position.z - camera.z);
      TSShapeInstance::setupFog(fog, state->getFogColor());
      if (mPart)
      {
         if (TSShapeInstance* instance = mPart->getInstance()) instance->setAlphaAlways(alpha);
         mPart->render(mPart->getCurrentDetail());
      }
      else
      {
         mShapeInstance->setAlphaAlways(alpha);
         mShapeInstance->animate();
         mShapeInstance->render();
      }
      glPopMatrix();
   }

   if (mDebrisData->render2D)
   {
      // A camera-facing square: the view's right and up rows (row 1 is the
      // view direction) span it around the point.
      MatrixF modelview;
      dglGetModelview(modelview);
      Point3F right, up;
      modelview.getRow(0, &right);
      modelview.getRow(2, &up);
      // A half-size of 0.05 gives a square 0.1 units wide.
      const F32 half = 0.05f;
      right *= half;
      up *= half;
      const Point3F p = getRenderPosition();
      glBindTexture(GL_TEXTURE_2D, mDebrisData->texture.getGLName());
      glEnable(GL_TEXTURE_2D);
      glColor4f(1, 1, 1, 1);
      glDisable(GL_CULL_FACE);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glBegin(GL_QUADS);
      glTexCoord2f(0, 0);
      glVertex3f(p.x - right.x - up.x, p.y - right.y - up.y, p.z - right.z - up.z);
      glTexCoord2f(1, 0);
      glVertex3f(p.x + right.x - up.x, p.y + right.y - up.y, p.z + right.z - up.z);
      glTexCoord2f(1, 1);
      glVertex3f(p.x + right.x + up.x, p.y + right.y + up.y, p.z + right.z + up.z);
      glTexCoord2f(0, 1);
      glVertex3f(p.x - right.x + up.x, p.y - right.y + up.y, p.z - right.z + up.z);
      glEnd();
      // Texture, blend and texture-environment state are put back after the square.
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_BLEND);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   }

   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

ConsoleMethod(
    Debris, init, bool, 4, 4,
    "(Point3F position, Point3F velocity)Set this piece of debris at the given position with the given "
    "velocity.")
{
   Point3F position(0, 0, 0);
   Point3F velocity(0, 0, 0);
   // Each argument is "x y z"; components that do not parse stay 0, and the method returns true
   // regardless.
   std::sscanf(argv[2], "%g %g %g", &position.x, &position.y, &position.z);
   std::sscanf(argv[3], "%g %g %g", &velocity.x, &velocity.y, &velocity.z);
   object->init(position, velocity);
   return true;
}
