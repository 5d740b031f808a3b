// The launcher's command line and one-shot settings file: options and their
// values, the pass-through text for the game, the table limits and the file
// that serves a single start.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "core/zipTestArchive.h"
#include "game/launcher/launcher.h"

namespace
{
// Reads the whole file in binary mode so the "\r\n" endings stay as written; a missing file gives
// an empty string.
std::string readFile(const std::filesystem::path& path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream text;
   text << in.rdbuf();
   return text.str();
}

class LauncherArgumentsTest : public SimTest
{
protected:
   LauncherState state;

   // Feeds each token to the state in order and ignores whether it was accepted, so tests that
   // need the result call addLauncherArgument directly.
   void add(const std::vector<std::string>& tokens)
   {
      for (const std::string& token : tokens)
         addLauncherArgument(state, token.c_str());
   }

   // Joins the text of every captured message of level 1, one per line; an empty result means no
   // such message was logged.
   std::string warnings() const
   {
      std::string text;
      for (const CapturedMessage& message : messages())
         if (message.level == 1) text += message.text + "\n";
      return text;
   }
};
} // namespace

TEST_F(LauncherArgumentsTest, SettingsFileThenCommandLine)
{
   ZipTest::TempFolder folder;
   const std::filesystem::path settings = std::filesystem::path(folder.path()) / "launchersettings.dat";
   {
      std::ofstream out(settings, std::ios::binary);
      // Of the four lines, the blank and space-only ones give no tokens, so the file yields five:
      // -username, ann, -password, a, b.
      out << "-username ann\r\n \r\n\r\n-password a b\r\n";
   }
   // The file is read before the command-line tokens are added, so its tokens take places 0 to 4
   // and "b" lands at index 4.
   readLauncherSettingsFile(state, settings.string().c_str());
   // The upper-case "-BWLIMIT" is still taken as the option, and the unknown "-foo" is passed
   // through to the game.
   add({"-BWLIMIT", "300", "-foo"});
   applyLauncherArguments(state);

   EXPECT_EQ(Con::getIntVariable("$RSYNC::bwlimit", 0), 300);
   EXPECT_STREQ(Con::getVariable("$LoggedIn_username"), "ann");
   EXPECT_STREQ(Con::getVariable("$LoggedIn_password"), "a");
   // "-password" takes only "a", so the leftover "b" joins "-foo" in the pass-through text, each
   // token followed by a space.
   EXPECT_STREQ(state.passThrough, "b -foo ");
   // Five tokens from the file plus three from the command line give 5 + 3 = 8.
   ASSERT_EQ(state.argumentCount, 8);
   EXPECT_STREQ(state.arguments[0], "-username");
   EXPECT_STREQ(state.arguments[4], "b");

   // The file is used once: one blank line is left, which gives no tokens.
   EXPECT_EQ(readFile(settings), " \r\n");
   // A fresh state, so the count below comes only from what the rewritten file still holds.
   LauncherState second;
   readLauncherSettingsFile(second, settings.string().c_str());
   EXPECT_EQ(second.argumentCount, 0);

   // A missing file is no error.
   readLauncherSettingsFile(second, (std::filesystem::path(folder.path()) / "none.dat").string().c_str());
   EXPECT_EQ(second.argumentCount, 0);
   EXPECT_EQ(warnings(), "");
}

