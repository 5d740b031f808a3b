/*
 * Keeps a dictionary of every file the program can load, whether it lies loose on disk or is a
 * member of a zip-format volume, and turns entries into loaded instances on demand. Entries sit in
 * a hash table keyed by interned directory and name, and also in one resource list used for
 * pattern searches, path removal and teardown. Handles lock an entry while they hold it; when its
 * last lock goes, its instance moves to the purge list, and purge frees it. Loading opens a stream
 * through loadStream and passes it to the create function registered for the extension. Write
 * paths go through getWriteRefusal first and are then recorded so that later finds see the new
 * file.
 */
#include "core/resManager.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/crc.h"
#include "core/fileStream.h"
#include "core/filterStream.h"
#include "core/findMatch.h"
#include "core/frameAllocator.h"
#include "core/safeFileStream.h"
#include "core/zipAggregate.h"
#include "core/zipHeaders.h"
#include "core/zipSubStream.h"
#include "platform/platformAssert.h"
#include "platform/platformString.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include "console/consoleDoc.h"

ResourceManager* gResourceManager = nullptr;

// Accepts only relative names. It refuses null, empty, a leading separator, any ':' and any ".."
// segment. For example, "a/../b" fails at the segment ending at the second '/', while "a..b"
// passes because that segment has four characters.
bool ResourceManager::isSafeFileName(const char* filename)
{
   if (!filename || !filename[0] || filename[0] == '/' || filename[0] == '\\' ||
       std::strchr(filename, ':'))
      return false;
   // No ".." segment anywhere, with either separator.
   const char* segment = filename;
   // The loop also visits the terminating 0, so the last segment gets the same ".." test before
   // the break.
   for (const char* p = filename;; p++)
   {
      if (*p == '/' || *p == '\\' || *p == 0)
      {
         if (p - segment == 2 && segment[0] == '.' && segment[1] == '.')
            return false;
         if (*p == 0)
            break;
         segment = p + 1;
      }
   }
   return true;
}
// Null and empty names are skipped as allowed. The first unsafe name writes a message into
// errorBuffer, bounded by errorSize through snprintf, and ends the check with false.
bool ResourceManager::checkSentFileNames(const char* owner, const char* const* names, U32 count,
                                         char* errorBuffer, U32 errorSize)
{
   for (U32 i = 0; i < count; i++)
      if (names[i] && names[i][0] && !isSafeFileName(names[i]))
      {
         std::snprintf(errorBuffer, errorSize, "%s: unsafe file name '%s'", owner, names[i]);
         return false;
      }
   return true;
}

// good holds the last accepted name. An unchanged name passes at once. An empty or null name, or a
// name isSafeFileName accepts and the optional loads callback accepts, becomes the new good. Any
// other name is set back to good, and false is returned.
bool ResourceManager::keepSentFileName(const char* owner, InternedString& name, InternedString& good,
                                       bool (*loads)(const char*))
{
   if (name == good) return true;
   if (!name || !name[0] || (isSafeFileName(name) && (!loads || loads(name))))
   {
      good = name;
      return true;
   }
   Con::errorf("%s - cannot send the file name '%s'; keeping '%s'.", owner, name, good ? good : "");
   name = good;
   return false;
}

// This is the default list of folder names skipped while scanning. consoleInit binds the script
// variable to this same pointer.
const char* ResourceManager::smExcludedDirectories = ".svn;CVS";

namespace
{
const U32 kMaxPath = 1024;
// This is the size of the static buffer in findMatches, which holds every kept path of one call,
// each with its 0 byte.
const U32 kMatchBufferSize = 16380;

// Interns the first n characters ignoring case.
InternedString internRange(const char* text, size_t n)
{
   // A temporary 0-terminated copy is made because the string table takes whole strings.
   Vector<char> copy;
   copy.setSize(U32(n + 1));
   memcpy(copy.address(), text, n);
   copy[U32(n)] = 0;
   return gStringTable->insert(copy.address());
}

bool hasExtension(const char* name, const char* extension)
{
   const size_t nameLength = strlen(name);
   const size_t extensionLength = strlen(extension);
   // The name's tail is compared without case, so "A.ZIP" counts as ".zip". A name shorter than
   // the extension never matches.
   return nameLength >= extensionLength &&
          Platform::stringCompareNoCase(name + nameLength - extensionLength, extension) == 0;
}

bool isVolumeName(const char* name)
{
   // Names with these endings are mounted as volumes by addPath and addResource.
   return hasExtension(name, ".zip") || hasExtension(name, ".dat") || hasExtension(name, ".pkg");
}

// Files whose CRC is always taken at load (the network compares them).
bool alwaysComputesCRC(const char* name)
{
   return hasExtension(name, ".ter") || hasExtension(name, ".dif") || hasExtension(name, ".dts");
}

// "dir/name", or "name" at the top; false when it does not fit.
bool joinPath(char* buffer, U32 size, const char* dir, const char* name)
{
   // A null or empty dir gives just the name. A negative result, or one of size or more, counts as
   // not fitting, so callers never use a cut path.
   const int written = dir && dir[0] ? Platform::stringPrintf(buffer, size, "%s/%s", dir, name)
                                     : Platform::stringPrintf(buffer, size, "%s", name);
   return written >= 0 && U32(written) < size;
}

bool isRelative(const char* dir)
{
   // A path counts as absolute with a leading '/' or a drive form such as "X:". A backslash-rooted
   // path counts as relative here.
   return dir[0] != '/' && !(dir[0] && dir[1] == ':');
}
} // namespace

// ---- ResourceObject ----

void ResourceObject::unlink()
{
   // prev and next chain the purge list, which is separate from the resource list and the hash
   // chains. Unlinking a node that is in no list only clears its own pointers.
   if (prev) prev->next = next;
   if (next) next->prev = prev;
   prev = next = nullptr;
}

