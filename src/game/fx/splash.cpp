/*
 * Runs a water-entry splash on a client from settings sent by the server. SplashData holds the
 * settings, writes them to clients in packData/unpackData and, in preload, clamps sizes and
 * resolves emitter and explosion ids to objects. A Splash draws its lifetime in onAdd and, on a
 * ghost, creates its particle emitters and explosion. Each tick adds 32 ms until the lifetime
 * ends. advanceTime recolours, ages, moves and creates rings of spray points, and renderObject
 * draws a textured band between each ring and the next. The server copy deletes itself once the
 * last ring could have faded.
 */
#include "game/fx/splash.h"

#include <cmath>
#include <cstdio>

#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "console/dataBlockPtrType.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "game/fx/explosion.h"
#include "game/fx/particle.h"
#include "game/fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "math/mMath.h"
#include "math/mathTypes.h"
#include "math/mQuat.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(SplashData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(SplashData,
                "How a splash looks where something enters water: rings of spray thrown up and out from the "
                "point, particle emitters and an explosion. Projectiles and players name one.");
ImplementNetworkClass(Splash, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject,
                      0);
ConsoleClassDoc(Splash, "One splash playing on a client, made from a SplashData where a projectile or a "
                        "player enters water; it removes itself once its last ring has faded.");

// One generator serves every splash, so each splash's draws depend on how many draws came before
// it; the fixed seed repeats the sequence in each run.
MRandomLCG gSplashRandom(S32(0xDEADBEEF));

// Console type id for SplashData pointer fields; the registration object below is given its
// address.
S32 TypeSplashDataPtr = -1;
namespace
{
DataBlockPtrType<SplashData> gSplashDataPtrType(&TypeSplashDataPtr, "TypeSplashDataPtr", "SplashData");

// value + (r mod (2 spread + 1)) - spread, the remainder taken unsigned.
S32 randomSpread(S32 value, S32 spread)
{
   // Example: value 1000, spread 200 takes r mod 401, which is 0..400, giving 800..1200. A spread
   // of 0 takes r mod 1, which always returns value.
   const U32 r = gSplashRandom.nextInt();
   return value + S32(r % U32(2 * spread + 1)) - spread;
}

void writeColourByte(BitStream* stream, F32 channel)
{
   // Clamps to 0..1, then rounds to the nearest byte. For example, 0.5 gives 128.
   const F32 c = channel < 0 ? 0 : (channel > 1 ? 1 : channel);
   stream->write(U8(c * 255.0f + 0.5f));
}

F32 readColourByte(BitStream* stream)
{
   U8 value = 0;
   stream->read(&value);
   // A sent 0.5 comes back as 128/255, about 0.502, so colours lose a little precision on the way
   // to clients.
   return F32(value) / 255.0f;
}
} // namespace

// ---- SplashData ----------------------------------------------------------------------------

SplashData::SplashData()
    : soundProfile(nullptr), scale(1, 1, 1), delayMS(0), delayVariance(0), lifetimeMS(1000),
      lifetimeVariance(0), width(4), numSegments(10), velocity(5), height(0), acceleration(0), texWrap(1),
      texFactor(3), ejectionFreq(5), ejectionAngle(45), ringLifetime(1), startRadius(0.5f),
      explosion(nullptr), explosionId(0)
{
   for (S32 i = 0; i < NUM_EMITTERS; i++)
   {
      emitterList[i] = nullptr;
      emitterIDList[i] = 0;
   }
   times[0] = 0;
   // Key 0 is at the start and keys 1..3 at the end, so by default a ring blends from colors[0] to
   // colors[1] and keys 2 and 3 are never reached.
   times[1] = times[2] = times[3] = 1;
   for (S32 i = 0; i < NUM_TIME_KEYS; i++)
      colors[i].set(1, 1, 1, 1);
   for (S32 i = 0; i < NUM_TEX; i++)
      textureName[i] = nullptr;
}

