// The update state machine on recorded outputs of the synchronisation tool
// (old releases and Debian's): dry runs, the write check, the real runs
// and their pages, the self-update and the game start with their checks,
// and quitting during a run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "core/zipTestArchive.h"
#include "game/launcher/launcher.h"
#include "game/launcher/launcherFakeSystem.h"
#include "gui/controls/guiBitmapButtonCtrl.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/controls/guiProgressCtrl.h"
#include "gui/controls/guiTextCtrl.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformPath.h"

namespace
{
namespace fs = std::filesystem;

// Summary in the older format. The dry-run cases expect the count 3, taken from "Number of files
// transferred".
const char* const OldDryRun = "receiving file list ... done\n\n"
                              "Number of files: 12\n"
                              "Number of files transferred: 3\n"
                              "Total file size: 52310 bytes\n\n"
                              "sent 148 bytes  received 512 bytes  1320.00 bytes/sec\n"
                              "total size is 52310  speedup is 79.26\n";
// Summary in the newer format, with thousands separators. "Number of regular files transferred:
// 1,234" has to be read as 1234.
const char* const DebianDryRun = "\nNumber of files: 1,240 (reg: 1,234, dir: 6)\n"
                                 "Number of created files: 1,234 (reg: 1,234)\n"
                                 "Number of regular files transferred: 1,234\n"
                                 "Total file size: 40,123 bytes\n\n"
                                 "sent 20 bytes  received 40,123 bytes  26,762.00 bytes/sec\n"
                                 "total size is 40,123  speedup is 1.00 (DRY RUN)\n";
// A newer-format summary that transfers 0 files: there is nothing to update.
const char* const DebianCurrent = "\nNumber of files: 7 (reg: 6, dir: 1)\n"
                                  "Number of regular files transferred: 0\n\n"
                                  "sent 20 bytes  received 300 bytes  640.00 bytes/sec\n";
// Connection failures in both formats end with exit code 10 and lead to the "Can't Connect" page.
const char* const OldConnectFailed =
    "rsync: failed to connect to 127.0.0.1: Connection refused (111)\n"
    "rsync error: error in socket IO (code 10) at clientserver.c(122) [receiver=3.0.9]\n";
const char* const DebianConnectFailed =
    "rsync: [Receiver] failed to connect to 127.0.0.1 (127.0.0.1): Connection refused (111)\n"
    "rsync error: error in socket IO (code 10) at clientserver.c(139) [Receiver=3.2.7]\n";
// A denied temporary file. With exit code 23 it leads to WRITE_DENIED, not to a plain failure.
const char* const DebianPermissionDenied =
    "rsync: [Receiver] mkstemp \"/srv/Kestrova/.pack_A.dat.q2W9xk\" failed: Permission denied (13)\n";

// A real run's output: each file's progress line ends with a marker.
std::string debianTransfer(S32 files, bool summary)
{
   std::string text = "receiving incremental file list\n";
   // Each file adds a name line and a progress line with xfr#i and to-chk=(files-i)/files. For
   // example, files = 3 gives to-chk=2/3, then 1/3, then 0/3.
   for (S32 i = 1; i <= files; ++i)
      text += "file" + std::to_string(i) + ".dat\n          1,024 100%    1.18MB/s    0:00:00 (xfr#" +
              std::to_string(i) + ", to-chk=" + std::to_string(files - i) + "/" + std::to_string(files) +
              ")\n";
   // The summary is optional, so cases can test output that stops before it.
   if (summary) text += "\nsent 43 bytes  received 1,180 bytes  2,446.00 bytes/sec\ntotal size is 1,024\n";
   return text;
}

// The markup that begins every dialog title the tests compare against.
const std::string Title = "<font:Arial:20><color:30ECF7>";

std::string readSyncedText(const fs::path& path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream text;
   text << in.rdbuf();
   return text.str();
}

// Runs the launcher's state machine and its screen inside the console simulation. Child processes
// come from the fake system, which plays back queued recordings and keeps a list of what was
// started.
class LauncherSyncTest : public SimTest
{
protected:
   LauncherState state;
   GuiCanvas* canvas = nullptr;
   ZipTest::TempFolder documents;
   ZipTest::TempFolder install;
   LauncherFake::System system;
   // Built from system, so system must be declared before it: members are initialised in the order
   // they are declared.
   LauncherFake::Installed installed{system};

