#ifndef FUZZ_GAMEFUZZSETUP_H
#define FUZZ_GAMEFUZZSETUP_H

// What the game readers need before a packet arrives, and a local game
// connection pair: the client half receives what the server half would send.

#include "console/console.h"
#include "console/consoleObject.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/gameConnection.h"
#include "sim/netStringTable.h"

inline void gameFuzzInit()
{
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::init();
   Sim::init();
   NetStringTable::create();
   ResourceManager::create();
}

// The client half of a new local pair (its server half through
// NetConnection::getLocalClientConnection), or null.
inline GameConnection* gameFuzzConnect()
{
   GameConnection* client = new GameConnection;
   if (!client->registerObject())
   {
      delete client;
      return nullptr;
   }
   if (client->connectLocal()[0])
   {
      client->deleteObject();
      return nullptr;
   }
   return client;
}

inline void gameFuzzDisconnect()
{
   NetConnection::clearLastError();
   while (NetConnection* connection = NetConnection::getConnectionList())
      connection->deleteObject();
}

// Every data-block class of the game, in class-list order.
template <typename Visit> void gameFuzzEachDataBlockClass(Visit visit)
{
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->nextClass)
      if (rep->getClassType() == AbstractClassRep::NetClassTypeDataBlock &&
          (rep->getClassGroupMask() & AbstractClassRep::NetClassGroupGameMask))
         visit(rep);
}

#endif