void SplashData::initPersistFields()
{
   Parent::initPersistFields();
   addField("soundProfile", TypeAudioProfilePtr, Offset(soundProfile, SplashData), 1, nullptr,
            "AudioProfile meant to play with the splash; the current splash does not play it.");
   addField("scale", TypePoint3F, Offset(scale, SplashData), 1, nullptr,
            "Scale of the splash on each axis; sent to clients but not used by the current splash.");
   addField("emitter", TypeParticleEmitterDataPtr, Offset(emitterList, SplashData), NUM_EMITTERS, nullptr,
            "Up to three ParticleEmitterData that eject particles from the splash, along the surface's "
            "normal, while it lasts.");
   addField("delayMS", TypeS32, Offset(delayMS, SplashData), 1, nullptr,
            "Delay in milliseconds before the splash starts; the current splash starts at once.");
   addField("delayVariance", TypeS32, Offset(delayVariance, SplashData), 1, nullptr,
            "Random spread of delayMS in milliseconds; unused, as delayMS is.");
   addField("lifetimeMS", TypeS32, Offset(lifetimeMS, SplashData), 1, nullptr,
            "How long in milliseconds the splash keeps making rings; the rings made last fade out after it.");
   addField("lifetimeVariance", TypeS32, Offset(lifetimeVariance, SplashData), 1, nullptr,
            "Random spread of lifetimeMS in milliseconds, plus or minus.");
   addField("width", TypeF32, Offset(width, SplashData), 1, nullptr,
            "Width of the splash in units; sent to clients but not used by the current splash.");
   addField("numSegments", TypeS32, Offset(numSegments, SplashData), 1, nullptr,
            "Number of segments around each ring, at most 360 (more is taken as 360 with a warning); more "
            "make rounder rings.");
   addField("velocity", TypeF32, Offset(velocity, SplashData), 1, nullptr,
            "Speed in units per second at which a ring's points are thrown out.");
   addField("height", TypeF32, Offset(height, SplashData), 1, nullptr,
            "Height of the splash in units; sent to clients but not used by the current splash.");
   addField("acceleration", TypeF32, Offset(acceleration, SplashData), 1, nullptr,
            "Acceleration in units/s per second of the rings' points along their motion once the splash "
            "stops making rings; negative slows them.");
   addField("times", TypeF32, Offset(times, SplashData), NUM_TIME_KEYS, nullptr,
            "When each of the four colors keys applies, as a share of a ring's life from 0 to 1, rising.");
   addField("colors", TypeColorF, Offset(colors, SplashData), NUM_TIME_KEYS, nullptr,
            "Colour of a ring at each of the four keys in times; blended between keys. The alpha is replaced "
            "by a fade in and out over the ring's life.");
   addField("texture", TypeFilename, Offset(textureName, SplashData), NUM_TEX, nullptr,
            "Pictures of the rings; the first is drawn, the second is loaded but not used.");
   addField("texWrap", TypeF32, Offset(texWrap, SplashData), 1, nullptr,
            "How many times the texture repeats around a ring.");
   addField("texFactor", TypeF32, Offset(texFactor, SplashData), 1, nullptr,
            "How fast the texture moves along the spray between rings made at different times.");
   addField("ejectionFreq", TypeF32, Offset(ejectionFreq, SplashData), 1, nullptr,
            "Rings made per second; 0 makes none.");
   addField("ejectionAngle", TypeF32, Offset(ejectionAngle, SplashData), 1, nullptr,
            "Angle in degrees of the spray from the vertical; 0 throws it straight up, 90 flat outward.");
   addField("ringLifetime", TypeF32, Offset(ringLifetime, SplashData), 1, nullptr,
            "How long each ring lasts in seconds.");
   addField("startRadius", TypeF32, Offset(startRadius, SplashData), 1, nullptr,
            "Radius in units of a ring when it is made.");
   addField("explosion", TypeExplosionDataPtr, Offset(explosion, SplashData), 1, nullptr,
            "ExplosionData played where the splash starts; empty for none.");
}

