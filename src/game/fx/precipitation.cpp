/*
 * Rain and snow. PrecipitationData holds the pictures, sizes and ambient sound, and checks texture
 * names that arrive from the network. The server Precipitation holds the settings and intensity
 * and sends them through DataMask, PercentageMask and StormMask. Each client ghost keeps a singly
 * linked list of drops, sized from numDrops, intensity and the density preference, with a doubly
 * linked splash list threaded through the same drops. Each tick, processTick advances any storm
 * ramp and resizes the list, then simulate moves the drops inside a box that follows the camera,
 * wraps them, casts for where they stop and starts splashes. interpolateTick places drops between
 * ticks, and renderObject draws drops and then splashes as textured quads.
 */
#include "game/fx/precipitation.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "audio/audioDataBlock.h"
#include "collision/collision.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/dataBlockPtrType.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/gameConnection.h"
#include "game/shapeBase/shapeBase.h"
#include "math/mMath.h"
#include "platform/platformGL.h"
#include "platform/platformTime.h"
#include "platform/platformWindow.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"
#include "terrain/sky.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(PrecipitationData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(PrecipitationData, "The look and sound of rain or snow: the drop and splash pictures, their "
                                   "sizes and the ambient sound. Shared by Precipitation objects.");
ImplementNetworkClass(Precipitation, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(
    Precipitation,
    "Rain or snow falling in a box that follows the camera. Set how many drops fall, how fast and how the "
    "wind and turbulence sway them; setPercentage and modifyStorm change the intensity during play.");

// The console type id, handed by address to gPrecipitationDataPtrType below.
S32 TypePrecipitationDataPtr = -1;
namespace
{
DataBlockPtrType<PrecipitationData>
    gPrecipitationDataPtrType(&TypePrecipitationDataPtr, "TypePrecipitationDataPtr", "PrecipitationData");

// Only world geometry, water and static shapes stop drops; the cutoff ray passes through every
// other object type.
const U32 DropStopMask = TypeMasks::TerrainObjectType | TypeMasks::InteriorObjectType |
                         TypeMasks::WaterObjectType | TypeMasks::StaticShapeObjectType |
                         TypeMasks::StaticTSObjectType;

// A hit height below the drops, so the hitPos.z > position.z test in simulate does not fire for a
// drop with no hit under it.
const F32 NoHitZ = -1000.0f;

// 20 sets of four quad corners. Sets 0 to 15 are the cells of a 4 by 4 grid (drop variants), and
// sets 16 to 19 are the cells of a 2 by 2 grid (splash frames). E.g. set 6 (row 1, column 2) spans
// u 0.5 to 0.75 and v 0.25 to 0.5.
Point2F gTexCoords[20][4];

// A static instance fills gTexCoords during static initialization, before any drawing.
struct TexCoordTable
{
   TexCoordTable()
   {
      for (U32 r = 0; r < 4; r++)
         for (U32 c = 0; c < 4; c++)
         {
            Point2F* set = gTexCoords[4 * r + c];
            set[0].set(c / 4.0f, r / 4.0f);
            set[1].set((c + 1) / 4.0f, r / 4.0f);
            set[2].set((c + 1) / 4.0f, (r + 1) / 4.0f);
            set[3].set(c / 4.0f, (r + 1) / 4.0f);
         }
      for (U32 r = 0; r < 2; r++)
         for (U32 c = 0; c < 2; c++)
         {
            Point2F* set = gTexCoords[16 + 2 * r + c];
            set[0].set(c / 2.0f, r / 2.0f);
            set[1].set((c + 1) / 2.0f, r / 2.0f);
            set[2].set((c + 1) / 2.0f, (r + 1) / 2.0f);
            set[3].set(c / 2.0f, (r + 1) / 2.0f);
         }
   }
} gTexCoordTable;

F32 rand01()
{
   return Platform::getRandomFloat();
}

// A texture name from a peer must stay inside the resource tree.
bool readTextureName(BitStream* stream, InternedString* out)
{
   InternedString name = stream->readInternedString(true);
   // An empty name means no texture and is accepted. Any other name must pass isSafeFileName, or
   // the packet is marked invalid and *out is left as it was.
   if (name && name[0] && !ResourceManager::isSafeFileName(name))
   {
      NetConnection::setLastError("Invalid packet.");
      return false;
   }
   *out = name;
   return true;
}
} // namespace

// ---- PrecipitationData ---------------------------------------------------------------------

PrecipitationData::PrecipitationData()
    : soundProfile(nullptr), soundProfileId(0), dropTexture(nullptr), splashTexture(nullptr), dropSize(0.5f),
      splashSize(0.5f), splashMS(250), useTrueBillboards(true)
{
}

void PrecipitationData::initPersistFields()
{
   Parent::initPersistFields();
   addField("soundProfile", TypeAudioProfilePtr, Offset(soundProfile, PrecipitationData), 1, nullptr,
            "AudioProfile played while the precipitation is in the scene, usually a looping rain sound.");
   addField("dropTexture", TypeFilename, Offset(dropTexture, PrecipitationData), 1, nullptr,
            "Picture of the drops: a grid of 4 by 4 variants, one picked at random for each drop.");
   addField(
       "splashTexture", TypeFilename, Offset(splashTexture, PrecipitationData), 1, nullptr,
       "Picture of the splashes where drops hit the ground: 4 frames played in turn; empty for no splashes.");
   addField("dropSize", TypeF32, Offset(dropSize, PrecipitationData), 1, nullptr,
            "Half the width of a drop's picture in units: a drop is drawn twice this across.");
   addField("splashSize", TypeF32, Offset(splashSize, PrecipitationData), 1, nullptr,
            "Half the width of a splash's picture in units: a splash is drawn twice this across.");
   addField("splashMS", TypeS32, Offset(splashMS, PrecipitationData), 1, nullptr,
            "How long a splash lasts in milliseconds.");
   addField("useTrueBillboards", TypeBool, Offset(useTrueBillboards, PrecipitationData), 1, nullptr,
            "Draw drops as squares facing the camera (snow); false stretches them along their fall (rain).");
}

bool PrecipitationData::onAdd()
{
   if (!Parent::onAdd()) return false;
   // On clients, unpackData leaves only the id. A profile that cannot be found is logged, but the
   // data block is still added and plays no sound.
   if (!soundProfile && soundProfileId != 0)
   {
      soundProfile = dynamic_cast<AudioProfile*>(SimDataBlock::findById(SimObjectId(soundProfileId)));
      if (!soundProfile) Con::errorf("Error, unable to load sound profile for precipitation datablock");
   }
   return true;
}

bool PrecipitationData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   const char* const names[] = {dropTexture, splashTexture};
   // Only the server checks the texture names it will send; clients accept them here.
   return !server || ResourceManager::checkSentFileNames("PrecipitationData", names, 2, errorBuffer,
                                                         PreloadErrorBufferSize);
}

