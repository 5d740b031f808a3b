/*
 * Defines the sound data blocks that scripts declare and that servers send to clients: room reverb
 * settings, per-sound environment settings, play descriptions, and profiles that pair a file with
 * a description. Each class registers its script fields in initPersistFields and serialises itself
 * in packData and unpackData. unpackData must read exactly the bits packData wrote, in the same
 * order, with the same ranges and bit counts. AudioDescription and AudioProfile also check or
 * normalise values in onAdd. Millibel levels and bounded floats are quantised through shared
 * helpers, while some values travel as raw 32-bit patterns. A local console type resolves script
 * names into SimObjectPtr fields of the required class.
 */
#include "audio/audioDataBlock.h"

#include "console/consoleObject.h"
#include "console/dataBlockPtrType.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "math/mathTypes.h"
#include "console/consoleDoc.h"

#include <cmath>

namespace
{
   const EnumValueTable::Value RoomValues[] = {
      {0, "GENERIC"},       {1, "PADDEDCELL"},  {2, "ROOM"},          {3, "BATHROOM"},
      {4, "LIVINGROOM"},    {5, "STONEROOM"},   {6, "AUDITORIUM"},    {7, "CONCERTHALL"},
      {8, "CAVE"},          {9, "ARENA"},       {10, "HANGAR"},       {11, "CARPETEDHALLWAY"},
      {12, "HALLWAY"},      {13, "STONECORRIDOR"}, {14, "ALLEY"},     {15, "FOREST"},
      {16, "CITY"},         {17, "MOUNTAINS"},  {18, "QUARRY"},       {19, "PLAIN"},
      {20, "PARKINGLOT"},   {21, "SEWERPIPE"},  {22, "UNDERWATER"},   {23, "DRUGGED"},
      {24, "DIZZY"},        {25, "PSYCHOTIC"}};
   // The count 26 covers preset indices 0 to 25, which the room field accepts by name.
   const EnumValueTable RoomTable = {26, RoomValues};

   // Bits of an environment level of at most max (sent as value + 10000).
   S32 levelBits(S32 max)
   {
      // needed is the number of values from -10000 to max, e.g. max 0 gives 10001 and 14 bits
      // (16384 values), max 10000 gives 20001 and 15 bits.
      U32 needed = U32(max + 10001);
      S32 bits = 0;
      while ((1u << bits) < needed)
         bits++;
      return bits;
   }

   void writeLevel(BitStream* stream, S32 value, S32 max)
   {
      const S32 bits = levelBits(max);
      S32 v = value + 10000;
      const S32 top = (1 << bits) - 1;
      // The shifted value is clamped only to what the bit count can hold; values below -10000 go
      // out as 0 and read back as -10000.
      v = v < 0 ? 0 : (v > top ? top : v);
      stream->writeInt(v, bits);
   }

   S32 readLevel(BitStream* stream, S32 max)
   {
      // The bit count is derived from the same max as on the writing side, so both ends must pass
      // identical max values.
      return stream->readInt(levelBits(max)) - 10000;
   }

   void writeRanged(BitStream* stream, F32 value, F32 lo, F32 hi, S32 bits)
   {
      const F32 v = value < lo ? lo : (value > hi ? hi : value);
      // The value is clamped to the range and truncated to a step, e.g. decayTime 5.0 over 0.1 to
      // 20 in 8 bits gives 4.9/19.9*255 = 62.8, sent as 62.
      stream->writeInt(S32((v - lo) / (hi - lo) * F32((1 << bits) - 1)), bits);
   }

   F32 readRanged(BitStream* stream, F32 lo, F32 hi, S32 bits)
   {
      // The step is turned back into the range, so 62 of 255 over 0.1 to 20 reads back as about
      // 4.94, not 5.0.
      return lo + F32(stream->readInt(bits)) / F32((1 << bits) - 1) * (hi - lo);
   }

   // Raw 32-bit values travel as their bit pattern.
   void writeRaw(BitStream* stream, const void* value)
   {
      // The 32 bits of the value's memory are sent unchanged, so an int or float arrives with the
      // exact bit pattern.
      stream->writeBits(32, value);
   }

   void readRaw(BitStream* stream, void* value)
   {
      stream->readBits(32, value);
   }

   S32 clampS32(S32 v, S32 lo, S32 hi)
   {
      return v < lo ? lo : (v > hi ? hi : v);
   }