// The write order here must match unpackData field for field. Any change on one side must be made
// on the other.
void SplashData::packData(BitStream* stream)
{
   Parent::packData(stream);
   stream->write(scale.x);
   stream->write(scale.y);
   stream->write(scale.z);
   stream->write(delayMS);
   stream->write(delayVariance);
   stream->write(lifetimeMS);
   stream->write(lifetimeVariance);
   stream->write(width);
   stream->write(numSegments);
   stream->write(velocity);
   stream->write(height);
   stream->write(acceleration);
   stream->write(texWrap);
   stream->write(texFactor);
   stream->write(ejectionFreq);
   stream->write(ejectionAngle);
   stream->write(ringLifetime);
   stream->write(startRadius);
   if (stream->writeFlag(explosion != nullptr))
      stream->writeInt(S32(explosion->getId() - DataBlockObjectIdFirst), 10);
   for (S32 i = 0; i < NUM_EMITTERS; i++)
      if (stream->writeFlag(emitterList[i] != nullptr))
         stream->writeInt(S32(emitterList[i]->getId() - DataBlockObjectIdFirst), 10);
   for (S32 i = 0; i < NUM_TIME_KEYS; i++)
   {
      // Each channel goes as one byte rather than a float.
      writeColourByte(stream, colors[i].red);
      writeColourByte(stream, colors[i].green);
      writeColourByte(stream, colors[i].blue);
      writeColourByte(stream, colors[i].alpha);
   }
   for (S32 i = 0; i < NUM_TIME_KEYS; i++)
      stream->write(times[i]);
   for (S32 i = 0; i < NUM_TEX; i++)
      stream->writeString(textureName[i] ? textureName[i] : "");
}

void SplashData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   stream->read(&scale.x);
   stream->read(&scale.y);
   stream->read(&scale.z);
   stream->read(&delayMS);
   stream->read(&delayVariance);
   stream->read(&lifetimeMS);
   stream->read(&lifetimeVariance);
   stream->read(&width);
   stream->read(&numSegments);
   stream->read(&velocity);
   stream->read(&height);
   stream->read(&acceleration);
   stream->read(&texWrap);
   stream->read(&texFactor);
   stream->read(&ejectionFreq);
   stream->read(&ejectionAngle);
   stream->read(&ringLifetime);
   stream->read(&startRadius);
   // An id of 0 means none; preload turns a nonzero id back into a pointer.
   explosionId = stream->readFlag() ? stream->readInt(10) + DataBlockObjectIdFirst : 0;
   for (S32 i = 0; i < NUM_EMITTERS; i++)
      emitterIDList[i] = stream->readFlag() ? stream->readInt(10) + DataBlockObjectIdFirst : 0;
   for (S32 i = 0; i < NUM_TIME_KEYS; i++)
   {
      colors[i].red = readColourByte(stream);
      colors[i].green = readColourByte(stream);
      colors[i].blue = readColourByte(stream);
      colors[i].alpha = readColourByte(stream);
   }
   for (S32 i = 0; i < NUM_TIME_KEYS; i++)
      stream->read(&times[i]);
   for (S32 i = 0; i < NUM_TEX; i++)
   {
      InternedString name = stream->readInternedString(true);
      // A peer's name must not reach outside the resource tree.
      if (name && name[0] && !ResourceManager::isSafeFileName(name))
      {
         NetConnection::setLastError("Invalid packet.");
         return;
      }
      textureName[i] = name;
   }
}

// Runs on server and client in preload, so both work with the same bounded values. Negative
// ejectionFreq is left as is; emitRings treats any rate at or below 0 as no rings.
void SplashData::boundSizes()
{
   const char* name = getName() ? getName() : "";
   if (numSegments > MaxSegments)
   {
      Con::warnf("SplashData(%s) numSegments %d is more than %d; using %d.", name, numSegments,
                 S32(MaxSegments), S32(MaxSegments));
      numSegments = MaxSegments;
   }
   if (std::isnan(ejectionFreq))
   {
      Con::warnf("SplashData(%s) ejectionFreq is not a number; no rings.", name);
      ejectionFreq = 0;
   }
   else if (ejectionFreq > F32(MaxEjectionFreq))
   {
      Con::warnf("SplashData(%s) ejectionFreq %g is more than %d; using %d.", name, ejectionFreq,
                 S32(MaxEjectionFreq), S32(MaxEjectionFreq));
      ejectionFreq = F32(MaxEjectionFreq);
   }
}

