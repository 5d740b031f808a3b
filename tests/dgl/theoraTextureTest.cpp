// Video textures: the audio timer, the colour conversion, header parsing and
// playback of files made here with the Theora and Vorbis encoders. Sound
// goes through OpenAL Soft's null output; the frame texture is checked on a
// real GL when a context can be made.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "glTestContext.h"

#include "dglTestUtil.h"
#include "theoraTestUtil.h"

#include "audio/audio.h"
#include "console/consoleTestFixture.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/gTheora.h"
#include "platform/platformThread.h"
#include "platform/platformTime.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace DglTest;
using TheoraTest::Colour;
using TheoraTest::VideoDesc;

namespace
{
// ---- audio timer ------------------------------------------------------------------

class MagicalTamselTest : public ConsoleTest
{
};

TEST_F(MagicalTamselTest, AdvancingTakesTheBufferAndEveryOlderOne)
{
   // 'p' posts (id, seconds); 'a' asks for id and expects seconds; 'r' resets.
   struct Step
   {
      char op;
      U32 id;
      F64 seconds;
      // The queue length expected after the step; it is checked after every op, posts and resets
      // included.
      U32 queuedAfter;
   };
   const struct
   {
      const char* name;
      std::vector<Step> steps;
   } cases[] = {
       {"oldest node and those before it",
        {{'p', 1, 0.5, 1}, {'p', 2, 0.25, 2}, {'p', 3, 0.125, 3}, {'a', 2, 0.75, 1}, {'a', 3, 0.125, 0}}},
       {"same id twice gives 0 the second time",
        {{'p', 7, 0.5, 1}, {'p', 8, 0.5, 2}, {'a', 7, 0.5, 1}, {'a', 7, 0.0, 1}}},
       {"unknown id gives 0 and keeps the list", {{'p', 4, 0.5, 1}, {'a', 9, 0.0, 1}, {'a', 4, 0.5, 0}}},
       {"reused id: the oldest occurrence goes first",
        {{'p', 5, 0.5, 1},
         {'p', 6, 0.25, 2},
         {'p', 5, 0.125, 3},
         {'a', 5, 0.5, 2},
         {'a', 6, 0.25, 1},
         {'a', 5, 0.125, 0}}},
       {"reset forgets the list and the last id",
        {{'p', 1, 0.5, 1}, {'a', 1, 0.5, 0}, {'r', 0, 0, 0}, {'p', 1, 0.25, 1}, {'a', 1, 0.25, 0}}},
   };
   for (const auto& c : cases)
   {
      MagicalTamsel timer;
      for (size_t i = 0; i < c.steps.size(); i++)
      {
         const Step& s = c.steps[i];
         if (s.op == 'p')
            timer.postBuffer(s.id, s.seconds);
         else if (s.op == 'a')
            EXPECT_DOUBLE_EQ(timer.advancetime(s.id), s.seconds) << c.name << " step " << i;
         else
            timer.reset();
         EXPECT_EQ(timer.getQueuedCount(), s.queuedAfter) << c.name << " step " << i;
      }
   }
   // The unknown id 9 in the third case logs this warning.
   EXPECT_TRUE(printed("MagicalTamsel::advancetime - no last occurrence for buffer 9 found!"));
}

TEST_F(MagicalTamselTest, NodesAreSoundAfterTheListEmpties)
{
   // Emptying the list frees the node blocks; nodes freed before must not
   // be handed out again (AddressSanitizer watches the reuse).
   MagicalTamsel timer;
   for (int round = 0; round < 3; round++)
   {
      for (U32 id = 1; id <= 40; id++)
         timer.postBuffer(id, 0.01);
      // Forty posts of 0.01 s: advancing to 20 sums the first 20 for 0.20, and advancing to 40
      // sums the other 20. EXPECT_NEAR is used because 0.01 has no exact binary form. The three
      // rounds empty the list and refill it.
      EXPECT_NEAR(timer.advancetime(20), 0.20, 1e-9) << round;
      EXPECT_NEAR(timer.advancetime(40), 0.20, 1e-9) << round;
      EXPECT_EQ(timer.getQueuedCount(), 0u);
   }
}

// Thread runs a plain function with one S32 argument, so the timer reaches the poster through this
// global, which is set before the thread starts.
struct PosterArgs
{
   MagicalTamsel* timer;
};
PosterArgs gPoster;

void postMany(S32 count)
{
   // Posts ids 1 to count in order, each worth 0.001 s.
   for (S32 i = 1; i <= count; i++)
      gPoster.timer->postBuffer(U32(i), 0.001);
}

TEST_F(MagicalTamselTest, PostingAndAdvancingOnTwoThreads)
{
   MagicalTamsel timer;
   gPoster.timer = &timer;
   const S32 count = 20000;
   F64 total = 0.0;
   {
      Thread poster(postMany, count);
      for (S32 i = 0; i < 2000; i++)
      {
         // Ids not posted yet only warn.
         total += timer.advancetime(U32(1 + (i * 7) % count));
      }
   }
   // Advancing to the last id takes whatever is left. The total reaches 20000 * 0.001 = 20.0 only
   // if every buffer is counted exactly once across both threads.
   total += timer.advancetime(U32(count));
   EXPECT_NEAR(total, count * 0.001, 1e-6);
   EXPECT_EQ(timer.getQueuedCount(), 0u);
}

// ---- colour conversion --------------------------------------------------------

TEST(TheoraColourTest, KnownValues)
{
   const struct
   {
      const char* name;
      U8 y, u, v;
      U8 r, g, b;
   } cases[] = {
       {"video black", 16, 128, 128, 0, 0, 0},
       {"video white", 235, 128, 128, 254, 254, 254},
       {"red", 81, 90, 240, 254, 0, 0},
       {"green", 145, 54, 34, 0, 255, 1},
       {"blue", 41, 240, 110, 0, 0, 255},
       {"mid grey", 126, 128, 128, 128, 128, 128},
       {"all high clamps", 255, 255, 255, 255, 125, 255},
       {"all low clamps", 0, 0, 0, 0, 135, 0},
   };
   // The table shows truncation, since video white 235 gives 254. With Y, U and V all at 255,
   // green is 1.164 * 239 - 0.813 * 127 - 0.391 * 127 ≈ 125. With all at 0, green is -18.6 + 104.1
   // + 50.0 ≈ 135, while red and blue clamp.
   for (const auto& c : cases)
   {
      U8 rgb[3];
      TheoraTexture::yuvToRgb(c.y, c.u, c.v, rgb);
      EXPECT_EQ(rgb[0], c.r) << c.name;
      EXPECT_EQ(rgb[1], c.g) << c.name;
      EXPECT_EQ(rgb[2], c.b) << c.name;
   }
}

TEST(TheoraColourTest, TablesFollowTheStandardEquations)
{
   // ITU-R BT.601 video range in floating point; the fixed-point tables
   // round down twice, so they stay within 2 of it.
   auto clampF = [](double v) { return v < 0.0 ? 0.0 : v > 255.0 ? 255.0 : v; };
   // A coarse grid of 52 luma values by 16 by 16 chroma values, with steps that reach both 0 and
   // 255.
   for (int y = 0; y < 256; y += 5)
      for (int u = 0; u < 256; u += 17)
         for (int v = 0; v < 256; v += 17)
         {
            U8 rgb[3];
            TheoraTexture::yuvToRgb(U8(y), U8(u), U8(v), rgb);
            // Video range: luma 16 maps to 0, and each step above it adds 1.164.
            const double yy = 1.164 * (y - 16);
            const double r = clampF(yy + 1.596 * (v - 128));
            const double g = clampF(yy - 0.813 * (v - 128) - 0.391 * (u - 128));
            const double b = clampF(yy + 2.018 * (u - 128));
            ASSERT_NEAR(rgb[0], r, 2.0) << y << " " << u << " " << v;
            ASSERT_NEAR(rgb[1], g, 2.0) << y << " " << u << " " << v;
            ASSERT_NEAR(rgb[2], b, 2.0) << y << " " << u << " " << v;
         }
}

TEST(TheoraColourTest, PictureConversionReadsFromTheOffsetAndSharesChroma)
{
   // 8 x 6 luma with 4 x 3 chroma; luma encodes its own position, chroma
   // its pair, so every output pixel tells where it was read from.
   const S32 w = 8, h = 6, cw = 4, ch = 3;
   std::vector<U8> yPlane(w * h), uPlane(cw * ch), vPlane(cw * ch);
   // Luma is 16 + 16y + x, so every value in the 8 x 6 plane differs and a wrong row or column
   // shows up as a wrong colour.
   for (S32 y = 0; y < h; y++)
      for (S32 x = 0; x < w; x++)
         yPlane[y * w + x] = U8(16 + y * 16 + x);
   for (S32 y = 0; y < ch; y++)
      for (S32 x = 0; x < cw; x++)
      {
         uPlane[y * cw + x] = U8(100 + y * 10 + x);
         vPlane[y * cw + x] = U8(150 + y * 10 + x);
      }
   // The output at picture position (x, y) reads luma at the offset position and chroma at half of
   // it, so horizontal and vertical neighbours share chroma.
   auto expected = [&](S32 sx, S32 sy)
   {
      U8 rgb[3];
      TheoraTexture::yuvToRgb(yPlane[sy * w + sx], uPlane[(sy / 2) * cw + sx / 2],
                              vPlane[(sy / 2) * cw + sx / 2], rgb);
      return ColorI(rgb[0], rgb[1], rgb[2]);
   };

   struct Case
   {
      const char* name;
      bool flipped; // rows stored bottom-up with a negative stride
      U32 offsetX, offsetY, width, height;
   };
   // In the odd case, columns 3 to 7 reach the plane's right edge, and column 3 shares chroma
   // column 1 with column 2, which lies outside the picture.
   const Case cases[] = {
       {"whole frame", false, 0, 0, 8, 6},
       {"odd offset and size", false, 3, 1, 5, 5},
       {"negative strides", true, 2, 2, 4, 3},
   };
   for (const Case& c : cases)
   {
      // The flipped case writes the rows in reverse into the stores and points at their last rows
      // with negative strides. The logical picture is unchanged, so expected() on the original
      // planes still holds.
      std::vector<U8> yStore(yPlane), uStore(uPlane), vStore(vPlane);
      // Luma width, height and stride, then the same three for chroma; the stride is the value the
      // flipped case negates.
      TheoraTexture::Planes planes = {yPlane.data(), uPlane.data(), vPlane.data(), w, h, w, cw, ch, cw};
      if (c.flipped)
      {
         for (S32 y = 0; y < h; y++)
            std::memcpy(&yStore[(h - 1 - y) * w], &yPlane[y * w], w);
         for (S32 y = 0; y < ch; y++)
         {
            std::memcpy(&uStore[(ch - 1 - y) * cw], &uPlane[y * cw], cw);
            std::memcpy(&vStore[(ch - 1 - y) * cw], &vPlane[y * cw], cw);
         }
         planes = {
             &yStore[(h - 1) * w], &uStore[(ch - 1) * cw], &vStore[(ch - 1) * cw], w, h, -w, cw, ch, -cw};
      }
      // The bitmap is larger than every picture and pre-filled with (1, 2, 3), so any write
      // outside the width-by-height corner shows.
      GBitmap out(8, 8, false, GBitmap::RGB);
      out.fillRect(RectI(0, 0, 8, 8), ColorI(1, 2, 3));
      ASSERT_TRUE(TheoraTexture::convertPicture(planes, c.offsetX, c.offsetY, c.width, c.height, out))
          << c.name;
      for (U32 y = 0; y < 8; y++)
         for (U32 x = 0; x < 8; x++)
         {
            ColorI got;
            out.getColor(x, y, got);
            const ColorI want = x < c.width && y < c.height ? expected(S32(c.offsetX + x), S32(c.offsetY + y))
                                                            : ColorI(1, 2, 3);
            ASSERT_EQ(got, want) << c.name << " at " << x << "," << y;
         }
   }

   // Refused without writing: a picture beyond the planes, a small or
   // non-RGB bitmap, chroma planes too small.
   TheoraTexture::Planes planes = {yPlane.data(), uPlane.data(), vPlane.data(), w, h, w, cw, ch, cw};
   GBitmap out(8, 8, false, GBitmap::RGB);
   GBitmap small(4, 4, false, GBitmap::RGB);
   GBitmap rgba(8, 8, false, GBitmap::RGBA);
   // 1 + 8 exceeds the 8 columns, and 1 + 6 on the next line exceeds the 6 rows.
   EXPECT_FALSE(TheoraTexture::convertPicture(planes, 1, 0, 8, 6, out));
   EXPECT_FALSE(TheoraTexture::convertPicture(planes, 0, 1, 8, 6, out));
   EXPECT_FALSE(TheoraTexture::convertPicture(planes, 0, 0, 8, 6, small));
   EXPECT_FALSE(TheoraTexture::convertPicture(planes, 0, 0, 8, 6, rgba));
   // The offset plus 32 wraps past the 32-bit range to 16; the call must still refuse.
   EXPECT_FALSE(TheoraTexture::convertPicture(planes, 0xFFFFFFF0u, 0, 32, 6, out));
   TheoraTexture::Planes narrowChroma = planes;
   // Three chroma columns cannot cover 8 luma columns, which need 4.
   narrowChroma.uvWidth = 3;
   EXPECT_FALSE(TheoraTexture::convertPicture(narrowChroma, 0, 0, 8, 6, out));
}

// ---- playback ---------------------------------------------------------------------

const Colour Red = {81, 90, 240};
const Colour Blue = {41, 240, 110};
const Colour Grey = {126, 128, 128};

// Red, Blue and Grey are the Y'CbCr rows of the known-value table, so Red gives 254, 0, 0. The
// expectations go through the same converter, which leaves only codec loss for near() to absorb.
ColorI rgbOf(Colour c)
{
   U8 rgb[3];
   TheoraTexture::yuvToRgb(c.y, c.u, c.v, rgb);
   return ColorI(rgb[0], rgb[1], rgb[2]);
}

// Per-channel absolute difference; the tests pass 12 or 6 to allow for lossy coding.
bool near(const ColorI& a, const ColorI& b, S32 tolerance)
{
   return std::abs(S32(a.red) - S32(b.red)) <= tolerance &&
          std::abs(S32(a.green) - S32(b.green)) <= tolerance &&
          std::abs(S32(a.blue) - S32(b.blue)) <= tolerance;
}

// Console, a resource tree in a temp folder and a texture manager without
// GL uploads; the sound driver on OpenAL Soft's null output when asked.
class TheoraTextureTest : public ConsoleTest
{
protected:
   std::unique_ptr<TempWorkingFolder> folder;
   bool soundStarted = false;

