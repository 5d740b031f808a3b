// Call frames: a function's locals are held in its frame's slots, yet names
// made in the frame by other means (eval), locals past the slot count,
// repeated parameter names and nested frames all read as they would by
// name.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "interpreterFixture.h"
#include "console/codeBlock.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "core/stringTable.h"

namespace
{
   // Run, call and messages come from ScriptRunTest; run returns the lines the script echoed.
   class CallFrameTest : public ScriptRunTest
   {
   };

   // One row: name labels a failure, definition is evaluated first where a test uses it, call is
   // run and expected is compared with its last echoed line.
   struct SlotCase
   {
      const char* name;
      const char* definition;
      const char* call;
      const char* expected;
   };

   std::string manyLocals()
   {
      // More distinct locals than a frame has slots.
      std::string body = "function lsMany() {";
      std::string sum = "0";
      // SlotCount + 4 locals %v0, %v1 and on, each set to its index; sum adds them all, so the
      // function returns 0 + 1 + ... + (SlotCount + 3).
      for (U32 i = 0; i < U32(VariableTable::SlotCount) + 4; i++)
      {
         body += " %v" + std::to_string(i) + " = " + std::to_string(i) + ";";
         sum += " + %v" + std::to_string(i);
      }
      return body + " return " + sum + "; }";
   }

   TEST_F(CallFrameTest, LocalsReadAsByName)
   {
      // The text is kept in a local so the c_str pointer stored in the row stays valid while the
      // rows run.
      const std::string many = manyLocals();
      // lsEval(4) gets %b = 8 from eval, 4 + 8 = 12; lsLate reads %y before eval makes it, so %x
      // is "-" and the result "-7"; lsShare(5) gives %q = 5 + 1 = 6; 190 is 0 + ... + 19, twenty
      // locals, which matches SlotCount + 4 only for SlotCount 16; lsGlobal(3, 4) sets $lsG to 3,
      // returns "34", and $lsG adds another 3.
      const SlotCase cases[] = {
         {"a local made by eval in the frame", "function lsEval(%a) { eval(\"%b = %a * 2;\"); return %a + %b; }",
          "echo(lsEval(4));", "12"},
         {"a local missing, then made by eval",
          "function lsLate() { %x = %y @ \"-\"; eval(\"%y = 7;\"); return %x @ %y; }", "echo(lsLate());", "-7"},
         {"eval reads and writes the slotted locals",
          "function lsShare(%p) { %q = 1; eval(\"%q = %p + %q;\"); return %q; }", "echo(lsShare(5));", "6"},
         {"more locals than slots", many.c_str(), "echo(lsMany());", "190"},
         {"a repeated parameter name takes the last value", "function lsTwice(%p, %p) { return %p; }",
          "echo(lsTwice(1, 2));", "2"},
         {"each call has its own locals",
          "function lsNest(%n) { %own = %n; if (%n > 0) lsNest(%n - 1); return %own; }", "echo(lsNest(5));", "5"},
         {"a global parameter stays global", "function lsGlobal($lsG, %b) { return $lsG @ %b; }",
          "echo(lsGlobal(3, 4) @ $lsG);", "343"},
      };
      for (const SlotCase& test : cases)
      {
         // Each definition is evaluated just before its own call; only the last output line of the
         // call is checked.
         Con::evaluate(test.definition);
         const std::vector<std::string> lines = run(test.call);
         ASSERT_FALSE(lines.empty()) << test.name;
         EXPECT_EQ(lines.back(), test.expected) << test.name;
      }
   }

