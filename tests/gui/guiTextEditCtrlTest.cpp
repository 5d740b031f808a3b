// The one-line editor driven by synthetic key and mouse events: typing rules,
// undo, history, password mode, clipboard, whole-text results, focus and
// the input-method count.

#include <gtest/gtest.h>

#include <string>

#include "guiTextTestFixture.h"

#include "platform/platformBrowser.h"

namespace
{
// Fixture for the edit-control tests: it adds a numbersOnly profile, builds edit controls from
// script so that fields read at add time take effect, and maps letters to key codes for hand-built
// key events.
class GuiTextEditTest : public GuiTextTest
{
protected:
   // The base set-up runs first. NumberProfile is only registered here; KeySequences looks it up
   // by name for its numbersOnly cases.
   void SetUp() override
   {
      GuiTextTest::SetUp();
      eval("new GuiControlProfile(NumberProfile) { fontType = \"DejaVu Sans\"; fontSize = 14;"
           " numbersOnly = true; canKeyFocus = true; };");
   }

   // An awake edit control declared by script (fields that count at add
   // time must be declared).
   GuiTextEditCtrl* declare(const char* name, const char* fields = "")
   {
      // For name "Line" and fields "historySize = 2;" this evaluates `new GuiTextEditCtrl(Line) {
      // position = "10 10"; extent = "200 24"; historySize = 2; }; Content.add(Line);`. It depends
      // on SetUpContentName having named the content control "Content".
      const std::string script = std::string("new GuiTextEditCtrl(") + name + ") { position = \"10 10\";" +
                                 " extent = \"200 24\"; " + fields + " }; Content.add(" + name + ");";
      eval(script.c_str());
      // This is null when no object has that name or the object is not a GuiTextEditCtrl, so every
      // caller asserts on it.
      return dynamic_cast<GuiTextEditCtrl*>(Sim::findObject(name));
   }

   // Call this before declare, because the script it builds adds to "Content" by name.
   void SetUpContentName() { content->assignName("Content"); }

   // The key code is found by offset from KEY_A, so 'q' becomes KEY_A + 16. That only works if the
   // letter codes run in alphabetical order.
   static U8 letterKeyOf(char letter) { return U8(KEY_A + (letter - 'a')); }
};
} // namespace

