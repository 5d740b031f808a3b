// The editable markup text driven by synthetic keys: insertion limits and
// the denied sound, selection keys, clipboard, deletion, vertical moves and
// the commands.

#include <gtest/gtest.h>

#include <string>

#include "guiTextTestFixture.h"

#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiMLTextEditCtrl.h"
#include "platform/platformBrowser.h"

namespace
{
class GuiMLTextEditTest : public GuiTextTest
{
protected:
   GuiMLTextEditCtrl* makeEditor(const char* text, S32 maxChars = -1)
   {
      GuiMLTextEditCtrl* edit = makeControl<GuiMLTextEditCtrl>(0, 0, 300, 20, content);
      // A limit of -1 sets no length limit, which the table's -1 rows rely on.
      edit->mMaxBufferSize = maxChars;
      edit->setText(text, U32(std::strlen(text)));
      // Each run of the console command adds 1 to $edits, so the count shows how many keys ran the
      // command.
      edit->mConsoleCommand = gStringTable->insert("$edits++;");
      Con::setIntVariable("$edits", 0);
      return edit;
   }

   static std::string textOf(GuiMLTextCtrl* edit) { return edit->getTextContent(); }
};
} // namespace

TEST_F(GuiMLTextEditTest, KeySequences)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   // The denied sound must start so that soundsMade can count refusals.
   ASSERT_TRUE(startDeniedSound());
   // Each case gives the start text, limit, cursor and keys in press() notation, then the expected
   // text, cursor, denied sounds and command runs. In the first case, 9 bytes under a limit of 10
   // refuse 'x' with one sound, and the command still runs once.
   const struct
   {
      const char* name;
      const char* start;
      S32 maxChars;
      S32 cursor; // set before the keys
      const char* keys;
      const char* text;
      U32 cursorAfter;
      U32 denied;
      S32 commands;
   } cases[] = {
       {"maxChars 10 refuses a tenth character", "123456789", 10, 9, "x", "123456789", 9, 1, 1},
       {"typing within maxChars", "12345678", 10, 8, "x", "12345678x", 9, 0, 1},
       {"backspace at 0 runs nothing", "abc", -1, 0, "<bs>", "abc", 0, 0, 0},
       {"delete at the end runs nothing", "abc", -1, 3, "<del>", "abc", 3, 0, 0},
       {"backspace deletes before the cursor", "abc", -1, 2, "<bs>", "ac", 1, 0, 1},
       {"delete removes at the cursor", "abc", -1, 0, "<del>", "bc", 0, 0, 1},
       {"return inserts a line feed", "ab", -1, 1, "<ret>", "a\nb", 2, 0, 1},
       {"typing replaces the selection", "abcd", -1, 1, "<+right><+right>X", "aXd", 2, 0, 2},
       {"Ctrl+X cuts the selection", "abcd", -1, 0, "<+right><+right><^x>", "cd", 0, 0, 1},
       {"Ctrl+A then backspace empties", "abcd", -1, 0, "<^a><bs>", "", 0, 0, 1},
       {"left and right stop at the ends", "ab", -1, 0, "<left><right><right><right>z", "abz", 3, 0, 1},
       {"home and end of the line", "abc", -1, 1, "<end>x<home>y", "yabcx", 1, 0, 2},
   };
   for (const auto& c : cases)
   {
      GuiMLTextEditCtrl* edit = makeEditor(c.start, c.maxChars);
      edit->setCursorPosition(c.cursor);
      // The count is read here so that the later read covers only this case's keys.
      soundsMade();
      press(edit, c.keys);
      EXPECT_EQ(textOf(edit), c.text) << c.name;
      EXPECT_EQ(edit->getCursorPosition(), c.cursorAfter) << c.name;
      EXPECT_EQ(soundsMade(), c.denied) << c.name;
      EXPECT_EQ(Con::getIntVariable("$edits", -1), c.commands) << c.name;
      edit->deleteObject();
   }
}

