// The Voodoo2 device's portable rules: probe decision from a driver report,
// the fixed mode list, the closest-mode rule, gamma and the preferences it
// writes. The board's libraries do not exist here: the system probe finds
// nothing.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/consoleTestFixture.h"
#include "platform/voodoo2Device.h"

namespace
{
   // Copies the list into a std::vector so EXPECT_EQ can compare whole lists and print them on
   // failure.
   std::vector<Resolution> modes(const Vector<Resolution>& list)
   {
      return std::vector<Resolution>(list.begin(), list.end());
   }

   // The flags expected for an SLI board: 800x600 support plus SLI.
   const U32 c_sliFlags = Voodoo2Has800x600 | Voodoo2HasSLI;

   class Voodoo2DeviceTest : public ConsoleTest
   {
   protected:
      void SetUp() override
      {
         ConsoleTest::SetUp();
         // The device constructor reads this global, so it is reset around each test and no case
         // inherits flags from another.
         gVoodoo2BoardFlags = 0;
      }
      void TearDown() override
      {
         gVoodoo2BoardFlags = 0;
         ConsoleTest::TearDown();
      }
   };

   // Three blocks of 256 entries. The gamma test checks that all three blocks hold the same curve.
   U16 gRamp[256 * 3];
   GLDeviceContext gRampContext = nullptr;
   // Stands in for the board's gamma-ramp entry. It keeps the context and a copy of the whole
   // ramp, and reports success.
   GLboolean recordRamp(GLDeviceContext dc, void* ramp)
   {
      gRampContext = dc;
      std::memcpy(gRamp, ramp, sizeof(gRamp));
      return GL_TRUE;
   }
}

// Lets gtest print a Resolution as WxHxBPP when a comparison fails.
static std::ostream& operator<<(std::ostream& out, const Resolution& r)
{
   return out << r.w << "x" << r.h << "x" << r.bpp;
}

TEST_F(Voodoo2DeviceTest, ModeListFollowsTheBoardFlags)
{
   struct Case
   {
      const char* name;
      U32 flags;
      std::vector<Resolution> expected;
      bool sliLine;
   };
   // No flags gives 640x480 only. The 800x600 flag adds 800x600. SLI also adds 960x720 and
   // 1024x768 and prints "SLI detected.". Every mode is 16 bpp.
   const Case cases[] = {
      {"one small board", 0, {Resolution(640, 480, 16)}, false},
      {"800 x 600", Voodoo2Has800x600, {Resolution(640, 480, 16), Resolution(800, 600, 16)}, false},
      {"SLI",
       c_sliFlags,
       {Resolution(640, 480, 16), Resolution(800, 600, 16), Resolution(960, 720, 16), Resolution(1024, 768, 16)},
       true},
   };
   for (const Case& c : cases)
   {
      // Messages are cleared for each case, so the printed check sees only this construction.
      messages().clear();
      gVoodoo2BoardFlags = c.flags;
      Voodoo2Device device;
      EXPECT_EQ(modes(device.mResolutionList), c.expected) << c.name;
      EXPECT_TRUE(device.isFullScreenOnly()) << c.name;
      EXPECT_STREQ(device.getDeviceName(), "Voodoo2");
      EXPECT_EQ(printed("SLI detected."), c.sliLine) << c.name;
   }
}

TEST_F(Voodoo2DeviceTest, BoardFlagsFromTheFirstBoard)
{
   struct Case
   {
      bool sli;
      U32 memoryMB;
      U32 flags;
   };
   // SLI with 4 or 8 MB gets both flags. SLI with 2 MB gets only 800x600. A single board with 4 or
   // 12 MB gets 800x600, and with 2 MB it gets nothing.
   const Case cases[] = {
      {true, 4, c_sliFlags}, {true, 8, c_sliFlags},      {true, 2, Voodoo2Has800x600},
      {false, 4, Voodoo2Has800x600}, {false, 12, Voodoo2Has800x600}, {false, 2, 0},
   };
   for (const Case& c : cases)
      EXPECT_EQ(Voodoo2Modes::flagsForBoard(c.sli, c.memoryMB), c.flags) << c.sli << " " << c.memoryMB;
}