TEST_F(GuiTextEditTest, KeySequences)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   // This starts the denied sound that soundsMade counts, so the deniedSounds column means nothing
   // if it fails.
   ASSERT_TRUE(startDeniedSound());

   // The keys use press markup: <^z> is Ctrl+Z, <+left> is Shift+Left, and <ins>, <bs>, <del> are
   // the named keys. The counts show that a character refused for maxLength still runs the
   // command, but one refused by numbersOnly does not. For example, "abcdef" at maxLength 5 runs
   // it 6 times, while "a5" runs it once. Undo, cursor moves and a delete at the end never run it.
   const struct
   {
      const char* name;
      S32 maxLength;
      bool numbersOnly;
      const char* keys;
      const char* text;
      S32 cursor;
      U32 deniedSounds;
      S32 commandRuns;
   } cases[] = {
       {"maxLength 5 refuses a sixth character", 5, false, "abcdef", "abcde", 5, 1, 6},
       {"overwrite at cursor 2 replaces the third", 255, false, "abcde<home><right><right><ins>X", "abXde", 3,
        0, 6},
       {"overwrite at maxLength is refused", 3, false, "abc<ins>d", "abc", 3, 1, 4},
       {"overwrite at the end appends", 255, false, "ab<ins>c", "abc", 3, 0, 3},
       {"numbersOnly takes '-' only at 0", 255, true, "1-2<home>-", "-12", 1, 1, 3},
       {"numbersOnly takes '-' once", 255, true, "-1<home>-", "-1", 0, 1, 2},
       {"numbersOnly refuses letters", 255, true, "a5", "5", 1, 1, 1},
       {"Ctrl+Z undoes one step", 255, false, "abc<^z>", "ab", 2, 0, 3},
       {"Ctrl+Z twice redoes", 255, false, "abc<^z><^z>", "abc", 3, 0, 3},
       {"backspace deletes the selection", 255, false, "abcd<+left><+left><bs>", "ab", 2, 0, 5},
       {"Shift+Right at the selection start shrinks it", 255, false, "abcd<+left><+left><+right>x", "abcx", 4,
        0, 5},
       {"typing replaces everything after Ctrl+A", 255, false, "abc<^a>z", "z", 1, 0, 4},
       {"Ctrl+U empties", 255, false, "abc<^u>", "", 0, 0, 4},
       {"delete removes the unit at the cursor", 255, false, "abc<home><del>", "bc", 0, 0, 4},
       {"delete at the end does nothing", 255, false, "abc<del>", "abc", 3, 0, 3},
       {"Ctrl+B and Ctrl+D stand for left and delete", 255, false, "abc<^b><^d>", "ab", 2, 0, 4},
       {"Shift+Home selects to the start", 255, false, "abc<left><+home>x", "xc", 1, 0, 4},
       {"left and right stop at the ends", 255, false, "ab<left><left><left>x<end><right>y", "xaby", 4, 0, 4},
   };
   for (const auto& c : cases)
   {
      // Each case gets a new control, so undo state and the cursor do not carry over. The control
      // is deleted at the end of the loop.
      GuiTextEditCtrl* edit = makeEdit();
      edit->mMaxStrLen = c.maxLength;
      edit->mConsoleCommand = gStringTable->insert("$edits++;");
      if (c.numbersOnly)
         edit->setControlProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("NumberProfile")));
      Con::setIntVariable("$edits", 0);
      // The result is thrown away, so the count checked below covers only this case's keys.
      soundsMade();

      press(edit, c.keys);
      EXPECT_EQ(textOf(edit), c.text) << c.name;
      EXPECT_EQ(edit->getCursorPos(), c.cursor) << c.name;
      EXPECT_EQ(soundsMade(), c.deniedSounds) << c.name;
      EXPECT_EQ(Con::getIntVariable("$edits", -1), c.commandRuns) << c.name;
      edit->deleteObject();
   }
}

TEST_F(GuiTextEditTest, HistoryKeepsTheNewestLinesOnce)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   SetUpContentName();
   GuiTextEditCtrl* edit = declare("Line", "historySize = 2;");
   ASSERT_NE(edit, nullptr);

   // Ctrl+U clears the field after each Return, so the three lines are stored one by one. With
   // historySize 2 the oldest, "a", is dropped, and index 0 is the older of the two kept.
   press(edit, "a<ret><^u>b<ret><^u>c<ret><^u>");
   ASSERT_EQ(edit->getHistoryCount(), 2);
   EXPECT_STREQ(edit->getHistoryLine(0), "b");
   EXPECT_STREQ(edit->getHistoryLine(1), "c");

   const struct
   {
      const char* key;
      const char* shown;
   } browse[] = {{"<up>", "c"},   {"<up>", "b"},  {"<up>", "b"},
                 {"<down>", "c"}, {"<down>", ""}, {"<down>", ""}};
   // Up walks from newest to oldest and stops at "b". Down walks back, and past the newest it
   // shows an empty field and stays there.
   for (const auto& step : browse)
   {
      press(edit, step.key);
      EXPECT_EQ(textOf(edit), step.shown) << step.key;
   }

   // A line equal to the newest one is not stored again.
   press(edit, "c<ret><ret>");
   EXPECT_EQ(edit->getHistoryCount(), 2);
   EXPECT_STREQ(edit->getHistoryLine(0), "b");
   EXPECT_STREQ(edit->getHistoryLine(1), "c");

   // Lines keep 255 bytes, cut at a whole character.
   edit->setText((std::string(254, 'x') + "\xc3\xa9").c_str());
   press(edit, "<ret>");
   EXPECT_EQ(std::string(edit->getHistoryLine(1)), std::string(254, 'x'));
}

