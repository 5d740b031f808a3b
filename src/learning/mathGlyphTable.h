#ifndef LEARNING_MATHGLYPHTABLE_H
#define LEARNING_MATHGLYPHTABLE_H

// What the glyph codes of the six single-byte math fonts show, as Unicode
// code points. Lookups take the first matching row in table order; a row
// with code point 0 maps nothing.

#include "platform/types.h"

struct MathGlyphRow
{
   U8 font; // 1-6
   U8 code; // glyph code in that font
   U32 codePoint;
};

constexpr U32 c_mathGlyphRows = 1130;
extern const MathGlyphRow mathGlyphTable[c_mathGlyphRows];

// The first row showing the code point, or null (always for 0).
const MathGlyphRow* findMathGlyph(U32 codePoint);
// The code point of the first row (font, code), or 0.
U32 mathGlyphCodePoint(S32 font, U32 code);

#endif
