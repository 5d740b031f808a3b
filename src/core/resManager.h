#ifndef CORE_RESMANAGER_H
#define CORE_RESMANAGER_H

// The one place through which data files are found and opened. The manager
// keeps a dictionary of every known file, loose on disk or inside a zip
// volume, opens read streams on them, and turns files into loaded,
// reference-counted ResourceInstances through a create function registered
// per file extension. A loaded resource stays in memory after its last holder
// lets go, on the purge list, until purge() frees it.
//
// Lookups split a path at its last '/' into directory and name and intern
// both ignoring case, so names ignore case and compare by pointer. Among
// entries with the same directory and name the first found is: a loose file,
// then members of volumes mounted later before those mounted earlier, then
// instances added in memory.
//
// Main thread only.

#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platform.h"
#include "platform/types.h"

class Stream;
class FileStream;
class SafeFileStream;
class FindMatch;
class ResourceObject;
class ResourceManager;

// Base of every loaded resource. Holders use it and never delete it.
class ResourceInstance
{
public:
   ResourceObject* mSourceResource = nullptr; // set when created

   ResourceInstance() = default;
   virtual ~ResourceInstance() {}
   ResourceInstance(const ResourceInstance&) = delete;
   ResourceInstance& operator=(const ResourceInstance&) = delete;
};

// Makes a resource from a read stream; null when the data is not usable.
typedef ResourceInstance* (*RESOURCE_CREATE_FN)(Stream& stream);

// One dictionary entry: a known file, volume member or added instance.
class ResourceObject
{
   friend class ResourceManager;

   // Purge list (only while loaded and not locked).
   ResourceObject* prev = nullptr;
   ResourceObject* next = nullptr;
   // Same dictionary bucket.
   ResourceObject* nextEntry = nullptr;
   // The manager's list of all entries, newest first.
   ResourceObject* nextResource = nullptr;
   ResourceObject* prevResource = nullptr;

   void unlink();
   void linkAfter(ResourceObject* head);

public:
   enum Flags
   {
      VolumeBlock = BIT(0), // member of a zip volume
      File = BIT(1),        // loose file on disk
      Added = BIT(2)        // instance added in memory, no file behind it
   };

   S32 flags = Added;
   InternedString path = nullptr; // directory; null for files at the top
   InternedString name = nullptr;
   // For a member: directory and name of its volume; for a volume: its own.
   InternedString zipPath = nullptr;
   InternedString zipName = nullptr;
   U32 fileOffset = 0; // of a member's local header in its volume
   U32 fileSize = 0;   // uncompressed for a member
   U32 compressedFileSize = 0;
   ResourceInstance* mInstance = nullptr;
   S32 lockCount = 0;
   U32 crc = 0xFFFFFFFFu; // of the contents when computed at load

   // Loads the instance through the create function of the name's
   // extension; the caller stores it. Null on any failure.
   ResourceInstance* construct(bool computeCRC);
   void destruct();

   bool isLocked() const { return lockCount > 0; }
   bool isLoaded() const { return mInstance != nullptr; }
};

// Holds one lock on an entry; the lock goes when the handle is reassigned,
// unlocked or destroyed.
class ResourceHandle
{
public:
   ResourceHandle() = default;
   // Takes over the lock that ResourceManager::load returned.
   ResourceHandle(ResourceObject* lockedEntry) : mObject(lockedEntry) {}
   ResourceHandle(const ResourceHandle& other);
   ~ResourceHandle() { unlock(); }

   ResourceHandle& operator=(const ResourceHandle& other);
   // Takes over a lock that ResourceManager::load returned.
   ResourceHandle& operator=(ResourceObject* lockedEntry);

   void unlock();

   ResourceObject* getObject() const { return mObject; }
   ResourceInstance* getInstance() const { return mObject ? mObject->mInstance : nullptr; }
   bool isNull() const { return getInstance() == nullptr; }
   explicit operator bool() const { return !isNull(); }
   const char* getFileName() const { return mObject ? mObject->name : nullptr; }
   const char* getFilePath() const { return mObject ? mObject->path : nullptr; }
   U32 getCRC() const { return mObject ? mObject->crc : 0xFFFFFFFFu; }

protected:
   ResourceObject* mObject = nullptr;
};