TEST_F(GuiTextEditTest, PasswordKeepsNoHistoryAndNoClipboardCopy)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   SetUpContentName();
   GuiTextEditCtrl* edit = declare("Secret", "password = true; historySize = 4;");
   ASSERT_NE(edit, nullptr);
   // The clipboard gets a known value, so any copy or cut that slipped through would show up as a
   // change.
   Platform::setClipboard("untouched");

   press(edit, "hunter<ret>");
   EXPECT_EQ(edit->getHistoryCount(), 0);

   // With history this Up would recall "hunter". The field stays empty instead.
   press(edit, "<^u><up>");
   EXPECT_EQ(textOf(edit), "");

   press(edit, "pw<^a><^c>");
   EXPECT_STREQ(Platform::getClipboard(), "untouched");
   press(edit, "<^x>");
   EXPECT_STREQ(Platform::getClipboard(), "untouched");
   EXPECT_EQ(textOf(edit), "pw");
}

TEST_F(GuiTextEditTest, ClipboardCopyCutAndPaste)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   GuiTextEditCtrl* edit = makeEdit();

   press(edit, "hello<+left><+left><^c>");
   EXPECT_STREQ(Platform::getClipboard(), "lo");
   // Copying clears the selection: cut needs a new one.
   press(edit, "<^x>");
   EXPECT_EQ(textOf(edit), "hello");
   press(edit, "<end><+left><+left><^x>");
   EXPECT_EQ(textOf(edit), "hel");
   EXPECT_STREQ(Platform::getClipboard(), "lo");

   // This is 'h', a two-byte character and "llo". The copy below must give back the bytes
   // unchanged.
   edit->setText("h\xc3\xa9llo");
   press(edit, "<^a><^c>");
   EXPECT_STREQ(Platform::getClipboard(), "h\xc3\xa9llo");

   const struct
   {
      const char* name;
      S32 maxLength;
      const char* before;
      const char* keys;
      std::string clipboard;
      std::string text;
      S32 cursor;
   } pastes[] = {
       {"tags are stripped", 255, "", "", "<color:ff0000>ab", "ab", 2},
       {"inserted at the cursor and cut to maxLength", 5, "abc", "<home><right>", "<spush>wxyz", "awxbc", 3},
       {"no 63-byte limit", 255, "", "", "<tag:1>" + std::string(100, 'p'), std::string(100, 'p'), 100},
       {"replaces the selection", 255, "abc", "<^a>", "Q", "Q", 1},
       {"nothing when only tags", 255, "abc", "", "<spush><spop>", "abc", 3},
       {"line breaks dropped", 255, "", "", "one\ntwo", "onetwo", 6},
   };
   // The keys are pressed before the clipboard is set, so the cursor and selection are in place
   // when Ctrl+V arrives. In the maxLength case "abc" has the cursor at 1, and "<spush>wxyz" loses
   // its tag. Only two letters fit in 5, which gives "awxbc" with the cursor after them at 3.
   for (const auto& p : pastes)
   {
      GuiTextEditCtrl* target = makeEdit();
      target->mMaxStrLen = p.maxLength;
      target->setText(p.before);
      press(target, p.keys);
      Platform::setClipboard(p.clipboard.c_str());
      press(target, "<^v>");
      EXPECT_EQ(textOf(target), p.text) << p.name;
      EXPECT_EQ(target->getCursorPos(), p.cursor) << p.name;
      target->deleteObject();
   }
}

