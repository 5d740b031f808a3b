#ifndef TESTS_TESTENVIRONMENT_H
#define TESTS_TESTENVIRONMENT_H

#include <gtest/gtest.h>

// Global services started once for each test program, in start-up order.
class EngineTestEnvironment : public ::testing::Environment
{
public:
   void SetUp() override;
   void TearDown() override;
};

#endif
