/*
 * Runs a background lightning storm split between server and client. On the server, processTick
 * feeds a millisecond accumulator each tick, and when a strike is due strikeRandomPoint posts a
 * WeatherLightningStrikeEvent with a random x, y fraction to every client connection. On the
 * client the event resolves the storm's ghost and calls processStrike, which finds the ground
 * under the point, stores a strike with textures picked from the datablock and queues a delayed
 * thunder. advanceTime ages both lists and renderObject draws the live strikes. The datablock
 * sorts its texture names and compacts its thunder sounds in preload, so a random index below each
 * count names a loaded entry.
 */
#include "game/fx/weatherLightning.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/audioDataBlock.h"
#include "audio/audioOpenAL.h"
#include "collision/collision.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/gameConnection.h"
#include "math/mMath.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

// The datablock may be sent either way, the storm object is ghosted, and the strike event goes
// only from server to client.
ImplementNetworkClass(WeatherLightningData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(WeatherLightningData, "The pictures and sounds of a WeatherLightning storm: bolt, glow and "
                                      "flash textures, a strike sound and thunder.");
ImplementNetworkClass(WeatherLightning, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(WeatherLightning,
                "Background lightning over the area of its box (its scale gives the width, depth and "
                "height): straight bolts strike random points at a steady rate, with a glow, a flash where "
                "they start, and thunder delayed by distance. It never hits objects.");
ImplementNetworkClass(WeatherLightningStrikeEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirServerToClient);
ConsoleClassDoc(WeatherLightningStrikeEvent,
                "The message by which the server tells a client where a WeatherLightning storm struck, so "
                "that the client draws the bolt and plays the sounds.");

// Used both for the server's strike points and for the client's texture and thunder choices.
MRandomLCG gWeatherLightningRandom;

namespace
{
// What processStrike's ray counts as ground: static shapes, terrain, interiors and water. The ray
// passes through any other object, so bolts never end on one.
const U32 GroundMask = TypeMasks::StaticObjectType | TypeMasks::TerrainObjectType |
                       TypeMasks::InteriorObjectType | TypeMasks::WaterObjectType;

// Width of the ghost index in WeatherLightningStrikeEvent; pack and unpack must both use this
// value.
const S32 GhostIndexBits = 13;

// Index ceil(r x 2^-31 x count) - 1, or -1 when that falls outside the array.
S32 pickIndex(U32 count)
{
   // Example: count 3 and r 0.5 give ceil(1.5) - 1 = 1. An r of exactly 0 gives -1, and count 0
   // gives -1 for every r, so callers treat -1 as no choice.
   const F64 r = F64(gWeatherLightningRandom.nextInt()) * (1.0 / 2147483648.0);
   const S32 index = S32(std::ceil(r * F64(count))) - 1;
   return index >= 0 && index < S32(count) ? index : -1;
}

// A presence flag, then the datablock id as a 10-bit offset from DataBlockObjectIdFirst;
// readSoundId undoes both steps.
void writeSoundId(BitStream* stream, AudioProfile* profile)
{
   if (stream->writeFlag(profile != nullptr))
      stream->writeInt(S32(profile->getId() - DataBlockObjectIdFirst), 10);
}

S32 readSoundId(BitStream* stream)
{
   // -1 when the flag is clear, the same value the datablock uses for no sound.
   return stream->readFlag() ? stream->readInt(10) + DataBlockObjectIdFirst : -1;
}

// A texture name from a peer must stay inside the resource tree.
bool readTextureNames(BitStream* stream, InternedString* names, U32 count)
{
   for (U32 i = 0; i < count; i++)
   {
      InternedString name = stream->readInternedString(true);
      // A missing or empty name passes, so an unused slot stays unused. Only a non-empty name that
      // fails the check rejects the packet, and it stops the reading.
      if (name && name[0] && !ResourceManager::isSafeFileName(name))
      {
         NetConnection::setLastError("Invalid packet.");
         return false;
      }
      names[i] = name;
   }
   return true;
}

bool emptyName(InternedString name)
{
   return !name || !name[0];
}

// Non-empty names first, ascending without regard to case; then the loaded
// textures up to the first empty name.
U32 sortAndLoad(InternedString* names, TextureRef* textures, U32 count, bool load)
{
   // The comparator ranks every non-empty name before every empty one and treats empty names as
   // equal, so the stable sort packs unused slots at the end. Example: {"b", "", "A"} becomes
   // {"A", "b", ""}.
   std::stable_sort(names, names + count,
                    [](InternedString a, InternedString b)
                    {
                       if (emptyName(a) || emptyName(b)) return !emptyName(a) && emptyName(b);
                       return dStricmp(a, b) < 0;
                    });
   U32 loaded = 0;
   // The server sorts the names but loads nothing, so its count is 0.
   if (!load) return 0;
   for (U32 i = 0; i < count && !emptyName(names[i]); i++)
      if (textures[loaded].set(names[i], HeldMipTexture)) loaded++;
   return loaded;
}

// Present sounds to the front (by pointer value, descending); their count.
U32 compactSounds(AudioProfile** sounds, U32 count)
{
   // Null pointers compare lowest, so descending order puts every null after every profile, and
   // the loop below counts the non-null ones.
   std::sort(sounds, sounds + count, [](AudioProfile* a, AudioProfile* b) { return a > b; });
   U32 present = 0;
   while (present < count && sounds[present])
      present++;
   return present;
}

Point3F listenerPosition()
{
   Point3F p(0, 0, 0);
   // Thunder distance and its nearest point are measured from the OpenAL listener, not from the
   // camera.
   OpenAL::alGetListener3f(AL_POSITION, &p.x, &p.y, &p.z);
   return p;
}
} // namespace

U32 lightningStrikePeriod(S32 strikesPerMinute)
{
   // 0 or less strikes never. Above 60,000 a minute the period truncates
   // below a millisecond: 1 then, a strike every tick.
   if (strikesPerMinute <= 0) return 0;
   // Example: 9 a minute gives 60 / 9 x 1000 = 6666 ms after truncation.
   return getMax(U32(60.0 / F64(strikesPerMinute) * 1000.0), 1u);
}

bool lightningStrikeDue(U32& accumulator, S32 strikesPerMinute)
{
   const U32 period = lightningStrikePeriod(strikesPerMinute);
   if (period == 0) return false;
   // Each call stands for one 32 ms tick. With a 6666 ms period the 209th tick brings the
   // accumulator to 6688, which passes the period, and the 22 ms left over count toward the next
   // wait.
   accumulator += 32;
   if (accumulator <= period) return false;
   // At most one strike a tick: a period shorter than a tick must not pile
   // up milliseconds without end.
   accumulator = getMin(accumulator - period, period);
   return true;
}

bool lightningHasRoom(U32 live, bool* warned, const char* owner)
{
   // A live count at the bound or above is refused. *warned is set on the first refusal and never
   // cleared here, so each flag gives one warning.
   if (live < U32(MaxLiveStrikes)) return true;
   if (!*warned) Con::warnf("%s: more than %d strikes at once; the rest are skipped.", owner, S32(MaxLiveStrikes));
   *warned = true;
   return false;
}

// ---- WeatherLightningData ------------------------------------------------------------------

WeatherLightningData::WeatherLightningData()
    : strikeSound(nullptr), numStrikeTextures(0), numFlashTextures(0), numFuzzyTextures(0), strikeSoundId(-1),
      numThunders(0)
{
   // Every slot starts empty and every received sound id starts at -1, so onAdd can tell a slot
   // that was never set.
   for (U32 i = 0; i < NumStrikeTextures; i++)
      strikeTextureNames[i] = nullptr;
   for (U32 i = 0; i < NumFlashTextures; i++)
      flashTextureNames[i] = nullptr;
   for (U32 i = 0; i < NumFuzzyTextures; i++)
      fuzzyTextureNames[i] = nullptr;
   for (U32 i = 0; i < NumThunders; i++)
   {
      thunderSounds[i] = nullptr;
      thunderSoundIds[i] = -1;
   }
}

void WeatherLightningData::initPersistFields()
{
   Parent::initPersistFields();
   addField("strikeTextures", TypeFilename, Offset(strikeTextureNames, WeatherLightningData),
            NumStrikeTextures, nullptr,
            "Up to six pictures of the bolt itself; each strike picks one at random.");
   addField("flashTextures", TypeFilename, Offset(flashTextureNames, WeatherLightningData), NumFlashTextures,
            nullptr,
            "Up to four pictures of the flash where a bolt starts; each strike picks one at random.");
   addField("fuzzyTextures", TypeFilename, Offset(fuzzyTextureNames, WeatherLightningData), NumFuzzyTextures,
            nullptr, "Up to two pictures of the glow around a bolt; each strike picks one at random.");
   addField("strikeSound", TypeAudioProfilePtr, Offset(strikeSound, WeatherLightningData), 1, nullptr,
            "AudioProfile played where a bolt meets the ground.");
   addField("thunderSounds", TypeAudioProfilePtr, Offset(thunderSounds, WeatherLightningData), NumThunders,
            nullptr,
            "Up to four AudioProfiles of thunder; each strike picks one, played from the bolt's nearest "
            "point after a delay for the distance.");
}

bool WeatherLightningData::onAdd()
{
   if (!Parent::onAdd()) return false;
   // Only a null profile with a received id is looked up, so a profile set through the strikeSound
   // field is kept. A bad id logs an error and leaves the pointer null without failing onAdd.
   if (!strikeSound && strikeSoundId != -1)
   {
      strikeSound = dynamic_cast<AudioProfile*>(SimDataBlock::findById(SimObjectId(strikeSoundId)));
      if (!strikeSound)
         Con::errorf("WeatherLightningData::onAdd: Invalid packet, bad datablockId(sound: %d", strikeSoundId);
   }
   // Thunder slots are resolved one by one in the same way; a failed lookup only logs and leaves
   // that slot null.
   for (U32 i = 0; i < NumThunders; i++)
      if (!thunderSounds[i] && thunderSoundIds[i] != -1)
      {
         thunderSounds[i] =
             dynamic_cast<AudioProfile*>(SimDataBlock::findById(SimObjectId(thunderSoundIds[i])));
         if (!thunderSounds[i])
            Con::errorf("WeahterLightningData::onAdd: Invalid packet, bad datablockId(sound: %d",
                        thunderSoundIds[i]);
      }
   return true;
}

void WeatherLightningData::packData(BitStream* stream)
{
   Parent::packData(stream);
   // Null names are sent as empty strings. unpackData reads fields back in this order: strike,
   // flash and fuzzy names, then the strike sound, then the thunders.
   for (U32 i = 0; i < NumStrikeTextures; i++)
      stream->writeString(strikeTextureNames[i] ? strikeTextureNames[i] : "");
   for (U32 i = 0; i < NumFlashTextures; i++)
      stream->writeString(flashTextureNames[i] ? flashTextureNames[i] : "");
   for (U32 i = 0; i < NumFuzzyTextures; i++)
      stream->writeString(fuzzyTextureNames[i] ? fuzzyTextureNames[i] : "");
   writeSoundId(stream, strikeSound);
   for (U32 i = 0; i < NumThunders; i++)
      writeSoundId(stream, thunderSounds[i]);
}

void WeatherLightningData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   // The first unsafe name returns at once, after readTextureNames has set the connection's error,
   // and no sound ids are read.
   if (!readTextureNames(stream, strikeTextureNames, NumStrikeTextures) ||
       !readTextureNames(stream, flashTextureNames, NumFlashTextures) ||
       !readTextureNames(stream, fuzzyTextureNames, NumFuzzyTextures))
      return;
   strikeSoundId = readSoundId(stream);
   for (U32 i = 0; i < NumThunders; i++)
      thunderSoundIds[i] = readSoundId(stream);
}

bool WeatherLightningData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   // Only the server checks the names it will send. checkSentFileNames writes the reason into
   // errorBuffer, and a false result fails the preload.
   if (server && (!ResourceManager::checkSentFileNames("WeatherLightningData", strikeTextureNames,
                                                       NumStrikeTextures, errorBuffer, PreloadErrorBufferSize) ||
                  !ResourceManager::checkSentFileNames("WeatherLightningData", flashTextureNames, NumFlashTextures,
                                                       errorBuffer, PreloadErrorBufferSize) ||
                  !ResourceManager::checkSentFileNames("WeatherLightningData", fuzzyTextureNames, NumFuzzyTextures,
                                                       errorBuffer, PreloadErrorBufferSize)))
      return false;
   // Textures load only on the client (!server). Each count then bounds pickIndex in
   // processStrike.
   numStrikeTextures = sortAndLoad(strikeTextureNames, strikeTextures, NumStrikeTextures, !server);
   numFlashTextures = sortAndLoad(flashTextureNames, flashTextures, NumFlashTextures, !server);
   numFuzzyTextures = sortAndLoad(fuzzyTextureNames, fuzzyTextures, NumFuzzyTextures, !server);
   // Compacting leaves numThunders non-null entries at the front, which lets advanceTime bound
   // thunder.sound by numThunders.
   numThunders = compactSounds(thunderSounds, NumThunders);
   return true;
}