// A handle typed by the resource class.
template <class T> class Resource : public ResourceHandle
{
public:
   Resource() = default;
   Resource(ResourceObject* lockedEntry) : ResourceHandle(lockedEntry) {}
   Resource& operator=(ResourceObject* lockedEntry)
   {
      ResourceHandle::operator=(lockedEntry);
      return *this;
   }

   T* operator->() const { return static_cast<T*>(getInstance()); }
   T& operator*() const { return *static_cast<T*>(getInstance()); }
   operator T*() const { return static_cast<T*>(getInstance()); }
};

class ResourceManager
{
public:
   static const S32 InitialBucketCount = 1023;

   // The one global instance (gResourceManager) between create and destroy.
   static void create();
   static void destroy();
   // Binds $Pref::ResourceManager::excludedDirectories; run after Con::init.
   static void consoleInit();

   ResourceManager();
   ~ResourceManager();
   ResourceManager(const ResourceManager&) = delete;
   ResourceManager& operator=(const ResourceManager&) = delete;

   // The text from its last '.' on names the extension; the newest
   // registration of an extension wins.
   void registerExtension(const char* extension, RESOURCE_CREATE_FN createFunction);

   // Scans path recursively (excluded folders skipped); files not known yet
   // are recorded, ".zip", ".dat" and ".pkg" files are mounted as volumes.
   void addPath(const char* path);
   // Forgets every unloaded entry whose directory/name matches the pattern.
   void removePath(const char* pattern);

   ResourceObject* find(const char* path);
   // A locked entry with its instance, or null. computeCRC reloads an
   // unlocked, loaded entry so its CRC is computed.
   ResourceObject* load(const char* path, bool computeCRC = false);
   void lock(ResourceObject* entry);
   void unlock(ResourceObject* entry);
   // A new instance owned by the caller (not cached, not locked).
   ResourceInstance* loadInstance(const char* path, bool computeCRC = false);
   // The file a create function reads now ("folder/name", "" outside
   // one), so that its messages can say which file failed.
   const char* getConstructingPath() const { return mConstructingPath; }
   // Gives the manager an instance made in memory; false when the path
   // already has a loaded instance.
   bool add(const char* path, ResourceInstance* instance);
   // Frees the instances of every unlocked entry.
   void purge();

   // Records one file (and mounts it when it is a volume); nothing when the
   // path names no file.
   void addResource(const char* path);
   // Frees the entry and its instance; refused (with a warning) while locked.
   bool deleteResource(const char* path);

   Stream* openStream(const char* path);
   Stream* openStream(ResourceObject* entry) { return loadStream(entry); }
   Stream* loadStream(ResourceObject* entry);
   void closeStream(Stream* stream);

   U32 getSize(const char* path);
   const char* getPathOf(const char* path);
   // CRC of the whole file (from 0xFFFFFFFF). False when the path is not a
   // file or member, is locked, or delivers fewer than its size in bytes.
   bool getCRC(const char* path, U32& crc, U32 initialValue = 0xFFFFFFFFu);
   bool getFileTimes(const char* path, Platform::FileTime* createTime, Platform::FileTime* modifyTime);

   // The next entry after previous (the first when null) whose
   // directory/name matches the pattern ignoring case; *fullPath points into
   // a buffer that the next call overwrites.
   ResourceObject* findMatch(const char* pattern, const char** fullPath, ResourceObject* previous = nullptr);
   // Offers every entry's directory/name to the matcher; its match count.
   S32 findMatches(FindMatch* matcher);

