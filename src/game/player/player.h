#ifndef GAME_PLAYER_PLAYER_H
#define GAME_PLAYER_PLAYER_H

// The player's data block: movement limits and forces, jetpack, landing and
// water settings, hit-box proportions, effects and sounds, and the table of
// action animations measured from the shape.

#include "collision/boxConvex.h"
#include "game/moveManager.h"
#include "game/shapeBase/shapeBase.h"

class AudioProfile;
class DecalData;
class ParticleEmitter;
class ParticleEmitterData;
class SplashData;
class TerrainBlock;
struct RayInfo;

class PlayerData : public ShapeBaseData
{
   typedef ShapeBaseData Parent;

public:
   enum Sounds
   {
      FootSoft,
      FootHard,
      FootMetal,
      FootSnow,
      FootShallowSplash,
      FootWading,
      FootUnderWater,
      FootBubbles,
      MoveBubbles,
      WaterBreath,
      ImpactSoft,
      ImpactHard,
      ImpactMetal,
      ImpactSnow,
      ImpactWaterEasy,
      ImpactWaterMedium,
      ImpactWaterHard,
      ExitWater,
      JetSound,
      MaxSounds
   };

   enum
   {
      // Fixed entries of the action table, referred to by index.
      RootAnim,
      RunForwardAnim,
      BackBackwardAnim,
      SideLeftAnim,
      FallAnim,
      JumpAnim,
      StandJumpAnim,
      LandAnim,
      NumTableActionAnims,
      NumActionAnims = 520,
      NullAnimation = 511, // "no action" in a 9-bit field
      ActionAnimBits = 9,
      NumSpineNodes = 6,
      NumRecoilSequences = 3,
      NumJetEmitters = 2,
      NumSplashEmitters = 3,
      MaxDelay = 127, // recoverDelay and jumpDelay travel in 7 bits
   };

   struct ActionAnimation
   {
      InternedString name;
      S32 sequence = -1;
      Point3F direction = Point3F(0, 0, 0); // object space, unit or zero
      F32 speed = 0;                        // ground speed, units/s
      bool velocityScale = false;           // time scale follows the velocity
      bool death = false;
   };

   PlayerData();

   DeclareConsoleClass(PlayerData);
   static void initPersistFields();

   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   bool renderFirstPerson;
   F32 pickupRadius;
   F32 minLookAngle; // radians
   F32 maxLookAngle;
   F32 maxFreelookAngle;
   F32 maxTimeScale;
   F32 maxStepHeight;
   F32 runForce;
   F32 runEnergyDrain;
   F32 minRunEnergy;
   F32 maxForwardSpeed;
   F32 maxBackwardSpeed;
   F32 maxSideSpeed;
   F32 maxUnderwaterForwardSpeed;
   F32 maxUnderwaterBackwardSpeed;
   F32 maxUnderwaterSideSpeed;
   F32 runSurfaceAngle; // degrees
   F32 minImpactSpeed;
   S32 recoverDelay; // ticks
   F32 recoverRunForceScale;
   F32 jumpForce;
   F32 jumpEnergyDrain;
   F32 minJumpEnergy;
   F32 minJumpSpeed;
   F32 maxJumpSpeed;
   F32 jumpSurfaceAngle;
   S32 jumpDelay; // ticks
   F32 jetPackForce;
   F32 jetPackEnergyDrain;
   F32 powerupJetDrainModifier;
   F32 powerupRunModifier;
   F32 powerupJumpModifier;
   F32 powerupForceRadius;
   F32 powerupForcePower;
   S32 powerupCooldownDrainTime; // ms
   F32 jetPackMinEnergy;
   F32 jetPackMinSpeed;
   F32 jetPackMaxSpeed;
   F32 jetPackSurfaceAngle;
   ParticleEmitterData* jetPackEmitter[NumJetEmitters];
   Point3F boxSize; // "boundingBox"
   F32 boxHeadPercentage;
   F32 boxTorsoPercentage;
   S32 boxHeadLeftPercentage;
   S32 boxHeadRightPercentage;
   S32 boxHeadBackPercentage;
   S32 boxHeadFrontPercentage;
   F32 horizMaxSpeed;
   F32 horizResistSpeed;
   F32 horizResistFactor;
   F32 upMaxSpeed;
   F32 upResistSpeed;
   F32 upResistFactor;
   DecalData* decalData;
   F32 decalOffset;
   ParticleEmitterData* footPuffEmitter;
   S32 footPuffNumParts;
   F32 footPuffRadius;
   ParticleEmitterData* dustEmitter;
   AudioProfile* sound[MaxSounds];
   F32 medSplashSoundVel;
   F32 hardSplashSoundVel;
   F32 exitSplashSoundVel;
   SplashData* splash;
   F32 splashVelocity;
   F32 splashAngle;
   F32 splashFreqMod;
   F32 splashVelEpsilon;
   F32 bubbleEmitTime; // seconds
   ParticleEmitterData* splashEmitterList[NumSplashEmitters];
   F32 footSplashHeight;
   F32 groundImpactMinSpeed;
   Point3F groundImpactShakeFreq;
   Point3F groundImpactShakeAmp;
   F32 groundImpactShakeDuration; // seconds
   F32 groundImpactShakeFalloff;

