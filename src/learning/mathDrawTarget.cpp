/*
 * Renders formula text, glyphs and lines into a bitmap, using the fonts of a MathMLProfile.
 * splitTextRuns cuts token text into plain runs and character references. measureText adds up the
 * run widths and keeps the largest ascent and descent. drawText measures the whole text and then
 * each run, so every run is placed against the whole text's axis. resolveReference picks one glyph
 * for a reference, and glyphOf turns a missing font or glyph into zero metrics.
 */
#include "learning/mathDrawTarget.h"

#include "core/color.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "learning/mathGlyphTable.h"
#include "learning/mathMLProfile.h"

#include <cstring>

namespace
{
// Halves with rounding toward negative infinity, where '/' truncates: 5 gives 2 and -3 gives -2. A
// text that is wider than its box by an odd amount therefore starts one pixel further left.
S32 floorHalf(S32 v)
{
   return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

// A plain run may begin with an '&' that has no ';' after it.
bool isReference(const std::string& run)
{
   return run.size() >= 2 && run[0] == '&' && run.back() == ';';
}

// Ascent and descent of a glyph, 0 for a font or glyph that is missing.
bool glyphOf(GFont* font, U32 unit, S32& advance, S32& ascent, S32& descent)
{
   // Zeroing first gives callers 0 metrics on failure, and mathGlyphMetrics relies on this without
   // checking the result.
   advance = ascent = descent = 0;
   // Fonts address glyphs by a 16-bit unit, so larger code points are rejected before the cast.
   if (!font || unit > 0xFFFF || !font->isValidChar(UTF16(unit))) return false;
   const GFont::CharInfo& info = font->getCharInfo(UTF16(unit));
   advance = info.xIncrement;
   ascent = info.yOrigin;
   descent = S32(info.height) - info.yOrigin;
   return true;
}
} // namespace

// A '&' or "#x" starts a reference only when a ';' follows somewhere later; it then ends the plain
// run before it and takes everything through that ';'. "a&#x221A;b" gives "a", "&#x221A;" and "b".
// A marker with no later ';' stays in the plain run, and null text gives no runs.
std::vector<std::string> splitTextRuns(const char* text)
{
   std::vector<std::string> runs;
   if (!text) return runs;
   const size_t length = std::strlen(text);
   size_t plainStart = 0;
   size_t i = 0;
   while (i < length)
   {
      const bool amp = text[i] == '&';
      // Since i < length, text[i + 1] is at worst the terminating zero.
      const bool hex = text[i] == '#' && text[i + 1] == 'x';
      if (!amp && !hex)
      {
         i++;
         continue;
      }
      const char* semicolon = std::strchr(text + i, ';');
      if (!semicolon)
      {
         i++;
         continue;
      }
      if (i > plainStart) runs.emplace_back(text + plainStart, text + i);
      const size_t end = size_t(semicolon - text) + 1;
      std::string reference(text + i, text + end);
      if (hex) reference = "&" + reference;
      runs.push_back(reference);
      // Scanning resumes after the ';', so the characters of a reference are never looked at
      // again.
      i = plainStart = end;
   }
   if (length > plainStart) runs.emplace_back(text + plainStart, text + length);
   return runs;
}

// Reads the digits between "&#x" and the last character. "&#x221A;" gives 2, 2, 1 and 'A' (65 - 55
// = 10), which makes 0x221A. "&#x;" has no digits and returns 0, the same as any run that does not
// start with "&#x".
U32 referenceCodePoint(const std::string& run)
{
   if (run.compare(0, 3, "&#x") != 0) return 0;
   U32 value = 0;
   // Digits and capital letters: code - 48 up to '@', else code - 55.
   for (size_t i = 3; i + 1 < run.size(); i++)
   {
      const U32 c = U8(run[i]);
      value = value * 16 + (c <= 64 ? c - 48 : c - 55);
   }
   return value;
}

void MathDrawTarget::plotPixel(S32 x, S32 y, U8 alpha)
{
   // Negative coordinates would wrap to huge indices in the unsigned cast, so they return here.
   if (x < 0 || y < 0) return;
   mBitmap.setColor(U32(x), U32(y), ColorI(0, 0, 0, alpha));
}

void MathDrawTarget::drawLine(S32 length, S32 x, S32 y, bool vertical, U8 alpha)
{
   // Both ends are included, so length 0 plots one pixel and a negative length plots none.
   for (S32 i = 0; i <= length; i++)
      plotPixel(vertical ? x : x + i, vertical ? y + i : y, alpha);
}

void MathDrawTarget::drawRect(S32 w, S32 x, S32 y, S32 h, U8 alpha)
{
   // The sides share their corners, so each corner pixel is written twice with the same alpha.
   drawLine(w, x, y, false, alpha);
   drawLine(w, x, y + h, false, alpha);
   drawLine(h, x, y, true, alpha);
   drawLine(h, x + w, y, true, alpha);
}

MathDrawTarget::Reference MathDrawTarget::resolveReference(const std::string& run, S32 level)
{
   // A null font means the reference draws nothing, though it may still add width.
   Reference ref = {nullptr, 0, 0, 0, 0};
   const U32 cp = referenceCodePoint(run);
   auto glyph = [&](GFont* font, U32 unit)
   {
      if (glyphOf(font, unit, ref.advance, ref.ascent, ref.descent))
      {
         ref.font = font;
         ref.unit = unit;
      }
   };
   // The tests run in order, so a code point found in the math glyph table wins over every later
   // case. Anything that matches nothing draws '?' from math font 1.
   if (cp == 0x27 || cp == 0x22)
      glyph(mProfile.regularFont(level), cp);
   else if (const MathGlyphRow* row = findMathGlyph(cp))
      glyph(mProfile.mathFont(row->font, level), row->code);
   else if (run.find("&amp;") != std::string::npos)
      ;
   else if (run.find("&nbsp;") != std::string::npos)
      glyph(mProfile.regularFont(level), ' ');
   else if (cp == 0x09 || cp == 0x2061 || cp == 0x2062 || cp == 0x2063)
      ;
   else if (cp == 0x24)
      glyph(mProfile.regularFont(level), '$');
   else if (cp == 0x2002 || cp == 0x2003 || cp == 0x2009 || cp == 0x200A || cp == 0x200B)
   {
      // Spaces: blanks of math font 1, nothing drawn.
      const S32 blanks = cp == 0x2003 ? 4 : cp == 0x2009 ? 2 : cp == 0x200A ? 1 : 0;
      // The width is the space advance times the blank count: 0x2009 with a 3-pixel space gives 6.
      // The space glyph's ascent and descent still count toward the height in measureText.
      S32 advance = 0;
      glyphOf(mProfile.mathFont(1, level), ' ', advance, ref.ascent, ref.descent);
      ref.advance = advance * blanks;
   }
   else if (cp == 0x223C)
      glyph(mProfile.regularFont(level), '~');
   else
      glyph(mProfile.mathFont(1, level), '?');
   return ref;
}

void MathDrawTarget::measureText(const char* text, S32 level, bool italic, S32& width, S32& height, S32& axis)
{
   // The italic flag applies only to plain runs; references pick their own fonts.
   GFont* font = italic ? mProfile.italicFont(level) : mProfile.regularFont(level);
   S32 maxAscent = 0, maxDescent = 0;
   width = 0;
   for (const std::string& run : splitTextRuns(text))
   {
      if (isReference(run))
      {
         const Reference ref = resolveReference(run, level);
         width += ref.advance;
         if (ref.ascent > maxAscent) maxAscent = ref.ascent;
         if (ref.descent > maxDescent) maxDescent = ref.descent;
      }
      else if (font)
      {
         width += S32(font->getStrNWidthPrecise(run.c_str(), U32(run.size())));
         // A plain run counts the font's full ascent and descent, whatever its letters.
         if (S32(font->getAscent()) > maxAscent) maxAscent = S32(font->getAscent());
         if (S32(font->getDescent()) > maxDescent) maxDescent = S32(font->getDescent());
      }
   }
   height = maxAscent + maxDescent;
   axis = maxAscent;
   // With ascent 12, baseline 12 and font height 16, the axis is 12 - 12 + 8 = 8. With no font,
   // the axis stays at the largest ascent.
   if (font) axis += -S32(font->getBaseline()) + S32(font->getHeight()) / 2;
}

void MathDrawTarget::drawText(S32 boxHeight, S32 level, const char* text, bool italic, S32 x, S32 y,
                              S32 boxWidth)
{
   GFont* font = italic ? mProfile.italicFont(level) : mProfile.regularFont(level);
   S32 w, h, a;
   measureText(text, level, italic, w, h, a);
   // The text is centred in the box: a 15-wide text in a 10-wide box starts at x - 3.
   S32 x0 = x + floorHalf(boxWidth - w);
   const S32 y0 = y + floorHalf(boxHeight - h);
   for (const std::string& run : splitTextRuns(text))
   {
      S32 rw, rh, ra;
      // Each run is measured on its own, so a - ra moves it until its own axis lies on the axis of
      // the whole text.
      measureText(run.c_str(), level, italic, rw, rh, ra);
      if (isReference(run))
      {
         const Reference ref = resolveReference(run, level);
         if (ref.font)
         {
            const S32 d = S32(ref.font->getBaseline()) - ref.ascent;
            dglDrawCharToBitmap(&mBitmap, Point2I(x0, y0 + a - d - ra), ref.font, UTF16(ref.unit));
         }
         // The advance is added even when nothing is drawn, so spaces take their width.
         x0 += ref.advance;
      }
      else if (font)
      {
         const S32 d = S32(font->getBaseline()) - S32(font->getAscent());
         // The pen moves by the width the draw call returns, not by the measured width.
         x0 += S32(
             dglDrawTextToBitmap(&mBitmap, Point2I(x0, y0 + a - d - ra), font, run.c_str(), U32(run.size())));
      }
   }
}

S32 MathDrawTarget::drawMathGlyph(S32 level, S32 x, S32 y, U32 glyphCode)
{
   // Only math font 1 is used here.
   GFont* font = mProfile.mathFont(1, level);
   S32 advance, ascent, descent;
   // A missing font or glyph draws nothing and returns 0.
   if (!glyphOf(font, glyphCode, advance, ascent, descent)) return 0;
   dglDrawCharToBitmap(&mBitmap, Point2I(x, y), font, UTF16(glyphCode));
   return advance;
}

void MathDrawTarget::mathGlyphMetrics(U32 glyphCode, S32 level, S32& advance, S32& height)
{
   S32 ascent, descent;
   glyphOf(mProfile.mathFont(1, level), glyphCode, advance, ascent, descent);
   height = ascent + descent;
}
