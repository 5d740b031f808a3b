// The console's on-screen views: the log view following the end of the log,
// the input line's completion and page keys, and the expression label.

#include <gtest/gtest.h>

#include "guiTextTestFixture.h"

#include "gui/containers/guiScrollCtrl.h"
#include "gui/editor/guiConsole.h"

#include <string>

namespace
{
// Fixture for the console views: the text fixture's set-up, then an empty console log, so each
// test counts only the lines it prints.
class GuiConsoleTest : public GuiTextTest
{
protected:
   void SetUp() override
   {
      GuiTextTest::SetUp();
      // Without this, lines logged by earlier tests or by the base set-up would add rows to the
      // view and break the row counts below.
      Con::clearLog();
   }

   // Builds a scroll control at (10, 10), 300 wide and height tall, registered and placed under
   // the fixture's content; EXPECT is used because the helper returns a value and cannot ASSERT.
   GuiScrollCtrl* makeScroll(S32 height)
   {
      GuiScrollCtrl* scroll = new GuiScrollCtrl;
      scroll->mBounds.set(10, 10, 300, height);
      EXPECT_TRUE(scroll->registerObject());
      content->addObject(scroll);
      return scroll;
   }

   static void logLines(S32 count)
   {
      for (S32 i = 0; i < count; i++)
         Con::printf("line %d", i);
   }

   // True when the child's bottom edge (position plus extent) lies on the content area's bottom
   // edge, that is when the scroll shows the last row.
   static bool atBottom(GuiScrollCtrl* scroll)
   {
      return scroll->getChildPosition().y + scroll->getChildExtent().y ==
             scroll->getContentPosition().y + scroll->getContentExtent().y;
   }

