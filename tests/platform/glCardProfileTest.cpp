// Card profiling: rows from profile scripts, preference defaults, the
// quality script chosen by score and processor, once per card.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <fstream>
#include <string>

#include "console/consoleTestFixture.h"
#include "platform/cardProfile.h"
#include "platform/platform.h"
#include "platform/platformGL.h"

namespace
{
   // Each test runs in a fresh folder made current, so the profile scripts it writes there are
   // found by bare name.
   class GLCardProfileTest : public ConsoleTest
   {
   protected:
      std::filesystem::path mFolder;
      std::string mOldDirectory;

      void SetUp() override
      {
         ConsoleTest::SetUp();
         // Clears the run counters and the defaults and profiled vendor and renderer variables,
         // which the once-per-card rule reads, so an earlier test leaves nothing behind.
         const char* const cleared[] = {"$highRuns", "$mediumRuns", "$specialRuns",
                                        "$DisableSystemProfiling", "$pref::Video::defaultsVendor",
                                        "$pref::Video::defaultsRenderer",
                                        "$pref::Video::profiledVendor",
                                        "$pref::Video::profiledRenderer"};
         for (const char* name : cleared)
            Con::setVariable(name, "");
         mFolder = std::filesystem::path(::testing::TempDir()) /
                   ("cardProfiles-" + std::to_string(std::random_device{}()));
         std::filesystem::create_directories(mFolder);
         // The old directory is saved so TearDown can leave the folder before deleting it.
         mOldDirectory = std::filesystem::current_path().string();
         ASSERT_TRUE(Platform::setCurrentDirectory(mFolder.string().c_str()));
      }

      void TearDown() override
      {
         Platform::setCurrentDirectory(mOldDirectory.c_str());
         std::filesystem::remove_all(mFolder);
         ConsoleTest::TearDown();
      }

      void write(const char* name, const char* text)
      {
         // The temporary stream is flushed and closed at the end of the statement, so the file is
         // complete before profiling reads it.
         std::ofstream(mFolder / name) << text;
      }

      static GLState card(bool multitexture, bool compiledArrays)
      {
         GLState state;
         // Zeroing first leaves every capability false except the two that are set.
         std::memset(&state, 0, sizeof(state));
         state.multitextureSupported = multitexture;
         state.compiledVertexArraySupported = compiledArrays;
         return state;
      }
   };
}

TEST(GLCardScoreTest, ScoreAndProcessorChooseTheScript)
{
   GLState state;
   std::memset(&state, 0, sizeof(state));
   // With no capabilities a card scores 25; multitexture with compiled arrays raises it to 65, and
   // all eight capabilities give 100.
   EXPECT_EQ(CardProfiles::cardScore(state), 25);
   state.multitextureSupported = true;
   state.compiledVertexArraySupported = true;
   EXPECT_EQ(CardProfiles::cardScore(state), 65);
   // Card score plus processor points selects the script: the points for 700 MHz lift 65 into the
   // high band, those for 300 MHz leave it medium, 33 is low, and a score over 100 is still high.
   EXPECT_STREQ(CardProfiles::profileScript(65 + CardProfiles::processorPoints(700)), "HighProfile.cs");
   EXPECT_STREQ(CardProfiles::profileScript(65 + CardProfiles::processorPoints(300)), "MediumProfile.cs");
   EXPECT_STREQ(CardProfiles::profileScript(33), "LowProfile.cs");
   EXPECT_STREQ(CardProfiles::profileScript(101), "HighProfile.cs");
   const struct
   {
      U32 mhz;
      S32 points;
   } speeds[] = {{399, 0}, {400, 5}, {599, 5}, {600, 10}, {800, 15}, {3000, 15}};
   for (const auto& s : speeds)
      EXPECT_EQ(CardProfiles::processorPoints(s.mhz), s.points) << s.mhz;
   state.vertexArrayRangeSupported = state.fxt1Supported = state.s3tcSupported = true;
   state.textureCompressionSupported = state.packedPixelsSupported = state.texEnvCombineSupported = true;
   EXPECT_EQ(CardProfiles::cardScore(state), 100);
}

