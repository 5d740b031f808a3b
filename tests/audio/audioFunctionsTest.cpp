/*
 * Drives the console audio functions through call on a null output device, checking their argument
 * forms, enum names, range checks and the messages they print. SetUp adds a long tone so sources
 * keep playing for a whole test, opens the driver, and defines a 3D description and a profile that
 * plays the tone. Source handles come back as strings, with "0" meaning failure, and later calls
 * pass them back in. The last test deletes blocks from script under a profile that points at them
 * and checks that sounds already playing go on.
 */
#include "audioTestUtil.h"

#include "audio/audioDataBlock.h"

namespace
{
   class AudioFunctionsTest : public AudioTest_Fixture
   {
   protected:
      void SetUp() override
      {
         AudioTest_Fixture::SetUp();
         addFile("sounds/long.wav", AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, 10.0, 440.0)));
         AudioTest::useOutput("null");
         ASSERT_STREQ(call({"OpenALInitDriver"}), "1");
         Con::evaluate("datablock AudioDescription(Desc3D) { is3D = true; referenceDistance = 1; maxDistance = 1000; };"
                       "datablock AudioProfile(Prof) { description = Desc3D; filename = \"sounds/long.wav\"; };");
      }
   };

   TEST_F(AudioFunctionsTest, EnumNamesAndParameters)
   {
      // Enum names match without regard to case, as al_gain and al_vendor show; setting
      // AL_GAIN_LINEAR to 0.5 stores a gain that al_gain reads as 0.123, while AL_GAIN_LINEAR
      // reads back 0.5.
      const std::string h = call({"alxCreateSource", "Prof"});
      ASSERT_NE(h, "0");
      call({"alxSourcef", h.c_str(), "AL_GAIN_LINEAR", "0.5"});
      EXPECT_STREQ(call({"alxGetSourcef", h.c_str(), "al_gain"}), "0.123");
      EXPECT_STREQ(call({"alxGetSourcef", h.c_str(), "AL_GAIN_LINEAR"}), "0.5");

      // A name known elsewhere but wrong for this call is refused by name: AL_POSITION is no float
      // parameter, and AL_GAIN below is no integer one.
      call({"alxSourcef", h.c_str(), "AL_POSITION", "4"});
      EXPECT_TRUE(printed("cAudio_alxSourcef: invalid enum name 'AL_POSITION'"));
      // alxSource3f takes either one string of three numbers or three separate numbers; two
      // numbers print an error.
      call({"alxSource3f", h.c_str(), "AL_POSITION", "1 2 3"});
      EXPECT_STREQ(call({"alxGetSource3f", h.c_str(), "AL_POSITION"}), "  1.000   2.000   3.000");
      call({"alxSource3f", h.c_str(), "AL_POSITION", "4", "5", "6"});
      EXPECT_STREQ(call({"alxGetSource3f", h.c_str(), "AL_POSITION"}), "  4.000   5.000   6.000");
      call({"alxSource3f", h.c_str(), "AL_POSITION", "4", "5"});
      EXPECT_TRUE(printed("cAudio_alxSource3f: wrong number of args"));
      EXPECT_STREQ(call({"alxGetSourcei", h.c_str(), "AL_GAIN"}), "0");
      EXPECT_TRUE(printed("cAudio_alxGetSourcei: invalid enum name 'AL_GAIN'"));
      EXPECT_STRNE(call({"alGetString", "al_vendor"}), "");
      EXPECT_STREQ(call({"alGetString", "AL_GAIN"}), "");
      EXPECT_TRUE(printed("alGetString: invalid enum name 'AL_GAIN'"));

      call({"alListener3f", "AL_POSITION", "7", "8", "9"});
      EXPECT_STREQ(call({"alGetListener3f", "AL_POSITION"}), "  7.000   8.000   9.000");
      call({"alxListenerf", "AL_GAIN_LINEAR", "0.5"});
      EXPECT_STREQ(call({"alxGetListenerf", "AL_GAIN_LINEAR"}), "0.5");
   }

   TEST_F(AudioFunctionsTest, ChannelVolumes)
   {
      // Setting returns 1 on success and 0 for a channel outside the range its message gives; a
      // volume of 7 is held to 1, and reading channel 32 prints an invalid-channel message and
      // gives 0.
      EXPECT_STREQ(call({"alxSetChannelVolume", "40", "0.5"}), "0");
      EXPECT_TRUE(printed("alxSetChannelVolume: channel '40' out of range [0, 32]"));
      EXPECT_STREQ(call({"alxSetChannelVolume", "-1", "0.5"}), "0");
      EXPECT_STREQ(call({"alxSetChannelVolume", "3", "7"}), "1");
      EXPECT_STREQ(call({"alxGetChannelVolume", "3"}), "1");
      EXPECT_STREQ(call({"alxSetChannelVolume", "3", "0.25"}), "1");
      EXPECT_STREQ(call({"alxGetChannelVolume", "3"}), "0.25");
      EXPECT_STREQ(call({"alxGetChannelVolume", "32"}), "0");
      EXPECT_TRUE(printed("alxGetChannelVolume: invalid channel '32'"));
   }

   TEST_F(AudioFunctionsTest, CreateAndPlayForms)
   {
      // Unknown names fail with "0" and a console line; alxCreateSource's line names both profile
      // and description because it accepts either.
      EXPECT_STREQ(call({"alxCreateSource", "Nobody"}), "0");
      EXPECT_TRUE(printed("Unable to locate audio profile/description 'Nobody'"));
      EXPECT_STREQ(call({"alxPlay", "Nobody"}), "0");
      EXPECT_TRUE(printed("Unable to locate audio profile 'Nobody'"));

      // A description plus a file name builds a source with no profile; given no position it sits
      // at 0 0 1.
      const std::string d = call({"alxCreateSource", "Desc3D", "sounds/long.wav"});
      EXPECT_NE(d, "0");
      EXPECT_STREQ(call({"alxGetSource3f", d.c_str(), "AL_POSITION"}), "  0.000   0.000   1.000");
      // Forms with missing components take them as 0.
      const std::string partial = call({"alxCreateSource", "Desc3D", "sounds/long.wav", "5"});
      EXPECT_STREQ(call({"alxGetSource3f", partial.c_str(), "AL_POSITION"}), "  5.000   0.000   0.000");
      // A description alone has no file to play, so creation fails.
      EXPECT_STREQ(call({"alxCreateSource", "Desc3D"}), "0");

      // The trailing numbers are x and y with z taken as 0; with no numbers the sound plays at the
      // origin.
      const std::string played = call({"alxPlay", "Prof", "1", "2"});
      ASSERT_NE(played, "0");
      EXPECT_STREQ(call({"alxIsPlaying", played.c_str()}), "1");
      EXPECT_STREQ(call({"alxGetSource3f", played.c_str(), "AL_POSITION"}), "  1.000   2.000   0.000");
      const std::string origin = call({"alxPlay", "Prof"});
      EXPECT_STREQ(call({"alxGetSource3f", origin.c_str(), "AL_POSITION"}), "  0.000   0.000   0.000");
      // Given an existing handle, alxPlay starts that source and returns the same handle.
      EXPECT_STREQ(call({"alxPlay", d.c_str()}), d.c_str());
      EXPECT_STREQ(call({"alxIsPlaying", "0"}), "0");
      call({"alxStop", d.c_str()});
      EXPECT_STREQ(call({"alxIsPlaying", d.c_str()}), "0");
      // Handle 0 and a source that is not streaming both report -1 for stream position and
      // duration.
      EXPECT_STREQ(call({"alxGetStreamPosition", "0"}), "-1");
      EXPECT_STREQ(call({"alxGetStreamDuration", played.c_str()}), "-1");
      call({"alxStopAll"});
      EXPECT_STREQ(call({"alxIsPlaying", played.c_str()}), "0");
      // Once the driver shuts down no source can be created.
      call({"OpenALShutdownDriver"});
      EXPECT_STREQ(call({"alxCreateSource", "Prof"}), "0");
   }
}

