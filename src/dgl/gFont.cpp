/*
 * Keeps a bitmap font cache: glyphs are rendered on demand by a platform font, packed into
 * alpha-format texture sheets, and found through a remap table indexed by UTF-16 code unit. The
 * UTF-8 measuring and line-break functions convert text to UTF-16 in frame memory and then query
 * glyphs, and that query fills the cache as a side effect under the font's mutex. A font is a
 * resource whose cache file holds, in the order write emits and read expects, the metrics, the
 * glyph records, the sheets as PNG images, the packing cursor and a zlib-compressed slice of the
 * remap table; a developer build writes it back when the font is destroyed. Strip export and
 * import let all glyphs be edited as one image and then repacked into sheets. Console functions
 * populate, list, write and copy cached fonts.
 */
#include "dgl/gFont.h"

#include "console/console.h"
#include "core/fileStream.h"
#include "core/findMatch.h"
#include "core/frameAllocator.h"
#include "dgl/bitmapIO.h"
#include "core/safeFileStream.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "core/unicode.h"
#include "core/version.h"
#include "dgl/gBitmap.h"
#include "platform/platformMutex.h"
#include "platform/platformString.h"
#include "platform/platformUtil.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace
{
// Shared by every font for sheet texture names.
U32 gSheetCounter = 0;

// When set, makePlatformFont calls this factory instead of createPlatformFont.
GFont::PlatformFontFactory gFactory = nullptr;

// Largest compressed remap slice accepted from a file.
const U32 c_maxRemapBytes = 1u << 20;

// UTF-16 copy of at most n units of text in frame memory; released by the
// caller restoring the water mark.
UTF16* toUTF16(const UTF8* text, U32 n, U32& units)
{
   units = 0;
   if (!text) return nullptr;
   const U32 length = U32(std::strlen(text));
   // The buffer holds up to min(length, n) units plus one more unit. The count the conversion
   // returns becomes units, so callers measure only what was actually converted.
   const U32 room = std::min(length, n) + 1;
   UTF16* buffer = static_cast<UTF16*>(FrameAllocator::alloc(room * sizeof(UTF16)));
   units = convertUTF8toUTF16(text, buffer, room);
   return buffer;
}

bool isDeveloperBuild()
{
   const char* type = currentGameTypeString();
   return type && dStricmp(type, "DEVELOPER") == 0;
}

ResourceInstance* constructFont(Stream& stream)
{
   GFont* font = new GFont;
   if (!font->read(stream))
   {
      delete font;
      return nullptr;
   }
   font->setPlatformFont(GFont::makePlatformFont(font->getFaceName(), font->getSize(), font->getCharSet()));
   return font;
}

struct FrameMark
{
   // Taking the water mark on construction and restoring it in the destructor frees the frame
   // memory that toUTF16 used. This happens only after the enclosing function has computed its
   // return value.
   U32 mark = FrameAllocator::getWaterMark();
   ~FrameMark() { FrameAllocator::setWaterMark(mark); }
};
} // namespace

GFont::GFont()
    : mPlatformFont(nullptr), mCurrentX(-1), mCurrentY(-1), mCurrentSheet(-1), mCacheFilename(nullptr),
      mFaceName(nullptr), mSize(0), mCharSet(0), mHeight(0), mBaseline(0), mAscent(0), mDescent(0),
      mRemap(new U32[c_remapSize]), mMutex(Mutex::create())
{
   // Every unit starts unmapped. A cursor sheet of −1 means no sheet exists yet, so the first
   // glyph added opens one.
   std::fill(mRemap, mRemap + c_remapSize, c_noGlyph);
}

GFont::~GFont()
{
   // The cache file is written only for a font that has a cache name, in a developer build, and
   // when a resource manager exists.
   if (mCacheFilename && isDeveloperBuild() && gResourceManager)
   {
      // A cache file is replaced only by a complete one.
      SafeFileStream stream;
      if (gResourceManager->openFileForReplace(stream, mCacheFilename) && write(stream)) stream.commit();
   }
   freeGlyphData();
   delete mPlatformFont;
   Mutex::destroy(mMutex);
   delete[] mRemap;
}

void GFont::freeGlyphData()
{
   for (U32 i = 0; i < mGlyphs.size(); i++)
   {
      delete[] mGlyphs[i].bitmapData;
      mGlyphs[i].bitmapData = nullptr;
   }
}

void GFont::setPlatformFontFactory(PlatformFontFactory factory)
{
   gFactory = factory;
}

PlatformFont* GFont::makePlatformFont(const char* faceName, U32 size, U32 charSet)
{
   if (!faceName) return nullptr;
   return gFactory ? gFactory(faceName, size, charSet) : createPlatformFont(faceName, size, charSet);
}

void GFont::setPlatformFont(PlatformFont* font)
{
   // Installing the font already held must not delete it.
   if (font != mPlatformFont) delete mPlatformFont;
   mPlatformFont = font;
}

void GFont::setCacheFilename(const char* path)
{
   mCacheFilename = path ? gStringTable->insert(path, true) : nullptr;
}

