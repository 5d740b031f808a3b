// Seam: the scene and collision subsystem fills this in; until then it does nothing.

#include "sceneGraph/sceneRoot.h"

SceneRoot* gClientSceneRoot = nullptr;
SceneRoot* gServerSceneRoot = nullptr;

SceneRoot::SceneRoot()
{
}
