/*
 * Moves NetEvents across a connection. postNetEvent puts each event on an ordered or an unordered
 * send queue, and eventWritePacket drains both queues into a packet, keeping the written entries
 * in that packet's notify. eventPacketReceived or eventPacketDropped later settles those entries
 * once the packet's fate is known. On the receiving side eventReadPacket processes unordered
 * events at once and holds ordered ones in a list sorted by sequence until the next expected
 * sequence arrives. Every queue entry is a pooled EventNote holding one reference to its event, so
 * each path that drops an entry goes through releaseNote.
 */
#include "sim/netEvent.h"

#include "core/bitStream.h"
#include "sim/netConnection.h"
#include "sim/recordPool.h"
#include "console/consoleDoc.h"

// Registered as usable in either direction, so both direction checks in eventReadPacket let it
// through from a client or a server.
ImplementNetworkClass(ConnectionMessageEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(
    ConnectionMessageEvent,
    "A network message that steers ghosting and file transfers on a connection with a short code: ghosting "
    "begins, is ready or ends, the next file is asked for, a file's size follows.");

// ---- entry pool -------------------------------------------------------------------

namespace
{
// One pool shared by every connection, built on first use; a function-local static does not depend
// on the order in which globals are constructed.
RecordPool<EventNote, &EventNote::mNextEvent>& pool()
{
   static RecordPool<EventNote, &EventNote::mNextEvent> instance;
   return instance;
}
} // namespace

EventNote* EventNote::alloc()
{
   // Pooled records come back with stale fields, so all three are reset; a sequence of -1 marks
   // the entry as unordered until a caller sets one.
   EventNote* note = pool().alloc();
   note->mEvent = nullptr;
   note->mSeqCount = -1;
   note->mNextEvent = nullptr;
   return note;
}

void EventNote::free(EventNote* note)
{
   pool().free(note);
}

U32 EventNote::liveCount()
{
   return pool().live();
}

namespace
{
// Drops the entry's reference before the entry goes back to the pool; the decRef may delete the
// event, so nothing may reach the event through this note afterwards.
void releaseNote(EventNote* note)
{
   note->mEvent->decRef();
   EventNote::free(note);
}

// Empties a whole list and leaves head null; each event loses the one reference its entry held.
void releaseList(EventNote*& head)
{
   while (head)
   {
      EventNote* next = head->mNextEvent;
      releaseNote(head);
      head = next;
   }
}

// Into a list sorted by sequence; false (nothing inserted) for a
// sequence already in the list.
bool insertBySequence(EventNote*& head, EventNote* note)
{
   // Walks a pointer to the link rather than to the node, so inserting at the head needs no
   // special case. Example: in a list holding 2 and 4, inserting 3 stops at the link to 4 and
   // splices in before it, while inserting 4 again stops at 4 and returns false.
   EventNote** walk = &head;
   while (*walk && (*walk)->mSeqCount < note->mSeqCount)
      walk = &(*walk)->mNextEvent;
   if (*walk && (*walk)->mSeqCount == note->mSeqCount) return false;
   note->mNextEvent = *walk;
   *walk = note;
   return true;
}
} // namespace

// ---- connection message event -------------------------------------------------------

void ConnectionMessageEvent::pack(NetConnection*, BitStream* stream)
{
   // Wire layout: the full sequence, a 3-bit message code (0 to 7) and a 13-bit ghost count (0 to
   // 8191); unpack reads the same fields in the same order.
   stream->write(mSequence);
   stream->writeInt(S32(mMessage), 3);
   stream->writeInt(S32(mGhostCount), 13);
}

void ConnectionMessageEvent::unpack(NetConnection*, BitStream* stream)
{
   stream->read(&mSequence);
   mMessage = U32(stream->readInt(3));
   mGhostCount = U32(stream->readInt(13));
}

void ConnectionMessageEvent::process(NetConnection* connection)
{
   // All handling lives in the connection; the event only carries the three fields.
   connection->handleConnectionMessage(mMessage, mSequence, mGhostCount);
}

// ---- posting --------------------------------------------------------------------------

bool NetConnection::postNetEvent(NetEvent* event)
{
   if (!event) return false;
   if (!mSendingEvents)
   {
      // Nothing would ever take it off the queue.
      event->incRef();
      // The incRef/decRef pair deletes an event that nothing else holds (count 0 to 1 to 0) and
      // leaves an event held elsewhere alone.
      event->decRef();
      return false;
   }
   EventNote* note = EventNote::alloc();
   note->mEvent = event;
   // The queue's own reference; releaseNote drops it when the entry leaves the queues for good.
   event->incRef();
   if (event->mGuaranteeType == NetEvent::GuaranteedOrdered)
   {
      // Ordered events take consecutive sequences and are appended, so the ordered queue starts
      // out sorted by sequence.
      note->mSeqCount = S32(mNextSendEventSeq++);
      if (mSendEventQueueTail)
         mSendEventQueueTail->mNextEvent = note;
      else
         mSendEventQueueHead = note;
      mSendEventQueueTail = note;
   }
   else
   {
      // Guaranteed and unguaranteed events share the unordered queue; the -1 lets
      // eventPacketReceived confirm them without waiting for order.
      note->mSeqCount = -1;
      if (mUnorderedSendEventQueueTail)
         mUnorderedSendEventQueueTail->mNextEvent = note;
      else
         mUnorderedSendEventQueueHead = note;
      mUnorderedSendEventQueueTail = note;
   }
   return true;
}

void NetConnection::sendConnectionMessage(U32 message, U32 sequence, U32 ghostCount)
{
   postNetEvent(new ConnectionMessageEvent(sequence, message, ghostCount));
}

// ---- packets --------------------------------------------------------------------------

void NetConnection::eventWritePacket(BitStream* stream, PacketNotify* notify)
{
   // Another event is written only while the position is at or before the stream's size in bits;
   // the check happens before each event is written, not after it.
   const S32 sizeBits = S32(stream->getStreamSize() * 8);
   // Entries written to this packet, in write order, gathered through a tail link; they become the
   // packet's notify list so that its fate can be applied to them later.
   EventNote* packetHead = nullptr;
   EventNote** packetTail = &packetHead;

   // Unordered events go first, each behind a true flag; the false flag written after this loop
   // ends that part.
   while (mUnorderedSendEventQueueHead && stream->getCurPos() <= sizeBits)
   {
      EventNote* note = mUnorderedSendEventQueueHead;
      mUnorderedSendEventQueueHead = note->mNextEvent;
      if (!mUnorderedSendEventQueueHead) mUnorderedSendEventQueueTail = nullptr;
      note->mNextEvent = nullptr;

      AbstractClassRep* rep = note->mEvent->getClassRep();
      const S32 classId = rep ? rep->getClassId(mNetClassGroup) : -1;
      // An event whose class this connection's group cannot name is dropped with its reference,
      // since the peer could not build it.
      if (classId < 0)
      {
         Con::errorf("NetConnection::eventWritePacket - event class not in this connection's group.");
         releaseNote(note);
         continue;
      }
      stream->writeFlag(true);
      stream->writeClassId(U32(classId), AbstractClassRep::NetClassTypeEvent, mNetClassGroup);
      note->mEvent->pack(this, stream);
      *packetTail = note;
      packetTail = &note->mNextEvent;
   }

   stream->writeFlag(false);

   // Starting at -2 makes the first ordered event always write its sequence explicitly, because no
   // sequence equals -1.
   S32 previous = -2;
   // Stops at an event more than MaxOrderedEventsAhead past the last acknowledged sequence, which
   // bounds how far ordered events in flight run ahead.
   while (mSendEventQueueHead && stream->getCurPos() <= sizeBits &&
          mSendEventQueueHead->mSeqCount <= mLastAckedEventSeq + MaxOrderedEventsAhead)
   {
      EventNote* note = mSendEventQueueHead;
      mSendEventQueueHead = note->mNextEvent;
      if (!mSendEventQueueHead) mSendEventQueueTail = nullptr;
      note->mNextEvent = nullptr;

      AbstractClassRep* rep = note->mEvent->getClassRep();
      const S32 classId = rep ? rep->getClassId(mNetClassGroup) : -1;
      if (classId < 0)
      {
         // An ordered sequence cannot be skipped: the peer would wait for it.
         Con::errorf("NetConnection::eventWritePacket - event class not in this connection's group.");
         *packetTail = note;
         packetTail = &note->mNextEvent;
         continue;
      }
      stream->writeFlag(true);
      *packetTail = note;
      packetTail = &note->mNextEvent;
      // A sequence that follows the previous one costs a single flag; otherwise its low 7 bits
      // follow. Example: sequences 10, 11 and 13 write a false flag and 10, then a true flag, then
      // a false flag and 13.
      if (!stream->writeFlag(note->mSeqCount == previous + 1)) stream->writeInt(note->mSeqCount & 0x7F, 7);
      stream->writeClassId(U32(classId), AbstractClassRep::NetClassTypeEvent, mNetClassGroup);
      note->mEvent->pack(this, stream);
      previous = note->mSeqCount;
   }

   // notifySent runs for each entry of the packet once both parts are written.
   for (EventNote* note = packetHead; note; note = note->mNextEvent)
      note->mEvent->notifySent(this);
   notify->eventList = packetHead;

   // Ends the ordered part; the reader stops at this flag.
   stream->writeFlag(false);
}

void NetConnection::eventReadPacket(BitStream* stream)
{
   // Base for the 'next in line' shortcut; the writer never uses that shortcut for the first
   // ordered event of a packet.
   S32 previous = 254;
   bool unorderedPhase = true;

   for (;;)
   {
      // The first false flag switches from the unordered to the ordered part; a second false flag,
      // or any false flag within the ordered part, ends the event section.
      bool bit = stream->readFlag();
      if (unorderedPhase && !bit)
      {
         unorderedPhase = false;
         bit = stream->readFlag();
      }
      if (!bit) break;
      if (!stream->isValid())
      {
         setLastError("Invalid packet.");
         break;
      }

      S32 sequence = -1;
      if (!unorderedPhase)
      {
         if (stream->readFlag())
            sequence = (previous + 1) & 0x7F;
         else
            sequence = stream->readInt(7);
         previous = sequence;
      }

      // createByClassId runs only for a valid id; a null object or one that is not a NetEvent ends
      // reading with an error.
      const S32 classId = stream->readClassId(AbstractClassRep::NetClassTypeEvent, mNetClassGroup);
      ConsoleObject* object =
          classId < 0 ? nullptr
                      : ConsoleObject::createByClassId(mNetClassGroup, AbstractClassRep::NetClassTypeEvent,
                                                       U32(classId));
      NetEvent* event = dynamic_cast<NetEvent*>(object);
      if (!event)
      {
         delete object;
         setLastError("Invalid packet.");
         break;
      }

      // Rejects a server-to-client event arriving at a server, and a client-to-server event
      // arriving at a client.
      const S32 direction = event->getClassRep()->getNetEventDir();
      if ((direction == AbstractClassRep::NetEventDirServerToClient && !isConnectionToServer()) ||
          (direction == AbstractClassRep::NetEventDirClientToServer && isConnectionToServer()))
      {
         delete event;
         setLastError("Invalid Packet.");
         break;
      }

      // The source connection is recorded before unpack runs.
      event->mSourceConnectionId = getId();
      event->unpack(this, stream);
      // Either unpack reported an error or it read past the end of the stream; in both cases the
      // event is discarded and reading stops.
      if (sLastError[0] || !stream->isValid())
      {
         if (!sLastError[0]) setLastError("Invalid packet.");
         delete event;
         break;
      }

      if (unorderedPhase)
      {
         // The temporary reference keeps the event alive through process and deletes it afterwards
         // if nothing else took a reference; processing may set an error or remove the connection,
         // and either ends reading.
         event->incRef();
         event->process(this);
         event->decRef();
         if (sLastError[0] || isRemoved()) break;
         continue;
      }

      // Next to nextRecvEventSeq: never behind it.
      U32 full = U32(sequence) | (mNextRecvEventSeq & ~U32(0x7F));
      // Example: with mNextRecvEventSeq at 130 (0x82), a low sequence of 5 becomes 133 and stays;
      // a low sequence of 1 becomes 129, which is behind, so it moves up to 257.
      if (full < mNextRecvEventSeq) full += 0x80;
      EventNote* note = EventNote::alloc();
      note->mEvent = event;
      event->incRef();
      note->mSeqCount = S32(full);
      // A sequence already held is a repeat of a resent event; its note and reference are
      // released.
      if (!insertBySequence(mReceivedEventQueue, note)) releaseNote(note); // a repeated sequence
   }

   // Runs held events strictly in order: only a head matching mNextRecvEventSeq is processed, each
   // one advancing it, so a gap stops the loop until the missing event arrives.
   while (!sLastError[0] && !isRemoved() && mReceivedEventQueue &&
          U32(mReceivedEventQueue->mSeqCount) == mNextRecvEventSeq)
   {
      mNextRecvEventSeq++;
      EventNote* note = mReceivedEventQueue;
      mReceivedEventQueue = note->mNextEvent;
      note->mEvent->process(this);
      releaseNote(note);
   }
}

void NetConnection::eventPacketReceived(PacketNotify* notify)
{
   // Takes the packet's entries and clears its list so they are settled only once.
   EventNote* note = notify->eventList;
   notify->eventList = nullptr;
   while (note)
   {
      EventNote* next = note->mNextEvent;
      // Unordered entries, guaranteed or not, are confirmed as soon as their packet is.
      if (note->mSeqCount < 0)
      {
         note->mEvent->notifyDelivered(this, true);
         releaseNote(note);
      }
      else if (!insertBySequence(mWaitSeqEvents, note))
         releaseNote(note);
      note = next;
   }
   // Ordered confirmations go out only in sequence: an entry waits in mWaitSeqEvents until every
   // earlier sequence is acknowledged. Example: with mLastAckedEventSeq at 4 and 6 and 7 waiting,
   // nothing is notified until 5 arrives, then 5, 6 and 7 are notified together.
   while (mWaitSeqEvents && mWaitSeqEvents->mSeqCount == mLastAckedEventSeq + 1)
   {
      mLastAckedEventSeq++;
      EventNote* head = mWaitSeqEvents;
      mWaitSeqEvents = head->mNextEvent;
      head->mEvent->notifyDelivered(this, true);
      releaseNote(head);
   }
}

void NetConnection::eventPacketDropped(PacketNotify* notify)
{
   EventNote* note = notify->eventList;
   notify->eventList = nullptr;
   // Lost guaranteed events go back ahead of newer ones, in their order.
   EventNote* resendHead = nullptr;
   EventNote* resendLast = nullptr;
   while (note)
   {
      EventNote* next = note->mNextEvent;
      note->mNextEvent = nullptr;
      // Unguaranteed entries are told they were lost and are freed; they are never resent.
      if (note->mEvent->mGuaranteeType == NetEvent::Unguaranteed)
      {
         note->mEvent->notifyDelivered(this, false);
         releaseNote(note);
      }
      else if (note->mEvent->mGuaranteeType == NetEvent::Guaranteed)
      {
         if (resendLast)
            resendLast->mNextEvent = note;
         else
            resendHead = note;
         resendLast = note;
      }
      else
      {
         // Ordered entries go back into the ordered queue at their sequence position, ahead of
         // newer ones, and keep their sequence so the receiver can place them.
         EventNote** walk = &mSendEventQueueHead;
         while (*walk && (*walk)->mSeqCount < note->mSeqCount)
            walk = &(*walk)->mNextEvent;
         note->mNextEvent = *walk;
         *walk = note;
         if (!note->mNextEvent) mSendEventQueueTail = note;
      }
      note = next;
   }
   if (resendHead)
   {
      // The resend list is spliced onto the front of the unordered queue as one block, keeping its
      // order.
      resendLast->mNextEvent = mUnorderedSendEventQueueHead;
      if (!mUnorderedSendEventQueueHead) mUnorderedSendEventQueueTail = resendLast;
      mUnorderedSendEventQueueHead = resendHead;
   }
}

void NetConnection::eventOnRemove()
{
   // Releases the four entry lists the connection owns; both tails are reset along with their
   // queues.
   releaseList(mSendEventQueueHead);
   mSendEventQueueTail = nullptr;
   releaseList(mUnorderedSendEventQueueHead);
   mUnorderedSendEventQueueTail = nullptr;
   releaseList(mWaitSeqEvents);
   releaseList(mReceivedEventQueue);
}

// ---- demo start block -----------------------------------------------------------------

void NetConnection::eventWriteStartBlock(BitStream* stream)
{
   // Saves the next expected sequence, then each held event behind a true flag with its class id;
   // an entry whose class the group cannot name is skipped.
   stream->write(mNextRecvEventSeq);
   for (EventNote* note = mReceivedEventQueue; note; note = note->mNextEvent)
   {
      AbstractClassRep* rep = note->mEvent->getClassRep();
      const S32 classId = rep ? rep->getClassId(mNetClassGroup) : -1;
      if (classId < 0) continue;
      stream->writeFlag(true);
      stream->writeClassId(U32(classId), AbstractClassRep::NetClassTypeEvent, mNetClassGroup);
      note->mEvent->write(this, stream);
   }
   stream->writeFlag(false);
}

void NetConnection::eventReadStartBlock(BitStream* stream)
{
   stream->read(&mNextRecvEventSeq);
   // Held events were all behind one missing sequence: they take the
   // sequences after it, in their saved order.
   U32 sequence = mNextRecvEventSeq + 1;
   // Restored entries are appended after any entries already held.
   EventNote** tail = &mReceivedEventQueue;
   while (*tail)
      tail = &(*tail)->mNextEvent;
   U32 count = 0;
   while (stream->readFlag() && stream->isValid())
   {
      const S32 classId = stream->readClassId(AbstractClassRep::NetClassTypeEvent, mNetClassGroup);
      ConsoleObject* object =
          classId < 0 ? nullptr
                      : ConsoleObject::createByClassId(mNetClassGroup, AbstractClassRep::NetClassTypeEvent,
                                                       U32(classId));
      NetEvent* event = dynamic_cast<NetEvent*>(object);
      // An unknown class, or more entries than MaxOrderedEventsAhead + 1, fails the block and
      // stops reading there.
      if (!event || ++count > MaxOrderedEventsAhead + 1)
      {
         delete object;
         setLastError("Invalid packet.");
         return;
      }
      event->unpack(this, stream);
      EventNote* note = EventNote::alloc();
      note->mEvent = event;
      event->incRef();
      note->mSeqCount = S32(sequence++);
      *tail = note;
      tail = &note->mNextEvent;
   }
}
