// Building .map brushes into convex solids: a cube, planes touching a sphere
// at 400 and 1,500 points (the largest brushes a map file sensibly holds)
// and a concave set of planes that is refused. Each iteration adds the
// planes to a fresh brush and processes it; the figure per iteration is one
// brush's build, which must stay well under a second.
//    bench_convexBrush --benchmark_filter=Sphere/1500

#include <benchmark/benchmark.h>

#include <vector>

#include "collision/convexBrush.h"
#include "console/console.h"
#include "core/stringTable.h"

#include "../tests/collision/sphereBrushPlanes.h"

namespace
{
void startConsole()
{
   struct Console
   {
      Console()
      {
         StringTable::create();
         Con::init();
      }
   };
   static Console console;
}

// One brush of the planes per iteration; the verdict must be the expected
// one or the run reports an error.
void buildBrush(benchmark::State& state, const std::vector<PlaneF>& planes, bool convex)
{
   startConsole();
   const PlaneF texU(1, 0, 0, 0), texV(0, 1, 0, 0);
   for (auto _ : state)
   {
      ConvexBrush brush;
      for (const PlaneF& p : planes)
         brush.addTexturedPlane(p, texU, texV, 1.0f, 1.0f, 0);
      if (brush.processBrush() != convex)
      {
         state.SkipWithError(brush.mDebugInfo);
         break;
      }
      benchmark::DoNotOptimize(brush.mFaces.mPolyList.size());
   }
   state.counters["faces"] = double(planes.size());
}

void Cube(benchmark::State& state)
{
   buildBrush(state,
              {{-1, 0, 0, -0.5f}, {1, 0, 0, -0.5f}, {0, -1, 0, -0.5f}, {0, 1, 0, -0.5f}, {0, 0, -1, -0.5f},
               {0, 0, 1, -0.5f}},
              true);
}
BENCHMARK(Cube)->Unit(benchmark::kMillisecond);

void Sphere(benchmark::State& state)
{
   buildBrush(state, sphereBrushPlanes(U32(state.range(0))), true);
}
BENCHMARK(Sphere)->Arg(400)->Arg(1500)->Unit(benchmark::kMillisecond);

// The planes of an L-shaped block: their half-spaces meet in the corner
// cube alone, so the outer planes bound no face and the brush is refused.
void ConcaveL(benchmark::State& state)
{
   buildBrush(state,
              {{-1, 0, 0, 0}, {1, 0, 0, -2}, {0, -1, 0, 0}, {0, 1, 0, -2}, {0, 0, -1, 0}, {0, 0, 1, -1},
               {1, 0, 0, -1}, {0, 1, 0, -1}},
              false);
}
BENCHMARK(ConcaveL)->Unit(benchmark::kMillisecond);
} // namespace
