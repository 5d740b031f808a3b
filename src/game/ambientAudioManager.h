#ifndef GAME_AMBIENTAUDIOMANAGER_H
#define GAME_AMBIENTAUDIOMANAGER_H

// The client's ambient audio: makes the sound follow the camera in and out
// of interiors. One global instance.

class AmbientAudioManager
{
public:
   // The periodic step; the client frame step calls it at most every 125 ms,
   // right after the audio layer's own update.
   void update();
};

extern AmbientAudioManager gAmbientAudioManager;

#endif
