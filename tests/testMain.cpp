// Test program entry: sets up the global services every engine test may rely
// on, the way the program's start-up does, then runs the tests.

#include <gtest/gtest.h>

#include "testEnvironment.h"

#include "core/frameAllocator.h"
#include "core/stringTable.h"

int main(int argc, char** argv)
{
   ::testing::InitGoogleTest(&argc, argv);
   ::testing::AddGlobalTestEnvironment(new EngineTestEnvironment);
   return RUN_ALL_TESTS();
}

void EngineTestEnvironment::SetUp()
{
   FrameAllocator::init(3145728);
   StringTable::create();
}

void EngineTestEnvironment::TearDown()
{
   StringTable::destroy();
   FrameAllocator::destroy();
}
