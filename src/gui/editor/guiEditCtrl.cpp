/*
 * Implements the GUI editor control, which sits over a root GUI and edits its children. It keeps a
 * selection list of controls inside a current add set (mAddParent, falling back to the root).
 * Mouse presses become one of four modes: sizing a single selection by one of eight knobs, moving
 * the selection, drawing a selection band, or idle picking. Script hears of changes through
 * callbacks; since any callback may delete the editor or controls, methods hold the editor or
 * recheck isRemoved and snapshots afterwards. Selected controls are watched with deleteNotify, and
 * waking makes this the current editor in the shared static state.
 */
#include "gui/editor/guiEditCtrl.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "gui/core/guiCanvas.h"
#include "platform/keyCodes.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiEditCtrl);
ConsoleClassDoc(GuiEditCtrl,
                "The in-game GUI editor: a transparent control over the GUI being edited where controls are "
                "selected, moved, sized with eight handles, aligned, spaced, reordered, deleted and copied.");

namespace
{
// The shared part's calls, routed here.
struct HookInstaller
{
   // Runs during static initialisation, before any editor exists, so the shared selection and
   // add-set requests reach whichever editor they are given.
   HookInstaller()
   {
      GuiEditCtrl::smHooks.select = [](GuiEditCtrl* editor, GuiControl* control)
      { editor->setSelection(control); };
      GuiEditCtrl::smHooks.addSetOf = [](GuiEditCtrl* editor) { return editor->getCurrentAddSet(); };
   }
} gHookInstaller;
} // namespace

namespace
{
// Bit masks tested against event.modifier.
const U8 ShiftKeys = 0x03;
const U8 CtrlKeys = 0x0C;
// Knobs are hit this many pixels either side of their centre.
const S32 KnobReach = 3;
// A shifted move stays on its axis until the mouse leaves this band.
const S32 AxisLockReach = 9;

// Null when the reference names no object, or an object that is not a GuiControl.
GuiControl* findControl(const char* reference)
{
   return dynamic_cast<GuiControl*>(Sim::findObject(reference));
}
} // namespace

GuiEditCtrl::GuiEditCtrl()
{
   mActive = true;
   mMouseLast.set(0, 0);
   mBandStart.set(0, 0);
   // (-1,-1) marks that no press is in progress; onMouseUp resets it the same way.
   mPressPoint.set(-1, -1);
   mMode = Idle;
   mKnob = 0;
}

GuiEditCtrl::~GuiEditCtrl()
{
   // The shared editor state is cleared only while it still points at this editor, so destroying
   // another editor leaves it alone.
   if (smCurrentEditor == this)
   {
      smCurrentEditor = nullptr;
      smEditorActive = false;
   }
}

// ---------------------------------------------------------------------------
// Selection

void GuiEditCtrl::reportSelected(const char* callback, GuiControl* control)
{
   char id[16];
   // The id is passed to script as decimal text; 16 bytes hold any S32 with its sign.
   dSprintf(id, sizeof(id), "%d", S32(control->getId()));
   Con::executef(this, 2, callback, id);
}

void GuiEditCtrl::reportSingleSelection()
{
   if (mSelection.size() == 1) reportSelected("onSelect", mSelection[0]);
}

void GuiEditCtrl::appendSelected(GuiControl* control, bool notifyScript)
{
   // A watch set up by a removed editor would outlive it.
   if (isRemoved() || control->isRemoved()) return;
   // No duplicate check is made here; each entry is watched so onDeleteNotify drops it when the
   // control is deleted.
   mSelection.push_back(control);
   deleteNotify(control);
   if (notifyScript) reportSelected("onAddSelected", control);
}

void GuiEditCtrl::onDeleteNotify(SimObject* object)
{
   // Only the selection is watched (the root and add set are weak
   // pointers); a group does not watch its members.
   mSelection.remove(static_cast<GuiControl*>(object));
}

void GuiEditCtrl::clearSelection(bool notifyScript)
{
   if (notifyScript)
   {
      // The script may delete this editor; its removal dropped the watches.
      GuiChainHold hold(this);
      // The callback runs before the watches are dropped and the list is emptied, so script can
      // still see the old selection.
      Con::executef(this, 1, "onClearSelected");
      if (hold.isGone()) return;
   }
   for (GuiControl* control : mSelection)
      clearNotify(control);
   mSelection.clear();
}

void GuiEditCtrl::setRoot(GuiControl* root)
{
   mRootControl = root;
   // The root becomes the add set, so later presses and new controls are placed in it.
   mAddParent = root;
   clearSelection(true);
}

void GuiEditCtrl::setCurrentAddSet(GuiControl* control)
{
   // Asking for the current add set again keeps the selection and makes no callback.
   if (control == mAddParent) return;
   clearSelection(true);
   mAddParent = control;
}

