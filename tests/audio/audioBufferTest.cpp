/*
 * Feeds hand-built RIFF WAV bytes through AudioBuffer::readWAV and checks which layouts load and
 * which are refused, then exercises AudioBuffer::find on the fixture's file tree. Decoding into an
 * OpenAL buffer happens on demand: getALBuffer stays 0 until startNull opens a context. A resource
 * that find returns is shared, and after a driver restart it decodes again. Tests that need a
 * buffer name call startNull before asking for one.
 */
#include "audioTestUtil.h"

#include "audio/audioBuffer.h"
#include "core/memStream.h"

#include <random>

namespace
{
   class AudioBufferTest : public AudioTest_Fixture
   {
   };

   // Wraps the bytes in a MemStream over the vector's own storage; the vector is taken by value,
   // so each call reads its own copy, and pcm is only checked when readWAV returns true.
   bool readWavBytes(std::vector<uint8_t> bytes, AudioBuffer::PCMData& pcm)
   {
      MemStream stream(U32(bytes.size()), bytes.data(), true, false);
      return AudioBuffer::readWAV(stream, pcm);
   }

   TEST_F(AudioBufferTest, WavFormatsLoadAtTheirOwnRate)
   {
      // Each channel and bit pairing comes with the format value readWAV must report, while the
      // rate 11025 and the 400 data bytes must come back unchanged.
      const struct
      {
         uint16_t channels, bits;
         ALenum format;
      } cases[] = {{1, 8, 0x1100}, {1, 16, 0x1101}, {2, 8, 0x1102}, {2, 16, 0x1103}};
      for (const auto& c : cases)
      {
         AudioBuffer::PCMData pcm;
         ASSERT_TRUE(readWavBytes(AudioTest::makeWav(c.channels, 11025, c.bits, std::vector<uint8_t>(400, 0x80)), pcm));
         EXPECT_EQ(pcm.format, c.format);
         EXPECT_EQ(pcm.frequency, 11025u);
         EXPECT_EQ(pcm.size, 400u);
      }
   }

   TEST_F(AudioBufferTest, MalformedRiffFilesFailCleanly)
   {
      const std::vector<uint8_t> good = AudioTest::makeWav(1, 22050, 16, std::vector<uint8_t>(64, 1));
      // Each lambda returns a copy of good with one little-endian field overwritten; the offsets
      // used follow the canonical WAV header: 16 fmt size, 20 format tag, 22 channels, 34 bits per
      // sample, 40 data size.
      auto withU32 = [&](size_t offset, uint32_t v) {
         std::vector<uint8_t> b = good;
         for (int i = 0; i < 4; i++)
            b[offset + i] = uint8_t(v >> (8 * i));
         return b;
      };
      auto withU16 = [&](size_t offset, uint16_t v) {
         std::vector<uint8_t> b = good;
         b[offset] = uint8_t(v);
         b[offset + 1] = uint8_t(v >> 8);
         return b;
      };
      // Puts a data chunk of 4 zero bytes right after WAVE, then good's fmt and data chunks from
      // byte 12 on, so a reader that needs fmt first must refuse it.
      std::vector<uint8_t> dataFirst;
      AudioTest::putId(dataFirst, "RIFF");
      AudioTest::put32(dataFirst, 100);
      AudioTest::putId(dataFirst, "WAVE");
      AudioTest::putId(dataFirst, "data");
      AudioTest::put32(dataFirst, 4);
      AudioTest::put32(dataFirst, 0);
      dataFirst.insert(dataFirst.end(), good.begin() + 12, good.end());

      // Every entry must make readWAV return false; the cuts follow the header layout: 12 bytes is
      // RIFF plus WAVE, and 36 adds the fmt chunk's 8-byte header and 16-byte body, leaving no
      // data chunk.
      const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
         {"empty", {}},
         {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
         {"cut inside fmt", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
         {"fmt shorter than 16", withU32(16, 8)},
         {"fmt larger than the file", withU32(16, 0xFFFFFFF0u)},
         {"not PCM", withU16(20, 3)},
         {"no channels", withU16(22, 0)},
         {"six channels", withU16(22, 6)},
         {"24-bit", withU16(34, 24)},
         {"data before fmt", dataFirst},
         {"no data chunk", std::vector<uint8_t>(good.begin(), good.begin() + 36)},
      };
      for (const auto& c : cases)
      {
         AudioBuffer::PCMData pcm;
         EXPECT_FALSE(readWavBytes(c.second, pcm)) << c.first;
      }

      // A data size past the end is held to the bytes really there.
      AudioBuffer::PCMData pcm;
      ASSERT_TRUE(readWavBytes(withU32(40, 0x7FFFFFFF), pcm));
      EXPECT_EQ(pcm.size, 64u);
   }

   TEST_F(AudioBufferTest, MutatedWavFilesNeverCrash)
   {
      // The fixed seed mutates the same way on every run; each round changes 1 to 6 random bytes,
      // then cuts the copy to a random length from 0 to its full size. A crash ends the run, and a
      // parse that succeeds must not report more data than the bytes given.
      const std::vector<uint8_t> good = AudioTest::makeWav(2, 22050, 16, std::vector<uint8_t>(256, 7));
      std::mt19937 random(1234);
      for (int round = 0; round < AudioTest::fuzzRounds(3000); round++)
      {
         std::vector<uint8_t> b = good;
         const int edits = 1 + int(random() % 6);
         for (int e = 0; e < edits; e++)
            b[random() % b.size()] = uint8_t(random());
         b.resize(random() % (b.size() + 1));
         AudioBuffer::PCMData pcm;
         if (readWavBytes(b, pcm))
         {
            EXPECT_LE(pcm.size, b.size());
         }
      }
   }

   TEST_F(AudioBufferTest, FindPrefersTheWavAndFallsBackToItsOggTwin)
   {
      addFile("sounds/tone.wav", AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, 1.0, 440.0)));
      addOgg("sounds/twin.ogg", 1, 22050, 44100);

