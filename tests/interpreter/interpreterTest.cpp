// The bytecode interpreter and the built-in console functions, run through
// Con::evaluate on small scripts whose printed lines are compared.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "interpreterFixture.h"
#include "console/codeBlock.h"
#include "console/compiledEval.h"
#include "console/console.h"
#include "console/consoleFunctions.h"
#include "console/consoleInternal.h"
#include "console/simBase.h"
#include "console/simObject.h"
#include "console/simSet.h"
#include "core/memStream.h"
#include "core/version.h"
#include "platform/platformBrowser.h"
#include "platform/platformTime.h"

namespace
{
   // Fixture for every script test in this namespace; it adds only evalLine on top of the run
   // helper that clears the captured messages, evaluates a script and returns each printed line.
   class InterpreterTest : public ScriptRunTest
   {
   protected:
      // Runs script and keeps only its last printed line, so a test can put setup statements
      // before the final echo and compare just the result.
      std::string evalLine(const char* script)
      {
         std::vector<std::string> lines = run(script);
         return lines.empty() ? std::string("<none>") : lines.back();
      }
   };

   // One script and the last line it must print, for table-driven tests.
   struct ExpressionCase
   {
      const char* script;
      const char* expected;
   };

   TEST_F(InterpreterTest, ExpressionsAndOperators)
   {
      // Each case ends in one echo. Some rows pin down edge rules: -1 >> 28 gives 15, so the shift
      // works on the unsigned 32-bit pattern (0xFFFFFFFF >> 28 = 0xF); 3 && 5 gives 5, not 1,
      // because the result is the deciding operand; % by zero, including %=, gives 0; 10 / 4 is
      // 2.5, not integer division; 1 << 4 | 1 is 16 | 1 = 17, so shift binds tighter than |;
      // $arr[1, 2] is the variable $arr1_2.
      const ExpressionCase cases[] = {
         {"echo(7 % 3);", "1"},
         {"echo(-1 >> 28);", "15"},
         {"echo(\"abc\" $= \"ABC\");", "1"},
         {"echo(\"abc\" !$= \"abd\");", "1"},
         {"echo(3 && 5);", "5"},
         {"echo(0 || 0);", "0"},
         {"echo(5 % 0);", "0"},
         {"$a = 7; $a %= 0; echo($a);", "0"},
         {"echo(1 + 2 * 3);", "7"},
         {"echo(10 / 4);", "2.5"},
         {"echo(\"a\" @ \"b\" SPC \"c\" TAB \"d\" NL \"e\");", "ab c\td\ne"},
         {"$x = 0.1; echo($x);", "0.1"},
         {"echo(1 << 4 | 1);", "17"},
         {"echo(~0);", "-1"},
         {"echo(!0 @ !1);", "10"},
         {"echo(5 > 3 ? \"yes\" : \"no\");", "yes"},
         {"$g = 4; $g++; $g += 10; echo($g);", "15"},
         {"$s = \"x\"; $s = $s @ \"y\"; echo($s);", "xy"},
         {"$arr[1, 2] = \"v\"; echo($arr1_2);", "v"},
         {"echo(-5 + 2);", "-3"},
      };
      // The script is streamed after a failure so the broken row can be identified without
      // counting rows.
      for (const ExpressionCase& test : cases)
         EXPECT_EQ(evalLine(test.script), test.expected) << test.script;
   }

   TEST_F(InterpreterTest, ControlFlow)
   {
      // The loop adds 0 through 9 except 5, which continue skips: 45 - 5 = 40.
      EXPECT_EQ(evalLine("function loop() { %t = 0; for (%i = 0; %i < 10; %i++) { if (%i == 5) continue; "
                         "%t += %i; } return %t; } echo(loop());"),
                "40");
      // $i reaches 4 before the break, so break leaves the while (1) loop at once.
      EXPECT_EQ(evalLine("$i = 0; while (1) { $i++; if ($i > 3) break; } echo($i);"), "4");
      // Exactly one line is expected, so a matching case does not fall through into default, and
      // "case 2 or 3" matches either value.
      EXPECT_EQ(evalLine("switch (3) { case 1: echo(\"one\"); case 2 or 3: echo(\"two or three\"); "
                         "default: echo(\"other\"); }"),
                "two or three");
      // The selector "B" matches case "b", so switch$ compares strings without regard to case; the
      // echoed text is the one from that case's body.
      EXPECT_EQ(evalLine("switch$ (\"B\") { case \"a\": echo(\"A\"); case \"b\": echo(\"B\"); }"), "B");
   }

   TEST_F(InterpreterTest, ShortCircuitSkipsTheRightOperand)
   {
      // sideEffect prints "called" whenever it runs, so any third line would show that a right
      // operand ran.
      std::vector<std::string> lines = run("function sideEffect() { echo(\"called\"); return 1; }"
                                           "echo(2 || sideEffect()); echo(0 && sideEffect());");
      // Two lines, not three: neither sideEffect() call ran, because 2 decides || and 0 decides
      // &&.
      ASSERT_EQ(lines.size(), 2u);
      // The value of the whole expression is the deciding operand.
      EXPECT_EQ(lines[0], "2");
      EXPECT_EQ(lines[1], "0");
   }

   TEST_F(InterpreterTest, FunctionsArgumentsAndReturn)
   {
      // Two plain numeric arguments are added and returned through the call.
      EXPECT_EQ(evalLine("function add(%a, %b) { return %a + %b; } echo(add(2, 3));"), "5");
      // Recursion with a return inside an if: fib(15) is 610, which checks each level's %n is kept
      // apart from the calls it makes.
      EXPECT_EQ(evalLine("function fib(%n) { if (%n < 2) return %n; return fib(%n - 1) + fib(%n - 2); }"
                         "echo(fib(15));"),
                "610");
      // 21 arguments: only 20 are passed.
      EXPECT_EQ(evalLine("function many(%a1,%a2,%a3,%a4,%a5,%a6,%a7,%a8,%a9,%a10,%a11,%a12,%a13,%a14,%a15,"
                         "%a16,%a17,%a18,%a19,%a20,%a21) { return %a20 @ \"|\" @ %a21; }"
                         "echo(many(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21));"),
                "20|");
      // A "$" parameter sets the global.
      EXPECT_EQ(evalLine("function setg($gp) { return 0; } setg(9); echo($gp);"), "9");
      // Namespaced functions and Parent::.
      EXPECT_EQ(evalLine("function Base::who() { return \"base\"; }"
                         "function Base::hello() { return \"hi\"; }"
                         "echo(Base::who() @ Base::hello());"),
                "basehi");
   }

