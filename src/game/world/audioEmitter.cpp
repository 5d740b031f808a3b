/*
 * Places a sound source in a mission and keeps every client's copy of it playing. The server side
 * clamps the fields in onAdd, records which fields the inspector changed between inspectPreApply
 * and inspectPostApply, and packUpdate sends only those, dropping default values on the first
 * update; unpackUpdate on the client reads them in the same order, sets matching dirty bits and
 * calls update, which either rebuilds the sound or pushes the changed fields to the playing
 * source. Counted or gapped loops are played as single plays chained by AudioEmitterLoopEvent
 * through processLoopEvent, with mLoopsLeft counting down. In the mission editor the emitter draws
 * a box and, for 3D sounds, a rotating point cloud of its cones.
 */
#include "game/world/audioEmitter.h"

#include <cmath>

#include "audio/audioBuffer.h"
#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/dglMatrix.h"
#include "editors/editorSelection.h"
#include "editors/missionEditing.h"
#include "game/world/ambientAudioManager.h"
#include "math/mMath.h"
#include "math/mathTypes.h"
#include "math/mRandom.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneState.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(AudioEmitter, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(
    AudioEmitter,
    "A sound source placed in a mission: it plays a profile or a sound file at its position, once, in a loop "
    "or a set number of times with random gaps. Changes to its fields reach clients while the mission runs.");

namespace
{
// Draws the gap between plays.
MRandomLCG gEmitterRandom(S32(0xdeadbeef));

// The record a new emitter starts from: a 3D sound at full volume that loops for ever with no gap
// and has full 360 degree cones pointing up. packUpdate compares against it to skip unchanged
// fields on the first update.
const Audio::Description makeDefaults()
{
   Audio::Description d;
   d.mVolume = 1.0f;
   d.mIsLooping = true;
   d.mIsStreaming = false;
   d.mIs3D = true;
   d.mReferenceDistance = 1.0f;
   d.mMaxDistance = 100.0f;
   d.mConeInsideAngle = 360;
   d.mConeOutsideAngle = 360;
   d.mConeOutsideVolume = 1.0f;
   d.mConeVector.set(0.0f, 0.0f, 1.0f);
   d.mEnvironmentLevel = 0.0f;
   d.mLoopCount = -1;
   d.mMinLoopGap = 0;
   d.mMaxLoopGap = 0;
   d.mType = 0;
   return d;
}

template <class T> T* findAs(SimObjectId id)
{
   // Id 0 means none and gives nullptr without a lookup; an object of another class also gives
   // nullptr.
   return id ? dynamic_cast<T*>(SimDataBlock::findById(id)) : nullptr;
}

void writeId(BitStream* stream, SimObject* object)
{
   // A flag says whether an object follows; the id travels as its offset from
   // DataBlockObjectIdFirst in 10 bits, and readId adds the base back.
   if (stream->writeFlag(object != nullptr))
      stream->writeInt(S32(object->getId() - DataBlockObjectIdFirst), 10);
}

SimObjectId readId(BitStream* stream)
{
   return stream->readFlag() ? SimObjectId(stream->readInt(10)) + DataBlockObjectIdFirst : 0;
}

Point3F yAxis(const MatrixF& m)
{
   // Column 1 of the matrix is the object's forward axis; the cone vector and the source direction
   // both come from it.
   Point3F y;
   m.getColumn(1, &y);
   return y;
}
} // namespace

const Audio::Description AudioEmitter::smDefaultDescription = makeDefaults();

AudioEmitter::AudioEmitter()
{
   // ScopeAlways with Ghostable makes the server ghost the emitter to every client regardless of
   // the client's scope.
   mTypeMask |= MarkerObjectType;
   mNetFlags |= ScopeAlways | Ghostable;
   mDescription = smDefaultDescription;
   // Start with the default loop count so a client that never receives a LoopCount field loops for
   // ever.
   mLoopsLeft = mDescription.mLoopCount;
}

AudioEmitter::~AudioEmitter()
{
   // A posted loop event targets this object, so it is cancelled before the emitter goes away.
   cancelLoopEvent();
}

