/*
 * Serialises typed values, points, matrices, colours and strings on top of the raw read and write
 * of a concrete stream. Reads zero their output before transferring, so a short or failed read
 * leaves zeros or an empty string rather than old data. Composite readers attempt every component
 * even after one fails and report success only when all succeeded. Length-prefixed strings pair
 * up: readString with writeString (U8 prefix), and readLongString with writeLongString (U32
 * prefix).
 */
#include "core/stream.h"

#include "core/color.h"
#include "core/stringTable.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"

#include <cstring>

const char* Stream::getStatusString(Status status)
{
   switch (status)
   {
   case StatusOk:
      return "StatusOk";
   case StatusIoError:
      return "StatusIoError";
   case StatusEndOfStream:
      return "StatusEndOfStream";
   case StatusNotAllowed:
      return "StatusNotAllowed";
   case StatusClosed:
      return "StatusClosed";
   case StatusUnknownError:
      return "StatusUnknownError";
   }
   // Reached for a value outside the six enumerators.
   return "StatusUnknownError";
}

// The buffer is emptied first, so a failed length read still returns "".
void Stream::readString(char buffer[256])
{
   buffer[0] = 0;
   U8 length;
   if (!read(&length)) return;
   // Zeroed first: a file read that meets the end succeeds with fewer bytes.
   memset(buffer, 0, length + 1u);
   // On a failed body read the string is cut back to empty instead of keeping partial bytes.
   if (!read(length, buffer)) buffer[0] = 0;
}

void Stream::writeString(const char* text, S32 maxLength)
{
   // The limits are applied in order; for example maxLength 300 becomes 255, and text "hello" with
   // maxLength 3 writes length 3 and then "hel".
   if (maxLength > 255) maxLength = 255;
   if (maxLength < 0) maxLength = 0;
   const size_t textLength = text ? strlen(text) : 0;
   const U8 length = U8(textLength < size_t(maxLength) ? textLength : size_t(maxLength));
   write(length);
   // An empty or null text writes only the zero length byte.
   if (length) write(length, text);
}

bool Stream::readPoint3F(Point3F* point)
{
   // Each component read is attempted even if an earlier one failed.
   point->x = point->y = point->z = 0;
   const bool x = read(&point->x);
   const bool y = read(&point->y);
   const bool z = read(&point->z);
   return x && y && z;
}

bool Stream::writePoint3F(const Point3F& point)
{
   const bool x = write(point.x);
   const bool y = write(point.y);
   const bool z = write(point.z);
   return x && y && z;
}

bool Stream::readPoint4F(Point4F* point)
{
   point->x = point->y = point->z = point->w = 0;
   const bool x = read(&point->x);
   const bool y = read(&point->y);
   const bool z = read(&point->z);
   const bool w = read(&point->w);
   return x && y && z && w;
}

bool Stream::writePoint4F(const Point4F& point)
{
   const bool x = write(point.x);
   const bool y = write(point.y);
   const bool z = write(point.z);
   const bool w = write(point.w);
   return x && y && z && w;
}

bool Stream::readMatrixF(MatrixF* matrix)
{
   bool ok = true;
   for (U32 i = 0; i < 16; i++)
   {
      matrix->m[i] = 0;
      // The read comes before `&& ok` so that it still runs after a failure; the other order would
      // short-circuit and skip the remaining elements.
      ok = read(&matrix->m[i]) && ok;
   }
   return ok;
}

bool Stream::writeMatrixF(const MatrixF& matrix)
{
   bool ok = true;
   for (U32 i = 0; i < 16; i++)
      ok = write(matrix.m[i]) && ok;
   return ok;
}

bool Stream::readColorI(ColorI* color)
{
   color->set(0, 0, 0, 0);
   const bool r = read(&color->red);
   const bool g = read(&color->green);
   const bool b = read(&color->blue);
   const bool a = read(&color->alpha);
   return r && g && b && a;
}

bool Stream::writeColorI(const ColorI& color)
{
   const bool r = write(color.red);
   const bool g = write(color.green);
   const bool b = write(color.blue);
   const bool a = write(color.alpha);
   return r && g && b && a;
}

bool Stream::readColorF(ColorF* color)
{
   ColorI bytes;
   const bool ok = readColorI(&bytes);
   *color = bytes.toColorF();
   return ok;
}

bool Stream::writeColorF(const ColorF& color)
{
   return writeColorI(color.toColorI());
}

void Stream::readLongString(U32 maxLength, char* buffer)
{
   buffer[0] = 0;
   U32 length;
   if (!read(&length)) return;
   // For example, with maxLength 255 a stored length of 300 sets StatusIoError; the prefix has
   // already been consumed, but the body is not.
   if (length > maxLength)
   {
      setStatus(StatusIoError);
      return;
   }
   // Widened to size_t before adding one, so length + 1 cannot wrap as a U32 would.
   memset(buffer, 0, size_t(length) + 1);
   if (!read(length, buffer)) buffer[0] = 0;
}

void Stream::writeLongString(U32 maxLength, const char* text)
{
   const size_t textLength = text ? strlen(text) : 0;
   const U32 length = U32(textLength < size_t(maxLength) ? textLength : size_t(maxLength));
   write(length);
   if (length) write(length, text);
}

void Stream::readLine(char* buffer, U32 size)
{
   // With size 0 there is no room even for the terminator, so nothing is written.
   if (!size) return;
   U32 stored = 0;
   // One slot is kept for the terminator; size 4 stores at most 3 characters.
   while (stored + 1 < size)
   {
      // A file stream read exactly at the end succeeds without delivering a
      // byte; it leaves c at 0 and the status at StatusEndOfStream.
      U8 c;
      if (!read(&c)) break;
      // A real 0 byte read while the status is not StatusEndOfStream is stored like any other
      // character.
      if (c == 0 && getStatus() == StatusEndOfStream) break;
      if (c == '\r') continue;
      if (c == '\n') break;
      buffer[stored++] = char(c);
   }
   buffer[stored] = 0;
}

void Stream::writeLine(const char* text)
{
   const size_t length = text ? strlen(text) : 0;
   if (length) write(U32(length), text);
   // An empty text still produces a bare "\r\n".
   write(2, "\r\n");
}

const char* Stream::readInternedString(bool caseSensitive)
{
   char buffer[256];
   readString(buffer);
   // Needs gStringTable to exist between StringTable::create and destroy.
   return gStringTable->insert(buffer, caseSensitive);
}
