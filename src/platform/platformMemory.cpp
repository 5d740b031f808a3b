#include "platform/platformMemory.h"

#include <cstdlib>

namespace Platform
{
   void* memoryAlloc(size_t size)
   {
      return std::malloc(size);
   }

   void* memoryRealloc(void* block, size_t size)
   {
      return std::realloc(block, size);
   }

   void memoryFree(void* block)
   {
      std::free(block);
   }
}