void PrecipitationData::packData(BitStream* stream)
{
   Parent::packData(stream);
   if (stream->writeFlag(soundProfile != nullptr))
      stream->writeInt(S32(soundProfile->getId() - DataBlockObjectIdFirst), 10);
   // A missing texture goes as an empty string, which readTextureName accepts and loadTextures
   // treats as no picture.
   stream->writeString(dropTexture ? dropTexture : "");
   stream->writeString(splashTexture ? splashTexture : "");
   stream->write(dropSize);
   stream->write(splashSize);
   stream->write(splashMS);
   stream->writeFlag(useTrueBillboards);
}

void PrecipitationData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   soundProfileId = stream->readFlag() ? stream->readInt(10) + DataBlockObjectIdFirst : 0;
   // After a refused name the remaining fields are not read and keep their values.
   if (!readTextureName(stream, &dropTexture) || !readTextureName(stream, &splashTexture)) return;
   stream->read(&dropSize);
   stream->read(&splashSize);
   stream->read(&splashMS);
   useTrueBillboards = stream->readFlag();
}

// ---- Precipitation -------------------------------------------------------------------------

Precipitation::Precipitation()
    : mNumDrops(5000), mBoxWidth(200), mBoxHeight(100), mMinSpeed(1.5f), mMaxSpeed(2.0f), mMinMass(0.75f),
      mMaxMass(0.85f), mMaxTurbulence(0.1f), mTurbulenceSpeed(0.2f), mUseTurbulence(false),
      mRotateWithCamVel(true), mDoCollision(true), mData(nullptr),
      mPercentage(1.0f), mStormData{false, 0, 0, 0, 0}, mDropHead(nullptr), mSplashHead(nullptr),
      mAmbientHandle(NULL_AUDIOHANDLE)
{
   // ScopeAlways sends the object to every client, whatever its position.
   mNetFlags |= Ghostable | ScopeAlways;
   mTypeMask |= TypeMasks::ProjectileObjectType;
}

Precipitation::~Precipitation()
{
   // killDropList leaves mDropHead null, so after onRemove this call frees nothing more.
   killDropList();
}

