#ifndef AUDIO_AUDIO_H
#define AUDIO_AUDIO_H

#include "platform/types.h"

// Listener parameters.
enum AudioListenerParameter
{
   AudioListenerGainLinear = 0x20000,
};

F32 alxGetListenerf(S32 parameter);
void alxListenerf(S32 parameter, F32 value);

#endif