void GuiEditCtrl::setSelection(GuiControl* control)
{
   // onClearSelected may delete the editor or the control.
   GuiChainHold hold(this);
   SimObjectPtr<GuiControl> still = control;
   clearSelection(true);
   if (hold.isGone() || !still) return;
   // Choosing the root only makes it the add set and leaves nothing selected; locked controls are
   // never selected.
   if (control == mRootControl)
   {
      mAddParent = control;
      return;
   }
   if (!control->isLocked()) appendSelected(control, true);
}

void GuiEditCtrl::addNewCtrl(GuiControl* control)
{
   // New controls go into the add set, or into the root when none is set; with neither, the
   // control is not added.
   GuiControl* parent = addParentOrRoot();
   if (!parent) return;
   parent->addObject(control);
   GuiChainHold hold(this);
   SimObjectPtr<GuiControl> still = control;
   clearSelection(true);
   if (hold.isGone() || !still) return;
   // The new control becomes the only selection and is reported with onAddSelected.
   if (!control->isLocked()) appendSelected(control, true);
}

void GuiEditCtrl::addSelection(GuiControl* control)
{
   appendSelected(control, false);
}

void GuiEditCtrl::removeSelection(GuiControl* control)
{
   // The same control may be listed twice through addSelection.
   bool found = false;
   // Walks backwards so erasing an entry does not skip the next one; the watch is dropped once,
   // after every copy is gone.
   for (S32 i = S32(mSelection.size()) - 1; i >= 0; i--)
      if (mSelection[i] == control)
      {
         mSelection.erase(U32(i));
         found = true;
      }
   if (found) clearNotify(control);
}

void GuiEditCtrl::select(GuiControl* control)
{
   if (control == mRootControl)
   {
      mAddParent = control;
      clearSelection(true);
      return;
   }
   clearSelection(true);
   // Unlike setSelection, the add set becomes the control's parent and no onAddSelected is sent.
   mAddParent = control->getParent();
   if (!control->isLocked()) appendSelected(control, false);
}

void GuiEditCtrl::toggle()
{
   mActive = !mActive;
   clearSelection(true);
   // Turning the editor on while awake forgets the add set, so the next press chooses it.
   if (mActive && mAwake) mAddParent = nullptr;
}

void GuiEditCtrl::selectAll()
{
   if (!mAddParent) return;
   // Each selection callback may delete the editor or other children.
   GuiChainHold hold(this);
   clearSelection(true);
   if (hold.isGone() || !mAddParent) return;
   GuiControl* parent = mAddParent;
   // Children are snapshotted as SimObjectPtr, which reads null once a callback deletes a child,
   // and the loop stops if the editor itself goes.
   Vector<SimObjectPtr<GuiControl>> children;
   for (U32 i = 0; i < parent->size(); i++)
      children.push_back(static_cast<GuiControl*>(parent->at(i)));
   for (const SimObjectPtr<GuiControl>& child : children)
   {
      if (!child || child->isLocked()) continue;
      appendSelected(child, true);
      if (hold.isGone()) return;
   }
}

GuiControl* GuiEditCtrl::addParentOrRoot()
{
   if (!mAddParent) mAddParent = mRootControl;
   return mAddParent;
}

// ---------------------------------------------------------------------------
// Editing the selection

void GuiEditCtrl::justify(U32 mode)
{
   // Needs at least two controls. Modes 0 to 6 are left, centre, right, top, bottom, spread
   // vertically and spread horizontally; any other value is ignored.
   if (mSelection.size() < 2 || mode > 6) return;
   S32 left = S32_MAX, right = S32_MIN, top = S32_MAX, bottom = S32_MIN;
   S32 sumWidth = 0, sumHeight = 0;
   for (GuiControl* control : mSelection)
   {
      const RectI& bounds = control->getBounds();
      left = getMin(left, bounds.point.x);
      right = getMax(right, bounds.point.x + bounds.extent.x);
      top = getMin(top, bounds.point.y);
      bottom = getMax(bottom, bounds.point.y + bounds.extent.y);
      sumWidth += bounds.extent.x;
      sumHeight += bounds.extent.y;
   }

   // Copied: a resize may run script that changes the selection.
   Vector<GuiControl*> controls = mSelection;
   if (mode == 5 || mode == 6)
   {
      const bool vertical = mode == 5;
      // Controls are ordered by position along the axis, with ties kept in selection order, then
      // laid end to end from the top or left edge with an equal gap.
      std::stable_sort(controls.begin(), controls.end(),
                       [vertical](GuiControl* a, GuiControl* b) {
                          return vertical ? a->getPosition().y < b->getPosition().y
                                          : a->getPosition().x < b->getPosition().x;
                       });
      const S32 count = S32(controls.size());
      // Three controls of widths 10, 20 and 10 between left 0 and right 100 give a gap of (100 - 0
      // - 40) / 2 = 30, placing them at 0, 40 and 90; any remainder of the division is left after
      // the last control.
      const S32 gap =
          vertical ? (bottom - top - sumHeight) / (count - 1) : (right - left - sumWidth) / (count - 1);
      S32 at = vertical ? top : left;
      for (GuiControl* control : controls)
      {
         Point2I position = control->getPosition();
         (vertical ? position.y : position.x) = at;
         at += (vertical ? control->getExtent().y : control->getExtent().x) + gap;
         control->resize(position, control->getExtent());
      }
      return;
   }
   for (GuiControl* control : controls)
   {
      Point2I position = control->getPosition();
      const Point2I& extent = control->getExtent();
      switch (mode)
      {
      case 0:
         position.x = left;
         break;
      case 1:
         // Centred within the outer bounds, e.g. left 0, right 100 and width 30 give x 35.
         position.x = left + (right - left - extent.x) / 2;
         break;
      case 2:
         position.x = right - extent.x;
         break;
      case 3:
         position.y = top;
         break;
      default:
         position.y = bottom - extent.y;
         break;
      }
      control->resize(position, extent);
   }
}

