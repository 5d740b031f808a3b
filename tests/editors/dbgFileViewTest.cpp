/*
 * Tests the debugger's source view by writing files into the resource manager, opening them, and
 * then checking rows, breakpoint marks, find, the watch word under the mouse and mouse presses.
 * DbgFileViewTest places one registered view in the canvas, and its script callbacks append to
 * $log; log() and clearLog() read and reset that log between steps. A file has to be opened before
 * marks, the current line or a find act on it, and setCurrentLine is needed before the watch word
 * is reported. DbgFileViewDrawTest builds its own view on GL, where a long line is searched,
 * measured and drawn.
 */
#define KG_GL_NO_REDIRECT

#include "gui/guiContainerFixture.h"
#include "gui/guiRenderFixture.h"

#include "core/fileStream.h"
#include "gui/editor/dbgFileView.h"

#include <string>

namespace
{
// Writes the text as raw bytes and registers the file so that open() can find it; an ASSERT
// failing here only returns from this helper, so the calling test keeps running.
void writeTextResource(const char* name, const std::string& text)
{
   FileStream out;
   ASSERT_TRUE(gResourceManager->openFileForWrite(out, name));
   // The length is passed explicitly, so an empty string writes zero bytes and produces the empty
   // file that open() rejects later.
   ASSERT_TRUE(out.write(U32(text.size()), text.data()));
   out.close();
   gResourceManager->addResource(name);
}
} // namespace

// A source view in an 800 x 600 canvas; "DbgSetCursorWatch" and the view's
// callbacks append to $log.
class DbgFileViewTest : public GuiContainerTest
{
protected:
   DbgFileView* view = nullptr;

   void SetUp() override
   {
      GuiContainerTest::SetUp();
      eval(
          "new GuiControlProfile(ViewProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; modal = true; };");
      // DbgSetCursorWatch wraps its argument in brackets, so an empty report logs "watch[]", which
      // is different from no call at all (an empty log).
      eval("function DbgSetCursorWatch(%w) { $log = $log @ \"watch[\" @ %w @ \"]\"; }"
           "function View::onSetBreakPoint(%this, %l) { $log = $log @ \"set \" @ %l; }"
           "function View::onRemoveBreakPoint(%this, %l) { $log = $log @ \"remove \" @ %l; }"
           "function View::onSetWatch(%this, %w) { $log = $log @ \"setWatch \" @ %w; }");
      view = new DbgFileView;
      view->mBounds.set(0, 0, 600, 400);
      view->setControlProfile(find<GuiControlProfile>("ViewProfile"));
      // The name "View" is what the View:: callbacks and the script calls such as View.open bind
      // to.
      ASSERT_TRUE(view->registerObject("View"));
      content->addObject(view);
      ASSERT_NE(font(), nullptr);
   }

   static std::string log() { return Con::getVariable("$log"); }
   static void clearLog() { Con::setVariable("$log", ""); }

   std::string line(U32 i) const { return view->getLine(i).text; }

   GFont* font() { return view->getControlProfile()->mFont; }

   // Screen point over character index c of row r.
   Point2I charPoint(S32 row, const char* text, S32 c)
   {
      // x is the text margin plus the pixel width of the first c characters, plus 1 so the point
      // lands inside character c rather than on its left edge; y is 2 pixels into row r.
      const S32 x = DbgFileView::TextX + S32(font()->getStrNWidth(text, U32(c))) + 1;
      return view->toScreenPoint(Point2I(x, row * view->getGridCellSize().y + 2));
   }
};

TEST_F(DbgFileViewTest, FilesSplitIntoRowsWithTabsExpanded)
{
   const struct
   {
      const char* name;
      const char* text;
      std::vector<std::string> rows;
   } cases[] = {
       {"crlf.cs", "a\r\n\tb\r\nlast", {"a", "   b", "last"}},
       {"final.cs", "x\ny\n", {"x", "y"}},
       {"tabs.cs", "\t\t\n", {"      "}},
   };
   for (const auto& c : cases)
   {
      writeTextResource(c.name, c.text);
      ASSERT_TRUE(view->open(c.name)) << c.name;
      ASSERT_EQ(view->lineCount(), c.rows.size()) << c.name;
      for (U32 i = 0; i < c.rows.size(); i++)
         EXPECT_EQ(line(i), c.rows[i]) << c.name << " row " << i;
      // The grid has one cell row per line.
      EXPECT_EQ(view->getSize().y, S32(c.rows.size()));
   }

   // Failures keep what is shown.
   writeTextResource("empty.cs", "");
   EXPECT_STREQ(eval("return View.open(\"missing.cs\");"), "0");
   EXPECT_TRUE(printed("DbgFileView: unable to open file missing.cs."));
   EXPECT_FALSE(view->open("empty.cs"));
   EXPECT_FALSE(view->open(""));
   // tabs.cs, with its single row, is still the shown file after all three failed opens.
   EXPECT_EQ(view->lineCount(), 1u);
}

