#ifndef SIM_PATHMANAGER_H
#define SIM_PATHMANAGER_H

// Paths followed by moving objects; one for the server and one for the client.
class PathManager
{
public:
   // isClient: 0 for the servers manager, 1 for the clients.
   explicit PathManager(bool isClient);
   ~PathManager();

private:
   bool mIsClient;
};

extern PathManager* gServerPathManager;
extern PathManager* gClientPathManager;

#endif
