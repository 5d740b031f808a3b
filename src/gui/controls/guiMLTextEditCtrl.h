#ifndef GUI_CONTROLS_GUIMLTEXTEDITCTRL_H
#define GUI_CONTROLS_GUIMLTEXTEDITCTRL_H

// The editable markup text: a blinking cursor, typing, deletion, line
// breaks, clipboard cut, copy and paste, select-all, cursor keys with
// shift-selection, the Command after every change and an Escape command.
// Links never react in it.

#include "gui/controls/guiMLTextCtrl.h"

class GuiMLTextEditCtrl : public GuiMLTextCtrl
{
   typedef GuiMLTextCtrl Parent;

public:
   GuiMLTextEditCtrl();

   DeclareConsoleClass(GuiMLTextEditCtrl);
   static void initPersistFields();

   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool pointInControl(const Point2I& parentPoint) override;
   bool onKeyDown(const GuiEvent& event) override;

   // byteCount counts UTF-8 bytes of text; what does not fit maxChars is
   // left out (at a whole character) and a refused insertion plays the
   // denied sound.
   void insertChars(const char* text, U32 byteCount, U32 position);
   // Removes units [start, end).
   void deleteChars(U32 start, U32 end);
   // Runs Command with "$ThisControl" set to this control's id.
   void execCommand();
   // Active only for a non-empty text.
   void selectAll();
   bool isCursorVisible() const { return mCursorOn; }

   InternedString mEscapeCommand; // "escapeCommand"

protected:
   void replaceSelection();
   void moveCursor(U8 keyCode);
   void shiftSelect(U8 keyCode);
   void playDeniedSound();
};

#endif
