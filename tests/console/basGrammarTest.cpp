// The second script grammar (".bas" files): the trees it builds match those
// of the main grammar for the same program, the constructs it rejects, its
// syntax-error report, and scripts run through Con::evaluate.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <cctype>
#include <string>
#include <vector>

#include "compilerTestUtil.h"
#include "simTestFixture.h"
#include "console/basScanner.h"
#include "console/codeBlock.h"
#include "core/memStream.h"
#include "core/stringTable.h"

using CompilerTestUtil::parse;

namespace
{
   // Identifiers are interned ignoring case, so trees compare ignoring case.
   std::string lower(std::string text)
   {
      std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
      return text;
   }

   // Parses text with the grammar the file name selects and renders its
   // top-level statements; "ERROR" after a syntax error.
   std::string render(const char* text, const char* fileName)
   {
      const int result = parse(text, fileName);
      if (result != 0 || Compiler::getSyntaxError())
         return "ERROR";
      return lower(CompilerTestUtil::renderStatements(Compiler::getStatementList()));
   }

   std::string renderBas(const char* text)
   {
      return render(text, "test.bas");
   }

   typedef std::vector<U8> Bytes;

   bool compileFileBytes(const char* script, const char* fileName, Bytes* bytes)
   {
      static U8 buffer[1 << 16];
      MemStream stream(sizeof(buffer), buffer);
      CodeBlock block;
      const bool ok = block.compileToStream(stream, gStringTable->insert(fileName), script);
      bytes->assign(buffer, buffer + stream.getPosition());
      return ok;
   }

   // A program touching most constructs, one statement per line as in the
   // main-grammar text it is compared with.
   const char* const BasCorpus = R"script(
      $a = 1; $b[1, 2] = "x" @ $a; %o.f = -$a * 2.5;
      sub Space::f(%x, %y)
         for %i = 0, %i < %x, %i++ do
            if %i % 2 then continue; else %y = %y @ %i;
            end while %y > 100 do %y /= 2; break; end
         end
         switch$ %y case "a" or "b": return 1; default: return %y; end
      end
      package P function g() return Parent::g(); end end
      new ScriptObject(N : Proto, 1) a = 2; new SimSet() end; end;
      datablock DClass(DName) f[1] = 2; end
      echo(Space::f(3, "z"), %o.m(1));
   )script";
}

class BasGrammarTest : public SimTest
{
protected:
   void TearDown() override
   {
      Compiler::freeConsoleParserMemory();
      SimTest::TearDown();
   }

   // Lines printed while running script as a ".bas" file.
   std::vector<std::string> run(const char* script, const char* fileName = "lesson.bas")
   {
      messages().clear();
      Con::evaluate(script, fileName);
      std::vector<std::string> lines;
      for (const CapturedMessage& message : messages())
         lines.push_back(message.text);
      return lines;
   }
};

TEST_F(BasGrammarTest, RegisteredUnderItsExtension)
{
   ConsoleParser* second = ConsoleParser::getParserForFile("lesson.bas");
   ASSERT_NE(second, nullptr);
   EXPECT_STREQ(second->extension, "bas");
   EXPECT_EQ(second->parse, BASparse);
   EXPECT_EQ(ConsoleParser::getParserForFile("dir.x/LESSON.BAS"), second);

   ConsoleParser* main = ConsoleParser::getParserForFile("main.cs");
   ASSERT_NE(main, nullptr);
   EXPECT_NE(main, second);
   EXPECT_EQ(ConsoleParser::getParserForFile(nullptr), main);
   EXPECT_EQ(ConsoleParser::getParserForFile("lesson.bas.cs"), main);
   EXPECT_EQ(ConsoleParser::getParserForFile("lesson_bas"), main);

   // Registering again keeps the one record.
   EXPECT_TRUE(registerSecondScriptParser());
   EXPECT_EQ(ConsoleParser::getParserForFile("x.bas"), second);
   EXPECT_EQ(ConsoleParser::getParserForFile("main.cs"), main);
}

