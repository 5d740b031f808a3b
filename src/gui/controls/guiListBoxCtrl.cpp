/*
 * Keeps a vector of heap-allocated items that it owns, plus a separate array of the selected ones;
 * each item's selected flag marks it for drawing. insertItem and deleteItem change the list,
 * addSelection and removeSelection change the selection and call onSelect or onUnSelect, and
 * onMouseDown turns clicks into those calls. updateSize makes the control exactly as tall as its
 * rows, and onRender draws only the rows inside the update rectangle. Script callbacks may delete
 * the control or its items, so the click and range paths check for that after each one.
 */
#include "gui/controls/guiListBoxCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

#include <cstdio>
#include <cstring>

ImplementConsoleClass(GuiListBoxCtrl);
ConsoleClassDoc(
    GuiListBoxCtrl,
    "A vertical list of text items, each with an optional value and colour swatch, with a single or multiple "
    "selection. It sizes itself to its items and can take its width from a scroll control around it. A "
    "selected item is marked only by a band of the profile's fillColor; its text keeps fontColor.");

namespace
{
bool isEmpty(const char* text)
{
   // Null and "" both count as empty.
   return !text || !text[0];
}

// "r g b": exactly three words separated by blanks, tabs or newlines.
bool readColor(const char* text, ColorF& color)
{
   S32 words = 0;
   F32 parts[3] = {0.0f, 0.0f, 0.0f};
   const char* p = text ? text : "";
   // Example: "1 0.5 0" gives (1, 0.5, 0, 1). "1 0 0 1" has four words and fails, as do "" and
   // null, which have none. The values are not range-checked.
   while (*p)
   {
      while (*p == ' ' || *p == '\t' || *p == '\n')
         p++;
      if (!*p) break;
      // Words past the third are still counted, so that the total can be checked afterwards.
      if (words < 3) parts[words] = dAtof(p);
      words++;
      while (*p && *p != ' ' && *p != '\t' && *p != '\n')
         p++;
   }
   if (words != 3) return false;
   color.set(parts[0], parts[1], parts[2], 1.0f);
   return true;
}
} // namespace

GuiListBoxCtrl::GuiListBoxCtrl()
    : mMultipleSelections(true), mFitParentWidth(true), mRowSize(10, 20), mLastClickItem(nullptr)
{
}

GuiListBoxCtrl::~GuiListBoxCtrl()
{
   // The list owns its items and frees each one here.
   for (S32 i = 0; i < S32(mItems.size()); i++)
      delete mItems[i];
}

void GuiListBoxCtrl::initPersistFields()
{
   addField(
       "AllowMultipleSelections", TypeBool, Offset(mMultipleSelections, GuiListBoxCtrl), 1, nullptr,
       "Each click adds an item to the selection or takes it out; false keeps one item selected at a time. "
       "While on (the default) AltCommand is never run and the second click of a double click takes the "
       "item out again.");
   addField(
       "FitParentWidth", TypeBool, Offset(mFitParentWidth, GuiListBoxCtrl), 1, nullptr,
       "Make the rows as wide as the scroll control around the list; false sizes them to the widest item.");
}

bool GuiListBoxCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   updateSize();
   return true;
}

void GuiListBoxCtrl::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   Parent::parentResized(oldParentExtent, newParentExtent);
   updateSize();
}

void GuiListBoxCtrl::updateSize()
{
   if (!mProfile) return;
   GFont* font = mProfile->mFont;
   if (!font) return;
   GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent());
   // Without a scroll parent, or with FitParentWidth off, rows are as wide as the widest text plus
   // 6. An empty list still gets 1 + 6 = 7 pixels.
   if (mFitParentWidth && scroll)
      mRowSize.x = scroll->getContentExtent().x;
   else
   {
      S32 widest = 1;
      for (S32 i = 0; i < S32(mItems.size()); i++)
      {
         const S32 width = S32(font->getStrWidth(mItems[i]->text ? mItems[i]->text : ""));
         if (width > widest) widest = width;
      }
      mRowSize.x = widest + 6;
   }
   mRowSize.y = S32(font->getHeight()) + 2;
   // Example: five items with a 14-pixel font give 16-pixel rows and a height of 80. An empty list
   // gets a height of 0.
   resize(mBounds.point, Point2I(mRowSize.x, S32(mItems.size()) * mRowSize.y));
}

