/*
 * Defines the projectile data block and the projectile object that flies under it. ProjectileData
 * holds the script-set fields, resolves and preloads its shape, emitters, explosions, splash,
 * sound and decals, and packs them to clients, where unpackData restores the ids for onAdd and
 * preload to resolve. A Projectile moves by its velocity each 32 ms tick and casts a ray along the
 * step. Before it is armed it bounces if it is ballistic; once armed, the server calls the data
 * block's onCollision and onExplode scripts and schedules the projectile's deletion. When the
 * lifetime runs out, onExpired is called and the projectile is deleted. Clients receive the start
 * state, bounces and explosion through packUpdate and unpackUpdate, step the same motion
 * themselves, and add particles, sound, light, the explosion effect and decals.
 */
#include "game/weapons/projectile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "collision/collision.h"
#include "console/consoleTypes.h"
#include "console/dataBlockPtrType.h"
#include "console/simSet.h"
#include "console/typeValidators.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "game/fx/explosion.h"
#include "game/fx/particle.h"
#include "game/fx/particleEmitter.h"
#include "game/fx/splash.h"
#include "game/gameConnection.h"
#include "math/mMath.h"
#include "math/mRandom.h"
#include "math/mathTypes.h"
#include "math/mathUtils.h"
#include "platform/platformGL.h"
#include "sceneGraph/decalManager.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"
#include "terrain/waterBlock.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(ProjectileData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(ProjectileData, "The data block of a projectile: its shape, speed, lifetime and arming "
                                "delay, whether it falls and bounces, the light, sound and particles it "
                                "carries and the explosion, splash and decals it leaves where it hits.");
ImplementNetworkClass(Projectile, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject,
                      0);
ConsoleClassDoc(Projectile, "A shot in flight: it moves from its initial position with its initial velocity, "
                            "collides with the world, calls its data block's onCollision and explodes. "
                            "Usually made by a weapon image's script with the shooter as sourceObject.");

IMPLEMENT_DATABLOCK_POINTER_TYPE(TypeProjectileDataPtr, ProjectileData)

namespace
{
// Seconds per tick: each processTick moves the projectile by velocity × 0.032, so 100 units/s
// gives 3.2 units.
const F32 TickSec = 0.032f;
// Ghost indices of the source on the wire.
const S32 GhostIndexBits = 13;
// 9.81 x 0.032: z speed lost per tick at gravityMod 1.
const F32 GravityPerTick = 0.31392f;

// Returns "" for a null or unnamed object, so the result can go straight into a format.
const char* nameOf(const SimObject* object)
{
   return object && object->getName() ? object->getName() : "";
}

// The object's own id when it is resolved, otherwise the stored id.
S32 idOf(const SimObject* object, S32 id)
{
   return object ? S32(object->getId()) : id;
}

void writeRef(BitStream* stream, S32 id)
{
   // Writes a flag, then, only for ids at or above DataBlockObjectIdFirst, their offset from it in
   // 10 bits (0 to 1023); smaller ids, 0 among them, send only a clear flag.
   if (stream->writeFlag(id >= S32(DataBlockObjectIdFirst))) stream->writeInt(id - DataBlockObjectIdFirst, 10);
}

S32 readRef(BitStream* stream)
{
   // Mirror of writeRef: a clear flag reads back as 0, meaning no reference.
   return stream->readFlag() ? stream->readInt(10) + DataBlockObjectIdFirst : 0;
}

F32 clampUnit(F32 value)
{
   return value < 0 ? 0 : (value > 1 ? 1 : value);
}

void clampColor(ColorF& c)
{
   // All four channels, alpha included, are clamped to [0, 1].
   c.red = clampUnit(c.red);
   c.green = clampUnit(c.green);
   c.blue = clampUnit(c.blue);
   c.alpha = clampUnit(c.alpha);
}

// The unit axis of v, or up when v is about zero.
Point3F axisOf(const Point3F& v)
{
   // v.x² ≤ 0.0001 means |v.x| ≤ 0.01, so (0.005, 0, 0.01) counts as zero and gives up.
   if (v.x * v.x <= 0.0001f && v.y * v.y <= 0.0001f && v.z * v.z <= 0.0001f) return Point3F(0, 0, 1);
   Point3F axis = v;
   axis.normalize();
   return axis;
}

// A box from its centre and half extents as six line loops.
// Half-extents of a stand-in cube: a shot without a shape has an empty box,
// which would draw as a single point, so each side is at least a unit.
Point3F standInHalf(const Box3F& box)
{
   const Point3F half = (box.max - box.min) * 0.5f;
   // An empty box gives half extents of 0 and so a unit cube; a box 4 wide keeps its half width of
   // 2.
   return Point3F(std::max(half.x, 0.5f), std::max(half.y, 0.5f), std::max(half.z, 0.5f));
}

void drawWireCube(const Point3F& half, const Point3F& centre)
{
   static const F32 corner[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1},
                                    {1, -1, -1},  {1, -1, 1},  {1, 1, -1},  {1, 1, 1}};
   static const U8 face[6][4] = {{0, 2, 3, 1}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 5, 7, 3}};
   // One line loop per face through four of the eight ±1 corners, scaled by half and moved to the
   // centre; each edge belongs to two faces and is drawn twice.
   for (const U8* f : face)
   {
      glBegin(GL_LINE_LOOP);
      for (S32 k = 0; k < 4; k++)
      {
         const F32* c = corner[f[k]];
         glVertex3f(centre.x + c[0] * half.x, centre.y + c[1] * half.y, centre.z + c[2] * half.z);
      }
      glEnd();
   }
}
} // namespace

// ---- ProjectileData ---------------------------------------------------------------------

ProjectileData::ProjectileData()
    : projectileShapeName(nullptr), scale(1, 1, 1), faceViewer(false), particleEmitter(nullptr),
      particleWaterEmitter(nullptr), sound(nullptr), explosion(nullptr), waterExplosion(nullptr), splash(nullptr),
      hasLight(false), lightRadius(1), lightColor(1, 1, 1, 1), hasWaterLight(false),
      waterLightColor(1, 1, 1, 1), isBallistic(false), velInheritFactor(1), muzzleVelocity(50),
      lifetime(DefaultLifetime), armingDelay(0), fadeDelay(DefaultLifetime), bounceElasticity(0.999f),
      bounceFriction(0.3f), gravityMod(1), particleEmitterId(0), particleWaterEmitterId(0), soundId(0),
      explosionId(0), waterExplosionId(0), splashId(0), activateSeq(-1), maintainSeq(-1), decalCount(0)
{
   // Every decal slot starts empty, with no pointer and an id of 0.
   for (S32 i = 0; i < NumDecals; i++)
   {
      decals[i] = nullptr;
      decalId[i] = 0;
   }
}

