// Seam: the audio subsystem fills this in; until then it does nothing.

#include "audio/audioRedBook.h"

void installRedBookDevices()
{
}

void RedBookDevice::destroyAll()
{
}
