// Fused instruction runs: a function gives the same results and messages
// fused and plain, breakpoints reach fused code at once (even in a run in
// progress), and the debugger stops at a line that began with a fused run.
// Also: call frames reused from earlier calls start empty, and a returned
// number handed to its caller without its text is still read as that text
// wherever anything reads it, and variables named at run time are found
// again only while their tables keep them.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/telnetDebuggerFixture.h"
#include "interpreterFixture.h"
#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/telnetDebugger.h"
#include "core/memStream.h"
#include "core/stringTable.h"

namespace
{
   // Adds nothing to ScriptRunTest. The tests below use its helpers under their own suite name:
   // run collects the lines a script prints, blockOf finds a function's code block, fusedRunCount
   // counts fused runs (optionally those within a range of run codes), and call, printed and
   // messages serve single calls and message checks.
   class FusedInstructionTest : public ScriptRunTest
   {
   };

   // Each case runs first with its block's fused runs in place. Setting and clearing all
   // breakpoints then forces the plain instructions, and the case runs again. Both runs must print
   // the same lines, so any difference in a value or a message between the two paths fails under
   // the case's name.
   TEST_F(FusedInstructionTest, FusedAndPlainRunsPrintTheSame)
   {
      // Each entry gives a name for failure messages, the function whose block is examined, the
      // script that defines it, and the call whose printed lines are compared. The lookups after
      // the loop count from the end of this array: the third from last is fzm and the second from
      // last is fzf. A case added after them would shift those lookups.
      const ScriptCase cases[] = {
         {"every compare before both jumps", "fz1",
          "function fz1(%n) { %s = 0; for (%i = 0; %i < %n; %i++) { if (%i > 3) %s += 1; if (%i >= 5) %s += 10;"
          " if (%i <= 2) %s += 100; if (%i == 4) %s += 1000; if (%i != 6) %s = %s + 0.5; } return %s; }",
          "echo(fz1(9));"},
         {"integer stores and loads", "fz2",
          "function fz2(%n) { %a = 7; %b = %a % 4; %c = %b << 2; $fzG = %c | 1; %d = ~%n;"
          " return %b @ \":\" @ %c @ \":\" @ $fzG @ \":\" @ %d; }",
          "echo(fz2(5));"},
         {"string stores", "fz3",
          "function fz3(%t) { %s = %t; %u = %s @ \"x\"; $fzS = %u; %v = $fzS; return %v @ %u; }",
          "echo(fz3(\"ab\"));"},
         {"undefined variables warn", "fz4",
          "function fz4() { $Con::warnUndefinedVariables = 1; %r = %missing + 1; %q = $fzMissing;"
          " $Con::warnUndefinedVariables = 0; return %r @ \"|\" @ %q; }",
          "echo(fz4());"},
         {"while with not-equal", "fz5", "function fz5(%n) { %k = %n; while (%k != 0) %k = %k - 1; return %k; }",
          "echo(fz5(5));"},
         {"float stores round to 32 bits", "fz6", "function fz6() { %f = 1 / 3; %g = %f * 3; return %f SPC %g; }",
          "echo(fz6());"},
         {"numeric texts and recursion", "fz7",
          "function fz7(%n) { if (%n < 2) return %n; return fz7(%n - 1) + fz7(%n - 2); }", "echo(fz7(12));"},
         {"returned numbers read as numbers and as text", "fzr",
          "function fzrText(%v) { return %v; } function fzrNum(%v) { return %v * 1; }"
          "function fzr() { %t = \"5 007 -0 -12 1e3 abc 0 123456789 1234567890 2.5 - 65536 999999 1000000\";"
          " %s = \"\"; for (%i = 0; %i < getWordCount(%t); %i++) { %w = getWord(%t, %i);"
          " %s = %s @ fzrText(%w) @ \",\" @ (fzrText(%w) + 1) @ \",\" @ (fzrNum(%w) - 1) @ \",\""
          " @ fzrNum(%w) @ \";\"; }"
          " return %s; }",
          "echo(fzr());"},
         {"a bare return gives the text a call left", "fzb",
          "function fzbNum(%v) { return %v + 0; } function fzbText(%v) { return %v; }"
          "function fzbA(%v) { %x = fzbNum(%v) * 2; return; }"
          "function fzbB(%v) { %x = fzbText(%v) - 1; return; }"
          "function fzbC(%v) { %y = fzbNum(%v) + 1 - fzbNum(1); return; }"
          "function fzb() { return fzbA(7) @ \"|\" @ fzbA(-3) @ \"|\" @ fzbA(2.5) @ \"|\""
          " @ fzbB(\"007\") @ \"|\" @ fzbB(4) @ \"|\" @ fzbC(9); }",
          "echo(fzb());"},
         {"a returned number, then a lone-number call returning bare", "fzo",
          "function fzoNum(%v) { return %v + 0; } function fzoBare(%v) { return; }"
          "function fzoTwice(%v) { return %v * 2; } function fzoNested(%v) { return fzoBare(%v) + fzoNum(%v); }"
          "function fzoA(%v) { return fzoBare(%v + 1) + fzoNum(%v); }"
          "function fzoB(%v) { %x = (fzoBare(%v - 1) $= \"\") * fzoNum(%v); return %x; }"
          "function fzoC(%v) { return fzoNum(%v) - strlen(fzoBare(%v * 3) @ \"ab\"); }"
          "function fzo(%n) { %s = fzoA(%n) @ \"|\" @ fzoB(%n) @ \"|\" @ fzoC(%n) @ \"|\""
          " @ (fzoTwice(%n + 1) + fzoNum(%n)) @ \"|\" @ fzoNested(%n - 1) @ \"|\" @ fzoA(0.5); trace(1);"
          " %t = fzoBare(%n + 2) + fzoNum(%n); trace(0); return %s @ \"|\" @ %t; }",
          "echo(fzo(7)); echo(fzo(-12));"},
         {"returned numbers passed on", "fzp",
          "function fzpNum(%v) { return %v - 1; }"
          "function fzp() { %a = fzpNum(5); %b = fzpNum(fzpNum(10)); %c = fzpNum(3) @ fzpNum(4);"
          " %d = fzpNum(8) % 3; %e = !fzpNum(1); %f = fzpNum(2) $= \"1\"; %g = -fzpNum(0.5);"
          " %h = fzpNum(1e7) + 0; %k = fzpNum(fzpNum(3) + fzpNum(4)) * 1;"
          " return %a SPC %b SPC %c SPC %d SPC %e SPC %f SPC %g SPC %h SPC %k; }",
          "echo(fzp());"},
         {"returns deep in the value stacks, where runs check them", "fzs",
          "function fzs(%n) { if (%n <= 0) return 0; return fzs(%n - 1) + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1; }",
          "echo(fzs(100)); echo(fzs(126)); echo(fzs(140));"},
         {"arithmetic and update runs", "fz9",
          "function fz9(%n) { %s = 0; %p = 1; for (%i = 0; %i < %n; %i++) { %s = %s + (%i * 7 + 3) % 11;"
          " %p = %p * 1.5; %p -= 0.25; %q = %s - %p; %r = %i / 4; %t = (%s ^ 5) | 2; %u = (%q * 3) % 7;"
          " if (%r >= %s) %s = %s + 1; while (%q > %p) %q--; %v = %missing - 2; } $fzOut = $fzOut + 0.5;"
          " return %s SPC %p SPC %q SPC %r SPC %t SPC %u SPC %v SPC $fzOut; }",
          "$fzOut = 2; $Con::warnUndefinedVariables = 1; echo(fz9(12)); $Con::warnUndefinedVariables = 0;"},
         {"a number as a call's only argument", "fzl",
          "function fzlId(%v) { return %v; } function fzlBare(%v) { return; }"
          "function fzlDepth(%n) { if (%n <= 0) return 0; return fzlDepth(%n - 1) + 1; }"
          "function fzl(%n) { %a = fzlId(%n * 2) @ \",\" @ fzlId(-%n) @ \",\" @ fzlId(%n / 3) @ \",\""
          " @ fzlId(%n * 1e6) @ \",\" @ fzlId(0 * -%n) @ \",\" @ fzlDepth(%n + 3) @ \",\" @ fzlId(%n / 0);"
          " echo(%n - 0.5); %b = \"left\" @ fzlBare(%n + 1); %c = fzlLater(%n - 1); %d = fzlNoSuch(%n + 2);"
          " $fzlG = 4; %e = fzlId($fzlG * %n) + fzlId(%missing - 1); %f = strlen(%n * 100);"
          " %g = fzlId(fzlId(%n + 1) + 1); return %a SPC %b SPC %c SPC %d SPC %e SPC %f SPC %g; }"
          "function fzlLater(%v) { return %v + 1000; }",
          "echo(fzl(7)); echo(fzl(-2.5)); echo(fzlId(3 * 2) @ fzlBare(1 + 1));"},
         {"array elements named by every kind of index", "fza",
          "function fzaBare() { return; }"
          "function fza(%n) { %f = %n * 0.5; %u = %n % 4; %t = \"k\" @ %n; %e = \"\";"
          " for (%i = 0; %i < %n; %i++) { $fzaA[%i] = %i * 2; %loc[%i] = %i + 1; $fzaA[%i] += 1; }"
          " $fzaA[%f] = \"half\"; $fzaA[%u] = \"int\"; $fzaA[%t] = \"text\"; $fzaA[%e] = \"empty\";"
          " $fzaALongerNameThanTheCacheHolds[%t] = \"long\";"
          " $Con::warnUndefinedVariables = 1; %w = $fzaA[%missing] + $fzaB[%i]; $Con::warnUndefinedVariables = 0;"
          " %s = \"\"; for (%i = 0; %i < %n; %i++) { %s = %s @ $fzaA[%i] @ \",\" @ %loc[%i]; %x = $fzaA[%i] + 1; }"
          " %b = $fzaA[%u] + 0; %c = fzaBare();"
          " return %s SPC %w SPC $fzaA[%f] SPC $fzaA[%t] SPC $FZAA[%e] SPC $fzaALongerNameThanTheCacheHolds[%t]"
          " SPC %b SPC %c SPC %x; }",
          "echo(fza(6)); echo(fza(3));"},
         {"texts compared with constants", "fzc",
          "function fzcKind(%v) { switch$ (%v) { case \"alpha\": return 1; case \"BETA\": return 2;"
          " case \"\": return 3; case \"7\": return 4; case \"caf\xc3\xa9\": return 5; case \"a_b\": return 6; }"
          " return 0; }"
          "function fzc() { %f = 7; %g = 3.5 * 2; %s = \"\";"
          " %l = \"alpha ALPHA Beta beta alphabet alph CAF\xc3\x89 caf\xc3\xa9 a_b A_B a@b\";"
          " for (%i = 0; %i < getWordCount(%l); %i++) %s = %s @ fzcKind(getWord(%l, %i)); %s = %s @ fzcKind(%f) @ fzcKind(%g) @ fzcKind(\"\");"
          " %e = %f $= \"7\"; %n = %f !$= \"7\"; %t = \"Alpha\"; %m = %t $= \"alpha\";"
          " $Con::warnUndefinedVariables = 1; %u = %missing $= \"\"; $Con::warnUndefinedVariables = 0;"
          " return %s SPC %e SPC %n SPC %m SPC %u; }",
          "echo(fzc());"},
         {"a lone number where the kept parameter held a long text", "fzk",
          "function fzkId(%v) { return %v @ \":\" @ (%v + 1); }"
          "function fzk(%n) { %a = fzkId(\"a text longer than the inline room\"); %b = fzkId(%n * 3);"
          " %c = fzkId(\"another text longer than the inline room\"); %d = fzkId(-%n);"
          " %e = fzkId(%n * 100000); return %a SPC %b SPC %c SPC %d SPC %e; }",
          "echo(fzk(4)); echo(fzk(-7));"},
         {"lone numbers traced and bound afresh", "fzt",
          "function fztId(%v) { return %v; } function fztTwo(%v, %w) { return %v @ \"/\" @ %w; }"
          "function fzt(%n) { trace(1); %a = fztId(%n * 2) + fztId(-%n); trace(0);"
          " %b = fztTwo(%n + 1) @ fztTwo(%n, 1) @ fztTwo(%n - 1); %c = fztId(%n * 1000); return %a SPC %b SPC %c; }",
          "echo(fzt(7)); echo(fzt(-999));"},
         {"a parameter bound from a lone number, read every way", "fzv",
          "function fzvRead(%v) { switch$ (%v) { case \"12\": $fzvS = \"twelve\"; case \"-3\": $fzvS = \"minus\";"
          " default: $fzvS = \"\"; } return %v @ \"|\" @ strlen(%v) @ \"|\" @ (%v $= \"12\") @ \"|\" @ (%v + 0.5)"
          " @ \"|\" @ $fzvS @ \"|\" @ %v.getName() @ \"|\" @ %v.x @ \"|\" @ isObject(%v) @ \"|\" @ fzvAppend(%v * 1); }"
          "function fzvAppend(%v) { %v = %v @ \"x\"; %v = %v SPC 1; return %v; }"
          "function fzvId(%v) { return %v; } function fzvStore(%v) { $fzvG = %v; %v++; return %v; }"
          "function fzvOn(%v) { return fzvId(%v) + fzvId(%v) @ fzvId(%v); }"
          "function fzv(%n) { %o = new ScriptObject(FzvHolder) { x = 9; }; %id = %o.getId(); %s = \"\";"
          " for (%i = 0; %i < 3; %i++) { %s = %s @ fzvRead(%n * 4) @ \";\""
          " @ strreplace(fzvRead(%id + 0), %id, \"id\") @ \";\" @ fzvRead(-%n) @ \";\" @ fzvId(%n - 3)"
          " @ \",\" @ (fzvId(%n * 2) + 1) @ \",\" @ fzvStore(%n + 2) @ \",\" @ $fzvG @ \",\" @ fzvOn(%n - 1) @ \";\"; }"
          " %o.delete(); return %s; }",
          "echo(fzv(3)); echo(fzv(0));"},
         {"dropped results, then calls returning bare or their own result", "fzd",
          "function FzdKind::twice(%this, %v) { return %v * 2; }"
          "function FzdKind::bare(%this, %v) { return; } function FzdKind::text(%this) { return; }"
          "function fzdBare(%v) { return; } function fzdBareTwo(%a, %b) { return; }"
          "function fzdNum(%v) { return %v + 1; }"
          "if (!isObject(FzdHolder)) new ScriptObject(FzdHolder) { class = FzdKind; };"
          "function fzd(%n) { %h = \"FzdHolder\"; %s = \"\"; for (%i = 0; %i < %n; %i++) {"
          " %h.twice(%i); %a = %h.bare(%i + 1); %h.twice(%i + 5); %b = %h.twice(%i); %h.twice(%i + 7);"
          " %c = %h.text(); fzdNum(%i); %d = fzdBare(%i * 3); fzdNum(%i + 10); %e = fzdBareTwo(1, 2);"
          " %h.twice(%i + 20); %f = fzdNum(%i) @ %h.bare(1); %h.twice(%i + 30); %g = \"x\" @ %h.bare(2);"
          " %s = %s @ %a @ \",\" @ %b @ \",\" @ %c @ \",\" @ %d @ \",\" @ %e @ \",\" @ %f @ \",\" @ %g @ \";\"; }"
          " %h.twice(%n); return %s; }"
          "function fzdLast(%n) { %h = \"FzdHolder\"; %r = 5; %h.twice(%n); return %r; }",
          "echo(fzd(4)); echo(fzd(1)); echo(fzdLast(3) @ fzdBareTwo(fzdLast(4), 1));"},
         {"a variable's text as a call's first argument", "fzm",
          "function FzmKind::total(%this, %v) { %this.t = %this.t + %v; return %this.t; }"
          "function FzmKind::name(%this) { return %this.getName() @ \"/\" @ %this.area(); }"
          "function FzmKind::area(%this) { return %this.t * 2; }"
          "function FzmKind::bare(%this, %v) { return; }"
          "function fzmJoin(%a, %b) { return %a @ \"+\" @ %b; } function fzmOne(%a) { return \"<\" @ %a @ \">\"; }"
          "function fzmSwap(%a, %b) { $fzmG = \"swapped\"; %a = %a @ %b; return %a @ \"|\" @ $fzmG; }"
          "if (!isObject(FzmHolder)) new ScriptObject(FzmHolder) { class = FzmKind; };"
          "function fzm(%n) { %h = \"FzmHolder\"; %o = %h.getId(); %o.t = 1; %none = \"FzmNoSuchObject\";"
          " %e = \"\"; %t = \"a text longer than the inline room\"; %s = \"\";"
          " for (%i = 0; %i < %n; %i++) { %o.total(%i % 3); %s = %s @ %o.total(%i / 4) @ \",\" @ %h.total(-%i)"
          " @ \",\" @ %h.name() @ \",\" @ %o.getName() @ \",\" @ fzmJoin(%t, %i * 2) @ fzmOne(%t)"
          " @ \",\" @ %o.bare(%i + 1) @ \",\" @ fzmJoin(%n, %i) @ getWord(%t, %i) @ strlen(%t)"
          " @ fzmJoin(%t, (%i + 8) % 17) @ fzmJoin(%t, %i << 30) @ \";\"; }"
          " %none.total(1); %e.total(2); %h.noSuchMethod(3); %h.noSuchMethod(); %s = %s @ fzmNoSuch(%t, 1);"
          " $fzmG = \"global\"; %s = %s SPC fzmSwap($fzmG, 7) SPC fzmOne($fzmG) SPC fzmSwap($fzmG, %n * 0.5);"
          " trace(1); %s = %s SPC %h.total(2) SPC fzmOne(%t); trace(0);"
          " $Con::warnUndefinedVariables = 1; %s = %s SPC fzmJoin(%missing, 1) SPC fzmOne(%missing);"
          " $Con::warnUndefinedVariables = 0; return %s; }",
          "echo(fzm(5)); echo(fzm(1));"},
         {"numbers stored in fields", "fzf",
          "function fzfBare(%o, %v) { %o.w = %v * 2; return; }"
          "function fzf(%n) { %o = new ScriptObject(FzfHolder); %id = %o.getId(); %none = \"FzfNoSuchObject\";"
          " for (%i = 0; %i < %n; %i++) { %o.x = %o.x + 1; %o.y = %o.y + %o.x * 0.5; %id.z = %i - %n;"
          " %none.x = %i * 2; }"
          " %o.big = 1e7 * %n; %o.neg = -0 * %n; %o.tiny = 1 / 3; %o.whole = 999999 + %n;"
          " %o.long = \"a text longer than the smallest buffer\"; %o.long = %o.long + %n * 3; %o.long += 1;"
          " echo(%o.long SPC strlen(%o.long) SPC %o.long * 2);"
          " $Con::warnUndefinedVariables = 1; %missing.x = %n + 1; $Con::warnUndefinedVariables = 0;"
          " %b = fzfBare(%o, %n) @ \"|\" @ fzfBare(%o, 0.25) @ \"|\" @ fzfBare(%id, -%n);"
          " %s = %o.x SPC %o.y SPC %o.z SPC %o.big SPC %o.neg SPC %o.tiny SPC %o.whole SPC %o.w SPC (%o.y + 1)"
          " SPC (%o.x * 3) SPC %b SPC %none.x; %o.delete(); return %s; }",
          "echo(fzf(7)); echo(fzf(1));"},
         {"fields returned", "fzg",
          "function fzgGet(%o) { return %o.v; } function fzgBare(%o) { %x = fzgGet(%o) + 1; return; }"
          "function fzgDrop(%o) { fzgGet(%o); return; }"
          "function fzg() { %o = new ScriptObject(FzgHolder); %s = \"\";"
          " %l = \"5|-12|0|-0|2.5|abc|007|1e3|999999|1000000|\";"
          " for (%i = 0; %i < 10; %i++) { %o.v = getSubStr(%l, 0, strpos(%l, \"|\")); %o.v = %o.v * 1;"
          " %l = getSubStr(%l, strpos(%l, \"|\") + 1, 100); %s = %s @ fzgGet(%o) @ \",\" @ (fzgGet(%o) + 1)"
          " @ \",\" @ fzgBare(%o) @ \",\" @ fzgDrop(%o) @ \";\"; %o.v = %i + 1; %s = %s @ fzgGet(%o) @ \";\"; }"
          " %o.v = \"\"; %s = %s @ fzgGet(%o) @ fzgGet(FzgNoSuchObject) @ fzgBare(FzgNoSuchObject);"
          " %o.delete(); return %s; }",
          "echo(fzg());"},
      };
      // The cases run in array order. Later cases rely on console state left by earlier ones only
      // through globals and holder objects they create themselves.
      for (const ScriptCase& test : cases)
      {
         // Evaluating the definition compiles the function, and blockOf then finds the block
         // behind that name. A case whose function failed to compile stops at the assertion below
         // rather than comparing empty output.
         Con::evaluate(test.definition);
         CodeBlock* block = blockOf(test.function);
         ASSERT_NE(block, nullptr) << test.name;
         // This run happens while the block still holds its fused runs, so it is the fused
         // reference.
         const std::vector<std::string> fused = run(test.call);
         // A nonzero count shows that the case exercised fusion at all; without it, the comparison
         // could be two plain runs compared with each other.
         EXPECT_GT(fusedRunCount(block), 0u) << test.name;

         // Setting and clearing breakpoints ends fusion for the block.
         block->setAllBreaks();
         block->clearAllBreaks();
         // The count must reach zero before the second run, or the comparison would not be against
         // the plain instructions.
         EXPECT_EQ(fusedRunCount(block), 0u) << test.name;
         const std::vector<std::string> plain = run(test.call);
         // The vectors hold every printed line in order, so extra or missing warnings, trace lines
         // and echoes all count as differences.
         EXPECT_EQ(fused, plain) << test.name;
         // Two runs that print nothing would compare equal without testing anything, so at least
         // one line is required.
         EXPECT_FALSE(fused.empty()) << test.name;
      }
      // The calls with a variable's text first ran as their own fused runs.
      const ScriptCase& texts = cases[sizeof(cases) / sizeof(cases[0]) - 3];
      // The breakpoint round in the loop ended fusion on fzm's old block. Defining the function
      // again compiles a new block that fuses, and its runs are counted here.
      Con::evaluate(texts.definition);
      // The definition creates FzmHolder only if it is missing, so this run reuses the holder made
      // inside the loop.
      run(texts.call);
      // Only runs whose codes fall in the range these two values bound are counted. More than
      // three are required, so several of the calls in fzm with a variable's text as their first
      // argument must have become such runs.
      EXPECT_GT(fusedRunCount(blockOf(texts.function), CodeBlock::FUSED_ARG_FRAME_TEXT_CALL,
                              CodeBlock::FUSED_TO_S_ARG_PUSH_TEXT_CALL),
                3u);
      // Both holders were created by their case definitions and would otherwise stay in the
      // console after the test, like its variables.
      Con::evaluate("FzmHolder.delete(); FzdHolder.delete();");
      // The field stores above ran as their own fused run.
      const ScriptCase& fields = cases[sizeof(cases) / sizeof(cases[0]) - 2];
      // As for fzm, a fresh definition brings back the fused runs that the breakpoint round ended.
      Con::evaluate(fields.definition);
      run(fields.call);
      // Passing the same code as both ends of the range counts only the field-store run.
      EXPECT_GT(fusedRunCount(blockOf(fields.function), CodeBlock::FUSED_NUMBER_TO_FIELD,
                              CodeBlock::FUSED_NUMBER_TO_FIELD),
                0u);
   }

