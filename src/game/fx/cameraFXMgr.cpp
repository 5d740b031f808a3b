/*
 * Implements the camera shake effect and the manager that runs view effects: each update advances
 * every effect, multiplies its transform into the combined one in list order, and deletes effects
 * whose time is up.
 */
#include "game/fx/cameraFXMgr.h"

#include <cmath>

#include "math/mRandom.h"

CameraFXManager* camFXMgr = nullptr;

void CameraShake::init()
{
   // The x phase stays 0; y and z get random phases so the three axes do not move in step.
   const F32 r1 = globalRandom.nextFloat();
   const F32 r2 = globalRandom.nextFloat();
   mTimeOffset.set(0, r1, r2);
}

void CameraShake::update(F32 dt)
{
   CameraFX::update(dt);
   // A duration of 0 or less has already run its course.
   F32 t = mDuration > 0 ? mElapsedTime / mDuration : 1.0f;
   // E.g. fall-off 10 halfway through (t 0.5): d is 6 and the amplitude is 1/36 of the start; at t
   // 0 it is the full start amplitude.
   if (t > 1) t = 1;
   const F32 d = t * mFalloff + 1;
   const F32 s = 1.0f / (d * d);
   mAmp = mStartAmp * s;

   const F64 twoPi = 6.283185307179586;
   Point3F offset;
   offset.x = F32(std::sin((mTimeOffset.x + mElapsedTime) * mFreq.x * twoPi)) * mAmp.x;
   offset.y = F32(std::sin((mTimeOffset.y + mElapsedTime) * mFreq.y * twoPi)) * mAmp.y;
   offset.z = F32(std::sin((mTimeOffset.z + mElapsedTime) * mFreq.z * twoPi)) * mAmp.z;
   // Each unit of offset turns the view by pi / 18.
   const Point3F euler = offset * 0.17453292519943295f;
   mTransform.set(euler, offset);
}

void CameraFXManager::addFX(CameraFX* fx)
{
   if (fx) mFX.push_back(fx);
}

void CameraFXManager::clear()
{
   for (CameraFX* fx : mFX)
      delete fx;
   mFX.clear();
}

void CameraFXManager::update(F32 dt)
{
   // The combined transform is rebuilt from identity on every update, so it holds only this
   // update's effects.
   mCombined.identity();
   for (U32 i = 0; i < mFX.size();)
   {
      CameraFX* fx = mFX[i];
      fx->update(dt);
      // An expiring effect still adds its last transform to this update before it is deleted;
      // erasing by index leaves i on the next effect, so none is skipped.
      mCombined.mul(fx->getTransform());
      if (fx->isExpired())
      {
         mFX.erase(i);
         delete fx;
      }
      else
         i++;
   }
}