   F32 clampF32(F32 v, F32 lo, F32 hi)
   {
      return v < lo ? lo : (v > hi ? hi : v);
   }

   template <class T> T* findBlock(S32 id)
   {
      // Null when no data block has that id or it is of another class.
      return dynamic_cast<T*>(SimDataBlock::findById(SimObjectId(id)));
   }
}

// ---------------------------------------------------------------------------

ImplementNetworkClass(AudioEnvironment, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeDataBlock,
                      AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(AudioEnvironment,
                "The reverberation of a room or area, given to interiors and water blocks. Either a named "
                "preset (useRoom) or a full set of reverb levels and times; clients receive the values with "
                "the data block, but the current mixer does not apply room effects.");

// Defaults put each float at the low end of its packed range, except environmentSize and
// environmentDiffusion.
AudioEnvironment::AudioEnvironment()
   : mUseRoom(true), mRoom(0), mRoomHF(0), mReflections(0), mReverb(0), mRoomRolloffFactor(0.1f),
     mDecayTime(0.1f), mDecayHFRatio(0.1f), mReflectionsDelay(0.0f), mReverbDelay(0.0f),
     mRoomVolume(0), mEffectVolume(0.0f), mDamping(0.0f), mEnvironmentSize(10.0f),
     mEnvironmentDiffusion(1.0f), mAirAbsorption(0.0f), mFlags(0)
{
}

void AudioEnvironment::initPersistFields()
{
   addField("useRoom", TypeBool, Offset(mUseRoom, AudioEnvironment), 1, nullptr,
            "When true only the preset named in room is used and the other fields are ignored (and not sent "
            "to clients).");
   addField("room", TypeEnum, Offset(mRoom, AudioEnvironment), 1, &RoomTable,
            "The reverb preset used when useRoom is true, such as GENERIC, CAVE, HALLWAY or UNDERWATER.");
   addField("roomHF", TypeS32, Offset(mRoomHF, AudioEnvironment), 1, nullptr,
            "High-frequency level of the room effect in millibels (hundredths of a decibel), -10000 to 0.");
   addField("reflections", TypeS32, Offset(mReflections, AudioEnvironment), 1, nullptr,
            "Level of the early reflections in millibels, -10000 to 10000.");
   addField("reverb", TypeS32, Offset(mReverb, AudioEnvironment), 1, nullptr,
            "Level of the late reverberation in millibels, -10000 to 2000.");
   addField("roomRolloffFactor", TypeF32, Offset(mRoomRolloffFactor, AudioEnvironment), 1, nullptr,
            "How fast the room effect fades with distance relative to the direct sound, 0.1 to 10.");
   addField("decayTime", TypeF32, Offset(mDecayTime, AudioEnvironment), 1, nullptr,
            "Reverberation decay time in seconds, 0.1 to 20.");
   addField("decayHFRatio", TypeF32, Offset(mDecayHFRatio, AudioEnvironment), 1, nullptr,
            "Decay time of high frequencies as a ratio of decayTime, 0.1 to 20.");
   addField("reflectionsDelay", TypeF32, Offset(mReflectionsDelay, AudioEnvironment), 1, nullptr,
            "Delay of the first reflection after the direct sound in seconds, 0 to 0.3.");
   addField("reverbDelay", TypeF32, Offset(mReverbDelay, AudioEnvironment), 1, nullptr,
            "Delay of the late reverberation after the first reflection in seconds, 0 to 0.1.");
   addField("roomVolume", TypeS32, Offset(mRoomVolume, AudioEnvironment), 1, nullptr,
            "Master level of the room effect in millibels, -10000 to 0.");
   addField("effectVolume", TypeF32, Offset(mEffectVolume, AudioEnvironment), 1, nullptr,
            "Level of the effect mix, 0 to 1.");
   addField("damping", TypeF32, Offset(mDamping, AudioEnvironment), 1, nullptr,
            "High-frequency damping of the reverberation, 0 to 2.");
   addField("environmentSize", TypeF32, Offset(mEnvironmentSize, AudioEnvironment), 1, nullptr,
            "Size of the room in metres, 1 to 100.");
   addField("environmentDiffusion", TypeF32, Offset(mEnvironmentDiffusion, AudioEnvironment), 1, nullptr,
            "Echo density of the reverberation, 0 (sparse) to 1 (dense).");
   addField("airAbsorption", TypeF32, Offset(mAirAbsorption, AudioEnvironment), 1, nullptr,
            "High-frequency absorption of the air in millibels per metre, -100 to 0.");
   addField("flags", TypeS32, Offset(mFlags, AudioEnvironment), 1, nullptr,
            "Option bits, sent as the low 6 bits; the engine gives no bit a meaning: stored and sent, not "
            "acted on.");
}

void AudioEnvironment::packData(BitStream* stream)
{
   Parent::packData(stream);
   // With useRoom only the flag and a 5-bit preset are sent; unpackData then leaves every other
   // field at its prior value.
   if (stream->writeFlag(mUseRoom))
   {
      // The clamp allows up to 31, since 5 bits hold 0 to 31, though the preset table names only 0
      // to 25.
      stream->writeInt(clampS32(mRoom, 0, 31), 5);
      return;
   }
   // The order and ranges from here on are mirrored line by line in unpackData.
   writeLevel(stream, mRoomHF, 0);
   writeLevel(stream, mReflections, 10000);
   writeLevel(stream, mReverb, 2000);
   writeRanged(stream, mRoomRolloffFactor, 0.1f, 10.0f, 8);
   writeRanged(stream, mDecayTime, 0.1f, 20.0f, 8);
   writeRanged(stream, mDecayHFRatio, 0.1f, 20.0f, 8);
   writeRanged(stream, mReflectionsDelay, 0.0f, 0.3f, 9);
   writeRanged(stream, mReverbDelay, 0.0f, 0.1f, 7);
   writeLevel(stream, mRoomVolume, 0);
   writeRanged(stream, mEffectVolume, 0.0f, 1.0f, 8);
   writeRanged(stream, mDamping, 0.0f, 2.0f, 9);
   writeRanged(stream, mEnvironmentSize, 1.0f, 100.0f, 10);
   writeRanged(stream, mEnvironmentDiffusion, 0.0f, 1.0f, 8);
   writeRanged(stream, mAirAbsorption, -100.0f, 0.0f, 10);
   // Only the low 6 bits of flags are sent; higher bits are dropped.
   stream->writeInt(mFlags & 0x3F, 6);
}

void AudioEnvironment::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   // The flag read here decides the same branch that packData took.
   mUseRoom = stream->readFlag();
   if (mUseRoom)
   {
      // The 5-bit preset is stored as read, 0 to 31.
      mRoom = stream->readInt(5);
      return;
   }
   // Each level is read with the max used when it was written, so the bit counts line up.
   mRoomHF = readLevel(stream, 0);
   mReflections = readLevel(stream, 10000);
   mReverb = readLevel(stream, 2000);
   mRoomRolloffFactor = readRanged(stream, 0.1f, 10.0f, 8);
   mDecayTime = readRanged(stream, 0.1f, 20.0f, 8);
   mDecayHFRatio = readRanged(stream, 0.1f, 20.0f, 8);
   mReflectionsDelay = readRanged(stream, 0.0f, 0.3f, 9);
   mReverbDelay = readRanged(stream, 0.0f, 0.1f, 7);
   mRoomVolume = readLevel(stream, 0);
   mEffectVolume = readRanged(stream, 0.0f, 1.0f, 8);
   mDamping = readRanged(stream, 0.0f, 2.0f, 9);
   mEnvironmentSize = readRanged(stream, 1.0f, 100.0f, 10);
   mEnvironmentDiffusion = readRanged(stream, 0.0f, 1.0f, 8);
   mAirAbsorption = readRanged(stream, -100.0f, 0.0f, 10);
   // Higher flag bits that were set on the server are zero on the client.
   mFlags = stream->readInt(6);
}