void Precipitation::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Movement");
   addField("minSpeed", TypeF32, Offset(mMinSpeed, Precipitation), 1, nullptr,
            "Least falling speed of a drop in units per tick (32 ms).");
   addField("maxSpeed", TypeF32, Offset(mMaxSpeed, Precipitation), 1, nullptr,
            "Greatest falling speed of a drop in units per tick (32 ms).");
   addField("minMass", TypeF32, Offset(mMinMass, Precipitation), 1, nullptr,
            "Least mass of a drop; each drop takes a random mass from minMass to maxMass. With the sky's "
            "windEffectPrecipitation the wind moves a drop by minus windVelocity divided by its mass each "
            "tick (32 ms), so heavier drops drift less. Below 0.01 (0 included) it is raised to 0.01 with a "
            "console warning.");
   addField("maxMass", TypeF32, Offset(mMaxMass, Precipitation), 1, nullptr,
            "Greatest mass of a drop (see minMass); only the wind's push depends on it. Below 0.01 it is "
            "raised to 0.01 with a console warning.");
   endGroup("Movement");
   addGroup("Turbulence");
   addField("maxTurbulence", TypeF32, Offset(mMaxTurbulence, Precipitation), 1, nullptr,
            "Distance in units a drop sways sideways with turbulence.");
   addField("turbulenceSpeed", TypeF32, Offset(mTurbulenceSpeed, Precipitation), 1, nullptr,
            "How fast drops sway, in radians per tick (32 ms).");
   addField(
       "rotateWithCamVel", TypeBool, Offset(mRotateWithCamVel, Precipitation), 1, nullptr,
       "Tilt stretched drops against the camera's motion, so that they seem to fall past a moving viewer.");
   addField("useTurbulence", TypeBool, Offset(mUseTurbulence, Precipitation), 1, nullptr,
            "Let drops sway around their path by maxTurbulence.");
   endGroup("Turbulence");
   addField("numDrops", TypeS32, Offset(mNumDrops, Precipitation), 1, nullptr,
            "Number of drops in the box at full intensity; scaled by the intensity and "
            "$pref::precipitationDensity, and kept to at most 50000 with a warning.");
   addField("boxWidth", TypeF32, Offset(mBoxWidth, Precipitation), 1, nullptr,
            "Width and depth in units of the box around the camera in which drops fall.");
   addField("boxHeight", TypeF32, Offset(mBoxHeight, Precipitation), 1, nullptr,
            "Height in units of the box around the camera in which drops fall.");
   addField("doCollision", TypeBool, Offset(mDoCollision, Precipitation), 1, nullptr,
            "Stop drops where they hit terrain, buildings or shapes and splash there; false lets them fall "
            "through.");
}

const Point2F* Precipitation::getTexCoords(U32 set)
{
   // A set number past the table falls back to set 0.
   return gTexCoords[set < 20 ? set : 0];
}

bool Precipitation::onNewDataBlock(GameBaseData* dataBlock)
{
   PrecipitationData* data = dynamic_cast<PrecipitationData*>(dataBlock);
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mData = data;
   // Textures are only loaded on client ghosts, which are the only ones that draw.
   if (isGhost()) loadTextures();
   scriptOnNewDataBlock();
   return true;
}

void Precipitation::loadTextures()
{
   mDropHandle = TextureRef();
   mSplashHandle = TextureRef();
   if (!mData) return;
   if (mData->dropTexture && mData->dropTexture[0]) mDropHandle.set(mData->dropTexture, HeldMipTexture);
   if (mData->splashTexture && mData->splashTexture[0])
      mSplashHandle.set(mData->splashTexture, HeldMipTexture);
}

bool Precipitation::onAdd()
{
   if (!Parent::onAdd()) return false;
   mData = dynamic_cast<PrecipitationData*>(mDataBlock);
   if (!mData) return false;
   // Masses from mission fields are raised with a warning before any drop uses them.
   raiseMasses(true);
   if (isGhost())
   {
      if (mData->soundProfile) mAmbientHandle = alxPlayProfile(mData->soundProfile, &getTransform());
      // Only ghosts simulate, so only they hold drops.
      fillDropList();
   }
   // A box of a million units each way, so the bounds cover the camera wherever it goes; the drops
   // themselves follow the camera.
   mObjectBox.min.set(-1e6f, -1e6f, -1e6f);
   mObjectBox.max.set(1e6f, 1e6f, 1e6f);
   if (isGhost()) loadTextures();
   resetWorldBox();
   addToScene();
   return true;
}

void Precipitation::onRemove()
{
   removeFromScene();
   Parent::onRemove();
   if (mAmbientHandle != NULL_AUDIOHANDLE) alxStop(mAmbientHandle);
   mAmbientHandle = NULL_AUDIOHANDLE;
   if (isGhost()) killDropList();
}

// After an editor change the masses are checked again, a client rebuilds its drops to the new
// count, and the settings are flagged for sending to ghosts.
void Precipitation::inspectPostApply()
{
   raiseMasses(true);
   if (isGhost()) fillDropList();
   setMaskBits(DataMask);
}

