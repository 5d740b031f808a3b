#ifndef SCENEGRAPH_SCENEROOT_H
#define SCENEGRAPH_SCENEROOT_H

#include "sceneGraph/sceneObject.h"

// The outside zone of a scene graph.
class SceneRoot : public SceneObject
{
public:
   SceneRoot();
};

extern SceneRoot* gClientSceneRoot;
extern SceneRoot* gServerSceneRoot;

#endif