// Failed emitter or explosion lookups are logged but do not fail the load; that slot simply stays
// null.
bool SplashData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   // Only the server checks the texture names it will send; the client checks names as it unpacks
   // them.
   if (server && !ResourceManager::checkSentFileNames("SplashData", textureName, NUM_TEX, errorBuffer,
                                                      PreloadErrorBufferSize))
      return false;
   boundSizes();
   // Emitters and textures are resolved only on the client, which is where the emitters are
   // created and the rings drawn.
   if (!server)
   {
      for (S32 i = 0; i < NUM_EMITTERS; i++)
         if (!emitterList[i] && emitterIDList[i] != 0 &&
             !Sim::findParticleEmitterData(SimObjectId(emitterIDList[i]), emitterList[i]))
            Con::errorf("SplashData::onAdd: Invalid packet, bad datablockId(particle emitter): 0x%x",
                        U32(emitterIDList[i]));
      for (S32 i = 0; i < NUM_TEX; i++)
         if (textureName[i] && textureName[i][0]) textureHandle[i].set(textureName[i], HeldMipTexture, false);
   }
   // Runs on both sides; on the server the explosion field is usually already set, so the lookup
   // is skipped.
   if (!explosion && explosionId != 0 && !Sim::findExplosionData(SimObjectId(explosionId), explosion))
      Con::errorf("SplashData::preload: Invalid packet, bad datablockId(explosion): %d", explosionId);
   return true;
}

// ---- Splash --------------------------------------------------------------------------------

Splash::Splash()
    : mSplashData(nullptr), mCurrMS(0), mEndingMS(1000), mTimeSinceLastRing(0), mDead(false), mElapsedTime(0),
      mInitialPosition(0, 0, 0), mInitialNormal(0, 0, 1)
{
   for (S32 i = 0; i < SplashData::NUM_EMITTERS; i++)
      mEmitterList[i] = nullptr;
}

// onRemove has usually emptied the list already; clearing it there keeps this loop from deleting a
// ring twice.
Splash::~Splash()
{
   for (SplashRing* ring : mRingList)
      delete ring;
   mRingList.clear();
}

void Splash::setInitialState(const Point3F& position, const Point3F& normal)
{
   mInitialPosition = position;
   mInitialNormal = normal;
   // Only the position goes out with this mask, so a ghost keeps its default normal of (0,0,1).
   setMaskBits(InitialStateMask);
}

bool Splash::onNewDataBlock(GameBaseData* dataBlock)
{
   SplashData* data = dynamic_cast<SplashData*>(dataBlock);
   // The type is checked before the parent sees the block, so a wrong datablock class is refused
   // without any state changing.
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mSplashData = data;
   scriptOnNewDataBlock();
   return true;
}

bool Splash::onAdd()
{
   GameConnection* connection = GameConnection::getServerConnection();
   // A splash is refused unless a server connection exists, that is, unless a client is running.
   if (!connection || !Parent::onAdd()) return false;
   mSplashData = dynamic_cast<SplashData*>(mDataBlock);
   if (!mSplashData) return false;

   randomSpread(mSplashData->delayMS, mSplashData->delayVariance); // drawn, not used
   // Example: lifetimeMS 1000 with variance 200 ends between 800 and 1200 ms.
   mEndingMS = U32(randomSpread(mSplashData->lifetimeMS, mSplashData->lifetimeVariance));
   // The first frame makes a ring at once; without a rate there are none.
   mTimeSinceLastRing = mSplashData->ejectionFreq > 0 ? 1.0f / mSplashData->ejectionFreq : 0.0f;

   // Emitters and the explosion are made only on a ghost; the server copy only counts time.
   if (isGhost())
   {
      for (S32 i = 0; i < SplashData::NUM_EMITTERS; i++)
      {
         if (!mSplashData->emitterList[i]) continue;
         ParticleEmitter* emitter = new ParticleEmitter;
         emitter->setDataBlock(mSplashData->emitterList[i]);
         // An emitter that fails to register is deleted and its slot stays null, and later loops
         // skip null slots.
         if (!emitter->registerObject())
         {
            Con::warnf("Could not register emitter for particle of class: %s",
                       mSplashData->getName() ? mSplashData->getName() : "");
            delete emitter;
            continue;
         }
         mEmitterList[i] = emitter;
      }
      spawnExplosion();
   }

   // Object box of plus or minus 1 around the position, used for scene culling.
   mObjectBox.min.set(-1, -1, -1);
   mObjectBox.max.set(1, 1, 1);
   resetWorldBox();
   // A splash always belongs to the client's scene and ticks, ghost or not.
   gClientContainer.addObject(this);
   if (gClientSceneGraph) gClientSceneGraph->addObjectToScene(this);
   // Puts the splash at the head of the client process list so it gets client ticks.
   linkProcessBefore(gClientProcessList.getHead());
   connection->addObject(this);
   return true;
}

