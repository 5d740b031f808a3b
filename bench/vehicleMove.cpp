// Server ticks of four-wheeled cars against Bullet's raycast vehicle on the
// same ground, both in this process.
//   Ground: a flat terrain block of height 0 (2,048 units square).
//   Ours: 32 WheeledVehicles of the test car (a 2 x 4 x 1 body of mass 100,
//   hubs at (+-1, +-1.5, 0.5), tyres of radius 0.5 on springs of 0.5 travel
//   and stiffness 3000), 4 sub-steps per tick, driven by seeded throttle
//   and steering that change every 64 ticks (always turning the same way,
//   so the cars circle on the field); WheeledVehicle::processTick for all
//   of them is one server tick.
//   Bullet: 32 btRaycastVehicles with a btBoxShape chassis of the same size
//   and mass, the same four wheels (connection points, radius, rest length,
//   stiffness per unit mass) over a flat btHeightfieldTerrainShape, with the
//   same throttle (as engine force, fading to nothing at the same top
//   speed) and steering angle, stepped in a
//   btDiscreteDynamicsWorld with the same 4 sub-steps per 32 ms tick.
// At the end the ratio (Bullet time / our time, median over
// --benchmark_repetitions) is printed: 1.0 or more is as fast as Bullet; the
// target is 0.5.

#include <benchmark/benchmark.h>

#include "ratioReporter.h"
#include "tickBenchCommon.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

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
#include "game/moveManager.h"
#include "game/vehicles/wheeledVehicle.h"
#include "math/mMath.h"
#include "platform/platform.h"
#include "shapes/tsShape.h"
#include "sim/netStringTable.h"
#include "terrain/terrData.h"
#include "terrain/terrFile.h"
#include "../tests/game/vehicles/carShape.h"

namespace
{
const U32 CarCount = 32;
const F32 TickSec = 0.032f;
const S32 SubSteps = 4;
const U32 ChangeTicks = 64;
const U32 Phases = 64;
const F32 Mass = 100.0f;
const F32 TyreRadius = 0.5f;
const F32 SpringLength = 0.5f;
const F32 SpringForce = 3000.0f;
const F32 SpringDamping = 600.0f;
const F32 FieldMin = -300.0f, FieldSize = 600.0f;
// Our engine moment at full throttle. Bullet's engine force per wheel is
// the load a tyre carries (a quarter of the weight, 500) at full throttle:
// our tyres' friction circle caps their push there.
const F32 EngineTorque = 4000.0f;
const F32 BulletEngineForce = 500.0f;
const F32 MaxWheelSpeed = 30.0f;

struct Control
{
   F32 throttle;
   F32 steering; // radians at the wheels' full share
};

struct Scene
{
   TerrainBlock* block = nullptr;
   std::vector<WheeledVehicle*> cars;
   std::vector<Point3F> starts;
   std::vector<Control> controls; // per car, per phase
   U32 tick = 0;

