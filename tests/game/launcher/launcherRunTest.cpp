// The launcher program run headless in fresh install folders: its screen,
// log and preferences with fixture scripts, the single-instance guard, and
// the bundled scripts against the stand-in web service.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/fileStream.h"
#include "core/zipTestArchive.h"
#include "dgl/gBitmap.h"
#include "game/launcher/launcherServices.h"
#include "platform/platformWindow.h"

namespace
{
namespace fs = std::filesystem;

// Reads the file as raw bytes. When the file is missing or cannot be opened, nothing is inserted
// and an empty string comes back, so callers can search the result without checking for the file
// first.
std::string readFileText(const fs::path& path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream text;
   text << in.rdbuf();
   return text.str();
}

// Missing parent folders are created first, so a fixture can go several levels deep into the
// install tree. An existing file is truncated and replaced.
void writeFileText(const fs::path& path, const std::string& text)
{
   fs::create_directories(path.parent_path());
   std::ofstream out(path, std::ios::binary);
   out << text;
}

// The single colour the generated background is filled with. The screenshot check compares sampled
// pixels against these three channels.
const ColorI BackgroundColour(12, 200, 90);

// Each test gets its own temporary root, holding an install folder, a documents folder and a
// folder for runtime locks. Runs therefore share no preferences, logs or single-instance locks
// with one another or with the machine.
class LauncherRunTest : public ::testing::Test
{
protected:
   fs::path program;
   fs::path source;
   // Owns the temporary root. The install, documents and runtime paths are all placed inside it in
   // SetUp, so they go away with it.
   ZipTest::TempFolder folder;
   fs::path install;
   fs::path documents;
   fs::path runtime;

   // The test is skipped rather than failed when either the built launcher or KG_TEST_SOURCE_DIR
   // is missing. A build without the launcher still passes.
   void SetUp() override
   {
      // The tests run in <build>/tests; the programs are built beside them.
      program = fs::current_path().parent_path() / "PlayKestrovaGames";
      const char* sourceDir = std::getenv("KG_TEST_SOURCE_DIR");
      if (!sourceDir || !fs::exists(program))
         GTEST_SKIP() << "needs the launcher next to the tests and KG_TEST_SOURCE_DIR";
      source = sourceDir;
      install = fs::path(folder.path()) / "install";
      documents = fs::path(folder.path()) / "documents";
      // The single-instance locks live here, away from other runs.
      runtime = fs::path(folder.path()) / "run";
      fs::create_directories(install);
      fs::create_directories(documents);
      fs::create_directories(runtime);
      // Limits the runtime folder to its owner, as the XDG base directory rules require of a
      // runtime directory.
      fs::permissions(runtime, fs::perms::owner_all);
   }

   // Runs the launcher in the install folder; answers its exit code, its
   // output in output. The words in KG_TEST_PROGRAM_WRAPPER, when set, go
   // before the program (a memory checker).
   int run(const std::string& arguments, std::string& output)
   {
      // Standard output and standard error are both sent to this one file, which is read back
      // after the program ends.
      const fs::path log = fs::path(folder.path()) / "run.log";
      const char* wrapper = std::getenv("KG_TEST_PROGRAM_WRAPPER");
      // The shell first changes into the install folder, so every relative path the launcher uses
      // resolves there, including data/ and screenshots/. The environment settings point documents
      // and locks into the temporary root and choose an offscreen display. timeout ends a hung run
      // after 120 seconds; it then exits with 124, which fails the callers' checks for 0 or 1.
      const std::string command = "cd '" + install.string() + "' && XDG_DOCUMENTS_DIR='" +
                                  documents.string() + "' XDG_RUNTIME_DIR='" + runtime.string() +
                                  "' KG_NO_MESSAGE_BOX=1 SDL_VIDEODRIVER=offscreen timeout 120 " +
                                  (wrapper ? wrapper : "") + " '" + program.string() + "' " + arguments +
                                  " > '" + log.string() + "' 2>&1";
      const int status = std::system(command.c_str());
      output = readFileText(log);
      // A run that ends by a signal rather than by exiting gives -1. No test expects that value,
      // so such a run always fails its check.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
   }

   // Matches the folder name the fixture scripts pass to setSaveGameDirectory. The log and the
   // exported preferences are looked for here.
   fs::path saveFolder() const { return documents / "KestrovaGames"; }

