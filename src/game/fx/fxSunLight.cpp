/*
 * Draws a sun lens flare on the client as two textured squares at a point just inside the visible
 * distance along the sun's direction. The remote image is depth tested in the sky; the local image
 * is drawn over everything and faded by a ray test from the camera. The server holds the fields,
 * checks the picture names it sends, and packs every setting when fxSunLightConfigChangeMask is
 * set; the ghost unpacks them, loads the textures and restarts the animation. Each frame
 * prepRenderImage queues the remote image before the local one; rendering the remote image
 * advances the letter-key channels through animate, and the local image reuses that elapsed time
 * for its fade. Console methods set single fields and call changed so the server passes them on.
 */
#include "game/fx/fxSunLight.h"

#include <cstring>

#include "console/consoleTypes.h"
#include "collision/collision.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "game/fx/fxLight.h"
#include "game/gameConnection.h"
#include "game/shapeBase/shapeBase.h"
#include "lighting/lightManager.h"
#include "math/mathUtils.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "console/consoleDoc.h"

// Registers the class as a game network object, so the server copy is ghosted to clients, where
// all the drawing happens.
ImplementNetworkClass(fxSunLight, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(fxSunLight,
                "A lens flare for the sun: two flare pictures drawn where the sun is (or at a direction of "
                "its own), keeping their size on screen, with animations of colour, brightness, size, "
                "rotation and position in the sky driven by strings of key letters (A lowest to Z highest).");

namespace
{
// Half-size of the object box set in the constructor and onAdd, making a cube 200000 units across
// around the object; testFlareVisibility shrinks it only for the length of its ray cast.
const F32 c_boxExtent = 100000.0f;

U32 keyLength(const char* keys)
{
   // A null key string counts as length 0, the same as an empty one, so that channel takes its
   // fallback.
   return keys ? U32(std::strlen(keys)) : 0;
}

// One animated channel: its key value into value, or the fallback when the
// string is empty; a channel whose time is not above 0 holds its value.
void stepChannel(F32& elapsed, F32 time, F32 rate, bool lerp, F32 dt, U32 count, const char* keys, F32 lo,
                 F32 hi, F32 fallback, F32& value)
{
   // phase is filled by channelPhase and read only when that call returns true.
   fxKeyPhase phase;
   // When channelPhase returns false this returns with value untouched, so the channel keeps the
   // result of an earlier frame.
   if (!fxLight::channelPhase(elapsed, time, rate, lerp, dt, phase)) return;
   // A zero count skips keyValue altogether, and a failed keyValue also puts the fallback in.
   // Example: an empty SizeKeys with SizeTime 5 gives MinSize every frame.
   if (count == 0 || !fxLight::keyValue(keys, phase, lo, hi, value)) value = fallback;
}
} // namespace

// Defaults give a white flare 30 degrees up, locked to the real sun, with every animation off; the
// key strings and bitmap names are set in the body because they must be interned first.
fxSunLight::fxSunLight()
    : mEnable(true), mSunAzimuth(0.0f), mSunElevation(30.0f), mLockToRealSun(true), mFlareTP(true),
      mColour(1, 1, 1, 1), mBrightness(1.0f), mFlareSize(1.0f), mFadeTime(0.1f), mBlendMode(0),
      mUseColour(false), mUseBrightness(false), mUseRotation(false), mUseSize(false), mUseAzimuth(false),
      mUseElevation(false), mLerpColour(true), mLerpBrightness(true), mLerpRotation(true), mLerpSize(true),
      mLerpAzimuth(true), mLerpElevation(true), mLinkFlareSize(false), mSingleColourKeys(true),
      mMinColour(0, 0, 0, 1), mMaxColour(1, 1, 1, 1), mMinBrightness(0.0f), mMaxBrightness(1.0f),
      mMinRotation(0.0f), mMaxRotation(359.0f), mMinSize(0.5f), mMaxSize(1.0f), mMinAzimuth(0.0f),
      mMaxAzimuth(359.0f), mMinElevation(-30.0f), mMaxElevation(210.0f), mColourTime(5.0f),
      mBrightnessTime(5.0f), mRotationTime(5.0f), mSizeTime(5.0f), mAzimuthTime(5.0f), mElevationTime(5.0f),
      mLastAnimateTime(0), mLastElapsed(0.0f), mFade(0.0f), mFlarePosition(0, 0, 0), mDrawnAzimuth(0.0f),
      mDrawnElevation(0.0f), mLastLocalSize(0.0f), mLastRemoteSize(0.0f), mAnimColour(1, 1, 1, 1),
      mBaseColour(1, 1, 1, 1), mAnimBrightness(1.0f), mAnimRotation(0.0f), mAnimSize(1.0f),
      mAnimAzimuth(0.0f), mAnimElevation(0.0f), mColourElapsed(0), mBrightnessElapsed(0), mRotationElapsed(0),
      mSizeElapsed(0), mAzimuthElapsed(0), mElevationElapsed(0), mColourRate(0), mBrightnessRate(0),
      mRotationRate(0), mSizeRate(0), mAzimuthRate(0), mElevationRate(0), mRedKeysLength(0),
      mGreenKeysLength(0), mBlueKeysLength(0), mBrightnessKeysLength(0), mRotationKeysLength(0),
      mSizeKeysLength(0), mAzimuthKeysLength(0), mElevationKeysLength(0), mAddedToScene(false)
{
   // StaticObjectType is also one of the kinds the visibility ray looks for, which is why
   // testFlareVisibility shrinks this object's box while it casts.
   mTypeMask |=
       TypeMasks::StaticObjectType | TypeMasks::StaticTSObjectType | TypeMasks::StaticRenderedObjectType;
   // ScopeAlways sends the ghost to every client wherever its camera is; Ghostable lets it be
   // ghosted at all.
   mNetFlags |= ScopeAlways | Ghostable;
   // Both images start with the same picture; the server checks the names in onAdd before any
   // update is sent.
   mLocalFlareBitmap = mRemoteFlareBitmap = gStringTable->insert("common/lighting/corona");
   // A maps to a channel's Min field and Z to its Max, so "AZA" runs from minimum to maximum and
   // back in one pass, and "AZ" from minimum to maximum.
   mRedKeys = mGreenKeys = mBlueKeys = mBrightnessKeys = mRotationKeys = mSizeKeys =
       gStringTable->insert("AZA");
   mAzimuthKeys = mElevationKeys = gStringTable->insert("AZ");
   mObjectBox.min.set(-c_boxExtent, -c_boxExtent, -c_boxExtent);
   mObjectBox.max.set(c_boxExtent, c_boxExtent, c_boxExtent);
   // Caches the key lengths and rates for the defaults above, so a new object can animate before
   // any field is set.
   resetAnimation();
}

fxSunLight::~fxSunLight()
{
   // setFlareBitmaps loads textures only on a ghost, so on the server copy these references were
   // never set.
   mLocalTexture.release();
   mRemoteTexture.release();
}

void fxSunLight::initPersistFields()
{
   // Parent fields come first; each field below maps straight to a member that packUpdate sends.
   Parent::initPersistFields();
   addGroup("Debugging");
   addField("Enable", TypeBool, Offset(mEnable, fxSunLight), 1, nullptr, "Whether the flare is drawn.");
   endGroup("Debugging");

   addGroup("Media");
   addField("LocalFlareBitmap", TypeFilename, Offset(mLocalFlareBitmap, fxSunLight), 1, nullptr,
            "Picture of the flare drawn over everything while the sun is in sight, fading in and out as it "
            "is hidden.");
   addField("RemoteFlareBitmap", TypeFilename, Offset(mRemoteFlareBitmap, fxSunLight), 1, nullptr,
            "Picture of the flare drawn in the sky itself, hidden behind objects in front of it.");
   endGroup("Media");

   addGroup("Sun Orbit", "Where in the sky the flare is.");
   addField("SunAzimuth", TypeF32, Offset(mSunAzimuth, fxSunLight), 1, nullptr,
            "Direction of the flare around the horizon in degrees, when not locked to the real sun.");
   addField("SunElevation", TypeF32, Offset(mSunElevation, fxSunLight), 1, nullptr,
            "Height of the flare above the horizon in degrees, when not locked to the real sun.");
   addField(
       "LockToRealSun", TypeBool, Offset(mLockToRealSun, fxSunLight), 1, nullptr,
       "Place the flare where the scene's sun light comes from, overriding SunAzimuth and SunElevation.");
   endGroup("Sun Orbit");

   addGroup("Lens Flare");
   addField("FlareTP", TypeBool, Offset(mFlareTP, fxSunLight), 1, nullptr,
            "Also show the flare when the player views in third person.");
   addField("Colour", TypeColorF, Offset(mColour, fxSunLight), 1, nullptr, "Colour of the flare.");
   addField("Brightness", TypeF32, Offset(mBrightness, fxSunLight), 1, nullptr,
            "Factor on the flare's colour.");
   addField("FlareSize", TypeF32, Offset(mFlareSize, fxSunLight), 1, nullptr,
            "Size of the flare on screen: 1 is about 320 pixels across at a 90-degree field of view, in "
            "any window, at any distance. Nothing is drawn while the connection has no control object.");
   addField("FadeTime", TypeF32, Offset(mFadeTime, fxSunLight), 1, nullptr,
            "Seconds the local flare takes to fade in or out as the sun comes into or out of sight; 0 "
            "switches at once.");
   addField("BlendMode", TypeS32, Offset(mBlendMode, fxSunLight), 1, nullptr,
            "How the flare is blended: 0 adds it by its alpha, 1 blends it over the scene by its alpha, 2 "
            "adds it fully.");
   endGroup("Lens Flare");

   addGroup("Animation Options");
   addField("AnimColour", TypeBool, Offset(mUseColour, fxSunLight), 1, nullptr,
            "Animate the colour by RedKeys, GreenKeys and BlueKeys between MinColour and MaxColour.");
   addField("AnimBrightness", TypeBool, Offset(mUseBrightness, fxSunLight), 1, nullptr,
            "Animate the brightness by BrightnessKeys between MinBrightness and MaxBrightness.");
   addField("AnimRotation", TypeBool, Offset(mUseRotation, fxSunLight), 1, nullptr,
            "Turn the flare by RotationKeys between MinRotation and MaxRotation.");
   addField("AnimSize", TypeBool, Offset(mUseSize, fxSunLight), 1, nullptr,
            "Animate the size by SizeKeys between MinSize and MaxSize.");
   addField("AnimAzimuth", TypeBool, Offset(mUseAzimuth, fxSunLight), 1, nullptr,
            "Move the flare around the horizon by AzimuthKeys between MinAzimuth and MaxAzimuth.");
   addField("AnimElevation", TypeBool, Offset(mUseElevation, fxSunLight), 1, nullptr,
            "Move the flare up and down by ElevationKeys between MinElevation and MaxElevation.");
   addField("LerpColour", TypeBool, Offset(mLerpColour, fxSunLight), 1, nullptr,
            "Blend smoothly between colour keys; false steps from one to the next.");
   addField("LerpBrightness", TypeBool, Offset(mLerpBrightness, fxSunLight), 1, nullptr,
            "Blend smoothly between brightness keys; false steps from one to the next.");
   addField("LerpRotation", TypeBool, Offset(mLerpRotation, fxSunLight), 1, nullptr,
            "Blend smoothly between rotation keys; false steps from one to the next.");
   addField("LerpSize", TypeBool, Offset(mLerpSize, fxSunLight), 1, nullptr,
            "Blend smoothly between size keys; false steps from one to the next.");
   addField("LerpAzimuth", TypeBool, Offset(mLerpAzimuth, fxSunLight), 1, nullptr,
            "Blend smoothly between azimuth keys; false jumps from one to the next.");
   addField("LerpElevation", TypeBool, Offset(mLerpElevation, fxSunLight), 1, nullptr,
            "Blend smoothly between elevation keys; false jumps from one to the next.");
   addField("LinkFlareSize", TypeBool, Offset(mLinkFlareSize, fxSunLight), 1, nullptr,
            "Scale the flare's size by the brightness of its animated colour.");
   addField("SingleColourKeys", TypeBool, Offset(mSingleColourKeys, fxSunLight), 1, nullptr,
            "Drive all three colour channels by RedKeys; false uses RedKeys, GreenKeys and BlueKeys each for "
            "its own channel.");
   endGroup("Animation Options");

   addGroup("Animation Extents", "The values key letters A and Z stand for.");
   addField("MinColour", TypeColorF, Offset(mMinColour, fxSunLight), 1, nullptr,
            "Colour given by key letter A.");
   addField("MaxColour", TypeColorF, Offset(mMaxColour, fxSunLight), 1, nullptr,
            "Colour given by key letter Z.");
   addField("MinBrightness", TypeF32, Offset(mMinBrightness, fxSunLight), 1, nullptr,
            "Brightness given by key letter A.");
   addField("MaxBrightness", TypeF32, Offset(mMaxBrightness, fxSunLight), 1, nullptr,
            "Brightness given by key letter Z.");
   addField("MinRotation", TypeF32, Offset(mMinRotation, fxSunLight), 1, nullptr,
            "Rotation of the flare in degrees given by key letter A.");
   addField("MaxRotation", TypeF32, Offset(mMaxRotation, fxSunLight), 1, nullptr,
            "Rotation of the flare in degrees given by key letter Z.");
   addField("MinSize", TypeF32, Offset(mMinSize, fxSunLight), 1, nullptr,
            "Flare size given by key letter A.");
   addField("MaxSize", TypeF32, Offset(mMaxSize, fxSunLight), 1, nullptr,
            "Flare size given by key letter Z.");
   addField("MinAzimuth", TypeF32, Offset(mMinAzimuth, fxSunLight), 1, nullptr,
            "Azimuth in degrees given by key letter A.");
   addField("MaxAzimuth", TypeF32, Offset(mMaxAzimuth, fxSunLight), 1, nullptr,
            "Azimuth in degrees given by key letter Z.");
   addField("MinElevation", TypeF32, Offset(mMinElevation, fxSunLight), 1, nullptr,
            "Elevation in degrees given by key letter A.");
   addField("MaxElevation", TypeF32, Offset(mMaxElevation, fxSunLight), 1, nullptr,
            "Elevation in degrees given by key letter Z.");
   endGroup("Animation Extents");

   addGroup("Animation Keys", "Strings of letters A to Z, each a step of an animation.");
   addField("RedKeys", TypeString, Offset(mRedKeys, fxSunLight), 1, nullptr,
            "Letters A to Z played in turn over ColourTime seconds, A giving MinColour and Z MaxColour; "
            "repeats. Drives red, or all channels with SingleColourKeys.");
   addField("GreenKeys", TypeString, Offset(mGreenKeys, fxSunLight), 1, nullptr,
            "Letters A to Z played in turn over ColourTime seconds, A giving MinColour's green and Z "
            "MaxColour's green; repeats.");
   addField("BlueKeys", TypeString, Offset(mBlueKeys, fxSunLight), 1, nullptr,
            "Letters A to Z played in turn over ColourTime seconds, A giving MinColour's blue and Z "
            "MaxColour's blue; repeats.");
   addField("BrightnessKeys", TypeString, Offset(mBrightnessKeys, fxSunLight), 1, nullptr,
            "Letters A to Z played in turn over BrightnessTime seconds, A giving MinBrightness and Z "
            "MaxBrightness; repeats.");
   addField("RotationKeys", TypeString, Offset(mRotationKeys, fxSunLight), 1, nullptr,
            "Letters A to Z played in turn over RotationTime seconds, A giving MinRotation and Z "
            "MaxRotation; repeats.");
   addField("SizeKeys", TypeString, Offset(mSizeKeys, fxSunLight), 1, nullptr,
            "Letters A to Z played in turn over SizeTime seconds, A giving MinSize and Z MaxSize; repeats.");
   addField("AzimuthKeys", TypeString, Offset(mAzimuthKeys, fxSunLight), 1, nullptr,
            "Letters A to Z played in turn over AzimuthTime seconds, A giving MinAzimuth and Z MaxAzimuth; "
            "repeats.");
   addField("ElevationKeys", TypeString, Offset(mElevationKeys, fxSunLight), 1, nullptr,
            "Letters A to Z played in turn over ElevationTime seconds, A giving MinElevation and Z "
            "MaxElevation; repeats.");
   endGroup("Animation Keys");

   addGroup("Animation Times");
   addField("ColourTime", TypeF32, Offset(mColourTime, fxSunLight), 1, nullptr,
            "Seconds one pass of the colour keys takes; 0 stops the colour animation.");
   addField("BrightnessTime", TypeF32, Offset(mBrightnessTime, fxSunLight), 1, nullptr,
            "Seconds one pass of BrightnessKeys takes; 0 stops the brightness animation.");
   addField("RotationTime", TypeF32, Offset(mRotationTime, fxSunLight), 1, nullptr,
            "Seconds one pass of RotationKeys takes; 0 stops the rotation.");
   addField("SizeTime", TypeF32, Offset(mSizeTime, fxSunLight), 1, nullptr,
            "Seconds one pass of SizeKeys takes; 0 stops the size animation.");
   addField("AzimuthTime", TypeF32, Offset(mAzimuthTime, fxSunLight), 1, nullptr,
            "Seconds one pass of AzimuthKeys takes; 0 stops the movement around the horizon.");
   addField("ElevationTime", TypeF32, Offset(mElevationTime, fxSunLight), 1, nullptr,
            "Seconds one pass of ElevationKeys takes; 0 stops the movement up and down.");
   endGroup("Animation Times");
}

void fxSunLight::changed()
{
   // Only the server marks the update; on a ghost a field change stays local until the next update
   // from the server overwrites it.
   if (!isGhost()) setMaskBits(fxSunLightConfigChangeMask);
}

void fxSunLight::setFlareBitmaps(const char* local, const char* remote)
{
   // A null name becomes the empty string, which loads no texture; renderObject then returns
   // before drawing that image.
   mLocalFlareBitmap = gStringTable->insert(local ? local : "");
   mRemoteFlareBitmap = gStringTable->insert(remote ? remote : "");
   if (isGhost())
   {
      // Old textures are let go first, so a name that fails the checks leaves that image empty
      // instead of showing the previous picture.
      mLocalTexture.release();
      mRemoteTexture.release();
      // The names came from the server: they must stay inside the resource tree.
      if (mLocalFlareBitmap[0] && ResourceManager::isSafeFileName(mLocalFlareBitmap))
         mLocalTexture.set(mLocalFlareBitmap, FileTexture, true);
      if (mRemoteFlareBitmap[0] && ResourceManager::isSafeFileName(mRemoteFlareBitmap))
         mRemoteTexture.set(mRemoteFlareBitmap, FileTexture, true);
   }
   else
   {
      // Before the object is added, onAdd does this check itself after resetting the last good
      // names; after that each new pair is checked here.
      if (isProperlyAdded()) keepFlareBitmaps("fxSunLight::setFlareBitmaps");
      setMaskBits(fxSunLightConfigChangeMask);
   }
}

void fxSunLight::resetAnimation()
{
   // Lengths are cached so the per-frame code can tell an empty string (length 0) from a filled
   // one without walking it.
   mRedKeysLength = keyLength(mRedKeys);
   mGreenKeysLength = keyLength(mGreenKeys);
   mBlueKeysLength = keyLength(mBlueKeys);
   mBrightnessKeysLength = keyLength(mBrightnessKeys);
   mRotationKeysLength = keyLength(mRotationKeys);
   mSizeKeysLength = keyLength(mSizeKeys);
   mAzimuthKeysLength = keyLength(mAzimuthKeys);
   mElevationKeysLength = keyLength(mElevationKeys);
   // All three colour channels share one rate built from the red key length, so GreenKeys and
   // BlueKeys are stepped at the pace RedKeys sets.
   mColourRate = fxLight::keyRate(mRedKeysLength, mColourTime, mColourRate);
   mBrightnessRate = fxLight::keyRate(mBrightnessKeysLength, mBrightnessTime, mBrightnessRate);
   mRotationRate = fxLight::keyRate(mRotationKeysLength, mRotationTime, mRotationRate);
   mSizeRate = fxLight::keyRate(mSizeKeysLength, mSizeTime, mSizeRate);
   mAzimuthRate = fxLight::keyRate(mAzimuthKeysLength, mAzimuthTime, mAzimuthRate);
   mElevationRate = fxLight::keyRate(mElevationKeysLength, mElevationTime, mElevationRate);
   // Every channel restarts at its first key, and the clock restarts so the next frame does not
   // count the time since the last frame as elapsed.
   mColourElapsed = mBrightnessElapsed = mRotationElapsed = mSizeElapsed = mAzimuthElapsed =
       mElevationElapsed = 0.0f;
   mLastAnimateTime = Platform::getVirtualTimeMs();
   // The unsigned cast folds negative modes into the same test: -1 becomes a huge value and is set
   // to 0, so only 0, 1 and 2 remain.
   if (U32(mBlendMode) > 2) mBlendMode = 0;
}

void fxSunLight::foldSunAngles(F32& azimuth, F32& elevation)
{
   // An elevation past straight up or straight down is mirrored back over the pole and the azimuth
   // turned half round, which gives the same direction. Example: elevation 120, azimuth 30 becomes
   // 60 and 210; elevation -100, azimuth 200 becomes -80 and 20.
   if (elevation < -90.0f || elevation > 90.0f)
   {
      elevation = elevation < -90.0f ? -180.0f - elevation : 180.0f - elevation;
      azimuth = azimuth < 180.0f ? azimuth + 180.0f : azimuth - 180.0f;
   }
   // Not above 0 also catches a NaN.
   azimuth = azimuth > 0.0f ? (azimuth < 359.0f ? azimuth : 359.0f) : 0.0f;
   // A very large elevation can still fold past the cap (700 folds to -520, which becomes -360); a
   // NaN fails the first test and becomes -360.
   elevation = elevation > -360.0f ? (elevation < 360.0f ? elevation : 360.0f) : -360.0f;
}

// renderObject calls this with the seconds since its last call, from the remote image; it leaves
// the colour, rotation, size and flare point that both images then draw with.
void fxSunLight::animate(F32 dt)
{
   // The colour before brightness is kept, so a held colour channel is
   // never brightened twice.
   if (!mUseColour)
      mBaseColour = mColour;
   else
   {
      fxKeyPhase phase;
      // When the colour phase does not advance, mBaseColour keeps the value an earlier frame gave
      // it.
      if (fxLight::channelPhase(mColourElapsed, mColourTime, mColourRate, mLerpColour, dt, phase))
      {
         // The keyed colour is used only when red, green and blue all yield a value; one missing
         // channel drops the whole colour back to the Colour field.
         F32 r = 0, g = 0, b = 0;
         bool all = false;
         if (mRedKeysLength > 0 && fxLight::keyValue(mRedKeys, phase, mMinColour.red, mMaxColour.red, r))
         {
            // With SingleColourKeys, RedKeys drives green and blue as well, each still scaled
            // between that channel's own Min and Max, and their own lengths are not checked.
            const char* greenKeys = mSingleColourKeys ? mRedKeys : mGreenKeys;
            const char* blueKeys = mSingleColourKeys ? mRedKeys : mBlueKeys;
            const bool haveG = (mSingleColourKeys || mGreenKeysLength > 0) &&
                               fxLight::keyValue(greenKeys, phase, mMinColour.green, mMaxColour.green, g);
            const bool haveB = (mSingleColourKeys || mBlueKeysLength > 0) &&
                               fxLight::keyValue(blueKeys, phase, mMinColour.blue, mMaxColour.blue, b);
            all = haveG && haveB;
         }
         // Alpha always comes from Colour; no key string changes it.
         mBaseColour = all ? ColorF(r, g, b, mColour.alpha) : mColour;
      }
   }

   if (mUseBrightness)
      stepChannel(mBrightnessElapsed, mBrightnessTime, mBrightnessRate, mLerpBrightness, dt,
                  mBrightnessKeysLength, mBrightnessKeys, mMinBrightness, mMaxBrightness, mBrightness,
                  mAnimBrightness);
   else
      mAnimBrightness = mBrightness;
   // Brightness scales only red, green and blue. Example: base colour (1, 0.5, 0) at brightness
   // 0.8 gives (0.8, 0.4, 0) with alpha unchanged.
   mAnimColour.set(mBaseColour.red * mAnimBrightness, mBaseColour.green * mAnimBrightness,
                   mBaseColour.blue * mAnimBrightness, mBaseColour.alpha);

   // A keyed rotation falls back to MinRotation; with AnimRotation off the flare is not turned at
   // all, whatever MinRotation holds.
   if (mUseRotation)
      stepChannel(mRotationElapsed, mRotationTime, mRotationRate, mLerpRotation, dt, mRotationKeysLength,
                  mRotationKeys, mMinRotation, mMaxRotation, mMinRotation, mAnimRotation);
   else
      mAnimRotation = 0.0f;

   // With AnimSize on, FlareSize plays no part and the fallback is MinSize; with it off the size
   // is FlareSize.
   if (mUseSize)
      stepChannel(mSizeElapsed, mSizeTime, mSizeRate, mLerpSize, dt, mSizeKeysLength, mSizeKeys, mMinSize,
                  mMaxSize, mMinSize, mAnimSize);
   else
      mAnimSize = mFlareSize;

   // With the animation off mAnimAzimuth is zeroed, but the angle used below then comes from
   // SunAzimuth; elevation works the same way.
   if (mUseAzimuth)
      stepChannel(mAzimuthElapsed, mAzimuthTime, mAzimuthRate, mLerpAzimuth, dt, mAzimuthKeysLength,
                  mAzimuthKeys, mMinAzimuth, mMaxAzimuth, mMinAzimuth, mAnimAzimuth);
   else
      mAnimAzimuth = 0.0f;

   if (mUseElevation)
      stepChannel(mElevationElapsed, mElevationTime, mElevationRate, mLerpElevation, dt, mElevationKeysLength,
                  mElevationKeys, mMinElevation, mMaxElevation, mMinElevation, mAnimElevation);
   else
      mAnimElevation = 0.0f;

   F32 azimuth = mUseAzimuth ? mAnimAzimuth : mSunAzimuth;
   F32 elevation = mUseElevation ? mAnimElevation : mSunElevation;
   // Both fixed and animated angles are folded after the choice. Example: a keyed elevation of 150
   // at azimuth 100 is drawn at elevation 30, azimuth 280.
   foldSunAngles(azimuth, elevation);
   mDrawnAzimuth = azimuth;
   mDrawnElevation = elevation;
   // Degrees become radians here; azimuth 90 is π/2.
   const Point3F direction = yawPitchToVector(azimuth * M_PI_F / 180.0f, elevation * M_PI_F / 180.0f);

   // Without a server connection or a camera transform the flare is placed around the world
   // origin.
   Point3F camera(0, 0, 0);
   MatrixF transform;
   if (GameConnection* connection = GameConnection::getServerConnection())
      if (connection->getControlCameraTransform(0, &transform)) camera = transform.getPosition();
   const F32 visibleDistance = gClientSceneGraph ? gClientSceneGraph->getVisibleDistance() : 0.0f;
   // The flare sits 0.999 of the visible distance from the camera, just inside the visible range.
   // Example: a visible distance of 1000 puts it 999 units out; without a client scene graph the
   // distance is 0 and the flare sits at the camera.
   mFlarePosition = camera + direction * (0.999f * visibleDistance);
}

// Returns false when there is no connection, no control object, a control object that is not a
// camera, player or vehicle, a third-person view with FlareTP off, or no camera transform;
// otherwise true only when a ray from the camera to the point hits none of the listed kinds.
bool fxSunLight::testFlareVisibility(const Point3F& flarePosition)
{
   GameConnection* connection = GameConnection::getServerConnection();
   if (!connection) return false;
   ShapeBase* control = connection->getControlObject();
   if (!control || !(control->getTypeMask() & (TypeMasks::CameraObjectType | TypeMasks::PlayerObjectType |
                                               TypeMasks::VehicleObjectType)))
      return false;
   const bool firstPerson = control->isFirstPerson();
   if (!firstPerson && !mFlareTP) return false;
   MatrixF transform;
   if (!connection->getControlCameraTransform(0, &transform)) return false;
   const Point3F camera = transform.getPosition();

   // In first person the ray starts inside the control object, which the ray's mask would find;
   // its collision is switched off for the cast and switched back on before returning.
   if (firstPerson) control->disableCollision();
   const Box3F savedBox = mObjectBox;
   // This object carries StaticObjectType, which the ray asks for, and its normal box is 200000
   // units across; a 1-unit box keeps it off the ray's path, and the saved box is put back right
   // after.
   mObjectBox.min.set(-0.5f, -0.5f, -0.5f);
   mObjectBox.max.set(0.5f, 0.5f, 0.5f);
   // The world box and render transform are rebuilt from the object box, so each change of the box
   // needs both calls.
   resetWorldBox();
   setRenderTransform(mObjectToWorld);
   RayInfo info;
   const bool hit = gClientContainer.castRay(
       camera, flarePosition,
       TypeMasks::StaticObjectType | TypeMasks::TerrainObjectType | TypeMasks::InteriorObjectType |
           TypeMasks::ShapeBaseObjectType | TypeMasks::PlayerObjectType | TypeMasks::ItemObjectType |
           TypeMasks::StaticTSObjectType,
       &info);
   mObjectBox = savedBox;
   resetWorldBox();
   setRenderTransform(mObjectToWorld);
   if (firstPerson) control->enableCollision();
   // A hit means something lies between the camera and the flare point, so the flare counts as
   // hidden.
   return !hit;
}

bool fxSunLight::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   if (!mEnable) return false;
   // The same state and key seen again queue nothing, so each flare image is queued at most once
   // per state and key.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (state->isObjectRendered(this))
   {
      // The remote image goes in first; renderObject relies on it advancing the animation before
      // the local one draws.
      for (U32 sort : {U32(RemoteImageSort), U32(LocalImageSort)})
      {
         SceneRenderImage* image = new SceneRenderImage;
         image->object = this;
         // Both images are translucent and are told apart in renderObject only by sortType.
         image->translucent = true;
         image->sortType = sort;
         state->insertRenderImage(image);
      }
   }
   // The sun light's direction is the way its light travels, so its negation points toward the
   // sun; the angles overwrite SunAzimuth and SunElevation in degrees and are used from the next
   // animate on.
   if (mLockToRealSun && gClientSceneGraph)
      if (LightInfo* sun = gClientSceneGraph->getLightManager()->getSunLight())
      {
         F32 yaw = 0, pitch = 0;
         vectorToYawPitch(-sun->mDirection, &yaw, &pitch);
         mSunAzimuth = yaw * 180.0f / M_PI_F;
         mSunElevation = pitch * 180.0f / M_PI_F;
      }
   // Returns false on every path.
   return false;
}

