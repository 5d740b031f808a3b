// Fuzz target: arbitrary bytes as a font cache file (".uft"), read with
// GFont::read: the header, the glyph table, the PNG sheets, the glyph places
// on them and the compressed remap slice; a font read whole then measures
// and breaks a text as a control drawing it would.
//
// Input: the cache file. Seeds: fuzz/fontSeeds.cpp writes the system font's
// cache as the game does.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/console.h"
#include "core/memStream.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::init();
   // Sheets become textures: the manager keeps them, without a GL to upload to.
   TextureManager::create();
   TextureManager::setUploadsAllowed(false);
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   // An exact-size copy, so the sanitizer sees any byte read past it.
   std::vector<U8> bytes(data, data + size);
   MemStream stream(U32(size), bytes.data(), true, false);
   GFont* font = new GFont;
   if (font->read(stream))
   {
      const UTF8 text[] = "Kestrova \xC3\xA9t\xC3\xA9 12345 \t end";
      volatile U32 sink = font->getStrWidth(text) + font->getStrWidthPrecise(text) +
                          font->getBreakPos(text, sizeof(text) - 1, 40, true) + font->getHeight();
      (void)sink;
   }
   delete font;
   return 0;
}
