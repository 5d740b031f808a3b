/*
 * Holds an image and its mip chain in one pixel block, reached through a table of per-level
 * offsets, with pixel access, simple drawing, the native .dbm stream form and resource lookup.
 * allocateBitmap lays out the block and the offset table that getAddress, extrudeMipLevels, the
 * pixel accessors and writeBitmap all index into. readBitmap builds the same state from a stream,
 * and only after BitmapIO has accepted the stored sizes and offsets. blendRect, fillRect and
 * drawRect write only through setColor, so pixels outside the bitmap are skipped. loadResource
 * finds a file through findResource, tries shorter directory paths when needed, and hands the path
 * to BitmapIO::loadFile.
 */
#include "dgl/gBitmap.h"

#include "console/console.h"
#include "core/stream.h"
#include "dgl/bitmapIO.h"
#include "dgl/bitmapRoutines.h"
#include "platform/platformAssert.h"
#include "platform/platformString.h"

#include <cmath>
#include <cstring>

U32 GBitmap::sJpegQuality = 90;

GBitmap::GBitmap()
    : mInternalFormat(RGB), mBits(nullptr), mByteSize(0), mWidth(0), mHeight(0), mBytesPerPixel(0),
      mNumMipLevels(0), mPalette(nullptr)
{
   // 0xFFFFFFFF marks offset slots beyond the chain; allocateBitmap and deleteImage use the same
   // marker.
   for (U32& offset : mMipLevelOffsets)
      offset = 0xFFFFFFFFu;
}

// Deep copy: the pixel block and the palette are duplicated, so the two bitmaps never share
// storage.
GBitmap::GBitmap(const GBitmap& other) : GBitmap()
{
   mInternalFormat = other.mInternalFormat;
   mByteSize = other.mByteSize;
   if (other.mBits && other.mByteSize)
   {
      mBits = new U8[mByteSize];
      std::memcpy(mBits, other.mBits, mByteSize);
   }
   mWidth = other.mWidth;
   mHeight = other.mHeight;
   mBytesPerPixel = other.mBytesPerPixel;
   mNumMipLevels = other.mNumMipLevels;
   for (U32 i = 0; i < c_maxMipLevels; i++)
      mMipLevelOffsets[i] = other.mMipLevelOffsets[i];
   if (other.mPalette)
      mPalette = new GPalette(*other.mPalette);
}

GBitmap::GBitmap(U32 width, U32 height, bool extrudeMipLevels, BitmapFormat format) : GBitmap()
{
   allocateBitmap(width, height, extrudeMipLevels, format);
}

GBitmap::~GBitmap()
{
   deleteImage();
}

void GBitmap::deleteImage()
{
   delete[] mBits;
   mBits = nullptr;
   mByteSize = 0;
   mWidth = 0;
   mHeight = 0;
   mNumMipLevels = 0;
   for (U32& offset : mMipLevelOffsets)
      offset = 0xFFFFFFFFu;
   delete mPalette;
   mPalette = nullptr;
}

// Palettized, Intensity, Alpha, Luminance and any unknown code all count as one byte per pixel.
U32 GBitmap::bytesPerPixelOf(U32 format)
{
   switch (format)
   {
      case RGB:
         return 3;
      case RGBA:
         return 4;
      case RGB565:
      case RGB5551:
         return 2;
      default:
         return 1;
   }
}

void GBitmap::setPalette(GPalette* palette)
{
   // Passing the palette already held keeps it, instead of freeing it and then storing the freed
   // pointer.
   if (palette != mPalette)
      delete mPalette;
   mPalette = palette;
}

