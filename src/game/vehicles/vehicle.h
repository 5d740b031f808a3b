#ifndef GAME_VEHICLES_VEHICLE_H
#define GAME_VEHICLES_VEHICLE_H

// The rigid-body vehicle base and its data block. Moves become steering,
// throttle, jets and image triggers; the subclass supplies the forces of
// each sub-step; the body is integrated in sub-steps, collides through the
// convex system, sleeps when still, raises impact and liquid callbacks,
// plays impact and water sounds, drives dust, smoke and splash emitters and
// trails a third-person camera. Clients predict their own vehicle and warp
// the others to corrected positions.

#include "collision/collision.h"
#include "game/moveManager.h"
#include "game/shapeBase/shapeBase.h"
#include "game/vehicles/rigid.h"

class AudioProfile;
class ParticleEmitter;
class ParticleEmitterData;

class VehicleData : public ShapeBaseData
{
   typedef ShapeBaseData Parent;

public:
   enum
   {
      VC_NUM_DAMAGE_EMITTER_AREAS = 2,
      VC_NUM_DAMAGE_LEVELS = 2,
      VC_NUM_DAMAGE_EMITTERS = 3,
      VC_NUM_SPLASH_EMITTERS = 2,
      // Sub-steps per tick a server may ask for; more would stall every client.
      MaxIntegration = 64,
   };

   VehicleData();

   DeclareConsoleClass(VehicleData);
   static void initPersistFields();

   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   // The shape's node of each name into nodes, -1 where the shape has none.
   void findNodes(const char* const* names, S32 count, S32* nodes) const;

   // integration within 0..MaxIntegration and numDmgEmitterAreas within
   // 0..2, each with a warning when it was outside.
   void clampLimits();

   F32 jetForce;
   F32 jetEnergyDrain;
   F32 minJetEnergy;
   Point3F massCenter;
   Point3F massBox;
   F32 bodyRestitution;
   F32 bodyFriction;
   AudioProfile* softImpactSound;
   AudioProfile* hardImpactSound;
   F32 minImpactSpeed;
   F32 softImpactSpeed;
   F32 hardImpactSpeed;
   F32 minRollSpeed;
   F32 maxSteeringAngle;
   F32 maxDrag;
   F32 minDrag;
   S32 integration;
   F32 collisionTol;
   F32 contactTol;
   bool cameraRoll;
   F32 cameraLag;
   F32 cameraDecay;
   F32 cameraOffset;
   ParticleEmitterData* dustEmitter;
   F32 triggerDustHeight;
   F32 dustHeight;
   ParticleEmitterData* damageEmitterList[VC_NUM_DAMAGE_EMITTERS];
   ParticleEmitterData* splashEmitterList[VC_NUM_SPLASH_EMITTERS];
   Point3F damageEmitterOffset[VC_NUM_DAMAGE_EMITTER_AREAS];
   F32 damageLevelTolerance[VC_NUM_DAMAGE_LEVELS];
   F32 numDmgEmitterAreas;
   F32 splashFreqMod;
   F32 splashVelEpsilon;
   F32 exitSplashSoundVelocity;
   F32 softSplashSoundVelocity;
   F32 mediumSplashSoundVelocity;
   F32 hardSplashSoundVelocity;
   enum WaterSound
   {
      ExitWater,
      ImpactSoft,
      ImpactMedium,
      ImpactHard,
      Wake,
      MaxWaterSounds,
   };
   AudioProfile* waterSound[MaxWaterSounds];
   F32 collDamageThresholdVel;
   F32 collDamageMultiplier;

   // Received ids, resolved by preload; 0 none.
   S32 softImpactSoundId;
   S32 hardImpactSoundId;
   S32 dustEmitterId;
   S32 damageEmitterId[VC_NUM_DAMAGE_EMITTERS];
   S32 splashEmitterId[VC_NUM_SPLASH_EMITTERS];
};

