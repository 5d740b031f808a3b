/*
 * Gives each test a fresh SceneGraph whose SceneRoot is added before anything else, with both draw
 * logs emptied so indexes found in them belong to this test only. TearDown undoes SetUp in
 * reverse: every object still listed in placed leaves the graph and is deleted, then the root,
 * then the graph. Objects handed to place() are owned by the fixture from then on, and unplace()
 * is the only other way they leave. makeState builds a base SceneState over the graph's current
 * zone count, so it must be called after the zones it should cover exist.
 */
#ifndef TESTS_SCENEGRAPH_SCENEGRAPHFIXTURE_H
#define TESTS_SCENEGRAPH_SCENEGRAPHFIXTURE_H

// A client scene graph of the test's own with its root; objects placed
// through place() join the client container and the graph and leave both
// at the end.

#include "console/simTestFixture.h"
#include "sceneDrawDoubles.h"
#include "sceneGraph/sceneRoot.h"

#include <algorithm>

class SceneGraphFixture : public SimTest
{
protected:
   SceneGraph* graph = nullptr;
   SceneRoot* root = nullptr;
   std::vector<SceneObject*> placed;

   void SetUp() override
   {
      SimTest::SetUp();
      SceneDraw::prepared().clear();
      SceneDraw::drawn().clear();
      graph = new SceneGraph(true);
      root = new SceneRoot;
      graph->addObjectToScene(root);
   }

   void TearDown() override
   {
      // Walks placed newest first, so each object leaves the graph before any placed ahead of it,
      // such as a zone manager whose zones it sits in; the root goes only after all of them.
      for (auto it = placed.rbegin(); it != placed.rend(); ++it)
      {
         graph->removeObjectFromScene(*it);
         delete *it;
      }
      placed.clear();
      graph->removeObjectFromScene(root);
      delete root;
      delete graph;
      SimTest::TearDown();
   }

   template <class T> T* place(T* object, const Point3F& position)
   {
      object->setPosition(position);
      gClientContainer.addObject(object);
      graph->addObjectToScene(object);
      placed.push_back(object);
      return object;
   }

   void unplace(SceneObject* object)
   {
      graph->removeObjectFromScene(object);
      // The object must be one that place() returned and not yet removed; after this it is neither
      // in the graph nor in placed, so TearDown skips it.
      placed.erase(std::find(placed.begin(), placed.end(), object));
      delete object;
   }

   static std::vector<U32> zonesOf(const SceneObject* object)
   {
      std::vector<U32> zones;
      // Sorted so tests can compare with a literal list regardless of the order of the object's
      // zone references.
      for (const ObjectReference* ref = object->getZoneReferences(); ref; ref = ref->nextForObject)
         zones.push_back(ref->zone);
      std::sort(zones.begin(), zones.end());
      return zones;
   }

   static U32 countPrinted(const std::string& text)
   {
      return U32(std::count_if(messages().begin(), messages().end(),
                               [&](const CapturedMessage& m) { return m.text == text; }));
   }

   // A view from the camera position looking along +y, 90 degrees wide.
   SceneState* makeState(const Point3F& camera, F32 fogDistance = 250.0f, F32 visibleDistance = 500.0f,
                         U32 volumeCount = 0, const FogVolume* volumes = nullptr)
   {
      // A pure translation by -camera with no rotation, so the view keeps world axes and looks
      // along +y; the frustum of -1 to 1 at near distance 1 makes it 90 degrees wide, with the far
      // plane at visibleDistance.
      MatrixF modelview(true);
      modelview.setPosition(-camera);
      return new SceneState(nullptr, graph->getZoneCount(), -1.0, 1.0, -1.0, 1.0, 1.0, visibleDistance,
                            RectI(0, 0, 64, 64), camera, modelview, fogDistance, visibleDistance,
                            ColorF(0.5f, 0.5f, 0.5f), volumeCount, volumes, TextureRef(), 1.0f);
   }
};

#endif
