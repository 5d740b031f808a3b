/*
 * Implements a moving building part and its data block. The server finds the first Path in the
 * object's group and records the offset between the part's base position and the path's start
 * point. Each tick it moves the current time toward the target by at most TickMs, wrapping around
 * the path's total time. packUpdate sends the file, index, base transform, scale and path key
 * once, then the current and target times in the path's bit width; unpackUpdate reads them in the
 * same order and places a ghost at path point plus offset. The data block carries three sound ids
 * across the network and turns them back into profiles in the client's preload.
 */
#include "interior/pathedInterior.h"

#include <cmath>

#include "audio/audioDataBlock.h"
#include "collision/abstractPolyList.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "dgl/dglMatrix.h"
#include "dgl/gTexManager.h"
#include "interior/interior.h"
#include "math/mathTypes.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneState.h"
#include "sceneGraph/simPath.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

namespace
{
}

ImplementNetworkClass(PathedInteriorData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
ConsoleClassDoc(PathedInteriorData, "Data block of a moving part of a building (door, lift, platform): names "
                                    "sounds for its movement, which are sent but not played.");
ImplementNetworkClass(PathedInterior, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(PathedInterior,
                "A moving part of a building (door, lift, platform): one sub-object of a .dif file that "
                "travels along the Path in its own group, to a target time set by script.");

// ---- PathedInteriorData --------------------------------------------------------------------

PathedInteriorData::PathedInteriorData()
{
   // A null pointer and an id of 0 both mean that no sound is set in that slot.
   for (U32 i = 0; i < SoundCount; i++)
   {
      sound[i] = nullptr;
      soundId[i] = 0;
   }
}

void PathedInteriorData::initPersistFields()
{
   addField("StartSound", TypeAudioProfilePtr, Offset(sound[StartSound], PathedInteriorData), 1, nullptr,
            "Sound meant for when the part starts moving. Stored and sent, not acted on: no sound is played.");
   addField("SustainSound", TypeAudioProfilePtr, Offset(sound[SustainSound], PathedInteriorData), 1, nullptr,
            "Sound meant for while the part moves. Stored and sent, not acted on: no sound is played.");
   addField("StopSound", TypeAudioProfilePtr, Offset(sound[StopSound], PathedInteriorData), 1, nullptr,
            "Sound meant for when the part stops. Stored and sent, not acted on: no sound is played.");
   Parent::initPersistFields();
}

void PathedInteriorData::packData(BitStream* stream)
{
   // Each slot is written as a presence flag and, when set, the id's offset from
   // DataBlockObjectIdFirst in 10 bits (offsets 0 to 1023); unpackData reads the slots in this
   // same order.
   for (U32 i = 0; i < SoundCount; i++)
      if (stream->writeFlag(sound[i] != nullptr))
         stream->writeInt(S32(sound[i]->getId() - DataBlockObjectIdFirst), 10);
   Parent::packData(stream);
}

void PathedInteriorData::unpackData(BitStream* stream)
{
   for (U32 i = 0; i < SoundCount; i++)
   {
      // Only the id is kept here; the pointer stays null until preload looks the id up.
      soundId[i] = stream->readFlag() ? U32(stream->readInt(10)) + DataBlockObjectIdFirst : 0;
      sound[i] = nullptr;
   }
   Parent::unpackData(stream);
}

bool PathedInteriorData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   // The server keeps the pointers its fields set; only the client resolves ids, and a block that
   // is not an AudioProfile gives null.
   if (!server)
      for (U32 i = 0; i < SoundCount; i++)
         sound[i] = soundId[i] ? dynamic_cast<AudioProfile*>(SimDataBlock::findById(SimObjectId(soundId[i])))
                               : nullptr;
   return true;
}

// ---- PathedInterior ------------------------------------------------------------------------

PathedInterior::PathedInterior()
    : mPathedData(nullptr), mName(gStringTable->insert("")), mOffset(0, 0, 0),
      mInteriorResName(gStringTable->insert("")), mInteriorIndex(0), mInterior(nullptr), mBaseTransform(true),
      mBaseScale(1, 1, 1), mPathKey(-1), mCurrentPosition(0), mTargetPosition(0)
{
   // A path key of -1 means no Path has been found yet; findPath fills it in once.
   mTypeMask |= TypeMasks::InteriorObjectType;
   mNetFlags |= Ghostable;
}

PathedInterior::~PathedInterior() {}

void PathedInterior::initPersistFields()
{
   Parent::initPersistFields();
   addField("interiorResource", TypeFilename, Offset(mInteriorResName, PathedInterior), 1, nullptr,
            "The .dif file the moving part comes from.");
   addField("interiorIndex", TypeS32, Offset(mInteriorIndex, PathedInterior), 1, nullptr,
            "Which of the file's moving sub-objects this is, counting from 0.");
   addField("basePosition", TypeMatrixPosition, Offset(mBaseTransform, PathedInterior), 1, nullptr,
            "Position of the part as built in the file, in world units; the path moves it from there.");
   addField("baseRotation", TypeMatrixRotation, Offset(mBaseTransform, PathedInterior), 1, nullptr,
            "Rotation of the part as built in the file, as an axis and an angle in degrees.");
   addField("baseScale", TypePoint3F, Offset(mBaseScale, PathedInterior), 1, nullptr,
            "Scale of the part along its x, y and z axes.");
}

// Example with knots A, B, C and msToNext 100, 0, 200: t = 50 is halfway from A to B; segment 1
// has no length and is skipped; t = 150 has k = (150 - 100) / 200 = 0.25 from C back toward A; t =
// 400 is past 300 and gives A.
Point3F PathedInterior::pathPoint(const PathManager::PathEntry& path, F64 t)
{
   const U32 count = path.positions.size();
   if (count == 0) return Point3F(0, 0, 0);
   if (t < 0) t = 0;
   F64 start = 0;
   // The loop stops at whichever of positions and msToNext is shorter.
   for (U32 i = 0; i < count && i < path.msToNext.size(); i++)
   {
      const F64 length = path.msToNext[i];
      if (length <= 0) continue;
      if (t <= start + length)
      {
         const Point3F& a = path.positions[i];
         const Point3F& b = path.positions[(i + 1) % count];
         const F32 k = F32((t - start) / length);
         return a + (b - a) * k;
      }
      start += length;
   }
   // Past the end (or no timed segment): the loop closes on knot 0.
   return path.positions[0];
}

U32 PathedInterior::pathTotalTime() const
{
   // Returns 0 with no path or no server path store; callers then treat the path as having no
   // length.
   return mPathKey < 0 || !gServerPathManager ? 0 : gServerPathManager->getPathTotalTime(U32(mPathKey));
}

void PathedInterior::findPath()
{
   // Runs only on the server and only until a key is found; ghosts receive the key in the initial
   // update instead.
   if (mPathKey != -1 || isGhost()) return;
   SimGroup* group = getGroup();
   for (U32 i = 0; group && i < group->size(); i++)
      if (Path* path = dynamic_cast<Path*>(group->at(i)))
      {
         mPathKey = path->getPathIndex();
         break;
      }
   if (mPathKey == -1) return;
   const PathManager::PathEntry* entry =
       gServerPathManager ? gServerPathManager->getPath(U32(mPathKey)) : nullptr;
   const Point3F p0 = entry ? pathPoint(*entry, 0) : Point3F(0, 0, 0);
   // The offset is chosen so that the path's point at time 0 plus the offset equals the base
   // position, which keeps the part where it was built at the path's start.
   mOffset = mBaseTransform.getPosition() - p0;
}

bool PathedInterior::onNewDataBlock(GameBaseData* dataBlock)
{
   mPathedData = dynamic_cast<PathedInteriorData*>(dataBlock);
   // A data block of any other class gives null here and rejects the object.
   return mPathedData && Parent::onNewDataBlock(dataBlock);
}

Interior* PathedInterior::openPart(const char* file, S32 index, Resource<InteriorResource>& resource)
{
   // Any resource held before is released first, so a failed call leaves resource empty.
   resource.unlock();
   // The name may come from the server: it must stay inside the resource tree.
   if (!file || !*file || !ResourceManager::isSafeFileName(file) || !gResourceManager) return nullptr;
   resource = gResourceManager->load(file, false);
   // A file of another kind under that name is no building.
   if (bool(resource) && !dynamic_cast<InteriorResource*>(resource.getInstance())) resource.unlock();
   // The index must name an existing, non-null sub-object.
   if (!bool(resource) || index < 0 || U32(index) >= resource->subObjects.size() ||
       !resource->subObjects[index])
   {
      resource.unlock();
      return nullptr;
   }
   return resource->subObjects[index];
}

bool PathedInterior::onAdd()
{
   if (!Parent::onAdd()) return false;
   mInterior = openPart(mInteriorResName, mInteriorIndex, mInteriorRes);
   if (!mInterior) return false;
   // These record the part that actually loaded, for onStaticModified to compare against and
   // restore.
   mLoadedResName = mInteriorResName;
   mLoadedIndex = mInteriorIndex;

   mObjectBox = mInterior->boundingBox;
   resetWorldBox();
   setObjectScale(mBaseScale);
   setWorldTransform(mBaseTransform);
   setRenderTransform(mBaseTransform);

   if (isGhost())
   {
      // Without a texture manager nothing is drawn: nothing to prepare.
      if (TextureManager::isCreated() && !mInterior->prepForRendering(mInteriorRes.getFilePath()))
         return false;
      // Ghosts never call findPath, so the offset is worked out again here from the client's own
      // path store.
      const PathManager::PathEntry* entry =
          mPathKey >= 0 && gClientPathManager ? gClientPathManager->getPath(U32(mPathKey)) : nullptr;
      const Point3F p0 = entry ? pathPoint(*entry, 0) : Point3F(0, 0, 0);
      mOffset = mBaseTransform.getPosition() - p0;
      // A copy made while the part is under way starts where the time
      // received with it puts it, not back at the path's start.
      MatrixF transform = mBaseTransform;
      transform.setPosition((entry ? pathPoint(*entry, mCurrentPosition) : p0) + mOffset);
      setWorldTransform(transform);
      setRenderTransform(transform);
   }
   addToScene();
   return true;
}

void PathedInterior::onStaticModified(const char* slotName)
{
   Parent::onStaticModified(slotName);
   // Every client copy made later loads the part it is sent and fails to add
   // (ending its connection) on one it cannot load: once added, the server
   // keeps only parts it loads itself.
   if (!slotName || isGhost() || !isProperlyAdded()) return;
   // Only changes to the file or the index on an already-added server object lead to reloading.
   if (dStricmp(slotName, "interiorResource") && dStricmp(slotName, "interiorIndex")) return;
   if (mInteriorResName == mLoadedResName && mInteriorIndex == mLoadedIndex) return;
   Resource<InteriorResource> fresh;
   Interior* part = openPart(mInteriorResName, mInteriorIndex, fresh);
   if (!part)
   {
      if (mInteriorResName != mLoadedResName)
         Con::errorf("PathedInterior::interiorResource - cannot load part %d of '%s'; keeping '%s'.",
                     mInteriorIndex, mInteriorResName ? mInteriorResName : "",
                     mLoadedResName ? mLoadedResName : "");
      else
         Con::errorf("PathedInterior::interiorIndex - '%s' has no part '%d'; keeping '%d'.",
                     mLoadedResName ? mLoadedResName : "", mInteriorIndex, mLoadedIndex);
      // On failure the fields are set back to the part that is loaded, so what later copies
      // receive stays loadable.
      mInteriorResName = mLoadedResName;
      mInteriorIndex = mLoadedIndex;
      return;
   }
   // The object leaves the scene before the part and box change, and rejoins with the new box.
   removeFromScene();
   mInteriorRes = fresh;
   mInterior = part;
   mLoadedResName = mInteriorResName;
   mLoadedIndex = mInteriorIndex;
   mObjectBox = mInterior->boundingBox;
   resetWorldBox();
   // A ghost's first update carries the part: copies made from now on load it.
   addToScene();
}

void PathedInterior::onRemove()
{
   removeFromScene();
   Parent::onRemove();
}

void PathedInterior::setPathPosition(S32 position)
{
   findPath();
   const S32 total = S32(pathTotalTime());
   // With total 3000, 5000 becomes 3000 and -20 becomes 0; current and target are set equal, so
   // the part stays put.
   position = position < 0 ? 0 : (position > total ? total : position);
   mCurrentPosition = position;
   mTargetPosition = position;
   setMaskBits(TargetMask | PositionMask);
}

void PathedInterior::setTargetPosition(S32 target)
{
   findPath();
   const S32 total = S32(pathTotalTime());
   // -1 and -2 are kept as loop commands, values below -2 become 0, and values above total become
   // total; the mask is marked only when the target actually changes.
   if (target < RunBackward)
      target = 0;
   else if (target > total)
      target = total;
   if (target != mTargetPosition)
   {
      mTargetPosition = target;
      setMaskBits(TargetMask);
   }
}

void PathedInterior::processTick(const Move* move)
{
   Parent::processTick(move);
   // Only the server advances; ghosts move only to positions received in unpackUpdate.
   if (isGhost()) return;
   // The current time is never negative, so a RunForward or RunBackward target never equals it and
   // keeps the part moving.
   if (F64(mTargetPosition) == mCurrentPosition) return;
   const U32 total = pathTotalTime();
   // A path without length has nowhere to run to.
   if (total == 0)
   {
      mCurrentPosition = 0;
      return;
   }
   S32 step;
   if (mTargetPosition == RunForward)
      step = TickMs;
   else if (mTargetPosition == RunBackward)
      step = -TickMs;
   else
   {
      const F64 diff = F64(mTargetPosition) - mCurrentPosition;
      // Example: target 500 and current 490 give a step of 10; target 500 and current 300 give 32;
      // target 0 and current 100 give -32.
      step = diff > TickMs ? TickMs : (diff < -TickMs ? -TickMs : S32(diff));
   }
   mCurrentPosition += step;
   // Example with total 1000: 990 + 32 = 1022 wraps to 22, and 10 - 32 = -22 wraps to 978.
   while (mCurrentPosition > total)
      mCurrentPosition -= total;
   while (mCurrentPosition < 0)
      mCurrentPosition += total;
}

U32 PathedInterior::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   // The key must be known before the initial block writes it and before the time bits are taken
   // from its path.
   findPath();
   if (stream->writeFlag(mask & InitialMask))
   {
      stream->writeString(mInteriorResName, 255);
      stream->write(U32(mInteriorIndex));
      stream->writeTransform(mBaseTransform);
      stream->write(mBaseScale.x);
      stream->write(mBaseScale.y);
      stream->write(mBaseScale.z);
      // A key of -1 goes out as all ones and reads back as -1 on the client through S32.
      stream->write(U32(mPathKey));
   }
   // The client computes the same width from its own store, so both stores must agree on this
   // path's bit count.
   const U32 bits =
       mPathKey >= 0 && gServerPathManager ? gServerPathManager->getPathTimeBits(U32(mPathKey)) : 1;
   if (stream->writeFlag((mask & PositionMask) && mPathKey != -1))
      stream->writeInt(S32(mCurrentPosition), bits);
   if (stream->writeFlag((mask & TargetMask) && mPathKey != -1))
   {
      // A negative target takes one more flag, set for RunForward and clear for RunBackward, in
      // place of the time.
      if (stream->writeFlag(mTargetPosition < 0))
         stream->writeFlag(mTargetPosition == RunForward);
      else
         stream->writeInt(mTargetPosition, bits);
   }
   return retMask;
}