   TEST_F(InterpreterTest, UnknownFunctionWarnsAndGoesOn)
   {
      // The missing function is reported and the statement after it still runs.
      std::vector<std::string> lines = run("noSuchFunction(1); echo(\"after\");");
      ASSERT_GE(lines.size(), 2u);
      // The warning is the first captured line; the later "after" shows execution went on past it.
      EXPECT_NE(lines[0].find("Unable to find function noSuchFunction"), std::string::npos);
      EXPECT_EQ(lines.back(), "after");
   }

   TEST_F(InterpreterTest, WrongArgumentCountOfNativeFunction)
   {
      // strlen takes one argument; two is an argument-count error on a native function.
      std::vector<std::string> lines = run("$x = strlen(1, 2); echo(\"after\");");
      ASSERT_GE(lines.size(), 3u);
      // First comes the error naming the function, then a line carrying its usage text, then the
      // script carries on.
      EXPECT_NE(lines[0].find("::strlen - wrong number of arguments."), std::string::npos);
      EXPECT_NE(lines[1].find("usage: "), std::string::npos);
      EXPECT_EQ(lines.back(), "after");
   }

   TEST_F(InterpreterTest, TraceLines)
   {
      // trace(1) prints entry with the argument values and exit with the return value for each
      // script call while it is on.
      std::vector<std::string> lines = run("function foo(%a, %b) { return %a @ %b; }"
                                           "trace(1); foo(1, \"a\"); trace(0);");
      // Arguments 1 and "a" appear unquoted and comma-separated; the return of 1 @ "a" shows as 1a
      // in the leaving line.
      EXPECT_TRUE(printed("Entering foo(1, a)"));
      EXPECT_TRUE(printed("Leaving foo() - return 1a"));
      EXPECT_TRUE(printed("Console trace is on."));
   }

   TEST_F(InterpreterTest, LongTraceLinesAndFieldIndexesAreCut)
   {
      // 3000 characters, far longer than a trace line may grow.
      const std::string longText(3000, 'q');
      // Setting the global from C++ keeps the 3000-character text out of the script source.
      Con::setVariable("$long", longText.c_str());
      run("function echoBack(%a) { return %a; } trace(1); echoBack($long); trace(0);");
      bool sawEntering = false;
      for (const CapturedMessage& message : messages())
         if (message.text.find("Entering echoBack(") != std::string::npos)
         {
            sawEntering = true;
            // The entering line must stay under 1100 characters although its argument alone is
            // 3000, so the argument text is cut in the trace.
            EXPECT_LT(message.text.size(), 1100u);
         }
      EXPECT_TRUE(sawEntering);

      // An index text longer than the index buffer is cut, not overrun.
      EXPECT_EQ(evalLine("$obj = new ScriptObject(); $obj.f[$long] = 5; echo(\"ok\");"), "ok");
   }

   TEST_F(InterpreterTest, DeepRecursionIsAScriptErrorAndTheProgramGoesOn)
   {
      // 100000 nested calls go beyond the interpreter's call depth, so the call must end with a
      // reported stack overflow instead of a crash.
      std::vector<std::string> lines =
         run("function down(%n) { if (%n <= 0) return 0; return down(%n - 1) + 1; }"
             "$r = down(100000); echo(\"still running\");");
      bool overflowReported = false;
      for (const std::string& line : lines)
         if (line.find("stack overflow") != std::string::npos)
            overflowReported = true;
      EXPECT_TRUE(overflowReported);
      // The statement after the failed call still runs, so the overflow unwinds only that script
      // call.
      EXPECT_EQ(lines.back(), "still running");
      // Runaway nesting through eval, outside any function, is refused too.
      lines = run("$again = \"eval($again);\"; eval($again); echo(\"eval nesting ended\");");
      EXPECT_EQ(lines.back(), "eval nesting ended");
      // A call within the limit still works afterwards.
      EXPECT_EQ(evalLine("echo(down(10));"), "10");
   }

   TEST_F(InterpreterTest, LongConcatenationsAndExpressionsStayBounded)
   {
      // Deeply nested expressions: value stacks refuse instead of overflowing.
      std::string script = "$v = ";
      // 1500 opening "(1 + " pieces and 1500 closing parentheses build one expression nested 1500
      // deep around a final 1.
      for (int i = 0; i < 1500; i++)
         script += "(1 + ";
      script += "1";
      for (int i = 0; i < 1500; i++)
         script += ")";
      script += "; echo(\"done\");";
      std::vector<std::string> lines = run(script.c_str());
      ASSERT_FALSE(lines.empty());
      // Whether or not the value is computed, "done" must be the last line, so the evaluator
      // refuses or finishes without overrunning its value stacks.
      EXPECT_EQ(lines.back(), "done");
   }

   TEST_F(InterpreterTest, ObjectsFieldsAndMethods)
   {
      // Prints 5, then "x" from the indexed field list[2] reached by name, then 1 because the
      // handle in $o equals the id Thing.getId() returns.
      EXPECT_EQ(evalLine("$o = new ScriptObject(Thing) { value = 5; list[2] = \"x\"; };"
                         "echo($o.value @ Thing.list[2] @ ($o == Thing.getId()));"),
                "5x1");
      // Method call through the object's name: %this is Thing, so 4 * 2 + 5 = 13.
      EXPECT_EQ(evalLine("function Thing::double(%this, %n) { return %n * 2 + %this.value; }"
                         "echo(Thing.double(4));"),
                "13");
      // Compound assignment to a field reads, adds and stores: 5 + 1 = 6.
      EXPECT_EQ(evalLine("Thing.value += 1; echo(Thing.value);"), "6");
      // Calling a method on a name that names no object warns and goes on.
      std::vector<std::string> lines = run("Nobody.go(); echo(\"after\");");
      ASSERT_GE(lines.size(), 2u);
      EXPECT_NE(lines[0].find("Unable to find object: 'Nobody' attempting to call function 'go'"),
                std::string::npos);
      EXPECT_EQ(lines.back(), "after");
   }