// ---- WeatherLightning ----------------------------------------------------------------------

WeatherLightning::WeatherLightning()
    : mStrikesPerMinute(9), mBoltDeathAge(1.0f), mData(nullptr), mStrikeAccumulator(0), mThundersPlayed(0),
      mStrikesSent(0)
{
   // ScopeAlways ghosts the storm to every client whatever its camera sees, so every connection
   // can resolve it for strike events.
   mNetFlags |= Ghostable | ScopeAlways;
   mTypeMask |= TypeMasks::StaticObjectType | TypeMasks::EnvironmentObjectType;
}

WeatherLightning::~WeatherLightning() {}

void WeatherLightning::initPersistFields()
{
   Parent::initPersistFields();
   addField("strikesPerMinute", TypeS32, Offset(mStrikesPerMinute, WeatherLightning), 1, nullptr,
            "Number of strikes per minute at random points of the storm's area; 0 for none. At most one "
            "strike falls per tick (32 ms, about 1875 a minute). A negative value is raised to 0 with a "
            "console warning.");
   addField("boltDeathAge", TypeF32, Offset(mBoltDeathAge, WeatherLightning), 1, nullptr,
            "How long a bolt stays visible in seconds.");
}

bool WeatherLightning::onNewDataBlock(GameBaseData* dataBlock)
{
   WeatherLightningData* data = dynamic_cast<WeatherLightningData*>(dataBlock);
   // A datablock of the wrong class, or a refusal by the parent, fails the call before mData
   // changes.
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mData = data;
   scriptOnNewDataBlock();
   return true;
}

