// Fuzz target: demo playback on a client game connection: the file's start
// block (every data block, view state, moves, "demo" fields, the ghosts
// already there, the control and camera objects' packet data), then its
// blocks tick by tick (received packets, moves, send points) until the
// recording ends or 2,000 ticks ran.
//
// Input: a demo file as NetConnection::startDemoRecord writes it. Seeds: the
// client's recording of a local game session (gameSessionSeeds.cpp), whose
// data blocks this process holds too (gameSessionFuzz.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "platform/platformTime.h"

#include "gameSessionFuzz.h"

namespace
{
std::string gDemoFile;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
   gameSessionFuzzFlags(argc, argv);
   // The input is written outside the resource folders, so it is read from
   // disk every time, never from what the resource manager holds.
   const std::filesystem::path temp = std::filesystem::temp_directory_path();
   gameSessionInit(temp / "kgDemoPlaybackFuzz");
   gameSessionWarmUp();
   gameFuzzDisconnect();
   std::filesystem::create_directories(temp / "kgDemoPlaybackFuzzInput");
   gDemoFile = (temp / "kgDemoPlaybackFuzzInput" / "input.dem").string();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   std::FILE* file = std::fopen(gDemoFile.c_str(), "wb");
   if (!file) return 0;
   std::fwrite(data, 1, size, file);
   std::fclose(file);

   GameConnection* player = new GameConnection;
   if (!player->registerObject())
   {
      delete player;
      return 0;
   }
   SimObjectPtr<GameConnection> connection = player;
   if (player->playDemo(gDemoFile.c_str()))
      for (int tick = 0; tick < 2000 && connection; tick++)
      {
         Platform::advanceVirtualTime(32);
         gClientProcessList.advanceClientTime(32);
         Sim::advanceTime(32);
      }
   gameFuzzDisconnect();
   gameSessionInputDone();
   return 0;
}