   // Writes a 640 x 480 PNG in one colour to data/images/background.png. When an assertion here
   // fails, it ends only this helper; the test then fails at the screenshot comparison.
   void writeBackground()
   {
      GBitmap bitmap;
      ASSERT_TRUE(bitmap.allocateBitmap(640, 480, false, GBitmap::RGB));
      for (U32 y = 0; y < 480; ++y)
         for (U32 x = 0; x < 640; ++x)
            bitmap.setColor(x, y, BackgroundColour);
      fs::create_directories(install / "data/images");
      FileStream stream;
      ASSERT_TRUE(
          stream.open((install / "data/images/background.png").string().c_str(), FileStream::AccessWrite));
      ASSERT_TRUE(bitmap.writePNG(stream));
   }
};

// The bundled scripts with a driver that, once the login panel shows with
// no page over it, presses Login, and that stops at a failed login's page.
const char* const LoginDriver = R"(
function launcherTestWatch()
{
   %title = "";
   if (dialogTitle.isVisible())
      %title = dialogTitle.getText();
   if (%title $= "" && loginUsernameTextEdit.isVisible() && !$launcherTestPressed)
   {
      $launcherTestPressed = true;
      loginToLauncher();
   }
   else if (strpos(%title, "No Username") >= 0 || strpos(%title, "Invalid Username") >= 0 ||
            strpos(%title, "Inactive Account") >= 0)
   {
      echo("Outcome: " @ %title);
      quit();
      return;
   }
   schedule(50, 0, launcherTestWatch);
}
schedule(50, 0, launcherTestWatch);
)";
} // namespace

// The script sets port 8123, and the command line asks for host:http:9001. The echo is expected to
// show the command-line host and port 9001, while the exported preferences are expected to keep
// the script's 8123.
TEST_F(LauncherRunTest, FreshInstallShowsTheScreenLogsAndExports)
{
   writeBackground();
   writeFileText(install / "data/checkNetwork.cs",
             "setSaveGameDirectory(\"KestrovaGames\");\n"
             "echo(\"fixture: printed before logging\");\n"
             "$RankServer::port = 8123;\n"
             "$RankServer::protocol = \"http\";\n"
             "$pref::allowGameToLaunch = true;\n"
             "function resetCanvas() {}\n"
             "function onExit() {}\n"
             "function CheckNetwork_tryAgain()\n"
             "{\n"
             "   echo(\"fixture: tryAgain marker\");\n"
             "   schedule(400, 0, fixtureFinish);\n"
             "}\n"
             "function fixtureFinish()\n"
             "{\n"
             "   echo(\"fixture: server \" @ $RankServer::server @ \" port \" @ $RankServer::port);\n"
             "   screenShot(\"screenshots/shot.png\", \"PNG\");\n"
             "   quit();\n"
             "}\n");

   // The game's own guard does not stop the launcher.
   ASSERT_TRUE(Platform::ensureSingleInstanceAt((runtime / "DrovikTest").string().c_str()));
   // Worked count of the tokens: -webserver (1), the host:http:9001 token (2), the 300-character
   // token (3), pass0 to pass29 (4 to 33) and extra34 (34). That is two more than the 32 that are
   // taken.
   const std::string host(40, 'h');
   std::string arguments = "-webserver " + host + ":http:9001 " + std::string(300, 'x');
   for (S32 i = 0; i < 30; ++i)
      arguments += " pass" + std::to_string(i);
   arguments += " extra34";
   std::string output;
   const int code = run(arguments, output);
   // The lock is released before the exit code is asserted. A failed ASSERT returns from the test
   // at once and would otherwise leave the lock held.
   Platform::releaseSingleInstance();
   ASSERT_EQ(code, 0) << output;

   EXPECT_NE(output.find("fixture: server " + host + " port 9001"), std::string::npos) << output;
   // The 34th token on the command line (the long third one was skipped).
   EXPECT_NE(output.find("more than 32 arguments; argument 34 skipped"), std::string::npos) << output;
   // Argument 3 is the 300-character token of x's.
   EXPECT_NE(output.find("argument 3 is longer than 255 characters"), std::string::npos) << output;
   // Sanitizer reports name themselves with this word, so its absence means a wrapped run reported
   // nothing.
   EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;

   // patcher.log: the lines printed before logging began, then the rest.
   const std::string log = readFileText(saveFolder() / "patcher.log");
   // The echo that runs before setSaveGameDirectory takes effect must still reach patcher.log, and
   // it must come ahead of the later tryAgain line.
   const size_t before = log.find("fixture: printed before logging");
   const size_t marker = log.find("fixture: tryAgain marker");
   ASSERT_NE(before, std::string::npos) << log;
   ASSERT_NE(marker, std::string::npos) << log;
   EXPECT_LT(before, marker);
   // Only patcher.log is kept in the save folder; no second console log is written there.
   EXPECT_FALSE(fs::exists(saveFolder() / "console.log"));

   // The three exports, in order, with the values the script set.
   const std::string prefs = readFileText(saveFolder() / "launcherPrefs.cs");
   // The three assignments must appear in this order: port, then protocol, then the launch flag.
   // Only the first two are checked for their values.
   const size_t port = prefs.find("$RankServer::port = 8123;");
   const size_t protocol = prefs.find("$RankServer::protocol = \"http\";");
   const size_t allow = prefs.find("$pref::allowGameToLaunch");
   ASSERT_NE(port, std::string::npos) << prefs;
   ASSERT_NE(protocol, std::string::npos) << prefs;
   ASSERT_NE(allow, std::string::npos) << prefs;
   EXPECT_LT(port, protocol);
   EXPECT_LT(protocol, allow);

   // A 640 x 480 window showing the background bitmap.
   FileStream shot;
   // The screenshot path is relative to the launcher's working directory, which run() set to the
   // install folder.
   ASSERT_TRUE(shot.open((install / "screenshots/shot.png").string().c_str(), FileStream::AccessRead));
   GBitmap picture;
   ASSERT_TRUE(picture.readPNG(shot));
   EXPECT_EQ(picture.getWidth(), 640u);
   EXPECT_EQ(picture.getHeight(), 480u);
   ColorI colour;
   // The centre and two off-centre points, so a picture that is only partly drawn or scaled would
   // differ at one of them.
   for (const Point2I& at : {Point2I(320, 240), Point2I(600, 440), Point2I(20, 300)})
   {
      ASSERT_TRUE(picture.getColor(U32(at.x), U32(at.y), colour));
      EXPECT_EQ(colour.red, BackgroundColour.red) << at.x << "," << at.y;
      EXPECT_EQ(colour.green, BackgroundColour.green) << at.x << "," << at.y;
      EXPECT_EQ(colour.blue, BackgroundColour.blue) << at.x << "," << at.y;
   }
}

