// Scripts that delete a control, its dialog or a sibling from the control's
// own callbacks: input posted to the canvas, performClick and selection
// calls from script, wake and sleep on pushDialog and popDialog, and wake
// and sleep of a child a click adds to a container or takes out of it.
// After each the canvas goes on: a second dialog's button still works.

#include <gtest/gtest.h>

#include "guiContainerFixture.h"

#include <string>
#include <vector>

namespace
{
// Fixture for scripts that delete controls from their own callbacks. It builds dialogs named
// DelDlg and DelNext on the fixture's canvas, drives them with virtual mouse input or script, and
// then checks which named objects still exist.
class GuiCallbackDeleteTest : public GuiContainerTest
{
protected:
   // Both profiles are modal and can take key focus, and both name DejaVu Sans, so every control
   // built on them can receive the clicks below. $delLog starts empty for each test.
   void SetUp() override
   {
      GuiContainerTest::SetUp();
      // The cells are written under the name delTreeCells before DelTreeProfile names that bitmap
      // and sets hasBitmapArray.
      writeCells("delTreeCells", std::vector<U32>(13, 16), 16);
      eval("new GuiControlProfile(DelProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; modal = true;"
           " canKeyFocus = true; };"
           "new GuiControlProfile(DelTreeProfile) { bitmap = \"delTreeCells\"; hasBitmapArray = true;"
           " fontType = \"DejaVu Sans\"; fontSize = 14; modal = true; canKeyFocus = true; };"
           "$delLog = \"\";");
   }

   void TearDown() override
   {
      // A row that fails an ASSERT leaves the loop with its dialog still alive. These objects are
      // removed here, before the base fixture tears down.
      eval("if (isObject(DelDlg)) DelDlg.delete(); if (isObject(DelNext)) DelNext.delete();");
      GuiContainerTest::TearDown();
   }

   // A press and release at a screen point, far enough in virtual time from
   // the last one to count as a single click.
   void clickAt(S32 x, S32 y)
   {
      // Pick rows click twice in quick succession. The gap of 1000 in virtual time keeps the
      // second press from joining the first one.
      advanceTime(1000);
      moveTo(x, y);
      // A callback may delete the control on the press, as the onMouseDown row does. The release
      // then runs with that control already gone.
      mouseButton(true);
      mouseButton(false);
   }

   // A lookup by name, so it is true only while some object is registered under that name.
   static bool exists(const char* name) { return Sim::findObject(name) != nullptr; }

   // False (the test skips) when this machine has no DejaVu Sans.
   static bool haveFont()
   {
      GuiControlProfile* font = find<GuiControlProfile>("DelProfile");
      // The reference is held only while mFont is read, then dropped, so the profile's count goes
      // back to what it was.
      font->incRefCount();
      // A null font or a height of 0 both mean the font did not load.
      const bool ok = font->mFont && font->mFont->getHeight() > 0;
      font->decRefCount();
      return ok;
   }

