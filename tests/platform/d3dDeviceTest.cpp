// The GL-over-Direct3D device's portable rules: probe steps, mode rule and
// the preferences it writes. The wrapper libraries do not exist here: the
// probe finds nothing and leaves no library loaded.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/consoleTestFixture.h"
#include "platform/d3dDevice.h"
#include "platform/openGLDevice.h"
#include "platform/platformGL.h"

namespace
{
   // A display device that only carries a name and the full-screen-only flag. Every operation is a
   // no-op, so registering it lets the probe find a device named "OpenGL" without a real driver.
   class NamedDevice : public DisplayDevice
   {
   public:
      explicit NamedDevice(const char* name, bool fullScreenOnly = false)
      {
         mDeviceName = name;
         mFullScreenOnly = fullScreenOnly;
      }
      void init() override {}
      bool activate(U32, U32, U32, bool) override { return true; }
      void shutdown() override {}
      bool setScreenMode(U32, U32, U32, bool, bool, bool) override { return true; }
      void swapBuffers() override {}
      const char* getDriverInfo() override { return ""; }
      bool getGammaCorrection(F32&) override { return false; }
      bool setGammaCorrection(F32) override { return false; }
      bool setVerticalSync(bool) override { return false; }
   };

   S32 gWrapperTests = 0;
   // Counts wrapper checks. The probe tests expect no calls, because the wrapper library fails to
   // load before any check runs.
   bool countingWrapperTest()
   {
      ++gWrapperTests;
      return true;
   }

   class D3DDeviceTest : public ConsoleTest
   {
   protected:
      void SetUp() override
      {
         ConsoleTest::SetUp();
         // Video is set up and torn down around each test, so devices installed in one test do not
         // reach the next.
         Video::init();
         gWrapperTests = 0;
      }
      void TearDown() override
      {
         Video::destroy();
         ConsoleTest::TearDown();
      }
   };
}

TEST_F(D3DDeviceTest, ModesAreAtLeast640x480AndSixteenBitWhenRequired)
{
   struct Case
   {
      const char* name;
      Resolution mode;
      bool only16;
      bool depthSwitch;
      bool listed;
   };
   const Case cases[] = {
      {"640 x 480 x 16", Resolution(640, 480, 16), false, true, true},
      {"800 x 600 x 32", Resolution(800, 600, 32), false, true, true},
      {"32 bpp on a 16-bit-only system", Resolution(800, 600, 32), true, true, false},
      {"16 bpp on a 16-bit-only system", Resolution(800, 600, 16), true, true, true},
      {"narrower than 640", Resolution(639, 480, 16), false, true, false},
      {"lower than 480", Resolution(800, 479, 16), false, true, false},
      {"enough for the OpenGL device only", Resolution(512, 384, 16), false, true, false},
      {"24 bpp", Resolution(800, 600, 24), false, true, false},
      {"other depth without depth switches", Resolution(800, 600, 16), false, false, false},
   };
   for (const Case& c : cases)
   {
      Vector<Resolution> list;
      // The last argument is 32 in every case. A mode needs at least 640x480 and 16 or 32 bpp,
      // only 16 bpp on a 16-bit-only system, and with depth switching off the 16-bit mode is
      // refused.
      D3DModes::addMode(list, c.mode, c.only16, c.depthSwitch, 32);
      EXPECT_EQ(list.size(), c.listed ? 1u : 0u) << c.name;
   }
   Vector<Resolution> list;
   D3DModes::addMode(list, Resolution(1024, 768, 16), false, true, 32);
   // Adding the same mode twice keeps one entry.
   D3DModes::addMode(list, Resolution(1024, 768, 16), false, true, 32);
   EXPECT_EQ(list.size(), 1u) << "listed once";
}

