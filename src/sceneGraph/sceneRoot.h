#ifndef SCENEGRAPH_SCENEROOT_H
#define SCENEGRAPH_SCENEROOT_H

#include "sceneGraph/sceneObject.h"

// The outdoors: zone 0 of its scene graph, with a box around everything.
// It stays out of the containers.
class SceneRoot : public SceneObject
{
   typedef SceneObject Parent;

public:
   SceneRoot();
   DeclareConsoleClass(SceneRoot);

   bool onSceneAdd(SceneGraph* graph) override;
   void onSceneRemove() override;
   bool getOverlappingZones(SceneObject* object, U32* zones, U32* numZones) override;
   bool scopeObject(const Point3F& rootPosition, F32 rootDistance, bool* zoneScopeState) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
};

extern SceneRoot* gClientSceneRoot;
extern SceneRoot* gServerSceneRoot;

#endif
