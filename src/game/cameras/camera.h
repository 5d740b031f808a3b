#ifndef GAME_CAMERAS_CAMERA_H
#define GAME_CAMERAS_CAMERA_H

// The free camera a client controls in place of a player: it flies under
// the client's moves, or orbits an object or a point at a distance that
// stays in front of solid geometry.

#include "game/shapeBase/shapeBase.h"

class CameraData : public ShapeBaseData
{
   typedef ShapeBaseData Parent;

public:
   DeclareConsoleClass(CameraData);
};

class Camera : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum CameraMasks
   {
      MoveMask = BIT(25),
   };
   enum Mode
   {
      StationaryMode = 0,
      FreeRotateMode = 1,
      FlyMode = 2,
      OrbitObjectMode = 3,
      OrbitPointMode = 4,
   };
   static constexpr F32 MaxPitch = 1.3962f;

   Camera();

   DeclareConsoleClass(Camera);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void onDeleteNotify(SimObject* object) override;
   void onEditorEnable() override;
   void onEditorDisable() override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void setWorldTransform(const MatrixF& transform) override;
   void setRenderTransform(const MatrixF& transform) override;
   void processTick(const Move* move) override;
   void interpolateTick(F32 delta) override;
   void writePacketData(GameConnection* connection, BitStream* stream) override;
   void readPacketData(GameConnection* connection, BitStream* stream) override;
   void getCameraTransform(F32* pos, MatrixF* transform) override;
   F32 getDamageFlash() const override;
   F32 getWhiteOut() const override;
   F32 getCameraFov() override;
   F32 getDefaultCameraFov() override;
   void setCameraFov(F32 fov) override;
   bool isValidCameraFov(F32 fov) override;
   void renderImage(SceneState* state, SceneRenderImage* image) override;
   // The wire cube any camera object shows while the mission editor is open.
   static void renderEditorImage(SceneObject* object);

   // object may be null (orbit the point of transform); a maximum below the
   // minimum counts as distance 0.
   void setOrbitMode(GameBase* object, const Point3F& pos, const AngAxisF& rot, F32 minDist, F32 maxDist,
                     F32 curDist, bool ownClientObject);
   void setFlyMode();
   S32 getMode() const { return mMode; }
   GameBase* getOrbitObject() const { return mOrbitObject; }
   const Point3F& getRotation() const { return mRot; }
   const Point3F& getOrbitPosition() const { return mOrbitPos; }
   void setPosition(const Point3F& pos, const Point3F& rot);

   static F32 sMovementSpeed;

private:
   void setRenderPosition(const Point3F& pos, const Point3F& rot);
   void validateEyePoint(MatrixF* mat);
   void refreshOrbitPosition(bool render);
   void holdOrbitObject(GameBase* object);
   void releaseOrbitObject();
   // The orbit object as a shape that is observed through, or null.
   ShapeBase* observedShape() const;

   Point3F mRot = Point3F(0, 0, 0);
   struct
   {
      Point3F pos = Point3F(0, 0, 100);
      Point3F rot = Point3F(0, 0, 0);
      Point3F posVec = Point3F(0, 0, 0);
      Point3F rotVec = Point3F(0, 0, 0);
   } mDelta;
   GameBase* mOrbitObject = nullptr; // delete-notified
   F32 mMinOrbitDist = 0;
   F32 mMaxOrbitDist = 0;
   F32 mCurOrbitDist = 0;
   Point3F mOrbitPos = Point3F(0, 0, 0);
   bool mObservingClientObject = false;
   S32 mMode = FlyMode;
};

#endif
