// Writes seed files for dataBlockFuzz into the folder given: for every
// data-block class of the game, a block as constructed, sent as the server's
// data-block event writes it, one file per class named after it.

#include <cstdio>
#include <string>

#include "core/bitStream.h"
#include "console/simDataBlock.h"
#include "game/gameConnectionEvents.h"

#include "gameFuzzSetup.h"

int main(int argc, char** argv)
{
   if (argc < 2) return 1;
   gameFuzzInit();
   GameConnection* client = gameFuzzConnect();
   NetConnection* server = NetConnection::getLocalClientConnection();
   if (!client || !server) return 1;
   int written = 0;
   gameFuzzEachDataBlockClass([&](AbstractClassRep* rep) {
      SimDataBlock* block = dynamic_cast<SimDataBlock*>(rep->create());
      if (!block) return;
      if (!block->assignId() || !block->registerObject())
      {
         delete block;
         return;
      }
      static U8 buffer[8192];
      BitStream stream(buffer, sizeof(buffer));
      SimDataBlockEvent* event = new SimDataBlockEvent(block, 0, 1, 0);
      event->incRef();
      event->pack(server, &stream);
      event->decRef();
      const std::string path = std::string(argv[1]) + "/" + rep->getClassName() + ".bin";
      if (FILE* file = std::fopen(path.c_str(), "wb"))
      {
         std::fwrite(buffer, 1, stream.getPosition(), file);
         std::fclose(file);
         written++;
      }
      block->deleteObject();
   });
   std::printf("dataBlockSeeds: %d data-block classes\n", written);
   gameFuzzDisconnect();
   return written ? 0 : 1;
}