void lightningRaiseRate(S32& strikesPerMinute, const char* owner)
{
   if (strikesPerMinute >= 0) return;
   Con::warnf("%s - strikesPerMinute of %d raised to 0.", owner, strikesPerMinute);
   strikesPerMinute = 0;
}

bool WeatherLightning::onAdd()
{
   if (!Parent::onAdd()) return false;
   // Only onAdd raises a negative rate. A negative value set later still stops strikes, because
   // lightningStrikePeriod returns 0 for it.
   lightningRaiseRate(mStrikesPerMinute, "WeatherLightning::onAdd");
   // A unit box around the origin. The object scale stretches it to the storm's width, depth and
   // height, the same extent processStrike spreads strikes over.
   mObjectBox.min.set(-0.5f, -0.5f, -0.5f);
   mObjectBox.max.set(0.5f, 0.5f, 0.5f);
   resetWorldBox();
   addToScene();
   return true;
}

void WeatherLightning::onRemove()
{
   // Pending strikes and thunders are dropped, so thunder not yet played is never heard.
   mStrikes.clear();
   mThunders.clear();
   removeFromScene();
   Parent::onRemove();
}

U32 WeatherLightning::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 result = Parent::packUpdate(connection, mask, stream);
   // Position and scale are sent together whenever either mask bit is set, and unpackUpdate reads
   // them in the same order.
   if (stream->writeFlag(mask & (PositionMask | ExtendedInfoMask)))
   {
      stream->writePoint3F(getTransformPosition());
      stream->writePoint3F(mObjectScale);
   }
   return result;
}

