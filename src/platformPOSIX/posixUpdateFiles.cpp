/*
 * Writes files only their owner may read or write, lists a folder's entries and empties a folder.
 * emptyFolder lists the folder and removes each entry through removeTree, which lists subfolders
 * the same way and removes depth-first. Failures in the public functions are reported through the
 * console.
 */
#include "platform/platformUpdateFiles.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/console.h"

namespace
{
// Repeats partial writes until all bytes are out. For example, with size 10, if write takes 4, the
// remaining 6 are written next. An interrupted write is retried; any other error returns false.
bool writeAll(int fd, const void* data, U32 size)
{
   const char* p = static_cast<const char*>(data);
   while (size > 0)
   {
      const ssize_t done = ::write(fd, p, size);
      if (done < 0)
      {
         if (errno == EINTR) continue;
         return false;
      }
      p += done;
      size -= U32(done);
   }
   return true;
}

// Removes path and, for a folder, everything below it; links are removed
// themselves.
bool removeTree(const std::string& path)
{
   struct stat info;
   // lstat keeps links from being followed. A path that is already gone counts as removed.
   if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;
   if (S_ISDIR(info.st_mode))
   {
      std::vector<Platform::FolderEntry> entries;
      if (!Platform::listFolderEntries(path.c_str(), entries)) return false;
      bool ok = true;
      for (const Platform::FolderEntry& entry : entries)
         ok = removeTree(path + "/" + entry.name) && ok;
      return ok && rmdir(path.c_str()) == 0;
   }
   return unlink(path.c_str()) == 0;
}
} // namespace

bool Platform::writeOwnerOnlyFile(const char* path, const void* data, U32 size)
{
   // O_NOFOLLOW: a link planted at the name must not redirect the write.
   const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
   if (fd < 0)
   {
      Con::errorf("Platform::writeOwnerOnlyFile - cannot open '%s': %s.", path, std::strerror(errno));
      return false;
   }
   // An existing file keeps its mode through open; narrow it before writing.
   bool ok = fchmod(fd, 0600) == 0 && writeAll(fd, data, size);
   // Saved before close, which could overwrite errno.
   const int error = errno;
   if (::close(fd) != 0) ok = false;
   if (!ok) Con::errorf("Platform::writeOwnerOnlyFile - cannot write '%s': %s.", path, std::strerror(error));
   return ok;
}

bool Platform::listFolderEntries(const char* folder, std::vector<FolderEntry>& entries)
{
   DIR* directory = opendir(folder);
   if (!directory) return false;
   while (dirent* entry = readdir(directory))
   {
      // The folder's self and parent entries are skipped.
      if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
      FolderEntry item;
      item.name = entry->d_name;
      struct stat info;
      const std::string path = std::string(folder) + "/" + item.name;
      // Uses lstat, so a link to a regular file is not counted as one.
      item.regularFile = lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
      entries.push_back(item);
   }
   closedir(directory);
   return true;
}

bool Platform::emptyFolder(const char* folder)
{
   struct stat info;
   if (lstat(folder, &info) != 0)
   {
      // A missing folder is created with mode 0755 and counts as emptied. Any other lstat failure
      // is an error.
      if (errno == ENOENT && mkdir(folder, 0755) == 0) return true;
      Con::errorf("Platform::emptyFolder - cannot make '%s': %s.", folder, std::strerror(errno));
      return false;
   }
   if (!S_ISDIR(info.st_mode))
   {
      Con::errorf("Platform::emptyFolder - '%s' is not a folder.", folder);
      return false;
   }
   std::vector<FolderEntry> entries;
   // If listing fails, nothing is removed and the result is false.
   bool ok = listFolderEntries(folder, entries);
   for (const FolderEntry& entry : entries)
      ok = removeTree(std::string(folder) + "/" + entry.name) && ok;
   if (!ok) Con::errorf("Platform::emptyFolder - cannot empty '%s'.", folder);
   return ok;
}