   // The append cases follow the same fused-then-plain pattern. Each block must also contain at
   // least one run starting with FUSED_APPEND_BEGIN.
   TEST_F(FusedInstructionTest, AppendsInPlaceGiveThePlainTexts)
   {
      // Every form of append, fused where it can be (a plain local or
      // global whose appended text makes no call), run fused and then plain.
      const ScriptCase cases[] = {
         {"local with @ and numbers", "fa1",
          "function fa1(%n) { %t = \"\"; for (%i = 0; %i < %n; %i++) %t = %t @ %i; return %t; }",
          "echo(fa1(30)); echo(fa1(0));"},
         {"global with SPC, TAB, NL and joined texts", "fa2",
          "function fa2(%n) { $fa2 = \"a\"; for (%i = 0; %i < %n; %i++) { $fa2 = $fa2 SPC %i; $fa2 = $fa2 TAB \"t\";"
          " $fa2 = $fa2 NL \"n\" @ %i @ \"m\"; } return $fa2; }",
          "echo(fa2(4));"},
         {"array element and field", "fa3",
          "function fa3(%n) { %o = new ScriptObject(); $fa3[1] = \"q\"; for (%i = 0; %i < %n; %i++) {"
          " $fa3[1] = $fa3[1] @ \"z\"; %o.f = %o.f @ %i; %o.g[2] = %o.g[2] SPC \"w\"; %s = %s @ %o.f; }"
          " %r = $fa3[1] TAB %o.f TAB %o.g[2] TAB %s; %o.delete(); return %r; }",
          "echo(fa3(5));"},
         {"numbers, empty texts and the numbers read back", "fa4",
          "function fa4() { %a = 5; %a = %a @ 1; %b = 1 / 4; %b = %b @ \"x\"; %c = %c @ \"\"; %d = \"\";"
          " %d = %d @ \"\"; %d = %d SPC \"\"; %e = \"12\"; %e = %e @ \"3\"; %f = \"-\"; %f = %f @ 7;"
          " %g = \"1\"; for (%i = 0; %i < 300; %i++) %g = %g @ \"0\"; %h = \"2.5\"; %h = %h @ \"e1\";"
          " return %a + 1 SPC %b SPC \"[\" @ %c @ \"]\" SPC \"[\" @ %d @ \"]\" SPC %e + 1 SPC %f * 2"
          " SPC %g * 1 SPC strlen(%g) SPC %h + 0; }",
          "echo(fa4());"},
         {"the variable read inside its own append", "fa5",
          "function fa5() { %t = \"ab\"; for (%i = 0; %i < 4; %i++) %t = %t @ %t; %u = \"x\";"
          " %u = %u @ strlen(%u) @ %u; $fa5 = \"g\"; $fa5 = $fa5 SPC $fa5 @ getSubStr($fa5, 0, 1);"
          " return %t SPC %u SPC $fa5; }",
          "echo(fa5());"},
         {"a called function reads or reassigns the variable", "fa6",
          "function fa6Set() { $fa6 = \"reset\"; return \"!\"; } function fa6Read() { return \"<\" @ $fa6 @ \">\"; }"
          "function fa6() { $fa6 = \"x\"; $fa6 = $fa6 @ fa6Set(); $fa6 = $fa6 @ fa6Read(); $fa6 = $fa6 @ \".\";"
          " %t = \"l\"; %t = %t @ eval(\"return 1;\"); return $fa6 SPC %t; }",
          "echo(fa6());"},
         {"what a call or a return finds after an append", "fa7",
          "function fa7Bare() { return; } function fa7End(%t) { %t = %t @ \"e\"; }"
          "function fa7(%n) { %t = \"abc\"; %t = %t @ \"d\"; %a = fa7Bare(); for (%i = 0; %i < %n; %i++)"
          " %t = %t @ %i; %b = fa7Bare(); %t = %t @ \"!\"; if (%n > 1) %u = \"u\"; %c = fa7Bare();"
          " %t = %t @ \"?\"; %v = 1; %d = fa7Bare(); return %a SPC %b SPC %c SPC %d SPC fa7End(%t); }",
          "echo(fa7(3)); echo(fa7(1));"},
         {"undefined variables warn", "fa8",
          "function fa8() { $Con::warnUndefinedVariables = 1; %q = %q @ \"x\"; $fa8Missing = $fa8Missing SPC 1;"
          " $Con::warnUndefinedVariables = 0; %r = %q @ $fa8Missing; deleteVariables(\"$fa8Missing\"); return %r; }",
          "echo(fa8());"},
         {"past 64 KiB and 1 MiB", "fa9",
          "function fa9() { %t = \"0123456789abcdef\"; for (%i = 0; %i < 12; %i++) %t = %t @ %t;"
          " for (%i = 0; %i < 300; %i++) %t = %t @ %i; %m = %t; for (%i = 0; %i < 4; %i++) %m = %m @ %m;"
          " for (%i = 0; %i < 100; %i++) %m = %m SPC %i;"
          " return strlen(%t) SPC getSubStr(%t, 65530, 12) SPC strlen(%m) SPC getSubStr(%m, 1048570, 12); }",
          "echo(fa9());"},
      };
      // In fa9, sixteen characters doubled twelve times give 65536, and the appends of 0 through
      // 299 add 10 + 180 + 600 = 790 more, for 66326. Doubling that four times gives 1061216, past
      // 1048576. The reads at 65530 and 1048570 straddle those two sizes.
      for (const ScriptCase& test : cases)
      {
         Con::evaluate(test.definition);
         CodeBlock* block = blockOf(test.function);
         ASSERT_NE(block, nullptr) << test.name;
         // This is the fused reference run for the case, made before the breakpoint round.
         const std::vector<std::string> fused = run(test.call);
         // An append run must be present, not just some fused run, since appends are what this
         // test covers.
         EXPECT_GT(fusedRunCount(block, CodeBlock::FUSED_APPEND_BEGIN, CodeBlock::FUSED_APPEND_BEGIN), 0u)
            << test.name;

         block->setAllBreaks();
         block->clearAllBreaks();
         // After the breakpoint round, the same call runs on the plain instructions.
         const std::vector<std::string> plain = run(test.call);
         EXPECT_EQ(fused, plain) << test.name;
         EXPECT_FALSE(fused.empty()) << test.name;
      }
   }