void ProjectileData::initPersistFields()
{
   Parent::initPersistFields();
   typedef ProjectileData C;
   addField("particleEmitter", TypeParticleEmitterDataPtr, Offset(particleEmitter, C), 1, nullptr,
            "ParticleEmitterData of the trail the projectile leaves in air; empty for none.");
   addField("particleWaterEmitter", TypeParticleEmitterDataPtr, Offset(particleWaterEmitter, C), 1, nullptr,
            "ParticleEmitterData of the trail the projectile leaves under water; empty for none.");
   addField("projectileShapeName", TypeFilename, Offset(projectileShapeName, C), 1, nullptr,
            "Shape file (.dts) drawn for the projectile; empty for none.");
   addField("scale", TypePoint3F, Offset(scale, C), 1, nullptr,
            "Scale of the projectile's shape along x, y and z.");
   addField("sound", TypeAudioProfilePtr, Offset(sound, C), 1, nullptr,
            "AudioProfile played at the projectile while it flies.");
   addField("explosion", TypeExplosionDataPtr, Offset(explosion, C), 1, nullptr,
            "ExplosionData played where the projectile explodes.");
   addField("waterExplosion", TypeExplosionDataPtr, Offset(waterExplosion, C), 1, nullptr,
            "ExplosionData played instead of explosion when the projectile explodes under water; empty uses "
            "explosion.");
   addField("splash", TypeSplashDataPtr, Offset(splash, C), 1, nullptr,
            "SplashData shown when the projectile enters water.");
   // A single field holding NumDecals entries, one per decal slot.
   addField("decals", TypeDecalDataPtr, Offset(decals, C), NumDecals, nullptr,
            "DecalData left where the projectile hits terrain or an interior (up to six; one is chosen at "
            "random). Decals are drawn only while $pref::decalsOn is true (the default).");
   addField("hasLight", TypeBool, Offset(hasLight, C), 1, nullptr,
            "Give the projectile, on clients while it flies and is not hidden, a dynamic point light of "
            "lightRadius and lightColor (waterLightColor under water with hasWaterLight); the scene's lighting "
            "pass does not see it.");
   // One validator of each kind for the class and its subclasses: fields keep their indices.
   static FRangeValidator lightRadiusRange(1, 20), unitRange(0, 1), unitRange2(0, 1), unitRange3(0, 1),
       muzzleRange(0, 10000), elasticityRange(0, 0.999f);
   // The scaled validators take milliseconds from scripts and store ticks of 32 ms, from 0 to
   // MaxTicks.
   static IRangeValidatorScaled lifetimeTicks(32, 0, MaxTicks), armingTicks(32, 0, MaxTicks),
       fadeTicks(32, 0, MaxTicks);
   addValidatedField("lightRadius", TypeF32, Offset(lightRadius, C), &lightRadiusRange,
                     "Reach of the projectile's light in world units, 1 to 20.");
   addField("lightColor", TypeColorF, Offset(lightColor, C), 1, nullptr,
            "Colour of the projectile's light when hasLight is set: red, green and blue, each 0 to 1 (alpha "
            "is not used).");
   addField("hasWaterLight", TypeBool, Offset(hasWaterLight, C), 1, nullptr,
            "Use waterLightColor while the projectile is under water; only with hasLight, without it there "
            "is no light at all.");
   addField("waterLightColor", TypeColorF, Offset(waterLightColor, C), 1, nullptr,
            "Colour of the projectile's light under water, when hasWaterLight is set.");
   addField("isBallistic", TypeBool, Offset(isBallistic, C), 1, nullptr,
            "The projectile falls under gravity and, before it is armed, bounces.");
   addValidatedField("velInheritFactor", TypeF32, Offset(velInheritFactor, C), &unitRange,
                     "Share of the shooter's velocity a script should add to the projectile's, 0 to 1; the "
                     "engine only keeps the value.");
   addValidatedField("muzzleVelocity", TypeF32, Offset(muzzleVelocity, C), &muzzleRange,
                     "Speed in world units per second, 0 to 10000, that a script should give the projectile; "
                     "the engine only keeps the value.");
   addValidatedField("lifetime", TypeS32, Offset(lifetime, C), &lifetimeTicks,
                     "How long the projectile lives before it is removed, in milliseconds (kept in ticks of "
                     "32 ms, at most 4095).");
   addValidatedField("armingDelay", TypeS32, Offset(armingDelay, C), &armingTicks,
                     "Milliseconds after launch before the projectile explodes on contact; a ballistic one "
                     "bounces until then.");
   addValidatedField("fadeDelay", TypeS32, Offset(fadeDelay, C), &fadeTicks,
                     "Milliseconds after launch at which the projectile starts to fade out; the fade takes "
                     "as long as lifetime.");
   addValidatedField("bounceElasticity", TypeF32, Offset(bounceElasticity, C), &elasticityRange,
                     "Share of its speed a ballistic projectile keeps after a bounce, 0 to 0.999.");
   addValidatedField("bounceFriction", TypeF32, Offset(bounceFriction, C), &unitRange2,
                     "Share of the speed along the surface a bounce takes away, 0 to 1.");
   addValidatedField("gravityMod", TypeF32, Offset(gravityMod, C), &unitRange3,
                     "Multiplier of gravity for a ballistic projectile, 0 to 1.");
}

bool ProjectileData::onAdd()
{
   if (!Parent::onAdd()) return false;
   struct Ref
   {
      const char* name;
      S32 id;
      bool missing;
   };
   // An entry is missing when its pointer is null, its id is nonzero and the lookup by id finds no
   // data block of that kind. The lookups run here, in table order, and fill in the pointers they
   // resolve.
   const Ref refs[] = {
       {"particleEmitter", particleEmitterId,
        !particleEmitter && particleEmitterId != 0 &&
            !Sim::findParticleEmitterData(SimObjectId(particleEmitterId), particleEmitter)},
       {"particleWaterEmitter", particleWaterEmitterId,
        !particleWaterEmitter && particleWaterEmitterId != 0 &&
            !Sim::findParticleEmitterData(SimObjectId(particleWaterEmitterId), particleWaterEmitter)},
       {"explosion", explosionId,
        !explosion && explosionId != 0 && !Sim::findExplosionData(SimObjectId(explosionId), explosion)},
       {"waterExplosion", waterExplosionId,
        !waterExplosion && waterExplosionId != 0 &&
            !Sim::findExplosionData(SimObjectId(waterExplosionId), waterExplosion)},
       {"splash", splashId, !splash && splashId != 0 && !Sim::findDataBlockOf(SimObjectId(splashId), splash)},
   };
   // A missing reference is reported but doesn't stop the add; its pointer stays null.
   for (const Ref& ref : refs)
      if (ref.missing)
         Con::errorf("ProjectileData::onAdd: Invalid packet, bad datablockId(%s): %d", ref.name, ref.id);
   // The sound is looked up separately, through the audio profile lookup.
   if (!sound && soundId != 0 && !Sim::findAudioProfile(SimObjectId(soundId), sound))
      Con::errorf("ProjectileData::onAdd: Invalid packet, bad datablockid(sound): %d", soundId);
   // Both colours are clamped on every add, whether they were set by script or unpacked from the
   // network.
   clampColor(lightColor);
   clampColor(waterLightColor);
   return true;
}

