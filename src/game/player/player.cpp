/*
 * Defines the player data block and the player object that runs on it. PlayerData takes its fields
 * from script and clamps them in preload, where it also derives surface cosines, energy minimums,
 * the action animation table, spine, recoil and eye data. It sends the same values to clients
 * through packData and unpackData in one fixed order; referenced blocks travel as ids that preload
 * turns back into pointers. Player runs one step per 32 ms tick: processTick forwards moves to any
 * controlled object, updateMove turns the move into a velocity, and updatePos sweeps the collision
 * box through the working collision set, stepping up ledges and sliding off surfaces. Scripts
 * called mid-tick can delete the player, so tick code holds the object and stops once it is
 * removed.
 */
#include "game/dataBlockRefs.h"
#include "game/player/player.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/audioDataBlock.h"
#include "collision/clippedPolyList.h"
#include "collision/collision.h"
#include "collision/earlyOutPolyList.h"
#include "collision/extrudedPolyList.h"
#include "collision/polyhedron.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "game/fx/particle.h"
#include "game/fx/particleEmitter.h"
#include "game/fx/splash.h"
#include "game/gameConnection.h"
#include "game/world/item.h"
#include "game/world/missionArea.h"
#include "game/world/physicalZone.h"
#include "game/world/trigger.h"
#include "math/mMath.h"
#include "math/mathTypes.h"
#include "platform/platformString.h"
#include "sceneGraph/decalManager.h"
#include "sceneGraph/detailManager.h"
#include "game/fx/cameraFXMgr.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "shapes/tsThread.h"
#include "console/consoleDoc.h"

