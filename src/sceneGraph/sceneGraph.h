#ifndef SCENEGRAPH_SCENEGRAPH_H
#define SCENEGRAPH_SCENEGRAPH_H

class SceneObject;
class LightManager;

class SceneGraph
{
public:
   explicit SceneGraph(bool isClient);
   ~SceneGraph();

   // Hands the object its onSceneAdd / onSceneRemove.
   bool addObjectToScene(SceneObject* object);
   void removeObjectFromScene(SceneObject* object);
   // Zone membership of an object; no zones are kept yet.
   void zoneInsert(SceneObject* object);
   void zoneRemove(SceneObject* object);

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
