#ifndef CORE_ZIPAGGREGATE_H
#define CORE_ZIPAGGREGATE_H

// The member list of one zip volume (".zip", ".dat", ".pkg"), read from its
// central directory. Only single-disk archives without an archive comment
// are supported: the end record must be the file's last 22 bytes.

#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/types.h"

class Stream;

class ZipAggregate
{
public:
   struct FileEntry
   {
      InternedString pPath;     // directory, case-insensitive; null at the top
      InternedString pFileName; // case-insensitive
      U32 fileOffset;           // of the member's local header
      U32 fileSize;             // uncompressed
      U32 compressedFileSize;
      U32 flags; // Compressed when deflated, 0 when stored
   };

   enum FileFlags
   {
      Compressed = BIT(0)
   };

   ZipAggregate();
   ~ZipAggregate();
   ZipAggregate(const ZipAggregate&) = delete;
   ZipAggregate& operator=(const ZipAggregate&) = delete;

   // Reads the volume's central directory into the entry list. Folder
   // entries, members of other methods and entries whose data would lie
   // outside the file are left out; a damaged directory fails as a whole.
   bool openAggregate(const char* path);
   void closeAggregate();

   // Reads the central directory from the stream's own start (the whole
   // stream is the volume). On failure the position is restored and the list
   // emptied.
   bool readCentralDirectory(Stream* stream);

   const char* getName() const { return mZipFileName; }
   const Vector<FileEntry>& getEntries() const { return mFileList; }
   U32 getEntryCount() const { return mFileList.size(); }

private:
   bool readEntries(Stream* stream);
   void addEntry(const char* name, U16 method, U32 localOffset, U32 compressedSize, U32 uncompressedSize,
                 U32 dataLimit);

   char* mZipFileName;
   Vector<FileEntry> mFileList;
};

#endif
