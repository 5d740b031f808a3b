/*
 * Plays an Ogg file's Theora video into a texture and its Vorbis sound through the sound layer,
 * with decoding on a separate thread. setFile opens the stream, parses and checks the headers,
 * starts the decoders and the sound source, makes the front texture with a back and a pending
 * bitmap, and then starts DecodeThread, which runs decodeLoop. The loop fills free sound buffers,
 * decodes frames until one is due on the clock, converts it into the back bitmap and swaps that
 * with the pending one under mFrameMutex. refresh copies the pending frame into the front bitmap
 * and re-uploads it through the texture manager, which the header restricts to the main thread.
 * The clock is the sound's position, taken from MagicalTamsel's record of queued buffer lengths,
 * or wall time when there is no sound.
 */
#include "dgl/gTheora.h"

#include "audio/audio.h"
#include "audio/audioStreamSource.h"
#include "console/console.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "dgl/gBitmap.h"
#include "platform/platformMutex.h"
#include "platform/platformThread.h"
#include "platform/platformTime.h"

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include <cstring>
#include <utility>

namespace
{
// Block size given to MagicalTamsel's node allocator.
const S32 TamselBlockSize = 16376;
const U32 ReadSize = 4096;         // bytes per read into the Ogg sync buffer
// For stereo this is 4096 sample frames per buffer; for mono it is 8192.
const U32 ConversionValues = 8192; // 16-bit values per audio buffer, all channels
// 500 waits of 2 ms bound the wait for one frame to about one second.
const U32 FrameWaits = 500;        // 2 ms sleeps before a frame is shown anyway
const F64 LateFrameLimit = 1.0;    // seconds without a frame before a late one is shown
const U32 MaxVideoSide = 4096;     // pixels; larger videos are refused
// Seconds: the sound clock is a sum of buffer lengths and may fall a
// rounding error short of a frame time it has reached.
const F64 ClockSlack = 0.001;
// Source type name passed to alxCreateSource; createAudioSource expects the source it makes to be
// an OggMixedStreamSource.
const char* const MixedStreamName = "oggMixedStream";

// Scoped lock for a mutex handle. A null handle makes both construction and destruction do
// nothing.
class MutexLock
{
public:
   explicit MutexLock(void* mutex) : mMutex(mutex)
   {
      if (mMutex) Mutex::lock(mMutex, true);
   }
   ~MutexLock()
   {
      if (mMutex) Mutex::unlock(mMutex);
   }
   MutexLock(const MutexLock&) = delete;
   MutexLock& operator=(const MutexLock&) = delete;

private:
   void* mMutex;
};

// 8-bit fixed-point BT.601 video-range tables; the clamp table covers
// every sum the tables can make (-384..639).
struct ColourTables
{
   S32 luma[256];
   S32 crv[256];
   S32 cgv[256];
   S32 cgu[256];
   S32 cbu[256];
   // Indexed by sum + 384. The extreme sums are blue at 278 + 256 = 534 and at -19 - 258 = -277,
   // and green at -19 - 153 = -172, all within -384..639.
   U8 clamp[1024];

   ColourTables()
   {
      // Arithmetic shifts: negative terms round toward minus infinity.
      for (S32 i = 0; i < 256; i++)
      {
         // Worked values: i = 16 gives 0 and i = 235 gives (70030 - 4768) >> 8 = 254. Each chroma
         // table gives 0 at i = 128, for example (409*128 - 52224) >> 8 = 0.
         luma[i] = (298 * i - 4768) >> 8;
         crv[i] = (409 * i - 52224) >> 8;
         cgv[i] = (208 * i - 26496) >> 8;
         cgu[i] = (100 * i - 12672) >> 8;
         cbu[i] = (516 * i - 65920) >> 8;
      }
      for (S32 i = 0; i < 1024; i++)
      {
         const S32 v = i - 384;
         clamp[i] = U8(v < 0 ? 0 : v > 255 ? 255 : v);
      }
   }

   U8 clamped(S32 v) const { return clamp[v + 384]; }
};

// Built once, on the first call. setFile calls it before the decode thread starts, so the tables
// exist before any conversion runs.
const ColourTables& colourTables()
{
   static const ColourTables tables;
   return tables;
}
} // namespace

// ---------------------------------------------------------------------------

MagicalTamsel::MagicalTamsel()
    : mAllocator(TamselBlockSize), mNodeCount(0), mNodeSize(sizeof(Node)), mList(nullptr), mFreeList(nullptr),
      mLastBuffer(-1), mMutex(Mutex::create())
{
}

MagicalTamsel::~MagicalTamsel()
{
   if (mMutex) Mutex::destroy(mMutex);
}

// Callers hold mMutex. Queued and free nodes alike live in the allocator's blocks, so every node
// goes at once and none is freed on its own.
void MagicalTamsel::releaseAll()
{
   // Free-list nodes live in the allocator's blocks: both go together.
   mAllocator.freeBlocks();
   mList = nullptr;
   mFreeList = nullptr;
   mNodeCount = 0;
}

// Pushes at the head, so mList runs newest first. A node from the free list is reused before new
// memory is taken. feedAudio posts each buffer before queueing it, so the buffer is known here by
// the time it starts playing.
void MagicalTamsel::postBuffer(U32 bufferId, F64 duration)
{
   MutexLock lock(mMutex);
   Node* node = mFreeList;
   if (node)
      mFreeList = node->next;
   else
      node = static_cast<Node*>(mAllocator.alloc(S32(mNodeSize)));
   node->bufferId = bufferId;
   node->duration = duration;
   node->next = mList;
   mList = node;
   mNodeCount++;
}

