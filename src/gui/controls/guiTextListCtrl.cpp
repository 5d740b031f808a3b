/*
 * Keeps rows as Entry records in mList, each owning a heap copy of its text that is freed on
 * removal and destruction. The rows are laid out as one column of cells in the parent grid. Every
 * change to the rows calls setSize with one column and the row count, which recomputes the cell
 * size from the font and the row widths. Each row's text is split at tabs and drawn piece by piece
 * at mColumnOffsets. Sorting goes through qsort with comparators that read file-level settings.
 * Selecting a row calls the script's onSelect and then the console command, and the console
 * methods wrap the public calls by id or index.
 */
#include "gui/controls/guiTextListCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "gui/containers/guiScrollCtrl.h"
#include "platform/keyCodes.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

#include <cstdlib>
#include <cstring>

ImplementConsoleClass(GuiTextListCtrl);
ConsoleClassDoc(
    GuiTextListCtrl,
    "A list of text rows, each with an id chosen by the script, columns separated by tabs and drawn at fixed "
    "pixel offsets, and an active flag. Scripts add, find, sort, select and remove rows by id or index.");

namespace
{
bool isEmpty(const char* text)
{
   return !text || !text[0];
}

// A null text is kept as an empty one.
char* copyText(const char* text)
{
   // The copy comes from stringDuplicate and is released with memoryFree wherever a row's text is
   // dropped.
   return Platform::stringDuplicate(text ? text : "");
}

// Length of the piece before the next tab, and whether a tab ends it.
U32 pieceLength(const char* text, bool& more)
{
   // For "Bob\t12" this returns 3 with more set; for "12" it returns 2 with more cleared.
   const char* tab = strchr(text, '\t');
   more = tab != nullptr;
   return tab ? U32(tab - text) : U32(strlen(text));
}

// Everything after the column-th tab; "" when the row has fewer tabs.
const char* columnText(const char* text, U32 column)
{
   // Column 1 of "a\tb\tc" is "b\tc", so sorting on a column also compares the columns after it.
   for (U32 i = 0; i < column; i++)
   {
      text = strchr(text, '\t');
      if (!text) return "";
      text++;
   }
   return text;
}

// The quicksort comparator takes no context: the running sort's settings.
U32 gSortColumn = 0;
bool gSortIncreasing = true;

int compareAlphabetical(const void* a, const void* b)
{
   const auto* ea = static_cast<const GuiTextListCtrl::Entry*>(a);
   const auto* eb = static_cast<const GuiTextListCtrl::Entry*>(b);
   // Case is ignored when comparing.
   const S32 result = dStricmp(columnText(ea->text, gSortColumn), columnText(eb->text, gSortColumn));
   // Negating the result reverses the order for a decreasing sort.
   return gSortIncreasing ? result : -result;
}

// Both sides read alike (a row equals itself) and not-a-number reads as 0,
// so the order stays consistent for the sort.
F32 readNumber(const char* text)
{
   const F32 value = dAtof(text);
   // Only NaN differs from itself, so NaN is read as 0.
   return value != value ? 0.0f : value;
}

int compareNumerical(const void* a, const void* b)
{
   const auto* ea = static_cast<const GuiTextListCtrl::Entry*>(a);
   const auto* eb = static_cast<const GuiTextListCtrl::Entry*>(b);
   const F32 first = readNumber(columnText(ea->text, gSortColumn));
   const F32 second = readNumber(columnText(eb->text, gSortColumn));
   // Compares instead of subtracting, so the result is always -1, 0 or 1.
   const int result = first > second ? 1 : (first < second ? -1 : 0);
   return gSortIncreasing ? result : -result;
}
} // namespace

GuiTextListCtrl::GuiTextListCtrl()
    : mEnumerate(false), mResizeCell(true), mFitParentWidth(true), mClipColumnText(false)
{
   // With the single default offset, only the text before the first tab is drawn.
   mColumnOffsets.push_back(0);
}

GuiTextListCtrl::~GuiTextListCtrl()
{
   // Each row's text is owned by the list and freed here.
   for (S32 i = 0; i < S32(mList.size()); i++)
      Platform::memoryFree(mList[i].text);
   mList.clear();
}