   // Derived by preload.
   F32 runSurfaceCos;
   F32 jumpSurfaceCos;
   S32 lookAction; // 0 when the shape has no "look"
   Point3F eyePosition; // the eye node's place in the shape at rest; 0 without one
   S32 spineNode[NumSpineNodes];
   S32 recoilSequence[NumRecoilSequences];
   ActionAnimation actionList[NumActionAnims];
   S32 actionCount;

   // Datablock ids received from the server, resolved by preload; 0 none.
   S32 soundId[MaxSounds];
   S32 jetPackEmitterId[NumJetEmitters];
   S32 splashEmitterId[NumSplashEmitters];
   S32 footPuffEmitterId;
   S32 dustEmitterId;
   S32 decalDataId;
   S32 splashId;

private:
   void buildActionTable();
};

// The walking, jumping, swimming and jetpack-flying character. The server
// runs its movement on each tick's move and picks its action animation; the
// controlling client predicts it with the same code from its exact packet
// data, other clients warp to each ghost update and predict in between.
class Player : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum ActionState
   {
      NullState,
      MoveState,
      RecoverState,
      NumStateBits = 3,
   };

   enum MaskBits
   {
      ActionMask = BIT(25),    // script action and arm animations
      MoveStateMask = BIT(26), // position, velocity, state, rotation, head, last move
      ImpactMask = BIT(28),    // a pending impact sound
      PowerupMask = BIT(29),   // jetpack, art status, modifiers, long jump
   };

   enum
   {
      PlayerObjectType = 0x4000,
      AIPlayerObjectType = 0x2000000, // bit 25: AI players
      // InteriorMapObjectType (0x100) with the other buildings: a .map
      // structure's walls stop players as an interior's do.
      MoveMask = 0x1181619c,
      ServerContactMask = 0x1191e1bc,
      ClientContactMask = 0x1181619c,
      MaxMoveRetries = 5,
      MaxDisplacementDepth = 16,
      NewAnimationTickTime = 4,
      MountPendingTickWait = 416, // 13 s
      NumJetpackTypes = 2,
   };

   // The action animation now playing.
   struct ActionAnimation
   {
      U32 action = PlayerData::NullAnimation;
      TSThread* thread = nullptr;
      S32 delayTicks = 0; // an ended action waits this long before the next pick
      bool forward = true;
      bool firstPerson = false; // spine stays animated in first person
      bool waitForEnd = false;
      bool holdAtEnd = false;
      bool animateOnServer = false;
      bool atEnd = false;
   };

   // Interpolation and prediction between ticks.
   struct Interpolation
   {
      Move lastMove;
      F32 dt = 0; // fraction of the tick at the last interpolation
      Point3F pos{0, 0, 0}, rot{0, 0, 0}, head{0, 0, 0};
      Point3F posStep{0, 0, 0}, rotStep{0, 0, 0}, headStep{0, 0, 0};
      S32 warpTicks = 0;
      Point3F warpPosStep{0, 0, 0}, warpRotStep{0, 0, 0};
   };

   Player();
   ~Player() override;

   DeclareConsoleClass(Player);
   static void initPersistFields();
   // The class's script variables.
   static void consoleInit();

   bool onAdd() override;
   void onRemove() override;
   void onDeleteNotify(SimObject* object) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void onScaleChanged() override;
   void processTick(const Move* move) override;
   void interpolateTick(F32 delta) override;
   void advanceTime(F32 dt) override;
   void setWorldTransform(const MatrixF& mat) override;
   void buildConvex(const Box3F& box, Convex* convex) override;
   bool buildPolyList(AbstractPolyList* polyList, const Box3F& box, const SphereF& sphere) override;
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   Point3F getVelocity() const override { return mVelocity; }
   void setVelocity(const Point3F& velocity) override;
   Point3F getMomentum() const override;
   void setMomentum(const Point3F& momentum) override;
   bool displaceObject(const Point3F& displacement) override;
   void applyImpulse(const Point3F& point, const Point3F& impulse) override;
   ShapeBase* getControlObject() override { return mControlObject; }
   // Refuses an object that (through its controllers) already controls this player.
   void setControlObject(ShapeBase* object) override;
   void setControllingClient(GameConnection* connection) override;
   void onImageRecoil(U32 slot, ShapeBaseImageData::StateData::RecoilState recoil) override;
   void onUnmount(ShapeBase* object, S32 node) override;
   // The eye turns with the head: its pitch, then its free-look yaw.
   void getEyeTransform(MatrixF* mat) override;
   void getRenderEyeTransform(MatrixF* mat) override;
   void getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot) override;
   // The image's muzzle pulled back out of a wall it reaches into, aimed
   // where the head looks.
   void getMuzzleTransform(U32 slot, MatrixF* mat) override;
   void getRenderMuzzleTransform(U32 slot, MatrixF* mat) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void writePacketData(GameConnection* connection, BitStream* stream) override;
   void readPacketData(GameConnection* connection, BitStream* stream) override;

   // One move of the movement physics.
   virtual void updateMove(const Move* move);
   // Plays an arm animation; false when it has no sequence or already plays.
   virtual bool setArmThread(U32 action);
   // Starts an action animation; indices past the table are ignored.
   virtual void setActionThread(U32 action, bool forward, bool hold = false, bool wait = false,
                                bool firstPerson = false, bool forceSet = false);
   virtual void updateActionThread();
   virtual void pickActionAnimation();
   virtual bool getAIMove(Move*) { return false; }

   // By name among the entries after "root" (case-blind); false when none has it.
   bool setActionThread(const char* name, bool hold, bool firstPerson);
   bool setArmThread(const char* name);
   bool canJump();
   bool canJet();
   void setState(ActionState state, U32 ticks = 0);
   ActionState getState() const { return mState; }
   const char* getStateName();
   // Vertical zone ("legs", "torso", "head") and quadrant of a world point.
   void getDamageLocation(const Point3F& point, const char*& zone, const char*& quadrant);
   void setPosition(const Point3F& pos, const Point3F& rot);
   // The render transform; a dead body leans to the ground, storing its lean
   // only when dt is negative (a warp).
   void setRenderPosition(const Point3F& pos, const Point3F& rot, F32 dt = -1);
   // With the player's and its mount's collision off: the ray between the
   // points and the box at the new one meet nothing that stops movement.
   bool checkDismountPosition(const MatrixF& oldMat, const MatrixF& newMat);
   bool isInDeathAnimation() const;

   PlayerData* getPlayerData() const { return mDataBlock; }
   U32 getAction() const { return mActionAnimation.action; }
   const ActionAnimation& getActionAnimation() const { return mActionAnimation; }
   U32 getArmAction() const { return mArmAnimation; }
   TSThread* getArmThread() const { return mArmThread; }
   TSThread* getHeadPitchThread() const { return mHeadVThread; }
   TSThread* getHeadYawThread() const { return mHeadHThread; }
   S32 getRecoverTicks() const { return mRecoverTicksLeft; }
   S32 getJumpDelayTicks() const { return mJumpDelay; }
   bool isJetting() const { return mJetting; }
   bool isJetExhausted() const { return mJetExhausted; }
   bool isInMissionArea() const { return mInMissionArea; }
   const Point3F& getRotation() const { return mRot; }
   const Point3F& getHeadRotation() const { return mHead; }
   void setHeadPitch(F32 radians);
   const Interpolation& getInterpolation() const { return mDelta; }
   const Point3F& getDeathNormal() const { return mDeathNormal; }
   F32 getDeathTilt() const { return mDeathTilt; }

   // Script-set state.
   void setJetpackEnabled(bool enabled);
   bool isJetpackEnabled() const { return mJetpackEnabled; }
   // Jetpack types outside 0..1 are held to the nearer one.
   void setJetpackType(S32 type);
   S32 getJetpackType() const { return mJetpackType; }
   // Modifiers in tenths (10 = 1.0).
   void setJetPackForceMod(S32 tenths);
   void setMaxForwardSpeedMod(S32 tenths);
   S32 getJetPackForceMod() const { return mJetPackForceMod; }
   S32 getMaxForwardSpeedMod() const { return mMaxForwardSpeedMod; }
   void setChargeValue(S32 value) { mChargeValue = value; }
   S32 getChargeValue() const { return mChargeValue; }
   void setArtStatus(F32 status);
   F32 getArtStatus() const { return mArtStatus; }
   void setOverrideMove(bool on) { mOverrideMove = on; }
   void setPowerupJetpack(bool on) { mPowerupJetpack = on; }
   void setPowerupRun(bool on) { mPowerupRun = on; }
   void setPowerupForce(bool on) { mPowerupForce = on; }
   void setPowerupLongJump(bool on);
   bool getPowerupJetpack() const { return mPowerupJetpack; }
   bool getPowerupRun() const { return mPowerupRun; }
   bool getPowerupForce() const { return mPowerupForce; }
   bool getPowerupLongJump() const { return mPowerupLongJump; }
   void startPowerupCooldown();
   F32 getPowerupCooldown() const { return mPowerupCooldown; }
   // The impulse 500 away from point; none at the player's own position.
   void repelFrom(const Point3F& point);

   // The last contact search: run and jump surfaces and the contact normal.
   bool hasRunSurface() const { return mContactRun; }
   bool hasJumpSurface() const { return mContactJump; }

   // ---- client effects ----------------------------------------------------------------
   // Sound type of the ground a foot or landing ray hit: the terrain
   // material's entry in "MaterialPropertyMap" (0 soft, 1 hard, 2 metal,
   // 3 snow), 2 for interiors and vehicles, -1 for anything else.
   static S32 groundSoundType(const RayInfo& hit);
   // The data block's sound indices one footstep plays (none, one or two):
   // by water coverage, then by ground sound type.
   static U32 footstepSounds(const PlayerData* data, S32 soundType, F32 coverage, bool firstFoot, S32 out[2]);
   // The texture cell of the charge display (s0, s1, t0, t1); false, nothing
   // to draw, outside 0..41.
   static bool chargeDisplayCell(S32 value, F32 cell[4]);
   // Alpha of a cloaked player and its cloakable images.
   static F32 cloakedAlpha(F32 cloakLevel) { return (1 - cloakLevel) * 0.96f + 0.04f; }
   // The jet particle emitter data of the current jetpack type; none for a
   // type outside the two pairs.
   ParticleEmitterData* getJetEmitterData() const;
   // Entering water at the given speed and direction makes a splash.
   bool wantsSplash(const Point3F& velocity, bool mounted) const;
   // Speed that drives the surface wake (0 below splashVelEpsilon).
   F32 wakeSpeed() const;
   // First-person drawing rules for the client's own player.
   bool rendersOwnShape(bool firstPersonControl) const;
   static bool rendersOwnImages(bool firstPersonControl) { return !firstPersonControl || sRenderMyItems; }
   void renderImage(SceneState* state, SceneRenderImage* image) override;
   void renderMountedImage(SceneState* state, ShapeImageRenderImage* image) override;
   bool drawsClearOfHaze() override { return mCloakLevel > 0 || isFirstPersonView(); }
   F32 getCloakedAlpha() const override { return cloakedAlpha(mCloakLevel); }
   F32 getCloakedImageAlpha() const override { return cloakedAlpha(mCloakLevel); }
   // The client's own player seen from its eyes.
   bool isFirstPersonView();
   // The client's frame of effects: footsteps, water, jets and a pending
   // landing sound.
   void updateClientEffects(F32 dt);
   // One footstep of the first (trigger 1) or second foot.
   void playFootstep(bool firstFoot);
   void playImpactSound();
   // A burst of dust at a footstep on terrain, in the material's colours.
   void makeFootPuff(TerrainBlock* terrain, const RayInfo& hit);
   // Entering water: the water-entry sound and splash between the last
   // frame's position and this one's.
   void updateSplash();
   // Bubbles after entering water and the wake at the surface.
   void updateWaterEffects(F32 dt);
   // The looping moving-bubbles and breathing sounds under water.
   void updateWaterSounds();
   // Each tick on a client: the exit sound when coming out of water.
   void updateWaterExit();
   // Nozzle particles of the jetpack and the local player's jet sound.
   void updateJetEffects();
   // Pulls image slot 0 back from a wall in front of it.
   void updateWeaponRetraction();
   void prepRenderImageExtra(SceneState* state, U32 stateKey) override;
   // Inside a water block of a water liquid type, under its surface.
   bool pointInWaterType(const Point3F& point);
   F32 getWeaponRetraction() const { return mWeaponRetraction; }
   F32 getBubbleTimer() const { return mBubbleTimer; }
   ParticleEmitter* getSplashEmitter(U32 index) const;
   // Nozzle 1 and 2 of jetpack type 0, then of type 1.
   ParticleEmitter* getJetEmitter(U32 index) const;
   AudioHandle getWaterSoundHandle(U32 which) const
   {
      return which < 2 ? mWaterSound[which] : NULL_AUDIOHANDLE;
   }
   AudioHandle getJetSoundHandle() const { return mJetSound; }

   static bool sRenderMyPlayer;
   static bool sRenderMyItems;
   static F32 sMinWarpTicks;
   static S32 sMaxWarpTicks;
   static S32 sMaxPredictionTicks;

