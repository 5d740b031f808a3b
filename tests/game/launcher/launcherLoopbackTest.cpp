// The launcher program against a real synchronisation daemon on 127.0.0.1
// and the stand-in web service on 127.0.0.2 at the same free port (the
// tool's --port is the web service's): the game update and start, the
// self-update, and the failures. A stand-in game program records its
// folder and arguments.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/zipTestArchive.h"
#include "game/launcher/launcherServices.h"

namespace
{
namespace fs = std::filesystem;

std::string readText(const fs::path& path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream text;
   text << in.rdbuf();
   return text.str();
}

void writeText(const fs::path& path, const std::string& text)
{
   fs::create_directories(path.parent_path());
   std::ofstream out(path, std::ios::binary);
   out << text;
}

bool waitFor(const std::function<bool()>& done, S32 seconds)
{
   for (S32 i = 0; i < seconds * 20; ++i)
   {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
   }
   return done();
}

// A port free on both 127.0.0.1 and 127.0.0.2; 0 when none was found.
U16 freeLoopbackPort()
{
   for (S32 attempt = 0; attempt < 20; ++attempt)
   {
      const int first = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address = {};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(0x7f000001);
      socklen_t size = sizeof(address);
      U16 port = 0;
      if (bind(first, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
          getsockname(first, reinterpret_cast<sockaddr*>(&address), &size) == 0)
         port = ntohs(address.sin_port);
      const int second = socket(AF_INET, SOCK_STREAM, 0);
      address.sin_addr.s_addr = htonl(0x7f000002);
      const bool both = port && bind(second, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
      close(first);
      close(second);
      if (both) return port;
   }
   return 0;
}

const char* const Password = "pw-Loop-8841";

// Records its folder, then one argument a line.
const char* const StandInGame =
    "#!/bin/sh\n"
    "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$KG_STANDIN_RECORD\"\n";

class LauncherLoopbackTest : public ::testing::Test
{
protected:
   fs::path program;
   fs::path source;
   ZipTest::TempFolder folder;
   fs::path root, install, documents, runtime, module, record;
   U16 port = 0;
   std::string daemonGroup;
   std::string servicePid;

   void SetUp() override
   {
      program = fs::current_path().parent_path() / "PlayKestrovaGames";
      const char* sourceDir = std::getenv("KG_TEST_SOURCE_DIR");
      if (!sourceDir || !fs::exists(program) || !fs::exists("/usr/bin/rsync"))
         GTEST_SKIP() << "needs the launcher next to the tests, KG_TEST_SOURCE_DIR and /usr/bin/rsync";
      source = sourceDir;
      root = folder.path();
      install = root / "install";
      documents = root / "documents";
      runtime = root / "run";
      module = root / "module";
      record = root / "game.record";
      for (const fs::path& path : {install, documents, runtime, module})
         fs::create_directories(path);
      fs::permissions(runtime, fs::perms::owner_all);
      port = freeLoopbackPort();
      ASSERT_NE(port, 0);

      // The installation as the demo ships it.
      fs::copy(source / "demo/launcher/data", install / "data", fs::copy_options::recursive);
      fs::copy(source / "demo/launcher/writeCheck.bat", install / "writeCheck.bat");
      for (const auto& entry : fs::recursive_directory_iterator(install))
         if (entry.path().extension() == ".dso") fs::remove(entry.path());
      // A batch file that records what it was given, in place of the
      // demo's, which would start the launcher again.
      writeText(install / "data/LauncherUpdate.bat",
                "{ pwd; printf '%s\\n' \"$@\"; } > \"$KG_STANDIN_RECORD.update\"\n");

      // The game module: game files, .dat files and the stand-in game.
      writeText(module / "main.cs", "echo(\"game\");\n");
      writeText(module / "art/sky.png", "not really a picture");
      for (const char* name : {"pack_A.dat", "pack_B.dat", "rewards.dat", "other.dat"})
         writeText(module / name, std::string("content of ") + name);
      writeGame(module / "KestrovaGames");
      writeText(root / "accounts.txt", std::string("ann ") + Password + " active A:1,C:2 true\n");
   }

   void TearDown() override
   {
      if (!daemonGroup.empty())
      {
         EXPECT_TRUE(LauncherServices::isRunning(daemonGroup))
             << "the synchronisation daemon ended before the test stopped it\n"
             << readText(root / "daemon.log");
      }
      if (!servicePid.empty())
      {
         EXPECT_TRUE(LauncherServices::isRunning(servicePid))
             << "the web service ended before the test stopped it\n"
             << readText(root / "service.log");
      }
      stopDaemon();
      if (!servicePid.empty()) std::system(("kill " + servicePid + " 2> /dev/null").c_str());
   }

   static void writeGame(const fs::path& path)
   {
      writeText(path, StandInGame);
      fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
   }

   // Launcher/ of the module holds what the installation has, plus extra.
   void mirrorLauncherFiles()
   {
      fs::create_directories(module / "Launcher");
      fs::copy(install / "data", module / "Launcher/data", fs::copy_options::recursive);
      fs::copy(install / "writeCheck.bat", module / "Launcher/writeCheck.bat");
   }

   void startDaemon()
   {
      const std::string conf = (root / "rsyncd.conf").string();
      writeText(conf, "use chroot = no\nuid = " + std::to_string(getuid()) +
                          "\ngid = " + std::to_string(getgid()) + "\n[kg]\npath = " + module.string() +
                          "\nread only = yes\n");
      const fs::path pidFile = root / "daemon.pid";
      // A session of its own: stopping it ends the connections it forked.
      const std::string command =
          "setsid rsync --daemon --no-detach --address=127.0.0.1 --port=" + std::to_string(port) +
          " --config='" + conf + "' --log-file='" + (root / "daemon.log").string() +
          "' > /dev/null 2>&1 & echo $! > '" + pidFile.string() + "'";
      ASSERT_EQ(std::system(command.c_str()), 0);
      ASSERT_TRUE(waitFor([&]() { return fs::exists(pidFile) && !readText(pidFile).empty(); }, 10));
      daemonGroup = readText(pidFile).substr(0, readText(pidFile).find('\n'));
      // Listening once a connection is accepted.
      ASSERT_TRUE(waitFor(
          [&]()
          {
             return std::system(
                        ("rsync --port=" + std::to_string(port) + " 127.0.0.1:: > /dev/null 2>&1").c_str()) ==
                    0;
          },
          10))
          << readText(root / "daemon.log");
   }

   void stopDaemon()
   {
      if (daemonGroup.empty()) return;
      std::system(("kill -9 -" + daemonGroup + " 2> /dev/null").c_str());
      daemonGroup.clear();
   }

   void startService()
   {
      const fs::path portFile = root / "service.port";
      const fs::path pidFile = root / "service.pid";
      const std::string command =
          "python3 '" + (source / "demo/launcher/service/webService.py").string() + "' --accounts '" +
          (root / "accounts.txt").string() + "' --host 127.0.0.2 --port " + std::to_string(port) +
          " --repository '127.0.0.1::kg^1' --port-file '" + portFile.string() + "' > /dev/null 2> '" +
          (root / "service.log").string() + "' & echo $! > '" + pidFile.string() + "'";
      ASSERT_EQ(std::system(command.c_str()), 0);
      ASSERT_TRUE(waitFor([&]() { return fs::exists(portFile); }, 10)) << readText(root / "service.log");
      servicePid = readText(pidFile).substr(0, readText(pidFile).find('\n'));
   }

   std::string launcherCommand(const std::string& arguments) const
   {
      return "cd '" + install.string() + "' && XDG_DOCUMENTS_DIR='" + documents.string() +
             "' XDG_RUNTIME_DIR='" + runtime.string() + "' KG_STANDIN_RECORD='" + record.string() +
             "' KG_NO_MESSAGE_BOX=1 SDL_VIDEODRIVER=offscreen timeout 120 '" + program.string() + "' " +
             arguments;
   }

   std::string loginArguments(const std::string& extra = "") const
   {
      return "-webserver 127.0.0.2:http:" + std::to_string(port) + " -username ann -password " + Password +
             extra;
   }

   // Runs the launcher to its end: its exit code, its output in output.
   int run(const std::string& arguments, std::string& output)
   {
      const fs::path log = root / "launcher.out";
      const int status = std::system((launcherCommand(arguments) + " > '" + log.string() + "' 2>&1").c_str());
      output = readText(log);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
   }

   fs::path saveFolder() const { return documents / "KestrovaGames"; }

   // The value of $pref::allowGameToLaunch in launcherPrefs.cs.
   std::string allowGameToLaunch() const
   {
      const std::string prefs = readText(saveFolder() / "launcherPrefs.cs");
      const size_t at = prefs.rfind("$pref::allowGameToLaunch = ");
      if (at == std::string::npos) return "";
      const size_t start = at + std::strlen("$pref::allowGameToLaunch = ");
      return prefs.substr(start, prefs.find(';', start) - start);
   }

   std::set<std::string> tree(const fs::path& top) const
   {
      std::set<std::string> names;
      for (const auto& entry : fs::recursive_directory_iterator(top))
         names.insert(fs::relative(entry.path(), top).string());
      return names;
   }

   // A large file of noise: at "-bwlimit 1" its transfer takes minutes.
   void writeSlowPack()
   {
      std::mt19937 random(7);
      std::string noise(2 * 1024 * 1024, '\0');
      for (char& c : noise)
         c = char(random());
      writeText(module / "pack_A.dat", noise);
   }
};

bool isTrue(const std::string& value)
{
   return value == "1" || value == "\"1\"" || value == "true" || value == "\"true\"";
}
} // namespace

TEST_F(LauncherLoopbackTest, UpdatesTheGameAndStartsIt)
{
   mirrorLauncherFiles();
   writeText(install / "Kestrova/extra.txt", "not in the module");
   startDaemon();
   startService();

   std::string output;
   ASSERT_EQ(run(loginArguments(" -foo"), output), 0) << output;
   ASSERT_TRUE(waitFor([&]() { return fs::exists(record) && !readText(record).empty(); }, 20)) << output;

   EXPECT_EQ(readText(install / "data/excludes/cppacks.dcp"), "pack_A.dat\r\npack_C.dat\r\nrewards.dat\r\n");
   // Game files mirrored; of the .dat files only the account's pack and the
   // rewards; the launcher's own folder and the extra file are not there.
   EXPECT_EQ(tree(install / "Kestrova"), (std::set<std::string>{"KestrovaGames", "main.cs", "art",
                                                                "art/sky.png", "pack_A.dat", "rewards.dat"}));
   EXPECT_EQ(readText(record), (install / "Kestrova").string() +
                                   "\n-bypassLauncher\n-webserver\n127.0.0.2:http:" + std::to_string(port) +
                                   "\n-username\nann\n-password\n" + Password + "\n-foo\n");
   EXPECT_TRUE(isTrue(allowGameToLaunch())) << readText(saveFolder() / "launcherPrefs.cs");

   const std::string log = readText(saveFolder() / "patcher.log");
   EXPECT_NE(log.find("Number of regular files transferred"), std::string::npos) << log;
   EXPECT_EQ(log.find(Password), std::string::npos);
   EXPECT_EQ(output.find(Password), std::string::npos);
   EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
}

TEST_F(LauncherLoopbackTest, SelfUpdateHandsOverToTheBatchFile)
{
   mirrorLauncherFiles();
   writeText(module / "Launcher/PlayKestrovaGames", "the next launcher");
   writeText(module / "Launcher/rsync", "the next tool");
   writeText(module / "Launcher/engine.dll", "a library");
   writeText(install / "temp/leftover.txt", "from an earlier update");
   startDaemon();
   startService();

   std::string output;
   ASSERT_EQ(run(loginArguments(" -bwlimit 300"), output), 0) << output;
   const fs::path update(record.string() + ".update");
   ASSERT_TRUE(waitFor([&]() { return fs::exists(update) && !readText(update).empty(); }, 20)) << output;

   EXPECT_EQ(tree(install / "temp"), (std::set<std::string>{"PlayKestrovaGames", "rsync", "engine.dll"}));
   EXPECT_EQ(readText(install / "temp/PlayKestrovaGames"), "the next launcher");
   // The launcher's program, libraries and tool only went to temp/.
   EXPECT_FALSE(fs::exists(install / "PlayKestrovaGames"));
   EXPECT_FALSE(fs::exists(install / "engine.dll"));
   EXPECT_EQ(readText(update),
             (install / "data").string() + "\n127.0.0.2\nhttp\n" + std::to_string(port) + "\n");
   EXPECT_FALSE(fs::exists(record)) << "no game start";

   const fs::path settings = saveFolder() / "launchersettings.dat";
   EXPECT_EQ(fs::status(settings).permissions() & fs::perms::all,
             fs::perms::owner_read | fs::perms::owner_write);
   const std::string expected = "-webserver\r\n127.0.0.2:http:" + std::to_string(port) +
                                "\r\n-username\r\nann\r\n-password\r\n" + Password +
                                "\r\n-bwlimit\r\n300\r\n-username ann\r\n-password " + Password + "\r\n";
   EXPECT_EQ(readText(settings), expected);
   EXPECT_EQ(readText(saveFolder() / "patcher.log").find(Password), std::string::npos);

   // The next start reads them back first.
   writeText(
       install / "data/checkNetwork.cs",
       "setSaveGameDirectory(\"KestrovaGames\");\n"
       "function onExit() {}\nfunction resetCanvas() {}\n"
       "function CheckNetwork_tryAgain()\n{\n"
       "   echo(\"next: \" @ $Game::argc @ \" \" @ $RSYNC::bwlimit @ \" \" @ $LoggedIn_username @ \" \" @\n"
       "        ($LoggedIn_password $= \"" +
           std::string(Password) +
           "\"));\n"
           "   quit();\n}\n");
   ASSERT_EQ(run("", output), 0) << output;
   EXPECT_NE(output.find("next: 1 300 ann 1"), std::string::npos) << output;
   EXPECT_EQ(readText(settings), " \r\n");
}

TEST_F(LauncherLoopbackTest, NoDaemonShowsCannotConnect)
{
   mirrorLauncherFiles();
   startService();
   std::string output;
   ASSERT_EQ(run(loginArguments(), output), 0) << output;
   EXPECT_NE(output.find("failed to connect to"), std::string::npos) << output;
   EXPECT_NE(output.find("RsyncFailedToConnect"), std::string::npos) << output;
   // The page's title as the player reads it, without its markup.
   EXPECT_NE(output.find("The update stopped on the page: Can't Connect to Update Server\n"),
             std::string::npos)
       << output;
   // Left as the start found it.
   EXPECT_FALSE(isTrue(allowGameToLaunch()));
   EXPECT_FALSE(fs::exists(record));
}

TEST_F(LauncherLoopbackTest, DaemonKilledDuringASlowTransfer)
{
   mirrorLauncherFiles();
   writeSlowPack();
   startDaemon();
   startService();

   const fs::path log = root / "launcher.out";
   const fs::path done = root / "launcher.status";
   ASSERT_EQ(std::system(("(" + launcherCommand(loginArguments(" -bwlimit 1")) + " > '" + log.string() +
                          "' 2>&1; echo $? > '" + done.string() + "') &")
                             .c_str()),
             0);
   // The transfer has begun once the tool's partial file shows.
   const bool begun = waitFor(
       [&]()
       {
          if (!fs::exists(install / "Kestrova")) return false;
          for (const auto& entry : fs::directory_iterator(install / "Kestrova"))
             if (entry.path().filename().string().rfind(".pack_A.dat", 0) == 0) return true;
          return false;
       },
       90);
   stopDaemon();
   ASSERT_TRUE(begun) << readText(log);
   ASSERT_TRUE(waitFor([&]() { return fs::exists(done) && !readText(done).empty(); }, 60)) << readText(log);
   const std::string output = readText(log);
   EXPECT_EQ(readText(done), "0\n") << output;
   EXPECT_NE(output.find("downloadFailedToUpdate"), std::string::npos) << output;
   EXPECT_NE(output.find("The update stopped on the page: Update Failed\n"), std::string::npos) << output;
   EXPECT_FALSE(isTrue(allowGameToLaunch()));
   EXPECT_FALSE(fs::exists(record));
}

TEST_F(LauncherLoopbackTest, QuitDuringAStalledTransferEndsTheTool)
{
   // Quits a second after the game transfer's page shows.
   {
      std::ofstream driver(install / "data/checkNetwork.cs", std::ios::app);
      driver << "function loopbackQuitWatch()\n{\n"
                "   if (dialogTitle.isVisible() && strpos(dialogTitle.getText(), \"Downloading Updates\") >= "
                "0 &&\n"
                "       strpos(progressText.getText(), \"Done\") < 0)\n"
                "   {\n      echo(\"loopback: quitting during the transfer\");\n"
                "      schedule(1000, 0, quit);\n      return;\n   }\n"
                "   schedule(100, 0, loopbackQuitWatch);\n}\n"
                "schedule(100, 0, loopbackQuitWatch);\n";
   }
   mirrorLauncherFiles();
   writeSlowPack();
   startDaemon();
   startService();
   std::string output;
   // The tool alone would wait 160 s before giving up; "timeout 120" would
   // end the launcher with 124. The quit comes a second after the driver's
   // line shows in the log, which is watched while the launcher runs.
   std::atomic<bool> ended(false);
   int exitCode = -1;
   std::thread launcher(
       [&]()
       {
          exitCode = run(loginArguments(" -bwlimit 1"), output);
          ended = true;
       });
   std::chrono::steady_clock::time_point quitAt{};
   while (!ended)
   {
      if (quitAt == std::chrono::steady_clock::time_point{} &&
          readText(root / "launcher.out").find("loopback: quitting during the transfer") != std::string::npos)
         quitAt = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
   }
   launcher.join();
   const auto end = std::chrono::steady_clock::now();
   ASSERT_EQ(exitCode, 0) << output;
   ASSERT_NE(quitAt, std::chrono::steady_clock::time_point{}) << "no quit while the launcher ran\n" << output;
   const double afterQuit = std::chrono::duration<double>(end - quitAt).count();
   std::cout << "launcher ended " << afterQuit << " s after the quit\n";
   // The tool is stopped within 2 s of a quit; the bound is wall-clock time
   // on a loaded machine, so it is checked generously: the stalled transfer
   // alone would hold the launcher for a minute or more.
   EXPECT_LT(afterQuit, 10.0) << output;
   // Quitting during the game update marks the game as not launchable.
   EXPECT_FALSE(isTrue(allowGameToLaunch()));
   EXPECT_FALSE(fs::exists(record));

   // No process is left working in the installation.
   for (const auto& entry : fs::directory_iterator("/proc"))
   {
      std::error_code error;
      const fs::path cwd = fs::read_symlink(entry.path() / "cwd", error);
      if (!error)
      {
         EXPECT_NE(cwd.string().rfind(install.string(), 0), 0u) << entry.path();
      }
   }
}

TEST_F(LauncherLoopbackTest, KilledLauncherLeavesNoToolAndTheNextOneRecovers)
{
   mirrorLauncherFiles();
   writeSlowPack();
   startDaemon();
   startService();

   const fs::path log = root / "launcher.out";
   ASSERT_EQ(std::system(
                 ("(" + launcherCommand(loginArguments(" -bwlimit 1")) + " > '" + log.string() + "' 2>&1) &")
                     .c_str()),
             0);
   // The processes of this program, or of the tool, working in the installation.
   auto working = [&](const std::string& name)
   {
      std::vector<pid_t> found;
      for (const auto& entry : fs::directory_iterator("/proc"))
      {
         std::error_code error;
         const fs::path cwd = fs::read_symlink(entry.path() / "cwd", error);
         if (error || cwd.string().rfind(install.string(), 0) != 0) continue;
         std::string comm = readText(entry.path() / "comm");
         comm = comm.substr(0, comm.find('\n'));
         if (comm == name) found.push_back(pid_t(std::atoi(entry.path().filename().c_str())));
      }
      return found;
   };
   const bool begun = waitFor(
       [&]()
       {
          if (!fs::exists(install / "Kestrova")) return false;
          for (const auto& entry : fs::directory_iterator(install / "Kestrova"))
             if (entry.path().filename().string().rfind(".pack_A.dat", 0) == 0) return true;
          return false;
       },
       90);
   ASSERT_TRUE(begun) << readText(log);
   ASSERT_FALSE(working("rsync").empty());
   // The name the system keeps is cut to 15 characters.
   const std::vector<pid_t> launchers = working(program.filename().string().substr(0, 15));
   ASSERT_EQ(launchers.size(), 1u) << readText(log);
   ASSERT_EQ(kill(launchers[0], SIGKILL), 0);
   // A killed process lets go of its files (and so of its instance lock) only
   // once its memory is gone and every one of its threads has ended, which
   // takes a while for a large program on a busy machine. Its first thread
   // shows as a zombie while the others still hold the files: the next start
   // waits until the process has been reaped (its parent, timeout, does so
   // once the last thread has gone).
   const fs::path killed = fs::path("/proc") / std::to_string(launchers[0]);
   ASSERT_TRUE(waitFor([&]() { return !fs::exists(killed / "stat"); }, 30))
       << "the killed launcher did not end";

   // The tool ends with it, within a second.
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
   auto left = [&]() { return working("rsync").size() + working("kgChildGuard").size(); };
   while (left() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
   EXPECT_EQ(left(), 0u) << "the synchronisation tool outlived the launcher";

   // The next launcher brings the game up to date and starts it.
   std::string output;
   ASSERT_EQ(run(loginArguments(" -bwlimit 0"), output), 0) << output;
   ASSERT_TRUE(waitFor([&]() { return fs::exists(record) && !readText(record).empty(); }, 20)) << output;
   EXPECT_EQ(readText(install / "Kestrova/pack_A.dat"), readText(module / "pack_A.dat"));
}
