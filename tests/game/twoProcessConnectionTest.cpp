// Two game programs on 127.0.0.1: a headless server and a client that
// connects over UDP, leaves with a reason, is refused by the server's
// script, connects again and is dropped by the server with a reason
// (scripts in twoProcess/).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/fileStream.h"
#include "core/zipTestArchive.h"
#include "dgl/gBitmap.h"
#include "math/mRect.h"
#include "sim/udpTestPeer.h"

namespace
{
std::string fileText(const std::filesystem::path& path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream text;
   text << in.rdbuf();
   return text.str();
}

// Lines matching the patterns appear in this order (others may come
// between them).
::testing::AssertionResult inOrder(const std::string& log, const std::vector<std::string>& patterns)
{
   std::istringstream lines(log);
   std::string line;
   size_t next = 0;
   while (next < patterns.size() && std::getline(lines, line))
      if (std::regex_match(line, std::regex(patterns[next]))) next++;
   if (next == patterns.size()) return ::testing::AssertionSuccess();
   return ::testing::AssertionFailure() << "missing or out of order: \"" << patterns[next] << "\"\n" << log;
}
// Shell words that wait until the server's log in work says it listens, or
// the server has ended: however long a loaded machine takes to start it (its
// program limit bounds the wait).
std::string waitForServer(const std::filesystem::path& work)
{
   return "until grep -q -- '--- server ready ---' '" + (work / "server.log").string() + "' 2>/dev/null || [ -e '" +
          (work / "server.status").string() + "' ]; do sleep 0.1; done; ";
}
// Shell words that run command (a program started by runCommand, with its
// output redirected) in the background as name: its process id goes into
// <name>.pid in work and, once it ends, its exit status into <name>.status.
// A program that fails ends its partner (partner.pid), which would
// otherwise wait for a peer that is gone until its own limit.
std::string runInBackground(const std::filesystem::path& work, const std::string& name, const std::string& command,
                            const std::string& partner)
{
   const std::string pid = "'" + (work / (name + ".pid")).string() + "'";
   const std::string other = "'" + (work / (partner + ".pid")).string() + "'";
   return "{ " + command + " & echo $! > " + pid + "; wait $!; status=$?; echo $status > '" +
          (work / (name + ".status")).string() + "'; if [ $status != 0 ] && [ -e " + other + " ]; then kill $(cat " +
          other + ") 2>/dev/null; fi; } & ";
}
// What the shell runs after a program ends: its exit status goes into
// <name>.status in work.
std::string recordStatus(const std::filesystem::path& work, const std::string& name)
{
   return "; echo $? > '" + (work / (name + ".status")).string() + "'";
}
// Every named program of a run in work ended with 0. A sanitizer report ends
// its program with another status (they are fatal in the sanitizer build),
// so one in any program fails the test here; <name>.log is shown with it.
::testing::AssertionResult endedWell(const std::filesystem::path& work, const std::vector<std::string>& names)
{
   for (const std::string& name : names)
   {
      std::string status = fileText(work / (name + ".status"));
      if (!status.empty() && status.back() == '\n') status.pop_back();
      if (status != "0")
         return ::testing::AssertionFailure()
                << "the " << name << " program " << (status.empty() ? "left no exit status" : "exited with " + status)
                << "\n" << fileText(work / (name + ".log"));
   }
   return ::testing::AssertionSuccess();
}
// The shell words that start program under its limit; the words in
// KG_TEST_PROGRAM_WRAPPER, when set, go before it (a memory checker run on
// every program a test starts). The programs wait for each other's events,
// never for a span of real time; the limit only ends a program that hangs:
// 300 s, or the seconds in KG_TEST_PROGRAM_TIMEOUT for a slower machine.
std::string runCommand(const std::filesystem::path& program)
{
   const char* wrapper = std::getenv("KG_TEST_PROGRAM_WRAPPER");
   const char* limit = std::getenv("KG_TEST_PROGRAM_TIMEOUT");
   return "timeout " + std::string(limit && *limit ? limit : "300") + " " + std::string(wrapper ? wrapper : "") +
          " '" + program.string() + "' ";
}
// Runs a server and a client program: the server in serverFolder with
// serverArguments (after the program), in the background, and once it
// listens the client in clientFolder with clientArguments; their output goes
// to server.log and client.log in work, their exit statuses to server.status
// and client.status. Each has a runtime folder of its own (the
// single-instance lock of a window lives there). environment: more variables
// for both, "NAME=value " each.
::testing::AssertionResult runPair(const std::filesystem::path& program, const std::filesystem::path& work,
                                   const std::filesystem::path& serverFolder, const std::string& serverArguments,
                                   const std::filesystem::path& clientFolder, const std::string& clientArguments,
                                   const std::string& environment = "")
{
   const std::string run = runCommand(program);
   const auto env = [&](const char* runtimeName, const std::filesystem::path& folder)
   {
      const std::filesystem::path runtime = work / runtimeName;
      std::filesystem::create_directories(runtime);
      std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
      return "cd '" + folder.string() + "' && export " + environment + "XDG_RUNTIME_DIR='" + runtime.string() +
             "' && ";
   };
   const std::string command =
       "(" + env("run", serverFolder) +
       runInBackground(work, "server", run + serverArguments + " > '" + (work / "server.log").string() + "' 2>&1",
                       "client") +
       waitForServer(work) + env("runClient", clientFolder) +
       runInBackground(work, "client", run + clientArguments + " > '" + (work / "client.log").string() + "' 2>&1",
                       "server") +
       "wait)";
   std::system(command.c_str());
   return endedWell(work, {"server", "client"});
}
// Starts the server script with a port the system has just found free and,
// once it listens, the client script against that port, both in work. A
// clash with another run's port shows as a server that cannot bind.
::testing::AssertionResult runServerAndClient(const std::filesystem::path& program, const std::filesystem::path& work,
                                              const std::string& serverScript, const std::string& clientScript,
                                              const std::string& environment = "")
{
   const std::string port = std::to_string(UdpPeer().port());
   return runPair(program, work, work, serverScript + " " + port, work, clientScript + " " + port, environment);
}
} // namespace