protected:
   // The base muzzle mat of an image at image: back to a wall between them,
   // turned to the head's pitch on object unless a script action plays.
   void aimMuzzle(const MatrixF& image, const MatrixF& object, MatrixF* mat);
   void updateWorkingCollisionSet();
   void updateState();
   void findContact(bool* run, bool* jump, VectorF* normal);
   bool updatePos(F32 dt = 0.032f);
   bool step(Point3F* pos, F32* maxStep, F32 time);
   bool collidesWith(SceneObject* object) const;
   void checkMissionArea();
   void updatePowerups();
   // True when this is the control object of the client's connection.
   bool isClientControlObject();

   // Animation.
   // Builds the arm, head, recoil and action threads of a new block's shape.
   void setUpThreads(PlayerData* previous);
   void updateLookAnimation();
   void updateAnimation(F32 dt);
   void updateAnimationTree(bool firstPerson);
   void updateDeathOffsets();
   void reverseLandAnimation();
   bool isSittingAction(U32 action) const;
   // Applies a received action position (or its end) to the action thread.
   void placeActionThread(bool atEnd, F32 pos);
   // The leaning transform of a dead body; false for upright.
   bool deathTransform(const Point3F& pos, const Point3F& rot, F32 dt, MatrixF* mat);

   PlayerData* mDataBlock;
   SimObjectPtr<ShapeBase> mControlObject;
   Point3F mHead;
   Point3F mRot;
   Point3F mVelocity;
   Interpolation mDelta;
   S32 mPredictionTicks;
   ActionState mState;
   bool mFalling;
   S32 mJumpDelay;
   S32 mContactTimer;
   Point3F mJumpSurfaceNormal;
   S32 mJumpSurfaceLastContact;
   S32 mMaxForwardSpeedMod;
   S32 mJetPackForceMod;
   bool mPowerupRun;
   bool mPowerupLongJump;
   bool mPowerupJetpack;
   bool mPowerupForce;
   F32 mPowerupCooldown;
   U32 mPowerupCooldownStart;
   bool mPowerupCooldownStarted;
   S32 mChargeValue;
   F32 mArtStatus;
   S32 mJetpackType;
   bool mOverrideMove;
   S32 mImpactSound;
   S32 mMountPending;
   bool mInMissionArea;
   S32 mRecoverTicksLeft;
   U32 mLandReverseTicks;
   bool mInWater;       // server: in liquid for onEnterLiquid / onLeaveLiquid
   bool mClientInWater; // client: was fully under, for the exit sound
   bool mJetting;
   bool mJetExhausted;
   bool mJetpackEnabled;
   bool mContactRun;
   bool mContactJump;
   Point3F mContactNormal;
   ActionAnimation mActionAnimation;
   F32 mPendingActionPos; // received before registration; -1 none
   U32 mArmAnimation;
   TSThread* mArmThread;
   TSThread* mHeadVThread;
   TSThread* mHeadHThread;
   TSThread* mRecoilThread;
   F32 mDeathAnimPos;
   Point3F mDeathOffset;
   Point3F mDeathNormal;
   F32 mDeathTilt;
   OrthoBoxConvex mConvex;
   Box3F mWorkingQueryBox;
   Box3F mScaledBox;
   S32 mDisplaceDepth;

   // Client effects.
   void createEffectEmitters();
   void releaseEffectEmitters();
   SimObjectPtr<ParticleEmitter> mSplashEmitter[PlayerData::NumSplashEmitters];
   SimObjectPtr<ParticleEmitter> mJetEmitter[2 * NumJetpackTypes]; // nozzle 1, 2 of each type
   F32 mBubbleTimer;
   Point3F mLastAdvancePos;
   Point3F mLastWakePos;
   AudioHandle mWaterSound[2]; // moving bubbles, breathing
   AudioHandle mJetSound;
   F32 mWeaponRetraction;
};

#endif