   // The canvas still routes input: a new dialog's button runs its command.
   void expectCanvasGoesOn(const char* row)
   {
      // DelNext covers the whole 800 by 600 canvas and is pushed with 5 as its layer argument. Its
      // button spans x 300 to 400 and y 300 to 320. $delNext is zeroed first, so a value of 1 can
      // only come from the click below.
      eval("new GuiControl(DelNext) { profile = DelProfile; position = \"0 0\"; extent = \"800 600\";"
           " new GuiButtonCtrl(DelNextBtn) { profile = DelProfile; position = \"300 300\";"
           " extent = \"100 20\"; command = \"$delNext = 1;\"; }; };"
           "$delNext = 0; Canvas.pushDialog(DelNext, 5);");
      // (310, 305) lies inside the button's rectangle, so the press and release reach it unless
      // earlier deletes broke input routing.
      clickAt(310, 305);
      EXPECT_EQ(Con::getIntVariable("$delNext"), 1) << row;
      // The dialog is popped before it is deleted, so the canvas holds no reference to it when the
      // next row starts.
      eval("Canvas.popDialog(DelNext); DelNext.delete();");
   }
};

// What a row does after building its dialog.
enum class DelAction
{
   Click,  // press and release at (x, y)
   Script, // evaluate the row's script
   Pick,   // click at (x, y) to open a list, then at (x2, y2) to pick
};

// One case of the input test. It gives the controls to build, how to trigger their callback, and
// which names must be gone or kept afterwards.
struct DelInputRow
{
   const char* name;
   std::string build; // controls made for DelDlg, then callbacks
   DelAction action;
   // Screen points for Click and Pick. Only Pick reads x2 and y2; Script rows leave all four at 0.
   S32 x, y, x2, y2;
   // Evaluated only by Script rows; the other rows pass an empty string.
   const char* script;
   // Space-separated object names handed to expectObjects. An empty string names none.
   const char* gone;
   const char* kept;
   const char* after = "";    // script run after the action, before the checks
   // Most rows leave this null, and then the log is not compared.
   const char* log = nullptr; // when set, $delLog as the callbacks and that script left it
};

// The button spans x 10 to 110 and y 10 to 30, so the click at (20, 15) lands on it. It has no
// command; rows add one.
const char* const kDelButton = "new GuiButtonCtrl(DelBtn) { profile = DelProfile; position = \"10 10\";"
                               " extent = \"100 20\"; text = \"Close\"; };";
// Both radios are in group 1. DelRadio spans y 10 to 30 and DelRadio2 spans y 40 to 60, so (20,
// 15) presses only DelRadio.
const char* const kDelRadios = "new GuiRadioCtrl(DelRadio) { profile = DelProfile; position = \"10 10\"; "
                               "extent = \"100 20\"; groupNum = 1; };"
                               "new GuiRadioCtrl(DelRadio2) { profile = DelProfile; position = \"10 40\"; "
                               "extent = \"100 20\"; groupNum = 1;"
                               " };";
// The command appends "C" to $delLog. The C++ escapes leave \" inside the script string, so the
// script string holds a quoted C.
const char* const kDelTextList = "new GuiTextListCtrl(DelList) { profile = DelProfile; position = \"10 10\";"
                                 " extent = \"200 100\"; command = \"$delLog = $delLog @ \\\"C\\\";\"; };";
const char* const kDelListBox = "new GuiListBoxCtrl(DelBox) { profile = DelProfile; position = \"10 10\";"
                                " extent = \"200 100\"; };";
// The pop-up is 20 high at y 10. Pick rows press (20, 15) to open it, then (20, 35) just below it
// to choose an entry.
const char* const kDelPopUp = "new GuiPopUpMenuCtrl(DelPop) { profile = DelProfile; position = \"10 10\";"
                              " extent = \"100 20\"; command = \"$delLog = $delLog @ \\\"C\\\";\"; };";
// The tree uses the profile whose bitmap array comes from the cells written in SetUp.
const char* const kDelTree = "new GuiTreeViewCtrl(DelTree) { profile = DelTreeProfile; position = \"10 10\";"
                             " extent = \"300 200\"; };";
} // namespace

