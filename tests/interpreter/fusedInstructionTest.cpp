// Fused instruction runs: a function gives the same results and messages
// fused and plain, breakpoints reach fused code at once (even in a run in
// progress), and the debugger stops at a line that began with a fused run.
// Also: call frames reused from earlier calls start empty.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/telnetDebuggerFixture.h"
#include "interpreterFixture.h"
#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/telnetDebugger.h"
#include "core/memStream.h"
#include "core/stringTable.h"

namespace
{
   CodeBlock* blockOf(const char* functionName)
   {
      NamespaceEntry* entry = Namespace::global()->lookup(gStringTable->insert(functionName));
      return entry ? entry->mCode : nullptr;
   }

   U32 fusedCount(const CodeBlock* block)
   {
      U32 count = 0;
      for (U32 i = 0; block->opcodes && i < block->codeSize; i++)
         if (block->opcodes[i] != CodeBlock::NotInstruction && block->opcodes[i] >= CodeBlock::FusedFirst)
            count++;
      return count;
   }

   class FusedInstructionTest : public ScriptRunTest
   {
   };

   struct FusedCase
   {
      const char* name;
      const char* function;
      const char* definition;
      const char* call;
   };

   TEST_F(FusedInstructionTest, FusedAndPlainRunsPrintTheSame)
   {
      const FusedCase cases[] = {
         {"every compare before both jumps", "fz1",
          "function fz1(%n) { %s = 0; for (%i = 0; %i < %n; %i++) { if (%i > 3) %s += 1; if (%i >= 5) %s += 10;"
          " if (%i <= 2) %s += 100; if (%i == 4) %s += 1000; if (%i != 6) %s = %s + 0.5; } return %s; }",
          "echo(fz1(9));"},
         {"integer stores and loads", "fz2",
          "function fz2(%n) { %a = 7; %b = %a % 4; %c = %b << 2; $fzG = %c | 1; %d = ~%n;"
          " return %b @ \":\" @ %c @ \":\" @ $fzG @ \":\" @ %d; }",
          "echo(fz2(5));"},
         {"string stores", "fz3",
          "function fz3(%t) { %s = %t; %u = %s @ \"x\"; $fzS = %u; %v = $fzS; return %v @ %u; }",
          "echo(fz3(\"ab\"));"},
         {"undefined variables warn", "fz4",
          "function fz4() { $Con::warnUndefinedVariables = 1; %r = %missing + 1; %q = $fzMissing;"
          " $Con::warnUndefinedVariables = 0; return %r @ \"|\" @ %q; }",
          "echo(fz4());"},
         {"while with not-equal", "fz5", "function fz5(%n) { %k = %n; while (%k != 0) %k = %k - 1; return %k; }",
          "echo(fz5(5));"},
         {"float stores round to 32 bits", "fz6", "function fz6() { %f = 1 / 3; %g = %f * 3; return %f SPC %g; }",
          "echo(fz6());"},
         {"numeric texts and recursion", "fz7",
          "function fz7(%n) { if (%n < 2) return %n; return fz7(%n - 1) + fz7(%n - 2); }", "echo(fz7(12));"},
      };
      for (const FusedCase& test : cases)
      {
         Con::evaluate(test.definition);
         CodeBlock* block = blockOf(test.function);
         ASSERT_NE(block, nullptr) << test.name;
         const std::vector<std::string> fused = run(test.call);
         EXPECT_GT(fusedCount(block), 0u) << test.name;

         // Setting and clearing breakpoints ends fusion for the block.
         block->setAllBreaks();
         block->clearAllBreaks();
         EXPECT_EQ(fusedCount(block), 0u) << test.name;
         const std::vector<std::string> plain = run(test.call);
         EXPECT_EQ(fused, plain) << test.name;
         EXPECT_FALSE(fused.empty()) << test.name;
      }
   }

   TEST_F(FusedInstructionTest, ReusedFramesStartEmpty)
   {
      // Frames are reused by later calls: whatever a call left in its frame,
      // few entries or enough to regrow the table, the next call sees none.
      Con::evaluate("function fzFill(%n) { for (%i = 0; %i < %n; %i++) %a[%i] = %i; return %a[%n - 1]; }"
                    "function fzRead() { return %a0 @ \"|\" @ %a2 @ \"|\" @ %a99 @ \"|\" @ %i; }");
      const char* counts[] = {"1", "3", "40", "100"};
      for (const char* count : counts)
      {
         const std::string last = std::to_string(std::atoi(count) - 1);
         EXPECT_EQ(std::string(call({"fzFill", count})), last) << count;
         EXPECT_STREQ(call({"fzRead"}), "|||") << count;
      }
   }

   CodeBlock* gArmedBlock = nullptr;
   bool gArmNow = false;
   bool gArmedSawBreakpoints = false;

