// The script interpreter against Lua 5.4 on the same small programs, both run
// in this process: recursive fib, an arithmetic loop, string concatenation in
// a loop, method calls on an object, and what game scripts are made of: a
// global array, word lists, text search and replace, an object's fields, a
// switch over texts and methods calling methods. Each program's result is
// checked in both engines before timing; at the end a table of ratios (script
// time / Lua time, median over --benchmark_repetitions) is printed. Programs
// without a Lua form (a long append, to show it grows linearly) run only as
// script.

#include <benchmark/benchmark.h>

#include "ratioReporter.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"

namespace
{
   // One program in both languages. The script defines a global function
   // `function`, Lua a global function of the same name; both take one
   // integer argument and return the value given in `expected`.
   struct Program
   {
      const char* label;
      const char* function;
      const char* argument;
      const char* expected;
      const char* script;
      const char* lua;
      // Name the script is compiled under; null compiles it as anonymous text.
      const char* fileName = nullptr;
   };

   // One character appended n times; the length is returned.
#define APPEND_SCRIPT(name)                       \
   "function " name "(%n)\n"                      \
   "{\n"                                          \
   "   %text = \"\";\n"                            \
   "   for (%i = 0; %i < %n; %i++)\n"              \
   "      %text = %text @ \"x\";\n"                \
   "   return strlen(%text);\n"                    \
   "}\n"
#define APPEND_LUA(name)                          \
   "function " name "(n)\n"                       \
   "   local text = \"\"\n"                        \
   "   for i = 0, n - 1 do\n"                      \
   "      text = text .. \"x\"\n"                  \
   "   end\n"                                      \
   "   return #text\n"                             \
   "end\n"

