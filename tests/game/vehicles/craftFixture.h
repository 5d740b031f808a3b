#ifndef TESTS_GAME_VEHICLES_CRAFTFIXTURE_H
#define TESTS_GAME_VEHICLES_CRAFTFIXTURE_H

// The car field (vehicleFixture.h) with the craft shape (craftShape.h) as
// "craft.dts" and, without maintain sequences, "bare.dts"; helpers that
// place hovercraft and aircraft on the server or as client copies.

#include "core/bitStream.h"
#include "game/vehicles/flyingVehicle.h"
#include "game/vehicles/hoverVehicle.h"

#include "sceneGraph/sceneGraph.h"

#include "craftShape.h"
#include "vehicleFixture.h"

// A client copy of a server terrain block in the same process.
struct ClientField : TerrainBlock
{
   void linkServer(NetObject* server) { mServerObject = server; }
};

class CraftTest : public VehicleTest
{
protected:
   bool mOwnGraphs = false;

   void SetUp() override
   {
      VehicleTest::SetUp();
      // Water blocks are found through the scene graphs.
      if (!gServerSceneGraph)
      {
         gClientSceneGraph = new SceneGraph(true);
         gServerSceneGraph = new SceneGraph(false);
         mOwnGraphs = true;
      }
      addFile("craft.dts", shapeWriter::write(vehicleTest::craftShape(), 24));
      addFile("bare.dts", shapeWriter::write(vehicleTest::craftShape(false), 24));
   }

   void TearDown() override
   {
      VehicleTest::TearDown();
      if (mOwnGraphs)
      {
         delete gClientSceneGraph;
         delete gServerSceneGraph;
         gClientSceneGraph = gServerSceneGraph = nullptr;
      }
   }

   // The client's copy of a server field, for client objects to ray-cast.
   TerrainBlock* clientCopy(TerrainBlock* server)
   {
      static U8 record[8192];
      BitStream init(record, sizeof(record));
      server->packUpdate(nullptr, TerrainBlock::InitMask, &init);
      BitStream in(record, init.getPosition());
      ClientField* field = new ClientField;
      field->linkServer(server);
      field->setNetFlags(NetObject::GhostFlag);
      field->unpackUpdate(nullptr, &in);
      if (!field->registerObject())
      {
         delete field;
         return nullptr;
      }
      Sim::getRootGroup()->addObject(field);
      return field;
   }

   template <class T> T* place(GameBaseData* data, const Point3F& at, bool ghost = false)
   {
      T* craft = new T;
      if (ghost) craft->setNetFlags(NetObject::GhostFlag);
      craft->setDataBlock(data);
      MatrixF mat(true);
      mat.setPosition(at);
      craft->setWorldTransform(mat);
      EXPECT_TRUE(craft->registerObject());
      Sim::getRootGroup()->addObject(craft);
      return craft;
   }

   // A force or turning moment with no NaN or infinity in it.
   static bool finite(const Point3F& p)
   {
      return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
   }
};

#endif