   // Only the key code and modifier are set; the rest of the event keeps its defaults.
   static GuiEvent keyEvent(U8 code, U8 modifier = 0)
   {
      GuiEvent event;
      event.keyCode = code;
      event.modifier = modifier;
      return event;
   }
};

// The view starts at 1 x 1 inside a 100-pixel-high scroll; each onPreRender resizes it to the log.
TEST_F(GuiConsoleTest, LogViewFollowsTheEndOnlyWhenShowingIt)
{
   GuiScrollCtrl* scroll = makeScroll(100);
   GuiConsole* view = makeControl<GuiConsole>(0, 0, 1, 1, scroll);
   ASSERT_NE(view, nullptr);
   logLines(10);
   // onPreRender picks up the new log entries; the size is one column by one row per entry.
   view->onPreRender();
   EXPECT_EQ(view->getSize(), Point2I(1, 10));
   const S32 rowHeight = view->getGridCellSize().y;
   ASSERT_GT(rowHeight, 0);
   // The height is rows times cell height: 10 lines give 10 * rowHeight pixels.
   EXPECT_EQ(view->mBounds.extent.y, 10 * rowHeight);
   EXPECT_TRUE(atBottom(scroll));

   logLines(2);
   view->onPreRender();
   EXPECT_EQ(view->getSize(), Point2I(1, 12));
   EXPECT_TRUE(atBottom(scroll)); // row 11 is the last one shown

   // Scrolled up, new lines do not pull the view down.
   scroll->scrollTo(0, 0);
   // After scrolling to the top, two more lines must not move the view back to the end.
   logLines(2);
   view->onPreRender();
   EXPECT_EQ(view->getSize(), Point2I(1, 14));
   EXPECT_FALSE(atBottom(scroll));

   // The cell width follows the widest line and never shrinks.
   const S32 width = view->getGridCellSize().x;
   const std::string wide(60, 'W');
   Con::printf("%s", wide.c_str());
   view->onPreRender();
   GFont* font = profile->mFont;
   // The cell width is the pixel width of the widest line plus 6.
   EXPECT_EQ(view->getGridCellSize().x, S32(font->getStrWidth(wide.c_str())) + 6);
   EXPECT_GT(view->getGridCellSize().x, width);
   const S32 wideWidth = view->getGridCellSize().x;

   // Clearing the log drops the rows to zero but keeps the wide cell; a later line counts from one
   // again.
   Con::clearLog();
   view->onPreRender();
   EXPECT_EQ(view->getSize(), Point2I(1, 0));
   EXPECT_EQ(view->getGridCellSize().x, wideWidth);
   Con::printf("after");
   view->onPreRender();
   EXPECT_EQ(view->getSize(), Point2I(1, 1));
}

TEST_F(GuiConsoleTest, TabCompletesBothWaysWithinTheLine)
{
   // Three functions share the prefix "zzq"; completion walks them in the order a, b, c.
   eval("function zzqa() {} function zzqb() {} function zzqc() {}");
   GuiConsoleEditCtrl* edit = makeControl<GuiConsoleEditCtrl>(0, 0, 300, 20, content);
   ASSERT_NE(edit, nullptr);
   // The console line keeps every key, so Tab reaches its handler and does not move the focus.
   EXPECT_TRUE(edit->mSinkAllKeyEvents);

   edit->setText("zzq");
   edit->setCursorPos(3);
   // Tab with the cursor after "zzq" gives the first match; Shift-Tab from the same fresh text
   // goes backwards and gives the last one.
   EXPECT_TRUE(edit->onKeyDown(keyEvent(KEY_TAB)));
   const std::string first = edit->getTextUTF8();
   edit->setText("zzq");
   edit->setCursorPos(3);
   EXPECT_TRUE(edit->onKeyDown(keyEvent(KEY_TAB, ModifierLShift)));
   const std::string last = edit->getTextUTF8();
   EXPECT_EQ(first, "zzqa");
   EXPECT_EQ(last, "zzqc");

   // A completion longer than the line is cut to 255 characters.
   const std::string longName = "zzl" + std::string(297, 'x');
   // The name is 300 characters long: "zzl" plus 297 x's.
   eval(("function " + longName + "() {}").c_str());
   edit->setText("zzl");
   edit->setCursorPos(3);
   EXPECT_TRUE(edit->onKeyDown(keyEvent(KEY_TAB)));
   EXPECT_EQ(std::string(edit->getTextUTF8()), longName.substr(0, 255));
}

TEST_F(GuiConsoleTest, PageKeysFindTheScrollControlOrGiveUp)
{
   // An edit line with no scroll control beside it: the page key finds none and the flag stays
   // false.
   GuiConsoleEditCtrl* lone = makeControl<GuiConsoleEditCtrl>(0, 0, 300, 20, content);
   ASSERT_NE(lone, nullptr);
   lone->onKeyDown(keyEvent(KEY_PAGE_UP));
   EXPECT_FALSE(lone->mUseSiblingScroller);

   // The frame holds the scroll control and the edit line as siblings, which is where the page key
   // looks.
   GuiControl* frame = makeControl(0, 100, 300, 300, content);
   GuiScrollCtrl* scroll = new GuiScrollCtrl;
   scroll->mBounds.set(0, 0, 300, 100);
   ASSERT_TRUE(scroll->registerObject());
   frame->addObject(scroll);
   GuiConsole* view = makeControl<GuiConsole>(0, 0, 1, 1, scroll);
   // Forty rows make the view far taller than the 100-pixel scroll, so a page down has room to
   // move.
   logLines(40);
   view->onPreRender();
   GuiConsoleEditCtrl* edit = makeControl<GuiConsoleEditCtrl>(0, 200, 300, 20, frame);
   scroll->scrollTo(0, 0);
   // Page down from the top pushes the child above the content's top edge and caches the sibling
   // scroll control.
   EXPECT_TRUE(edit->onKeyDown(keyEvent(KEY_PAGE_DOWN)));
   EXPECT_LT(scroll->getChildPosition().y, scroll->getContentPosition().y);
   EXPECT_TRUE(edit->mUseSiblingScroller);

   // The cached scroll control goes away: the next page key looks again.
   scroll->deleteObject();
   // With the cached control deleted the search runs again, finds nothing and clears the flag.
   edit->onKeyDown(keyEvent(KEY_PAGE_DOWN));
   EXPECT_FALSE(edit->mUseSiblingScroller);
}

TEST_F(GuiConsoleTest, ExpressionLabelEvaluatesEveryFrame)
{
   // A label whose script value is an expression; onPreRender evaluates it.
   GuiConsoleTextCtrl* label = makeControl<GuiConsoleTextCtrl>(0, 0, 100, 20, content);
   ASSERT_NE(label, nullptr);
   label->setScriptValue("1 + 2");
   label->onPreRender();
   // The result goes into $temp while the label's value stays the expression text.
   EXPECT_STREQ(Con::getVariable("$temp"), "3");
   EXPECT_STREQ(label->getScriptValue(), "1 + 2");

   eval("$n = 5;");
   // The expression reads a global, so the label follows changes to $n on the next frame.
   label->setScriptValue("$n * 2");
   label->onPreRender();
   EXPECT_STREQ(Con::getVariable("$temp"), "10");
   EXPECT_STREQ(eval("return isDebugBuild();"), "0");
}
} // namespace