void AudioEmitter::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Profile");
   addField("profile", TypeAudioProfilePtr, Offset(mProfile, AudioEmitter), 1, nullptr,
            "AudioProfile to play; its file is used when fileName is empty.");
   addField("useProfileDescription", TypeBool, Offset(mUseProfileDescription, AudioEmitter), 1, nullptr,
            "Play the profile with its own AudioDescription and ignore the emitter's sound fields.");
   endGroup("Profile");
   addGroup("Media");
   addField(
       "description", TypeAudioDescriptionPtr, Offset(mAudioDescription, AudioEmitter), 1, nullptr,
       "AudioDescription to play with instead of the emitter's own sound fields; empty uses the fields.");
   addField("fileName", TypeFilename, Offset(mFilename, AudioEmitter), 1, nullptr,
            "Sound file to play, a path in the game's folders; empty plays the profile's file.");
   addField("type", TypeS32, Offset(mDescription.mType, AudioEmitter), 1, nullptr,
            "Volume channel 0 to 31 the sound plays on; another number plays nothing and prints "
            "\"AudioEmitter::update: failed to create source!\".");
   endGroup("Media");
   addGroup("Sound");
   addField("volume", TypeF32, Offset(mDescription.mVolume, AudioEmitter), 1, nullptr,
            "Loudness, 0 (silent) to 1 (full).");
   addField("outsideAmbient", TypeBool, Offset(mOutsideAmbient, AudioEmitter), 1, nullptr,
            "Kept with the mission and sent to clients; the engine does not use it.");
   addField("ReferenceDistance", TypeF32, Offset(mDescription.mReferenceDistance, AudioEmitter), 1, nullptr,
            "Distance in world units up to which a 3D sound plays at full volume.");
   addField("maxDistance", TypeF32, Offset(mDescription.mMaxDistance, AudioEmitter), 1, nullptr,
            "Distance in world units at which a 3D sound has faded out.");
   endGroup("Sound");
   addGroup("Looping");
   addField("isLooping", TypeBool, Offset(mDescription.mIsLooping, AudioEmitter), 1, nullptr,
            "Repeat the sound, as loopCount, minLoopGap and maxLoopGap say; false plays it once.");
   addField("loopCount", TypeS32, Offset(mDescription.mLoopCount, AudioEmitter), 1, nullptr,
            "Times a looping sound is played again after the first play (0 plays it once, 2 three times); -1 "
            "repeats it for ever.");
   addField("minLoopGap", TypeS32, Offset(mDescription.mMinLoopGap, AudioEmitter), 1, nullptr,
            "Sets the pause between two plays of a looping sound: the pause, in milliseconds, is drawn "
            "between 2 x minLoopGap and minLoopGap + maxLoopGap (the smaller of the two gaps counts as the "
            "minimum).");
   addField("maxLoopGap", TypeS32, Offset(mDescription.mMaxLoopGap, AudioEmitter), 1, nullptr,
            "With minLoopGap, the pause between two plays of a looping sound: at most minLoopGap + maxLoopGap "
            "milliseconds; 0 with loopCount -1 loops without gaps.");
   endGroup("Looping");
   addGroup("Advanced");
   addField("enableVisualFeedback", TypeBool, Offset(mEnableVisualFeedback, AudioEmitter), 1, nullptr,
            "Show the reach of a 3D sound as a cloud of points in the editor.");
   addField("is3D", TypeBool, Offset(mDescription.mIs3D, AudioEmitter), 1, nullptr,
            "Place the sound at the emitter so that it fades with distance; false plays it at the listener.");
   addField(
       "coneInsideAngle", TypeS32, Offset(mDescription.mConeInsideAngle, AudioEmitter), 1, nullptr,
       "Angle in degrees (0 to 360) of the cone around coneVector in which the sound plays at full volume.");
   addField("coneOutsideAngle", TypeS32, Offset(mDescription.mConeOutsideAngle, AudioEmitter), 1, nullptr,
            "Angle in degrees (coneInsideAngle to 360) outside which the sound plays at coneOutsideVolume.");
   addField("coneOutsideVolume", TypeF32, Offset(mDescription.mConeOutsideVolume, AudioEmitter), 1, nullptr,
            "Volume factor outside the outer cone, 0 to 1.");
   addField("coneVector", TypePoint3F, Offset(mDescription.mConeVector, AudioEmitter), 1, nullptr,
            "Direction the sound's cone points to, in world space; replaced by the emitter's forward (y) "
            "axis whenever the emitter is placed or turned, so turn the emitter to aim the cone.");
   endGroup("Advanced");
}

