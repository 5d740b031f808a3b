/*
 * Implements the placed building: it loads an interior resource of detail levels, joins the scene
 * graph as a manager of the building's own zones, collides through per-hull InteriorConvex
 * objects, animates its lights and draws itself. The server records the resource CRC and sends
 * name, CRC, transform and state. The client ghost loads the same file, refuses a CRC mismatch,
 * prepares rendering and registers with the light-map store. One LightInfo per detail level holds
 * light animation state; updateAllLights advances it, applyLight writes colours into light slots,
 * and uploadLightMaps patches the marked surfaces' light maps before each draw. LightUpdateGrouper
 * packs triggerable lights into mask bits for network updates.
 */
#include "interior/interiorInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "audio/audioDataBlock.h"
#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "dgl/dglMatrix.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/materialList.h"
#include "editors/missionEditing.h"
#include "interior/interior.h"
#include "interior/interiorConvex.h"
#include "interior/interiorLightmaps.h"
#include "interior/interiorSubObject.h"
#include "lighting/lightManager.h"
#include "lighting/qkDynamicLighting.h"
#include "math/mRandom.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(InteriorInstance, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(InteriorInstance,
                "A building placed in the world from a .dif file: its rooms form zones of their own, it "
                "carries its own light maps and animated lights, and players and vehicles collide with it.");

// Milliseconds; prepRenderImage advances the light animations only after more than this has
// passed.
S32 InteriorInstance::smLightUpdatePeriod = 66;
bool InteriorInstance::smShowEnvironmentMaps = true;
bool InteriorInstance::smDynamicLights = true;
bool InteriorInstance::smVertexLighting = false;
bool InteriorInstance::smTexturedFog = false;
bool InteriorInstance::smLockArrays = true;
// Clamped to 0.3 through 1 by chooseDetailLevel, which writes the clamped value back.
F32 InteriorInstance::smDetailAdjust = 1.0f;

namespace
{
// A type-mask bit every instance carries besides the named object types.
const U32 LightingPackStaticBit = 0x80000000u;

// Datablock ids travel as id - 3 in 10 bits.
const U32 FirstDataBlockId = 3;
// Ten bits carry 0 through 1023, so ids 3 through 1026 can travel; writeAudio subtracts
// FirstDataBlockId and readAudio adds it back.
const U32 DataBlockIdBits = 10;

// Red lands in the lowest byte, the order addLightToRegion unpacks: (255, 128, 0, 255) packs to
// 0xFF0080FF.
U32 packColour(U8 r, U8 g, U8 b, U8 a)
{
   return U32(r) | (U32(g) << 8) | (U32(b) << 16) | (U32(a) << 24);
}

// Each channel of a towards b by x in [0, 1], rounded.
U8 lerpChannel(U8 a, U8 b, F32 x)
{
   // Rounds to nearest: from 0 to 255 at x = 0.5 gives 127.5 + 0.5, stored as 128.
   return U8((1.0f - x) * F32(a) + x * F32(b) + 0.5f);
}
} // namespace

// ---- LightUpdateGrouper -------------------------------------------------------

U32 LightUpdateGrouper::getKeyMask(U32 key) const
{
   // A key's bit is FirstBit plus its position in mKeys modulo 8, so keys at positions 0 and 8
   // share a bit. A key never added gives 0, which marks no bit.
   for (U32 i = 0; i < mKeys.size(); i++)
      if (mKeys[i] == key) return 1u << (FirstBit + i % 8);
   return 0;
}

// The reverse of getKeyMask: the keys at positions bit - FirstBit, then every 8th after it, in the
// order they were added. A bit outside the range gives an empty list.
void LightUpdateGrouper::getKeysOfBit(U32 bit, Vector<U32>& out) const
{
   out.clear();
   if (bit < FirstBit || bit > LastBit) return;
   for (U32 i = bit - FirstBit; i < mKeys.size(); i += 8)
      out.push_back(mKeys[i]);
}

// ---- InteriorBitSet -------------------------------------------------------------

void InteriorBitSet::setSize(U32 count)
{
   // Bytes are the bit count rounded up to whole bytes and then to a multiple of 4: 33 bits need 5
   // bytes, stored as 8. The buffer only grows, and every call clears all bits.
   mCount = count;
   if (count == 0)
   {
      mBits.clear();
      mBits.compact();
      return;
   }
   const U32 bytes = ((count + 7) / 8 + 3) & ~3u;
   if (bytes > mBits.size()) mBits.setSize(bytes);
   clearAll();
}

void InteriorBitSet::clearAll()
{
   if (!mBits.empty()) std::memset(mBits.address(), 0, mBits.size());
}

// ---- construction, fields ------------------------------------------------------

InteriorInstance::InteriorInstance()
    : mLastLightUpdate(0), mUseGLLighting(false), mDoesGLLighting(false), mInteriorFileName(nullptr),
      mInteriorFileHash(0), mSkinBase(gStringTable->insert("base")), mShowTerrainInside(false),
      mLightMapSlot(-1), mAudioProfile(nullptr), mAudioEnvironment(nullptr), mPreApplyProfile(nullptr),
      mPreApplyEnvironment(nullptr), mForcedDetailLevel(-1), mCRC(0), mAlarmState(false),
      mUpdateGrouper(nullptr)
{
   // Static, interior and rendered type bits let containers and ray casts, such as
   // isPointInside's, find buildings by type.
   mTypeMask |= TypeMasks::StaticObjectType | TypeMasks::InteriorObjectType |
                TypeMasks::StaticRenderedObjectType | LightingPackStaticBit;
   // Ghosted to every client, whether in scope or not.
   mNetFlags |= ScopeAlways | Ghostable;
}

InteriorInstance::~InteriorInstance()
{
   // The hull convexes are owned by mConvexList; deleteList frees them before the levels they
   // point into can go.
   mConvexList.deleteList();
   for (LightInfo* info : mLightInfo)
      delete info;
   delete mUpdateGrouper;
   for (MaterialList* list : mMaterialLists)
      delete list;
   deleteSubObjects();
}

void InteriorInstance::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Media");
   addField("interiorFile", TypeFilename, Offset(mInteriorFileName, InteriorInstance), 1, nullptr,
            "The building's .dif file, a path in the game's folders. One that cannot be loaded refuses the "
            "building (on a client it ends the connection); a later change to one keeps the old file.");
   endGroup("Media");
   addGroup("Audio");
   addField("audioProfile", TypeAudioProfilePtr, Offset(mAudioProfile, InteriorInstance), 1, nullptr,
            "Ambient sound played while the camera is inside the building, louder the further in it is; "
            "silent while the building is in its alarm state; empty for none.");
   addField("audioEnvironment", TypeAudioEnvironmentPtr, Offset(mAudioEnvironment, InteriorInstance), 1,
            nullptr, "An AudioEnvironment (room reverberation) for the building's inside. Stored and sent, not "
                     "acted on: nothing applies it when the camera goes in.");
   endGroup("Audio");
   addGroup("Misc");
   addField("useGLLighting", TypeBool, Offset(mUseGLLighting, InteriorInstance), 1, nullptr,
            "Light the building with the scene's dynamic lights each frame instead of its precomputed light "
            "maps; such a building needs no relighting when moved.");
   addField("showTerrainInside", TypeBool, Offset(mShowTerrainInside, InteriorInstance), 1, nullptr,
            "Draw the whole terrain when the camera is inside, not only what the building's openings show.");
   endGroup("Misc");
}

// Binds each preference to its static, so script changes take effect at the next use.
void InteriorInstance::consoleInit()
{
   Con::addVariable("$pref::Interior::LightUpdatePeriod", TypeS32, &smLightUpdatePeriod);
   Con::addVariable("$pref::Interior::ShowEnvironmentMaps", TypeBool, &smShowEnvironmentMaps);
   Con::addVariable("$pref::Interior::DynamicLights", TypeBool, &smDynamicLights);
   Con::addVariable("$pref::Interior::VertexLighting", TypeBool, &smVertexLighting);
   Con::addVariable("$pref::Interior::TexturedFog", TypeBool, &smTexturedFog);
   Con::addVariable("$pref::Interior::lockArrays", TypeBool, &smLockArrays);
   Con::addVariable("$pref::Interior::detailAdjust", TypeF32, &smDetailAdjust);
}

MRandomLCG& InteriorInstance::flickerRandom()
{
   // One generator for every building, created on first use; flicker lights draw from it in update
   // order.
   static MRandomLCG random;
   return random;
}

U32 InteriorInstance::getNumDetailLevels() const
{
   // Zero while no resource is held.
   return mInteriorRes.isNull() ? 0 : mInteriorRes->detailLevels.size();
}

Interior* InteriorInstance::getDetailLevel(U32 i) const
{
   return i < getNumDetailLevels() ? mInteriorRes->detailLevels[i] : nullptr;
}

// ---- adding and removing --------------------------------------------------------

Resource<InteriorResource> InteriorInstance::openResource(const char* name)
{
   // Gives back a null resource when the name is empty or not a safe file name, or when there is
   // no resource manager.
   Resource<InteriorResource> resource;
   // The name comes from the server on a client: it may not leave the
   // game's folders.
   if (name && *name && ResourceManager::isSafeFileName(name) && gResourceManager)
      resource = gResourceManager->load(name, true);
   // A file of another kind under that name is no interior.
   if (!resource.isNull() &&
       (!dynamic_cast<InteriorResource*>(resource.getInstance()) || resource->detailLevels.empty()))
      resource.unlock();
   return resource;
}

