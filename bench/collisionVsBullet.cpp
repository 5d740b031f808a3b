// Ray casts through the container and GJK distances between boxes, against
// Bullet on the same scene, rays and box pairs, both in this process.
//   Rays: a 64 x 64 field of boxes of varied heights over 4,096 units (so the
//   container's 1,024-unit grid wraps), 10,000 seeded rays from above every
//   box, Container::castRay against btCollisionWorld::rayTest over a
//   btDbvtBroadphase.
//   Distances: seeded pairs of turned boxes, GjkCollisionState::distance
//   against btGjkPairDetector.
//   Sweeps: 10,000 seeded moves of a small box through the same field, the
//   container's polygons fed to an ExtrudedPolyList against
//   btCollisionWorld::convexSweepTest with a btBoxShape. Times of impact are
//   compared before adjustCollisionTime; moves that end or graze within the
//   list's 0.01 tolerance of a box are left out of that check.
// Bullet's shapes have a collision margin of 0. Before timing, both sides must
// agree on every ray (hit or miss, fraction within 1e-3; see checkAgreement
// for the rays Bullet's convex cast gets wrong), every distance (within
// 1e-3) and every sweep (see checkSweepAgreement); at the end the ratios
// (Bullet time / our time, median over --benchmark_repetitions) are printed:
// 1.0 or more is as fast as Bullet.

#include <benchmark/benchmark.h>

#include "ratioReporter.h"

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "collision/boxConvex.h"
#include "collision/collision.h"
#include "collision/extrudedPolyList.h"
#include "collision/gjk.h"
#include "collision/polyhedron.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "math/mRandom.h"
#include "sceneGraph/sceneObject.h"

namespace
{
const U32 FieldSide = 64;
const F32 FieldSize = 4096.0f;
const F32 CellSize = FieldSize / FieldSide;
const F32 TopOfRays = 300.0f;
const U32 RayCount = 10000;
const U32 PairCount = 1000;
const U32 SweepCount = 10000;
// The extruded list's reach past the end of a move and beside its path.
const F32 SweepTolerance = 0.01f;
const F32 Agreement = 1e-3f;

// A solid box: its ray test is the object-box test.
class BenchBox : public SceneObject
{
public:
   explicit BenchBox(const Box3F& box)
   {
      mTypeMask = 1;
      mObjectBox = box;
   }
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      return collideBox(start, end, info);
   }
   bool buildPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) override
   {
      list->setTransform(getTransform(), getScale());
      list->setObject(this);
      list->addBox(mObjectBox);
      return true;
   }
};

// An upright box of half size half moving from start by move.
struct BoxSweep
{
   Point3F start;
   Point3F half;
   Point3F move;
   btBoxShape* shape;
};

// Our side's working storage, kept from sweep to sweep as movement code does.
struct Sweeper
{
   Polyhedron box;
   ExtrudedPolyList list;
   CollisionList contacts;
};

struct Ray
{
   Point3F start;
   Point3F end;
};

struct BoxPair
{
   BoxConvex a;
   BoxConvex b;
   MatrixF a2w;
   MatrixF b2w;
   btBoxShape* shapeA;
   btBoxShape* shapeB;
   btTransform trA;
   btTransform trB;
};

btTransform toBullet(const MatrixF& m)
{
   return btTransform(btMatrix3x3(m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]),
                      btVector3(m[3], m[7], m[11]));
}

btBoxShape* newBoxShape(const Point3F& half)
{
   btBoxShape* shape = new btBoxShape(btVector3(half.x, half.y, half.z));
   shape->setMargin(0.0f);
   return shape;
}

struct Scene
{
   std::vector<std::unique_ptr<BenchBox>> boxes;
   std::vector<Ray> rays;

   btDefaultCollisionConfiguration* configuration = nullptr;
   btCollisionDispatcher* dispatcher = nullptr;
   btDbvtBroadphase* broadphase = nullptr;
   btCollisionWorld* world = nullptr;
   std::vector<btCollisionObject*> objects;
   std::vector<btBoxShape*> shapes;

   std::vector<BoxPair*> pairs;
   std::vector<BoxSweep> sweeps;
   Sweeper sweeper;
   btVoronoiSimplexSolver simplex;
   btGjkEpaPenetrationDepthSolver penetration;
};

Scene* gScene = nullptr;