   // Scans the dispatch array word by word for an exact code. A block with no opcodes array yields
   // false without reading anything. Unlike fusedRunCount, this only reports presence, so a check
   // can name a single run.
   bool hasOpcode(const CodeBlock* block, U8 op)
   {
      for (U32 i = 0; block->opcodes && i < block->codeSize; i++)
         if (block->opcodes[i] == op)
            return true;
      return false;
   }

   // A branch no call takes, deeper in the float stack than the rest of its
   // function: deep in the stacks the function checks them and still runs.
#define DEEP_BRANCH "if ($fzNever) return ((((((($fzNever + 1) + 2) + 3) + 4) + 5) + 6) + 7) + 8; "

   // Each case must compile into the listed runs. It runs fused at normal depth, and then again
   // from inside a deep recursion. Both outputs are then compared against the same two situations
   // with fusion ended.
   TEST_F(FusedInstructionTest, LoopRunsMatchThePlainInstructions)
   {
      // The runs of a counting loop (constants and a variable into a
      // remainder, that remainder added to a variable, the step with the
      // loop's test) against the plain instructions, on edge values: F32
      // rounding, truncation of negative, fractional, huge and infinite
      // values, NaN, a zero divisor, undefined variables, texts. Then again
      // deep in the value stacks, where runs check their stacks.
      struct LoopCase
      {
         // The case name, used in failure messages.
         const char* name;
         // The function whose block is checked for runs and later unfused.
         const char* function;
         // The definition; it starts with DEEP_BRANCH so the function's own stack bound is larger
         // than what its loops need.
         const char* definition;
         // The script whose printed lines are compared; it is also embedded in the deep script
         // below.
         const char* call;
         // The run codes that must each appear somewhere in the compiled block.
         std::vector<U8> runs;
      };
      // A constant push with a float variable load, feeding arithmetic.
      const U8 constants = CodeBlock::FUSED_PUSH_U_F_F_SELECT_LOAD_F_ARITH;
      // The remainder run that ends by storing a float.
      const U8 remainder = CodeBlock::FUSED_ARITH_MOD_SELECT_LOAD_F_ARITH_STORE_F;
      // The loop step fused with its compare and conditional jump.
      const U8 step = CodeBlock::FUSED_STEP_TWO_SELECT_CMP_JUMP;
      // The whole update, %s = %s + (%i * 7 + 3) % 11, as one run.
      const U8 update = CodeBlock::FUSED_PUSH_U_F_F_ARITH_MOD_UPDATE_F;
      // Case fzm2 feeds edge values through the remainder, such as a division by zero, a zero
      // divisor in the remainder, 1e30, and 4294967296.5. With warnings on, undefined %v also
      // prints its warning in both runs.
      const LoopCase cases[] = {
         {"sum of remainders", "fzm1",
          "function fzm1(%n) { " DEEP_BRANCH
          "%s = 0; for (%i = 0; %i < %n; %i++) %s = %s + (%i * 7 + 3) % 11; return %s; }",
          "echo(fzm1(100)); echo(fzm1(0)); echo(fzm1(-3)); echo(fzm1(2.5));", {update, remainder, step}},
         {"remainders of edge values", "fzm2",
          "function fzm2(%x) { " DEEP_BRANCH
          "%s = 1; %s = %s - (%x / 0 + 1) % 5; %t = 2.5; %t = %t * (%x - 2.5 - 1e10) % 7; %u = 0;"
          " %u = %u + (%x * 3 + 1) % 0; %v = %v / (%x * 1e30 + 0.5) % 4294967295;"
          " %w = \"abc\"; %w = %w + (%x * 0.5 - 4294967296.5) % 3; %y = 16777215; %y = %y + (%x * 0 + 3) % 9;"
          " %q = ((%x * 7 + 3) % 11) * 2; return %s SPC %t SPC %u SPC %v SPC %w SPC %y SPC %q; }",
          "$Con::warnUndefinedVariables = 1; echo(fzm2(0)); echo(fzm2(-7.75)); echo(fzm2(4294967301));"
          " echo(fzm2(1e20)); echo(fzm2(-123456789.5)); $Con::warnUndefinedVariables = 0;",
          {update, constants, remainder, CodeBlock::FUSED_ARITH_MOD_U_TO_F_ADD}},
         {"NaN and infinities", "fzm3",
          "function fzm3() { " DEEP_BRANCH
          "%z = 0 / 0; %p = 1 / 0; %q = -1 / 0; %s = 0; %s = %s + (%z * 7 + 3) % 11;"
          " %a = 5; %a = %a + (%p * 2 + 1) % 3; %b = 6; %b = %b - (%q * 2 + 1) % 3; %c = %z;"
          " %c = %c + (%a * 1 + 2) % 9; %d = %p; %d = %d - (%a * 1 + 2) % 9; %e = 4.5; %e = %e * (%e * 3 + 1) % 7;"
          " return %s SPC %a SPC %b SPC %c SPC %d SPC %e; }",
          "echo(fzm3());", {update, remainder}},
         {"steps and tests", "fzm4",
          "function fzm4(%a, %n) { " DEEP_BRANCH
          "%r = \"\"; for (%i = %a; %i <= %n; %i += 2.5) %r = %r @ %i @ \",\";"
          " for (%j = %n; %j > %a; %j--) %c++; for (%k = %a; %k != %n; %k++) { %d++; if (%d > 50) break; }"
          " for (%e = %a; %e >= %n; %e -= 0.25) %f++; for (%g = %a; %g == %a; %g++) %h++;"
          " %m = %a; while (1) { %m++; if (%m >= %n) break; }"
          " return %r SPC %c SPC %d SPC %e SPC %f SPC %g SPC %h SPC %m; }",
          "echo(fzm4(0, 10)); echo(fzm4(3, -2)); echo(fzm4(-1.5, 1.5)); echo(fzm4(8388608.5, 8388611));"
          " echo(fzm4(\"2x\", \"\"));",
          {step}},
         {"steps of texts, globals and undefined bounds", "fzm5",
          "function fzm5(%n) { " DEEP_BRANCH
          "%c = 0; for (%t = \"5x\"; %t < %n; %t++) %c++; %i = 0;"
          " while (1) { %i++; if (%i >= %nope) break; } for (%j = 0; %j < $fzLimit; %j++) %c++;"
          " for ($fzI = 0; $fzI < %n; $fzI++) %c++; for (%k = 0; %k < %k; %k++) %c++;"
          " return %t SPC %c SPC %i SPC %j SPC $fzI; }",
          "$fzLimit = 3.5; $Con::warnUndefinedVariables = 1; echo(fzm5(9)); echo(fzm5(-1));"
          " $Con::warnUndefinedVariables = 0;",
          {step}},
      };
      // 8 values on the float stack a level, then one for each of %k more.
      Con::evaluate("$fzNever = 0;");
      // At the bottom of the recursion, where %n and %k are both zero, fzDeep evaluates
      // $fzDeepCall. The case's own call therefore runs while every pending level still holds its
      // values on the stacks. The zero it returns keeps the enclosing sums numeric.
      Con::evaluate("function fzDeep(%n, %k) {"
                    " if (%n > 0) return fzDeep(%n - 1, %k) + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1;"
                    " if (%k <= 0) { eval($fzDeepCall); return 0; } return fzDeep(0, %k - 1) + 1; }");
      // Each case is defined fresh, so its block fuses again even though an earlier case's block
      // was unfused.
      for (const LoopCase& test : cases)
      {
         Con::evaluate(test.definition);
         CodeBlock* block = blockOf(test.function);
         ASSERT_NE(block, nullptr) << test.name;
         const std::vector<std::string> fused = run(test.call);
         // U32(op) prints the missing run code as a number rather than as a character.
         for (U8 op : test.runs)
            EXPECT_TRUE(hasOpcode(block, op)) << test.name << ": run " << U32(op);
         // Depths up to the stacks' bound: the last runs check, some overflow.
         std::string quoted;
         // Each double quote is escaped so the call can sit inside a script string literal. For
         // example, echo(fzm4("2x", "")) becomes echo(fzm4(\"2x\", \"\")).
         for (const char* at = test.call; *at; at++)
            quoted += *at == '"' ? std::string("\\\"") : std::string(1, *at);
         // $fzK goes from 0 through 17, so the call runs at 18 depths, each beneath 126 recursion
         // levels.
         const std::string deep = "$fzDeepCall = \"" + quoted +
                                  "\"; for ($fzK = 0; $fzK < 18; $fzK++) fzDeep(126, $fzK);";
         // Recorded while the block is still fused, before the breakpoint round below.
         const std::vector<std::string> fusedDeep = run(deep.c_str());

         block->setAllBreaks();
         block->clearAllBreaks();
         // This is an assertion rather than an expectation: if fusion did not end, the comparisons
         // below would compare the fused runs with themselves.
         ASSERT_EQ(fusedRunCount(block), 0u) << test.name;
         EXPECT_EQ(fused, run(test.call)) << test.name;
         // The deep script is replayed on plain code. Overflow messages at the deepest levels must
         // match as well as the values.
         EXPECT_EQ(fusedDeep, run(deep.c_str())) << test.name;
         EXPECT_FALSE(fused.empty()) << test.name;
      }
   }
#undef DEEP_BRANCH