bool GBitmap::allocateBitmap(U32 width, U32 height, bool extrudeMipLevels, BitmapFormat format)
{
   const U32 bpp = bytesPerPixelOf(format);

   U32 offsets[c_maxMipLevels];
   offsets[0] = 0;
   U32 levels = 1;
   // Summed in 64 bits so that width x height x bpp cannot wrap before the size limit is checked.
   U64 total = U64(width) * height * bpp;
   if (extrudeMipLevels)
   {
      // The offset table bounds the chain; sides above 2048 stop at 12 levels.
      U32 w = width, h = height;
      while ((w > 1 || h > 1) && levels < c_maxMipLevels)
      {
         // Each offset is the previous offset plus the previous level's size; w and h still hold
         // that level here. For 4 x 4 RGB the offsets are 0, 48 and 60, and the total is 63 bytes.
         offsets[levels] = offsets[levels - 1] + w * h * bpp;
         w = w > 1 ? w >> 1 : 1;
         h = h > 1 ? h >> 1 : 1;
         total += U64(w) * h * bpp;
         levels++;
      }
      AssertWarn(w <= 1 && h <= 1, "GBitmap::allocateBitmap - mip chain cut at 12 levels");
   }
   // Refused before anything is allocated; deleteImage leaves the bitmap empty on failure.
   if (total > BitmapIO::pixelByteLimit())
   {
      Con::errorf("GBitmap::allocateBitmap - %ux%u bitmap is too large.", width, height);
      deleteImage();
      return false;
   }

   U8* bits = total ? new U8[total] : nullptr;
   if (total)
      std::memset(bits, 0xFF, total);
   // Old bytes are copied as a flat prefix, not row by row. Growing a 2 x 2 RGB image (12 bytes)
   // to 4 x 4 puts both old rows into new row 0.
   if (mBits && bits)
      std::memcpy(bits, mBits, getMin<U64>(mByteSize, total));
   delete[] mBits;

   mBits = bits;
   mByteSize = U32(total);
   mInternalFormat = format;
   mWidth = width;
   mHeight = height;
   mBytesPerPixel = bpp;
   mNumMipLevels = levels;
   for (U32 i = 0; i < c_maxMipLevels; i++)
      mMipLevelOffsets[i] = i < levels ? offsets[i] : 0xFFFFFFFFu;
   return true;
}

U32 GBitmap::getWidth(U32 level) const
{
   // Shifting a 32-bit value by 32 or more is undefined in C++, so such levels count as 0. For
   // width 5, level 2 gives 1, and level 3 gives 0, which is then clamped to 1.
   const U32 w = level < 32 ? mWidth >> level : 0;
   return w ? w : 1;
}

U32 GBitmap::getHeight(U32 level) const
{
   const U32 h = level < 32 ? mHeight >> level : 0;
   return h ? h : 1;
}

U8* GBitmap::getAddress(S32 x, S32 y, U32 level)
{
   // Rows are the level's width times bytes per pixel, with no padding.
   return mBits + mMipLevelOffsets[level] + (U64(x) + U64(y) * getWidth(level)) * mBytesPerPixel;
}

const U8* GBitmap::getAddress(S32 x, S32 y, U32 level) const
{
   return mBits + mMipLevelOffsets[level] + (U64(x) + U64(y) * getWidth(level)) * mBytesPerPixel;
}

void GBitmap::clear()
{
   if (!mWidth || !mHeight || !mBytesPerPixel || !mBits)
      return;
   // Only level 0 is zeroed; the mip levels after it in the block keep their contents.
   std::memset(mBits, 0, U64(mWidth) * mHeight * mBytesPerPixel);
}

namespace
{
   // General 5-5-5-1 reduction for sources that are not exactly twice the
   // destination (a side of 1, or odd sides): source coordinates are clamped.
   void extrude5551Clamped(const U16* src, U16* dst, U32 srcW, U32 srcH, U32 dstW, U32 dstH)
   {
      // Each output pixel averages its 2 x 2 source block per channel, with a shift that
      // truncates. Clamping repeats the last row or column, so a 1 x 2 source reads column 0 twice
      // for its single output pixel.
      for (U32 y = 0; y < dstH; y++)
      {
         const U32 y0 = getMin(2 * y, srcH - 1), y1 = getMin(2 * y + 1, srcH - 1);
         for (U32 x = 0; x < dstW; x++)
         {
            const U32 x0 = getMin(2 * x, srcW - 1), x1 = getMin(2 * x + 1, srcW - 1);
            const U16 t[4] = {src[y0 * srcW + x0], src[y0 * srcW + x1], src[y1 * srcW + x0],
                              src[y1 * srcW + x1]};
            U32 r = 0, g = 0, b = 0;
            for (U16 p : t)
            {
               r += (p >> 11) & 0x1F;
               g += (p >> 6) & 0x1F;
               b += (p >> 1) & 0x1F;
            }
            *dst++ = U16(((r >> 2) << 11) | ((g >> 2) << 6) | ((b >> 2) << 1));
         }
      }
   }
}

