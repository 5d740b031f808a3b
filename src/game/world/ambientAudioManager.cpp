/*
 * Drives the local client's indoor ambience from the camera's position. Each update casts a ray
 * straight down from the control camera to find a building, and from that hit takes an outside
 * scale between 0 and 1. The building's ambient sound plays at gain 1 minus the scale, while each
 * listed outside-ambient emitter plays at its volume times the scale, so one fades in as the other
 * fades out. A building entering or leaving its alarm state swaps the ambient for the power-down
 * or power-up profile's sound. The building and profiles are held by weak reference, and the
 * manager plays and stops only its own two sound handles.
 */
#include "game/world/ambientAudioManager.h"

#include "audio/audioDataBlock.h"
#include "collision/collision.h"
#include "console/console.h"
#include "console/simBase.h"
#include "game/world/audioEmitter.h"
#include "game/gameConnection.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneObject.h"

// The single manager that the console function below configures.
AmbientAudioManager gAmbientAudioManager;

namespace
{
// How far below the camera the ray looks for a building.
const F32 ProbeDepth = 2000.0f;
// Blend step handed to the control camera query, seconds.
const F32 CameraStep = 0.032f;
} // namespace

AmbientAudioManager::AmbientAudioManager() {}

InteriorInstance* AmbientAudioManager::getCurrentInterior() const
{
   return static_cast<InteriorInstance*>(mCurrentInterior.getObject());
}

AudioProfile* AmbientAudioManager::getPowerUpProfile() const
{
   return static_cast<AudioProfile*>(mPowerUp.getObject());
}

AudioProfile* AmbientAudioManager::getPowerDownProfile() const
{
   return static_cast<AudioProfile*>(mPowerDown.getObject());
}

void AmbientAudioManager::reset()
{
   // Stops only the manager's own two sounds, so listed emitters keep playing; the scale returns
   // to 1 for emitters added later.
   stopAll();
   mEmitters.clear();
   mPowerUp = nullptr;
   mPowerDown = nullptr;
   mOutsideScale = 1.0f;
   mPoweredDown = false;
}

void AmbientAudioManager::addEmitter(AudioEmitter* emitter)
{
   mEmitters.push_back(emitter);
   // A newly added emitter takes the current scale at once: volume 0.8 with scale 0.25 plays at
   // 0.2.
   if (emitter->isOutsideAmbient() && emitter->getHandle() != NULL_AUDIOHANDLE)
      alxSourcef(emitter->getHandle(), AL_GAIN_LINEAR, emitter->getVolume() * mOutsideScale);
}

void AmbientAudioManager::removeEmitter(AudioEmitter* emitter)
{
   for (S32 i = 0; i < S32(mEmitters.size()); i++)
      if (mEmitters[i] == emitter)
      {
         // Moves the last emitter into the gap, so order is not kept; only the first match is
         // removed.
         mEmitters[i] = mEmitters.back();
         mEmitters.pop_back();
         return;
      }
}

void AmbientAudioManager::setPowerAudioProfiles(AudioProfile* powerUp, AudioProfile* powerDown)
{
   mPowerUp = powerUp;
   mPowerDown = powerDown;
}

void AmbientAudioManager::stopAll()
{
   if (mInteriorSound != NULL_AUDIOHANDLE) alxStop(mInteriorSound);
   if (mPowerSound != NULL_AUDIOHANDLE) alxStop(mPowerSound);
   mInteriorSound = NULL_AUDIOHANDLE;
   mPowerSound = NULL_AUDIOHANDLE;
   mCurrentInterior = nullptr;
}

bool AmbientAudioManager::getOutsideScale(InteriorInstance** interior, F32* scale)
{
   GameConnection* connection = GameConnection::getServerConnection();
   MatrixF camera;
   // No connection, or no camera transform, makes update stop all sounds.
   if (!connection || !connection->getControlCameraTransform(CameraStep, &camera)) return false;

   const Point3F start = camera.getPosition();
   // The ray runs 2000 units straight down from the camera and hits interiors only.
   const Point3F end(start.x, start.y, start.z - ProbeDepth);
   RayInfo info;
   if (gClientContainer.castRay(start, end, TypeMasks::InteriorObjectType, &info))
   {
      // A hit with this face value keeps the current building and leaves the scale as passed in,
      // which update sets to the last scale.
      if (info.face == 0xFFFFFFFF)
      {
         *interior = getCurrentInterior();
         return true;
      }
      InteriorInstance* hit = dynamic_cast<InteriorInstance*>(info.object);
      if (!hit)
      {
         Con::errorf("AmbientAudioManager::getOutsideScale: invalid interior on collision");
         return false;
      }
      const Interior* level = hit->getDetailLevel(0);
      // A surface marked outside-visible, or one that can't be looked up, counts as standing
      // outside.
      const bool outsideVisible = !level || info.face >= level->surfaces.size() ||
                                  (level->surfaces[info.face].surfaceFlags & Interior::SurfaceOutsideVisible);
      if (!outsideVisible)
      {
         F32 inside = 0.0f;
         hit->getPointInsideScale(start, &inside);
         *interior = hit;
         *scale = 1.0f - inside;
         return true;
      }
   }
   *interior = nullptr;
   *scale = 1.0f;
   return true;
}

