// The main grammar's scanner: longest match, rule order on ties, token
// values and line counting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/compiler.h"
#include "console/scriptScanner.h"
#include "consoleTestFixture.h"

#include "console/scriptGrammarParser.h"

// The scanner's entry point: each call returns the next token code and fills the value union. A
// code of zero or below ends the scan in the helper below.
int CSlex(CSSTYPE* value);

namespace
{
   // Tokens of text as "KIND" or "KIND:value", separated by spaces.
   std::string scan(const char* text)
   {
      // Points the scanner at the new text, so each call scans its text from the first character
      // on, whatever an earlier call left behind.
      CSsetScanBuffer(text, "scan.cs");
      std::string result;
      for (;;)
      {
         CSSTYPE value;
         const int token = CSlex(&value);
         // The result is every token scanned so far, each followed by a space, then "END" for a
         // zero code or "STOP" for a negative one. For example, "1." gives "INT:1 . END".
         if (token <= 0)
            return result + (token < 0 ? "STOP" : "END");
         std::string item;
         switch (token)
         {
            case tokINTEGER: item = "INT:" + std::to_string(value.i); break;
            // std::to_string prints six decimals, and only the first four characters are kept. So
            // 1.2 becomes "1.200000" and then "1.20", 1000 becomes "1000", and 2147483648 becomes
            // "2147".
            case tokFLOAT: item = "FLOAT:" + std::to_string(value.f).substr(0, 4); break;
            case tokIDENT: item = std::string("ID:") + value.s; break;
            case tokVAR: item = std::string("VAR:") + value.s; break;
            case tokSTRING: item = std::string("STR:") + value.str; break;
            case tokTAGGEDSTRING: item = std::string("TAG:") + value.str; break;
            // Concatenation tokens carry a number in the integer member. The cases show NL as 10,
            // TAB as 9, SPC as 32 and @ as 0.
            case tokCONCAT: item = "CAT:" + std::to_string(value.i); break;
            case tokILLEGAL: item = "ILLEGAL"; break;
            case tokSWITCH: item = "switch"; break;
            case tokSWITCHSTR: item = "switch$"; break;
            case tokIF: item = "if"; break;
            case tokNAMESPACE: item = "namespace"; break;
            case tokSTRNE: item = "!$="; break;
            case tokSTREQ: item = "$="; break;
            case tokSHLASN: item = "<<="; break;
            case tokSHL: item = "<<"; break;
            case tokCOLONCOLON: item = "::"; break;
            case tokMINUSMINUS: item = "--"; break;
            case tokMINUSASN: item = "-="; break;
            case tokMODASN: item = "%="; break;
            default:
               // A single-character token is its own character code, so it prints as that
               // character. Any other code without a name above prints as "T" followed by its
               // number.
               item = token < 256 ? std::string(1, char(token)) : "T" + std::to_string(token);
               break;
         }
         result += item + " ";
      }
   }

   struct ScanCase
   {
      const char* text;
      const char* tokens;
   };
}

class ScannerTest : public ConsoleTest
{
protected:
   void TearDown() override
   {
      Compiler::freeConsoleParserMemory();
      ConsoleTest::TearDown();
   }
};

TEST_F(ScannerTest, LongestMatchAndRuleOrder)
{
   // Each case holds a text and its expected token string. Some outcomes worth noting: "1.2.3" is
   // the float 1.2, then '.', then the integer 3. "0x" is INT:0 followed by ID:x. "0xFFFFFFFF"
   // keeps its bits as -1. The decimal 2147483648, one past the signed maximum, becomes a float.
   const ScanCase cases[] = {
      {"switch$ switch $ switch$a", "switch$ switch ILLEGAL switch$ ID:a END"},
      {"1.", "INT:1 . END"},
      {".5", ". INT:5 END"},
      {"1.2.3", "FLOAT:1.20 . INT:3 END"},
      {"0.5f", "FLOAT:0.50 ID:f END"},
      {"1e3 1e 2E-1", "FLOAT:1000 INT:1 ID:e FLOAT:0.20 END"},
      {"0x1F 0X10 0x 010", "INT:31 INT:16 INT:0 ID:x INT:10 END"},
      {"0xFFFFFFFF 2147483647 2147483648", "INT:-1 INT:2147483647 FLOAT:2147 END"},
      {"$a:b $a::b::c $a: %x_1", "VAR:$a:b VAR:$a::b::c VAR:$a : VAR:%x_1 END"},
      {"aq::bq", "ID:aq :: ID:bq END"},
      {"$1a %12_x %12 $", "ILLEGAL ILLEGAL % INT:12 ILLEGAL END"},
      {"True IF true false namespace if", "ID:True ID:IF INT:1 INT:0 namespace if END"},
      {"NL TAB SPC @ NLx", "CAT:10 CAT:9 CAT:32 CAT:0 ID:NLx END"},
      {"!$= !$a $= <<= << %= --x -= -", "!$= ! VAR:$a $= <<= << %= -- ID:x -= - END"},
      {"\"a\\\"b\" 'c\\x41'", "STR:a\"b TAG:cA END"},
      {"\"open", "ILLEGAL ID:open END"},
      {"\xC3\xA9 # `", "ILLEGAL ILLEGAL ILLEGAL ILLEGAL END"},
      {"aq // comment\nbq /* x\n*/ cq", "ID:aq ID:bq ID:cq END"},
      {"\"\\cz\" a", "STOP"},
   };
   // The text is streamed after a failure, so each failing case names itself.
   for (const ScanCase& c : cases)
      EXPECT_EQ(scan(c.text), c.tokens) << c.text;
}