void Precipitation::raiseMasses(bool warn)
{
   const struct
   {
      const char* name;
      F32* value;
   } masses[] = {{"minMass", &mMinMass}, {"maxMass", &mMaxMass}};
   for (const auto& m : masses)
   {
      // A NaN fails this test too, so it is raised like a low mass.
      if (*m.value >= MinDropMass) continue;
      if (warn)
         Con::warnf("Precipitation(%s): %s of %g raised to %g.", getName() ? getName() : "", m.name,
                    F64(*m.value), F64(MinDropMass));
      *m.value = MinDropMass;
   }
}

void Precipitation::setPercentage(F32 percentage)
{
   mPercentage = percentage;
   // On the server the value is flagged for sending. A client changes only its own copy. Nothing
   // is clamped here; getTargetDropCount treats values at or below 0 as no drops.
   if (!isGhost()) setMaskBits(PercentageMask);
}

void Precipitation::modifyStorm(F32 percentage, U32 ms)
{
   // On the server only the target and length are stored and sent; each client's unpackUpdate
   // calls this again, starting the ramp from its own current percentage and clock.
   mStormData.endPct = mathClamp(percentage, 0.0f, 1.0f);
   mStormData.totalTime = ms;
   if (!isGhost())
   {
      setMaskBits(StormMask);
      return;
   }
   mStormData.startTime = Platform::getVirtualMilliseconds();
   mStormData.startPct = mPercentage;
   mStormData.valid = true;
}

// ---- drop list -----------------------------------------------------------------------------

S32 Precipitation::getTargetDropCount() const
{
   const char* pref = Con::getVariable("$pref::precipitationDensity");
   // The preference is read on every call; when it is unset or empty, the density is 1.
   const F32 density = pref && pref[0] ? F32(std::atof(pref)) : 1.0f;
   // E.g. density 0.5, 5000 drops and 0.8 intensity give 2000.
   const F64 target = F64(density) * F64(mNumDrops) * F64(mPercentage);
   // A negative count or percentage (or a NaN) asks for no drops.
   if (!(target > 0)) return 0;
   // Truncated, so 1999.9 gives 1999.
   if (target <= F64(MaxDrops)) return S32(target);
   if (!mDropLimitWarned)
      Con::warnf("Precipitation: %g drops asked for; keeping %d.", target, S32(MaxDrops));
   // The warning is printed once per object.
   mDropLimitWarned = true;
   return MaxDrops;
}

U32 Precipitation::getDropCount() const
{
   U32 count = 0;
   // Walks the whole list, so the cost grows with the drop count.
   for (PrecipitationDrop* drop = mDropHead; drop; drop = drop->next)
      count++;
   return count;
}

// Keeps the first target drops as they are, frees any past them and appends new ones, so changing
// the intensity does not reset the drops that are already falling.
void Precipitation::fillDropList()
{
   const S32 target = getTargetDropCount();
   PrecipitationDrop** link = &mDropHead;
   S32 count = 0;
   while (*link && count < target)
   {
      link = &(*link)->next;
      count++;
   }
   // Past the target: cut here.
   PrecipitationDrop* rest = *link;
   *link = nullptr;
   while (rest)
   {
      PrecipitationDrop* next = rest->next;
      // Unlinked from the splash list first, so no splash link is left pointing at the freed drop.
      destroySplash(rest);
      delete rest;
      rest = next;
   }
   for (; count < target; count++)
   {
      PrecipitationDrop* drop = new PrecipitationDrop();
      drop->mass = 1.0f;
      drop->valid = true;
      // No cutoff yet: a zero hit height would splash it in mid-air.
      drop->hitPos.set(0, 0, NoHitZ);
      // New drops are placed around the origin; the first simulate wraps them into the camera's
      // box.
      spawnNewDrop(drop);
      *link = drop;
      link = &drop->next;
   }
}

void Precipitation::killDropList()
{
   while (mDropHead)
   {
      PrecipitationDrop* next = mDropHead->next;
      delete mDropHead;
      mDropHead = next;
   }
   // Splash links run through the drops just freed, so clearing the head empties the splash list.
   mSplashHead = nullptr;
}

void Precipitation::spawnDrop(PrecipitationDrop* drop)
{
   // The speed is in units per tick and is taken off z once each tick in simulate.
   drop->velocity = mMinSpeed + rand01() * (mMaxSpeed - mMinSpeed);
   // x and y are drawn within half a box width of 0; callers shift them.
   drop->position.x = rand01() * mBoxWidth - mBoxWidth / 2;
   drop->position.y = rand01() * mBoxWidth - mBoxWidth / 2;
   drop->valid = true;
   // Index 0 to 15, one cell of the 4 by 4 drop grid.
   drop->texCoordIndex = U32(rand01() * 15.5f);
   drop->turbulencePhase = rand01() * 2 * M_PI_F;
   drop->mass = mMinMass + rand01() * (mMaxMass - mMinMass);
   // Fields set after add have not been checked: a drop never weighs 0.
   if (!(drop->mass >= MinDropMass)) drop->mass = MinDropMass;
}