   TEST_F(InterpreterTest, ObjectNamesReachTheRightObjectAfterRenamesAndDeletes)
   {
      // probeCached reads through one compiled name lookup; each later step calls it again to see
      // that lookup follows the object's current name.
      Con::evaluate("function probeCached() { return CachedName.v; }");
      // Con::evaluate returns the new object's id text, which Sim::findObject turns back into the
      // object.
      SimObject* first = Sim::findObject(Con::evaluate("return new ScriptObject(CachedName) { v = 1; };"));
      ASSERT_NE(first, nullptr);
      // The id is kept as a string because the object is later deleted and its pointer must no
      // longer be followed.
      const std::string firstId = first->getIdString();
      EXPECT_STREQ(Con::evaluate("return probeCached();"), "1");

      // Renamed away: the name names nothing, the id still reaches it.
      first->assignName("OtherName");
      // After the rename, reading a field through the old name yields empty text.
      EXPECT_STREQ(Con::evaluate("return probeCached();"), "");
      EXPECT_EQ(Sim::findObject("CachedName"), nullptr);
      EXPECT_EQ(Sim::findObject(firstId.c_str()), first);

      // A new object under the name is found at once; deleted, it is gone.
      SimObject* second = Sim::findObject(Con::evaluate("return new ScriptObject(CachedName) { v = 2; };"));
      ASSERT_NE(second, nullptr);
      EXPECT_STREQ(Con::evaluate("return probeCached();"), "2");
      const std::string secondId = second->getIdString();
      // Deleting the second object must clear the name, so the same lookup yields empty text
      // again.
      second->deleteObject();
      EXPECT_STREQ(Con::evaluate("return probeCached();"), "");
      EXPECT_EQ(Sim::findObject("CachedName"), nullptr);
      EXPECT_EQ(Sim::findObject(secondId.c_str()), nullptr);

      // Renamed back, then deleted: found, then not.
      first->assignName("CachedName");
      EXPECT_STREQ(Con::evaluate("return probeCached();"), "1");
      first->deleteObject();
      EXPECT_STREQ(Con::evaluate("return probeCached();"), "");
      EXPECT_EQ(Sim::findObject(firstId.c_str()), nullptr);

      // A path is never answered from the entry of its first name, and a
      // child renamed inside its group is found under its new name only.
      SimObject* group = Sim::findObject(
         Con::evaluate("return new SimGroup(PathCacheGroup) { new ScriptObject(PathCacheChild); };"));
      ASSERT_NE(group, nullptr);
      // Two passes, so the second pass repeats each lookup after the first may have remembered
      // results.
      for (int pass = 0; pass < 2; pass++)
      {
         EXPECT_EQ(Sim::findObject("PathCacheGroup"), group);
         SimObject* child = Sim::findObject("PathCacheGroup/PathCacheChild");
         ASSERT_NE(child, nullptr);
         EXPECT_EQ(child->getGroup(), group);
         // A path whose first part exists but whose child does not yields null, not the group.
         EXPECT_EQ(Sim::findObject("PathCacheGroup/PathCacheNone"), nullptr);
      }
      // The child is renamed while it stays in the group.
      Sim::findObject("PathCacheChild")->assignName("PathCacheRenamed");
      EXPECT_EQ(Sim::findObject("PathCacheGroup/PathCacheChild"), nullptr);
      EXPECT_NE(Sim::findObject("PathCacheGroup/PathCacheRenamed"), nullptr);
      // Deleting the group removes both the group and the child's path.
      group->deleteObject();
      EXPECT_EQ(Sim::findObject("PathCacheGroup"), nullptr);
      EXPECT_EQ(Sim::findObject("PathCacheGroup/PathCacheRenamed"), nullptr);
   }

