#ifndef LEARNING_MATHDRAWTARGET_H
#define LEARNING_MATHDRAWTARGET_H

// Where a formula draws: a bitmap and the profile whose fonts are used. It
// owns neither. Ink is black with an alpha, written with GBitmap::setColor so
// that an alpha bitmap receives the alpha; pixels outside are skipped.
// Texts are measured and drawn here too: plain runs with the regular or
// italic font, character references ("&#x221A;") as single glyphs, mostly of
// the math fonts. A font missing from the profile measures 0 and draws
// nothing.

#include "platform/types.h"

#include <string>
#include <vector>

class GBitmap;
class GFont;
class MathMLProfile;

// Splits a token text into plain runs and references ("&...;" or "#x...;",
// the latter stored as "&#x...;").
std::vector<std::string> splitTextRuns(const char* text);
// Code point of a "&#x...;" run (capital hex digits only), else 0.
U32 referenceCodePoint(const std::string& run);

class MathDrawTarget
{
public:
   MathDrawTarget(GBitmap& bitmap, MathMLProfile& profile) : mBitmap(bitmap), mProfile(profile) {}

   GBitmap& getBitmap() const { return mBitmap; }
   MathMLProfile& getProfile() const { return mProfile; }

   void plotPixel(S32 x, S32 y, U8 alpha);
   // length + 1 pixels from (x, y) rightwards, or downwards when vertical.
   void drawLine(S32 length, S32 x, S32 y, bool vertical, U8 alpha);
   // Outline with corners (x, y) and (x + w, y + h), both included.
   void drawRect(S32 w, S32 x, S32 y, S32 h, U8 alpha);

   // Box of a text at a script level: width, height, and axis from the top.
   void measureText(const char* text, S32 level, bool italic, S32& width, S32& height, S32& axis);
   // Draws the text centred in the box (x, y, boxWidth, boxHeight).
   void drawText(S32 boxHeight, S32 level, const char* text, bool italic, S32 x, S32 y, S32 boxWidth);
   // A glyph of math font 1 with its font line's top-left at (x, y); its
   // advance.
   S32 drawMathGlyph(S32 level, S32 x, S32 y, U32 glyphCode);
   // Advance and height of a math font 1 glyph (0 and 0 when it has none).
   void mathGlyphMetrics(U32 glyphCode, S32 level, S32& advance, S32& height);

private:
   // The glyph a reference run shows: its font and unit (null font for
   // nothing to draw), advance, ascent and descent.
   struct Reference
   {
      GFont* font;
      U32 unit;
      S32 advance, ascent, descent;
   };
   Reference resolveReference(const std::string& run, S32 level);

   GBitmap& mBitmap;
   MathMLProfile& mProfile;
};

#endif