// Gives the seconds to add to the audio clock now that bufferId is playing. This is the summed
// length of that buffer's oldest posting and of every posting older than it. The clock therefore
// stands at the end time of the buffer now playing.
F64 MagicalTamsel::advancetime(U32 bufferId)
{
   MutexLock lock(mMutex);
   // Repeated calls while the same buffer plays add nothing. mLastBuffer starts at -1, which no
   // U32 id can equal after the S64 cast, so the first id always counts.
   if (S64(bufferId) == mLastBuffer) return 0.0;
   mLastBuffer = bufferId;

   Node* match = nullptr;
   Node* beforeMatch = nullptr;
   // Buffer ids recur as buffers are reused. The scan keeps the last match, which is the oldest
   // posting because postBuffer pushes at the head.
   for (Node *node = mList, *previous = nullptr; node; previous = node, node = node->next)
      if (node->bufferId == bufferId)
      {
         match = node;
         beforeMatch = previous;
      }
   if (!match)
   {
      Con::warnf("MagicalTamsel::advancetime - no last occurrence for buffer %d found!", S32(bufferId));
      return 0.0;
   }

   // Example: posted A, B, C (list C, B, A) and B starts playing. The list is cut after C, and B +
   // A are summed and moved to the free list.
   if (beforeMatch)
      beforeMatch->next = nullptr;
   else
      mList = nullptr;
   F64 seconds = 0.0;
   for (Node* node = match; node;)
   {
      Node* next = node->next;
      seconds += node->duration;
      node->next = mFreeList;
      mFreeList = node;
      mNodeCount--;
      node = next;
   }
   // With nothing queued any more, the whole allocation is given back.
   if (!mList) releaseAll();
   return seconds;
}

// Drops every record and forgets the last buffer, so the next advancetime counts from scratch.
void MagicalTamsel::reset()
{
   MutexLock lock(mMutex);
   releaseAll();
   mLastBuffer = -1;
}

U32 MagicalTamsel::getQueuedCount()
{
   MutexLock lock(mMutex);
   return mNodeCount;
}

// ---------------------------------------------------------------------------

struct TheoraTexture::Codec
{
   // All Ogg, Theora and Vorbis library state for one file. It is reused across files through open
   // and clear.
   ogg_sync_state sync;
   ogg_page page;
   ogg_stream_state theoraStream;
   ogg_stream_state vorbisStream;
   theora_info theoraInfo;
   theora_comment theoraComment;
   theora_state theoraState;
   vorbis_info vorbisInfo;
   vorbis_comment vorbisComment;
   vorbis_dsp_state vorbisDsp;
   vorbis_block vorbisBlock;

   // What is initialised, so that clearing frees exactly that.
   bool syncOpen = false;
   bool infoOpen = false;
   bool theoraDecoderOpen = false;
   bool vorbisSynthesisOpen = false;
   bool vorbisBlockOpen = false;
   // Headers read: 0 means no stream of that kind.
   S32 theoraHeaders = 0;
   S32 vorbisHeaders = 0;

   // Interleaved 16-bit samples built by feedAudio and handed to alBufferData.
   S16 samples[ConversionValues];

   Codec() { std::memset(&page, 0, sizeof(page)); }

   // Must run before parseHeaders. setFile calls it for each file after close has cleared any
   // earlier state.
   void open()
   {
      ogg_sync_init(&sync);
      syncOpen = true;
      theora_info_init(&theoraInfo);
      theora_comment_init(&theoraComment);
      vorbis_info_init(&vorbisInfo);
      vorbis_comment_init(&vorbisComment);
      infoOpen = true;
      theoraHeaders = vorbisHeaders = 0;
   }

   // Leaves freshly initialised info and comment structures, so a later clear or header decode
   // always finds valid ones.
   void dropTheoraStream()
   {
      if (theoraHeaders) ogg_stream_clear(&theoraStream);
      theoraHeaders = 0;
      theora_comment_clear(&theoraComment);
      theora_info_clear(&theoraInfo);
      theora_info_init(&theoraInfo);
      theora_comment_init(&theoraComment);
   }

   // The block is cleared before the DSP state it was initialised from, and both go before the
   // stream state.
   void dropVorbisStream()
   {
      if (vorbisBlockOpen) vorbis_block_clear(&vorbisBlock);
      if (vorbisSynthesisOpen) vorbis_dsp_clear(&vorbisDsp);
      vorbisBlockOpen = vorbisSynthesisOpen = false;
      if (vorbisHeaders) ogg_stream_clear(&vorbisStream);
      vorbisHeaders = 0;
      vorbis_comment_clear(&vorbisComment);
      vorbis_info_clear(&vorbisInfo);
      vorbis_info_init(&vorbisInfo);
      vorbis_comment_init(&vorbisComment);
   }

