#ifndef PLATFORM_PLATFORMMEMORY_H
#define PLATFORM_PLATFORMMEMORY_H

// The engine's raw heap: the C run-time allocator, or in the launcher its
// memory manager (platform/memoryManager.h). Every block from memoryAlloc or
// memoryRealloc is released with memoryFree.

#include "platform/types.h"

namespace Platform
{
   // Returns size bytes, or null when the heap is exhausted.
   void* memoryAlloc(size_t size);
   // Grows or shrinks block (null allocates a new one). Returns null and leaves
   // block untouched when the heap is exhausted.
   void* memoryRealloc(void* block, size_t size);
   // Null is ignored.
   void memoryFree(void* block);
}

#endif