   // Bullet.
   std::unique_ptr<btDefaultCollisionConfiguration> config;
   std::unique_ptr<btCollisionDispatcher> dispatcher;
   std::unique_ptr<btDbvtBroadphase> broadphase;
   std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
   std::unique_ptr<btDiscreteDynamicsWorld> world;
   std::vector<float> heights;
   std::unique_ptr<btHeightfieldTerrainShape> ground;
   // A static body: the vehicle's raycaster only takes rigid bodies as ground.
   std::unique_ptr<btRigidBody> groundObject;
   std::unique_ptr<btBoxShape> chassisShape;
   std::vector<std::unique_ptr<btDefaultMotionState>> motionStates;
   std::vector<std::unique_ptr<btRigidBody>> chassis;
   std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
   std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
   U32 bulletTick = 0;
};

Scene* gScene = nullptr;

const Control& controlAt(const Scene& scene, U32 car, U32 tick)
{
   return scene.controls[car * Phases + (tick / ChangeTicks) % Phases];
}

bool buildScene(Scene& scene, const std::filesystem::path& folder)
{
   std::filesystem::create_directories(folder);
   if (!Platform::setCurrentDirectory(folder.string().c_str())) return false;
   ResourceManager::create();
   gResourceManager->registerExtension(".ter", constructTerrainFile);
   gResourceManager->registerExtension(".dts", constructTSShape);
   tickBench::writeFile(folder / "bench" / "flat.ter", tickBench::flatTerrain());
   tickBench::writeFile(folder / "bench" / "car.dts", shapeWriter::write(vehicleTest::carShape(), 24));
   gResourceManager->addPath(folder.string().c_str());

   scene.block = new TerrainBlock;
   scene.block->setTerrainFileName("bench/flat.ter");
   if (!scene.block->registerObject()) return false;
   char script[1024];
   std::snprintf(script, sizeof(script),
                 "datablock WheeledVehicleData(BenchCar) { shapeFile = \"bench/car.dts\"; mass = %g;"
                 "   massBox = \"2 4 1\"; drag = 0; integration = %d; maxSteeringAngle = 0.6;"
                 "   engineTorque = %g; maxWheelSpeed = %g; };"
                 "datablock WheeledVehicleTire(BenchTyre) { radius = %g; lateralForce = 6000;"
                 "   lateralDamping = 400; longitudinalForce = 6000; longitudinalDamping = 400; };"
                 "datablock WheeledVehicleSpring(BenchSpring) { length = %g; force = %g; damping = %g;"
                 "   antiSwayForce = 30; };",
                 Mass, SubSteps, EngineTorque, MaxWheelSpeed, TyreRadius, SpringLength, SpringForce,
                 SpringDamping);
   Con::evaluate(script);
   char error[SimDataBlock::PreloadErrorBufferSize] = "";
   SimDataBlock* blocks[] = {dynamic_cast<SimDataBlock*>(Sim::findObject("BenchCar")),
                             dynamic_cast<SimDataBlock*>(Sim::findObject("BenchTyre")),
                             dynamic_cast<SimDataBlock*>(Sim::findObject("BenchSpring"))};
   for (SimDataBlock* block : blocks)
      if (!block || !block->preload(true, error)) return false;

   std::mt19937 random(4242);
   std::uniform_real_distribution<F32> unit(0.0f, 1.0f);
   for (U32 i = 0; i < CarCount; i++)
   {
      const Point3F at(FieldMin + FieldSize * (F32(i % 8) + 0.5f) / 8,
                       FieldMin + FieldSize * (F32(i / 8) + 0.5f) / 4, 0.42f);
      scene.starts.push_back(at);
      const F32 side = unit(random) < 0.5f ? -1.0f : 1.0f;
      for (U32 t = 0; t < Phases; t++)
         scene.controls.push_back({0.3f + 0.7f * unit(random), side * (0.2f + 0.4f * unit(random))});
      WheeledVehicle* car = new WheeledVehicle;
      car->setDataBlock(dynamic_cast<GameBaseData*>(blocks[0]));
      MatrixF mat(true);
      mat.setPosition(at);
      car->setWorldTransform(mat);
      if (!car->registerObject()) return false;
      for (S32 w = 0; w < car->getWheelCount(); w++)
      {
         car->setWheelTire(w, static_cast<WheeledVehicleTire*>(blocks[1]));
         car->setWheelSpring(w, static_cast<WheeledVehicleSpring*>(blocks[2]));
      }
      scene.cars.push_back(car);
   }

   // Bullet on the same ground: a flat field centred on the terrain's squares.
   scene.config = std::make_unique<btDefaultCollisionConfiguration>();
   scene.dispatcher = std::make_unique<btCollisionDispatcher>(scene.config.get());
   scene.broadphase = std::make_unique<btDbvtBroadphase>();
   scene.solver = std::make_unique<btSequentialImpulseConstraintSolver>();
   scene.world = std::make_unique<btDiscreteDynamicsWorld>(scene.dispatcher.get(), scene.broadphase.get(),
                                                           scene.solver.get(), scene.config.get());
   scene.world->setGravity(btVector3(0, 0, -20));
   scene.heights.assign(257 * 257, 0.0f);
   scene.ground = std::make_unique<btHeightfieldTerrainShape>(257, 257, scene.heights.data(), 1.0f, 0.0f,
                                                              0.0f, 2, PHY_FLOAT, false);
   scene.ground->setLocalScaling(btVector3(8, 8, 1));
   scene.groundObject = std::make_unique<btRigidBody>(
       btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, scene.ground.get(), btVector3(0, 0, 0)));
   scene.world->addRigidBody(scene.groundObject.get());

   // The body box (x +-1, y +-2, z 0.5..1.5 of the car's origin).
   scene.chassisShape = std::make_unique<btBoxShape>(btVector3(1, 2, 0.5f));
   scene.raycaster = std::make_unique<btDefaultVehicleRaycaster>(scene.world.get());
   btRaycastVehicle::btVehicleTuning tuning;
   // Bullet scales stiffness and damping by the chassis mass.
   tuning.m_suspensionStiffness = SpringForce / Mass;
   tuning.m_suspensionDamping = SpringDamping / SpringLength / Mass;
   tuning.m_suspensionCompression = SpringDamping / SpringLength / Mass;
   tuning.m_maxSuspensionTravelCm = SpringLength * 100;
   tuning.m_frictionSlip = 1.0f;
   btVector3 inertia(0, 0, 0);
   scene.chassisShape->calculateLocalInertia(Mass, inertia);
   const btVector3 hubs[4] = {btVector3(1, 1.5f, -0.5f), btVector3(-1, 1.5f, -0.5f),
                              btVector3(1, -1.5f, -0.5f), btVector3(-1, -1.5f, -0.5f)};
   for (const Point3F& at : scene.starts)
   {
      btTransform t;
      t.setIdentity();
      // The chassis centre sits 1 above the car's origin.
      t.setOrigin(btVector3(at.x, at.y, at.z + 1.0f));
      auto motion = std::make_unique<btDefaultMotionState>(t);
      btRigidBody::btRigidBodyConstructionInfo info(Mass, motion.get(), scene.chassisShape.get(), inertia);
      auto body = std::make_unique<btRigidBody>(info);
      body->setActivationState(DISABLE_DEACTIVATION);
      scene.world->addRigidBody(body.get());
      auto vehicle = std::make_unique<btRaycastVehicle>(tuning, body.get(), scene.raycaster.get());
      vehicle->setCoordinateSystem(0, 2, 1);
      for (S32 w = 0; w < 4; w++)
         vehicle->addWheel(hubs[w], btVector3(0, 0, -1), btVector3(-1, 0, 0), SpringLength, TyreRadius,
                           tuning, w < 2);
      scene.world->addVehicle(vehicle.get());
      scene.motionStates.push_back(std::move(motion));
      scene.chassis.push_back(std::move(body));
      scene.vehicles.push_back(std::move(vehicle));
   }
   return true;
}

