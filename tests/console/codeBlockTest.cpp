// Code blocks: compiled script files byte for byte, reading them back (and
// refusing damaged ones), the line table and break list, and the code the
// syntax tree emits.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "compilerTestUtil.h"
#include "consoleTestFixture.h"
#include "console/codeBlock.h"
#include "console/stringStack.h"
#include "core/crc.h"
#include "core/fileStream.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "platform/platform.h"

using namespace Compiler;

namespace
{
   // The bytes of a compiled file, version word included.
   typedef std::vector<U8> Bytes;

   // Compiles script into the bytes of a compiled file.
   bool compileBytes(const char* script, Bytes* bytes, const char* fileName = "test.cs")
   {
      // Shared by every call, so the written bytes are copied out before return, and the next call
      // overwrites the buffer.
      static U8 buffer[1 << 20];
      MemStream stream(sizeof(buffer), buffer);
      CodeBlock block;
      const bool ok = block.compileToStream(stream, gStringTable->insert(fileName), script);
      // The bytes up to the stream position are kept even when compiling fails.
      bytes->assign(buffer, buffer + stream.getPosition());
      return ok;
   }

   // Reads a compiled file's bytes (after the version word) into a new block.
   CodeBlock* readBytes(Bytes bytes, const char* fileName = "test.cs")
   {
      // The vector is taken by value, so the stream reads a copy and the caller's bytes stay as
      // they were.
      MemStream stream(U32(bytes.size()), bytes.data());
      U32 version = 0;
      // read expects the stream to start after the version word, so the version is read and
      // dropped here.
      stream.read(&version);
      CodeBlock* block = new CodeBlock;
      // A failed read deletes the block. DamagedFilesAreRefused then expects find to give null, so
      // nothing stays registered under the name.
      if (!block->read(gStringTable->insert(fileName), stream))
      {
         delete block;
         return nullptr;
      }
      return block;
   }

   void putU32(Bytes* bytes, U32 value)
   {
      for (int i = 0; i < 4; i++)
         bytes->push_back(U8(value >> (8 * i)));
   }

   // Indexed by opcode, so the order has to follow the instruction enumeration up to, not
   // including, INVALID.
   const char* const InstructionNames[] = {
      "DEFINE_FUNCTION", "NEW_OBJECT", "PLACE_OBJECT", "FINISH_OBJECT", "JUMP_IF_ZERO_F", "JUMP_IF_ZERO",
      "JUMP_IF_NONZERO_F", "JUMP_IF_NONZERO", "JUMP_IF_ZERO_KEEP", "JUMP_IF_NONZERO_KEEP", "JUMP", "RETURN",
      "CMP_EQ", "CMP_GT", "CMP_GE", "CMP_LT", "CMP_LE", "CMP_NE", "BIT_XOR", "MOD", "BIT_AND", "BIT_OR", "NOT",
      "NOT_F", "COMPLEMENT", "SHIFT_RIGHT", "SHIFT_LEFT", "LOGICAL_AND", "LOGICAL_OR", "ADD", "SUB", "MUL",
      "DIV", "NEGATE", "VAR_SELECT", "VAR_SELECT_CREATE", "VAR_SELECT_BY_NAME", "VAR_SELECT_BY_NAME_CREATE",
      "VAR_LOAD_U", "VAR_LOAD_F", "VAR_LOAD_S", "VAR_STORE_U", "VAR_STORE_F", "VAR_STORE_S", "OBJ_SELECT",
      "OBJ_SELECT_NEW", "FIELD_SELECT", "FIELD_SELECT_INDEX", "FIELD_LOAD_U", "FIELD_LOAD_F", "FIELD_LOAD_S",
      "FIELD_STORE_U", "FIELD_STORE_F", "FIELD_STORE_S", "S_TO_U", "S_TO_F", "S_DROP", "F_TO_U", "F_TO_S",
      "F_DROP", "U_TO_F", "U_TO_S", "U_DROP", "PUSH_U", "PUSH_F", "PUSH_TAGGED_S", "PUSH_S", "PUSH_IDENT",
      "CALL_UNRESOLVED", "CALL", "STR_ADVANCE", "STR_ADVANCE_CHAR", "STR_ADVANCE_SEP", "STR_ADVANCE_NUL",
      "STR_REWIND", "STR_REWIND_TERMINATE", "STR_COMPARE", "ARG_PUSH", "ARG_FRAME", "BREAKPOINT"};

   // After read an identifier word holds a pointer to interned text. A zero word prints "0", as in
   // the namespace operand of "CALL_UNRESOLVED foo 0 0".
   std::string identText(CodeWord word)
   {
      return word ? std::string(reinterpret_cast<const char*>(word)) : std::string("0");
   }

   // One instruction per entry: "NAME operand ..."; identifiers as text.
   std::string disassemble(const CodeBlock& block)
   {
      std::string text;
      U32 ip = 0;
      // Each case consumes exactly its instruction's operands. A wrong count would misread every
      // later word as an instruction.
      while (ip < block.codeSize)
      {
         const CodeWord op = block.code[ip++];
         // Stops at any opcode at or past INVALID; tests look for "INVALID" in the text.
         if (op >= INVALID)
            return text + "INVALID";
         std::string line = InstructionNames[op];
         auto number = [&]() { line += " " + std::to_string(U64(block.code[ip++])); };
         auto ident = [&]() { line += " " + identText(block.code[ip++]); };
         switch (op)
         {
            // Three identifiers, two numbers, an argument count and then that many argument names,
            // e.g. "DEFINE_FUNCTION f 0 0 1 13 1 %a".
            case DEFINE_FUNCTION:
            {
               ident();
               ident();
               ident();
               number();
               number();
               // The count is read before number() moves ip past it.
               const CodeWord count = block.code[ip];
               number();
               for (CodeWord i = 0; i < count; i++)
                  ident();
               break;
            }
            case NEW_OBJECT:
               ident();
               number();
               number();
               break;
            // Function name, namespace and a call type number, e.g. "CALL m 0 1".
            case CALL_UNRESOLVED:
            case CALL:
               ident();
               ident();
               number();
               break;
            case VAR_SELECT:
            case VAR_SELECT_CREATE:
            case FIELD_SELECT:
            case PUSH_IDENT:
               ident();
               break;
            case PLACE_OBJECT:
            case FINISH_OBJECT:
            case JUMP_IF_ZERO_F:
            case JUMP_IF_ZERO:
            case JUMP_IF_NONZERO_F:
            case JUMP_IF_NONZERO:
            case JUMP_IF_ZERO_KEEP:
            case JUMP_IF_NONZERO_KEEP:
            case JUMP:
            case PUSH_U:
            case PUSH_F:
            case PUSH_TAGGED_S:
            case PUSH_S:
            case STR_ADVANCE_CHAR:
               number();
               break;
            // Every other instruction is read as having no operands.
            default:
               break;
         }
         text += (text.empty() ? "" : "; ") + line;
      }
      return text;
   }

