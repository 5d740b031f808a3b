// The ghosting half of a connection: records of objects in scope on the
// sending side, the table of local ghosts on the receiving side, and the
// ghost section of each data packet.

#include <algorithm>
#include <cstdio>

#include "console/console.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "sim/netConnection.h"
#include "sim/netEvent.h"
#include "sim/netGhost.h"
#include "sim/netObject.h"
#include "sim/recordPool.h"
#include "console/consoleDoc.h"

namespace
{
enum
{
   // With MaxGhostCount a power of two, this mask picks one of MaxGhostCount lookup chains.
   LookupMask = NetConnection::MaxGhostCount - 1, // chains keyed by object id & 0xFFF
   // The fewest bits a ghost index is ever written with; ghostWritePacket sends only the count
   // above this.
   MinIdBits = 3,
};

// Fixed priority for records owing a kill; the descending write order sends them before any record
// with a lower computed priority.
const F32 KillPriority = 10000.0f;
} // namespace

// Set only while loadGhostAlwaysObjects registers an object, to firstPass, and lowered again right
// after.
bool NetConnection::sFilesMayBeDownloaded = false;

// ---- ref pool -------------------------------------------------------------------------

namespace
{
// Every packet makes one ref per ghost it updates.
RecordPool<GhostRef, &GhostRef::nextRef>& refPool()
{
   static RecordPool<GhostRef, &GhostRef::nextRef> instance;
   return instance;
}

GhostRef* allocRef()
{
   return refPool().alloc();
}

void freeRef(GhostRef* ref)
{
   refPool().free(ref);
}

// Stable, by rising priority, without the heap: sorted runs of RunLength by
// insertion, then merged pairwise through scratch (room for count records).
void sortByPriority(GhostInfo** array, S32 count, GhostInfo** scratch)
{
   const S32 RunLength = 32;
   for (S32 start = 0; start < count; start += RunLength)
   {
      const S32 end = getMin(start + RunLength, count);
      for (S32 i = start + 1; i < end; i++)
      {
         GhostInfo* info = array[i];
         S32 j = i;
         // The strict less-than leaves equal priorities in their original order, which keeps the
         // sort stable.
         for (; j > start && info->priority < array[j - 1]->priority; j--)
            array[j] = array[j - 1];
         array[j] = info;
      }
   }
   const auto lower = [](const GhostInfo* a, const GhostInfo* b) { return a->priority < b->priority; };
   GhostInfo** from = array;
   GhostInfo** to = scratch;
   // Each pass merges neighbouring runs of width into runs of twice that width, from one buffer
   // into the other. Example: 100 records form runs of 32, and passes of width 32 and 64 leave one
   // run of 100.
   for (S32 width = RunLength; width < count; width *= 2)
   {
      for (S32 low = 0; low < count; low += 2 * width)
      {
         const S32 middle = getMin(low + width, count);
         const S32 high = getMin(low + 2 * width, count);
         std::merge(from + low, from + middle, from + middle, from + high, to + low, lower);
      }
      std::swap(from, to);
   }
   // When the last pass wrote into scratch, the result is copied back so the sorted order ends up
   // in array.
   if (from != array) std::copy(from, from + count, array);
}
} // namespace

// ---- the partitioned ghost array ----------------------------------------------------

namespace
{
// Updates both records' arrayIndex along with the swap, keeping mGhostArray[r->arrayIndex] equal
// to r for every record r.
void swapPositions(GhostInfo** array, S32 a, S32 b)
{
   GhostInfo* first = array[a];
   array[a] = array[b];
   array[b] = first;
   array[a]->arrayIndex = a;
   array[b]->arrayIndex = b;
}
} // namespace

// mGhostArray is split in three: pending records with an update owed in [0,
// mGhostZeroUpdateIndex), idle records in use in [mGhostZeroUpdateIndex, mGhostFreeIndex), free
// records from mGhostFreeIndex on. An idle record becomes pending by swapping into the first idle
// slot, which then joins the pending part.
void NetConnection::ghostPushNonZero(GhostInfo* info)
{
   AssertFatal(info->arrayIndex >= mGhostZeroUpdateIndex && info->arrayIndex < mGhostFreeIndex,
               "ghostPushNonZero: record not idle");
   swapPositions(mGhostArray, info->arrayIndex, mGhostZeroUpdateIndex);
   mGhostZeroUpdateIndex++;
}

// The reverse move: the pending part shrinks and the record swaps into the slot it gave up.
void NetConnection::ghostPushToZero(GhostInfo* info)
{
   AssertFatal(info->arrayIndex < mGhostZeroUpdateIndex, "ghostPushToZero: record not pending");
   mGhostZeroUpdateIndex--;
   swapPositions(mGhostArray, info->arrayIndex, mGhostZeroUpdateIndex);
}

// The in-use part shrinks and an idle record swaps into its former last slot, becoming free.
void NetConnection::ghostPushZeroToFree(GhostInfo* info)
{
   AssertFatal(info->arrayIndex >= mGhostZeroUpdateIndex && info->arrayIndex < mGhostFreeIndex,
               "ghostPushZeroToFree: record not idle");
   mGhostFreeIndex--;
   swapPositions(mGhostArray, info->arrayIndex, mGhostFreeIndex);
}

