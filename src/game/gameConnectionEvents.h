#ifndef GAME_GAMECONNECTIONEVENTS_H
#define GAME_GAMECONNECTIONEVENTS_H

// The game's events on a GameConnection, all server to client and
// guaranteed ordered: one data block, a 2D or 3D sound to play, and the
// mission CRC.

#include "audio/audioDataBlock.h"
#include "console/simObject.h"
#include "math/mMatrix.h"
#include "sim/netEvent.h"

class AudioProfile;
class SimDataBlock;

class SimDataBlockEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   // Data blocks in flight per transfer.
   enum
   {
      DataBlockQueueCount = 16,
   };

   SimDataBlockEvent(SimDataBlock* object = nullptr, U32 index = 0, U32 total = 0, U32 sequence = 0);
   // Deletes a received object that was never handed on.
   ~SimDataBlockEvent() override;

   DeclareConsoleClass(SimDataBlockEvent);

   void write(NetConnection* connection, BitStream* stream) override;
   void pack(NetConnection* connection, BitStream* stream) override;
   void unpack(NetConnection* connection, BitStream* stream) override;
   void process(NetConnection* connection) override;
   void notifyDelivered(NetConnection* connection, bool delivered) override;

   U32 getIndex() const { return mIndex; }
   U32 getTotal() const { return mTotal; }

private:
   // The id, class and fields after the flag (pack and demo forms).
   void writeFields(NetConnection* connection, BitStream* stream, SimDataBlock* object);

   U32 mId;
   SimDataBlock* mObject; // received: owned until handed on
   U32 mIndex;
   U32 mTotal;
   U32 mSequence;
   bool mProcess;
};

class Sim2DAudioEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   explicit Sim2DAudioEvent(const AudioProfile* profile = nullptr);
   DeclareConsoleClass(Sim2DAudioEvent);

   void write(NetConnection* connection, BitStream* stream) override { pack(connection, stream); }
   void pack(NetConnection* connection, BitStream* stream) override;
   void unpack(NetConnection* connection, BitStream* stream) override;
   void process(NetConnection* connection) override;

   const AudioProfile* getProfile() const { return mProfile; }

private:
   // Null once a script deletes the profile while the event waits.
   SimObjectPtr<AudioProfile> mProfile;
};

class Sim3DAudioEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   explicit Sim3DAudioEvent(const AudioProfile* profile = nullptr, const MatrixF* transform = nullptr);
   DeclareConsoleClass(Sim3DAudioEvent);

   void write(NetConnection* connection, BitStream* stream) override { pack(connection, stream); }
   void pack(NetConnection* connection, BitStream* stream) override;
   void unpack(NetConnection* connection, BitStream* stream) override;
   void process(NetConnection* connection) override;

   const AudioProfile* getProfile() const { return mProfile; }
   const MatrixF& getTransform() const { return mTransform; }

private:
   // Null once a script deletes the profile while the event waits.
   SimObjectPtr<AudioProfile> mProfile;
   MatrixF mTransform;
};

class SetMissionCRCEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   explicit SetMissionCRCEvent(U32 crc = 0xFFFFFFFF);
   DeclareConsoleClass(SetMissionCRCEvent);

   void write(NetConnection* connection, BitStream* stream) override { pack(connection, stream); }
   void pack(NetConnection* connection, BitStream* stream) override;
   void unpack(NetConnection* connection, BitStream* stream) override;
   void process(NetConnection* connection) override;

private:
   U32 mCrc;
};

#endif