void Precipitation::spawnNewDrop(PrecipitationDrop* drop)
{
   spawnDrop(drop);
   // Only the first fill picks a height; wrapDrop sets z itself for drops that respawn.
   drop->position.z = rand01() * mBoxHeight - mBoxHeight / 2;
}

Point3F Precipitation::getWind() const
{
   if (!gClientSceneGraph) return Point3F(0, 0, 0);
   const Sky* sky = dynamic_cast<const Sky*>(gClientSceneGraph->getCurrentSky());
   if (!sky || !sky->getWindEffectPrecipitation()) return Point3F(0, 0, 0);
   // Drops are pushed by the negated wind velocity divided by their mass on each tick.
   return -Sky::getWindVelocity();
}

void Precipitation::findDropCutoff(PrecipitationDrop* drop)
{
   drop->hitPos.set(0, 0, NoHitZ);
   drop->hitType = 0;
   drop->cutoffKnown = true;
   // Without collision hitPos stays at NoHitZ and the drop is always drawn.
   if (!mDoCollision)
   {
      drop->valid = true;
      return;
   }
   // The ray follows the drop's travel, wind drift plus fall. With no wind it points straight
   // down.
   Point3F v = getWind() / drop->mass - Point3F(0, 0, drop->velocity);
   if (!v.isZero()) v.normalize();
   Container* container = getContainer() ? getContainer() : &gClientContainer;
   RayInfo hit;
   // The ray runs from 500 units behind the drop to 100 units ahead of it, so a roof above the
   // drop can be the hit.
   if (container->castRay(drop->position - v * 500.0f, drop->position + v * 100.0f, DropStopMask, &hit))
   {
      drop->hitPos = hit.point;
      drop->hitType = hit.object ? hit.object->getTypeMask() : 0;
   }
   // A hit above the drop, e.g. under an overhang, leaves the drop invalid and hidden until it
   // next respawns or wraps.
   drop->valid = drop->hitPos.z < drop->position.z;
}

namespace
{
// Moves v by whole steps into [lo, hi] (only up when hi is +infinity): as
// many steps at once as a loop of single steps would take, so a step far
// smaller than the distance (or too small to change v at all) still ends.
// A step that is not positive moves nothing. True when v moved.
bool stepInto(F32& v, F32 lo, F32 hi, F32 step)
{
   if (!(step > 0) || !(v < lo || v > hi)) return false;
   const F64 size = step;
   F64 value = v;
   if (value < lo)
      value += std::ceil((F64(lo) - value) / size) * size;
   else
      value -= std::ceil((value - F64(hi)) / size) * size;
   // Rounding can leave it a hair outside.
   v = F32(getMax(getMin(value, F64(hi)), F64(lo)));
   return true;
}

// Passed as an open bound: nothing is greater than +infinity, so stepInto only moves v up (or,
// negated, only down).
const F32 kNoUpperBound = std::numeric_limits<F32>::infinity();
} // namespace

// x and y wrap around by whole box widths, so drops stay with a moving camera. A drop below the
// box respawns at a new spot, a drop above it is stepped down by box heights, and any move, or a
// cutoff not yet found, triggers a new ray.
void Precipitation::wrapDrop(PrecipitationDrop* drop, const Box3F& box)
{
   Point3F& p = drop->position;
   // Settings can make a width of 0: no wrap then rather than no end.
   bool changed = stepInto(p.x, box.min.x, box.max.x, mBoxWidth);
   changed |= stepInto(p.y, box.min.y, box.max.y, mBoxWidth);
   if (p.z < box.min.z)
   {
      spawnDrop(drop);
      p.x += box.min.x;
      p.y += box.min.y;
      // Raised by whole heights into the box, e.g. box bottom 0, height 100 and z -3 give 97.
      stepInto(p.z, box.min.z, kNoUpperBound, mBoxHeight);
      findDropCutoff(drop);
   }
   else if (p.z > box.max.z)
   {
      stepInto(p.z, -kNoUpperBound, box.max.z, mBoxHeight);
      findDropCutoff(drop);
   }
   else if (changed || !drop->cutoffKnown)
      findDropCutoff(drop);
}

