#ifndef BENCH_TICKBENCHCOMMON_H
#define BENCH_TICKBENCHCOMMON_H

// What the server-tick benches share: their files, the engine services they
// start, and the line that prints their rate against the reference.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "sim/netStringTable.h"

namespace tickBench
{
inline void writeFile(const std::filesystem::path& path, const std::vector<U8>& bytes)
{
   std::filesystem::create_directories(path.parent_path());
   std::ofstream(path, std::ios::binary)
       .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A version-3 terrain file of height 0 with one material.
inline std::vector<U8> flatTerrain()
{
   std::vector<U8> out;
   out.push_back(3);
   out.insert(out.end(), 65536 * 2, 0);
   out.insert(out.end(), 65536, 0);
   const std::string name = "grass";
   out.push_back(U8(name.size()));
   out.insert(out.end(), name.begin(), name.end());
   for (U32 i = 1; i < 8; i++)
      out.push_back(0);
   out.insert(out.end(), 65536, 255);
   for (U32 i = 0; i < 8; i++)
      out.push_back(0); // two empty scripts
   return out;
}

inline void startEngine()
{
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::init();
   Sim::init();
   NetStringTable::create();
}

inline void stopEngine()
{
   NetStringTable::destroy();
   Sim::shutdown();
   Con::shutdown();
   StringTable::destroy();
   FrameAllocator::destroy();
}

// Seconds per tick run of ours and of the reference; the target is half
// the reference's rate.
inline void printTickRatio(U32 count, const char* what, double ours, double reference)
{
   if (ours <= 0.0 || reference <= 0.0) return;
   const double ratio = reference / ours;
   std::printf("ticks/s for %u %s: ours %.0f, Bullet %.0f; speed vs Bullet %.2fx %s\n", count, what,
               1.0 / ours, 1.0 / reference, ratio,
               ratio >= 0.5 ? "(target 0.5x met)" : "(below the 0.5x target)");
}
} // namespace tickBench

#endif
