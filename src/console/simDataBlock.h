#ifndef CONSOLE_SIMDATABLOCK_H
#define CONSOLE_SIMDATABLOCK_H

// Data blocks: shared description objects declared by the server and
// recreated on clients under the same ids (3..1026). Every registered block
// in that range lives in DataBlockGroup, in registration order; the
// modified key orders their transmission.

#include "console/simSet.h"

class BitStream;

class SimDataBlock : public SimObject
{
   typedef SimObject Parent;

public:
   enum
   {
      PreloadErrorBufferSize = 256,
   };

   SimDataBlock();
   ~SimDataBlock() override;

   DeclareConsoleClass(SimDataBlock);

   bool onAdd() override;
   void onRemove() override;
   void onStaticModified(const char* slotName) override;

   // Subclasses write their fields for clients and read them back in the
   // same order.
   virtual void packData(BitStream* stream);
   virtual void unpackData(BitStream* stream);
   // Loads resources; a refusal leaves a message in errorBuffer
   // (PreloadErrorBufferSize bytes).
   virtual bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]);

   // Gives a block about to be registered an id of the data block range;
   // false (and an error) when the range is used up.
   bool assignId();

   U32 getModifiedKey() const { return mModifiedKey; }

   // Counters behind assignId and the modified keys.
   static SimObjectId getNextObjectId();
   static U32 getNextModifiedKey();
   // Ids restart at 3 and keys at 0 (deleteDataBlocks).
   static void resetCounters();
   // The shutdown, once every user is gone, drops the holds of the deleted
   // blocks still in memory so that they are all freed.
   static void releaseRemovedBlockHolds();

   // A block deleted while objects still use it keeps its id until it is
   // freed: no new block takes the id, clients that ghost those objects are
   // sent it, and an id that reaches a ghost finds it.

   // The registered block under id or, failing that, a deleted block still
   // in use under it; null when neither.
   static SimDataBlock* findById(SimObjectId id);
   // A deleted block still in use under id; null when none.
   static SimDataBlock* findDeletedById(SimObjectId id);
   // Deleted blocks not yet freed.
   static U32 getDeletedInUseCount();
   // The blocks a transfer sends, in order of registration: DataBlockGroup's
   // members and the deleted blocks still in use.
   static U32 getSentCount();
   // Null past the end.
   static SimDataBlock* getSent(U32 index);
   // object, a deleted object still held, has lost a hold: when it is a
   // block, the deleted blocks that only other deleted blocks hold (rings
   // with no live user) are freed.
   static void collectUnusedRings(SimObject* object);

   // The line of a data-block field given word, which found no block of
   // className: the script's file and line, what the word found, if anything.
   static void reportNotOfClass(const char* word, const char* className);

protected:
   U32 mModifiedKey;

private:
   static void collectUnusedRingsOnce();

   // Order of registration, never reset (ids and keys start again).
   U64 mSerial = 0;
   bool mInDeletedList = false;
   // Scratch of collectUnusedRingsOnce.
   U32 mHoldsFromDeleted = 0;
   bool mReached = false;
};

class SimDataBlockGroup : public SimGroup
{
   typedef SimGroup Parent;

public:
   DeclareConsoleClass(SimDataBlockGroup);
};

#endif
