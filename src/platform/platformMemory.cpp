#include "platform/platformMemory.h"

#include "platform/memoryManager.h"

namespace Platform
{
   // The C heap, or the launcher's memory manager once it is installed.
   void* memoryAlloc(size_t size)
   {
      return Memory::allocate(size, true);
   }

   void* memoryRealloc(void* block, size_t size)
   {
      return Memory::reallocate(block, size);
   }

   void memoryFree(void* block)
   {
      Memory::free(block);
   }
}
