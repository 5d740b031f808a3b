// Objects an editor keeps between inputs (the menu bar behind its open
// menu, the GUI editor's clicked control and selection, the editors'
// cursors) deleted by a script at the moment the editor would next use
// them; input goes on through the canvas and ends normally.

#include "gui/guiContainerFixture.h"

#include "editors/missionAreaEditor.h"
#include "editors/worldEditor.h"
#include "gui/editor/guiEditCtrl.h"
#include "gui/editor/guiMenuBar.h"
#include "terrainEditorFixture.h"
#include "worldEditorFixture.h"

#include <string>
#include <vector>

namespace
{
// Each gesture is one way the menu bar can reach a script callback. run() turns it into canvas
// moves, clicks or key presses against the bar that makeBar builds.
enum class MenuGesture
{
   SlideToNextTitle, // File opened by a click, the pointer moved onto Edit
   DragToNextTitle,  // pressed on File, dragged onto Edit
   PressTitle,       // a click on Edit
   ClickItem,        // File opened, a click on its first item
   ReturnOnItem,     // File opened, Down and Return
   Shortcut,         // the first item's shortcut, ctrl o
};

// One table case. The script in callbacks redefines one of KBar's logging handlers, and the
// gesture triggers it. log is the expected $kLog right after the gesture. gone and kept are
// space-separated object names that are checked after further input, and kept may be empty.
struct MenuDeleteRow
{
   // Passed to SCOPED_TRACE so that a failing expectation names its row.
   const char* name;
   const char* callbacks;
   MenuGesture gesture;
   const char* log; // m a menu opened, i an item chosen, as they ran
   const char* gone;
   const char* kept;
};

// A dialog across the top of an 800 x 600 canvas holding the menu bar
// "KBar" with File (Open, Save) and Edit (Cut); the content below.
class EditorKeptMenuBarTest : public GuiContainerTest
{
protected:
   // Builds the bar again for each row, since the previous row ends by deleting the dialog. It
   // resets $kLog, defines default handlers that only log, pushes the dialog on layer 1, and
   // records click points inside the File and Edit titles.
   void makeBar()
   {
      // kNote appends one letter per call, so the log records which callbacks ran and in what
      // order. For example, a title opening followed by an item being chosen gives mi.
      eval("$kLog = \"\"; function kNote(%what) { $kLog = $kLog @ %what; }"
           "function KBar::onMenuSelect(%this, %id, %text) { kNote(m); }"
           "function KBar::onMenuItemSelect(%this, %mid, %mtext, %iid, %itext) { kNote(i); }");
      GuiControl* dialog = makeControl(0, 0, 800, 40, nullptr, "KMenuDlg");
      ASSERT_NE(dialog, nullptr);
      GuiMenuBar* bar = makeControl<GuiMenuBar>(0, 0, 800, 20, dialog, "KBar");
      ASSERT_NE(bar, nullptr);
      // The open list takes the keyboard.
      eval("if (!isObject(KMenuProfile)) new GuiControlProfile(KMenuProfile) { modal = true; canKeyFocus = "
           "true; };");
      // find looks the profile up by name. The eval above creates it only when it is absent, so
      // later rows reuse the same profile object.
      bar->setControlProfile(find<GuiControlProfile>("KMenuProfile"));
      eval("KBar.addMenu(\"File\", 1); KBar.addMenuItem(\"File\", \"Open\", 1, \"ctrl o\");"
           "KBar.addMenuItem(\"File\", \"Save\", 2); KBar.addMenu(\"Edit\", 2);"
           "KBar.addMenuItem(\"Edit\", \"Cut\", 1);");
      // Layer 1 puts the dialog above the content, so the canvas input sent by the helpers reaches
      // the bar.
      canvas->pushDialog(dialog, 1);
      // The title bounds are read only after onPreRender has run on the bar.
      bar->onPreRender();
      // Title bounds are local to the bar, and toScreenPoint converts them to canvas coordinates.
      // Adding (2, 2) puts the point just inside the title's corner: a title at bar-local (0, 0)
      // gives screen (2, 2), because the dialog sits at the canvas origin.
      mFile = bar->toScreenPoint(bar->findMenu("File")->bounds.point) + Point2I(2, 2);
      mEdit = bar->toScreenPoint(bar->findMenu("Edit")->bounds.point) + Point2I(2, 2);
   }

   // Looked up by name on every call instead of being cached, because a row's callback may delete
   // the bar. The test relies on a null result once it is gone.
   static GuiMenuBar* bar() { return find<GuiMenuBar>("KBar"); }

