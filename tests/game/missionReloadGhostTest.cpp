// A mission saved with MissionGroup.save, deleted and executed again while
// a local client stays connected, whether the client already holds its
// ghosts or is still loading the ghost-always list: once the packets have
// gone round, the client holds one ghost per server object, each of the
// same class, at the same place and with the same data block as before.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../console/folderSimTestFixture.h"
#include "shapeWriter.h"
#include "console/console.h"
#include "console/simBase.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/materialList.h"
#include "game/gameBase.h"
#include "game/gameProcess.h"
#include "game/shapeBase/shapeBase.h"
#include "interior/interiorRes.h"
#include "platform/platformFont.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "sim/netStringTable.h"
#include "shapes/tsShape.h"
#include "terrain/sky.h"
#include "terrain/terrData.h"

#include "gameTestObjects.h"

namespace
{
// Mission kinds this test leaves out of the ghosts, each with why.
//   Marker, Path    saved and executed with the mission, but ghosted only
//                   while the editor is on; paths reach clients as path events
//   InteriorMap     needs a map file and its textures; the interior stands for buildings
//   PathedInterior  needs a building file with a moving part
//   Precipitation   needs its drop textures; weather is not placed by the mission tests
const char* kMission = R"(
makeTestTerrain("world/hills", "world/grass");
datablock StaticShapeData(BoxData) { shapeFile = "world/box.dts"; };
datablock ItemData(BoxItem) { shapeFile = "world/box.dts"; };
datablock PlayerData(BoxPlayer) { shapeFile = "world/box.dts"; };
datablock TriggerData(GateData) { tickPeriodMS = 200; };
datablock MissionMarkerData(SpotData) { shapeFile = "world/box.dts"; };
datablock ParticleData(Puff) { textureName = "world/grass"; lifetimeMS = 500; };
datablock ParticleEmitterData(PuffEmitter) { particles = "Puff"; ejectionPeriodMS = 100; };
datablock ParticleEmitterNodeData(PuffNode) { timeMultiple = 1; };
datablock fxLightData(LampData) { Radius = 10; Brightness = 2; };

new SimGroup(MissionGroup)
{
   new TerrainBlock(Terrain) { terrainFile = "world/hills.ter"; squareSize = 8; };
   new Sky(MissionSky) { materialList = "world/sky.dml"; visibleDistance = 800; fogDistance = 500; };
   new Sun(MissionSun) { azimuth = 30; elevation = 50; color = "0.7 0.7 0.6 1"; };
   new WaterBlock(Lake) { position = "16 0 0"; scale = "48 48 5"; surfaceTexture = "world/water"; };
   new InteriorInstance(House) { interiorFile = "world/building.dif"; position = "-40 40 2"; rotation = "0 0 1 35"; };
   new StaticShape(Crate) { dataBlock = BoxData; position = "10 20 30"; rotation = "0 0 1 30"; scale = "2 3 4"; };
   new StaticShape(Crate2) { dataBlock = BoxData; position = "12 24 30"; };
   new Item(Pickup) { dataBlock = BoxItem; position = "-5 12 31"; rotation = "1 0 0 90"; static = true; };
   new Player(Runner) { dataBlock = BoxPlayer; position = "3 -7 0"; rotation = "0 0 1 90"; };
   new Trigger(Gate) { dataBlock = GateData; position = "20 20 30"; scale = "4 5 6"; polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1"; };
   new PhysicalZone(Wind) { position = "-20 5 30"; scale = "3 3 3"; velocityMod = 2; polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1"; };
   new SpawnSphere(Spot) { dataBlock = SpotData; position = "6 6 32"; radius = 7; };
   new MissionArea(Area) { area = "-128 -128 256 256"; flightCeiling = 300; };
   new SimGroup(Route)
   {
      new Path(Track)
      {
         new Marker(Knot0) { position = "0 30 35"; seqNum = 0; msToNext = 900; };
         new Marker(Knot1) { position = "30 30 35"; seqNum = 1; msToNext = 700; };
      };
   };
   new ParticleEmitterNode(Smoke) { dataBlock = PuffNode; emitter = PuffEmitter; position = "-10 -10 31"; velocity = 2; };
   new fxLight(Lamp) { dataBlock = LampData; position = "0 -20 36"; };
   new fxFoliageReplicator(Grass) { position = "15 -15 30"; FoliageFile = "world/grass.png"; FoliageCount = 5; OuterRadiusX = 8; OuterRadiusY = 6; };
   new AudioEmitter(Hum) { position = "-15 15 31"; volume = 0.5; is3D = true; };
};
new Player(Eye) { dataBlock = BoxPlayer; position = "0 0 0"; };
new Player(Walker) { dataBlock = BoxPlayer; position = "5 5 0"; };
)";

// The mission objects whose class is expected among the client's ghosts.
const char* const kGhostedClasses[] = {"TerrainBlock", "Sky", "Sun", "WaterBlock", "InteriorInstance", "StaticShape",
                                       "Item", "Player", "Trigger", "PhysicalZone", "SpawnSphere",
                                       "MissionArea", "ParticleEmitterNode", "fxLight",
                                       "fxFoliageReplicator", "AudioEmitter"};
} // namespace

class MissionReloadGhostTest : public FolderSimTest
{
protected:
   MissionReloadGhostTest() : FolderSimTest("missionReload") {}

   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   bool mOwnStrings = false;
   bool mOwnGraphs = false;

