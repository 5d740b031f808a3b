#ifndef GAME_VEHICLES_HOVERVEHICLE_H
#define GAME_VEHICLES_HOVERVEHICLE_H

// The hovercraft: floats over terrain, interiors and water on two spring
// stabilisers at the front and back of its box, levels itself against the
// surface below, is pushed by main, reverse and strafe thrusters, brakes
// when the controls are released and falls with a reduced gravity when
// neither stabiliser reaches the ground. Clients leave a dust trail, run
// the thruster animation, play jet, engine and float sounds and emit jet
// particles from the nozzle nodes.

#include "game/vehicles/vehicle.h"

class TSThread;

class HoverVehicleData : public VehicleData
{
   typedef VehicleData Parent;

public:
   enum Sounds
   {
      JetSound,
      EngineSound,
      FloatSound,
      MaxSounds,
   };
   // Thrust states, each with its emitter and two nozzle slots.
   enum Jets
   {
      ForwardJetEmitter,
      BackwardJetEmitter,
      DownwardJetEmitter,
      MaxJetEmitters,
   };
   enum
   {
      JetsPerState = 2,
      MaxJetNodes = MaxJetEmitters * JetsPerState,
   };

   HoverVehicleData();

   DeclareConsoleClass(HoverVehicleData);
   static void initPersistFields();

   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   // The stabiliser length at the speed: stabLenMin at rest, stabLenMax at
   // the top thrust speed and above; stabLenMin when there is no top speed.
   F32 stabilizerLength(F32 speed) const;

   F32 dragForce;
   F32 vertFactor;
   F32 floatingThrustFactor;
   F32 mainThrustForce;
   F32 reverseThrustForce;
   F32 strafeThrustForce;
   F32 turboFactor;
   F32 stabLenMin;
   F32 stabLenMax;
   F32 stabSpringConstant;
   F32 stabDampingConstant;
   F32 gyroDrag;
   F32 normalForce;
   F32 restorativeForce;
   F32 steeringForce;
   F32 rollForce;
   F32 pitchForce;
   AudioProfile* sound[MaxSounds] = {};
   // Only the forward one has a field; the others stay empty.
   ParticleEmitterData* jetEmitter[MaxJetEmitters] = {};
   ParticleEmitterData* dustTrailEmitter;
   Point3F dustTrailOffset;
   F32 triggerTrailHeight;
   F32 dustTrailFreqMod;
   F32 floatingGravMag;
   F32 brakingForce;
   F32 brakingActivationSpeed;

   // Derived by preload.
   F32 maxThrustSpeed;
   S32 jetNode[MaxJetNodes]; // -1 none

   S32 soundId[MaxSounds] = {};
   S32 jetEmitterId[MaxJetEmitters] = {};
   S32 dustTrailEmitterId;
};

class HoverVehicle : public Vehicle
{
   typedef Vehicle Parent;

public:
   enum ThrustState
   {
      ThrustForward,
      ThrustBackward,
      ThrustNone,
   };
   enum
   {
      CollisionMask = 0x103610C, // with InteriorMapObjectType (0x100)
      // What the stabilisers reach: terrain, interiors, .map buildings
      // (InteriorMapObjectType 0x100, which the hull collides with) and water.
      StabilizerMask = 0x11C,
      StabilizerCount = 2,
   };

   HoverVehicle();
   ~HoverVehicle() override;

   DeclareConsoleClass(HoverVehicle);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void advanceTime(F32 dt) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void updateMove(const Move* move) override;
   void updateForces(F32 dt) override;
   U32 getCollisionMask() override { return CollisionMask; }

   HoverVehicleData* getHoverData() const { return mDataBlock; }
   bool isFloating() const { return mFloating; }
   S32 getThrustState() const { return mThrustState; }
   F32 getThrustLevel() const { return mThrustLevel; }
   // Compression of each stabiliser (0 front, 1 back) at the last step.
   F32 getStabilizerCompression(S32 index) const { return mCompression[index]; }
   ParticleEmitter* getDustTrailEmitter() const { return mDustTrailEmitter; }
   ParticleEmitter* getJetEmitter(S32 slot) const { return mJetEmitter[slot]; }
   AudioHandle getSound(S32 which) const { return mSound[which]; }
   bool isMaintaining() const { return mMaintaining; }
   TSThread* getThrustThread(S32 index) const { return mThread[index]; }

protected:
   void updateDustTrail(F32 dt);
   void updateJets(F32 dt);
   void updateThrustAnimation(F32 dt);

   HoverVehicleData* mDataBlock;
   SimObjectPtr<ParticleEmitter> mDustTrailEmitter;
   bool mFloating;
   F32 mThrustLevel;
   F32 mForwardThrust;
   F32 mReverseThrust;
   F32 mLeftThrust;
   F32 mRightThrust;
   AudioHandle mSound[HoverVehicleData::MaxSounds];
   S32 mThrustState;
   TSThread* mThread[2]; // "activateBack", then "maintainBack"
   S32 mActivateSequence;
   S32 mMaintainSequence;
   bool mMaintaining;
   F32 mCompression[StabilizerCount];
   SimObjectPtr<ParticleEmitter> mJetEmitter[HoverVehicleData::MaxJetNodes];
};

#endif
