#ifndef SIM_CONNECTIONSTRINGTABLE_H
#define SIM_CONNECTIONSTRINGTABLE_H

// Per-connection map of tagged-string ids to 32 slots. A slot is reused
// least recently used first; the peer learns each assignment through a
// NetStringEvent, and only once it confirmed it may the slot number stand in
// for the text.

#include "platform/types.h"
#include "sim/netEvent.h"

class NetConnection;

class ConnectionStringTable
{
public:
   enum Constants
   {
      EntryCount = 32,
      EntryBitSize = 5,
   };

   explicit ConnectionStringTable(NetConnection* owner);
   // Releases the slot ids and the remote ids.
   ~ConnectionStringTable();

   // The slot for the id, assigning (and announcing) one when none holds it;
   // *onOtherSide tells whether the peer confirmed that slot.
   U32 checkString(U32 id, bool* onOtherSide = nullptr);
   // 0 when no slot holds the id.
   U32 findIndex(U32 id) const;
   // The peer's slot announcement: remote slot now means this id.
   void mapString(U32 slot, U32 id);
   U32 lookupRemote(U32 slot) const { return slot < EntryCount ? mRemoteTable[slot] : 0; }
   // The peer received the announcement of id in slot.
   void confirm(U32 slot, U32 id);
   U32 getSlotId(U32 slot) const { return slot < EntryCount ? mEntries[slot].id : 0; }

   // The remote table, for demo files.
   void writeDemoStartBlock(BitStream* stream);
   void readDemoStartBlock(BitStream* stream);

private:
   struct Entry
   {
      U32 id;
      U32 index;
      Entry* nextHash;
      Entry* nextLink; // LRU list, least recently used first
      Entry* prevLink;
      bool receiveConfirmed;
   };

   void unlinkLRU(Entry* entry);
   void pushMostRecent(Entry* entry);
   void removeFromChain(Entry* entry);

   Entry mEntries[EntryCount];
   Entry* mBuckets[EntryCount];
   Entry mLRUHead; // sentinel: nextLink is the least recently used slot
   U32 mRemoteTable[EntryCount];
   NetConnection* mOwner;
};

// Announces that a sending slot now holds a string.
class NetStringEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   NetStringEvent(U32 slot = 0, U32 id = 0);
   ~NetStringEvent() override;

   DeclareConsoleClass(NetStringEvent);

   void write(NetConnection* connection, BitStream* stream) override { pack(connection, stream); }
   void pack(NetConnection* connection, BitStream* stream) override;
   void unpack(NetConnection* connection, BitStream* stream) override;
   void process(NetConnection* connection) override;
   void notifyDelivered(NetConnection* connection, bool delivered) override;

private:
   U32 mSlot;
   U32 mId; // holds one reference
};

#endif