   // Sends only the key press (ActionMake). No matching release follows.
   bool pressKey(U16 code, U8 modifier = 0)
   {
      return sendInput(KeyboardDevice, SI_KEY, code, ActionMake, modifier);
   }

   // The move comes first so the press and release both land at that point.
   void clickAt(Point2I at)
   {
      moveTo(at.x, at.y);
      mouseButton(true);
      mouseButton(false);
   }

   // A click on File opens its list. The ASSERTs return only from this helper, so run() carries on
   // even when the bar or list is missing.
   void openFile()
   {
      clickAt(mFile);
      ASSERT_NE(bar(), nullptr);
      ASSERT_NE(bar()->getOpenList(), nullptr);
   }

   // Every gesture goes through canvas input, so the callbacks are reached the way a user would
   // reach them and are never called directly.
   void run(MenuGesture gesture)
   {
      switch (gesture)
      {
      case MenuGesture::SlideToNextTitle:
         // With File already open, a plain move onto Edit switches menus. onMenuSelect therefore
         // runs twice, which the rows expect as mm.
         openFile();
         moveTo(mEdit.x, mEdit.y);
         break;
      // The button stays down from File to Edit, so the switch to Edit happens during a drag
      // rather than a hover.
      case MenuGesture::DragToNextTitle:
         moveTo(mFile.x, mFile.y);
         mouseButton(true);
         moveTo(mEdit.x, mEdit.y);
         mouseButton(false);
         break;
      case MenuGesture::PressTitle:
         clickAt(mEdit);
         break;
      case MenuGesture::ClickItem:
      {
         openFile();
         // The open list exists only after openFile. The list-local point (4, 1) is converted to
         // the screen, and the rows expect it to choose the first item (log mi).
         GuiMenuTextListCtrl* list = bar()->getOpenList();
         clickAt(list->toScreenPoint(Point2I(4, 1)));
         break;
      }
      case MenuGesture::ReturnOnItem:
         // Down and then Return are sent to the open File list, which takes the keyboard through
         // the modal, key-focus profile.
         openFile();
         pressKey(KEY_DOWN);
         pressKey(KEY_RETURN);
         break;
      case MenuGesture::Shortcut:
         // Sent with no menu open. The rows expect the shortcut to reach onMenuSelect, and the
         // item rows expect it to reach onMenuItemSelect as well.
         pressKey(KEY_A + 14, ModifierLCtrl);
         break;
      }
   }

   // Screen points inside the File and Edit titles. makeBar sets them, and the follow-up input
   // reuses mFile even after the bar is gone.
   Point2I mFile;
   Point2I mEdit;
};
} // namespace

