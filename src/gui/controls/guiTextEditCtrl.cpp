/*
 * Implements a one-line text editor whose edit text lives as UTF-16 units in mTextBuffer, kept
 * apart from the parent's displayed mText. Key presses go through onKeyDown, which saves the
 * one-slot undo state before each edit, changes the buffer, cursor and selection, then runs
 * Command and writes the text to Variable through execConsoleCallback. Mouse down, drag and up
 * move the cursor and selection under a mouse lock, and onPreRender blinks the cursor and scrolls
 * a drag past an edge. Drawing goes onRender, drawText, placeText, then unitsWidth and drawUnits.
 * smAwakeCount is shared by all instances to switch the input method on and off, and any script
 * run may delete the control, so later steps check a SimObjectPtr first.
 */
#include "gui/controls/guiTextEditCtrl.h"

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTypes.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformBrowser.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "platform/platformWindow.h"
#include "console/consoleDoc.h"

#include <cstring>

ImplementConsoleClass(GuiTextEditCtrl);
ConsoleClassDoc(GuiTextEditCtrl,
                "A one-line text editor with selection, clipboard, undo, a history of entered lines and "
                "password masking. Command runs on each change, AltCommand on Return, escapeCommand on "
                "Escape and validate when it loses the keyboard focus.");

// Shared by every edit control. onWake raises it and onSleep lowers it, so only the first control
// to wake and the last to sleep touch the input method.
S32 GuiTextEditCtrl::smAwakeCount = 0;

namespace
{
// A null pointer and "" both count as empty, so unset command fields are skipped the same way as
// blank ones.
bool isEmpty(const char* text)
{
   return !text || !text[0];
}

// constexpr so it can serve as a case label. It offsets from KEY_A, so 'c' gives KEY_A + 2.
constexpr U8 letterKey(char letter)
{
   return U8(KEY_A + (letter - 'a'));
}

// The array is zero-terminated so the buffer takes exactly one unit. Character input passes only
// units of 32 or more, so the result is never empty.
UTF16Buffer oneUnit(UTF16 unit)
{
   const UTF16 text[2] = {unit, 0};
   return UTF16Buffer(text);
}
} // namespace

// mHistoryLast -1 means no stored lines. mTextOffsetReset starts true so the first placeText of a
// too-wide text puts it at the margin.
GuiTextEditCtrl::GuiTextEditCtrl()
    : mValidateCommand(gStringTable->insert("")), mEscapeCommand(gStringTable->insert("")), mHistorySize(0),
      mPasswordText(false), mTabComplete(false), mDeniedSound(nullptr), mSinkAllKeyEvents(false),
      mPasswordMask(gStringTable->insert("*")), mFocusBorder(false), mUndoBlockStart(0), mUndoBlockEnd(0),
      mUndoCursorPos(0), mBlockStart(0), mBlockEnd(0), mCursorPos(0), mMouseDragStart(0), mTextOffset(0),
      mTextOffsetReset(true), mCursorOn(false), mTimeLastCursorFlipped(0), mNumFramesElapsed(0),
      mInsertOn(true), mDragHit(false), mScrollDir(0), mHistoryCapacity(0), mHistoryLast(-1),
      mHistoryIndex(0), mHistoryDirty(false)
{
   // Without this, onKeyDown and onMouseDown ignore all input.
   mActive = true;
   // The cast yields null when no such object exists or it is not an AudioProfile, and
   // playDeniedSound then stays silent.
   mDeniedSound = dynamic_cast<AudioProfile*>(Sim::findObject("InputDeniedSound"));
}

GuiTextEditCtrl::~GuiTextEditCtrl()
{
   // Each line was made with new[] in updateHistory, and the control owns it until here or until
   // it is dropped as the oldest line.
   for (UTF8* line : mHistoryLines)
      delete[] line;
}

void GuiTextEditCtrl::initPersistFields()
{
   addField("validate", TypeString, Offset(mValidateCommand, GuiTextEditCtrl), 1, nullptr,
            "Script evaluated when the control loses the keyboard focus, to check or correct the text; empty "
            "for none.");
   addField("escapeCommand", TypeString, Offset(mEscapeCommand, GuiTextEditCtrl), 1, nullptr,
            "Script evaluated when Escape is pressed; empty for none.");
   addField("historySize", TypeS32, Offset(mHistorySize, GuiTextEditCtrl), 1, nullptr,
            "Number of entered lines kept for the Up and Down keys; 0 keeps none. Fixed when the control is "
            "created.");
   addField("password", TypeBool, Offset(mPasswordText, GuiTextEditCtrl), 1, nullptr,
            "Show each character as passwordMask; the text is kept out of the history and cannot be copied "
            "or cut.");
   addField("tabComplete", TypeBool, Offset(mTabComplete, GuiTextEditCtrl), 1, nullptr,
            "Tab calls the script method onTabComplete instead of moving the keyboard focus.");
   addField("deniedSound", TypeAudioProfilePtr, Offset(mDeniedSound, GuiTextEditCtrl), 1, nullptr,
            "AudioProfile played when a key is refused (text full, or a non-digit with numbersOnly); "
            "InputDeniedSound when it exists, empty for silence.");
   addField("sinkAllKeyEvents", TypeBool, Offset(mSinkAllKeyEvents, GuiTextEditCtrl), 1, nullptr,
            "Keep every key, even ones the editor does not use, from reaching the controls and key bindings "
            "behind it.");
   addField("passwordMask", TypeString, Offset(mPasswordMask, GuiTextEditCtrl), 1, nullptr,
            "Text shown in place of each character when password is on.");
   addField("focusBorder", TypeBool, Offset(mFocusBorder, GuiTextEditCtrl), 1, nullptr,
            "Draw a frame in the profile's borderColorHL while the control has the keyboard focus.");
}

