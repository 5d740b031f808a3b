#ifndef TESTS_INTERPRETER_INTERPRETERFIXTURE_H
#define TESTS_INTERPRETER_INTERPRETERFIXTURE_H

// A started console and Sim that runs script and hands back what it printed,
// and what tests of compiled functions share.

#include <string>
#include <vector>

#include "console/codeBlock.h"
#include "console/consoleInternal.h"
#include "console/simTestFixture.h"
#include "core/stringTable.h"

class ScriptRunTest : public SimTest
{
protected:
   // Every line printed while evaluating script.
   std::vector<std::string> run(const char* script)
   {
      messages().clear();
      Con::evaluate(script);
      std::vector<std::string> lines;
      for (const CapturedMessage& message : messages())
         lines.push_back(message.text);
      return lines;
   }
};

// A script function (its name and definition) and the call that runs it.
struct ScriptCase
{
   const char* name;
   const char* function;
   const char* definition;
   const char* call;
};

// The code block of the global function functionName, or null.
inline CodeBlock* blockOf(const char* functionName)
{
   NamespaceEntry* entry = Namespace::global()->lookup(gStringTable->insert(functionName));
   return entry ? entry->mCode : nullptr;
}

// Instructions of block that run as fused runs numbered first to last.
inline U32 fusedRunCount(const CodeBlock* block, U32 first = CodeBlock::FusedFirst,
                         U32 last = CodeBlock::FusedEnd - 1)
{
   U32 count = 0;
   for (U32 i = 0; block->opcodes && i < block->codeSize; i++)
      if (block->opcodes[i] >= first && block->opcodes[i] <= last)
         count++;
   return count;
}

#endif
