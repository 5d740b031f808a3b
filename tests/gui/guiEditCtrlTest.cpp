// The GUI editor over an 800 x 600 canvas: knobs, sizing, alignment,
// reordering, click and band selection, locked controls, the clipboard
// file, tab books edited through it and the selection as text.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "guiContainerFixture.h"

#include "gui/containers/guiTabBookCtrl.h"
#include "gui/containers/guiTabPageCtrl.h"
#include "gui/controls/guiPopUpCtrl.h"
#include "gui/editor/guiEditCtrl.h"
#include "platform/platform.h"
#include "platform/platformString.h"

namespace
{
// The 800 by 600 editor is pushed on the canvas and edits the fixture's content. Its script
// callbacks append to $editLog, so a test can check both the order and the ids of the callbacks as
// one string, such as "clear;add 1234;select 1234;".
class GuiEditTest : public GuiContainerTest
{
protected:
   GuiEditCtrl* editor = nullptr;

   void SetUp() override
   {
      GuiContainerTest::SetUp();
      declareCursors();
      eval(
          "new GuiEditCtrl(Editor) { extent = \"800 600\"; };"
          "function Editor::onClearSelected(%this) { $editLog = $editLog @ \"clear;\"; }"
          "function Editor::onAddSelected(%this, %id) { $editLog = $editLog @ \"add \" @ %id @ \";\"; }"
          "function Editor::onRemoveSelected(%this, %id) { $editLog = $editLog @ \"remove \" @ %id @ \";\"; }"
          "function Editor::onSelect(%this, %id) { $editLog = $editLog @ \"select \" @ %id @ \";\"; }"
          "function Editor::onDelete(%this) { $editLog = $editLog @ \"delete;\"; }");
      editor = find<GuiEditCtrl>("Editor");
      ASSERT_NE(editor, nullptr);
      // The editor is pushed as a dialog and its root is the content, so clicks routed through it
      // pick the content's children.
      canvas->pushDialog(editor, 1);
      editor->setRoot(content);
      // The log is cleared here, so callbacks fired during setup never leak into a test's expected
      // string.
      clearLog();
   }

   // Controls go into the content, which is the editor's root, unless another parent is given.
   GuiControl* add(S32 x, S32 y, S32 w, S32 h, GuiControl* parent = nullptr)
   {
      return makeControl(x, y, w, h, parent ? parent : content);
   }

   static void clearLog() { Con::setVariable("$editLog", ""); }
   static std::string log() { return Con::getVariable("$editLog"); }
   static std::string id(GuiControl* control) { return std::to_string(control->getId()); }

   // This copies the selection in its own order, so comparisons with a vector also check that
   // order.
   std::vector<GuiControl*> selection() const
   {
      return std::vector<GuiControl*>(editor->getSelection().begin(), editor->getSelection().end());
   }
};
} // namespace

// The rect 100,100,51,41 spans x 100..150 and y 100..140, so its centres fall at x 125 and y 120.
// Knob numbers run 5, 4, 6 along the top, 1 and 2 in the middle, and 9, 8, 10 along the bottom,
// with 0 meaning none. A point 3 pixels off on each axis, such as (97, 103), still picks a knob,
// while 4 pixels off does not.
TEST_F(GuiEditTest, KnobsArePickedWithinThreePixelsInTheirOrder)
{
   struct Case
   {
      const char* name;
      RectI rect;
      Point2I point;
      S32 knob;
   };
   const Case cases[] = {
       {"top-left", RectI(100, 100, 51, 41), Point2I(97, 103), 5},
       {"top-centre", RectI(100, 100, 51, 41), Point2I(125, 100), 4},
       {"top-right", RectI(100, 100, 51, 41), Point2I(153, 97), 6},
       {"middle-left", RectI(100, 100, 51, 41), Point2I(100, 120), 1},
       {"middle-right", RectI(100, 100, 51, 41), Point2I(150, 120), 2},
       {"bottom-left", RectI(100, 100, 51, 41), Point2I(100, 140), 9},
       {"bottom-centre", RectI(100, 100, 51, 41), Point2I(125, 143), 8},
       {"bottom-right", RectI(100, 100, 51, 41), Point2I(150, 140), 10},
       {"four pixels off", RectI(100, 100, 51, 41), Point2I(96, 100), 0},
       {"inside, away from knobs", RectI(100, 100, 51, 41), Point2I(110, 110), 0},
       // Overlapping knobs: the order 5, 4, 6, 9, 8, 10, 1, 2 decides.
       {"top before bottom", RectI(0, 0, 100, 1), Point2I(49, 0), 4},
       {"top-right before middle-right", RectI(0, 0, 100, 1), Point2I(99, 0), 6},
       {"bottom-left before the rest", RectI(0, 0, 1, 100), Point2I(0, 99), 9},
       {"middle-left before middle-right", RectI(0, 0, 1, 100), Point2I(0, 49), 1},
       {"tiny: top-left", RectI(10, 10, 3, 3), Point2I(11, 11), 5},
   };
   for (const Case& c : cases)
      EXPECT_EQ(GuiEditCtrl::pickKnob(c.rect, c.point), c.knob) << c.name;
}

