#ifndef GAME_SHAPEBASE_SHAPEBASE_H
#define GAME_SHAPEBASE_SHAPEBASE_H

// The damageable, mountable shape object and its data block: a shape
// instance with damage and destroyed animations, damage, energy and a
// repair reserve with three damage states, four script threads and four
// sound slots, cloak and fade, objects mounted on its mount points, water
// and physical-zone queries, collision geometry from the shape's collision
// details, and collisions reported to scripts at most once per 250 ms.
// Players, vehicles, items, static shapes and cameras build on it.

#include "audio/audio.h"
#include "collision/convex.h"
#include "core/resManager.h"
#include "game/gameBase.h"
#include "game/shapeBase/shapeImage.h"
#include "lighting/lightManager.h"
#include "sceneGraph/sceneState.h"

class AudioProfile;
class LightManager;
class ShapeShadow;
class DebrisData;
class ExplosionData;
class TSShape;
class TSShapeInstance;
class TSThread;
class ParticleEmitter;

class ShapeBaseData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum
   {
      NumMountPoints = 32,
      MaxCollisionShapes = 8,
      AIRepairNode = 31,
      NumHudEntries = 8,
   };

   ShapeBaseData();
   ~ShapeBaseData() override;

   DeclareConsoleClass(ShapeBaseData);
   static void initPersistFields();

   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;
   // Holds a physics field to [low, high]; NaN takes `fallback`. Prints
   // "<operation> - <name>: <field> <value> is out of range, clamped to
   // <low>..<high>." as a warning when it changes the value.
   void clampField(const char* operation, const char* field, F32& value, F32 low, F32 high, F32 fallback);
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   // A deploy transform at pos whose z axis is the surface normal.
   static MatrixF getDeployTransform(const Point3F& pos, const Point3F& normal);
   // True when a shape of this block at transform touches no interior or
   // static shape of the server's container; false without a shape.
   bool checkDeployPos(const MatrixF& transform);

   // Persistent fields.
   InternedString shapeName; // "shapeFile"
   InternedString cloakTexName;
   bool emap;
   ExplosionData* explosion;
   ExplosionData* underwaterExplosion;
   DebrisData* debris;
   bool renderWhenDestroyed;
   InternedString debrisShapeName;
   F32 mass;
   F32 drag;
   F32 density;
   F32 maxEnergy;
   F32 maxDamage;
   F32 disabledLevel;
   F32 destroyedLevel;
   F32 repairRate; // damage removed per tick from the reserve
   bool inheritEnergyFromMount;
   bool isInvincible;
   F32 cameraMaxDist;
   F32 cameraMinDist;
   F32 cameraDefaultFov; // degrees
   F32 cameraMinFov;
   F32 cameraMaxFov;
   bool firstPersonOnly;
   bool useEyePoint;
   bool observeThroughObject;
   InternedString hudImageNameFriendly[NumHudEntries];
   InternedString hudImageNameEnemy[NumHudEntries];
   bool hudRenderCenter[NumHudEntries];
   bool hudRenderModulated[NumHudEntries];
   bool hudRenderAlways[NumHudEntries];
   bool hudRenderDistance[NumHudEntries];
   bool hudRenderName[NumHudEntries];
   bool aiAvoidThis;
   bool computeCRC;
   InternedString radarIcon;
   InternedString offRadarIcon;

   // Derived by unpackData and preload.
   Resource<TSShape> shape;
   Resource<TSShape> debrisShape;
   U32 shapeCrc;
   S32 explosionId; // received ids, resolved by preload; 0 = none
   S32 underwaterExplosionId;
   S32 debrisId;
   S32 eyeNode;
   S32 cameraNode;
   S32 mountPointNode[NumMountPoints];
   S32 debrisDetail;
   S32 damageSequence;
   S32 destroyedSequence;
   Vector<S32> collisionDetails;
   Vector<Box3F> collisionBounds;
   Vector<S32> LOSDetails;

   // Shadow thresholds compared with $pref::Shadows; not sent.
   F32 genericShadowLevel;
   F32 noShadowLevel;
};

