// Language tables: file reading, activation, fallback and the console side.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "simTestFixture.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "i18n/lang.h"
#include "platform/platform.h"

namespace
{
   // Each string is written as one length byte followed by its bytes, e.g. {"a", "ccc"} gives 0x01
   // 'a' 0x03 'c' 'c' 'c'.
   std::string langBytes(const std::vector<std::string>& strings)
   {
      std::string bytes;
      for (const std::string& text : strings)
      {
         bytes.push_back(char(text.size()));
         bytes += text;
      }
      return bytes;
   }

   // The fixture makes a temporary folder holding "lang" with three language files, works from
   // inside it, and adds "lang" to the resource manager. It destroys that manager only if it
   // created it.
   class LangTableTest : public SimTest
   {
   protected:
      std::filesystem::path mDir;
      std::string mOldDir;
      bool mOwnResources = false;

      void SetUp() override
      {
         SimTest::SetUp();
         if (!gResourceManager)
         {
            ResourceManager::create();
            mOwnResources = true;
         }
         // A random suffix keeps runs from sharing a folder.
         mDir = std::filesystem::temp_directory_path() / ("kg_lang_" + std::to_string(std::random_device{}()));
         std::filesystem::create_directories(mDir / "lang");
         // The old directory is restored in TearDown before the folder is removed, so the removal
         // does not target the current directory.
         mOldDir = Platform::getCurrentDirectory();
         Platform::setCurrentDirectory(mDir.string().c_str());
         write("lang/en.lng", {"zero", "one", "two"});
         write("lang/de.lng", {"null"});
         // The length byte counts UTF-8 bytes: "zéro" is 5 bytes, since é takes two.
         write("lang/fr.lng", {"zéro", "un"});
         gResourceManager->addPath("lang");
      }

      void TearDown() override
      {
         Platform::setCurrentDirectory(mOldDir.c_str());
         std::filesystem::remove_all(mDir);
         if (mOwnResources)
            ResourceManager::destroy();
         SimTest::TearDown();
      }

      void write(const char* name, const std::vector<std::string>& strings)
      {
         std::ofstream(mDir / name, std::ios::binary) << langBytes(strings);
      }
   };
}

