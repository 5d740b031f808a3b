/*
 * Shared reading helpers for the image readers: stream reads that count what truly arrived, size
 * checks made before pixels are allocated, a check of stored mip layouts, and failure reporting.
 * loadFile points sScope at its own LoadScope while the resource loads, so any readError call made
 * by a reader during that load records only the first reason instead of printing it. loadFile then
 * prints one message naming the file. sReported lists files already reported; an entry is dropped
 * when that file loads and the whole list is emptied by forgetReported.
 */
#include "dgl/bitmapIO.h"

#include "console/console.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "dgl/gBitmap.h"

#include <cstdarg>

namespace
{
   // The file loadFile is reading (main thread only, like the readers).
   struct LoadScope
   {
      const char* path = nullptr;
      // Null until the first readError of this load. detail then holds that call's formatted text,
      // cut to 255 characters.
      const char* operation = nullptr;
      char detail[256] = {};
   };
   // The innermost active scope. loadFile saves and restores the previous one, so a load nested
   // inside another keeps its own first error.
   LoadScope* sScope = nullptr;

   U32 sPixelByteLimit = GBitmap::c_maxPixelBytes;

   // Files whose failure was reported and that have not read since.
   Vector<InternedString> sReported;

   S32 findReported(InternedString name)
   {
      for (S32 i = 0; i < S32(sReported.size()); i++)
         if (sReported[i] == name)
            return i;
      return -1;
   }
}

U32 BitmapIO::pixelByteLimit()
{
   return sPixelByteLimit;
}

void BitmapIO::setPixelByteLimit(U32 bytes)
{
   // The limit can only be lowered. For example, asking for twice c_maxPixelBytes stores
   // c_maxPixelBytes.
   sPixelByteLimit = getMin(bytes, GBitmap::c_maxPixelBytes);
}

U32 BitmapIO::readSome(Stream& stream, U32 count, void* buffer)
{
   if (count == 0)
      return 0;
   // The position is taken before the read so the bytes moved can be measured even when read
   // reports success on a short read.
   const U32 start = stream.getPosition();
   const bool ok = stream.read(count, buffer);
   if (!ok && stream.getStatus() != Stream::StatusEndOfStream)
      return 0;
   // Files and zip members answer a read cut short by their end as a
   // success (with or without StatusEndOfStream): the position tells what
   // arrived.
   if (!stream.hasCapability(Stream::CanPosition))
      return ok ? count : 0;
   const U32 end = stream.getPosition();
   // A position that did not advance gives 0. The difference is clamped to count.
   return end > start ? getMin(end - start, count) : 0;
}

bool BitmapIO::readAll(Stream& stream, U32 count, void* buffer)
{
   return count == 0 || readSome(stream, count, buffer) == count;
}

bool BitmapIO::mayExpandTo(Stream& stream, U64 bytes, U32 ratio, U32 allowance, U32 buffered)
{
   // Worked case: with 1000 bytes left, ratio 1032 and allowance 65536, up to 1,032,000 + 65,536 =
   // 1,097,536 output bytes are allowed.
   const U32 size = stream.getStreamSize();
   if (size == 0)
      return true;
   const U32 position = stream.getPosition();
   // A position past the reported size counts as no bytes left, so only the buffered bytes and the
   // allowance remain.
   const U64 left = (position <= size ? size - position : 0) + U64(buffered);
   return bytes <= left * ratio + allowance;
}

bool BitmapIO::mayHold(Stream& stream, U32 count)
{
   const U32 size = stream.getStreamSize();
   if (size == 0)
      return true;
   const U32 position = stream.getPosition();
   return position <= size && size - position >= count;
}

bool BitmapIO::validLayout(U32 width, U32 height, U32 bpp, U32 levels, const U32* offsets, U32 byteSize)
{
   if (width == 0 || height == 0 || levels < 1 || levels > GBitmap::c_maxMipLevels || offsets[0] != 0)
      return false;
   U64 end = 0;
   for (U32 i = 0; i < levels; i++)
   {
      const U64 w = getMax<U64>(U64(width) >> i, 1), h = getMax<U64>(U64(height) >> i, 1);
      // Each level must start at or after the previous level's end and must fit in byteSize. The
      // sums are done in 64 bits. For example, 4x2 at 4 bpp gives levels of 32, 8 and 4 bytes.
      if (offsets[i] < end || offsets[i] + w * h * bpp > byteSize)
         return false;
      end = offsets[i] + w * h * bpp;
   }
   return true;
}

void BitmapIO::readError(const char* operation, const char* format, ...)
{
   char detail[256];
   va_list args;
   va_start(args, format);
   Platform::stringPrintfV(detail, sizeof(detail), format, args);
   va_end(args);
   if (!sScope)
   {
      Con::errorf("%s - %s.", operation, detail);
      return;
   }
   // Later accounts in the same load are dropped, so the message gives the first cause.
   if (!sScope->operation)
   {
      sScope->operation = operation;
      Platform::stringPrintf(sScope->detail, sizeof(sScope->detail), "%s", detail);
   }
}

GBitmap* BitmapIO::loadFile(const char* path)
{
   if (!gResourceManager || !path || !*path || !gResourceManager->find(path))
      return nullptr;

   // sScope points at this stack object only while loadInstance runs. It is restored before
   // anything else happens.
   LoadScope scope;
   scope.path = path;
   LoadScope* outer = sScope;
   sScope = &scope;
   ResourceInstance* instance = gResourceManager->loadInstance(path);
   sScope = outer;

   // A name without a bitmap extension may load some other resource; that
   // is not a damaged image.
   GBitmap* bitmap = dynamic_cast<GBitmap*>(instance);
   if (!bitmap)
      delete instance;
   if (instance && !bitmap)
      return nullptr;

   const InternedString name = gStringTable->insert(path);
   // A successful load clears the file's entry, so a later failure prints again. A repeated
   // failure returns quietly.
   const S32 reported = findReported(name);
   if (bitmap)
   {
      if (reported >= 0)
         sReported.erase(U32(reported));
      return bitmap;
   }
   if (reported >= 0)
      return nullptr;
   sReported.push_back(name);
   // Falls back to a generic line when no reader gave a reason.
   if (scope.operation)
      Con::errorf("%s - cannot read '%s': %s.", scope.operation, path, scope.detail);
   else
      Con::errorf("GBitmap - cannot read '%s'.", path);
   return nullptr;
}

void BitmapIO::forgetReported()
{
   sReported.clear();
}