// ---------------------------------------------------------------------------
// Lifecycle

bool GuiTextEditCtrl::onAdd()
{
   if (!Parent::onAdd()) return false;
   // The number of lines is fixed from here on; lines are made as they are
   // stored.
   mHistoryCapacity = mHistorySize > 0 ? mHistorySize : 0;
   // Seeds the edit buffer from the displayed text so both start out equal.
   mTextBuffer.set(mText);
   return true;
}

void GuiTextEditCtrl::inspectPostApply()
{
   // The displayed text stays what was last set, whatever "text" now holds.
   GuiControl::inspectPostApply();
   // Copies mText back into the edit buffer and puts the cursor at its end.
   setText(mText);
}

bool GuiTextEditCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // Post-increment: only the step from 0 to 1 enables. For two controls waking, the first enables
   // and the second only counts.
   if (smAwakeCount++ == 0) Platform::enableIME();
   return true;
}

void GuiTextEditCtrl::onSleep()
{
   // A control not counted as awake leaves the count alone. The one that brings it to 0 turns the
   // input method off.
   if (mAwake && --smAwakeCount == 0) Platform::disableIME();
   Parent::onSleep();
}

void GuiTextEditCtrl::setFirstResponder()
{
   // The old holder's validate may delete this control.
   GuiChainHold hold(this);
   Parent::setFirstResponder();
   // Focus may not end up here, and the hold reports whether this control still exists before it
   // is touched.
   if (!hold.isGone() && isFirstResponder()) Platform::enableIME();
}

void GuiTextEditCtrl::onLoseFirstResponder()
{
   Parent::onLoseFirstResponder();
   // The order here is input method off, then the text into the history, then validate. Validate
   // comes last because its script may delete the control.
   Platform::disableIME();
   // moveIndex true puts the browse position just past the newest line, so the next Up starts from
   // it.
   updateHistory(true);
   SimObjectPtr<GuiTextEditCtrl> self = this;
   forceValidateText();
   // Redraws only if validate left the control alive.
   if (!self.isNull()) requestRedraw();
}

void GuiTextEditCtrl::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   Parent::parentResized(oldParentExtent, newParentExtent);
   // The next placeText of a text wider than the control restarts it at the left margin.
   mTextOffsetReset = true;
}

// ---------------------------------------------------------------------------
// Text

void GuiTextEditCtrl::setText(const char* text)
{
   // An empty or null text clears the edit buffer but leaves the displayed mText as it was. For
   // example, setText("") empties the editor while getText still returns the old label.
   if (!isEmpty(text)) Parent::setText(text);
   mTextBuffer.set(text ? text : "");
   mCursorPos = S32(mTextBuffer.length());
}

void GuiTextEditCtrl::setScriptValue(const char* value)
{
   mTextBuffer.set(value ? value : "");
   const S32 length = S32(mTextBuffer.length());
   // For "abc" the cursor lands at 2, and for an empty text at 0.
   mCursorPos = length > 0 ? length - 1 : 0;
}

const char* GuiTextEditCtrl::getScriptValue()
{
   // The return buffer is reused by later console calls, so the text is copied into the string
   // table before it is handed to the script.
   return gStringTable->insert(getTextUTF8(), true);
}

const char* GuiTextEditCtrl::getTextUTF8()
{
   // A unit never needs more than three bytes.
   const U32 size = 3 * mTextBuffer.length() + 4;
   char* buffer = Con::getReturnBuffer(size);
   mTextBuffer.getCopyUTF8(buffer, size);
   return buffer;
}

void GuiTextEditCtrl::copyUTF8(U32 start, U32 count, Vector<UTF8>& out) const
{
   const UTF16Buffer part = mTextBuffer.substring(start, count);
   // Same sizing rule as getTextUTF8, applied to the substring alone.
   out.setSize(3 * part.length() + 4);
   part.getCopyUTF8(out.address(), out.size());
}

void GuiTextEditCtrl::setCursorPos(S32 position)
{
   const S32 length = S32(mTextBuffer.length());
   // Clamped to [0, length]. On a 5-unit text, -4 becomes 0 and 99 becomes 5.
   if (position < 0) position = 0;
   if (position > length) position = length;
   if (position == mCursorPos) return;
   mCursorPos = position;
   requestRedraw();
}

void GuiTextEditCtrl::selectAllText()
{
   mBlockStart = 0;
   // The cursor stays where it is; only the block spans the text.
   mBlockEnd = S32(mTextBuffer.length());
   requestRedraw();
}