   void SetUp() override
   {
      FolderSimTest::SetUp();
      resetGameConnectionTestState();
      gResourceManager->registerExtension(".dts", constructTSShape);
      gResourceManager->registerExtension(".ter", constructTerrainFile);
      gResourceManager->registerExtension(".dif", constructInteriorResource);
      GBitmap::registerResourceTypes();
      TextureManager::create();
      TextureManager::setUploadsAllowed(false);
      TerrainBlock::consoleInit();
      MaterialList::registerResourceType();
      Sky::consoleInit();
      // The server scopes what its scene graph finds, as a game does.
      if (!gClientSceneGraph)
      {
         gClientSceneGraph = new SceneGraph(true);
         gClientSceneRoot = new SceneRoot;
         gClientSceneGraph->addObjectToScene(gClientSceneRoot);
         gServerSceneGraph = new SceneGraph(false);
         gServerSceneRoot = new SceneRoot;
         gServerSceneGraph->addObjectToScene(gServerSceneRoot);
         mOwnGraphs = true;
      }
      if (!gNetStringTable)
      {
         NetStringTable::create();
         mOwnStrings = true;
      }
      ShapeBase::consoleInit();
      std::filesystem::create_directories(mFolder / "world");
      const std::vector<U8> box = shapeWriter::write(shapeWriter::cubeShape(), 24);
      std::ofstream(mFolder / "world" / "box.dts", std::ios::binary)
          .write(reinterpret_cast<const char*>(box.data()), std::streamsize(box.size()));
      const char* source = std::getenv("KG_TEST_SOURCE_DIR");
      ASSERT_NE(source, nullptr) << "the demo's building and textures are read from KG_TEST_SOURCE_DIR";
      const std::filesystem::path sky = std::filesystem::path(source) / "tests/scripts/world.files/world";
      for (const char* name : {"sky.dml", "skyFace.png", "skyTop.png", "skyEnv.png"})
         std::filesystem::copy_file(sky / name, mFolder / "world" / name);
      const std::filesystem::path art = std::filesystem::path(source) / "demo/art/scene";
      for (const char* name : {"building.dif", "buildingDoor.png", "buildingRoof.png", "buildingWall.png",
                               "grass.png", "water.png"})
         std::filesystem::copy_file(art / name, mFolder / "world" / name);
   }

   void TearDown() override
   {
      deleteGameConnections();
      SimGroup* root = Sim::getRootGroup();
      while (root->size()) root->last()->deleteObject();
      deleteClientEmitters();
      gClientProcessList.reset();
      gServerProcessList.reset();
      TerrainBlock::sTerrainConvexList.deleteList();
      if (mOwnGraphs)
      {
         gClientSceneGraph->removeObjectFromScene(gClientSceneRoot);
         gServerSceneGraph->removeObjectFromScene(gServerSceneRoot);
         delete gClientSceneRoot;
         delete gServerSceneRoot;
         delete gClientSceneGraph;
         delete gServerSceneGraph;
         gClientSceneRoot = gServerSceneRoot = nullptr;
         gClientSceneGraph = gServerSceneGraph = nullptr;
      }
      if (mOwnStrings) NetStringTable::destroy();
      TextureManager::preDestroy();
      FolderSimTest::TearDown();
      TextureManager::destroy();
      destroyPlatformFonts();
   }

   // One line per object: class, place (for objects in the scene) and data
   // block, as the client would see it.
   static std::string describe(NetObject* object)
   {
      std::string line = object->getClassName();
      if (SceneObject* placed = dynamic_cast<SceneObject*>(object))
      {
         const Point3F at = placed->getTransform().getPosition();
         char text[96];
         std::snprintf(text, sizeof(text), " at %.2f %.2f %.2f", at.x, at.y, at.z);
         line += text;
      }
      if (GameBase* game = dynamic_cast<GameBase*>(object))
         line += std::string(" | ") + (game->getDataBlock() ? game->getDataBlock()->getName() : "no data block");
      return line;
   }

