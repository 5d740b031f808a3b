/*
 * Keeps every GL texture of the program as a TextureObject entry, linked into one doubly linked
 * list and, when named, into a hash bucket keyed by interned file name, type and clamp flag.
 * Bitmaps arrive through loadTexture (cache lookup, suffix search and directory walk) or
 * registerTexture, which takes the bitmap, halves or mipmaps it as its type says and uploads it,
 * padding to powers of two and expanding paletted data when GL cannot take it. TextureRef counts
 * references on an entry and frees it at zero, unless the entry is held, which leaves it to
 * clearTextureHolds. zombify drops every GL name and resurrect rebuilds them from owners, kept
 * bitmaps or files, telling registered callbacks at each step. preDestroy frees GL names and
 * bitmaps but keeps entries; destroy deletes the entries themselves.
 */
#include "dgl/gTexManager.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simObject.h"
#include "core/numericUtils.h"
#include "core/resManager.h"
#include "dgl/bitmapIO.h"
#include "dgl/gBitmap.h"
#include "platform/platformAssert.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"

#include <cstring>
#include "console/consoleDoc.h"

// Set by create and cleared by destroy; lookup, registration and TextureRef::release check it, so
// nothing touches the lists outside that span.
bool TextureManager::smCreated = false;
// True from zombify until resurrect; a second zombify, or a resurrect with no zombify before it,
// does nothing.
bool TextureManager::smIsZombie = false;
// Set only while resurrect runs, so uploads go through even when smUploadsAllowed is false.
bool TextureManager::smIsResurrecting = false;
bool TextureManager::smUploadsAllowed = true;
// Head of the list of all entries, newest first, since link pushes to the front.
TextureObject* TextureManager::smListHead = nullptr;
// BucketCount chains linked through hashNext, allocated by create; only named entries appear in
// them.
TextureObject** TextureManager::smBuckets = nullptr;
// Called with Zombify and with Resurrect; each record carries the key that registerEventCallback
// returned.
Vector<TextureManager::EventCallback> TextureManager::smCallbacks;
U32 TextureManager::smNextCallbackKey = 0;
// Mip levels skipped at upload for each group of types, each kept within MaxReduction by
// setMipReduction.
U32 TextureManager::smGeneralReduction = 0;
U32 TextureManager::smSkyReduction = 0;
U32 TextureManager::smInteriorReduction = 0;
// Optional hooks: drop runs in zombify after the callbacks, rebuild runs in resurrect before them.
void (*TextureManager::smChunkDrop)() = nullptr;
void (*TextureManager::smChunkRebuild)() = nullptr;

bool TextureManager::smUseReducedTextures = false;
bool TextureManager::smForce16BitTexture = false;
bool TextureManager::smForcePalettedTexture = false;
bool TextureManager::smAllowCompression = false;
bool TextureManager::smDisableSubImage = false;
bool TextureManager::smTextureTrilinear = false;
F32 TextureManager::smTextureAnisotropy = 0.0f;
// The value setOpenGLTextureCompressionHint passes to glHint.
U32 TextureManager::smCompressionHint = GL_FASTEST;

namespace
{
   // Size of every path buffer here; a name whose formatted path would not fit is rejected, not
   // truncated.
   const U32 MaxPath = 1024;

   // Drops the last directory of path in place (a/b/c/x becomes a/b/x);
   // false when the path has fewer than two directories.
   bool removeLastDirectory(char* path)
   {
      char* name = std::strrchr(path, '/');
      if (!name)
         return false;
      *name = '\0';
      // With the name cut off, the previous slash starts the last directory; the name's slash is
      // put back before either return, so a failed call leaves path unchanged.
      char* lastDir = std::strrchr(path, '/');
      *name = '/';
      if (!lastDir)
         return false;
      // Moves "/x" and its terminator over "/c/x"; the two overlap, hence memmove. Example:
      // "a/b/c/x" becomes "a/b/x", while "b/x" has one slash and gives false.
      std::memmove(lastDir, name, std::strlen(name) + 1);
      return true;
   }

   bool endsWithNoCase(const char* text, const char* suffix)
   {
      const size_t n = std::strlen(text), m = std::strlen(suffix);
      // Case-insensitive, so "WALL.JPG" matches ".jpg".
      return n >= m && dStricmp(text + n - m, suffix) == 0;
   }

   // Zero is rejected explicitly because 0 & (0 - 1) is 0. Example: 8 & 7 is 0 and passes; 12 & 11
   // is 8 and fails.
   bool isPowerOfTwo(U32 v) { return v && (v & (v - 1)) == 0; }

   // Types for which registerTexture builds a mip chain; both halved types are among them.
   bool typeIsMipmapped(U32 type)
   {
      return type == HeldMipTexture || type == SkyMipTexture || type == InteriorMipTexture ||
             type == HalvedTexture || type == InvertedHalvedTexture || type == FullMipTexture ||
             type == ClearBorderMipTexture || type == UpdatableTexture;
   }

   // Types that upload only one level even when the bitmap carries mips; upload and refresh both
   // ask this.
   bool typeSendsOneLevel(U32 type)
   {
      return type == FileTexture || type == KeptBitmapTexture || type == BitmapOnlyTexture;
   }

   // Copy of level 0 in a texW x texH bitmap, each row extended by its last
   // pixel and the rows below by the last row. With mips the padded copy gets
   // its own chain, so a mipmapped texture stays complete.
   GBitmap* padBitmap(const GBitmap& source, U32 texW, U32 texH, bool mips, bool clearBorders)
   {
      GBitmap* padded = new GBitmap(texW, texH, false, source.getFormat());
      if (!padded->getBits())
      {
         delete padded;
         return nullptr;
      }
      const U32 bpp = source.getBytesPerPixel();
      const U32 w = source.getWidth(), h = source.getHeight();
      for (U32 y = 0; y < texH; y++)
      {
         // Rows past the source's last clamp to h - 1. Example: 100x60 into 128x64 copies row 59
         // into rows 60 to 63, and columns 100 to 127 of each row repeat pixel 99, so the padding
         // holds edge colours.
         const U8* in = source.getAddress(0, S32(getMin(y, h - 1)));
         U8* out = padded->getAddress(0, S32(y));
         std::memcpy(out, in, w * bpp);
         for (U32 x = w; x < texW; x++)
            std::memcpy(out + x * bpp, in + (w - 1) * bpp, bpp);
      }
      // A copy of the palette goes with the padded image, so padded paletted data keeps its
      // colours.
      if (source.getPalette())
         padded->setPalette(new GPalette(*source.getPalette()));
      // Source mips are not copied: the chain is rebuilt from the padded level 0.
      if (mips)
         padded->extrudeMipLevels(clearBorders);
      return padded;
   }

