#ifndef TESTS_ALLOCATIONWATCH_H
#define TESTS_ALLOCATIONWATCH_H

// Counts the heap memory this thread asks for while a watch is open: every
// malloc, new and library allocation, through the address sanitizer's
// allocation hooks. Without the sanitizer nothing is counted and available()
// is false, so a test checks its bound only where it can.

#include "platform/types.h"

#include <cstddef>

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

   static void install()
   {
#ifdef KG_ALLOCATION_WATCH
      static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
      (void)installed;
#endif
   }
};

#endif
