// The main script grammar: precedence and associativity, the node each
// construct builds, the constructs that are syntax errors, and the
// syntax-error report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "compilerTestUtil.h"
#include "consoleTestFixture.h"

using CompilerTestUtil::parse;
using CompilerTestUtil::parseAndRender;

namespace
{
   // A script paired with the rendered tree that parsing it should produce.
   struct TreeCase
   {
      const char* script;
      const char* tree;
   };

   // Identifiers are interned ignoring case: the first spelling the program
   // saw is the one kept, so trees compare ignoring case.
   std::string lowerCase(std::string text)
   {
      // The unsigned char parameter keeps tolower defined for bytes above 127.
      std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
      return text;
   }
}

class ParserTest : public ConsoleTest
{
protected:
   // The trees that parse builds live in parser memory, which is freed after every test before the
   // base fixture's teardown runs.
   void TearDown() override
   {
      Compiler::freeConsoleParserMemory();
      ConsoleTest::TearDown();
   }
};

TEST_F(ParserTest, PrecedenceAndAssociativity)
{
   // Each unary and binary node renders in parentheses, so the grouping shows precedence: "1 + 2 *
   // 3" becomes "(1 + (2 * 3))". In these cases "?:" groups left, and assignment groups right even
   // after "1 +".
   const TreeCase cases[] = {
      {"$x = 1 + 2 * 3;", "($x = (1 + (2 * 3)));"},
      {"$x = - 2 + 3;", "($x = ((-2) + 3));"},
      {"$x = 8 - 4 - 2;", "($x = ((8 - 4) - 2));"},
      {"$s = \"a\" @ \"b\" $= \"ab\";", "($s = ((\"a\" @ \"b\") $= \"ab\"));"},
      {"$s = $a @ $b == $c;", "($s = (($a @ $b) == $c));"},
      {"$x = 1 << 2 + 3;", "($x = (1 << (2 + 3)));"},
      {"$x = $a SPC $b << 1;", "($x = ($a SPC ($b << 1)));"},
      {"$x = %a < %b == %c;", "($x = ((%a < %b) == %c));"},
      {"$x = %a & %b ^ %c | %d;", "($x = (((%a & %b) ^ %c) | %d));"},
      {"$x = %a || %b && %c;", "($x = (%a || (%b && %c)));"},
      {"$x = %a ? %b : %c ? %d : %e;", "($x = ((%a ? %b : %c) ? %d : %e));"},
      {"$x = %a ? %b : %c || %d;", "($x = (%a ? %b : (%c || %d)));"},
      {"$x = %a * %b % %c / %d;", "($x = (((%a * %b) % %c) / %d));"},
      {"$x = !%a == %b;", "($x = ((!%a) == %b));"},
      {"$x = ~%a + 1;", "($x = ((~%a) + 1));"},
      {"$x = %obj.x.y;", "($x = %obj.x.y);"},
      {"$x = -%obj.x;", "($x = (-%obj.x));"},
      {"$x = 1 + %o.f();", "($x = (1 + %o.f()));"},
      {"$a = $b = 3;", "($a = ($b = 3));"},
      {"$a = 1 + $b = 3;", "($a = (1 + ($b = 3)));"},
      {"$a = (1 + 2) * 3;", "($a = ((1 + 2) * 3));"},
      {"$a = %x NL %y TAB %z;", "($a = ((%x NL %y) TAB %z));"},
      {"$a = %x !$= %y;", "($a = (%x !$= %y));"},
   };
   // The script is streamed into the message, so a failing case names itself.
   for (const TreeCase& c : cases)
      EXPECT_EQ(lowerCase(parseAndRender(c.script)), lowerCase(c.tree)) << c.script;
}

