// Test program entry: sets up the global services every engine test may rely
// on, the way the program's start-up does, then runs the tests.

#include <gtest/gtest.h>

#include "testEnvironment.h"

#include "core/frameAllocator.h"
#include "core/stringTable.h"

// The sanitizer's tracking of dynamic TLS can read a stale slot left by a GL
// driver library that was unloaded, and the leak check at exit then crashes
// depending on the memory layout. Our code is never loaded with dlopen, so
// its thread-locals are not in dynamic TLS and the leak check loses nothing.
extern "C" const char* __asan_default_options()
{
   return "intercept_tls_get_addr=0";
}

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