   // The decoder goes before the Theora info it was started from. The drop methods re-initialise
   // info and comment structures, which the following lines clear for good.
   void clear()
   {
      if (infoOpen)
      {
         dropVorbisStream();
         if (theoraDecoderOpen) theora_clear(&theoraState);
         theoraDecoderOpen = false;
         dropTheoraStream();
         vorbis_comment_clear(&vorbisComment);
         vorbis_info_clear(&vorbisInfo);
         theora_comment_clear(&theoraComment);
         theora_info_clear(&theoraInfo);
         infoOpen = false;
      }
      if (syncOpen) ogg_sync_clear(&sync);
      syncOpen = false;
   }
};

// Runs the texture's decode loop; joins before the object goes, so the
// loop never meets a half-destroyed thread object.
class TheoraTexture::DecodeThread : public Thread
{
public:
   // Starts on construction. Deleting it joins, so stop returns only after decodeLoop has seen
   // mPlaying false and returned.
   explicit DecodeThread(TheoraTexture* owner) : Thread(nullptr, 0, false), mOwner(owner) { start(); }
   ~DecodeThread() override { join(); }
   void run(S32) override { mOwner->decodeLoop(); }

private:
   TheoraTexture* mOwner;
};

TheoraTexture::TheoraTexture()
    : mThread(nullptr), mCodec(nullptr), mStream(nullptr), mReady(false), mPlaying(false), mHasAudio(false),
      mVorbisOpen(false), mAudioStream(nullptr), mAudioHandle(0), mQueuedIds(), mQueuedTotal(0),
      mAudioTime(0.0), mStartTick(0), mLastFrameTime(0.0), mTamsel(new MagicalTamsel), mPictureWidth(0),
      mPictureHeight(0), mPictureX(0), mPictureY(0), mBackBitmap(nullptr), mPendingBitmap(nullptr),
      mFramePending(false), mFrameMutex(Mutex::create()), mFramesDecoded(0), mFramesShown(0),
      mAudioBuffersQueued(0), mAudioSecondsQueued(0.0), mAudioClockReached(0.0)
{
}

// close joins the thread first, because decodeLoop uses mTamsel and mCodec, which are deleted
// next.
TheoraTexture::~TheoraTexture()
{
   close();
   delete mTamsel;
   delete mCodec;
   if (mFrameMutex) Mutex::destroy(mFrameMutex);
}

// Wall-clock start and audio clock back to zero, with the buffer record emptied.
void TheoraTexture::resetTiming()
{
   mAudioTime = 0.0;
   mLastFrameTime = 0.0;
   mStartTick = Platform::getRealMilliseconds();
   mTamsel->reset();
}

// mPlaying is cleared before the join, or the join would wait on a loop that never ends.
void TheoraTexture::stop()
{
   mPlaying = false;
   delete mThread;
   mThread = nullptr;
}

// Stops the thread before anything it uses is freed. The front texture (mFrameTexture) is not
// released here.
void TheoraTexture::close()
{
   stop();
   if (mAudioHandle)
   {
      alxStop(mAudioHandle);
      mAudioHandle = 0;
   }
   // The stream object belongs to the sound layer: only the pointer is dropped.
   mAudioStream = nullptr;
   resetTiming();
   clearCodec();
   mHasAudio = false;
   mVorbisOpen = false;
   if (mStream)
   {
      // Streams from openStream go back to the resource manager; without one the stream is deleted
      // directly.
      if (gResourceManager)
         gResourceManager->closeStream(mStream);
      else
         delete mStream;
      mStream = nullptr;
   }
   // The texture keeps the last frame until the next file replaces it.
   {
      MutexLock lock(mFrameMutex);
      delete mBackBitmap;
      delete mPendingBitmap;
      mBackBitmap = mPendingBitmap = nullptr;
      mFramePending = false;
   }
   // With mReady false, the next setFile builds new bitmaps and a new frame texture.
   mReady = false;
}

void TheoraTexture::clearCodec()
{
   if (mCodec) mCodec->clear();
}

