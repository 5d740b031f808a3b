/*
 * Defines a light that can animate and be attached to an object, plus the data block that
 * describes it. The fxLightData block holds the settings and the key-letter strings, and it is
 * networked field by field. Each frame the client calls registerLights, which runs animateLight to
 * turn elapsed real time into a colour, brightness, radius, flare rotation and position offset,
 * then hands a point light to the light manager. renderObject then draws a screen-facing flare
 * quad at that position, faded by a ray-cast visibility test, or an editor icon when the flare is
 * off. Server changes reach ghosts through fxLightConfigChangeMask, and on arrival the ghost
 * resets its animation.
 */
#include "game/fx/fxLight.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "collision/collision.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "editors/missionEditing.h"
#include "game/gameConnection.h"
#include "game/shapeBase/shapeBase.h"
#include "lighting/qkUniversalStaticLight.h"
#include "math/mathTypes.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "console/consoleDoc.h"

// The data block can be sent in either network direction, so packData and unpackData must stay
// mirror images of each other.
ImplementNetworkClass(fxLightData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(fxLightData, "How an fxLight looks: its light's colour, brightness and radius, an optional "
                             "lens flare, and animations of colour, brightness, radius, position and flare "
                             "rotation driven by strings of key letters (A lowest to Z highest).");
// The light object is networked as a ghost; its own state travels through packUpdate and
// unpackUpdate.
ImplementNetworkClass(fxLight, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject,
                      0);
ConsoleClassDoc(fxLight, "A dynamic point light placed in a mission or attached to an object, with an "
                         "optional lens flare, animated as its fxLightData says.");

// Starts at -1 and is filled in by gFxLightDataPtrType when that object is built, so scripts can
// name fxLightData blocks as a field type.
S32 TypefxLightDataPtr = -1;
namespace
{
DataBlockPtrType<fxLightData> gFxLightDataPtrType(&TypefxLightDataPtr, "TypefxLightDataPtr", "fxLightData");

// Icon drawn in the mission editor for a light whose flare is off; it is only loaded on ghosts, in
// onAdd.
const char* const c_iconName = "common/lighting/fxlighticon.png";

// A null key string counts as empty, so every caller can treat a missing string and "" the same
// way.
U32 keyLength(const char* keys)
{
   return keys ? U32(std::strlen(keys)) : 0;
}

// Maps BlendMode onto a GL blend function. Mode 0 and any unknown value fall to the
// additive-by-alpha case, and only unknown values print the complaint. resetAnimation already
// forces out-of-range modes back to 0.
void setBlend(S32 mode, const char* complaint)
{
   switch (mode)
   {
   case 1:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
   case 2:
      glBlendFunc(GL_ONE, GL_ONE);
      break;
   default:
      if (mode != 0) Con::printf("%s", complaint);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      break;
   }
}
} // namespace

// ---- fxLightData -----------------------------------------------------------------------

fxLightData::fxLightData()
    : mLightOn(true), mRadius(10.0f), mBrightness(1.0f), mColour(1, 1, 1, 1), mFlareOn(false), mFlareTP(true),
      mFlareBitmap(gStringTable->insert("")), mFlareColour(1, 1, 1, 1), mConstantSizeOn(false),
      mConstantSize(1.0f), mNearSize(3.0f), mFarSize(0.5f), mNearDistance(10.0f), mFarDistance(30.0f),
      mFadeTime(0.1f), mBlendMode(0), mUseColour(false), mUseBrightness(false), mUseRadius(false),
      mUseOffsets(false), mUseRotation(false), mLinkFlare(true), mLinkFlareSize(false),
      mMinColour(0, 0, 0, 1), mMaxColour(1, 1, 1, 1), mMinBrightness(0.0f), mMaxBrightness(1.0f),
      mMinRadius(0.1f), mMaxRadius(20.0f), mStartOffset(-5, 0, 0), mEndOffset(5, 0, 0), mMinRotation(0.0f),
      mMaxRotation(359.0f), mSingleColourKeys(true), mColourTime(5.0f), mBrightnessTime(5.0f),
      mRadiusTime(5.0f), mOffsetTime(5.0f), mRotationTime(5.0f), mLerpColour(true), mLerpBrightness(true),
      mLerpRadius(true), mLerpOffset(true), mLerpRotation(true)
{
   // "AZA" runs from the minimum up to the maximum and back. With the 5-second default, the light
   // is at its minimum at 0 s, at its maximum at 2.5 s and at its minimum again at 5 s.
   mRedKeys = mGreenKeys = mBlueKeys = mBrightnessKeys = mRadiusKeys = mOffsetKeys = mRotationKeys =
       gStringTable->insert("AZA");
}

void fxLightData::initPersistFields()
{
   // Each field's text is what the editor and console show. The defaults are set in the
   // constructor above.
   Parent::initPersistFields();
   addField("LightOn", TypeBool, Offset(mLightOn, fxLightData), 1, nullptr,
            "Let the light light the scene; false leaves only the flare.");
   addField("Radius", TypeF32, Offset(mRadius, fxLightData), 1, nullptr, "Reach of the light in units.");
   addField("Brightness", TypeF32, Offset(mBrightness, fxLightData), 1, nullptr,
            "Factor on the light's colour.");
   addField("Colour", TypeColorF, Offset(mColour, fxLightData), 1, nullptr, "Colour of the light.");
   addField("FlareOn", TypeBool, Offset(mFlareOn, fxLightData), 1, nullptr,
            "Draw a lens flare at the light; false shows nothing in play, and an icon marks the light in the "
            "mission editor.");
   addField("FlareTP", TypeBool, Offset(mFlareTP, fxLightData), 1, nullptr,
            "Also show the flare when the player views in third person.");
   addField("FlareBitmap", TypeFilename, Offset(mFlareBitmap, fxLightData), 1, nullptr,
            "Picture of the lens flare.");
   addField("FlareColour", TypeColorF, Offset(mFlareColour, fxLightData), 1, nullptr,
            "Tint of the flare when LinkFlare is false.");
   addField(
       "ConstantSizeOn", TypeBool, Offset(mConstantSizeOn, fxLightData), 1, nullptr,
       "Draw the flare at ConstantSize whatever the distance; false scales it between NearSize and FarSize.");
   addField("ConstantSize", TypeF32, Offset(mConstantSize, fxLightData), 1, nullptr,
            "Half the width of the flare in world units when ConstantSizeOn is set (the flare is twice "
            "this across).");
   addField("NearSize", TypeF32, Offset(mNearSize, fxLightData), 1, nullptr,
            "Half the width of the flare in world units at NearDistance and closer.");
   addField("FarSize", TypeF32, Offset(mFarSize, fxLightData), 1, nullptr,
            "Half the width of the flare in world units at FarDistance and beyond.");
   addField("NearDistance", TypeF32, Offset(mNearDistance, fxLightData), 1, nullptr,
            "Distance in units up to which the flare has NearSize; kept below FarDistance.");
   addField("FarDistance", TypeF32, Offset(mFarDistance, fxLightData), 1, nullptr,
            "Distance in units from which the flare has FarSize.");
   addField(
       "FadeTime", TypeF32, Offset(mFadeTime, fxLightData), 1, nullptr,
       "Seconds the flare takes to fade in or out when it comes into or out of sight; 0 switches at once.");
   addField("BlendMode", TypeS32, Offset(mBlendMode, fxLightData), 1, nullptr,
            "How the flare is blended: 0 adds it by its alpha, 1 blends it over the scene by its alpha, 2 "
            "adds it fully.");
   addField("AnimColour", TypeBool, Offset(mUseColour, fxLightData), 1, nullptr,
            "Animate the colour by RedKeys, GreenKeys and BlueKeys between MinColour and MaxColour.");
   addField("AnimBrightness", TypeBool, Offset(mUseBrightness, fxLightData), 1, nullptr,
            "Animate the brightness by BrightnessKeys between MinBrightness and MaxBrightness.");
   addField("AnimRadius", TypeBool, Offset(mUseRadius, fxLightData), 1, nullptr,
            "Animate the radius by RadiusKeys between MinRadius and MaxRadius.");
   addField("AnimOffsets", TypeBool, Offset(mUseOffsets, fxLightData), 1, nullptr,
            "Move the light by OffsetKeys between StartOffset and EndOffset.");
   addField("AnimRotation", TypeBool, Offset(mUseRotation, fxLightData), 1, nullptr,
            "Turn the flare by RotationKeys between MinRotation and MaxRotation.");
   addField("LinkFlare", TypeBool, Offset(mLinkFlare, fxLightData), 1, nullptr,
            "Tint the flare with the light's animated colour and brightness instead of FlareColour.");
   addField("LinkFlareSize", TypeBool, Offset(mLinkFlareSize, fxLightData), 1, nullptr,
            "Scale the flare's size by the brightness of the light's animated colour.");
   addField("MinColour", TypeColorF, Offset(mMinColour, fxLightData), 1, nullptr,
            "Colour given by key letter A.");
   addField("MaxColour", TypeColorF, Offset(mMaxColour, fxLightData), 1, nullptr,
            "Colour given by key letter Z.");
   addField("MinBrightness", TypeF32, Offset(mMinBrightness, fxLightData), 1, nullptr,
            "Brightness given by key letter A.");
   addField("MaxBrightness", TypeF32, Offset(mMaxBrightness, fxLightData), 1, nullptr,
            "Brightness given by key letter Z.");
   addField("MinRadius", TypeF32, Offset(mMinRadius, fxLightData), 1, nullptr,
            "Radius in units given by key letter A.");
   addField("MaxRadius", TypeF32, Offset(mMaxRadius, fxLightData), 1, nullptr,
            "Radius in units given by key letter Z.");
   addField("StartOffset", TypePoint3F, Offset(mStartOffset, fxLightData), 1, nullptr,
            "Offset of the light from its place, in units, given by key letter A.");
   addField("EndOffset", TypePoint3F, Offset(mEndOffset, fxLightData), 1, nullptr,
            "Offset of the light from its place, in units, given by key letter Z.");
   addField("MinRotation", TypeF32, Offset(mMinRotation, fxLightData), 1, nullptr,
            "Rotation of the flare in degrees given by key letter A.");
   addField("MaxRotation", TypeF32, Offset(mMaxRotation, fxLightData), 1, nullptr,
            "Rotation of the flare in degrees given by key letter Z.");
   addField("SingleColourKeys", TypeBool, Offset(mSingleColourKeys, fxLightData), 1, nullptr,
            "Drive all three colour channels by RedKeys; false uses RedKeys, GreenKeys and BlueKeys each for "
            "its own channel.");
   addField("RedKeys", TypeString, Offset(mRedKeys, fxLightData), 1, nullptr,
            "Letters A to Z played in turn over ColourTime seconds, A giving MinColour and Z MaxColour; "
            "repeats. Drives red, or all channels with SingleColourKeys.");
   addField("GreenKeys", TypeString, Offset(mGreenKeys, fxLightData), 1, nullptr,
            "Letters A to Z played in turn over ColourTime seconds, A giving MinColour's green and Z "
            "MaxColour's green; repeats.");
   addField("BlueKeys", TypeString, Offset(mBlueKeys, fxLightData), 1, nullptr,
            "Letters A to Z played in turn over ColourTime seconds, A giving MinColour's blue and Z "
            "MaxColour's blue; repeats.");
   addField("BrightnessKeys", TypeString, Offset(mBrightnessKeys, fxLightData), 1, nullptr,
            "Letters A to Z played in turn over BrightnessTime seconds, A giving MinBrightness and Z "
            "MaxBrightness; repeats.");
   addField(
       "RadiusKeys", TypeString, Offset(mRadiusKeys, fxLightData), 1, nullptr,
       "Letters A to Z played in turn over RadiusTime seconds, A giving MinRadius and Z MaxRadius; repeats.");
   addField("OffsetKeys", TypeString, Offset(mOffsetKeys, fxLightData), 1, nullptr,
            "Letters A to Z played in turn over OffsetTime seconds, A giving StartOffset and Z EndOffset; "
            "repeats.");
   addField("RotationKeys", TypeString, Offset(mRotationKeys, fxLightData), 1, nullptr,
            "Letters A to Z played in turn over RotationTime seconds, A giving MinRotation and Z "
            "MaxRotation; repeats.");
   addField(
       "ColourTime", TypeF32, Offset(mColourTime, fxLightData), 1, nullptr,
       "Seconds one pass of the colour keys takes. A time below 0.1 (0 included) is raised to 0.1 and "
       "written back "
       "into the data block on the first frame that animates a light of it; from then on a pass "
       "takes 0.1 seconds. Only a light whose animation was set up before that frame (when it was "
       "added, given the block or reset) with a time of 0 or less holds its first colour key until it is "
       "set up again.");
   addField(
       "BrightnessTime", TypeF32, Offset(mBrightnessTime, fxLightData), 1, nullptr,
       "Seconds one pass of BrightnessKeys takes. A time below 0.1 (0 included) is raised to 0.1 and written "
       "back "
       "into the data block on the first frame that animates a light of it; from then on a pass "
       "takes 0.1 seconds. Only a light whose animation was set up before that frame (when it was "
       "added, given the block or reset) with a time of 0 or less holds its first brightness key until it is "
       "set up again.");
   addField(
       "RadiusTime", TypeF32, Offset(mRadiusTime, fxLightData), 1, nullptr,
       "Seconds one pass of RadiusKeys takes. A time below 0.1 (0 included) is raised to 0.1 and written "
       "back "
       "into the data block on the first frame that animates a light of it; from then on a pass "
       "takes 0.1 seconds. Only a light whose animation was set up before that frame (when it was "
       "added, given the block or reset) with a time of 0 or less holds its first radius key until it is "
       "set up again.");
   addField(
       "OffsetTime", TypeF32, Offset(mOffsetTime, fxLightData), 1, nullptr,
       "Seconds one pass of OffsetKeys takes. A time below 0.1 (0 included) is raised to 0.1 and written "
       "back "
       "into the data block on the first frame that animates a light of it; from then on a pass "
       "takes 0.1 seconds. Only a light whose animation was set up before that frame (when it was "
       "added, given the block or reset) with a time of 0 or less holds its first offset key until it is "
       "set up again.");
   addField(
       "RotationTime", TypeF32, Offset(mRotationTime, fxLightData), 1, nullptr,
       "Seconds one pass of RotationKeys takes. A time below 0.1 (0 included) is raised to 0.1 and written "
       "back "
       "into the data block on the first frame that animates a light of it; from then on a pass "
       "takes 0.1 seconds. Only a light whose animation was set up before that frame (when it was "
       "added, given the block or reset) with a time of 0 or less holds its first rotation key until it is "
       "set up again.");
   addField("LerpColour", TypeBool, Offset(mLerpColour, fxLightData), 1, nullptr,
            "Blend smoothly between colour keys; false steps from one to the next.");
   addField("LerpBrightness", TypeBool, Offset(mLerpBrightness, fxLightData), 1, nullptr,
            "Blend smoothly between brightness keys; false steps from one to the next.");
   addField("LerpRadius", TypeBool, Offset(mLerpRadius, fxLightData), 1, nullptr,
            "Blend smoothly between radius keys; false steps from one to the next.");
   addField("LerpOffset", TypeBool, Offset(mLerpOffset, fxLightData), 1, nullptr,
            "Blend smoothly between offset keys; false jumps from one to the next.");
   addField("LerpRotation", TypeBool, Offset(mLerpRotation, fxLightData), 1, nullptr,
            "Blend smoothly between rotation keys; false steps from one to the next.");
}

// Booleans go out either as whole bytes or as single-bit flags. unpackData must read each one the
// same way and in the same order, or every later field is misread.
void fxLightData::packData(BitStream* stream)
{
   Parent::packData(stream);
   // LightOn, FlareOn, FlareTP and ConstantSizeOn are written as bytes; unpackData reads them back
   // through readBool.
   stream->write(U8(mLightOn));
   stream->write(mRadius);
   stream->write(mBrightness);
   stream->writeColorF(mColour);
   stream->writeString(mFlareBitmap);
   stream->writeColorF(mFlareColour);
   stream->write(U8(mFlareOn));
   stream->write(U8(mFlareTP));
   stream->write(U8(mConstantSizeOn));
   stream->write(mConstantSize);
   stream->write(mNearSize);
   stream->write(mFarSize);
   stream->write(mNearDistance);
   stream->write(mFarDistance);
   stream->write(mFadeTime);
   stream->write(mBlendMode);
   stream->writeFlag(mUseColour);
   stream->writeFlag(mUseBrightness);
   stream->writeFlag(mUseRadius);
   stream->writeFlag(mUseOffsets);
   stream->writeFlag(mUseRotation);
   stream->writeFlag(mLinkFlare);
   stream->writeFlag(mLinkFlareSize);
   stream->writeColorF(mMinColour);
   stream->writeColorF(mMaxColour);
   stream->write(mMinBrightness);
   stream->write(mMaxBrightness);
   stream->write(mMinRadius);
   stream->write(mMaxRadius);
   stream->write(mStartOffset.x);
   stream->write(mStartOffset.y);
   stream->write(mStartOffset.z);
   stream->write(mEndOffset.x);
   stream->write(mEndOffset.y);
   stream->write(mEndOffset.z);
   stream->write(mMinRotation);
   stream->write(mMaxRotation);
   stream->writeFlag(mSingleColourKeys);
   stream->writeString(mRedKeys);
   stream->writeString(mGreenKeys);
   stream->writeString(mBlueKeys);
   stream->writeString(mBrightnessKeys);
   stream->writeString(mRadiusKeys);
   stream->writeString(mOffsetKeys);
   stream->writeString(mRotationKeys);
   stream->write(mColourTime);
   stream->write(mBrightnessTime);
   stream->write(mRadiusTime);
   stream->write(mOffsetTime);
   stream->write(mRotationTime);
   stream->writeFlag(mLerpColour);
   stream->writeFlag(mLerpBrightness);
   stream->writeFlag(mLerpRadius);
   stream->writeFlag(mLerpOffset);
   stream->writeFlag(mLerpRotation);
}

// Reads fields in exactly the order packData wrote them; adding a field means changing both
// methods in step.
void fxLightData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   U8 byte = 0;
   // Leaves the target boolean unchanged when the byte cannot be read, instead of forcing it to
   // false.
   auto readBool = [&](bool& value)
   {
      if (stream->read(&byte)) value = byte != 0;
   };
   readBool(mLightOn);
   stream->read(&mRadius);
   stream->read(&mBrightness);
   stream->readColorF(&mColour);
   mFlareBitmap = stream->readInternedString(true);
   stream->readColorF(&mFlareColour);
   readBool(mFlareOn);
   readBool(mFlareTP);
   readBool(mConstantSizeOn);
   stream->read(&mConstantSize);
   stream->read(&mNearSize);
   stream->read(&mFarSize);
   stream->read(&mNearDistance);
   stream->read(&mFarDistance);
   stream->read(&mFadeTime);
   stream->read(&mBlendMode);
   mUseColour = stream->readFlag();
   mUseBrightness = stream->readFlag();
   mUseRadius = stream->readFlag();
   mUseOffsets = stream->readFlag();
   mUseRotation = stream->readFlag();
   mLinkFlare = stream->readFlag();
   mLinkFlareSize = stream->readFlag();
   stream->readColorF(&mMinColour);
   stream->readColorF(&mMaxColour);
   stream->read(&mMinBrightness);
   stream->read(&mMaxBrightness);
   stream->read(&mMinRadius);
   stream->read(&mMaxRadius);
   stream->read(&mStartOffset.x);
   stream->read(&mStartOffset.y);
   stream->read(&mStartOffset.z);
   stream->read(&mEndOffset.x);
   stream->read(&mEndOffset.y);
   stream->read(&mEndOffset.z);
   stream->read(&mMinRotation);
   stream->read(&mMaxRotation);
   mSingleColourKeys = stream->readFlag();
   // Key strings are interned, so each light's keyLength calls and the string comparisons share
   // one copy per distinct text.
   mRedKeys = stream->readInternedString();
   mGreenKeys = stream->readInternedString();
   mBlueKeys = stream->readInternedString();
   mBrightnessKeys = stream->readInternedString();
   mRadiusKeys = stream->readInternedString();
   mOffsetKeys = stream->readInternedString();
   mRotationKeys = stream->readInternedString();
   stream->read(&mColourTime);
   stream->read(&mBrightnessTime);
   stream->read(&mRadiusTime);
   stream->read(&mOffsetTime);
   stream->read(&mRotationTime);
   mLerpColour = stream->readFlag();
   mLerpBrightness = stream->readFlag();
   mLerpRadius = stream->readFlag();
   mLerpOffset = stream->readFlag();
   mLerpRotation = stream->readFlag();
}

