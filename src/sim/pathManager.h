#ifndef SIM_PATHMANAGER_H
#define SIM_PATHMANAGER_H

class BitStream;
class NetConnection;

// Paths followed by moving objects; one for the server and one for the client.
class PathManager
{
public:
   // isClient: 0 for the servers manager, 1 for the clients.
   explicit PathManager(bool isClient);
   ~PathManager();

   // Sends every mission path to one connection.
   void sendAllPaths(NetConnection* connection);
   // The client store's paths in a demo start block.
   void writeDemoState(BitStream* stream);
   void readDemoState(BitStream* stream);

private:
   bool mIsClient;
};

extern PathManager* gServerPathManager;
extern PathManager* gClientPathManager;

#endif
