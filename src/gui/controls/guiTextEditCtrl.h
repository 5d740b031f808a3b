#ifndef GUI_CONTROLS_GUITEXTEDITCTRL_H
#define GUI_CONTROLS_GUITEXTEDITCTRL_H

// A single-line text editor: selection, clipboard, one-step undo, history,
// password masking, validation commands and a denied sound. The edit text is
// kept in UTF-16 units; "maxLength" counts units.

#include "console/simObject.h"
#include "core/tVector.h"
#include "core/utf16Buffer.h"
#include "gui/controls/guiTextCtrl.h"

class AudioProfile;
class GuiCursor;

class GuiTextEditCtrl : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   enum
   {
      // Bytes of a stored history line, terminator not counted.
      MaxHistoryLineLength = 255,
      // Milliseconds of virtual time between cursor blinks.
      BlinkInterval = 500,
   };

   GuiTextEditCtrl();
   ~GuiTextEditCtrl() override;

   DeclareConsoleClass(GuiTextEditCtrl);
   static void initPersistFields();

   bool onAdd() override;
   void inspectPostApply() override;
   bool onWake() override;
   void onSleep() override;
   void onPreRender() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent& event) override;
   void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;

   bool onKeyDown(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseUp(const GuiEvent& event) override;

   void setFirstResponder() override;
   using GuiTextCtrl::setFirstResponder;
   void onLoseFirstResponder() override;

   // A non-empty text also becomes the displayed text; the cursor goes to
   // the end.
   void setText(const char* text) override;
   using GuiTextCtrl::setTextID;
   // Only the edit text; the cursor goes one unit before the end.
   void setScriptValue(const char* value) override;
   // The edit text, interned.
   const char* getScriptValue() override;

   virtual void drawText(const RectI& drawRect, bool isFocused);

   // The whole edit text as UTF-8 in a console return buffer.
   const char* getTextUTF8();
   const UTF16Buffer& getTextBuffer() const { return mTextBuffer; }
   S32 getCursorPos() const { return mCursorPos; }
   // Limited to the text; redraws only on a change.
   void setCursorPos(S32 position);
   void selectAllText();
   // Selection [start, end); end 0 means none.
   S32 getSelectionStart() const { return mBlockStart; }
   S32 getSelectionEnd() const { return mBlockEnd; }
   bool isInsertMode() const { return mInsertOn; }
   void forceValidateText();
   // Keeps a non-empty text once (letter case counts).
   void addAutoCompleteEntry(const char* text);
   const Vector<InternedString>& getAutoCompleteList() const { return mAutoCompleteList; }

   // Stored history lines, oldest first.
   S32 getHistoryCount() const { return mHistoryLast + 1; }
   const char* getHistoryLine(S32 index) const;

   // Edit controls awake at the moment; the first attaches the input method
   // to the window, the last detaches it.
   static S32 getAwakeCount() { return smAwakeCount; }

   InternedString mValidateCommand; // "validate"
   InternedString mEscapeCommand;   // "escapeCommand"
   S32 mHistorySize;                // "historySize"
   bool mPasswordText;              // "password"
   bool mTabComplete;               // "tabComplete"
   AudioProfile* mDeniedSound;      // "deniedSound"
   bool mSinkAllKeyEvents;          // "sinkAllKeyEvents"
   InternedString mPasswordMask;    // "passwordMask"
   bool mFocusBorder;               // "focusBorder"

protected:
   // Runs a script text with "$ThisControl" set to this control's id.
   void runCommand(const char* command);
   // The control's Command, then the edit text into its Variable.
   void execConsoleCallback();
   void playDeniedSound();
   void saveUndoState();
   void clearSelection() { mBlockStart = mBlockEnd = 0; }
   void deleteSelection();
   // The text of units [start, start + count) as UTF-8.
   void copyUTF8(U32 start, U32 count, Vector<UTF8>& out) const;
   // Stores the edit text as the newest history line unless it equals it.
   void updateHistory(bool moveIndex);
   void paste();
   // Text unit under a screen point (the end right of the control).
   S32 positionAtPoint(const Point2I& screenPoint);
   GFont* getFont() const;
   // Pixels that units [start, start + count) take when drawn (the mask's
   // in password mode), spacing included.
   S32 unitsWidth(U32 start, U32 count) const;
   // Pixels between the control's edges and the text.
   S32 textMargin() const;
   // Sets where the text starts from its width, the control's width and
   // the justification (a text that fits is placed anew).
   void placeText();
   // Draws those units with the left end at point; returns their width.
   S32 drawUnits(U32 start, U32 count, const Point2I& point);

   UTF16Buffer mTextBuffer;
   UTF16Buffer mUndoText;
   S32 mUndoBlockStart;
   S32 mUndoBlockEnd;
   S32 mUndoCursorPos;

   S32 mBlockStart;
   S32 mBlockEnd;
   S32 mCursorPos;
   S32 mMouseDragStart;
   // Left end of the text, pixels from the control's left edge.
   S32 mTextOffset;
   bool mTextOffsetReset;

   bool mCursorOn;
   U32 mTimeLastCursorFlipped;
   S32 mNumFramesElapsed;
   bool mInsertOn;
   bool mDragHit;  // the mouse is selecting
   S32 mScrollDir; // -1, 0, +1 while selecting beyond an edge

   S32 mHistoryCapacity;        // historySize as it was when added
   Vector<UTF8*> mHistoryLines; // oldest first
   S32 mHistoryLast;            // index of the newest line, -1 when none
   S32 mHistoryIndex;           // browse position
   bool mHistoryDirty;

   Vector<InternedString> mAutoCompleteList;
   SimObjectPtr<GuiCursor> mEditCursor;

   static S32 smAwakeCount;
};

#endif
