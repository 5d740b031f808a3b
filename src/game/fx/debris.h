#ifndef GAME_FX_DEBRIS_H
#define GAME_FX_DEBRIS_H

// Client-only pieces thrown out by explosions, blown-up shapes and shell
// casings: they fly, spin, bounce a few times, trail particles, and at the
// last bounce explode, stop or stand upright; they fade in their last second.

#include "console/dataBlockPtrType.h"
#include "core/resManager.h"
#include "dgl/gTexManager.h"
#include "game/gameBase.h"
#include "math/mPoint.h"
#include "math/mRandom.h"

class ExplosionData;
class ParticleEmitter;
class ParticleEmitterData;
class TSShape;
class TSShapeInstance;
class TSShapePart;

class DebrisData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum
   {
      DDC_NUM_EMITTERS = 2,
   };

   DebrisData();
   DeclareConsoleClass(DebrisData);
   static void initPersistFields();
   bool onAdd() override;
   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;
   // The unregistered block of defaults that blown-up shapes use when their
   // data block names no debris.
   static DebrisData* getDefault();
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   F32 velocity;
   F32 velocityVariance;
   F32 friction;
   F32 elasticity;
   F32 lifetime;
   F32 lifetimeVariance;
   U32 numBounces;
   U32 bounceVariance;
   F32 minSpinSpeed;
   F32 maxSpinSpeed;
   bool render2D;
   bool explodeOnMaxBounce;
   bool staticOnMaxBounce;
   bool snapOnMaxBounce;
   bool fade;
   bool useRadiusMass;
   F32 baseRadius;
   F32 gravModifier;
   F32 terminalVelocity;
   bool ignoreWater;
   InternedString textureName;
   InternedString shapeName;
   ParticleEmitterData* emitterList[DDC_NUM_EMITTERS];
   ExplosionData* explosion;

   S32 emitterIDList[DDC_NUM_EMITTERS];
   S32 explosionId;
   Resource<TSShape> shape;
   TextureRef texture;
};

DeclareConsoleType(TypeDebrisDataPtr);

// The debris pieces' own generator.
extern MRandomLCG gDebrisRandom;

class Debris : public GameBase
{
   typedef GameBase Parent;

public:
   enum
   {
      // Live pieces on a client at most; more are dropped.
      MaxLiveDebris = 1024,
   };

   Debris();
   ~Debris() override;
   DeclareConsoleClass(Debris);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void advanceTime(F32 dt) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   // Moves it to position with velocity; registration follows.
   bool init(const Point3F& position, const Point3F& velocity);
   void setInitialState(const Point3F& position, const Point3F& velocity) { init(position, velocity); }
   // One piece of a broken shape instance, shared by reference count.
   void setPart(TSShapePart* part);
   void setSize(F32 size) { mSize = size; }

   // Whether another piece may be added; warns once when full.
   static bool hasRoom();
   static U32 getLiveCount() { return sLiveCount; }

   // 1, or the remaining lifetime in the last second when fading.
   F32 getAlpha() const;
   Point3F getVelocity() const override { return mVelocity; }
   F32 getLifetime() const { return mLifetime; }
   void setLifetime(F32 seconds) { mLifetime = seconds; }
   S32 getBouncesLeft() const { return mNumBounces; }
   bool isStatic() const { return mStatic; }
   const Point3F& getSpin() const { return mRotAngles; }
   F32 getRadius() const { return mRadius; }
   F32 getElasticity() const { return mElasticity; }
   F32 getFriction() const { return mFriction; }
   ParticleEmitter* getEmitter(U32 slot) const;

private:
   // Moves to newPosition unless the path hits; true on a bounce.
   bool bounce(const Point3F& newPosition, F32 dt);
   void explode();

   DebrisData* mDebrisData;
   S32 mNumBounces;
   F32 mSize;
   Point3F mLastPos;
   Point3F mVelocity;
   F32 mLifetime;
   F32 mElapsedTime;
   TSShapeInstance* mShapeInstance;
   TSShapePart* mPart;
   MatrixF mInitialTrans;
   Point3F mRotAngles;
   F32 mRadius;
   bool mStatic;
   F32 mElasticity;
   F32 mFriction;
   SimObjectPtr<ParticleEmitter> mEmitterList[DebrisData::DDC_NUM_EMITTERS];
   bool mCounted;

   static U32 sLiveCount;
   static bool sWarned;
};

#endif