// The control spans 100..149 by 100..139 with a minimum of 20 by 10. The middle-left knob is at
// (100, 119) and the bottom-right knob is at (149, 139).
TEST_F(GuiEditTest, SizingFromAKnobKeepsTheOppositeEdgeAndTheMinimum)
{
   GuiControl* control = add(100, 100, 50, 40);
   control->mMinExtent.set(20, 10);
   click(editor, 120, 120);
   ASSERT_EQ(selection(), std::vector<GuiControl*>{control});
   EXPECT_EQ(cursorName(editor, 100, 119), "LeftRightCursor");
   EXPECT_EQ(cursorName(editor, 149, 139), "NWSECursor");

   // The left knob dragged past the right edge: the right edge stays.
   clearLog();
   editor->onMouseDown(mouse(100, 119));
   EXPECT_EQ(editor->getMode(), GuiEditCtrl::Sizing);
   editor->onMouseDragged(mouse(200, 119));
   // The right edge stays at 150 while the width is clamped to the minimum of 20, so x becomes 150
   // - 20 = 130.
   EXPECT_EQ(control->getBounds(), RectI(130, 100, 20, 40));
   editor->onMouseDragged(mouse(90, 119));
   EXPECT_EQ(control->getBounds(), RectI(90, 100, 60, 40));
   editor->onMouseUp(mouse(90, 119));
   // The press, the two drags and the release together log exactly three select callbacks for the
   // same control.
   EXPECT_EQ(log(), "select " + id(control) + ";select " + id(control) + ";select " + id(control) + ";");

   // The bottom-right knob: width and height from the point, at least the minimum.
   editor->onMouseDown(mouse(149, 139));
   editor->onMouseDragged(mouse(95, 200));
   editor->onMouseUp(mouse(95, 200));
   // The width from the point would be 95 - 90 = 5, so it is raised to the minimum of 20. The
   // height is 200 - 100 = 100.
   EXPECT_EQ(control->getBounds(), RectI(90, 100, 20, 100));
}

// The three controls span x 10..109 and y 0..64. The expected positions trace each mode. Mode 0
// puts every left edge at 10. Mode 1 puts every centre at 60. Mode 2 puts every right edge at 110.
// Mode 3 puts every top at 0 and mode 4 every bottom at 65. Mode 5 leaves equal 15 pixel gaps
// down, from (65 - 35) / 2, and mode 6 leaves equal 20 pixel gaps across. Mode 7 moves nothing.
TEST_F(GuiEditTest, JustifyAlignsAndSpacesTwoOrMoreControls)
{
   struct Case
   {
      S32 mode;
      S32 x[3];
      S32 y[3];
   };
   const Case cases[] = {
       {0, {10, 10, 10}, {0, 30, 60}},  {1, {50, 45, 55}, {0, 30, 60}},   {2, {90, 80, 100}, {0, 30, 60}},
       {3, {10, 40, 100}, {0, 0, 0}},   {4, {10, 40, 100}, {55, 45, 60}}, {5, {10, 40, 100}, {0, 25, 60}},
       {6, {10, 50, 100}, {0, 30, 60}}, {7, {10, 40, 100}, {0, 30, 60}},
   };
   for (const Case& c : cases)
   {
      GuiControl* a = add(10, 0, 20, 10);
      GuiControl* b = add(40, 30, 30, 20);
      GuiControl* d = add(100, 60, 10, 5);
      for (GuiControl* control : {a, b, d})
         eval(("Editor.addSelection(" + id(control) + ");").c_str());
      // Every control is made fresh for each case, so each mode starts from the same three
      // positions.
      eval(("Editor.justify(" + std::to_string(c.mode) + ");").c_str());
      const GuiControl* controls[] = {a, b, d};
      const Point2I extents[] = {Point2I(20, 10), Point2I(30, 20), Point2I(10, 5)};
      for (S32 i = 0; i < 3; i++)
      {
         EXPECT_EQ(controls[i]->getPosition(), Point2I(c.x[i], c.y[i]))
             << "mode " << c.mode << " control " << i;
         // Extents never change in any mode; only positions move.
         EXPECT_EQ(controls[i]->getExtent(), extents[i]) << "mode " << c.mode;
      }
      if (c.mode == 2)
      {
         editor->justify(2);
         EXPECT_EQ(d->getPosition().x, 100) << "a second right alignment moves nothing";
      }
      eval("Editor.clearSelection();");
      for (GuiControl* control : {a, b, d})
         control->deleteObject();
   }

   GuiControl* alone = add(10, 0, 20, 10);
   add(40, 30, 30, 20);
   editor->addSelection(alone);
   editor->justify(2);
   // With a single control selected, justify leaves it where it was.
   EXPECT_EQ(alone->getPosition(), Point2I(10, 0)) << "one control is not justified";
}

