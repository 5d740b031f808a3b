#ifndef GAME_WORLD_AMBIENTAUDIOMANAGER_H
#define GAME_WORLD_AMBIENTAUDIOMANAGER_H

// The client's ambient audio: makes the sound follow the camera in and out
// of interiors. One global instance.

#include "audio/audio.h"
#include "console/simObject.h"
#include "core/tVector.h"

class AudioEmitter;
class AudioProfile;
class InteriorInstance;

class AmbientAudioManager
{
public:
   AmbientAudioManager();

   // The periodic step; the client frame step calls it at most every 125 ms,
   // right after the audio layer's own update.
   void update();

   // Client emitters; adding applies the outside scale at once.
   void addEmitter(AudioEmitter* emitter);
   void removeEmitter(AudioEmitter* emitter);

   // The interior the camera stands in and 1 - its inside scale (1 outside);
   // false without a connection, a camera or with a bad object under it.
   bool getOutsideScale(InteriorInstance** interior, F32* scale);

   void setPowerAudioProfiles(AudioProfile* powerUp, AudioProfile* powerDown);
   // Stops the interior and power sounds and forgets the interior.
   void stopAll();

   F32 getCurrentOutsideScale() const { return mOutsideScale; }
   InteriorInstance* getCurrentInterior() const;
   AudioHandle getInteriorSound() const { return mInteriorSound; }
   AudioHandle getPowerSound() const { return mPowerSound; }
   AudioProfile* getPowerUpProfile() const;
   AudioProfile* getPowerDownProfile() const;
   // Back to the start-up state (tests).
   void reset();

private:
   F32 mOutsideScale = 1.0f;
   Vector<AudioEmitter*> mEmitters;
   // Read null once the object is deleted.
   SimObjectPtr<SimObject> mCurrentInterior;
   SimObjectPtr<SimObject> mPowerUp;
   SimObjectPtr<SimObject> mPowerDown;
   AudioHandle mInteriorSound = NULL_AUDIOHANDLE;
   AudioHandle mPowerSound = NULL_AUDIOHANDLE;
   bool mPoweredDown = false;
};

extern AmbientAudioManager gAmbientAudioManager;

#endif
