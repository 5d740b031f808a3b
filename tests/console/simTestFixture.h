#ifndef TESTS_CONSOLE_SIMTESTFIXTURE_H
#define TESTS_CONSOLE_SIMTESTFIXTURE_H

// A started console and a running Sim for each test.

#include <vector>

#include "consoleTestFixture.h"
#include "console/simBase.h"

class SimTest : public ConsoleTest
{
protected:
   void SetUp() override
   {
      ConsoleTest::SetUp();
      Sim::init();
   }

   void TearDown() override
   {
      Sim::shutdown();
      ConsoleTest::TearDown();
   }

   // Calls a global console function by name with text arguments.
   static const char* call(std::vector<const char*> argv)
   {
      return Con::executeFunction(S32(argv.size()), argv.data());
   }
};

#endif