TEST_F(GLCardProfileTest, QualityScriptRunsOncePerCard)
{
   write("HighProfile.cs", "$highRuns = $highRuns + 1;");
   write("MediumProfile.cs", "$mediumRuns = $mediumRuns + 1;");
   const GLState state = card(true, true);

   // The first profiling of a card runs its quality script and records the vendor and renderer as
   // both profiled and defaults.
   CardProfiles::profileSystem("Renderer X", "Vendor Y", state, 700, "Intel");
   EXPECT_EQ(Con::getIntVariable("$highRuns"), 1);
   EXPECT_STREQ(Con::getVariable("$pref::Video::defaultsVendor"), "Vendor Y");
   EXPECT_STREQ(Con::getVariable("$pref::Video::profiledRenderer"), "Renderer X");
   // No device row: every device allowed. Defaults for the preferences.
   EXPECT_TRUE(Con::getBoolVariable("$pref::Video::allowOpenGL"));
   EXPECT_TRUE(Con::getBoolVariable("$pref::Video::preferOpenGL"));
   EXPECT_TRUE(Con::getBoolVariable("$pref::Video::safeModeOn"));
   EXPECT_TRUE(Con::getBoolVariable("$pref::Interior::lockArrays"));

   // The same renderer and vendor count as the same card, so no script runs again, although 300
   // MHz would choose Medium.
   CardProfiles::profileSystem("Renderer X", "Vendor Y", state, 300, "Intel");
   EXPECT_EQ(Con::getIntVariable("$highRuns"), 1);
   EXPECT_EQ(Con::getIntVariable("$mediumRuns"), 0);

   // Another card runs its script again.
   CardProfiles::profileSystem("Renderer Z", "Vendor Y", state, 300, "Intel");
   EXPECT_EQ(Con::getIntVariable("$mediumRuns"), 1);
}

TEST_F(GLCardProfileTest, MatchingRowsSetPreferencesAndDevice)
{
   // A card row with a wildcard renderer and its own script name, and a device row whose two
   // strings begin the vendor and renderer passed below.
   write("CardProfiles.cs",
         "addCardProfile(\"Mesa\", \"*\", false, true, false, true, false, true, false, true, false, "
         "true, false, true, \"Special\");\n"
         "addOSCardProfile(\"Mesa\", \"llvm\", true, false, true);\n");
   write("Special.cs", "$specialRuns = $specialRuns + 1;");
   write("HighProfile.cs", "$highRuns = $highRuns + 1;");

   // The matching row names its own script, so Special.cs runs in place of the quality script.
   CardProfiles::profileSystem("llvmpipe (LLVM 15)", "Mesa/X.org", card(true, true), 700, "AMD");
   EXPECT_EQ(Con::getIntVariable("$specialRuns"), 1);
   EXPECT_EQ(Con::getIntVariable("$highRuns"), 0);
   EXPECT_FALSE(Con::getBoolVariable("$pref::Video::safeModeOn"));
   EXPECT_FALSE(Con::getBoolVariable("$pref::OpenGL::disableEXTCompiledVertexArray"));
   EXPECT_TRUE(Con::getBoolVariable("$pref::OpenGL::disableSubImage"));
   EXPECT_TRUE(Con::getBoolVariable("$pref::TS::fogTexture"));
   EXPECT_TRUE(Con::getBoolVariable("$pref::Video::clipHigh"));
   EXPECT_TRUE(Con::getBoolVariable("$pref::Video::deleteContext"));
   EXPECT_FALSE(Con::getBoolVariable("$pref::OpenGL::disableARBTextureCompression"));
   EXPECT_TRUE(Con::getBoolVariable("$pref::TS::skipFirstFog"));
   EXPECT_TRUE(Con::getBoolVariable("$pref::OpenGL::noDrawArraysAlpha"));
   EXPECT_TRUE(Con::getBoolVariable("$pref::Video::allowOpenGL"));
   EXPECT_FALSE(Con::getBoolVariable("$pref::Video::allowD3D"));
   // The lists are emptied after every profiling.
   EXPECT_EQ(CardProfiles::cardProfileCount(), 0u);
   EXPECT_EQ(CardProfiles::osCardProfileCount(), 0u);
}

TEST_F(GLCardProfileTest, RowWithoutScriptActsAsNoMatch)
{
   write("CardProfiles.cs",
         "addCardProfile(\"Mesa\", \"*\", false, false, false, false, false, true, false, false, "
         "false, false, true, false, \"\");\n");
   write("MediumProfile.cs", "$mediumRuns = $mediumRuns + 1;");
   // A row with an empty script name counts as no match: the quality script runs, the row's flags
   // are not applied and the defaults hold.
   CardProfiles::profileSystem("llvmpipe", "Mesa/X.org", card(true, true), 300, "Intel");
   EXPECT_EQ(Con::getIntVariable("$mediumRuns"), 1);
   EXPECT_FALSE(Con::getBoolVariable("$pref::Video::clipHigh"));
   EXPECT_FALSE(Con::getBoolVariable("$pref::Video::only16"));
   EXPECT_TRUE(Con::getBoolVariable("$pref::Video::safeModeOn"));
}

TEST_F(GLCardProfileTest, DisabledProfilingSkipsScriptsButNotFlags)
{
   write("HighProfile.cs", "$highRuns = $highRuns + 1;");
   // With profiling disabled no script runs and defaults are not recorded, but the profiled vendor
   // still is.
   Con::setBoolVariable("$DisableSystemProfiling", true);
   CardProfiles::profileSystem("R", "V", card(true, true), 700, "Intel");
   EXPECT_EQ(Con::getIntVariable("$highRuns"), 0);
   EXPECT_STREQ(Con::getVariable("$pref::Video::profiledVendor"), "V");
   EXPECT_STREQ(Con::getVariable("$pref::Video::defaultsVendor"), "");
}
