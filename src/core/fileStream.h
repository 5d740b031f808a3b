#ifndef CORE_FILESTREAM_H
#define CORE_FILESTREAM_H

// A buffered file. The buffer mirrors part of one 8 KB-aligned block of the
// file: file position p sits at buffer index p & 8191. Transfers inside one
// block touch only the buffer; transfers that cross a block boundary go
// straight to the file.
//
// Reading into the end of the file succeeds with fewer bytes (possibly none)
// and leaves StatusEndOfStream; the next read then fails. Callers count on
// this, so check getStatus() or positions rather than the result alone when
// the exact byte count matters.

#include "core/stream.h"
#include "platform/platformFile.h"

class FileStream : public Stream
{
public:
   enum AccessMode
   {
      AccessRead = 0,
      AccessWrite = 1,
      AccessReadWrite = 2,
      AccessAppend = 3
   };

   enum
   {
      BufferSize = 8192,
      BlockMask = BufferSize - 1
   };

private:
   File mFile;
   U32 mCapabilities;
   U8 mBuffer[BufferSize];
   // While valid: head <= position <= tail + 1, all inside one block, and the
   // file's own position is tail + 1 unless the buffer is dirty.
   bool mBufferValid;
   U32 mBufferHead;     // file position of the first valid byte
   U32 mBufferPosition; // stream position
   U32 mBufferTail;     // file position of the last valid byte (inclusive)
   bool mDirty;
   bool mEndOfFile; // the file reported its end on the last fill, seek or direct read

   void clearBuffer();
   void copyFileStatus();

protected:
   bool _read(U32 size, void* buffer) override;
   bool _write(U32 size, const void* buffer) override;

public:
   FileStream();
   ~FileStream() override;

   // Append opens at the end of the file.
   bool open(const char* path, AccessMode mode);
   void close();
   // Writes out a dirty buffer.
   bool flush();
   // Opens, for writing, a new file beside targetPath that no other file
   // shares a name with (File::openTemporary); tempPath receives its name.
   bool openTemporary(const char* targetPath, char* tempPath, U32 tempPathSize);
   // Writes out the buffer and waits until the data is on the disk.
   bool flushToDisk();

   bool hasCapability(U32 bits) const override;
   U32 getPosition() const override;
   bool setPosition(U32 position) override;
   U32 getStreamSize() override;
};

#endif
