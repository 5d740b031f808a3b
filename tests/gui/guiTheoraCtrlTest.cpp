// The video control on the machine's GL (Mesa, off-screen) with files made
// in the test by the Theora and Vorbis encoders; sound plays on OpenAL
// Soft's null output.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dgl/theoraTestUtil.h"
#include "guiImageFixture.h"
#include "guiRenderFixture.h"

#include "audio/audio.h"
#include "dgl/dgl.h"
#include "gui/controls/guiTheoraCtrl.h"
#include "platform/platformTime.h"
#include "platform/platformWindow.h"

namespace
{
const S32 VideoWidth = 64;
const S32 VideoHeight = 64;

const TheoraTest::Colour RedYuv = {81, 90, 240};

class GuiTheoraCtrlTest : public GuiDrawTest<GuiImageTest>
{
protected:
   bool soundStarted = false;

   GuiTheoraCtrlTest() : GuiDrawTest("video control", VideoWidth, VideoHeight) {}

   void SetUp() override
   {
      GuiDrawTest::SetUp();
      if (IsSkipped()) return;
      if (!gGLCall.glTexImage2D) GTEST_SKIP() << "GL entry points missing";
      gGLState.edgeClampSupported = true;
      gGLState.palettedTextureSupported = false;
      gGLState.textureCompressionSupported = false;
      gGLState.anisotropySupported = false;
      ASSERT_NE(makeProfile(), nullptr);
      // The library reads its output choice once per process.
      setenv("ALSOFT_DRIVERS", "null", 1);
      soundStarted = Audio::OpenALInit();
      ASSERT_TRUE(soundStarted);
   }

   void TearDown() override
   {
      GuiDrawTest::TearDown();
      if (soundStarted) Audio::OpenALShutdown();
   }

   // A file of frames flat red frames at 16 a second, with a tone of the
   // same length.
   void addVideo(const char* name, size_t frames)
   {
      TheoraTest::VideoDesc desc = TheoraTest::flatVideo(frames, RedYuv);
      desc.channels = 1;
      desc.audioSeconds = double(frames) / 16.0;
      const std::vector<uint8_t> bytes = TheoraTest::makeVideo(desc);
      mFolder->write(name, bytes);
      gResourceManager->addResource(name);
   }

   // A control named V over the whole window, asleep.
   GuiTheoraCtrl* makeVideoCtrl(const char* file)
   {
      const std::string script = std::string("new GuiTheoraCtrl(V) { position = \"0 0\"; extent = \"") +
                                 std::to_string(VideoWidth) + " " + std::to_string(VideoHeight) +
                                 "\"; theoraFile = \"" + file + "\"; backgroundColor = \"0 0 255 255\"; };";
      eval(script.c_str());
      return dynamic_cast<GuiTheoraCtrl*>(Sim::findObject("V"));
   }

   void draw(GuiControl* control)
   {
      clearWindow();
      control->onRender(control->getPosition(), control->getBounds());
      readWindow();
   }

   // The window's centre pixel after the last draw.
   ColorI centre() const { return at(VideoWidth / 2, VideoHeight - 1 - VideoHeight / 2); }

   static std::string text(const ColorI& c)
   {
      return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
   }

   static bool isRed(const ColorI& c) { return c.red > 200 && c.green < 60 && c.blue < 60; }

   // Draws while playing until a red frame shows; true when one did.
   bool drawsARedFrame(GuiTheoraCtrl* video)
   {
      for (U32 waited = 0; video->getVideo().isPlaying() && waited < 60000; waited += 5)
      {
         draw(video);
         if (isRed(centre())) return true;
         Platform::sleep(5);
      }
      return false;
   }

   // Waits, without drawing, for playback to end (a hang bound, not a
   // speed check).
   static bool playsToTheEnd(GuiTheoraCtrl* video)
   {
      for (U32 waited = 0; video->getVideo().isPlaying() && waited < 60000; waited += 5)
         Platform::sleep(5);
      return !video->getVideo().isPlaying();
   }

