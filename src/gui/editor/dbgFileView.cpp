/*
 * Shows a script file in a one-column array control, one row per source line, and turns mouse
 * actions into calls to the debugger scripts. open fills mLines and sizes the rows. The scripts
 * then mark lines, set the execution point and search, always with 1-based line numbers, while
 * rows are 0-based. Each frame onPreRender finds the $ or % variable under the cursor and reports
 * changes to DbgSetCursorWatch, and a later double-click reuses that word. Highlight ranges are
 * character indices in the selected row, end exclusive; -1 fills the whole row instead.
 */
#include "gui/editor/dbgFileView.h"

#include "console/console.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "dgl/dgl.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

ImplementConsoleClass(DbgFileView);
ConsoleClassDoc(
    DbgFileView,
    "The script debugger's source view: one row per line of a script file, with breakpoint marks in the "
    "margin, an arrow at the line where execution stopped, text selection and search. It reports the "
    "variable under the mouse to DbgSetCursorWatch so that the debugger can show its value.");

namespace
{
// Widths are measured over at most this many characters of a line.
const S32 MaxMeasured = 511;

// Characters that may continue a variable name after its sign; the U8 cast keeps isalnum defined
// for bytes above 127.
bool isWatchChar(char c)
{
   return std::isalnum(U8(c)) || c == '_' || c == ':';
}
} // namespace

DbgFileView::DbgFileView()
    : mOpenFile(nullptr), mCurrentFile(nullptr), mCurrentLine(-1), mSelecting(false), mSelectAnchor(0),
      mHighlightStart(-1), mHighlightEnd(-1), mWatchStart(0), mWatchEnd(0), mFindLine(-1), mFindStart(0)
{
   mSize.set(1, 0);
}

// The control's own font when set, else the profile's; null when neither exists, which callers
// treat as nothing to measure or draw.
GFont* DbgFileView::currentFont()
{
   if (GFont* font = mFont) return font;
   return mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr;
}

// Each row is the margin plus the widest line, so the one column covers the longest text; e.g. a
// widest line of 300 px gives 344 px cells. With no font, rows are 45 by 2 px.
void DbgFileView::computeRowSize()
{
   GFont* font = currentFont();
   S32 widest = 1;
   if (font)
      for (const FileLine& line : mLines)
      {
         const S32 width = S32(font->getStrWidth(line.text.c_str()));
         if (width > widest) widest = width;
      }
   mCellSize.set(TextX + widest, font ? S32(font->getHeight()) + 2 : 2);
}

bool DbgFileView::onWake()
{
   if (!Parent::onWake()) return false;
   // A watch word or drag left over from before sleep is dropped.
   mWatchWord.clear();
   mReportedWord.clear();
   mSelecting = false;
   computeRowSize();
   setSize(Point2I(1, S32(mLines.size())));
   return true;
}

// Maps a 1-based line to its entry; 0, negatives and numbers past the end give null.
DbgFileView::FileLine* DbgFileView::lineAt(S32 line)
{
   if (line <= 0 || line > S32(mLines.size())) return nullptr;
   return &mLines[line - 1];
}

// ---------------------------------------------------------------------------
// File and marks