void ResourceObject::linkAfter(ResourceObject* head)
{
   next = head->next;
   prev = head;
   if (head->next) head->next->prev = this;
   head->next = this;
}

void ResourceObject::destruct()
{
   // Only the instance is freed; the entry stays, so it can be constructed again from its file.
   delete mInstance;
   mInstance = nullptr;
}

// Opens the entry's stream and takes a CRC when asked to, or always for the extensions in
// alwaysComputesCRC. It then passes the stream to the create function registered for the name's
// extension. The stream is closed on every path once it has opened.
ResourceInstance* ResourceObject::construct(bool computeCRC)
{
   AssertFatal(gResourceManager, "ResourceObject::construct - no resource manager");
   Stream* stream = gResourceManager->loadStream(this);
   if (!stream) return nullptr;

   crc = (computeCRC || alwaysComputesCRC(name)) ? calculateCRCStream(stream) : 0xFFFFFFFFu;

   RESOURCE_CREATE_FN createFunction = gResourceManager->getCreateFunction(name);
   if (!createFunction)
   {
      Con::errorf("ResourceObject::construct: NULL resource create function for '%s'.", name);
      gResourceManager->closeStream(stream);
      return nullptr;
   }
   // A create function may load another resource: the outer name comes back after.
   char outer[sizeof(gResourceManager->mConstructingPath)];
   // mConstructingPath holds the full path of the resource being built. Saving and restoring it
   // around createFunction lets a nested load change it without losing the outer path. When
   // dir/name does not fit, the bare name is used instead.
   Platform::stringPrintf(outer, sizeof(outer), "%s", gResourceManager->mConstructingPath);
   if (!joinPath(gResourceManager->mConstructingPath, sizeof(gResourceManager->mConstructingPath), path,
                 name))
      Platform::stringPrintf(gResourceManager->mConstructingPath, sizeof(gResourceManager->mConstructingPath),
                             "%s", name);
   ResourceInstance* instance = createFunction(*stream);
   Platform::stringPrintf(gResourceManager->mConstructingPath, sizeof(gResourceManager->mConstructingPath),
                          "%s", outer);
   if (instance) instance->mSourceResource = this;
   gResourceManager->closeStream(stream);
   return instance;
}

// ---- ResourceHandle ----

ResourceHandle::ResourceHandle(const ResourceHandle& other) : mObject(other.mObject)
{
   // Each copy takes its own lock, so the unlock of every handle is matched.
   if (mObject && gResourceManager) gResourceManager->lock(mObject);
}

ResourceHandle& ResourceHandle::operator=(const ResourceHandle& other)
{
   if (this != &other)
   {
      // Lock first so assigning a handle of the same entry keeps it locked.
      if (other.mObject && gResourceManager) gResourceManager->lock(other.mObject);
      unlock();
      mObject = other.mObject;
   }
   return *this;
}

// This takes over an entry already locked for this handle, as load returns it, without locking it
// again.
ResourceHandle& ResourceHandle::operator=(ResourceObject* lockedEntry)
{
   unlock();
   mObject = lockedEntry;
   return *this;
}

void ResourceHandle::unlock()
{
   // Calling this again does nothing, since the pointer is cleared.
   if (mObject && gResourceManager) gResourceManager->unlock(mObject);
   mObject = nullptr;
}

// ---- ResourceManager: life ----

void ResourceManager::create()
{
   // Only the first call builds the global; later calls keep the existing one.
   if (!gResourceManager) gResourceManager = new ResourceManager;
}

void ResourceManager::destroy()
{
   // The destructor frees every entry, and the global is cleared so create can build a new
   // manager.
   delete gResourceManager;
   gResourceManager = nullptr;
}

void ResourceManager::consoleInit()
{
   // Binds the script variable directly to smExcludedDirectories, so a script assignment takes
   // effect at the next fillExcludedDirectories.
   Con::addVariable("Pref::ResourceManager::excludedDirectories", TypeString, &smExcludedDirectories);
}

ResourceManager::ResourceManager()
    : mBuckets(nullptr), mNumBuckets(InitialBucketCount), mNumEntries(0), mEchoFileNames(false),
      mLoggingMissingFiles(false)
{
   mConstructingPath[0] = 0;
   mBuckets = new ResourceObject*[mNumBuckets];
   memset(mBuckets, 0, sizeof(ResourceObject*) * mNumBuckets);
   // This hands fillExcludedDirectories to the platform layer, and the destructor withdraws it.
   Platform::setExcludedDirectoryFill(fillExcludedDirectories);
}

ResourceManager::~ResourceManager()
{
   // Purge frees the unlocked instances first. Then every remaining entry, locked or not, is freed
   // through the resource list. That must happen while mBuckets still exists, because freeResource
   // also unlinks each entry from its hash chain.
   purge();
   while (mResourceHead.nextResource)
      freeResource(mResourceHead.nextResource);
   delete[] mBuckets;
   // Turning logging off frees the recorded missing-file strings.
   setMissingFileLogging(false);
   Platform::setExcludedDirectoryFill(nullptr);
}

void ResourceManager::setExcludedDirectories(const char* names)
{
   // The name is interned, so the pointer stays valid after the caller's buffer is gone. Null
   // clears the list.
   smExcludedDirectories = gStringTable->insert(names ? names : "");
}

// Splits the ';'-separated list into platform exclusions and skips empty pieces. For example,
// ".svn;;CVS" adds ".svn" and "CVS".
void ResourceManager::fillExcludedDirectories()
{
   Platform::clearExcludedDirectories();
   const char* text = smExcludedDirectories ? smExcludedDirectories : "";
   while (*text)
   {
      const char* end = strchr(text, ';');
      const size_t length = end ? size_t(end - text) : strlen(text);
      if (length)
      {
         Vector<char> name;
         name.setSize(U32(length + 1));
         memcpy(name.address(), text, length);
         name[U32(length)] = 0;
         Platform::addExcludedDirectory(name.address());
      }
      text += length + (end ? 1 : 0);
   }
}

