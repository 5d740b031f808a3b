/*
 * Provides the outdoors root zone: an object whose box spans +-1e10 on every axis and which takes
 * one zone in its scene graph. It reports that zone as the only one for any object asked about,
 * always marks it scoped, and gives zone 0 the whole base frustum and viewport when rendering.
 */
#include "sceneGraph/sceneRoot.h"

#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "console/consoleDoc.h"

SceneRoot* gClientSceneRoot = nullptr;
SceneRoot* gServerSceneRoot = nullptr;

ImplementConsoleClass(SceneRoot);
ConsoleClassDoc(SceneRoot, "The outdoors: the root zone of the scene graph that every other zone lies in. "
                           "The engine creates one for the server and one for the client.");

SceneRoot::SceneRoot()
{
   mObjectBox.min.set(-1e10f, -1e10f, -1e10f);
   mObjectBox.max.set(1e10f, 1e10f, 1e10f);
   resetWorldBox();
}

bool SceneRoot::onSceneAdd(SceneGraph* graph)
{
   mSceneGraph = graph;
   // The graph is asked for a single zone; getOverlappingZones reports mFirstManagedZone as that
   // zone for every object.
   graph->registerZones(this, 1);
   return true;
}

void SceneRoot::onSceneRemove()
{
   mSceneGraph->unregisterZones(this);
   mFirstManagedZone = 0xFFFFFFFF;
   mSceneGraph = nullptr;
}

bool SceneRoot::getOverlappingZones(SceneObject*, U32* zones, U32* numZones)
{
   zones[0] = mFirstManagedZone;
   *numZones = 1;
   return false;
}

bool SceneRoot::scopeObject(const Point3F&, F32, bool* zoneScopeState)
{
   zoneScopeState[0] = true;
   return false;
}

bool SceneRoot::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   setLastSceneState(state, stateKey);
   SceneState::ZoneState& base = state->getBaseZoneState();
   // Zone 0 is the outdoors zone here; copying the base frustum and viewport unchanged opens it to
   // the full view.
   SceneState::ZoneState& outdoors = state->getZoneState(0);
   for (U32 i = 0; i < 4; i++)
      outdoors.frustum[i] = base.frustum[i];
   outdoors.viewport = base.viewport;
   outdoors.render = true;
   return false;
}