   // The order matters. Documents is pointed at the temporary folder before the save folder is
   // set. The canvas is registered as "Canvas" before the screen is built on it. The install
   // folder is set only after the screen exists.
   void SetUp() override
   {
      SimTest::SetUp();
      LauncherFake::pointDocumentsAt(documents.path());
      Con::evaluate("setSaveGameDirectory(\"KestrovaGames\");");
      canvas = new GuiCanvas;
      ASSERT_TRUE(canvas->registerObject("Canvas"));
      Canvas = canvas;
      gLauncherState = &state;
      buildLauncherScreen(state);
      state.installFolder = install.path();
      fs::create_directories(fs::path(install.path()) / "data/excludes");
      // Replaces quit with an echo. The process keeps running, and tests check for "quit called"
      // to see that the launcher would have exited.
      Con::evaluate("function quit() { echo(\"quit called\"); }");
      Con::setVariable("$RSYNC::program", "/usr/bin/rsync");
      Con::setVariable("$RankServer::server", "127.0.0.2");
      Con::setVariable("$RankServer::protocol", "http");
      Con::setVariable("$RankServer::port", "8873");
      Con::setVariable("$LoggedIn_username", "ann");
      Con::setVariable("$LoggedIn_password", "s3cret!pw");
      Con::setVariable("$LoggedIn_contentPacks", "A:1,C:2");
      // Drops the setup's messages, so checks on printed text and on the password see only the
      // test's own output.
      messages().clear();
   }

   // Pending effects are cleared before the front end stops, and the canvas is deleted last, after
   // nothing refers to it.
   void TearDown() override
   {
      clearLauncherEffects();
      stopLauncherFrontEnd(state);
      if (canvas) canvas->deleteObject();
      Canvas = nullptr;
      SimTest::TearDown();
   }

   // The launcher dry run against a valid repository.
   void startUpdate()
   {
      // Reports the port detection as successful for a repository string. The launcher's dry run
      // should then begin in LAUNCHER_CHECK.
      Con::evaluate("CheckNetwork_PortDetectionDone(true, \"127.0.0.1::kg^1\");");
      ASSERT_EQ(state.state, LAUNCHER_CHECK);
   }

   // Steps until the machine stops changing, running the main thread's
   // effects after each.
   void settle(S32 steps = 8)
   {
      // Each of the steps advances the machine once and then runs the effects it queued for the
      // main thread, such as page and text changes.
      for (S32 i = 0; i < steps; ++i)
      {
         processLauncherState(&state);
         runLauncherEffects();
      }
   }

   // A real run of the given state over a recorded output.
   void realRun(S32 runState, S32 toTransfer, const std::string& output, S32 exitCode)
   {
      // Begins with a normal check so the screen is in its update state. It then queues the
      // recording, overwrites the count and the state, and starts the process directly. gameRun is
      // true only for GAME_UPDATE.
      startUpdate();
      system.recordings.push_back({output, exitCode});
      state.filesToTransfer = toTransfer;
      state.gameRun = runState == GAME_UPDATE;
      state.state = runState;
      startRsyncProcess(&state, {"/usr/bin/rsync", "run"});
   }

   // Reads a control's text through the console. A missing control gives whatever the console
   // returns for the failed call.
   static std::string text(const char* name)
   {
      return Con::evaluate((std::string("return ") + name + ".getText();").c_str());
   }

   static bool visible(const char* name)
   {
      // Gives false when the object does not exist or is not a GuiControl.
      GuiControl* control = dynamic_cast<GuiControl*>(Sim::findObject(name));
      return control && control->isVisible();
   }

