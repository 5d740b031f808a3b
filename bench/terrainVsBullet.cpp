// Terrain ray casts against Bullet on the same heights, both in this process.
//   Field: the dome field of makeTestTerrain (a 625-unit hill every 128
//   squares, flat ground between), squares of 8 units, 256 x 256 squares.
//   Ours: TerrainBlock::castRay in the block's object space (the grid-map
//   walk). Bullet: btCollisionWorld::rayTestSingle against a
//   btHeightfieldTerrainShape of the same heights (float data, checkerboard
//   diagonals like the terrain's squares), placed so that both put grid
//   point (x, y) at (8x, 8y). Bullet is timed twice: plain, and with its ray
//   accelerator (buildAccelerator), which misses some hits on this field;
//   the agreement check uses the plain shape and reports the accelerated
//   one's misses.
//   Rays: 10,000 seeded segments inside the block (Bullet's field does not
//   repeat): steep and shallow ones that reach the ground, and some that end
//   above it.
// Before timing both sides must agree on every ray: hit or miss, fraction
// within 1e-3, and for hits the normal within 0.999 (cosine). At the end the
// ratio (Bullet time / our time, median over --benchmark_repetitions) is
// printed: 1.0 or more is as fast as Bullet; the target is 0.5.

#include <benchmark/benchmark.h>

#include "ratioReporter.h"

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "collision/collision.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "terrain/terrData.h"