// One collision detail of a shape object as a convex for the collision code.
class ShapeBaseConvex : public Convex
{
public:
   ShapeBaseConvex();

   // owner's collisionDetails entry hullId; the node transform of the
   // detail's first mesh is taken from the owner's shape instance.
   void init(class ShapeBase* owner, S32 hullId, const Box3F& bounds);

   const MatrixF& getTransform() override;
   Box3F getBoundingBox() override;
   Box3F getBoundingBox(const MatrixF& mat, const Point3F& scale) override;
   Point3F support(const Point3F& v) const override;
   void getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* feature) override;
   void getPolyList(AbstractPolyList* list) override;

   // Where the hull's node sits in the object; null for the object origin.
   const MatrixF* getNodeTransform() const { return nodeTransform; }

   S32 hullId;
   Box3F box;

private:
   const struct ConvexHullAccelerator* getHull() const;
   MatrixF* nodeTransform;
   MatrixF transform;
};

// Appends the features of a collision hull's vertex farthest along n (its
// vertices transformed by mat, its edges and faces) to feature.
// The hull vertex farthest along v; the origin for an empty hull.
Point3F getHullSupport(const struct ConvexHullAccelerator* hull, const Point3F& v);
void getHullFeatures(const struct ConvexHullAccelerator* hull, const MatrixF& mat, const Point3F& n,
                     ConvexFeature* feature);

// A queued draw of one mounted image of a shape object.
class ShapeImageRenderImage : public SceneRenderImage
{
public:
   U32 mIndex = 0; // image slot
};

class ShapeBase : public GameBase
{
   typedef GameBase Parent;
   friend class ShapeBaseConvex;

public:
   enum
   {
      MaxSoundThreads = 4,
      MaxScriptThreads = 4,
      MaxMountedImages = 4,
      MaxTriggerKeys = 6,
      MaxThreadSequence = 62,
      CollisionTimeoutMs = 250,
      SoundTimeoutMs = 500,
   };

   enum ShapeBaseMasks
   {
      NameMask = Parent::NextFreeMask,              // 0x20
      DamageMask = Parent::NextFreeMask << 1,       // 0x40
      NoWarpMask = Parent::NextFreeMask << 2,       // 0x80, subclasses' snap bit
      MountedMask = Parent::NextFreeMask << 3,      // 0x100
      CloakMask = Parent::NextFreeMask << 4,        // 0x200
      ShieldMask = Parent::NextFreeMask << 5,       // 0x400
      InvincibleMask = Parent::NextFreeMask << 6,   // 0x800
      SkinMask = Parent::NextFreeMask << 7,         // 0x1000
      SoundMaskN = Parent::NextFreeMask << 8,       // 0x2000 << slot
      ThreadMaskN = SoundMaskN << MaxSoundThreads,  // 0x20000 << slot
      ImageMaskN = ThreadMaskN << MaxScriptThreads, // 0x200000 << slot
      NextFreeMask = ImageMaskN << MaxMountedImages,
   };

   enum DamageState
   {
      Enabled,
      Disabled,
      Destroyed,
      NumDamageStates,
   };

   struct Sound
   {
      bool play = false;
      U32 timeout = 0; // server: when a one-shot counts as finished; 0 never
      AudioProfile* profile = nullptr;
      S32 profileId = 0; // client: received id until resolved
      AudioHandle sound = NULL_AUDIOHANDLE;
   };

   struct Thread
   {
      enum State
      {
         Play,
         Stop,
         Pause,
      };
      TSThread* thread = nullptr;
      U32 state = Stop;
      S32 sequence = -1;
      bool atEnd = false;
      bool forward = true;
   };

