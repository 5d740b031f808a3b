/*
 * Turns key presses on the markup text into edits of its UTF-16 buffer, a moving cursor and a
 * selection, and draws a blinking cursor over the inherited layout. Edits go through insertChars
 * and deleteChars, and both mark the layout dirty. Cursor keys call reflow first when it is dirty,
 * because they walk the laid-out lines to find the cursor's line. Each change to the text then
 * runs Command through execCommand. Vertical moves keep a remembered x (mVertMoveAnchor), and
 * horizontal moves, typing and clamped moves drop it.
 */
#include "gui/controls/guiMLTextEditCtrl.h"

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "console/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiTextCtrl.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformBrowser.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "console/consoleDoc.h"

#include <cstring>

ImplementConsoleClass(GuiMLTextEditCtrl);
ConsoleClassDoc(GuiMLTextEditCtrl,
                "An editable version of formatted text with a text cursor, selection, clipboard and line "
                "breaks; Command runs after each change. Links do not react in it.");

namespace
{
// Key code of a lower-case letter, relying on KEY_A to KEY_Z being consecutive: letterKey('c') is
// KEY_A + 2.
constexpr U8 letterKey(char letter)
{
   return U8(KEY_A + (letter - 'a'));
}

bool isEmpty(const char* text)
{
   return !text || !text[0];
}
} // namespace

GuiMLTextEditCtrl::GuiMLTextEditCtrl() : mEscapeCommand(gStringTable->insert(""))
{
   // No anchor for up and down moves exists until the first vertical move measures one.
   mIsEditCtrl = true;
   mActive = true;
   mVertMoveAnchorValid = false;
}

void GuiMLTextEditCtrl::initPersistFields()
{
   addField("escapeCommand", TypeString, Offset(mEscapeCommand, GuiMLTextEditCtrl), 1, nullptr,
            "Script evaluated when Escape is pressed in the control; empty for none.");
}

void GuiMLTextEditCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
}

bool GuiMLTextEditCtrl::pointInControl(const Point2I& parentPoint)
{
   // Inside a scroll control the whole window edits, below the text too.
   if (dynamic_cast<GuiScrollCtrl*>(getParent())) return true;
   return GuiControl::pointInControl(parentPoint);
}

// ---------------------------------------------------------------------------
// Editing

void GuiMLTextEditCtrl::playDeniedSound()
{
   // Plays only when a deniedSound profile is set; a new source is created from it each time.
   if (mDeniedSound) alxPlay(alxCreateSourceFromProfile(mDeniedSound));
}

void GuiMLTextEditCtrl::insertChars(const char* text, U32 byteCount, U32 position)
{
   if (!text) return;
   // allowed can reach zero or below when the buffer is already full; S64 keeps mMaxBufferSize -
   // used from wrapping.
   S64 allowed = byteCount;
   if (mMaxBufferSize > 0)
   {
      // used counts the present UTF-16 units plus one for the terminator and is compared with the
      // incoming byte count. With maxChars 10 and 7 units present, used is 8, so at most 2 bytes
      // of a 5-byte text get in. A maxChars of 0 or less sets no limit.
      const S64 used = S64(mTextBuffer.length()) + 1;
      if (used + byteCount > mMaxBufferSize) allowed = mMaxBufferSize - used;
   }
   // Only whole characters go in.
   const U32 bytes = allowed > 0 ? GuiTextCtrl::wholeCharacterPrefix(text, U32(allowed)) : 0;
   // Nothing fits, or the text was empty: a non-empty refusal plays the denied sound and the
   // buffer stays unchanged.
   if (bytes == 0)
   {
      if (byteCount > 0) playDeniedSound();
      return;
   }
   // A terminated copy of the accepted prefix, since the UTF16Buffer is built from the pointer
   // alone, with no count.
   Vector<UTF8> copy;
   copy.setSize(bytes + 1);
   std::memcpy(copy.address(), text, bytes);
   copy[bytes] = 0;
   const UTF16Buffer piece(copy.address());
   // A position at or past the end appends, so an insertion beyond the text lands at its end.
   if (position >= mTextBuffer.length())
      mTextBuffer.append(piece);
   else
      mTextBuffer.insert(position, piece);
   // The cursor counts units, not the bytes handed in.
   if (mCursorPosition >= position) mCursorPosition += piece.length();
   mDirty = true;
}