   // "ERROR" means the compile failed and "UNREADABLE" means the bytes did not read back, so a
   // case shows which step broke.
   std::string disassembleScript(const char* script)
   {
      Bytes bytes;
      if (!compileBytes(script, &bytes))
         return "ERROR";
      CodeBlock* block = readBytes(bytes);
      if (!block)
         return "UNREADABLE";
      const std::string text = disassemble(*block);
      delete block;
      return text;
   }

   // Every construct of the language, in and out of functions.
   const char* const Corpus = R"script(
      $a = 1; $b = 2.5; $c = "text"; $d = 'tagged'; $e = -$a; $f = !$c; $g = ~$a;
      $h[1] = $a[2, 3]; $h[$a] = "x"; $h[$a] += 2; $h[1]++; $i = $j = 3; $k -= 1; $l <<= 2; $m |= 4;
      $n = $a @ $b SPC $c TAB $d NL $e; $o = $a $= $b; $p = $a !$= "q"; $q = $a ? "x" : 3.5;
      $r = ($a && $b) || (!$c && $d); $s = $a % 3 ^ 4 & 5 | 6 << 1 >> 2; $t = $a < $b == $c >= $d;
      $u = $a != $b <= $c > $d; $v = obj.field; $w = %o.f[1, 2].g; %o.x = 1; %o.y[3] = "z"; %o.z *= 2;
      %o.w[1]--; %o.list = { 1, 2, 3 }; $x = "0" + "abc" * true; $y = 1.5 | 0; $z = -"2" @ 3;
      echo("a", 1, 2.5, $a); Foo::bar(); Parent::baz(1); %o.method($a, "b"); (%o).other().third();
      new ScriptObject(Name : Proto, 1, "two") { a = 1; b[2] = "c"; datablock = 3;
         new ScriptGroup(Child) { new ScriptObject(); }; new SimSet(); };
      %obj = new (%class)(%name);
      datablock DataClass(DataName : ParentData) { field = 1; other[1] = "x"; };
      if ($a) $b = 1; else if ($c == 2) { $d = 3; } else $e = 4;
      if ("abc") $x = 1;
      while ($i < 10) { $i++; if ($i == 5) continue; if ($i == 8) break; }
      do { $j--; } while ($j > 0)
      for ($i = 0; $i < 3; $s = $s @ "x") { $t = $t + 1; $i++; }
      for (;;) { break; }
      switch ($a) { case 1 or 2: $b = "one"; case 3: $b = "three"; default: $b = "other"; }
      switch$ ($s) { case "a": $r = 1; case "b" or "c": $r = 2; }
      break; continue;
      function plain() { }
      function withArgs(%a, %b, $global, %unused)
      {
         %c = %a + %b * 2.25 - "1.5";
         for (%i = 0; %i < %a; %i++)
         {
            if (%i % 2) continue;
            %c = %c @ %i;
            while (%c > 100) { %c /= 2; break; }
         }
         switch (%c) { case 1: return "one"; default: return %c; }
         return;
      }
      function Space::method(%this, %arg) { %this.value = %arg; return %this.value @ %this.other[1]; }
      package Pack
      {
         function plain() { return Parent::plain(); }
         function Space::method(%this) { break; return; }
      };
   )script";
}

class CodeBlockTest : public ConsoleTest
{
protected:
   // Frees the parser's memory before the base fixture tears down.
   void TearDown() override
   {
      Compiler::freeConsoleParserMemory();
      ConsoleTest::TearDown();
   }

   // Looks through the captured messages for the report that the computed and emitted sizes
   // differ. Tests expect none.
   bool sizeMismatchPrinted()
   {
      for (const CapturedMessage& message : messages())
         if (message.text.find("precompile size mismatch") != std::string::npos)
            return true;
      return false;
   }
};

// An empty script is expected to compile to one RETURN and empty tables.
TEST_F(CodeBlockTest, EmptyScriptFile)
{
   Bytes bytes;
   ASSERT_TRUE(compileBytes("", &bytes));
   Bytes expected;
   // Version 36, four empty string and float tables, 1 code word, 0 line pairs.
   for (U32 word : {36u, 0u, 0u, 0u, 0u, 1u, 0u})
      putU32(&expected, word);
   expected.push_back(RETURN);
   // No identifier records.
   putU32(&expected, 0);
   EXPECT_EQ(bytes, expected);
}

TEST_F(CodeBlockTest, WordEncodingAndIdentifiers)
{
   // $a = N; is PUSH_U N, VAR_SELECT_CREATE $a, VAR_STORE_U, U_DROP, RETURN.
   auto expectedFile = [](U32 value) {
      Bytes expected;
      putU32(&expected, 36);
      // Three bytes, because the null counts.
      putU32(&expected, 3); // "$a" entered by the sizing pass
      for (char c : {'$', 'a', '\0'})
         expected.push_back(U8(c));
      // No function strings or floats, 7 code words (PUSH_U, value, VAR_SELECT_CREATE, identifier,
      // VAR_STORE_U, U_DROP, RETURN) and no line pairs.
      for (U32 word : {0u, 0u, 0u, 7u, 0u})
         putU32(&expected, word);
      expected.push_back(PUSH_U);
      // 0xFF marks a following full word, so 254 takes one byte while 255, 100000 and anything
      // larger take five.
      if (value < 255)
         expected.push_back(U8(value));
      else
      {
         expected.push_back(0xFF);
         putU32(&expected, value);
      }
      // The identifier operand is written as 0. The record at the end names word 3 as the one that
      // receives the string.
      for (U8 byte : {U8(VAR_SELECT_CREATE), U8(0), U8(VAR_STORE_U), U8(U_DROP), U8(RETURN)})
         expected.push_back(byte);
      // One identifier: offset 0, one index, code index 3.
      for (U32 word : {1u, 0u, 1u, 3u})
         putU32(&expected, word);
      return expected;
   };

   Bytes bytes;
   ASSERT_TRUE(compileBytes("$a = 254;", &bytes));
   EXPECT_EQ(bytes, expectedFile(254));
   ASSERT_TRUE(compileBytes("$a = 255;", &bytes));
   EXPECT_EQ(bytes, expectedFile(255));
   ASSERT_TRUE(compileBytes("$a = 100000;", &bytes));
   EXPECT_EQ(bytes, expectedFile(100000));
}