   // Gives false when the preference has not been set.
   bool allowLaunch() const { return Con::getBoolVariable("$pref::allowGameToLaunch", false); }
};
} // namespace

TEST_F(LauncherSyncTest, DryRunOutcomes)
{
   struct Case
   {
      const char* name;
      bool game;
      std::string output;
      S32 exitCode;
      S32 state;
      S32 count;
      const char* title;
   } cases[] = {
       {"old count", false, OldDryRun, 0, WRITE_CHECK, 3, ""},
       {"Debian count with separators", true, DebianDryRun, 0, WRITE_CHECK, 1234, ""},
       {"old connect failure", false, OldConnectFailed, 10, UPDATE_FAILED, -1,
        "Can't Connect to Update Server"},
       {"Debian connect failure", true, DebianConnectFailed, 10, UPDATE_FAILED, -1,
        "Can't Connect to Update Server"},
       {"permission denied", true, DebianPermissionDenied, 23, WRITE_DENIED, -1, "Write Access Denied"},
       {"no count", false, "receiving file list ... done\n", 0, UPDATE_FAILED, -1,
        "Can't Connect to Update Server"},
       // The summary came, but the run failed: its count is not trusted.
       {"count with exit code 23", true, OldDryRun, 23, UPDATE_FAILED, -1, "Can't Connect to Update Server"},
       {"tool that does not start", false, "", -1, UPDATE_FAILED, -1, "Can't Connect to Update Server"},
   };
   // Every case runs twice, once with launching off and once with it on. A plain failure must
   // leave the preference as it was, while a write denial must turn it on.
   for (bool allowed : {false, true})
      for (const Case& c : cases)
      {
         SCOPED_TRACE(std::string(c.name) + (allowed ? " (launch allowed)" : ""));
         Con::setBoolVariable("$pref::allowGameToLaunch", allowed);
         // The game dry run follows a launcher dry run that found nothing.
         if (c.game) system.recordings.push_back({DebianCurrent});
         LauncherFake::Recording recording{c.output, c.exitCode};
         // An exit code of -1 marks a tool that does not start at all.
         recording.starts = c.exitCode >= 0;
         system.recordings.push_back(recording);
         // Lines split over reads still count.
         system.chunk = 7;
         startUpdate();
         // One step per dry run: each reads its whole output.
         settle(c.game ? 2 : 1);
         // Goes back to reads of 1 MiB, so that later starts get their whole output at once.
         system.chunk = 1u << 20;
         EXPECT_EQ(state.state, c.state);
         EXPECT_EQ(state.filesToTransfer, c.count);
         if (c.title[0])
         {
            EXPECT_EQ(text("dialogTitle"), Title + c.title);
         }
         if (c.state == UPDATE_FAILED)
         {
            EXPECT_EQ(allowLaunch(), allowed);
            EXPECT_EQ(visible("launchGameButton"), allowed);
         }
         if (c.state == WRITE_DENIED)
         {
            EXPECT_TRUE(allowLaunch());
            EXPECT_TRUE(visible("launchGameButton"));
         }
         // A positive count goes on to the write check, a script run in the install folder. The
         // login panel stays hidden.
         if (c.state == WRITE_CHECK)
         {
            ASSERT_FALSE(system.children.empty());
            EXPECT_TRUE(system.children.back().script);
            EXPECT_EQ(system.children.back().argv,
                      std::vector<std::string>{install.path() + "/writeCheck.bat"});
            EXPECT_FALSE(visible("loginPopupBG"));
         }
         // Dry runs alone never start a detached program.
         EXPECT_TRUE(system.detached.empty());
      }
}

