// Console self-documentation: usage splitting and the declaration dumps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consoleTestFixture.h"
#include "console/consoleDoc.h"
#include "console/consoleInternal.h"
#include "console/consoleObject.h"

namespace
{
   // Do-nothing command callbacks for the four return kinds. The dump prints each command's return
   // type from the callback kind used, as the bool, string, int and void in the golden text show.
   const char* docString(SimObject*, S32, const char**) { return ""; }
   S32 docInt(SimObject*, S32, const char**) { return 0; }
   void docVoid(SimObject*, S32, const char**) {}
   bool docBool(SimObject*, S32, const char**) { return false; }

   class ConsoleDocTest : public ConsoleTest
   {
   protected:
      // Keeps only the texts of captured messages from index from onward and drops their levels,
      // so a whole dump compares as one vector.
      std::vector<std::string> lines(size_t from = 0)
      {
         std::vector<std::string> result;
         for (size_t i = from; i < messages().size(); i++)
            result.push_back(messages()[i].text);
         return result;
      }
   };
}

TEST(ConsoleDocUsage, SplitsArgumentsAndDescription)
{
   struct Case
   {
      const char* name;
      const char* usage;
      const char* arguments;
      const char* description;
   };
   // The expected splits show the rules. Arguments are read only when the usage starts with "(" or
   // with the given name followed by a call, so "other" with "call(x)" keeps everything as
   // description. An unclosed parenthesis leaves both parts empty.
   const Case cases[] = {
      {"setClipboard", "(string text)Set the system clipboard.", "string text", "Set the system clipboard."},
      {"cls", "Clear the screen.", "", "Clear the screen."},
      {"obj", "obj.method(int a) does it", "int a", " does it"},
      {"echo", "echo(text) prints", "text", " prints"},
      {"other", "call(x) something", "", "call(x) something"},
      {"open", "(unterminated", "", ""},
      {"none", "", "", ""},
   };
   for (const Case& c : cases)
   {
      char arguments[128];
      char description[128];
      ConsoleDoc::splitUsage(c.name, c.usage, arguments, description);
      EXPECT_STREQ(arguments, c.arguments) << c.usage;
      EXPECT_STREQ(description, c.description) << c.usage;
   }
}

TEST_F(ConsoleDocTest, NamespaceEntriesGolden)
{
   Namespace* ns = Con::lookupNamespace("DocTestSpace");
   ASSERT_NE(ns, nullptr);
   // The entry list is newest first: the dump shows the reverse of this order.
   ns->markGroup("Tools", nullptr);
   ns->addCommand(gStringTable->insert("cls"), docVoid, "Clear the screen.", 1, 1);
   ns->addCommand(gStringTable->insert("count"), docInt, "(int a, int b)", 3, 3);
   // Because the dump runs newest first, this later mark opens the "@name Tools" block with its
   // text. The earlier mark, which has no text, closes it with "@}" after cls.
   ns->markGroup("Tools", "Handy tools.");
   ns->addCommand(gStringTable->insert("setClipboard"), docString, "(string text)Set the system clipboard.", 2, 2);
   ns->addCommand(gStringTable->insert("hidden"), docBool, "(); not documented", 1, 1);

   // Drops messages from console start-up and registration so that only the dump's lines are
   // compared.
   messages().clear();
   ConsoleDoc::printNamespaceEntries(ns);
   const std::vector<std::string> expected = {
      "   virtual bool hidden() {}",
      "   /*! Set the system clipboard. */",
      "   virtual string setClipboard(string text) {}",
      "",
      "   /*! @name Tools",
      "   ",
      "   Handy tools.",
      "   @{ */",
      "   virtual int count(int a, int b) {}",
      "   /*! Clear the screen. */",
      "   virtual void cls() {}",
      "   /// @}",
      "",
   };
   EXPECT_EQ(lines(), expected);
}

TEST_F(ConsoleDocTest, FunctionAndClassDumpsAreFramed)
{
   messages().clear();
   const char* argv[] = {"dumpConsoleFunctions"};
   Con::executeFunction(1, argv);
   std::vector<std::string> out = lines();
   // At least the opening line, the closing "};" and the trailing blank line are needed before
   // front and the last two lines can be indexed.
   ASSERT_GE(out.size(), 3u);
   EXPECT_EQ(out.front(), "namespace Global {");
   EXPECT_EQ(out[out.size() - 2], "};");
   EXPECT_EQ(out.back(), "");
   EXPECT_TRUE(printed("   virtual void dumpConsoleFunctions() {}"));

   messages().clear();
   argv[0] = "dumpConsoleClasses";
   Con::executeFunction(1, argv);
   EXPECT_TRUE(printed("class  SimObject {"));
   EXPECT_TRUE(printed("class  ConsoleLogger : public SimObject {"));
   EXPECT_TRUE(printed("   /*! @name Logging"));
   EXPECT_TRUE(printed("   enumval level;"));
   // Parents come before their children.
   size_t simObject = 0;
   size_t logger = 0;
   out = lines();
   // Stores the index of each class header line; the check below then needs SimObject's header to
   // come first.
   for (size_t i = 0; i < out.size(); i++)
   {
      if (out[i] == "class  SimObject {")
         simObject = i;
      if (out[i] == "class  ConsoleLogger : public SimObject {")
         logger = i;
   }
   EXPECT_LT(simObject, logger);
}