void GBitmap::extrudeMipLevels(bool clearBorders)
{
   if (!mBits)
      return;
   // A bitmap with only level 0 gets a chain first. allocateBitmap copies the old bytes to offset
   // 0, so level 0 survives.
   if (mNumMipLevels <= 1)
   {
      if (!allocateBitmap(mWidth, mHeight, true, getFormat()))
         return;
   }

   // Levels are built in order because each one reads the level just written.
   for (U32 i = 1; i < mNumMipLevels; i++)
   {
      const U8* src = getAddress(0, 0, i - 1);
      U8* dst = getAddress(0, 0, i);
      const U32 sw = getWidth(i - 1), sh = getHeight(i - 1);
      switch (mInternalFormat)
      {
         case RGB:
            // The shared routines take the source height before its width.
            bitmapRoutines.bitmapExtrudeRGB(src, dst, sh, sw);
            break;
         case RGBA:
            bitmapRoutines.bitmapExtrudeRGBA(src, dst, sh, sw);
            break;
         case Palettized:
            bitmapRoutines.bitmapExtrudePaletted(src, dst, sh, sw);
            break;
         case RGB5551:
         {
            const U32 dw = getWidth(i), dh = getHeight(i);
            // The fast routine needs an exact halving. A 1 x 8 level reduces to 1 x 4, and 1 is
            // not twice 1, so the clamped path handles it.
            if (sw == 2 * dw && sh == 2 * dh)
               bitmapRoutines.bitmapExtrude5551(src, dst, dh, dw);
            else
               extrude5551Clamped(reinterpret_cast<const U16*>(src), reinterpret_cast<U16*>(dst), sw, sh,
                                  dw, dh);
            break;
         }
         default:
            // Intensity, alpha, luminance and 5-6-5 levels keep the fill.
            break;
      }
   }

   if (clearBorders)
   {
      for (U32 i = 1; i < mNumMipLevels; i++)
      {
         const U32 w = getWidth(i), h = getHeight(i);
         U8* level = getAddress(0, 0, i);
         const U32 rowBytes = w * mBytesPerPixel;
         // A side below 3 leaves no inner pixels; a 2 x 2 level is all border, so it is zeroed
         // whole.
         if (w < 3 || h < 3)
         {
            std::memset(level, 0, rowBytes * h);
            continue;
         }
         std::memset(level, 0, rowBytes);
         std::memset(level + (h - 1) * rowBytes, 0, rowBytes);
         // Only the inner rows get their end pixels cleared, because the top and bottom rows are
         // already zero.
         for (U32 y = 1; y < h - 1; y++)
         {
            std::memset(level + y * rowBytes, 0, mBytesPerPixel);
            std::memset(level + y * rowBytes + (w - 1) * mBytesPerPixel, 0, mBytesPerPixel);
         }
      }
   }
}

bool GBitmap::getColor(U32 x, U32 y, ColorI& color) const
{
   if (x >= mWidth || y >= mHeight || !mBits)
      return false;
   if (mInternalFormat == Palettized && !mPalette)
      return false;

   const U8* p = getAddress(x, y);
   switch (mInternalFormat)
   {
      case Palettized:
         color = mPalette->getColor(*p);
         return true;
      case Intensity:
      case Alpha:
      case Luminance:
         // One-byte formats report their byte in all four channels.
         color.set(*p, *p, *p, *p);
         return true;
      case RGB:
         color.set(p[0], p[1], p[2], 255);
         return true;
      case RGBA:
         color.set(p[0], p[1], p[2], p[3]);
         return true;
      case RGB5551:
      {
         U16 word;
         std::memcpy(&word, p, 2);
         // Components are not scaled up: the word 0xFFFF reads as (31, 31, 31, 255).
         color.set(U8((word >> 11) & 0x1F), U8((word >> 6) & 0x1F), U8((word >> 1) & 0x1F),
                   (word & 1) ? 255 : 0);
         return true;
      }
      default:
         return false;
   }
}

bool GBitmap::getColorBGRA(U32 x, U32 y, ColorI& color) const
{
   if (!getColor(x, y, color))
      return false;
   const U8 red = color.red;
   color.red = color.blue;
   color.blue = red;
   return true;
}

bool GBitmap::setColor(U32 x, U32 y, const ColorI& color)
{
   if (x >= mWidth || y >= mHeight || !mBits)
      return false;
   if (mInternalFormat == Palettized && !mPalette)
      return false;

   U8* p = getAddress(x, y);
   switch (mInternalFormat)
   {
      case Palettized:
         return true;
      case Intensity:
      case Alpha:
      case Luminance:
         *p = color.alpha;
         return true;
      case RGB:
         p[0] = color.red;
         p[1] = color.green;
         p[2] = color.blue;
         return true;
      case RGBA:
         p[0] = color.red;
         p[1] = color.green;
         p[2] = color.blue;
         p[3] = color.alpha;
         return true;
      case RGB5551:
      {
         // Only the low five bits of each component are kept, so red 255 stores 31. Any non-zero
         // alpha sets bit 0.
         U16 word = U16((((color.red & 0x1F) << 10) | ((color.green & 0x1F) << 5) | (color.blue & 0x1F)) << 1);
         if (color.alpha)
            word |= 1;
         std::memcpy(p, &word, 2);
         return true;
      }
      default:
         return false;
   }
}