// ---- key letters -----------------------------------------------------------------------

bool fxLight::channelPhase(F32& elapsed, F32 time, F32 rate, bool lerp, F32 dt, fxKeyPhase& out)
{
   // Not above 0 (or NaN) would make the pass rule endless.
   if (!(time > 0.0f)) return false;
   // Advances the channel's own clock. Every channel keeps a separate elapsed value, so each
   // animation loops on its own time.
   elapsed += dt;
   // Example: time 5 with elapsed going from 4.9 to 5.3 wraps to 0.3. A landing of exactly 10
   // becomes 5, so the last key is still shown for that frame.
   if (elapsed > time)
   {
      // Whole passes taken off at once; a pass ends at time, not at 0.
      elapsed = std::fmod(elapsed, time);
      if (elapsed == 0.0f) elapsed = time;
   }
   // rate is (keys - 1) / time, so p runs from 0 at the start of a pass to the last key index at
   // its end. For "AZA" over 5 s the rate is 0.4, and elapsed 3.0 gives p = 1.2.
   const F32 p = rate * elapsed;
   const F32 lower = std::floor(p);
   // A negative p, which comes from a negative rate, is clamped to key 0, so the channel holds its
   // first letter.
   out.i = lower > 0.0f ? U32(lower) : 0;
   // When blending, i and j are the keys on either side and f is the fraction between them. For p
   // = 1.2 that gives i = 1, j = 2, f = 0.2. Without blending both indices are the floor, so the
   // value steps.
   if (lerp)
   {
      const F32 upper = std::ceil(p);
      out.j = upper > 0.0f ? U32(upper) : 0;
      out.f = p - lower;
   }
   else
   {
      out.j = out.i;
      out.f = 0.0f;
   }
   return true;
}