// A free record swaps into the first free slot, which then joins the idle part.
void NetConnection::ghostPushFreeToZero(GhostInfo* info)
{
   AssertFatal(info->arrayIndex >= mGhostFreeIndex, "ghostPushFreeToZero: record not free");
   swapPositions(mGhostArray, info->arrayIndex, mGhostFreeIndex);
   mGhostFreeIndex++;
}

// ---- set-up ----------------------------------------------------------------------------

void NetConnection::setGhostFrom(bool ghostFrom)
{
   // Nothing to do when the ghost array already matches the request.
   if (ghostFrom == (mGhostArray != nullptr)) return;
   if (!ghostFrom)
   {
      // Records are cleared while the arrays they live in still exist.
      clearGhostInfo();
      delete[] mGhostArray;
      delete[] mGhostRefs;
      delete[] mGhostLookupTable;
      delete[] mGhostSortScratch;
      mGhostArray = nullptr;
      mGhostRefs = nullptr;
      mGhostLookupTable = nullptr;
      mGhostSortScratch = nullptr;
      return;
   }
   // Each record keeps one index for life and only its slot in mGhostArray moves; all records
   // start free because both boundaries are zero.
   mGhostArray = new GhostInfo*[MaxGhostCount];
   mGhostSortScratch = new GhostInfo*[MaxGhostCount];
   mGhostRefs = new GhostInfo[MaxGhostCount];
   mGhostLookupTable = new GhostInfo*[MaxGhostCount];
   for (U32 i = 0; i < MaxGhostCount; i++)
   {
      GhostInfo& info = mGhostRefs[i];
      info = GhostInfo();
      info.connection = this;
      info.index = i;
      info.arrayIndex = S32(i);
      mGhostArray[i] = &info;
      mGhostLookupTable[i] = nullptr;
   }
   mGhostZeroUpdateIndex = 0;
   mGhostFreeIndex = 0;
}

void NetConnection::setGhostTo(bool ghostTo)
{
   if (ghostTo == (mLocalGhosts != nullptr)) return;
   if (ghostTo)
      mLocalGhosts = new SimObjectPtr<NetObject>[MaxGhostCount];
   else
   {
      // Ghosts are deleted before the array holding them.
      deleteLocalGhosts();
      delete[] mLocalGhosts;
      mLocalGhosts = nullptr;
   }
}

void NetConnection::setScopeObject(NetObject* object)
{
   mScopeObject = object;
}

// ---- records -------------------------------------------------------------------------------

GhostInfo* NetConnection::findGhostInfo(NetObject* object) const
{
   if (!mGhostLookupTable || !object) return nullptr;
   // Only the chain for this object's id is searched; a null result also covers connections that
   // do not ghost from.
   for (GhostInfo* walk = mGhostLookupTable[object->getId() & LookupMask]; walk; walk = walk->nextLookupInfo)
      if (walk->obj == object) return walk;
   return nullptr;
}

void NetConnection::objectInScope(NetObject* object)
{
   // Scoping is on only between activateGhosting and resetGhosting.
   if (!mScoping || !mGhostArray || !object) return;
   // In one process the client's ghosts share the Sim with the server's
   // objects: a ghost is never ghosted again, whatever flags it carries.
   if (object->isGhost()) return;
   // A ScopeLocal object is ghosted only over a local connection.
   if ((object->getNetFlags() & NetObject::ScopeLocal) && !isLocalConnection()) return;
   // An object already recorded just gets its InScope mark back.
   if (GhostInfo* info = findGhostInfo(object))
   {
      info->flags |= GhostInfo::InScope;
      return;
   }
   // A full array leaves further objects unghosted.
   if (mGhostFreeIndex == MaxGhostCount) return;
   // Only a class the peer can construct goes on the wire.
   if (object->getClassRep()->getClassId(mNetClassGroup) < 0) return;

   GhostInfo* info = mGhostArray[mGhostFreeIndex];
   // A new record goes from free to idle and then to pending with every update bit set, so its
   // first write carries its class id and a full update.
   ghostPushFreeToZero(info);
   info->updateMask = 0xFFFFFFFF;
   ghostPushNonZero(info);
   info->flags = GhostInfo::NotYetGhosted | GhostInfo::InScope;
   if (object->getNetFlags() & NetObject::ScopeAlways) info->flags |= GhostInfo::ScopeAlways;
   info->obj = object;
   info->updateSkipCount = 0;
   info->priority = 0;
   info->lastUpdateChain = nullptr;
   info->prevObjectRef = nullptr;
   // The record is linked at the head of the object's list of records and at the head of its
   // lookup chain.
   info->nextObjectRef = object->mFirstObjectRef;
   if (object->mFirstObjectRef) object->mFirstObjectRef->prevObjectRef = info;
   object->mFirstObjectRef = info;
   GhostInfo*& head = mGhostLookupTable[object->getId() & LookupMask];
   info->nextLookupInfo = head;
   head = info;
}

