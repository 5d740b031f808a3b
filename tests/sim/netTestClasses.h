/*
 * A TestNetConnection keeps logs per instance and counters shared by every instance, which
 * fixtures reset and tests compare before and after a step. Its accessors expose protected rate,
 * sequence and delay state, and a filter can drop packets after they are recorded. Events derive
 * from TestEventBase, whose guarantee type comes from the template argument. They report
 * processing and delivery outcome to a log shared per guarantee type.
 */
#ifndef TESTS_SIM_NETTESTCLASSES_H
#define TESTS_SIM_NETTESTCLASSES_H

// A remotely creatable connection that records its callbacks and can drop or
// hold back the packets it sends, and event classes of each guarantee.

#include <functional>
#include <string>
#include <vector>

#include "core/bitStream.h"
#include "sim/netConnection.h"
#include "sim/netEvent.h"

class TestNetConnection : public NetConnection
{
   typedef NetConnection Parent;

public:
   DeclareConsoleClass(TestNetConnection);

   bool canRemoteCreate() override { return true; }
   // Only the initiating side is flagged as the connection to the server, and both the
   // per-instance and the static established counts rise.
   void onConnectionEstablished(bool isInitiator) override
   {
      // As the game connection does: the initiating side is the client.
      if (isInitiator) setTypeFlag(ConnectionToServer);
      established++;
      sEstablishedCount++;
   }
   void onConnectTimedOut() override { sConnectTimedOutCount++; }
   void onTimedOut() override { sTimedOutCount++; }
   void onConnectionRejected(const char* reason) override { sRejectReason = reason; }
   void connectionError(const char* text) override { errors.push_back(text); }
   bool readConnectRequest(BitStream* stream, const char** errorString) override
   {
      // The refusal text is what the handshake test expects the rejection to be caused by;
      // otherwise the parent's check decides.
      if (sFailRequest)
      {
         *errorString = "TEST_REFUSED";
         return false;
      }
      return Parent::readConnectRequest(stream, errorString);
   }
   void sendPacket(BitStream* stream) override
   {
      // The bytes up to getPosition are copied before the filter runs, so dropped packets still
      // appear in sentPackets.
      sentPackets.emplace_back(stream->getBuffer(), stream->getBuffer() + stream->getPosition());
      if (filter && !filter(stream)) return;
      Parent::sendPacket(stream);
   }
   void handleConnectionMessage(U32 message, U32 sequence, U32 ghostCount) override
   {
      messages.push_back({message, sequence, ghostCount});
   }
   void demoPlaybackComplete() override { sPlaybackCompleteCount++; }
   void handleRecordedBlock(U32 type, U32 size, const void* data) override
   {
      const U8* bytes = static_cast<const U8*>(data);
      playedBlocks.push_back({type, std::vector<U8>(bytes, bytes + size)});
      // The block is recorded first, then passed on so the parent still handles it.
      Parent::handleRecordedBlock(type, size, data);
   }

   U32 getSendDelayCredit() const { return mSendDelayCredit; }
   // curRate and maxRate return references, so tests can change the live rates as well as read
   // them.
   NetRate& curRate() { return mCurRate; }
   NetRate& maxRate() { return mMaxRate; }
   U32 lastSeqRecvd() const { return mLastSeqRecvd; }
   U32 lastSendSeq() const { return mLastSendSeq; }
   U32 highestAckedSeq() const { return mHighestAckedSeq; }

   struct Message
   {
      U32 message, sequence, ghostCount;
   };
   struct Block
   {
      U32 type;
      std::vector<U8> bytes;
   };

   S32 established = 0;
   std::vector<std::string> errors;
   std::vector<std::vector<U8>> sentPackets;
   std::vector<Message> messages;
   std::vector<Block> playedBlocks;
   // False drops the packet (after it was counted).
   std::function<bool(BitStream*)> filter;

   // Shared by every instance. The handshake fixture zeroes only the established and
   // connect-timeout counts, while sConstructed and sDestroyed run for the whole test binary.
   static inline S32 sEstablishedCount = 0;
   static inline S32 sConnectTimedOutCount = 0;
   static inline S32 sTimedOutCount = 0;
   static inline S32 sPlaybackCompleteCount = 0;
   // Static, so the test that sets it must clear it before other requests arrive.
   static inline bool sFailRequest = false;
   static inline std::string sRejectReason;
   static inline S32 sConstructed = 0;

   static inline S32 sDestroyed = 0;

   TestNetConnection() { sConstructed++; }
   ~TestNetConnection() override { sDestroyed++; }
};

// Connection classes a peer must not get constructed: one not flagged as
// remotely creatable, and a plain Sim object.
class TestLocalOnlyConnection : public NetConnection
{
   typedef NetConnection Parent;

public:
   DeclareConsoleClass(TestLocalOnlyConnection);
   TestLocalOnlyConnection() { sConstructed++; }
   // canRemoteCreate returns true, yet this class is not registered as remotely creatable, and the
   // handshake test expects a connect request naming it to construct nothing.
   bool canRemoteCreate() override { return true; }
   static inline S32 sConstructed = 0;
};

class TestPlainObject : public SimObject
{
   typedef SimObject Parent;

public:
   DeclareConsoleClass(TestPlainObject);
   TestPlainObject() { sConstructed++; }
   static inline S32 sConstructed = 0;
};

// Records what it receives and how its delivery ended.
struct EventLog
{
   std::vector<U32> processed;
   std::vector<U32> delivered;
   std::vector<U32> lost;
   // Resets every list by assigning a default-constructed log.
   void clear() { *this = EventLog(); }
};

template <U32 Guarantee> class TestEventBase : public NetEvent
{
public:
   U32 value = 0;
   // The guarantee type is fixed for each subclass by the template argument.
   TestEventBase(U32 v = 0) : value(v) { mGuaranteeType = Guarantee; }
   void write(NetConnection* c, BitStream* s) override { pack(c, s); }
   // Only the low 16 bits of value travel, so values above 65535 do not survive. write packs
   // exactly as pack does.
   void pack(NetConnection*, BitStream* s) override { s->writeInt(S32(value), 16); }
   void unpack(NetConnection*, BitStream* s) override { value = U32(s->readInt(16)); }
   void process(NetConnection*) override { log().processed.push_back(value); }
   void notifyDelivered(NetConnection*, bool delivered) override
   {
      (delivered ? log().delivered : log().lost).push_back(value);
   }
   // The function-local static gives one log per template instantiation, so TestOrderedEvent and
   // TestClientToServerEvent, both GuaranteedOrdered, write to the same log.
   static EventLog& log()
   {
      static EventLog instance;
      return instance;
   }
};

// Each use defines a named event class with its own console class declaration on top of the base
// for its guarantee.
#define DECLARE_TEST_EVENT(name, guarantee)                                                                  \
   class name : public TestEventBase<NetEvent::guarantee>                                                    \
   {                                                                                                         \
      typedef NetEvent Parent;                                                                               \
                                                                                                             \
   public:                                                                                                   \
      name(U32 v = 0) : TestEventBase<NetEvent::guarantee>(v) {}                                             \
      DeclareConsoleClass(name);                                                                             \
   };

DECLARE_TEST_EVENT(TestOrderedEvent, GuaranteedOrdered)
DECLARE_TEST_EVENT(TestGuaranteedEvent, Guaranteed)
DECLARE_TEST_EVENT(TestUnguaranteedEvent, Unguaranteed)
DECLARE_TEST_EVENT(TestClientToServerEvent, GuaranteedOrdered)

#endif