void WeatherLightning::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   if (stream->readFlag())
   {
      Point3F position;
      stream->readPoint3F(&position);
      stream->readPoint3F(&mObjectScale);
      setPosition(position);
   }
}

void WeatherLightning::processTick(const Move* move)
{
   Parent::processTick(move);
   // Ghosts never time strikes; they only draw what the server's events bring.
   if (isGhost()) return;
   if (lightningStrikeDue(mStrikeAccumulator, mStrikesPerMinute)) strikeRandomPoint();
}

void WeatherLightning::strikeRandomPoint()
{
   // x and y are fractions of the storm's width and depth; processStrike maps 0 and 1 to opposite
   // edges of the box.
   const F32 x = gWeatherLightningRandom.randF();
   const F32 y = gWeatherLightningRandom.randF();
   // Counts strikes, not events. The server never calls processStrike, so it does not draw the
   // strike itself.
   mStrikesSent++;
   // Every NetConnection in the client group gets its own event; members of any other class are
   // skipped.
   if (SimGroup* clients = Sim::getClientGroup())
      for (SimObject* member : *clients)
         if (NetConnection* connection = dynamic_cast<NetConnection*>(member))
            connection->postNetEvent(new WeatherLightningStrikeEvent(this, x, y));
}

S32 WeatherLightning::thunderDelay(F32 distance)
{
   // A storm stretched far enough would wait past the integer's range and
   // hold its place in the thunder list for good: a minute at most.
   const F32 hundredths = distance * 0.0030303f * 100.0f;
   // Example: 1000 units give 1000 x 0.0030303 x 100 = 303.03, so 303 hundredths. The 6000 cap is
   // reached near 19,800 units.
   return hundredths < F32(MaxThunderDelay) ? S32(hundredths) : S32(MaxThunderDelay);
}