void Precipitation::startSplash(PrecipitationDrop* drop, U32 now)
{
   // A drop already on the list (the head, or one with a link) is not added again; its animation
   // simply restarts.
   if (drop != mSplashHead && !drop->nextSplashDrop && !drop->prevSplashDrop)
   {
      drop->nextSplashDrop = mSplashHead;
      if (mSplashHead) mSplashHead->prevSplashDrop = drop;
      mSplashHead = drop;
   }
   drop->animStartTime = now;
   drop->splashIndex = 0;
}

void Precipitation::destroySplash(PrecipitationDrop* drop)
{
   // Also harmless for a drop not on the list: it is not the head and its links are null.
   if (drop == mSplashHead) mSplashHead = drop->nextSplashDrop;
   if (drop->nextSplashDrop) drop->nextSplashDrop->prevSplashDrop = drop->prevSplashDrop;
   if (drop->prevSplashDrop) drop->prevSplashDrop->nextSplashDrop = drop->nextSplashDrop;
   drop->nextSplashDrop = nullptr;
   drop->prevSplashDrop = nullptr;
}

// ---- simulation ----------------------------------------------------------------------------

ShapeBase* Precipitation::getCamera() const
{
   GameConnection* connection = GameConnection::getServerConnection();
   // Without a server connection there is no camera, and processTick and renderDrops do nothing.
   return connection ? connection->getCameraObject() : nullptr;
}

void Precipitation::processTick(const Move* move)
{
   Parent::processTick(move);
   // The server only holds the settings; drops exist only on ghosts.
   if (!isGhost()) return;
   ShapeBase* camera = getCamera();
   if (!camera) return;

   const U32 now = Platform::getVirtualMilliseconds();
   if (mStormData.valid)
   {
      const U32 elapsed = now - mStormData.startTime;
      // A storm of no length ends at once.
      if (mStormData.totalTime > 0 && elapsed < mStormData.totalTime)
      {
         const F32 p = F32(elapsed) / F32(mStormData.totalTime);
         mPercentage = (1 - p) * mStormData.startPct + p * mStormData.endPct;
      }
      else
      {
         mStormData.valid = false;
         mPercentage = mStormData.endPct;
      }
      // The drop count follows the percentage on every tick of a storm.
      fillDropList();
   }

   MatrixF eye;
   camera->getEyeTransform(&eye);
   simulate(eye, camera->getCameraFov(), now);
}

void Precipitation::simulate(const MatrixF& eye, F32 fov, U32 now)
{
   const Point3F camPos = eye.getPosition();
   Point3F camDir = eye.getColumn(1);
   if (!camDir.isZero()) camDir.normalize();
   // The least distance along the view direction at which a drop is drawn.
   const F32 f = fov / 180.0f;

   const Point3F half(mBoxWidth / 2, mBoxWidth / 2, mBoxHeight / 2);
   // The box is pushed a quarter of its size along the view, so more of it lies in front of the
   // camera.
   const Point3F shift(camDir.x * mBoxWidth / 4, camDir.y * mBoxWidth / 4, camDir.z * mBoxHeight / 4);
   mBox.min = camPos - half + shift;
   mBox.max = camPos + half + shift;

   const Point3F wind = getWind();
   // Splashes start only when a splash texture is loaded.
   const bool canSplash = mSplashHandle.getGLName() != 0;
   for (PrecipitationDrop* drop = mDropHead; drop; drop = drop->next)
   {
      if (mUseTurbulence) drop->turbulencePhase += mTurbulenceSpeed;
      drop->position += wind / drop->mass;
      drop->position.z -= drop->velocity;
      wrapDrop(drop, mBox);
      // The drop has passed its hit point. It turns invalid and its step is undone; the splash
      // shows at hitPos while the hidden drop keeps falling until wrapDrop respawns it.
      if (drop->valid && drop->hitPos.z > drop->position.z)
      {
         drop->valid = false;
         drop->position -= wind / drop->mass;
         drop->position.z += drop->velocity;
         if (canSplash) startSplash(drop, now);
      }
      // toRender also limits interpolateTick and renderDrops to these drops.
      drop->toRender = drop->valid && mDot(drop->position - camPos, camDir) > f;
   }

   // At least 1 ms, so the division below never divides by 0.
   const U32 splashMS = mData && mData->splashMS > 0 ? U32(mData->splashMS) : 1;
   for (PrecipitationDrop* drop = mSplashHead; drop;)
   {
      // Read before destroySplash clears the links.
      PrecipitationDrop* next = drop->nextSplashDrop;
      // E.g. with splashMS 250, 100 ms in gives q 0.4, which is frame 1.
      const F32 q = F32(now - drop->animStartTime) / F32(splashMS);
      if (q >= 1)
         destroySplash(drop);
      else
         drop->splashIndex = U32(q * 4);
      drop = next;
   }
}