// The error text is stored with NetConnection as well as logged, so a client that cannot load the
// file has a reason to report.
bool InteriorInstance::loadResource()
{
   mInteriorRes.unlock();
   const char* name = mInteriorFileName ? mInteriorFileName : "";
   mInteriorRes = openResource(name);
   if (mInteriorRes.isNull())
   {
      Con::errorf("Unable to load interior: %s", name);
      NetConnection::setLastError("Unable to load interior: %s", name);
      return false;
   }
   // Remembers which name is loaded, so changeInteriorFile can tell a real change and put the name
   // back after a failure.
   mLoadedFileName = mInteriorFileName;
   return true;
}

void InteriorInstance::changeInteriorFile()
{
   // Nothing to do when the name is the one already loaded.
   if (mInteriorFileName == mLoadedFileName) return;
   Resource<InteriorResource> fresh = openResource(mInteriorFileName);
   if (fresh.isNull())
   {
      Con::errorf("InteriorInstance::interiorFile - cannot load the interior '%s'; keeping '%s'.",
                  mInteriorFileName ? mInteriorFileName : "", mLoadedFileName ? mLoadedFileName : "");
      // A name that fails to load is undone, so the field shows the file actually in use.
      mInteriorFileName = mLoadedFileName;
      return;
   }
   // Leave the scene while the old levels still tell the zones to drop.
   mConvexList.deleteList();
   removeFromScene();
   mInteriorRes.unlock();
   mInteriorRes = fresh;
   mLoadedFileName = mInteriorFileName;
   // Everything drawn from the levels is rebuilt: CRC, name hash, vertex colours, box, light state
   // and sub-objects. InitMask then resends name and CRC to the clients.
   mCRC = mInteriorRes.getCRC();
   mInteriorFileHash = StringTable::hashString(mInteriorFileName);
   mNormalColours.clear();
   mAlarmColours.clear();
   mObjectBox = getDetailLevel(0)->boundingBox;
   resetWorldBox();
   setRenderTransform(mObjectToWorld);
   createLightInfo();
   cloneSubObjects();
   addToScene();
   setMaskBits(InitMask);
}

// Loads the file, checks or records its CRC, and lets the parent add the object. It then sets the
// box and light state from level 0; a client also joins the light-map store, copies material lists
// and starts ambient lights. The building enters the scene last.
bool InteriorInstance::onAdd()
{
   if (!loadResource()) return false;
   if (isGhost())
   {
      // On a client mCRC holds the value unpackUpdate received from the server.
      if (mInteriorRes.getCRC() != mCRC)
      {
         NetConnection::setLastError("Local interior file '%s' does not match version on server.",
                                     mInteriorFileName);
         return false;
      }
      // Without a texture manager nothing is drawn: nothing to prepare.
      if (TextureManager::isCreated())
         for (U32 i = 0; i < getNumDetailLevels(); i++)
            if (!getDetailLevel(i)->prepForRendering(mInteriorRes.getFilePath())) return false;
   }
   else
      mCRC = mInteriorRes.getCRC();

   if (!Parent::onAdd()) return false;

   mInteriorFileHash = StringTable::hashString(mInteriorFileName);
   const Interior* level0 = getDetailLevel(0);
   // Level 0's box bounds the object at every detail level.
   mObjectBox = level0->boundingBox;
   resetWorldBox();
   setRenderTransform(mObjectToWorld);

   createLightInfo();
   cloneSubObjects();

   if (isGhost())
   {
      // Starts the clock that prepRenderImage measures light updates against.
      mLastLightUpdate = Platform::getVirtualTimeMs();
      for (U32 i = 0; i < getNumDetailLevels(); i++)
      {
         Interior* level = getDetailLevel(i);
         // -1 marks a level with no entry in the light-map store.
         if (level->lightMapStoreKey != -1)
         {
            const U32 entry = U32(level->lightMapStoreKey);
            // mLightMapSlot, passed by address, is what onRemove and the drawing code later read
            // as this building's slot.
            InteriorLightMapStore::addInstance(entry, this, &mLightMapSlot);
            if (gMissionEditing)
            {
               // While editing, the resource's light maps are shared into this slot and every
               // texture is reloaded.
               InteriorLightMapStore::shareResourceLightMaps(entry, U32(mLightMapSlot));
               InteriorLightMapStore::reloadAllTextures();
            }
         }
         // Each building holds its own copy of each level's material list, so applySkin can swap
         // textures without touching other buildings.
         mMaterialLists.push_back(level->materialList ? new MaterialList(*level->materialList)
                                                      : new MaterialList);
         // Lights from numTriggerableLights on are never controlled by name or network bits; they
         // start running at once.
         for (U32 j = level->numTriggerableLights; j < level->lightAnimations.size(); j++)
            activateLight(i, j);
      }
      // Runs after the material lists exist, since it swaps their textures.
      applySkin();
   }

   addToScene();
   return true;
}

void InteriorInstance::onRemove()
{
   mConvexList.deleteList();
   // Only a ghost joined the light-map store; each level with a store entry gives the slot back.
   if (isGhost() && mLightMapSlot != -1)
   {
      const U32 slot = U32(mLightMapSlot);
      for (U32 i = 0; i < getNumDetailLevels(); i++)
         if (getDetailLevel(i)->lightMapStoreKey != -1)
            InteriorLightMapStore::removeInstance(U32(getDetailLevel(i)->lightMapStoreKey), slot);
      mLightMapSlot = -1;
   }
   removeFromScene();
   Parent::onRemove();
}

// Reads the file again into a temporary resource and moves each level's light-map bitmaps into
// levels, one new vector per detail level. It nulls each pointer in the temporary resource as it
// goes. False when the file cannot be opened or read; levels is then untouched.
bool InteriorInstance::loadOriginalLightMaps(Vector<Vector<GBitmap*>*>& levels)
{
   const char* name = mInteriorFileName ? mInteriorFileName : "";
   Stream* stream = gResourceManager && ResourceManager::isSafeFileName(name)
                        ? gResourceManager->openStream(name)
                        : nullptr;
   if (!stream)
   {
      Con::errorf("Unable to load interior: %s", name);
      return false;
   }
   InteriorResource fresh;
   const bool read = fresh.read(*stream);
   gResourceManager->closeStream(stream);
   if (!read) return false;
   for (Interior* level : fresh.detailLevels)
   {
      Vector<GBitmap*>* bitmaps = new Vector<GBitmap*>;
      for (GBitmap*& bitmap : level->lightMaps)
      {
         bitmaps->push_back(bitmap);
         bitmap = nullptr;
      }
      levels.push_back(bitmaps);
   }
   return true;
}

// Rebuilds all light state from the levels: one record per light animation, the level's light
// slots zeroed, and a surface bit set sized to the level's surfaces. A fresh grouper holds only
// the triggerable lights.
void InteriorInstance::createLightInfo()
{
   for (LightInfo* info : mLightInfo)
      delete info;
   mLightInfo.clear();
   delete mUpdateGrouper;
   mUpdateGrouper = new LightUpdateGrouper;

   for (U32 i = 0; i < getNumDetailLevels(); i++)
   {
      const Interior& level = *getDetailLevel(i);
      LightInfo* info = new LightInfo;
      mLightInfo.push_back(info);
      info->lights.setSize(level.lightAnimations.size());
      for (U32 j = 0; j < level.lightAnimations.size(); j++)
      {
         const Interior::LightAnimation& anim = level.lightAnimations[j];
         LightRecord& light = info->lights[j];
         light = LightRecord{0, 0, 0, 0, 0, 255, 0, U8((anim.flags & AlarmLightBit) ? 1 : 0)};
         // The colour comes from the first key frame when the animation has one inside the table.
         if (anim.keyFrameCount && anim.keyFrameStart < level.lightKeyFrames.size())
         {
            const Interior::LightKeyFrame& first = level.lightKeyFrames[anim.keyFrameStart];
            light.red = first.red;
            light.green = first.green;
            light.blue = first.blue;
         }
      }
      info->slots.setSize(level.lightSlotCount);
      for (LightSlot& slot : info->slots)
         slot = LightSlot{0, nullptr, 0};
      info->surfacesToRebuild.setSize(level.surfaces.size());
      // Writes each light's starting colour into its slots and marks their surfaces, so the first
      // draw uploads lit light maps.
      for (U32 j = 0; j < level.lightAnimations.size(); j++)
         applyLight(i, j);
      // packUpdate reads a key back with the detail level in its top 16 bits and the light in its
      // low 16.
      for (U32 j = 0; j < level.numTriggerableLights && j < level.lightAnimations.size(); j++)
         mUpdateGrouper->addKey(LightUpdateGrouper::makeKey(i, j));
   }
}

bool InteriorInstance::onSceneAdd(SceneGraph* graph)
{
   if (!Parent::onSceneAdd(graph)) return false;
   const Interior* level0 = getDetailLevel(0);
   // Interior zone 0 is the outside, so a level of N zones registers N - 1 scene zones; a level
   // with only the outside registers none.
   if (level0 && level0->zones.size() >= 2) graph->registerZones(this, level0->zones.size() - 1);
   return true;
}

void InteriorInstance::onSceneRemove()
{
   // 0xFFFFFFFF as the first managed zone means no zones were registered.
   if (mSceneGraph && getFirstManagedZone() != 0xFFFFFFFFu && getDetailLevel(0) &&
       getDetailLevel(0)->zones.size() >= 2)
      mSceneGraph->unregisterZones(this);
   Parent::onSceneRemove();
}

// ---- editor hooks ---------------------------------------------------------------