   // One image slot; see shapeImage.cpp.
   struct MountedImage
   {
      enum
      {
         MaxImageEmitters = 3,
      };
      struct ImageEmitter
      {
         SimObjectPtr<ParticleEmitter> emitter;
         F32 time = 0; // seconds left
         S32 node = -1;
      };

      ShapeBaseImageData* dataBlock = nullptr;
      ShapeBaseImageData::StateData* state = nullptr;
      // A change waiting for a state that allows it (nextImage may be none).
      bool changePending = false;
      ShapeBaseImageData* nextImage = nullptr;
      U32 skinNameHandle = 0; // net string ids, one reference each; 0 none
      U32 nextSkinNameHandle = 0;
      bool loaded = false;
      bool nextLoaded = false;
      F32 delayTime = 0;
      U32 fireCount = 0; // modulo 8
      bool triggerDown = false;
      bool ammo = false;
      bool target = false;
      bool wet = false;
      TSShapeInstance* shapeInstance = nullptr;
      TSThread* ambientThread = nullptr;
      TSThread* animThread = nullptr;
      TSThread* flashThread = nullptr;
      TSThread* spinThread = nullptr;
      AudioHandle soundHandle = NULL_AUDIOHANDLE;
      bool soundLooping = false;
      ImageEmitter emitters[MaxImageEmitters];
      U32 lightStart = 0; // ms, start of a weapon-fire light or pulse
      LightInfo light;
   };

   struct CollisionTimeout
   {
      CollisionTimeout* next;
      SimObjectPtr<ShapeBase> object;
      U32 objectNumber;
      U32 expireTime;
      Point3F vector;
   };

   ShapeBase();
   ~ShapeBase() override;

   DeclareConsoleClass(ShapeBase);
   static void consoleInit();

   bool onAdd() override;
   void onRemove() override;
   void onDeleteNotify(SimObject* object) override;
   void onSceneRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   // The mounted images' blocks and the sound threads' profiles.
   void gatherHeldDataBlocks(Vector<SimObject*>& blocks) override;
   void processTick(const Move* move) override;
   void advanceTime(F32 dt) override;
   void buildConvex(const Box3F& box, Convex* convex) override;
   bool buildPolyList(AbstractPolyList* polyList, const Box3F& box, const SphereF& sphere) override;
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;

   // The data block when it is a ShapeBaseData, else null.
   ShapeBaseData* getShapeBaseData() const;

   // ---- virtual operations of the shape objects ------------------------------------
   virtual void onCollision(ShapeBase* object, const Point3F& vector);
   virtual void updateDamageLevel();
   virtual void updateDamageState();
   virtual void blowUp();
   virtual void onMount(ShapeBase* object, S32 node);
   virtual void onUnmount(ShapeBase* object, S32 node);
   virtual void onImpact(const Point3F& vector);
   virtual void onImpact(SceneObject* object, const Point3F& vector);
   virtual void setEnergyLevel(F32 energy);
   virtual void mountObject(ShapeBase* object, U32 node);
   // The view for a camera position in 0..1 (0 first person).
   virtual void getCameraTransform(F32* pos, MatrixF* transform);
   // The object transform times the eye node's, when the shape has one.
   virtual void getEyeTransform(MatrixF* mat);
   // The same on the render (interpolated) transform.
   virtual void getRenderEyeTransform(MatrixF* mat);
   // On a client: this is the connection's control object and its camera is
   // in first person. Always true on the server.
   virtual bool isFirstPerson();
   virtual F32 getDamageFlash() const { return mDamageFlash; }
   virtual void setDamageFlash(F32 flash);
   virtual F32 getWhiteOut() const { return mWhiteOut; }
   virtual void setWhiteOut(F32 flash);
   virtual F32 getInvincibleEffect() const { return mInvincibleEffect; }
   virtual void setupInvincibleEffect(F32 time, F32 speed);
   virtual void updateInvincibleEffect(F32 dt);
   virtual void applyImpulse(const Point3F&, const Point3F&) {}
   virtual void setControllingObject(ShapeBase* object);
   // The object that controls this one, when another object does.
   virtual ShapeBase* getControllingObject() { return mControllingObject; }
   virtual ShapeBase* getControlObject() { return nullptr; }
   virtual void setControlObject(ShapeBase*) {}
   virtual F32 getCameraFov() { return mCameraFov; }
   // The data block's cameraDefaultFov.
   virtual F32 getDefaultCameraFov();
   // Clamped to the data block's cameraMinFov..cameraMaxFov.
   virtual void setCameraFov(F32 fov);
   virtual bool isValidCameraFov(F32 fov);
   virtual void setHidden(bool hidden);

