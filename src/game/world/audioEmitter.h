#ifndef GAME_WORLD_AUDIOEMITTER_H
#define GAME_WORLD_AUDIOEMITTER_H

// A placed sound source: the server holds the fields and ghosts them to every
// client; each client copy creates and plays the sound, loops it a set number
// of times with random gaps, and registers with the ambient audio manager.

#include "audio/audio.h"
#include "console/simEvents.h"
#include "core/stringTable.h"
#include "sceneGraph/sceneObject.h"

class AudioDescription;
class AudioProfile;

class AudioEmitter : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum NetMaskBits
   {
      InitialUpdateMask = BIT(0),
      TransformUpdateMask = BIT(1),
      DirtyUpdateMask = BIT(2),
   };

   // Field dirty bits: which fields an update carries and the client applies.
   enum Dirty
   {
      Profile = 0x1,
      Description = 0x2,
      Filename = 0x4,
      UseProfileDescription = 0x8,
      Volume = 0x10,
      IsLooping = 0x20,
      Is3D = 0x40,
      ReferenceDistance = 0x80,
      MaxDistance = 0x100,
      ConeInsideAngle = 0x200,
      ConeOutsideAngle = 0x400,
      ConeOutsideVolume = 0x800,
      ConeVector = 0x1000,
      LoopCount = 0x2000,
      MinLoopGap = 0x4000,
      MaxLoopGap = 0x8000,
      Transform = 0x10000,
      AudioType = 0x20000,
      OutsideAmbient = 0x40000,
      AllDirty = 0x7FFFF,
      // The embedded description's fields after the volume.
      DescriptionFields = 0xFFF0 | AudioType,
      LoopFields = LoopCount | MinLoopGap | MaxLoopGap,
      Fields3D = ReferenceDistance | MaxDistance | ConeInsideAngle | ConeOutsideAngle | ConeOutsideVolume |
                 ConeVector,
   };

   static const U32 MarkerObjectType = 0x40;

   AudioEmitter();
   ~AudioEmitter() override;
   DeclareConsoleClass(AudioEmitter);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void inspectPreApply() override;
   void inspectPostApply() override;
   void onStaticModified(const char* slotName) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void setWorldTransform(const MatrixF& transform) override;
   void setObjectScale(const Point3F&) override {}
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;

   // Client: applies the dirty fields to the sound; false when no sound
   // could be made.
   bool update();
   // The loop event's step: plays again or waits for the sound to end.
   void processLoopEvent();

   AudioHandle getHandle() const { return mHandle; }
   bool isOutsideAmbient() const { return mOutsideAmbient; }
   // The volume the sound plays at: that of the description in use.
   F32 getVolume() const;
   const Audio::Description& getDescription() const { return mDescription; }
   S32 getLoopsLeft() const { return mLoopsLeft; }
   U32 getLoopEventId() const { return mEventId; }
   F32 getMaxDistance() const { return mDescription.mMaxDistance; }

   // Milliseconds until the next play: length + random part + 2 x smaller
   // gap, in 64 bits and capped at S32 max because gaps come from the server.
   static U32 loopDelay(U32 lengthMs, U32 random, S32 minGap, S32 maxGap);
   // Steps of the editor's point cloud along a spoke; 0 when no cloud is drawn.
   static U32 cloudSteps(F32 maxDistance);

   // The record holding every field's default.
   static const Audio::Description smDefaultDescription;

private:
   // The profile's description, the description data block or the own record.
   const Audio::Description& activeDescription() const;
   void cancelLoopEvent();
   void stopSound();

   AudioHandle mHandle = NULL_AUDIOHANDLE;
   AudioProfile* mProfile = nullptr;
   AudioDescription* mAudioDescription = nullptr;
   SimObjectId mProfileId = 0; // received ids (clients)
   SimObjectId mDescriptionId = 0;
   InternedString mFilename = nullptr;
   // The last fileName sent to clients; an unsafe one is put back to it.
   InternedString mGoodFilename = nullptr;
   bool mUseProfileDescription = false;
   Audio::Description mDescription;
   bool mOutsideAmbient = true;
   bool mEnableVisualFeedback = true;
   S32 mLoopsLeft = -1; // -1 = unlimited
   U32 mEventId = 0;
   F32 mAnimRotAngle = 0.0f; // degrees
   U32 mDirty = 0;

   // What inspectPreApply saw.
   struct PreApply
   {
      Point3F position;
      AudioProfile* profile = nullptr;
      AudioDescription* description = nullptr;
      InternedString filename = nullptr;
      bool useProfileDescription = false;
      Audio::Description record;
      bool outsideAmbient = true;
   } mPreApply;
};

class AudioEmitterLoopEvent : public SimEvent
{
public:
   void process(SimObject* object) override;
};

#endif
