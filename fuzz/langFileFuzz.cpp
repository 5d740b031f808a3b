// Fuzz target: arbitrary bytes as a language file, loaded into a language
// table as addLanguage does and read back by id, the way getString and the
// tagged-text lookups use it.
//
// Input: the language file (strings of one length byte and their bytes).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "i18n/lang.h"

// Every input frees a block per string: the quarantine of freed memory is
// kept at 64 MB (fuzzMemory.h).
#include "fuzzMemory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   StringTable::create();
   Con::init();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   // An exact-size copy, so the sanitizer sees any byte read past it.
   std::vector<U8> bytes(data, data + size);
   MemStream stream(U32(size), bytes.data(), true, false);
   LangFile file("fuzz");
   file.load(&stream);
   volatile size_t sink = 0;
   for (U32 id = 0; id <= file.getNumStrings(); id++)
      if (const char* text = file.getString(id)) sink = sink + std::strlen(text);
   sink = sink + (file.getString(U32(-1)) != nullptr);
   (void)sink;
   return 0;
}