void buildScene(Scene& scene)
{
   MRandomLCG random(20261214);
   scene.configuration = new btDefaultCollisionConfiguration();
   scene.dispatcher = new btCollisionDispatcher(scene.configuration);
   scene.broadphase = new btDbvtBroadphase();
   scene.world = new btCollisionWorld(scene.dispatcher, scene.broadphase, scene.configuration);

   for (U32 y = 0; y < FieldSide; y++)
      for (U32 x = 0; x < FieldSide; x++)
      {
         const Point3F half(random.randF(8.0f, 28.0f), random.randF(8.0f, 28.0f), random.randF(5.0f, 120.0f));
         const Point3F centre((F32(x) + 0.5f) * CellSize, (F32(y) + 0.5f) * CellSize, half.z);
         BenchBox* box = new BenchBox(Box3F(-half, half));
         MatrixF m(true);
         m.setPosition(centre);
         box->setWorldTransform(m);
         gServerContainer.addObject(box);
         scene.boxes.emplace_back(box);

         btBoxShape* shape = newBoxShape(half);
         btCollisionObject* object = new btCollisionObject();
         object->setCollisionShape(shape);
         object->setWorldTransform(toBullet(m));
         scene.world->addCollisionObject(object);
         scene.shapes.push_back(shape);
         scene.objects.push_back(object);
      }
   scene.world->updateAabbs();

   // From above every box down past the ground, up to 1,500 units sideways.
   for (U32 i = 0; i < RayCount; i++)
   {
      Ray ray;
      ray.start.set(random.randF(0.0f, FieldSize), random.randF(0.0f, FieldSize), TopOfRays);
      ray.end.set(ray.start.x + random.randF(-1500.0f, 1500.0f),
                  ray.start.y + random.randF(-1500.0f, 1500.0f), random.randF(-50.0f, 150.0f));
      scene.rays.push_back(ray);
   }

   while (scene.pairs.size() < PairCount)
   {
      BoxPair* pair = new BoxPair;
      const Point3F ha(random.randF(0.5f, 3.0f), random.randF(0.5f, 3.0f), random.randF(0.5f, 3.0f));
      const Point3F hb(random.randF(0.5f, 3.0f), random.randF(0.5f, 3.0f), random.randF(0.5f, 3.0f));
      pair->a.setBox(Box3F(-ha, ha));
      pair->b.setBox(Box3F(-hb, hb));
      pair->a2w.set(Point3F(random.randF(-3, 3), random.randF(-3, 3), random.randF(-3, 3)),
                    Point3F(random.randF(-10, 10), random.randF(-10, 10), random.randF(-10, 10)));
      pair->b2w.set(Point3F(random.randF(-3, 3), random.randF(-3, 3), random.randF(-3, 3)),
                    Point3F(random.randF(-10, 10), random.randF(-10, 10), random.randF(-10, 10)));
      pair->shapeA = newBoxShape(ha);
      pair->shapeB = newBoxShape(hb);
      pair->trA = toBullet(pair->a2w);
      pair->trB = toBullet(pair->b2w);
      scene.pairs.push_back(pair);
   }

   // Starting clear of every box, up to 80 units in any direction.
   while (scene.sweeps.size() < SweepCount)
   {
      BoxSweep sweep;
      sweep.start.set(random.randF(0.0f, FieldSize), random.randF(0.0f, FieldSize),
                      random.randF(1.0f, 150.0f));
      sweep.half.set(random.randF(0.5f, 3.0f), random.randF(0.5f, 3.0f), random.randF(0.5f, 3.0f));
      Point3F dir(random.randF(-1.0f, 1.0f), random.randF(-1.0f, 1.0f), random.randF(-0.5f, 0.5f));
      if (dir.len() < 0.1f) continue;
      dir.normalize();
      sweep.move = dir * random.randF(5.0f, 80.0f);
      Box3F at(sweep.start - sweep.half, sweep.start + sweep.half);
      at.min -= Point3F(0.05f, 0.05f, 0.05f);
      at.max += Point3F(0.05f, 0.05f, 0.05f);
      bool clear = true;
      for (auto& box : scene.boxes)
         if (box->getWorldBox().overlaps(at))
         {
            clear = false;
            break;
         }
      if (!clear) continue;
      sweep.shape = newBoxShape(sweep.half);
      scene.sweeps.push_back(sweep);
   }
}