bool ProjectileData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   // Only a nonempty name loads a shape; a shape that won't load fails the preload, with the
   // message in errorBuffer.
   if (projectileShapeName && projectileShapeName[0])
   {
      // The resource is emptied first, so a refused or missing file ends in the failure below
      // rather than keeping a shape from an earlier preload.
      projectileShape = Resource<TSShape>();
      // A server's name must stay inside the resource tree.
      if (gResourceManager && ResourceManager::isSafeFileName(projectileShapeName))
         projectileShape = gResourceManager->load(projectileShapeName);
      if (projectileShape.isNull())
      {
         std::snprintf(errorBuffer, PreloadErrorBufferSize, "ProjectileData::load: Couldn't load shape \"%s\"",
                       static_cast<const char*>(projectileShapeName));
         return false;
      }
      S32 name = projectileShape->findName("activate");
      // Each sequence index is −1 when the shape lacks the name or a sequence of it.
      activateSeq = name < 0 ? -1 : projectileShape->findSequence(name);
      name = projectileShape->findName("maintain");
      maintainSeq = name < 0 ? -1 : projectileShape->findSequence(name);
      // Textures load now, not at the first shot.
      delete new TSShapeInstance(projectileShape, !server);
   }
   // Unresolved decal ids are looked up; a bad id is reported and its slot stays empty.
   for (S32 i = 0; i < NumDecals; i++)
      if (!decals[i] && decalId[i] != 0 && !Sim::findDataBlockOf(SimObjectId(decalId[i]), decals[i]))
         Con::errorf("ProjectileData::preload Invalid packet, bad datablockId(decals): 0x%x", U32(decalId[i]));
   decalCount = 0;
   // On clients the resolved decals move to the front and the rest are cleared, so {a, empty, b}
   // becomes {a, b, empty} with decalCount 2 and explode picks only among filled slots. On the
   // server decalCount stays 0.
   if (!server)
   {
      for (S32 i = 0; i < NumDecals; i++)
         if (decals[i]) decals[decalCount++] = decals[i];
      for (S32 i = decalCount; i < NumDecals; i++)
         decals[i] = nullptr;
   }
   return true;
}

void ProjectileData::packData(BitStream* stream)
{
   Parent::packData(stream);
   // A null shape name is sent as "".
   stream->writeString(projectileShapeName ? projectileShapeName : "");
   stream->writeFlag(faceViewer);
   // Scale is sent only when it differs from 1, 1, 1; otherwise unpackData sets 1, 1, 1 itself.
   if (stream->writeFlag(scale.x != 1 || scale.y != 1 || scale.z != 1))
   {
      stream->write(scale.x);
      stream->write(scale.y);
      stream->write(scale.z);
   }
   // References are sent in this order, and unpackData reads them back in the same order.
   writeRef(stream, idOf(particleEmitter, particleEmitterId));
   writeRef(stream, idOf(particleWaterEmitter, particleWaterEmitterId));
   writeRef(stream, idOf(explosion, explosionId));
   writeRef(stream, idOf(waterExplosion, waterExplosionId));
   writeRef(stream, idOf(splash, splashId));
   writeRef(stream, idOf(sound, soundId));
   for (S32 i = 0; i < NumDecals; i++)
      writeRef(stream, idOf(decals[i], decalId[i]));
   if (stream->writeFlag(hasLight))
   {
      // The radius travels as a share of 20 in 8 bits, in steps of 20/255, so 10 is sent as 0.5
      // and arrives close to 10. Colours take 7 bits each, and alpha is not sent.
      stream->writeUnitFloat(clampUnit(lightRadius / 20), 8);
      stream->writeUnitFloat(clampUnit(lightColor.red), 7);
      stream->writeUnitFloat(clampUnit(lightColor.green), 7);
      stream->writeUnitFloat(clampUnit(lightColor.blue), 7);
   }
   if (stream->writeFlag(hasWaterLight))
   {
      stream->writeUnitFloat(clampUnit(waterLightColor.red), 7);
      stream->writeUnitFloat(clampUnit(waterLightColor.green), 7);
      stream->writeUnitFloat(clampUnit(waterLightColor.blue), 7);
   }
   // Each tick count is masked with MaxTicks and sent in 12 bits.
   stream->writeInt(lifetime & MaxTicks, 12);
   stream->writeInt(armingDelay & MaxTicks, 12);
   stream->writeInt(fadeDelay & MaxTicks, 12);
   // Gravity and bounce values are sent only for a ballistic projectile.
   if (stream->writeFlag(isBallistic))
   {
      stream->write(gravityMod);
      stream->write(bounceElasticity);
      stream->write(bounceFriction);
   }
}

void ProjectileData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   char name[256];
   // The name buffer holds 256 bytes.
   stream->readString(name);
   // An unsafe name is kept and refused by preload like a missing file.
   projectileShapeName = gStringTable->insert(name);
   faceViewer = stream->readFlag();
   if (stream->readFlag())
   {
      stream->read(&scale.x);
      stream->read(&scale.y);
      stream->read(&scale.z);
   }
   else
      scale.set(1, 1, 1);
   // Only ids arrive here; onAdd and preload resolve them into pointers.
   particleEmitterId = readRef(stream);
   particleWaterEmitterId = readRef(stream);
   explosionId = readRef(stream);
   waterExplosionId = readRef(stream);
   splashId = readRef(stream);
   soundId = readRef(stream);
   for (S32 i = 0; i < NumDecals; i++)
      decalId[i] = readRef(stream);
   // When a flag is clear, the radius and colours keep the values this copy already had.
   hasLight = stream->readFlag();
   if (hasLight)
   {
      lightRadius = stream->readUnitFloat(8) * 20;
      lightColor.red = stream->readUnitFloat(7);
      lightColor.green = stream->readUnitFloat(7);
      lightColor.blue = stream->readUnitFloat(7);
   }
   hasWaterLight = stream->readFlag();
   if (hasWaterLight)
   {
      waterLightColor.red = stream->readUnitFloat(7);
      waterLightColor.green = stream->readUnitFloat(7);
      waterLightColor.blue = stream->readUnitFloat(7);
   }
   lifetime = stream->readInt(12);
   armingDelay = stream->readInt(12);
   fadeDelay = stream->readInt(12);
   isBallistic = stream->readFlag();
   // Without the ballistic flag, the gravity and bounce values already held are kept.
   if (isBallistic)
   {
      stream->read(&gravityMod);
      stream->read(&bounceElasticity);
      stream->read(&bounceFriction);
   }
}

// ---- ObjectDeleteEvent ------------------------------------------------------------------