TEST_F(BasGrammarTest, BuildsTheTreesOfTheMainGrammar)
{
   struct Case
   {
      const char* cs;
      const char* bas;
   };
   const Case cases[] = {
      // Optional ";" and line breaks that end nothing.
      {"if ($a == 1) { $b = 2; }", "if $a == 1 then $b = 2 end"},
      {"$a = 1; $b = 2;", "$a = 1 $b = 2"},
      {"$a = 1; $b = 2;", "$a = 1;;;\n$b = 2;"},
      {"return $a = 1;", "return\n$a = 1"},
      {"$a = 1 - 2;", "$a = 1\n- 2"},
      {"$a = foo(1);", "$a = foo\n(1)"},
      {"return; $a = 1;", "return; $a = 1"},
      {"break; continue;", "break continue"},
      {"$a = break;", "$a = break"},
      // Blocks.
      {"for ($i = 0; $i < 3; $i++) { echo($i); }", "for $i = 0, $i < 3, $i++ do echo($i); end"},
      {"while (%i < 3) { %i++; break; }", "while %i < 3 begin %i++ break end"},
      {"while (%i < 3) { continue; }", "while %i < 3 do continue; end"},
      {"if (%a) %b = 1; else { %b = 2; %c = 3; }", "if %a then %b = 1 else %b = 2 %c = 3 end"},
      {"if (%a) { if (%b) %c = 1; } else %c = 2;", "if %a then if %b then %c = 1 end else %c = 2 end"},
      {"if (%a) {}", "if %a then end"},
      {"switch (%a) { case 1 or 2: %b = 1; case 3: %b = 2; default: %b = 3; }",
       "switch %a case 1 or 2: %b = 1 case 3: %b = 2 default: %b = 3 end"},
      {"switch$ (%a) { case \"a\" or \"b\": %b = 1; }", "switch$ %a case \"a\" or \"b\": %b = 1; end"},
      // Functions and packages.
      {"function f() { return 1; }", "sub f() return 1; end"},
      {"function f() { return 1; }", "function f() return 1 end"},
      {"function f() {}", "function f() end"},
      {"function A::f(%a, %b) { return %a; }", "sub A::f(%a, %b) return %a end"},
      {"package P { function f() {} function g() {} };", "package P function f() end sub g() end end"},
      // Objects and data blocks.
      {"new ScriptObject(Foo : Bar, 1, 2) { x = 3; };", "new ScriptObject(Foo : Bar, 1, 2) x = 3; end"},
      {"new A();", "new A() end"},
      {"new (%cls)(%name) { a[1] = 2; datablock = 3; new B(); };",
       "new (%cls)(%name) a[1] = 2 datablock = 3 new B() end end"},
      {"new A() { new B(); new C(); };", "new A() new B() end; new C() end end"},
      {"%o = new A(\"n\");", "%o = new A(\"n\") end"},
      {"datablock D(N : P) { f = 1; g[2] = 3; };", "datablock D(N : P) f = 1 g[2] = 3 end"},
      // Expressions are those of the main grammar.
      {"$x = 1 + 2 * 3; $y = 8 - 4 - 2; $z = - 2 + 3;", "$x = 1 + 2 * 3 $y = 8 - 4 - 2 $z = - 2 + 3"},
      {"$s = \"a\" @ \"b\" $= \"ab\";", "$s = \"a\" @ \"b\" $= \"ab\""},
      {"$x = %obj.x.y; $y = -%obj.x;", "$x = %obj.x.y $y = -%obj.x"},
      {"$x = %a ? %b : %c ? %d : %e;", "$x = %a ? %b : %c ? %d : %e"},
      {"$x = %a || %b && %c | %d ^ %e & %f;", "$x = %a || %b && %c | %d ^ %e & %f"},
      {"$x = !%a == %b; $y = ~%a + 1;", "$x = !%a == %b $y = ~%a + 1"},
      {"$a = $b = 3;", "$a = $b = 3"},
      {"$a = 1 + $b = 3; $c = -%o.f(1).x; %o.x.y = 1; %o.f().g = 2;",
       "$a = 1 + $b = 3 $c = -%o.f(1).x %o.x.y = 1 %o.f().g = 2"},
      {"$a:b = 1; $a::b::c = 2;", "$a:b = 1 $a::b::c = 2"},
      {"A::b(); Parent::c(1); %o.f(1, 2); (%o).g().h();", "A::b() Parent::c(1) %o.f(1, 2) (%o).g().h()"},
      {"$a[1, 2] = 3; $a[%i]++; %o.x[2] -= 1; %o.y = { 1, 2 };",
       "$a[1, 2] = 3 $a[%i]++ %o.x[2] -= 1 %o.y = { 1, 2 }"},
      {"$a = true + 0x10 + 1.5e2 + 'tag' @ \"\\x41\" NL $b;",
       "$a = true + 0x10 + 1.5e2 + 'tag' @ \"\\x41\" NL $b"},
      // Comments; "namespace" is an ordinary word here.
      {"$a = 1;", "rem this is a comment\n$a = 1"},
      {"$a = 1; $b = remark;", "$a = 1 rem\ta comment\n$b = remark // another"},
      {"$a = nameSpace;", "$a = namespace"}, // (the main grammar reserves "namespace")
      {"", ""},
   };
   for (const Case& c : cases)
   {
      const std::string expected = render(c.cs, "test.cs");
      ASSERT_NE(expected, "ERROR") << c.cs;
      EXPECT_EQ(renderBas(c.bas), expected) << c.bas;
   }
}