   // RGBA copy of a paletted bitmap with the same levels, for GLs without
   // paletted textures. An RGB palette gives opaque pixels.
   GBitmap* expandPaletted(const GBitmap& source)
   {
      const U32 levels = source.getNumMipLevels();
      GBitmap* rgba = new GBitmap(source.getWidth(), source.getHeight(), levels > 1, GBitmap::RGBA);
      if (!rgba->getBits())
      {
         delete rgba;
         return nullptr;
      }
      // Used when the bitmap has no palette: index i maps to opaque grey (i, i, i).
      GPalette grey;
      for (U32 i = 0; i < 256; i++)
         grey.getColor(i).set(U8(i), U8(i), U8(i), 255);
      const GPalette* palette = source.getPalette() ? source.getPalette() : &grey;
      const bool opaque = palette->getPaletteType() == GPalette::RGB;
      // Only levels both bitmaps hold are filled; count takes the smaller number.
      const U32 count = getMin(levels, rgba->getNumMipLevels());
      for (U32 level = 0; level < count; level++)
      {
         const U8* in = source.getBits(level);
         U8* out = rgba->getBits(level);
         const U32 pixels = source.getWidth(level) * source.getHeight(level);
         for (U32 i = 0; i < pixels; i++)
         {
            // getColor masks the index with 0xFF, so any byte stays within the table.
            const ColorI& c = palette->getColor(in[i]);
            out[i * 4 + 0] = c.red;
            out[i * 4 + 1] = c.green;
            out[i * 4 + 2] = c.blue;
            out[i * 4 + 3] = opaque ? 255 : c.alpha;
         }
      }
      return rgba;
   }

   struct GLFormat
   {
      GLenum source;
      GLenum sourceType;
      GLint internal;
   };

   GLFormat chooseFormat(const GBitmap& bitmap, U32 type)
   {
      GLFormat f = {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA};
      // Maps the bitmap format to a GL transfer format, transfer type and internal format; unknown
      // codes fall back to luminance.
      switch (bitmap.getFormatCode())
      {
         case GBitmap::Palettized:
            f = {GL_COLOR_INDEX, GL_UNSIGNED_BYTE, GL_COLOR_INDEX8_EXT};
            break;
         case GBitmap::Intensity:
            // GL_INTENSITY is no pixel transfer format: the bytes go as
            // luminance into an intensity texture.
            f = {GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_INTENSITY};
            break;
         case GBitmap::RGB:
            f = {GL_RGB, GL_UNSIGNED_BYTE, GL_RGB};
            break;
         case GBitmap::RGBA:
            f = {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA};
            break;
         case GBitmap::Alpha:
            f = {GL_ALPHA, GL_UNSIGNED_BYTE, GL_ALPHA};
            break;
         // The packed 16-bit formats return here, skipping both the compression step and the
         // sized-format step below.
         case GBitmap::RGB565:
            f = {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, GL_RGB5};
            return f;
         case GBitmap::RGB5551:
            f = {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, GL_RGB5_A1};
            return f;
         case GBitmap::Luminance:
            f = {GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_LUMINANCE};
            break;
         default:
            f = {GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_LUMINANCE};
            break;
      }
      // Compression applies only to non-paletted mipmapped images with the preference on and GL
      // support; the internal format then no longer equals GL_RGB or GL_RGBA, so the sized-format
      // step leaves it alone.
      if (bitmap.getFormatCode() != GBitmap::Palettized && bitmap.getNumMipLevels() > 1 &&
          TextureManager::smAllowCompression && gGLState.textureCompressionSupported)
      {
         if (f.source == GL_RGB)
            f.internal = GL_COMPRESSED_RGB_ARB;
         else if (f.source == GL_RGBA)
            f.internal = GL_COMPRESSED_RGBA_ARB;
      }
      // File and kept-bitmap textures keep full depth even under force16BitTexture. Example: an
      // RGBA HeldMipTexture with smForce16BitTexture on gets GL_RGBA4, the same image as a
      // FileTexture gets GL_RGBA8.
      const bool full = !TextureManager::smForce16BitTexture || type == FileTexture || type == KeptBitmapTexture;
      if (f.internal == GL_RGB)
         f.internal = full ? GL_RGB8 : GL_RGB5;
      else if (f.internal == GL_RGBA)
         f.internal = full ? GL_RGBA8 : GL_RGBA4;
      return f;
   }

   void sendPalette(const GBitmap& bitmap)
   {
      const GPalette* palette = bitmap.getPalette();
      if (!palette)
         return;
      // The table is always passed as 256 four-byte RGBA entries, matching ColorI; with an RGB
      // palette GL keeps only red, green and blue.
      glColorTableEXT(GL_TEXTURE_2D, palette->getPaletteType() == GPalette::RGB ? GL_RGB : GL_RGBA, 256, GL_RGBA,
                      GL_UNSIGNED_BYTE, palette->getColors());
   }

   void applyWrap(bool clamp)
   {
      // Clamping prefers edge clamp where supported and falls back to GL_CLAMP; no clamp means
      // repeat on both axes.
      const GLint mode = clamp ? (gGLState.edgeClampSupported ? GL_CLAMP_TO_EDGE : GL_CLAMP) : GL_REPEAT;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
   }