void ObjectDeleteEvent::process(SimObject* object)
{
   // explode posts this ExplodeDeleteMs ahead, so the hidden projectile remains for that time,
   // during which its ExplosionMask can still be sent to ghosts.
   object->deleteObject();
}

// ---- Projectile -------------------------------------------------------------------------

Projectile::Projectile()
    : mProjectileData(nullptr), mEmitter(nullptr), mWaterEmitter(nullptr), mSound(0), mSkinTag(0),
      mSkinHash(0), mCurrPosition(0, 0, 0), mCurrVelocity(0, 0, 1), mSourceObjectId(-1), mSourceObjectSlot(-1),
      mCurrTick(0), mProjectileShape(nullptr), mActivateThread(nullptr), mMaintainThread(nullptr),
      mHidden(false), mFadeValue(1), mLastPos(0, 0, 0), mDeltaPos(0, 0, 0), mExplosionPosition(0, 0, 0),
      mExplosionNormal(0, 0, 1), mCollideHitType(0), mExplodeFormat("%g %g %g")
{
   // Marks the object as a projectile in its type mask and lets it be ghosted to clients.
   mTypeMask |= ProjectileObjectType;
   mNetFlags |= Ghostable;
   mLight.mType = LightInfo::Point;
}

Projectile::~Projectile()
{
   // The shape instance belongs to this projectile; the skin tag's string reference is released.
   delete mProjectileShape;
   mProjectileShape = nullptr;
   if (mSkinTag && gNetStringTable) gNetStringTable->removeString(mSkinTag);
   mSkinTag = 0;
}

void Projectile::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Physics");
   // Both fields write straight into the current position and velocity, so they hold the start
   // values only until the first tick.
   addField("initialPosition", TypePoint3F, Offset(mCurrPosition, Projectile), 1, nullptr,
            "Where the projectile starts, in world coordinates.");
   addField("initialVelocity", TypePoint3F, Offset(mCurrVelocity, Projectile), 1, nullptr,
            "Velocity the projectile starts with, in world units per second.");
   endGroup("Physics");
   addGroup("Source");
   addField("sourceObject", TypeS32, Offset(mSourceObjectId, Projectile), 1, nullptr,
            "Id of the shape that fired the projectile, -1 for none; the projectile does not hit it during "
            "its first 7 ticks (224 ms). It is no argument of onCollision, and from its 8th tick on it is "
            "cleared and reads 0: a script that credits the shooter keeps the id itself, in a dynamic field "
            "of the projectile for instance.");
   addField("sourceSlot", TypeS32, Offset(mSourceObjectSlot, Projectile), 1, nullptr,
            "Image slot of sourceObject the projectile was fired from.");
   endGroup("Source");
}

bool Projectile::onNewDataBlock(GameBaseData* dataBlock)
{
   ProjectileData* data = dynamic_cast<ProjectileData*>(dataBlock);
   // A data block of another class is refused before the parent sees it.
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mProjectileData = data;
   scriptOnNewDataBlock();
   return true;
}

ShapeBase* Projectile::getSourceObject() const
{
   return mSourceObject;
}

void Projectile::setSource(ShapeBase* source)
{
   mSourceObject = source;
}

bool Projectile::onAdd()
{
   if (!Parent::onAdd()) return false;
   mProjectileData = dynamic_cast<ProjectileData*>(mDataBlock);
   if (!mProjectileData) return false;

   // On the server the source is resolved from its id; an id that names no shape is reported, and
   // the projectile then flies with no source.
   if (!isGhost())
   {
      ShapeBase* source = nullptr;
      if (mSourceObjectId != -1)
         source = dynamic_cast<ShapeBase*>(Sim::findObject(SimObjectId(mSourceObjectId)));
      if (!source && mSourceObjectId != -1)
         Con::errorf("Projectile::onAdd: mSourceObjectId is invalid");
      setSource(source);
      mCurrTick = 0;
   }
   else
   {
      // On clients the shape instance, skin, activate thread, emitters and light are set up.
      if (!mProjectileData->projectileShape.isNull())
      {
         mProjectileShape = new TSShapeInstance(mProjectileData->projectileShape, true);
         if (mSkinTag && gNetStringTable)
         {
            mProjectileShape->reSkin(mSkinTag);
            mSkinHash = StringTable::hashString(getSkinNameText());
         }
         if (mProjectileData->activateSeq != -1)
         {
            mActivateThread = mProjectileShape->addThread();
            mProjectileShape->setTimeScale(mActivateThread, 1);
            mProjectileShape->setSequence(mActivateThread, mProjectileData->activateSeq, 0);
         }
      }
      // Air and water emitters are made the same way; one that doesn't register leaves its slot
      // empty and logs a warning.
      ParticleEmitterData* datas[2] = {mProjectileData->particleEmitter, mProjectileData->particleWaterEmitter};
      SimObjectPtr<ParticleEmitter>* slots[2] = {&mEmitter, &mWaterEmitter};
      for (S32 i = 0; i < 2; i++)
      {
         if (!datas[i]) continue;
         ParticleEmitter* emitter = new ParticleEmitter;
         emitter->setDataBlock(datas[i]);
         if (!emitter->registerOrFree())
         {
            Con::warnf("Could not register particle emitter for particle of class: %s", nameOf(mProjectileData));
            continue;
         }
         *slots[i] = emitter;
      }
      // Only a projectile whose data has hasLight joins the light set.
      if (mProjectileData->hasLight)
         if (SimSet* lights = Sim::getLightSet()) lights->addObject(this);
   }
   // This projectile's ticks are ordered after its source's.
   if (ShapeBase* source = mSourceObject) processAfter(source);

   // Without a shape, the object box is empty: a single point at the origin.
   if (!mProjectileData->projectileShape.isNull())
      mObjectBox = mProjectileData->projectileShape->bounds;
   else
      mObjectBox = Box3F(Point3F(0, 0, 0), Point3F(0, 0, 0));
   MatrixF transform(true);
   transform.setPosition(mCurrPosition);
   setWorldTransform(transform);
   mLastPos = mCurrPosition;
   mDeltaPos.set(0, 0, 0);
   resetWorldBox();
   addToScene();
   // A ghost told of its explosion before it was added explodes now, once it is in the scene.
   if (mExplodeOnAdd)
   {
      mExplodeOnAdd = false;
      explode(mExplosionPosition, mExplosionNormal, mCollideHitType);
   }
   return true;
}

void Projectile::onRemove()
{
   // Each emitter is told to delete itself once empty, then dropped.
   for (SimObjectPtr<ParticleEmitter>* slot : {&mEmitter, &mWaterEmitter})
      if (*slot)
      {
         (*slot)->deleteWhenEmpty();
         *slot = nullptr;
      }
   if (mSound) alxStop(mSound);
   mSound = 0;
   removeFromScene();
   Parent::onRemove();
}

