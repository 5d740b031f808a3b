/*
 * Defines the PlayerData datablock: its script fields, the checks and derived values computed in
 * preload, a table of action animations measured from the shape, and its network form. packData
 * and unpackData write and read the same values in the same order, so any change must be made to
 * both. References to other datablocks travel as ids: unpackData clears each pointer and keeps the
 * received id, and preload turns pending ids into objects through resolve. preload also calls
 * buildActionTable, which fills the fixed action slots first and appends the shape's other
 * sequences after them.
 */
#include "game/player.h"

#include <cmath>
#include <cstdio>

#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "game/fx/particle.h"
#include "game/fx/splash.h"
#include "math/mMath.h"
#include "math/mathTypes.h"
#include "platform/platformString.h"
#include "sceneGraph/decalManager.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

// Registered as a game datablock class, so its data is sent with packData and rebuilt with
// unpackData.
ImplementNetworkClass(PlayerData, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeDataBlock,
                      0);

namespace
{
// Bits of a datablock id on the wire (ids 3 to 1026).
const S32 DataBlockIdBits = 10;
// Ids below this are sent as a clear flag and read back as 0, so they cannot be told apart from no
// reference.
const S32 FirstDataBlockId = 3;

// One fixed action: the sequence name looked up in the shape and the direction used when that
// sequence has no ground motion.
struct ActionTableEntry
{
   const char* name;
   Point3F direction;
};

// Entry i always lands at actionList index i, whether or not the shape has that sequence.
const ActionTableEntry kActionTable[PlayerData::NumTableActionAnims] = {
    {"root", Point3F(0, 0, 0)},  {"run", Point3F(0, 1, 0)},       {"back", Point3F(0, -1, 0)},
    {"side", Point3F(-1, 0, 0)}, {"fall", Point3F(0, 0, 0)},      {"jump", Point3F(0, 0, 0)},
    {"standjump", Point3F(0, 0, 0)}, {"land", Point3F(0, 0, 0)},
};

// Looked up in preload; each index becomes spineNode[i], or -1 when the shape lacks the node.
const char* const kSpineNodeNames[PlayerData::NumSpineNodes] = {
    "Bip01 Pelvis", "Bip01 Spine", "Bip01 Spine1", "Bip01 Spine2", "Bip01 Neck", "Bip01 Head"};
// recoilSequence[i] becomes -1 when the shape lacks the named sequence.
const char* const kRecoilNames[PlayerData::NumRecoilSequences] = {"light_recoil", "medium_recoil",
                                                                   "heavy_recoil"};

void writeDataBlockId(BitStream* stream, S32 id)
{
   // A set flag is followed by the id minus 3 in 10 bits: id 40 writes 37, and readDataBlockId
   // adds 3 back to give 40.
   if (stream->writeFlag(id >= FirstDataBlockId)) stream->writeInt(id - FirstDataBlockId, DataBlockIdBits);
}

S32 readDataBlockId(BitStream* stream)
{
   // A clear flag reads as 0, the value resolve treats as no reference.
   return stream->readFlag() ? stream->readInt(DataBlockIdBits) + FirstDataBlockId : 0;
}

// The sent id of a reference: its object's, or the id still waiting to be resolved.
template <class T> S32 refId(const T* object, S32 pending)
{
   // A resolved pointer wins; otherwise the stored id is sent, so a reference still pending is
   // passed on unchanged.
   return object ? S32(object->getId()) : pending;
}

// Resolves a received id into out; false (out null) when nothing of type T has it.
template <class T> bool resolve(S32& id, T*& out)
{
   // Nothing to do when the pointer is set or no id is pending; both count as success.
   if (out || id == 0) return true;
   out = dynamic_cast<T*>(Sim::findObject(SimObjectId(id)));
   const bool found = out != nullptr;
   // The id is cleared whatever the lookup found, so a failed id is not retried and its value is
   // gone after this call.
   id = 0;
   return found;
}

S32 sequenceByName(const TSShape* shape, const char* name)
{
   // A name unknown to the shape gives -1 without searching sequences.
   const S32 nameIndex = shape->findName(name);
   return nameIndex < 0 ? -1 : shape->findSequence(nameIndex);
}

S32 nodeByName(const TSShape* shape, const char* name)
{
   const S32 nameIndex = shape->findName(name);
   return nameIndex < 0 ? -1 : shape->findNode(nameIndex);
}

// Clamps a tick delay into 0..MaxDelay with the block's message.
void clampDelay(S32& delay, const char* what)
{
   // In-range values pass silently; others are pulled to the nearer bound and reported, so -5
   // becomes 0.
   if (delay >= 0 && delay <= PlayerData::MaxDelay) return;
   delay = delay < 0 ? 0 : S32(PlayerData::MaxDelay);
   Con::errorf("PlayerData:: %s delay exceeds range (0-%d)", what, S32(PlayerData::MaxDelay));
}
} // namespace

