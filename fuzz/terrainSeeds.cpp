// Writes the terrain fuzz seeds into a folder: inputs laid over the template
// of terrainTemplate.h. The template as it is, relabelled as versions 0 to
// 2, with a third material name, an impossible script length, cut inside
// the alpha maps and inside the heights, and with patched heights.
// Usage: terrainSeeds folder

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/stringTable.h"
#include "terrainTemplate.h"

namespace
{
void writeAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
   if (FILE* file = std::fopen(path.c_str(), "wb"))
   {
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
   }
}
} // namespace

int main(int argc, char** argv)
{
   if (argc < 2) return 1;
   StringTable::create();
   Con::init();
   const std::filesystem::path folder(argv[1]);
   const std::vector<uint8_t> base = terrainFuzz::makeTemplate(folder / "template");
   std::filesystem::remove_all(folder / "template");
   if (base.empty()) return 1;
   const uint32_t size = uint32_t(base.size());
   const uint32_t names = 1 + 3 * TerrainConst::SquareCount;
   // The two scripts end the file: "texture script" and "heightfield\nscript".
   const uint32_t scripts = size - (4 + 14 + 4 + 18);

   struct Seed
   {
      const char* name;
      uint32_t length;
      std::vector<std::pair<uint32_t, std::vector<uint8_t>>> records;
   } seeds[] = {
       {"template", size, {}},
       {"version0", size, {{0, {0}}}},
       {"version1", size, {{0, {1}}}},
       {"version2", size, {{0, {2}}}},
       {"thirdName", size, {{names + 14 + 13, {1, 'x'}}}},
       {"hugeScript", size, {{scripts, {0xF0, 0xFF, 0xFF, 0xFF}}}},
       {"cutInAlpha", names + 40 + 1000, {}},
       {"cutInHeights", 5000, {}},
       {"heights", size, {{1, {0xFF, 0xFF, 0, 0, 0x34, 0x12, 0xFF, 0x7F}}, {1 + 512, {0xFF, 0xFF, 0xFF, 0xFF}}}},
   };
   for (const Seed& seed : seeds)
   {
      std::vector<uint8_t> input;
      terrainFuzz::put24(input, seed.length);
      for (const auto& record : seed.records)
         terrainFuzz::putRecord(input, record.first, record.second);
      writeAll((folder / (std::string(seed.name) + ".in")).string(), input);
   }
   return 0;
}
