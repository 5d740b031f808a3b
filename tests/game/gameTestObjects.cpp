/*
 * Implements the state resets and helpers shared by the game connection tests. A fixture resets
 * with resetGameConnectionTestState, opens a local pair with connectLocalPair and drives traffic
 * with exchangePackets, which forces one send per side each round. Teardown deletes client
 * emitters, then connections. The crafted request and accept version are statics that the reset
 * restores.
 */
#include "gameTestObjects.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "game/game.h"
#include "game/fx/particleEmitter.h"
#include "game/gameProcess.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneObject.h"
#include "sim/netObject.h"

ImplementNetworkClass(TestShape, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ImplementConsoleClass(CraftedGameConnection);

namespace
{
// The comma expression runs the registration while this namespace constant is initialised, once at
// load and before any test.
const bool sRemoteCreatable =
    (NetConnection::registerRemoteCreatable(CraftedGameConnection::getStaticClassRep()), true);
}

void resetGameConnectionTestState()
{
   gameRegisterVariables();
   gClientProcessList.reset();
   gServerProcessList.reset();
   // Static fields outlive a test, so without this a changed request or version would carry into
   // the next one.
   CraftedGameConnection::sRequest = CraftedRequest();
   CraftedGameConnection::sAcceptVersion = 13;
   NetConnection::clearLastError();
   Con::setIntVariable("pref::Net::PacketSize", 450);
   // A local pair joins without a password; a server test may have set one.
   Con::setVariable("$Pref::Server::Password", "");
}

void deleteGameConnections()
{
   // The loop relies on deleteObject taking the connection off the list; it ends when the list
   // head is null.
   while (NetConnection* connection = NetConnection::getConnectionList())
      connection->deleteObject();
}

void deleteClientEmitters()
{
   // Emitters are collected first and deleted after the search, so the container is not changed
   // while findObjects walks it.
   std::vector<ParticleEmitter*> emitters;
   const Box3F everywhere(Point3F(-1e6f, -1e6f, -1e6f), Point3F(1e6f, 1e6f, 1e6f));
   gClientContainer.findObjects(
       everywhere, TypeMasks::GameBaseObjectType,
       [](SceneObject* object, void* found)
       {
          if (ParticleEmitter* emitter = dynamic_cast<ParticleEmitter*>(object))
             static_cast<std::vector<ParticleEmitter*>*>(found)->push_back(emitter);
       },
       &emitters);
   for (ParticleEmitter* emitter : emitters)
      emitter->deleteObject();
   // Those that never held a particle are out of the scene, on a posted deletion.
   Sim::advanceTime(1);
}

std::string connectLocalPair(CraftedConnectionPtr& client, CraftedConnectionPtr& server)
{
   CraftedGameConnection* created = new CraftedGameConnection;
   if (!created->registerObject())
   {
      delete created;
      return "client did not register";
   }
   Sim::getRootGroup()->addObject(created);
   const std::string result = created->connectLocal();
   if (result.empty())
   {
      client = created;
      server = dynamic_cast<CraftedGameConnection*>(NetConnection::getLocalClientConnection());
   }
   return result;
}

void exchangePackets(CraftedConnectionPtr& server, CraftedConnectionPtr& client, int count, bool collapseDirty)
{
   for (int i = 0; i < count && server && client; i++)
   {
      if (collapseDirty) NetObject::collapseDirtyList();
      server->sendNow();
      // Checked again because the server's packet can lead to the client's deletion.
      if (client) client->sendNow();
   }
}

TestShape* makeTestShape(ShapeBaseData* data)
{
   TestShape* shape = new TestShape;
   shape->setDataBlock(data);
   // EXPECT, not ASSERT: on failure the shape is still added and returned, and the test goes on.
   EXPECT_TRUE(shape->registerObject());
   Sim::getRootGroup()->addObject(shape);
   return shape;
}
