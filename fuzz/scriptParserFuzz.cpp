// Fuzz target: arbitrary text through the scanner, the parser and the code
// generator into a compiled file, which is then read back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/codeBlock.h"
#include "core/memStream.h"
#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::init();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static U8 buffer[16 << 20];
   const std::string text(reinterpret_cast<const char*>(data), size);

   MemStream out(sizeof(buffer), buffer);
   CodeBlock compiled;
   if (!compiled.compileToStream(out, gStringTable->insert("fuzz.cs"), text.c_str()))
      return 0;

   MemStream in(out.getPosition(), buffer);
   U32 version = 0;
   in.read(&version);
   CodeBlock* block = new CodeBlock;
   if (!block->read(gStringTable->insert("fuzz.cs"), in))
      __builtin_trap(); // the compiler's own output must read back
   delete block;
   return 0;
}