void GuiMLTextEditCtrl::deleteChars(U32 start, U32 end)
{
   const U32 length = mTextBuffer.length();
   // end is clamped to the length, and an empty or reversed span does nothing, so callers may pass
   // one past the end.
   end = getMin(end, length);
   if (start >= end) return;
   mTextBuffer.cut(start, end - start);
   mDirty = true;
   // A cursor inside the removed span (after start, up to end) goes to start; the clamp after it
   // keeps any cursor within the shorter text.
   if (mCursorPosition > start && mCursorPosition <= end) mCursorPosition = start;
   mCursorPosition = getMin(mCursorPosition, mTextBuffer.length());
}

void GuiMLTextEditCtrl::execCommand()
{
   // With no Command nothing runs; $ThisControl is set just before evaluating, so the script can
   // name this control.
   if (isEmpty(mConsoleCommand)) return;
   char id[16];
   dSprintf(id, sizeof(id), "%d", S32(getId()));
   Con::setVariable("$ThisControl", id);
   Con::evaluate(mConsoleCommand);
}

void GuiMLTextEditCtrl::selectAll()
{
   const U32 length = mTextBuffer.length();
   // An empty text leaves no active selection, but the cursor still goes to the end (0).
   mSelectionActive = length > 0;
   mSelectionStart = 0;
   mSelectionEnd = length;
   mCursorPosition = length;
}

void GuiMLTextEditCtrl::replaceSelection()
{
   // Clearing the flag before deleting means Command already runs with no selection; the cursor
   // goes to the old start only after the script has run.
   mSelectionActive = false;
   const U32 start = mSelectionStart;
   deleteChars(mSelectionStart, mSelectionEnd);
   execCommand();
   mCursorPosition = start;
}

// ---------------------------------------------------------------------------
// Cursor keys

void GuiMLTextEditCtrl::moveCursor(U8 keyCode)
{
   mSelectionActive = false;
   // The lines are walked below, so any pending layout is done first. With no lines at all the key
   // is ignored, though the selection is still dropped.
   if (mDirty) reflow();
   if (!mLineList) return;
   const U32 length = mTextBuffer.length();

   Line* line = mLineList;
   // Takes the first line whose end reaches the cursor, or the last line when none does; a cursor
   // exactly at a line's end belongs to that line, not the next.
   for (Line* walk = mLineList; walk; walk = walk->next)
   {
      line = walk;
      if (walk->textStart + walk->len >= mCursorPosition) break;
   }

   switch (keyCode)
   {
   case KEY_HOME:
      // Home goes to the first run's start when the line has runs, which need not equal the line's
      // textStart.
      mCursorPosition = line->atomList ? line->atomList->textStart : line->textStart;
      mVertMoveAnchorValid = false;
      requestRedraw();
      break;
   case KEY_END:
      mCursorPosition = line->textStart + line->len;
      mVertMoveAnchorValid = false;
      requestRedraw();
      break;
   case KEY_LEFT:
      if (mCursorPosition > 0)
      {
         mCursorPosition--;
         mVertMoveAnchorValid = false;
         requestRedraw();
      }
      break;
   case KEY_RIGHT:
      if (mCursorPosition < length)
      {
         mCursorPosition++;
         mVertMoveAnchorValid = false;
         requestRedraw();
      }
      break;
   case KEY_UP:
   case KEY_DOWN:
   {
      // Up on the first line and Down on the last return at once, with no move and no scroll.
      if (keyCode == KEY_UP && line == mLineList) return;
      if (keyCode == KEY_DOWN && !line->next) return;
      // The x is measured only on the first of a series of up or down presses and kept for the
      // rest; other keys and typing reset it.
      if (!mVertMoveAnchorValid)
      {
         S32 x, top, height;
         getCursorGeometry(x, top, height);
         mVertMoveAnchor = U32(x);
         mVertMoveAnchorValid = true;
      }
      // Probes one pixel above the line's top or one below its bottom, at the anchored x. For
      // example, a line at y 20 with height 14 probes y 19 going up and y 35 going down.
      const S32 y = keyCode == KEY_UP ? line->y - 1 : line->y + line->height + 1;
      const S32 position = getTextPosition(Point2I(S32(mVertMoveAnchor), y));
      const bool clamped = setCursorPosition(position);
      // A position that had to be clamped drops the anchor, so the next vertical move measures x
      // afresh.
      if (clamped) mVertMoveAnchorValid = false;
      break;
   }
   default:
      // Other keys leave the cursor where it is and skip the scroll.
      return;
   }
   ensureCursorOnScreen();
}