   const Program kPrograms[] = {
      {"fib", "benchFib", "20", "6765",
       "function benchFib(%n)\n"
       "{\n"
       "   if (%n < 2)\n"
       "      return %n;\n"
       "   return benchFib(%n - 1) + benchFib(%n - 2);\n"
       "}\n",
       "function benchFib(n)\n"
       "   if n < 2 then return n end\n"
       "   return benchFib(n - 1) + benchFib(n - 2)\n"
       "end\n"},

      // The same fib compiled under a file name, as exec compiles a script
      // file: the running block has a name and a mod path.
      {"fibFile", "benchFibFile", "20", "6765",
       "function benchFibFile(%n)\n"
       "{\n"
       "   if (%n < 2)\n"
       "      return %n;\n"
       "   return benchFibFile(%n - 1) + benchFibFile(%n - 2);\n"
       "}\n",
       "function benchFibFile(n)\n"
       "   if n < 2 then return n end\n"
       "   return benchFibFile(n - 1) + benchFibFile(n - 2)\n"
       "end\n",
       "bench/fibFile.cs"},

      // Sum of (i * 7 + 3) % 11 for i in [0, n): each term is 3, 10, 6, 2, 9,
      // 5, 1, 8, 4, 0, 7 in turn (sum 55); 100000 = 9090 * 11 + 10 terms, and
      // the first 10 terms sum to 48.
      {"loop", "benchLoop", "100000", "499998",
       "function benchLoop(%n)\n"
       "{\n"
       "   %sum = 0;\n"
       "   for (%i = 0; %i < %n; %i++)\n"
       "      %sum = %sum + (%i * 7 + 3) % 11;\n"
       "   return %sum;\n"
       "}\n",
       "function benchLoop(n)\n"
       "   local sum = 0\n"
       "   for i = 0, n - 1 do\n"
       "      sum = sum + (i * 7 + 3) % 11\n"
       "   end\n"
       "   return sum\n"
       "end\n"},

      // Appends the decimal numbers 0 .. n-1 and returns the length:
      // 10 * 1 + 90 * 2 + 900 * 3 = 2890 for n = 1000.
      {"concat", "benchConcat", "1000", "2890",
       "function benchConcat(%n)\n"
       "{\n"
       "   %text = \"\";\n"
       "   for (%i = 0; %i < %n; %i++)\n"
       "      %text = %text @ %i;\n"
       "   return strlen(%text);\n"
       "}\n",
       "function benchConcat(n)\n"
       "   local text = \"\"\n"
       "   for i = 0, n - 1 do\n"
       "      text = text .. i\n"
       "   end\n"
       "   return #text\n"
       "end\n"},

      // n calls of a method that adds i % 3 to a field of the object:
      // 3333 * 3 + 0 = 9999 for n = 10000.
      {"method", "benchMethod", "10000", "9999",
       "function BenchCounter::add(%this, %amount)\n"
       "{\n"
       "   %this.total = %this.total + %amount;\n"
       "   return %this.total;\n"
       "}\n"
       "new ScriptObject(BenchCounterObject) { class = BenchCounter; total = 0; };\n"
       "function benchMethod(%n)\n"
       "{\n"
       "   %obj = BenchCounterObject;\n"
       "   %obj.total = 0;\n"
       "   for (%i = 0; %i < %n; %i++)\n"
       "      %obj.add(%i % 3);\n"
       "   return %obj.total;\n"
       "}\n",
       "BenchCounter = {}\n"
       "BenchCounter.__index = BenchCounter\n"
       "function BenchCounter.new() return setmetatable({ total = 0 }, BenchCounter) end\n"
       "function BenchCounter:add(amount)\n"
       "   self.total = self.total + amount\n"
       "   return self.total\n"
       "end\n"
       "benchCounterObject = BenchCounter.new()\n"
       "function benchMethod(n)\n"
       "   local obj = benchCounterObject\n"
       "   obj.total = 0\n"
       "   for i = 0, n - 1 do\n"
       "      obj:add(i % 3)\n"
       "   end\n"
       "   return obj.total\n"
       "end\n"},

      // A global array filled and summed: 2 * (0 + ... + 999).
      {"array", "benchArray", "1000", "999000",
       "function benchArray(%n)\n"
       "{\n"
       "   for (%i = 0; %i < %n; %i++)\n"
       "      $benchArray[%i] = %i * 2;\n"
       "   %sum = 0;\n"
       "   for (%i = 0; %i < %n; %i++)\n"
       "      %sum += $benchArray[%i];\n"
       "   return %sum;\n"
       "}\n",
       "function benchArray(n)\n"
       "   benchArrayTable = {}\n"
       "   for i = 0, n - 1 do\n"
       "      benchArrayTable[i] = i * 2\n"
       "   end\n"
       "   local sum = 0\n"
       "   for i = 0, n - 1 do\n"
       "      sum = sum + benchArrayTable[i]\n"
       "   end\n"
       "   return sum\n"
       "end\n"},

      // The letters of a 200-word text (47 in each run of ten words), read
      // word by word n times.
      {"words", "benchWords", "10", "9400",
       "function benchWordsText()\n"
       "{\n"
       "   %ten = \"alpha beta gamma delta epsilon zeta eta theta iota kappa\";\n"
       "   %text = %ten;\n"
       "   for (%i = 1; %i < 20; %i++)\n"
       "      %text = %text SPC %ten;\n"
       "   return %text;\n"
       "}\n"
       "$benchWordsText = benchWordsText();\n"
       "function benchWords(%n)\n"
       "{\n"
       "   %text = $benchWordsText;\n"
       "   %total = 0;\n"
       "   for (%r = 0; %r < %n; %r++)\n"
       "   {\n"
       "      %count = getWordCount(%text);\n"
       "      for (%i = 0; %i < %count; %i++)\n"
       "         %total += strlen(getWord(%text, %i));\n"
       "   }\n"
       "   return %total;\n"
       "}\n",
       "local ten = \"alpha beta gamma delta epsilon zeta eta theta iota kappa\"\n"
       "benchWordsText = ten\n"
       "for i = 1, 19 do\n"
       "   benchWordsText = benchWordsText .. \" \" .. ten\n"
       "end\n"
       "function benchWords(n)\n"
       "   local text = benchWordsText\n"
       "   local total = 0\n"
       "   for r = 0, n - 1 do\n"
       "      for word in string.gmatch(text, \"%S+\") do\n"
       "         total = total + #word\n"
       "      end\n"
       "   end\n"
       "   return total\n"
       "end\n"},

      // A search and a replacement in n texts: each found once, 40
      // characters after the replacement plus the digits of i.
      {"replace", "benchReplace", "1000", "43890",
       "function benchReplace(%n)\n"
       "{\n"
       "   %found = 0;\n"
       "   for (%i = 0; %i < %n; %i++)\n"
       "   {\n"
       "      %text = \"the quick brown fox jumps over the lazy dog \" @ %i;\n"
       "      if (strstr(%text, \"fox\") >= 0)\n"
       "         %found++;\n"
       "      %text = strreplace(%text, \"the\", \"a\");\n"
       "      %found += strlen(%text);\n"
       "   }\n"
       "   return %found;\n"
       "}\n",
       "function benchReplace(n)\n"
       "   local found = 0\n"
       "   for i = 0, n - 1 do\n"
       "      local text = \"the quick brown fox jumps over the lazy dog \" .. i\n"
       "      if string.find(text, \"fox\", 1, true) then\n"
       "         found = found + 1\n"
       "      end\n"
       "      text = string.gsub(text, \"the\", \"a\")\n"
       "      found = found + #text\n"
       "   end\n"
       "   return found\n"
       "end\n"},

      // Two fields of an object read and updated n times: y = 1 + ... + n.
      {"fields", "benchFields", "1000", "500500",
       "new ScriptObject(BenchFieldsObject) { x = 0; y = 0; };\n"
       "function benchFields(%n)\n"
       "{\n"
       "   %obj = BenchFieldsObject;\n"
       "   %obj.x = 0;\n"
       "   %obj.y = 0;\n"
       "   for (%i = 0; %i < %n; %i++)\n"
       "   {\n"
       "      %obj.x += 1;\n"
       "      %obj.y = %obj.y + %obj.x;\n"
       "   }\n"
       "   return %obj.y;\n"
       "}\n",
       "benchFieldsObject = { x = 0, y = 0 }\n"
       "function benchFields(n)\n"
       "   local obj = benchFieldsObject\n"
       "   obj.x = 0\n"
       "   obj.y = 0\n"
       "   for i = 0, n - 1 do\n"
       "      obj.x = obj.x + 1\n"
       "      obj.y = obj.y + obj.x\n"
       "   end\n"
       "   return obj.y\n"
       "end\n"},

      // A choice among ten texts n times: each adds its number, 55 for ten.
      {"switch", "benchSwitch", "1000", "5500",
       "function benchSwitch(%n)\n"
       "{\n"
       "   %sum = 0;\n"
       "   for (%i = 0; %i < %n; %i++)\n"
       "   {\n"
       "      %k = \"k\" @ (%i % 10);\n"
       "      switch$ (%k)\n"
       "      {\n"
       "         case \"k0\": %sum += 1;\n"
       "         case \"k1\": %sum += 2;\n"
       "         case \"k2\": %sum += 3;\n"
       "         case \"k3\": %sum += 4;\n"
       "         case \"k4\": %sum += 5;\n"
       "         case \"k5\": %sum += 6;\n"
       "         case \"k6\": %sum += 7;\n"
       "         case \"k7\": %sum += 8;\n"
       "         case \"k8\": %sum += 9;\n"
       "         case \"k9\": %sum += 10;\n"
       "      }\n"
       "   }\n"
       "   return %sum;\n"
       "}\n",
       "function benchSwitch(n)\n"
       "   local sum = 0\n"
       "   for i = 0, n - 1 do\n"
       "      local k = \"k\" .. (i % 10)\n"
       "      if k == \"k0\" then sum = sum + 1\n"
       "      elseif k == \"k1\" then sum = sum + 2\n"
       "      elseif k == \"k2\" then sum = sum + 3\n"
       "      elseif k == \"k3\" then sum = sum + 4\n"
       "      elseif k == \"k4\" then sum = sum + 5\n"
       "      elseif k == \"k5\" then sum = sum + 6\n"
       "      elseif k == \"k6\" then sum = sum + 7\n"
       "      elseif k == \"k7\" then sum = sum + 8\n"
       "      elseif k == \"k8\" then sum = sum + 9\n"
       "      elseif k == \"k9\" then sum = sum + 10\n"
       "      end\n"
       "   end\n"
       "   return sum\n"
       "end\n"},

      // A method that changes a field and calls another method reading two:
      // the sum of 2 * width as width grows by i % 2.
      {"methods", "benchMethods", "500", "126000",
       "function BenchShape::area(%this)\n"
       "{\n"
       "   return %this.width * %this.height;\n"
       "}\n"
       "function BenchShape::grow(%this, %amount)\n"
       "{\n"
       "   %this.width = %this.width + %amount;\n"
       "   return %this.area();\n"
       "}\n"
       "new ScriptObject(BenchShapeObject) { class = BenchShape; width = 1; height = 2; };\n"
       "function benchMethods(%n)\n"
       "{\n"
       "   %obj = BenchShapeObject;\n"
       "   %obj.width = 1;\n"
       "   %total = 0;\n"
       "   for (%i = 0; %i < %n; %i++)\n"
       "      %total += %obj.grow(%i % 2);\n"
       "   return %total;\n"
       "}\n",
       "BenchShape = {}\n"
       "BenchShape.__index = BenchShape\n"
       "function BenchShape:area()\n"
       "   return self.width * self.height\n"
       "end\n"
       "function BenchShape:grow(amount)\n"
       "   self.width = self.width + amount\n"
       "   return self:area()\n"
       "end\n"
       "benchShapeObject = setmetatable({ width = 1, height = 2 }, BenchShape)\n"
       "function benchMethods(n)\n"
       "   local obj = benchShapeObject\n"
       "   obj.width = 1\n"
       "   local total = 0\n"
       "   for i = 0, n - 1 do\n"
       "      total = total + obj:grow(i % 2)\n"
       "   end\n"
       "   return total\n"
       "end\n"},

      // A text of 20,000 characters built by single-character appends.
      {"append", "benchAppend", "20000", "20000", APPEND_SCRIPT("benchAppend"), APPEND_LUA("benchAppend")},
      // The same to 200,000 characters, script only (Lua's appends copy the
      // whole text each time: minutes under callgrind).
      {"append10x", "benchAppendLong", "200000", "200000", APPEND_SCRIPT("benchAppendLong"), nullptr},
   };
#undef APPEND_SCRIPT
#undef APPEND_LUA