// The explosion is placed at the splash position facing straight up rather than along
// mInitialNormal, and is deleted if it fails to register.
void Splash::spawnExplosion()
{
   if (!mSplashData->explosion) return;
   Explosion* explosion = new Explosion;
   explosion->setDataBlock(mSplashData->explosion);
   MatrixF transform = mObjectToWorld;
   transform.setPosition(getTransformPosition());
   explosion->setWorldTransform(transform);
   explosion->setInitialState(getTransformPosition(), Point3F(0, 0, 1));
   if (!explosion->registerObject()) delete explosion;
}

void Splash::onRemove()
{
   for (S32 i = 0; i < SplashData::NUM_EMITTERS; i++)
      if (mEmitterList[i])
      {
         // Emitters are released with deleteWhenEmpty rather than deleted at once, so particles
         // already thrown finish their lives.
         mEmitterList[i]->deleteWhenEmpty();
         mEmitterList[i] = nullptr;
      }
   for (SplashRing* ring : mRingList)
      delete ring;
   mRingList.clear();
   // Leaves the scene before the parent's removal runs.
   removeFromScene();
   Parent::onRemove();
}

ParticleEmitter* Splash::getEmitter(U32 slot) const
{
   // An out-of-range slot gives null.
   return slot < SplashData::NUM_EMITTERS ? mEmitterList[slot].getObject() : nullptr;
}

void Splash::processTick(const Move* move)
{
   Parent::processTick(move);
   // Time advances a fixed 32 ms per tick. Example: lifetime 1000 is reached on tick 32 (1024 ms),
   // since tick 31 is only 992.
   mCurrMS += 32;
   if (mCurrMS >= mEndingMS) mDead = true;
   // Only the server copy deletes itself, once rings made at the very end could have faded.
   // Example: 1000 ms plus a 1 s ring life is reached on tick 63 (2016 ms).
   if (!isGhost() && F32(mCurrMS) >= F32(mEndingMS) + mSplashData->ringLifetime * 1000.0f) deleteObject();
}

F32 Splash::ringAlpha(F32 elapsed, F32 lifetime)
{
   // A lifetime at or below 0 gives 0 and avoids dividing by zero.
   if (lifetime <= 0) return 0;
   const F32 a = elapsed / lifetime;
   // Example: a ring a quarter through its life gets 0.5, and one three quarters through gets
   // 0.25.
   return a < 0.5f ? 2 * a : 1 - a;
}

// For each ring, finds the first key i whose time is at or after the ring's share of life and
// blends keys i-1 and i. Example: times 0, 0.5, 1, 1 and share 0.25 give i = 1 and s = 0.5,
// halfway between colors[0] and colors[1]. A share past every key leaves the colour as it was.
void Splash::updateColor()
{
   const F32* times = mSplashData->times;
   const ColorF* colors = mSplashData->colors;
   for (SplashRing* ring : mRingList)
   {
      if (ring->lifetime <= 0) continue;
      const F32 t = ring->elapsedTime / ring->lifetime;
      for (S32 i = 1; i < SplashData::NUM_TIME_KEYS; i++)
      {
         if (t > times[i]) continue;
         // Two equal key times: the later key holds.
         const F32 span = times[i] - times[i - 1];
         const F32 s = span > 0 ? (t - times[i - 1]) / span : 1.0f;
         ring->color.red = (1 - s) * colors[i - 1].red + s * colors[i].red;
         ring->color.green = (1 - s) * colors[i - 1].green + s * colors[i].green;
         ring->color.blue = (1 - s) * colors[i - 1].blue + s * colors[i].blue;
         ring->color.alpha = (1 - s) * colors[i - 1].alpha + s * colors[i].alpha;
         break;
      }
   }
}

