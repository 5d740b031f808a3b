// CD audio through the multimedia interface: one device per CD-ROM drive,
// MCI commands for playing, the CD line of a mixer (or an auxiliary CD
// device) for the volume. MCI reports a finished track to the game window
// (MM_MCINOTIFY, handled in winWindow.cpp).

#include "audio/audioRedBook.h"

#include "platformWin32/winWindow.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <vector>

namespace
{
   // One instance per CD-ROM drive, named by its root path. mDeviceId is valid only while
   // mAcquired is true, and the volume fields only while mVolumeInitialized is true.
   class Win32RedBookDevice : public RedBookDevice
   {
   public:
      ~Win32RedBookDevice() override { close(); }

      // Fails if the device is already open. An exclusive open is tried first, then a shareable
      // one. Once open, the time format is set to milliseconds so that positions and lengths in
      // play are in milliseconds; if that fails, the device is closed again.
      bool open() override
      {
         if (mAcquired)
         {
            setLastError("Device is already open.");
            return false;
         }
         wchar_t element[1024] = L"";
         if (getDeviceName())
            MultiByteToWideChar(CP_UTF8, 0, getDeviceName(), -1, element, 1024);
         // The last character is forced to 0 so the element is terminated whatever the conversion
         // wrote.
         element[1023] = 0;

         // Each device opens its own drive: the root path goes in as the
         // element, with the element flag.
         MCI_OPEN_PARMSW openParms = {};
         // With MCI_OPEN_TYPE_ID, the device type is the numeric CD audio id cast to a pointer,
         // not a string.
         openParms.lpstrDeviceType = reinterpret_cast<LPCWSTR>(MCI_DEVTYPE_CD_AUDIO);
         openParms.lpstrElementName = element;
         DWORD flags = MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT;
         MCIERROR error = mciSendCommandW(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(&openParms));
         if (error)
         {
            flags |= MCI_OPEN_SHAREABLE;
            error = mciSendCommandW(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(&openParms));
         }
         if (!error)
         {
            MCI_SET_PARMS setParms = {};
            setParms.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
            error = mciSendCommandW(openParms.wDeviceID, MCI_SET, MCI_SET_TIME_FORMAT,
                                    reinterpret_cast<DWORD_PTR>(&setParms));
            if (error)
               mciSendCommandW(openParms.wDeviceID, MCI_CLOSE, 0, 0);
         }
         if (error)
         {
            setMciError(error);
            return false;
         }
         mDeviceId = openParms.wDeviceID;
         mAcquired = true;
         // A volume that cannot be set up does not fail the open; getVolume and setVolume report
         // it later.
         openVolume();
         setLastError("");
         return true;
      }

      // Playback is stopped before closing. If the close fails, the device stays acquired, and the
      // original volume is restored only after a successful close.
      bool close() override
      {
         if (!checkAcquired()) return false;
         stop();
         const MCIERROR error = mciSendCommandW(mDeviceId, MCI_CLOSE, 0, 0);
         if (error)
         {
            setMciError(error);
            return false;
         }
         mAcquired = false;
         closeVolume();
         setLastError("");
         return true;
      }

      // track is zero-based while MCI's tracks start at 1, so track 0 is sent as 1. The acquired
      // check comes through getTrackCount.
      bool play(U32 track) override
      {
         U32 count = 0;
         if (!getTrackCount(&count))
            return false;
         if (track >= count)
         {
            setLastError("Track index is out of range");
            return false;
         }
         MCI_STATUS_PARMS status = {};
         status.dwTrack = track + 1;
         status.dwItem = MCI_STATUS_POSITION;
         MCIERROR error = mciSendCommandW(mDeviceId, MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK | MCI_WAIT,
                                          reinterpret_cast<DWORD_PTR>(&status));
         if (error)
         {
            setMciError(error);
            return false;
         }
         const DWORD_PTR start = status.dwReturn;
         status.dwItem = MCI_STATUS_LENGTH;
         error = mciSendCommandW(mDeviceId, MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK | MCI_WAIT,
                                 reinterpret_cast<DWORD_PTR>(&status));
         if (error)
         {
            setMciError(error);
            return false;
         }
         MCI_PLAY_PARMS playParms = {};
         // Because MCI_NOTIFY is set, the main window gets MM_MCINOTIFY when the play ends.
         playParms.dwCallback = reinterpret_cast<DWORD_PTR>(WinWindow::mainWindow());
         playParms.dwFrom = DWORD(start);
         // The play runs from the track's start to its start plus its length; for example, a start
         // of 180000 ms and a length of 240000 ms plays to 420000 ms.
         playParms.dwTo = DWORD(start + status.dwReturn);
         error = mciSendCommandW(mDeviceId, MCI_PLAY, MCI_NOTIFY | MCI_FROM | MCI_TO,
                                 reinterpret_cast<DWORD_PTR>(&playParms));
         if (error)
         {
            setMciError(error);
            return false;
         }
         setLastError("");
         return true;
      }