// A decimal literal that does not fit the signed 32-bit integer is a float:
// wrapped, a large negative number would print positive.
TEST_F(ScannerTest, DecimalLiteralsBeyondIntegersAreFloats)
{
   struct Case
   {
      const char* name;
      const char* expression;
      const char* value;
   };
   const Case cases[] = {
      {"largest integer", "2147483647", "2147483647"},
      {"bitwise operators keep integers", "2147483647 | 0", "2147483647"},
      {"one past the largest", "2147483648", "2.14748e+09"},
      {"negated past the largest", "-3000000000", "-3e+09"},
      {"subtracted from zero", "0 - 2147483648", "-2.14748e+09"},
      {"far too many digits", "123456789012345678901234567890", "1.23457e+29"},
      {"leading zeros still fit", "000000000000012", "12"},
      {"hexadecimal keeps its bits", "0xFFFFFFFF", "-1"},
   };
   for (const Case& c : cases)
   {
      // Wrapping the expression in a return statement makes Con::evaluate give back its value as
      // text. As the cases expect, floats come back with six significant digits, for example
      // 2147483648 as "2.14748e+09".
      const std::string script = std::string("return ") + c.expression + ";";
      EXPECT_STREQ(Con::evaluate(script.c_str()), c.value) << c.name;
   }
}

TEST_F(ScannerTest, LinesAndKeywordValues)
{
   CSsetScanBuffer("if\r\n\n/* one\ntwo */ if // x\n\vif", nullptr);
   const S32 expectedLines[] = {1, 4, 5};
   for (S32 expected : expectedLines)
   {
      CSSTYPE value;
      ASSERT_EQ(CSlex(&value), tokIF);
      EXPECT_EQ(value.i, expected); // a keyword's value is its line
      // The scanner's current line is the line of the token just returned.
      EXPECT_EQ(CSgetCurrentLine(), expected);
   }
   EXPECT_EQ(CSgetCurrentFile(), nullptr);
   // A new buffer sets the line back to 1 and replaces the file name.
   CSsetScanBuffer("x", "again.cs");
   EXPECT_EQ(CSgetCurrentLine(), 1);
   EXPECT_STREQ(CSgetCurrentFile(), "again.cs");
}

TEST_F(ScannerTest, LongTokensNeedNoBuffer)
{
   // Tokens far beyond any fixed scan buffer are scanned whole.
   const std::string text(200000, 'q');
   // The script is a 200000-character string literal, then a variable named by the same 200000
   // letters.
   const std::string script = "$v = \"" + text + "\"; $" + text + " = 1;";
   CSsetScanBuffer(script.c_str(), "long.cs");
   CSSTYPE value;
   EXPECT_EQ(CSlex(&value), tokVAR);
   EXPECT_EQ(CSlex(&value), '=');
   ASSERT_EQ(CSlex(&value), tokSTRING);
   EXPECT_EQ(std::string(value.str), text);
   EXPECT_EQ(CSlex(&value), ';');
   ASSERT_EQ(CSlex(&value), tokVAR);
   // The variable token's text keeps its leading '$', so it is one longer than the letters.
   EXPECT_EQ(std::string(value.s).size(), text.size() + 1);
}
