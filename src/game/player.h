#ifndef GAME_PLAYER_H
#define GAME_PLAYER_H

// The player's data block: movement limits and forces, jetpack, landing and
// water settings, hit-box proportions, effects and sounds, and the table of
// action animations measured from the shape.

#include "game/shapeBase.h"

class AudioProfile;
class DecalData;
class ParticleEmitterData;
class SplashData;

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
      F32 speed = 0;                         // ground speed, units/s
      bool velocityScale = false;            // time scale follows the velocity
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

#endif