bool AudioEmitter::onAdd()
{
   if (!Parent::onAdd()) return false;

   // The client copy plays the sound as soon as it exists; the first update carried all fields
   // through unpackUpdate, which does not call update on its own for an initial update.
   if (isGhost())
   {
      if (!update()) Con::errorf("AudioEmitter::onAdd: client failed initial update!");
      gAmbientAudioManager.addEmitter(this);
   }
   else
   {
      // The name goes to every client: only one inside the game's tree.
      mGoodFilename = nullptr;
      ResourceManager::keepSentFileName("AudioEmitter::onAdd", mFilename, mGoodFilename);
      Audio::Description& d = mDescription;
      // Server clamps: volume to 0 to 1, any negative loop count to -1, and the two gaps sorted
      // and floored at 0. For example minLoopGap 500 and maxLoopGap -100 become min 0 and max 500.
      d.mVolume = getMin(getMax(d.mVolume, 0.0f), 1.0f);
      if (d.mLoopCount < 0) d.mLoopCount = -1;
      const S32 larger = getMax(d.mMinLoopGap, d.mMaxLoopGap);
      const S32 smaller = getMin(d.mMinLoopGap, d.mMaxLoopGap);
      d.mMaxLoopGap = getMax(larger, 0);
      d.mMinLoopGap = getMax(smaller, 0);
      if (d.mIs3D)
      {
         if (d.mReferenceDistance < 0.0f) d.mReferenceDistance = 0.0f;
         // The maximum distance must lie beyond the reference distance; 20 and 20 become 20 and
         // 20.01.
         if (d.mMaxDistance <= d.mReferenceDistance) d.mMaxDistance = d.mReferenceDistance + 0.01f;
         if (d.mConeInsideAngle > 360) d.mConeInsideAngle = 360;
         if (d.mConeInsideAngle < 1) d.mConeInsideAngle = 0;
         if (d.mConeOutsideAngle > 360) d.mConeOutsideAngle = 360;
         // The outer cone never narrows below the inner one: inside 120 and outside 90 give
         // outside 120.
         if (d.mConeOutsideAngle < d.mConeInsideAngle) d.mConeOutsideAngle = d.mConeInsideAngle;
         d.mConeOutsideVolume = getMin(getMax(d.mConeOutsideVolume, 0.0f), 1.0f);
         // A zero vector has no direction: point it up.
         if (d.mConeVector.lenSquared() > 0.0f && std::isfinite(d.mConeVector.lenSquared()))
            d.mConeVector.normalize();
         else
            d.mConeVector.set(0.0f, 0.0f, 1.0f);
      }
   }

   // The object box spans minus to plus the scale on each axis; setObjectScale is empty, so this
   // box and drawUnitBox under glScalef cover the same space.
   const Point3F& s = getScale();
   mObjectBox.min.set(-s.x, -s.y, -s.z);
   mObjectBox.max = s;
   resetWorldBox();
   addToScene();
   return true;
}

void AudioEmitter::onRemove()
{
   if (isGhost())
   {
      // Only client copies hold a sound and sit in the manager's list; the server copy only
      // cancels its event and leaves the scene.
      gAmbientAudioManager.removeEmitter(this);
      stopSound();
   }
   cancelLoopEvent();
   removeFromScene();
   Parent::onRemove();
}

void AudioEmitter::stopSound()
{
   // Clearing the handle here lets update and renderObject treat the emitter as silent.
   if (mHandle != NULL_AUDIOHANDLE) alxStop(mHandle);
   mHandle = NULL_AUDIOHANDLE;
}

void AudioEmitter::cancelLoopEvent()
{
   // An id of 0 means no event is pending; processLoopEvent clears it when its event fires.
   if (mEventId) Sim::cancelEvent(mEventId);
   mEventId = 0;
}

void AudioEmitter::setWorldTransform(const MatrixF& transform)
{
   // Every placement or turn replaces the cone vector with the new forward axis, on server and
   // client alike; the server then marks the transform for sending.
   mDescription.mConeVector = yAxis(transform);
   Parent::setWorldTransform(transform);
   if (!isGhost()) setMaskBits(TransformUpdateMask);
}

U32 AudioEmitter::loopDelay(U32 lengthMs, U32 random, S32 minGap, S32 maxGap)
{
   // Negative gaps count as 0. Worked: length 1000, min 200, max 500 gives 1000 + (random % 301) +
   // 400, so 1400 to 1700 ms.
   const S64 smaller = getMax(getMin(minGap, maxGap), 0);
   const S64 larger = getMax(getMax(minGap, maxGap), 0);
   const S64 delay = S64(lengthMs) + S64(random % U64(larger - smaller + 1)) + 2 * smaller;
   // The sum is done in 64 bits so large server gaps cannot wrap, then capped to fit a signed
   // 32-bit delay.
   return U32(getMin<S64>(delay, 0x7FFFFFFF));
}

U32 AudioEmitter::cloudSteps(F32 maxDistance)
{
   // A NaN, infinite, zero or negative maximum distance draws no cloud.
   if (!std::isfinite(maxDistance) || maxDistance <= 0.0f) return 0;
   return 11; // 0 to maxDistance in tenths
}

