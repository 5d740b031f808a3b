#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

// File-system functions of the platform layer. Paths use "/" as separator.
// Returned path strings are interned in the global string table.
//
// Attribute queries (isFile, isDirectory, getFileSize, getFileTimes) match
// path components case-insensitively when the exact path is missing, as
// resource names ignore letter case.

#include "platform/types.h"

template <class T> class Vector;

namespace Platform
{
// Element of a file listing.
struct FileInfo
{
   const char* pFullPath; // interned directory holding the file
   const char* pFileName; // interned file name
   U32 fileSize;          // low 32 bits
};

// 100-ns units since 1601-01-01 UTC.
typedef U64 FileTime;

void backslashToSlash(char* path);
void slashToBackslash(char* path);

// False for a null path, one of 260 characters or more, or a failed delete.
bool fileDelete(const char* path);
// Creates the directory named by the text before every "/" (the last
// component is never created); existing directories are fine. Always true.
bool createPath(const char* path);

// False when the path does not exist. Without a separate creation time the
// status-change time stands in.
bool getFileTimes(const char* path, FileTime* creationTime, FileTime* lastWriteTime);
// 1 when a is later, -1 when earlier, 0 when equal.
S32 compareFileTimes(const FileTime& a, const FileTime& b);

// Appends the files under path. depth 0: only path's own files; n > 0: n
// levels of subdirectories; -1: the whole tree. Excluded directory names
// are skipped. False when path cannot be listed.
bool dumpPath(const char* path, Vector<FileInfo>& fileList, S32 depth = 0);
// Whether path holds a subdirectory other than "." and ".." that is not
// excluded.
bool hasSubDirectory(const char* path);
// Appends "/" + name for each immediate, non-excluded subdirectory (the name
// alone when path ends in "/"). False when path cannot be listed.
bool dumpDirectories(const char* path, Vector<const char*>& directoryList);

// Renames from to to, replacing an existing to in one step (readers see the
// old file or the new, never a mix) and syncing the folder. False on failure.
bool fileRename(const char* from, const char* to);
// The absolute form of path with every symbolic link in its existing part
// followed (a link to a missing file too, since creating the path would
// follow it) and "." and ".." removed; the part that does not exist yet is
// appended as written. False when links loop or the result does not fit.
bool resolveLinks(const char* path, char* out, U32 outSize);

bool isFile(const char* path);
// A file marked read-only (no write permission bit, or the read-only
// attribute), or one this process may not write. False for a missing file.
bool isReadOnlyFile(const char* path);
bool isDirectory(const char* path);
// -1 when path is not a file.
S32 getFileSize(const char* path);

const char* getCurrentDirectory();
bool setCurrentDirectory(const char* path);
// The user's documents folder (created when missing), "/" separators and
// no trailing "/"; "" when it cannot be obtained.
const char* getUserDataDirectory();

// Directory names skipped by the listings, compared case-sensitively.
// Filled by the resource manager from its preference before a listing.
void addExcludedDirectory(const char* name);
void clearExcludedDirectories();
bool isExcludedDirectory(const char* name);
// Installed by the resource manager: refills the excluded list. When set,
// hasSubDirectory and dumpDirectories call it before listing and clear
// the list afterwards; when not set they use the list as it stands.
typedef void (*ExcludedDirectoryFill)();
void setExcludedDirectoryFill(ExcludedDirectoryFill fill);
} // namespace Platform

#endif
