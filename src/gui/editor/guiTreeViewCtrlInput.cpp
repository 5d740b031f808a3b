// Drawing, hit testing, mouse and keyboard of the tree view.

#include "gui/editor/guiTreeViewCtrl.h"

#include "console/console.h"
#include "console/consoleDoc.h"
#include "console/simSet.h"
#include "dgl/dgl.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// A null pointer counts as empty text, the same as a string whose first character is the
// terminator.
bool isEmptyText(const char* text)
{
   return !text || !text[0];
}

// Only objects that really are SimGroups become the instant group; any other object leaves the
// instantGroup console variable unchanged.
void makeInstantGroup(SimObject* object)
{
   if (dynamic_cast<SimGroup*>(object)) Con::setIntVariable("instantGroup", S32(object->getId()));
}
} // namespace

// ---------------------------------------------------------------------------
// Drawing

bool GuiTreeViewCtrl::hasArrayRect(S32 index) const
{
   // False without a profile or when the index falls outside the profile's bitmap array, so
   // callers can probe any index and get no drawing.
   return mProfile && index >= 0 && index < S32(mProfile->mBitmapArrayRects.size());
}

// Returning the drawn width, or 0 for a missing rectangle, lets callers advance their x position
// without checking first.
S32 GuiTreeViewCtrl::drawArrayRect(S32 index, Point2I at)
{
   if (!hasArrayRect(index)) return 0;
   const RectI& rect = mProfile->mBitmapArrayRects[index];
   dglDrawBitmapSR(mProfile->mTextureHandle, at, rect);
   return rect.extent.x;
}

void GuiTreeViewCtrl::onRenderCell(Point2I offset, Point2I cell, bool, bool)
{
   // Rows are indexed by cell.y, so cells past the built row list are ignored rather than read out
   // of range.
   if (cell.y < 0 || cell.y >= S32(mRows.size()) || !mProfile) return;
   TreeItem* item = mRows[cell.y];
   // An inspector item whose object has been deleted draws nothing at all, keeping the object
   // pointer valid for the rest of this method.
   if (item->isInspector() && !item->object) return;
   dglClearBitmapModulation();

   // Connector lines of the ancestors that have further siblings.
   for (TreeItem* ancestor = item->parent; ancestor; ancestor = ancestor->parent)
      if (ancestor->nextSibling) drawArrayRect(11, Point2I(offset.x + ancestor->depth * mTabSize, offset.y));

   const S32 bx = offset.x + item->depth * mTabSize;
   const bool parent = showsAsParent(item);
   const bool open = isOpen(item);
   // Rectangle 12 is drawn under the expand button as its hover backdrop before the button itself.
   if (parent && item->has(HoverButton)) drawArrayRect(12, Point2I(bx, offset.y));
   S32 index;
   // Rectangle choice: a leaf uses 2 when more siblings follow and 1 when it is last. A parent
   // starts at 3 when open or 7 when closed. The very first root item adds 1 only if siblings
   // follow, and every other parent adds 3 or 2. For example, a closed parent in the middle of a
   // list gives 7 + 3 = 10, and a lone open first root stays 3.
   if (!parent)
      index = item->nextSibling ? 2 : 1;
   else
   {
      index = open ? 3 : 7;
      if (!item->parent && !item->prevSibling)
         index += item->nextSibling ? 1 : 0;
      else
         index += item->nextSibling ? 3 : 2;
   }
   const S32 wc = drawArrayRect(index, Point2I(bx, offset.y));

   S32 p = bx;
   // Draws one icon from the control's icon table, advancing p by the icon's width. Index 0,
   // out-of-range indices and empty slots are skipped. When centre is set and the icon is shorter
   // than the row it is lowered by half the difference, e.g. a 16-pixel icon in a 20-pixel row
   // drops 2 pixels.
   auto drawIcon = [&](S32 icon, bool centre)
   {
      if (icon <= 0 || icon >= MaxIcons || !mIcons[icon]) return;
      const TextureRef& texture = mIcons[icon];
      p += S32(texture.getWidth());
      S32 y = offset.y;
      if (centre && S32(texture.getHeight()) < mItemHeight) y += (mItemHeight - S32(texture.getHeight())) / 2;
      dglDrawBitmap(texture, Point2I(p, y));
   };
   if (item->isInspector())
   {
      SimObject* object = item->object;
      // The locked and hidden markers (icons 14 and 11) come before the class icon and are
      // top-aligned.
      if (object->isLocked() && mIcons[14]) drawIcon(14, false);
      if (object->isHidden() && mIcons[11]) drawIcon(11, false);
      const char* className = object->getClassName();
      const bool group = className && std::strcmp(className, "SimGroup") == 0;
      // The stored icon of a SimGroup item is rewritten on every draw: 1 open or 2 closed, or 3
      // and 4 when it is the instant group item. Drawing that item also re-applies it as the
      // console's instant group.
      if (group) item->icon = open ? 1 : 2;
      if (mInstantGroupItem == item->id)
      {
         makeInstantGroup(object);
         if (group) item->icon = open ? 3 : 4;
      }
      drawIcon(item->icon, true);
   }
   else
      drawIcon(open ? item->expandedImage : item->normalImage, true);
   p += wc;

   p += mTextOffset;
   const std::string text = rowText(item);
   GFont* font = mFont;
   if (!font) return;
   // The highlight box spans the text width plus the text offset on both sides and the full row
   // height.
   const RectI box(p, offset.y, S32(font->getStrWidth(text.c_str())) + 2 * mTextOffset, mItemHeight);
   // Script items valued "0" draw in the control's second colour set, which
   // nothing changes: it holds the profile's colours.
   ColorI color = mProfile->fontColor();
   if (item->has(Selected))
      color = mProfile->fontColorSEL();
   else if (item->has(HoverText))
      color = mProfile->fontColorHL();
   if (item->has(Selected))
      dglDrawRectFill(box, mProfile->mFillColorHL);
   else if (item->has(HoverText))
      dglDrawRectFill(box, mProfile->fontColorNA());
   dglSetBitmapModulation(color.toColorF());
   // The text is centred vertically the same way as the icons when the font is shorter than a row.
   S32 textY = offset.y;
   if (S32(font->getHeight()) < mItemHeight) textY += (mItemHeight - S32(font->getHeight())) / 2;
   dglDrawText(font, Point2I(box.point.x + 2, textY), text.c_str());
}

void GuiTreeViewCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   // The insertion line is drawn only while dragging with the pointer in the upper (1) or lower
   // (2) band of a cell. Dropping onto the middle of a row (0) shows hover highlighting instead.
   if ((mDragMidPoint != 1 && mDragMidPoint != 2) || !mMouseDragging) return;
   // Mode 1 puts the line on the top edge of the drag cell and mode 2 on its bottom edge. With
   // 16-pixel rows and drag cell 4, that is 64 or 80 pixels below offset.y.
   const S32 ym = offset.y + (mDragMidPoint == 1 ? mCurrentDragCell : mCurrentDragCell + 1) * mItemHeight;
   const S32 x = offset.x;
   glLineWidth(2.0f);
   const ColorI grey(128, 128, 128, 255);
   dglDrawLine(Point2I(x, ym), Point2I(x + 250, ym), grey);
   // A 6-pixel square turned on its corner.
   const S32 cx = x + 125;
   dglDrawLine(Point2I(cx - 3, ym), Point2I(cx, ym - 3), grey);
   dglDrawLine(Point2I(cx, ym - 3), Point2I(cx + 3, ym), grey);
   dglDrawLine(Point2I(cx + 3, ym), Point2I(cx, ym + 3), grey);
   dglDrawLine(Point2I(cx, ym + 3), Point2I(cx - 3, ym), grey);
   glLineWidth(1.0f);
}

// ---------------------------------------------------------------------------
// Hit test

