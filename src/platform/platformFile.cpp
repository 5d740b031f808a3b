// The system-independent part of the file layer: separator conversion, file
// time comparison, the excluded-directory list and the read and write loops.

#include "platform/platform.h"

#include "core/tVector.h"
#include "platform/platformFile.h"
#include "platform/platformFileInternal.h"

#include <cstring>

namespace
{
// A function-local static, so the list exists before its first use; its entries are heap copies
// owned by the list and freed by clearExcludedDirectories.
Vector<char*>& excludedDirectories()
{
   static Vector<char*> list;
   return list;
}

// The hook beginExcludedDirectoryScope calls; while it is null, scopes leave the list as it is.
Platform::ExcludedDirectoryFill gExcludedDirectoryFill = nullptr;
} // namespace

void Platform::backslashToSlash(char* path)
{
   if (!path) return;
   for (; *path; path++)
      if (*path == '\\') *path = '/';
}

void Platform::slashToBackslash(char* path)
{
   if (!path) return;
   for (; *path; path++)
      if (*path == '/') *path = '\\';
}

// Returns 1, -1 or 0 as a is greater than, less than or equal to b by FileTime's operators.
S32 Platform::compareFileTimes(const FileTime& a, const FileTime& b)
{
   if (a > b) return 1;
   if (a < b) return -1;
   return 0;
}

void Platform::addExcludedDirectory(const char* name)
{
   if (!name) return;
   const size_t length = strlen(name);
   // The name is copied, so callers may pass temporary text; an added duplicate is stored again.
   char* copy = new char[length + 1];
   memcpy(copy, name, length + 1);
   excludedDirectories().push_back(copy);
}

void Platform::clearExcludedDirectories()
{
   Vector<char*>& list = excludedDirectories();
   for (U32 i = 0; i < list.size(); i++)
      delete[] list[i];
   list.clear();
}

bool Platform::isExcludedDirectory(const char* name)
{
   if (!name) return false;
   const Vector<char*>& list = excludedDirectories();
   // A linear scan for an exact, case-sensitive match on the whole name.
   for (U32 i = 0; i < list.size(); i++)
      if (strcmp(list[i], name) == 0) return true;
   return false;
}

void Platform::setExcludedDirectoryFill(ExcludedDirectoryFill fill)
{
   gExcludedDirectoryFill = fill;
}

// Clearing before the fill leaves only what the hook adds; the result must go to
// endExcludedDirectoryScope so only a filled list is cleared.
bool Platform::beginExcludedDirectoryScope()
{
   if (!gExcludedDirectoryFill) return false;
   clearExcludedDirectories();
   gExcludedDirectoryFill();
   return true;
}

void Platform::endExcludedDirectoryScope(bool filled)
{
   if (filled) clearExcludedDirectories();
}

bool Platform::isTemporaryFor(const char* fileName, const char* targetName, U32* pid)
{
   const size_t nameLength = strlen(targetName);
   // For example, target "prefs.cs" matches ".prefs.cs.4711-2.tmp", giving pid 4711.
   if (fileName[0] != '.' || strncmp(fileName + 1, targetName, nameLength) != 0 || fileName[1 + nameLength] != '.')
      return false;
   const char* p = fileName + 2 + nameLength;
   U64 process = 0;
   if (*p < '0' || *p > '9') return false;
   for (; *p >= '0' && *p <= '9'; p++)
   {
      process = process * 10 + U64(*p - '0');
      // A process number over 32 bits is refused rather than wrapped.
      if (process > 0xFFFFFFFFull) return false;
   }
   // At least one digit must follow the hyphen; that counter's value is not kept.
   if (*p++ != '-' || *p < '0' || *p > '9') return false;
   while (*p >= '0' && *p <= '9')
      p++;
   // ".tmp" must end the name exactly.
   if (strcmp(p, ".tmp") != 0) return false;
   *pid = U32(process);
   return true;
}

File::File() : mHandle(-1), mStatus(StatusClosed), mCapabilities(0) {}

File::~File()
{
   close();
}

// Write and append both fall to the default branch and get write capability only.
File::Status File::opened(S32 handle, AccessMode mode)
{
   mHandle = handle;
   switch (mode)
   {
   case AccessRead:
      mCapabilities = FileRead;
      break;
   case AccessReadWrite:
      mCapabilities = FileRead | FileWrite;
      break;
   default:
      mCapabilities = FileWrite;
      break;
   }
   mStatus = StatusOk;
   return mStatus;
}

File::Status File::read(U32 size, void* buffer, U32* bytesRead)
{
   if (bytesRead) *bytesRead = 0;
   // A failed or closed file keeps its status and a zero-size read changes nothing; reading a file
   // opened without read capability sets StatusIoError.
   if (mStatus != StatusOk || size == 0) return mStatus;
   if (!(mCapabilities & FileRead))
   {
      mStatus = StatusIoError;
      return mStatus;
   }

   U8* out = static_cast<U8*>(buffer);
   U32 total = 0;
   // The loop repeats because one system read may return fewer bytes than asked; a read of 0 bytes
   // marks the end of the file.
   while (total < size)
   {
      U32 got = 0;
      S32 error = 0;
      if (!readSome(mHandle, out + total, size - total, got, error))
      {
         // On a system error the bytes already read are still reported.
         if (bytesRead) *bytesRead = total;
         return setStatusFromError(error);
      }
      if (got == 0) break;
      total += got;
   }
   if (bytesRead) *bytesRead = total;
   // Asking for 100 bytes with 60 left gives bytesRead 60 and StatusEndOfStream.
   mStatus = total == size ? StatusOk : StatusEndOfStream;
   return mStatus;
}

File::Status File::write(U32 size, const void* buffer, U32* bytesWritten)
{
   if (bytesWritten) *bytesWritten = 0;
   // Writing is allowed after a short read, since EndOfStream only reports that a read reached the
   // end; a completed write sets the status back to Ok.
   if ((mStatus != StatusOk && mStatus != StatusEndOfStream) || size == 0) return mStatus;
   if (!(mCapabilities & FileWrite))
   {
      mStatus = StatusIoError;
      return mStatus;
   }

   const U8* in = static_cast<const U8*>(buffer);
   U32 total = 0;
   // Partial writes are continued until all size bytes are out or an error stops the loop.
   while (total < size)
   {
      U32 put = 0;
      S32 error = 0;
      if (!writeSome(mHandle, in + total, size - total, put, error))
      {
         if (bytesWritten) *bytesWritten = total;
         return setStatusFromError(error);
      }
      total += put;
   }
   if (bytesWritten) *bytesWritten = total;
   mStatus = StatusOk;
   return mStatus;
}
