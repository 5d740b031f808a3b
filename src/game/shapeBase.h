#ifndef GAME_SHAPEBASE_H
#define GAME_SHAPEBASE_H

// Shape-based game objects as the game connection sees them: the object a
// player controls or looks through. Only the operations the connection and
// the views call are here, with neutral answers; the shape, damage, mounting
// and images come with the shape-based objects themselves.

#include "game/gameBase.h"

class TSShapeInstance;

class ShapeBaseData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   ShapeBaseData();

   DeclareConsoleClass(ShapeBaseData);

   bool useEyePoint;
   bool firstPersonOnly;
   F32 cameraDefaultFov; // degrees
   F32 cameraMinFov;
   F32 cameraMaxFov;
};

class ShapeBase : public GameBase
{
   typedef GameBase Parent;

public:
   ShapeBase();

   DeclareConsoleClass(ShapeBase);

   // The data block when it is a ShapeBaseData, else null.
   ShapeBaseData* getShapeBaseData() const;

   // The object this one is mounted on; none for plain shapes.
   virtual ShapeBase* getObjectMount() { return nullptr; }
   // The view for a camera position in 0..1 (0 first person).
   virtual void getCameraTransform(F32* pos, MatrixF* transform);
   virtual F32 getCameraFov() { return mCameraFov; }
   // The data block's cameraDefaultFov.
   virtual F32 getDefaultCameraFov();
   // Clamped to the data block's cameraMinFov..cameraMaxFov.
   virtual void setCameraFov(F32 fov);
   virtual bool isValidCameraFov(F32 fov);
   virtual F32 getDamageFlash() const { return 0; }
   virtual F32 getWhiteOut() const { return 0; }
   virtual F32 getInvincibleEffect() const { return 0; }
   // The object that controls this one, when another object does.
   virtual ShapeBase* getControllingObject() { return nullptr; }
   virtual void setControlObject(ShapeBase*) {}
   // The object's shape, when it has one.
   TSShapeInstance* getShapeInstance() const { return mShapeInstance; }

protected:
   F32 mCameraFov;
   TSShapeInstance* mShapeInstance = nullptr;
};

#endif