TEST_F(EditorKeptMenuBarTest, MenuCallbacksMayDeleteTheBarOrItsDialog)
{
   // The bar is a child of KMenuDlg. Rows that delete only the bar therefore keep the dialog, and
   // rows that delete the dialog lose both.
   const MenuDeleteRow rows[] = {
       {"onMenuSelect deletes the bar as the pointer slides to the next title",
        "function KBar::onMenuSelect(%this, %id, %text) { kNote(m); if (%text $= Edit) %this.delete(); }",
        MenuGesture::SlideToNextTitle, "mm", "KBar", "KMenuDlg"},
       {"onMenuSelect deletes the dialog as the pointer slides to the next title",
        "function KBar::onMenuSelect(%this, %id, %text) { kNote(m); if (%text $= Edit) KMenuDlg.delete(); }",
        MenuGesture::SlideToNextTitle, "mm", "KBar KMenuDlg", ""},
       {"onMenuSelect deletes the bar as a drag reaches the next title",
        "function KBar::onMenuSelect(%this, %id, %text) { kNote(m); if (%text $= Edit) %this.delete(); }",
        MenuGesture::DragToNextTitle, "mm", "KBar", "KMenuDlg"},
       {"onMenuSelect deletes the bar when its title is pressed",
        "function KBar::onMenuSelect(%this, %id, %text) { kNote(m); %this.delete(); }",
        MenuGesture::PressTitle, "m", "KBar", "KMenuDlg"},
       {"onMenuSelect deletes the dialog when a title is pressed",
        "function KBar::onMenuSelect(%this, %id, %text) { kNote(m); KMenuDlg.delete(); }",
        MenuGesture::PressTitle, "m", "KBar KMenuDlg", ""},
       {"onMenuItemSelect deletes the bar on a click on an item",
        "function KBar::onMenuItemSelect(%this, %mid, %mtext, %iid, %itext) { kNote(i); %this.delete(); }",
        MenuGesture::ClickItem, "mi", "KBar", "KMenuDlg"},
       {"onMenuItemSelect deletes the dialog on a click on an item",
        "function KBar::onMenuItemSelect(%this, %mid, %mtext, %iid, %itext) { kNote(i); KMenuDlg.delete(); }",
        MenuGesture::ClickItem, "mi", "KBar KMenuDlg", ""},
       {"onMenuItemSelect deletes the bar on Return",
        "function KBar::onMenuItemSelect(%this, %mid, %mtext, %iid, %itext) { kNote(i); %this.delete(); }",
        MenuGesture::ReturnOnItem, "mi", "KBar", "KMenuDlg"},
       {"onMenuItemSelect deletes the bar from its shortcut",
        "function KBar::onMenuItemSelect(%this, %mid, %mtext, %iid, %itext) { kNote(i); %this.delete(); }",
        MenuGesture::Shortcut, "mi", "KBar", "KMenuDlg"},
       {"onMenuSelect deletes the dialog from a shortcut",
        "function KBar::onMenuSelect(%this, %id, %text) { kNote(m); KMenuDlg.delete(); }",
        MenuGesture::Shortcut, "m", "KBar KMenuDlg", ""},
   };
   for (const MenuDeleteRow& row : rows)
   {
      SCOPED_TRACE(row.name);
      // Recreating KBar and KMenuDlg by name works because the end of the previous row deleted the
      // dialog and, with it, the bar.
      makeBar();
      // Run after makeBar defined the logging defaults, so this later definition of the same
      // handler replaces the default.
      eval(row.callbacks);
      run(row.gesture);
      // Compared before the follow-up input, which could otherwise append more letters to $kLog.
      EXPECT_EQ(std::string(Con::getVariable("$kLog")), row.log);
      // Input goes on: a move, a click below, Escape, another title.
      moveTo(400, 300);
      clickAt(Point2I(400, 300));
      pressKey(KEY_ESCAPE);
      clickAt(mFile);
      expectGoneAndKept(row.gone, row.kept, {"KBar", "KMenuDlg"});
      // Nothing of the menu is left on the canvas once the bar is gone.
      if (!bar())
      {
         // Counts canvas layers as the content plus a surviving dialog. With the bar deleted and
         // the dialog kept the count is 2; with both gone it is 1.
         EXPECT_EQ(canvas->size(), Sim::findObject("KMenuDlg") ? 2u : 1u);
      }
      // Removing a surviving dialog must leave only the content, which is the state the next row's
      // makeBar starts from.
      eval("if (isObject(KMenuDlg)) KMenuDlg.delete();");
      EXPECT_EQ(canvas->size(), 1u);
   }
}

namespace
{
// Gestures on the GUI editor, made at screen points that fall inside KA or KB as placed by
// makeEditor.
enum class EditGesture
{
   Click,      // a click on KA
   ShiftClick, // KA selected, Shift and a click on KB
   Band,       // a band from an empty spot over KA and KB
   Size,       // KA selected, its right knob dragged
};

// Same shape as MenuDeleteRow, but the log letters come from the editor's selection callbacks.
struct EditDeleteRow
{
   const char* name;
   const char* callbacks;
   EditGesture gesture;
   const char* log; // c clear, a add, s select, r remove, as they ran
   const char* gone;
   const char* kept;
};

// The GUI editor pushed over the content, editing the root KRoot, which
// holds KA at (100, 100) and KB at (300, 100), 50 x 50 each.
class EditorKeptGuiEditTest : public GuiContainerTest
{
protected:
   // Creates KEditor with handlers that only log, the cursor objects it may ask for, and a root
   // holding two children. It then pushes the editor and points it at the root.
   void makeEditor()
   {
      eval("$kLog = \"\"; function kNote(%what) { $kLog = $kLog @ %what; }"
           "new GuiEditCtrl(KEditor) { extent = \"800 600\"; };"
           "function KEditor::onClearSelected(%this) { kNote(c); }"
           "function KEditor::onAddSelected(%this, %id) { kNote(a); }"
           "function KEditor::onRemoveSelected(%this, %id) { kNote(r); }"
           "function KEditor::onSelect(%this, %id) { kNote(s); }");
      GuiEditCtrl* editor = find<GuiEditCtrl>("KEditor");
      ASSERT_NE(editor, nullptr);
      // Each cursor is created only when no object has its name, so repeated makeEditor calls
      // reuse the existing cursors and recreate only deleted ones.
      eval("if (!isObject(DefaultCursor)) new GuiCursor(DefaultCursor);"
           "if (!isObject(LeftRightCursor)) new GuiCursor(LeftRightCursor);"
           "if (!isObject(UpDownCursor)) new GuiCursor(UpDownCursor);"
           "if (!isObject(NESWCursor)) new GuiCursor(NESWCursor);"
           "if (!isObject(NWSECursor)) new GuiCursor(NWSECursor);"
           "if (!isObject(MoveCursor)) new GuiCursor(MoveCursor);");
      GuiControl* root = makeControl(0, 0, 800, 600, content, "KRoot");
      ASSERT_NE(root, nullptr);
      ASSERT_NE(makeControl(100, 100, 50, 50, root, "KA"), nullptr);
      ASSERT_NE(makeControl(300, 100, 50, 50, root, "KB"), nullptr);
      // The editor goes on layer 1, above the content that holds KRoot, so canvas input reaches
      // the editor first.
      canvas->pushDialog(editor, 1);
      editor->setRoot(root);
      // Cleared after setRoot, so that only the gesture's callbacks are counted.
      eval("$kLog = \"\";");
   }

