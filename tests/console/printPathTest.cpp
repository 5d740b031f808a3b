// The print path: consumers, the in-memory log, console.log and its modes,
// colour-code stripping, and printing from several threads.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "consoleTestFixture.h"
#include "console/console.h"
#include "platform/platformThread.h"

namespace
{
   // lockLog hands over the entry array and its count, and the matching unlockLog follows the
   // copy.
   std::vector<std::string> logTexts()
   {
      std::vector<std::string> texts;
      Con::ConsoleLogEntry* entries;
      U32 count;
      Con::lockLog(entries, count);
      for (U32 i = 0; i < count; i++)
         texts.push_back(entries[i].text);
      Con::unlockLog();
      return texts;
   }

   std::string readPrinted(const std::filesystem::path& path)
   {
      // Binary mode keeps the "\r\n" line ends exactly as written, which the tests compare.
      std::ifstream file(path, std::ios::binary);
      std::stringstream text;
      text << file.rdbuf();
      return text.str();
   }

   // Points the user data directory (which holds console.log) at a temp folder.
   class ConsoleLogTest : public ConsoleTest
   {
   protected:
      std::filesystem::path mFolder;
      std::string mOldDocuments;
      bool mHadDocuments = false;

      void SetUp() override
      {
         ConsoleTest::SetUp();
         // The folder name includes the random seed and the test name, so separate runs don't
         // share a console.log.
         mFolder = std::filesystem::path(::testing::TempDir()) /
                   ("kg_console_log_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
         std::filesystem::remove_all(mFolder);
         std::filesystem::create_directories(mFolder);
         // The old value is saved so that TearDown can restore it, or unset the variable if there
         // was none.
         if (const char* old = getenv("XDG_DOCUMENTS_DIR"))
         {
            mHadDocuments = true;
            mOldDocuments = old;
         }
         setenv("XDG_DOCUMENTS_DIR", mFolder.c_str(), 1);
         // An empty save directory puts console.log straight into the documents folder.
         Con::setSaveGameDirectory("");
         Con::clearLog();
      }

      void TearDown() override
      {
         // Mode 0 closes any open log before the folder is removed.
         Con::setLogMode(0);
         ConsoleTest::TearDown();
         if (mHadDocuments)
            setenv("XDG_DOCUMENTS_DIR", mOldDocuments.c_str(), 1);
         else
            unsetenv("XDG_DOCUMENTS_DIR");
         std::filesystem::remove_all(mFolder);
      }

      std::filesystem::path logPath() const { return mFolder / "console.log"; }

      static bool isHeader(const std::string& line)
      {
         // A header starts with the dashes prefix and ends with " -----". The text between them is
         // not checked.
         return line.rfind("//-------------------------- ", 0) == 0 && line.size() > 6 &&
                line.compare(line.size() - 6, 6, " -----") == 0;
      }
   };
}

TEST_F(ConsoleTest, ConsumersSeeWholeMessageLogGetsLinesWithCarets)
{
   Con::clearLog();
   // Consumers get the message whole. The in-memory log splits it at "\n" and turns each tab into
   // "^".
   Con::printf("a\tb\nc");
   ASSERT_EQ(messages().size(), 1u);
   EXPECT_EQ(messages()[0].text, "a\tb\nc");
   EXPECT_EQ(messages()[0].level, Con::Normal);

   const std::vector<std::string> texts = logTexts();
   ASSERT_EQ(texts.size(), 2u);
   EXPECT_EQ(texts[0], "a^b");
   EXPECT_EQ(texts[1], "c");
}

TEST_F(ConsoleTest, LevelsAndCategoriesReachLog)
{
   // Each log entry keeps both its level and its category.
   Con::clearLog();
   Con::warnf("w");
   Con::errorf("e");
   Con::typedWarnf(Con::Script, "tw");
   Con::typedErrorf(Con::WebRequest, "te");
   ASSERT_EQ(messages().size(), 4u);
   EXPECT_EQ(messages()[0].level, Con::Warning);
   EXPECT_EQ(messages()[1].level, Con::Error);

   Con::ConsoleLogEntry* entries;
   U32 count;
   Con::lockLog(entries, count);
   ASSERT_EQ(count, 4u);
   EXPECT_EQ(entries[2].level, Con::Warning);
   EXPECT_EQ(entries[2].category, Con::Script);
   EXPECT_EQ(entries[3].level, Con::Error);
   EXPECT_EQ(entries[3].category, Con::WebRequest);
   // Locked: new lines reach consumers but not the log, and clearing waits.
   Con::printf("while locked");
   Con::clearLog();
   Con::unlockLog();
   EXPECT_EQ(logTexts().size(), 4u);
   EXPECT_TRUE(printed("while locked"));
}

TEST_F(ConsoleTest, LogBufferDisabledKeepsNothing)
{
   Con::clearLog();
   // The variable is switched back on right after the print, so later code logs again.
   Con::setBoolVariable("Con::logBufferEnabled", false);
   Con::printf("not kept\tat all");
   Con::setBoolVariable("Con::logBufferEnabled", true);
   EXPECT_TRUE(logTexts().empty());
   // The consumer's copy is untouched (no caret replacement happened).
   EXPECT_TRUE(printed("not kept\tat all"));
}

TEST_F(ConsoleTest, LongMessageIsCutNotOverflowed)
{
   const std::string longText(10000, 'x');
   Con::printf("%s", longText.c_str());
   ASSERT_EQ(messages().size(), 1u);
   // The message is cut to MessageBufferSize - 1 characters, which leaves room for the terminator.
   EXPECT_EQ(messages()[0].text.size(), size_t(Con::MessageBufferSize - 1));
}

// Each consumer runs once per registration, in the order added. removeConsumer drops only the
// first registration.
TEST_F(ConsoleTest, ConsumersCalledInOrderAndRemovedFirstOccurrence)
{
   static std::string order;
   order.clear();
   Con::ConsumerCallback a = [](S32, const char*) { order += "a"; };
   Con::ConsumerCallback b = [](S32, const char*) { order += "b"; };
   Con::addConsumer(a);
   Con::addConsumer(b);
   Con::addConsumer(a);
   Con::printf("x");
   // "a" was registered twice, so the order is "aba".
   EXPECT_EQ(order, "aba");
   Con::removeConsumer(a);
   order.clear();
   Con::printf("x");
   EXPECT_EQ(order, "ba");
   Con::removeConsumer(a);
   Con::removeConsumer(b);
   Con::removeConsumer(b); // absent: nothing
   order.clear();
   Con::printf("x");
   EXPECT_EQ(order, "");
}

TEST_F(ConsoleLogTest, KeepOpenModeTruncatesWritesHeaderThenLines)
{
   {
      std::ofstream old(logPath(), std::ios::binary);
      old << "old contents\r\n";
   }
   // Mode 2 keeps the file open. Opening it truncates the old contents and writes a header before
   // any line.
   Con::setLogMode(2);
   Con::printf("a\tb\nc");
   Con::setLogMode(0);

   const std::string text = readPrinted(logPath());
   const size_t headerEnd = text.find("\r\n");
   ASSERT_NE(headerEnd, std::string::npos);
   EXPECT_TRUE(isHeader(text.substr(0, headerEnd))) << text;
   // Lines are written as they are in the in-memory log, "^" for tab and split at "\n", each
   // ending in "\r\n".
   EXPECT_EQ(text.substr(headerEnd + 2), "a^b\r\nc\r\n");
   EXPECT_EQ(text.find("old contents"), std::string::npos);
}

TEST_F(ConsoleLogTest, SameLowBitsChangeNothingAndTwoToOneCloses)
{
   Con::setLogMode(2);
   // Only the low two bits pick the file behaviour. A value with the same low bits as the current
   // mode is ignored.
   Con::setLogMode(6); // same low bits: the mode stays 2
   EXPECT_EQ(Con::getLogMode(), 2);
   Con::printf("first");
   // Going from 2 to 1 closes the file. Mode 1 then opens, appends and closes for each line.
   Con::setLogMode(1); // closes the kept file
   EXPECT_EQ(Con::getLogMode(), 1);

   // The file is no longer held: replacing it is seen by the next line.
   std::filesystem::remove(logPath());
   Con::printf("second");
   // When mode 1 recreates the deleted file, no header is written.
   EXPECT_EQ(readPrinted(logPath()), "second\r\n");

   Con::printf("third");
   EXPECT_EQ(readPrinted(logPath()), "second\r\nthird\r\n");
}

TEST_F(ConsoleLogTest, DumpBacklogWritesInMemoryLogAfterHeader)
{
   Con::printf("early one");
   Con::printf("early two");
   // Mode 6 is mode 2 plus 4. The 4 writes the in-memory backlog after the header and is consumed,
   // so the mode reads back as 2.
   Con::setLogMode(6);
   Con::printf("now");
   EXPECT_EQ(Con::getLogMode(), 2);
   Con::setLogMode(0);

   const std::string text = readPrinted(logPath());
   const size_t headerEnd = text.find("\r\n");
   ASSERT_NE(headerEnd, std::string::npos);
   EXPECT_TRUE(isHeader(text.substr(0, headerEnd)));
   EXPECT_EQ(text.substr(headerEnd + 2), "early one\r\nearly two\r\nnow\r\n");
}

TEST_F(ConsoleLogTest, ReopenModeWritesIntoSaveGameDirectory)
{
   Con::setSaveGameDirectory("saves");
   // In mode 1 the file is created under the save directory inside the documents folder.
   Con::setLogMode(1);
   Con::printf("kept");
   Con::setLogMode(0);
   Con::setSaveGameDirectory("");
   const std::string text = readPrinted(mFolder / "saves" / "console.log");
   const size_t headerEnd = text.find("\r\n");
   ASSERT_NE(headerEnd, std::string::npos);
   EXPECT_TRUE(isHeader(text.substr(0, headerEnd)));
   EXPECT_EQ(text.substr(headerEnd + 2), "kept\r\n");
}

TEST_F(ConsoleLogTest, TheInMemoryLogKeepsTheNewestLinesAndTheFileKeepsAll)
{
   struct Case
   {
      const char* name;
      U32 lines;
      U32 width; // characters after the line number
      bool toFile;
   };
   // As many short warnings as a stream of bad packets prints, fewer past
   // the line bound into console.log as well, and long lines that reach the
   // byte bound first. The log keeps at most 4,000 lines and 1 MiB of text.
   const size_t maxLines = 4000, maxBytes = 1024 * 1024;
   const Case cases[] = {
      {"short lines", 100000, 0, false}, {"into console.log", 9000, 0, true}, {"long lines", 1000, 3000, true}};
   for (const Case& c : cases)
   {
      Con::clearLog();
      std::filesystem::remove(logPath());
      if (c.toFile) Con::setLogMode(2);
      const std::string padding(c.width, 'x');
      // Line i of the k lines kept must be warning number lines - k + i. For example, keeping 4000
      // of 100000 starts at 96000.
      for (U32 i = 0; i < c.lines; i++)
         Con::warnf("warning %u%s", i, padding.c_str());
      Con::setLogMode(0);

      const std::vector<std::string> kept = logTexts();
      ASSERT_FALSE(kept.empty()) << c.name;
      EXPECT_LE(kept.size(), maxLines) << c.name;
      size_t bytes = 0;
      for (const std::string& line : kept)
         bytes += line.size() + 1;
      EXPECT_LE(bytes, maxBytes) << c.name;
      // The newest lines, in order, end the log.
      for (size_t i = 0; i < kept.size(); i++)
         ASSERT_EQ(kept[i], "warning " + std::to_string(c.lines - kept.size() + i) + padding) << c.name;
      if (!c.toFile) continue;

      const std::string text = readPrinted(logPath());
      size_t lines = 0;
      for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
         lines++;
      // For example, 9000 warnings in mode 2 give 9001 "\r\n" endings.
      EXPECT_EQ(lines, c.lines + 1) << c.name; // the header, then every line
   }
}

TEST_F(ConsoleLogTest, ModeThreeWritesNothing)
{
   // Mode 3 creates no file at all.
   Con::setLogMode(3);
   Con::printf("nothing");
   EXPECT_FALSE(std::filesystem::exists(logPath()));
}

TEST(ConsoleStripColorCodes, Cases)
{
   struct Case
   {
      const char* name;
      std::string input;
      std::string expected;
   };
   const Case cases[] = {
      {"colour bytes removed", std::string("\x01red\x0Ftext\x09", 10), std::string("redtext\x09", 8)},
      {"controls kept", std::string("\x08\x09\x0A\x0D", 4), std::string("\x08\x09\x0A\x0D", 4)},
      {"every colour code", std::string("\x01\x02\x03\x04\x05\x06\x07\x0B\x0C\x0E\x0F\x10\x11x", 14), "x"},
      {"18 and up kept", std::string("\x12\x7F", 2), std::string("\x12\x7F", 2)},
      {"high bytes kept", "caf\xC3\xA9 \xFF", "caf\xC3\xA9 \xFF"},
      {"empty", "", ""},
   };
   // stripColorCodes edits in place, so the result is read up to its first zero byte.
   for (const Case& c : cases)
   {
      std::string buffer = c.input;
      Con::stripColorCodes(buffer.data());
      EXPECT_EQ(std::string(buffer.c_str()), c.expected) << c.name;
   }
}

namespace
{
   // This counter is atomic because consumers run on whichever thread printed.
   std::atomic<U32> gThreadMessages{0};