// ---------------------------------------------------------------------------

ImplementNetworkClass(AudioSampleEnvironment, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeDataBlock,
                      AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(
    AudioSampleEnvironment,
    "How one sound is affected by the room around it (direct and room levels, obstruction and occlusion). An "
    "AudioProfile refers to it; clients receive the values, but the current mixer does not apply them.");

AudioSampleEnvironment::AudioSampleEnvironment()
   : mDirect(0), mDirectHF(0), mRoom(0), mRoomHF(0), mObstruction(0.0f), mObstructionLFRatio(0.0f),
     mOcclusion(0.0f), mOcclusionLFRatio(0.0f), mOcclusionRoomRatio(0.0f), mRoomRolloff(0.0f),
     mAirAbsorption(0.0f), mOutsideVolumeHF(0), mFlags(0)
{
}

void AudioSampleEnvironment::initPersistFields()
{
   addField("direct", TypeS32, Offset(mDirect, AudioSampleEnvironment), 1, nullptr,
            "Level of the direct sound in millibels (hundredths of a decibel), -10000 to 1000.");
   addField("directHF", TypeS32, Offset(mDirectHF, AudioSampleEnvironment), 1, nullptr,
            "High-frequency level of the direct sound in millibels, -10000 to 0.");
   addField("room", TypeS32, Offset(mRoom, AudioSampleEnvironment), 1, nullptr,
            "Level of the sound's room effect in millibels, -10000 to 1000.");
   addField("obstruction", TypeF32, Offset(mObstruction, AudioSampleEnvironment), 1, nullptr,
            "How much an obstacle between source and listener muffles the direct sound, 0 to 1.");
   addField("obstructionLFRatio", TypeF32, Offset(mObstructionLFRatio, AudioSampleEnvironment), 1, nullptr,
            "Share of the obstruction that applies to low frequencies, 0 to 1.");
   addField("occlusion", TypeF32, Offset(mOcclusion, AudioSampleEnvironment), 1, nullptr,
            "How much walls between the source's room and the listener's muffle the sound, 0 to 1.");
   addField("occlusionLFRatio", TypeF32, Offset(mOcclusionLFRatio, AudioSampleEnvironment), 1, nullptr,
            "Share of the occlusion that applies to low frequencies, 0 to 1.");
   addField("occlusionRoomRatio", TypeF32, Offset(mOcclusionRoomRatio, AudioSampleEnvironment), 1, nullptr,
            "Extra occlusion of the room effect relative to the direct sound, 0 to 10.");
   addField("roomRolloff", TypeF32, Offset(mRoomRolloff, AudioSampleEnvironment), 1, nullptr,
            "How fast the sound's room effect fades with distance, 0 to 10.");
   addField("airAbsorption", TypeF32, Offset(mAirAbsorption, AudioSampleEnvironment), 1, nullptr,
            "Multiplier of the room's air absorption for this sound, 0 to 10.");
   addField("outsideVolumeHF", TypeS32, Offset(mOutsideVolumeHF, AudioSampleEnvironment), 1, nullptr,
            "High-frequency level outside the sound's cone in millibels, -10000 to 0.");
   addField("flags", TypeS32, Offset(mFlags, AudioSampleEnvironment), 1, nullptr,
            "Option bits, sent as the low 3 bits; the engine gives no bit a meaning: stored and sent, not "
            "acted on.");
}

void AudioSampleEnvironment::packData(BitStream* stream)
{
   Parent::packData(stream);
   // Every field is always sent here, with no flag to skip any.
   writeLevel(stream, mDirect, 1000);
   writeLevel(stream, mDirectHF, 0);
   writeLevel(stream, mRoom, 1000);
   writeLevel(stream, mRoomHF, 0);
   writeRanged(stream, mObstruction, 0.0f, 1.0f, 9);
   writeRanged(stream, mObstructionLFRatio, 0.0f, 1.0f, 8);
   writeRanged(stream, mOcclusion, 0.0f, 1.0f, 9);
   writeRanged(stream, mOcclusionLFRatio, 0.0f, 1.0f, 8);
   writeRanged(stream, mOcclusionRoomRatio, 0.0f, 10.0f, 9);
   writeRanged(stream, mRoomRolloff, 0.0f, 10.0f, 9);
   writeRanged(stream, mAirAbsorption, 0.0f, 10.0f, 9);
   writeLevel(stream, mOutsideVolumeHF, 0);
   // Only the low 3 bits of flags reach the client.
   stream->writeInt(mFlags & 0x7, 3);
}

void AudioSampleEnvironment::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   // Reads in the order packData wrote, with matching max values and bit counts.
   mDirect = readLevel(stream, 1000);
   mDirectHF = readLevel(stream, 0);
   mRoom = readLevel(stream, 1000);
   mRoomHF = readLevel(stream, 0);
   mObstruction = readRanged(stream, 0.0f, 1.0f, 9);
   mObstructionLFRatio = readRanged(stream, 0.0f, 1.0f, 8);
   mOcclusion = readRanged(stream, 0.0f, 1.0f, 9);
   mOcclusionLFRatio = readRanged(stream, 0.0f, 1.0f, 8);
   mOcclusionRoomRatio = readRanged(stream, 0.0f, 10.0f, 9);
   mRoomRolloff = readRanged(stream, 0.0f, 10.0f, 9);
   mAirAbsorption = readRanged(stream, 0.0f, 10.0f, 9);
   mOutsideVolumeHF = readLevel(stream, 0);
   // Reads the 3 flag bits written last by packData.
   mFlags = stream->readInt(3);
}