   TEST_F(CallFrameTest, FramesKeptForTheNextCallStartFresh)
   {
      // A frame popped with only its parameters keeps their entries for a
      // next call binding the same names; every call still sees only its
      // own arguments. The rows run in order, each reusing the frames the
      // one before left.
      Con::evaluate("function kpTwo(%a, %b) { return %a @ \"|\" @ %b; }"
                    "function kpLong(%a) { %r = %a; %a = \"a text long enough for a buffer of its own\";"
                    " return %r; }"
                    "function kpNum(%a) { %r = %a; %a = %a * 1.5; return %r @ \"|\" @ %a; }"
                    "function kpEval(%a) { if (%a) eval(\"%extra = 1;\"); return %a @ %extra; }"
                    "function kpOther(%a) { %b = 2; return %a @ %b; }"
                    "function kpGlobal($kpG, %a) { return $kpG @ %a; }"
                    "function kpSame(%a, %a) { return %a; }"
                    "function kpName(%z) { return %z @ %a; }"
                    "function kpSwap(%b, %a) { return %a @ \"|\" @ %b; }"
                    "function kpDeep(%n) { if (%n <= 0) return %n; return kpDeep(%n - 1) @ %n; }"
                    "function kpText(%a) { return %a @ \"|\" @ (%a + 0); }"
                    "function kpKeep(%a) { %r = %a @ \"|\" @ (%a + 1); %a = %a + 1; return %r; }");
      // The functions are all defined above, so definitions stay empty. kpTwo(3) leaves %b empty,
      // "3|"; kpTwo(6, 7, 8) drops the third argument; kpNum("007") keeps the text "007" in %r
      // while %a becomes 10.5; kpEval(1) gives "11" and kpEval(0) "0", not a leftover %extra;
      // kpSwap(3, 4) binds %b = 3, %a = 4, so "4|3".
      const SlotCase cases[] = {
         {"two arguments", "", "echo(kpTwo(1, 2));", "1|2"},
         {"one argument after two", "", "echo(kpTwo(3));", "3|"},
         {"two again, then more than two", "", "echo(kpTwo(4, 5) @ kpTwo(6, 7, 8));", "4|56|7"},
         {"a parameter given a long text", "", "echo(kpLong(1) @ kpLong(\"x\"));", "1x"},
         {"a parameter made a float", "", "echo(kpNum(3) @ kpNum(\"007\"));", "3|4.5007|10.5"},
         {"a local made by eval, then none", "", "echo(kpEval(1) @ kpEval(0));", "110"},
         {"other functions with the same parameter", "", "echo(kpOther(7) @ kpTwo(8, 9) @ kpOther(6));",
          "728|962"},
         {"a global parameter", "", "echo(kpGlobal(1, 2) @ kpGlobal(3, 4) @ $kpG);", "12343"},
         {"a repeated parameter name", "", "echo(kpSame(1, 2) @ kpSame(3, 4));", "24"},
         {"another name in the same slot", "", "echo(kpLong(1) @ kpName(2) @ kpLong(3));", "123"},
         {"the same names in other slots", "", "echo(kpTwo(1, 2) @ kpSwap(3, 4) @ kpTwo(5, 6));",
          "1|24|35|6"},
         {"every depth in turn", "", "echo(kpDeep(4) @ kpDeep(2) @ kpTwo(5));", "012340125|"},
         // A kept entry's long text stays for the next call; an equal text
         // must read with its own values, any other as given.
         {"the same long text twice", "",
          "echo(kpText(\"12.5 and words enough to be long\") @ \",\" @ kpText(\"12.5 and words enough to be long\"));",
          "12.5 and words enough to be long|12.5,12.5 and words enough to be long|12.5"},
         {"a long text, then another", "",
          "echo(kpText(\"3 and a text long enough too\") @ \",\" @ kpText(\"12.5 and words enough to be long\"));",
          "3 and a text long enough too|3,12.5 and words enough to be long|12.5"},
         {"a long text, then a short one, then a number", "",
          "echo(kpText(\"12.5 and words enough to be long\") @ \",\" @ kpText(\"7x\") @ \",\" @ kpText(9));",
          "12.5 and words enough to be long|12.5,7x|7,9|9"},
         {"a long text the call made a number, given again", "",
          "echo(kpKeep(\"40 and words enough to be long\") @ \",\" @ kpKeep(\"40 and words enough to be long\"));",
          "40 and words enough to be long|41,40 and words enough to be long|41"},
         {"the long text a call left, given to the next", "",
          "echo(kpLong(\"x\") @ \",\" @ kpText(\"a text long enough for a buffer of its own\"));",
          "x,a text long enough for a buffer of its own|0"},
         {"an empty text after a long one", "",
          "echo(kpText(\"12.5 and words enough to be long\") @ \",\" @ kpText(\"\"));",
          "12.5 and words enough to be long|12.5,|0"},
      };
      // Rows are not independent: each runs on the frames the rows before it popped, so their
      // order is part of the test.
      for (const SlotCase& test : cases)
      {
         const std::vector<std::string> lines = run(test.call);
         ASSERT_FALSE(lines.empty()) << test.name;
         EXPECT_EQ(lines.back(), test.expected) << test.name;
      }

      // A file's top-level code takes the frame a native's call just left.
      EXPECT_STREQ(call({"kpTwo", "1", "2"}), "1|2");
      // Clearing the log makes back() the echo of the top-level code alone.
      messages().clear();
      // The code is run under the file name kpTop.cs; the expected "t" means %a and %b read empty
      // there, not the 1 and 2 the native call to kpTwo had just bound.
      Con::evaluate("%a = %a @ \"t\"; echo(%a @ %b);", "kpTop.cs");
      ASSERT_FALSE(messages().empty());
      EXPECT_EQ(messages().back().text, "t");
   }

