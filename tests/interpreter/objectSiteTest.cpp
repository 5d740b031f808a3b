// Objects named by a variable's text at an object selection, and by a
// method call's object argument, are found through the code block's object
// sites: the results match the plain instructions', a renamed or deleted
// object is seen at once, and the string register keeps the text wherever
// later code reads it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "interpreterFixture.h"
#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/simObject.h"
#include "console/simPersist.h"
#include "console/stringStack.h"
#include "core/memStream.h"
#include "core/stringTable.h"

namespace
{
CodeBlock* methodBlockOf(const char* className, const char* methodName)
{
   Namespace* ns = Namespace::find(gStringTable->insert(className));
   NamespaceEntry* entry = ns ? ns->lookup(gStringTable->insert(methodName)) : nullptr;
   return entry ? entry->mCode : nullptr;
}

// Fused runs of object selections and field stores in block.
U32 objectRunCount(const CodeBlock* block)
{
   return fusedRunCount(block, CodeBlock::FUSED_SELECT_LOAD_S_OBJ_SELECT, CodeBlock::FUSED_REWIND_FIELD_STORE_S_DROP);
}

class ObjectSiteTest : public ScriptRunTest
{
};

TEST_F(ObjectSiteTest, ObjectSelectionsAndMethodCallsRunAsPlainCode)
{
   // Names, ids, paths, empty and unknown texts and variables that hold
   // numbers; each script twice fused (the second run finds the sites
   // filled), then plain.
   Con::evaluate("new SimGroup(osGroup) { new ScriptObject(osChild) { class = OsCounter; total = 4; }; };"
                 "new ScriptObject(osCounterObject) { class = OsCounter; total = 0; };"
                 "function OsCounter::add(%this, %amount) { %this.total = %this.total + %amount;"
                 " return %this.total; }");
   const ScriptCase cases[] = {
       {"method calls through a name", "os1",
        "function os1(%n) { %obj = osCounterObject; %obj.total = 0; for (%i = 0; %i < %n; %i++)"
        " %obj.add(%i % 3); return %obj.total; }",
        "echo(os1(10)); echo(osCounterObject.total);"},
       {"ids, paths and names", "os2",
        "function os2(%r) { %r.total = %r.total + 1; %v = %r.total; %w = %r.getName(); return %v SPC %w; }",
        "echo(os2(osChild.getId())); echo(os2(\"osGroup/osChild\")); echo(os2(\"/osGroup/osChild\"));"
        " echo(os2(osCounterObject));"},
       {"empty, unknown and numeric texts", "os3",
        "function os3(%r) { %r.x = 5; return %r.x @ \"|\" @ %r.total; }",
        "echo(os3(\"\")); echo(os3(osNoSuchObject)); echo(os3(2.5)); echo(os3(0));"
        " echo(os3(\"osCounterObject \"));"},
       {"undefined variables", "os4",
        "function os4() { $Con::warnUndefinedVariables = 1; %v = %missing.total; %missing.total = 3;"
        " $Con::warnUndefinedVariables = 0; return %v; }",
        "echo(os4());"},
       {"fields of fields and indexes", "os5",
        "function os5(%r) { %r.next = osChild; %r.list[1] = 7; %v = %r.next.total + %r.list[1];"
        " %r.next.total = %v; return %v SPC %r.next SPC osChild.total; }",
        "echo(os5(osCounterObject)); echo(os5(osCounterObject));"},
       {"texts longer than a site keeps", "os6", "function os6(%r) { %r.total = 1; return %r.total; }",
        "new ScriptObject(osAnObjectWithAVeryLongNameIndeed) { total = 0; };"
        " echo(os6(osAnObjectWithAVeryLongNameIndeed)); echo(osAnObjectWithAVeryLongNameIndeed.total);"},
       {"one variable's fields in a row, then another object", "os7",
        "function os7(%r, %s) { %r.total = %r.total + %r.x + 1; %v = %r.total * %r.total - %r.total;"
        " %r = %s; %r.total = %r.total + %r.x + 1; return %v SPC %r.total SPC %r.x; }",
        "echo(os7(osCounterObject, osChild)); echo(os7(osChild, \"\"));"
        " echo(os7(osNoSuchObject, osCounterObject)); echo(os7(osCounterObject, 2.5));"},
   };
   // The fields the cases change, as they were.
   const char* kReset = "osCounterObject.total = 0; osChild.total = 4; osCounterObject.x = \"\";"
                        "osCounterObject.next = \"\"; osCounterObject.list1 = \"\";";
   CodeBlock* method = methodBlockOf("OsCounter", "add");
   ASSERT_NE(method, nullptr);
   for (const ScriptCase& test : cases)
   {
      Con::evaluate(test.definition);
      CodeBlock* block = blockOf(test.function);
      ASSERT_NE(block, nullptr) << test.name;
      const std::vector<std::string> first = run(test.call);
      const std::vector<std::string> second = run(test.call);
      EXPECT_GT(objectRunCount(block), 0u) << test.name;

      // Setting and clearing breakpoints ends fusion for a block.
      CodeBlock* blocks[] = {block, method};
      for (CodeBlock* each : blocks)
      {
         each->setAllBreaks();
         each->clearAllBreaks();
         EXPECT_EQ(objectRunCount(each), 0u) << test.name;
      }
      // The objects' state moved on: a plain run of the second call sees
      // what the first fused run left, so plain reruns both.
      Con::evaluate(kReset);
      const std::vector<std::string> plainFirst = run(test.call);
      const std::vector<std::string> plainSecond = run(test.call);
      EXPECT_FALSE(first.empty()) << test.name;
      EXPECT_EQ(first, plainFirst) << test.name;
      EXPECT_EQ(second, plainSecond) << test.name;
      Con::evaluate(kReset);
   }
}

TEST_F(ObjectSiteTest, RenamedAndDeletedObjectsAreSeenAtOnce)
{
   // The same sites (one function, one method call) between changes of
   // the object a name refers to, also from inside a run.
   Con::evaluate("function OsNamed::get(%this) { return %this.tag; }"
                 "function osRead(%r) { return %r.tag @ \"/\" @ %r.get(); }"
                 "function osRenameBetween(%r) { %a = %r.tag; osSwap(); return %a @ \"/\" @ %r.tag; }"
                 "function osSwap() { if (isObject(osFirst)) osFirst.setName(\"osGone\");"
                 " if (isObject(osSecond)) osSecond.setName(\"osTarget\"); }"
                 "new ScriptObject(osTarget) { class = OsNamed; tag = \"one\"; };");
   for (S32 i = 0; i < 3; i++)
      EXPECT_EQ(run("echo(osRead(osTarget));"), std::vector<std::string>{"one/one"});

   Con::evaluate(
       "osTarget.setName(\"osGone\"); new ScriptObject(osTarget) { class = OsNamed; tag = \"two\"; };");
   EXPECT_EQ(run("echo(osRead(osTarget));"), std::vector<std::string>{"two/two"});

   Con::evaluate("osTarget.delete();");
   const std::vector<std::string> missing = run("echo(osRead(osTarget));");
   ASSERT_EQ(missing.size(), 2u);
   EXPECT_NE(missing[0].find("Unable to find object: 'osTarget' attempting to call function 'get'"),
             std::string::npos)
       << missing[0];
   EXPECT_EQ(missing[1], "/");

   Con::evaluate("osGone.setName(\"osTarget\");");
   EXPECT_EQ(run("echo(osRead(osTarget));"), std::vector<std::string>{"one/one"});

   // Renamed while a run that already used the site is in progress.
   Con::evaluate(
       "osTarget.setName(\"osFirst\"); new ScriptObject(osSecond) { class = OsNamed; tag = \"three\"; };");
   EXPECT_EQ(run("echo(osRenameBetween(osFirst)); echo(osRenameBetween(osTarget));"),
             (std::vector<std::string>{"one/", "three/three"}));

   // Deleted with the site filled: nothing of the old object is reached
   // (the sanitizer build checks), and a new object takes the name.
   Con::evaluate("osTarget.delete(); osGone.delete();");
   run("echo(osRead(osTarget));");
   Con::evaluate("new ScriptObject(osTarget) { class = OsNamed; tag = \"four\"; };");
   EXPECT_EQ(run("echo(osRead(osTarget));"), std::vector<std::string>{"four/four"});
   Con::evaluate("osTarget.delete();");
}

// A global's text loaded and selected as an object, then words after the
// selection (before the final RETURN).
struct RegisterCase
{
   const char* name;
   std::vector<CodeWord> after;
   // The run fused at the selection: the plain copy where the register
   // is read later, else one without it.
   U32 fused;
   const char* result;
};

TEST_F(ObjectSiteTest, TheRegisterKeepsTheTextWhereLaterCodeReadsIt)
{
   Con::evaluate("new ScriptObject(osRegister) { total = 12; };");
   Con::setVariable("$osName", "osRegister");
   const CodeWord name = CodeWord(gStringTable->insert("$osName"));
   const CodeWord total = CodeWord(gStringTable->insert("total"));
   const CodeWord other = CodeWord(gStringTable->insert("$osOther"));
   Con::setVariable("$osOther", "5");
   using namespace Compiler;
   const RegisterCase cases[] = {
       {"read by RETURN", {}, CodeBlock::FUSED_SELECT_LOAD_S_OBJ_SELECT, "osRegister"},
       {"read by an advance",
        {STR_ADVANCE, PUSH_S, 0, STR_REWIND},
        CodeBlock::FUSED_SELECT_LOAD_S_OBJ_SELECT,
        "osRegisterx"},
       {"read after field work",
        {FIELD_SELECT, total, FIELD_LOAD_F, F_DROP, VAR_SELECT, other, VAR_LOAD_F, F_DROP},
        CodeBlock::FUSED_SELECT_LOAD_S_OBJ_SELECT,
        "osRegister"},
       {"read after a jump", {JUMP, 0}, CodeBlock::FUSED_SELECT_LOAD_S_OBJ_SELECT, "osRegister"},
       {"set by a field load",
        {FIELD_SELECT, total, FIELD_LOAD_S},
        CodeBlock::FUSED_SELECT_OBJECT_FIELD_LOAD_S,
        "12"},
       {"set after field work",
        {FIELD_SELECT, total, FIELD_LOAD_F, VAR_SELECT, other, VAR_LOAD_F, ADD, F_TO_S},
        CodeBlock::FUSED_SELECT_OBJECT_FIELD_LOAD_F,
        "17"},
       {"set by a field store",
        {FIELD_SELECT, total, PUSH_U, 30, FIELD_STORE_U, U_DROP},
        CodeBlock::FUSED_SELECT_OBJECT_FIELD,
        "30"},
       {"set by a constant", {PUSH_IDENT, total}, CodeBlock::FUSED_SELECT_OBJECT, "total"},
       // Nothing to rewind to: the run ends with the script error.
       {"set by a terminated rewind",
        {FIELD_SELECT, total, STR_REWIND_TERMINATE, FIELD_STORE_S, S_DROP},
        CodeBlock::FUSED_SELECT_OBJECT_FIELD,
        ""},
   };
   for (const RegisterCase& test : cases)
   {
      std::vector<CodeWord> words = {VAR_SELECT, name, VAR_LOAD_S, OBJ_SELECT};
      words.insert(words.end(), test.after.begin(), test.after.end());
      words.push_back(RETURN);
      // A jump goes to the RETURN after it.
      for (size_t i = 4; i + 1 < words.size(); i++)
         if (words[i] == JUMP) words[i + 1] = CodeWord(i + 2);
      std::vector<std::string> results;
      for (S32 pass = 0; pass < 2; pass++)
      {
         CodeBlock* block = new CodeBlock;
         block->incRefCount();
         block->codeSize = U32(words.size());
         block->code = new CodeWord[words.size()];
         for (size_t i = 0; i < words.size(); i++)
            block->code[i] = words[i];
         // The string constant of PUSH_S at offset 0.
         block->globalStrings = new char[2]{'x', 0};
         block->globalStringsSize = 2;
         if (pass == 1) block->fusionAllowed = false;
         // Twice, so that the second run finds the site filled.
         std::string result = block->exec(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
         block->globalStrings = new char[2]{'x', 0};
         block->globalStringsSize = 2;
         result += std::string("|") + block->exec(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
         results.push_back(result);
         if (pass == 0)
         {
            EXPECT_EQ(block->opcodes[0], test.fused) << test.name;
         }
         else
         {
            EXPECT_EQ(block->opcodes[0], VAR_SELECT) << test.name;
         }
         block->decRefCount();
         Con::evaluate("osRegister.total = 12;");
      }
      EXPECT_EQ(results[0], std::string(test.result) + "|" + test.result) << test.name;
      EXPECT_EQ(results[0], results[1]) << test.name;
   }
}

TEST_F(ObjectSiteTest, TextsThatReadAsZeroKeepTheirNumbers)
{
   // Texts starting with a letter (other than those of "inf" and "nan")
   // or empty take 0 without the number readers, whatever the entry held
   // before; every text keeps the numbers atof and atoi give it.
   const char* texts[] = {"",     "osName", "Z9", "e5",  "inf",  "INF", "nan",  "Infinity",
                          "-abc", "12",     "-0", "1e3", "0x1F", " 7",  "+4.5", "x123456789012345678"};
   const char* before[] = {"", "42", "some text longer than the inline room", "3.5"};
   for (const char* previous : before)
   {
      for (const char* text : texts)
      {
         VariableEntry entry(gStringTable->insert("%osZero"));
         entry.setStringValue(previous);
         entry.setStringValue(text);
         EXPECT_STREQ(entry.getStringValue(), text) << previous << " then " << text;
         const F32 expected = F32(std::atof(text));
         if (expected != expected)
         {
            EXPECT_NE(entry.getFloatValue(), entry.getFloatValue()) << text;
         }
         else
         {
            EXPECT_EQ(entry.getFloatValue(), expected) << previous << " then " << text;
         }
         EXPECT_EQ(S32(entry.getIntValue()), std::atoi(text)) << previous << " then " << text;
      }
   }
}

TEST_F(ObjectSiteTest, TheStringRegisterTakesTextsOfKnownLength)
{
   // The plain copy and the one of a known length leave the same text
   // and length, also when the buffer must grow.
   StringStack& strings = getStringStack();
   const std::string texts[] = {"", "osName", std::string(300, 'q'), std::string(20000, 'w')};
   for (const std::string& text : texts)
   {
      strings.setStringValue(text.c_str());
      const std::string plain = strings.getStringValue();
      const U32 plainLength = strings.getStringLength();
      strings.setStringValue("other");
      strings.setStringValue(text.c_str(), U32(text.size()));
      EXPECT_EQ(std::string(strings.getStringValue()), plain);
      EXPECT_EQ(strings.getStringLength(), plainLength);
      EXPECT_EQ(plainLength, U32(text.size()));
   }
   strings.setStringValue("");
}

TEST_F(ObjectSiteTest, FieldsStoredAsWholeNumbersReadAsTheirTextsAfterAnyWrite)
{
   // A field a numeric store left as a whole number is read as that number
   // until anything else writes it; every read matches its text.
   Con::evaluate("new ScriptObject(WholeFieldA) { x = 0; };"
                 "function wholeFieldRun(%o) { %o.x = 5; %o.x += 2; %s = %o.x + 0;"
                 " %o.x = \"abc\"; %s = %s SPC %o.x + 1;"
                 " %o.x = 3; %o.x += 0.5; %s = %s SPC %o.x * 2;"
                 " %o.x = 4; %o.x -= 1; %o.x = \"1\" @ \"0\"; %s = %s SPC %o.x + 1;"
                 " %o.x = 4; %o.x++; %o.x = \"\"; %s = %s SPC %o.x + 1;"
                 " %o.x = 6; %o.x *= 2; %o.x = %o.x @ \"5\"; %s = %s SPC %o.x - 1;"
                 " %o.x = 1000000; %o.x += 1; %s = %s SPC %o.x @ \"|\" @ (%o.x - 1);"
                 " %o.x = 8; %o.x |= 1; new ScriptObject(WholeFieldB : WholeFieldA);"
                 " %s = %s SPC WholeFieldB.x + 1; WholeFieldB.delete(); return %s; }");
   EXPECT_EQ(run("echo(wholeFieldRun(WholeFieldA));"),
             std::vector<std::string>{"7 1 7 11 1 124 1e+06|999999 10"});
}

// A script's store of a number into a field, and the field's text after it.
struct WholeStoreCase
{
   const char* name;
   const char* body;
   const char* field;
   const char* text;
};

// The object's fields written as script.
std::string writtenFields(SimObject* object)
{
   char buffer[4096];
   MemStream stream(sizeof(buffer), buffer);
   SimPersist::writeFields(object, stream, 0);
   return std::string(buffer, stream.getPosition());
}

TEST_F(ObjectSiteTest, NumbersStoredInFieldsReadAsTheirTextsEverywhere)
{
   // Each store twice fused (the second run finds the sites filled) and
   // once plain. A function without a return gives the string register's
   // text after its last store; after the stores alone, every reader sees
   // the field's text: the dump, the written object, a copy, the object's
   // field access and a script read.
   const WholeStoreCase cases[] = {
       {"a constant", "%o.x = 5;", "x", "5"},
       {"updated in place", "%o.x = 5; %o.x += 2;", "x", "7"},
       {"a sum of fields", "%o.x = 2; %o.y = 40; %o.y = %o.y + %o.x;", "y", "42"},
       {"below zero", "%o.x = 3; %o.x -= 10;", "x", "-7"},
       {"an integer operator", "%o.x = 8; %o.x |= 3;", "x", "11"},
       {"a fraction made whole", "%o.x = 0.25; %o.x *= 4;", "x", "1"},
       {"a fraction", "%o.x = 3; %o.x /= 2;", "x", "1.5"},
       {"negative zero", "%o.x = 0; %o.x *= -1;", "x", "-0"},
       {"past six digits", "%o.x = 999999; %o.x += 1;", "x", "1e+06"},
       {"an indexed field", "%o.x[2] = 4; %o.x[2] += 1;", "x2", "5"},
       {"a long text, then a number", "%o.x = \"a text longer than sixteen bytes\"; %o.x = 1 + 2;", "x", "3"},
       {"a number, then a text", "%o.x = 4; %o.x += 1; %o.x = \"a\" @ %o.x;", "x", "a5"},
   };
   bool sawUnreadStore = false;
   bool sawUpdate = false;
   bool sawNumberStore = false;
   bool sawSameObject = false;
   for (const WholeStoreCase& test : cases)
   {
      const std::string body = test.body;
      const std::string read = std::string("%o.") + test.field;
      Con::evaluate(("function wsBare(%o) { " + body + " } function wsStore(%o) { " + body +
                     " return 0; } function wsRead(%o) { " + body + " return " + read + " @ \"|\"; }")
                        .c_str());
      CodeBlock* block = blockOf("wsStore");
      ASSERT_NE(block, nullptr) << test.name;
      const InternedString field = gStringTable->insert(test.field);
      const std::string line = std::string(test.field) + " = \"" + test.text + "\"";
      for (S32 pass = 0; pass < 3; pass++)
      {
         if (pass == 2)
         {
            EXPECT_GT(fusedRunCount(block), 0u) << test.name;
            sawUnreadStore = sawUnreadStore || fusedRunCount(block, CodeBlock::FUSED_FIELD_STORE_U_UNREAD,
                                                             CodeBlock::FUSED_FIELD_STORE_F_UNREAD) > 0;
            sawUpdate = sawUpdate || fusedRunCount(block, CodeBlock::FUSED_ARITH_FIELD_STORE_F_DROP,
                                                   CodeBlock::FUSED_ARITH_FIELD_STORE_F_DROP) > 0;
            sawNumberStore = sawNumberStore || fusedRunCount(block, CodeBlock::FUSED_NUMBER_TO_FIELD_UNREAD,
                                                             CodeBlock::FUSED_NUMBER_TO_FIELD_UNREAD) > 0;
            sawSameObject = sawSameObject || fusedRunCount(block, CodeBlock::FUSED_SAME_OBJECT_FIELD_LOAD_F,
                                                           CodeBlock::FUSED_NUMBER_TO_SAME_OBJECT_FIELD) > 0;
            const char* functions[] = {"wsBare", "wsStore", "wsRead"};
            for (const char* function : functions)
            {
               blockOf(function)->setAllBreaks();
               blockOf(function)->clearAllBreaks();
            }
            ASSERT_EQ(fusedRunCount(block), 0u) << test.name;
         }
         Con::evaluate("new ScriptObject(WsTarget);");
         SimObject* object = Sim::findObject("WsTarget");
         ASSERT_NE(object, nullptr);
         EXPECT_EQ(run("echo(wsBare(WsTarget));"), std::vector<std::string>{test.text})
             << test.name << " pass " << pass;

         const std::vector<std::string> dump = run("wsStore(WsTarget); WsTarget.dump();");
         EXPECT_NE(std::find(dump.begin(), dump.end(), "  " + line), dump.end())
             << test.name << " pass " << pass;
         Con::evaluate("wsStore(WsTarget);");
         const std::string written = writtenFields(object);
         EXPECT_NE(written.find(line + ";"), std::string::npos)
             << test.name << " pass " << pass << ": " << written;
         Con::evaluate("wsStore(WsTarget); new ScriptObject(WsCopy : WsTarget);");
         SimObject* copy = Sim::findObject("WsCopy");
         ASSERT_NE(copy, nullptr);
         EXPECT_STREQ(copy->getDataField(field, nullptr), test.text) << test.name << " pass " << pass;
         Con::evaluate("WsCopy.delete(); wsStore(WsTarget);");
         EXPECT_STREQ(object->getDataField(field, nullptr), test.text) << test.name << " pass " << pass;
         EXPECT_EQ(run("echo(wsRead(WsTarget));"), std::vector<std::string>{std::string(test.text) + "|"})
             << test.name << " pass " << pass;
         Con::evaluate("WsTarget.delete();");
      }
   }
   EXPECT_TRUE(sawUnreadStore);
   EXPECT_TRUE(sawUpdate);
   EXPECT_TRUE(sawNumberStore);
   EXPECT_TRUE(sawSameObject);
}

TEST_F(ObjectSiteTest, FieldReadsFollowTheObjectsFieldFlags)
{
   // A field site filled while dynamic fields are on is not used once they
   // are off, and again after they are back.
   Con::evaluate("new ScriptObject(WsFlagged) { x = 7; };"
                 "function wsFlagRead(%o) { return %o.x @ \"|\" @ (%o.x + 1); }"
                 "function wsFlagStore(%o) { %o.x = 9; %o.x += 1; return %o.x; }");
   SimObject* object = Sim::findObject("WsFlagged");
   ASSERT_NE(object, nullptr);
   EXPECT_EQ(run("echo(wsFlagRead(WsFlagged)); echo(wsFlagRead(WsFlagged));"),
             (std::vector<std::string>{"7|8", "7|8"}));
   object->setModDynamicFields(false);
   EXPECT_EQ(run("echo(wsFlagRead(WsFlagged)); echo(wsFlagStore(WsFlagged));"),
             (std::vector<std::string>{"|1", ""}));
   object->setModDynamicFields(true);
   EXPECT_EQ(run("echo(wsFlagRead(WsFlagged)); echo(wsFlagStore(WsFlagged)); echo(wsFlagRead(WsFlagged));"),
             (std::vector<std::string>{"7|8", "10", "10|11"}));
   Con::evaluate("WsFlagged.delete();");
}
} // namespace