void GBitmap::blendRect(const GBitmap& source, const RectI& sourceRect, const Point2I& destination,
                        F32 alphaFactor)
{
   // A pixel is skipped when either bitmap cannot read it or the source is fully transparent.
   for (S32 i = 0; i < sourceRect.extent.y; i++)
   {
      for (S32 j = 0; j < sourceRect.extent.x; j++)
      {
         // Negative coordinates wrap to huge values and are refused.
         ColorI src, dst;
         if (!source.getColor(U32(sourceRect.point.x + j), U32(sourceRect.point.y + i), src))
            continue;
         const U32 dx = U32(destination.x + j), dy = U32(destination.y + i);
         if (!getColor(dx, dy, dst) || src.alpha == 0)
            continue;
         // The weight is the source alpha times the factor, floored and clamped to 0..255. With
         // alpha 200 and factor 0.5 the weight is 100, so red 255 over red 0 gives (255 x 100 + 0
         // x 155) / 255 = 100.
         F32 scaled = std::floor(src.alpha * alphaFactor);
         const S32 h = scaled <= 0.0f ? 0 : (scaled >= 255.0f ? 255 : S32(scaled));
         // At full weight, or over a transparent destination, the source is copied with its own
         // alpha. Otherwise the mixed pixel is opaque.
         if (h >= 255 || dst.alpha == 0)
         {
            setColor(dx, dy, src);
            continue;
         }
         ColorI mixed(U8((src.red * h + dst.red * (255 - h)) / 255), U8((src.green * h + dst.green * (255 - h)) / 255),
                      U8((src.blue * h + dst.blue * (255 - h)) / 255), 255);
         setColor(dx, dy, mixed);
      }
   }
}

void GBitmap::fillRect(const RectI& rect, const ColorI& color)
{
   // Parts of the rectangle that overhang an edge are dropped one pixel at a time by setColor.
   for (S32 y = 0; y < rect.extent.y; y++)
      for (S32 x = 0; x < rect.extent.x; x++)
         setColor(U32(rect.point.x + x), U32(rect.point.y + y), color);
}

void GBitmap::drawRect(const RectI& rect, const ColorI& color)
{
   if (rect.extent.x <= 0 || rect.extent.y <= 0)
      return;
   // Right and bottom are inclusive, so a rectangle at (2, 3) of extent 4 x 2 outlines x 2..5 and
   // y 3..4.
   const S32 right = rect.point.x + rect.extent.x - 1;
   const S32 bottom = rect.point.y + rect.extent.y - 1;
   for (S32 x = rect.point.x; x <= right; x++)
   {
      setColor(U32(x), U32(rect.point.y), color);
      setColor(U32(x), U32(bottom), color);
   }
   for (S32 y = rect.point.y; y <= bottom; y++)
   {
      setColor(U32(rect.point.x), U32(y), color);
      setColor(U32(right), U32(y), color);
   }
}

// ---- ".dbm" ------------------------------------------------------------------

bool GBitmap::writeBitmap(Stream& stream) const
{
   // Order: version 3, format, byte count, pixel bytes, width, height, level count, all twelve
   // offsets, then a palette for format 0. readBitmap reads them in the same order.
   stream.write(U32(3));
   stream.write(mInternalFormat);
   stream.write(mByteSize);
   if (mByteSize)
      stream.write(mByteSize, mBits);
   stream.write(mWidth);
   stream.write(mHeight);
   stream.write(mNumMipLevels);
   for (U32 offset : mMipLevelOffsets)
      stream.write(offset);
   if (mInternalFormat == Palettized)
   {
      if (mPalette)
         mPalette->write(stream);
      else
         GPalette().write(stream);
   }
   return true;
}