namespace
{
const U32 RayCount = 10000;
const F32 SquareSize = 8.0f;
const F32 BlockWidth = 256 * SquareSize;

struct Ray
{
   Point3F start, end;
};

struct Scene
{
   TerrainBlock* block = nullptr;
   std::vector<float> heights; // 258 x 257, row by row, from grid column -1
   // [0] plain, [1] with Bullet's ray accelerator.
   btHeightfieldTerrainShape* shape[2] = {nullptr, nullptr};
   btCollisionObject* object[2] = {nullptr, nullptr};
   btTransform transform;
   std::vector<Ray> rays;
};

Scene* gScene = nullptr;

bool buildScene(Scene& scene, const std::filesystem::path& folder)
{
   std::filesystem::create_directories(folder);
   if (!Platform::setCurrentDirectory(folder.string().c_str())) return false;
   ResourceManager::create();
   gResourceManager->registerExtension(".ter", constructTerrainFile);
   const char* argv[] = {"makeTestTerrain", "bench/field"};
   Con::executeFunction(2, argv);
   scene.block = new TerrainBlock;
   scene.block->setTerrainFileName("bench/field.ter");
   if (!scene.block->registerObject()) return false;

   const TerrainFile* file = scene.block->getFile();
   // Bullet's checkerboard cuts the squares with even column + row the other
   // way from the terrain: its field starts one column early to match.
   scene.heights.resize(258 * 257);
   for (S32 y = 0; y <= 256; y++)
      for (S32 x = -1; x <= 256; x++)
         scene.heights[size_t(y * 258 + x + 1)] = file->getHeight(x, y) / 32.0f;
   const float maxHeight = *std::max_element(scene.heights.begin(), scene.heights.end());
   scene.transform.setIdentity();
   // Bullet centres its field: grid column -1 .. 256 spans 257 squares.
   scene.transform.setOrigin(btVector3(BlockWidth / 2 - SquareSize / 2, BlockWidth / 2, maxHeight / 2));
   for (U32 k = 0; k < 2; k++)
   {
      scene.shape[k] =
          new btHeightfieldTerrainShape(258, 257, scene.heights.data(), 0.0f, maxHeight, 2, false);
      scene.shape[k]->setUseDiamondSubdivision(true);
      scene.shape[k]->setLocalScaling(btVector3(SquareSize, SquareSize, 1.0f));
      if (k == 1) scene.shape[k]->buildAccelerator();
      scene.object[k] = new btCollisionObject;
      scene.object[k]->setCollisionShape(scene.shape[k]);
      scene.object[k]->setWorldTransform(scene.transform);
   }

   std::mt19937 random(12345);
   std::uniform_real_distribution<F32> unit(0.0f, 1.0f);
   auto inside = [](F32 v) { return std::min(std::max(v, 1.0f), BlockWidth - 1.0f); };
   for (U32 i = 0; i < RayCount; i++)
   {
      Ray ray;
      ray.start.set(inside(unit(random) * BlockWidth), inside(unit(random) * BlockWidth),
                    650.0f + 50 * unit(random));
      const U32 kind = i % 10;
      // Steep rays (short reach), shallow ones (up to 600 units across), and
      // rays that stay above the ground.
      const F32 reach = kind < 5 ? 40.0f : 600.0f;
      const F32 endZ = kind == 9 ? 640.0f : -20.0f - 30.0f * unit(random);
      ray.end.set(inside(ray.start.x + (unit(random) * 2 - 1) * reach),
                  inside(ray.start.y + (unit(random) * 2 - 1) * reach), endZ);
      if (kind == 8) ray.start.z = 20.0f + 200.0f * unit(random); // starts low, between the hills
      scene.rays.push_back(ray);
   }
   return true;
}

void destroyScene(Scene& scene)
{
   if (scene.block) scene.block->deleteObject();
   for (U32 k = 0; k < 2; k++)
   {
      delete scene.object[k];
      delete scene.shape[k];
   }
   if (gResourceManager) ResourceManager::destroy();
}

bool castOurs(const Scene& scene, const Ray& ray, RayInfo* info)
{
   return scene.block->castRay(ray.start, ray.end, info);
}

bool castBullet(const Scene& scene, U32 kind, const Ray& ray, F32* fraction, btVector3* normal)
{
   const btVector3 from(ray.start.x, ray.start.y, ray.start.z), to(ray.end.x, ray.end.y, ray.end.z);
   btCollisionWorld::ClosestRayResultCallback callback(from, to);
   btTransform fromT, toT;
   fromT.setIdentity();
   fromT.setOrigin(from);
   toT.setIdentity();
   toT.setOrigin(to);
   btCollisionWorld::rayTestSingle(fromT, toT, scene.object[kind], scene.shape[kind], scene.transform,
                                   callback);
   if (!callback.hasHit()) return false;
   *fraction = callback.m_closestHitFraction;
   *normal = callback.m_hitNormalWorld;
   return true;
}

bool checkAgreement(const Scene& scene, U32* hits, U32* acceleratedOff)
{
   U32 disagreements = 0;
   for (const Ray& ray : scene.rays)
   {
      RayInfo info;
      F32 fraction = 0.0f;
      btVector3 normal;
      const bool ours = castOurs(scene, ray, &info);
      const bool bullet = castBullet(scene, 0, ray, &fraction, &normal);
      F32 fastFraction = 0.0f;
      btVector3 fastNormal;
      const bool fast = castBullet(scene, 1, ray, &fastFraction, &fastNormal);
      if (fast != bullet || (fast && std::fabs(fastFraction - fraction) > 1e-3f)) (*acceleratedOff)++;
      bool agree = ours == bullet;
      if (agree && ours)
      {
         const F32 cosine =
             info.normal.x * normal.x() + info.normal.y * normal.y() + info.normal.z * normal.z();
         // Bullet's normal faces the ray's start, the terrain's faces up.
         agree = std::fabs(info.t - fraction) <= 1e-3f && std::fabs(cosine) >= 0.999f;
      }
      if (!agree && disagreements++ < 5)
         std::printf(
             "disagree: (%g %g %g) -> (%g %g %g): ours %d t %g n (%g %g %g), Bullet %d t %g n (%g %g %g)\n",
             ray.start.x, ray.start.y, ray.start.z, ray.end.x, ray.end.y, ray.end.z, ours,
             ours ? info.t : 0.0f, info.normal.x, info.normal.y, info.normal.z, bullet, fraction, normal.x(),
             normal.y(), normal.z());
      *hits += ours ? 1 : 0;
   }
   return disagreements == 0;
}

void raysOurs(benchmark::State& state)
{
   for (auto _ : state)
   {
      U32 hits = 0;
      for (const Ray& ray : gScene->rays)
      {
         RayInfo info;
         hits += castOurs(*gScene, ray, &info) ? 1 : 0;
      }
      benchmark::DoNotOptimize(hits);
   }
   state.SetItemsProcessed(state.iterations() * gScene->rays.size());
}

void raysBullet(benchmark::State& state, U32 kind)
{
   for (auto _ : state)
   {
      U32 hits = 0;
      for (const Ray& ray : gScene->rays)
      {
         F32 fraction;
         btVector3 normal;
         hits += castBullet(*gScene, kind, ray, &fraction, &normal) ? 1 : 0;
      }
      benchmark::DoNotOptimize(hits);
   }
   state.SetItemsProcessed(state.iterations() * gScene->rays.size());
}
} // namespace

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

   FrameAllocator::init(3145728);
   StringTable::create();
   Con::init();
   Sim::init();

   const std::string oldDirectory = Platform::getCurrentDirectory();
   const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kgTerrainBench";
   Scene scene;
   gScene = &scene;
   int status = 1;
   if (!buildScene(scene, folder))
      std::printf("could not build the terrain field\n");
   else
   {
      U32 hits = 0, acceleratedOff = 0;
      const bool agree = checkAgreement(scene, &hits, &acceleratedOff);
      std::printf("%u rays (%u hit; Bullet's accelerated cast off the answer on %u): %s\n",
                  U32(scene.rays.size()), hits, acceleratedOff, agree ? "both sides agree" : "DISAGREEMENT");
      status = agree ? 0 : 1;
      if (agree)
      {
         benchmark::RegisterBenchmark("rays/ours", raysOurs)->Unit(benchmark::kMillisecond);
         benchmark::RegisterBenchmark("rays/bullet", raysBullet, 0)->Unit(benchmark::kMillisecond);
         benchmark::RegisterBenchmark("rays/bulletAccelerated", raysBullet, 1)->Unit(benchmark::kMillisecond);
         RatioReporter reporter;
         benchmark::RunSpecifiedBenchmarks(&reporter);
         const double ours = reporter.seconds("rays/ours");
         const char* names[] = {"rays/bullet", "rays/bulletAccelerated"};
         for (const char* name : names)
         {
            const double bullet = reporter.seconds(name);
            if (ours <= 0.0 || bullet <= 0.0) continue;
            const double ratio = bullet / ours;
            std::printf("%-24s rays/s: ours %.0f, Bullet %.0f; speed vs Bullet %.2fx %s\n", name,
                        RayCount / ours, RayCount / bullet, ratio,
                        ratio >= 0.5 ? "(target 0.5x met)" : "(below the 0.5x target)");
         }
      }
   }

   destroyScene(scene);
   gScene = nullptr;
   Platform::setCurrentDirectory(oldDirectory.c_str());
   std::filesystem::remove_all(folder);
   benchmark::Shutdown();
   Sim::shutdown();
   Con::shutdown();
   StringTable::destroy();
   FrameAllocator::destroy();
   return status;
}
