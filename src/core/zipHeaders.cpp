/*
 * Reads and writes the fixed parts of the three zip records field by field, in their on-disk
 * order, then finds a member's data and its CRC. Each reader chains its field reads so the first
 * failure skips the rest, then also demands StatusOk; the writers only chain the write results.
 * readZipLocalHeader checks every length against the stream's size before reading and leaves the
 * position at the member's data. readZipMemberCRC looks past the data when the header defers the
 * CRC, and puts the position back afterwards.
 */
#include "core/zipHeaders.h"

#include "core/stream.h"

// The field sizes add up to 4 + 2 + 2 + 2 + 2 + 4 + 4 + 2 = 22 bytes, Zip::EndOfCentralDirSize, so
// the order here must not change.
bool ZipEndOfCentralDir::read(Stream* stream)
{
   bool ok = stream->read(&signature);
   ok = ok && stream->read(&diskNumber);
   ok = ok && stream->read(&centralDirDisk);
   ok = ok && stream->read(&entriesOnDisk);
   ok = ok && stream->read(&totalEntries);
   ok = ok && stream->read(&centralDirSize);
   ok = ok && stream->read(&centralDirOffset);
   ok = ok && stream->read(&commentLength);
   // A read that ran into the end succeeds short; the status tells.
   return ok && stream->getStatus() == Stream::StatusOk;
}

// Only the write results are chained; no status is checked afterwards.
bool ZipEndOfCentralDir::write(Stream* stream) const
{
   bool ok = stream->write(signature);
   ok = ok && stream->write(diskNumber);
   ok = ok && stream->write(centralDirDisk);
   ok = ok && stream->write(entriesOnDisk);
   ok = ok && stream->write(totalEntries);
   ok = ok && stream->write(centralDirSize);
   ok = ok && stream->write(centralDirOffset);
   ok = ok && stream->write(commentLength);
   return ok;
}

// The fields add up to Zip::CentralHeaderSize, 46 bytes: 4 for the signature, six U16s (12), the
// CRC and two sizes (12), five U16s (10), then two U32s (8).
bool ZipCentralDirHeader::read(Stream* stream)
{
   bool ok = stream->read(&signature);
   ok = ok && stream->read(&versionMadeBy);
   ok = ok && stream->read(&versionNeeded);
   ok = ok && stream->read(&flags);
   ok = ok && stream->read(&compressionMethod);
   ok = ok && stream->read(&modTime);
   ok = ok && stream->read(&modDate);
   ok = ok && stream->read(&crc32);
   ok = ok && stream->read(&compressedSize);
   ok = ok && stream->read(&uncompressedSize);
   ok = ok && stream->read(&nameLength);
   ok = ok && stream->read(&extraLength);
   ok = ok && stream->read(&commentLength);
   ok = ok && stream->read(&diskNumberStart);
   ok = ok && stream->read(&internalAttributes);
   ok = ok && stream->read(&externalAttributes);
   ok = ok && stream->read(&localHeaderOffset);
   return ok && stream->getStatus() == Stream::StatusOk;
}

bool ZipCentralDirHeader::write(Stream* stream) const
{
   bool ok = stream->write(signature);
   ok = ok && stream->write(versionMadeBy);
   ok = ok && stream->write(versionNeeded);
   ok = ok && stream->write(flags);
   ok = ok && stream->write(compressionMethod);
   ok = ok && stream->write(modTime);
   ok = ok && stream->write(modDate);
   ok = ok && stream->write(crc32);
   ok = ok && stream->write(compressedSize);
   ok = ok && stream->write(uncompressedSize);
   ok = ok && stream->write(nameLength);
   ok = ok && stream->write(extraLength);
   ok = ok && stream->write(commentLength);
   ok = ok && stream->write(diskNumberStart);
   ok = ok && stream->write(internalAttributes);
   ok = ok && stream->write(externalAttributes);
   ok = ok && stream->write(localHeaderOffset);
   return ok;
}

