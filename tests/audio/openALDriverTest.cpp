/*
 * Tests how the audio layer binds and starts the OpenAL library, and how it behaves when that
 * fails. Custom symbol resolvers replace single entry points with null, or with stubs whose device
 * or context never opens. The tests then check the console lines printed and the defaults that the
 * script functions return. `countPrinted` counts captured console messages that match a text
 * exactly. Start and stop cycles use `Audio::OpenALInit` and `Audio::OpenALShutdown`, and the
 * fixture's `TearDown` clears any resolver a test installed.
 */
#include "audioTestUtil.h"

#include "audio/audioOpenAL.h"
#include "platform/platformLibrary.h"

#include <algorithm>

namespace
{
   class OpenALDriverTest : public AudioTest_Fixture
   {
   protected:
      S32 countPrinted(const std::string& text)
      {
         return S32(std::count_if(messages().begin(), messages().end(),
                                  [&](const CapturedMessage& m) { return m.text == text; }));
      }
   };

   // Hides only `alGenBuffers`, so binding fails on one required entry while every other name
   // resolves normally.
   void* resolverWithoutGenBuffers(void* library, const char* name)
   {
      if (std::strcmp(name, "alGenBuffers") == 0)
         return nullptr;
      return Platform::findSymbol(library, name);
   }

   // A library whose device or context does not open, as on a machine
   // without a sound device.
   ALCdevice* noDevice(const ALCchar*) { return nullptr; }
   ALCcontext* noContext(ALCdevice*, const ALCint*) { return nullptr; }
   // The stubbed `alcOpenDevice` and `alcCreateContext` let binding succeed and make the start
   // fail one step later.
   void* resolverWithoutDevice(void* library, const char* name)
   {
      if (std::strcmp(name, "alcOpenDevice") == 0)
         return reinterpret_cast<void*>(&noDevice);
      return Platform::findSymbol(library, name);
   }
   void* resolverWithoutContext(void* library, const char* name)
   {
      if (std::strcmp(name, "alcCreateContext") == 0)
         return reinterpret_cast<void*>(&noContext);
      return Platform::findSymbol(library, name);
   }

   TEST_F(OpenALDriverTest, MissingLibraryLeavesEverythingAtItsDefaults)
   {
      // A library name that cannot load makes the script-level init report "0" and leaves nothing
      // bound.
      OpenAL::setLibraryName("libkgNoSuchOpenAL.so.1");
      EXPECT_STREQ(call({"OpenALInitDriver"}), "0");
      EXPECT_FALSE(OpenAL::isBound());
      EXPECT_FALSE(Audio::isDriverRunning());

      Audio::Description desc;
      EXPECT_EQ(alxCreateSource(&desc, "sounds/a.wav"), 0u);

      // Every script function answers its default.
      const std::vector<std::pair<std::vector<const char*>, const char*>> cases = {
         {{"alxCreateSource", "nothing"}, "0"},
         {{"alxPlay", "12"}, "0"},
         {{"alxIsPlaying", "12"}, "0"},
         {{"alxGetSourcef", "12", "AL_GAIN"}, "0"},
         {{"alxGetSourcei", "12", "AL_LOOPING"}, "0"},
         {{"alxGetSource3f", "12", "AL_POSITION"}, "  0.000   0.000   0.000"},
         {{"alGetString", "AL_VENDOR"}, ""},
         {{"alxGetWaveLen", "sounds/none.wav"}, "0"},
         {{"alxGetStreamPosition", "0"}, "-1"},
         {{"alxGetStreamDuration", "77"}, "-1"},
         {{"alxGetListenerf", "AL_GAIN_LINEAR"}, "0"},
         {{"alGetListener3f", "AL_POSITION"}, "  0.000   0.000   0.000"},
         {{"alGetListeneri", "AL_LOOPING"}, "0"},
         {{"alxGetChannelVolume", "3"}, "1"},
      };
      for (const auto& c : cases)
         EXPECT_STREQ(call(c.first), c.second) << c.first[0];
      // These calls return nothing to check. They are run with no library bound.
      call({"alxStop", "12"});
      call({"alxStopAll"});
      call({"alxSourcef", "12", "AL_GAIN", "0.5"});
      call({"alListener3f", "AL_POSITION", "1 2 3"});
      call({"OpenALShutdownDriver"});
      alxUpdate();
   }

   TEST_F(OpenALDriverTest, LibraryLackingAnEntryIsUnloadedAfterOneLine)
   {
      AudioTest::useOutput("null");
      OpenAL::setSymbolResolver(&resolverWithoutGenBuffers);
      EXPECT_FALSE(Audio::OpenALInit());
      EXPECT_EQ(countPrinted(" Missing OpenAL function 'alGenBuffers'"), 1);
      // The check counts any line naming a missing function, so the failed bind must stop at the
      // first missing entry.
      EXPECT_EQ(std::count_if(messages().begin(), messages().end(),
                              [](const CapturedMessage& m) { return m.text.find("Missing OpenAL function") != std::string::npos; }),
                1);
      EXPECT_FALSE(OpenAL::isBound());
      // The table is back at its defaults.
      EXPECT_EQ(OpenAL::alGetError(), 0xA003);
      // With nothing bound, calls through the table still return values instead of failing.
      EXPECT_EQ(OpenAL::alcGetCurrentContext(), nullptr);
   }

