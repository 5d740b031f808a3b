/*
 * Creates and services streamed sound sources. create picks a kind from the name. For a file,
 * initStream opens it through the resource manager, generates a fixed set of OpenAL buffers, fills
 * them in chunks of at most ChunkBytes and queues them on mSource. Each later updateBuffers call
 * unqueues the buffers that have played, refills and requeues them, and rewinds a looping stream
 * at its end. freeStream releases the stream, decoder and buffers according to their open flags,
 * so it also undoes a partly failed initStream. The mixed stream owns only buffers: the video
 * player takes one from GetAvailableBuffer, fills it and hands it back through QueueBuffer.
 */
#include "audio/audioStreamSource.h"

#include "audio/audioBuffer.h"
#include "audio/audioOgg.h"
#include "console/console.h"
#include "core/resManager.h"
#include "platform/platformString.h"

#include <cstring>

namespace
{
   const char* const MixedStreamName = "oggMixedStream";

   bool endsWithNoCase(const char* name, const char* ending)
   {
      const size_t n = std::strlen(name), e = std::strlen(ending);
      // A name shorter than the ending is false, so the comparison never starts before the name.
      return n >= e && dStricmp(name + n - e, ending) == 0;
   }

   Stream* openSoundStream(const char* filename)
   {
      // Null when there is no resource manager or isSafeFileName refuses the name; callers treat
      // null as a failed open.
      if (!gResourceManager || !ResourceManager::isSafeFileName(filename))
         return nullptr;
      return gResourceManager->openStream(filename);
   }

   // Scratch areas of one refill step; streams are serviced under the
   // layer's lock, one at a time.
   U8 gFirstFill[AudioStreamSource::ChunkBytes];
   U8 gRefill[AudioStreamSource::ChunkBytes];
}

AudioStreamSource::AudioStreamSource(const char* filename)
{
   // strncpy leaves no terminator when the name fills the field, so the last byte is set
   // explicitly; at most 255 characters are kept and null becomes "".
   std::strncpy(mFilename, filename ? filename : "", sizeof(mFilename) - 1);
   mFilename[sizeof(mFilename) - 1] = 0;
}

AudioStreamSource* AudioStreamSource::create(const char* filename)
{
   if (!filename)
      return nullptr;
   if (dStricmp(filename, MixedStreamName) == 0)
      return new OggMixedStreamSource();
   if (std::strlen(filename) < 4)
      return nullptr;
   if (endsWithNoCase(filename, ".wav"))
      return new WavStreamSource(filename);
   if (endsWithNoCase(filename, ".ogg"))
      return new VorbisStreamSource(filename);
   return nullptr;
}

// ---------------------------------------------------------------------------

struct VorbisStreamSource::Decoder
{
   OggVorbis_File file;
};

VorbisStreamSource::VorbisStreamSource(const char* filename) : AudioStreamSource(filename)
{
}

VorbisStreamSource::~VorbisStreamSource()
{
   // Any flag means something is still held; freeStream releases by flag, and the Decoder struct
   // itself is deleted only here.
   if (mStreamOpen || mReady || mDecoderOpen || mBuffersOpen)
      freeStream();
   delete mDecoder;
}

U32 VorbisStreamSource::decodeChunk(U8* buffer)
{
   U32 filled = 0;
   int section = 0;
   while (filled < ChunkBytes)
   {
      // Asks ov_read for at most 4,096 bytes at a time, as little-endian, signed 16-bit samples.
      // For example, with 10,000 bytes left the pieces are 4,096, 4,096 and 1,808.
      const int want = int(ChunkBytes - filled < 4096 ? ChunkBytes - filled : 4096);
      const long got = ov_read(&mDecoder->file, reinterpret_cast<char*>(buffer + filled), want, 0, 2, 1, &section);
      // A hole in the data is skipped and decoding goes on; end of data (0) or another error ends
      // the chunk early.
      if (got == OV_HOLE)
         continue;
      if (got <= 0)
         break;
      filled += U32(got);
   }
   return filled;
}

void VorbisStreamSource::rewind()
{
   // Back to the first sample with the byte count reset, so the next refill continues from the
   // start.
   ov_pcm_seek(&mDecoder->file, 0);
   mRemaining = mTotalBytes;
   mEndOfData = false;
}

