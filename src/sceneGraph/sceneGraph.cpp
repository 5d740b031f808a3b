// Seam: the scene and collision subsystem fills this in; until then it does nothing.

#include "sceneGraph/sceneGraph.h"

SceneGraph* gClientSceneGraph = nullptr;
SceneGraph* gServerSceneGraph = nullptr;

SceneGraph::SceneGraph(bool isClient)
   : mIsClient(isClient)
{
}

SceneGraph::~SceneGraph()
{
}

bool SceneGraph::addObjectToScene(SceneObject*)
{
   return true;
}

void SceneGraph::removeObjectFromScene(SceneObject*)
{
}

LightManager* SceneGraph::getLightManager()
{
   return nullptr;
}
