#ifndef GAME_FX_WEATHERLIGHTNING_H
#define GAME_FX_WEATHERLIGHTNING_H

// A light lightning storm: the server times strikes and sends each client a
// random point of the storm's area; the client draws the strike as three
// sprites (ribbon, glow, flash at the top) over a short flash time and plays
// thunder later from the point of the strike nearest to the listener.

#include "audio/audio.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "game/gameBase.h"
#include "math/mMatrix.h"
#include "math/mRandom.h"
#include "sim/netEvent.h"

class AudioProfile;

// Milliseconds between strikes at a rate per minute, at least 1; 0 (no
// strikes) for a rate of 0 or less.
U32 lightningStrikePeriod(S32 strikesPerMinute);

// One 32 ms tick of a storm's strike clock: true when a strike is due.
bool lightningStrikeDue(U32& accumulator, S32 strikesPerMinute);
// A negative rate becomes 0, with a console line naming owner.
void lightningRaiseRate(S32& strikesPerMinute, const char* owner);

// Strikes (and pending thunders) one client storm keeps at once: a server
// sending strikes faster than they fade cannot grow a client without end.
enum
{
   MaxLiveStrikes = 64,
   MaxThunderDelay = 6000, // hundredths of a second
};
// True while live is below the bound; the first refusal per storm prints one
// warning naming owner.
bool lightningHasRoom(U32 live, bool* warned, const char* owner);

// The weather storms' own generator (default seeding).
extern MRandomLCG gWeatherLightningRandom;

class WeatherLightningData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum
   {
      NumStrikeTextures = 6,
      NumFlashTextures = 4,
      NumFuzzyTextures = 2,
      NumThunders = 4,
   };

   WeatherLightningData();

   DeclareConsoleClass(WeatherLightningData);
   static void initPersistFields();

   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;

   InternedString strikeTextureNames[NumStrikeTextures];
   InternedString flashTextureNames[NumFlashTextures];
   InternedString fuzzyTextureNames[NumFuzzyTextures];
   AudioProfile* strikeSound;
   AudioProfile* thunderSounds[NumThunders];

   TextureRef strikeTextures[NumStrikeTextures];
   TextureRef flashTextures[NumFlashTextures];
   TextureRef fuzzyTextures[NumFuzzyTextures];
   U32 numStrikeTextures;
   U32 numFlashTextures;
   U32 numFuzzyTextures;
   S32 strikeSoundId; // as received; -1 when none
   S32 thunderSoundIds[NumThunders];
   U32 numThunders;
};

struct WeatherLightningStrike
{
   Point3F start;     // top
   Point3F end;       // ground
   F32 age;           // s
   F32 deathAge;      // s
   F32 flashTime;     // s
   U32 strikeTexture; // GL names, 0: none
   U32 flashTexture;
   U32 fuzzyTexture;
};

struct WeatherLightningThunder
{
   S32 sound; // index into the data's thunder sounds; -1 silent
   MatrixF transform;
   S32 delay;      // hundredths of a second
   F32 delayCarry; // the part of a hundredth not yet taken off
};

class WeatherLightning : public GameBase
{
   typedef GameBase Parent;

public:
   enum
   {
      PositionMask = BIT(1),
   };

   WeatherLightning();
   ~WeatherLightning() override;

   DeclareConsoleClass(WeatherLightning);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void processTick(const Move* move) override;
   void advanceTime(F32 dt) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   // Server: one strike at a random point, sent to every client.
   void strikeRandomPoint();
   // Client: a strike at x, y (fractions of the storm's extent).
   void processStrike(F32 x, F32 y);

   // Brightness envelopes at age a of a strike with flash time t.
   static F32 ribbonAlpha(F32 a, F32 t);
   static F32 glowAlpha(F32 a, F32 t);
   // Whole hundredths of the thunder delay for a distance.
   static S32 thunderDelay(F32 distance);

   const Vector<WeatherLightningStrike>& getStrikes() const { return mStrikes; }
   const Vector<WeatherLightningThunder>& getThunders() const { return mThunders; }
   U32 getThundersPlayed() const { return mThundersPlayed; }
   U32 getStrikesSent() const { return mStrikesSent; }

   S32 mStrikesPerMinute;
   F32 mBoltDeathAge; // s

private:
   void renderStrike(const WeatherLightningStrike& strike, const Point3F& camera);

   WeatherLightningData* mData;
   U32 mStrikeAccumulator; // ms
   Vector<WeatherLightningStrike> mStrikes;
   Vector<WeatherLightningThunder> mThunders;
   U32 mThundersPlayed;
   U32 mStrikesSent;
   bool mStrikeLimitWarned = false;
};

class WeatherLightningStrikeEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   explicit WeatherLightningStrikeEvent(WeatherLightning* storm = nullptr, F32 x = 0, F32 y = 0);

   DeclareConsoleClass(WeatherLightningStrikeEvent);
   // Nothing: a recorded stream holds no strike.
   void write(NetConnection*, BitStream*) override {}
   void pack(NetConnection* connection, BitStream* stream) override;
   void unpack(NetConnection* connection, BitStream* stream) override;
   void process(NetConnection* connection) override;

private:
   SimObjectPtr<WeatherLightning> mStorm;
   F32 mX;
   F32 mY;
};

#endif