void GuiTextEditCtrl::forceValidateText()
{
   // The script sees this control as $ThisControl.
   if (!isEmpty(mValidateCommand)) runCommand(mValidateCommand);
}

void GuiTextEditCtrl::addAutoCompleteEntry(const char* text)
{
   if (isEmpty(text)) return;
   InternedString entry = gStringTable->insert(text, true);
   // Equal strings intern to one pointer, so contains finds an entry that is already stored.
   if (!mAutoCompleteList.contains(entry)) mAutoCompleteList.push_back(entry);
}

const char* GuiTextEditCtrl::getHistoryLine(S32 index) const
{
   // Valid indexes run from 0 to mHistoryLast. Anything else, including every index when no line
   // is stored, gives nullptr.
   if (index < 0 || index > mHistoryLast) return nullptr;
   return mHistoryLines[U32(index)];
}

void GuiTextEditCtrl::runCommand(const char* command)
{
   char id[16];
   // 16 bytes hold any S32 in decimal, sign included.
   dSprintf(id, sizeof(id), "%d", S32(getId()));
   // A global, so each command sees the id of the control that ran it last.
   Con::setVariable("$ThisControl", id);
   Con::evaluate(command);
}

void GuiTextEditCtrl::execConsoleCallback()
{
   // The command may delete this control.
   SimObjectPtr<GuiTextEditCtrl> self = this;
   // Command runs first. If it deleted the control, Variable is not written.
   if (!isEmpty(mConsoleCommand)) runCommand(mConsoleCommand);
   if (self.isNull() || isEmpty(mConsoleVariable)) return;
   Vector<UTF8> text;
   copyUTF8(0, mTextBuffer.length(), text);
   setVariable(text.address());
}

void GuiTextEditCtrl::playDeniedSound()
{
   if (mDeniedSound) alxPlay(alxCreateSourceFromProfile(mDeniedSound));
}

void GuiTextEditCtrl::saveUndoState()
{
   // There is only one slot, so each save overwrites the last and undo goes back one step only.
   mUndoText.setFrom(mTextBuffer);
   mUndoBlockStart = mBlockStart;
   mUndoBlockEnd = mBlockEnd;
   mUndoCursorPos = mCursorPos;
}

void GuiTextEditCtrl::deleteSelection()
{
   // mBlockEnd 0 means no selection. A block [2, 5) cuts 3 units and leaves the cursor at 2.
   if (mBlockEnd <= 0) return;
   mTextBuffer.cut(U32(mBlockStart), U32(mBlockEnd - mBlockStart));
   mCursorPos = mBlockStart;
   clearSelection();
}

void GuiTextEditCtrl::updateHistory(bool moveIndex)
{
   // A password never goes into the history: Up would bring it back.
   if (mHistoryCapacity <= 0 || mPasswordText) return;

   Vector<UTF8> text;
   copyUTF8(0, mTextBuffer.length(), text);
   // Cut at a whole character of at most 255 bytes. A 300-byte ASCII line is stored as its first
   // 255 bytes.
   const U32 length = wholeCharacterPrefix(text.address(), MaxHistoryLineLength);
   text[length] = 0;

   // A line equal to the newest stored one is not stored again, so repeated entries do not fill
   // the history.
   if (mHistoryLast < 0 || std::strcmp(text.address(), mHistoryLines[U32(mHistoryLast)]) != 0)
   {
      // When full, the oldest line is freed and removed and mHistoryLast stays at capacity - 1.
      // With capacity 3 holding a, b, c, storing d leaves b, c, d.
      if (mHistoryLast == mHistoryCapacity - 1)
      {
         delete[] mHistoryLines[0];
         mHistoryLines.erase(0);
      }
      else
         mHistoryLast++;
      // The stored line is its own copy, freed in the destructor or when it is dropped as the
      // oldest.
      UTF8* line = new UTF8[length + 1];
      std::memcpy(line, text.address(), length + 1);
      mHistoryLines.push_back(line);
   }
   if (moveIndex) mHistoryIndex = mHistoryLast + 1;
}

void GuiTextEditCtrl::paste()
{
   const char* clipboard = Platform::getClipboard();
   const U32 size = U32(std::strlen(clipboard)) + 1;
   Vector<UTF8> clean;
   clean.setSize(size);
   // If nothing is left after stripping, the method returns before saving undo, so the text and
   // selection stay as they were.
   if (StripMLControlChars(clipboard, clean.address(), size) == 0) return;
   UTF16Buffer pasted(clean.address());

   // Undo is saved before the selection is removed, so Ctrl+Z brings the selected text back.
   saveUndoState();
   deleteSelection();
   // Room counts units. With maxLength 10 and 7 units, room is 3, and a 5-unit paste keeps only
   // its first 3. With no room the selection is still gone.
   const S32 room = mMaxStrLen - S32(mTextBuffer.length());
   if (room <= 0) return;
   if (U32(room) < pasted.length()) pasted = pasted.substring(0, U32(room));
   // At or past the end the units are appended, otherwise they are inserted at the cursor.
   if (mCursorPos >= S32(mTextBuffer.length()))
      mTextBuffer.append(pasted);
   else
      mTextBuffer.insert(U32(mCursorPos), pasted);
   mCursorPos += S32(pasted.length());
}

