/*
 * Defines explosion settings and the client-side object that plays them. ExplosionData fields are
 * clamped to legal ranges in onAdd and quantized by packData into the exact bit layout unpackData
 * reads back. A client's ExplosionData then resolves the ids it received in its own onAdd, and
 * preload loads the shape. An Explosion is created by ExplosionMessageEvent::process, by
 * spawnSubExplosions or by other effects. Its onAdd applies the live-count and depth caps, draws
 * its delay and lifetime, and explodes at once or on a later tick; processTick removes it when its
 * time runs out. advanceTime drives the emitters and animation, while renderObject and
 * registerLights blend the key sizes and the light over lifeFraction.
 */
#include "game/fx/explosion.h"

#include <cmath>
#include <cstdio>

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "console/consoleTypes.h"
#include "collision/collision.h"
#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "game/fx/cameraFXMgr.h"
#include "game/fx/debris.h"
#include "game/fx/particle.h"
#include "game/fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "game/shapeBase/shapeBase.h"
#include "math/mMath.h"
#include "math/mRandom.h"
#include "math/mathTypes.h"
#include "math/mathUtils.h"
#include "platform/platformGL.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(ExplosionData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(ExplosionData,
                "What an explosion shows and does on each client: an animated shape, a sound, particle "
                "bursts and emitters, debris, sub-explosions, a flash of light and a camera shake. "
                "Projectiles, shapes and splashes name one; SpawnExplosion plays one.");