TEST_F(LauncherSyncTest, CurrentFilesLeadToTheGame)
{
   // Both dry runs report 0 files, so the machine goes straight to starting the game.
   system.recordings.push_back({DebianCurrent});
   system.recordings.push_back({DebianCurrent});
   startUpdate();
   settle();
   EXPECT_EQ(state.state, GAME_STARTED);
   ASSERT_EQ(system.children.size(), 2u);
   // The game dry run: the content-pack list written first, the command
   // line printed.
   EXPECT_EQ(readSyncedText(fs::path(install.path()) / "data/excludes/cppacks.dcp"),
             "pack_A.dat\r\npack_C.dat\r\nrewards.dat\r\n");
   EXPECT_TRUE(printed(joinArguments(system.children[1].argv)));
   EXPECT_EQ(system.children[1].argv.back(), "./Kestrova");
   EXPECT_EQ(system.children[1].directory, install.path());
   EXPECT_TRUE(printed("quit called"));

   // The game by full path from its folder, with the login.
   ASSERT_EQ(system.detached.size(), 1u);
   const LauncherFake::Start& game = system.detached[0];
   EXPECT_FALSE(game.script);
   // The game runs with its own folder as the working directory.
   EXPECT_EQ(game.directory, install.path() + "/Kestrova");
   const std::string name = game.argv[0].substr(game.argv[0].rfind('/') + 1);
   EXPECT_TRUE(name == "KestrovaGames" || name == "KestrovaGames.exe") << name;
   // The arguments after the program: bypass flag, server triple, login.
   EXPECT_EQ(joinArguments(std::vector<std::string>(game.argv.begin() + 1, game.argv.end())),
             "-bypassLauncher -webserver 127.0.0.2:http:8873 -username ann -password s3cret!pw");
   EXPECT_TRUE(allowLaunch());
   // Neither the command line nor the password reaches the console.
   for (const CapturedMessage& message : messages())
      EXPECT_EQ(message.text.find("s3cret!pw"), std::string::npos) << message.text;
}

TEST_F(LauncherSyncTest, WriteCheckOutcomes)
{
   struct Case
   {
      const char* name;
      bool game;
      LauncherFake::Recording check;
      S32 state;
      const char* title;
   } cases[] = {
       {"writable, launcher files", false, {"", 0}, LAUNCHER_UPDATE, "Downloading Launcher Updates"},
       {"writable, game files", true, {"", 0}, GAME_UPDATE, "Downloading Updates"},
       {"access denied", true, {"Access is denied.\r\n", 1}, WRITE_DENIED, "Write Access Denied"},
       {"long output ending in a denial",
        false,
        {std::string(1500, '.') + "Access is denied.\r\n", 1},
        WRITE_DENIED,
        "Write Access Denied"},
       {"batch file that does not start", false, {"", 0, false}, UPDATE_FAILED, "Update Failed"},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Con::setBoolVariable("$pref::allowGameToLaunch", false);
      startUpdate();
      state.gameRun = c.game;
      state.filesToTransfer = 2;
      system.recordings.push_back(c.check);
      // The real run that follows a passed check never ends, so the state stays on its update page
      // for the checks below.
      system.recordings.push_back({"", 0, true, true}); // the real run, still running
      startWriteCheck(&state);
      settle();
      EXPECT_EQ(state.state, c.state);
      EXPECT_EQ(text("dialogTitle"), Title + c.title);
      if (c.state == WRITE_DENIED)
      {
         // Launch is offered and starts the game.
         EXPECT_TRUE(visible("launchGameButton"));
         EXPECT_TRUE(allowLaunch());
         // After a denial, LaunchGame starts exactly one more detached program.
         const size_t before = system.detached.size();
         Con::evaluate("LaunchGame();");
         EXPECT_EQ(state.state, GAME_STARTED);
         EXPECT_EQ(system.detached.size(), before + 1);
      }
      if (c.state == LAUNCHER_UPDATE || c.state == GAME_UPDATE)
      {
         EXPECT_TRUE(visible("loginPopupBG"));
         // A passed check starts the real run, whose second argument is -rtcv.
         EXPECT_EQ(system.children.back().argv[1], "-rtcv");
      }
   }
}

