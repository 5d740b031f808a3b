#ifndef DGL_BITMAPMATHML_H
#define DGL_BITMAPMATHML_H

// Up to five MathML formulas laid out one under the other in a fixed-size
// one-byte bitmap, with an error text in place of a formula that does not
// parse or does not fit. Formulas are drawn by the installed formula engine
// (dglFormula.h) with the fonts of a formula profile.

#include "dgl/gBitmap.h"
#include "platform/types.h"

#include <string>

class SimObject;

class BitmapMathML : public GBitmap
{
public:
   static constexpr U32 c_maxFormulas = 5;
   // Texts of this many characters or more are refused.
   static constexpr U32 c_maxFormulaLength = 10241;

   // The profile outlives the bitmap.
   BitmapMathML(SimObject& profile, U32 width, U32 height);
   ~BitmapMathML() override;

   // False, with an error line, for a text too long or a sixth formula.
   bool addFormula(const char* text, S32 maxHeight, bool correct);
   void render();

   S32 getFormulaCount() const { return mCount; }
   // Laid-out size of the first formula (0 until rendered).
   S32 getFormulaWidth() const { return mSizes[0][0]; }
   S32 getFormulaHeight() const { return mSizes[0][1]; }
   // The text shown in place of formula i by the last render ("" when drawn).
   const char* getFormulaMessage(U32 i) const { return i < c_maxFormulas ? mMessages[i].c_str() : ""; }

private:
   // Outline of the rectangle with corners (x, y) and (x + w, y + h).
   void outline(S32 w, S32 x, S32 y, S32 h, U8 alpha);

   SimObject& mProfile;
   const char* mFormulas[c_maxFormulas];
   S32 mMaxHeights[c_maxFormulas];
   S32 mCount;
   U8 mCorrect[c_maxFormulas];
   S32 mSizes[c_maxFormulas][2];
   std::string mMessages[c_maxFormulas];
};

#endif