bool DbgFileView::open(const char* fileName)
{
   if (!fileName || !fileName[0]) return false;
   InternedString name = gStringTable->insert(fileName);
   // Interned names compare by pointer, so asking for the shown file again returns at once,
   // keeping its marks.
   if (name == mOpenFile) return true;

   // The size comes from the open stream: a catalogue entry made before
   // the file was last written may still hold an old one.
   Stream* stream = gResourceManager ? gResourceManager->openStream(name) : nullptr;
   const U32 size = stream ? stream->getStreamSize() : 0;
   // A missing file and an empty one both fail before any state changes, so the previous file
   // stays shown.
   if (!size)
   {
      if (stream) gResourceManager->closeStream(stream);
      Con::errorf("DbgFileView: unable to open file %s.", name);
      return false;
   }
   std::string text(size, '\0');
   const bool read = stream->read(size, text.data());
   gResourceManager->closeStream(stream);
   if (!read)
   {
      Con::errorf("DbgFileView: unable to open file %s.", name);
      return false;
   }

   // Find position and highlight index the old lines, so they are reset along with them.
   mOpenFile = name;
   mLines.clear();
   setSize(Point2I(1, 0));
   mFindLine = -1;
   mHighlightStart = mHighlightEnd = -1;

   // Splits on newline only, dropping carriage returns and turning each tab into three spaces. A
   // last line without a newline is kept unless empty, so a trailing newline adds no blank row.
   FileLine line;
   for (char c : text)
   {
      if (c == '\n')
      {
         mLines.push_back(line);
         line = FileLine();
      }
      else if (c == '\t')
         line.text += "   ";
      else if (c != '\r')
         line.text += c;
   }
   if (!line.text.empty()) mLines.push_back(line);

   computeRowSize();
   setSize(Point2I(1, S32(mLines.size())));
   return true;
}

void DbgFileView::clearBreakPositions()
{
   for (FileLine& line : mLines)
      line.breakable = line.breakpoint = 0;
}

void DbgFileView::setBreakPosition(S32 line)
{
   if (FileLine* entry = lineAt(line)) entry->breakable = 1;
}

void DbgFileView::setBreakPointStatus(S32 line, bool set)
{
   if (FileLine* entry = lineAt(line)) entry->breakpoint = set ? 1 : 0;
}

// With selected, records the open file and line as the execution point drawn with the arrow; a
// negative line then hides it without scrolling. Without selected, it only scrolls.
void DbgFileView::setCurrentLine(S32 line, bool selected)
{
   if (selected)
   {
      mCurrentFile = mOpenFile;
      mCurrentLine = line;
      mHighlightStart = mHighlightEnd = -1;
      if (line < 0) return;
   }
   scrollToLine(line);
}

void DbgFileView::scrollToLine(S32 line)
{
   GuiControl* parent = getParent();
   if (!parent) return;
   const S32 h = mCellSize.y;
   const S32 parentHeight = parent->getExtent().y;
   // The line's top in the parent; the view moves only when that row starts above the parent or
   // within one row of its bottom.
   const S32 top = mBounds.point.y + h * (line - 1);
   if (top < 0 || top >= parentHeight - h)
   {
      // The line becomes the fifth row shown.
      S32 y = -(h * (line - 5));
      if (y < parentHeight - mBounds.extent.y) y = parentHeight - mBounds.extent.y;
      if (y > 0) y = 0;
      resize(Point2I(mBounds.point.x, y), mBounds.extent);
   }
   selectCell(0, line - 1);
}

bool DbgFileView::findString(const char* text)
{
   if (!text || !text[0]) return false;
   // Continues from the last match only for the same text, ignoring case; other text, or no
   // earlier match, starts at the first line.
   const bool restart = mFindLine < 0 || dStricmp(text, mFindText.c_str()) != 0;
   mFindText.assign(text, std::min<size_t>(strlen(text), 255));
   const size_t length = mFindText.size();
   const S32 startLine = restart ? 0 : mFindLine;

   for (S32 row = startLine; row < S32(mLines.size()); row++)
   {
      const std::string& line = mLines[row].text;
      // On the last match's row the scan resumes one character past its start, so repeated calls
      // step through matches, overlapping ones included.
      size_t pos = (!restart && row == mFindLine) ? size_t(mFindStart) + 1 : 0;
      for (; pos + length <= line.size(); pos++)
      {
         if (Platform::stringCompareNoCaseN(line.c_str() + pos, mFindText.c_str(), length)) continue;
         mFindLine = row;
         mFindStart = S32(pos);
         scrollToLine(row + 1);
         mHighlightStart = S32(pos);
         mHighlightEnd = S32(pos + length);
         return true;
      }
   }
   // No further match: highlight and selection clear, and the next call starts again from the top.
   mHighlightStart = mHighlightEnd = -1;
   mFindLine = -1;
   selectCell(-1, -1);
   return false;
}