// Marks the record for a kill and unlinks it from the object and from its lookup chain; a record
// already detached is left alone. It stays in use until its kill is acknowledged, or until
// ghostWritePacket frees it if it was never ghosted.
void NetConnection::detachObject(GhostInfo* info)
{
   NetObject* object = info->obj;
   if (!object) return;
   info->flags |= GhostInfo::KillGhost;
   // A kill has to be sent, so an idle record becomes pending with every bit set.
   if (!info->updateMask)
   {
      info->updateMask = 0xFFFFFFFF;
      ghostPushNonZero(info);
   }
   if (info->prevObjectRef)
      info->prevObjectRef->nextObjectRef = info->nextObjectRef;
   else
      object->mFirstObjectRef = info->nextObjectRef;
   if (info->nextObjectRef) info->nextObjectRef->prevObjectRef = info->prevObjectRef;
   info->prevObjectRef = info->nextObjectRef = nullptr;
   for (GhostInfo** link = &mGhostLookupTable[object->getId() & LookupMask]; *link;
        link = &(*link)->nextLookupInfo)
      if (*link == info)
      {
         *link = info->nextLookupInfo;
         break;
      }
   info->nextLookupInfo = nullptr;
   info->obj = nullptr;
}

void NetConnection::freeGhostInfo(GhostInfo* info)
{
   AssertFatal(info->arrayIndex < mGhostFreeIndex, "freeGhostInfo: record already free");
   // A pending record first goes idle with its mask cleared, so any record in use can be freed.
   if (info->updateMask)
   {
      info->updateMask = 0;
      ghostPushToZero(info);
   }
   ghostPushZeroToFree(info);
   // Refs still in flight must not reach a record that is reused.
   for (GhostRef* ref = info->lastUpdateChain; ref; ref = ref->nextUpdateChain)
      ref->ghost = nullptr;
   info->lastUpdateChain = nullptr;
   info->flags = 0;
}

S32 NetConnection::getGhostIndex(NetObject* object)
{
   // Returns -1 for null and for a record whose creation or kill the client has not yet confirmed;
   // without a ghost array the object's own net index is returned.
   if (!object) return -1;
   if (!mGhostArray) return object->getNetIndex();
   GhostInfo* info = findGhostInfo(object);
   const U32 notThere =
       GhostInfo::NotYetGhosted | GhostInfo::Ghosting | GhostInfo::KillGhost | GhostInfo::KillingGhost;
   if (!info || (info->flags & notThere)) return -1;
   return S32(info->index);
}

S32 NetConnection::getLoadedGhostIndex(NetObject* object)
{
   // Also -1 for a ghost-always object until NormalGhostingReady clears its GhostAlwaysSent flag.
   const S32 index = getGhostIndex(object);
   if (index < 0 || !mGhostArray) return index;
   const GhostInfo* info = findGhostInfo(object);
   return info && (info->flags & GhostInfo::GhostAlwaysSent) ? -1 : index;
}

NetObject* NetConnection::resolveGhost(S32 index) const
{
   // Receiving side: the local ghost at an index, or null when the index is out of range or the
   // slot is empty.
   if (!mLocalGhosts || index < 0 || index >= MaxGhostCount) return nullptr;
   return mLocalGhosts[index];
}

NetObject* NetConnection::resolveGhostParent(S32 index) const
{
   // Sending side: the object held by the record at that index, read directly from mGhostRefs.
   if (!mGhostArray || index < 0 || index >= MaxGhostCount) return nullptr;
   return mGhostRefs[index].obj;
}

void NetConnection::freeGhostRefs(GhostRef* list)
{
   // Frees a packet's refs; a ref still newest in its record's update chain is popped from the
   // chain first, so the record stops pointing at it.
   while (list)
   {
      GhostRef* next = list->nextRef;
      if (list->ghost && list->ghost->lastUpdateChain == list)
      {
         list->ghost->lastUpdateChain = list->nextUpdateChain;
         if (list->nextUpdateChain) list->nextUpdateChain->prevUpdateChain = nullptr;
      }
      freeRef(list);
      list = next;
   }
}

void NetConnection::clearGhostInfo()
{
   // Packets in flight count as delivered.
   for (PacketNotify* walk = mNotifyQueueHead; walk; walk = walk->nextPacket)
      ghostPacketReceived(walk);
   // Then every record in use is detached and freed, always taking the last in-use slot, until
   // none is left.
   if (!mGhostArray) return;
   while (mGhostFreeIndex > 0)
   {
      GhostInfo* info = mGhostArray[mGhostFreeIndex - 1];
      detachObject(info);
      freeGhostInfo(info);
   }
}

void NetConnection::deleteLocalGhosts()
{
   if (!mLocalGhosts) return;
   for (U32 i = 0; i < MaxGhostCount; i++)
      if (NetObject* ghost = mLocalGhosts[i])
      {
         // The slot is cleared before deleteObject, so it no longer names a ghost being deleted.
         mLocalGhosts[i] = nullptr;
         ghost->deleteObject();
      }
   mGhostsActive = 0;
}

// ---- activation and reset ----------------------------------------------------------------