ParticleEmitter* Projectile::getEmitter(bool water) const
{
   return water ? mWaterEmitter.getObject() : mEmitter.getObject();
}

bool Projectile::pointInWater(const Point3F& point) const
{
   // Uses the client scene graph on ghosts and the server's otherwise; returns true when any water
   // block has the point underwater.
   SceneGraph* graph = isGhost() ? gClientSceneGraph : gServerSceneGraph;
   if (!graph) return false;
   Vector<SceneObject*> waters;
   graph->getWaterObjectList(waters);
   for (SceneObject* object : waters)
      if (WaterBlock* water = dynamic_cast<WaterBlock*>(object))
         if (water->isUnderwater(point)) return true;
   return false;
}

void Projectile::processTick(const Move* move)
{
   Parent::processTick(move);
   mCurrTick++;
   // After SourceIdTicks ticks the source and its id are cleared, and from then on the shooter can
   // be hit.
   if (mSourceObject && mCurrTick > SourceIdTicks)
   {
      mSourceObject = nullptr;
      mSourceObjectId = 0;
   }

   // alive becomes null if a script deletes this projectile; each script call below is followed by
   // a check before this object is used again.
   SimObjectPtr<Projectile> alive(this);
   // On the server, lifetime counts ticks: with a lifetime of 31, onExpired runs on tick 31, then
   // the projectile is deleted unless the script already deleted it.
   if (!isGhost() && mCurrTick >= mProjectileData->lifetime)
   {
      char self[16];
      std::snprintf(self, sizeof(self), "%u", getId());
      Con::executef(mProjectileData, 2, "onExpired", self);
      if (alive) deleteObject();
      return;
   }
   // An exploded projectile no longer moves, but its ticks still count towards its lifetime.
   if (mHidden) return;

   Point3F oldPosition = mCurrPosition;
   // Gravity lowers the z speed once per tick: a gravityMod of 0.5 takes 0.157 units/s off each
   // tick.
   if (mProjectileData->isBallistic) mCurrVelocity.z -= GravityPerTick * mProjectileData->gravityMod;
   Point3F newPosition = oldPosition + mCurrVelocity * TickSec;

   ShapeBase* source = mSourceObject;
   // The source's collision is off during the cast so the shot can't hit its shooter; every path
   // below switches it back on.
   if (source) source->disableCollision();
   bool collisionOn = false;
   RayInfo ray;
   Container* container = getContainer();
   if (container && container->castRay(oldPosition, newPosition, CollisionMask, &ray))
   {
      // On the server, a hit on anything other than static, terrain or interior objects sets
      // BounceMask, which sends position and velocity to clients.
      if (!isGhost() && !(ray.object && (ray.object->getTypeMask() &
                                         (TypeMasks::StaticObjectType | TypeMasks::TerrainObjectType |
                                          TypeMasks::InteriorObjectType))))
         setMaskBits(BounceMask);

      // armingDelay also counts ticks: with 10, the projectile first explodes on contact on tick
      // 11. Before that, a ballistic projectile bounces and any other flies on through.
      if (mCurrTick > mProjectileData->armingDelay)
      {
         MatrixF transform(true);
         transform.setPosition(ray.point);
         setWorldTransform(transform);
         mCurrPosition = ray.point;
         // The projectile stops at the hit point.
         mCurrVelocity.set(0, 0, 0);
         const U32 hitType = ray.object ? ray.object->getTypeMask() : 0;
         if (source) source->enableCollision();
         collisionOn = true;
         // The script may delete this projectile or what it hit.
         const Point3F point = ray.point;
         const Point3F normal = ray.normal;
         // On clients onCollision does nothing, and explode makes the visible effects.
         onCollision(point, normal, ray.object);
         if (!alive) return;
         explode(point, normal, hitType);
         if (!alive) return;
      }
      else if (mProjectileData->isBallistic)
      {
         const Point3F n = ray.normal;
         // v is reflected about the surface (v − 2(v·n)n), loses bounceFriction of its part along
         // the surface, then is scaled by bounceElasticity. For example, n = (0,0,1) and v =
         // (10,0,−10) reflect to (10,0,10); friction 0.3 gives (7,0,10), and elasticity 0.5 gives
         // (3.5,0,5).
         Point3F v = mCurrVelocity - n * (2 * mDot(mCurrVelocity, n));
         const Point3F tangent = v - n * mDot(v, n);
         v -= tangent * mProjectileData->bounceFriction;
         v *= mProjectileData->bounceElasticity;
         mCurrVelocity = v;
         // The rest of the tick, 1 − t of it, continues from 0.05 off the surface along the new
         // velocity: t = 0.25 leaves 0.75 × 0.032 s.
         oldPosition = ray.point + n * 0.05f;
         newPosition = oldPosition + v * ((1 - ray.t) * TickSec);
      }
   }
   if (source && !collisionOn) source->enableCollision();

   if (isGhost())
   {
      // On clients, particles cover this tick's path with 32 ms of emission.
      emitParticles(mCurrPosition, newPosition, mCurrVelocity, 32);
      updateSound();
   }

   // interpolateTick draws at mLastPos + mDeltaPos × delta, so delta 0 is the new position and
   // delta 1 the previous one.
   mLastPos = newPosition;
   mDeltaPos = mCurrPosition - newPosition;
   mCurrPosition = newPosition;
   MatrixF transform(true);
   transform.setPosition(mCurrPosition);
   setWorldTransform(transform);
}

void Projectile::onCollision(const Point3F& point, const Point3F& normal, SceneObject* object)
{
   // Only the server calls the script, and only when an object was hit; a hit with no object still
   // explodes.
   if (isGhost() || !object) return;
   char fade[32];
   std::snprintf(fade, sizeof(fade), "%g", mFadeValue);
   char objectId[16];
   std::snprintf(objectId, sizeof(objectId), "%u", object->getId());
   char self[16];
   std::snprintf(self, sizeof(self), "%u", getId());
   char p[96], n[96];
   std::snprintf(p, sizeof(p), "%g %g %g", point.x, point.y, point.z);
   std::snprintf(n, sizeof(n), "%g %g %g", normal.x, normal.y, normal.z);
   // Six arguments counting the method name: projectile id, object id, fade, position and normal,
   // all as strings.
   Con::executef(mProjectileData, 6, "onCollision", self, objectId, fade, p, n);
}

