/*
 * Manages a fixed pool of OpenAL sources, one per Slot, and lends them to sounds by priority. Each
 * created sound gets a handle whose identity bits stay fixed while state bits are set and cleared.
 * One-shot and streaming sounds need a slot when they are created. A looping sound or a stream can
 * lose its slot to a louder newcomer and is then culled: its LoopingRecord or AudioStreamSource
 * keeps the parameters needed to put it back on a source. alxUpdate reclaims stopped sources,
 * recomputes scores (volume × channel volume × distance fade) and restarts culled sounds after a
 * delay. Every public entry point takes the recursive layer lock, and OpenALInit must succeed
 * before any sound can be created.
 */
#include "audio/audio.h"

#include "audio/audioBuffer.h"
#include "audio/audioDataBlock.h"
#include "audio/audioStreamSource.h"
#include "console/console.h"
#include "core/tVector.h"
#include "platform/platformTime.h"

#include <algorithm>
#include <mutex>

namespace
{
   // Linear volume to OpenAL gain, index trunc(128 x volume).
   const F32 GainTable[128] = {
      0.0f,   0.001f, 0.002f, 0.003f, 0.004f, 0.005f, 0.01f,  0.011f, 0.012f, 0.013f, 0.014f,
      0.015f, 0.016f, 0.02f,  0.021f, 0.022f, 0.023f, 0.024f, 0.025f, 0.03f,  0.031f, 0.032f,
      0.033f, 0.034f, 0.04f,  0.041f, 0.042f, 0.043f, 0.044f, 0.05f,  0.051f, 0.052f, 0.053f,
      0.054f, 0.06f,  0.061f, 0.062f, 0.063f, 0.064f, 0.07f,  0.071f, 0.072f, 0.073f, 0.08f,
      0.081f, 0.082f, 0.083f, 0.084f, 0.09f,  0.091f, 0.092f, 0.093f, 0.094f, 0.1f,   0.101f,
      0.102f, 0.103f, 0.11f,  0.111f, 0.112f, 0.113f, 0.12f,  0.121f, 0.122f, 0.123f, 0.124f,
      0.13f,  0.131f, 0.132f, 0.14f,  0.141f, 0.142f, 0.143f, 0.15f,  0.151f, 0.152f, 0.16f,
      0.161f, 0.162f, 0.17f,  0.171f, 0.172f, 0.18f,  0.181f, 0.19f,  0.191f, 0.192f, 0.2f,
      0.201f, 0.21f,  0.211f, 0.22f,  0.221f, 0.23f,  0.231f, 0.24f,  0.25f,  0.251f, 0.26f,
      0.27f,  0.271f, 0.28f,  0.29f,  0.3f,   0.301f, 0.31f,  0.32f,  0.33f,  0.34f,  0.35f,
      0.36f,  0.37f,  0.38f,  0.39f,  0.4f,   0.41f,  0.43f,  0.5f,   0.6f,   0.65f,  0.7f,
      0.75f,  0.8f,   0.85f,  0.9f,   0.95f,  0.97f,  0.99f};

   // A culled sound is neither rescored nor restarted until 500 ms after its cull. At creation a
   // sound needs a score above 0.05 to get a source, and a culled sound needs more than 0.1 to be
   // restarted.
   const U32 CullRestartDelayMs = 500;
   const F32 MinCreateScore = 0.05f;
   const F32 MinRestartScore = 0.1f;

   // A free slot has handle 0. The source name stays with the slot from OpenALInit to
   // OpenALShutdown, while the other fields describe whichever sound currently uses that source.
   struct Slot
   {
      ALuint source = 0;
      AudioHandle handle = 0;
      Resource<AudioBuffer> buffer;
      // The priority that cullQuietestSlot compares; it is recomputed by updateSlotScores, which
      // sets it to 0 for free slots.
      F32 score = 0.0f;
      // The sound's own linear volume before the channel factor, so changing a channel's volume
      // can recompute the gain without losing it.
      F32 volume = 0.0f;
      S32 channel = 0;
      // Scripts may delete it while the sound plays.
      SimObjectPtr<AudioSampleEnvironment> environment;

      // Frees the slot for another sound and releases its buffer lock, but leaves the source and
      // score, so a stale score remains until the next updateSlotScores.
      void clear()
      {
         handle = 0;
         buffer.unlock();
         environment = nullptr;
      }
   };

   // Holds everything a looping sound needs to be set up again on a fresh source after a cull. It
   // stays in gLoopingList from creation until it is stopped, and is then recycled through
   // gRecordPool.
   struct LoopingRecord
   {
      AudioHandle handle = 0;
      Resource<AudioBuffer> buffer;
      Audio::Description description;
      // Scripts may delete it while the sound plays.
      SimObjectPtr<AudioSampleEnvironment> environment;
      Point3F position = Point3F(0.0f, 0.0f, 0.0f);
      Point3F direction = Point3F(0.0f, 1.0f, 0.0f);
      F32 pitch = 1.0f;
      F32 score = 0.0f;
      // Time of the cull in now() milliseconds; compared with CullRestartDelayMs before the sound
      // is rescored or restarted.
      U32 cullTime = 0;

      void reset()
      {
         handle = 0;
         buffer.unlock();
         description = Audio::Description();
         environment = nullptr;
         position.set(0.0f, 0.0f, 0.0f);
         direction.set(0.0f, 1.0f, 0.0f);
         pitch = 1.0f;
         score = 0.0f;
         cullTime = 0;
      }
   };

   // A function-local static is built on first use, so it exists however early it is called. It is
   // recursive because locked entry points call one another: alxPlayProfile, for example, reaches
   // alxCreateSource while it already holds the lock.
   std::recursive_mutex& layerMutex()
   {
      static std::recursive_mutex mutex;
      return mutex;
   }

   ALCdevice* gDevice = nullptr;
   ALCcontext* gContext = nullptr;
   S32 gSourceCount = 0;
   Slot gSlots[Audio::NumSources];
   F32 gChannelVolume[Audio::NumChannels];
   U32 gSerial = 0;
   // Counts successful OpenALInit calls; getDriverGeneration exposes it without taking the lock.
   U32 gDriverGeneration = 0;
   // A sound asked for while no driver runs is reported once, until the
   // driver starts again.
   bool gSilenceReported = false;
   // When set, replaces the real clock in now(), so cull delays follow whatever time the source
   // reports.
   Audio::TickSource gTickSource = nullptr;

