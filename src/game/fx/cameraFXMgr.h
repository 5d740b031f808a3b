#ifndef GAME_FX_CAMERAFXMGR_H
#define GAME_FX_CAMERAFXMGR_H

// Client view effects: each effect runs for a duration and contributes a
// transform; the one manager advances them every frame and multiplies their
// transforms, in the order they were added, into the view's combined
// transform. Nothing of it travels over the network.

#include "core/tVector.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"

class CameraFX
{
public:
   CameraFX() : mTransform(true) {}
   virtual ~CameraFX() = default;

   virtual void update(F32 dt) { mElapsedTime += dt; }

   F32 getElapsedTime() const { return mElapsedTime; }
   F32 getDuration() const { return mDuration; }
   void setDuration(F32 seconds) { mDuration = seconds; }
   const MatrixF& getTransform() const { return mTransform; }
   bool isExpired() const { return mElapsedTime >= mDuration; }

protected:
   F32 mElapsedTime = 0.0f;
   F32 mDuration = 1.0f;
   MatrixF mTransform;
};

// A shake of sine offsets per axis whose amplitude decays with fall-off.
class CameraShake : public CameraFX
{
public:
   // Random phases for the y and z axes from globalRandom.
   void init();
   void update(F32 dt) override;

   void setFrequency(const Point3F& freq) { mFreq = freq; }
   void setAmplitude(const Point3F& amp) { mStartAmp = amp; }
   void setFalloff(F32 falloff) { mFalloff = falloff; }
   const Point3F& getAmplitude() const { return mAmp; }
   const Point3F& getStartAmplitude() const { return mStartAmp; }
   const Point3F& getTimeOffset() const { return mTimeOffset; }

private:
   Point3F mFreq{0, 0, 0}; // Hz
   Point3F mStartAmp{0, 0, 0};
   Point3F mAmp{0, 0, 0};
   Point3F mTimeOffset{0, 0, 0}; // seconds
   F32 mFalloff = 10.0f;
};

class CameraFXManager
{
public:
   CameraFXManager() : mCombined(true) {}
   ~CameraFXManager() { clear(); }
   CameraFXManager(const CameraFXManager&) = delete;
   CameraFXManager& operator=(const CameraFXManager&) = delete;

   // The manager owns fx from here on.
   void addFX(CameraFX* fx);
   void clear();
   void update(F32 dt);

   U32 getCount() const { return mFX.size(); }
   const CameraFX* getFX(U32 index) const { return index < mFX.size() ? mFX[index] : nullptr; }
   const MatrixF& getTransform() const { return mCombined; }

private:
   Vector<CameraFX*> mFX; // in the order added
   MatrixF mCombined;
};

// The client's manager, made at start-up; null before and after.
extern CameraFXManager* camFXMgr;

#endif