TEST_F(ParserTest, StatementsAndExpressions)
{
   // The renders show desugaring. while and for become loop nodes, and "++" becomes "+= 1f".
   // switch becomes an if-chain using "==", or "$=" for switch$. Literals fold to decimal, so 0x10
   // becomes 16 and 010 becomes 10.
   const TreeCase cases[] = {
      {"function f() {}", "function f() {};"},
      {"function A::f(%a, %b) { return %a; }", "function A::f(%a, %b) {return %a;};"},
      {"package P { function f() {} function g() {} };", "function [P] f() {};function [P] g() {};"},
      {"$a:b = 1; $a::b::c = 2;", "($a:b = 1);($a::b::c = 2);"},
      {"A::b();", "A::b();"},
      {"Parent::b(1);", "Parent::b(1);"},
      {"%o.f(1, 2);", "%o.f(1, 2);"},
      {"obj.f();", "obj.f();"},
      {"$a[1, 2] = 3;", "($a[1,2] = 3);"},
      {"$a[%i]++;", "($a[%i] += 1f);"},
      {"%o.x[2] -= 1;", "(%o.x[2] -= 1);"},
      {"%o.x = { 1, 2 };", "(%o.x = 1);"},
      {"$a <<= 2; $b %= 3;", "($a <<= 2);($b %= 3);"},
      {"$a = true + false + 0x10 + 010;", "($a = (((1 + 0) + 16) + 10));"},
      {"$a = 1.5e2 + 2e-1;", "($a = (150f + 0.2f));"},
      {"$a = 'tag' @ \"\\x41\";", "($a = ('tag' @ \"A\"));"},
      {"$a = break;", "($a = break);"},
      {"if (%a) %b = 1; else if (%c) %b = 2; else %b = 3;",
       "if %a {(%b = 1);} else {if %c {(%b = 2);} else {(%b = 3);};};"},
      {"if (%a) if (%b) %c = 1; else %c = 2;", "if %a {if %b {(%c = 1);} else {(%c = 2);};};"},
      {"while (%i < 3) { %i++; break; }", "loop(; (%i < 3); ) {(%i += 1f);break;};"},
      {"do { $i++; } while ($i < 3)", "do {($i += 1f);} while ($i < 3);"},
      {"for (;;) {}", "loop(; 1; ) {};"},
      {"for (%i = 0; %i < 3; %i++) continue;", "loop((%i = 0); (%i < 3); (%i += 1f)) {continue;};"},
      {"new ScriptObject(Foo : Bar, 1, 2) { x = 3; };", "new ScriptObject(Foo : Bar, 1, 2){(x = 3);};"},
      {"new A() { };", "new A(\"\");"},
      {"new A();", "new A(\"\");"},
      {"new (%cls)(%name) { a[1] = 2; datablock = 3; new B(); };",
       "new %cls(%name){(a[1] = 2);(datablock = 3);new B(\"\");};"},
      {"datablock D(N : P) { f = 1; };", "datablock D(N : P){(f = 1);};"},
      {"switch (%a) { case 1 or 2: %b = 1; case 3: %b = 2; default: %b = 3; }",
       "if ((%a == 1) || (%a == 2)) {(%b = 1);} else {if (%a == 3) {(%b = 2);} else {(%b = 3);};};"},
      {"switch$ (%a) { case \"a\" or \"b\": %b = 1; }", "if ((%a $= \"a\") || (%a $= \"b\")) {(%b = 1);};"},
      {"return;", "return;"},
   };
   for (const TreeCase& c : cases)
      EXPECT_EQ(lowerCase(parseAndRender(c.script)), lowerCase(c.tree)) << c.script;
}

TEST_F(ParserTest, RejectedConstructs)
{
   // Every script here must fail to parse, which parseAndRender reports as "ERROR".
   const char* cases[] = {
      "datablock A(B) { };",            // a data block must assign a field
      "$a + 1;",                        // no side effect
      ";",                              // no empty statement
      "namespace",                      // reserved
      "namespace A { }",
      "do { $i++; } while ($i < 3);",   // no ";" after do-while
      "function f() {};",               // no ";" after a function
      "if (1) {};",
      "while (0) {};",
      "package P { function f() {} }",  // a package needs its ";"
      "$a = 1",                         // missing ";"
      "$x = a::b;",                     // "::" only in a call
      "$1a = 2;",                       // sigil, digits, letter
      "$ = 2;",
      "$a = \"unterminated;",
      "$a = \"line\nbreak\";",
      "$a = 1; /* unterminated",
      "$a = 1 # 2;",
      "$a = \xC3\xA9;",
      "switch $a { }",
   };
   for (const char* script : cases)
      EXPECT_EQ(parseAndRender(script), "ERROR") << script;
}

