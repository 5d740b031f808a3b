// Console loggers: levels, append and truncation, the checked write path.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "simTestFixture.h"
#include "console/consoleLogger.h"
#include "core/resManager.h"
#include "platform/platform.h"

namespace
{
   // Each test runs with a fresh random temporary directory made current, so relative log names
   // such as "logs/all.log" land there and are removed afterwards.
   class ConsoleLoggerTest : public SimTest
   {
   protected:
      std::filesystem::path mDir;
      std::string mOldDir;
      bool mOwnResources = false;

      void SetUp() override
      {
         SimTest::SetUp();
         // A resource manager is made only when none exists, and mOwnResources limits TearDown to
         // destroying the one made here.
         if (!gResourceManager)
         {
            ResourceManager::create();
            mOwnResources = true;
         }
         mDir = std::filesystem::temp_directory_path() /
                ("kg_logger_" + std::to_string(std::random_device{}()));
         std::filesystem::create_directories(mDir);
         mOldDir = Platform::getCurrentDirectory();
         Platform::setCurrentDirectory(mDir.string().c_str());
      }

      void TearDown() override
      {
         // The old directory is restored before the removal, so the directory being deleted is no
         // longer current.
         Platform::setCurrentDirectory(mOldDir.c_str());
         std::filesystem::remove_all(mDir);
         if (mOwnResources)
            ResourceManager::destroy();
         SimTest::TearDown();
      }

      // Passes the file name and, only when given, the append text as the object's arguments: argc
      // is 2 with append and 1 without. Registering attaches the logger, as the attach test shows.
      // The level is set as a data field.
      ConsoleLogger* makeLogger(const char* file, const char* append = nullptr, const char* level = nullptr)
      {
         ConsoleLogger* logger = new ConsoleLogger;
         const char* argv[] = {file, append};
         EXPECT_TRUE(logger->processArguments(append ? 2 : 1, argv));
         EXPECT_TRUE(logger->registerObject());
         logger->setModStaticFields(true); // as object creation from script does
         if (level)
            logger->setDataField(gStringTable->insert("level"), nullptr, level);
         return logger;
      }

      std::string contents(const char* file)
      {
         // Read in binary so the "\r\n" endings the logger writes reach the comparison unchanged.
         std::ifstream in(mDir / file, std::ios::binary);
         std::stringstream text;
         text << in.rdbuf();
         return text.str();
      }
   };
}

TEST_F(ConsoleLoggerTest, LevelsFilterAndEachLoggerGetsItsLines)
{
   ConsoleLogger* all = makeLogger("logs/all.log");
   ConsoleLogger* warnings = makeLogger("logs/warn.log", nullptr, "warning");
   ConsoleLogger* errors = makeLogger("logs/err.log", nullptr, "error");
   Con::printf("plain");
   Con::warnf("careful");
   Con::errorf("broken");
   Con::printf("two\nlines");
   all->deleteObject();
   warnings->deleteObject();
   errors->deleteObject();
   Con::printf("after delete");

   // Every message ends with "\r\n", but a newline inside a message is written as is. Nothing
   // printed after deleteObject reaches any file.
   EXPECT_EQ(contents("logs/all.log"), "plain\r\ncareful\r\nbroken\r\ntwo\nlines\r\n");
   // A logger at level warning takes warnings and errors; one at level error takes only errors.
   EXPECT_EQ(contents("logs/warn.log"), "careful\r\nbroken\r\n");
   EXPECT_EQ(contents("logs/err.log"), "broken\r\n");
}

TEST_F(ConsoleLoggerTest, AppendKeepsOldTextAndPlainOpenTruncates)
{
   std::filesystem::create_directories(mDir / "logs");
   // Binary: a text stream on Windows would write "\r\r\n".
   std::ofstream(mDir / "logs/a.log", std::ios::binary) << "old\r\n";
   std::ofstream(mDir / "logs/b.log", std::ios::binary) << "old\r\n";
   ConsoleLogger* appending = makeLogger("logs/a.log", "true");
   // An append argument of "0" truncates the file, while "true" keeps its old text.
   ConsoleLogger* truncating = makeLogger("logs/b.log", "0");
   Con::printf("new");
   appending->deleteObject();
   truncating->deleteObject();
   EXPECT_EQ(contents("logs/a.log"), "old\r\nnew\r\n");
   EXPECT_EQ(contents("logs/b.log"), "new\r\n");
}

TEST_F(ConsoleLoggerTest, AttachDetachResultsAndRefusedPaths)
{
   ConsoleLogger* logger = makeLogger("logs/c.log");
   EXPECT_TRUE(logger->isAttached());
   // Attaching an attached logger and detaching a detached one both return false.
   EXPECT_FALSE(logger->attach());
   EXPECT_TRUE(logger->detach());
   EXPECT_FALSE(logger->detach());
   EXPECT_TRUE(logger->attach());
   logger->deleteObject();

   ConsoleLogger empty;
   // No arguments means no file name, so processArguments fails; attach then fails and prints the
   // message checked below.
   EXPECT_FALSE(empty.processArguments(0, nullptr));
   EXPECT_FALSE(empty.attach());
   EXPECT_TRUE(printed("ConsoleLogger failed to attach: no filename supplied."));

   // Script-chosen names outside the writable area are refused.
   const char* refused[] = {"../escape/x.log", "/tmp/kg_logger_abs.log"};
   for (const char* name : refused)
   {
      ConsoleLogger outside;
      outside.setFileName(name, false);
      EXPECT_FALSE(outside.attach()) << name;
      EXPECT_FALSE(outside.isAttached()) << name;
   }
   // Besides the false results, nothing may be created outside the test directory or at the
   // absolute path.
   EXPECT_FALSE(std::filesystem::exists(mDir.parent_path() / "escape"));
   EXPECT_FALSE(std::filesystem::exists("/tmp/kg_logger_abs.log"));
}