void NetConnection::activateGhosting()
{
   if (!mGhostArray) return;
   // A new sequence tells this activation's NormalGhostingReady from replies to earlier ones.
   mGhostingSequence++;

   SimSet* ghostAlways = Sim::getGhostAlwaysSet();
   const U32 count = getMin(ghostAlways->size(), U32(MaxGhostCount));
   // Ghost-always objects take the highest indices, in set order; the
   // layout is only possible while every record is free.
   if (mGhostFreeIndex == 0)
   {
      for (U32 i = 0; i < MaxGhostCount; i++)
      {
         // Example with MaxGhostCount 4,096 and three ghost-always objects: slots 0 to 2 take
         // records 4093 to 4095 and slot 3 onward takes records from 0, so the first three objects
         // scoped get the three highest indices.
         const U32 record = i < count ? MaxGhostCount - count + i : i - count;
         mGhostArray[i] = &mGhostRefs[record];
         mGhostArray[i]->arrayIndex = S32(i);
      }
   }

   mScoping = true;
   for (U32 i = 0; i < ghostAlways->size(); i++)
   {
      NetObject* object = dynamic_cast<NetObject*>(ghostAlways->at(i));
      // Each ghostable object in the set is scoped now and becomes a pending record.
      if (object && object->isGhostable()) objectInScope(object);
   }

   sendConnectionMessage(GhostAlwaysBegin, mGhostingSequence, count);
   // Each pending record goes idle and its object is sent in full through a GhostAlwaysObjectEvent
   // rather than through ghostWritePacket; running downward makes each ghostPushToZero swap the
   // record with itself.
   for (S32 i = mGhostZeroUpdateIndex - 1; i >= 0; i--)
   {
      GhostInfo* info = mGhostArray[i];
      info->updateMask = 0;
      ghostPushToZero(info);
      info->flags &= ~GhostInfo::NotYetGhosted;
      info->flags |= GhostInfo::GhostAlwaysSent;
      postNetEvent(new GhostAlwaysObjectEvent(info->obj->getId(), info->index));
   }
   // The client queues a null marker on this message; loading reaches that marker only after every
   // object ahead of it is registered.
   sendConnectionMessage(GhostAlwaysListDone, mGhostingSequence, 0);
}

void NetConnection::ghostPushToAlwaysQueue(NetObject* object, U32 index)
{
   // The object becomes a ghost at that index and, over a local connection, is linked to the
   // server object behind the same index.
   if (object)
   {
      object->mNetFlags |= NetObject::GhostFlag;
      object->mNetIndex = S32(index);
      if (NetConnection* remote = mRemoteConnection)
         object->mServerObject = remote->resolveGhostParent(S32(index));
   }
   mGhostAlwaysQueue.push_back({object, index});
   // Loading starts only when the queue was empty before this push; otherwise a loop already
   // running, or one waiting on a download, reaches this entry later.
   if (mGhostAlwaysQueue.size() == 1) loadGhostAlwaysObjects(true);
}

void NetConnection::loadGhostAlwaysObjects(bool firstPass)
{
   while (mGhostAlwaysQueue.size())
   {
      GhostAlwaysEntry entry = mGhostAlwaysQueue[0];
      // The null marker: every object ahead of it is loaded, so the client tells the server that
      // normal ghosting can start.
      if (!entry.object)
      {
         mGhostAlwaysQueue.erase(U32(0));
         sendConnectionMessage(NormalGhostingReady, mGhostingSequence, 0);
         return;
      }
      // A second object at an index already held cannot come from a
      // correct peer.
      bool registered = false;
      if (mLocalGhosts && !mLocalGhosts[entry.index])
      {
         // Only this registration's lookups count as missing files.
         if (gResourceManager)
         {
            // Switching logging off and then to firstPass starts a fresh missing-file list.
            gResourceManager->setMissingFileLogging(false);
            gResourceManager->setMissingFileLogging(firstPass);
         }
         // Resource lookups made during a first-pass registration may ask for downloads; the flag
         // is lowered whatever the result.
         sFilesMayBeDownloaded = firstPass;
         registered = entry.object->registerObject();
         sFilesMayBeDownloaded = false;
         // Its removal emptied the queue.
         if (isRemoved()) return;
      }
      if (!registered)
      {
         if (!sLastError[0]) setLastError("Invalid packet.");
         // A first-pass failure with missing files starts a download instead of ending the
         // connection: the error is saved and cleared, and the entry stays at the head of the
         // queue for the retry.
         const bool missing = firstPass && gResourceManager && gResourceManager->getMissingFileList(mMissingFiles);
         if (gResourceManager) gResourceManager->setMissingFileLogging(false);
         if (missing)
         {
            // Fetch the files, then try again.
            snprintf(mSavedErrorText, sizeof(mSavedErrorText), "%s", sLastError);
            clearLastError();
            mNumDownloadedFiles = 0;
            sendNextFileDownloadRequest();
         }
         else if (!firstPass && mSavedErrorText[0])
            setLastError("%s", mSavedErrorText);
         return;
      }
      if (gResourceManager) gResourceManager->setMissingFileLogging(false);
      mSavedErrorText[0] = 0;
      // A registered object becomes a child of the connection and takes its slot; firstPass is set
      // again so the next object may also trigger a download.
      addObject(entry.object);
      mLocalGhosts[entry.index] = entry.object;
      mGhostsActive++; // a later kill packet counts it down
      mGhostAlwaysQueue.erase(U32(0));
      firstPass = true;
   }
}

