#include "audio/audio.h"

namespace
{
   F32 gListenerGain = 1.0f;
}

F32 alxGetListenerf(S32 parameter)
{
   return parameter == AudioListenerGainLinear ? gListenerGain : 0.0f;
}

void alxListenerf(S32 parameter, F32 value)
{
   if (parameter == AudioListenerGainLinear)
      gListenerGain = value;
}