void GuiEditCtrl::bringToFront()
{
   // Only a single selection that is a direct child of the add set is reordered.
   if (mSelection.size() != 1 || !mAddParent) return;
   GuiControl* parent = mAddParent;
   if (mSelection[0]->getParent() == parent) parent->reOrder(mSelection[0]);
}

void GuiEditCtrl::pushToBack()
{
   if (mSelection.size() != 1 || !mAddParent) return;
   GuiControl* parent = mAddParent;
   // Placing the control before the first child moves it to the start; an empty parent is left
   // alone.
   if (mSelection[0]->getParent() == parent && parent->size() > 0)
      parent->reOrder(mSelection[0], parent->first());
}

void GuiEditCtrl::deleteSelection()
{
   // By id: deleting a selected control also deletes any selected child.
   Vector<SimObjectId> doomed;
   for (GuiControl* control : mSelection)
      doomed.push_back(control->getId());
   // The selection is emptied without a callback first, which drops the watches, so the deletions
   // below do not come back through onDeleteNotify.
   clearSelection(false);
   for (SimObjectId id : doomed)
      if (SimObject* control = Sim::findObject(id)) control->deleteObject();
}

void GuiEditCtrl::moveSelection(const Point2I& delta)
{
   // Moved through a copy; onSelect follows only when one control is selected.
   Vector<GuiControl*> controls = mSelection;
   for (GuiControl* control : controls)
      control->resize(control->getPosition() + delta, control->getExtent());
   reportSingleSelection();
}

// ---------------------------------------------------------------------------
// Clipboard file: a script declaring the set "guiClipboard".

void GuiEditCtrl::saveSelection(const char* fileName)
{
   // Nothing is written for an empty selection, without a resource manager, or when the file name
   // may not be written or the file cannot be opened.
   if (mSelection.empty() || !gResourceManager) return;
   FileStream stream;
   if (!ResourceManager::checkWriteFileName("GuiEditCtrl::saveSelection", fileName) ||
       !gResourceManager->openFileForWrite(stream, fileName))
      return;

   SimSet* clipboard = new SimSet;
   if (!clipboard->registerObject())
   {
      delete clipboard;
      return;
   }
   Sim::getRootGroup()->addObject(clipboard);
   // The written set carries this name, so running the file later recreates a set that
   // loadSelection can find.
   clipboard->assignName("guiClipboard");
   // Members of a plain set keep their GUI parents.
   for (GuiControl* control : mSelection)
      clipboard->addObject(control);
   clipboard->write(stream, 0);
   stream.close();
   // Deleting the set afterwards leaves the selected controls where they were.
   clipboard->deleteObject();
}

void GuiEditCtrl::loadSelection(const char* fileName)
{
   // The file and the selection callbacks are script: they may delete this
   // editor, the parent or members of the clipboard.
   GuiChainHold hold(this);
   // The target parent is captured before the file runs; if script deletes it, the members are
   // still selected but not moved.
   SimObjectPtr<GuiControl> parent = addParentOrRoot();
   Con::executeFunctionf(2, "exec", fileName);
   if (hold.isGone()) return;
   SimSet* clipboard = dynamic_cast<SimSet*>(Sim::findObject("guiClipboard"));
   // If running the file made no guiClipboard set, nothing else happens.
   if (!clipboard) return;
   if (clipboard->size() > 0)
   {
      // Adopting a member takes it out of the set when the set is a group.
      Vector<SimObjectPtr<GuiControl>> members;
      for (U32 i = 0; i < clipboard->size(); i++)
         if (GuiControl* control = dynamic_cast<GuiControl*>(clipboard->at(i))) members.push_back(control);
      // The old selection is cleared, with its callback, only when the set has members.
      clearSelection(true);
      if (hold.isGone()) return;
      for (const SimObjectPtr<GuiControl>& control : members)
      {
         if (!control) continue;
         if (parent) parent->addObject(control);
         // Adding to the parent can run script, so the pointer is checked again before the member
         // is selected.
         if (!control) continue;
         appendSelected(control, true);
         if (hold.isGone()) return;
      }
   }
   // The set may have gone during the callbacks.
   if (SimSet* still = dynamic_cast<SimSet*>(Sim::findObject("guiClipboard"))) still->deleteObject();
}