TEST_F(BasGrammarTest, RejectedConstructs)
{
   const char* cases[] = {
      "rem",                               // "rem" without a blank is a word
      "$a = 1\nrem\n",
      "$a = 1 /* x */",                     // no block comments
      "cfor", "$a = to", "step = 1",        // reserved
      "for $i = 0, $i < 3 do end",          // all three parts are required
      "for , $i < 3, $i++ do end",
      "for $i = 0, , $i++ do end",
      "for $i = 0, $i < 3, do end",
      "for ($i = 0; $i < 3; $i++) { }",
      "if $a $b = 1 end",                   // "then" is required
      "if $a then $b = 1",                  // and so is "end"
      "if ($a) { $b = 1; }",
      "while $a $b = 1 end",
      "do $i++ while $i < 3",               // no do-while loop
      "function f() { }",
      "function f() $a = 1",
      "package P function f() end",         // a package ends with "end"
      "package P end",
      "datablock A(B) end",                 // a data block assigns a field
      "new A()",                            // an object ends with "end"
      "switch %a end",                      // a switch needs a case
      "switch %a default: $b = 1 end",
      "$a + 1",                             // no side effect
      ";",                                  // no empty statement
      "$a = 1\n;\n;\n$b = 2\n; $b + 1",
      "foo() - 2",
      "$x = a::b",
      "$1a = 2",
      "$a = \"unterminated",
      "$a = 1 # 2",
      "namespace A",
   };
   for (const char* script : cases)
      EXPECT_EQ(renderBas(script), "ERROR") << script;
}

TEST_F(BasGrammarTest, SyntaxErrorReport)
{
   Con::setVariable("$ScriptError", "untouched");
   messages().clear();
   EXPECT_EQ(parse("$a = 1\n$b = 2\n$c + 1\n$d = 4", "scripts/lesson.bas"), 1);
   EXPECT_TRUE(Compiler::getSyntaxError());
   EXPECT_TRUE(printed("scripts/lesson.bas Line: 3 - Syntax error."));
   // Unlike the main grammar, $ScriptError is left alone.
   EXPECT_STREQ(Con::getVariable("$ScriptError"), "untouched");
   // Statements before the error are kept; nothing after it.
   EXPECT_EQ(CompilerTestUtil::renderStatements(Compiler::getStatementList()), "($a = 1);($b = 2);");

   messages().clear();
   Compiler::freeConsoleParserMemory();
   Compiler::setSyntaxError(false);
   const ConsoleParser* second = ConsoleParser::getParserForFile("x.bas");
   Compiler::setActiveParser(second);
   second->setScanBuffer("$a = ", nullptr);
   second->restart(nullptr);
   EXPECT_EQ(second->parse(), 1);
   Compiler::setActiveParser(nullptr);
   EXPECT_TRUE(printed("Syntax error in input."));

   // A malformed escape ends the input where it stands.
   EXPECT_EQ(parse("$a = 1 \"\\cz\" $b = 2", "e.bas"), 0);
   EXPECT_EQ(CompilerTestUtil::renderStatements(Compiler::getStatementList()), "($a = 1);");
   EXPECT_EQ(parse("$a = \"\\x4\"", "e.bas"), 1);
}

TEST_F(BasGrammarTest, NodeLinesAndStackLimit)
{
   ASSERT_EQ(parse("sub f()\n   $a = 1\n   if 1\n   then\n      $b = 2\n   end\n   for $i = 0,\n $i < 1,\n $i++ do\n"
                   "   end\n   foo(\n   )\nend",
                   "lines.bas"),
             0);
   auto* function = dynamic_cast<FunctionDeclStmtNode*>(Compiler::getStatementList());
   ASSERT_NE(function, nullptr);
   StmtNode* statement = function->stmts;
   EXPECT_EQ(statement->line, 3); // reduced on seeing "if"
   statement = statement->next;
   EXPECT_EQ(statement->line, 3); // "if" takes its keyword's line
   EXPECT_EQ(static_cast<IfStmtNode*>(statement)->ifBlock->line, 6);
   statement = statement->next;
   EXPECT_EQ(statement->line, 7); // "for" likewise
   statement = statement->next;
   EXPECT_EQ(statement->line, 12); // the call is complete at its ")"
   EXPECT_STREQ(statement->getFileName(), "lines.bas");

   std::string script = "$a = " + std::string(12000, '(') + "1" + std::string(12000, ')');
   messages().clear();
   EXPECT_EQ(parse(script.c_str(), "deep.bas"), 2);
   EXPECT_TRUE(printed("deep.bas Line: 1 - Syntax error: nesting too deep."));
   script = "$a = " + std::string(100, '(') + "1" + std::string(100, ')');
   EXPECT_EQ(parse(script.c_str(), "deep.bas"), 0);
}