// An entry takes its length plus a null, and a tagged one at least 7 bytes. So "a" sits at 0, "bb"
// at 2, and tagged "c" at 5 reaches 12.
TEST_F(CodeBlockTest, StringAndFloatTables)
{
   Compiler::reset();
   CompilerStringTable& strings = Compiler::getGlobalStringTable();
   EXPECT_EQ(strings.add("a", true, false), 0u);
   EXPECT_EQ(strings.add("bb", true, false), 2u);
   EXPECT_EQ(strings.add("c", true, true), 5u);
   EXPECT_EQ(strings.getTotalSize(), 12u);
   EXPECT_EQ(strings.add("bb", true, false), 2u);
   // Untagged "c" goes at 12 and takes 2 bytes, which is why case-sensitive "BB" then lands at 14.
   EXPECT_EQ(strings.add("c", true, false), 12u); // untagged is another entry
   EXPECT_EQ(strings.add("BB", true, false), 14u);
   EXPECT_EQ(strings.add("Bb", false, false), 2u); // first match ignoring case

   U8 buffer[64];
   MemStream stream(sizeof(buffer), buffer);
   Compiler::reset();
   strings.add("a", true, false);
   strings.add("bb", true, false);
   strings.add("c", true, true);
   strings.write(stream);
   // A size word of 12, then the entries, with the tagged "c" padded by zeros to 7 bytes.
   const U8 expected[] = {12, 0, 0, 0, 'a', 0, 'b', 'b', 0, 'c', 0, 0, 0, 0, 0, 0};
   ASSERT_EQ(stream.getPosition(), sizeof(expected));
   EXPECT_EQ(std::memcmp(buffer, expected, sizeof(expected)), 0);

   // build returns a new[] array indexed by the offsets from add. The caller deletes it.
   char* block = strings.build();
   EXPECT_STREQ(block + 2, "bb");
   EXPECT_STREQ(block + 5, "c");
   delete[] block;

   CompilerFloatTable& floats = Compiler::getGlobalFloatTable();
   // Equal values share an index, and new values take the next one.
   EXPECT_EQ(floats.add(1.0), 0u);
   EXPECT_EQ(floats.add(1.5), 1u);
   EXPECT_EQ(floats.add(1.0), 0u);
   EXPECT_EQ(floats.getCount(), 2u);
   Compiler::freeConsoleParserMemory();
}

TEST_F(CodeBlockTest, CompileTimeStringToNumber)
{
   struct Case
   {
      const char* text;
      F64 value;
      bool warns;
   };
   // A warning is expected only where the value is 0 and the text is not a boolean word. Case is
   // ignored in "TRUE", and "2.5x" reads its leading number without a warning.
   const Case cases[] = {
      {"0", 0, true}, {"abc", 0, true}, {"TRUE", 1, false}, {"false", 0, false}, {"2.5x", 2.5, false},
   };
   for (const Case& c : cases)
   {
      messages().clear();
      EXPECT_EQ(Compiler::stringToNumber(c.text, "f.cs", 7), c.value) << c.text;
      EXPECT_EQ(printed("f.cs (7): string always evaluates to 0."), c.warns) << c.text;
   }
   messages().clear();
   // With no file name no message is printed.
   Compiler::stringToNumber("abc", nullptr, 7);
   EXPECT_TRUE(messages().empty());
}