void WeatherLightning::processStrike(F32 x, F32 y)
{
   // The bound covers the longer of the two lists, since a thunder can outlive its strike by up to
   // MaxThunderDelay.
   if (!lightningHasRoom(getMax(mStrikes.size(), mThunders.size()), &mStrikeLimitWarned, "WeatherLightning"))
      return;
   const Point3F position = getTransformPosition();
   const Point3F& scale = mObjectScale;
   // Example: x 0.25 on a storm 400 wide centred at x 1000 gives 1000 + (0.25 - 0.5) x 400 = 900.
   const Point3F p(position.x + (x - 0.5f) * scale.x, position.y + (y - 0.5f) * scale.y, position.z);
   const F32 bottom = position.z - scale.z / 2;
   const F32 top = position.z + scale.z / 2;

   F32 ground = bottom;
   RayInfo hit;
   // The ray runs up from the bottom of the box to its top at the strike point, through the client
   // container. With no hit, the bolt ends on the bottom face.
   if (gClientContainer.castRay(Point3F(p.x, p.y, bottom), Point3F(p.x, p.y, top), GroundMask, &hit))
      ground = hit.point.z;

   WeatherLightningStrike strike;
   strike.start.set(p.x, p.y, top);
   strike.end.set(p.x, p.y, ground);
   strike.age = 0;
   strike.deathAge = mBoltDeathAge;
   // The flash time is fixed and shapes ribbonAlpha and glowAlpha; deathAge only decides when
   // advanceTime removes the strike.
   strike.flashTime = 0.35f;
   strike.strikeTexture = strike.flashTexture = strike.fuzzyTexture = 0;
   if (mData)
   {
      // A kind with nothing loaded binds no texture.
      const S32 s = pickIndex(mData->numStrikeTextures);
      const S32 f = pickIndex(mData->numFlashTextures);
      const S32 z = pickIndex(mData->numFuzzyTextures);
      if (s >= 0) strike.strikeTexture = mData->strikeTextures[s].getGLName();
      if (f >= 0) strike.flashTexture = mData->flashTextures[f].getGLName();
      if (z >= 0) strike.fuzzyTexture = mData->fuzzyTextures[z].getGLName();
   }
   mStrikes.push_back(strike);

   // Thunder from the point of the strike nearest the listener.
   const Point3F listener = listenerPosition();
   const Point3F axis = strike.start - strike.end;
   const F32 length = axis.len();
   Point3F nearest = strike.end;
   // A zero-length bolt keeps nearest at its end and skips the division.
   if (length > 0)
   {
      // along is the listener's distance along the bolt from the ground end. Past length it clamps
      // to the top, and at 0 or below it stays at the ground. Example: a bolt from height 0 to 100
      // with the listener 50 to the side at height 30 gives along 30, nearest at height 30,
      // distance 50 and a delay of 15 hundredths.
      const F32 along = mDot(listener - strike.end, axis / length);
      if (along >= length)
         nearest = strike.start;
      else if (along > 0)
         nearest = strike.end + axis / length * along;
   }
   WeatherLightningThunder thunder;
   // -1 when there is no datablock or no thunder sound. Such a thunder still counts down and is
   // counted when it runs out.
   thunder.sound = mData ? pickIndex(mData->numThunders) : -1;
   thunder.transform.identity();
   thunder.transform.setPosition(nearest);
   thunder.delay = thunderDelay((listener - nearest).len());
   thunder.delayCarry = 0;
   mThunders.push_back(thunder);

   // The strike sound plays at once at the ground end, unlike the delayed thunder.
   if (mData && mData->strikeSound)
   {
      MatrixF at(true);
      at.setPosition(strike.end);
      alxPlayProfile(mData->strikeSound, &at);
   }
}

