/*
 * Provides shared helpers and a base fixture for the audio tests. The helpers build little-endian
 * WAV bytes and sine samples, and encode Ogg Vorbis files with libvorbis. They also pick OpenAL
 * Soft's output driver through its environment variables, scale fuzz round counts, and supply a
 * settable fake tick clock. `AudioTest_Fixture` gives each test its own temporary folder as the
 * working directory and resource root, and points the audio layer's tick source at the fake clock.
 * In `TearDown` it shuts down OpenAL and clears any library or resolver overrides a test set.
 * Tests add files with `addFile` or `addOgg`, then start output with `startNull`.
 */
#ifndef TESTS_AUDIO_AUDIOTESTUTIL_H
#define TESTS_AUDIO_AUDIOTESTUTIL_H

// Sound fixtures made in the test: WAV bytes, Ogg Vorbis files through the
// encoder, a temp resource tree, and OpenAL Soft's null or wave output.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <vorbis/vorbisenc.h>

#include "audio/audio.h"
#include "console/simTestFixture.h"
#include "core/resManager.h"
#include "platform/platform.h"

namespace AudioTest
{
   // Writes the low byte first, as RIFF fields are little-endian. For example, 0x1234 becomes 34
   // 12.
   inline void put16(std::vector<uint8_t>& out, uint16_t v)
   {
      out.push_back(uint8_t(v));
      out.push_back(uint8_t(v >> 8));
   }

   // Writes the low 16 bits, then the high 16 bits, so four bytes go out least significant first.
   inline void put32(std::vector<uint8_t>& out, uint32_t v)
   {
      put16(out, uint16_t(v));
      put16(out, uint16_t(v >> 16));
   }

   inline void putId(std::vector<uint8_t>& out, const char* id)
   {
      out.insert(out.end(), id, id + 4);
   }

   // A PCM RIFF file around the given sample bytes.
   inline std::vector<uint8_t> makeWav(uint16_t channels, uint32_t rate, uint16_t bits,
                                       const std::vector<uint8_t>& samples)
   {
      std::vector<uint8_t> out;
      putId(out, "RIFF");
      // The RIFF size counts everything after this field. That is 4 for "WAVE", 24 for the fmt
      // chunk and 8 for the data chunk header, so 36 plus the samples.
      put32(out, uint32_t(36 + samples.size()));
      putId(out, "WAVE");
      putId(out, "fmt ");
      put32(out, 16);
      // Format tag 1 is uncompressed PCM.
      put16(out, 1);
      put16(out, channels);
      put32(out, rate);
      // The byte rate is rate × channels × bits / 8. For mono 16-bit at 22050 Hz this gives 44100,
      // and the block align below gives 2.
      put32(out, rate * channels * bits / 8);
      put16(out, uint16_t(channels * bits / 8));
      put16(out, bits);
      putId(out, "data");
      put32(out, uint32_t(samples.size()));
      out.insert(out.end(), samples.begin(), samples.end());
      return out;
   }

