#ifndef GUI_HUD_DEBUGVIEW_H
#define GUI_HUD_DEBUGVIEW_H

// A developer overlay: 64 lines of coloured text drawn one below the other,
// and a list of 3D lines that scripts may store (nothing draws them).

#include <vector>

#include "core/color.h"
#include "gui/controls/guiTextCtrl.h"
#include "math/mPoint.h"

class DebugView : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   enum
   {
      LineCount = 64,
      LineLength = 255 // characters, terminator not counted
   };

   struct DebugLine
   {
      Point3F start;
      Point3F end;
      ColorF color; // quantised to bytes
   };

   DebugView();

   DeclareConsoleClass(DebugView);

   void onRender(Point2I offset, const RectI& updateRect) override;

   // A line outside 0..63 is ignored; null color takes the profile's font
   // colour now.
   void setTextLine(S32 line, const char* text, const ColorF* color);
   // A negative line clears all of them.
   void clearTextLine(S32 line);
   const char* getTextLine(S32 line) const;
   const ColorF& getTextColor(S32 line) const;

   void addLine(const Point3F& start, const Point3F& end, const ColorF& color);
   void clearLines() { mLines.clear(); }
   const std::vector<DebugLine>& getLines() const { return mLines; }

private:
   char mTextLines[LineCount][LineLength + 1];
   ColorF mTextColors[LineCount];
   std::vector<DebugLine> mLines;
};

#endif
