// The terrain editor's point sets against std::unordered_map, in this process.
//   Work per iteration: add the 65,536 points of the whole terrain grid (in
//   a seeded shuffled order), find every one, then remove every one (in
//   another order), on a fresh set each time. Ours: Selection (records in an
//   array with a hash index by coordinates). Reference: an unordered_map
//   keyed by the point packed into 64 bits, holding the same GridInfo.
// Both sides first check they answer alike (every add new, every find and
// remove a hit). At the end the ratio (map time / our time, median over
// --benchmark_repetitions) is printed: the target is 0.5 or more.

#include <benchmark/benchmark.h>

#include "ratioReporter.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

#include "editors/terrainSelection.h"

namespace
{
const U32 PointCount = 65536;

struct Orders
{
   std::vector<Point2I> add;
   std::vector<Point2I> remove;
};

Orders makeOrders()
{
   Orders orders;
   for (S32 y = 0; y < 256; y++)
      for (S32 x = 0; x < 256; x++)
         orders.add.push_back(Point2I(x, y));
   orders.remove = orders.add;
   std::mt19937 random(97);
   std::shuffle(orders.add.begin(), orders.add.end(), random);
   std::shuffle(orders.remove.begin(), orders.remove.end(), random);
   return orders;
}

const Orders& orders()
{
   static const Orders made = makeOrders();
   return made;
}

U64 key(const Point2I& p)
{
   return (U64(U32(p.x)) << 32) | U32(p.y);
}

// Answers how many operations behaved as they must (3 per point).
U32 runOurs()
{
   Selection sel;
   U32 ok = 0;
   GridInfo info;
   for (const Point2I& p : orders().add)
   {
      info.pos = p;
      info.height = F32(p.x);
      ok += sel.add(info);
   }
   GridInfo out;
   for (const Point2I& p : orders().add)
      ok += sel.get(p, out) && out.height == F32(p.x);
   for (const Point2I& p : orders().remove)
   {
      info.pos = p;
      ok += sel.remove(info);
   }
   return ok;
}

U32 runMap()
{
   std::unordered_map<U64, GridInfo> map;
   U32 ok = 0;
   GridInfo info;
   for (const Point2I& p : orders().add)
   {
      info.pos = p;
      info.height = F32(p.x);
      ok += map.emplace(key(p), info).second;
   }
   for (const Point2I& p : orders().add)
   {
      auto found = map.find(key(p));
      ok += found != map.end() && found->second.height == F32(p.x);
   }
   for (const Point2I& p : orders().remove)
      ok += U32(map.erase(key(p)));
   return ok;
}

void selectionOurs(benchmark::State& state)
{
   for (auto _ : state)
      benchmark::DoNotOptimize(runOurs());
   state.SetItemsProcessed(state.iterations() * PointCount * 3);
}

void selectionMap(benchmark::State& state)
{
   for (auto _ : state)
      benchmark::DoNotOptimize(runMap());
   state.SetItemsProcessed(state.iterations() * PointCount * 3);
}
} // namespace

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

   const U32 ours = runOurs(), map = runMap();
   std::printf("%u points: ours %u/%u operations right, map %u/%u\n", PointCount, ours, PointCount * 3, map,
               PointCount * 3);
   if (ours != PointCount * 3 || map != PointCount * 3) return 1;

   benchmark::RegisterBenchmark("selection/ours", selectionOurs)->Unit(benchmark::kMillisecond);
   benchmark::RegisterBenchmark("selection/unorderedMap", selectionMap)->Unit(benchmark::kMillisecond);
   RatioReporter reporter;
   benchmark::RunSpecifiedBenchmarks(&reporter);
   const double oursTime = reporter.seconds("selection/ours");
   const double mapTime = reporter.seconds("selection/unorderedMap");
   if (oursTime > 0.0 && mapTime > 0.0)
   {
      const double ratio = mapTime / oursTime;
      std::printf(
          "add+find+remove of %u points: ours %.2f ms, unordered_map %.2f ms; speed vs the map %.2fx %s\n",
          PointCount, oursTime * 1e3, mapTime * 1e3, ratio,
          ratio >= 0.5 ? "(target 0.5x met)" : "(below the 0.5x target)");
   }
   benchmark::Shutdown();
   return 0;
}