TEST_F(LauncherSyncTest, RealRunOutcomes)
{
   struct Case
   {
      const char* name;
      S32 runState;
      S32 toTransfer;
      std::string output;
      S32 exitCode;
      S32 state;
      const char* title;
      bool allowed;
      const char* progress;
   } cases[] = {
       {"game files complete", GAME_UPDATE, 3, debianTransfer(3, true), 0, GAME_STARTED, nullptr, true,
        "Done"},
       // Summary printed, then the tool failed: not complete.
       {"summary then code 23", GAME_UPDATE, 3, debianTransfer(3, true), 23, UPDATE_FAILED, "Update Failed",
        false, nullptr},
       {"output ending early", GAME_UPDATE, 40, debianTransfer(30, false), 12, UPDATE_FAILED, "Update Failed",
        false, nullptr},
       {"output ending early with code 0", GAME_UPDATE, 12, debianTransfer(9, false), 0, UPDATE_FAILED,
        "Update Failed", false, "Downloading Updates 75%"},
       // All counted files arrived though no summary came: complete.
       {"all counted, no summary", GAME_UPDATE, 10, debianTransfer(10, false), 0, GAME_STARTED, nullptr, true,
        "Done"},
       {"more markers than counted files", LAUNCHER_UPDATE, 20, debianTransfer(50, false) + "x", 12,
        UPDATE_FAILED, "Update Failed", false, "Downloading Updates 100%"},
       {"connect failure", GAME_UPDATE, 3, DebianConnectFailed, 10, UPDATE_FAILED,
        "Can't Connect to Update Server", true, nullptr},
       {"permission denied", GAME_UPDATE, 3, DebianPermissionDenied, 23, WRITE_DENIED, "Write Access Denied",
        true, nullptr},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Each case begins with launching on, no detached programs and no files counted.
      Con::setBoolVariable("$pref::allowGameToLaunch", true);
      system.detached.clear();
      state.filesTransferred = 0;
      realRun(c.runState, c.toTransfer, c.output, c.exitCode);
      settle(4);
      EXPECT_EQ(state.state, c.state);
      EXPECT_EQ(allowLaunch(), c.allowed);
      if (c.title)
      {
         EXPECT_EQ(text("dialogTitle"), Title + c.title);
      }
      if (c.progress)
      {
         EXPECT_STREQ(state.progressText->getText(), c.progress);
      }
      // A game is started only when the run ends in GAME_STARTED.
      EXPECT_EQ(system.detached.size(), c.state == GAME_STARTED ? 1u : 0u);
      // A plain update failure prints the catch-all line of whichever run it was: the game run or
      // the launcher run.
      if (c.state == UPDATE_FAILED && c.title == std::string("Update Failed"))
      {
         EXPECT_TRUE(printed(c.runState == GAME_UPDATE ? "ProcessUpdates catchall DONE"
                                                       : "ProcessLauncherUpdates catchall LAUNCHER_DONE"));
      }
   }
}

TEST_F(LauncherSyncTest, MarkerAtTheStartOfTheCollectedTextAddsNothing)
{
   // The first 1,024 characters make one parse; the rest is parsed at the
   // end of the output.
   const std::string first(1024, '.');
   const std::string tail = "(xfr#1, to-chk=1/2)\nb 5 100% (xfr#2, to-chk=0/2)\n";
   struct Case
   {
      const char* name;
      std::string output;
      S32 transferred;
   } cases[] = {
       {"marker first", first + tail, 0},
       {"marker after a name", first + "a\n" + tail, 2},
       {"name holding (", "map (1).mis\n 5 100% (xfr#1, to-chk=0/1)\n", 2},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      state.filesTransferred = 0;
      realRun(GAME_UPDATE, 9, c.output, 12);
      settle(2);
      EXPECT_EQ(state.filesTransferred, c.transferred);
   }
}