// Both moves act only when exactly one control is selected. With two selected, the order a, b, c
// stays as it is.
TEST_F(GuiEditTest, FrontAndBackMoveOneSelectedControlOnly)
{
   GuiControl* a = add(0, 0, 10, 10);
   GuiControl* b = add(20, 0, 10, 10);
   GuiControl* c = add(40, 0, 10, 10);
   editor->addSelection(a);
   editor->addSelection(b);
   eval("Editor.bringToFront(); Editor.pushToBack();");
   EXPECT_EQ(content->at(0), a);
   EXPECT_EQ(content->at(2), c);

   eval("Editor.clearSelection();");
   editor->addSelection(a);
   eval("Editor.bringToFront();");
   EXPECT_EQ(content->last(), a);
   editor->clearSelection(false);
   editor->addSelection(c);
   eval("Editor.pushToBack();");
   EXPECT_EQ(content->first(), c);
   // After the two single moves the order is c, b, a.
   EXPECT_EQ(content->at(1), b);
}

// Control a spans 100..149 and b spans 300..349. The inner control sits at 410..439 by 310..339 on
// the window, inside the panel.
TEST_F(GuiEditTest, ClicksShiftClicksMovesAndTheDeleteKey)
{
   GuiControl* a = add(100, 100, 50, 50);
   GuiControl* b = add(300, 100, 50, 50);
   GuiControl* panel = add(400, 300, 200, 200);
   GuiControl* inner = add(10, 10, 30, 30, panel);

   click(editor, 120, 120);
   EXPECT_EQ(log(), "clear;add " + id(a) + ";select " + id(a) + ";");
   clearLog();
   editor->onMouseDown(mouse(320, 120));
   editor->onMouseUp(mouse(320, 120));
   EXPECT_EQ(selection(), std::vector<GuiControl*>{b}) << "a plain click replaces the selection";
   editor->onMouseDown(GuiEvent(mouse(120, 120)));
   // Control a is selected again here so that the Shift checks start from a alone.
   editor->onMouseUp(mouse(120, 120));

   // Shift adds a sibling and takes a selected control out.
   GuiEvent shifted = mouse(320, 120);
   shifted.modifier = 0x01;
   editor->onMouseDown(shifted);
   editor->onMouseUp(shifted);
   EXPECT_EQ(selection(), (std::vector<GuiControl*>{a, b}));
   clearLog();
   editor->onMouseDown(shifted);
   editor->onMouseUp(shifted);
   EXPECT_EQ(selection(), std::vector<GuiControl*>{a});
   // Taking b out logs its removal and then a select of the control that remains.
   EXPECT_EQ(log(), "remove " + id(b) + ";select " + id(a) + ";");

   // Shift on a control of another parent is a plain click there.
   GuiEvent shiftedInner = mouse(420, 320);
   shiftedInner.modifier = 0x01;
   editor->onMouseDown(shiftedInner);
   editor->onMouseUp(shiftedInner);
   // The add set moves to the panel, the parent of the clicked control, and the selection holds
   // only inner.
   EXPECT_EQ(editor->getCurrentAddSet(), panel);
   EXPECT_EQ(selection(), std::vector<GuiControl*>{inner});

   // A press on the selection moves it; Shift holds an axis within 9 pixels.
   editor->onMouseDown(mouse(420, 320));
   EXPECT_EQ(editor->getMode(), GuiEditCtrl::Moving);
   EXPECT_EQ(cursorName(editor, 425, 325), "MoveCursor");
   editor->onMouseDragged(mouse(430, 325));
   // Dragging from (420, 320) to (430, 325) moves the control by 10 and 5, from 10,10 to 20,15.
   EXPECT_EQ(inner->getPosition(), Point2I(20, 15));
   GuiEvent axis = mouse(450, 329);
   axis.modifier = 0x01;
   editor->onMouseDragged(axis);
   // The y offset from the press is 329 - 320 = 9, which is within the hold range, so y goes back
   // to 10 while x follows the full 30.
   EXPECT_EQ(inner->getPosition(), Point2I(40, 10)) << "back to the pressed y, x still follows";
   editor->onMouseUp(axis);
   EXPECT_EQ(editor->getMode(), GuiEditCtrl::Idle);

   // Ctrl keys are not consumed; Delete removes the selection after onDelete.
   editor->addSelection(a);
   // With modifier 0x04 the key is not handled and nothing is deleted.
   EXPECT_FALSE(editor->onKeyDown(key(KEY_DELETE, 0x04)));
   clearLog();
   const SimObjectId innerId = inner->getId(), aId = a->getId();
   EXPECT_TRUE(editor->onKeyDown(key(KEY_DELETE)));
   EXPECT_EQ(log(), "delete;");
   EXPECT_EQ(Sim::findObject(innerId), nullptr);
   // Both selected controls go, even though they have different parents.
   EXPECT_EQ(Sim::findObject(aId), nullptr);
   EXPECT_TRUE(selection().empty());
}