   void applyAnisotropy()
   {
      if (!gGLState.anisotropySupported)
         return;
      // Maps the 0 to 1 preference onto 1 to maxAnisotropy. Example: with a maximum of 16, factor
      // 0.5 gives 9, factor 1 gives 17 clamped to 16, and factor 0 gives 1.
      F32 value = gGLState.maxAnisotropy * TextureManager::smTextureAnisotropy + 1.0f;
      value = getMax(1.0f, getMin(value, getMax(gGLState.maxAnisotropy, 1.0f)));
      glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, value);
   }

   // The bitmap as GL will take it: padded to powers of two and, without
   // paletted textures, expanded to RGBA. Owned copies go into the holders.
   const GBitmap* prepareBitmap(const GBitmap* bitmap, const TextureObject* entry, GBitmap*& padded,
                                GBitmap*& expanded, bool& paletted)
   {
      // The caller deletes both holders whatever the result; a null holder costs nothing.
      padded = expanded = nullptr;
      const GBitmap* source = bitmap;
      // Example: 100x60 becomes 128x64; a 64x64 image goes through unpadded.
      if (!isPowerOfTwo(source->getWidth()) || !isPowerOfTwo(source->getHeight()))
      {
         padded = padBitmap(*source, nextPowerOfTwo(source->getWidth()), nextPowerOfTwo(source->getHeight()),
                            source->getNumMipLevels() > 1, entry->type == ClearBorderMipTexture);
         if (!padded)
            return nullptr;
         source = padded;
      }
      paletted = source->getFormatCode() == GBitmap::Palettized;
      // Paletted data stays paletted only when GL supports paletted textures and the bitmap
      // carries a palette; otherwise it becomes RGBA, taken from the padded copy when one was
      // made.
      if (paletted && !(gGLState.palettedTextureSupported && source->getPalette()))
      {
         expanded = expandPaletted(*source);
         if (!expanded)
            return nullptr;
         source = expanded;
         paletted = false;
      }
      return source;
   }
}

// ---- manager life ----------------------------------------------------------------

bool TextureManager::areUploadsAllowed()
{
   // GL entry points must be bound; smIsResurrecting overrides a false smUploadsAllowed.
   return (smUploadsAllowed || smIsResurrecting) && glEntryPointsBound();
}

void TextureManager::create()
{
   // create may run once per destroy; a second call fails this assertion.
   AssertISV(!smCreated, "TextureManager::create - already created!");
   smBuckets = new TextureObject*[BucketCount];
   for (U32 i = 0; i < BucketCount; i++)
      smBuckets[i] = nullptr;
   smListHead = nullptr;
   smIsZombie = false;
   smIsResurrecting = false;

   // The preference variables are bound only when the console is active.
   if (Con::isActive())
      consoleInit();
   smCreated = true;
}

void TextureManager::consoleInit()
{
   Con::addVariable("$pref::OpenGL::force16BitTexture", TypeBool, &smForce16BitTexture);
   Con::addVariable("$pref::OpenGL::forcePalettedTexture", TypeBool, &smForcePalettedTexture);
   Con::addVariable("$pref::OpenGL::allowCompression", TypeBool, &smAllowCompression);
   Con::addVariable("$pref::OpenGL::disableSubImage", TypeBool, &smDisableSubImage);
   Con::addVariable("$pref::OpenGL::textureTrilinear", TypeBool, &smTextureTrilinear);
   Con::addVariable("$pref::OpenGL::textureAnisotropy", TypeF32, &smTextureAnisotropy);
}

void TextureManager::preDestroy()
{
   AssertISV(smCreated, "TextureManager::preDestroy - nothing to destroy!");
   // Entries stay linked, so TextureRefs still point at live objects until destroy deletes them.
   for (TextureObject* entry = smListHead; entry; entry = entry->next)
   {
      deleteGLNames(entry);
      if (entry->type != ExternalBitmapTexture)
         delete entry->bitmap;
      entry->bitmap = nullptr;
   }
}

void TextureManager::destroy()
{
   AssertISV(smCreated, "TextureManager::destroy - nothing to destroy!");
   // Entries are deleted whatever their refCount; a later TextureRef::release sees the manager
   // gone and only clears its pointer.
   while (smListHead)
   {
      TextureObject* entry = smListHead;
      smListHead = entry->next;
      if (entry->type != ExternalBitmapTexture)
         delete entry->bitmap;
      delete entry;
   }
   delete[] smBuckets;
   smBuckets = nullptr;
   smCallbacks.clear();
   BitmapIO::forgetReported();
   smIsZombie = false;
   smCreated = false;
}

// ---- lists --------------------------------------------------------------------

U32 TextureManager::bucketOf(InternedString name)
{
   // Hashes the interned pointer, not the text; findTexture compares names by pointer as well, so
   // callers pass names from gStringTable->insert.
   return U32((reinterpret_cast<uintptr_t>(name) >> 2) % BucketCount);
}

void TextureManager::link(TextureObject* entry)
{
   entry->prev = nullptr;
   entry->next = smListHead;
   if (smListHead)
      smListHead->prev = entry;
   smListHead = entry;
   entry->hashNext = nullptr;
   // Unnamed entries go only into the list, so findTexture never returns them and each unnamed
   // registration makes a new entry.
   if (entry->texFileName)
   {
      TextureObject*& bucket = smBuckets[bucketOf(entry->texFileName)];
      entry->hashNext = bucket;
      bucket = entry;
   }
}

void TextureManager::unlink(TextureObject* entry)
{
   // The head check means an entry already unlinked (prev and next null, not the head) leaves the
   // list untouched, and the bucket walk below simply does not find it.
   if (entry->prev)
      entry->prev->next = entry->next;
   else if (smListHead == entry)
      smListHead = entry->next;
   if (entry->next)
      entry->next->prev = entry->prev;
   entry->next = entry->prev = nullptr;
   if (entry->texFileName)
   {
      for (TextureObject** walk = &smBuckets[bucketOf(entry->texFileName)]; *walk; walk = &(*walk)->hashNext)
      {
         if (*walk == entry)
         {
            *walk = entry->hashNext;
            break;
         }
      }
   }
   entry->hashNext = nullptr;
}

U32 TextureManager::getEntryCount()
{
   // Walks the whole list on each call.
   U32 count = 0;
   for (TextureObject* entry = smListHead; entry; entry = entry->next)
      count++;
   return count;
}

TextureObject* TextureManager::findTexture(InternedString name, U32 type, bool clamp)
{
   if (!smCreated || !name)
      return nullptr;
   for (TextureObject* entry = smBuckets[bucketOf(name)]; entry; entry = entry->hashNext)
   {
      // The key is name, type and clamp: the same file loaded with another type or clamp gets its
      // own entry and GL texture.
      if (entry->texFileName == name && entry->type == type && entry->clamp == clamp)
         return entry;
   }
   return nullptr;
}

void TextureManager::deleteGLNames(TextureObject* entry)
{
   // When GL cannot take calls the names are only forgotten, not deleted.
   if (areUploadsAllowed())
   {
      if (entry->texGLName)
         glDeleteTextures(1, &entry->texGLName);
      if (entry->reducedGLName)
         glDeleteTextures(1, &entry->reducedGLName);
   }
   entry->texGLName = 0;
   entry->reducedGLName = 0;
}

