/*
 * Tests the streaming side of the audio layer against OpenAL Soft's null output: which stream
 * class `AudioStreamSource::create` picks for a name, how Vorbis and WAV streams split decoded
 * data into buffers, and how streamed handles behave in the alx layer. The stream tests build a
 * stream by hand, point its `mSource` at the fixture's source, call `initStream`, check counts and
 * flags, then call `freeStream`. The layer tests go through `alxCreateSource`, `alxPlay`,
 * `alxUpdate` and `alxStop`. After stopping, they check that the handle no longer finds its
 * stream.
 */
#include "audioTestUtil.h"
#include "platform/platformTime.h"

#include "audio/audioStreamSource.h"

#include <random>

namespace
{
   class AudioStreamSourceTest : public AudioTest_Fixture
   {
   protected:
      ALuint mSource = 0;

      // The base fixture and `startNull` must run before `alGenSources`, because generating a
      // source needs a running driver.
      void SetUp() override
      {
         AudioTest_Fixture::SetUp();
         ASSERT_TRUE(startNull());
         OpenAL::alGenSources(1, &mSource);
      }

      void TearDown() override
      {
         // The source is deleted before the base `TearDown` shuts OpenAL down, while the context
         // that owns it still exists.
         OpenAL::alDeleteSources(1, &mSource);
         AudioTest_Fixture::TearDown();
      }

      ALint queued()
      {
         ALint count = 0;
         OpenAL::alGetSourcei(mSource, AL_BUFFERS_QUEUED, &count);
         return count;
      }
   };

   TEST_F(AudioStreamSourceTest, CreationByName)
   {
      const struct
      {
         const char* name;
         const char* kind;
      } cases[] = {{"oggMixedStream", "mixed"}, {"OGGMIXEDSTREAM", "mixed"}, {"a.ogg", "vorbis"},
                   {"music/A.OGG", "vorbis"}, {"x.WaV", "wav"}, {"ogg", "none"}, {"a.mp3", "none"}};
      // Name matching ignores case in both the "oggMixedStream" keyword and the extension. A bare
      // "ogg" without a dot and an unknown extension both give null.
      for (const auto& c : cases)
      {
         AudioStreamSource* s = AudioStreamSource::create(c.name);
         // Classifies by concrete type. Any non-null result that is neither mixed nor Vorbis
         // counts as WAV.
         const char* kind = !s ? "none"
                            : dynamic_cast<OggMixedStreamSource*>(s) ? "mixed"
                            : dynamic_cast<VorbisStreamSource*>(s)   ? "vorbis"
                                                                     : "wav";
         EXPECT_STREQ(kind, c.kind) << c.name;
         delete s;
      }
   }

   TEST_F(AudioStreamSourceTest, VorbisStreamFillsFiveBuffersAndQueuesSixteen)
   {
      // 66150 mono samples at 22050 Hz is 3.0 s. At 16 bits that decodes to 132300 bytes.
      addOgg("music/three.ogg", 1, 22050, 66150);
      VorbisStreamSource stream("music/three.ogg");
      stream.mSource = mSource;
      ASSERT_TRUE(stream.initStream());
      ASSERT_EQ(stream.getFilledCount(), 5u);
      // 132300 bytes fill four buffers of 32768 bytes (131072 bytes), leaving 1228 bytes for the
      // fifth.
      for (U32 i = 0; i < 4; i++)
         EXPECT_EQ(stream.getFillSizes()[i], 32768u);
      EXPECT_EQ(stream.getFillSizes()[4], 1228u);
      EXPECT_TRUE(stream.isEndOfData());
      // The test expects 16 buffers on the OpenAL source although only five hold data.
      EXPECT_EQ(queued(), 16);
      EXPECT_NEAR(stream.GetTotalTime(), 3.0f, 0.01f);
      // Updating a stream that has already reached its end still reports success.
      EXPECT_TRUE(stream.updateBuffers());
      stream.freeStream();
   }

   TEST_F(AudioStreamSourceTest, WavStreamOfOneChunkQueuesOneBuffer)
   {
      addFile("music/one.wav", AudioTest::makeWav(1, 22050, 16, std::vector<uint8_t>(32768, 0)));
      // 3 × 32768 + 10 bytes gives three full chunks and a 10-byte tail, so four buffers are
      // queued.
      addFile("music/big.wav", AudioTest::makeWav(1, 22050, 16, std::vector<uint8_t>(32768 * 3 + 10, 0)));
      WavStreamSource one("music/one.wav");
      one.mSource = mSource;
      ASSERT_TRUE(one.initStream());
      EXPECT_EQ(one.getQueuedCount(), 1u);
      EXPECT_TRUE(one.isEndOfData());
      EXPECT_EQ(queued(), 1);
      EXPECT_EQ(one.GetElapsedTime(), -1.0f);
      EXPECT_TRUE(printed("GetElapsedTime not implemented in WaveStreams yet"));
      one.freeStream();

      WavStreamSource big("music/big.wav");
      big.mSource = mSource;
      ASSERT_TRUE(big.initStream());
      EXPECT_EQ(big.getQueuedCount(), 4u);
      big.freeStream();

      WavStreamSource missing("music/none.wav");
      missing.mSource = mSource;
      // A missing file fails `initStream`, so no `freeStream` is needed for it.
      EXPECT_FALSE(missing.initStream());
   }

