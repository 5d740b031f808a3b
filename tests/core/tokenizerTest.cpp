/*
 * Runs the Tokenizer over short texts opened from memory buffers or a MemStream and checks tokens,
 * line numbers and end of file. advanceToken's argument says whether it may cross line ends. It
 * returns false when none is found, and also when the token it leaves current ends the buffer.
 * Warnings for unclosed quotes go through PlatformAssert, so one test installs a recorder when no
 * handler exists and checks the exact messages only in that case.
 */
#include <gtest/gtest.h>

#include "core/memStream.h"
#include "core/tokenizer.h"
#include "platform/platformAssert.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
   // Records warnings instead of showing them, when no handler is installed
   // yet; restores the previous state on destruction.
   class WarningRecorder : public PlatformAssert
   {
   public:
      std::vector<std::string> messages;

      // Returns false for every type and keeps only Warning messages, storing a null message as
      // empty text.
      bool process(Type type, const char*, U32, const char* message, const char*) override
      {
         if (type == Warning)
            messages.push_back(message ? message : "");
         return false;
      }
   };

   struct RecorderScope
   {
      WarningRecorder* recorder = nullptr;

      // Installs the recorder only when no handler exists, so an existing handler stays in place
      // and the message checks are skipped.
      RecorderScope()
      {
         if (!PlatformAssert::get())
         {
            recorder = new WarningRecorder;
            PlatformAssert::create(recorder);
         }
      }
      ~RecorderScope()
      {
         if (recorder)
            PlatformAssert::destroy();
      }
   };

   void open(Tokenizer& t, const char* text)
   {
      // The length excludes the terminator; the file name appears in quote warnings as "(test.txt:
      // line)".
      ASSERT_TRUE(t.openBuffer(text, U32(std::strlen(text)), "test.txt"));
   }
}

TEST(Tokenizer, CrossesLinesAndCountsRunsOnce)
{
   Tokenizer t;
   open(t, "a  b\r\n\r\nc");
   EXPECT_TRUE(t.advanceToken(true));
   EXPECT_STREQ(t.getToken(), "a");
   EXPECT_TRUE(t.advanceToken(true));
   EXPECT_STREQ(t.getToken(), "b");
   EXPECT_FALSE(t.advanceToken(true)); // the buffer ends after c
   EXPECT_STREQ(t.getToken(), "c");
   EXPECT_EQ(t.getCurrentLine(), 1u);
   EXPECT_TRUE(t.endOfFile());

   t.reset();
   EXPECT_TRUE(t.advanceToken(false));
   EXPECT_TRUE(t.advanceToken(false));
   EXPECT_STREQ(t.getToken(), "b");
   EXPECT_FALSE(t.advanceToken(false));
   EXPECT_STREQ(t.getToken(), "");
   EXPECT_EQ(t.getCurrentLine(), 0u);
}

TEST(Tokenizer, QuotesAndComments)
{
   struct Case
   {
      const char* text;
      // Up to four expected tokens; unused slots are null and end the loop.
      const char* tokens[4];
   } cases[] = {
      {"foo\"bar baz\" next", {"foobar baz", "next"}},
      {"a // comment\nb", {"a", "b"}},
      {"a// glued comment\nb", {"a", "b"}},
      {"// whole line\n\tx/y z", {"x/y", "z"}},
      {"\"//not a comment\" q", {"//not a comment", "q"}},
   };
   for (const Case& c : cases)
   {
      Tokenizer t;
      open(t, c.text);
      for (const char* expected : c.tokens)
      {
         if (!expected)
            break;
         t.advanceToken(true);
         EXPECT_STREQ(t.getToken(), expected) << c.text;
      }
      EXPECT_TRUE(t.endOfFile()) << c.text;
   }
}

TEST(Tokenizer, LastTokenWithoutLineEndReturnsFalse)
{
   Tokenizer t;
   open(t, "x y");
   EXPECT_TRUE(t.advanceToken(true));
   EXPECT_FALSE(t.advanceToken(true));
   EXPECT_STREQ(t.getToken(), "y");
   EXPECT_FALSE(t.advanceToken(true));
   EXPECT_STREQ(t.getToken(), "");
}