void InteriorInstance::onStaticModified(const char* slotName)
{
   Parent::onStaticModified(slotName);
   if (!slotName) return;
   // Case-insensitive, as the editor may send field names in any case.
   const bool placement =
       !dStricmp(slotName, "position") || !dStricmp(slotName, "rotation") || !dStricmp(slotName, "scale");
   // Only a building already in the world has been lit: the fields set while
   // one is declared need no relight.
   if (placement)
   {
      // The script may delete this building: nothing below is for placement fields.
      if (!mUseGLLighting && isProperlyAdded()) Con::executeFunctionf(1, "onNeedRelight");
      return;
   }
   // A change of lighting mode travels only in the initial update, so that whole update is resent.
   if (!dStricmp(slotName, "useGLLighting") && !isGhost()) setMaskBits(InitMask);
   // A client copy made from a name it cannot load, or whose CRC is not the
   // one sent with it, fails to add and ends its connection.
   if (!dStricmp(slotName, "interiorFile") && !isGhost() && isProperlyAdded()) changeInteriorFile();
}

void InteriorInstance::inspectPreApply()
{
   Parent::inspectPreApply();
   // Snapshot for inspectPostApply, which resends audio only when one of them changed.
   mPreApplyProfile = mAudioProfile;
   mPreApplyEnvironment = mAudioEnvironment;
}

void InteriorInstance::inspectPostApply()
{
   Parent::inspectPostApply();
   if (mAudioProfile != mPreApplyProfile || mAudioEnvironment != mPreApplyEnvironment) setMaskBits(AudioMask);
   // The transform is resent after every inspector apply, changed or not.
   setMaskBits(TransformMask);
}

// ---- networking -------------------------------------------------------------------

void InteriorInstance::writeAudio(BitStream* stream)
{
   // A flag, and when set the datablock id less FirstDataBlockId in 10 bits; readAudio must read
   // the same layout.
   if (stream->writeFlag(mAudioProfile != nullptr))
      stream->writeInt(S32(mAudioProfile->getId() - FirstDataBlockId), DataBlockIdBits);
   if (stream->writeFlag(mAudioEnvironment != nullptr))
      stream->writeInt(S32(mAudioEnvironment->getId() - FirstDataBlockId), DataBlockIdBits);
}

void InteriorInstance::readAudio(BitStream* stream)
{
   // Cleared first, so a cleared flag empties the field. An id naming a datablock of another class
   // casts to null.
   mAudioProfile = nullptr;
   mAudioEnvironment = nullptr;
   if (stream->readFlag())
      mAudioProfile = dynamic_cast<AudioProfile*>(
          SimDataBlock::findById(SimObjectId(stream->readInt(DataBlockIdBits) + FirstDataBlockId)));
   if (stream->readFlag())
      mAudioEnvironment = dynamic_cast<AudioEnvironment*>(
          SimDataBlock::findById(SimObjectId(stream->readInt(DataBlockIdBits) + FirstDataBlockId)));
   updateDataBlockHolds();
}

// The initial update carries file name, CRC, flags, transform, scale, alarm, skin, audio and
// lighting mode, and returns at once. Later updates carry the transform when dirty, the alarm flag
// always, then light bits, skin and audio. unpackUpdate reads the same fields in the same order.
U32 InteriorInstance::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   U32 retMask = Parent::packUpdate(connection, mask, stream);
   if (stream->writeFlag(mask & InitMask))
   {
      stream->write(mCRC);
      stream->writeString(mInteriorFileName ? mInteriorFileName : "");
      stream->writeFlag(mShowTerrainInside);
      stream->writeMatrixF(mObjectToWorld);
      stream->write(mObjectScale.x);
      stream->write(mObjectScale.y);
      stream->write(mObjectScale.z);
      stream->writeFlag(mAlarmState);
      stream->writeString(mSkinBase);
      writeAudio(stream);
      stream->writeFlag(mUseGLLighting);
      // The initial update has no room for light states: the groups that
      // hold an active triggerable light go out in the next update. Objects
      // sent to every client ahead of scoping drop what this returns, so
      // the bits are also marked dirty.
      U32 lightBits = 0;
      if (mUpdateGrouper)
         for (U32 b = LightUpdateGrouper::FirstBit; b <= LightUpdateGrouper::LastBit; b++)
         {
            Vector<U32> keys;
            mUpdateGrouper->getKeysOfBit(b, keys);
            for (U32 key : keys)
            {
               // The key's top 16 bits pick the detail level, the low 16 its light.
               LightInfo* info = getLightInfo(key >> 16);
               if (info && (key & 0xFFFF) < info->lights.size() && info->lights[key & 0xFFFF].active)
                  lightBits |= 1u << b;
            }
         }
      if (lightBits) setMaskBits(lightBits);
      // Besides being dirtied above, the bits are returned; per the comment above, returned bits
      // are dropped for objects sent to every client ahead of scoping.
      return retMask | lightBits;
   }

   if (stream->writeFlag(mask & TransformMask))
   {
      stream->writeMatrixF(mObjectToWorld);
      stream->write(mObjectScale.x);
      stream->write(mObjectScale.y);
      stream->write(mObjectScale.z);
   }
   // The alarm state goes in every update after the first, dirty or not.
   stream->writeFlag(mAlarmState);
   if (mUpdateGrouper)
      for (U32 b = LightUpdateGrouper::FirstBit; b <= LightUpdateGrouper::LastBit; b++)
      {
         // Keys fill bits in order, so the first bit with no keys means no later bit has any.
         // unpackUpdate stops at the same bit because its grouper holds the same keys.
         if (!mUpdateGrouper->bitHasKeys(b)) break;
         if (stream->writeFlag(mask & (1u << b)))
         {
            Vector<U32> keys;
            mUpdateGrouper->getKeysOfBit(b, keys);
            for (U32 key : keys)
            {
               LightInfo* info = getLightInfo(key >> 16);
               // One flag per key, in getKeysOfBit order, which the reader follows.
               stream->writeFlag(info && (key & 0xFFFF) < info->lights.size() &&
                                 info->lights[key & 0xFFFF].active);
            }
         }
      }
   if (stream->writeFlag(mask & SkinBaseMask)) stream->writeString(mSkinBase);
   if (stream->writeFlag(mask & AudioMask)) writeAudio(stream);
   return retMask;
}

void InteriorInstance::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   char buffer[256];
   MatrixF transform(true);
   Point3F scale;
   if (stream->readFlag())
   {
      stream->read(&mCRC);
      stream->readString(buffer);
      // The received name replaces the field, and onAdd loads the file by it.
      mInteriorFileName = gStringTable->insert(buffer);
      mShowTerrainInside = stream->readFlag();
      stream->readMatrixF(&transform);
      stream->read(&scale.x);
      stream->read(&scale.y);
      stream->read(&scale.z);
      // Scale before transform, as the server wrote them.
      setObjectScale(scale);
      setWorldTransform(transform);
      mAlarmState = stream->readFlag();
      stream->readString(buffer);
      mSkinBase = gStringTable->insert(buffer);
      readAudio(stream);
      mUseGLLighting = stream->readFlag();
      // The lighting mode a ghost draws with is fixed by the initial update.
      mDoesGLLighting = mUseGLLighting;
      // An initial update carries nothing else, matching packUpdate's early return.
      return;
   }

   if (stream->readFlag())
   {
      stream->readMatrixF(&transform);
      stream->read(&scale.x);
      stream->read(&scale.y);
      stream->read(&scale.z);
      setObjectScale(scale);
      setWorldTransform(transform);
   }
   // On a ghost setAlarmMode marks no bits; it only switches the state.
   setAlarmMode(stream->readFlag());
   if (mUpdateGrouper)
      for (U32 b = LightUpdateGrouper::FirstBit; b <= LightUpdateGrouper::LastBit; b++)
      {
         if (!mUpdateGrouper->bitHasKeys(b)) break;
         if (!stream->readFlag()) continue;
         Vector<U32> keys;
         mUpdateGrouper->getKeysOfBit(b, keys);
         for (U32 key : keys)
         {
            // On a ghost these only change the light; setLightActive marks no network bits there.
            if (stream->readFlag())
               activateLight(key >> 16, key & 0xFFFF);
            else
               deactivateLight(key >> 16, key & 0xFFFF);
         }
      }
   if (stream->readFlag())
   {
      stream->readString(buffer);
      setSkinBase(buffer);
   }
   if (stream->readFlag()) readAudio(stream);
}

void InteriorInstance::setWorldTransform(const MatrixF& transform)
{
   // The render transform follows at once, and every sub-object is told of the move.
   Parent::setWorldTransform(transform);
   setRenderTransform(transform);
   if (!isGhost()) setMaskBits(TransformMask);
   for (Vector<InteriorSubObject*>& level : mSubObjects)
      for (InteriorSubObject* object : level)
         object->noteTransformChange();
}

// ---- collision ------------------------------------------------------------------------

Point3F InteriorInstance::toInteriorSpace(const Point3F& world) const
{
   // Takes a world point through the inverse transform and then divides out the scale, giving
   // level coordinates: with scale 2, an object-space (4,0,0) becomes (2,0,0).
   Point3F p = world;
   mWorldToObject.mulP(p);
   p.x /= mObjectScale.x;
   p.y /= mObjectScale.y;
   p.z /= mObjectScale.z;
   return p;
}

bool InteriorInstance::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   Interior* level = getDetailLevel(0);
   if (!level) return false;
   // Only level 0 is hit-tested; it fills info, whose object is this building.
   info->object = this;
   return level->castRay(start, end, *info);
}

bool InteriorInstance::buildPolyList(AbstractPolyList* list, const Box3F& box, const SphereF&)
{
   Interior* level = getDetailLevel(0);
   if (!level) return false;
   // The list takes object space into the world, while the box goes to the level together with the
   // world-to-object transform and the scale.
   list->setTransform(mObjectToWorld, mObjectScale);
   list->setObject(this);
   return level->buildPolyList(*list, box, mWorldToObject, mObjectScale);
}