PlayerData::PlayerData()
    : renderFirstPerson(true), pickupRadius(0), minLookAngle(-1.4f), maxLookAngle(1.4f), maxFreelookAngle(3.0f),
      maxTimeScale(1.5f), maxStepHeight(1.0f), runForce(360), runEnergyDrain(0), minRunEnergy(0),
      maxForwardSpeed(10), maxBackwardSpeed(10), maxSideSpeed(10), maxUnderwaterForwardSpeed(10),
      maxUnderwaterBackwardSpeed(10), maxUnderwaterSideSpeed(10), runSurfaceAngle(80), minImpactSpeed(25),
      recoverDelay(30), recoverRunForceScale(1.0f), jumpForce(75), jumpEnergyDrain(0), minJumpEnergy(0),
      minJumpSpeed(500), maxJumpSpeed(1000), jumpSurfaceAngle(78), jumpDelay(30), jetPackForce(375),
      jetPackEnergyDrain(0), powerupJetDrainModifier(1.0f), powerupRunModifier(1.0f), powerupJumpModifier(1.0f),
      powerupForceRadius(5.0f), powerupForcePower(10.0f), powerupCooldownDrainTime(10000), jetPackMinEnergy(0),
      jetPackMinSpeed(500), jetPackMaxSpeed(2000), jetPackSurfaceAngle(78), boxSize(1, 1, 2.3f),
      boxHeadPercentage(0.85f), boxTorsoPercentage(0.55f), boxHeadLeftPercentage(0), boxHeadRightPercentage(1),
      boxHeadBackPercentage(0), boxHeadFrontPercentage(1), horizMaxSpeed(80), horizResistSpeed(38),
      horizResistFactor(1.0f), upMaxSpeed(80), upResistSpeed(38), upResistFactor(1.0f), decalData(nullptr),
      decalOffset(0), footPuffEmitter(nullptr), footPuffNumParts(15), footPuffRadius(0.25f), dustEmitter(nullptr),
      medSplashSoundVel(2.0f), hardSplashSoundVel(3.0f), exitSplashSoundVel(2.0f), splash(nullptr),
      splashVelocity(1.0f), splashAngle(45), splashFreqMod(300), splashVelEpsilon(0.25f), bubbleEmitTime(0.4f),
      footSplashHeight(0.1f), groundImpactMinSpeed(10), groundImpactShakeFreq(10, 10, 10),
      groundImpactShakeAmp(20, 20, 20), groundImpactShakeDuration(1.0f), groundImpactShakeFalloff(10),
      runSurfaceCos(0), jumpSurfaceCos(0), lookAction(0), actionCount(0), footPuffEmitterId(0), dustEmitterId(0),
      decalDataId(0), splashId(0)
{
   mass = 9;
   maxEnergy = 60;
   genericShadowLevel = 0.4f;
   noShadowLevel = 0.01f;
   // Zero ids mean nothing pending, so resolve leaves these null pointers alone.
   for (S32 i = 0; i < NumJetEmitters; i++)
   {
      jetPackEmitter[i] = nullptr;
      jetPackEmitterId[i] = 0;
   }
   for (S32 i = 0; i < NumSplashEmitters; i++)
   {
      splashEmitterList[i] = nullptr;
      splashEmitterId[i] = 0;
   }
   for (S32 i = 0; i < MaxSounds; i++)
   {
      sound[i] = nullptr;
      soundId[i] = 0;
   }
   // -1 marks a node or sequence not found; preload overwrites these.
   for (S32& node : spineNode)
      node = -1;
   for (S32& seq : recoilSequence)
      seq = -1;
}

