// The file layer on POSIX: File over a file descriptor, and the Platform file
// functions over stat/dirent. Resource names ignore letter case while these
// file systems do not, so lookups that must find an existing entry fall back
// to matching each path component case-insensitively.

#include "platform/platform.h"
#include "platform/platformFile.h"
#include "platform/platformDirectory.h"
#include "platform/platformFileInternal.h"

#include "core/stringTable.h"
#include "core/tVector.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
// Seconds from 1601-01-01 to 1970-01-01.
const U64 kEpochDifference = 11644473600ull;

Platform::FileTime toFileTime(const struct timespec& time)
{
   return (U64(time.tv_sec) + kEpochDifference) * 10000000ull + U64(time.tv_nsec) / 100;
}

bool isDotEntry(const char* name)
{
   return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Finds the entry of directory whose name equals name ignoring ASCII case.
// An exact match wins; otherwise the smallest matching name, so the choice
// does not depend on directory order.
bool findEntryIgnoringCase(const std::string& directory, const std::string& name, std::string& found)
{
   DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
   if (!dir) return false;
   bool matched = false;
   while (dirent* entry = readdir(dir))
   {
      if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
      if (name == entry->d_name)
      {
         found = entry->d_name;
         matched = true;
         break;
      }
      if (!matched || found > entry->d_name) found = entry->d_name;
      matched = true;
   }
   closedir(dir);
   return matched;
}

// The path of an existing entry: path itself when it exists, else the
// path with each component matched ignoring case. False when no entry
// matches.
bool resolveExistingPath(const char* path, std::string& resolved)
{
   if (!path || !*path) return false;
   struct stat info;
   if (stat(path, &info) == 0)
   {
      resolved = path;
      return true;
   }

   std::string current;
   const char* cursor = path;
   if (*cursor == '/')
   {
      current = "/";
      while (*cursor == '/')
         cursor++;
   }
   while (*cursor)
   {
      const char* end = strchr(cursor, '/');
      const std::string component = end ? std::string(cursor, end) : std::string(cursor);
      std::string next = current;
      if (!next.empty() && next.back() != '/') next += '/';
      if (component == "." || component == "..")
         next += component;
      else
      {
         std::string exact = next + component;
         if (lstat(exact.c_str(), &info) == 0)
            next = exact;
         else
         {
            std::string match;
            if (!findEntryIgnoringCase(current, component, match)) return false;
            next += match;
         }
      }
      current = next;
      if (!end) break;
      cursor = end;
      while (*cursor == '/')
         cursor++;
   }
   if (stat(current.c_str(), &info) != 0) return false;
   resolved = current;
   return true;
}

bool statExisting(const char* path, struct stat& info)
{
   std::string resolved;
   return resolveExistingPath(path, resolved) && stat(resolved.c_str(), &info) == 0;
}

using DirectorySystem::intern;
using DirectorySystem::joinPath;
} // namespace

// ---- File ----

