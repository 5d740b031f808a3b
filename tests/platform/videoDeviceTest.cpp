// Device choice, preferences, resolution steps, list filters and gamma with
// scripted devices; the OpenGL device's mode and gamma rules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/consoleTestFixture.h"
#include "platform/openGLDevice.h"
#include "platform/platformVideo.h"

namespace
{
   // A shared log of calls from all fake devices, in order. SetUp clears it.
   std::vector<std::string> gCalls;

   // A scripted device. It logs activate, shutdown and mode calls to gCalls as text, and it writes
   // the current resolution and full-screen flag into Video's statics as a working device would.
   class FakeDisplayDevice : public DisplayDevice
   {
   public:
      bool activateResult = true;
      F32 gamma = 1.0f;
      bool gammaReadable = true;
      S32 gammaSets = 0;
      F32 lastGamma = 0.0f;

      // The modes are copied into mResolutionList in the order given. The resolution-step tests
      // depend on that order.
      FakeDisplayDevice(const char* name, std::vector<Resolution> modes)
      {
         mDeviceName = name;
         for (const Resolution& mode : modes)
            mResolutionList.push_back(mode);
      }

      void init() override {}
      bool activate(U32 w, U32 h, U32 bpp, bool fs) override
      {
         gCalls.push_back(std::string("activate ") + mDeviceName + " " + std::to_string(w) + "x" +
                          std::to_string(h) + "x" + std::to_string(bpp) + (fs ? " fs" : " w"));
         // When activation fails, Video's current resolution is left as it was. The result is
         // returned so setDevice sees the failure.
         if (activateResult)
         {
            Video::smCurrentRes = Resolution(w, h, bpp);
            Video::smIsFullScreen = fs;
         }
         return activateResult;
      }
      void shutdown() override { gCalls.push_back(std::string("shutdown ") + mDeviceName); }
      // Always succeeds and updates Video's state. The two unnamed flags are ignored.
      bool setScreenMode(U32 w, U32 h, U32 bpp, bool fs, bool, bool) override
      {
         gCalls.push_back("mode " + std::to_string(w) + "x" + std::to_string(h) + "x" +
                          std::to_string(bpp) + (fs ? " fs" : " w"));
         Video::smCurrentRes = Resolution(w, h, bpp);
         Video::smIsFullScreen = fs;
         return true;
      }
      void swapBuffers() override {}
      const char* getDriverInfo() override { return "fake"; }
      // Writes g in every case. With gammaReadable false, the read still reports failure.
      bool getGammaCorrection(F32& g) override
      {
         g = gamma;
         return gammaReadable;
      }
      // Counts each set and keeps the last value, so a test can tell whether a set happened and
      // with what value.
      bool setGammaCorrection(F32 g) override
      {
         ++gammaSets;
         lastGamma = g;
         return true;
      }
      bool setVerticalSync(bool) override { return true; }
   };

   class VideoDeviceTest : public ConsoleTest
   {
   protected:
      // After init and reset the device list is empty. The preferences allow both devices, prefer
      // OpenGL and turn off both list filters, so each test changes only what it needs.
      void SetUp() override
      {
         ConsoleTest::SetUp();
         Video::init();
         Video::reset();
         gCalls.clear();
         Con::setBoolVariable("$pref::Video::allowOpenGL", true);
         Con::setBoolVariable("$pref::Video::allowD3D", true);
         Con::setBoolVariable("$pref::Video::preferOpenGL", true);
         Con::setBoolVariable("$pref::Video::clipHigh", false);
         Con::setBoolVariable("$pref::Video::only16", false);
      }

      void TearDown() override
      {
         // Removes the installed devices so none carry over into the next test.
         Video::destroy();
         Video::reset();
         ConsoleTest::TearDown();
      }

      // The test never deletes the device. It stays installed until Video::destroy runs in
      // TearDown.
      FakeDisplayDevice* install(const char* name, std::vector<Resolution> modes = {})
      {
         FakeDisplayDevice* device = new FakeDisplayDevice(name, modes);
         Video::installDevice(device);
         return device;
      }
   };
}

TEST_F(VideoDeviceTest, UnknownDeviceWarnsAndFails)
{
   install("OpenGL");
   // A null device is refused.
   EXPECT_FALSE(Video::installDevice(nullptr));
   // For an unknown name, a warning is printed, no device becomes current, and the script form
   // returns "0". The device list is left as "OpenGL".
   EXPECT_FALSE(Video::setDevice("Glide", 800, 600, 32, false));
   EXPECT_TRUE(printed("\"Glide\" display device not found!"));
   EXPECT_EQ(Video::getCurrentDevice(), nullptr);
   EXPECT_STREQ(Con::evaluate("return setDisplayDevice(\"Nothing\", 640);"), "0");
   EXPECT_STREQ(Video::getDeviceList(), "OpenGL");
}