   // ---- damage and energy ------------------------------------------------------------
   F32 getEnergyLevel();
   F32 getEnergyValue();
   F32 getDamageLevel() const { return mDamage; }
   F32 getDamageValue();
   DamageState getDamageState() const { return mDamageState; }
   const char* getDamageStateName() const;
   F32 getRepairRate() const { return mRepairRate; }
   F32 getRechargeRate() const { return mRechargeRate; }
   F32 getRepairReserve() const { return mRepairReserve; }
   void setDamageLevel(F32 damage);
   void applyDamage(F32 amount);
   void applyRepair(F32 amount);
   void setRepairRate(F32 rate);
   void setRechargeRate(F32 rate) { mRechargeRate = rate; }
   void setDamageState(DamageState state);
   // Case-insensitive state name; false for any other text.
   bool setDamageState(const char* name);
   void setDamageDir(const Point3F& dir) { mDamageDir = dir; }
   const Point3F& getDamageDir() const { return mDamageDir; }
   bool isInvincible() const;
   bool isFirstPersonOnly() const;
   bool useObjsEyePoint() const;

   // ---- script threads -------------------------------------------------------------
   bool setThreadSequence(U32 slot, S32 sequence, bool reset = true);
   bool playThread(U32 slot);
   bool stopThread(U32 slot);
   bool pauseThread(U32 slot);
   bool setThreadDir(U32 slot, bool forward);
   const Thread& getScriptThread(U32 slot) const { return mScriptThread[slot]; }

   // ---- sounds ---------------------------------------------------------------------
   void playAudio(U32 slot, AudioProfile* profile);
   void stopAudio(U32 slot);
   const Sound& getSoundSlot(U32 slot) const { return mSoundThread[slot]; }

   // ---- cloak, fade, names -----------------------------------------------------------
   void setCloakedState(bool cloaked);
   bool getCloakedState() const { return mCloaked; }
   F32 getCloakLevel() const { return mCloakLevel; }
   bool isHidden() const { return mHidden; }
   void startFade(bool fadeOut, F32 time, F32 delay);
   bool isFading() const { return mFading; }
   F32 getFadeVal() const { return mFadeVal; }
   // text "" clears the name.
   void setShapeName(const char* name);
   const char* getShapeNameText() const;
   void setSkinName(const char* name);
   const char* getSkinNameText() const;

   // ---- mounting -------------------------------------------------------------------
   // The object this one is mounted on.
   virtual ShapeBase* getObjectMount() { return mMount.object; }
   U32 getMountNode() const { return mMount.node; }
   void unmount();
   // Drops this object from every mount link, both ways, without callbacks:
   // for an object destroyed without being removed (a ghost refused after
   // its update mounted it), which must leave no pointer to itself behind.
   void unlinkMounts();
   S32 getMountedObjectCount();
   ShapeBase* getMountedObject(S32 index);
   S32 getMountedObjectNode(S32 index);
   ShapeBase* getMountNodeObject(S32 node);
   // True when object is this one or among the objects this one is mounted on.
   bool isMountedOn(const ShapeBase* object);
   void updateMass();
   F32 getMass() const override { return mMass; }
   F32 getOneOverMass() const { return mOneOverMass; }