void destroyScene(Scene& scene)
{
   for (BoxSweep& sweep : scene.sweeps)
      delete sweep.shape;
   for (BoxPair* pair : scene.pairs)
   {
      delete pair->shapeA;
      delete pair->shapeB;
      delete pair;
   }
   for (btCollisionObject* object : scene.objects)
   {
      scene.world->removeCollisionObject(object);
      delete object;
   }
   for (btBoxShape* shape : scene.shapes)
      delete shape;
   delete scene.world;
   delete scene.broadphase;
   delete scene.dispatcher;
   delete scene.configuration;
   for (auto& box : scene.boxes)
      gServerContainer.removeObject(box.get());
   scene.boxes.clear();
}

bool ourRay(const Ray& ray, RayInfo* info)
{
   return gServerContainer.castRay(ray.start, ray.end, 1, info);
}

bool bulletRay(Scene& scene, const Ray& ray, F32* t)
{
   const btVector3 from(ray.start.x, ray.start.y, ray.start.z);
   const btVector3 to(ray.end.x, ray.end.y, ray.end.z);
   btCollisionWorld::ClosestRayResultCallback callback(from, to);
   scene.world->rayTest(from, to, callback);
   *t = callback.m_closestHitFraction;
   return callback.hasHit();
}

F32 ourDistance(BoxPair& pair)
{
   GjkCollisionState state;
   state.a = &pair.a;
   state.b = &pair.b;
   return state.distance(pair.a2w, pair.b2w, 1e10f);
}

// Negative when the boxes overlap.
F32 bulletDistance(Scene& scene, BoxPair& pair)
{
   btGjkPairDetector detector(pair.shapeA, pair.shapeB, &scene.simplex, &scene.penetration);
   btGjkPairDetector::ClosestPointInput input;
   input.m_transformA = pair.trA;
   input.m_transformB = pair.trB;
   btPointCollector output;
   detector.getClosestPoints(input, output, nullptr);
   return output.m_hasResult ? F32(output.m_distance) : -1.0f;
}

// Time of impact before adjustCollisionTime.
bool ourSweep(Sweeper& sweeper, const BoxSweep& sweep, F32* t)
{
   MatrixF m(true);
   m.setPosition(sweep.start);
   sweeper.box.buildBox(m, Box3F(-sweep.half, sweep.half));
   sweeper.list.extrude(sweeper.box, sweep.move);
   sweeper.list.setCollisionList(&sweeper.contacts);
   sweeper.list.setVelocity(sweep.move);
   Box3F swept(sweep.start - sweep.half, sweep.start + sweep.half);
   const Point3F end = sweep.start + sweep.move;
   swept.min.setMin(end - sweep.half);
   swept.max.setMax(end + sweep.half);
   const Point3F reach(SweepTolerance, SweepTolerance, SweepTolerance);
   swept.min -= reach;
   swept.max += reach;
   gServerContainer.buildPolyList(swept, 1, &sweeper.list);
   *t = sweeper.contacts.t;
   return sweeper.contacts.count > 0;
}

bool bulletSweep(Scene& scene, const BoxSweep& sweep, F32* t)
{
   const Point3F end = sweep.start + sweep.move;
   btTransform from(btMatrix3x3::getIdentity(), btVector3(sweep.start.x, sweep.start.y, sweep.start.z));
   btTransform to(btMatrix3x3::getIdentity(), btVector3(end.x, end.y, end.z));
   btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
   scene.world->convexSweepTest(sweep.shape, from, to, callback, 0.0f);
   *t = callback.m_closestHitFraction;
   return callback.hasHit();
}

// Exact time of impact of an upright box against every box of the field:
// the move of its centre against each box grown by its half size (and by
// grow). Negative when nothing is hit.
F32 refereeSweep(Scene& scene, const BoxSweep& sweep, F32 grow)
{
   F32 best = -1.0f;
   const Point3F end = sweep.start + sweep.move;
   const Point3F pad = sweep.half + Point3F(grow, grow, grow);
   for (auto& box : scene.boxes)
   {
      const Box3F& world = box->getWorldBox();
      const Box3F grown(world.min - pad, world.max + pad);
      F32 bt;
      Point3F normal;
      if (grown.collideLine(sweep.start, end, &bt, &normal) && (best < 0.0f || bt < best)) best = bt;
   }
   return best;
}

// Exact answer for one ray: the slab test on every box's world box.
bool refereeRay(Scene& scene, const Ray& ray, F32* t)
{
   F32 best = 2.0f;
   for (auto& box : scene.boxes)
   {
      F32 bt;
      Point3F normal;
      if (box->getWorldBox().collideLine(ray.start, ray.end, &bt, &normal) && bt < best) best = bt;
   }
   *t = best;
   return best <= 1.0f;
}