// The direction argument is 0, and the constructor clears Ghostable, so an Explosion is made
// locally on each client and is never sent as a ghost.
ImplementNetworkClass(Explosion, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(Explosion,
                "One explosion playing on a client, made from an ExplosionData by projectiles, debris, "
                "splashes or SpawnExplosion; it removes itself when its lifetime is over. At most 256 "
                "play at once on a client and sub-explosions nest at most 8 deep; more are dropped, with "
                "one warning.");
// Events of this class travel only from server to client, which is where process builds the
// Explosion.
ImplementNetworkClass(ExplosionMessageEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirServerToClient);
ConsoleClassDoc(ExplosionMessageEvent,
                "The message by which the server tells a client to play an ExplosionData at a point; "
                "SpawnExplosion sends one to every client, and demo recordings keep it.");

IMPLEMENT_DATABLOCK_POINTER_TYPE(TypeExplosionDataPtr, ExplosionData)

bool Sim::findExplosionData(SimObjectId id, ExplosionData*& out)
{
   // Used by ExplosionData::onAdd to resolve sub-explosion ids, and by
   // ExplosionMessageEvent::unpack to resolve the received block id.
   return findDataBlockOf(id, out);
}

namespace
{
const char* nameOf(const SimObject* object)
{
   // Gives an empty string for a null or unnamed object, so the %s in warnings never receives a
   // null pointer.
   return object && object->getName() ? object->getName() : "";
}

// value +- spread from the explosion generator, the remainder taken unsigned.
S32 randomSpread(S32 value, S32 spread)
{
   // A spread of zero or less returns the value without drawing from effectRandom, so later draws
   // in the sequence are not shifted. Example: value 100 with spread 20 takes r % 41, giving
   // 0..40, and subtracting 20 yields 80..120. Results can be negative: callers clamp the
   // lifetime, and launchDebris throws nothing for a negative count.
   if (spread <= 0) return value;
   const U32 r = effectRandom.nextInt();
   return value + S32(r % U32(2 * spread + 1)) - spread;
}

S32 idOf(const SimObject* object, S32 id)
{
   // Prefers the resolved object's id and falls back to the raw id kept by unpackData, so a block
   // can be repacked before its references resolve.
   return object ? S32(object->getId()) : id;
}

void writeRef(BitStream* stream, S32 id)
{
   // Ids below DataBlockObjectIdFirst, including 0 for none, send just a cleared flag. Other ids
   // are sent as their offset from DataBlockObjectIdFirst in 10 bits.
   if (stream->writeFlag(id >= S32(DataBlockObjectIdFirst)))
      stream->writeInt(id - DataBlockObjectIdFirst, 10);
}

S32 readRef(BitStream* stream)
{
   // A cleared flag reads back as 0, which the onAdd resolve loops treat as no reference.
   return stream->readFlag() ? stream->readInt(10) + DataBlockObjectIdFirst : 0;
}

// Non-negative integer limited to what bitCount bits hold.
S32 clampBits(F32 value, S32 bitCount)
{
   // Truncates toward zero and clamps. With bitCount 8 the maximum is 255, so 300 sends 255, -5
   // sends 0, and 12.7 sends 12. Building the limit in S64 keeps the shift from overflowing.
   const F32 max = F32((S64(1) << bitCount) - 1);
   return S32(value < 0 ? 0 : (value > max ? max : value));
}

F32 clampUnit(F32 value)
{
   // Clamps into 0..1, the range writeUnitFloat accepts.
   return value < 0 ? 0 : (value > 1 ? 1 : value);
}

// The collision-on guard of the coverage test: every return re-enables.
class CollisionOff
{
public:
   // Disables the object's collision for the lifetime of the guard, so rays cast past the target
   // are not stopped by the target itself.
   explicit CollisionOff(SceneObject* object) : mObject(object) { mObject->disableCollision(); }
   ~CollisionOff() { mObject->enableCollision(); }
   // Copying is deleted so that enableCollision cannot run twice for one disable.
   CollisionOff(const CollisionOff&) = delete;
   CollisionOff& operator=(const CollisionOff&) = delete;

private:
   SceneObject* mObject;
};
} // namespace

// ---- ExplosionData -------------------------------------------------------------------------

ExplosionData::ExplosionData()
    : dtsFileName(nullptr), soundProfile(nullptr), faceViewer(false), particleEmitter(nullptr),
      particleDensity(10), particleRadius(1), explosionScale(1, 1, 1), playSpeed(1), debrisThetaMin(0),
      debrisThetaMax(90), debrisPhiMin(0), debrisPhiMax(360), debrisNum(1), debrisNumVariance(0),
      debrisVelocity(2), debrisVelocityVariance(0), delayMS(0), delayVariance(0), lifetimeMS(1000),
      lifetimeVariance(0), offset(0), shakeCamera(false), camShakeFreq(10, 10, 10), camShakeAmp(1, 1, 1),
      camShakeDuration(1.5f), camShakeRadius(10), camShakeFalloff(10), lightStartRadius(0), lightEndRadius(0),
      lightStartColor(1, 1, 1, 1), lightEndColor(1, 1, 1, 1), soundProfileId(0), particleEmitterId(0),
      explosionAnimation(-1)
{
   // Pointers and ids start empty. onAdd only resolves a slot whose pointer is null and whose id
   // is non-zero.
   for (S32 i = 0; i < EC_NUM_EMITTERS; i++)
   {
      emitterList[i] = nullptr;
      emitterIDList[i] = 0;
   }
   for (S32 i = 0; i < EC_NUM_DEBRIS_TYPES; i++)
   {
      debrisList[i] = nullptr;
      debrisIDList[i] = 0;
   }
   for (S32 i = 0; i < EC_MAX_SUB_EXPLOSIONS; i++)
   {
      explosionList[i] = nullptr;
      explosionIDList[i] = 0;
   }
   // With these defaults keyCount stops at times[1], which is 1, so only two keys are packed;
   // sizes all start at unit scale.
   times[0] = 0;
   times[1] = times[2] = times[3] = 1;
   for (S32 i = 0; i < EC_NUM_TIME_KEYS; i++)
      sizes[i].set(1, 1, 1);
}

void ExplosionData::initPersistFields()
{
   Parent::initPersistFields();
   addField("explosionShape", TypeFilename, Offset(dtsFileName, ExplosionData), 1, nullptr,
            "Shape file (.dts) shown at the explosion; its 'ambient' sequence plays once and then sets how "
            "long the explosion lasts. Empty for none.");
   addField("soundProfile", TypeAudioProfilePtr, Offset(soundProfile, ExplosionData), 1, nullptr,
            "AudioProfile played where the explosion goes off.");
   addField("faceViewer", TypeBool, Offset(faceViewer, ExplosionData), 1, nullptr,
            "Turn the shape to face the camera, at a random angle, instead of along the surface the "
            "explosion hit.");
   addField("particleEmitter", TypeParticleEmitterDataPtr, Offset(particleEmitter, ExplosionData), 1, nullptr,
            "ParticleEmitterData whose particles are thrown out in one burst when the explosion goes off.");
   addField("particleDensity", TypeS32, Offset(particleDensity, ExplosionData), 1, nullptr,
            "Number of particles in the burst of particleEmitter.");
   addField("particleRadius", TypeF32, Offset(particleRadius, ExplosionData), 1, nullptr,
            "Radius in units of the space the burst's particles start in.");
   addField("explosionScale", TypePoint3F, Offset(explosionScale, ExplosionData), 1, nullptr,
            "Scale of the explosion's shape on each axis, each at least 0.01.");
   addField("playSpeed", TypeF32, Offset(playSpeed, ExplosionData), 1, nullptr,
            "Speed of the shape's animation, at least 0.05; 2 plays it twice as fast and so ends the "
            "explosion sooner.");
   addField("emitter", TypeParticleEmitterDataPtr, Offset(emitterList, ExplosionData), EC_NUM_EMITTERS,
            nullptr,
            "Up to four ParticleEmitterData that eject particles from the explosion's point for as long as "
            "it lasts.");
   // launchDebris reads only the first entry of this list.
   addField("debris", TypeDebrisDataPtr, Offset(debrisList, ExplosionData), EC_NUM_DEBRIS_TYPES, nullptr,
            "DebrisData of the pieces the explosion throws out.");
   addField("debrisThetaMin", TypeF32, Offset(debrisThetaMin, ExplosionData), 1, nullptr,
            "Least angle in degrees between a piece's direction and the surface's normal, 0 to 180.");
   addField("debrisThetaMax", TypeF32, Offset(debrisThetaMax, ExplosionData), 1, nullptr,
            "Greatest angle in degrees between a piece's direction and the surface's normal, 0 to 180; 90 "
            "throws pieces over a half sphere.");
   addField("debrisPhiMin", TypeF32, Offset(debrisPhiMin, ExplosionData), 1, nullptr,
            "Start in degrees of the range around the normal that pieces are thrown in, 0 to 360.");
   addField("debrisPhiMax", TypeF32, Offset(debrisPhiMax, ExplosionData), 1, nullptr,
            "End in degrees of the range around the normal that pieces are thrown in, 0 to 360; 360 with "
            "debrisPhiMin 0 throws them all round.");
   addField("debrisNum", TypeS32, Offset(debrisNum, ExplosionData), 1, nullptr,
            "Number of pieces thrown, 0 to 1000.");
   addField("debrisNumVariance", TypeS32, Offset(debrisNumVariance, ExplosionData), 1, nullptr,
            "Random spread of debrisNum, plus or minus, at most 1000.");
   addField("debrisVelocity", TypeF32, Offset(debrisVelocity, ExplosionData), 1, nullptr,
            "Speed of a thrown piece in units per second, at least 0.1.");
   addField("debrisVelocityVariance", TypeF32, Offset(debrisVelocityVariance, ExplosionData), 1, nullptr,
            "Random spread of debrisVelocity in units per second, plus or minus, at most 1000.");
   addField("subExplosion", TypeExplosionDataPtr, Offset(explosionList, ExplosionData), EC_MAX_SUB_EXPLOSIONS,
            nullptr, "Up to five more ExplosionData set off at the same point when this one goes off.");
   addField("delayMS", TypeS32, Offset(delayMS, ExplosionData), 1, nullptr,
            "Milliseconds before the explosion goes off after it is made; kept below the lifetime, or it "
            "never goes off.");
   addField("delayVariance", TypeS32, Offset(delayVariance, ExplosionData), 1, nullptr,
            "Random spread of delayMS in milliseconds, plus or minus; at most delayMS.");
   addField("lifetimeMS", TypeS32, Offset(lifetimeMS, ExplosionData), 1, nullptr,
            "How long the explosion lasts in milliseconds when it has no animated shape, at least 1; the "
            "light and the sizes keys run over this time.");
   addField("lifetimeVariance", TypeS32, Offset(lifetimeVariance, ExplosionData), 1, nullptr,
            "Random spread of lifetimeMS in milliseconds, plus or minus; at most lifetimeMS.");
   addField("offset", TypeF32, Offset(offset, ExplosionData), 1, nullptr,
            "Distance in units by which the explosion is moved in a random direction off the surface it hit; "
            "0 keeps it in place.");
   // keyCount sends keys only up to and including the first time of 1 or more, so later keys never
   // reach clients.
   addField(
       "times", TypeF32, Offset(times, ExplosionData), EC_NUM_TIME_KEYS, nullptr,
       "When each of the four sizes keys applies, as a share of the explosion's life from 0 to 1, rising.");
   addField("sizes", TypePoint3F, Offset(sizes, ExplosionData), EC_NUM_TIME_KEYS, nullptr,
            "Scale of the shape on each axis at each of the four keys in times; blended between keys.");
   addField("shakeCamera", TypeBool, Offset(shakeCamera, ExplosionData), 1, nullptr,
            "Shake this client's view when its control object is within camShakeRadius, unless the view "
            "is seen from a shape's eye point.");
   addField("camShakeFreq", TypePoint3F, Offset(camShakeFreq, ExplosionData), 1, nullptr,
            "Frequency of the shake in cycles per second along each of the view's axes.");
   addField("camShakeAmp", TypePoint3F, Offset(camShakeAmp, ExplosionData), 1, nullptr,
            "Amplitude of the shake along each of the view's axes at the explosion's centre: units of "
            "movement, and a turn of 10 degrees per unit. At distance d it is divided by "
            "(1 + 10 d / camShakeRadius) squared, so a hundred times weaker near the radius.");
   addField("camShakeDuration", TypeF32, Offset(camShakeDuration, ExplosionData), 1, nullptr,
            "How long the shake lasts in seconds.");
   addField("camShakeRadius", TypeF32, Offset(camShakeRadius, ExplosionData), 1, nullptr,
            "Distance in units within which the explosion shakes the view.");
   addField("camShakeFalloff", TypeF32, Offset(camShakeFalloff, ExplosionData), 1, nullptr,
            "How fast the shake dies away over its duration: at the end the amplitude is divided by "
            "(1 + this) squared; 0 keeps it at full strength.");
   addField("lightStartRadius", TypeF32, Offset(lightStartRadius, ExplosionData), 1, nullptr,
            "Radius in units of the explosion's light when it starts, 0 to 20; 0 here and in lightEndRadius "
            "gives no light.");
   addField("lightEndRadius", TypeF32, Offset(lightEndRadius, ExplosionData), 1, nullptr,
            "Radius in units of the explosion's light at its end, 0 to 20.");
   addField("lightStartColor", TypeColorF, Offset(lightStartColor, ExplosionData), 1, nullptr,
            "Colour of the explosion's light when it starts (alpha unused).");
   addField("lightEndColor", TypeColorF, Offset(lightEndColor, ExplosionData), 1, nullptr,
            "Colour of the explosion's light at its end, blended from lightStartColor (alpha unused).");
}

bool ExplosionData::onAdd()
{
   if (!Parent::onAdd()) return false;
   const char* name = nameOf(this);

   // On a server the pointer is set from the field; on a client only the unpacked id is set. A
   // failed lookup is logged, but onAdd still succeeds and no sound plays.
   if (!soundProfile && soundProfileId != 0 &&
       !Sim::findAudioProfile(SimObjectId(soundProfileId), soundProfile))
      Con::errorf("Error, unable to load sound profile for explosion datablock");
   if (!particleEmitter && particleEmitterId != 0 &&
       !Sim::findParticleEmitterData(SimObjectId(particleEmitterId), particleEmitter))
      Con::errorf("Error, unable to load particle emitter for explosion datablock");

   // Each axis is raised separately, so a scale of (0, 2, 1) becomes (0.01, 2, 1).
   if (explosionScale.x < 0.01f || explosionScale.y < 0.01f || explosionScale.z < 0.01f)
   {
      Con::warnf("ExplosionData(%s)::onAdd: ExplosionScale components must be >= 0.01", name);
      if (explosionScale.x < 0.01f) explosionScale.x = 0.01f;
      if (explosionScale.y < 0.01f) explosionScale.y = 0.01f;
      if (explosionScale.z < 0.01f) explosionScale.z = 0.01f;
   }
   // The clamps run in order: min is raised to 0, max is lowered to 180, then min is pulled down
   // to max. For example, min 200 with max 90 ends as 90 and 90.
   if (debrisThetaMin < 0)
   {
      Con::warnf("ExplosionData(%s) debrisThetaMin < 0.0", name);
      debrisThetaMin = 0;
   }
   if (debrisThetaMax > 180)
   {
      Con::warnf("ExplosionData(%s) debrisThetaMax > 180.0", name);
      debrisThetaMax = 180;
   }
   if (debrisThetaMin > debrisThetaMax)
   {
      Con::warnf("ExplosionData(%s) debrisThetaMin > debrisThetaMax", name);
      debrisThetaMin = debrisThetaMax;
   }
   if (debrisPhiMin < 0)
   {
      Con::warnf("ExplosionData(%s) debrisPhiMin < 0.0", name);
      debrisPhiMin = 0;
   }
   if (debrisPhiMax > 360)
   {
      Con::warnf("ExplosionData(%s) debrisPhiMax > 360.0", name);
      debrisPhiMax = 360;
   }
   if (debrisPhiMin > debrisPhiMax)
   {
      Con::warnf("ExplosionData(%s) debrisPhiMin > debrisPhiMax", name);
      debrisPhiMin = debrisPhiMax;
   }
   // Only the upper bound is enforced here. A negative count gives no pieces in launchDebris and
   // is packed as 0.
   if (debrisNum > 1000)
   {
      Con::warnf("ExplosionData(%s) debrisNum > 1000", name);
      debrisNum = 1000;
   }
   if (debrisNumVariance > 1000)
   {
      Con::warnf("ExplosionData(%s) debrisNumVariance > 1000", name);
      debrisNumVariance = 1000;
   }
   // Checked before the lower bound because a NaN compares false with 0.1 and would slip through
   // it.
   if (!std::isfinite(debrisVelocity))
   {
      Con::warnf("ExplosionData(%s) debrisVelocity is not a finite number", name);
      debrisVelocity = 2;
   }
   if (debrisVelocity < 0.1f)
   {
      Con::warnf("ExplosionData(%s) debrisVelocity < 0.1", name);
      debrisVelocity = 0.1f;
   }
   if (debrisVelocityVariance > 1000)
   {
      Con::warnf("ExplosionData(%s) debrisVelocityVariance > 1000", name);
      debrisVelocityVariance = 1000;
   }
   // explode divides the animation duration by playSpeed, and 0.05 still packs to one twentieth,
   // so the value never reaches a client as zero.
   if (playSpeed < 0.05f)
   {
      Con::warnf("ExplosionData(%s) playSpeed < 0.05", name);
      playSpeed = 0.05f;
   }
   if (lifetimeMS < 1)
   {
      Con::warnf("ExplosionData(%s) lifetimeMS < 1", name);
      lifetimeMS = 1;
   }
   // With the variance at most the lifetime, randomSpread returns at least 0. For example,
   // lifetime 100 with variance 100 gives 0..200 ms.
   if (lifetimeVariance > lifetimeMS)
   {
      Con::warnf("ExplosionData(%s) lifetimeVariance > lifetimeMS", name);
      lifetimeVariance = lifetimeMS;
   }
   if (delayMS < 0)
   {
      Con::warnf("ExplosionData(%s) delayMS < 0", name);
      delayMS = 0;
   }
   // Keeps the spread delay at zero or above before Explosion::onAdd casts it to U32.
   if (delayVariance > delayMS)
   {
      Con::warnf("ExplosionData(%s) delayVariance > delayMS", name);
      delayVariance = delayMS;
   }
   if (offset < 0)
   {
      Con::warnf("ExplosionData(%s) offset < 0.0", name);
      offset = 0;
   }

   // Each list is resolved slot by slot. A bad id is logged and its slot stays null, so explode
   // and launchDebris skip it.
   for (S32 i = 0; i < EC_NUM_DEBRIS_TYPES; i++)
      if (!debrisList[i] && debrisIDList[i] != 0 &&
          !Sim::findDebrisData(SimObjectId(debrisIDList[i]), debrisList[i]))
         Con::errorf("ExplosionData::onAdd: Invalid packet, bad datablockId(debris): 0x%x",
                     U32(debrisIDList[i]));
   for (S32 i = 0; i < EC_NUM_EMITTERS; i++)
      if (!emitterList[i] && emitterIDList[i] != 0 &&
          !Sim::findParticleEmitterData(SimObjectId(emitterIDList[i]), emitterList[i]))
         Con::errorf("ExplosionData::onAdd: Invalid packet, bad datablockId(particle emitter): 0x%x",
                     U32(emitterIDList[i]));
   for (S32 i = 0; i < EC_MAX_SUB_EXPLOSIONS; i++)
      if (!explosionList[i] && explosionIDList[i] != 0 &&
          !Sim::findExplosionData(SimObjectId(explosionIDList[i]), explosionList[i]))
         Con::errorf("ExplosionData::onAdd: Invalid packet, bad datablockId(explosion): 0x%x",
                     U32(explosionIDList[i]));
   return true;
}

bool ExplosionData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   // No shape name is not an error: the explosion just has no animated shape, and its lifetime
   // comes from lifetimeMS.
   if (!dtsFileName || !dtsFileName[0])
   {
      explosionShape = Resource<TSShape>();
      explosionAnimation = -1;
      return true;
   }
   // A server's name must stay inside the resource tree.
   if (gResourceManager && ResourceManager::isSafeFileName(dtsFileName))
      explosionShape = gResourceManager->load(dtsFileName);
   if (explosionShape.isNull())
   {
      std::snprintf(errorBuffer, PreloadErrorBufferSize, "ExplosionData: Couldn't load shape \"%s\"",
                    static_cast<const char*>(dtsFileName));
      return false;
   }
   // A missing "ambient" name or sequence leaves -1, and explode then creates no shape instance.
   const S32 nameIndex = explosionShape->findName("ambient");
   explosionAnimation = nameIndex < 0 ? -1 : explosionShape->findSequence(nameIndex);
   TSShapeInstance* instance = new TSShapeInstance(explosionShape, !server);
   delete instance;
   return true;
}

