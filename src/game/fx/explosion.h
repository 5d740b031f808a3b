#ifndef GAME_FX_EXPLOSION_H
#define GAME_FX_EXPLOSION_H

// Explosions: client-only effects made by impacts, blown-up shapes, debris,
// splashes and the server's ExplosionMessageEvent. A shape scaled by key
// frames, a sound, particles, debris, sub-explosions, a light and a camera
// shake for the local player.

#include "console/dataBlockPtrType.h"
#include "console/simBase.h"
#include "core/color.h"
#include "core/resManager.h"
#include "game/gameBase.h"
#include "lighting/lightManager.h"
#include "math/mPoint.h"
#include "sim/netEvent.h"

class AudioProfile;
class DebrisData;
class ParticleEmitter;
class ParticleEmitterData;
class TSShape;
class TSShapeInstance;
class TSThread;

class ExplosionData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum
   {
      EC_NUM_DEBRIS_TYPES = 1,
      EC_NUM_EMITTERS = 4,
      EC_MAX_SUB_EXPLOSIONS = 5,
      EC_NUM_TIME_KEYS = 4,
   };

   ExplosionData();
   DeclareConsoleClass(ExplosionData);
   static void initPersistFields();
   bool onAdd() override;
   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   // Keys sent: up to and including the first at or past 1, at most 4.
   U32 keyCount() const;

   InternedString dtsFileName;
   AudioProfile* soundProfile;
   bool faceViewer;
   ParticleEmitterData* particleEmitter;
   S32 particleDensity;
   F32 particleRadius;
   Point3F explosionScale;
   F32 playSpeed;
   ParticleEmitterData* emitterList[EC_NUM_EMITTERS];
   DebrisData* debrisList[EC_NUM_DEBRIS_TYPES];
   F32 debrisThetaMin;
   F32 debrisThetaMax;
   F32 debrisPhiMin;
   F32 debrisPhiMax;
   S32 debrisNum;
   S32 debrisNumVariance;
   F32 debrisVelocity;
   F32 debrisVelocityVariance;
   ExplosionData* explosionList[EC_MAX_SUB_EXPLOSIONS];
   S32 delayMS;
   S32 delayVariance;
   S32 lifetimeMS;
   S32 lifetimeVariance;
   F32 offset;
   F32 times[EC_NUM_TIME_KEYS];
   Point3F sizes[EC_NUM_TIME_KEYS];
   bool shakeCamera;
   Point3F camShakeFreq;
   Point3F camShakeAmp;
   F32 camShakeDuration;
   F32 camShakeRadius;
   F32 camShakeFalloff;
   F32 lightStartRadius;
   F32 lightEndRadius;
   ColorF lightStartColor;
   ColorF lightEndColor;

   // Ids received from a server, resolved in onAdd.
   S32 soundProfileId;
   S32 particleEmitterId;
   S32 emitterIDList[EC_NUM_EMITTERS];
   S32 debrisIDList[EC_NUM_DEBRIS_TYPES];
   S32 explosionIDList[EC_MAX_SUB_EXPLOSIONS];

   Resource<TSShape> explosionShape;
   S32 explosionAnimation;
};

// A field holding an ExplosionData pointer.
DeclareConsoleType(TypeExplosionDataPtr);

class Explosion : public GameBase
{
   typedef GameBase Parent;

public:
   enum
   {
      // Sub-explosions nest at most this deep; deeper ones are dropped.
      MaxSubExplosionDepth = 8,
      // Live explosions on a client at most; more are dropped.
      MaxLiveExplosions = 256,
   };

   Explosion();
   ~Explosion() override;
   DeclareConsoleClass(Explosion);

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void advanceTime(F32 dt) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   void registerLights(LightManager* manager, bool lightingScene) override;

   // Moves it to position; normal is the surface normal there.
   void setInitialState(const Point3F& position, const Point3F& normal, F32 fade = 1.0f);
   void setCollideType(U32 type) { mCollideType = type; }
   // A sub-explosion is one deeper than its parent.
   void setDepth(U32 depth) { mDepth = depth; }

   // The object scale at t (0..1) of the life from the size keys; current
   // when no key applies.
   static Point3F keyScale(const ExplosionData* data, F32 t, const Point3F& current);
   // Elapsed fraction of the life; an ending of 0 counts as the end.
   F32 lifeFraction() const;

   const Point3F& getInitialPosition() const { return mInitialPosition; }
   const Point3F& getInitialNormal() const { return mInitialNormal; }
   U32 getCurrentMS() const { return mCurrMS; }
   U32 getEndingMS() const { return mEndingMS; }
   U32 getDelayMS() const { return mDelayMS; }
   bool isActive() const { return mActive; }
   U32 getCollideType() const { return mCollideType; }
   ParticleEmitter* getEmitter(U32 slot) const;
   TSShapeInstance* getShapeInstance() const { return mShapeInstance; }
   const LightInfo& getLight() const { return mLight; }
   static U32 getLiveCount() { return sLiveCount; }

private:
   bool explode();
   void launchDebris(const Point3F& axis);
   void spawnSubExplosions();
   void startCameraShake();

   ExplosionData* mExplosionData;
   TSShapeInstance* mShapeInstance;
   TSThread* mThread;
   SimObjectPtr<ParticleEmitter> mEmitterList[ExplosionData::EC_NUM_EMITTERS];
   U32 mCurrMS;
   U32 mEndingMS;
   F32 mRandAngle;
   LightInfo mLight;
   Point3F mInitialPosition;
   Point3F mInitialNormal;
   F32 mFade;
   F32 mFog;
   bool mActive;
   U32 mDelayMS;
   U32 mCollideType;
   U32 mDepth;
   bool mCounted;
   bool mHasLight;

   static U32 sLiveCount;
   static bool sWarned;
};

// The server's order to every client: an explosion of a data block here.
class ExplosionMessageEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   ExplosionMessageEvent();
   ExplosionMessageEvent(const Point3F& position, const Point3F& normal, U32 collideType,
                         ExplosionData* data);
   DeclareConsoleClass(ExplosionMessageEvent);

   // Demo recordings keep the event, so playback shows the explosion.
   void write(NetConnection* connection, BitStream* stream) override { pack(connection, stream); }
   void pack(NetConnection* connection, BitStream* stream) override;
   void unpack(NetConnection* connection, BitStream* stream) override;
   void process(NetConnection* connection) override;

private:
   Point3F mPosition;
   Point3F mNormal;
   U32 mCollideType;
   // Posted on the server and sent later: a block deleted meanwhile reads null.
   SimObjectPtr<ExplosionData> mData;
};

#endif
