// Server ticks of walking players against Bullet's kinematic character
// controller on the same ground, both in this process.
//   Ground: a flat terrain block (2,048 units square) with 256 static crates
//   (2 x 2 x 2 boxes) on a seeded 16 x 16 grid.
//   Ours: 64 players (1 x 1 x 2.3 boxes, step height 1, gravity 20) tick with
//   seeded moves that run forward and turn every 32 ticks;
//   Player::processTick for all of them is one server tick.
//   Bullet: 64 btKinematicCharacterControllers on btBoxShapes of the same
//   size over a flat heightfield and btBoxShape crates, walking at the same
//   speed along the same headings, stepped in a btDiscreteDynamicsWorld.
// At the end the ratio (Bullet time / our time, median over
// --benchmark_repetitions) is printed: 1.0 or more is as fast as Bullet; the
// target is 0.5.

#include <benchmark/benchmark.h>

#include "ratioReporter.h"
#include "tickBenchCommon.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/world/item.h"
#include "game/moveManager.h"
#include "game/player/player.h"
#include "math/mMath.h"
#include "platform/platform.h"
#include "shapes/tsShape.h"
#include "sim/netStringTable.h"
#include "terrain/terrData.h"
#include "terrain/terrFile.h"
#include "../tools/shapeWriter.h"

namespace
{
// Both sides use the same count: 64 Players and 64 Bullet controllers.
const U32 PlayerCount = 64;
const U32 CrateCount = 256;
// Each server tick is 32 ms. At Speed 10, a Bullet controller moves 10 × 0.032 = 0.32 units per
// step.
const F32 TickSec = 0.032f;
const F32 Speed = 10.0f;
const U32 TurnTicks = 32;
// Crates and player starts both lie between -200 and 200 on x and y.
const F32 FieldMin = -200.0f, FieldSize = 400.0f;

// Holds both worlds. Ours lives as Sim objects, and Bullet's lives as owned pointers. Bullet
// objects must be removed from the world before their owners release them, which destroyScene
// does.
struct Scene
{
   TerrainBlock* block = nullptr;
   std::vector<Player*> players;
   std::vector<Point3F> starts;
   // Stores 64 headings per player contiguously, with player i's headings at indices i*64 to
   // i*64+63.
   std::vector<F32> headings; // per player, per turn
   // Ours and Bullet keep separate tick counters, so each side walks the same heading sequence
   // from its own first run.
   U32 tick = 0;