void WeatherLightning::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   // An expired entry is replaced by the last one and the index does not advance, so the moved
   // entry is checked in the same pass. The order of the list is not kept.
   for (U32 i = 0; i < mStrikes.size();)
   {
      mStrikes[i].age += dt;
      if (mStrikes[i].age > mStrikes[i].deathAge)
      {
         mStrikes[i] = mStrikes.last();
         mStrikes.pop_back();
         continue;
      }
      i++;
   }
   // The delay is kept in whole hundredths; the fraction of a hundredth a
   // frame leaves is carried, so short frames still bring the thunder on.
   for (U32 i = 0; i < mThunders.size();)
   {
      WeatherLightningThunder& thunder = mThunders[i];
      // Example: frames of 0.016 s add 1.6 hundredths each. The first takes off 1 and carries 0.6;
      // the next reaches 2.2, takes off 2 and carries 0.2.
      thunder.delayCarry += dt * 100.0f;
      const S32 whole = S32(thunder.delayCarry);
      thunder.delayCarry -= F32(whole);
      thunder.delay -= whole;
      if (thunder.delay <= 0)
      {
         // onNewDataBlock can replace mData after the thunder was queued, so the index is checked
         // against the current count.
         if (thunder.sound >= 0 && mData && U32(thunder.sound) < mData->numThunders)
            alxPlayProfile(mData->thunderSounds[thunder.sound], &thunder.transform);
         // Counted whether or not a sound played.
         mThundersPlayed++;
         mThunders[i] = mThunders.last();
         mThunders.pop_back();
         continue;
      }
      i++;
   }
}

// ---- drawing -------------------------------------------------------------------------------

