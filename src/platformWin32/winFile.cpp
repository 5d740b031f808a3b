// The file layer on Windows: File over a system file handle, and the
// Platform file functions over the wide-character file calls. The system
// ignores letter case in names, as resource names do.

#include "platform/platform.h"
#include "platform/platformDirectory.h"
#include "platform/platformFile.h"
#include "platform/platformFileInternal.h"

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "core/stringTable.h"
#include "platformWin32/winText.h"

namespace
{
// Handles fit 32 bits (the system keeps them so for 32-bit programs), and
// INVALID_HANDLE_VALUE is the closed value -1.
HANDLE toHandle(S32 handle)
{
   return LongToHandle(handle);
}

U64 toU64(DWORD high, DWORD low)
{
   // For example, high 1 and low 5 give 0x100000005.
   return (U64(high) << 32) | U64(low);
}

bool getAttributes(const char* path, WIN32_FILE_ATTRIBUTE_DATA& data)
{
   // A null or empty path fails without any system call.
   if (!path || !*path) return false;
   const std::wstring wide = WinText::toWidePath(path);
   return GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) != 0;
}

bool isDirectoryAttribute(DWORD attributes)
{
   return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Plain files: not directories and not devices.
bool isFileAttribute(DWORD attributes)
{
   return !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

using DirectorySystem::intern;
} // namespace

// ---- File ----

File::Status File::setStatusFromError(S32 error)
{
   // Each listed system error becomes StatusIoError and any other code becomes StatusUnknownError;
   // either way the status is stored in mStatus and also returned.
   switch (error)
   {
   case ERROR_FILE_NOT_FOUND:
   case ERROR_PATH_NOT_FOUND:
   case ERROR_TOO_MANY_OPEN_FILES:
   case ERROR_INVALID_HANDLE:
   case ERROR_ACCESS_DENIED:
   case ERROR_SHARING_VIOLATION:
   case ERROR_LOCK_VIOLATION:
   case ERROR_WRITE_PROTECT:
   case ERROR_DISK_FULL:
   case ERROR_HANDLE_DISK_FULL:
   case ERROR_INVALID_NAME:
   case ERROR_DIRECTORY:
      mStatus = StatusIoError;
      break;
   default:
      mStatus = StatusUnknownError;
      break;
   }
   return mStatus;
}

File::Status File::open(const char* path, AccessMode mode)
{
   // Reopening closes the previous handle first, so a File never holds two handles.
   if (mHandle >= 0) close();
   if (!path || !*path)
   {
      mStatus = StatusIoError;
      return mStatus;
   }

   DWORD access = 0;
   DWORD creation = 0;
   // Read needs an existing file, Write creates or truncates, and ReadWrite and Append create the
   // file if needed but keep its contents; this switch does not move Append to the end.
   switch (mode)
   {
   case AccessRead:
      access = GENERIC_READ;
      creation = OPEN_EXISTING;
      break;
   case AccessWrite:
      access = GENERIC_WRITE;
      creation = CREATE_ALWAYS;
      break;
   case AccessReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      creation = OPEN_ALWAYS;
      break;
   case AccessAppend:
      access = GENERIC_WRITE;
      creation = OPEN_ALWAYS;
      break;
   default:
      mStatus = StatusUnknownError;
      return mStatus;
   }

   const std::wstring wide = WinText::toWidePath(path);
   // Others may read and replace the file meanwhile, as on other systems.
   const HANDLE handle = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
   if (handle == INVALID_HANDLE_VALUE) return setStatusFromError(S32(GetLastError()));

   // The handle is kept as 32 bits through HandleToLong, which toHandle reverses.
   return opened(HandleToLong(handle), mode);
}

U32 File::getPosition() const
{
   if (mHandle < 0) return 0;
   LARGE_INTEGER zero, position;
   zero.QuadPart = 0;
   // Moving by zero from the current point reads the position without changing it.
   if (!SetFilePointerEx(toHandle(mHandle), zero, &position, FILE_CURRENT)) return 0;
   // Only the low 32 bits are returned, so positions past 4 GiB wrap.
   return U32(position.QuadPart);
}

File::Status File::setPosition(U32 position)
{
   // A closed file or one in an error state keeps its status; seeking does not clear an error.
   if (mStatus != StatusOk && mStatus != StatusEndOfStream) return mStatus;
   LARGE_INTEGER target;
   target.QuadPart = LONGLONG(position);
   if (!SetFilePointerEx(toHandle(mHandle), target, nullptr, FILE_BEGIN))
      return setStatusFromError(S32(GetLastError()));
   LARGE_INTEGER size;
   if (!GetFileSizeEx(toHandle(mHandle), &size)) return setStatusFromError(S32(GetLastError()));
   // With a size of 10, position 9 gives StatusOk, while 10 or beyond gives StatusEndOfStream; the
   // system allows seeking past the end.
   mStatus = LONGLONG(position) < size.QuadPart ? StatusOk : StatusEndOfStream;
   return mStatus;
}

U32 File::getSize() const
{
   if (mHandle < 0 || (mStatus != StatusOk && mStatus != StatusEndOfStream)) return 0;
   LARGE_INTEGER size;
   if (!GetFileSizeEx(toHandle(mHandle), &size)) return 0;
   // Only the low 32 bits are kept: a 5 GiB file reports 1 GiB.
   return U32(U64(size.QuadPart) & 0xFFFFFFFFull);
}

bool File::readSome(S32 handle, void* out, U32 size, U32& done, S32& error)
{
   DWORD got = 0;
   // A read at the end of the file succeeds with done = 0, so the caller has to tell the end apart
   // from an error.
   if (!ReadFile(toHandle(handle), out, size, &got, nullptr))
   {
      error = S32(GetLastError());
      return false;
   }
   done = U32(got);
   return true;
}

bool File::writeSome(S32 handle, const void* in, U32 size, U32& done, S32& error)
{
   DWORD put = 0;
   if (!WriteFile(toHandle(handle), in, size, &put, nullptr))
   {
      error = S32(GetLastError());
      return false;
   }
   done = U32(put);
   return true;
}

File::Status File::close()
{
   if (mHandle < 0)
   {
      mStatus = StatusClosed;
      return mStatus;
   }
   // The handle is cleared even when CloseHandle fails, so the same value is never closed twice.
   const BOOL closed = CloseHandle(toHandle(mHandle));
   mHandle = -1;
   mCapabilities = 0;
   if (!closed) return setStatusFromError(S32(GetLastError()));
   mStatus = StatusClosed;
   return mStatus;
}

namespace
{
// Removes the replacement files for name in folder ("" or ending in "/")
// that processes no longer running left behind. Those of running processes,
// this one's included, may still be written.
void removeStaleTemporaries(const std::string& folder, const std::string& name)
{
   // With folder "saves/" and name "prefs.cs", the pattern is "saves/.prefs.cs.*.tmp";
   // isTemporaryFor then checks each match and extracts its process id.
   const std::wstring pattern = WinText::toWidePath((folder + "." + name + ".*.tmp").c_str());
   WIN32_FIND_DATAW found;
   const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
   if (search == INVALID_HANDLE_VALUE) return;
   do
   {
      const std::string fileName = WinText::toUtf8(found.cFileName);
      U32 pid = 0;
      if (!Platform::isTemporaryFor(fileName.c_str(), name.c_str(), &pid) || pid == GetCurrentProcessId()) continue;
      // running starts as true, so a process that cannot be opened for any reason other than a
      // missing id keeps its files.
      bool running = true;
      if (const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid)))
      {
         // A process handle that is already signalled means the process has ended; WAIT_TIMEOUT
         // means it still runs.
         running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
         CloseHandle(process);
      }
      else
         running = GetLastError() != ERROR_INVALID_PARAMETER; // no such process
      if (!running) DeleteFileW(WinText::toWidePath((folder + fileName).c_str()).c_str());
   } while (FindNextFileW(search, &found));
   FindClose(search);
}
} // namespace