   // The checks go through call, which reads the result as a native caller would, and then through
   // trace output. Both must show the same text fused and plain.
   TEST_F(FusedInstructionTest, ReturnedNumbersReachEveryReaderAsText)
   {
      // A returned number whose text is left unwritten for a converting
      // caller: native callers and the trace still read its text.
      Con::evaluate("function fzc(%n) { if (%n < 2) return %n; return fzc(%n - 1) + fzc(%n - 2); }"
                    "function fzcText(%v) { return %v; } function fzcHalf(%v) { return %v / 2; }");
      // Each row holds the function, its argument and the expected result text. fzcHalf("5") gives
      // "2.5", "-0" halved stays "-0", 4 halved shows as "2", and 4000000 halved shows as "2e+06",
      // the "%g" form.
      const char* cases[][3] = {
         {"fzc", "10", "55"},        {"fzc", "1", "1"},         {"fzcText", "007", "007"},
         {"fzcText", "-4", "-4"},    {"fzcHalf", "5", "2.5"},   {"fzcHalf", "-0", "-0"},
         {"fzcHalf", "4", "2"},      {"fzcHalf", "4000000", "2e+06"},
      };
      // Each call's result is read as a C string, so a number left without its text would show up
      // here.
      for (const auto& test : cases)
         EXPECT_STREQ(call({test[0], test[1]}), test[2]) << test[0] << "(" << test[1] << ")";

      // Fusion on fzc's block is ended after the first traced run, so the second run of the same
      // script covers the plain path.
      CodeBlock* block = blockOf("fzc");
      ASSERT_NE(block, nullptr);
      // fzc(3) is 2 and fzcText(fzc(2)) is 1, so $fzcOut echoes 3 after the trace lines.
      const char* script = "trace(1); $fzcOut = fzc(3) + fzcText(fzc(2)); trace(0); echo($fzcOut);";
      const std::vector<std::string> fused = run(script);
      // Right operands first; nested calls indented.
      const std::vector<std::string> expected = {
         "Console trace is on.",
         "Entering fzc(2)",
         "   Entering fzc(0)",
         "   Leaving fzc() - return 0",
         "   Entering fzc(1)",
         "   Leaving fzc() - return 1",
         "Leaving fzc() - return 1",
         "Entering fzcText(1)",
         "Leaving fzcText() - return 1",
         "Entering fzc(3)",
         "   Entering fzc(1)",
         "   Leaving fzc() - return 1",
         "   Entering fzc(2)",
         "      Entering fzc(0)",
         "      Leaving fzc() - return 0",
         "      Entering fzc(1)",
         "      Leaving fzc() - return 1",
         "   Leaving fzc() - return 1",
         "Leaving fzc() - return 2",
         "Console trace is off.",
         "3",
      };
      // Inside fzc, fzc(%n - 2) is entered before fzc(%n - 1). For example, fzc(2) enters fzc(0)
      // and then fzc(1), matching right operands first. Each Leaving line shows the returned
      // number's text.
      EXPECT_EQ(fused, expected);
      block->setAllBreaks();
      block->clearAllBreaks();
      // The plain run must produce the identical trace, so the trace reads the same text whichever
      // path produced the return.
      EXPECT_EQ(run(script), fused);
   }

