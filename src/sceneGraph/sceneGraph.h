#ifndef SCENEGRAPH_SCENEGRAPH_H
#define SCENEGRAPH_SCENEGRAPH_H

class SceneObject;
class LightManager;

class SceneGraph
{
public:
   explicit SceneGraph(bool isClient);
   ~SceneGraph();

   bool addObjectToScene(SceneObject* object);
   void removeObjectFromScene(SceneObject* object);

   // Null when the graph has none.
   LightManager* getLightManager();

   bool isClient() const { return mIsClient; }

private:
   bool mIsClient;
};

// Built at start-up and deleted at shutdown by the main routine.
extern SceneGraph* gClientSceneGraph;
extern SceneGraph* gServerSceneGraph;

#endif
