#ifndef GAME_FX_FXLIGHT_H
#define GAME_FX_FXLIGHT_H

// A placed light with a flare. The server object holds the settings; the
// client copy animates colour, brightness, radius, offset and flare rotation
// from strings of key letters (A = minimum, Z = maximum), hands its point
// light to the frame's light manager and draws a flare (or, while a mission
// is edited, an icon) at the light.

#include "console/dataBlockPtrType.h"
#include "dgl/gTexManager.h"
#include "game/gameBase.h"
#include "lighting/lightManager.h"

class fxLightData : public GameBaseData
{
   typedef GameBaseData Parent;

public:
   fxLightData();

   DeclareConsoleClass(fxLightData);
   static void initPersistFields();

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   bool mLightOn;
   F32 mRadius;
   F32 mBrightness;
   ColorF mColour;
   bool mFlareOn;
   bool mFlareTP;
   InternedString mFlareBitmap;
   ColorF mFlareColour;
   bool mConstantSizeOn;
   F32 mConstantSize;
   F32 mNearSize;
   F32 mFarSize;
   F32 mNearDistance;
   F32 mFarDistance;
   F32 mFadeTime;
   S32 mBlendMode;
   bool mUseColour;
   bool mUseBrightness;
   bool mUseRadius;
   bool mUseOffsets;
   bool mUseRotation;
   bool mLinkFlare;
   bool mLinkFlareSize;
   ColorF mMinColour;
   ColorF mMaxColour;
   F32 mMinBrightness;
   F32 mMaxBrightness;
   F32 mMinRadius;
   F32 mMaxRadius;
   Point3F mStartOffset;
   Point3F mEndOffset;
   F32 mMinRotation;
   F32 mMaxRotation;
   bool mSingleColourKeys;
   InternedString mRedKeys;
   InternedString mGreenKeys;
   InternedString mBlueKeys;
   InternedString mBrightnessKeys;
   InternedString mRadiusKeys;
   InternedString mOffsetKeys;
   InternedString mRotationKeys;
   F32 mColourTime;
   F32 mBrightnessTime;
   F32 mRadiusTime;
   F32 mOffsetTime;
   F32 mRotationTime;
   bool mLerpColour;
   bool mLerpBrightness;
   bool mLerpRadius;
   bool mLerpOffset;
   bool mLerpRotation;
};

DeclareConsoleType(TypefxLightDataPtr);

// Where a channel stands in its key string: key i blends into key j by f.
struct fxKeyPhase
{
   U32 i;
   U32 j;
   F32 f;
};

class fxLight : public GameBase
{
   typedef GameBase Parent;

public:
   enum
   {
      fxLightConfigChangeMask = BIT(0),
      fxLightAttachChange = BIT(1),
   };

   fxLight();
   ~fxLight() override;

   DeclareConsoleClass(fxLight);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void inspectPostApply() override;
   void onDeleteNotify(SimObject* object) override;
   void registerLights(LightManager* manager, bool lightingScene) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;

   // Fits the object box to the light (its offset included).
   virtual void updateObjectBox();

   void setEnable(bool enable);
   void resetAnimation();
   void animateLight();
   void setFlareBitmap(const char* name);
   // False (with the warning) when name is no GameBase.
   bool attachToObject(const char* name);
   void detachFromObject();
   // Whether nothing stands between the light and the camera; ignore (when
   // given) takes no part in the test.
   bool testFlareVisibility(const Point3F& lightPosition, SceneObject* ignore);

   // ---- key letters, shared with the sun flare ---------------------------------------
   // Advances a channel of pass time `time` and key rate `rate` by dt; false
   // (elapsed unchanged) when the time is not above 0: the channel holds.
   static bool channelPhase(F32& elapsed, F32 time, F32 rate, bool lerp, F32 dt, fxKeyPhase& out);
   // The value of keys at the phase over lo..hi; indices past the string's
   // end read its last letter, letters outside A..Z count as A or Z. False
   // for an empty string.
   static bool keyValue(const char* keys, const fxKeyPhase& phase, F32 lo, F32 hi, F32& out);
   // (count - 1) / time, or previous when the time is exactly 0.
   static F32 keyRate(U32 count, F32 time, F32 previous);
   // Moves fade towards 1 (visible) or 0 by dt / fadeTime; a fade time not
   // above 0 snaps it.
   static void stepFade(F32& fade, bool visible, F32 dt, F32 fadeTime);

   fxLightData* getLightData() const { return mFxData; }
   bool isEnabled() const { return mEnable; }
   F32 getIconSize() const { return mIconSize; }
   const ColorF& getAnimColour() const { return mAnimColour; }
   F32 getAnimBrightness() const { return mAnimBrightness; }
   F32 getAnimRadius() const { return mAnimRadius; }
   F32 getAnimRotation() const { return mAnimRotation; }
   const Point3F& getAnimOffset() const { return mAnimOffset; }
   const Point3F& getLightPosition() const { return mLightPosition; }
   F32 getFade() const { return mFlareFade; }
   // The half-size of the last flare or icon drawn.
   F32 getLastDrawSize() const { return mLastDrawSize; }
   const TextureRef& getFlareTexture() const { return mFlareTexture; }
   LightInfo& getLight() { return mDynamicLight; }
   bool isAttached() const { return mAttached; }
   SimObject* getAttachedObject() const { return mAttachedObject; }

   // The flare half-size at camera distance d, before the fade.
   F32 flareSizeAt(F32 distance) const;

protected:
   fxLightData* mFxData;
   bool mEnable;
   F32 mIconSize;
   bool mAddedToScene;

   TextureRef mIconTexture;
   TextureRef mFlareTexture;
   LightInfo mDynamicLight; // the point light handed over each frame

   U32 mLastAnimateTime;
   U32 mLastRenderTime;
   F32 mFlareFade;
   F32 mLastDrawSize;

   ColorF mAnimColour;
   F32 mAnimBrightness;
   F32 mAnimRadius;
   Point3F mLightPosition;
   Point3F mAnimOffset;
   F32 mAnimRotation;

   F32 mColourElapsed, mBrightnessElapsed, mRadiusElapsed, mOffsetElapsed, mRotationElapsed;
   F32 mColourRate, mBrightnessRate, mRadiusRate, mOffsetRate, mRotationRate;
   U32 mRedKeysLength, mGreenKeysLength, mBlueKeysLength, mBrightnessKeysLength, mRadiusKeysLength,
       mOffsetKeysLength, mRotationKeysLength;

   // Server: what the static light's update sends of the attachment.
   bool mAttachWanted;
   bool mAttachValid;
   // Client (set by the static light's network code) and server alike.
   bool mAttached;
   SimObject* mAttachedObject;
};

#endif