   lua_State* gLua = nullptr;
   U32 gScriptErrors = 0;

   void countErrors(S32 level, const char* text)
   {
      if (level == Con::Error)
      {
         ++gScriptErrors;
         std::fprintf(stderr, "script error: %s\n", text);
      }
   }

   [[noreturn]] void fail(const char* what, const Program& program, const std::string& detail)
   {
      std::fprintf(stderr, "scriptVsLua: %s of %s failed: %s\n", what, program.label, detail.c_str());
      std::exit(1);
   }

   const char* runScript(const Program& program)
   {
      const char* argv[] = {program.function, program.argument};
      return Con::executeFunction(2, argv);
   }

   // Calls the Lua function; false with the message on stack top on error.
   bool runLua(const Program& program)
   {
      lua_getglobal(gLua, program.function);
      lua_pushinteger(gLua, lua_Integer(std::atoll(program.argument)));
      return lua_pcall(gLua, 1, 1, 0) == LUA_OK;
   }

   void startEngines()
   {
      FrameAllocator::init(3145728);
      StringTable::create();
      Con::init();
      Sim::init();
      Con::addConsumer(countErrors);

      gLua = luaL_newstate();
      luaL_openlibs(gLua);
   }

   void stopEngines()
   {
      lua_close(gLua);
      gLua = nullptr;
      Con::removeConsumer(countErrors);
      Sim::shutdown();
      Con::shutdown();
      StringTable::destroy();
      FrameAllocator::destroy();
   }