// ---------------------------------------------------------------------------
// Knobs and drawing

S32 GuiEditCtrl::pickKnob(const RectI& rect, const Point2I& point)
{
   const S32 x = rect.point.x, y = rect.point.y;
   // Knob centres use the last pixel column and row: a rect at (10,10) of size 100x50 gives r 109,
   // b 59, cx 59, cy 34, and a point at (108,58) lies within 3 pixels of (109,59), so it returns
   // 10.
   const S32 r = x + rect.extent.x - 1, b = y + rect.extent.y - 1;
   const S32 cx = (x + r) >> 1, cy = (y + b) >> 1;
   struct Knob
   {
      S32 px, py, code;
   };
   // Codes add up side values (1 left, 2 right, 4 top, 8 bottom), so corners are 5, 6, 9 and 10;
   // where the knobs of a small rectangle overlap, the first in this order wins, and 0 means no
   // knob.
   const Knob knobs[] = {{x, y, 5},  {cx, y, 4}, {r, y, 6},  {x, b, 9},
                         {cx, b, 8}, {r, b, 10}, {x, cy, 1}, {r, cy, 2}};
   for (const Knob& knob : knobs)
      if (std::abs(point.x - knob.px) <= KnobReach && std::abs(point.y - knob.py) <= KnobReach)
         return knob.code;
   return 0;
}

RectI GuiEditCtrl::editorRect(GuiControl* control)
{
   // The control's rectangle in this editor's local coordinates, the same space as the point given
   // to pickKnob.
   return RectI(toLocalPoint(control->toScreenPoint(Point2I(0, 0))), control->getExtent());
}

void GuiEditCtrl::drawKnobs(const RectI& rect, const ColorI& fill, const ColorI& outline)
{
   const S32 x = rect.point.x, y = rect.point.y;
   const S32 r = x + rect.extent.x - 1, b = y + rect.extent.y - 1;
   const S32 cx = (x + r) >> 1, cy = (y + b) >> 1;
   // The editor's bottom-right corner in screen coordinates, since rect is also in screen
   // coordinates here; it bounds the far guides.
   const Point2I editorEnd = toScreenPoint(Point2I(0, 0)) + getExtent();
   const S32 ex = editorEnd.x, ey = editorEnd.y;

   const ColorI nearGuide(0, 255, 0, U8(0.6f * 255));
   const ColorI farGuide(0, 255, 0, U8(0.3f * 255));
   // Brighter guides run from the top and left edges to the rectangle, and fainter ones from its
   // right and bottom edges out to the editor's far edges, each only where its end points allow.
   if (x > 0 && y > 0)
   {
      dglDrawLineXY(0, y, x, y, nearGuide);
      dglDrawLineXY(x, 0, x, y, nearGuide);
   }
   if (x > 0 && b > 0) dglDrawLineXY(0, b, x, b, nearGuide);
   if (r > 0 && y > 0) dglDrawLineXY(r, 0, r, y, nearGuide);
   if (x < ex && b < ey) dglDrawLineXY(x, b, x, ey, farGuide);
   if (r < ex)
   {
      if (b < ey)
      {
         dglDrawLineXY(r, b, r, ey, farGuide);
         dglDrawLineXY(r, b, ex, b, farGuide);
      }
      if (y < ey) dglDrawLineXY(r, y, ex, y, farGuide);
   }

   const Point2I points[] = {Point2I(x, y),  Point2I(x, cy), Point2I(x, b),  Point2I(r, y),
                             Point2I(r, cy), Point2I(r, b),  Point2I(cx, y), Point2I(cx, b)};
   for (const Point2I& p : points)
   {
      // Each knob is a 5x5 fill inside a 7x7 outline, centred on its point.
      dglDrawRectFill(RectI(p.x - 2, p.y - 2, 5, 5), fill);
      dglDrawRect(RectI(p.x - 3, p.y - 3, 7, 7), outline);
   }
}

void GuiEditCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mActive)
   {
      if (GuiControl* addSet = mAddParent)
      {
         const Point2I at = addSet->toScreenPoint(Point2I(0, 0));
         const Point2I& size = addSet->getExtent();
         // The add set is framed by five nested outlines, each one pixel further in, starting two
         // pixels outside it: two dark blue, one green and two yellow.
         const ColorI colours[5] = {ColorI(0, 0, 128, 140), ColorI(0, 0, 128, 140), ColorI(0, 255, 0, 140),
                                    ColorI(255, 255, 0, 140), ColorI(255, 255, 0, 140)};
         for (S32 k = 0; k < 5; k++)
            dglDrawRect(RectI(at.x - 2 + k, at.y - 2 + k, size.x + 4 - 2 * k, size.y + 4 - 2 * k),
                        colours[k]);
      }

      const bool single = mSelection.size() == 1;
      // A single selection draws black knobs with white outlines and a multiple selection the
      // reverse; fills turn grey whenever the mouse is not locked, that is, outside a press.
      ColorI fill = single ? ColorI(0, 0, 0, 255) : ColorI(255, 255, 255, 255);
      const ColorI outline = single ? ColorI(255, 255, 255, 255) : ColorI(0, 0, 0, 255);
      if (!isMouseLocked()) fill = ColorI(128, 128, 128, 255);
      for (GuiControl* control : mSelection)
         drawKnobs(RectI(control->toScreenPoint(Point2I(0, 0)), control->getExtent()), fill, outline);

      if (mMode == Banding)
      {
         // Corners are ordered with min and max so the band draws correctly whichever way the
         // mouse was dragged.
         const Point2I a = toScreenPoint(mBandStart), b = toScreenPoint(mMouseLast);
         dglDrawRectCorners(Point2I(getMin(a.x, b.x), getMin(a.y, b.y)),
                            Point2I(getMax(a.x, b.x), getMax(a.y, b.y)), ColorI(255, 255, 255, 255));
      }
   }
   // Children are drawn after the overlays, on top of them.
   renderChildren(offset, updateRect);
}

void GuiEditCtrl::onPreRender()
{
   // A redraw is requested every frame so the overlays follow controls that move or resize.
   requestRedraw();
}

bool GuiEditCtrl::findCursors()
{
   struct Slot
   {
      SimObjectPtr<GuiCursor>* cursor;
      const char* name;
   };
   const Slot slots[] = {{&mDefaultCursor, "DefaultCursor"}, {&mLeftRightCursor, "LeftRightCursor"},
                         {&mUpDownCursor, "UpDownCursor"},   {&mNWSECursor, "NWSECursor"},
                         {&mNESWCursor, "NESWCursor"},       {&mMoveCursor, "MoveCursor"}};
   bool all = true;
   for (const Slot& slot : slots)
   {
      // Cursor objects are looked up by name only while their slot is still empty; the result is
      // true only when all six are found.
      if (slot.cursor->isNull()) *slot.cursor = dynamic_cast<GuiCursor*>(Sim::findObject(slot.name));
      all = all && !slot.cursor->isNull();
   }
   return all;
}

void GuiEditCtrl::getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent& event)
{
   visible = true;
   cursor = nullptr;
   // Knob cursors are used only for a single selection and only when every cursor exists.
   if (mSelection.size() == 1 && findCursors())
   {
      const S32 knob =
          mMode == Sizing ? mKnob : pickKnob(editorRect(mSelection[0]), toLocalPoint(event.mousePoint));
      switch (knob)
      {
      case 1:
      case 2:
         cursor = mLeftRightCursor;
         break;
      case 4:
      case 8:
         cursor = mUpDownCursor;
         break;
      case 5:
      case 10:
         cursor = mNWSECursor;
         break;
      case 6:
      case 9:
         cursor = mNESWCursor;
         break;
      default:
         break;
      }
   }
   // Without a knob cursor, moving shows the move cursor; otherwise the cursor stays null.
   if (!cursor && mMode == Moving)
   {
      if (mMoveCursor.isNull()) mMoveCursor = dynamic_cast<GuiCursor*>(Sim::findObject("MoveCursor"));
      cursor = mMoveCursor;
   }
}

// ---------------------------------------------------------------------------
// Wake and sleep

bool GuiEditCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // Waking makes this the editor the shared static state points at; onSleep and the destructor
   // clear it only while it still does.
   smEditorActive = true;
   smCurrentEditor = this;
   // Waking activates the editor afresh: no selection, the add set is
   // chosen again by the next press.
   mActive = true;
   clearSelection(true);
   mAddParent = nullptr;
   return true;
}

void GuiEditCtrl::onSleep()
{
   if (smCurrentEditor == this)
   {
      smEditorActive = false;
      smCurrentEditor = nullptr;
   }
   Parent::onSleep();
}

// ---------------------------------------------------------------------------
// Mouse and keys