// Returns false only for an empty or null string, and callers then fall back to the data block's
// fixed value. Otherwise it maps letters A..Z onto lo..hi, blending by phase.f.
bool fxLight::keyValue(const char* keys, const fxKeyPhase& phase, F32 lo, F32 hi, F32& out)
{
   const U32 length = keyLength(keys);
   if (length == 0) return false;
   auto index = [](const char* text, U32 length, U32 i)
   {
      // An index past the end uses the last letter, so a phase computed from a longer string still
      // works. Case is ignored, and anything below 'A' or above 'Z' (digits, punctuation) clamps
      // to A or Z.
      S32 k = S32(std::toupper(U8(text[i < length ? i : length - 1]))) - 'A';
      return F32(k < 0 ? 0 : (k > 25 ? 25 : k));
   };
   const F32 a = index(keys, length, phase.i);
   const F32 b = index(keys, length, phase.j);
   // 0.04 is 1/25, so A gives lo and Z gives hi. Example: radius 0.1..20 with letter M (12) gives
   // 0.1 + 19.9 * 0.48 = 9.652. For "AZA" at p = 1.2, a = 25 and b = 0, so the blended letter is
   // 20 and the result is 80% of the way to hi.
   out = lo + (hi - lo) * 0.04f * (a + (b - a) * phase.f);
   return true;
}