// Finds the hulls of level 0 inside box and adds each one not yet in convex's working list as a
// new InteriorConvex. The new convex is linked into mConvexList, which owns it, and also added to
// the working list.
void InteriorInstance::buildConvex(const Box3F& box, Convex* convex)
{
   Interior* level = getDetailLevel(0);
   if (!level) return;
   // Drops hull convexes that no working list still refers to before new ones are made.
   mConvexList.deleteUnreferenced();

   Box3F local = box;
   mWorldToObject.mul(local);
   const Point3F& s = mObjectScale;
   // Divides out the scale so the box is in the level's units, like the hull boxes.
   local.min.set(local.min.x / s.x, local.min.y / s.y, local.min.z / s.z);
   local.max.set(local.max.x / s.x, local.max.y / s.y, local.max.z / s.z);
   if (!local.overlaps(getObjBox())) return;

   // Vehicles collide with the simplified vehicle hulls, but only when the level has any;
   // everything else uses the regular hulls.
   const bool vehicle = convex->mObject && (convex->mObject->getTypeMask() & TypeMasks::VehicleObjectType) &&
                        !level->vehicle.collisionHulls.empty();
   Vector<U16> hulls;
   if (vehicle)
      level->findVehicleHullsInBox(local, hulls);
   else
      level->findHullsInBox(local, hulls);

   CollisionWorkingList& head = convex->getWorkingList();
   for (U16 hull : hulls)
   {
      // Vehicle hulls are stored complemented: vehicle hull 2 becomes -3.
      const S32 id = vehicle ? ~S32(hull) : S32(hull);
      bool present = false;
      // Walks the circular working list to its head; a hull already there from this building is
      // not added twice.
      for (CollisionWorkingList* node = head.wLink.mNext; node != &head && !present; node = node->wLink.mNext)
         present = node->mConvex->mType == InteriorConvexType && node->mConvex->mObject == this &&
                   static_cast<InteriorConvex*>(node->mConvex)->hullIndex == id;
      if (present) continue;

      const Interior::CollisionHull& h =
          vehicle ? level->vehicle.collisionHulls[hull] : level->collisionHulls[hull];
      InteriorConvex* hullConvex = new InteriorConvex;
      hullConvex->mObject = this;
      hullConvex->interior = level;
      hullConvex->hullIndex = id;
      hullConvex->box = Box3F(Point3F(h.minX, h.minY, h.minZ), Point3F(h.maxX, h.maxY, h.maxZ));
      hullConvex->linkAfter(&mConvexList);
      convex->addToWorkingList(hullConvex);
   }
}

// ---- zones ------------------------------------------------------------------------------

U32 InteriorInstance::getPointZone(const Point3F& p)
{
   const Interior* level = getDetailLevel(0);
   if (!level) return 0;
   const S32 zone = level->zoneAtPoint(toInteriorSpace(p));
   if (zone <= 0) return 0;
   return getFirstManagedZone() + U32(zone) - 1;
}

bool InteriorInstance::getOverlappingZones(SceneObject* object, U32* zones, U32* numZones)
{
   *numZones = 0;
   const Interior* level = getDetailLevel(0);
   if (!level) return true;
   // Builds the matrix from the object's scaled space into unscaled level space, so the object's
   // box can be tested against the level's zones.
   MatrixF m = mWorldToObject;
   m.mul(object->getTransform());
   const Point3F& os = object->getScale();
   m.scale(os);
   MatrixF unscale(true);
   unscale.scale(Point3F(1.0f / mObjectScale.x, 1.0f / mObjectScale.y, 1.0f / mObjectScale.z));
   unscale.mul(m);

   Vector<U32> found;
   // The level's answer tells whether the box also reaches outside the building; it is passed on
   // unchanged.
   const bool outside = level->getZonesInBox(object->getObjBox(), unscale, found);
   U32 count = found.size();
   if (count > MaxZoneQuery)
   {
      Con::warnf("Too many zones returned for query on %s.  Returning first %d", mInteriorFileName,
                 S32(MaxZoneQuery));
      count = MaxZoneQuery;
   }
   for (U32 i = 0; i < count; i++)
      zones[i] = getFirstManagedZone() + found[i] - 1;
   *numZones = count;
   return outside;
}

bool InteriorInstance::scopeObject(const Point3F& rootPosition, F32, bool* zoneScopeState)
{
   const Interior* level = getDetailLevel(0);
   if (!level) return false;
   const U32 sceneZone = getPointZone(rootPosition);
   // Turns the scene zone back into the level's numbering, 0 for outside.
   const S32 zone = sceneZone == 0 ? 0 : S32(sceneZone - getFirstManagedZone() + 1);
   Vector<U8> marks;
   const bool outside = level->scopeZones(zone, toInteriorSpace(rootPosition), marks);
   for (U32 z = 1; z < marks.size() && z < level->zones.size(); z++)
      if (marks[z]) zoneScopeState[getFirstManagedZone() + z - 1] = true;
   return outside;
}

// Gives 1 when no level is loaded or the point is in no zone, and 0 outside. Inside, each outside
// opening of the point's zone lowers the scale by 1 - distance / falloff, floored at 0, the total
// capped at 1. With falloff 10 and one opening centre 4 away the scale is 0.4; from 10 or more
// away it stays 1.
bool InteriorInstance::getPointInsideScale(const Point3F& point, F32* scale)
{
   const Interior* level = getDetailLevel(0);
   *scale = 1.0f;
   if (!level) return true;
   const Point3F p = toInteriorSpace(point);
   const S32 zone = level->zoneAtPoint(p);
   if (zone < 0) return true;
   if (zone == 0)
   {
      *scale = 0.0f;
      return true;
   }
   F32 falloff = Con::getFloatVariable("Interior::insideDistanceFalloff", 10.0f);
   // A NaN or non-positive falloff also fails the test and falls back to 10.
   if (!(falloff > 0.0f)) falloff = 10.0f;

   const Interior::Zone& z = level->zones[zone];
   F32 sum = 0.0f;
   bool anyCentre = false;
   for (U32 i = 0; i < z.portalCount; i++)
   {
      const U32 listIndex = U32(z.portalStart) + i;
      if (listIndex >= level->zonePortalList.size()) break;
      const U32 portalIndex = level->zonePortalList[listIndex];
      if (portalIndex >= level->portals.size()) continue;
      const Interior::Portal& portal = level->portals[portalIndex];
      // Portals between two inside zones are skipped; only those with the outside, zone 0, on one
      // side count.
      if (portal.zoneFront != 0 && portal.zoneBack != 0) continue;
      for (U32 r = 0; r < portal.windingRunCount; r++)
      {
         const U32 runIndex = portal.windingRunStart + r;
         if (runIndex >= level->windingRuns.size()) break;
         const Interior::WindingRun& run = level->windingRuns[runIndex];
         if (run.windingCount == 0 || U64(run.windingStart) + run.windingCount > level->windings.size())
            continue;
         Point3F centre(0, 0, 0);
         for (U32 k = 0; k < run.windingCount; k++)
            centre += level->points[level->windings[run.windingStart + k]].point;
         // The centre of a winding run is the mean of its points.
         centre *= 1.0f / F32(run.windingCount);
         anyCentre = true;
         const F32 t = std::min(1.0f, std::max(0.0f, (centre - p).len() / falloff));
         sum += 1.0f - t;
      }
   }
   // A zone with no outside opening keeps a scale of 1.
   if (!anyCentre) return true;
   *scale = 1.0f - std::min(1.0f, std::max(0.0f, sum));
   return true;
}

// ---- alarm, skins, detail ---------------------------------------------------------------

void InteriorInstance::setAlarmMode(bool alarm)
{
   const Interior* level0 = getDetailLevel(0);
   // Ignored unless level 0 has alarm light maps, and when the state would not change.
   if (!level0 || !level0->hasAlarmLightMaps || alarm == mAlarmState) return;
   mAlarmState = alarm;
   if (!isGhost()) setMaskBits(AlarmMask);
}

void InteriorInstance::setSkinBase(const char* name)
{
   // Case-insensitive: "Base" and "base" count as the same skin.
   if (!name || !dStricmp(name, mSkinBase)) return;
   mSkinBase = gStringTable->insert(name);
   // The server only marks the change for clients; a ghost applies it to its textures at once.
   if (!isGhost())
      setMaskBits(SkinBaseMask);
   else
      applySkin();
}

// For each material named something.blnd it first tries the file's folder plus the stem with the
// skin as extension, then the original name. With skin "red", "wall.blnd" loads "wall.red" and
// falls back to "wall.blnd". The base skin uses suffix "blnd" and so loads the original name
// twice.
void InteriorInstance::applySkin()
{
   if (mInteriorRes.isNull()) return;
   // The skin base enters texture names: a name that is not plain falls back
   // to the file's own textures.
   const char* suffix =
       !dStricmp(mSkinBase, "base") || !TSShapeInstance::isPlainBaseName(mSkinBase) ? "blnd" : mSkinBase;
   const char* path = mInteriorRes.getFilePath();
   const std::string prefix = path && *path ? std::string(path) + "/" : std::string();
   for (MaterialList* list : mMaterialLists)
      for (U32 i = 0; i < list->size(); i++)
      {
         const char* name = list->getMaterialName(i);
         const size_t length = name ? std::strlen(name) : 0;
         // The name must be longer than ".blnd" alone.
         if (length <= 5 || dStricmp(name + length - 5, ".blnd")) continue;
         const std::string skinned = prefix + std::string(name, length - 5) + "." + suffix;
         TextureObject* texture = TextureManager::loadTexture(skinned.c_str(), InteriorMipTexture, false);
         if (!texture)
            texture = TextureManager::loadTexture((prefix + name).c_str(), InteriorMipTexture, false);
         // When both loads fail the material is set to null.
         list->getMaterial(i) = texture;
      }
}