      bool stop() override
      {
         if (!checkAcquired()) return false;
         const MCIERROR error = mciSendCommandW(mDeviceId, MCI_STOP, 0, 0);
         if (error)
         {
            setMciError(error);
            return false;
         }
         setLastError("");
         return true;
      }

      bool getTrackCount(U32* numTracks) override
      {
         if (!checkAcquired()) return false;
         MCI_STATUS_PARMS status = {};
         status.dwItem = MCI_STATUS_NUMBER_OF_TRACKS;
         const MCIERROR error = mciSendCommandW(mDeviceId, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT,
                                                reinterpret_cast<DWORD_PTR>(&status));
         if (error)
         {
            setMciError(error);
            return false;
         }
         // numTracks may be null, in which case only the device's state is checked.
         if (numTracks)
            *numTracks = U32(status.dwReturn);
         setLastError("");
         return true;
      }

      bool getVolume(F32* volume) override
      {
         if (!checkAcquired()) return false;
         if (!mVolumeInitialized)
         {
            setLastError("Volume failed to initialize");
            return false;
         }
         U32 value = 0;
         if (mUsingMixer)
         {
            // The mixer's control value is read into mMixerValue on each call.
            mixerGetControlDetailsW(reinterpret_cast<HMIXEROBJ>(mMixer), &mMixerDetails,
                                    MIXER_GETCONTROLDETAILSF_VALUE);
            value = mMixerValue.dwValue;
         }
         else
         {
            DWORD auxVolume = 0;
            auxGetVolume(mAuxId, &auxVolume);
            // The low word of an aux volume is the left channel; for example, 0x80008000 gives
            // 0x8000.
            value = auxVolume & 0xFFFF;
         }
         // Both sources are divided by 65535, so 65535 reads as 1.0 and 0x8000 as about 0.5.
         if (volume)
            *volume = F32(value) / 65535.0f;
         setLastError("");
         return true;
      }

      bool setVolume(F32 volume) override
      {
         if (!checkAcquired()) return false;
         if (!mVolumeInitialized)
         {
            setLastError("Volume failed to initialize");
            return false;
         }
         writeVolume(volumeToValue(volume));
         setLastError("");
         return true;
      }

      // 0 while closed; otherwise the MCI device id, which notify handling can compare against.
      U32 getNotifyId() const override { return mAcquired ? U32(mDeviceId) : 0; }

