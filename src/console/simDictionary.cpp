/*
 * Keeps two intrusive hash tables of SimObjects, one keyed by interned name and one by id. Entries
 * are chained through link fields inside SimObject, so adding an object allocates nothing for it.
 * The name table hashes the interned pointer and doubles (plus one) when its count exceeds its
 * bucket count. The id table has a fixed size and masks the id. Each table takes its own mutex on
 * every operation. Each insertion, removal and destructor bumps the shared generation counter
 * smGeneration. Objects of the same name chain newest first, so find answers the most recently
 * inserted one.
 */
#include "console/simDictionary.h"

#include <cstdint>

#include "console/simObject.h"
#include "core/tVector.h"
#include "platform/platformAssert.h"
#include "platform/platformMemory.h"
#include "platform/platformMutex.h"

namespace
{
   class DictionaryLock
   {
   public:
      // RAII lock: the mutex is released on every return path out of the locked scope.
      explicit DictionaryLock(void* mutex) : mMutex(mutex) { Mutex::lock(mMutex, true); }
      ~DictionaryLock() { Mutex::unlock(mMutex); }
      DictionaryLock(const DictionaryLock&) = delete;
      DictionaryLock& operator=(const DictionaryLock&) = delete;

   private:
      void* mMutex;
   };

   SimObject** allocBuckets(U32 count)
   {
      SimObject** buckets = static_cast<SimObject**>(Platform::memoryAlloc(sizeof(SimObject*) * count));
      // Allocation failure stops in AssertISV; all buckets start empty.
      AssertISV(buckets, "SimNameDictionary - out of memory");
      for (U32 i = 0; i < count; i++)
         buckets[i] = nullptr;
      return buckets;
   }
}

std::atomic<U64> SimNameDictionary::smGeneration(1);

// link is a pointer to member that selects which SimObject field this dictionary chains through.
// With createBuckets false, allocation waits until the first insert.
SimNameDictionary::SimNameDictionary(SimObject* SimObject::*link, bool createBuckets)
   : mLink(link), mBuckets(nullptr), mBucketCount(0), mCount(0), mMutex(Mutex::create())
{
   AssertISV(mMutex, "SimNameDictionary - cannot create its mutex");
   if (createBuckets)
   {
      mBucketCount = InitialBucketCount;
      mBuckets = allocBuckets(mBucketCount);
   }
}

SimNameDictionary::~SimNameDictionary()
{
   // Bumps the generation before the buckets are freed.
   bumpGeneration();
   Platform::memoryFree(mBuckets);
   Mutex::destroy(mMutex);
}

U32 SimNameDictionary::bucketOf(InternedString name) const
{
   // The interned pointer is the hash, with its two low bits dropped. Example: address 4096 gives
   // 1024, which is bucket 2 with 7 buckets.
   return U32((uintptr_t(name) >> 2) % mBucketCount);
}

void SimNameDictionary::insert(SimObject* object)
{
   // Unnamed objects are never stored.
   if (!object || !object->getName())
      return;
   DictionaryLock lock(mMutex);
   if (!mBuckets)
   {
      mBucketCount = InitialBucketCount;
      mBuckets = allocBuckets(mBucketCount);
   }
   insertLocked(object);
   bumpGeneration();
   mCount++;
   // Grows once the count exceeds the bucket count; n buckets become 2n + 1.
   if (mCount > mBucketCount)
      grow();
}

void SimNameDictionary::insertLocked(SimObject* object)
{
   SimObject** head = &mBuckets[bucketOf(object->getName())];
   // New entries go to the chain head, so a name's newest object comes first.
   object->*mLink = *head;
   *head = object;
}

void SimNameDictionary::grow()
{
   // Each chain lists a name's objects newest first; re-inserting them
   // oldest first keeps that order.
   Vector<SimObject*> objects;
   objects.reserve(mCount);
   for (U32 i = 0; i < mBucketCount; i++)
      for (SimObject* walk = mBuckets[i]; walk; walk = walk->*mLink)
         objects.push_back(walk);
   Platform::memoryFree(mBuckets);
   mBucketCount = mBucketCount * 2 + 1;
   mBuckets = allocBuckets(mBucketCount);
   // The gather visits each chain head first, so walking it backwards re-inserts the oldest first
   // and the newest ends at the head again.
   for (U32 i = objects.size(); i-- > 0;)
      insertLocked(objects[i]);
}

void SimNameDictionary::remove(SimObject* object)
{
   if (!object || !object->getName())
      return;
   DictionaryLock lock(mMutex);
   // With no buckets yet, nothing was ever inserted.
   if (!mBuckets)
      return;
   for (SimObject** walk = &mBuckets[bucketOf(object->getName())]; *walk; walk = &((*walk)->*mLink))
   {
      if (*walk == object)
      {
         *walk = object->*mLink;
         // Marks the removed object with notInDictionary instead of null.
         object->*mLink = SimObject::notInDictionary();
         bumpGeneration();
         mCount--;
         return;
      }
   }
}

SimObject* SimNameDictionary::find(InternedString name)
{
   if (!name)
      return nullptr;
   DictionaryLock lock(mMutex);
   if (!mBuckets)
      return nullptr;
   for (SimObject* walk = mBuckets[bucketOf(name)]; walk; walk = walk->*mLink)
      if (walk->getName() == name)
         return walk;
   return nullptr;
}

SimIdDictionary::SimIdDictionary() : mMutex(Mutex::create())
{
   AssertISV(mMutex, "SimIdDictionary - cannot create its mutex");
   for (U32 i = 0; i < TableSize; i++)
      mTable[i] = nullptr;
}

SimIdDictionary::~SimIdDictionary()
{
   SimNameDictionary::bumpGeneration();
   Mutex::destroy(mMutex);
}

void SimIdDictionary::insert(SimObject* object)
{
   DictionaryLock lock(mMutex);
   // Ids that share their masked low bits share a chain; the newest insert goes to the head.
   SimObject** head = &mTable[object->getId() & TableMask];
   object->mIdLink = *head;
   *head = object;
   SimNameDictionary::bumpGeneration();
}

void SimIdDictionary::remove(SimObject* object)
{
   DictionaryLock lock(mMutex);
   for (SimObject** walk = &mTable[object->getId() & TableMask]; *walk; walk = &(*walk)->mIdLink)
   {
      if (*walk == object)
      {
         *walk = object->mIdLink;
         // Unlike the name dictionary, a removed object's id link is reset to null.
         object->mIdLink = nullptr;
         SimNameDictionary::bumpGeneration();
         return;
      }
   }
}

void SimIdDictionary::collect(Vector<SimObject*>& list)
{
   DictionaryLock lock(mMutex);
   // Appends to list without clearing it, in bucket order rather than id order.
   for (U32 i = 0; i < TableSize; i++)
      for (SimObject* walk = mTable[i]; walk; walk = walk->mIdLink)
         list.push_back(walk);
}

SimObject* SimIdDictionary::find(SimObjectId id)
{
   DictionaryLock lock(mMutex);
   for (SimObject* walk = mTable[id & TableMask]; walk; walk = walk->mIdLink)
      if (walk->getId() == id)
         return walk;
   return nullptr;
}