TEST_F(ParserTest, SyntaxErrorReport)
{
   // $ScriptError is cleared first, so the check below proves this parse is what set it.
   Con::setVariable("$ScriptError", "");
   EXPECT_EQ(parse("$a = 1;\n$b = 2;\n$c + 1;\n$d = 4;", "scripts/test.cs"), 1);
   EXPECT_TRUE(Compiler::getSyntaxError());
   EXPECT_TRUE(printed("scripts/test.cs Line: 3 - Syntax error."));
   EXPECT_STREQ(Con::getVariable("$ScriptError"), "scripts/test.cs Line: 3 - Syntax error.");
   // Statements before the error are kept; nothing after it.
   EXPECT_EQ(CompilerTestUtil::renderStatements(Compiler::getStatementList()), "($a = 1);($b = 2);");

   messages().clear();
   // With no file name, the message carries no location.
   EXPECT_EQ(parse("$a = ;", nullptr), 1);
   EXPECT_TRUE(printed("Syntax error in input."));
   EXPECT_STREQ(Con::getVariable("$ScriptError"), "Syntax error in input.");
}

TEST_F(ParserTest, UnterminatedCommentReportsOnce)
{
   messages().clear();
   parse("$a = 1;\n/* never\nclosed", "c.cs");
   EXPECT_TRUE(Compiler::getSyntaxError());
   // The comment's line feeds count.
   EXPECT_TRUE(printed("c.cs Line: 3 - Syntax error."));
}

TEST_F(ParserTest, MalformedEscapeEndsTheInput)
{
   // At a statement boundary the input simply ends there.
   EXPECT_EQ(parse("$a = 1; \"\\cz\"; $b = 2;"), 0);
   // No syntax error is flagged, and only the statement before the escape is kept.
   EXPECT_FALSE(Compiler::getSyntaxError());
   EXPECT_EQ(CompilerTestUtil::renderStatements(Compiler::getStatementList()), "($a = 1);");

   // Inside a statement it is a syntax error.
   EXPECT_EQ(parse("$a = \"\\x4\";"), 1);
}

TEST_F(ParserTest, NodeLines)
{
   ASSERT_EQ(parse("function f()\n{\n   $a = 1;\n   if (1)\n   {\n      $b = 2;\n   }\n   foo(\n   );\n}"), 0);
   auto* function = dynamic_cast<FunctionDeclStmtNode*>(Compiler::getStatementList());
   ASSERT_NE(function, nullptr);
   StmtNode* statement = function->stmts;
   EXPECT_EQ(statement->line, 3);
   statement = statement->next;
   EXPECT_EQ(statement->line, 4); // "if" takes its keyword's line
   EXPECT_EQ(static_cast<IfStmtNode*>(statement)->ifBlock->line, 6);
   statement = statement->next;
   EXPECT_EQ(statement->line, 9);
   // parse without a file name uses "test.cs", which the nesting report below also shows.
   EXPECT_STREQ(statement->getFileName(), "test.cs");
}

TEST_F(ParserTest, DeepNestingOverflowsTheParserStack)
{
   // Every "(" holds parser stack entries; 10,000 is the limit.
   std::string script = "$a = ";
   script += std::string(12000, '(') + "1" + std::string(12000, ')') + ";";
   messages().clear();
   // Return code 2 marks the stack overflow, as distinct from 1 for an ordinary syntax error.
   EXPECT_EQ(parse(script.c_str()), 2);
   EXPECT_TRUE(printed("test.cs Line: 1 - Syntax error: nesting too deep."));

   script = "$a = " + std::string(100, '(') + "1" + std::string(100, ')') + ";";
   // One hundred levels of nesting still parse.
   EXPECT_EQ(parse(script.c_str()), 0);
}

TEST_F(ParserTest, ParserRegistryChoosesByExtension)
{
   // One parser record handles "cs". Other case, other extensions, no extension and null all
   // resolve to it.
   ConsoleParser* main = ConsoleParser::getParserForFile("main.cs");
   ASSERT_NE(main, nullptr);
   EXPECT_STREQ(main->extension, "cs");
   EXPECT_EQ(ConsoleParser::getParserForFile("MAIN.CS"), main);
   EXPECT_EQ(ConsoleParser::getParserForFile("noExtension"), main);
   EXPECT_EQ(ConsoleParser::getParserForFile(nullptr), main);
   EXPECT_EQ(ConsoleParser::getParserForFile("ui/dialog.gui"), main);
   // Registering again does not add a second record.
   EXPECT_TRUE(registerMainScriptParser());
   EXPECT_EQ(ConsoleParser::getParserForFile("x.cs"), main);
}
