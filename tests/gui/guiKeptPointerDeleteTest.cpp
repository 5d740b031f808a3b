// What the canvas and its controls keep between calls (the keyboard focus,
// the control under the cursor, the tooltip's control, accelerator keys, an
// open drop-down list and the menu it belongs to) deleted by a script at the
// moment it would next be used: while a dialog wakes, while Tab moves the
// keyboard, while a drop-down opens. Each row then goes on with keys, clicks
// and a drawn frame, and a new dialog still takes a click.

#include <gtest/gtest.h>

#include "guiContainerFixture.h"

#include "gui/controls/guiPopUpCtrl.h"
#include "gui/controls/guiTextCtrl.h"
#include "i18n/lang.h"

#include <string>
#include <vector>

namespace
{
class GuiKeptPointerDeleteTest : public GuiContainerTest
{
protected:
   void SetUp() override
   {
      GuiContainerTest::SetUp();
      eval(
          "new GuiControlProfile(KeptProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; modal = true;"
          " canKeyFocus = true; };"
          "new GuiControlProfile(KeptFieldProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; modal = true;"
          " tab = true; canKeyFocus = true; };"
          "$keptLog = \"\";");
   }

   void TearDown() override
   {
      eval("if (isObject(KeptDlg)) KeptDlg.delete(); if (isObject(KeptNew)) KeptNew.delete();"
           "if (isObject(KeptNext)) KeptNext.delete();");
      GuiContainerTest::TearDown();
   }

   // A press and release far enough in virtual time from the last one to
   // count as a single click.
   void clickAt(S32 x, S32 y)
   {
      advanceTime(1000);
      moveTo(x, y);
      mouseButton(true);
      mouseButton(false);
   }

   void typeKey(U16 code, U8 modifier = 0)
   {
      sendInput(KeyboardDevice, SI_KEY, code, ActionMake, modifier);
      sendInput(KeyboardDevice, SI_KEY, code, ActionBreak, modifier);
   }

   static bool keptExists(const char* name) { return Sim::findObject(name) != nullptr; }

   static bool keptHaveFont()
   {
      GuiControlProfile* font = find<GuiControlProfile>("KeptProfile");
      font->incRefCount();
      const bool ok = font->mFont && font->mFont->getHeight() > 0;
      font->decRefCount();
      return ok;
   }

   // No open list stays on the canvas: one left behind by a menu that has
   // gone would take every later click.
   bool openListOnCanvas() const
   {
      for (SimObject* child : *canvas)
         if (dynamic_cast<GuiPopUpBackgroundCtrl*>(child)) return true;
      return false;
   }

   // The canvas still routes input: a new dialog's button runs its command.
   void expectCanvasGoesOn()
   {
      eval("new GuiControl(KeptNext) { profile = KeptProfile; position = \"0 0\"; extent = \"800 600\";"
           " new GuiButtonCtrl(KeptNextBtn) { profile = KeptProfile; position = \"300 300\";"
           " extent = \"100 20\"; command = \"$keptNext = 1;\"; }; };"
           "$keptNext = 0; Canvas.pushDialog(KeptNext, 5);");
      clickAt(310, 305);
      EXPECT_EQ(Con::getIntVariable("$keptNext"), 1);
      eval("Canvas.popDialog(KeptNext); KeptNext.delete();");
   }
};

// What a row does once its dialog is on the canvas and armed.
enum class KeptInput
{
   None,     // the deletion happened while the dialog was pushed
   Tab,      // Tab
   ShiftTab, // Shift+Tab
   Click,    // a click at (x, y)
   Key,      // the key whose code is x
   Hover,    // the pointer moves onto (x, y) in two steps, a frame drawn after each
};

struct KeptRow
{
   const char* name;
   const char* build; // makes KeptDlg (not yet on the canvas) and callbacks
   const char* arm;   // run after Canvas.pushDialog(KeptDlg)
   KeptInput input;
   S32 x, y;
   const char* then; // script run after the input
   const char* last; // script run after the canvas went on
   const char* log;  // $keptLog as the callbacks and scripts left it
   const char* gone;
   const char* kept;
};

// Two fields that take the keyboard when they wake; the first of them holds
// it once the dialog is up.
const char* const kKeptFields =
    "new GuiControl(KeptDlg) { profile = KeptProfile; position = \"0 0\"; extent = \"800 600\";"
    " new GuiTextEditCtrl(KeptEdit1) { profile = KeptFieldProfile;"
    " position = \"10 10\"; extent = \"100 20\"; };"
    " new GuiTextEditCtrl(KeptEdit2) { profile = KeptFieldProfile;"
    " position = \"10 40\"; extent = \"100 20\"; };"
    " };";

// A field that holds the keyboard and a drop-down beside it.
const char* const kKeptFieldAndMenu =
    "new GuiControl(KeptDlg) { profile = KeptProfile; position = \"0 0\"; extent = \"800 600\";"
    " new GuiTextEditCtrl(KeptEdit1) { profile = KeptFieldProfile;"
    " position = \"10 10\"; extent = \"100 20\"; };"
    " new GuiPopUpMenuCtrl(KeptPop) { profile = KeptProfile; position = \"200 10\"; extent = \"100 20\"; };"
    " };"
    "KeptPop.add(\"one\", 1); KeptPop.add(\"two\", 2);"
    "function KeptPop::onAction(%this) { $keptLog = $keptLog @ \"A\"; }";

// A validate command: notes "V", then runs the script.
std::string keptValidate(const char* script)
{
   return std::string("KeptEdit1.validate = \"$keptLog = $keptLog @ \\\"V\\\"; ") + script + "\";";
}
} // namespace