   static GuiEditCtrl* editor() { return find<GuiEditCtrl>("KEditor"); }

   // Moves and presses without releasing, so the caller decides what happens before the release.
   void press(S32 x, S32 y, U8 modifier = 0)
   {
      moveTo(x, y);
      mouseButton(true, modifier);
   }

   void run(EditGesture gesture)
   {
      switch (gesture)
      {
      case EditGesture::Click:
         // (120, 120) lies inside KA, which spans 100 to 150 on both axes.
         press(120, 120);
         mouseButton(false);
         break;
      case EditGesture::ShiftClick:
         // KA is selected directly and the log is then cleared, so only the shift click counts.
         // The row expects as, with no clear.
         editor()->setSelection(find<GuiControl>("KA"));
         eval("$kLog = \"\";");
         // (320, 120) lies inside KB, which spans 300 to 350 by 100 to 150. Shift is held on both
         // the press and the release.
         press(320, 120, ModifierLShift);
         mouseButton(false, ModifierLShift);
         break;
      case EditGesture::Band:
         // The band starts at (50, 50), outside both controls, and ends at (400, 200). That
         // rectangle covers KA (100 to 150) and KB (300 to 350) horizontally and both vertically.
         press(50, 50);
         moveTo(400, 200);
         mouseButton(false);
         break;
      case EditGesture::Size:
         editor()->setSelection(find<GuiControl>("KA"));
         eval("$kLog = \"\";");
         // (150, 125) is KA's right edge at mid-height: x = 100 + 50 and y = 100 + 25. The moves
         // to 170 and then 190 drag that knob in two steps.
         press(150, 125);
         moveTo(170, 125);
         moveTo(190, 125);
         mouseButton(false);
         break;
      }
   }
};
} // namespace

