// Objects written as script and saved between marker lines of a file.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console/folderSimTestFixture.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "console/simObject.h"
#include "console/simPersist.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"

namespace
{
   // Checks object persistence by evaluating script and comparing the saved file's bytes with the
   // expected script text. A save wraps the object between begin and end marker lines with CRLF
   // endings, and later saves replace only what lies between the markers, so text before and after
   // them survives. PersistFileTest adds a filename field and an integer field so the tests can
   // show filename values being written relative to the save file. readFile and writeFile use
   // binary mode so line endings are compared exactly. Other tests cover escaping of odd names and
   // keys, refusal of bad paths, selected-only saves, and the section order of dump output.
   class PersistFileTest : public SimObject
   {
      typedef SimObject Parent;

   public:
      InternedString shape = nullptr;
      S32 count = 0;

      DeclareConsoleClass(PersistFileTest);
      static void initPersistFields()
      {
         Parent::initPersistFields();
         // Declaring shape as TypeFilename is what makes save rewrite its value relative to the
         // target file (see FileNameFieldsBecomeRelative); count, though an S32, is still written
         // quoted, as "2".
         addField("shape", TypeFilename, Offset(shape, PersistFileTest));
         addField("count", TypeS32, Offset(count, PersistFileTest));
      }
   };
}
ImplementConsoleClass(PersistFileTest);

namespace
{
   class PersistTest : public FolderSimTest
   {
   protected:
      PersistTest() : FolderSimTest("kgPersist") {}

      static std::string readFile(const char* name)
      {
         // Binary mode keeps CRLF pairs intact; a file that cannot be opened yields an empty
         // string.
         std::ifstream in(name, std::ios::binary);
         std::stringstream text;
         text << in.rdbuf();
         return text.str();
      }

      static void writeFile(const char* name, const std::string& text)
      {
         // The ofstream below cannot create folders, so the parent folders of paths like
         // data/keep.cs are made first.
         std::filesystem::create_directories(std::filesystem::path(name).parent_path());
         // The temporary stream is closed at the end of this statement, so the text is on disk
         // before the next script runs.
         std::ofstream(name, std::ios::binary) << text;
      }
   };

   TEST_F(PersistTest, SavingTwiceKeepsTheLinesAroundTheMarkers)
   {
      // A name no class registers: field names keep the spelling first met.
      writeFile("data/keep.cs", "// before\r\n$x = 1;\r\n");
      Con::evaluate("new ScriptObject(Saved) { shade = \"red\"; };");
      Con::evaluate("Saved.save(\"data/keep.cs\");");
      Con::evaluate("Saved.shade = \"blue\"; Saved.save(\"data/keep.cs\");");
      // Only the value set before the final save, "green", may appear; "red" and "blue" must not
      // leave a second block.
      Con::evaluate("Saved.shade = \"green\";");
      // Appended text after the end marker survives the next save too.
      std::string text = readFile("data/keep.cs") + "// after\r\n";
      writeFile("data/keep.cs", text);
      Con::evaluate("Saved.save(\"data/keep.cs\");");
      // Dynamic fields are indented six spaces; member fields (see the shape test) get three.
      EXPECT_EQ(readFile("data/keep.cs"), "// before\r\n"
                                          "$x = 1;\r\n"
                                          "//--- OBJECT WRITE BEGIN ---\r\n"
                                          "new ScriptObject(Saved) {\r\n"
                                          "      shade = \"green\";\r\n"
                                          "};\r\n"
                                          "//--- OBJECT WRITE END ---\r\n"
                                          "// after\r\n");
      // Saving must not set the global $DocRoot.
      EXPECT_EQ(Con::getVariable("$DocRoot"), std::string(""));
   }

