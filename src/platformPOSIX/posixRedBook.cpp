// CD audio here has no drive to talk to: a folder of Ogg Vorbis files stands
// for a disc. KG_CD_FOLDERS names the folders (relative to the resource tree,
// separated by ':'); each is one device named by its folder, and its tracks
// are the folder's ".ogg" files in name order, streamed through the sound
// layer. The drive volume is a process-wide word, as a mixer control would be.

#include "audio/audioRedBook.h"

#include "audio/audio.h"
#include "audio/audioStreamSource.h"
#include "core/resManager.h"
#include "platform/platformString.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
   U16 gDriveVolume = 65535;
   U32 gNextNotifyId = 1;

   bool endsWithOgg(const std::string& name)
   {
      return name.size() > 4 && dStricmp(name.c_str() + name.size() - 4, ".ogg") == 0;
   }

   class PosixRedBookDevice : public RedBookDevice
   {
   public:
      explicit PosixRedBookDevice(const char* folder) : mNotifyId(gNextNotifyId++) { setDeviceName(folder); }

      ~PosixRedBookDevice() override { close(); }

      bool open() override
      {
         if (mAcquired)
         {
            setLastError("Device is already open.");
            return false;
         }
         readTracks();
         mVolumeFoundAtOpen = gDriveVolume;
         mAcquired = true;
         setLastError("");
         return true;
      }

      bool close() override
      {
         if (!checkAcquired()) return false;
         stop();
         mAcquired = false;
         gDriveVolume = mVolumeFoundAtOpen;
         setLastError("");
         return true;
      }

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
         stopStream();
         Audio::Description description;
         description.mIsStreaming = true;
         description.mVolume = F32(gDriveVolume) / 65535.0f;
         const AudioHandle handle = alxCreateSource(&description, mTracks[track].c_str());
         if (!handle || !alxPlay(handle))
         {
            if (handle)
               alxStop(handle);
            setLastError("Failed to play the track");
            return false;
         }
         mHandle = handle;
         setLastError("");
         return true;
      }

      bool stop() override
      {
         if (!checkAcquired()) return false;
         // A stopped track is not a finished one: nothing is reported.
         stopStream();
         setLastError("");
         return true;
      }

      bool getTrackCount(U32* numTracks) override
      {
         if (!checkAcquired()) return false;
         if (numTracks)
            *numTracks = U32(mTracks.size());
         setLastError("");
         return true;
      }

      bool getVolume(F32* volume) override
      {
         if (!checkAcquired()) return false;
         if (volume)
            *volume = F32(gDriveVolume) / 65535.0f;
         setLastError("");
         return true;
      }

      bool setVolume(F32 volume) override
      {
         if (!checkAcquired()) return false;
         gDriveVolume = U16(volumeToValue(volume));
         if (mHandle)
            alxSourcef(mHandle, AL_GAIN_LINEAR, F32(gDriveVolume) / 65535.0f);
         setLastError("");
         return true;
      }

      U32 getNotifyId() const override { return mAcquired ? mNotifyId : 0; }

      // A track that reached its end and stopped playing is finished; the
      // stream is let go and the finished notification raised.
      void poll()
      {
         if (!mHandle || alxIsPlaying(mHandle))
            return;
         auto* stream = dynamic_cast<VorbisStreamSource*>(alxFindAudioStreamSource(mHandle));
         if (stream && !stream->isEndOfData())
            return;
         stopStream();
         handleRedBookCallback(1, mNotifyId);
      }

   private:
      void stopStream()
      {
         if (mHandle)
            alxStop(mHandle);
         mHandle = 0;
      }

      // The disc's table of contents: the folder's .ogg files the resource
      // manager knows, sorted by name.
      void readTracks()
      {
         mTracks.clear();
         if (!gResourceManager)
            return;
         const std::string folder = getDeviceName();
         const std::string pattern = folder + "/*";
         const char* fullPath = nullptr;
         for (ResourceObject* entry = gResourceManager->findMatch(pattern.c_str(), &fullPath); entry;
              entry = gResourceManager->findMatch(pattern.c_str(), &fullPath, entry))
         {
            const std::string path = fullPath;
            // Files directly in the folder only.
            if (path.find('/', folder.size() + 1) != std::string::npos || !endsWithOgg(path))
               continue;
            mTracks.push_back(path);
         }
         std::sort(mTracks.begin(), mTracks.end(), [](const std::string& a, const std::string& b) {
            return dStricmp(a.c_str(), b.c_str()) < 0;
         });
      }

      U32 mNotifyId;
      U16 mVolumeFoundAtOpen = 65535;
      AudioHandle mHandle = 0;
      std::vector<std::string> mTracks;
   };
}

void installRedBookDevices()
{
   const char* folders = std::getenv("KG_CD_FOLDERS");
   if (!folders)
      return;
   const std::string list = folders;
   size_t start = 0;
   while (start <= list.size())
   {
      size_t end = list.find(':', start);
      if (end == std::string::npos)
         end = list.size();
      std::string folder = list.substr(start, end - start);
      while (!folder.empty() && folder.back() == '/')
         folder.pop_back();
      if (!folder.empty())
         RedBookDevice::installDevice(new PosixRedBookDevice(folder.c_str()));
      start = end + 1;
   }
}

void pollRedBookDevices()
{
   if (auto* device = dynamic_cast<PosixRedBookDevice*>(RedBookDevice::getOpenDevice()))
      device->poll();
}