TEST(TwoProcessConnectionTest, ClientAndServerTalkOverUdp)
{
   const std::filesystem::path program = std::filesystem::current_path().parent_path() / "KestrovaGames";
   const char* source = std::getenv("KG_TEST_SOURCE_DIR");
   if (!source || !std::filesystem::exists(program))
      GTEST_SKIP() << "needs the game program next to the tests and KG_TEST_SOURCE_DIR";

   ZipTest::TempFolder folder;
   const std::filesystem::path work(folder.path());
   for (const char* script : {"server.cs", "client.cs"})
      std::filesystem::copy(std::filesystem::path(source) / "tests/game/twoProcess" / script, work / script);
   ASSERT_TRUE(runServerAndClient(program, work, "server.cs", "client.cs"));

   const std::string server = fileText(work / "server.log");
   const std::string client = fileText(work / "client.log");
   EXPECT_TRUE(inOrder(server, {"onConnect alpha beta", "Client [0-9]+ disconnected\\.", "onDrop bye",
                                "request deny beta", "onConnect gamma beta", "onDrop kicked by the server"}));
   EXPECT_TRUE(
       inOrder(client, {"Connection established [0-9]+", "accepted 1", "rejected Go away", "accepted 2",
                        "Connection with server lost\\.", "dropped kicked by the server"}));
   EXPECT_EQ(server.find("gave up"), std::string::npos);
   EXPECT_EQ(client.find("gave up"), std::string::npos);
}

namespace
{
// Copies the named scripts of twoProcess/ into folder, with the connection
// handlers every client script executes.
void copyScripts(const std::filesystem::path& folder, std::vector<std::string> scripts)
{
   std::filesystem::create_directories(folder);
   scripts.push_back("clientGivesUp.cs");
   for (const std::string& script : scripts)
      std::filesystem::copy(std::filesystem::path(std::getenv("KG_TEST_SOURCE_DIR")) / "tests/game/twoProcess" / script,
                            folder / script, std::filesystem::copy_options::skip_existing);
}

// A tenth of a second of silence as a 16-bit mono RIFF file.
void writeSilence(const std::filesystem::path& path)
{
   std::filesystem::create_directories(path.parent_path());
   const uint32_t samples = 2205;
   std::vector<uint8_t> bytes;
   auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(v >> (8 * i))); };
   auto put16 = [&](uint16_t v) { bytes.push_back(uint8_t(v)); bytes.push_back(uint8_t(v >> 8)); };
   bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
   put32(36 + samples * 2);
   bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
   put32(16);
   put16(1);
   put16(1);
   put32(22050);
   put32(44100);
   put16(2);
   put16(16);
   bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
   put32(samples * 2);
   bytes.resize(bytes.size() + samples * 2, 0);
   std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
} // namespace