TEST_F(EditorKeptGuiEditTest, SelectionCallbacksMayDeleteControlsOrTheEditor)
{
   // Rows whose callback neither deletes the sized control nor the editor let the drag carry on.
   // In the last row this shows as onSelect logging three times (sss) instead of once.
   const EditDeleteRow rows[] = {
       {"onClearSelected deletes the clicked control",
        "function KEditor::onClearSelected(%this) { kNote(c); KA.delete(); }", EditGesture::Click, "c", "KA",
        "KEditor KB"},
       {"onClearSelected deletes the editor on a click",
        "function KEditor::onClearSelected(%this) { kNote(c); %this.delete(); }", EditGesture::Click, "c",
        "KEditor", "KA KB"},
       {"onAddSelected deletes the clicked control",
        "function KEditor::onAddSelected(%this, %id) { kNote(a); %id.delete(); }", EditGesture::Click, "ca",
        "KA", "KEditor KB"},
       {"onAddSelected deletes the editor on a click",
        "function KEditor::onAddSelected(%this, %id) { kNote(a); %this.delete(); }", EditGesture::Click, "ca",
        "KEditor", "KA KB"},
       {"onSelect deletes the selected control on release",
        "function KEditor::onSelect(%this, %id) { kNote(s); %id.delete(); }", EditGesture::Click, "cas", "KA",
        "KEditor KB"},
       {"onAddSelected deletes the other selected control on a shift click",
        "function KEditor::onAddSelected(%this, %id) { kNote(a); KA.delete(); }", EditGesture::ShiftClick,
        "as", "KA", "KEditor KB"},
       {"onAddSelected deletes the band's next control",
        "function KEditor::onAddSelected(%this, %id) { kNote(a); if (isObject(KB)) KB.delete(); }",
        EditGesture::Band, "cas", "KB", "KEditor KA"},
       {"onAddSelected deletes the editor during a band",
        "function KEditor::onAddSelected(%this, %id) { kNote(a); %this.delete(); }", EditGesture::Band, "ca",
        "KEditor", "KA KB"},
       {"onSelect deletes the sized control while a knob is dragged",
        "function KEditor::onSelect(%this, %id) { kNote(s); %id.delete(); }", EditGesture::Size, "s", "KA",
        "KEditor KB"},
       {"onSelect deletes the editor while a knob is dragged",
        "function KEditor::onSelect(%this, %id) { kNote(s); %this.delete(); }", EditGesture::Size, "s",
        "KEditor", "KA KB"},
       {"onAddSelected deletes the root",
        "function KEditor::onAddSelected(%this, %id) { kNote(a); KRoot.delete(); }", EditGesture::Click, "ca",
        "KRoot KA KB", "KEditor"},
       {"onSelect deletes the sizing cursor while a knob is dragged",
        "function KEditor::onSelect(%this, %id) { kNote(s); if (isObject(LeftRightCursor)) "
        "LeftRightCursor.delete(); }",
        EditGesture::Size, "sss", "LeftRightCursor", "KEditor KA KB"},
   };
   for (const EditDeleteRow& row : rows)
   {
      SCOPED_TRACE(row.name);
      // Each row gets a fresh editor and fresh controls, because the cleanup at the end of the
      // loop deletes whatever survived.
      makeEditor();
      eval(row.callbacks);
      run(row.gesture);
      EXPECT_EQ(std::string(Con::getVariable("$kLog")), row.log);
      expectGoneAndKept(row.gone, row.kept, {"KA", "KB", "KEditor", "KRoot", "LeftRightCursor"});
      // The frame asks for the cursor over the knob: none, or one still there.
      if (GuiEditCtrl* left = editor())
      {
         GuiCursor* cursor = nullptr;
         bool visible = false;
         // mouse(150, 125) is the knob point that the Size gesture pressed, so the cursor asked
         // for is the one for sizing there.
         left->getCursor(cursor, visible, mouse(150, 125));
         if (cursor)
         {
            // The cursor counts as live only if Sim still maps its id to this same pointer.
            EXPECT_EQ(Sim::findObject(cursor->getId()), cursor);
         }
      }
      // Input goes on; an editor that stays selects what is left.
      eval("function KEditor::onClearSelected(%this) {} function KEditor::onAddSelected(%this, %id) {}"
           "function KEditor::onSelect(%this, %id) {} function KEditor::onRemoveSelected(%this, %id) {}");
      // Every handler was emptied just before this, so the follow-up press on KB, with a small
      // drag to (330, 130), cannot delete anything.
      press(320, 120);
      moveTo(330, 130);
      mouseButton(false);
      // Checked only when both the editor and KB survived. The press on KB must then leave KB as
      // the single selection.
      if (GuiEditCtrl* left = editor(); left && Sim::findObject("KB"))
      {
         ASSERT_EQ(left->getSelection().size(), 1u);
         EXPECT_EQ(left->getSelection()[0], Sim::findObject("KB"));
      }
      // The removed editor left no watch behind on the controls.
      eval("if (isObject(KEditor)) KEditor.delete(); if (isObject(KA)) KA.delete(); if (isObject(KB)) "
           "KB.delete(); if (isObject(KRoot)) KRoot.delete();");
   }
}