   // gLoopingList holds every live looping sound. The pending list holds those that have no source
   // and have not yet been played. The culled list holds those waiting for a restart. The three
   // stream lists follow the same rules for AudioStreamSource.
   Vector<LoopingRecord*> gLoopingList;
   Vector<LoopingRecord*> gPendingLoopingList;
   Vector<LoopingRecord*> gCulledLoopingList;
   Vector<LoopingRecord*> gRecordPool;
   Vector<AudioStreamSource*> gStreamList;
   Vector<AudioStreamSource*> gPendingStreamList;
   Vector<AudioStreamSource*> gCulledStreamList;

   // A static object whose constructor sets every channel to full volume during static
   // initialisation, so channel volumes read 1.0 even before OpenALInit.
   struct ChannelInit
   {
      ChannelInit()
      {
         for (F32& v : gChannelVolume)
            v = 1.0f;
      }
   } gChannelInit;

   // The result is unsigned, so differences such as time - cullTime stay correct when the
   // millisecond counter wraps.
   U32 now()
   {
      return gTickSource ? gTickSource() : Platform::getRealMilliseconds();
   }

   // Moves the last element into the hole, so the list's order is not kept. Only the first match
   // is removed, and the function reports whether it found one.
   template <class T> bool removeFrom(Vector<T*>& list, T* item)
   {
      for (U32 i = 0; i < list.size(); i++)
         if (list[i] == item)
         {
            list[i] = list.last();
            list.pop_back();
            return true;
         }
      return false;
   }

   template <class T> bool contains(const Vector<T*>& list, const T* item)
   {
      for (U32 i = 0; i < list.size(); i++)
         if (list[i] == item)
            return true;
      return false;
   }

   // State bits such as HandleNotPlaying change on stored handles but not on the caller's copy, so
   // lookups compare identity bits only.
   bool sameSound(AudioHandle a, AudioHandle b)
   {
      return (a & Audio::HandleIdentityMask) == (b & Audio::HandleIdentityMask);
   }

   // Wraps inside the identity mask and skips 0, because handle 0 means "no sound" and marks a
   // free slot.
   AudioHandle nextSerial()
   {
      gSerial = (gSerial + 1) & Audio::HandleIdentityMask;
      if (gSerial == 0)
         gSerial = 1;
      return gSerial;
   }

   F32 channelVolume(S32 channel)
   {
      // An out-of-range channel reads as silent rather than indexing past the table.
      return channel >= 0 && channel < Audio::NumChannels ? gChannelVolume[channel] : 0.0f;
   }

   S32 findSlot(AudioHandle handle)
   {
      // Handle 0 must not match, since every free slot also has handle 0.
      if (!handle)
         return -1;
      for (S32 i = 0; i < Audio::NumSources; i++)
         if (gSlots[i].handle && sameSound(gSlots[i].handle, handle))
            return i;
      return -1;
   }

   LoopingRecord* findLooping(AudioHandle handle)
   {
      // Only handles that carry the looping bit are searched, so a one-shot's handle never matches
      // a record.
      if (!(handle & Audio::HandleLooping))
         return nullptr;
      for (U32 i = 0; i < gLoopingList.size(); i++)
         if (sameSound(gLoopingList[i]->handle, handle))
            return gLoopingList[i];
      return nullptr;
   }

   AudioStreamSource* findStream(AudioHandle handle)
   {
      if (!(handle & Audio::HandleStreaming))
         return nullptr;
      for (U32 i = 0; i < gStreamList.size(); i++)
         if (sameSound(gStreamList[i]->mHandle, handle))
            return gStreamList[i];
      return nullptr;
   }

   // Reuses a pooled record when one exists; records are deleted only in OpenALShutdown.
   LoopingRecord* takeRecord()
   {
      if (gRecordPool.empty())
         return new LoopingRecord;
      LoopingRecord* record = gRecordPool.last();
      gRecordPool.pop_back();
      return record;
   }

   void poolRecord(LoopingRecord* record)
   {
      record->reset();
      gRecordPool.push_back(record);
   }

   ALint sourceState(ALuint source)
   {
      // Starts at 0, which is not AL_PLAYING, so a query that writes nothing reads as not playing.
      ALint state = 0;
      OpenAL::alGetSourcei(source, AL_SOURCE_STATE, &state);
      return state;
   }

   Point3F listenerPosition()
   {
      Point3F p(0.0f, 0.0f, 0.0f);
      OpenAL::alGetListener3f(AL_POSITION, &p.x, &p.y, &p.z);
      return p;
   }

   F32 distance(const Point3F& a, const Point3F& b)
   {
      Point3F d = a - b;
      // Offsets within 0.01 on every axis count as distance 0, so a sound at the listener skips
      // the square root.
      if (d.x * d.x <= 0.0001f && d.y * d.y <= 0.0001f && d.z * d.z <= 0.0001f)
         return 0.0f;
      return d.len();
   }

   // Gives 1 inside reference and a linear fade to 0 at maximum; only alxCreateSource uses it.
   // Example: reference 10, maximum 50, distance 30 gives 1 - 20/40 = 0.5. Returning early when d
   // >= maximum avoids a division by zero when maximum equals reference.
   F32 attenuation(const Point3F& listener, const Point3F& position, F32 reference, F32 maximum)
   {
      const F32 d = distance(listener, position);
      if (d >= maximum)
         return 0.0f;
      if (d < reference)
         return 1.0f;
      return 1.0f - (d - reference) / (maximum - reference);
   }

   // The score scaling of alxUpdate: beyond reference fades to 0 at max.
   F32 distanceScale(F32 d, F32 reference, F32 maximum)
   {
      // Returns the same fade as attenuation, for example (50 - 30) / (50 - 10) = 0.5. The
      // fraction is reached only when reference < d < maximum, so its divisor is always positive.
      if (d >= maximum)
         return 0.0f;
      if (d > reference)
         return (maximum - d) / (maximum - reference);
      return 1.0f;
   }

   F32 clampUnit(F32 v)
   {
      return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
   }