void GFont::getFontCacheFilename(const char* cacheDirectory, const char* faceName, U32 size, U32 charSet,
                                 char* buffer, U32 bufferSize)
{
   // For example, the directory "fonts", the face "Courier" and size 14 give "fonts/Courier 14 ("
   // followed by the charset name and ").uft". A null directory gives a path starting with "/".
   dSprintf(buffer, bufferSize, "%s/%s %d (%s).uft", cacheDirectory ? cacheDirectory : "", faceName,
            S32(size), getCharSetName(charSet));
}

void GFont::registerResourceType()
{
   if (gResourceManager) gResourceManager->registerExtension(".uft", constructFont);
}

void GFont::initFromPlatformFont(PlatformFont* font, const char* faceName, U32 size, U32 charSet)
{
   setPlatformFont(font);
   // A sheet is opened first so the packing cursor is already on sheet 0 before any glyph is
   // added.
   addSheet();
   mFaceName = gStringTable->insert(faceName);
   mSize = size;
   mCharSet = charSet;
   mHeight = font->getFontHeight();
   mBaseline = font->getFontBaseline();
   mAscent = mBaseline;
   // The ascent equals the baseline and the descent is the rest of the height, never below 0. For
   // example, height 16 and baseline 12 give descent 4.
   mDescent = mHeight > mBaseline ? mHeight - mBaseline : 0;
}

Resource<GFont> GFont::create(const char* cacheDirectory, const char* faceName, U32 size, U32 charSet)
{
   if (!faceName || !gResourceManager) return Resource<GFont>();
   char path[1024];
   getFontCacheFilename(cacheDirectory, faceName, size, charSet, path, sizeof(path));

   // The cache path is tried as a resource first. An entry whose instance is not a font is
   // unlocked and then ignored.
   ResourceObject* entry = gResourceManager->load(path);
   if (entry)
   {
      if (GFont* font = dynamic_cast<GFont*>(entry->mInstance))
      {
         font->setCacheFilename(path);
         return Resource<GFont>(entry);
      }
      gResourceManager->unlock(entry);
   }

   if (PlatformFont* platformFont = makePlatformFont(faceName, size, charSet))
   {
      GFont* font = new GFont;
      font->initFromPlatformFont(platformFont, faceName, size, charSet);
      font->setCacheFilename(path);
      // The new font is added under its cache path and loaded back, so the handle returned is
      // managed by the resource manager like a font read from disk.
      gResourceManager->add(path, font);
      return Resource<GFont>(gResourceManager->load(path));
   }

   // One fallback attempt; a fallback face that cannot be made either gives
   // an empty handle instead of asking again.
   const char* fallback = dStricmp(faceName, "lucida console") == 0 ? "Courier" : "Helvetica";
   // The recursion is bounded. Asking for the fallback face itself stops here, and the fallback of
   // "Courier" is "Helvetica", whose own fallback is itself.
   if (dStricmp(faceName, fallback) == 0) return Resource<GFont>();
   // The fallback platform font is made only as a probe and deleted. The recursive create makes
   // its own, so recursion happens only when the fallback face can actually be made.
   if (PlatformFont* platformFont = makePlatformFont(fallback, size, charSet))
   {
      delete platformFont;
      return create(cacheDirectory, fallback, size, charSet);
   }
   Con::errorf("GFont::create - cannot make font '%s' %d or its fallback '%s'.", faceName, S32(size),
               fallback);
   return Resource<GFont>();
}

void GFont::addSheet()
{
   char name[32];
   // The counter is shared by all fonts, so each sheet texture name is unique across fonts.
   dSprintf(name, sizeof(name), "newfont_%d", S32(gSheetCounter++));
   GBitmap* bitmap = new GBitmap(c_sheetSize, c_sheetSize, false, GBitmap::Alpha);
   bitmap->clear();
   TextureRef sheet(name, bitmap, UpdatableTexture, false);
   sheet.setFilterNearest();
   mSheets.push_back(sheet);
   mCurrentX = 0;
   mCurrentY = 0;
   mCurrentSheet = S32(mSheets.size()) - 1;
}

void GFont::addBitmap(CharInfo& info)
{
   // Rows are as tall as the font; a glyph taller than that takes its own
   // height so that it never passes the sheet's bottom.
   const U32 rowHeight = std::max<U32>(info.height, std::min<U32>(mHeight, c_sheetSize));
   S32 nextX = mCurrentX + info.width;
   S32 nextY = mCurrentY + S32(rowHeight);
   // A new sheet is needed when none exists or when this row would pass the sheet's bottom; the
   // glyph then starts at its top-left corner.
   if (mCurrentSheet < 0 || nextY > 255)
   {
      addSheet();
      nextX = info.width;
      nextY = S32(rowHeight);
   }
   // A glyph that would pass the right edge starts a new row. If that row would also pass the
   // bottom, a new sheet resets the cursor to 0, 0.
   if (nextX > 255)
   {
      mCurrentX = 0;
      mCurrentY += S32(rowHeight);
      nextY = mCurrentY + S32(rowHeight);
      if (nextY > 255) addSheet();
   }
   // The sheet index and offsets are stored in the record; the 8-bit offsets fit because the
   // cursor is kept inside the sheet.
   info.bitmapIndex = U16(mCurrentSheet);
   info.xOffset = U8(mCurrentX);
   info.yOffset = U8(mCurrentY);
   mCurrentX += info.width;

   // Without a texture manager (a dedicated server, a tool) a sheet keeps no
   // bitmap: the glyph is placed and measured but has no pixels.
   GBitmap* sheet = mSheets[mCurrentSheet].getBitmap();
   if (!sheet) return;
   for (U32 row = 0; row < info.height; row++)
      std::memcpy(sheet->getAddress(info.xOffset, info.yOffset + row), info.bitmapData + row * info.width,
                  info.width);
   // Marks the sheet so its texture is uploaded again with the new glyph.
   mSheets[mCurrentSheet].refresh();
}