TEST_F(GuiMLTextEditTest, PasteAndTypedCharactersCountWholeCharacters)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   ASSERT_TRUE(startDeniedSound());
   GuiMLTextEditCtrl* edit = makeEditor("1234567", 10);
   edit->setCursorPosition(7);
   Platform::setClipboard("abcde");
   press(edit, "<^v>");
   // A limit of 10 allows 9 bytes, which is 2 more than the 7 present, so only 'ab' of the paste
   // goes in.
   EXPECT_EQ(textOf(edit), "1234567ab") << "a 5-character paste into 7 inserts 2";
   EXPECT_EQ(edit->getCursorPosition(), 9u);

   // Two bytes left: "é" (two bytes) fits, a third byte would split "€".
   edit->deleteObject();
   edit = makeEditor("1234567", 10);
   edit->setCursorPosition(7);
   Platform::setClipboard("\xC3\xA9\xE2\x82\xAC");
   press(edit, "<^v>");
   // The two free bytes take the whole two-byte sequence. The three-byte sequence after it is
   // dropped.
   EXPECT_EQ(textOf(edit), "1234567\xC3\xA9");
   // The cursor moves by 1 for the two-byte character: 7 + 1 = 8.
   EXPECT_EQ(edit->getCursorPosition(), 8u) << "the cursor counts units, not bytes";
   EXPECT_LE(edit->getCursorPosition(), edit->getTextLength());

   // Nothing whole fits: refused with the sound.
   edit->deleteObject();
   edit = makeEditor("12345678", 10);
   edit->setCursorPosition(8);
   soundsMade();
   // Three bytes must fit into the one free byte (9 - 8), so nothing whole fits.
   Platform::setClipboard("\xE2\x82\xAC");
   press(edit, "<^v>");
   EXPECT_EQ(textOf(edit), "12345678");
   EXPECT_EQ(soundsMade(), 1u);

   // A typed character goes in whole.
   edit->deleteObject();
   edit = makeEditor("ab");
   edit->setCursorPosition(1);
   // The third argument is the typed code point. It is stored as its full UTF-8 bytes but counted
   // as one unit, so the text is 3 long and the cursor is at 2.
   edit->onKeyDown(keyEvent(0, 0, 0xE9));
   EXPECT_EQ(textOf(edit), "a\xC3\xA9"
                           "b");
   EXPECT_EQ(edit->getTextLength(), 3u);
   EXPECT_EQ(edit->getCursorPosition(), 2u);
   // A code point that takes three UTF-8 bytes goes in after the first, at the cursor.
   edit->onKeyDown(keyEvent(0, 0, 0x20AC));
   EXPECT_EQ(textOf(edit), "a\xC3\xA9\xE2\x82\xAC"
                           "b");
}

TEST_F(GuiMLTextEditTest, SelectionKeys)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   GuiMLTextEditCtrl* edit = makeEditor("abcdefg");
   edit->assignName("Editor");
   edit->setCursorPosition(3);
   // The anchor is at 3. Two steps right reach 5, and one step back leaves 3 to 4 selected.
   press(edit, "<+right><+right><+left>");
   ASSERT_TRUE(edit->hasSelection());
   EXPECT_EQ(edit->getSelectionStart(), 3u);
   EXPECT_EQ(edit->getSelectionEnd(), 4u);
   press(edit, "<+left>");
   EXPECT_FALSE(edit->hasSelection()) << "back to the anchor";
   // Moving two past the anchor to the left selects 1 to 3.
   press(edit, "<+left><+left>");
   EXPECT_EQ(edit->getSelectionStart(), 1u);
   EXPECT_EQ(edit->getSelectionEnd(), 3u);
   Platform::setClipboard("");
   press(edit, "<^c>");
   EXPECT_STREQ(Platform::getClipboard(), "bc");
   // Copying leaves the cursor where it was.
   EXPECT_EQ(edit->getCursorPosition(), 3u);

   GuiMLTextEditCtrl* empty = makeEditor("");
   empty->assignName("Empty");
   // Ctrl+A on empty text reports a 0-to-0 selection, while the script selectAll on empty text
   // below leaves none.
   press(empty, "<^a>");
   EXPECT_TRUE(empty->hasSelection()) << "Ctrl+A on an empty text";
   EXPECT_EQ(empty->getSelectionStart(), 0u);
   EXPECT_EQ(empty->getSelectionEnd(), 0u);
   empty->clearSelection();
   eval("Empty.selectAll();");
   EXPECT_FALSE(empty->hasSelection()) << "selectAll on an empty text";
   eval("Editor.selectAll();");
   EXPECT_TRUE(edit->hasSelection());
   EXPECT_EQ(edit->getSelectionEnd(), 7u);
}