bool sameRay(bool hitA, F32 tA, bool hitB, F32 tB)
{
   return hitA == hitB && (!hitA || std::fabs(tA - tB) <= Agreement);
}

// Every ray and pair on both sides. A ray on which the two disagree goes to
// the exact slab test over every box: ours must always match it, and Bullet's
// approximate convex cast (it can stop on a grazing corner) may miss it on at
// most 1% of the rays. Distances must agree within 1e-3, and where Bullet
// finds the boxes overlapping ours must be 0.
bool checkAgreement(Scene& scene, U32* hits, U32* bulletMisses, U32* overlaps)
{
   U32 bad = 0;
   *hits = 0;
   *bulletMisses = 0;
   for (U32 i = 0; i < scene.rays.size(); i++)
   {
      const Ray& ray = scene.rays[i];
      RayInfo info;
      const bool ours = ourRay(ray, &info);
      F32 t = 0.0f;
      const bool theirs = bulletRay(scene, ray, &t);
      *hits += ours;
      if (sameRay(ours, info.t, theirs, t)) continue;
      F32 exact;
      const bool refereeHit = refereeRay(scene, ray, &exact);
      if (sameRay(ours, info.t, refereeHit, exact))
      {
         ++*bulletMisses;
         continue;
      }
      if (bad++ < 5)
         std::printf("ray %u: ours %d t %g, Bullet %d t %g, exact %d t %g\n", i, ours, ours ? info.t : 0.0f,
                     theirs, t, refereeHit, exact);
   }
   if (*bulletMisses * 100 > scene.rays.size())
   {
      std::printf("Bullet differs from the exact answer on %u rays\n", *bulletMisses);
      bad++;
   }

   *overlaps = 0;
   for (U32 i = 0; i < scene.pairs.size(); i++)
   {
      const F32 ours = ourDistance(*scene.pairs[i]);
      const F32 theirs = bulletDistance(scene, *scene.pairs[i]);
      if (theirs <= 0.0f)
      {
         ++*overlaps;
         if (ours != 0.0f && bad++ < 10)
            std::printf("pair %u: ours %g, Bullet overlap %g\n", i, ours, theirs);
         continue;
      }
      if (std::fabs(ours - theirs) > Agreement && bad++ < 10)
         std::printf("pair %u: ours %g, Bullet %g\n", i, ours, theirs);
   }
   if (bad) std::printf("%u disagreements\n", bad);
   return bad == 0;
}

// Every sweep on both sides and the exact answer; a sweep whose exact hit
// changes when the boxes grow or shrink by the tolerance ends or grazes
// within it and is left out. On every other sweep the two sides must agree
// (hit or miss, time within 1e-3); where they do not, ours must match the
// exact answer, and Bullet's convex cast (conservative advancement, which
// can stop short on a slanting approach) may miss it on at most 1% of them.
bool checkSweepAgreement(Scene& scene, U32* checked, U32* hits, U32* bulletMisses)
{
   U32 bad = 0;
   *checked = 0;
   *hits = 0;
   *bulletMisses = 0;
   for (U32 i = 0; i < scene.sweeps.size(); i++)
   {
      const BoxSweep& sweep = scene.sweeps[i];
      const F32 outer = refereeSweep(scene, sweep, SweepTolerance);
      const F32 inner = refereeSweep(scene, sweep, -SweepTolerance);
      if ((outer < 0.0f) != (inner < 0.0f)) continue;
      const F32 exact = refereeSweep(scene, sweep, 0.0f);
      ++*checked;
      F32 ours = 0.0f, theirs = 0.0f;
      const bool ourHit = ourSweep(scene.sweeper, sweep, &ours);
      const bool theirHit = bulletSweep(scene, sweep, &theirs);
      *hits += ourHit;
      if (sameRay(ourHit, ours, theirHit, theirs)) continue;
      const bool exactHit = exact >= 0.0f;
      if (sameRay(ourHit, ours, exactHit, exact))
      {
         ++*bulletMisses;
         continue;
      }
      if (bad++ < 5)
         std::printf("sweep %u: ours %d t %g, Bullet %d t %g, exact %d t %g\n", i, ourHit,
                     ourHit ? ours : 0.0f, theirHit, theirHit ? theirs : 0.0f, exactHit, exact);
   }
   if (*bulletMisses * 100 > *checked)
   {
      std::printf("Bullet differs from the exact answer on %u sweeps\n", *bulletMisses);
      bad++;
   }
   if (bad) std::printf("%u sweep disagreements\n", bad);
   return bad == 0;
}