   // Refuses names isValidWriteFileName refuses and names without '/';
   // creates the folders, opens the stream and records the file.
   bool openFileForWrite(FileStream& stream, const char* path, U32 accessMode = 1);
   // The same checks, for replacing the whole file (refused when this process
   // could not open it for writing): commit() renames a new file over it.
   bool openFileForReplace(SafeFileStream& stream, const char* path);
   // Relative file names that stay inside the current folder once ".." and
   // links are followed, and names under the user's data folder, may be
   // written; nothing else. A folder (or a name ending in a separator) is
   // not a file name.
   static bool isValidWriteFileName(const char* path);
   // Why isValidWriteFileName refuses path (an empty name, a folder name,
   // an absolute path, a drive letter, a path leading out of the tree, an
   // existing folder); null when it accepts it.
   static const char* getWriteRefusal(const char* path);
   // isValidWriteFileName for a write a script asked for: a refused path
   // prints "<operation> - cannot write '<path>': not a writable path
   // (<reason>).".
   static bool checkWriteFileName(const char* operation, const char* path);
   // A name that stays inside the resource tree: not empty, not absolute, no drive
   // letter and no ".." segment. Names that come from a peer go through this.
   static bool isSafeFileName(const char* filename);
   // File names a server sends to its clients, checked on the server with
   // the clients' rule so that no client has to refuse them. On the first
   // unsafe name: false, "<owner>: unsafe file name '<name>'" in the error
   // buffer. Null and empty names pass.
   static bool checkSentFileNames(const char* owner, const char* const* names, U32 count, char* errorBuffer,
                                  U32 errorSize);
   // A file name field an added server object sends its clients, set or
   // changed: taken (good becomes it) when empty or a safe path that loads
   // passes (when given); otherwise put back to good with the console line
   // "<owner> - cannot send the file name '<name>'; keeping '<good>'.". True
   // when taken.
   static bool keepSentFileName(const char* owner, InternedString& name, InternedString& good,
                                bool (*loads)(const char*) = nullptr);

   void setFileNameEcho(bool on) { mEchoFileNames = on; }
   // Off frees the list.
   void setMissingFileLogging(bool on);
   // Moves the recorded paths the list does not hold yet into it (heap
   // copies, free with delete[]); false when nothing was recorded.
   bool getMissingFileList(Vector<char*>& list);

   // The mod folders, separated by ';'. The list is fixed.
   static const char* getModPaths() { return "common;main;creator"; }

   // Preference text: folder names skipped by scans, separated by ';'.
   static const char* getExcludedDirectories() { return smExcludedDirectories; }
   static void setExcludedDirectories(const char* names);

   S32 getEntryCount() const { return mNumEntries; }
   // Create function for a file name's extension (ignoring case), or null.
   RESOURCE_CREATE_FN getCreateFunction(const char* name) const;

private:
   struct RegisteredExtension
   {
      InternedString extension;
      RESOURCE_CREATE_FN createFunction;
   };

   static void fillExcludedDirectories();
   // A file just opened for writing is found on disk, before any volume
   // member of the same name.
   void recordWrittenFile(const char* path);
   void splitPath(const char* path, InternedString* dir, InternedString* name) const;
   U32 bucketOf(InternedString dir, InternedString name) const;
   ResourceObject* lookup(InternedString dir, InternedString name) const;
   ResourceObject* lookupMember(InternedString dir, InternedString name, InternedString zipDir,
                                InternedString zipName) const;
   void insert(ResourceObject* entry);
   void remove(ResourceObject* entry);
   void orderedInsert(ResourceObject* entry, S32 mask);
   void moveToFront(ResourceObject* entry);
   void rehash(S32 bucketCount);
   ResourceObject* createResource(InternedString dir, InternedString name);
   ResourceObject* createMemberResource(InternedString dir, InternedString name, InternedString zipDir,
                                        InternedString zipName);
   void freeResource(ResourceObject* entry);
   bool scanZip(ResourceObject* volume);

   ResourceObject mPurgeHead;    // sentinel of the purge list
   ResourceObject mResourceHead; // sentinel of the list of all entries
   ResourceObject** mBuckets;
   S32 mNumBuckets;
   S32 mNumEntries;
   bool mEchoFileNames;
   bool mLoggingMissingFiles;
   char mConstructingPath[1024];
   friend class ResourceObject; // sets mConstructingPath around a create function
   Vector<char*> mMissingFileList;
   Vector<RegisteredExtension> mExtensions; // newest first

   static const char* smExcludedDirectories;
};

extern ResourceManager* gResourceManager;

#endif