TEST_F(LauncherSyncTest, LauncherRunsChainIntoTheSelfUpdate)
{
   const fs::path temp = fs::path(install.path()) / "temp";
   fs::create_directories(temp / "stale");
   std::ofstream(temp / "old.txt") << "left by an earlier update";
   // Sets a bandwidth limit and records it as launcher arguments. It shows up later in the
   // settings file.
   Con::evaluate("$RSYNC::bwlimit = 300;");
   addLauncherArgument(state, "-bwlimit");
   addLauncherArgument(state, "300");

   // Three recordings in a row: the real run, then the libraries and tool, then the launcher.
   realRun(LAUNCHER_UPDATE, 3, debianTransfer(1, true), 0);
   system.recordings.push_back({debianTransfer(1, true), 0}); // libraries and tool
   system.recordings.push_back({debianTransfer(1, true), 0}); // the launcher
   // One step finishes the real run, empties temp/ and starts the libraries run into ./temp/.
   settle(1);
   // temp/ was emptied before the libraries run.
   EXPECT_EQ(state.state, LAUNCHER_UPDATE_RSYNC);
   EXPECT_FALSE(fs::exists(temp / "old.txt"));
   EXPECT_FALSE(fs::exists(temp / "stale"));
   EXPECT_EQ(system.children.back().argv.back(), "./temp/");
   // What the two runs fetch.
   const bool windows = Platform::getHostPathMode() == Platform::PathMode::Windows;
   const std::string suffix = windows ? ".exe" : "";
   std::ofstream(temp / ("PlayKestrovaGames" + suffix)) << "new launcher";
   std::ofstream(temp / ("rsync" + suffix)) << "new tool";
   std::ofstream(temp / "engine.dll") << "library";
   // With temp/ as expected, the machine reaches SELF_UPDATE, starts the update batch and quits.
   settle();
   EXPECT_EQ(state.state, SELF_UPDATE);
   EXPECT_TRUE(printed("quit called"));

   ASSERT_EQ(system.detached.size(), 1u);
   const LauncherFake::Start& batch = system.detached[0];
   EXPECT_TRUE(batch.script);
   EXPECT_EQ(batch.directory, install.path() + "/data");
   EXPECT_EQ(batch.argv, (std::vector<std::string>{install.path() + "/data/LauncherUpdate.bat", "127.0.0.2",
                                                   "http", "8873"}));

   // The table, then the login: lines the next start reads back.
   char path[1024];
   getLauncherSettingsPath(path, sizeof(path));
   // The argument table, one token per line, then the login lines, all ending in CRLF.
   EXPECT_EQ(readSyncedText(path), "-bwlimit\r\n300\r\n-username ann\r\n-password s3cret!pw\r\n");
#ifndef _WIN32
   // Only the owner may read or write the file that holds the password.
   EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
#endif
   // Reading the file back splits the login lines at their spaces: 4 lines become 6 tokens.
   LauncherState next;
   readLauncherSettingsFile(next, path);
   ASSERT_EQ(next.argumentCount, 6);
   const char* const tokens[] = {"-bwlimit", "300", "-username", "ann", "-password", "s3cret!pw"};
   for (S32 i = 0; i < 6; ++i)
      EXPECT_STREQ(next.arguments[i], tokens[i]);
   for (const CapturedMessage& message : messages())
      EXPECT_EQ(message.text.find("s3cret!pw"), std::string::npos) << message.text;
}

TEST_F(LauncherSyncTest, SelfUpdateNeedsTempToHoldOnlyTheFetchedFiles)
{
   const fs::path temp = fs::path(install.path()) / "temp";
   struct Case
   {
      const char* name;
      const char* file;
      bool folder;
   } cases[] = {
       {"unexpected file", "evil.sh", false},
       {"folder named like a library", "x.dll", true},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Each case starts from a temp/ folder holding only engine.dll and adds one unexpected
      // entry.
      fs::remove_all(temp);
      fs::create_directories(temp);
      std::ofstream(temp / "engine.dll") << "library";
      if (c.folder)
         fs::create_directories(temp / c.file);
      else
         std::ofstream(temp / c.file) << "planted";
      state.state = SELF_UPDATE;
      startSelfUpdate(&state);
      EXPECT_EQ(state.state, UPDATE_FAILED);
      EXPECT_EQ(text("dialogTitle"), Title + "Update Failed");
      EXPECT_TRUE(system.detached.empty());
      EXPECT_FALSE(printed("quit called"));
   }
#ifndef _WIN32
   fs::remove_all(temp);
   fs::create_directories(temp);
   // A link named like an expected library must also be refused.
   fs::create_symlink("/etc/passwd", temp / "engine.dll");
   startSelfUpdate(&state);
   EXPECT_EQ(state.state, UPDATE_FAILED);
   EXPECT_TRUE(system.detached.empty());
#endif
}

