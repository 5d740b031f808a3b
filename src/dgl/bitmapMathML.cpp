/*
 * Renders a BitmapMathML's stored formulas into its one-byte bitmap through a formula engine
 * installed globally with dglSetFormulaEngine. addFormula only records the interned text, the
 * height cap and the correct flag, and render does the rest. For each entry, render creates a new
 * formula object, parses and lays it out, and picks the row height. It then centres the stack
 * vertically and draws each formula, or its message, with separating lines. Formula objects last
 * for one render call, while the laid-out sizes and messages remain for the getters.
 */
#include "dgl/bitmapMathML.h"

#include "console/console.h"
#include "core/stringTable.h"
#include "core/version.h"
#include "dgl/dgl.h"
#include "dgl/dglFormula.h"
#include "dgl/gFont.h"
#include "platform/platformString.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Null until installed. render then shows the not-available message for every formula.
DglFormulaEngine* gFormulaEngine = nullptr;

ColorF toColorF(const ColorI& c)
{
   return ColorF(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f);
}

// Text drawn into a bitmap takes the bitmap modulation's alpha, which is
// whatever the last control drew with. A formula is drawn at full strength
// whenever it is made or rebuilt; the screen's colours are given back after.
struct FullModulation
{
   ColorI modulation, anchor;
   FullModulation()
   {
      dglGetBitmapModulation(modulation);
      dglGetTextAnchorColor(anchor);
      dglClearBitmapModulation();
   }
   ~FullModulation()
   {
      dglSetBitmapModulation(toColorF(modulation));
      dglSetTextAnchorColor(toColorF(anchor));
   }
};
} // namespace

void dglSetFormulaEngine(DglFormulaEngine* engine)
{
   gFormulaEngine = engine;
}

DglFormulaEngine* dglGetFormulaEngine()
{
   return gFormulaEngine;
}

BitmapMathML::BitmapMathML(SimObject& profile, U32 width, U32 height) : mProfile(profile), mCount(0)
{
   // One byte per pixel, cleared before any formula is drawn.
   allocateBitmap(width, height, false, GBitmap::Alpha);
   clear();
   std::memset(mFormulas, 0, sizeof(mFormulas));
   std::memset(mMaxHeights, 0, sizeof(mMaxHeights));
   std::memset(mCorrect, 0, sizeof(mCorrect));
   std::memset(mSizes, 0, sizeof(mSizes));
}

BitmapMathML::~BitmapMathML() {}

void BitmapMathML::outline(S32 w, S32 x, S32 y, S32 h, U8 alpha)
{
   // w and h are inclusive offsets, so outline(width - 1, 0, 0, height - 1, ...) traces the
   // bitmap's edge pixels.
   const ColorI ink(0, 0, 0, alpha);
   for (S32 i = 0; i <= w; i++)
   {
      setColor(U32(x + i), U32(y), ink);
      setColor(U32(x + i), U32(y + h), ink);
   }
   for (S32 i = 0; i <= h; i++)
   {
      setColor(U32(x), U32(y + i), ink);
      setColor(U32(x + w), U32(y + i), ink);
   }
}

bool BitmapMathML::addFormula(const char* text, S32 maxHeight, bool correct)
{
   if (!text) return false;
   if (std::strlen(text) >= c_maxFormulaLength)
   {
      Con::errorf("Formula is greater than 10k and was rejected!");
      return false;
   }
   if (mCount >= S32(c_maxFormulas))
   {
      Con::errorf("BitmapMathML::addFormula - only %u formulas fit; the formula was rejected.",
                  c_maxFormulas);
      return false;
   }
   mFormulas[mCount] = gStringTable->insert(text, true);
   mMaxHeights[mCount] = maxHeight;
   mCorrect[mCount] = correct ? 1 : 0;
   // Sizes stay 0 until the next render lays the formula out.
   mSizes[mCount][0] = mSizes[mCount][1] = 0;
   mCount++;
   return true;
}

void BitmapMathML::render()
{
   const FullModulation fullStrength;
   clear();
   const S32 width = S32(getWidth()), height = S32(getHeight());
   if (Con::getBoolVariable("$pref::showBitmapMathMLBorder")) outline(width - 1, 0, 0, height - 1, 255);

   DglFormulaEngine* engine = gFormulaEngine;
   GFont* font = engine ? engine->getProfileFont(mProfile) : nullptr;
   DglFormula* formulas[c_maxFormulas] = {};
   S32 rowHeights[c_maxFormulas] = {};
   S32 total = 0;
   for (S32 i = 0; i < mCount; i++)
   {
      // A message row is the font height plus 50, or just 50 when there is no font.
      const S32 defaultRow = (font ? S32(font->getHeight()) : 0) + 50;
      mMessages[i].clear();
      formulas[i] = engine ? engine->createFormula(*this, mProfile) : nullptr;
      DglFormula* formula = formulas[i];
      if (formula && formula->parse(mFormulas[i]))
      {
         S32 w = 0, h = 0;
         formula->layout(w, h);
         mSizes[i][0] = w;
         mSizes[i][1] = h;
         // A formula taller than its cap or wider than the bitmap gets a message row instead of
         // being drawn.
         if (h > mMaxHeights[i] || w > width)
         {
            char message[64];
            std::snprintf(message, sizeof(message), "Formula is too big! (%dx%d)", w, h);
            mMessages[i] = message;
            rowHeights[i] = defaultRow;
         }
         else
            rowHeights[i] = h + 50 < mMaxHeights[i] ? h + 50 : mMaxHeights[i];
      }
      else
      {
         const char* error = !engine    ? "MathML support is not available."
                             : !formula ? "No MathML profile."
                                        : formula->getError();
         mMessages[i] = error && *error ? error : "Unreadable formula.";
         Con::printf("MathML Parsing Error: %s", mMessages[i].c_str());
         rowHeights[i] = defaultRow;
      }
      total += rowHeights[i];
   }

   const char* gameType = currentGameTypeString();
   const bool showCorrect =
       gameType && dStricmp(gameType, "DEVELOPER") == 0 && Con::getBoolVariable("$ShowCorrectAnswers");
   // Centres the stack. For example, height 400 with rows of 150 and 100 starts at y = 75. When
   // the rows exceed the height, y is negative.
   S32 y = S32(std::floor((height - total) * 0.5f));
   for (S32 i = 0; i < mCount; i++)
   {
      if (!mMessages[i].empty())
      {
         if (font)
            dglDrawTextToBitmap(this, Point2I(25, y + 25), font, mMessages[i].c_str(),
                                U32(mMessages[i].size()));
      }
      else
      {
         const S32 x = S32(std::floor((width - mSizes[i][0]) * 0.5f));
         const S32 top = y + S32(std::floor((rowHeights[i] - mSizes[i][1]) * 0.5f));
         // formulas[i] is non-null here, because the message stays empty only for a formula that
         // parsed and fit.
         formulas[i]->render(x, top);
      }
      if (showCorrect && mCorrect[i] && font) dglDrawTextToBitmap(this, Point2I(10, y + 2), font, "*", 1);
      // A faint separator (alpha 64) runs along the top of each row except the first.
      if (i > 0) outline(width - 1, 0, y, rowHeights[i] - 1, 64);
      y += rowHeights[i];
   }
   // render owns the formula objects and frees them only after all rows are drawn. Deleting a null
   // entry does nothing.
   for (S32 i = 0; i < mCount; i++)
      delete formulas[i];
}