TEST_F(Voodoo2DeviceTest, ClosestModeIgnoresDepth)
{
   Vector<Resolution> sli, single;
   Voodoo2Modes::buildList(c_sliFlags, sli);
   Voodoo2Modes::buildList(Voodoo2Has800x600, single);
   struct Case
   {
      const char* name;
      // Held by reference. The lists sli and single outlive the case table.
      const Vector<Resolution>& list;
      Resolution request;
      Resolution expected;
   };
   // The distance is the sum of the width and height differences. 1000x740 is 24+28=52 from
   // 1024x768 and 200+140=340 from 800x600. 720x540 is 140 from both 640x480 and 800x600, and the
   // earlier entry wins.
   const Case cases[] = {
      {"SLI, distance 52", sli, Resolution(1000, 740, 16), Resolution(1024, 768, 16)},
      {"single board, distance 340", single, Resolution(1000, 740, 16), Resolution(800, 600, 16)},
      {"exact", sli, Resolution(960, 720, 16), Resolution(960, 720, 16)},
      {"depth not counted", sli, Resolution(800, 600, 32), Resolution(800, 600, 16)},
      {"first on ties", single, Resolution(720, 540, 16), Resolution(640, 480, 16)},
   };
   for (const Case& c : cases)
      EXPECT_EQ(Voodoo2Modes::findClosest(c.list, c.request), c.expected) << c.name;
}

TEST_F(Voodoo2DeviceTest, ProbeDecidesFromTheDriverReport)
{
   // A baseline report that yields a device. Each case changes exactly one field of a copy.
   GlideReport sliBoard;
   sliBoard.glide2Loaded = sliBoard.hasBoardQuery = sliBoard.hasHardwareQuery = true;
   sliBoard.boardCount = 2;
   sliBoard.firstBoardSLI = true;
   sliBoard.firstBoardMemoryMB = 4;
   sliBoard.glide3Loaded = sliBoard.glide3EntryPoints = true;
   sliBoard.hardwareString = "Voodoo2";

   struct Case
   {
      const char* name;
      void (*change)(GlideReport&);
      bool device;
      U32 modeCount;
   };
   // Without the hardware query, the device is still made, but only with the base 640x480 list.
   const Case cases[] = {
      {"SLI board", [](GlideReport&) {}, true, 4},
      {"no glide2x", [](GlideReport& r) { r.glide2Loaded = false; }, false, 0},
      {"no board query", [](GlideReport& r) { r.hasBoardQuery = false; }, false, 0},
      {"no board", [](GlideReport& r) { r.boardCount = 0; }, false, 0},
      {"no hardware query: base list", [](GlideReport& r) { r.hasHardwareQuery = false; }, true, 1},
      {"no glide3x", [](GlideReport& r) { r.glide3Loaded = false; }, false, 0},
      {"glide3x entry missing", [](GlideReport& r) { r.glide3EntryPoints = false; }, false, 0},
      {"another board", [](GlideReport& r) { r.hardwareString = "Voodoo3"; }, false, 0},
      {"no hardware string", [](GlideReport& r) { r.hardwareString = nullptr; }, false, 0},
   };
   for (const Case& c : cases)
   {
      GlideReport report = sliBoard;
      c.change(report);
      // The flags are set to 0xFF before each probe so that clearing them is visible.
      gVoodoo2BoardFlags = 0xFF;
      std::unique_ptr<DisplayDevice> device(Voodoo2Device::probe(report));
      EXPECT_EQ(device != nullptr, c.device) << c.name;
      if (device)
      {
         EXPECT_EQ(device->mResolutionList.size(), c.modeCount) << c.name;
      }
      // In these three cases the probe clears the board flags. In the others they are left
      // unchecked.
      if (!report.glide2Loaded || !report.hasBoardQuery || report.boardCount < 1)
      {
         EXPECT_EQ(gVoodoo2BoardFlags, 0u) << c.name << ": flags cleared";
      }
   }

   // This system has no board libraries.
   EXPECT_EQ(Voodoo2Device::create(), nullptr);
}

