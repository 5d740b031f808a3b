#ifndef AUDIO_AUDIO_H
#define AUDIO_AUDIO_H

// The sound layer: the only way the program makes sound. 16 OpenAL sources
// are hidden behind 32-bit sound handles; a sound that cannot get a source
// (or loses it to a louder one) lives on as a record and is restarted when a
// source is free again. 32 volume channels scale every sound of a channel.
// Every public entry takes the layer's lock, so the video decoder thread may
// play and stop its stream while the main thread runs alxUpdate.

#include "audio/audioOpenAL.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"

class AudioDescription;
class AudioProfile;
class AudioSampleEnvironment;
class AudioStreamSource;

// Bits 0-27 serial; 28 streamed sound holding an unplayed source; 29 exists
// but not playing; 30 streamed; 31 looping buffered sound.
typedef U32 AudioHandle;
const AudioHandle NULL_AUDIOHANDLE = 0;

// Listener parameters passed by the main loop.
enum AudioListenerParameter
{
   AudioListenerGainLinear = AL_GAIN_LINEAR,
};

namespace Audio
{
   const S32 NumSources = 16;
   const S32 NumChannels = 32;
   // Internal handle bits.
   const U32 HandleSerialMask = 0x0FFFFFFF;
   const U32 HandleUnplayedStream = 0x10000000;
   const U32 HandleNotPlaying = 0x20000000;
   const U32 HandleStreaming = 0x40000000;
   const U32 HandleLooping = 0x80000000;
   const U32 HandleIdentityMask = 0x4FFFFFFF;
   const U32 HandlePublicMask = 0xCFFFFFFF;

   // The playback description record, the tail of AudioDescription.
   struct Description
   {
      F32 mVolume = 1.0f; // linear 0..1
      bool mIsLooping = false;
      bool mIsStreaming = false;
      bool mIs3D = false;
      F32 mReferenceDistance = 1.0f;
      F32 mMaxDistance = 100.0f;
      S32 mConeInsideAngle = 360; // degrees
      S32 mConeOutsideAngle = 360;
      F32 mConeOutsideVolume = 1.0f;
      Point3F mConeVector = Point3F(0.0f, 0.0f, 1.0f);
      F32 mEnvironmentLevel = 0.0f;
      S32 mLoopCount = -1;
      S32 mMinLoopGap = 0;
      S32 mMaxLoopGap = 0;
      S32 mType = 0; // volume channel 0..31
   };

   // Driver start and stop (the script functions OpenALInitDriver and
   // OpenALShutdownDriver).
   bool OpenALInit();
   void OpenALShutdown();
   // True while a context exists.
   bool isDriverRunning();
   // Counts driver starts: OpenAL names from an earlier start are stale.
   U32 getDriverGeneration();

   // Linear volume to OpenAL gain through the perceptual table, and back.
   F32 linearToGain(F32 volume);
   F32 gainToLinear(F32 gain);

   // Millisecond clock for cull times; null restores the system tick count.
   typedef U32 (*TickSource)();
   void setTickSource(TickSource source);
   // Serial counter, for tests of the wrap.
   void setNextSerial(U32 serial);

   // Holds the layer's lock (recursive) for its lifetime.
   class Lock
   {
   public:
      Lock();
      ~Lock();
      Lock(const Lock&) = delete;
      Lock& operator=(const Lock&) = delete;
   };
}

AudioHandle alxCreateSource(const Audio::Description* desc, const char* filename,
                            const MatrixF* transform = nullptr,
                            AudioSampleEnvironment* sampleEnvironment = nullptr);
AudioHandle alxCreateSourceFromDescription(const AudioDescription* descObject,
                                           const MatrixF* transform, const char* filename,
                                           AudioSampleEnvironment* sampleEnvironment = nullptr);
AudioHandle alxCreateSourceFromProfile(const AudioProfile* profile, const MatrixF* transform = nullptr);

AudioHandle alxPlay(AudioHandle handle);
AudioHandle alxPlayProfile(const AudioProfile* profile, const MatrixF* transform = nullptr);
void alxStop(AudioHandle handle);
void alxStopAll();
bool alxIsPlaying(AudioHandle handle);

void alxSourcef(AudioHandle handle, ALenum parameter, ALfloat value);
void alxSource3f(AudioHandle handle, ALenum parameter, ALfloat x, ALfloat y, ALfloat z);
void alxSourcei(AudioHandle handle, ALenum parameter, ALint value);
void alxSourceMatrixF(AudioHandle handle, const MatrixF* transform);
void alxGetSourcef(AudioHandle handle, ALenum parameter, ALfloat* value);
void alxGetSource3f(AudioHandle handle, ALenum parameter, ALfloat* x, ALfloat* y, ALfloat* z);
void alxGetSourcei(AudioHandle handle, ALenum parameter, ALint* value);

void alxListenerf(ALenum parameter, ALfloat value);
void alxGetListenerf(ALenum parameter, ALfloat* value);
F32 alxGetListenerf(S32 parameter);
void alxListenerMatrixF(const MatrixF* transform);

// Channel 0..31; others answer 0 / are ignored (the script layer reports them).
F32 alxGetChannelVolume(S32 channel);
void alxSetChannelVolume(S32 channel, F32 volume);

void alxUpdate();

// OpenAL source of the slot holding the handle, or -1.
ALint alxFindSource(AudioHandle handle);
AudioStreamSource* alxFindAudioStreamSource(AudioHandle handle);
F32 alxGetStreamPosition(AudioHandle handle);
F32 alxGetStreamDuration(AudioHandle handle);
// Length of an OpenAL buffer in milliseconds.
S32 alxGetWaveLen(ALuint buffer);

#endif