// The cursor is chosen by the move and handed out by getEditCursor. Once it is deleted,
// getEditCursor must return null both before and after the next move.
TEST_F(WorldEditorTest, ACursorDeletedBetweenAMoveAndTheFrameIsNotOffered)
{
   struct Row
   {
      const char* name;
      Point3F target; // where the pointer's ray goes
      const char* cursor;
   };
   // KShape sits at (0, 50, 0). (0, 0, 11) is straight above the ray origin (0, 0, 10), so the
   // arrow row's ray points away from the shape.
   const Row rows[] = {
       {"the hand cursor over an object", Point3F(0, 50, 0), "EditorHandCursor"},
       {"the arrow cursor over nothing", Point3F(0, 0, 11), "EditorArrowCursor"},
   };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      ASSERT_TRUE(makeEditor());
      // The bounds are 200 x 200, so the mouse point (100, 100) lies inside the view. The axis
      // gizmo is switched off so that it takes no part in the move.
      mEditor->mBounds.set(0, 0, 200, 200);
      mEditor->mAxisGizmoActive = false;
      eval("WEdit.setLayer(WEditLayer);");
      addShape(Point3F(0, 50, 0), mLayer, "KShape");
      EditMouseEvent move;
      move.pos.set(0, 0, 10);
      // For the hand row the vector is (0, 50, -10), which normalizes with length sqrt(2600),
      // about 51.
      move.vec = row.target - move.pos;
      move.vec.normalize();
      move.event.mousePoint.set(100, 100);
      mEditor->onEditMouseMove(move);
      GuiCursor* cursor = nullptr;
      bool visible = false;
      mEditor->getEditCursor(cursor, visible, move);
      ASSERT_EQ(cursor, Sim::findObject(row.cursor));

      // The cursor is deleted by name through a script, between the move and the next cursor
      // request.
      eval((std::string(row.cursor) + ".delete();").c_str());
      // The frame asks for the cursor before the next move.
      mEditor->getEditCursor(cursor, visible, move);
      EXPECT_EQ(Sim::findObject(row.cursor), nullptr);
      EXPECT_EQ(cursor, nullptr);
      mEditor->onEditMouseMove(move);
      mEditor->getEditCursor(cursor, visible, move);
      EXPECT_EQ(cursor, nullptr);

      // The cursor is recreated under the same name and the shape is removed, so the next row
      // starts as this one did. The editor is deleted and its pointer is cleared.
      eval((std::string("new GuiCursor(") + row.cursor + "); KShape.delete();").c_str());
      mEditor->deleteObject();
      mEditor = nullptr;
   }
}

namespace
{
// One input or script of a world editor row: a move, press, drag or
// release with the pointer's ray on a target, or a script between inputs.
struct WEditStep
{
   enum Kind
   {
      Move,
      Down,
      Drag,
      Up,
      Script,
      Band,           // the band swept over both objects
      DeleteSelection // a script deletes the selection by its id
   } kind;
   // The ray target for Move, Down, Drag and Up steps. The other kinds ignore it.
   Point3F target;
   // Read only by Script steps; null in every other step.
   const char* script;
};

struct WEditKeptRow
{
   const char* name;
   const char* callbacks;
   std::vector<WEditStep> steps;
   const char* log; // s select, c click, as they ran
   const char* gone;
   const char* kept;
};

class EditorKeptWorldEditorTest : public WorldEditorTest
{
protected:
   // Builds an event whose ray runs from (0, 0, 10) toward target, with screen point (x, 100) and
   // a click count of 1.
   static EditMouseEvent rayTo(const Point3F& target, S32 x)
   {
      EditMouseEvent event;
      event.pos.set(0, 0, 10);
      event.vec = target - event.pos;
      event.vec.normalize();
      event.event.mousePoint.set(x, 100);
      event.event.mouseClickCount = 1;
      return event;
   }

   // The steps with the editor held as the canvas holds the control that
   // input goes to; stops when the editor is gone.
   void run(const std::vector<WEditStep>& steps)
   {
      GuiChainHold hold(mEditor);
      // x grows by 5 before each step, so the steps use screen points 105, 110, 115 and so on, and
      // no two events share a position.
      S32 x = 100;
      for (const WEditStep& step : steps)
      {
         const EditMouseEvent event = rayTo(step.target, x += 5);
         switch (step.kind)
         {
         case WEditStep::Move:
            mEditor->onEditMouseMove(event);
            break;
         case WEditStep::Down:
            mEditor->onEditMouseDown(event);
            break;
         case WEditStep::Drag:
            mEditor->onEditMouseDragged(event);
            break;
         case WEditStep::Up:
            mEditor->onEditMouseUp(event);
            break;
         case WEditStep::Script:
            eval(step.script);
            break;
         case WEditStep::Band:
            // Adds whichever of WEA and WEB still exist straight to the drag selection, in place
            // of a mouse sweep.
            for (const char* name : {"WEA", "WEB"})
               if (SceneObject* object = dynamic_cast<SceneObject*>(Sim::findObject(name)))
                  mEditor->getDragSelection().addObject(object);
            break;
         case WEditStep::DeleteSelection:
            // The delete script is built from the numeric id, so it removes the editor's selection
            // object itself.
            eval((std::to_string(mEditor->getSelection().getId()) + ".delete();").c_str());
            break;
         }
         // Checked after every step, so a step that deleted the editor ends the run before mEditor
         // is used again.
         if (hold.isGone()) return;
      }
   }
};
} // namespace