void PlayerData::initPersistFields()
{
   // Parent fields are registered first, then this block's; each script name maps to a member
   // offset.
   Parent::initPersistFields();
   typedef PlayerData C;
   addField("renderFirstPerson", TypeBool, Offset(renderFirstPerson, C));
   addField("pickupRadius", TypeF32, Offset(pickupRadius, C));
   addField("minLookAngle", TypeF32, Offset(minLookAngle, C));
   addField("maxLookAngle", TypeF32, Offset(maxLookAngle, C));
   addField("maxFreelookAngle", TypeF32, Offset(maxFreelookAngle, C));
   addField("maxTimeScale", TypeF32, Offset(maxTimeScale, C));
   addField("maxStepHeight", TypeF32, Offset(maxStepHeight, C));
   addField("runForce", TypeF32, Offset(runForce, C));
   addField("runEnergyDrain", TypeF32, Offset(runEnergyDrain, C));
   addField("minRunEnergy", TypeF32, Offset(minRunEnergy, C));
   addField("maxForwardSpeed", TypeF32, Offset(maxForwardSpeed, C));
   addField("maxBackwardSpeed", TypeF32, Offset(maxBackwardSpeed, C));
   addField("maxSideSpeed", TypeF32, Offset(maxSideSpeed, C));
   addField("maxUnderwaterForwardSpeed", TypeF32, Offset(maxUnderwaterForwardSpeed, C));
   addField("maxUnderwaterBackwardSpeed", TypeF32, Offset(maxUnderwaterBackwardSpeed, C));
   addField("maxUnderwaterSideSpeed", TypeF32, Offset(maxUnderwaterSideSpeed, C));
   addField("runSurfaceAngle", TypeF32, Offset(runSurfaceAngle, C));
   addField("minImpactSpeed", TypeF32, Offset(minImpactSpeed, C));
   addField("recoverDelay", TypeS32, Offset(recoverDelay, C));
   addField("recoverRunForceScale", TypeF32, Offset(recoverRunForceScale, C));
   addField("jumpForce", TypeF32, Offset(jumpForce, C));
   addField("jumpEnergyDrain", TypeF32, Offset(jumpEnergyDrain, C));
   addField("minJumpEnergy", TypeF32, Offset(minJumpEnergy, C));
   addField("minJumpSpeed", TypeF32, Offset(minJumpSpeed, C));
   addField("maxJumpSpeed", TypeF32, Offset(maxJumpSpeed, C));
   addField("jumpSurfaceAngle", TypeF32, Offset(jumpSurfaceAngle, C));
   addField("jumpDelay", TypeS32, Offset(jumpDelay, C));
   addField("jetPackForce", TypeF32, Offset(jetPackForce, C));
   addField("jetPackEnergyDrain", TypeF32, Offset(jetPackEnergyDrain, C));
   addField("powerupJetDrainModifier", TypeF32, Offset(powerupJetDrainModifier, C));
   addField("powerupRunModifier", TypeF32, Offset(powerupRunModifier, C));
   addField("powerupJumpModifier", TypeF32, Offset(powerupJumpModifier, C));
   addField("powerupForceRadius", TypeF32, Offset(powerupForceRadius, C));
   addField("powerupForcePower", TypeF32, Offset(powerupForcePower, C));
   addField("powerupCooldownDrainTime", TypeS32, Offset(powerupCooldownDrainTime, C));
   addField("jetPackMinEnergy", TypeF32, Offset(jetPackMinEnergy, C));
   addField("jetPackMinSpeed", TypeF32, Offset(jetPackMinSpeed, C));
   addField("jetPackMaxSpeed", TypeF32, Offset(jetPackMaxSpeed, C));
   addField("jetPackSurfaceAngle", TypeF32, Offset(jetPackSurfaceAngle, C));
   // Array field with one entry per jet emitter, NumJetEmitters in all.
   addField("jetPackEmitter", TypeParticleEmitterDataPtr, Offset(jetPackEmitter, C), NumJetEmitters);
   // The script name boundingBox sets boxSize.
   addField("boundingBox", TypePoint3F, Offset(boxSize, C));
   addField("boxHeadPercentage", TypeF32, Offset(boxHeadPercentage, C));
   addField("boxTorsoPercentage", TypeF32, Offset(boxTorsoPercentage, C));
   addField("boxHeadLeftPercentage", TypeS32, Offset(boxHeadLeftPercentage, C));
   addField("boxHeadRightPercentage", TypeS32, Offset(boxHeadRightPercentage, C));
   addField("boxHeadBackPercentage", TypeS32, Offset(boxHeadBackPercentage, C));
   addField("boxHeadFrontPercentage", TypeS32, Offset(boxHeadFrontPercentage, C));
   addField("horizMaxSpeed", TypeF32, Offset(horizMaxSpeed, C));
   addField("horizResistSpeed", TypeF32, Offset(horizResistSpeed, C));
   addField("horizResistFactor", TypeF32, Offset(horizResistFactor, C));
   addField("upMaxSpeed", TypeF32, Offset(upMaxSpeed, C));
   addField("upResistSpeed", TypeF32, Offset(upResistSpeed, C));
   addField("upResistFactor", TypeF32, Offset(upResistFactor, C));
   addField("decalData", TypeDecalDataPtr, Offset(decalData, C));
   addField("decalOffset", TypeF32, Offset(decalOffset, C));
   addField("footPuffEmitter", TypeParticleEmitterDataPtr, Offset(footPuffEmitter, C));
   addField("footPuffNumParts", TypeS32, Offset(footPuffNumParts, C));
   addField("footPuffRadius", TypeF32, Offset(footPuffRadius, C));
   addField("dustEmitter", TypeParticleEmitterDataPtr, Offset(dustEmitter, C));
   // Each sound field fills one slot of sound[], chosen by the named index.
   addField("FootSoftSound", TypeAudioProfilePtr, Offset(sound[FootSoft], C));
   addField("FootHardSound", TypeAudioProfilePtr, Offset(sound[FootHard], C));
   addField("FootMetalSound", TypeAudioProfilePtr, Offset(sound[FootMetal], C));
   addField("FootSnowSound", TypeAudioProfilePtr, Offset(sound[FootSnow], C));
   addField("FootShallowSound", TypeAudioProfilePtr, Offset(sound[FootShallowSplash], C));
   addField("FootWadingSound", TypeAudioProfilePtr, Offset(sound[FootWading], C));
   addField("FootUnderwaterSound", TypeAudioProfilePtr, Offset(sound[FootUnderWater], C));
   addField("FootBubblesSound", TypeAudioProfilePtr, Offset(sound[FootBubbles], C));
   addField("movingBubblesSound", TypeAudioProfilePtr, Offset(sound[MoveBubbles], C));
   addField("waterBreathSound", TypeAudioProfilePtr, Offset(sound[WaterBreath], C));
   addField("impactSoftSound", TypeAudioProfilePtr, Offset(sound[ImpactSoft], C));
   addField("impactHardSound", TypeAudioProfilePtr, Offset(sound[ImpactHard], C));
   addField("impactMetalSound", TypeAudioProfilePtr, Offset(sound[ImpactMetal], C));
   addField("impactSnowSound", TypeAudioProfilePtr, Offset(sound[ImpactSnow], C));
   addField("mediumSplashSoundVelocity", TypeF32, Offset(medSplashSoundVel, C));
   addField("hardSplashSoundVelocity", TypeF32, Offset(hardSplashSoundVel, C));
   addField("exitSplashSoundVelocity", TypeF32, Offset(exitSplashSoundVel, C));
   addField("impactWaterEasy", TypeAudioProfilePtr, Offset(sound[ImpactWaterEasy], C));
   addField("impactWaterMedium", TypeAudioProfilePtr, Offset(sound[ImpactWaterMedium], C));
   addField("impactWaterHard", TypeAudioProfilePtr, Offset(sound[ImpactWaterHard], C));
   addField("exitingWater", TypeAudioProfilePtr, Offset(sound[ExitWater], C));
   addField("jetSound", TypeAudioProfilePtr, Offset(sound[JetSound], C));
   addField("splash", TypeSplashDataPtr, Offset(splash, C));
   addField("splashVelocity", TypeF32, Offset(splashVelocity, C));
   addField("splashAngle", TypeF32, Offset(splashAngle, C));
   addField("splashFreqMod", TypeF32, Offset(splashFreqMod, C));
   addField("splashVelEpsilon", TypeF32, Offset(splashVelEpsilon, C));
   addField("bubbleEmitTime", TypeF32, Offset(bubbleEmitTime, C));
   // Array field over splashEmitterList, NumSplashEmitters entries.
   addField("splashEmitter", TypeParticleEmitterDataPtr, Offset(splashEmitterList, C), NumSplashEmitters);
   addField("footstepSplashHeight", TypeF32, Offset(footSplashHeight, C));
   addField("groundImpactMinSpeed", TypeF32, Offset(groundImpactMinSpeed, C));
   addField("groundImpactShakeFreq", TypePoint3F, Offset(groundImpactShakeFreq, C));
   addField("groundImpactShakeAmp", TypePoint3F, Offset(groundImpactShakeAmp, C));
   addField("groundImpactShakeDuration", TypeF32, Offset(groundImpactShakeDuration, C));
   addField("groundImpactShakeFalloff", TypeF32, Offset(groundImpactShakeFalloff, C));
}

