// Seam: the scene and collision subsystem fills this in; until then it does nothing.

#include "sceneGraph/sceneGraph.h"

#include "sceneGraph/sceneObject.h"

SceneGraph* gClientSceneGraph = nullptr;
SceneGraph* gServerSceneGraph = nullptr;

SceneGraph::SceneGraph(bool isClient)
   : mIsClient(isClient)
{
}

SceneGraph::~SceneGraph()
{
}

bool SceneGraph::addObjectToScene(SceneObject* object)
{
   return object->onSceneAdd(this);
}

void SceneGraph::removeObjectFromScene(SceneObject* object)
{
   if (!object->getSceneGraph())
      return;
   object->onSceneRemove();
}

void SceneGraph::zoneInsert(SceneObject*)
{
}

void SceneGraph::zoneRemove(SceneObject*)
{
}

LightManager* SceneGraph::getLightManager()
{
   return nullptr;
}
