/*
 * Tests the sound layer on the null output device: the gain curve and its inverse, refusal of
 * quiet or invalid one-shots, handle serial wrap-around, eviction of the quietest source when
 * sixteen are playing, looping records that wait for a source, and calls from a second thread.
 * SetUp registers a ten-second tone and starts the null device before each test. fillSources then
 * occupies sixteen sources, so later creations must compete for one. Time-dependent steps set
 * AudioTest::fakeNow() and call alxUpdate() by hand, so results never depend on the wall clock.
 */
#include "audioTestUtil.h"

#include <chrono>
#include <thread>

namespace
{
   // 10 s tone: long enough to keep playing through a test.
   class SoundLayerTest : public AudioTest_Fixture
   {
   protected:
      // The base fixture runs first, and the tone file is registered before startNull so every
      // test can create sources from it; a failed start is a fatal failure, so the test body is
      // not run.
      void SetUp() override
      {
         AudioTest_Fixture::SetUp();
         // Mono, 22,050 Hz, 16-bit samples, 10 s of 440 Hz, so no source ends on its own during a
         // test.
         addFile("sounds/long.wav", AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, 10.0, 440.0)));
         ASSERT_TRUE(startNull());
      }

      // Only the volume is set; every other field keeps its default, so callers change mType or
      // mIsLooping afterwards.
      static Audio::Description oneShot(F32 volume)
      {
         Audio::Description d;
         d.mVolume = volume;
         return d;
      }

      // 16 one-shots; slots 3 and 5 are the quietest.
      void fillSources(AudioHandle handles[16])
      {
         for (S32 i = 0; i < 16; i++)
         {
            const Audio::Description d = oneShot(i == 3 || i == 5 ? 0.3f : 0.5f);
            handles[i] = alxCreateSource(&d, "sounds/long.wav");
            ASSERT_NE(handles[i], 0u);
            ASSERT_EQ(alxPlay(handles[i]), handles[i]);
         }
         // Checked only after all sixteen have started, which proves no creation stopped an
         // earlier source.
         for (S32 i = 0; i < 16; i++)
            ASSERT_TRUE(alxIsPlaying(handles[i])) << i;
      }
   };

   // linearToGain clamps its input to 0..1 (−1 gives 0, 2 gives 1) and maps 0.5 to 0.123;
   // gainToLinear undoes this and clamps 1.5 back to 1.
   TEST_F(SoundLayerTest, GainCurveAndItsInverse)
   {
      const struct
      {
         F32 volume, gain;
      } cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.123f}, {0.999f, 0.99f}, {1.0f, 1.0f}, {2.0f, 1.0f}};
      for (const auto& c : cases)
         EXPECT_FLOAT_EQ(Audio::linearToGain(c.volume), c.gain) << c.volume;
      EXPECT_FLOAT_EQ(Audio::gainToLinear(0.123f), 0.5f);
      EXPECT_FLOAT_EQ(Audio::gainToLinear(0.0f), 0.0f);
      EXPECT_FLOAT_EQ(Audio::gainToLinear(1.5f), 1.0f);
   }

   TEST_F(SoundLayerTest, QuietOneShotsChannelsAndSerials)
   {
      Audio::Description d = oneShot(0.05f);
      EXPECT_EQ(alxCreateSource(&d, "sounds/long.wav"), 0u); // score at 0.05 is never made
      d.mVolume = 1.0f;
      // Types 32 and −1 are refused even at full volume; type 0, set next, is accepted.
      d.mType = 32;
      EXPECT_EQ(alxCreateSource(&d, "sounds/long.wav"), 0u);
      d.mType = -1;
      EXPECT_EQ(alxCreateSource(&d, "sounds/long.wav"), 0u);
      d.mType = 0;
      // A missing file and a path outside the sounds folder both give handle 0, the failure value.
      EXPECT_EQ(alxCreateSource(&d, "sounds/missing.wav"), 0u);
      EXPECT_EQ(alxCreateSource(&d, "/etc/passwd.wav"), 0u);

      // The serial after 0x0FFFFFFE gives 0x0FFFFFFF, and the one after that gives 1: 0 is
      // skipped, so it stays the failure value.
      Audio::setNextSerial(0x0FFFFFFE);
      AudioHandle h = alxCreateSource(&d, "sounds/long.wav");
      EXPECT_EQ(h, 0x0FFFFFFFu);
      h = alxCreateSource(&d, "sounds/long.wav");
      EXPECT_EQ(h, 1u);
      // A source that was never played reports position −1.
      EXPECT_EQ(alxGetStreamPosition(h), -1.0f);
      // Created but never played: the next update takes the source back.
      alxUpdate();
      EXPECT_EQ(alxFindSource(h), -1);
   }

   TEST_F(SoundLayerTest, LouderSoundStopsTheQuietestAndEqualOneIsRefused)
   {
      AudioHandle handles[16];
      fillSources(handles);

      // With sixteen playing, a sound only as loud as the quietest (0.3) is refused and stops
      // nothing.
      Audio::Description equal = oneShot(0.3f);
      EXPECT_EQ(alxCreateSource(&equal, "sounds/long.wav"), 0u);
      EXPECT_TRUE(alxIsPlaying(handles[3]));

      Audio::Description loud = oneShot(0.9f);
      const AudioHandle h = alxCreateSource(&loud, "sounds/long.wav");
      ASSERT_NE(h, 0u);
      EXPECT_FALSE(alxIsPlaying(handles[3])); // tie with slot 5: the lower slot goes
      // The evicted source's record is removed, not just paused.
      EXPECT_EQ(alxFindSource(handles[3]), -1);
      EXPECT_TRUE(alxIsPlaying(handles[5]));
      // Creation only frees a source; the new sound starts when alxPlay is called.
      EXPECT_EQ(alxPlay(h), h);
      EXPECT_TRUE(alxIsPlaying(h));
   }

   TEST_F(SoundLayerTest, LoopingSoundWaitsForASourceAndStartsByItself)
   {
      AudioHandle handles[16];
      fillSources(handles);

      // At 0.2, below every playing one-shot, a looping sound still gets a handle instead of being
      // refused.
      Audio::Description looping = oneShot(0.2f);
      looping.mIsLooping = true;
      const AudioHandle h = alxCreateSource(&looping, "sounds/long.wav");
      ASSERT_NE(h, 0u);
      // The handle carries flag bits: the looping bit is set, and neither the not-playing bit nor
      // the unplayed-stream bit is set.
      EXPECT_EQ(h & Audio::HandleLooping, Audio::HandleLooping);
      EXPECT_EQ(h & (Audio::HandleNotPlaying | Audio::HandleUnplayedStream), 0u);
      // alxPlay accepts the handle but cannot start it while no source is free.
      EXPECT_EQ(alxPlay(h), h);
      EXPECT_FALSE(alxIsPlaying(h));

      // A record keeps parameters set while it has no source.
      alxSourcef(h, AL_GAIN_LINEAR, 0.25f);
      F32 value = 0.0f;
      alxGetSourcef(h, AL_GAIN_LINEAR, &value);
      EXPECT_FLOAT_EQ(value, 0.25f);
      ALint loops = 0;
      alxGetSourcei(h, AL_LOOPING, &loops);
      EXPECT_EQ(loops, 1);

      // Never culled (cull time 0), so the injected clock alone decides.
      AudioTest::fakeNow() = 100;
      // Freeing one source does not start the loop at once; 600 ms later the next update gives it
      // the source.
      alxStop(handles[0]);
      alxUpdate();
      EXPECT_FALSE(alxIsPlaying(h));
      AudioTest::fakeNow() += 600;
      alxUpdate();
      EXPECT_TRUE(alxIsPlaying(h));
      // The gain set while it had no source survives the move onto a real source.
      alxGetSourcef(h, AL_GAIN_LINEAR, &value);
      EXPECT_FLOAT_EQ(value, 0.25f);

      // A louder one-shot culls it; it comes back 500 ms after a source frees.
      Audio::Description loud = oneShot(0.9f);
      const AudioHandle l = alxCreateSource(&loud, "sounds/long.wav");
      ASSERT_NE(l, 0u);
      EXPECT_FALSE(alxIsPlaying(h));
      // The 0.2 loop, now without a source, waits again: 499 ms after a source frees it still
      // waits, and at 500 ms it starts.
      alxStop(handles[1]);
      alxUpdate();
      EXPECT_FALSE(alxIsPlaying(h));
      AudioTest::fakeNow() += 499;
      alxUpdate();
      EXPECT_FALSE(alxIsPlaying(h));
      AudioTest::fakeNow() += 1;
      alxUpdate();
      EXPECT_TRUE(alxIsPlaying(h));

      // alxStopAll also removes the looping record, so alxPlay on its handle then returns 0.
      alxStopAll();
      EXPECT_FALSE(alxIsPlaying(h));
      EXPECT_EQ(alxPlay(h), 0u);
   }

   // There are no assertions: the test passes if 200 create/play/stop rounds on a second thread,
   // interleaved with create/play/update rounds here, finish without a crash or deadlock.
   TEST_F(SoundLayerTest, DecoderThreadCallsAreSerialised)
   {
      Audio::Description d = oneShot(1.0f);
      std::thread other([&] {
         for (S32 i = 0; i < 200; i++)
         {
            const AudioHandle h = alxCreateSource(&d, "sounds/long.wav");
            alxPlay(h);
            alxStop(h);
         }
      });
      for (S32 i = 0; i < 200; i++)
      {
         const AudioHandle h = alxCreateSource(&d, "sounds/long.wav");
         alxPlay(h);
         alxUpdate();
      }
      other.join();
      // Stops whatever is still playing before the fixture tears down.
      alxStopAll();
   }
}