void GuiTextListCtrl::initPersistFields()
{
   addField("enumerate", TypeBool, Offset(mEnumerate, GuiTextListCtrl), 1, nullptr,
            "Kept for older layouts; rows are not numbered and this value is not used.");
   addField("resizeCell", TypeBool, Offset(mResizeCell, GuiTextListCtrl), 1, nullptr,
            "Kept for older layouts; rows always size to their text and this value is not used.");
   addField("columns", TypeS32Vector, Offset(mColumnOffsets, GuiTextListCtrl), 1, nullptr,
            "Left edge in pixels of each tab-separated column, such as 0 120 200; a negative offset hides "
            "that column, and text after more tabs than there are entries is not drawn.");
   addField(
       "fitParentWidth", TypeBool, Offset(mFitParentWidth, GuiTextListCtrl), 1, nullptr,
       "Make the rows as wide as the scroll control around the list; false sizes them to the widest row. "
       "Outside a scroll control turn it off: the row width is never fitted there and stays 80 pixels for a "
       "list filled before it wakes, 8 pixels for one that wakes empty, however long the text.");
   addField("clipColumnText", TypeBool, Offset(mClipColumnText, GuiTextListCtrl), 1, nullptr,
            "Cut each column's text at the start of the next column.");
}

void GuiTextListCtrl::onRemove()
{
   // Clearing first frees the row texts and resets the selection before the parent removes the
   // control.
   clear();
   Parent::onRemove();
}

bool GuiTextListCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // Re-runs sizing with the stored grid size, since the cell size depends on the font.
   setSize(mSize);
   return true;
}

// ---------------------------------------------------------------------------
// Rows

U32 GuiTextListCtrl::rowWidth(const char* text) const
{
   // With offsets 0 and 120 and the row "Bob\t12", pieces 20 and 14 pixels wide end at 20 and 134,
   // giving 134. A negative offset still consumes its piece, and pieces past the last offset are
   // ignored.
   U32 width = 1;
   GFont* font = mFont;
   if (!font) return width;
   const char* piece = text;
   for (S32 index = 0; index < S32(mColumnOffsets.size()); index++)
   {
      bool more = false;
      const U32 length = pieceLength(piece, more);
      if (mColumnOffsets[index] >= 0)
      {
         const U32 end = U32(mColumnOffsets[index]) + font->getStrNWidth(piece, length);
         if (end > width) width = end;
      }
      if (!more) break;
      piece += length + 1;
   }
   return width;
}

void GuiTextListCtrl::setSize(Point2I size)
{
   mSize = size;
   if (GFont* font = mFont)
   {
      GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent());
      // Every caller in this file passes one column, so the choice rests on mFitParentWidth.
      // Outside a scroll control the width is left as it was.
      if (size.x == 1 && mFitParentWidth)
      {
         if (scroll) mCellSize.x = scroll->getContentExtent().x;
      }
      else
      {
         U32 widest = 0;
         for (S32 i = 0; i < S32(mList.size()); i++)
         {
            const U32 width = rowWidth(mList[i].text);
            if (width > widest) widest = width;
         }
         // The 8 pixels are padding, so an empty list gets cells 8 pixels wide.
         mCellSize.x = S32(widest) + 8;
      }
      mCellSize.y = S32(font->getHeight()) + 2;
   }
   // The control's extent is the cell count times the cell size, plus the header.
   resize(mBounds.point, Point2I(size.x * mCellSize.x + mHeaderDim.x, size.y * mCellSize.y + mHeaderDim.y));
}

void GuiTextListCtrl::addEntry(S32 id, const char* text)
{
   // New rows start active.
   mList.push_back(Entry{copyText(text), id, true});
   setSize(Point2I(1, S32(mList.size())));
}

void GuiTextListCtrl::insertEntry(S32 id, const char* text, S32 index)
{
   // On an empty list the index is ignored and the row is appended.
   if (mList.empty())
   {
      addEntry(id, text);
      return;
   }
   if (index < 0) index = 0;
   if (index > S32(mList.size())) index = S32(mList.size());
   // The row is inserted before the one at index, so index 0 puts it first.
   mList.insert(U32(index), Entry{copyText(text), id, true});
   setSize(Point2I(1, S32(mList.size())));
}

void GuiTextListCtrl::removeEntry(S32 index)
{
   // Out-of-range indexes are ignored.
   if (index < 0 || index >= S32(mList.size())) return;
   Platform::memoryFree(mList[index].text);
   mList.erase(U32(index));
   setSize(Point2I(1, S32(mList.size())));
   // Any removal clears the selection, even when another row was selected.
   selectCell(-1, -1);
}

