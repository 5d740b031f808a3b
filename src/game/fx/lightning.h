#ifndef GAME_FX_LIGHTNING_H
#define GAME_FX_LIGHTNING_H

// A lightning storm: the server strikes at a set rate inside the storm's box,
// picks an exposed player, vehicle or damageable item to hit and asks the
// data block's script to damage it; each client builds three jagged,
// branching bolts down to the strike point, draws them as glowing ribbons
// that flicker and fade, and plays thunder delayed by the distance.

#include "audio/audio.h"
#include "core/color.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "game/gameBase.h"
#include "math/mRandom.h"
#include "sim/netEvent.h"

class AudioProfile;
class SceneObject;

// The storm module's own generator for thunder picks (default seeding).
extern MRandomLCG gLightningRandom;

class LightningData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   enum
   {
      MaxThunders = 8,
      MaxTextures = 8,
   };

   LightningData();

   DeclareConsoleClass(LightningData);
   static void initPersistFields();

   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;

   AudioProfile* strikeSound;
   AudioProfile* thunderSounds[MaxThunders];
   InternedString strikeTextureNames[MaxTextures];

   S32 strikeSoundId; // as received; -1 when none
   S32 thunderSoundIds[MaxThunders];
   TextureRef strikeTextures[MaxTextures];
   U32 numThunders;
};

// A polyline of at most MaxNodes nodes.
struct LightningNode
{
   Point3F point;
   Point3F dir; // unit
};

struct LightningPolyline
{
   enum
   {
      MaxNodes = 10,
   };
   LightningNode nodes[MaxNodes];
   U32 numNodes = 0;
};

struct LightningBolt
{
   Point3F startPoint;
   Point3F endPoint;
   U32 numMajorNodes = 10;
   F32 maxMajorAngle = 30;
   U32 numMinorNodes = 4;
   F32 maxMinorAngle = 15;
   F32 width = 1;
   F32 fadeTime = 1.0f;   // s
   F32 brightTime = 0.2f; // s
   F32 startDelay = 0;    // s
   F32 elapsed = 0;       // s
   F32 fade = 0;
   bool started = false;
   bool fading = false;
   LightningPolyline major;
   Vector<LightningPolyline> minor; // one per neighbouring pair of major nodes
   Vector<LightningBolt> splits;    // every level of branch in one list

   // Major then minor polylines from start to end.
   void generate();
   void generateMinor();
   // Branches from the major nodes.
   void createSplits();
   // Alpha of the bolt's colour: fading or bright.
   F32 alpha() const { return fading ? (1 - fade > 0 ? 1 - fade : 0) : 1; }

private:
   void addSplit(const Point3F& start, const Point3F& end, U32 depth, F32 width);
};

// n nodes from start to end, each step bent by up to chaos degrees.
void generateLightningPolyline(LightningPolyline* line, const Point3F& start, const Point3F& end, U32 n,
                               F32 chaos);

struct LightningStrike
{
   F32 x, y;
   F32 lifetime = 1.6f; // s
   F32 elapsed = 0;     // s
   LightningBolt bolts[3];
};

class Lightning : public GameBase
{
   typedef GameBase Parent;

public:
   enum
   {
      SettingsMask = BIT(1),
   };

   Lightning();
   ~Lightning() override;

   DeclareConsoleClass(Lightning);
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

   // Server.
   void strikeRandomPoint();
   void warningFlashes();
   // The exposed candidate the strike at p would take (highest first), or null.
   SceneObject* findTarget(const Point3F& p);
   // Client: a strike at x, y (fractions of the storm's extent) or on target.
   void processStrike(SceneObject* target, F32 x, F32 y);

   const Vector<LightningStrike*>& getStrikes() const { return mStrikes; }
   const Vector<F32>& getThunders() const { return mThunders; }
   U32 getStrikesMade() const { return mStrikesMade; }

   S32 mStrikesPerMinute;
   F32 mStrikeWidth;
   F32 mStrikeRadius;
   ColorF mColor;
   ColorF mFadeColor;
   F32 mChanceToHitTarget;
   F32 mBoltStartRadius;
   bool mUseFog;

private:
   void renderBolt(LightningBolt& bolt, const Point3F& camera);
   void playThunder();

   LightningData* mData;
   U32 mStrikeAccumulator;            // ms
   Vector<LightningStrike*> mStrikes; // newest first
   Vector<F32> mThunders;             // remaining delays, s
   U32 mStrikesMade;
   bool mStrikeLimitWarned = false;
};

class LightningStrikeEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   LightningStrikeEvent(Lightning* storm = nullptr, SceneObject* target = nullptr, F32 x = 0, F32 y = 0);

   DeclareConsoleClass(LightningStrikeEvent);
   // Nothing: a recorded stream holds no strike.
   void write(NetConnection*, BitStream*) override {}
   void pack(NetConnection* connection, BitStream* stream) override;
   void unpack(NetConnection* connection, BitStream* stream) override;
   void process(NetConnection* connection) override;

private:
   SimObjectPtr<Lightning> mStorm;
   SimObjectPtr<SceneObject> mTarget;
   F32 mX;
   F32 mY;
};

#endif
