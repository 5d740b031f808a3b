#ifndef GAME_FX_FIREBALLATMOSPHERE_H
#define GAME_FX_FIREBALLATMOSPHERE_H

// Burning debris that rains from the sky around the player's camera. The
// object is ghosted once; each client drops its own fireballs as debris.

#include "console/dataBlockPtrType.h"
#include "game/gameBase.h"
#include "math/mPoint.h"

class DebrisData;

class FireballAtmosphereData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   FireballAtmosphereData();
   DeclareConsoleClass(FireballAtmosphereData);
   static void initPersistFields();
   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   DebrisData* fireball;
   S32 fireballId;
};

DeclareConsoleType(TypeFireballAtmosphereDataPtr);

class FireballAtmosphere : public GameBase
{
   typedef GameBase Parent;

public:
   FireballAtmosphere();
   DeclareConsoleClass(FireballAtmosphere);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void advanceTime(F32 dt) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;

   // Counts the timer on by dt and drops at most one fireball; the timer
   // runs on even when nothing can be dropped.
   void updateTimer(F32 dt);
   F32 getDropTimer() const { return mDropTimer; }
   const Point3F& getDropDir() const { return mDropDir; }

private:
   void dropFireball();

   FireballAtmosphereData* mFireballData;
   F32 mDropRadius;
   F32 mDropsPerMinute;
   F32 mMinDropAngle;
   F32 mMaxDropAngle;
   F32 mStartVelocity;
   F32 mDropHeight;
   Point3F mDropDir;
   F32 mDropTimer;
};

#endif
