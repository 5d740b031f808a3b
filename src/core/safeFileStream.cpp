/*
 * Implements the replace-by-rename side of SafeFileStream. openReplacing picks the target and
 * opens a temporary file beside it, keeping both paths. commit flushes to disk, closes and renames
 * the temporary over the target. discard, also run by the destructor and by a new openReplacing,
 * closes and deletes any uncommitted temporary.
 */
#include "core/safeFileStream.h"

#include "platform/platform.h"

#include <cstring>

namespace
{
const U32 kMaxPath = 4096;
}

SafeFileStream::~SafeFileStream()
{
   discard();
}

bool SafeFileStream::openReplacing(const char* path)
{
   // Drops an earlier uncommitted replacement first, so a failed call leaves isReplacing false and
   // no temporary behind.
   discard();
   close();
   if (!path || !*path) return false;

   // A link at the end of the path is written through, as an ordinary open
   // would: the new file goes beside the file the link names, which is
   // replaced while the link stays.
   std::string target = path;
   char resolved[kMaxPath];
   char resolvedFolder[kMaxPath];
   const char* slash = strrchr(path, '/');
   const std::string folder = slash ? std::string(path, slash) : std::string(".");
   if (Platform::resolveLinks(path, resolved, sizeof(resolved)) &&
       Platform::resolveLinks(folder.empty() ? "/" : folder.c_str(), resolvedFolder, sizeof(resolvedFolder)))
   {
      const char* resolvedName = strrchr(resolved, '/');
      const size_t folderLength = strlen(resolvedFolder);
      const bool sameFolder = resolvedName && size_t(resolvedName - resolved) == folderLength &&
                              strncmp(resolved, resolvedFolder, folderLength) == 0;
      // Keeps path unless links changed its folder or final name. Example: "a/b" resolving to
      // "/x/a/b" with "a" resolving to "/x/a" stays "a/b".
      if (!sameFolder || strcmp(resolvedName + 1, slash ? slash + 1 : path) != 0) target = resolved;
   }

   char temp[kMaxPath];
   if (!openTemporary(target.c_str(), temp, sizeof(temp))) return false;
   mTargetPath = target;
   mTempPath = temp;
   return true;
}

bool SafeFileStream::commit()
{
   if (!isReplacing())
   {
      if (getStatus() == StatusClosed) return true;
      const bool ok = (getStatus() == StatusOk || getStatus() == StatusEndOfStream) && flush();
      close();
      return ok;
   }

   bool ok = (getStatus() == StatusOk || getStatus() == StatusEndOfStream) && flushToDisk();
   close();
   ok = ok && Platform::fileRename(mTempPath.c_str(), mTargetPath.c_str());
   // Any failed flush or rename deletes the temporary, so the target keeps its old contents.
   if (!ok) Platform::fileDelete(mTempPath.c_str());
   mTempPath.clear();
   mTargetPath.clear();
   return ok;
}

void SafeFileStream::discard()
{
   if (!isReplacing()) return;
   close();
   Platform::fileDelete(mTempPath.c_str());
   mTempPath.clear();
   mTargetPath.clear();
}