// Example: 3 keys over 5 s gives 0.4 keys per second.
F32 fxLight::keyRate(U32 count, F32 time, F32 previous)
{
   // A time of exactly 0 keeps the previous rate, which is 0 on a fresh light, so p stays 0 and
   // the first key holds. A negative time gives a negative rate, which channelPhase also clamps to
   // the first key.
   if (time == 0.0f) return previous;
   return (F32(count) - 1.0f) / time;
}

// Moves the flare's fade level toward 1 while it is visible and toward 0 while it is hidden, at a
// rate of one full fade per fadeTime seconds.
void fxLight::stepFade(F32& fade, bool visible, F32 dt, F32 fadeTime)
{
   // A fade time of 0, below 0 or NaN switches straight to fully shown or fully hidden, so there
   // is no division by zero.
   if (!(fadeTime > 0.0f))
   {
      fade = visible ? 1.0f : 0.0f;
      return;
   }
   if (visible && fade < 1.0f)
   {
      // Example: fadeTime 0.1 and 25 ms frames add 0.25 per frame, so the flare is fully shown
      // after four frames.
      fade += dt / fadeTime;
      if (fade > 1.0f) fade = 1.0f;
   }
   else if (!visible && fade > 0.0f)
   {
      fade -= dt / fadeTime;
      if (fade < 0.0f) fade = 0.0f;
   }
}

// ---- fxLight ---------------------------------------------------------------------------

fxLight::fxLight()
    : mFxData(nullptr), mEnable(true), mIconSize(1.0f), mAddedToScene(false), mLastAnimateTime(0),
      mLastRenderTime(0), mFlareFade(0.0f), mLastDrawSize(0.0f), mAnimColour(1, 1, 1, 1),
      mAnimBrightness(1.0f), mAnimRadius(10.0f), mLightPosition(0, 0, 0), mAnimOffset(0, 0, 0),
      mAnimRotation(0.0f), mColourElapsed(0), mBrightnessElapsed(0), mRadiusElapsed(0), mOffsetElapsed(0),
      mRotationElapsed(0), mColourRate(0), mBrightnessRate(0), mRadiusRate(0), mOffsetRate(0),
      mRotationRate(0), mRedKeysLength(0), mGreenKeysLength(0), mBlueKeysLength(0), mBrightnessKeysLength(0),
      mRadiusKeysLength(0), mOffsetKeysLength(0), mRotationKeysLength(0), mAttachWanted(false),
      mAttachValid(false), mAttached(false), mAttachedObject(nullptr)
{
   // Marks the light as static rendered scenery. This also matters in testFlareVisibility, whose
   // ray includes StaticObjectType and would otherwise ignore this light's own box.
   mTypeMask |=
       TypeMasks::StaticObjectType | TypeMasks::StaticTSObjectType | TypeMasks::StaticRenderedObjectType;
   // ScopeAlways ghosts the light to every client whatever the camera can see, since a light can
   // affect areas outside the view.
   mNetFlags |= Ghostable | ScopeAlways;
   mDynamicLight.mType = LightInfo::Point;
   // Runs with mFxData still null, so only the offset, the clocks and the timestamps are set here.
   // Key lengths and rates wait for a data block.
   resetAnimation();
}

