// Writes the seeds of the game connection's fuzz targets from a local game
// session (gameSessionFuzz.h), all made by the program's own writers:
//  corpus-gamePackets: the game data of the packets both halves received, as
//    records for gameConnectionReadPacketFuzz, the connect request and accept,
//    and every control object's packet data;
//  corpus-ghostUpdates: every object's ghost update, full and partial, as
//    records for unpackUpdateFuzz;
//  corpus-demos: the client's demo recording of the session.
// Usage: gameSessionSeeds <corpus folder>

#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "platform/platformTime.h"
#include "sim/netEvent.h"
#include "sim/netGhost.h"

#include "gameSessionFuzz.h"

namespace
{
typedef std::vector<U8> Bytes;

// Records captured by the connection below: [side][length, 2 bytes][bytes].
Bytes gCaptured;
bool gCapturing = false;

void addRecord(Bytes& out, U8 kind, const Bytes& bytes)
{
   out.push_back(kind);
   out.push_back(U8(bytes.size() & 0xFF));
   out.push_back(U8(bytes.size() >> 8));
   out.insert(out.end(), bytes.begin(), bytes.end());
}

// A game connection that keeps the game data of every packet it reads.
class SeedGameConnection : public GameConnection
{
   typedef GameConnection Parent;

public:
   DeclareConsoleClass(SeedGameConnection);
   void readPacket(BitStream* stream) override
   {
      if (gCapturing) addRecord(gCaptured, isConnectionToServer() ? 0 : 1, gameSessionRestOf(stream));
      Parent::readPacket(stream);
   }
};

bool save(const std::filesystem::path& path, const Bytes& bytes)
{
   std::FILE* file = std::fopen(path.string().c_str(), "wb");
   if (!file) return false;
   if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
   std::fclose(file);
   return true;
}

Bytes written(const std::function<void(BitStream*)>& write)
{
   static U8 buffer[8192];
   BitStream stream(buffer, sizeof(buffer));
   write(&stream);
   return Bytes(buffer, buffer + stream.getPosition());
}

void exchange(GameSession& session, int rounds)
{
   for (int i = 0; i < rounds && session.client && session.server; i++)
   {
      Platform::advanceVirtualTime(32);
      gClientProcessList.advanceClientTime(32);
      session.server->checkPacketSend(true);
      session.client->checkPacketSend(true);
   }
}
} // namespace

ImplementConsoleClass(SeedGameConnection);

void printConsole(S32 level, const char* text)
{
   if (level >= 0) std::fprintf(stderr, "%s\n", text);
}

