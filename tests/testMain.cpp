// Test program entry: sets up the global services every engine test may rely
// on, the way the program's start-up does, then runs the tests.

#include <gtest/gtest.h>

#include "testEnvironment.h"

int main(int argc, char** argv)
{
   ::testing::InitGoogleTest(&argc, argv);
   ::testing::AddGlobalTestEnvironment(new EngineTestEnvironment);
   return RUN_ALL_TESTS();
}

void EngineTestEnvironment::SetUp()
{
}

void EngineTestEnvironment::TearDown()
{
}