// Returns false, with everything closed, when the file is missing, the headers fail, the size is
// refused or no texture can be made. A sound stream that fails only drops the sound.
bool TheoraTexture::setFile(const char* path)
{
   if (mPlaying) stop();
   if (mReady || mStream || mThread) close();

   // A null path or no resource manager leaves mStream null, which the check below reports as not
   // found.
   mStream = path && gResourceManager ? gResourceManager->openStream(path) : nullptr;
   resetTiming();
   if (!mStream)
   {
      Con::errorf("TheoraTexture::setFile - Theora file '%s' not found.", path ? path : "");
      return false;
   }
   Con::printf("TheoraTexture - Loading file '%s'", path);

   // The Codec is kept across files; open re-initialises it.
   if (!mCodec) mCodec = new Codec;
   mCodec->open();
   if (!parseHeaders())
   {
      close();
      Con::errorf("TheoraTexture::setFile - Failed to parse Ogg headers");
      return false;
   }

   Codec& c = *mCodec;
   const theora_info& ti = c.theoraInfo;
   // Sizes come from the file: the picture must lie inside the coded frame.
   if (ti.width == 0 || ti.height == 0 || ti.width > MaxVideoSide || ti.height > MaxVideoSide ||
       ti.frame_width == 0 || ti.frame_height == 0 || ti.offset_x > ti.width || ti.offset_y > ti.height ||
       ti.frame_width > ti.width - ti.offset_x || ti.frame_height > ti.height - ti.offset_y)
   {
      Con::errorf("TheoraTexture::setFile - Unsupported video size %ux%u.", ti.width, ti.height);
      close();
      return false;
   }
   // The decoder starts only after the size checks, and theoraDecoderOpen records it for clear.
   if (theora_decode_init(&c.theoraState, &c.theoraInfo) != 0)
   {
      Con::errorf("TheoraTexture::setFile - Failed to start the Theora decoder.");
      close();
      return false;
   }
   c.theoraDecoderOpen = true;
   // A zero denominator prints 0 fps; the rate is used only in this message.
   const F64 fps = ti.fps_denominator ? F64(ti.fps_numerator) / F64(ti.fps_denominator) : 0.0;
   Con::printf("   Ogg logical stream %x is Theora %dx%d %.02f fps video", U32(c.theoraStream.serialno),
               S32(ti.width), S32(ti.height), fps);
   Con::printf("      - Frame content is %dx%d with offset (%d,%d).", S32(ti.frame_width),
               S32(ti.frame_height), S32(ti.offset_x), S32(ti.offset_y));
   mPictureWidth = ti.frame_width;
   mPictureHeight = ti.frame_height;
   mPictureX = ti.offset_x;
   mPictureY = ti.offset_y;

   // Audio needs the Vorbis headers found by parseHeaders, 1–2 channels, a positive rate and a
   // sound source. Otherwise the video plays alone on the wall clock.
   mHasAudio = c.vorbisHeaders > 0;
   if (mHasAudio)
   {
      // The sound layer takes 16-bit mono and stereo only.
      if (c.vorbisInfo.channels < 1 || c.vorbisInfo.channels > 2 || c.vorbisInfo.rate <= 0)
      {
         Con::warnf("TheoraTexture::setFile - Vorbis stream of %d channels at %ld Hz is not played.",
                    c.vorbisInfo.channels, c.vorbisInfo.rate);
         c.dropVorbisStream();
         mHasAudio = false;
      }
   }
   if (mHasAudio)
   {
      // The DSP state comes first, because the block is initialised from it.
      vorbis_synthesis_init(&c.vorbisDsp, &c.vorbisInfo);
      c.vorbisSynthesisOpen = true;
      vorbis_block_init(&c.vorbisDsp, &c.vorbisBlock);
      c.vorbisBlockOpen = true;
      mVorbisOpen = true;
      Con::printf("   Ogg logical stream %x is Vorbis %d channel %d Hz audio.", U32(c.vorbisStream.serialno),
                  c.vorbisInfo.channels, S32(c.vorbisInfo.rate));
      if (!createAudioSource())
      {
         c.dropVorbisStream();
         mVorbisOpen = false;
         mHasAudio = false;
      }
   }
   else
      c.dropVorbisStream();

   if (!mReady)
   {
      // After the checks above, frame_width <= width and frame_height <= height, so these are the
      // coded sizes.
      const U32 width = getMax<U32>(ti.frame_width, ti.width);
      const U32 height = getMax<U32>(ti.frame_height, ti.height);
      GBitmap* front = new GBitmap(width, height, false, GBitmap::RGB);
      std::memset(front->getWritableBits(), 0, front->getLevelSize(0));
      // Type 3, clamped, unnamed. On success the entry owns front; on failure front is freed here.
      mFrameTexture = TextureManager::registerKeptTexture(nullptr, front, true);
      if (!mFrameTexture)
      {
         delete front;
         Con::errorf("TheoraTexture::setFile - Could not make the frame texture.");
         close();
         return false;
      }
      {
         MutexLock lock(mFrameMutex);
         // The decode thread writes into mBackBitmap and swaps it with mPendingBitmap. refresh
         // copies mPendingBitmap into the front bitmap.
         mBackBitmap = new GBitmap(width, height, false, GBitmap::RGB);
         mPendingBitmap = new GBitmap(width, height, false, GBitmap::RGB);
         // Only the picture is ever converted: the rest stays black.
         std::memset(mBackBitmap->getWritableBits(), 0, mBackBitmap->getLevelSize(0));
         std::memset(mPendingBitmap->getWritableBits(), 0, mPendingBitmap->getLevelSize(0));
         mFramePending = false;
      }
      colourTables();
      mReady = true;
   }

   // Per-file counters; decodeLoop only adds to them.
   mFramesDecoded = 0;
   mFramesShown = 0;
   mAudioBuffersQueued = 0;
   mAudioSecondsQueued = 0.0;
   mAudioClockReached = 0.0;
   if (mReady && !mPlaying)
   {
      delete mThread;
      // Set here, not on the thread: a stop right after this call must
      // find it set, or the loop would never see the stop.
      mPlaying = true;
      mThread = new DecodeThread(this);
   }
   return true;
}

// Moves at most ReadSize bytes into the sync buffer. Example: size 10000 at position 8192 reads
// 1808 bytes. False at the end of the file or on a failed read.
bool TheoraTexture::readBytes()
{
   const U32 size = mStream->getStreamSize();
   const U32 position = mStream->getPosition();
   const U32 bytes = size > position ? getMin(ReadSize, size - position) : 0;
   if (bytes == 0) return false;
   char* buffer = ogg_sync_buffer(&mCodec->sync, long(bytes));
   if (!buffer || !mStream->read(bytes, buffer)) return false;
   ogg_sync_wrote(&mCodec->sync, long(bytes));
   return true;
}

void TheoraTexture::queuePage()
{
   Codec& c = *mCodec;
   // A page of another stream is refused by the stream state.
   if (c.theoraHeaders) ogg_stream_pagein(&c.theoraStream, &c.page);
   if (c.vorbisHeaders) ogg_stream_pagein(&c.vorbisStream, &c.page);
}