void GuiMLTextEditCtrl::shiftSelect(U8 keyCode)
{
   // The old cursor and selection are saved first because moveCursor clears the selection.
   const U32 oldCursor = mCursorPosition;
   const bool hadSelection = mSelectionActive;
   const U32 oldStart = mSelectionStart, oldEnd = mSelectionEnd;
   moveCursor(keyCode);
   const U32 cursor = mCursorPosition;
   mSelectionActive = true;
   // With no earlier selection, the span runs between the old and new cursor. Otherwise the end
   // the cursor sat on moves and the other end stays put. For example, span [3, 8] with the cursor
   // on 3 and Right gives [4, 8]. Reaching the fixed end leaves no selection, and crossing it
   // swaps the roles of the two ends.
   if (!hadSelection)
   {
      mSelectionStart = getMin(oldCursor, cursor);
      mSelectionEnd = getMax(oldCursor, cursor);
   }
   else if (oldCursor == oldStart)
   {
      if (cursor == oldEnd)
         mSelectionActive = false;
      else if (cursor > oldEnd)
      {
         mSelectionStart = oldEnd;
         mSelectionEnd = cursor;
      }
      else
      {
         mSelectionStart = cursor;
         mSelectionEnd = oldEnd;
      }
   }
   else
   {
      if (cursor == oldStart)
         mSelectionActive = false;
      else if (cursor < oldStart)
      {
         mSelectionStart = cursor;
         mSelectionEnd = oldStart;
      }
      else
      {
         mSelectionStart = oldStart;
         mSelectionEnd = cursor;
      }
   }
}

// ---------------------------------------------------------------------------
// Keys