TEST_F(VideoDeviceTest, RedirectsOnlyToInstalledDevices)
{
   install("OpenGL");
   Con::setVariable("$pref::Video::resolution", "1024 768 32");
   Con::setBoolVariable("$pref::Video::fullScreen", true);
   // OpenGL is disallowed, but there is no D3D device to move to. The request is used as given,
   // 800x600x32 windowed, rather than the preferred resolution.
   Con::setBoolVariable("$pref::Video::allowOpenGL", false);
   // No D3D device: the requested device is used.
   EXPECT_TRUE(Video::setDevice("OpenGL", 800, 600, 32, false));
   ASSERT_EQ(gCalls.size(), 1u);
   EXPECT_EQ(gCalls[0], "activate OpenGL 800x600x32 w");

   // With D3D installed the request goes there with the preferred mode.
   install("D3D");
   gCalls.clear();
   // With D3D installed, the current OpenGL device is shut down first. D3D is then activated with
   // the $pref resolution and full-screen setting instead of the requested mode.
   EXPECT_TRUE(Video::setDevice("OpenGL", 800, 600, 32, false));
   ASSERT_EQ(gCalls.size(), 2u);
   EXPECT_EQ(gCalls[0], "shutdown OpenGL");
   EXPECT_EQ(gCalls[1], "activate D3D 1024x768x32 fs");
}

TEST_F(VideoDeviceTest, DisallowedD3DIsRemovedWhenAnotherDeviceIsAsked)
{
   install("OpenGL");
   install("D3D");
   // D3D is disallowed and another device is asked for, so D3D is dropped from the list, leaving
   // one device.
   Con::setBoolVariable("$pref::Video::allowD3D", false);
   EXPECT_TRUE(Video::setDevice("OpenGL", 800, 600, 16, false));
   EXPECT_EQ(Video::getDeviceCount(), 1u);
   EXPECT_STREQ(Video::getDeviceList(), "OpenGL");
}

TEST_F(VideoDeviceTest, PreferenceForD3DAppliesOnce)
{
   install("OpenGL");
   install("D3D");
   // With preferOpenGL false and appliedPref false, the first call goes to D3D with the preferred
   // 800x600x16 windowed mode and sets appliedPref. The second call then keeps OpenGL with the
   // requested 640x480.
   Con::setBoolVariable("$pref::Video::preferOpenGL", false);
   Con::setBoolVariable("$pref::Video::appliedPref", false);
   Con::setVariable("$pref::Video::resolution", "800 600 16");
   Con::setBoolVariable("$pref::Video::fullScreen", false);
   EXPECT_TRUE(Video::setDevice("OpenGL", 640, 480, 16, false));
   EXPECT_EQ(gCalls.back(), "activate D3D 800x600x16 w");
   EXPECT_TRUE(Con::getBoolVariable("$pref::Video::appliedPref"));
   EXPECT_TRUE(Video::setDevice("OpenGL", 640, 480, 16, false));
   EXPECT_EQ(gCalls.back(), "activate OpenGL 640x480x16 w");
}

TEST_F(VideoDeviceTest, FailedActivationKeepsTheDeviceCurrent)
{
   FakeDisplayDevice* device = install("OpenGL");
   // A failed activation returns false, but the device stays current. No gamma is set, so gamma is
   // applied only after a successful activation.
   device->activateResult = false;
   EXPECT_FALSE(Video::setDevice("OpenGL", 800, 600, 32, false));
   EXPECT_EQ(Video::getCurrentDevice(), device);
   EXPECT_EQ(device->gammaSets, 0);
}