// Registers PlayerData as a networked data block, so the block is sent to clients through packData
// and rebuilt there through unpackData.
ImplementNetworkClass(PlayerData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
// Text shown in the scripting reference for the class; it has no effect on behaviour.
ConsoleClassDoc(PlayerData, "The data block of a player character: how fast it runs, jumps and jets, how far "
                            "it can look, its collision box and hit zones, and the footprints, dust, "
                            "splashes and sounds it makes. Player objects and AIPlayer bots use it.");

namespace
{
// Bits of a datablock id on the wire (ids 3 to 1026).
const S32 DataBlockIdBits = 10;
// Lowest id a data block reference can carry on the wire. Together with the 10 id bits this gives
// the 3 to 1026 range named above.
const S32 FirstDataBlockId = 3;

// One fixed row of the action table: the name looked up among the shape's sequences, and the
// direction used when the sequence itself does not move the ground.
struct ActionTableEntry
{
   const char* name;
   Point3F direction;
};

// Rows must stay in the order of the enum RootAnim..LandAnim, because code elsewhere refers to
// these actions by enum index (LandAnim, JumpAnim, StandJumpAnim) and buildActionTable fills
// actionList in this order. Only run, back and side carry a direction; measure uses it when the
// sequence has no ground motion of its own.
const ActionTableEntry kActionTable[PlayerData::NumTableActionAnims] = {
    {"root", Point3F(0, 0, 0)},      {"run", Point3F(0, 1, 0)},  {"back", Point3F(0, -1, 0)},
    {"side", Point3F(-1, 0, 0)},     {"fall", Point3F(0, 0, 0)}, {"jump", Point3F(0, 0, 0)},
    {"standjump", Point3F(0, 0, 0)}, {"land", Point3F(0, 0, 0)},
};

// Node names looked up in the shape by preload; a name the shape lacks leaves its spineNode slot
// at -1.
const char* const kSpineNodeNames[PlayerData::NumSpineNodes] = {"Bip01 Pelvis", "Bip01 Spine", "Bip01 Spine1",
                                                                "Bip01 Spine2", "Bip01 Neck",  "Bip01 Head"};
// Sequence names for recoilSequence, indexed light, medium, heavy; a missing sequence leaves -1.
const char* const kRecoilNames[PlayerData::NumRecoilSequences] = {"light_recoil", "medium_recoil",
                                                                  "heavy_recoil"};

using DataBlockRef::writeDataBlockId;
using DataBlockRef::readDataBlockId;
using DataBlockRef::refId;
using DataBlockRef::resolve;

// Sequence index for a name, or -1 when the name is not in the shape's name table. findSequence is
// only asked after the name lookup succeeds.
S32 sequenceByName(const TSShape* shape, const char* name)
{
   // A name must first be found in the shape's name table, since sequences and nodes are keyed by
   // that index and not by string.
   const S32 nameIndex = shape->findName(name);
   return nameIndex < 0 ? -1 : shape->findSequence(nameIndex);
}

// Same two-step lookup as sequenceByName, for nodes; -1 when the name is unknown.
S32 nodeByName(const TSShape* shape, const char* name)
{
   const S32 nameIndex = shape->findName(name);
   return nameIndex < 0 ? -1 : shape->findNode(nameIndex);
}

// Clamps a tick delay into 0..MaxDelay with the block's message.
void clampDelay(S32& delay, const char* what)
{
   // Values inside 0..MaxDelay pass untouched and print nothing.
   if (delay >= 0 && delay <= PlayerData::MaxDelay) return;
   // Out-of-range values go to the nearer end: -5 becomes 0 and 200 becomes 127. The 7-bit field
   // that packData uses for jumpDelay cannot hold anything larger.
   delay = delay < 0 ? 0 : S32(PlayerData::MaxDelay);
   // The script location prefix ties the message to the datablock declaration being loaded.
   Con::errorf("%sPlayerData:: %s delay exceeds range (0-%d)", Con::getScriptLocationPrefix(), what, S32(PlayerData::MaxDelay));
}
} // namespace

// Defaults of the block; script fields overwrite them before preload runs. Derived members
// (surface cosines, lookAction, actionCount) start at zero until preload fills them, and every
// data block id starts at 0, the value for no reference.
PlayerData::PlayerData()
    : renderFirstPerson(true), pickupRadius(0), minLookAngle(-1.4f), maxLookAngle(1.4f),
      maxFreelookAngle(3.0f), maxTimeScale(1.5f), maxStepHeight(1.0f), runForce(360), runEnergyDrain(0),
      minRunEnergy(0), maxForwardSpeed(10), maxBackwardSpeed(10), maxSideSpeed(10),
      maxUnderwaterForwardSpeed(10), maxUnderwaterBackwardSpeed(10), maxUnderwaterSideSpeed(10),
      runSurfaceAngle(80), minImpactSpeed(25), recoverDelay(30), recoverRunForceScale(1.0f), jumpForce(75),
      jumpEnergyDrain(0), minJumpEnergy(0), minJumpSpeed(500), maxJumpSpeed(1000), jumpSurfaceAngle(78),
      jumpDelay(30), jetPackForce(375), jetPackEnergyDrain(0), powerupJetDrainModifier(1.0f),
      powerupRunModifier(1.0f), powerupJumpModifier(1.0f), powerupForceRadius(5.0f), powerupForcePower(10.0f),
      powerupCooldownDrainTime(10000), jetPackMinEnergy(0), jetPackMinSpeed(500), jetPackMaxSpeed(2000),
      jetPackSurfaceAngle(78), boxSize(1, 1, 2.3f), boxHeadPercentage(0.85f), boxTorsoPercentage(0.55f),
      boxHeadLeftPercentage(0), boxHeadRightPercentage(1), boxHeadBackPercentage(0),
      boxHeadFrontPercentage(1), horizMaxSpeed(80), horizResistSpeed(38), horizResistFactor(1.0f),
      upMaxSpeed(80), upResistSpeed(38), upResistFactor(1.0f), decalData(nullptr), decalOffset(0),
      footPuffEmitter(nullptr), footPuffNumParts(15), footPuffRadius(0.25f), dustEmitter(nullptr),
      medSplashSoundVel(2.0f), hardSplashSoundVel(3.0f), exitSplashSoundVel(2.0f), splash(nullptr),
      splashVelocity(1.0f), splashAngle(45), splashFreqMod(300), splashVelEpsilon(0.25f),
      bubbleEmitTime(0.4f), footSplashHeight(0.1f), groundImpactMinSpeed(10),
      groundImpactShakeFreq(10, 10, 10), groundImpactShakeAmp(20, 20, 20), groundImpactShakeDuration(1.0f),
      groundImpactShakeFalloff(10), runSurfaceCos(0), jumpSurfaceCos(0), lookAction(0), eyePosition(0, 0, 0), actionCount(0),
      footPuffEmitterId(0), dustEmitterId(0), decalDataId(0), splashId(0)
{
   // Inherited ShapeBaseData defaults overridden for players. With mass 9 and runForce 360, the
   // run budget works out to 360 / 9 x 0.032 = 1.28 of speed change per tick.
   mass = 9;
   maxEnergy = 60;
   genericShadowLevel = 0.4f;
   noShadowLevel = 0.01f;
   // Pointers and ids are cleared in pairs so packData, which sends refId(pointer, id), has
   // defined input for every slot.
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
   // -1 marks a node or sequence as absent until preload finds it in the shape.
   for (S32& node : spineNode)
      node = -1;
   for (S32& seq : recoilSequence)
      seq = -1;
}

// Binds each script field name to its member. Array fields (jetPackEmitter, splashEmitter) pass
// their element count, while single sound slots are bound one enum index at a time so each has its
// own script name.
void PlayerData::initPersistFields()
{
   // Parent fields are registered first so the shape, mass and energy fields are also available on
   // PlayerData.
   Parent::initPersistFields();
   typedef PlayerData C;
   addField("renderFirstPerson", TypeBool, Offset(renderFirstPerson, C), 1, nullptr,
            "Draw the player's own body in first person ($pref::Player::renderMyPlayer must also be true).");
   addField("pickupRadius", TypeF32, Offset(pickupRadius, C), 1, nullptr,
            "Reach for picking things up, in world units, for the game's scripts: preload holds it between "
            "the bounding box's larger side and twice it; the engine does not read it otherwise, nor send "
            "it to clients.");
   addField("minLookAngle", TypeF32, Offset(minLookAngle, C), 1, nullptr,
            "Lowest the player can pitch its view, in radians (negative looks down).");
   addField("maxLookAngle", TypeF32, Offset(maxLookAngle, C), 1, nullptr,
            "Highest the player can pitch its view, in radians.");
   addField("maxFreelookAngle", TypeF32, Offset(maxFreelookAngle, C), 1, nullptr,
            "Furthest the head turns left or right in free look, in radians.");
   addField("maxTimeScale", TypeF32, Offset(maxTimeScale, C), 1, nullptr,
            "Fastest an action animation is played to match the player's ground speed, as a multiple of its "
            "normal speed.");
   addField("maxStepHeight", TypeF32, Offset(maxStepHeight, C), 1, nullptr,
            "Highest step the player walks up without jumping, in world units (scaled with the player).");
   addField("runForce", TypeF32, Offset(runForce, C), 1, nullptr,
            "Force that drives the player along the ground; divided by mass, it gives the greatest change of "
            "speed per second (0 to 1e7).");
   addField("runEnergyDrain", TypeF32, Offset(runEnergyDrain, C), 1, nullptr,
            "Energy taken each tick (32 ms) the player runs.");
   addField("minRunEnergy", TypeF32, Offset(minRunEnergy, C), 1, nullptr,
            "Energy the player needs to run; below it the player cannot move on the ground.");
   addField("maxForwardSpeed", TypeF32, Offset(maxForwardSpeed, C), 1, nullptr,
            "Top running speed forward in world units per second.");
   addField("maxBackwardSpeed", TypeF32, Offset(maxBackwardSpeed, C), 1, nullptr,
            "Top running speed backward in world units per second.");
   addField("maxSideSpeed", TypeF32, Offset(maxSideSpeed, C), 1, nullptr,
            "Top running speed sideways in world units per second.");
   addField("maxUnderwaterForwardSpeed", TypeF32, Offset(maxUnderwaterForwardSpeed, C), 1, nullptr,
            "Top swimming speed forward in world units per second.");
   addField("maxUnderwaterBackwardSpeed", TypeF32, Offset(maxUnderwaterBackwardSpeed, C), 1, nullptr,
            "Top swimming speed backward in world units per second.");
   addField("maxUnderwaterSideSpeed", TypeF32, Offset(maxUnderwaterSideSpeed, C), 1, nullptr,
            "Top swimming speed sideways in world units per second.");
   addField("runSurfaceAngle", TypeF32, Offset(runSurfaceAngle, C), 1, nullptr,
            "Steepest slope in degrees from level that the player can run on.");
   addField("minImpactSpeed", TypeF32, Offset(minImpactSpeed, C), 1, nullptr,
            "Speed in world units per second above which a hit calls onImpact and puts the player into "
            "recovery; a third of it plays the landing sound.");
   addField("recoverDelay", TypeS32, Offset(recoverDelay, C), 1, nullptr,
            "Ticks (32 ms, 0 to 127) a player spends recovering after a hard landing; lighter landings take "
            "less.");
   addField("recoverRunForceScale", TypeF32, Offset(recoverRunForceScale, C), 1, nullptr,
            "Multiplier of runForce while the player is recovering from a landing.");
   addField("jumpForce", TypeF32, Offset(jumpForce, C), 1, nullptr,
            "Impulse of a jump; divided by mass it gives the upward speed gained (0 to 1e7).");
   addField("jumpEnergyDrain", TypeF32, Offset(jumpEnergyDrain, C), 1, nullptr, "Energy taken by each jump.");
   addField("minJumpEnergy", TypeF32, Offset(minJumpEnergy, C), 1, nullptr,
            "Energy the player needs to jump; raised to jumpEnergyDrain when lower.");
   addField("minJumpSpeed", TypeF32, Offset(minJumpSpeed, C), 1, nullptr,
            "Upward speed below which a jump has its full force, in world units per second.");
   addField(
       "maxJumpSpeed", TypeF32, Offset(maxJumpSpeed, C), 1, nullptr,
       "Upward speed above which the player cannot jump; between minJumpSpeed and this the jump weakens.");
   addField("jumpSurfaceAngle", TypeF32, Offset(jumpSurfaceAngle, C), 1, nullptr,
            "Steepest slope in degrees from level that the player can jump from.");
   addField("jumpDelay", TypeS32, Offset(jumpDelay, C), 1, nullptr,
            "Ticks (32 ms, 0 to 127) after a jump before the player can jump again.");
   addField("jetPackForce", TypeF32, Offset(jetPackForce, C), 1, nullptr,
            "Force of the jet pack, 0 to 1e7: each tick (32 ms) it jets, the player gains jetPackForce / "
            "mass x upResistFactor x 0.2 of upward speed (x 0.125 while the move also pushes it, which adds "
            "jetPackForce / mass x horizResistFactor x 0.1 along the move).");
   addField("jetPackEnergyDrain", TypeF32, Offset(jetPackEnergyDrain, C), 1, nullptr,
            "Energy taken each tick (32 ms) the jet pack runs.");
   addField("powerupJetDrainModifier", TypeF32, Offset(powerupJetDrainModifier, C), 1, nullptr,
            "Multiplier of jetPackEnergyDrain while the jet pack power-up is on.");
   addField("powerupRunModifier", TypeF32, Offset(powerupRunModifier, C), 1, nullptr,
            "Multiplier of maxBackwardSpeed while the run power-up is on.");
   addField("powerupJumpModifier", TypeF32, Offset(powerupJumpModifier, C), 1, nullptr,
            "Multiplier of jumpForce during a long-jump power-up; also divides the drag in the air.");
   addField("powerupForceRadius", TypeF32, Offset(powerupForceRadius, C), 1, nullptr,
            "Reach in world units of the force power-up, which pushes other players away.");
   addField("powerupForcePower", TypeF32, Offset(powerupForcePower, C), 1, nullptr,
            "Impulse the force power-up gives each player within powerupForceRadius every tick.");
   addField("powerupCooldownDrainTime", TypeS32, Offset(powerupCooldownDrainTime, C), 1, nullptr,
            "Milliseconds a power-up's cool-down takes to run out; 0 or less ends it at once.");
   addField("jetPackMinEnergy", TypeF32, Offset(jetPackMinEnergy, C), 1, nullptr,
            "Energy the jet pack needs to start again after running dry; raised to jetPackEnergyDrain when "
            "lower.");
   addField("jetPackMinSpeed", TypeF32, Offset(jetPackMinSpeed, C), 1, nullptr,
            "Sent to clients with the block; the engine does not read it.");
   addField("jetPackMaxSpeed", TypeF32, Offset(jetPackMaxSpeed, C), 1, nullptr,
            "Upward speed in world units per second above which the jet pack gives no more lift.");
   addField("jetPackSurfaceAngle", TypeF32, Offset(jetPackSurfaceAngle, C), 1, nullptr,
            "Sent to clients with the block; the engine does not read it.");
   addField("jetPackEmitter", TypeParticleEmitterDataPtr, Offset(jetPackEmitter, C), NumJetEmitters, nullptr,
            "ParticleEmitterData of each jet pack type (two entries), shown at both nozzles while jetting.");
   // The script name differs from the member: "boundingBox" fills boxSize, which preload clamps
   // per axis and onNewDataBlock turns into the object box.
   addField("boundingBox", TypePoint3F, Offset(boxSize, C), 1, nullptr,
            "Size of the player's collision box in world units (width, depth, height; each 0.01 to 1000).");
   addField("boxHeadPercentage", TypeF32, Offset(boxHeadPercentage, C), 1, nullptr,
            "Share of the box's height (0 to 1) below which a hit counts as torso rather than head.");
   addField("boxTorsoPercentage", TypeF32, Offset(boxTorsoPercentage, C), 1, nullptr,
            "Share of the box's height (0 to 1) below which a hit counts as legs.");
   addField("boxHeadLeftPercentage", TypeS32, Offset(boxHeadLeftPercentage, C), 1, nullptr,
            "Head hits left of (this - 0.5) times the box depth from the centre count as left, for "
            "getDamageLocation; a whole number.");
   addField("boxHeadRightPercentage", TypeS32, Offset(boxHeadRightPercentage, C), 1, nullptr,
            "Head hits right of (this - 0.5) times the box depth from the centre count as right, for "
            "getDamageLocation; a whole number.");
   addField("boxHeadBackPercentage", TypeS32, Offset(boxHeadBackPercentage, C), 1, nullptr,
            "Head hits behind (this - 0.5) times the box width from the centre count as back, for "
            "getDamageLocation; a whole number.");
   addField("boxHeadFrontPercentage", TypeS32, Offset(boxHeadFrontPercentage, C), 1, nullptr,
            "Head hits in front of (this - 0.5) times the box width from the centre count as front, for "
            "getDamageLocation; a whole number.");
   addField("horizMaxSpeed", TypeF32, Offset(horizMaxSpeed, C), 1, nullptr,
            "Top horizontal speed in world units per second; faster movement is cut to it.");
   addField("horizResistSpeed", TypeF32, Offset(horizResistSpeed, C), 1, nullptr,
            "Horizontal speed in world units per second above which the air resists the player.");
   addField("horizResistFactor", TypeF32, Offset(horizResistFactor, C), 1, nullptr,
            "Strength of the horizontal air resistance: the share of the speed above horizResistSpeed taken "
            "away each second; also scales the jet pack's sideways push.");
   addField("upMaxSpeed", TypeF32, Offset(upMaxSpeed, C), 1, nullptr,
            "Top upward speed in world units per second.");
   addField("upResistSpeed", TypeF32, Offset(upResistSpeed, C), 1, nullptr,
            "Upward speed in world units per second above which the player is slowed.");
   addField("upResistFactor", TypeF32, Offset(upResistFactor, C), 1, nullptr,
            "Strength of the upward resistance: the share of the speed above upResistSpeed taken away each "
            "second; also scales the jet pack's lift.");
   addField("decalData", TypeDecalDataPtr, Offset(decalData, C), 1, nullptr,
            "DecalData of the footprints the player leaves on the ground; empty for none. Decals are drawn "
            "only while $pref::decalsOn is true (the default).");
   addField("decalOffset", TypeF32, Offset(decalOffset, C), 1, nullptr,
            "Sideways distance in world units of each foot from the player's centre, for footprints and "
            "footstep checks.");
   addField("footPuffEmitter", TypeParticleEmitterDataPtr, Offset(footPuffEmitter, C), 1, nullptr,
            "ParticleEmitterData of the puff of dust at each footstep on the ground; empty for none.");
   addField("footPuffNumParts", TypeS32, Offset(footPuffNumParts, C), 1, nullptr,
            "Particles in each footstep puff.");
   addField("footPuffRadius", TypeF32, Offset(footPuffRadius, C), 1, nullptr,
            "Radius in world units of each footstep puff.");
   addField("dustEmitter", TypeParticleEmitterDataPtr, Offset(dustEmitter, C), 1, nullptr,
            "ParticleEmitterData sent to clients with the block; the engine does not use it yet.");
   addField("FootSoftSound", TypeAudioProfilePtr, Offset(sound[FootSoft], C), 1, nullptr,
            "Sound played for a footstep on terrain whose material's MaterialPropertyMap entry has sound 0 "
            "(soft).");
   addField("FootHardSound", TypeAudioProfilePtr, Offset(sound[FootHard], C), 1, nullptr,
            "Sound played for a footstep on hard ground: terrain whose material has sound 1, another sound "
            "or no MaterialPropertyMap entry, and anything that is not terrain, an interior or a vehicle.");
   addField("FootMetalSound", TypeAudioProfilePtr, Offset(sound[FootMetal], C), 1, nullptr,
            "Sound played for a footstep on metal: interiors, vehicles and terrain whose material has sound "
            "2.");
   addField("FootSnowSound", TypeAudioProfilePtr, Offset(sound[FootSnow], C), 1, nullptr,
            "Sound played for a footstep on terrain whose material has sound 3 (snow).");
   addField("FootShallowSound", TypeAudioProfilePtr, Offset(sound[FootShallowSplash], C), 1, nullptr,
            "Sound played for a footstep in water shallower than footstepSplashHeight.");
   addField("FootWadingSound", TypeAudioProfilePtr, Offset(sound[FootWading], C), 1, nullptr,
            "Sound played for a footstep while wading.");
   addField("FootUnderwaterSound", TypeAudioProfilePtr, Offset(sound[FootUnderWater], C), 1, nullptr,
            "Sound played for a footstep under water.");
   addField("FootBubblesSound", TypeAudioProfilePtr, Offset(sound[FootBubbles], C), 1, nullptr,
            "Sound played with the underwater footstep, for bubbles.");
   addField("movingBubblesSound", TypeAudioProfilePtr, Offset(sound[MoveBubbles], C), 1, nullptr,
            "Sound played while the player moves under water.");
   addField("waterBreathSound", TypeAudioProfilePtr, Offset(sound[WaterBreath], C), 1, nullptr,
            "Sound played while the player's head is under water.");
   addField("impactSoftSound", TypeAudioProfilePtr, Offset(sound[ImpactSoft], C), 1, nullptr,
            "Sound played when the player lands hard on terrain whose material has sound 0 (soft).");
   addField("impactHardSound", TypeAudioProfilePtr, Offset(sound[ImpactHard], C), 1, nullptr,
            "Sound played when the player lands hard on hard ground: terrain whose material has sound 1 or "
            "none, and anything that is not terrain, an interior or a vehicle.");
   addField("impactMetalSound", TypeAudioProfilePtr, Offset(sound[ImpactMetal], C), 1, nullptr,
            "Sound played when the player lands hard on an interior, a vehicle or terrain whose material "
            "has sound 2.");
   addField("impactSnowSound", TypeAudioProfilePtr, Offset(sound[ImpactSnow], C), 1, nullptr,
            "Sound played when the player lands hard on terrain whose material has sound 3 (snow).");
   addField("mediumSplashSoundVelocity", TypeF32, Offset(medSplashSoundVel, C), 1, nullptr,
            "Speed in world units per second from which entering water plays impactWaterMedium in place of "
            "impactWaterEasy, up to just below hardSplashSoundVelocity.");
   addField("hardSplashSoundVelocity", TypeF32, Offset(hardSplashSoundVel, C), 1, nullptr,
            "Speed in world units per second from which entering water plays impactWaterHard in place of "
            "impactWaterMedium.");
   addField("exitSplashSoundVelocity", TypeF32, Offset(exitSplashSoundVel, C), 1, nullptr,
            "Speed in world units per second from which coming out of water plays exitingWater on clients.");
   addField("impactWaterEasy", TypeAudioProfilePtr, Offset(sound[ImpactWaterEasy], C), 1, nullptr,
            "Sound played on clients when the player drops into water at splashVelocity or faster (and steeply "
            "enough, splashAngle) but below mediumSplashSoundVelocity; not while mounted.");
   addField("impactWaterMedium", TypeAudioProfilePtr, Offset(sound[ImpactWaterMedium], C), 1, nullptr,
            "Sound played on clients when the player drops into water at mediumSplashSoundVelocity or faster but "
            "below hardSplashSoundVelocity (and as for impactWaterEasy, at splashVelocity or faster, steeply "
            "enough and not mounted).");
   addField("impactWaterHard", TypeAudioProfilePtr, Offset(sound[ImpactWaterHard], C), 1, nullptr,
            "Sound played on clients when the player drops into water at hardSplashSoundVelocity or faster (and "
            "as for impactWaterEasy, at splashVelocity or faster, steeply enough and not mounted).");
   addField("exitingWater", TypeAudioProfilePtr, Offset(sound[ExitWater], C), 1, nullptr,
            "Sound played on clients where a player that was fully under water comes out of it (below 0.8 "
            "coverage) at exitSplashSoundVelocity or faster, unless mounted.");
   addField("jetSound", TypeAudioProfilePtr, Offset(sound[JetSound], C), 1, nullptr,
            "Sound played on the controlling client while the jet pack runs.");
   addField("splash", TypeSplashDataPtr, Offset(splash, C), 1, nullptr,
            "SplashData shown when the player enters water fast enough; empty for none.");
   addField("splashVelocity", TypeF32, Offset(splashVelocity, C), 1, nullptr,
            "Speed in world units per second above which entering water makes a splash.");
   addField("splashAngle", TypeF32, Offset(splashAngle, C), 1, nullptr,
            "Steepness in degrees (of 360) the player's fall must have for entering water to splash.");
   addField("splashFreqMod", TypeF32, Offset(splashFreqMod, C), 1, nullptr,
            "Wake the surface emitters make per unit of speed: milliseconds of emission per world unit per "
            "second, 0 to 10000 (0: no wake); outside that it is clamped with a warning.");
   addField("splashVelEpsilon", TypeF32, Offset(splashVelEpsilon, C), 1, nullptr,
            "Speed in world units per second below which the player leaves no wake.");
   addField("bubbleEmitTime", TypeF32, Offset(bubbleEmitTime, C), 1, nullptr,
            "Seconds after entering water during which the third splash emitter gives bubbles.");
   addField("splashEmitter", TypeParticleEmitterDataPtr, Offset(splashEmitterList, C), NumSplashEmitters,
            nullptr,
            "ParticleEmitterData for the water (three entries): two for the wake on the surface, one for "
            "bubbles after entering.");
   addField("footstepSplashHeight", TypeF32, Offset(footSplashHeight, C), 1, nullptr,
            "Water depth, as a share of the player's height, below which footsteps splash instead of wade.");
   addField("groundImpactMinSpeed", TypeF32, Offset(groundImpactMinSpeed, C), 1, nullptr,
            "Landing speed in world units per second above which the controlling client's camera shakes.");
   addField("groundImpactShakeFreq", TypePoint3F, Offset(groundImpactShakeFreq, C), 1, nullptr,
            "Frequency of the landing camera shake along x, y and z, in shakes a second.");
   addField("groundImpactShakeAmp", TypePoint3F, Offset(groundImpactShakeAmp, C), 1, nullptr,
            "Amplitude of the landing camera shake along x, y and z, in world units of camera offset (each "
            "unit also turns the view by 10 degrees), times (landing speed - groundImpactMinSpeed) / "
            "minImpactSpeed.");
   addField("groundImpactShakeDuration", TypeF32, Offset(groundImpactShakeDuration, C), 1, nullptr,
            "Length of the landing camera shake in seconds.");
   addField("groundImpactShakeFalloff", TypeF32, Offset(groundImpactShakeFalloff, C), 1, nullptr,
            "How fast the landing camera shake dies down: by the end of groundImpactShakeDuration its "
            "amplitude is divided by (1 + this) squared; 0 keeps it full to the end.");
}

// Runs on the server after script load and on clients after unpackData. Validates and derives
// fields, builds the action table from the shape, and turns received data block ids into pointers.
// Only a parent failure makes it fail; bad ids are reported and left null.
bool PlayerData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   // The parent loads the shape that the action table, spine nodes, recoil sequences and eye
   // position below are read from.
   if (!Parent::preload(server, errorBuffer)) return false;

   // Sound ids are resolved only on clients, where unpackData left pointers null and ids set; on
   // the server the pointers come straight from script fields.
   if (!server)
      for (S32 i = 0; i < MaxSounds; i++)
         resolve(soundId[i], sound[i]);

   const char* op = "PlayerData::preload";
   // Forces and the box are clamped before anything is derived from them; the last argument is the
   // value used in place of an unusable one.
   clampField(op, "runForce", runForce, 0.0f, 1e7f, 0.0f);
   clampField(op, "jumpForce", jumpForce, 0.0f, 1e7f, 0.0f);
   clampField(op, "jetPackForce", jetPackForce, 0.0f, 1e7f, 0.0f);
   for (S32 i = 0; i < 3; i++)
      clampField(op, "boundingBox", boxSize[i], 0.01f, 1000.0f, 1.0f);
   // The wake's emission time is converted to an unsigned count: a negative
   // factor would make it negative.
   clampField(op, "splashFreqMod", splashFreqMod, 0.0f, 1e4f, 300.0f);
   // Stored as cosines so findContact can compare a normal's z directly: runSurfaceAngle 80 gives
   // about 0.174 and jumpSurfaceAngle 78 about 0.208. Any surface whose normal z is above that is
   // shallow enough.
   runSurfaceCos = std::cos(mDegToRad(runSurfaceAngle));
   jumpSurfaceCos = std::cos(mDegToRad(jumpSurfaceAngle));
   // A jump or jet start must be able to pay its first drain in full, so each minimum is raised to
   // at least the drain. For example, jumpEnergyDrain 20 with minJumpEnergy 10 sets minJumpEnergy
   // to 20.
   if (jumpEnergyDrain > minJumpEnergy) minJumpEnergy = jumpEnergyDrain;
   if (jetPackEnergyDrain > jetPackMinEnergy) jetPackMinEnergy = jetPackEnergyDrain;
   // Both delays must fit their 0..127 tick range before the block is used or sent.
   clampDelay(recoverDelay, "Recover");
   clampDelay(jumpDelay, "Jump");

   // Must precede the look search below, which scans the finished actionList.
   buildActionTable();

   // Interned strings compare by pointer, so the name is interned once and matched against each
   // action's interned name.
   const InternedString look = gStringTable->insert("look");
   lookAction = 0;
   // The last action named "look" wins; 0 (root) means none was found.
   for (S32 i = 0; i < actionCount; i++)
      if (actionList[i].name == look) lookAction = i;

   // A block without a shape still loads; every shape-derived value then stays at -1 or zero.
   const TSShape* model = shape.isNull() ? nullptr : static_cast<const TSShape*>(shape);
   for (S32 i = 0; i < NumSpineNodes; i++)
      spineNode[i] = model ? nodeByName(model, kSpineNodeNames[i]) : -1;
   for (S32 i = 0; i < NumRecoilSequences; i++)
      recoilSequence[i] = model ? sequenceByName(model, kRecoilNames[i]) : -1;

   // The eye's rest place through its parents; the walk stays in the node
   // table and cannot loop.
   eyePosition.set(0, 0, 0);
   // eyeNode comes from the parent block; an index outside the node table leaves the eye at the
   // origin.
   if (model && eyeNode >= 0 && eyeNode < model->numNodes)
   {
      // Composes each node's default rotation and translation from the eye up to the root. The
      // steps bound stops the walk after numNodes links even if parent indices formed a cycle.
      MatrixF total(true);
      for (S32 node = eyeNode, steps = 0; node >= 0 && node < model->numNodes && steps < model->numNodes;
           node = model->nodes[node].parentIndex, steps++)
      {
         MatrixF local;
         tsQuatF(model->defaultRotations[node]).setMatrix(&local);
         local.setPosition(model->defaultTranslations[node]);
         // Each parent's local transform is applied after the child's, so the result takes the
         // eye's rest point into shape space.
         total.mul(local, MatrixF(total));
      }
      eyePosition = total.getPosition();
   }

   // The larger horizontal box side r bounds the pickup radius to r..2r. With the default 1 x 1
   // box, a script value of 0.5 becomes 1 and 3 becomes 2.
   const F32 r = getMax(boxSize.x, boxSize.y);
   if (pickupRadius < r)
      pickupRadius = r;
   else if (pickupRadius > 2.0f * r)
      pickupRadius = 2.0f * r;

   // Keeps the jump fade range non-empty, since updateMove divides by maxJumpSpeed - minJumpSpeed.
   if (minJumpSpeed >= maxJumpSpeed) maxJumpSpeed = minJumpSpeed + 0.1f;

   // The ids are copied before resolving so the error messages print the id as received.
   const U32 ids[3] = {U32(footPuffEmitterId), U32(decalDataId), U32(dustEmitterId)};
   // A failed resolve of a non-zero id means the server sent an id with no matching local block;
   // the pointer stays null and loading continues.
   if (!resolve(footPuffEmitterId, footPuffEmitter))
      Con::typedErrorf(Con::General,
                       "PlayerData::preload - Invalid packet, bad datablockId(footPuffEmitter): 0x%x",
                       ids[0]);
   if (!resolve(decalDataId, decalData))
      Con::typedErrorf(Con::General, "PlayerData::preload - Invalid packet, bad datablockId(decalData): 0x%x",
                       ids[1]);
   if (!resolve(dustEmitterId, dustEmitter))
      Con::typedErrorf(Con::General,
                       "PlayerData::preload - Invalid packet, bad datablockId(dustEmitter): 0x%x", ids[2]);
   for (S32 i = 0; i < NumSplashEmitters; i++)
   {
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
   // A missing splash block is not reported; the pointer is simply left as resolve leaves it.
   resolve(splashId, splash);
   return true;
}

// Fills actionList: first the fixed table rows, then every other sequence of the shape under its
// own name. Each action gets a ground speed and direction measured by playing one second of its
// sequence on a temporary shape instance, which is deleted at the end.
void PlayerData::buildActionTable()
{
   actionCount = 0;
   const TSShape* model = shape.isNull() ? nullptr : static_cast<const TSShape*>(shape);
   // A private instance and thread are used only for measuring, so the measurement cannot disturb
   // any live object.
   TSShapeInstance* instance = model ? new TSShapeInstance(shape, false) : nullptr;
   TSThread* thread = instance ? instance->addThread() : nullptr;

   // Sets speed and direction from how far the sequence moves its ground transform in one second.
   // Actions whose names start with "death" (any case) are flagged and left motionless instead.
   // The callers run it only when the shape exists and the action has a sequence, so instance and
   // thread are non-null here.
   auto measure = [&](ActionAnimation& action, const Point3F& defaultDirection)
   {
      if (Platform::stringCompareNoCase(std::string(action.name).substr(0, 5).c_str(), "death") == 0)
      {
         action.death = true;
         action.speed = 0;
         action.direction.set(0, 0, 0);
         return;
      }
      // Starts at position 0 and advances exactly 1 second, so the ground offset equals speed in
      // units per second.
      instance->setSequence(thread, action.sequence, 0);
      instance->animate();
      instance->advanceTime(thread, 1.0f);
      instance->animateGround();
      const Point3F step = instance->getGroundTransform().getPosition();
      // A sequence whose ground moves 4.5 units forward gives speed 4.5 and direction (0, 1, 0).
      action.speed = step.len();
      // Below 0.01 units the motion counts as none. A table row with a direction then gets speed 1
      // without velocity scaling, so its playback rate does not follow the player's speed.
      if (action.speed >= 0.01f)
         action.direction = step / action.speed;
      else if (defaultDirection.len() > 0.01f)
      {
         action.direction = defaultDirection;
         action.speed = 1;
         action.velocityScale = false;
      }
      else
         action.speed = 0;
   };

   // Fixed rows are written at indices 0..NumTableActionAnims-1 even when the shape lacks the
   // sequence (sequence -1), so the enum indices always name the same actions.
   for (S32 i = 0; i < NumTableActionAnims; i++)
   {
      ActionAnimation& action = actionList[actionCount++];
      action = ActionAnimation();
      action.name = gStringTable->insert(kActionTable[i].name);
      action.direction = kActionTable[i].direction;
      action.velocityScale = true;
      action.sequence = model ? sequenceByName(model, action.name) : -1;
      if (action.sequence != -1) measure(action, kActionTable[i].direction);
   }

   // Sequences already used by a fixed row are skipped so no sequence appears twice in the table.
   if (model)
      for (S32 seq = 0; seq < S32(model->sequences.size()); seq++)
      {
         bool fixed = false;
         for (S32 i = 0; i < NumTableActionAnims; i++)
            if (actionList[i].sequence == seq) fixed = true;
         if (fixed) continue;
         // The table has room for 520 animations; later sequences get no action.
         if (actionCount >= NumActionAnims) break;
         ActionAnimation& action = actionList[actionCount++];
         action = ActionAnimation();
         // Extra actions take the sequence's name and the empty default direction, so a motionless
         // one ends with speed 0.
         action.name = gStringTable->insert(model->getName(model->sequences[seq].nameIndex));
         action.sequence = seq;
         measure(action, Point3F(0, 0, 0));
      }
   delete instance;
}

// Sends the block's runtime values to clients. The write order here and the read order in
// unpackData must match field for field; the grouped arrays only keep the two lists aligned.
// Server-only values such as pickupRadius are not sent.
void PlayerData::packData(BitStream* stream)
{
   Parent::packData(stream);
   // The parent writes its own fields first, matching unpackData.
   stream->writeFlag(renderFirstPerson);
   const F32 moveValues[] = {minLookAngle,
                             maxLookAngle,
                             maxFreelookAngle,
                             maxTimeScale,
                             maxStepHeight,
                             runForce,
                             runEnergyDrain,
                             minRunEnergy,
                             maxForwardSpeed,
                             maxBackwardSpeed,
                             maxSideSpeed,
                             maxUnderwaterForwardSpeed,
                             maxUnderwaterBackwardSpeed,
                             maxUnderwaterSideSpeed,
                             runSurfaceAngle};
   for (F32 v : moveValues)
      stream->write(v);
   // recoverDelay goes as a full integer, while jumpDelay below uses 7 bits; clampDelay in preload
   // keeps both within 0..127.
   stream->write(recoverDelay);
   const F32 jumpValues[] = {recoverRunForceScale, jumpForce,    jumpEnergyDrain, minJumpEnergy,
                             minJumpSpeed,         maxJumpSpeed, jumpSurfaceAngle};
   for (F32 v : jumpValues)
      stream->write(v);
   // Seven bits hold 0..127, exactly the MaxDelay range.
   stream->writeInt(jumpDelay, 7);
   const F32 powerupValues[] = {powerupJetDrainModifier, powerupRunModifier, powerupJumpModifier,
                                powerupForceRadius, powerupForcePower};
   for (F32 v : powerupValues)
      stream->write(v);
   stream->write(powerupCooldownDrainTime);
   const F32 jetValues[] = {jetPackForce,    jetPackEnergyDrain, jetPackMinEnergy,
                            jetPackMinSpeed, jetPackMaxSpeed,    jetPackSurfaceAngle};
   for (F32 v : jetValues)
      stream->write(v);
   // Each reference goes as an id: refId yields the pointed-to block's id when the pointer is set,
   // otherwise the stored id, so a client-side block could be sent on again.
   for (S32 i = 0; i < NumJetEmitters; i++)
      writeDataBlockId(stream, refId(jetPackEmitter[i], jetPackEmitterId[i]));
   const F32 resistValues[] = {horizMaxSpeed, horizResistSpeed, horizResistFactor,
                               upMaxSpeed,    upResistSpeed,    upResistFactor};
   for (F32 v : resistValues)
      stream->write(v);
   const F32 waterValues[] = {splashVelocity,   splashAngle,       splashFreqMod,      splashVelEpsilon,
                              bubbleEmitTime,   medSplashSoundVel, hardSplashSoundVel, exitSplashSoundVel,
                              footSplashHeight, minImpactSpeed};
   for (F32 v : waterValues)
      stream->write(v);
   // Sounds go in Sounds enum order, the same order unpackData fills soundId.
   for (S32 i = 0; i < MaxSounds; i++)
      writeDataBlockId(stream, refId(sound[i], soundId[i]));
   stream->write(boxSize.x);
   stream->write(boxSize.y);
   stream->write(boxSize.z);
   writeDataBlockId(stream, refId(footPuffEmitter, footPuffEmitterId));
   stream->write(footPuffNumParts);
   stream->write(footPuffRadius);
   writeDataBlockId(stream, refId(decalData, decalDataId));
   stream->write(decalOffset);
   writeDataBlockId(stream, refId(dustEmitter, dustEmitterId));
   writeDataBlockId(stream, refId(splash, splashId));
   for (S32 i = 0; i < NumSplashEmitters; i++)
      writeDataBlockId(stream, refId(splashEmitterList[i], splashEmitterId[i]));
   // The shake vector components are flattened in x, y, z order for frequency, then amplitude.
   const F32 shakeValues[] = {groundImpactMinSpeed,    groundImpactShakeFreq.x,   groundImpactShakeFreq.y,
                              groundImpactShakeFreq.z, groundImpactShakeAmp.x,    groundImpactShakeAmp.y,
                              groundImpactShakeAmp.z,  groundImpactShakeDuration, groundImpactShakeFalloff};
   for (F32 v : shakeValues)
      stream->write(v);
}

// Reads what packData wrote, in the same order. Referenced blocks arrive only as ids; pointers are
// nulled here and preload, which runs after this, turns the ids back into pointers.
void PlayerData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   renderFirstPerson = stream->readFlag();
   F32* moveValues[] = {&minLookAngle,
                        &maxLookAngle,
                        &maxFreelookAngle,
                        &maxTimeScale,
                        &maxStepHeight,
                        &runForce,
                        &runEnergyDrain,
                        &minRunEnergy,
                        &maxForwardSpeed,
                        &maxBackwardSpeed,
                        &maxSideSpeed,
                        &maxUnderwaterForwardSpeed,
                        &maxUnderwaterBackwardSpeed,
                        &maxUnderwaterSideSpeed,
                        &runSurfaceAngle};
   for (F32* v : moveValues)
      stream->read(v);
   stream->read(&recoverDelay);
   F32* jumpValues[] = {&recoverRunForceScale, &jumpForce,    &jumpEnergyDrain, &minJumpEnergy,
                        &minJumpSpeed,         &maxJumpSpeed, &jumpSurfaceAngle};
   for (F32* v : jumpValues)
      stream->read(v);
   // Mirrors the 7-bit write of jumpDelay.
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
   // Nulling each pointer with its id keeps a stale pointer from a previous unpack from shadowing
   // the newly received id.
   for (S32 i = 0; i < NumJetEmitters; i++)
   {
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
   F32* shakeValues[] = {&groundImpactMinSpeed,    &groundImpactShakeFreq.x,   &groundImpactShakeFreq.y,
                         &groundImpactShakeFreq.z, &groundImpactShakeAmp.x,    &groundImpactShakeAmp.y,
                         &groundImpactShakeAmp.z,  &groundImpactShakeDuration, &groundImpactShakeFalloff};
   for (F32* v : shakeValues)
      stream->read(v);
}

// ---- Player ----------------------------------------------------------------------------

ImplementNetworkClass(Player, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject,
                      0);
// Scripting-reference text for Player; no runtime effect.
ConsoleClassDoc(Player, "A character that a client controls (or an AIPlayer steers): it walks, jumps, jets, "
                        "swims, mounts vehicles, carries images such as weapons and plays its animations. "
                        "Its abilities come from its PlayerData data block.");

namespace
{
// Length of one simulation tick in seconds (32 ms); per-second rates are multiplied by it to get
// per-tick amounts.
const F32 TickSec = 0.032f;
// Gravity as a speed change per tick: -0.64 / 0.032 gives -20 units per second squared.
const F32 GravityPerTick = -0.64f;
// Downward speed in the player's own frame past which mFalling is set while off a run surface.
const F32 FallingThreshold = -10.0f;
// Distance in world units the sweep backs away from a hit face, so the next pass does not start
// touching it.
const F32 MinFaceDistance = 0.01f;
// Half-thickness of the slab under the feet that findContact searches for ground.
const F32 ContactSlab = 0.03f;
// Contact normals with |z| below this (surfaces within about 10 degrees of vertical) are treated
// as walls that may be stepped up.
const F32 StepNormal = 0.173f;
// Squared speed (1.3 units per second) at which a recovering player breaks out of recovery early.
const F32 RecoverSpeedSquared = 1.69f;
const U32 StaticObjectTypeBit = 0x1;
const U32 TriggerTypeBit = 0x20;
const U32 ItemTypeBit = 0x8000;
const U32 CorpseTypeBit = 0x100000;
const U32 PhysicalZoneTypeBit = 0x800000;
// Sentinel in mWorkingQueryBox.min.x meaning no working set has been gathered, forcing the next
// update to query.
const F32 InvalidBox = -1.0e9f;

// Formats an object's id as decimal text for script callback arguments; the buffer lives as long
// as the struct.
struct PlayerIdText
{
   char text[16];
   explicit PlayerIdText(const SimObject* object)
   {
      std::snprintf(text, sizeof(text), "%u", object->getId());
   }
};

// Wraps an angle into 0..2pi: -0.5 becomes about 5.783, and 7.0 becomes about 0.717.
F32 wrapAngle(F32 a)
{
   a = std::fmod(a, M_2PI_F);
   return a < 0 ? a + M_2PI_F : a;
}

// Into -pi..pi.
F32 wrapPi(F32 a)
{
   // fmod keeps the sign of its input, so one correction per side brings the result into -pi..pi;
   // 4.0 becomes about -2.283.
   a = std::fmod(a, M_2PI_F);
   if (a > M_PI_F) a -= M_2PI_F;
   if (a < -M_PI_F) a += M_2PI_F;
   return a;
}

// Returns lo below the range, hi above it, v otherwise; lo must not exceed hi.
F32 clampF(F32 v, F32 lo, F32 hi)
{
   return v < lo ? lo : (v > hi ? hi : v);
}

// Rotation about z by angle (the engine's Euler sense).
MatrixF headingMatrix(F32 angle)
{
   MatrixF mat;
   // Euler (0, 0, angle) gives a pure heading turn with no position set.
   mat.set(Point3F(0, 0, angle));
   return mat;
}
} // namespace

// Static tunables shared by all players.
bool Player::sRenderMyPlayer = true;
bool Player::sRenderMyItems = true;
F32 Player::sMinWarpTicks = 0.5f;
S32 Player::sMaxWarpTicks = 3;
S32 Player::sMaxPredictionTicks = 30;

// Starts in MoveState with no animations (NullAnimation) and no threads; threads are created by
// setUpThreads when a block arrives. The speed and jet modifiers start at 10, and the code scales
// them by 0.1, so 10 means unmodified. mPredictionTicks starts full, so a ghost may extrapolate
// for sMaxPredictionTicks ticks without new moves.
Player::Player()
    : mDataBlock(nullptr), mHead(0, 0, 0), mRot(0, 0, 0), mVelocity(0, 0, 0),
      mPredictionTicks(sMaxPredictionTicks), mState(MoveState), mFalling(false), mJumpDelay(0),
      mContactTimer(0), mJumpSurfaceNormal(0, 0, 1), mJumpSurfaceLastContact(0), mMaxForwardSpeedMod(10),
      mJetPackForceMod(10), mPowerupRun(false), mPowerupLongJump(false), mPowerupJetpack(false),
      mPowerupForce(false), mPowerupCooldown(0), mPowerupCooldownStart(0), mPowerupCooldownStarted(false),
      mChargeValue(0), mArtStatus(0), mJetpackType(0), mOverrideMove(false), mImpactSound(0),
      mMountPending(0), mInMissionArea(true), mRecoverTicksLeft(0), mLandReverseTicks(0), mInWater(false),
      mClientInWater(false), mJetting(false), mJetExhausted(false), mJetpackEnabled(false),
      mContactRun(false), mContactJump(false), mContactNormal(1, 1, 1), mPendingActionPos(-1),
      mArmAnimation(PlayerData::NullAnimation), mArmThread(nullptr), mHeadVThread(nullptr),
      mHeadHThread(nullptr), mRecoilThread(nullptr), mDeathAnimPos(0), mDeathOffset(0, 0, 0),
      mDeathNormal(0, 0, 1), mDeathTilt(0), mDisplaceDepth(0), mBubbleTimer(10), mLastAdvancePos(0, 0, 0),
      mLastWakePos(0, 0, 0), mJetSound(NULL_AUDIOHANDLE), mWeaponRetraction(0)
{
   mWaterSound[0] = mWaterSound[1] = NULL_AUDIOHANDLE;
   mDelta.lastMove = NullMove;
   // Adds the player type bit so container queries for PlayerObjectType, such as the force
   // power-up, find this object.
   mTypeMask |= PlayerObjectType;
   mNetFlags |= Ghostable;
   // Both corners set to the sentinel so the first updateWorkingCollisionSet always queries.
   mWorkingQueryBox.min.set(InvalidBox, InvalidBox, InvalidBox);
   mWorkingQueryBox.max.set(InvalidBox, InvalidBox, InvalidBox);
}

Player::~Player() = default;

void Player::initPersistFields()
{
   Parent::initPersistFields();
}

// Registers the player, enters the scene, applies the stored state and replays any animation set
// before registration. Ghosts then create their effect emitters; the server runs the script onAdd
// instead. Fails when the parent fails or no block is set.
bool Player::onAdd()
{
   // Animations asked for before registration start once the object is in.
   const ActionAnimation pending = mActionAnimation;
   // Copied before Parent::onAdd, which may reach code that changes the action animation; the
   // stored values are replayed afterwards.
   const F32 pendingPos = mPendingActionPos;
   const U32 pendingArm = mArmAnimation;
   mPendingActionPos = -1;
   if (!Parent::onAdd() || !mDataBlock) return false;
   // Registration may have moved the player, so any cached working set is invalidated.
   mWorkingQueryBox.min.x = InvalidBox;
   addToScene();
   // mState is reset to NullState first because setState ignores a request for the state it is
   // already in, and RecoverState must take its entry path to start the landing animation.
   const ActionState state = mState;
   mState = NullState;
   setState(state, U32(mRecoverTicksLeft));

   if (pending.action != PlayerData::NullAnimation)
   {
      mActionAnimation.action = PlayerData::NullAnimation;
      // The pending action is replayed only if setActionThread accepted it; only then is its saved
      // position applied.
      setActionThread(pending.action, true, pending.holdAtEnd, true, false, true);
      if (mActionAnimation.action == pending.action) placeActionThread(pending.atEnd, pendingPos);
   }
   // A ghost arriving in a sitting pose waits MountPendingTickWait before hard-impact handling,
   // since mMountPending suppresses onImpact and recovery in updatePos.
   if (isGhost()) mMountPending = isSittingAction(mActionAnimation.action) ? MountPendingTickWait : 0;
   if (pendingArm != PlayerData::NullAnimation && pendingArm != mArmAnimation) setArmThread(pendingArm);

   // Seeds interpolation with the current pose so the first rendered frame does not blend from the
   // origin.
   mDelta.pos = getTransformPosition();
   mDelta.rot = mRot;
   mDelta.head = mHead;
   mLastAdvancePos = mLastWakePos = getTransformPosition();
   if (!isGhost())
      scriptOnAdd();
   else
   {
      createEffectEmitters();
      if (camFXMgr) camFXMgr->clear();
   }
   return !isRemoved(); // the script onAdd may have deleted it
}

// Undoes onAdd in reverse: releases any controlled object, runs the server script, leaves the
// scene, frees emitters, and drops the working set.
void Player::onRemove()
{
   setControlObject(nullptr);
   if (!isGhost()) scriptOnRemove();
   removeFromScene();
   releaseEffectEmitters();
   mWorkingQueryBox.min.x = InvalidBox;
   Parent::onRemove();
}

void Player::onDeleteNotify(SimObject* object)
{
   Parent::onDeleteNotify(object);
}

// Accepts only PlayerData. Thread pointers are cleared before the parent rebuilds the shape
// instance, and recreated afterwards. The object box comes from boxSize, centred in x and y with
// its floor at z = 0: a 1 x 1 x 2.3 block gives min (-0.5, -0.5, 0) and max (0.5, 0.5, 2.3).
bool Player::onNewDataBlock(GameBaseData* dataBlock)
{
   PlayerData* data = dynamic_cast<PlayerData*>(dataBlock);
   PlayerData* previous = mDataBlock;
   if (!data) return false;
   // The shape instance is rebuilt with the block: its threads go with it.
   mActionAnimation.thread = mArmThread = mHeadVThread = mHeadHThread = mRecoilThread = nullptr;
   if (!Parent::onNewDataBlock(dataBlock)) return false;
   mDataBlock = data;
   // The previous block is passed so thread setup can compare against what was running before.
   setUpThreads(previous);
   const Point3F& size = mDataBlock->boxSize;
   mObjectBox.min.set(-size.x * 0.5f, -size.y * 0.5f, 0);
   mObjectBox.max.set(size.x * 0.5f, size.y * 0.5f, size.z);
   resetWorldBox();
   // The collision convex is rebuilt around the new box so sweeps use the new size.
   mConvex.init(this);
   mConvex.setBox(mObjectBox);
   onScaleChanged();
   // The script callback runs only for a block change on an already registered object; during
   // onAdd the script onAdd covers it.
   if (isProperlyAdded()) scriptOnNewDataBlock();
   return true;
}

// mScaledBox is the object box times the scale, used by the movement sweeps in place of the
// unscaled box. A scale of 2 turns a 2.3 high box into 4.6.
void Player::onScaleChanged()
{
   const Point3F& s = getScale();
   mScaledBox.min.set(mObjectBox.min.x * s.x, mObjectBox.min.y * s.y, mObjectBox.min.z * s.z);
   mScaledBox.max.set(mObjectBox.max.x * s.x, mObjectBox.max.y * s.y, mObjectBox.max.z * s.z);
}

// ---- control ---------------------------------------------------------------------------

void Player::setControlObject(ShapeBase* object)
{
   // Setting the same object again does nothing; setting the player itself means controlling
   // nothing.
   if (object == mControlObject) return;
   if (object == this) object = nullptr;
   // Controlling an object that controls this player would make ticks recurse.
   for (ShapeBase* c = this; object && c; c = c->getControllingObject())
      if (c == object)
      {
         Con::errorf("Player::setControlObject - %u already controls this player.", object->getId());
         return;
      }
   // On a ghost each controlling-client change runs setControl, whose script
   // may delete this player, the old object or the new one: a deleted
   // player or object ends with none controlled.
   SimObjectHold hold(this), holdObject(object);
   // The old object is detached before anything new is attached, so callbacks during detaching see
   // no remaining link back to this player.
   if (ShapeBase* old = mControlObject)
   {
      // Let go first: a script that deletes this player from the old object's
      // setControl finds nothing left to let go.
      mControlObject = nullptr;
      old->setControllingObject(nullptr);
      old->setControllingClient(nullptr);
   }
   // Rechecked after every call that can run script, because any of them may have removed this
   // player or the new object. Only called once object is known non-null.
   auto gone = [&]() { return isRemoved() || object->isRemoved(); };
   if (object && !gone())
      if (ShapeBase* other = object->getControllingObject()) other->setControlObject(nullptr);
   if (object && !gone()) object->setControllingClient(nullptr);
   if (object && !gone())
   {
      // Set first: a script that deletes this player from the call below
      // lets the object go through the player's removal.
      mControlObject = object;
      // The object takes this player's controlling client, so a client connected to the player
      // also drives the object.
      object->setControllingObject(this);
      object->setControllingClient(getControllingClient());
      return;
   }
   // Reached when no object was asked for or it vanished mid-way: the player ends controlling
   // nothing.
   mControlObject = nullptr;
}

void Player::setControllingClient(GameConnection* connection)
{
   // setControl's script may delete this player or the connection: the
   // object controlled gets what this player kept.
   SimObjectHold hold(this);
   // Holding the player keeps its memory valid if the parent's script removes it; the removal
   // check then stops before touching mControlObject.
   Parent::setControllingClient(connection);
   if (isRemoved()) return;
   if (ShapeBase* controlled = mControlObject) controlled->setControllingClient(getControllingClient());
}

// ---- state and actions -----------------------------------------------------------------

void Player::setState(ActionState state, U32 ticks)
{
   // Asking for the current state is ignored, so re-entering RecoverState does not restart the
   // landing animation.
   if (state == mState) return;
   mState = state;
   if (state == RecoverState && isProperlyAdded())
   {
      // Recovery is timed in two phases: ticks of holding the landing pose, then four times as
      // many for reversing it. With recoverDelay 30, that is 30 then 120 ticks.
      mRecoverTicksLeft = S32(ticks);
      mLandReverseTicks = ticks * 4;
      setActionThread(PlayerData::LandAnim, true, false, true, true);
   }
}

// Runs once per tick and only affects RecoverState, counting down the two phases that setState set
// up.
void Player::updateState()
{
   if (mState != RecoverState) return;
   // Post-decrement: a count of 3 reaches the branch on the fourth tick.
   if (mRecoverTicksLeft-- <= 0)
   {
      mRecoverTicksLeft = 0;
      // First phase over: the landing animation is played back out, and its tick count becomes the
      // new countdown.
      if (mLandReverseTicks)
      {
         reverseLandAnimation();
         mRecoverTicksLeft = S32(mLandReverseTicks);
         mLandReverseTicks = 0;
      }
      else
         setState(MoveState);
   }
   else if (!mLandReverseTicks && mVelocity.lenSquared() > RecoverSpeedSquared)
   {
      mActionAnimation.waitForEnd = false;
      setState(MoveState);
   }
}

// Dead outranks mounted, and mounted outranks recovering, so a mounted dead player reports "Dead".
const char* Player::getStateName()
{
   if (getDamageState() != Enabled) return "Dead";
   if (getObjectMount()) return "Mounted";
   if (mState == RecoverState) return "Recover";
   return "Move";
}

// mJumpSurfaceLastContact counts ticks since the feet last touched a jumpable surface. Below 8
// allows a jump for a few ticks after stepping off a ledge; a jump sets it to 8, blocking another
// until contact resets it to 0.
bool Player::canJump()
{
   return mState == MoveState && getDamageState() == Enabled && !getObjectMount() && !mJumpDelay &&
          mEnergy >= mDataBlock->minJumpEnergy && mJumpSurfaceLastContact < 8;
}

bool Player::canJet()
{
   // The jet pack needs a script-enabled flag and a live, unmounted player.
   if (!mJetpackEnabled || getDamageState() != Enabled || getObjectMount()) return false;
   // Hysteresis: after running dry, jetting waits until energy reaches jetPackMinEnergy; otherwise
   // any energy above zero is enough.
   return mJetExhausted ? mEnergy >= mDataBlock->jetPackMinEnergy : mEnergy > 0;
}

// ---- tick ------------------------------------------------------------------------------

void Player::processTick(const Move* move)
{
   // Scripts called during the tick may delete the player: held, its memory
   // stays valid and each step below stops once it is removed.
   SimObjectHold hold(this);
   // On the server, a missing move, or mOverrideMove, lets the AI supply one.
   Move aiMove;
   if ((!move || mOverrideMove) && !isGhost() && getAIMove(&aiMove)) move = &aiMove;
   if (isRemoved()) return;

   // When a controlled object takes the move, the player keeps only its free-look part; everything
   // else of the player's own move is empty.
   Move own = NullMove;
   if (mControlObject && move)
   {
      Move copy = *move;
      // The copy sent to the controlled object has trigger 2 cleared while the player is mounted.
      if (getObjectMount()) copy.trigger[2] = false;
      // Free look turns the player's head, so the look angles are moved from the object's copy to
      // the player's own move.
      if (move->freeLook)
      {
         own.freeLook = true;
         own.yaw = move->yaw;
         own.pitch = move->pitch;
         own.roll = move->roll;
         copy.freeLook = false;
         copy.yaw = copy.pitch = copy.roll = 0;
      }
      // A player that is not alive drives its object with an empty move.
      mControlObject->processTick(getDamageState() == Enabled ? &copy : &NullMove);
      move = &own;
   }
   else if (mControlObject)
      mControlObject->processTick(nullptr);
   if (isRemoved()) return;

   // Energy is saved around Parent::processTick so that, while jetting, any change the parent
   // makes is undone and only the jet drain in updateMove changes it.
   const F32 savedEnergy = mEnergy;
   SimObjectPtr<Player> alive(this);
   Parent::processTick(move);
   // The SimObjectPtr goes null if a script deleted the player during the parent's tick.
   if (!alive || !mDataBlock) return;
   if (!isGhost()) updatePowerups();
   if (!alive) return;
   if (mJetting) mEnergy = savedEnergy;

   // A pending warp moves the ghost by a fixed step each tick until warpTicks runs out, skipping
   // normal movement. posStep and rotStep are set back toward the previous pose for render
   // interpolation.
   if (mDelta.warpTicks > 0)
   {
      mDelta.warpTicks--;
      mDelta.pos = getTransformPosition() + mDelta.warpPosStep;
      mDelta.rot += mDelta.warpRotStep;
      setPosition(mDelta.pos, mDelta.rot);
      setRenderPosition(mDelta.pos, mDelta.rot, -1);
      updateDeathOffsets();
      updateLookAnimation();
      mDelta.posStep = -mDelta.warpPosStep;
      mDelta.rotStep = -mDelta.warpRotStep;
      return;
   }

   if (!move)
   {
      // Without a fresh move, a ghost repeats its last move for up to mPredictionTicks ticks and
      // then stops simulating; the server uses an empty move instead.
      if (isGhost())
      {
         // Other clients' players keep going with their last move for a while.
         if (mPredictionTicks-- <= 0) return;
         move = &mDelta.lastMove;
      }
      else
         move = &NullMove;
   }

   // Only the server advances animation here.
   if (!isGhost()) updateAnimation(TickSec);

   // A ghost counts as visible when it was rendered in the current or previous frame; frame 0
   // means never rendered.
   const bool rendered =
       gDetailManager && getLastRenderFrame() != 0 && getLastRenderFrame() + 1 >= gDetailManager->getFrame();
   // Ghosts of other clients' players are simulated only while visible. The server and the
   // client's own player always are.
   if (!isGhost() || getControllingClient() || rendered)
   {
      // The order matters: the working set must be current before updateMove searches for ground,
      // and updateMove sets the velocity that updatePos sweeps.
      updateWorkingCollisionSet();
      updateState();
      updateMove(move);
      if (!alive) return;
      updateLookAnimation();
      updateDeathOffsets();
      updatePos();
      if (!alive) return;
   }

   if (!isGhost())
   {
      updateActionThread();
      if (!alive) return;
      updateAnimationTree(true);
   }
}

// Runs each server tick: updates the cool-down fraction, then, while the force power-up is on,
// pushes every other player within the cube of half-size powerupForceRadius.
void Player::updatePowerups()
{
   const S32 drain = mDataBlock->powerupCooldownDrainTime;
   // A drain time of 0 or less ends the cool-down at once; none runs before
   // the first start (time 0 is no start).
   F32 cooldown = 0;
   // The fraction falls linearly from 1 to 0 over the drain time: with 10000 ms and 2500 ms
   // elapsed it is 0.75. clampF keeps it at 0 after the drain time and at 1 if the clock reads
   // earlier than the start.
   if (drain > 0 && mPowerupCooldownStarted)
      cooldown = 1.0f - F32(Sim::getCurrentTime() - mPowerupCooldownStart) / F32(drain);
   mPowerupCooldown = clampF(cooldown, 0, 1);

   if (!mPowerupForce) return;
   const Point3F pos = getTransformPosition();
   const F32 r = mDataBlock->powerupForceRadius;
   // Objects are collected first and pushed afterwards, so the container is not walked while
   // applyImpulse runs.
   Box3F cube(pos - Point3F(r, r, r), pos + Point3F(r, r, r));
   Vector<SceneObject*> found;
   gServerContainer.findObjects(
       cube, PlayerObjectType,
       [](SceneObject* object, void* list) { static_cast<Vector<SceneObject*>*>(list)->push_back(object); },
       &found);
   for (SceneObject* object : found)
   {
      Player* other = dynamic_cast<Player*>(object);
      if (!other || other == this) continue;
      VectorF d = other->getTransformPosition() - pos;
      // Two players at one spot have no direction to push along.
      const F32 len = d.len();
      if (len < 1e-6f) continue;
      // Normalized so each push has powerupForcePower regardless of distance, directed from this
      // player to the other.
      d *= 1.0f / len;
      other->applyImpulse(other->getTransformPosition(), d * mDataBlock->powerupForcePower);
   }
}

// True only on a client, for the player that the local connection is controlling.
bool Player::isClientControlObject()
{
   if (!isGhost()) return false;
   GameConnection* con = GameConnection::getServerConnection();
   return con && con->getControlObject() == this;
}

void Player::updateWorkingCollisionSet()
{
   const F32 l = (mVelocity.len() * TickSec + 0.32f) * 1.1f + 0.1f;
   Box3F box = mConvex.getBoundingBox(getTransform(), getScale());
   box.min -= Point3F(l, l, l);
   box.max += Point3F(l, l, l);
   boundWorkingBox(&box);
   // Still inside the cached box: the current working list already covers the next tick.
   if (mWorkingQueryBox.min.x != InvalidBox && box.isContained(mWorkingQueryBox)) return;
   // Requery with extra room (3l in all) so small moves do not trigger a query every tick.
   const F32 grow = 2.0f * l;
   box.min -= Point3F(grow, grow, grow);
   box.max += Point3F(grow, grow, grow);
   boundWorkingBox(&box);
   mWorkingQueryBox = box;
   // The player's own collision is disabled during the query so it does not add itself to its
   // working list.
   disableCollision();
   mConvex.updateWorkingList(mWorkingQueryBox, isGhost() ? U32(ClientContactMask) : U32(ServerContactMask));
   enableCollision();
}

// AI players pass through other players, and other players pass through AI players, while
// everything else collides.
bool Player::collidesWith(SceneObject* object) const
{
   if (mTypeMask & AIPlayerObjectType) return !(object->getTypeMask() & PlayerObjectType);
   return !(object->getTypeMask() & AIPlayerObjectType);
}

// Finds the ground under the feet. A thin slab around the box's floor is clipped against nearby
// geometry, and the polygon whose normal points most upward decides whether the surface can be run
// on and jumped from. Triggers are entered here and items and corpses queued as collisions on the
// server. Without any polygon, both flags are false and the normal is (1, 1, 1).
void Player::findContact(bool* run, bool* jump, VectorF* normal)
{
   const Point3F pos = getTransformPosition();
   Box3F box;
   // The slab spans 0.03 below to 0.03 above the box's floor, across the full scaled width and
   // depth.
   box.min.set(pos.x + mScaledBox.min.x, pos.y + mScaledBox.min.y, pos.z + mScaledBox.min.z - ContactSlab);
   box.max.set(pos.x + mScaledBox.max.x, pos.y + mScaledBox.max.y, pos.z + mScaledBox.min.z + ContactSlab);

   ClippedPolyList polyList;
   // Only faces whose normals oppose -z, that is face upward, are kept.
   polyList.mNormal.set(0, 0, -1);
   polyList.addClipPlane(PlaneF(box.min, VectorF(-1, 0, 0)));
   polyList.addClipPlane(PlaneF(box.max, VectorF(0, 1, 0)));
   polyList.addClipPlane(PlaneF(box.max, VectorF(1, 0, 0)));
   polyList.addClipPlane(PlaneF(box.min, VectorF(0, -1, 0)));
   polyList.addClipPlane(PlaneF(box.min, VectorF(0, 0, -1)));
   polyList.addClipPlane(PlaneF(box.max, VectorF(0, 0, 1)));

   // Clients and server use different contact masks.
   const U32 mask = isGhost() ? U32(ClientContactMask) : U32(ServerContactMask);
   // Entering a trigger calls its script, which may delete the trigger, the
   // player or anything else on the working list: triggers are entered once
   // the walk is over.
   std::vector<SimObjectPtr<Trigger>> triggers;
   CollisionWorkingList& head = mConvex.getWorkingList();
   for (CollisionWorkingList* n = head.wLink.mNext; n != &head; n = n->wLink.mNext)
   {
      SceneObject* object = n->mConvex->mObject;
      const U32 type = object->getTypeMask();
      // Type bits can be carried by other classes (a block's dynamicType): the class decides.
      if (type & TriggerTypeBit)
      {
         // A trigger only records the player (server only) and adds no ground.
         if (Trigger* trigger = dynamic_cast<Trigger*>(object))
         {
            if (!isGhost()) triggers.emplace_back(trigger);
            continue;
         }
      }
      if (type & (CorpseTypeBit | ItemTypeBit))
      {
         // Items collide only on the server, only when the world boxes overlap, and not with an
         // item that is ignoring this player for now; they never count as ground.
         if (Item* item = dynamic_cast<Item*>(object))
         {
            if (!isGhost() && item->getWorldBox().overlaps(getWorldBox()) &&
                item->getCollisionTimeoutObject() != this)
               queueCollision(item, mVelocity - item->getVelocity());
            continue;
         }
         // Corpses without an Item class are queued the same way and likewise add no ground.
         if (type & CorpseTypeBit)
            if (ShapeBase* corpse = dynamic_cast<ShapeBase*>(object))
            {
               if (!isGhost() && corpse->getWorldBox().overlaps(getWorldBox()))
                  queueCollision(corpse, mVelocity - corpse->getVelocity());
               continue;
            }
      }
      // Physical zones and objects collidesWith rejects add no ground.
      if (!(type & mask) || (type & PhysicalZoneTypeBit) || !collidesWith(object)) continue;
      if (n->mConvex->getBoundingBox().overlaps(box)) n->mConvex->getPolyList(&polyList);
   }
   // Held pointers skip triggers deleted by an earlier trigger's script; the walk stops if the
   // player itself is removed.
   for (const SimObjectPtr<Trigger>& trigger : triggers)
   {
      if (trigger) trigger->tryEnterObject(this);
      if (isRemoved()) return;
   }

   *run = *jump = false;
   normal->set(1, 1, 1);
   if (polyList.isEmpty()) return;
   // Picks the face with the largest normal z. With a 0.15 and a 0.9 face, the 0.9 face sets the
   // normal: runnable against cos 80 (about 0.174), jumpable against cos 78 (about 0.208).
   F32 best = -1.0f;
   for (const ClippedPolyList::Poly& poly : polyList.mPolyList)
      if (poly.plane.z > best)
      {
         best = poly.plane.z;
         normal->set(poly.plane.x, poly.plane.y, poly.plane.z);
      }
   *run = best > mDataBlock->runSurfaceCos;
   *jump = best > mDataBlock->jumpSurfaceCos;
}

// Turns a move into a new velocity for this tick. It fires image triggers, turns the head and
// heading, builds the wanted motion, finds ground, then applies run, jump, jet, long-jump, force,
// resistance, buoyancy and drag in that order. It finishes with the falling flag and the water and
// charge callbacks. mDataBlock must be set.
void Player::updateMove(const Move* move)
{
   PlayerData* B = mDataBlock;
   const F32 mass = getMass();
   mDelta.lastMove = *move;
   if (getDamageState() == Enabled)
   {
      // Image state scripts may delete the player (held by processTick).
      setImageTriggerState(0, move->trigger[0]);
      if (isRemoved()) return;
      setImageTriggerState(1, move->trigger[1]);
      if (isRemoved()) return;
   }

   if (getDamageState() == Enabled)
   {
      const Point3F oldHead = mHead;
      const F32 oldHeading = mRot.z;
      // Angles above pi are taken as negative turns: a pitch of 6.0 becomes about -0.283.
      F32 pitch = move->pitch > M_PI_F ? move->pitch - M_2PI_F : move->pitch;
      F32 yaw = move->yaw > M_PI_F ? move->yaw - M_2PI_F : move->yaw;
      mHead.x = clampF(mHead.x + pitch, B->minLookAngle, B->maxLookAngle);
      GameConnection* con = getControllingClient();
      // Free look applies while mounted on node 0, or when the client views the player in third
      // person.
      const bool freeLook =
          move->freeLook && ((getObjectMount() && getMountNode() == 0) || (con && !con->isFirstPerson()));
      if (freeLook)
         mHead.z = clampF(mHead.z + yaw, -B->maxFreelookAngle, B->maxFreelookAngle);
      else
      {
         mRot.z += yaw;
         // Without free look, the head eases back to centre by half each tick: 0.8, 0.4, 0.2
         // radians.
         mHead.z *= 0.5f;
         if (mControlObject) mHead.x *= 0.5f;
      }
      mRot.z = wrapAngle(mRot.z);
      mDelta.rot = mRot;
      mDelta.head = mHead;
      // The heading change is kept in -pi..pi for interpolation, so turning across 0 does not spin
      // the long way round.
      mDelta.rotStep.set(0, 0, wrapPi(oldHeading - mRot.z));
      mDelta.headStep = oldHead - mHead;
   }

   // Wanted motion in the heading's frame.
   VectorF moveVec(0, 0, 0);
   F32 moveSpeed = 0;
   if (mState == MoveState && getDamageState() == Enabled)
   {
      const MatrixF heading = headingMatrix(mRot.z);
      // Column 0 is the heading's right and column 1 its forward, so move x strafes and move y
      // runs.
      moveVec = heading.getColumn(0) * move->x + heading.getColumn(1) * move->y;
      // Below 0.9 water coverage the land speeds apply, otherwise the underwater ones. The larger
      // of the forward or backward part and the sideways part wins.
      if (mWaterCoverage < 0.9f)
      {
         // mMaxForwardSpeedMod is in tenths: the default 10 leaves maxForwardSpeed as is, so a
         // full forward move at maxForwardSpeed 10 asks for 10 units per second.
         if (move->y > 0)
            moveSpeed = getMax(move->y * B->maxForwardSpeed * F32(mMaxForwardSpeedMod) * 0.1f,
                               std::fabs(move->x) * B->maxSideSpeed);
         else
            moveSpeed = getMax(std::fabs(move->y) * B->maxBackwardSpeed *
                                   (mPowerupRun ? B->powerupRunModifier : 1.0f),
                               std::fabs(move->x) * B->maxSideSpeed);
      }
      else if (move->y > 0)
         moveSpeed =
             getMax(move->y * B->maxUnderwaterForwardSpeed, std::fabs(move->x) * B->maxUnderwaterSideSpeed);
      else
         moveSpeed = getMax(std::fabs(move->y) * B->maxUnderwaterBackwardSpeed,
                            std::fabs(move->x) * B->maxUnderwaterSideSpeed);
      const U32 action = mActionAnimation.action;
      // Wanting to move cancels the landing pose or any script action, handing animation back to
      // movement.
      if (moveVec.x + moveVec.y + moveVec.z != 0 &&
          (action == PlayerData::LandAnim ||
           (action >= PlayerData::NumTableActionAnims && action != PlayerData::NullAnimation)))
         mActionAnimation.action = PlayerData::NullAnimation;
   }

   // Gravity for one tick, scaled by the gravity modifier.
   VectorF acc(0, 0, GravityPerTick * mGravityMod);

   bool runSurface = false, jumpSurface = false;
   VectorF contactNormal(0, 0, 0);
   // A mounted player does not search for ground and counts as out of contact.
   if (getObjectMount())
      mContactTimer++;
   else
   {
      findContact(&runSurface, &jumpSurface, &contactNormal);
      if (isRemoved()) return;
      mContactRun = runSurface;
      mContactJump = jumpSurface;
      mContactNormal = contactNormal;
      if (jumpSurface) mJumpSurfaceNormal = contactNormal;
   }

   if (runSurface)
   {
      mContactTimer = 0;
      // v is how much of gravity pushes into the surface; adding it back along the normal (plus
      // 0.002) holds the player on slopes it can run on instead of sliding.
      const F32 v = -mDot(acc, contactNormal);
      if (v > 0)
      {
         acc += contactNormal * (v + 0.002f);
         if (acc.len() < 0.0001f) acc.set(0, 0, 0);
      }
      VectorF pv(0, 0, 0);
      // Below minRunEnergy the wanted motion is dropped, so the run force below only brakes.
      // Energy is paid only while a speed is asked for.
      if (mEnergy >= B->minRunEnergy)
      {
         pv = moveVec;
         if (moveSpeed != 0) mEnergy -= B->runEnergyDrain;
      }
      const F32 pvLen = pv.len();
      // Bends the wanted motion to follow the slope in the vertical plane of travel, so running
      // uphill pushes along the ground rather than into it. Skipped while jetting.
      if (pvLen != 0 && !mJetting)
      {
         const VectorF nn = mCross(pv, VectorF(0, 0, 1)) / pvLen;
         const VectorF c = contactNormal - nn * mDot(nn, contactNormal);
         pv -= c * mDot(pv, c);
      }
      const F32 len = pv.len();
      // Rescales the bent direction to the wanted speed.
      if (len != 0) pv *= moveSpeed / len;
      // With no move wanted the same budget brakes the player to a stop.
      VectorF runAcc = pv - (mVelocity + acc);
      F32 maxAcc = B->runForce / mass * TickSec;
      if (mState == RecoverState) maxAcc *= B->recoverRunForceScale;
      const F32 runLen = runAcc.len();
      // The change toward the wanted velocity is capped at runForce / mass x 0.032 per tick, 1.28
      // with the defaults, and scaled by recoverRunForceScale while recovering.
      if (runLen > maxAcc) runAcc *= maxAcc / runLen;
      acc += runAcc;
      const U32 action = mActionAnimation.action;
      // Touching runnable ground ends a jump animation.
      if (action == PlayerData::JumpAnim || action == PlayerData::StandJumpAnim)
         mActionAnimation.action = PlayerData::NullAnimation;
   }
   else if (!getObjectMount())
      mContactTimer++;

   // Jump.
   if (move->trigger[2] && !getObjectMount() && canJump())
   {
      // Above maxJumpSpeed upward, a jump request does nothing and nothing is spent.
      if (mVelocity.z <= B->maxJumpSpeed)
      {
         // Full force up to minJumpSpeed, fading linearly to zero at maxJumpSpeed: with 500 and
         // 1000, an upward speed of 750 gives 0.5. preload keeps the divisor positive.
         const F32 scale = mVelocity.z <= B->minJumpSpeed
                               ? 1.0f
                               : 1.0f - (mVelocity.z - B->minJumpSpeed) / (B->maxJumpSpeed - B->minJumpSpeed);
         VectorF pv = moveVec;
         if (pv.len() != 0) pv.normalize();
         const F32 impulse = B->jumpForce * (mPowerupLongJump ? B->powerupJumpModifier : 1.0f) / mass;
         // Horizontal push only when moving along the slope's outward lean. On flat ground the
         // normal is (0, 0, 1), so d is 0 and the jump is straight up.
         const F32 d = mDot(pv, mJumpSurfaceNormal);
         if (d > 0)
         {
            acc.x += d * pv.x * impulse;
            acc.y += d * pv.y * impulse;
         }
         // Larger players jump relatively less: at scale 1 the factor is 1, at scale 2 it is 1.25.
         // With jumpForce 75 and mass 9, the upward gain on flat ground is about 8.33.
         acc.z += (getScale().z * 0.25f + 0.75f) * impulse * mJumpSurfaceNormal.z * scale;
         mJumpDelay = B->jumpDelay;
         mEnergy -= B->jumpEnergyDrain;
         setActionThread(mVelocity.len() < 0.5f ? PlayerData::StandJumpAnim : PlayerData::JumpAnim, true,
                         false, true);
         // Blocks another jump until the feet touch a jumpable surface again.
         mJumpSurfaceLastContact = 8;
      }
   }
   else if (jumpSurface)
   {
      // The jump delay counts down only while standing on jumpable ground.
      if (mJumpDelay > 0) mJumpDelay--;
      mJumpSurfaceLastContact = 0;
   }
   else
      mJumpSurfaceLastContact++;

   // Jetpack.
   if (mEnergy >= B->jetPackMinEnergy) mJetExhausted = false;
   VectorF pv = moveVec;
   if (pv.len() != 0) pv.normalize();
   if (move->trigger[3] && !getObjectMount() && canJet())
   {
      mJetting = true;
      if (mVelocity.z <= B->jetPackMaxSpeed)
      {
         // mJetPackForceMod is in tenths like the speed modifier. With defaults P is 375 / 9,
         // about 41.7, so lift is 41.7 x 0.2, about 8.3 per tick straight up, or 5.2 when any
         // horizontal acceleration exists.
         const F32 P = F32(mJetPackForceMod) * 0.1f * B->jetPackForce / mass;
         acc.x += pv.x * P * B->horizResistFactor * 0.1f;
         acc.y += pv.y * P * B->horizResistFactor * 0.1f;
         acc.z += P * B->upResistFactor * ((acc.x != 0 || acc.y != 0) ? 0.125f : 0.2f);
      }
   }
   else
      mJetting = false;
   if (mJetting)
   {
      const F32 drain = B->jetPackEnergyDrain * (mPowerupJetpack ? B->powerupJetDrainModifier : 1.0f);
      // A drain that would reach zero or below empties the tank, stops jetting and sets the
      // lockout that canJet checks.
      if (mEnergy - drain <= 0)
      {
         mEnergy = 0;
         mJetting = false;
         mJetExhausted = true;
      }
      else
         mEnergy -= drain;
   }

   // The long-jump power-up adds a forward push every tick while it is on, on the ground or in the
   // air, independent of jetting.
   if (mPowerupLongJump)
   {
      const F32 Q = B->jetPackForce * 1.5f / mass;
      acc.x += pv.x * Q * B->horizResistFactor * 0.1f;
      acc.y += pv.y * Q * B->horizResistFactor * 0.1f;
   }

   // Applied external force is added as force / mass for one tick; a massless player ignores it.
   mVelocity += acc + (mass != 0 ? mAppliedForce / mass : VectorF(0, 0, 0)) * TickSec;

   // Above horizResistSpeed, horizontal speed is first capped at horizMaxSpeed, then loses
   // horizResistFactor of the excess per second. At 50 with resist speed 38 and factor 1, it loses
   // 12 x 0.032, about 0.384, and becomes about 49.6.
   const F32 h = std::sqrt(mVelocity.x * mVelocity.x + mVelocity.y * mVelocity.y);
   if (h > B->horizResistSpeed)
   {
      const F32 cap = getMin(h, B->horizMaxSpeed);
      const F32 s = (cap - F32(mMaxForwardSpeedMod) * 0.1f * B->horizResistFactor *
                               (cap - B->horizResistSpeed) * TickSec) /
                    h;
      mVelocity.x *= s;
      mVelocity.y *= s;
   }
   if (mVelocity.z > B->upResistSpeed)
   {
      // Upward speed is capped and resisted the same way; downward speed is not touched.
      mVelocity.z = getMin(mVelocity.z, B->upMaxSpeed);
      mVelocity.z -= (mVelocity.z - B->upResistSpeed) * B->upResistFactor * TickSec;
   }

   // Buoyancy counters gravity in proportion. A player at rest on the ground with buoyancy up to 1
   // is left alone so it does not creep upward.
   if (mBuoyancy != 0 && (mBuoyancy > 1 || mVelocity.len() != 0 || !runSurface))
      mVelocity.z -= mBuoyancy * mGravityMod * GravityPerTick;

   F32 drag = mDrag;
   // Long jump in the air divides drag by half the jump modifier: a modifier of 4 halves the drag,
   // and 2 leaves it unchanged.
   if (mPowerupLongJump && !runSurface && B->powerupJumpModifier != 0) drag /= B->powerupJumpModifier * 0.5f;
   // A modifier of 0 would divide by zero: the drag then stays undivided.
   if (mJetting && mJetPackForceMod != 1 && mJetPackForceMod != 0) drag /= F32(mJetPackForceMod);
   mVelocity -= mVelocity * drag * TickSec;

   Point3F local;
   getWorldTransform().mulV(mVelocity, &local);
   // The falling check uses velocity in the player's own frame.
   mFalling = !runSurface && local.z < FallingThreshold;

   // Ghosts handle water exit effects; the server runs the scripts, each of which may delete the
   // player.
   if (isGhost())
      updateWaterExit();
   else
   {
      const PlayerIdText self(this);
      // A non-zero z axis value is passed to script as a whole number each tick it is held.
      if (move->pz != 0)
      {
         char charge[16];
         std::snprintf(charge, sizeof(charge), "%d", move->pz);
         Con::executef(mDataBlock, 3, "onChargeValue", self.text, charge);
         if (isRemoved()) return;
      }
      if (move->trigger[2] && getObjectMount())
      {
         Con::executef(mDataBlock, 2, "doDismount", self.text);
         if (isRemoved()) return;
      }
      char type[16];
      std::snprintf(type, sizeof(type), "%d", mLiquidType);
      // mInWater records the last reported state, so each callback fires once per transition and
      // not every tick spent in water.
      if (!mInWater && mWaterCoverage != 0.0f)
      {
         char coverage[32];
         std::snprintf(coverage, sizeof(coverage), "%g", mWaterCoverage);
         mInWater = true;
         Con::executef(mDataBlock, 4, "onEnterLiquid", self.text, coverage, type);
      }
      else if (mInWater && mWaterCoverage == 0.0f)
      {
         mInWater = false;
         Con::executef(mDataBlock, 3, "onLeaveLiquid", self.text, type);
      }
   }
}

// ---- position update -------------------------------------------------------------------

bool Player::step(Point3F* pos, F32* maxStep, F32 time)
{
   // Tries to lift the player onto a ledge at where this tick's velocity would carry it. Static
   // geometry in the box there, raised by maxStepHeight, is clipped, and the highest vertex
   // becomes the new floor. Succeeds only if that rise is positive and smaller than the remaining
   // step budget, which it then reduces.
   const Point3F end = *pos + mVelocity * time;
   Box3F box;
   box.min = end + mScaledBox.min;
   box.max = end + mScaledBox.max;
   box.max.z += mDataBlock->maxStepHeight * getScale().z + 0.01f;

   ClippedPolyList polyList;
   polyList.addClipPlane(PlaneF(box.min, VectorF(-1, 0, 0)));
   polyList.addClipPlane(PlaneF(box.max, VectorF(0, 1, 0)));
   polyList.addClipPlane(PlaneF(box.max, VectorF(1, 0, 0)));
   polyList.addClipPlane(PlaneF(box.min, VectorF(0, -1, 0)));
   polyList.addClipPlane(PlaneF(box.min, VectorF(0, 0, -1)));
   polyList.addClipPlane(PlaneF(box.max, VectorF(0, 0, 1)));
   CollisionWorkingList& head = mConvex.getWorkingList();
   for (CollisionWorkingList* n = head.wLink.mNext; n != &head; n = n->wLink.mNext)
   {
      Convex* c = n->mConvex;
      // Only static objects can be stepped onto.
      if ((c->mObject->getTypeMask() & StaticObjectTypeBit) && c->getBoundingBox().overlaps(box))
         c->getPolyList(&polyList);
   }
   // Starts 0.01 below the feet so, without geometry, no rise is found.
   F32 top = pos->z - 0.01f;
   for (const ClippedPolyList::Vertex& v : polyList.mVertexList)
      if (v.point.z + 0.01f > top) top = v.point.z + 0.01f;
   // With a 1.0 budget, a ledge 0.4 up lifts the player and leaves 0.6 for later passes of the
   // same tick.
   if (top > pos->z && top - pos->z < *maxStep)
   {
      *maxStep -= top - pos->z;
      pos->z = top;
      return true;
   }
   return false;
}

// Moves the player by its velocity over dt (default step from processTick). The box is swept
// against the working set for up to MaxMoveRetries passes; each hit stops at the face, may step
// up, fires impact effects and removes the velocity into the face. Returns false when all passes
// hit, in which case the player stays where it started with zero velocity.
bool Player::updatePos(F32 dt)
{
   const Point3F initial = getTransformPosition();
   // Holds the start position until the end, where ghosts turn it into the interpolation step.
   mDelta.posStep = initial;
   if (ShapeBase* mount = getObjectMount())
   {
      // Mounted players take the mount's velocity; setPosition ignores the position while mounted
      // and uses the mount transform.
      mVelocity = mount->getVelocity();
      setPosition(Point3F(0, 0, 0), mRot);
      setMaskBits(MoveStateMask);
      return true;
   }

   Point3F start = initial;
   F32 time = dt;
   F32 maxStep = mDataBlock->maxStepHeight * getScale().z;
   VectorF firstNormal(0, 0, 0);
   S32 pass = 0;
   bool done = false;
   for (; pass < MaxMoveRetries; pass++)
   {
      // Nothing to move: no velocity and no pending horizontal body offset.
      if (mVelocity.lenSquared() == 0.0f && mDeathOffset.x == 0.0f && mDeathOffset.y == 0.0f)
      {
         done = true;
         break;
      }
      Point3F end = start + mVelocity * time;
      // A death animation's ground motion is turned into world space, added to this pass once and
      // then cleared so later passes do not repeat it.
      if (!mDeathOffset.isZero())
      {
         // The body's own ground motion, turned with the body.
         Point3F offset;
         getTransform().mulV(mDeathOffset, &offset);
         end += offset;
         mDeathOffset.set(0, 0, 0);
      }
      const Point3F distance = end - start;
      const Point3F size = mScaledBox.max - mScaledBox.min;

      // A move smaller than the box in every axis cannot tunnel through anything, so a plain
      // overlap test at the end point settles it when it finds no polygon.
      if (std::fabs(distance.x) < size.x && std::fabs(distance.y) < size.y && std::fabs(distance.z) < size.z)
      {
         Box3F at;
         at.min = end + mScaledBox.min;
         at.max = end + mScaledBox.max;
         EarlyOutPolyList early;
         early.mNormal.set(0, 0, 0);
         early.addClipPlane(PlaneF(at.min, VectorF(-1, 0, 0)));
         early.addClipPlane(PlaneF(at.max, VectorF(0, 1, 0)));
         early.addClipPlane(PlaneF(at.max, VectorF(1, 0, 0)));
         early.addClipPlane(PlaneF(at.min, VectorF(0, -1, 0)));
         early.addClipPlane(PlaneF(at.min, VectorF(0, 0, -1)));
         early.addClipPlane(PlaneF(at.max, VectorF(0, 0, 1)));
         CollisionWorkingList& head = mConvex.getWorkingList();
         for (CollisionWorkingList* n = head.wLink.mNext; n != &head; n = n->wLink.mNext)
         {
            Convex* c = n->mConvex;
            SceneObject* object = c->mObject;
            if ((object->getTypeMask() & MoveMask) && collidesWith(object) &&
                c->getBoundingBox().overlaps(at))
               c->getPolyList(&early);
         }
         if (early.isEmpty())
         {
            start = end;
            done = true;
            break;
         }
      }

      // The query box covers the whole swept path plus 0.1 on each side, so only convexes along
      // the path give polygons.
      Box3F query;
      query.min = start + mScaledBox.min;
      query.max = start + mScaledBox.max;
      for (U32 k = 0; k < 3; k++)
      {
         if (distance[k] < 0)
            query.min[k] += distance[k];
         else
            query.max[k] += distance[k];
      }
      query.min -= Point3F(0.1f, 0.1f, 0.1f);
      query.max += Point3F(0.1f, 0.1f, 0.1f);

      Polyhedron polyhedron;
      Box3F startBox;
      startBox.min = start + mScaledBox.min;
      startBox.max = start + mScaledBox.max;
      polyhedron.buildBox(MatrixF(true), startBox);
      ExtrudedPolyList extruded, zoneList;
      CollisionList contacts, zoneContacts;
      // Physical zones are swept in a separate list so they change velocity without stopping the
      // player; everything else goes into the blocking list.
      extruded.extrude(polyhedron, mVelocity * time);
      extruded.setVelocity(mVelocity);
      extruded.setCollisionList(&contacts);
      zoneList.extrude(polyhedron, mVelocity * time);
      zoneList.setVelocity(mVelocity);
      zoneList.setCollisionList(&zoneContacts);
      CollisionWorkingList& head = mConvex.getWorkingList();
      for (CollisionWorkingList* n = head.wLink.mNext; n != &head; n = n->wLink.mNext)
      {
         Convex* c = n->mConvex;
         SceneObject* object = c->mObject;
         const U32 type = object->getTypeMask();
         if (!(type & MoveMask) || !collidesWith(object) || !c->getBoundingBox().overlaps(query)) continue;
         c->getPolyList((type & PhysicalZoneTypeBit) ? &zoneList : &extruded);
      }
      extruded.adjustCollisionTime();
      zoneList.adjustCollisionTime();

      // Each active zone that the sweep touches multiplies velocity by its modifier.
      for (U32 i = 0; i < zoneContacts.count; i++)
         if (PhysicalZone* zone = dynamic_cast<PhysicalZone*>(zoneContacts.collision[i].object))
            if (zone->isActive()) mVelocity *= zone->getVelocityMod();

      // t is the hit time as a fraction of this pass; no hit, or one at 1 or beyond, means the
      // full move fits.
      if (contacts.count == 0 || contacts.t >= 1.0f)
      {
         start = end;
         done = true;
         break;
      }

      // Moves to the hit, takes away the time spent, then backs off MinFaceDistance. At speed 10
      // that is 0.001 s, 0.01 units, unless less time is left.
      const F32 f = contacts.t;
      start += mVelocity * time * f;
      time -= time * f;
      const F32 speed = mVelocity.len();
      const F32 back = getMin(time * f, MinFaceDistance / speed);
      start -= mVelocity * back;
      mFalling = false;

      // Step up onto low ledges.
      F32 top = contacts.collision[0].point.z;
      for (U32 i = 1; i < contacts.count; i++)
         top = getMax(top, contacts.collision[i].point.z);
      if (start.z + maxStep > top)
      {
         bool stepped = false;
         for (U32 i = 0; i < contacts.count; i++)
            if (std::fabs(contacts.collision[i].normal.z) < StepNormal)
            {
               stepped = step(&start, &maxStep, time);
               break;
            }
         // A successful step retries the pass from the raised position without treating the wall
         // as an impact.
         if (stepped) continue;
      }

      // The contact most squarely hit (largest faceDot) decides impact speed and the deflection.
      const Collision* best = &contacts.collision[0];
      for (U32 i = 1; i < contacts.count; i++)
         if (contacts.collision[i].faceDot > best->faceDot) best = &contacts.collision[i];
      // bd is the speed into the surface, positive when moving into it.
      const F32 bd = -mDot(mVelocity, best->normal);
      // onImpact's script may delete what was hit.
      const SimObjectPtr<SceneObject> hit(best->object);

      // Only the local controlling client shakes its camera. With groundImpactMinSpeed 10 and
      // minImpactSpeed 25, a hit at 35 gives amplitude x 1.
      if (bd > mDataBlock->groundImpactMinSpeed && isClientControlObject() && camFXMgr)
      {
         // A minImpactSpeed of 0 leaves the amplitude unscaled.
         const F32 minSpeed = mDataBlock->minImpactSpeed;
         const F32 scale = minSpeed != 0 ? (bd - mDataBlock->groundImpactMinSpeed) / minSpeed : 1.0f;
         CameraShake* shake = new CameraShake;
         shake->setDuration(mDataBlock->groundImpactShakeDuration);
         shake->setFrequency(mDataBlock->groundImpactShakeFreq);
         shake->setAmplitude(mDataBlock->groundImpactShakeAmp * scale);
         shake->setFalloff(mDataBlock->groundImpactShakeFalloff);
         shake->init();
         camFXMgr->addFX(shake);
      }

      // Hard impacts run onImpact on the server and start recovery on both sides, unless a mount
      // is pending.
      if (bd > mDataBlock->minImpactSpeed && !mMountPending)
      {
         if (!isGhost())
         {
            SimObjectHold hold(this);
            onImpact(best->object, best->normal * bd);
            if (isRemoved()) return done;
         }
         if (getDamageState() == Enabled && mState != RecoverState)
         {
            const F32 minSpeed = mDataBlock->minImpactSpeed;
            const F32 over = bd - minSpeed;
            // Recovery ticks grow with the excess over minImpactSpeed, reaching recoverDelay at
            // 0.9 x minImpactSpeed over. With 25 and 30 ticks, a hit at 30 gives floor(5 x 30 /
            // 22.5) + 1 = 7, and anything from 47.5 up gives 30.
            const S32 ticks =
                over >= 0.9f * minSpeed
                    ? mDataBlock->recoverDelay
                    : S32(std::floor(over * F32(mDataBlock->recoverDelay) / (0.9f * minSpeed))) + 1;
            setState(RecoverState, U32(ticks));
         }
      }

      // The impact sound goes out from a third of minImpactSpeed, about 8.33 with the default 25.
      if (!isGhost() && bd > mDataBlock->minImpactSpeed * 0.33333334f)
      {
         mImpactSound = 1;
         setMaskBits(ImpactMask);
      }

      const VectorF before = mVelocity;
      // Removes the velocity into the face plus 0.01, so the player slides along it and moves
      // slightly away.
      mVelocity += best->normal * (bd + 0.01f);
      // If the second hit both opposes the first face and pushes back into it, the player is
      // wedged in a crease. Velocity is redirected along the line where the two faces meet,
      // keeping its speed and its forward sense.
      if (pass == 0)
         firstNormal = best->normal;
      else if (pass == 1)
      {
         const VectorF dv = mVelocity - before;
         if (mDot(dv, firstNormal) < 0 && mDot(best->normal, firstNormal) < 0)
         {
            VectorF crease = mCross(best->normal, firstNormal);
            if (crease.len() > 0)
            {
               crease.normalize();
               if (mDot(crease, mVelocity) < 0) crease = -crease;
               mVelocity = crease * mVelocity.len();
            }
         }
      }

      // The hit object is queued only if it still exists and is a ShapeBase, since onImpact's
      // script may have deleted it.
      if (!isGhost())
         if (ShapeBase* shape = dynamic_cast<ShapeBase*>(hit.getObject()))
            queueCollision(shape, mVelocity - shape->getVelocity());
   }

   // Every pass hit something: the move is abandoned and the player stops where the tick began.
   if (!done)
   {
      start = initial;
      mVelocity.set(0, 0, 0);
   }

   // Ghosts store where they ended and the offset back to where they began, for render
   // interpolation across the tick.
   if (isGhost())
   {
      mDelta.pos = start;
      mDelta.posStep = mDelta.posStep - start;
      mDelta.dt = 1;
   }
   setPosition(start, mRot);
   setMaskBits(MoveStateMask);
   updateContainer();
   // Collision and mission-area scripts run on the server after the move; the area check is
   // skipped if a collision script deleted the player.
   if (!isGhost())
   {
      SimObjectPtr<Player> alive(this);
      notifyCollisions();
      if (alive) checkMissionArea();
   }
   return done;
}

// Compares the x and y position with the MissionArea rectangle, edges included, and calls the
// matching script once per crossing. Without an object named MissionArea it does nothing.
void Player::checkMissionArea()
{
   MissionArea* area = dynamic_cast<MissionArea*>(Sim::findObject("MissionArea"));
   if (!area) return;
   const RectI& r = area->getArea();
   const Point3F pos = getTransformPosition();
   const bool inside = pos.x >= F32(r.point.x) && pos.x <= F32(r.point.x + r.extent.x) &&
                       pos.y >= F32(r.point.y) && pos.y <= F32(r.point.y + r.extent.y);
   const PlayerIdText self(this);
   if (inside && !mInMissionArea)
   {
      mInMissionArea = true;
      Con::executef(mDataBlock, 2, "onEnterMissionArea", self.text);
   }
   else if (!inside && mInMissionArea)
   {
      mInMissionArea = false;
      Con::executef(mDataBlock, 2, "onLeaveMissionArea", self.text);
   }
}

// ---- placement and physics interface ---------------------------------------------------

void Player::setPosition(const Point3F& pos, const Point3F& rot)
{
   // Keeps only the heading. Mounted, the transform comes from the mount node and pos is ignored.
   MatrixF mat;
   if (ShapeBase* mount = getObjectMount())
   {
      mount->getMountTransform(getMountNode(), &mat);
      mat.mul(headingMatrix(rot.z));
   }
   else
   {
      mat = headingMatrix(rot.z);
      mat.setPosition(pos);
   }
   // Sets the world and render transforms together, so the render pose jumps to the new place with
   // no blend.
   Parent::setWorldTransform(mat);
   setRenderTransform(mat);
   mRot = rot;
}

void Player::setWorldTransform(const MatrixF& mat)
{
   // Takes the heading from the matrix's x/y terms and drops any pitch or roll, since the player
   // only keeps a heading. NoWarpMask is sent along, next to MoveStateMask.
   const Point3F rot(0, 0, -std::atan2(-mat(0, 1), mat(1, 1)));
   setPosition(mat.getPosition(), Point3F(0, 0, wrapAngle(rot.z)));
   setMaskBits(MoveStateMask | NoWarpMask);
}

// Sets the velocity directly and marks movement for sending to clients.
void Player::setVelocity(const Point3F& velocity)
{
   mVelocity = velocity;
   setMaskBits(MoveStateMask);
}

Point3F Player::getMomentum() const
{
   return mVelocity * getMass();
}

void Player::setMomentum(const Point3F& momentum)
{
   // Massless players ignore momentum rather than divide by zero.
   const F32 mass = getMass();
   if (mass != 0) setVelocity(momentum / mass);
}

// The hit point is ignored: an impulse only changes linear velocity, since the player does not
// spin.
void Player::applyImpulse(const Point3F&, const Point3F& impulse)
{
   // A massless player has no defined response.
   const F32 mass = getMass();
   if (mass == 0) return;
   setVelocity(mVelocity + impulse / mass);
}

// Moves the player by a displacement using its own sweep. The time is the distance over the
// current speed, so 2 units at speed 4 means a 0.5 s sweep. Nested displacements stop at
// MaxDisplacementDepth, and a player almost at rest is stopped instead of moved.
bool Player::displaceObject(const Point3F& displacement)
{
   const F32 speed = mVelocity.len();
   if (speed < 0.001f || mDisplaceDepth >= MaxDisplacementDepth)
   {
      mVelocity.set(0, 0, 0);
      return false;
   }
   mDisplaceDepth++;
   const bool done = updatePos(displacement.len() / speed);
   mDisplaceDepth--;
   return done;
}

// ---- eye, camera and muzzle ------------------------------------------------------------

namespace
{
// The head's turn with the eye's place: pitch about x, then free-look yaw
// about z, at the eye node's rest position scaled with the object.
MatrixF headTransform(const Point3F& head, const Point3F& eye, const Point3F& scale)
{
   // Pitch is applied before yaw, so the head nods about its own side axis after turning.
   MatrixF pitch, yaw, local;
   pitch.set(Point3F(head.x, 0, 0));
   yaw.set(Point3F(0, 0, head.z));
   local.mul(pitch, yaw);
   Point3F at = eye;
   // The eye's rest point is scaled with the object, so a larger player sees from higher up.
   at.convolve(scale);
   local.setPosition(at);
   return local;
}
} // namespace

// Eye transform is the object transform times the head turn at the eye point; without a block the
// parent's is used.
void Player::getEyeTransform(MatrixF* mat)
{
   if (!mDataBlock)
   {
      Parent::getEyeTransform(mat);
      return;
   }
   mat->mul(getTransform(), headTransform(mHead, mDataBlock->eyePosition, getScale()));
}

// Same as getEyeTransform but from the interpolated render transform, for drawing.
void Player::getRenderEyeTransform(MatrixF* mat)
{
   if (!mDataBlock)
   {
      Parent::getRenderEyeTransform(mat);
      return;
   }
   mat->mul(getRenderTransform(), headTransform(mHead, mDataBlock->eyePosition, getScale()));
}

// When the player controls what it sits on, the mount supplies the camera. Otherwise the block's
// distances are scaled by the y scale with no offset or extra turn.
void Player::getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot)
{
   ShapeBase* mount = getObjectMount();
   if (mControlObject && mControlObject == mount)
   {
      mount->getCameraParameters(min, max, offset, rot);
      return;
   }
   *min = mDataBlock ? mDataBlock->cameraMinDist * getScale().y : 0.0f;
   *max = mDataBlock ? mDataBlock->cameraMaxDist * getScale().y : 0.0f;
   offset->set(0, 0, 0);
   rot->identity();
}

