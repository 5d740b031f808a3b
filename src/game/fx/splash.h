#ifndef GAME_FX_SPLASH_H
#define GAME_FX_SPLASH_H

// Where something enters water: rings of textured quads that fly outward
// and fall, up to three particle emitters and an explosion. Only a ghost
// makes the emitters and the explosion; a splash made with new on a client
// makes rings and deletes itself when they are done.

#include "console/simBase.h"
#include "core/color.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "game/gameBase.h"
#include "math/mPoint.h"
#include "math/mRandom.h"

class AudioProfile;
class ExplosionData;
class ParticleEmitter;
class ParticleEmitterData;

class SplashData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum
   {
      NUM_EMITTERS = 3,
      NUM_TIME_KEYS = 4,
      NUM_TEX = 2,
      // Bounds on what one splash allocates: points per ring, rings made
      // per second, and rings alive at once.
      MaxSegments = 360,
      MaxEjectionFreq = 1000,
      MaxRings = 500,
   };

   SplashData();

   DeclareConsoleClass(SplashData);
   static void initPersistFields();

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;

   AudioProfile* soundProfile;
   Point3F scale;
   ParticleEmitterData* emitterList[NUM_EMITTERS];
   S32 delayMS;
   S32 delayVariance;
   S32 lifetimeMS;
   S32 lifetimeVariance;
   F32 width;
   S32 numSegments;
   F32 velocity;
   F32 height;
   F32 acceleration;
   F32 times[NUM_TIME_KEYS];
   ColorF colors[NUM_TIME_KEYS];
   InternedString textureName[NUM_TEX];
   F32 texWrap;
   F32 texFactor;
   F32 ejectionFreq;
   F32 ejectionAngle;
   F32 ringLifetime;
   F32 startRadius;
   ExplosionData* explosion;

   S32 emitterIDList[NUM_EMITTERS];
   S32 explosionId;
   TextureRef textureHandle[NUM_TEX];
   bool ringLimitWarned = false;

private:
   void boundSizes();
};

// A field holding a SplashData pointer.
DeclareConsoleType(TypeSplashDataPtr);

struct SplashRingPoint
{
   Point3F position;
   Point3F velocity;
};

struct SplashRing
{
   Vector<SplashRingPoint> points;
   ColorF color;
   F32 lifetime;    // s
   F32 elapsedTime; // s
   F32 v;
};

// The splashes' own generator (seeded 0xDEADBEEF).
extern MRandomLCG gSplashRandom;

class Splash : public GameBase
{
   typedef GameBase Parent;

public:
   Splash();
   ~Splash() override;

   DeclareConsoleClass(Splash);

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void advanceTime(F32 dt) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   // The water-surface point and its normal, (0, 0, 1) for owners.
   void setInitialState(const Point3F& position, const Point3F& normal);

   // A ring's alpha at elapsed of its life: up to 1 at half life, then down.
   static F32 ringAlpha(F32 elapsed, F32 lifetime);

   ParticleEmitter* getEmitter(U32 slot) const;
   const Vector<SplashRing*>& getRings() const { return mRingList; }
   bool isDead() const { return mDead; }
   U32 getLifetimeMS() const { return mEndingMS; }

private:
   enum
   {
      InitialStateMask = BIT(1),
   };

   void spawnExplosion();
   void updateColor();
   void updateRings(F32 dt);
   void updateRing(SplashRing* ring, F32 dt);
   void emitRings(F32 dt);
   SplashRing* createRing();

   SplashData* mSplashData;
   SimObjectPtr<ParticleEmitter> mEmitterList[SplashData::NUM_EMITTERS];
   Vector<SplashRing*> mRingList; // oldest first
   U32 mCurrMS;
   U32 mEndingMS;
   F32 mTimeSinceLastRing;
   bool mDead;
   F32 mElapsedTime;
   Point3F mInitialPosition;
   Point3F mInitialNormal;
};

#endif
