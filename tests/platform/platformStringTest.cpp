/*
 * Checks the platform string helpers by their visible results: boolean parsing, joining and
 * printing into fixed buffers with truncation, scanning with a cap on conversions, comparisons by
 * unsigned byte, duplication with in-place case conversion, and the charset name table, including
 * the report for an index past its end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "platform/platformUtil.h"

TEST(PlatformString, StringToBool)
{
   struct Case
   {
      const char* text;
      bool expected;
   };
   // True for "true" in any casing and for nonzero numbers, fractions and negatives included;
   // other words, "0", empty text and "true" with trailing characters give false.
   const Case cases[] = {
      {"true", true}, {"TRUE", true}, {"tRuE", true}, {"1", true},  {"0.5", true},
      {"-2", true},   {"yes", false}, {"0", false},   {"", false},  {"false", false},
      {"truex", false},
   };
   for (const Case& c : cases)
      EXPECT_EQ(Platform::stringToBool(c.text), c.expected) << '"' << c.text << '"';
}

TEST(PlatformString, JoinTruncatesAndTerminates)
{
   char buffer[8];
   // The x fill shows whether a terminator is written even when the text is cut.
   std::memset(buffer, 'x', sizeof(buffer));
   // Eight bytes hold seven characters and a terminator, so "abcdefgh" is cut to "abcdefg";
   // nullptr ends the argument list.
   Platform::stringJoin(buffer, sizeof(buffer), "abcd", "efgh", nullptr);
   EXPECT_STREQ(buffer, "abcdefg");

   char roomy[32];
   // Empty pieces add nothing, and the call returns the destination buffer.
   EXPECT_STREQ(Platform::stringJoin(roomy, sizeof(roomy), "a", "", "bc", nullptr), "abc");

   char one[1] = {'x'};
   // A one-byte buffer keeps only the terminator.
   Platform::stringJoin(one, sizeof(one), "abc", nullptr);
   EXPECT_EQ(one[0], 0);
}

TEST(PlatformString, ScanLimitsConversions)
{
   int v[21];
   for (int& value : v)
      value = -1;
   const char* text = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21";
   const char* format21 = "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d";
   // Twenty-one conversions are over the limit: the call returns 0 and leaves every target at -1.
   EXPECT_EQ(Platform::stringScan(text, format21, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                                  &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14],
                                  &v[15], &v[16], &v[17], &v[18], &v[19], &v[20]),
             0);
   for (int value : v)
      EXPECT_EQ(value, -1);

   const char* format20 = "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d";
   // Exactly twenty is accepted, and all twenty targets are filled.
   EXPECT_EQ(Platform::stringScan(text, format20, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                                  &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14],
                                  &v[15], &v[16], &v[17], &v[18], &v[19]),
             20);
   EXPECT_EQ(v[19], 20);

   // A literal percent sign is no conversion.
   int percent = 0;
   EXPECT_EQ(Platform::stringScan("50%", "%d%%", &percent), 1);
   EXPECT_EQ(percent, 50);
}

TEST(PlatformString, CompareOrdersHighBytesLast)
{
   // Bytes compare as unsigned, so 0x80 sorts after 'z'; results are -1, 0 or 1, and a proper
   // prefix sorts first.
   EXPECT_EQ(Platform::stringCompare("\x80", "z"), 1);
   EXPECT_EQ(Platform::stringCompare("a", "b"), -1);
   EXPECT_EQ(Platform::stringCompare("same", "same"), 0);
   EXPECT_EQ(Platform::stringCompare("ab", "abc"), -1);
   EXPECT_EQ(Platform::stringCompareNoCase("HeLLo", "hello"), 0);
   EXPECT_EQ(Platform::stringCompareNoCase("a", "B"), -1);
   // The N form looks only at the first N characters, so the differing fourth one matters only
   // when N is 4.
   EXPECT_EQ(Platform::stringCompareNoCaseN("abcX", "ABCy", 3), 0);
   EXPECT_NE(Platform::stringCompareNoCaseN("abcX", "ABCy", 4), 0);
}

TEST(PlatformString, PrintfIsBounded)
{
   char small[6];
   std::memset(small, 'x', sizeof(small));
   // The return value is the length the whole text would have, 9 for "abcdef-42", while the 6-byte
   // buffer keeps five characters and the terminator.
   EXPECT_EQ(Platform::stringPrintf(small, sizeof(small), "%s-%d", "abcdef", 42), 9);
   EXPECT_STREQ(small, "abcde");

   char out[16];
   dSprintf(out, sizeof(out), "%d", 12345);
   EXPECT_STREQ(out, "12345");

   std::string longText(10000, 'q');
   // The temporary buffer holds fewer than 10000 characters, so long output is cut.
   const char* temp = formatTempString("%s", longText.c_str());
   EXPECT_LT(std::strlen(temp), longText.size());
}

TEST(PlatformString, DuplicateAndCase)
{
   // The copy comes from the platform allocator and is released with memoryFree.
   char* copy = Platform::stringDuplicate("MiXed");
   ASSERT_NE(copy, nullptr);
   // Both conversions change the copy in place and return it.
   EXPECT_STREQ(Platform::stringToUpper(copy), "MIXED");
   EXPECT_STREQ(Platform::stringToLower(copy), "mixed");
   Platform::memoryFree(copy);
   EXPECT_EQ(Platform::stringDuplicate(nullptr), nullptr);
}

TEST(PlatformString, CharSetNames)
{
   EXPECT_STREQ(getCharSetName(0), "ansi");
   EXPECT_STREQ(getCharSetName(7), "oem");
   EXPECT_STREQ(getCharSetName(17), "mac");
   EXPECT_STREQ(getCharSetName(18), "baltic");
}

TEST(PlatformString, UnknownCharSetIsEmpty)
{
   // No assertion handler here: the report goes to standard output.
   testing::internal::CaptureStdout();
   // 19 is one past the last index tested, 18, so the name is empty and the warning goes to
   // standard output.
   EXPECT_STREQ(getCharSetName(19), "");
   EXPECT_NE(testing::internal::GetCapturedStdout().find("getCharSetName - unknown charset!"),
             std::string::npos);
}
