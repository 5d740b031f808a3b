/*
 * Tests the CD-style "redbook" console functions and `RedBookDevice`, using folder-backed drives
 * listed in `KG_CD_FOLDERS`. `installFolders` writes short Ogg tracks and sets the variable before
 * `installRedBookDevices` reads it. A script `RedBookCallback` counts its calls in `$rbCalls`.
 * `pumpFrames` drives `alxUpdate` and `pollRedBookDevices` the way a frame loop would, so a
 * finished track can raise that callback. The fixture's `TearDown` destroys the devices and unsets
 * the variable, so each test starts with no drives.
 */
#include "audioTestUtil.h"

#include "audio/audioRedBook.h"
#include "console/console.h"
#include "platform/platformString.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
   std::string eval(const std::string& script)
   {
      // Returns the script result as text, so numbers compare as strings like "0" or "2".
      return Con::evaluate(script.c_str());
   }

   std::string lastError()
   {
      return RedBookDevice::getLastError();
   }

   class RedBookTest : public AudioTest_Fixture
   {
   protected:
      void TearDown() override
      {
         RedBookDevice::destroyAll();
         unsetenv("KG_CD_FOLDERS");
         AudioTest_Fixture::TearDown();
      }

      // Two folder drives; the first holds three 0.2 s tracks.
      void installFolders()
      {
         // 4410 samples at 22050 Hz is 0.2 s per track. The names are given out of order and in
         // mixed case.
         for (const char* name : {"cdOne/b.ogg", "cdOne/a.ogg", "cdOne/C.ogg"})
            addOgg(name, 1, 22050, 4410);
         // The text file and the track in "sub" are written so that only the folder's own .ogg
         // files count. The test below expects three tracks on the first drive.
         addFile("cdOne/notes.txt", {'x'});
         addOgg("cdOne/sub/d.ogg", 1, 22050, 4410);
         addOgg("cdTwo/x.ogg", 1, 22050, 4410);
         // The list is colon-separated. The trailing slash on "cdTwo" does not appear in the
         // device name that is read back later.
         setenv("KG_CD_FOLDERS", "cdOne:cdTwo/", 1);
         installRedBookDevices();
         eval("function RedBookCallback(%what) { $rbCalls++; $rbWhat = %what; }");
         Con::setVariable("$rbCalls", "0");
      }

      // Runs the frame steps the game loop would, until the callback came or
      // the time is up.
      int pumpFrames(double seconds)
      {
         // Uses the wall-clock, not the fake tick clock, so this waits for real playback to
         // finish.
         const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
         while (std::chrono::steady_clock::now() < end)
         {
            alxUpdate();
            pollRedBookDevices();
            // Stops as soon as any callback arrived and returns the count, which may be above 1.
            if (dAtoi(Con::getVariable("$rbCalls")) > 0)
               break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
         }
         return dAtoi(Con::getVariable("$rbCalls"));
      }
   };

   TEST_F(RedBookTest, WithoutDrivesEveryCallFailsWithItsText)
   {
      // Installing with no folder variable set leaves zero devices.
      installRedBookDevices();
      EXPECT_EQ(eval("return redbookGetDeviceCount();"), "0");
      EXPECT_EQ(eval("return redbookOpen();"), "0");
      EXPECT_EQ(lastError(), "Failed to find device");
      EXPECT_EQ(eval("return redbookClose();"), "0");
      EXPECT_EQ(lastError(), "No device is currently open");
      EXPECT_EQ(eval("return redbookGetDeviceName(5);"), "");
      EXPECT_EQ(lastError(), "Invalid device index");
      for (const char* call : {"redbookPlay(0)", "redbookStop()", "redbookSetVolume(1)"})
      {
         // Clears the error first so each call must set the message itself.
         RedBookDevice::setLastError("");
         EXPECT_EQ(eval(std::string("return ") + call + ";"), "0") << call;
         EXPECT_EQ(lastError(), "No device is currently open") << call;
      }
      EXPECT_EQ(eval("return redbookGetTrackCount();"), "0");
      EXPECT_EQ(eval("return redbookGetVolume();"), "0");

      // 1023 characters are accepted and 1024 are not. A rejected or null string stores the fixed
      // text instead.
      RedBookDevice::setLastError(std::string(1023, 'e').c_str());
      EXPECT_EQ(lastError().size(), 1023u);
      RedBookDevice::setLastError(std::string(1024, 'e').c_str());
      EXPECT_EQ(lastError(), "Invalid error string passed");
      RedBookDevice::setLastError(nullptr);
      EXPECT_EQ(lastError(), "Invalid error string passed");
      EXPECT_FALSE(RedBookDevice::openDevice(static_cast<const char*>(nullptr)));
      EXPECT_EQ(lastError(), "Invalid device name");
      EXPECT_FALSE(RedBookDevice::openDevice(static_cast<RedBookDevice*>(nullptr)));
      EXPECT_EQ(lastError(), "Invalid device passed");
   }

   TEST_F(RedBookTest, VolumeWordIsClampedBeforeScaling)
   {
      const struct
      {
         F32 volume;
         U32 value;
      } cases[] = {{-0.5f, 0}, {0.0f, 0}, {0.5f, 32768}, {0.99999f, 65535}, {1.0f, 65535}, {7.0f, 65535}};
      // Volumes below 0 map to 0 and volumes at or above 1 map to 65535. 0.5 maps to 32768.
      for (const auto& c : cases)
         EXPECT_EQ(RedBookDevice::volumeToValue(c.volume), c.value) << c.volume;
   }

   TEST_F(RedBookTest, FolderDrivesOpenByNameListTracksAndKeepVolume)
   {
      installFolders();
      EXPECT_EQ(eval("return redbookGetDeviceCount();"), "2");
      EXPECT_EQ(eval("return redbookGetDeviceName(1);"), "cdTwo");
      // Names match without regard to case.
      EXPECT_EQ(eval("return redbookOpen(\"CDONE\");"), "1");
      // Only the folder's own .ogg files count.
      EXPECT_EQ(eval("return redbookGetTrackCount();"), "3");
      EXPECT_EQ(eval("return redbookPlay(3);"), "0");
      EXPECT_EQ(lastError(), "Track index is out of range");

      EXPECT_EQ(eval("return redbookSetVolume(0.5);"), "1");
      F32 volume = 0.0f;
      ASSERT_TRUE(RedBookDevice::getCurrentVolume(&volume));
      // The stored word is read back as a fraction of 65535, so 0.5 returns 32768 / 65535.
      EXPECT_FLOAT_EQ(volume, 32768.0f / 65535.0f);
      // -0.5 is clamped to 0, which `redbookGetVolume` then reports.
      EXPECT_EQ(eval("return redbookSetVolume(-0.5);"), "1");
      EXPECT_EQ(eval("return redbookGetVolume();"), "0");

      // Closing puts back the volume found at open.
      EXPECT_EQ(eval("return redbookClose();"), "1");
      // Opening with no name picks the first drive. Its volume reads 1 again because closing put
      // back the volume found when it was opened.
      EXPECT_EQ(eval("return redbookOpen();"), "1");
      EXPECT_EQ(eval("return redbookGetVolume();"), "1");

      // Opening another drive closes the first.
      RedBookDevice* first = RedBookDevice::getOpenDevice();
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(eval("return redbookOpen(\"cdTwo\");"), "1");
      // The first device is released once a second drive is opened.
      EXPECT_FALSE(first->isAcquired());
      EXPECT_EQ(eval("return redbookGetTrackCount();"), "1");
   }

   TEST_F(RedBookTest, FinishedTrackCallsBackOnceAndStopReportsNothing)
   {
      // The driver must be running for tracks to play and finish.
      ASSERT_TRUE(startNull());
      installFolders();
      ASSERT_EQ(eval("return redbookOpen(\"cdone\");"), "1");

      // A stopped track is not a finished one.
      ASSERT_EQ(eval("return redbookPlay(1);"), "1");
      EXPECT_EQ(eval("return redbookStop();"), "1");
      // 0.6 s is well past the 0.2 s track, so a stop must not count as a finish.
      EXPECT_EQ(pumpFrames(0.6), 0);

      ASSERT_EQ(eval("return redbookPlay(0);"), "1");
      EXPECT_EQ(pumpFrames(5.0), 1);
      EXPECT_STREQ(Con::getVariable("$rbWhat"), "PlayFinished");
      // Later frames raise nothing more.
      pumpFrames(0.3);
      EXPECT_EQ(dAtoi(Con::getVariable("$rbCalls")), 1);

      // A notification for another id, or another code, is ignored.
      const U32 id = RedBookDevice::getOpenDevice()->getNotifyId();
      // In this test only code 1 paired with the open device's notify id raises the callback. A
      // wrong id or another code leaves the count unchanged.
      handleRedBookCallback(1, id + 100);
      handleRedBookCallback(2, id);
      EXPECT_EQ(dAtoi(Con::getVariable("$rbCalls")), 1);
      handleRedBookCallback(1, id);
      EXPECT_EQ(dAtoi(Con::getVariable("$rbCalls")), 2);
   }
}