namespace
{
   // A profile keeps its description and sample environment; a script may
   // delete either while the profile stays and its sounds play. The profile
   // then reads the field empty and plays only what it still can.
   TEST_F(AudioFunctionsTest, ScriptDeletesABlockAProfileKeeps)
   {
      Con::evaluate("datablock AudioSampleEnvironment(SEnv) { room = 200; };"
                    "datablock AudioDescription(Loop) { isLooping = true; };"
                    "datablock AudioProfile(EnvProf) { description = Loop; environment = SEnv;"
                    "  filename = \"sounds/long.wav\"; };");
      // Each row deletes one block a profile points at while a sound from that profile plays;
      // playsAfter says whether the profile can still start a new sound, which only the loss of
      // the sample environment allows.
      const struct
      {
         const char* name;
         const char* profile;
         const char* deleted;
         const char* field;
         bool playsAfter;
      } rows[] = {
          {"description of a playing profile", "Prof", "Desc3D", "description", false},
          {"sample environment of a looping sound", "EnvProf", "SEnv", "environment", true},
          {"description of a looping sound", "EnvProf", "Loop", "description", false},
      };
      for (const auto& row : rows)
      {
         SCOPED_TRACE(row.name);
         const std::string playing = call({"alxPlay", row.profile});
         ASSERT_NE(playing, "0");
         // Deleting from script must remove the object outright; alxUpdate then runs one pass of
         // the audio update before the checks.
         EXPECT_STREQ(Con::evaluate((std::string(row.deleted) + ".delete(); return isObject(" + row.deleted +
                                     ");")
                                        .c_str()),
                      "0");
         alxUpdate();
         EXPECT_STREQ(call({"alxIsPlaying", playing.c_str()}), "1") << "what plays goes on";
         const std::string again = call({"alxPlay", row.profile});
         EXPECT_EQ(again != "0", row.playsAfter);
         // The profile's field reads empty once its block is gone.
         EXPECT_STREQ(Con::evaluate((std::string("return ") + row.profile + "." + row.field + ";").c_str()), "");
         // Stopping everything and updating between rows keeps one row's sound from counting in
         // the next.
         call({"alxStopAll"});
         alxUpdate();
      }
   }
}