// ---------------------------------------------------------------------------
// Keys

bool GuiTextEditCtrl::onKeyDown(const GuiEvent& event)
{
   if (!mActive) return false;
   requestRedraw();
   // This is the length before any edit. The character path rereads it after deleteSelection.
   const S32 length = S32(mTextBuffer.length());

   // Handled before the modifier checks, so Backspace works with any modifier held. Undo is saved
   // even when there is nothing to delete.
   if (event.keyCode == KEY_BACKSPACE)
   {
      saveUndoState();
      bool deleted = false;
      if (mBlockEnd > 0)
      {
         deleteSelection();
         deleted = true;
      }
      else if (mCursorPos > 0)
      {
         mTextBuffer.cut(U32(mCursorPos - 1), 1);
         mCursorPos--;
         deleted = true;
      }
      if (deleted)
      {
         // Marks the text as changed so the next Up or Down first stores it in the history.
         mHistoryDirty = true;
         execConsoleCallback();
      }
      return true;
   }

   // Shift keys not handled here fall through to character input, so Shift plus a letter types a
   // capital.
   if (event.modifier & ModifierShift)
   {
      switch (event.keyCode)
      {
      case KEY_TAB:
         if (mTabComplete)
         {
            // "1" tells the script the Tab was shifted, meaning backwards.
            Con::executef(this, 2, "onTabComplete", "1");
            return true;
         }
         return Parent::onKeyDown(event);
      case KEY_END:
         // Selects from the cursor to the end, whatever selection was there. With the cursor
         // already at the end the empty block is cleared.
         mBlockStart = mCursorPos;
         mBlockEnd = length;
         if (mBlockStart == mBlockEnd) clearSelection();
         mCursorPos = length;
         return true;
      case KEY_HOME:
         // With the cursor at 0 the block end is 0, which means no selection.
         mBlockStart = 0;
         mBlockEnd = mCursorPos;
         mCursorPos = 0;
         return true;
      case KEY_LEFT:
         if (mCursorPos > 0)
         {
            // With the cursor at the block end, the end shrinks. With no block, a one-unit block
            // starts left of the cursor. Otherwise the start grows left. On "abcd" with the cursor
            // at 3, one Shift+Left gives [2, 3) and a second gives [1, 3).
            if (mBlockEnd > 0 && mCursorPos == mBlockEnd)
            {
               mBlockEnd--;
               if (mBlockEnd == mBlockStart) clearSelection();
            }
            else if (mBlockEnd == 0)
            {
               mBlockStart = mCursorPos - 1;
               mBlockEnd = mCursorPos;
            }
            else
               mBlockStart--;
            mCursorPos--;
         }
         return true;
      case KEY_RIGHT:
         if (mCursorPos < length)
         {
            // The mirror of Shift+Left. With the cursor at the block start the start shrinks, with
            // no block a one-unit block starts right of the cursor, and otherwise the end grows.
            if (mBlockEnd > 0 && mCursorPos == mBlockStart)
            {
               mBlockStart++;
               if (mBlockStart == mBlockEnd) clearSelection();
            }
            else if (mBlockEnd == 0)
            {
               mBlockStart = mCursorPos;
               mBlockEnd = mCursorPos + 1;
            }
            else
               mBlockEnd++;
            mCursorPos++;
         }
         return true;
      default:
         break;
      }
   }
   else if (event.modifier & ModifierCtrl)
   {
      // Line-editor bindings stand for plain keys.
      U8 plainKey = 0;
      switch (event.keyCode)
      {
      case letterKey('b'):
         plainKey = KEY_LEFT;
         break;
      case letterKey('e'):
         plainKey = KEY_END;
         break;
      case letterKey('f'):
         plainKey = KEY_RIGHT;
         break;
      case letterKey('n'):
         plainKey = KEY_DOWN;
         break;
      case letterKey('p'):
         plainKey = KEY_UP;
         break;
      case letterKey('d'):
         plainKey = KEY_DELETE;
         break;
      default:
         break;
      }
      if (plainKey)
      {
         GuiEvent plain = event;
         plain.modifier = 0;
         plain.keyCode = plainKey;
         return onKeyDown(plain);
      }

      switch (event.keyCode)
      {
      case letterKey('z'):
         // While the mouse is selecting, Ctrl+Z falls through and clears the text instead.
         if (!mDragHit)
         {
            // Exchanging with the undo slot makes a second undo a redo.
            UTF16Buffer text(mTextBuffer);
            mTextBuffer.setFrom(mUndoText);
            mUndoText.setFrom(text);
            const S32 blockStart = mBlockStart, blockEnd = mBlockEnd, cursor = mCursorPos;
            mBlockStart = mUndoBlockStart;
            mBlockEnd = mUndoBlockEnd;
            mCursorPos = mUndoCursorPos;
            mUndoBlockStart = blockStart;
            mUndoBlockEnd = blockEnd;
            mUndoCursorPos = cursor;
            return true;
         }
         [[fallthrough]];
      case letterKey('u'):
      case KEY_DELETE:
         // Undo is saved first, so Ctrl+Z brings the cleared text back.
         saveUndoState();
         mTextBuffer.set("");
         mCursorPos = 0;
         clearSelection();
         execConsoleCallback();
         return true;
      case letterKey('c'):
      case letterKey('x'):
         // With a password, or with nothing selected, the key is used up and nothing reaches the
         // clipboard.
         if (mPasswordText || mBlockEnd <= 0) return true;
         {
            // Undo is saved before a cut removes the selection.
            saveUndoState();
            Vector<UTF8> selection;
            copyUTF8(U32(mBlockStart), U32(mBlockEnd - mBlockStart), selection);
            Platform::setClipboard(selection.address());
            if (event.keyCode == letterKey('x')) deleteSelection();
            // Copying also drops the selection.
            clearSelection();
         }
         return true;
      case letterKey('v'):
         paste();
         // Command runs even when the clipboard gave nothing to paste.
         execConsoleCallback();
         return true;
      case letterKey('a'):
         // Selects everything and puts the cursor at the end.
         mBlockStart = 0;
         mBlockEnd = length;
         mCursorPos = length;
         return true;
      default:
         break;
      }
   }
   else
   {
      switch (event.keyCode)
      {
      case KEY_DELETE:
      {
         saveUndoState();
         bool deleted = false;
         if (mBlockEnd > 0)
         {
            deleteSelection();
            deleted = true;
         }
         else if (mCursorPos < length)
         {
            // Removes the unit at the cursor, so the cursor does not move.
            mTextBuffer.cut(U32(mCursorPos), 1);
            deleted = true;
         }
         if (deleted)
         {
            mHistoryDirty = true;
            execConsoleCallback();
         }
         return true;
      }
      case KEY_LEFT:
         // Plain moves drop any selection before moving the cursor.
         clearSelection();
         if (mCursorPos > 0) mCursorPos--;
         return true;
      case KEY_RIGHT:
         clearSelection();
         if (mCursorPos < length) mCursorPos++;
         return true;
      case KEY_HOME:
         clearSelection();
         mCursorPos = 0;
         return true;
      case KEY_END:
         clearSelection();
         mCursorPos = length;
         return true;
      case KEY_UP:
         if (mHistoryDirty)
         {
            // An edited line is stored first without moving the browse index, so Up then shows the
            // line stored before it.
            updateHistory(false);
            mHistoryDirty = false;
         }
         mHistoryIndex--;
         if (mHistoryIndex < 0)
            mHistoryIndex = 0;
         else if (mHistoryIndex <= mHistoryLast)
            setText(mHistoryLines[U32(mHistoryIndex)]);
         return true;
      case KEY_DOWN:
         if (mHistoryDirty)
         {
            updateHistory(false);
            mHistoryDirty = false;
         }
         mHistoryIndex++;
         // Past the newest line the index parks at last + 1 and the text is emptied, ready for a
         // new entry.
         if (mHistoryIndex > mHistoryLast)
         {
            mHistoryIndex = mHistoryLast + 1;
            setText("");
         }
         else
            setText(mHistoryLines[U32(mHistoryIndex)]);
         return true;
      case KEY_INSERT:
         // Off means overwrite: a typed character replaces the unit at the cursor.
         mInsertOn = !mInsertOn;
         return true;
      case KEY_RETURN:
      case KEY_NUMPADENTER:
      {
         SimObjectPtr<GuiTextEditCtrl> self = this;
         const bool returnTab = mProfile && mProfile->mReturnTab;
         // With the profile's returnTab, losing focus stores the history and runs validate, either
         // of which may delete the control.
         if (returnTab) onLoseFirstResponder();
         if (self.isNull()) return true;
         // After onLoseFirstResponder this stores nothing more, unless validate changed the text.
         updateHistory(true);
         mHistoryDirty = false;
         if (!isEmpty(mAltConsoleCommand))
         {
            if (mProfile && mProfile->mSoundButtonDown)
               alxPlay(alxCreateSourceFromProfile(mProfile->mSoundButtonDown));
            runCommand(mAltConsoleCommand);
         }
         if (returnTab && !self.isNull())
            if (GuiCanvas* canvas = findCanvas()) canvas->tabNext();
         return true;
      }
      case KEY_ESCAPE:
         // Escape is used up only when there is a command. Otherwise the parent handles it.
         if (!isEmpty(mEscapeCommand))
         {
            runCommand(mEscapeCommand);
            return true;
         }
         return Parent::onKeyDown(event);
      case KEY_TAB:
         if (mTabComplete)
         {
            Con::executef(this, 2, "onTabComplete", "0");
            return true;
         }
         return Parent::onKeyDown(event);
      default:
         break;
      }
   }

   // Character input.
   // Control characters (a shifted Return, a Ctrl+letter) have no glyph to
   // type, whatever the platform font answers for them.
   GFont* font = getFont();
   // The key's ascii value is taken as one UTF-16 unit.
   const UTF16 character = event.ascii;
   if (!font || character < 32 || character == 127 || !font->isValidChar(character))
      return mSinkAllKeyEvents ? true : Parent::onKeyDown(event);

   if (mProfile->mNumbersOnly)
   {
      bool allowed = character >= '0' && character <= '9';
      // '-' is allowed only at position 0. In insert mode it is refused if the text already starts
      // with '-'. In overwrite mode it replaces the first unit.
      if (character == '-') allowed = mCursorPos == 0 && (!mInsertOn || mTextBuffer.getChar(0) != '-');
      if (!allowed)
      {
         playDeniedSound();
         return true;
      }
   }

   // A typed character replaces the selection, and undo brings both back.
   saveUndoState();
   deleteSelection();
   const S32 textLength = S32(mTextBuffer.length());
   // Insert mode limits the length, overwrite mode the cursor position. With maxLength 5 and
   // "abcde", inserting is refused with the sound, overwriting at cursor 2 replaces 'c', and
   // overwriting at cursor 5 is refused.
   if ((mInsertOn && textLength >= mMaxStrLen) || (!mInsertOn && mCursorPos >= mMaxStrLen))
      playDeniedSound();
   else
   {
      // At the end both modes append. Overwrite elsewhere cuts one unit and inserts the new one in
      // its place.
      if (mCursorPos >= textLength)
         mTextBuffer.append(oneUnit(character));
      else if (mInsertOn)
         mTextBuffer.insert(U32(mCursorPos), oneUnit(character));
      else
      {
         mTextBuffer.cut(U32(mCursorPos), 1);
         mTextBuffer.insert(U32(mCursorPos), oneUnit(character));
      }
      mCursorPos++;
   }
   // Command runs after every typeable key, whether the unit was stored or refused.
   mHistoryDirty = true;
   execConsoleCallback();
   return true;
}

