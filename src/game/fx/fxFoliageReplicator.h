#ifndef GAME_FX_FXFOLIAGEREPLICATOR_H
#define GAME_FX_FXFOLIAGEREPLICATOR_H

// Foliage scattered around a placed object: camera-facing billboards
// dropped onto the world at seeded random points of an elliptical ring,
// filed in a quad tree of cells for view culling, faded by distance and fog,
// swayed and pulsed from shared tables. The server object only holds the
// fields; each client copy places the same billboards from the seed once
// replication has started (StartFoliageReplication, or at once in the
// mission editor).

#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mRandom.h"
#include "sceneGraph/sceneObject.h"

class Container;

struct FoliageBillboard
{
   MatrixF transform; // identity rotation, foot position as translation
   F32 width = 0;
   F32 height = 0;
   Box3F box; // files the billboard into cells
   bool flipped = false;
   // Phases run over [0, 720) table entries; rates are entries per second.
   F32 swayPhase = 0;
   F32 swayRate = 0;
   F32 lightPhase = 0;
   F32 lightRate = 0;
   U32 lastDrawnFrame = 0; // a billboard in several leaves is drawn once a frame
};

struct FoliageCell
{
   U32 level = 0; // 0 = leaf
   Box3F box;
   FoliageCell* children[4] = {nullptr, nullptr, nullptr, nullptr};
   Vector<FoliageBillboard*> billboards; // leaves only
};

// The placement rules the foliage and shape replicators share.
struct ReplicatorPlacement
{
   U32 innerRadiusX, innerRadiusY, outerRadiusX, outerRadiusY;
   bool allowOnTerrain, allowOnInteriors, allowOnStatics, allowOnWater, allowWaterSurface;
   S32 allowedTerrainSlope; // degrees from horizontal
};

namespace FoliageTrig
{
enum
{
   TableSize = 720, // half-degree steps over one turn
};
// Built once, by the first placement (or the first call).
void build();
const F32* cosTable();
const F32* sinTable();
// A phase wrapped into [0, 720): table index = floor(phase).
F32 wrapPhase(F32 phase);
} // namespace FoliageTrig

namespace ReplicatorUtil
{
// One candidate draw (three random draws) and restraint test: a point of the
// ring around transform dropped onto container's world. True with the hit
// point and normal when the surface is accepted.
bool findPosition(const ReplicatorPlacement& rules, const MatrixF& transform, MRandomLCG& random,
                  Container& container, Point3F* point, Point3F* normal);
// The two translucent bands that chase around the ring (editor display);
// offset in degrees 0..359.
void drawPlacementBands(const MatrixF& transform, const ReplicatorPlacement& rules, S32 height,
                        const ColorF& colour, U32 offset);
enum
{
   // The counts a server sends bound what every client allocates and how
   // many rays one placement casts.
   MaxItems = 50000,
   MaxRetries = 1000,
   MaxAttempts = 100000,
};
// A count or retry field read as a number of attempts: negative is 0, above
// limit is limit, either with a warning naming the field.
U32 checkedCount(const char* owner, const char* field, S32 value, U32 limit);
// Spends one placement attempt of the budget; false (with one warning naming
// owner) once the budget is spent.
bool spendAttempt(const char* owner, U32* attemptsLeft);
} // namespace ReplicatorUtil

class FoliageViewVolume
{
public:
   // Far corners and planes of the state's base view at distance farDistance.
   void setup(SceneState* state, F32 farDistance);
   bool isBoxVisible(const Box3F& box, const MatrixF& transform) const;
   void collectVisible(FoliageCell* cell, const MatrixF& transform, bool debug);
   void drawCellBox(const Box3F& box, const ColorF& colour) const;

   Point3F cameraPosition;
   Point3F corners[4]; // left-top, left-bottom, right-top, right-bottom
   Box3F bounds;
   PlaneF planes[5]; // left, top, right, bottom, farDistance; facing in
   Vector<FoliageBillboard*> visible;
   F32 boxHeightFactor = 1.0f;
};

