/*
 * ZipAggregate reads the central directory of a zip archive and turns each usable member into a
 * FileEntry in mFileList. The entry holds the interned folder and file name, the local-header
 * offset, both sizes and a Compressed flag. openAggregate copies the path, opens the file, lets
 * readEntries check the end record and walk the headers, and closes the file again. Only the name
 * and the list stay. Any failure leaves no name and an empty list.
 */
#include "core/zipAggregate.h"

#include "core/fileStream.h"
#include "core/zipHeaders.h"

#include <cstring>

ZipAggregate::ZipAggregate() : mZipFileName(nullptr) {}

ZipAggregate::~ZipAggregate()
{
   closeAggregate();
}

bool ZipAggregate::openAggregate(const char* path)
{
   closeAggregate();
   // A null path fails after the previous archive has already been closed.
   if (!path) return false;

   const size_t length = strlen(path);
   mZipFileName = new char[length + 1];
   memcpy(mZipFileName, path, length + 1);

   FileStream stream;
   // The stream is closed on success too; later reads have to reopen the archive by mZipFileName.
   bool ok = stream.open(path, FileStream::AccessRead) && readCentralDirectory(&stream);
   stream.close();
   if (!ok)
   {
      delete[] mZipFileName;
      mZipFileName = nullptr;
   }
   return ok;
}

void ZipAggregate::closeAggregate()
{
   delete[] mZipFileName;
   mZipFileName = nullptr;
   mFileList.clear();
}

bool ZipAggregate::readCentralDirectory(Stream* stream)
{
   const U32 savedPosition = stream->getPosition();
   mFileList.clear();
   if (!readEntries(stream))
   {
      // Entries added before the failure are dropped, and the stream goes back to where it was.
      mFileList.clear();
      stream->setPosition(savedPosition);
      return false;
   }
   return true;
}

bool ZipAggregate::readEntries(Stream* stream)
{
   const U32 streamSize = stream->getStreamSize();
   if (streamSize < Zip::EndOfCentralDirSize) return false;

   // No archive comment: the end record is exactly the last 22 bytes.
   const U32 endRecordStart = streamSize - Zip::EndOfCentralDirSize;
   ZipEndOfCentralDir endRecord;
   if (!stream->setPosition(endRecordStart) || !endRecord.read(stream) ||
       endRecord.signature != Zip::EndOfCentralDirSignature || endRecord.commentLength != 0)
      return false;

   // Single-disk archives only.
   if (endRecord.diskNumber != endRecord.centralDirDisk || endRecord.entriesOnDisk != endRecord.totalEntries)
      return false;

   const U64 dirStart = endRecord.centralDirOffset;
   const U64 dirEnd = dirStart + endRecord.centralDirSize;
   // Each entry needs at least CentralHeaderSize bytes, so a count that cannot fit in
   // centralDirSize is rejected before the loop. U64 keeps offset + size from wrapping.
   if (dirEnd > endRecordStart ||
       U64(endRecord.totalEntries) * Zip::CentralHeaderSize > endRecord.centralDirSize)
      return false;

   Vector<char> name;
   U64 headerStart = dirStart;
   for (U32 i = 0; i < endRecord.totalEntries; i++)
   {
      ZipCentralDirHeader header;
      // headerStart stays below dirEnd, which is at most endRecordStart, so the U32 cast loses
      // nothing.
      if (headerStart + Zip::CentralHeaderSize > dirEnd || !stream->setPosition(U32(headerStart)) ||
          !header.read(stream) || header.signature != Zip::CentralHeaderSignature)
         return false;

      // The extra field and comment are skipped by computing the next header from their lengths,
      // not by reading them.
      const U64 nextHeader = headerStart + Zip::CentralHeaderSize + header.nameLength + header.extraLength +
                             header.commentLength;
      if (nextHeader > dirEnd) return false;

      name.setSize(header.nameLength + 1);
      // The position check confirms the name was read right after the fixed header.
      if (header.nameLength &&
          (!stream->read(header.nameLength, name.address()) ||
           stream->getPosition() != headerStart + Zip::CentralHeaderSize + header.nameLength))
         return false;
      name[header.nameLength] = 0;

      // The directory start is passed as the limit that member data must end before.
      addEntry(name.address(), header.compressionMethod, header.localHeaderOffset, header.compressedSize,
               header.uncompressedSize, U32(dirStart));
      headerStart = nextHeader;
   }

   stream->setPosition(U32(dirEnd));
   return true;
}

void ZipAggregate::addEntry(const char* name, U16 method, U32 localOffset, U32 compressedSize,
                            U32 uncompressedSize, U32 dataLimit)
{
   const size_t length = strlen(name);
   // Folder entries ("dir/", sizes 0) and anything else without a file name.
   if (length == 0 || name[length - 1] == '/' || name[length - 1] == '\\') return;

   U32 flags;
   if (method == Zip::MethodDeflated)
      flags = Compressed;
   else if (method == Zip::MethodStored && compressedSize == uncompressedSize)
      flags = 0;
   else
      return;

   // Member data lies between its local header and the central directory.
   if (U64(localOffset) + Zip::LocalHeaderSize + compressedSize > dataLimit) return;

   Vector<char> path;
   path.setSize(U32(length + 1));
   memcpy(path.address(), name, length + 1);
   // Backslashes become '/' so the split below finds the last folder separator either way.
   for (char& c : path)
      if (c == '\\') c = '/';

   FileEntry entry;
   char* slash = strrchr(path.address(), '/');
   if (slash)
   {
      *slash = 0;
      // "a/b/c.txt" gives pPath "a/b" and pFileName "c.txt". "/c.txt" leaves an empty folder,
      // which is stored as null.
      entry.pPath = path[0] ? gStringTable->insert(path.address()) : nullptr;
      entry.pFileName = gStringTable->insert(slash + 1);
   }
   else
   {
      entry.pPath = nullptr;
      entry.pFileName = gStringTable->insert(path.address());
   }
   entry.fileOffset = localOffset;
   entry.fileSize = uncompressedSize;
   entry.compressedFileSize = compressedSize;
   entry.flags = flags;
   mFileList.push_back(entry);
}