// ---------------------------------------------------------------------------
// Items

S32 GuiListBoxCtrl::insertItem(S32 index, const char* text, const char* value)
{
   if (!text)
   {
      Con::warnf("GuiListBoxCtrl::insertItem - cannot add NULL string");
      return -1;
   }
   // Unchecked negatives would write before the array: they mean the front.
   if (index < 0) index = 0;
   // Past the end means append: with three items, index 10 inserts at 3. The returned index is
   // where the item actually went.
   if (index > S32(mItems.size())) index = S32(mItems.size());
   ListBoxItem* item = new ListBoxItem;
   // Text and value are interned case-sensitively, and a null value is stored as "".
   item->text = gStringTable->insert(text, true);
   item->value = gStringTable->insert(value ? value : "", true);
   item->selected = false;
   item->data = nullptr;
   // A new item starts unselected, with a black swatch that is hidden.
   item->color.set(0.0f, 0.0f, 0.0f, 1.0f);
   item->showSwatch = false;
   mItems.insert(U32(index), item);
   updateSize();
   return index;
}

S32 GuiListBoxCtrl::insertColoredItem(S32 index, const char* text, const ColorF& color)
{
   // Exactly (-1, -1, -1, 1) is refused as a colour.
   if (color.red == -1.0f && color.green == -1.0f && color.blue == -1.0f && color.alpha == 1.0f)
   {
      Con::warnf("GuiListBoxCtrl::insertItem - cannot add NULL color");
      return -1;
   }
   // A null text makes insertItem fail, and -1 comes back with nothing added.
   const S32 at = insertItem(index, text, "");
   if (at < 0) return -1;
   ListBoxItem* item = mItems[at];
   // Case-sensitive, as insertItem: the list shows the text as given, not a
   // spelling some other code interned first.
   item->text = gStringTable->insert(text, true);
   item->showSwatch = true;
   item->color = color;
   return at;
}

void GuiListBoxCtrl::deleteItem(S32 index)
{
   if (!isIndex(index))
   {
      Con::warnf("GuiListBoxCtrl::deleteItem - index out of range!");
      return;
   }
   ListBoxItem* item = mItems[index];
   if (!item)
   {
      Con::warnf("GuiListBoxCtrl::deleteItem - Bad Item Data!");
      return;
   }
   // erase_fast may move the last selected entry into the gap, so the order of the remaining
   // selection can change. No onUnSelect is called for an item deleted this way.
   for (S32 i = 0; i < S32(mSelectedItems.size()); i++)
      if (mSelectedItems[i] == item)
      {
         mSelectedItems.erase_fast(U32(i));
         break;
      }
   // Clearing the pointer keeps a later double-click test from matching a deleted item.
   if (mLastClickItem == item) mLastClickItem = nullptr;
   mItems.erase(U32(index));
   delete item;
}

void GuiListBoxCtrl::clearItems()
{
   // Each pass deletes the front item through deleteItem, so its selection entry and the
   // last-click pointer are cleared along with it.
   while (!mItems.empty())
      deleteItem(0);
   mSelectedItems.clear();
}

void GuiListBoxCtrl::clearSelection()
{
   // Only items in the selection array lose their flag; items left flagged by setCurSel(-1) stay
   // highlighted.
   for (S32 i = 0; i < S32(mSelectedItems.size()); i++)
      mSelectedItems[i]->selected = false;
   mSelectedItems.clear();
}

void GuiListBoxCtrl::callItem(const char* method, ListBoxItem* item, S32 index)
{
   // Passes index, text and value as strings; a null text or value goes as "".
   char number[16];
   dSprintf(number, sizeof(number), "%d", index);
   Con::executef(this, 4, method, number, item->text ? item->text : "", item->value ? item->value : "");
}

void GuiListBoxCtrl::addSelection(ListBoxItem* item, S32 index)
{
   // In a multiple list, an item already in the array is left alone and gets no onSelect.
   if (mMultipleSelections)
   {
      for (S32 i = 0; i < S32(mSelectedItems.size()); i++)
         if (mSelectedItems[i] == item) return;
   }
   else
   {
      // In a single list, reselecting the current item does nothing, and any other item replaces
      // the whole selection.
      if (!mSelectedItems.empty() && mSelectedItems[0] == item) return;
      clearSelection();
   }
   item->selected = true;
   // The newest selection goes to the front, so mSelectedItems[0] is always the most recent.
   // onSelect runs after the flag and the array are updated, so the script sees the new state.
   mSelectedItems.insert(0, item);
   callItem("onSelect", item, index);
}

