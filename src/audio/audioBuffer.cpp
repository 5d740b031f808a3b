/*
 * Finds sound files through the resource manager and turns them into OpenAL buffers. find resolves
 * a name, falling back from a .wav to the .ogg of the same name. When the file exists but is not
 * yet loaded, find registers a new AudioBuffer with the resource manager and returns the handle.
 * Later, getALBuffer decodes the file with readWAV or readOgg into PCMData and uploads it. Each
 * buffer records the driver generation that made its OpenAL name, so a name from an earlier driver
 * start is neither reused nor deleted; alxGetWaveLen derives a duration from a buffer's reported
 * properties.
 */
#include "audio/audioBuffer.h"

#include "audio/audio.h"
#include "audio/audioOgg.h"
#include "console/console.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "platform/platformString.h"

#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>

namespace
{
   bool endsWithNoCase(const char* name, const char* ending)
   {
      // A name shorter than the ending is never a match, e.g. "a.wa" against ".wav".
      const size_t n = std::strlen(name), e = std::strlen(ending);
      return n >= e && dStricmp(name + n - e, ending) == 0;
   }

   // A sound file that is not there is said once per name: looping sounds
   // and emitters ask for it again and again.
   void reportMissing(const char* filename, const char* reason)
   {
      // These statics are shared by every caller and thread; the mutex guards only the set, and
      // the warning is printed after the lock is released.
      static std::mutex lock;
      static std::set<std::string> reported;
      {
         std::lock_guard<std::mutex> guard(lock);
         // insert reports false in second when the name was already in the set, so only the first
         // request for a name prints.
         if (!reported.insert(filename).second) return;
      }
      const char* location = Con::getScriptLocation();
      // With no script location the prefix and its ": " are both left out.
      Con::warnf("%s%sAudioBuffer - sound file '%s': %s.", location ? location : "", location ? ": " : "",
                 filename, reason);
   }

   bool bytesLeft(Stream& stream, U32 count)
   {
      const U32 size = stream.getStreamSize();
      const U32 position = stream.getPosition();
      // Testing position <= size first keeps size - position from wrapping around when the
      // position lies past the end.
      return position <= size && size - position >= count;
   }
}

AudioBuffer::AudioBuffer(InternedString filename) : mFilename(filename)
{
}

AudioBuffer::~AudioBuffer()
{
   // The name is deleted only when it came from the current driver start and a context exists.
   if (mALBuffer && mGeneration == Audio::getDriverGeneration() && OpenAL::alcGetCurrentContext())
      OpenAL::alDeleteBuffers(1, &mALBuffer);
}

Resource<AudioBuffer> AudioBuffer::find(const char* filename)
{
   Resource<AudioBuffer> handle;
   // No manager, a null name and an empty name all give an empty handle without any warning.
   if (!gResourceManager || !filename || !filename[0]) return handle;
   if (!ResourceManager::isSafeFileName(filename))
   {
      reportMissing(filename, "not a file name inside the game folder");
      return handle;
   }

   // A name already registered, for example by an earlier find, is served straight from the
   // manager.
   handle = gResourceManager->load(filename);
   std::string oggName;
   if (endsWithNoCase(filename, ".wav"))
   {
      oggName = filename;
      // The last three characters are replaced, so "sfx/Boom.WAV" becomes "sfx/Boom.ogg".
      oggName.replace(oggName.size() - 3, 3, "ogg");
   }
   if (handle.isNull() && !oggName.empty())
      handle = gResourceManager->load(oggName.c_str());
   if (!handle.isNull())
      return handle;

   const char* path = nullptr;
   // The file exists but has no instance yet, so one is made for whichever form was found.
   if (gResourceManager->find(filename))
      path = filename;
   else if (!oggName.empty() && gResourceManager->find(oggName.c_str()))
      path = oggName.c_str();
   else
   {
      reportMissing(filename, oggName.empty() ? "no such file" : "no such file, nor its .ogg form");
      return handle;
   }

   // The instance is named after the file actually found, so a .wav request served by the .ogg
   // later decodes the .ogg.
   AudioBuffer* buffer = new AudioBuffer(gStringTable->insert(path, true));
   // If the manager refuses the instance it is freed here, and the load below decides what the
   // caller gets.
   if (!gResourceManager->add(path, buffer))
      delete buffer;
   handle = gResourceManager->load(path);
   return handle;
}