void NetConnection::clearGhostAlwaysQueue()
{
   for (U32 i = 0; i < mGhostAlwaysQueue.size(); i++)
      if (NetObject* object = mGhostAlwaysQueue[i].object)
      {
         // Registered objects are deleted through the Sim; unregistered ones, never added, are
         // deleted directly.
         if (object->isProperlyAdded())
            object->deleteObject();
         else
            delete object;
      }
   mGhostAlwaysQueue.clear();
}

void NetConnection::resetGhosting()
{
   if (!mGhostArray) return;
   // Stops scoping and packet ghosting, tells the client to drop its ghosts, and bumps the
   // sequence so a late NormalGhostingReady is ignored.
   mGhosting = false;
   mScoping = false;
   sendConnectionMessage(GhostingEnd, mGhostingSequence, 0);
   mGhostingSequence++;
   clearGhostInfo();
}

void NetConnection::handleConnectionMessage(U32 message, U32 sequence, U32 ghostCount)
{
   switch (message)
   {
   case GhostAlwaysBegin:
   {
      char count[16];
      // The count goes to script as a decimal string.
      snprintf(count, sizeof(count), "%u", ghostCount);
      Con::executeFunctionf(2, "onGhostAlwaysStarted", count);
      break;
   }
   case GhostAlwaysListDone:
      // The client takes the server's sequence so that its NormalGhostingReady reply will match.
      mGhostingSequence = sequence;
      ghostPushToAlwaysQueue(nullptr, 0);
      break;
   case NormalGhostingReady:
      // Server side: replies to an older activation are ignored.
      if (sequence != mGhostingSequence || !mGhostArray) break;
      Con::executef(this, 1, "onGhostAlwaysObjectsReceived");
      // The script callback may remove the connection.
      if (isRemoved()) break;
      Con::printf("Ghost Always objects received.");
      mGhosting = true;
      for (S32 i = 0; i < mGhostFreeIndex; i++)
      {
         GhostInfo* info = mGhostArray[i];
         if (info->flags & GhostInfo::GhostAlwaysSent)
            info->flags &= ~(GhostInfo::GhostAlwaysSent | GhostInfo::Ghosting);
      }
      break;
   case GhostingEnd:
      deleteLocalGhosts();
      clearGhostAlwaysQueue();
      break;
   case DownloadNextRequest:
      nextRequestReceived();
      break;
   case DownloadFileSize:
      fileSizeReceived(sequence);
      break;
   default:
      break;
   }
}

// ---- the ghost section of a packet ---------------------------------------------------------

