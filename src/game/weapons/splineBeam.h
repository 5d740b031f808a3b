#ifndef GAME_WEAPONS_SPLINEBEAM_H
#define GAME_WEAPONS_SPLINEBEAM_H

// A beam: a projectile that does not fly. Each tick it reaches straight
// ahead from its source's muzzle; locked on an invincible shape it reports
// the contact to the server's script at most once a second and clients draw
// a textured, camera-facing ribbon bending from the muzzle to the target.

#include "dgl/gTexManager.h"
#include "game/weapons/projectile.h"

class MaterialList;

class SplineBeamData : public ProjectileData
{
   typedef ProjectileData Parent;

public:
   enum
   {
      MinSegments = 2,
      // Ribbon points at most; more would only cost time.
      MaxSegments = 256,
   };

   SplineBeamData();
   DeclareConsoleClass(SplineBeamData);
   static void initPersistFields();

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   // numberofSegments kept within MinSegments..MaxSegments.
   S32 segmentCount() const;

   F32 beamLength;
   InternedString materialList;
   S32 interval; // ms between frames
   S32 numberofSegments;
   F32 beamWidth;
   F32 uvOffset; // ms per texture unit of scroll; 0 holds still
   F32 numTexRep;
};

// A field holding a SplineBeamData pointer.
DeclareConsoleType(TypeSplineBeamDataPtr);

class SplineBeam : public Projectile
{
   typedef Projectile Parent;

public:
   enum
   {
      MaxFrames = 20,
      ReportIntervalMs = 1000,
      ShapeBaseObjectType = 0x800,
   };
   enum SplineBeamMasks
   {
      // The target changed on the server.
      TargetMask = BIT(8),
   };

   SplineBeam();
   ~SplineBeam() override;
   DeclareConsoleClass(SplineBeam);

   bool onAdd() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   F32 getUpdatePriority(CameraScopeQuery* query, U32 updateMask, S32 updateSkips) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   // The quadratic through muzzle, control point and target at t.
   Point3F curvePoint(F32 t) const;
   // The ribbon's vertices (two per kept point) for a camera position and a
   // time in ms; u in texCoords' x, v in y.
   void buildRibbon(const Point3F& camera, U32 timeMs, Vector<Point3F>& points, Vector<Point2F>& texCoords) const;
   // Steps the frame when more than interval ms passed since the last step.
   void advanceFrame(U32 timeMs);

   bool hasTarget() const { return mHasTarget; }
   const Point3F& getTargetPoint() const { return mTargetPoint; }
   const Point3F& getControlPoint() const { return mControlPoint; }
   const Point3F& getMuzzlePoint() const { return mMuzzlePoint; }
   F32 getBeamLength() const { return mBeamLength; }
   U32 getFrameCount() const { return mFrameCount; }
   U32 getFrameIndex() const { return mFrameIndex; }

private:
   // The source's muzzle of sourceSlot; false without a source or a muzzle slot.
   bool getMuzzle(bool render, Point3F* point, Point3F* direction);

   SplineBeamData* mBeamData;
   TextureRef mFrames[MaxFrames];
   U32 mFrameCount;
   U32 mFrameIndex;
   U32 mLastFrameTime;
   MaterialList* mMaterialList;
   F32 mBeamLength;
   U32 mLastReportTime;
   Point3F mTargetPoint;
   Point3F mControlPoint;
   Point3F mMuzzlePoint;
   Point3F mMuzzleVector;
   bool mHasTarget;
};

#endif
