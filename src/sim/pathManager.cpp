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