void destroyScene(Scene& scene)
{
   if (scene.world)
   {
      for (auto& vehicle : scene.vehicles)
         scene.world->removeVehicle(vehicle.get());
      for (auto& body : scene.chassis)
         scene.world->removeRigidBody(body.get());
      scene.world->removeRigidBody(scene.groundObject.get());
   }
   scene.vehicles.clear();
   scene.chassis.clear();
   scene.motionStates.clear();
   scene.world.reset();
   for (WheeledVehicle* car : scene.cars)
      car->deleteObject();
   scene.cars.clear();
   if (scene.block) scene.block->deleteObject();
   while (Sim::getRootGroup() && Sim::getRootGroup()->size())
      Sim::getRootGroup()->last()->deleteObject();
   if (gResourceManager) ResourceManager::destroy();
}

void ticksOurs(benchmark::State& state)
{
   Scene& scene = *gScene;
   for (auto _ : state)
   {
      for (U32 i = 0; i < CarCount; i++)
      {
         WheeledVehicle* car = scene.cars[i];
         const Control& control = controlAt(scene, i, scene.tick);
         Move move = NullMove;
         move.y = control.throttle;
         move.yaw = control.steering - car->getSteering().x;
         car->processTick(&move);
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
      for (U32 i = 0; i < CarCount; i++)
      {
         const Control& control = controlAt(scene, i, scene.bulletTick);
         btRaycastVehicle& vehicle = *scene.vehicles[i];
         // Our wheels turn by the steering's signed square.
         const F32 angle = control.steering * std::fabs(control.steering);
         vehicle.setSteeringValue(angle, 0);
         vehicle.setSteeringValue(angle, 1);
         // Our engine fades to nothing at the wheels' top speed.
         const F32 speed = std::fabs(F32(vehicle.getCurrentSpeedKmHour()) / 3.6f);
         const F32 fade = speed < MaxWheelSpeed ? 1.0f - speed / MaxWheelSpeed : 0.0f;
         for (S32 w = 0; w < 4; w++)
            vehicle.applyEngineForce(BulletEngineForce * control.throttle * fade, w);
      }
      scene.world->stepSimulation(TickSec, SubSteps, TickSec / SubSteps);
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

   const std::string oldDirectory = Platform::getCurrentDirectory();
   const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kgVehicleBench";
   Scene scene;
   gScene = &scene;
   int status = 1;
   if (!buildScene(scene, folder))
      std::printf("could not build the vehicle field\n");
   else
   {
      status = 0;
      benchmark::RegisterBenchmark("ticks/ours", ticksOurs)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("ticks/bullet", ticksBullet)->Unit(benchmark::kMillisecond);
      RatioReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      const double ours = reporter.seconds("ticks/ours");
      const double bullet = reporter.seconds("ticks/bullet");
      // Both sides must have driven: mean distance from the starts.
      F32 oursDriven = 0, bulletDriven = 0;
      for (U32 i = 0; i < CarCount; i++)
      {
         const Point3F p = scene.cars[i]->getTransformPosition();
         const btVector3 b = scene.chassis[i]->getWorldTransform().getOrigin();
         oursDriven += Point3F(p.x - scene.starts[i].x, p.y - scene.starts[i].y, 0).len();
         bulletDriven += btVector3(b.x() - scene.starts[i].x, b.y() - scene.starts[i].y, 0).length();
      }
      std::printf("mean distance from the start: ours %.1f after %u ticks, Bullet %.1f after %u ticks\n",
                  oursDriven / CarCount, scene.tick, bulletDriven / CarCount, scene.bulletTick);
      tickBench::printTickRatio(CarCount, "cars", ours, bullet);
   }

   destroyScene(scene);
   gScene = nullptr;
   Platform::setCurrentDirectory(oldDirectory.c_str());
   std::filesystem::remove_all(folder);
   benchmark::Shutdown();
   tickBench::stopEngine();
   return status;
}