void GuiTextListCtrl::clear()
{
   // Each pass frees a text and resizes the control.
   while (!mList.empty())
      removeEntry(0);
   // Forgets the hovered cell, which would otherwise point past the now empty list.
   mMouseOverCell.set(-1, -1);
   selectCell(-1, -1);
}

S32 GuiTextListCtrl::getRowId(S32 index) const
{
   return index >= 0 && index < S32(mList.size()) ? mList[index].id : -1;
}

const char* GuiTextListCtrl::getRowText(S32 index) const
{
   return index >= 0 && index < S32(mList.size()) ? mList[index].text : "";
}

S32 GuiTextListCtrl::findEntryById(S32 id) const
{
   for (S32 i = 0; i < S32(mList.size()); i++)
      if (mList[i].id == id) return i;
   return -1;
}

S32 GuiTextListCtrl::findEntryByText(const char* text) const
{
   for (S32 i = 0; i < S32(mList.size()); i++)
      if (!dStricmp(mList[i].text, text ? text : "")) return i;
   return -1;
}

S32 GuiTextListCtrl::getSelectedId() const
{
   // The selected cell's y is the row index; with no selection, getRowId returns -1.
   return getRowId(mSelectedCell.y);
}

void GuiTextListCtrl::setEntryText(S32 id, const char* text)
{
   const S32 row = findEntryById(id);
   // An unknown id appends a new row rather than failing.
   if (row < 0)
      addEntry(id, text);
   else
   {
      Platform::memoryFree(mList[row].text);
      mList[row].text = copyText(text);
      // The new text may change the widest row.
      setSize(Point2I(1, S32(mList.size())));
   }
   requestRedraw();
}

void GuiTextListCtrl::setEntryActive(S32 id, bool active)
{
   const S32 row = findEntryById(id);
   // An unknown id or an unchanged flag does nothing, so no redraw is requested.
   if (row < 0 || mList[row].active == active) return;
   mList[row].active = active;
   if (!active && mSelectedCell.y == row) selectCell(-1, -1);
   requestRedraw();
}

bool GuiTextListCtrl::isEntryActive(S32 id) const
{
   const S32 row = findEntryById(id);
   return row >= 0 && mList[row].active;
}

void GuiTextListCtrl::sortRows(U32 column, bool increasing, bool numerical)
{
   // The settings are set just before qsort because the comparators read them. qsort is not
   // stable, so rows with equal keys may change places.
   if (S32(mList.size()) < 2) return;
   gSortColumn = column;
   gSortIncreasing = increasing;
   qsort(mList.address(), size_t(mList.size()), sizeof(Entry),
         numerical ? compareNumerical : compareAlphabetical);
}

void GuiTextListCtrl::sort(U32 column, bool increasing)
{
   sortRows(column, increasing, false);
}

void GuiTextListCtrl::sortNumerical(U32 column, bool increasing)
{
   sortRows(column, increasing, true);
}

// ---------------------------------------------------------------------------
// Selection, value and keys

void GuiTextListCtrl::onCellSelected(Point2I cell)
{
   char id[16];
   // The row id is passed to the script as decimal text, -1 for no row.
   dSprintf(id, sizeof(id), "%d", getRowId(cell.y));
   Con::executef(this, 3, "onSelect", id, getRowText(cell.y));
   // The callback may delete the control, so no members are touched after that.
   if (isRemoved()) return;
   if (!isEmpty(mConsoleCommand)) Con::evaluate(mConsoleCommand);
}

const char* GuiTextListCtrl::getScriptValue()
{
   const S32 row = mSelectedCell.y;
   // Null when nothing is selected.
   return row >= 0 && row < S32(mList.size()) ? mList[row].text : nullptr;
}

void GuiTextListCtrl::setScriptValue(const char* value)
{
   const S32 row = findEntryByText(value);
   // Selects column 0 of the first row whose text matches, or clears the selection.
   selectCell(row >= 0 ? 0 : -1, row);
}