   void SetUp() override
   {
      ConsoleTest::SetUp();
      folder.reset(new TempWorkingFolder);
      ResourceManager::create();
      TextureManager::create();
      // With uploads off, frame contents are checked on the texture's bitmap; the GL fixture turns
      // uploads back on.
      TextureManager::setUploadsAllowed(false);
   }

   void TearDown() override
   {
      // OpenAL is shut down only when its init succeeded; the other steps undo setup in reverse
      // order.
      if (soundStarted) Audio::OpenALShutdown();
      TextureManager::setUploadsAllowed(true);
      TextureManager::preDestroy();
      TextureManager::destroy();
      ResourceManager::destroy();
      folder.reset();
      ConsoleTest::TearDown();
   }

   bool startSound()
   {
      // The library reads its output choice once per process.
      setenv("ALSOFT_DRIVERS", "null", 1);
      soundStarted = Audio::OpenALInit();
      return soundStarted;
   }

   void addFile(const std::string& name, const std::vector<uint8_t>& bytes)
   {
      folder->write(name, bytes);
      // Writing alone does not make a file openable by name; registering it does.
      gResourceManager->addResource(name.c_str());
   }

   // Waits for the decoder thread to finish on its own; false when it is
   // still playing after a generous bound (a hang, not a speed check).
   static bool playsToTheEnd(TheoraTexture& video)
   {
      // Polls every 5 ms and gives up after 60000 ms of sleep in total.
      for (U32 waited = 0; video.isPlaying() && waited < 60000; waited += 5)
         Platform::sleep(5);
      return !video.isPlaying();
   }

