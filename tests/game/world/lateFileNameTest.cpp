// File names set on a server object after it was added: every client copy
// made later loads the name it is sent and fails to add (ending its
// connection) on one it cannot load. The server keeps the last name it could
// load itself and says so; a good late name reaches new clients.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../console/folderSimTestFixture.h"
#include "../../interior/buildingFiles.h"
#include "shapeWriter.h"
#include "console/console.h"
#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "game/gameProcess.h"
#include "game/world/tsStatic.h"
#include "interior/interiorInstance.h"
#include "interior/interiorMap.h"
#include "interior/interiorMapRes.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "shapes/tsShape.h"
#include "sim/netStringTable.h"
#include "terrain/sky.h"
#include "terrain/terrData.h"

#include "../gameTestObjects.h"

namespace
{
struct LateNameCase
{
   const char* className;
   const char* setup; // the other fields the object is made with
   const char* field;
   const char* first;  // loads; the object is made with it
   const char* second; // loads too; set late, it must reach new clients
   // Names no client could load: each is set late and must be refused.
   std::vector<std::string> bad;
   const char* index = nullptr; // of an array field
};
} // namespace

class LateFileNameTest : public FolderSimTest
{
protected:
   LateFileNameTest() : FolderSimTest("lateNames") {}

   bool mOwnStrings = false;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   SceneGraph* mSavedClient = nullptr;
   SceneGraph* mSavedServer = nullptr;
   SceneRoot* mClientRoot = nullptr;

   void SetUp() override
   {
      FolderSimTest::SetUp();
      resetGameConnectionTestState();
      GBitmap::registerResourceTypes();
      gResourceManager->registerExtension(".dts", constructTSShape);
      gResourceManager->registerExtension(".dif", constructInteriorResource);
      gResourceManager->registerExtension(".ter", constructTerrainFile);
      gResourceManager->registerExtension(".map", constructInteriorMapResource);
      TextureManager::create();
      TextureManager::setUploadsAllowed(false);
      InteriorInstance::consoleInit();
      Sky::consoleInit();
      TerrainBlock::consoleInit();
      if (!gNetStringTable)
      {
         NetStringTable::create();
         mOwnStrings = true;
      }
      mSavedClient = gClientSceneGraph;
      mSavedServer = gServerSceneGraph;
      gClientSceneGraph = new SceneGraph(true);
      gServerSceneGraph = new SceneGraph(false);
      mClientRoot = new SceneRoot;
      gClientSceneGraph->addObjectToScene(mClientRoot);

      const std::vector<U8> shape = shapeWriter::write(shapeWriter::cubeShape(), 24);
      writeBytes("shapes/rock.dts", shape);
      writeBytes("shapes/stone.dts", shape);

      // The textures the shape and the building name: a client drawing
      // them fails to add a building without its textures.
      writeSolid("shapes/cubeSkin.png");
      writeSolid("art/stone.png");
      writeSolid("art/wood.png");
      writeBytes("art/rooms.dif", interiorWriter::write(buildingFiles::building()));
      // Another file (its CRC differs): one room fewer.
      interiorWriter::File shed = buildingFiles::building();
      Interior& level = *shed.levels[0].level;
      level.zones.setSize(1);
      level.portals.clear();
      level.zonePortalList.clear();
      level.bspNodes.clear();
      level.zones[0].portalCount = 0;
      writeBytes("art/shed.dif", interiorWriter::write(shed));
      // A building with a second moving part.
      interiorWriter::File doors = buildingFiles::building();
      doors.subLevels.push_back(interiorWriter::emptyLevel());
      writeBytes("art/doors.dif", interiorWriter::write(doors));

      // Two brush maps: a cube and a slab.
      const std::string cube = "{\n\"classname\" \"worldspawn\"\n{\n"
                               "( 1 0 2 ) ( 0 0 2 ) ( 0 1 2 ) stone 0 0 0 1 1\n"
                               "( 0 1 0 ) ( 0 0 0 ) ( 1 0 0 ) stone 0 0 0 1 1\n"
                               "( 2 1 0 ) ( 2 0 0 ) ( 2 0 1 ) stone 0 0 0 1 1\n"
                               "( 0 0 1 ) ( 0 0 0 ) ( 0 1 0 ) stone 0 0 0 1 1\n"
                               "( 0 2 1 ) ( 0 2 0 ) ( 1 2 0 ) stone 0 0 0 1 1\n"
                               "( 1 0 0 ) ( 0 0 0 ) ( 0 0 1 ) stone 0 0 0 1 1\n}\n}\n";
      writeText("art/cube.map", cube);
      std::string slab = cube;
      slab.replace(slab.find("( 1 0 2 ) ( 0 0 2 ) ( 0 1 2 )"), 29, "( 1 0 1 ) ( 0 0 1 ) ( 0 1 1 )");
      writeText("art/slab.map", slab);

      // Two terrains with different materials (so different CRCs), each with
      // its texture: a client adds them whole.
      Con::evaluate("makeTestTerrain(\"terr/hills\", \"terr/grass\");");
      Con::evaluate("makeTestTerrain(\"terr/dale\", \"terr/sand\");");
      writeSolid("terr/grass.png");
      writeSolid("terr/sand.png");

      std::string list;
      for (U32 i = 0; i < 7; i++)
      {
         const std::string face = "face" + std::to_string(i);
         writeSolid("sky/" + face + ".png");
         list += face + "\n";
      }
      writeText("sky/day.dml", list);
      writeText("sky/night.dml", list);
      // Reads, but one of its textures is missing.
      writeText("sky/torn.dml", list + "hole\n");
      writeSolid("water/deep.png");
      writeSolid("water/top.png");
      gResourceManager->addPath(".");
   }