void NetConnection::ghostWritePacket(BitStream* stream, PacketNotify* notify)
{
   if (!mGhostArray) return;
   // The flag tells the reader whether a ghost section follows.
   if (!stream->writeFlag(mGhosting)) return;

   // Each pending record has waited one more packet; InScope is cleared unless the record is
   // scoped always or to this client, and a record the query leaves out of scope is detached
   // below.
   for (S32 i = 0; i < mGhostZeroUpdateIndex; i++)
   {
      GhostInfo* info = mGhostArray[i];
      info->updateSkipCount++;
      if (!(info->flags & (GhostInfo::ScopeAlways | GhostInfo::ScopedToClient)))
         info->flags &= ~GhostInfo::InScope;
   }

   // Defaults used when there is no scope object or its query leaves fields unchanged.
   CameraScopeQuery query;
   query.camera = nullptr;
   query.pos.set(0, 0, 0);
   query.orientation.set(0, 1, 0);
   query.fov = 0.785375f;
   query.sinFov = 0.7071f;
   query.cosFov = 0.7071f;
   query.visibleDistance = 1;
   if (NetObject* scopeObject = mScopeObject) scopeObject->onCameraScopeQuery(this, &query);

   // Pending records still out of scope are detached, which marks them for a kill.
   for (S32 i = mGhostZeroUpdateIndex - 1; i >= 0; i--)
      if (!(mGhostArray[i]->flags & GhostInfo::InScope)) detachObject(mGhostArray[i]);

   U32 maxIndex = 0;
   // Descending, so a record moved out of the pending part is replaced by
   // one already seen.
   for (S32 i = mGhostZeroUpdateIndex - 1; i >= 0; i--)
   {
      GhostInfo* info = mGhostArray[i];
      if ((info->flags & GhostInfo::KillGhost) && (info->flags & GhostInfo::NotYetGhosted))
      {
         freeGhostInfo(info); // the client never had it
         continue;
      }
      maxIndex = getMax(maxIndex, info->index);
      // Records waiting on acknowledgement of a creation or kill get the lowest priority and are
      // skipped when writing.
      if (info->flags & (GhostInfo::Ghosting | GhostInfo::KillingGhost))
         info->priority = 0;
      else if (info->flags & GhostInfo::KillGhost)
         info->priority = KillPriority;
      else
         info->priority = info->obj->getUpdatePriority(&query, info->updateMask, info->updateSkipCount);
   }

   // The sort moves pointers only, so arrayIndex is rewritten for every sorted slot.
   sortByPriority(mGhostArray, mGhostZeroUpdateIndex, mGhostSortScratch);
   for (S32 i = 0; i < mGhostZeroUpdateIndex; i++)
      mGhostArray[i]->arrayIndex = i;

   // Example: a highest index of 4095 needs 12 bits (4096 > 4095), sent as 9; a highest index of 5
   // needs 3 bits, sent as 0.
   S32 idBits = MinIdBits;
   while ((1u << idBits) <= maxIndex)
      idBits++;
   stream->writeInt(idBits - MinIdBits, GhostIndexBitSize);

   GhostRef* list = nullptr;
   const S32 bitLimit = S32(stream->getStreamSize() * 8);
   // Writes from the end of the sorted part, highest priority first, until the stream is past its
   // size in bits.
   for (S32 i = mGhostZeroUpdateIndex - 1; i >= 0 && stream->getCurPos() <= bitLimit; i--)
   {
      GhostInfo* info = mGhostArray[i];
      if (info->flags & (GhostInfo::Ghosting | GhostInfo::KillingGhost)) continue;
      stream->writeFlag(true);
      stream->writeInt(S32(info->index), idBits);

      // One ref per record written, linked into the packet's list and at the head of the record's
      // update chain, newest first.
      GhostRef* ref = allocRef();
      ref->ghost = info;
      ref->ghostInfoFlags = 0;
      ref->nextRef = list;
      list = ref;
      ref->nextUpdateChain = info->lastUpdateChain;
      ref->prevUpdateChain = nullptr;
      if (info->lastUpdateChain) info->lastUpdateChain->prevUpdateChain = ref;
      info->lastUpdateChain = ref;

      // A kill carries no data: the record goes idle with its mask kept in the ref, and stays
      // KillingGhost until the packet is acknowledged.
      if (info->flags & GhostInfo::KillGhost)
      {
         stream->writeFlag(true);
         ref->mask = info->updateMask;
         info->updateMask = 0;
         ghostPushToZero(info);
         info->flags = (info->flags & ~GhostInfo::KillGhost) | GhostInfo::KillingGhost;
         ref->ghostInfoFlags = GhostInfo::KillingGhost;
      }
      else
      {
         stream->writeFlag(false);
         // A first ghost sends its class id before its update and stays Ghosting until the packet
         // is acknowledged.
         if (info->flags & GhostInfo::NotYetGhosted)
         {
            stream->writeClassId(U32(info->obj->getClassRep()->getClassId(mNetClassGroup)),
                                 AbstractClassRep::NetClassTypeObject, mNetClassGroup);
            info->flags = (info->flags & ~GhostInfo::NotYetGhosted) | GhostInfo::Ghosting;
            ref->ghostInfoFlags = GhostInfo::Ghosting;
         }
         const U32 sent = info->updateMask;
         // packUpdate returns the bits it could not send; the ref keeps the bits it did send for
         // ghostPacketDropped. Example: mask 0b111 with 0b100 left stores 0b011 in the ref and
         // keeps 0b100 pending.
         const U32 left = info->obj->packUpdate(this, sent, stream);
         ref->mask = sent & ~left;
         info->updateMask = left;
         // The swap moves the record to a slot the downward loop has already passed, so unvisited
         // slots are not disturbed.
         if (!left) ghostPushToZero(info);
      }
      info->updateSkipCount = 0;
   }
   stream->writeFlag(false);
   notify->ghostList = list;
}

void NetConnection::ghostReadPacket(BitStream* stream)
{
   if (!mLocalGhosts) return;
   if (!stream->readFlag()) return;
   // Undoes the writer's offset.
   const S32 idBits = stream->readInt(GhostIndexBitSize) + MinIdBits;
   while (stream->readFlag())
   {
      countGhostUpdate();
      const S32 index = stream->readInt(idBits);
      // Indices reach 18 bits on the wire but only 4,096 ghosts exist.
      if (!stream->isValid() || index < 0 || index >= MaxGhostCount)
      {
         setLastError("Invalid packet.");
         return;
      }
      // A kill needs a ghost in its slot; the slot is cleared before the ghost is deleted.
      if (stream->readFlag())
      {
         NetObject* ghost = mLocalGhosts[index];
         if (!ghost)
         {
            setLastError("Invalid packet.");
            return;
         }
         mLocalGhosts[index] = nullptr;
         mGhostsActive--;
         ghost->deleteObject();
      }
      else if (NetObject* ghost = mLocalGhosts[index])
         ghost->unpackUpdate(this, stream);
      else
      {
         const S32 classId = stream->readClassId(AbstractClassRep::NetClassTypeObject, mNetClassGroup);
         ConsoleObject* created =
             classId < 0 ? nullptr
                         : ConsoleObject::createByClassId(mNetClassGroup,
                                                          AbstractClassRep::NetClassTypeObject, U32(classId));
         NetObject* object = dynamic_cast<NetObject*>(created);
         if (!object)
         {
            delete created;
            setLastError("Invalid packet.");
            return;
         }
         object->mNetFlags |= NetObject::GhostFlag;
         object->mNetIndex = index;
         object->unpackUpdate(this, stream);
         // A ghost whose update is unreadable or whose registration fails was never registered, so
         // it is deleted directly.
         if (!stream->isValid() || !object->registerObject())
         {
            delete object;
            if (!sLastError[0]) setLastError("Invalid packet.");
            return;
         }
         // Registration may remove the connection; the registered ghost is then deleted through
         // the Sim.
         if (isRemoved())
         {
            object->deleteObject();
            return;
         }
         mLocalGhosts[index] = object;
         mGhostsActive++;
         if (NetConnection* remote = mRemoteConnection)
            object->mServerObject = remote->resolveGhostParent(index);
         addObject(object);
      }
      // Any error or removal stops reading the rest of the section.
      if (sLastError[0] || isRemoved()) return;
   }
}