// ---------------------------------------------------------------------------

ImplementNetworkClass(AudioDescription, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeDataBlock,
                      AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(AudioDescription, "How a sound plays: its volume, looping, streaming, whether it is placed "
                                  "in the world and how it fades with distance and direction, and the volume "
                                  "channel it plays on. Shared by any number of AudioProfiles.");

AudioDescription::AudioDescription()
{
}

void AudioDescription::initPersistFields()
{
   addField("volume", TypeF32, Offset(mDescription.mVolume, AudioDescription), 1, nullptr,
            "Loudness, 0 (silent) to 1 (full); multiplied by the volume of the sound's channel.");
   addField("isLooping", TypeBool, Offset(mDescription.mIsLooping, AudioDescription), 1, nullptr,
            "Repeat the sound until it is stopped.");
   addField(
       "isStreaming", TypeBool, Offset(mDescription.mIsStreaming, AudioDescription), 1, nullptr,
       "Play the file while it is read instead of loading it whole first; meant for music and long sounds.");
   addField("is3D", TypeBool, Offset(mDescription.mIs3D, AudioDescription), 1, nullptr,
            "Place the sound in the world, so that it fades with distance and comes from its position; false "
            "plays it at the listener.");
   addField("referenceDistance", TypeF32, Offset(mDescription.mReferenceDistance, AudioDescription), 1,
            nullptr, "Distance in world units up to which a 3D sound plays at full volume.");
   addField("maxDistance", TypeF32, Offset(mDescription.mMaxDistance, AudioDescription), 1, nullptr,
            "Distance in world units at which a 3D sound has faded out; beyond it the sound is not played.");
   addField("coneInsideAngle", TypeS32, Offset(mDescription.mConeInsideAngle, AudioDescription), 1, nullptr,
            "Angle in degrees (0 to 360) of the cone around coneVector in which a 3D sound plays at full "
            "volume; 360 sends it in every direction.");
   addField("coneOutsideAngle", TypeS32, Offset(mDescription.mConeOutsideAngle, AudioDescription), 1, nullptr,
            "Angle in degrees (coneInsideAngle to 360) of the cone outside which a 3D sound plays at "
            "coneOutsideVolume.");
   addField("coneOutsideVolume", TypeF32, Offset(mDescription.mConeOutsideVolume, AudioDescription), 1,
            nullptr, "Volume factor outside the outer cone, 0 to 1.");
   addField("coneVector", TypePoint3F, Offset(mDescription.mConeVector, AudioDescription), 1, nullptr,
            "World direction the cone of a 3D sound points to; it does not turn with the object that plays "
            "the sound (a looping sound brought back after being culled points along its transform's y axis).");
   addField("environmentLevel", TypeF32, Offset(mDescription.mEnvironmentLevel, AudioDescription), 1, nullptr,
            "How much of a 3D sound goes to the room effect, 0 to 1; kept for room effects, which the "
            "current mixer does not apply.");
   addField("loopCount", TypeS32, Offset(mDescription.mLoopCount, AudioDescription), 1, nullptr,
            "Times an AudioEmitter plays a looping sound; -1 (any negative number) repeats it until it is "
            "stopped.");
   addField("minLoopGap", TypeS32, Offset(mDescription.mMinLoopGap, AudioDescription), 1, nullptr,
            "Shortest pause in milliseconds between two plays of a looping sound on an AudioEmitter.");
   addField("maxLoopGap", TypeS32, Offset(mDescription.mMaxLoopGap, AudioDescription), 1, nullptr,
            "Longest pause in milliseconds between two plays of a looping sound on an AudioEmitter; raised "
            "to minLoopGap when smaller.");
   addField(
       "type", TypeS32, Offset(mDescription.mType, AudioDescription), 1, nullptr,
       "Volume channel 0 to 31 the sound plays on (alxSetChannelVolume); only 0 to 7 reach clients intact.");
}

bool AudioDescription::onAdd()
{
   if (!Parent::onAdd())
      return false;
   Audio::Description& d = mDescription;
   // Volume is clamped to 0 to 1.
   d.mVolume = clampF32(d.mVolume, 0.0f, 1.0f);
   // Any negative loop count becomes -1, so code can test for exactly -1.
   if (d.mLoopCount < 0)
      d.mLoopCount = -1;
   // maxLoopGap is raised to minLoopGap before minLoopGap is clamped at zero, e.g. min 200 and max
   // 50 give max 200.
   if (d.mMaxLoopGap < d.mMinLoopGap)
      d.mMaxLoopGap = d.mMinLoopGap;
   if (d.mMinLoopGap < 0)
      d.mMinLoopGap = 0;
   // Distance and cone values are checked only for 3D sounds; other descriptions keep them as
   // given.
   if (d.mIs3D)
   {
      // A negative or zero reference distance becomes 0.
      if (d.mReferenceDistance <= 0.0f)
         d.mReferenceDistance = 0.0f;
      // Keeps maxDistance above referenceDistance, e.g. reference 10 with max 5 becomes max 10.01.
      if (d.mMaxDistance <= d.mReferenceDistance)
         d.mMaxDistance = d.mReferenceDistance + 0.01f;
      d.mConeInsideAngle = clampS32(d.mConeInsideAngle, 0, 360);
      // The outer angle is kept between the inner angle and 360.
      d.mConeOutsideAngle = clampS32(d.mConeOutsideAngle, d.mConeInsideAngle, 360);
      d.mConeOutsideVolume = clampF32(d.mConeOutsideVolume, 0.0f, 1.0f);
      // A non-zero cone vector is made unit length; a zero one points along +z.
      if (d.mConeVector.lenSquared() > 0.0f)
         d.mConeVector.normalize();
      else
         d.mConeVector.set(0.0f, 0.0f, 1.0f);
      d.mEnvironmentLevel = clampF32(d.mEnvironmentLevel, 0.0f, 1.0f);
   }
   // Channels outside 0..31 (negative ones too) play on channel 0.
   if (d.mType < 0 || d.mType >= Audio::NumChannels)
      d.mType = 0;
   return true;
}

void AudioDescription::packData(BitStream* stream)
{
   Parent::packData(stream);
   const Audio::Description& d = mDescription;
   // Volume travels in 6 bits, 64 steps from 0 to 1.
   stream->writeUnitFloat(clampF32(d.mVolume, 0.0f, 1.0f), 6);
   // Loop count and gaps are sent only for looping sounds; a non-looping description leaves those
   // fields untouched on the client.
   if (stream->writeFlag(d.mIsLooping))
   {
      // The three loop values travel as raw 32-bit patterns, so negative counts such as -1 arrive
      // exactly.
      writeRaw(stream, &d.mLoopCount);
      writeRaw(stream, &d.mMinLoopGap);
      writeRaw(stream, &d.mMaxLoopGap);
   }
   stream->writeFlag(d.mIsStreaming);
   if (stream->writeFlag(d.mIs3D))
   {
      // Distances and environmentLevel go raw; the cone angles are clamped to 0 to 511 to fit 9
      // bits.
      writeRaw(stream, &d.mReferenceDistance);
      writeRaw(stream, &d.mMaxDistance);
      stream->writeInt(clampS32(d.mConeInsideAngle, 0, 511), 9);
      stream->writeInt(clampS32(d.mConeOutsideAngle, 0, 511), 9);
      stream->writeUnitFloat(clampF32(d.mConeOutsideVolume, 0.0f, 1.0f), 6);
      // The cone direction is quantised with 8 bits per component.
      stream->writeNormalVector(d.mConeVector, 8);
      writeRaw(stream, &d.mEnvironmentLevel);
   }
   // Three bits only: channels above 7 arrive reduced to their low bits.
   stream->writeInt(d.mType & 0x7, 3);
}

void AudioDescription::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   Audio::Description& d = mDescription;
   // Reads in the same order as packData, with the looping and 3D flags choosing the same optional
   // groups.
   d.mVolume = stream->readUnitFloat(6);
   d.mIsLooping = stream->readFlag();
   if (d.mIsLooping)
   {
      readRaw(stream, &d.mLoopCount);
      readRaw(stream, &d.mMinLoopGap);
      readRaw(stream, &d.mMaxLoopGap);
   }
   d.mIsStreaming = stream->readFlag();
   d.mIs3D = stream->readFlag();
   if (d.mIs3D)
   {
      readRaw(stream, &d.mReferenceDistance);
      readRaw(stream, &d.mMaxDistance);
      // Angles are read as 0 to 511 without the onAdd clamping to 360.
      d.mConeInsideAngle = stream->readInt(9);
      d.mConeOutsideAngle = stream->readInt(9);
      d.mConeOutsideVolume = stream->readUnitFloat(6);
      stream->readNormalVector(&d.mConeVector, 8);
      readRaw(stream, &d.mEnvironmentLevel);
      // Raw floats from a peer may be anything.
      if (!std::isfinite(d.mReferenceDistance))
         d.mReferenceDistance = 1.0f;
      if (!std::isfinite(d.mMaxDistance))
         d.mMaxDistance = 100.0f;
      if (!std::isfinite(d.mEnvironmentLevel))
         d.mEnvironmentLevel = 0.0f;
   }
   // The channel arrives as 0 to 7.
   d.mType = stream->readInt(3);
}