void Precipitation::interpolateTick(F32 delta)
{
   // The share of the coming tick still to go. E.g. delta 0.25 draws the drop three quarters of a
   // tick's wind and fall ahead of its last position.
   const F32 a = 1 - delta;
   const Point3F wind = getWind();
   for (PrecipitationDrop* drop = mDropHead; drop; drop = drop->next)
   {
      if (!drop->toRender) continue;
      Point3F w = wind * a;
      if (mUseTurbulence)
      {
         const F32 angle = a * mTurbulenceSpeed + drop->turbulencePhase;
         w.x += mathSin(angle) * mMaxTurbulence;
         w.y += mathCos(angle) * mMaxTurbulence;
      }
      // Turbulence sway is divided by the mass too, so heavy drops sway less.
      drop->renderPosition = drop->position + w / drop->mass;
      drop->renderPosition.z -= drop->velocity * a;
   }
}

// ---- network -------------------------------------------------------------------------------

U32 Precipitation::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 result = Parent::packUpdate(connection, mask, stream);
   // All settings travel together under DataMask.
   if (stream->writeFlag(mask & DataMask))
   {
      stream->write(mNumDrops);
      stream->write(mMinSpeed);
      stream->write(mMaxSpeed);
      stream->write(mBoxWidth);
      stream->write(mBoxHeight);
      stream->write(mMinMass);
      stream->write(mMaxMass);
      stream->write(mMaxTurbulence);
      stream->write(mTurbulenceSpeed);
      stream->writeFlag(mUseTurbulence);
      stream->writeFlag(mRotateWithCamVel);
      stream->writeFlag(mDoCollision);
   }
   if (stream->writeFlag(mask & PercentageMask)) stream->write(mPercentage);
   // A storm travels alone: in an update with other bits it is not sent.
   const U32 ours = DataMask | PercentageMask | StormMask;
   if (stream->writeFlag((mask & StormMask) && !(mask & ~ours)))
   {
      stream->write(mStormData.endPct);
      stream->write(mStormData.totalTime);
   }
   return result;
}

void Precipitation::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   // The count before the update, so drops are rebuilt only when the target actually changes.
   const S32 before = getTargetDropCount();
   if (stream->readFlag())
   {
      stream->read(&mNumDrops);
      stream->read(&mMinSpeed);
      stream->read(&mMaxSpeed);
      stream->read(&mBoxWidth);
      stream->read(&mBoxHeight);
      stream->read(&mMinMass);
      stream->read(&mMaxMass);
      stream->read(&mMaxTurbulence);
      stream->read(&mTurbulenceSpeed);
      mUseTurbulence = stream->readFlag();
      mRotateWithCamVel = stream->readFlag();
      mDoCollision = stream->readFlag();
      // Sizes and speeds place and move every drop: no infinities or NaNs.
      F32* settings[] = {&mMinSpeed, &mMaxSpeed,      &mBoxWidth,      &mBoxHeight, &mMinMass,
                         &mMaxMass,  &mMaxTurbulence, &mTurbulenceSpeed};
      bool refused = false;
      for (F32* value : settings)
         if (!std::isfinite(*value)) *value = 0, refused = true;
      if (refused) Con::warnf("Precipitation::unpackUpdate - settings that are not finite taken as 0.");
      // Raised without a warning, since the values came from the server.
      raiseMasses(false);
   }
   if (stream->readFlag()) stream->read(&mPercentage);
   // A NaN or infinite percentage counts as no precipitation.
   if (!std::isfinite(mPercentage)) mPercentage = 0;
   if (stream->readFlag())
   {
      F32 pct = 0;
      U32 ms = 0;
      stream->read(&pct);
      stream->read(&ms);
      // On the client this starts the ramp from the local percentage and clock.
      modifyStorm(pct, ms);
   }
   // Before onAdd there is no list; onAdd fills it.
   if (isProperlyAdded() && getTargetDropCount() != before) fillDropList();
}

// ---- drawing -------------------------------------------------------------------------------

bool Precipitation::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // A scene state and key already handled are not added twice.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (state->isObjectRendered(this))
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      image->translucent = true;
      image->sortType = SceneRenderImage::SortByPoint;
      state->setImageRefPoint(this, image);
      state->insertRenderImage(image);
   }
   // Starts the ambient sound if none is playing yet.
   if (mAmbientHandle == NULL_AUDIOHANDLE && mData && mData->soundProfile)
      mAmbientHandle = alxPlayProfile(mData->soundProfile, &getTransform());
   return false;
}