TEST_F(GuiKeptPointerDeleteTest, ScriptsDeleteWhatTheCanvasKeepsAtTheMomentItIsNextUsed)
{
   if (!keptHaveFont()) GTEST_SKIP() << "no DejaVu Sans";
   const std::string deleteDialog = keptValidate("KeptDlg.delete();");
   const std::string deleteField = keptValidate("KeptEdit2.delete();");
   const std::string rebuildForm = keptValidate(
       "KeptDlg.delete(); new GuiControl(KeptNew) { profile = KeptProfile; position = \\\"0 0\\\";"
       " extent = \\\"800 600\\\"; }; Canvas.pushDialog(KeptNew);");
   const std::string fieldsDeleteDialog = std::string(kKeptFields) + deleteDialog;
   const KeptRow rows[] = {
       {"validate deletes the dialog while it wakes", fieldsDeleteDialog.c_str(), "", KeptInput::Key, KEY_A,
        0, "", "", "V", "KeptDlg KeptEdit1 KeptEdit2", ""},
       {"a focusable child's onWake deletes its dialog",
        "new GuiControl(KeptDlg) { profile = KeptProfile; position = \"0 0\"; extent = \"800 600\";"
        " new GuiControl(KeptKid) { profile = KeptFieldProfile;"
        " position = \"10 10\"; extent = \"50 50\"; }; };"
        "function KeptKid::onWake(%this) { $keptLog = $keptLog @ \"W\"; KeptDlg.delete(); }",
        "", KeptInput::Click, 20, 20, "", "", "W", "KeptDlg KeptKid", ""},
       {"Tab out of a field whose validate deletes the next field", kKeptFields, deleteField.c_str(),
        KeptInput::Tab, 0, 0, "", "", "V", "KeptEdit2", "KeptDlg KeptEdit1"},
       {"Tab out of a field whose validate deletes the whole form", kKeptFields, deleteDialog.c_str(),
        KeptInput::Tab, 0, 0, "", "", "V", "KeptDlg KeptEdit1 KeptEdit2", ""},
       {"Shift+Tab out of a field whose validate deletes the field it goes to", kKeptFields,
        deleteField.c_str(), KeptInput::ShiftTab, 0, 0, "", "", "V", "KeptEdit2", "KeptDlg KeptEdit1"},
       {"a drop-down opens while a field's validate rebuilds the form", kKeptFieldAndMenu,
        rebuildForm.c_str(), KeptInput::Click, 210, 15, "", "", "AV", "KeptDlg KeptEdit1 KeptPop", "KeptNew"},
       {"a script deletes the open list, the drop-down opens again", kKeptFieldAndMenu, "", KeptInput::Click,
        210, 15, "$keptLog = $keptLog @ \"D\"; Canvas.getObject(Canvas.getCount() - 1).delete();",
        "$keptLog = $keptLog @ KeptPop.isInAction();", "ADA1", "", "KeptDlg KeptPop"},
       {"Return in the focused field runs a command that deletes its dialog", kKeptFields,
        "KeptEdit1.altCommand = \"$keptLog = $keptLog @ \\\"K\\\"; KeptDlg.delete();\";", KeptInput::Key,
        KEY_RETURN, 0, "", "", "K", "KeptDlg KeptEdit1 KeptEdit2", ""},
       {"the control under the cursor deletes its dialog on entering",
        "new GuiControl(KeptDlg) { profile = KeptProfile; position = \"0 0\"; extent = \"800 600\";"
        " new GuiMouseEventCtrl(KeptMouse) { profile = KeptProfile;"
        " position = \"10 10\"; extent = \"100 100\"; }; };"
        "function KeptMouse::onMouseEnter(%this, %m, %p, %c)"
        " { $keptLog = $keptLog @ \"E\"; KeptDlg.delete(); }",
        "", KeptInput::Hover, 50, 50, "", "", "E", "KeptDlg KeptMouse", ""},
       {"a control with a tooltip deletes itself while the pointer rests on it",
        "new GuiControl(KeptDlg) { profile = KeptProfile; position = \"0 0\"; extent = \"800 600\";"
        " new GuiMouseEventCtrl(KeptMouse) { profile = KeptProfile;"
        " position = \"10 10\"; extent = \"100 100\"; tooltip = \"tip\"; }; };"
        "$keptMoves = 0;"
        "function KeptMouse::onMouseMove(%this, %m, %p, %c)"
        " { if ($keptMoves++ > 0) { $keptLog = $keptLog @ \"M\"; %this.delete(); } }",
        "", KeptInput::Hover, 50, 50, "", "", "M", "KeptMouse", "KeptDlg"},
       {"an accelerator key's button deletes its dialog",
        "new GuiControl(KeptDlg) { profile = KeptProfile; position = \"0 0\"; extent = \"800 600\";"
        " new GuiButtonCtrl(KeptBtn) { profile = KeptProfile; position = \"10 10\"; extent = \"100 20\";"
        " accelerator = \"b\"; command = \"$keptLog = $keptLog @ \\\"B\\\"; KeptDlg.delete();\"; }; };",
        "", KeptInput::Key, KEY_A + 1, 0, "", "", "B", "KeptDlg KeptBtn", ""},
       {"a tab book's onTabSelected deletes the page it selected",
        "new GuiControl(KeptDlg) { profile = KeptProfile; position = \"0 0\"; extent = \"800 600\";"
        " new GuiTabBookCtrl(KeptBook) { profile = KeptProfile; position = \"10 10\"; extent = \"300 200\";"
        " new GuiTabPageCtrl(KeptPage1) { profile = KeptProfile; text = \"one\"; };"
        " new GuiTabPageCtrl(KeptPage2) { profile = KeptProfile; text = \"two\"; }; }; };"
        "function KeptBook::onTabSelected(%this, %text)"
        " { $keptLog = $keptLog @ %text; if (%text $= \"two\") KeptPage2.delete(); }",
        "", KeptInput::Click, 94, 20, "", "", "two", "KeptPage2", "KeptDlg KeptBook KeptPage1"},
       {"a button's command deletes the canvas's cursor",
        "new GuiCursor(KeptCursor); Canvas.setCursor(KeptCursor);"
        "new GuiControl(KeptDlg) { profile = KeptProfile; position = \"0 0\"; extent = \"800 600\";"
        " new GuiButtonCtrl(KeptBtn) { profile = KeptProfile; position = \"10 10\"; extent = \"100 20\";"
        " command = \"$keptLog = $keptLog @ \\\"C\\\"; KeptCursor.delete();\"; }; };",
        "", KeptInput::Click, 20, 15, "", "", "C", "KeptCursor", "KeptDlg KeptBtn"},
   };
   for (const KeptRow& row : rows)
   {
      SCOPED_TRACE(row.name);
      // Callbacks an earlier row defined do nothing again.
      eval("function KeptKid::onWake(%this) {} function KeptMouse::onMouseEnter(%this, %m, %p, %c) {}"
           "function KeptMouse::onMouseMove(%this, %m, %p, %c) {} function KeptPop::onAction(%this) {}"
           "function KeptBook::onTabSelected(%this, %text) {}");
      eval("$keptLog = \"\";");
      eval(row.build);
      // The uses the profile fields hold; each wake adds one until its sleep.
      GuiControlProfile* fieldProfile = find<GuiControlProfile>("KeptFieldProfile");
      const S32 fieldUses = fieldProfile->getRefCount();
      eval("Canvas.pushDialog(KeptDlg);");
      eval(row.arm);
      switch (row.input)
      {
      case KeptInput::None:
         break;
      case KeptInput::Tab:
         typeKey(KEY_TAB);
         break;
      case KeptInput::ShiftTab:
         typeKey(KEY_TAB, ModifierLShift);
         break;
      case KeptInput::Click:
         clickAt(row.x, row.y);
         break;
      case KeptInput::Key:
         typeKey(U16(row.x));
         break;
      case KeptInput::Hover:
         moveTo(row.x - 1, row.y);
         canvas->renderFrame(false, false);
         moveTo(row.x, row.y);
         canvas->renderFrame(false, false);
         break;
      }
      eval(row.then);
      // Goes on: a key to whatever holds the keyboard, Tab, a click, a frame
      // drawn, the drop-down (when there is one) opened again, a frame.
      typeKey(KEY_A);
      typeKey(KEY_TAB);
      clickAt(600, 500);
      canvas->renderFrame(false, false);
      if (keptExists("KeptPop")) clickAt(210, 15);
      canvas->renderFrame(false, false);
      eval(row.last);

      EXPECT_EQ(std::string(Con::getVariable("$keptLog")), row.log);
      expectObjects(row.name, row.gone, row.kept);
      if (keptExists("KeptPop")) eval("KeptPop.forceClose();");
      EXPECT_FALSE(openListOnCanvas());
      eval("if (isObject(KeptDlg)) { Canvas.popDialog(KeptDlg); KeptDlg.delete(); }"
           "if (isObject(KeptNew)) { Canvas.popDialog(KeptNew); KeptNew.delete(); }");
      // Every use a wake took of the fields' profile was given back.
      EXPECT_EQ(fieldProfile->getRefCount(), fieldUses);
      expectCanvasGoesOn();
   }
}