TEST_F(VideoDeviceTest, ResolutionStepsFollowTheList)
{
   // The 16-bit 1024x768 mode is deliberately last. This is what makes the second nextRes fail.
   const std::vector<Resolution> modes = {Resolution(640, 480, 32), Resolution(800, 600, 32),
                                          Resolution(1024, 768, 32), Resolution(1024, 768, 16)};
   install("OpenGL", modes);
   ASSERT_TRUE(Video::setDevice("OpenGL", 800, 600, 32, true));

   // From 800x600x32, the next mode of the same depth is 1024x768x32.
   EXPECT_TRUE(Video::nextRes());
   EXPECT_EQ(Video::getResolution(), Resolution(1024, 768, 32));
   // At the largest mode of this depth the last entry (16 bpp) is chosen,
   // which does not have the current depth.
   EXPECT_FALSE(Video::nextRes());
   EXPECT_TRUE(Video::prevRes());
   EXPECT_EQ(Video::getResolution(), Resolution(800, 600, 32));
   EXPECT_TRUE(Video::prevRes());
   EXPECT_EQ(Video::getResolution(), Resolution(640, 480, 32));
   // Nothing smaller: the first entry is re-applied.
   EXPECT_TRUE(Video::prevRes());
   EXPECT_EQ(Video::getResolution(), Resolution(640, 480, 32));

   // setRes with a depth other than 16 or 32 keeps the current depth.
   EXPECT_STREQ(Con::evaluate("return setRes(800, 600, 24);"), "1");
   EXPECT_EQ(Video::getResolution(), Resolution(800, 600, 32));
   EXPECT_STREQ(Con::evaluate("return getRes();"), "800 600 32");
   EXPECT_STREQ(Con::evaluate("return switchBitDepth();"), "1");
   EXPECT_EQ(Video::getResolution(), Resolution(800, 600, 16));
}

TEST_F(VideoDeviceTest, SwitchBitDepthNeedsFullScreen)
{
   install("OpenGL");
   // The mode is windowed, so switchBitDepth returns "0" and prints its message.
   ASSERT_TRUE(Video::setDevice("OpenGL", 800, 600, 32, false));
   EXPECT_STREQ(Con::evaluate("return switchBitDepth();"), "0");
   EXPECT_TRUE(printed("Can only switch bit depth in full-screen mode!"));
}

TEST_F(VideoDeviceTest, ResolutionListFiltersStick)
{
   // Entries come back as "w h bpp" joined by tabs. clipHigh drops 1280x1024 but keeps 1152x864.
   // Turning clipHigh off afterwards does not bring the mode back.
   install("OpenGL", {Resolution(1152, 864, 32), Resolution(1280, 1024, 32), Resolution(800, 600, 16)});
   Con::setBoolVariable("$pref::Video::clipHigh", true);
   EXPECT_STREQ(Con::evaluate("return getResolutionList(\"OpenGL\");"), "1152 864 32\t800 600 16");
   Con::setBoolVariable("$pref::Video::clipHigh", false);
   EXPECT_STREQ(Con::evaluate("return getResolutionList(\"OpenGL\");"), "1152 864 32\t800 600 16");
   // only16 drops every 32-bit entry. An unknown device gives an empty list and a warning, and
   // isDeviceFullScreenOnly reports "0".
   Con::setBoolVariable("$pref::Video::only16", true);
   EXPECT_STREQ(Con::evaluate("return getResolutionList(\"OpenGL\");"), "800 600 16");
   EXPECT_STREQ(Con::evaluate("return getResolutionList(\"D3D\");"), "");
   EXPECT_TRUE(printed("\"D3D\" display device not found!"));
   EXPECT_STREQ(Con::evaluate("return isDeviceFullScreenOnly(\"D3D\");"), "0");
}

TEST_F(VideoDeviceTest, GammaScriptValueIsClampedAndAppliedOnce)
{
   FakeDisplayDevice* device = install("OpenGL");
   // The device's own gamma, read at activation, becomes the base gamma and is set once.
   device->gamma = 1.2f;
   ASSERT_TRUE(Video::setDevice("OpenGL", 800, 600, 32, false));
   // Activation re-applies the device's own gamma.
   EXPECT_EQ(device->gammaSets, 1);
   EXPECT_FLOAT_EQ(Video::getBaseGamma(), 1.2f);

   // The expected numbers fit delta = 0.5 - value, with value clamped to 0..1. Here 2 is clamped
   // to 1, so delta is -0.5 and the device gets 1.2 - 0.5 = 0.7.
   Con::evaluate("videoSetGammaCorrection(2);");
   EXPECT_EQ(device->gammaSets, 2);
   EXPECT_FLOAT_EQ(device->lastGamma, 0.7f);
   EXPECT_FLOAT_EQ(Video::getGammaDelta(), -0.5f);
   Con::evaluate("videoSetGammaCorrection(1);");
   // A value of 1 clamps to the same delta as 2, so no second set happens. A value of 0 gives
   // +0.5, so the device gets 1.7. A value of 0.5 gives 0, so it gets back to 1.2.
   EXPECT_EQ(device->gammaSets, 2);
   Con::evaluate("videoSetGammaCorrection(0);");
   EXPECT_FLOAT_EQ(device->lastGamma, 1.7f);
   Video::setGammaFromScript(0.5f);
   EXPECT_FLOAT_EQ(device->lastGamma, 1.2f);
}