TEST_F(DbgFileViewTest, MarksSurviveReopeningTheSameFileOnly)
{
   writeTextResource("one.cs", "a\nb\nc\n");
   writeTextResource("two.cs", "a\nb\nc\n");
   // With no file open, the name is empty, so the answer is just a tab and -1.
   EXPECT_STREQ(eval("return View.getCurrentLine();"), "\t-1");
   eval("View.open(\"one.cs\"); View.setBreakPosition(2); View.setBreak(2); View.setBreakPosition(0);"
        "View.setBreak(-1); View.setBreak(4); View.open(\"one.cs\");");
   EXPECT_TRUE(view->getLine(1).breakable);
   EXPECT_TRUE(view->getLine(1).breakpoint);
   EXPECT_FALSE(view->getLine(0).breakable || view->getLine(0).breakpoint);
   EXPECT_FALSE(view->getLine(2).breakable || view->getLine(2).breakpoint);

   // The same text under another name starts without marks.
   eval("View.open(\"two.cs\");");
   EXPECT_FALSE(view->getLine(1).breakable || view->getLine(1).breakpoint);

   // A file deeper than any fixed answer is named whole.
   const std::string deep = std::string(200, 'd') + "/" + std::string(200, 'e') + "/deep.cs";
   writeTextResource(deep.c_str(), "a\n");
   ASSERT_TRUE(view->open(deep.c_str()));
   eval("View.setCurrentLine(1, true);");
   EXPECT_EQ(std::string(eval("return View.getCurrentLine();")), deep + "\t1");
}

TEST_F(DbgFileViewTest, FindStepsThroughEveryMatchThenStartsOver)
{
   writeTextResource("find.cs", "Foo foo\nbar\nxFOO\n");
   ASSERT_TRUE(view->open("find.cs"));
   const struct
   {
      const char* text;
      S32 row;
      S32 start;
   } steps[] = {{"foo", 0, 0}, {"FOO", 0, 4}, {"Foo", 2, 1}, {"foo", -1, -1}, {"foo", 0, 0}, {"bar", 1, 0}};
   for (const auto& step : steps)
   {
      const bool found = view->findString(step.text);
      EXPECT_EQ(found, step.row >= 0) << step.text << " " << step.row;
      EXPECT_EQ(view->getSelectedCell().y, step.row) << step.text;
      EXPECT_EQ(view->getHighlightStart(), step.start) << step.text;
      // The highlight ends one past the match, start + 3 for these three-letter words.
      EXPECT_EQ(view->getHighlightEnd(), step.row >= 0 ? step.start + 3 : -1) << step.text;
   }
   EXPECT_FALSE(view->findString(""));
}

TEST_F(DbgFileViewTest, TheVariableUnderTheMouseIsReportedWhole)
{
   // Indices: '$' is 5, 'd' of "Audio" is 14, 'h' of "echo" is 2, and the final 'e' of "volume" is
   // 24.
   const char* text = "echo($pref::Audio::volume);";
   writeTextResource("watch.cs", std::string(text) + "\n");
   ASSERT_TRUE(view->open("watch.cs"));
   clearLog();

   // Without a current line only empty reports.
   canvas->setCursorPos(charPoint(0, text, 8));
   view->onPreRender();
   EXPECT_EQ(log(), "watch[]");

   eval("View.setCurrentLine(1, true);");
   EXPECT_STREQ(eval("return View.getCurrentLine();"), "watch.cs\t1");
   const struct
   {
      S32 at;
      const char* expected;
   } cases[] = {
       {5, "watch[$pref::Audio::volume]"},  // the dollar sign
       {14, ""},                            // same word: no call
       {2, "watch[]"},                      // an identifier without "$"
       {24, "watch[$pref::Audio::volume]"}, // the last letter
   };
   for (const auto& c : cases)
   {
      clearLog();
      canvas->setCursorPos(charPoint(0, text, c.at));
      view->onPreRender();
      EXPECT_EQ(log(), c.expected) << c.at;
   }

   // A name longer than any fixed scan is reported whole.
   const std::string longName = "$" + std::string(300, 'w');
   writeTextResource("longWatch.cs", longName + ";\n");
   ASSERT_TRUE(view->open("longWatch.cs"));
   eval("View.setCurrentLine(1, true);");
   clearLog();
   canvas->setCursorPos(charPoint(0, longName.c_str(), 3));
   view->onPreRender();
   EXPECT_EQ(log(), "watch[" + longName + "]");
}