   TEST_F(InterpreterTest, OneFieldSiteFollowsValuesEntriesFlagsAndObjects)
   {
      // Each function is one read or write site; every step goes through
      // the same sites.
      Con::evaluate("function fsRead(%o) { return %o.tag; }"
                    "function fsNumber(%o) { return %o.tag + 0; }"
                    "function fsWrite(%o, %v) { %o.tag = %v; }"
                    "function fsAdd(%o, %v) { %o.tag = %o.tag + %v; }"
                    "function fsClass(%o) { return %o.class; }"
                    "function fsSetClass(%o, %v) { %o.class = %v; }");
      SimObject* a = Sim::findObject(Con::evaluate("return new ScriptObject(FieldSiteA) { tag = 5; };"));
      SimObject* b = Sim::findObject(Con::evaluate("return new ScriptObject(FieldSiteB) { tag = 7; };"));
      ASSERT_NE(a, nullptr);
      ASSERT_NE(b, nullptr);
      // The interned name lets the test look at the field's stored value directly, without running
      // script.
      InternedString tag = gStringTable->insert("tag");

      // Objects taking turns, values replaced in place and moved.
      EXPECT_STREQ(Con::evaluate("return fsRead(FieldSiteA) @ fsRead(FieldSiteB) @ fsRead(FieldSiteA);"), "575");
      const char* longText = "a text longer than any buffer the first value had";
      // The new text is longer than the first value, so the stored value must grow in place of
      // being written over a short buffer.
      Con::evaluate((std::string("fsWrite(FieldSiteA, \"") + longText + "\");").c_str());
      EXPECT_STREQ(Con::evaluate("return fsRead(FieldSiteA);"), longText);
      // The object's own field holds the new text, not just the value the script saw.
      EXPECT_STREQ(a->getDataField(tag, nullptr), longText);
      // A becomes 6 then 6 + 2 = 8; B becomes 7 + 1 = 8.
      Con::evaluate("fsWrite(FieldSiteA, 6); fsAdd(FieldSiteA, 2); fsAdd(FieldSiteB, 1);");
      EXPECT_STREQ(Con::evaluate("return fsNumber(FieldSiteA) SPC fsRead(FieldSiteB);"), "8 8");

      // Removed by an empty text, then set again.
      Con::evaluate("fsWrite(FieldSiteA, \"\");");
      // The removed field reads as empty text, and as 0 when used as a number.
      EXPECT_STREQ(Con::evaluate("return \"[\" @ fsRead(FieldSiteA) @ \"]\" @ fsNumber(FieldSiteA);"), "[]0");
      // The dictionary has no entry for tag any more, not an empty one.
      EXPECT_EQ(a->getFieldDictionary()->getFieldValue(tag), nullptr);
      Con::evaluate("fsWrite(FieldSiteA, 9);");
      EXPECT_STREQ(Con::evaluate("return fsRead(FieldSiteA);"), "9");

      // Dynamic fields switched off and on between two runs of the sites.
      a->setModDynamicFields(false);
      Con::evaluate("fsWrite(FieldSiteA, 10);");
      EXPECT_STREQ(Con::evaluate("return \"[\" @ fsRead(FieldSiteA) @ \"]\";"), "[]");
      a->setModDynamicFields(true);
      // Turned back on, the field still holds the 9 written before they were switched off.
      EXPECT_STREQ(Con::evaluate("return fsRead(FieldSiteA);"), "9");

      // A declared field on one class is a dynamic one on another; with
      // declared fields off the same name reaches the dynamic table.
      SimObject* group = Sim::findObject(Con::evaluate("return new SimGroup(FieldSiteGroup) { class = Dyn; };"));
      ASSERT_NE(group, nullptr);
      Con::evaluate("fsSetClass(FieldSiteA, Decl);");
      // One read site alternates between the declared field of A and the dynamic field of the
      // group without mixing them.
      EXPECT_STREQ(Con::evaluate("return fsClass(FieldSiteA) SPC fsClass(FieldSiteGroup) SPC fsClass(FieldSiteA);"),
                   "Decl Dyn Decl");
      // With declared fields off, writing class on A goes into its dynamic table, and the read
      // then shows Loose.
      a->setModStaticFields(false);
      Con::evaluate("fsSetClass(FieldSiteA, Loose);");
      EXPECT_STREQ(Con::evaluate("return fsClass(FieldSiteA);"), "Loose");
      a->setModStaticFields(true);
      // Declared fields back on, the read reaches the declared value Decl again, while the dynamic
      // Loose is left unused.
      EXPECT_STREQ(Con::evaluate("return fsClass(FieldSiteA);"), "Decl");

      // Deleted objects and new ones under the same names (their memory may
      // be reused) never see an old entry.
      for (int round = 0; round < 3; round++)
      {
         Con::evaluate("FieldSiteA.delete(); FieldSiteB.delete();");
         // Between delete and recreate, the name reaches nothing and the read yields empty text.
         EXPECT_STREQ(Con::evaluate("return \"[\" @ fsRead(FieldSiteA) @ \"]\";"), "[]");
         const std::string made = "new ScriptObject(FieldSiteA) { tag = " + std::to_string(20 + round) +
                                  "; }; new ScriptObject(FieldSiteB);";
         Con::evaluate(made.c_str());
         // A new A gets 20 + round; the new B has no tag, so its read is empty and the line ends
         // in "/".
         EXPECT_EQ(Con::evaluate("return fsRead(FieldSiteA) @ \"/\" @ fsRead(FieldSiteB);"),
                   std::to_string(20 + round) + "/");
      }
      Con::evaluate("FieldSiteA.delete(); FieldSiteB.delete(); FieldSiteGroup.delete();");
   }

   TEST_F(InterpreterTest, OneCallSiteFollowsPackagesRedefinitionsAndDeletedObjects)
   {
      // SiteObject's class is SiteThing, so callWho's single method site first answers with
      // SiteThing::who.
      Con::evaluate("function SiteThing::who(%this) { return \"base\"; }"
                    "function callWho(%o) { return %o.who(); }"
                    "new ScriptObject(SiteObject) { class = SiteThing; };");
      EXPECT_STREQ(Con::evaluate("return callWho(SiteObject);"), "base");

      // Activated and deactivated between two calls through the same site.
      Con::evaluate("package SitePkg { function SiteThing::who(%this) { return \"pkg\" @ Parent::who(%this); } };");
      EXPECT_STREQ(Con::evaluate("return callWho(SiteObject);"), "base");
      Con::evaluate("activatePackage(SitePkg);");
      // With the package active the site reaches the package's version, which calls the original
      // through Parent:: to give "pkgbase".
      EXPECT_STREQ(Con::evaluate("return callWho(SiteObject);"), "pkgbase");
      Con::evaluate("deactivatePackage(SitePkg);");
      EXPECT_STREQ(Con::evaluate("return callWho(SiteObject);"), "base");

      // Redefined, and defined for a class the object did not answer before.
      Con::evaluate("function SiteThing::who(%this) { return \"again\"; }");
      EXPECT_STREQ(Con::evaluate("return callWho(SiteObject);"), "again");
      // SitePlain has no class of its own, so its call goes to the method defined for
      // ScriptObject.
      Con::evaluate("function ScriptObject::who(%this) { return \"plain\"; }"
                    "new ScriptObject(SitePlain);");
      EXPECT_STREQ(Con::evaluate("return callWho(SitePlain);"), "plain");
      EXPECT_STREQ(Con::evaluate("return callWho(SiteObject);"), "again");

      // Deleted: the site reports the missing object and goes on.
      Con::evaluate("SiteObject.delete();");
      // The deleted object's name now reaches nothing, so the call returns empty text and the
      // brackets are empty.
      std::vector<std::string> lines = run("echo(\"[\" @ callWho(SiteObject) @ \"]\");");
      ASSERT_GE(lines.size(), 2u);
      EXPECT_NE(lines[0].find("Unable to find object: 'SiteObject' attempting to call function 'who'"),
                std::string::npos);
      EXPECT_EQ(lines.back(), "[]");
      Con::evaluate("SitePlain.delete();");
   }