GuiTreeViewCtrl::TreeItem* GuiTreeViewCtrl::pickRow(const Point2I& screenPoint, U32& flags)
{
   // Flags are cleared first so a miss reports nothing.
   flags = 0;
   if (mCellSize.x <= 0 || mCellSize.y <= 0) return nullptr;
   const Point2I p = toLocalPoint(screenPoint);
   const S32 column = p.x < 0 ? -1 : p.x / mCellSize.x;
   const S32 row = p.y < 0 ? -1 : p.y / mCellSize.y;
   // Points outside the cell grid miss entirely. Inside the grid but below the last built row, the
   // caller still gets OnRow with a null item.
   if (column < 0 || column >= mSize.x || row < 0 || row >= mSize.y) return nullptr;
   flags = OnRow;
   if (row >= S32(mRows.size())) return nullptr;
   TreeItem* item = mRows[row];
   const S32 indentEnd = item->depth * mTabSize;
   if (p.x < indentEnd)
   {
      flags |= OnIndent;
      return item;
   }
   // The button's width comes from an array rectangle. Inspector items use rectangle 3 (open) or 7
   // (closed), while script items use their expanded or normal image number as the rectangle
   // index.
   S32 b;
   if (item->isInspector())
      b = isOpen(item) ? 3 : 7;
   else
      b = isOpen(item) ? item->expandedImage : item->normalImage;
   const S32 buttonEnd = indentEnd + (hasArrayRect(b) ? mProfile->mBitmapArrayRects[b].extent.x : 0);
   if (p.x < buttonEnd)
   {
      flags |= OnButton;
      return item;
   }
   GFont* font = mFont;
   const S32 textWidth = font ? S32(font->getStrWidth(rowText(item).c_str())) : 0;
   // OnText is set only up to the end of the text, so clicking in the empty space to the right of
   // a short name yields just OnRow.
   if (p.x < buttonEnd + mTextOffset + textWidth) flags |= OnText;
   return item;
}

// ---------------------------------------------------------------------------
// Mouse

void GuiTreeViewCtrl::clearHover(S32 row)
{
   // The range check lets callers pass a stale or -1 cell index.
   if (row >= 0 && row < S32(mRows.size())) mRows[row]->set(HoverButton | HoverText, false);
}

void GuiTreeViewCtrl::setHover(TreeItem* item, U32 flags)
{
   if (flags & OnButton) item->set(HoverButton, true);
   if (flags & OnText) item->set(HoverText, true);
}

void GuiTreeViewCtrl::toggleItem(TreeItem* item)
{
   const bool open = !isOpen(item);
   setOpen(item, open);
   // After the state flips, script items with deferred children get the onVirtualParentExpand hook
   // so their children can be supplied.
   if (!item->isInspector() && item->has(DeferredChildren)) onVirtualParentExpand(item);
   scrollVisible(item);
}

void GuiTreeViewCtrl::onMouseDown(const GuiEvent& event)
{
   if (!takesInput())
   {
      Parent::onMouseDown(event);
      return;
   }
   if (mProfile && mProfile->mCanKeyFocus) setFirstResponder();
   mLastDropCell = 0;
   mDragMidPoint = 0;
   mDragging = false;
   U32 flags;
   TreeItem* item = pickRow(event.mousePoint, flags);
   if (!item) return;
   // Every callback below may delete the tree (the canvas holds it) or free
   // its items: items are found again by id, and nothing goes on once the
   // tree is gone.
   const S32 itemId = item->id;
   // Comparing the pointer as well as looking up the id catches the id now naming a different item
   // after the original was freed.
   auto itemStays = [&]() { return !isRemoved() && itemById(itemId) == item; };
   char buffer[16];
   auto objectCallback = [&](const char* name, TreeItem* target)
   {
      if (!target->isInspector() || !target->object) return;
      dSprintf(buffer, sizeof(buffer), "%d", S32(target->object->getId()));
      Con::executef(this, 2, name, buffer);
   };
   if (event.modifier & ModifierCtrl)
   {
      // Ctrl-click toggles the item's membership in the selection and reports the change for
      // object items.
      if (isItemSelected(item))
      {
         removeSelection(item->id);
         objectCallback("onRemoveSelection", item);
      }
      else
      {
         addSelection(item->id);
         if (!itemStays()) return;
         objectCallback("onAddSelection", item);
      }
   }
   else if (event.modifier & ModifierShift)
   {
      // Shift-click extends from the first selected item (the anchor) to the clicked row, leaving
      // out the anchor's own row. An anchor on row 2 and a click on row 5 adds rows 3 to 5; a
      // click on row 0 adds rows 0 and 1.
      if (!mSelectedItems.empty())
      {
         TreeItem* anchor = mSelectedItems[0];
         S32 a = rowOf(anchor);
         if (a < 0) a = 0;
         Point2I cell;
         cellAt(event.mousePoint, cell);
         const S32 c = cell.y;
         // The anchor must still sit at its own row index, which fails when it is not currently
         // visible.
         if (a < S32(mRows.size()) && mRows[a] == anchor && c >= 0)
         {
            const S32 from = c < a ? c : a + 1;
            const S32 to = c < a ? a - 1 : c;
            // Ids are collected before any selection is made, because selection callbacks may
            // rebuild the rows or free items. Each id is then looked up again.
            std::vector<S32> range;
            for (S32 row = from; row < std::min(to + 1, S32(mRows.size())); row++)
               range.push_back(mRows[row]->id);
            for (S32 otherId : range)
            {
               TreeItem* other = itemById(otherId);
               if (!other || isItemSelected(other)) continue;
               addSelection(otherId);
               if (isRemoved()) return;
               if ((other = itemById(otherId)) != nullptr) objectCallback("onAddSelection", other);
               if (isRemoved()) return;
            }
         }
      }
   }
   else if (event.modifier & ModifierAlt)
   {
      // Alt-click marks an object item as the instant group item, which also changes its icon when
      // drawn.
      if (item->isInspector() && item->object)
      {
         makeInstantGroup(item->object);
         mInstantGroupItem = item->id;
      }
   }
   else if (!(flags & OnButton) && !isItemSelected(item))
   {
      clearSelection();
      if (!itemStays()) return;
      setItemSelected(item->id, true);
   }
   if (!itemStays()) return;

   // A double-click on the text runs the control's alternate console command.
   if (event.mouseClickCount > 1 && (flags & OnText) && !isEmptyText(mAltConsoleCommand))
   {
      Con::evaluate(mAltConsoleCommand);
      if (!itemStays()) return;
   }
   // With full-row selection any click on a parent toggles it; otherwise only a click on the
   // button does.
   if (showsAsParent(item) && (mFullRowSelect || (flags & OnButton))) toggleItem(item);
}