   static ColorI pixel(const TheoraTexture& video, U32 x, U32 y)
   {
      ColorI c;
      video.getTexture().getBitmap()->getColor(x, y, c);
      return c;
   }
};

TEST_F(TheoraTextureTest, SetFileFailuresAreReportedAndLeaveItClosed)
{
   // Builds a hook that overwrites one byte of one header packet, and the size check leaves short
   // packets alone. Byte 1 is the first letter of the codec name that follows the packet-type
   // byte, so 'x' breaks the comment header's signature.
   auto patchByte = [](int which, size_t at, uint8_t value)
   {
      return [=](std::vector<uint8_t>& packet, int index)
      {
         if (index == which && packet.size() > at) packet[at] = value;
      };
   };
   VideoDesc noVideo;
   noVideo.video = false;
   noVideo.channels = 1;
   noVideo.audioSeconds = 0.1;
   VideoDesc badTheoraComment = TheoraTest::flatVideo(2, Grey);
   badTheoraComment.patchVideoHeader = patchByte(1, 1, 'x');
   VideoDesc badVorbisComment = TheoraTest::flatVideo(2, Grey);
   badVorbisComment.channels = 1;
   badVorbisComment.audioSeconds = 0.1;
   badVorbisComment.patchAudioHeader = patchByte(1, 1, 'x');
   VideoDesc tooWide = TheoraTest::flatVideo(2, Grey);
   // Frame width in macroblocks (bytes 10-11 of the first header): 512 * 16.
   tooWide.patchVideoHeader = [](std::vector<uint8_t>& packet, int index)
   {
      // 0x0200 is 512 macroblocks, and 512 * 16 = 8192 pixels, the width named in the expected
      // message.
      if (index == 0)
      {
         packet[10] = 0x02;
         packet[11] = 0x00;
      }
   };
   const std::vector<uint8_t> whole = TheoraTest::makeVideo(TheoraTest::flatVideo(2, Grey));
   // The first page only: 27 header bytes, one lacing value, the body.
   const std::vector<uint8_t> firstPage(whole.begin(), whole.begin() + 28 + whole[27]);

   const struct
   {
      const char* name;
      std::vector<uint8_t> bytes; // empty: no file at all
      std::vector<std::string> messages;
   } cases[] = {
       {"missing", {}, {"TheoraTexture::setFile - Theora file 'video/missing.ogv' not found."}},
       {"not ogg",
        std::vector<uint8_t>(9000, 'z'),
        {"TheoraTexture::parseHeaders - No theora stream headers found.",
         "TheoraTexture::setFile - Failed to parse Ogg headers"}},
       {"sound only",
        TheoraTest::makeVideo(noVideo),
        {"TheoraTexture::parseHeaders - No theora stream headers found."}},
       {"first page only",
        firstPage,
        {"TheoraTexture::parseHeaders - End of file while searching for codec headers.",
         "TheoraTexture::setFile - Failed to parse Ogg headers"}},
       {"bad theora comment",
        TheoraTest::makeVideo(badTheoraComment),
        {"TheoraPlayer::parseHeaders - Error parsing Theora stream headers; corrupt stream?  (failed to "
         "decode)"}},
       {"bad vorbis comment",
        TheoraTest::makeVideo(badVorbisComment),
        {"Error parsing Vorbis stream headers; corrupt stream? (bad synthesis_headerin)"}},
       {"too wide",
        TheoraTest::makeVideo(tooWide),
        {"TheoraTexture::setFile - Unsupported video size 8192x32."}},
   };
   for (const auto& c : cases)
   {
      // The missing case is never written, so its name stays unregistered.
      const std::string name = std::string("video/") + (c.bytes.empty() ? "missing" : c.name) + ".ogv";
      if (!c.bytes.empty()) addFile(name, c.bytes);
      // Cleared so that printed() sees only this case's output.
      messages().clear();
      TheoraTexture video;
      EXPECT_FALSE(video.setFile(name.c_str())) << c.name;
      for (const std::string& m : c.messages)
         EXPECT_TRUE(printed(m)) << c.name << ": " << m;
      // Each failure must leave no playback, no ready state and no texture.
      EXPECT_FALSE(video.isReady()) << c.name;
      EXPECT_FALSE(video.isPlaying()) << c.name;
      EXPECT_TRUE(video.getTexture().isNull()) << c.name;
   }
}

// A coded frame of 48x32 with a 30x20 picture at (8, 2), a blue border and six red frames.
TEST_F(TheoraTextureTest, VideoWithoutSoundPlaysOnTheTickClock)
{
   VideoDesc desc;
   desc.width = 48;
   desc.height = 32;
   desc.pictureWidth = 30;
   desc.pictureHeight = 20;
   desc.offsetX = 8;
   desc.offsetY = 2; // from the top: a reader counting from the bottom would meet the border
   desc.border = Blue;
   desc.frames.assign(6, Red);
   addFile("video/red.ogv", TheoraTest::makeVideo(desc));

   TheoraTexture video;
   ASSERT_TRUE(video.setFile("video/red.ogv"));
   EXPECT_TRUE(video.isReady());
   EXPECT_FALSE(video.hasAudio());
   EXPECT_TRUE(printed("TheoraTexture - Loading file 'video/red.ogv'"));
   // The 16.00 fps comes from the default 16/1 rate.
   EXPECT_TRUE(printed("   Ogg logical stream 1 is Theora 48x32 16.00 fps video"));
   EXPECT_TRUE(printed("      - Frame content is 30x20 with offset (8,2)."));
   ASSERT_TRUE(playsToTheEnd(video));
   EXPECT_EQ(video.getFramesDecoded(), 6u);
   // Every frame must be decoded, but how many are shown depends on timing, so only one is
   // required.
   EXPECT_GE(video.getFramesShown(), 1u);
   EXPECT_EQ(video.getAudioBuffersQueued(), 0u);

   // The texture's bitmap is the coded size; the picture is at its corner.
   const GBitmap* bitmap = video.getTexture().getBitmap();
   ASSERT_NE(bitmap, nullptr);
   EXPECT_EQ(bitmap->getWidth(), 48u);
   EXPECT_EQ(bitmap->getHeight(), 32u);
   EXPECT_EQ(video.getPictureWidth(), 30u);
   EXPECT_EQ(video.getPictureHeight(), 20u);
   // The bitmap starts black and stays black until refresh copies a frame in.
   EXPECT_EQ(pixel(video, 5, 5), ColorI(0, 0, 0)) << "nothing shown before refresh";
   video.refresh();
   const ColorI red = rgbOf(Red);
   // After refresh, the red picture fills the top-left 30x20. Pixel (40, 25) stays black, so
   // neither the blue border nor anything past the picture is copied.
   for (U32 y = 0; y < 20; y++)
      for (U32 x = 0; x < 30; x++)
         ASSERT_TRUE(near(pixel(video, x, y), red, 12)) << x << "," << y;
   EXPECT_EQ(pixel(video, 40, 25), ColorI(0, 0, 0)) << "outside the picture";

   video.close();
   EXPECT_FALSE(video.isReady());
}

TEST_F(TheoraTextureTest, VideoWithVorbisPlaysThroughTheNullDevice)
{
   ASSERT_TRUE(startSound());
   VideoDesc desc = TheoraTest::flatVideo(8, Grey);
   desc.channels = 1;
   desc.audioSeconds = 0.5;
   addFile("video/tone.ogv", TheoraTest::makeVideo(desc));

   TheoraTexture video;
   ASSERT_TRUE(video.setFile("video/tone.ogv"));
   EXPECT_TRUE(video.hasAudio());
   // Stream 2 is the default audio serial, and 0.5 s at 22050 Hz is 11025 samples.
   EXPECT_TRUE(printed("   Ogg logical stream 2 is Vorbis 1 channel 22050 Hz audio."));
   ASSERT_TRUE(playsToTheEnd(video));
   EXPECT_EQ(video.getFramesDecoded(), 8u);
   EXPECT_GE(video.getFramesShown(), 1u);
   EXPECT_GT(video.getAudioBuffersQueued(), 1u);
   // Both values must lie within 0.01 s of the half second of sound that was written.
   EXPECT_NEAR(video.getAudioSecondsQueued(), 0.5, 0.01) << "every sample reached the source";
   EXPECT_NEAR(video.getAudioClockReached(), 0.5, 0.01) << "the device played every buffer";
   video.refresh();
   EXPECT_TRUE(near(pixel(video, 16, 16), rgbOf(Grey), 6));
}

TEST_F(TheoraTextureTest, StereoVideoLongerThanItsSoundStillEnds)
{
   // The sound clock stops with the sound; later frames come after the
   // wait limit, and playback still ends.
   ASSERT_TRUE(startSound());
   VideoDesc desc = TheoraTest::flatVideo(3, Grey);
   // Three frames at 8 fps last 0.375 s, against 0.2 s of stereo sound.
   desc.fpsNumerator = 8;
   desc.channels = 2;
   desc.audioSeconds = 0.2;
   addFile("video/short.ogv", TheoraTest::makeVideo(desc));

   TheoraTexture video;
   ASSERT_TRUE(video.setFile("video/short.ogv"));
   EXPECT_TRUE(video.hasAudio());
   ASSERT_TRUE(playsToTheEnd(video));
   EXPECT_EQ(video.getFramesDecoded(), 3u);
   EXPECT_NEAR(video.getAudioSecondsQueued(), 0.2, 0.01);
   EXPECT_NEAR(video.getAudioClockReached(), 0.2, 0.01);
}

TEST_F(TheoraTextureTest, SoundLongerThanTheVideoIsFedToTheEnd)
{
   ASSERT_TRUE(startSound());
   VideoDesc desc = TheoraTest::flatVideo(2, Grey);
   desc.channels = 1;
   // Two frames at 16 fps end at 0.125 s, while the sound runs on to 0.6 s.
   desc.audioSeconds = 0.6;
   addFile("video/tail.ogv", TheoraTest::makeVideo(desc));

   TheoraTexture video;
   ASSERT_TRUE(video.setFile("video/tail.ogv"));
   ASSERT_TRUE(playsToTheEnd(video));
   EXPECT_EQ(video.getFramesDecoded(), 2u);
   EXPECT_NEAR(video.getAudioSecondsQueued(), 0.6, 0.01);
   EXPECT_GT(video.getAudioClockReached(), 0.2) << "the sound went on after the last frame";
}

TEST_F(TheoraTextureTest, WithoutASoundDriverTheVideoPlaysSilently)
{
   // startSound is not called here, so no source can be made. The file still opens, the sound is
   // dropped and the frames play.
   VideoDesc desc = TheoraTest::flatVideo(3, Grey);
   desc.channels = 1;
   desc.audioSeconds = 0.2;
   addFile("video/mute.ogv", TheoraTest::makeVideo(desc));

   TheoraTexture video;
   ASSERT_TRUE(video.setFile("video/mute.ogv"));
   EXPECT_TRUE(printed("Could not alxCreateSource for oggMixedStream.\n"));
   EXPECT_FALSE(video.hasAudio());
   ASSERT_TRUE(playsToTheEnd(video));
   EXPECT_EQ(video.getFramesDecoded(), 3u);
   EXPECT_EQ(video.getAudioBuffersQueued(), 0u);
}

TEST_F(TheoraTextureTest, StopCloseAndReopenWhilePlaying)
{
   ASSERT_TRUE(startSound());
   // Forty frames at 16 fps last 2.5 s, the same length as the sound.
   VideoDesc desc = TheoraTest::flatVideo(40, Grey);
   desc.channels = 2;
   desc.audioSeconds = 2.5;
   addFile("video/long.ogv", TheoraTest::makeVideo(desc));
   addFile("video/plain.ogv", TheoraTest::makeVideo(TheoraTest::flatVideo(40, Red)));

   TheoraTexture video;
   // A stop right after the start must end the thread, not wait for it forever.
   ASSERT_TRUE(video.setFile("video/long.ogv"));
   video.stop();
   EXPECT_FALSE(video.isPlaying());
   // stop ends playback but keeps the file open; only close clears the ready state.
   EXPECT_TRUE(video.isReady());

   // Opening another file while one plays closes the first.
   ASSERT_TRUE(video.setFile("video/long.ogv"));
   // The short sleep lets the first playback get going before the second setFile has to close it.
   Platform::sleep(50);
   ASSERT_TRUE(video.setFile("video/plain.ogv"));
   // plain.ogv has no sound, so hasAudio reports the new file, not the old one.
   EXPECT_FALSE(video.hasAudio());
   EXPECT_TRUE(video.isPlaying());
   video.close();
   EXPECT_FALSE(video.isPlaying());
   EXPECT_FALSE(video.isReady());

   // Destruction while playing stops and frees everything.
   auto playing = std::make_unique<TheoraTexture>();
   ASSERT_TRUE(playing->setFile("video/long.ogv"));
   Platform::sleep(20);
   // Resetting the pointer runs the destructor while the decoder thread may still be running.
   playing.reset();
}

TEST_F(TheoraTextureTest, RefreshedFramesAreWhole)
{
   // Frames alternate between two colours while the main thread refreshes:
   // each refresh must show one frame, never parts of two.
   VideoDesc desc;
   // 160x128 at 50 fps, with thirty frames alternating blue and red.
   desc.width = desc.pictureWidth = 160;
   desc.height = desc.pictureHeight = 128;
   desc.fpsNumerator = 50;
   for (int i = 0; i < 30; i++)
      desc.frames.push_back(i % 2 ? Red : Blue);
   addFile("video/blink.ogv", TheoraTest::makeVideo(desc));

   TheoraTexture video;
   ASSERT_TRUE(video.setFile("video/blink.ogv"));
   const ColorI red = rgbOf(Red), blue = rgbOf(Blue);
   U32 checked = 0;
   // The loop runs past the end of playback until one frame is checked, but it breaks if playback
   // ends before any frame was seen.
   while (video.isPlaying() || checked == 0)
   {
      video.refresh();
      const ColorI first = pixel(video, 0, 0);
      // Before the first frame the pixel is black and matches neither colour, so that refresh is
      // skipped. Once it matches, a grid of every 7th row and every 5th column must match the same
      // colour.
      if (near(first, red, 12) || near(first, blue, 12))
      {
         checked++;
         for (U32 y = 0; y < 128; y += 7)
            for (U32 x = 0; x < 160; x += 5)
               ASSERT_TRUE(near(pixel(video, x, y), first, 12)) << x << "," << y;
      }
      if (!video.isPlaying() && checked == 0) break;
      Platform::sleep(3);
   }
   EXPECT_GE(checked, 1u);
}

// ---- the frame texture on a real GL -----------------------------------------------

struct VideoGLContext : GLTestContext
{
   VideoGLContext() : GLTestContext("video", 64, 64) {}
   static VideoGLContext& get()
   {
      // Made once on first use and kept for the process, so every test reuses one context.
      static VideoGLContext* instance = new VideoGLContext;
      return *instance;
   }
};

class TheoraTextureGLTest : public TheoraTextureTest
{
protected:
   // gGLCall as it was before bind; it is restored on a skip and in TearDown.
   GLCallTable saved;
   // gtest still calls TearDown after a skip in SetUp, so this flag records whether the base setup
   // ran.
   bool running = false;