void Precipitation::renderObject(SceneState* state, SceneRenderImage*)
{
   // The viewport and both matrices are saved and restored around the drawing.
   GLint viewport[4];
   glGetIntegerv(GL_VIEWPORT, viewport);
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();

   renderDrops(state);
   renderSplashes(state);
   // The texture environment is left in REPLACE mode for later drawing.
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void Precipitation::renderDrops(SceneState* state)
{
   ShapeBase* camera = getCamera();
   if (!camera || !mData) return;
   Point3F quad[4];
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glDepthMask(GL_FALSE);
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, mDropHandle.getGLName());
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   // The vertex pointer is set once to quad. The array is rewritten before each draw call, which
   // reads it then.
   glVertexPointer(3, GL_FLOAT, 0, quad);
   glColor4f(1, 1, 1, 1);

   const Point3F camPos = state->getCameraPosition();
   const Point3F camVel = camera->getVelocity();
   const Point3F wind = getWind();
   const MatrixF& view = state->getModelview();
   Point3F right;
   Point3F up;
   for (PrecipitationDrop* drop = mDropHead; drop; drop = drop->next)
   {
      if (!drop->toRender) continue;
      const Point3F p = drop->renderPosition;
      if (mData->useTrueBillboards)
      {
         // Snow squares use rows 0 and 2 of the modelview, the same for every drop.
         view.getRow(0, &right);
         view.getRow(2, &up);
      }
      else
      {
         Point3F o = camPos - p;
         if (!o.isZero()) o.normalize();
         Point3F v = wind / drop->mass;
         // Rain streaks tilt against the camera's motion, more for nearer drops: the factor is 0.3
         // over the distance, which is taken as at least 2.
         if (mRotateWithCamVel && !camVel.isZero()) v -= camVel * 0.3f / mathMax(2.0f, (camPos - p).len());
         v.z -= drop->velocity;
         if (!v.isZero()) v.normalize();
         // Width across both the travel and the view line; up leans along the travel, so the quad
         // stretches along the fall.
         right = mCross(-v, o);
         if (!right.isZero()) right.normalize();
         up = (mCross(o, right) - v) * 0.5f;
      }
      if (!right.isZero()) right.normalize();
      if (!up.isZero()) up.normalize();
      right *= mData->dropSize;
      up *= mData->dropSize;
      quad[0] = p + right + up;
      quad[1] = p - right + up;
      quad[2] = p - right - up;
      quad[3] = p + right - up;
      glTexCoordPointer(2, GL_FLOAT, 0, getTexCoords(drop->texCoordIndex));
      glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
   }

   glDisable(GL_TEXTURE_2D);
   glDepthMask(GL_TRUE);
   glDisable(GL_BLEND);
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void Precipitation::renderSplashes(SceneState* state)
{
   if (!mData || !mSplashHead) return;
   Point3F right;
   Point3F up;
   state->getModelview().getRow(0, &right);
   state->getModelview().getRow(2, &up);
   if (!right.isZero()) right.normalize();
   if (!up.isZero()) up.normalize();
   right *= mData->splashSize;
   up *= mData->splashSize;

   Point3F quad[4];
   glColor4f(1, 1, 1, 1);
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, mSplashHandle.getGLName());
   glEnable(GL_BLEND);
   glDepthMask(GL_FALSE);
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glVertexPointer(3, GL_FLOAT, 0, quad);
   for (PrecipitationDrop* drop = mSplashHead; drop; drop = drop->nextSplashDrop)
   {
      const Point3F& p = drop->hitPos;
      quad[0] = p + right + up;
      quad[1] = p - right + up;
      quad[2] = p - right - up;
      quad[3] = p + right - up;
      // Frame 0 to 3 of the 2 by 2 splash grid.
      glTexCoordPointer(2, GL_FLOAT, 0, getTexCoords(16 + (drop->splashIndex & 3)));
      glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
   }
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisable(GL_BLEND);
   glDepthMask(GL_TRUE);
   glDisable(GL_TEXTURE_2D);
}

// ---- console -------------------------------------------------------------------------------

ConsoleMethod(Precipitation, setPercentange, void, 3, 3,
              "precipitation.setPercentange(percentage <0.0 to 1.0>) (the method's name is spelt so)")
{
   // The method name keeps that spelling for scripts; the value is passed on unclamped.
   object->setPercentage(F32(std::atof(argv[2])));
}

ConsoleMethod(Precipitation, modifyStorm, void, 4, 4,
              "precipitation.modifyStorm(Percentage <0 to 1>, Time<sec>)")
{
   const F32 ms = F32(std::atof(argv[3])) * 1000.0f;
   // Seconds become milliseconds; a negative or NaN time gives 0, which ends the storm at the next
   // tick.
   object->modifyStorm(F32(std::atof(argv[2])), ms > 0 ? U32(ms) : 0);
}