bool AudioEmitter::update()
{
   // Only a changed loop count restarts the countdown; replays started from processLoopEvent leave
   // it as it is.
   if (mDirty & LoopCount) mLoopsLeft = mDescription.mLoopCount;

   // A new profile, description, file name or profile-description choice always rebuilds the
   // sound; looping, 3D and channel changes rebuild it only when the emitter's own fields are
   // used, and loop count or gap changes only when it also loops.
   const bool restart =
      (mDirty & (Profile | Description | Filename | UseProfileDescription)) ||
      (!mUseProfileDescription && ((mDirty & (IsLooping | Is3D | AudioType)) ||
                                   (mDescription.mIsLooping && (mDirty & LoopFields))));
   if (restart)
   {
      stopSound();
      // The ids were received by unpackUpdate; the objects are looked up only now, at the rebuild.
      if (mDirty & Profile) mProfile = findAs<AudioProfile>(mProfileId);
      if (mDirty & Description) mAudioDescription = findAs<AudioDescription>(mDescriptionId);
      updateDataBlockHolds();

      const MatrixF& transform = getTransform();
      // With the profile's own description the emitter's fields and file name are not used.
      if (mUseProfileDescription && mProfile)
         mHandle = alxCreateSourceFromProfile(mProfile, &transform);
      else
      {
         // An empty fileName falls back to the profile's file; with neither the sound is not built
         // and the dirty bits stay set.
         const char* file = mFilename && mFilename[0] ? mFilename : (mProfile ? mProfile->mFilename : nullptr);
         if (!file || !file[0])
         {
            Con::errorf("AudioEmitter::update: invalid audio filename!");
            return false;
         }
         if (mAudioDescription)
            mHandle = alxCreateSourceFromDescription(mAudioDescription, &transform, file);
         else if (mDescription.mIsLooping && (mDescription.mLoopCount != -1 || mDescription.mMaxLoopGap != 0))
         {
            // Counted or gapped loops are played one at a time from loop events.
            Audio::Description once = mDescription;
            once.mIsLooping = false;
            mHandle = alxCreateSource(&once, file, &transform);
            Resource<AudioBuffer> buffer = AudioBuffer::find(file);
            // Without a loaded buffer or with a zero length no event is posted, so the sound plays
            // once.
            const S32 length = bool(buffer) ? alxGetWaveLen(buffer->getALBuffer()) : 0;
            if (length > 0)
            {
               const U32 delay = loopDelay(U32(length), gEmitterRandom.nextInt(), mDescription.mMinLoopGap,
                                           mDescription.mMaxLoopGap);
               // A rebuild during a pending wait drops the old event so only one chain of replays
               // runs.
               cancelLoopEvent();
               mEventId = Sim::postEvent(new AudioEmitterLoopEvent, Sim::getCurrentTime() + delay, this);
            }
            // In this looping path a failed source returns true without the error below; a posted
            // event still tries again later.
            if (mHandle == NULL_AUDIOHANDLE)
            {
               mDirty = 0;
               return true;
            }
         }
         else
            mHandle = alxCreateSource(&mDescription, file, &transform);
      }

      // Reached by every building path; the dirty bits stay set on failure so the next update
      // tries the rebuild again.
      if (mHandle == NULL_AUDIOHANDLE)
      {
         Con::errorf("AudioEmitter::update: failed to create source!");
         return false;
      }
      alxPlay(mHandle);
      mDirty = 0;
      return true;
   }

   // Without a sound there is nothing to adjust; the pending dirty bits stay for the next rebuild.
   if (mHandle == NULL_AUDIOHANDLE) return true;
   if (mDirty & Transform)
   {
      const MatrixF& m = getTransform();
      const Point3F pos = m.getPosition();
      const Point3F dir = yAxis(m);
      alxSource3f(mHandle, AL_POSITION, pos.x, pos.y, pos.z);
      alxSource3f(mHandle, AL_DIRECTION, dir.x, dir.y, dir.z);
   }

   // A profile without its own description object has no record to read the fields from, so only
   // the transform is applied.
   if (mUseProfileDescription && mProfile && !mProfile->mDescriptionObject) return true;
   const Audio::Description* record = &activeDescription();

   if (mDirty & Volume) alxSourcef(mHandle, AL_GAIN_LINEAR, record->mVolume);
   // Reference and maximum distance are pushed together when either changes.
   if (mDirty & (ReferenceDistance | MaxDistance))
   {
      alxSourcef(mHandle, AL_REFERENCE_DISTANCE, record->mReferenceDistance);
      alxSourcef(mHandle, AL_MAX_DISTANCE, record->mMaxDistance);
   }
   if (mDirty & ConeInsideAngle) alxSourcei(mHandle, AL_CONE_INNER_ANGLE, record->mConeInsideAngle);
   if (mDirty & ConeOutsideAngle) alxSourcei(mHandle, AL_CONE_OUTER_ANGLE, record->mConeOutsideAngle);
   if (mDirty & ConeOutsideVolume) alxSourcef(mHandle, AL_CONE_OUTER_GAIN, record->mConeOutsideVolume);
   mDirty = 0;
   return true;
}

const Audio::Description& AudioEmitter::activeDescription() const
{
   // The profile's description wins when the emitter uses it; otherwise a description data block
   // wins over the emitter's own record. The data block is ignored while the profile's description
   // is chosen even if the profile has none.
   if (mUseProfileDescription && mProfile && mProfile->mDescriptionObject)
      return mProfile->mDescriptionObject->mDescription;
   if (!(mUseProfileDescription && mProfile) && mAudioDescription) return mAudioDescription->mDescription;
   return mDescription;
}