TEST_F(GuiCallbackDeleteTest, InputAndScriptCallbacksMayDeleteTheControlItsDialogOrASibling)
{
   // Every control in these rows uses a profile that names DejaVu Sans.
   if (!haveFont()) GTEST_SKIP() << "no DejaVu Sans";
   const std::string button = kDelButton;
   const std::string radios = kDelRadios;
   // Two rows are added, so a click near the top selects one row while the list still holds
   // another.
   const std::string textList =
       std::string(kDelTextList) + "DelList.addRow(1, \"one\"); DelList.addRow(2, \"two\");";
   const std::string listBox = std::string(kDelListBox) + "DelBox.addItem(\"one\"); DelBox.addItem(\"two\");";
   const std::string popUp = std::string(kDelPopUp) + "DelPop.add(\"one\", 1); DelPop.add(\"two\", 2);";
   // A tree's wake empties it: its items come after.
   const std::string tree = std::string(kDelTree) + "function DelTree::fill(%this) {"
                                                    " $delA = %this.insertItem(0, \"alpha item\");"
                                                    " $delB = %this.insertItem(0, \"beta item\"); }";
   // Shared by the click row and the performClick row. Their gone lists differ: only the click row
   // names DelRadio2.
   const std::string radiosDeleteDialog = radios + "DelRadio.command = \"DelDlg.delete();\";";
   // Covers 100 by 100 from (10, 10), so (20, 15) falls inside it. Its command appends "C" to
   // $delLog.
   const std::string mouseCtrl =
       "new GuiMouseEventCtrl(DelMouse) { profile = DelProfile; position = \"10 10\";"
       " extent = \"100 100\"; command = \"$delLog = $delLog @ \\\"C\\\";\"; };";
   // Tree rows click at x 40 rather than 20. In the free-every-item row, onSelect appends "S" and
   // removes item 0. The after script then appends "n" and the item count, so "Sn0" means select
   // ran once and the tree is left with zero items. The onUnSelect row's fill selects the second
   // item, so the click changes an existing selection.
   const DelInputRow rows[] = {
       {"push button command deletes its dialog", (button + "DelBtn.command = \"DelDlg.delete();\";"),
        DelAction::Click, 20, 15, 0, 0, "", "DelDlg DelBtn", ""},
       {"push button onAction deletes the button",
        (button + "function DelBtn::onAction(%this) { %this.delete(); }"), DelAction::Click, 20, 15, 0, 0, "",
        "DelBtn", "DelDlg"},
       {"check box command deletes its dialog",
        "new GuiCheckBoxCtrl(DelCheck) { profile = DelProfile; position = \"10 10\"; extent = \"100 20\";"
        " command = \"DelDlg.delete();\"; };",
        DelAction::Click, 20, 15, 0, 0, "", "DelDlg DelCheck", ""},
       {"radio command deletes its dialog", radiosDeleteDialog, DelAction::Click, 20, 15, 0, 0, "",
        "DelDlg DelRadio DelRadio2", ""},
       {"radio command deletes its sibling", (radios + "DelRadio.command = \"DelRadio2.delete();\";"),
        DelAction::Click, 20, 15, 0, 0, "", "DelRadio2", "DelDlg DelRadio"},
       {"performClick: push button command deletes its dialog",
        (button + "DelBtn.command = \"DelDlg.delete();\";"), DelAction::Script, 0, 0, 0, 0,
        "DelBtn.performClick();", "DelDlg DelBtn", ""},
       {"performClick: radio command deletes its dialog", radiosDeleteDialog, DelAction::Script, 0, 0, 0, 0,
        "DelRadio.performClick();", "DelDlg DelRadio", ""},
       {"mouse event control deletes itself in onMouseUp",
        (mouseCtrl + "function DelMouse::onMouseUp(%this, %m, %p, %c) { %this.delete(); }"), DelAction::Click,
        20, 15, 0, 0, "", "DelMouse", "DelDlg"},
       {"locking mouse event control deletes its dialog in onMouseDown",
        (mouseCtrl + "DelMouse.lockMouse = true;"
                     "function DelMouse::onMouseDown(%this, %m, %p, %c) { DelDlg.delete(); }")
            .c_str(),
        DelAction::Click, 20, 15, 0, 0, "", "DelDlg DelMouse", ""},
       {"setSelectedRow: text list onSelect deletes the list",
        (textList + "function DelList::onSelect(%this, %id, %text) { %this.delete(); }"), DelAction::Script,
        0, 0, 0, 0, "DelList.setSelectedRow(1);", "DelList", "DelDlg"},
       {"text list clicked, onSelect deletes its dialog",
        (textList + "function DelList::onSelect(%this, %id, %text) { DelDlg.delete(); }"), DelAction::Click,
        20, 15, 0, 0, "", "DelDlg DelList", ""},
       {"list box clicked, onSelect deletes the list box",
        (listBox + "function DelBox::onSelect(%this, %i, %text, %value) { %this.delete(); }"),
        DelAction::Click, 20, 15, 0, 0, "", "DelBox", "DelDlg"},
       {"single-selection list box clicked, onSelect deletes its dialog",
        (listBox + "DelBox.AllowMultipleSelections = false;"
                   "function DelBox::onSelect(%this, %i, %text, %value) { DelDlg.delete(); }")
            .c_str(),
        DelAction::Click, 20, 15, 0, 0, "", "DelDlg DelBox", ""},
       {"pop-up pick, onSelect deletes the menu",
        (popUp + "function DelPop::onSelect(%this, %id, %text) { %this.delete(); }"), DelAction::Pick, 20, 15,
        20, 35, "", "DelPop", "DelDlg"},
       {"pop-up pick, onSelect deletes its dialog",
        (popUp + "function DelPop::onSelect(%this, %id, %text) { DelDlg.delete(); }"), DelAction::Pick, 20,
        15, 20, 35, "", "DelDlg DelPop", ""},
       {"pop-up onAction deletes the menu", (popUp + "function DelPop::onAction(%this) { %this.delete(); }"),
        DelAction::Click, 20, 15, 0, 0, "", "DelPop", "DelDlg"},
       {"tree clicked, onSelect deletes the tree",
        (tree + "function DelTree::onSelect(%this, %id) { %this.delete(); }"), DelAction::Click, 40, 15, 0, 0,
        "", "DelTree", "DelDlg"},
       {"tree clicked, onSelect frees every item",
        (tree + "function DelTree::onSelect(%this, %id) { $delLog = $delLog @ \"S\"; %this.removeItem(0); }"),
        DelAction::Click, 40, 15, 0, 0, "", "", "DelDlg DelTree",
        "$delLog = $delLog @ \"n\" @ DelTree.getItemCount();", "Sn0"},
       {"tree clicked, onUnSelect deletes its dialog",
        (tree + "function DelTree::fill(%this) { %this.insertItem(0, \"alpha item\");"
                " %this.selectItem(%this.insertItem(0, \"beta item\")); }"
                "function DelTree::onUnSelect(%this, %id) { DelDlg.delete(); }")
            .c_str(),
        DelAction::Click, 40, 15, 0, 0, "", "DelDlg DelTree", ""},
       {"selectItem: tree onSelect deletes the tree",
        (tree + "function DelTree::onSelect(%this, %id) { %this.delete(); }"), DelAction::Script, 0, 0, 0, 0,
        "DelTree.selectItem($delA);", "DelTree", "DelDlg"},
   };
   for (const DelInputRow& row : rows)
   {
      // Failures inside the loop carry the row's name, because every row runs in the same test.
      SCOPED_TRACE(row.name);
      // Callbacks that an earlier row defined do nothing again.
      eval("function DelBtn::onAction(%this) {} function DelMouse::onMouseDown(%this, %m, %p, %c) {}"
           "function DelMouse::onMouseUp(%this, %m, %p, %c) {} function DelList::onSelect(%this, %id, %t) {}"
           "function DelBox::onSelect(%this, %i, %t, %v) {} function DelPop::onSelect(%this, %id, %t) {}"
           "function DelPop::onAction(%this) {} function DelTree::onSelect(%this, %id) {}"
           "function DelTree::onUnSelect(%this, %id) {}");
      // A fresh empty dialog at (0, 0), the full 800 by 600, so the row's click points map
      // straight to canvas coordinates.
      eval("$delLog = \"\";"
           "new GuiControl(DelDlg) { profile = DelProfile; position = \"0 0\"; extent = \"800 600\"; };");
      GuiControl* dialog = find<GuiControl>("DelDlg");
      // An ASSERT ends the whole test, so the rows after this one do not run.
      ASSERT_NE(dialog, nullptr);
      // The row's controls are made outside any dialog; they join it
      // before it wakes, as the controls of a dialog file do.
      eval(row.build.c_str());
      // Names the row did not build are not found and are skipped. The controls join in the order
      // of this list.
      for (const char* name : {"DelBtn", "DelCheck", "DelRadio", "DelRadio2", "DelMouse", "DelList", "DelBox",
                               "DelPop", "DelTree"})
         if (GuiControl* control = find<GuiControl>(name)) dialog->addObject(control);
      // fill runs only after the wake, so its items survive. It also sets $delA, which the
      // selectItem row passes back to the tree.
      eval("Canvas.pushDialog(DelDlg); if (isObject(DelTree)) DelTree.fill();");
      switch (row.action)
      {
      case DelAction::Click:
         clickAt(row.x, row.y);
         break;
      case DelAction::Script:
         eval(row.script);
         break;
      case DelAction::Pick:
         clickAt(row.x, row.y);
         clickAt(row.x2, row.y2);
         break;
      }
      // Empty for every row but one, and evaluating the empty string does nothing.
      eval(row.after);
      if (row.log)
      {
         // Reached only by the tree row that frees its items, the one row that sets log.
         EXPECT_EQ(std::string(Con::getVariable("$delLog")), row.log) << row.name;
      }
      expectObjects(row.name, row.gone, row.kept);
      // DelDlg survives when a callback deleted only the control or a sibling. It is popped, then
      // deleted.
      if (exists("DelDlg")) eval("Canvas.popDialog(DelDlg); DelDlg.delete();");
      // Each row ends by showing that a later, unrelated dialog still gets its click.
      expectCanvasGoesOn(row.name);
   }
}

