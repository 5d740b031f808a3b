// Escape sequences of script strings: collapsing escapes into bytes and
// expanding bytes into escapes.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/console.h"

namespace
{
   // Con::collapseEscape rewrites its argument in place, so the text is copied into a writable,
   // NUL-terminated buffer first. The result is read back only up to the first NUL. The return
   // value tells whether every escape was accepted.
   bool collapse(const std::string& text, std::string* result)
   {
      std::vector<char> buffer(text.begin(), text.end());
      buffer.push_back(0);
      const bool ok = Con::collapseEscape(buffer.data());
      *result = buffer.data();
      return ok;
   }

   std::string expand(const std::string& text)
   {
      // The buffer has room for four output bytes per input byte plus the terminator, e.g. byte
      // 0x1F becomes "\x1F". The 'Z' filler makes a missing terminator or a write past the end
      // show up in the result.
      std::vector<char> buffer(text.size() * 4 + 1, 'Z');
      Con::expandEscape(buffer.data(), text.c_str());
      return buffer.data();
   }
}

TEST(EscapeTest, CollapseCases)
{
   struct Case
   {
      const char* name;
      std::string source;
      std::string expected;
   };
   // Colour digits do not map to consecutive bytes: per the cases, \c7, \c8 and \c9 give 0x0B,
   // 0x0C and 0x0E. \c0 at the very start of the text gives the two bytes 0x02 0x01, while inside
   // the text it gives 0x01 alone.
   const Case cases[] = {
      {"hex byte", "a\\x41b", "aAb"},
      {"hex lower case", "\\x4a\\x4A", "JJ"},
      {"colour digit", "\\c5", "\x06"},
      {"colour digits skip 8 9 10 13", "x\\c7\\c8\\c9", "x\x0B\x0C\x0E"},
      {"colour reset push pop", "\\cr\\cp\\co", "\x0F\x10\x11"},
      {"leading c0 is not a tag marker", "\\c0ab", std::string("\x02\x01", 2) + "ab"},
      {"inner c0", "x\\c0", "x\x01"},
      {"control letters", "\\n\\r\\t", "\n\r\t"},
      {"quotes and backslash", "\\\"\\'\\\\", "\"'\\"},
      {"other characters stand for themselves", "\\q\\%", "q%"},
      {"no escapes", "plain text", "plain text"},
   };
   for (const Case& c : cases)
   {
      std::string result;
      EXPECT_TRUE(collapse(c.source, &result)) << c.name;
      EXPECT_EQ(result, c.expected) << c.name;
   }
}

TEST(EscapeTest, CollapseRejectsMalformedEscapes)
{
   // Only the return value is checked here, since the buffer's content after a refused escape is
   // not part of the rule.
   const char* cases[] = {
      "\\x4",       // one digit at the end
      "ab\\x",      // no digit
      "\\xg1",      // not hexadecimal
      "\\x1g",      // second digit not hexadecimal
      "\\cz",       // unknown colour code
      "\\c",        // nothing after \c
      "trailing\\", // a backslash escaping nothing
   };
   for (const char* source : cases)
   {
      std::string result;
      EXPECT_FALSE(collapse(source, &result)) << source;
   }
}

TEST(EscapeTest, ExpandCases)
{
   struct Case
   {
      const char* name;
      std::string source;
      std::string expected;
   };
   // Expansion is the reverse mapping. Byte 14 goes back to \c9, but bytes 0x10 and 0x11, which
   // \cp and \co produce, come out in hexadecimal form. Bytes of 0x80 and above are copied
   // unchanged.
   const Case cases[] = {
      {"tab quote byte 16", "\t\"\x10", "\\t\\\"\\x10"},
      {"byte 14 is c9", "\x0E", "\\c9"},
      {"colour bytes", "\x01\x07\x0B\x0C\x0F", "\\c0\\c6\\c7\\c8\\cr"},
      {"push and pop use hex", "\x10\x11", "\\x10\\x11"},
      {"other control bytes", "\x08\x1F", "\\x08\\x1F"},
      {"line ends", "\n\r", "\\n\\r"},
      {"single quote and backslash", "'\\", "\\'\\\\"},
      {"high bytes unchanged", "\xC3\xA9", "\xC3\xA9"},
   };
   for (const Case& c : cases)
      EXPECT_EQ(expand(c.source), c.expected) << c.name;
}

TEST(EscapeTest, ExpandOfControlBytesFitsFourTimesPlusOne)
{
   // Every byte takes the four-byte hexadecimal form.
   const std::string source(1000, '\x1F');
   // Sixteen spare 'Z' bytes follow the expected end. For 1000 input bytes, the output is 4000
   // characters with its NUL at index 4000, so index 4001 must still hold 'Z'.
   std::vector<char> buffer(source.size() * 4 + 1 + 16, 'Z');
   Con::expandEscape(buffer.data(), source.c_str());
   EXPECT_EQ(std::string(buffer.data()).size(), source.size() * 4);
   EXPECT_EQ(buffer[source.size() * 4 + 1], 'Z');
}

TEST(EscapeTest, CollapseOfExpandGivesTextBack)
{
   // The fixed seed makes a failing round reproducible.
   std::mt19937 random(1234);
   for (int round = 0; round < 2000; round++)
   {
      // Lengths run from 0 to 39, and each byte is 1 to 255, so no NUL cuts the C string short.
      std::string text(random() % 40, ' ');
      for (char& c : text)
         c = char(1 + random() % 255);
      // A leading byte 1 would expand to \c0, which at the start of the text collapses to 0x02
      // 0x01, so that text would not come back unchanged.
      if (!text.empty() && text[0] == 1)
         text[0] = 'a';

      std::string result;
      ASSERT_TRUE(collapse(expand(text), &result)) << round;
      ASSERT_EQ(result, text) << round;
   }
}