void TextureManager::freeTexture(TextureObject* entry)
{
   // External bitmaps belong to the caller and are not deleted; unlink comes before delete so no
   // list points at freed memory.
   deleteGLNames(entry);
   if (entry->type != ExternalBitmapTexture)
      delete entry->bitmap;
   entry->bitmap = nullptr;
   unlink(entry);
   delete entry;
}

void TextureManager::setChunkHooks(void (*drop)(), void (*rebuild)())
{
   smChunkDrop = drop;
   smChunkRebuild = rebuild;
}

void TextureManager::setMipReduction(U32 general, U32 sky, U32 interior)
{
   // Values above MaxReduction are cut to it; the new values apply at the next registration.
   smGeneralReduction = getMin<U32>(general, MaxReduction);
   smSkyReduction = getMin<U32>(sky, MaxReduction);
   smInteriorReduction = getMin<U32>(interior, MaxReduction);
}

U32 TextureManager::clampReduction(S32 n)
{
   // Signed script input: -3 gives 0, and anything above MaxReduction gives MaxReduction.
   return U32(n < 0 ? 0 : (n > S32(MaxReduction) ? S32(MaxReduction) : n));
}

U32 TextureManager::compressionHintFromName(const char* name)
{
   // Exact, case-sensitive match; null or any other text gives GL_DONT_CARE.
   if (name && !std::strcmp(name, "GL_FASTEST"))
      return GL_FASTEST;
   if (name && !std::strcmp(name, "GL_NICEST"))
      return GL_NICEST;
   return GL_DONT_CARE;
}

// ---- loading --------------------------------------------------------------------

GBitmap* TextureManager::loadBitmapOnce(const char* name)
{
   // The name as given is tried first, then each suffix in order; the first file BitmapIO loads
   // wins.
   static const char* const normalList[] = {"", ".jpg", ".png", ".gif", ".bmp"};
   static const char* const palettedList[] = {"", ".bm8", ".bmp", ".jpg", ".png", ".gif"};
   if (!gResourceManager)
      return nullptr;

   // The paletted list is used only when asked for and supported by GL.
   const bool usePaletted = smForcePalettedTexture && gGLState.palettedTextureSupported;
   const char* const* list = usePaletted ? palettedList : normalList;
   const U32 count = usePaletted ? 6 : 5;

   char path[MaxPath];
   GBitmap* bitmap = nullptr;
   for (U32 i = 0; i < count && !bitmap; i++)
   {
      // A path that does not fit ends the search with nullptr rather than loading a truncated
      // name.
      if (dSprintf(path, sizeof(path), "%s%s", name, list[i]) >= S32(sizeof(path)))
         return nullptr;
      bitmap = BitmapIO::loadFile(path);
   }
   // The alpha merge applies only to an RGB JPEG found through the normal list; path still holds
   // the name that loaded, since the loop stops on success.
   if (!bitmap || usePaletted || !endsWithNoCase(path, ".jpg") || bitmap->getFormat() != GBitmap::RGB)
      return bitmap;

   // x.jpg with a grey x.alpha.jpg of the same size becomes one RGBA image.
   char alphaPath[MaxPath];
   // stem drops ".jpg"; ".alpha.jpg" plus its terminator needs 11 bytes. Example: "tex/wall.jpg"
   // gives "tex/wall.alpha.jpg".
   const size_t stem = std::strlen(path) - 4;
   if (stem + 11 >= sizeof(alphaPath))
      return bitmap;
   std::memcpy(alphaPath, path, stem);
   std::memcpy(alphaPath + stem, ".alpha.jpg", 11);
   GBitmap* alpha = BitmapIO::loadFile(alphaPath);
   if (!alpha)
      return bitmap;
   // The alpha image must match in size and have one byte per pixel; otherwise the plain RGB image
   // is returned and the alpha image freed.
   if (alpha->getWidth() != bitmap->getWidth() || alpha->getHeight() != bitmap->getHeight() ||
       alpha->getBytesPerPixel() != 1)
   {
      delete alpha;
      return bitmap;
   }
   GBitmap* joined = new GBitmap(bitmap->getWidth(), bitmap->getHeight(), false, GBitmap::RGBA);
   const U32 pixels = bitmap->getWidth() * bitmap->getHeight();
   const U8* rgb = bitmap->getBits();
   const U8* a = alpha->getBits();
   U8* out = joined->getBits();
   for (U32 i = 0; i < pixels && out; i++)
   {
      // Three RGB bytes per pixel in, four out, with the alpha image's byte as the fourth.
      out[i * 4 + 0] = rgb[i * 3 + 0];
      out[i * 4 + 1] = rgb[i * 3 + 1];
      out[i * 4 + 2] = rgb[i * 3 + 2];
      out[i * 4 + 3] = a[i];
   }
   delete bitmap;
   delete alpha;
   return joined;
}

GBitmap* TextureManager::loadBitmap(const char* name, bool walkUp)
{
   if (!name || !*name)
      return nullptr;
   char path[MaxPath];
   if (dSprintf(path, sizeof(path), "%s", name) >= S32(sizeof(path)))
      return nullptr;
   // Example with walkUp: "a/b/c/x" tries "a/b/c/x", "a/b/x" and "a/x", then stops because "a/x"
   // has one slash. Each try runs the whole suffix list.
   for (;;)
   {
      if (GBitmap* bitmap = loadBitmapOnce(path))
         return bitmap;
      if (!walkUp || !removeLastDirectory(path))
         return nullptr;
   }
}

TextureObject* TextureManager::loadTexture(const char* name, U32 type, bool clamp, bool checkNested)
{
   if (!smCreated || !name || !*name)
      return nullptr;
   char path[MaxPath];
   if (dSprintf(path, sizeof(path), "%s", name) >= S32(sizeof(path)))
      return nullptr;
   for (;;)
   {
      // The cache is checked at each step before the disk.
      InternedString interned = gStringTable->insert(path, false);
      if (TextureObject* entry = findTexture(interned, type, clamp))
         return entry;
      // Registered under the path where the file was found, not the name asked for; a later
      // request for the asked name misses the cache, fails on disk and walks up to that entry.
      if (GBitmap* bitmap = loadBitmap(path, false))
         return registerTexture(path, bitmap, type, clamp);
      if (!checkNested || !removeLastDirectory(path))
         return nullptr;
   }
}