   void SetUp() override
   {
      VideoGLContext& gl = VideoGLContext::get();
      if (!gl.open()) GTEST_SKIP() << "no GL context: " << gl.error;
      saved = gGLCall;
      gl.bind();
      if (!gGLCall.glGenTextures || !gGLCall.glGetTexImage || !gGLCall.glTexImage2D)
      {
         gGLCall = saved;
         GTEST_SKIP() << "GL entry points missing";
      }
      running = true;
      TheoraTextureTest::SetUp();
      // The base SetUp turned uploads off, and this fixture needs real textures.
      TextureManager::setUploadsAllowed(true);
      // The capability flags are set to fixed values rather than read from the context.
      gGLState.edgeClampSupported = true;
      gGLState.palettedTextureSupported = false;
      gGLState.textureCompressionSupported = false;
      gGLState.anisotropySupported = false;
   }

   void TearDown() override
   {
      if (!running) return;
      TheoraTextureTest::TearDown();
      gGLCall = saved;
   }
};

TEST_F(TheoraTextureGLTest, RefreshUploadsTheNewestFrame)
{
   addFile("video/red.ogv", TheoraTest::makeVideo(TheoraTest::flatVideo(3, Red)));
   TheoraTexture video;
   ASSERT_TRUE(video.setFile("video/red.ogv"));
   ASSERT_TRUE(playsToTheEnd(video));
   const U32 name = video.getTexture().getGLName();
   ASSERT_NE(name, 0u);
   video.refresh();
   // A refresh after playback must reuse the same texture name, not make a new one.
   EXPECT_EQ(video.getTexture().getGLName(), name) << "updated in place";

   std::vector<U8> pixels(32 * 32 * 3);
   gGLCall.glBindTexture(GL_TEXTURE_2D, name);
   // Pack alignment 1 keeps the read-back rows tightly packed at 96 bytes each.
   gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
   gGLCall.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
   EXPECT_TRUE(near(ColorI(pixels[0], pixels[1], pixels[2]), rgbOf(Red), 12));
   // The byte offset of the last pixel of the default 32x32 frame, at three bytes a pixel.
   const size_t last = (32 * 32 - 1) * 3;
   EXPECT_TRUE(near(ColorI(pixels[last], pixels[last + 1], pixels[last + 2]), rgbOf(Red), 12));
   EXPECT_EQ(gGLCall.glGetError(), GLenum(GL_NO_ERROR));
}
} // namespace