bool GFont::isValidChar(UTF16 unit)
{
   // A cached unit is answered without taking the lock; only a miss asks the platform font.
   if (mRemap[unit] != c_noGlyph) return true;
   if (!mPlatformFont || !mPlatformFont->isValidChar(unit)) return false;

   Mutex::lock(mMutex);
   CharInfo info = mPlatformFont->getCharInfo(unit);
   // A valid unit with no pixels, such as a space, still gets a record with zero size, so its
   // advance is kept. Any pixel buffer it came with is freed.
   if (info.bitmapData && info.width > 0 && info.height > 0)
      addBitmap(info);
   else
   {
      delete[] info.bitmapData;
      info.bitmapData = nullptr;
      info.width = info.height = 0;
   }
   mGlyphs.push_back(info);
   // The remap entry is the index of the record just appended.
   mRemap[unit] = mGlyphs.size() - 1;
   Mutex::unlock(mMutex);
   return true;
}

const GFont::CharInfo& GFont::getCharInfo(UTF16 unit)
{
   // Returned for units the font cannot show; every field is zero apart from the first one.
   static CharInfo empty = {0xFFFF, 0, 0, 0, 0, 0, 0, 0, nullptr};
   if (!isValidChar(unit)) return empty;
   return mGlyphs[mRemap[unit]];
}

// Counts mapped units by scanning the whole remap table.
U32 GFont::getMappedCount() const
{
   U32 count = 0;
   for (U32 i = 0; i < c_remapSize; i++)
      count += mRemap[i] != c_noGlyph;
   return count;
}

TextureRef GFont::getTextureHandle(U32 sheet) const
{
   return sheet < mSheets.size() ? mSheets[sheet] : TextureRef();
}

GBitmap* GFont::getSheetBitmap(U32 sheet) const
{
   return sheet < mSheets.size() ? mSheets[sheet].getBitmap() : nullptr;
}

// ---- measuring --------------------------------------------------------------------

U32 GFont::getStrNWidth(const UTF16* text, U32 n, bool precise)
{
   if (!text) return 0;
   U32 width = 0;
   const CharInfo* lastValid = nullptr;
   for (U32 i = 0; i < n && text[i]; i++)
   {
      // Clearing this on each unit means that a trailing tab or unknown unit adds no overhang in
      // precise mode.
      lastValid = nullptr;
      if (text[i] == '\t')
      {
         // A tab adds three advances of a space and is skipped when the font has no space.
         if (isValidChar(' ')) width += 3 * getCharInfo(' ').xIncrement;
         continue;
      }
      if (!isValidChar(text[i])) continue;
      lastValid = &getCharInfo(text[i]);
      width += lastValid->xIncrement;
   }
   // Precise mode adds the last glyph's overhang beyond its advance. For example, a final glyph 9
   // wide with an advance of 7 adds 2.
   if (precise && lastValid && lastValid->width > lastValid->xIncrement)
      width += lastValid->width - lastValid->xIncrement;
   return width;
}

U32 GFont::getStrWidth(const UTF8* text)
{
   return getStrNWidth(text, text ? U32(std::strlen(text)) : 0);
}

U32 GFont::getStrNWidth(const UTF8* text, U32 n)
{
   if (!text || !*text || n == 0) return 0;
   FrameMark mark;
   U32 units;
   UTF16* wide = toUTF16(text, n, units);
   return getStrNWidth(wide, units, false);
}

U32 GFont::getStrWidthPrecise(const UTF8* text)
{
   return getStrNWidthPrecise(text, text ? U32(std::strlen(text)) : 0);
}

U32 GFont::getStrNWidthPrecise(const UTF8* text, U32 n)
{
   if (!text || !*text || n == 0) return 0;
   FrameMark mark;
   U32 units;
   UTF16* wide = toUTF16(text, n, units);
   return getStrNWidth(wide, units, true);
}

U32 GFont::getBreakPos(const UTF8* text, U32 n, U32 width, bool breakOnWhitespace)
{
   if (!text || !*text || n == 0) return 0;
   FrameMark mark;
   U32 units;
   UTF16* wide = toUTF16(text, n, units);
   return getBreakPos(wide, units, width, breakOnWhitespace);
}

