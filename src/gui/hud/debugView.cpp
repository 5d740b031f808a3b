/*
 * DebugView keeps 64 fixed-size text buffers, each with its own colour, which setTextLine and
 * clearTextLine change and which the script methods setText and clearText reach after parsing
 * their arguments. onRender draws the buffers top to bottom, one font height apart, and then
 * renders the child controls. A separate list of 3D segments is filled by the script method
 * addLine, which parses three space-separated number triples, and is emptied by clearLines.
 */
#include "gui/hud/debugView.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(DebugView);
ConsoleClassDoc(DebugView,
                "A developer overlay that shows up to 64 lines of coloured text, one below the other, set "
                "from scripts with setText; lines in 3D that scripts store are kept but not drawn.");

DebugView::DebugView()
{
   // Every line starts empty and opaque black, so an unset line draws nothing and getTextColor
   // always has a defined value.
   for (S32 i = 0; i < LineCount; i++)
   {
      mTextLines[i][0] = 0;
      mTextColors[i] = ColorF(0, 0, 0, 1);
   }
}

void DebugView::setTextLine(S32 line, const char* text, const ColorF* color)
{
   // An index outside 0..LineCount-1 is dropped without a message; with a null colour and no
   // profile, the line keeps its earlier colour.
   if (line < 0 || line >= LineCount) return;
   if (color)
      mTextColors[line] = *color;
   else if (mProfile)
      mTextColors[line] = mProfile->fontColor().toColorF();
   // snprintf cuts text longer than LineLength characters and keeps the terminator; null text
   // stores an empty line.
   std::snprintf(mTextLines[line], sizeof(mTextLines[line]), "%s", text ? text : "");
}

void DebugView::clearTextLine(S32 line)
{
   // A negative index clears every line and an index past the end does nothing; the colours are
   // kept either way.
   if (line < 0)
   {
      for (S32 i = 0; i < LineCount; i++)
         mTextLines[i][0] = 0;
   }
   else if (line < LineCount)
      mTextLines[line][0] = 0;
}

const char* DebugView::getTextLine(S32 line) const
{
   return line >= 0 && line < LineCount ? mTextLines[line] : "";
}

const ColorF& DebugView::getTextColor(S32 line) const
{
   return mTextColors[line >= 0 && line < LineCount ? line : 0];
}

void DebugView::addLine(const Point3F& start, const Point3F& end, const ColorF& color)
{
   mLines.push_back({start, end, color.toColorI().toColorF()});
}

void DebugView::onRender(Point2I offset, const RectI& updateRect)
{
   // The control's own font comes first, then the profile's; without either, no text is drawn but
   // the children still render.
   GFont* font =
       mFont ? static_cast<GFont*>(mFont) : (mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr);
   if (font)
   {
      Point2I at = offset;
      for (S32 i = 0; i < LineCount; i++)
      {
         dglSetBitmapModulation(mTextColors[i]);
         if (mTextLines[i][0]) dglDrawText(font, at, mTextLines[i]);
         // Empty lines keep their height so the others stay in place.
         at.y += S32(font->getHeight());
      }
      // Clearing the modulation stops the last line's colour from tinting later drawing.
      dglClearBitmapModulation();
   }
   renderChildren(offset, updateRect);
}

namespace
{
bool readTriple(const char* text, F32* a, F32* b, F32* c)
{
   // All three numbers must parse, so "1 2" fails; any text after the third number is ignored.
   return std::sscanf(text, "%g %g %g", a, b, c) == 3;
}
} // namespace

ConsoleMethod(
    DebugView, addLine, void, 5, 5,
    "( Point3F start, Point3F end, Color3F color)Cause a line to be drawn persistently by the DebugView.")
{
   Point3F start, end;
   ColorF color(0, 0, 0, 1);
   // The arguments are checked in order, and the first bad one is reported and stops the call, so
   // no partial segment is ever added.
   if (!readTriple(argv[2], &start.x, &start.y, &start.z))
   {
      Con::printf("%s() - invalid start point.", argv[0]);
      return;
   }
   if (!readTriple(argv[3], &end.x, &end.y, &end.z))
   {
      Con::printf("%s() - invalid end point.", argv[0]);
      return;
   }
   if (!readTriple(argv[4], &color.red, &color.green, &color.blue))
   {
      Con::printf("%s() - invalid color.", argv[0]);
      return;
   }
   object->addLine(start, end, color);
}

ConsoleMethod(DebugView, clearLines, void, 2, 2, "()Clear all lines added by addLine.")
{
   object->clearLines();
}

ConsoleMethod(
    DebugView, setText, void, 4, 5,
    "(int line, string text, Color3F color=NULL)Set one of the lines in the DebugView to contain the "
    "specified text at the specified color.")
{
   ColorF color(0, 0, 0, 1);
   // The colour is optional; a malformed colour falls back to the profile's font colour instead of
   // reporting an error.
   const bool hasColor = argc > 4 && readTriple(argv[4], &color.red, &color.green, &color.blue);
   object->setTextLine(dAtoi(argv[2]), argv[3], hasColor ? &color : nullptr);
}

ConsoleMethod(DebugView, clearText, void, 2, 3,
              "(int line=-1)Clears all lines, or if a line is specified, that specific line.")
{
   // With no argument, -1 is passed, which clears every line.
   object->clearTextLine(argc > 2 ? dAtoi(argv[2]) : -1);
}