ALuint AudioBuffer::getALBuffer()
{
   if (!OpenAL::alcGetCurrentContext())
      return 0;
   // Clears any pending error so the check after alGenBuffers sees only its own.
   OpenAL::alGetError();
   // A name from an earlier driver start may now belong to another buffer.
   if (mALBuffer && mGeneration == Audio::getDriverGeneration() && OpenAL::alIsBuffer(mALBuffer))
      return mALBuffer;

   // The generation is stored before generating, so the destructor and later calls compare against
   // the start that made this name.
   mGeneration = Audio::getDriverGeneration();
   OpenAL::alGenBuffers(1, &mALBuffer);
   if (OpenAL::alGetError() != AL_NO_ERROR)
   {
      mALBuffer = 0;
      return 0;
   }

   bool ok = false;
   PCMData pcm;
   // Names of three characters or fewer cannot carry a .wav or .ogg extension and are not opened.
   if (gResourceManager && mFilename && std::strlen(mFilename) > 3)
   {
      const bool wav = endsWithNoCase(mFilename, ".wav");
      const bool ogg = endsWithNoCase(mFilename, ".ogg");
      Stream* stream = (wav || ogg) ? gResourceManager->openStream(mFilename) : nullptr;
      if (stream)
      {
         // pcm owns the decoded samples; its destructor frees them when this method returns.
         ok = wav ? readWAV(*stream, pcm) : readOgg(*stream, pcm);
         gResourceManager->closeStream(stream);
      }
   }
   if (ok)
   {
      OpenAL::alBufferData(mALBuffer, pcm.format, pcm.data, ALsizei(pcm.size), ALsizei(pcm.frequency));
      // OpenAL copies the samples during alBufferData, so failure is known from the error state
      // alone.
      ok = OpenAL::alGetError() == AL_NO_ERROR;
   }
   if (!ok)
   {
      // Forget the name: OpenAL may hand it to another buffer later.
      OpenAL::alDeleteBuffers(1, &mALBuffer);
      mALBuffer = 0;
      return 0;
   }
   return mALBuffer;
}

bool AudioBuffer::parseWAV(Stream& stream, WAVInfo& info)
{
   // RIFF header: id, size, form id. The ids are not compared; the chunks
   // decide whether the file is usable.
   char id[4];
   U32 size = 0;
   // The RIFF size is read but not used; only the chunks that follow count.
   if (!bytesLeft(stream, 12) || !stream.read(4, id) || !stream.read(&size) || !stream.read(4, id))
      return false;

   bool haveFormat = false;
   // The loop runs while a whole chunk header (id plus size) still fits.
   while (bytesLeft(stream, 8))
   {
      U32 chunkSize = 0;
      if (!stream.read(4, id) || !stream.read(&chunkSize))
         return false;
      const U32 start = stream.getPosition();
      const U32 left = stream.getStreamSize() - start;
      // A chunk claiming more than remains is clipped, e.g. a data chunk of 1000000 bytes with
      // 40000 left is treated as 40000.
      if (chunkSize > left)
         chunkSize = left;

      if (std::memcmp(id, "fmt ", 4) == 0)
      {
         U16 tag = 0, channels = 0, blockAlign = 0, bits = 0;
         U32 rate = 0, bytesPerSecond = 0;
         // fmt needs at least 16 bytes; any extra bytes after bits per sample are skipped by the
         // padded jump below.
         if (chunkSize < 16 || !stream.read(&tag) || !stream.read(&channels) || !stream.read(&rate) ||
             !stream.read(&bytesPerSecond) || !stream.read(&blockAlign) || !stream.read(&bits))
            return false;
         // PCM only, one or two channels of 8 or 16 bits.
         if (tag != 1 || channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate == 0)
            return false;
         // Uses the order of the OpenAL format constants MONO8, MONO16, STEREO8, STEREO16: 16-bit
         // stereo gives MONO8 + 2 + 1, which is STEREO16.
         info.format = AL_FORMAT_MONO8 + (channels != 1 ? 2 : 0) + (bits != 8 ? 1 : 0);
         info.frequency = rate;
         haveFormat = true;
      }
      else if (std::memcmp(id, "data", 4) == 0)
      {
         // A data chunk before any fmt chunk makes the file unusable.
         if (!haveFormat)
            return false;
         info.dataSize = chunkSize;
         info.dataStart = start;
         return stream.setPosition(start);
      }

      // Chunks are padded to even sizes.
      const U64 next = U64(start) + chunkSize + (chunkSize & 1);
      if (next > stream.getStreamSize() || !stream.setPosition(U32(next)))
         return false;
   }
   // Running out of chunks without finding data fails.
   return false;
}