bool VorbisStreamSource::initStream()
{
   if (mStreamOpen || mDecoderOpen || mBuffersOpen)
      freeStream();
   mEndOfData = false;
   mReady = false;
   mFilledCount = 0;
   // Detaches any earlier buffers from the source before new ones are queued.
   OpenAL::alSourceStop(mSource);
   OpenAL::alSourcei(mSource, AL_BUFFER, 0);

   mStream = openSoundStream(mFilename);
   if (!mStream)
      return false;
   mStreamOpen = true;
   if (!mDecoder)
      mDecoder = new Decoder;
   // On failure mStreamOpen stays set, so freeStream later closes the stream; mDecoderOpen stays
   // false, so ov_clear is never called on a file that did not open.
   if (ov_open_callbacks(mStream, &mDecoder->file, nullptr, 0, AudioOgg::callbacks()) < 0)
      return false;
   mDecoderOpen = true;

   const vorbis_info* vi = ov_info(&mDecoder->file, -1);
   const ogg_int64_t samples = ov_pcm_total(&mDecoder->file, -1);
   // Mono and stereo only; sizes in 64 bits.
   if (!vi || vi->rate <= 0 || (vi->channels != 1 && vi->channels != 2) || samples < 0)
      return false;
   mFormat = vi->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
   mRate = U32(vi->rate);
   // Two bytes per sample per channel: 44,100 stereo samples give 176,400 bytes, a little over
   // five chunks.
   mTotalBytes = U64(samples) * (vi->channels == 1 ? 2u : 4u);
   mRemaining = mTotalBytes;

   // Clears any stale error so the check below reports only this generation.
   OpenAL::alGetError();
   OpenAL::alGenBuffers(NumBuffers, mBuffers);
   if (OpenAL::alGetError() != AL_NO_ERROR)
      return false;
   mBuffersOpen = true;

   for (U32 i = 0; i < NumBuffers; i++)
   {
      // Once the remainder fits in one chunk, this fill is the last.
      if (mRemaining <= ChunkBytes)
         mEndOfData = true;
      const U32 bytes = decodeChunk(gFirstFill);
      if (bytes == 0)
      {
         mEndOfData = true;
         break;
      }
      // Saturates at 0 in case the decoder yields more bytes than the total predicted.
      mRemaining = bytes < mRemaining ? mRemaining - bytes : 0;
      OpenAL::alBufferData(mBuffers[i], mFormat, gFirstFill, ALsizei(bytes), ALsizei(mRate));
      if (OpenAL::alGetError() != AL_NO_ERROR)
         return false;
      mFillSizes[i] = bytes;
      mFilledCount = i + 1;
      if (mEndOfData)
         break;
   }
   // Unfilled names are queued too, as empty buffers of the stream's
   // format (a queue must not mix formats).
   for (U32 i = mFilledCount; i < NumBuffers; i++)
      OpenAL::alBufferData(mBuffers[i], mFormat, gFirstFill, 0, ALsizei(mRate));
   OpenAL::alSourceQueueBuffers(mSource, NumBuffers, mBuffers);
   if (OpenAL::alGetError() != AL_NO_ERROR)
      return false;
   OpenAL::alSourcei(mSource, AL_LOOPING, AL_FALSE);
   mReady = true;
   return true;
}

bool VorbisStreamSource::updateBuffers()
{
   if (!mReady)
      return false;
   // A looping stream that ran out rewinds before refilling, so playback goes on from the start.
   if (mEndOfData && mDescription.mIsLooping)
      rewind();
   OpenAL::alGetError();
   ALint state = 0;
   OpenAL::alGetSourcei(mSource, AL_SOURCE_STATE, &state);
   // A stopped source is restarted with whatever it still has queued; its processed buffers are
   // refilled on a later call.
   if (state == AL_STOPPED)
   {
      OpenAL::alSourcePlay(mSource);
      return true;
   }
   ALint processed = 0;
   OpenAL::alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
   // After end of data each unqueued buffer is left off the queue, so the queue drains until the
   // source stops.
   for (ALint i = 0; i < processed && i < NumBuffers; i++)
   {
      ALuint buffer = 0;
      OpenAL::alSourceUnqueueBuffers(mSource, 1, &buffer);
      if (OpenAL::alGetError() != AL_NO_ERROR)
         return false;
      if (mEndOfData)
         continue;
      if (mRemaining <= ChunkBytes)
         mEndOfData = true;
      const U32 bytes = decodeChunk(gRefill);
      if (bytes > 0)
      {
         mRemaining = bytes < mRemaining ? mRemaining - bytes : 0;
         OpenAL::alBufferData(buffer, mFormat, gRefill, ALsizei(bytes), ALsizei(mRate));
         OpenAL::alSourceQueueBuffers(mSource, 1, &buffer);
         if (OpenAL::alGetError() != AL_NO_ERROR)
            return false;
      }
      else
         mEndOfData = true;
      if (mEndOfData && mDescription.mIsLooping)
         rewind();
   }
   return true;
}