void GuiListBoxCtrl::addSelection(S32 index)
{
   if (!isIndex(index))
   {
      Con::warnf("GuiListBoxCtrl::addSelection- index out of range!");
      return;
   }
   addSelection(mItems[index], index);
}

void GuiListBoxCtrl::removeSelection(ListBoxItem* item, S32 index)
{
   // An item not in the array is ignored and gets no callback. erase keeps the order of the
   // remaining entries.
   for (S32 i = 0; i < S32(mSelectedItems.size()); i++)
      if (mSelectedItems[i] == item)
      {
         mSelectedItems.erase(U32(i));
         item->selected = false;
         callItem("onUnSelect", item, index);
         return;
      }
}

void GuiListBoxCtrl::removeSelection(S32 index)
{
   if (!isIndex(index))
   {
      Con::warnf("GuiListBoxCtrl::removeSelection - index out of range!");
      return;
   }
   removeSelection(mItems[index], index);
}

void GuiListBoxCtrl::setCurSel(S32 index)
{
   if (index == -1)
   {
      // The highlights stay: only the selection array empties.
      mSelectedItems.clear();
      return;
   }
   if (index < -1 || index >= S32(mItems.size()))
   {
      Con::warnf("GuiListBoxCtrl::setCurSel - index out of range!");
      return;
   }
   // In a multiple list this adds to the selection rather than replacing it.
   addSelection(mItems[index], index);
}

void GuiListBoxCtrl::setCurSelRange(S32 start, S32 stop)
{
   if (mItems.empty()) return;
   const S32 last = S32(mItems.size()) - 1;
   // Example: with five items, (7, 2) clamps to (4, 2) and is swapped to 2..4. The script's
   // default stop of 999999 becomes the last index.
   start = start < 0 ? 0 : (start > last ? last : start);
   stop = stop < 0 ? 0 : (stop > last ? last : stop);
   if (start > stop)
   {
      const S32 swap = start;
      start = stop;
      stop = swap;
   }
   // Each onSelect may delete the list box or some of its items.
   GuiChainHold hold(this);
   // isIndex is checked on each pass because a callback may have shortened the list.
   for (S32 i = start; i <= stop && !hold.isGone() && isIndex(i); i++)
      addSelection(mItems[i], i);
}

S32 GuiListBoxCtrl::getSelectedItem() const
{
   // An empty selection array gives -1 even if some flags are still set. Otherwise the result is
   // the lowest flagged index, which need not be the newest selection.
   if (mSelectedItems.empty()) return -1;
   for (S32 i = 0; i < S32(mItems.size()); i++)
      if (mItems[i]->selected) return i;
   return -1;
}

S32 GuiListBoxCtrl::findItemText(const char* text, bool caseSensitive) const
{
   if (isEmpty(text))
   {
      Con::warnf("GuiListBoxCtrl::findItemText - No Text Specified!");
      return -1;
   }
   // The first match in list order wins.
   for (S32 i = 0; i < S32(mItems.size()); i++)
   {
      const char* itemText = mItems[i]->text ? mItems[i]->text : "";
      if (caseSensitive ? !strcmp(itemText, text) : !dStricmp(itemText, text)) return i;
   }
   return -1;
}

bool GuiListBoxCtrl::setItemColor(S32 index, const char* text)
{
   ColorF color;
   // The colour is checked before the index, so a bad colour warns even when the index is also
   // bad.
   if (!readColor(text, color))
   {
      Con::warnf("GuiListBoxCtrl::addItem() - Invalid number of parameters for the color!");
      return false;
   }
   if (!isIndex(index))
   {
      Con::warnf("GuiListBoxCtrl::setItemColor - invalid index");
      return false;
   }
   mItems[index]->showSwatch = true;
   mItems[index]->color = color;
   return true;
}

// ---------------------------------------------------------------------------
// Mouse

