// One frame of the mini-map with 64 linked mission markers and 16 players,
// drawn on the machine's GL (Mesa, off screen). The map is made once per
// wake, so a frame over a 2048-pixel map texture must cost at most 1.2
// times a frame over a 256-pixel one: each frame draws one window of the
// texture and the icons, whatever the texture's size.

#include <benchmark/benchmark.h>

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "../tests/glTestContext.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/fileStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/materialList.h"
#include "game/gameConnection.h"
#include "game/world/missionArea.h"
#include "game/world/missionMarker.h"
#include "game/player/player.h"
#include "gui/hud/guiMapHud.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "sim/netStringTable.h"
#include "terrain/terrData.h"
#include "terrain/terrFile.h"
#include "terrain/terrRender.h"

namespace
{
const S32 Width = 800;
const S32 Height = 600;

// Ghost-like objects of the client: in the Sim only, placed by the bench.
class BenchMarker : public MissionMarker
{
public:
   BenchMarker(S32 team, const Point3F& at)
   {
      setTeam(team);
      MatrixF m(true);
      m.setPosition(at);
      setWorldTransform(m);
      setRenderTransform(m);
   }
   bool onAdd() override { return SimObject::onAdd(); }
   void onRemove() override { SimObject::onRemove(); }
};

class BenchPlayer : public Player
{
public:
   BenchPlayer(ShapeBaseData* data, S32 team, const Point3F& at, F32 yaw)
   {
      ShapeBase::mDataBlock = data;
      setTeam(team);
      MatrixF m;
      m.set(Point3F(0, 0, yaw));
      m.setPosition(at);
      setWorldTransform(m);
      setRenderTransform(m);
   }
   bool onAdd() override { return SimObject::onAdd(); }
   void onRemove() override { SimObject::onRemove(); }
   void getCameraTransform(F32*, MatrixF* transform) override { *transform = getRenderTransform(); }
};

// The map's sections are filled with a plain colour: what the frame costs
// does not depend on what was rendered into the texture.
class FlatMap : public GuiMapHud
{
public:
   void renderWorld(const RectI&) override
   {
      gGLCall.glClearColor(0.1f, 0.5f, 0.1f, 1);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
   }
};

void writePng(const std::string& path, U32 width, U32 height, const ColorI& color)
{
   GBitmap bitmap(width, height, false, GBitmap::RGBA);
   for (U32 y = 0; y < height; y++)
      for (U32 x = 0; x < width; x++)
         bitmap.setColor(x, y, color);
   std::filesystem::create_directories(std::filesystem::path(path).parent_path());
   FileStream stream;
   if (stream.open(path.c_str(), FileStream::AccessWrite)) bitmap.writePNG(stream);
}

struct MapWorld;
MapWorld& world();

struct MapWorld
{
   GLTestContext gl{"map hud bench", Width, Height};
   std::filesystem::path folder;
   FlatMap* small = nullptr;
   FlatMap* large = nullptr;
   GameConnection* connection = nullptr;
   TerrainBlock* server = nullptr;
   TerrainBlock* client = nullptr;
   bool ready = false;