TEST_F(DbgFileViewTest, MarginPressesReportBreakableLines)
{
   writeTextResource("marks.cs", "a\nb\nc\n");
   ASSERT_TRUE(view->open("marks.cs"));
   eval("View.setBreakPosition(2); View.setBreakPosition(3); View.setBreak(3);");
   const S32 rowHeight = view->getGridCellSize().y;
   for (S32 row : {0, 1, 2})
   {
      clearLog();
      const Point2I at = view->toScreenPoint(Point2I(5, row * rowHeight + 2));
      view->onMouseDown(mouse(at.x, at.y));
      view->onMouseUp(mouse(at.x, at.y));
      EXPECT_EQ(log(), row == 0 ? "" : (row == 1 ? "set 2" : "remove 3")) << row;
   }
}

TEST_F(DbgFileViewTest, DoubleClickOnTheWatchWordSetsAWatchAndDragSelects)
{
   // Indices: '%' is 4 and "%count" runs through 10; character 6 is the 'o'.
   const char* text = "x = %count + 1;";
   writeTextResource("sel.cs", std::string(text) + "\n");
   ASSERT_TRUE(view->open("sel.cs"));
   eval("View.setCurrentLine(1, true);");
   const Point2I word = charPoint(0, text, 6);
   canvas->setCursorPos(word);
   // The pre-render pass picks up the word under the cursor as the watch word; that logs
   // "watch[%count]", which clearLog drops before the double press.
   view->onPreRender();

   GuiEvent press = mouse(word.x, word.y);
   view->onMouseDown(press);
   view->onMouseUp(press);
   clearLog();
   press.mouseClickCount = 2;
   view->onMouseDown(press);
   EXPECT_EQ(log(), "setWatch %count");
   // The highlight is [4, 10), the whole "%count".
   EXPECT_EQ(view->getHighlightStart(), 4);
   EXPECT_EQ(view->getHighlightEnd(), 10);
   view->onMouseUp(press);

   // A drag from character 6 back to 2 selects [2, 7); past the text, to
   // the end.
   const Point2I from = charPoint(0, text, 6);
   view->onMouseDown(mouse(from.x, from.y));
   const Point2I back = charPoint(0, text, 2);
   view->onMouseDragged(mouse(back.x, back.y));
   EXPECT_EQ(view->getHighlightStart(), 2);
   EXPECT_EQ(view->getHighlightEnd(), 7);
   view->onMouseDragged(mouse(from.x + 500, from.y));
   EXPECT_EQ(view->getHighlightStart(), 6);
   // Past the text, the end is one past the last character: 15 + 1 = 16, while the start stays at
   // the press.
   EXPECT_EQ(view->getHighlightEnd(), S32(strlen(text)) + 1);
   view->onMouseUp(mouse(from.x + 500, from.y));
}

// Long lines drawn and scanned on GL: the measurement stays inside them.
class DbgFileViewDrawTest : public GuiDrawTest<GuiImageTest>
{
protected:
   DbgFileViewDrawTest() : GuiDrawTest("debugger view", 400, 100) {}
};

TEST_F(DbgFileViewDrawTest, ALongLineIsMeasuredWithinItsText)
{
   GuiControlProfile* profile = makeProfile();
   ASSERT_NE(profile, nullptr);
   profile->mFontType = gStringTable->insert("DejaVu Sans");
   profile->mFontSize = 14;
   std::string text(990, 'a');
   // 990 letters, a space at 990, then "$v::tail" from 991, for 999 characters in all.
   text += " $v::tail";
   writeTextResource("long.cs", text + "\nshort\n");
   DbgFileView* view = makeControl<DbgFileView>(0, 0, 400, 100);
   ASSERT_NE(view, nullptr);
   view->awaken();
   ASSERT_TRUE(view->open("long.cs"));
   ASSERT_TRUE(view->findString("$v::tail"));
   EXPECT_EQ(view->getHighlightStart(), 991);
   // An x of 1 << 20 pixels lies far beyond the text's width, so no character is found.
   EXPECT_EQ(view->charAt(text.c_str(), 1 << 20), -1);
   clearWindow();
   // Row 0 is drawn as selected, over the whole long line, and then read back.
   view->onRenderCell(Point2I(0, 0), Point2I(0, 0), true, false);
   readWindow();
   // Pairs with awaken() above.
   view->sleep();
}