void ResourceManager::registerExtension(const char* extension, RESOURCE_CREATE_FN createFunction)
{
   if (!extension) return;
   // Only the text from the last '.' is kept, so "file.dts" and ".dts" register the same
   // extension.
   const char* dot = strrchr(extension, '.');
   RegisteredExtension entry;
   entry.extension = gStringTable->insert(dot ? dot : extension);
   entry.createFunction = createFunction;
   // New entries go to the front, so for a repeated extension the latest registration is the one
   // getCreateFunction finds.
   mExtensions.insert(0, entry);
}

RESOURCE_CREATE_FN ResourceManager::getCreateFunction(const char* name) const
{
   // A name without '.' has no create function. With several dots only the last counts, so
   // "a.b.dts" uses ".dts".
   const char* dot = name ? strrchr(name, '.') : nullptr;
   if (!dot) return nullptr;
   // Extensions are compared by interned pointer, so this must yield the same pointer that
   // registerExtension stored.
   InternedString extension = gStringTable->lookup(dot);
   for (const RegisteredExtension& e : mExtensions)
      if (e.extension == extension) return e.createFunction;
   return nullptr;
}

// ---- dictionary ----

void ResourceManager::splitPath(const char* path, InternedString* dir, InternedString* name) const
{
   // The path is split at the last '/', and only '/' is a separator here. "a/b/c.txt" gives dir
   // "a/b" and name "c.txt". Both "/c.txt" and "c.txt" give a null dir.
   const char* slash = strrchr(path, '/');
   if (slash)
   {
      *dir = slash == path ? nullptr : internRange(path, size_t(slash - path));
      *name = gStringTable->insert(slash + 1);
   }
   else
   {
      *dir = nullptr;
      *name = gStringTable->insert(path);
   }
}

U32 ResourceManager::bucketOf(InternedString dir, InternedString name) const
{
   // Hashes the interned pointers themselves: each is divided by 4, the two are summed, and the
   // sum is taken modulo the bucket count. Equal texts interned to one pointer land in the same
   // bucket, and a null dir adds 0.
   const U64 key = U64(uintptr_t(dir) / 4) + U64(uintptr_t(name) / 4);
   return U32(key % U64(mNumBuckets));
}

ResourceObject* ResourceManager::lookup(InternedString dir, InternedString name) const
{
   // Returns the first entry of this dir and name in bucket order. When a loose file and volume
   // members share a key, the order kept by orderedInsert and moveToFront decides which one is
   // found.
   for (ResourceObject* e = mBuckets[bucketOf(dir, name)]; e; e = e->nextEntry)
      if (e->path == dir && e->name == name) return e;
   return nullptr;
}

ResourceObject* ResourceManager::lookupMember(InternedString dir, InternedString name, InternedString zipDir,
                                              InternedString zipName) const
{
   // The volume is matched too, so one member name may have an entry for each volume that holds
   // it.
   for (ResourceObject* e = mBuckets[bucketOf(dir, name)]; e; e = e->nextEntry)
      if (e->path == dir && e->name == name && e->zipPath == zipDir && e->zipName == zipName) return e;
   return nullptr;
}

void ResourceManager::insert(ResourceObject* entry)
{
   ResourceObject** head = &mBuckets[bucketOf(entry->path, entry->name)];
   entry->nextEntry = *head;
   *head = entry;
   // When entries outnumber buckets, the table grows to 2n-1 buckets. For example, with 8 buckets,
   // the ninth entry rehashes to 15.
   if (++mNumEntries > mNumBuckets) rehash(mNumBuckets * 2 - 1);
}

void ResourceManager::remove(ResourceObject* entry)
{
   // The walk goes by link pointer, so the head and inner nodes unlink the same way. An entry not
   // in the table leaves the count unchanged.
   for (ResourceObject** link = &mBuckets[bucketOf(entry->path, entry->name)]; *link;
        link = &(*link)->nextEntry)
   {
      if (*link == entry)
      {
         *link = entry->nextEntry;
         entry->nextEntry = nullptr;
         mNumEntries--;
         return;
      }
   }
}

// Re-places the entry after the leading run of bucket entries that have any flag in mask. For
// example, with mask File, member D in [FileA, FileB, MemberC] becomes [FileA, FileB, D, MemberC].
// The count that remove lowered is raised by hand; this path never rehashes.
void ResourceManager::orderedInsert(ResourceObject* entry, S32 mask)
{
   remove(entry);
   mNumEntries++;
   ResourceObject** link = &mBuckets[bucketOf(entry->path, entry->name)];
   while (*link && ((*link)->flags & mask))
      link = &(*link)->nextEntry;
   entry->nextEntry = *link;
   *link = entry;
}

void ResourceManager::moveToFront(ResourceObject* entry)
{
   // Placing the entry first in its bucket lets lookup find it ahead of any other entry with the
   // same key.
   remove(entry);
   mNumEntries++;
   ResourceObject** head = &mBuckets[bucketOf(entry->path, entry->name)];
   entry->nextEntry = *head;
   *head = entry;
}

