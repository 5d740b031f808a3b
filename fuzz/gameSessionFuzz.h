#ifndef FUZZ_GAMESESSIONFUZZ_H
#define FUZZ_GAMESESSIONFUZZ_H

// A game session for the readers of the game connection: the test shapes
// written to a scratch folder, one data block of every class whose defaults
// load (preloaded), and on the server one object of each kind a client is
// sent, each in scope on every connection. gameSessionConnect makes a local
// pair and runs it until the client holds a ghost of every object, with the
// player as its control object and the camera as its camera.
//
// The client and the server share this process, so the client's ghosts find
// the server's data blocks by id, as they find the blocks a remote server has
// sent.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/simDataBlock.h"
#include "core/bitStream.h"
#include "game/gameProcess.h"
#include "game/shapeBase/shapeBase.h"
#include "platform/platform.h"
#include "platform/platformFont.h"
#include "shapes/tsShape.h"

#include "fuzzFlags.h"
#include "gameFuzzSetup.h"
#include "player/playerTestShape.h"
#include "vehicles/carShape.h"

// Ghosts make fonts when their block names one: the system font library
// keeps a little of its configuration for good when it first loads it, which
// is not a leak of an input. (One translation unit per program includes this.)
extern "C" const char* __lsan_default_suppressions()
{
   return "leak:libfontconfig.so\n";
}

// The sanitizer keeps freed memory unused for a while to catch reads of it;
// its default 256 MB, over a session of about 33 MB that frees and makes
// ghosts and packets on every input, took these targets to 580-760 MB. 64 MB
// holds the freed memory of many inputs and keeps a run within the
// -rss_limit_mb=512 the README gives. ASAN_OPTIONS overrides it. For the
// libFuzzer build (fuzz/build.sh, clang); the engine's gcc sanitizer build
// has defaults of its own (posixSanitizerOptions.cpp), and its replayers read
// each seed once.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
   return "quarantine_size_mb=64";
}
#endif

// Every input of these targets runs game code (ticks, data blocks, ghosts)
// that touches thousands of coverage features; libFuzzer's rare-feature
// schedule (-entropic) looks each one up after every run, which took half
// the time of a run and left a quarter to the input. Without it the targets
// run four times the inputs and reach as far.
inline void gameSessionFuzzFlags(int* argc, char*** argv)
{
   fuzzDefaultFlag(argc, argv, "-entropic=0");
}

// The server objects, in the order the seeds and the fuzz inputs index them.
inline const std::vector<std::string>& gameSessionClasses()
{
   static const std::vector<std::string> classes = {
       "Player",        "Camera",      "WheeledVehicle", "FlyingVehicle", "HoverVehicle",
       "Item",          "StaticShape", "Turret",         "AdvancedCamera", "PathCamera",
       "Projectile",    "Precipitation", "Trigger",      "PhysicalZone",
       "ParticleEmitterNode", "MissionMarker", "fxLight", "SplineBeam",    "AudioEmitter"};
   return classes;
}

inline std::vector<SimObjectPtr<NetObject>>& gameSessionServerObjects()
{
   // Never destroyed: its pointers outlive Sim at exit.
   static std::vector<SimObjectPtr<NetObject>>* objects = new std::vector<SimObjectPtr<NetObject>>;
   return *objects;
}

// At exit: the objects, blocks and scripts go, so the leak checker sees
// only what a reader lost.
inline void gameSessionShutdown()
{
   static bool done = false;
   if (done) return;
   done = true;
   gameFuzzDisconnect();
   Sim::shutdown();
   Con::shutdown();
   destroyPlatformFonts();
}