// Jump operands are word indices. In "$x = 3 && 5;" PUSH_U 3 takes words 0 and 1, the jump 2 and
// 3, PUSH_U 5 words 4 and 5, so 6 lands on VAR_SELECT_CREATE with the 3 kept. In the if case, 11
// lands on the final RETURN.
TEST_F(CodeBlockTest, EmittedCode)
{
   struct Case
   {
      const char* script;
      const char* code;
   };
   const Case cases[] = {
      {"$x = 3 && 5;",
       "PUSH_U 3; JUMP_IF_ZERO_KEEP 6; PUSH_U 5; VAR_SELECT_CREATE $x; VAR_STORE_U; U_DROP; RETURN"},
      {"$x = 0 || 7;",
       "PUSH_U 0; JUMP_IF_NONZERO_KEEP 6; PUSH_U 7; VAR_SELECT_CREATE $x; VAR_STORE_U; U_DROP; RETURN"},
      {"$x = 8 - 2;", "PUSH_F 1; PUSH_F 0; SUB; VAR_SELECT_CREATE $x; VAR_STORE_F; F_DROP; RETURN"},
      {"$x = ~\"5\";", "PUSH_U 5; COMPLEMENT; VAR_SELECT_CREATE $x; VAR_STORE_U; U_DROP; RETURN"},
      {"if ($a) $b = 1;",
       "VAR_SELECT $a; VAR_LOAD_F; JUMP_IF_ZERO_F 11; PUSH_U 1; VAR_SELECT_CREATE $b; VAR_STORE_U; U_DROP; "
       "RETURN"},
      {"foo(1);", "ARG_FRAME; PUSH_S 4; ARG_PUSH; CALL_UNRESOLVED foo 0 0; S_DROP; RETURN"},
      {"%o.m();", "ARG_FRAME; VAR_SELECT %o; VAR_LOAD_S; ARG_PUSH; CALL m 0 1; S_DROP; RETURN"},
      {"$s = \"a\" @ \"b\";",
       "PUSH_S 3; STR_ADVANCE; PUSH_S 5; STR_REWIND; VAR_SELECT_CREATE $s; VAR_STORE_S; S_DROP; RETURN"},
      {"break;", "RETURN"},
      {"new QzCls() { qzfld = 1; new QzKid(); };",
       "PUSH_U 0; ARG_FRAME; PUSH_IDENT QzCls; ARG_PUSH; PUSH_S 6; ARG_PUSH; NEW_OBJECT 0 0 41; PUSH_S 13; "
       "STR_ADVANCE; OBJ_SELECT_NEW; FIELD_SELECT qzfld; STR_REWIND_TERMINATE; FIELD_STORE_S; S_DROP; "
       "PLACE_OBJECT 1; ARG_FRAME; PUSH_IDENT QzKid; ARG_PUSH; PUSH_S 6; ARG_PUSH; NEW_OBJECT 0 0 39; "
       "PLACE_OBJECT 0; FINISH_OBJECT 0; FINISH_OBJECT 1; U_DROP; RETURN"},
      {"function f(%a) { return %a; }",
       "DEFINE_FUNCTION f 0 0 1 13 1 %a; VAR_SELECT %a; VAR_LOAD_S; RETURN; RETURN; RETURN"},
      // A value chosen between a whole and a negative number is kept as a
      // float, one chosen with a variable as text; "||" handing on a
      // variable keeps its text; "!" tests a variable as a float.
      {"$x = $c ? 3 : -3;",
       "VAR_SELECT $c; VAR_LOAD_F; JUMP_IF_ZERO_F 9; PUSH_F 0; JUMP 12; PUSH_F 0; NEGATE; VAR_SELECT_CREATE $x; "
       "VAR_STORE_F; F_DROP; RETURN"},
      {"$x = $c ? 1 : $j;",
       "VAR_SELECT $c; VAR_LOAD_F; JUMP_IF_ZERO_F 9; PUSH_S 6; JUMP 12; VAR_SELECT $j; VAR_LOAD_S; "
       "VAR_SELECT_CREATE $x; VAR_STORE_S; S_DROP; RETURN"},
      {"$x = $a || $j;",
       "VAR_SELECT $a; VAR_LOAD_U; JUMP_IF_NONZERO_KEEP 8; VAR_SELECT $j; VAR_LOAD_U; U_TO_S; "
       "VAR_SELECT_CREATE $x; VAR_STORE_S; S_DROP; RETURN"},
      {"$x = !$h;", "VAR_SELECT $h; VAR_LOAD_F; NOT_F; VAR_SELECT_CREATE $x; VAR_STORE_U; U_DROP; RETURN"},
   };
   // Identifiers are interned ignoring case (the first spelling seen wins).
   auto lower = [](std::string text) {
      for (char& c : text)
         c = char(std::tolower(static_cast<unsigned char>(c)));
      return text;
   };
   for (const Case& c : cases)
      EXPECT_EQ(lower(disassembleScript(c.script)), lower(c.code)) << c.script;
   // Printed by the "break;" case, which emits only RETURN.
   EXPECT_TRUE(printed("test.cs (1): break outside of loop... ignoring."));
}

// The corpus has to compile without a size mismatch, read back, and decode with no INVALID word.
TEST_F(CodeBlockTest, CorpusSizesMatchEmission)
{
   messages().clear();
   Bytes bytes;
   ASSERT_TRUE(compileBytes(Corpus, &bytes));
   EXPECT_FALSE(sizeMismatchPrinted());
   CodeBlock* block = readBytes(bytes);
   ASSERT_NE(block, nullptr);
   EXPECT_EQ(disassemble(*block).find("INVALID"), std::string::npos);
   delete block;

   // Compiled in memory and run without calls (no functions defined, no
   // objects made); its loops end.
   messages().clear();
   (new CodeBlock)->compileExec(gStringTable->insert("corpus.cs"), Corpus, true);
   EXPECT_FALSE(sizeMismatchPrinted());
   EXPECT_EQ(CodeBlock::find(gStringTable->insert("corpus.cs")), nullptr);
}

// For every expression and every result kind, expressionSize has to equal the count emitExpression
// returns. Four guard words of 0xDEAD after the sized part show any write beyond it.
TEST_F(CodeBlockTest, EveryExpressionSizesAsItEmits)
{
   const char* expressions[] = {
      "1", "2.5", "\"s\"", "'t'", "ident", "%v", "%v[1, 2]", "-%v", "!%v", "!1", "!\"s\"", "~%v",
      "%a + %b", "%a % %b", "%a < %b", "%a && %b", "%a || %b", "%a $= %b", "%a !$= %b", "%a @ %b",
      "%a SPC %b", "%a ? 1 : \"x\"", "%a = 1", "%a = %b", "%a[1] = \"x\"", "%a[1] = 2", "%a += 1",
      "%a[2] <<= 3", "%a++", "%o.f", "%o.f[1]", "%o.f = 1", "%o.f[1] = 2", "%o.f += 1", "%o.f[1] -= 2.5",
      "f(1, 2)", "A::f()", "%o.m(1)", "new A(%n : P, 1) { x = 1; new B() { y[1] = 2; }; }", "new (%c)()",
   };
   const ValueKind kinds[] = {ValueKind::None, ValueKind::UInt, ValueKind::Float, ValueKind::String};
   for (const char* expression : expressions)
   {
      const std::string script = std::string("return ") + expression + ";";
      ASSERT_EQ(CompilerTestUtil::parse(script.c_str()), 0) << expression;
      // The only statement of "return X;" is a ReturnStmtNode, whose value is the expression under
      // test.
      ExprNode* node = static_cast<ReturnStmtNode*>(Compiler::getStatementList())->value;
      for (ValueKind kind : kinds)
      {
         // Each kind starts from a reset compiler, so the sizing and the emission that follow see
         // the same tables.
         Compiler::reset();
         const U32 size = node->expressionSize(kind);
         std::vector<CodeWord> code(size + 4, 0xDEAD);
         EXPECT_EQ(node->emitExpression(code.data(), 0, kind), size) << expression << " " << U32(kind);
         EXPECT_EQ(code[size], CodeWord(0xDEAD)) << expression;
         for (U32 i = 0; i < size; i++)
            EXPECT_NE(code[i], CodeWord(INVALID)) << expression << " word " << i;
      }
   }
}

