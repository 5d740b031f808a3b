#ifndef DGL_GBITMAP_H
#define DGL_GBITMAP_H

// The in-memory image: one block holding level 0 and, optionally, a chain of
// reduced (mip) levels one after the other, in one of eight pixel formats.
// Level i is max(width >> i, 1) x max(height >> i, 1) pixels, rows top to
// bottom without padding. Paletted bitmaps own a GPalette.
//
// Readers for the external image formats live in bitmap<Format>.cpp; the
// native ".dbm" form is readBitmap/writeBitmap.

#include "core/resManager.h"
#include "dgl/gPalette.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/types.h"

class Stream;

class GBitmap : public ResourceInstance
{
public:
   // The codes are stored in ".dbm" files and chosen for texture uploads.
   enum BitmapFormat
   {
      Palettized = 0, // 1 byte: palette index
      Intensity = 1,  // 1 byte
      RGB = 2,        // 3 bytes r, g, b
      RGBA = 3,       // 4 bytes r, g, b, a
      Alpha = 4,      // 1 byte
      RGB565 = 5,     // 16-bit word
      RGB5551 = 6,    // 16-bit word: red 15-11, green 10-6, blue 5-1, alpha 0
      Luminance = 7   // 1 byte
   };

   static constexpr U32 c_maxMipLevels = 12;
   // Largest pixel block any bitmap may hold; larger requests are refused so
   // that sizes read from files cannot exhaust memory or overflow a U32.
   static constexpr U32 c_maxPixelBytes = 256u << 20;

   // Quality (0..100) used by writeJPEG; 90 at start.
   static U32 sJpegQuality;

   GBitmap();
   GBitmap(const GBitmap& other);
   GBitmap(U32 width, U32 height, bool extrudeMipLevels = false, BitmapFormat format = RGB);
   ~GBitmap() override;
   GBitmap& operator=(const GBitmap&) = delete;

   static U32 bytesPerPixelOf(U32 format);

   // Sizes the bitmap (a chain down to 1 x 1 with the mips flag, at most 12
   // levels) and fills every byte with 0xFF; pixels already held are copied
   // to the start of the new block as far as they fit. False, leaving the
   // bitmap empty, when the size exceeds c_maxPixelBytes.
   bool allocateBitmap(U32 width, U32 height, bool extrudeMipLevels = false, BitmapFormat format = RGB);

   // Builds levels 1.. from level 0 by 2 x 2 box filtering (allocating the
   // chain when there is none). With clearBorders every reduced level's
   // one-pixel outline is zeroed, or the whole level when a side is below 3.
   void extrudeMipLevels(bool clearBorders = false);

   // Zeroes level 0.
   void clear();

   BitmapFormat getFormat() const { return BitmapFormat(mInternalFormat); }
   U32 getFormatCode() const { return mInternalFormat; }
   U32 getWidth(U32 level = 0) const;
   U32 getHeight(U32 level = 0) const;
   U32 getBytesPerPixel() const { return mBytesPerPixel; }
   U32 getNumMipLevels() const { return mNumMipLevels; }
   U32 getByteSize() const { return mByteSize; }
   U32 getMipLevelOffset(U32 level) const { return mMipLevelOffsets[level]; }
   // Bytes of one level: width x height x bytes per pixel.
   U32 getLevelSize(U32 level) const { return getWidth(level) * getHeight(level) * mBytesPerPixel; }

   // No range check: the caller keeps (x, y, level) inside the chain.
   U8* getAddress(S32 x, S32 y, U32 level = 0);
   const U8* getAddress(S32 x, S32 y, U32 level = 0) const;
   U8* getBits(U32 level = 0) { return getAddress(0, 0, level); }
   const U8* getBits(U32 level = 0) const { return getAddress(0, 0, level); }
   U8* getWritableBits(U32 level = 0) { return getAddress(0, 0, level); }

   GPalette* getPalette() { return mPalette; }
   const GPalette* getPalette() const { return mPalette; }
   // Takes ownership; replaces (and frees) any palette held.
   void setPalette(GPalette* palette);

   // Level-0 pixel access; false, touching nothing, outside the bitmap, for a
   // paletted bitmap without a palette, and for formats 5 and unknown codes.
   // Format 6 gives and takes 5-bit components (0..31). Setting a paletted
   // pixel changes nothing (there is no colour matching) and answers true.
   bool getColor(U32 x, U32 y, ColorI& color) const;
   bool getColorBGRA(U32 x, U32 y, ColorI& color) const;
   bool setColor(U32 x, U32 y, const ColorI& color);

   // Draws the source rectangle of source at destination, blending by the
   // source alpha times alphaFactor.
   void blendRect(const GBitmap& source, const RectI& sourceRect, const Point2I& destination,
                  F32 alphaFactor = 1.0f);
   void fillRect(const RectI& rect, const ColorI& color);
   void drawRect(const RectI& rect, const ColorI& color);

   // Native ".dbm" form. Reading checks the stored sizes and offsets against
   // the width, height and format before the bitmap takes them.
   bool readBitmap(Stream& stream);
   bool writeBitmap(Stream& stream) const;

   // External formats (bitmapPng.cpp, bitmapJpeg.cpp, bitmapGif.cpp,
   // bitmapBmp.cpp, bitmapBm8.cpp). Readers replace the bitmap's contents and
   // answer false, leaving the bitmap empty, on any damage or unsupported
   // form; a damaged file never ends the program.
   bool readPNG(Stream& stream);
   // The same, refusing before any pixel memory is taken an image with a
   // side above maxSide or more than maxPixelBytes of pixels.
   bool readPNGWithin(Stream& stream, U32 maxSide, U64 maxPixelBytes);
   // Compression level 6, default strategy, every row filter.
   bool writePNG(Stream& stream) const;
   bool writePNG(Stream& stream, U32 compressionLevel, U32 strategy, U32 filterMask) const;
   bool readJPEG(Stream& stream);
   bool writeJPEG(Stream& stream) const;
   bool readGIF(Stream& stream);
   bool readBMP(Stream& stream);
   bool readBM8(Stream& stream);

   // Registers the create functions for ".jpg", ".png", ".gif", ".bmp",
   // ".bm8" and ".dbm" with the resource manager.
   static void registerResourceTypes();
   // The first entry found for name + "", ".jpg", ".png", ".gif", ".bmp".
   static ResourceObject* findResource(const char* name);
   // A fresh bitmap owned by the caller, from name or, when none is found,
   // from the same name one directory higher each time (a/b/c/x, a/b/x, a/x).
   static GBitmap* loadResource(const char* name);

   // Frees pixels and palette; the bitmap is empty (format kept).
   void deleteImage();

private:
   U32 mInternalFormat;
   U8* mBits;
   U32 mByteSize;
   U32 mWidth;
   U32 mHeight;
   U32 mBytesPerPixel;
   U32 mNumMipLevels;
   U32 mMipLevelOffsets[c_maxMipLevels];
   GPalette* mPalette;
};

#endif