// ---------------------------------------------------------------------------
// Mouse and the variable under it

S32 DbgFileView::charAt(const char* text, S32 x)
{
   GFont* font = currentFont();
   if (!font) return -1;
   const S32 length = std::min(S32(strlen(text)), MaxMeasured);
   // Returns the last index of the first prefix wider than x; e.g. with 8 px characters, x = 20
   // gives widths 8, 16, 24, so index 2. A negative x gives 0; a point past the text, or past its
   // first 511 characters, gives -1.
   for (S32 k = 1; k <= length; k++)
      if (S32(font->getStrNWidth(text, U32(k))) > x) return k - 1;
   return -1;
}

bool DbgFileView::findWatchWord()
{
   GuiCanvas* canvas = findCanvas();
   if (!canvas) return false;
   const Point2I screen = canvas->getCursorPos();
   Point2I cell;
   if (!cellAt(screen, cell)) return false;
   const Point2I local = toLocalPoint(screen);
   const std::string& line = mLines[cell.y].text;
   const S32 at = charAt(line.c_str(), local.x - TextX);
   if (at < 0) return false;

   // The scan stays inside the line, however long it is.
   S32 start = at;
   // The character the leftward walk stops on must be a $ or % sign, which stays in the word. E.g.
   // in "%obj.x" with the cursor on b, start stops at 0 and end at the dot, 4, giving "%obj". A
   // cursor on the dot finds nothing.
   while (start >= 0 && isWatchChar(line[start]))
      start--;
   if (start < 0 || (line[start] != '$' && line[start] != '%')) return false;
   S32 end = start + 1;
   while (end < S32(line.size()) && isWatchChar(line[end]))
      end++;
   mWatchWord.assign(line, size_t(start), size_t(end - start));
   mWatchStart = start;
   mWatchEnd = end;
   return true;
}

void DbgFileView::onPreRender()
{
   Parent::onPreRender();
   // Redrawn every frame so the watch lookup and highlight follow the cursor without events.
   requestRedraw();
   // Cleared first so a frame with no variable under the cursor leaves no stale word for a
   // double-click.
   mWatchWord.clear();
   // Compared with the word last reported, so a word found while no line was
   // current is reported once one is.
   // The debugger's script may delete the view: it is held over the call.
   GuiChainHold hold(this);
   // With no word, or no execution point, an empty watch is reported on every such frame.
   if (!findWatchWord() || mCurrentLine < 0)
   {
      Con::executeFunctionf(2, "DbgSetCursorWatch", "");
      if (hold.isGone()) return;
      mReportedWord.clear();
   }
   else if (dStricmp(mReportedWord.c_str(), mWatchWord.c_str()))
   {
      // Reported only when the word changes ignoring case; the argument is a local copy, not the
      // view's own string, while the script runs.
      mReportedWord = mWatchWord;
      const std::string word = mWatchWord;
      Con::executeFunctionf(2, "DbgSetCursorWatch", word.c_str());
   }
}

