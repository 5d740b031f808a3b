#ifndef TESTS_ALLOCATIONWATCH_H
#define TESTS_ALLOCATIONWATCH_H

// Counts the heap memory this thread asks for while a watch is open: every
// malloc, new and library allocation. Under the address sanitizer through
// its allocation hooks; in other builds on the GNU C library through this
// program's own malloc, calloc and realloc, which count and hand on to the
// library's (so include this header from one source file of a program
// only). Elsewhere nothing is counted and available() is false.

#include "platform/types.h"

#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define KG_ALLOCATION_WATCH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KG_ALLOCATION_WATCH 1
#endif
#endif

#ifdef KG_ALLOCATION_WATCH
// The sanitizer runtime's hook registration (its header is not installed
// with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#elif defined(__GLIBC__)
#define KG_ALLOCATION_WATCH 1
#define KG_ALLOCATION_WATCH_MALLOC 1
// The C library's own allocator under its second names; operator new and
// every library reach it through malloc.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
#endif

class AllocationWatch
{
public:
   AllocationWatch()
   {
      install();
      Counts& counts = current();
      counts = Counts();
      counts.open = true;
   }
   ~AllocationWatch() { current().open = false; }

   static bool available()
   {
#ifdef KG_ALLOCATION_WATCH
      return true;
#else
      return false;
#endif
   }

   // All bytes asked for since the watch opened, freed or not: a bound on
   // the most the watched code held at once.
   U64 requested() const { return current().requested; }
   U64 largest() const { return current().largest; }

private:
   struct Counts
   {
      bool open = false;
      U64 requested = 0;
      U64 largest = 0;
   };

   static Counts& current()
   {
      static thread_local Counts counts;
      return counts;
   }

#ifdef KG_ALLOCATION_WATCH
   static void onMalloc(const volatile void*, size_t size)
   {
      Counts& counts = current();
      if (!counts.open) return;
      counts.requested += size;
      if (size > counts.largest) counts.largest = size;
   }
   static void onFree(const volatile void*) {}
#endif

#ifdef KG_ALLOCATION_WATCH_MALLOC
public:
   // Called by this program's malloc; the counts need no allocation.
   static void count(size_t size) { onMalloc(nullptr, size); }

private:
#endif

   static void install()
   {
#if defined(KG_ALLOCATION_WATCH) && !defined(KG_ALLOCATION_WATCH_MALLOC)
      static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
      (void)installed;
#endif
   }
};

#ifdef KG_ALLOCATION_WATCH_MALLOC
extern "C" void* malloc(size_t size) noexcept
{
   AllocationWatch::count(size);
   return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) noexcept
{
   AllocationWatch::count(count * size);
   return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, size_t size) noexcept
{
   AllocationWatch::count(size);
   return __libc_realloc(block, size);
}
#endif

#endif
