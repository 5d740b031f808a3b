/*
 * Tests of the demo's main loop and start-up helpers, each feeding controlled input and checking
 * the result. Time events go through computeTimeStep, which caps and scales real milliseconds into
 * a simulation delta, while the virtual clock moves by the capped real time. DemoGame's static
 * settings, gGame, Canvas and the TimeManager clock are global state that MainLoopTest resets
 * around each test. TimeManager reads swapped-in fake tick and counter functions whose values live
 * in file-level globals. The other tests cover socket data offering, argument splitting, startup
 * script choice, the assertion handler in child processes and frame-rate publishing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/simBase.h"
#include "core/tVector.h"
#include "game/demoGame.h"
#include "game/net/tcpObject.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformAssert.h"
#include "platform/platformTime.h"
#include "platform/platformUtil.h"
#include "platform/timeManager.h"

namespace
{
   // Records the frames the main loop asks for.
   class FrameGame : public DemoGame
   {
   public:
      // The flag each renderFrame call receives, in call order; with frame skipping the fully
      // drawn frames show as false.
      std::vector<bool> preRenderOnly;

   protected:
      void renderFrame(bool preRender) override
      {
         preRenderOnly.push_back(preRender);
      }
   };

   // Remembers the time events it is given.
   class TimeGame : public GameInterface
   {
   public:
      std::vector<U32> elapsed;
      void onTime(TimeEvent* event) override
      {
         elapsed.push_back(event->elapsedTime);
      }
      void onQuit() override
      {
         setRunning(false);
      }
   };

   class MainLoopTest : public ::testing::Test
   {
   protected:
      // gGame is put back in TearDown so a test that installs a game on its own stack leaves no
      // pointer to it behind.
      GameInterface* savedGame = nullptr;

      void SetUp() override
      {
         Con::init();
         Sim::init();
         savedGame = gGame;
         // These settings are statics shared by every DemoGame, so each test starts from scale 1,
         // no fixed advance, no skipping and an active game.
         DemoGame::sTimeScale = 1.0f;
         DemoGame::sTimeAdvance = 0;
         DemoGame::sFrameSkip = 0;
         DemoGame::sGameActive = true;
      }

      void TearDown() override
      {
         gGame = savedGame;
         Canvas = nullptr;
         DemoGame::sTimeScale = 1.0f;
         DemoGame::sTimeAdvance = 0;
         DemoGame::sFrameSkip = 0;
         // Resetting the interval and clock keeps later tests from reading this file's fake tick
         // and counter values.
         TimeManager::sProcessInterval = 0;
         TimeManager::setClock(TimeManager::systemClock());
         Sim::shutdown();
         Con::shutdown();
      }
   };

   U32 gFakeTick = 0;
   U32 fakeTick()
   {
      return gFakeTick;
   }

   U64 gFakeCounter = 0;
   bool fakeCounter(U64& value)
   {
      value = gFakeCounter;
      return true;
   }

   std::vector<std::string> gConsoleLines;
   void collectLine(S32, const char* text)
   {
      gConsoleLines.push_back(text);
   }
}

TEST(TimeStep, ScaleAdvanceAndLimit)
{
   struct Case
   {
      U32 eventMs;
      S32 timeAdvance;
      F32 timeScale;
      U32 elapsed;
      U32 delta;
   };
   // Elapsed is the event time capped at 1024 ms; delta is the fixed advance when one is set,
   // otherwise elapsed times the scale, truncated and never below zero, e.g. 1024 × 2 = 2048.
   const Case cases[] = {
      {5000, 0, 2.0f, 1024, 2048}, // cut to 1,024 before the scale applies
      {1024, 0, 1.0f, 1024, 1024},
      {1025, 0, 1.0f, 1024, 1024},
      {16, 32, 1.0f, 16, 32},      // fixed advance whatever the real time
      {5000, 32, 2.0f, 1024, 32},
      {3, 0, 0.5f, 3, 1},          // truncated towards zero
      {100, 0, 0.0f, 100, 0},
      {100, 0, -1.0f, 100, 0},     // time does not run backwards
      {100, -5, 1.0f, 100, 0},
   };
   for (const Case& c : cases)
   {
      const TimeStep step = computeTimeStep(c.eventMs, c.timeAdvance, c.timeScale);
      EXPECT_EQ(step.elapsed, c.elapsed) << c.eventMs << " " << c.timeAdvance << " " << c.timeScale;
      EXPECT_EQ(step.delta, c.delta) << c.eventMs << " " << c.timeAdvance << " " << c.timeScale;
   }
}

TEST_F(MainLoopTest, TimeEventAdvancesSimulationAndVirtualClock)
{
   FrameGame game;
   // The 5000 ms event is capped to 1024 and doubled: simulation time moves 2048 ms while the
   // virtual clock takes the unscaled 1024.
   DemoGame::sTimeScale = 2.0f;
   const U32 virtualBefore = Platform::getVirtualTimeMs();
   const U32 simBefore = Sim::getCurrentTime();
   TimeEvent event;
   event.elapsedTime = 5000;
   game.processEvent(&event);
   EXPECT_EQ(Sim::getCurrentTime() - simBefore, 2048u);
   EXPECT_EQ(Platform::getVirtualTimeMs() - virtualBefore, 1024u);

   DemoGame::sTimeScale = 1.0f;
   // The fixed advance of 32 replaces the event's 7 ms for the simulation only; the virtual clock
   // still moves by the real 7.
   DemoGame::sTimeAdvance = 32;
   event.elapsedTime = 7;
   game.processEvent(&event);
   EXPECT_EQ(Sim::getCurrentTime() - simBefore, 2048u + 32u);
   EXPECT_EQ(Platform::getVirtualTimeMs() - virtualBefore, 1024u + 7u);
}

TEST_F(MainLoopTest, FrameSkipDrawsEveryNthFrame)
{
   FrameGame game;
   TimeEvent event;
   event.elapsedTime = 16;

   // No canvas: nothing is drawn or counted.
   game.processEvent(&event);
   EXPECT_TRUE(game.preRenderOnly.empty());

   GuiCanvas canvas;
   Canvas = &canvas;
   // With a skip of 3 the pattern repeats every three frames: frames 1, 4 and 7 are full and the
   // two after each are pre-render only.
   DemoGame::sFrameSkip = 3;
   for (S32 i = 0; i < 7; ++i)
      game.processEvent(&event);
   EXPECT_EQ(game.preRenderOnly,
             (std::vector<bool>{false, true, true, false, true, true, false}));
   // Both counters reach 7, so pre-render frames are counted as rendered as well.
   EXPECT_EQ(game.getFrameCount(), 7);
   EXPECT_EQ(game.getRenderedFrameCount(), 7);

   // An inactive game draws nothing.
   DemoGame::sGameActive = false;
   game.processEvent(&event);
   EXPECT_EQ(game.preRenderOnly.size(), 7u);
   DemoGame::sGameActive = true;
   Canvas = nullptr;
}

TEST_F(MainLoopTest, TimeManagerWaitsForTheProcessInterval)
{
   TimeGame game;
   gGame = &game;

   // Tick counter only.
   gFakeTick = 1000;
   TimeManager::setClock({nullptr, 0, fakeTick});
   // An event fires only when more than 10 ms have passed since the reference: 1010 is exactly 10
   // and waits, 1011 delivers 11.
   TimeManager::sProcessInterval = 10;
   for (U32 now : {1000u, 1005u, 1010u})
   {
      gFakeTick = now;
      TimeManager::process();
   }
   EXPECT_TRUE(game.elapsed.empty());
   gFakeTick = 1011;
   TimeManager::process();
   EXPECT_EQ(game.elapsed, std::vector<U32>{11});

   // The tick count wraps like a 32-bit counter.
   gFakeTick = 0xFFFFFFF0u;
   // setClock takes the current tick as the reference, so 0x10 minus 0xFFFFFFF0 wraps in unsigned
   // arithmetic to 0x20.
   TimeManager::setClock({nullptr, 0, fakeTick});
   gFakeTick = 0x10;
   TimeManager::process();
   EXPECT_EQ(game.elapsed.back(), 0x20u);

   // High-resolution counter in microseconds; the remainder is carried by
   // the reference, not lost.
   game.elapsed.clear();
   gFakeCounter = 5000000;
   // A frequency of 1000000 makes counter units microseconds: 999 us is under 1 ms and gives no
   // event, then 999 + 1500 = 2499 us delivers 2 ms and keeps 499 us.
   TimeManager::setClock({fakeCounter, 1000000, fakeTick});
   TimeManager::sProcessInterval = 0;
   gFakeCounter += 999;
   TimeManager::process();
   EXPECT_TRUE(game.elapsed.empty());
   gFakeCounter += 1500;
   TimeManager::process();
   EXPECT_EQ(game.elapsed, std::vector<U32>{2});

   // A dedicated server switches to the tick count.
   game.elapsed.clear();
   gFakeTick = 500;
   // From here only the tick count is read: 500 to 540 gives 40 ms although the counter jumps by
   // 1000 seconds.
   TimeManager::useTickCounter();
   gFakeTick = 540;
   gFakeCounter += 1000000000;
   TimeManager::process();
   EXPECT_EQ(game.elapsed, std::vector<U32>{40});
}

namespace
{
   // TCPObject whose onReceive claims the same byte count on every call and records each length it
   // was offered.
   class ChunkReader : public TCPObject
   {
   public:
      U32 perPass;
      std::vector<U32> offered;
      explicit ChunkReader(U32 chunk) : perPass(chunk) {}
      U32 onReceive(U8*, U32 length) override
      {
         offered.push_back(length);
         return perPass;
      }
   };
}

TEST(SocketReceive, OffersDataUntilConsumedOrStuck)
{
   U8 data[10] = {0};
   struct Case
   {
      U32 perPass;
      std::vector<U32> offered;
   };
   // offerReceivedData offers the unconsumed tail again while data remains: a chunk of 3 sees 10,
   // 7, 4 and 1, and the claim of 3 against the last byte ends it.
   const Case cases[] = {
      {3, {10, 7, 4, 1}},
      {10, {10}},
      {0, {10}},  // consumes nothing: offered once, not for ever
      {50, {10}}, // claims more than offered
   };
   for (const Case& c : cases)
   {
      ChunkReader reader(c.perPass);
      offerReceivedData(&reader, data, sizeof(data));
      EXPECT_EQ(reader.offered, c.offered) << c.perPass;
   }
}

TEST(ArgumentVector, QuotesHaveNoMeaning)
{
   struct Case
   {
      std::vector<const char*> args;
      std::vector<std::string> expected;
   };
   // Pieces are split on spaces and tabs after the program path, empty pieces are dropped and
   // quote characters stay inside the pieces they touch.
   const Case cases[] = {
      {{"\"a b\"", "c"}, {"/bin/game", "\"a", "b\"", "c"}},
      {{}, {"/bin/game"}},
      {{"  x\t\ty  ", "", "z"}, {"/bin/game", "x", "y", "z"}},
      {{"main.cs"}, {"/bin/game", "main.cs"}},
   };
   for (const Case& c : cases)
   {
      Vector<char*> out;
      Platform::buildArgumentVector("/bin/game", S32(c.args.size()), c.args.data(), out);
      std::vector<std::string> got(out.begin(), out.end());
      EXPECT_EQ(got, c.expected);
      Platform::freeArgumentVector(out);
   }
}

namespace
{
   // Each test runs inside a fresh temporary folder made the working directory, so scripts are
   // written and found by relative name.
   class ScriptDirTest : public MainLoopTest
   {
   protected:
      std::filesystem::path dir;
      std::filesystem::path previous;

      void SetUp() override
      {
         MainLoopTest::SetUp();
         previous = std::filesystem::current_path();
         // A random number and the test name keep folders of repeated or parallel runs apart.
         dir = std::filesystem::temp_directory_path() /
               ("kg_main_" + std::to_string(std::random_device{}()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
         std::filesystem::create_directories(dir);
         std::filesystem::current_path(dir);
         setenv("KG_NO_MESSAGE_BOX", "1", 1);
      }

      void TearDown() override
      {
         // The working directory is moved back first, because the folder being removed is the
         // current one.
         std::filesystem::current_path(previous);
         std::filesystem::remove_all(dir);
         MainLoopTest::TearDown();
      }

      void write(const char* name, const char* text)
      {
         std::ofstream(dir / name) << text;
      }
   };
}

TEST_F(ScriptDirTest, StartupScriptChoice)
{
   gConsoleLines.clear();
   Con::addConsumer(collectLine);
   write("main.cs", "echo(\"from main\");\n");
   write("other.cs", "echo(\"from other\");\n");

   const char* named[] = {"game", "other.cs"};
   // A named script that exists runs; a missing one falls back to main.cs, as does no argument at
   // all, which the echoed lines confirm.
   EXPECT_TRUE(runStartupScript(2, named));
   const char* missing[] = {"game", "no such file.cs"};
   EXPECT_TRUE(runStartupScript(2, missing));
   const char* none[] = {"game"};
   EXPECT_TRUE(runStartupScript(1, none));
   Con::removeConsumer(collectLine);
   EXPECT_EQ(gConsoleLines,
             (std::vector<std::string>{"from other", "from main", "from main"}));

   std::filesystem::remove(dir / "main.cs");
   testing::internal::CaptureStderr();
   // Without main.cs the missing name has nothing to fall back on, so the run fails and names
   // main.cs on standard error.
   EXPECT_FALSE(runStartupScript(2, missing));
   EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to open \"main.cs\"."),
             std::string::npos);
}

using ScriptDirDeathTest = ScriptDirTest;

namespace
{
   void runWholeProgram()
   {
      // The fixture's Sim and console are shut down first, leaving run to bring up its own as at
      // program start.
      Sim::shutdown();
      Con::shutdown();
      const char* argv[] = {"game", "missing.cs"};
      const S32 result = gGame->run(2, argv);
      // The child never reaches TearDown: it removes its own folder.
      const std::filesystem::path own = std::filesystem::current_path();
      std::filesystem::current_path(std::filesystem::temp_directory_path());
      std::filesystem::remove_all(own);
      // run's return value becomes the exit code that EXPECT_EXIT compares with 1.
      std::exit(result);
   }
}

TEST_F(ScriptDirDeathTest, NoStartupScriptFailsTheRun)
{
   // The threadsafe style runs the child as a fresh run of the test binary rather than a fork of
   // this process.
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   // The whole program in a child: start-up, failed game start, shutdown.
   EXPECT_EXIT(runWholeProgram(), ::testing::ExitedWithCode(1),
      "Failed to open \"main.cs\"\\.[^\\n]*\n.*Failed to initialize game, shutting down\\.");
}

namespace
{
   void assertWithDisabledAsserts()
   {
      startPlatformServices();
      Con::setBoolVariable("FP::DisableAsserts", true);
      AssertISV(false, "stop here");
      // Reached only if the assert returns, and exit code 0 would then fail the expectation of 1.
      std::exit(0);
   }

   void warnWithConsole()
   {
      startPlatformServices();
      Con::setBoolVariable("FP::DisableAsserts", true);
      const bool result =
         PlatformAssert::processAssert(PlatformAssert::Warning, "w.cpp", 3, "only a warning");
      // processAssert returns true for this warning, so code 7 shows the call came back instead of
      // ending the program.
      std::exit(result ? 7 : 8);
   }
}

TEST(StartupDeathTest, ConsoleDrivesTheAssertionHandler)
{
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   setenv("KG_NO_MESSAGE_BOX", "1", 1);
   // $FP::DisableAsserts ends the program silently (no box, whose stand-in
   // writes to standard error) with exit code 1 ...
   EXPECT_EXIT(assertWithDisabledAsserts(), ::testing::ExitedWithCode(1), "^$");
   // ... while a warning goes to the console and carries on.
   EXPECT_EXIT(warnWithConsole(), ::testing::ExitedWithCode(7), "");
}

TEST_F(MainLoopTest, FrameRatesArePublishedAfterThreeQuarterSeconds)
{
   FrameRateStats stats;
   std::vector<S32> published;
   // Real time starts at 10 s: k=8 is the first frame 0.8 s after the first update, past 0.75, and
   // k=16 is 0.8 s after that.
   for (S32 k = 0; k <= 20; ++k)
   {
      // A frame every 0.1 s of real time and every 0.05 s of virtual time.
      if (stats.update(10.0f + 0.1f * F32(k), 3.0f + 0.05f * F32(k)))
         published.push_back(k);
   }
   // First after more than 0.75 s, then every 0.75 s or a little more.
   EXPECT_EQ(published, (std::vector<S32>{8, 16}));
   char expected[32];
   // The variable holds the rate formatted with %4.1f, so the expected text is built the same way
   // from the stored rate.
   std::snprintf(expected, sizeof(expected), "%4.1f", stats.getRealFps());
   EXPECT_STREQ(Con::getVariable("fps::real"), expected);
   // Virtual time moves 0.05 s per frame against 0.1 s real, so the same frames give twice the
   // virtual rate.
   EXPECT_NEAR(stats.getVirtualFps(), 2.0f * stats.getRealFps(), 0.01f);

   // A reset starts the averages and the publication mark again.
   stats.reset();
   EXPECT_FALSE(stats.update(50.0f, 10.0f));
   EXPECT_FALSE(stats.update(50.7f, 10.0f));
   // 0.8 s after the first update since the reset passes 0.75 s, where 0.7 s did not.
   EXPECT_TRUE(stats.update(50.8f, 10.0f));
   EXPECT_EQ(stats.getVirtualFps(), 0.0f); // a paused virtual clock has no rate
}