// Adjusts a muzzle transform in place: pulls the muzzle back to any surface between the image and
// it, then, unless a script action is playing, pitches it with the head.
void Player::aimMuzzle(const MatrixF& image, const MatrixF& object, MatrixF* mat)
{
   // A muzzle reaching into a wall fires from the wall's face, not beyond it.
   if (getDamageState() == Enabled)
   {
      const Point3F from = image.getPosition(), to = mat->getPosition();
      Container& container = isGhost() ? gClientContainer : gServerContainer;
      RayInfo hit;
      // The player's own box is taken out of the ray so it cannot block its own shot.
      disableCollision();
      const bool blocked = container.castRay(from, to, 0xFFFFFFFF, &hit);
      enableCollision();
      if (blocked) mat->setPosition(hit.point);
   }
   // A script action poses the arms itself; otherwise the shot follows the head.
   const U32 action = mActionAnimation.action;
   // Fixed table actions and no action let the head pitch aim the shot; the muzzle position found
   // above is kept, only its orientation changes.
   if (action < PlayerData::NumTableActionAnims || action == PlayerData::NullAnimation)
   {
      MatrixF pitch;
      pitch.set(Point3F(mHead.x, 0, 0));
      const Point3F at = mat->getPosition();
      mat->mul(object, pitch);
      mat->setPosition(at);
   }
}