// A ghost stores the forced level for chooseDetailLevel; -1 or a level out of range lets the
// distance decide. The server needs a local client connection and a connection to the server. The
// ghost index of this object on the first resolves its copy on the second.
void InteriorInstance::setDetailLevel(S32 level)
{
   if (isGhost())
   {
      mForcedDetailLevel = level;
      return;
   }
   NetConnection* toClient = NetConnection::getLocalClientConnection();
   NetConnection* toServer = NetConnection::getConnectionToServer();
   if (!toClient || !toServer) return;
   const S32 index = toClient->getGhostIndex(this);
   if (index < 0) return;
   if (InteriorInstance* ghost = dynamic_cast<InteriorInstance*>(toServer->resolveGhost(index)))
      ghost->mForcedDetailLevel = level;
}

// ---- animated lights ------------------------------------------------------------------

const char* InteriorInstance::getLightTypeString(U32 type)
{
   switch (type)
   {
   case TriggerableRamp:
      return "TriggerableRamp";
   case TriggerableLoop:
      return "TriggerableLoop";
   case AmbientLooping:
      return "AmbientLooping";
   case TriggerableFlicker:
      return "TriggerableFlicker";
   case AmbientFlicker:
      return "AmbientFlicker";
   default:
      return "<UNKNOWN>";
   }
}

void InteriorInstance::echoTriggerableLights()
{
   const Interior* level = getDetailLevel(0);
   Con::printf("Interior: %s", mInteriorFileName ? mInteriorFileName : "");
   if (!level) return;
   Con::printf("  %d Triggerable lights:", S32(level->numTriggerableLights));
   for (U32 i = 0; i < level->numTriggerableLights && i < level->lightAnimations.size(); i++)
   {
      const Interior::LightAnimation& anim = level->lightAnimations[i];
      // A name index outside the buffer prints an empty name.
      const char* name =
          anim.nameIndex < level->lightNameBuffer.size() ? &level->lightNameBuffer[anim.nameIndex] : "";
      Con::printf("  - %s [%s, Duration: %g, NumStates: %d]", name,
                  getLightTypeString(anim.flags & LightTypeMask), F64(anim.duration),
                  S32(anim.keyFrameCount));
   }
}

// In each detail level, only the first triggerable light whose name matches, in any case, is
// switched.
void InteriorInstance::activateLight(const char* name)
{
   for (U32 i = 0; i < getNumDetailLevels(); i++)
   {
      const Interior& level = *getDetailLevel(i);
      for (U32 j = 0; j < level.numTriggerableLights && j < level.lightAnimations.size(); j++)
      {
         const U32 nameIndex = level.lightAnimations[j].nameIndex;
         if (nameIndex < level.lightNameBuffer.size() && !dStricmp(&level.lightNameBuffer[nameIndex], name))
         {
            activateLight(i, j);
            break;
         }
      }
   }
}

void InteriorInstance::deactivateLight(const char* name)
{
   for (U32 i = 0; i < getNumDetailLevels(); i++)
   {
      const Interior& level = *getDetailLevel(i);
      for (U32 j = 0; j < level.numTriggerableLights && j < level.lightAnimations.size(); j++)
      {
         const U32 nameIndex = level.lightAnimations[j].nameIndex;
         if (nameIndex < level.lightNameBuffer.size() && !dStricmp(&level.lightNameBuffer[nameIndex], name))
         {
            deactivateLight(i, j);
            break;
         }
      }
   }
}

void InteriorInstance::activateLight(U32 detail, U32 light)
{
   setLightActive(detail, light, true);
}

void InteriorInstance::deactivateLight(U32 detail, U32 light)
{
   setLightActive(detail, light, false);
}

// Does nothing when the light already has that state. Otherwise it restarts the animation at frame
// 0 and time 0 with the first frame's colour and full alpha, then writes it into the slots. The
// server marks the light's grouper bit so clients follow.
void InteriorInstance::setLightActive(U32 detail, U32 light, bool active)
{
   const Interior* level = getDetailLevel(detail);
   LightInfo* info = getLightInfo(detail);
   if (!level || !info || light >= info->lights.size() || light >= level->lightAnimations.size()) return;
   LightRecord& record = info->lights[light];
   if ((record.active != 0) == active) return;
   record.active = active ? 1 : 0;
   record.curKeyFrame = 0;
   record.curTime = 0;
   const Interior::LightAnimation& anim = level->lightAnimations[light];
   if (anim.keyFrameCount && anim.keyFrameStart < level->lightKeyFrames.size())
   {
      const Interior::LightKeyFrame& first = level->lightKeyFrames[anim.keyFrameStart];
      record.red = first.red;
      record.green = first.green;
      record.blue = first.blue;
   }
   record.alpha = 255;
   applyLight(detail, light);
   if (!isGhost() && light < level->numTriggerableLights && mUpdateGrouper)
      setMaskBits(mUpdateGrouper->getKeyMask(LightUpdateGrouper::makeKey(detail, light)));
}

void InteriorInstance::updateAllLights(U32 dt)
{
   for (U32 i = 0; i < mLightInfo.size(); i++)
   {
      LightInfo& info = *mLightInfo[i];
      for (U32 j = 0; j < info.lights.size(); j++)
      {
         const LightRecord& light = info.lights[j];
         // In alarm state only alarm lights run, active or not; otherwise only active lights that
         // are not alarm lights.
         const bool runs = mAlarmState ? light.alarm == 1 : (light.active && !light.alarm);
         if (runs) updateLight(i, j, dt);
      }
   }
}

// Advances one light by dt milliseconds by its animation type. It rewrites the light slots only
// when the key frame or colour changed, so a light at rest marks no surfaces.
void InteriorInstance::updateLight(U32 detail, U32 light, U32 dt)
{
   const Interior* level = getDetailLevel(detail);
   LightInfo* info = getLightInfo(detail);
   if (!level || !info || light >= info->lights.size() || light >= level->lightAnimations.size()) return;
   const Interior::LightAnimation& anim = level->lightAnimations[light];
   // Key frames must lie in the level's table.
   if (anim.keyFrameCount == 0 || U64(anim.keyFrameStart) + anim.keyFrameCount > level->lightKeyFrames.size())
      return;
   const LightRecord before = info->lights[light];
   switch (anim.flags & LightTypeMask)
   {
   case TriggerableRamp:
      updateRampLight(*level, info->lights[light], light, dt);
      break;
   case TriggerableLoop:
   case AmbientLooping:
      updateLoopLight(*level, info->lights[light], light, dt);
      break;
   case TriggerableFlicker:
   case AmbientFlicker:
      updateFlickerLight(*level, info->lights[light], light, dt);
      break;
   default:
      // An unknown type leaves the light as it was.
      return;
   }
   const LightRecord& after = info->lights[light];
   if (after.curKeyFrame != before.curKeyFrame || after.red != before.red || after.green != before.green ||
       after.blue != before.blue)
      applyLight(detail, light);
}

namespace
{
// The last key frame i >= 1 whose time has come (in order, stopping at the
// first still to come); 0 when none.
U32 currentKeyFrame(const Interior& level, const Interior::LightAnimation& anim, U32 time)
{
   // Frame 0's own time is never tested. With frames at 0, 100 and 250, time 150 gives 1 and time
   // 300 gives 2.
   U32 current = 0;
   for (U32 i = 1; i < anim.keyFrameCount; i++)
   {
      if (level.lightKeyFrames[anim.keyFrameStart + i].activeTime > time) break;
      current = i;
   }
   return current;
}

// The colour between two key frames; frames of equal time take the later.
void interpolate(InteriorInstance::LightRecord& light, const Interior::LightKeyFrame& a,
                 const Interior::LightKeyFrame& b, U32 timeA, U32 timeB)
{
   // From frame times 100 to 250, curTime 175 gives x = 75 / 150 = 0.5; a curTime outside the span
   // is clamped to an end.
   F32 x = 1.0f;
   if (timeB > timeA) x = (F32(light.curTime) - F32(timeA)) / (F32(timeB) - F32(timeA));
   x = std::min(1.0f, std::max(0.0f, x));
   light.red = lerpChannel(a.red, b.red, x);
   light.green = lerpChannel(a.green, b.green, x);
   light.blue = lerpChannel(a.blue, b.blue, x);
}

void takeColour(InteriorInstance::LightRecord& light, const Interior::LightKeyFrame& frame)
{
   light.red = frame.red;
   light.green = frame.green;
   light.blue = frame.blue;
}
} // namespace

// Time climbs to the duration and stops there, so a ramp ends holding its last frame's colour.
void InteriorInstance::updateRampLight(const Interior& level, LightRecord& light, U32 index, U32 dt)
{
   const Interior::LightAnimation& anim = level.lightAnimations[index];
   // Widened, so a large dt cannot wrap past the clamp.
   light.curTime = U32(std::min<U64>(U64(light.curTime) + dt, anim.duration));
   light.curKeyFrame = currentKeyFrame(level, anim, light.curTime);
   const Interior::LightKeyFrame* frames = &level.lightKeyFrames[anim.keyFrameStart];
   // On the last frame there is no next frame to blend towards.
   if (light.curKeyFrame + 1 >= anim.keyFrameCount)
      takeColour(light, frames[light.curKeyFrame]);
   else
      interpolate(light, frames[light.curKeyFrame], frames[light.curKeyFrame + 1],
                  frames[light.curKeyFrame].activeTime, frames[light.curKeyFrame + 1].activeTime);
}