TEST_F(LauncherArgumentsTest, OptionsAndTheirValues)
{
   const std::string longHost(40, 'h');
   struct Case
   {
      const char* name;
      std::vector<std::string> tokens;
      const char* server;
      const char* protocol;
      const char* port;
      const char* user;
   };
   // The values each case expects from the defaults set in the loop; parts the option does not
   // give keep those defaults.
   const Case cases[] = {
       {"host and protocol keep the port", {"-webserver", "host:proto"}, "host", "proto", "8080", "x"},
       {"all three parts", {"-WebServer", "web.example:https:443"}, "web.example", "https", "443", "x"},
       {"a long host name is kept whole",
        {"-webserver", longHost + ":http:8000"},
        longHost.c_str(),
        "http",
        "8000",
        "x"},
       {"a final -username empties the name", {"-username"}, "none", "none", "8080", ""},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Console variables outlive each case, so all four are reset before every case, or one
      // case's values would carry into the next.
      Con::setVariable("$RankServer::server", "none");
      Con::setVariable("$RankServer::protocol", "none");
      Con::setVariable("$RankServer::port", "8080");
      Con::setVariable("$LoggedIn_username", "x");
      LauncherState fresh;
      for (const std::string& token : c.tokens)
         addLauncherArgument(fresh, token.c_str());
      applyLauncherArguments(fresh);
      EXPECT_STREQ(Con::getVariable("$RankServer::server"), c.server);
      EXPECT_STREQ(Con::getVariable("$RankServer::protocol"), c.protocol);
      EXPECT_STREQ(Con::getVariable("$RankServer::port"), c.port);
      EXPECT_STREQ(Con::getVariable("$LoggedIn_username"), c.user);
      EXPECT_STREQ(fresh.passThrough, "");
   }

   // "-dedicated" takes no value, so "one" and "two" after it go to the pass-through text.
   add({"-timeout", "90", "-dedicated", "one", "two"});
   applyLauncherArguments(state);
   EXPECT_EQ(Con::getIntVariable("$RSYNC::timeout", 0), 90);
   EXPECT_TRUE(state.dedicated);
   EXPECT_STREQ(state.passThrough, "one two ");
}

TEST_F(LauncherArgumentsTest, TokensBeyondTheTableAreSkippedWithAWarning)
{
   // The skipped tokens are never printed: one of them may be a password.
   const std::string secret = "s3cret-" + std::string(293, 'p');
   // Fills every place in the table; each of these tokens is accepted.
   for (S32 i = 0; i < LauncherState::MaxArguments; ++i)
      EXPECT_TRUE(addLauncherArgument(state, ("t" + std::to_string(i)).c_str()));
   EXPECT_FALSE(addLauncherArgument(state, "s3cret-33rd"));
   EXPECT_FALSE(addLauncherArgument(state, "s3cret-34th"));
   EXPECT_FALSE(addLauncherArgument(state, secret.c_str()));
   EXPECT_EQ(state.argumentCount, LauncherState::MaxArguments);
   EXPECT_STREQ(state.arguments[31], "t31");

   LauncherState other;
   // Here the 300-character token is argument 1 and is refused; the 255-character one is argument
   // 2 and fits exactly.
   EXPECT_FALSE(addLauncherArgument(other, secret.c_str()));
   EXPECT_TRUE(addLauncherArgument(other, std::string(255, 'k').c_str()));
   EXPECT_EQ(other.argumentCount, 1);

   const std::string text = warnings();
   // Each skipped token by its own place.
   EXPECT_NE(text.find("more than 32 arguments; argument 33 skipped"), std::string::npos) << text;
   EXPECT_NE(text.find("more than 32 arguments; argument 34 skipped"), std::string::npos) << text;
   EXPECT_NE(text.find("more than 32 arguments; argument 35 skipped"), std::string::npos) << text;
   EXPECT_NE(text.find("argument 1 is longer than 255 characters"), std::string::npos) << text;
   // A token after a skipped one keeps its place.
   EXPECT_FALSE(addLauncherArgument(other, std::string(256, 'q').c_str()));
   EXPECT_NE(warnings().find("argument 3 is longer than 255 characters"), std::string::npos) << warnings();
   // The warnings captured before that last add must never contain the secret text.
   EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
}

TEST_F(LauncherArgumentsTest, PassThroughBeyond1023CharactersIsSkippedWithAWarning)
{
   // Five tokens of 250 characters: four fit (4 x 251 = 1,004), the fifth
   // would pass the 1,023 characters the game's text can hold.
   for (char letter : {'a', 'b', 'c', 'd', 'e'})
      addLauncherArgument(state, std::string(250, letter).c_str());
   applyLauncherArguments(state);
   // Four tokens of 250 characters plus a space each: 4 × 251 = 1,004.
   EXPECT_EQ(std::strlen(state.passThrough), 1004u);
   EXPECT_EQ(std::string(state.passThrough).find('e'), std::string::npos);
   EXPECT_NE(warnings().find("argument 5 skipped"), std::string::npos) << warnings();
}