void GuiTreeViewCtrl::onMouseMove(const GuiEvent& event)
{
   // The hover flags of the previous mouse-over row are cleared before the parent class updates
   // mMouseOverCell.
   clearHover(mMouseOverCell.y);
   Parent::onMouseMove(event);
   U32 flags;
   if (TreeItem* item = pickRow(event.mousePoint, flags))
   {
      setHover(item, flags);
      requestRedraw();
   }
}

void GuiTreeViewCtrl::onMouseEnter(const GuiEvent& event)
{
   Parent::onMouseEnter(event);
   onMouseMove(event);
}

void GuiTreeViewCtrl::onMouseLeave(const GuiEvent& event)
{
   clearHover(mMouseOverCell.y);
   Parent::onMouseLeave(event);
}

void GuiTreeViewCtrl::onMouseDragged(const GuiEvent& event)
{
   // Dragging only starts when at least one item is selected; the mouse is locked so the later
   // mouse-up comes back here.
   if (!takesInput() || mSelectedItems.empty()) return;
   Point2I cell;
   cellAt(event.mousePoint, cell);
   mMouseOverCell = cell;
   mouseLock();
   mCurrentDragCell = cell.y;
   mDragging = true;
   clearHover(mPrevHoverCell);
   const Point2I p = toLocalPoint(event.mousePoint);
   // d is the pointer's distance from the middle of the cell. Beyond a fifth of the row height it
   // means above (1) or below (2); otherwise it means onto (0). With 20-pixel rows the threshold
   // is 4, so a point 3 pixels into a cell gives d = -7 and selects above.
   const S32 d = p.y - (cell.y * mItemHeight + mItemHeight / 2);
   if (std::abs(d) > mItemHeight / 5)
      mDragMidPoint = d < 0 ? 1 : 2;
   else
   {
      mDragMidPoint = 0;
      mPrevHoverCell = cell.y;
      U32 flags;
      if (TreeItem* item = pickRow(event.mousePoint, flags))
      {
         setHover(item, flags);
         requestRedraw();
      }
   }
}

bool GuiTreeViewCtrl::isAncestorOf(const TreeItem* ancestor, const TreeItem* item)
{
   // Only strict ancestors count; an item is not its own ancestor.
   for (const TreeItem* walk = item->parent; walk; walk = walk->parent)
      if (walk == ancestor) return true;
   return false;
}