   // Every row is one text, so the functions and the code calling them
   // share one code block. Whatever a callee does (objects made, fields
   // indexed, other calls), its caller goes on with its own constants,
   // objects, namespace and locals. Field names are the test's own: names
   // are interned case-blind for the whole program.
   TEST_F(CallFrameTest, CallsGiveTheCallerItsStateBack)
   {
      // icMake gets icFirst = 5 from icInner, which made and deleted another object, then icSecond
      // = 2: "52". In icField icIdx returns 3 and icVal 7, so icList[3] is 7, then 14 after +=,
      // while icIdx's write leaves icList[4] as "no": "14no". icVia(3) is 6 + 6 + 6 = 18, one 6
      // each from call, a direct call and eval.
      const SlotCase cases[] = {
         {"the caller's texts and numbers", "function icWord() { return \"inner\"; }",
          "echo(\"outer\" @ icWord() @ \"after\" @ (1.5 + 0.25));", "outerinnerafter1.75"},
         {"an object being made takes a field from a call that makes another",
          "function icInner() { %p = new ScriptObject() { icZ = 1; }; %p.delete(); return 5; }"
          "function icMake() { %o = new ScriptObject() { icFirst = icInner(); icSecond = 2; };"
          " %t = %o.icFirst @ %o.icSecond; %o.delete(); return %t; }",
          "echo(icMake());", "52"},
         {"an indexed field whose index and value are calls",
          "function icIdx(%o) { %o.icList[4] = \"no\"; return 3; }"
          "function icVal(%o) { %o.icList[5] = \"no\"; return 7; }"
          "function icField() { %o = new ScriptObject(); %o.icList[icIdx(%o)] = icVal(%o);"
          " %o.icList[icIdx(%o)] += icVal(%o); %r = %o.icList[3] @ %o.icList[4]; %o.delete(); return %r; }",
          "echo(icField());", "14no"},
         {"Parent:: after a call", "function icPk() { return \"base\"; }"
          "package IcPack { function icPk() { return icWord2() @ Parent::icPk(); } };"
          "function icWord2() { return \"pkg\"; }",
          "activatePackage(IcPack); echo(icPk()); deactivatePackage(IcPack);", "pkgbase"},
         {"methods calling methods of other objects",
          "function IcNode::icSum(%this, %n) { if (%n <= 0) return %this.icValue;"
          " return %this.icValue + %this.icNext.icSum(%n - 1) + %this.icValue; }"
          "function icNodes() { %a = new ScriptObject() { class = IcNode; icValue = 1; };"
          " %b = new ScriptObject() { class = IcNode; icValue = 10; }; %a.icNext = %b; %b.icNext = %a;"
          " %r = %a.icSum(3) @ \"|\" @ %a.icValue; %a.delete(); %b.delete(); return %r; }",
          "echo(icNodes());", "34|1"},
         {"a run from a native call in between", "function icTwice(%n) { return %n * 2; }"
          "function icVia(%n) { return call(\"icTwice\", %n) + icTwice(%n) + icVia2(%n); }"
          "function icVia2(%n) { return eval(\"return icTwice(\" @ %n @ \");\"); }",
          "echo(icVia(3));", "18"},
         {"a call's number returned as the caller's own result",
          "function icNum(%v) { return %v + 1; } function icPass(%v) { return icNum(%v); }"
          "function icBare(%v) { icPass(%v); return; }",
          "echo(icPass(4) @ \",\" @ (icPass(icPass(1)) * 2) @ \",\" @ icBare(7) @ \",\" @ icPass(0.5));",
          "5,6,8,1.5"},
      };
      for (const SlotCase& test : cases)
      {
         // Definition and call are joined into one script so both compile into a single code
         // block, as the test requires.
         const std::string script = std::string(test.definition) + test.call;
         const std::vector<std::string> lines = run(script.c_str());
         ASSERT_FALSE(lines.empty()) << test.name;
         EXPECT_EQ(lines.back(), test.expected) << test.name;
      }
   }