   TEST_F(InterpreterTest, OneMethodSiteAlternatesBetweenClassesInOneRun)
   {
      // Objects of three namespaces take turns at one call within one loop;
      // the third class gains its own method part way through the loop.
      Con::evaluate("function AltOne::tag(%this) { return \"1\"; }"
                    "function AltTwo::tag(%this) { return \"2\"; }"
                    "function ScriptObject::tag(%this) { return \"s\"; }"
                    "new ScriptObject(AltObj0) { class = AltOne; };"
                    "new ScriptObject(AltObj1) { class = AltTwo; };"
                    "new ScriptObject(AltObj2) { class = AltThree; };"
                    "function altRun(%n) {"
                    "   %out = \"\";"
                    "   for (%i = 0; %i < %n; %i++) {"
                    "      if (%i == 6) eval(\"function AltThree::tag(%this) { return 3; }\");"
                    "      %o = \"AltObj\" @ %i % 3;"
                    "      %out = %out @ %o.tag();"
                    "   }"
                    "   return %out; }");
      // i runs 0 to 8 and picks AltObj(i % 3); AltObj2's class has no tag at first, so it uses
      // ScriptObject::tag "s", until i == 6 defines AltThree::tag: 1 2 s 1 2 s 1 2 3.
      EXPECT_STREQ(Con::evaluate("return altRun(9);"), "12s12s123");
      Con::evaluate("AltObj0.delete(); AltObj1.delete(); AltObj2.delete();");
   }

   TEST_F(InterpreterTest, OneFieldSiteServesDeclaredAndDynamicFieldsOfEveryClass)
   {
      // The same two instructions store a declared field of a script object and
      // a dynamic field of a set; neither becomes the other.
      Con::evaluate("function setClassField(%o, %v) { %o.class = %v; return %o.CLASS; }");
      SimObject* scripted = Sim::findObject(Con::evaluate("return new ScriptObject(FieldSiteA);"));
      SimObject* set = Sim::findObject(Con::evaluate("return new SimSet(FieldSiteB);"));
      ASSERT_NE(scripted, nullptr);
      ASSERT_NE(set, nullptr);
      // Calls alternate between the ScriptObject and the SimSet through the same two field
      // instructions.
      EXPECT_STREQ(Con::evaluate("return setClassField(FieldSiteA, \"One\");"), "One");
      EXPECT_STREQ(Con::evaluate("return setClassField(FieldSiteB, \"Two\");"), "Two");
      EXPECT_STREQ(Con::evaluate("return setClassField(FieldSiteA, \"Three\");"), "Three");
      InternedString name = gStringTable->insert("class");
      // On the ScriptObject, class went to its declared field, so its dynamic dictionary is absent
      // or has no class entry.
      EXPECT_TRUE(!scripted->getFieldDictionary() || !scripted->getFieldDictionary()->getFieldValue(name));
      ASSERT_NE(set->getFieldDictionary(), nullptr);
      // On the SimSet, class is dynamic, so the dictionary holds the value written last for it.
      EXPECT_STREQ(set->getFieldDictionary()->getFieldValue(name), "Two");

      // A deleted object's field reads empty; a new one under the name starts empty.
      set->deleteObject();
      // Reading a field through the name of a deleted object gives empty text.
      EXPECT_STREQ(Con::evaluate("return FieldSiteB.class;"), "");
      Con::evaluate("new SimSet(FieldSiteB);");
      // A new object under the same name must not see the deleted object's field.
      EXPECT_STREQ(Con::evaluate("return FieldSiteB.class;"), "");
      Con::evaluate("FieldSiteA.delete(); FieldSiteB.delete();");
   }

   TEST_F(InterpreterTest, VariableSelectionsFollowDeletedAndRecreatedVariables)
   {
      // readMemo compiles a read of $memo; countDown stores %n in a local, recurses, then returns
      // that local.
      Con::evaluate("$memo = 5; function readMemo() { return $memo; }"
                    "function countDown(%n) { %here = %n; if (%n > 0) countDown(%n - 1); return %here; }");
      EXPECT_STREQ(Con::evaluate("return readMemo();"), "5");
      // Deleting the variable makes the compiled read yield empty text instead of the old 5.
      Con::evaluate("deleteVariables(\"$memo\");");
      EXPECT_STREQ(Con::evaluate("return readMemo();"), "");
      Con::evaluate("$memo = 6;");
      // The recreated variable is found by the same compiled read.
      EXPECT_STREQ(Con::evaluate("return readMemo();"), "6");
      // Every recursion level keeps its own locals.
      EXPECT_STREQ(Con::evaluate("return countDown(5) @ countDown(2);"), "52");
      // A frame reused by the next call starts empty.
      EXPECT_STREQ(Con::evaluate("function leftOver() { %old = %old @ \"x\"; return %old; }"
                                 "leftOver(); return leftOver();"),
                   "x");
   }

   TEST_F(InterpreterTest, ConsoleFileVariablesFollowTheRunningFile)
   {
      // The second argument of Con::evaluate names the file the code is compiled as.
      Con::evaluate("function fileB() { $seenB = $Con::File; }", "modB/b.cs");
      // fileA records $Con::File before and after calling into the other file, then overwrites it
      // and calls a function of its own file.
      Con::evaluate("function fileA() { $seenA1 = $Con::File; fileB(); $seenA2 = $Con::File;"
                    "   $Con::File = \"changed\"; fileA2(); }"
                    "function fileA2() { $seenA3 = $Con::File; }",
                    "modA/a.cs");
      Con::evaluate("fileA();");
      EXPECT_STREQ(Con::getVariable("$seenA1"), "modA/a.cs");
      // Inside fileB, $Con::File names fileB's own file.
      EXPECT_STREQ(Con::getVariable("$seenB"), "modB/b.cs");
      // Back in fileA after fileB returns, the value names fileA's file again.
      EXPECT_STREQ(Con::getVariable("$seenA2"), "modA/a.cs");
      // A value a script stored is replaced when the next call begins.
      EXPECT_STREQ(Con::getVariable("$seenA3"), "modA/a.cs");
   }