// Returns true as soon as at least one whole page has been handed to the streams. File bytes are
// read only while no page is complete. False at the end of the file.
bool TheoraTexture::readData()
{
   for (;;)
   {
      bool queued = false;
      while (ogg_sync_pageout(&mCodec->sync, &mCodec->page) > 0)
      {
         queuePage();
         queued = true;
      }
      if (queued) return true;
      if (!readBytes()) return false;
   }
}

// First pass: beginning-of-stream pages, each probed for a Theora or Vorbis first header. It ends
// at the first other page, which is queued, at the end of the file, or once both kinds are found.
// Second pass: the remaining header packets, until each found stream has three.
bool TheoraTexture::parseHeaders()
{
   Codec& c = *mCodec;
   mStream->setPosition(0);

   // Beginning-of-stream pages come first; each names one logical stream.
   bool started = true;
   while (started && !(c.theoraHeaders && c.vorbisHeaders))
   {
      if (!readBytes()) break;
      while (ogg_sync_pageout(&c.sync, &c.page) > 0)
      {
         if (!ogg_page_bos(&c.page))
         {
            queuePage();
            started = false;
            break;
         }
         // Probe stream for this page's serial number. It becomes theoraStream or vorbisStream
         // when recognised, and is cleared otherwise.
         ogg_stream_state test;
         ogg_stream_init(&test, ogg_page_serialno(&c.page));
         ogg_stream_pagein(&test, &c.page);
         ogg_packet packet;
         const bool gotPacket = ogg_stream_packetout(&test, &packet) == 1;

         // A later stream of the same kind replaces the earlier one; the
         // header is tried against fresh info so nothing of the old leaks.
         theora_info theoraProbe;
         theora_comment theoraCommentProbe;
         theora_info_init(&theoraProbe);
         theora_comment_init(&theoraCommentProbe);
         if (gotPacket && theora_decode_header(&theoraProbe, &theoraCommentProbe, &packet) >= 0)
         {
            c.dropTheoraStream();
            theora_info_clear(&c.theoraInfo);
            theora_comment_clear(&c.theoraComment);
            c.theoraInfo = theoraProbe;
            c.theoraComment = theoraCommentProbe;
            // The copied struct takes over test's buffers, so test is not cleared afterwards.
            std::memcpy(&c.theoraStream, &test, sizeof(test));
            c.theoraHeaders = 1;
         }
         else
         {
            theora_comment_clear(&theoraCommentProbe);
            theora_info_clear(&theoraProbe);
            vorbis_info vorbisProbe;
            vorbis_comment vorbisCommentProbe;
            vorbis_info_init(&vorbisProbe);
            vorbis_comment_init(&vorbisCommentProbe);
            if (gotPacket && vorbis_synthesis_headerin(&vorbisProbe, &vorbisCommentProbe, &packet) >= 0)
            {
               c.dropVorbisStream();
               vorbis_info_clear(&c.vorbisInfo);
               vorbis_comment_clear(&c.vorbisComment);
               c.vorbisInfo = vorbisProbe;
               c.vorbisComment = vorbisCommentProbe;
               std::memcpy(&c.vorbisStream, &test, sizeof(test));
               c.vorbisHeaders = 1;
            }
            else
            {
               vorbis_comment_clear(&vorbisCommentProbe);
               vorbis_info_clear(&vorbisProbe);
               ogg_stream_clear(&test);
            }
         }
         // Pages still left in the sync buffer are queued one at a time by the second pass.
         if (c.theoraHeaders && c.vorbisHeaders) break;
      }
   }

   if (!c.theoraHeaders)
   {
      Con::errorf("TheoraTexture::parseHeaders - No theora stream headers found.");
      return false;
   }

   // Counts start at 1 from the first pass. Packets already in the streams are used first; only
   // when headers are still missing is one more page taken or more bytes read.
   while (c.theoraHeaders < 3 || (c.vorbisHeaders && c.vorbisHeaders < 3))
   {
      ogg_packet packet;
      S32 result = 0;
      while (c.theoraHeaders < 3 && (result = ogg_stream_packetout(&c.theoraStream, &packet)) != 0)
      {
         if (result < 0)
         {
            Con::errorf("TheoraPlayer::parseHeaders - Error parsing Theora stream headers; corrupt stream? "
                        "(nothing read?)");
            return false;
         }
         if (theora_decode_header(&c.theoraInfo, &c.theoraComment, &packet) != 0)
         {
            Con::errorf("TheoraPlayer::parseHeaders - Error parsing Theora stream headers; corrupt stream?  "
                        "(failed to decode)");
            return false;
         }
         c.theoraHeaders++;
      }
      while (c.vorbisHeaders && c.vorbisHeaders < 3 &&
             (result = ogg_stream_packetout(&c.vorbisStream, &packet)) != 0)
      {
         if (result < 0)
         {
            Con::errorf("Error parsing vorbis stream headers; corrupt stream? (nothing read?)");
            return false;
         }
         if (vorbis_synthesis_headerin(&c.vorbisInfo, &c.vorbisComment, &packet) != 0)
         {
            Con::errorf("Error parsing Vorbis stream headers; corrupt stream? (bad synthesis_headerin)");
            return false;
         }
         c.vorbisHeaders++;
      }
      // Done once Theora has three headers and Vorbis either has three or is absent.
      if (c.theoraHeaders >= 3 && !(c.vorbisHeaders && c.vorbisHeaders < 3)) break;
      if (ogg_sync_pageout(&c.sync, &c.page) > 0)
         queuePage();
      else if (!readBytes())
      {
         Con::errorf("TheoraTexture::parseHeaders - End of file while searching for codec headers.");
         return false;
      }
   }
   return true;
}