TEST_F(GuiTextEditTest, TextCommandsAndVariablesKeepTheWholeText)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   SetUpContentName();
   // Clearing the three globals first means the checks after typing can only pass if the variable
   // and command wrote them.
   eval("$longText = \"\"; $seen = \"\"; $who = 0;");
   GuiTextEditCtrl* edit = declare("Long", "maxLength = 1000; variable = \"$longText\"; command = \"$seen = "
                                           "Long.getText(); $who = $ThisControl;\";");
   ASSERT_NE(edit, nullptr);

   // 300 two-byte characters: 600 bytes of UTF-8.
   std::string text;
   // Each pass appends a two-byte UTF-8 character, so the text is longer than the 255-byte history
   // limit.
   for (S32 i = 0; i < 300; i++)
      text += "\xc3\xa9";
   edit->setText(text.c_str());
   EXPECT_EQ(std::string(eval("return Long.getText();")), text);
   EXPECT_EQ(std::string(eval("return Long.getValue();")), text);

   // One key press updates the bound $longText and runs the command. The command reads the whole
   // 601-byte text through getText, and $ThisControl gives the control's id.
   press(edit, "x");
   EXPECT_EQ(std::string(Con::getVariable("$longText")), text + "x");
   EXPECT_EQ(std::string(Con::getVariable("$seen")), text + "x");
   EXPECT_EQ(Con::getIntVariable("$who", 0), S32(edit->getId()));

   // Four calls (an exact repeat, a case variant and an empty string) leave only two entries.
   eval("Long.addAutoCompleteEntry(\"alpha\"); Long.addAutoCompleteEntry(\"alpha\");"
        "Long.addAutoCompleteEntry(\"Alpha\"); Long.addAutoCompleteEntry(\"\");");
   EXPECT_EQ(edit->getAutoCompleteList().size(), 2u);

   EXPECT_STREQ(eval("Long.setText(\"\"); return Long.getText();"), "");
   // setCursorPos clamps to the text: 99 becomes 6 for "abcdef", and -4 becomes 0.
   EXPECT_STREQ(eval("Long.setText(\"abcdef\"); Long.setCursorPos(99); return Long.getCursorPos();"), "6");
   EXPECT_STREQ(eval("Long.setCursorPos(-4); return Long.getCursorPos();"), "0");
}

TEST_F(GuiTextEditTest, KeysThatRunCommandsAndCallbacks)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   ASSERT_TRUE(startDeniedSound());
   SetUpContentName();
   // The callback appends its shift argument, so Tab then Shift+Tab leaves "01".
   eval("$alt = 0; $esc = 0; $tabs = \"\";"
        "function Cmd::onTabComplete(%this, %shift) { $tabs = $tabs @ %shift; }");
   GuiTextEditCtrl* edit =
       declare("Cmd", "altCommand = \"$alt++;\"; escapeCommand = \"$esc++;\"; tabComplete = true;");
   ASSERT_NE(edit, nullptr);
   // The profile's button-down sound is made the counted denied sound, so the AltCommand run on
   // Return can be seen in soundsMade.
   profile->mSoundButtonDown = dynamic_cast<AudioProfile*>(Sim::findObject("InputDeniedSound"));
   soundsMade();

   press(edit, "<ret><esc><tab><+tab>");
   EXPECT_EQ(Con::getIntVariable("$alt", 0), 1);
   EXPECT_EQ(soundsMade(), 1u); // the profile's button sound with AltCommand
   EXPECT_EQ(Con::getIntVariable("$esc", 0), 1);
   EXPECT_STREQ(Con::getVariable("$tabs"), "01");

   // Without commands these keys go on to the parent.
   GuiTextEditCtrl* plain = makeEdit();
   // A false result means the key was not consumed and goes on to the parent. Shift+Return and
   // Ctrl+Q are refused too, and they add no text.
   EXPECT_FALSE(plain->onKeyDown(keyEvent(KEY_ESCAPE)));
   EXPECT_FALSE(plain->onKeyDown(keyEvent(KEY_TAB)));
   EXPECT_FALSE(plain->onKeyDown(keyEvent(KEY_F1)));
   EXPECT_FALSE(plain->onKeyDown(keyEvent(KEY_RETURN, ModifierLShift, '\r')));
   EXPECT_FALSE(plain->onKeyDown(keyEvent(letterKeyOf('q'), ModifierLCtrl, 0x11)));
   EXPECT_EQ(textOf(plain), "");
   // With mSinkAllKeyEvents set, the same F1 is consumed.
   plain->mSinkAllKeyEvents = true;
   EXPECT_TRUE(plain->onKeyDown(keyEvent(KEY_F1)));
   // An inactive control neither consumes a typed 'a' nor inserts it.
   plain->setActive(false);
   EXPECT_FALSE(plain->onKeyDown(keyEvent(0, 0, 'a')));
   EXPECT_EQ(textOf(plain), "");
}