bool PlayerData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   // Stops when the parent preload fails, leaving this block's derived values untouched.
   if (!Parent::preload(server, errorBuffer)) return false;

   // Only the client resolves sound ids; a sound that cannot be found stays null without any
   // message.
   if (!server)
      for (S32 i = 0; i < MaxSounds; i++)
         resolve(soundId[i], sound[i]);

   // Angles in degrees become cosines for surface tests: the default 80 gives about 0.174 and 78
   // about 0.208.
   runSurfaceCos = std::cos(mDegToRad(runSurfaceAngle));
   jumpSurfaceCos = std::cos(mDegToRad(jumpSurfaceAngle));
   // Each minimum energy is raised to at least one drain: drain 10 with minimum 5 makes the
   // minimum 10.
   if (jumpEnergyDrain > minJumpEnergy) minJumpEnergy = jumpEnergyDrain;
   if (jetPackEnergyDrain > jetPackMinEnergy) jetPackMinEnergy = jetPackEnergyDrain;
   // Both delays are clamped before packData can send them.
   clampDelay(recoverDelay, "Recover");
   clampDelay(jumpDelay, "Jump");

   buildActionTable();

   // Action names and "look" both come from gStringTable->insert, so an action named look matches
   // here; with several the last wins, and 0 remains when none matches.
   const InternedString look = gStringTable->insert("look");
   lookAction = 0;
   for (S32 i = 0; i < actionCount; i++)
      if (actionList[i].name == look) lookAction = i;

   // Without a shape every spine node and recoil sequence stays -1.
   const TSShape* model = shape.isNull() ? nullptr : static_cast<const TSShape*>(shape);
   for (S32 i = 0; i < NumSpineNodes; i++)
      spineNode[i] = model ? nodeByName(model, kSpineNodeNames[i]) : -1;
   for (S32 i = 0; i < NumRecoilSequences; i++)
      recoilSequence[i] = model ? sequenceByName(model, kRecoilNames[i]) : -1;

   // The pickup radius is kept between the larger horizontal box extent and twice that: with the
   // default 1 x 1 box, 0 becomes 1 and 3 becomes 2.
   const F32 r = getMax(boxSize.x, boxSize.y);
   if (pickupRadius < r)
      pickupRadius = r;
   else if (pickupRadius > 2.0f * r)
      pickupRadius = 2.0f * r;

   // Keeps the jump speed range non-empty: minimum 1200 with maximum 1000 makes the maximum
   // 1200.1.
   if (minJumpSpeed >= maxJumpSpeed) maxJumpSpeed = minJumpSpeed + 0.1f;

   // The ids are copied first because resolve zeroes them, and each message must show the id that
   // failed.
   const U32 ids[3] = {U32(footPuffEmitterId), U32(decalDataId), U32(dustEmitterId)};
   if (!resolve(footPuffEmitterId, footPuffEmitter))
      Con::typedErrorf(Con::General, "PlayerData::preload - Invalid packet, bad datablockId(footPuffEmitter): 0x%x",
                  ids[0]);
   if (!resolve(decalDataId, decalData))
      Con::typedErrorf(Con::General, "PlayerData::preload - Invalid packet, bad datablockId(decalData): 0x%x",
                  ids[1]);
   if (!resolve(dustEmitterId, dustEmitter))
      Con::typedErrorf(Con::General, "PlayerData::preload - Invalid packet, bad datablockId(dustEmitter): 0x%x",
                  ids[2]);
   for (S32 i = 0; i < NumSplashEmitters; i++)
   {
      // Same copy-before-resolve step for each splash emitter, and below for each jet emitter.
      const U32 id = U32(splashEmitterId[i]);
      if (!resolve(splashEmitterId[i], splashEmitterList[i]))
         Con::typedErrorf(Con::General,
                     "PlayerData::onAdd - Invalid packet, bad datablockId(particle emitter): 0x%x", id);
   }
   for (S32 i = 0; i < NumJetEmitters; i++)
   {
      const U32 id = U32(jetPackEmitterId[i]);
      if (!resolve(jetPackEmitterId[i], jetPackEmitter[i]))
         Con::typedErrorf(Con::General,
                     "PlayerData::onAdd - Invalid packet, bad datablockId(particle emitter): 0x%x", id);
   }
   // The splash id is resolved without a message on failure.
   resolve(splashId, splash);
   return true;
}

