#ifndef LEARNING_MATHMLPROFILE_H
#define LEARNING_MATHMLPROFILE_H

// The fonts of MathML rendering, a script object found by name: a regular,
// an italic and six math fonts per script level 0-2, each a face name and a
// pixel size. Math fonts are single-byte symbol faces; mathGlyphTable gives
// what their glyph codes show.

#include "console/simObject.h"
#include "core/resManager.h"
#include "platform/types.h"

class GFont;

class MathMLProfile : public SimObject
{
   typedef SimObject Parent;

public:
   static constexpr S32 c_levels = 3;
   static constexpr S32 c_mathFonts = 6;

   MathMLProfile();
   DeclareConsoleClass(MathMLProfile);
   static void initPersistFields();

   // Loaded fonts, or null; levels are clamped to 0..2, math fonts are 1..6.
   // A missing font is reported (its face field, face and size) the first
   // time it is asked for.
   GFont* regularFont(S32 level) const;
   GFont* italicFont(S32 level) const;
   GFont* mathFont(S32 n, S32 level) const;

   // Holds a font for a level (owners and tests that make fonts themselves).
   void setRegularFont(S32 level, const Resource<GFont>& font);

   // Loads every named font; a font that cannot be had is reported and left
   // empty, the profile is added in any case.
   bool onAdd() override;
   void onRemove() override;

   // Font slots: regular 0-2, italic 3-5, then math font n at level l in
   // 6 + 3 (n - 1) + l.
   static constexpr S32 c_slots = 3 * c_levels + c_mathFonts * c_levels;
   static S32 mathSlot(S32 n, S32 level) { return 2 * c_levels + (n - 1) * c_levels + level; }
   const char* getFace(S32 slot) const { return mFaces[slot]; }
   S32 getSize(S32 slot) const { return mSizes[slot]; }

private:
   GFont* fontAt(S32 slot) const;

   const char* mFaces[c_slots]; // interned
   S32 mSizes[c_slots];
   Resource<GFont> mFonts[c_slots];
   mutable U32 mReportedMissing; // a bit per slot
   static_assert(c_slots <= 32, "one bit per font slot");
};

// The regular font of the profile's level index (clamped to 0..2), or null.
GFont* profileFont(S32 index, const MathMLProfile* profile);

#endif
