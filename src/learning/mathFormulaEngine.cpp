/*
 * Adapts the MathML element tree to the graphics layer's formula interface. Engine builds an
 * EngineFormula only for bitmaps whose profile is a MathMLProfile. That formula forwards parse,
 * layout and render to its own MathFormula root, drawing through a MathDrawTarget on the bitmap;
 * layout must run before render because render places children from the stored boxes. Installing
 * registers the one static engine.
 */
#include "learning/mathFormulaEngine.h"

#include "dgl/dglFormula.h"
#include "learning/mathDrawTarget.h"
#include "learning/mathElement.h"
#include "learning/mathMLProfile.h"

namespace
{
class EngineFormula : public DglFormula
{
public:
   EngineFormula(GBitmap& bitmap, MathMLProfile& profile) : mTarget(bitmap, profile) {}

   bool parse(const char* text) override { return mFormula.parse(text) > 0; }
   const char* getError() const override { return mFormula.errorText.c_str(); }
   void layout(S32& width, S32& height) override
   {
      mFormula.layout(mTarget);
      width = mFormula.width;
      height = mFormula.height;
   }
   void render(S32 x, S32 y) override { mFormula.render(x, y, mTarget); }

private:
   MathFormula mFormula;
   MathDrawTarget mTarget;
};

class Engine : public DglFormulaEngine
{
public:
   DglFormula* createFormula(GBitmap& bitmap, SimObject& profile) override
   {
      MathMLProfile* mathProfile = dynamic_cast<MathMLProfile*>(&profile);
      // Profiles of any other type get no formula at all.
      return mathProfile ? new EngineFormula(bitmap, *mathProfile) : nullptr;
   }
   GFont* getProfileFont(SimObject& profile) override
   {
      return profileFont(0, dynamic_cast<MathMLProfile*>(&profile));
   }
};

Engine gEngine;
} // namespace

void installMathFormulaEngine()
{
   dglSetFormulaEngine(&gEngine);
}

void uninstallMathFormulaEngine()
{
   // Clears the registration only if this engine is still the one set, so another engine installed
   // later stays in place.
   if (dglGetFormulaEngine() == &gEngine) dglSetFormulaEngine(nullptr);
}