// Once per process; folder takes the shapes.
inline void gameSessionInit(const std::filesystem::path& folder)
{
   gameFuzzInit();
   ShapeBase::consoleInit();
   std::filesystem::create_directories(folder);
   // Resource names are relative to the current folder: the shapes are
   // loaded from there while the blocks preload, then the folder given by
   // the caller (paths of corpora) is current again.
   const std::string caller = Platform::getCurrentDirectory();
   Platform::setCurrentDirectory(folder.string().c_str());
   playerTestShape::write(folder / "player.dts");
   {
      const std::vector<U8> car = shapeWriter::write(vehicleTest::carShape(), 24);
      std::FILE* file = std::fopen((folder / "car.dts").string().c_str(), "wb");
      if (file)
      {
         std::fwrite(car.data(), 1, car.size(), file);
         std::fclose(file);
      }
   }
   gResourceManager->registerExtension(".dts", constructTSShape);
   gResourceManager->addPath(folder.string().c_str());

   // The script side a game has, so no callback prints a warning per input.
   Con::evaluate("function onGhostAlwaysStarted(%count) {} function onGhostAlwaysObjectReceived() {}"
                 "function onDataBlockObjectReceived(%index, %total) {}"
                 "function GameConnection::initialControlSet(%this) {}"
                 "function GameConnection::onConnectionError(%this, %text) {}"
                 "function GameConnection::onConnectionAccepted(%this) {}"
                 "function GameConnection::onConnect(%this) {} function demoPlaybackComplete() {}");

   // The blocks the objects use, with shapes; then a default block of every
   // other class.
   const char* const blocks[] = {
       "datablock PlayerData(FuzzPlayerData) { shapeFile = \"player.dts\"; };",
       "datablock CameraData(FuzzCameraData) { fuzz = 1; };",
       "datablock WheeledVehicleTire(FuzzTire) { radius = 0.5; };",
       "datablock WheeledVehicleSpring(FuzzSpring) { length = 0.5; force = 3000; };",
       "datablock WheeledVehicleData(FuzzCarData) { shapeFile = \"car.dts\"; mass = 100; maxSteeringAngle = 0.5; };",
       "datablock FlyingVehicleData(FuzzFlyerData) { shapeFile = \"car.dts\"; mass = 100; };",
       "datablock HoverVehicleData(FuzzHoverData) { shapeFile = \"car.dts\"; mass = 100; dragForce = 1; };",
       "datablock ItemData(FuzzItemData) { shapeFile = \"player.dts\"; };",
       "datablock StaticShapeData(FuzzStaticData) { shapeFile = \"car.dts\"; };",
       "datablock TurretData(FuzzTurretData) { shapeFile = \"car.dts\"; };",
       "datablock AdvancedCameraData(FuzzAdvancedCameraData) { fuzz = 1; };",
       "datablock PathCameraData(FuzzPathCameraData) { fuzz = 1; };",
       "datablock ProjectileData(FuzzProjectileData) { projectileShapeName = \"player.dts\"; };",
       "datablock PrecipitationData(FuzzRainData) { fuzz = 1; };",
       "datablock TriggerData(FuzzTriggerData) { fuzz = 1; };",
       "datablock ParticleData(FuzzParticle) { fuzz = 1; };",
       "datablock ParticleEmitterData(FuzzEmitter) { particles = FuzzParticle; };",
       "datablock ParticleEmitterNodeData(FuzzEmitterNodeData) { fuzz = 1; };",
       "datablock MissionMarkerData(FuzzMarkerData) { fuzz = 1; };",
       "datablock fxLightData(FuzzLightData) { fuzz = 1; };",
       "datablock SplineBeamData(FuzzBeamData) { fuzz = 1; };",
   };
   for (const char* block : blocks)
      Con::evaluate(block);
   gameFuzzEachDataBlockClass([](AbstractClassRep* rep) {
      for (SimObject* object : *Sim::getDataBlockGroup())
         if (object->getClassRep() == rep) return;
      SimDataBlock* block = dynamic_cast<SimDataBlock*>(rep->create());
      if (!block) return;
      if (!block->assignId() || !block->registerObject())
      {
         delete block;
         return;
      }
      // A block whose defaults do not load is left out: a client would
      // refuse it, and with it every demo that carries it.
      char error[SimDataBlock::PreloadErrorBufferSize] = "";
      if (!block->preload(true, error)) block->deleteObject();
   });

   // Objects whose defaults do not add are left out; the seed program says
   // which were made.
   const char* const makers[] = {
       "new Player() { dataBlock = FuzzPlayerData; position = \"0 0 10\"; };",
       "new Camera() { dataBlock = FuzzCameraData; position = \"0 -5 12\"; };",
       "new WheeledVehicle() { dataBlock = FuzzCarData; position = \"5 0 10\"; };",
       "new FlyingVehicle() { dataBlock = FuzzFlyerData; position = \"10 0 10\"; };",
       "new HoverVehicle() { dataBlock = FuzzHoverData; position = \"15 0 10\"; };",
       "new Item() { dataBlock = FuzzItemData; position = \"0 5 10\"; static = false; rotate = true; };",
       "new StaticShape() { dataBlock = FuzzStaticData; position = \"0 10 10\"; };",
       "new Turret() { dataBlock = FuzzTurretData; position = \"0 15 10\"; };",
       "new AdvancedCamera() { dataBlock = FuzzAdvancedCameraData; position = \"0 -10 12\"; };",
       "new PathCamera() { dataBlock = FuzzPathCameraData; position = \"0 -15 12\"; };",
       "new Projectile() { dataBlock = FuzzProjectileData; initialPosition = \"0 0 20\";"
       " initialVelocity = \"0 10 0\"; };",
       "new Precipitation() { dataBlock = FuzzRainData; numDrops = 16; };",
       "new Trigger() { dataBlock = FuzzTriggerData; position = \"-5 0 10\";"
       " polyhedron = \"0 0 0 1 0 0 0 -1 0 0 0 1\"; };",
       "new PhysicalZone() { position = \"-10 0 10\"; polyhedron = \"0 0 0 1 0 0 0 -1 0 0 0 1\"; };",
       "new ParticleEmitterNode() { dataBlock = FuzzEmitterNodeData; emitter = FuzzEmitter;"
       " position = \"-20 0 10\"; };",
       "new MissionMarker() { dataBlock = FuzzMarkerData; position = \"-25 0 10\"; };",
       "new fxLight() { dataBlock = FuzzLightData; position = \"-30 0 10\"; };",
       "new SplineBeam() { dataBlock = FuzzBeamData; position = \"-35 0 10\"; };",
       "new AudioEmitter() { position = \"-40 0 10\"; };",
   };
   for (const char* maker : makers)
   {
      Con::evaluate((std::string("$GameSessionObject = ") + maker).c_str());
      const S32 id = Con::getIntVariable("$GameSessionObject", 0);
      NetObject* object = dynamic_cast<NetObject*>(Sim::findObject(id));
      if (!object) continue;
      // The cameras are ghosted only to the client they serve: here to all.
      object->setNetFlags(NetObject::Ghostable);
      object->setScopeAlways();
      Sim::getRootGroup()->addObject(object);
      gameSessionServerObjects().push_back(object);
   }
   Platform::setCurrentDirectory(caller.c_str());
   // Last, so it runs before the engine's pools made above are destroyed.
   std::atexit(gameSessionShutdown);
}

