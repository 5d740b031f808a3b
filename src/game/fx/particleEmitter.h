#ifndef GAME_FX_PARTICLEEMITTER_H
#define GAME_FX_PARTICLEEMITTER_H

// The client object that owns live particles. Its owner feeds it points, an
// axis and a velocity every tick or frame; it ejects, moves, ages, recolours
// and draws particles, and once the owner hands it over with
// deleteWhenEmpty it deletes itself after its last particle. An owner never
// deletes a registered emitter itself.

#include "core/color.h"
#include "game/fx/particle.h"
#include "game/gameBase.h"
#include "lighting/qkParticleLighting.h"
#include "math/mPoint.h"
#include "math/mRandom.h"

class ParticleEmitter;

struct Particle
{
   Point3F pos;
   Point3F vel;
   Point3F acc;
   Point3F orientDir;
   U32 totalLifetime; // ms
   ParticleData* dataBlock;
   Particle* nextInList;
   U32 currentAge; // ms
   Particle* nextInEngine;
   ParticleEmitter* currentOwner;
   ColorF color;
   F32 size;
   F32 spinSpeed; // degrees per second
};

// The pool every emitter takes its particles from: blocks of 512 records and
// a free list through them. Blocks stay until destroy.
class ParticleStore
{
public:
   enum
   {
      BlockSize = 512,
   };
   static void init();
   static void destroy();
   static bool exists();
   // A cleared record owned by owner.
   static Particle* alloc(ParticleEmitter* owner);
   static void release(Particle* particle);
   static U32 getBlockCount();
};

// The generator every particle draws from (seeded 1).
extern MRandomLCG gParticleRandom;

class ParticleEmitter : public GameBase
{
   typedef GameBase Parent;

public:
   enum
   {
      // Live particles one emitter keeps; ejections beyond it are skipped.
      MaxParticles = 16384,
      // The longest emission one call is given: an owner's computed time
      // beyond it (a speed past all measure, a frame of minutes) would only
      // run the ejection loop over particles MaxParticles refuses.
      MaxEmitMS = 60000,
   };

   // Milliseconds of emission for a time an owner computed: none for NaN or
   // below 1, at most MaxEmitMS.
   static U32 emitTimeMS(F32 ms);

   ParticleEmitter();
   ~ParticleEmitter() override;

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void setWorldTransform(const MatrixF& transform) override;
   void processTick(const Move* move) override;
   void advanceTime(F32 dt) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   // From the last emission point (or point) to point.
   void emitParticles(const Point3F& point, const Point3F& axis, const Point3F& velocity, U32 ms);
   // Ejects over ms of emitter time along the segment start..end.
   void emitParticlesBetween(const Point3F& start, const Point3F& end, const Point3F& axis,
                             const Point3F& velocity, U32 ms);
   void emitParticleBurst(const Point3F& centre, const Point3F& axis, F32 radius, const Point3F& velocity,
                          S32 count);
   void setColors(const ColorF colors[4]);
   void setSizes(const F32 sizes[4]);
   // The owner lets go: the emitter goes after its last particle.
   void deleteWhenEmpty();
   // false (the particle engine's end): the emitters let go that still wait
   // for their last particle are deleted, and one let go later goes at
   // once, since no tick or event would come to delete it; true (its start):
   // let-go emitters wait for their particles again.
   static void setEngineRunning(bool running);

   ParticleEmitterData* getEmitterData() const { return mEmitterData; }
   // Newest first.
   Particle* getParticles() const { return mParticleListHead; }
   U32 getParticleCount() const;
   U32 getInternalClock() const { return mInternalClock; }
   U32 getNextParticleTime() const { return mNextParticleTime; }
   S32 getLifetimeMS() const { return mLifetimeMS; }
   S32 getElapsedTimeMS() const { return mElapsedTimeMS; }
   bool hasLastPosition() const { return mHasLastPosition; }
   bool isDeleteOnTick() const { return mDeleteOnTick; }

   // The axis ejection directions are tilted about, for an emission axis.
   static Point3F sideAxisOf(const Point3F& axis);
   // Moves and re-keys the particle by ms; its age stays.
   void updateParticle(Particle* particle, U32 ms) const;

private:
   void updateParticle(Particle* particle, U32 ms, const Point3F& wind) const;
   // false when no particle block resolved; grew tells whether the box grew.
   bool addParticle(const Point3F& position, const Point3F& axis, const Point3F& velocity,
                    const Point3F& sideAxis, bool* grew);
   // A new particle advanced by ms at ejection; dropped when ms outlives it.
   void advanceNewParticle(U32 ms);
   bool growBox(const Point3F& point);
   void joinClientScene();
   bool ejectionStopped() const;
   void renderBillboard(const Particle& particle, const MatrixF& modelview) const;
   void renderOriented(const Particle& particle, const Point3F& camera) const;

   qkParticleLightingFlags mLighting;
   ParticleEmitterData* mEmitterData;
   bool mBoundsDirty;
   Particle* mParticleListHead;
   U32 mParticleCount = 0;
   U32 mInternalClock;
   U32 mNextParticleTime;
   Point3F mLastPosition;
   bool mHasLastPosition;
   bool mDeleteWhenEmpty;
   bool mDeleteOnTick;
   bool mDeletePosted;
   S32 mLifetimeMS;
   S32 mElapsedTimeMS;
   F32 mSizes[4];
   ColorF mColors[4];
};

#endif
