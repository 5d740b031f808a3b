#ifndef GAME_FX_FXSHAPEREPLICATOR_H
#define GAME_FX_FXSHAPEREPLICATOR_H

// Copies of one static shape scattered around a placed object with the
// foliage replicator's seeded draw and restraint test, each turned and
// scaled at random. Every copy is a locked fxShapeReplicatedStatic that is
// never sent: the client copy builds its own after StartClientReplication
// (at once in the mission editor), the server copy builds copies for
// collision when Interactions is set. The replicator shows only as the
// ring bands while a mission is edited.

#include <vector>

#include "console/simObject.h"
#include "math/mRandom.h"
#include "sceneGraph/sceneObject.h"

class fxShapeReplicatedStatic;
struct ReplicatorPlacement;

class fxShapeReplicator : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum
   {
      ReplicationMask = BIT(0),
      LightingMask = BIT(1),
   };

   fxShapeReplicator();
   ~fxShapeReplicator() override;

   DeclareConsoleClass(fxShapeReplicator);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void inspectPostApply() override;
   void onStaticModified(const char* slotName) override;
   void onEditorEnable() override;
   void onEditorDisable() override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;

   void beginReplication();
   void replicate();
   void placeShapes();
   void clearShapes();

   // Null entries are copies deleted behind the replicator's back.
   const std::vector<SimObjectPtr<fxShapeReplicatedStatic>>& getShapes() const { return mShapes; }
   bool isReplicationStarted() const { return mReplicationStarted; }
   U32 getBandOffset() const { return mBandOffset; }

   // Persistent fields.
   bool mHideReplications = false;
   bool mShowPlacementArea = true;
   S32 mPlacementAreaHeight = 25;
   ColorF mPlacementColour;
   InternedString mShapeFile;
   // The last ShapeFile sent to clients; an unsafe one is put back to it.
   InternedString mGoodShapeFile = nullptr;
   S32 mSeed = 1376312589;
   S32 mShapeCount = 10;
   S32 mShapeRetries = 100;
   S32 mInnerRadiusX = 0;
   S32 mInnerRadiusY = 0;
   S32 mOuterRadiusX = 100;
   S32 mOuterRadiusY = 100;
   bool mAllowOnTerrain = true;
   bool mAllowOnInteriors = true;
   bool mAllowOnStatics = true;
   bool mAllowOnWater = false;
   bool mAllowWaterSurface = false;
   bool mAlignToTerrain = false;
   bool mInteractions = true;
   S32 mAllowedTerrainSlope = 90;
   Point3F mTerrainAlignment{1, 1, 1};
   bool mFixShapeAspect = false;
   Point3F mShapeScaleMin{1, 1, 1};
   Point3F mShapeScaleMax{1, 1, 1};
   Point3F mShapeRotateMin{0, 0, 0};
   Point3F mShapeRotateMax{0, 0, 0};
   S32 mOffsetZ = 0;

private:
   const char* objectName() const;

   MRandomLCG mRandom;
   std::vector<SimObjectPtr<fxShapeReplicatedStatic>> mShapes;
   U32 mLightingMask = LightingMask;
   U32 mBandOffset = 0;
   bool mReplicationStarted = false;
   bool mAddedToScene = false;
};

#endif