// ---------------------------------------------------------------------------
// Mouse

S32 GuiTextEditCtrl::positionAtPoint(const Point2I& screenPoint)
{
   const S32 length = S32(mTextBuffer.length());
   const Point2I local = toLocalPoint(screenPoint);
   // Left of the control gives 0 and right of it gives the length, so a drag past an edge reaches
   // the ends.
   if (local.x < 0) return 0;
   if (local.x >= mBounds.extent.x) return length;
   // Brings mTextOffset up to date before pixels are turned into units.
   placeText();
   const S32 target = local.x - mTextOffset;
   S32 advance = 0;
   // Returns the unit whose right edge first passes the point. With 7-pixel units and offset 3, x
   // = 12 gives target 9, and the second unit reaches 14, so the result is 1.
   for (S32 i = 0; i < length; i++)
   {
      advance += unitsWidth(U32(i), 1);
      if (advance > target) return i;
   }
   return length;
}

void GuiTextEditCtrl::onMouseDown(const GuiEvent& event)
{
   if (!mActive) return;
   mDragHit = false;
   // A double click selects everything, and the cursor is still placed under the mouse.
   if (event.mouseClickCount >= 2)
      selectAllText();
   else
      clearSelection();
   mCursorPos = mMouseDragStart = positionAtPoint(event.mousePoint);
   // The lock sends drags and the release here even when the mouse leaves the control.
   mouseLock();
   setFirstResponder();
   // Set only after setFirstResponder, because handing over the focus may run the old holder's
   // validate.
   mDragHit = true;
   requestRedraw();
}

