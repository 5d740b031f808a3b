#ifndef PLATFORM_PLATFORMUPDATEFILES_H
#define PLATFORM_PLATFORMUPDATEFILES_H

// File operations of the launcher's update: a file only its owner may
// read, and the folder a self-update is fetched into, inspected and emptied
// without following links.

#include <string>
#include <vector>

#include "platform/types.h"

namespace Platform
{
// Replaces the file at path with size bytes that only the owner may read
// or write (mode 0600; a DACL granting the owner alone on Windows). A
// link at path is refused. False, with one console line, on failure.
bool writeOwnerOnlyFile(const char* path, const void* data, U32 size);

struct FolderEntry
{
   std::string name;
   bool regularFile = false; // links, folders and devices are not
};

// The entries of folder other than "." and "..", links not followed.
// False when the folder cannot be read.
bool listFolderEntries(const char* folder, std::vector<FolderEntry>& entries);

// Removes everything inside folder (a missing folder is created): files,
// links themselves (never their targets) and sub-folders. False, with a
// console line, when something is left.
bool emptyFolder(const char* folder);
} // namespace Platform

#endif
