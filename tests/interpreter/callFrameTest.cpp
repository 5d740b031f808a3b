// Call frames: a function's locals are held in its frame's slots, yet names
// made in the frame by other means (eval), locals past the slot count,
// repeated parameter names and nested frames all read as they would by
// name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreterFixture.h"
#include "console/codeBlock.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "core/stringTable.h"

namespace
{
   class CallFrameTest : public ScriptRunTest
   {
   };

   struct SlotCase
   {
      const char* name;
      const char* definition;
      const char* call;
      const char* expected;
   };

   std::string manyLocals()
   {
      // More distinct locals than a frame has slots.
      std::string body = "function lsMany() {";
      std::string sum = "0";
      for (U32 i = 0; i < U32(VariableTable::SlotCount) + 4; i++)
      {
         body += " %v" + std::to_string(i) + " = " + std::to_string(i) + ";";
         sum += " + %v" + std::to_string(i);
      }
      return body + " return " + sum + "; }";
   }

   TEST_F(CallFrameTest, LocalsReadAsByName)
   {
      const std::string many = manyLocals();
      const SlotCase cases[] = {
         {"a local made by eval in the frame", "function lsEval(%a) { eval(\"%b = %a * 2;\"); return %a + %b; }",
          "echo(lsEval(4));", "12"},
         {"a local missing, then made by eval",
          "function lsLate() { %x = %y @ \"-\"; eval(\"%y = 7;\"); return %x @ %y; }", "echo(lsLate());", "-7"},
         {"eval reads and writes the slotted locals",
          "function lsShare(%p) { %q = 1; eval(\"%q = %p + %q;\"); return %q; }", "echo(lsShare(5));", "6"},
         {"more locals than slots", many.c_str(), "echo(lsMany());", "190"},
         {"a repeated parameter name takes the last value", "function lsTwice(%p, %p) { return %p; }",
          "echo(lsTwice(1, 2));", "2"},
         {"each call has its own locals",
          "function lsNest(%n) { %own = %n; if (%n > 0) lsNest(%n - 1); return %own; }", "echo(lsNest(5));", "5"},
         {"a global parameter stays global", "function lsGlobal($lsG, %b) { return $lsG @ %b; }",
          "echo(lsGlobal(3, 4) @ $lsG);", "343"},
      };
      for (const SlotCase& test : cases)
      {
         Con::evaluate(test.definition);
         const std::vector<std::string> lines = run(test.call);
         ASSERT_FALSE(lines.empty()) << test.name;
         EXPECT_EQ(lines.back(), test.expected) << test.name;
      }
   }

   TEST_F(CallFrameTest, SlotsNumberEachFunctionsLocals)
   {
      Con::evaluate("function lsNumbered(%a, %b) { %c = %a; %a = %b; return %c @ %a; }");
      NamespaceEntry* entry = Namespace::global()->lookup(gStringTable->insert("lsNumbered"));
      ASSERT_TRUE(entry && entry->mCode);
      EXPECT_STREQ(call({"lsNumbered", "x", "y"}), "xy");
      const CodeBlock* block = entry->mCode;
      ASSERT_TRUE(block->localSlots);
      // Parameters take the first slots, in order.
      const U32 header = entry->mFunctionOffset;
      EXPECT_EQ(block->localSlots[header + 6], 1);
      EXPECT_EQ(block->localSlots[header + 7], 2);
      U32 slotted = 0;
      for (U32 ip = header + 8; ip < block->codeSize; ip++)
         if (block->localSlots[ip])
         {
            EXPECT_LE(block->localSlots[ip], 3) << ip;
            slotted++;
         }
      // %c twice, %a three times, %b once.
      EXPECT_EQ(slotted, 6u);
   }
}