void GuiListBoxCtrl::onMouseDown(const GuiEvent& event)
{
   const Point2I local = toLocalPoint(event.mousePoint);
   // Clicks above the first row, or made before a row height exists, are ignored. A row past the
   // last item finds no item and is ignored as well.
   if (local.y < 0 || mRowSize.y <= 0) return;
   const S32 row = local.y / mRowSize.y;
   ListBoxItem* item = getItem(row);
   if (!item) return;

   if (mMultipleSelections)
   {
      // onSelect and onUnSelect may delete the list box or its items.
      if (item->selected)
         removeSelection(item, row);
      else
      {
         // This is worked out before addSelection, whose onSelect may change or delete items. A
         // selected item's first click unselects it; a second click on the same item with count 2
         // selects it again and fires onDoubleClick.
         const bool again = item == mLastClickItem && event.mouseClickCount == 2;
         addSelection(item, row);
         if (isRemoved()) return;
         if (again) Con::executef(this, 1, "onDoubleClick");
      }
      if (isRemoved()) return;
      // The item is remembered only if the row still holds it after the callbacks.
      mLastClickItem = getItem(row) == item ? item : nullptr;
      return;
   }

   const S32 first = getSelectedItem();
   // A click on another row drops the whole selection first. A click on the selected row keeps it,
   // and addSelection then does nothing for it.
   if (row != first && first != -1) clearSelection();
   setCurSel(row);
   if (isRemoved()) return;
   // Example: clicking the selected row with count 2 fires onDoubleClick and runs AltCommand.
   // Count 3 runs only AltCommand.
   if (row == first && event.mouseClickCount == 2) Con::executef(this, 1, "onDoubleClick");
   if (isRemoved()) return;
   mLastClickItem = getItem(row) == item ? item : nullptr;
   if (row == first && event.mouseClickCount > 1 && !isEmpty(mAltConsoleCommand))
      Con::evaluate(mAltConsoleCommand);
}

void GuiListBoxCtrl::onMouseDragged(const GuiEvent&)
{
   Con::executef(this, 1, "onMouseDragged");
}

// ---------------------------------------------------------------------------
// Drawing

void GuiListBoxCtrl::drawRow(const RectI& rect, ListBoxItem* item)
{
   // Uses mProfile without a check; onRender returns early when there is none.
   if (item->selected) dglDrawRectFill(rect, mProfile->mFillColor);
   dglSetBitmapModulation(mProfile->fontColor().toColorF());
   // The text starts 2 pixels in from the row's left edge.
   renderJustifiedText(item->text, Point2I(rect.point.x + 2, rect.point.y), rect.extent);
}

void GuiListBoxCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (!mProfile || mRowSize.y <= 0) return;
   const RectI saved = dglGetClipRect();
   const S32 updateBottom = updateRect.point.y + updateRect.extent.y;
   for (S32 i = 0; i < S32(mItems.size()); i++)
   {
      const S32 y = offset.y + i * mRowSize.y;
      // Rows wholly above the update rectangle are skipped, and the loop stops at the first row
      // that starts below it.
      if (y + mRowSize.y <= updateRect.point.y) continue;
      if (y >= updateBottom) break;
      ListBoxItem* item = mItems[i];
      S32 swatch = 0;
      if (item->showSwatch)
      {
         swatch = 3;
         // The swatch centre sits 8 pixels below the row top whatever the row height: a 5 x 5 fill
         // inside a 7 x 7 black frame.
         const Point2I center(offset.x + mProfile->mTextOffset.x + 3, y + 8);
         dglDrawRectFill(RectI(center.x - 2, center.y - 2, 5, 5), item->color.toColorI());
         dglDrawRect(RectI(center.x - 3, center.y - 3, 7, 7), ColorI(0, 0, 0, 255));
      }
      // With a swatch the row moves 6 pixels right to clear it.
      drawRow(RectI(offset.x + mProfile->mTextOffset.x + 2 * swatch, y, mRowSize.x, mRowSize.y), item);
   }
   // The clip rectangle that was in place before the rows is put back.
   dglSetClipRect(saved);
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(GuiListBoxCtrl, setMultipleSelection, void, 3, 3,
              "(bool setMS) Set the MultipleSelection field.\n@return No return value.\n@note "
              "%listBox.setMultipleSelection([true/false])")
{
   // Only the flag changes: the current selection stays as it is, even several items when the flag
   // is turned off.
   object->mMultipleSelections = Platform::stringToBool(argv[2]);
}

