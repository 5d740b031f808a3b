#ifndef GAME_FX_PRECIPITATION_H
#define GAME_FX_PRECIPITATION_H

// Rain or snow around the viewer. The server object carries the settings and
// the storm percentage; each client keeps a population of drops in a box that
// follows its camera, pushes them with the sky's wind, stops them where a ray
// along their fall meets the world and plays a short splash there.

#include "audio/audio.h"
#include "dgl/gTexManager.h"
#include "game/gameBase.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"

class AudioProfile;
class ShapeBase;

class PrecipitationData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   PrecipitationData();

   DeclareConsoleClass(PrecipitationData);
   static void initPersistFields();

   bool onAdd() override;
   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   AudioProfile* soundProfile;
   S32 soundProfileId;           // as received; 0 when none
   InternedString dropTexture;   // 4 x 4 grid of drop images
   InternedString splashTexture; // 2 x 2 grid of splash frames
   F32 dropSize;                 // half-size of a drop quad
   F32 splashSize;               // half-size of a splash quad
   S32 splashMS;
   bool useTrueBillboards;
};

// A field holding a PrecipitationData pointer.
DeclareConsoleType(TypePrecipitationDataPtr);

struct PrecipitationDrop
{
   F32 velocity; // fall per tick
   Point3F position;
   Point3F renderPosition;
   F32 turbulencePhase;
   F32 mass;
   U32 texCoordIndex; // 0..15
   bool toRender;
   bool valid;
   Point3F hitPos;
   U32 hitType;
   bool cutoffKnown; // a new drop finds its cutoff on its first tick
   PrecipitationDrop* nextSplashDrop;
   PrecipitationDrop* prevSplashDrop;
   U32 animStartTime; // virtual ms
   U32 splashIndex;   // frame 0..3
   PrecipitationDrop* next;
};

class Precipitation : public GameBase
{
   typedef GameBase Parent;

public:
   enum
   {
      DataMask = BIT(5),
      PercentageMask = BIT(6),
      StormMask = BIT(7),
      // A client keeps at most this many drops, whatever count, percentage
      // and density ask for.
      MaxDrops = 50000,
   };

   // Lightest drop: the wind's push is divided by a drop's mass.
   static constexpr F32 MinDropMass = 0.01f;

   Precipitation();
   ~Precipitation() override;

   DeclareConsoleClass(Precipitation);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void inspectPostApply() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void processTick(const Move* move) override;
   void interpolateTick(F32 delta) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   void setPercentage(F32 percentage);
   // End percentage (clamped to 0..1) reached over ms; a client starts now.
   void modifyStorm(F32 percentage, U32 ms);

   // trunc(density x numDrops x percentage), never below 0.
   S32 getTargetDropCount() const;
   // Grows or cuts the drop list to the target.
   void fillDropList();
   // Raises minMass and maxMass below MinDropMass (or NaN) to it; a console
   // warning names each one raised when warn is set.
   void raiseMasses(bool warn);

   // One tick of drops for a camera with the given eye transform and field
   // of view (degrees) at virtual time now.
   void simulate(const MatrixF& eye, F32 fov, U32 now);
   // The wind the drops feel: the client sky's, negated, when it blows on precipitation.
   Point3F getWind() const;

   F32 getPercentage() const { return mPercentage; }
   bool isStormActive() const { return mStormData.valid; }
   U32 getDropCount() const;
   PrecipitationDrop* getDrops() const { return mDropHead; }
   PrecipitationDrop* getSplashes() const { return mSplashHead; }
   const Box3F& getDropBox() const { return mBox; }
   AudioHandle getAmbientHandle() const { return mAmbientHandle; }

   // The texture-coordinate sets: 0..15 drops, 16..19 splash frames.
   static const Point2F* getTexCoords(U32 set);

   // Settings (fields).
   S32 mNumDrops;
   F32 mBoxWidth;
   F32 mBoxHeight;
   F32 mMinSpeed;
   F32 mMaxSpeed;
   F32 mMinMass;
   F32 mMaxMass;
   F32 mMaxTurbulence;
   F32 mTurbulenceSpeed;
   bool mUseTurbulence;
   bool mRotateWithCamVel;
   bool mDoCollision;

private:
   struct StormData
   {
      bool valid;
      U32 startTime;
      U32 totalTime;
      F32 startPct;
      F32 endPct;
   };

   void spawnDrop(PrecipitationDrop* drop);
   void spawnNewDrop(PrecipitationDrop* drop);
   void findDropCutoff(PrecipitationDrop* drop);
   void wrapDrop(PrecipitationDrop* drop, const Box3F& box);
   void startSplash(PrecipitationDrop* drop, U32 now);
   void destroySplash(PrecipitationDrop* drop);
   void killDropList();
   void loadTextures();
   void renderDrops(SceneState* state);
   void renderSplashes(SceneState* state);
   ShapeBase* getCamera() const;

   PrecipitationData* mData;
   mutable bool mDropLimitWarned = false;
   F32 mPercentage;
   StormData mStormData;
   PrecipitationDrop* mDropHead;
   PrecipitationDrop* mSplashHead;
   TextureRef mDropHandle;
   TextureRef mSplashHandle;
   AudioHandle mAmbientHandle;
   Box3F mBox;
};

#endif