// Time wraps modulo the duration, and after the last frame the colour blends back to frame 0,
// reached at the duration. With duration 1000 and frames at 0 and 400, time 700 sits in frame 1,
// heading to frame 0 at 1000: x = 300 / 600 = 0.5.
void InteriorInstance::updateLoopLight(const Interior& level, LightRecord& light, U32 index, U32 dt)
{
   const Interior::LightAnimation& anim = level.lightAnimations[index];
   const Interior::LightKeyFrame* frames = &level.lightKeyFrames[anim.keyFrameStart];
   // A loop of no length holds its first frame.
   if (anim.duration == 0)
   {
      light.curTime = 0;
      light.curKeyFrame = 0;
      takeColour(light, frames[0]);
      return;
   }
   light.curTime = U32((U64(light.curTime) + dt) % anim.duration);
   light.curKeyFrame = currentKeyFrame(level, anim, light.curTime);
   const U32 next = light.curKeyFrame + 1 < anim.keyFrameCount ? light.curKeyFrame + 1 : 0;
   const U32 nextTime = next == 0 ? anim.duration : frames[next].activeTime;
   interpolate(light, frames[light.curKeyFrame], frames[next], frames[light.curKeyFrame].activeTime,
               nextTime);
}

// Frame 1's time serves as the wait between changes. Each time it passes, a random value from 0 to
// the duration picks the frame before the first frame timed later than it, or the last frame. With
// frames at 0, 200, 600 and duration 1000: 150 picks frame 0, 400 frame 1, 800 frame 2.
void InteriorInstance::updateFlickerLight(const Interior& level, LightRecord& light, U32 index, U32 dt)
{
   const Interior::LightAnimation& anim = level.lightAnimations[index];
   const Interior::LightKeyFrame* frames = &level.lightKeyFrames[anim.keyFrameStart];
   // One frame has nothing to flicker between: it holds.
   if (anim.keyFrameCount < 2)
   {
      light.curTime = 0;
      light.curKeyFrame = 0;
      takeColour(light, frames[0]);
      return;
   }
   // Capped rather than wrapped, so a long pause still counts as a passed wait.
   light.curTime = U32(std::min<U64>(U64(light.curTime) + dt, 0xFFFFFFFFu));
   if (light.curTime < frames[1].activeTime) return;
   light.curTime = 0;
   // 64-bit: a duration of 0xFFFFFFFF would otherwise wrap to a modulus of 0.
   const U64 pick = U64(flickerRandom().nextInt()) % (U64(anim.duration) + 1);
   light.curKeyFrame = anim.keyFrameCount - 1;
   for (U32 i = 1; i < anim.keyFrameCount; i++)
      if (pick < frames[i].activeTime)
      {
         light.curKeyFrame = i - 1;
         break;
      }
   takeColour(light, frames[light.curKeyFrame]);
}

// Writes the light's packed colour, its intensity map and its alarm flag into every slot its
// current key frame lists. The surface of each slot is marked for uploadLightMaps to redraw.
// Entries outside the level's tables are skipped.
void InteriorInstance::applyLight(U32 detail, U32 index)
{
   const Interior* level = getDetailLevel(detail);
   LightInfo* info = getLightInfo(detail);
   if (!level || !info || index >= info->lights.size() || index >= level->lightAnimations.size()) return;
   const Interior::LightAnimation& anim = level->lightAnimations[index];
   const LightRecord& light = info->lights[index];
   const U32 frameIndex = anim.keyFrameStart + light.curKeyFrame;
   if (light.curKeyFrame >= anim.keyFrameCount || frameIndex >= level->lightKeyFrames.size()) return;
   const Interior::LightKeyFrame& frame = level->lightKeyFrames[frameIndex];
   for (U32 s = 0; s < frame.surfaceCount; s++)
   {
      const U64 at = U64(frame.surfaceStart) + s;
      if (at >= level->keyFrameSurfaces.size()) break;
      const Interior::KeyFrameSurface& entry = level->keyFrameSurfaces[U32(at)];
      if (entry.lightSlot >= info->slots.size()) continue;
      LightSlot& slot = info->slots[entry.lightSlot];
      slot.colour = packColour(light.red, light.green, light.blue, light.alpha);
      // A slot left without an intensity map is skipped by addLightToRegion.
      slot.intensityMap =
          entry.mapIndex == Interior::NoIntensityMap || entry.mapIndex >= level->intensityMapBuffer.size()
              ? nullptr
              : &level->intensityMapBuffer[entry.mapIndex];
      slot.alarm = (anim.flags & AlarmLightBit) ? 1 : 0;
      info->surfacesToRebuild.set(entry.surfaceIndex);
   }
}

// region holds the surface's light-map texels, three bytes each. Each matching slot adds colour
// times intensity / 256, rounded, to every channel, saturating at 255. A channel of 200 at
// intensity 128 adds 100; on a texel already at 200 that gives 255.
void InteriorInstance::addLightToRegion(U32 detail, U32 surfaceIndex, U8* region) const
{
   const Interior* level = getDetailLevel(detail);
   if (!level || detail >= mLightInfo.size() || surfaceIndex >= level->surfaces.size()) return;
   const LightInfo& info = *mLightInfo[detail];
   const Interior::Surface& surface = level->surfaces[surfaceIndex];
   const U32 texels = U32(surface.mapSizeX) * surface.mapSizeY;
   const U8* bufferEnd = level->intensityMapBuffer.empty()
                             ? nullptr
                             : level->intensityMapBuffer.address() + level->intensityMapBuffer.size();
   for (U32 i = 0; i < surface.lightCount; i++)
   {
      const U64 slotIndex = U64(surface.lightSlotStart) + i;
      if (slotIndex >= info.slots.size()) break;
      const LightSlot& slot = info.slots[U32(slotIndex)];
      // Only slots whose alarm flag matches the building's alarm state add light.
      if (!slot.intensityMap || (slot.alarm != 0) != mAlarmState) continue;
      // The map must fit the level's intensity buffer.
      if (U64(bufferEnd - slot.intensityMap) < texels) continue;
      const U32 channels[3] = {slot.colour & 0xFF, (slot.colour >> 8) & 0xFF, (slot.colour >> 16) & 0xFF};
      for (U32 t = 0; t < texels; t++)
      {
         const U32 intensity = slot.intensityMap[t];
         for (U32 c = 0; c < 3; c++)
         {
            const U32 value = region[t * 3 + c] + ((channels[c] * intensity + 128) >> 8);
            region[t * 3 + c] = U8(value > 255 ? 255 : value);
         }
      }
   }
}

// ---- script interface -----------------------------------------------------------------

namespace
{
bool refuseOnClient(SimObject* object)
{
   // Every console method that calls this is registered on InteriorInstance, so the object is one.
   InteriorInstance* interior = static_cast<InteriorInstance*>(object);
   if (!interior->isGhost()) return false;
   Con::errorf("InteriorInstance: client objects may not receive console commands.  Ignored");
   return true;
}

// Returned unchanged by isPointInside whenever it cannot decide, so such a call repeats the last
// answer.
bool gLastInsideResult = false;
} // namespace

ConsoleMethod(InteriorInstance, setAlarmMode, void, 3, 3, "(string mode) Mode is 'On' or 'Off'")
{
   if (refuseOnClient(object)) return;
   // Any mode other than "On", in any case, turns the alarm off.
   object->setAlarmMode(!dStricmp(argv[2], "On"));
}

ConsoleMethod(InteriorInstance, activateLight, void, 3, 3, "(string lightName)")
{
   if (refuseOnClient(object)) return;
   object->activateLight(argv[2]);
}

ConsoleMethod(InteriorInstance, deactivateLight, void, 3, 3, "(string lightName)")
{
   if (refuseOnClient(object)) return;
   object->deactivateLight(argv[2]);
}

ConsoleMethod(InteriorInstance, echoTriggerableLights, void, 2, 2,
              "List lights usable with activateLight()/deactivateLight().")
{
   if (refuseOnClient(object)) return;
   object->echoTriggerableLights();
}

ConsoleMethod(InteriorInstance, setSkinBase, void, 3, 3, "(string basename)")
{
   if (refuseOnClient(object)) return;
   object->setSkinBase(argv[2]);
}

ConsoleMethod(InteriorInstance, getNumDetailLevels, S32, 2, 2,
              "()Returns the number of detail levels of the loaded building.")
{
   return S32(object->getNumDetailLevels());
}

ConsoleMethod(InteriorInstance, setDetailLevel, void, 3, 3, "(int level)")
{
   // Not refused on clients: a ghost stores the forced level itself.
   object->setDetailLevel(dAtoi(argv[2]));
}

ConsoleFunctionGroupBegin(Interiors, "Interior queries.");

// Casts a ray 2000 units straight down through the client's objects against buildings. The point
// is inside when the face hit lacks the SurfaceOutsideVisible flag.
ConsoleFunction(isPointInside, bool, 2, 4, "(Point3F pos) or (float x, float y, float z)")
{
   Point3F p(0, 0, 0);
   // With one argument the position comes as one "x y z" string.
   if (argc == 2)
      Platform::stringScan(argv[1], "%g %g %g", &p.x, &p.y, &p.z);
   else if (argc == 4)
      p.set(F32(dAtof(argv[1])), F32(dAtof(argv[2])), F32(dAtof(argv[3])));
   else
   {
      Con::errorf("cIsPointInside: invalid parameters");
      return gLastInsideResult;
   }
   RayInfo info;
   if (!gClientContainer.castRay(p, Point3F(p.x, p.y, p.z - 2000.0f), TypeMasks::InteriorObjectType, &info))
      return gLastInsideResult;
   // A hit that names no face cannot be judged.
   if (info.face == 0xFFFFFFFFu)
   {
      Con::errorf("cIsPointInside: failed to find hit face on interior");
      return gLastInsideResult;
   }
   InteriorInstance* interior = dynamic_cast<InteriorInstance*>(info.object);
   const Interior* level = interior ? interior->getDetailLevel(0) : nullptr;
   if (!level)
   {
      Con::errorf("cIsPointInside: invalid interior on collision");
      return gLastInsideResult;
   }
   if (info.face >= level->surfaces.size()) return gLastInsideResult;
   gLastInsideResult = (level->surfaces[info.face].surfaceFlags & Interior::SurfaceOutsideVisible) == 0;
   return gLastInsideResult;
}

