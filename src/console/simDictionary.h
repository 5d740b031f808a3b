#ifndef CONSOLE_SIMDICTIONARY_H
#define CONSOLE_SIMDICTIONARY_H

// The id dictionary and the name dictionaries of the object model. Both
// chain objects through link fields of the objects themselves and lock
// their own mutex for each operation.

#include <atomic>

#include "console/simBase.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/types.h"

class SimObject;

// Objects by interned name. Used once globally (chained through
// managerNameLink) and once per group (groupNameLink). Insertion is at the
// chain head, so a lookup finds the most recently inserted object of a name.
class SimNameDictionary
{
public:
   enum
   {
      InitialBucketCount = 29,
   };

   // link: the object member that chains this dictionary. With create
   // false the buckets appear at the first insertion.
   SimNameDictionary(SimObject* SimObject::*link, bool createBuckets);
   ~SimNameDictionary();
   SimNameDictionary(const SimNameDictionary&) = delete;
   SimNameDictionary& operator=(const SimNameDictionary&) = delete;

   // Named objects only; unnamed ones are ignored.
   void insert(SimObject* object);
   // Nothing when the object is not in its chain.
   void remove(SimObject* object);
   SimObject* find(InternedString name);

   U32 getBucketCount() const { return mBucketCount; }
   U32 getCount() const { return mCount; }

   // Rises with every insertion into or removal from any name or id
   // dictionary; a cached look-up is valid while it is unchanged.
   static U64 getGeneration() { return smGeneration.load(std::memory_order_acquire); }
   static void bumpGeneration() { smGeneration.fetch_add(1, std::memory_order_acq_rel); }

private:
   static std::atomic<U64> smGeneration;

   U32 bucketOf(InternedString name) const;
   void insertLocked(SimObject* object);
   void grow();

   SimObject* SimObject::*mLink;
   SimObject** mBuckets;
   U32 mBucketCount;
   U32 mCount;
   void* mMutex;
};

// Objects by id: 4,096 buckets indexed by id & 0xFFF, chained through idLink.
class SimIdDictionary
{
public:
   enum
   {
      TableSize = 4096,
      TableMask = TableSize - 1,
   };

   SimIdDictionary();
   ~SimIdDictionary();
   SimIdDictionary(const SimIdDictionary&) = delete;
   SimIdDictionary& operator=(const SimIdDictionary&) = delete;

   void insert(SimObject* object);
   void remove(SimObject* object);
   SimObject* find(SimObjectId id);
   // Appends every object in the dictionary to list (in no set order).
   void collect(Vector<SimObject*>& list);

private:
   SimObject* mTable[TableSize];
   void* mMutex;
};

#endif