   // Common settings of a source; buffered sounds also get their buffer.
   void applyDescription(ALuint source, const Audio::Description& desc, S32 channel,
                         const Point3F* position, const Point3F* direction, AudioBuffer* buffer,
                         bool stream)
   {
      // Streams leave AL_BUFFER and AL_LOOPING alone. Gain is the description volume × channel
      // volume put through the gain table, and pitch is reset to 1 each time.
      if (!stream)
         OpenAL::alSourcei(source, AL_BUFFER, buffer ? ALint(buffer->getALBuffer()) : 0);
      OpenAL::alSourcef(source, AL_GAIN, Audio::linearToGain(channelVolume(channel) * desc.mVolume));
      if (!stream)
         OpenAL::alSourcei(source, AL_LOOPING, desc.mIsLooping ? AL_TRUE : AL_FALSE);
      OpenAL::alSourcef(source, AL_PITCH, 1.0f);
      OpenAL::alSourcei(source, AL_CONE_INNER_ANGLE, desc.mConeInsideAngle);
      OpenAL::alSourcei(source, AL_CONE_OUTER_ANGLE, desc.mConeOutsideAngle);
      OpenAL::alSourcef(source, AL_CONE_OUTER_GAIN, desc.mConeOutsideVolume);
      // Without a position the source is made listener-relative and placed one unit in front of
      // the listener, which makes it non-positional.
      if (position)
      {
         OpenAL::alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
         OpenAL::alSourcefv(source, AL_POSITION, &position->x);
         const Point3F& cone = direction ? *direction : desc.mConeVector;
         OpenAL::alSourcefv(source, AL_DIRECTION, &cone.x);
      }
      else
      {
         OpenAL::alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
         OpenAL::alSource3f(source, AL_POSITION, 0.0f, 0.0f, 1.0f);
      }
      OpenAL::alSourcef(source, AL_REFERENCE_DISTANCE, desc.mReferenceDistance);
      OpenAL::alSourcef(source, AL_MAX_DISTANCE, desc.mMaxDistance);
   }

   void applyStreamSettings(AudioStreamSource* stream)
   {
      // initStream runs before the settings are applied. A 3D stream uses its stored position and
      // points along its description's cone vector.
      stream->initStream();
      const Point3F* position = stream->mDescription.mIs3D ? &stream->mPosition : nullptr;
      applyDescription(stream->mSource, stream->mDescription, stream->mDescription.mType, position,
                       position ? &stream->mDescription.mConeVector : nullptr, nullptr, true);
   }

   void updateSlotScores()
   {
      const Point3F listener = listenerPosition();
      for (Slot& slot : gSlots)
      {
         if (!slot.handle)
         {
            slot.score = 0.0f;
            continue;
         }
         slot.score = channelVolume(slot.channel) * slot.volume;
         // Positional sources are faded by distance. Reference and maximum are read back from
         // OpenAL, so changes made through alxSourcef count toward the score.
         ALint relative = AL_FALSE;
         OpenAL::alGetSourcei(slot.source, AL_SOURCE_RELATIVE, &relative);
         if (!relative)
         {
            Point3F p(0.0f, 0.0f, 0.0f);
            F32 reference = 0.0f, maximum = 0.0f;
            OpenAL::alGetSourcefv(slot.source, AL_POSITION, &p.x);
            OpenAL::alGetSourcef(slot.source, AL_REFERENCE_DISTANCE, &reference);
            OpenAL::alGetSourcef(slot.source, AL_MAX_DISTANCE, &maximum);
            slot.score *= distanceScale(distance(listener, p), reference, maximum);
         }
      }
   }

   void updateCulledScores()
   {
      const Point3F listener = listenerPosition();
      const U32 time = now();
      for (LoopingRecord* record : gLoopingList)
      {
         // Only sounds marked not playing whose delay has passed are rescored; the rest keep their
         // earlier score.
         if (!(record->handle & Audio::HandleNotPlaying) || time - record->cullTime < CullRestartDelayMs)
            continue;
         record->score = record->description.mVolume;
         if (record->description.mIs3D)
            record->score *= distanceScale(distance(listener, record->position),
                                           record->description.mReferenceDistance,
                                           record->description.mMaxDistance);
         record->score *= channelVolume(record->description.mType);
      }
      for (AudioStreamSource* stream : gStreamList)
      {
         if (!(stream->mHandle & Audio::HandleNotPlaying) || time - stream->mCullTime < CullRestartDelayMs)
            continue;
         stream->mScore = stream->mDescription.mVolume;
         if (stream->mDescription.mIs3D)
            stream->mScore *= distanceScale(distance(listener, stream->mPosition),
                                            stream->mDescription.mReferenceDistance,
                                            stream->mDescription.mMaxDistance);
         stream->mScore *= channelVolume(stream->mDescription.mType);
      }
   }

   // Frees the quietest slot quieter than score for a newcomer; -1 when none.
   S32 cullQuietestSlot(F32 score)
   {
      // Clears any pending OpenAL error, so a later error check sees only what follows.
      OpenAL::alGetError();
      S32 victim = -1;
      // The comparison is strict, so a slot that ties with the newcomer is never evicted, and the
      // lowest index wins a tie. Example: slot scores {0.3, 0.2, 0.2} and a newcomer scoring 0.25
      // evict slot 1.
      for (S32 i = 0; i < Audio::NumSources; i++)
         if (gSlots[i].score < score && (victim < 0 || gSlots[i].score < gSlots[victim].score))
            victim = i;
      if (victim < 0)
         return -1;

      Slot& slot = gSlots[victim];
      if (LoopingRecord* record = findLooping(slot.handle))
      {
         // A looping sound that was never started goes back to the pending list, so a later play
         // can still queue it. One that was playing is marked culled, timed and queued for
         // restart.
         if (record->handle & Audio::HandleNotPlaying)
         {
            if (!contains(gPendingLoopingList, record))
               gPendingLoopingList.push_back(record);
         }
         else
         {
            record->handle |= Audio::HandleNotPlaying;
            record->cullTime = now();
            gCulledLoopingList.push_back(record);
         }
      }
      else if (AudioStreamSource* stream = findStream(slot.handle))
      {
         if (stream->mHandle & Audio::HandleNotPlaying)
         {
            if (!contains(gPendingStreamList, stream))
               gPendingStreamList.push_back(stream);
         }
         else
         {
            stream->mHandle |= Audio::HandleNotPlaying;
            // A playing stream releases its buffers and is queued in the same way as a culled
            // looping sound.
            stream->freeStream();
            stream->mCullTime = now();
            gCulledStreamList.push_back(stream);
         }
      }
      OpenAL::alSourceStop(slot.source);
      slot.clear();
      return victim;
   }

   S32 freeSlot()
   {
      for (S32 i = 0; i < Audio::NumSources; i++)
         if (!gSlots[i].handle)
            return i;
      return -1;
   }

   AudioHandle playLocked(AudioHandle handle);