// ---------------------------------------------------------------------------

ImplementNetworkClass(AudioProfile, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeDataBlock,
                      AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(
    AudioProfile,
    "A sound a game plays by name: the sound file together with the AudioDescription that says how to play "
    "it. Give it to alxPlay, to the sound fields of data blocks, or play it on a client from the server.");

// Gates the client-side file check in preload.
bool AudioProfile::smPreloadingOnClient = false;

AudioProfile::AudioProfile() : mFilename(nullptr), mPreload(false) {}

AudioProfile::~AudioProfile()
{
   // Releases the lock on the buffer handle taken by a preloading onAdd.
   mBuffer.unlock();
}

void AudioProfile::initPersistFields()
{
   addField("filename", TypeFilename, Offset(mFilename, AudioProfile), 1, nullptr,
            "The sound file (.wav or .ogg) to play, a path in the game's folders.");
   addField("description", TypeAudioDescriptionRef, Offset(mDescriptionObject, AudioProfile), 1, nullptr,
            "The AudioDescription that says how the sound plays; it must be a data block when this profile "
            "is one.");
   addField("environment", TypeAudioSampleEnvironmentRef, Offset(mSampleEnvironment, AudioProfile), 1,
            nullptr, "The AudioSampleEnvironment of the sound; empty for none. Kept with the playing sound, not "
            "applied by the mixer.");
   addField("preload", TypeBool, Offset(mPreload, AudioProfile), 1, nullptr,
            "Load the sound when the profile is created instead of on first play; profiles a client receives "
            "always preload.");
}

namespace
{
   bool isDataBlockId(SimObjectId id)
   {
      return id >= SimObjectId(DataBlockObjectIdFirst) && id <= SimObjectId(DataBlockObjectIdLast);
   }
}

bool AudioProfile::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // A profile in the data-block id range must refer to a description in that range, because
   // packData sends the description as a data-block id.
   if (mDescriptionObject && isDataBlockId(getId()) && !isDataBlockId(mDescriptionObject->getId()))
   {
      Con::errorf("AudioProfile: data dataBlock not networkable (use datablock to create).");
      return false;
   }
   // Preloading needs a current OpenAL context; the handle kept in mBuffer holds the found buffer,
   // and getALBuffer decodes it now.
   if (mPreload && mFilename && mFilename[0] && OpenAL::alcGetCurrentContext())
   {
      mBuffer = AudioBuffer::find(mFilename);
      if (!mBuffer.isNull())
         mBuffer->getALBuffer();
   }
   return true;
}