TEST_F(EditorKeptWorldEditorTest, ObjectsTheEditorKeepsMayGoBetweenInputs)
{
   // onA and onB are where WEA and WEB are placed. Rays toward empty point straight up from the
   // origin, away from both objects.
   const Point3F onA(0, 50, 0);
   const Point3F onB(10, 50, 0);
   const Point3F empty(0, 0, 11);
   const WEditStep downA{WEditStep::Down, onA, nullptr}, upA{WEditStep::Up, onA, nullptr};
   // Letters: s is onSelect and c is onClick. In the onClick row, the first click brings the log
   // to sc and the second to scc, so only the second click deletes the pressed object.
   const WEditKeptRow rows[] = {
       {"the hovered object deleted before the press",
        "",
        {{WEditStep::Move, onA, nullptr}, {WEditStep::Script, onA, "WEA.delete();"}, downA, upA},
        "",
        "WEA",
        "WEdit WEB"},
       {"the pressed object deleted before the drag",
        "",
        {downA,
         upA,
         downA,
         {WEditStep::Script, onA, "WEA.delete();"},
         {WEditStep::Drag, onB, nullptr},
         {WEditStep::Up, onB, nullptr}},
        "scc",
        "WEA",
        "WEdit WEB"},
       {"onClick deletes the pressed object, the drag goes on",
        "function WEdit::onClick(%this, %id) { weNote(c); if ($weLog $= \"scc\") %id.delete(); }",
        {downA, upA, downA, {WEditStep::Drag, onB, nullptr}, {WEditStep::Up, onB, nullptr}},
        "scc",
        "WEA",
        "WEdit WEB"},
       {"onSelect deletes the layer",
        "function WEdit::onSelect(%this, %id) { weNote(s); WEditLayer.delete(); }",
        {downA, {WEditStep::Drag, onB, nullptr}, {WEditStep::Up, onB, nullptr}, downA, upA},
        "sc",
        "WEA WEB WEditLayer",
        "WEdit"},
       {"the layer deleted between a band's press and release",
        "",
        {{WEditStep::Down, empty, nullptr},
         {WEditStep::Script, onA, "WEditLayer.delete();"},
         {WEditStep::Drag, onB, nullptr},
         {WEditStep::Up, onB, nullptr}},
        "",
        "WEA WEB WEditLayer",
        "WEdit"},
       {"the band's object deleted before the release",
        "",
        {{WEditStep::Down, empty, nullptr},
         {WEditStep::Band, empty, nullptr},
         {WEditStep::Script, onA, "WEA.delete();"},
         {WEditStep::Up, empty, nullptr}},
        "sc",
        "WEA",
        "WEdit WEB"},
       {"the selection deleted by its id between a click and a drag",
        "",
        {downA,
         upA,
         {WEditStep::DeleteSelection, onA, nullptr},
         downA,
         {WEditStep::Drag, onB, nullptr},
         {WEditStep::Up, onB, nullptr},
         {WEditStep::Script, onA, "WEA.delete();"}},
        "scsc",
        "WEA",
        "WEdit WEB"},
   };
   for (const WEditKeptRow& row : rows)
   {
      SCOPED_TRACE(row.name);
      ASSERT_TRUE(makeEditor());
      mEditor->mBounds.set(0, 0, 200, 200);
      mEditor->mAxisGizmoActive = false;
      // The default handlers log s and c and ignore unselect and clear-selection. The row's
      // callbacks, run next, replace whichever of these they redefine.
      eval("WEdit.setLayer(WEditLayer); $weLog = \"\";"
           "function weNote(%what) { $weLog = $weLog @ %what; }"
           "function WEdit::onSelect(%this, %id) { weNote(s); } function WEdit::onUnSelect(%this, %id) {}"
           "function WEdit::onClick(%this, %id) { weNote(c); } function WEdit::onClearSelection(%this) {}");
      eval(row.callbacks);
      // A layer deleted by an earlier row is created again inside MissionGroup, and mLayer is
      // updated so that addShape places the shapes in it.
      if (!Sim::findObject("WEditLayer"))
      {
         eval("new SimGroup(WEditLayer); MissionGroup.add(WEditLayer); WEdit.setLayer(WEditLayer);");
         mLayer = dynamic_cast<SimGroup*>(Sim::findObject("WEditLayer"));
      }
      addShape(onA, mLayer, "WEA");
      addShape(onB, mLayer, "WEB");
      run(row.steps);
      EXPECT_EQ(std::string(Con::getVariable("$weLog")), row.log);
      expectGoneAndKept(row.gone, row.kept, {"WEA", "WEB", "WEdit", "WEditLayer"});
      // The editor goes on: a hover and a press on nothing.
      mEditor->onEditMouseMove(rayTo(empty, 10));
      mEditor->onEditMouseDown(rayTo(empty, 10));
      mEditor->onEditMouseUp(rayTo(empty, 10));
      EXPECT_EQ(mEditor->getSelection().size(), 0u);
      mEditor->deleteObject();
      mEditor = nullptr;
      eval("if (isObject(WEA)) WEA.delete(); if (isObject(WEB)) WEB.delete();");
   }
}