   // ---- water, zones and collisions --------------------------------------------------
   void updateContainer();
   bool pointInWater(const Point3F& point);
   F32 getWaterCoverage() const { return mWaterCoverage; }
   F32 getLiquidHeight() const { return mLiquidHeight; }
   S32 getLiquidType() const { return mLiquidType; }
   F32 getDrag() const { return mDrag; }
   F32 getBuoyancy() const { return mBuoyancy; }
   F32 getGravityMod() const { return mGravityMod; }
   const Point3F& getAppliedForce() const { return mAppliedForce; }
   void queueCollision(ShapeBase* object, const Point3F& vector);
   void notifyCollisions();

   // The object's shape, when it has one.
   TSShapeInstance* getShapeInstance() const { return mShapeInstance; }

   // ---- mounted images (shapeImage.cpp) ----------------------------------------------
   bool mountImage(ShapeBaseImageData* image, U32 slot, bool loaded, U32 skinTag);
   bool unmountImage(U32 slot);
   void setImage(U32 slot, ShapeBaseImageData* image, U32 skinTag, bool loaded, bool ammo, bool triggerDown,
                 bool target);
   void setImageSkin(U32 skinTag, U32 slot);
   ShapeBaseImageData* getMountedImage(U32 slot);
   ShapeBaseImageData* getPendingImage(U32 slot);
   const MountedImage& getImageSlot(U32 slot) const { return mMountedImageList[slot]; }
   bool isImageFiring(U32 slot);
   bool isImageMounted(ShapeBaseImageData* image);
   S32 getMountSlot(ShapeBaseImageData* image);
   U32 getImageSkinTag(U32 slot);
   // "" for an empty slot.
   const char* getImageState(U32 slot);
   S32 getImageFireState(U32 slot);
   void setImageState(U32 slot, U32 state, bool force = false);
   void updateImageState(U32 slot, F32 dt);
   void updateImageAnimation(U32 slot, F32 dt);
   void setImageTriggerState(U32 slot, bool down);
   bool getImageTriggerState(U32 slot);
   void setImageAmmoState(U32 slot, bool ammo);
   bool getImageAmmoState(U32 slot);
   void setImageLoadedState(U32 slot, bool loaded);
   bool getImageLoadedState(U32 slot);
   void setImageWetState(bool wet);
   void ejectShellCasing(U32 slot);
   // The last casing's launch (clients); the casing object comes with debris.
   const Point3F& getLastCasingVelocity() const { return mLastCasingVelocity; }
   virtual void onImageRecoil(U32 slot, ShapeBaseImageData::StateData::RecoilState recoil);
   virtual void getMountTransform(U32 mountPoint, MatrixF* mat);
   virtual void getRenderMountTransform(U32 mountPoint, MatrixF* mat);
   virtual void getImageTransform(U32 slot, MatrixF* mat);
   virtual void getImageTransform(U32 slot, S32 node, MatrixF* mat);
   virtual void getRenderImageTransform(U32 slot, MatrixF* mat);
   virtual void getRenderImageTransform(U32 slot, S32 node, MatrixF* mat);
   void getImageTransform(U32 slot, const char* nodeName, MatrixF* mat);
   virtual void getMuzzleTransform(U32 slot, MatrixF* mat);
   virtual void getRenderMuzzleTransform(U32 slot, MatrixF* mat);
   virtual void getRetractionTransform(U32 slot, MatrixF* mat);
   virtual void getMuzzleVector(U32 slot, VectorF* vec);
   virtual void getRenderMuzzleVector(U32 slot, VectorF* vec);
   Point3F getMuzzlePoint(U32 slot);
   Point3F getRenderMuzzlePoint(U32 slot);

   // ---- ghosting and control-object data ----------------------------------------------
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void writePacketData(GameConnection* connection, BitStream* stream) override;
   void readPacketData(GameConnection* connection, BitStream* stream) override;
   U32 getPacketDataChecksum(GameConnection* connection) override;