   // The extension lines belong to a driver that runs: one that fails to
   // open its device or context prints none of them.
   TEST_F(OpenALDriverTest, DriverThatDoesNotStartPrintsNoExtensionLines)
   {
      AudioTest::useOutput("null");
      const struct
      {
         const char* name;
         OpenAL::SymbolResolver resolver;
      } cases[] = {{"no device", &resolverWithoutDevice}, {"no context", &resolverWithoutContext}};
      for (const auto& c : cases)
      {
         // Messages are cleared per case, so lines from an earlier case do not count against this
         // one.
         messages().clear();
         OpenAL::setSymbolResolver(c.resolver);
         EXPECT_FALSE(Audio::OpenALInit()) << c.name;
         EXPECT_FALSE(Audio::isDriverRunning()) << c.name;
         EXPECT_EQ(std::count_if(messages().begin(), messages().end(),
                                 [](const CapturedMessage& m) { return m.text.find("Extension") != std::string::npos; }),
                   0)
            << c.name;
         // Shuts down between cases so the next `OpenALInit` starts from an unbound state.
         Audio::OpenALShutdown();
      }
      // The same library starting for real tells them once.
      messages().clear();
      // A null resolver restores plain symbol lookup.
      OpenAL::setSymbolResolver(nullptr);
      ASSERT_TRUE(Audio::OpenALInit());
      EXPECT_EQ(countPrinted(" Missing OpenAL Extension function 'EAXSet'"), 1);
      EXPECT_EQ(countPrinted(" Missing OpenAL Extension function 'EAXGet'"), 1);
   }

   TEST_F(OpenALDriverTest, StartsWithoutTheExtensionPairAndStopsCleanly)
   {
      ASSERT_TRUE(startNull());
      EXPECT_EQ(countPrinted(" Missing OpenAL Extension function 'EAXSet'"), 1);
      EXPECT_EQ(countPrinted(" Missing OpenAL Extension function 'EAXGet'"), 1);
      EXPECT_TRUE(Audio::isDriverRunning());
      EXPECT_NE(OpenAL::alcGetCurrentContext(), nullptr);
      // Every channel volume starts at 1 after a start.
      for (S32 c = 0; c < Audio::NumChannels; c++)
         EXPECT_EQ(alxGetChannelVolume(c), 1.0f);
      // A second start begins clean.
      ASSERT_TRUE(Audio::OpenALInit());
      // A second `OpenALInit` on a running driver leaves the listener's linear gain at 1.
      EXPECT_NEAR(alxGetListenerf(AudioListenerGainLinear), 1.0f, 1e-6f);
      Audio::OpenALShutdown();
      EXPECT_FALSE(Audio::isDriverRunning());
      EXPECT_FALSE(OpenAL::isBound());
   }
   TEST_F(OpenALDriverTest, SoundsWithoutTheDriverSayWhyOnceUntilItStartsAgain)
   {
      const std::string line = "Audio - no sound driver is running, so sounds are silent: OpenALInitDriver() starts it.";
      addFile("sounds/beep.wav", AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, 0.1, 440.0)));
      Con::evaluate("datablock AudioDescription(SilentDesc) { volume = 1; };"
                    "datablock AudioProfile(SilentProf) { description = SilentDesc; filename = \"sounds/beep.wav\"; };");
      // A driver started and stopped, so the state of earlier cases does not
      // count.
      ASSERT_TRUE(startNull());
      // After a start and a shutdown the notice has not been printed yet. The three silent calls
      // below print it only once between them.
      Audio::OpenALShutdown();
      EXPECT_EQ(countPrinted(line), 0);

      EXPECT_STREQ(call({"alxPlay", "SilentProf"}), "0");
      EXPECT_STREQ(call({"alxCreateSource", "SilentProf"}), "0");
      EXPECT_STREQ(call({"alxPlay", "SilentProf", "1 2 3"}), "0");
      EXPECT_EQ(countPrinted(line), 1);

      // A real start makes `alxPlay` return a nonzero handle again.
      ASSERT_TRUE(Audio::OpenALInit());
      EXPECT_STRNE(call({"alxPlay", "SilentProf"}), "0");
      Audio::OpenALShutdown();
      EXPECT_EQ(countPrinted(line), 1);
      // The count moves from 1 to 2 on this play. The notice was printed once before the restart
      // and once again after the next shutdown.
      EXPECT_STREQ(call({"alxPlay", "SilentProf"}), "0");
      EXPECT_EQ(countPrinted(line), 2);
   }
}