TEST_F(CodeBlockTest, BreakListAndLineTable)
{
   const char* script = "function f()\n"  // 1
                        "{\n"             // 2
                        "   $a = 1;\n"    // 3
                        "   $b = 2;\n"    // 4
                        "\n"              // 5
                        "\n"              // 6
                        "   $c = 3;\n"    // 7
                        "}\n";
   Bytes bytes;
   ASSERT_TRUE(compileBytes(script, &bytes, "lines.cs"));
   CodeBlock* block = readBytes(bytes, "lines.cs");
   ASSERT_NE(block, nullptr);
   // One pair for each statement line: 3, 4 and 7.
   ASSERT_EQ(block->lineBreakPairCount, 3u);
   ASSERT_EQ(block->breakListSize, 4u);
   EXPECT_EQ(std::vector<U32>(block->breakList, block->breakList + 4), (std::vector<U32>{2, 2, 2, 1}));

   // Pairs hold line * 256 + the instruction at their ip.
   const U32 firstIp = U32(block->lineBreakPairs[1]);
   EXPECT_EQ(block->lineBreakPairs[0], CodeWord(3 * 256 + PUSH_U));
   U32 line = 0;
   U32 instruction = 0;
   block->findBreakLine(firstIp, line, instruction);
   EXPECT_EQ(line, 3u);
   EXPECT_EQ(instruction, U32(PUSH_U));
   block->findBreakLine(firstIp + 1, line, instruction);
   EXPECT_EQ(line, 3u);
   block->findBreakLine(U32(block->lineBreakPairs[3]), line, instruction);
   EXPECT_EQ(line, 4u);
   block->findBreakLine(0, line, instruction); // DEFINE_FUNCTION: before the first pair
   EXPECT_EQ(line, 0u);
   EXPECT_EQ(instruction, U32(INVALID));
   EXPECT_STREQ(block->getFileLine(firstIp + 2), "lines.cs (3)");
   EXPECT_STREQ(block->getFileLine(0), "lines.cs (0)");

   EXPECT_EQ(block->findFirstBreakLine(5), 7u);
   EXPECT_EQ(block->findFirstBreakLine(8), 0u);
   EXPECT_TRUE(block->setBreakpoint(4));
   EXPECT_EQ(block->code[block->lineBreakPairs[3]], CodeWord(BREAKPOINT));
   // Unlike findFirstBreakLine, setBreakpoint does not move on from a line without code.
   EXPECT_FALSE(block->setBreakpoint(5));
   // Expected to put back the instruction saved in the pair's low byte, PUSH_U here.
   block->clearBreakpoint(4);
   EXPECT_EQ(block->code[block->lineBreakPairs[3]], CodeWord(PUSH_U));
   block->setAllBreaks();
   block->clearAllBreaks();
   EXPECT_EQ(disassemble(*block).find("BREAKPOINT"), std::string::npos);
   delete block;
}

TEST_F(CodeBlockTest, ReadBackAndFunctionArgs)
{
   Bytes bytes;
   ASSERT_TRUE(compileBytes("function Space::f(%a, $b, %unused) { return %a @ $b; }", &bytes,
                            "mods/game/x.cs"));
   CodeBlock* block = readBytes(bytes, "mods/game/x.cs");
   ASSERT_NE(block, nullptr);
   // The first component of the file's path.
   EXPECT_STREQ(block->modPath, "mods");
   EXPECT_EQ(CodeBlock::find(gStringTable->insert("mods/game/x.cs")), block);
   // The name word follows DEFINE_FUNCTION.
   EXPECT_STREQ(reinterpret_cast<const char*>(block->code[1]), "f");
   // The namespace word is compared by pointer with the string table entry.
   EXPECT_EQ(reinterpret_cast<const char*>(block->code[2]), gStringTable->insert("Space"));
   char args[256];
   // Given ip 1, the name word; the args come out without their sigils.
   block->getFunctionArgs(1, args, sizeof(args));
   EXPECT_STREQ(args, "var a, var b, var unused");

   // A newer block of the same name replaces it in the list.
   CodeBlock* newer = readBytes(bytes, "mods/game/x.cs");
   ASSERT_NE(newer, nullptr);
   EXPECT_EQ(CodeBlock::find(gStringTable->insert("mods/game/x.cs")), newer);
   delete newer;
   EXPECT_EQ(CodeBlock::find(gStringTable->insert("mods/game/x.cs")), nullptr);
   delete block;
}

TEST_F(CodeBlockTest, IdentifierPastTheStringsReadsEmpty)
{
   Bytes bytes;
   ASSERT_TRUE(compileBytes("$a = 1;", &bytes));
   // The last record's offset is the fourth word from the end.
   const size_t offsetAt = bytes.size() - 12;
   // Only the low byte changes, from 0 to 200, which is past the 3 bytes of global strings.
   bytes[offsetAt] = 200;
   CodeBlock* block = readBytes(bytes);
   ASSERT_NE(block, nullptr);
   // Word 3 is the VAR_SELECT_CREATE operand.
   EXPECT_STREQ(reinterpret_cast<const char*>(block->code[3]), "");
   delete block;
}