// Draws one image as a square around the flare point, sized in proportion to its distance from the
// eye so it keeps its screen size; the local image skips the depth test and fades with
// testFlareVisibility, the remote one is depth tested so nearer objects cover it.
void fxSunLight::renderObject(SceneState* state, SceneRenderImage* image)
{
   const bool local = image->sortType == LocalImageSort;
   if (!local)
   {
      // The remote image comes first each frame: it advances the animation.
      const U32 now = Platform::getVirtualTimeMs();
      // The unsigned subtraction keeps the gap right across a timer wraparound. Example: last 4984
      // ms and now 5000 ms give 0.016 s, which animate and then the local fade both use.
      mLastElapsed = F32(U32(now - mLastAnimateTime)) * 0.001f;
      mLastAnimateTime = now;
      animate(mLastElapsed);
      // Each image's recorded size is cleared first, so an image that draws nothing records 0.
      mLastRemoteSize = 0.0f;
   }
   else
      mLastLocalSize = 0.0f;
   const TextureRef& texture = local ? mLocalTexture : mRemoteTexture;
   // An image with no texture (an empty or refused name, or the server copy) draws nothing and
   // leaves GL state untouched.
   if (!texture) return;

   RectI viewport;
   dglGetViewport(viewport);
   glMatrixMode(GL_PROJECTION);
   // The projection is saved before setupBaseProjection replaces it; the second push saves the
   // matrix the flare placement is multiplied into, and both are popped at the end.
   glPushMatrix();
   state->setupBaseProjection();
   glPushMatrix();
   // The object's own rotation is kept, but moved to the flare point before it is multiplied in.
   MatrixF placed = mObjectToWorld;
   placed.setPosition(mFlarePosition);
   dglMultMatrix(placed);
   MatrixF billboard;
   // The upper-left 3x3 block and entries 12 to 14 are overwritten, so the quad's axes no longer
   // follow the object or view rotation and only the entries holding the position are kept.
   dglGetModelview(billboard);
   F32* m = billboard;
   m[0] = 1, m[1] = 0, m[2] = 0;
   m[4] = 0, m[5] = 1, m[6] = 0;
   m[8] = 0, m[9] = 0, m[10] = 1;
   m[12] = m[13] = m[14] = 0;
   dglLoadMatrix(billboard);

   glEnable(GL_BLEND);
   glEnable(GL_TEXTURE_2D);
   glDepthMask(GL_FALSE);
   // The local image shows over everything, hidden only by its fade; depth writes are off for
   // both, so neither image hides what is drawn after it.
   if (local)
      glDisable(GL_DEPTH_TEST);
   else
      glEnable(GL_DEPTH_TEST);
   // Mode 0 adds the texture weighted by its alpha, 1 blends it over the scene, 2 adds it at full
   // strength; any other value prints a message on each draw and uses mode 0.
   switch (mBlendMode)
   {
   case 0:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      break;
   case 1:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
   case 2:
      glBlendFunc(GL_ONE, GL_ONE);
      break;
   default:
      Con::printf("fxSunLight: Invalid Blend Mode Selected!");
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      break;
   }
   // Modulate multiplies the texture by the colour set below, which is how the animated colour and
   // brightness tint the flare.
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

   F32 s = 0.0f;
   Point3F screen;
   // A flare point that does not project to the screen leaves the size at 0, so nothing is drawn.
   if (dglPointToScreen(mFlarePosition, screen))
   {
      GameConnection* connection = GameConnection::getServerConnection();
      // Without a control object there is no eye to keep the size from.
      if (ShapeBase* control = connection ? connection->getControlObject() : nullptr)
      {
         MatrixF eye;
         control->getEyeTransform(&eye);
         const F32 d = (eye.getPosition() - mFlarePosition).len();
         // The size grows with distance from the eye, which keeps the screen size: doubling d
         // doubles s. Corners sit at ±s, so s is half the width.
         s = d / dglGetPixelScale() * 0.5f * mAnimSize;
      }
   }
   if (local)
   {
      // The fade moves toward seen or hidden over FadeTime, using the elapsed time from the remote
      // image, and then scales the local size so the local flare shrinks and grows with it.
      fxLight::stepFade(mFade, testFlareVisibility(mFlarePosition), mLastElapsed, mFadeTime);
      s *= mFade;
   }
   if (mLinkFlareSize)
      s *= 0.212671f * mAnimColour.red + 0.715160f * mAnimColour.green + 0.072169f * mAnimColour.blue;

   (local ? mLastLocalSize : mLastRemoteSize) = s;
   // A size of 0 or below skips the quad but still runs the state restore below.
   if (s > 0.0f)
   {
      glBindTexture(GL_TEXTURE_2D, texture.getGLName());
      glColor3f(mAnimColour.red, mAnimColour.green, mAnimColour.blue);
      // Turns about y, the axis the quad's plane faces along, so the picture spins in its own
      // plane.
      if (mAnimRotation != 0.0f) glRotatef(mAnimRotation, 0, 1, 0);
      glBegin(GL_QUADS);
      glTexCoord2f(0, 0);
      // The quad lies in the x-z plane with half-width s.
      glVertex3f(-s, 0, s);
      glTexCoord2f(1, 0);
      glVertex3f(s, 0, s);
      glTexCoord2f(1, 1);
      glVertex3f(s, 0, -s);
      glTexCoord2f(0, 1);
      glVertex3f(-s, 0, -s);
      glEnd();
   }

   // Puts back what the rest of the frame expects: depth writes and depth test on, replace
   // texturing, texturing and blending off.
   glDepthMask(GL_TRUE);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glEnable(GL_DEPTH_TEST);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   // Pops the placement matrix, then the projection saved before setupBaseProjection, and restores
   // the viewport read at the start.
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dglSetViewport(viewport);
}

