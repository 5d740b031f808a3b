// The string register, argument frames and result buffers.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "console/console.h"
#include "console/stringStack.h"

// Pieces stored between advance() calls join on rewind(), while advanceChar writes a byte after
// the piece, 0 making it a separate string. The test expects compare() to give 1 for "abc" against
// "ABC" and to leave an empty current string.
TEST(StringStack, ConcatenationAndCompare)
{
   StringStack stack;
   stack.setStringValue("a");
   stack.advance();
   stack.setStringValue("b");
   stack.rewind();
   EXPECT_STREQ(stack.getStringValue(), "ab");
   EXPECT_EQ(stack.getStringLength(), 2u);

   stack.setStringValue("abc");
   stack.advanceChar(0);
   stack.setStringValue("ABC");
   EXPECT_EQ(stack.compare(), 1u);
   EXPECT_STREQ(stack.getStringValue(), "");
   EXPECT_EQ(stack.getStringLength(), 0u);

   stack.setStringValue("x");
   stack.advanceChar('_');
   stack.setStringValue("y");
   stack.rewind();
   EXPECT_STREQ(stack.getStringValue(), "x_y");

   // A null string is stored as empty text.
   stack.setStringValue(nullptr);
   EXPECT_STREQ(stack.getStringValue(), "");
   // The U32 is printed as a signed value, so U32(-7) reads "-7" and U32(-1) below reads "-1".
   stack.setIntValue(U32(-7));
   EXPECT_STREQ(stack.getStringValue(), "-7");
   // A digit has a path of its own; its neighbours do not.
   const std::pair<U32, const char*> numbers[] = {{0, "0"}, {9, "9"}, {10, "10"}, {U32(-1), "-1"}, {7, "7"}};
   // getStringLength must agree with the printed text for each value, including the single digits
   // 0, 9 and 7.
   for (const auto& number : numbers)
   {
      stack.setIntValue(number.first);
      EXPECT_STREQ(stack.getStringValue(), number.second);
      EXPECT_EQ(stack.getStringLength(), strlen(number.second));
   }
   stack.setFloatValue(0.5);
   EXPECT_STREQ(stack.getStringValue(), "0.5");
}

// 25 arguments are pushed, but argv holds the name plus only the first 20, so argc is 21 and
// argv[20] is "19". getArgcArgv also pops the frame, returning both depths and the start to 0.
TEST(StringStack, FrameKeepsAtMostTwentyArguments)
{
   StringStack stack;
   stack.pushFrame();
   for (int i = 0; i < 25; i++)
   {
      stack.setStringValue(std::to_string(i).c_str());
      stack.advanceChar(0);
   }
   S32 argc = 0;
   const char** argv = nullptr;
   stack.getArgcArgv("fn", &argc, &argv);
   ASSERT_EQ(argc, 21);
   EXPECT_STREQ(argv[0], "fn");
   EXPECT_STREQ(argv[1], "0");
   EXPECT_STREQ(argv[20], "19");
   EXPECT_EQ(stack.getStartStackDepth(), 0u);
   EXPECT_EQ(stack.getFrameDepth(), 0u);
   EXPECT_EQ(stack.getStart(), 0u);
}

// A 100-byte request is served in place at the current string, a 600-byte one elsewhere; the
// memset writes show each buffer holds the full requested size.
TEST(StringStack, ResultBuffers)
{
   StringStack stack;
   stack.setStringValue("abc");
   char* small = stack.getReturnBuffer(100);
   EXPECT_EQ(small, stack.getStringValue());
   char* large = stack.getReturnBuffer(600);
   EXPECT_NE(large, stack.getStringValue());
   memset(large, 'z', 599);
   large[599] = 0;
   char* larger = stack.getReturnBuffer(10000);
   memset(larger, 'y', 9999);
   larger[9999] = 0;
}