   TEST_F(InterpreterTest, NestedObjectsGoIntoTheirGroup)
   {
      // The group holds 2 objects and InnerA's group is $g, so "2" and "1" are printed together as
      // "21".
      EXPECT_EQ(evalLine("$g = new SimGroup(Outer) { new ScriptObject(InnerA); new ScriptObject(InnerB); };"
                         "echo($g.getCount() @ (InnerA.getGroup() == $g));"),
                "21");
   }

   TEST_F(InterpreterTest, DataBlockRedeclaration)
   {
      // The first declaration creates Block1 with a = 1.
      run("datablock SimDataBlock(Block1) { a = 1; };");
      // Redeclaring with the same class updates the existing datablock, so a becomes 2.
      EXPECT_EQ(evalLine("datablock SimDataBlock(Block1) { a = 2; }; echo(Block1.a);"), "2");
      // A different class is refused with a message and the old datablock keeps a = 2.
      std::vector<std::string> lines = run("datablock ScriptObject(Block1) { a = 3; }; echo(Block1.a);");
      EXPECT_TRUE(printed("Cannot re-declare data block Block1 with a different class."));
      EXPECT_EQ(lines.back(), "2");
   }

   TEST_F(InterpreterTest, UnknownClassFailsCreation)
   {
      // Creating an unknown class prints an error and the new expression gives 0.
      std::vector<std::string> lines = run("$o = new NoSuchClass(); echo($o);");
      EXPECT_NE(lines[0].find("Unable to instantiate non-conobject class NoSuchClass."), std::string::npos);
      EXPECT_EQ(lines.back(), "0");
   }

   // Counts how many times the registrar was asked for a tag.
   U32 gRegistrations = 0;
   // Registrar for tagged strings: it counts each request and always hands back tag 42.
   U32 countingRegistrar(const char*)
   {
      gRegistrations++;
      return 42;
   }

   // Returns a tag with seven digits, which does not fit the five digits room.
   U32 hugeTagRegistrar(const char*)
   {
      return 1234567;
   }

   TEST_F(InterpreterTest, TaggedStringRegisteredOnce)
   {
      // From here tagged literals get their numbers from countingRegistrar.
      Con::setTagRegistrar(countingRegistrar);
      gRegistrations = 0;
      run("function tagged() { return 'hello'; }");
      // getTag reads the number out of the tagged string returned by the function.
      EXPECT_EQ(evalLine("echo(getTag(tagged()));"), "42");
      EXPECT_EQ(evalLine("echo(getTag(tagged()));"), "42");
      // The function ran twice but the literal was registered only once, since its tag was kept
      // after the first request.
      EXPECT_EQ(gRegistrations, 1u);

      // A tag needing more than five digits is refused.
      Con::setTagRegistrar(hugeTagRegistrar);
      run("function tagged2() { return 'hi'; }");
      std::vector<std::string> lines = run("echo(tagged2());");
      // The too-wide tag is reported and the literal is returned as its plain text.
      EXPECT_NE(lines[0].find("does not fit"), std::string::npos);
      EXPECT_EQ(lines.back(), "hi");
      // Resetting the registrar keeps later tests from getting tags from this test's function.
      Con::setTagRegistrar(nullptr);
   }

   // The tag nextTagRegistrar hands out; each case sets it before its script runs.
   U32 gNextTag = 0;
   U32 nextTagRegistrar(const char*)
   {
      return gNextTag;
   }

   // The tag goes into the room the compiler keeps for a tagged literal:
   // seven bytes for a short one (marker, five digits, 0), its own length
   // for a longer one; a tag wider than that leaves the text untagged. The
   // same from a compiled file's bytes read back.
   TEST_F(InterpreterTest, TagsFillTheRoomKeptForTaggedLiterals)
   {
      // One tag number, the literal it is given to, and the text both getTag calls must print.
      struct Case
      {
         U32 tag;
         const char* literal;
         const char* expected;
      };
      // Tags of one, two and five digits go to literals of one, two, six and seven characters;
      // 100000, with six digits, is the case that must stay untagged.
      const Case cases[] = {
         {9, "x", "9"},          {10, "x", "10"},           {11, "x", "11"},
         {99999, "x", "99999"},  {100000, "x", "x"},        {9, "go", "9"},
         {12, "go", "12"},       {14, "go", "14"},          {99999, "go", "99999"},
         {10, "abcdef", "10"},   {99999, "abcdef", "99999"}, {11, "abcdefg", "11"},
         {99999, "abcdefg", "99999"}, {100000, "abcdefg", "abcdefg"},
      };
      // Every tagged literal in these scripts gets gNextTag from nextTagRegistrar.
      Con::setTagRegistrar(nextTagRegistrar);
      for (const Case& test : cases)
      {
         gNextTag = test.tag;
         // The literal is tagged twice: once at top level and once inside tagCase, and the echoed
         // line joins both getTag results with a space.
         const std::string script = std::string("function tagCase() { return '") + test.literal +
                                    "'; }\necho(getTag('" + test.literal + "') SPC getTag(tagCase()));";
         // Both getTag results must be the same expected text.
         const std::string both = std::string(test.expected) + " " + test.expected;
         EXPECT_EQ(evalLine(script.c_str()), both) << test.tag << " '" << test.literal << "'";
         EXPECT_EQ(printed(std::string("<input> (2): Tag 100000 of string \"") + test.literal +
                           "\" does not fit its constant; left untagged."),
                   test.tag == 100000)
            << test.literal;

         // Static, so the 4096-byte buffer is not on the stack; each case writes over it from the
         // start.
         static U8 buffer[4096];
         MemStream stream(sizeof(buffer), buffer);
         CodeBlock compiler;
         // Compiles the same script to bytes instead of running it, so tag room is checked again
         // after reading back.
         ASSERT_TRUE(compiler.compileToStream(stream, gStringTable->insert("tags.cs"), script.c_str()));
         // The read stream covers just the bytes written.
         MemStream input(stream.getPosition(), buffer);
         U32 version = 0;
         // The stream begins with a version number ahead of the block; it is read here and not
         // checked.
         input.read(&version);
         CodeBlock* block = new CodeBlock;
         ASSERT_TRUE(block->read(gStringTable->insert("tags.cs"), input));
         messages().clear();
         // Running the read-back block must print the same line as the direct run.
         block->exec(0, "tags.cs", nullptr, 0, nullptr, false, nullptr);
         ASSERT_FALSE(messages().empty());
         EXPECT_EQ(messages().back().text, both) << "compiled: " << test.tag << " '" << test.literal << "'";
      }
      Con::setTagRegistrar(nullptr);
   }