   // fwPass sends the number three ways: through fwId after a multiply, through fwTimes, and
   // through fwTimes plus zero. The expected texts pin down where the integer path is allowed.
   TEST_F(FusedInstructionTest, NumbersNearTheWholeNumberEdgesKeepTheirTexts)
   {
      // A number passed alone to a script function, or returned from one,
      // goes on as an integer only where its "%g" text is its "%d" text;
      // the callee and the caller read the same text either way, fused or
      // plain.
      Con::evaluate("function fwId(%v) { return %v; } function fwTimes(%v) { return %v * 1; }"
                    "function fwPass(%v)"
                    " { return fwId(%v * 1) @ \"|\" @ fwTimes(%v) @ \"|\" @ (fwTimes(%v) + 0); }");
      // For 999999, the "%g" text equals the "%d" text, so it may travel as an integer. For
      // 1000000, "%g" gives "1e+06", so the text must stay "1e+06". For 999999.25, six significant
      // digits make "999999". For "-0", the first two reads keep "-0", and adding zero gives "0".
      const char* cases[][2] = {
         {"0", "0|0|0"},
         {"-0", "-0|-0|0"},
         {"999999", "999999|999999|999999"},
         {"-999999", "-999999|-999999|-999999"},
         {"1000000", "1e+06|1e+06|1e+06"},
         {"-1000000", "-1e+06|-1e+06|-1e+06"},
         {"999999.25", "999999|999999|999999"},
         {"-0.25", "-0.25|-0.25|-0.25"},
         {"2147483648", "2.14748e+09|2.14748e+09|2.14748e+09"},
         {"-2147483648", "-2.14748e+09|-2.14748e+09|-2.14748e+09"},
         {"4294967297", "4.29497e+09|4.29497e+09|4.29497e+09"},
         {"1e30", "1e+30|1e+30|1e+30"},
      };
      // This first round runs before any breakpoint round, on whatever fused runs fwPass has.
      for (const auto& test : cases)
         EXPECT_STREQ(call({"fwPass", test[0]}), test[1]) << test[0];

      CodeBlock* block = blockOf("fwPass");
      ASSERT_NE(block, nullptr);
      // Fused runs must exist, so that the first round covered fusion and the second, after the
      // breakpoint round, covers the plain path.
      ASSERT_GT(fusedRunCount(block), 0u);
      block->setAllBreaks();
      block->clearAllBreaks();
      for (const auto& test : cases)
         EXPECT_STREQ(call({"fwPass", test[0]}), test[1]) << test[0] << " plain";
   }