   // Defines every program in both engines, then checks one run of each, or
   // only of the program labelled only. Defining functions drops the
   // namespaces' look-up tables, so all are defined before anything runs:
   // the runs measured later find the tables built.
   void loadAndCheck(const char* only = nullptr)
   {
      for (const Program& program : kPrograms)
      {
         gScriptErrors = 0;
         Con::evaluate(program.script, program.fileName);
         if (gScriptErrors != 0)
            fail("script load", program, "errors while defining");
         if (program.lua && luaL_dostring(gLua, program.lua) != LUA_OK)
            fail("Lua load", program, lua_tostring(gLua, -1));
      }
      for (const Program& program : kPrograms)
      {
         if (only && std::strcmp(only, program.label) != 0)
            continue;
         gScriptErrors = 0;
         std::string scriptResult = runScript(program);
         if (gScriptErrors != 0 || scriptResult != program.expected)
            fail("script", program, "returned \"" + scriptResult + "\", expected \"" + program.expected + "\"");
         if (!program.lua)
            continue;
         if (!runLua(program))
            fail("Lua", program, lua_tostring(gLua, -1));
         std::string luaResult = lua_tostring(gLua, -1);
         lua_pop(gLua, 1);
         if (luaResult != program.expected)
            fail("Lua", program, "returned \"" + luaResult + "\", expected \"" + program.expected + "\"");
      }
   }

