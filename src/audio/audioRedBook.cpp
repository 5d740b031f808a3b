// The CD audio manager and its script functions; the devices themselves are
// the platform layer's.

#include "audio/audioRedBook.h"

#include "console/console.h"
#include "console/consoleDoc.h"
#include "platform/platformString.h"

#include <cstring>

namespace
{
   // Size of gLastError including its terminator; setLastError swaps in a fixed message for any
   // text this long or longer, so dStrcpy always fits.
   const U32 ErrorBufferSize = 1024;

   // Installed devices in install order, owned here until destroyAll deletes them; redbookOpen
   // with no argument opens index 0.
   Vector<RedBookDevice*> gDevices;
   // The one open device, or null; it points at an entry of gDevices and does not own it.
   RedBookDevice* gOpenDevice = nullptr;
   char gLastError[ErrorBufferSize] = "";

   const char* NoDeviceOpen = "No device is currently open";
}

RedBookDevice::RedBookDevice()
   : mAcquired(false), mDeviceName(nullptr)
{
}

RedBookDevice::~RedBookDevice()
{
   delete[] mDeviceName;
}

// The constructor sets mAcquired false and nothing in the manager sets it, so only a subclass can
// make this check pass.
bool RedBookDevice::checkAcquired()
{
   if (mAcquired) return true;
   setLastError("Device has not been acquired");
   return false;
}

// Frees any earlier copy first. A null name leaves the device nameless: getDeviceName(index) then
// reports "", and openDevice(name) never matches it.
void RedBookDevice::setDeviceName(const char* name)
{
   delete[] mDeviceName;
   mDeviceName = nullptr;
   if (!name)
      return;
   const size_t length = std::strlen(name);
   mDeviceName = new char[length + 1];
   std::memcpy(mDeviceName, name, length + 1);
}

void RedBookDevice::installDevice(RedBookDevice* device)
{
   if (device)
      gDevices.push_back(device);
}

// Closing first clears gOpenDevice, so no pointer to a deleted device is left behind; with nothing
// open, the close only sets the last error.
void RedBookDevice::destroyAll()
{
   closeDevice();
   for (RedBookDevice* device : gDevices)
      delete device;
   gDevices.clear();
}

U32 RedBookDevice::getDeviceCount()
{
   return gDevices.size();
}

// An index out of range returns "" and sets an error, so "" from here is told apart from a
// nameless device only by the last error.
const char* RedBookDevice::getDeviceName(U32 index)
{
   if (index >= gDevices.size())
   {
      setLastError("Invalid device index");
      return "";
   }
   const char* name = gDevices[index]->mDeviceName;
   return name ? name : "";
}

// The first match in install order wins; when two names differ only in case, the later one can't
// be opened by name.
bool RedBookDevice::openDevice(const char* deviceName)
{
   if (!deviceName)
   {
      setLastError("Invalid device name");
      return false;
   }
   for (RedBookDevice* device : gDevices)
      if (device->mDeviceName && dStricmp(device->mDeviceName, deviceName) == 0)
         return openDevice(device);
   setLastError("Failed to find device");
   return false;
}

// Any open device is closed first, even when it is this same one. gOpenDevice is set before open()
// runs, so a device whose open() fails still counts as open and receives later calls.
bool RedBookDevice::openDevice(RedBookDevice* device)
{
   if (!device)
   {
      setLastError("Invalid device passed");
      return false;
   }
   closeDevice();
   gOpenDevice = device;
   return device->open();
}

bool RedBookDevice::closeDevice()
{
   if (!gOpenDevice)
   {
      setLastError(NoDeviceOpen);
      return false;
   }
   // No device is open afterwards even when its close failed.
   RedBookDevice* device = gOpenDevice;
   // Cleared before close() so a failing close still leaves no device open.
   gOpenDevice = nullptr;
   return device->close();
}

// Like the forwarders below, this fails with NoDeviceOpen when nothing is open and otherwise
// returns the device's own result, leaving any error text to the device.
bool RedBookDevice::playTrack(U32 track)
{
   if (!gOpenDevice)
   {
      setLastError(NoDeviceOpen);
      return false;
   }
   return gOpenDevice->play(track);
}

bool RedBookDevice::stopPlay()
{
   if (!gOpenDevice)
   {
      setLastError(NoDeviceOpen);
      return false;
   }
   return gOpenDevice->stop();
}

bool RedBookDevice::getTracks(U32* numTracks)
{
   if (!gOpenDevice)
   {
      setLastError(NoDeviceOpen);
      return false;
   }
   return gOpenDevice->getTrackCount(numTracks);
}

