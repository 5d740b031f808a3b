// The directory listings of the file layer (dumpPath, hasSubDirectory,
// dumpDirectories): naming, depth and exclusion rules over the system's
// directory reader.

#include "platform/platform.h"
#include "platform/platformDirectory.h"
#include "platform/platformFileInternal.h"

#include "core/stringTable.h"
#include "core/tVector.h"

InternedString DirectorySystem::intern(const std::string& text)
{
   return gStringTable->insert(text.c_str(), true);
}

// Joins with exactly one "/" between the parts; an empty part is left out.
std::string DirectorySystem::joinPath(const std::string& a, const std::string& b)
{
   // For example, "a/" with "/b" gives "a/b", "a" with "b" gives "a/b", and "" with "b" gives "b".
   if (a.empty()) return b;
   if (b.empty()) return a;
   const bool aSlash = a.back() == '/';
   const bool bSlash = b.front() == '/';
   if (aSlash && bSlash) return a + b.substr(1);
   if (aSlash || bSlash) return a + b;
   return a + "/" + b;
}

namespace
{
using DirectorySystem::intern;
using DirectorySystem::joinPath;

// One level of dumpPath. directory is the name recorded for the files;
// diskDirectory the name that opens it. visited guards against links that
// lead back up the tree.
bool dumpPathLevel(const std::string& directory, const std::string& diskDirectory,
                   Vector<Platform::FileInfo>& fileList, S32 depth,
                   std::vector<DirectorySystem::Identity>& visited)
{
   std::vector<DirectorySystem::Entry> entries;
   // An unlistable directory returns false before it is marked visited; recursive calls ignore the
   // result, so a failing subdirectory is skipped.
   if (!DirectorySystem::list(diskDirectory, entries)) return false;

   DirectorySystem::Identity self;
   // The directory's own identity is recorded before its children are walked, so a link from below
   // back up to it is recognised.
   if (DirectorySystem::identify(diskDirectory, self)) visited.push_back(self);

   // The path is interned lazily, once per directory and only when it holds a file, so all files
   // of one directory share one path entry.
   InternedString recordedPath = nullptr;
   for (const DirectorySystem::Entry& entry : entries)
   {
      const std::string diskPath = joinPath(diskDirectory, entry.name);
      if (entry.isDirectory)
      {
         // depth counts the levels still allowed: 0 stops descent and -1 never does. Depth 1 lists
         // this directory's files and its subdirectories' files, the children being called with 0.
         if (Platform::isExcludedDirectory(entry.name.c_str()) || (depth <= 0 && depth != -1)) continue;
         DirectorySystem::Identity child;
         bool seen = false;
         // A child whose identity cannot be read is walked without the loop check.
         if (DirectorySystem::identify(diskPath, child))
            for (const DirectorySystem::Identity& id : visited)
               if (id == child) seen = true;
         // Recorded names follow the caller's spelling in directory, while diskPath follows the
         // resolved spelling that opens it.
         if (!seen)
            dumpPathLevel(joinPath(directory, entry.name), diskPath, fileList, depth == -1 ? -1 : depth - 1,
                          visited);
      }
      else if (entry.isFile)
      {
         if (!recordedPath) recordedPath = intern(directory);
         Platform::FileInfo file;
         file.pFullPath = recordedPath;
         file.pFileName = gStringTable->insert(entry.name.c_str(), true);
         // Sizes of 4 GiB or more keep only their low 32 bits.
         file.fileSize = U32(entry.size & 0xFFFFFFFFull);
         fileList.push_back(file);
      }
   }
   return true;
}

// The recorded directory name: the caller's text without a trailing "/".
std::string trimTrailingSlash(const char* path)
{
   // At least one character is kept, so "/" stays as it is, while "data//" becomes "data".
   std::string text = path;
   while (text.size() > 1 && text.back() == '/')
      text.pop_back();
   return text;
}

// The recursive listing behind dumpDirectories. sub is relative to base and
// either empty or starts with "/" (unless base ends in "/"). maxDepth -1 is
// unlimited.
bool dumpDirectoriesLevel(const std::string& base, const std::string& diskBase, const std::string& sub,
                          Vector<const char*>& list, S32 depth, S32 maxDepth, bool noBasePath)
{
   const std::string diskDirectory = joinPath(diskBase, sub);
   std::vector<DirectorySystem::Entry> entries;
   if (!DirectorySystem::list(diskDirectory, entries)) return false;

   // With noBasePath the base level itself (empty sub) is left out and paths stay relative;
   // otherwise base is prefixed, so "game" with "/art" gives "game/art".
   if (!Platform::isExcludedDirectory(sub.c_str()))
   {
      if (!noBasePath)
         list.push_back(intern(sub.empty() ? base : joinPath(base, sub)));
      else if (!sub.empty())
         list.push_back(intern(sub));
   }

   // Children are gathered and filtered by name before any recursion.
   std::vector<std::string> children;
   for (const DirectorySystem::Entry& entry : entries)
      if (entry.isDirectory && !Platform::isExcludedDirectory(entry.name.c_str()))
         children.push_back(entry.name);

   // depth counts levels from the base, starting at 0. With maxDepth 1, as dumpDirectories passes,
   // the base's children are recorded and theirs are not.
   if (depth < maxDepth || maxDepth == -1)
   {
      for (const std::string& name : children)
      {
         std::string child;
         // With base "game" the first level gives "/art" and the next "/art/maps"; with base
         // "game/" the first level gives "art".
         if (sub.empty())
            child = (!base.empty() && base.back() == '/') ? name : "/" + name;
         else
            child = sub.back() == '/' ? sub + name : sub + "/" + name;
         dumpDirectoriesLevel(base, diskBase, child, list, depth + 1, maxDepth, noBasePath);
      }
   }
   return true;
}
} // namespace

// The resolved disk path opens the directories, while the caller's text without its trailing
// slashes is recorded.
bool Platform::dumpPath(const char* path, Vector<FileInfo>& fileList, S32 depth)
{
   std::string diskPath;
   if (!DirectorySystem::resolveExisting(path, diskPath)) return false;
   std::vector<DirectorySystem::Identity> visited;
   return dumpPathLevel(trimTrailingSlash(path), diskPath, fileList, depth, visited);
}

bool Platform::hasSubDirectory(const char* path)
{
   std::string diskPath;
   if (!DirectorySystem::resolveExisting(path, diskPath)) return false;

   // The excluded list is refilled through the hook for the scan and cleared afterwards; without a
   // hook the existing list is used and kept.
   const bool filled = beginExcludedDirectoryScope();
   bool found = false;
   std::vector<DirectorySystem::Entry> entries;
   if (DirectorySystem::list(diskPath, entries))
      for (const DirectorySystem::Entry& entry : entries)
         if (entry.isDirectory && !isExcludedDirectory(entry.name.c_str()))
         {
            found = true;
            break;
         }
   endExcludedDirectoryScope(filled);
   return found;
}

bool Platform::dumpDirectories(const char* path, Vector<const char*>& directoryList)
{
   std::string diskPath;
   if (!DirectorySystem::resolveExisting(path, diskPath)) return false;
   // Lists the subdirectories directly under path, relative to it (such as "/art"), with the base
   // itself left out.
   const bool filled = beginExcludedDirectoryScope();
   const bool result = dumpDirectoriesLevel(path, diskPath, "", directoryList, 0, 1, true);
   endExcludedDirectoryScope(filled);
   return result;
}
