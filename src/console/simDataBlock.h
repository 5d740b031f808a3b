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
   // Blocks that are unregistered but still held can hold each other in a
   // ring that no user ends: the shutdown, once every user is gone, drops
   // their holds so that they are freed.
   static void releaseRemovedBlockHolds();

protected:
   U32 mModifiedKey;
};

class SimDataBlockGroup : public SimGroup
{
   typedef SimGroup Parent;

public:
   DeclareConsoleClass(SimDataBlockGroup);
};

#endif