void Player::getMuzzleTransform(U32 slot, MatrixF* mat)
{
   Parent::getMuzzleTransform(slot, mat);
   // Slots past the image list or without an image keep the parent's result.
   if (slot >= MaxMountedImages || !mMountedImageList[slot].dataBlock) return;
   MatrixF image;
   getImageTransform(slot, &image);
   aimMuzzle(image, getTransform(), mat);
}

void Player::getRenderMuzzleTransform(U32 slot, MatrixF* mat)
{
   Parent::getRenderMuzzleTransform(slot, mat);
   if (slot >= MaxMountedImages || !mMountedImageList[slot].dataBlock) return;
   MatrixF image;
   getRenderImageTransform(slot, &image);
   aimMuzzle(image, getRenderTransform(), mat);
}

// ---- collision geometry and hits -------------------------------------------------------

void Player::buildConvex(const Box3F& box, Convex* convex)
{
   // Adds one box convex for the player to a collision query, only when the query box reaches the
   // object box in unscaled object space. The convex is linked into mConvexList, which owns it,
   // and is not added twice to the same working list.
   if (!mShapeInstance) return;
   Box3F local = box;
   mWorldToObject.mul(local);
   const Point3F& s = mObjectScale;
   local.min.set(local.min.x / s.x, local.min.y / s.y, local.min.z / s.z);
   local.max.set(local.max.x / s.x, local.max.y / s.y, local.max.z / s.z);
   if (!local.overlaps(mObjectBox)) return;
   CollisionWorkingList& head = convex->getWorkingList();
   for (CollisionWorkingList* n = head.wLink.mNext; n != &head; n = n->wLink.mNext)
      if (n->mConvex->mType == BoxConvexType && n->mConvex->mObject == this) return;
   // Clears convexes from earlier queries that no working list still uses before adding a new one.
   mConvexList.deleteUnreferenced();
   BoxConvex* cp = new OrthoBoxConvex;
   cp->init(this);
   cp->setBox(mObjectBox);
   cp->linkAfter(&mConvexList);
   convex->addToWorkingList(cp);
}