void ResourceManager::rehash(S32 bucketCount)
{
   ResourceObject** oldBuckets = mBuckets;
   const S32 oldCount = mNumBuckets;
   mBuckets = new ResourceObject*[bucketCount];
   memset(mBuckets, 0, sizeof(ResourceObject*) * bucketCount);
   mNumBuckets = bucketCount;

   // Entries of one key share a bucket before and after; appending keeps
   // their order, which decides which of them a lookup finds.
   ResourceObject** tails = new ResourceObject*[bucketCount];
   memset(tails, 0, sizeof(ResourceObject*) * bucketCount);
   for (S32 i = 0; i < oldCount; i++)
   {
      ResourceObject* e = oldBuckets[i];
      while (e)
      {
         ResourceObject* following = e->nextEntry;
         // Each entry's bucket is recomputed with the new count.
         const U32 b = bucketOf(e->path, e->name);
         e->nextEntry = nullptr;
         if (tails[b])
            tails[b]->nextEntry = e;
         else
            mBuckets[b] = e;
         tails[b] = e;
         e = following;
      }
   }
   delete[] tails;
   delete[] oldBuckets;
}

// Paths under the current directory are stored relative to it; an empty
// directory is the top (null).
static InternedString relativeDirectory(InternedString dir)
{
   // The comparison with the current directory ignores case. With cwd "/game", "/game" gives null,
   // "/game/data" gives "data", and "/gamedata" stays as it is because no '/' follows the prefix.
   if (!dir) return nullptr;
   const char* cwd = Platform::getCurrentDirectory();
   const size_t cwdLength = cwd ? strlen(cwd) : 0;
   if (cwdLength && Platform::stringCompareNoCaseN(dir, cwd, cwdLength) == 0)
   {
      if (dir[cwdLength] == 0) return nullptr;
      if (dir[cwdLength] == '/')
         return dir[cwdLength + 1] ? gStringTable->insert(dir + cwdLength + 1) : nullptr;
   }
   return dir[0] ? dir : nullptr;
}

ResourceObject* ResourceManager::createResource(InternedString dir, InternedString name)
{
   dir = relativeDirectory(dir);
   // An existing key returns its entry unchanged. Otherwise the new entry is linked at the head of
   // the resource list and hashed, and callers set its flags and sizes afterwards.
   if (ResourceObject* existing = lookup(dir, name)) return existing;

   ResourceObject* entry = new ResourceObject;
   entry->path = dir;
   entry->name = name;
   entry->nextResource = mResourceHead.nextResource;
   entry->prevResource = &mResourceHead;
   if (mResourceHead.nextResource) mResourceHead.nextResource->prevResource = entry;
   mResourceHead.nextResource = entry;
   insert(entry);
   return entry;
}

ResourceObject* ResourceManager::createMemberResource(InternedString dir, InternedString name,
                                                      InternedString zipDir, InternedString zipName)
{
   dir = relativeDirectory(dir);
   // This works like createResource but keys by volume as well, so the same member name from two
   // volumes makes two entries.
   if (ResourceObject* existing = lookupMember(dir, name, zipDir, zipName)) return existing;

   ResourceObject* entry = new ResourceObject;
   entry->path = dir;
   entry->name = name;
   entry->zipPath = zipDir;
   entry->zipName = zipName;
   entry->nextResource = mResourceHead.nextResource;
   entry->prevResource = &mResourceHead;
   if (mResourceHead.nextResource) mResourceHead.nextResource->prevResource = entry;
   mResourceHead.nextResource = entry;
   insert(entry);
   return entry;
}

void ResourceManager::freeResource(ResourceObject* entry)
{
   // The instance is freed and the entry leaves all three chains (purge list, resource list and
   // hash table) before it is deleted.
   entry->destruct();
   entry->unlink();
   if (entry->prevResource) entry->prevResource->nextResource = entry->nextResource;
   if (entry->nextResource) entry->nextResource->prevResource = entry->prevResource;
   remove(entry);
   delete entry;
}

// ---- scanning and volumes ----

void ResourceManager::addPath(const char* path)
{
   if (!path || !path[0]) return;

   // The excluded folders apply only while the platform lists the files under path.
   fillExcludedDirectories();
   Vector<Platform::FileInfo> files;
   Platform::dumpPath(path, files, -1);
   Platform::clearExcludedDirectories();

   for (const Platform::FileInfo& file : files)
   {
      InternedString dir = relativeDirectory(file.pFullPath ? gStringTable->insert(file.pFullPath) : nullptr);
      InternedString name = gStringTable->insert(file.pFileName);
      // A file already known (loose, or a member of a volume mounted
      // earlier) keeps its entry.
      if (lookup(dir, name)) continue;

      ResourceObject* entry = createResource(dir, name);
      entry->flags = ResourceObject::File;
      entry->fileOffset = 0;
      // These sizes come from the listing; loadStream replaces fileSize when the file is opened.
      entry->fileSize = entry->compressedFileSize = file.fileSize;
      orderedInsert(entry, ResourceObject::File);

      if (isVolumeName(name))
      {
         // The volume's entry names itself as its own volume, which addResource reads as already
         // mounted.
         entry->zipPath = entry->path;
         entry->zipName = entry->name;
         scanZip(entry);
      }
   }
}

// Adds one VolumeBlock entry per member, with the offset and sizes that loadStream needs. Members
// already listed for this volume are reused. When the volume cannot be opened, it returns false
// and adds nothing.
bool ResourceManager::scanZip(ResourceObject* volume)
{
   char volumePath[kMaxPath];
   ZipAggregate zip;
   if (!joinPath(volumePath, sizeof(volumePath), volume->zipPath, volume->zipName) ||
       !zip.openAggregate(volumePath))
   {
      Con::errorf("Error opening zip (%s/%s), need to handle this better...",
                  volume->zipPath ? volume->zipPath : "", volume->zipName);
      return false;
   }

   for (const ZipAggregate::FileEntry& member : zip.getEntries())
   {
      ResourceObject* entry =
          createMemberResource(member.pPath, member.pFileName, volume->zipPath, volume->zipName);
      entry->flags = ResourceObject::VolumeBlock;
      entry->fileSize = member.fileSize;
      entry->compressedFileSize = member.compressedFileSize;
      entry->fileOffset = member.fileOffset;
      orderedInsert(entry, ResourceObject::File);
   }
   return true;
}

