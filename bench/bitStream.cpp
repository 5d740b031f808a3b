// Bit-stream packing speed: bytes of packed output per second for the write
// mixes that packets and ghost updates are made of, and the matching reads.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/bitStream.h"

namespace
{
const U32 kBufferSize = 64 * 1024;
// Stop a pass while a whole round of the mix still fits.
const S32 kPassEndBit = (kBufferSize - 64) * 8;

// One round: integers of many widths, a float, a flag and quantised values.
void writeMixedRound(BitStream& s, U32 i)
{
   s.writeInt(S32(i), 3);
   s.writeInt(S32(i * 7), 7);
   s.writeFlag(i & 1);
   s.writeInt(S32(i * 13), 12);
   s.writeInt(S32(i * 31), 16);
   s.write(F32(i) * 0.5f);
   s.writeInt(S32(i * 131), 24);
   s.writeSignedInt(S32(i) - 500, 10);
   s.writeInt(S32(i * 1009), 32);
   s.writeUnitFloat(F32(i & 255) / 255.0f, 9);
   s.writeInt(S32(i * 3), 5);
   s.write(F32(i) * -0.25f);
}

void BM_BitStreamWriteMixed(benchmark::State& state)
{
   std::vector<U8> buffer(kBufferSize);
   BitStream s(buffer.data(), S32(buffer.size()));
   U64 bits = 0;
   U32 i = 0;
   for (auto _ : state)
   {
      s.setCurPos(0);
      while (s.getCurPos() < kPassEndBit)
         writeMixedRound(s, i++);
      bits += U64(s.getCurPos());
      benchmark::DoNotOptimize(buffer.data());
      benchmark::ClobberMemory();
   }
   state.SetBytesProcessed(S64(bits / 8));
}
BENCHMARK(BM_BitStreamWriteMixed);

// writeInt alone, widths 1 to 32 in turn.
void BM_BitStreamWriteIntWidths(benchmark::State& state)
{
   std::vector<U8> buffer(kBufferSize);
   BitStream s(buffer.data(), S32(buffer.size()));
   U64 bits = 0;
   U32 i = 0;
   for (auto _ : state)
   {
      s.setCurPos(0);
      while (s.getCurPos() < kPassEndBit)
      {
         for (S32 width = 1; width <= 32; width++)
            s.writeInt(S32(i++ * 2654435761u), width);
      }
      bits += U64(s.getCurPos());
      benchmark::DoNotOptimize(buffer.data());
      benchmark::ClobberMemory();
   }
   state.SetBytesProcessed(S64(bits / 8));
}
BENCHMARK(BM_BitStreamWriteIntWidths);

// Positions and rotations: 32-bit floats at any bit offset.
void BM_BitStreamWriteFloats(benchmark::State& state)
{
   std::vector<U8> buffer(kBufferSize);
   BitStream s(buffer.data(), S32(buffer.size()));
   U64 bits = 0;
   U32 i = 0;
   for (auto _ : state)
   {
      s.setCurPos(0);
      s.writeFlag(true); // every float starts one bit off a byte boundary
      while (s.getCurPos() < kPassEndBit)
      {
         s.write(F32(i++) * 0.5f);
         s.write(F32(i++) * -0.25f);
         s.write(F32(i++) * 2.0f);
      }
      bits += U64(s.getCurPos());
      benchmark::DoNotOptimize(buffer.data());
      benchmark::ClobberMemory();
   }
   state.SetBytesProcessed(S64(bits / 8));
}
BENCHMARK(BM_BitStreamWriteFloats);

// The growing stream the chunk writer uses.
void BM_InfiniteBitStreamWriteMixed(benchmark::State& state)
{
   InfiniteBitStream s;
   U64 bits = 0;
   U32 i = 0;
   for (auto _ : state)
   {
      s.reset();
      while (s.getCurPos() < kPassEndBit)
         writeMixedRound(s, i++);
      bits += U64(s.getCurPos());
      benchmark::ClobberMemory();
   }
   state.SetBytesProcessed(S64(bits / 8));
}
BENCHMARK(BM_InfiniteBitStreamWriteMixed);

void BM_BitStreamReadMixed(benchmark::State& state)
{
   std::vector<U8> buffer(kBufferSize);
   BitStream w(buffer.data(), S32(buffer.size()));
   U32 rounds = 0;
   while (w.getCurPos() < kPassEndBit)
      writeMixedRound(w, rounds++);
   const S32 endBit = w.getCurPos();

   BitStream s(buffer.data(), S32(buffer.size()));
   U64 bits = 0;
   for (auto _ : state)
   {
      s.setCurPos(0);
      U32 sum = 0;
      F32 f = 0;
      for (U32 r = 0; r < rounds; r++)
      {
         sum += U32(s.readInt(3));
         sum += U32(s.readInt(7));
         sum += s.readFlag();
         sum += U32(s.readInt(12));
         sum += U32(s.readInt(16));
         s.read(&f);
         sum += U32(s.readInt(24));
         sum += U32(s.readSignedInt(10));
         sum += U32(s.readInt(32));
         sum += U32(s.readUnitFloat(9) * 255.0f);
         sum += U32(s.readInt(5));
         s.read(&f);
      }
      benchmark::DoNotOptimize(sum);
      benchmark::DoNotOptimize(f);
      bits += U64(endBit);
   }
   state.SetBytesProcessed(S64(bits / 8));
}
BENCHMARK(BM_BitStreamReadMixed);
} // namespace
