#ifndef SCENEGRAPH_DECALMANAGER_H
#define SCENEGRAPH_DECALMANAGER_H

#include "sceneGraph/sceneObject.h"

// Scene object that draws the decals of the client scene.
class DecalManager : public SceneObject
{
public:
   DecalManager();
};

extern DecalManager* gDecalManager;

#endif