namespace
{
struct TEditKeptRow
{
   const char* name;
   const char* between; // the script run between the press and the release
   const char* gone;
   bool repeat; // a 30 ms repeat falls between the script and the release
};

// An empty subclass, so these rows run under their own fixture name on top of TerrainEditorTest.
class EditorKeptTerrainEditorTest : public TerrainEditorTest
{
};
} // namespace

TEST_F(EditorKeptTerrainEditorTest, TheTerrainOrCursorMayGoInTheMiddleOfAStroke)
{
   // The cursor row comes last: the editor finds its cursor when it is
   // added, so a cursor made again later is not taken up.
   const TEditKeptRow rows[] = {
       {"the terrain deleted before the repeat", "Terrain.delete();", "Terrain", true},
       {"the terrain deleted before the release", "Terrain.delete();", "Terrain", false},
       {"the editor's group deleted before the repeat", "MissionGroup.delete();", "Terrain MissionGroup",
        true},
       {"the cursor deleted before the release", "EditorArrowCursor.delete();", "EditorArrowCursor", false},
   };
   for (const TEditKeptRow& row : rows)
   {
      SCOPED_TRACE(row.name);
      eval("TEdit.setAction(raiseHeight);");
      // A complete stroke at (10, 10) runs before the interrupted one, with raiseHeight set as the
      // action just above.
      stroke(10, 10);
      const EditMouseEvent event = eventAt(12, 12);
      // The move and press at (12, 12) start a stroke, and the row's script then runs before the
      // release.
      mEditor->onEditMouseMove(event);
      mEditor->onEditMouseDown(event);
      eval(row.between);
      // Advancing 30 ms lets the repeat run while the deleted object is already gone.
      if (row.repeat) Sim::advanceTime(30);
      mEditor->onEditMouseUp(event);
      expectGoneAndKept(row.gone, "", {"Terrain", "EditorArrowCursor", "MissionGroup"});
      GuiCursor* cursor = nullptr;
      bool visible = false;
      // In the cursor row the arrow cursor was deleted, so both sides are null. In the other rows
      // the editor must still hand out the existing arrow cursor.
      mEditor->getCursor(cursor, visible, event.event);
      EXPECT_EQ(cursor, Sim::findObject("EditorArrowCursor"));
      // Undo, redo and further strokes on what is left.
      eval("TEdit.undo(); TEdit.redo();");
      stroke(14, 14);
      Sim::advanceTime(100);
      // After undo, redo, a further stroke and 100 ms, the editor's terrain must match the current
      // lookup of Terrain, which is null when the row deleted it.
      EXPECT_EQ(mEditor->getTerrain(), Sim::findObject("Terrain"));

      // A fresh terrain and cursor for the next row.
      if (!Sim::findObject("MissionGroup"))
      {
         // MissionGroup is rebuilt only when the row deleted it, registered under that name and
         // added to the root group.
         mMission = new SimGroup;
         ASSERT_TRUE(mMission->registerObject("MissionGroup"));
         Sim::getRootGroup()->addObject(mMission);
      }
      if (!Sim::findObject("Terrain"))
      {
         // A new block is made under the name Terrain and added to the mission group that is
         // current at this point.
         mTerrain = addBlock("t/edit.ter", "Terrain");
         ASSERT_NE(mTerrain, nullptr);
         mMission->addObject(mTerrain);
      }
      eval("if (!isObject(EditorArrowCursor)) new GuiCursor(EditorArrowCursor); "
           "TEdit.attachTerrain(Terrain);");
      // attachTerrain must have pointed TEdit at the block that the next row will stroke.
      ASSERT_EQ(mEditor->getTerrain(), mTerrain);
   }
}