bool GuiTextListCtrl::onKeyDown(const GuiEvent& event)
{
   // A control that takes no input still consumes the key.
   if (!takesInput()) return true;
   const S32 row = mSelectedCell.y;
   switch (event.keyCode)
   {
   case KEY_RETURN:
      // Enter runs the alternate command, not the main one.
      if (!isEmpty(mAltConsoleCommand)) Con::evaluate(mAltConsoleCommand);
      break;
   case KEY_DELETE:
      if (row >= 0 && row < S32(mList.size()))
      {
         char id[16];
         dSprintf(id, sizeof(id), "%d", mList[row].id);
         // The script decides what Delete does; the row is not removed here.
         Con::executef(this, 2, "onDeleteKey", id);
      }
      break;
   default:
      return Parent::onKeyDown(event);
   }
   // Either script call may have removed the control.
   if (isRemoved()) return true;
   if (GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent())) scroll->scrollDelta(0, 0);
   return true;
}

// ---------------------------------------------------------------------------
// Drawing

void GuiTextListCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
   if (cell.y < 0 || cell.y >= S32(mList.size()) || !mProfile) return;
   const Entry& entry = mList[cell.y];
   GFont* font = mFont;

   if (entry.active)
   {
      // Inactive rows are never highlighted; the others are when selected, or when hovered and the
      // profile allows it.
      if (selected || (mProfile->mMouseOverSelected && mouseOver))
      {
         dglDrawRectFill(RectI(offset, mCellSize), mProfile->mFillColorHL);
         dglSetBitmapModulation(mProfile->fontColorHL().toColorF());
      }
      else
         dglSetBitmapModulation(mProfile->fontColor().toColorF());
   }
   else
      dglSetBitmapModulation(mProfile->fontColorNA().toColorF());
   // Without a font the highlight is still drawn, but no text.
   if (!font) return;

   const char* piece = entry.text;
   for (S32 index = 0; index < S32(mColumnOffsets.size()); index++)
   {
      bool more = false;
      const U32 length = pieceLength(piece, more);
      const S32 columnOffset = mColumnOffsets[index];
      if (columnOffset >= 0)
      {
         // The text starts 4 pixels right of its column's offset.
         Point2I pos(offset.x + columnOffset + 4, offset.y);
         const RectI saved = dglGetClipRect();
         bool clipped = false;
         if (mClipColumnText && index + 1 < S32(mColumnOffsets.size()))
         {
            // With offsets 0 and 120, the first column is clipped to 116 pixels from its text
            // start. The clip is only applied where it overlaps the current clip rectangle.
            RectI clip(pos.x, offset.y, mColumnOffsets[index + 1] - columnOffset - 4, mCellSize.y);
            if (clip.intersect(saved))
            {
               dglSetClipRect(clip);
               clipped = true;
            }
         }
         if (mProfile->mAlignment == GuiControlProfile::RightJustify && index > 0 &&
             index == S32(mColumnOffsets.size()) - 1)
            pos.x += mCellSize.x - columnOffset - S32(font->getStrNWidth(piece, length)) - 16;
         dglDrawTextN(font, pos, piece, length, mProfile->mFontColors, 9);
         // Restores the clip rectangle for the next column and cell.
         if (clipped) dglSetClipRect(saved);
      }
      if (!more) break;
      // Skips past the tab to the next piece.
      piece += length + 1;
   }
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(GuiTextListCtrl, getSelectedId, S32, 2, 2, "Get the ID of the currently selected item.")
{
   return object->getSelectedId();
}

ConsoleMethod(GuiTextListCtrl, setSelectedById, void, 3, 3,
              "(int id)Finds the specified entry by id, then marks its row as selected.")
{
   const S32 row = object->findEntryById(dAtoi(argv[2]));
   if (row >= 0) object->selectCell(0, row);
}

ConsoleMethod(GuiTextListCtrl, setSelectedRow, void, 3, 3, "(int rowNum)Selects the specified row.")
{
   // The row number is passed straight to selectCell.
   object->selectCell(0, dAtoi(argv[2]));
}

ConsoleMethod(GuiTextListCtrl, clearSelection, void, 2, 2, "Set the selection to nothing.")
{
   object->selectCell(-1, -1);
}

ConsoleMethod(GuiTextListCtrl, addRow, S32, 4, 5,
              "(int id, string text, int index)Adds a row at the end or, given an index, before the row at "
              "that index (0 puts it first, past the end appends). Returns the row count before the addition.")
{
   // The count is taken before adding, so it is the new row's index only when the row was
   // appended.
   const S32 before = object->rowCount();
   if (argc == 5)
      object->insertEntry(dAtoi(argv[2]), argv[3], dAtoi(argv[4]));
   else
      object->addEntry(dAtoi(argv[2]), argv[3]);
   return before;
}

