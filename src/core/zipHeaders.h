#ifndef CORE_ZIPHEADERS_H
#define CORE_ZIPHEADERS_H

// Records of the zip file format as stored on disk (little-endian, packed
// field by field; the structs are only the in-memory form). Readers check
// every signature, count, offset and length against the file before use.

#include "platform/types.h"

class Stream;

namespace Zip
{
enum Signature : U32
{
   LocalHeaderSignature = 0x04034B50,
   CentralHeaderSignature = 0x02014B50,
   EndOfCentralDirSignature = 0x06054B50
};

// Sizes of the fixed parts, in bytes.
enum RecordSize : U32
{
   LocalHeaderSize = 30,
   CentralHeaderSize = 46,
   EndOfCentralDirSize = 22
};

enum Flag : U16
{
   FlagDataDescriptor = 0x0008 // CRC and sizes follow the data
};

static const U32 DataDescriptorSignature = 0x08074B50;

enum Method : U16
{
   MethodStored = 0,
   MethodDeflated = 8
};

// Longest member name a local header may carry (names above it are refused).
static const U32 MaxLocalNameLength = 1023;
} // namespace Zip

struct ZipEndOfCentralDir
{
   U32 signature;
   U16 diskNumber;
   U16 centralDirDisk;
   U16 entriesOnDisk;
   U16 totalEntries;
   U32 centralDirSize;
   U32 centralDirOffset;
   U16 commentLength;

   // All fields must read; the signature is not checked here.
   bool read(Stream* stream);
   bool write(Stream* stream) const;
};

struct ZipCentralDirHeader
{
   U32 signature;
   U16 versionMadeBy;
   U16 versionNeeded;
   U16 flags;
   U16 compressionMethod;
   U16 modTime;
   U16 modDate;
   U32 crc32;
   U32 compressedSize;
   U32 uncompressedSize;
   U16 nameLength;
   U16 extraLength;
   U16 commentLength;
   U16 diskNumberStart;
   U16 internalAttributes;
   U32 externalAttributes;
   U32 localHeaderOffset;

   // The 46 fixed bytes; all fields must read.
   bool read(Stream* stream);
   bool write(Stream* stream) const;
};

struct ZipLocalFileHeader
{
   U32 signature;
   U16 versionNeeded;
   U16 flags;
   U16 compressionMethod;
   U16 modTime;
   U16 modDate;
   U32 crc32;
   U32 compressedSize;
   U32 uncompressedSize;
   U16 nameLength;
   U16 extraLength;
   char fileName[Zip::MaxLocalNameLength + 1];

   // The 30 fixed bytes; all fields must read.
   bool readFixed(Stream* stream);
   bool writeFixed(Stream* stream) const;
};

// Reads the local header at the stream's position (signature required, name
// copied into the record and terminated) and leaves the position at the
// member's data. A header or name that runs past the end of the stream, or a
// name longer than the record holds, fails; on failure the position is
// restored.
bool readZipLocalHeader(Stream* stream, ZipLocalFileHeader* header);

// The member's CRC-32: from its local header, or, when flag bit 3 says the
// header holds zeros, from the data descriptor that follows the compressed
// data (at dataStart + compressedSize, with or without its signature). The
// stream's position is kept. False when the descriptor cannot be read.
bool readZipMemberCRC(Stream* stream, const ZipLocalFileHeader& header, U32 dataStart, U32 compressedSize,
                      U32* crc);

#endif
