#ifndef SCENEGRAPH_SIMPATH_H
#define SCENEGRAPH_SIMPATH_H

// Mission paths: a Path group whose Marker children are its knots. The
// server turns each path into an entry of its path store; markers are
// ghosted only while the mission editor is on, so they can be seen and moved.

#include "console/simSet.h"
#include "sceneGraph/sceneObject.h"

class Path : public SimGroup
{
   typedef SimGroup Parent;

public:
   enum
   {
      NoPathIndex = -1,
   };

   Path();
   DeclareConsoleClass(Path);
   static void initPersistFields();

   // Adding or removing a marker of a registered path updates the path.
   void addObject(SimObject* object) override;
   void removeObject(SimObject* object) override;

   // Sorts the markers by sequence number and stores their knots in the
   // server's path store (taking an index the first time).
   void updatePath();
   S32 getPathIndex() const { return mPathIndex; }
   bool isLooping() const { return mIsLooping; }

private:
   S32 mPathIndex;
   bool mIsLooping;
};

class Marker : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum KnotType
   {
      KnotNormal = 0,
      KnotPositionOnly = 1,
      KnotKink = 2,
   };
   enum SmoothingType
   {
      SmoothingLinear = 0,
      SmoothingSpline = 1,
   };

   Marker();
   DeclareConsoleClass(Marker);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   // Sorts after the markers already in the group.
   void onGroupAdd() override;
   void inspectPostApply() override;
   void onEditorEnable() override;
   void onEditorDisable() override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   // Editor only: a small green wireframe at the knot.
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   S32 mSeqNum;
   S32 mKnotType; // a property of the marker only: not sent to clients
   S32 mMSToNext;
   S32 mSmoothingType;
};

#endif