TEST_F(BasGrammarTest, CompiledFilesMatchTheMainGrammar)
{
   // The same program, line for line, in both grammars.
   const char* const cs = R"script(
      $a = 1; $b[1, 2] = "x" @ $a; %o.f = -$a * 2.5;
      function Space::f(%x, %y) {
         for (%i = 0; %i < %x; %i++) {
            if (%i % 2) continue; else %y = %y @ %i;
            while (%y > 100) { %y /= 2; break; }
         }
         switch$ (%y) { case "a" or "b": return 1; default: return %y; }
      }
      package P { function g() { return Parent::g(); } };
      new ScriptObject(N : Proto, 1) { a = 2; new SimSet(); };
      datablock DClass(DName) { f[1] = 2; };
      echo(Space::f(3, "z"), %o.m(1));
   )script";
   Bytes csBytes;
   Bytes basBytes;
   ASSERT_TRUE(compileFileBytes(cs, "same.cs", &csBytes));
   ASSERT_TRUE(compileFileBytes(BasCorpus, "same.bas", &basBytes));
   EXPECT_EQ(basBytes, csBytes);
}

TEST_F(BasGrammarTest, ScriptsRun)
{
   EXPECT_EQ(run("for $i = 0, $i < 3, $i++ do echo($i); end"), (std::vector<std::string>{"0", "1", "2"}));
   EXPECT_EQ(run("sub f() return 1; end\necho(f() + 1)"), (std::vector<std::string>{"2"}));

   run("if 1 == 1 then $r = \"yes\" else $r = \"no\" end $n = 0 while $n < 5 begin $n++ end");
   EXPECT_STREQ(Con::getVariable("$r"), "yes");
   EXPECT_STREQ(Con::getVariable("$n"), "5");

   run("sub pick(%v)\n switch$ %v\n case \"a\" or \"b\": return \"first\"\n default: return \"other\"\n end\nend\n"
       "$p = pick(\"B\") $q = pick(\"c\")");
   EXPECT_STREQ(Con::getVariable("$p"), "first");
   EXPECT_STREQ(Con::getVariable("$q"), "other");

   // A bare "return" takes the expression on the next line.
   run("sub g() return\n $a = 7 end $v = g()");
   EXPECT_STREQ(Con::getVariable("$v"), "7");
   EXPECT_STREQ(Con::getVariable("$a"), "7");

   run("$m = 1\n- 2");
   EXPECT_STREQ(Con::getVariable("$m"), "-1");

   run("%o = new ScriptObject(BasObject) x = 3; y[1] = \"z\" end $ox = BasObject.x @ BasObject.y1");
   EXPECT_STREQ(Con::getVariable("$ox"), "3z");

   // A block comment is a syntax error here; the same text as ".cs" runs.
   Con::setVariable("$c", "");
   std::vector<std::string> lines = run("/* x */ $c = 1;");
   EXPECT_NE(std::find(lines.begin(), lines.end(), "lesson.bas Line: 1 - Syntax error."), lines.end());
   EXPECT_STREQ(Con::getVariable("$c"), "");
   run("/* x */ $c = 1;", "lesson.cs");
   EXPECT_STREQ(Con::getVariable("$c"), "1");

   // Errors never end the process: the following script still runs.
   run("cfor $i = 1");
   EXPECT_EQ(run("echo(\"after\")"), (std::vector<std::string>{"after"}));
}

TEST_F(BasGrammarTest, MutatedScriptsNeverCrash)
{
   // A short deterministic pass: every damaged text either compiles to a
   // consistent block or is refused with a syntax error.
   std::mt19937 random(1234);
   const std::string corpus = BasCorpus;
   for (int round = 0; round < 300; round++)
   {
      std::string script = corpus;
      for (int edit = 0; edit < 4; edit++)
      {
         const size_t at = random() % script.size();
         switch (random() % 3)
         {
            case 0: script[at] = char(1 + random() % 255); break;
            case 1: script.erase(at, 1 + random() % 8); break;
            default:
            {
               static const char* const words[] = {"end ", "then ", "do ", "rem ", ";", ",", "(", ")",
                                                   "sub ", "return ", "else ", "new A() ", "$", "\"\n"};
               script.insert(at, words[random() % (sizeof(words) / sizeof(words[0]))]);
               break;
            }
         }
      }
      messages().clear();
      Bytes bytes;
      compileFileBytes(script.c_str(), "fuzz.bas", &bytes);
      for (const CapturedMessage& message : messages())
         ASSERT_EQ(message.text.find("precompile size mismatch"), std::string::npos) << script;
   }
}