TEST(TwoProcessConnectionTest, DataBlocksFetchTheFilesTheirPreloadMisses)
{
   const std::filesystem::path program = std::filesystem::current_path().parent_path() / "KestrovaGames";
   if (!std::getenv("KG_TEST_SOURCE_DIR") || !std::filesystem::exists(program))
      GTEST_SKIP() << "needs the game program next to the tests and KG_TEST_SOURCE_DIR";

   // The server's log and the client's, with the extra argument both
   // programs take; both must end well.
   auto session = [&](const std::string& mode, std::string& server, std::string& client) {
      ZipTest::TempFolder folder;
      const std::filesystem::path work(folder.path());
      copyScripts(work / "server", {"dataServer.cs"});
      copyScripts(work / "client", {"dataClient.cs"});
      writeSilence(work / "server" / "sounds" / "beep.wav");
      const std::string port = std::to_string(UdpPeer().port());
      EXPECT_TRUE(runPair(program, work, work / "server", "dataServer.cs " + port + " " + mode, work / "client",
                          "dataClient.cs " + port + " " + mode))
          << mode;
      server = fileText(work / "server.log");
      client = fileText(work / "client.log");
   };

   std::string server, client;
   session("whole", server, client);
   EXPECT_TRUE(inOrder(server, {"data blocks done 7", "onDrop done"}));
   EXPECT_TRUE(inOrder(client, {"sound here before: 0", "received 0 of 2", "received 1 of 2",
                                "Sending request for file sounds/beep\\.wav.*", "finish all blocks loaded",
                                "sound here after: 1", "profile AudioProfile sounds/beep\\.wav"}));
   EXPECT_EQ(client.find("gave up"), std::string::npos) << client;
   EXPECT_EQ(client.find("connection error"), std::string::npos) << client;

   // A file the server lacks too: nothing new arrives and the preload's
   // failure ends the connection.
   session("broken", server, client);
   EXPECT_TRUE(inOrder(client, {"received 2 of 3", "Sending request for file sounds/none\\.wav.*",
                                "connection error .+"}));
   EXPECT_EQ(client.find("finish"), std::string::npos) << client;
   EXPECT_EQ(server.find("data blocks done"), std::string::npos) << server;

   // A client that leaves from the callback of the first piece of the file:
   // it lives on, and the server sees an ordinary end.
   session("leave", server, client);
   EXPECT_TRUE(inOrder(client, {"Sending request for file sounds/beep\\.wav.*", "chunk [0-9]+ of 4454",
                                "connection gone 1"}));
   EXPECT_EQ(client.find("finish"), std::string::npos) << client;
   EXPECT_EQ(client.find("gave up"), std::string::npos) << client;
   EXPECT_TRUE(inOrder(server, {"onDrop left while loading"}));
}

TEST(TwoProcessConnectionTest, DemoRecordedByOneProgramPlaysInAnother)
{
   const std::filesystem::path program = std::filesystem::current_path().parent_path() / "KestrovaGames";
   if (!std::getenv("KG_TEST_SOURCE_DIR") || !std::filesystem::exists(program))
      GTEST_SKIP() << "needs the game program next to the tests and KG_TEST_SOURCE_DIR";

   ZipTest::TempFolder folder;
   const std::filesystem::path work(folder.path());
   copyScripts(work, {"demoRecord.cs", "demoPlay.cs"});
   const std::filesystem::path runtime = work / "run";
   std::filesystem::create_directories(runtime);
   std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
   const std::string env = "export XDG_RUNTIME_DIR='" + runtime.string() + "' && ";
   const std::string run = runCommand(program);
   const std::string command = "cd '" + work.string() + "' && " + env + run + "demoRecord.cs > record.log 2>&1" +
                               recordStatus(work, "record") + "; " + run + "demoPlay.cs > play.log 2>&1" +
                               recordStatus(work, "play");
   std::system(command.c_str());
   ASSERT_TRUE(endedWell(work, {"record", "play"}));

   const std::string record = fileText(work / "record.log");
   const std::string play = fileText(work / "play.log");
   EXPECT_TRUE(inOrder(record, {"connect ", "recording 1", "recording 0"})) << record;
   EXPECT_TRUE(inOrder(play, {"plays 1", "playing 1", "mission missions/recorded\\.mis", "fields 7 42",
                              "description AudioDescription", "playback complete",
                              "Unable to open demo file nothing\\.dem\\.", "missing plays 0",
                              "missing connection left 0"}));
   EXPECT_EQ(play.find("gave up"), std::string::npos) << play;
}