ConsoleMethod(GuiListBoxCtrl, clearItems, void, 2, 2,
              "() Clears all the items in the listbox\n@return No return value.")
{
   object->clearItems();
}

ConsoleMethod(GuiListBoxCtrl, clearSelection, void, 2, 2,
              "() Sets all currently selected items to unselected\n@return No return value.")
{
   object->clearSelection();
}

ConsoleMethod(
    GuiListBoxCtrl, setSelected, void, 3, 4,
    "(S32 index, bool setting) Sets the item at the index specified to selected or not@param index The "
    "index of the item you wish to modify.\n@param setting A boolean value. True sets it as selected; "
    "false, not selected.\n@return No return value.")
{
   // With no setting given, the item is selected.
   if (argc < 4 || Platform::stringToBool(argv[3]))
      object->addSelection(dAtoi(argv[2]));
   else
      object->removeSelection(dAtoi(argv[2]));
}

ConsoleMethod(GuiListBoxCtrl, getItemCount, S32, 2, 2, "()\n @return Returns the number of items in the list")
{
   return object->getItemCount();
}

ConsoleMethod(GuiListBoxCtrl, getSelCount, S32, 2, 2,
              "()\n @return Returns the number of items currently selected")
{
   return object->getSelCount();
}

ConsoleMethod(GuiListBoxCtrl, getSelectedItem, S32, 2, 2,
              "()\n @return Returns the selected items index or -1 if none. If multiple selections exist it "
              "returns the first selected item")
{
   return object->getSelectedItem();
}

ConsoleMethod(GuiListBoxCtrl, getSelectedItems, const char*, 2, 2,
              "()\n @return Returns a space delimited list of the selected items indexes in the list")
{
   // "-1" when nothing is selected.
   if (object->getSelCount() == 0) return "-1";
   // Allows up to 12 bytes per item for an index and its comma, plus 16 spare.
   char* buffer = Con::getReturnBuffer(U32(object->getItemCount()) * 12 + 16);
   if (object->getSelCount() == 1)
   {
      // A single selection comes back as a bare index.
      dSprintf(buffer, 16, "%d", object->getSelectedItem());
      return buffer;
   }
   buffer[0] = 0;
   char* end = buffer;
   for (S32 i = 0; i < object->getItemCount(); i++)
      if (object->getItem(i)->selected) end += sprintf(end, "%d,", i);
   return buffer;
}

ConsoleMethod(
    GuiListBoxCtrl, findItemText, S32, 3, 4,
    " (string itemText, bool caseSensitive) Find the item with the given text.\n@param itemText The "
    "text to search for.\n@param caseSensitive Sets whether or not to ignore text in the "
    "search.\n@return Returns index of item with matching text or -1 if none@note "
    "%listBox.findItemText( myItemText, [?caseSensitive - false] )")
{
   // The search is case-insensitive unless a true fourth argument is given.
   return object->findItemText(argv[2], argc == 4 && Platform::stringToBool(argv[3]));
}

ConsoleMethod(GuiListBoxCtrl, setCurSel, void, 3, 3,
              "(index) Sets the currently selected item at the specified index\n@return No return value.")
{
   object->setCurSel(dAtoi(argv[2]));
}

ConsoleMethod(
    GuiListBoxCtrl, setCurSelRange, void, 3, 4,
    "(start,[stop]) Sets the current selection range fromindex start to stop.\n@param start The start "
    "of the selection range.\n@param stop The stopping point of the selection range. If no stop is "
    "specified it sets from start index to the end of the list\n@return No return value.")
{
   object->setCurSelRange(dAtoi(argv[2]), argc == 4 ? dAtoi(argv[3]) : 999999);
}

ConsoleMethod(
    GuiListBoxCtrl, addItem, void, 3, 5,
    "(text, [value],[color]) Adds an item to the end of the list with an optional color\n@param text "
    "The object text.\n@param value An extra value to store.\n@param color Optional color "
    "setting.\n@return No return value.")
{
   // With a colour argument the colour is parsed first, and a bad colour adds nothing.
   if (argc == 5)
   {
      ColorF color;
      if (!readColor(argv[4], color))
      {
         Con::warnf("GuiListBoxCtrl::addItem() - Invalid number of parameters for the color!");
         return;
      }
      object->insertColoredItem(object->getItemCount(), argv[2], color);
      return;
   }
   // Appends at the end; a missing value is stored as "".
   object->insertItem(object->getItemCount(), argv[2], argc == 4 ? argv[3] : "");
}