bool GBitmap::readBitmap(Stream& stream)
{
   // The old image is dropped first, so every failure below leaves the bitmap empty.
   deleteImage();

   U32 version, format, byteSize;
   if (!stream.read(&version) || !stream.read(&format) || !stream.read(&byteSize))
      return false;
   // The byte count comes from the file, so it is checked before any memory is taken.
   if (byteSize > BitmapIO::pixelByteLimit() || !BitmapIO::mayHold(stream, byteSize))
   {
      BitmapIO::readError("GBitmap::readBitmap", "pixel data of %u bytes is too large", byteSize);
      return false;
   }
   U8* bits = byteSize ? new U8[byteSize] : nullptr;
   if (!BitmapIO::readAll(stream, byteSize, bits))
   {
      delete[] bits;
      return false;
   }

   U32 width, height, levels, offsets[c_maxMipLevels];
   bool ok = stream.read(&width) && stream.read(&height) && stream.read(&levels);
   for (U32 i = 0; ok && i < c_maxMipLevels; i++)
      ok = stream.read(&offsets[i]);
   if (!ok)
   {
      delete[] bits;
      return false;
   }

   const U32 bpp = bytesPerPixelOf(format);
   const bool valid = BitmapIO::validLayout(width, height, bpp, levels, offsets, byteSize);
   if (!valid)
   {
      BitmapIO::readError("GBitmap::readBitmap", "stored sizes or offsets do not fit a %ux%u bitmap of format %u",
                          width, height, format);
      delete[] bits;
      return false;
   }

   GPalette* palette = nullptr;
   if (format == Palettized)
   {
      palette = new GPalette;
      if (!palette->read(stream))
      {
         delete palette;
         delete[] bits;
         return false;
      }
   }

   // The members are set only after everything has been read and checked, so a failed read never
   // leaves partial fields.
   mInternalFormat = format;
   mBits = bits;
   mByteSize = byteSize;
   mWidth = width;
   mHeight = height;
   mBytesPerPixel = bpp;
   mNumMipLevels = levels;
   for (U32 i = 0; i < c_maxMipLevels; i++)
      mMipLevelOffsets[i] = offsets[i];
   mPalette = palette;
   return true;
}

// ---- resources -------------------------------------------------------------

namespace
{
   // One create function per reader member. A failed read deletes the bitmap and returns null.
   template <bool (GBitmap::*Reader)(Stream&)> ResourceInstance* constructBitmap(Stream& stream)
   {
      GBitmap* bitmap = new GBitmap;
      if ((bitmap->*Reader)(stream))
         return bitmap;
      delete bitmap;
      return nullptr;
   }

   // The empty extension comes first, so the name as given is tried before any extension is
   // appended.
   const char* const sBitmapExtensions[] = {"", ".jpg", ".png", ".gif", ".bmp"};

   // Drops the last directory of path in place (a/b/c/x becomes a/b/x);
   // false when the path has fewer than two directories.
   bool removeLastDirectory(char* path)
   {
      char* name = std::strrchr(path, '/');
      if (!name)
         return false;
      *name = '\0';
      char* lastDir = std::strrchr(path, '/');
      *name = '/';
      if (!lastDir)
         return false;
      // The ranges overlap, hence memmove. For a/b/c/x, the slash and name "/x" with its
      // terminator move over "/c", which gives a/b/x.
      std::memmove(lastDir, name, std::strlen(name) + 1);
      return true;
   }
}

void GBitmap::registerResourceTypes()
{
   if (!gResourceManager)
      return;
   gResourceManager->registerExtension(".jpg", constructBitmap<&GBitmap::readJPEG>);
   gResourceManager->registerExtension(".png", constructBitmap<&GBitmap::readPNG>);
   gResourceManager->registerExtension(".gif", constructBitmap<&GBitmap::readGIF>);
   gResourceManager->registerExtension(".bmp", constructBitmap<&GBitmap::readBMP>);
   gResourceManager->registerExtension(".bm8", constructBitmap<&GBitmap::readBM8>);
   gResourceManager->registerExtension(".dbm", constructBitmap<&GBitmap::readBitmap>);
}

ResourceObject* GBitmap::findResource(const char* name)
{
   if (!gResourceManager || !name || !*name)
      return nullptr;
   char buffer[1024];
   for (const char* extension : sBitmapExtensions)
   {
      // A truncated name could match the wrong entry, so an overlong result ends the search.
      if (dSprintf(buffer, sizeof(buffer), "%s%s", name, extension) >= S32(sizeof(buffer)))
         return nullptr;
      if (ResourceObject* entry = gResourceManager->find(buffer))
         return entry;
   }
   return nullptr;
}

GBitmap* GBitmap::loadResource(const char* name)
{
   if (!gResourceManager || !name || !*name)
      return nullptr;
   char path[1024];
   if (dSprintf(path, sizeof(path), "%s", name) >= S32(sizeof(path)))
      return nullptr;
   for (;;)
   {
      if (ResourceObject* entry = findResource(path))
      {
         char full[1024];
         if (entry->path)
            dSprintf(full, sizeof(full), "%s/%s", entry->path, entry->name);
         else
            dSprintf(full, sizeof(full), "%s", entry->name);
         // The entry only supplies the file path; BitmapIO::loadFile reads the image from it.
         return BitmapIO::loadFile(full);
      }
      // Each failed pass drops one directory. A name such as a/x, with fewer than two directories,
      // is tried only once.
      if (!removeLastDirectory(path))
         return nullptr;
   }
}
