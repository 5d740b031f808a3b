#ifndef TESTS_GAME_FX_FXLIGHTWORLD_H
#define TESTS_GAME_FX_FXLIGHTWORLD_H

// What the light and sun flare tests share: the fixture's graph as the
// client scene graph, a fixed real clock, a connection to the server whose
// control object is a camera at a chosen place, and client copies of lights
// made without a server.

#include <type_traits>

#include "console/simBase.h"
#include "console/simSet.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "platform/platformTime.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netConnection.h"

#include "game/gameTestObjects.h"
#include "sceneGraph/sceneDrawDoubles.h"

// A solid square facing -y that rays hit (its box).
class Wall : public SceneDraw::QuadObject
{
public:
   using SceneDraw::QuadObject::QuadObject;
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      return collideBox(start, end, info);
   }
};

// A camera control object that stays where it is put and answers first
// person as told.
class EyeShape : public TestShape
{
public:
   bool firstPerson = true;
   EyeShape() { mTypeMask |= 0x1000; } // $TypeMasks::CameraObjectType
   void getCameraTransform(F32*, MatrixF* transform) override { *transform = getTransform(); }
   bool isFirstPerson() override { return firstPerson; }
};

class FxLightWorld
{
public:
   SimGroup* owned = nullptr;
   EyeShape* eye = nullptr;
   GameConnection* connection = nullptr;
   SceneGraph* savedGraph = nullptr;

   void setUp(SceneGraph* graph)
   {
      resetGameConnectionTestState();
      savedGraph = gClientSceneGraph;
      gClientSceneGraph = graph;
      Platform::setRealMillisecondsOverride(100000);
      owned = new SimGroup;
      owned->registerObject();
      Con::evaluate("datablock ShapeBaseData(FxEyeData) { cameraMaxDist = 0; };");
      eye = new EyeShape;
      eye->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("FxEyeData")));
      eye->registerObject();
      owned->addObject(eye);
      connection = new GameConnection;
      connection->registerObject();
      owned->addObject(connection);
      NetConnection::setConnectionToServer(connection);
      connection->setControlObject(eye);
   }

   void tearDown()
   {
      NetConnection::setConnectionToServer(nullptr);
      if (owned) owned->deleteObject();
      owned = nullptr;
      deleteGameConnections();
      Platform::clearRealMillisecondsOverride();
      gClientSceneGraph = savedGraph;
      gClientProcessList.reset();
      gServerProcessList.reset();
   }

   void placeEye(const Point3F& position)
   {
      MatrixF transform(true);
      transform.setPosition(position);
      eye->setWorldTransform(transform);
      eye->setRenderTransform(transform);
   }

   // A client copy of T (no server behind it) with the data block, added.
   template <class T> T* makeClient(const char* dataBlock, const Point3F& position = Point3F(0, 0, 0))
   {
      T* object = new T;
      object->setNetFlags(NetObject::GhostFlag);
      if constexpr (std::is_base_of_v<GameBase, T>)
         if (dataBlock) object->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject(dataBlock)));
      MatrixF transform(true);
      transform.setPosition(position);
      object->setWorldTransform(transform);
      if (!object->registerObject())
      {
         delete object;
         return nullptr;
      }
      owned->addObject(object);
      return object;
   }

   static void setClock(U32 ms) { Platform::setRealMillisecondsOverride(ms); }
};

#endif