   void armBreaks(SimObject*, S32, const char**)
   {
      if (!gArmNow)
         return;
      gArmedBlock->setAllBreaks();
      // The running call dispatches on this same array.
      gArmedSawBreakpoints = fusedCount(gArmedBlock) == 0;
      for (U32 i = 0; i < gArmedBlock->lineBreakPairCount; i++)
      {
         const U32 ip = U32(gArmedBlock->lineBreakPairs[i * 2 + 1]);
         if (gArmedBlock->opcodes[ip] != Compiler::BREAKPOINT)
            gArmedSawBreakpoints = false;
      }
   }

   TEST_F(FusedInstructionTest, BreakpointsSetDuringARunReachItsFusedCode)
   {
      Namespace::global()->addCommand(gStringTable->insert("fzArmBreaks"), armBreaks, "fzArmBreaks()", 1, 1);
      Con::evaluate("function fz8(%y) { %a = %y; fzArmBreaks(); %b = %a; %c = %b @ %a; return %c; }");
      gArmedBlock = blockOf("fz8");
      ASSERT_NE(gArmedBlock, nullptr);
      gArmNow = false;
      Con::evaluate("for ($fzI = 0; $fzI < 50; $fzI++) fz8($fzI);");
      ASSERT_GT(fusedCount(gArmedBlock), 0u);

      gArmNow = true;
      gArmedSawBreakpoints = false;
      // Every line start now holds a breakpoint word; with no debugger the
      // replaced instructions run, so the result is unchanged.
      EXPECT_STREQ(call({"fz8", "v"}), "vv");
      EXPECT_TRUE(gArmedSawBreakpoints);
      gArmNow = false;
      gArmedBlock->clearAllBreaks();
      EXPECT_STREQ(call({"fz8", "w"}), "ww");
      EXPECT_EQ(fusedCount(gArmedBlock), 0u);
      gArmedBlock = nullptr;
   }

   TEST_F(FusedInstructionTest, UncheckedCodeIsNotRun)
   {
      // A jump past the end and no final RETURN: refused before the first
      // instruction runs (the block releases itself).
      CodeBlock* block = new CodeBlock;
      block->codeSize = 2;
      block->code = new CodeWord[2]{Compiler::JUMP, 99};
      messages().clear();
      EXPECT_STREQ(block->exec(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1), "");
      EXPECT_TRUE(printed("CodeBlock::exec - malformed code in <input>; not run."));
   }

   // The debugger over loopback, as a client would drive it.
   class FusedDebuggerTest : public TelnetDebuggerFixture
   {
   };

   // Line 4 begins with a variable selection and load, a fused pair.
   const char* kFusedScript = "function fzDbg(%y)\n" // 1
                              "{\n"                  // 2
                              "   %a = %y;\n"        // 3
                              "   %b = %a;\n"        // 4
                              "   $fzDbgOut = %b;\n" // 5
                              "}\n";

   TEST_F(FusedDebuggerTest, BreakpointAtAFusedLineStopsAfterManyRuns)
   {
      static U8 buffer[1 << 14];
      MemStream out(sizeof(buffer), buffer);
      {
         CodeBlock compiler;
         ASSERT_TRUE(compiler.compileToStream(out, gStringTable->insert("fzdbg.cs"), kFusedScript));
      }
      MemStream in(out.getPosition(), buffer);
      U32 version = 0;
      in.read(&version);
      CodeBlock* block = new CodeBlock;
      ASSERT_TRUE(block->read(gStringTable->insert("fzdbg.cs"), in));
      // Defines fzDbg; its namespace entry keeps the block.
      block->exec(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
      Con::evaluate("function fzWarm() { for (%i = 0; %i < 500; %i++) fzDbg(%i); } fzWarm();");
      ASSERT_GT(fusedCount(block), 0u);

      auto client = connect();
      ASSERT_FALSE(HasFailure()) << "no debugger session";

      client->send("BRKSET fzdbg.cs 4 false 0 true\n");
      for (S32 pass = 0; pass < 300 && TelDebugger->getBreakpointCount() != 1; pass++)
         client->pump();
      ASSERT_EQ(TelDebugger->getBreakpointCount(), 1);
      EXPECT_EQ(fusedCount(block), 0u);
      // The stop waits for this answer, sent before it happens.
      client->send("CONTINUE\n");
      Platform::sleep(20);
      Con::evaluate("fzDbg(\"seen\");");
      EXPECT_TRUE(client->waitFor("RUNNING\r\n"));
      const std::string received = client->take();
      EXPECT_EQ(received.rfind("BREAK fzdbg.cs 4 fzDbg", 0), 0u) << received;
      EXPECT_STREQ(Con::getVariable("$fzDbgOut"), "seen");
   }
}
