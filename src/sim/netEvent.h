#ifndef SIM_NETEVENT_H
#define SIM_NETEVENT_H

// Small self-describing messages posted on a connection. Each class picks a
// delivery guarantee; the connection's queues resend, reorder and confirm
// them from the per-packet verdicts of the connection protocol.

#include "console/consoleObject.h"
#include "platform/types.h"

class BitStream;
class NetConnection;

class NetEvent : public ConsoleObject
{
public:
   enum GuaranteeType
   {
      GuaranteedOrdered = 0,
      Guaranteed = 1,
      Unguaranteed = 2,
   };

   S32 mRefCount = 0;
   U32 mGuaranteeType = GuaranteedOrdered;
   U32 mSourceConnectionId = 0;

   NetEvent() {}

   void incRef() { mRefCount++; }
   // Deletes the event when the last reference goes.
   void decRef()
   {
      if (--mRefCount <= 0) delete this;
   }

   // Demo start-block form; readers use unpack.
   virtual void write(NetConnection* connection, BitStream* stream) = 0;
   virtual void pack(NetConnection* connection, BitStream* stream) = 0;
   virtual void unpack(NetConnection* connection, BitStream* stream) = 0;
   virtual void process(NetConnection* connection) = 0;
   virtual void notifySent(NetConnection*) {}
   virtual void notifyDelivered(NetConnection*, bool) {}
};

// Ghosting and file-transfer control messages (3-bit message codes).
class ConnectionMessageEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   ConnectionMessageEvent(U32 sequence = 0, U32 message = 0, U32 ghostCount = 0)
       : mSequence(sequence), mMessage(message), mGhostCount(ghostCount)
   {
   }

   DeclareConsoleClass(ConnectionMessageEvent);

   void write(NetConnection* connection, BitStream* stream) override { pack(connection, stream); }
   void pack(NetConnection* connection, BitStream* stream) override;
   void unpack(NetConnection* connection, BitStream* stream) override;
   void process(NetConnection* connection) override;

private:
   U32 mSequence;
   U32 mMessage;
   U32 mGhostCount;
};

// Queue entry referencing one event; pooled process-wide.
struct EventNote
{
   NetEvent* mEvent;
   S32 mSeqCount; // -1 for unordered events
   EventNote* mNextEvent;

   static EventNote* alloc();
   static void free(EventNote* note);
   // Live entries, for tests of the pool.
   static U32 liveCount();
};

#endif