ConsoleMethod(GuiTextListCtrl, setRowById, void, 4, 4, "(int id, string text)")
{
   object->setEntryText(dAtoi(argv[2]), argv[3]);
}

ConsoleMethod(GuiTextListCtrl, sort, void, 3, 4,
              "(int columnID, bool increasing=false)Performs a standard (alphabetical) sort on the values in "
              "the specified column.")
{
   // When the second argument is left out, the sort is increasing.
   object->sort(U32(dAtoi(argv[2])), argc == 4 ? Platform::stringToBool(argv[3]) : true);
}

ConsoleMethod(GuiTextListCtrl, sortNumerical, void, 3, 4,
              "(int columnID, bool increasing=false)Perform a numerical sort on the values in the specified "
              "column.")
{
   object->sortNumerical(U32(dAtoi(argv[2])), argc == 4 ? Platform::stringToBool(argv[3]) : true);
}

ConsoleMethod(GuiTextListCtrl, clear, void, 2, 2, "Clear the list.")
{
   object->clear();
}

ConsoleMethod(GuiTextListCtrl, rowCount, S32, 2, 2, "Get the number of rows.")
{
   return object->rowCount();
}

ConsoleMethod(GuiTextListCtrl, getRowId, S32, 3, 3, "(int index)Get the row ID for an index.")
{
   return object->getRowId(dAtoi(argv[2]));
}

ConsoleMethod(GuiTextListCtrl, getRowTextById, const char*, 3, 3,
              "(int id)Get the text of a row with the specified id.")
{
   // For an unknown id the lookup gives -1, so "" is returned.
   return object->getRowText(object->findEntryById(dAtoi(argv[2])));
}

ConsoleMethod(GuiTextListCtrl, getRowNumById, S32, 3, 3, "(int id)Get the row number for a specified id.")
{
   return object->findEntryById(dAtoi(argv[2]));
}

ConsoleMethod(GuiTextListCtrl, getRowText, const char*, 3, 3,
              "(int index)Get the text of the row with the specified index.")
{
   return object->getRowText(dAtoi(argv[2]));
}

ConsoleMethod(GuiTextListCtrl, removeRowById, void, 3, 3, "(int id)Remove row with the specified id.")
{
   const S32 row = object->findEntryById(dAtoi(argv[2]));
   if (row >= 0) object->removeEntry(row);
}

ConsoleMethod(GuiTextListCtrl, removeRow, void, 3, 3,
              "(int index)Remove a row from the table, based on its index.")
{
   // removeEntry ignores an index out of range.
   object->removeEntry(dAtoi(argv[2]));
}

ConsoleMethod(GuiTextListCtrl, scrollVisible, void, 3, 3,
              "(int rowNum)Scroll so the specified row is visible.")
{
   object->scrollCellVisible(Point2I(0, dAtoi(argv[2])));
}

ConsoleMethod(GuiTextListCtrl, findTextIndex, S32, 3, 3,
              "(string needle)Find needle in the list, and return the row number it was found in.")
{
   return object->findEntryByText(argv[2]);
}

ConsoleMethod(GuiTextListCtrl, setRowActive, void, 4, 4,
              "(int rowNum, bool active)Mark a specified row as active/not.")
{
   // The first argument is matched as a row id, not as a row number.
   object->setEntryActive(dAtoi(argv[2]), Platform::stringToBool(argv[3]));
}

ConsoleMethod(GuiTextListCtrl, isRowActive, bool, 3, 3, "(int rowNum)Is the specified row currently active?")
{
   // Also looked up by id; an unknown id reads as inactive.
   return object->isEntryActive(dAtoi(argv[2]));
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(
    GuiTextListCtrl, onSelect, "%this, %id, %text", "the control",
    "Each time a row is selected (a click, the arrow keys or by script), before the command "
    "runs; the row already selected counts too (a click on it again, an arrow key at the list's "
    "end). %id is the row's id.");
ConsoleCallbackDoc(GuiTextListCtrl, onDeleteKey, "%this, %id", "the control",
                   "When Delete is pressed on a selected row.");