// Inside spans 100..149, partly spans 180..229 and so ends past the band's edge at 200, and the
// locked control lies wholly within the band.
TEST_F(GuiEditTest, BandsClicksAndSelectAllNeverTakeALockedControl)
{
   GuiControl* inside = add(100, 100, 50, 50);
   GuiControl* partly = add(180, 180, 50, 50);
   GuiControl* locked = add(120, 160, 10, 10);
   locked->setLocked(true);

   drag(editor, 50, 50, 200, 200);
   EXPECT_EQ(selection(), std::vector<GuiControl*>{inside}) << "only controls wholly inside the band";
   EXPECT_EQ(log(), "clear;add " + id(inside) + ";select " + id(inside) + ";");

   click(editor, 125, 165);
   // The point (125, 165) lies only on the locked control, and the click clears the old selection
   // without selecting it.
   EXPECT_TRUE(selection().empty()) << "a click on a locked control selects nothing";

   eval("Editor.selectAll();");
   EXPECT_EQ(selection(), (std::vector<GuiControl*>{inside, partly}));

   GuiControl* lockedNew = makeControl(0, 0, 10, 10);
   lockedNew->setLocked(true);
   eval(("Editor.addNewCtrl(" + id(lockedNew) + ");").c_str());
   EXPECT_EQ(lockedNew->getParent(), content);
   // A locked new control is still parented to the add set, but the selection is left empty.
   EXPECT_TRUE(selection().empty());
   GuiControl* fresh = makeControl(0, 0, 10, 10);
   eval(("Editor.addNewCtrl(" + id(fresh) + ");").c_str());
   EXPECT_EQ(selection(), std::vector<GuiControl*>{fresh});

   eval(("Editor.addSelection(" + id(locked) + ");").c_str());
   EXPECT_EQ(selection(), (std::vector<GuiControl*>{fresh, locked})) << "addSelection takes any control";

   clearLog();
   eval("Editor.setCurrentAddSet(NoSuchControl);");
   // An unknown name fires no callbacks at all.
   EXPECT_EQ(log(), "");
}