   // Bullet.
   std::unique_ptr<btDefaultCollisionConfiguration> config;
   std::unique_ptr<btCollisionDispatcher> dispatcher;
   std::unique_ptr<btDbvtBroadphase> broadphase;
   std::unique_ptr<btGhostPairCallback> ghostCallback;
   std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
   std::unique_ptr<btDiscreteDynamicsWorld> world;
   std::vector<float> heights;
   std::unique_ptr<btHeightfieldTerrainShape> ground;
   std::unique_ptr<btCollisionObject> groundObject;
   std::unique_ptr<btBoxShape> crateShape;
   std::vector<std::unique_ptr<btCollisionObject>> crates;
   std::unique_ptr<btBoxShape> playerShape;
   std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
   std::vector<std::unique_ptr<btKinematicCharacterController>> controllers;
   U32 bulletTick = 0;
};

Scene* gScene = nullptr;

F32 headingAt(const Scene& scene, U32 player, U32 tick)
{
   // turns comes out as 64. For example, tick 100 picks heading 100/32 = 3, and the sequence
   // repeats every 64 × 32 = 2048 ticks.
   const U32 turns = U32(scene.headings.size() / PlayerCount);
   return scene.headings[player * turns + (tick / TurnTicks) % turns];
}

bool buildScene(Scene& scene, const std::filesystem::path& folder)
{
   std::filesystem::create_directories(folder);
   // Switching to the folder lets the relative paths "bench/flat.ter" and "bench/crate.dts"
   // resolve. Loaders are registered before the files are written and the path is added.
   if (!Platform::setCurrentDirectory(folder.string().c_str())) return false;
   ResourceManager::create();
   gResourceManager->registerExtension(".ter", constructTerrainFile);
   gResourceManager->registerExtension(".dts", constructTSShape);
   tickBench::writeFile(folder / "bench" / "flat.ter", tickBench::flatTerrain());
   tickBench::writeFile(folder / "bench" / "crate.dts", shapeWriter::write(shapeWriter::cubeShape(), 24));
   gResourceManager->addPath(folder.string().c_str());

   scene.block = new TerrainBlock;
   scene.block->setTerrainFileName("bench/flat.ter");
   if (!scene.block->registerObject()) return false;
   Con::evaluate("datablock ItemData(BenchCrate) { shapeFile = \"bench/crate.dts\"; };"
                 "datablock PlayerData(BenchWalker) { drag = 0; };");
   char error[SimDataBlock::PreloadErrorBufferSize] = "";
   // A null block means the script did not define it. Both blocks must preload before any object
   // uses them.
   SimDataBlock* blocks[] = {dynamic_cast<SimDataBlock*>(Sim::findObject("BenchCrate")),
                             dynamic_cast<SimDataBlock*>(Sim::findObject("BenchWalker"))};
   for (SimDataBlock* block : blocks)
      if (!block || !block->preload(true, error)) return false;

   // A fixed seed gives the same crates, starts and headings on every run, and both sides use
   // them.
   std::mt19937 random(4242);
   std::uniform_real_distribution<F32> unit(0.0f, 1.0f);
   std::vector<Point3F> crates;
   for (U32 i = 0; i < CrateCount; i++)
   {
      // Each cell is 400 / 16 = 25 units. Crate i sits in column i%16 and row i/16, placed 5 to 20
      // units into its cell. For example, crate 17 has x between -170 and -155.
      const F32 cell = FieldSize / 16;
      const Point3F at(FieldMin + cell * (F32(i % 16) + 0.2f + 0.6f * unit(random)),
                       FieldMin + cell * (F32(i / 16) + 0.2f + 0.6f * unit(random)), 1.0f);
      crates.push_back(at);
      char text[256];
      std::snprintf(text, sizeof(text),
                    "new Item() { dataBlock = BenchCrate; static = true; position = \"%g %g %g\"; };", at.x,
                    at.y, at.z);
      Con::evaluate(text);
   }
   for (U32 i = 0; i < PlayerCount; i++)
   {
      const Point3F at(FieldMin + FieldSize * unit(random), FieldMin + FieldSize * unit(random), 0.0f);
      scene.starts.push_back(at);
      for (U32 t = 0; t < 64; t++)
         scene.headings.push_back(unit(random) * M_2PI_F);
      Player* player = new Player;
      player->setDataBlock(dynamic_cast<GameBaseData*>(blocks[1]));
      MatrixF mat(true);
      mat.setPosition(at);
      player->setWorldTransform(mat);
      if (!player->registerObject()) return false;
      scene.players.push_back(player);
   }

   // Bullet on the same ground: a flat field centred on the terrain's squares.
   scene.config = std::make_unique<btDefaultCollisionConfiguration>();
   scene.dispatcher = std::make_unique<btCollisionDispatcher>(scene.config.get());
   scene.broadphase = std::make_unique<btDbvtBroadphase>();
   scene.ghostCallback = std::make_unique<btGhostPairCallback>();
   // A btPairCachingGhostObject only tracks its overlaps when this callback is installed. The
   // kinematic controllers depend on those overlaps.
   scene.broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(scene.ghostCallback.get());
   scene.solver = std::make_unique<btSequentialImpulseConstraintSolver>();
   scene.world = std::make_unique<btDiscreteDynamicsWorld>(scene.dispatcher.get(), scene.broadphase.get(),
                                                           scene.solver.get(), scene.config.get());
   scene.world->setGravity(btVector3(0, 0, -20));
   // The heightfield keeps a pointer to this data rather than a copy, so the vector lives in the
   // Scene for as long as the shape.
   scene.heights.assign(257 * 257, 0.0f);
   // The grid is 257 × 257 points, all at height 0, with z as the up axis. Scaled by 8, its 256
   // squares span 2048 units, matching the terrain block.
   scene.ground = std::make_unique<btHeightfieldTerrainShape>(257, 257, scene.heights.data(), 1.0f, 0.0f,
                                                              0.0f, 2, PHY_FLOAT, false);
   scene.ground->setLocalScaling(btVector3(8, 8, 1));
   scene.groundObject = std::make_unique<btCollisionObject>();
   scene.groundObject->setCollisionShape(scene.ground.get());
   scene.world->addCollisionObject(scene.groundObject.get());
   scene.crateShape = std::make_unique<btBoxShape>(btVector3(1, 1, 1));
   // Halfextents of 1 make a 2 × 2 × 2 box. A zero margin keeps the collision surface exactly on
   // the box.
   scene.crateShape->setMargin(0);
   for (const Point3F& at : crates)
   {
      auto crate = std::make_unique<btCollisionObject>();
      crate->setCollisionShape(scene.crateShape.get());
      btTransform t;
      t.setIdentity();
      t.setOrigin(btVector3(at.x, at.y, at.z));
      crate->setWorldTransform(t);
      scene.world->addCollisionObject(crate.get());
      scene.crates.push_back(std::move(crate));
   }
   // Halfextents give the player's 1 × 1 × 2.3 box.
   scene.playerShape = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 1.15f));
   for (const Point3F& at : scene.starts)
   {
      auto ghost = std::make_unique<btPairCachingGhostObject>();
      btTransform t;
      t.setIdentity();
      // Raised by half the height so the bottom of the box starts at the start point's z.
      t.setOrigin(btVector3(at.x, at.y, at.z + 1.15f));
      ghost->setWorldTransform(t);
      ghost->setCollisionShape(scene.playerShape.get());
      ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
      // Step height is 1, matching the players, with z as up.
      auto controller = std::make_unique<btKinematicCharacterController>(ghost.get(), scene.playerShape.get(),
                                                                         1.0f, btVector3(0, 0, 1));
      controller->setGravity(btVector3(0, 0, -20));
      // Characters collide with the static and default groups, which include the ground and
      // crates.
      scene.world->addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter,
                                      btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
      scene.world->addAction(controller.get());
      scene.ghosts.push_back(std::move(ghost));
      scene.controllers.push_back(std::move(controller));
   }
   return true;
}