TEST(TwoProcessConnectionTest, ControlObjectReachesTheClientWhateverItsChecksum)
{
   const std::filesystem::path program = std::filesystem::current_path().parent_path() / "KestrovaGames";
   if (!std::getenv("KG_TEST_SOURCE_DIR") || !std::filesystem::exists(program))
      GTEST_SKIP() << "needs the game program next to the tests and KG_TEST_SOURCE_DIR";

   ZipTest::TempFolder folder;
   const std::filesystem::path work(folder.path());
   copyScripts(work, {"controlServer.cs", "controlClient.cs"});

   ASSERT_TRUE(runServerAndClient(program, work, "controlServer.cs", "controlClient.cs"));

   const std::string server = fileText(work / "server.log");
   const std::string client = fileText(work / "client.log");
   // Neither object is in a scene, so the control object's view holds only
   // itself: one ghost before and after the switch.
   EXPECT_TRUE(inOrder(client, {"control is eye: 1", "ghosts 1", "control is other: 1", "ghosts 1"})) << client;
   EXPECT_TRUE(inOrder(server, {"onDrop done"})) << server;
   EXPECT_EQ(client.find("gave up"), std::string::npos) << client;
   EXPECT_EQ(client.find("connection error"), std::string::npos) << client;
}

namespace
{
// A square PNG of one colour in the work folder.
void writeSquare(const std::filesystem::path& path, U32 side, const ColorI& colour)
{
   GBitmap bitmap(side, side, false, GBitmap::RGBA);
   for (U32 y = 0; y < side; y++)
      for (U32 x = 0; x < side; x++)
         bitmap.setColor(x, y, colour);
   FileStream out;
   ASSERT_TRUE(out.open(path.string().c_str(), FileStream::AccessWrite));
   ASSERT_TRUE(bitmap.writePNG(out));
}

bool readPicture(const std::filesystem::path& path, GBitmap& picture)
{
   FileStream in;
   return in.open(path.string().c_str(), FileStream::AccessRead) && picture.readPNG(in);
}

S32 countWhere(const GBitmap& picture, const RectI& area, bool (*match)(const ColorI&))
{
   S32 count = 0;
   ColorI colour;
   for (S32 y = area.point.y; y < area.point.y + area.extent.y; y++)
      for (S32 x = area.point.x; x < area.point.x + area.extent.x; x++)
         count += picture.getColor(U32(x), U32(y), colour) && match(colour);
   return count;
}
} // namespace

