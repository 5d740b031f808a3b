// The telnet console over loopback: login, access levels and line handling.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "consoleTestFixture.h"
#include "telnetTestClient.h"
#include "console/telnetConsole.h"
#include "platform/gameInterface.h"

namespace
{
   // Collects posted console lines instead of running them.
   class LineGame : public GameInterface
   {
   public:
      // Text of each posted console line, in the order posted.
      std::vector<std::string> lines;
      // The gGame in place before construction; the destructor puts it back so later tests see it
      // again.
      GameInterface* previous;
      LineGame()
         : previous(gGame)
      {
         gGame = this;
      }
      ~LineGame() override { gGame = previous; }
      // Only console events are recorded, and each one's size must be the header plus the text
      // plus its terminating 0.
      void postEvent(Event& event) override
      {
         if (event.type == ConsoleEventType)
         {
            const ConsoleEvent& line = static_cast<ConsoleEvent&>(event);
            EXPECT_EQ(line.size, ConsoleEvent::HeaderSize + std::strlen(line.data) + 1);
            lines.push_back(line.data);
         }
      }
   };

   // The explicit length 48 keeps the final 0 byte after the prompt as part of the expected
   // banner; the char* constructor alone would stop before it.
   const std::string kBanner("Drovik Telnet Remote Console\r\n\r\nEnter Password:\0", 48);

   class TelnetConsoleTest : public ConsoleTest
   {
   protected:
      LineGame mGame;
      U16 mPort = 0;

      void SetUp() override
      {
         ConsoleTest::SetUp();
         // Tests wait for this prompt text to know that a login or a line was handled.
         Con::setVariable("Con::Prompt", "% ");
         TelnetConsole::create();
      }

      void TearDown() override
      {
         // The console is destroyed before the network layer it listens on is shut down.
         TelnetConsole::destroy();
         Net::shutdown();
         ConsoleTest::TearDown();
      }

      void listen(const char* fullPassword, const char* listenPassword, bool echo = false)
      {
         // Up to ten random ports are tried in case one is taken; the assert fails the test if
         // none worked.
         for (S32 attempt = 0; attempt < 10 && !TelConsole->isListening(); attempt++)
         {
            mPort = randomTestPort();
            TelConsole->setTelnetParameters(mPort, fullPassword, listenPassword, echo);
         }
         ASSERT_TRUE(TelConsole->isListening());
      }

      std::unique_ptr<TelnetTestClient> connect()
      {
         // The client runs TelConsole->process() while it waits, so the server side makes progress
         // on this one thread.
         auto client = std::make_unique<TelnetTestClient>([] { TelConsole->process(); });
         EXPECT_TRUE(client->connect(mPort));
         EXPECT_TRUE(client->waitFor(kBanner));
         // take() consumes the banner, so each test starts with empty received text.
         EXPECT_EQ(client->take(), kBanner);
         return client;
      }
   };
}

// The whole entry must equal the whole password: a prefix, extra characters or an empty password
// all fail, and the 40-character case still fails on a 32-character prefix.
TEST(TelnetPassword, WholeTextsOnly)
{
   EXPECT_TRUE(TelnetConsole::passwordMatches("secret", "secret"));
   EXPECT_FALSE(TelnetConsole::passwordMatches("sec", "secret"));
   EXPECT_FALSE(TelnetConsole::passwordMatches("secret!", "secret"));
   EXPECT_FALSE(TelnetConsole::passwordMatches("", ""));
   EXPECT_FALSE(TelnetConsole::passwordMatches("x", ""));
   const std::string longPassword(40, 'p');
   EXPECT_TRUE(TelnetConsole::passwordMatches(longPassword.c_str(), longPassword.c_str()));
   EXPECT_FALSE(TelnetConsole::passwordMatches(longPassword.substr(0, 32).c_str(), longPassword.c_str()));
}

// Each wrong entry, ended by "\r\n" or "\n", brings a retry prompt. The third closes the
// connection with only the farewell text, and after two more pumps the client count is 0.
TEST_F(TelnetConsoleTest, ThreeWrongPasswordsCloseTheConnection)
{
   listen("full", "listen");
   auto client = connect();
   EXPECT_TRUE(printed("Telnet connection from 127.0.0.1"));
   client->send("nope\r\n");
   ASSERT_TRUE(client->waitFor("Enter Password:"));
   EXPECT_EQ(client->take(), "Nope... try agian.\r\nEnter Password:");
   client->send("fu\n");
   ASSERT_TRUE(client->waitFor("Enter Password:"));
   EXPECT_EQ(client->take(), "Nope... try agian.\r\nEnter Password:");
   client->send("fullx\n");
   EXPECT_TRUE(client->waitForClose());
   EXPECT_EQ(client->received, "Too many tries... cya.");
   client->pump(2);
   EXPECT_EQ(TelConsole->getClientCount(), 0);
}