   // Mono 16-bit sine.
   inline std::vector<uint8_t> sine16(uint32_t rate, double seconds, double hz, double amplitude = 0.5)
   {
      std::vector<uint8_t> out;
      // The count is truncated, so 22050 Hz × 0.1 s gives 2205 samples, which is 4410 bytes.
      const uint32_t count = uint32_t(rate * seconds);
      for (uint32_t i = 0; i < count; i++)
         put16(out, uint16_t(int16_t(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate))));
      return out;
   }

   inline void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
   {
      std::filesystem::create_directories(path.parent_path());
      // Writes through a temporary stream, which is closed at the end of the statement.
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  std::streamsize(bytes.size()));
   }

   inline std::vector<uint8_t> readFile(const std::filesystem::path& path)
   {
      std::ifstream in(path, std::ios::binary);
      return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
   }

   // An Ogg Vorbis file of count samples per channel.
   inline bool writeOgg(const std::filesystem::path& path, int channels, long rate, long count)
   {
      vorbis_info vi;
      vorbis_info_init(&vi);
      // Uses VBR quality 0.4. This is the only failure the function reports.
      if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0)
         return false;
      vorbis_comment vc;
      vorbis_comment_init(&vc);
      vorbis_dsp_state vd;
      vorbis_block vb;
      vorbis_analysis_init(&vd, &vi);
      vorbis_block_init(&vd, &vb);
      ogg_stream_state os;
      ogg_stream_init(&os, 1);
      std::filesystem::create_directories(path.parent_path());
      std::ofstream file(path, std::ios::binary);
      auto writePage = [&](const ogg_page& page) {
         file.write(reinterpret_cast<const char*>(page.header), page.header_len);
         file.write(reinterpret_cast<const char*>(page.body), page.body_len);
      };
      ogg_packet header, comment, code;
      vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
      ogg_stream_packetin(&os, &header);
      ogg_stream_packetin(&os, &comment);
      ogg_stream_packetin(&os, &code);
      ogg_page page;
      // Flushes the three header packets into pages of their own before any audio packet is added.
      while (ogg_stream_flush(&os, &page))
         writePage(page);

      long done = 0;
      bool eos = false;
      while (!eos)
      {
         // Feeds at most 1024 samples per pass. Once all samples are in, the chunk is 0, and the
         // zero-length write tells the encoder the input has ended.
         const long chunk = done < count ? std::min(1024L, count - done) : 0;
         if (chunk > 0)
         {
            float** buffer = vorbis_analysis_buffer(&vd, int(chunk));
            for (long i = 0; i < chunk; i++)
               for (int c = 0; c < channels; c++)
                  buffer[c][i] = 0.3f * float(std::sin(2.0 * M_PI * 440.0 * double(done + i) / double(rate)));
            vorbis_analysis_wrote(&vd, int(chunk));
            done += chunk;
         }
         else
            vorbis_analysis_wrote(&vd, 0);
         while (vorbis_analysis_blockout(&vd, &vb) == 1)
         {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet))
            {
               ogg_stream_packetin(&os, &packet);
               while (ogg_stream_pageout(&os, &page))
               {
                  writePage(page);
                  // The loop ends only after the page marked end-of-stream is written, which
                  // follows the zero-length write.
                  if (ogg_page_eos(&page))
                     eos = true;
               }
            }
         }
      }
      ogg_stream_clear(&os);
      vorbis_block_clear(&vb);
      vorbis_dsp_clear(&vd);
      vorbis_comment_clear(&vc);
      vorbis_info_clear(&vi);
      return true;
   }

   // Which OpenAL Soft output this process chose first; the library reads
   // it once per process.
   inline std::string& chosenDriver()
   {
      // A function-local static is shared by every test in the process.
      static std::string driver;
      return driver;
   }

   // Null output, unless the process already picked one.
   inline void useOutput(const std::string& driver, const std::filesystem::path& conf = {})
   {
      // Only the first call sets the variables. Later requests for another driver are ignored,
      // because the library would not reread them anyway.
      if (!chosenDriver().empty())
         return;
      chosenDriver() = driver;
      setenv("ALSOFT_DRIVERS", driver.c_str(), 1);
      if (!conf.empty())
         setenv("ALSOFT_CONF", conf.c_str(), 1);
   }

   // Mutation rounds; KG_AUDIO_FUZZ_SCALE multiplies them for long runs.
   inline int fuzzRounds(int base)
   {
      const char* scale = std::getenv("KG_AUDIO_FUZZ_SCALE");
      // A missing scale, zero, a negative number or non-numeric text all give a factor of 1. With
      // "4", `fuzzRounds(300)` returns 1200.
      const int factor = scale ? std::atoi(scale) : 1;
      return base * (factor > 0 ? factor : 1);
   }

   inline U32& fakeNow()
   {
      // Tests set this value to move time. `fakeClock` is handed to `Audio::setTickSource` as the
      // tick function.
      static U32 now = 0;
      return now;
   }

   inline U32 fakeClock()
   {
      return fakeNow();
   }
}

// A console, Sim, resource tree in a temp folder and a fake tick clock.
class AudioTest_Fixture : public SimTest
{
protected:
   std::filesystem::path mFolder;
   std::string mOldDirectory;

   void SetUp() override
   {
      SimTest::SetUp();
      mOldDirectory = Platform::getCurrentDirectory();
      // The process id and the test name keep parallel runs and separate tests from sharing a
      // folder.
      mFolder = std::filesystem::temp_directory_path() /
                ("kgAudio" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
      // Clears what an earlier crashed run may have left under the same name.
      std::filesystem::remove_all(mFolder);
      std::filesystem::create_directories(mFolder);
      ASSERT_TRUE(Platform::setCurrentDirectory(mFolder.string().c_str()));
      ResourceManager::create();
      // Every test starts at tick 10000.
      AudioTest::fakeNow() = 10000;
      Audio::setTickSource(&AudioTest::fakeClock);
   }

   void TearDown() override
   {
      // Shuts down audio before the resource manager is destroyed and before the folder holding
      // the sound files is removed.
      Audio::OpenALShutdown();
      // Resets the library name and symbol resolver so an override set by one test does not reach
      // the next.
      OpenAL::setLibraryName(nullptr);
      OpenAL::setSymbolResolver(nullptr);
      Audio::setTickSource(nullptr);
      ResourceManager::destroy();
      Platform::setCurrentDirectory(mOldDirectory.c_str());
      std::filesystem::remove_all(mFolder);
      SimTest::TearDown();
   }

   // Writes a file under the tree and records it with the resource manager.
   void addFile(const std::string& name, const std::vector<uint8_t>& bytes)
   {
      AudioTest::writeFile(mFolder / name, bytes);
      // Registers the folder again after each write, so the resource manager can reach the new
      // file.
      gResourceManager->addPath(mFolder.string().c_str());
   }

   void addOgg(const std::string& name, int channels, long rate, long count)
   {
      ASSERT_TRUE(AudioTest::writeOgg(mFolder / name, channels, rate, count));
      gResourceManager->addPath(mFolder.string().c_str());
   }

   bool startNull()
   {
      AudioTest::useOutput("null");
      return Audio::OpenALInit();
   }
};

#endif