// A server with a client of its own and a second client over UDP: a shot
// that explodes before either has its ghost shows on both, each controls
// the camera that follows its hero, both hold what their HUDs draw from,
// and both draw the same HUDs off screen: the sights of a crosshair control
// in a corner at the screen's centre, and the mini-map that woke before the
// terrain arrived.
TEST(TwoProcessConnectionTest, SecondClientSeesWhatTheLocalOneSees)
{
   const std::filesystem::path program = std::filesystem::current_path().parent_path() / "KestrovaGames";
   if (!std::getenv("KG_TEST_SOURCE_DIR") || !std::filesystem::exists(program))
      GTEST_SKIP() << "needs the game program next to the tests and KG_TEST_SOURCE_DIR";

   ZipTest::TempFolder folder;
   const std::filesystem::path work(folder.path());
   copyScripts(work, {"playServer.cs", "playClient.cs", "playCheck.cs"});
   // The terrain's one material, which every client loads, and the sights.
   std::filesystem::create_directories(work / "play");
   std::filesystem::copy_file(std::filesystem::path(std::getenv("KG_TEST_SOURCE_DIR")) / "demo/art/scene/grass.png",
                              work / "play" / "grass.png");
   writeSquare(work / "play/turret.png", 20, ColorI(255, 0, 0, 255));
   writeSquare(work / "play/cross.png", 6, ColorI(0, 0, 255, 255));

   ASSERT_TRUE(runServerAndClient(program, work, "playServer.cs", "playClient.cs", "SDL_VIDEODRIVER=offscreen "));

   const std::string server = fileText(work / "server.log");
   const std::string client = fileText(work / "client.log");
   EXPECT_TRUE(inOrder(server, {"server explode"})) << server;
   for (const auto& [log, side] : {std::pair{&server, "local"}, std::pair{&client, "remote"}})
      EXPECT_TRUE(inOrder(*log, {std::string(side) + " explosions 1", std::string(side) + " control is camera 1",
                                 std::string(side) + " control class AdvancedCamera",
                                 std::string(side) + " markers linked 1",
                                 std::string(side) + " terrain 1 area 1"}))
          << *log;
   EXPECT_EQ(server.find("gave up"), std::string::npos) << server;
   EXPECT_EQ(client.find("gave up"), std::string::npos) << client;
   EXPECT_EQ(client.find("connection error"), std::string::npos) << client;

   // The HUDs on a 480 x 360 screen: the sights at the centre, nothing
   // where the crosshair control itself sits.
   GBitmap local, remote;
   ASSERT_TRUE(readPicture(work / "local.png", local)) << server;
   ASSERT_TRUE(readPicture(work / "remote.png", remote)) << client;
   ASSERT_EQ(local.getWidth(), 480u);
   ASSERT_EQ(remote.getWidth(), 480u);
   const RectI sights(230, 170, 20, 20), corner(10, 10, 32, 32);
   const auto red = [](const ColorI& c) { return c.red > 200 && c.green < 50 && c.blue < 50; };
   const auto blue = [](const ColorI& c) { return c.blue > 200 && c.red < 50 && c.green < 50; };
   // The mini-map in the bottom right corner shows the grass-covered hills:
   // its sections are rendered once the control camera is there, which
   // comes after the terrain's ghost.
   const RectI map(370, 250, 100, 100);
   const auto grass = [](const ColorI& c) { return c.green > 30 && c.green > c.red + 20 && c.green > c.blue + 20; };
   for (const auto& [picture, side] : {std::pair{&local, "local"}, std::pair{&remote, "remote"}})
   {
      SCOPED_TRACE(side);
      EXPECT_EQ(countWhere(*picture, sights, blue), 36);
      EXPECT_EQ(countWhere(*picture, sights, red), 400 - 36);
      EXPECT_EQ(countWhere(*picture, corner, red) + countWhere(*picture, corner, blue), 0);
      EXPECT_GT(countWhere(*picture, map, grass), 100 * 100 * 9 / 10);
   }
   // The same screen on both clients, the mini-map's corner included.
   S32 differ = 0;
   ColorI a, b;
   for (S32 y = 0; y < 360; y++)
      for (S32 x = 0; x < 480; x++)
         if (local.getColor(U32(x), U32(y), a) && remote.getColor(U32(x), U32(y), b) &&
             (std::abs(a.red - b.red) > 8 || std::abs(a.green - b.green) > 8 || std::abs(a.blue - b.blue) > 8))
            differ++;
   EXPECT_LT(differ, 200) << "pixels that differ between the two clients' screens";
}

namespace
{
// The lines of log that start with prefix, without it, sorted.
std::multiset<std::string> linesAfter(const std::string& log, const std::string& prefix)
{
   std::multiset<std::string> found;
   std::istringstream lines(log);
   std::string line;
   while (std::getline(lines, line))
      if (line.rfind(prefix, 0) == 0) found.insert(line.substr(prefix.size()));
   return found;
}
} // namespace

// The server saves its mission, deletes it and executes the file again,
// first while the client is still loading the ghost-always list, then once
// it holds its ghosts: each time the client ends up with one ghost per
// server object, of the same class, place and data block.
TEST(TwoProcessConnectionTest, ReloadedMissionReachesTheClientAgain)
{
   const std::filesystem::path program = std::filesystem::current_path().parent_path() / "KestrovaGames";
   const char* source = std::getenv("KG_TEST_SOURCE_DIR");
   if (!source || !std::filesystem::exists(program))
      GTEST_SKIP() << "needs the game program next to the tests and KG_TEST_SOURCE_DIR";

   ZipTest::TempFolder folder;
   const std::filesystem::path work(folder.path());
   copyScripts(work, {"reloadServer.cs", "reloadClient.cs", "reloadDescribe.cs"});
   std::filesystem::create_directories(work / "world");
   const std::filesystem::path files = std::filesystem::path(source) / "tests/scripts/world.files/world";
   for (const char* name : {"box.dts", "cubeSkin.png", "grass.png", "water.png"})
      std::filesystem::copy_file(files / name, work / "world" / name);

   ASSERT_TRUE(runServerAndClient(program, work, "reloadServer.cs", "reloadClient.cs"));

   const std::string server = fileText(work / "server.log");
   const std::string client = fileText(work / "client.log");
   for (const char* phase : {"loading", "playing"})
   {
      const std::multiset<std::string> objects = linesAfter(server, std::string(phase) + " object ");
      EXPECT_EQ(objects.size(), 8u) << phase << "\n" << server;
      EXPECT_EQ(linesAfter(client, std::string(phase) + " ghost "), objects) << phase << "\n" << client;
   }
   EXPECT_TRUE(inOrder(server, {"onDrop done"})) << server;
   EXPECT_EQ(client.find("gave up"), std::string::npos) << client;
   EXPECT_EQ(client.find("connection error"), std::string::npos) << client;
}

