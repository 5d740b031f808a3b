// Feeds arbitrary files to the video texture: Ogg pages, the Theora and
// Vorbis headers and the frames the decoder thread gets to within a short
// bound. No sound driver runs, so a Vorbis stream is parsed but the video
// plays silently on the tick clock. The input is written to a file in a
// temp folder and opened through the resource manager, as a game would.

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/gTexManager.h"
#include "dgl/gTheora.h"
#include "platform/platformTime.h"

namespace
{
// A run ends when playback does, after this many frames or after this many
// milliseconds, whichever comes first.
const U32 MaxFrames = 16;
const U32 MaxRunMs = 10;

// Removed at a normal exit; a crash leaves it for the crash's inspection.
struct FuzzFolder
{
   std::filesystem::path path;
   std::string file;
   ~FuzzFolder()
   {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
   }
};
FuzzFolder gFolder;

bool writeFile(const U8* data, size_t size)
{
   FILE* f = std::fopen(gFolder.file.c_str(), "wb");
   if (!f) return false;
   const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
   return std::fclose(f) == 0 && ok;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::init();
   ResourceManager::create();
   TextureManager::create();
   // No GL context: the frame texture keeps its bitmap and skips uploads.
   TextureManager::setUploadsAllowed(false);

   std::random_device random;
   const std::filesystem::path temp = std::filesystem::temp_directory_path();
   for (int attempt = 0; attempt < 100 && gFolder.path.empty(); attempt++)
   {
      const std::filesystem::path candidate = temp / ("kg-theoraFuzz-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) gFolder.path = candidate;
   }
   if (gFolder.path.empty())
   {
      std::fprintf(stderr, "theoraFuzz: cannot make a temp folder\n");
      std::abort();
   }
   gFolder.file = (gFolder.path / "fuzz.ogv").string();
   // The entry is made once; every run rewrites the file behind it.
   if (!writeFile(nullptr, 0))
   {
      std::fprintf(stderr, "theoraFuzz: cannot write %s\n", gFolder.file.c_str());
      std::abort();
   }
   gResourceManager->addResource(gFolder.file.c_str());
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const U8* data, size_t size)
{
   if (!writeFile(data, size)) return 0;

   TheoraTexture video;
   if (video.setFile(gFolder.file.c_str()))
   {
      const U32 start = Platform::getRealMilliseconds();
      while (video.isPlaying() && video.getFramesDecoded() < MaxFrames &&
             Platform::getRealMilliseconds() - start < MaxRunMs)
      {
         video.refresh();
         Platform::sleep(1);
      }
      video.stop();
      video.refresh();
      video.close();
   }
   return 0;
}