class fxFoliageReplicator : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum
   {
      ReplicationMask = BIT(0),
      // The cell tree's bounds: levels (so the potential count fits 32
      // bits), cells, and billboard entries filed in the leaves. Past the
      // last two a cell holds its billboards without dividing further.
      MaxTreeLevels = 15,
      MaxCells = 20000,
      MaxCellEntries = 200000,
   };

   fxFoliageReplicator();
   ~fxFoliageReplicator() override;

   DeclareConsoleClass(fxFoliageReplicator);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void inspectPostApply() override;
   void onStaticModified(const char* slotName) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;

   void beginReplication();
   void placeBillboards();
   void clearBillboards();
   void buildCells(FoliageCell* cell, const Vector<FoliageBillboard*>& candidates);
   void buildQuadrant(FoliageCell* parent, const Vector<FoliageBillboard*>& candidates, U32 quadrant);
   static Box3F quadrantBox(const Box3F& box, U32 quadrant);

   const Vector<FoliageBillboard*>& getBillboards() const { return mBillboards; }
   const Vector<FoliageCell*>& getCells() const { return mCells; }
   U32 getTreeLevels() const { return mTreeLevels; }
   U32 getPotentialCells() const { return mPotentialCells; }
   U32 getBillboardsAcquired() const { return mBillboardsAcquired; }
   const FoliageViewVolume& getViewVolume() const { return mViewVolume; }
   U32 getBandOffset() const { return mBandOffset; }
   bool isReplicationStarted() const { return mReplicationStarted; }
   F32 getGlobalSwayPhase() const { return mGlobalSwayPhase; }
   F32 getGlobalLightPhase() const { return mGlobalLightPhase; }

   // Persistent fields.
   bool mUseDebugInfo = false;
   F32 mDebugBoxHeight = 1.0f;
   bool mHideFoliage = false;
   bool mShowPlacementArea = true;
   S32 mPlacementAreaHeight = 25;
   ColorF mPlacementColour;
   S32 mSeed = 1376312589;
   InternedString mFoliageFile;
   // The last FoliageFile sent to clients; an unsafe one is put back to it.
   InternedString mGoodFoliageFile = nullptr;
   S32 mFoliageCount = 10;
   S32 mFoliageRetries = 100;
   S32 mInnerRadiusX = 0;
   S32 mInnerRadiusY = 0;
   S32 mOuterRadiusX = 128;
   S32 mOuterRadiusY = 128;
   F32 mMinWidth = 1.0f;
   F32 mMaxWidth = 3.0f;
   F32 mMinHeight = 1.0f;
   F32 mMaxHeight = 5.0f;
   bool mFixAspectRatio = true;
   bool mFixSizeToMax = false;
   F32 mOffsetZ = 0.0f;
   bool mRandomFlip = true;
   bool mUseCulling = true;
   S32 mCullResolution = 64;
   F32 mViewDistance = 50.0f;
   F32 mViewClosest = 1.0f;
   F32 mFadeInRegion = 10.0f;
   F32 mFadeOutRegion = 1.0f;
   F32 mAlphaCutoff = 0.2f;
   F32 mGroundAlpha = 1.0f;
   bool mSwayOn = false;
   bool mSwaySync = false;
   F32 mSwayMagSide = 0.1f;
   F32 mSwayMagFront = 0.2f;
   F32 mMinSwayTime = 3.0f;
   F32 mMaxSwayTime = 10.0f;
   bool mLightOn = false;
   bool mLightSync = false;
   F32 mMinLuminance = 0.7f;
   F32 mMaxLuminance = 1.0f;
   F32 mLightTime = 5.0f;
   bool mAllowOnTerrain = true;
   bool mAllowOnInteriors = true;
   bool mAllowOnStatics = true;
   bool mAllowOnWater = false;
   bool mAllowWaterSurface = false;
   S32 mAllowedTerrainSlope = 90;

private:
   ReplicatorPlacement placementRules() const;
   void loadTexture();
   void updateFadeGradients();
   // view: the model-view of the frame, restored by the caller afterwards.
   void drawBillboard(FoliageBillboard* billboard, SceneState* state, const MatrixF& view, F32 elapsed,
                      F32 luminance, F32 swayX, F32 swayY);

   MRandomLCG mRandom;
   TextureRef mTexture;
   Vector<FoliageBillboard*> mBillboards;
   Vector<FoliageCell*> mCells;
   U32 mTreeLevels = 0;
   U32 mPotentialCells = 0;
   U32 mBillboardsAcquired = 0;
   bool mTreeLimitWarned = false;
   FoliageViewVolume mViewVolume;
   U32 mLastRenderTime = 0;
   U32 mFrame = 0;
   // 0 with a zero region: that side is a hard cut.
   F32 mFadeInGradient = 0;
   F32 mFadeOutGradient = 0;
   F32 mGlobalSwayPhase = 0;
   F32 mGlobalSwayRate = 0;
   F32 mGlobalLightPhase = 0;
   F32 mGlobalLightRate = 0;
   U32 mBandOffset = 0;
   bool mReplicationStarted = false;
   bool mAddedToScene = false;
};

#endif
