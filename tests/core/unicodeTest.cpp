/*
 * Pins the behaviour of the UTF-8, UTF-16 and UTF-32 helpers. The single-character decoders report
 * how many units they consumed, and in the cases here characters beyond 0xFFFF, surrogates and
 * malformed or overlong sequences all come out as 0xFFFD. The whole-string converters take a
 * buffer size in output units that includes the terminator. They never split a character or write
 * past that size, and with size 0 they write nothing.
 */
#include <gtest/gtest.h>

#include "core/unicode.h"

#include <cstring>

namespace
{
   struct DecodeCase
   {
      const char* name;
      const char* bytes;
      UTF32 codepoint;
      U32 walked;
   };
}

TEST(Unicode, OneUTF8toUTF32Table)
{
   // walked is the number of bytes consumed: a bad or missing continuation consumes only the lead
   // byte, while a complete sequence that is not allowed is consumed whole.
   const DecodeCase cases[] = {
      {"ascii", "A", 0x41, 1},
      {"two bytes", "\xC3\xA9", 0xE9, 2},
      {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
      {"bad continuation consumes lead only", "\xC3\x41", 0xFFFD, 1},
      {"stray continuation byte", "\x80", 0xFFFD, 1},
      {"lead byte 0xFF", "\xFF", 0xFFFD, 1},
      {"four bytes leave the BMP", "\xF0\x9F\x98\x80", 0xFFFD, 4},
      {"encoded surrogate", "\xED\xA0\x80", 0xFFFD, 3},
      {"truncated at terminator", "\xE2\x82", 0xFFFD, 1},
      {"0xFE is no continuation", "\xC3\xFE", 0xFFFD, 1},
      {"overlong slash", "\xC0\xAF", 0xFFFD, 2},
      {"overlong three bytes", "\xE0\x80\xAF", 0xFFFD, 3},
   };
   for (const DecodeCase& c : cases)
   {
      // 99 shows whether the decoder left the count untouched.
      U32 walked = 99;
      EXPECT_EQ(oneUTF8toUTF32(c.bytes, &walked), c.codepoint) << c.name;
      EXPECT_EQ(walked, c.walked) << c.name;
   }

   // After a bad sequence decoding resumes at the next byte.
   const char* text = "\xC3\x41";
   U32 walked = 0;
   oneUTF8toUTF32(text, &walked);
   EXPECT_EQ(oneUTF8toUTF32(text + walked, &walked), 0x41u);
}

TEST(Unicode, OneUTF16toUTF32)
{
   const UTF16 pair[] = {0xD83D, 0xDE00, 0};
   const UTF16 loneLead[] = {0xD83D, 0x41, 0};
   const UTF16 loneTrail[] = {0xDE00, 0};
   const UTF16 plain[] = {0xE9, 0};
   U32 walked = 0;
   // A valid pair consumes both units but still gives 0xFFFD; a lone lead consumes only itself, so
   // the 0x41 after it is read next.
   EXPECT_EQ(oneUTF16toUTF32(pair, &walked), 0xFFFDu);
   EXPECT_EQ(walked, 2u);
   EXPECT_EQ(oneUTF16toUTF32(loneLead, &walked), 0xFFFDu);
   EXPECT_EQ(walked, 1u);
   EXPECT_EQ(oneUTF16toUTF32(loneTrail, &walked), 0xFFFDu);
   EXPECT_EQ(walked, 1u);
   EXPECT_EQ(oneUTF16toUTF32(plain, &walked), 0xE9u);
   EXPECT_EQ(walked, 1u);
}

TEST(Unicode, OneUTF32toUTF8)
{
   struct Case
   {
      UTF32 codepoint;
      const char* bytes;
   } cases[] = {
      {0x41, "A"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},
      {0x1F600, "\xEF\xBF\xBD"},
   };
   for (const Case& c : cases)
   {
      // Four bytes hold the longest output here, three bytes, plus the terminator the comparison
      // needs.
      char out[4] = {};
      const U32 n = oneUTF32toUTF8(c.codepoint, out);
      EXPECT_EQ(n, std::strlen(c.bytes)) << std::hex << c.codepoint;
      EXPECT_STREQ(out, c.bytes) << std::hex << c.codepoint;
   }
}

TEST(Unicode, SurrogatePairBecomesReplacementBytes)
{
   const UTF16 text[] = {0xD83D, 0xDE00, 0};
   char out[16];
   memset(out, 'x', sizeof(out));
   // Returns the bytes written, not counting the terminator.
   EXPECT_EQ(convertUTF16toUTF8(text, out, sizeof(out)), 3u);
   EXPECT_STREQ(out, "\xEF\xBF\xBD");
}

TEST(Unicode, ConvertUTF16toUTF8StopsBeforeOverflow)
{
   const UTF16 fiveE[] = {0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0};
   char out[12];
   memset(out, 'x', sizeof(out));
   // Size 8 fits three two-byte characters plus the terminator; a fourth would need bytes 6 and 7
   // and a terminator at 8, so it is left out and out[7] stays untouched.
   EXPECT_EQ(convertUTF16toUTF8(fiveE, out, 8), 6u);
   EXPECT_STREQ(out, "\xC3\xA9\xC3\xA9\xC3\xA9");
   EXPECT_EQ(out[7], 'x');

   // Three-byte characters must never cross the size.
   const UTF16 euros[] = {0x20AC, 0x20AC, 0x20AC, 0};
   for (U32 size = 1; size <= 10; size++)
   {
      memset(out, 'x', sizeof(out));
      const U32 written = convertUTF16toUTF8(euros, out, size);
      // For size s the count is the largest multiple of 3 below s, up to 9: sizes 4..6 give 3 and
      // sizes 7..9 give 6.
      EXPECT_LT(written, size) << size;
      EXPECT_EQ(out[written], 0) << size;
      EXPECT_EQ(written % 3, 0u) << size;
      for (U32 i = size; i < sizeof(out); i++)
         EXPECT_EQ(out[i], 'x') << size;
   }

   const UTF16 empty[] = {0};
   out[0] = 'x';
   EXPECT_EQ(convertUTF16toUTF8(empty, out, 8), 0u);
   EXPECT_EQ(out[0], 0);
   out[0] = 'x';
   // Size 0 leaves no room even for the terminator, so nothing is written.
   EXPECT_EQ(convertUTF16toUTF8(fiveE, out, 0), 0u);
   EXPECT_EQ(out[0], 'x');
}

TEST(Unicode, ConvertUTF8toUTF16)
{
   UTF16 out[8];
   for (UTF16& u : out)
      u = 0x7777;
   // Size counts UTF16 units: the lone C3 and the four-byte sequence each become one 0xFFFD,
   // giving six units plus the terminator within eight.
   EXPECT_EQ(convertUTF8toUTF16("a\xC3\xA9\xC3\x41\xF0\x9F\x98\x80z", out, 8), 6u);
   const UTF16 expected[] = {'a', 0xE9, 0xFFFD, 'A', 0xFFFD, 'z', 0};
   for (U32 i = 0; i < 7; i++)
      EXPECT_EQ(out[i], expected[i]) << i;
   EXPECT_EQ(dStrlen(out), 6u);

   // The terminator always fits within the length.
   for (UTF16& u : out)
      u = 0x7777;
   // Size 4 leaves room for three characters plus the terminator.
   EXPECT_EQ(convertUTF8toUTF16("abcdef", out, 4), 3u);
   EXPECT_EQ(out[3], 0);
   EXPECT_EQ(out[4], 0x7777);

   EXPECT_EQ(convertUTF8toUTF16("abc", out, 1), 0u);
   EXPECT_EQ(out[0], 0);
   out[0] = 0x7777;
   EXPECT_EQ(convertUTF8toUTF16("abc", out, 0), 0u);
   EXPECT_EQ(out[0], 0x7777);
}