TEST_F(LauncherSyncTest, RefusedTextsStartNothing)
{
   struct Case
   {
      const char* name;
      const char* variable;
      const char* value;
      bool game;
      const char* title;
   } cases[] = {
       {"user carrying an option", "$LoggedIn_username", "a -webserver evil:http:80", true,
        "Invalid Username or Password"},
       {"user carrying an option, self-update", "$LoggedIn_username", "a -webserver evil:http:80", false,
        "Invalid Username or Password"},
       {"password with a line break", "$LoggedIn_password", "pw\nx", true, "Invalid Username or Password"},
       {"server for the batch interpreter", "$RankServer::server", "a&b", false, "Update Failed"},
       {"server for the game", "$RankServer::server", "a&b", true, "Update Failed"},
       {"protocol", "$RankServer::protocol", "http:x", true, "Update Failed"},
       {"port for the batch file", "$RankServer::port", "80&x", false, "Update Failed"},
       {"port 0 for the batch file", "$RankServer::port", "0", false, "Update Failed"},
   };
   fs::create_directories(fs::path(install.path()) / "temp");
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Every case changes one variable and restores it at the end, so the cases do not leak into
      // each other.
      const std::string saved = Con::getVariable(c.variable);
      Con::setVariable(c.variable, c.value);
      messages().clear();
      // The game cases start from DONE; the batch cases start from SELF_UPDATE.
      state.state = c.game ? DONE : SELF_UPDATE;
      if (c.game)
         startGame(&state);
      else
         startSelfUpdate(&state);
      EXPECT_EQ(state.state, UPDATE_FAILED);
      EXPECT_EQ(text("dialogTitle"), Title + c.title);
      EXPECT_TRUE(visible("loginPopupBG"));
      EXPECT_TRUE(system.detached.empty());
      EXPECT_FALSE(printed("quit called"));
      // At least one message at level 2 must have been printed for the refused text.
      bool error = false;
      for (const CapturedMessage& message : messages())
         error = error || message.level == 2;
      EXPECT_TRUE(error);
      Con::setVariable(c.variable, saved.c_str());
   }

   // The game's own port keeps the integer reading, whole.
   Con::setVariable("$RankServer::port", "80&x");
   startGame(&state);
   ASSERT_EQ(system.detached.size(), 1u);
   EXPECT_EQ(system.detached[0].argv[3], "127.0.0.2:http:80");
}

TEST_F(LauncherSyncTest, GameArguments)
{
   struct Case
   {
      const char* port;
      const char* passThrough;
      const char* line;
   } cases[] = {
       {"443", "", "-bypassLauncher -webserver host:proto:443 -username ann -password pw"},
       {"", "-foo ", "-bypassLauncher -webserver host:proto:80 -username ann -password pw -foo"},
       {"abc", "-foo bar ", "-bypassLauncher -webserver host:proto:0 -username ann -password pw -foo bar"},
   };
   for (const Case& c : cases)
      EXPECT_EQ(joinArguments(buildGameArguments("host", "proto", c.port, "ann", "pw", c.passThrough)),
                c.line);
   // Long parts stay whole.
   const std::string user(100, 'u');
   // Element 4 is the user name, after bypass flag, -webserver, the server triple and -username.
   EXPECT_EQ(buildGameArguments("h", "p", "1", user.c_str(), "pw", "")[4], user);
   // A host containing a space gives an empty list.
   EXPECT_TRUE(buildGameArguments("a b", "p", "1", "u", "pw", "").empty());
}

