#ifndef INTERIOR_PATHEDINTERIOR_H
#define INTERIOR_PATHEDINTERIOR_H

// A moving part of a building (door, lift, platform): one of the file's
// sub-object levels, carried along the Path of its own group. Its place on
// the path is a time in milliseconds that runs toward a target.

#include "core/resManager.h"
#include "game/gameBase.h"
#include "interior/interiorRes.h"
#include "sim/pathManager.h"

class AudioProfile;
class Interior;

class PathedInteriorData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum Sounds
   {
      StartSound,
      SustainSound,
      StopSound,
      SoundCount
   };

   PathedInteriorData();
   DeclareConsoleClass(PathedInteriorData);
   static void initPersistFields();

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;

   // Travel with the block; nothing plays them.
   AudioProfile* sound[SoundCount];
   U32 soundId[SoundCount]; // as received, until preload resolves them
};

class PathedInterior : public GameBase
{
   typedef GameBase Parent;

public:
   enum PathedMasks
   {
      InitialMask = InitialUpdateMask,
      TargetMask = BIT(5),
      PositionMask = BIT(6),
   };
   enum Targets
   {
      RunForward = -1,
      RunBackward = -2,
   };
   enum
   {
      TickMs = 32,
   };

   PathedInterior();
   ~PathedInterior() override;
   DeclareConsoleClass(PathedInterior);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void onStaticModified(const char* slotName) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   bool buildPolyList(AbstractPolyList* polyList, const Box3F& box, const SphereF& sphere) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;

   void setPathPosition(S32 position);
   void setTargetPosition(S32 target);

   // Set up by the building that makes the part.
   void setName(const char* name) { mName = gStringTable->insert(name ? name : ""); }
   const char* getPartName() const { return mName; }
   void setInteriorResource(const char* file) { mInteriorResName = gStringTable->insert(file ? file : ""); }
   void setInteriorIndex(S32 index) { mInteriorIndex = index; }
   void setOffset(const Point3F& offset) { mOffset = offset; }
   void setBaseTransform(const MatrixF& transform) { mBaseTransform = transform; }
   void setBaseScale(const Point3F& scale) { mBaseScale = scale; }

   const Point3F& getOffset() const { return mOffset; }
   const MatrixF& getBaseTransform() const { return mBaseTransform; }
   const Point3F& getBaseScale() const { return mBaseScale; }
   S32 getInteriorIndex() const { return mInteriorIndex; }
   S32 getPathKey() const { return mPathKey; }
   F64 getPathPosition() const { return mCurrentPosition; }
   S32 getTargetPosition() const { return mTargetPosition; }
   Interior* getInterior() const { return mInterior; }

   // The world point of the path at t ms: knot i blends linearly into knot
   // i + 1 over its ms to next, the last knot back into knot 0; segments of
   // no length are passed over. t is held to [0, total time].
   static Point3F pathPoint(const PathManager::PathEntry& path, F64 t);

private:
   // Part index of the building at file, loaded into resource, when this
   // copy may load it: a safe path to a building that has that part.
   // Clients apply the same rule to what they are sent.
   static Interior* openPart(const char* file, S32 index, Resource<InteriorResource>& resource);
   // The first Path among the group's members; the offset follows from it.
   void findPath();
   U32 pathTotalTime() const;

   PathedInteriorData* mPathedData;
   InternedString mName;
   Point3F mOffset;
   InternedString mInteriorResName;
   S32 mInteriorIndex;
   // The part mInterior came from; a later name or index that does not load
   // is put back to it.
   InternedString mLoadedResName = nullptr;
   S32 mLoadedIndex = 0;
   Resource<InteriorResource> mInteriorRes;
   Interior* mInterior;
   MatrixF mBaseTransform;
   Point3F mBaseScale;
   S32 mPathKey;
   F64 mCurrentPosition;
   S32 mTargetPosition;
};

#endif