File::Status File::setStatusFromError(S32 error)
{
   switch (error)
   {
   case ENOENT:
   case ENOTDIR:
   case EMFILE:
   case ENFILE:
   case EBADF:
   case EACCES:
   case EPERM:
   case EROFS:
   case EBUSY:
   case ETXTBSY:
   case ENOSPC:
   case EDQUOT:
   case EISDIR:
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
   if (mHandle >= 0) close();

   if (!path || !*path)
   {
      mStatus = StatusIoError;
      return mStatus;
   }

   int flags = O_CLOEXEC;
   std::string openPath = path;
   switch (mode)
   {
   case AccessRead:
      flags |= O_RDONLY;
      resolveExistingPath(path, openPath);
      break;
   case AccessWrite:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
   case AccessReadWrite:
      flags |= O_RDWR | O_CREAT;
      break;
   case AccessAppend:
      flags |= O_WRONLY | O_CREAT;
      break;
   default:
      mStatus = StatusUnknownError;
      return mStatus;
   }

   int handle;
   do
      handle = ::open(openPath.c_str(), flags, 0666);
   while (handle < 0 && errno == EINTR);
   if (handle < 0) return setStatusFromError(errno);

   // Only regular files (and devices a caller names on purpose) are files;
   // a directory opens on this system but is not one.
   struct stat info;
   if (fstat(handle, &info) != 0 || S_ISDIR(info.st_mode))
   {
      ::close(handle);
      mStatus = StatusIoError;
      return mStatus;
   }

   return opened(handle, mode);
}

U32 File::getPosition() const
{
   if (mHandle < 0) return 0;
   const off_t position = lseek(mHandle, 0, SEEK_CUR);
   return position < 0 ? 0 : U32(position);
}

File::Status File::setPosition(U32 position)
{
   if (mStatus != StatusOk && mStatus != StatusEndOfStream) return mStatus;
   if (lseek(mHandle, off_t(position), SEEK_SET) < 0) return setStatusFromError(errno);
   struct stat info;
   if (fstat(mHandle, &info) != 0) return setStatusFromError(errno);
   mStatus = U64(position) < U64(info.st_size) ? StatusOk : StatusEndOfStream;
   return mStatus;
}

U32 File::getSize() const
{
   if (mHandle < 0 || (mStatus != StatusOk && mStatus != StatusEndOfStream)) return 0;
   struct stat info;
   if (fstat(mHandle, &info) != 0) return 0;
   return U32(U64(info.st_size) & 0xFFFFFFFFull);
}

bool File::readSome(S32 handle, void* out, U32 size, U32& done, S32& error)
{
   for (;;)
   {
      const ssize_t got = ::read(handle, out, size);
      if (got >= 0)
      {
         done = U32(got);
         return true;
      }
      if (errno != EINTR)
      {
         error = errno;
         return false;
      }
   }
}

bool File::writeSome(S32 handle, const void* in, U32 size, U32& done, S32& error)
{
   for (;;)
   {
      const ssize_t put = ::write(handle, in, size);
      if (put >= 0)
      {
         done = U32(put);
         return true;
      }
      if (errno != EINTR)
      {
         error = errno;
         return false;
      }
   }
}

File::Status File::close()
{
   if (mHandle < 0)
   {
      mStatus = StatusClosed;
      return mStatus;
   }
   // The descriptor is released even when close reports an error; retrying
   // could close a descriptor another thread has since been given.
   const int result = ::close(mHandle);
   mHandle = -1;
   mCapabilities = 0;
   if (result != 0 && errno != EINTR) return setStatusFromError(errno);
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
   DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
   if (!dir) return;
   while (const dirent* entry = readdir(dir))
   {
      U32 pid = 0;
      if (!Platform::isTemporaryFor(entry->d_name, name.c_str(), &pid)) continue;
      if (pid == 0 || pid > 0x7FFFFFFFu || pid_t(pid) == getpid()) continue;
      // EPERM: running under another user.
      if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
      unlink((folder + entry->d_name).c_str());
   }
   closedir(dir);
}
} // namespace