void AmbientAudioManager::update()
{
   // The weak reference clears when the building is deleted, and the sound it left playing is
   // stopped.
   if (mCurrentInterior.isNull() && mInteriorSound != NULL_AUDIOHANDLE) stopAll();

   InteriorInstance* interior = nullptr;
   F32 scale = mOutsideScale;
   if (!getOutsideScale(&interior, &scale))
      stopAll();
   else if (interior)
   {
      // Moving to another building stops the old sounds and clears the current one, so the new
      // building starts fresh below.
      if (interior != getCurrentInterior() && !mCurrentInterior.isNull()) stopAll();
      AudioProfile* ambient = interior->getAudioProfile();
      if (mCurrentInterior.isNull())
      {
         mCurrentInterior = interior;
         // A building first seen in alarm plays no ambient until it leaves the alarm.
         mPoweredDown = interior->inAlarmState();
         if (!mPoweredDown && ambient)
         {
            // Starts at the gain of where the camera stands, not full.
            mInteriorSound = alxPlayProfile(ambient, &interior->getTransform());
            if (mInteriorSound != NULL_AUDIOHANDLE) alxSourcef(mInteriorSound, AL_GAIN_LINEAR, 1.0f - scale);
         }
      }
      else if (ambient)
      {
         const MatrixF& at = interior->getTransform();
         if (interior->inAlarmState() != mPoweredDown)
         {
            if (mPoweredDown)
            {
               mPoweredDown = false;
               if (!mPowerUp.isNull()) mPowerSound = alxPlayProfile(getPowerUpProfile(), &at);
            }
            else
            {
               if (mInteriorSound != NULL_AUDIOHANDLE) alxStop(mInteriorSound);
               mInteriorSound = NULL_AUDIOHANDLE;
               mPoweredDown = true;
               if (!mPowerDown.isNull()) mPowerSound = alxPlayProfile(getPowerDownProfile(), &at);
            }
         }
         const F32 gain = 1.0f - scale;
         // Gain follows the scale on each update, so scale 0.25 gives 0.75. A stopped ambient
         // restarts only when no power sound is playing and the building is out of alarm.
         if (mInteriorSound != NULL_AUDIOHANDLE)
            alxSourcef(mInteriorSound, AL_GAIN_LINEAR, gain);
         else if (mPowerSound == NULL_AUDIOHANDLE && !mPoweredDown)
         {
            mInteriorSound = alxPlayProfile(ambient, &at);
            if (mInteriorSound != NULL_AUDIOHANDLE) alxSourcef(mInteriorSound, AL_GAIN_LINEAR, gain);
         }
         if (mPowerSound != NULL_AUDIOHANDLE)
         {
            // A finished power sound gives up its handle, letting the ambient restart on a later
            // update.
            if (alxIsPlaying(mPowerSound))
               alxSourcef(mPowerSound, AL_GAIN_LINEAR, gain);
            else
               mPowerSound = NULL_AUDIOHANDLE;
         }
      }
   }
   else
      stopAll();

   // The audio environment is not computed: nothing applies it.
   if (scale != mOutsideScale)
   {
      // Emitters are touched only when the scale changes.
      mOutsideScale = scale;
      for (AudioEmitter* emitter : mEmitters)
         if (emitter->isOutsideAmbient() && emitter->getHandle() != NULL_AUDIOHANDLE)
            alxSourcef(emitter->getHandle(), AL_GAIN_LINEAR, emitter->getVolume() * mOutsideScale);
   }
}

ConsoleFunction(setPowerAudioProfiles, void, 3, 3,
                "( AudioProfile powerUp, AudioProfile powerDown)Set the ambient audio manager's power up/down "
                "profiles.")
{
   // A name that is missing or not an AudioProfile gives null, which clears that profile, and
   // update then plays nothing for that change of state.
   AudioProfile* up = dynamic_cast<AudioProfile*>(Sim::findObject(argv[1]));
   AudioProfile* down = dynamic_cast<AudioProfile*>(Sim::findObject(argv[2]));
   gAmbientAudioManager.setPowerAudioProfiles(up, down);
}