void NetConnection::ghostPacketReceived(PacketNotify* notify)
{
   for (GhostRef* ref = notify->ghostList; ref;)
   {
      GhostRef* next = ref->nextRef;
      if (GhostInfo* info = ref->ghost)
      {
         // This ref is the oldest still in the chain (older packets were
         // notified first): the chain ends above it. The newer neighbour
         // finds the link at once; a ref no longer where that says is
         // searched for from the head.
         GhostRef* newer = ref->prevUpdateChain;
         GhostRef** link = newer ? &newer->nextUpdateChain : &info->lastUpdateChain;
         if (*link != ref)
         {
            link = &info->lastUpdateChain;
            while (*link && *link != ref)
               link = &(*link)->nextUpdateChain;
         }
         *link = nullptr;
         // An acknowledged creation marks the record ghosted; an acknowledged kill frees the
         // record, which also cuts off any refs left in its chain.
         if (ref->ghostInfoFlags & GhostInfo::Ghosting) info->flags &= ~GhostInfo::Ghosting;
         if (ref->ghostInfoFlags & GhostInfo::KillingGhost) freeGhostInfo(info);
      }
      freeRef(ref);
      ref = next;
   }
   notify->ghostList = nullptr;
}

void NetConnection::ghostPacketDropped(PacketNotify* notify)
{
   for (GhostRef* ref = notify->ghostList; ref;)
   {
      GhostRef* next = ref->nextRef;
      if (GhostInfo* info = ref->ghost)
      {
         // Bits sent in newer packets still unconfirmed need no resend. Example: a lost ref with
         // mask 0b110 and a newer ref with 0b010 leave 0b100 owed.
         U32 newer = 0;
         GhostRef** link = &info->lastUpdateChain;
         while (*link && *link != ref)
         {
            newer |= (*link)->mask;
            link = &(*link)->nextUpdateChain;
         }
         *link = nullptr;
         const U32 owed = ref->mask & ~newer;
         if (owed)
         {
            // Owed bits merge into the record, which becomes pending if it was idle.
            if (!info->updateMask)
            {
               info->updateMask = owed;
               ghostPushNonZero(info);
            }
            else
               info->updateMask |= owed;
         }
         // A lost creation or kill is owed again.
         if (ref->ghostInfoFlags & GhostInfo::Ghosting)
            info->flags = (info->flags & ~GhostInfo::Ghosting) | GhostInfo::NotYetGhosted;
         else if (ref->ghostInfoFlags & GhostInfo::KillingGhost)
            info->flags = (info->flags & ~GhostInfo::KillingGhost) | GhostInfo::KillGhost;
         // A record owing its creation or its kill must be pending.
         if ((info->flags & (GhostInfo::NotYetGhosted | GhostInfo::KillGhost)) && !info->updateMask)
         {
            info->updateMask = 0xFFFFFFFF;
            ghostPushNonZero(info);
         }
      }
      freeRef(ref);
      ref = next;
   }
   notify->ghostList = nullptr;
}

// ---- demo start block ------------------------------------------------------------------------

void NetConnection::ghostWriteStartBlock(BitStream* stream)
{
   // Writes the sequence, then the index and class id of each local ghost behind a true flag, then
   // each ghost's full update in the same index order, which ghostReadStartBlock relies on.
   stream->write(mGhostingSequence);
   if (mLocalGhosts)
      for (U32 i = 0; i < MaxGhostCount; i++)
         if (NetObject* ghost = mLocalGhosts[i])
         {
            stream->writeFlag(true);
            stream->writeInt(S32(i), GhostIdBitSize);
            stream->writeClassId(U32(ghost->getClassRep()->getClassId(mNetClassGroup)),
                                 AbstractClassRep::NetClassTypeObject, mNetClassGroup);
         }
   stream->writeFlag(false);
   if (mLocalGhosts)
      for (U32 i = 0; i < MaxGhostCount; i++)
         if (NetObject* ghost = mLocalGhosts[i]) ghost->packUpdate(this, 0xFFFFFFFF, stream);
}