fxLight::~fxLight()
{
   // The textures are also released in onRemove; releasing them here covers a light destroyed
   // without being removed.
   mIconTexture.release();
   mFlareTexture.release();
}

void fxLight::initPersistFields()
{
   Parent::initPersistFields();
   addField("Enable", TypeBool, Offset(mEnable, fxLight), 1, nullptr,
            "Whether the light and its flare are shown.");
   addField("IconSize", TypeF32, Offset(mIconSize, fxLight), 1, nullptr,
            "Size in units of the icon that marks a light without a flare in the mission editor.");
}

// Restarts every animation channel from its first key. It must run again whenever the data block,
// the key strings or the times change, because the lengths and rates are cached here and
// animateLight does not recompute them.
void fxLight::resetAnimation()
{
   mAnimOffset.set(0, 0, 0);
   if (mFxData)
   {
      // The lengths are cached so animateLight can skip empty strings without measuring them again
      // every frame.
      mRedKeysLength = keyLength(mFxData->mRedKeys);
      mGreenKeysLength = keyLength(mFxData->mGreenKeys);
      mBlueKeysLength = keyLength(mFxData->mBlueKeys);
      mBrightnessKeysLength = keyLength(mFxData->mBrightnessKeys);
      mRadiusKeysLength = keyLength(mFxData->mRadiusKeys);
      mOffsetKeysLength = keyLength(mFxData->mOffsetKeys);
      mRotationKeysLength = keyLength(mFxData->mRotationKeys);
      // The colour rate follows the red string also when the three are
      // separate; the green and blue indices are clamped to their strings.
      mColourRate = keyRate(mRedKeysLength, mFxData->mColourTime, mColourRate);
      mBrightnessRate = keyRate(mBrightnessKeysLength, mFxData->mBrightnessTime, mBrightnessRate);
      mRadiusRate = keyRate(mRadiusKeysLength, mFxData->mRadiusTime, mRadiusRate);
      mOffsetRate = keyRate(mOffsetKeysLength, mFxData->mOffsetTime, mOffsetRate);
      mRotationRate = keyRate(mRotationKeysLength, mFxData->mRotationTime, mRotationRate);
   }
   // Every channel restarts together at the start of its pass.
   mColourElapsed = mBrightnessElapsed = mRadiusElapsed = mOffsetElapsed = mRotationElapsed = 0.0f;
   // Both timestamps are reset so the first animation step and the first fade step after a reset
   // see a near-zero dt, not the whole time since the last frame.
   mLastAnimateTime = mLastRenderTime = Platform::getRealMilliseconds();

   if (mFxData)
   {
      // These corrections are written into the shared data block, so they affect every light using
      // it. They keep NearDistance below FarDistance, which flareSizeAt divides by. Example: far
      // -1 becomes 0.001, and then near becomes 0.
      if (mFxData->mFarDistance < 0.0f) mFxData->mFarDistance = 0.001f;
      if (mFxData->mFarDistance <= mFxData->mNearDistance)
         mFxData->mNearDistance = mFxData->mFarDistance - 0.001f;
      // Brings BlendMode back into the 0..2 range that setBlend handles without complaint.
      if (mFxData->mBlendMode < 0 || mFxData->mBlendMode > 2) mFxData->mBlendMode = 0;
   }
}