// The argument pointer taken from argv before the buffer grows must still read "first" after a
// 100000-byte string is stored.
TEST(StringStack, ArgumentsStayValidWhileBufferGrows)
{
   StringStack stack;
   stack.pushFrame();
   stack.setStringValue("first");
   stack.advanceChar(0);
   S32 argc = 0;
   const char** argv = nullptr;
   stack.getArgcArgv("fn", &argc, &argv);
   const char* argument = argv[1];
   // A nested call grows the buffer far beyond its start size.
   const std::string big(100000, 'q');
   stack.setStringValue(big.c_str());
   EXPECT_STREQ(argument, "first");
}

// Pieces from getArgBuffer keep their addresses while more are requested, and after clearArgBuffer
// the next 16-byte request returns the first address again.
TEST(StringStack, ArgumentPiecesDoNotMove)
{
   StringStack stack;
   char* first = stack.getArgBuffer(16);
   strcpy(first, "keep");
   for (int i = 0; i < 100; i++)
      stack.getArgBuffer(1000);
   EXPECT_STREQ(first, "keep");
   stack.clearArgBuffer();
   EXPECT_EQ(stack.getArgBuffer(16), first);

   char* a = Con::getIntArg(-12);
   char* b = Con::getFloatArg(2.5);
   EXPECT_STREQ(a, "-12");
   EXPECT_STREQ(b, "2.5");
}

// setLoneNumberArg must leave the stack as pushFrame, setFloatValue, advanceChar(0) and
// getArgcArgv would. The text, offset, trailing byte, start, length, depths, readable length and
// rewound contents must all match.
TEST(StringStack, LoneNumberArgumentLeavesWhatAFrameOfOneLeaves)
{
   struct Case
   {
      const char* name;
      F64 value;
      // Bytes of the current string before the call; the last case puts
      // the argument past the buffer's first size.
      size_t before;
   };
   const Case cases[] = {
      {"small integer", 19.0, 3},
      {"negative", -7.0, 0},
      {"negative zero", -0.0, 3},
      {"fraction", 2.5, 3},
      {"large", 1e7, 3},
      {"infinity", std::numeric_limits<F64>::infinity(), 3},
      {"nine digits", 123456789.0, 3},
      {"near the end", 42.0, 10200},
   };
   for (const Case& test : cases)
   {
      StringStack plain;
      StringStack lone;
      const std::string text(test.before, 'c');
      // Both stacks get the same "x" piece and then before bytes of text, so the argument starts
      // at the same offset in each.
      for (StringStack* stack : {&plain, &lone})
      {
         stack->setStringValue("x");
         stack->advance();
         stack->setStringValue(text.c_str());
      }

      plain.pushFrame();
      plain.setFloatValue(test.value);
      plain.advanceChar(0);
      S32 plainArgc = 0;
      const char** plainArgv = nullptr;
      plain.getArgcArgv("fn", &plainArgc, &plainArgv);
      const char** loneArgv = lone.setLoneNumberArg("fn", test.value);

      ASSERT_EQ(plainArgc, 2) << test.name;
      EXPECT_STREQ(loneArgv[0], "fn") << test.name;
      EXPECT_STREQ(loneArgv[1], plainArgv[1]) << test.name;
      EXPECT_EQ(loneArgv[1] - lone.getStringValue(), plainArgv[1] - plain.getStringValue()) << test.name;
      // The byte advanceChar writes after the argument's own 0.
      const size_t length = strlen(plainArgv[1]);
      EXPECT_EQ(loneArgv[1][length + 1], plainArgv[1][length + 1]) << test.name;
      EXPECT_EQ(lone.getStart(), plain.getStart()) << test.name;
      EXPECT_EQ(lone.getStringLength(), plain.getStringLength()) << test.name;
      EXPECT_EQ(lone.getStartStackDepth(), plain.getStartStackDepth()) << test.name;
      EXPECT_EQ(lone.getFrameDepth(), plain.getFrameDepth()) << test.name;
      EXPECT_EQ(lone.getReadableLength(loneArgv[1]), plain.getReadableLength(plainArgv[1])) << test.name;
      lone.rewind();
      plain.rewind();
      EXPECT_EQ(std::string(lone.getStringValue()), std::string(plain.getStringValue())) << test.name;
   }
}
