// Particle advancing: the cost of one 1 ms advance per particle for 1,000
// and 100,000 live particles (the two should be close: the particle store
// keeps records in blocks and nothing is allocated per particle), and one
// cycle of ejecting a burst and letting it run out. "allocs" counts heap
// allocations per iteration after warm-up; it stays 0.

// operator new below uses malloc; GCC cannot see that the library's delete
// matches it.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "console/console.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "game/fx/particleEmitter.h"

namespace
{
std::atomic<U64> sAllocations{0};

// Console, simulation and the blocks, made once for every run.
struct ParticleWorld
{
   ParticleData* particle = nullptr;
   ParticleEmitterData* emitterData = nullptr;

   ParticleWorld()
   {
      StringTable::create();
      Con::init();
      Sim::init();
      ParticleStore::init();
      particle = new ParticleData;
      particle->lifetimeMS = 1 << 30; // lives through any run
      particle->gravityCoefficient = 0.5f;
      particle->dragCoefficient = 0.1f;
      particle->registerObject();
      emitterData = new ParticleEmitterData;
      emitterData->dataBlockIds.push_back(particle->getId());
      emitterData->registerObject();
      emitterData->resolveParticles();
   }

   ParticleEmitter* makeEmitter(ParticleEmitterData* data)
   {
      ParticleEmitter* emitter = new ParticleEmitter;
      emitter->setDataBlock(data);
      emitter->registerObject();
      return emitter;
   }
};

ParticleWorld& world()
{
   static ParticleWorld instance;
   return instance;
}

void BM_AdvanceParticles(benchmark::State& state)
{
   ParticleWorld& w = world();
   ParticleEmitter* emitter = w.makeEmitter(w.emitterData);
   const S32 count = S32(state.range(0));
   emitter->emitParticleBurst(Point3F(0, 0, 0), Point3F(0, 0, 1), 1, Point3F(0, 0, 0), count);
   emitter->advanceTime(0.001f); // warm-up
   const U64 before = sAllocations.load();
   for (auto _ : state)
      emitter->advanceTime(0.001f);
   state.counters["allocs"] = benchmark::Counter(F64(sAllocations.load() - before) / F64(state.iterations()));
   state.SetItemsProcessed(state.iterations() * count);
   emitter->deleteObject();
}
BENCHMARK(BM_AdvanceParticles)->Arg(1000)->Arg(100000);

void BM_EjectAndExpire(benchmark::State& state)
{
   ParticleWorld& w = world();
   static ParticleData* shortLived = nullptr;
   static ParticleEmitterData* shortData = nullptr;
   if (!shortLived)
   {
      shortLived = new ParticleData;
      shortLived->lifetimeMS = 10;
      shortLived->registerObject();
      shortData = new ParticleEmitterData;
      shortData->dataBlockIds.push_back(shortLived->getId());
      shortData->registerObject();
      shortData->resolveParticles();
   }
   ParticleEmitter* emitter = w.makeEmitter(shortData);
   const S32 count = S32(state.range(0));
   emitter->emitParticleBurst(Point3F(0, 0, 0), Point3F(0, 0, 1), 1, Point3F(0, 0, 0), count);
   emitter->advanceTime(0.02f); // warm-up: the store has its blocks
   const U64 before = sAllocations.load();
   for (auto _ : state)
   {
      emitter->emitParticleBurst(Point3F(0, 0, 0), Point3F(0, 0, 1), 1, Point3F(0, 0, 0), count);
      emitter->advanceTime(0.02f);
   }
   state.counters["allocs"] = benchmark::Counter(F64(sAllocations.load() - before) / F64(state.iterations()));
   state.SetItemsProcessed(state.iterations() * count);
   emitter->deleteObject();
}
BENCHMARK(BM_EjectAndExpire)->Arg(1000);
} // namespace

// Every heap allocation of the program is counted.
void* operator new(std::size_t size)
{
   sAllocations.fetch_add(1, std::memory_order_relaxed);
   if (void* p = std::malloc(size ? size : 1)) return p;
   throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
   return operator new(size);
}
// The library's operator delete frees with free(), which matches.