// ---- registration -----------------------------------------------------------------

TextureObject* TextureManager::registerTexture(const char* name, GBitmap* bitmap, U32 type, bool clamp)
{
   if (!bitmap)
      return nullptr;
   // The bitmap is ours from here on (an external one stays the caller's),
   // also when there is no manager to register it with.
   if (!smCreated)
   {
      if (type != ExternalBitmapTexture)
         delete bitmap;
      return nullptr;
   }

   // Halves each level-0 byte before the mip chain is built, so lower levels come from halved
   // data. Example: 200 gives 100; inverted, ~200 is 55, which gives 27.
   if (type == InvertedHalvedTexture || type == HalvedTexture)
   {
      U8* bits = bitmap->getBits();
      const U32 size = bitmap->getLevelSize(0);
      for (U32 i = 0; bits && i < size; i++)
         bits[i] = U8((type == InvertedHalvedTexture ? U8(~bits[i]) : bits[i]) >> 1);
   }

   InternedString interned = name && *name ? gStringTable->insert(name, false) : nullptr;
   TextureObject* entry = interned ? findTexture(interned, type, clamp) : nullptr;
   // Same name, type and clamp reuse the entry, so TextureRefs already on it see the new image;
   // the old bitmap is freed unless it is this one or external, and the GL names are dropped so a
   // fresh upload follows.
   if (entry)
   {
      if (entry->bitmap && entry->bitmap != bitmap && entry->type != ExternalBitmapTexture)
         delete entry->bitmap;
      entry->bitmap = nullptr;
      deleteGLNames(entry);
   }
   else
   {
      // Value-initialised: every field zero.
      entry = new TextureObject();
      entry->texFileName = interned;
      entry->type = type;
      link(entry);
   }

   entry->bitmap = bitmap;
   // Zero sizes count as 1, and texture sizes are the next powers of two, e.g. 100x60 gives
   // 128x64.
   entry->bitmapWidth = getMax<U32>(bitmap->getWidth(), 1);
   entry->bitmapHeight = getMax<U32>(bitmap->getHeight(), 1);
   entry->texWidth = nextPowerOfTwo(entry->bitmapWidth);
   entry->texHeight = nextPowerOfTwo(entry->bitmapHeight);
   entry->clamp = clamp;
   // A held entry outlives its last TextureRef until clearTextureHolds.
   entry->holding = type == HeldMipTexture;

   // Paletted bitmaps get no chain here, whatever the type.
   if (typeIsMipmapped(type) && bitmap->getFormat() != GBitmap::Palettized)
      bitmap->extrudeMipLevels(type == ClearBorderMipTexture);

   if (!entry->texGLName)
   {
      U32 reduction = 0;
      if (bitmap->getNumMipLevels() > 1)
      {
         U32 wanted = 0;
         if (type == SkyMipTexture)
            wanted = smSkyReduction;
         else if (type == InteriorMipTexture)
            wanted = smInteriorReduction;
         else if (type == UpdatableTexture || type == HeldMipTexture || type == ClearBorderMipTexture)
            wanted = smGeneralReduction;
         // Only these types are reduced, and the cap leaves at least one level. Example: 256x256
         // with 9 levels and sky reduction 2 gives 64x64 downloaded, starting at level 2.
         reduction = getMin(bitmap->getNumMipLevels() - 1, wanted);
      }
      entry->downloadedWidth = getMax<U32>(entry->bitmapWidth >> reduction, 1);
      entry->downloadedHeight = getMax<U32>(entry->bitmapHeight >> reduction, 1);
      // BitmapOnlyTexture entries get no GL name; they only keep the bitmap.
      if (type != BitmapOnlyTexture)
         upload(entry, bitmap, reduction);
   }

   // Kept: types 1 and 2, and 3 (whose maker goes on using the bitmap). Type
   // 5's bitmap stays with the caller.
   if (type != KeptBitmapTexture && type != BitmapOnlyTexture && type != UpdatableTexture)
   {
      if (type != ExternalBitmapTexture)
         delete bitmap;
      entry->bitmap = nullptr;
   }
   return entry;
}

TextureObject* TextureManager::registerKeptTexture(const char* name, GBitmap* bitmap, bool clamp)
{
   // Unlike registerTexture: no halving, no mip building, no reduction, the bitmap stays with the
   // entry, and the downloaded size is the padded power-of-two size.
   if (!smCreated || !bitmap)
      return nullptr;
   InternedString interned = name && *name ? gStringTable->insert(name, false) : nullptr;
   TextureObject* entry = interned ? findTexture(interned, UpdatableTexture, clamp) : nullptr;
   if (entry)
   {
      // On reuse the old bitmap is freed unless it is the one passed in.
      if (entry->bitmap && entry->bitmap != bitmap)
         delete entry->bitmap;
      entry->bitmap = nullptr;
      deleteGLNames(entry);
   }
   else
   {
      // Value-initialised: every field zero.
      entry = new TextureObject();
      entry->texFileName = interned;
      entry->type = UpdatableTexture;
      link(entry);
   }
   entry->bitmap = bitmap;
   entry->bitmapWidth = getMax<U32>(bitmap->getWidth(), 1);
   entry->bitmapHeight = getMax<U32>(bitmap->getHeight(), 1);
   entry->texWidth = nextPowerOfTwo(entry->bitmapWidth);
   entry->texHeight = nextPowerOfTwo(entry->bitmapHeight);
   entry->clamp = clamp;
   entry->holding = false;
   entry->downloadedWidth = entry->texWidth;
   entry->downloadedHeight = entry->texHeight;
   upload(entry, bitmap, 0);
   return entry;
}

// ---- GL upload --------------------------------------------------------------------