// Creates a new write-only file beside targetPath, named so it can later replace the target by a
// rename, and writes that file's path into tempPath.
File::Status File::openTemporary(const char* targetPath, char* tempPath, U32 tempPathSize)
{
   if (mHandle >= 0) close();
   // From here on, a failure leaves tempPath as an empty string.
   if (tempPath && tempPathSize) tempPath[0] = 0;
   const char* slash = targetPath ? std::strrchr(targetPath, '/') : nullptr;
   const std::string folder = slash ? std::string(targetPath, slash + 1) : std::string();
   // "saves/prefs.cs" splits into folder "saves/" and name "prefs.cs"; a path without '/' gives
   // folder "" and the whole path as the name.
   const std::string name = slash ? std::string(slash + 1) : std::string(targetPath ? targetPath : "");
   if (name.empty() || !tempPath)
   {
      mStatus = StatusIoError;
      return mStatus;
   }
   // Renaming over a directory or device would not replace a file.
   WIN32_FILE_ATTRIBUTE_DATA target;
   // A missing target is allowed; the replacement then simply becomes a new file.
   const bool targetExists = getAttributes(targetPath, target);
   if (targetExists && !isFileAttribute(target.dwFileAttributes))
   {
      mStatus = StatusIoError;
      return mStatus;
   }
   // Replacing a file is writing it: a file this process could not open for
   // writing is refused as the open would refuse it.
   if (targetExists)
   {
      const std::wstring wideTarget = WinText::toWidePath(targetPath);
      const HANDLE probe = CreateFileW(wideTarget.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
      // For example, a read-only target fails here with access denied and leads to StatusIoError
      // before any temporary file is made.
      if (probe == INVALID_HANDLE_VALUE) return setStatusFromError(S32(GetLastError()));
      CloseHandle(probe);
   }
   removeStaleTemporaries(folder, name);
   // The counter is atomic, so two threads of this process never build the same name.
   static std::atomic<U32> counter(0);
   // CREATE_NEW fails on a name that exists, so a clash moves on to the next counter value; after
   // 100 clashes the call gives StatusIoError.
   for (U32 attempt = 0; attempt < 100; attempt++)
   {
      // Beside the target (a rename never crosses volumes) and named after
      // it and this process, so a file left by a killed writer says whose
      // it was.
      const std::string candidate = folder + "." + name + "." + std::to_string(GetCurrentProcessId()) + "-" +
                                    std::to_string(++counter) + ".tmp";
      // tempPathSize must hold the name plus its terminator: "saves/.prefs.cs.4321-7.tmp" has 26
      // characters and needs at least 27.
      if (candidate.size() >= tempPathSize)
      {
         mStatus = StatusIoError;
         return mStatus;
      }
      const std::wstring wide = WinText::toWidePath(candidate.c_str());
      // The replacement keeps the attributes the old file had.
      const DWORD attributes = targetExists ? (target.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN |
                                                                          FILE_ATTRIBUTE_SYSTEM |
                                                                          FILE_ATTRIBUTE_ARCHIVE))
                                            : 0;
      // Other processes may read the new file while it is written, but may not write to it or
      // delete it.
      const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                        attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE)
      {
         const DWORD error = GetLastError();
         if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
         return setStatusFromError(S32(error));
      }
      // The copy includes the terminator, which fits because of the size check above.
      std::memcpy(tempPath, candidate.c_str(), candidate.size() + 1);
      mHandle = HandleToLong(handle);
      mCapabilities = FileWrite;
      mStatus = StatusOk;
      return mStatus;
   }
   mStatus = StatusIoError;
   return mStatus;
}