void GuiEditCtrl::onMouseDown(const GuiEvent& event)
{
   // Presses are ignored when the editor is inactive or has no root; otherwise the mouse stays
   // locked until onMouseUp.
   if (!mActive || !mRootControl) return;
   setFirstResponder();
   mouseLock();
   mMouseLast = toLocalPoint(event.mousePoint);

   // A single selection's knobs are tested first, so a press on a knob starts sizing even when it
   // lies over another control.
   if (mSelection.size() == 1)
   {
      const S32 knob = pickKnob(editorRect(mSelection[0]), mMouseLast);
      if (knob)
      {
         mKnob = knob;
         mMode = Sizing;
         return;
      }
   }

   GuiControl* root = mRootControl;
   GuiControl* addSet = addParentOrRoot();
   GuiControl* hit = root->findHitControl(root->toLocalPoint(event.mousePoint), addSet->getLayer());
   // The callbacks below may delete the hit control or this editor.
   SimObjectHold holdHit(hit);
   const bool shift = (event.modifier & ShiftKeys) != 0;

   bool selected = false;
   for (GuiControl* control : mSelection)
      selected = selected || control == hit;
   // A press on a selected control either removes it (with Shift) or starts a move, recording each
   // control's position in selection order for the Shift axis lock.
   if (selected)
   {
      if (shift)
      {
         removeSelection(hit);
         reportSelected("onRemoveSelected", hit);
         mMode = Idle;
      }
      else
      {
         mPressPoint = event.mousePoint;
         mPressPositions.clear();
         for (GuiControl* control : mSelection)
            mPressPositions.push_back(control->getPosition());
         mMode = Moving;
      }
   }
   else if (hit == addSet)
   {
      // A press on the add set's empty area starts a band; without Shift, the old selection is
      // cleared first.
      if (!shift) clearSelection(true);
      mBandStart = mMouseLast;
      mMode = Banding;
   }
   else
   {
      // Shift on a child of the add set extends the selection, and a plain press on another
      // control makes its parent the add set and selects it alone; a press on the root changes
      // nothing.
      if (shift && hit->getParent() == addSet)
      {
         if (!hit->isLocked()) appendSelected(hit, true);
      }
      else if (hit != root)
      {
         mAddParent = hit->getParent();
         clearSelection(true);
         // Rechecked because onClearSelected may have deleted the editor or the hit control.
         if (!isRemoved() && !hit->isRemoved() && !hit->isLocked()) appendSelected(hit, true);
      }
      mMode = Idle;
   }

   // The press is then passed to the hit control, with the point in editor coordinates and the
   // editor's screen origin.
   if (!isRemoved() && !hit->isRemoved())
   {
      GuiEvent copy = event;
      copy.mousePoint = mMouseLast;
      hit->onMouseDownEditor(copy, toScreenPoint(Point2I(0, 0)));
   }
}

void GuiEditCtrl::onMouseDragged(const GuiEvent& event)
{
   if (!mActive) return;
   GuiControl* addSet = addParentOrRoot();
   const Point2I point = toLocalPoint(event.mousePoint);

   if (mMode == Sizing && addSet && mSelection.size() == 1)
   {
      GuiControl* control = mSelection[0];
      // The mouse is taken in add-set coordinates, the space of the control's position and extent.
      const Point2I local = addSet->toLocalPoint(event.mousePoint);
      const Point2I position = control->getPosition();
      const Point2I extent = control->getExtent();
      const Point2I& minimum = control->getMinExtent();
      Point2I newPosition = position, newExtent = extent;
      // Left and top knobs keep the opposite edge fixed: with x 50, width 100 and minimum 20, a
      // mouse at 140 gives width 10, which is raised to 20 at x 130, so the right edge stays at
      // 150.
      if (mKnob & KnobLeft)
      {
         newPosition.x = local.x;
         newExtent.x = position.x + extent.x - local.x;
         if (newExtent.x < minimum.x)
         {
            newExtent.x = minimum.x;
            newPosition.x = position.x + extent.x - minimum.x;
         }
      }
      // Right and bottom knobs move only the far edge, never below the minimum extent.
      if (mKnob & KnobRight) newExtent.x = getMax(local.x - position.x, minimum.x);
      if (mKnob & KnobTop)
      {
         newPosition.y = local.y;
         newExtent.y = position.y + extent.y - local.y;
         if (newExtent.y < minimum.y)
         {
            newExtent.y = minimum.y;
            newPosition.y = position.y + extent.y - minimum.y;
         }
      }
      if (mKnob & KnobBottom) newExtent.y = getMax(local.y - position.y, minimum.y);
      control->resize(newPosition, newExtent);
      // The add set is told of the child's new size, and onSelect reports it.
      addSet->childResized(control);
      reportSingleSelection();
      return;
   }

   if (mMode == Moving && !mSelection.empty())
   {
      Point2I delta = point - mMouseLast;
      if (event.modifier & ShiftKeys)
      {
         // With Shift, an axis stays locked while the mouse is within 9 pixels of the press point
         // on it: pressed at y 200 and now at y 205, each control's y goes back to its press
         // position and delta.y becomes 0.
         const bool lockY = std::abs(event.mousePoint.y - mPressPoint.y) <= AxisLockReach;
         const bool lockX = std::abs(event.mousePoint.x - mPressPoint.x) <= AxisLockReach;
         for (U32 i = 0; i < mSelection.size() && i < mPressPositions.size(); i++)
         {
            Point2I position = mSelection[i]->getPosition();
            if (lockY) position.y = mPressPositions[i].y;
            if (lockX) position.x = mPressPositions[i].x;
            if (position != mSelection[i]->getPosition())
               mSelection[i]->resize(position, mSelection[i]->getExtent());
         }
         if (lockY) delta.y = 0;
         if (lockX) delta.x = 0;
      }
      moveSelection(delta);
      // mMouseLast advances only by the applied delta, so motion held back on a locked axis is
      // applied in one step once the mouse leaves the band.
      mMouseLast = mMouseLast + delta;
      return;
   }
   // In other modes the point is only tracked, which keeps the band drawing current.
   mMouseLast = point;
}