// Non-looping, non-3D, full-volume streaming source. On failure mAudioHandle is 0 and no source is
// kept.
bool TheoraTexture::createAudioSource()
{
   Audio::Description description;
   description.mIsStreaming = true;
   description.mIsLooping = false;
   description.mIs3D = false;
   description.mVolume = 1.0f;
   mAudioHandle = alxCreateSource(&description, MixedStreamName);
   if (!mAudioHandle)
   {
      Con::errorf("Could not alxCreateSource for oggMixedStream.\n");
      return false;
   }
   // The cast gives null for a source that is not an OggMixedStreamSource. That source is then
   // stopped and the sound dropped.
   mAudioStream = dynamic_cast<OggMixedStreamSource*>(alxFindAudioStreamSource(mAudioHandle));
   if (!mAudioStream)
   {
      alxStop(mAudioHandle);
      mAudioHandle = 0;
      Con::errorf("Could not find oggMixedStreamSource ptr.");
      return false;
   }
   return true;
}

OggMixedStreamSource* TheoraTexture::findAudioStream()
{
   // The sound layer may drop the stream (driver shutdown, stop all):
   // the pointer is trusted only while the layer says it is still there.
   if (!mAudioHandle) return nullptr;
   AudioStreamSource* stream = alxFindAudioStreamSource(mAudioHandle);
   return stream == mAudioStream ? mAudioStream : nullptr;
}

// ---------------------------------------------------------------------------
// Decoder thread

bool TheoraTexture::nextVorbisPacket()
{
   // Pulls the next Vorbis packet, reading pages as needed, and feeds it to synthesis. A packet
   // that fails synthesis is skipped but still counts. False only at the end of the file.
   Codec& c = *mCodec;
   ogg_packet packet;
   for (;;)
   {
      const S32 result = ogg_stream_packetout(&c.vorbisStream, &packet);
      if (result > 0) break;
      // A negative result marks a gap in the data; the loop just asks again.
      if (result == 0 && !readData()) return false;
   }
   if (vorbis_synthesis(&c.vorbisBlock, &packet) == 0) vorbis_synthesis_blockin(&c.vorbisDsp, &c.vorbisBlock);
   return true;
}

// Fills and queues every free buffer. True once no buffer is free, so the loop can come back
// later. False when the stream is gone or the sound data ends, which ends audio feeding for this
// file.
bool TheoraTexture::feedAudio()
{
   Codec& c = *mCodec;
   const S32 channels = c.vorbisInfo.channels;
   const ALenum format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
   for (;;)
   {
      ALuint buffer = 0;
      {
         // The sound lock is held only for the lookup. Decoding below runs without it.
         Audio::Lock lock;
         OggMixedStreamSource* stream = findAudioStream();
         if (!stream) return false;
         buffer = stream->GetAvailableBuffer();
      }
      if (!buffer) return true;

      float** pcm = nullptr;
      S32 frames = 0;
      // Zero ready samples means more packets are needed.
      while ((frames = vorbis_synthesis_pcmout(&c.vorbisDsp, &pcm)) <= 0)
         if (!nextVorbisPacket()) return false;

      // Example: stereo with 10000 frames ready uses 8192 / 2 = 4096. vorbis_synthesis_read
      // consumes only those, and the rest wait for the next buffer.
      const S32 used = getMin<S32>(frames, S32(ConversionValues) / channels);
      S16* out = c.samples;
      for (S32 i = 0; i < used; i++)
         for (S32 ch = 0; ch < channels; ch++)
         {
            S32 value = S32(pcm[ch][i] * 32767.0f);
            // Decoded floats may exceed ±1, so the scaled value is clamped to the 16-bit range.
            value = value < -32768 ? -32768 : value > 32767 ? 32767 : value;
            *out++ = S16(value);
         }
      vorbis_synthesis_read(&c.vorbisDsp, used);

      // Example: 4096 frames at 44100 Hz is about 0.093 s.
      const F64 seconds = F64(used) / F64(c.vorbisInfo.rate);
      Audio::Lock lock;
      // Looked up again, because the stream may have gone while the lock was released.
      OggMixedStreamSource* stream = findAudioStream();
      if (!stream) return false;
      // The byte count is frames × channels × 2, for 16-bit samples.
      OpenAL::alBufferData(buffer, format, c.samples, ALsizei(used * channels * 2),
                           ALsizei(c.vorbisInfo.rate));
      mTamsel->postBuffer(buffer, seconds);
      if (stream->QueueBuffer(buffer))
      {
         // Ring of the most recently queued ids, read by playingBuffer.
         mQueuedIds[mQueuedTotal % QueueRing] = buffer;
         mQueuedTotal++;
         mAudioBuffersQueued++;
         mAudioSecondsQueued = mAudioSecondsQueued + seconds;
      }
   }
}