// The fields add up to Zip::LocalHeaderSize: 4 + 5 * 2 + 4 + 4 + 4 + 2 + 2 = 30 bytes.
bool ZipLocalFileHeader::readFixed(Stream* stream)
{
   bool ok = stream->read(&signature);
   ok = ok && stream->read(&versionNeeded);
   ok = ok && stream->read(&flags);
   ok = ok && stream->read(&compressionMethod);
   ok = ok && stream->read(&modTime);
   ok = ok && stream->read(&modDate);
   ok = ok && stream->read(&crc32);
   ok = ok && stream->read(&compressedSize);
   ok = ok && stream->read(&uncompressedSize);
   ok = ok && stream->read(&nameLength);
   ok = ok && stream->read(&extraLength);
   return ok && stream->getStatus() == Stream::StatusOk;
}

bool ZipLocalFileHeader::writeFixed(Stream* stream) const
{
   bool ok = stream->write(signature);
   ok = ok && stream->write(versionNeeded);
   ok = ok && stream->write(flags);
   ok = ok && stream->write(compressionMethod);
   ok = ok && stream->write(modTime);
   ok = ok && stream->write(modDate);
   ok = ok && stream->write(crc32);
   ok = ok && stream->write(compressedSize);
   ok = ok && stream->write(uncompressedSize);
   ok = ok && stream->write(nameLength);
   ok = ok && stream->write(extraLength);
   return ok;
}

bool readZipLocalHeader(Stream* stream, ZipLocalFileHeader* header)
{
   // Offsets are added in U64 so a header near the 4 GiB limit cannot wrap. For example,
   // 0xFFFFFFF0 + 30 would wrap to a small U32.
   const U32 start = stream->getPosition();
   const U64 streamSize = stream->getStreamSize();
   // The name is emptied first, so every failing path leaves an empty name.
   header->fileName[0] = 0;

   // The size check comes before the read, and the name limit keeps the name and its terminator
   // inside fileName.
   bool ok = U64(start) + Zip::LocalHeaderSize <= streamSize && header->readFixed(stream) &&
             header->signature == Zip::LocalHeaderSignature && header->nameLength <= Zip::MaxLocalNameLength;
   // This may be computed from unread fields, but it is only used while ok holds. For example,
   // start 100, name 8 and extra 4 give a data start of 142.
   const U64 dataStart = U64(start) + Zip::LocalHeaderSize + header->nameLength + header->extraLength;
   ok = ok && dataStart <= streamSize;
   // The position check confirms that every name byte arrived, not just that the read call
   // returned true.
   if (ok && header->nameLength)
      ok = stream->read(header->nameLength, header->fileName) &&
           stream->getPosition() == start + Zip::LocalHeaderSize + header->nameLength;
   if (ok)
   {
      header->fileName[header->nameLength] = 0;
      // The extra field is passed over by seeking, never read.
      ok = stream->setPosition(U32(dataStart));
   }
   if (!ok)
   {
      header->fileName[0] = 0;
      stream->setPosition(start);
      return false;
   }
   return true;
}

bool readZipMemberCRC(Stream* stream, const ZipLocalFileHeader& header, U32 dataStart, U32 compressedSize,
                      U32* crc)
{
   // Without flag bit 3, the local header's CRC is taken as it is.
   if (!(header.flags & Zip::FlagDataDescriptor))
   {
      *crc = header.crc32;
      return true;
   }
   const U32 saved = stream->getPosition();
   // For example, data at 500 with 1200 compressed bytes puts the descriptor at 1700. The sum is
   // taken in U64 so it cannot wrap.
   const U64 at = U64(dataStart) + compressedSize;
   U32 first = 0, second = 0;
   bool ok = at + 4 <= stream->getStreamSize() && stream->setPosition(U32(at)) && stream->read(&first);
   // The descriptor's signature is optional; the CRC follows it when present.
   if (ok && first == Zip::DataDescriptorSignature)
   {
      // With the signature present, the CRC is the second word, so 8 bytes must fit.
      ok = at + 8 <= stream->getStreamSize() && stream->read(&second);
      first = second;
   }
   // The position is restored on success and failure alike; crc is written only on success.
   stream->setPosition(saved);
   if (ok) *crc = first;
   return ok;
}
