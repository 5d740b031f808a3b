#ifndef AUDIO_AUDIOREDBOOK_H
#define AUDIO_AUDIOREDBOOK_H

// CD audio devices, one per CD-ROM drive.
void installRedBookDevices();

class RedBookDevice
{
public:
   // Closes and deletes every installed device.
   static void destroyAll();
};

#endif