U32 GFont::getBreakPos(const UTF16* text, U32 n, U32 width, bool breakOnWhitespace)
{
   U32 pos = 0;
   U32 lastSpace = 0;
   bool sawSpace = false;
   bool stopped = false;
   // The width is clamped to the largest positive 32-bit value so it stays non-negative as a
   // signed counter.
   S32 remaining = S32(getMin(width, U32(0x7FFFFFFF)));
   for (; pos < n; pos++)
   {
      // A tab counts as one space here.
      UTF16 c = text[pos] == '\t' ? UTF16(' ') : text[pos];
      if (!isValidChar(c)) continue;
      const CharInfo& info = getCharInfo(c);
      if (c == ' ')
      {
         sawSpace = true;
         lastSpace = pos + 1;
      }
      // Stops before the first glyph whose image width or advance no longer fits the room left.
      if (remaining < S32(info.width) || remaining < S32(info.xIncrement))
      {
         stopped = true;
         break;
      }
      remaining -= info.xIncrement;
   }
   // For example, with a width of 20 and glyphs 6 wide with advance 6, three glyphs fit and the
   // fourth stops at position 3. If the unit at index 1 was a space and whitespace breaking is on,
   // the result is 2 instead.
   if (stopped && breakOnWhitespace && sawSpace) return lastSpace;
   return pos;
}

// ---- font cache files -------------------------------------------------------------

bool GFont::write(Stream& stream)
{
   // read expects exactly this order, so any field added here must be read at the same point
   // there.
   stream.write(c_fileVersion);
   stream.writeString(mFaceName);
   stream.write(mSize);
   stream.write(mCharSet);
   stream.write(mHeight);
   stream.write(mBaseline);
   stream.write(mAscent);
   stream.write(mDescent);
   stream.write(U32(mGlyphs.size()));
   for (U32 i = 0; i < mGlyphs.size(); i++)
   {
      const CharInfo& g = mGlyphs[i];
      stream.write(g.bitmapIndex);
      stream.write(g.xOffset);
      stream.write(g.yOffset);
      stream.write(g.width);
      stream.write(g.height);
      stream.write(g.xOrigin);
      stream.write(g.yOrigin);
      stream.write(g.xIncrement);
   }
   stream.write(U32(mSheets.size()));
   for (U32 i = 0; i < mSheets.size(); i++)
   {
      GBitmap* bitmap = mSheets[i].getBitmap();
      // Fails when a sheet has no bitmap, which happens when the font was built without a texture
      // manager.
      if (!bitmap || !bitmap->writePNG(stream)) return false;
   }
   stream.write(U32(mCurrentX));
   stream.write(U32(mCurrentY));
   stream.write(U32(mCurrentSheet));

   // When no unit is mapped, first stays above last and no remap slice follows. read checks the
   // same condition.
   U32 first = 0x7FFFFFFF;
   U32 last = 0;
   for (U32 i = 0; i < c_remapSize; i++)
   {
      if (mRemap[i] == c_noGlyph) continue;
      first = std::min(first, i);
      last = std::max(last, i);
   }
   stream.write(first);
   stream.write(last);
   if (last >= first)
   {
      // For example, mapped units from 32 to 126 give 95 entries, which is 380 raw bytes before
      // compression.
      const U32 count = last - first + 1;
      // Entries are stored big-endian.
      Vector<U8> raw;
      raw.setSize(count * 4);
      for (U32 i = 0; i < count; i++)
      {
         const U32 v = mRemap[first + i];
         raw[i * 4 + 0] = U8(v >> 24);
         raw[i * 4 + 1] = U8(v >> 16);
         raw[i * 4 + 2] = U8(v >> 8);
         raw[i * 4 + 3] = U8(v);
      }
      // compressBound gives the largest output the compressor can produce. The actual size it
      // writes back is what goes to the stream.
      uLongf packedSize = compressBound(raw.size());
      Vector<U8> packed;
      packed.setSize(U32(packedSize));
      if (compress2(packed.address(), &packedSize, raw.address(), raw.size(), 9) != Z_OK) return false;
      stream.write(U32(packedSize));
      stream.write(U32(packedSize), packed.address());
   }
   return stream.getStatus() == Stream::StatusOk;
}