void PathedInterior::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   // If the parent already reported an error, the rest of the packet is not read.
   if (NetConnection::getLastError()[0]) return;
   if (stream->readFlag())
   {
      // 256 bytes hold the 255 characters that writeString allows plus the terminator.
      char file[256];
      stream->readString(file);
      mInteriorResName = gStringTable->insert(file);
      U32 index = 0;
      stream->read(&index);
      mInteriorIndex = S32(index);
      stream->readTransform(&mBaseTransform);
      stream->read(&mBaseScale.x);
      stream->read(&mBaseScale.y);
      stream->read(&mBaseScale.z);
      U32 key = 0;
      stream->read(&key);
      mPathKey = S32(key);
   }
   // Times travel in the bits of the path as the client's store holds it;
   // a key the store does not have is a bad packet.
   auto clientBits = [this](U32& bits)
   {
      // A key outside the client's store stops the read by setting the connection's error.
      if (!gClientPathManager || mPathKey < 0 || U32(mPathKey) >= gClientPathManager->getPathCount())
      {
         NetConnection::setLastError("Invalid packet: PathedInterior path %d is not known", mPathKey);
         return false;
      }
      bits = gClientPathManager->getPathTimeBits(U32(mPathKey));
      return true;
   };
   U32 bits = 1;
   if (stream->readFlag())
   {
      if (!clientBits(bits)) return;
      mCurrentPosition = stream->readInt(bits);
      // Before onAdd the time is only stored; onAdd then places the part from it.
      if (isProperlyAdded())
      {
         MatrixF transform = getTransform();
         transform.setPosition(pathPoint(*gClientPathManager->getPath(U32(mPathKey)), mCurrentPosition) +
                               mOffset);
         setWorldTransform(transform);
         // The part is drawn where it stands; it has no motion between updates.
         setRenderTransform(transform);
      }
   }
   if (stream->readFlag())
   {
      if (stream->readFlag())
         mTargetPosition = stream->readFlag() ? RunForward : RunBackward;
      else
      {
         if (!clientBits(bits)) return;
         mTargetPosition = stream->readInt(bits);
      }
   }
}