F32 WeatherLightning::ribbonAlpha(F32 a, F32 t)
{
   // Three equal parts of t: a cube-root rise to 1, a hold at 1, then a straight fall that reaches
   // 0 at a = t. Example with t 0.35: a 0.0146, an eighth of a third, gives cbrt(1/8) = 0.5.
   const F32 third = t / 3;
   if (a < third) return std::cbrt(a / third);
   if (a < 2 * third) return 1;
   return 1 - (a - 2 * third) / third;
}

F32 WeatherLightning::glowAlpha(F32 a, F32 t)
{
   // A straight rise to 1 at t / 2, a straight fall to 0 at 2t / 3, then 0. Example with t 0.35: a
   // 0.0875 gives 0.5, and a 0.2 gives 1 - 0.025 / 0.0583, about 0.57.
   if (a < t / 2) return a / (t / 2);
   if (a < 2 * t / 3) return 1 - (a - t / 2) / (t / 6);
   return 0;
}

bool WeatherLightning::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // One image per scene state and key, so a second visit in the same pass adds nothing.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (state->isObjectRendered(this))
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      // Marked translucent and sorted by the reference point that setImageRefPoint sets below.
      image->translucent = true;
      image->sortType = SceneRenderImage::SortByPoint;
      state->setImageRefPoint(this, image);
      state->insertRenderImage(image);
   }
   return false;
}

void WeatherLightning::renderObject(SceneState* state, SceneRenderImage*)
{
   // With no live strikes, nothing is drawn and no GL state changes.
   if (mStrikes.empty()) return;
   GLint viewport[4];
   glGetIntegerv(GL_VIEWPORT, viewport);
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   // The storm may stand beyond the view distance: its projection reaches it.
   const F64 farPlane = state->getFarPlane();
   // Example: with a far plane of 500 and the storm's centre 800 from the camera, this object is
   // projected with a far plane of 800, and 500 is put back for the rest of the scene.
   const F64 reach = (state->getCameraPosition() - getTransformPosition()).len();
   if (reach > farPlane) state->setFarPlane(reach);
   state->setupObjectProjection(this);
   state->setFarPlane(farPlane);
   glMatrixMode(GL_MODELVIEW);

   glDisable(GL_CULL_FACE);
   glEnable(GL_TEXTURE_2D);
   glEnable(GL_BLEND);
   // Additive blending: each sprite brightens what lies behind it by its alpha, so overlapping
   // bolts add up.
   glBlendFunc(GL_SRC_ALPHA, GL_ONE);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   for (const WeatherLightningStrike& strike : mStrikes)
      renderStrike(strike, state->getCameraPosition());
   // After the strikes, the texture mode goes back to replace, and blending and texturing are
   // turned off.
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);

   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void WeatherLightning::renderStrike(const WeatherLightningStrike& strike, const Point3F& camera)
{
   const F32 a = strike.age;
   const F32 t = strike.flashTime;
   // h is an eighth of the bolt's height. The ribbon is 2h wide, the glow 8h, and the flash is a
   // square 8h on a side. Example: a bolt 80 high gives 20, 80 and 80.
   const F32 h = (strike.start.z - strike.end.z) / 8;
   Point3F axis = strike.start - strike.end;
   Point3F toCamera = camera - strike.end;
   // side lies across both the bolt and the line to the camera, so each band turns about the
   // bolt's axis to face the viewer; up completes a camera-facing frame for the flash. With the
   // camera on the axis both vectors stay zero and the quads collapse.
   Point3F side = mCross(axis, toCamera);
   if (!side.isZero()) side.normalize();
   Point3F up = mCross(side, axis);
   if (!up.isZero()) up.normalize();

   // While the ribbon and glow draw, depth is tested but not written, so the two bands do not hide
   // each other.
   glEnable(GL_DEPTH_TEST);
   glDepthMask(GL_FALSE);
   glDepthFunc(GL_LEQUAL);

   // Past the flash the formula goes negative: drawn fully transparent.
   const F32 ribbon = mathMax(0.0f, ribbonAlpha(a, t));
   auto band = [&](F32 halfWidth)
   {
      const Point3F s = side * halfWidth;
      glBegin(GL_TRIANGLE_FAN);
      // u runs from 0 at the top to 1 at the ground, and v runs across the band.
      glTexCoord2f(0, 0);
      glVertex3f(strike.start.x - s.x, strike.start.y - s.y, strike.start.z - s.z);
      glTexCoord2f(0, 1);
      glVertex3f(strike.start.x + s.x, strike.start.y + s.y, strike.start.z + s.z);
      glTexCoord2f(1, 1);
      glVertex3f(strike.end.x + s.x, strike.end.y + s.y, strike.end.z + s.z);
      glTexCoord2f(1, 0);
      glVertex3f(strike.end.x - s.x, strike.end.y - s.y, strike.end.z - s.z);
      glEnd();
   };
   glBindTexture(GL_TEXTURE_2D, strike.strikeTexture);
   glColor4f(1, 1, 1, ribbon);
   band(h);

   const F32 glow = glowAlpha(a, t);
   // The glow is skipped once its envelope reaches 0, from 2t / 3 on.
   if (glow != 0)
   {
      glBindTexture(GL_TEXTURE_2D, strike.fuzzyTexture);
      glColor4f(1, 1, 1, glow);
      band(4 * h);
   }
   glDepthMask(GL_TRUE);

   // The flash takes the ribbon's alpha and is centred on the top of the bolt. It draws after
   // depth writes are turned back on.
   glBindTexture(GL_TEXTURE_2D, strike.flashTexture);
   glColor4f(1, 1, 1, ribbon);
   const Point3F s = side * (4 * h);
   const Point3F u = up * (4 * h);
   const Point3F& c = strike.start;
   glBegin(GL_TRIANGLE_FAN);
   glTexCoord2f(0, 0);
   glVertex3f(c.x - s.x - u.x, c.y - s.y - u.y, c.z - s.z - u.z);
   glTexCoord2f(0, 1);
   glVertex3f(c.x - s.x + u.x, c.y - s.y + u.y, c.z - s.z + u.z);
   glTexCoord2f(1, 1);
   glVertex3f(c.x + s.x + u.x, c.y + s.y + u.y, c.z + s.z + u.z);
   glTexCoord2f(1, 0);
   glVertex3f(c.x + s.x - u.x, c.y + s.y - u.y, c.z + s.z - u.z);
   glEnd();
   glDepthMask(GL_TRUE);
}