   MapWorld()
   {
      if (!gl.open()) return;
      gl.bind();
      gl.bindMultitexture();
      FrameAllocator::init(3145728);
      StringTable::create();
      Con::init();
      Sim::init();
      NetStringTable::create();
      folder =
          std::filesystem::temp_directory_path() / ("kgMapBench_" + std::to_string(std::random_device()()));
      std::filesystem::create_directories(folder);
      Platform::setCurrentDirectory(folder.string().c_str());
      ResourceManager::create();
      GBitmap::registerResourceTypes();
      MaterialList::registerResourceType();
      gResourceManager->registerExtension(".ter", constructTerrainFile);
      TerrainBlock::consoleInit();
      TerrainRender::init();
      TextureManager::create();
      TextureManager::setUploadsAllowed(true);
      Platform::setWindowSize(Width, Height);

      Con::executeFunctionf(3, "makeTestTerrain", "t/valley", "t/grass");
      writePng((folder / "t/grass.png").string(), 16, 16, ColorI(20, 160, 20, 255));
      writePng((folder / "art/blip.png").string(), 8, 8, ColorI(255, 255, 255, 255));
      gResourceManager->addPath(folder.string().c_str());

      gClientSceneGraph = new SceneGraph(true);
      gClientSceneGraph->addObjectToScene(new SceneRoot);
      // The server's block and the client's copy made from its update.
      server = new TerrainBlock;
      server->setTerrainFileName("t/valley.ter");
      if (!server->registerObject()) return;
      static U8 buffer[8192];
      BitStream out(buffer, sizeof(buffer));
      server->packUpdate(nullptr, TerrainBlock::InitMask, &out);
      BitStream in(buffer, out.getPosition());
      client = new TerrainBlock;
      client->setNetFlags(NetObject::GhostFlag);
      client->unpackUpdate(nullptr, &in);
      if (!client->registerObject()) return;

      connection = new GameConnection;
      connection->registerObject();
      connection->setTypeFlag(NetConnection::ConnectionToServer);
      NetConnection::setConnectionToServer(connection);
      ShapeBaseData* data = new ShapeBaseData;
      data->assignId();
      data->registerObject();
      data->radarIcon = gStringTable->insert("art/blip");

      // 64 markers in a grid, each linked to the next, and 16 players, all
      // in the window around the control object.
      char name[32];
      for (S32 i = 0; i < 64; i++)
      {
         const Point3F at(F32(40 + (i % 8) * 24), F32(40 + (i / 8) * 24), 0);
         BenchMarker* marker = new BenchMarker(i % 3, at);
         std::snprintf(name, sizeof(name), "BenchMark%d", (i + 1) % 64);
         marker->mLinkName[0] = gStringTable->insert(name, true);
         std::snprintf(name, sizeof(name), "BenchMark%d", i);
         marker->registerObject(name);
         connection->addObject(marker);
      }
      for (S32 i = 0; i < 16; i++)
      {
         const Point3F at(F32(98 + (i % 4) * 20), F32(98 + (i / 4) * 20), 0);
         BenchPlayer* player = new BenchPlayer(data, 1 + i % 4, at, F32(i) * 0.4f);
         player->registerObject();
         connection->addObject(player);
         if (i == 5) connection->setControlObject(player); // at (118, 118)
      }

      small = makeMap(256);
      large = makeMap(2048);
      ready = small && large;
      // Set again by each run: the program-wide reference must not outlive
      // the Sim's bookkeeping at exit.
      NetConnection::setConnectionToServer(nullptr);
      // The containers are emptied before they go at exit.
      std::atexit([] { world().release(); });
   }

   void release()
   {
      if (client) client->deleteObject();
      if (server) server->deleteObject();
      client = server = nullptr;
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
   }

   // The mission area is as many units wide as the map has pixels, so
   // that both maps show the same window: the same markers, links and
   // icons at the same places.
   static void setArea(S32 side)
   {
      MissionArea* area = new MissionArea;
      area->setArea(RectI(0, 0, side, side));
      delete area;
   }

   FlatMap* makeMap(S32 textureSize)
   {
      setArea(textureSize);
      FlatMap* map = new FlatMap;
      map->mTextureSize = textureSize;
      map->mBounds.set(0, 0, 200, 200);
      map->registerObject();
      if (!map->rebuildMap())
      {
         std::fprintf(stderr, "no map of %d pixels\n", textureSize);
         return nullptr;
      }
      return map;
   }

   void frame(GuiMapHud* map)
   {
      const RectI screen(0, 0, Width, Height);
      dglSetClipRect(screen);
      dglSetCanonicalState();
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      map->onRender(Point2I(0, 0), screen);
      gGLCall.glFinish();
   }
};

MapWorld& world()
{
   static MapWorld* instance = new MapWorld;
   return *instance;
}

void BM_MapHudFrame(benchmark::State& state)
{
   MapWorld& w = world();
   if (!w.ready)
   {
      state.SkipWithError("no GL context or no map");
      return;
   }
   w.gl.bind();
   GuiMapHud* map = state.range(0) == 256 ? w.small : w.large;
   NetConnection::setConnectionToServer(w.connection);
   MapWorld::setArea(S32(state.range(0)));
   for (auto _ : state)
      w.frame(map);
   NetConnection::setConnectionToServer(nullptr);
   state.counters["mapSize"] = map->getMapSize();
}
} // namespace

// The software GL driver runs slowly for its first seconds of drawing: a long
// run per size keeps that start-up out of the comparison.
BENCHMARK(BM_MapHudFrame)->Arg(256)->Arg(2048)->MinTime(3.0)->Unit(benchmark::kMicrosecond);