// The launcher makes its profiler at start: once switched on, a dump lists
// the main loop and its six steps.
TEST_F(LauncherRunTest, ProfilerDumpListsTheMainLoop)
{
   // The profiler is switched on while the script loads. The dump follows 500 ms later, and quit
   // 300 ms after that, which gives the main loop time to run its steps.
   writeFileText(install / "data/checkNetwork.cs",
             "function resetCanvas() {}\n"
             "function onExit() {}\n"
             "function CheckNetwork_tryAgain() {}\n"
             "function fixtureDump() { profilerDump(); schedule(300, 0, quit); }\n"
             "profilerEnable(1);\n"
             "schedule(500, 0, fixtureDump);\n");
   std::string output;
   ASSERT_EQ(run("", output), 0) << output;
   // Seven names are looked for: the main loop itself and its six steps. Each one missing is
   // reported on its own, with the whole output.
   for (const char* block : {"MainLoop", "JournalMain", "NetProcessMain", "PlatformProcessMain",
                             "TelconsoleProcessMain", "TelDebuggerProcessMain", "TimeManagerProcessMain"})
      EXPECT_NE(output.find(block), std::string::npos) << block << "\n" << output;
}

// The network-check script deletes the progress text the launcher keeps,
// then starts the check again: the page comes without it, the script runs
// again and the launcher ends normally.
TEST_F(LauncherRunTest, ScriptDeletesTheProgressTextAndTriesAgain)
{
   // Trace of the run. On the first tryAgain the tries count becomes 1, progressText is deleted
   // and its absence is echoed. fixtureNext then calls CheckNetwork_retryAgain, which is expected
   // to bring a second tryAgain. The count becomes 2, and fixtureNext now echoes the count and the
   // title, then quits.
   writeFileText(install / "data/checkNetwork.cs",
                 "function resetCanvas() {}\n"
                 "function onExit() {}\n"
                 "function CheckNetwork_tryAgain()\n"
                 "{\n"
                 "   $fixtureTries++;\n"
                 "   if ($fixtureTries == 1)\n"
                 "   {\n"
                 "      progressText.delete();\n"
                 "      echo(\"fixture: progressText is an object: \" @ isObject(progressText));\n"
                 "   }\n"
                 "   schedule(200, 0, fixtureNext);\n"
                 "}\n"
                 "function fixtureNext()\n"
                 "{\n"
                 "   if ($fixtureTries == 1)\n"
                 "      return CheckNetwork_retryAgain();\n"
                 "   echo(\"fixture: tries \" @ $fixtureTries @ \", title \" @ dialogTitle.getText());\n"
                 "   quit();\n"
                 "}\n");
   std::string output;
   ASSERT_EQ(run("", output), 0) << output;
   EXPECT_NE(output.find("fixture: progressText is an object: 0"), std::string::npos) << output;
   EXPECT_NE(output.find("fixture: tries 2, title <font:Arial:20><color:30ECF7>Checking Network Connection"),
             std::string::npos)
       << output;
   EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
   // "Invalid read" is how a memory checker given in KG_TEST_PROGRAM_WRAPPER reports a use of
   // freed memory.
   EXPECT_EQ(output.find("Invalid read"), std::string::npos) << output;
}

