// One recorded trace of allocations, reallocations and releases (16 bytes to
// 64 KB, random order) replayed through the launcher's memory manager and
// through the C library's heap in the same run.

#include "platform/memoryManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
   enum OperationKind
   {
      Allocate,
      Reallocate,
      Free
   };

   // One step of the trace: slot picks one of the SlotCount live-block entries that replay keeps,
   // and size is 0 for Free, where it is unused.
   struct Operation
   {
      OperationKind kind;
      U32 slot;
      U32 size;
   };

   const U32 SlotCount = 4096;
   const U32 OperationCount = 200000;

   // Sizes spread evenly over the powers of two between 16 bytes and 64 KB.
   U32 traceSize(std::mt19937& random)
   {
      std::uniform_real_distribution<double> exponent(4.0, 16.0);
      // The exponent is uniform in [4, 16), so sizes run from 16 to just under 65536; an exponent
      // of 10.5 gives U32(1448.15) = 1448.
      return U32(std::pow(2.0, exponent(random)));
   }

   const std::vector<Operation>& trace()
   {
      // Built on the first call and reused afterwards, so both benchmarks replay the identical
      // trace.
      static std::vector<Operation> operations;
      if (!operations.empty())
         return operations;
      // A fixed seed makes the trace the same in every run of the program.
      std::mt19937 random(105);
      std::vector<bool> used(SlotCount, false);
      for (U32 i = 0; i < OperationCount; i++)
      {
         U32 slot = random() % SlotCount;
         U32 roll = random() % 10;
         // An empty slot is always allocated, whatever the roll; a filled slot is reallocated when
         // roll is 0 to 2 (3 in 10) and freed otherwise.
         if (!used[slot])
         {
            operations.push_back({Allocate, slot, traceSize(random)});
            used[slot] = true;
         }
         else if (roll < 3)
            operations.push_back({Reallocate, slot, traceSize(random)});
         else
         {
            operations.push_back({Free, slot, 0});
            used[slot] = false;
         }
      }
      // Frees every block still held, so each pass ends with no live blocks and every slot null,
      // ready for the next pass.
      for (U32 slot = 0; slot < SlotCount; slot++)
         if (used[slot])
            operations.push_back({Free, slot, 0});
      return operations;
   }

   template <class Heap> void replay(benchmark::State& state, Heap& heap)
   {
      const std::vector<Operation>& operations = trace();
      std::vector<void*> slots(SlotCount, nullptr);
      for (auto _ : state)
      {
         for (const Operation& operation : operations)
         {
            void*& block = slots[operation.slot];
            switch (operation.kind)
            {
            case Allocate:
               block = heap.allocate(operation.size);
               // 16 bytes is the smallest traced size, so this write stays inside every block.
               std::memset(block, 1, 16); // the caller touches what it gets
               break;
            case Reallocate:
               block = heap.reallocate(block, operation.size);
               std::memset(block, 2, 16);
               break;
            case Free:
               heap.free(block);
               block = nullptr;
               break;
            }
         }
         // Makes the writes count as visible, so they are not optimised away.
         benchmark::ClobberMemory();
      }
      // Items per run are trace operations times passes, so the two heaps report comparable rates.
      state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(operations.size()));
   }

   struct ManagerHeap
   {
      // A fresh manager per benchmark run, destroyed with heap when the run returns.
      MemoryManager manager;
      void* allocate(size_t size) { return manager.allocate(size); }
      void* reallocate(void* block, size_t size) { return manager.reallocate(block, size); }
      void free(void* block) { manager.free(block); }
   };

   struct CHeap
   {
      void* allocate(size_t size) { return std::malloc(size); }
      void* reallocate(void* block, size_t size) { return std::realloc(block, size); }
      void free(void* block) { std::free(block); }
   };

   void BM_MemoryManagerTrace(benchmark::State& state)
   {
      ManagerHeap heap;
      replay(state, heap);
   }
   BENCHMARK(BM_MemoryManagerTrace)->Unit(benchmark::kMillisecond);

   void BM_CLibraryTrace(benchmark::State& state)
   {
      CHeap heap;
      replay(state, heap);
   }
   BENCHMARK(BM_CLibraryTrace)->Unit(benchmark::kMillisecond);
}