bool GFont::read(Stream& stream)
{
   U32 version = 0;
   // A file of another version is rejected whole, so the caller falls back to making the font from
   // the platform font.
   if (!stream.read(&version) || version != c_fileVersion) return false;
   char face[256];
   stream.readString(face);
   mFaceName = gStringTable->insert(face);
   U32 glyphCount = 0;
   stream.read(&mSize);
   stream.read(&mCharSet);
   stream.read(&mHeight);
   stream.read(&mBaseline);
   stream.read(&mAscent);
   stream.read(&mDescent);
   stream.read(&glyphCount);
   // More glyphs than remap entries could never all be addressed, so such a count is rejected
   // before any room is allocated.
   if (stream.getStatus() != Stream::StatusOk || glyphCount > c_remapSize) return false;
   // Nine bytes a glyph: the records must be in the file before room is
   // made for them.
   if (!BitmapIO::mayHold(stream, glyphCount * 9)) return false;

   mGlyphs.setSize(glyphCount);
   for (U32 i = 0; i < glyphCount; i++)
   {
      CharInfo& g = mGlyphs[i];
      stream.read(&g.bitmapIndex);
      stream.read(&g.xOffset);
      stream.read(&g.yOffset);
      stream.read(&g.width);
      stream.read(&g.height);
      stream.read(&g.xOrigin);
      stream.read(&g.yOrigin);
      stream.read(&g.xIncrement);
      // Loaded glyphs carry no pixel buffer; their pixels live only in the sheets.
      g.bitmapData = nullptr;
   }

   U32 sheetCount = 0;
   stream.read(&sheetCount);
   if (stream.getStatus() != Stream::StatusOk || sheetCount > 0xFFFF) return false;
   for (U32 i = 0; i < sheetCount; i++)
   {
      GBitmap* bitmap = new GBitmap;
      // Sheets must be alpha bitmaps, the format addSheet makes.
      if (!bitmap->readPNG(stream) || bitmap->getFormat() != GBitmap::Alpha)
      {
         delete bitmap;
         return false;
      }
      char name[32];
      dSprintf(name, sizeof(name), "font_%d", S32(gSheetCounter++));
      TextureRef sheet(name, bitmap, UpdatableTexture, false);
      sheet.setFilterNearest();
      mSheets.push_back(sheet);
   }

   // Every glyph image must lie inside its sheet.
   for (U32 i = 0; i < glyphCount; i++)
   {
      const CharInfo& g = mGlyphs[i];
      if (g.width == 0 || g.height == 0) continue;
      // A glyph naming a sheet past the last one is rejected.
      if (g.bitmapIndex >= sheetCount) return false;
      GBitmap* sheet = mSheets[g.bitmapIndex].getBitmap();
      if (!sheet || U32(g.xOffset) + g.width > sheet->getWidth() ||
          U32(g.yOffset) + g.height > sheet->getHeight())
         return false;
   }

   U32 cursorX = 0, cursorY = 0, cursorSheet = 0, first = 0, last = 0;
   stream.read(&cursorX);
   stream.read(&cursorY);
   stream.read(&cursorSheet);
   stream.read(&first);
   stream.read(&last);
   if (stream.getStatus() != Stream::StatusOk) return false;
   mCurrentX = S32(cursorX);
   mCurrentY = S32(cursorY);
   mCurrentSheet = S32(cursorSheet);
   // The cursor must name a sheet (or none) and a place on it.
   if (mCurrentSheet >= S32(sheetCount) || mCurrentX > 256 || mCurrentY > 256 ||
       (mCurrentSheet < 0 && sheetCount > 0))
      return false;

   if (last >= first)
   {
      if (first >= c_remapSize || last >= c_remapSize) return false;
      U32 packedSize = 0;
      // The compressed size must be non-zero and no more than 1 MiB before a buffer is made for
      // it.
      if (!stream.read(&packedSize) || packedSize == 0 || packedSize > c_maxRemapBytes) return false;
      Vector<U8> packed;
      packed.setSize(packedSize);
      if (!stream.read(packedSize, packed.address())) return false;
      const U32 count = last - first + 1;
      Vector<U8> raw;
      raw.setSize(count * 4);
      uLongf rawSize = raw.size();
      // The decompressed size must equal exactly four bytes per entry of the range.
      if (uncompress(raw.address(), &rawSize, packed.address(), packedSize) != Z_OK || rawSize != count * 4)
      {
         Con::errorf("GFont::read - invalid remap table data!");
         return false;
      }
      for (U32 i = 0; i < count; i++)
      {
         const U32 v = (U32(raw[i * 4]) << 24) | (U32(raw[i * 4 + 1]) << 16) | (U32(raw[i * 4 + 2]) << 8) |
                       U32(raw[i * 4 + 3]);
         // An entry that points past the glyph records clears the whole table, so no partial
         // mapping to missing glyphs remains after a failed read.
         if (v != c_noGlyph && v >= glyphCount)
         {
            std::fill(mRemap, mRemap + c_remapSize, c_noGlyph);
            return false;
         }
         mRemap[first + i] = v;
      }
   }
   // Reaching the end of the stream still counts as success, since the remap slice can be the last
   // data in the file.
   return stream.getStatus() == Stream::StatusOk || stream.getStatus() == Stream::StatusEndOfStream;
}

// ---- strips -----------------------------------------------------------------------

