// The variable dictionary: names, values, bound variables, regrowth, export
// files and deletion by pattern.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "consoleTestFixture.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/consoleTypes.h"

namespace
{
   // Returns the string table's interned form of text. This is the key type that VariableTable's
   // add, lookup and getVariable take in these tests.
   InternedString internText(const char* text)
   {
      return gStringTable->insert(text);
   }

   // Binary mode keeps the CRLF line ends that exportVariables writes, so comparisons are exact.
   std::string readFileText(const std::filesystem::path& path)
   {
      std::ifstream file(path, std::ios::binary);
      std::stringstream text;
      text << file.rdbuf();
      return text.str();
   }

   // Gives each test its own empty temp folder and deletes every $pref:: variable before and
   // after. Exports therefore see only what the test itself set.
   class ExportTest : public ConsoleTest
   {
   protected:
      std::filesystem::path mFolder;

      void SetUp() override
      {
         ConsoleTest::SetUp();
         // The folder name joins the gtest random seed and the test name, so tests do not share a
         // folder. remove_all first clears leftovers from an earlier run with the same seed.
         mFolder = std::filesystem::path(::testing::TempDir()) /
                   ("kg_console_export_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                    "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
         std::filesystem::remove_all(mFolder);
         std::filesystem::create_directories(mFolder);
         gEvalState.globalVars.deleteVariables("$pref::*");
      }

      void TearDown() override
      {
         // Prefs are deleted before the base TearDown, and the folder is removed last.
         gEvalState.globalVars.deleteVariables("$pref::*");
         ConsoleTest::TearDown();
         std::filesystem::remove_all(mFolder);
      }
   };
}

TEST_F(ConsoleTest, NamesGetTheirPrefixAndIgnoreCase)
{
   // Neither the "$" nor the case matters: "Pref::x" is written, then read back as "$pref::X" and
   // as "pref::x".
   Con::setVariable("Pref::x", "5");
   EXPECT_EQ(Con::getIntVariable("$pref::X", 0), 5);
   EXPECT_STREQ(Con::getVariable("pref::x"), "5");

   // Reads of a variable that does not exist return the default passed in.
   EXPECT_EQ(Con::getIntVariable("$varTestMissing", 17), 17);
   EXPECT_FLOAT_EQ(Con::getFloatVariable("$varTestMissing", 1.5f), 1.5f);
   EXPECT_TRUE(Con::getBoolVariable("$varTestMissing", true));

   Con::setBoolVariable("varTestBool", true);
   EXPECT_STREQ(Con::getVariable("$varTestBool"), "1");
   // "TRUE" reads as true, so the bool conversion ignores case.
   Con::setVariable("varTestBool", "TRUE");
   EXPECT_TRUE(Con::getBoolVariable("varTestBool"));
   Con::setFloatVariable("varTestFloat", 0.25f);
   EXPECT_STREQ(Con::getVariable("varTestFloat"), "0.25");
   Con::setIntVariable("varTestInt", -3);
   EXPECT_EQ(Con::getIntVariable("varTestInt"), -3);
}

TEST_F(ConsoleTest, UndefinedVariableWarningFollowsFlag)
{
   // An undefined read gives "" and prints nothing. With Con::warnUndefinedVariables set it prints
   // exactly one warning, and the flag is cleared again so later code stays quiet.
   EXPECT_STREQ(Con::getVariable("$varTestUndefined"), "");
   EXPECT_TRUE(messages().empty());
   Con::setBoolVariable("Con::warnUndefinedVariables", true);
   Con::getVariable("$varTestUndefined");
   Con::setBoolVariable("Con::warnUndefinedVariables", false);
   ASSERT_EQ(messages().size(), 1u);
   EXPECT_EQ(messages()[0].text, " *** Accessed undefined variable '$varTestUndefined'");
}

TEST_F(ConsoleTest, ObjectPathWithoutObjectIsEmpty)
{
   // Dotted names whose object does not exist read as empty, including deeper paths and a trailing
   // dot.
   EXPECT_STREQ(Con::getVariable("noSuchObject.field"), "");
   EXPECT_STREQ(Con::getVariable("noSuchObject.field.more"), "");
   EXPECT_STREQ(Con::getVariable("noSuchObject."), "");
}

// After 31 inserts the table has 59 buckets, and every value reads back, so no entry is lost when
// the table grows.
TEST(VariableTable, RegrowsAndKeepsEveryEntry)
{
   VariableTable table(&gEvalState);
   char name[32];
   for (int i = 0; i < 31; i++)
   {
      snprintf(name, sizeof(name), "$regrow%d", i);
      table.setVariable(internText(name), std::to_string(i).c_str());
   }
   EXPECT_EQ(table.getBucketCount(), 59);
   EXPECT_EQ(table.getCount(), 31);
   for (int i = 0; i < 31; i++)
   {
      snprintf(name, sizeof(name), "$regrow%d", i);
      EXPECT_EQ(std::string(table.getVariable(internText(name))), std::to_string(i));
   }
}

TEST(VariableTable, EntryValues)
{
   VariableTable table(&gEvalState);
   VariableEntry* entry = table.add(internText("$valueTest"));

   // A 300-character numeric string ("12" then 298 threes) reads back whole as text, while its int
   // and float values are 0.
   const std::string longText = "12" + std::string(298, '3');
   entry->setStringValue(longText.c_str());
   EXPECT_EQ(std::string(entry->getStringValue()), longText);
   EXPECT_EQ(entry->getIntValue(), 0u);
   EXPECT_EQ(entry->getFloatValue(), 0.0f);

   // Leading digits count: "12abc" gives 12.
   entry->setStringValue("12abc");
   EXPECT_EQ(entry->getIntValue(), 12u);
   // Setting an entry from its own string value leaves it unchanged.
   entry->setStringValue(entry->getStringValue());
   EXPECT_STREQ(entry->getStringValue(), "12abc");

   // setIntValue switches mType to TypeInternalInt, and the string and float forms are derived
   // from the int.
   entry->setIntValue(7);
   EXPECT_EQ(entry->mType, VariableEntry::TypeInternalInt);
   EXPECT_STREQ(entry->getStringValue(), "7");
   EXPECT_EQ(entry->getFloatValue(), 7.0f);

   entry->setFloatValue(-2.75f);
   EXPECT_EQ(entry->mType, VariableEntry::TypeInternalFloat);
   EXPECT_STREQ(entry->getStringValue(), "-2.75");
   // -2.75 truncates toward zero to -2, compared as U32.
   EXPECT_EQ(entry->getIntValue(), U32(-2));

   entry->setFloatValue(1e20f); // beyond 32 bits: integer value 0, no overflow
   EXPECT_EQ(entry->getIntValue(), 0u);

   // After remove, lookup finds nothing and the count drops back to 0.
   table.remove(entry);
   EXPECT_EQ(table.lookup(internText("$valueTest")), nullptr);
   EXPECT_EQ(table.getCount(), 0);
}

TEST_F(ConsoleTest, BoundVariablesReadAndWriteNative)
{
   // Static: the console keeps their addresses until it shuts down. Set
   // here, as a repeated run finds them changed.
   static S32 boundInt;
   static F32 boundFloat;
   boundInt = 4;
   boundFloat = 0.5f;
   // addVariable binds by address. The "$" is optional here as elsewhere, and reads and writes go
   // straight to the native variable.
   Con::addVariable("varTestBoundInt", TypeS32, &boundInt);
   Con::addVariable("$varTestBoundFloat", TypeF32, &boundFloat);
   EXPECT_STREQ(Con::getVariable("$varTestBoundInt"), "4");
   Con::setVariable("varTestBoundInt", "12");
   EXPECT_EQ(boundInt, 12);

   VariableEntry* entry = gEvalState.globalVars.lookup(internText("$varTestBoundFloat"));
   ASSERT_NE(entry, nullptr);
   // On a TypeF32 binding, setIntValue(3) stores 3.0f and mType stays TypeF32, unlike unbound
   // entries, which switch to an internal type.
   entry->setIntValue(3);
   EXPECT_EQ(boundFloat, 3.0f);
   EXPECT_EQ(entry->mType, TypeF32);
   entry->setFloatValue(1.25f);
   EXPECT_EQ(boundFloat, 1.25f);

   // Console variables made by init.
   EXPECT_STREQ(Con::getVariable("$Con::prompt"), "% ");
   EXPECT_STREQ(Con::getVariable("$Con::printLevel"), "10");
   EXPECT_STREQ(Con::getVariable("$Con::logBufferEnabled"), "1");
}

TEST_F(ConsoleTest, LocalVariablesLiveInFrames)
{
   // setLocalVariable writes into the top frame's table, and globalVars is left untouched.
   gEvalState.pushFrame(internText("frameFn"), nullptr);
   Con::setLocalVariable("x", "outer");
   VariableTable* outer = gEvalState.stack.last();
   EXPECT_STREQ(outer->getVariable(internText("%x")), "outer");
   EXPECT_EQ(gEvalState.globalVars.lookup(internText("%x")), nullptr);

   // A frame reference shares the variables of the frame it points at.
   gEvalState.pushFrameRef(0);
   // The sigil may be given; "%y" lands in the outer frame through the reference pushed at index
   // 0.
   Con::setLocalVariable("%y", "shared");
   gEvalState.popFrame();
   EXPECT_STREQ(outer->getVariable(internText("%y")), "shared");

   // A newly pushed frame does not see the outer frame's "%x".
   gEvalState.pushFrame(internText("inner"), nullptr);
   EXPECT_EQ(gEvalState.stack.last()->lookup(internText("%x")), nullptr);
   gEvalState.popFrame();
   gEvalState.popFrame();
   // Every pushFrame and pushFrameRef is paired with a popFrame, so the depth returns to 0.
   EXPECT_EQ(gEvalState.getStackDepth(), 0u);
}

TEST_F(ConsoleTest, DeleteVariablesIgnoresCase)
{
   Con::setVariable("$TMPa", "1");
   Con::setVariable("$tmpB", "2");
   Con::setVariable("$keepTmp", "3");
   // "$tmp*" matches case-insensitively, so "$TMPa" goes too. "$keepTmp" stays because the pattern
   // is matched from the name's start.
   gEvalState.globalVars.deleteVariables("$tmp*");
   EXPECT_EQ(gEvalState.globalVars.lookup(internText("$TMPa")), nullptr);
   EXPECT_EQ(gEvalState.globalVars.lookup(internText("$tmpB")), nullptr);
   EXPECT_NE(gEvalState.globalVars.lookup(internText("$keepTmp")), nullptr);
}

TEST_F(ExportTest, WritesSortedQuotedEscapedLines)
{
   const std::filesystem::path file = mFolder / "prefs.cs";
   // With no matching variable, no file is created.
   gEvalState.globalVars.exportVariables("$pref::*", file.c_str(), false);
   EXPECT_FALSE(std::filesystem::exists(file)); // nothing matches: no file

   Con::setVariable("$pref::Video::mode", "800 600\t\"x\"");
   Con::setVariable("$pref::audio", "");
   // "$PREF::count" matches despite its case and keeps its own spelling. The internal int stored
   // as U32(-4) exports unquoted as -4, and the float exports unquoted as 0.5.
   gEvalState.globalVars.add(internText("$PREF::count"))->setIntValue(U32(-4));
   gEvalState.globalVars.add(internText("$pref::gamma"))->setFloatValue(0.5f);
   // A name that is not a valid script identifier is skipped with a printed message instead of
   // being written.
   Con::setVariable("$pref::bad name;quit();", "1");
   Con::setVariable("$prefOther", "not matched");

   gEvalState.globalVars.exportVariables("$pref::*", file.c_str(), false);
   // Names are sorted ignoring case (audio, count, gamma, Video). String values are quoted, with
   // tab and quote escaped.
   EXPECT_EQ(readFileText(file), "$pref::audio = \"\";\r\n"
                             "$PREF::count = -4;\r\n"
                             "$pref::gamma = 0.5;\r\n"
                             "$pref::Video::mode = \"800 600\\t\\\"x\\\"\";\r\n");
   EXPECT_TRUE(printed("exportVariables - skipping '$pref::bad name;quit();': not a script variable name."));

   // Appending keeps the first export; without append the file is replaced.
   gEvalState.globalVars.deleteVariables("$pref::*");
   Con::setVariable("$pref::only", "1");
   // append true adds after the earlier export; the later call with false replaces the file.
   gEvalState.globalVars.exportVariables("$pref::*", file.c_str(), true);
   const std::string appended = readFileText(file);
   const std::string onlyLine = "$pref::only = \"1\";\r\n";
   ASSERT_GT(appended.size(), onlyLine.size());
   EXPECT_EQ(appended.substr(appended.size() - onlyLine.size()), onlyLine);
   EXPECT_NE(appended.find("$pref::audio"), std::string::npos);
   gEvalState.globalVars.exportVariables("$pref::*", file.c_str(), false);
   EXPECT_EQ(readFileText(file), "$pref::only = \"1\";\r\n");
}

TEST_F(ExportTest, LongValuesAreWrittenWhole)
{
   const std::filesystem::path file = mFolder / "long.cs";
   // 3000 characters plus a newline are written whole, with the newline escaped as \n.
   std::string value(3000, 'v');
   value += "\n";
   Con::setVariable("$pref::long", value.c_str());
   gEvalState.globalVars.exportVariables("$pref::*", file.c_str(), false);
   EXPECT_EQ(readFileText(file), "$pref::long = \"" + std::string(3000, 'v') + "\\n\";\r\n");
}

TEST_F(ExportTest, ToConsoleAndOpenFailure)
{
   Con::setVariable("$pref::shown", "yes");
   // A null file name prints the lines to the console instead.
   gEvalState.globalVars.exportVariables("$pref::*", nullptr, false);
   EXPECT_TRUE(printed("$pref::shown = \"yes\";"));

   const std::filesystem::path directory = mFolder / "isADirectory";
   std::filesystem::create_directories(directory);
   // Opening a directory for writing fails and prints a message.
   gEvalState.globalVars.exportVariables("$pref::*", directory.c_str(), false);
   EXPECT_TRUE(printed("Unable to open file '" + directory.string() + " for writing."));
}