void ResourceManager::removePath(const char* pattern)
{
   if (!pattern) return;
   char fullPath[kMaxPath];
   // Frees every entry whose full path matches the pattern, except entries holding a loaded
   // instance. The next pointer is saved first because freeResource deletes the current entry.
   ResourceObject* e = mResourceHead.nextResource;
   while (e)
   {
      ResourceObject* following = e->nextResource;
      if (!e->mInstance && joinPath(fullPath, sizeof(fullPath), e->path, e->name) &&
          FindMatch::isMatch(pattern, fullPath, false))
         freeResource(e);
      e = following;
   }
}

void ResourceManager::addResource(const char* path)
{
   // Registers one file by path, and mounts it when it is a volume not yet mounted. A path with
   // neither an entry nor a file does nothing.
   if (!path || !path[0]) return;

   InternedString dir, name;
   splitPath(path, &dir, &name);
   ResourceObject* entry = lookup(relativeDirectory(dir), name);
   if (!entry)
   {
      if (!Platform::isFile(path)) return;
      entry = createResource(dir, name);
      entry->flags = ResourceObject::File;
      entry->fileOffset = 0;
      // A negative size from the platform becomes 0.
      entry->fileSize = entry->compressedFileSize = U32(getMax<S32>(Platform::getFileSize(path), 0));
      orderedInsert(entry, ResourceObject::File);
   }

   // Mounted once: a volume's entry names itself as its volume.
   if (isVolumeName(entry->name) && (entry->flags & ResourceObject::File) && !entry->zipName)
   {
      entry->zipPath = entry->path;
      entry->zipName = entry->name;
      scanZip(entry);
   }
}

// Returns false for a null or empty path, an unknown entry or a locked entry. The file on disk is
// never touched.
bool ResourceManager::deleteResource(const char* path)
{
   if (!path || !path[0]) return false;
   InternedString dir, name;
   splitPath(path, &dir, &name);
   ResourceObject* entry = lookup(relativeDirectory(dir), name);
   if (!entry) return false;
   // Freeing it would leave its holders with a dangling instance.
   if (entry->isLocked())
   {
      Con::warnf("deleteResource - '%s' is in use and was not deleted.", path);
      return false;
   }
   freeResource(entry);
   return true;
}

// ---- finding and loading ----

ResourceObject* ResourceManager::find(const char* path)
{
   if (!path) return nullptr;

   InternedString dir, name;
   splitPath(path, &dir, &name);
   // The key as given is tried first. If a file exists, the key relative to the current directory
   // is tried next, and only then is an entry created.
   if (ResourceObject* entry = lookup(dir, name)) return entry;

   if (Platform::isFile(path))
   {
      if (ResourceObject* known = lookup(relativeDirectory(dir), name)) return known;
      ResourceObject* entry = createResource(dir, name);
      entry->flags = ResourceObject::File;
      entry->fileOffset = 0;
      entry->fileSize = entry->compressedFileSize = U32(getMax<S32>(Platform::getFileSize(path), 0));
      orderedInsert(entry, ResourceObject::File);
      return entry;
   }

   // Each miss is kept as a heap copy, which getMissingFileList hands out or
   // setMissingFileLogging(false) frees.
   if (mLoggingMissingFiles)
   {
      const size_t length = strlen(path);
      char* copy = new char[length + 1];
      memcpy(copy, path, length + 1);
      mMissingFileList.push_back(copy);
   }
   return nullptr;
}

void ResourceManager::lock(ResourceObject* entry)
{
   if (!entry) return;
   // Taking a lock removes the entry from the purge list, so purge cannot free an instance in use.
   entry->lockCount++;
   entry->unlink();
}

void ResourceManager::unlock(ResourceObject* entry)
{
   if (!entry) return;
   AssertFatal(entry->lockCount > 0, "ResourceManager::unlock - entry is not locked");
   if (entry->lockCount <= 0) return;
   // At a count of 0 with an instance, the entry goes to the front of the purge list. An entry
   // with no instance stays off it.
   if (--entry->lockCount == 0 && entry->mInstance)
   {
      entry->unlink();
      entry->linkAfter(&mPurgeHead);
   }
}

ResourceObject* ResourceManager::load(const char* path, bool computeCRC)
{
   // On success, the entry comes back locked with its instance built, and the caller owns that
   // lock, for example by assigning the entry to a ResourceHandle. On failure, it returns null
   // with the lock count as it was before the call.
   ResourceObject* entry = find(path);
   if (!entry) return nullptr;

   // Read again so the CRC gets computed; an instance added in memory has no
   // file to be read again from and is kept.
   if (!entry->isLocked() && computeCRC && entry->mInstance &&
       (entry->flags & (ResourceObject::File | ResourceObject::VolumeBlock)))
      entry->destruct();

   lock(entry);
   if (entry->mInstance) return entry;

   entry->mInstance = entry->construct(computeCRC);
   if (entry->mInstance) return entry;
   // This undoes the lock taken above. No purge-list link is needed, since there is no instance.
   entry->lockCount--;
   return nullptr;
}

ResourceInstance* ResourceManager::loadInstance(const char* path, bool computeCRC)
{
   // Builds a new instance on each call without storing or locking it in the entry, so the caller
   // keeps it.
   ResourceObject* entry = find(path);
   return entry ? entry->construct(computeCRC) : nullptr;
}