bool GFont::exportStrip(const char* fileName, U32 padding, U32 kerning)
{
   if (mSheets.empty() || !mSheets[0].getBitmap()) return false;
   S32 top = 0, bottom = 0;
   U32 width = 0;
   for (U32 i = 0; i < mGlyphs.size(); i++)
   {
      const CharInfo& g = mGlyphs[i];
      // top tracks the highest glyph edge above the baseline as a negative offset, and bottom
      // tracks the lowest edge below it, so the strip is tall enough for every glyph.
      top = std::min(top, S32(mBaseline) - g.yOrigin);
      bottom = std::max(bottom, S32(g.height) + S32(mBaseline) - g.yOrigin);
      // Each cell is the glyph width plus padding on both sides plus the kerning gap. importStrip
      // must cut cells of the same width.
      width += g.width + 2 * padding + kerning;
   }
   const S32 height = bottom + S32(2 * padding) - top;
   if (width == 0 || height <= 0) return false;
   GBitmap strip(width, U32(height), false, mSheets[0].getBitmap()->getFormat());
   strip.clear();
   // The first glyph starts after one padding and one kerning gap.
   S32 x = S32(padding + kerning);
   for (U32 i = 0; i < mGlyphs.size(); i++)
   {
      const CharInfo& g = mGlyphs[i];
      if (g.bitmapIndex < mSheets.size() && g.width && g.height)
         strip.blendRect(*mSheets[g.bitmapIndex].getBitmap(), RectI(g.xOffset, g.yOffset, g.width, g.height),
                         Point2I(x, S32(mBaseline + padding) - g.yOrigin), 1.0f);
      x += g.width + 2 * padding + kerning;
   }
   FileStream stream;
   if (!gResourceManager || !gResourceManager->openFileForWrite(stream, fileName))
   {
      Con::errorf("GFont::exportStrip - failed to open '%s' for writing.", fileName);
      return false;
   }
   const bool ok = strip.writePNG(stream);
   stream.close();
   return ok;
}

bool GFont::importStrip(const char* fileName, U32 padding, U32 kerning)
{
   GBitmap* strip = GBitmap::loadResource(fileName);
   if (!strip)
   {
      Con::errorf("GFont::importStrip - could not load file '%s'!", fileName);
      return false;
   }
   struct Piece
   {
      U32 glyph;
      GBitmap* image;
   };
   Vector<Piece> pieces;
   U32 x = 0;
   bool ok = true;
   for (U32 i = 0; i < mGlyphs.size(); i++)
   {
      CharInfo& g = mGlyphs[i];
      // Glyphs without pixels take no cell, as in exportStrip, so the cells are read in the same
      // order they were written.
      if (!g.width || !g.height || g.bitmapIndex == 0xFFFF) continue;
      const U32 w = g.width + 2 * padding + kerning;
      const U32 h = g.height + 2 * padding;
      // A cell must fit inside a sheet and in the 8-bit glyph width and height.
      if (w > c_sheetSize - 1 || h > c_sheetSize - 1)
      {
         ok = false;
         break;
      }
      GBitmap* image = new GBitmap(w, h, false, strip->getFormat());
      image->clear();
      image->blendRect(*strip, RectI(S32(x), S32(mBaseline) - g.yOrigin, S32(w), S32(h)), Point2I(0, 0),
                       1.0f);
      x += w;
      // The glyph grows by its padding and kerning. For example, a glyph 8 wide with padding 1 and
      // kerning 2 becomes 8 + 2 + 2 = 12 wide, and its advance grows by 2.
      g.width = U8(w);
      g.height = U8(h);
      g.xIncrement = S8(g.xIncrement + S32(kerning));
      pieces.push_back({i, image});
   }
   if (ok)
   {
      // Placing the tallest pieces first lets each row be about as tall as the pieces in it. The
      // stable sort keeps glyph order among pieces of equal height.
      std::stable_sort(pieces.begin(), pieces.end(),
                       [](const Piece& a, const Piece& b)
                       { return a.image->getHeight() > b.image->getHeight(); });
      // The old sheet textures are dropped; every glyph with pixels is placed again below.
      mSheets.clear();
      mCurrentX = mCurrentY = mCurrentSheet = -1;
      GBitmap* sheet = nullptr;
      U32 px = 0, py = 0, rowHeight = 0;
      Vector<GBitmap*> sheets;
      for (U32 i = 0; i < pieces.size(); i++)
      {
         GBitmap* image = pieces[i].image;
         // A piece that does not fit in the current row starts a row below the tallest piece of
         // the row just filled.
         if (sheet && px + image->getWidth() > c_sheetSize)
         {
            px = 0;
            py += rowHeight;
            rowHeight = 0;
         }
         // A new sheet is opened for the first piece and whenever a row would pass the bottom.
         if (!sheet || py + image->getHeight() > c_sheetSize)
         {
            sheet = new GBitmap(c_sheetSize, c_sheetSize, false, strip->getFormat());
            sheet->clear();
            sheets.push_back(sheet);
            px = py = rowHeight = 0;
         }
         sheet->blendRect(*image, RectI(0, 0, image->getWidth(), image->getHeight()), Point2I(px, py), 1.0f);
         CharInfo& g = mGlyphs[pieces[i].glyph];
         g.bitmapIndex = U16(sheets.size() - 1);
         g.xOffset = U8(px);
         g.yOffset = U8(py);
         px += image->getWidth();
         rowHeight = std::max(rowHeight, image->getHeight());
      }
      for (U32 i = 0; i < sheets.size(); i++)
      {
         char name[32];
         dSprintf(name, sizeof(name), "newfont_%d", S32(gSheetCounter++));
         TextureRef ref(name, sheets[i], UpdatableTexture, false);
         ref.setFilterNearest();
         mSheets.push_back(ref);
      }
      // The cursor is left at the last placed position, so glyphs added later continue on the last
      // sheet.
      mCurrentSheet = S32(mSheets.size()) - 1;
      mCurrentX = S32(px);
      mCurrentY = S32(py);
   }
   // Pieces are copied into the sheets by blending, so they are freed whether or not packing ran.
   for (U32 i = 0; i < pieces.size(); i++)
      delete pieces[i].image;
   delete strip;
   return ok;
}