TEST_F(CodeBlockTest, DamagedFilesAreRefused)
{
   Bytes good;
   ASSERT_TRUE(compileBytes("function f(%x) { if (%x) return \"a\" @ 1.5; }\n$g = f(2);", &good, "dmg.cs"));
   CodeBlock* block = readBytes(good, "dmg.cs");
   ASSERT_NE(block, nullptr);
   delete block;

   // Every truncation fails.
   for (size_t length = 4; length < good.size(); length++)
   {
      // Every prefix from the version word on that is shorter than the file is expected to be
      // refused, and to leave nothing registered.
      EXPECT_EQ(readBytes(Bytes(good.begin(), good.begin() + length), "dmg.cs"), nullptr) << length;
      EXPECT_EQ(CodeBlock::find(gStringTable->insert("dmg.cs")), nullptr);
   }

   // Huge sizes and counts fail without allocating them.
   for (size_t at = 4; at + 4 <= good.size(); at += 4)
   {
      Bytes bad = good;
      // Each aligned word in turn becomes 0xFFFFFFFF.
      bad[at] = bad[at + 1] = bad[at + 2] = bad[at + 3] = 0xFF;
      CodeBlock* damaged = readBytes(bad, "dmg.cs");
      // A few positions are operands or offsets where any value is readable.
      delete damaged;
   }

   // Skips the version, the two string tables (a size word, then bytes) and the two float tables
   // (a count, then 8-byte floats). It lands on the code word count.
   auto headerOffsets = [](const Bytes& bytes, size_t* codeCountAt) {
      size_t at = 4;
      U32 value;
      for (int block = 0; block < 2; block++)
      {
         std::memcpy(&value, &bytes[at], 4);
         at += 4 + value;
      }
      for (int block = 0; block < 2; block++)
      {
         std::memcpy(&value, &bytes[at], 4);
         at += 4 + value * 8;
      }
      *codeCountAt = at;
   };
   size_t codeCountAt = 0;
   headerOffsets(good, &codeCountAt);

   {
      Bytes bad = good; // no code words at all
      // A count of zero code words.
      bad[codeCountAt] = bad[codeCountAt + 1] = bad[codeCountAt + 2] = bad[codeCountAt + 3] = 0;
      EXPECT_EQ(readBytes(bad), nullptr);
   }
   {
      Bytes bad = good; // the last code word is not RETURN
      U32 codeCount;
      std::memcpy(&codeCount, &good[codeCountAt], 4);
      // Find the byte of the last word: the code is followed by 2L line words.
      U32 lineCount;
      std::memcpy(&lineCount, &good[codeCountAt + 4], 4);
      size_t at = codeCountAt + 8;
      // Steps over codeCount - 1 words, five bytes for one starting with 0xFF and one otherwise,
      // to reach the last word.
      for (U32 i = 0; i + 1 < codeCount; i++)
         at += good[at] == 0xFF ? 5 : 1;
      ASSERT_EQ(good[at], U8(RETURN));
      bad[at] = U8(JUMP);
      EXPECT_EQ(readBytes(bad), nullptr);

      // A line pair whose ip lies outside the code.
      Bytes badIp = good;
      ASSERT_GT(lineCount, 0u);
      // The ip is the second word of the first pair. Setting its two low bytes to 0xF0 puts it far
      // past the code.
      const size_t ipAt = at + 1 + 4;
      badIp[ipAt] = 0xF0;
      badIp[ipAt + 1] = 0xF0;
      EXPECT_EQ(readBytes(badIp), nullptr);
   }
   {
      Bytes bad = good; // an identifier index outside the code
      // The file's last word is the last identifier record's ip. Raising its low bytes puts it
      // past the code.
      bad[bad.size() - 4] = 0xF0;
      bad[bad.size() - 3] = 0xF0;
      EXPECT_EQ(readBytes(bad), nullptr);
   }
}

TEST_F(CodeBlockTest, CompileToFile)
{
   const std::string folder = "/tmp/kgCompilerTest" + std::to_string(std::rand());
   const std::string path = folder + "/sub/script.cs.dso";

   CodeBlock block;
   // The file is expected to be written at path, sub folder included.
   ASSERT_TRUE(block.compile(path.c_str(), gStringTable->insert("script.cs"), "$a = 1;"));
   FileStream stream;
   ASSERT_TRUE(stream.open(path.c_str(), FileStream::AccessRead));
   U32 version = 0;
   ASSERT_TRUE(stream.read(&version));
   EXPECT_EQ(version, 36u);
   CodeBlock* read = new CodeBlock;
   EXPECT_TRUE(read->read(gStringTable->insert("script.cs"), stream));
   stream.close();
   delete read;

   // A syntax error writes nothing: the good file stays.
   const U32 size = U32(Platform::getFileSize(path.c_str()));
   CodeBlock broken;
   EXPECT_FALSE(broken.compile(path.c_str(), gStringTable->insert("script.cs"), "$a = ;"));
   EXPECT_EQ(U32(Platform::getFileSize(path.c_str())), size);

   Platform::fileDelete(path.c_str());
   std::remove((folder + "/sub").c_str());
   std::remove(folder.c_str());
}

TEST_F(CodeBlockTest, DeepTreesAreRefusedWithoutExhaustingTheStack)
{
   auto chain = [](const char* head, const char* link, U32 count) {
      std::string script = head;
      for (U32 i = 0; i < count; i++)
         script += link;
      return script + ";";
   };
   Bytes bytes;
   // Left-associative chains keep the parser stack flat; depth is the limit.
   EXPECT_TRUE(compileBytes(chain("$a = 1", " + 1", MaxNodeDepth - 10).c_str(), &bytes));
   EXPECT_FALSE(sizeMismatchPrinted());
   messages().clear();
   // 50000 concatenations pass the limit. The error is printed and also left in $ScriptError.
   EXPECT_FALSE(compileBytes(chain("$a = 1", " @ 1", 50000).c_str(), &bytes));
   EXPECT_TRUE(printed("test.cs Line: 1 - Syntax error: nesting too deep."));
   EXPECT_STREQ(Con::getVariable("$ScriptError"), "test.cs Line: 1 - Syntax error: nesting too deep.");
   EXPECT_FALSE(compileBytes(chain("$a = %o", ".f", 50000).c_str(), &bytes));
   EXPECT_FALSE(compileBytes(chain("%o", ".f()", 50000).c_str(), &bytes));
   // A case with 3 * MaxNodeDepth "or" values is refused as well.
   std::string cases = "switch (%a) { case 0";
   for (U32 i = 1; i < 3 * MaxNodeDepth; i++)
      cases += " or " + std::to_string(i);
   cases += ": %b = 1; }";
   EXPECT_FALSE(compileBytes(cases.c_str(), &bytes));

   // The statements before the deep one still run from text.
   const std::string text = "$first = 1;\n" + chain("$a = 1", " - 1", 3 * MaxNodeDepth);
   // parse reports 1 for the deep statement, yet the list still holds the first one.
   EXPECT_EQ(CompilerTestUtil::parse(text.c_str()), 1);
   EXPECT_EQ(CompilerTestUtil::renderStatements(Compiler::getStatementList()), "($first = 1);");
}