   std::multiset<std::string> clientGhosts()
   {
      std::multiset<std::string> ghosts;
      for (SimObject* member : *static_cast<SimSet*>(mClient))
         if (NetObject* ghost = dynamic_cast<NetObject*>(member))
            if (ghost->isGhost()) ghosts.insert(describe(ghost));
      return ghosts;
   }

   // The server's objects that go to clients, outside the connections;
   // each once, whatever sets hold it.
   static void serverObjects(SimSet* set, std::set<SimObject*>& seen, std::multiset<std::string>& found)
   {
      for (SimObject* member : *set)
      {
         if (dynamic_cast<NetConnection*>(member) || !seen.insert(member).second) continue;
         if (NetObject* object = dynamic_cast<NetObject*>(member))
            if (object->isGhostable() && !object->isGhost()) found.insert(describe(object));
         if (SimSet* child = dynamic_cast<SimSet*>(member)) serverObjects(child, seen, found);
      }
   }

   static std::multiset<std::string> serverNow()
   {
      std::multiset<std::string> found;
      std::set<SimObject*> seen;
      serverObjects(Sim::getRootGroup(), seen, found);
      return found;
   }

   static std::string listed(const std::multiset<std::string>& lines)
   {
      std::string text;
      for (const std::string& line : lines) text += "  " + line + "\n";
      return text;
   }

   void exchange(int count) { exchangePackets(mServer, mClient, count); }
};

namespace
{
struct ReloadCase
{
   const char* name;
   // Packet rounds between the start of ghosting and the save; -1 for
   // until the client holds every object.
   int roundsBefore;
};

// The reload comes once the client has its ghosts, while the ghost-always
// list is still on its way, and after the list's first packet.
const ReloadCase kReloads[] = {
    {"after the client has its ghosts", -1},
    {"before any packet", 0},
    {"after the first packets", 1},
};
} // namespace

TEST_F(MissionReloadGhostTest, SavedMissionExecutedAgainGivesTheClientTheSameGhosts)
{
   for (const ReloadCase& reload : kReloads)
   {
      SCOPED_TRACE(reload.name);
      Con::evaluate(kMission);
      ASSERT_NE(Sim::findObject("MissionGroup"), nullptr);
      std::multiset<std::string> mission = serverNow();
      for (const char* className : kGhostedClasses)
      {
         bool found = false;
         for (const std::string& line : mission) found |= line.rfind(std::string(className), 0) == 0;
         EXPECT_TRUE(found) << className << " missing from the mission:\n" << listed(mission);
      }

      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      ASSERT_STREQ(Con::executef(mServer, 2, "setControlObject", "Eye"), "1");
      mServer->activateGhosting();
      std::multiset<std::string> before;
      if (reload.roundsBefore < 0)
      {
         exchange(24);
         before = clientGhosts();
         EXPECT_EQ(before, mission) << "client:\n" << listed(before) << "server:\n" << listed(mission);
      }
      else
         exchange(reload.roundsBefore);
      // The walker, standing on the terrain, collects the terrain's pieces.
      gServerProcessList.advanceServerTime(4 * ProcessList::TickMs);

      ASSERT_STREQ(Con::evaluate("return MissionGroup.save(\"saved/m.mis\");"), "1");
      Con::evaluate("MissionGroup.delete();");
      // Its ticks must not reach the removed terrain's pieces.
      gServerProcessList.advanceServerTime(4 * ProcessList::TickMs);
      if (reload.roundsBefore < 0)
      {
         exchange(8);
         const std::multiset<std::string> gone = clientGhosts();
         EXPECT_EQ(gone.size(), 2u) << "only the eye and the walker stay while the mission is gone:\n" << listed(gone);
      }
      Con::evaluate("exec(\"saved/m.mis\");");
      ASSERT_NE(Sim::findObject("MissionGroup"), nullptr);
      // It fell while there was no ground: back on its spot.
      Con::evaluate("Walker.setTransform(\"5 5 0 1 0 0 0\"); Walker.setVelocity(\"0 0 0\");");
      mission = serverNow();
      exchange(24);
      const std::multiset<std::string> after = clientGhosts();
      EXPECT_EQ(after, mission) << "client:\n" << listed(after) << "server:\n" << listed(mission);
      if (reload.roundsBefore < 0)
      {
         EXPECT_EQ(after, before);
      }
      EXPECT_STREQ(NetConnection::getLastError(), "");
      EXPECT_TRUE(mClient);

      deleteGameConnections();
      Con::evaluate("MissionGroup.delete(); Eye.delete(); Walker.delete();");
      exchange(0);
   }
}