void Splash::updateRing(SplashRing* ring, F32 dt)
{
   for (SplashRingPoint& point : ring->points)
   {
      // Once the splash is dead, each point also speeds up (or slows, if negative) along its own
      // direction of motion.
      if (mDead)
      {
         Point3F direction = point.velocity;
         direction.normalize();
         point.velocity += direction * (mSplashData->acceleration * dt);
      }
      // Gravity of 9.8 units/s² pulls down at all times. Velocity is updated before position, so
      // each step moves by the new velocity.
      point.velocity += Point3F(0, 0, -9.8f) * dt;
      point.position += point.velocity * dt;
   }
}

void Splash::updateRings(F32 dt)
{
   // After an erase the index stays put, so the ring that moves into the slot is still processed.
   // Rings keep their order, and the renderer relies on it to pair neighbours.
   for (S32 i = 0; i < S32(mRingList.size());)
   {
      SplashRing* ring = mRingList[i];
      ring->elapsedTime += dt;
      if (ring->elapsedTime >= ring->lifetime)
      {
         mRingList.erase(U32(i));
         delete ring;
         continue;
      }
      updateRing(ring, dt);
      i++;
   }
}

SplashRing* Splash::createRing()
{
   SplashRing* ring = new SplashRing;
   const Point3F axis(0, 0, 1);
   const Point3F side(-1, 0, 0);
   const Point3F position = getTransformPosition();
   // One more point than numSegments, spaced evenly over the full turn. The last point stops short
   // of 360 degrees; the renderer closes the band.
   const S32 count = mSplashData->numSegments + 1;
   MatrixF tilt;
   // The same tilt from vertical is applied to every point. Each point's direction and start
   // offset are then turned about Z by its own angle.
   tilt.set(AngAxisF(side, mDegToRad(mSplashData->ejectionAngle)));
   for (S32 j = 0; j < count; j++)
   {
      const F32 t = F32(j) / F32(count);
      MatrixF turn;
      turn.set(AngAxisF(axis, t * 2 * M_PI_F));
      Point3F direction = axis;
      tilt.mulP(direction);
      turn.mulP(direction);
      Point3F offset = side;
      turn.mulP(offset);
      SplashRingPoint point;
      point.position = position + offset * mSplashData->startRadius;
      point.velocity = direction * mSplashData->velocity;
      ring->points.push_back(point);
   }
   ring->color = mSplashData->colors[0];
   ring->lifetime = mSplashData->ringLifetime;
   ring->elapsedTime = 0;
   // The texture row comes from the fractional part of the splash's age. Example: texFactor 3 at
   // 1.25 s gives 0.75.
   ring->v = mSplashData->texFactor * mathFmod(mElapsedTime, 1.0f);
   return ring;
}

void Splash::emitRings(F32 dt)
{
   const F32 freq = mSplashData->ejectionFreq;
   if (freq <= 0) return;
   mTimeSinceLastRing += dt;
   // Rings past the bound are not made; the clock still moves on.
   const F64 due = F64(mTimeSinceLastRing) * F64(freq);
   const S32 n = S32(getMin(due, F64(SplashData::MaxRings)));
   if (due > F64(SplashData::MaxRings))
      mTimeSinceLastRing = F32(std::fmod(F64(mTimeSinceLastRing), 1.0 / F64(freq)));
   else
      mTimeSinceLastRing -= F32(n) / freq;
   // Rings are made from the earliest due to the latest, so the list stays ordered by age.
   // Example: dt 0.5 and n = 2 ages the first by 0.25 + 0.1 and the second by 0.1.
   for (S32 i = n - 1; i >= 0; i--)
   {
      if (mRingList.size() >= U32(SplashData::MaxRings))
      {
         // The warned flag lives on the datablock, so every splash sharing it warns at most once
         // between them.
         if (!mSplashData->ringLimitWarned)
            Con::warnf("SplashData(%s) more than %d rings alive; no more are made until some end.",
                       mSplashData->getName() ? mSplashData->getName() : "", S32(SplashData::MaxRings));
         mSplashData->ringLimitWarned = true;
         break;
      }
      SplashRing* ring = createRing();
      // A ring without a life is gone at once.
      if (ring->lifetime <= 0)
      {
         delete ring;
         continue;
      }
      updateRing(ring, F32(i) / F32(n) * dt + mTimeSinceLastRing);
      mRingList.push_back(ring);
   }
}