bool fxSunLight::onAdd()
{
   if (!Parent::onAdd()) return false;
   // The names go to every client: only ones inside the game's tree.
   if (!isGhost())
   {
      // The last good names start empty before both current names are checked against them.
      mGoodLocalFlareBitmap = mGoodRemoteFlareBitmap = gStringTable->insert("");
      keepFlareBitmaps("fxSunLight::onAdd");
   }
   // The box is set again after Parent::onAdd, and the world box and render transform are rebuilt
   // from it before the object enters the scene.
   mObjectBox.min.set(-c_boxExtent, -c_boxExtent, -c_boxExtent);
   mObjectBox.max.set(c_boxExtent, c_boxExtent, c_boxExtent);
   resetWorldBox();
   setRenderTransform(mObjectToWorld);
   addToScene();
   mAddedToScene = true;
   // On a ghost the names already unpacked are checked and loaded as textures now that it is
   // added.
   if (isGhost()) setFlareBitmaps(mLocalFlareBitmap, mRemoteFlareBitmap);
   return true;
}

void fxSunLight::onRemove()
{
   removeFromScene();
   mAddedToScene = false;
   // Only a ghost ever has textures to let go.
   if (isGhost())
   {
      mLocalTexture.release();
      mRemoteTexture.release();
   }
   Parent::onRemove();
}

