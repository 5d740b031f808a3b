/*
 * Gives each connection EntryCount slots, each mapping a global net string id to a small slot
 * number, and evicts the least recently used slot when an unmapped id is asked for. checkString
 * assigns a slot and posts a NetStringEvent carrying the slot and its text. On the peer, process
 * stores the id in mRemoteTable through mapString. On the sender, delivery marks the slot as known
 * to the other side. Every stored id holds one gNetStringTable reference, which is released on
 * eviction, on replacement or on destruction.
 */
#include "sim/connectionStringTable.h"

#include "console/console.h"
#include "core/bitStream.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"
#include "console/consoleDoc.h"

namespace
{
void releaseId(U32 id)
{
   if (id && gNetStringTable) gNetStringTable->removeString(id);
}

void addRef(U32 id)
{
   if (id && gNetStringTable) gNetStringTable->incStringRef(id);
}
} // namespace

ConnectionStringTable::ConnectionStringTable(NetConnection* owner) : mOwner(owner)
{
   // mLRUHead is the sentinel of a circular list: nextLink is the least recent entry and prevLink
   // the most recent. Slots start in index order, so slot 0 is the first one evicted.
   mLRUHead.nextLink = mLRUHead.prevLink = &mLRUHead;
   for (U32 i = 0; i < EntryCount; i++)
   {
      Entry& entry = mEntries[i];
      entry.id = 0;
      entry.index = i;
      entry.nextHash = nullptr;
      entry.receiveConfirmed = false;
      pushMostRecent(&entry);
      mBuckets[i] = nullptr;
      mRemoteTable[i] = 0;
   }
}

ConnectionStringTable::~ConnectionStringTable()
{
   for (U32 i = 0; i < EntryCount; i++)
   {
      releaseId(mEntries[i].id);
      releaseId(mRemoteTable[i]);
   }
}

void ConnectionStringTable::unlinkLRU(Entry* entry)
{
   entry->prevLink->nextLink = entry->nextLink;
   entry->nextLink->prevLink = entry->prevLink;
}

void ConnectionStringTable::pushMostRecent(Entry* entry)
{
   entry->prevLink = mLRUHead.prevLink;
   entry->nextLink = &mLRUHead;
   mLRUHead.prevLink->nextLink = entry;
   mLRUHead.prevLink = entry;
}

void ConnectionStringTable::removeFromChain(Entry* entry)
{
   // Walking the link pointers lets a bucket head be unlinked without a special case.
   for (Entry** link = &mBuckets[entry->id & (EntryCount - 1)]; *link; link = &(*link)->nextHash)
      if (*link == entry)
      {
         *link = entry->nextHash;
         break;
      }
   entry->nextHash = nullptr;
}

U32 ConnectionStringTable::checkString(U32 id, bool* onOtherSide)
{
   for (Entry* entry = mBuckets[id & (EntryCount - 1)]; entry; entry = entry->nextHash)
      if (entry->id == id)
      {
         unlinkLRU(entry);
         pushMostRecent(entry);
         if (onOtherSide) *onOtherSide = entry->receiveConfirmed;
         return entry->index;
      }

   // On a miss the least recent slot is reused. The entry must leave its chain before id is
   // overwritten, because removeFromChain finds the bucket from the old id.
   Entry* entry = mLRUHead.nextLink;
   unlinkLRU(entry);
   pushMostRecent(entry);
   if (entry->id) removeFromChain(entry);
   releaseId(entry->id);
   entry->id = id;
   addRef(id);
   entry->receiveConfirmed = false;
   // Slots of id 0 stay out of the chains: 0 is "no string".
   if (id)
   {
      Entry*& head = mBuckets[id & (EntryCount - 1)];
      entry->nextHash = head;
      head = entry;
   }
   // Until confirm runs for this slot and id, callers are told that the peer may not know the text
   // yet.
   if (mOwner) mOwner->postNetEvent(new NetStringEvent(entry->index, id));
   if (onOtherSide) *onOtherSide = false;
   return entry->index;
}

