// Server-tick cost per car as the number of cars grows.
//   Ground: a flat, tiled terrain block of height 0 (squares of 8 units).
//   Cars: AIWheeledVehicles of the test car (a 2 x 4 x 1 body of mass 100,
//   four tyres of radius 0.5 on springs of 0.5 travel, 4 sub-steps per
//   tick), each in its own lane: lanes 12 units apart, rows of cars 60 units
//   apart along them, every car driving to a goal 5,000 units up its lane,
//   so no car ever comes near another.
//   One iteration is one server tick of the process list (every car's
//   processTick and the tick's tidying of the shared terrain pieces).
// Each run reports the time per car ("per_car"); at the end the per-car cost
// of the largest field is printed against the smallest's (target: within
// 1.3x, the cost growing no faster than the number of cars).

#include <benchmark/benchmark.h>

#include "ratioReporter.h"
#include "tickBenchCommon.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "console/console.h"
#include "console/simBase.h"
#include "core/resManager.h"
#include "game/gameProcess.h"
#include "game/vehicles/aiWheeledVehicle.h"
#include "math/mMath.h"
#include "platform/platform.h"
#include "shapes/tsShape.h"
#include "terrain/terrData.h"
#include "terrain/terrFile.h"
#include "../tests/game/vehicles/carShape.h"

namespace
{
const S32 CarCounts[] = {50, 200, 400};
const F32 LaneWidth = 12.0f;
const F32 RowGap = 60.0f;
const U32 Lanes = 40;
const F32 GoalDistance = 5000.0f;

struct Blocks
{
   GameBaseData* car = nullptr;
   WheeledVehicleTire* tyre = nullptr;
   WheeledVehicleSpring* spring = nullptr;
};
Blocks gBlocks;

bool buildGround(const std::filesystem::path& folder)
{
   std::filesystem::create_directories(folder);
   if (!Platform::setCurrentDirectory(folder.string().c_str())) return false;
   ResourceManager::create();
   gResourceManager->registerExtension(".ter", constructTerrainFile);
   gResourceManager->registerExtension(".dts", constructTSShape);
   tickBench::writeFile(folder / "bench" / "flat.ter", tickBench::flatTerrain());
   tickBench::writeFile(folder / "bench" / "car.dts", shapeWriter::write(vehicleTest::carShape(), 24));
   gResourceManager->addPath(folder.string().c_str());

   TerrainBlock* block = new TerrainBlock;
   block->setTerrainFileName("bench/flat.ter");
   if (!block->registerObject()) return false;
   Sim::getRootGroup()->addObject(block);
   Con::evaluate("datablock WheeledVehicleData(LaneCar) { shapeFile = \"bench/car.dts\"; mass = 100;"
                 "   massBox = \"2 4 1\"; drag = 0; integration = 4; maxSteeringAngle = 0.6;"
                 "   engineTorque = 4000; maxWheelSpeed = 30; };"
                 "datablock WheeledVehicleTire(LaneTyre) { radius = 0.5; lateralForce = 6000;"
                 "   lateralDamping = 400; longitudinalForce = 6000; longitudinalDamping = 400; };"
                 "datablock WheeledVehicleSpring(LaneSpring) { length = 0.5; force = 3000; damping = 600;"
                 "   antiSwayForce = 30; };");
   char error[SimDataBlock::PreloadErrorBufferSize] = "";
   for (const char* name : {"LaneCar", "LaneTyre", "LaneSpring"})
   {
      SimDataBlock* data = dynamic_cast<SimDataBlock*>(Sim::findObject(name));
      if (!data || !data->preload(true, error)) return false;
   }
   gBlocks.car = dynamic_cast<GameBaseData*>(Sim::findObject("LaneCar"));
   gBlocks.tyre = dynamic_cast<WheeledVehicleTire*>(Sim::findObject("LaneTyre"));
   gBlocks.spring = dynamic_cast<WheeledVehicleSpring*>(Sim::findObject("LaneSpring"));
   return gBlocks.car && gBlocks.tyre && gBlocks.spring;
}

std::vector<AIWheeledVehicle*> placeCars(S32 count)
{
   std::vector<AIWheeledVehicle*> cars;
   for (S32 i = 0; i < count; i++)
   {
      const F32 x = -F32(Lanes) * LaneWidth * 0.5f + LaneWidth * F32(U32(i) % Lanes);
      const F32 y = -500.0f + RowGap * F32(U32(i) / Lanes);
      AIWheeledVehicle* car = new AIWheeledVehicle;
      car->setDataBlock(gBlocks.car);
      MatrixF mat(true);
      mat.setPosition(Point3F(x, y, 0.42f));
      car->setWorldTransform(mat);
      if (!car->registerObject())
      {
         delete car;
         continue;
      }
      for (S32 w = 0; w < car->getWheelCount(); w++)
      {
         car->setWheelTire(w, gBlocks.tyre);
         car->setWheelSpring(w, gBlocks.spring);
      }
      car->setMoveDestination(Point3F(x, y + GoalDistance, 0), false);
      cars.push_back(car);
   }
   return cars;
}

void serverTicks(benchmark::State& state)
{
   const S32 count = S32(state.range(0));
   gServerProcessList.reset();
   std::vector<AIWheeledVehicle*> cars = placeCars(count);
   // The cars settle on their springs and get going before timing starts.
   for (S32 i = 0; i < 32; i++)
      gServerProcessList.advanceServerTime(32);
   for (auto _ : state)
      gServerProcessList.advanceServerTime(32);
   state.counters["per_car"] = benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
   for (AIWheeledVehicle* car : cars)
      car->deleteObject();
   TerrainBlock::tidyConvexList();
}
} // namespace

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

   tickBench::startEngine();
   const std::string oldDirectory = Platform::getCurrentDirectory();
   const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kgVehicleScalingBench" + std::to_string(::getpid()));
   int status = 1;
   if (!buildGround(folder))
      std::printf("could not build the ground\n");
   else
   {
      status = 0;
      auto* bench = benchmark::RegisterBenchmark("ticks/aiCars", serverTicks)->Unit(benchmark::kMillisecond);
      for (S32 count : CarCounts)
         bench->Arg(count);
      RatioReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      const S32 first = CarCounts[0], last = CarCounts[sizeof(CarCounts) / sizeof(CarCounts[0]) - 1];
      const double small = reporter.seconds("ticks/aiCars/" + std::to_string(first)) / first;
      const double large = reporter.seconds("ticks/aiCars/" + std::to_string(last)) / last;
      if (small > 0 && large > 0)
         std::printf("per car and tick: %.2f us at %d cars, %.2f us at %d cars; %.2fx %s\n", small * 1e6, first,
                     large * 1e6, last, large / small,
                     large / small <= 1.3 ? "(target 1.3x met)" : "(above the 1.3x target)");
   }
   while (Sim::getRootGroup() && Sim::getRootGroup()->size())
      Sim::getRootGroup()->last()->deleteObject();
   gServerProcessList.reset();
   TerrainBlock::sTerrainConvexList.deleteList();
   if (gResourceManager) ResourceManager::destroy();
   Platform::setCurrentDirectory(oldDirectory.c_str());
   std::filesystem::remove_all(folder);
   benchmark::Shutdown();
   tickBench::stopEngine();
   return status;
}
