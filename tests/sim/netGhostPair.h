#ifndef TESTS_SIM_NETGHOSTPAIR_H
#define TESTS_SIM_NETGHOSTPAIR_H

// A connection that ghosts from its accepting half to its initiating half,
// over a local pair or UDP, and a link between the halves of a local pair
// that loses some packets and delivers others late and out of order.

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/bitStream.h"
#include "sim/netConnection.h"

class GhostPairConnection : public NetConnection
{
   typedef NetConnection Parent;

public:
   DeclareConsoleClass(GhostPairConnection);

   bool canRemoteCreate() override { return true; }
   void onConnectionEstablished(bool isInitiator) override
   {
      if (isInitiator)
      {
         setTypeFlag(ConnectionToServer);
         setGhostTo(true);
      }
      else
         setGhostFrom(true);
   }
   void connectionError(const char* text) override { errors.push_back(text); }
   void sendPacket(BitStream* stream) override
   {
      if (link && !link(this, stream)) return;
      Parent::sendPacket(stream);
   }
   // Writes one data packet now, as the send point of a demo does.
   void sendNow() { checkPacketSend(true); }

   std::vector<std::string> errors;
   // False keeps the packet from its peer.
   std::function<bool(GhostPairConnection*, BitStream*)> link;
};

// Loses lossPercent of the packets and holds back heldPercent, which
// deliverHeld hands over newest first.
class LossyLink
{
public:
   LossyLink(U32 lossPercent, U32 heldPercent, U32 seed = 7)
       : mRandom(seed), mLoss(lossPercent), mHeld(heldPercent)
   {
   }

   void attach(GhostPairConnection* connection)
   {
      connection->link = [this](GhostPairConnection* from, BitStream* stream) { return pass(from, stream); };
   }

   bool pass(GhostPairConnection* from, BitStream* stream)
   {
      const U32 roll = mRandom() % 100;
      if (roll < mLoss)
      {
         lost++;
         return false;
      }
      if (roll < mLoss + mHeld)
      {
         mHeldPackets.push_back({from->getRemoteConnection(),
                                 std::vector<U8>(stream->getBuffer(), stream->getBuffer() + stream->getPosition())});
         return false;
      }
      return true;
   }

   void deliverHeld()
   {
      std::vector<std::pair<SimObjectPtr<NetConnection>, std::vector<U8>>> late;
      late.swap(mHeldPackets);
      for (auto packet = late.rbegin(); packet != late.rend(); ++packet)
         if (NetConnection* to = packet->first)
         {
            BitStream stream(packet->second.data(), S32(packet->second.size()));
            to->processRawPacket(&stream);
         }
   }

   U32 lost = 0;

private:
   std::mt19937 mRandom;
   U32 mLoss;
   U32 mHeld;
   std::vector<std::pair<SimObjectPtr<NetConnection>, std::vector<U8>>> mHeldPackets;
};

#endif
