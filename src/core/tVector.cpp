/*
 * Allocates, grows, trims and frees the storage behind Vector. A nonzero count gets capacity
 * rounded up to a multiple of 16 elements, and a zero count frees the storage.
 */
#include "core/tVector.h"

#include "platform/platformAssert.h"
#include "platform/platformMemory.h"

#include <cstdlib>

bool vectorResizeStorage(U32 newCount, U32 elementSize, void** data, U32* count, U32* capacity)
{
   if (newCount == 0)
   {
      Platform::memoryFree(*data);
      *data = nullptr;
      *count = 0;
      *capacity = 0;
      return true;
   }
   // 64-bit so that counts near U32_MAX cannot wrap to a tiny capacity.
   const U64 newCapacity = (U64(newCount) + 15) / 16 * 16;
   AssertISV(newCapacity <= U32_MAX, "vectorResizeStorage - element count out of range");
   // For example, newCount 17 gives capacity 32 and allocates 32 * elementSize bytes.
   const size_t bytes = size_t(newCapacity) * elementSize;
   void* storage = *data ? Platform::memoryRealloc(*data, bytes) : Platform::memoryAlloc(bytes);
   AssertISV(storage != nullptr, "vectorResizeStorage - out of memory");
   if (!storage || newCapacity > U32_MAX)
      std::abort(); // nothing sensible can go on without the storage
   *data = storage;
   *capacity = U32(newCapacity);
   *count = newCount;
   return true;
}

void vectorCompact(U32 elementSize, void** data, U32* count, U32* capacity)
{
   // Passing the current count keeps it unchanged and trims only the capacity; count 20 with
   // capacity 64 drops to capacity 32.
   vectorResizeStorage(*count, elementSize, data, count, capacity);
}