   void countingConsumer(S32, const char* text)
   {
      // Only the first piece starts with "T", so each print counts once.
      if (text[0] == 'T')
         gThreadMessages++;
   }

   // Each print gives one consumer message and two log lines.
   void printMany(S32 id)
   {
      for (S32 i = 0; i < 500; i++)
         Con::printf("T%d line %d\nsecond piece", id, i);
   }
}

// Three threads of 500 prints give 1500 consumer messages and 3000 log lines, none of them lost or
// merged.
TEST_F(ConsoleTest, PrintingFromSeveralThreadsIsSerialised)
{
   Con::clearLog();
   gThreadMessages = 0;
   Con::addConsumer(countingConsumer);
   {
      Thread first(printMany, 1);
      Thread second(printMany, 2);
      // The main thread prints too, so three writers run at the same time.
      printMany(3);
      first.join();
      second.join();
   }
   Con::removeConsumer(countingConsumer);
   EXPECT_EQ(gThreadMessages.load(), 1500u);
   EXPECT_EQ(logTexts().size(), 3000u);
}

TEST_F(ConsoleTest, MainThreadTest)
{
   EXPECT_TRUE(Con::isMainThread());
   static std::atomic<int> otherThreadAnswer{-1};
   otherThreadAnswer = -1;
   {
      // A captureless lambda can't reach locals, so its results go through statics.
      Thread other([](S32) { otherThreadAnswer = Con::isMainThread() ? 1 : 0; });
      other.join();
   }
   EXPECT_EQ(otherThreadAnswer.load(), 0);

   // Without an event queue to carry it, a call from another thread is refused.
   static std::string otherThreadResult;
   otherThreadResult = "unset";
   {
      Thread other([](S32) { otherThreadResult = Con::executeFunctionf(1, "backtrace"); });
      other.join();
   }
   // The call from another thread returns "" and prints the refusal.
   EXPECT_EQ(otherThreadResult, "");
   EXPECT_TRUE(printed("Con::executeFunction - cannot post backtrace to the main thread."));
}