void GuiTreeViewCtrl::onMouseUp(const GuiEvent& event)
{
   if (!takesInput()) return;
   mouseUnlock();
   if (mSelectedItems.empty())
   {
      mDragMidPoint = 0;
      return;
   }
   // A click without any drag movement ends here and moves nothing.
   if (!mDragging) return;
   mDragging = false;
   if (mEditable)
   {
      Point2I cell;
      cellAt(event.mousePoint, cell);
      mMouseOverCell = cell;
      // A drop onto the same cell as the previous drop is ignored; mouse-down resets the
      // remembered cell to 0.
      if (cell.y != mLastDropCell)
      {
         mLastDropCell = cell.y;
         U32 flags;
         if (TreeItem* target = pickRow(event.mousePoint, flags))
         {
            target->set(HoverButton | HoverText, false);
            // The drop is refused if the target is itself selected, if it lies inside a selected
            // subtree, or if any move would leave an object outside every SimGroup.
            bool refused = isItemSelected(target);
            TreeItem* newParent = dropParent(target, mDragMidPoint);
            for (TreeItem* selected : mSelectedItems)
               if (isAncestorOf(selected, target) || leavesObjectGroupless(selected, newParent)) refused = true;
            if (!refused)
            {
               // A copy of the selection is walked, so the loop does not depend on mSelectedItems
               // staying unchanged while items are moved.
               const std::vector<TreeItem*> moving = mSelectedItems;
               for (TreeItem* item : moving)
                  dropItem(item, target, mDragMidPoint);
               scrollVisible(target);
            }
         }
      }
   }
   mDragMidPoint = 0;
}

GuiTreeViewCtrl::TreeItem* GuiTreeViewCtrl::dropParent(TreeItem* t, S32 mode)
{
   // These branches follow the same cases as dropItem, so the drop check looks at the parent the
   // item will really get.
   if (mode == 0) return t;
   if (mode == 2)
   {
      if (showsAsParent(t) && isOpen(t)) return t;
      if (!t->nextSibling && t->parent && t->parent->parent) return t->parent->parent;
   }
   return t->parent;
}

bool GuiTreeViewCtrl::leavesObjectGroupless(TreeItem* p, TreeItem* newParent)
{
   // Only an inspector item that changes parent, and whose object's group is the set above it, can
   // be refused. A null set above the new parent also counts as groupless.
   if (newParent == p->parent || !p->isInspector()) return false;
   SimObject* object = p->object.getObject();
   SimSet* oldSet = nearestSet(p->parent);
   if (!object || !oldSet || object->getGroup() != oldSet) return false;
   return !dynamic_cast<SimGroup*>(nearestSet(newParent));
}

void GuiTreeViewCtrl::dropItem(TreeItem* p, TreeItem* t, S32 mode)
{
   TreeItem* oldParent = p->parent;
   SimSet* oldSet = nearestSet(oldParent);
   p->set(HoverButton | HoverText, false);
   unlinkItem(p);
   // Mode 0 makes p the first child of t, and mode 1 puts it directly before t.
   if (mode == 0)
      insertFirstChild(t, p);
   else if (mode == 1)
   {
      if (t->prevSibling)
         insertAfter(t->prevSibling, p);
      else
         insertFirstChild(t->parent, p);
   }
   else
   {
      // Mode 2 goes into an open parent as its first child. Below the last child of a nested list
      // it goes after that list's parent; otherwise it goes right after t.
      if (showsAsParent(t) && isOpen(t))
         insertFirstChild(t, p);
      else if (!t->nextSibling && t->parent && t->parent->parent)
         insertAfter(t->parent, p);
      else
         insertAfter(t, p);
   }
   // The new parent is expanded so the moved item stays visible.
   if (p->parent && !isOpen(p->parent)) setItemExpanded(p->parent->id, true);
   const bool parentChanged = p->parent != oldParent;
   SimObject* object = p->isInspector() ? p->object.getObject() : nullptr;
   // The object leaves its old set only when the tree parent changed. Re-adding it then calls
   // reOrder with the set's first member as the target.
   if (object && oldSet && parentChanged) removeFromSet(oldSet, object);
   SimSet* newSet = nearestSet(p->parent);
   if (object && newSet)
   {
      if (parentChanged) newSet->addObject(object);
      if (newSet->isMember(object)) newSet->reOrder(object, newSet->first());
   }
   else if (!p->isInspector() && p->firstChild && newSet)
      moveSubtreeObjects(oldSet, p->firstChild, p, newSet);
   mRebuildVisible = true;
}