void Projectile::explode(const Point3F& point, const Point3F& normal, U32 collideType)
{
   // mHidden allows only one explosion; afterwards the projectile stops moving, drawing, lighting
   // and sounding.
   if (mHidden) return;
   mHidden = true;

   if (!isGhost())
   {
      // The explosion point is pushed 0.01 along the normal and kept, with the normal and hit
      // type, for packUpdate to send.
      mExplosionPosition = point + normal * 0.01f;
      mExplosionNormal = normal;
      mCollideHitType = collideType;
      char self[16];
      std::snprintf(self, sizeof(self), "%u", getId());
      char fade[32];
      std::snprintf(fade, sizeof(fade), "%g", mFadeValue);
      char position[128];
      std::snprintf(position, sizeof(position), mExplodeFormat, mExplosionPosition.x, mExplosionPosition.y,
                    mExplosionPosition.z);
      SimObjectPtr<Projectile> alive(this);
      Con::executef(mProjectileData, 4, "onExplode", self, position, fade);
      if (!alive) return;
      // The explosion is sent to ghosts, and the projectile's deletion is scheduled
      // ExplodeDeleteMs ahead.
      setMaskBits(ExplosionMask);
      Sim::postEvent(new ObjectDeleteEvent, Sim::getCurrentTime() + ExplodeDeleteMs, this);
      return;
   }

   ExplosionData* data = mProjectileData->explosion;
   // waterExplosion replaces explosion only when it is set and the point is in water; with neither
   // set there is no effect, and the sound just stops.
   if (mProjectileData->waterExplosion && pointInWater(point)) data = mProjectileData->waterExplosion;
   if (!data)
   {
      updateSound();
      return;
   }
   Explosion* explosion = new Explosion;
   explosion->setDataBlock(data);
   MatrixF transform(true);
   transform.setPosition(point);
   explosion->setWorldTransform(transform);
   explosion->setInitialState(point, normal);
   explosion->setCollideType(collideType);
   // An explosion that won't register is deleted here.
   if (!explosion->registerObject())
   {
      Con::errorf("Projectile(%s)::explode: couldn't register explosion", nameOf(mProjectileData));
      delete explosion;
   }

   const S32 count = mProjectileData->decalCount;
   // Decals are placed only on terrain or interior hits, and only on clients, where decalCount is
   // set.
   if (count > 0 && (collideType & (TypeMasks::TerrainObjectType | TypeMasks::InteriorObjectType)))
   {
      // The slot is ceil(random × count) − 1, clamped: count 3 and a random value of 0.5 give
      // ceil(1.5) − 1 = 1, while 0 gives −1, clamped to 0.
      S32 index = S32(std::ceil(effectRandom.randF() * F32(count))) - 1;
      if (index < 0) index = 0;
      if (index > count - 1) index = count - 1;
      DecalData* decal = mProjectileData->decals[index];
      // The client scene graph's decal manager is used first, then the global one.
      DecalManager* manager = gClientSceneGraph ? gClientSceneGraph->getCurrentDecalManager() : nullptr;
      if (!manager) manager = gDecalManager;
      if (decal && manager) manager->addDecal(point, normal, decal);
   }
   // mHidden is now set, so this stops the flight sound.
   updateSound();
}

bool Projectile::calculateImpact(F32, Point3F& pointOfImpact, F32& impactTime)
{
   // Always reports no impact: zero point, zero time and false.
   Con::warnf("Projectile::calculateImpact: Should never be called");
   pointOfImpact.set(0, 0, 0);
   impactTime = 0;
   return false;
}

void Projectile::emitParticles(const Point3F& from, const Point3F& to, const Point3F& velocity, U32 ms)
{
   if (mHidden) return;
   // Particles are emitted along the axis opposite the velocity.
   const Point3F axis = axisOf(-velocity);
   const bool fromWater = pointInWater(from);
   const bool toWater = pointInWater(to);
   // A step wholly in air or wholly in water uses one emitter, if that emitter exists.
   if (!fromWater && !toWater)
   {
      if (mEmitter) mEmitter->emitParticlesBetween(from, to, axis, velocity, ms);
      return;
   }
   if (fromWater && toWater)
   {
      if (mWaterEmitter) mWaterEmitter->emitParticlesBetween(from, to, axis, velocity, ms);
      return;
   }
   // A step that crosses the surface needs both emitters; with either missing it emits nothing.
   if (!mEmitter || !mWaterEmitter) return;
   // Crossing the surface: find it from the end in air.
   const Point3F& dry = fromWater ? to : from;
   const Point3F& wet = fromWater ? from : to;
   RayInfo ray;
   // The surface is found by casting a ray from the dry end to the wet one against water; without
   // a hit nothing is emitted.
   if (!gClientContainer.castRay(dry, wet, TypeMasks::WaterObjectType, &ray)) return;
   if (mProjectileData->splash)
   {
      Splash* splash = new Splash;
      splash->setDataBlock(mProjectileData->splash);
      // The splash takes the projectile's orientation, sits at the surface point and faces up.
      MatrixF transform = getTransform();
      transform.setPosition(ray.point);
      splash->setWorldTransform(transform);
      splash->setInitialState(ray.point, Point3F(0, 0, 1));
      if (!splash->registerObject()) delete splash;
      // The splash's registration may have run a script that deleted either.
      if (!mEmitter || !mWaterEmitter) return;
   }
   // The step is split at the surface, and each part goes to the emitter for its medium.
   if (fromWater)
   {
      mWaterEmitter->emitParticlesBetween(from, ray.point, axis, velocity, ms);
      mEmitter->emitParticlesBetween(ray.point, to, axis, velocity, ms);
   }
   else
   {
      mEmitter->emitParticlesBetween(from, ray.point, axis, velocity, ms);
      mWaterEmitter->emitParticlesBetween(ray.point, to, axis, velocity, ms);
   }
}

void Projectile::updateSound()
{
   // A hidden projectile stops its sound and forgets it.
   if (mHidden)
   {
      if (mSound) alxStop(mSound);
      mSound = 0;
      return;
   }
   if (!mProjectileData || !mProjectileData->sound) return;
   // The sound starts once and then follows the projectile's transform.
   if (!mSound) mSound = alxPlayProfile(mProjectileData->sound, &getTransform());
   if (mSound) alxSourceMatrixF(mSound, &getTransform());
}

F32 Projectile::fadeAt(S32 currTick, F32 delta, S32 fadeDelay, S32 lifetime)
{
   // t is the tick being shown, delta back from the current one, cut to whole ticks. Opacity is 1
   // through fadeDelay and then falls linearly over lifetime ticks: fadeDelay 20, lifetime 40,
   // tick 30 and delta 0 give 1 − 10/40 = 0.75.
   const S32 t = S32(F32(currTick) - delta);
   if (t <= fadeDelay) return 1.0f;
   // Without a lifetime it is gone as soon as the fade starts.
   if (lifetime <= 0) return 0.0f;
   // Past fadeDelay + lifetime the value goes below 0; prepRenderImage stops drawing once it is at
   // or below 1/255.
   return 1.0f - F32(t - fadeDelay) / F32(lifetime);
}

void Projectile::interpolateTick(F32 delta)
{
   Parent::interpolateTick(delta);
   if (mHidden) return;
   // The render position blends between the last two tick positions, and the orientation follows
   // the velocity.
   const Point3F position = mLastPos + mDeltaPos * delta;
   MatrixF transform = orientationFromDirection(axisOf(mCurrVelocity));
   transform.setPosition(position);
   setRenderTransform(transform);
   mFadeValue = fadeAt(mCurrTick, delta, mProjectileData->fadeDelay, mProjectileData->lifetime);
   updateSound();
}

