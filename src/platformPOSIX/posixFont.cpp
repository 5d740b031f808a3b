// The platform font over FreeType: the face name is matched through
// fontconfig, glyphs are rendered as 8-bit grey coverage.

#include "platform/platformFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <mutex>
#include <string>

namespace
{
// FreeType's library object is not thread safe; all fonts share it.
std::mutex gFreeTypeLock;
// Created on first use by ensureFreeType and released by destroyPlatformFonts; every access in
// this file holds gFreeTypeLock.
FT_Library gFreeType = nullptr;

// Callers hold gFreeTypeLock. A failed init resets the pointer to null, so the next call tries
// again.
bool ensureFreeType()
{
   if (!gFreeType && FT_Init_FreeType(&gFreeType) != 0) gFreeType = nullptr;
   return gFreeType != nullptr;
}

S8 clampS8(long v)
{
   return S8(v < -128 ? -128 : v > 127 ? 127 : v);
}

// 26.6 fixed point to whole pixels, rounded.
long pixels(FT_Pos v)
{
   // Adding half a pixel (32) before the shift rounds: 95 gives 1 and 96 (1.5 px) gives 2.
   return (v + 32) >> 6;
}

// The file and face index fontconfig chooses for a family name. A name with
// a '/' is taken as a font file path.
bool matchFace(const char* faceName, std::string& file, int& index)
{
   if (std::strchr(faceName, '/'))
   {
      file = faceName;
      index = 0;
      return true;
   }
   FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(faceName));
   if (!pattern) return false;
   // Config substitution comes before default substitution, so the defaults fill only what the
   // config left unset.
   FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
   FcDefaultSubstitute(pattern);
   FcResult result = FcResultNoMatch;
   FcPattern* match = FcFontMatch(nullptr, pattern, &result);
   FcPatternDestroy(pattern);
   if (!match) return false;
   FcChar8* path = nullptr;
   bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
   if (found)
   {
      // The path string belongs to match, so it is copied here before match is destroyed below.
      file = reinterpret_cast<const char*>(path);
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
   }
   FcPatternDestroy(match);
   return found;
}

class FreeTypeFont : public PlatformFont
{
public:
   ~FreeTypeFont() override
   {
      std::lock_guard<std::mutex> guard(gFreeTypeLock);
      if (mFace) FT_Done_Face(mFace);
   }

   bool isValidChar(UTF16 unit) override { return mappedCodePoint(unit) != 0; }
   U32 getFontHeight() const override { return mHeight; }
   U32 getFontBaseline() const override { return mBaseline; }

   const CharInfo& getCharInfo(UTF16 unit) override
   {
      // The single mInfo is cleared on each call, so the returned reference describes only the
      // latest unit. 0xFFFF stays for units with no glyph, and 0 marks a glyph that only measures.
      std::memset(&mInfo, 0, sizeof(mInfo));
      mInfo.bitmapIndex = 0xFFFF;
      const UTF32 codePoint = mappedCodePoint(unit);
      if (codePoint == 0) return mInfo;
      std::lock_guard<std::mutex> guard(gFreeTypeLock);
      if (!mFace || FT_Load_Char(mFace, codePoint, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return mInfo;
      const FT_GlyphSlot slot = mFace->glyph;
      const FT_Bitmap& bm = slot->bitmap;
      const long increment = pixels(slot->advance.x);
      // An image larger than a font sheet cannot be packed; it measures only.
      if (bm.width == 0 || bm.rows == 0 || bm.width > 255 || bm.rows > 255 || !bm.buffer)
      {
         // A glyph with no image and no advance keeps 0xFFFF, the same as an unmapped unit.
         if (increment != 0)
         {
            mInfo.xIncrement = clampS8(increment);
            mInfo.bitmapIndex = 0;
         }
         return mInfo;
      }
      mInfo.width = U8(bm.width);
      mInfo.height = U8(bm.rows);
      mInfo.xOrigin = clampS8(slot->bitmap_left);
      mInfo.yOrigin = clampS8(slot->bitmap_top);
      mInfo.xIncrement = clampS8(increment);
      // A new buffer on each call. The next call's memset drops this class's pointer to it.
      U8* data = new U8[bm.width * bm.rows];
      const long pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
      for (U32 row = 0; row < bm.rows; row++)
      {
         const U8* src = bm.buffer + row * pitch;
         U8* dst = data + row * bm.width;
         if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
         {
            // Bit 7 of each byte is the leftmost pixel: x = 10 reads byte 1 with mask 0x80 >> 2 =
            // 0x20.
            for (U32 x = 0; x < bm.width; x++)
               dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
         }
         else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.num_grays == 256)
            std::memcpy(dst, src, bm.width);
         else
         {
            // Other grey depths are scaled up to 0–255: with num_grays 4, levels is 3, so 1
            // becomes 85 and 3 becomes 255.
            const U32 levels = bm.num_grays > 1 ? bm.num_grays - 1 : 1;
            for (U32 x = 0; x < bm.width; x++)
               dst[x] = U8(src[x] * 255u / levels);
         }
      }
      mInfo.bitmapData = data;
      return mInfo;
   }

   bool create(const char* faceName, U32 size, U32) override
   {
      // The glyph map is looked up before the lock is taken, so only the FreeType calls are
      // serialised.
      if (!faceName || !*faceName || size == 0 || size > 1024) return false;
      std::string file;
      int index = 0;
      if (!matchFace(faceName, file, index)) return false;
      mMapped = getPlatformFontGlyphMap(faceName, mGlyphMap);
      std::lock_guard<std::mutex> guard(gFreeTypeLock);
      if (!ensureFreeType()) return false;
      if (FT_New_Face(gFreeType, file.c_str(), index, &mFace) != 0)
      {
         mFace = nullptr;
         return false;
      }
      // A face whose size cannot be set stays in mFace, and the destructor frees it.
      if (FT_Set_Pixel_Sizes(mFace, 0, size) != 0) return false;
      const FT_Size_Metrics& m = mFace->size->metrics;
      const long ascent = pixels(m.ascender);
      // The descender is negative below the baseline. Ascender 15 px and descender -4 px give
      // baseline 15 and height 19.
      const long descent = -pixels(m.descender);
      mBaseline = U32(ascent > 0 ? ascent : 0);
      mHeight = U32(ascent + descent > 0 ? ascent + descent : 0);
      return mHeight > 0;
   }

private:
   UTF32 mappedCodePoint(UTF16 unit) const
   {
      // Without a map, the UTF-16 unit is used directly as the code point. With a map, units past
      // its end count as invalid.
      if (!mMapped) return unit;
      return unit < mGlyphMap.size() ? mGlyphMap[unit] : 0;
   }

   FT_Face mFace = nullptr;
   bool mMapped = false;
   std::vector<UTF32> mGlyphMap;
   U32 mHeight = 0;
   U32 mBaseline = 0;
   CharInfo mInfo = {};
};
} // namespace

PlatformFont* createPlatformFont(const char* faceName, U32 size, U32 charSet)
{
   FreeTypeFont* font = new FreeTypeFont;
   // create ignores its third argument, so charSet has no effect here.
   if (font->create(faceName, size, charSet)) return font;
   delete font;
   return nullptr;
}

void destroyPlatformFonts()
{
   std::lock_guard<std::mutex> guard(gFreeTypeLock);
   if (gFreeType) FT_Done_FreeType(gFreeType);
   gFreeType = nullptr;
   // FreeType is shut down first, then fontconfig, under the same lock. Fonts still alive after
   // this call must not load glyphs.
   FcFini();
}