   // A message raised inside a function names the line of the statement
   // that raised it, also in the function's last statement and in a block's
   // last function; top-level code, before, between and after functions,
   // names its statement's line too. The same compiled under a file name and
   // as anonymous text (eval); read back from a compiled file whose script
   // is not there, top-level code shows 0.
   TEST_F(InterpreterTest, MessagesInsideFunctionsNameTheirLine)
   {
      // One statement that raises a known message, and the text expected after its file and line
      // prefix.
      struct Case
      {
         const char* statement; // the last statement of a function of its own
         const char* message;   // after "file (line): "
      };
      // Each message comes from a different failure: a native call with the wrong argument count,
      // use of a void result, missing function, unknown method, missing object, unknown class, and
      // a failure nested in an if block inside the function.
      const Case cases[] = {
         {"%x = strlen();", "::strlen - wrong number of arguments."},
         {"%y = echo(\"v\");", "Call to echo in case1 uses result of void function call."},
         {"noSuchFunction();", "Unable to find function noSuchFunction"},
         {"%o.noSuchMethod();", "Unknown command noSuchMethod."},
         {"noSuchObject.doIt();", "Unable to find object: 'noSuchObject' attempting to call function 'doIt'"},
         {"%n = new NoSuchClass();", "Unable to instantiate non-conobject class NoSuchClass."},
         {"if (%pad)\n   {\n      %w = strlen(1, 2);\n   }", "::strlen - wrong number of arguments."},
      };
      // Number of cases, which sizes both the functions and the top-level calls.
      const U32 CaseCount = sizeof(cases) / sizeof(cases[0]);

      // Each function: header, "{", a statement, the case's statement (its
      // first line given), "}"; a top-level call between the functions.
      std::string script = "new ScriptObject(LineTarget);\nstrlen();\n";
      // Line where the first function's header goes.
      U32 line = 3;
      // Expected message line of each case's statement.
      std::vector<U32> lines;
      std::vector<U32> topLines = {2};
      for (U32 i = 0; i < CaseCount; i++)
      {
         // Header, "{", "%pad = 1;", the statement and "}": with a one-line statement that is five
         // lines, and the statement sits three lines below the header.
         script += "function case" + std::to_string(i) + "(%o)\n{\n   %pad = 1;\n   " + cases[i].statement +
                   "\n}\n";
         // For case0 that is 3 + 3 = 6. The last case's strlen(1, 2) is on the third line of its
         // if block, two lines below its statement's first line.
         lines.push_back(line + 3 + (i == CaseCount - 1 ? 2 : 0));
         // Six lines: the function's five and the strlen() after it, plus one per extra newline
         // inside the statement.
         line += 6;
         for (const char* c = cases[i].statement; *c; c++)
            line += *c == '\n';
         script += "strlen();\n";
         topLines.push_back(line - 1);
      }
      // After all functions, one top-level call of each, each on its own line.
      for (U32 i = 0; i < CaseCount; i++)
         script += "case" + std::to_string(i) + "(LineTarget);\n";
      script += "strlen();\n";
      // The closing strlen() follows the CaseCount call lines, so the top lines hold CaseCount + 2
      // entries.
      topLines.push_back(line + CaseCount);

      // withTopLines false: every top-level message at line 0.
      auto check = [&](const char* file, const char* how, bool withTopLines) {
         // Each case's message must appear with the file name and its own line.
         for (U32 i = 0; i < CaseCount; i++)
            EXPECT_TRUE(printed(std::string(file) + " (" + std::to_string(lines[i]) + "): " + cases[i].message))
               << how << ": " << cases[i].statement << " at line " << lines[i];
         U32 topLevel = 0;
         // Each captured message is counted at most once, by breaking on its first match in
         // topLines.
         for (const CapturedMessage& message : messages())
            for (U32 topLine : topLines)
               if (message.text == std::string(file) + " (" + std::to_string(withTopLines ? topLine : 0) +
                                       "): ::strlen - wrong number of arguments.")
               {
                  topLevel++;
                  break;
               }
         // One top-level error before the functions, one after each function and one at the end:
         // CaseCount + 2.
         EXPECT_EQ(topLevel, CaseCount + 2) << how;
      };

      messages().clear();
      // Compiled under a file name, so messages carry "lines.cs".
      Con::evaluate(script.c_str(), "lines.cs");
      check("lines.cs", "named", true);

      Con::setVariable("$lineScript", script.c_str());
      messages().clear();
      // Run through eval as anonymous text, so messages carry "<input>" but keep the same line
      // numbers.
      Con::evaluate("eval($lineScript);");
      check("<input>", "eval", true);

      // Larger than the tag test's buffer because this script is many functions long.
      static U8 buffer[16384];
      MemStream stream(sizeof(buffer), buffer);
      CodeBlock compiler;
      ASSERT_TRUE(compiler.compileToStream(stream, gStringTable->insert("linesFile.cs"), script.c_str()));
      MemStream input(stream.getPosition(), buffer);
      U32 version = 0;
      // The version number heading the stream is skipped.
      input.read(&version);
      CodeBlock* block = new CodeBlock;
      ASSERT_TRUE(block->read(gStringTable->insert("linesFile.cs"), input));
      messages().clear();
      block->exec(0, "linesFile.cs", nullptr, 0, nullptr, false, nullptr);
      check("linesFile.cs", "compiled file", false);
      Con::evaluate("LineTarget.delete();");
   }

   TEST_F(InterpreterTest, VoidResultUsedWarns)
   {
      // echo returns nothing, so storing its result must warn.
      std::vector<std::string> lines = run("$x = echo(\"v\");");
      bool warned = false;
      for (const std::string& line : lines)
         if (line.find("uses result of void function call") != std::string::npos)
            warned = true;
      EXPECT_TRUE(warned);
   }