ConsoleFunctionGroupEnd(Interiors);

// ---- drawing ---------------------------------------------------------------------------

namespace
{
// The startZone value meaning the draw did not start in one of the building's zones.
const U32 NoZone = 0xFFFFFFFFu;
}

// A forced level in range wins, and a camera inside the object box gets level 0. Otherwise the
// size on screen of the coarsest level's bounding sphere is estimated from the rendered zones, and
// the first level whose minPixels lies below it is taken. With levels 0 and 1 at 300 and 100 and a
// third level, 200 pixels give level 1.
U32 InteriorInstance::chooseDetailLevel(SceneState* state)
{
   smDetailAdjust = std::min(1.0f, std::max(0.3f, smDetailAdjust));
   const U32 count = getNumDetailLevels();
   // One level leaves no choice.
   if (count <= 1) return 0;
   if (mForcedDetailLevel >= 0 && U32(mForcedDetailLevel) < count) return U32(mForcedDetailLevel);

   const Point3F camera = toInteriorSpace(state->getCameraPosition());
   if (getObjBox().isContained(camera)) return 0;

   F64 left = 1e10, right = -1e10;
   RectI viewport(0, 0, 0, 0);
   bool any = false;
   for (const ObjectReference* ref = getZoneReferences(); ref; ref = ref->nextForObject)
   {
      if (ref->zone >= state->getNumZones()) continue;
      const SceneState::ZoneState& zone = state->getZoneState(ref->zone);
      if (!zone.render) continue;
      // The union of the rendered zones' frustum widths and viewports is the view the building is
      // seen through.
      left = std::min(left, zone.frustum[0]);
      right = std::max(right, zone.frustum[1]);
      if (!any)
         viewport = zone.viewport;
      else
      {
         const S32 x0 = std::min(viewport.point.x, zone.viewport.point.x);
         const S32 y0 = std::min(viewport.point.y, zone.viewport.point.y);
         const S32 x1 =
             std::max(viewport.point.x + viewport.extent.x, zone.viewport.point.x + zone.viewport.extent.x);
         const S32 y1 =
             std::max(viewport.point.y + viewport.extent.y, zone.viewport.point.y + zone.viewport.extent.y);
         viewport = RectI(x0, y0, x1 - x0, y1 - y0);
      }
      any = true;
   }
   // With no rendered zone, or a frustum of no width, the coarsest level is used.
   if (!any || !(right > left)) return count - 1;

   const Interior& last = *getDetailLevel(count - 1);
   Point3F centre(last.boundingSphereCentre.x * mObjectScale.x, last.boundingSphereCentre.y * mObjectScale.y,
                  last.boundingSphereCentre.z * mObjectScale.z);
   mRenderObjectToWorld.mulP(centre);
   const F32 distance = (state->getCameraPosition() - centre).len();
   if (distance <= 0.0f) return 0;
   // Radius over distance, times viewport width times near plane, over frustum width: radius 50 at
   // 100 with an 800-wide viewport, near plane 1 and width 2 gives 200 pixels.
   F32 pixels = F32(last.boundingSphereRadius / distance * (viewport.extent.x * state->getNearPlane()) /
                    (right - left));
   const F32 largest =
       std::max(std::fabs(mObjectScale.x), std::max(std::fabs(mObjectScale.y), std::fabs(mObjectScale.z)));
   // The largest scale axis and the detail preference scale the estimate.
   pixels *= largest * smDetailAdjust;
   for (U32 i = 0; i + 1 < count; i++)
      if (F32(getDetailLevel(i)->minPixels) < pixels) return i;
   return count - 1;
}

// Prepares the building once per scene state and key. It finds the interior zone the view starts
// in, picks the detail level, advances the lights when the period has passed, and computes the
// zone views. It then queues the building's image and those of its sub-objects, and returns
// whether the outside can be seen.
bool InteriorInstance::prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                                       bool modifyBaseZoneState)
{
   Interior* level0 = getDetailLevel(0);
   if (!level0) return false;
   // Already prepared for this state and key.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);

   const U32 first = getFirstManagedZone();
   S32 interiorZone;
   if (startZone == NoZone)
   {
      const U32 cameraZone = getPointZone(state->getCameraPosition());
      // Interior zone numbers: 0 for outside, else the scene zone less the first managed zone plus
      // 1.
      interiorZone = cameraZone == 0 ? 0 : S32(cameraZone - first + 1);
   }
   else
      interiorZone = S32(startZone - first + 1);

   if (!modifyBaseZoneState && !state->isObjectRendered(this)) return false;
   // Seen from inside, the terrain takes the whole view, not just what the
   // openings show.
   if (modifyBaseZoneState && mShowTerrainInside) state->setTerrainOverride(true);

   // A view that starts in one of the building's zones always uses level 0.
   const U32 detail = startZone != NoZone ? 0 : chooseDetailLevel(state);

   if (!smVertexLighting)
   {
      const U32 now = Platform::getVirtualTimeMs();
      // The signed difference still works when the millisecond clock wraps.
      if (S32(now - mLastLightUpdate) > smLightUpdatePeriod)
      {
         const U32 elapsed = now - mLastLightUpdate;
         mLastLightUpdate = now;
         updateAllLights(elapsed);
      }
   }

   // The zone the building stands in, as the state sees it.
   U32 baseZone = 0;
   U32 rendered = 0;
   for (const ObjectReference* ref = getZoneReferences(); ref; ref = ref->nextForObject)
   {
      // Defaults to the first reference, then the first rendered one replaces it.
      if (ref == getZoneReferences()) baseZone = ref->zone;
      if (ref->zone < state->getNumZones() && state->getZoneState(ref->zone).render)
      {
         if (rendered == 0) baseZone = ref->zone;
         rendered++;
      }
   }

   const bool outsideSeen = level0->computeZoneViews(state, baseZone, interiorZone, first,
                                                     mRenderObjectToWorld, mObjectScale, modifyBaseZoneState);

   InteriorRenderImage* image = new InteriorRenderImage;
   image->object = this;
   image->sortType = SceneRenderImage::SortDefault;
   image->detailLevel = detail;
   // -1 tells renderObject to use the object's projection rather than a zone's.
   image->startZone = startZone == NoZone ? -1 : interiorZone;
   // Buildings of the same file share a sort key.
   image->textureSortKey = S32(mInteriorFileHash);
   state->insertRenderImage(image);
   prepSubObjectImages(state, detail, modifyBaseZoneState);
   return outsideSeen;
}

// ---- sub-objects ------------------------------------------------------------------------

void InteriorInstance::cloneSubObjects()
{
   // Starts from nothing, so a rebuild never keeps clones from the old levels.
   deleteSubObjects();
   mSubObjects.setSize(getNumDetailLevels());
   for (U32 i = 0; i < getNumDetailLevels(); i++)
   {
      mSubObjects[i].clear();
      for (const InteriorSubObject* object : getDetailLevel(i)->subObjects)
         if (object) mSubObjects[i].push_back(object->clone(this));
   }
}

void InteriorInstance::deleteSubObjects()
{
   for (Vector<InteriorSubObject*>& level : mSubObjects)
      for (InteriorSubObject* object : level)
         delete object;
   mSubObjects.clear();
}

void InteriorInstance::prepSubObjectImages(SceneState* state, U32 detail, bool modifyBaseZoneState)
{
   const Point3F camera = toInteriorSpace(state->getCameraPosition());
   auto prep = [&](InteriorSubObject* object)
   {
      // Zone 0 stands for the building's first zone reference. An object is skipped when its zone
      // is not rendered, but a zone-0 object is not tested when modifyBaseZoneState is set.
      if (!modifyBaseZoneState || object->getZone() != 0)
      {
         const U32 first = getFirstManagedZone();
         const U32 zone = object->getZone() != 0 && first != 0xFFFFFFFFu
                              ? first + object->getZone() - 1
                              : (getZoneReferences() ? getZoneReferences()->zone : 0);
         if (zone >= state->getNumZones() || !state->getZoneState(zone).render) return;
      }
      if (SceneRenderImage* image = object->prepRenderImage(state, camera))
      {
         if (SubObjectRenderImage* own = dynamic_cast<SubObjectRenderImage*>(image))
            own->detailLevel = object->renderDetailDependent() ? detail : 0;
         state->insertRenderImage(image);
      }
   };
   // Level 0 serves the sub-objects drawn at every level; the chosen level
   // brings its own.
   if (!mSubObjects.empty())
      for (InteriorSubObject* object : mSubObjects[0])
         if (!object->renderDetailDependent()) prep(object);
   if (detail < mSubObjects.size())
      for (InteriorSubObject* object : mSubObjects[detail])
         if (object->renderDetailDependent()) prep(object);
}

// Each detail level gets normal and alarm vertex colours for this building's light-map slot, or
// slot 0 when it has none.
void InteriorInstance::rebuildVertexColors()
{
   mNormalColours.clear();
   mAlarmColours.clear();
   const U32 count = getNumDetailLevels();
   mNormalColours.setSize(count);
   mAlarmColours.setSize(count);
   for (U32 i = 0; i < count; i++)
   {
      mNormalColours[i].clear();
      mAlarmColours[i].clear();
      const U32 item = mLightMapSlot < 0 ? 0 : U32(mLightMapSlot);
      getDetailLevel(i)->computeVertexColors(item, mNormalColours[i], mAlarmColours[i]);
   }
}

