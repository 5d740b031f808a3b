#ifndef GAME_VEHICLES_FLYINGVEHICLE_H
#define GAME_VEHICLES_FLYINGVEHICLE_H

// The aircraft: manoeuvring thrust in its horizontal plane, jets forward,
// backward or down, surface drag, levelling and speed damping at low speed,
// a lift that holds it a set height over the ground, and a flight ceiling
// from the mission's "MissionArea" above which its thrust fades. Clients
// run the jet animations, play engine and jet sounds and emit jet and
// contrail particles from the nozzle nodes.

#include "game/vehicles/vehicle.h"

class TSThread;

class FlyingVehicleData : public VehicleData
{
   typedef VehicleData Parent;

public:
   enum Sounds
   {
      JetSound,
      EngineSound,
      MaxSounds,
   };
   enum Jets
   {
      ForwardJetEmitter,
      BackwardJetEmitter,
      DownwardJetEmitter,
      TrailEmitter,
      MaxJetEmitters,
   };
   // Nozzle slots: two per jet group, then four contrails.
   enum JetNodes
   {
      ForwardJetNode = 0,
      BackwardJetNode = 2,
      DownwardJetNode = 4,
      TrailNode = 6,
      MaxJetNodes = 10,
   };

   FlyingVehicleData();

   DeclareConsoleClass(FlyingVehicleData);
   static void initPersistFields();

   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   AudioProfile* sound[MaxSounds] = {};
   F32 maneuveringForce;
   F32 horizontalSurfaceForce;
   F32 verticalSurfaceForce;
   F32 autoInputDamping;
   F32 steeringForce;
   F32 steeringRollForce;
   F32 rollForce;
   F32 autoAngularForce;
   F32 rotationalDrag;
   F32 autoLinearForce;
   F32 maxAutoSpeed;
   F32 hoverHeight;
   F32 createHoverHeight;
   ParticleEmitterData* jetEmitter[MaxJetEmitters] = {};
   F32 minTrailSpeed;
   F32 vertThrustMultiple;

   // Derived by preload: maneuveringForce / minDrag, 0 without drag.
   F32 maxSpeed;
   S32 jetNode[MaxJetNodes]; // -1 none

   S32 soundId[MaxSounds] = {};
   S32 jetEmitterId[MaxJetEmitters] = {};
};

class FlyingVehicle : public Vehicle
{
   typedef Vehicle Parent;

public:
   enum ThrustDirection
   {
      ThrustForward,
      ThrustBackward,
      ThrustDown,
   };
   enum
   {
      CollisionMask = 0x103611C, // with InteriorMapObjectType (0x100)
   };

   FlyingVehicle();
   ~FlyingVehicle() override;

   DeclareConsoleClass(FlyingVehicle);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void advanceTime(F32 dt) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void writePacketData(GameConnection* connection, BitStream* stream) override;
   void readPacketData(GameConnection* connection, BitStream* stream) override;
   void updateMove(const Move* move) override;
   void updateForces(F32 dt) override;
   U32 getCollisionMask() override { return CollisionMask; }

   // Holds createHoverHeight instead of hoverHeight while on.
   void useCreateHeight(bool enabled);
   bool isUsingCreateHeight() const { return mCreateHeightOn; }
   F32 getHoverHeight() const;
   // 0 at the hover height, just above 1 with nothing below within h + 10,
   // negative below the hover height. Kept in double: the single-precision
   // result would round the "nothing below" case down to exactly 1.
   F64 getHeightFactor();
   // Thrust share under the mission's flight ceiling, 0..1.
   static F32 ceilingFactor(F32 z);
   F32 getCeilingFactor() const { return mCeilingFactor; }
   S32 getThrustDirection() const { return mThrustDirection; }

   FlyingVehicleData* getFlyingData() const { return mDataBlock; }
   ParticleEmitter* getJetEmitter(S32 slot) const { return mJetEmitter[slot]; }
   AudioHandle getSound(S32 which) const { return mSound[which]; }
   TSThread* getJetThread(S32 index) const { return mThread[index]; }

protected:
   // One activate/maintain pair of jet animations.
   void updateJetAnimation(S32 first, bool forward, F32 dt);
   // Emits from the group's nozzles for ms, or lets them go when inactive.
   void updateEmitters(bool active, S32 emitter, S32 firstNode, S32 count, F32 dt);

   enum
   {
      BackActivate,
      BackMaintain,
      BottomActivate,
      BottomMaintain,
      ThreadCount,
   };

   FlyingVehicleData* mDataBlock;
   AudioHandle mSound[FlyingVehicleData::MaxSounds];
   bool mCreateHeightOn;
   F32 mCeilingFactor;
   Point2F mManeuver;
   S32 mThrustDirection;
   TSThread* mThread[ThreadCount];
   S32 mSequence[ThreadCount];
   bool mMaintaining[2]; // back, bottom
   SimObjectPtr<ParticleEmitter> mJetEmitter[FlyingVehicleData::MaxJetNodes];
};

#endif
