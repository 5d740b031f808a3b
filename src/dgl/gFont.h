#ifndef DGL_GFONT_H
#define DGL_GFONT_H

// The bitmap font: glyph images packed into 256 x 256 one-byte sheets, a
// metrics record per glyph and a table from UTF-16 code unit to glyph. Glyphs
// are made on first use by the platform font and can be saved to and read
// from font cache files (".uft", version 3).

#include "core/resManager.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "platform/platformFont.h"
#include "platform/types.h"

class GBitmap;
class Stream;

class GFont : public ResourceInstance
{
public:
   typedef PlatformFont::CharInfo CharInfo;

   static constexpr U32 c_fileVersion = 3;
   static constexpr U32 c_sheetSize = 256;
   static constexpr U32 c_remapSize = 65536;
   static constexpr U32 c_noGlyph = 0xFFFFFFFFu;

   GFont();
   ~GFont() override;

   // A font from the cache directory (".uft") or made by the platform font;
   // an unknown face is tried once more with a fallback face.
   static Resource<GFont> create(const char* cacheDirectory, const char* faceName, U32 size, U32 charSet = 0);
   // "%s/%s %d (%s).uft"
   static void getFontCacheFilename(const char* cacheDirectory, const char* faceName, U32 size, U32 charSet,
                                    char* buffer, U32 bufferSize);
   // Registers the ".uft" create function with the resource manager.
   static void registerResourceType();

   // Tests replace the platform font maker; null restores the system one.
   typedef PlatformFont* (*PlatformFontFactory)(const char* faceName, U32 size, U32 charSet);
   static void setPlatformFontFactory(PlatformFontFactory factory);
   static PlatformFont* makePlatformFont(const char* faceName, U32 size, U32 charSet);

   // True when the font has the glyph or its platform font can make it.
   bool isValidChar(UTF16 unit);
   // Callers ask isValidChar first.
   const CharInfo& getCharInfo(UTF16 unit);
   // Glyph index of the unit, or c_noGlyph.
   U32 getGlyphIndex(UTF16 unit) const { return mRemap[unit]; }

   U32 getStrWidth(const UTF8* text);
   U32 getStrNWidth(const UTF8* text, U32 n);
   U32 getStrWidthPrecise(const UTF8* text);
   U32 getStrNWidthPrecise(const UTF8* text, U32 n);
   U32 getBreakPos(const UTF8* text, U32 n, U32 width, bool breakOnWhitespace);
   // The same over n UTF-16 units.
   U32 getBreakPos(const UTF16* text, U32 n, U32 width, bool breakOnWhitespace);
   // The UTF-16 forms of the width functions.
   U32 getStrNWidth(const UTF16* text, U32 n, bool precise);

   U32 getHeight() const { return mHeight; }
   U32 getBaseline() const { return mBaseline; }
   U32 getAscent() const { return mAscent; }
   U32 getDescent() const { return mDescent; }
   U32 getSize() const { return mSize; }
   U32 getCharSet() const { return mCharSet; }
   const char* getFaceName() const { return mFaceName; }
   const char* getCacheFilename() const { return mCacheFilename; }
   void setCacheFilename(const char* path);
   PlatformFont* getPlatformFont() const { return mPlatformFont; }
   void setPlatformFont(PlatformFont* font);

   U32 getSheetCount() const { return mSheets.size(); }
   TextureRef getTextureHandle(U32 sheet) const;
   GBitmap* getSheetBitmap(U32 sheet) const;
   U32 getGlyphCount() const { return mGlyphs.size(); }
   const CharInfo& getGlyph(U32 index) const { return mGlyphs[index]; }
   // Number of code units with a glyph.
   U32 getMappedCount() const;
   void getCursor(S32& x, S32& y, S32& sheet) const
   {
      x = mCurrentX;
      y = mCurrentY;
      sheet = mCurrentSheet;
   }

   // The ".uft" form.
   bool read(Stream& stream);
   bool write(Stream& stream);

   bool exportStrip(const char* fileName, U32 padding, U32 kerning);
   bool importStrip(const char* fileName, U32 padding, U32 kerning);

   // Sets up a font made at run time from its platform font (taken).
   void initFromPlatformFont(PlatformFont* font, const char* faceName, U32 size, U32 charSet);

private:
   void addSheet();
   void addBitmap(CharInfo& info);
   void assignSheet(S32 sheet, GBitmap* bitmap);
   void freeGlyphData();

   PlatformFont* mPlatformFont;
   Vector<TextureRef> mSheets;
   S32 mCurrentX, mCurrentY, mCurrentSheet;
   const char* mCacheFilename;
   const char* mFaceName;
   U32 mSize;
   U32 mCharSet;
   U32 mHeight, mBaseline, mAscent, mDescent;
   Vector<CharInfo> mGlyphs;
   U32* mRemap;
   void* mMutex;
};

#endif