// For each visible surface marked for rebuild, copies its region of the light map, adds the
// running lights, and sends the result to the texture. When sub-images are disabled, the lit
// texels are copied back into the bitmap and the whole texture is uploaded. Otherwise only the
// region is uploaded and the bitmap keeps its texels.
void InteriorInstance::uploadLightMaps(U32 detail)
{
   Interior* level = getDetailLevel(detail);
   LightInfo* info = getLightInfo(detail);
   if (!level || !info || level->lightMapStoreKey == -1) return;
   const U32 item = mLightMapSlot < 0 ? 0 : U32(mLightMapSlot);
   // In alarm state the alarm light maps serve, when the level has them.
   const Vector<U8>& indices =
       mAlarmState && level->hasAlarmLightMaps ? level->alarmLightMapIndices : level->normalLightMapIndices;
   // Static scratch, reused across calls and resized per surface.
   static Vector<U8> scratch;
   for (U16 s : Interior::getVisibleSurfaces())
   {
      if (!info->surfacesToRebuild.test(s)) continue;
      // The mark is cleared even when the surface is skipped below.
      info->surfacesToRebuild.clear(s);
      const Interior::Surface& surface = level->surfaces[s];
      if (surface.lightCount == 0 || s >= indices.size()) continue;
      TextureObject* map = InteriorLightMapStore::getLightMap(U32(level->lightMapStoreKey), indices[s], item);
      // A bitmap dropped after a lighting pass cannot be patched.
      if (!map || !map->bitmap || map->bitmap->getBytesPerPixel() != 3 || !map->texGLName) continue;
      GBitmap& bitmap = *map->bitmap;
      const U32 x0 = surface.mapOffsetX, y0 = surface.mapOffsetY;
      const U32 w = surface.mapSizeX, h = surface.mapSizeY;
      // The surface's region must fit inside the bitmap.
      if (w == 0 || h == 0 || x0 + w > bitmap.getWidth() || y0 + h > bitmap.getHeight()) continue;
      scratch.setSize(w * h * 3);
      for (U32 y = 0; y < h; y++)
         std::memcpy(&scratch[y * w * 3], bitmap.getAddress(S32(x0), S32(y0 + y)), w * 3);
      addLightToRegion(detail, s, scratch.address());
      glBindTexture(GL_TEXTURE_2D, map->texGLName);
      // Rows are packed at w * 3 bytes with no padding.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      if (TextureManager::smDisableSubImage)
      {
         for (U32 y = 0; y < h; y++)
            std::memcpy(bitmap.getAddress(S32(x0), S32(y0 + y)), &scratch[y * w * 3], w * 3);
         glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, GLsizei(bitmap.getWidth()), GLsizei(bitmap.getHeight()), 0,
                      GL_RGB, GL_UNSIGNED_BYTE, bitmap.getBits());
      }
      else
         glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x0), GLint(y0), GLsizei(w), GLsizei(h), GL_RGB,
                         GL_UNSIGNED_BYTE, scratch.address());
   }
}

// Draws one detail level of the building with fog, light maps or scene lighting, and optional
// reduced textures. Dynamic point lights that reach it are then added, and the GL state it changed
// is reset. Projection and modelview matrices and the viewport are saved first and put back at the
// end.
void InteriorInstance::renderObject(SceneState* state, SceneRenderImage* baseImage)
{
   InteriorRenderImage* image = static_cast<InteriorRenderImage*>(baseImage);
   Interior* level = getDetailLevel(image->detailLevel);
   if (!level) return;
   if (gMissionEditing)
   {
      // While editing, a building whose "hidden" field is true is not drawn.
      const char* hidden = getDataField(gStringTable->insert("hidden"), nullptr);
      // The console's truth: "true" or a number other than 0.
      if (hidden && (!dStricmp(hidden, "true") || dAtof(hidden) != 0.0f)) return;
   }

   const Point3F camera = toInteriorSpace(state->getCameraPosition());
   // prepRenderImage computed zone views on level 0; another level computes its own.
   if (image->detailLevel != 0)
   {
      U32 baseZone = getZoneReferences() ? getZoneReferences()->zone : 0;
      for (const ObjectReference* ref = getZoneReferences(); ref; ref = ref->nextForObject)
         if (ref->zone < state->getNumZones() && state->getZoneState(ref->zone).render)
         {
            baseZone = ref->zone;
            break;
         }
      level->computeZoneViews(state, baseZone, image->startZone, getFirstManagedZone(), mRenderObjectToWorld,
                              mObjectScale, false);
   }
   if (gClientSceneGraph)
      Interior::setFogTexture(
          gClientSceneGraph->getFogTexture().getGLName(), gClientSceneGraph->getFogTexCoordScale(),
          gClientSceneGraph->getFogHeightOffset(), gClientSceneGraph->getFogInvHeightRange());
   else
      Interior::setFogTexture(0, 0.0f, 0.0f, 0.0f);
   level->setupRender(state, camera, mRenderObjectToWorld, mObjectScale);
   if (!smVertexLighting) uploadLightMaps(image->detailLevel);

   RectI viewport;
   dglGetViewport(viewport);
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   MatrixF placed = mRenderObjectToWorld;
   dglMultMatrix(placed);
   glScalef(mObjectScale.x, mObjectScale.y, mObjectScale.z);
   // Surfaces replace what lies behind them; later passes blend their own way.
   glEnable(GL_BLEND);
   // Surfaces overwrite the colour behind them.
   glBlendFunc(GL_ONE, GL_ZERO);
   glEnable(GL_TEXTURE_2D);
   glDisable(GL_CULL_FACE);

   level->setupFog(state->getFogColor());
   Interior::setEyePoint(camera);
   if (image->startZone > 0)
      state->setupZoneProjection(getFirstManagedZone() + U32(image->startZone) - 1);
   else
      state->setupObjectProjection(this);

   // Far away, one texel covers under a sixteenth of a pixel: the reduced
   // copies serve. The switch is put back afterwards so that a distant
   // building does not coarsen what is drawn after it.
   const bool wasReduced = TextureManager::smUseReducedTextures;
   const F32 distance =
       (getWorldBox().closestPoint(state->getCameraPosition()) - state->getCameraPosition()).len();
   // A texel's projected size is from the nearest point of the world box; a camera inside or on
   // the box, at distance 0, never switches.
   if (distance != 0.0f && level->averageTexelDensity > 0.0f &&
       dglProjectRadius(distance, 1.0f / level->averageTexelDensity) < 0.0625f)
      TextureManager::smUseReducedTextures = true;

   // Vertex colours are built on first use, or after changeInteriorFile has cleared them.
   if (image->detailLevel >= mNormalColours.size() || mNormalColours[image->detailLevel].empty())
      rebuildVertexColors();
   const U32 item = mLightMapSlot < 0 ? 0 : U32(mLightMapSlot);
   // GL lighting installs the scene's lights around the draw; otherwise the light maps or vertex
   // colours light it.
   if (mDoesGLLighting)
   {
      installLights();
      level->renderGLLit(getMaterialList(image->detailLevel));
   }
   else
      level->render(mAlarmState, item, getMaterialList(image->detailLevel),
                    &mNormalColours[image->detailLevel], &mAlarmColours[image->detailLevel],
                    smVertexLighting);
   level->clearFog();
   if (mDoesGLLighting) uninstallLights();
   TextureManager::smUseReducedTextures = wasReduced;

   // Point lights that reach the building add their light to the surfaces
   // they reach; the lighting pack draws the falloff.
   LightManager* manager = smDynamicLights ? qkGetLightManager() : nullptr;
   for (U32 i = 0; manager && i < manager->getNumLights(); i++)
   {
      const ::LightInfo* light = manager->getLight(i);
      if (light->mType != ::LightInfo::Point) continue;
      const Point3F centre = toInteriorSpace(light->mPosition);
      // A light reaches the surfaces within a cube of its radius around its centre, both in level
      // coordinates.
      const Point3F reach(light->mRadius, light->mRadius, light->mRadius);
      const Box3F box(centre - reach, centre + reach);
      if (!box.overlaps(getObjBox())) continue;
      Vector<U32> surfaces;
      level->findSurfacesInBox(box, surfaces);
      if (!surfaces.empty())
         qkLightInteriorSurfaces(mObjectScale, mWorldToObject, level, light, surfaces.address(),
                                 surfaces.size());
   }
   // Depth writes, polygon offset and the second texture unit are reset for whatever is drawn
   // next.
   glDepthMask(GL_TRUE);
   glDisable(GL_POLYGON_OFFSET_FILL);
   if (gGLState.multitextureSupported)
   {
      glActiveTextureARB(GL_TEXTURE1_ARB);
      glDisable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glActiveTextureARB(GL_TEXTURE0_ARB);
   }

   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   dglSetViewport(viewport);
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$pref::Interior::LightUpdatePeriod",
    "Milliseconds between two updates of the buildings' animated lights (flicker, fade) while they "
    "are drawn with light maps; 66 by default.");
ConsoleVariableDoc(
    "$pref::Interior::ShowEnvironmentMaps",
    "True (the default) draws the environment maps of buildings' shiny surfaces when the card has "
    "multitexturing.");
ConsoleVariableDoc("$pref::Interior::DynamicLights",
                   "True (the default) lights buildings with the scene's dynamic lights.");
ConsoleVariableDoc(
    "$pref::Interior::VertexLighting",
    "True draws buildings with vertex lighting instead of light maps; changing it while the scene "
    "lighting runs makes it relight.");
ConsoleVariableDoc(
    "$pref::Interior::TexturedFog",
    "True fogs buildings with a fog texture pass; false (the default) uses per-vertex fog coordinates "
    "where the card has them.");
ConsoleVariableDoc(
    "$pref::Interior::lockArrays",
    "True (the default) locks a building's vertex arrays while drawing it, where the card offers it; "
    "set by the card profile.");
ConsoleVariableDoc(
    "$pref::Interior::detailAdjust",
    "Scales the size on screen by which a building picks its detail level, clamped to 0.3 to 1 "
    "(written back); 1 by default.");