void DbgFileView::onMouseDown(const GuiEvent& event)
{
   Point2I cell;
   if (!takesInput() || !cellAt(event.mousePoint, cell))
   {
      Parent::onMouseDown(event);
      return;
   }
   const Point2I local = toLocalPoint(event.mousePoint);
   // A margin press on a breakable line asks the script to set or remove a breakpoint, sending the
   // 1-based line, e.g. "10" for row 9. Marks change only through setBreak and removeBreak.
   if (local.x <= MarginWidth)
   {
      const FileLine& line = mLines[cell.y];
      if (!line.breakable) return;
      char number[16];
      dSprintf(number, sizeof(number), "%d", cell.y + 1);
      Con::executef(this, 2, line.breakpoint ? "onRemoveBreakPoint" : "onSetBreakPoint", number);
      return;
   }

   // Read before the parent handles the press, which may move the selection, so a double-click
   // counts only on the row already selected.
   const S32 previous = mSelectedCell.y;
   Parent::onMouseDown(event);
   mHighlightStart = mHighlightEnd = -1;
   // The watch word was found by the last onPreRender, so it is the variable under this press.
   if (cell.y == previous && event.mouseClickCount >= 2 && !mWatchWord.empty())
   {
      const std::string word = mWatchWord;
      mHighlightStart = mWatchStart;
      mHighlightEnd = mWatchEnd;
      Con::executef(this, 2, "onSetWatch", word.c_str());
      return;
   }
   const S32 row = mSelectedCell.y;
   if (row < 0 || row >= S32(mLines.size())) return;
   const S32 at = charAt(mLines[row].text.c_str(), local.x - TextX);
   if (at < 0) return;
   // The lock keeps drags and the release arriving here when the cursor leaves the control.
   mouseLock();
   setFirstResponder();
   mSelecting = true;
   mSelectAnchor = at;
}

void DbgFileView::onMouseDragged(const GuiEvent& event)
{
   // The highlight always takes in the anchor and the character under the cursor; e.g. anchor 3
   // dragged to 7 gives 3 to 8, and to 1 gives 1 to 4. Past the text it runs one past the line's
   // end.
   const S32 row = mSelectedCell.y;
   if (!mSelecting || row < 0 || row >= S32(mLines.size())) return;
   const std::string& line = mLines[row].text;
   const S32 at = charAt(line.c_str(), toLocalPoint(event.mousePoint).x - TextX);
   if (at < 0)
   {
      mHighlightStart = mSelectAnchor;
      mHighlightEnd = S32(line.size()) + 1;
   }
   else if (at < mSelectAnchor)
   {
      mHighlightStart = at;
      mHighlightEnd = mSelectAnchor + 1;
   }
   else
   {
      mHighlightStart = mSelectAnchor;
      mHighlightEnd = at + 1;
   }
   requestRedraw();
}

void DbgFileView::onMouseUp(const GuiEvent&)
{
   mouseUnlock();
   mSelecting = false;
}

// ---------------------------------------------------------------------------
// Drawing