   void restartCulledLooping()
   {
      if (gCulledLoopingList.empty())
         return;
      const U32 time = now();
      // Candidates must be louder than MinRestartScore and past the delay. They are sorted loudest
      // first, and the stable sort keeps cull order among equal scores.
      Vector<LoopingRecord*> candidates;
      for (LoopingRecord* record : gCulledLoopingList)
         if (record->score > MinRestartScore && time - record->cullTime >= CullRestartDelayMs)
            candidates.push_back(record);
      std::stable_sort(candidates.begin(), candidates.end(),
                       [](const LoopingRecord* a, const LoopingRecord* b) { return a->score > b->score; });

      for (LoopingRecord* record : candidates)
      {
         S32 index = freeSlot();
         bool taken = false;
         if (index < 0)
         {
            index = cullQuietestSlot(record->score);
            // Later candidates are no louder, so once one finds neither a free nor an evictable
            // slot, none of the rest would either.
            if (index < 0)
               break;
            taken = true;
         }
         // A record with no buffer that had to evict a slot is dropped and pooled, and the evicted
         // slot stays free.
         if (taken && record->buffer.isNull())
         {
            removeFrom(gCulledLoopingList, record);
            removeFrom(gLoopingList, record);
            poolRecord(record);
            continue;
         }
         removeFrom(gCulledLoopingList, record);
         Slot& slot = gSlots[index];
         slot.handle = record->handle;
         slot.buffer = record->buffer;
         slot.score = record->score;
         slot.volume = record->description.mVolume;
         slot.channel = record->description.mType;
         slot.environment = record->environment;
         OpenAL::alGetError();
         const bool is3D = record->description.mIs3D;
         applyDescription(slot.source, record->description, slot.channel,
                          is3D ? &record->position : nullptr, is3D ? &record->direction : nullptr,
                          slot.buffer, false);
         // The slot now holds the record's handle with NotPlaying set, so playLocked finds it,
         // clears the flag on both and starts the source.
         playLocked(record->handle);
      }
   }

   AudioHandle playLocked(AudioHandle handle)
   {
      // A sound that has a slot is started at once: NotPlaying and UnplayedStream are cleared on
      // the slot and on its record or stream. A sound that is already playing is returned
      // unchanged.
      const S32 index = findSlot(handle);
      if (index >= 0)
      {
         Slot& slot = gSlots[index];
         if (!(slot.handle & Audio::HandleNotPlaying))
            return handle;
         const U32 clearBits = Audio::HandleNotPlaying | Audio::HandleUnplayedStream;
         slot.handle &= ~clearBits;
         if (LoopingRecord* record = findLooping(slot.handle))
            record->handle &= ~clearBits;
         if (AudioStreamSource* stream = findStream(slot.handle))
            stream->mHandle &= ~clearBits;
         OpenAL::alSourcePlay(slot.source);
         return handle;
      }

      // Without a slot, only a looping sound can be played later. A pending record becomes culled
      // and a restart is tried straight away. Its cullTime is 0, so it qualifies once now()
      // reaches 500 and its score exceeds 0.1; otherwise alxUpdate retries it.
      LoopingRecord* record = findLooping(handle);
      if (!record)
         return 0;
      if (removeFrom(gPendingLoopingList, record))
         gCulledLoopingList.push_back(record);
      if (!contains(gCulledLoopingList, record))
         return 0;
      updateSlotScores();
      restartCulledLooping();
      return handle;
   }

   void stopLocked(AudioHandle handle)
   {
      // The slot is freed first, and then the record or stream leaves every list that can hold it.
      // A record returns to the pool, while a stream is freed and deleted.
      const S32 index = findSlot(handle);
      if (index >= 0)
      {
         Slot& slot = gSlots[index];
         if (!(slot.handle & Audio::HandleNotPlaying))
            OpenAL::alSourceStop(slot.source);
         slot.clear();
      }

      if (LoopingRecord* record = findLooping(handle))
      {
         if (record->handle & Audio::HandleNotPlaying)
         {
            if (!removeFrom(gPendingLoopingList, record))
               removeFrom(gCulledLoopingList, record);
         }
         else
            removeFrom(gCulledLoopingList, record);
         removeFrom(gLoopingList, record);
         poolRecord(record);
      }
      if (AudioStreamSource* stream = findStream(handle))
      {
         if (stream->mHandle & Audio::HandleNotPlaying)
         {
            if (!removeFrom(gPendingStreamList, stream))
               removeFrom(gCulledStreamList, stream);
         }
         else
            removeFrom(gCulledStreamList, stream);
         removeFrom(gStreamList, stream);
         stream->freeStream();
         delete stream;
      }
   }

   void stopAllLocked()
   {
      // Slots go first. The loops then stop the looping and stream sounds that have no source, and
      // each pass removes the last element, so both loops end.
      for (S32 i = Audio::NumSources - 1; i >= 0; i--)
         if (gSlots[i].handle)
            stopLocked(gSlots[i].handle);
      while (!gLoopingList.empty())
         stopLocked(gLoopingList.last()->handle);
      while (!gStreamList.empty())
         stopLocked(gStreamList.last()->mHandle);
   }
}

Audio::Lock::Lock()
{
   // RAII guard around the recursive layer mutex; nested Locks on one thread are allowed.
   layerMutex().lock();
}

Audio::Lock::~Lock()
{
   layerMutex().unlock();
}

F32 Audio::linearToGain(F32 volume)
{
   if (volume <= 0.0f)
      return 0.0f;
   if (volume >= 1.0f)
      return 1.0f;
   // Values strictly between 0 and 1 give an index from 0 to 127; for example, volume 0.5 reads
   // index 64.
   return GainTable[S32(128.0f * volume)];
}

F32 Audio::gainToLinear(F32 gain)
{
   if (gain <= 0.0f)
      return 0.0f;
   if (gain >= 1.0f)
      return 1.0f;
   // A binary search over the table. It stops on an exact match or when the midpoint stops moving,
   // then returns that index / 128, so a gain equal to the entry at index 64 maps back to 0.5.
   S32 low = 0, high = 128, mid = 64;
   for (;;)
   {
      if (gain == GainTable[mid])
         break;
      if (gain > GainTable[mid])
         low = mid;
      else
         high = mid;
      const S32 next = low + (high - low) / 2;
      if (next == mid)
         break;
      mid = next;
   }
   return F32(mid) / 128.0f;
}

void Audio::setTickSource(TickSource source)
{
   Lock lock;
   gTickSource = source;
}