void PlayerData::buildActionTable()
{
   // Rebuilt from scratch on each call; slots beyond actionCount keep old contents but are not
   // counted.
   actionCount = 0;
   const TSShape* model = shape.isNull() ? nullptr : static_cast<const TSShape*>(shape);
   // A temporary instance animates sequences to measure their ground motion and is deleted at the
   // end.
   TSShapeInstance* instance = model ? new TSShapeInstance(shape, false) : nullptr;
   TSThread* thread = instance ? instance->addThread() : nullptr;

   auto measure = [&](ActionAnimation& action, const Point3F& defaultDirection) {
      // Names starting with death, in any case, are marked as death actions with no speed or
      // direction and are not animated.
      if (Platform::stringCompareNoCase(std::string(action.name).substr(0, 5).c_str(), "death") == 0)
      {
         action.death = true;
         action.speed = 0;
         action.direction.set(0, 0, 0);
         return;
      }
      // Plays the sequence from its start, advances the thread by 1.0 and reads how far the ground
      // transform moved; that displacement gives speed and direction.
      instance->setSequence(thread, action.sequence, 0);
      instance->animate();
      instance->advanceTime(thread, 1.0f);
      instance->animateGround();
      const Point3F step = instance->getGroundTransform().getPosition();
      action.speed = step.len();
      // A step of (0, 3, 0) gives speed 3 and direction (0, 1, 0).
      if (action.speed >= 0.01f)
         action.direction = step / action.speed;
      else if (defaultDirection.len() > 0.01f)
      {
         // A fixed action with a default direction but no measurable motion, such as run without
         // ground movement, uses that direction with speed 1 and turns velocity scaling off.
         action.direction = defaultDirection;
         action.speed = 1;
         action.velocityScale = false;
      }
      else
         action.speed = 0;
   };

   for (S32 i = 0; i < NumTableActionAnims; i++)
   {
      // Each fixed entry takes a slot even when its sequence is missing, so its index stays
      // stable.
      ActionAnimation& action = actionList[actionCount++];
      action = ActionAnimation();
      action.name = gStringTable->insert(kActionTable[i].name);
      action.direction = kActionTable[i].direction;
      action.velocityScale = true;
      action.sequence = model ? sequenceByName(model, action.name) : -1;
      // measure is reached only when a sequence was found, which requires a shape, so instance is
      // never null inside it.
      if (action.sequence != -1) measure(action, kActionTable[i].direction);
   }

   // Every other sequence of the shape is appended after the fixed entries, named after the
   // sequence and measured with no default direction.
   if (model)
      for (S32 seq = 0; seq < S32(model->sequences.size()); seq++)
      {
         // A sequence already used by a fixed action is skipped so it is not listed twice.
         bool fixed = false;
         for (S32 i = 0; i < NumTableActionAnims; i++)
            if (actionList[i].sequence == seq) fixed = true;
         if (fixed) continue;
         // The table has room for 520 animations; later sequences get no action.
         if (actionCount >= NumActionAnims) break;
         ActionAnimation& action = actionList[actionCount++];
         action = ActionAnimation();
         action.name = gStringTable->insert(model->getName(model->sequences[seq].nameIndex));
         action.sequence = seq;
         measure(action, Point3F(0, 0, 0));
      }
   delete instance;
}