// ---- script functions -------------------------------------------------------------

namespace
{
const char* cacheDirectory()
{
   // This is the directory that GFont::create puts in front of the cache file names.
   return Con::getVariable("$GUI::fontCacheDirectory");
}

// Glyphs of [start, end), each taken modulo 65,536.
void populateRange(GFont* font, U32 start, U32 end, const char* operation)
{
   for (U32 i = start; i < end; i++)
   {
      // For example, 65,601 is taken as unit 65.
      const UTF16 unit = UTF16(i & 0xFFFF);
      if (!font->isValidChar(unit)) Con::warnf("%s - skipping invalid char 0x%x", operation, unit);
   }
}

// The ".uft" resources; the names stay valid until the next search.
void findFontFiles(FindMatch& match)
{
   if (gResourceManager) gResourceManager->findMatches(&match);
}

Resource<GFont> loadCachedFont(const char* path)
{
   ResourceObject* entry = gResourceManager ? gResourceManager->load(path) : nullptr;
   // A resource of another type under a matching name is unlocked and treated as not found.
   if (entry && !dynamic_cast<GFont*>(entry->mInstance))
   {
      gResourceManager->unlock(entry);
      entry = nullptr;
   }
   return Resource<GFont>(entry);
}

bool writeFontTo(GFont* font, const char* path)
{
   SafeFileStream stream;
   if (!gResourceManager->openFileForReplace(stream, path)) return false;
   // The old file is replaced only when the write succeeds and the commit goes through.
   return font->write(stream) && stream.commit();
}
} // namespace

ConsoleFunction(
    populateFontCacheString, void, 4, 4,
    "(faceName, size, string) - Populate the font cache for the specified font with characters from "
    "the specified string.")
{
   // These functions always use charset 0.
   Resource<GFont> font = GFont::create(cacheDirectory(), argv[1], U32(dAtoi(argv[2])), 0);
   if (font.isNull())
   {
      Con::errorf("populateFontCacheString - could not load font '%s %d'!", argv[1], dAtoi(argv[2]));
      return;
   }
   if (!font->getPlatformFont())
   {
      Con::errorf(
          "populateFontCacheString - font '%s %d' has no platform font! Cannot generate more characters.",
          argv[1], dAtoi(argv[2]));
      return;
   }
   // The width is thrown away; measuring is what makes the font render and cache every glyph of
   // the string.
   font->getStrWidthPrecise(argv[3]);
}

ConsoleFunction(
    populateFontCacheRange, void, 5, 5,
    "(faceName, size, rangeStart, rangeEnd) - Populate the font cache for the specified font with "
    "Unicode code points in the specified range. Note we only support BMP-0, so code points range from "
    "0 to 65535.")
{
   Resource<GFont> font = GFont::create(cacheDirectory(), argv[1], U32(dAtoi(argv[2])), 0);
   const U32 start = U32(dAtoi(argv[3])), end = U32(dAtoi(argv[4]));
   if (font.isNull())
   {
      Con::errorf("populateFontCacheRange - could not load font '%s %d'!", argv[1], dAtoi(argv[2]));
      return;
   }
   if (start > end)
   {
      Con::errorf("populateFontCacheRange - range start is after end!");
      return;
   }
   if (!font->getPlatformFont())
   {
      Con::errorf(
          "populateFontCacheRange - font '%s %d' has no platform font! Cannot generate more characters.",
          argv[1], dAtoi(argv[2]));
      return;
   }
   // The end of the range is exclusive.
   populateRange(font, start, end, "populateFontCacheRange");
}

ConsoleFunction(dumpFontCacheStatus, void, 1, 1,
                "() - Return a full description of all cached fonts, along with info on the codepoints each "
                "contains.")
{
   FindMatch match("*.uft", 4096);
   findFontFiles(match);
   Con::printf("Font Cache Status");
   for (U32 i = 0; i < match.numMatches(); i++)
   {
      Resource<GFont> font = loadCachedFont(match.getMatches()[i]);
      if (font.isNull())
      {
         Con::printf("   Couldn't load font : %s", match.getMatches()[i]);
         continue;
      }
      // Prints the face, the size and the count of mapped units, and flags fonts with no platform
      // font.
      Con::printf("   %s %d (%d) %s", font->getFaceName(), S32(font->getSize()), S32(font->getMappedCount()),
                  font->getPlatformFont() ? "" : "- [MISSING]");
   }
}