void fxSunLight::inspectPostApply()
{
   // Key strings and times edited in the inspector take effect only through resetAnimation, which
   // recomputes lengths and rates and restarts every channel; the mask then sends the edit on, and
   // clients run resetAnimation in their unpack too.
   resetAnimation();
   Parent::inspectPostApply();
   setMaskBits(fxSunLightConfigChangeMask);
}

void fxSunLight::keepFlareBitmaps(const char* owner)
{
   // Each current name goes to the resource manager with its last good partner, under the caller's
   // label; onAdd and setFlareBitmaps both call this.
   ResourceManager::keepSentFileName(owner, mLocalFlareBitmap, mGoodLocalFlareBitmap);
   ResourceManager::keepSentFileName(owner, mRemoteFlareBitmap, mGoodRemoteFlareBitmap);
}

void fxSunLight::onStaticModified(const char* slotName)
{
   Parent::onStaticModified(slotName);
   // Only the server copy of an added object checks here; before that onAdd checks the names, and
   // a ghost checks in setFlareBitmaps. Slot names match without case.
   if (!slotName || !isProperlyAdded() || isGhost()) return;
   if (!dStricmp(slotName, "LocalFlareBitmap"))
      ResourceManager::keepSentFileName("fxSunLight::LocalFlareBitmap", mLocalFlareBitmap,
                                        mGoodLocalFlareBitmap);
   else if (!dStricmp(slotName, "RemoteFlareBitmap"))
      ResourceManager::keepSentFileName("fxSunLight::RemoteFlareBitmap", mRemoteFlareBitmap,
                                        mGoodRemoteFlareBitmap);
}

