// The platform font over GDI: glyphs rendered as 65-level grey outlines into
// a shared memory device context, scaled to 8-bit coverage.

#include "platform/platformFont.h"

#include <windows.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platformWin32/winText.h"

namespace
{
// One memory device context and bitmap for all fonts, made on first use.
std::mutex gGdiLock;
HDC gFontDC = nullptr;
HBITMAP gFontBitmap = nullptr;

const U32 kSharedBitmapSize = 256;
// GetGlyphOutline's buffer; a larger image is refused.
const DWORD kGlyphBufferSize = 65536;
// GGO_GRAY8_BITMAP gives 0..64 per pixel.
const U32 kGreyLevels = 64;

bool ensureSharedContext()
{
   if (gFontDC) return true;
   HDC screen = GetDC(nullptr);
   gFontDC = CreateCompatibleDC(screen);
   gFontBitmap = gFontDC ? CreateCompatibleBitmap(screen, kSharedBitmapSize, kSharedBitmapSize) : nullptr;
   ReleaseDC(nullptr, screen);
   if (!gFontBitmap)
   {
      if (gFontDC) DeleteDC(gFontDC);
      gFontDC = nullptr;
      return false;
   }
   SelectObject(gFontDC, gFontBitmap);
   SetBkColor(gFontDC, RGB(0, 0, 0));
   SetTextColor(gFontDC, RGB(255, 255, 255));
   return true;
}

S8 clampS8(long v)
{
   return S8(v < -128 ? -128 : v > 127 ? 127 : v);
}

U8 coverage(U8 grey)
{
   // 64 levels times 4 would overflow a byte at full coverage.
   return grey >= kGreyLevels ? 255 : U8(grey * 4);
}

class WinFont : public PlatformFont
{
public:
   ~WinFont() override
   {
      std::lock_guard<std::mutex> guard(gGdiLock);
      if (mFont) DeleteObject(mFont);
   }

   bool isValidChar(UTF16 unit) override { return mappedUnit(unit) != 0; }
   U32 getFontHeight() const override { return mHeight; }
   U32 getFontBaseline() const override { return mBaseline; }

   const CharInfo& getCharInfo(UTF16 unit) override
   {
      std::memset(&mInfo, 0, sizeof(mInfo));
      mInfo.bitmapIndex = 0xFFFF;
      unit = mappedUnit(unit);
      if (unit == 0) return mInfo;
      std::lock_guard<std::mutex> guard(gGdiLock);
      if (!mFont || !gFontDC) return mInfo;
      SelectObject(gFontDC, mFont);

      static const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
      GLYPHMETRICS metrics;
      std::memset(&metrics, 0, sizeof(metrics));
      const DWORD size = GetGlyphOutlineW(gFontDC, unit, GGO_GRAY8_BITMAP, &metrics, 0, nullptr, &identity);
      const U32 width = metrics.gmBlackBoxX;
      const U32 height = metrics.gmBlackBoxY;
      const U32 pitch = (width + 3) & ~3u;
      // An image larger than a font sheet cannot be packed; it measures only.
      const bool imageFits = size != GDI_ERROR && size > 0 && size <= kGlyphBufferSize && width > 0 &&
                             height > 0 && width <= 255 && height <= 255 && U64(pitch) * height <= size;
      if (imageFits)
      {
         mBuffer.resize(size);
         if (GetGlyphOutlineW(gFontDC, unit, GGO_GRAY8_BITMAP, &metrics, size, mBuffer.data(), &identity) ==
             GDI_ERROR)
            return mInfo;
         mInfo.width = U8(width);
         mInfo.height = U8(height);
         mInfo.xOrigin = clampS8(metrics.gmptGlyphOrigin.x);
         mInfo.yOrigin = clampS8(metrics.gmptGlyphOrigin.y);
         mInfo.xIncrement = clampS8(metrics.gmCellIncX);
         U8* data = new U8[width * height];
         for (U32 row = 0; row < height; row++)
            for (U32 x = 0; x < width; x++)
               data[row * width + x] = coverage(mBuffer[row * pitch + x]);
         mInfo.bitmapData = data;
         return mInfo;
      }
      // No image (a space, or one too large): the advance alone.
      long increment = size != GDI_ERROR ? long(metrics.gmCellIncX) : 0;
      if (size == GDI_ERROR || increment == 0)
      {
         SIZE extent = {0, 0};
         const wchar_t text[1] = {wchar_t(unit)};
         if (GetTextExtentPoint32W(gFontDC, text, 1, &extent)) increment = extent.cx;
      }
      if (increment != 0)
      {
         mInfo.xIncrement = clampS8(increment);
         mInfo.bitmapIndex = 0;
      }
      return mInfo;
   }

   bool create(const char* faceName, U32 size, U32) override
   {
      if (!faceName || !*faceName || size == 0 || size > 1024) return false;
      std::wstring face = WinText::toWide(faceName);
      if (face.size() > 1024) face.resize(1024);
      mMapped = getPlatformFontGlyphMap(faceName, mGlyphMap);
      std::lock_guard<std::mutex> guard(gGdiLock);
      if (!ensureSharedContext()) return false;
      mFont = CreateFontW(int(size), 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                          CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH, face.c_str());
      if (!mFont) return false;
      SelectObject(gFontDC, mFont);
      TEXTMETRICW metrics;
      if (!GetTextMetricsW(gFontDC, &metrics)) return false;
      mHeight = U32(metrics.tmHeight > 0 ? metrics.tmHeight : 0);
      mBaseline = U32(metrics.tmAscent > 0 ? metrics.tmAscent : 0);
      return mHeight > 0;
   }

private:
   // The glyph map's code point as the UTF-16 unit GDI is asked for; 0 when
   // there is none (GDI's glyph calls take one unit, so the map's code
   // points above the basic plane have no glyph here).
   UTF16 mappedUnit(UTF16 unit) const
   {
      if (!mMapped) return unit;
      const UTF32 codePoint = unit < mGlyphMap.size() ? mGlyphMap[unit] : 0;
      return codePoint <= 0xFFFF ? UTF16(codePoint) : 0;
   }

   HFONT mFont = nullptr;
   bool mMapped = false;
   std::vector<UTF32> mGlyphMap;
   U32 mHeight = 0;
   U32 mBaseline = 0;
   CharInfo mInfo = {};
   std::vector<U8> mBuffer;
};
} // namespace

PlatformFont* createPlatformFont(const char* faceName, U32 size, U32 charSet)
{
   WinFont* font = new WinFont;
   if (font->create(faceName, size, charSet)) return font;
   delete font;
   return nullptr;
}

void destroyPlatformFonts()
{
   std::lock_guard<std::mutex> guard(gGdiLock);
   if (gFontDC) DeleteDC(gFontDC);
   if (gFontBitmap) DeleteObject(gFontBitmap);
   gFontDC = nullptr;
   gFontBitmap = nullptr;
}