   TEST_F(CallFrameTest, TraceOfRecursionAndReturnedCalls)
   {
      // icTr(2) builds "z", "z1" and "z12" on the way out; icTp passes icTp(0)'s 7 up unchanged,
      // so both of its Leaving lines return 7.
      run("function icTr(%n) { if (%n <= 0) return \"z\"; return icTr(%n - 1) @ %n; }"
          "function icTp(%n) { if (%n <= 0) return 7; return icTp(%n - 1); }"
          "trace(1); icTr(2); icTp(1); trace(0);");
      std::vector<std::string> traced;
      for (const CapturedMessage& message : messages())
         if (message.text.find("icTr(") != std::string::npos || message.text.find("icTp(") != std::string::npos)
            traced.push_back(message.text.substr(message.text.find_first_not_of(' ')));
      const std::vector<std::string> expected = {
         "Entering icTr(2)",          "Entering icTr(1)",           "Entering icTr(0)",
         "Leaving icTr() - return z", "Leaving icTr() - return z1", "Leaving icTr() - return z12",
         "Entering icTp(1)",          "Entering icTp(0)",           "Leaving icTp() - return 7",
         "Leaving icTp() - return 7",
      };
      EXPECT_EQ(traced, expected);
   }

   TEST_F(CallFrameTest, TraceLinesNamePackagesAndNamespaces)
   {
      // Parent:: inside the package reaches the unpackaged versions: trcPlain(3, 4) returns 7
      // there and 70 from the package; trcMethod(8) gives "8m", then "8mp".
      run("function TrcNs::trcMethod(%this, %x) { return %x @ \"m\"; }"
          "function trcPlain(%a, %b) { return %a + %b; }"
          "package TrcPack { function trcPlain(%a, %b) { return Parent::trcPlain(%a, %b) * 10; }"
          " function TrcNs::trcMethod(%this, %x) { return Parent::trcMethod(%this, %x) @ \"p\"; } };"
          "$trcObj = new ScriptObject() { class = TrcNs; };"
          "trace(1); trcPlain(1, 2); $trcObj.trcMethod(7); activatePackage(TrcPack);"
          " trcPlain(3, 4); $trcObj.trcMethod(8); deactivatePackage(TrcPack); trace(0);"
          "$trcObj.delete();");
      std::vector<std::string> traced;
      for (const CapturedMessage& message : messages())
         if (message.text.find("Entering") != std::string::npos || message.text.find("Leaving") != std::string::npos)
            traced.push_back(message.text.substr(message.text.find_first_not_of(' ')));
      // The object's id varies: it is cut from the method lines.
      for (std::string& line : traced)
      {
         // For a line like "Entering TrcNs::trcMethod(id, 7)" open + 10 falls just past the
         // parenthesis and comma + 2 just past the ", ", so the erase leaves "trcMethod(7)".
         // Leaving lines hold no ", " and trcPlain lines no "trcMethod(", so both stay as they
         // are.
         const size_t open = line.find("trcMethod(");
         const size_t comma = line.find(", ");
         if (open != std::string::npos && comma != std::string::npos)
            line.erase(open + 10, comma + 2 - (open + 10));
      }
      const std::vector<std::string> expected = {
         "Entering trcPlain(1, 2)",
         "Leaving trcPlain() - return 3",
         "Entering TrcNs::trcMethod(7)",
         "Leaving TrcNs::trcMethod() - return 7m",
         "Entering [TrcPack]trcPlain(3, 4)",
         "Entering trcPlain(3, 4)",
         "Leaving trcPlain() - return 7",
         "Leaving [TrcPack]trcPlain() - return 70",
         "Entering [TrcPack]TrcNs::trcMethod(8)",
         "Entering TrcNs::trcMethod(8)",
         "Leaving TrcNs::trcMethod() - return 8m",
         "Leaving [TrcPack]TrcNs::trcMethod() - return 8mp",
      };
      EXPECT_EQ(traced, expected);
   }