// A read-only lookup that neither reorders the list nor assigns a slot.
U32 ConnectionStringTable::findIndex(U32 id) const
{
   for (const Entry* entry = mBuckets[id & (EntryCount - 1)]; entry; entry = entry->nextHash)
      if (entry->id == id) return entry->index;
   return 0;
}

void ConnectionStringTable::mapString(U32 slot, U32 id)
{
   if (slot >= EntryCount) return;
   // Adding the new reference before releasing the old one keeps the string alive when a slot is
   // mapped again to the id it already holds.
   addRef(id);
   releaseId(mRemoteTable[slot]);
   mRemoteTable[slot] = id;
}

void ConnectionStringTable::confirm(U32 slot, U32 id)
{
   // The id check ignores a late delivery for a slot that has since been reused for another
   // string.
   if (slot < EntryCount && mEntries[slot].id == id) mEntries[slot].receiveConfirmed = true;
}

void ConnectionStringTable::writeDemoStartBlock(BitStream* stream)
{
   for (U32 i = 0; i < EntryCount; i++)
   {
      const char* text = gNetStringTable ? gNetStringTable->lookupString(mRemoteTable[i]) : nullptr;
      if (stream->writeFlag(text != nullptr)) stream->writeString(text);
   }
}

void ConnectionStringTable::readDemoStartBlock(BitStream* stream)
{
   for (U32 i = 0; i < EntryCount; i++)
   {
      if (!stream->readFlag()) continue;
      char text[256];
      stream->readString(text);
      // Reading stops at the first bad string; a slot whose flag is clear keeps its current id.
      if (!stream->isValid() || !gNetStringTable) return;
      // addString's reference is the one the remote table keeps.
      releaseId(mRemoteTable[i]);
      mRemoteTable[i] = gNetStringTable->addString(text);
   }
}

// ---- NetStringEvent ----------------------------------------------------------------

ImplementNetworkClass(NetStringEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(NetStringEvent,
                "A network message that tells the other side which text a slot of the connection's string "
                "table now holds, so that later messages can send the slot number in place of the text.");

NetStringEvent::NetStringEvent(U32 slot, U32 id) : mSlot(slot), mId(id)
{
   // Ordered delivery makes the mapping arrive before later messages that use the slot number.
   // While the event is queued, it holds its own reference to the id.
   mGuaranteeType = GuaranteedOrdered;
   addRef(mId);
}

NetStringEvent::~NetStringEvent()
{
   releaseId(mId);
}

void NetStringEvent::pack(NetConnection*, BitStream* stream)
{
   stream->writeInt(S32(mSlot), ConnectionStringTable::EntryBitSize);
   const char* text = gNetStringTable ? gNetStringTable->lookupString(mId) : nullptr;
   stream->writeString(text ? text : "");
}

void NetStringEvent::unpack(NetConnection*, BitStream* stream)
{
   mSlot = U32(stream->readInt(ConnectionStringTable::EntryBitSize));
   char text[256];
   stream->readString(text);
   releaseId(mId);
   mId = 0;
   // The received text gets a local id whose reference belongs to the event; empty or unreadable
   // text leaves the id at 0.
   if (stream->isValid() && text[0] && gNetStringTable) mId = gNetStringTable->addString(text);
}

void NetStringEvent::process(NetConnection* connection)
{
   const char* text = gNetStringTable ? gNetStringTable->lookupString(mId) : nullptr;
   Con::printf("Mapping string: %s to index: %d", text ? text : "", S32(mSlot));
   // mapString takes its own reference, and the event's reference is released in its destructor.
   if (ConnectionStringTable* table = connection->getStringTable()) table->mapString(mSlot, mId);
}

void NetStringEvent::notifyDelivered(NetConnection* connection, bool delivered)
{
   // A dropped event leaves the slot unconfirmed.
   if (!delivered || connection->isRemoved()) return;
   if (ConnectionStringTable* table = connection->getStringTable()) table->confirm(mSlot, mId);
}