// Called from registerLights every time lights are gathered, so the animation advances once per
// lighting pass. All timing uses real milliseconds, not simulation time.
void fxLight::animateLight()
{
   fxLightData* data = mFxData;
   if (!data) return;
   const U32 now = Platform::getRealMilliseconds();
   // Subtracting as U32 keeps dt correct when the millisecond counter wraps around.
   const F32 dt = F32(U32(now - mLastAnimateTime)) * 0.001f;
   mLastAnimateTime = now;

   // Raises every pass time below 0.1 s (or NaN) to 0.1 in the shared data block, so channelPhase
   // always gets a positive time. The cached rates from resetAnimation are not changed here.
   for (F32* time : {&data->mColourTime, &data->mBrightnessTime, &data->mRadiusTime, &data->mOffsetTime,
                     &data->mRotationTime})
      if (!(*time > 0.1f)) *time = 0.1f;

   // One phase object is reused for each channel in turn, and each channelPhase call overwrites
   // it.
   fxKeyPhase phase;
   // Colour: all three channels or the static colour.
   bool coloured = false;
   // Colour uses a single phase from the colour clock and rate for all three channels, even when
   // green and blue have their own strings.
   if (data->mUseColour &&
       channelPhase(mColourElapsed, data->mColourTime, mColourRate, data->mLerpColour, dt, phase))
   {
      F32 r, g, b;
      // If any channel lacks keys, coloured stays false and the fixed Colour is used whole; a
      // partly animated colour is never shown.
      if (mRedKeysLength > 0 &&
          keyValue(data->mRedKeys, phase, data->mMinColour.red, data->mMaxColour.red, r))
      {
         bool haveG, haveB;
         // With single keys, the red string drives green and blue against their own min and max.
         // Example: letter Z gives exactly MaxColour.
         if (data->mSingleColourKeys)
         {
            haveG = keyValue(data->mRedKeys, phase, data->mMinColour.green, data->mMaxColour.green, g);
            haveB = keyValue(data->mRedKeys, phase, data->mMinColour.blue, data->mMaxColour.blue, b);
         }
         else
         {
            haveG = mGreenKeysLength > 0 &&
                    keyValue(data->mGreenKeys, phase, data->mMinColour.green, data->mMaxColour.green, g);
            haveB = mBlueKeysLength > 0 &&
                    keyValue(data->mBlueKeys, phase, data->mMinColour.blue, data->mMaxColour.blue, b);
         }
         if (haveG && haveB)
         {
            mAnimColour.set(r, g, b, data->mColour.alpha);
            coloured = true;
         }
      }
   }
   // Alpha always comes from the fixed Colour; only red, green and blue are animated.
   if (!coloured) mAnimColour = data->mColour;

   // Brightness starts from the fixed value each frame, so switching AnimBrightness off or
   // emptying the keys falls back at once.
   mAnimBrightness = data->mBrightness;
   if (data->mUseBrightness && channelPhase(mBrightnessElapsed, data->mBrightnessTime, mBrightnessRate,
                                            data->mLerpBrightness, dt, phase))
      if (mBrightnessKeysLength == 0 || !keyValue(data->mBrightnessKeys, phase, data->mMinBrightness,
                                                  data->mMaxBrightness, mAnimBrightness))
         mAnimBrightness = data->mBrightness;
   // Brightness scales the RGB channels only. The result is both the dynamic light's colour and,
   // with LinkFlare, the flare's tint.
   mAnimColour.red *= mAnimBrightness;
   mAnimColour.green *= mAnimBrightness;
   mAnimColour.blue *= mAnimBrightness;

   // The radius follows the same pattern: fixed value first, and the animated value only when the
   // keys give one.
   mAnimRadius = data->mRadius;
   if (data->mUseRadius &&
       channelPhase(mRadiusElapsed, data->mRadiusTime, mRadiusRate, data->mLerpRadius, dt, phase))
      if (mRadiusKeysLength == 0 ||
          !keyValue(data->mRadiusKeys, phase, data->mMinRadius, data->mMaxRadius, mAnimRadius))
         mAnimRadius = data->mRadius;

   // With rotation on but no keys, the flare sits at MinRotation. With rotation off it is drawn
   // unrotated.
   if (data->mUseRotation)
   {
      if (channelPhase(mRotationElapsed, data->mRotationTime, mRotationRate, data->mLerpRotation, dt, phase))
         if (mRotationKeysLength == 0 ||
             !keyValue(data->mRotationKeys, phase, data->mMinRotation, data->mMaxRotation, mAnimRotation))
            mAnimRotation = data->mMinRotation;
   }
   else
      mAnimRotation = 0.0f;

   // Only a light that is really a qkUniversalStaticLight gets followAttachedObject called. Any
   // other attached light keeps the mLightPosition it already had.
   if (mAttached)
      if (qkUniversalStaticLight* staticLight = dynamic_cast<qkUniversalStaticLight*>(this))
         staticLight->followAttachedObject();

   // The offset is cleared every frame, so turning offsets off, or an empty key string, leaves the
   // light at its base position.
   mAnimOffset.set(0, 0, 0);
   // An unattached light takes its base position from its render transform each frame, and the
   // offset is then added on top.
   if (!mAttached) mLightPosition = getRenderPosition();
   // The offset uses one phase for x, y and z, so the light moves along the straight line from
   // StartOffset to EndOffset.
   if (data->mUseOffsets && mOffsetKeysLength > 0 &&
       channelPhase(mOffsetElapsed, data->mOffsetTime, mOffsetRate, data->mLerpOffset, dt, phase))
   {
      Point3F offset;
      if (keyValue(data->mOffsetKeys, phase, data->mStartOffset.x, data->mEndOffset.x, offset.x) &&
          keyValue(data->mOffsetKeys, phase, data->mStartOffset.y, data->mEndOffset.y, offset.y) &&
          keyValue(data->mOffsetKeys, phase, data->mStartOffset.z, data->mEndOffset.z, offset.z))
      {
         mAnimOffset = offset;
         mLightPosition += offset;
      }
   }

   // The bounds must be updated after the offset changes so scene culling still covers the moved
   // light.
   updateObjectBox();
}

// Builds a local box that covers both the light's base point and its offset point, with 0.5 units
// of padding on each side. Example: offset (-5, 0, 0) gives x from -5.5 to 0.5.
void fxLight::updateObjectBox()
{
   for (U32 axis = 0; axis < 3; axis++)
   {
      const F32 offset = mAnimOffset[axis];
      mObjectBox.min[axis] = (offset < 0.0f ? offset : 0.0f) - 0.5f;
      mObjectBox.max[axis] = (offset > 0.0f ? offset : 0.0f) + 0.5f;
   }
   // The world box is derived from mObjectBox and the transform, so it must be recomputed after
   // the local box changes.
   resetWorldBox();
}

bool fxLight::onNewDataBlock(GameBaseData* dataBlock)
{
   fxLightData* data = dynamic_cast<fxLightData*>(dataBlock);
   // A block of the wrong class is rejected before the parent sees it, so mFxData never points at
   // a non-fxLightData block.
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mFxData = data;
   resetAnimation();
   // Passes the block's own bitmap name back in. On a ghost this loads the flare texture; on the
   // server it marks the config for sending.
   setFlareBitmap(mFxData->mFlareBitmap);
   scriptOnNewDataBlock();
   return true;
}

// Server and client both add the light to the scene. Only ghosts load textures and join the client
// light set, since only ghosts draw or light anything.
bool fxLight::onAdd()
{
   if (!Parent::onAdd()) return false;
   // Adding fails without an fxLightData block, so every later method can rely on mFxData except
   // where it checks for null.
   mFxData = dynamic_cast<fxLightData*>(mDataBlock);
   if (!mFxData) return false;
   updateObjectBox();
   // The render transform starts equal to the object transform, so the first getRenderPosition in
   // animateLight is valid.
   setRenderTransform(mObjectToWorld);
   addToScene();
   mAddedToScene = true;
   if (isGhost())
   {
      mIconTexture.set(c_iconName, FileTexture, true);
      setFlareBitmap(mFxData->mFlareBitmap);
      // Membership in the light set is what lets the light be found when lights are gathered;
      // onRemove takes it out again.
      if (SimSet* lights = Sim::getLightSet()) lights->addObject(this);
   }
   return true;
}

void fxLight::onRemove()
{
   // Detaching first drops the delete notification and the processing order while the attached
   // object is still referenced.
   detachFromObject();
   removeFromScene();
   mAddedToScene = false;
   if (isGhost())
   {
      mFlareTexture.release();
      mIconTexture.release();
      if (SimSet* lights = Sim::getLightSet()) lights->removeObject(this);
   }
   // The parent is removed last, after this object has undone everything it registered.
   Parent::onRemove();
}

void fxLight::inspectPostApply()
{
   resetAnimation();
   Parent::inspectPostApply();
   // Sends the edited transform, enable state and icon size to the ghosts, which reset their own
   // animation on receipt.
   setMaskBits(fxLightConfigChangeMask);
}

void fxLight::processTick(const Move* move)
{
   Parent::processTick(move);
}

// On the server the change is queued for ghosts. On a ghost it only changes what that client shows
// until the next server update overwrites it.
void fxLight::setEnable(bool enable)
{
   mEnable = enable;
   if (!isGhost()) setMaskBits(fxLightConfigChangeMask);
}