// Counts keys up to and including the first whose time is 1 or more, at most EC_NUM_TIME_KEYS.
// Times {0, 0.5, 1, 1} give 3; {0, 0.2, 0.4, 0.6} give 4.
U32 ExplosionData::keyCount() const
{
   U32 count = 0;
   while (count < EC_NUM_TIME_KEYS)
      if (times[count++] >= 1) break;
   return count;
}

// The write order and bit widths must match unpackData field for field, or every later value is
// misread.
void ExplosionData::packData(BitStream* stream)
{
   Parent::packData(stream);
   stream->writeString(dtsFileName ? dtsFileName : "");
   writeRef(stream, idOf(soundProfile, soundProfileId));
   writeRef(stream, idOf(particleEmitter, particleEmitterId));
   // 14 bits cap the density at 16383 particles.
   stream->writeInt(clampBits(F32(particleDensity), 14), 14);
   stream->write(particleRadius);
   stream->writeFlag(faceViewer);
   // An untouched (1, 1, 1) scale costs one bit. Other scales are sent in hundredths in 16 bits,
   // so 2.5 goes as 250 and the largest value is 655.35.
   if (stream->writeFlag(explosionScale.x != 1 || explosionScale.y != 1 || explosionScale.z != 1))
   {
      stream->writeInt(clampBits(explosionScale.x * 100, 16), 16);
      stream->writeInt(clampBits(explosionScale.y * 100, 16), 16);
      stream->writeInt(clampBits(explosionScale.z * 100, 16), 16);
   }
   // Sent in twentieths, so 1.0 goes as 20, and 0.07 truncates to 1 and arrives as 0.05.
   stream->writeInt(clampBits(playSpeed * 20, 14), 14);
   // 8 bits (0..255) cover the 0..180 theta range and 9 bits (0..511) cover the 0..360 phi range;
   // fractions of a degree are dropped.
   stream->writeInt(clampBits(debrisThetaMin, 8), 8);
   stream->writeInt(clampBits(debrisThetaMax, 8), 8);
   stream->writeInt(clampBits(debrisPhiMin, 9), 9);
   stream->writeInt(clampBits(debrisPhiMax, 9), 9);
   // 10 bits hold 0..1023, which covers the 1000 limits set in onAdd.
   stream->writeInt(clampBits(F32(debrisNum), 10), 10);
   stream->writeInt(clampBits(F32(debrisNumVariance), 10), 10);
   // Sent in tenths in 14 bits, so values up to 1638.3 survive and 2.37 arrives as 2.3.
   stream->writeInt(clampBits(debrisVelocity * 10, 14), 14);
   stream->writeInt(clampBits(debrisVelocityVariance * 10, 14), 14);
   // Times are sent in units of 32 ms, truncated. A lifetimeMS of 1000 goes as 31 and arrives as
   // 992, and anything under 32 arrives as 0.
   stream->writeInt(clampBits(F32(delayMS >> 5), 16), 16);
   stream->writeInt(clampBits(F32(delayVariance >> 5), 16), 16);
   stream->writeInt(clampBits(F32(lifetimeMS >> 5), 16), 16);
   stream->writeInt(clampBits(F32(lifetimeVariance >> 5), 16), 16);
   stream->write(offset);
   stream->writeFlag(shakeCamera);
   stream->write(camShakeFreq.x);
   stream->write(camShakeFreq.y);
   stream->write(camShakeFreq.z);
   stream->write(camShakeAmp.x);
   stream->write(camShakeAmp.y);
   stream->write(camShakeAmp.z);
   stream->write(camShakeDuration);
   stream->write(camShakeRadius);
   stream->write(camShakeFalloff);
   for (S32 i = 0; i < EC_NUM_DEBRIS_TYPES; i++)
      writeRef(stream, idOf(debrisList[i], debrisIDList[i]));
   for (S32 i = 0; i < EC_NUM_EMITTERS; i++)
      writeRef(stream, idOf(emitterList[i], emitterIDList[i]));
   for (S32 i = 0; i < EC_MAX_SUB_EXPLOSIONS; i++)
      writeRef(stream, idOf(explosionList[i], explosionIDList[i]));
   // The 3-bit count allows 0..7; only the first count times and sizes follow.
   const U32 count = keyCount();
   stream->writeInt(S32(count), 3);
   for (U32 i = 0; i < count; i++)
      stream->writeUnitFloat(clampUnit(times[i]), 8);
   for (U32 i = 0; i < count; i++)
   {
      // Sizes are sent in hundredths in 14 bits, so the largest is 163.83 on each axis.
      stream->writeInt(clampBits(sizes[i].x * 100, 14), 14);
      stream->writeInt(clampBits(sizes[i].y * 100, 14), 14);
      stream->writeInt(clampBits(sizes[i].z * 100, 14), 14);
   }
   // Radii are sent as a share of 20 in 8 bits, so any radius above 20 arrives as 20.
   stream->writeUnitFloat(clampUnit(lightStartRadius / 20), 8);
   stream->writeUnitFloat(clampUnit(lightEndRadius / 20), 8);
   // Colours use 7 bits per channel, and alpha is not sent.
   stream->writeUnitFloat(clampUnit(lightStartColor.red), 7);
   stream->writeUnitFloat(clampUnit(lightStartColor.green), 7);
   stream->writeUnitFloat(clampUnit(lightStartColor.blue), 7);
   stream->writeUnitFloat(clampUnit(lightEndColor.red), 7);
   stream->writeUnitFloat(clampUnit(lightEndColor.green), 7);
   stream->writeUnitFloat(clampUnit(lightEndColor.blue), 7);
}

