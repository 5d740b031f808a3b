// The text console with a fake terminal: line editing, history, posted
// console events and the shape of its output.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/consoleTestFixture.h"
#include "platform/platformConsole.h"

namespace
{
   // Stands in for the terminal. Queued keys are handed out on reads, every write is appended to
   // output, and the last title is kept, so a test can check exactly what the console drew.
   class FakeTerminal : public ConsoleTerminal
   {
   public:
      std::deque<ConsoleKey> keys;
      std::string output;
      std::string title;
      bool opened = false;

      void open() override { opened = true; }
      // Copies at most maxKeys keys from the front of the queue and returns how many it copied.
      // When the queue is empty it returns zero.
      U32 readKeys(ConsoleKey* out, U32 maxKeys) override
      {
         U32 count = 0;
         while (count < maxKeys && !keys.empty())
         {
            out[count++] = keys.front();
            keys.pop_front();
         }
         return count;
      }
      void write(const char* bytes, U32 length) override { output.append(bytes, length); }
      void setTitle(const char* text) override { title = text; }

      // Queues one character key per byte. "\b", "\n" and "\t" therefore reach the console as
      // characters, not as special keys.
      void type(const std::string& text)
      {
         for (char c : text)
         {
            ConsoleKey key;
            key.character = U8(c);
            keys.push_back(key);
         }
      }
      // Queues a key with only the special code set, for keys such as the arrows that have no
      // character.
      void press(U8 special)
      {
         ConsoleKey key;
         key.special = special;
         keys.push_back(key);
      }
   };

   struct PostedLine
   {
      U16 size;
      std::string text;
   };

   // A function-local static, so that captureLine, a plain function with no object, can reach the
   // list. It outlives each test, so SetUp clears it.
   std::vector<PostedLine>& postedLines()
   {
      static std::vector<PostedLine> lines;
      return lines;
   }

   void captureLine(Event& event)
   {
      // The sink receives the base Event and treats it as a ConsoleEvent. Its size and text are
      // copied so they stay valid after the call.
      ConsoleEvent& line = static_cast<ConsoleEvent&>(event);
      postedLines().push_back({line.size, line.data});
   }
}

class TextConsoleTest : public ConsoleTest
{
protected:
   void SetUp() override
   {
      ConsoleTest::SetUp();
      postedLines().clear();
      Con::setVariable("Con::Prompt", "% ");
      Con::setVariable("Con::WindowTitle", "Game");
      // The prompt and title variables are set before the console is built and enabled, because
      // the first test expects the terminal already opened with the title "Game" right after
      // SetUp.
      mConsole = new WinConsole(&mTerminal);
      mConsole->setEventSink(captureLine);
      mConsole->enable(true);
      // Output produced by enabling is dropped, so each test sees only what its own keys and
      // prints produce.
      mTerminal.output.clear();
   }

   void TearDown() override
   {
      delete mConsole;
      ConsoleTest::TearDown();
   }

   // Processes until every queued key is read (20 per pass).
   void run()
   {
      // Stops as soon as the fake queue is empty, not when the console has finished drawing.
      while (!mTerminal.keys.empty())
         mConsole->process();
   }

   FakeTerminal mTerminal;
   WinConsole* mConsole = nullptr;
};

TEST_F(TextConsoleTest, EnteredLinePostsConsoleEvent)
{
   EXPECT_TRUE(mTerminal.opened);
   EXPECT_EQ(mTerminal.title, "Game");
   // The "\b" removes the "1" before "2" is typed, so the posted text is "echo(12);". The "\n"
   // ends the line.
   mTerminal.type("echo(1)\b2);\n");
   run();
   ASSERT_EQ(postedLines().size(), 1u);
   EXPECT_EQ(postedLines()[0].text, "echo(12);");
   // "\r" ends a line just as "\n" does. After posting, the input is empty again.
   mTerminal.type("abcdefgh\r");
   run();
   ASSERT_EQ(postedLines().size(), 2u);
   EXPECT_EQ(postedLines()[1].size, 13); // header 4 + 8 characters + terminator
   EXPECT_STREQ(mConsole->getInput(), "");
   // After the line is entered, the console writes a line break and draws the prompt "% " again.
   EXPECT_EQ(mTerminal.output.substr(mTerminal.output.size() - 4), "\r\n% ");
}

TEST_F(TextConsoleTest, HistoryKeepsTenLines)
{
   // Up on an empty history leaves the input alone.
   mTerminal.type("x");
   mTerminal.press(ConsoleKey::UpArrow);
   run();
   EXPECT_STREQ(mConsole->getInput(), "x");
   // The backspace clears the "x", so the history lines below are typed into an empty input.
   mTerminal.type("\b");

   // Eleven lines go into a ten-line history. line10 takes the slot that held line0, and slot 1
   // still holds line1, so the history wraps around.
   for (int i = 0; i < 11; i++)
      mTerminal.type("line" + std::to_string(i) + "\n");
   run();
   EXPECT_STREQ(mConsole->getHistoryLine(0), "line10");
   EXPECT_STREQ(mConsole->getHistoryLine(1), "line1");

   // The first Up recalls the newest entry, line10. The second Up steps back to line9.
   mTerminal.press(ConsoleKey::UpArrow);
   run();
   EXPECT_STREQ(mConsole->getInput(), "line10");
   mTerminal.press(ConsoleKey::UpArrow);
   run();
   EXPECT_STREQ(mConsole->getInput(), "line9");
   // The previous input is erased on screen first.
   EXPECT_NE(mTerminal.output.find("\b \b\b \b\b \b\b \b\b \b\b \bline9"), std::string::npos);
   // Down moves forward again, back to the newer line10.
   mTerminal.press(ConsoleKey::DownArrow);
   run();
   EXPECT_STREQ(mConsole->getInput(), "line10");
}

TEST_F(TextConsoleTest, InputIsCappedBelowTheLineSize)
{
   // 600 characters are typed but only 511 are kept. The posted size is 4 header bytes + 511
   // characters + 1 terminator = 516.
   mTerminal.type(std::string(600, 'a'));
   run();
   EXPECT_EQ(std::string(mConsole->getInput()).size(), 511u);
   mTerminal.type("\n");
   run();
   ASSERT_EQ(postedLines().size(), 1u);
   EXPECT_EQ(postedLines()[0].size, 4 + 511 + 1);
   EXPECT_EQ(postedLines()[0].text, std::string(511, 'a'));
}

TEST_F(TextConsoleTest, PrintedLinesAndTabs)
{
   mTerminal.type("ab");
   run();
   mTerminal.output.clear();
   // The leading "\r" returns to column 0 so the printed line draws over the prompt and the
   // partial input "ab". Both are drawn again after the newline.
   Con::printf("x\ty\x03z");
   // Tabs shown as "^", colour codes removed, prompt and input shown again.
   EXPECT_EQ(mTerminal.output, "\rx^yz\n% ab");

   // While the console is disabled, neither printed lines nor a process pass write anything to the
   // terminal.
   mConsole->enable(false);
   mTerminal.output.clear();
   Con::printf("hidden");
   mTerminal.type("q");
   mConsole->process();
   EXPECT_TRUE(mTerminal.output.empty());

   // Tab completion of a function name.
   mConsole->enable(true);
   mTerminal.output.clear();
   // Any key left over from the disabled pass is dropped so it cannot end up in the input.
   mTerminal.keys.clear();
   // The two backspaces remove "ab". The tab then completes "echoInput" to the longer name
   // "echoInputState" that the console knows.
   mTerminal.type("\b\bechoInput\t");
   run();
   EXPECT_STREQ(mConsole->getInput(), "echoInputState");
}
