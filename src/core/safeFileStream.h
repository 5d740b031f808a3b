#ifndef CORE_SAFEFILESTREAM_H
#define CORE_SAFEFILESTREAM_H

// A file stream that replaces a whole file without putting it at risk: the
// bytes go to a new file beside the target, and commit() renames that over
// the target once all of them are on the disk. Until then, and for good when
// a write fails or the process dies, the target keeps its old contents (or
// stays missing). A file left behind by a killed writer is hidden, named
// ".<target name>.<process>-<n>.tmp", and removed by the next replacement of
// that target. A target this process could not open for writing is not
// replaced, and the folder is synced after the rename.
//
// A stream opened the ordinary way through FileStream (appending, reading and
// writing) works as before; commit() then only closes it.

#include "core/fileStream.h"

#include <string>

class SafeFileStream : public FileStream
{
public:
   SafeFileStream() {}
   // Discards a replacement that was not committed.
   ~SafeFileStream() override;

   // Opens the new file for replacing path (a file, or nothing yet; folders
   // must exist). No write check: callers go through
   // ResourceManager::openFileForReplace or check the path themselves.
   bool openReplacing(const char* path);
   // Replacement: everything is written out, waited for and renamed over the
   // target; false, with the target untouched, when any write failed.
   // Ordinary open: closes; false when a write failed. Closed: true.
   bool commit();
   // Closes and deletes the new file; the target stays as it was.
   void discard();

   bool isReplacing() const { return !mTempPath.empty(); }
   // The file a replacement is for; "" otherwise.
   const char* getTargetPath() const { return mTargetPath.c_str(); }

private:
   std::string mTargetPath;
   std::string mTempPath;
};

#endif