void Audio::setNextSerial(U32 serial)
{
   Lock lock;
   // nextSerial adds one before masking, so the next handle's identity is serial + 1.
   gSerial = serial;
}

bool Audio::isDriverRunning()
{
   return gContext != nullptr;
}

U32 Audio::getDriverGeneration()
{
   return gDriverGeneration;
}

bool Audio::OpenALInit()
{
   // Any earlier driver is shut down first. A failure below leaves gContext null, so
   // alxCreateSource stays silent and reports it once.
   OpenALShutdown();
   Lock lock;
   if (!OpenAL::bind())
      return false;
   gDevice = OpenAL::alcOpenDevice(nullptr);
   if (!gDevice)
      return false;
   gContext = OpenAL::alcCreateContext(gDevice, nullptr);
   if (!gContext)
      return false;
   OpenAL::alcMakeContextCurrent(gContext);
   // Counted only after the context is current, and the silence warning is re-armed for this
   // driver.
   gDriverGeneration++;
   gSilenceReported = false;

   gSourceCount = NumSources;
   ALuint names[NumSources] = {};
   OpenAL::alGenSources(NumSources, names);
   for (S32 i = 0; i < NumSources; i++)
   {
      gSlots[i].source = names[i];
      gSlots[i].clear();
      gSlots[i].score = 0.0f;
   }
   // Every channel volume returns to full on each start.
   for (F32& v : gChannelVolume)
      v = 1.0f;
   OpenAL::alGetError();
   OpenAL::alEnable(AL_DISTANCE_MODEL);
   OpenAL::alDistanceModel(AL_INVERSE_DISTANCE);
   OpenAL::alListenerf(AL_GAIN_LINEAR, 1.0f);
   OpenAL::reportMissingExtensions();
   return true;
}

void Audio::OpenALShutdown()
{
   Lock lock;
   // Stopping runs before the pool is deleted, because stopping returns looping records to the
   // pool; those records are deleted in the loop that follows.
   stopAllLocked();
   for (LoopingRecord* record : gRecordPool)
      delete record;
   gRecordPool.clear();
   gPendingLoopingList.clear();
   gCulledLoopingList.clear();
   gPendingStreamList.clear();
   gCulledStreamList.clear();

   ALuint names[NumSources] = {};
   for (S32 i = 0; i < NumSources; i++)
   {
      gSlots[i].clear();
      names[i] = gSlots[i].source;
      gSlots[i].source = 0;
   }
   // The purge comes after every slot has released its buffer lock, and before the sources are
   // deleted.
   if (gResourceManager)
      gResourceManager->purge();
   // gSourceCount is 0 if no driver was started, so nothing is deleted then.
   if (gSourceCount)
      OpenAL::alDeleteSources(gSourceCount, names);
   gSourceCount = 0;
   if (gContext)
   {
      OpenAL::alcMakeContextCurrent(nullptr);
      OpenAL::alcDestroyContext(gContext);
      gContext = nullptr;
   }
   if (gDevice)
   {
      OpenAL::alcCloseDevice(gDevice);
      gDevice = nullptr;
   }
   OpenAL::unbind();
}

AudioHandle alxCreateSource(const Audio::Description* desc, const char* filename,
                            const MatrixF* transform, AudioSampleEnvironment* sampleEnvironment)
{
   Audio::Lock lock;
   // With no driver, every request returns 0, and the warning is printed only once until
   // OpenALInit runs again.
   if (!gContext)
   {
      if (!gSilenceReported)
         Con::warnf("Audio - no sound driver is running, so sounds are silent: OpenALInitDriver() starts it.");
      gSilenceReported = true;
      return 0;
   }
   if (!desc || !filename || !filename[0])
      return 0;

   const bool streaming = desc->mIsStreaming;
   const bool looping = desc->mIsLooping && !streaming;
   const bool oneShot = !desc->mIsLooping && !streaming;
   // A sound is positional only when it has a transform and its description is 3D; otherwise it
   // plays listener-relative.
   const bool positional = transform && desc->mIs3D;

   Point3F position(0.0f, 0.0f, 0.0f);
   Point3F direction(0.0f, 1.0f, 0.0f);
   if (transform)
   {
      transform->getColumn(3, &position);
      transform->getColumn(1, &direction);
   }

   // Example: volume 0.8 at distance 30 with reference 10 and maximum 50 gives 0.4; with channel
   // volume 0.5 the score is 0.2, above MinCreateScore, so a source is sought.
   F32 score = desc->mVolume;
   if (positional)
      score *= attenuation(listenerPosition(), position, desc->mReferenceDistance, desc->mMaxDistance);

   // Negative channels are as invalid as those past the table.
   if (desc->mType < 0 || desc->mType >= Audio::NumChannels)
      return 0;
   if (oneShot && gChannelVolume[desc->mType] == 0.0f)
      return 0;
   score *= gChannelVolume[desc->mType];
   if (oneShot && score <= MinCreateScore)
      return 0;

   S32 index = -1;
   if (score > MinCreateScore)
   {
      index = freeSlot();
      // With no free slot, all slot scores are recomputed so that eviction compares current
      // values.
      if (index < 0)
      {
         updateSlotScores();
         index = cullQuietestSlot(score);
      }
   }

   if (index >= 0)
   {
      Slot& slot = gSlots[index];
      OpenAL::alGetError();
      Resource<AudioBuffer> buffer;
      if (!streaming)
      {
         // A missing buffer returns 0. If a slot was evicted to make room, that slot stays free.
         buffer = AudioBuffer::find(filename);
         if (buffer.isNull())
            return 0;
      }
      // New sounds start marked not playing; alxPlay or alxPlayProfile starts them.
      slot.handle = nextSerial() | Audio::HandleNotPlaying;
      slot.channel = desc->mType;
      slot.buffer = buffer;
      slot.score = score;
      slot.environment = sampleEnvironment;
      slot.volume = desc->mVolume;
      if (!streaming)
         applyDescription(slot.source, *desc, desc->mType, positional ? &position : nullptr,
                          nullptr, slot.buffer, false);

      if (looping)
      {
         slot.handle |= Audio::HandleLooping;
         LoopingRecord* record = takeRecord();
         record->handle = slot.handle;
         record->buffer = slot.buffer;
         record->description = *desc;
         record->score = score;
         record->environment = sampleEnvironment;
         if (transform)
         {
            record->position = position;
            record->direction = direction;
         }
         gLoopingList.push_back(record);
      }
      else if (streaming)
      {
         // UnplayedStream keeps alxUpdate's reclaim pass from freeing this source before the
         // stream is first played.
         slot.handle |= Audio::HandleStreaming | Audio::HandleUnplayedStream;
         AudioStreamSource* stream = AudioStreamSource::create(filename);
         if (!stream)
         {
            // If the stream cannot be created, the slot is released again and no handle is
            // returned.
            slot.clear();
            return 0;
         }
         stream->mHandle = slot.handle;
         stream->mSource = slot.source;
         stream->mDescription = *desc;
         stream->mScore = score;
         stream->mEnvironment = sampleEnvironment;
         if (transform)
         {
            stream->mPosition = position;
            stream->mDirection = direction;
         }
         else if (!desc->mIs3D)
            stream->mPosition.set(0.0f, 0.0f, 1.0f);
         applyStreamSettings(stream);
         gStreamList.push_back(stream);
      }
      // The caller gets only the public bits; later lookups still match, because they compare
      // identity bits.
      return slot.handle & Audio::HandlePublicMask;
   }

   // Without a slot, one-shots and streams are refused, while a looping sound waits as a pending
   // record that still needs its buffer.
   if (!looping)
      return 0;
   Resource<AudioBuffer> buffer = AudioBuffer::find(filename);
   if (buffer.isNull())
      return 0;
   LoopingRecord* record = takeRecord();
   record->handle = nextSerial() | Audio::HandleLooping | Audio::HandleNotPlaying;
   record->buffer = buffer;
   record->description = *desc;
   record->score = score;
   record->environment = sampleEnvironment;
   if (transform)
   {
      record->position = position;
      record->direction = direction;
   }
   gLoopingList.push_back(record);
   gPendingLoopingList.push_back(record);
   return record->handle & Audio::HandlePublicMask;
}

