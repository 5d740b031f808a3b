/*
 * Checks that NumberText's conversions agree byte for byte with the C library: formatFloat with
 * "%g", formatInt with "%d", and toInt, toInt64 and toFloat with atoi, strtoll and strtod. Helpers
 * wrap both sides in strings, check each returned length against strlen, and compare floats bit
 * for bit. Edge tables cover extreme values, infinities, NaNs and malformed texts. readPlainInt,
 * readIntText and formatsAsInt are checked against the texts they accept. A seeded run of a
 * million mixed values then repeats every comparison.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "core/numberText.h"

// Every fast conversion must give exactly what the C library gives.
namespace
{
   std::string libraryG(F64 value)
   {
      char text[64];
      std::snprintf(text, sizeof(text), "%g", value);
      return text;
   }

   std::string libraryD(S32 value)
   {
      char text[64];
      std::snprintf(text, sizeof(text), "%d", value);
      return text;
   }

   std::string fastG(F64 value)
   {
      char text[NumberText::BufferSize];
      // The returned length must equal the position of the terminating zero.
      const U32 length = NumberText::formatFloat(text, value);
      EXPECT_EQ(length, std::strlen(text));
      return text;
   }

   std::string fastD(S32 value)
   {
      char text[NumberText::BufferSize];
      const U32 length = NumberText::formatInt(text, value);
      EXPECT_EQ(length, std::strlen(text));
      return text;
   }

   // Same bits, so -0 differs from 0; any NaN matches any NaN.
   bool sameFloat(F64 a, F64 b)
   {
      // NaN never compares equal, so a NaN result is judged only by being NaN.
      if (std::isnan(a) || std::isnan(b))
         return std::isnan(a) && std::isnan(b);
      // memcmp rather than ==, so that -0.0 and 0.0, which compare equal, still count as
      // different.
      return std::memcmp(&a, &b, sizeof(a)) == 0;
   }

   void checkFormat(F64 value)
   {
      // hexfloat shows the exact value in a failure, since "%g" rounds to six digits.
      ASSERT_EQ(fastG(value), libraryG(value)) << "value bits " << std::hexfloat << value;
   }

   void checkParse(const char* text)
   {
      // Each text goes through all three readers, and each is judged against its own library
      // counterpart.
      ASSERT_EQ(NumberText::toInt(text), std::atoi(text)) << '"' << text << '"';
      ASSERT_EQ(NumberText::toInt64(text), S64(std::strtoll(text, nullptr, 10))) << '"' << text << '"';
      ASSERT_TRUE(sameFloat(NumberText::toFloat(text), std::strtod(text, nullptr))) << '"' << text << '"';
   }
}

TEST(NumberText, EdgeValuesFormatLikeTheLibrary)
{
   const F64 inf = std::numeric_limits<F64>::infinity();
   // The values cluster where "%g" changes form: with six significant digits, 999999.0 prints
   // whole while 999999.5 and 1e6 print as 1e+06. Others cover denormals, the largest doubles,
   // values near 2^31 and 2^32, float-rounded constants, infinities and both NaN signs.
   const F64 values[] = {
      0.0, -0.0, 1.0, -1.0, 999999.0, -999999.0, 1e6, -1e6, 999999.5, -999999.5, 1e6 - 0.5, 123456.0,
      100000.0, 0.5, -0.5, 1e-300, 5e-324, -5e-324, DBL_MIN / 2, DBL_MAX, -DBL_MAX, 2147483648.0,
      -2147483649.0, 4294967296.0, 1e15, 0.1, F64(0.1f), F64(3.4028235e38f), 1.0 / 3.0, inf, -inf,
      std::nan(""), -std::nan(""), 1e-5, 12345678.0, -12345.0, 65536.0, 7.0e5 + 0.25,
   };
   for (F64 value : values)
      checkFormat(value);

   // The ints sit at each change in digit count, plus INT_MIN, whose magnitude does not fit in
   // S32.
   const S32 ints[] = {0, 1, -1, 9, 10, -10, 99, 100, -100, 9999, 10000, -99999, 999999, 1000000, 99999999,
                       100000000, 999999999, INT_MAX, INT_MIN, INT_MIN + 1, 2147483647 - 9, 1000000000};
   for (S32 value : ints)
      EXPECT_EQ(fastD(value), libraryD(value));
}

TEST(NumberText, EdgeTextsReadLikeTheLibrary)
{
   // The texts probe leading blanks, signs, trailing junk, hex and exponent forms, overflow past
   // 32 and 64 bits, spellings of NaN and infinity, and high bytes.
   const char* texts[] = {
      "", "-", "+", "0", "-0", "-00", "00", "007", "1", "-1", " 12", "12 ", "12abc", "+5", "0x10", "1e3",
      "1.5", "-1.5", ".5", "999999999", "-999999999", "1000000000", "-1000000000", "2147483647", "2147483648",
      "-2147483648", "-2147483649", "4294967296", "99999999999999999999", "nan", "inf", "-inf", "\t7",
      "3\n", "--1", "-+1", "1-", "0000000001", "000000000", "1e-400", "1e400", "0.1", "\x80", "9\xff",
      "abc", "BenchObject", "x12", "Z", "_1", "nan(1)", "NAN", "Inf", "INFINITY", "infinite", "nx", "i",
      "@1", "`1", "[1", "{1", "\xc1", "\xe9",
   };
   for (const char* text : texts)
      checkParse(text);
}

TEST(NumberText, PlainIntegerRecognition)
{
   // A plain integer is an optional '-' and at most nine digits, with nothing else. Leading zeros
   // count toward the nine, and "-0" is refused.
   struct Case
   {
      const char* text;
      bool plain;
      S32 value;
   } cases[] = {
      {"0", true, 0},           {"-0", false, 0},          {"123456789", true, 123456789},
      {"-123456789", true, -123456789}, {"1234567890", false, 0}, {"12a", false, 0},
      {"", false, 0},           {"-", false, 0},           {" 1", false, 0},
      {"+1", false, 0},         {"000000007", true, 7},    {"0000000007", false, 0},
   };
   for (const Case& c : cases)
   {
      // The value is compared only on success, so nothing is assumed about what a rejected text
      // leaves in it.
      S32 value = -42;
      EXPECT_EQ(NumberText::readPlainInt(c.text, &value), c.plain) << c.text;
      if (c.plain)
      {
         EXPECT_EQ(value, c.value) << c.text;
      }
   }
}

TEST(NumberText, IntegerTextsAreExactlyWhatFormatIntWrites)
{
   // readIntText: a text formatInt writes, so that the value can stand for it.
   struct Case
   {
      const char* text;
      bool integer;
   } cases[] = {
      {"0", true},    {"7", true},      {"-7", true},          {"10", true},     {"123456789", true},
      {"-123456789", true}, {"-0", false}, {"007", false},     {"-05", false},   {"00", false},
      {"", false},    {"-", false},     {"1234567890", false}, {"1.0", false},   {" 1", false},
      {"+1", false},  {"12a", false},
   };
   // Unlike readPlainInt, leading zeros and "-0" are refused here, since formatInt never writes
   // them; writing the value back must reproduce the text exactly.
   for (const Case& c : cases)
   {
      S32 value = -42;
      EXPECT_EQ(NumberText::readIntText(c.text, &value), c.integer) << c.text;
      if (c.integer)
      {
         char written[NumberText::BufferSize];
         NumberText::formatInt(written, value);
         EXPECT_STREQ(written, c.text);
      }
   }
}

TEST(NumberText, ValuesThatFormatAsIntegers)
{
   // formatsAsInt: "%g" of the value is "%d" of the integer it gives.
   const F64 values[] = {0.0,      -0.0,     1.0,   -1.0,  999999.0, -999999.0, 1e6,   -1e6,
                         0.5,      -2.5,     1e20,  1e-7,  123456.0, 3.0000001, 65536.0,
                         std::numeric_limits<F64>::infinity(), std::numeric_limits<F64>::quiet_NaN()};
   // 1e6, 1e20 and 1e-7 print in exponent form; -0.0 prints as -0, which "%d" never writes;
   // 3.0000001 prints as 3 but is refused, so the value itself must be whole.
   const bool integer[] = {true,  false, true,  true,  true,  true,  false, false, false,
                           false, false, false, true,  false, true,  false, false};
   static_assert(sizeof(values) / sizeof(values[0]) == sizeof(integer) / sizeof(integer[0]),
                 "one flag per value");
   for (U32 i = 0; i < sizeof(values) / sizeof(values[0]); i++)
   {
      S32 integral = 0;
      EXPECT_EQ(NumberText::formatsAsInt(values[i], &integral), integer[i]) << libraryG(values[i]);
      if (integer[i])
      {
         char written[NumberText::BufferSize];
         NumberText::formatInt(written, integral);
         EXPECT_EQ(std::string(written), libraryG(values[i]));
      }
   }
}

TEST(NumberText, MillionRandomValuesMatchTheLibrary)
{
   // A fixed seed makes any failure repeatable.
   std::mt19937_64 random(20261214);
   for (U32 i = 0; i < 1000000; i++)
   {
      F64 value;
      switch (i % 5)
      {
         case 0: // integers around the fast range's edges
            // random() % 4000001 spans 0 to 4000000, so subtracting 2000000 gives integers in
            // [-2000000, 2000000].
            value = F64(S64(random() % 4000001) - 2000000);
            break;
         case 1: // halves and quarters
            value = F64(S64(random() % 4000001) - 2000000) / 4.0;
            break;
         case 2: // any bit pattern: denormals, NaNs, infinities
         {
            const U64 bits = random();
            std::memcpy(&value, &bits, sizeof(value));
            break;
         }
         case 3: // single-precision values, as variables hold them
            // A mantissa in [-1000000, 1000000] is scaled by 2 to a power from -20 to 19, then
            // rounded to F32 and widened back.
            value = F64(F32(std::ldexp(F64(S64(random() % 2000001) - 1000000), S32(random() % 40) - 20)));
            break;
         default: // any 32-bit integer
            value = F64(S32(U32(random())));
            break;
      }
      checkFormat(value);
      // Reinterpreting 32 random bits lets negative values and INT_MIN appear.
      const S32 integer = S32(U32(random()));
      ASSERT_EQ(fastD(integer), libraryD(integer));

      // Texts: the library's own output, and short runs of number-like bytes.
      checkParse(libraryG(value).c_str());
      checkParse(libraryD(integer).c_str());
      static const char kAlphabet[] = "-+0123456789 .eExinfaINFA";
      char text[12];
      // Subtracting one from the sizeof drops the alphabet's terminating zero. The length runs
      // from 0 to 10, which leaves room for the zero in text[12].
      const U32 length = U32(random() % 11);
      for (U32 c = 0; c < length; c++)
         text[c] = kAlphabet[random() % (sizeof(kAlphabet) - 1)];
      text[length] = 0;
      checkParse(text);
   }
}