bool AudioProfile::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   // On a client, while smPreloadingOnClient is set, preload fails when the file cannot be
   // resolved; the handle is only a check and is released on return.
   if (!server && smPreloadingOnClient && mFilename && mFilename[0])
   {
      Resource<AudioBuffer> buffer = AudioBuffer::find(mFilename);
      if (buffer.isNull())
         return false;
   }
   return true;
}

void AudioProfile::packData(BitStream* stream)
{
   Parent::packData(stream);
   if (stream->writeFlag(mDescriptionObject != nullptr))
      stream->writeInt(S32(mDescriptionObject->getId()) - DataBlockObjectIdFirst, 10);
   if (stream->writeFlag(mSampleEnvironment != nullptr))
      stream->writeInt(S32(mSampleEnvironment->getId()) - DataBlockObjectIdFirst, 10);
   // The file name is sent as at most 255 characters; a null name goes as an empty string.
   stream->writeString(mFilename ? mFilename : "", 255);
}

void AudioProfile::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   // Both references are cleared first, so a cleared flag or an unknown id leaves them null.
   mDescriptionObject = nullptr;
   mSampleEnvironment = nullptr;
   if (stream->readFlag())
      mDescriptionObject = findBlock<AudioDescription>(stream->readInt(10) + DataBlockObjectIdFirst);
   if (stream->readFlag())
      mSampleEnvironment = findBlock<AudioSampleEnvironment>(stream->readInt(10) + DataBlockObjectIdFirst);
   // 256 bytes hold a 255-character string and its terminator.
   char name[256];
   stream->readString(name);
   // A server names files inside the resource tree only.
   mFilename = name[0] && ResourceManager::isSafeFileName(name) ? gStringTable->insert(name) : nullptr;
   // Received profiles always preload, whatever the server's field held.
   mPreload = true;
}