bool Player::buildPolyList(AbstractPolyList* polyList, const Box3F&, const SphereF&)
{
   // The box is given in object space with the object-to-world transform, and a unit scale is
   // passed.
   polyList->setTransform(mObjectToWorld, Point3F(1, 1, 1));
   polyList->setObject(this);
   polyList->addBox(mObjectBox);
   return true;
}

// Ray test against the object box by slab intersection in each axis, only for a living player. A
// ray parallel to an axis misses unless it starts within that slab. The reported normal points
// back along the ray, not out of the face that was hit.
bool Player::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   if (getDamageState() != Enabled) return false;
   F32 tIn = 0, tOut = 1;
   const Point3F d = end - start;
   for (U32 k = 0; k < 3; k++)
   {
      if (d[k] == 0)
      {
         if (start[k] < mObjectBox.min[k] || start[k] > mObjectBox.max[k]) return false;
         continue;
      }
      // Entry and exit times for this axis; the ray hits only if the latest entry comes no later
      // than the earliest exit within 0..1.
      F32 t0 = (mObjectBox.min[k] - start[k]) / d[k];
      F32 t1 = (mObjectBox.max[k] - start[k]) / d[k];
      if (t0 > t1) std::swap(t0, t1);
      tIn = getMax(tIn, t0);
      tOut = getMin(tOut, t1);
      if (tIn > tOut) return false;
   }
   // The container turns the object-space normal into world space.
   VectorF normal = start - end;
   if (normal.len() > 0.0001f) normal.normalize();
   info->t = tIn;
   info->normal = normal;
   info->point = start + d * tIn;
   info->object = this;
   info->material = 0;
   return true;
}