TEST_F(LauncherRunTest, SecondLauncherIsRefused)
{
   writeFileText(install / "data/checkNetwork.cs", "echo(\"fixture: must not run\");\n");
   // The lock is taken in the same runtime folder the launcher is pointed at through
   // XDG_RUNTIME_DIR, under the launcher's name. The launcher should therefore find it held.
   ASSERT_TRUE(Platform::ensureSingleInstanceAt((runtime / "DrovikTestLauncher").string().c_str()));
   std::string output;
   const int code = run("", output);
   Platform::releaseSingleInstance();
   // Exit code 1 together with both message lines, and no output from the script, shows the
   // launcher stopped before it loaded any script.
   EXPECT_EQ(code, 1) << output;
   EXPECT_NE(output.find("Kestrova Games Launcher Already Running!"), std::string::npos) << output;
   EXPECT_NE(output.find("Only one instance can be running at one time."), std::string::npos) << output;
   EXPECT_EQ(output.find("fixture: must not run"), std::string::npos) << output;
}

// Each echoed line gives three numbers for one page: the title's top, the title's height, and the
// body's top.
TEST_F(LauncherRunTest, WrappedDialogTitlePushesTheBodyDown)
{
   // Each line: the title's top and height, then the body's top.
   writeFileText(install / "data/checkNetwork.cs",
             "function resetCanvas() {}\n"
             "function onExit() {}\n"
             "function CheckNetwork_tryAgain() { schedule(200, 0, fixturePages); }\n"
             "function fixtureReport(%page)\n"
             "{\n"
             "   showDialogPage(%page);\n"
             "   echo(%page @ \": \" @ getWord(dialogTitle.getPosition(), 1) SPC "
             "getWord(dialogTitle.getExtent(), 1)\n"
             "        SPC getWord(dialogText.getPosition(), 1));\n"
             "}\n"
             "function fixturePages()\n"
             "{\n"
             "   fixtureReport(\"DIALOG_WRONGUSERNAME\");\n"
             "   fixtureReport(\"DIALOG_NOPASSWORD\");\n"
             "   quit();\n"
             "}\n");
   std::string output;
   ASSERT_EQ(run("", output), 0) << output;
   // Looks for "page: " and reads the three integers after it. The values stay -1 when the line is
   // missing, so every expectation below fails and prints the output.
   auto numbers = [&](const std::string& page)
   {
      std::vector<S32> values(3, -1);
      const size_t at = output.find(page + ": ");
      if (at != std::string::npos)
         std::sscanf(output.c_str() + at + page.size() + 2, "%d %d %d", &values[0], &values[1], &values[2]);
      return values;
   };
   // "Invalid Username or Password" takes two lines: the body starts below them.
   const std::vector<S32> wrapped = numbers("DIALOG_WRONGUSERNAME");
   // The wrapped title needs more than 30 of height, and the body must begin at or below the
   // title's bottom, which is its top plus its height.
   EXPECT_EQ(wrapped[0], 202) << output;
   EXPECT_GT(wrapped[1], 30) << output;
   EXPECT_GE(wrapped[2], wrapped[0] + wrapped[1]) << output;
   // A one-line title leaves the body where the screen puts it.
   const std::vector<S32> oneLine = numbers("DIALOG_NOPASSWORD");
   // A title that fits on one line is at most 24 high, and the body stays at its fixed top of 229.
   EXPECT_LE(oneLine[1], 24) << output;
   EXPECT_EQ(oneLine[2], 229) << output;
}