F32 AudioEmitter::getVolume() const
{
   return activeDescription().mVolume;
}

void AudioEmitter::processLoopEvent()
{
   // The event has fired, so its id is no longer valid for cancelLoopEvent.
   mEventId = 0;
   // Countdown reached 0: the chain ends. Worked for loopCount 2: the first play posts an event,
   // the events take mLoopsLeft 2 to 1 and 1 to 0 with a replay each, and the third event stops,
   // so three plays in all; -1 never counts down.
   if (mLoopsLeft == 0) return;
   if (mLoopsLeft > 0) mLoopsLeft--;
   // If the fields changed since the event was posted and no longer call for event-driven loops,
   // the chain stops here.
   if (mUseProfileDescription && mProfile) return;
   if (!mDescription.mIsLooping) return;
   if (mDescription.mLoopCount <= 0 && mDescription.mMaxLoopGap == 0) return;

   // The sound has not ended yet, so poll again in 50 ms.
   if (mHandle != NULL_AUDIOHANDLE && alxIsPlaying(mHandle))
   {
      mEventId = Sim::postEvent(new AudioEmitterLoopEvent, Sim::getCurrentTime() + 50, this);
      return;
   }
   // Marking these bits forces update down its rebuild path, which plays once more and posts the
   // next event.
   mDirty |= Profile | Description | Filename;
   update();
}

void AudioEmitterLoopEvent::process(SimObject* object)
{
   // The event is only posted with an AudioEmitter as target, in update and processLoopEvent.
   static_cast<AudioEmitter*>(object)->processLoopEvent();
}

void AudioEmitter::inspectPreApply()
{
   // Only the server records inspector changes; clients learn them through packUpdate.
   if (isGhost()) return;
   Parent::inspectPreApply();
   mPreApply.position = getTransform().getPosition();
   mPreApply.profile = mProfile;
   mPreApply.description = mAudioDescription;
   mPreApply.filename = mFilename;
   mPreApply.useProfileDescription = mUseProfileDescription;
   // The whole record is copied so inspectPostApply can compare each field on its own.
   mPreApply.record = mDescription;
   mPreApply.outsideAmbient = mOutsideAmbient;
}

void AudioEmitter::inspectPostApply()
{
   if (isGhost()) return;
   Parent::inspectPostApply();
   const Audio::Description& a = mPreApply.record;
   const Audio::Description& b = mDescription;
   U32 dirty = 0;
   // Only the position is compared, so a rotation alone sets no Transform bit here;
   // setWorldTransform marks the transform for sending itself.
   if (mPreApply.position != getTransform().getPosition()) dirty |= Transform;
   if (mPreApply.profile != mProfile) dirty |= Profile;
   if (mPreApply.description != mAudioDescription) dirty |= Description;
   if (mPreApply.filename != mFilename) dirty |= Filename;
   if (mPreApply.useProfileDescription != mUseProfileDescription) dirty |= UseProfileDescription;
   if (a.mVolume != b.mVolume) dirty |= Volume;
   if (a.mIsLooping != b.mIsLooping) dirty |= IsLooping;
   if (a.mIs3D != b.mIs3D) dirty |= Is3D;
   if (a.mReferenceDistance != b.mReferenceDistance) dirty |= ReferenceDistance;
   if (a.mMaxDistance != b.mMaxDistance) dirty |= MaxDistance;
   if (a.mConeInsideAngle != b.mConeInsideAngle) dirty |= ConeInsideAngle;
   if (a.mConeOutsideAngle != b.mConeOutsideAngle) dirty |= ConeOutsideAngle;
   if (a.mConeOutsideVolume != b.mConeOutsideVolume) dirty |= ConeOutsideVolume;
   if (a.mConeVector != b.mConeVector) dirty |= ConeVector;
   if (a.mLoopCount != b.mLoopCount) dirty |= LoopCount;
   if (a.mMinLoopGap != b.mMinLoopGap) dirty |= MinLoopGap;
   if (a.mMaxLoopGap != b.mMaxLoopGap) dirty |= MaxLoopGap;
   if (a.mType != b.mType) dirty |= AudioType;
   if (mPreApply.outsideAmbient != mOutsideAmbient) dirty |= OutsideAmbient;
   // The mask replaces any earlier one and is what packUpdate sends under DirtyUpdateMask.
   mDirty = dirty;
   if (mDirty) setMaskBits(DirtyUpdateMask);
}

void AudioEmitter::onStaticModified(const char* slotName)
{
   Parent::onStaticModified(slotName);
   // Reacts only to fileName, matched case-insensitively, on a server copy already added; other
   // fields and the loading phase pass through.
   if (!slotName || dStricmp(slotName, "fileName") || !isProperlyAdded() || isGhost()) return;
   ResourceManager::keepSentFileName("AudioEmitter::fileName", mFilename, mGoodFilename);
}