TEST_F(GuiMLTextEditTest, VerticalMovesKeepTheColumn)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   GuiScrollCtrl* scroll = makeControl<GuiScrollCtrl>(0, 0, 300, 40, content);
   scroll->mForceHScrollBar = GuiScrollCtrl::ScrollBarAlwaysOff;
   scroll->mForceVScrollBar = GuiScrollCtrl::ScrollBarDynamic;
   GuiMLTextEditCtrl* edit = makeControl<GuiMLTextEditCtrl>(0, 0, 280, 20, scroll);
   const char* text = "abcdef\nab\nabcdef\nabcdef\nabcdef";
   edit->setText(text, U32(std::strlen(text)));
   edit->reflow();
   EXPECT_TRUE(edit->pointInControl(Point2I(1000, 1000))) << "inside a scroll control the whole window edits";

   edit->setCursorPosition(5); // after "abcde"
   press(edit, "<up>");
   EXPECT_EQ(edit->getCursorPosition(), 5u) << "up from the first line stays";
   EXPECT_EQ(scroll->getScrollPosition().y, 0);
   press(edit, "<down>");
   // From column 5, down reaches the 2-character line and stops at its end, position 9.
   EXPECT_EQ(edit->getCursorPosition(), 9u) << "the short line's end";
   press(edit, "<down>");
   EXPECT_EQ(edit->getCursorPosition(), 15u) << "the first column comes back";
   press(edit, "<down><down>");
   // Two more downs move the cursor past the 40-pixel view, so the scroll control follows it.
   EXPECT_GT(scroll->getScrollPosition().y, 0) << "the cursor is kept in view";

   edit->mEscapeCommand = gStringTable->insert("$escaped = 1;");
   Con::setIntVariable("$escaped", 0);
   EXPECT_TRUE(edit->onKeyDown(keyEvent(KEY_ESCAPE)));
   EXPECT_EQ(Con::getIntVariable("$escaped", 0), 1);
}

TEST_F(GuiMLTextEditTest, CursorBlinksOnTheClock)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   GuiMLTextEditCtrl* edit = makeEditor("abc");
   const RectI all(0, 0, 640, 480);
   // Clicking focuses the editor, and the cursor shows.
   edit->onMouseDown(mouseEvent(2, 2));
   EXPECT_TRUE(edit->isCursorVisible());
   // Five frames at the same clock time do not toggle the cursor.
   for (int frame = 0; frame < 5; frame++)
      edit->onRender(Point2I(0, 0), all);
   EXPECT_TRUE(edit->isCursorVisible()) << "not before 500 ms";
   // After 501 ms, the next frame hides the cursor.
   advanceTime(501);
   edit->onRender(Point2I(0, 0), all);
   EXPECT_FALSE(edit->isCursorVisible());
   edit->onRender(Point2I(0, 0), all);
   advanceTime(501);
   edit->onRender(Point2I(0, 0), all);
   // Counting from the frame that hid it, this is only the second frame. The frames at the next
   // two lines make four, and only then does the cursor show again.
   EXPECT_FALSE(edit->isCursorVisible()) << "and not before four frames";
   edit->onRender(Point2I(0, 0), all);
   edit->onRender(Point2I(0, 0), all);
   EXPECT_TRUE(edit->isCursorVisible());
}