      // Asking for twin.wav finds twin.ogg, and getFileName reports the base name of the file
      // really loaded.
      Resource<AudioBuffer> wav = AudioBuffer::find("sounds/tone.wav");
      ASSERT_FALSE(wav.isNull());
      EXPECT_STREQ(wav.getFileName(), "tone.wav");
      Resource<AudioBuffer> ogg = AudioBuffer::find("sounds/twin.wav");
      ASSERT_FALSE(ogg.isNull());
      EXPECT_STREQ(ogg.getFileName(), "twin.ogg");
      // The same shared instance the next time.
      EXPECT_EQ(static_cast<AudioBuffer*>(AudioBuffer::find("sounds/tone.wav")), static_cast<AudioBuffer*>(wav));

      // Absolute, parent-escaping, backslash, drive-letter and empty names each yield a null
      // resource, as does a file that does not exist.
      const char* unsafe[] = {"/tmp/x.wav", "../sounds/tone.wav", "sounds/../../x.wav", "sounds\\..\\x.wav", "c:/x.wav", ""};
      for (const char* name : unsafe)
         EXPECT_TRUE(AudioBuffer::find(name).isNull()) << name;
      EXPECT_TRUE(AudioBuffer::find("sounds/none.wav").isNull());

      // Without a context nothing is decoded.
      EXPECT_EQ(wav->getALBuffer(), 0u);

      ASSERT_TRUE(startNull());
      // The first call with a context decodes the tone; the script form given the file name
      // reports the same 1000, while unknown buffer names give 0 and print a message.
      const ALuint name = wav->getALBuffer();
      ASSERT_NE(name, 0u);
      EXPECT_EQ(alxGetWaveLen(name), 1000);
      ALint size = 0;
      OpenAL::alGetBufferi(ogg->getALBuffer(), AL_SIZE, &size);
      EXPECT_EQ(size, 88200); // 44,100 mono samples of 16 bits
      EXPECT_STREQ(call({"alxGetWaveLen", "sounds/tone.wav"}), "1000");
      EXPECT_EQ(alxGetWaveLen(ALuint(-1)), 0);
      EXPECT_EQ(alxGetWaveLen(999999), 0);
      EXPECT_TRUE(printed("alxGetWaveLen: invalid buffer"));
   }

   TEST_F(AudioBufferTest, OggWithMoreThanTwoChannelsIsRefused)
   {
      // Six channels still give a resource, but decoding refuses it, so the buffer name stays 0.
      addOgg("sounds/six.ogg", 6, 22050, 4410);
      ASSERT_TRUE(startNull());
      Resource<AudioBuffer> six = AudioBuffer::find("sounds/six.ogg");
      ASSERT_FALSE(six.isNull());
      EXPECT_EQ(six->getALBuffer(), 0u);
   }
}

namespace
{
   TEST_F(AudioBufferTest, BuffersSurviveADriverRestart)
   {
      addFile("sounds/tone.wav", AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, 1.0, 440.0)));
      // Forty zero bytes are no WAV: find still returns a resource, yet it never decodes to a
      // buffer.
      addFile("sounds/bad.wav", std::vector<uint8_t>(40, 0));
      ASSERT_TRUE(startNull());
      Resource<AudioBuffer> bad = AudioBuffer::find("sounds/bad.wav");
      ASSERT_FALSE(bad.isNull());
      EXPECT_EQ(bad->getALBuffer(), 0u);
      Resource<AudioBuffer> tone = AudioBuffer::find("sounds/tone.wav");
      ASSERT_FALSE(tone.isNull());
      ASSERT_NE(tone->getALBuffer(), 0u);

      // The held buffer's old name is stale after a restart; it decodes again.
      ASSERT_TRUE(Audio::OpenALInit());
      Resource<AudioBuffer> other = AudioBuffer::find("sounds/tone.wav");
      EXPECT_EQ(alxGetWaveLen(tone->getALBuffer()), 1000);
      // A file that failed to decode before the restart still yields 0 after it.
      EXPECT_EQ(bad->getALBuffer(), 0u);
   }
}
