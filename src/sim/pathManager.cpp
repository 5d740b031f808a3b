// Seam: the scene and collision subsystem fills this in; until then it does nothing.

#include "sim/pathManager.h"

PathManager* gServerPathManager = nullptr;
PathManager* gClientPathManager = nullptr;

PathManager::PathManager(bool isClient)
   : mIsClient(isClient)
{
}

PathManager::~PathManager()
{
}

void PathManager::sendAllPaths(NetConnection*)
{
}

void PathManager::writeDemoState(BitStream*)
{
}

void PathManager::readDemoState(BitStream*)
{
}