// ---------------------------------------------------------------------------
// Pointer field types: the object must be of the field's class.

IMPLEMENT_DATABLOCK_POINTER_TYPE(TypeAudioEnvironmentPtr, AudioEnvironment)
IMPLEMENT_DATABLOCK_POINTER_TYPE(TypeAudioSampleEnvironmentPtr, AudioSampleEnvironment)
IMPLEMENT_DATABLOCK_POINTER_TYPE(TypeAudioDescriptionPtr, AudioDescription)
IMPLEMENT_DATABLOCK_POINTER_TYPE(TypeAudioProfilePtr, AudioProfile)

namespace
{
   // As DataBlockPtrType, for a field that is a SimObjectPtr<T>.
   template <class T> class DataBlockRefType : public ConsoleBaseType
   {
   public:
      DataBlockRefType(S32* typeId, const char* typeName, const char* className)
         : ConsoleBaseType(S32(sizeof(SimObjectPtr<T>)), typeId, typeName), mClassName(className)
      {
      }
      void setData(void* dptr, S32 argc, const char** argv, const EnumValueTable*, U32) override
      {
         // Exactly one argument is accepted; otherwise the field is left unchanged.
         if (argc != 1)
         {
            Con::printf("Cannot set multiple args to a single pointer.");
            return;
         }
         SimObjectPtr<T>& value = *static_cast<SimObjectPtr<T>*>(dptr);
         // Cleared before the lookup, so an empty name, or one that names no object of class T,
         // leaves the field null.
         value = nullptr;
         if (argv[0] && argv[0][0])
         {
            // dynamic_cast turns objects of another class into null, which is then reported with
            // the expected class name.
            value = dynamic_cast<T*>(Sim::findObject(argv[0]));
            if (!value)
               SimDataBlock::reportNotOfClass(argv[0], mClassName);
         }
      }
      const char* getData(void* dptr, const EnumValueTable*, U32) override
      {
         T* value = *static_cast<SimObjectPtr<T>*>(dptr);
         // Unnamed or null objects read back as an empty string.
         return value && value->getName() ? value->getName() : "";
      }
      const char* getTypeClassName() override { return mClassName; }
      // Marks the type as holding a data block for the console.
      bool isDatablock() override { return true; }

   private:
      const char* mClassName;
   };
}

// Stays -1 until the type objects below register and fill in the id.
S32 TypeAudioSampleEnvironmentRef = -1;
S32 TypeAudioDescriptionRef = -1;
namespace
{
   // These namespace-scope instances register the two reference types during static
   // initialisation.
   DataBlockRefType<AudioSampleEnvironment> gSampleEnvironmentRefType(&TypeAudioSampleEnvironmentRef,
                                                                      "TypeAudioSampleEnvironmentRef",
                                                                      "AudioSampleEnvironment");
   DataBlockRefType<AudioDescription> gDescriptionRefType(&TypeAudioDescriptionRef, "TypeAudioDescriptionRef",
                                                          "AudioDescription");
}

bool Sim::findAudioProfile(SimObjectId id, AudioProfile*& out)
{
   // Reports through out whether id names an AudioProfile data block.
   return findDataBlockOf(id, out);
}