// The first server object of the class named, or null.
inline NetObject* gameSessionServerObject(const std::string& className)
{
   for (const SimObjectPtr<NetObject>& object : gameSessionServerObjects())
      if (object && className == object->getClassName()) return object;
   return nullptr;
}

struct GameSession
{
   SimObjectPtr<GameConnection> client;
   SimObjectPtr<GameConnection> server;
   // The client's ghost of each server object (null where none came).
   std::vector<SimObjectPtr<NetObject>> ghosts;
};

// Connects client (new, not registered) to a new server half and runs the
// pair until every object is ghosted (at most 64 exchanges); the client
// records a demo from the start when demoFile is given. False, with nothing
// left, when the pair does not connect.
inline bool gameSessionConnect(GameSession& session, GameConnection* client, const char* demoFile = nullptr)
{
   session.client = nullptr;
   session.server = nullptr;
   session.ghosts.clear();
   if (!client->registerObject())
   {
      delete client;
      return false;
   }
   if (client->connectLocal()[0]) return false;
   session.client = client;
   GameConnection* const serverHalf = dynamic_cast<GameConnection*>(NetConnection::getLocalClientConnection());
   if (demoFile) client->startDemoRecord(demoFile);
   session.server = serverHalf;
   if (!serverHalf)
   {
      gameFuzzDisconnect();
      return false;
   }
   // As a game does, the control and camera objects are set once the
   // client holds every ghost.
   session.server->activateGhosting();
   const U32 wanted = U32(gameSessionServerObjects().size());
   for (int round = 0; round < 64 && session.client->getGhostsActive() < wanted; round++)
   {
      session.server->checkPacketSend(true);
      session.client->checkPacketSend(true);
   }
   session.server->setControlObject(dynamic_cast<ShapeBase*>(gameSessionServerObject("Player")));
   session.server->setCameraObject(dynamic_cast<ShapeBase*>(gameSessionServerObject("Camera")));
   for (int round = 0; round < 4; round++)
   {
      session.server->checkPacketSend(true);
      session.client->checkPacketSend(true);
   }
   for (const std::string& name : gameSessionClasses())
   {
      NetObject* server = gameSessionServerObject(name);
      NetObject* ghost = nullptr;
      const S32 index = server ? session.server->getGhostIndex(server) : -1;
      if (index >= 0) ghost = session.client->resolveGhost(index);
      session.ghosts.push_back(ghost);
   }
   return true;
}

