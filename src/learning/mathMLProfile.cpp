/*
 * Holds the fonts a MathML formula is drawn with, as 27 slots of face name and pixel size that
 * scripts set through generated fields such as fontType0 or fontMath3Size2. initPersistFields
 * builds those field names and docs once into static buffers. onAdd loads every regular, italic
 * and math slot that names a face and a positive size, installing the glyph map of math fonts 1 to
 * 6 before creating each one, and onRemove releases all slots. The accessors clamp the level, map
 * it to a slot and go through fontAt, which reports a missing font once per slot until the next
 * onAdd.
 */
#include "learning/mathMLProfile.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/gFont.h"
#include "learning/mathGlyphTable.h"
#include "platform/platformFont.h"
#include "console/consoleDoc.h"

#include <cstdio>

ImplementConsoleClass(MathMLProfile);
ConsoleClassDoc(MathMLProfile,
                "The fonts that draw MathML formulas: a regular, an italic and six symbol fonts, each as a "
                "face name and a pixel size for the main line (level 0) and two smaller script levels. A "
                "GuiMathMLCtrl names it in its MathMLProfile field.");

namespace
{
// Pins a script level to 0..c_levels-1: -1 gives 0 and 5 gives 2, so an out-of-range level reaches
// the nearest real slot and never another font's.
S32 clampLevel(S32 level)
{
   return level < 0 ? 0 : level > MathMLProfile::c_levels - 1 ? MathMLProfile::c_levels - 1 : level;
}

// Math font 1 shows its delimiter pieces under codes that map no code point;
// the stand-in faces draw them as the Unicode brace pieces.
UTF32 delimiterPiece(U32 code)
{
   // Only the six codes below have a piece; every other code yields 0, which leaves it unmapped.
   switch (code)
   {
   case 236:
      return 0x23A7;
   case 237:
      return 0x23A8;
   case 238:
      return 0x23A9;
   case 252:
      return 0x23AB;
   case 253:
      return 0x23AC;
   case 254:
      return 0x23AD;
   default:
      return 0;
   }
}

// The glyph map of math font n: code c shows the first row (n, c).
std::vector<UTF32> buildGlyphMap(S32 n)
{
   // Indexed by glyph code 0..255; 0 marks a code that no row maps.
   std::vector<UTF32> map(256, 0);
   std::vector<bool> seen(256, false);
   for (const MathGlyphRow& row : mathGlyphTable)
   {
      // seen makes the first row for a (font, code) pair win; later rows for the same pair are
      // skipped even when they give another code point.
      if (row.font != n || seen[row.code]) continue;
      seen[row.code] = true;
      map[row.code] = row.codePoint;
   }
   // Only font 1 falls back to delimiterPiece, and only for codes the table left at 0, so a table
   // row always takes precedence.
   if (n == 1)
      for (U32 c = 0; c < 256; c++)
         if (!map[c]) map[c] = delimiterPiece(c);
   return map;
}

// Field names and their documentation live as long as the class records.
char gFieldNames[MathMLProfile::c_slots][2][32];
char gFieldDocs[MathMLProfile::c_slots][2][160];
} // namespace

MathMLProfile::MathMLProfile() : mReportedMissing(0)
{
   // Every slot starts with no face and size 0, which onAdd treats as unloaded.
   for (S32 i = 0; i < c_slots; i++)
   {
      mFaces[i] = nullptr;
      mSizes[i] = 0;
   }
}

void MathMLProfile::initPersistFields()
{
   Parent::initPersistFields();
   // Walks all 27 slots: regular 0-2, italic 3-5, then three per symbol font. Slot 7 has level 7 %
   // 3 = 1 and prefix fontItalic, giving fontItalicType1; slot 13 gives (13 - 6) / 3 + 1 = 3 and
   // fontMath3Type1.
   for (S32 slot = 0; slot < c_slots; slot++)
   {
      const S32 level = slot % c_levels;
      char prefix[16];
      if (slot < c_levels)
         std::snprintf(prefix, sizeof(prefix), "font");
      else if (slot < 2 * c_levels)
         std::snprintf(prefix, sizeof(prefix), "fontItalic");
      else
         std::snprintf(prefix, sizeof(prefix), "fontMath%d", (slot - 2 * c_levels) / c_levels + 1);
      std::snprintf(gFieldNames[slot][0], sizeof(gFieldNames[slot][0]), "%sType%d", prefix, level);
      std::snprintf(gFieldNames[slot][1], sizeof(gFieldNames[slot][1]), "%sSize%d", prefix, level);
      char font[48];
      if (slot < c_levels)
         std::snprintf(font, sizeof(font), "the regular font");
      else if (slot < 2 * c_levels)
         std::snprintf(font, sizeof(font), "the italic font");
      else
         std::snprintf(font, sizeof(font), "symbol font %d", (slot - 2 * c_levels) / c_levels + 1);
      // mathSlot(6, 0) + 3 = 24, so slots 24-26 are the one group past the six symbol fonts: they
      // get fields named fontMath7... but onAdd never loads them.
      if (slot >= mathSlot(c_mathFonts, 0) + c_levels)
      {
         std::snprintf(gFieldDocs[slot][0], sizeof(gFieldDocs[slot][0]),
                       "Not used; only symbol fonts 1 to %d are loaded.", c_mathFonts);
         std::snprintf(gFieldDocs[slot][1], sizeof(gFieldDocs[slot][1]),
                       "Not used; only symbol fonts 1 to %d are loaded.", c_mathFonts);
      }
      else
      {
         std::snprintf(gFieldDocs[slot][0], sizeof(gFieldDocs[slot][0]),
                       "Face name of %s at script level %d (0 the main line, 1 and 2 smaller scripts).", font,
                       level);
         std::snprintf(gFieldDocs[slot][1], sizeof(gFieldDocs[slot][1]),
                       "Size in pixels of %s at script level %d; 0 leaves that font unloaded.", font, level);
      }
      // The offset steps through the array by slot, so fontMath1Type0 binds mFaces[6] and
      // fontMath1Size0 binds mSizes[6].
      addField(gFieldNames[slot][0], TypeString,
               Offset(mFaces, MathMLProfile) + S32(slot * sizeof(const char*)), 1, nullptr,
               gFieldDocs[slot][0]);
      addField(gFieldNames[slot][1], TypeS32, Offset(mSizes, MathMLProfile) + S32(slot * sizeof(S32)), 1,
               nullptr, gFieldDocs[slot][1]);
   }
}

