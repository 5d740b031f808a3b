#ifndef GAME_FX_PARTICLE_H
#define GAME_FX_PARTICLE_H

// The data blocks of particle effects: how one particle moves, ages and looks
// (ParticleData) and how an emitter ejects particles (ParticleEmitterData).
// Scripts declare them on the server; clients receive and preload them.

#include "console/consoleTypes.h"
#include "console/dataBlockPtrType.h"
#include "console/simDataBlock.h"
#include "core/color.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "game/gameBase.h"
#include "math/mPoint.h"

struct Particle;

class ParticleData : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   enum
   {
      PDC_MAX_TEX = 50,
      PDC_NUM_KEYS = 4,
   };

   ParticleData();

   DeclareConsoleClass(ParticleData);
   static void initPersistFields();

   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;

   // The add-time checks: corrects what it can, false when the block is refused.
   bool checkFields();
   // Client side: loads the textures; false, with the message, when one is missing.
   bool loadTextures(char errorBuffer[PreloadErrorBufferSize]);

   // A new particle of an emitter: position, velocity and age are set.
   void initializeParticle(Particle* particle, const Point3F& inheritVelocity);

   F32 dragCoefficient;
   F32 windCoefficient;
   F32 gravityCoefficient;
   F32 inheritedVelFactor;
   F32 constantAcceleration;
   S32 lifetimeMS;
   S32 lifetimeVarianceMS;
   F32 spinSpeed;
   F32 spinRandomMin;
   F32 spinRandomMax;
   bool useInvAlpha;
   bool animateTexture;
   S32 framesPerSec;
   InternedString animTexName[PDC_MAX_TEX]; // element 0 is also textureName
   ColorF colors[PDC_NUM_KEYS];
   F32 sizes[PDC_NUM_KEYS];
   F32 times[PDC_NUM_KEYS];
   bool qkAllowLighting;

   U32 numFrames;
   TextureRef textures[PDC_MAX_TEX];
};

class ParticleEmitterData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   ParticleEmitterData();

   DeclareConsoleClass(ParticleEmitterData);
   static void initPersistFields();

   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;
   // The particle blocks named by the particles field.
   void gatherHeldDataBlocks(Vector<SimObject*>& blocks) override;

   // The add-time checks after the base add; false when the block is refused.
   bool checkFields();
   // particleDataBlocks again from dataBlockIds.
   void resolveParticles();

   S32 ejectionPeriodMS;
   S32 periodVarianceMS;
   F32 ejectionVelocity;
   F32 velocityVariance;
   F32 ejectionOffset;
   F32 thetaMin;
   F32 thetaMax;
   F32 phiReferenceVel;
   F32 phiVariance;
   bool overrideAdvance;
   bool orientParticles;
   bool orientOnVelocity;
   InternedString particleString; // null when unset
   S32 lifetimeMS;
   S32 lifetimeVarianceMS;
   bool useEmitterSizes;
   bool useEmitterColors;
   bool particleLimitWarned = false; // an emitter of this block reached its bound

   Vector<ParticleData*> particleDataBlocks;
   Vector<U32> dataBlockIds; // what travels; the blocks are found from them
};

// A field holding a ParticleEmitterData pointer.
DeclareConsoleType(TypeParticleEmitterDataPtr);

// Sim::findParticleEmitterData: console/dataBlockPtrType.h.

#endif
