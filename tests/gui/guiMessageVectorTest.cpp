// The message vector and its view: spectator messages, script methods, the
// dump file, match finding, wrapping and clicks on matches.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "guiTextTestFixture.h"

#include "gui/containers/guiScrollCtrl.h"
#include "gui/utility/guiMessageVectorCtrl.h"
#include "gui/utility/messageVector.h"

namespace
{
// Collects each (message, index) pair a vector reports to a spectator, in order. callback gets the
// Recorder back through the opaque pointer given at registration.
struct Recorder
{
   std::vector<std::pair<S32, S32>> calls;
   static void callback(void* opaque, S32 message, S32 index)
   {
      static_cast<Recorder*>(opaque)->calls.push_back({message, index});
   }
};

class GuiMessageVectorTest : public GuiTextTest
{
protected:
   // Registered with or without a name and recorded in made so TearDown can delete it. EXPECT_TRUE
   // flags a failed registration without stopping the test.
   MessageVector* makeVector(const char* name = nullptr)
   {
      MessageVector* vector = new MessageVector;
      EXPECT_TRUE(name ? vector->registerObject(name) : vector->registerObject());
      made.push_back(vector);
      return vector;
   }

   // Vectors belong to no group: the ones a test leaves are deleted here.
   void TearDown() override
   {
      // The isNull check skips vectors the test already deleted, so none is deleted twice.
      for (SimObjectPtr<MessageVector>& vector : made)
         if (!vector.isNull()) vector->deleteObject();
      GuiTextTest::TearDown();
   }

   std::vector<SimObjectPtr<MessageVector>> made;

   GuiMessageVectorCtrl* makeView(S32 width = 300, GuiControl* parent = nullptr, const char* name = nullptr)
   {
      // Height 10 is only a starting value. The extent checks show the view's height following its
      // lines.
      return makeControl<GuiMessageVectorCtrl>(0, 0, width, 10, parent ? parent : content, name);
   }

   // Expected view heights are whole multiples of the profile font's height.
   S32 lineHeight() { return S32(profile->mFont->getHeight()); }
};
} // namespace

TEST_F(GuiMessageVectorTest, SpectatorsHearEveryChange)
{
   MessageVector* vector = makeVector();
   vector->insertLine(0, "a", 1);
   vector->insertLine(1, "b", 2);

   Recorder first, second;
   vector->registerSpectator(Recorder::callback, &first);
   // Registering replays each existing line as an insertion: message 0 with index 0, then with
   // index 1.
   EXPECT_EQ(first.calls, (std::vector<std::pair<S32, S32>>{{0, 0}, {0, 1}})) << "existing lines replayed";
   // A second registration of the same callback and data returns 0. The change lists below show
   // first still hears each change only once.
   EXPECT_EQ(vector->registerSpectator(Recorder::callback, &first), 0) << "registered once";
   vector->registerSpectator(Recorder::callback, &second);
   first.calls.clear();
   second.calls.clear();

   vector->insertLine(1, "c", 3);
   vector->deleteLine(0);
   const std::vector<std::pair<S32, S32>> changes{{0, 1}, {1, 0}};
   EXPECT_EQ(first.calls, changes);
   EXPECT_EQ(second.calls, changes);

   first.calls.clear();
   vector->unregisterSpectator(&first);
   // Two lines remain, c and b, so unregistering reports removal 1 1 and then 1 0.
   EXPECT_EQ(first.calls, (std::vector<std::pair<S32, S32>>{{1, 1}, {1, 0}})) << "lines removed last first";
   vector->unregisterSpectator(&first);
   EXPECT_TRUE(
       printed("MessageVector::unregisterSpectator: tried to unregister a spectator that isn't subscribed!"));

   second.calls.clear();
   // Deleting the vector sends second the two removals, then message 2 with index 0.
   vector->deleteObject();
   EXPECT_EQ(second.calls, (std::vector<std::pair<S32, S32>>{{1, 1}, {1, 0}, {2, 0}}));
}

TEST_F(GuiMessageVectorTest, ScriptMethods)
{
   makeVector("Log");
   // The steps run in order on one vector. After the fifth step it holds front (tag 0), first (4),
   // last (9) and appended (9). So tag 9 finds last, deleteLine(4) and deleteLine(-1) are out of
   // range, and popFrontLine leaves first at the front.
   const struct
   {
      const char* script;
      const char* result;
   } steps[] = {
       {"return Log.insertLine(-1, \"x\");", "0"},
       {"return Log.insertLine(0, \"first\", 4);", "1"},
       {"Log.pushBackLine(\"last\", 9); return Log.getNumLines();", "2"},
       {"Log.pushFrontLine(\"front\"); return Log.getLineTag(0);", "0"},
       {"return Log.insertLine(3, \"appended\", 9);", "1"},
       {"return Log.getLineTextByTag(9);", "last"},
       {"return Log.getLineIndexByTag(4);", "1"},
       {"return Log.getLineIndexByTag(77);", "-1"},
       {"return Log.getLineText(5);", ""},
       {"return Log.deleteLine(4);", "0"},
       {"return Log.deleteLine(-1);", "0"},
       {"return Log.popFrontLine();", "1"},
       {"return Log.getLineText(0);", "first"},
       {"Log.clear(); return Log.getNumLines();", "0"},
       {"return Log.popBackLine();", "0"},
   };
   for (const auto& step : steps)
      EXPECT_STREQ(eval(step.script), step.result) << step.script;
   EXPECT_TRUE(printed("MessageVector::getLineText(con): out of bounds line"));
   EXPECT_TRUE(printed("MessageVector::popBackLine(): underflow"));
   // With one argument no line is added, so the count stays 0 after the clear.
   EXPECT_STREQ(eval("Log.pushBackLine(\"only one\"); return Log.getNumLines();"), "0")
       << "pushBackLine needs both arguments";
}

