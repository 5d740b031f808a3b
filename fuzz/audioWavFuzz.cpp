// Feeds arbitrary files to the WAV and Ogg readers and to the WAV layout
// parser the stream source uses.

#include <cstring>
#include <memory>

#include "audio/audioBuffer.h"
#include "core/filterStream.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "fuzzUse.h"

// libvorbisfile itself leaks its list of stream serial numbers (8 bytes) when
// an open fails on damaged headers; after a failed open nothing is left for
// the caller to free.
extern "C" const char* __lsan_default_suppressions()
{
   return "leak:libvorbisfile.so\n";
}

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
      fuzzUseBytes(pcm.data, pcm.size);
   }
   {
      MemStream stream(U32(size), file.get(), true, false);
      AudioBuffer::PCMData pcm;
      AudioBuffer::readOgg(stream, pcm);
      fuzzUseBytes(pcm.data, pcm.size);
   }
   // Files and stored zip members answer a read that runs into their end as
   // a success with fewer bytes; the readers must go by what arrived.
   for (int reader = 0; reader < 2; reader++)
   {
      MemStream inner(U32(size), file.get(), true, false);
      ResizeFilterStream window;
      window.attachStream(&inner);
      if (!window.setStreamOffset(0, U32(size)))
         break;
      AudioBuffer::PCMData pcm;
      if (reader == 0)
         AudioBuffer::readWAV(window, pcm);
      else
         AudioBuffer::readOgg(window, pcm);
      // Whatever was decoded is played, so every byte of it must be defined.
      fuzzUseBytes(pcm.data, pcm.size);
   }
   return 0;
}