   TEST_F(PersistTest, BeginMarkerWithoutEndMarkerKeepsTheLines)
   {
      // The LF-only file has a begin marker but no end marker; after the save, every line shown
      // must come back with CRLF.
      writeFile("data/broken.cs", "// top\n//--- OBJECT WRITE BEGIN ---\nnew ScriptObject() {\n};\n// hand text\n");
      Con::evaluate("new ScriptObject(Lone);");
      // Cleared so that only messages from this save are searched for the warning.
      messages().clear();
      Con::evaluate("Lone.save(\"data/broken.cs\");");
      const std::string text = readFile("data/broken.cs");
      // Lone has no fields, so its block is just the header line and the closing brace, followed
      // by the end marker the file lacked.
      EXPECT_NE(text.find("new ScriptObject(Lone) {\r\n};\r\n//--- OBJECT WRITE END ---\r\n"), std::string::npos);
      EXPECT_NE(text.find("// hand text\r\n"), std::string::npos);
      // rfind from position 0 checks that the file still starts with the first line, now ending in
      // CRLF.
      EXPECT_EQ(text.rfind("// top\r\n", 0), 0u);
      bool warned = false;
      for (const CapturedMessage& message : messages())
         warned = warned || message.text.find("no end marker") != std::string::npos;
      EXPECT_TRUE(warned);
   }

   TEST_F(PersistTest, FileNameFieldsBecomeRelative)
   {
      Con::evaluate("new PersistFileTest(Shape) { shape = \"data/missions/a/b.dif\"; count = 2; };");
      // Saved beside the shape file, the value becomes "./b.dif".
      Con::evaluate("Shape.save(\"data/missions/a/m.mis\");");
      EXPECT_NE(readFile("data/missions/a/m.mis").find("   shape = \"./b.dif\";\r\n"), std::string::npos);
      Con::evaluate("Shape.save(\"data/other/m.mis\");");
      const std::string other = readFile("data/other/m.mis");
      // Saved from another folder, the leading "data" folder of data/missions/a/b.dif is written
      // as "~".
      EXPECT_NE(other.find("   shape = \"~/missions/a/b.dif\";\r\n"), std::string::npos);
      EXPECT_NE(other.find("   count = \"2\";\r\n"), std::string::npos);
   }

   TEST_F(PersistTest, SelectedOnlyWritesSelectedDescendants)
   {
      Con::evaluate("new SimGroup(Top) { new ScriptObject(FirstChild); new SimGroup(Mid) { new ScriptObject(B); }; };");
      Sim::findObject("B")->setSelected(true);
      // With the second argument true, only the selected B is written, at top level, with neither
      // Top nor Mid around it.
      Con::evaluate("Top.save(\"data/sel.cs\", true);");
      EXPECT_EQ(readFile("data/sel.cs"), "//--- OBJECT WRITE BEGIN ---\r\n"
                                         "new ScriptObject(B) {\r\n"
                                         "};\r\n"
                                         "//--- OBJECT WRITE END ---\r\n");
      Con::evaluate("Top.save(\"data/all.cs\");");
      // A full save indents each nesting level by three more spaces, and each group opens with a
      // blank line before its children.
      EXPECT_EQ(readFile("data/all.cs"), "//--- OBJECT WRITE BEGIN ---\r\n"
                                         "new SimGroup(Top) {\r\n"
                                         "\r\n"
                                         "   new ScriptObject(FirstChild) {\r\n"
                                         "   };\r\n"
                                         "   new SimGroup(Mid) {\r\n"
                                         "\r\n"
                                         "      new ScriptObject(B) {\r\n"
                                         "      };\r\n"
                                         "   };\r\n"
                                         "};\r\n"
                                         "//--- OBJECT WRITE END ---\r\n");
   }