bool RedBookDevice::getCurrentVolume(F32* volume)
{
   if (!gOpenDevice)
   {
      setLastError(NoDeviceOpen);
      return false;
   }
   return gOpenDevice->getVolume(volume);
}

bool RedBookDevice::setCurrentVolume(F32 volume)
{
   if (!gOpenDevice)
   {
      setLastError(NoDeviceOpen);
      return false;
   }
   return gOpenDevice->setVolume(volume);
}

RedBookDevice* RedBookDevice::getOpenDevice()
{
   return gOpenDevice;
}

void RedBookDevice::setLastError(const char* error)
{
   // A string of 1,023 characters plus its terminator fills the buffer exactly; one of 1,024
   // characters is replaced.
   if (!error || std::strlen(error) >= ErrorBufferSize)
      error = "Invalid error string passed";
   dStrcpy(gLastError, error);
}

const char* RedBookDevice::getLastError()
{
   return gLastError;
}

void RedBookDevice::handleCallback()
{
   Con::executeFunctionf(2, "RedBookCallback", "PlayFinished");
}

U32 RedBookDevice::volumeToValue(F32 volume)
{
   // A NaN fails both comparisons and ends at 0 too.
   if (!(volume > 0.0f))
      return 0;
   if (volume >= 1.0f)
      return 65535;
   // Truncates, e.g. 0.5 gives 32768 and 0.25 gives 16384; the cap below keeps the result within
   // 16 bits.
   const U32 value = U32(volume * 65536.0f);
   return value > 65535 ? 65535 : value;
}

void handleRedBookCallback(U32 code, U32 deviceId)
{
   const U32 NotifySuccessful = 1;
   RedBookDevice* device = RedBookDevice::getOpenDevice();
   // A notify id of 0, the default, never matches, so a device without notifications can't raise
   // the callback even for a deviceId of 0.
   if (code == NotifySuccessful && device && device->getNotifyId() != 0 &&
       device->getNotifyId() == deviceId)
      RedBookDevice::handleCallback();
}

// ---- script functions

ConsoleFunctionGroupBegin(Redbook, "Control functions for Redbook audio (ie, CD audio).");

ConsoleFunction(redbookOpen, bool, 1, 2, "(string device=NULL)")
{
   // With no devices installed, getDeviceName(0) returns "" and openDevice then fails with "Failed
   // to find device", which replaces the index error.
   if (argc == 1)
      return RedBookDevice::openDevice(RedBookDevice::getDeviceName(0));
   return RedBookDevice::openDevice(argv[1]);
}

ConsoleFunction(redbookClose, bool, 1, 1, "Close the current Redbook device.")
{
   return RedBookDevice::closeDevice();
}

ConsoleFunction(redbookPlay, bool, 2, 2, "(int track) Play the selected track.")
{
   return RedBookDevice::playTrack(U32(dAtoi(argv[1])));
}

ConsoleFunction(redbookStop, bool, 1, 1, "Stop playing.")
{
   return RedBookDevice::stopPlay();
}

ConsoleFunction(redbookGetTrackCount, S32, 1, 1, "Return the number of tracks.")
{
   U32 count = 0;
   // A failure also gives 0, the same as an empty disc; redbookGetLastError tells the two apart.
   if (!RedBookDevice::getTracks(&count))
      return 0;
   return S32(count);
}

ConsoleFunction(redbookGetVolume, F32, 1, 1, "Get the volume.")
{
   F32 volume = 0.0f;
   // A failure reads as 0.0, the same as silence.
   if (!RedBookDevice::getCurrentVolume(&volume))
      return 0.0f;
   return volume;
}

ConsoleFunction(redbookSetVolume, bool, 2, 2, "(float volume) Set playback volume.")
{
   return RedBookDevice::setCurrentVolume(dAtof(argv[1]));
}

ConsoleFunction(redbookGetDeviceCount, S32, 1, 1, "get the number of redbook devices.")
{
   return S32(RedBookDevice::getDeviceCount());
}

ConsoleFunction(redbookGetDeviceName, const char*, 2, 2, "(int index) Get name of specified Redbook device.")
{
   return RedBookDevice::getDeviceName(U32(dAtoi(argv[1])));
}

ConsoleFunction(redbookGetLastError, const char*, 1, 1, "Get a string explaining the last redbook error.")
{
   return RedBookDevice::getLastError();
}

ConsoleFunctionGroupEnd(Redbook);

// Script callbacks made here, for the scripting reference.
ConsoleFunctionCallbackDoc(
    RedBookCallback, "%event",
    "When the CD audio device reports that a track has finished: %event is \"PlayFinished\".");
