#ifndef AUDIO_AUDIOREDBOOK_H
#define AUDIO_AUDIOREDBOOK_H

// CD (Red Book) audio. A device stands for one drive; the platform layer
// installs one per drive at start-up. The manager keeps the installed
// devices, the one open device and the last error text, which every
// operation leaves behind for redbookGetLastError.

#include "platform/types.h"

#include "core/tVector.h"

class RedBookDevice
{
public:
   RedBookDevice();
   virtual ~RedBookDevice();

   virtual bool open() = 0;
   virtual bool close() = 0;
   virtual bool play(U32 track) = 0;
   virtual bool stop() = 0;
   virtual bool getTrackCount(U32* numTracks) = 0;
   virtual bool getVolume(F32* volume) = 0;
   virtual bool setVolume(F32 volume) = 0;

   // The platform's notification id of this open device (the id the
   // finished notification carries); 0 when it has none.
   virtual U32 getNotifyId() const { return 0; }

   bool isAcquired() const { return mAcquired; }
   const char* getDeviceName() const { return mDeviceName; }
   // Keeps a copy of name.
   void setDeviceName(const char* name);

   // ---- the manager
   // Ownership of device passes to the list.
   static void installDevice(RedBookDevice* device);
   // Closes the open device, then deletes every installed device.
   static void destroyAll();
   static U32 getDeviceCount();
   static const char* getDeviceName(U32 index);
   // Opens the first device whose name matches, ignoring case.
   static bool openDevice(const char* deviceName);
   static bool openDevice(RedBookDevice* device);
   static bool closeDevice();
   static bool playTrack(U32 track);
   static bool stopPlay();
   static bool getTracks(U32* numTracks);
   static bool getCurrentVolume(F32* volume);
   static bool setCurrentVolume(F32 volume);
   static RedBookDevice* getOpenDevice();
   // Null or 1,024 characters and over become "Invalid error string passed".
   static void setLastError(const char* error);
   static const char* getLastError();
   // Calls the script function RedBookCallback("PlayFinished").
   static void handleCallback();

   // Device volume word for a script volume: v is clamped to [0, 1] first,
   // so a negative volume is silence and 1.0 is 65535.
   static U32 volumeToValue(F32 volume);

protected:
   // False, with "Device has not been acquired" as the last error, while
   // the device is not open.
   bool checkAcquired();

   bool mAcquired;
   char* mDeviceName;
};

// Installs one device per drive (platform layer).
void installRedBookDevices();

// A finished notification: code 1 (successful) for the open device's notify
// id raises the script callback; anything else is ignored.
void handleRedBookCallback(U32 code, U32 deviceId);

// Once per frame from Platform::process: a device whose finished tracks are
// not reported by the system checks for them here (platform layer).
void pollRedBookDevices();

#endif