AudioHandle alxCreateSourceFromDescription(const AudioDescription* descObject,
                                           const MatrixF* transform, const char* filename,
                                           AudioSampleEnvironment* sampleEnvironment)
{
   // A missing description object returns 0 before the lock is taken; alxCreateSource takes it.
   if (!descObject)
      return 0;
   return alxCreateSource(&descObject->mDescription, filename, transform, sampleEnvironment);
}

AudioHandle alxCreateSourceFromProfile(const AudioProfile* profile, const MatrixF* transform)
{
   if (!profile || !profile->mDescriptionObject)
      return 0;
   return alxCreateSource(&profile->mDescriptionObject->mDescription, profile->mFilename, transform,
                          profile->mSampleEnvironment);
}

AudioHandle alxPlay(AudioHandle handle)
{
   Audio::Lock lock;
   return playLocked(handle);
}

AudioHandle alxPlayProfile(const AudioProfile* profile, const MatrixF* transform)
{
   // The lock is held across creation and play, so no other thread sees the sound in between.
   // Because the lock is recursive, alxCreateSource can take it again.
   Audio::Lock lock;
   const AudioHandle handle = alxCreateSourceFromProfile(profile, transform);
   if (handle)
      playLocked(handle);
   return handle;
}

void alxStop(AudioHandle handle)
{
   Audio::Lock lock;
   stopLocked(handle);
}

void alxStopAll()
{
   Audio::Lock lock;
   stopAllLocked();
}

bool alxIsPlaying(AudioHandle handle)
{
   Audio::Lock lock;
   const S32 index = findSlot(handle);
   // Only sounds that hold a source can report playing, so a culled looping sound reads false.
   return index >= 0 && sourceState(gSlots[index].source) == AL_PLAYING;
}

ALint alxFindSource(AudioHandle handle)
{
   Audio::Lock lock;
   const S32 index = findSlot(handle);
   return index >= 0 ? ALint(gSlots[index].source) : -1;
}

AudioStreamSource* alxFindAudioStreamSource(AudioHandle handle)
{
   Audio::Lock lock;
   return findStream(handle);
}

namespace
{
   // Keeps what a culled sound must remember of a parameter.
   void storeSourcef(AudioHandle handle, ALenum parameter, F32 value)
   {
      // A looping record or a stream keeps gain (as linear volume), distances and cone angles in
      // its description, which applyDescription uses on a restart; pitch is kept apart. Other
      // parameters are not kept.
      LoopingRecord* record = findLooping(handle);
      AudioStreamSource* stream = findStream(handle);
      auto apply = [&](Audio::Description& desc, F32& pitch) {
         switch (parameter)
         {
         case AL_GAIN: desc.mVolume = Audio::gainToLinear(value); break;
         case AL_GAIN_LINEAR: desc.mVolume = value; break;
         case AL_PITCH: pitch = value; break;
         case AL_REFERENCE_DISTANCE: desc.mReferenceDistance = value; break;
         case AL_MAX_DISTANCE: desc.mMaxDistance = value; break;
         case AL_CONE_INNER_ANGLE: desc.mConeInsideAngle = S32(value); break;
         case AL_CONE_OUTER_ANGLE: desc.mConeOutsideAngle = S32(value); break;
         default: break;
         }
      };
      if (record)
         apply(record->description, record->pitch);
      if (stream)
         apply(stream->mDescription, stream->mPitch);
   }

   void store3f(AudioHandle handle, ALenum parameter, const Point3F& v)
   {
      // Only position and direction are kept; other vector parameters reach OpenAL alone.
      if (parameter != AL_POSITION && parameter != AL_DIRECTION)
         return;
      if (LoopingRecord* record = findLooping(handle))
         (parameter == AL_POSITION ? record->position : record->direction) = v;
      if (AudioStreamSource* stream = findStream(handle))
         (parameter == AL_POSITION ? stream->mPosition : stream->mDirection) = v;
   }
}

void alxSourcef(AudioHandle handle, ALenum parameter, ALfloat value)
{
   Audio::Lock lock;
   const S32 index = findSlot(handle);
   if (index >= 0)
   {
      Slot& slot = gSlots[index];
      if (parameter == AL_GAIN || parameter == AL_GAIN_LINEAR)
      {
         // Gain is kept as the sound's linear volume, and the source gets volume × channel volume,
         // clamped. Example: AL_GAIN_LINEAR 0.6 on a channel at 0.5 sets gain for 0.3, which is
         // table index 38.
         const F32 volume = parameter == AL_GAIN ? Audio::gainToLinear(value) : value;
         slot.volume = volume;
         OpenAL::alSourcef(slot.source, AL_GAIN,
                           Audio::linearToGain(clampUnit(volume * channelVolume(slot.channel))));
      }
      else
         OpenAL::alSourcef(slot.source, parameter, value);
   }
   // The parameter is stored even when the sound has a source, so it is still there after a cull.
   storeSourcef(handle, parameter, value);
}