void GuiEditCtrl::onMouseUp(const GuiEvent& event)
{
   if (!mActive) return;
   mouseUnlock();
   // The press state is reset on every release.
   mPressPoint.set(-1, -1);
   mPressPositions.clear();
   mMouseLast = toLocalPoint(event.mousePoint);

   if (mMode == Banding && mAddParent)
   {
      // The band includes both end points, hence the +1 sizes; a click without motion gives a 1x1
      // band.
      const RectI band(
          Point2I(getMin(mBandStart.x, mMouseLast.x), getMin(mBandStart.y, mMouseLast.y)),
          Point2I(std::abs(mMouseLast.x - mBandStart.x) + 1, std::abs(mMouseLast.y - mBandStart.y) + 1));
      GuiControl* parent = mAddParent;
      // Each onAddSelected may delete the editor (input holds it) or others.
      Vector<SimObjectPtr<GuiControl>> children;
      for (U32 i = 0; i < parent->size(); i++)
         children.push_back(static_cast<GuiControl*>(parent->at(i)));
      for (const SimObjectPtr<GuiControl>& child : children)
      {
         if (!child) continue;
         if (isRemoved()) return;
         const RectI rect = editorRect(child);
         // Only children lying wholly inside the band, in editor coordinates, are added; ones
         // already selected and locked ones are skipped.
         const bool inside = rect.point.x >= band.point.x && rect.point.y >= band.point.y &&
                             rect.point.x + rect.extent.x <= band.point.x + band.extent.x &&
                             rect.point.y + rect.extent.y <= band.point.y + band.extent.y;
         bool selected = false;
         for (GuiControl* control : mSelection)
            selected = selected || control == child;
         if (inside && !selected && !child->isLocked()) appendSelected(child, true);
      }
   }
   if (isRemoved()) return;
   // onSelect is sent for a single selection whatever the mode, and the mode then returns to Idle.
   reportSingleSelection();
   if (isRemoved()) return;
   setFirstResponder();
   mMode = Idle;
}

void GuiEditCtrl::onRightMouseDown(const GuiEvent& event)
{
   if (!mActive) return;
   setFirstResponder();
   GuiControl* root = mRootControl;
   if (!root) return;
   // Right presses hit-test below the editor's own layer; the hit control becomes the add set, and
   // the selection is cleared when it changes.
   GuiControl* hit = root->findHitControl(root->toLocalPoint(event.mousePoint), mLayer - 1);
   // The id is saved so the control can be looked up again after onClearSelected, which may delete
   // it.
   const SimObjectId hitId = hit->getId();
   if (hit != mAddParent)
   {
      clearSelection(true);
      mAddParent = hit;
   }
   GuiEvent copy = event;
   copy.mousePoint = toLocalPoint(event.mousePoint);
   if (Sim::findObject(hitId) == hit) hit->onRightMouseDownEditor(copy, toScreenPoint(Point2I(0, 0)));
}

