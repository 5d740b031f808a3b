// Fuzz target: arbitrary bytes as a zip volume found on a resource path: the
// central directory read when the folder is added, then every member opened
// through the resource manager (its local header, the stored window or the
// inflater) and read to its end, where its CRC-32 is checked.
//
// Input: the volume file. Seeds: volumes written by fuzz/zipSeeds.cpp.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "platform/platform.h"

#include "fuzzUse.h"

namespace
{
std::filesystem::path gFolder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   StringTable::create();
   Con::init();
   gFolder = std::filesystem::temp_directory_path() / ("kgZipFuzz-" + std::to_string(std::random_device()()));
   std::filesystem::create_directories(gFolder / "v");
   Platform::setCurrentDirectory(gFolder.string().c_str());
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (FILE* file = std::fopen("v/volume.zip", "wb"))
   {
      std::fwrite(data, 1, size, file);
      std::fclose(file);
   }
   ResourceManager::create();
   gResourceManager->addPath("v");
   const char* path = nullptr;
   for (ResourceObject* entry = gResourceManager->findMatch("*", &path); entry;
        entry = gResourceManager->findMatch("*", &path, entry))
   {
      if (!(entry->flags & ResourceObject::VolumeBlock)) continue;
      Stream* stream = gResourceManager->openStream(entry);
      if (!stream) continue;
      // The directory may claim any size: a real reader reads what it needs.
      U8 buffer[4096];
      for (U32 read = 0; read < 1024 * 1024; read += sizeof(buffer))
      {
         const U32 before = stream->getPosition();
         const bool ok = stream->read(sizeof(buffer), buffer);
         fuzzUseBytes(buffer, stream->getPosition() - before);
         if (!ok) break;
      }
      gResourceManager->closeStream(stream);
   }
   ResourceManager::destroy();
   return 0;
}