TEST_F(GuiTextEditTest, FocusLossStoresHistoryAndValidates)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   SetUpContentName();
   Con::setVariable("$validated", "");
   GuiTextEditCtrl* first = declare("First", "historySize = 3; validate = \"$validated = $ThisControl;\";");
   GuiTextEditCtrl* second = declare("Second");
   ASSERT_NE(first, nullptr);
   ASSERT_NE(second, nullptr);

   first->setFirstResponder();
   ASSERT_TRUE(first->isFirstResponder());
   press(first, "abc");
   // Moving the focus to the second control runs the first one's validate command and stores "abc"
   // in its history.
   second->setFirstResponder();
   EXPECT_TRUE(second->isFirstResponder());
   EXPECT_EQ(Con::getIntVariable("$validated", 0), S32(first->getId()));
   ASSERT_EQ(first->getHistoryCount(), 1);
   EXPECT_STREQ(first->getHistoryLine(0), "abc");

   Con::setVariable("$validated", "");
   // forceValidateText runs the validate command without any change of focus.
   eval("First.forceValidateText();");
   EXPECT_EQ(Con::getIntVariable("$validated", 0), S32(first->getId()));
}

TEST_F(GuiTextEditTest, AwakeCountFollowsWakeAndSleep)
{
   // Counts are taken relative to this value, so controls made elsewhere do not upset them.
   const S32 before = GuiTextEditCtrl::getAwakeCount();
   GuiTextEditCtrl* a = makeEdit();
   GuiTextEditCtrl* b = makeEdit();
   EXPECT_EQ(GuiTextEditCtrl::getAwakeCount(), before + 2);
   // Removing the control from the tree puts it to sleep, and adding it back wakes it again, each
   // time changing the count by one.
   content->removeObject(a);
   EXPECT_EQ(GuiTextEditCtrl::getAwakeCount(), before + 1);
   b->deleteObject();
   EXPECT_EQ(GuiTextEditCtrl::getAwakeCount(), before);
   content->addObject(a);
   EXPECT_EQ(GuiTextEditCtrl::getAwakeCount(), before + 1);
   // A control outside any tree never wakes.
   GuiTextEditCtrl* loose = makeControl<GuiTextEditCtrl>(0, 0, 50, 20);
   EXPECT_FALSE(loose->isAwake());
   EXPECT_EQ(GuiTextEditCtrl::getAwakeCount(), before + 1);
}