TEST_F(LauncherSyncTest, DedicatedLauncherStartsNoGame)
{
   // A dedicated launcher reaches GAME_STARTED and quits without starting any program.
   state.dedicated = true;
   startGame(&state);
   EXPECT_EQ(state.state, GAME_STARTED);
   EXPECT_TRUE(system.detached.empty());
   EXPECT_TRUE(printed("quit called"));
   EXPECT_TRUE(allowLaunch());
}

TEST_F(LauncherSyncTest, QuitEndsARunningTransfer)
{
   // A stalled game transfer: running, nothing to say.
   startUpdate();
   // A running recording with no output: the transfer neither moves on nor fails.
   system.recordings.push_back({"", 0, true, true});
   state.filesToTransfer = 3;
   state.gameRun = true;
   state.state = GAME_UPDATE;
   startRsyncProcess(&state, {"/usr/bin/rsync", "run"});
   settle(3);
   EXPECT_EQ(state.state, GAME_UPDATE);
   const S32 before = system.terminated;

   // Stopping ends the child once, and it reports exit code 0.
   stopLauncherUpdates(&state);
   EXPECT_EQ(system.terminated, before + 1);
   EXPECT_EQ(state.child->getExitCode(), 0);
   // No step follows, whatever the child did.
   settle(3);
   EXPECT_EQ(state.state, GAME_UPDATE);

   // The front end's shutdown marks the game as not launchable.
   Con::setBoolVariable("$pref::allowGameToLaunch", true);
   stopLauncherFrontEnd(state);
   EXPECT_FALSE(allowLaunch());
}

TEST_F(LauncherSyncTest, ProgramsThatCannotStartLeaveTheLauncherOnPageFive)
{
   // Every detached start now fails.
   system.detachedStarts = false;
   state.state = DONE;
   startGame(&state);
   EXPECT_EQ(state.state, UPDATE_FAILED);
   EXPECT_EQ(text("dialogTitle"), Title + "Update Failed");
   EXPECT_TRUE(printed("startGame - cannot start '" + install.path() + "/Kestrova/KestrovaGames" +
                       (Platform::getHostPathMode() == Platform::PathMode::Windows ? ".exe" : "") +
                       "'; the launcher stays."));
   EXPECT_FALSE(printed("quit called"));

   // The update batch file: the login written for the next launcher is
   // taken back.
   fs::create_directories(fs::path(install.path()) / "temp");
   state.state = SELF_UPDATE;
   startSelfUpdate(&state);
   EXPECT_EQ(state.state, UPDATE_FAILED);
   EXPECT_EQ(text("dialogTitle"), Title + "Update Failed");
   EXPECT_TRUE(printed("startSelfUpdate - cannot start LauncherUpdate.bat; the launcher stays."));
   EXPECT_FALSE(printed("quit called"));
   char path[1024];
   getLauncherSettingsPath(path, sizeof(path));
   // The failed batch start overwrites the settings file with a single blank line, so the login is
   // no longer kept.
   EXPECT_EQ(readSyncedText(path), " \r\n");
}

TEST_F(LauncherSyncTest, RefusedRepositoriesStartNothing)
{
   // Each repository string is refused before any child process starts.
   for (const char* repository : {"127.0.0.1::kg -e touch x", "--rsh=sh", "127.0.0.1::../x"})
   {
      SCOPED_TRACE(repository);
      messages().clear();
      Con::executeFunctionf(3, "CheckNetwork_PortDetectionDone", "true", repository);
      EXPECT_EQ(state.state, UPDATE_FAILED);
      EXPECT_TRUE(printed(std::string("startRsyncProcess - refusing repository '") + repository + "'."));
      // The dialog title changes only once the queued effects have run.
      runLauncherEffects();
      EXPECT_EQ(text("dialogTitle"), Title + "Can't Connect to Update Server");
   }
   EXPECT_TRUE(system.children.empty());
   EXPECT_TRUE(system.detached.empty());
}