bool NetConnection::ghostReadStartBlock(BitStream* stream)
{
   stream->read(&mGhostingSequence);
   // Ghosts are created in a first pass and unpacked and registered in a second, matching the
   // writer's two passes.
   Vector<NetObject*> created;
   bool ok = true;
   while (ok && stream->readFlag())
   {
      const U32 index = U32(stream->readInt(GhostIdBitSize));
      const S32 classId = stream->readClassId(AbstractClassRep::NetClassTypeObject, mNetClassGroup);
      ConsoleObject* made = classId < 0 || !stream->isValid()
                                ? nullptr
                                : ConsoleObject::createByClassId(
                                      mNetClassGroup, AbstractClassRep::NetClassTypeObject, U32(classId));
      NetObject* ghost = dynamic_cast<NetObject*>(made);
      if (!ghost) delete made;
      // The local ghost array is created if needed before any slot is checked.
      setGhostTo(true);
      // Indices must be new and rising, as the writer lays them out.
      if (!ghost || (created.size() && index <= U32(created.last()->mNetIndex)) || mLocalGhosts[index])
      {
         delete ghost;
         ok = false;
         break;
      }
      ghost->mNetFlags |= NetObject::GhostFlag;
      ghost->mNetIndex = S32(index);
      created.push_back(ghost);
   }
   U32 next = 0;
   // Ghosts are unpacked in creation order; the first failure stops the loop, and those not yet
   // registered are deleted below.
   for (; ok && next < created.size(); next++)
   {
      NetObject* ghost = created[next];
      ghost->unpackUpdate(this, stream);
      if (!stream->isValid() || !ghost->registerObject())
      {
         ok = false;
         break;
      }
      addObject(ghost);
      mLocalGhosts[ghost->mNetIndex] = ghost;
      mGhostsActive++;
   }
   // Ghosts never registered are not the connection's children.
   for (; next < created.size(); next++)
      delete created[next];
   // Any failure returns false with an error set.
   if (!ok && !sLastError[0]) setLastError("Invalid packet.");
   return ok;
}

// ---- ghost-always objects ------------------------------------------------------------------

ImplementNetworkClass(GhostAlwaysObjectEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(GhostAlwaysObjectEvent,
                "A network message that carries one always-ghosted object (such as the terrain or the sky) "
                "to a client in full, before normal ghost updates start.");

// Keeps only the object's id and index; the object is looked up when the event is packed.
GhostAlwaysObjectEvent::GhostAlwaysObjectEvent(U32 objectId, U32 index)
    : mObjectId(objectId), mGhostIndex(index), mObject(nullptr), mValid(false)
{
   // Ordered, so ghost-always objects arrive in the order they were posted.
   mGuaranteeType = GuaranteedOrdered;
}

GhostAlwaysObjectEvent::~GhostAlwaysObjectEvent()
{
   // Deletes an object unpacked here but never handed to the queue.
   delete mObject;
}

namespace
{
void packObject(NetConnection* connection, BitStream* stream, U32 index, NetObject* object)
{
   // Layout: index, a presence flag, then the class id and a full update with every mask bit set.
   stream->writeInt(S32(index), NetConnection::GhostIdBitSize);
   if (!stream->writeFlag(object != nullptr)) return;
   const U32 group = connection->getNetClassGroup();
   stream->writeClassId(U32(object->getClassRep()->getClassId(group)), AbstractClassRep::NetClassTypeObject,
                        group);
   object->packUpdate(connection, 0xFFFFFFFF, stream);
}
} // namespace

void GhostAlwaysObjectEvent::pack(NetConnection* connection, BitStream* stream)
{
   // The object is looked up each time the event is packed, so one deleted since posting goes out
   // as absent.
   packObject(connection, stream, mGhostIndex, dynamic_cast<NetObject*>(Sim::findObject(mObjectId)));
}

void GhostAlwaysObjectEvent::write(NetConnection* connection, BitStream* stream)
{
   // Demo form: the object kept from unpack, or absent for a placeholder.
   packObject(connection, stream, mGhostIndex, mValid ? mObject : nullptr);
}

void GhostAlwaysObjectEvent::unpack(NetConnection* connection, BitStream* stream)
{
   mGhostIndex = U32(stream->readInt(NetConnection::GhostIdBitSize));
   if (!stream->readFlag())
   {
      // The object went before its event: a placeholder keeps the order.
      mObject = new NetObject;
      mValid = false;
      return;
   }
   const U32 group = connection->getNetClassGroup();
   const S32 classId = stream->readClassId(AbstractClassRep::NetClassTypeObject, group);
   ConsoleObject* created =
       classId < 0
           ? nullptr
           : ConsoleObject::createByClassId(group, AbstractClassRep::NetClassTypeObject, U32(classId));
   mObject = dynamic_cast<NetObject*>(created);
   if (!mObject)
   {
      delete created;
      NetConnection::setLastError("Invalid packet.");
      return;
   }
   // Marked as a ghost before its update is read.
   mObject->setNetFlags(NetObject::GhostFlag);
   mObject->unpackUpdate(connection, stream);
   mValid = true;
}

void GhostAlwaysObjectEvent::process(NetConnection* connection)
{
   Con::executeFunctionf(1, "onGhostAlwaysObjectReceived");
   // The script callback may remove the connection, in which case the object stays with the event
   // and its destructor deletes it.
   if (connection->isRemoved()) return;
   NetObject* object = mObject;
   mObject = nullptr; // the queue owns it now
   if (object) connection->ghostPushToAlwaysQueue(object, mGhostIndex);
}

// Script callbacks made here, for the scripting reference.
ConsoleFunctionCallbackDoc(onGhostAlwaysStarted, "%count",
                           "On the client, when the server starts sending the objects every client holds "
                           "(the mission's static objects); %count is their number.");
ConsoleFunctionCallbackDoc(onGhostAlwaysObjectReceived, "",
                           "On the client, for each object received of those onGhostAlwaysStarted counted.");
ConsoleCallbackDoc(NetConnection, onGhostAlwaysObjectsReceived, "%this", "the client's connection (server)",
                   "On the server, when the client reports that it has loaded all of those objects; normal "
                   "ghosting starts.");