void alxSource3f(AudioHandle handle, ALenum parameter, ALfloat x, ALfloat y, ALfloat z)
{
   Audio::Lock lock;
   const Point3F v(x, y, z);
   const S32 index = findSlot(handle);
   if (index >= 0)
      OpenAL::alSourcefv(gSlots[index].source, parameter, &v.x);
   store3f(handle, parameter, v);
}

void alxSourcei(AudioHandle handle, ALenum parameter, ALint value)
{
   Audio::Lock lock;
   const S32 index = findSlot(handle);
   if (index >= 0)
      OpenAL::alSourcei(gSlots[index].source, parameter, value);
   // Only cone angles are remembered for integer parameters.
   if (parameter == AL_CONE_INNER_ANGLE || parameter == AL_CONE_OUTER_ANGLE)
      storeSourcef(handle, parameter, F32(value));
}

void alxSourceMatrixF(AudioHandle handle, const MatrixF* transform)
{
   if (!transform)
      return;
   Audio::Lock lock;
   Point3F position, direction;
   // Column 3 is the position and column 1 the direction, as in alxCreateSource.
   transform->getColumn(3, &position);
   transform->getColumn(1, &direction);
   const S32 index = findSlot(handle);
   if (index >= 0)
   {
      const Point3F back = -direction;
      OpenAL::alSourcefv(gSlots[index].source, AL_POSITION, &position.x);
      OpenAL::alSourcefv(gSlots[index].source, AL_DIRECTION, &back.x);
   }
   store3f(handle, AL_POSITION, position);
   store3f(handle, AL_DIRECTION, direction);
}

namespace
{
   // Answers a parameter of a sound without a source; false when unknown.
   bool readStored(AudioHandle handle, ALenum parameter, F32* out, Point3F* out3)
   {
      const Audio::Description* desc = nullptr;
      const Point3F* position = nullptr;
      const Point3F* direction = nullptr;
      F32 pitch = 1.0f;
      // A looping record is checked before a stream. A false return leaves the caller's output
      // untouched.
      if (LoopingRecord* record = findLooping(handle))
      {
         desc = &record->description;
         position = &record->position;
         direction = &record->direction;
         pitch = record->pitch;
      }
      else if (AudioStreamSource* stream = findStream(handle))
      {
         desc = &stream->mDescription;
         position = &stream->mPosition;
         direction = &stream->mDirection;
         pitch = stream->mPitch;
      }
      if (!desc)
         return false;
      switch (parameter)
      {
      // Each case fails when the output of its kind is missing, so a scalar query through
      // alxGetSource3f returns false.
      case AL_GAIN: if (out) *out = Audio::linearToGain(desc->mVolume); return out != nullptr;
      case AL_GAIN_LINEAR: if (out) *out = desc->mVolume; return out != nullptr;
      case AL_PITCH: if (out) *out = pitch; return out != nullptr;
      case AL_REFERENCE_DISTANCE: if (out) *out = desc->mReferenceDistance; return out != nullptr;
      case AL_MAX_DISTANCE: if (out) *out = desc->mMaxDistance; return out != nullptr;
      case AL_CONE_INNER_ANGLE: if (out) *out = F32(desc->mConeInsideAngle); return out != nullptr;
      case AL_CONE_OUTER_ANGLE: if (out) *out = F32(desc->mConeOutsideAngle); return out != nullptr;
      case AL_LOOPING: if (out) *out = 1.0f; return out != nullptr;
      case AL_POSITION: if (out3) *out3 = *position; return out3 != nullptr;
      case AL_DIRECTION: if (out3) *out3 = *direction; return out3 != nullptr;
      default: return false;
      }
   }
}

void alxGetSourcef(AudioHandle handle, ALenum parameter, ALfloat* value)
{
   if (!value)
      return;
   Audio::Lock lock;
   const S32 index = findSlot(handle);
   if (index >= 0)
   {
      // Gain comes from the slot's own volume, so it does not include the channel factor applied
      // to the source.
      if (parameter == AL_GAIN)
         *value = Audio::linearToGain(gSlots[index].volume);
      else if (parameter == AL_GAIN_LINEAR)
         *value = gSlots[index].volume;
      else
         OpenAL::alGetSourcef(gSlots[index].source, parameter, value);
      return;
   }
   // With neither a slot nor a record, *value keeps whatever the caller passed in.
   readStored(handle, parameter, value, nullptr);
}

void alxGetSource3f(AudioHandle handle, ALenum parameter, ALfloat* x, ALfloat* y, ALfloat* z)
{
   if (!x || !y || !z)
      return;
   Audio::Lock lock;
   const S32 index = findSlot(handle);
   if (index >= 0)
   {
      // The buffer starts from the caller's values, which are written back after the query.
      F32 v[3] = {*x, *y, *z};
      OpenAL::alGetSourcefv(gSlots[index].source, parameter, v);
      *x = v[0];
      *y = v[1];
      *z = v[2];
      return;
   }
   Point3F v;
   if (readStored(handle, parameter, nullptr, &v))
   {
      *x = v.x;
      *y = v.y;
      *z = v.z;
   }
}

void alxGetSourcei(AudioHandle handle, ALenum parameter, ALint* value)
{
   if (!value)
      return;
   Audio::Lock lock;
   const S32 index = findSlot(handle);
   if (index >= 0)
   {
      if (parameter == AL_GAIN)
         *value = ALint(Audio::linearToGain(gSlots[index].volume));
      else if (parameter == AL_GAIN_LINEAR)
         *value = ALint(gSlots[index].volume);
      else
         OpenAL::alGetSourcei(gSlots[index].source, parameter, value);
      return;
   }
   F32 v = 0.0f;
   // Stored values become integers by truncation.
   if (readStored(handle, parameter, &v, nullptr))
      *value = ALint(v);
}

void alxListenerf(ALenum parameter, ALfloat value)
{
   Audio::Lock lock;
   // A linear listener gain goes through the same table as source gains.
   if (parameter == AL_GAIN_LINEAR)
      OpenAL::alListenerf(AL_GAIN, Audio::linearToGain(value));
   else
      OpenAL::alListenerf(parameter, value);
}