TEST_F(GuiMessageVectorTest, DumpEscapesEachLine)
{
   makeVector("Log");
   // The C++ escapes leave script text holding \" and \t, which the script turns into a quote and
   // a tab. dump writes them back escaped.
   eval("Log.pushBackLine(\"say \\\"hi\\\"\", 5); Log.pushBackLine(\"tab\\there\", -2);"
        "Log.dump(\"logs/dump.txt\", \"header line\");");
   EXPECT_TRUE(printed("Dumping message vector Log to logs/dump.txt..."));
   // The dump lands under the test folder. It is opened in binary mode so the \r\n line ends are
   // read exactly as written.
   std::ifstream in(folder->path() + "/logs/dump.txt", std::ios::binary);
   std::stringstream contents;
   contents << in.rdbuf();
   // The expected file is the header, then the line count, then each line as its tag, a blank and
   // its escaped text, every line ending in \r\n.
   EXPECT_EQ(contents.str(), "header line\r\n2\r\n5 say \\\"hi\\\"\r\n-2 tab\\there\r\n");
}

TEST_F(GuiMessageVectorTest, ViewFollowsItsVector)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   MessageVector* vector = makeVector();
   vector->insertLine(0, "one", 0);
   vector->insertLine(1, "two", 0);
   vector->insertLine(2, "three", 0);
   GuiMessageVectorCtrl* view = makeView();
   ASSERT_TRUE(view->attach(vector));
   ASSERT_EQ(view->getLineData().size(), 3u);
   // Three one-line messages make the view three font heights tall.
   EXPECT_EQ(view->getExtent().y, 3 * lineHeight());

   // The two line feeds split this message into three physical lines.
   vector->insertLine(1, "a\n\nb", 0);
   EXPECT_EQ(view->getLineData()[1].wraps.size(), 3u) << "three physical lines, the middle one empty";
   // The empty middle line is recorded as an end that comes before its start.
   EXPECT_LT(view->getLineData()[1].wraps[1].end, view->getLineData()[1].wraps[1].start);
   EXPECT_EQ(view->getLineData()[2].firstPhysicalLine, 4u);
   EXPECT_EQ(view->getExtent().y, 6 * lineHeight());

   vector->deleteObject();
   EXPECT_FALSE(view->isAttached());
   EXPECT_TRUE(view->getLineData().empty());
   // Detached, the view keeps one line of height rather than none.
   EXPECT_EQ(view->getExtent().y, lineHeight());

   // Registered but never added under the awake content, so the view is not awake and attach
   // refuses it.
   GuiMessageVectorCtrl* asleep = new GuiMessageVectorCtrl;
   ASSERT_TRUE(asleep->registerObject());
   EXPECT_FALSE(asleep->attach(makeVector())) << "only awake views attach";
   asleep->deleteObject();
}