U32 fxSunLight::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 result = Parent::packUpdate(connection, mask, stream);
   // The whole configuration goes whenever the bit is set, behind a flag; unpackUpdate reads the
   // same items in the same order, so adding, removing or moving a field must be done in both.
   if (stream->writeFlag(mask & fxSunLightConfigChangeMask))
   {
      stream->writeTransform(mObjectToWorld);
      // Enable, FlareTP and LockToRealSun go as whole bytes; the use and lerp switches go as
      // single bits.
      stream->write(U8(mEnable));
      stream->writeString(mLocalFlareBitmap);
      stream->writeString(mRemoteFlareBitmap);
      stream->write(mSunAzimuth);
      stream->write(mSunElevation);
      stream->write(U8(mFlareTP));
      stream->writeColorF(mColour);
      stream->write(mBrightness);
      stream->write(mFlareSize);
      stream->write(mFadeTime);
      stream->write(mBlendMode);
      // These fourteen switches must stay in the order of the list in unpackUpdate.
      for (bool flag : {mUseColour, mUseBrightness, mUseRotation, mUseSize, mUseAzimuth, mUseElevation,
                        mLerpColour, mLerpBrightness, mLerpRotation, mLerpSize, mLerpAzimuth, mLerpElevation,
                        mLinkFlareSize, mSingleColourKeys})
         stream->writeFlag(flag);
      stream->writeColorF(mMinColour);
      stream->writeColorF(mMaxColour);
      // The ten Min and Max floats likewise must match unpackUpdate's list item for item.
      for (F32 value : {mMinBrightness, mMaxBrightness, mMinRotation, mMaxRotation, mMinSize, mMaxSize,
                        mMinAzimuth, mMaxAzimuth, mMinElevation, mMaxElevation})
         stream->write(value);
      for (const char* keys : {mRedKeys, mGreenKeys, mBlueKeys, mBrightnessKeys, mRotationKeys, mSizeKeys,
                               mAzimuthKeys, mElevationKeys})
         stream->writeString(keys);
      for (F32 value : {mColourTime, mBrightnessTime, mRotationTime, mSizeTime, mAzimuthTime, mElevationTime})
         stream->write(value);
      stream->write(U8(mLockToRealSun));
   }
   return result;
}