   TEST_F(FusedInstructionTest, ReusedFramesStartEmpty)
   {
      // Frames are reused by later calls: whatever a call left in its frame,
      // few entries or enough to regrow the table, the next call sees none.
      Con::evaluate("function fzFill(%n) { for (%i = 0; %i < %n; %i++) %a[%i] = %i; return %a[%n - 1]; }"
                    "function fzRead() { return %a0 @ \"|\" @ %a2 @ \"|\" @ %a99 @ \"|\" @ %i; }");
      // With a count of 1 or 3, only a few entries are left in the frame. With 40 or 100, the
      // comment above says the frame's table must regrow.
      const char* counts[] = {"1", "3", "40", "100"};
      for (const char* count : counts)
      {
         // fzFill returns its last element, whose value is its index: one less than the count.
         const std::string last = std::to_string(std::atoi(count) - 1);
         EXPECT_EQ(std::string(call({"fzFill", count})), last) << count;
         // fzRead reads names that fzFill's elements and counter would have, including %a99, the
         // last element for a count of 100. All of them must be empty in the reused frame.
         EXPECT_STREQ(call({"fzRead"}), "|||") << count;
      }
   }

   // This block and the two flags are globals because the native command below has only the
   // console's callback signature and no test object.
   CodeBlock* gArmedBlock = nullptr;
   // While false, fzArmBreaks does nothing, so the warm-up calls keep fusion.
   bool gArmNow = false;
   // Set by the command, then read by the test after the call.
   bool gArmedSawBreakpoints = false;

   // A console command with the standard callback signature. It ignores the object and the
   // arguments, and acts on the armed block during the running fz8 call.
   void armBreaks(SimObject*, S32, const char**)
   {
      // The warm-up loop calls fz8 50 times with the command disarmed.
      if (!gArmNow)
         return;
      // The breakpoints are set while fz8 is still executing this same block.
      gArmedBlock->setAllBreaks();
      // The running call dispatches on this same array.
      gArmedSawBreakpoints = fusedRunCount(gArmedBlock) == 0;
      // lineBreakPairs holds two words per line, with the instruction index second. Every line's
      // instruction in opcodes must now be BREAKPOINT; any other code clears the flag.
      for (U32 i = 0; i < gArmedBlock->lineBreakPairCount; i++)
      {
         const U32 ip = U32(gArmedBlock->lineBreakPairs[i * 2 + 1]);
         if (gArmedBlock->opcodes[ip] != Compiler::BREAKPOINT)
            gArmedSawBreakpoints = false;
      }
   }

   TEST_F(FusedInstructionTest, BreakpointsSetDuringARunReachItsFusedCode)
   {
      // Registers fzArmBreaks with minimum and maximum argument counts of 1, bounds under which
      // fz8 calls it with no arguments.
      Namespace::global()->addCommand(gStringTable->insert("fzArmBreaks"), armBreaks, "fzArmBreaks()", 1, 1);
      // The copies of %a into %b and %c after the command are fused code the running call reaches
      // only after the breakpoints were set.
      Con::evaluate("function fz8(%y) { %a = %y; fzArmBreaks(); %b = %a; %c = %b @ %a; return %c; }");
      gArmedBlock = blockOf("fz8");
      ASSERT_NE(gArmedBlock, nullptr);
      gArmNow = false;
      // Fifty calls give the block time to fuse before anything is armed.
      Con::evaluate("for ($fzI = 0; $fzI < 50; $fzI++) fz8($fzI);");
      // Without fusion in place, the test would not show breakpoints reaching fused code.
      ASSERT_GT(fusedRunCount(gArmedBlock), 0u);

      gArmNow = true;
      gArmedSawBreakpoints = false;
      // Every line start now holds a breakpoint word; with no debugger the
      // replaced instructions run, so the result is unchanged.
      EXPECT_STREQ(call({"fz8", "v"}), "vv");
      // The flag shows that fusion ended and that every line start held BREAKPOINT while the call
      // ran.
      EXPECT_TRUE(gArmedSawBreakpoints);
      // Disarmed before clearing, so the next call does not set the breakpoints again.
      gArmNow = false;
      gArmedBlock->clearAllBreaks();
      // With the breakpoints cleared, the function still gives the same result.
      EXPECT_STREQ(call({"fz8", "w"}), "ww");
      // Fusion stays off after the clear; the block keeps its plain instructions.
      EXPECT_EQ(fusedRunCount(gArmedBlock), 0u);
      // The global is cleared so no later test reaches this block through the command.
      gArmedBlock = nullptr;
   }

   TEST_F(FusedInstructionTest, UncheckedCodeIsNotRun)
   {
      // A jump past the end and no final RETURN: refused before the first
      // instruction runs (the block releases itself).
      CodeBlock* block = new CodeBlock;
      // Two words: JUMP with a target of 99, beyond the two-word block, and no RETURN at the end.
      block->codeSize = 2;
      block->code = new CodeWord[2]{Compiler::JUMP, 99};
      messages().clear();
      // The refused block returns the empty text and prints the message below instead of running.
      EXPECT_STREQ(block->exec(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1), "");
      EXPECT_TRUE(printed("CodeBlock::exec - malformed code in <input>; not run."));
   }

