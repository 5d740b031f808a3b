// Writes the terrain fuzz seeds into a folder: files saved by TerrainFile::save
// (flat, a dome field with two materials and both scripts, holes) and copies
// of them relabelled as versions 0 to 2.
// Usage: terrainSeeds folder

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "terrain/terrFile.h"

namespace
{
bool readAll(const std::string& path, std::vector<unsigned char>& bytes)
{
   FILE* file = std::fopen(path.c_str(), "rb");
   if (!file) return false;
   unsigned char buffer[65536];
   size_t got;
   while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
      bytes.insert(bytes.end(), buffer, buffer + got);
   std::fclose(file);
   return true;
}

void writeAll(const std::string& path, const std::vector<unsigned char>& bytes)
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
   if (!Platform::setCurrentDirectory(argv[1])) return 1;
   ResourceManager::create();

   TerrainFile flat;
   flat.mMaterialFileName[0] = gStringTable->insert("grass");
   flat.mMaterialAlphaMap[0] = new U8[TerrainConst::SquareCount];
   std::memset(flat.mMaterialAlphaMap[0], 255, TerrainConst::SquareCount);
   flat.save("seeds/flat.ter");

   TerrainFile dome;
   for (S32 y = 0; y < 256; y++)
      for (S32 x = 0; x < 256; x++)
      {
         const F32 dx = F32(64 - (x & 127)), dy = F32(64 - (y & 127));
         const F32 v = std::fmin(1.0f, std::sqrt(dx * dx + dy * dy) / 64.0f);
         dome.mHeightMap[terrIndex(x, y)] = U16((1.0f - v) * (1.0f - v) * 20000.0f);
         dome.mBaseMaterialMap[terrIndex(x, y)] = U8((x / 16 + y / 16) & 1);
         dome.mMaterialMap[terrIndex(x, y)].flags = (x == y) ? SquareMaterial::Modified : 0;
      }
   for (U32 m = 0; m < 2; m++)
   {
      dome.mMaterialFileName[m] = gStringTable->insert(m ? "terrain.sand" : "terrain/grass");
      dome.mMaterialAlphaMap[m] = new U8[TerrainConst::SquareCount];
      for (U32 i = 0; i < TerrainConst::SquareCount; i++)
         dome.mMaterialAlphaMap[m][i] = U8(m ? i : 255 - i);
   }
   dome.setTextureScript("texture script");
   dome.setHeightfieldScript("heightfield\nscript");
   dome.save("seeds/dome.ter");

   // Relabelled copies: the same bytes read by the older layouts.
   const char* names[] = {"flat", "dome"};
   for (const char* name : names)
   {
      std::vector<unsigned char> bytes;
      if (!readAll(std::string("seeds/") + name + ".ter", bytes) || bytes.empty()) continue;
      for (unsigned char version = 0; version < 3; version++)
      {
         bytes[0] = version;
         writeAll(std::string("seeds/") + name + "_v" + char('0' + version) + ".ter", bytes);
      }
   }
   ResourceManager::destroy();
   return 0;
}
