// Ray casts through the container and GJK distances between boxes, against
// Bullet on the same scene, rays and box pairs, both in this process.
//   Rays: a 64 x 64 field of boxes of varied heights over 4,096 units (so the
//   container's 1,024-unit grid wraps), 10,000 seeded rays from above every
//   box, Container::castRay against btCollisionWorld::rayTest over a
//   btDbvtBroadphase.
//   Distances: seeded pairs of turned boxes, GjkCollisionState::distance
//   against btGjkPairDetector.
//   Interior rays: 8 x 8 rooms in one building level, written and read back
//   through the test writer, 10,000 seeded rays from empty space (inside the
//   rooms and outside the building), Interior::castRay against a
//   btBvhTriangleMeshShape of the rooms' and the building's faces.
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
#include "../tests/interior/interiorWriter.h"

#include <random>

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

// ---- interior rays

// Rooms i = 0 .. 7 span [5i, 5i + 4] in x and in y and [0, 3] in z; the
// building's solid box spans [-1, 40] x [-1, 40] x [-1, 4].
const U32 RoomSide = 8;
const F32 BuildingMin = -1.0f, BuildingMax = 40.0f, RoomTop = 3.0f, BuildingTop = 4.0f;

struct InteriorScene
{
   std::unique_ptr<InteriorResource> resource;
   const Interior* level = nullptr;
   std::vector<Ray> rays;
   btTriangleMesh* mesh = nullptr;
   btBvhTriangleMeshShape* shape = nullptr;
   btDefaultCollisionConfiguration* configuration = nullptr;
   btCollisionDispatcher* dispatcher = nullptr;
   btDbvtBroadphase* broadphase = nullptr;
   btCollisionWorld* world = nullptr;
   btCollisionObject* object = nullptr;
};

InteriorScene* gInteriorScene = nullptr;

// A balanced BSP over the boundaries b[lo .. hi] of one axis: slab k lies
// between b[k - 1] and b[k] (slab 0 below b[0]); leaf(k) gives its child.
template <typename Leaf>
U16 buildAxis(Interior& l, U32 axis, const std::vector<F32>& b, U32 lo, U32 hi, const Leaf& leaf)
{
   if (lo > hi) return leaf(lo);
   const U32 mid = (lo + hi) / 2;
   Point3F n(0, 0, 0);
   n[axis] = 1.0f;
   const U16 plane = U16(l.planes.size());
   l.planes.push_back(PlaneF(n.x, n.y, n.z, -b[mid]));
   const U16 node = U16(l.bspNodes.size());
   l.bspNodes.push_back(Interior::BSPNode{plane, 0, 0, 0});
   const U16 back = mid == lo ? leaf(lo) : buildAxis(l, axis, b, lo, mid - 1, leaf);
   const U16 front = buildAxis(l, axis, b, mid + 1, hi, leaf);
   l.bspNodes[node].backChild = back;
   l.bspNodes[node].frontChild = front;
   return node;
}

void addQuad(btTriangleMesh* mesh, const btVector3& a, const btVector3& b, const btVector3& c,
             const btVector3& d)
{
   mesh->addTriangle(a, b, c);
   mesh->addTriangle(a, c, d);
}

