#ifndef PLATFORM_PLATFORMFILE_H
#define PLATFORM_PLATFORMFILE_H

// An open file of the host system, unbuffered. FileStream (core/fileStream.h)
// adds the buffering every other caller wants.
//
// Paths use "/" as separator. Resource names ignore letter case: when the
// exact path is missing, opening for reading (and every attribute query in
// platform.h) matches each path component case-insensitively.

#include "platform/types.h"

class File
{
public:
   // Same values as Stream::Status. StatusNotAllowed is never produced here.
   enum Status
   {
      StatusOk = 0,
      StatusIoError = 1,
      StatusEndOfStream = 2,
      StatusNotAllowed = 3,
      StatusClosed = 4,
      StatusUnknownError = 5
   };

   // Same numbering as FileStream's access modes.
   enum AccessMode
   {
      AccessRead = 0,      // existing file; fails with StatusIoError when missing
      AccessWrite = 1,     // created or truncated
      AccessReadWrite = 2, // created when missing, kept otherwise
      AccessAppend = 3     // created when missing, kept; the caller moves to the end
   };

   enum Capability
   {
      FileRead = BIT(0),
      FileWrite = BIT(1)
   };

private:
   S32 mHandle; // -1 when closed
   Status mStatus;
   U32 mCapabilities;

   Status setStatusFromError(S32 error);
   // Takes a freshly opened system handle with the capabilities of mode.
   Status opened(S32 handle, AccessMode mode);
   // One system read or write of at most size bytes (done 0 at the end of
   // a read); false with the system's error code in error.
   static bool readSome(S32 handle, void* out, U32 size, U32& done, S32& error);
   static bool writeSome(S32 handle, const void* in, U32 size, U32& done, S32& error);

public:
   File();
   virtual ~File();
   File(const File&) = delete;
   File& operator=(const File&) = delete;

   // Each operation returns the new status.
   Status open(const char* path, AccessMode mode);
   Status close();

   U32 getPosition() const;
   // Absolute position; only from StatusOk or StatusEndOfStream. The status
   // becomes StatusEndOfStream when the position is at or beyond the size.
   Status setPosition(U32 position);
   // Low 32 bits of the size; 0 unless the status is Ok or EndOfStream.
   U32 getSize() const;

   // Short reads (the end of the file) give StatusEndOfStream.
   Status read(U32 size, void* buffer, U32* bytesRead = nullptr);
   Status write(U32 size, const void* buffer, U32* bytesWritten = nullptr);

   // Creates and opens for writing a new file beside targetPath, its name in
   // tempPath (first removing those that ended processes left), with
   // targetPath's permissions. A targetPath that is not a file, or that this
   // process could not open for writing (as a plain open says), is refused.
   Status openTemporary(const char* targetPath, char* tempPath, U32 tempPathSize);
   // Returns once everything written so far is on the disk.
   Status flushToDisk();

   Status getStatus() const { return mStatus; }
   bool hasCapability(U32 bits) const { return (mCapabilities & bits) != 0; }
   bool isOpen() const { return mHandle >= 0; }
};

#endif