void Projectile::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   if (mHidden || dt == 0 || !mProjectileShape) return;
   // The activate sequence advances while the step stays short of its duration. From then on, the
   // maintain sequence is created once, from time 0, and advanced instead.
   if (mActivateThread &&
       mProjectileShape->getDuration(mActivateThread) > mProjectileShape->getTime(mActivateThread) + dt)
   {
      mProjectileShape->advanceTime(mActivateThread, dt);
      return;
   }
   if (!mMaintainThread && mActivateThread && mProjectileData->maintainSeq != -1)
   {
      mMaintainThread = mProjectileShape->addThread();
      mProjectileShape->setTimeScale(mMaintainThread, 1);
      mProjectileShape->setSequence(mMaintainThread, mProjectileData->maintainSeq, 0);
   }
   if (mMaintainThread) mProjectileShape->advanceTime(mMaintainThread, dt);
}

// ---- network ----------------------------------------------------------------------------

U32 Projectile::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   U32 retMask = Parent::packUpdate(connection, mask, stream);
   // The initial update carries position, velocity, tick and source.
   if (stream->writeFlag(mask & InitialUpdateMask))
   {
      stream->writeCompressedPoint(mCurrPosition, 0.01f);
      const F32 speed = mCurrVelocity.len();
      // Speeds over 0.02 send a 10-bit direction and the speed in 1/32 units in 13 bits, capped at
      // 8191 (just under 256 units/s): 100 units/s sends 3200 and reads back as 100. Slower speeds
      // arrive as zero velocity.
      if (stream->writeFlag(speed > 0.02f))
      {
         Point3F direction = mCurrVelocity;
         direction *= 1.0f / speed;
         stream->writeNormalVector(direction, 10);
         const F32 scaled = speed * 32 > 8191 ? 8191 : speed * 32;
         stream->writeInt(S32(scaled), 13);
      }
      // The tick is sent in 12 bits, modulo 4096.
      stream->writeInt(mCurrTick & 0xFFF, 12);
      if (ShapeBase* source = mSourceObject)
      {
         // The source travels as its ghost index on this connection. If the client doesn't have
         // the source yet, a clear flag is sent and InitialUpdateMask stays set in the result, so
         // the initial update is sent again.
         const S32 index = connection ? connection->getGhostIndex(source) : -1;
         if (stream->writeFlag(index != -1))
         {
            stream->writeInt(index, GhostIndexBits);
            // The slot is sent in 2 bits, so only slots 0 to 3 survive.
            stream->writeInt(mSourceObjectSlot & 3, 2);
         }
         else
            retMask |= InitialUpdateMask;
      }
      else
         stream->writeFlag(false);
   }
   // The explosion is sent only when the mask is set and the projectile has exploded.
   if (stream->writeFlag((mask & ExplosionMask) && mHidden))
   {
      stream->write(mExplosionPosition.x);
      stream->write(mExplosionPosition.y);
      stream->write(mExplosionPosition.z);
      stream->write(mExplosionNormal.x);
      stream->write(mExplosionNormal.y);
      stream->write(mExplosionNormal.z);
      stream->write(mCollideHitType);
   }
   // Bounces send position and velocity at full precision.
   if (stream->writeFlag(mask & BounceMask))
   {
      stream->write(mCurrPosition.x);
      stream->write(mCurrPosition.y);
      stream->write(mCurrPosition.z);
      stream->write(mCurrVelocity.x);
      stream->write(mCurrVelocity.y);
      stream->write(mCurrVelocity.z);
   }
   if (stream->writeFlag(mask & SkinMask) && connection) connection->packNetStringHandle(stream, mSkinTag);
   return retMask;
}

void Projectile::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   if (stream->readFlag())
   {
      Point3F position;
      stream->readCompressedPoint(&position, 0.01f);
      if (stream->readFlag())
      {
         Point3F direction;
         stream->readNormalVector(&direction, 10);
         mCurrVelocity = direction * (F32(stream->readInt(13)) / 32.0f);
      }
      else
         mCurrVelocity.set(0, 0, 0);
      // The received position becomes current, and mDeltaPos keeps the step from the old one, so
      // interpolation starts at the old position.
      mLastPos = position;
      mDeltaPos = mCurrPosition - position;
      mCurrPosition = position;
      MatrixF transform(true);
      transform.setPosition(position);
      setWorldTransform(transform);
      mCurrTick = stream->readInt(12);
      ShapeBase* source = nullptr;
      if (stream->readFlag())
      {
         const S32 index = stream->readInt(GhostIndexBits);
         const S32 slot = stream->readInt(2);
         // Only a shape can fire; any other ghost counts as none.
         source = connection ? dynamic_cast<ShapeBase*>(connection->resolveGhost(index)) : nullptr;
         if (source)
         {
            mSourceObjectId = S32(source->getId());
            mSourceObjectSlot = slot;
         }
      }
      // Without a resolved source, both id and slot read −1.
      if (!source)
      {
         mSourceObjectId = -1;
         mSourceObjectSlot = -1;
      }
      setSource(source);
      // processAfter is called here only for a ghost already added; onAdd does it for the rest.
      if (source && isProperlyAdded()) processAfter(source);
   }
   if (stream->readFlag())
   {
      Point3F position, normal;
      U32 type = 0;
      stream->read(&position.x);
      stream->read(&position.y);
      stream->read(&position.z);
      stream->read(&normal.x);
      stream->read(&normal.y);
      stream->read(&normal.z);
      stream->read(&type);
      // A ghost that is already added explodes at once.
      if (isProperlyAdded())
         explode(position, normal, type);
      else
      {
         // Exploded before it reached this client: nothing to fly, but the
         // explosion is still shown once the ghost is added.
         mExplodeOnAdd = true;
         mExplosionPosition = position;
         mExplosionNormal = normal;
         mCollideHitType = type;
      }
   }
   if (stream->readFlag())
   {
      // A bounce overwrites position and velocity outright; mLastPos and mDeltaPos stay as they
      // were.
      stream->read(&mCurrPosition.x);
      stream->read(&mCurrPosition.y);
      stream->read(&mCurrPosition.z);
      stream->read(&mCurrVelocity.x);
      stream->read(&mCurrVelocity.y);
      stream->read(&mCurrVelocity.z);
   }
   if (stream->readFlag() && connection)
   {
      U32 tag = 0;
      connection->unpackNetStringHandle(stream, &tag);
      // The new tag's count is raised before the old one's is released; a tag equal to the current
      // one changes nothing.
      if (tag != mSkinTag)
      {
         if (tag && gNetStringTable) gNetStringTable->incStringRef(tag);
         if (mSkinTag && gNetStringTable) gNetStringTable->removeString(mSkinTag);
         mSkinTag = tag;
         if (mProjectileShape && mSkinTag)
         {
            mProjectileShape->reSkin(mSkinTag);
            mSkinHash = StringTable::hashString(getSkinNameText());
         }
      }
   }
}