void ExplosionData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   char name[256];
   stream->readString(name);
   // An unsafe name is kept and refused by preload like a missing file.
   dtsFileName = gStringTable->insert(name);
   // Only ids are read here; onAdd turns them into pointers once the block is added on the client.
   soundProfileId = readRef(stream);
   particleEmitterId = readRef(stream);
   particleDensity = stream->readInt(14);
   stream->read(&particleRadius);
   faceViewer = stream->readFlag();
   if (stream->readFlag())
   {
      explosionScale.x = F32(stream->readInt(16)) * 0.01f;
      explosionScale.y = F32(stream->readInt(16)) * 0.01f;
      explosionScale.z = F32(stream->readInt(16)) * 0.01f;
   }
   else
      explosionScale.set(1, 1, 1);
   playSpeed = F32(stream->readInt(14)) * 0.05f;
   debrisThetaMin = F32(stream->readInt(8));
   debrisThetaMax = F32(stream->readInt(8));
   debrisPhiMin = F32(stream->readInt(9));
   debrisPhiMax = F32(stream->readInt(9));
   debrisNum = stream->readInt(10);
   debrisNumVariance = stream->readInt(10);
   debrisVelocity = F32(stream->readInt(14)) * 0.1f;
   debrisVelocityVariance = F32(stream->readInt(14)) * 0.1f;
   delayMS = stream->readInt(16) << 5;
   delayVariance = stream->readInt(16) << 5;
   lifetimeMS = stream->readInt(16) << 5;
   lifetimeVariance = stream->readInt(16) << 5;
   stream->read(&offset);
   shakeCamera = stream->readFlag();
   stream->read(&camShakeFreq.x);
   stream->read(&camShakeFreq.y);
   stream->read(&camShakeFreq.z);
   stream->read(&camShakeAmp.x);
   stream->read(&camShakeAmp.y);
   stream->read(&camShakeAmp.z);
   stream->read(&camShakeDuration);
   stream->read(&camShakeRadius);
   stream->read(&camShakeFalloff);
   for (S32 i = 0; i < EC_NUM_DEBRIS_TYPES; i++)
      debrisIDList[i] = readRef(stream);
   for (S32 i = 0; i < EC_NUM_EMITTERS; i++)
      emitterIDList[i] = readRef(stream);
   for (S32 i = 0; i < EC_MAX_SUB_EXPLOSIONS; i++)
      explosionIDList[i] = readRef(stream);
   const U32 count = U32(stream->readInt(3));
   // The arrays hold four keys; a longer list is a broken packet.
   if (count > EC_NUM_TIME_KEYS)
   {
      // Returns before the key and light fields are read, so those keep their previous values.
      NetConnection::setLastError("Invalid packet: ExplosionData key count %u.", count);
      return;
   }
   // Slots past count keep their previous values, the constructor defaults on a fresh block, and
   // keyScale still reads all of them.
   for (U32 i = 0; i < count; i++)
      times[i] = stream->readUnitFloat(8);
   for (U32 i = 0; i < count; i++)
   {
      sizes[i].x = F32(stream->readInt(14)) * 0.01f;
      sizes[i].y = F32(stream->readInt(14)) * 0.01f;
      sizes[i].z = F32(stream->readInt(14)) * 0.01f;
   }
   // Reverses the division by 20 done in packData.
   lightStartRadius = stream->readUnitFloat(8) * 20;
   lightEndRadius = stream->readUnitFloat(8) * 20;
   // The alpha channels are not sent and keep their constructor value of 1.
   lightStartColor.red = stream->readUnitFloat(7);
   lightStartColor.green = stream->readUnitFloat(7);
   lightStartColor.blue = stream->readUnitFloat(7);
   lightEndColor.red = stream->readUnitFloat(7);
   lightEndColor.green = stream->readUnitFloat(7);
   lightEndColor.blue = stream->readUnitFloat(7);
}