   // ---- camera, scoping and drawing (shapeBaseRender.cpp) ----------------------------
   F32 getUpdatePriority(CameraScopeQuery* query, U32 updateMask, S32 updateSkips) override;
   void onCameraScopeQuery(NetConnection* connection, CameraScopeQuery* query) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   void registerLights(LightManager* manager, bool lightingScene) override;
   // min and max camera distance, offset of the ray's start and the view's rotation.
   virtual void getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot);
   // The shape itself (not its images) for one queued image.
   virtual void renderImage(SceneState* state, SceneRenderImage* image);
   // True when the shape itself is drawn without the scene's haze.
   virtual bool drawsClearOfHaze() { return false; }
   // Draws the shape's shadow on the terrain and interiors below it.
   // One shadow per shadow-casting light (or one eased shadow in single
   // mode), kept in the object's lighting settings.
   virtual void renderShadow(F32 dist, F32 fogAmount);
   // Clears shadow and draws the body, its mounted images and, when asked,
   // the next object on the same mount into it.
   void renderShadowBuffer(ShapeShadow& shadow, const Point3F& centre, F32 dist, bool withMountLink);
   // Drops the per-light shadows of lights no longer in the manager's list.
   void pruneShadows(LightManager* manager);
   void deleteShadows();
   virtual void prepRenderImageExtra(SceneState*, U32) {}
   // Right after the body's details are chosen for a draw, with the same
   // camera distance and inverse scale: parts drawn with the body choose theirs.
   virtual void selectPartDetails(F32, F32) {}
   // New references to the data block's radar icons; empty when it names none.
   TextureRef getRadarIcon();
   TextureRef getOffRadarIcon();
   // Node -1: the render transform raised by the object box's height.
   void getRenderNodeTransform(S32 node, MatrixF* mat);
   U32 getLastRenderFrame() const { return mLastRenderFrame; }
   bool isShadowEnabled() const { return mShadowEnabled; }
   void setShadowEnabled(bool enabled) { mShadowEnabled = enabled; }
   ShapeShadow* getShadow() const { return mShadow; }
   void setCloakLevel(F32 level) { mCloakLevel = level; }
   void setFadeVal(F32 value) { mFadeVal = value; }
   void setDamageVector(const Point3F& vector);
   // The net string id of a script's name or skin text, one reference taken
   // for the caller: a tag mark names a live tag, any other text becomes a
   // tag of its own. 0 for a mark that names no live tag, which is ignored
   // rather than held (its id may later be another text's).
   static U32 takeScriptTag(const char* text);
   // Take over one reference of a net string id (0: none).
   void setShapeNameTag(U32 handle);
   void setSkinNameTag(U32 handle, const char* resourcePath);

   // ---- mounted images' share of drawing and lighting --------------------------------
   // Selects each image slot's detail for a draw at dist (camera distance) and
   // invScale (1 / largest scale component) and queues its opaque and
   // translucent ShapeImageRenderImages.
   void prepMountedImageRenderImages(SceneState* state, F32 dist, F32 invScale);
   // Draws one queued image slot.
   virtual void renderMountedImage(SceneState* state, ShapeImageRenderImage* image);
   // Draws one image slot at the detail of its distance, or at its highest
   // detail whatever the distance.
   void drawMountedImage(SceneState* state, ShapeImageRenderImage* image, bool highestDetail);
   // Alpha of the cloaked shape and of its cloakable images.
   virtual F32 getCloakedAlpha() const { return (1 - mCloakLevel) * 0.875f + 0.125f; }
   virtual F32 getCloakedImageAlpha() const { return (1 - mCloakLevel) * 0.85f + 0.15f; }
   // Adds the light of every image slot whose data block has one.
   void registerImageLights(LightManager* manager, bool lightingScene);

