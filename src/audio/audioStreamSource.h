#ifndef AUDIO_AUDIOSTREAMSOURCE_H
#define AUDIO_AUDIOSTREAMSOURCE_H

// Streamed sounds play through a queue of small OpenAL buffers refilled
// while they play. The sound layer owns them; the video player fills the
// mixed stream's buffers itself.

#include "audio/audio.h"
#include "audio/audioDataBlock.h"

class Stream;

class AudioStreamSource
{
public:
   enum
   {
      ChunkBytes = 32768, // one refill step moves at most this much
   };

   AudioStreamSource(const char* filename);
   virtual ~AudioStreamSource() {}
   AudioStreamSource(const AudioStreamSource&) = delete;
   AudioStreamSource& operator=(const AudioStreamSource&) = delete;

   virtual bool initStream() = 0;
   virtual bool updateBuffers() = 0;
   virtual void freeStream() = 0;
   // Seconds; -1 when the kind cannot tell.
   virtual F32 GetElapsedTime() = 0;
   virtual F32 GetTotalTime() = 0;

   // "oggMixedStream", or a name ending in .wav or .ogg (any case); null
   // for anything else.
   static AudioStreamSource* create(const char* filename);

   AudioHandle mHandle = 0;
   ALuint mSource = 0;
   Audio::Description mDescription;
   SimObjectPtr<AudioSampleEnvironment> mEnvironment;
   Point3F mPosition = Point3F(0.0f, 0.0f, 0.0f);
   Point3F mDirection = Point3F(0.0f, 1.0f, 0.0f);
   F32 mPitch = 1.0f;
   F32 mScore = 0.0f;
   U32 mCullTime = 0;
   char mFilename[256];
};

class VorbisStreamSource : public AudioStreamSource
{
public:
   enum
   {
      NumBuffers = 16
   };
   VorbisStreamSource(const char* filename);
   ~VorbisStreamSource() override;
   bool initStream() override;
   bool updateBuffers() override;
   void freeStream() override;
   F32 GetElapsedTime() override;
   F32 GetTotalTime() override;

   // Test views.
   U32 getFilledCount() const { return mFilledCount; }
   const U32* getFillSizes() const { return mFillSizes; }
   bool isEndOfData() const { return mEndOfData; }

private:
   struct Decoder;
   // Decodes up to ChunkBytes into buffer; bytes decoded.
   U32 decodeChunk(U8* buffer);
   void rewind();

   ALuint mBuffers[NumBuffers] = {};
   Stream* mStream = nullptr;
   Decoder* mDecoder = nullptr;
   ALenum mFormat = AL_FORMAT_MONO16;
   U32 mRate = 0;
   U64 mTotalBytes = 0;
   U64 mRemaining = 0;
   bool mEndOfData = false;
   bool mStreamOpen = false;
   bool mBuffersOpen = false;
   bool mDecoderOpen = false;
   bool mReady = false;
   U32 mFilledCount = 0;
   U32 mFillSizes[NumBuffers] = {};
};

class WavStreamSource : public AudioStreamSource
{
public:
   enum
   {
      NumBuffers = 16
   };
   WavStreamSource(const char* filename);
   ~WavStreamSource() override;
   bool initStream() override;
   bool updateBuffers() override;
   void freeStream() override;
   F32 GetElapsedTime() override;
   F32 GetTotalTime() override;

   U32 getQueuedCount() const { return mQueuedCount; }
   bool isEndOfData() const { return mEndOfData; }

private:
   // Reads the next chunk into buffer; bytes read, 0 on a short read.
   U32 readChunk(U8* buffer);
   void rewind();

   ALuint mBuffers[NumBuffers] = {};
   Stream* mStream = nullptr;
   ALenum mFormat = AL_FORMAT_MONO16;
   U32 mRate = 0;
   U32 mTotalBytes = 0;
   U32 mRemaining = 0;
   U32 mDataStart = 0;
   bool mEndOfData = false;
   bool mStreamOpen = false;
   bool mBuffersOpen = false;
   bool mReady = false;
   U32 mQueuedCount = 0;
};

class OggMixedStreamSource : public AudioStreamSource
{
public:
   enum
   {
      NumBuffers = 128
   };
   OggMixedStreamSource();
   ~OggMixedStreamSource() override;
   bool initStream() override;
   bool updateBuffers() override;
   void freeStream() override;
   F32 GetElapsedTime() override { return 0.0f; }
   F32 GetTotalTime() override { return 0.0f; }

   // For the video player's decoder thread; both take the layer's lock.
   // A buffer to fill, or 0.
   ALuint GetAvailableBuffer();
   bool QueueBuffer(ALuint buffer);

private:
   ALuint mBuffers[NumBuffers] = {};
   bool mUsed[NumBuffers] = {};
   bool mBuffersExist = false;
   bool mInitialised = false;
};

#endif