TEST_F(Voodoo2DeviceTest, GammaGoesThroughTheBoardsRampEntry)
{
   Voodoo2Device device;
   F32 gamma = 0.0f;
   // The device reports a gamma of 0.8 before any set. Vertical sync is refused.
   EXPECT_TRUE(device.getGammaCorrection(gamma));
   EXPECT_FLOAT_EQ(gamma, 0.8f);
   EXPECT_FALSE(device.setVerticalSync(true));

   // The entry is swapped for one call and restored right away, so the rest of the program keeps
   // the original.
   auto* saved = gGLCall.wglSetDeviceGammaRamp3DFX;
   gGLCall.wglSetDeviceGammaRamp3DFX = recordRamp;
   EXPECT_TRUE(device.setGammaCorrection(2.0f));
   gGLCall.wglSetDeviceGammaRamp3DFX = saved;
   EXPECT_EQ(gRamp[0], 0);
   // With gamma 2, entry 128 stands for 0.5, so the expected value is 0.25 * 65535 truncated to
   // 16383.
   EXPECT_EQ(gRamp[128], U16(std::pow(0.5, 2.0) * 65535.0));
   for (U32 i = 0; i < 256; ++i)
   {
      // The same curve is written for all three blocks.
      ASSERT_EQ(gRamp[256 + i], gRamp[i]) << i;
      ASSERT_EQ(gRamp[512 + i], gRamp[i]) << i;
   }
}

TEST_F(Voodoo2DeviceTest, ActivationPreferences)
{
   struct Case
   {
      const char* name;
      const char* profiledVendor;
      bool cardSettings;
   };
   // When the profiled vendor differs from "3Dfx", the card settings noDrawArraysAlpha and
   // noEnvColor are turned on. When it matches, they stay off.
   const Case cases[] = {
      {"another card was profiled", "Someone", true},
      {"this card was profiled", "3Dfx", false},
   };
   for (const Case& c : cases)
   {
      Con::setIntVariable("$pref::OpenGL::mipReduction", 0);
      Con::setIntVariable("$pref::OpenGL::interiorMipReduction", 3);
      Con::setVariable("$pref::OpenGL::skyMipReduction", "");
      Con::setVariable("$pref::Video::profiledVendor", c.profiledVendor);
      Con::setVariable("$pref::Video::profiledRenderer", "Voodoo2");
      Con::setBoolVariable("$pref::OpenGL::noDrawArraysAlpha", false);
      Con::setBoolVariable("$pref::OpenGL::noEnvColor", false);
      Con::setBoolVariable("$SwapIntervalSupported", true);

      Voodoo2Device::applyDevicePreferences("3Dfx", "Voodoo2");
      // In both cases mipReduction goes from 0 to 1, the interior value 3 is kept, and the empty
      // sky value becomes 1.
      EXPECT_EQ(Con::getIntVariable("$pref::OpenGL::mipReduction"), 1) << c.name;
      EXPECT_EQ(Con::getIntVariable("$pref::OpenGL::interiorMipReduction"), 3) << c.name;
      EXPECT_EQ(Con::getIntVariable("$pref::OpenGL::skyMipReduction"), 1) << c.name;
      EXPECT_EQ(Con::getBoolVariable("$pref::OpenGL::noDrawArraysAlpha"), c.cardSettings) << c.name;
      EXPECT_EQ(Con::getBoolVariable("$pref::OpenGL::noEnvColor"), c.cardSettings) << c.name;
      EXPECT_STREQ(Con::getVariable("$pref::Video::profiledVendor"), c.profiledVendor) << "not changed";
      EXPECT_STREQ(Con::getVariable("$pref::Video::displayDevice"), "Voodoo2");
      EXPECT_TRUE(Con::getBoolVariable("$pref::OpenGL::allowTexGen"));
      // The default passed is true, so reading false means the variable was explicitly set to
      // false.
      EXPECT_FALSE(Con::getBoolVariable("$SwapIntervalSupported", true));
   }
}