void VorbisStreamSource::freeStream()
{
   mReady = false;
   if (mStreamOpen)
   {
      mStreamOpen = false;
      // ov_clear runs before the stream is closed because the decoder was opened on mStream.
      if (mDecoderOpen)
      {
         ov_clear(&mDecoder->file);
         mDecoderOpen = false;
      }
      gResourceManager->closeStream(mStream);
      mStream = nullptr;
   }
   if (mBuffersOpen)
   {
      OpenAL::alSourceStop(mSource);
      OpenAL::alSourcei(mSource, AL_BUFFER, 0);
      // A zero first name means generation never succeeded, so nothing is deleted.
      if (mBuffers[0])
         OpenAL::alDeleteBuffers(NumBuffers, mBuffers);
      std::memset(mBuffers, 0, sizeof(mBuffers));
      mBuffersOpen = false;
   }
}

F32 VorbisStreamSource::GetElapsedTime()
{
   return mDecoderOpen ? F32(ov_time_tell(&mDecoder->file)) : 0.0f;
}

F32 VorbisStreamSource::GetTotalTime()
{
   return mDecoderOpen ? F32(ov_time_total(&mDecoder->file, -1)) : 0.0f;
}

// ---------------------------------------------------------------------------

WavStreamSource::WavStreamSource(const char* filename) : AudioStreamSource(filename)
{
}

WavStreamSource::~WavStreamSource()
{
   if (mStreamOpen || mBuffersOpen)
      freeStream();
}

U32 WavStreamSource::readChunk(U8* buffer)
{
   // For example, 70,000 data bytes are read as 32,768, 32,768 and 4,464, with mEndOfData set by
   // the last read.
   const U32 bytes = mRemaining < U32(ChunkBytes) ? mRemaining : U32(ChunkBytes);
   // A short read returns 0 and leaves mRemaining unchanged.
   if (bytes == 0 || !mStream->read(bytes, buffer))
      return 0;
   mRemaining -= bytes;
   if (mRemaining == 0)
      mEndOfData = true;
   return bytes;
}

void WavStreamSource::rewind()
{
   // Returns to the first sample byte that parseWAV recorded, skipping the header.
   mStream->setPosition(mDataStart);
   mRemaining = mTotalBytes;
   mEndOfData = false;
}

bool WavStreamSource::initStream()
{
   if (mStreamOpen || mBuffersOpen)
      freeStream();
   mEndOfData = false;
   mReady = false;
   mQueuedCount = 0;
   OpenAL::alSourceStop(mSource);
   OpenAL::alSourcei(mSource, AL_BUFFER, 0);

   mStream = openSoundStream(mFilename);
   if (!mStream)
      return false;
   mStreamOpen = true;
   // The same chunk walk as the buffer reader: no fixed header is trusted.
   AudioBuffer::WAVInfo info;
   if (!AudioBuffer::parseWAV(*mStream, info) || info.dataSize == 0)
      return false;
   mFormat = info.format;
   mRate = info.frequency;
   mTotalBytes = mRemaining = info.dataSize;
   mDataStart = info.dataStart;

   OpenAL::alGetError();
   OpenAL::alGenBuffers(NumBuffers, mBuffers);
   if (OpenAL::alGetError() != AL_NO_ERROR)
      return false;
   mBuffersOpen = true;

   U8 chunk[ChunkBytes];
   for (U32 i = 0; i < NumBuffers && !mEndOfData; i++)
   {
      const U32 bytes = readChunk(chunk);
      if (bytes == 0)
         break;
      OpenAL::alBufferData(mBuffers[i], mFormat, chunk, ALsizei(bytes), ALsizei(mRate));
      if (OpenAL::alGetError() != AL_NO_ERROR)
         return false;
      mQueuedCount = i + 1;
   }
   // Only the filled buffers are queued, and mQueuedCount counts them; a file that gives no data
   // fails here.
   if (mQueuedCount == 0)
      return false;
   OpenAL::alSourceQueueBuffers(mSource, ALsizei(mQueuedCount), mBuffers);
   if (OpenAL::alGetError() != AL_NO_ERROR)
      return false;
   OpenAL::alSourcei(mSource, AL_LOOPING, AL_FALSE);
   mReady = true;
   return true;
}