   // Each case states whether its compiled block should get a known depth. Each one, bounded or
   // not, must still print exactly one line.
   TEST_F(FusedInstructionTest, CompiledCodeHasKnownStackDepths)
   {
      // What the compiler emits gets a stack bound, so it runs without
      // per-push checks. Nested objects are the exception: a child whose
      // parent failed finishes with no id of its own on the integer stack,
      // so such code keeps its checks (and still runs).
      struct DepthCase
      {
         // The case name, used in failure messages.
         const char* name;
         // The function whose block is inspected.
         const char* function;
         // The definition that compiles that block.
         const char* definition;
         // The call that must print one line.
         const char* call;
         // Whether the compiler's block should have a stack bound.
         bool known;
      };
      // Only fzd4, with objects nested inside objects, is expected to have no bound.
      const DepthCase cases[] = {
         {"conditions and loops", "fzd1",
          "function fzd1(%n) { %s = 0; for (%i = 0; %i < %n && %s < 100 || %n $= \"x\"; %i++)"
          " { switch (%i) { case 1: %s += 2; case 2 or 3: %s = %s * 2; default: %s--; } }"
          " while (%s > 10) %s = %s / 2; return %n > 2 ? %s : -%s; }",
          "echo(fzd1(6));", true},
         {"objects in a loop", "fzd2",
          "function fzd2(%n) { for (%i = 0; %i < %n; %i++) { %o = new ScriptObject() { x = %i + 1; };"
          " %t = %t + %o.x; %o.delete(); } return %t; }",
          "echo(fzd2(3));", true},
         {"calls and strings", "fzd3",
          "function fzd3(%a, %b) { %t = %a @ %b SPC strlen(%a) TAB %b $= %a; %t = %t @ getWord(%t, 1) + 1;"
          " %k[%a, %b] = !%a + ~%b; return %t @ %k[%a, %b] @ (%a << 2 >> 1 & 7 | 8); }",
          "echo(fzd3(5, 6));", true},
         {"nested objects", "fzd4",
          "function fzd4(%n) { for (%i = 0; %i < %n; %i++) { %g = new SimGroup() { x = %i + 1;"
          " new ScriptObject() { y = %i * 2; new ScriptObject() { z = 3; }; }; }; %c = %c + %g.getCount();"
          " %g.delete(); } return %c; }",
          "echo(fzd4(3));", false},
      };
      for (const DepthCase& test : cases)
      {
         Con::evaluate(test.definition);
         CodeBlock* block = blockOf(test.function);
         ASSERT_NE(block, nullptr) << test.name;
         EXPECT_EQ(block->stackDepthKnown, test.known) << test.name;
         if (test.known)
         {
            // A known bound must be positive on at least one stack, since every case pushes
            // values.
            EXPECT_GT(block->maxFloatDepth + block->maxIntDepth, 0u) << test.name;
         }
         // Each call prints exactly one line, whether or not its block keeps per-push checks.
         EXPECT_EQ(run(test.call).size(), 1u) << test.name;
      }
      // fzd2(3) sums 1 + 2 + 3 = 6. In fzd4(2), each group has one direct child, so the count is 1
      // + 1 = 2.
      EXPECT_EQ(run("echo(fzd2(3) SPC fzd4(2));"), std::vector<std::string>{"6 2"});
   }

   TEST_F(FusedInstructionTest, FloatsTruncateToIntegersAsTheCompilerDoes)
   {
      // The interpreter's float-to-integer conversion (F_TO_U and the fused
      // runs with an integer operator) against Compiler::floatToU32: out of
      // range (from 2^63 in magnitude) and infinities give 0; "%d" shows the
      // low 32 bits as signed. Float literals only (integer ones are read as
      // integers by the compiler).
      const char* values[] = {"0.0",     "2.5",     "-2.5",   "4294967296.5", "-4294967297.0", "1e19",
                              "-1e19",   "1e999",   "-1e999", "9.2233720368547758e18", "-9.2233720368547758e18",
                              "9.2233720368547748e18", "-9.2233720368547748e18", "123456789012.75"};
      for (const char* value : values)
      {
         // strtod gives the double the literal denotes; "1e999" becomes infinity, which the
         // comment above says maps to 0.
         const U32 expected = Compiler::floatToU32(std::strtod(value, nullptr));
         // The first echo forces the float-to-integer conversion through a bitwise OR with 0. The
         // second uses a remainder by 4294967295 and then adds 0, so the result prints as a
         // number.
         const std::string script = std::string("echo((") + value + " * 1) | 0); echo(((" + value +
                                    " * 1) % 4294967295) + 0);";
         char modText[32];
         // The expected remainder is printed with "%g" to match how the result shows. For "2.5",
         // floatToU32 gives 2, 2 % 4294967295 is 2, and "%g" prints "2".
         std::snprintf(modText, sizeof(modText), "%g", F64(expected % 4294967295u));
         const std::vector<std::string> lines = run(script.c_str());
         ASSERT_EQ(lines.size(), 2u) << value;
         // The first line shows the 32-bit value as signed, as "%d" does, so the cast is made
         // before converting to text.
         EXPECT_EQ(lines[0], std::to_string(S32(expected))) << value;
         EXPECT_EQ(lines[1], modText) << value;
      }
   }

   // Each case is built by hand and ends in RETURN, which gets past the checks that refused the
   // earlier block. The content still makes the stacks grow or shrink without limit.
   TEST_F(FusedInstructionTest, CodeWithoutAStackBoundChecksEveryPush)
   {
      // Words that pass the code checks but push without end, or pop what
      // the run never pushed: no bound, so every push and pop is checked and
      // the run ends with the script error; the program goes on.
      struct UnboundedCase
      {
         const char* name;
         // The raw code words, in order.
         std::vector<CodeWord> words;
         // The script error each case must print.
         const char* message;
      };
      // The first two cases jump back to word 0 after each push, so they push forever. The last
      // two pop or compare with empty stacks at the first instruction.
      const UnboundedCase cases[] = {
         {"a loop that pushes", {Compiler::PUSH_U, 1, Compiler::JUMP, 0, Compiler::RETURN},
          "<input> (0): Script value stack overflow; call abandoned."},
         {"a loop that pushes floats", {Compiler::PUSH_F, 0, Compiler::JUMP, 0, Compiler::RETURN},
          "<input> (0): Script value stack overflow; call abandoned."},
         {"a pop of nothing pushed", {Compiler::U_DROP, Compiler::RETURN},
          "<input> (0): Malformed code (stack underflow); run abandoned."},
         {"a compare of nothing pushed", {Compiler::CMP_LT, Compiler::RETURN},
          "<input> (0): Malformed code (stack underflow); run abandoned."},
      };
      for (const UnboundedCase& test : cases)
      {
         CodeBlock* block = new CodeBlock;
         // A reference is held across exec so the block can still be inspected afterwards. It is
         // released after the checks.
         block->incRefCount();
         block->codeSize = U32(test.words.size());
         block->code = new CodeWord[test.words.size()];
         for (size_t i = 0; i < test.words.size(); i++)
            block->code[i] = test.words[i];
         messages().clear();
         // An abandoned run still returns the empty text to its caller.
         EXPECT_STREQ(block->exec(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1), "") << test.name;
         // No bound was computed for this code, which is why every push and pop went through
         // checks.
         EXPECT_FALSE(block->stackDepthKnown) << test.name;
         EXPECT_TRUE(printed(test.message)) << test.name;
         block->decRefCount();
         // A plain script afterwards must still print 3, so the abandoned run left the interpreter
         // working.
         EXPECT_EQ(run("echo(1 + 2);"), std::vector<std::string>{"3"}) << test.name;
      }
   }