File::Status File::openTemporary(const char* targetPath, char* tempPath, U32 tempPathSize)
{
   if (mHandle >= 0) close();
   if (tempPath && tempPathSize) tempPath[0] = 0;
   const char* slash = targetPath ? strrchr(targetPath, '/') : nullptr;
   const std::string folder = slash ? std::string(targetPath, slash + 1) : std::string();
   const std::string name = slash ? std::string(slash + 1) : std::string(targetPath ? targetPath : "");
   if (name.empty() || !tempPath)
   {
      mStatus = StatusIoError;
      return mStatus;
   }

   struct stat target;
   const bool targetExists = stat(targetPath, &target) == 0;
   // Renaming over a directory, device or pipe would not replace a file.
   if (targetExists && !S_ISREG(target.st_mode))
   {
      mStatus = StatusIoError;
      return mStatus;
   }
   // The rename needs only the folder's permission, but replacing a file is
   // writing it: a file this process could not open for writing (made
   // read-only by its owner, say) is refused as the open would refuse it.
   if (targetExists)
   {
      int probe;
      do
         probe = ::open(targetPath, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      while (probe < 0 && errno == EINTR);
      if (probe < 0) return setStatusFromError(errno);
      ::close(probe);
   }
   removeStaleTemporaries(folder, name);
   static std::atomic<U32> counter(0);
   for (U32 attempt = 0; attempt < 100; attempt++)
   {
      // Hidden, beside the target (a rename never crosses file systems) and
      // named after it and this process, so a file left by a killed writer
      // says whose it was.
      const std::string candidate = folder + "." + name + "." + std::to_string(getpid()) + "-" +
                                    std::to_string(++counter) + ".tmp";
      if (candidate.size() >= tempPathSize)
      {
         mStatus = StatusIoError;
         return mStatus;
      }
      int handle;
      do
         handle = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      while (handle < 0 && errno == EINTR);
      if (handle < 0)
      {
         if (errno == EEXIST) continue;
         return setStatusFromError(errno);
      }
      // The replacement keeps the permissions the old file had.
      if (targetExists) fchmod(handle, target.st_mode & 07777);
      memcpy(tempPath, candidate.c_str(), candidate.size() + 1);
      mHandle = handle;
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
   int result;
   do
      result = fsync(mHandle);
   while (result != 0 && errno == EINTR);
   // Devices and pipes cannot be synchronised; there is nothing to wait for.
   if (result != 0 && errno != EINVAL && errno != EROFS) return setStatusFromError(errno);
   return mStatus;
}

// ---- Platform file functions ----

bool Platform::fileRename(const char* from, const char* to)
{
   if (!from || !*from || !to || !*to) return false;
   if (rename(from, to) != 0) return false;
   // The new name is on the disk only once the folder is: without this a
   // power cut could leave neither the old file nor the new one.
   const char* slash = strrchr(to, '/');
   const std::string folder = slash ? (slash == to ? std::string("/") : std::string(to, slash)) : std::string(".");
   int handle;
   do
      handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
   while (handle < 0 && errno == EINTR);
   if (handle < 0) return true;
   // Some file systems cannot synchronise folders; the rename stands.
   int result;
   do
      result = fsync(handle);
   while (result != 0 && errno == EINTR);
   ::close(handle);
   return true;
}

bool Platform::resolveLinks(const char* path, char* out, U32 outSize)
{
   if (!path || !*path || !out || !outSize) return false;

   // Components still to walk, the next one last.
   std::vector<std::string> pending;
   const auto pushComponents = [&pending](const std::string& text) {
      std::vector<std::string> parts;
      size_t start = 0;
      while (start <= text.size())
      {
         const size_t end = text.find('/', start);
         const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
         if (!part.empty() && part != ".") parts.push_back(part);
         if (end == std::string::npos) break;
         start = end + 1;
      }
      pending.insert(pending.end(), parts.rbegin(), parts.rend());
   };

   pushComponents(path);
   if (path[0] != '/')
   {
      char current[4096];
      if (!getcwd(current, sizeof(current))) return false;
      pushComponents(current);
   }

   // Past the first missing component nothing exists on the disk, so the
   // rest is joined as written.
   std::string resolved = "/";
   bool missing = false;
   U32 links = 0;
   while (!pending.empty())
   {
      const std::string part = pending.back();
      pending.pop_back();
      if (part == "..")
      {
         const size_t slash = resolved.rfind('/');
         resolved.resize(slash == 0 ? 1 : slash);
         continue;
      }
      const std::string candidate = resolved == "/" ? "/" + part : resolved + "/" + part;
      struct stat info;
      if (missing || lstat(candidate.c_str(), &info) != 0)
      {
         missing = true;
         resolved = candidate;
         continue;
      }
      if (!S_ISLNK(info.st_mode))
      {
         resolved = candidate;
         continue;
      }
      // The same limit the system puts on a chain of links.
      if (++links > 40) return false;
      char target[4096];
      const ssize_t length = readlink(candidate.c_str(), target, sizeof(target) - 1);
      if (length <= 0) return false;
      target[length] = 0;
      if (target[0] == '/') resolved = "/";
      pushComponents(target);
   }

   if (resolved.size() >= outSize) return false;
   memcpy(out, resolved.c_str(), resolved.size() + 1);
   return true;
}

bool Platform::fileDelete(const char* path)
{
   if (!path || !*path || strlen(path) >= 260) return false;
   return unlink(path) == 0;
}

bool Platform::createPath(const char* path)
{
   if (!path) return true;
   const std::string text = path;
   for (size_t slash = text.find('/'); slash != std::string::npos; slash = text.find('/', slash + 1))
   {
      if (slash == 0) continue;
      mkdir(text.substr(0, slash).c_str(), 0777);
   }
   return true;
}

bool Platform::getFileTimes(const char* path, FileTime* creationTime, FileTime* lastWriteTime)
{
   struct stat info;
   if (!statExisting(path, info)) return false;
   if (creationTime) *creationTime = toFileTime(info.st_ctim);
   if (lastWriteTime) *lastWriteTime = toFileTime(info.st_mtim);
   return true;
}

// ---- the system half of the directory listings ----

bool DirectorySystem::list(const std::string& directory, std::vector<Entry>& entries)
{
   DIR* dir = opendir(directory.c_str());
   if (!dir) return false;
   while (dirent* found = readdir(dir))
   {
      if (isDotEntry(found->d_name)) continue;
      struct stat info;
      if (stat(joinPath(directory, found->d_name).c_str(), &info) != 0) continue;
      Entry entry;
      entry.name = found->d_name;
      entry.isDirectory = S_ISDIR(info.st_mode);
      entry.isFile = S_ISREG(info.st_mode);
      entry.size = U64(info.st_size);
      entries.push_back(entry);
   }
   closedir(dir);
   return true;
}

bool DirectorySystem::identify(const std::string& directory, Identity& identity)
{
   struct stat info;
   if (stat(directory.c_str(), &info) != 0) return false;
   identity.volume = U64(info.st_dev);
   identity.index = U64(info.st_ino);
   return true;
}

bool DirectorySystem::resolveExisting(const char* path, std::string& resolved)
{
   return resolveExistingPath(path, resolved);
}

bool Platform::isFile(const char* path)
{
   struct stat info;
   return statExisting(path, info) && S_ISREG(info.st_mode);
}

bool Platform::isReadOnlyFile(const char* path)
{
   struct stat info;
   if (!statExisting(path, info) || !S_ISREG(info.st_mode)) return false;
   // The mode bits count even for a user (root) whom access() would let write.
   return !(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) || ::access(path, W_OK) != 0;
}

bool Platform::isDirectory(const char* path)
{
   struct stat info;
   return statExisting(path, info) && S_ISDIR(info.st_mode);
}

S32 Platform::getFileSize(const char* path)
{
   struct stat info;
   if (!statExisting(path, info) || !S_ISREG(info.st_mode)) return -1;
   return S32(U32(U64(info.st_size) & 0xFFFFFFFFull));
}

const char* Platform::getCurrentDirectory()
{
   char buffer[2048];
   if (!getcwd(buffer, sizeof(buffer))) return gStringTable->insert("", true);
   backslashToSlash(buffer);
   return gStringTable->insert(buffer, true);
}

bool Platform::setCurrentDirectory(const char* path)
{
   std::string resolved;
   if (!resolveExistingPath(path, resolved)) return false;
   return chdir(resolved.c_str()) == 0;
}

const char* Platform::getUserDataDirectory()
{
   std::string directory;
   // The stand-in for the Windows documents folder: the XDG data folder,
   // which lies outside any game folder (the resource manager scans the
   // game's tree and would mount the launcher's .dat settings as archives).
   const char* documents = getenv("XDG_DOCUMENTS_DIR");
   const char* data = getenv("XDG_DATA_HOME");
   if (documents && *documents)
      directory = documents;
   else if (data && data[0] == '/')
      directory = data;
   else
   {
      const char* home = getenv("HOME");
      if (!home || !*home) return gStringTable->insert("", true);
      directory = joinPath(joinPath(home, ".local"), "share");
   }

   for (char& c : directory)
      if (c == '\\') c = '/';
   while (directory.size() > 1 && directory.back() == '/')
      directory.pop_back();

   createPath((directory + "/").c_str());
   struct stat info;
   if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return gStringTable->insert("", true);
   return intern(directory);
}