// With a sound handle, the clock advances only by whole buffer lengths through the timer. Without
// one it is wall time since mStartTick, for example 1500 ms giving 1.5 s.
F64 TheoraTexture::currentTime()
{
   if (mAudioHandle)
   {
      ALint buffer = 0;
      bool found = false;
      {
         Audio::Lock lock;
         if (OggMixedStreamSource* stream = findAudioStream())
         {
            OpenAL::alGetSourcei(stream->mSource, AL_BUFFER, &buffer);
            // Some OpenAL implementations report no buffer for a queued
            // source: the queue counts tell which one plays.
            if (buffer == 0) buffer = ALint(playingBuffer(stream->mSource));
            found = buffer != 0;
         }
      }
      // Nothing is added when no playing buffer is known or the same buffer is still playing.
      if (found) mAudioTime += mTamsel->advancetime(U32(buffer));
      // Highest audio clock value seen; only raised, never lowered.
      if (mAudioTime > mAudioClockReached) mAudioClockReached = mAudioTime;
      return mAudioTime;
   }
   return F64(Platform::getRealMilliseconds() - mStartTick) * 0.001;
}

// Treats the last queued ids in the ring as the source's queue, oldest first, and picks the one
// after the processed ones. Example, with a ring of at least 3: queued 3, processed 1 and
// mQueuedTotal 10 give mQueuedIds[8 % QueueRing]. Gives 0 when nothing is queued.
U32 TheoraTexture::playingBuffer(U32 source)
{
   ALint queued = 0, processed = 0;
   OpenAL::alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
   OpenAL::alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
   const U32 inRing = getMin<U32>(mQueuedTotal, QueueRing);
   if (queued <= 0 || inRing == 0) return 0;
   const U32 count = getMin<U32>(U32(queued), inRing);
   // A source that has played everything reports every buffer processed.
   const U32 index = processed >= 0 && U32(processed) < count ? U32(processed) : count - 1;
   return mQueuedIds[(mQueuedTotal - count + index) % QueueRing];
}

// Decodes packets in order and returns the first frame not yet due, or a late one when no frame
// has been shown for LateFrameLimit. Earlier late frames are still decoded, to keep the decoder
// state, but are not shown. False at the end of the file or on stop.
bool TheoraTexture::chooseFrame(F64& frameTime)
{
   Codec& c = *mCodec;
   ogg_packet packet;
   while (mPlaying)
   {
      const S32 result = ogg_stream_packetout(&c.theoraStream, &packet);
      if (result == 0)
      {
         if (!readData()) return false;
         continue;
      }
      // Packets with gaps or decode errors are skipped without counting a frame.
      if (result < 0 || theora_decode_packetin(&c.theoraState, &packet) != 0) continue;
      mFramesDecoded++;
      const F64 time = theora_granule_time(&c.theoraState, c.theoraState.granulepos);
      const F64 now = currentTime();
      // Example: clock 2.0 s, frame at 1.96 s. It is skipped unless the last frame was shown at
      // 1.0 s or earlier.
      if (time >= now || now - mLastFrameTime >= LateFrameLimit)
      {
         frameTime = time;
         return true;
      }
   }
   return false;
}

// Conversion runs outside the lock; only the pointer swap is locked, so refresh waits for that
// alone. A pending frame that refresh has not taken yet is replaced.
void TheoraTexture::showFrame()
{
   yuv_buffer yuv;
   if (theora_decode_YUVout(&mCodec->theoraState, &yuv) != 0) return;
   Planes planes;
   planes.y = yuv.y;
   planes.u = yuv.u;
   planes.v = yuv.v;
   planes.yWidth = yuv.y_width;
   planes.yHeight = yuv.y_height;
   planes.yStride = yuv.y_stride;
   planes.uvWidth = yuv.uv_width;
   planes.uvHeight = yuv.uv_height;
   planes.uvStride = yuv.uv_stride;
   // A picture the planes cannot cover is dropped, and the pending frame stays as it was.
   if (!convertPicture(planes, mPictureX, mPictureY, mPictureWidth, mPictureHeight, *mBackBitmap)) return;
   MutexLock lock(mFrameMutex);
   std::swap(mBackBitmap, mPendingBitmap);
   mFramePending = true;
   mFramesShown++;
}

// Example: 2.5 s queued over the file gives a 3500 ms limit. The wait ends early when the source
// stops playing or a stop is asked for.
void TheoraTexture::drainAudio()
{
   // Lets the queued sound play out; bounded by what was queued.
   const U32 limitMs = U32(mAudioSecondsQueued * 1000.0) + 1000;
   const U32 start = Platform::getRealMilliseconds();
   while (mPlaying && Platform::getRealMilliseconds() - start < limitMs)
   {
      // A missing stream leaves AL_STOPPED, which ends the wait.
      ALint state = AL_STOPPED;
      {
         Audio::Lock lock;
         if (OggMixedStreamSource* stream = findAudioStream())
            OpenAL::alGetSourcei(stream->mSource, AL_SOURCE_STATE, &state);
      }
      if (state != AL_PLAYING) break;
      currentTime();
      Platform::sleep(2);
   }
}