// ---- Explosion -----------------------------------------------------------------------------

U32 Explosion::sLiveCount = 0;
// sLiveCount counts only explosions that passed the cap in onAdd. sWarned limits the warning to
// once until the count falls back to zero.
bool Explosion::sWarned = false;

// mRandAngle is drawn at construction, so even an explosion later refused by onAdd advances
// effectRandom.
Explosion::Explosion()
    : mExplosionData(nullptr), mShapeInstance(nullptr), mThread(nullptr), mCurrMS(0), mEndingMS(1000),
      mRandAngle(effectRandom.randF(0, M_2PI_F)), mInitialPosition(0, 0, 0), mInitialNormal(0, 0, 1),
      mFade(1), mFog(0), mActive(false), mDelayMS(0), mCollideType(0), mDepth(0), mCounted(false),
      mHasLight(false)
{
   mTypeMask |= TypeMasks::ExplosionObjectType;
   clearNetFlags(Ghostable);
   for (S32 i = 0; i < ExplosionData::EC_NUM_EMITTERS; i++)
      mEmitterList[i] = nullptr;
   mLight.mType = LightInfo::Point;
}

Explosion::~Explosion()
{
   delete mShapeInstance;
   mShapeInstance = nullptr;
}

// Must run before registerObject, because onAdd uses mInitialNormal to orient the random offset
// and explode uses it to aim debris and particles.
void Explosion::setInitialState(const Point3F& position, const Point3F& normal, F32 fade)
{
   setPosition(position);
   mInitialPosition = position;
   mInitialNormal = normal;
   mFade = fade;
}

bool Explosion::onNewDataBlock(GameBaseData* dataBlock)
{
   // Blocks of any other type are refused before the parent sees them; the script callback runs
   // only after mExplosionData is set.
   ExplosionData* data = dynamic_cast<ExplosionData*>(dataBlock);
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mExplosionData = data;
   scriptOnNewDataBlock();
   return true;
}