// The editor's guiClipboard object never remains after either a save or a load.
TEST_F(GuiEditTest, TheClipboardFileCopiesControlsIntoAnotherAddSet)
{
   GuiControl* a = add(10, 20, 30, 40);
   GuiControl* b = add(50, 60, 70, 80);
   GuiControl* target = add(300, 300, 200, 200);
   editor->addSelection(a);
   editor->addSelection(b);
   eval("Editor.saveSelection(\"clip/gui.cs\");");
   EXPECT_EQ(Sim::findObject("guiClipboard"), nullptr);
   EXPECT_EQ(a->getParent(), content) << "saving leaves the controls where they are";

   eval(("Editor.setCurrentAddSet(" + id(target) + ");").c_str());
   clearLog();
   eval("Editor.loadSelection(\"clip/gui.cs\");");
   // The copies go into the current add set in their saved order and keep their bounds relative to
   // the parent.
   ASSERT_EQ(target->size(), 2u);
   GuiControl* copyA = static_cast<GuiControl*>(target->at(0));
   GuiControl* copyB = static_cast<GuiControl*>(target->at(1));
   EXPECT_EQ(copyA->getBounds(), RectI(10, 20, 30, 40));
   EXPECT_EQ(copyB->getBounds(), RectI(50, 60, 70, 80));
   EXPECT_EQ(selection(), (std::vector<GuiControl*>{copyA, copyB}));
   // A load replaces the selection with the copies. It logs one clear and one add per copy, and no
   // select.
   EXPECT_EQ(log(), "clear;add " + id(copyA) + ";add " + id(copyB) + ";");
   EXPECT_EQ(Sim::findObject("guiClipboard"), nullptr);

   // Nothing selected writes nothing; a file without the set changes nothing.
   editor->clearSelection(false);
   eval("Editor.saveSelection(\"clip/empty.cs\");");
   EXPECT_FALSE(Platform::isFile("clip/empty.cs"));
   {
      FileStream out;
      ASSERT_TRUE(gResourceManager->openFileForWrite(out, "clip/other.cs"));
      const char text[] = "$clipRan = 1;\n";
      out.write(U32(sizeof(text) - 1), text);
   }
   editor->addSelection(a);
   eval("Editor.loadSelection(\"clip/other.cs\");");
   // The script in the file does run, but a file without the set leaves the selection as it was.
   EXPECT_STREQ(Con::getVariable("$clipRan"), "1");
   EXPECT_EQ(selection(), std::vector<GuiControl*>{a});

   // A path the write rules refuse says so and writes nothing.
   messages().clear();
   eval("Editor.saveSelection(\"../clip.cs\");");
   // The refusal message names the path and the write rule that failed, and nothing is created.
   EXPECT_TRUE(printed(
       "GuiEditCtrl::saveSelection - cannot write '../clip.cs': not a writable path (outside the game "
       "folder ('..' or a link leads out))."));
   EXPECT_FALSE(Platform::isFile("../clip.cs"));
   EXPECT_EQ(Sim::findObject("guiClipboard"), nullptr);
}

// Round-tripping through the clipboard file keeps the class and the fields that are declared on
// the button itself as well as those it inherits.
TEST_F(GuiEditTest, TheClipboardFileKeepsTheFieldsAButtonInherits)
{
   // Place, size and text are declared by the button's parent classes.
   eval("new GuiButtonCtrl(ClipButton) { position = \"100 100\"; extent = \"120 30\"; text = \"Alpha\";"
        " groupNum = 3; buttonType = \"ToggleButton\"; };");
   GuiControl* button = find<GuiControl>("ClipButton");
   ASSERT_NE(button, nullptr);
   content->addObject(button);
   GuiControl* target = add(300, 300, 200, 200);
   editor->addSelection(button);
   eval("Editor.saveSelection(\"clip/button.cs\");");
   eval(("Editor.setCurrentAddSet(" + id(target) + ");").c_str());
   eval("Editor.loadSelection(\"clip/button.cs\");");
   ASSERT_EQ(target->size(), 1u);
   GuiControl* copy = static_cast<GuiControl*>(target->at(0));
   EXPECT_STREQ(copy->getClassName(), "GuiButtonCtrl");
   EXPECT_EQ(copy->getBounds(), RectI(100, 100, 120, 30));
   // Each field is compared with the original's value, so the check holds whatever the defaults
   // are.
   for (const char* field : {"text", "groupNum", "buttonType", "profile"})
      EXPECT_STREQ(copy->getDataField(gStringTable->insert(field), nullptr),
                   button->getDataField(gStringTable->insert(field), nullptr))
          << field;
   EXPECT_STREQ(copy->getDataField(gStringTable->insert("text"), nullptr), "Alpha");
}

