// Compiling large generated scripts into compiled-file bytes: a script of
// distinct numbers (every constant a new entry of the float table and of the
// string table that holds their texts) and a script of one line repeated
// (every constant found again). The argument is the script's size in MB;
// the peak resident size of a run of one case shows the compiler's memory.
//    bench_compileScript --benchmark_filter=DistinctNumbers/8

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/codeBlock.h"
#include "console/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"

namespace
{
   struct Console
   {
      Console()
      {
         StringTable::create();
         Con::init();
      }
   };

   void startConsole()
   {
      static Console console;
   }

   // Statements of distinct numbers until the text reaches megabytes MB: a
   // float assignment and a string made of the same number.
   std::string distinctNumbers(S64 megabytes)
   {
      const size_t size = size_t(megabytes) << 20;
      std::string script;
      script.reserve(size + 64);
      char line[96];
      for (U32 i = 0; script.size() < size; i++)
      {
         std::snprintf(line, sizeof(line), "$f = %u.25;\n$s = \"%u\";\n", i, i);
         script += line;
      }
      return script;
   }

   std::string identicalLines(S64 megabytes)
   {
      const size_t size = size_t(megabytes) << 20;
      const std::string line = "$total = $total + 1.5;\n";
      std::string script;
      script.reserve(size + line.size());
      while (script.size() < size)
         script += line;
      return script;
   }

   void compile(benchmark::State& state, const std::string& script)
   {
      startConsole();
      std::vector<U8> output(script.size() * 4 + (1 << 20));
      U64 written = 0;
      for (auto _ : state)
      {
         MemStream stream(U32(output.size()), output.data());
         CodeBlock block;
         if (!block.compileToStream(stream, gStringTable->insert("bench.cs"), script.c_str()))
         {
            state.SkipWithError("the generated script did not compile");
            return;
         }
         written = stream.getPosition();
      }
      state.SetBytesProcessed(S64(script.size()) * S64(state.iterations()));
      state.counters["dsoBytes"] = double(written);
   }

   void BM_CompileDistinctNumbers(benchmark::State& state)
   {
      compile(state, distinctNumbers(state.range(0)));
   }
   BENCHMARK(BM_CompileDistinctNumbers)->Arg(1)->Arg(2)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);

   void BM_CompileIdenticalLines(benchmark::State& state)
   {
      compile(state, identicalLines(state.range(0)));
   }
   BENCHMARK(BM_CompileIdenticalLines)->Arg(8)->Arg(50)->Iterations(1)->Unit(benchmark::kSecond);
}