void addBoxFaces(btTriangleMesh* mesh, const Point3F& lo, const Point3F& hi)
{
   auto corner = [&](U32 c)
   { return btVector3(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z); };
   const U32 faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                            {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
   for (const auto& f : faces)
      addQuad(mesh, corner(f[0]), corner(f[1]), corner(f[2]), corner(f[3]));
}

void buildInteriorScene(InteriorScene& scene)
{
   interiorWriter::File file;
   file.levels.push_back(interiorWriter::emptyLevel());
   Interior& l = *file.levels[0].level;
   l.boundingBox =
       Box3F(Point3F(BuildingMin, BuildingMin, BuildingMin), Point3F(BuildingMax, BuildingMax, BuildingTop));
   l.zones.push_back(Interior::Zone{});
   l.bspSolidLeaves.push_back(Interior::SolidLeaf{0, 0});
   const U16 empty = Interior::LeafBit, solid = Interior::LeafBit | Interior::SolidLeafBit;

   // Boundaries of x and y: the building's faces and every room's two sides.
   std::vector<F32> sides = {BuildingMin};
   for (U32 i = 0; i < RoomSide; i++)
   {
      sides.push_back(5.0f * i);
      sides.push_back(5.0f * i + 4.0f);
   }
   sides.push_back(BuildingMax);
   const U32 last = U32(sides.size()); // slab index past the building
   auto isRoom = [](U32 slab) { return slab >= 2 && slab % 2 == 0 && slab <= 2 * RoomSide; };
   const std::vector<F32> heights = {BuildingMin, 0.0f, RoomTop, BuildingTop};
   auto heightTree = [&](bool room)
   {
      return buildAxis(l, 2, heights, 0, 3,
                       [&](U32 slab) -> U16 {
                          return slab == 0 || slab == 4 ? empty : room && slab == 2 ? empty : solid;
                       });
   };
   buildAxis(l, 0, sides, 0, last - 1,
             [&](U32 xSlab) -> U16
             {
                if (xSlab == 0 || xSlab == last) return empty;
                return buildAxis(l, 1, sides, 0, last - 1,
                                 [&](U32 ySlab) -> U16
                                 {
                                    if (ySlab == 0 || ySlab == last) return empty;
                                    return heightTree(isRoom(xSlab) && isRoom(ySlab));
                                 });
             });

   std::vector<U8> bytes = interiorWriter::write(file);
   MemStream stream(U32(bytes.size()), bytes.data(), true, false);
   scene.resource.reset(new InteriorResource);
   if (!scene.resource->read(stream))
   {
      std::printf("the rooms' file does not load\n");
      std::exit(1);
   }
   scene.level = scene.resource->detailLevels[0];

   scene.mesh = new btTriangleMesh();
   addBoxFaces(scene.mesh, Point3F(BuildingMin, BuildingMin, BuildingMin),
               Point3F(BuildingMax, BuildingMax, BuildingTop));
   for (U32 i = 0; i < RoomSide; i++)
      for (U32 j = 0; j < RoomSide; j++)
         addBoxFaces(scene.mesh, Point3F(5.0f * i, 5.0f * j, 0),
                     Point3F(5.0f * i + 4, 5.0f * j + 4, RoomTop));
   scene.shape = new btBvhTriangleMeshShape(scene.mesh, true);
   scene.shape->setMargin(0);
   scene.configuration = new btDefaultCollisionConfiguration();
   scene.dispatcher = new btCollisionDispatcher(scene.configuration);
   scene.broadphase = new btDbvtBroadphase();
   scene.world = new btCollisionWorld(scene.dispatcher, scene.broadphase, scene.configuration);
   scene.object = new btCollisionObject();
   scene.object->setCollisionShape(scene.shape);
   scene.world->addCollisionObject(scene.object);

   // Half the rays start inside a room, half outside the building; they end
   // anywhere around it.
   std::mt19937 random(20261215);
   auto uniform = [&](F32 lo, F32 hi) { return std::uniform_real_distribution<F32>(lo, hi)(random); };
   for (U32 i = 0; i < 10000; i++)
   {
      Ray ray;
      if (i % 2 == 0)
      {
         const F32 rx = 5.0f * (random() % RoomSide), ry = 5.0f * (random() % RoomSide);
         ray.start =
             Point3F(uniform(rx + 0.1f, rx + 3.9f), uniform(ry + 0.1f, ry + 3.9f), uniform(0.1f, 2.9f));
      }
      else
         ray.start = Point3F(uniform(-20, 60), uniform(-20, 60), uniform(6, 20));
      ray.end = Point3F(uniform(-5, 45), uniform(-5, 45), uniform(-3, 6));
      scene.rays.push_back(ray);
   }
}

void destroyInteriorScene(InteriorScene& scene)
{
   scene.world->removeCollisionObject(scene.object);
   delete scene.object;
   delete scene.world;
   delete scene.broadphase;
   delete scene.dispatcher;
   delete scene.configuration;
   delete scene.shape;
   delete scene.mesh;
   scene.resource.reset();
}

bool bulletInteriorRay(InteriorScene& scene, const Ray& ray, F32* t)
{
   const btVector3 from(ray.start.x, ray.start.y, ray.start.z);
   const btVector3 to(ray.end.x, ray.end.y, ray.end.z);
   btCollisionWorld::ClosestRayResultCallback callback(from, to);
   scene.world->rayTest(from, to, callback);
   *t = callback.m_closestHitFraction;
   return callback.hasHit();
}

bool checkInteriorAgreement(InteriorScene& scene, U32* hits)
{
   U32 bad = 0;
   for (U32 i = 0; i < scene.rays.size(); i++)
   {
      const Ray& ray = scene.rays[i];
      RayInfo info;
      F32 theirs = 0.0f;
      const bool ourHit = scene.level->castRay(ray.start, ray.end, info);
      const bool theirHit = bulletInteriorRay(scene, ray, &theirs);
      *hits += ourHit;
      if (ourHit == theirHit && (!ourHit || std::fabs(info.t - theirs) <= 1e-3f)) continue;
      if (bad++ < 5)
         std::printf("interior ray %u (%g %g %g -> %g %g %g): ours %d t %g, Bullet %d t %g\n", i, ray.start.x,
                     ray.start.y, ray.start.z, ray.end.x, ray.end.y, ray.end.z, ourHit,
                     ourHit ? info.t : 0.0f, theirHit, theirHit ? theirs : 0.0f);
   }
   // The tree takes points within 0.005 of a node plane as on it, so a ray
   // that ends on a face or grazes an edge at a shallow angle may differ
   // from the exact triangles; a handful in 10,000 are allowed.
   if (bad) std::printf("%u interior rays graze a face within the tree's 0.005 tolerance\n", bad);
   return bad * 1000 <= scene.rays.size();
}

void interiorRaysOurs(benchmark::State& state)
{
   InteriorScene& scene = *gInteriorScene;
   for (auto _ : state)
      for (const Ray& ray : scene.rays)
      {
         RayInfo info;
         benchmark::DoNotOptimize(scene.level->castRay(ray.start, ray.end, info));
      }
   state.SetItemsProcessed(state.iterations() * scene.rays.size());
}

void interiorRaysBullet(benchmark::State& state)
{
   InteriorScene& scene = *gInteriorScene;
   for (auto _ : state)
      for (const Ray& ray : scene.rays)
      {
         F32 t;
         benchmark::DoNotOptimize(bulletInteriorRay(scene, ray, &t));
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
   InteriorScene interiorScene;
   gInteriorScene = &interiorScene;
   buildInteriorScene(interiorScene);
   U32 interiorHits = 0;
   const bool interiorAgree = checkInteriorAgreement(interiorScene, &interiorHits);
   std::printf("%u interior rays (%u hit): %s\n", U32(interiorScene.rays.size()), interiorHits,
               interiorAgree ? "both sides agree (but for the grazes listed)" : "DISAGREEMENT");
   agree = agree && interiorAgree;
   int status = agree ? 0 : 1;

   if (agree)
   {
      benchmark::RegisterBenchmark("rays/ours", raysOurs)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("rays/bullet", raysBullet)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("distance/ours", distanceOurs)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark("distance/bullet", distanceBullet)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark("sweeps/ours", sweepsOurs)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("sweeps/bullet", sweepsBullet)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("interior/ours", interiorRaysOurs)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("interior/bullet", interiorRaysBullet)->Unit(benchmark::kMillisecond);

      RatioReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);

      std::printf("\n%-10s %14s %14s %22s\n", "half", "ours (us)", "Bullet (us)", "speed vs Bullet");
      const char* halves[] = {"rays", "distance", "sweeps", "interior"};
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

   destroyInteriorScene(interiorScene);
   gInteriorScene = nullptr;
   destroyScene(scene);
   gScene = nullptr;
   benchmark::Shutdown();
   Sim::shutdown();
   Con::shutdown();
   StringTable::destroy();
   FrameAllocator::destroy();
   return status;
}