bool MathMLProfile::onAdd()
{
   if (!Parent::onAdd()) return false;
   // Fonts are created from the directory the $GUI::fontCacheDirectory console variable names.
   const char* directory = Con::getVariable("$GUI::fontCacheDirectory");
   // Clears the once-per-slot reports, so a re-added profile reports its missing fonts again.
   mReportedMissing = 0;
   for (S32 level = 0; level < c_levels; level++)
   {
      // The eight slots of this level: regular, italic, then math fonts 1 to 6; for level 1 that
      // is 1, 4, 7, 10, 13, 16, 19, 22.
      S32 slots[2 + c_mathFonts] = {level, c_levels + level};
      for (S32 n = 1; n <= c_mathFonts; n++)
         slots[1 + n] = mathSlot(n, level);
      for (S32 k = 0; k < 2 + c_mathFonts; k++)
      {
         const S32 slot = slots[k];
         // Each slot is emptied first, so a font held through setRegularFont before onAdd is
         // dropped, and an unnamed slot ends up null.
         mFonts[slot] = Resource<GFont>();
         // A null or empty face, or a size of 0 or less, leaves the slot unloaded without an error
         // here; fontAt reports it when it is asked for.
         if (!mFaces[slot] || !*mFaces[slot] || mSizes[slot] <= 0) continue;
         // Each face a math slot names shows that font's glyph codes.
         if (k >= 2) setPlatformFontGlyphMap(mFaces[slot], buildGlyphMap(k - 1));
         mFonts[slot] = GFont::create(directory, mFaces[slot], U32(mSizes[slot]), 0);
         // A font of height 0 counts as failed just like a null one; either is reported and the
         // slot emptied so the accessors see null.
         if (mFonts[slot].isNull() || static_cast<GFont*>(mFonts[slot])->getHeight() == 0)
         {
            Con::errorf("Failed to load/create profile font (%s/%d)", mFaces[slot], mSizes[slot]);
            mFonts[slot] = Resource<GFont>();
         }
      }
   }
   return true;
}

void MathMLProfile::onRemove()
{
   // Releases every slot, the never-loaded 24-26 included, before the parent removes the object.
   for (S32 i = 0; i < c_slots; i++)
      mFonts[i] = Resource<GFont>();
   Parent::onRemove();
}

GFont* MathMLProfile::fontAt(S32 slot) const
{
   GFont* font = static_cast<GFont*>(mFonts[slot]);
   // Without the font its text is not drawn: a formula would stay blank
   // with no word why. Said once per slot.
   if (!font && !(mReportedMissing & (1u << slot)))
   {
      // Slot 26, the highest, uses bit 26, within the 32 bits the class's static_assert allows.
      mReportedMissing |= 1u << slot;
      char id[16];
      // An unnamed profile is named in the report by its numeric id.
      std::snprintf(id, sizeof(id), "%d", S32(getId()));
      // gFieldNames[slot][0] names the face field to set, e.g. fontMath2Type0 for slot 9.
      Con::errorf("MathMLProfile %s - no font %s (\"%s\" size %d); text set in it is not drawn.",
                  getName() ? getName() : id, gFieldNames[slot][0], mFaces[slot] ? mFaces[slot] : "", mSizes[slot]);
   }
   return font;
}

GFont* MathMLProfile::regularFont(S32 level) const
{
   return fontAt(clampLevel(level));
}

GFont* MathMLProfile::italicFont(S32 level) const
{
   // Italic fonts follow the three regular slots, so level 1 reads slot 4.
   return fontAt(c_levels + clampLevel(level));
}

GFont* MathMLProfile::mathFont(S32 n, S32 level) const
{
   // A font number outside 1..6 gives null with no report, unlike a missing loaded font.
   if (n < 1 || n > c_mathFonts) return nullptr;
   return fontAt(mathSlot(n, clampLevel(level)));
}

void MathMLProfile::setRegularFont(S32 level, const Resource<GFont>& font)
{
   // Replaces the slot directly and leaves its report bit as it was; a later onAdd empties the
   // slot again.
   mFonts[clampLevel(level)] = font;
}

GFont* profileFont(S32 index, const MathMLProfile* profile)
{
   // A null profile gives null with no report.
   return profile ? profile->regularFont(index) : nullptr;
}
