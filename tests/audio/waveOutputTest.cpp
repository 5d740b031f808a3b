#include "audioTestUtil.h"

#include <chrono>
#include <thread>

namespace
{
   // OpenAL Soft's wave writer records what is really mixed.
   class WaveOutputTest : public AudioTest_Fixture
   {
   protected:
      std::filesystem::path mOutput;

      void SetUp() override
      {
         AudioTest_Fixture::SetUp();
         // One output file per process: the library reads its setup once.
         const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("kgAudioWave" + std::to_string(::getpid()));
         std::filesystem::create_directories(dir);
         mOutput = dir / "out.wav";
         const std::filesystem::path conf = dir / "alsoft.conf";
         std::ofstream(conf) << "[general]\nsample-type = int16\nchannels = stereo\nfrequency = 22050\n"
                             << "[wave]\nfile = " << mOutput.string() << "\n";
         AudioTest::useOutput("wave", conf);
         if (AudioTest::chosenDriver() != "wave")
            GTEST_SKIP() << "this process already chose the null output";
         addFile("sounds/a440.wav", AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, 1.0, 440.0)));
      }

      // The folder stays while the process runs: the library keeps writing
      // to the file it names for every later device, whatever the test.
      void TearDown() override
      {
         AudioTest_Fixture::TearDown();
         static const std::filesystem::path folder = mOutput.parent_path();
         static const int removeAtExit = std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
         });
         (void)removeAtExit;
      }

      // Half a second of stereo 16-bit output at 22,050 Hz.
      static constexpr size_t HalfSecondBytes = 22050 * 2;
      static constexpr int AudibleLevel = 1000;

      // Where the samples begin (after the "data" chunk header) and the
      // largest absolute 16-bit sample among them.
      static int peakOf(const std::vector<uint8_t>& bytes, size_t& start)
      {
         start = bytes.size();
         for (size_t i = 12; i + 8 <= bytes.size() && i < 256; i++)
            if (std::memcmp(&bytes[i], "data", 4) == 0)
            {
               start = i + 8;
               break;
            }
         int peak = 0;
         for (size_t i = start; i + 1 < bytes.size(); i += 2)
         {
            const int v = int16_t(uint16_t(bytes[i] | (bytes[i + 1] << 8)));
            peak = std::max(peak, std::abs(v));
         }
         return peak;
      }

      // Largest absolute sample the writer produced, once the tone is heard
      // (untilAudible) or half a second has been written. The writer mixes
      // in real time from the moment the device opens, so on a loaded
      // machine silence can come first: the wait is for the condition, with
      // a time-out far beyond any normal run.
      int recordPeak(bool untilAudible)
      {
         const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         while (std::chrono::steady_clock::now() < deadline)
         {
            size_t start = 0;
            const std::vector<uint8_t> bytes = AudioTest::readFile(mOutput);
            const int peak = peakOf(bytes, start);
            if (untilAudible ? peak > AudibleLevel : start + HalfSecondBytes <= bytes.size())
               break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
         }
         Audio::OpenALShutdown();
         size_t start = 0;
         const std::vector<uint8_t> bytes = AudioTest::readFile(mOutput);
         const int peak = peakOf(bytes, start);
         if (!untilAudible)
         {
            EXPECT_LE(start + HalfSecondBytes, bytes.size()) << "no recorded samples";
         }
         return peak;
      }
   };

   TEST_F(WaveOutputTest, PlayedToneIsAudible)
   {
      ASSERT_TRUE(Audio::OpenALInit());
      Audio::Description d;
      const AudioHandle h = alxCreateSource(&d, "sounds/a440.wav");
      ASSERT_NE(h, 0u);
      ASSERT_EQ(alxPlay(h), h);
      EXPECT_GT(recordPeak(true), AudibleLevel);
   }

   TEST_F(WaveOutputTest, MutedChannelIsSilent)
   {
      ASSERT_TRUE(Audio::OpenALInit());
      EXPECT_STREQ(call({"alxSetChannelVolume", "0", "0"}), "1");
      Audio::Description d;
      EXPECT_EQ(alxGetChannelVolume(0), 0.0f);
      EXPECT_EQ(alxCreateSource(&d, "sounds/a440.wav"), 0u);
      EXPECT_LT(recordPeak(false), 10);
   }
}
