#ifndef DGL_DGLFORMULA_H
#define DGL_DGLFORMULA_H

// The formula engine the graphics layer draws MathML through. The engine
// lives in a higher layer and installs itself at start-up; without one,
// formula bitmaps report every formula unreadable.

#include "platform/types.h"

class GBitmap;
class GFont;
class SimObject;

// One formula bound to a bitmap and a profile, used in the order parse,
// layout, render.
class DglFormula
{
public:
   virtual ~DglFormula() {}
   // False when the text is not a formula; getError() then says why.
   virtual bool parse(const char* text) = 0;
   virtual const char* getError() const = 0;
   // Size in pixels with the profile's fonts.
   virtual void layout(S32& width, S32& height) = 0;
   // Draws the laid-out formula with its top-left corner at (x, y).
   virtual void render(S32 x, S32 y) = 0;
};

class DglFormulaEngine
{
public:
   virtual ~DglFormulaEngine() {}
   // A new formula drawing into the bitmap with the profile's fonts (owned by
   // the caller; both must outlive it), or null when the object is not a
   // formula profile.
   virtual DglFormula* createFormula(GBitmap& bitmap, SimObject& profile) = 0;
   // The profile's regular font of script level 0, or null.
   virtual GFont* getProfileFont(SimObject& profile) = 0;
};

// Not owned; null uninstalls.
void dglSetFormulaEngine(DglFormulaEngine* engine);
DglFormulaEngine* dglGetFormulaEngine();

#endif