void sweepsOurs(benchmark::State& state)
{
   Scene& scene = *gScene;
   for (auto _ : state)
      for (const BoxSweep& sweep : scene.sweeps)
      {
         F32 t;
         benchmark::DoNotOptimize(ourSweep(scene.sweeper, sweep, &t));
      }
   state.SetItemsProcessed(state.iterations() * scene.sweeps.size());
}

void sweepsBullet(benchmark::State& state)
{
   Scene& scene = *gScene;
   for (auto _ : state)
      for (const BoxSweep& sweep : scene.sweeps)
      {
         F32 t;
         benchmark::DoNotOptimize(bulletSweep(scene, sweep, &t));
      }
   state.SetItemsProcessed(state.iterations() * scene.sweeps.size());
}

void raysOurs(benchmark::State& state)
{
   Scene& scene = *gScene;
   for (auto _ : state)
      for (const Ray& ray : scene.rays)
      {
         RayInfo info;
         benchmark::DoNotOptimize(ourRay(ray, &info));
      }
   state.SetItemsProcessed(state.iterations() * scene.rays.size());
}

void raysBullet(benchmark::State& state)
{
   Scene& scene = *gScene;
   for (auto _ : state)
      for (const Ray& ray : scene.rays)
      {
         F32 t;
         benchmark::DoNotOptimize(bulletRay(scene, ray, &t));
      }
   state.SetItemsProcessed(state.iterations() * scene.rays.size());
}

void distanceOurs(benchmark::State& state)
{
   Scene& scene = *gScene;
   for (auto _ : state)
      for (BoxPair* pair : scene.pairs)
         benchmark::DoNotOptimize(ourDistance(*pair));
   state.SetItemsProcessed(state.iterations() * scene.pairs.size());
}

void distanceBullet(benchmark::State& state)
{
   Scene& scene = *gScene;
   for (auto _ : state)
      for (BoxPair* pair : scene.pairs)
         benchmark::DoNotOptimize(bulletDistance(scene, *pair));
   state.SetItemsProcessed(state.iterations() * scene.pairs.size());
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

   Scene scene;
   gScene = &scene;
   buildScene(scene);
   U32 hits = 0, bulletMisses = 0, overlaps = 0;
   bool agree = checkAgreement(scene, &hits, &bulletMisses, &overlaps);
   std::printf("%u rays (%u hit; Bullet off the exact answer on %u), %u box pairs (%u overlapping): %s\n",
               U32(scene.rays.size()), hits, bulletMisses, U32(scene.pairs.size()), overlaps,
               agree ? "both sides agree" : "DISAGREEMENT");
   U32 sweepsChecked = 0, sweepHits = 0, sweepBulletMisses = 0;
   const bool sweepsAgree = checkSweepAgreement(scene, &sweepsChecked, &sweepHits, &sweepBulletMisses);
   std::printf("%u box sweeps (%u checked, %u of those hit; Bullet off the exact answer on %u): %s\n",
               U32(scene.sweeps.size()), sweepsChecked, sweepHits, sweepBulletMisses,
               sweepsAgree ? "both sides agree" : "DISAGREEMENT");
   agree = agree && sweepsAgree;
   int status = agree ? 0 : 1;

   if (agree)
   {
      benchmark::RegisterBenchmark("rays/ours", raysOurs)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("rays/bullet", raysBullet)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("distance/ours", distanceOurs)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark("distance/bullet", distanceBullet)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark("sweeps/ours", sweepsOurs)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("sweeps/bullet", sweepsBullet)->Unit(benchmark::kMillisecond);

      RatioReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);

      std::printf("\n%-10s %14s %14s %22s\n", "half", "ours (us)", "Bullet (us)", "speed vs Bullet");
      const char* halves[] = {"rays", "distance", "sweeps"};
      for (const char* half : halves)
      {
         const std::string name = half;
         const double ours = reporter.seconds(name + "/ours");
         const double bullet = reporter.seconds(name + "/bullet");
         if (ours <= 0.0 || bullet < 0.0) continue;
         const double ratio = bullet / ours;
         std::printf("%-10s %14.1f %14.1f %20.2fx %s\n", half, ours * 1e6, bullet * 1e6, ratio,
                     ratio >= 0.5 ? "(target 0.5x met)" : "(below the 0.5x target)");
      }
   }

   destroyScene(scene);
   gScene = nullptr;
   benchmark::Shutdown();
   Sim::shutdown();
   Con::shutdown();
   StringTable::destroy();
   FrameAllocator::destroy();
   return status;
}