   private:
      // Turns an MCI error into UTF-8 last-error text. An unknown code gives a fixed message, and
      // a failed conversion gives an empty one.
      void setMciError(MCIERROR error)
      {
         wchar_t text[256];
         if (!mciGetErrorStringW(error, text, 256))
         {
            setLastError("Failed to get MCI error string!");
            return;
         }
         char utf8[1024];
         if (!WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8), nullptr, nullptr))
            utf8[0] = 0;
         setLastError(utf8);
      }

      // An aux device gets the same value on both channels: 0x8000 is written as 0x80008000.
      void writeVolume(U32 value)
      {
         if (mUsingMixer)
         {
            mMixerValue.dwValue = value;
            mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(mMixer), &mMixerDetails,
                                   MIXER_SETCONTROLDETAILSF_VALUE);
         }
         else
            auxSetVolume(mAuxId, (value << 16) | value);
      }

      // The mixer whose CD line has a volume control, searched from the last
      // device; else an auxiliary CD device with volume.
      void openVolume()
      {
         // Reset first so the loops below stop at the first success; mixers are tried before aux
         // devices.
         mVolumeInitialized = false;
         mUsingMixer = false;
         // Mixers are searched from the highest index down, and each one that opens but lacks a CD
         // line with a volume control is closed again.
         for (S32 i = S32(mixerGetNumDevs()) - 1; i >= 0 && !mVolumeInitialized; i--)
         {
            HMIXER mixer = nullptr;
            if (mixerOpen(&mixer, UINT(i), 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR)
               continue;
            MIXERLINEW line = {};
            line.cbStruct = sizeof(line);
            line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC;
            MIXERCONTROLW control = {};
            MIXERLINECONTROLSW controls = {};
            controls.cbStruct = sizeof(controls);
            controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
            controls.cControls = 1;
            controls.cbmxctrl = sizeof(control);
            controls.pamxctrl = &control;
            bool ok = mixerGetLineInfoW(reinterpret_cast<HMIXEROBJ>(mixer), &line,
                                        MIXER_GETLINEINFOF_COMPONENTTYPE) == MMSYSERR_NOERROR;
            if (ok)
            {
               controls.dwLineID = line.dwLineID;
               ok = mixerGetLineControlsW(reinterpret_cast<HMIXEROBJ>(mixer), &controls,
                                          MIXER_GETLINECONTROLSF_ONEBYTYPE) == MMSYSERR_NOERROR;
            }
            if (ok)
            {
               mMixerDetails = {};
               mMixerDetails.cbStruct = sizeof(mMixerDetails);
               mMixerDetails.dwControlID = control.dwControlID;
               mMixerDetails.cChannels = 1;
               mMixerDetails.cbDetails = sizeof(mMixerValue);
               // paDetails points at mMixerValue inside this object, so every later details call
               // reads and writes that member; the object must not be copied once this is set.
               mMixerDetails.paDetails = &mMixerValue;
               ok = mixerGetControlDetailsW(reinterpret_cast<HMIXEROBJ>(mixer), &mMixerDetails,
                                            MIXER_GETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
            }
            if (!ok)
            {
               mixerClose(mixer);
               continue;
            }
            mMixer = mixer;
            // The value found now is kept so closeVolume can put it back.
            mOriginalVolume = mMixerValue.dwValue;
            mUsingMixer = true;
            mVolumeInitialized = true;
         }
         for (S32 i = S32(auxGetNumDevs()) - 1; i >= 0 && !mVolumeInitialized; i--)
         {
            AUXCAPSW caps = {};
            if (auxGetDevCapsW(UINT(i), &caps, sizeof(caps)) != MMSYSERR_NOERROR)
               continue;
            // Only CD-audio aux devices that support volume qualify, and the first one found from
            // the top index wins.
            if (caps.wTechnology != AUXCAPS_CDAUDIO || !(caps.dwSupport & AUXCAPS_VOLUME))
               continue;
            DWORD volume = 0;
            auxGetVolume(UINT(i), &volume);
            mAuxId = UINT(i);
            mOriginalVolume = volume;
            mVolumeInitialized = true;
         }
         if (!mVolumeInitialized)
            setLastError("Volume failed to initialize");
      }

      // Puts back the volume found at open and closes the mixer; it does nothing if the volume was
      // never set up.
      void closeVolume()
      {
         if (!mVolumeInitialized)
            return;
         if (mUsingMixer)
         {
            mMixerValue.dwValue = mOriginalVolume;
            mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(mMixer), &mMixerDetails,
                                   MIXER_SETCONTROLDETAILSF_VALUE);
            mixerClose(mMixer);
            mMixer = nullptr;
         }
         else
            auxSetVolume(mAuxId, mOriginalVolume);
         // Cleared so that a second call restores nothing.
         mVolumeInitialized = false;
      }

      MCIDEVICEID mDeviceId = 0;
      MIXERCONTROLDETAILS mMixerDetails = {};
      MIXERCONTROLDETAILS_UNSIGNED mMixerValue = {};
      DWORD mOriginalVolume = 0;
      HMIXER mMixer = nullptr;
      UINT mAuxId = 0;
      bool mVolumeInitialized = false;
      bool mUsingMixer = false;
   };
}

void installRedBookDevices()
{
   // Called with a zero buffer, this returns the size needed, including the final terminator.
   const DWORD length = GetLogicalDriveStringsA(0, nullptr);
   if (!length)
      return;
   std::vector<char> roots(length + 1, 0);
   if (!GetLogicalDriveStringsA(length, roots.data()))
      return;
   // The list holds root strings one after another, each ended by a zero, with an empty string at
   // the end; for example, "C:\", "D:\" and then "" stops the loop.
   for (const char* root = roots.data(); *root; root += std::strlen(root) + 1)
   {
      if (GetDriveTypeA(root) != DRIVE_CDROM)
         continue;
      // Each CD-ROM root, such as "D:\", becomes the device name that open passes to MCI as the
      // element.
      auto* device = new Win32RedBookDevice;
      device->setDeviceName(root);
      RedBookDevice::installDevice(device);
   }
}

// MCI reports finished tracks to the window; nothing to poll.
void pollRedBookDevices()
{
}
