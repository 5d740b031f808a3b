#ifndef CORE_STREAM_H
#define CORE_STREAM_H

// A positioned sequence of bytes with a status word and capabilities. Concrete
// streams supply the raw transfer (_read/_write) and positioning; everything
// else (typed values, strings, lines, colours) is built on those, so every
// file format of the system is defined in terms of this class.
//
// Typed values travel as their in-memory little-endian bytes; nothing is
// swapped. Every typed read zeroes its output first, so a failed read never
// leaves stale data behind.
//
// Subclasses override the protected _read/_write; callers use read/write.
// (Keeping the virtuals under another name stops a subclass from hiding the
// typed overloads below.)

#include "platform/types.h"

class ColorI;
class ColorF;
class Point3F;
class Point4F;
class MatrixF;

class Stream
{
public:
   // Same six values as the platform File status; FileStream copies it value
   // for value.
   enum Status
   {
      StatusOk = 0,          // last operation succeeded
      StatusIoError = 1,     // read/write failed, or a length prefix exceeded the limit
      StatusEndOfStream = 2, // the position is at the end of the data
      StatusNotAllowed = 3,  // the stream lacks the capability
      StatusClosed = 4,      // nothing is open
      StatusUnknownError = 5 // any other failure
   };

   enum Capability
   {
      CanWrite = BIT(0),
      CanRead = BIT(1),
      CanPosition = BIT(2)
   };

protected:
   Status mStatus;

   void setStatus(Status status) { mStatus = status; }

   // Raw transfer of size bytes at the position; advances the position.
   virtual bool _read(U32 size, void* buffer) = 0;
   virtual bool _write(U32 size, const void* buffer) = 0;
   // A float just read; a stream may refuse it (false), which leaves 0.
   virtual bool acceptFloat(F32*) { return true; }
   virtual bool acceptFloat(F64*) { return true; }

public:
   Stream() : mStatus(StatusClosed) {}
   virtual ~Stream() {}
   Stream(const Stream&) = delete;
   Stream& operator=(const Stream&) = delete;

   Status getStatus() const { return mStatus; }
   static const char* getStatusString(Status status);

   bool read(U32 size, void* buffer) { return _read(size, buffer); }
   bool write(U32 size, const void* buffer) { return _write(size, buffer); }

   virtual bool hasCapability(U32 bits) const = 0;
   virtual U32 getPosition() const = 0;
   virtual bool setPosition(U32 position) = 0;
   virtual U32 getStreamSize() = 0;

   // Short string: U8 length n, then n bytes, no terminator. The buffer must
   // hold 256 bytes; it always receives a terminated string.
   virtual void readString(char buffer[256]);
   // Writes min(strlen(text), maxLength) bytes after the length byte; a null
   // text is written as the empty string. maxLength above 255 is treated as 255.
   virtual void writeString(const char* text, S32 maxLength = 255);

   // Typed values: sizeof(T) raw bytes. A bool is one byte, 0 or 1.
   bool read(U8* value)
   {
      *value = 0;
      return read(sizeof(*value), value);
   }
   bool read(S8* value)
   {
      *value = 0;
      return read(sizeof(*value), value);
   }
   bool read(U16* value)
   {
      *value = 0;
      return read(sizeof(*value), value);
   }
   bool read(S16* value)
   {
      *value = 0;
      return read(sizeof(*value), value);
   }
   bool read(U32* value)
   {
      *value = 0;
      return read(sizeof(*value), value);
   }
   bool read(S32* value)
   {
      *value = 0;
      return read(sizeof(*value), value);
   }
   bool read(F32* value)
   {
      *value = 0;
      return read(sizeof(*value), value) && acceptFloat(value);
   }
   bool read(F64* value)
   {
      *value = 0;
      return read(sizeof(*value), value) && acceptFloat(value);
   }
   bool read(bool* value)
   {
      U8 byte = 0;
      const bool ok = read(sizeof(byte), &byte);
      *value = byte != 0;
      return ok;
   }

   bool write(U8 value) { return write(sizeof(value), &value); }
   bool write(S8 value) { return write(sizeof(value), &value); }
   bool write(U16 value) { return write(sizeof(value), &value); }
   bool write(S16 value) { return write(sizeof(value), &value); }
   bool write(U32 value) { return write(sizeof(value), &value); }
   bool write(S32 value) { return write(sizeof(value), &value); }
   bool write(F32 value) { return write(sizeof(value), &value); }
   bool write(F64 value) { return write(sizeof(value), &value); }
   bool write(bool value)
   {
      const U8 byte = value ? 1 : 0;
      return write(sizeof(byte), &byte);
   }

   // x, y, z (and w) as F32; true only when every component transferred.
   bool readPoint3F(Point3F* point);
   bool writePoint3F(const Point3F& point);
   bool readPoint4F(Point4F* point);
   bool writePoint4F(const Point4F& point);
   // The 16 elements in index order; every element is attempted.
   bool readMatrixF(MatrixF* matrix);
   bool writeMatrixF(const MatrixF& matrix);

   // Red, green, blue, alpha as four U8; true only when all four transferred.
   bool readColorI(ColorI* color);
   bool writeColorI(const ColorI& color);
   // Stored as ColorI (ColorF::toColorI); read back as byte / 255.
   bool readColorF(ColorF* color);
   bool writeColorF(const ColorF& color);

   // U32 length n, then n bytes. A length above maxLength sets StatusIoError
   // and reads nothing more (buffer gets ""); the buffer holds maxLength + 1.
   void readLongString(U32 maxLength, char* buffer);
   void writeLongString(U32 maxLength, const char* text);

   // Reads up to a line feed (not stored); carriage returns are dropped; stops
   // at the end of the stream or after size - 1 characters. Always terminated.
   void readLine(char* buffer, U32 size);
   // The text, then "\r\n".
   void writeLine(const char* text);

   // readString, then the string table's entry for the text.
   const char* readInternedString(bool caseSensitive = false);
};

#endif
