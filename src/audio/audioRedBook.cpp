#include "audio/audioRedBook.h"

void installRedBookDevices()
{
}

void RedBookDevice::destroyAll()
{
}