// Names the body zone and quadrant of a world point in the player's object space. Height picks
// legs, torso or head: with a 2.3 box and defaults, up to 1.265 is legs and above 1.955 is head.
// Head hits get a 3 x 3 grid of front/back and left/right; other zones get one of four quadrants.
void Player::getDamageLocation(const Point3F& point, const char*& zone, const char*& quadrant)
{
   Point3F p;
   getWorldTransform().mulP(point, &p);
   const Point3F& box = mDataBlock->boxSize;
   if (p.z <= box.z * mDataBlock->boxTorsoPercentage)
      zone = "legs";
   else if (p.z <= box.z * mDataBlock->boxHeadPercentage)
      zone = "torso";
   else
      zone = "head";

   // Only "head" starts with 'h'.
   if (zone[0] != 'h')
   {
      if (p.y >= 0)
         quadrant = p.x <= 0 ? "front_left" : "front_right";
      else
         quadrant = p.x <= 0 ? "back_left" : "back_right";
      return;
   }
   static const char* const names[3][3] = {{"left_back", "middle_back", "right_back"},
                                           {"left_middle", "middle_middle", "right_middle"},
                                           {"left_front", "middle_front", "right_front"}};
   // Rows split along y at box.x x (back - 0.5) and box.x x (front - 0.5). With defaults 0 and 1
   // on a 1-wide box, the lines are -0.5 and 0.5, so most hits land in the middle row.
   const S32 row = p.y < box.x * (F32(mDataBlock->boxHeadBackPercentage) - 0.5f)     ? 0
                   : p.y <= box.x * (F32(mDataBlock->boxHeadFrontPercentage) - 0.5f) ? 1
                                                                                     : 2;
   // Columns split along x the same way, using the box's y size with the left and right values.
   const S32 column = p.x < box.y * (F32(mDataBlock->boxHeadLeftPercentage) - 0.5f)     ? 0
                      : p.x <= box.y * (F32(mDataBlock->boxHeadRightPercentage) - 0.5f) ? 1
                                                                                        : 2;
   quadrant = names[row][column];
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(
    PlayerData, onChargeValue, "%this, %obj, %charge", "the data block of the Player",
    "On the server, for each move of the player whose z value is not 0; %charge is that whole number.");
// Reference entries for the script callbacks this code makes; they document calls and change
// nothing at runtime.
ConsoleCallbackDoc(PlayerData, doDismount, "%this, %obj", "the data block of the Player",
                   "On the server, for each move with trigger 2 down while the player is mounted.");
ConsoleCallbackDoc(PlayerData, onEnterLiquid, "%this, %obj, %coverage, %type", "the data block of the Player",
                   "On the server, when the player goes into water; %coverage is the part of the player "
                   "under water (0 to 1), %type the water's liquid type.");
ConsoleCallbackDoc(PlayerData, onLeaveLiquid, "%this, %obj, %type", "the data block of the Player",
                   "On the server, when the player is out of the water again.");
ConsoleCallbackDoc(PlayerData, onEnterMissionArea, "%this, %obj", "the data block of the Player",
                   "On the server, when the player moves into the mission area (in x and y).");
ConsoleCallbackDoc(PlayerData, onLeaveMissionArea, "%this, %obj", "the data block of the Player",
                   "On the server, when the player moves out of the mission area.");