namespace
{
// One case of the wake and sleep test: the callbacks that replace the noting ones, the script that
// pushes or pops, and the order the notes must show.
struct DelWakeRow
{
   const char* name;
   const char* callbacks;
   const char* steps; // script run after the dialog is built
   const char* log;   // the callbacks as they ran
   const char* gone;
   const char* kept;
};
} // namespace

// Each note adds two letters: D, K or S for the dialog, DelKid or DelSib, then w for wake or s for
// sleep. In "KwSwDwKsSsDs" both children wake before the dialog and sleep before it. In "KwKs",
// DelKid's onWake deletes the dialog before DelSib wakes, and DelKid then sleeps as the dialog
// goes. In "KwDwKsDs", DelSib was deleted in DelKid's wake, so it never notes anything.
TEST_F(GuiCallbackDeleteTest, WakeAndSleepMayDeleteTheControlItsDialogOrASibling)
{
   // DelDlg holds DelKid and DelSib; each callback notes itself.
   const char* const note = "function DelDlg::onWake(%this) { $delLog = $delLog @ \"Dw\"; }"
                            "function DelDlg::onSleep(%this) { $delLog = $delLog @ \"Ds\"; }"
                            "function DelKid::onWake(%this) { $delLog = $delLog @ \"Kw\"; }"
                            "function DelKid::onSleep(%this) { $delLog = $delLog @ \"Ks\"; }"
                            "function DelSib::onWake(%this) { $delLog = $delLog @ \"Sw\"; }"
                            "function DelSib::onSleep(%this) { $delLog = $delLog @ \"Ss\"; }";
   // The setContent row saves the old content in $delOld, puts DelDlg in, and then restores the
   // old content. That last step is what sends DelDlg to sleep and runs its deleting onSleep.
   const DelWakeRow rows[] = {
       {"onSleep deletes the dialog during popDialog",
        "function DelDlg::onSleep(%this) { $delLog = $delLog @ \"Ds\"; %this.delete(); }",
        "Canvas.pushDialog(DelDlg); Canvas.popDialog(DelDlg);", "KwSwDwKsSsDs", "DelDlg DelKid DelSib", ""},
       {"onSleep deletes the dialog during popDialog of the top",
        "function DelDlg::onSleep(%this) { $delLog = $delLog @ \"Ds\"; %this.delete(); }",
        "Canvas.pushDialog(DelDlg); Canvas.popDialog();", "KwSwDwKsSsDs", "DelDlg DelKid DelSib", ""},
       {"a child's onWake deletes the dialog during pushDialog",
        "function DelKid::onWake(%this) { $delLog = $delLog @ \"Kw\"; DelDlg.delete(); }",
        "Canvas.pushDialog(DelDlg);", "KwKs", "DelDlg DelKid DelSib", ""},
       {"a child's onSleep deletes the dialog during popDialog",
        "function DelKid::onSleep(%this) { $delLog = $delLog @ \"Ks\"; DelDlg.delete(); }",
        "Canvas.pushDialog(DelDlg); Canvas.popDialog(DelDlg);", "KwSwDwKsSsDs", "DelDlg DelKid DelSib", ""},
       {"a child's onSleep deletes itself during popDialog",
        "function DelKid::onSleep(%this) { $delLog = $delLog @ \"Ks\"; %this.delete(); }",
        "Canvas.pushDialog(DelDlg); Canvas.popDialog(DelDlg);", "KwSwDwKsSsDs", "DelKid", "DelDlg DelSib"},
       {"a child's onSleep deletes its sibling during popDialog",
        "function DelKid::onSleep(%this) { $delLog = $delLog @ \"Ks\"; DelSib.delete(); }",
        "Canvas.pushDialog(DelDlg); Canvas.popDialog(DelDlg);", "KwSwDwKsSsDs", "DelSib", "DelDlg DelKid"},
       {"a child's onWake deletes its sibling during pushDialog",
        "function DelKid::onWake(%this) { $delLog = $delLog @ \"Kw\"; DelSib.delete(); }",
        "Canvas.pushDialog(DelDlg); Canvas.popDialog(DelDlg);", "KwDwKsDs", "DelSib", "DelDlg DelKid"},
       {"onWake deletes the dialog during pushDialog",
        "function DelDlg::onWake(%this) { $delLog = $delLog @ \"Dw\"; %this.delete(); }",
        "Canvas.pushDialog(DelDlg);", "KwSwDwKsSsDs", "DelDlg DelKid DelSib", ""},
       {"old content's onSleep deletes it on setContent",
        "function DelDlg::onSleep(%this) { $delLog = $delLog @ \"Ds\"; %this.delete(); }",
        "$delOld = Canvas.getContent(); Canvas.setContent(DelDlg); Canvas.setContent($delOld);",
        "KwSwDwKsSsDs", "DelDlg DelKid DelSib", ""},
   };
   for (const DelWakeRow& row : rows)
   {
      SCOPED_TRACE(row.name);
      // A row's callbacks replace one of the noting functions. The notes run again at the start of
      // every row, so that replacement does not carry into the next row.
      eval(note);
      eval(row.callbacks);
      // DelKid and DelSib are made inside DelDlg, so they are its children before any push. No
      // profile is given here.
      eval("$delLog = \"\";"
           "new GuiControl(DelDlg) { position = \"0 0\"; extent = \"800 600\";"
           " new GuiControl(DelKid) { position = \"10 10\"; extent = \"50 50\"; };"
           " new GuiControl(DelSib) { position = \"70 10\"; extent = \"50 50\"; }; };");
      ASSERT_TRUE(exists("DelDlg"));
      // The canvas's child count from before the steps. It must match again once any surviving
      // DelDlg is cleaned up, which shows that no deleted dialog stays on the canvas.
      const U32 dialogs = canvas->size();
      eval(row.steps);
      EXPECT_EQ(std::string(Con::getVariable("$delLog")), row.log);
      expectObjects(row.name, row.gone, row.kept);
      // Rows where a child deletes itself or its sibling leave DelDlg alive but already popped. It
      // is popped only while it is still a member, then deleted.
      if (exists("DelDlg")) eval("if (Canvas.isMember(DelDlg)) Canvas.popDialog(DelDlg); DelDlg.delete();");
      EXPECT_EQ(canvas->size(), dialogs);
      expectCanvasGoesOn(row.name);
   }
}