   void TearDown() override
   {
      deleteGameConnections();
      SimGroup* root = Sim::getRootGroup();
      while (root->size())
         root->last()->deleteObject();
      gClientProcessList.reset();
      gServerProcessList.reset();
      gClientSceneGraph->removeObjectFromScene(mClientRoot);
      delete mClientRoot;
      delete gClientSceneGraph;
      delete gServerSceneGraph;
      gClientSceneGraph = mSavedClient;
      gServerSceneGraph = mSavedServer;
      if (mOwnStrings) NetStringTable::destroy();
      TextureManager::preDestroy();
      FolderSimTest::TearDown();
      TextureManager::destroy();
   }

   void writeBytes(const std::string& name, const std::vector<U8>& bytes)
   {
      std::filesystem::create_directories((mFolder / name).parent_path());
      std::ofstream(mFolder / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
   }

   void writeText(const std::string& name, const std::string& text)
   {
      writeBytes(name, std::vector<U8>(text.begin(), text.end()));
   }

   void writeSolid(const std::string& name)
   {
      GBitmap bitmap(4, 4, false, GBitmap::RGB);
      for (U32 y = 0; y < 4; y++)
         for (U32 x = 0; x < 4; x++)
            bitmap.setColor(x, y, ColorI(40, 90, 200));
      std::filesystem::create_directories((mFolder / name).parent_path());
      FileStream stream;
      ASSERT_TRUE(stream.open((mFolder / name).string().c_str(), FileStream::AccessWrite));
      ASSERT_TRUE(bitmap.writePNG(stream));
   }

   // A fresh local pair that has ghosted everything; empty when it held.
   std::string connectAndGhost()
   {
      deleteGameConnections();
      messages().clear();
      const std::string answer = connectLocalPair(mClient, mServer);
      if (!answer.empty()) return "connect: " + answer;
      mServer->activateGhosting();
      exchangePackets(mServer, mClient, 6);
      for (const CapturedMessage& m : messages())
         if (m.text.find("Connection error") != std::string::npos) return m.text;
      if (!mClient || !mServer) return std::string("dropped: ") + NetConnection::getLastError();
      return NetConnection::getLastError();
   }

   SimObject* ghostOf(SimObject* object)
   {
      NetObject* net = dynamic_cast<NetObject*>(object);
      const S32 index = mServer && net ? mServer->getGhostIndex(net) : -1;
      NetObject* ghost = index < 0 || !mClient ? nullptr : mClient->resolveGhost(index);
      // Field reads need the flag a ghost is made without.
      if (ghost) ghost->setModStaticFields(true);
      return ghost;
   }

   bool refusalPrinted(const std::string& bad, const std::string& kept)
   {
      for (const CapturedMessage& m : messages())
         if (m.text.find("'" + bad + "'") != std::string::npos &&
             m.text.find("keeping '" + kept + "'") != std::string::npos)
            return true;
      return false;
   }

   // The bad names are refused and the first stays for a client joining;
   // a good late name replaces it for the next client.
   void checkLateNames(const LateNameCase& c, SimObject* object)
   {
      // No camera scopes the buildings placed by distance.
      static_cast<NetObject*>(object)->setScopeAlways();
      InternedString field = gStringTable->insert(c.field);
      const char* index = c.index;

      for (const std::string& bad : c.bad)
      {
         messages().clear();
         object->setDataField(field, index, bad.c_str());
         EXPECT_STREQ(object->getDataField(field, index), c.first) << bad;
         EXPECT_TRUE(refusalPrinted(bad, c.first)) << bad;
      }
      ASSERT_EQ(connectAndGhost(), "");
      SimObject* ghost = ghostOf(object);
      ASSERT_NE(ghost, nullptr);
      EXPECT_STREQ(ghost->getDataField(field, index), c.first);

      // A good late name stays and is what a client joining now loads.
      object->setDataField(field, index, c.second);
      EXPECT_STREQ(object->getDataField(field, index), c.second);
      ASSERT_EQ(connectAndGhost(), "");
      ghost = ghostOf(object);
      ASSERT_NE(ghost, nullptr);
      EXPECT_STREQ(ghost->getDataField(field, index), c.second);
   }
};

TEST_F(LateFileNameTest, ServerKeepsNamesItsClientsCanLoad)
{
   const std::string outside = "../" + mFolder.filename().string();
   messages().clear();
   Con::evaluate("datablock PathedInteriorData(LateDoorData) { category = \"door\"; };");
   Con::evaluate("datablock fxLightData(LateLightData) { LightOn = true; };");
   for (const CapturedMessage& m : messages())
      ADD_FAILURE() << m.text;
   const LateNameCase cases[] = {
       {"TSStatic", "", "shapeName", "shapes/rock.dts", "shapes/stone.dts",
        {outside + "/shapes/rock.dts", "shapes/none.dts", ""}},
       {"InteriorInstance", "", "interiorFile", "art/rooms.dif", "art/shed.dif",
        {outside + "/art/rooms.dif", "art/none.dif", "shapes/rock.dts", ""}},
       {"Sky", "", "materialList", "sky/day.dml", "sky/night.dml",
        {outside + "/sky/day.dml", "sky/none.dml", "sky/torn.dml", ""}},
       // The second file has another CRC: sent with the first one's, a
       // client refuses it.
       {"TerrainBlock", "", "terrainFile", "terr/hills.ter", "terr/dale.ter",
        {outside + "/terr/hills.ter", "terr/none.ter", "shapes/rock.dts", ""}},
       {"InteriorMap", "", "File", "art/cube.map", "art/slab.map",
        {outside + "/art/cube.map", "art/none.map", "art/rooms.dif", ""}},
       {"PathedInterior", "dataBlock = LateDoorData; interiorIndex = 0;", "interiorResource", "art/rooms.dif",
        "art/doors.dif", {outside + "/art/rooms.dif", "art/none.dif", "shapes/rock.dts", ""}},
       {"PathedInterior", "dataBlock = LateDoorData; interiorResource = \"art/doors.dif\";", "interiorIndex", "0",
        "1", {"2", "-1"}},
       // A client of a remote server cannot add water without its submerge
       // textures.
       {"WaterBlock", "", "submergeTexture", "water/deep", "water/top",
        {outside + "/water/deep", "water/none", "/water/deep"}, "1"},
       // Names whose files a client does without (it draws or plays nothing),
       // but which must stay inside the game's tree.
       {"WaterBlock", "", "surfaceTexture", "water/top", "water/deep",
        {outside + "/water/top", "c:/water/top"}},
       {"TerrainBlock", "terrainFile = \"terr/hills.ter\";", "detailTexture", "terr/grass", "terr/sand",
        {outside + "/terr/grass", "/terr/grass"}},
       {"TerrainBlock", "terrainFile = \"terr/hills.ter\";", "bumpTexture", "terr/grass", "terr/sand",
        {outside + "/terr/grass"}},
       {"fxShapeReplicator", "ShapeCount = 1; ShapeRetries = 1;", "ShapeFile", "shapes/rock.dts",
        "shapes/stone.dts", {outside + "/shapes/rock.dts", "/shapes/rock.dts"}},
       {"fxFoliageReplicator", "", "FoliageFile", "art/stone", "art/wood",
        {outside + "/art/stone", "c:/art/stone"}},
       {"fxSunLight", "", "LocalFlareBitmap", "art/stone", "art/wood", {outside + "/art/stone"}},
       {"fxSunLight", "", "RemoteFlareBitmap", "art/stone", "art/wood", {"art/../../stone"}},
       {"volumeLight", "dataBlock = LateLightData;", "Texture", "art/stone", "art/wood",
        {outside + "/art/stone", "/art/stone"}},
       {"AudioEmitter", "", "fileName", "sound/rain.wav", "sound/wind.wav", {outside + "/sound/rain.wav"}},
   };
   for (const LateNameCase& c : cases)
   {
      SCOPED_TRACE(std::string(c.className) + "." + c.field);
      // By id: a sky names itself "Sky".
      const std::string slot = c.index ? std::string(c.field) + "[" + c.index + "]" : std::string(c.field);
      const char* id = Con::evaluate(("return new " + std::string(c.className) + "() { " + c.setup + slot +
                                      " = \"" + c.first + "\"; };")
                                         .c_str());
      const SimObjectId objectId = SimObjectId(dAtoi(id));
      SimObject* object = Sim::findObject(objectId);
      ASSERT_NE(object, nullptr);
      // Each row on its own: a row that fails leaves the next ones to run.
      checkLateNames(c, object);
      deleteGameConnections();
      if ((object = Sim::findObject(objectId))) object->deleteObject();
   }
}

// A sky whose list its clients cannot load is not added on the server.
TEST_F(LateFileNameTest, SkyWithoutItsListIsRefused)
{
   const std::string missing[] = {"", "sky/none.dml", "sky/torn.dml"};
   for (const std::string& list : missing)
   {
      messages().clear();
      Con::evaluate(("new Sky() { materialList = \"" + list + "\"; };").c_str());
      EXPECT_EQ(Sim::findObject("Sky"), nullptr) << list;
      EXPECT_TRUE(printed("Sky::onAdd - cannot load the material list '" + list + "'.")) << list;
   }
}
