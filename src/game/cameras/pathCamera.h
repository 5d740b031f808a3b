#ifndef GAME_CAMERAS_PATHCAMERA_H
#define GAME_CAMERAS_PATHCAMERA_H

// A camera that scripts feed with a sliding window of at most 20 path knots
// and drive forwards, backwards or to a target position; it tells scripts of
// every whole path number it reaches.

#include "game/cameras/cameraSpline.h"
#include "game/shapeBase/shapeBase.h"

class PathCameraData : public ShapeBaseData
{
   typedef ShapeBaseData Parent;

public:
   DeclareConsoleClass(PathCameraData);
};

class PathCamera : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum State
   {
      Forward,
      Backward,
      Stop,
      StateBits = 3,
   };
   enum MaskBits
   {
      WindowMask = Parent::NextFreeMask,
      PositionMask = Parent::NextFreeMask << 1,
      TargetMask = Parent::NextFreeMask << 2,
      StateMask = Parent::NextFreeMask << 3,
   };
   enum
   {
      NodeWindow = 20,
   };

   PathCamera();
   DeclareConsoleClass(PathCamera);

   bool onAdd() override;
   void onRemove() override;
   void onEditorEnable() override;
   void onEditorDisable() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void processTick(const Move* move) override;
   void interpolateTick(F32 delta) override;
   void getCameraTransform(F32* pos, MatrixF* transform) override;
   void renderImage(SceneState* state, SceneRenderImage* image) override;

   // The camera takes the knot.
   void pushBack(CameraSpline::Knot* knot);
   void pushFront(CameraSpline::Knot* knot);
   void popFront();
   void reset(F32 speed);
   void setPosition(F32 pos);
   void setTarget(F32 pos);
   void setState(State state);

   F32 getPosition() const { return mPosition; }
   F32 getTarget() const { return mTarget; }
   bool isTargetSet() const { return mTargetSet; }
   State getState() const { return mState; }
   S32 getNodeBase() const { return mNodeBase; }
   S32 getNodeCount() const { return mNodeCount; }
   CameraSpline& getSpline() { return mSpline; }

   // The knot window as ghost updates carry it. A count outside 1..20 is a
   // packet error: false, the connection's last error set, nothing changed.
   void packWindow(BitStream* stream);
   bool unpackWindow(BitStream* stream);

private:
   void setTransformAt(F32 pos, bool render);

   F32 mT = 0;
   F32 mDeltaT = 0;
   PathCameraData* mDataBlock = nullptr;
   CameraSpline mSpline;
   S32 mNodeBase = 0;
   S32 mNodeCount = 0;
   F32 mPosition = 0;
   State mState = Forward;
   F32 mTarget = 0;
   bool mTargetSet = false;
};

#endif