bool TextureManager::upload(TextureObject* entry, GBitmap* bitmap, U32 reduction)
{
   // A new GL name is generated on each call, so callers clear texGLName first: registerTexture
   // through deleteGLNames, resurrect through zombify.
   if (!areUploadsAllowed() || !bitmap || !bitmap->getBits())
      return false;

   GBitmap* padded;
   GBitmap* expanded;
   bool paletted = false;
   const GBitmap* source = prepareBitmap(bitmap, entry, padded, expanded, paletted);
   if (!source)
      return false;

   glGenTextures(1, &entry->texGLName);
   glBindTexture(GL_TEXTURE_2D, entry->texGLName);
   // Rows are tightly packed, e.g. an RGB row of width 5 is 15 bytes, so an unpack alignment of 1
   // stops GL from expecting 16.
   glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
   const GLFormat format = chooseFormat(*source, entry->type);
   if (paletted)
      sendPalette(*source);

   const U32 levels = source->getNumMipLevels();
   // Levels are renumbered so the first one sent becomes GL level 0; one-level types send only
   // that level.
   const U32 first = getMin(reduction, levels - 1);
   const U32 last = typeSendsOneLevel(entry->type) ? first + 1 : levels;
   for (U32 level = first; level < last; level++)
      glTexImage2D(GL_TEXTURE_2D, GLint(level - first), format.internal, GLsizei(source->getWidth(level)),
                   GLsizei(source->getHeight(level)), 0, format.source, format.sourceType, source->getBits(level));

   // A mipmap min filter is set only when more than one level went up; with a single level such a
   // filter would leave the texture incomplete in GL.
   const bool mipmapped = last - first > 1;
   if (entry->filterNearest)
   {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
   }
   else
   {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      if (!mipmapped)
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      else
      {
         // The halved types are filtered trilinearly whatever the preference.
         const bool trilinear =
            smTextureTrilinear || entry->type == HalvedTexture || entry->type == InvertedHalvedTexture;
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                         trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
         applyAnisotropy();
      }
   }
   applyWrap(entry->clamp);

   // Shapes and interiors also get the chain from four levels down.
   if ((entry->type == HeldMipTexture || entry->type == InteriorMipTexture) && levels - first > 4)
   {
      glGenTextures(1, &entry->reducedGLName);
      glBindTexture(GL_TEXTURE_2D, entry->reducedGLName);
      if (paletted)
         sendPalette(*source);
      for (U32 level = first + 4; level < levels; level++)
         glTexImage2D(GL_TEXTURE_2D, GLint(level - first - 4), format.internal, GLsizei(source->getWidth(level)),
                      GLsizei(source->getHeight(level)), 0, format.source, format.sourceType,
                      source->getBits(level));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      smTextureTrilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
      applyAnisotropy();
      applyWrap(entry->clamp);
   }

   // Only the temporary copies are deleted; the passed bitmap stays with the caller.
   delete padded;
   delete expanded;
   // True only when GL handed out a name.
   return entry->texGLName != 0;
}

void TextureManager::refresh(TextureObject* entry, GBitmap* source)
{
   if (!entry || !areUploadsAllowed())
      return;
   // Re-sends an entry's image: the given source if any, else the entry's kept bitmap. No
   // reduction applies; levels start at 0.
   GBitmap* bitmap = source ? source : entry->bitmap;
   if (!bitmap || !bitmap->getBits())
      return;

   GBitmap* padded;
   GBitmap* expanded;
   bool paletted = false;
   const GBitmap* prepared = prepareBitmap(bitmap, entry, padded, expanded, paletted);
   if (!prepared)
      return;

   // A new name has no storage yet: its levels are specified whole.
   const bool fresh = entry->texGLName == 0;
   if (fresh)
      glGenTextures(1, &entry->texGLName);
   glBindTexture(GL_TEXTURE_2D, entry->texGLName);
   glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
   const GLFormat format = chooseFormat(*prepared, entry->type);
   if (paletted)
      sendPalette(*prepared);
   // Sub-image calls write into the existing storage, so the refreshed image must match the size
   // and format of the first upload; disableSubImage sends whole levels instead.
   const bool whole = fresh || smDisableSubImage;

   auto sendLevels = [&](U32 from, U32 to) {
      for (U32 level = from; level < to; level++)
      {
         const GLsizei w = GLsizei(prepared->getWidth(level)), h = GLsizei(prepared->getHeight(level));
         if (whole)
            glTexImage2D(GL_TEXTURE_2D, GLint(level - from), format.internal, w, h, 0, format.source,
                         format.sourceType, prepared->getBits(level));
         else
            glTexSubImage2D(GL_TEXTURE_2D, GLint(level - from), 0, 0, w, h, format.source, format.sourceType,
                            prepared->getBits(level));
      }
   };
   const U32 levels = prepared->getNumMipLevels();
   sendLevels(0, typeSendsOneLevel(entry->type) ? 1 : levels);
   // Filters and wrap are set only on a new name; an existing name keeps its settings, including
   // those from setFilterNearest and setClamp.
   if (fresh)
   {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, entry->filterNearest ? GL_NEAREST : GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      entry->filterNearest                                ? GL_NEAREST
                      : (levels > 1 && !typeSendsOneLevel(entry->type)) ? GL_LINEAR_MIPMAP_NEAREST
                                                                          : GL_LINEAR);
      applyWrap(entry->clamp);
   }

   // Five or more levels leave at least one from level 4 on; with fewer, an existing reduced name
   // is deleted so getGLName falls back to the main texture.
   if ((entry->type == HeldMipTexture || entry->type == InteriorMipTexture) && levels >= 5)
   {
      const bool freshReduced = entry->reducedGLName == 0;
      if (freshReduced)
         glGenTextures(1, &entry->reducedGLName);
      glBindTexture(GL_TEXTURE_2D, entry->reducedGLName);
      if (paletted)
         sendPalette(*prepared);
      for (U32 level = 4; level < levels; level++)
      {
         const GLsizei w = GLsizei(prepared->getWidth(level)), h = GLsizei(prepared->getHeight(level));
         if (freshReduced || smDisableSubImage)
            glTexImage2D(GL_TEXTURE_2D, GLint(level - 4), format.internal, w, h, 0, format.source,
                         format.sourceType, prepared->getBits(level));
         else
            glTexSubImage2D(GL_TEXTURE_2D, GLint(level - 4), 0, 0, w, h, format.source, format.sourceType,
                            prepared->getBits(level));
      }
      if (freshReduced)
      {
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                         smTextureTrilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
         applyWrap(entry->clamp);
      }
   }
   else if (entry->reducedGLName)
   {
      glDeleteTextures(1, &entry->reducedGLName);
      entry->reducedGLName = 0;
   }

   delete padded;
   delete expanded;
}

// ---- holds, callbacks, device changes ----------------------------------------------