void fxSunLight::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   // No flag means nothing of this class was sent.
   if (!stream->readFlag()) return;
   U8 byte = 0;
   auto readBool = [&](bool& value)
   {
      // A failed read leaves the field as it was; any non-zero byte counts as true.
      if (stream->read(&byte)) value = byte != 0;
   };
   MatrixF transform;
   // The transform is read first but applied only after every other field is in.
   stream->readTransform(&transform);
   readBool(mEnable);
   const char* local = stream->readInternedString(true);
   const char* remote = stream->readInternedString(true);
   // Loads the textures straight away on the ghost, with the name checks setFlareBitmaps makes.
   setFlareBitmaps(local, remote);
   stream->read(&mSunAzimuth);
   stream->read(&mSunElevation);
   readBool(mFlareTP);
   stream->readColorF(&mColour);
   stream->read(&mBrightness);
   stream->read(&mFlareSize);
   stream->read(&mFadeTime);
   // The blend mode arrives unchecked; resetAnimation at the end folds it into 0 to 2.
   stream->read(&mBlendMode);
   for (bool* flag : {&mUseColour, &mUseBrightness, &mUseRotation, &mUseSize, &mUseAzimuth, &mUseElevation,
                      &mLerpColour, &mLerpBrightness, &mLerpRotation, &mLerpSize, &mLerpAzimuth,
                      &mLerpElevation, &mLinkFlareSize, &mSingleColourKeys})
      *flag = stream->readFlag();
   stream->readColorF(&mMinColour);
   stream->readColorF(&mMaxColour);
   for (F32* value : {&mMinBrightness, &mMaxBrightness, &mMinRotation, &mMaxRotation, &mMinSize, &mMaxSize,
                      &mMinAzimuth, &mMaxAzimuth, &mMinElevation, &mMaxElevation})
      stream->read(value);
   for (InternedString* keys : {&mRedKeys, &mGreenKeys, &mBlueKeys, &mBrightnessKeys, &mRotationKeys,
                                &mSizeKeys, &mAzimuthKeys, &mElevationKeys})
      *keys = stream->readInternedString();
   for (F32* value :
        {&mColourTime, &mBrightnessTime, &mRotationTime, &mSizeTime, &mAzimuthTime, &mElevationTime})
      stream->read(value);
   readBool(mLockToRealSun);
   // Both world and render transforms are set, so the placement matrix in renderObject uses the
   // rotation that was sent.
   setWorldTransform(transform);
   setRenderTransform(transform);
   // Recomputes key lengths and rates from the new strings and times and restarts every channel.
   resetAnimation();
}