bool AudioBuffer::readWAV(Stream& stream, PCMData& out)
{
   WAVInfo info;
   // Empty or oversized data is rejected before anything is allocated.
   if (!parseWAV(stream, info) || info.dataSize == 0 || info.dataSize > AudioMaxDecodedBytes)
      return false;
   U8* data = new (std::nothrow) U8[info.dataSize];
   if (!data)
      return false;
   if (!stream.read(info.dataSize, data))
   {
      delete[] data;
      return false;
   }
   // out is touched only on success; on any failure its earlier contents stay as they were.
   delete[] out.data;
   out.data = data;
   out.size = info.dataSize;
   out.format = info.format;
   out.frequency = info.frequency;
   return true;
}

bool AudioBuffer::readOgg(Stream& stream, PCMData& out)
{
   OggVorbis_File file;
   if (ov_open_callbacks(&stream, &file, nullptr, 0, AudioOgg::callbacks()) < 0)
      return false;

   bool ok = false;
   const vorbis_info* vi = ov_info(&file, -1);
   // ov_pcm_total with -1 is the sample count per channel over the whole file.
   const ogg_int64_t samples = ov_pcm_total(&file, -1);
   // Mono and stereo only: more channels would be played as garbage.
   if (vi && vi->rate > 0 && (vi->channels == 1 || vi->channels == 2) && samples > 0)
   {
      // Each sample is decoded as 16 bits per channel: 2 bytes mono, 4 bytes stereo.
      const U32 bytesPerSample = vi->channels == 1 ? 2 : 4;
      // E.g. 10 s of 44100 Hz stereo is 441000 samples times 4, that is 1764000 bytes.
      const U64 total = U64(samples) * bytesPerSample;
      if (total <= AudioMaxDecodedBytes)
      {
         U8* data = new (std::nothrow) U8[total];
         if (data)
         {
            U64 filled = 0;
            int section = 0;
            while (filled < total)
            {
               const int want = int(total - filled < 4096 ? total - filled : 4096);
               // Requests little-endian (0), 16-bit words (2) and signed samples (1), matching the
               // MONO16 and STEREO16 formats set below.
               const long got = ov_read(&file, reinterpret_cast<char*>(data + filled), want, 0, 2, 1, &section);
               // An error or the end of the stream stops decoding; what was decoded so far is
               // still kept.
               if (got <= 0)
                  break;
               filled += U64(got);
            }
            if (filled > 0)
            {
               delete[] out.data;
               out.data = data;
               // size is the number of bytes actually decoded, which may be less than total.
               out.size = U32(filled);
               out.format = vi->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
               out.frequency = U32(vi->rate);
               ok = true;
            }
            else
               delete[] data;
         }
      }
   }
   ov_clear(&file);
   return ok;
}

S32 alxGetWaveLen(ALuint buffer)
{
   if (buffer == ALuint(-1))
      return 0;
   ALint frequency = 0, bits = 0, channels = 0, size = 0;
   OpenAL::alGetBufferi(buffer, AL_FREQUENCY, &frequency);
   OpenAL::alGetBufferi(buffer, AL_BITS, &bits);
   OpenAL::alGetBufferi(buffer, AL_CHANNELS, &channels);
   OpenAL::alGetBufferi(buffer, AL_SIZE, &size);
   if (!frequency || !bits || !channels)
   {
      Con::errorf("alxGetWaveLen: invalid buffer");
      return 0;
   }
   // Milliseconds are bytes times 8 over rate times bits times channels, times 1000; 88200 bytes
   // of 16-bit mono at 44100 Hz gives 88200*8000/(44100*16) = 1000.
   return S32(F64(size) * 8000.0 / (F64(frequency) * F64(bits) * F64(channels)));
}