TEST(Tokenizer, UnterminatedQuoteIsReportedAndStaysInBuffer)
{
   RecorderScope scope;
   {
      // Exact-size heap copy: ASan catches any read past the end.
      Tokenizer t;
      open(t, "first\n\"never closed");
      EXPECT_TRUE(t.advanceToken(true));
      // The unclosed quote makes the rest of the buffer the token, without its quote mark.
      EXPECT_FALSE(t.advanceToken(true));
      EXPECT_STREQ(t.getToken(), "never closed");
      EXPECT_TRUE(t.endOfFile());
      EXPECT_FALSE(t.advanceToken(true));
   }
   {
      Tokenizer t;
      // A quote still open at a line end yields the text up to the line break.
      open(t, "\"open line\nnext");
      t.advanceToken(true);
      EXPECT_STREQ(t.getToken(), "open line");
      EXPECT_FALSE(t.advanceToken(true));
      EXPECT_STREQ(t.getToken(), "next");
      EXPECT_EQ(t.getCurrentLine(), 1u);
   }
   if (scope.recorder)
   {
      ASSERT_EQ(scope.recorder->messages.size(), 2u);
      EXPECT_EQ(scope.recorder->messages[0],
                "End of file before quote closed.  Quote started: (test.txt: 1)");
      EXPECT_EQ(scope.recorder->messages[1],
                "End of line reached before end of quote.  Quote started: (test.txt: 0)");
   }
}

TEST(Tokenizer, PushBackRegressAndSetPosition)
{
   Tokenizer t;
   open(t, "one\ntwo\nthree four\n");
   EXPECT_TRUE(t.advanceToken(true));
   EXPECT_TRUE(t.advanceToken(true));
   EXPECT_STREQ(t.getToken(), "two");
   EXPECT_EQ(t.getCurrentLine(), 1u);

   // setPushBack makes the next advanceToken hand back the current token again instead of reading
   // on.
   t.setPushBack();
   EXPECT_TRUE(t.advanceToken(true));
   EXPECT_STREQ(t.getToken(), "two");

   EXPECT_TRUE(t.advanceToken(true));
   EXPECT_STREQ(t.getToken(), "three");
   EXPECT_EQ(t.getCurrentLine(), 2u);
   // regressToken steps back to the previous token and restores its line.
   EXPECT_TRUE(t.regressToken());
   EXPECT_STREQ(t.getToken(), "two");
   EXPECT_EQ(t.getCurrentLine(), 1u);
   // tokenICmp compares the whole token ignoring case, so a prefix does not match.
   EXPECT_TRUE(t.tokenICmp("TWO"));
   EXPECT_FALSE(t.tokenICmp("tw"));

   // "four" starts at byte 14, on line 2.
   EXPECT_TRUE(t.setCurrentPos(14));
   EXPECT_STREQ(t.getToken(), "four");
   EXPECT_EQ(t.getCurrentLine(), 2u);
   // A position past the end fails and clears the token.
   EXPECT_FALSE(t.setCurrentPos(1000));
   EXPECT_STREQ(t.getToken(), "");
}

TEST(Tokenizer, LongTokenIsCut)
{
   std::string text(3000, 'k');
   text += " tail\n";
   Tokenizer t;
   open(t, text.c_str());
   EXPECT_TRUE(t.advanceToken(true));
   // A token longer than MaxTokenLength - 1 characters is cut to fit with its terminator, and the
   // rest of the run is skipped, so the next token is tail.
   EXPECT_EQ(std::strlen(t.getToken()), Tokenizer::MaxTokenLength - 1);
   EXPECT_TRUE(t.advanceToken(true));
   EXPECT_STREQ(t.getToken(), "tail");
}

TEST(Tokenizer, OpensFromStream)
{
   char text[] = "skip alpha beta\n";
   MemStream stream(U32(std::strlen(text)), text, true, false);
   ASSERT_TRUE(stream.setPosition(5)); // reads from the current position on
   Tokenizer t;
   ASSERT_TRUE(t.openFile(&stream, "mem.txt"));
   EXPECT_STREQ(t.getFileName(), "mem.txt");
   EXPECT_TRUE(t.advanceToken(true));
   EXPECT_STREQ(t.getToken(), "alpha");
   EXPECT_TRUE(t.advanceToken(true));
   EXPECT_STREQ(t.getToken(), "beta");

   // clear drops the buffer, so the tokenizer reports end of file and yields no token.
   t.clear();
   EXPECT_TRUE(t.endOfFile());
   EXPECT_FALSE(t.advanceToken(true));
   // A null stream is refused.
   EXPECT_FALSE(t.openFile(nullptr));
}