U32 TextureManager::clearTextureHolds()
{
   // Held entries still referenced lose the hold so their last release frees them; unreferenced
   // ones are freed now. Returns how many were freed.
   U32 freed = 0;
   TextureObject* entry = smListHead;
   while (entry)
   {
      // Saved before freeTexture deletes the entry.
      TextureObject* next = entry->next;
      if (entry->holding)
      {
         if (entry->refCount > 0)
            entry->holding = false;
         else
         {
            freeTexture(entry);
            freed++;
         }
      }
      entry = next;
   }
   return freed;
}

U32 TextureManager::registerEventCallback(TextureEventCallback callback, void* userData)
{
   // Keys are handed out in increasing order, one per registration.
   EventCallback record = {callback, userData, smNextCallbackKey++};
   smCallbacks.push_back(record);
   return record.key;
}

void TextureManager::unregisterEventCallback(U32 key)
{
   // Only the first record with the key is removed; an unknown key does nothing.
   for (U32 i = 0; i < smCallbacks.size(); i++)
   {
      if (smCallbacks[i].key == key)
      {
         smCallbacks.erase(i);
         return;
      }
   }
}

void TextureManager::zombify()
{
   // Runs once per device loss; further calls return until resurrect.
   if (!smCreated || smIsZombie)
      return;
   smIsZombie = true;

   // Copy first: a callback may unregister itself.
   Vector<EventCallback> callbacks = smCallbacks;
   for (const EventCallback& c : callbacks)
      c.callback(Zombify, c.userData);
   if (smChunkDrop)
      smChunkDrop();

   Vector<U32> names;
   for (TextureObject* entry = smListHead; entry; entry = entry->next)
   {
      // BitmapOnlyTexture entries hold no GL names.
      if (entry->type == BitmapOnlyTexture)
         continue;
      if (entry->texGLName)
         names.push_back(entry->texGLName);
      if (entry->reducedGLName)
         names.push_back(entry->reducedGLName);
      entry->texGLName = 0;
      entry->reducedGLName = 0;
   }
   // All names go in one delete call; they are zeroed on the entries even when smUploadsAllowed is
   // false and GL is not called.
   if (!names.empty() && smUploadsAllowed)
      glDeleteTextures(GLsizei(names.size()), names.address());
}

void TextureManager::resurrect()
{
   if (!smCreated || !smIsZombie)
      return;
   smIsZombie = false;
   // Lets upload reach GL even when smUploadsAllowed is false.
   smIsResurrecting = true;

   for (TextureObject* entry = smListHead; entry; entry = entry->next)
   {
      // An owner rebuilds its file texture; the bitmap sits on the entry only during upload. If
      // the owner returns nothing the entry stays without a GL name.
      if (entry->type == FileTexture && entry->owner)
      {
         GBitmap* rebuilt = entry->owner->rebuildTexture(entry->texFileName, entry->ownerIndex);
         if (rebuilt)
         {
            entry->bitmap = rebuilt;
            upload(entry, rebuilt, 0);
            delete rebuilt;
            entry->bitmap = nullptr;
         }
         continue;
      }
      if (entry->type == BitmapOnlyTexture)
         continue;
      // Unnamed entries cannot be reloaded from disk; a kept one drops its bitmap and the others
      // are left as they are.
      if (!entry->texFileName)
      {
         if (entry->type == KeptBitmapTexture)
         {
            delete entry->bitmap;
            entry->bitmap = nullptr;
         }
         continue;
      }
      if (entry->bitmap)
      {
         // Updatable entries upload their own bitmap again; other named types with a bitmap
         // re-register it, which finds this same entry and keeps the bitmap since the pointers
         // match.
         if (entry->type == UpdatableTexture)
         {
            upload(entry, entry->bitmap, 0);
            continue;
         }
         if (entry->type != KeptBitmapTexture)
         {
            registerTexture(entry->texFileName, entry->bitmap, entry->type, entry->clamp);
            continue;
         }
         // A named kept entry drops its bitmap and is reloaded from the file below.
         delete entry->bitmap;
         entry->bitmap = nullptr;
      }
      // Walks up directories like a normal load; registering with the entry's name, type and clamp
      // refills this same entry.
      GBitmap* bitmap = loadBitmap(entry->texFileName, true);
      if (!bitmap)
      {
         Con::warnf("TextureManager::resurrect - cannot reload '%s'; the texture stays empty.", entry->texFileName);
         continue;
      }
      registerTexture(entry->texFileName, bitmap, entry->type, entry->clamp);
   }

   // The rebuild hook runs once every texture is back, then the callbacks hear Resurrect.
   if (smChunkRebuild)
      smChunkRebuild();
   Vector<EventCallback> callbacks = smCallbacks;
   for (const EventCallback& c : callbacks)
      c.callback(Resurrect, c.userData);
   smIsResurrecting = false;
}

void TextureManager::flush()
{
   // If the manager is already a zombie, zombify does nothing and resurrect still rebuilds.
   zombify();
   resurrect();
}

// ---- TextureRef ---------------------------------------------------------------------

TextureRef::TextureRef(TextureObject* entry) : mObject(entry)
{
   // Retaining a null entry does nothing.
   retain();
}

TextureRef::TextureRef(const char* name, U32 type, bool clamp) : mObject(nullptr)
{
   // loadTexture returns null when the manager is absent or nothing loads; the ref is then empty.
   mObject = TextureManager::loadTexture(name, type, clamp);
   retain();
}

TextureRef::TextureRef(const char* name, GBitmap* bitmap, U32 type, bool clamp) : mObject(nullptr)
{
   mObject = TextureManager::registerTexture(name, bitmap, type, clamp);
   retain();
}

TextureRef::TextureRef(const TextureRef& other) : mObject(other.mObject)
{
   retain();
}

TextureRef& TextureRef::operator=(const TextureRef& other)
{
   if (this != &other)
   {
      // Retain first: the old and new entry may be the same.
      TextureObject* entry = other.mObject;
      // Example: this and other on the same entry with refCount 2: it rises to 3, release brings
      // it back to 2, and zero is never reached.
      if (entry)
         entry->refCount++;
      release();
      mObject = entry;
   }
   return *this;
}

TextureRef& TextureRef::operator=(TextureObject* entry)
{
   // Same order as the copy assignment, so assigning the entry already held leaves its count
   // unchanged.
   if (entry)
      entry->refCount++;
   release();
   mObject = entry;
   return *this;
}