void GuiTextEditCtrl::onMouseDragged(const GuiEvent& event)
{
   if (!mDragHit) return;
   const Point2I local = toLocalPoint(event.mousePoint);
   // Outside an edge the cursor is not set here; onPreRender moves it one unit a frame in
   // mScrollDir.
   if (local.x < 0)
      mScrollDir = -1;
   else if (local.x >= mBounds.extent.x)
      mScrollDir = 1;
   else
   {
      mScrollDir = 0;
      mCursorPos = positionAtPoint(event.mousePoint);
   }
   if (mCursorPos == mMouseDragStart)
      clearSelection();
   else
   {
      // The block is rebuilt each time from the anchor set on mouse down, so dragging back across
      // it reverses the selection.
      mBlockStart = getMin(mCursorPos, mMouseDragStart);
      mBlockEnd = getMax(mCursorPos, mMouseDragStart);
   }
   requestRedraw();
}

void GuiTextEditCtrl::onMouseUp(const GuiEvent&)
{
   mDragHit = false;
   mScrollDir = 0;
   mouseUnlock();
   requestRedraw();
}

void GuiTextEditCtrl::getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent& event)
{
   visible = true;
   cursor = nullptr;
   const Point2I local = toLocalPoint(event.mousePoint);
   // Outside the control the default cursor is used.
   if (local.x < 0 || local.y < 0 || local.x >= mBounds.extent.x || local.y >= mBounds.extent.y) return;
   // The lookup is cached and repeated only while the pointer is null, for instance after the
   // cursor object is deleted.
   if (mEditCursor.isNull()) mEditCursor = dynamic_cast<GuiCursor*>(Sim::findObject("TextEditCursor"));
   cursor = mEditCursor;
}

// ---------------------------------------------------------------------------
// Frames and drawing