   TEST_F(FusedInstructionTest, ValuesLeftByARunAreDropped)
   {
      // Code that returns with values still on its stacks (not what the
      // compiler emits) leaves nothing behind for its caller, whose depth
      // bound would otherwise no longer hold.
      CodeBlock* block = new CodeBlock;
      block->incRefCount();
      block->codeSize = 5;
      // Leaves one integer and one float on the stacks at RETURN.
      block->code = new CodeWord[5]{Compiler::PUSH_U, 7, Compiler::PUSH_F, 0, Compiler::RETURN};
      messages().clear();
      // If each run left its two values behind, 3000 runs would pile up 3000 entries on each
      // stack. No overflow message may appear.
      for (S32 i = 0; i < 3000; i++)
         block->exec(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
      // This code has a bound, so its pushes are unchecked, and the drop at return is what keeps
      // that bound true.
      EXPECT_TRUE(block->stackDepthKnown);
      EXPECT_TRUE(messages().empty());
      block->decRefCount();
      Con::evaluate("function fzSum(%n) { for (%i = 0; %i < %n; %i++) %s = %s + %i * 2; return %s; }");
      // fzSum doubles the sum of 0 through 99: 2 × 4950 = 9900.
      EXPECT_EQ(run("echo(fzSum(100));"), std::vector<std::string>{"9900"});
   }

   TEST_F(FusedInstructionTest, VariablesNamedAtRunTimeFollowTheirTables)
   {
      // Names built at run time ($a[%i]) are found again without interning
      // them; what a selection finds must still follow every change of the
      // table it looks in.
      Con::evaluate("function nvFill(%n, %v) { for (%i = 0; %i < %n; %i++) $nvArr[%i] = %v @ %i; }"
                    "function nvRead(%n) { %s = \"\"; for (%i = 0; %i < %n; %i++) %s = %s @ $nvArr[%i] @ \",\";"
                    " return %s; }"
                    "function nvInner() { %k = 1; %a[%k] = \"inner\"; return %a[%k]; }"
                    "function nvOuter(%first) { %k = 1; if (%first) %a[%k] = \"outer\";"
                    " %r = %a[%k] @ \"|\" @ nvInner(); return %r @ \"|\" @ %a[%k]; }"
                    "function nvLong(%v) { $nvAVeryLongArrayNameOfMoreThanThirtyTwoCharacters[%v] = %v;"
                    " return $nvAVeryLongArrayNameOfMoreThanThirtyTwoCharacters[%v] @ $NVARR[1]; }");
      // The expected lines in order, one for each echo in the script below.
      const std::vector<std::string> expected = {
         "a0,a1,a2,",          // filled
         "a0,a1,a2,",          // read again from the cache
         ",,,",                // deleted
         "b0,b1,b2,",          // filled afresh after the deletion
         "outer|inner|outer",  // a frame's names are its own
         "|inner|",            // a reused frame starts empty
         "7b1",                // a long name; another case of the same name
      };
      // deleteVariables removes every $nvArr element by pattern, so the third read must find none
      // of what the cache held before.
      const char* script = "nvFill(3, \"a\"); echo(nvRead(3)); echo(nvRead(3)); deleteVariables(\"$nvArr*\");"
                           " echo(nvRead(3)); nvFill(3, \"b\"); echo(nvRead(3));"
                           " echo(nvOuter(1)); echo(nvOuter(0)); echo(nvLong(7));";
      // nvOuter(0) assigns nothing, so its own element is empty even though nvOuter(1) set it in a
      // frame the call may reuse. nvLong reads $NVARR[1] in another case and finds "b1", after its
      // own "7".
      EXPECT_EQ(run(script), expected);
      const U32 arraySelect = CodeBlock::FUSED_ARRAY_SELECT;
      // nvRead's block must use the array-selection run, so the reads above went through it rather
      // than through the plain path.
      EXPECT_GT(fusedRunCount(blockOf("nvRead"), arraySelect, arraySelect), 0u);
   }

   // The debugger over loopback, as a client would drive it.
   class FusedDebuggerTest : public TelnetDebuggerFixture
   {
   };

   // Line 4 begins with a variable selection and load, a fused pair.
   const char* kFusedScript = "function fzDbg(%y)\n" // 1
                              "{\n"                  // 2
                              "   %a = %y;\n"        // 3
                              "   %b = %a;\n"        // 4
                              "   $fzDbgOut = %b;\n" // 5
                              "}\n";

   // The script is compiled to a stream and read back as a block, the way exec loads a compiled
   // file. This gives the block the file name the debugger's breakpoint names.
   TEST_F(FusedDebuggerTest, BreakpointAtAFusedLineStopsAfterManyRuns)
   {
      // 16 KiB is enough for this small script. static keeps the array off the stack.
      static U8 buffer[1 << 14];
      MemStream out(sizeof(buffer), buffer);
      {
         // The compiling block is scoped so it is gone before the written bytes are read back.
         CodeBlock compiler;
         ASSERT_TRUE(compiler.compileToStream(out, gStringTable->insert("fzdbg.cs"), kFusedScript));
      }
      // The input stream covers only the bytes the compile wrote.
      MemStream in(out.getPosition(), buffer);
      U32 version = 0;
      // The leading version word is read past before the block reads the rest.
      in.read(&version);
      CodeBlock* block = new CodeBlock;
      ASSERT_TRUE(block->read(gStringTable->insert("fzdbg.cs"), in));
      // Defines fzDbg; its namespace entry keeps the block.
      block->exec(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
      // Five hundred calls fuse the block before the debugger connects.
      Con::evaluate("function fzWarm() { for (%i = 0; %i < 500; %i++) fzDbg(%i); } fzWarm();");
      ASSERT_GT(fusedRunCount(block), 0u);

      // The fixture's loopback client; a failed connect is reported by the assertion below.
      auto client = connect();
      ASSERT_FALSE(HasFailure()) << "no debugger session";

      client->send("BRKSET fzdbg.cs 4 false 0 true\n");
      // The client is pumped at most 300 times while the debugger takes in the command, so a lost
      // command fails the assertion instead of hanging.
      for (S32 pass = 0; pass < 300 && TelDebugger->getBreakpointCount() != 1; pass++)
         client->pump();
      ASSERT_EQ(TelDebugger->getBreakpointCount(), 1);
      EXPECT_EQ(fusedRunCount(block), 0u);
      // The stop waits for this answer, sent before it happens.
      client->send("CONTINUE\n");
      Platform::sleep(20);
      Con::evaluate("fzDbg(\"seen\");");
      EXPECT_TRUE(client->waitFor("RUNNING\r\n"));
      const std::string received = client->take();
      // rfind at position 0 tests that the received text starts with the break report.
      EXPECT_EQ(received.rfind("BREAK fzdbg.cs 4 fzDbg", 0), 0u) << received;
      EXPECT_STREQ(Con::getVariable("$fzDbgOut"), "seen");
   }

   // An append in a loop, fused, and a function of another file where the
   // debugger stops: the appended variable reads as its whole text there.
   TEST_F(FusedDebuggerTest, StopInsideAnAppendLoopShowsTheWholeText)
   {
      // Loaded as exec loads a compiled file; the functions keep the blocks.
      auto define = [](const char* fileName, const char* script) -> CodeBlock* {
         // Each call compiles its script into this buffer before the block is read back, so one
         // buffer serves both files in turn.
         static U8 buffer[1 << 14];
         MemStream out(sizeof(buffer), buffer);
         {
            CodeBlock compiler;
            EXPECT_TRUE(compiler.compileToStream(out, gStringTable->insert(fileName), script));
         }
         MemStream in(out.getPosition(), buffer);
         U32 version = 0;
         in.read(&version);
         CodeBlock* block = new CodeBlock;
         EXPECT_TRUE(block->read(gStringTable->insert(fileName), in));
         // Running the loaded block defines its function, whose namespace entry then keeps the
         // block.
         block->exec(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
         return block;
      };
      // The stop happens in this file, so the loop's block is never given breakpoints.
      define("fzstep.cs", "function fzStep(%i)\n" // 1
                        "{\n"                   // 2
                        "   $fzStepSeen = %i;\n" // 3
                        "}\n");
      CodeBlock* loop = define("fzloop.cs", "function fzLoop(%n)\n"               // 1
                                          "{\n"                                 // 2
                                          "   %t = \"<\";\n"                     // 3
                                          "   for (%i = 0; %i < %n; %i++)\n"     // 4
                                          "   {\n"                               // 5
                                          "      %t = %t @ %i;\n"                // 6
                                          "      $fzLoopText = $fzLoopText SPC %i;\n" // 7
                                          "      fzStep(%i);\n"                  // 8
                                          "   }\n"                               // 9
                                          "   return %t;\n"                      // 10
                                          "}\n");
      // The global append starts from ">" in each run.
      Con::setVariable("$fzLoopText", ">");
      // Three passes append 0, 1 and 2 to "<".
      EXPECT_STREQ(Con::evaluate("return fzLoop(3);"), "<012");
      ASSERT_GT(fusedRunCount(loop, CodeBlock::FUSED_APPEND_BEGIN, CodeBlock::FUSED_APPEND_BEGIN), 1u);

      auto client = connect();
      ASSERT_FALSE(HasFailure()) << "no debugger session";
      // The condition is evaluated in fzStep's frame, so with fzLoop(20) the stop comes on the
      // call with %i equal to 12.
      client->send("BRKSET fzstep.cs 3 false 0 %i == 12\n");
      for (S32 pass = 0; pass < 300 && TelDebugger->getBreakpointCount() != 1; pass++)
         client->pump();
      ASSERT_EQ(TelDebugger->getBreakpointCount(), 1);
      // The loop's block keeps its fused appends.
      EXPECT_GT(fusedRunCount(loop, CodeBlock::FUSED_APPEND_BEGIN, CodeBlock::FUSED_APPEND_BEGIN), 1u);
      // Answered while stopped: the caller's frame is the second.
      client->send("EVAL local 1 %t\n");
      client->send("EVAL global 0 $fzLoopText\n");
      // Queued like the EVALs, so all three are answered in order once the stop happens.
      client->send("CONTINUE\n");
      Platform::sleep(20);
      // $fzLoopText is reset so the global expected at the stop starts from ">" again.
      Con::setVariable("$fzLoopText", ">");
      // After resuming, the loop finishes all twenty passes, appending 0 through 19.
      EXPECT_STREQ(Con::evaluate("return fzLoop(20);"), "<012345678910111213141516171819");
      EXPECT_TRUE(client->waitFor("RUNNING\r\n"));
      const std::string received = client->take();
      EXPECT_NE(received.find("BREAK fzstep.cs 3 fzStep"), std::string::npos) << received;
      // At the stop, passes 0 through 12 had appended to %t, so the debugger must show the whole
      // text, "<0123456789101112".
      EXPECT_NE(received.find("EVALOUT local <0123456789101112\r\n"), std::string::npos) << received;
      // The global had each of 0 through 12 appended after a space, following ">".
      EXPECT_NE(received.find("EVALOUT global > 0 1 2 3 4 5 6 7 8 9 10 11 12\r\n"), std::string::npos) << received;
   }
}