bool Explosion::onAdd()
{
   NetConnection* connection = NetConnection::getConnectionToServer();
   // No connection to a server means this is not a client, so the explosion refuses to register.
   if (!connection) return false;
   // Data from a server can nest and multiply explosions without end.
   if (mDepth > MaxSubExplosionDepth || sLiveCount >= MaxLiveExplosions)
   {
      // Depth equal to MaxSubExplosionDepth is still accepted; only deeper children and additions
      // past the live cap are refused.
      if (!sWarned)
         Con::warnf("Explosion: more than %d live explosions or %d nested sub-explosions; dropping the rest",
                    S32(MaxLiveExplosions), S32(MaxSubExplosionDepth));
      sWarned = true;
      return false;
   }
   if (!Parent::onAdd()) return false;
   mExplosionData = dynamic_cast<ExplosionData*>(mDataBlock);
   if (!mExplosionData) return false;
   // Counted only after the parent add and the type check succeed. mCounted makes onRemove
   // decrement only explosions that were counted.
   sLiveCount++;
   mCounted = true;

   // delayVariance is at most delayMS after ExplosionData::onAdd, so the cast does not wrap. A
   // negative lifetime becomes 0, which the first tick ends.
   mDelayMS = U32(randomSpread(mExplosionData->delayMS, mExplosionData->delayVariance));
   const S32 ending = randomSpread(mExplosionData->lifetimeMS, mExplosionData->lifetimeVariance);
   mEndingMS = ending > 0 ? U32(ending) : 0;

   if (std::fabs(mExplosionData->offset) > 0.001f)
   {
      // x and z span -1..1 but y spans only 0..1, so the direction stays on the positive-y side of
      // the frame built from mInitialNormal. Scaling by offset sets the distance, so an offset of
      // 0.5 moves the explosion 0.5 units.
      Point3F r(2 * effectRandom.randF() - 1, effectRandom.randF(), 2 * effectRandom.randF() - 1);
      // A zero-length draw is not normalized; it stays zero, and the position does not move.
      if (r.len() > 0.0001f) r.normalize();
      r *= mExplosionData->offset;
      const MatrixF axes = orientationFromDirection(mInitialNormal);
      Point3F moved;
      axes.mulV(r, &moved);
      setPosition(getTransformPosition() + moved);
   }

   // The shake starts at registration, even when delayMS holds back the blast itself.
   if (mExplosionData->shakeCamera) startCameraShake();

   // A unit box serves until explode replaces it with the shape's bounds.
   mObjectBox.min.set(-1, -1, -1);
   mObjectBox.max.set(1, 1, 1);
   resetWorldBox();

   // A zero delay explodes before the object joins the container and scene, so it enters them with
   // its shape bounds already set.
   if (mDelayMS == 0 && !explode()) return false;

   gClientContainer.addObject(this);
   if (gClientSceneGraph) gClientSceneGraph->addObjectToScene(this);
   // Placed ahead of the current head of the client process list.
   linkProcessBefore(gClientProcessList.getHead());
   connection->addObject(this);

   // Light is set up only when a radius is non-zero. These start values are overwritten by
   // registerLights each time it runs.
   if (mExplosionData->lightStartRadius != 0 || mExplosionData->lightEndRadius != 0)
   {
      mHasLight = true;
      mLight.mType = LightInfo::Point;
      mLight.mRadius = mExplosionData->lightStartRadius;
      mLight.mColour = mExplosionData->lightStartColor;
      mLight.mPosition = getRenderPosition();
      if (SimSet* lights = Sim::getLightSet()) lights->addObject(this);
   }
   return true;
}

void Explosion::onRemove()
{
   for (S32 i = 0; i < ExplosionData::EC_NUM_EMITTERS; i++)
      if (mEmitterList[i])
      {
         // deleteWhenEmpty lets particles already emitted finish after the explosion is gone.
         mEmitterList[i]->deleteWhenEmpty();
         mEmitterList[i] = nullptr;
      }
   if (mCounted)
   {
      mCounted = false;
      // Re-arms the one-time warning once no counted explosion remains.
      if (--sLiveCount == 0) sWarned = false;
   }
   removeFromScene();
   Parent::onRemove();
}

ParticleEmitter* Explosion::getEmitter(U32 slot) const
{
   return slot < ExplosionData::EC_NUM_EMITTERS ? mEmitterList[slot].getObject() : nullptr;
}

void Explosion::startCameraShake()
{
   GameConnection* connection = GameConnection::getServerConnection();
   if (!connection) return;
   ShapeBase* control = connection->getControlObject();
   if (!control) return;
   // Seen from an eye point, the view would shake inside the eye.
   U32 guard = 0;
   // Walks the chain of control objects, at most 64 steps so a cycle cannot loop forever. Any
   // object in the chain using its eye point cancels the shake.
   for (ShapeBase* object = control; object && guard < 64; object = object->getControlObject(), guard++)
   {
      const ShapeBaseData* data = dynamic_cast<const ShapeBaseData*>(object->getDataBlock());
      if (data && data->useEyePoint) return;
   }
   const F32 radius = mExplosionData->camShakeRadius;
   const F32 d = (control->getTransformPosition() - getTransformPosition()).len();
   // The negated test also rejects a NaN distance and a radius of 0 or less.
   if (!(d < radius)) return;
   // The amplitude factor is 1 / (1 + 10 d / radius)². With radius 10: d 0 gives 1, d 5 gives 1/36
   // (about 0.028), and d near 10 gives about 1/121.
   const F32 base = 1.0f + 10.0f * d / radius;
   const F32 f = 1.0f / (base * base);
   CameraShake* shake = new CameraShake;
   shake->setDuration(mExplosionData->camShakeDuration);
   shake->setFrequency(mExplosionData->camShakeFreq);
   shake->setAmplitude(mExplosionData->camShakeAmp * f);
   shake->setFalloff(mExplosionData->camShakeFalloff);
   shake->init();
   // Without an effects manager the shake is deleted rather than leaked.
   if (camFXMgr)
      camFXMgr->addFX(shake);
   else
      delete shake;
}

bool Explosion::explode()
{
   // Set first so processTick, which checks mActive, never calls explode a second time.
   mActive = true;
   launchDebris(mInitialNormal);
   spawnSubExplosions();

   // Both a shape and its ambient sequence are needed; otherwise the lifetime drawn in onAdd
   // stands.
   if (!mExplosionData->explosionShape.isNull() && mExplosionData->explosionAnimation != -1)
   {
      delete mShapeInstance;
      mShapeInstance = new TSShapeInstance(mExplosionData->explosionShape, true);
      mThread = mShapeInstance->addThread();
      mShapeInstance->setSequence(mThread, mExplosionData->explosionAnimation, 0);
      mShapeInstance->setTimeScale(mThread, mExplosionData->playSpeed);
      // The clock restarts, so the shape's run time is counted from the blast and not from
      // registration. The new ending replaces the drawn lifetime.
      mCurrMS = 0;
      const F32 timeScale = mExplosionData->playSpeed;
      // Example: a 2 s sequence at playSpeed 2 ends after 1000 ms; at 0.5 it ends after 4000 ms.
      mEndingMS = U32(mShapeInstance->getDuration(mThread) / timeScale * 1000.0f);
      const Point3F scale = getScale();
      // Scales multiply per axis, so an object scale of (2, 2, 2) with explosionScale (1, 0.5, 1)
      // gives (2, 1, 2).
      setObjectScale(Point3F(scale.x * mExplosionData->explosionScale.x,
                             scale.y * mExplosionData->explosionScale.y,
                             scale.z * mExplosionData->explosionScale.z));
      mObjectBox = mExplosionData->explosionShape->bounds;
      resetWorldBox();
   }

   if (mExplosionData->soundProfile) alxPlayProfile(mExplosionData->soundProfile, &getTransform());

   if (mExplosionData->particleEmitter)
   {
      // A short-lived emitter gives one burst of particleDensity particles, then deletes itself
      // when its particles are gone; if it fails to register, it is deleted here.
      ParticleEmitter* burst = new ParticleEmitter;
      burst->setDataBlock(mExplosionData->particleEmitter);
      if (burst->registerObject())
      {
         burst->emitParticleBurst(getTransformPosition(), mInitialNormal, mExplosionData->particleRadius,
                                  Point3F(0, 0, 0), mExplosionData->particleDensity);
         burst->deleteWhenEmpty();
      }
      else
         delete burst;
   }

   // These emitters are kept in mEmitterList, fed each frame by advanceTime, and released in
   // onRemove.
   for (S32 i = 0; i < ExplosionData::EC_NUM_EMITTERS; i++)
   {
      if (!mExplosionData->emitterList[i]) continue;
      ParticleEmitter* emitter = new ParticleEmitter;
      emitter->setDataBlock(mExplosionData->emitterList[i]);
      if (!emitter->registerObject())
      {
         Con::warnf("Could not register emitter for particle of class: %s", nameOf(mExplosionData));
         delete emitter;
         continue;
      }
      mEmitterList[i] = emitter;
   }
   return true;
}

