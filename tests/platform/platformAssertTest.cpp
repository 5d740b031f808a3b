/*
 * Tests how PlatformAssert routes assert reports. A RecordingAssert takes the place of the message
 * box, and three fake console hooks stand in for the console's active check, its line printer and
 * its assert-disable switch. Each fixture test installs a fresh handler and resets the fake state,
 * calls processAssert, then checks the recorded boxes and console lines. Death tests run
 * processAssert in a child process and expect it to exit with code 1 when asserts are disabled or
 * the box is cancelled. Separate tests cover the standard-output fallback when no handler exists
 * and the bounded formatting of avar.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platformAssert.h"

namespace
{
   // One recorded displayMessageBox call, with title and message copied into std::string so the
   // record stays valid after the call returns.
   struct BoxCall
   {
      std::string title;
      std::string message;
      bool retry;
   };

   // Records boxes instead of showing them.
   class RecordingAssert : public PlatformAssert
   {
   public:
      std::vector<BoxCall> boxes;
      // Returned from every box; setting it false makes the box look cancelled, which
      // CancelExitsWithCodeOne expects to end the process.
      bool answer = true;
      bool displayMessageBox(const char* title, const char* message, bool retry) override
      {
         boxes.push_back({title, message, retry});
         return answer;
      }
   };

   // Shared state that the free-function hooks read and write; SetUp resets all three before each
   // test.
   bool gConsoleActive = false;
   bool gAssertsDisabled = false;
   // Each entry pairs the error flag passed to the print hook with the printed line: Fatal reports
   // arrive with true, warnings with false.
   std::vector<std::pair<bool, std::string>> gConsoleLines;

   bool fakeActive()
   {
      return gConsoleActive;
   }
   void fakePrint(bool error, const char* line)
   {
      gConsoleLines.push_back({error, line});
   }
   bool fakeDisabled()
   {
      return gAssertsDisabled;
   }

   class AssertTest : public ::testing::Test
   {
   protected:
      RecordingAssert* handler = nullptr;

      void SetUp() override
      {
         // destroy runs before create so each test starts from no handler, whatever the previous
         // test left installed.
         PlatformAssert::destroy();
         handler = new RecordingAssert;
         PlatformAssert::create(handler);
         gConsoleActive = false;
         gAssertsDisabled = false;
         gConsoleLines.clear();
         PlatformAssert::setConsoleHooks({fakeActive, fakePrint, fakeDisabled});
      }

      void TearDown() override
      {
         // Hooks are nulled before destroy so later tests outside this fixture, such as
         // AssertNoHandler, see no fake console.
         PlatformAssert::setConsoleHooks({nullptr, nullptr, nullptr});
         PlatformAssert::destroy();
      }
   };
}

TEST_F(AssertTest, WarningWithConsoleIsALineWithoutABox)
{
   gConsoleActive = true;
   EXPECT_TRUE(PlatformAssert::processAssert(PlatformAssert::Warning, "a/b.cpp", 12, "careful"));
   EXPECT_TRUE(handler->boxes.empty());
   ASSERT_EQ(gConsoleLines.size(), 1u);
   EXPECT_FALSE(gConsoleLines[0].first);
   EXPECT_EQ(gConsoleLines[0].second, "Warning: (a/b.cpp @ 12) careful");
   EXPECT_FALSE(PlatformAssert::processingAssert());

   // Without the console a warning does nothing at all.
   gConsoleActive = false;
   EXPECT_TRUE(PlatformAssert::processAssert(PlatformAssert::Warning, "a/b.cpp", 13, "quiet"));
   EXPECT_EQ(gConsoleLines.size(), 1u);
   EXPECT_TRUE(handler->boxes.empty());
}

TEST_F(AssertTest, BoxTitlesAndRetry)
{
   gConsoleActive = true;
   // Fatal boxes offer retry and FatalISV boxes do not; the title is "<kind>: (file @ line)"
   // unless a title argument is passed, as in the third call, and every report also prints one
   // console line.
   EXPECT_TRUE(PlatformAssert::processAssert(PlatformAssert::Fatal, "x.cpp", 5, "bad state"));
   EXPECT_TRUE(PlatformAssert::processAssert(PlatformAssert::FatalISV, "y.cpp", 6, "worse"));
   EXPECT_TRUE(PlatformAssert::processAssert(PlatformAssert::Friendly, "z.cpp", 7, "text",
                                             "Own Title"));
   EXPECT_TRUE(PlatformAssert::processAssert(PlatformAssert::Friendly, "z.cpp", 8, "text"));

   ASSERT_EQ(handler->boxes.size(), 4u);
   EXPECT_EQ(handler->boxes[0].title, "Fatal: (x.cpp @ 5)");
   EXPECT_EQ(handler->boxes[0].message, "bad state");
   EXPECT_TRUE(handler->boxes[0].retry);
   EXPECT_EQ(handler->boxes[1].title, "Fatal-ISV: (y.cpp @ 6)");
   EXPECT_FALSE(handler->boxes[1].retry);
   EXPECT_EQ(handler->boxes[2].title, "Own Title");
   EXPECT_EQ(handler->boxes[2].message, "text");
   EXPECT_EQ(handler->boxes[3].title, "Friendly: (z.cpp @ 8)");

   ASSERT_EQ(gConsoleLines.size(), 4u);
   EXPECT_TRUE(gConsoleLines[0].first);
   EXPECT_EQ(gConsoleLines[0].second, "Fatal: (x.cpp @ 5) bad state");
}

TEST(AssertNoHandler, PrintsToStandardOutput)
{
   PlatformAssert::destroy();
   testing::internal::CaptureStdout();
   EXPECT_TRUE(PlatformAssert::processAssert(PlatformAssert::Fatal, "f.cpp", 9, "no handler"));
   // With no handler the report goes to standard output as a newline, then the title and message
   // joined by a space, then a newline.
   EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFatal: (f.cpp @ 9) no handler\n");
   EXPECT_FALSE(PlatformAssert::processingAssert());
}

using AssertDeathTest = AssertTest;

TEST_F(AssertDeathTest, DisabledAssertsExitWithCodeOne)
{
   // The threadsafe style re-executes the binary and reruns this test, so the child repeats SetUp
   // and the gAssertsDisabled assignment before it calls processAssert.
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   gAssertsDisabled = true;
   EXPECT_EXIT(PlatformAssert::processAssert(PlatformAssert::Fatal, "d.cpp", 1, "stop"),
               ::testing::ExitedWithCode(1), "");
   // Warnings are not stopped by the switch.
   EXPECT_TRUE(PlatformAssert::processAssert(PlatformAssert::Warning, "d.cpp", 2, "go on"));
}

TEST_F(AssertDeathTest, CancelExitsWithCodeOne)
{
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   handler->answer = false;
   EXPECT_EXIT(PlatformAssert::processAssert(PlatformAssert::FatalISV, "d.cpp", 3, "cancel"),
               ::testing::ExitedWithCode(1), "");
}

TEST(Assert, AvarIsBounded)
{
   // avar formats printf-style and returns the text; the 5000-character argument comes back
   // shorter, so the output is cut to a fixed size.
   EXPECT_STREQ(avar("%s %d", "x", 3), "x 3");
   std::string huge(5000, 'a');
   EXPECT_LT(std::string(avar("%s", huge.c_str())).size(), huge.size());
}