ConsoleMethod(
    GuiListBoxCtrl, setItemColor, void, 4, 4,
    "(index, color) Sets the color of the item at given index.\n@param index The index of the item you "
    "wish to modify.\n@param color The color you wish to set the object to.\n@return No return value.")
{
   object->setItemColor(dAtoi(argv[2]), argv[3]);
}

ConsoleMethod(GuiListBoxCtrl, clearItemColor, void, 3, 3,
              "(index) Clears the color of the item at index.\n@param index The index of the item to "
              "modify.\n@return No return value.")
{
   GuiListBoxCtrl::ListBoxItem* item = object->getItem(dAtoi(argv[2]));
   if (!item)
   {
      Con::warnf("GuiListBoxCtrl::setItemColor - invalid index");
      return;
   }
   // Only the swatch is hidden; the stored colour stays.
   item->showSwatch = false;
}

ConsoleMethod(
    GuiListBoxCtrl, insertItem, void, 4, 5,
    "( text, index, [value] ) Inserts an item into the list at the specified index.\n@param text The "
    "desired object text.\n@param index The index to set the object at.\n@param value extra value to "
    "add.\n@return Returns the index assigned or -1 on error")
{
   // The script passes the text before the index.
   object->insertItem(dAtoi(argv[3]), argv[2], argc == 5 ? argv[4] : "");
}

ConsoleMethod(GuiListBoxCtrl, deleteItem, void, 3, 3,
              "(index) Deletes the item at the given index.\n@param index The index of the item to "
              "delete.\n@return No return value.")
{
   object->deleteItem(dAtoi(argv[2]));
}

ConsoleMethod(GuiListBoxCtrl, getItemText, const char*, 3, 3,
              "(index) \n @return Returns the text of the item at the specified index")
{
   GuiListBoxCtrl::ListBoxItem* item = object->getItem(dAtoi(argv[2]));
   if (!item)
   {
      Con::warnf("GuiListBoxCtrl::getItemText - index out of range!");
      return "";
   }
   return item->text ? item->text : "";
}

ConsoleMethod(GuiListBoxCtrl, getItemValue, const char*, 3, 3,
              "(index) \n @return Returns the value of the item at the specified index")
{
   GuiListBoxCtrl::ListBoxItem* item = object->getItem(dAtoi(argv[2]));
   if (!item)
   {
      Con::warnf("GuiListBoxCtrl::getItemValue - index out of range!");
      return "";
   }
   return item->value ? item->value : "";
}

ConsoleMethod(
    GuiListBoxCtrl, setItemText, void, 4, 4,
    "(index, newtext) Sets the item's text at the specified index\n@param index The index of the item "
    "to modify.\n@param newtext The new text to set to the object.\n@return No return value.")
{
   // Empty text is refused before the index is checked.
   if (isEmpty(argv[3]))
   {
      Con::warnf("GuiListBoxCtrl::setItemText - Invalid Text Specified!");
      return;
   }
   GuiListBoxCtrl::ListBoxItem* item = object->getItem(dAtoi(argv[2]));
   if (!item)
   {
      Con::warnf("GuiListBoxCtrl::getItemText - index out of range!");
      return;
   }
   // Interned case-sensitively, as in insertItem.
   item->text = gStringTable->insert(argv[3], true);
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiListBoxCtrl, onSelect, "%this, %index, %text, %value", "the control",
                   "When an item is selected (click, setCurSel or setSelected).");
ConsoleCallbackDoc(
    GuiListBoxCtrl, onUnSelect, "%this, %index, %text, %value", "the control",
    "When one selected item is unselected (clicked again in a multiple-selection list, or by script).");
ConsoleCallbackDoc(GuiListBoxCtrl, onDoubleClick, "%this", "the control",
                   "When the second click of a double click (click count 2, not 3 or more) lands on the item the "
                   "first one selected. In a multiple-selection list that second click unselects the item "
                   "instead, so it comes only for an item that was selected before: the first click unselects "
                   "it and the second selects it again.");
ConsoleCallbackDoc(GuiListBoxCtrl, onMouseDragged, "%this", "the control",
                   "For each mouse movement with the button down over the list.");
