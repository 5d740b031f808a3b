// Feeds arbitrary files to the WAV and Ogg readers and to the WAV layout
// parser the stream source uses.

#include <cstring>
#include <memory>

#include "audio/audioBuffer.h"
#include "core/memStream.h"
#include "core/stringTable.h"

extern "C" int LLVMFuzzerTestOneInput(const U8* data, size_t size)
{
   if (!gStringTable)
      StringTable::create();
   // An exact-size copy, so the sanitizer sees any byte read past the file.
   std::unique_ptr<U8[]> file(new U8[size ? size : 1]);
   if (size)
      std::memcpy(file.get(), data, size);

   {
      MemStream stream(U32(size), file.get(), true, false);
      AudioBuffer::WAVInfo info;
      if (AudioBuffer::parseWAV(stream, info) && info.dataStart + info.dataSize > size)
         __builtin_trap(); // the parser promised data the file does not hold
   }
   {
      MemStream stream(U32(size), file.get(), true, false);
      AudioBuffer::PCMData pcm;
      AudioBuffer::readWAV(stream, pcm);
   }
   {
      MemStream stream(U32(size), file.get(), true, false);
      AudioBuffer::PCMData pcm;
      AudioBuffer::readOgg(stream, pcm);
   }
   return 0;
}