bool PathedInterior::buildPolyList(AbstractPolyList* polyList, const Box3F& box, const SphereF&)
{
   if (!mInterior) return false;
   // The transform and scale let the interior's object-space polygons land in world space; the
   // sphere is not used.
   polyList->setTransform(mObjectToWorld, mObjectScale);
   polyList->setObject(this);
   return mInterior->buildPolyList(*polyList, box, mWorldToObject, mObjectScale);
}

bool PathedInterior::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // Each scene state and key is handled at most once; the function always returns false.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   // A part with no path key or no zone references is not drawn.
   if (mPathKey == -1 || !getZoneReferences()) return false;
   if (state->isObjectRendered(this))
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      image->sortType = SceneRenderImage::SortDefault;
      state->insertRenderImage(image);
   }
   return false;
}

void PathedInterior::renderObject(SceneState*, SceneRenderImage*)
{
   if (!mInterior) return;
   // Both matrices are pushed here and popped at the end, so the transform and scale applied below
   // do not leak into later drawing.
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   const GLfloat white[4] = {1, 1, 1, 1};
   glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
   installLights();
   MatrixF placed = getRenderTransform();
   dglMultMatrix(placed);
   glScalef(mObjectScale.x, mObjectScale.y, mObjectScale.z);
   glEnable(GL_CULL_FACE);
   mInterior->renderGLLit(mInterior->materialList);
   uninstallLights();
   glDisable(GL_CULL_FACE);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
}

// ---- script ---------------------------------------------------------------------------------

ConsoleMethod(PathedInterior, setPathPosition, void, 3, 3,
              "(int ms)Moves the building to that time on its path at once.")
{
   // The script argument is turned into an integer and then clamped by setPathPosition.
   object->setPathPosition(dAtoi(argv[2]));
}

ConsoleMethod(
    PathedInterior, setTargetPosition, void, 3, 3,
    "(int ms)Sets the time on the path the building moves to; -1 and -2 loop forwards and backwards.")
{
   object->setTargetPosition(dAtoi(argv[2]));
}