// ---- console -----------------------------------------------------------------------------

#define SUN_BOOL_METHOD(method, member)                                                                      \
   ConsoleMethod(fxSunLight, method, void, 3, 3, "(status)")                                                 \
   {                                                                                                         \
      object->member = Platform::stringToBool(argv[2]);                                                      \
      object->changed();                                                                                     \
   }
// Each setter takes exactly one argument after the object and calls changed, which marks the
// update only on the server; clients get the value on the next packUpdate.
#define SUN_FLOAT_METHOD(method, member, usage)                                                              \
   ConsoleMethod(fxSunLight, method, void, 3, 3, usage)                                                      \
   {                                                                                                         \
      object->member = Platform::stringToFloat(argv[2]);                                                     \
      object->changed();                                                                                     \
   }
// Colours are set from three numbers with alpha forced to 1, whatever alpha the field held before.
#define SUN_COLOUR_METHOD(method, member)                                                                    \
   ConsoleMethod(fxSunLight, method, void, 5, 5, "(r,g,b)")                                                  \
   {                                                                                                         \
      object->member.set(Platform::stringToFloat(argv[2]), Platform::stringToFloat(argv[3]),                 \
                         Platform::stringToFloat(argv[4]), 1.0f);                                            \
      object->changed();                                                                                     \
   }