TEST_F(TelnetConsoleTest, FullAccessRunsLinesAndSeesOutput)
{
   listen("full", "listen");
   auto client = connect();
   Con::printf("before login"); // not sent at the password prompt
   client->send("full\r\n");
   ASSERT_TRUE(client->waitFor("% "));
   // A correct full password is answered with a line end and the prompt.
   EXPECT_EQ(client->take(), "\r\n% ");

   // A line in one batch is echoed at its end even with remote echo off.
   client->send("echo(1);\n");
   ASSERT_TRUE(client->waitFor("% "));
   EXPECT_EQ(client->take(), "echo(1);\r\n% ");
   // The line reaches the game without its line end.
   ASSERT_EQ(mGame.lines.size(), 1u);
   EXPECT_EQ(mGame.lines[0], "echo(1);");

   // Backspaces edit the line; a 600-character line keeps its first 511.
   client->send("ab\bc\n" + std::string(600, 'x') + "\n");
   // Without remote echo only the batch holding the line end is echoed.
   for (S32 pass = 0; pass < 300 && mGame.lines.size() < 3; pass++)
   {
      // Pumps and sleeps until both lines are posted, for at most 300 passes of 2 ms.
      client->pump();
      Platform::sleep(2);
   }
   ASSERT_EQ(mGame.lines.size(), 3u);
   // In "ab\bc" the backspace removes b, leaving "ac".
   EXPECT_EQ(mGame.lines[1], "ac");
   EXPECT_EQ(mGame.lines[2], std::string(511, 'x'));
   ASSERT_TRUE(client->waitFor("x\r\n% "));
   client->take();

   Con::printf("hello");
   ASSERT_TRUE(client->waitFor("\r\n"));
   // Output goes out as the text, its 0 byte, then "\r\n": 8 bytes for "hello".
   EXPECT_EQ(client->take(), std::string("hello\0\r\n", 8));
}

TEST_F(TelnetConsoleTest, ListenOnlyClientSeesOutputButCannotRunLines)
{
   listen("full", "listen");
   auto client = connect();
   client->send("listen\n");
   ASSERT_TRUE(client->waitFor("Connected.\r\n"));
   // The listen password gets "Connected." instead of a prompt.
   EXPECT_EQ(client->take(), "\r\nConnected.\r\n");
   client->send("quit();\n");
   ASSERT_TRUE(client->waitFor("\r\n"));
   EXPECT_EQ(client->take(), "\r\n"); // no echo of typed characters, only the line end
   // Lines from a listen-only client never reach the game.
   EXPECT_TRUE(mGame.lines.empty());
   Con::printf("news");
   ASSERT_TRUE(client->waitFor("news"));
}

// With both passwords empty, even an empty entry is rejected, and output is not sent to a client
// still at the password prompt.
TEST_F(TelnetConsoleTest, EmptyPasswordsGrantNothing)
{
   listen("", "");
   auto client = connect();
   client->send("\n");
   ASSERT_TRUE(client->waitFor("Enter Password:"));
   EXPECT_EQ(client->take(), "Nope... try agian.\r\nEnter Password:");
   Con::printf("secret output");
   client->pump(5);
   EXPECT_EQ(client->received, "");
}

TEST_F(TelnetConsoleTest, SamePortKeepsParametersAndPrefixPasswordFails)
{
   listen("full", "");
   // A call with the port already listening keeps the earlier passwords, so "full" still logs in
   // below.
   TelConsole->setTelnetParameters(mPort, "other", "", false); // ignored
   auto client = connect();
   // "ful" is a prefix of the password and is rejected.
   client->send("ful\n");
   ASSERT_TRUE(client->waitFor("Enter Password:"));
   EXPECT_EQ(client->take(), "Nope... try agian.\r\nEnter Password:");
   client->send("full\n");
   ASSERT_TRUE(client->waitFor("% "));

   // Port 0 closes the listener.
   TelConsole->setTelnetParameters(0, "full", "", false);
   EXPECT_FALSE(TelConsole->isListening());
}
