/*
 * Tests Profiler against a fake counter: each test sets gTicks between startBlock and endBlock,
 * the fixture installs the profiler as gProfiler so console functions reach it, and results are
 * read from dump text captured from the console or a file. Enabling, disabling and dump requests
 * act only when a main-loop pass ends, so tests run one pass to switch the profiler on and request
 * dumps inside the pass they measure.
 */
#include "platform/profiler.h"

#include "console/consoleTestFixture.h"
#include "core/fileStream.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace
{
U64 gTicks = 0;
U64 testCounter()
{
   // The profiler reads time only from here, so ticks move only when a test changes gTicks.
   return gTicks;
}

class ProfilerTest : public ConsoleTest
{
protected:
   Profiler mProfiler{testCounter};

   void SetUp() override
   {
      ConsoleTest::SetUp();
      gTicks = 0;
      // Console functions such as profilerDump reach the profiler through this global; TearDown
      // clears it so no later test sees a destroyed profiler.
      gProfiler = &mProfiler;
   }
   void TearDown() override
   {
      gProfiler = nullptr;
      ConsoleTest::TearDown();
   }

   // One main-loop pass: a block opened and closed around body.
   template <class Body> void pass(ProfilerMarker& loop, Body body)
   {
      mProfiler.startBlock(&loop);
      body();
      mProfiler.endBlock();
   }

   // Dump rows of markers other tests or engine code registered, all
   // zeros, are left out.
   std::vector<std::string> reportLines(const std::vector<std::string>& lines,
                                        const std::set<std::string>& names)
   {
      std::vector<std::string> kept;
      for (const std::string& line : lines)
      {
         // The name is the last space-separated word, since the stack tree indents with spaces.
         const size_t nameAt = line.find_last_of(' ');
         // A row is all zeros when it starts with zero percentages and zero invocations.
         const bool zeroRow = line.rfind("  0.000   0.000        0 ", 0) == 0;
         const std::string name = line.substr(nameAt + 1);
         // ROOT and the test's own markers stay even when zero, so the expected text can list
         // them.
         if (zeroRow && name != "ROOT" && !names.count(name)) continue;
         kept.push_back(line);
      }
      return kept;
   }

   std::vector<std::string> consoleLines()
   {
      std::vector<std::string> lines;
      for (const CapturedMessage& message : messages())
         lines.push_back(message.text);
      return lines;
   }
};

// Recursion inside a block, a block of more than 2^32 ticks and a
// repeated child; the console and the file get the same text.
TEST_F(ProfilerTest, DumpsMatchGoldenTextWithLongBlocks)
{
   ProfilerMarker outer("ProfOuter");
   ProfilerMarker inner("ProfInner");
   ProfilerMarker longBlock("ProfLong");
   std::string fileName = std::string(::testing::TempDir()) + "profilerDump.txt";
   std::replace(fileName.begin(), fileName.end(), '\\', '/'); // the script string reads "\" as an escape

   mProfiler.enable(true);
   // The enable acts when this first pass ends; the pass starts and ends at 1000.
   gTicks = 1000;
   pass(outer, [] {});
   ASSERT_TRUE(mProfiler.isEnabled());

   // Worked example: the pass runs from 1000 to the report at 9000000000, 8999999000 ticks.
   // ProfLong takes 5368709120, 59.652%; ProfInner takes 2000000000 plus 1000000000, 33.333%, with
   // its nested entry not counted as another call, so 2 invocations; ProfOuter keeps the remaining
   // 631289880, 7.014%.
   pass(outer,
        [&]
        {
           gTicks = 1100;
           mProfiler.startBlock(&inner);
           gTicks = 1200;
           mProfiler.startBlock(&inner);
           gTicks = 1300;
           mProfiler.endBlock();
           gTicks = 2000001100ull;
           mProfiler.endBlock();
           mProfiler.startBlock(&longBlock);
           gTicks += 5368709120ull; // 2^32 + 2^30
           mProfiler.endBlock();
           mProfiler.startBlock(&inner);
           gTicks += 1000000000ull;
           mProfiler.endBlock();
           // Both dumps are requests served when the pass ends, after gTicks is set to 9000000000,
           // which the golden percentages depend on.
           Con::evaluate("profilerDump();");
           Con::evaluatef("profilerDumpToFile(\"%s\");", fileName.c_str());
           // This removes only earlier output, since the report prints later.
           messages().clear();
           gTicks = 9000000000ull;
        });

   const std::vector<std::string> golden = {
       "Profiler Data Dump:",
       "Ordered by non-sub total time -",
       "%NSTime  % Time  Invoke #  Name",
       " 59.652  59.652        1 ProfLong",
       " 33.333  33.333        2 ProfInner",
       "  7.014 100.000        1 ProfOuter",
       "",
       "Ordered by stack trace total time -",
       "% Time  % NSTime  Invoke #  Name",
       "100.000   0.000        0 ROOT",
       "100.000   7.014        1   ProfOuter",
       " 59.652  59.652        1     ProfLong",
       " 33.333  33.333        2     ProfInner",
   };
   const std::set<std::string> names = {"ProfOuter", "ProfInner", "ProfLong"};
   // The console and the file must hold the same text.
   EXPECT_EQ(reportLines(consoleLines(), names), golden);

   std::ifstream file(fileName);
   ASSERT_TRUE(file.good());
   std::vector<std::string> fileLines;
   for (std::string line; std::getline(file, line);)
      fileLines.push_back(line);
   EXPECT_EQ(reportLines(fileLines, names), golden);

   // The report cleared every count: a second dump shows zeros.
   messages().clear();
   // This request is served at the end of the next pass, which measures only its own 10 ticks.
   mProfiler.dumpToConsole();
   pass(outer, [] { gTicks += 10; });
   const std::vector<std::string> second = reportLines(consoleLines(), names);
   const std::vector<std::string> expected = {
       "Profiler Data Dump:",
       "Ordered by non-sub total time -",
       "%NSTime  % Time  Invoke #  Name",
       "100.000 100.000        1 ProfOuter",
       "  0.000   0.000        0 ProfLong",
       "  0.000   0.000        0 ProfInner",
       "",
       "Ordered by stack trace total time -",
       "% Time  % NSTime  Invoke #  Name",
       "100.000   0.000        0 ROOT",
       "100.000 100.000        1   ProfOuter",
   };
   // The earlier report reset every count: ProfOuter alone has time, the other markers show zeros,
   // and zero children are left out of the tree.
   EXPECT_EQ(second, expected);
}

TEST_F(ProfilerTest, RequestsActAtTheEndOfThePass)
{
   ProfilerMarker loop("ProfLoop");
   pass(loop,
        [&]
        {
           Con::evaluate("profilerEnable(true);");
           // Inside the pass the console request has not acted yet.
           EXPECT_FALSE(mProfiler.isEnabled());
        });
   EXPECT_TRUE(mProfiler.isEnabled());
   pass(loop,
        [&]
        {
           mProfiler.enable(false);
           // Disabling waits too: the profiler stays on until the pass ends.
           EXPECT_TRUE(mProfiler.isEnabled());
        });
   EXPECT_FALSE(mProfiler.isEnabled());
   // Ending the pass brings the stack back to depth 0.
   EXPECT_EQ(mProfiler.getStackDepth(), 0u);
}

// A disabled marker's block adds nothing of its own: its time stays in the
// enclosing block, which gets no child for it.
TEST_F(ProfilerTest, DisabledMarkersCountInTheirParent)
{
   ProfilerMarker outer("ProfHost");
   ProfilerMarker allocMarker("MemoryAlloc");
   ProfilerMarker freeMarker("MemoryFree");
   ProfilerMarker reallocMarker("MemoryRealloc");
   ProfilerMarker similar("MemoProf");

   // The trailing * matches every name starting with Memory but not MemoProf; a later exact name
   // then overrides it for that one marker.
   Con::evaluate("profilerMarkerEnable(\"Memory*\", false);");
   EXPECT_FALSE(allocMarker.enabled);
   EXPECT_FALSE(freeMarker.enabled);
   EXPECT_FALSE(reallocMarker.enabled);
   EXPECT_TRUE(similar.enabled);
   Con::evaluate("profilerMarkerEnable(\"MemoryFree\", true);");
   EXPECT_TRUE(freeMarker.enabled);
   EXPECT_FALSE(allocMarker.enabled);
   Con::evaluate("profilerMarkerEnable(\"memoryfree\", false);"); // names compare with case
   EXPECT_TRUE(freeMarker.enabled);

   mProfiler.enable(true);
   // This first pass only switches the profiler on.
   pass(outer, [] {});
   pass(outer,
        [&]
        {
           gTicks += 10;
           // The disabled marker adds no node, so all 50 ticks of this pass stay with ProfHost.
           mProfiler.startBlock(&allocMarker);
           gTicks += 30;
           mProfiler.endBlock();
           gTicks += 10;
           mProfiler.dumpToConsole();
           messages().clear();
        });
   const std::vector<std::string> lines =
       reportLines(consoleLines(), {"ProfHost", "MemoryAlloc", "MemoryFree", "MemoryRealloc", "MemoProf"});
   // The last two lines are the stack tree: ROOT and ProfHost alone, with no child for
   // MemoryAlloc.
   const std::vector<std::string> tree(lines.end() - 2, lines.end());
   EXPECT_EQ(tree, (std::vector<std::string>{"100.000   0.000        0 ROOT",
                                             "100.000 100.000        1   ProfHost"}));
   EXPECT_NE(std::find(lines.begin(), lines.end(), "  0.000   0.000        0 MemoryAlloc"), lines.end());
}

// Only the thread that made the profiler records; an empty profiler
// reports zeros rather than dividing by nothing.
TEST_F(ProfilerTest, OtherThreadsChangeNothing)
{
   ProfilerMarker loop("ProfMain");
   ProfilerMarker worker("ProfWorker");
   mProfiler.enable(true);
   pass(loop, [] {});
   pass(loop,
        [&]
        {
           std::thread other(
               [&]
               {
                  // Calls from a thread other than the creating one are ignored, the extra
                  // endBlock included, so the main loop's block stays open.
                  mProfiler.startBlock(&worker);
                  mProfiler.endBlock();
                  mProfiler.endBlock();
               });
           other.join();
           // Only the main thread's open loop block counts.
           EXPECT_EQ(mProfiler.getStackDepth(), 1u);
           mProfiler.dumpToConsole();
           messages().clear();
        });
   EXPECT_EQ(worker.invokeCount, 0u);
   EXPECT_EQ(worker.firstNode, nullptr);
   const std::vector<std::string> lines = reportLines(consoleLines(), {"ProfMain", "ProfWorker"});
   // No ticks passed during the pass, so percentages print as zero instead of dividing by zero;
   // the invoke count is still 1.
   EXPECT_EQ(lines.back(), "  0.000   0.000        1   ProfMain");
}

// Without a profiler the markers and the console functions do nothing.
TEST_F(ProfilerTest, MarkersWithoutProfilerDoNothing)
{
   gProfiler = nullptr;
   // With gProfiler null the markers do nothing, and the fixture's profiler stack stays empty.
   PROFILE_START(ProfUnmeasured);
   PROFILE_END();
   Con::evaluate("profilerDump();");
   EXPECT_TRUE(printed("profilerDump - no profiler in this program."));
   EXPECT_EQ(mProfiler.getStackDepth(), 0u);
}
} // namespace
