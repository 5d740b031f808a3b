#ifndef GAME_FX_PARTICLEEMITTERNODE_H
#define GAME_FX_PARTICLEEMITTERNODE_H

// A placed emitter (smoke stacks, fountains, fires): the server object
// carries the transform and the emitter data block; each client's ghost owns
// a ParticleEmitter and feeds it every frame along its local up axis.

#include "console/simBase.h"
#include "game/fx/particle.h"
#include "game/gameBase.h"

class ParticleEmitter;

class ParticleEmitterNodeData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   ParticleEmitterNodeData();

   DeclareConsoleClass(ParticleEmitterNodeData);
   static void initPersistFields();

   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   F32 timeMultiple; // factor on the time handed to the emitter, 0.01 .. 100
};

class ParticleEmitterNode : public GameBase
{
   typedef GameBase Parent;

public:
   ParticleEmitterNode();
   ~ParticleEmitterNode() override;

   DeclareConsoleClass(ParticleEmitterNode);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void onGroupAdd() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void advanceTime(F32 dt) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;

   // Client: a new emitter of data takes over; the old one runs out.
   void setEmitterDataBlock(ParticleEmitterData* data);

   ParticleEmitterData* getEmitterDataBlock() const { return mEmitterDatablock; }
   ParticleEmitter* getEmitter() const { return mEmitter; }

private:
   // A registered emitter of data, or null with the warning printed.
   ParticleEmitter* makeEmitter(ParticleEmitterData* data);

   ParticleEmitterNodeData* mNodeData;
   ParticleEmitterData* mEmitterDatablock;
   S32 mEmitterDatablockId; // received from the server; 0 for none
   SimObjectPtr<ParticleEmitter> mEmitter;
   F32 mVelocity;
};

#endif