void GuiTreeViewCtrl::moveSubtreeObjects(SimSet* oldSet, TreeItem* start, TreeItem* stop, SimSet* newSet)
{
   if (!oldSet || !newSet) return;
   TreeItem* current = start;
   // The walk is depth-first over script items, but inspector items are not entered: their objects
   // carry their own members. It stops at the item after stop, or when climbing back reaches stop.
   while (current && current != stop->nextSibling)
   {
      if (current->isInspector())
      {
         if (SimObject* object = current->object)
         {
            removeFromSet(oldSet, object);
            newSet->addObject(object);
         }
         if (current->nextSibling)
            current = current->nextSibling;
         else
         {
            TreeItem* parent = current->parent;
            if (!parent || parent == stop) break;
            current = parent->nextSibling;
         }
      }
      else if (current->firstChild)
         current = current->firstChild;
      else
         current = current->nextSibling;
   }
}

void GuiTreeViewCtrl::onRightMouseDown(const GuiEvent& event)
{
   if (!takesInput())
   {
      Parent::onRightMouseDown(event);
      return;
   }
   U32 flags;
   TreeItem* item = pickRow(event.mousePoint, flags);
   if (!item) return;
   char id[16], point[32], objectId[16];
   dSprintf(id, sizeof(id), "%d", S32(item->id));
   dSprintf(point, sizeof(point), "%d %d", event.mousePoint.x, event.mousePoint.y);
   // Object items add the object id as a third callback argument; script items send only the item
   // id and the point.
   if (item->isInspector() && item->object)
   {
      dSprintf(objectId, sizeof(objectId), "%d", S32(item->object->getId()));
      Con::executef(this, 4, "onRightMouseDown", id, point, objectId);
   }
   else
      Con::executef(this, 3, "onRightMouseDown", id, point);
}

// ---------------------------------------------------------------------------
// Keys

void GuiTreeViewCtrl::selectOnly(TreeItem* from, TreeItem* to)
{
   // onUnSelect and onSelect may delete the tree or free the items.
   GuiChainHold hold(this);
   const S32 toId = to->id;
   // The old item is deselected before the new one is selected; the hold and the id checks stop
   // everything once a callback removes the control or the target.
   setItemSelected(from->id, false);
   if (hold.isGone() || itemById(toId) != to) return;
   setItemSelected(toId, true);
   if (hold.isGone() || itemById(toId) != to) return;
   scrollVisible(to);
}

bool GuiTreeViewCtrl::onKeyDown(const GuiEvent& event)
{
   if (!takesInput()) return true;
   if (event.modifier == 0 && event.keyCode == KEY_RETURN)
   {
      if (!isEmptyText(mAltConsoleCommand)) Con::evaluate(mAltConsoleCommand);
      return true;
   }
   if (event.modifier == 0 && event.keyCode == KEY_DELETE)
   {
      // Delete acts when there are live selected items or remembered selections that are not
      // currently shown.
      if (!mSelectedItems.empty() || !mSelected.empty()) deleteSelection();
      return true;
   }
   const bool arrow = event.keyCode == KEY_LEFT || event.keyCode == KEY_RIGHT || event.keyCode == KEY_UP ||
                      event.keyCode == KEY_DOWN;
   if (!arrow) return Parent::onKeyDown(event);
   // Arrow keys act only when exactly one item is selected, but they are still reported as handled
   // so the parent does not react.
   if (mSelectedItems.size() != 1) return true;
   TreeItem* p = mSelectedItems[0];

   // Alt+arrows move the item when the tree is editable. Left moves it out after its parent, Right
   // makes it the last child of its previous sibling, and Up and Down swap it with a neighbour
   // through moveItemUp.
   if ((event.modifier & ModifierAlt) && mEditable)
   {
      switch (event.keyCode)
      {
      case KEY_LEFT:
         if (p->parent && p->parent->parent && !leavesObjectGroupless(p, p->parent->parent)) moveOut(p);
         break;
      case KEY_UP:
         if (p->prevSibling) moveItemUp(p->id);
         break;
      case KEY_RIGHT:
         if (p->prevSibling && !leavesObjectGroupless(p, p->prevSibling)) moveIn(p);
         break;
      case KEY_DOWN:
         if (p->nextSibling) moveItemUp(p->nextSibling->id);
         break;
      default:
         break;
      }
      scrollVisible(p);
      return true;
   }

   switch (event.keyCode)
   {
   case KEY_LEFT:
      if (showsAsParent(p) && isOpen(p))
      {
         setItemExpanded(p->id, false);
         scrollVisible(p);
         return true;
      }
      // Returning false at the top or bottom of the tree leaves the key unhandled.
      if (!p->parent) return false;
      selectOnly(p, p->parent);
      return true;
   case KEY_UP:
      // Up selects the last visible item above: the deepest last descendant of the previous
      // sibling, descending only through open parents.
      if (TreeItem* s = p->prevSibling)
      {
         while (showsAsParent(s) && isOpen(s) && s->firstChild)
         {
            s = s->firstChild;
            while (s->nextSibling)
               s = s->nextSibling;
         }
         selectOnly(p, s);
         return true;
      }
      if (!p->parent) return false;
      selectOnly(p, p->parent);
      return true;
   case KEY_RIGHT:
      if (!showsAsParent(p)) return false;
      if (isOpen(p))
      {
         if (p->firstChild) selectOnly(p, p->firstChild);
         return true;
      }
      setItemExpanded(p->id, true);
      scrollVisible(p);
      return true;
   case KEY_DOWN:
      if (showsAsParent(p) && isOpen(p) && p->firstChild)
      {
         selectOnly(p, p->firstChild);
         return true;
      }
      // Down from a leaf or closed parent selects the next sibling of the item or of its nearest
      // ancestor that has one.
      for (TreeItem* walk = p; walk; walk = walk->parent)
         if (walk->nextSibling)
         {
            selectOnly(p, walk->nextSibling);
            return true;
         }
      return false;
   default:
      return Parent::onKeyDown(event);
   }
}