protected:
   // Empties a slot: instance, sound, emitters, skins and threads.
   void resetImageSlot(U32 slot);
   void startImageEmitter(MountedImage& image, ShapeBaseImageData::StateData& state);
   void getMuzzleVectorFrom(U32 slot, const MatrixF& muzzle, VectorF* vec);
   // Keeps the object in the light set while an image has a light.
   void updateImageLightSet();
   Point3F mLastCasingVelocity = Point3F(0, 0, 0);
   // A client-set skin that server skin updates leave alone.
   bool mSkinOverride = false;

   // Set once boundWorkingBox has warned about this object.
   bool mWorkingBoxWarned = false;

public:
   // Farthest a working-set box reaches from the object's position, per axis.
   static constexpr F32 WorkingReach = 64.0f;
   void turnOffSkinOverride() { mSkinOverride = false; }
   bool isSkinOverridden() const { return mSkinOverride; }

protected:
   // The damage state's callback, with the previous state's name.
   void setDamageStateNoChain(DamageState state);
   void updateThread(Thread& st);
   void advanceThreads(F32 dt);
   void updateAudioState(Sound& sound);
   void updateServerAudio();
   void updateAudioPos();
   void removeConvexesFromWorkingLists();
   // Cuts a working-set box to WorkingReach around the object's position on
   // every axis. A box that needs it comes from a speed or size no game
   // uses; the first cut prints one warning naming the object and its data
   // block. True when the box was cut.
   bool boundWorkingBox(Box3F* box);
   void callOnDamage(F32 change);

   ShapeBaseData* mShapeBaseData;
   SimObjectPtr<ShapeBase> mControllingObject;
   bool mTrigger[MaxTriggerKeys];
   Sound mSoundThread[MaxSoundThreads];
   Thread mScriptThread[MaxScriptThreads];
   MountedImage mMountedImageList[MaxMountedImages];

   F32 mInvincibleCount;
   F32 mInvincibleTime;
   F32 mInvincibleSpeed;
   F32 mInvincibleDelta;
   F32 mInvincibleEffect;
   F32 mInvincibleFade;
   bool mInvincibleOn;

   TSShapeInstance* mShapeInstance = nullptr;
   Convex mConvexList;  // head of the collision convexes
   U32 mSkinNameHandle; // net string ids, 0 none
   U32 mShapeNameHandle;

   F32 mEnergy;
   F32 mRechargeRate;
   F32 mMass;
   F32 mOneOverMass;
   F32 mDrag;
   F32 mBuoyancy;
   S32 mLiquidType;
   F32 mLiquidHeight;
   F32 mWaterCoverage;
   Point3F mAppliedForce;
   F32 mGravityMod;
   F32 mDamageFlash;
   F32 mWhiteOut;
   Point3F mShieldNormal;

   struct MountInfo
   {
      ShapeBase* list = nullptr;   // first object mounted on this one
      ShapeBase* object = nullptr; // the object this one is mounted on
      ShapeBase* link = nullptr;   // next object mounted on the same object
      U32 node = 0;
   } mMount;

   CollisionTimeout* mTimeoutList;

   F32 mDamage;
   F32 mRepairRate;
   F32 mRepairReserve;
   DamageState mDamageState;
   TSThread* mDamageThread;
   TSThread* mHulkThread;
   Point3F mDamageDir;

   bool mCloaked;
   F32 mCloakLevel;
   bool mHidden;
   bool mFadeOut;
   bool mFading;
   F32 mFadeVal;
   F32 mFadeElapsedTime;
   F32 mFadeTime;
   F32 mFadeDelay;
   F32 mCameraFov;
   bool mHasControllingClient;

   // Water values kept between queries.
   F32 mWaterDensity;
   F32 mWaterViscosity;

   static F32 sDamageFlashDec;
   static F32 sWhiteoutDec;

   // Drawing.
   U32 mLastRenderFrame = 0;
   bool mShadowEnabled = true;
   ShapeShadow* mShadow = nullptr;
   TextureRef mCloakTexture;

public:
   static bool sUseEnvironmentMaps;
};

#endif