void fxLight::setFlareBitmap(const char* name)
{
   if (!mFxData) return;
   // Writes the name into the shared data block, so every light using that block gets the new
   // flare picture.
   mFxData->mFlareBitmap = gStringTable->insert(name ? name : "");
   if (isGhost())
   {
      mFlareTexture.release();
      const char* flare = mFxData->mFlareBitmap;
      // The name came from the server: it must stay inside the resource tree.
      if (flare[0] && ResourceManager::isSafeFileName(flare)) mFlareTexture.set(flare, FileTexture, true);
   }
   else
      setMaskBits(fxLightConfigChangeMask);
}

// Takes a name or id as understood by Sim::findObject. Returns false and warns if no GameBase
// matches.
bool fxLight::attachToObject(const char* name)
{
   GameBase* object = dynamic_cast<GameBase*>(Sim::findObject(name));
   if (!object)
   {
      Con::warnf("Couldn't find %s object to attach to!", name);
      return false;
   }
   // Only one object is followed at a time; the old one's notification and processing order are
   // dropped first.
   if (mAttachedObject) detachFromObject();
   // Orders processing so this light runs after the object it follows, and deleteNotify makes
   // onDeleteNotify fire if that object is deleted.
   processAfter(object);
   deleteNotify(object);
   mAttachedObject = object;
   // On the server the attachment is only recorded as wanted; mAttached itself is not set in this
   // method.
   if (!isGhost()) mAttachWanted = true;
   return true;
}

void fxLight::detachFromObject()
{
   if (!mAttachedObject) return;
   // Undoes both registrations made in attachToObject, in the reverse order.
   clearNotify(mAttachedObject);
   clearProcessAfter();
   mAttachedObject = nullptr;
   if (!isGhost())
   {
      // Only the server marks the attach state as changed; ghosts just drop their pointer.
      mAttachValid = false;
      setMaskBits(fxLightAttachChange);
   }
}

// Called when a watched object is deleted. The pointer must be cleared here, or later code would
// use a freed object.
void fxLight::onDeleteNotify(SimObject* object)
{
   if (object == mAttachedObject)
   {
      // The server goes through detachFromObject so its network state is updated. A ghost only
      // clears its local pointer and flag.
      if (!isGhost())
         detachFromObject();
      else
      {
         mAttachedObject = nullptr;
         mAttached = false;
      }
   }
   Parent::onDeleteNotify(object);
}

// Runs when the scene gathers lights. It is also the only place animateLight is called, so a
// disabled light stops animating.
void fxLight::registerLights(LightManager* manager, bool lightingScene)
{
   if (!mEnable) return;
   // Animation runs even when LightOn is false or when lighting the scene, so the flare keeps
   // animating.
   animateLight();
   // During a scene-lighting pass, or with LightOn false, no dynamic light is added; only the
   // flare shows.
   if (lightingScene || !mFxData || !mFxData->mLightOn) return;
   mDynamicLight.mType = LightInfo::Point;
   mDynamicLight.mPosition = mLightPosition;
   mDynamicLight.mColour = mAnimColour;
   mDynamicLight.mRadius = mAnimRadius;
   // The same LightInfo member is handed over every frame, refreshed with the latest position,
   // colour and radius.
   manager->addLight(&mDynamicLight);
}

// Only the config group is sent from this class: the transform, the enable flag and the icon size,
// behind a single flag bit.
U32 fxLight::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 result = Parent::packUpdate(connection, mask, stream);
   if (stream->writeFlag(mask & fxLightConfigChangeMask))
   {
      stream->writeTransform(mObjectToWorld);
      stream->write(U8(mEnable));
      stream->write(mIconSize);
   }
   return result;
}

// Reads exactly what packUpdate wrote, the flag first, then the transform, enable byte and icon
// size.
void fxLight::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   if (stream->readFlag())
   {
      MatrixF transform;
      stream->readTransform(&transform);
      U8 enable = 0;
      // Leaves mEnable unchanged if the byte cannot be read.
      if (stream->read(&enable)) mEnable = enable != 0;
      stream->read(&mIconSize);
      // The world and render transforms are both set, so the light jumps to its new place without
      // interpolation.
      setWorldTransform(transform);
      setRenderTransform(transform);
      // Every config update from the server restarts all animation channels on the client.
      resetAnimation();
   }
}

// Queues one translucent render image per scene state. The light itself contributes no geometry,
// so it always returns false.
bool fxLight::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // With the flare off, nothing is drawn in play. In the mission editor the icon is drawn
   // instead.
   if (!mFxData || (!mFxData->mFlareOn && !gMissionEditing)) return false;
   // Stops the same light from being queued twice for the same state and key.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (state->isObjectRendered(this))
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      image->translucent = true;
      image->sortType = 5;
      state->insertRenderImage(image);
   }
   return false;
}

// Gives the flare's half-width for a camera distance. The caller must make sure mFxData is set.
// Example: sizes 3 and 0.5 at distances 10 and 30 give 1.75 at distance 20.
F32 fxLight::flareSizeAt(F32 distance) const
{
   const fxLightData* data = mFxData;
   if (data->mConstantSizeOn) return data->mConstantSize;
   if (distance <= data->mNearDistance) return data->mNearSize;
   if (distance >= data->mFarDistance) return data->mFarSize;
   // resetAnimation keeps FarDistance above NearDistance, so this divisor is never zero.
   return data->mNearSize + (data->mFarSize - data->mNearSize) / (data->mFarDistance - data->mNearDistance) *
                                (distance - data->mNearDistance);
}

// Returns true only when a ray from the light to the control camera hits nothing solid. With no
// connection, an unusable control object, a third-person view while FlareTP is off, or no camera
// transform, it returns false and the flare fades out.
bool fxLight::testFlareVisibility(const Point3F& lightPosition, SceneObject* ignore)
{
   GameConnection* connection = GameConnection::getServerConnection();
   if (!connection) return false;
   ShapeBase* control = connection->getControlObject();
   // Only cameras, players and vehicles count as viewers; with any other control object the flare
   // is treated as hidden.
   if (!control || !(control->getTypeMask() & (TypeMasks::CameraObjectType | TypeMasks::PlayerObjectType |
                                               TypeMasks::VehicleObjectType)))
      return false;
   const bool firstPerson = control->isFirstPerson();
   if (!firstPerson && !mFxData->mFlareTP) return false;

   MatrixF camera;
   if (!connection->getControlCameraTransform(0, &camera)) return false;
   const Point3F cameraPosition = camera.getPosition();

   // In first person the viewer's own body would block the ray, and so would the attached object
   // the light sits in. Both stop colliding for the cast and are turned back on afterwards.
   if (firstPerson) control->disableCollision();
   if (ignore) ignore->disableCollision();
   // The light's own box can stretch along its offsets. Shrinking it to a unit cube for the cast
   // limits how much of the ray it can cover, and the saved box is put back afterwards.
   const Box3F savedBox = mObjectBox;
   mObjectBox.min.set(-0.5f, -0.5f, -0.5f);
   mObjectBox.max.set(0.5f, 0.5f, 0.5f);
   resetWorldBox();

   RayInfo info;
   const bool hit = gClientContainer.castRay(
       lightPosition, cameraPosition,
       TypeMasks::StaticObjectType | TypeMasks::TerrainObjectType | TypeMasks::InteriorObjectType |
           TypeMasks::ShapeBaseObjectType | TypeMasks::PlayerObjectType | TypeMasks::StaticTSObjectType,
       &info);

   // The box and collision must be restored in every case; the function has no early return
   // between the changes and this point.
   mObjectBox = savedBox;
   resetWorldBox();
   if (ignore) ignore->enableCollision();
   if (firstPerson) control->enableCollision();
   return !hit;
}