// Runs on DecodeThread until the video and sound have both ended, or mPlaying is cleared. Sound is
// fed before each frame is chosen.
void TheoraTexture::decodeLoop()
{
   mAudioTime = 0.0;
   mStartTick = Platform::getRealMilliseconds();
   // Ring indices start afresh for this file.
   mQueuedTotal = 0;
   bool audioRunning = mHasAudio && mAudioHandle;
   bool videoRunning = true;
   bool firstPass = true;

   while (mPlaying)
   {
      if (audioRunning) audioRunning = feedAudio();

      F64 frameTime = 0.0;
      if (videoRunning) videoRunning = chooseFrame(frameTime);

      // Playback starts after the first buffers are queued and the first frame chosen, so the
      // clock does not run ahead of any data.
      if (firstPass && mAudioHandle) alxPlay(mAudioHandle);
      firstPass = false;

      if (!videoRunning)
      {
         if (!audioRunning) break;
         // Sound only: keep the clock (and so the timer's list) moving.
         currentTime();
         Platform::sleep(2);
         continue;
      }

      // Example: a frame at 0.5 s with the clock at 0.4995 s is shown at once, because of
      // ClockSlack. The wait is cut short by a stop, or after FrameWaits sleeps.
      for (U32 i = 0; i < FrameWaits && mPlaying && frameTime > currentTime() + ClockSlack; i++)
         Platform::sleep(2);
      showFrame();
      // Feeds the LateFrameLimit check in chooseFrame.
      mLastFrameTime = currentTime();
   }

   if (mAudioHandle)
   {
      drainAudio();
      alxStop(mAudioHandle);
      resetTiming();
   }
   // The handle and pointer are dropped here, so close finds no source to stop. mPlaying false
   // tells a later setFile that playback has ended.
   mAudioHandle = 0;
   mAudioStream = nullptr;
   mPlaying = false;
}

// Copies the newest decoded frame into the front bitmap under the frame lock, then re-uploads it
// outside the lock. Does nothing when no new frame is pending.
void TheoraTexture::refresh()
{
   GBitmap* front = mFrameTexture.getBitmap();
   if (!front) return;
   {
      MutexLock lock(mFrameMutex);
      if (!mFramePending || !mPendingBitmap) return;
      // The smaller of the two sizes is copied, so unequal bitmaps never overrun either one.
      const U32 bytes = getMin(front->getLevelSize(0), mPendingBitmap->getLevelSize(0));
      std::memcpy(front->getWritableBits(), mPendingBitmap->getBits(), bytes);
      mFramePending = false;
   }
   mFrameTexture.refresh();
}

// ---------------------------------------------------------------------------
// Colour conversion

void TheoraTexture::yuvToRgb(U8 y, U8 u, U8 v, U8* rgb)
{
   // Example: y = 235 with u = v = 128 gives luma 254 and zero chroma terms, so (254, 254, 254); y
   // = 16 gives black.
   const ColourTables& t = colourTables();
   const S32 luma = t.luma[y];
   rgb[0] = t.clamped(luma + t.crv[v]);
   rgb[1] = t.clamped(luma - (t.cgu[u] + t.cgv[v]));
   rgb[2] = t.clamped(luma + t.cbu[u]);
}

// Writes the picture rectangle from the planes into out, starting at out's top-left. Returns false
// and leaves out untouched on null planes, a zero size, a non-RGB or too small out, or a rectangle
// outside the planes.
bool TheoraTexture::convertPicture(const Planes& planes, U32 offsetX, U32 offsetY, U32 width, U32 height,
                                   GBitmap& out)
{
   if (!planes.y || !planes.u || !planes.v || width == 0 || height == 0) return false;
   if (out.getFormat() != GBitmap::RGB || out.getWidth() < width || out.getHeight() < height) return false;
   if (planes.yWidth <= 0 || planes.yHeight <= 0 || planes.uvWidth <= 0 || planes.uvHeight <= 0) return false;
   // Chroma is at half resolution along an axis where its plane is smaller
   // (both axes for 4:2:0).
   const U32 shiftX = planes.uvWidth < planes.yWidth ? 1 : 0;
   const U32 shiftY = planes.uvHeight < planes.yHeight ? 1 : 0;
   // Computed in 64 bits, so offset + size cannot wrap before the bounds checks.
   const U64 right = U64(offsetX) + width, bottom = U64(offsetY) + height;
   if (right > U64(planes.yWidth) || bottom > U64(planes.yHeight) ||
       ((right - 1) >> shiftX) >= U64(planes.uvWidth) || ((bottom - 1) >> shiftY) >= U64(planes.uvHeight))
      return false;

   const ColourTables& t = colourTables();
   for (U32 row = 0; row < height; row++)
   {
      const U32 sy = offsetY + row;
      // Strides are signed, so row addresses use 64-bit signed products.
      const U8* yRow = planes.y + S64(sy) * planes.yStride;
      const S64 uvOffset = S64(sy >> shiftY) * planes.uvStride;
      const U8* uRow = planes.u + uvOffset;
      const U8* vRow = planes.v + uvOffset;
      U8* dst = out.getAddress(0, S32(row));
      for (U32 col = 0; col < width; col++)
      {
         const U32 sx = offsetX + col;
         const U32 cx = sx >> shiftX;
         const S32 luma = t.luma[yRow[sx]];
         const U8 u = uRow[cx], v = vRow[cx];
         dst[0] = t.clamped(luma + t.crv[v]);
         dst[1] = t.clamped(luma - (t.cgu[u] + t.cgv[v]));
         dst[2] = t.clamped(luma + t.cbu[u]);
         dst += 3;
      }
   }
   return true;
}
