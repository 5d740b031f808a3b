#ifndef GAME_FX_FXSUNLIGHT_H
#define GAME_FX_FXSUNLIGHT_H

// A lens flare on the sun. The server object holds and sends the settings;
// the client copy animates colour, brightness, rotation, size, azimuth and
// elevation from key letters (on the virtual clock), or follows the scene's
// sun light, and draws two flares just inside the visible distance: a remote
// one the world hides through the depth buffer and a local one over
// everything that fades while the sun is blocked from the camera.

#include "dgl/gTexManager.h"
#include "sceneGraph/sceneObject.h"

class fxSunLight : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum
   {
      fxSunLightConfigChangeMask = BIT(0),
   };
   // Sort types of the two render images.
   enum
   {
      LocalImageSort = 5,
      RemoteImageSort = 6,
   };

   fxSunLight();
   ~fxSunLight() override;

   DeclareConsoleClass(fxSunLight);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void inspectPostApply() override;
   void onStaticModified(const char* slotName) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;

   void setFlareBitmaps(const char* local, const char* remote);
   void resetAnimation();
   // Advances the channels by dt seconds and places the flare.
   void animate(F32 dt);
   bool testFlareVisibility(const Point3F& flarePosition);
   // Azimuth and elevation (degrees) after the fold over the poles and the
   // clamps: those the flare is drawn at.
   static void foldSunAngles(F32& azimuth, F32& elevation);
   // Raises the update bit on a server copy.
   void changed();
   // Puts back an unsafe flare name on a server copy, with a console line.
   void keepFlareBitmaps(const char* owner);

   // ---- fields -------------------------------------------------------------------------
   bool mEnable;
   InternedString mLocalFlareBitmap;
   InternedString mRemoteFlareBitmap;
   // The last flare names sent to clients; an unsafe one is put back.
   InternedString mGoodLocalFlareBitmap = nullptr;
   InternedString mGoodRemoteFlareBitmap = nullptr;
   F32 mSunAzimuth;
   F32 mSunElevation;
   bool mLockToRealSun;
   bool mFlareTP;
   ColorF mColour;
   F32 mBrightness;
   F32 mFlareSize;
   F32 mFadeTime;
   S32 mBlendMode;
   bool mUseColour, mUseBrightness, mUseRotation, mUseSize, mUseAzimuth, mUseElevation;
   bool mLerpColour, mLerpBrightness, mLerpRotation, mLerpSize, mLerpAzimuth, mLerpElevation;
   bool mLinkFlareSize;
   bool mSingleColourKeys;
   ColorF mMinColour, mMaxColour;
   F32 mMinBrightness, mMaxBrightness;
   F32 mMinRotation, mMaxRotation;
   F32 mMinSize, mMaxSize;
   F32 mMinAzimuth, mMaxAzimuth;
   F32 mMinElevation, mMaxElevation;
   InternedString mRedKeys, mGreenKeys, mBlueKeys, mBrightnessKeys, mRotationKeys, mSizeKeys, mAzimuthKeys,
       mElevationKeys;
   F32 mColourTime, mBrightnessTime, mRotationTime, mSizeTime, mAzimuthTime, mElevationTime;

   // ---- what the client draws ----------------------------------------------------------
   const ColorF& getAnimColour() const { return mAnimColour; }
   F32 getAnimBrightness() const { return mAnimBrightness; }
   F32 getAnimRotation() const { return mAnimRotation; }
   F32 getAnimSize() const { return mAnimSize; }
   F32 getAnimAzimuth() const { return mAnimAzimuth; }
   F32 getAnimElevation() const { return mAnimElevation; }
   // Where the flare was drawn last (degrees, after the fold).
   F32 getDrawnAzimuth() const { return mDrawnAzimuth; }
   F32 getDrawnElevation() const { return mDrawnElevation; }
   const Point3F& getFlarePosition() const { return mFlarePosition; }
   F32 getFade() const { return mFade; }
   F32 getColourRate() const { return mColourRate; }
   // Half-size of the last local and remote flares drawn.
   F32 getLastLocalSize() const { return mLastLocalSize; }
   F32 getLastRemoteSize() const { return mLastRemoteSize; }
   const TextureRef& getLocalTexture() const { return mLocalTexture; }
   const TextureRef& getRemoteTexture() const { return mRemoteTexture; }

private:
   TextureRef mLocalTexture;
   TextureRef mRemoteTexture;
   U32 mLastAnimateTime;
   F32 mLastElapsed;
   F32 mFade;
   Point3F mFlarePosition;
   F32 mDrawnAzimuth, mDrawnElevation;
   F32 mLastLocalSize, mLastRemoteSize;

   ColorF mAnimColour;
   ColorF mBaseColour; // before brightness
   F32 mAnimBrightness, mAnimRotation, mAnimSize, mAnimAzimuth, mAnimElevation;
   F32 mColourElapsed, mBrightnessElapsed, mRotationElapsed, mSizeElapsed, mAzimuthElapsed, mElevationElapsed;
   F32 mColourRate, mBrightnessRate, mRotationRate, mSizeRate, mAzimuthRate, mElevationRate;
   U32 mRedKeysLength, mGreenKeysLength, mBlueKeysLength, mBrightnessKeysLength, mRotationKeysLength,
       mSizeKeysLength, mAzimuthKeysLength, mElevationKeysLength;
   bool mAddedToScene;
};

#endif