bool ResourceManager::add(const char* path, ResourceInstance* instance)
{
   // Attaches an in-memory instance under path, and refuses when the entry already holds one. The
   // entry goes after its bucket's disk and volume entries. Setting the lock to 1 and releasing it
   // at once puts the instance on the purge list like any unused one.
   if (!path || !instance) return false;
   InternedString dir, name;
   splitPath(path, &dir, &name);
   ResourceObject* entry = lookup(relativeDirectory(dir), name);
   if (entry && entry->mInstance) return false;
   if (!entry) entry = createResource(dir, name);

   orderedInsert(entry, ResourceObject::File | ResourceObject::VolumeBlock);
   entry->mInstance = instance;
   instance->mSourceResource = entry;
   entry->lockCount = 1;
   unlock(entry);
   return true;
}

void ResourceManager::purge()
{
   // Empties the purge list and frees each instance on it. Entries flagged Added are freed
   // entirely; the rest stay so they can be loaded again.
   while (ResourceObject* entry = mPurgeHead.next)
   {
      entry->unlink();
      entry->destruct();
      if (entry->flags & ResourceObject::Added) freeResource(entry);
   }
}

// ---- streams ----

Stream* ResourceManager::openStream(const char* path)
{
   ResourceObject* entry = find(path);
   return entry ? loadStream(entry) : nullptr;
}

Stream* ResourceManager::loadStream(ResourceObject* entry)
{
   // Returns a FileStream for a loose file, or a filter stream over a FileStream of the volume for
   // a member. Either should be released with closeStream, which also deletes the volume stream.
   if (!entry) return nullptr;
   if (mEchoFileNames) Con::printf("FILE ACCESS: %s/%s", entry->path ? entry->path : "", entry->name);

   char path[kMaxPath];
   if (entry->flags & ResourceObject::File)
   {
      if (!joinPath(path, sizeof(path), entry->path, entry->name)) return nullptr;
      FileStream* stream = new FileStream;
      if (!stream->open(path, FileStream::AccessRead))
      {
         delete stream;
         return nullptr;
      }
      // The size of the opened file replaces the size recorded at scan time.
      entry->fileSize = stream->getStreamSize();
      return stream;
   }

   if (entry->flags & ResourceObject::VolumeBlock)
   {
      if (!joinPath(path, sizeof(path), entry->zipPath, entry->zipName)) return nullptr;
      FileStream* volume = new FileStream;
      ZipLocalFileHeader header;
      // The recorded offset points at the member's local header, and after reading that header the
      // volume stream sits at the member's data.
      if (!volume->open(path, FileStream::AccessRead) || !volume->setPosition(entry->fileOffset) ||
          !readZipLocalHeader(volume, &header))
      {
         Con::errorf("ResourceManager::loadStream: '%s' Not in the zip! (%s/%s)", entry->name,
                     entry->zipPath ? entry->zipPath : "", entry->zipName);
         delete volume;
         return nullptr;
      }

      // Members are checked against their CRC-32 when read to the end.
      char memberName[kMaxPath];
      U32 memberCRC = 0;
      // checked is false when the member's CRC cannot be read or the name does not fit. The stream
      // is then returned with no check.
      const bool checked =
          readZipMemberCRC(volume, header, volume->getPosition(), entry->compressedFileSize, &memberCRC) &&
          joinPath(memberName, sizeof(memberName), entry->path, entry->name);

      // An empty member is read as stored whatever its method, since there is nothing to inflate.
      if (header.compressionMethod == Zip::MethodStored || entry->fileSize == 0)
      {
         ZipStoredRStream* window = new ZipStoredRStream;
         window->attachStream(volume);
         if (!window->setStreamOffset(volume->getPosition(), entry->fileSize))
         {
            delete window;
            delete volume;
            return nullptr;
         }
         if (checked) window->getCheck().expect(memberCRC, memberName);
         return window;
      }
      if (header.compressionMethod == Zip::MethodDeflated)
      {
         ZipSubRStream* inflater = new ZipSubRStream;
         if (!inflater->attachStream(volume))
         {
            delete inflater;
            delete volume;
            return nullptr;
         }
         inflater->setUncompressedSize(entry->fileSize);
         if (checked) inflater->getCheck().expect(memberCRC, memberName);
         return inflater;
      }
      // Members with any other compression method are not read.
      delete volume;
      return nullptr;
   }
   return nullptr;
}

void ResourceManager::closeStream(Stream* stream)
{
   if (!stream) return;
   // A filter stream is detached first and then both it and its inner stream are deleted, so both
   // streams made by loadStream are freed. Any other stream is just deleted.
   if (FilterStream* filter = dynamic_cast<FilterStream*>(stream))
   {
      Stream* inner = filter->getStream();
      filter->detachStream();
      delete filter;
      delete inner;
      return;
   }
   delete stream;
}

// ---- queries ----

U32 ResourceManager::getSize(const char* path)
{
   ResourceObject* entry = find(path);
   // This may still be the scan-time size if the file has not been opened yet. It is 0 when the
   // path is not found.
   return entry ? entry->fileSize : 0;
}

const char* ResourceManager::getPathOf(const char* path)
{
   ResourceObject* entry = find(path);
   return entry ? entry->path : nullptr;
}

bool ResourceManager::getCRC(const char* path, U32& crc, U32 initialValue)
{
   ResourceObject* entry = find(path);
   // Reads the whole file and returns its CRC seeded with initialValue. The cached instance is
   // destroyed first, so locked entries and entries with no file behind them are refused. A short
   // read returns false and leaves crc unchanged.
   if (!entry || !(entry->flags & (ResourceObject::File | ResourceObject::VolumeBlock)) || entry->isLocked())
      return false;

   entry->unlink();
   entry->destruct();

   Stream* stream = loadStream(entry);
   if (!stream) return false;
   const U32 size = entry->fileSize;
   bool ok = true;
   {
      FrameTempBuffer buffer(size);
      if (size)
      {
         const U32 start = stream->getPosition();
         ok = stream->read(size, buffer.address()) && stream->getPosition() - start == size;
      }
      if (ok) crc = calculateCRC(initialValue, size, buffer.address());
   }
   closeStream(stream);
   return ok;
}

