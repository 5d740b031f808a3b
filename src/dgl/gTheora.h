#ifndef DGL_GTHEORA_H
#define DGL_GTHEORA_H

// Video textures: an Ogg file with a Theora video stream and an optional
// Vorbis sound stream, decoded on a thread of its own into an RGB bitmap
// kept as an updatable texture. The sound goes to the sound layer's mixed
// stream and, when there is any, is the clock the frames follow.

#include "core/dataChunker.h"
#include "dgl/gTexManager.h"
#include "platform/types.h"

#include <atomic>

class GBitmap;
class Stream;
class Thread;
class OggMixedStreamSource;

// Turns "the source now plays buffer N" into elapsed seconds: every buffer
// fed to the source is posted with its length, newest first. Thread-safe.
class MagicalTamsel
{
public:
   MagicalTamsel();
   ~MagicalTamsel();
   MagicalTamsel(const MagicalTamsel&) = delete;
   MagicalTamsel& operator=(const MagicalTamsel&) = delete;

   void postBuffer(U32 bufferId, F64 duration);
   // Seconds of the oldest node with that id and every node older than it
   // (all removed); 0 when the id is the last one asked for or not queued.
   F64 advancetime(U32 bufferId);
   void reset();

   U32 getQueuedCount();

private:
   struct Node
   {
      U32 bufferId;
      F64 duration; // seconds
      Node* next;
   };

   void releaseAll();

   DataChunker mAllocator;
   U32 mNodeCount;
   U32 mNodeSize;
   Node* mList; // newest first
   Node* mFreeList;
   S64 mLastBuffer; // -1 after reset
   void* mMutex;
};

class TheoraTexture
{
public:
   // One decoded picture: three 8-bit planes; strides may be negative.
   struct Planes
   {
      const U8* y;
      const U8* u;
      const U8* v;
      S32 yWidth, yHeight, yStride;
      S32 uvWidth, uvHeight, uvStride;
   };

   TheoraTexture();
   ~TheoraTexture();
   TheoraTexture(const TheoraTexture&) = delete;
   TheoraTexture& operator=(const TheoraTexture&) = delete;

   // Closes what is open, opens the file through the resource manager,
   // reads the headers, makes the texture and starts playing.
   bool setFile(const char* path);
   // Ends playback; waits for the decoder thread.
   void stop();
   void close();
   // Main thread: uploads the newest decoded frame, if any arrived since
   // the last call.
   void refresh();

   bool isReady() const { return mReady; }
   bool isPlaying() const { return mPlaying; }
   bool hasAudio() const { return mHasAudio; }
   const TextureRef& getTexture() const { return mFrameTexture; }
   // The picture sits at the bitmap's top-left corner.
   U32 getPictureWidth() const { return mPictureWidth; }
   U32 getPictureHeight() const { return mPictureHeight; }

   // Playback counters of the current file (kept after the end).
   U32 getFramesDecoded() const { return mFramesDecoded; }
   U32 getFramesShown() const { return mFramesShown; }
   U32 getAudioBuffersQueued() const { return mAudioBuffersQueued; }
   F64 getAudioSecondsQueued() const { return mAudioSecondsQueued; }
   // Furthest the sound clock got (seconds).
   F64 getAudioClockReached() const { return mAudioClockReached; }

   // ITU-R BT.601 video range to RGB through the fixed-point tables.
   static void yuvToRgb(U8 y, U8 u, U8 v, U8* rgb);
   // Writes the picture at (offsetX, offsetY) of the planes into the RGB
   // bitmap's top-left corner; false, with nothing written, when the planes
   // or the bitmap are too small.
   static bool convertPicture(const Planes& planes, U32 offsetX, U32 offsetY, U32 width, U32 height,
                              GBitmap& out);

private:
   struct Codec;
   class DecodeThread;
   friend class DecodeThread;

   bool parseHeaders();
   bool createAudioSource();
   void clearCodec();
   void resetTiming();

   // Decoder thread.
   void decodeLoop();
   bool readBytes();
   bool readData();
   void queuePage();
   bool feedAudio();
   bool nextVorbisPacket();
   bool chooseFrame(F64& frameTime);
   F64 currentTime();
   U32 playingBuffer(U32 source);
   void showFrame();
   void drainAudio();
   OggMixedStreamSource* findAudioStream();

   Thread* mThread;
   Codec* mCodec;
   Stream* mStream;
   bool mReady;
   std::atomic<bool> mPlaying;
   bool mHasAudio;
   bool mVorbisOpen;

   OggMixedStreamSource* mAudioStream; // looked up again under the sound layer's lock
   U32 mAudioHandle;

   // Ids of the buffers queued on the source, oldest first, as a ring of
   // the mixed stream's buffer count: the source's queue is always the
   // newest of them.
   enum
   {
      QueueRing = 128
   };
   U32 mQueuedIds[QueueRing];
   U32 mQueuedTotal;

   F64 mAudioTime;     // seconds
   U32 mStartTick;     // milliseconds
   F64 mLastFrameTime; // seconds of the clock when the last frame was shown
   MagicalTamsel* mTamsel;

   TextureRef mFrameTexture;
   U32 mPictureWidth, mPictureHeight;
   U32 mPictureX, mPictureY;

   // The decoder converts into the back bitmap, then swaps it with the
   // pending one under the frame lock; refresh copies the pending one into
   // the texture's own bitmap under the same lock.
   GBitmap* mBackBitmap;
   GBitmap* mPendingBitmap;
   bool mFramePending;
   void* mFrameMutex;

   std::atomic<U32> mFramesDecoded;
   std::atomic<U32> mFramesShown;
   std::atomic<U32> mAudioBuffersQueued;
   std::atomic<F64> mAudioSecondsQueued;
   std::atomic<F64> mAudioClockReached;
};

#endif