TEST_F(LauncherRunTest, BundledScriptsAgainstTheStandInService)
{
   // The stand-in, started here and stopped by its process id.
   const fs::path service = source / "demo/launcher/service";
   const fs::path portFile = fs::path(folder.path()) / "port";
   const fs::path pidFile = fs::path(folder.path()) / "service.pid";
   // The shell starts the service in the background and writes its process id ($!) to a file. Its
   // standard output is discarded and its standard error goes to service.log. system() returns
   // once the shell has started the service, so it gives 0 even when the service later fails.
   const std::string start = "python3 '" + (service / "webService.py").string() + "' --accounts '" +
                             (service / "accounts.txt").string() + "' --port-file '" + portFile.string() +
                             "' > /dev/null 2> '" + (fs::path(folder.path()) / "service.log").string() +
                             "' & echo $! > '" + pidFile.string() + "'";
   ASSERT_EQ(std::system(start.c_str()), 0);
   // Waits at most 200 × 50 ms, that is 10 seconds, for the service to write the port it listens
   // on.
   for (S32 i = 0; i < 200 && !fs::exists(portFile); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
   const std::string port = readFileText(portFile);
   const std::string pid = readFileText(pidFile);
   // Stopped however the test ends.
   struct StopService
   {
      std::string pid;
      ~StopService()
      {
         if (!pid.empty()) std::system(("kill " + pid.substr(0, pid.find('\n'))).c_str());
      }
   } stopService{pid};
   ASSERT_FALSE(port.empty()) << "the stand-in did not start";

   struct Case
   {
      const char* name;
      std::string login;
      const char* password;
      const char* expected;
   };
   // A null password means the case has no password to look for. The first case passes -username
   // with no value after it.
   const Case cases[] = {
       {"no user name", "-username", nullptr, "Outcome: <font:Arial:20><color:30ECF7>No Username Provided!"},
       {"wrong password", "-username demo -password wrong-pw-4711", "wrong-pw-4711",
        "Outcome: <font:Arial:20><color:30ECF7>Invalid Username or Password"},
       {"inactive account", "-username sleepy -password sleepy-demo", "sleepy-demo",
        "Outcome: <font:Arial:20><color:30ECF7>Inactive Account"},
       {"good login", "-username demo -password kestrova-demo", "kestrova-demo",
        "Value Returned from Database: rsync://127.0.0.1/kestrova^1410"},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Every case starts from a fresh copy of the bundled data and an empty documents folder, so
      // no log, preference or login carries over from the case before.
      fs::remove_all(install);
      fs::remove_all(documents);
      fs::create_directories(install);
      fs::copy(source / "demo/launcher/data", install / "data", fs::copy_options::recursive);
      // Every .dso file copied from the demo data is removed. Only the copied script text, with
      // the driver appended below it, is left.
      for (const auto& entry : fs::recursive_directory_iterator(install))
         if (entry.path().extension() == ".dso") fs::remove(entry.path());
      {
         // Append mode keeps the bundled checkNetwork.cs and adds the driver at its end. The inner
         // braces close the stream, so the text is on disk before the launcher runs.
         std::ofstream driver(install / "data/checkNetwork.cs", std::ios::app);
         driver << LoginDriver;
      }
      std::string output;
      const int code =
          run("-webserver 127.0.0.1:http:" + port.substr(0, port.find('\n')) + " " + c.login, output);
      EXPECT_EQ(code, 0) << output;
      EXPECT_NE(output.find(c.expected), std::string::npos) << output;
      EXPECT_NE(output.find("Network check passed."), std::string::npos) << output;
      const std::string log = readFileText(saveFolder() / "patcher.log");
      EXPECT_FALSE(log.empty());
      // A case with a password checks that it appears neither in patcher.log nor in the console
      // output.
      if (c.password)
      {
         EXPECT_EQ(log.find(c.password), std::string::npos) << log;
         EXPECT_EQ(output.find(c.password), std::string::npos) << output;
      }
   }
   // The good login also left its picture, with the title line's first
   // letter (from x 3) clear of the cursor: left of it only the dark bar.
   FileStream shot;
   // The install folder still holds what the last case, the good login, left behind, so its
   // screenshot is the one read here.
   ASSERT_TRUE(
       shot.open((install / "screenshots/launcherScreen.png").string().c_str(), FileStream::AccessRead));
   GBitmap picture;
   ASSERT_TRUE(picture.readPNG(shot));
   S32 bright = 0;
   ColorI colour;
   // Checks columns 0 to 2 on rows 2 to 15, which is 42 pixels. A pixel counts as bright when its
   // three channels add up to more than 300.
   for (U32 y = 2; y < 16; ++y)
      for (U32 x = 0; x < 3; ++x)
         if (picture.getColor(x, y, colour) && colour.red + colour.green + colour.blue > 300) bright++;
   EXPECT_EQ(bright, 0);
   // The service must still be alive at this point. If it ended on its own during the cases, the
   // test fails and prints its error log.
   EXPECT_TRUE(LauncherServices::isRunning(pid.substr(0, pid.find('\n'))))
       << "the stand-in ended before the test stopped it\n"
       << readFileText(fs::path(folder.path()) / "service.log");
}