bool ResourceManager::getFileTimes(const char* path, Platform::FileTime* createTime,
                                   Platform::FileTime* modifyTime)
{
   ResourceObject* entry = find(path);
   if (!entry) return false;
   char fullPath[kMaxPath * 2];
   int written;
   // Builds an absolute path. An absolute dir is used as it is; a relative dir or a top-level name
   // gets the current directory in front. A path that does not fit fails.
   if (entry->path && !isRelative(entry->path))
      written = Platform::stringPrintf(fullPath, sizeof(fullPath), "%s/%s", entry->path, entry->name);
   else if (entry->path)
      written = Platform::stringPrintf(fullPath, sizeof(fullPath), "%s/%s/%s",
                                       Platform::getCurrentDirectory(), entry->path, entry->name);
   else
      written = Platform::stringPrintf(fullPath, sizeof(fullPath), "%s/%s", Platform::getCurrentDirectory(),
                                       entry->name);
   if (written < 0 || U32(written) >= sizeof(fullPath)) return false;
   return Platform::getFileTimes(fullPath, createTime, modifyTime);
}

ResourceObject* ResourceManager::findMatch(const char* pattern, const char** fullPath,
                                           ResourceObject* previous)
{
   static char buffer[kMaxPath];
   // The walk continues the resource list after previous. The returned path points into a static
   // buffer that the next call overwrites.
   ResourceObject* e = previous ? previous->nextResource : mResourceHead.nextResource;
   for (; e; e = e->nextResource)
   {
      if (joinPath(buffer, sizeof(buffer), e->path, e->name) && FindMatch::isMatch(pattern, buffer, false))
      {
         if (fullPath) *fullPath = buffer;
         return e;
      }
   }
   return nullptr;
}

S32 ResourceManager::findMatches(FindMatch* matcher)
{
   // The matcher keeps pointers into this buffer until the next call.
   static char buffer[kMatchBufferSize];
   U32 used = 0;
   for (ResourceObject* e = mResourceHead.nextResource; e && !matcher->isFull(); e = e->nextResource)
   {
      char* slot = buffer + used;
      // Each path is written at the next free slot, and used advances only past paths the matcher
      // kept. The loop stops when the matcher is full or the next path does not fit.
      if (!joinPath(slot, kMatchBufferSize - used, e->path, e->name)) break;
      if (matcher->findMatch(slot)) used += U32(strlen(slot)) + 1;
   }
   return S32(matcher->numMatches());
}

// ---- writing ----

const char* ResourceManager::getWriteRefusal(const char* path)
{
   // Returns null when path may be written, otherwise a short reason for messages. Checks on the
   // text alone come first (empty, folder-like, absolute or ':' outside the user's data folder),
   // then checks against the file system (links followed, existing folder).
   if (!path || !path[0]) return "an empty name";
   // A name ending in a separator names a folder, never a file.
   const char last = path[strlen(path) - 1];
   if (last == '/' || last == '\\') return "a folder name, not a file name";

   // Normalised form: "/" separators, no empty or "." components. ".."
   // components stay: where they lead is decided below with the links
   // followed, as the system will open the name.
   Vector<char> normal;
   // For example, "saves//./game.txt" becomes "saves/game.txt", and "\\tmp\\x" becomes "/tmp/x".
   const bool absolute = path[0] == '/' || path[0] == '\\';
   if (absolute) normal.push_back('/');
   const char* p = path;
   while (*p)
   {
      while (*p == '/' || *p == '\\')
         p++;
      const char* start = p;
      while (*p && *p != '/' && *p != '\\')
         p++;
      const size_t length = size_t(p - start);
      if (length == 0 || (length == 1 && start[0] == '.')) continue;
      if (!normal.empty() && normal.last() != '/') normal.push_back('/');
      for (const char* c = start; c < p; c++)
         normal.push_back(*c);
   }
   normal.push_back(0);
   const char* text = normal.address();
   // A path made only of separators and "." components names no file.
   if (!text[0] || (text[0] == '/' && !text[1])) return "a folder name, not a file name";

   // Anything under the user's data folder may be written.
   const char* userData = Platform::getUserDataDirectory();
   size_t userLength = userData ? strlen(userData) : 0;
   while (userLength && userData[userLength - 1] == '/')
      userLength--;
   // The prefix must end at a '/' and be followed by more text. With userData "/d/u", "/d/u2/x" is
   // not covered, and neither is "/d/u/" itself.
   const bool underUserData = userLength && strncmp(text, userData, userLength) == 0 &&
                              text[userLength] == '/' && text[userLength + 1];
   if (!underUserData && text[0] == '/') return "an absolute path outside the user's data folder";
   if (!underUserData && strchr(text, ':')) return "a drive letter or ':' in the name";

   // A symbolic link or a ".." inside the tree may lead out of it: the
   // target must still lie below its root once both are followed.
   char root[kMaxPath];
   char target[kMaxPath];
   // Relative names are checked against the current directory. Both root and target are resolved,
   // so a link or ".." on either side is followed the same way.
   if (!Platform::resolveLinks(underUserData ? userData : Platform::getCurrentDirectory(), root, sizeof(root)) ||
       !Platform::resolveLinks(text, target, sizeof(target)))
      return "a path that cannot be followed";
   size_t rootLength = strlen(root);
   while (rootLength && root[rootLength - 1] == '/')
      rootLength--;
   // The resolved target must be the root, then '/', then more text. With root "/g", "/g/saves/a"
   // passes, while "/g" and "/gx/a" do not.
   if (strncmp(target, root, rootLength) != 0 || target[rootLength] != '/' || !target[rootLength + 1])
   {
      if (strncmp(target, root, rootLength) == 0 && !target[rootLength])
         return underUserData ? "the user's data folder itself" : "the game folder itself";
      return underUserData ? "outside the user's data folder ('..' or a link leads out)"
                           : "outside the game folder ('..' or a link leads out)";
   }
   // Writing is refused when the name is an existing folder.
   if (Platform::isDirectory(text)) return "an existing folder";
   return nullptr;
}