// The process's session, kept from one input to the next (connecting and
// ghosting take far longer than reading an input) and made anew only when
// an input broke it: a connection gone or a ghost deleted. A reader's error
// alone does not: the target stops reading that input and clears the error,
// and the next input goes on with the same session, so bad records cost no
// reconnection.
inline GameSession* gameSessionShared()
{
   static GameSession* session = new GameSession;
   static size_t ghosts = 0;
   static bool connected = false;
   size_t alive = 0;
   for (const SimObjectPtr<NetObject>& ghost : session->ghosts)
      alive += ghost ? 1 : 0;
   if (connected && session->client && session->server && alive == ghosts) return session;
   gameFuzzDisconnect();
   connected = gameSessionConnect(*session, new GameConnection);
   if (!connected) return nullptr;
   ghosts = 0;
   for (const SimObjectPtr<NetObject>& ghost : session->ghosts)
      ghosts += ghost ? 1 : 0;
   return session;
}

// Connects the shared session and runs one client tick, in the fuzzer's
// initialisation: what the engine and its libraries set up once on first use
// (font configuration, pools) is not taken for an input's leak. The shutdown
// is registered again afterwards, so that it runs before the pools made on
// first use here are destroyed (exit handlers run in reverse order) even when
// the run ends before its first input: a missing corpus folder or path.
inline void gameSessionWarmUp()
{
   if (gameSessionShared()) gClientProcessList.advanceClientTime(32);
   std::atexit(gameSessionShutdown);
}

// After each input: the shutdown is registered again after the first, so it
// runs before the pools the engine made lazily while reading it are
// destroyed (exit handlers run in reverse order).
inline void gameSessionInputDone()
{
   static bool registered = false;
   if (registered) return;
   registered = true;
   std::atexit(gameSessionShutdown);
}

// The next record of an input, [tag][length, 2 bytes little-endian][length
// bytes], from at on: false at the end. bytes gets an exact-size copy (and one
// zero after it, outside the length), so the sanitizer sees any byte read past
// the record.
inline bool gameSessionNextRecord(const uint8_t* data, size_t size, size_t& at, U8& tag, std::vector<U8>& bytes)
{
   if (at + 3 > size) return false;
   tag = data[at];
   size_t length = size_t(data[at + 1]) | (size_t(data[at + 2]) << 8);
   at += 3;
   if (length > size - at) length = size - at;
   bytes.assign(data + at, data + at + length);
   at += length;
   bytes.push_back(0);
   return true;
}

// The unread bits of stream from its position on, byte-aligned.
inline std::vector<U8> gameSessionRestOf(BitStream* stream)
{
   const S32 start = stream->getCurPos();
   const S32 bits = S32(stream->getStreamSize()) * 8 - start;
   std::vector<U8> bytes(size_t(bits > 0 ? (bits + 7) / 8 : 0) + 1, 0);
   if (bits > 0) stream->readBits(bits, bytes.data());
   stream->setCurPos(U32(start));
   bytes.pop_back();
   return bytes;
}

#endif