bool TextureRef::set(const char* name, U32 type, bool clamp)
{
   TextureObject* entry = TextureManager::loadTexture(name, type, clamp);
   // The same entry changes nothing; a null result releases the old entry and leaves the ref
   // empty.
   if (entry != mObject)
      *this = entry;
   return mObject != nullptr;
}

void TextureRef::retain()
{
   if (mObject)
      mObject->refCount++;
}

void TextureRef::release()
{
   // After destroy the entries are gone, so the pointer is only forgotten.
   if (!TextureManager::isCreated() || !mObject)
   {
      mObject = nullptr;
      return;
   }
   TextureObject* entry = mObject;
   mObject = nullptr;
   entry->refCount--;
   // Held entries are never freed here, even at zero; clearTextureHolds does that. The assertion
   // catches a count gone negative.
   if (entry->holding)
   {
      AssertISV(entry->refCount >= 0,
                avar("Texture holding out of balance: %d (0x%x)", entry->refCount, U32(entry->refCount)));
      return;
   }
   // A non-held entry is freed by its last release.
   if (entry->refCount <= 0)
      TextureManager::freeTexture(entry);
}

U32 TextureRef::getGLName() const
{
   if (!mObject)
      return 0;
   // The reduced texture is used only when the global flag is set and the entry has one.
   if (TextureManager::smUseReducedTextures && mObject->reducedGLName)
      return mObject->reducedGLName;
   return mObject->texGLName;
}

void TextureRef::setFilterNearest()
{
   if (!mObject)
      return;
   // The flag stays on the entry, so later uploads use nearest filtering; only the main name
   // changes now, and it is left bound.
   mObject->filterNearest = true;
   if (mObject->texGLName && TextureManager::areUploadsAllowed())
   {
      glBindTexture(GL_TEXTURE_2D, mObject->texGLName);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
   }
}

void TextureRef::setClamp(bool clamp)
{
   if (!mObject)
      return;
   mObject->clamp = clamp;
   if (!TextureManager::areUploadsAllowed())
      return;
   // Both names are updated in turn; the last one touched stays bound.
   for (U32 name : {mObject->texGLName, mObject->reducedGLName})
   {
      if (!name)
         continue;
      glBindTexture(GL_TEXTURE_2D, name);
      applyWrap(clamp);
   }
}

void TextureRef::refresh(GBitmap* source)
{
   if (mObject)
      TextureManager::refresh(mObject, source);
}

// ---- console functions --------------------------------------------------------------

ConsoleFunctionGroupBegin(OpenGLTex, "Functions controlling OpenGL parameters.");

ConsoleFunction(setOpenGLMipReduction, void, 2, 2, "( n ) Sets mipmap reduction level, n ranges from 0-5.")
{
   // Each setter passes the other two current values so only one reduction changes; it applies to
   // textures registered afterwards.
   TextureManager::setMipReduction(TextureManager::clampReduction(dAtoi(argv[1])),
                                   TextureManager::getSkyReduction(), TextureManager::getInteriorReduction());
}

ConsoleFunction(setOpenGLSkyMipReduction, void, 2, 2, "setOpenGLSkyMipReduction(0-5);")
{
   TextureManager::setMipReduction(TextureManager::getGeneralReduction(),
                                   TextureManager::clampReduction(dAtoi(argv[1])),
                                   TextureManager::getInteriorReduction());
}

ConsoleFunction(setOpenGLInteriorMipReduction, void, 2, 2, "setOpenGLInteriorMipReduction(0-5);")
{
   TextureManager::setMipReduction(TextureManager::getGeneralReduction(), TextureManager::getSkyReduction(),
                                   TextureManager::clampReduction(dAtoi(argv[1])));
}

ConsoleFunction(setOpenGLTextureCompressionHint, void, 2, 2,
                "setOpenGLTextureCompressionHint(GL_DONT_CARE|GL_FASTEST|GL_NICEST);")
{
   // glHint is sent only when GL takes calls; the stored hint is kept either way.
   TextureManager::smCompressionHint = TextureManager::compressionHintFromName(argv[1]);
   if (gGLState.textureCompressionSupported && TextureManager::areUploadsAllowed())
      glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, TextureManager::smCompressionHint);
}

ConsoleFunction(setOpenGLAnisotropy, void, 2, 2, "setOpenGLAnisotropy(0-1);")
{
   F32 factor = dAtof(argv[1]);
   // The factor is clamped to between 0 and maxAnisotropy; the GL call below affects only the
   // texture bound now, while other textures take smTextureAnisotropy at their next upload through
   // applyAnisotropy.
   factor = getMax(0.0f, getMin(factor, gGLState.maxAnisotropy));
   TextureManager::smTextureAnisotropy = factor;
   Con::setFloatVariable("$pref::OpenGL::textureAnisotropy", factor);
   if (gGLState.anisotropySupported && TextureManager::areUploadsAllowed())
      glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, gGLState.maxAnisotropy * factor);
}

ConsoleFunction(clearTextureHolds, S32, 1, 1, "clearTextureHolds();")
{
   // The number of held entries freed.
   return S32(TextureManager::clearTextureHolds());
}

ConsoleFunction(flushTextureCache, void, 1, 1, "Flush the texture cache.")
{
   // Drops and rebuilds every GL texture.
   TextureManager::flush();
}

ConsoleFunctionGroupEnd(OpenGLTex);

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$pref::OpenGL::force16BitTexture",
    "True uploads textures made at run time in 16 bits a pixel (file textures keep their depth); set "
    "on when paletted textures were asked for and the card has none.");
ConsoleVariableDoc(
    "$pref::OpenGL::forcePalettedTexture",
    "True uploads textures as paletted where the card offers it; turned off when it does not.");
ConsoleVariableDoc("$pref::OpenGL::allowCompression",
                   "True lets textures be stored compressed where the card offers it.");
ConsoleVariableDoc(
    "$pref::OpenGL::disableSubImage",
    "True uploads a changed texture whole instead of only its changed part; set by the card profile.");
ConsoleVariableDoc(
    "$pref::OpenGL::textureTrilinear",
    "True filters mip-mapped textures between mip levels (trilinear); false picks the nearest level.");
ConsoleVariableDoc("$pref::OpenGL::textureAnisotropy",
                   "Anisotropic filtering from 0 (off) to 1 (the card's most); setOpenGLAnisotropy sets it.");