// A label keeps the language table it found through langTableMod until its
// next wake; a button's command deletes the table, and the next text id
// finds none.
TEST_F(GuiKeptPointerDeleteTest, ALanguageTableDeletedByAScriptIsLookedUpAgain)
{
   if (!keptHaveFont()) GTEST_SKIP() << "no DejaVu Sans";
   LangFile* english = new LangFile("english");
   english->addString("zero");
   english->addString("Start the game");
   LangTable* table = new LangTable;
   ASSERT_TRUE(table->registerObject("KeptLang"));
   table->addLanguage(english);
   Sim::getRootGroup()->addObject(table);
   Con::setIntVariable("$I18N::KeptMenu", S32(table->getId()));
   eval("new GuiControl(KeptDlg) { profile = KeptProfile; position = \"0 0\"; extent = \"800 600\";"
        " new GuiTextCtrl(KeptLabel) { profile = KeptProfile; position = \"10 40\"; extent = \"200 20\";"
        " langTableMod = \"KeptMenu\"; };"
        " new GuiButtonCtrl(KeptBtn) { profile = KeptProfile; position = \"10 10\"; extent = \"100 20\";"
        " command = \"$keptLog = $keptLog @ \\\"L\\\"; KeptLang.delete();\"; }; };"
        "Canvas.pushDialog(KeptDlg); $keptCaption = 1; KeptLabel.setTextID(\"$keptCaption\");");
   GuiTextCtrl* label = find<GuiTextCtrl>("KeptLabel");
   ASSERT_NE(label, nullptr);
   EXPECT_STREQ(label->getText(), "Start the game");

   clickAt(20, 15);
   eval("KeptLabel.setTextID(\"$keptCaption\");");
   canvas->renderFrame(false, false);
   EXPECT_STREQ(Con::getVariable("$keptLog"), "L");
   EXPECT_FALSE(keptExists("KeptLang"));
   EXPECT_STREQ(label->getText(), "Start the game");
   eval("Canvas.popDialog(KeptDlg); KeptDlg.delete();");
   expectCanvasGoesOn();
}
