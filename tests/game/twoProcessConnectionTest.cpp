// Two game programs on 127.0.0.1: a headless server and a client that
// connects over UDP, leaves with a reason, is refused by the server's
// script, connects again and is dropped by the server with a reason
// (scripts in twoProcess/).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/zipTestArchive.h"

namespace
{
std::string readText(const std::filesystem::path& path)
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
   const std::filesystem::path runtime = work / "run";
   std::filesystem::create_directories(runtime);
   std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

   // A port of the dynamic range; a clash with another run shows as a
   // server that cannot bind.
   std::random_device random;
   const std::string port = std::to_string(40000 + random() % 20000);
   const std::string run = "timeout 90 '" + program.string() + "' ";
   const std::string command = "cd '" + work.string() + "' && export XDG_RUNTIME_DIR='" + runtime.string() +
                               "' && " + run + "server.cs " + port +
                               " > server.log 2>&1 & server=$!; sleep 1; cd '" + work.string() +
                               "' && XDG_RUNTIME_DIR='" + runtime.string() + "' " + run + "client.cs " +
                               port + " > client.log 2>&1; wait $server";
   ASSERT_EQ(std::system(command.c_str()), 0);

   const std::string server = readText(work / "server.log");
   const std::string client = readText(work / "client.log");
   EXPECT_TRUE(inOrder(server, {"onConnect alpha beta", "Client [0-9]+ disconnected\\.", "onDrop bye",
                                "request deny beta", "onConnect gamma beta", "onDrop kicked by the server"}));
   EXPECT_TRUE(
       inOrder(client, {"Connection established [0-9]+", "accepted 1", "rejected Go away", "accepted 2",
                        "Connection with server lost\\.", "dropped kicked by the server"}));
   EXPECT_EQ(server.find("gave up"), std::string::npos);
   EXPECT_EQ(client.find("gave up"), std::string::npos);
}
