#ifndef AUDIO_AUDIOBUFFER_H
#define AUDIO_AUDIOBUFFER_H

// One sound file (.wav or .ogg) as a shared resource owning the OpenAL
// buffer of its decoded samples; decoded once, on first use.

#include "audio/audioOpenAL.h"
#include "core/resManager.h"
#include "core/stringTable.h"

class Stream;

class AudioBuffer : public ResourceInstance
{
public:
   explicit AudioBuffer(InternedString filename);
   ~AudioBuffer() override;

   // The locked handle of the file's buffer; a missing .wav is served by
   // the .ogg of the same name. Empty when neither exists or the name leaves
   // the resource tree.
   static Resource<AudioBuffer> find(const char* filename);
   // OpenAL buffer name, decoding on first use; 0 on failure.
   ALuint getALBuffer();

   // Decoded PCM of a sound file. The readers check every chunk size against
   // the stream's remaining bytes.
   struct PCMData
   {
      ALenum format = AL_FORMAT_MONO16;
      U32 frequency = 22050;
      U8* data = nullptr; // new[]
      U32 size = 0;
      ~PCMData() { delete[] data; }
   };
   static bool readWAV(Stream& stream, PCMData& out);
   static bool readOgg(Stream& stream, PCMData& out);

   // WAV layout shared with the WAV stream source: finds the PCM "fmt " and
   // the "data" chunk and leaves the stream at the first sample.
   struct WAVInfo
   {
      ALenum format = AL_FORMAT_MONO16;
      U32 frequency = 22050;
      U32 dataSize = 0;
      U32 dataStart = 0;
   };
   static bool parseWAV(Stream& stream, WAVInfo& info);

   InternedString getFilename() const { return mFilename; }

private:
   InternedString mFilename;
   ALuint mALBuffer = 0;
   U32 mGeneration = 0; // driver start that made mALBuffer
};

// Upper bound on decoded sound data kept in memory, bytes.
const U32 AudioMaxDecodedBytes = 256u * 1024u * 1024u;

#endif