bool GuiMLTextEditCtrl::onKeyDown(const GuiEvent& event)
{
   // Redraws on every key, whether it is handled or not.
   requestRedraw();
   const bool ctrl = (event.modifier & ModifierCtrl) != 0;
   const bool shift = (event.modifier & ModifierShift) != 0;
   const U32 length = mTextBuffer.length();

   // Ctrl combinations other than these four fall through, so Ctrl with a cursor key moves like
   // the plain key and a Ctrl key carrying a character still types it.
   if (ctrl)
   {
      switch (event.keyCode)
      {
      case letterKey('a'):
         // Unlike selectAll, this marks the selection active even when the text is empty.
         mSelectionActive = true;
         mSelectionStart = 0;
         mSelectionEnd = length;
         mCursorPosition = length;
         return true;
      case letterKey('c'):
         if (mSelectionActive)
         {
            copyToClipboard(mSelectionStart, mSelectionEnd);
            // Copying also puts the cursor at the selection's end and leaves the selection in
            // place.
            mCursorPosition = mSelectionEnd;
         }
         return true;
      case letterKey('x'):
         if (mSelectionActive)
         {
            copyToClipboard(mSelectionStart, mSelectionEnd);
            // replaceSelection runs Command once for the cut.
            replaceSelection();
         }
         return true;
      case letterKey('v'):
      {
         const char* clipboard = Platform::getClipboard();
         if (isEmpty(clipboard)) return true;
         // The clipboard text may change while commands run.
         Vector<UTF8> text;
         const U32 bytes = U32(std::strlen(clipboard));
         text.setSize(bytes + 1);
         std::memcpy(text.address(), clipboard, bytes + 1);
         // Pasting over a selection runs Command twice: once in replaceSelection and once after
         // the insertion. insertChars leaves out whatever exceeds maxChars.
         if (mSelectionActive) replaceSelection();
         insertChars(text.address(), bytes, mCursorPosition);
         execCommand();
         return true;
      }
      default:
         break;
      }
   }

   // Shift with a cursor key extends the selection; Shift+Tab goes to the base class, like plain
   // Tab.
   if (shift)
   {
      switch (event.keyCode)
      {
      case KEY_TAB:
         return Parent::onKeyDown(event);
      case KEY_END:
      case KEY_HOME:
      case KEY_LEFT:
      case KEY_UP:
      case KEY_RIGHT:
      case KEY_DOWN:
         shiftSelect(event.keyCode);
         return true;
      default:
         break;
      }
   }

   switch (event.keyCode)
   {
   case KEY_BACKSPACE:
   case KEY_DELETE:
      if (mSelectionActive)
      {
         replaceSelection();
         return true;
      }
      // Without a selection, Backspace removes the unit before the cursor and Delete the one after
      // it. At the matching end of the text nothing changes and Command does not run.
      if (event.keyCode == KEY_BACKSPACE && mCursorPosition > 0)
         deleteChars(mCursorPosition - 1, mCursorPosition);
      else if (event.keyCode == KEY_DELETE && mCursorPosition < length)
         deleteChars(mCursorPosition, mCursorPosition + 1);
      else
         return true;
      execCommand();
      requestRedraw();
      return true;
   case KEY_TAB:
      return Parent::onKeyDown(event);
   case KEY_RETURN:
      if (mSelectionActive) replaceSelection();
      insertChars("\n", 1, mCursorPosition);
      execCommand();
      return true;
   case KEY_ESCAPE:
      if (!isEmpty(mEscapeCommand))
      {
         // escapeCommand is evaluated as it stands, without setting $ThisControl; with none set,
         // Escape goes to the base class.
         Con::evaluate(mEscapeCommand);
         return true;
      }
      return Parent::onKeyDown(event);
   case KEY_END:
   case KEY_HOME:
   case KEY_LEFT:
   case KEY_UP:
   case KEY_RIGHT:
   case KEY_DOWN:
      moveCursor(event.keyCode);
      return true;
   default:
      break;
   }

   // Keys that carry no character go to the base class.
   if (event.ascii == 0) return Parent::onKeyDown(event);
   // The character itself, not its low byte; a lone surrogate half has no
   // text of its own.
   const UTF16 unit = event.ascii;
   if (unit >= 0xD800 && unit < 0xE000) return true;
   UTF8 encoded[4];
   U32 bytes;
   // Encodes the unit as UTF-8 by its range: below 0x80 one byte, below 0x800 two, otherwise
   // three. For example, 0xE9 gives 0xC3 0xA9 (0xC0 | 3, then 0x80 | 0x29). encoded has room for
   // three bytes and the terminator.
   if (unit < 0x80)
   {
      encoded[0] = UTF8(unit);
      bytes = 1;
   }
   else if (unit < 0x800)
   {
      encoded[0] = UTF8(0xC0 | (unit >> 6));
      encoded[1] = UTF8(0x80 | (unit & 0x3F));
      bytes = 2;
   }
   else
   {
      encoded[0] = UTF8(0xE0 | (unit >> 12));
      encoded[1] = UTF8(0x80 | ((unit >> 6) & 0x3F));
      encoded[2] = UTF8(0x80 | (unit & 0x3F));
      bytes = 3;
   }
   encoded[bytes] = 0;
   if (mSelectionActive) replaceSelection();
   insertChars(encoded, bytes, mCursorPosition);
   execCommand();
   // Typing resets the vertical anchor.
   mVertMoveAnchorValid = false;
   return true;
}

// ---------------------------------------------------------------------------
// Drawing

void GuiMLTextEditCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   mNumFrames++;
   const U32 now = Platform::getVirtualTimeMs();
   // The cursor flips when more than BlinkInterval ms and more than three frames have passed since
   // the last flip. The unsigned subtraction keeps the test correct across a wrap of the
   // millisecond clock.
   if (now - mTimeLastCursorFlipped > BlinkInterval && mNumFrames > 3)
   {
      mCursorOn = !mCursorOn;
      mTimeLastCursorFlipped = now;
      mNumFrames = 0;
      requestRedraw();
   }
   // Only the focused control draws its cursor: a vertical line at the cursor's x from top to top
   // + height, moved by offset to screen position.
   if (isFirstResponder() && mCursorOn && mProfile)
   {
      S32 x, top, height;
      getCursorGeometry(x, top, height);
      dglDrawLineXY(offset.x + x, offset.y + top, offset.x + x, offset.y + top + height,
                    mProfile->mCursorColor);
   }
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(GuiMLTextEditCtrl, selectAll, void, 2, 2, "selectAll()")
{
   // Console form of selectAll; it takes no arguments beyond the object.
   object->selectAll();
}