void GuiTextEditCtrl::onPreRender()
{
   if (isFirstResponder())
   {
      mNumFramesElapsed++;
      const U32 now = Platform::getVirtualTimeMs();
      // Needs both 500 ms of virtual time and more than 3 frames since the last flip. The unsigned
      // subtraction still works when the millisecond counter wraps.
      if (now - mTimeLastCursorFlipped > BlinkInterval && mNumFramesElapsed > 3)
      {
         mCursorOn = !mCursorOn;
         mTimeLastCursorFlipped = now;
         mNumFramesElapsed = 0;
         requestRedraw();
      }
   }

   // Selecting beyond an edge scrolls one unit a frame.
   if (mDragHit)
   {
      // Moves one unit per frame while a drag is past an edge, and stops at either end of the
      // text.
      if (mScrollDir < 0 && mCursorPos > 0)
         mCursorPos--;
      else if (mScrollDir > 0 && mCursorPos < S32(mTextBuffer.length()))
         mCursorPos++;
   }
}

GFont* GuiTextEditCtrl::getFont() const
{
   // The font the parent holds comes first, then the profile's font, then null.
   if (mFont) return mFont;
   return mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr;
}

S32 GuiTextEditCtrl::unitsWidth(U32 start, U32 count) const
{
   GFont* font = getFont();
   if (!font || !mProfile || count == 0) return 0;
   if (mPasswordText)
   {
      // In password mode every unit draws the whole mask, whatever start is. With a 6-pixel "*"
      // and spacing 1, 4 units give 4 * (6 + 1) = 28.
      const S32 maskWidth = S32(font->getStrWidth(mPasswordMask));
      const S32 maskUnits = S32(UTF16Buffer(mPasswordMask).length());
      return S32(count) * (maskWidth + maskUnits * mProfile->mFontSpacing);
   }
   const U32 length = mTextBuffer.length();
   if (start >= length) return 0;
   // The count is cut to the units left after start, so a range past the end measures only what
   // exists.
   count = getMin(count, length - start);
   return S32(font->getStrNWidth(mTextBuffer.getPtr() + start, count, false)) +
          S32(count) * mProfile->mFontSpacing;
}

S32 GuiTextEditCtrl::drawUnits(U32 start, U32 count, const Point2I& point)
{
   GFont* font = getFont();
   if (!font || count == 0) return 0;
   Vector<UTF8> text;
   if (mPasswordText)
   {
      // The mask is repeated count times and terminated. "*" with a count of 3 gives "***".
      const U32 maskLength = U32(std::strlen(mPasswordMask));
      text.setSize(count * maskLength + 1);
      for (U32 i = 0; i < count; i++)
         std::memcpy(text.address() + i * maskLength, mPasswordMask, maskLength);
      text[count * maskLength] = 0;
   }
   else
      copyUTF8(start, count, text);
   dglDrawText(font, point, text.address(), mProfile->mFontColors, U32(getMax(mProfile->mFontSpacing, 0)));
   // Returns the measured width so the caller can advance x to the next run.
   return unitsWidth(start, count);
}

void GuiTextEditCtrl::onRender(Point2I offset, const RectI&)
{
   if (!mProfile) return;
   const RectI bounds(offset, mBounds.extent);
   // Drawn in this order: fill, profile border, focus frame, then text on top.
   if (mProfile->mOpaque) dglDrawRectFill(bounds, mProfile->mFillColor);
   if (mProfile->mBorder) renderBorder(bounds, mProfile);
   const bool focused = isFirstResponder();
   if (mFocusBorder && focused) dglDrawRect(bounds, mProfile->mBorderColorHL);
   drawText(bounds, focused);
}

S32 GuiTextEditCtrl::textMargin() const
{
   // A zero profile x offset means a 3-pixel margin.
   return mProfile && mProfile->mTextOffset.x ? mProfile->mTextOffset.x : 3;
}

void GuiTextEditCtrl::placeText()
{
   if (!mProfile) return;
   const S32 width = mBounds.extent.x;
   const S32 margin = textMargin();
   const S32 textWidth = unitsWidth(0, mTextBuffer.length());
   // A text that fits is placed from the alignment. With width 100, margin 3 and a 40-pixel text,
   // right gives 57, centre 30 and left 3. Centring ignores the margin.
   if (textWidth < width - margin)
   {
      if (mProfile->mAlignment == GuiControlProfile::RightJustify)
         mTextOffset = width - margin - textWidth;
      else if (mProfile->mAlignment == GuiControlProfile::CenterJustify)
         mTextOffset = (width - textWidth) / 2;
      else
         mTextOffset = margin;
      mTextOffsetReset = false;
      return;
   }
   // A text too wide to fit keeps its scroll offset, which restarts at the margin only after a
   // resize or on first use.
   if (mTextOffsetReset)
   {
      mTextOffset = margin;
      mTextOffsetReset = false;
   }
   // A scrolled right or centred text keeps its end at the right margin.
   const bool rightOrCentre = mProfile->mAlignment == GuiControlProfile::RightJustify ||
                              mProfile->mAlignment == GuiControlProfile::CenterJustify;
   if (rightOrCentre && mTextOffset + textWidth < width - margin) mTextOffset = width - margin - textWidth;
}