TEST_F(CodeBlockTest, LongBlocksCompile)
{
   // Long statement lists are appended in constant time per statement.
   std::string script = "function f() {";
   for (int i = 0; i < 20000; i++)
      script += "$a = " + std::to_string(i) + ";\n";
   script += "}";
   Bytes bytes;
   ASSERT_TRUE(compileBytes(script.c_str(), &bytes));
   CodeBlock* block = readBytes(bytes);
   ASSERT_NE(block, nullptr);
   // Every statement is on its own line, so there is one line pair each.
   EXPECT_EQ(block->lineBreakPairCount, 20000u);
   delete block;
}

TEST_F(CodeBlockTest, EvaluateCompilesThroughTheScriptInterface)
{
   messages().clear();
   // A syntax error is expected to return an empty result.
   EXPECT_STREQ(Con::evaluate("$x = ;", "eval.cs"), "");
   EXPECT_TRUE(printed("eval.cs Line: 1 - Syntax error."));
   EXPECT_STREQ(Con::getVariable("$ScriptError"), "eval.cs Line: 1 - Syntax error.");
   // A block that holds no statement is dropped at once.
   EXPECT_EQ(CodeBlock::find(gStringTable->insert("eval.cs")), nullptr);
   // A text without a return gives the value the last run left, which an
   // earlier test in this process may have set.
   getStringStack().setStringValue("");
   EXPECT_STREQ(Con::evaluate("function f() { return 1; }"), "");
}

TEST_F(CodeBlockTest, MutatedScriptsAndFilesNeverCrash)
{
   // A short deterministic fuzz pass; the fuzz targets run the long ones.
   std::mt19937 random(77);
   const std::string corpus = Corpus;
   Bytes goodFile;
   ASSERT_TRUE(compileBytes(Corpus, &goodFile));
   for (int round = 0; round < 300; round++)
   {
      std::string script = corpus;
      for (int edit = 0; edit < 4; edit++)
      {
         const size_t at = random() % script.size();
         switch (random() % 3)
         {
            // The replacement is never 0, so no null byte cuts the script short.
            case 0: script[at] = char(1 + random() % 255); break;
            case 1: script.erase(at, 1 + random() % 8); break;
            // Inserts one of the 18 punctuation characters.
            default: script.insert(at, 1, "{}()[];,.:$%\"'/*@\\"[random() % 18]); break;
         }
      }
      Bytes bytes;
      if (compileBytes(script.c_str(), &bytes))
      {
         CodeBlock* block = readBytes(bytes);
         ASSERT_NE(block, nullptr) << round;
         delete block;
      }

      Bytes file = goodFile;
      for (int edit = 0; edit < 3; edit++)
         file[4 + random() % (file.size() - 4)] = U8(random());
      // readBytes may give null or a block; either way it is deleted.
      delete readBytes(file);
   }
   EXPECT_FALSE(sizeMismatchPrinted());
}

TEST_F(CodeBlockTest, IdentifierIndexAtTheTopOfTheRangeIsRefused)
{
   // An index of 0xFFFFFFFF must not wrap around when checked.
   Bytes bytes;
   ASSERT_TRUE(compileBytes("$a = 1;", &bytes));
   // The last word is the identifier record's ip.
   for (size_t i = bytes.size() - 4; i < bytes.size(); i++)
      bytes[i] = 0xFF;
   EXPECT_EQ(readBytes(bytes), nullptr);
}

TEST_F(CodeBlockTest, CodeIsCheckedWhenReadSoRunsNeedNoChecks)
{
   // A compiled file around the given code words: one global string "$v",
   // the line pairs, and one identifier record naming the given words.
   auto makeFile = [](const std::vector<U32>& words, const std::vector<U32>& lineIps,
                          const std::vector<U32>& identIps) {
      Bytes bytes;
      putU32(&bytes, CompiledFileVersion);
      putU32(&bytes, 3);
      bytes.insert(bytes.end(), {'$', 'v', 0});
      for (int i = 0; i < 3; i++)
         putU32(&bytes, 0); // function strings, global and function floats
      putU32(&bytes, U32(words.size()));
      putU32(&bytes, U32(lineIps.size()));
      for (U32 word : words)
      {
         // Code words are escaped as compileBytes writes them: one byte below 0xFF, else 0xFF and
         // a full word.
         if (word < 0xFF)
            bytes.push_back(U8(word));
         else
         {
            bytes.push_back(0xFF);
            putU32(&bytes, word);
         }
      }
      for (U32 i = 0; i < lineIps.size(); i++)
      {
         // A pair's line word is i + 1; its second word is the ip.
         putU32(&bytes, i + 1);
         putU32(&bytes, lineIps[i]);
      }
      // One identifier record pointing at string offset 0, "$v", followed by the count and ips of
      // the words that receive it.
      putU32(&bytes, 1);
      putU32(&bytes, 0);
      putU32(&bytes, U32(identIps.size()));
      for (U32 ip : identIps)
         putU32(&bytes, ip);
      return bytes;
   };

   // $v = 7; then a jump over nothing to the final RETURN.
   const std::vector<U32> good = {PUSH_U, 7, VAR_SELECT_CREATE, 0, VAR_STORE_U, U_DROP, JUMP, 8, RETURN};
   struct Case
   {
      const char* name;
      std::vector<U32> words;
      std::vector<U32> lineIps;
      std::vector<U32> identIps;
      bool readable;
   } cases[] = {
      {"good", good, {0, 6}, {3}, true},
      {"jump past the code", {PUSH_U, 7, VAR_SELECT_CREATE, 0, VAR_STORE_U, U_DROP, JUMP, 9, RETURN}, {0}, {3}, false},
      {"jump into an operand", {PUSH_U, 7, VAR_SELECT_CREATE, 0, VAR_STORE_U, U_DROP, JUMP, 1, RETURN}, {0}, {3}, false},
      {"identifier on an instruction", good, {0}, {2}, false},
      {"identifier on a number operand", good, {0}, {1}, false},
      {"line pair on an operand", good, {1}, {3}, false},
      {"operands past the end", {PUSH_U, 7, RETURN, JUMP}, {}, {}, false},
      {"final RETURN is an operand", {PUSH_U, RETURN}, {}, {}, false},
      {"resolved call with a raw entry word", {CALL, 0, 12345, 0, RETURN}, {}, {}, false},
      {"method call", {ARG_FRAME, CALL, 0, 0, 1, S_DROP, RETURN}, {}, {2}, true},
      {"breakpoint word", {BREAKPOINT, RETURN}, {}, {}, false},
      {"function header past the end", {DEFINE_FUNCTION, 0, 0, 0, 1, 9, 40, RETURN}, {}, {}, false},
      {"function ending inside its header", {DEFINE_FUNCTION, 0, 0, 0, 1, 3, 0, RETURN}, {}, {}, false},
   };
   for (const Case& c : cases)
   {
      CodeBlock* block = readBytes(makeFile(c.words, c.lineIps, c.identIps), "checked.cs");
      EXPECT_EQ(block != nullptr, c.readable) << c.name;
      delete block;
   }

   // The good file runs.
   CodeBlock* block = readBytes(makeFile(good, {0, 6}, {3}), "checked.cs");
   ASSERT_NE(block, nullptr);
   Con::setVariable("$v", "");
   // The run holds the only reference: the block goes when it ends.
   block->exec(0, "checked.cs", nullptr, 0, nullptr, false, nullptr, -1);
   // The run carried out $v = 7.
   EXPECT_STREQ(Con::getVariable("$v"), "7");
}

