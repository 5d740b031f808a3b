// Fuzz target: arbitrary bytes read as a compiled script file (after its
// version word). Reading must refuse what does not fit, never crash.

#include <cstddef>
#include <cstdint>
#include <vector>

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
   std::vector<U8> bytes(data, data + size);
   MemStream in(U32(bytes.size()), bytes.data(), true, false);
   CodeBlock* block = new CodeBlock;
   if (block->read(gStringTable->insert("fuzz.cs"), in))
   {
      // The line table of whatever was read must answer every ip.
      for (U32 ip = 0; ip <= block->codeSize; ip++)
         block->getFileLine(ip);
      block->setAllBreaks();
      block->clearAllBreaks();
   }
   delete block;
   return 0;
}