// The book spans 50..449 by 40..339, and its tab strip runs along the top.
TEST_F(GuiEditTest, PressesReachTabBooksAndPagesBeneath)
{
   eval("new GuiTabBookCtrl(Book) { position = \"50 40\"; extent = \"400 300\"; };");
   GuiTabBookCtrl* book = find<GuiTabBookCtrl>("Book");
   ASSERT_NE(book, nullptr);
   content->addObject(book);
   eval("Book.addPage(); Book.addPage();");
   GuiTabPageCtrl* first = book->getPages()[0];
   GuiTabPageCtrl* second = book->getPages()[1];

   // A right press on the strip makes the book the add set; a press on a
   // tab then switches to it and selects its page.
   editor->onRightMouseDown(mouse(50 + 100, 40 + 5));
   EXPECT_EQ(editor->getCurrentAddSet(), book);
   clearLog();
   // The point (55, 45) is on the first tab, 5 pixels inside the book's corner.
   editor->onMouseDown(mouse(50 + 5, 40 + 5));
   editor->onMouseUp(mouse(50 + 5, 40 + 5));
   EXPECT_EQ(book->getActivePage(), first);
   EXPECT_EQ(selection(), std::vector<GuiControl*>{first});

   // A press inside a page: the editor selects it, then the page selects itself.
   book->selectPage(second);
   clearLog();
   editor->onMouseDown(mouse(200, 200));
   // The press logs clear and add for the page twice: once for the editor's own selection and once
   // for the page selecting itself.
   EXPECT_EQ(log(), "clear;add " + id(second) + ";clear;add " + id(second) + ";");
   editor->onMouseUp(mouse(200, 200));
}

// Forty controls give a long reply. Each id is followed by one space, including the last.
TEST_F(GuiEditTest, GetSelectedListsEverySelectedId)
{
   std::string expected;
   for (S32 i = 0; i < 40; i++)
   {
      GuiControl* control = add(i * 10, 0, 8, 8);
      editor->addSelection(control);
      expected += id(control) + " ";
   }
   EXPECT_EQ(std::string(eval("Editor.getSelected();")), expected);
}

TEST_F(GuiEditTest, ToggleAndSleepSwitchTheEditorOff)
{
   GuiControl* a = add(100, 100, 50, 50);
   eval("Editor.toggle();");
   EXPECT_FALSE(editor->isActive());
   click(editor, 120, 120);
   EXPECT_TRUE(selection().empty()) << "an inactive editor ignores the mouse";
   eval("Editor.toggle();");
   EXPECT_TRUE(editor->isActive());
   // Toggling back leaves no add set, and the click that follows falls back to the root.
   EXPECT_EQ(editor->getCurrentAddSet(), nullptr);
   click(editor, 120, 120);
   EXPECT_EQ(selection(), std::vector<GuiControl*>{a}) << "the add set falls back to the root";
   canvas->popDialog(editor);
   // Popping the editor from the canvas leaves the global editor-active check false.
   EXPECT_FALSE(GuiEditCtrl::isEditorActive());
}

// The menu lists control classes only, so SimSet, profiles and cursors are absent. It sorts them
// without case using dStricmp.
TEST_F(GuiEditTest, TheNewControlMenuListsEveryControlClassSorted)
{
   eval("new GuiControlListPopUp(NewControls);");
   GuiPopUpMenuCtrl* menu = find<GuiPopUpMenuCtrl>("NewControls");
   ASSERT_NE(menu, nullptr);
   std::vector<std::string> names;
   for (S32 i = 0; i < menu->getNumEntries(); i++)
      names.push_back(menu->getEntry(i)->buf);
   for (const char* name :
        {"GuiControl", "GuiButtonCtrl", "GuiEditCtrl", "GuiInspector", "GuiControlListPopUp"})
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
   for (const char* name : {"SimSet", "GuiControlProfile", "GuiCursor"})
      EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << name;
   EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                              [](const std::string& a, const std::string& b)
                              { return dStricmp(a.c_str(), b.c_str()) < 0; }));
}

TEST_F(GuiEditTest, DeletingASelectedParentTakesItsSelectedChildAlong)
{
   GuiControl* panel = add(100, 100, 200, 200);
   GuiControl* inner = add(10, 10, 20, 20, panel);
   const SimObjectId panelId = panel->getId(), innerId = inner->getId();
   editor->addSelection(panel);
   editor->addSelection(inner);
   // The child is selected along with its parent, yet both go without error and neither id
   // resolves afterwards.
   eval("Editor.deleteSelection();");
   EXPECT_EQ(Sim::findObject(panelId), nullptr);
   EXPECT_EQ(Sim::findObject(innerId), nullptr);
   EXPECT_TRUE(selection().empty());
}