   TEST(FloatToUnsigned, DefinedConversion)
   {
      // floatToU32 wraps the value modulo 2^32 after dropping the fraction: -1.0 gives 0xFFFFFFFF,
      // 2^32 + 5 gives 5, and -2.7 goes to -2 and then 0xFFFFFFFE.
      EXPECT_EQ(Compiler::floatToU32(-1.0), 0xFFFFFFFFu);
      EXPECT_EQ(Compiler::floatToU32(4294967296.0 + 5.0), 5u);
      EXPECT_EQ(Compiler::floatToU32(-2.7), 0xFFFFFFFEu);
      // NaN and a value far beyond any 64-bit range both give 0.
      EXPECT_EQ(Compiler::floatToU32(0.0 / 0.0), 0u);
      EXPECT_EQ(Compiler::floatToU32(1e300), 0u);
   }

   // ---- built-in functions -------------------------------------------------
   LocalTime gInjectedTime;
   // Clock that getLocalTime and getLocalDate read once it is set as the time source, so results
   // do not depend on the real time.
   void injectedClock(LocalTime& time)
   {
      time = gInjectedTime;
   }

   TEST_F(InterpreterTest, LocalTimeAndDate)
   {
      Con::setLocalTimeSource(injectedClock);
      const struct
      {
         U8 hour;
         U8 min;
         const char* expected;
      } cases[] = {{0, 5, "12:05 AM"}, {12, 30, "12:30 PM"}, {13, 7, "1:07 PM"}, {11, 59, "11:59 AM"}};
      for (const auto& test : cases)
      {
         // Starting from a default LocalTime clears fields a previous case set.
         gInjectedTime = LocalTime();
         gInjectedTime.hour = test.hour;
         gInjectedTime.min = test.min;
         EXPECT_EQ(evalLine("echo(getLocalTime());"), test.expected);
      }
      gInjectedTime = LocalTime();
      // The month counts from zero, so 2 prints as 03; the year 107 prints as its last two digits,
      // 07.
      gInjectedTime.month = 2;
      gInjectedTime.monthday = 9;
      gInjectedTime.year = 107;
      EXPECT_EQ(evalLine("echo(getLocalDate());"), "03/09/07");
      // Resetting the clock source keeps later tests on the default clock.
      Con::setLocalTimeSource(nullptr);
   }

   TEST_F(InterpreterTest, VersionAndPublisherStrings)
   {
      EXPECT_EQ(evalLine("echo(getVersionNumber());"), "1410");
      EXPECT_EQ(evalLine("echo(getBuildString() @ \"|\" @ getCompileTimeString());"),
                "Release|Jun 11 2011 at 10:18:10");
      // The publisher and developer-build flag follow the game type string set just before.
      EXPECT_EQ(evalLine("setGameTypeString(\"developer\"); echo(getPublisherString() @ isDeveloperBuild());"),
                "DEV1");
      EXPECT_EQ(evalLine("setGameTypeString(\"Retail\"); echo(getPublisherString() @ isDeveloperBuild());"),
                "48-30");
      EXPECT_EQ(evalLine("setGameVersionString(\"1.2\"); echo(getVersionString());"), "1.2");
      // The setters above changed version strings shared by all tests, so they are reset.
      VersionStrings::reset();
   }

   TEST_F(InterpreterTest, FileNameHelpersAndMisc)
   {
      // fileExt keeps only the last extension with its dot and fileBase drops the path and that
      // extension; filePath of a bare name is empty. mDistToSegment measures from point (0, 1) to
      // the segment (-1, 0)-(1, 0), giving 1, and from (3, 0), whose nearest point is the end (1,
      // 0), giving 2. encrypt applied twice gives back the input and keeps its length.
      const ExpressionCase cases[] = {
         {"echo(fileExt(\"a/b.c.cs\"));", ".cs"},
         {"echo(fileBase(\"a/b.c.cs\"));", "b.c"},
         {"echo(fileName(\"a/b.cs\"));", "b.cs"},
         {"echo(filePath(\"a/b/c.cs\"));", "a/b"},
         {"echo(filePath(\"c.cs\") @ \"|\");", "|"},
         {"echo(mDistToSegment(0, 1, -1, 0, 1, 0));", "1"},
         {"echo(mDistToSegment(3, 0, -1, 0, 1, 0));", "2"},
         {"echo(eval(\"return 6 * 7;\"));", "42"},
         {"echo(call(\"strlen\", \"abcd\"));", "4"},
         {"echo(encrypt(encrypt(\"secret\")));", "secret"},
         {"echo(strlen(encrypt(\"abc\")));", "3"},
         {"echo(expandEscape(\"a\\tb\"));", "a\\tb"},
         {"echo(collapseEscape(\"a\\\\tb\") $= \"a\\tb\");", "1"},
      };
      // The failing script is printed with the mismatch.
      for (const ExpressionCase& test : cases)
         EXPECT_EQ(evalLine(test.script), test.expected) << test.script;
   }

   TEST(WebAddress, OnlyPlainHttpAddressesQualify)
   {
      // http and https addresses qualify, with the scheme matched without regard to case.
      EXPECT_TRUE(Platform::isOpenableWebAddress("http://example.com/a?b=c"));
      EXPECT_TRUE(Platform::isOpenableWebAddress("HTTPS://example.com"));
      EXPECT_FALSE(Platform::isOpenableWebAddress("file:///etc/passwd"));
      EXPECT_FALSE(Platform::isOpenableWebAddress("javascript:alert(1)"));
      // Text after a semicolon, as a shell would read a second command, makes an address not
      // qualify, and so do a line break, a scheme with no host and a null pointer.
      EXPECT_FALSE(Platform::isOpenableWebAddress("http://a.com/; rm -rf ~"));
      EXPECT_FALSE(Platform::isOpenableWebAddress("http://a.com/\nx"));
      EXPECT_FALSE(Platform::isOpenableWebAddress("https://"));
      EXPECT_FALSE(Platform::isOpenableWebAddress(nullptr));
      // openWebBrowser refuses an address of any other scheme, returning false.
      EXPECT_FALSE(Platform::openWebBrowser("ftp://example.com"));
   }
}