namespace
{
// One case of the container test: the container to build, the callbacks, the command the button
// runs, and the names gone or kept afterwards.
struct DelContainerRow
{
   const char* name;
   const char* container; // DelBox, made inside DelDlg with the button
   const char* callbacks;
   const char* command; // the button's
   const char* gone;
   const char* kept;
};
} // namespace

TEST_F(GuiCallbackDeleteTest, ControlsStopWhenAWakeOrSleepTheyRunDeletesThem)
{
   // DelBtn and every container here use DelProfile, which names DejaVu Sans.
   if (!haveFont()) GTEST_SKIP() << "no DejaVu Sans";
   // A click adds a control to an awake container, takes a page out of one
   // or gives a chunked bitmap a new bitmap; the control's onWake or
   // onSleep deletes the container, the control or its dialog while the
   // container's add or remove, or the new bitmap, is under way.
   const char* const scroll = "new GuiScrollCtrl(DelBox) { profile = DelProfile; position = \"10 40\";"
                              " extent = \"300 200\"; };";
   const char* const stack = "new GuiStackControl(DelBox) { profile = DelProfile; position = \"10 40\";"
                             " extent = \"300 200\"; };";
   const char* const array = "new GuiDynamicCtrlArrayControl(DelBox) { profile = DelProfile;"
                             " position = \"10 40\"; extent = \"300 200\"; };";
   const char* const frames = "new GuiFrameSetCtrl(DelBox) { profile = DelProfile; position = \"10 40\";"
                              " extent = \"300 200\"; };";
   // The book holds two pages. Rows remove DelPage, so DelPage2 shows whether the book itself
   // survived.
   const char* const book = "new GuiTabBookCtrl(DelBox) { profile = DelProfile; position = \"10 40\";"
                            " extent = \"300 200\";"
                            " new GuiTabPageCtrl(DelPage) { profile = DelProfile; text = \"one\"; };"
                            " new GuiTabPageCtrl(DelPage2) { profile = DelProfile; text = \"two\"; }; };";
   // DelKid and DelSib begin inside DelBox, so DelBox.remove(DelKid, DelSib) takes them out one
   // after the other.
   const char* const plain = "new GuiControl(DelBox) { profile = DelProfile; position = \"10 40\";"
                             " extent = \"300 200\";"
                             " new GuiControl(DelKid) { profile = DelProfile; extent = \"50 50\"; };"
                             " new GuiControl(DelSib) { profile = DelProfile; extent = \"50 50\"; }; };";
   // Named DelChunk, not DelBox, so the loop below adds it under its own name.
   const char* const chunked = "new GuiChunkedBitmapCtrl(DelChunk) { profile = DelProfile;"
                               " position = \"10 40\"; extent = \"300 200\"; };";
   const char* const addOne =
       "DelBox.add(new GuiControl(DelNew) { profile = DelProfile; extent = \"50 50\"; });";
   // When DelNew's onWake deletes DelBox during this add, DelNew2 is never added to it. Its row
   // lists DelNew2 as kept.
   const char* const addTwo =
       "DelBox.add(new GuiControl(DelNew) { profile = DelProfile; extent = \"50 50\"; },"
       " new GuiControl(DelNew2) { profile = DelProfile; extent = \"50 50\"; });";
   const char* const newDeletesBox = "function DelNew::onWake(%this) { DelBox.delete(); }";
   const char* const pageDeletesBox = "function DelPage::onSleep(%this) { DelBox.delete(); }";
   // Every container sits at y 40, below DelBtn's 10 to 30, so the click at (20, 15) always
   // reaches the button. In the chunked onWake row, $delArmed is 0 while the dialog is pushed, so
   // the first wake deletes nothing. The command sets it to 1 before setBitmap, so only the wake
   // that setBitmap causes deletes DelChunk.
   const DelContainerRow rows[] = {
       {"a control added to a scroll deletes the scroll in its onWake", scroll, newDeletesBox, addOne,
        "DelBox DelNew", "DelDlg DelBtn"},
       {"a control added to a stack deletes the stack in its onWake", stack, newDeletesBox, addOne,
        "DelBox DelNew", "DelDlg DelBtn"},
       {"a control added to a control array deletes the array in its onWake", array, newDeletesBox, addOne,
        "DelBox DelNew", "DelDlg DelBtn"},
       {"a control added to a frame set deletes the frame set in its onWake", frames, newDeletesBox, addOne,
        "DelBox DelNew", "DelDlg DelBtn"},
       {"a control added to a scroll deletes the dialog in its onWake", scroll,
        "function DelNew::onWake(%this) { DelDlg.delete(); }", addOne, "DelDlg DelBtn DelBox DelNew", ""},
       {"the first of two controls added deletes the control they join in its onWake", plain, newDeletesBox,
        addTwo, "DelBox DelKid DelSib DelNew", "DelDlg DelBtn DelNew2"},
       {"the first of two controls taken out deletes the control they leave in its onSleep", plain,
        "function DelKid::onSleep(%this) { DelBox.delete(); }", "DelBox.remove(DelKid, DelSib);",
        "DelBox DelKid DelSib", "DelDlg DelBtn"},
       {"a page taken out of a tab book deletes the book in its onSleep", book, pageDeletesBox,
        "DelBox.remove(DelPage);", "DelBox DelPage DelPage2", "DelDlg DelBtn"},
       {"a chunked bitmap given a new bitmap deletes itself in its onSleep", chunked,
        "function DelChunk::onSleep(%this) { %this.delete(); }", "DelChunk.setBitmap(\"none\");", "DelChunk",
        "DelDlg DelBtn"},
       {"a chunked bitmap given a new bitmap deletes itself in its onWake", chunked,
        "function DelChunk::onWake(%this) { if ($delArmed) %this.delete(); }",
        "$delArmed = 1; DelChunk.setBitmap(\"none\");", "DelChunk", "DelDlg DelBtn"},
       {"a page taken out of a tab book deletes itself in its onSleep", book,
        "function DelPage::onSleep(%this) { %this.delete(); }", "DelBox.remove(DelPage);", "DelPage",
        "DelDlg DelBtn DelBox DelPage2"},
   };
   for (const DelContainerRow& row : rows)
   {
      SCOPED_TRACE(row.name);
      // Clears the callbacks an earlier row defined and disarms $delArmed before this row's
      // callbacks are evaluated.
      eval("function DelNew::onWake(%this) {} function DelPage::onSleep(%this) {}"
           "function DelKid::onSleep(%this) {} function DelChunk::onSleep(%this) {}"
           "function DelChunk::onWake(%this) {} $delArmed = 0;");
      eval(row.callbacks);
      eval("new GuiControl(DelDlg) { profile = DelProfile; position = \"0 0\"; extent = \"800 600\"; };");
      GuiControl* dialog = find<GuiControl>("DelDlg");
      ASSERT_NE(dialog, nullptr);
      eval(kDelButton);
      eval(row.container);
      // DelBtn always exists. Only one of DelBox and DelChunk is built, so the other lookup fails
      // and is skipped.
      for (const char* name : {"DelBtn", "DelBox", "DelChunk"})
         if (GuiControl* control = find<GuiControl>(name)) dialog->addObject(control);
      // The command holds quotes. Passing it through $delCommand keeps it from having to be
      // escaped again inside the script below.
      Con::setVariable("$delCommand", row.command);
      eval("DelBtn.command = $delCommand; Canvas.pushDialog(DelDlg);");
      // Presses DelBtn, whose command does the add, remove or setBitmap that fires the row's
      // callback.
      clickAt(20, 15);
      expectObjects(row.name, row.gone, row.kept);
      // DelDlg survives in every row but the one whose callback deletes the dialog. It is popped
      // before it is deleted.
      if (exists("DelDlg")) eval("Canvas.popDialog(DelDlg); DelDlg.delete();");
      // Only the two-control row leaves DelNew2 behind, and nothing else deletes it. Deleting it
      // here frees the name for later rows.
      eval("if (isObject(DelNew2)) DelNew2.delete();");
      expectCanvasGoesOn(row.name);
   }
}