bool ResourceManager::isValidWriteFileName(const char* path)
{
   return getWriteRefusal(path) == nullptr;
}

bool ResourceManager::checkWriteFileName(const char* operation, const char* path)
{
   const char* refusal = getWriteRefusal(path);
   if (!refusal) return true;
   // The message is logged and false returned; a null path is printed as empty.
   Con::errorf("%s - cannot write '%s': not a writable path (%s).", operation, path ? path : "", refusal);
   return false;
}

bool ResourceManager::openFileForWrite(FileStream& stream, const char* path, U32 accessMode)
{
   if (!isValidWriteFileName(path)) return false;
   // Missing folders are created before the open, and the file is then recorded so find returns it
   // without a rescan.
   if (!Platform::createPath(path)) return false;
   if (!stream.open(path, FileStream::AccessMode(accessMode))) return false;
   recordWrittenFile(path);
   return true;
}

bool ResourceManager::openFileForReplace(SafeFileStream& stream, const char* path)
{
   if (!isValidWriteFileName(path)) return false;
   if (!Platform::createPath(path)) return false;
   // The checks and recording are the same as in openFileForWrite, but the file is opened through
   // the stream's replacing open.
   if (!stream.openReplacing(path)) return false;
   recordWrittenFile(path);
   return true;
}

void ResourceManager::recordWrittenFile(const char* path)
{
   // Recorded under the name the file is found by: "saves/../a.txt" is
   // "a.txt". The write check has already kept ".." inside the tree.
   std::string normal = path[0] == '/' ? "/" : "";
   // Separators become '/', and empty and "." parts are dropped. A ".." part removes the last
   // component: "a/./b/../c.txt" becomes "a/c.txt".
   for (const char* p = path; *p;)
   {
      while (*p == '/' || *p == '\\')
         p++;
      const char* start = p;
      while (*p && *p != '/' && *p != '\\')
         p++;
      const std::string part(start, size_t(p - start));
      if (part.empty() || part == ".") continue;
      if (part == "..")
      {
         const size_t slash = normal.find_last_of('/');
         // With no '/' the text becomes empty, and a '/' at index 0 keeps the root, so "/x/.."
         // gives "/".
         normal.resize(slash == std::string::npos ? 0 : (slash == 0 ? 1 : slash));
         continue;
      }
      if (!normal.empty() && normal.back() != '/') normal += '/';
      normal += part;
   }
   InternedString dir, name;
   splitPath(normal.c_str(), &dir, &name);
   ResourceObject* entry = createResource(dir, name);
   entry->flags = ResourceObject::File;
   entry->fileOffset = 0;
   entry->fileSize = entry->compressedFileSize = 0;
   // The entry goes first in its bucket, so the new file is found ahead of a volume member of the
   // same name.
   moveToFront(entry);
}

// ---- missing files ----

void ResourceManager::setMissingFileLogging(bool on)
{
   mLoggingMissingFiles = on;
   // Turning logging off also frees every recorded path; turning it on keeps what is already
   // there.
   if (!on)
   {
      for (char* path : mMissingFileList)
         delete[] path;
      mMissingFileList.clear();
   }
}

bool ResourceManager::getMissingFileList(Vector<char*>& list)
{
   // The recorded paths move into list. A path already in list by text is freed instead, and
   // list's holder owns the rest. Returns false when nothing was recorded.
   if (mMissingFileList.empty()) return false;
   for (char* path : mMissingFileList)
   {
      bool known = false;
      for (char* held : list)
         if (strcmp(held, path) == 0)
         {
            known = true;
            break;
         }
      if (known)
         delete[] path;
      else
         list.push_back(path);
   }
   mMissingFileList.clear();
   return true;
}

// ---- console ----

ConsoleFunction(addResPath, void, 2, 3, "(path, [ignoreZips=false]) Add a path to the resource manager")
{
   // The second argument is accepted and has no effect: volumes are always mounted.
   if (gResourceManager) gResourceManager->addPath(argv[1]);
}

ConsoleFunction(
    removeResPath, void, 2, 2,
    "(pathExpression) Remove a path from the resource manager. Path is an expression as in findFirstFile()")
{
   // Entries with a loaded instance are kept, as in removePath.
   if (gResourceManager) gResourceManager->removePath(argv[1]);
}

ConsoleFunction(
    setModPaths, void, 2, 2,
    "(string paths)Set the mod paths the resource manager is using. These are semicolon delimited.")
{
   // The mod paths are fixed: the list is accepted and nothing is stored.
}

ConsoleFunction(getModPaths, const char*, 1, 1, "Return the mod paths the resource manager is using.")
{
   return ResourceManager::getModPaths();
}

ConsoleFunction(purgeResources, void, 1, 1, "Purge resources from the resource manager.")
{
   if (gResourceManager) gResourceManager->purge();
}

ConsoleFunction(addResource, void, 2, 2,
                "(string path)Adds the file at path to the resources the program finds (a zip volume is "
                "mounted); nothing when no such file exists.")
{
   if (gResourceManager) gResourceManager->addResource(argv[1]);
}

ConsoleFunction(deleteResource, void, 2, 2,
                "(string path)Forgets the resource at path and frees what was loaded from it; a resource in "
                "use is kept, with a warning. The file itself stays.")
{
   if (gResourceManager) gResourceManager->deleteResource(argv[1]);
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc("$Pref::ResourceManager::excludedDirectories",
                   "Folder names, separated by \";\", that the resource manager never searches for files; "
                   "\".svn;CVS\" by default.");