ConsoleFunction(writeFontCache, void, 1, 1,
                "() - force all cached fonts toserialize themselves to the cache.")
{
   // Only developer builds write font caches.
   if (!isDeveloperBuild()) return;
   FindMatch match("*.uft", 4096);
   findFontFiles(match);
   Con::printf("--------------------------------------------------------------------------");
   Con::printf("   Writing font cache to disk (%d fonts found)", S32(match.numMatches()));
   for (U32 i = 0; i < match.numMatches(); i++)
   {
      const char* path = match.getMatches()[i];
      Resource<GFont> font = loadCachedFont(path);
      if (font.isNull())
      {
         Con::printf(" o Couldn't find font : %s", path);
         continue;
      }
      Con::printf("      o Writing '%s' to disk...", path);
      if (!writeFontTo(font, path)) Con::printf("      o Could not open '%s' for write!", path);
   }
}

ConsoleFunction(populateAllFontCacheString, void, 2, 2,
                "(string) - Populate the font cache for all fonts with characters from the specified string.")
{
   FindMatch match("*.uft", 4096);
   findFontFiles(match);
   Con::printf("Populating font cache with string '%s' (%d fonts found)", argv[1], S32(match.numMatches()));
   for (U32 i = 0; i < match.numMatches(); i++)
   {
      Resource<GFont> font = loadCachedFont(match.getMatches()[i]);
      if (font.isNull()) continue;
      if (!font->getPlatformFont())
      {
         Con::errorf(
             "populateAllFontCacheString - font '%s' has no platform font! Cannot generate more characters.",
             match.getMatches()[i]);
         continue;
      }
      // As in populateFontCacheString, measuring caches the string's glyphs for each font.
      font->getStrWidthPrecise(argv[1]);
   }
}

ConsoleFunction(
    populateAllFontCacheRange, void, 3, 3,
    "(rangeStart, rangeEnd) - Populate the font cache for all fonts with Unicode code points in the "
    "specified range. Note we only support BMP-0, so code points range from 0 to 65535.")
{
   const U32 start = U32(dAtoi(argv[1])), end = U32(dAtoi(argv[2]));
   if (start > end)
   {
      Con::errorf("populateAllFontCacheRange - range start is after end!");
      return;
   }
   FindMatch match("*.uft", 4096);
   findFontFiles(match);
   Con::printf("Populating font cache with range 0x%x to 0x%x (%d fonts found)", start, end,
               S32(match.numMatches()));
   for (U32 i = 0; i < match.numMatches(); i++)
   {
      Resource<GFont> font = loadCachedFont(match.getMatches()[i]);
      if (font.isNull()) continue;
      if (!font->getPlatformFont())
      {
         Con::errorf(
             "populateAllFontCacheRange - font '%s' has no platform font! Cannot generate more characters.",
             match.getMatches()[i]);
         continue;
      }
      Con::printf("   o Populating font '%s'", match.getMatches()[i]);
      // Each font found is filled with the range, end exclusive.
      populateRange(font, start, end, "populateAllFontCacheRange");
   }
}

ConsoleFunction(
    exportCachedFont, void, 6, 6,
    "(fontName, size, fileName, padding, kerning) - Export specified font to the specified filename "
    "as a PNG.")
{
   Resource<GFont> font = GFont::create(cacheDirectory(), argv[1], U32(dAtoi(argv[2])), 0);
   if (font.isNull())
   {
      Con::errorf("populateFontCacheString - could not load font '%s %d'!", argv[1], dAtoi(argv[2]));
      return;
   }
   // The padding and kerning used here must be passed again to importCachedFont so the cells line
   // up.
   font->exportStrip(argv[3], U32(dAtoi(argv[4])), U32(dAtoi(argv[5])));
}

ConsoleFunction(
    importCachedFont, void, 6, 6,
    "(fontName, size, fileName, padding, kerning) - Import an image strip from exportCachedFont. Call "
    "with the same parameters you called exportCachedFont.")
{
   Resource<GFont> font = GFont::create(cacheDirectory(), argv[1], U32(dAtoi(argv[2])), 0);
   if (font.isNull())
   {
      Con::errorf("populateFontCacheString - could not load font '%s %d'!", argv[1], dAtoi(argv[2]));
      return;
   }
   font->importStrip(argv[3], U32(dAtoi(argv[4])), U32(dAtoi(argv[5])));
}

ConsoleFunction(
    duplicateCachedFont, void, 4, 4,
    "(oldFontName, oldFontSize, newFontName) -Copy the specified old font to a new name. The new copy "
    "will not have a platform font backing it, and so will never have characters added to it. But this "
    "is useful for making copies of fonts to add postprocessing effects to via exportCachedFont.")
{
   if (!isDeveloperBuild()) return;
   const U32 size = U32(dAtoi(argv[2]));
   Resource<GFont> font = GFont::create(cacheDirectory(), argv[1], size, 0);
   if (font.isNull())
   {
      Con::errorf("populateFontCacheString - could not load font '%s %d'!", argv[1], S32(size));
      return;
   }
   char path[1024];
   // The copy goes to the path built from the new name, but the face name stored inside the file
   // is still the old font's.
   GFont::getFontCacheFilename(cacheDirectory(), argv[3], size, 0, path, sizeof(path));
   Con::printf("      o Writing duplicate font '%s' to disk...", path);
   if (!writeFontTo(font, path)) Con::printf("      o Could not open '%s' for write!", path);
}
