#ifndef GAME_WEAPONS_PROJECTILE_H
#define GAME_WEAPONS_PROJECTILE_H

// Shots: a projectile flies straight or under gravity, simulated in ticks on
// the server and, predicted, on every client that has it. A hit past the
// arming delay makes the server call onCollision and onExplode and the
// client make an Explosion and a decal; an unarmed ballistic shot bounces.
// On clients it draws an optional shape, trails particles in air and water
// (a splash where its path crosses the surface), lights the scene and fades.

#include "console/simEvents.h"
#include "core/color.h"
#include "core/resManager.h"
#include "game/gameBase.h"
#include "game/shapeBase/shapeBase.h"
#include "lighting/lightManager.h"

class AudioProfile;
class DecalData;
class ExplosionData;
class ParticleEmitter;
class ParticleEmitterData;
class SplashData;
class TSShape;
class TSShapeInstance;
class TSThread;

class ProjectileData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum
   {
      NumDecals = 6,
      // 20000 ms in 32 ms ticks.
      DefaultLifetime = 625,
      MaxTicks = 4095,
   };

   ProjectileData();
   DeclareConsoleClass(ProjectileData);
   static void initPersistFields();

   bool onAdd() override;
   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   InternedString projectileShapeName;
   Point3F scale;
   bool faceViewer; // no script field; sent
   ParticleEmitterData* particleEmitter;
   ParticleEmitterData* particleWaterEmitter;
   AudioProfile* sound;
   ExplosionData* explosion;
   ExplosionData* waterExplosion;
   SplashData* splash;
   DecalData* decals[NumDecals];
   bool hasLight;
   F32 lightRadius;
   ColorF lightColor;
   bool hasWaterLight;
   ColorF waterLightColor;
   bool isBallistic;
   F32 velInheritFactor;
   F32 muzzleVelocity;
   S32 lifetime;    // ticks
   S32 armingDelay; // ticks
   S32 fadeDelay;   // ticks
   F32 bounceElasticity;
   F32 bounceFriction;
   F32 gravityMod;

   // Ids received from a server (0 none), resolved by onAdd and preload.
   S32 particleEmitterId;
   S32 particleWaterEmitterId;
   S32 soundId;
   S32 explosionId;
   S32 waterExplosionId;
   S32 splashId;
   S32 decalId[NumDecals];

   Resource<TSShape> projectileShape;
   S32 activateSeq;
   S32 maintainSeq;
   // Set decals, moved to the front on clients; 0 on the server.
   S32 decalCount;
};

// A field holding a ProjectileData pointer.
DeclareConsoleType(TypeProjectileDataPtr);

// Deletes its target when it is processed.
class ObjectDeleteEvent : public SimEvent
{
public:
   void process(SimObject* object) override;
};

class Projectile : public GameBase
{
   typedef GameBase Parent;

public:
   enum
   {
      ProjectileObjectType = 0x40000,
      // Static, terrain, interior, player, vehicle, damageable item and turret.
      CollisionMask = 0x801408D,
      // The shooter cannot be hit for this many ticks.
      SourceIdTicks = 7,
      ExplodeDeleteMs = 500,
   };
   enum ProjectileMasks
   {
      BounceMask = BIT(5),
      ExplosionMask = BIT(6),
      SkinMask = BIT(7),
   };

   Projectile();
   ~Projectile() override;
   DeclareConsoleClass(Projectile);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void interpolateTick(F32 delta) override;
   void advanceTime(F32 dt) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   F32 getUpdatePriority(CameraScopeQuery* query, U32 updateMask, S32 updateSkips) override;
   void registerLights(LightManager* manager, bool lightingScene) override;
   Point3F getVelocity() const override { return mCurrVelocity; }
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   // ---- virtual operations of the projectiles ----------------------------------------
   virtual void onCollision(const Point3F& point, const Point3F& normal, SceneObject* object);
   virtual void explode(const Point3F& point, const Point3F& normal, U32 collideType);
   virtual bool calculateImpact(F32 simTime, Point3F& pointOfImpact, F32& impactTime);

   // Script skin: "" drops it, "\x01<id>" names a live tag, else a new tag.
   void setSkinName(const char* text);
   const char* getSkinNameText() const;

   // Emits along one tick's segment, splitting it at a water surface.
   void emitParticles(const Point3F& start, const Point3F& end, const Point3F& velocity, U32 ms);
   // 1 - (t - fadeDelay) / lifetime past the fade delay, t the whole ticks at delta.
   static F32 fadeAt(S32 currTick, F32 delta, S32 fadeDelay, S32 lifetime);

   ProjectileData* getProjectileData() const { return mProjectileData; }
   const Point3F& getCurrPosition() const { return mCurrPosition; }
   const Point3F& getCurrVelocity() const { return mCurrVelocity; }
   S32 getCurrTick() const { return mCurrTick; }
   bool isHidden() const { return mHidden; }
   F32 getFadeValue() const { return mFadeValue; }
   ShapeBase* getSourceObject() const;
   S32 getSourceObjectId() const { return mSourceObjectId; }
   S32 getSourceSlot() const { return mSourceObjectSlot; }
   const Point3F& getExplosionPosition() const { return mExplosionPosition; }
   U32 getCollideType() const { return mCollideHitType; }
   ParticleEmitter* getEmitter(bool water) const;
   TSShapeInstance* getShapeInstance() const { return mProjectileShape; }
   const LightInfo& getLight() const { return mLight; }
   U32 getSkinTag() const { return mSkinTag; }

protected:
   // Shared by the beam: the client's sound follows the object; hidden stops it.
   void updateSound();
   bool pointInWater(const Point3F& point) const;
   // The projectile's own drawing: shape, fade and fog, or the two boxes.
   void renderProjectile(SceneState* state);
   void setSource(ShapeBase* source);

   ProjectileData* mProjectileData;
   SimObjectPtr<ParticleEmitter> mEmitter;
   SimObjectPtr<ParticleEmitter> mWaterEmitter;
   U32 mSound; // audio handle, 0 none
   U32 mSkinTag;
   U32 mSkinHash;
   Point3F mCurrPosition;
   Point3F mCurrVelocity;
   S32 mSourceObjectId;
   S32 mSourceObjectSlot;
   S32 mCurrTick;
   SimObjectPtr<ShapeBase> mSourceObject;
   TSShapeInstance* mProjectileShape;
   TSThread* mActivateThread;
   TSThread* mMaintainThread;
   LightInfo mLight;
   bool mHidden;
   F32 mFadeValue;
   Point3F mLastPos;
   Point3F mDeltaPos;
   Point3F mExplosionPosition;
   Point3F mExplosionNormal;
   U32 mCollideHitType;
   // A ghost whose first update already carried the explosion: it explodes
   // once it is added, at mExplosionPosition.
   bool mExplodeOnAdd = false;
   // How onExplode is given the position.
   const char* mExplodeFormat;
};

#endif
