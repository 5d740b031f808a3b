// Loads arbitrary bytes as a chunk file.

#include <cstring>
#include <memory>

#include "console/console.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/chunkFile.h"
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/stringTable.h"

extern "C" int LLVMFuzzerTestOneInput(const U8* data, size_t size)
{
   // Engine setup runs only on the first input, and every later input reuses it.
   static bool initialised = false;
   if (!initialised)
   {
      FrameAllocator::init(3 << 20);
      StringTable::create();
      Con::init();
      Sim::init();
      SimChunk::initChunkMappings();
      initialised = true;
   }
   // An exact-size copy, with one byte allocated for an empty input.
   std::unique_ptr<U8[]> bytes(new U8[size ? size : 1]);
   if (size)
      std::memcpy(bytes.get(), data, size);
   MemStream stream(U32(size), bytes.get(), true, false);
   ChunkFile file;
   file.load(stream);

   // Whatever the load registered is deleted from the end of the chunk-file group, so nothing
   // carries over to the next input.
   SimGroup* loaded = Sim::getChunkFileGroup();
   while (loaded->size())
      loaded->last()->deleteObject();
   return 0;
}