F32 Projectile::getUpdatePriority(CameraScopeQuery* query, U32 updateMask, S32 updateSkips)
{
   F32 priority = Parent::getUpdatePriority(query, updateMask, updateSkips);
   // The client whose camera is the shooter gets this projectile's updates at 0.2 higher priority.
   if (mSourceObject && query->camera == static_cast<NetObject*>(static_cast<ShapeBase*>(mSourceObject)))
      priority += 0.2f;
   return priority;
}

// ---- script skin ------------------------------------------------------------------------

void Projectile::setSkinName(const char* text)
{
   if (!gNetStringTable || !text) return;
   U32 tag = 0;
   // Text starting with byte 1 carries a tag number in decimal. It counts only when that tag names
   // a string, whose count is then raised; a refused tag leaves the skin as it was. Other nonempty
   // text is added to the table, and empty text clears the skin to tag 0.
   if (text[0] == 1)
   {
      // A tag counts only when it names a live string.
      tag = U32(std::strtoul(text + 1, nullptr, 10));
      if (!tag || !gNetStringTable->lookupString(tag)) return;
      gNetStringTable->incStringRef(tag);
   }
   else if (text[0])
      tag = gNetStringTable->addString(text);
   if (mSkinTag) gNetStringTable->removeString(mSkinTag);
   mSkinTag = tag;
   // SkinMask sends the new tag to clients.
   setMaskBits(SkinMask);
}

const char* Projectile::getSkinNameText() const
{
   // Returns "" when there is no skin tag or table, or when the tag names no string.
   const char* text = mSkinTag && gNetStringTable ? gNetStringTable->lookupString(mSkinTag) : nullptr;
   return text ? text : "";
}

ConsoleMethod(Projectile, setSkinName, void, 3, 3,
              "(string tag)On the server, sets the projectile's skin (its textures named with \"base\" take "
              "the name); nothing on a client.")
{
   // Clients ignore the call.
   if (object->isGhost()) return;
   object->setSkinName(argv[2]);
}

// ---- light and drawing ------------------------------------------------------------------

void Projectile::registerLights(LightManager* manager, bool lightingScene)
{
   // No light is added during scene lighting, without hasLight, or after the explosion.
   if (lightingScene || !mProjectileData || !mProjectileData->hasLight || mHidden) return;
   mLight.mType = LightInfo::Point;
   mLight.mPosition = getRenderPosition();
   mLight.mRadius = mProjectileData->lightRadius;
   // waterLightColor is used only with hasWaterLight and when the light's position is in water.
   mLight.mColour = mProjectileData->hasWaterLight && pointInWater(mLight.mPosition)
                        ? mProjectileData->waterLightColor
                        : mProjectileData->lightColor;
   manager->addLight(&mLight);
}

bool Projectile::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   // Rays are tested against the projectile's box.
   return collideBox(start, end, info);
}

bool Projectile::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // Runs once per scene state and key; a repeated call returns at once.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   // A projectile that has exploded or faded to 1/255 or below is not drawn.
   if (mHidden || mFadeValue <= 1.0f / 255.0f) return false;
   if (!state->isObjectRendered(this)) return false;
   SceneRenderImage* image = new SceneRenderImage;
   image->object = this;
   // Drawn as translucent, sorted by its reference point among the other translucent images.
   image->translucent = true;
   image->sortType = SceneRenderImage::SortByPoint;
   state->setImageRefPoint(this, image);
   state->insertRenderImage(image);
   return false;
}

void Projectile::renderProjectile(SceneState* state)
{
   // The viewport is read before setupObjectProjection and set back after the shape is drawn.
   GLint viewport[4];
   glGetIntegerv(GL_VIEWPORT, viewport);
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();

   MatrixF render = getRenderTransform();
   // faceViewer turns the projectile toward the camera instead of along its flight.
   if (mProjectileData->faceViewer)
   {
      const Point3F position = getRenderPosition();
      render = orientationFromDirection(axisOf(state->getCameraPosition() - position));
      render.setPosition(position);
   }
   dglMultMatrix(render);
   glScalef(mProjectileData->scale.x, mProjectileData->scale.y, mProjectileData->scale.z);

   if (mProjectileShape)
   {
      mProjectileShape->selectCurrentDetailFromMatrix();
      mProjectileShape->animate();
      const Point3F camera = state->getCameraPosition();
      const Point3F position = getRenderPosition();
      const F32 fog = state->getHazeAndFog((position - camera).len(), position.z - camera.z);
      // At full opacity, fog goes through the shape's fog setup. While fading, fog is off and the
      // shape's alpha becomes (1 − fog) × fade, so fog 0.2 and fade 0.5 give 0.4.
      if (mFadeValue == 1.0f)
         TSShapeInstance::setupFog(fog, state->getFogColor());
      else
      {
         TSShapeInstance::setupFog(0, state->getFogColor());
         mProjectileShape->setAlphaAlways((1 - fog) * mFadeValue);
      }
      mProjectileShape->render();
   }
   // Blending, texturing and the texture mode are reset after the shape.
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

   if (!mProjectileShape)
   {
      // The boxes stand in for a missing shape.
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_CULL_FACE);
      glPushMatrix();
      // The magenta cube is the object box in the projectile's frame; the cyan one is the world
      // box in world coordinates.
      MatrixF box = getRenderTransform();
      dglMultMatrix(box);
      glColor3f(1, 0, 1);
      drawWireCube(standInHalf(mObjectBox), mObjectBox.getCenter());
      glPopMatrix();
      glColor3f(0, 1, 1);
      drawWireCube(standInHalf(mWorldBox), mWorldBox.getCenter());
      glEnable(GL_DEPTH_TEST);
   }
   dglSetCanonicalState();
}

void Projectile::renderObject(SceneState* state, SceneRenderImage*)
{
   // Nothing is drawn without a data block.
   if (mProjectileData) renderProjectile(state);
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(ProjectileData, onExpired, "%this, %obj", "the data block of the Projectile",
                   "On the server, when the projectile has flown its lifetime; it is deleted right after.");
ConsoleCallbackDoc(ProjectileData, onCollision, "%this, %obj, %target, %fade, %position, %normal",
                   "the data block of the Projectile",
                   "On the server, when the projectile hits an object, before it explodes; %fade is its fade "
                   "value (0 to 1), %position and %normal the point and surface normal of the hit.");
ConsoleCallbackDoc(ProjectileData, onExplode, "%this, %obj, %position, %fade",
                   "the data block of the Projectile",
                   "On the server, when the projectile hits something, right after onCollision; %position is "
                   "the explosion's place, %fade the fade value (0 to 1).");