   static U32 loadCount(const char* file)
   {
      const std::string line = std::string("TheoraTexture - Loading file '") + file + "'";
      U32 count = 0;
      for (const CapturedMessage& m : messages())
         if (m.text == line) count++;
      return count;
   }
};

TEST_F(GuiTheoraCtrlTest, PlaysThenTheFirstDrawAfterTheEndSetsDoneAndFillsTheBackground)
{
   addVideo("video/red.ogv", 16);
   GuiTheoraCtrl* video = makeVideoCtrl("video/red.ogv");
   ASSERT_NE(video, nullptr);
   video->awaken();
   ASSERT_TRUE(video->getVideo().isPlaying());
   EXPECT_TRUE(video->getVideo().hasAudio());
   EXPECT_STREQ(eval("return V.done;"), "0");

   // The clock follows the sound while it plays.
   Platform::sleep(150);
   const F32 early = F32(atof(eval("return V.getCurrentTime();")));
   Platform::sleep(250);
   const F32 later = F32(atof(eval("return V.getCurrentTime();")));
   EXPECT_GT(later, early);

   EXPECT_TRUE(drawsARedFrame(video));
   ASSERT_TRUE(playsToTheEnd(video));
   EXPECT_FALSE(video->isDone()) << "only a draw after the end sets it";
   draw(video);
   EXPECT_TRUE(video->isDone());
   EXPECT_STREQ(eval("return V.done;"), "1");
   EXPECT_EQ(text(centre()), "0 0 255");

   // An empty name clears "done" and plays nothing, also at the next draws.
   eval("V.setFile(\"\");");
   EXPECT_FALSE(video->isDone());
   EXPECT_FALSE(video->getVideo().isReady());
   draw(video);
   draw(video);
   EXPECT_FALSE(video->isDone());
   EXPECT_EQ(text(centre()), "0 0 255");
   EXPECT_STREQ(eval("return V.getCurrentTime();"), "0");

   // Applying an inspector edit plays the field's file from the start.
   video->inspectPostApply();
   EXPECT_TRUE(video->getVideo().isPlaying());
   EXPECT_FALSE(video->isDone());
   eval("V.stop();");
   EXPECT_FALSE(video->getVideo().isPlaying());
   EXPECT_TRUE(video->isDone());
}

TEST_F(GuiTheoraCtrlTest, SleepStopsPlaybackOnlyWhenAsked)
{
   addVideo("video/long.ogv", 48);
   for (const bool stopOnSleep : {false, true})
   {
      messages().clear();
      GuiTheoraCtrl* video = makeVideoCtrl("video/long.ogv");
      ASSERT_NE(video, nullptr);
      video->mStopOnSleep = stopOnSleep;
      video->awaken();
      ASSERT_TRUE(video->getVideo().isPlaying());
      video->sleep();
      EXPECT_EQ(video->getVideo().isPlaying(), !stopOnSleep) << stopOnSleep;
      EXPECT_EQ(video->isDone(), stopOnSleep) << stopOnSleep;
      video->awaken();
      EXPECT_EQ(loadCount("video/long.ogv"), 1u) << "waking does not open the file again";
      EXPECT_EQ(video->getVideo().isPlaying(), !stopOnSleep) << stopOnSleep;
      video->deleteObject();
   }
}

TEST_F(GuiTheoraCtrlTest, AFileThatCannotBePlayedDrawsTheBackgroundAndIsNotDone)
{
   mFolder->write("video/junk.ogv", std::vector<uint8_t>(4096, 'z'));
   gResourceManager->addResource("video/junk.ogv");
   for (const char* file : {"video/junk.ogv", "video/missing.ogv"})
   {
      GuiTheoraCtrl* video = makeVideoCtrl(file);
      ASSERT_NE(video, nullptr);
      video->awaken();
      EXPECT_FALSE(video->getVideo().isReady()) << file;
      draw(video);
      EXPECT_EQ(text(centre()), "0 0 255") << file;
      EXPECT_FALSE(video->isDone()) << file;
      video->deleteObject();
   }
}
} // namespace
