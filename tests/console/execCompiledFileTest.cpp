// exec and a compiled file that does not read: the compiled file is a cache
// of its script, so a damaged one is replaced by compiling the script.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/folderSimTestFixture.h"
#include "core/resManager.h"
#include "platform/platform.h"

namespace
{
typedef std::vector<char> FileBytes;

FileBytes readFileBytes(const std::filesystem::path& path)
{
   std::ifstream file(path, std::ios::binary);
   return FileBytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class ExecCompiledFileTest : public FolderSimTest
{
protected:
   ExecCompiledFileTest() : FolderSimTest("kgExecDso") {}

   static const char* exec(const char* name)
   {
      return Con::evaluate((std::string("return exec(\"") + name + "\");").c_str());
   }

   // Cuts the compiled file to length bytes and dates it after its script.
   static void damage(const char* compiled, const char* script, size_t length)
   {
      std::filesystem::resize_file(compiled, length);
      std::filesystem::last_write_time(compiled,
                                       std::filesystem::last_write_time(script) + std::chrono::seconds(10));
   }
};

TEST_F(ExecCompiledFileTest, CutCompiledFileIsReplacedByCompilingTheScript)
{
   std::ofstream("sub/cut.cs") << "function cutValue(%a) { return %a @ \"-\" @ $cutRuns; }\n"
                                  "$cutRuns++;\n"
                                  "echo(\"cut ran \" @ cutValue(\"x\"));\n";
   gResourceManager->addResource("sub/cut.cs");
   // Console variables outlive a console restart: a repeated run starts over.
   Con::setIntVariable("$cutRuns", 0);
   ASSERT_STREQ(exec("sub/cut.cs"), "1");
   const FileBytes good = readFileBytes("sub/cut.cs.dso");
   ASSERT_GT(good.size(), 40u);

   // Nothing left, no whole version word, inside the string tables, half,
   // and the last byte missing.
   S32 runs = 1;
   for (size_t length : {size_t(0), size_t(3), size_t(10), good.size() / 2, good.size() - 1})
   {
      damage("sub/cut.cs.dso", "sub/cut.cs", length);
      messages().clear();
      EXPECT_STREQ(exec("sub/cut.cs"), "1") << length;
      runs++;
      EXPECT_TRUE(
          printed("exec: could not read the compiled file sub/cut.cs.dso; compiling sub/cut.cs again."))
          << length;
      EXPECT_TRUE(printed("Compiling sub/cut.cs...")) << length;
      EXPECT_TRUE(printed("cut ran x-" + std::to_string(runs))) << length;
      EXPECT_FALSE(printed("Missing file: sub/cut.cs!")) << length;
      EXPECT_EQ(readFileBytes("sub/cut.cs.dso"), good) << length;
   }

   // The rewritten file is used as it is.
   messages().clear();
   EXPECT_STREQ(exec("sub/cut.cs"), "1");
   EXPECT_TRUE(printed("Loading compiled script sub/cut.cs."));
   EXPECT_FALSE(printed("Compiling sub/cut.cs..."));
   EXPECT_EQ(Con::getIntVariable("$cutRuns"), runs + 1);
}

TEST_F(ExecCompiledFileTest, CutCompiledFileWithoutItsScriptIsMissing)
{
   std::ofstream("sub/alone.cs") << "$aloneRuns++;\n";
   gResourceManager->addResource("sub/alone.cs");
   Con::setIntVariable("$aloneRuns", 0);
   ASSERT_STREQ(exec("sub/alone.cs"), "1");
   std::filesystem::remove("sub/alone.cs");
   gResourceManager->removePath("sub/alone.cs");
   std::filesystem::resize_file("sub/alone.cs.dso", 12);

   messages().clear();
   EXPECT_STREQ(exec("sub/alone.cs"), "0");
   EXPECT_TRUE(printed("exec: could not read the compiled file sub/alone.cs.dso."));
   EXPECT_TRUE(printed("Missing file: sub/alone.cs!"));
   EXPECT_EQ(Con::getIntVariable("$aloneRuns"), 1);
}

// Messages about what a compiled file's code does name the script's lines:
// the script is compiled again, silently, for them. A script that no longer
// gives the same code, or is gone, leaves top-level code at line 0; a
// function body keeps the lines its compiled file holds.
TEST_F(ExecCompiledFileTest, CompiledFileMessagesNameTheScriptLines)
{
   const char* script = "new GuiControl(LineProbe)\n"                               // 1
                        "{\n"                                                       // 2
                        "   extent = \"10 x\";\n"                                   // 3
                        "};\n"                                                      // 4
                        "function lineStore() { LineProbe.minExtent = \"1 y\"; }\n" // 5
                        "lineStore();\n"                                            // 6
                        "LineProbe.delete();\n";
   std::ofstream("sub/lines.cs") << script;
   gResourceManager->addResource("sub/lines.cs");
   struct Case
   {
      const char* name;
      const char* replacement; // the script's text before the run; null: removed
      const char* extentLine;
      const char* minExtentLine;
   } cases[] = {
       {"compiled and read back", script, "sub/lines.cs (3)", "sub/lines.cs (5)"},
       {"the compiled file again", script, "sub/lines.cs (3)", "sub/lines.cs (5)"},
       {"a script that no longer compiles", "junk {{{", "sub/lines.cs (0)", "sub/lines.cs (5)"},
       {"a script that is gone", nullptr, "sub/lines.cs (0)", "sub/lines.cs (5)"},
   };
   for (const Case& c : cases)
   {
      if (c.replacement != script)
      {
         // The compiled file stays newer than the script, so it runs.
         const auto compiledTime = std::filesystem::last_write_time("sub/lines.cs.dso");
         if (c.replacement)
            std::ofstream("sub/lines.cs") << c.replacement;
         else
         {
            std::filesystem::remove("sub/lines.cs");
            gResourceManager->removePath("sub/lines.cs");
         }
         std::filesystem::last_write_time("sub/lines.cs.dso", compiledTime + std::chrono::seconds(10));
      }
      Con::setVariable("$ScriptError", "");
      messages().clear();
      exec("sub/lines.cs");
      EXPECT_TRUE(
          printed(std::string(c.extentLine) +
                  ": GuiControl LineProbe - invalid value for Extent: 'x' in '10 x' is not a number; it "
                  "reads '10 64'."))
          << c.name;
      EXPECT_TRUE(
          printed(std::string(c.minExtentLine) +
                  ": GuiControl LineProbe - invalid value for MinExtent: 'y' in '1 y' is not a number; it "
                  "reads '1 2'."))
          << c.name;
      EXPECT_FALSE(printed("sub/lines.cs Line: 1 - Syntax error.")) << c.name;
      EXPECT_STREQ(Con::getVariable("$ScriptError"), "") << c.name;
   }
}
} // namespace

// A script in the start folder gets its compiled file there, as any other
// relative path does; where the compiled file cannot be written (here a
// folder stands in its way) the script runs from memory and says so once.
TEST_F(ExecCompiledFileTest, StartFolderScriptsCompileAndAnUnwritableCacheWarnsOnce)
{
   std::ofstream("top.cs") << "$topRuns++;\n";
   gResourceManager->addResource("top.cs");
   messages().clear();
   ASSERT_STREQ(exec("top.cs"), "1");
   EXPECT_TRUE(std::filesystem::is_regular_file("top.cs.dso"));
   EXPECT_FALSE(printed("exec: could not write or read the compiled file top.cs.dso; running top.cs from memory."));

   // The warning is said once per script name and process: a repeated run
   // uses a name of its own.
   static int round = 0;
   const std::string blocked = "sub/blocked" + std::to_string(round++) + ".cs";
   std::ofstream(blocked) << "$blockedRuns++;\n";
   gResourceManager->addResource(blocked.c_str());
   std::filesystem::create_directory(blocked + ".dso");
   Con::setIntVariable("$blockedRuns", 0);
   const std::string warning = "exec: could not write or read the compiled file " + blocked +
                               ".dso; running " + blocked + " from memory.";
   U32 warnings = 0;
   for (int run = 0; run < 3; run++)
   {
      messages().clear();
      EXPECT_STREQ(exec(blocked.c_str()), "1");
      warnings += printed(warning);
   }
   EXPECT_EQ(warnings, 1u);
   EXPECT_EQ(Con::getIntVariable("$blockedRuns"), 3);
}