void GuiTextEditCtrl::drawText(const RectI& drawRect, bool isFocused)
{
   GFont* font = getFont();
   if (!font || !mProfile) return;
   const S32 length = S32(mTextBuffer.length());
   const S32 width = drawRect.extent.x;
   const S32 margin = textMargin();
   const S32 offsetY = mProfile->mTextOffset.y;
   const S32 fontHeight = S32(font->getHeight());
   // Centres the font between the vertical paddings. Extent 20, padding 2 and a 12-pixel font give
   // top = y + 2 + (20 - 4 - 12) / 2 = y + 4.
   const S32 top = drawRect.point.y + offsetY + (drawRect.extent.y - 2 * offsetY - fontHeight) / 2;
   const S32 textWidth = unitsWidth(0, U32(length));
   placeText();

   S32 cursorX = 0;
   if (isFocused)
   {
      // A cursor outside the visible part moves the text by a quarter of
      // the width, never past the text's start or end.
      cursorX = unitsWidth(0, U32(getMax(0, getMin(mCursorPos, length))));
      const S32 screenX = mTextOffset + cursorX;
      const S32 jump = width / 4;
      if (screenX < margin)
      {
         // Scrolls right by at least a quarter of the width, but never past the margin at the
         // text's start.
         mTextOffset += getMax(jump, margin - screenX);
         if (mTextOffset > margin) mTextOffset = margin;
      }
      else if (screenX > width - margin)
      {
         // With width 100, margin 3 and cursorX 120 at offset 3, screenX is 123, so the offset
         // drops by max(25, 26) to -23, but not below 97 minus the text width.
         mTextOffset -= getMax(jump, screenX - (width - margin));
         const S32 endOffset = width - margin - textWidth;
         if (mTextOffset < endOffset) mTextOffset = endOffset;
      }
   }
   else
      clearSelection();
   // Drops a block that no longer fits the text, as after a setText or an undo that shortened it.
   if (mBlockEnd > length || mBlockStart < 0 || mBlockStart > mBlockEnd) clearSelection();

   // With no selection, both ends sit at the length, so the whole text draws in the first run.
   const S32 selStart = mBlockEnd > 0 ? mBlockStart : length;
   const S32 selEnd = mBlockEnd > 0 ? mBlockEnd : length;
   const ColorI& normal = mActive ? mProfile->fontColor() : mProfile->fontColorNA();
   S32 x = drawRect.point.x + mTextOffset;

   dglSetBitmapModulation(normal.toColorF());
   x += drawUnits(0, U32(selStart), Point2I(x, top));
   if (selEnd > selStart)
   {
      const S32 selWidth = unitsWidth(U32(selStart), U32(selEnd - selStart));
      // The highlight fills the control's full height behind the selected units.
      dglDrawRectFill(RectI(x, drawRect.point.y, selWidth, drawRect.extent.y), mProfile->mFillColorHL);
      dglSetBitmapModulation(mProfile->fontColorHL().toColorF());
      x += drawUnits(U32(selStart), U32(selEnd - selStart), Point2I(x, top));
      dglSetBitmapModulation(normal.toColorF());
   }
   drawUnits(U32(selEnd), U32(length - selEnd), Point2I(x, top));

   if (isFocused && mCursorOn)
   {
      // Uses the offset as scrolled above, so the cursor line matches the text just drawn.
      const S32 cx = drawRect.point.x + mTextOffset + cursorX;
      const S32 height = getMin(fontHeight, drawRect.extent.y);
      // The line is no taller than the control.
      if (height > 0) dglDrawLineXY(cx, top, cx, top + height - 1, mProfile->mCursorColor);
   }
   dglClearBitmapModulation();
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(GuiTextEditCtrl, getText, const char*, 2, 2, "textEditCtrl.getText()")
{
   return object->getTextUTF8();
}

ConsoleMethod(GuiTextEditCtrl, getCursorPos, S32, 2, 2, "textEditCtrl.getCursorPos()")
{
   return object->getCursorPos();
}

ConsoleMethod(GuiTextEditCtrl, setCursorPos, void, 3, 3, "textEditCtrl.setCursorPos( newPos )")
{
   // Text that is not a number reads as 0, and setCursorPos clamps any value to the text.
   object->setCursorPos(dAtoi(argv[2]));
}

ConsoleMethod(GuiTextEditCtrl, selectAllText, void, 2, 2, "textEditCtrl.selectAllText()")
{
   object->selectAllText();
}

ConsoleMethod(GuiTextEditCtrl, forceValidateText, void, 2, 2, "textEditCtrl.forceValidateText()")
{
   object->forceValidateText();
}

ConsoleMethod(GuiTextEditCtrl, addAutoCompleteEntry, void, 3, 3, "textEditCtrl.addAutoCompleteEntry(text)")
{
   object->addAutoCompleteEntry(argv[2]);
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiTextEditCtrl, onTabComplete, "%this, %backwards", "the control",
                   "When Tab is pressed and tabComplete is set; %backwards is 1 with Shift held, else 0.");