SimObject* GuiTreeViewCtrl::firstFollowingObject(TreeItem* item)
{
   // Only later siblings are searched, and items whose object is gone are skipped.
   for (TreeItem* next = item->nextSibling; next; next = next->nextSibling)
      if (next->isInspector() && next->object) return next->object;
   return nullptr;
}

void GuiTreeViewCtrl::moveOut(TreeItem* p)
{
   TreeItem* parent = p->parent;
   SimSet* oldSet = nearestSet(parent);
   unlinkItem(p);
   // The item becomes the sibling right after its old parent; its object is added to the new set
   // and positioned relative to the next object item that follows it.
   insertAfter(parent, p);
   SimObject* object = p->isInspector() ? p->object.getObject() : nullptr;
   if (object && oldSet) removeFromSet(oldSet, object);
   SimSet* newSet = nearestSet(p->parent);
   if (newSet)
   {
      if (object)
      {
         newSet->addObject(object);
         moveInSet(newSet, object, firstFollowingObject(p));
      }
      else if (!p->isInspector() && p->firstChild)
         moveSubtreeObjects(oldSet, p->firstChild, p, newSet);
   }
   rebuildRows();
}

void GuiTreeViewCtrl::moveIn(TreeItem* p)
{
   TreeItem* target = p->prevSibling;
   SimSet* oldSet = nearestSet(p->parent);
   unlinkItem(p);
   // The item becomes the last child of its previous sibling, which is expanded so the item stays
   // in view.
   appendChild(target, p);
   if (!isOpen(target)) setItemExpanded(target->id, true);
   SimSet* newSet = nearestSet(target);
   SimObject* object = p->isInspector() ? p->object.getObject() : nullptr;
   if (object)
   {
      if (oldSet) removeFromSet(oldSet, object);
      if (newSet) newSet->addObject(object);
   }
   else if (p->firstChild)
      moveSubtreeObjects(oldSet, p->firstChild, p, newSet);
   rebuildRows();
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiTreeViewCtrl, onAddSelection, "%this, %object", "the control",
                   "In an object tree, when Ctrl- or Shift-click adds an object's item to the selection.");
ConsoleCallbackDoc(GuiTreeViewCtrl, onRemoveSelection, "%this, %object", "the control",
                   "In an object tree, when Ctrl-click takes a selected object's item out of the selection.");
ConsoleCallbackDoc(GuiTreeViewCtrl, onRightMouseDown, "%this, %itemId, %point, %object", "the control",
                   "When an item is right-clicked; %point is the mouse position on the canvas \"x y\", "
                   "%object the item's object (only in an object tree).");