void destroyScene(Scene& scene)
{
   // A partial build can leave the world null. Actions and objects are removed before their owners
   // clear them, and the world is reset before the shapes are released.
   if (scene.world)
   {
      for (auto& controller : scene.controllers)
         scene.world->removeAction(controller.get());
      for (auto& ghost : scene.ghosts)
         scene.world->removeCollisionObject(ghost.get());
      for (auto& crate : scene.crates)
         scene.world->removeCollisionObject(crate.get());
      scene.world->removeCollisionObject(scene.groundObject.get());
   }
   scene.controllers.clear();
   scene.ghosts.clear();
   scene.crates.clear();
   scene.world.reset();
   for (Player* player : scene.players)
      player->deleteObject();
   scene.players.clear();
   if (scene.block) scene.block->deleteObject();
   // Deletes whatever remains in the root group from the end, such as crates and datablocks,
   // before the resource manager that loaded their files goes away.
   while (Sim::getRootGroup() && Sim::getRootGroup()->size())
      Sim::getRootGroup()->last()->deleteObject();
   if (gResourceManager) ResourceManager::destroy();
}

void ticksOurs(benchmark::State& state)
{
   Scene& scene = *gScene;
   for (auto _ : state)
   {
      // One benchmark iteration is one tick for all 64 players, moving forward at full input
      // (move.y = 1).
      for (U32 i = 0; i < PlayerCount; i++)
      {
         Player* player = scene.players[i];
         Move move = NullMove;
         move.y = 1;
         const F32 want = headingAt(scene, i, scene.tick);
         F32 turn = want - player->getRotation().z;
         // Wraps the yaw change into [0, 2π). For example, wanting 0.5 while facing 6.0 gives -5.5
         // + 2π ≈ 0.78.
         if (turn < 0) turn += M_2PI_F;
         move.yaw = turn; // above pi counts as negative
         player->processTick(&move);
      }
      scene.tick++;
   }
   state.SetItemsProcessed(state.iterations());
}

void ticksBullet(benchmark::State& state)
{
   Scene& scene = *gScene;
   for (auto _ : state)
   {
      for (U32 i = 0; i < PlayerCount; i++)
      {
         const F32 heading = headingAt(scene, i, scene.bulletTick);
         // The same direction as our heading's y axis.
         const btVector3 dir(-std::sin(heading), std::cos(heading), 0);
         scene.controllers[i]->setWalkDirection(dir * (Speed * TickSec));
      }
      // Passing maxSubSteps = 0 makes Bullet take exactly one step of TickSec, with no
      // accumulation or interpolation.
      scene.world->stepSimulation(TickSec, 0, TickSec);
      scene.bulletTick++;
   }
   state.SetItemsProcessed(state.iterations());
}
} // namespace

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

   tickBench::startEngine();

   // Saved because buildScene changes the current directory. It is restored before the folder is
   // removed.
   const std::string oldDirectory = Platform::getCurrentDirectory();
   const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kgPlayerBench";
   Scene scene;
   gScene = &scene;
   // The status stays 1 unless the scene was built.
   int status = 1;
   if (!buildScene(scene, folder))
      std::printf("could not build the player field\n");
   else
   {
      status = 0;
      benchmark::RegisterBenchmark("ticks/ours", ticksOurs)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("ticks/bullet", ticksBullet)->Unit(benchmark::kMillisecond);
      // The reporter keeps each run's time per iteration. seconds() returns the median, or a
      // negative value when a benchmark did not run.
      RatioReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      const double ours = reporter.seconds("ticks/ours");
      const double bullet = reporter.seconds("ticks/bullet");
      // Both sides must have walked: mean distance from the starts per tick run.
      F32 oursWalked = 0, bulletWalked = 0;
      // Compares horizontal distance from the starts, which shows both sides actually moved during
      // their runs.
      for (U32 i = 0; i < PlayerCount; i++)
      {
         const Point3F p = scene.players[i]->getTransformPosition();
         const btVector3 b = scene.ghosts[i]->getWorldTransform().getOrigin();
         oursWalked += Point3F(p.x - scene.starts[i].x, p.y - scene.starts[i].y, 0).len();
         bulletWalked += btVector3(b.x() - scene.starts[i].x, b.y() - scene.starts[i].y, 0).length();
      }
      std::printf("mean distance from the start: ours %.1f after %u ticks, Bullet %.1f after %u ticks\n",
                  oursWalked / PlayerCount, scene.tick, bulletWalked / PlayerCount, scene.bulletTick);
      tickBench::printTickRatio(PlayerCount, "players", ours, bullet);
   }

   // Runs even after a failed build, because destroyScene handles a scene that was only partly
   // made.
   destroyScene(scene);
   gScene = nullptr;
   Platform::setCurrentDirectory(oldDirectory.c_str());
   std::filesystem::remove_all(folder);
   benchmark::Shutdown();
   tickBench::stopEngine();
   return status;
}