bool WavStreamSource::updateBuffers()
{
   if (!mReady)
      return false;
   if (mEndOfData && mDescription.mIsLooping)
      rewind();
   OpenAL::alGetError();
   ALint processed = 0;
   OpenAL::alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
   if (processed < 1)
      return true;
   U8 chunk[ChunkBytes];
   for (ALint i = 0; i < processed && i < NumBuffers; i++)
   {
      ALuint buffer = 0;
      OpenAL::alSourceUnqueueBuffers(mSource, 1, &buffer);
      if (OpenAL::alGetError() != AL_NO_ERROR)
         return false;
      if (!mEndOfData)
      {
         const U32 bytes = readChunk(chunk);
         // On a failed read the unqueued buffer is not requeued and the call fails.
         if (bytes == 0)
            return false;
         OpenAL::alBufferData(buffer, mFormat, chunk, ALsizei(bytes), ALsizei(mRate));
         OpenAL::alSourceQueueBuffers(mSource, 1, &buffer);
         if (OpenAL::alGetError() != AL_NO_ERROR)
            return false;
         if (mEndOfData && mDescription.mIsLooping)
            rewind();
      }
      else
      {
         // After end of data each processed buffer lowers mQueuedCount; false means the last
         // queued buffer has played.
         if (mQueuedCount > 0)
            mQueuedCount--;
         if (mQueuedCount == 0)
            return false;
      }
   }
   return true;
}

void WavStreamSource::freeStream()
{
   mReady = false;
   if (mStreamOpen)
   {
      mStreamOpen = false;
      gResourceManager->closeStream(mStream);
      mStream = nullptr;
   }
   if (mBuffersOpen)
   {
      OpenAL::alSourceStop(mSource);
      OpenAL::alSourcei(mSource, AL_BUFFER, 0);
      if (mBuffers[0])
         OpenAL::alDeleteBuffers(NumBuffers, mBuffers);
      std::memset(mBuffers, 0, sizeof(mBuffers));
      mBuffersOpen = false;
   }
}

F32 WavStreamSource::GetElapsedTime()
{
   Con::warnf("GetElapsedTime not implemented in WaveStreams yet");
   return -1.0f;
}

F32 WavStreamSource::GetTotalTime()
{
   Con::warnf("GetTotalTime not implemented in WaveStreams yet");
   return -1.0f;
}

// ---------------------------------------------------------------------------

OggMixedStreamSource::OggMixedStreamSource() : AudioStreamSource(MixedStreamName)
{
}

OggMixedStreamSource::~OggMixedStreamSource()
{
   if (mInitialised)
      freeStream();
}

bool OggMixedStreamSource::initStream()
{
   // Holds the layer's lock because the video player's thread uses these buffers through
   // GetAvailableBuffer and QueueBuffer.
   Audio::Lock lock;
   if (mBuffersExist)
      freeStream();
   OpenAL::alSourceStop(mSource);
   OpenAL::alSourcei(mSource, AL_BUFFER, 0);
   OpenAL::alGetError();
   OpenAL::alGenBuffers(NumBuffers, mBuffers);
   if (OpenAL::alGetError() != AL_NO_ERROR)
      return false;
   mBuffersExist = true;
   // Nothing is queued here; buffers reach the source only through QueueBuffer.
   OpenAL::alSourcei(mSource, AL_LOOPING, AL_FALSE);
   mInitialised = true;
   return true;
}

bool OggMixedStreamSource::updateBuffers()
{
   // Nothing to refill here, since the video player queues filled buffers itself.
   return true;
}

void OggMixedStreamSource::freeStream()
{
   Audio::Lock lock;
   if (!mBuffersExist)
      return;
   OpenAL::alSourceStop(mSource);
   OpenAL::alSourcei(mSource, AL_BUFFER, 0);
   OpenAL::alDeleteBuffers(NumBuffers, mBuffers);
   OpenAL::alGetError();
   std::memset(mBuffers, 0, sizeof(mBuffers));
   // Clearing mUsed lets the next initStream hand out every new buffer once more.
   std::memset(mUsed, 0, sizeof(mUsed));
   mBuffersExist = false;
}

ALuint OggMixedStreamSource::GetAvailableBuffer()
{
   Audio::Lock lock;
   if (!mBuffersExist)
      return 0;
   // Each generated buffer is handed out once, in order. After all 128 are in use, one processed
   // buffer is unqueued from the source for reuse, or 0 is returned when none has finished
   // playing.
   for (U32 i = 0; i < NumBuffers; i++)
      if (!mUsed[i])
      {
         mUsed[i] = true;
         return mBuffers[i];
      }
   OpenAL::alGetError();
   ALint processed = 0;
   OpenAL::alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
   if (processed <= 0)
      return 0;
   ALuint buffer = 0;
   OpenAL::alSourceUnqueueBuffers(mSource, 1, &buffer);
   return OpenAL::alGetError() == AL_NO_ERROR ? buffer : 0;
}

bool OggMixedStreamSource::QueueBuffer(ALuint buffer)
{
   Audio::Lock lock;
   if (!mBuffersExist)
      return false;
   OpenAL::alGetError();
   // The result tells whether OpenAL accepted the buffer onto this source's queue.
   OpenAL::alSourceQueueBuffers(mSource, 1, &buffer);
   return OpenAL::alGetError() == AL_NO_ERROR;
}