void DbgFileView::onRenderCell(Point2I offset, Point2I cell, bool selected, bool)
{
   if (cell.y < 0 || cell.y >= S32(mLines.size()) || !mProfile) return;
   GFont* font = currentFont();
   if (!font) return;
   const FileLine& line = mLines[cell.y];
   const ColorI* colours = mProfile->mFontColors;

   // A breakpoint draws # in the highlight colour; a line that can only take one draws -.
   if (line.breakpoint)
   {
      dglSetBitmapModulation(mProfile->fontColorHL().toColorF());
      dglDrawText(font, Point2I(offset.x + MarkX, offset.y), "#", colours);
   }
   else if (line.breakable)
   {
      dglSetBitmapModulation(mProfile->fontColor().toColorF());
      dglDrawText(font, Point2I(offset.x + MarkX, offset.y), "-", colours);
   }

   // Drawn only while the open file is the one the execution point was recorded in.
   if (mOpenFile && mOpenFile == mCurrentFile && cell.y + 1 == mCurrentLine)
   {
      dglSetBitmapModulation(mProfile->fontColorHL().toColorF());
      dglDrawText(font, Point2I(offset.x + ArrowX, offset.y), "=>", colours);
   }

   if (selected)
   {
      const S32 length = S32(line.text.size());
      // A range is drawn only when non-empty and ending at most one past the line; e.g. a
      // 10-character line with range 3 to 11 is clamped to 3 to 10.
      if (mHighlightStart < 0)
         dglDrawRectFill(RectI(offset.x + TextX - 2, offset.y - 3, mCellSize.x + 4, mCellSize.y + 6),
                         mProfile->mFillColorHL);
      else if (mHighlightStart < mHighlightEnd && mHighlightEnd <= length + 1)
      {
         // Measured within the line: the end may name the place past its
         // last character.
         const U32 start = U32(std::min(mHighlightStart, length));
         const U32 end = U32(std::min(mHighlightEnd, length));
         const S32 before = S32(font->getStrNWidth(line.text.c_str(), start));
         const S32 width = S32(font->getStrNWidth(line.text.c_str() + start, end - start));
         dglDrawRectFill(RectI(offset.x + TextX + before, offset.y - 3, width + 2, mCellSize.y + 6),
                         mProfile->mFillColorHL);
      }
   }

   dglSetBitmapModulation(line.breakpoint ? mProfile->fontColorHL().toColorF()
                                          : mProfile->fontColor().toColorF());
   dglDrawText(font, Point2I(offset.x + TextX, offset.y), line.text.c_str(), colours);
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(DbgFileView, setCurrentLine, void, 4, 4,
              "(int line, bool selected)Set the current highlighted line.")
{
   object->setCurrentLine(std::atoi(argv[2]), Platform::stringToBool(argv[3]));
}

ConsoleMethod(
    DbgFileView, getCurrentLine, const char*, 2, 2,
    "()Get the currently executing file and line, if any.\n\n"
    "@returns A string containing the file, a tab, and then the line number. Use getField() with this.")
{
   // Sized to the file name: a deep path is answered whole.
   const char* file = object->getCurrentFile();
   // Sixteen extra bytes hold the tab, the signed line number and terminator; e.g. "a.cs\t12".
   // With no execution point the answer is the empty file and -1.
   const U32 size = U32(std::strlen(file)) + 16;
   char* buffer = Con::getReturnBuffer(size);
   dSprintf(buffer, size, "%s\t%d", file, object->getCurrentLine());
   return buffer;
}

ConsoleMethod(DbgFileView, open, bool, 3, 3,
              "(string filename)Open a file for viewing.\n\n@note This loads the file from the local system.")
{
   return object->open(argv[2]);
}

ConsoleMethod(DbgFileView, clearBreakPositions, void, 2, 2, "()Clear all break points in the current file.")
{
   object->clearBreakPositions();
}

ConsoleMethod(DbgFileView, setBreakPosition, void, 3, 3,
              "(int line)Marks the line as one a breakpoint can be set on (the debugger reports such lines).")
{
   // Non-numeric text becomes 0, which names no line, so nothing changes.
   object->setBreakPosition(std::atoi(argv[2]));
}

ConsoleMethod(DbgFileView, setBreak, void, 3, 3, "(int line)Set a breakpoint at the specified line.")
{
   object->setBreakPointStatus(std::atoi(argv[2]), true);
}

ConsoleMethod(DbgFileView, removeBreak, void, 3, 3, "(int line)Remove a breakpoint from the specified line.")
{
   object->setBreakPointStatus(std::atoi(argv[2]), false);
}

ConsoleMethod(
    DbgFileView, findString, bool, 3, 3,
    "(string findThis)Find the specified string in the currently viewed file and scroll it into view.")
{
   return object->findString(argv[2]);
}

// Script callbacks made here, for the scripting reference.
ConsoleFunctionCallbackDoc(DbgSetCursorWatch, "%expression",
                           "Before the debugger's file view draws, when the word under the mouse on the "
                           "current line changes: the word, or \"\" when there is none.");
ConsoleCallbackDoc(
    DbgFileView, onSetBreakPoint, "%this, %line", "the control",
    "When the margin of a line without a breakpoint where one can go is clicked; %line counts from 1.");
ConsoleCallbackDoc(DbgFileView, onRemoveBreakPoint, "%this, %line", "the control",
                   "When the margin of a line with a breakpoint is clicked.");
ConsoleCallbackDoc(DbgFileView, onSetWatch, "%this, %expression", "the control",
                   "When a word of the current line is double-clicked.");