   TEST_F(CallFrameTest, FreeFramesServeCallsAroundEvalFrames)
   {
      // Frames popped by deep calls wait for the next calls; an eval inside
      // a function runs in a frame sharing the caller's locals, which takes
      // a place among them and gives it back. Every call still reads its
      // own locals, in any order of depths.
      Con::evaluate("function ffDeep(%n) { if (%n <= 0) return 0; return ffDeep(%n - 1) + %n; }"
                    "function ffEval(%n) { %x = %n * 10; eval(\"%y = %x + ffDeep(%n);\");"
                    " if (%n > 0) %z = ffEval(%n - 1); return %y @ \",\" @ %z; }"
                    "function ffInner(%n) { return eval(\"return ffDeep(\" @ %n @ \") @ %n;\"); }");
      // ffEval(3) sets %y = 30 + ffDeep(3) = 36, then ffEval(2) gives 23, ffEval(1) 11 and
      // ffEval(0) 0 with %z unset, hence "36,23,11,0,". ffInner(4) evals ffDeep(4) = 10 followed
      // by %n: "104".
      const SlotCase cases[] = {
         {"deep calls", "", "echo(ffDeep(6));", "21"},
         {"evals in every frame of a recursion", "", "echo(ffEval(3));", "36,23,11,0,"},
         {"deep calls after them", "", "echo(ffDeep(8) @ \"|\" @ ffDeep(2));", "36|3"},
         {"calls made inside an eval frame", "", "echo(ffInner(4) @ \"|\" @ ffEval(1));", "104|11,0,"},
         {"all of it again", "", "echo(ffEval(2) @ \"|\" @ ffDeep(5) @ \"|\" @ ffInner(3));", "23,11,0,|15|63"},
      };
      for (const SlotCase& test : cases)
      {
         // Rows run in order, each starting with the frames the rows before it left free.
         const std::vector<std::string> lines = run(test.call);
         ASSERT_FALSE(lines.empty()) << test.name;
         EXPECT_EQ(lines.back(), test.expected) << test.name;
      }
   }

   TEST_F(CallFrameTest, KeptFramesStillFindTheirNamesByText)
   {
      // A frame kept for the next call binding the same parameter names
      // keeps the entries that selections by text found in it; each call
      // finds its own values through them.
      Con::evaluate("function knFirst(%p, %q) { return %p[\"\"] @ \"|\" @ %q; }"
                    "function knSecond(%p, %q) { %n = \"%q\"; return %q @ \"|\" @ %p[\"\"]; }"
                    "function knThird(%p, %q) { return %p @ %q; }");
      // knSecond adds the local %n and returns %q first, so knSecond(3, 4) is "4|3"; each expected
      // value shows the selection by text reading the current call's own first argument.
      const SlotCase cases[] = {
         {"one function", "", "echo(knFirst(1, 2) @ \",\" @ knFirst(3, 4));", "1|2,3|4"},
         {"another with the same names", "", "echo(knFirst(5, 6) @ \",\" @ knThird(7, 8) @ \",\" @ knFirst(9, 0));",
          "5|6,78,9|0"},
         {"one that adds a local between", "", "echo(knFirst(1, 2) @ \",\" @ knSecond(3, 4) @ \",\" @ knFirst(5, 6));",
          "1|2,4|3,5|6"},
      };
      for (const SlotCase& test : cases)
      {
         const std::vector<std::string> lines = run(test.call);
         ASSERT_FALSE(lines.empty()) << test.name;
         EXPECT_EQ(lines.back(), test.expected) << test.name;
      }
   }