class Vehicle : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum MaskBits
   {
      PositionMask = BIT(25),
      EnergyMask = BIT(26),
      NextFreeMask = BIT(27),
   };

   enum
   {
      VehicleObjectType = 0x10000,
      // Corpse velocity is read through ShapeBase; triggers and items by type.
      ServerOverlapMask = 0x108020,
      MaxPredictionTicks = 30,
   };

   Vehicle();
   ~Vehicle() override;

   DeclareConsoleClass(Vehicle);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void disableCollision() override;
   void enableCollision() override;
   void setWorldTransform(const MatrixF& mat) override;
   Point3F getVelocity() const override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void interpolateTick(F32 delta) override;
   void advanceTime(F32 dt) override;
   void writePacketData(GameConnection* connection, BitStream* stream) override;
   void readPacketData(GameConnection* connection, BitStream* stream) override;
   void setEnergyLevel(F32 energy) override;
   void mountObject(ShapeBase* object, U32 node) override;
   void getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot) override;
   void getCameraTransform(F32* pos, MatrixF* mat) override;
   void applyImpulse(const Point3F& position, const Point3F& impulse) override;

   // ---- the subclasses' part ---------------------------------------------------------
   virtual void updateMove(const Move* move);
   // Forces and turning moment of one sub-step of dt seconds.
   virtual void updateForces(F32) {}
   virtual U32 getCollisionMask() { return 0; }
   // False, with one warning per vehicle, when the body's motion was not
   // finite and had to be put back at rest where the object stands.
   bool keepRigidFinite();
   // A body state read from the network, bounded where it feeds the physics:
   // false when a number is not finite; otherwise the orientation is made a
   // unit one and a motion faster than MaxNetSpeed or spinning faster than
   // MaxNetSpin is cut to it (the inertia tensor follows the orientation).
   bool boundNetState(QuatF* rotation, Point3F* linear, Point3F* angular);
   // A value of a body's state read from the network: false when it is not
   // finite, otherwise it is cut to -limit..limit.
   static bool readBounded(BitStream* stream, F32* value, F32 limit);
   // The body's hull leaves every working list and collision state;
   // built again from the current shape instance and collision details.
   void releaseBodyConvex();
   void buildBodyConvex();
   virtual bool getAIMove(Move*) { return false; }

   // The fastest motion (units a second) and spin (radians a second) a body
   // read from the network keeps: far beyond any vehicle's in play, and low
   // enough that the speeds, energies and counts made from them stay finite.
   static constexpr F32 MaxNetSpeed = 10000.0f;
   static constexpr F32 MaxNetSpin = 1000.0f;
   // A wheel's spin (radians a second) and tyre deformations from the network.
   static constexpr F32 MaxNetWheelState = 10000.0f;

   // A steering angle within -max..max as the 0..1 the network carries, and back.
   static F32 steeringToUnit(F32 value, F32 max);
   static F32 steeringFromUnit(F32 unit, F32 max);

   VehicleData* getVehicleData() const { return mDataBlock; }
   RigidBody& getRigid() { return mRigid; }
   const RigidBody& getRigid() const { return mRigid; }
   const Point2F& getSteering() const { return mSteering; }
   F32 getThrottle() const { return mThrottle; }
   bool isJetting() const { return mJetting; }
   bool isInLiquid() const { return mInLiquid; }
   const Move& getLastMove() const { return mLastMove; }
   const CollisionList& getCollisionList() const { return mCollisionList; }
   S32 getRestCount() const { return mRestCount; }
   S32 getWarpTicks() const { return mDelta.warpTicks; }
   S32 getWarpCount() const { return mDelta.warpCount; }
   S32 getPredictionTicks() const { return mPredictionCount; }
   const Point3F& getCameraLagOffset() const { return mCameraOffset; }
   // The render position the last interpolation drew.
   Point3F getInterpolatedPosition() const { return mDelta.pos + mDelta.posVec * mDelta.dt; }

   bool disableMove;

protected:
   // One sub-step of dt seconds.
   bool updatePos(F32 dt);
   // Contacts of the body in its current placement; true when any was resolved.
   bool collide(F32 dt);
   // The collision list for the body as it stands; nearest, when given, the
   // distance to the closest geometry within reach (left alone when none).
   void findContacts(F32 reach, F32* nearest);
   // Collisions and resting contacts of the list over dt, a piece of a
   // sub-step of subStep seconds; true when any collided.
   bool resolveContactList(F32 dt, F32 subStep);
   // How far the body's fastest point moves in dt at its present motion.
   F32 getBodyTravel(F32 dt) const;
   bool resolveCollisions(F32 subStep);
   void resolveContacts(F32 dt);
   // Whether every point of the body in the collision list moves away from
   // what it touches.
   bool leavingContacts() const;
   void updateWorkingCollisionSet(U32 mask);
   void checkTriggers();
   void updateLiquid();
   void setPosition(const Point3F& pos, const QuatF& rot);
   void setRenderPosition(const Point3F& pos, const QuatF& rot);
   void updateDust(F32 dt);
   // Dust over terrain takes the colours of the hit square's material.
   static void setDustColors(ParticleEmitter* emitter, const RayInfo& hit);
   void updateDamageSmoke(F32 dt);
   void updateSplash(F32 dt);
   // Client impact and water sounds after a sub-step.
   void playSubStepSounds(bool collided, const Point3F& oldVelocity);
   // Emits dt's particles of data from a shape node, making the emitter on
   // first use; nothing without data or with a node the shape lacks.
   void emitAtNode(SimObjectPtr<ParticleEmitter>& emitter, ParticleEmitterData* data, S32 node, F32 dt);
   // The emitter finishes its particles and goes; the pointer is cleared.
   static void releaseEmitter(SimObjectPtr<ParticleEmitter>& emitter);
   static void stopSound(AudioHandle& handle);

   struct StateDelta
   {
      Move move;
      F32 dt;
      Point3F pos;
      Point3F posVec;
      QuatF rot[2];
      S32 warpTicks;
      S32 warpCount;
      Point3F warpOffset;
      QuatF warpRot[2];
   };

   VehicleData* mDataBlock;
   StateDelta mDelta;
   S32 mPredictionCount;
   bool mInLiquid;
   AudioHandle mWakeHandle;
   Point3F mCameraOffset;
   Point2F mSteering;
   F32 mThrottle;
   bool mJetting;
   // The last update read left out the state the controlling client predicts.
   bool mSkippedControlState;
   Move mLastMove;
   bool mWarnedNotFinite = false;
   CollisionList mCollisionList;
   RigidBody mRigid;
   ShapeBaseConvex mConvex;
   S32 mRestCount;
   SimObjectPtr<ParticleEmitter> mDustEmitter;
   SimObjectPtr<ParticleEmitter> mDamageEmitterList[VehicleData::VC_NUM_DAMAGE_EMITTERS];
   SimObjectPtr<ParticleEmitter> mSplashEmitterList[VehicleData::VC_NUM_SPLASH_EMITTERS];
};

#endif