// A block deleted while an object stands on it, and a block of the same
// name declared after it: a client joining afterwards is sent the old block
// under its old id (the new one has another) and its copy of the object
// runs on it.
TEST(TwoProcessConnectionTest, ABlockDeletedInUseReachesAClientJoiningLater)
{
   const std::filesystem::path program = std::filesystem::current_path().parent_path() / "KestrovaGames";
   const char* source = std::getenv("KG_TEST_SOURCE_DIR");
   if (!source || !std::filesystem::exists(program))
      GTEST_SKIP() << "needs the game program next to the tests and KG_TEST_SOURCE_DIR";

   ZipTest::TempFolder folder;
   const std::filesystem::path work(folder.path());
   copyScripts(work, {"heldServer.cs", "heldClient.cs"});
   std::filesystem::create_directories(work / "world");
   std::filesystem::copy_file(std::filesystem::path(source) / "tests/scripts/world.files/world/box.dts",
                              work / "world" / "box.dts");

   ASSERT_TRUE(runServerAndClient(program, work, "heldServer.cs", "heldClient.cs"));

   const std::string server = fileText(work / "server.log");
   const std::string client = fileText(work / "client.log");
   std::smatch old;
   ASSERT_TRUE(std::regex_search(
       server, old, std::regex("server old block (\\d+) found 0 new block 1 crate block (\\d+)")))
       << server;
   EXPECT_EQ(old[1], old[2]);
   EXPECT_TRUE(inOrder(client, {"client crate block " + old[1].str() + " StaticShapeData"})) << client;
   EXPECT_TRUE(inOrder(server, {"onDrop done"})) << server;
   EXPECT_EQ(client.find("connection error"), std::string::npos) << client;
}

// A player nobody steers and an idle AI player, drawn by a second client
// over UDP: for 10 s of the client's game time their ghosts stay where the
// server holds them (a ghost replays the last move it was sent, which must
// be no motion).
TEST(TwoProcessConnectionTest, IdlePlayersStayPutOnAnotherClientsScreen)
{
   const std::filesystem::path program = std::filesystem::current_path().parent_path() / "KestrovaGames";
   if (!std::getenv("KG_TEST_SOURCE_DIR") || !std::filesystem::exists(program))
      GTEST_SKIP() << "needs the game program next to the tests and KG_TEST_SOURCE_DIR";

   ZipTest::TempFolder folder;
   const std::filesystem::path work(folder.path());
   copyScripts(work, {"idleServer.cs", "idleClient.cs"});
   const std::filesystem::path source(std::getenv("KG_TEST_SOURCE_DIR"));
   std::filesystem::create_directories(work / "idle");
   std::filesystem::copy_file(source / "demo/art/scene/grass.png", work / "idle" / "grass.png");
   for (const char* file : {"box.dts", "cubeSkin.png"})
      std::filesystem::copy_file(source / "tests/scripts/world.files/world" / file, work / "idle" / file);

   ASSERT_TRUE(runServerAndClient(program, work, "idleServer.cs", "idleClient.cs"));

   const std::string server = fileText(work / "server.log");
   const std::string client = fileText(work / "client.log");
   ASSERT_TRUE(inOrder(client, {"watching 1 1", "samples (10[0-9]|1[1-9][0-9])", "still off .*", "idle off .*"}))
       << client;
   EXPECT_TRUE(inOrder(server, {"server still .* idle .*", "onDrop done"})) << server;
   for (const char* who : {"still", "idle"})
   {
      std::smatch found;
      ASSERT_TRUE(std::regex_search(client, found, std::regex(std::string(who) + " off ([-0-9.e]+)"))) << client;
      EXPECT_LT(std::stod(found[1].str()), 0.01) << who << "\n" << client;
   }
   EXPECT_EQ(client.find("gave up"), std::string::npos) << client;
   EXPECT_EQ(client.find("connection error"), std::string::npos) << client;
}
