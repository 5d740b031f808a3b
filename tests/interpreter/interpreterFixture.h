#ifndef TESTS_INTERPRETER_INTERPRETERFIXTURE_H
#define TESTS_INTERPRETER_INTERPRETERFIXTURE_H

// A started console and Sim that runs script and hands back what it printed.

#include <string>
#include <vector>

#include "console/simTestFixture.h"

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

#endif
