#ifndef EDITORS_SHOWTSSHAPE_H
#define EDITORS_SHOWTSSHAPE_H

// The shape viewer's scene object: one 3-space shape in the client scene
// with its own animation threads, each with a play flag and a time scale.

#include "core/resManager.h"
#include "sceneGraph/sceneObject.h"

#include <string>
#include <vector>

class TSShape;
class TSShapeInstance;
class TSThread;

class ShowTSShape : public SceneObject
{
   typedef SceneObject Parent;

public:
   // Runs the shape's companion script (".cs" for ".dts"), loads the shape
   // and stands it at the viewer's camera; hasShape() is false when the
   // shape could not be loaded.
   explicit ShowTSShape(const char* shapeName);
   ~ShowTSShape() override;

   bool onAdd() override;
   void onRemove() override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   bool hasShape() const { return mShapeInstance != nullptr; }
   TSShapeInstance* getShapeInstance() const { return mShapeInstance; }
   TSShape* getShape() const;
   const char* getShapeName() const { return mShapeName.c_str(); }

   // Threads are numbered by their place in the list; bad numbers are
   // ignored (false, or null).
   S32 threadCount() const { return S32(mThreads.size()); }
   bool validThread(S32 thread) const { return thread >= 0 && thread < threadCount(); }
   TSThread* getThread(S32 thread) const { return validThread(thread) ? mThreads[thread] : nullptr; }
   bool getPlay(S32 thread) const { return validThread(thread) && mPlay[thread]; }
   void setPlay(S32 thread, bool play);
   F32 getThreadScale(S32 thread) const { return validThread(thread) ? mScale[thread] : 0.0f; }
   void setThreadScale(S32 thread, F32 scale);
   // A thread on sequence 0 when the shape has sequences.
   bool newThread();
   void deleteThread(S32 thread);

   // Playing threads advance by scale x speed x seconds; ground animation
   // moves the shape when enabled; then the instance animates.
   void advance(F32 seconds);

   // Where the shape stands before its centre offset; with stick to terrain
   // its height follows the client terrain.
   void setShapePosition(const Point3F& position);
   const Point3F& getShapePosition() const { return mPosition; }
   // Turns the shape about its vertical axis.
   void rotateZ(F32 radians);

   bool getAnimateGround() const { return mAnimateGround; }
   void toggleAnimateGround() { mAnimateGround = !mAnimateGround; }
   bool getStickToTerrain() const { return mStickToTerrain; }
   void toggleStickToTerrain() { mStickToTerrain = !mStickToTerrain; }

private:
   void updateTransform();

   std::string mShapeName; // at most 255 characters
   Resource<TSShape> mShapeResource;
   TSShapeInstance* mShapeInstance;
   std::vector<TSThread*> mThreads;
   std::vector<bool> mPlay;
   std::vector<F32> mScale;
   F32 mSpeed;
   Point3F mPosition;
   F32 mRotationZ;
   bool mAnimateGround;
   bool mStickToTerrain;
};

#endif