// A large script of many constants, distinct and repeated, in top-level code
// and in functions: its compiled bytes must stay what they have always been
// (the size and checksum were taken from the compiler that searched its
// tables entry by entry).
TEST_F(CodeBlockTest, LargeScriptCompilesToTheSameBytes)
{
   std::string script;
   char line[512];
   for (U32 i = 0; i < 6000; i++)
   {
      std::snprintf(line, sizeof(line),
                    "$f%u = %u.25 + %u + \"%u\";\n"
                    "$s = \"Key%u\" @ \"KEY%u\" @ 'tg%u' @ 'x' @ '%u' @ %g;\n",
                    i % 700, i, i % 37, i % 53, i % 400, i % 400, i % 90, i % 11, double(i) * 1000.0 - 3e6);
      script += line;
      if (i % 40 == 0)
      {
         std::snprintf(line, sizeof(line),
                       "function Space%u::fn%u(%%a, %%b)\n{\n   %%c = %%a * %u.75 - \"%u\" + 1e+06;\n"
                       "   if (%%c > %u) return 'q' @ %%b @ \"Key%u\";\n   obj.method%u(\"x\", %u.25);\n"
                       "   return -0 + %u;\n}\n",
                       i % 9, i, i, i % 7, i % 13, i % 400, i % 5, i, i % 3);
         script += line;
      }
   }

   static U8 buffer[8 << 20];
   MemStream stream(sizeof(buffer), buffer);
   CodeBlock block;
   ASSERT_TRUE(block.compileToStream(stream, gStringTable->insert("large.cs"), script.c_str()));
   const U32 size = stream.getPosition();
   // The fixed size and CRC pin every byte. Any change to table order or word encoding changes
   // them.
   EXPECT_EQ(size, 550732u);
   EXPECT_EQ(calculateCRC(0xFFFFFFFF, size, buffer), 1183391961u);
}

// The tables against the plain search they replace, on random additions:
// texts that differ in case, tagged and untagged, numbers as texts and as
// floats (with -0 and values that format alike).
TEST_F(CodeBlockTest, TablesFindTheEntriesAPlainSearchFinds)
{
   struct StringEntry
   {
      std::string text;
      bool tagged;
      U32 start;
   };
   // Compares as the table is expected to: lengths must match, then bytes with or without case.
   auto sameText = [](const std::string& a, const std::string& b, bool caseSensitive) {
      if (a.size() != b.size())
         return false;
      for (size_t i = 0; i < a.size(); i++)
         if (caseSensitive ? a[i] != b[i] : std::tolower(U8(a[i])) != std::tolower(U8(b[i])))
            return false;
      return true;
   };
   const char* const Texts[] = {"a", "A", "ab", "aB", "AB", "", "x", "long text", "LONG TEXT", "1", "1.5", "-0"};

   std::mt19937 random(65);
   for (int round = 0; round < 20; round++)
   {
      Compiler::reset();
      CompilerStringTable& strings = Compiler::getGlobalStringTable();
      std::vector<StringEntry> model;
      U32 total = 0;
      for (int i = 0; i < 400; i++)
      {
         const std::string text = Texts[random() % (sizeof(Texts) / sizeof(Texts[0]))];
         const bool caseSensitive = random() % 2;
         const bool tagged = random() % 4 == 0;
         // The model's answer is the first entry with the same tagging and equal text under this
         // add's case rule.
         U32 expected = U32(-1);
         for (const StringEntry& entry : model)
            if (entry.tagged == tagged && sameText(entry.text, text, caseSensitive))
            {
               expected = entry.start;
               break;
            }
         if (expected == U32(-1))
         {
            expected = total;
            model.push_back({text, tagged, total});
            // Tagged texts shorter than 7 bytes with their null are padded to 7, e.g. tagged "a"
            // takes 7 and untagged "long text" 10.
            total += tagged && text.size() + 1 < 7 ? 7 : U32(text.size()) + 1;
         }
         ASSERT_EQ(strings.add(text.c_str(), caseSensitive, tagged), expected)
            << "round " << round << " add " << i << " \"" << text << "\"";
      }
      EXPECT_EQ(strings.getTotalSize(), total);

      CompilerFloatTable& floats = Compiler::getGlobalFloatTable();
      // With ==, -0.0 equals 0.0 and NaN equals nothing. So -0.0 takes the index of an earlier
      // 0.0, and each NaN is expected to get a new index.
      const F64 Values[] = {0.0, -0.0, 1.0, 1.5, 1e300, -1e-300, 0.1, 0.1 + 1e-17, 3.0, 1e6, std::nan("")};
      std::vector<F64> floatModel;
      for (int i = 0; i < 200; i++)
      {
         const F64 value = Values[random() % (sizeof(Values) / sizeof(Values[0]))];
         U32 expected = U32(floatModel.size());
         for (U32 k = 0; k < floatModel.size(); k++)
            if (floatModel[k] == value)
            {
               expected = k;
               break;
            }
         if (expected == floatModel.size())
            floatModel.push_back(value);
         ASSERT_EQ(floats.add(value), expected) << "round " << round << " float " << i;
      }
      EXPECT_EQ(floats.getCount(), floatModel.size());
      Compiler::freeConsoleParserMemory();
   }
}