   TEST_F(AudioStreamSourceTest, MutatedWavStreamsNeverCrash)
   {
      const std::vector<uint8_t> good = AudioTest::makeWav(1, 22050, 16, std::vector<uint8_t>(70000, 3));
      // A fixed seed makes every run apply the same mutations, so a crash can be reproduced.
      std::mt19937 random(99);
      for (int round = 0; round < AudioTest::fuzzRounds(300); round++)
      {
         std::vector<uint8_t> b = good;
         // Four random bytes land in the first 64 bytes, which covers the 44-byte header and the
         // start of the samples. The file is then cut to any length from 0 up to its full size.
         for (int e = 0; e < 4; e++)
            b[random() % 64] = uint8_t(random());
         b.resize(random() % (b.size() + 1));
         const std::string name = "music/f" + std::to_string(round) + ".wav";
         addFile(name, b);
         WavStreamSource s(name.c_str());
         s.mSource = mSource;
         // `freeStream` runs even when `initStream` failed, so it must cope with a stream that
         // never started.
         if (s.initStream())
            s.updateBuffers();
         s.freeStream();
      }
   }

   TEST_F(AudioStreamSourceTest, StreamedSoundsPlayThroughTheLayer)
   {
      addOgg("music/three.ogg", 1, 22050, 66150);
      Audio::Description d;
      d.mIsStreaming = true;
      d.mIsLooping = true;
      const AudioHandle h = alxCreateSource(&d, "music/three.ogg");
      ASSERT_NE(h, 0u);
      EXPECT_EQ(h & Audio::HandleStreaming, Audio::HandleStreaming);
      // Only the looping flag of the handle is checked here. The description still asked for
      // looping.
      EXPECT_EQ(h & Audio::HandleLooping, 0u); // streams never carry the looping bit
      ASSERT_NE(alxFindAudioStreamSource(h), nullptr);
      // `alxUpdate` reclaims sources, so this checks that a created but unplayed stream is not
      // reclaimed.
      alxUpdate(); // an unplayed stream keeps its source
      EXPECT_NE(alxFindSource(h), -1);
      EXPECT_EQ(alxPlay(h), h);
      EXPECT_TRUE(alxIsPlaying(h));
      EXPECT_NEAR(alxGetStreamDuration(h), 3.0f, 0.01f);
      alxUpdate();
      alxStop(h);
      EXPECT_EQ(alxFindAudioStreamSource(h), nullptr);
      EXPECT_EQ(alxGetStreamPosition(h), -1.0f);

      d.mIsLooping = false;
      const AudioHandle mixed = alxCreateSource(&d, "oggMixedStream");
      ASSERT_NE(mixed, 0u);
      OggMixedStreamSource* source = dynamic_cast<OggMixedStreamSource*>(alxFindAudioStreamSource(mixed));
      ASSERT_NE(source, nullptr);
      // A mixed stream holds no file data. The caller fills the buffer it is given and hands it
      // back through `QueueBuffer`.
      const ALuint buffer = source->GetAvailableBuffer();
      ASSERT_NE(buffer, 0u);
      // 2205 samples at 22050 Hz is 0.1 s. The byte size is samples × 2 for 16-bit mono.
      std::vector<int16_t> pcm(2205, 0);
      OpenAL::alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * 2), 22050);
      EXPECT_TRUE(source->QueueBuffer(buffer));
      EXPECT_EQ(alxPlay(mixed), mixed);
      alxStop(mixed);
      EXPECT_EQ(alxFindAudioStreamSource(mixed), nullptr);
   }
}

namespace
{
   // A fed stream whose source ran dry loses the source to the next sound:
   // whatever its feeder queues afterwards must not reach that sound.
   TEST_F(AudioStreamSourceTest, DryMixedStreamLetsGoOfItsSource)
   {
      Audio::Description d;
      d.mIsStreaming = true;
      const AudioHandle mixed = alxCreateSource(&d, "oggMixedStream");
      ASSERT_NE(mixed, 0u);
      OggMixedStreamSource* stream = dynamic_cast<OggMixedStreamSource*>(alxFindAudioStreamSource(mixed));
      ASSERT_NE(stream, nullptr);
      const ALuint first = stream->GetAvailableBuffer();
      ASSERT_NE(first, 0u);
      // 64 samples at 22050 Hz last about 2.9 ms. The wait loop below allows up to 200 × 5 ms = 1
      // s.
      std::vector<int16_t> pcm(64, 0);
      OpenAL::alBufferData(first, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * 2), 22050);
      ASSERT_TRUE(stream->QueueBuffer(first));
      ASSERT_EQ(alxPlay(mixed), mixed);
      const ALint source = alxFindSource(mixed);
      ASSERT_GE(source, 0);

      // Let the few samples play out, then the layer takes the source back.
      for (int i = 0; i < 200 && alxIsPlaying(mixed); ++i)
         Platform::sleep(5);
      ASSERT_FALSE(alxIsPlaying(mixed));
      // The layer takes the source back during `alxUpdate`, not when playback stops.
      alxUpdate();
      EXPECT_EQ(alxFindSource(mixed), -1);

      // The feeder still holds the stream: it gets no buffer and queues nothing.
      ASSERT_EQ(alxFindAudioStreamSource(mixed), stream);
      EXPECT_EQ(stream->GetAvailableBuffer(), 0u);
      EXPECT_FALSE(stream->QueueBuffer(first));
      ALint queuedOnSource = 0;
      // Reads the old source id directly, to show the rejected `QueueBuffer` left nothing on it.
      OpenAL::alGetSourcei(ALuint(source), AL_BUFFERS_QUEUED, &queuedOnSource);
      EXPECT_EQ(queuedOnSource, 0);

      alxStop(mixed);
      EXPECT_EQ(alxFindAudioStreamSource(mixed), nullptr);
   }
}
