#ifndef GAME_SHAPEBASE_SHAPEIMAGE_H
#define GAME_SHAPEBASE_SHAPEIMAGE_H

// The data block of a mounted image (a weapon, a tool, a backpack carried on
// a shape object's mount point): its shape and mount offset, light, shell
// casing and a machine of up to 15 states compiled from the state fields.

#include <string>

#include "core/color.h"
#include "core/resManager.h"
#include "dgl/gTexManager.h"
#include "game/gameBase.h"
#include "math/mMatrix.h"

class AudioProfile;
class DebrisData;
class ParticleEmitterData;
class ProjectileData;
class TSShape;

class ShapeBaseImageData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum
   {
      MaxStates = 15,
      NumStateBits = 4, // state index + 1 on the wire
      MaxFlashNameLength = 100,
   };

   enum LightType
   {
      NoLight,
      ConstantLight,
      PulsingLight,
      WeaponFireLight,
      NumLightTypes,
   };

   struct StateData
   {
      StateData();

      enum LoadedState
      {
         IgnoreLoaded,
         Loaded,
         Empty,
         NumLoadedStates,
      };
      enum SpinState
      {
         IgnoreSpin,
         Stop,
         SpinUp,
         SpinDown,
         FullSpeed,
         NumSpinStates,
      };
      enum RecoilState
      {
         NoRecoil,
         LightRecoil,
         MediumRecoil,
         HeavyRecoil,
         NumRecoilStates,
      };

      InternedString name;
      // Target state indices, -1 none; [0] for the input false, [1] true.
      struct
      {
         S32 loaded[2];
         S32 ammo[2];
         S32 target[2];
         S32 trigger[2];
         S32 wet[2];
         S32 timeout;
      } transition;
      bool ignoreLoadedForReady;
      bool fire;
      bool ejectShell;
      bool allowImageChange;
      bool scaleAnimation;
      bool direction;
      bool waitForTimeout;
      F32 timeoutValue;
      F32 energyDrain;
      LoadedState loaded;
      SpinState spin;
      RecoilState recoil;
      bool flashSequence;
      S32 sequence;
      S32 sequenceVis;
      InternedString script;
      ParticleEmitterData* emitter;
      S32 emitterId; // received id until a client's preload
      AudioProfile* sound;
      S32 soundId;
      F32 emitterTime;
      S32 emitterNode;
   };

   ShapeBaseImageData();
   ~ShapeBaseImageData() override;

   DeclareConsoleClass(ShapeBaseImageData);
   static void initPersistFields();

   bool onAdd() override;
   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;
   // The states' emitters and sounds (a client's copies are not fields).
   void gatherHeldDataBlocks(Vector<SimObject*>& blocks) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   // Resolves the state fields into states[]; done by onAdd unless the
   // records came from the network.
   void compileStates();
   // Index of the state named name (case-sensitive), -1 for none or "".
   S32 lookupState(const char* name) const;
   // "<sequence name, cut to 100 characters>_vis".
   static std::string flashSequenceName(const char* sequenceName);

   // Persistent fields.
   InternedString bitmapText;
   bool emap;
   InternedString shapeName; // "shapeFile"
   ProjectileData* projectile;
   bool cloakable;
   S32 mountPoint;
   MatrixF mountOffset; // "offset" and "rotation"
   MatrixF eyeOffset;   // "eyeOffset" and "eyeRotation"
   bool correctMuzzleVector;
   bool firstPerson;
   F32 mass;
   bool usesEnergy;
   F32 minEnergy;
   bool accuFire;
   S32 lightType;
   ColorF lightColor;
   S32 lightTime; // ms
   F32 lightRadius;
   DebrisData* casing;
   Point3F shellExitDir;
   F32 shellExitVariance; // degrees
   F32 shellVelocity;
   bool computeCRC;

   InternedString stateName[MaxStates];
   InternedString stateTransitionLoaded[MaxStates];
   InternedString stateTransitionNotLoaded[MaxStates];
   InternedString stateTransitionAmmo[MaxStates];
   InternedString stateTransitionNoAmmo[MaxStates];
   InternedString stateTransitionTarget[MaxStates];
   InternedString stateTransitionNoTarget[MaxStates];
   InternedString stateTransitionWet[MaxStates];
   InternedString stateTransitionNotWet[MaxStates];
   InternedString stateTransitionTriggerUp[MaxStates];
   InternedString stateTransitionTriggerDown[MaxStates];
   InternedString stateTransitionTimeout[MaxStates];
   F32 stateTimeoutValue[MaxStates];
   bool stateWaitForTimeout[MaxStates];
   bool stateFire[MaxStates];
   bool stateEjectShell[MaxStates];
   F32 stateEnergyDrain[MaxStates];
   bool stateAllowImageChange[MaxStates];
   bool stateScaleAnimation[MaxStates]; // not a field; always true
   bool stateDirection[MaxStates];
   S32 stateLoaded[MaxStates];
   S32 stateSpin[MaxStates];
   S32 stateRecoil[MaxStates];
   InternedString stateSequence[MaxStates];
   bool stateSequenceRandomFlash[MaxStates];
   bool stateIgnoreLoadedForReady[MaxStates];
   AudioProfile* stateSound[MaxStates];
   InternedString stateScript[MaxStates];
   ParticleEmitterData* stateEmitter[MaxStates];
   F32 stateEmitterTime[MaxStates];
   InternedString stateEmitterNode[MaxStates];

   // Derived.
   Resource<TSShape> shape;
   U32 shapeCrc;
   MatrixF mountTransform;
   S32 retractNode;
   S32 muzzleNode;
   S32 textNode;
   S32 ejectNode;
   TextureRef bitmapTextTexture;
   S32 spinSequence;
   S32 ambientSequence;
   bool hasAnimation;
   bool hasFlash;
   S32 fireState;
   S32 projectileId; // received ids, resolved by a client's preload
   S32 casingId;
   bool useEyeOffset;
   StateData states[MaxStates];
   bool statesFromNetwork;
   // States that pass through one another are reported once per block, not
   // on every tick of every shape that mounts it.
   bool stateCycleReported = false;
};

DeclareConsoleType(TypeShapeBaseImageDataPtr);

#endif