   // One run of each engine, outside Google Benchmark, for instruction counts:
   // run under callgrind with --toggle-collect on these two functions.
   [[gnu::noinline]] void countedScriptRun(const Program& program)
   {
      benchmark::DoNotOptimize(runScript(program));
   }

   [[gnu::noinline]] void countedLuaRun(const Program& program)
   {
      if (runLua(program))
         lua_pop(gLua, 1);
   }

   // "--count=label" runs only that program once in each engine.
   const char* countArgument(int argc, char** argv)
   {
      for (int i = 1; i < argc; i++)
         if (std::strncmp(argv[i], "--count=", 8) == 0)
            return argv[i] + 8;
      return nullptr;
   }

   void scriptBenchmark(benchmark::State& state, const Program* program)
   {
      for (auto _ : state)
         benchmark::DoNotOptimize(runScript(*program));
   }

   void luaBenchmark(benchmark::State& state, const Program* program)
   {
      for (auto _ : state)
      {
         if (!runLua(*program))
         {
            state.SkipWithError(lua_tostring(gLua, -1));
            lua_pop(gLua, 1);
            break;
         }
         lua_pop(gLua, 1);
      }
   }
}

int main(int argc, char** argv)
{
   if (const char* label = countArgument(argc, argv))
   {
      startEngines();
      loadAndCheck(label);
      for (const Program& program : kPrograms)
         if (std::strcmp(program.label, label) == 0)
         {
            countedScriptRun(program);
            if (program.lua)
               countedLuaRun(program);
         }
      stopEngines();
      return 0;
   }

   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv))
      return 1;

   startEngines();
   loadAndCheck();

   for (const Program& program : kPrograms)
   {
      std::string name = program.label;
      benchmark::RegisterBenchmark(("script/" + name).c_str(), scriptBenchmark, &program)->Unit(benchmark::kMicrosecond);
      if (program.lua)
         benchmark::RegisterBenchmark(("lua/" + name).c_str(), luaBenchmark, &program)
            ->Unit(benchmark::kMicrosecond);
   }

   RatioReporter reporter;
   benchmark::RunSpecifiedBenchmarks(&reporter);

   std::printf("\n%-8s %14s %14s %10s\n", "program", "script (us)", "Lua (us)", "ratio");
   for (const Program& program : kPrograms)
   {
      std::string name = program.label;
      double script = reporter.seconds("script/" + name);
      double lua = reporter.seconds("lua/" + name);
      if (script < 0.0)
         continue;
      if (lua <= 0.0)
      {
         std::printf("%-8s %14.2f %14s %10s\n", program.label, script * 1e6, "-", "-");
         continue;
      }
      std::printf("%-8s %14.2f %14.2f %9.1fx\n", program.label, script * 1e6, lua * 1e6, script / lua);
   }

   benchmark::Shutdown();
   stopEngines();
   return 0;
}