   TEST_F(CallFrameTest, KeptFramesForgetTheNamesOfFreedCode)
   {
      // A kept frame knows the header words it last bound and compares no
      // names for them. Once those words are freed, code reusing their
      // memory with other names must not take it.
      ScriptEvalState state;
      // Two interned names held as integers, with slots 1 and 2 for them; argv starts with the
      // function name, then the two arguments.
      uintptr_t words[2] = {uintptr_t(gStringTable->insert("%kfA")), uintptr_t(gStringTable->insert("%kfB"))};
      const U8 slots[2] = {1, 2};
      const char* argv[3] = {"kfCall", "1", "2"};
      state.pushCallFrame(nullptr, nullptr, 2, words, slots, argv);
      // Popping a kept frame holds it, so the next push with the same words and slots returns it
      // with %kfB bound to the second argument, "2".
      ASSERT_TRUE(state.popKeptCallFrame());
      VariableTable* frame = state.pushKeptCallFrame(nullptr, nullptr, 2, words, slots, argv);
      ASSERT_TRUE(frame);
      EXPECT_STREQ(frame->getVariable(gStringTable->insert("%kfB")), "2");
      ASSERT_TRUE(state.popKeptCallFrame());
      // After forgetParamNames the same two pointers, swapped so they bind other names, must not
      // receive the kept frame: the push returns null.
      state.forgetParamNames(words, words + 2);
      std::swap(words[0], words[1]);
      EXPECT_FALSE(state.pushKeptCallFrame(nullptr, nullptr, 2, words, slots, argv));

      // The same through scripts: each definition frees the one before it.
      Con::evaluate("function kfSwap(%a, %b) { return %a @ \"|\" @ %b; }");
      EXPECT_STREQ(call({"kfSwap", "1", "2"}), "1|2");
      // Each redefinition of kfSwap frees the code before it; the last binds %b first, so
      // kfSwap(3, 4) must read "4|3", not reuse a frame kept with %a first.
      Con::evaluate("function kfSwap(%a) { return %a; }");
      Con::evaluate("function kfSwap(%b, %a) { return %a @ \"|\" @ %b; }");
      const std::vector<std::string> lines = run("echo(kfSwap(3, 4) @ \",\" @ kfSwap(5, 6));");
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), "4|3,6|5");
   }

   TEST_F(CallFrameTest, SlotsNumberEachFunctionsLocals)
   {
      Con::evaluate("function lsNumbered(%a, %b) { %c = %a; %a = %b; return %c @ %a; }");
      // The namespace entry gives both the code block and the function's header offset within it.
      NamespaceEntry* entry = Namespace::global()->lookup(gStringTable->insert("lsNumbered"));
      ASSERT_TRUE(entry && entry->mCode);
      EXPECT_STREQ(call({"lsNumbered", "x", "y"}), "xy");
      const CodeBlock* block = entry->mCode;
      // localSlots is indexed by code position, up to codeSize; a zero entry is not counted as a
      // use of a local.
      ASSERT_TRUE(block->localSlots);
      // Parameters take the first slots, in order.
      const U32 header = entry->mFunctionOffset;
      // Offsets 6 and 7 past the function header hold the slot numbers of %a and %b, 1 and 2.
      EXPECT_EQ(block->localSlots[header + 6], 1);
      EXPECT_EQ(block->localSlots[header + 7], 2);
      U32 slotted = 0;
      // Past the header each nonzero entry is one use of a local, and with three locals no slot
      // number may exceed 3.
      for (U32 ip = header + 8; ip < block->codeSize; ip++)
         if (block->localSlots[ip])
         {
            EXPECT_LE(block->localSlots[ip], 3) << ip;
            slotted++;
         }
      // %c twice, %a three times, %b once.
      EXPECT_EQ(slotted, 6u);
   }
}