TEST_F(GuiTextEditTest, MousePlacesTheCursorAndSelects)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   GuiTextEditCtrl* edit = makeEdit(10, 10, 200, 24);
   edit->setText("hello");
   GFont* font = profile->mFont;
   ASSERT_NE(font, nullptr);
   // Text starts 3 pixels in (no text offset in the profile).
   const S32 textLeft = 10 + 3;
   // Text starts at 13. Adding the width of "he" and one font spacing per character gives the x
   // where "he" ends, so one pixel further is inside the third character and puts the cursor at 2.
   const S32 afterHe = textLeft + S32(font->getStrWidth("he")) + S32(2 * profile->mFontSpacing);

   const struct
   {
      const char* name;
      S32 x;
      S32 cursor;
   } clicks[] = {
       {"left of the control", 5, 0},
       {"in the margin", 11, 0},
       {"inside the third character", afterHe + 1, 2},
       {"right of the text", 150, 5},
       {"right of the control", 400, 5},
   };
   // After each plain click the selection end is 0, meaning nothing is selected. Clicks left of
   // the text give 0, and clicks right of it give the length, 5.
   for (const auto& c : clicks)
   {
      edit->onMouseDown(mouseEvent(c.x, 20));
      edit->onMouseUp(mouseEvent(c.x, 20));
      EXPECT_EQ(edit->getCursorPos(), c.cursor) << c.name;
      EXPECT_EQ(edit->getSelectionEnd(), 0) << c.name;
   }

   // A press locks the mouse and takes the focus; a drag selects from the
   // anchor.
   edit->onMouseDown(mouseEvent(afterHe + 1, 20));
   EXPECT_EQ(canvas->getMouseLockedControl(), edit);
   EXPECT_TRUE(edit->isFirstResponder());
   // The anchor is the press position at 2. Dragging to 150 selects 2..5, and dragging back onto
   // the anchor leaves nothing selected.
   edit->onMouseDragged(mouseEvent(150, 20));
   EXPECT_EQ(edit->getSelectionStart(), 2);
   EXPECT_EQ(edit->getSelectionEnd(), 5);
   edit->onMouseDragged(mouseEvent(afterHe + 1, 20));
   EXPECT_EQ(edit->getSelectionEnd(), 0);

   // Dragging left of the control scrolls one unit a frame.
   edit->onMouseDragged(mouseEvent(0, 20));
   // From 2, one frame moves the cursor to 1. Two more frames reach 0, and it stays there.
   canvas->renderFrame(true, false);
   EXPECT_EQ(edit->getCursorPos(), 1);
   canvas->renderFrame(true, false);
   canvas->renderFrame(true, false);
   EXPECT_EQ(edit->getCursorPos(), 0);
   edit->onMouseUp(mouseEvent(0, 20));
   EXPECT_EQ(canvas->getMouseLockedControl(), nullptr);

   // Over the control the cursor is "TextEditCursor" when it exists.
   GuiCursor* shape = nullptr;
   bool visible = false;
   // The shape stays null until a GuiCursor named TextEditCursor exists. It is also null at x 300,
   // which lies past the control's right edge at 210.
   edit->getCursor(shape, visible, mouseEvent(20, 20));
   EXPECT_EQ(shape, nullptr);
   eval("new GuiCursor(TextEditCursor);");
   edit->getCursor(shape, visible, mouseEvent(20, 20));
   EXPECT_EQ(shape, Sim::findObject("TextEditCursor"));
   EXPECT_TRUE(visible);
   edit->getCursor(shape, visible, mouseEvent(300, 20));
   EXPECT_EQ(shape, nullptr);

   // A double click selects the whole text.
   edit->onMouseDown(mouseEvent(20, 20, 2));
   EXPECT_EQ(edit->getSelectionStart(), 0);
   EXPECT_EQ(edit->getSelectionEnd(), 5);
   edit->onMouseUp(mouseEvent(20, 20));

   // The same after typing past the text that was last set.
   press(edit, "<end>!!");
   edit->onMouseDown(mouseEvent(20, 20, 2));
   EXPECT_EQ(edit->getSelectionEnd(), 7);
   edit->onMouseUp(mouseEvent(20, 20));
}

TEST_F(GuiTextEditTest, ReturnWithReturnTabValidatesAndMovesTheFocus)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   SetUpContentName();
   // With returnTab and tab both set, Return validates and moves the focus to the next control
   // that takes tab focus.
   eval("$checked = 0;"
        "new GuiControlProfile(TabProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; returnTab = true;"
        " tab = true; canKeyFocus = true; };");
   GuiTextEditCtrl* first = declare("Name", "profile = TabProfile; validate = \"$checked++;\";");
   GuiTextEditCtrl* second = declare("Mail", "profile = TabProfile;");
   ASSERT_NE(first, nullptr);
   ASSERT_NE(second, nullptr);
   first->setFirstResponder();
   ASSERT_TRUE(first->isFirstResponder());

   press(first, "x<ret>");
   EXPECT_TRUE(second->isFirstResponder());
   // Validated by Return and again when the canvas moved the focus away.
   EXPECT_GE(Con::getIntVariable("$checked", 0), 1);
}

TEST_F(GuiTextEditTest, InspectorChangeOfTextKeepsTheDisplayedText)
{
   GuiTextEditCtrl* edit = makeEdit();
   edit->setText("shown");
   // The text set here is the one shown. Changing mInitialText between pre-apply and post-apply
   // leaves it as it is.
   edit->inspectPreApply();
   edit->mInitialText = gStringTable->insert("from the field", true);
   edit->inspectPostApply();
   EXPECT_EQ(textOf(edit), "shown");
   EXPECT_STREQ(edit->getText(), "shown");

   // A label takes the new field value.
   GuiTextCtrl* label = makeControl<GuiTextCtrl>(0, 40, 100, 20, content);
   label->setText("old");
   label->inspectPreApply();
   label->mInitialText = gStringTable->insert("new", true);
   label->inspectPostApply();
   EXPECT_STREQ(label->getText(), "new");
}