// Only the string is stored; its cached length is recomputed by resetAnimation, which a ghost runs
// when the update arrives and this copy runs through reset.
#define SUN_KEYS_METHOD(method, member)                                                                      \
   ConsoleMethod(fxSunLight, method, void, 3, 3, "(keys)")                                                   \
   {                                                                                                         \
      object->member = gStringTable->insert(argv[2]);                                                        \
      object->changed();                                                                                     \
   }
// Times of 0 or less would stop the channel's passes: ignored.
#define SUN_TIME_METHOD(method, member)                                                                      \
   ConsoleMethod(fxSunLight, method, void, 3, 3, "(time)")                                                   \
   {                                                                                                         \
      const F32 time = Platform::stringToFloat(argv[2]);                                                     \
      if (!(time > 0.0f)) return;                                                                            \
      object->member = time;                                                                                 \
      object->changed();                                                                                     \
   }

SUN_BOOL_METHOD(setEnable, mEnable)

ConsoleMethod(fxSunLight, setFlareBitmaps, void, 4, 4, "(local, remote)")
{
   // Goes through setFlareBitmaps, so the names are checked on the server and loaded on a ghost.
   object->setFlareBitmaps(argv[2], argv[3]);
}

// On a client with LockToRealSun on, prepRenderImage overwrites these angles from the scene's sun
// light each frame.
SUN_FLOAT_METHOD(setSunAzimuth, mSunAzimuth, "(azimuth)")
SUN_FLOAT_METHOD(setSunElevation, mSunElevation, "(elevation)")
SUN_BOOL_METHOD(setFlareTP, mFlareTP)
SUN_COLOUR_METHOD(setFlareColour, mColour)
SUN_FLOAT_METHOD(setFlareBrightness, mBrightness, "(brightness)")
SUN_FLOAT_METHOD(setFlareSize, mFlareSize, "(size)")
SUN_FLOAT_METHOD(setFadeTime, mFadeTime, "(time)")

ConsoleMethod(fxSunLight, setBlendMode, void, 3, 3, "(mode)")
{
   // Any integer is stored here; a mode outside 0 to 2 is set to 0 by resetAnimation on the ghost
   // after the update.
   object->mBlendMode = Platform::stringToInt(argv[2]);
   object->changed();
}

SUN_BOOL_METHOD(setUseColour, mUseColour)
SUN_BOOL_METHOD(setUseBrightness, mUseBrightness)
SUN_BOOL_METHOD(setUseRotation, mUseRotation)
SUN_BOOL_METHOD(setUseSize, mUseSize)
SUN_BOOL_METHOD(setUseAzimuth, mUseAzimuth)
SUN_BOOL_METHOD(setUseElevation, mUseElevation)
SUN_BOOL_METHOD(setLerpColour, mLerpColour)
SUN_BOOL_METHOD(setLerpBrightness, mLerpBrightness)
SUN_BOOL_METHOD(setLerpRotation, mLerpRotation)
SUN_BOOL_METHOD(setLerpSize, mLerpSize)
SUN_BOOL_METHOD(setLerpAzimuth, mLerpAzimuth)
SUN_BOOL_METHOD(setLerpElevation, mLerpElevation)
SUN_BOOL_METHOD(setLinkFlareSize, mLinkFlareSize)
SUN_BOOL_METHOD(setSingleColourKeys, mSingleColourKeys)
SUN_COLOUR_METHOD(setMinColour, mMinColour)
SUN_COLOUR_METHOD(setMaxColour, mMaxColour)
SUN_FLOAT_METHOD(setMinBrightness, mMinBrightness, "(brightness)")
SUN_FLOAT_METHOD(setMaxBrightness, mMaxBrightness, "(brightness)")
SUN_FLOAT_METHOD(setMinRotation, mMinRotation, "(rotation)")
SUN_FLOAT_METHOD(setMaxRotation, mMaxRotation, "(rotation)")
SUN_FLOAT_METHOD(setMinSize, mMinSize, "(size)")
SUN_FLOAT_METHOD(setMaxSize, mMaxSize, "(size)")
SUN_FLOAT_METHOD(setMinAzimuth, mMinAzimuth, "(azimuth)")
SUN_FLOAT_METHOD(setMaxAzimuth, mMaxAzimuth, "(azimuth)")
SUN_FLOAT_METHOD(setMinElevation, mMinElevation, "(elevation)")
SUN_FLOAT_METHOD(setMaxElevation, mMaxElevation, "(elevation)")
SUN_KEYS_METHOD(setRedKeys, mRedKeys)
SUN_KEYS_METHOD(setGreenKeys, mGreenKeys)
SUN_KEYS_METHOD(setBlueKeys, mBlueKeys)
SUN_KEYS_METHOD(setBrightnessKeys, mBrightnessKeys)
SUN_KEYS_METHOD(setRotationKeys, mRotationKeys)
SUN_KEYS_METHOD(setSizeKeys, mSizeKeys)
SUN_KEYS_METHOD(setAzimuthKeys, mAzimuthKeys)
SUN_KEYS_METHOD(setElevationKeys, mElevationKeys)
SUN_TIME_METHOD(setColourTime, mColourTime)
SUN_TIME_METHOD(setBrightnessTime, mBrightnessTime)
SUN_TIME_METHOD(setRotationTime, mRotationTime)
SUN_TIME_METHOD(setSizeTime, mSizeTime)
SUN_TIME_METHOD(setAzimuthTime, mAzimuthTime)
SUN_TIME_METHOD(setElevationTime, mElevationTime)

ConsoleMethod(fxSunLight, reset, void, 2, 2, "()")
{
   // Restarts every channel from its first key; changed then sends the configuration, and the
   // clients' unpack runs resetAnimation so they restart as well.
   object->resetAnimation();
   object->changed();
}