File::Status File::flushToDisk()
{
   if (mHandle < 0) return mStatus;
   // Consoles and pipes cannot be flushed; there is nothing to wait for.
   if (!FlushFileBuffers(toHandle(mHandle)) && GetLastError() != ERROR_INVALID_HANDLE &&
       GetLastError() != ERROR_INVALID_FUNCTION)
      return setStatusFromError(S32(GetLastError()));
   // A flush that succeeds returns the current status unchanged, so an earlier error stays.
   return mStatus;
}

// ---- Platform file functions ----

bool Platform::fileRename(const char* from, const char* to)
{
   if (!from || !*from || !to || !*to) return false;
   const std::wstring source = WinText::toWidePath(from);
   const std::wstring target = WinText::toWidePath(to);
   // An existing target file is replaced, and the call returns only after the move has been
   // written to disk.
   return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool Platform::resolveLinks(const char* path, char* out, U32 outSize)
{
   if (!path || !*path || !out || !outSize) return false;
   const std::wstring wide = WinText::toWidePath(path);
   // The absolute form with "." and ".." removed; the existing part then
   // through the system's own name, which follows links.
   std::vector<wchar_t> full(32768);
   const DWORD length = GetFullPathNameW(wide.c_str(), DWORD(full.size()), full.data(), nullptr);
   if (length == 0 || length >= full.size()) return false;
   std::wstring absolute(full.data(), length);

   std::wstring existing = absolute;
   std::wstring rest;
   // When the full path cannot be opened, its last component moves into rest and the parent is
   // tried, so a path whose tail does not exist yet still resolves its existing part. For example,
   // "C:\a\link\new.txt" with new.txt missing opens "C:\a\link" and appends "\new.txt" to that
   // folder's final name.
   for (;;)
   {
      const HANDLE handle = CreateFileW(existing.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (handle != INVALID_HANDLE_VALUE)
      {
         const DWORD got = GetFinalPathNameByHandleW(handle, full.data(), DWORD(full.size()), FILE_NAME_NORMALIZED);
         CloseHandle(handle);
         if (got > 0 && got < full.size())
         {
            std::wstring final(full.data(), got);
            // The long-path form "\\?\C:\..." names the same place as "C:\...".
            if (final.compare(0, 4, L"\\\\?\\") == 0 && final.compare(4, 4, L"UNC\\") != 0) final = final.substr(4);
            absolute = final + rest;
         }
         break;
      }
      const size_t slash = existing.find_last_of(L'\\');
      // A slash at index 2 is the drive root "C:\", where the loop stops and keeps the
      // GetFullPathNameW result.
      if (slash == std::wstring::npos || slash < 3) break;
      rest = existing.substr(slash) + rest;
      existing.resize(slash);
   }

   const std::string result = WinText::fromWidePath(absolute.c_str());
   // The result must fit in out together with its terminator, or the call fails.
   if (result.size() >= outSize) return false;
   std::memcpy(out, result.c_str(), result.size() + 1);
   return true;
}

bool Platform::fileDelete(const char* path)
{
   // Paths of MAX_PATH bytes or more are refused.
   if (!path || !*path || std::strlen(path) >= MAX_PATH) return false;
   const std::wstring wide = WinText::toWidePath(path);
   return DeleteFileW(wide.c_str()) != 0;
}

bool Platform::createPath(const char* path)
{
   if (!path) return true;
   const std::string text = path;
   // Each prefix before a '/' is created in turn: "a/b/c.txt" creates "a" and then "a/b". The part
   // after the last slash is never created, and a directory that already exists is not an error,
   // so the call returns true.
   for (size_t slash = text.find('/'); slash != std::string::npos; slash = text.find('/', slash + 1))
   {
      // A leading '/' would give an empty prefix, so it is skipped.
      if (slash == 0) continue;
      const std::string part = text.substr(0, slash);
      // A drive alone ("C:") is no directory to create.
      if (part.size() == 2 && part[1] == ':') continue;
      const std::wstring wide = WinText::toWidePath(part.c_str());
      CreateDirectoryW(wide.c_str(), nullptr);
   }
   return true;
}

bool Platform::getFileTimes(const char* path, FileTime* creationTime, FileTime* lastWriteTime)
{
   WIN32_FILE_ATTRIBUTE_DATA data;
   if (!getAttributes(path, data)) return false;
   // The system's file times are already 100-ns units since 1601.
   if (creationTime) *creationTime = toU64(data.ftCreationTime.dwHighDateTime, data.ftCreationTime.dwLowDateTime);
   if (lastWriteTime)
      *lastWriteTime = toU64(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
   return true;
}

bool Platform::isFile(const char* path)
{
   WIN32_FILE_ATTRIBUTE_DATA data;
   return getAttributes(path, data) && isFileAttribute(data.dwFileAttributes);
}

bool Platform::isReadOnlyFile(const char* path)
{
   WIN32_FILE_ATTRIBUTE_DATA data;
   return getAttributes(path, data) && isFileAttribute(data.dwFileAttributes) &&
          (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool Platform::isDirectory(const char* path)
{
   WIN32_FILE_ATTRIBUTE_DATA data;
   return getAttributes(path, data) && isDirectoryAttribute(data.dwFileAttributes);
}

S32 Platform::getFileSize(const char* path)
{
   WIN32_FILE_ATTRIBUTE_DATA data;
   if (!getAttributes(path, data) || !isFileAttribute(data.dwFileAttributes)) return -1;
   // Only the low 32 bits of the size are used; a path that is not a plain file gives -1.
   return S32(data.nFileSizeLow);
}

const char* Platform::getCurrentDirectory()
{
   wchar_t buffer[2048];
   const DWORD length = GetCurrentDirectoryW(2048, buffer);
   // A failed call, or a directory of 2048 characters or more, gives the empty string.
   if (length == 0 || length >= 2048) return intern("");
   return intern(WinText::fromWidePath(buffer));
}

bool Platform::setCurrentDirectory(const char* path)
{
   if (!path || !*path) return false;
   std::wstring wide = WinText::toWidePath(path);
   // The folder under its own name (letter case as on the disk), as the
   // current directory reads back on other systems.
   const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
   if (handle != INVALID_HANDLE_VALUE)
   {
      wchar_t buffer[2048];
      const DWORD length = GetFinalPathNameByHandleW(handle, buffer, 2048, FILE_NAME_NORMALIZED);
      CloseHandle(handle);
      // The "\\?\" prefix is stripped only for drive paths; a network path keeps the name as it
      // was given.
      if (length > 4 && length < 2048 && std::wcsncmp(buffer, L"\\\\?\\", 4) == 0 &&
          std::wcsncmp(buffer + 4, L"UNC\\", 4) != 0)
         wide.assign(buffer + 4, length - 4);
   }
   return SetCurrentDirectoryW(wide.c_str()) != 0;
}

const char* Platform::getUserDataDirectory()
{
   wchar_t buffer[MAX_PATH];
   // CSIDL_PERSONAL is the user's Documents folder, and CSIDL_FLAG_CREATE creates it if it is
   // missing.
   if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer)))
      return intern("");
   std::string directory = WinText::fromWidePath(buffer);
   // Trailing slashes are dropped, but a lone "/" is kept.
   while (directory.size() > 1 && directory.back() == '/')
      directory.pop_back();
   return intern(directory);
}

// ---- the system half of the directory listings ----

bool DirectorySystem::list(const std::string& directory, std::vector<Entry>& entries)
{
   // A directory "saves" gets "\*" appended, while one ending in '/' gets only "*".
   const std::wstring pattern = WinText::toWidePath((directory.empty() ? std::string(".") : directory).c_str()) +
                                (directory.empty() || directory.back() == '/' ? L"*" : L"\\*");
   WIN32_FIND_DATAW found;
   const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
   if (search == INVALID_HANDLE_VALUE)
      // An empty directory still lists ".", so any failure is a real one.
      return false;
   do
   {
      const wchar_t* name = found.cFileName;
      // The "." and ".." entries are skipped.
      if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
      Entry entry;
      entry.name = WinText::toUtf8(name);
      entry.isDirectory = isDirectoryAttribute(found.dwFileAttributes);
      // A device entry is neither a directory nor a file, so both flags are false.
      entry.isFile = isFileAttribute(found.dwFileAttributes);
      // The full 64-bit size is kept here, unlike in getFileSize.
      entry.size = toU64(found.nFileSizeHigh, found.nFileSizeLow);
      entries.push_back(entry);
   } while (FindNextFileW(search, &found));
   FindClose(search);
   return true;
}

bool DirectorySystem::identify(const std::string& directory, Identity& identity)
{
   const std::wstring wide = WinText::toWidePath(directory.c_str());
   const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
   if (handle == INVALID_HANDLE_VALUE) return false;
   BY_HANDLE_FILE_INFORMATION info;
   const bool known = GetFileInformationByHandle(handle, &info) != 0;
   CloseHandle(handle);
   if (!known) return false;
   // The volume serial number and the file index together name a directory whatever path reached
   // it, so two paths to one folder yield the same identity.
   identity.volume = info.dwVolumeSerialNumber;
   identity.index = toU64(info.nFileIndexHigh, info.nFileIndexLow);
   return true;
}

bool DirectorySystem::resolveExisting(const char* path, std::string& resolved)
{
   WIN32_FILE_ATTRIBUTE_DATA data;
   if (!getAttributes(path, data)) return false;
   // An existing path is returned as given, without resolving links or letter case.
   resolved = path;
   return true;
}