// Draws one screen-facing quad with depth testing off, so visibility comes only from the ray test
// and the fade. All GL state changed here is set back at the end.
void fxLight::renderObject(SceneState* state, SceneRenderImage*)
{
   // mLastDrawSize stays 0 when nothing is drawn, whether the light is disabled, has no data, or
   // lacks the needed texture.
   mLastDrawSize = 0.0f;
   if (!mEnable || !mFxData) return;
   const bool flare = mFxData->mFlareOn;
   // The flare needs its flare texture and the editor icon needs the icon texture; a missing
   // texture draws nothing.
   if (flare ? !mFlareTexture : !mIconTexture) return;

   const U32 now = Platform::getRealMilliseconds();
   // The render clock is separate from the animation clock, so the fade steps by time between
   // draws.
   const F32 dt = F32(U32(now - mLastRenderTime)) * 0.001f;
   mLastRenderTime = now;

   RectI viewport;
   dglGetViewport(viewport);
   // The matrices are pushed here and popped in reverse order at the end, and the viewport is
   // restored too.
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupBaseProjection();
   glPushMatrix();
   // The quad is placed at the animated position, including any offset or attached position, not
   // at the object's origin.
   MatrixF placed = getRenderTransform();
   placed.setPosition(mLightPosition);
   dglMultMatrix(placed);
   // A screen-aligned billboard at the light.
   MatrixF billboard;
   dglGetModelview(billboard);
   F32* m = billboard;
   // Replacing the rotation part with identity makes the quad face the viewer at the light's
   // position.
   m[0] = 1, m[1] = 0, m[2] = 0;
   m[4] = 0, m[5] = 1, m[6] = 0;
   m[8] = 0, m[9] = 0, m[10] = 1;
   m[12] = m[13] = m[14] = 0;
   dglLoadMatrix(billboard);

   glEnable(GL_BLEND);
   glEnable(GL_TEXTURE_2D);
   // Depth testing is off so geometry never clips the flare; testFlareVisibility decides whether
   // it shows.
   glDisable(GL_DEPTH_TEST);
   setBlend(mFxData->mBlendMode, "fxLight: Invalid Blend Mode Selected!");

   F32 s = 0.0f;
   if (flare)
   {
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      Point3F screen;
      // The size is only taken when the light projects onto the screen; otherwise it stays 0. The
      // fade still steps, so it carries on smoothly.
      if (dglPointToScreen(mLightPosition, screen))
         s = flareSizeAt((mLightPosition - state->getCameraPosition()).len());
      // The attached object is passed so it does not block its own light's flare.
      stepFade(mFlareFade,
               testFlareVisibility(mLightPosition,
                                   mAttached ? dynamic_cast<SceneObject*>(mAttachedObject) : nullptr),
               dt, mFxData->mFadeTime);
      // The fade level scales the size, so fading shrinks the flare rather than changing its
      // alpha.
      s *= mFlareFade;
      // Scales by the luminance of the animated colour. Example: colour (1, 0.5, 0) gives about
      // 0.57 times the size.
      if (mFxData->mLinkFlareSize)
         s *= 0.212671f * mAnimColour.red + 0.715160f * mAnimColour.green + 0.072169f * mAnimColour.blue;
      glBindTexture(GL_TEXTURE_2D, mFlareTexture.getGLName());
      // With MODULATE and alpha 1, the texture's own alpha decides the blend while the tint
      // colours it.
      const ColorF& tint = mFxData->mLinkFlare ? mAnimColour : mFxData->mFlareColour;
      glColor4f(tint.red, tint.green, tint.blue, 1.0f);
   }
   else
   {
      // The icon is always alpha-blended and drawn untinted, whatever BlendMode says.
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      // The quad runs from -s to s, so the icon is IconSize across.
      s = mIconSize * 0.5f;
      glBindTexture(GL_TEXTURE_2D, mIconTexture.getGLName());
   }

   // Records the size actually drawn, which is 0 when the flare is off screen, hidden or fully
   // faded.
   mLastDrawSize = s;
   if (s > 0.0f)
   {
      // Turns about the view axis, so the flare spins in the screen plane by mAnimRotation
      // degrees.
      if (mAnimRotation != 0.0f) glRotatef(mAnimRotation, 0, 1, 0);
      // The quad lies in the x-z plane with y = 0; after the billboard matrix that plane faces the
      // viewer.
      glBegin(GL_QUADS);
      glTexCoord2f(0, 0);
      glVertex3f(-s, 0, s);
      glTexCoord2f(1, 0);
      glVertex3f(s, 0, s);
      glTexCoord2f(1, 1);
      glVertex3f(s, 0, -s);
      glTexCoord2f(0, 1);
      glVertex3f(-s, 0, -s);
      glEnd();
   }

   // Puts back the GL state the rest of the renderer expects: replace mode, depth test on,
   // texturing and blending off.
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glEnable(GL_DEPTH_TEST);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dglSetViewport(viewport);
}

// ---- console -----------------------------------------------------------------------------

ConsoleMethod(fxLight, setEnable, void, 3, 3, "(bool enabled)")
{
   // The argument text is parsed as a boolean.
   object->setEnable(Platform::stringToBool(argv[2]));
}

ConsoleMethod(fxLight, reset, void, 2, 2, "() Reset the light.")
{
   object->resetAnimation();
   // Marking the config on the server makes every ghost reset its animation as well when the
   // update arrives.
   if (!object->isGhost()) object->setMaskBits(fxLight::fxLightConfigChangeMask);
}

ConsoleMethod(fxLight, attachToObject, void, 3, 3, "(SimObject obj) Attach to the SimObject obj.")
{
   // The return value is dropped; a failed lookup shows only as the console warning.
   object->attachToObject(argv[2]);
}

ConsoleMethod(fxLight, detachFromObject, void, 2, 2,
              "() Detach from the object previously set by attachToObject.")
{
   object->detachFromObject();
}