// dt is in seconds. Existing rings are aged and culled before new ones are made, so a new ring is
// moved only by its own catch-up step in emitRings.
void Splash::advanceTime(F32 dt)
{
   if (dt == 0 || !mSplashData) return;
   mElapsedTime += dt;
   updateColor();
   const Point3F position = getTransformPosition();
   for (ParticleEmitter* emitter : mEmitterList)
      if (emitter)
         emitter->emitParticlesBetween(position, position, mInitialNormal, Point3F(0, 0, 0), U32(dt * 1000));
   updateRings(dt);
   if (!mDead) emitRings(dt);
}

U32 Splash::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 result = Parent::packUpdate(connection, mask, stream);
   if (stream->writeFlag(mask & InitialStateMask))
   {
      stream->write(mInitialPosition.x);
      stream->write(mInitialPosition.y);
      stream->write(mInitialPosition.z);
   }
   return result;
}

void Splash::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   if (stream->readFlag())
   {
      stream->read(&mInitialPosition.x);
      stream->read(&mInitialPosition.y);
      stream->read(&mInitialPosition.z);
      // The received position becomes the ghost's transform, which ring creation and the emitters
      // then read.
      setPosition(mInitialPosition);
   }
}

bool Splash::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // A second call for the same state and key adds no second image. The function returns false in
   // all cases.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (state->isObjectRendered(this))
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      // Translucent and sorted by reference point, so the splash is drawn after opaque objects, in
      // depth order with other translucent images.
      image->translucent = true;
      image->sortType = SceneRenderImage::SortByPoint;
      state->setImageRefPoint(this, image);
      state->insertRenderImage(image);
   }
   return false;
}

void Splash::renderObject(SceneState* state, SceneRenderImage*)
{
   if (!mSplashData) return;
   GLint viewport[4];
   // The viewport and projection are saved here and restored at the end, since
   // setupObjectProjection changes them.
   glGetIntegerv(GL_VIEWPORT, viewport);
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);

   glDisable(GL_CULL_FACE);
   // Depth writes are off and blending is additive, so the spray brightens what is behind it
   // without hiding later translucent draws.
   glDepthMask(GL_FALSE);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glEnable(GL_TEXTURE_2D);
   const F32 wrap = mSplashData->texWrap;
   // Each band joins ring r to ring r+1 in list order. A pair is skipped when the first ring has
   // no points or the second has fewer.
   for (U32 r = 0; r + 1 < mRingList.size(); r++)
   {
      SplashRing* a = mRingList[r];
      SplashRing* b = mRingList[r + 1];
      const U32 m = a->points.size();
      if (m == 0 || b->points.size() < m) continue;
      glBindTexture(GL_TEXTURE_2D, mSplashData->textureHandle[0].getGLName());
      // The alpha from updateColor is replaced here by the fade in and out.
      a->color.alpha = ringAlpha(a->elapsedTime, a->lifetime);
      b->color.alpha = ringAlpha(b->elapsedTime, b->lifetime);
      glBegin(GL_QUAD_STRIP);
      for (U32 j = 0; j <= m; j++)
      {
         const U32 k = j % m; // closes the band at point 0
         // The last column uses wrap itself rather than wrapping to 0, so the closing quad does
         // not run the texture backwards. Example: 11 points with wrap 1 give u = 0, 1/11, and so
         // on up to 1.
         const F32 u = j == m ? wrap : F32(j) / F32(m) * wrap;
         glTexCoord2f(u, a->v);
         glColor4f(a->color.red, a->color.green, a->color.blue, a->color.alpha);
         glVertex3f(a->points[k].position.x, a->points[k].position.y, a->points[k].position.z);
         glTexCoord2f(u, b->v);
         glColor4f(b->color.red, b->color.green, b->color.blue, b->color.alpha);
         glVertex3f(b->points[k].position.x, b->points[k].position.y, b->points[k].position.z);
      }
      glEnd();
   }
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glDepthMask(GL_TRUE);
   // Texture, blending, depth writes and the texture mode are set back to their defaults for the
   // draws that follow.
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}