void PlayerData::packData(BitStream* stream)
{
   Parent::packData(stream);
   // renderFirstPerson travels as a single flag bit.
   stream->writeFlag(renderFirstPerson);
   // The groups below are written in the order unpackData reads them.
   const F32 moveValues[] = {minLookAngle,     maxLookAngle,     maxFreelookAngle,          maxTimeScale,
                             maxStepHeight,    runForce,         runEnergyDrain,            minRunEnergy,
                             maxForwardSpeed,  maxBackwardSpeed, maxSideSpeed,              maxUnderwaterForwardSpeed,
                             maxUnderwaterBackwardSpeed, maxUnderwaterSideSpeed, runSurfaceAngle};
   for (F32 v : moveValues)
      stream->write(v);
   // recoverDelay goes at full width.
   stream->write(recoverDelay);
   const F32 jumpValues[] = {recoverRunForceScale, jumpForce,    jumpEnergyDrain, minJumpEnergy,
                             minJumpSpeed,         maxJumpSpeed, jumpSurfaceAngle};
   for (F32 v : jumpValues)
      stream->write(v);
   // jumpDelay takes 7 bits, carrying 0 to 127; unpackData reads the same width.
   stream->writeInt(jumpDelay, 7);
   const F32 powerupValues[] = {powerupJetDrainModifier, powerupRunModifier, powerupJumpModifier, powerupForceRadius,
                                powerupForcePower};
   for (F32 v : powerupValues)
      stream->write(v);
   stream->write(powerupCooldownDrainTime);
   const F32 jetValues[] = {jetPackForce,    jetPackEnergyDrain, jetPackMinEnergy,
                            jetPackMinSpeed, jetPackMaxSpeed,    jetPackSurfaceAngle};
   for (F32 v : jetValues)
      stream->write(v);
   // Emitter references go as datablock ids, or as the pending id when not yet resolved.
   for (S32 i = 0; i < NumJetEmitters; i++)
      writeDataBlockId(stream, refId(jetPackEmitter[i], jetPackEmitterId[i]));
   const F32 resistValues[] = {horizMaxSpeed, horizResistSpeed, horizResistFactor,
                               upMaxSpeed,    upResistSpeed,    upResistFactor};
   for (F32 v : resistValues)
      stream->write(v);
   const F32 waterValues[] = {splashVelocity,     splashAngle,       splashFreqMod,    splashVelEpsilon,
                              bubbleEmitTime,     medSplashSoundVel, hardSplashSoundVel, exitSplashSoundVel,
                              footSplashHeight,   minImpactSpeed};
   for (F32 v : waterValues)
      stream->write(v);
   // One id per sound slot, MaxSounds in all, in index order.
   for (S32 i = 0; i < MaxSounds; i++)
      writeDataBlockId(stream, refId(sound[i], soundId[i]));
   stream->write(boxSize.x);
   stream->write(boxSize.y);
   stream->write(boxSize.z);
   // Single references are interleaved with their numeric settings; the reader keeps this exact
   // order.
   writeDataBlockId(stream, refId(footPuffEmitter, footPuffEmitterId));
   stream->write(footPuffNumParts);
   stream->write(footPuffRadius);
   writeDataBlockId(stream, refId(decalData, decalDataId));
   stream->write(decalOffset);
   writeDataBlockId(stream, refId(dustEmitter, dustEmitterId));
   writeDataBlockId(stream, refId(splash, splashId));
   for (S32 i = 0; i < NumSplashEmitters; i++)
      writeDataBlockId(stream, refId(splashEmitterList[i], splashEmitterId[i]));
   const F32 shakeValues[] = {groundImpactMinSpeed,    groundImpactShakeFreq.x, groundImpactShakeFreq.y,
                              groundImpactShakeFreq.z, groundImpactShakeAmp.x,  groundImpactShakeAmp.y,
                              groundImpactShakeAmp.z,  groundImpactShakeDuration, groundImpactShakeFalloff};
   for (F32 v : shakeValues)
      stream->write(v);
}