void Explosion::launchDebris(const Point3F& axis)
{
   DebrisData* debrisData = mExplosionData->debrisList[0];
   if (!debrisData) return;
   // Pieces start half a unit above the blast along world z.
   const Point3F start = getTransformPosition() + Point3F(0, 0, 0.5f);
   // A negative count skips the loop, so no pieces are thrown.
   const S32 count = randomSpread(mExplosionData->debrisNum, mExplosionData->debrisNumVariance);
   for (S32 i = 0; i < count; i++)
   {
      // Past the cap every further piece would be refused one by one.
      if (!Debris::hasRoom()) break;
      Point3F dir = perturbDirection(axis, mExplosionData->debrisThetaMin, mExplosionData->debrisThetaMax,
                                     mExplosionData->debrisPhiMin, mExplosionData->debrisPhiMax);
      // The speed is debrisVelocity plus a uniform spread; for example, velocity 10 with variance
      // 2 gives 8..12.
      const F32 speed = mExplosionData->debrisVelocity +
                        (2 * effectRandom.randF() - 1) * mExplosionData->debrisVelocityVariance;
      Debris* debris = new Debris;
      debris->setDataBlock(debrisData);
      // The transform and the start state are set before registerObject, so the piece's onAdd sees
      // them.
      debris->setWorldTransform(getTransform());
      debris->init(start, dir * speed);
      if (!debris->registerObject())
      {
         Con::warnf("Could not register debris for class: %s", nameOf(mExplosionData));
         delete debris;
      }
   }
}

void Explosion::spawnSubExplosions()
{
   for (S32 i = 0; i < ExplosionData::EC_MAX_SUB_EXPLOSIONS; i++)
   {
      ExplosionData* data = mExplosionData->explosionList[i];
      if (!data) continue;
      Explosion* child = new Explosion;
      // Each child is one level deeper, so the depth check in onAdd bounds the nesting. Children
      // register here, inside explode, so a whole chain registers within one call.
      child->setDepth(mDepth + 1);
      child->setDataBlock(data);
      child->setWorldTransform(getTransform());
      child->setInitialState(getTransformPosition(), mInitialNormal);
      if (!child->registerObject()) delete child;
   }
}

void Explosion::processTick(const Move* move)
{
   Parent::processTick(move);
   // Each tick advances the clock 32 ms.
   mCurrMS += 32;
   // The end is checked before the delay. A delay drawn at or past the ending therefore never
   // explodes.
   if (mCurrMS >= mEndingMS)
   {
      deleteObject();
      return;
   }
   // The test is strict. With delay 100 the ticks reach 32, 64, 96 and 128, so the explosion fires
   // on the fourth.
   if (mCurrMS > mDelayMS && !mActive) explode();
}

void Explosion::advanceTime(F32 dt)
{
   // A zero step would emit nothing and advance nothing.
   if (dt == 0) return;
   const Point3F position = getTransformPosition();
   // Emitters get the same point as start and end, so their particles leave from a fixed spot. The
   // step goes in milliseconds, so 0.016 s becomes 16.
   for (ParticleEmitter* emitter : mEmitterList)
      if (emitter)
         emitter->emitParticlesBetween(position, position, mInitialNormal, Point3F(0, 0, 0), U32(dt * 1000));
   if (mShapeInstance && mThread) mShapeInstance->advanceTime(mThread, dt);
}

F32 Explosion::lifeFraction() const
{
   // An ending of 0 has no middle: it is over.
   if (mEndingMS == 0) return 1.0f;
   return F32(mCurrMS) / F32(mEndingMS);
}

Point3F Explosion::keyScale(const ExplosionData* data, F32 t, const Point3F& current)
{
   // Finds the first key from index 1 whose time is at or past t and blends it linearly with the
   // key before it. With times {0, 0.5, 1, 1} and t 0.25, a is 0.5: half sizes[0] plus half
   // sizes[1].
   for (S32 i = 1; i < ExplosionData::EC_NUM_TIME_KEYS; i++)
   {
      if (data->times[i] < t) continue;
      const F32 span = data->times[i] - data->times[i - 1];
      // Keys at one time: the later key holds from there.
      const F32 a = span > 0 ? (t - data->times[i - 1]) / span : 1.0f;
      return data->sizes[i] * a + data->sizes[i - 1] * (1 - a);
   }
   // Past every key, the scale passed in is used.
   return current;
}

bool Explosion::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // Runs once per scene state and key, so a state that visits the object twice adds one image.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (!state->isObjectRendered(this)) return false;
   // Fog is worked out only when there is a shape to fog.
   mFog = 0;
   if (mShapeInstance)
   {
      const Point3F camera = state->getCameraPosition();
      const Point3F position = getRenderPosition();
      mFog = state->getHazeAndFog((position - camera).len(), position.z - camera.z);
   }
   SceneRenderImage* image = new SceneRenderImage;
   image->object = this;
   // Marked translucent and sorted by point, so it is drawn among other blended images by
   // distance.
   image->translucent = true;
   image->sortType = SceneRenderImage::SortByPoint;
   state->setImageRefPoint(this, image);
   state->insertRenderImage(image);
   return false;
}

