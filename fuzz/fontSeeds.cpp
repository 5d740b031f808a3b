// Writes a seed for fontCacheFuzz into the folder given: the cache file of
// the system's sans font at two sizes after the glyphs of a sample text were
// made, as the game writes it.

#include <cstdio>
#include <string>

#include "console/console.h"
#include "core/fileStream.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"

// The system font library keeps a cache of its own until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
   return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
   if (argc < 2) return 1;
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::init();
   TextureManager::create();
   TextureManager::setUploadsAllowed(false);
   int written = 0;
   for (U32 size : {12u, 24u})
   {
      PlatformFont* platform = GFont::makePlatformFont("Arial", size, 0);
      if (!platform) continue;
      GFont font;
      font.initFromPlatformFont(platform, "Arial", size, 0);
      const char* sample = "The quick brown fox, 0123456789 \xC3\xA9\xC3\xA8!?";
      for (const char* c = sample; *c; c++)
         if (font.isValidChar(UTF16(U8(*c)))) font.getCharInfo(UTF16(U8(*c)));
      const std::string path = std::string(argv[1]) + "/arial" + std::to_string(size) + ".uft";
      FileStream stream;
      if (stream.open(path.c_str(), FileStream::AccessWrite) && font.write(stream)) written++;
      stream.close();
   }
   std::printf("fontSeeds: %d cache files\n", written);
   return written ? 0 : 1;
}