void PlayerData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   // Reads mirror packData item for item; a mismatch shifts every later value.
   renderFirstPerson = stream->readFlag();
   F32* moveValues[] = {&minLookAngle,     &maxLookAngle,     &maxFreelookAngle, &maxTimeScale,
                        &maxStepHeight,    &runForce,         &runEnergyDrain,   &minRunEnergy,
                        &maxForwardSpeed,  &maxBackwardSpeed, &maxSideSpeed,     &maxUnderwaterForwardSpeed,
                        &maxUnderwaterBackwardSpeed, &maxUnderwaterSideSpeed, &runSurfaceAngle};
   for (F32* v : moveValues)
      stream->read(v);
   stream->read(&recoverDelay);
   F32* jumpValues[] = {&recoverRunForceScale, &jumpForce,    &jumpEnergyDrain, &minJumpEnergy,
                        &minJumpSpeed,         &maxJumpSpeed, &jumpSurfaceAngle};
   for (F32* v : jumpValues)
      stream->read(v);
   // Read with the same 7-bit width packData uses.
   jumpDelay = stream->readInt(7);
   F32* powerupValues[] = {&powerupJetDrainModifier, &powerupRunModifier, &powerupJumpModifier,
                           &powerupForceRadius, &powerupForcePower};
   for (F32* v : powerupValues)
      stream->read(v);
   stream->read(&powerupCooldownDrainTime);
   F32* jetValues[] = {&jetPackForce,    &jetPackEnergyDrain, &jetPackMinEnergy,
                       &jetPackMinSpeed, &jetPackMaxSpeed,    &jetPackSurfaceAngle};
   for (F32* v : jetValues)
      stream->read(v);
   for (S32 i = 0; i < NumJetEmitters; i++)
   {
      // The pointer is cleared and only the id kept for preload to resolve.
      jetPackEmitter[i] = nullptr;
      jetPackEmitterId[i] = readDataBlockId(stream);
   }
   F32* resistValues[] = {&horizMaxSpeed, &horizResistSpeed, &horizResistFactor,
                          &upMaxSpeed,    &upResistSpeed,    &upResistFactor};
   for (F32* v : resistValues)
      stream->read(v);
   F32* waterValues[] = {&splashVelocity,   &splashAngle,       &splashFreqMod,      &splashVelEpsilon,
                         &bubbleEmitTime,   &medSplashSoundVel, &hardSplashSoundVel, &exitSplashSoundVel,
                         &footSplashHeight, &minImpactSpeed};
   for (F32* v : waterValues)
      stream->read(v);
   for (S32 i = 0; i < MaxSounds; i++)
   {
      // Sound pointers are cleared; only client-side preload turns these ids back into sounds.
      sound[i] = nullptr;
      soundId[i] = readDataBlockId(stream);
   }
   stream->read(&boxSize.x);
   stream->read(&boxSize.y);
   stream->read(&boxSize.z);
   footPuffEmitter = nullptr;
   footPuffEmitterId = readDataBlockId(stream);
   stream->read(&footPuffNumParts);
   stream->read(&footPuffRadius);
   decalData = nullptr;
   decalDataId = readDataBlockId(stream);
   stream->read(&decalOffset);
   dustEmitter = nullptr;
   dustEmitterId = readDataBlockId(stream);
   splash = nullptr;
   splashId = readDataBlockId(stream);
   for (S32 i = 0; i < NumSplashEmitters; i++)
   {
      splashEmitterList[i] = nullptr;
      splashEmitterId[i] = readDataBlockId(stream);
   }
   F32* shakeValues[] = {&groundImpactMinSpeed,    &groundImpactShakeFreq.x, &groundImpactShakeFreq.y,
                         &groundImpactShakeFreq.z, &groundImpactShakeAmp.x,  &groundImpactShakeAmp.y,
                         &groundImpactShakeAmp.z,  &groundImpactShakeDuration, &groundImpactShakeFalloff};
   for (F32* v : shakeValues)
      stream->read(v);
}