TEST_F(GuiMessageVectorTest, MatchesAndWraps)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   const struct
   {
      const char* name;
      const char* pattern;
      const char* text;
      std::vector<std::string> matches;
   } cases[] = {
       {"a lower-case prefix", "news", "see news://a.b/c now", {"news://a.b/c"}},
       {"the text's case does not matter", "news", "see NEWS://A now", {"NEWS://A"}},
       {"a prefix with capitals never matches", "NEWS", "see news://a.b/c now", {}},
       {"two matches and a tab end", "http", "http://a\tx http://b", {"http://a", "http://b"}},
       {"no scheme separator", "http", "http:/a", {}},
   };
   for (const auto& c : cases)
   {
      MessageVector* vector = makeVector();
      vector->insertLine(0, c.text, 0);
      GuiMessageVectorCtrl* view = makeView();
      // The pattern goes into slot 0 of the allowed matches before attach, which lays out the line
      // and finds its matches.
      view->mAllowedMatches[0] = gStringTable->insert(c.pattern, true);
      ASSERT_TRUE(view->attach(vector));
      std::vector<std::string> found;
      for (const auto& match : view->getLineData()[0].matches)
         found.push_back(std::string(c.text + match.start, size_t(match.end - match.start + 1)));
      EXPECT_EQ(found, c.matches) << c.name;
      // Each case uses its own view and vector, both deleted before the next case.
      view->deleteObject();
      vector->deleteObject();
   }

   // Wrapping at a blank keeps the blank on the first line; a word longer
   // than the width is cut where it stops fitting; continuation lines are
   // narrower by the indent.
   const U32 wordWidth = profile->mFont->getStrWidthPrecise("aaaa bbbb ");
   MessageVector* vector = makeVector();
   vector->insertLine(0, "aaaa bbbb cccc", 0);
   vector->insertLine(1, "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", 0);
   GuiMessageVectorCtrl* view = makeView(S32(wordWidth) + 2);
   view->mLineContinuationIndent = 0;
   ASSERT_TRUE(view->attach(vector));
   const auto& wraps = view->getLineData()[0].wraps;
   ASSERT_EQ(wraps.size(), 2u);
   EXPECT_EQ(wraps[0].start, 0);
   // End 9 is inclusive, so the first line holds 10 characters, the second blank included.
   EXPECT_EQ(wraps[0].end, 9) << "\"aaaa bbbb \"";
   const auto& cut = view->getLineData()[1].wraps;
   ASSERT_GT(cut.size(), 1u);
   // The first cut[0].end + 1 characters form the first piece. The next check shows that one more
   // character would not fit in the width.
   const U32 firstWidth =
       profile->mFont->getStrNWidthPrecise("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", U32(cut[0].end + 1));
   EXPECT_LE(firstWidth, wordWidth + 2);
   EXPECT_GT(profile->mFont->getStrNWidthPrecise("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", U32(cut[0].end + 2)),
             wordWidth + 2);
}

TEST_F(GuiMessageVectorTest, ClicksOnMatches)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   MessageVector* vector = makeVector();
   vector->insertLine(0, "go http://one and http://two", 0);
   GuiMessageVectorCtrl* view = makeView(600, nullptr, "Chat");
   view->mAllowedMatches[0] = gStringTable->insert("http");
   ASSERT_TRUE(view->attach(vector));
   eval("function Chat::urlClickCallback(%this, %url) { $clicked = $clicked @ \"[\" @ %url @ \"]\"; }");
   Con::setVariable("$clicked", "");

   GFont* font = profile->mFont;
   const S32 one = S32(font->getStrWidth("go ")) + 3;
   const S32 two = S32(font->getStrWidth("go http://one and ")) + 3;
   const S32 plain = S32(font->getStrWidth("go http://one a"));
   const struct
   {
      const char* name;
      S32 pressX, releaseX;
      const char* clicked;
   } cases[] = {
       {"release on the pressed match", one, one + 5, "[http://one]"},
       {"release on another match", one, two, ""},
       {"release on plain text", two, plain, ""},
       {"press on plain text", plain, plain, ""},
   };
   for (const auto& c : cases)
   {
      Con::setVariable("$clicked", "");
      // y 2 lies inside the first line. toScreenPoint turns view coordinates into the screen
      // points that mouse events carry.
      const Point2I press = view->toScreenPoint(Point2I(c.pressX, 2));
      const Point2I release = view->toScreenPoint(Point2I(c.releaseX, 2));
      view->onMouseDown(mouseEvent(press.x, press.y));
      view->onMouseUp(mouseEvent(release.x, release.y));
      // Only a press and release on the same match calls urlClickCallback, which appends the URL
      // in brackets.
      EXPECT_STREQ(Con::getVariable("$clicked"), c.clicked) << c.name;
   }

   // Negative spacing makes the line height 0 or less: hits still work.
   view->mLineSpacingPixels = -lineHeight() - 4;
   S32 line = -2, matchRef = -2;
   view->findHit(Point2I(one, 0), line, matchRef);
   EXPECT_EQ(line, 0);
   EXPECT_EQ(matchRef, 0);
}

TEST_F(GuiMessageVectorTest, NewLinesKeepTheBottomInView)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   GuiScrollCtrl* scroll = makeControl<GuiScrollCtrl>(0, 0, 200, 100, content);
   scroll->mForceHScrollBar = GuiScrollCtrl::ScrollBarAlwaysOff;
   scroll->mForceVScrollBar = GuiScrollCtrl::ScrollBarDynamic;
   GuiMessageVectorCtrl* view = makeView(180, scroll);
   MessageVector* vector = makeVector();
   ASSERT_TRUE(view->attach(vector));
   for (int i = 0; i < 20; i++)
      vector->insertLine(vector->getNumLines(), "line", 0);
   // Twenty lines push the scroll to the bottom: its position equals the total text height less
   // the visible content height.
   EXPECT_EQ(scroll->getScrollPosition().y, 20 * lineHeight() - scroll->getContentExtent().y);
   scroll->scrollTo(0, 0);
   vector->insertLine(vector->getNumLines(), "line", 0);
   EXPECT_EQ(scroll->getScrollPosition().y, 0) << "scrolled up: stays";
}