bool GuiEditCtrl::onKeyDown(const GuiEvent& event)
{
   if (!mActive) return Parent::onKeyDown(event);
   // Keys with Ctrl held are left unhandled for others; while inactive, every key goes to the
   // parent.
   if (event.modifier & CtrlKeys) return false;
   if (event.keyCode == KEY_BACKSPACE || event.keyCode == KEY_DELETE)
   {
      // Script hears onDelete before the deletion and may delete the editor, in which case the key
      // is still reported as consumed.
      Con::executef(this, 1, "onDelete");
      if (isRemoved()) return true;
      deleteSelection();
      return true;
   }
   return false;
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(GuiEditCtrl, setRoot, void, 3, 3, "(GuiControl root)")
{
   if (GuiControl* root = findControl(argv[2])) object->setRoot(root);
}

ConsoleMethod(GuiEditCtrl, addNewCtrl, void, 3, 3, "(GuiControl ctrl)")
{
   if (GuiControl* control = findControl(argv[2])) object->addNewCtrl(control);
}

ConsoleMethod(GuiEditCtrl, addSelection, void, 3, 3,
              "(int controlId)Adds the control with that id (a number: a name finds nothing) to the "
              "selection; no callback.")
{
   if (GuiControl* control = dynamic_cast<GuiControl*>(Sim::findObject(SimObjectId(dAtoi(argv[2])))))
      object->addSelection(control);
}

ConsoleMethod(GuiEditCtrl, removeSelection, void, 3, 3,
              "(int controlId)Takes the control with that id (a number: a name finds nothing) out of the "
              "selection; no callback.")
{
   if (GuiControl* control = dynamic_cast<GuiControl*>(Sim::findObject(SimObjectId(dAtoi(argv[2])))))
      object->removeSelection(control);
}

ConsoleMethod(GuiEditCtrl, clearSelection, void, 2, 2, "Clear selected controls list.")
{
   object->clearSelection(false);
}

ConsoleMethod(GuiEditCtrl, select, void, 3, 3, "(GuiControl ctrl)")
{
   if (GuiControl* control = findControl(argv[2])) object->select(control);
}

ConsoleMethod(GuiEditCtrl, setCurrentAddSet, void, 3, 3, "(GuiControl ctrl)")
{
   GuiControl* control = findControl(argv[2]);
   if (!control)
   {
      Con::printf("%s(): Invalid control: %s", argv[0], argv[2]);
      return;
   }
   object->setCurrentAddSet(control);
}

ConsoleMethod(GuiEditCtrl, toggle, void, 2, 2, "Toggle activation.")
{
   object->toggle();
}

ConsoleMethod(GuiEditCtrl, justify, void, 3, 3, "(int mode)")
{
   // Negative text wraps to a large U32, e.g. "-1" becomes 4294967295, which justify ignores as
   // above 6.
   object->justify(U32(dAtoi(argv[2])));
}

ConsoleMethod(GuiEditCtrl, bringToFront, void, 2, 2,
              "()Moves the one selected control to the end of its parent's children: drawn last, on top.")
{
   object->bringToFront();
}

ConsoleMethod(
    GuiEditCtrl, pushToBack, void, 2, 2,
    "()Moves the one selected control to the start of its parent's children: drawn first, underneath.")
{
   object->pushToBack();
}

ConsoleMethod(GuiEditCtrl, deleteSelection, void, 2, 2, "Delete the selected text.")
{
   object->deleteSelection();
}

ConsoleMethod(GuiEditCtrl, moveSelection, void, 4, 4, "(int deltax, int deltay)")
{
   object->moveSelection(Point2I(dAtoi(argv[2]), dAtoi(argv[3])));
}

ConsoleMethod(GuiEditCtrl, saveSelection, void, 3, 3, "(string fileName)")
{
   object->saveSelection(argv[2]);
}

ConsoleMethod(GuiEditCtrl, loadSelection, void, 3, 3, "(string fileName)")
{
   object->loadSelection(argv[2]);
}

ConsoleMethod(GuiEditCtrl, selectAll, void, 2, 2, "()")
{
   object->selectAll();
}

ConsoleMethod(GuiEditCtrl, getSelected, const char*, 2, 2,
              "() - Gets the GUI control(s) the editor is currently selecting")
{
   // Every id, however many: the text is sized to the selection.
   std::string text;
   // Each id is followed by a space, e.g. "12 15 "; an empty selection returns an empty string.
   for (GuiControl* control : object->getSelection())
   {
      text += std::to_string(control->getId());
      text += ' ';
   }
   // The buffer holds the text and its terminator.
   char* result = Con::getReturnBuffer(U32(text.size() + 1));
   dStrcpy(result, text.c_str());
   return result;
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiEditCtrl, onSelect, "%this, %control", "the control",
                   "After a click, drag-selection, move or resize that leaves one control selected.");
ConsoleCallbackDoc(GuiEditCtrl, onAddSelected, "%this, %control", "the control",
                   "When a control joins the selection by a click or a drag-selection, by select, or as a "
                   "newly added control (addSelection does not call it).");
ConsoleCallbackDoc(GuiEditCtrl, onRemoveSelected, "%this, %control", "the control",
                   "When a selected control is Shift-clicked out of the selection.");
ConsoleCallbackDoc(GuiEditCtrl, onClearSelected, "%this", "the control",
                   "When the editor empties the selection before a new one (setRoot, setCurrentAddSet, "
                   "select, a new control, a click).");
ConsoleCallbackDoc(GuiEditCtrl, onDelete, "%this", "the control",
                   "When Backspace or Delete is pressed, before the selected controls are deleted.");