int main(int argc, char** argv)
{
   if (argc < 2) return 1;
   // Warnings and errors show what the session could not make.
   Con::addConsumer(printConsole);
   const std::filesystem::path out = std::filesystem::absolute(argv[1]);
   const std::filesystem::path packets = out / "corpus-gamePackets";
   const std::filesystem::path updates = out / "corpus-ghostUpdates";
   const std::filesystem::path demos = out / "corpus-demos";
   for (const auto& folder : {packets, updates, demos})
      std::filesystem::create_directories(folder);
   gameSessionInit(std::filesystem::temp_directory_path() / "kgGameSessionSeeds");
   NetConnection::registerRemoteCreatable(SeedGameConnection::getStaticClassRep());

   GameSession session;
   const std::string demo = (demos / "session.dem").string();
   gCapturing = true;
   if (!gameSessionConnect(session, new SeedGameConnection, demo.c_str())) return 1;
   gCapturing = false;
   std::printf("gameSessionSeeds: %zu objects, %u ghosts:", gameSessionServerObjects().size(),
               session.client->getGhostsActive());
   for (size_t i = 0; i < session.ghosts.size(); i++)
      if (gameSessionServerObject(gameSessionClasses()[i]))
         std::printf(" %s%s", gameSessionClasses()[i].c_str(), session.ghosts[i] ? "" : " (no ghost)");
   std::printf("\n");
   save(packets / "ghosting.bin", gCaptured);

   // The game as it goes on: moves both ways, the screen flashes, the field
   // of view, first person and a change of control object.
   gCaptured.clear();
   gCapturing = true;
   Con::setFloatVariable("mvForwardAction", 1);
   Con::setFloatVariable("mvYaw", 0.1f);
   exchange(session, 6);
   if (ShapeBase* player = dynamic_cast<ShapeBase*>(gameSessionServerObject("Player")))
   {
      player->setDamageFlash(0.5f);
      player->setWhiteOut(0.75f);
   }
   session.client->setControlCameraFov(70);
   session.server->setFirstPerson(false);
   exchange(session, 4);
   for (const char* name : {"WheeledVehicle", "AdvancedCamera", "PathCamera", "FlyingVehicle", "Turret", "Camera"})
      if (ShapeBase* control = dynamic_cast<ShapeBase*>(gameSessionServerObject(name)))
      {
         session.server->setControlObject(control);
         exchange(session, 3);
      }
   gCapturing = false;
   Con::setFloatVariable("mvForwardAction", 0);
   Con::setFloatVariable("mvYaw", 0);
   save(packets / "playing.bin", gCaptured);
   if (session.client) session.client->stopDemoRecord();

   // The connect request with arguments and its answer.
   GameConnection* asking = new GameConnection;
   const char* args[] = {"Runner", "blue"};
   asking->setConnectArgs(2, args);
   Bytes handshake;
   addRecord(handshake, 2, written([&](BitStream* s) { asking->writeConnectRequest(s); }));
   delete asking;
   if (session.server)
      addRecord(handshake, 3, written([&](BitStream* s) { session.server->writeConnectAccept(s); }));
   save(packets / "handshake.bin", handshake);

   // Every control object's packet data, after a byte naming its class.
   const std::vector<std::string>& classes = gameSessionClasses();
   Bytes control;
   for (size_t i = 0; i < classes.size(); i++)
   {
      ShapeBase* shape = dynamic_cast<ShapeBase*>(gameSessionServerObject(classes[i]));
      if (!shape || !session.server) continue;
      Bytes record(1, U8(i));
      const Bytes data = written([&](BitStream* s) { shape->writePacketData(session.server, s); });
      record.insert(record.end(), data.begin(), data.end());
      addRecord(control, 4, record);
   }
   save(packets / "controlData.bin", control);

   // Every object's ghost update: all of its state, and all but the first
   // update's bit.
   int updateCount = 0;
   for (size_t i = 0; i < classes.size(); i++)
   {
      NetObject* object = gameSessionServerObject(classes[i]);
      if (!object || !session.server) continue;
      Bytes both;
      addRecord(both, U8(i), written([&](BitStream* s) { object->packUpdate(session.server, 0xFFFFFFFF, s); }));
      addRecord(both, U8(i), written([&](BitStream* s) { object->packUpdate(session.server, 0xFFFFFFFE, s); }));
      save(updates / (classes[i] + ".bin"), both);
      updateCount++;
   }
   std::printf("gameSessionSeeds: %d classes' updates\n", updateCount);

   // A ghost refused after its update mounted it on a live ghost: two
   // ghost-always objects under one ordered sequence number far from the
   // next (the second is a repeat and is deleted unregistered), each a shape
   // whose state mounts it on the camera's ghost; then the end of ghosting,
   // which deletes the camera's ghost.
   ShapeBase* mount = dynamic_cast<ShapeBase*>(gameSessionServerObject("Camera"));
   ShapeBase* rider = dynamic_cast<ShapeBase*>(gameSessionServerObject("StaticShape"));
   if (mount && rider && session.server && session.client)
   {
      mount->mountObject(rider, 0);
      const U32 group = session.server->getNetClassGroup();
      const auto writeGameData = [&](BitStream* s)
      {
         s->writeInt(S32(session.client->getLastMoveAck()), 32);
         for (int flag = 0; flag < 5; flag++) // flash, control, camera, first person, field of view
            s->writeFlag(false);
      };
      const auto writeClass = [&](BitStream* s, NetEvent* event)
      {
         s->writeClassId(U32(event->getClassRep()->getClassId(group)), AbstractClassRep::NetClassTypeEvent, group);
      };
      Bytes refused;
      addRecord(refused, 0, written([&](BitStream* s) {
         writeGameData(s);
         s->writeFlag(false); // no unordered events
         for (int copy = 0; copy < 2; copy++)
         {
            GhostAlwaysObjectEvent event(rider->getId(), 4000);
            s->writeFlag(true);
            s->writeFlag(false);
            s->writeInt(100, 7);
            writeClass(s, &event);
            event.pack(session.server, s);
         }
         s->writeFlag(false);
         s->writeFlag(false); // no ghost updates
      }));
      addRecord(refused, 0, written([&](BitStream* s) {
         writeGameData(s);
         ConnectionMessageEvent message(session.server->getGhostingSequence(), NetConnection::GhostingEnd, 0);
         s->writeFlag(true);
         writeClass(s, &message);
         message.pack(session.server, s);
         s->writeFlag(false);
         s->writeFlag(false);
         s->writeFlag(false);
      }));
      save(packets / "refusedGhost.bin", refused);
      rider->unmount();
   }
   gameFuzzDisconnect();
   return updateCount ? 0 : 1;
}