TEST_F(VideoDeviceTest, UnreadableGammaStoresOnlyTheDelta)
{
   FakeDisplayDevice* device = install("OpenGL");
   device->gammaReadable = false;
   ASSERT_TRUE(Video::setDevice("OpenGL", 800, 600, 32, false));
   // With no readable base gamma, the script value 1 only stores the delta -0.5 and nothing is set
   // on the device.
   Video::setGammaFromScript(1.0f);
   EXPECT_EQ(device->gammaSets, 0);
   EXPECT_FLOAT_EQ(Video::getGammaDelta(), -0.5f);
}

TEST_F(VideoDeviceTest, NoDeviceMeansNothingHappens)
{
   // With no current device, each call reports false, null or an empty list.
   EXPECT_FALSE(Video::setScreenMode(800, 600, 32, false));
   EXPECT_FALSE(Video::setResolution(800, 600, 32));
   EXPECT_FALSE(Video::toggleFullScreen());
   EXPECT_FALSE(Video::prevRes());
   EXPECT_EQ(Video::getDriverInfo(), nullptr);
   EXPECT_FALSE(Video::setVerticalSync(true));
   EXPECT_STREQ(Video::getDeviceList(), "");
}

// addMode rejects a duplicate, a size below its minimum, a depth other than 16 or 32, and a 16-bit
// mode when depth switching is off at 32 bits. Two entries remain.
TEST(VideoModeTest, ListAndClosestMode)
{
   Vector<Resolution> list;
   OpenGLModes::addMode(list, Resolution(1024, 768, 32), true, 32);
   OpenGLModes::addMode(list, Resolution(800, 600, 32), true, 32);
   OpenGLModes::addMode(list, Resolution(800, 600, 32), true, 32);  // duplicate
   OpenGLModes::addMode(list, Resolution(320, 240, 32), true, 32);  // too small
   OpenGLModes::addMode(list, Resolution(800, 600, 24), true, 32);  // odd depth
   OpenGLModes::addMode(list, Resolution(800, 600, 16), false, 32); // no depth switch
   ASSERT_EQ(list.size(), 2u);

   // 1000x700 is nearer to 1024x768 than to 800x600.
   EXPECT_EQ(OpenGLModes::findClosest(list, Resolution(1000, 700, 32)), Resolution(1024, 768, 32));
   EXPECT_EQ(OpenGLModes::findClosest(list, Resolution(800, 600, 32)), Resolution(800, 600, 32));
   // A depth difference counts 1.
   EXPECT_EQ(OpenGLModes::findClosest(list, Resolution(800, 600, 16)), Resolution(800, 600, 32));

   // Windowed at desktop size: the last mode smaller than the desktop.
   U32 w = 0, h = 0;
   // The list holds 1024x768 then 800x600. For a 1024x768 desktop, the last smaller mode is
   // 800x600. For a 640x480 desktop no mode is smaller, and the expected width is that of the
   // first entry.
   ASSERT_TRUE(OpenGLModes::windowedFallback(list, 1024, 768, w, h));
   EXPECT_EQ(w, 800u);
   EXPECT_EQ(h, 600u);
   ASSERT_TRUE(OpenGLModes::windowedFallback(list, 640, 480, w, h));
   EXPECT_EQ(w, 1024u);
}

TEST(VideoModeTest, GammaRampRoundTrip)
{
   U16 ramp[256];
   // A gamma of 1 gives a straight ramp from 0, with entry 128 at about half of 65535.
   OpenGLModes::rampFromGamma(1.0f, ramp);
   EXPECT_EQ(ramp[0], 0);
   EXPECT_EQ(ramp[128], 32767);
   F32 gamma = 0.0f;
   // Reading the gamma back from the ramp recovers 1.0, and later 2.2, within the given tolerance.
   ASSERT_TRUE(OpenGLModes::gammaFromRamp(ramp, gamma));
   EXPECT_NEAR(gamma, 1.0f, 0.001f);
   OpenGLModes::rampFromGamma(2.2f, ramp);
   ASSERT_TRUE(OpenGLModes::gammaFromRamp(ramp, gamma));
   EXPECT_NEAR(gamma, 2.2f, 0.01f);

   // No entry strictly between 0 and 65535: no gamma to report.
   for (U32 i = 0; i < 256; ++i)
      ramp[i] = i < 128 ? 0 : 65535;
   EXPECT_FALSE(OpenGLModes::gammaFromRamp(ramp, gamma));
}