void Explosion::renderObject(SceneState* state, SceneRenderImage*)
{
   if (!mExplosionData) return;
   // The viewport and both matrix stacks are saved here and restored at the end, since
   // setupObjectProjection changes the projection.
   GLint viewport[4];
   glGetIntegerv(GL_VIEWPORT, viewport);
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();

   const Point3F position = getRenderPosition();
   MatrixF orient;
   // Facing the viewer, the shape is turned by the angle drawn at construction, so each explosion
   // keeps its own fixed angle. Otherwise it lies along the surface normal.
   if (mExplosionData->faceViewer)
   {
      Point3F toward = position - state->getCameraPosition();
      if (toward.len() > 0.0001f) toward.normalize();
      orient = orientationFromDirection(toward);
      MatrixF spin;
      spin.set(Point3F(0, mRandAngle, 0));
      orient.mul(spin);
   }
   else
      orient = orientationFromDirection(mInitialNormal);
   orient.setPosition(position);
   dglMultMatrix(orient);

   // The key scale is applied with glScalef on top of the orientation matrix.
   const Point3F scale = keyScale(mExplosionData, lifeFraction(), getScale());
   glScalef(scale.x, scale.y, scale.z);
   if (mShapeInstance)
   {
      mShapeInstance->animate();
      TSShapeInstance::setupFog(mFog, state->getFogColor());
      mShapeInstance->render();
   }
   // Leaves texturing and blending off, with the replace texture mode, for whatever draws next.
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void Explosion::registerLights(LightManager* manager, bool lightingScene)
{
   // Adds nothing during a scene-lighting pass, or when onAdd found no light to set up.
   if (lightingScene || !mHasLight || !mExplosionData) return;
   const F32 t = lifeFraction();
   mLight.mType = LightInfo::Point;
   mLight.mPosition = getRenderPosition();
   // Radius and colour blend linearly with lifeFraction. Radius 10 to 0 at t 0.25 gives 7.5; alpha
   // blends too but stays 1 on clients.
   mLight.mRadius = mExplosionData->lightStartRadius +
                    t * (mExplosionData->lightEndRadius - mExplosionData->lightStartRadius);
   const ColorF& a = mExplosionData->lightStartColor;
   const ColorF& b = mExplosionData->lightEndColor;
   mLight.mColour.set(a.red + t * (b.red - a.red), a.green + t * (b.green - a.green),
                      a.blue + t * (b.blue - a.blue), a.alpha + t * (b.alpha - a.alpha));
   manager->addLight(&mLight);
}

// ---- ExplosionMessageEvent -------------------------------------------------------------------

ExplosionMessageEvent::ExplosionMessageEvent()
    : mPosition(0, 0, 0), mNormal(0, 0, 1), mCollideType(0), mData(nullptr)
{
   // Guaranteed delivery makes the explosion play on the client even if a packet is lost.
   mGuaranteeType = Guaranteed;
}

ExplosionMessageEvent::ExplosionMessageEvent(const Point3F& position, const Point3F& normal, U32 collideType,
                                             ExplosionData* data)
    : mPosition(position), mNormal(normal), mCollideType(collideType), mData(data)
{
   mGuaranteeType = Guaranteed;
}

void ExplosionMessageEvent::pack(NetConnection*, BitStream* stream)
{
   stream->write(mPosition.x);
   stream->write(mPosition.y);
   stream->write(mPosition.z);
   stream->write(mNormal.x);
   stream->write(mNormal.y);
   stream->write(mNormal.z);
   stream->write(mCollideType);
   // A null block is sent as offset 0. The id goes in 10 bits as an offset from
   // DataBlockObjectIdFirst, the same scheme writeRef uses.
   const S32 id = mData ? S32(mData->getId()) - S32(DataBlockObjectIdFirst) : 0;
   stream->writeInt(id, 10);
}

void ExplosionMessageEvent::unpack(NetConnection*, BitStream* stream)
{
   stream->read(&mPosition.x);
   stream->read(&mPosition.y);
   stream->read(&mPosition.z);
   stream->read(&mNormal.x);
   stream->read(&mNormal.y);
   stream->read(&mNormal.z);
   stream->read(&mCollideType);
   const U32 id = U32(stream->readInt(10)) + DataBlockObjectIdFirst;
   ExplosionData* data = nullptr;
   // On failure data stays null; process checks this and does nothing.
   Sim::findExplosionData(SimObjectId(id), data);
   mData = data;
   if (!data)
      Con::errorf("ExplosionMessageEvent: Invalid packet, bad datablockId(ExplosioNData): 0x%x", id);
}

void ExplosionMessageEvent::process(NetConnection*)
{
   // A block that did not resolve was reported while reading.
   if (!mData) return;
   Explosion* explosion = new Explosion;
   explosion->setDataBlock(mData);
   // The explosion gets an identity rotation at the given point; only the normal carries the
   // surface direction.
   MatrixF transform(true);
   transform.setPosition(mPosition);
   explosion->setWorldTransform(transform);
   // Set before registration, because onAdd reads the normal.
   explosion->setInitialState(mPosition, mNormal);
   explosion->setCollideType(mCollideType);
   if (!explosion->registerObject())
   {
      Con::errorf("ExplosionMessageEvent::explode: couldn't register explosion");
      delete explosion;
   }
}

// ---- console functions ---------------------------------------------------------------------

ConsoleFunction(calcExplosionCoverage, const char*, 4, 4,
                "(Point3F source, SceneObject originator, bitset coverageMask)")
{
   // Components that sscanf cannot parse stay 0.
   Point3F source(0, 0, 0);
   std::sscanf(argv[1], "%g %g %g", &source.x, &source.y, &source.z);
   const S32 id = std::atoi(argv[2]);
   const U32 mask = U32(std::strtoul(argv[3], nullptr, 10));
   SceneObject* target = dynamic_cast<SceneObject*>(Sim::findObject(SimObjectId(id)));
   if (!target)
   {
      Con::warnf("calcExplosionCoverage: couldn't find object: %s", argv[2]);
      // A missing target counts as exposed, as does a client-side object or one outside the server
      // container below.
      return "1";
   }
   if (target->isGhost() || target->getContainer() != &gServerContainer)
   {
      Con::warnf("calcExplosionCoverage: object is on the client, or not in the container system");
      return "1";
   }
   // The centre of the object box is scaled and then moved to world space, so rays aim at the
   // middle of the scaled shape.
   Point3F centre = target->getObjBox().getCenter();
   centre.convolve(target->getScale());
   target->getTransform().mulP(centre);

   // The guard re-enables the target's collision on every return below.
   CollisionOff off(target);
   Container* container = target->getContainer();
   RayInfo info;
   // Nothing between source and centre means a direct hit, so the result is 1.
   if (!container->castRay(source, centre, mask, &info)) return "1";
   const Point3F above = source + Point3F(0, 0, 1);
   // When the direct ray is blocked, a second path is tried from one unit above the source. It
   // scores 1 only if neither the rise nor the ray down to the centre hits anything.
   if (container->castRay(source, above, mask, &info)) return "0";
   return container->castRay(above, centre, mask, &info) ? "0" : "1";
}

ConsoleFunction(SpawnExplosion, void, 3, 3, "SpawnExplosion(db, pos)")
{
   // The block may be named or given by id; anything that is not an ExplosionData is refused.
   ExplosionData* data = dynamic_cast<ExplosionData*>(Sim::findObject(argv[1]));
   if (!data)
   {
      Con::errorf("Unable to located Explosion DB named %s!", argv[1]);
      return;
   }
   Point3F position(0, 0, 0);
   std::sscanf(argv[2], "%g %g %g", &position.x, &position.y, &position.z);
   SimGroup* clients = Sim::getClientGroup();
   if (!clients) return;
   // Each NetConnection in the client group gets its own event, with an upward normal and
   // collision type 0.
   for (SimObject* object : *clients)
      if (NetConnection* connection = dynamic_cast<NetConnection*>(object))
         connection->postNetEvent(new ExplosionMessageEvent(position, Point3F(0, 0, 1), 0, data));
}
