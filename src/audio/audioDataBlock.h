#ifndef AUDIO_AUDIODATABLOCK_H
#define AUDIO_AUDIODATABLOCK_H

// Data blocks describing sounds for scripts and the network: which file to
// play (AudioProfile), how to play it (AudioDescription), per-sound
// environment levels (AudioSampleEnvironment) and room environments
// (AudioEnvironment).

#include "audio/audio.h"
#include "audio/audioBuffer.h"
#include "console/consoleTypes.h"
#include "console/simDataBlock.h"

class AudioEnvironment : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   AudioEnvironment();
   DeclareConsoleClass(AudioEnvironment);
   static void initPersistFields();
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   bool mUseRoom;
   S32 mRoom; // preset 0..25
   S32 mRoomHF;
   S32 mReflections;
   S32 mReverb;
   F32 mRoomRolloffFactor;
   F32 mDecayTime;
   F32 mDecayHFRatio;
   F32 mReflectionsDelay;
   F32 mReverbDelay;
   S32 mRoomVolume;
   F32 mEffectVolume;
   F32 mDamping;
   F32 mEnvironmentSize;
   F32 mEnvironmentDiffusion;
   F32 mAirAbsorption;
   S32 mFlags;
};

class AudioSampleEnvironment : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   AudioSampleEnvironment();
   DeclareConsoleClass(AudioSampleEnvironment);
   static void initPersistFields();
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   S32 mDirect;
   S32 mDirectHF;
   S32 mRoom;
   S32 mRoomHF; // no script field; always 0, kept in the network format
   F32 mObstruction;
   F32 mObstructionLFRatio;
   F32 mOcclusion;
   F32 mOcclusionLFRatio;
   F32 mOcclusionRoomRatio;
   F32 mRoomRolloff;
   F32 mAirAbsorption;
   S32 mOutsideVolumeHF;
   S32 mFlags;
};

class AudioDescription : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   AudioDescription();
   DeclareConsoleClass(AudioDescription);
   static void initPersistFields();
   // Brings every field into its range.
   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   Audio::Description mDescription;
};

class AudioProfile : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   AudioProfile();
   ~AudioProfile() override;
   DeclareConsoleClass(AudioProfile);
   static void initPersistFields();
   bool onAdd() override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;

   InternedString mFilename;
   // A script may delete either block while the profile stays: both read
   // null then.
   SimObjectPtr<AudioDescription> mDescriptionObject;
   SimObjectPtr<AudioSampleEnvironment> mSampleEnvironment;
   bool mPreload;
   Resource<AudioBuffer> mBuffer;

   // Raised by the game connection around the client's data block preload.
   static bool smPreloadingOnClient;
};

DeclareConsoleType(TypeAudioEnvironmentPtr);
DeclareConsoleType(TypeAudioSampleEnvironmentPtr);
DeclareConsoleType(TypeAudioDescriptionPtr);
DeclareConsoleType(TypeAudioProfilePtr);
// The same blocks kept in a SimObjectPtr field.
DeclareConsoleType(TypeAudioSampleEnvironmentRef);
DeclareConsoleType(TypeAudioDescriptionRef);

#endif
