#ifndef GAME_CAMERAS_ADVANCEDCAMERA_H
#define GAME_CAMERAS_ADVANCEDCAMERA_H

// The scripted multi-mode camera: it follows a player object from a fixed
// point, from above, from behind (optionally looking at a target) or in an
// orbit that script variables steer, keeps its height over the terrain and
// stays in front of terrain and interiors. It moves once a frame, closing a
// third of the way to where its mode puts it.

#include "game/shapeBase/shapeBase.h"

class AdvancedCameraData : public ShapeBaseData
{
   typedef ShapeBaseData Parent;

public:
   AdvancedCameraData();
   DeclareConsoleClass(AdvancedCameraData);
   static void initPersistFields();
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   Point3F lookAtOffset;
   Point3F thirdPersonOffset;
   Point3F godViewOffset;
   F32 maxTerrainDiff;
   Point3F orbitOffset;
   Point2F orbitMinMaxZoom;
   Point2F orbitMinMaxDeclination;
   F32 damping;
};

class AdvancedCamera : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum Mode
   {
      TrackMode,
      GodViewMode,
      ThirdPersonMode,
      ThirdPersonTargetMode,
      OrbitMode,
      StaticMode,
      ModeBits = 3,
   };
   enum MaskBits
   {
      MoveMask = Parent::NextFreeMask,
   };

   AdvancedCamera();
   DeclareConsoleClass(AdvancedCamera);

   bool onAdd() override;
   void onRemove() override;
   void onDeleteNotify(SimObject* object) override;
   void onEditorEnable() override;
   void onEditorDisable() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void onCameraScopeQuery(NetConnection* connection, CameraScopeQuery* query) override;
   void interpolateTick(F32 delta) override;
   void advanceTime(F32 dt) override;
   void writePacketData(GameConnection* connection, BitStream* stream) override;
   void readPacketData(GameConnection* connection, BitStream* stream) override;
   void getCameraTransform(F32* pos, MatrixF* transform) override;
   F32 getDamageFlash() const override;
   F32 getWhiteOut() const override;

   // Null releases; the object is processed first and watched for deletion.
   void setPlayerObject(GameBase* object);
   void setTargetObject(GameBase* object);
   GameBase* getPlayerObject() const { return mPlayerObject; }
   GameBase* getTargetObject() const { return mTargetObject; }
   // False (with the error printed) when the mode's objects are missing.
   bool setMode(S32 mode);
   S32 getMode() const { return mMode; }
   void setFollowTerrain(bool on) { mFollowTerrain = on; }
   void setVerticalFreedom(bool on) { mVerticalFreedom = on; }
   void setCameraPosition(const Point3F& pos);

   // The script-steered orbit for a frame of dt seconds.
   void updateOrbitInput(F32 dt);
   // Moves a third of the way to the candidate position and turns toward the
   // look-at point.
   void apply(const Point3F& candidate);

   F32 getAzimuth() const { return mAzimuth; }
   F32 getDeclination() const { return mDeclination; }
   F32 getZoom() const { return mZoom; }
   F32 getYawVelocity() const { return mYawVelocity; }
   F32 getPitchVelocity() const { return mPitchVelocity; }
   F32 getZoomVelocity() const { return mZoomVelocity; }
   const Point3F& getRotation() const { return mRotation; }

   // Working values that reach the controlling client once each change.
   Point3F mLookAtOffset{0, 0, 0};
   Point3F mThirdPersonOffset{0, 0, 0};
   Point3F mGodViewOffset{0, 0, 0};
   Point3F mOrbitOffset{0, 0, 0};
   Point2F mOrbitMinMaxZoom{0, 0};
   Point2F mOrbitMinMaxDeclination{0, 0};
   bool mLookAtOffsetDirty = false;
   bool mThirdPersonOffsetDirty = false;
   bool mGodViewOffsetDirty = false;
   bool mOrbitOffsetDirty = false;
   bool mOrbitMinMaxZoomDirty = false;
   bool mOrbitMinMaxDeclinationDirty = false;

private:
   void holdObject(SimObjectPtr<GameBase>& slot, GameBase* object);
   // The candidate position of the mode; false when its objects are missing.
   bool candidatePosition(Point3F* candidate);
   void followTerrain(Point3F* candidate);
   void keepInSight(Point3F* candidate);
   void readGhostReference(GameConnection* connection, BitStream* stream, SimObjectPtr<GameBase>& slot);

   AdvancedCameraData* mDataBlock = nullptr;
   Point3F mTrackedPosition{0, 0, 0};
   bool mTrackedPositionDirty = false;
   Point3F mRotation{0, 0, 0};
   F32 mZoom = 10;
   F32 mDeclination = 0.7853982f;
   F32 mAzimuth = 1.5707964f;
   F32 mDamping = 0.6f;
   SimObjectPtr<GameBase> mPlayerObject;
   SimObjectPtr<GameBase> mTargetObject;
   S32 mMode = ThirdPersonMode;
   bool mFollowTerrain = false;
   bool mVerticalFreedom = false;
   F32 mYawVelocity = 0;
   F32 mPitchVelocity = 0;
   F32 mZoomVelocity = 0;
   // The last direction toward the target, kept while the two coincide.
   Point3F mTargetForward{0, 1, 0};
};

#endif
