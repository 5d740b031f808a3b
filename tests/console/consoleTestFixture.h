#ifndef TESTS_CONSOLE_CONSOLETESTFIXTURE_H
#define TESTS_CONSOLE_CONSOLETESTFIXTURE_H

// Starts the console for each test and records every printed message.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"

struct CapturedMessage
{
   S32 level;
   std::string text;
};

class ConsoleTest : public ::testing::Test
{
public:
   static std::vector<CapturedMessage>& messages()
   {
      static std::vector<CapturedMessage> list;
      return list;
   }

   static void capture(S32 level, const char* text) { messages().push_back({level, text}); }

   static bool printed(const std::string& text)
   {
      for (const CapturedMessage& message : messages())
         if (message.text == text)
            return true;
      return false;
   }

protected:
   // Each test gets a freshly started console; one started by the test
   // environment is restarted afterwards.
   bool mWasActive = false;

   void SetUp() override
   {
      mWasActive = Con::isActive();
      if (mWasActive)
         Con::shutdown();
      Con::init();
      messages().clear();
      Con::addConsumer(capture);
   }

   void TearDown() override
   {
      Con::removeConsumer(capture);
      Con::shutdown();
      if (mWasActive)
         Con::init();
   }
};

#endif