U32 AudioEmitter::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   Audio::Description& d = mDescription;
   const Audio::Description& def = smDefaultDescription;

   // The server's dirty flags belong to the pending inspector change; an
   // update without it sends no field.
   U32 dirty = (mask & DirtyUpdateMask) ? mDirty : 0;
   // Every flag written here must match a read in unpackUpdate in the same order, or the client
   // reads the rest of the stream wrongly.
   const bool initial = stream->writeFlag(mask & InitialUpdateMask);
   if (initial)
   {
      mask |= TransformUpdateMask;
      // A new client gets all fields except those that are absent or already match the client's
      // start values; outsideAmbient is skipped when true, its start value.
      dirty = AllDirty;
      if (!mProfile) dirty &= ~Profile;
      if (!mAudioDescription) dirty &= ~Description;
      if (!mFilename || !mFilename[0]) dirty &= ~Filename;
      if (!mUseProfileDescription) dirty &= ~UseProfileDescription;
      if (mOutsideAmbient) dirty &= ~OutsideAmbient;
   }

   if (stream->writeFlag(mask & TransformUpdateMask)) stream->writeTransform(getTransform());

   if (stream->writeFlag(dirty & Profile)) writeId(stream, mProfile);
   if (stream->writeFlag(dirty & Description)) writeId(stream, mAudioDescription);
   if (stream->writeFlag(dirty & Filename)) stream->writeString(mFilename ? mFilename : "");
   if (stream->writeFlag(dirty & UseProfileDescription))
   {
      // Using the profile's description without a profile is turned off before sending; choosing
      // it drops the own fields, leaving it sends them all.
      if (mUseProfileDescription && !mProfile) mUseProfileDescription = false;
      if (mUseProfileDescription)
         dirty &= ~DescriptionFields;
      else
         dirty |= DescriptionFields;
      stream->writeFlag(mUseProfileDescription);
   }
   // With a description data block in use the own fields are not sent, apart from the volume.
   if (mAudioDescription && !mUseProfileDescription) dirty &= ~DescriptionFields;

   if (initial && !mUseProfileDescription)
   {
      if (d.mVolume == def.mVolume) dirty &= ~Volume;
      // On the first update a non-default looping flag is sent alone and the loop fields are
      // dropped; with the default flag the flag is dropped and only loop fields that differ from
      // the defaults are sent. The 3D block below works the same way.
      if (d.mIsLooping != def.mIsLooping)
         dirty &= ~LoopFields;
      else
      {
         dirty &= ~IsLooping;
         if (d.mLoopCount == def.mLoopCount) dirty &= ~LoopCount;
         if (d.mMinLoopGap == def.mMinLoopGap) dirty &= ~MinLoopGap;
         if (d.mMaxLoopGap == def.mMaxLoopGap) dirty &= ~MaxLoopGap;
      }
      if (d.mIs3D != def.mIs3D)
         dirty &= ~Fields3D;
      else
      {
         dirty &= ~Is3D;
         if (d.mReferenceDistance == def.mReferenceDistance) dirty &= ~ReferenceDistance;
         if (d.mMaxDistance == def.mMaxDistance) dirty &= ~MaxDistance;
         if (d.mConeInsideAngle == def.mConeInsideAngle) dirty &= ~ConeInsideAngle;
         if (d.mConeOutsideAngle == def.mConeOutsideAngle) dirty &= ~ConeOutsideAngle;
         if (d.mConeOutsideVolume == def.mConeOutsideVolume) dirty &= ~ConeOutsideVolume;
         if (d.mConeVector == def.mConeVector) dirty &= ~ConeVector;
      }
      if (d.mType == def.mType) dirty &= ~AudioType;
   }

   if (stream->writeFlag(dirty & Volume)) stream->write(d.mVolume);
   if (stream->writeFlag(dirty & IsLooping))
   {
      // When looping is sent as on, all loop fields follow so the client has them; when off, none
      // are sent.
      if (d.mIsLooping)
         dirty |= LoopFields;
      else
         dirty &= ~LoopFields;
      stream->writeFlag(d.mIsLooping);
   }
   if (stream->writeFlag(dirty & Is3D))
   {
      if (d.mIs3D)
         dirty |= Fields3D;
      else
         dirty &= ~Fields3D;
      stream->writeFlag(d.mIs3D);
   }
   if (stream->writeFlag(dirty & ReferenceDistance)) stream->write(d.mReferenceDistance);
   if (stream->writeFlag(dirty & MaxDistance)) stream->write(d.mMaxDistance);
   if (stream->writeFlag(dirty & ConeInsideAngle)) stream->write(d.mConeInsideAngle);
   if (stream->writeFlag(dirty & ConeOutsideAngle)) stream->write(d.mConeOutsideAngle);
   if (stream->writeFlag(dirty & ConeOutsideVolume)) stream->write(d.mConeOutsideVolume);
   if (stream->writeFlag(dirty & ConeVector))
   {
      stream->write(d.mConeVector.x);
      stream->write(d.mConeVector.y);
      stream->write(d.mConeVector.z);
   }
   if (stream->writeFlag(dirty & LoopCount)) stream->write(d.mLoopCount);
   if (stream->writeFlag(dirty & MinLoopGap)) stream->write(d.mMinLoopGap);
   if (stream->writeFlag(dirty & MaxLoopGap)) stream->write(d.mMaxLoopGap);
   if (stream->writeFlag(dirty & AudioType)) stream->write(d.mType);
   if (stream->writeFlag(dirty & OutsideAmbient)) stream->writeFlag(mOutsideAmbient);
   // The feedback flag is always written as a byte, with no flag before it.
   stream->write(U8(mEnableVisualFeedback ? 1 : 0));
   return retMask;
}

