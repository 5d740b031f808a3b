#ifndef SCENEGRAPH_SCENEOBJECT_H
#define SCENEGRAPH_SCENEOBJECT_H

// An object placed in a scene graph and a container.
class SceneObject
{
public:
   virtual ~SceneObject();
};

// Spatial database of scene objects.
class Container
{
public:
   bool addObject(SceneObject* object);
   bool removeObject(SceneObject* object);
};

extern Container gClientContainer;
extern Container gServerContainer;

#endif