TEST(LangFile, ReadsWholeStringsOnly)
{
   // The last entry claims 5 bytes but only 2 follow, so load keeps the three whole strings and
   // still reports success.
   const std::string bytes = langBytes({"a", "", "ccc"}) + "\x05" "ab"; // the last one is cut off
   MemStream stream(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
   LangFile file;
   EXPECT_TRUE(file.load(&stream));
   ASSERT_EQ(file.getNumStrings(), 3u);
   EXPECT_STREQ(file.getString(0), "a");
   EXPECT_STREQ(file.getString(1), "");
   EXPECT_STREQ(file.getString(2), "ccc");
   // Any index past the last string, U32(-1) included, gives null.
   EXPECT_EQ(file.getString(3), nullptr);
   EXPECT_EQ(file.getString(U32(-1)), nullptr);
}

TEST_F(LangTableTest, ActivationDeactivationAndFallback)
{
   LangTable table;
   // A file that cannot be found gives -1 and adds no language.
   EXPECT_EQ(table.addLanguage("lang/missing.lng", "none"), -1);
   EXPECT_EQ(table.getNumLang(), 0);

   // The first language added becomes both default and current and is read at once.
   EXPECT_EQ(table.addLanguage("lang/en.lng", "English"), 0);
   EXPECT_TRUE(printed("Language English [lang/en.lng] activated."));
   EXPECT_EQ(table.addLanguage("lang/de.lng", "Deutsch"), 1);
   EXPECT_EQ(table.addLanguage("lang/fr.lng", "Francais"), 2);
   EXPECT_FALSE(table.getLangFile(1)->isLoaded()); // read when it becomes current
   EXPECT_EQ(table.getDefaultLanguage(), 0);
   EXPECT_EQ(table.getCurrentLanguage(), 0);

   messages().clear();
   table.setCurrentLanguage(1);
   EXPECT_TRUE(printed("Language Deutsch [lang/de.lng] activated."));
   // Only the activation is printed, because the default language is not unloaded when another
   // becomes current.
   EXPECT_EQ(messages().size(), 1u); // the default stays loaded
   EXPECT_TRUE(table.getLangFile(0)->isLoaded());
   EXPECT_STREQ(table.lookupString(0), "null");
   // German holds only index 0, so index 2 falls back to the default's string.
   EXPECT_STREQ(table.lookupString(2), "two"); // from the default
   EXPECT_EQ(table.getLangFile(0)->getNumStrings(), 3u);
   EXPECT_EQ(table.getLangFile(1)->getNumStrings(), 1u);
   EXPECT_EQ(table.lookupString(3), nullptr);

   messages().clear();
   table.setCurrentLanguage(2);
   // Moving away from a language that is not the default unloads it.
   EXPECT_TRUE(printed("Language Deutsch [lang/de.lng] deactivated."));
   EXPECT_FALSE(table.getLangFile(1)->isLoaded());

   table.setCurrentLanguage(2);
   table.setDefaultLanguage(0);
   EXPECT_TRUE(table.getLangFile(0)->isLoaded());
   EXPECT_TRUE(table.getLangFile(2)->isLoaded());
   // With three languages, index 7 is out of range and is ignored, so the current language stays
   // 2.
   table.setCurrentLanguage(7);
   EXPECT_EQ(table.getCurrentLanguage(), 2);
}

// A language built in memory has no file to read again. It must stay loaded after both current and
// default move to index 1.
TEST_F(LangTableTest, LanguageWithoutFileKeepsItsStrings)
{
   LangTable table;
   LangFile* built = new LangFile("Built");
   built->addString("only");
   EXPECT_EQ(table.addLanguage(built), 0);
   EXPECT_EQ(table.addLanguage("lang/en.lng", "English"), 1);
   table.setCurrentLanguage(1);
   table.setDefaultLanguage(1);
   EXPECT_TRUE(built->isLoaded());
}

TEST_F(LangTableTest, VariableNamesAndCoreTable)
{
   char name[256];
   // The result is prefixed with "I18N::"; spaces become '_', and a run like "--" collapses to a
   // single '_'.
   LangTable::makeVariableName("main menu", name);
   EXPECT_STREQ(name, "I18N::main_menu");
   LangTable::makeVariableName("a--b", name);
   EXPECT_STREQ(name, "I18N::a_b");
   LangTable::makeVariableName(std::string(400, 'x').c_str(), name);
   // A 400-character name is cut to 255 characters, leaving room for the terminator in the
   // 256-byte buffer.
   EXPECT_EQ(std::string(name).size(), 255u);

   LangTable* table = new LangTable;
   ASSERT_TRUE(table->registerObject());
   // findByVariable reads the object id from the variable whose name makeVariableName builds from
   // the same text.
   Con::setIntVariable("I18N::main_menu", S32(table->getId()));
   EXPECT_EQ(LangTable::findByVariable("main menu"), table);
   EXPECT_EQ(LangTable::findByVariable("other"), nullptr);
   EXPECT_EQ(LangTable::findByVariable(nullptr), nullptr);

   // With no core table set the answer is "0". An unknown name prints a message and returns "".
   // Deleting the table set as core brings the answer back to "0".
   EXPECT_STREQ(call({"getCoreLangTable"}), "0");
   EXPECT_STREQ(call({"setCoreLangTable", "nothing"}), "");
   EXPECT_TRUE(printed("setCoreLangTable - Unable to find LanTable 'nothing'"));
   const std::string id = std::to_string(table->getId());
   call({"setCoreLangTable", id.c_str()});
   EXPECT_EQ(std::string(call({"getCoreLangTable"})), id);
   table->deleteObject();
   EXPECT_STREQ(call({"getCoreLangTable"}), "0");
}