void AudioEmitter::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   Audio::Description& d = mDescription;
   const bool initial = stream->readFlag();
   if (stream->readFlag())
   {
      MatrixF transform;
      stream->readTransform(&transform);
      // Going through setWorldTransform also resets the cone vector from the forward axis; a cone
      // vector read later in this update replaces it.
      setWorldTransform(transform);
      mDirty |= Transform;
   }
   if (stream->readFlag())
   {
      mProfileId = readId(stream);
      mDirty |= Profile;
   }
   if (stream->readFlag())
   {
      mDescriptionId = readId(stream);
      mDirty |= Description;
   }
   if (stream->readFlag())
   {
      // A name that is not empty replaces the profile's file at the next rebuild.
      mFilename = stream->readInternedString(true);
      mDirty |= Filename;
   }
   if (stream->readFlag())
   {
      mUseProfileDescription = stream->readFlag();
      mDirty |= UseProfileDescription;
   }
   if (stream->readFlag())
   {
      stream->read(&d.mVolume);
      mDirty |= Volume;
   }
   if (stream->readFlag())
   {
      d.mIsLooping = stream->readFlag();
      mDirty |= IsLooping;
   }
   if (stream->readFlag())
   {
      d.mIs3D = stream->readFlag();
      mDirty |= Is3D;
   }
   if (stream->readFlag())
   {
      stream->read(&d.mReferenceDistance);
      mDirty |= ReferenceDistance;
   }
   if (stream->readFlag())
   {
      stream->read(&d.mMaxDistance);
      mDirty |= MaxDistance;
   }
   if (stream->readFlag())
   {
      stream->read(&d.mConeInsideAngle);
      mDirty |= ConeInsideAngle;
   }
   if (stream->readFlag())
   {
      stream->read(&d.mConeOutsideAngle);
      mDirty |= ConeOutsideAngle;
   }
   if (stream->readFlag())
   {
      stream->read(&d.mConeOutsideVolume);
      mDirty |= ConeOutsideVolume;
   }
   if (stream->readFlag())
   {
      stream->read(&d.mConeVector.x);
      stream->read(&d.mConeVector.y);
      stream->read(&d.mConeVector.z);
      mDirty |= ConeVector;
   }
   if (stream->readFlag())
   {
      stream->read(&d.mLoopCount);
      mDirty |= LoopCount;
   }
   if (stream->readFlag())
   {
      stream->read(&d.mMinLoopGap);
      // The client floors the received gaps at 0 and puts an out-of-range channel back to 0,
      // whatever the server sent.
      if (d.mMinLoopGap < 0) d.mMinLoopGap = 0;
      mDirty |= MinLoopGap;
   }
   if (stream->readFlag())
   {
      stream->read(&d.mMaxLoopGap);
      if (d.mMaxLoopGap < 0) d.mMaxLoopGap = 0;
      mDirty |= MaxLoopGap;
   }
   if (stream->readFlag())
   {
      stream->read(&d.mType);
      if (d.mType < 0 || d.mType > 31) d.mType = 0;
      mDirty |= AudioType;
   }
   if (stream->readFlag())
   {
      mOutsideAmbient = stream->readFlag();
      mDirty |= OutsideAmbient;
   }
   U8 feedback = 0;
   stream->read(&feedback);
   mEnableVisualFeedback = feedback != 0;

   // The initial update is applied by onAdd, which runs after it; later updates go straight to the
   // sound.
   if (!initial && isProperlyAdded()) update();
}

bool AudioEmitter::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // Emitters are only drawn while the mission editor is on.
   if (!gMissionEditing) return false;
   // One render image per scene state and key, however many zones reach this object.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (state->isObjectRendered(this))
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      state->insertRenderImage(image);
   }
   return false;
}

