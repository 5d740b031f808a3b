#include "core/tVector.h"

#include <cstdlib>

bool vectorResizeStorage(U32 newCount, U32 elementSize, void** data, U32* count, U32* capacity)
{
   if (newCount == 0)
   {
      std::free(*data);
      *data = nullptr;
      *count = 0;
      *capacity = 0;
      return true;
   }
   const U32 blocks = (newCount + 15) / 16;
   const U32 newCapacity = blocks * 16;
   void* storage = *data ? std::realloc(*data, size_t(newCapacity) * elementSize)
                         : std::malloc(size_t(newCapacity) * elementSize);
   if (!storage)
      std::abort(); // out of memory: nothing sensible can go on
   *data = storage;
   *capacity = newCapacity;
   *count = newCount;
   return true;
}