   TEST_F(PersistTest, NamesAndKeysAreWrittenSafely)
   {
      Con::evaluate("new ScriptObject(Plain);");
      SimObject* object = Sim::findObject("Plain");
      ASSERT_NE(object, nullptr);
      // assignName sets the name directly, so this quote-and-call text never passes through the
      // script parser.
      object->assignName("odd \"); quit(); echo(\"");
      object->setDataField(gStringTable->insert("good"), nullptr, "say \"hi\"");
      // A key with a space and a semicolon cannot be written as a field name.
      object->setDataField(gStringTable->insert("bad key; quit();"), nullptr, "1");
      messages().clear();
      ASSERT_TRUE(SimPersist::saveObject(object, "data/odd.cs", false));
      const std::string text = readFile("data/odd.cs");
      // The name is written as a quoted string with its inner quotes escaped, so the call inside
      // stays plain text.
      EXPECT_NE(text.find("new ScriptObject(\"odd \\\"); quit(); echo(\\\"\") {\r\n"), std::string::npos) << text;
      EXPECT_NE(text.find("      good = \"say \\\"hi\\\"\";\r\n"), std::string::npos) << text;
      // The bad key is dropped entirely rather than escaped.
      EXPECT_EQ(text.find("bad key"), std::string::npos) << text;

      // The written text recreates the object under the same odd name.
      object->deleteObject();
      // Running the saved file is the real check: the object comes back only if the escaping kept
      // the name and the value inside single strings.
      Con::evaluate("exec(\"data/odd.cs\");");
      SimObject* again = Sim::findObject("odd \"); quit(); echo(\"");
      ASSERT_NE(again, nullptr);
      EXPECT_STREQ(again->getDataField(gStringTable->insert("good"), nullptr), "say \"hi\"");
   }

   TEST_F(PersistTest, LongFileNamesAndUnwritablePathsAreRefused)
   {
      Con::evaluate("new ScriptObject(Named);");
      const std::string longName = "data/" + std::string(300, 'a') + ".cs";
      // A path of more than 300 characters is refused with "0".
      EXPECT_STREQ(Con::evaluatef("return Named.save(\"%s\");", longName.c_str()), "0");
      // Paths that climb out with ".." or name a drive are refused too.
      EXPECT_STREQ(Con::evaluate("return Named.save(\"../escape.cs\");"), "0");
      EXPECT_STREQ(Con::evaluate("return Named.save(\"c:/drive.cs\");"), "0");
      // The start folder is written like any other relative path.
      EXPECT_STREQ(Con::evaluate("return Named.save(\"noFolder.cs\");"), "1");
      EXPECT_TRUE(Platform::isFile("noFolder.cs"));
      // Removed so that later tests start without it.
      Platform::fileDelete("noFolder.cs");
   }

   TEST_F(PersistTest, MethodsAndDump)
   {
      Con::evaluate("new ScriptObject(Dumped) { zeta = 1; alpha = \"two\"; };");
      // @ joins the two results with nothing between them.
      EXPECT_STREQ(Con::evaluate("return Dumped.getName() @ Dumped.getClassName();"), "DumpedScriptObject");
      // An object created outside any group reports -1 from getGroup.
      EXPECT_STREQ(Con::evaluate("$o = new ScriptObject(); $r = $o.getGroup(); $o.delete(); return $r;"), "-1");
      messages().clear();
      Con::evaluate("Dumped.dump();");
      std::vector<std::string> lines;
      for (const CapturedMessage& message : messages())
         lines.push_back(message.text);
      // Gives a line's index, or lines.size() when the line is missing, so any missing line makes
      // one of the strict comparisons fail.
      auto at = [&](const char* text) { return std::find(lines.begin(), lines.end(), text) - lines.begin(); };
      EXPECT_LT(at("Member Fields:"), at("Tagged Fields:"));
      // Tagged fields are listed alphabetically: alpha comes before zeta, although zeta was set
      // first.
      EXPECT_LT(at("Tagged Fields:"), at("  alpha = \"two\""));
      EXPECT_LT(at("  alpha = \"two\""), at("  zeta = \"1\""));
      EXPECT_LT(at("  zeta = \"1\""), at("Methods:"));
      EXPECT_LT(at("Methods:"), at("  getId() - obj.getId() Returns the object's id number."));
      // Proves the getId usage line is present, since a missing line would equal lines.size().
      EXPECT_LT(at("  getId() - obj.getId() Returns the object's id number."), S64(lines.size()));

      // Setting the name to an empty string unregisters it, so a lookup by the old name fails.
      Con::evaluate("Dumped.setName(\"\");");
      EXPECT_EQ(Sim::findObject("Dumped"), nullptr);
   }
}
