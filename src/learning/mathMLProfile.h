#ifndef LEARNING_MATHMLPROFILE_H
#define LEARNING_MATHMLPROFILE_H

// The fonts of MathML rendering, a script object found by name. Regular
// fonts per script level 0-2.

#include "console/simObject.h"
#include "core/resManager.h"
#include "platform/types.h"

class GFont;

class MathMLProfile : public SimObject
{
   typedef SimObject Parent;

public:
   static constexpr S32 c_levels = 3;

   MathMLProfile();
   DeclareConsoleClass(MathMLProfile);

   // The loaded regular font of a script level (clamped to 0..2), or null.
   GFont* regularFont(S32 level) const;
   // Holds a font for a level (owners and tests that make fonts themselves).
   void setRegularFont(S32 level, const Resource<GFont>& font);

   void onRemove() override;

private:
   Resource<GFont> mRegularFonts[c_levels];
};

// The font in the profile's slot index (clamped to 0..2), or null.
GFont* profileFont(S32 index, const MathMLProfile* profile);

#endif