namespace
{
void drawUnitBox()
{
   // The eight corners of a cube from -1 to 1, and its six faces as corner indices.
   static const F32 c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                               {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
   static const U8 quads[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
   glBegin(GL_QUADS);
   for (const auto& q : quads)
      for (U8 i : q)
         glVertex3f(c[i][0], c[i][1], c[i][2]);
   glEnd();
}
} // namespace

void AudioEmitter::renderObject(SceneState* state, SceneRenderImage*)
{
   if (!gMissionEditing) return;
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   MatrixF transform = getRenderTransform();
   dglMultMatrix(transform);
   const Point3F& s = getScale();
   glScalef(s.x, s.y, s.z);
   // Culling is off so the box shows from inside as well; it is turned back on at the end.
   glDisable(GL_CULL_FACE);
   glDisable(GL_TEXTURE_2D);

   const Audio::Description& d = mDescription;
   // Green while the sound plays and the camera is within the maximum distance, black otherwise;
   // the check uses the emitter's own record even when another description is active.
   const bool audible = mHandle != NULL_AUDIOHANDLE && alxIsPlaying(mHandle) &&
                        (state->getCameraPosition() - getTransform().getPosition()).len() < d.mMaxDistance;
   if (audible)
      glColor4f(0.2f, 1.0f, 0.2f, 1.0f);
   else
      glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
   drawUnitBox();

   const U32 steps = cloudSteps(d.mMaxDistance);
   // The cloud shows for 3D sounds with visual feedback on or while the emitter is selected in the
   // editor.
   if (d.mIs3D && (mEnableVisualFeedback || EditorSelection::isSelected(this)) && steps)
   {
      GLfloat oldSize = 1.0f, oldWidth = 1.0f, oldColour[4];
      glGetFloatv(GL_POINT_SIZE, &oldSize);
      glGetFloatv(GL_LINE_WIDTH, &oldWidth);
      glGetFloatv(GL_CURRENT_COLOR, oldColour);
      // The cloud turns one degree about the forward axis per drawn frame, wrapping back to 0 at
      // 360.
      mAnimRotAngle += 1.0f;
      if (mAnimRotAngle >= 360.0f) mAnimRotAngle = 0.0f;
      glRotatef(mAnimRotAngle, 0.0f, 1.0f, 0.0f);

      // Spokes every 30 degrees about y, tilted from y by each angle.
      auto cone = [&](F32 fromDeg, F32 toDeg, F32 stepDeg, F32 size, F32 r, F32 g, F32 b, bool fade) {
         glPointSize(size);
         glBegin(GL_POINTS);
         // Tilt is measured from the local forward axis and counts down from fromDeg while it
         // stays at or above toDeg; an inner angle of 90 gives tilts 45, 35, 25, 15 and 5, and a
         // start below the end draws nothing.
         for (F32 tilt = fromDeg; tilt >= toDeg; tilt -= stepDeg)
         {
            const F32 t = mDegToRad(tilt);
            for (S32 around = 0; around < 360; around += 30)
            {
               const F32 a = mDegToRad(F32(around));
               const Point3F dir(std::sin(t) * std::cos(a), std::cos(t), std::sin(t) * std::sin(a));
               for (U32 i = 0; i < steps; i++)
               {
                  // Points sit at tenths of the maximum distance, from the emitter itself
                  // outwards.
                  const F32 dist = d.mMaxDistance * 0.1f * F32(i);
                  F32 k = 1.0f;
                  // Past the reference distance a faded ring darkens by reference over distance:
                  // reference 10 and a point at 50 give 0.2 of the colour.
                  if (fade && dist > d.mReferenceDistance && dist > 0.0f) k = d.mReferenceDistance / dist;
                  glColor4f(r * k, g * k, b * k, 1.0f);
                  glVertex3f(dir.x * dist, dir.y * dist, dir.z * dist);
               }
            }
         }
         glEnd();
      };
      // Red inner cone with distance fade, then a magenta band up to the outer angle and blue
      // points from there to straight back; the last two are skipped when nothing is heard outside
      // the cone.
      cone(F32(d.mConeInsideAngle) * 0.5f, 0.0f, 10.0f, 6.0f, 1.0f, 0.0f, 0.0f, true);
      if (d.mConeOutsideVolume != 0.0f)
      {
         cone(F32(d.mConeOutsideAngle) * 0.5f, F32(d.mConeInsideAngle) * 0.5f, 20.0f, 5.0f, 1.0f, 0.0f, 1.0f, false);
         cone(180.0f, F32(d.mConeOutsideAngle) * 0.5f, 20.0f, 4.0f, 0.0f, 0.0f, 1.0f, false);
      }
      // The point size, line width and colour read before drawing are put back.
      glPointSize(oldSize);
      glLineWidth(oldWidth);
      glColor4fv(oldColour);
   }
   glEnable(GL_CULL_FACE);
   glPopMatrix();
}
