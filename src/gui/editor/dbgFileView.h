#ifndef GUI_EDITOR_DBGFILEVIEW_H
#define GUI_EDITOR_DBGFILEVIEW_H

// The script debugger's source view: one row per line of a script file, a
// margin with breakpoint marks, an arrow at the line where execution
// stopped, mouse text selection, case-insensitive search and tracking of
// the script variable under the mouse (reported to "DbgSetCursorWatch" so
// the debugger scripts can show its value). The scripts set the marks; the
// view only reports presses in its margin.

#include "core/stringTable.h"
#include "gui/controls/guiArrayCtrl.h"

#include <string>
#include <vector>

class DbgFileView : public GuiArrayCtrl
{
   typedef GuiArrayCtrl Parent;

public:
   struct FileLine
   {
      U8 breakable = 0;
      U8 breakpoint = 0;
      std::string text;
   };

   enum Layout
   {
      MarkX = 4,
      ArrowX = 12,
      TextX = 44,
      MarginWidth = 12, // a press at this local x or less is in the margin
   };

   DbgFileView();

   DeclareConsoleClass(DbgFileView);

   bool onWake() override;
   void onPreRender() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

   // Loads a file through the resource manager; the same file again is not
   // reloaded. False (keeping what is shown) for an empty name, a missing
   // or empty file.
   bool open(const char* fileName);
   void setCurrentLine(S32 line, bool selected);
   // Lines are 1-based; others name no line and change nothing.
   void clearBreakPositions();
   void setBreakPosition(S32 line);
   void setBreakPointStatus(S32 line, bool set);
   bool findString(const char* text);
   // Moves the view inside its parent so line n (1-based) shows, and
   // selects it.
   void scrollToLine(S32 line);

   // Index of the character under local x (text coordinates) in text; -1
   // past the text.
   S32 charAt(const char* text, S32 x);

   U32 lineCount() const { return U32(mLines.size()); }
   const FileLine& getLine(U32 index) const { return mLines[index]; }
   const char* getCurrentFile() const { return mCurrentFile ? mCurrentFile : ""; }
   S32 getCurrentLine() const { return mCurrentLine; }
   S32 getHighlightStart() const { return mHighlightStart; }
   S32 getHighlightEnd() const { return mHighlightEnd; }
   const char* getWatchWord() const { return mWatchWord.c_str(); }

private:
   GFont* currentFont();
   void computeRowSize();
   // Finds the script variable under the canvas cursor; false when none.
   bool findWatchWord();
   FileLine* lineAt(S32 line);

   std::vector<FileLine> mLines;
   InternedString mOpenFile;
   InternedString mCurrentFile;
   S32 mCurrentLine;
   bool mSelecting;
   S32 mSelectAnchor;
   S32 mHighlightStart;
   S32 mHighlightEnd;
   std::string mWatchWord;
   std::string mReportedWord; // last word given to "DbgSetCursorWatch"
   S32 mWatchStart;
   S32 mWatchEnd;
   std::string mFindText; // at most 255 characters
   S32 mFindLine;         // row of the last match, -1 for none
   S32 mFindStart;        // character of the last match in that row
};

#endif