// ---- WeatherLightningStrikeEvent -----------------------------------------------------------

WeatherLightningStrikeEvent::WeatherLightningStrikeEvent(WeatherLightning* storm, F32 x, F32 y)
    : mStorm(storm), mX(x), mY(y)
{
}

void WeatherLightningStrikeEvent::pack(NetConnection* connection, BitStream* stream)
{
   // When the storm has no ghost on this connection, only a clear flag is sent. The client's event
   // then keeps a null storm, and process does nothing.
   const S32 index = mStorm ? connection->getGhostIndex(mStorm) : -1;
   if (!stream->writeFlag(index >= 0)) return;
   stream->writeInt(index, GhostIndexBits);
   // Each fraction is quantized to 10 bits.
   stream->writeUnitFloat(mX, 10);
   stream->writeUnitFloat(mY, 10);
}

void WeatherLightningStrikeEvent::unpack(NetConnection* connection, BitStream* stream)
{
   if (!stream->readFlag()) return;
   // resolveGhost answers null for an index past the ghost table.
   const S32 index = stream->readInt(GhostIndexBits);
   mStorm = dynamic_cast<WeatherLightning*>(connection->resolveGhost(index));
   mX = stream->readUnitFloat(10);
   mY = stream->readUnitFloat(10);
}

void WeatherLightningStrikeEvent::process(NetConnection*)
{
   // A ghost that is gone, or of another class, leaves mStorm null, so the strike is dropped.
   if (mStorm) mStorm->processStrike(mX, mY);
}