TEST_F(D3DDeviceTest, ProbeNeedsTheOSTheOpenGLDeviceAndTheWrapper)
{
   // The probe stops at the first missing requirement: the OS flag, then an installed OpenGL
   // device.
   EXPECT_EQ(D3DDevice::probe(false, countingWrapperTest), nullptr) << "OS too old";
   EXPECT_EQ(D3DDevice::probe(true, countingWrapperTest), nullptr) << "no OpenGL device";
   EXPECT_EQ(D3DDevice::create(), nullptr);

   // The list takes the new device. After this an OpenGL device exists, and only the wrapper is
   // missing.
   ASSERT_TRUE(Video::installDevice(new NamedDevice("OpenGL", true)));
   EXPECT_EQ(D3DDevice::probe(true, countingWrapperTest), nullptr) << "the wrapper does not load here";
   EXPECT_EQ(D3DDevice::create(), nullptr);
   EXPECT_EQ(gWrapperTests, 0);
   EXPECT_FALSE(glLibrariesLoaded()) << "a failed probe leaves no library loaded";
}

TEST_F(D3DDeviceTest, ActivationPreferences)
{
   struct Case
   {
      const char* name;
      const char* profiledRenderer;
      bool disableProfiling;
      bool wrapperSettings;
   };
   const Case cases[] = {
      {"another card was profiled", "Other", false, true},
      {"this card was profiled", "Direct3D wrapper", false, false},
      {"profiling disabled", "Other", true, false},
   };
   for (const Case& c : cases)
   {
      Con::setVariable("$pref::Video::profiledVendor", "Vendor");
      Con::setVariable("$pref::Video::profiledRenderer", c.profiledRenderer);
      Con::setBoolVariable("$DisableSystemProfiling", c.disableProfiling);
      Con::setBoolVariable("$pref::Video::safeModeOn", false);
      Con::setBoolVariable("$pref::OpenGL::noEnvColor", false);
      Con::setBoolVariable("$pref::Interior::lockArrays", false);
      Con::setBoolVariable("$pref::OpenGL::allowTexGen", true);
      Con::setBoolVariable("$pref::environmentMaps", true);
      Con::setBoolVariable("$SwapIntervalSupported", true);

      // Texture generation, environment maps and swap-interval support are turned off in every
      // case. Safe mode, noEnvColor and lockArrays are turned on, and the profiled renderer is
      // rewritten, only when another renderer was profiled and profiling is enabled.
      D3DDevice::applyDevicePreferences("Vendor", "Direct3D wrapper");
      EXPECT_STREQ(Con::getVariable("$pref::Video::displayDevice"), "D3D") << c.name;
      EXPECT_FALSE(Con::getBoolVariable("$pref::OpenGL::allowTexGen", true)) << c.name;
      EXPECT_FALSE(Con::getBoolVariable("$pref::environmentMaps", true)) << c.name;
      EXPECT_FALSE(Con::getBoolVariable("$SwapIntervalSupported", true)) << c.name;
      EXPECT_EQ(Con::getBoolVariable("$pref::Video::safeModeOn"), c.wrapperSettings) << c.name;
      EXPECT_EQ(Con::getBoolVariable("$pref::OpenGL::noEnvColor"), c.wrapperSettings) << c.name;
      EXPECT_EQ(Con::getBoolVariable("$pref::Interior::lockArrays"), c.wrapperSettings) << c.name;
      EXPECT_STREQ(Con::getVariable("$pref::Video::profiledRenderer"),
                   c.wrapperSettings ? "Direct3D wrapper" : c.profiledRenderer)
         << c.name;
   }
   // The last case leaves profiling disabled. This turns it back on.
   Con::setBoolVariable("$DisableSystemProfiling", false);
}

TEST_F(D3DDeviceTest, DeviceHasNoSwapControl)
{
   D3DDevice device;
   EXPECT_STREQ(device.getDeviceName(), "D3D");
   // The device reports that it cannot control vertical sync.
   EXPECT_FALSE(device.setVerticalSync(true));
   // Every mode the device lists obeys the 640x480 minimum.
   for (const Resolution& mode : device.mResolutionList)
      EXPECT_TRUE(mode.w >= 640 && mode.h >= 480) << mode.w << "x" << mode.h;
}