void alxGetListenerf(ALenum parameter, ALfloat* value)
{
   if (!value)
      return;
   Audio::Lock lock;
   if (parameter == AL_GAIN_LINEAR)
   {
      F32 gain = 0.0f;
      OpenAL::alGetListenerf(AL_GAIN, &gain);
      *value = Audio::gainToLinear(gain);
   }
   else
      OpenAL::alGetListenerf(parameter, value);
}

F32 alxGetListenerf(S32 parameter)
{
   F32 value = 0.0f;
   alxGetListenerf(ALenum(parameter), &value);
   return value;
}

void alxListenerMatrixF(const MatrixF* transform)
{
   if (!transform)
      return;
   Audio::Lock lock;
   Point3F position, up, at;
   transform->getColumn(3, &position);
   transform->getColumn(1, &up);
   transform->getColumn(2, &at);
   // OpenAL orientation is the "at" vector followed by "up"; "at" is column 2 negated.
   const F32 orientation[6] = {-at.x, -at.y, -at.z, up.x, up.y, up.z};
   OpenAL::alListenerfv(AL_POSITION, &position.x);
   OpenAL::alListenerfv(AL_ORIENTATION, orientation);
}

F32 alxGetChannelVolume(S32 channel)
{
   Audio::Lock lock;
   return channelVolume(channel);
}

void alxSetChannelVolume(S32 channel, F32 volume)
{
   if (channel < 0 || channel >= Audio::NumChannels)
      return;
   Audio::Lock lock;
   gChannelVolume[channel] = volume;
   // Only sources that are playing now get the new gain; others get it from applyDescription when
   // restarted or from alxUpdate's range pass.
   for (Slot& slot : gSlots)
      if (slot.handle && slot.channel == channel && sourceState(slot.source) == AL_PLAYING)
         OpenAL::alSourcef(slot.source, AL_GAIN, Audio::linearToGain(clampUnit(slot.volume * volume)));
}

void alxUpdate()
{
   // Order of the pass: range gains, reclaiming stopped sources, rescoring, restarting looping
   // sounds, feeding streams, then restarting streams.
   Audio::Lock lock;
   if (!gContext)
      return;

   // Sounds beyond their range are silent.
   Point3F listener = listenerPosition();
   for (Slot& slot : gSlots)
   {
      if (!slot.handle)
         continue;
      ALint relative = AL_FALSE;
      OpenAL::alGetSourcei(slot.source, AL_SOURCE_RELATIVE, &relative);
      if (relative)
         continue;
      Point3F p(0.0f, 0.0f, 0.0f);
      F32 maximum = 0.0f;
      OpenAL::alGetSourcefv(slot.source, AL_POSITION, &p.x);
      OpenAL::alGetSourcef(slot.source, AL_MAX_DISTANCE, &maximum);
      // A positional source beyond its maximum distance is muted; otherwise it gets the unfaded
      // channel × volume gain, and OpenAL's own distance model does the rest.
      const F32 gain = distance(listener, p) > maximum
                          ? Audio::linearToGain(0.0f)
                          : Audio::linearToGain(channelVolume(slot.channel) * slot.volume);
      OpenAL::alSourcef(slot.source, AL_GAIN, gain);
   }

   // Take back the sources of stopped sounds; looping ones are culled.
   for (Slot& slot : gSlots)
   {
      // Every other slot whose source is not playing is freed below, including a sound created but
      // never played. Only a looping sound that was playing is queued for restart.
      if (!slot.handle || (slot.handle & Audio::HandleUnplayedStream))
         continue;
      if (sourceState(slot.source) == AL_PLAYING)
         continue;
      LoopingRecord* record = findLooping(slot.handle);
      if (record && !(slot.handle & Audio::HandleNotPlaying) &&
          !(record->handle & Audio::HandleNotPlaying))
      {
         record->handle |= Audio::HandleNotPlaying;
         record->cullTime = now();
         gCulledLoopingList.push_back(record);
      }
      else if (AudioStreamSource* stream = findStream(slot.handle))
      {
         // The source goes to the next sound: the stream lets go of it now,
         // while it still owns it, so a feeder that queues later (a video)
         // finds no buffers instead of playing into another sound.
         if (!record && !(stream->mHandle & Audio::HandleNotPlaying))
         {
            stream->freeStream();
            stream->mHandle |= Audio::HandleNotPlaying;
         }
      }
      slot.clear();
   }

   updateSlotScores();
   updateCulledScores();
   restartCulledLooping();

   // Only streams marked playing get their buffers refilled.
   for (AudioStreamSource* stream : gStreamList)
      if (!(stream->mHandle & Audio::HandleNotPlaying))
         stream->updateBuffers();

   if (gCulledStreamList.empty())
      return;
   const U32 time = now();
   Vector<AudioStreamSource*> candidates;
   // Streams use the same restart rules as looping records: above MinRestartScore, past the delay
   // and loudest first.
   for (AudioStreamSource* stream : gCulledStreamList)
      if (stream->mScore > MinRestartScore && time - stream->mCullTime >= CullRestartDelayMs)
         candidates.push_back(stream);
   std::stable_sort(candidates.begin(), candidates.end(),
                    [](const AudioStreamSource* a, const AudioStreamSource* b) { return a->mScore > b->mScore; });
   for (AudioStreamSource* stream : candidates)
   {
      S32 index = freeSlot();
      // A louder culled stream takes the quietest source and restarts on it.
      if (index < 0)
         index = cullQuietestSlot(stream->mScore);
      if (index < 0)
         break;
      removeFrom(gCulledStreamList, stream);
      Slot& slot = gSlots[index];
      // The stream moves to the new source, and its settings are applied before the slot takes its
      // handle and it is played.
      stream->mSource = slot.source;
      applyStreamSettings(stream);
      slot.handle = stream->mHandle;
      slot.score = stream->mScore;
      slot.volume = stream->mDescription.mVolume;
      slot.channel = stream->mDescription.mType;
      slot.environment = stream->mEnvironment;
      OpenAL::alGetError();
      playLocked(stream->mHandle);
   }
}

F32 alxGetStreamPosition(AudioHandle handle)
{
   Audio::Lock lock;
   AudioStreamSource* stream = findStream(handle);
   // Returns -1 when the handle names no stream.
   return stream ? stream->GetElapsedTime() : -1.0f;
}

F32 alxGetStreamDuration(AudioHandle handle)
{
   Audio::Lock lock;
   AudioStreamSource* stream = findStream(handle);
   return stream ? stream->GetTotalTime() : -1.0f;
}
