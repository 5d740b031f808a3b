#ifndef PLATFORM_PLATFORMDIRECTORY_H
#define PLATFORM_PLATFORMDIRECTORY_H

// The system half of the directory listings (platformDirectoryWalk.cpp):
// reading one directory and naming existing paths. Implemented per system.

#include <string>
#include <vector>

#include "platform/types.h"

typedef const char* InternedString; // as in core/stringTable.h

namespace DirectorySystem
{
   // Joins with exactly one "/" between the parts; an empty part is left out.
   std::string joinPath(const std::string& a, const std::string& b);
   // The path as a string-table entry that keeps its case.
   InternedString intern(const std::string& text);

   struct Entry
   {
      std::string name;
      bool isDirectory = false;
      bool isFile = false; // a regular file
      U64 size = 0;
   };

   // Identity of a directory on its volume: a link leading back up the tree
   // names a directory already seen.
   struct Identity
   {
      U64 volume = 0;
      U64 index = 0;
      bool operator==(const Identity& other) const { return volume == other.volume && index == other.index; }
   };

   // The entries of directory other than "." and "..", with links followed
   // (entries whose target is missing are left out). False when directory
   // cannot be listed.
   bool list(const std::string& directory, std::vector<Entry>& entries);
   bool identify(const std::string& directory, Identity& identity);
   // The path that opens an existing entry named by path (letter case of
   // resource names ignored); false when nothing matches.
   bool resolveExisting(const char* path, std::string& resolved);
}

#endif
