#ifndef TESTS_GAME_PLAYEDSOUNDS_H
#define TESTS_GAME_PLAYEDSOUNDS_H

// Which sounds a test asked to play, on OpenAL Soft's null output. Every
// sound file gets a length of its own; the sources started since mark() are
// told apart by the length of the buffer they play.

#include <vector>

#include "audio/audio.h"
#include "audio/audioOpenAL.h"

namespace playedSounds
{
// Each mark starts a fresh range of serials, clear of sounds still playing.
inline U32& base()
{
   static U32 serial = 0x100000;
   return serial;
}

// The next sound started gets serial base() + 1.
inline void mark()
{
   base() += 0x1000;
   Audio::setNextSerial(base());
}

// Lengths in milliseconds (to the nearest 10) of the sounds started since
// mark() and still held by a source, oldest first.
inline std::vector<S32> since(U32 probe = 32)
{
   std::vector<S32> lengths;
   for (U32 k = 1; k <= probe; k++)
   {
      const ALint source = alxFindSource(AudioHandle(base() + k));
      if (source < 0) continue;
      ALint buffer = 0;
      OpenAL::alGetSourcei(ALuint(source), AL_BUFFER, &buffer);
      lengths.push_back((alxGetWaveLen(ALuint(buffer)) + 5) / 10 * 10);
   }
   return lengths;
}
} // namespace playedSounds

#endif
