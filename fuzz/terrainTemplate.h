#ifndef FUZZ_TERRAINTEMPLATE_H
#define FUZZ_TERRAINTEMPLATE_H

// The terrain file the terrain fuzz inputs are laid over: a dome field with
// two materials, their alpha maps and both scripts, as TerrainFile::save
// writes it (version 3, about 320 KB). An input is small and says how the
// file differs from it, so each run reads a whole file without the fuzzer
// moving hundreds of kilobytes per input:
//
//    [length, 3 bytes little-endian] then records of
//    [offset, 3 bytes little-endian][count][count bytes]
//
// The file is the template cut or zero-extended to length % (template size +
// 256) bytes, with each record's bytes written from offset % that length on
// (those past the end dropped). An input shorter than 3 bytes is the template.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/resManager.h"
#include "platform/platform.h"
#include "terrain/terrFile.h"

namespace terrainFuzz
{
// Needs the string table and the console; makes and destroys a resource
// manager unless one exists. Empty when the file could not be written.
inline std::vector<uint8_t> makeTemplate(const std::filesystem::path& folder)
{
   std::filesystem::create_directories(folder);
   const std::string caller = Platform::getCurrentDirectory();
   if (!Platform::setCurrentDirectory(folder.string().c_str())) return {};
   const bool ownManager = !gResourceManager;
   if (ownManager) ResourceManager::create();

   TerrainFile* dome = new TerrainFile;
   for (S32 y = 0; y < 256; y++)
      for (S32 x = 0; x < 256; x++)
      {
         const F32 dx = F32(64 - (x & 127)), dy = F32(64 - (y & 127));
         const F32 v = std::fmin(1.0f, std::sqrt(dx * dx + dy * dy) / 64.0f);
         dome->mHeightMap[terrIndex(x, y)] = U16((1.0f - v) * (1.0f - v) * 20000.0f);
         dome->mBaseMaterialMap[terrIndex(x, y)] = U8((x / 16 + y / 16) & 1);
         dome->mMaterialMap[terrIndex(x, y)].flags = (x == y) ? SquareMaterial::Modified : 0;
      }
   for (U32 m = 0; m < 2; m++)
   {
      dome->mMaterialFileName[m] = gStringTable->insert(m ? "terrain.sand" : "terrain/grass");
      dome->mMaterialAlphaMap[m] = new U8[TerrainConst::SquareCount];
      for (U32 i = 0; i < TerrainConst::SquareCount; i++)
         dome->mMaterialAlphaMap[m][i] = U8(m ? i : 255 - i);
   }
   dome->setTextureScript("texture script");
   dome->setHeightfieldScript("heightfield\nscript");
   const bool saved = dome->save("template.ter");
   delete dome;
   if (ownManager) ResourceManager::destroy();
   Platform::setCurrentDirectory(caller.c_str());

   std::vector<uint8_t> bytes;
   if (!saved) return bytes;
   if (std::FILE* file = std::fopen((folder / "template.ter").string().c_str(), "rb"))
   {
      uint8_t buffer[65536];
      size_t got;
      while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
         bytes.insert(bytes.end(), buffer, buffer + got);
      std::fclose(file);
   }
   return bytes;
}

inline uint32_t read24(const uint8_t* p)
{
   return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}

// The file an input describes, into file (reused between inputs).
inline void layOver(const std::vector<uint8_t>& base, const uint8_t* data, size_t size, std::vector<uint8_t>& file)
{
   if (size < 3)
   {
      file = base;
      return;
   }
   const size_t length = read24(data) % (base.size() + 256);
   file.assign(base.begin(), base.begin() + std::min(length, base.size()));
   file.resize(length, 0);
   for (size_t at = 3; at + 4 <= size && length > 0;)
   {
      size_t offset = read24(data + at) % length;
      size_t count = data[at + 3];
      at += 4;
      if (count > size - at) count = size - at;
      const size_t kept = std::min(count, length - offset);
      std::memcpy(file.data() + offset, data + at, kept);
      at += count;
   }
}

// Writers of inputs, for the seeds.
inline void put24(std::vector<uint8_t>& input, uint32_t value)
{
   input.push_back(uint8_t(value));
   input.push_back(uint8_t(value >> 8));
   input.push_back(uint8_t(value >> 16));
}

inline void putRecord(std::vector<uint8_t>& input, uint32_t offset, const std::vector<uint8_t>& bytes)
{
   put24(input, offset);
   input.push_back(uint8_t(bytes.size()));
   input.insert(input.end(), bytes.begin(), bytes.end());
}
} // namespace terrainFuzz

#endif
