/*
 * Holds the data block for things a shape carries in its image slots, and drives those images on a
 * ShapeBase. Script fields fill per-state arrays, which compileStates (on the server) or
 * unpackData (on a client) turn into StateData records whose transitions are state indices;
 * preload then loads the shape and resolves node and sequence names to indices. On the shape,
 * setImage fills a MountedImage slot and enters state 0 through setImageState, which follows
 * immediate transitions and zero timeouts, runs stateScript on the server and plays sounds,
 * emitters and animation on ghosts. updateImageState ticks delays, energy and transitions each
 * update. The transform helpers place the image on its mount point or eye offset and at its nodes,
 * and the render and light functions draw it and add its light.
 */
#include "game/dataBlockRefs.h"
#include "game/shapeBase/shapeImage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/dataBlockPtrType.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "platform/platformGL.h"
#include "core/bitStream.h"
#include "game/fx/debris.h"
#include "game/fx/particle.h"
#include "collision/collision.h"
#include "game/fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/weapons/projectile.h"
#include "game/shapeBase/shapeBase.h"
#include "lighting/lightManager.h"
#include "math/mMath.h"
#include "math/mQuat.h"
#include "math/mRandom.h"
#include "math/mathTypes.h"
#include "platform/platformString.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"
#include "console/consoleDoc.h"

// Mounted images: their data blocks, state machine, drawing and lights.

ImplementNetworkClass(ShapeBaseImageData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(ShapeBaseImageData,
                "Something a shape carries on one of its mount points, such as a weapon, tool or pack: its "
                "model, where it mounts, the light it gives and a state machine of up to 15 states that "
                "plays its animations, sounds and effects and fires it. Mount it with mountImage.");

// Its address is handed to gImageDataPtrType below, which registers the console type that fields
// of other data blocks use to name an image.
S32 TypeShapeBaseImageDataPtr = -1;

namespace
{
DataBlockPtrType<ShapeBaseImageData> gImageDataPtrType(&TypeShapeBaseImageDataPtr,
                                                       "TypeShapeBaseImageDataPtr", "ShapeBaseImageData");

// Emitter ids are packed as id minus FirstDataBlockId in DataBlockIdBits bits, so an id of 3
// travels as 0 and an id of 40 as 37. An id below 3 sends only the cleared flag, and unpackData
// adds the 3 back.
const S32 DataBlockIdBits = 10;
const S32 FirstDataBlockId = 3;

// These tables map script names to enum values for the TypeEnum fields; the count in each table
// must match its number of entries, or lookups read past the array or miss names.
const EnumValueTable::Value kLightTypes[] = {
    {ShapeBaseImageData::NoLight, "NoLight"},
    {ShapeBaseImageData::ConstantLight, "ConstantLight"},
    {ShapeBaseImageData::PulsingLight, "PulsingLight"},
    {ShapeBaseImageData::WeaponFireLight, "WeaponFireLight"},
};
const EnumValueTable kLightTypeTable = {4, kLightTypes};

typedef ShapeBaseImageData::StateData StateData;
const EnumValueTable::Value kLoadedStates[] = {
    {StateData::IgnoreLoaded, "Ignore"},
    {StateData::Loaded, "Loaded"},
    {StateData::Empty, "Empty"},
};
const EnumValueTable kLoadedStateTable = {3, kLoadedStates};

const EnumValueTable::Value kSpinStates[] = {
    {StateData::IgnoreSpin, "Ignore"}, {StateData::Stop, "Stop"},           {StateData::SpinUp, "SpinUp"},
    {StateData::SpinDown, "SpinDown"}, {StateData::FullSpeed, "FullSpeed"},
};
const EnumValueTable kSpinStateTable = {5, kSpinStates};

const EnumValueTable::Value kRecoilStates[] = {
    {StateData::NoRecoil, "NoRecoil"},
    {StateData::LightRecoil, "LightRecoil"},
    {StateData::MediumRecoil, "MediumRecoil"},
    {StateData::HeavyRecoil, "HeavyRecoil"},
};
const EnumValueTable kRecoilStateTable = {4, kRecoilStates};

// Treats null and "" alike, so every optional string field can be tested without a separate null
// check.
bool isEmpty(const char* text)
{
   return !text || !text[0];
}

const char* orEmpty(const char* text)
{
   return text ? text : "";
}

using DataBlockRef::writeDataBlockId;
using DataBlockRef::readDataBlockId;

// Two steps, because the shape keeps names in one table and nodes refer to them by index. The
// result is -1 when the name is not in the shape at all; otherwise it is whatever findNode returns
// for that name index.
S32 nodeByName(const TSShape* shape, const char* name)
{
   const S32 nameIndex = shape->findName(name);
   return nameIndex < 0 ? -1 : shape->findNode(nameIndex);
}

S32 sequenceByName(const TSShape* shape, const char* name)
{
   const S32 nameIndex = shape->findName(name);
   return nameIndex < 0 ? -1 : shape->findSequence(nameIndex);
}

// Compares raw bytes, so only an exact identity counts: a matrix carrying a rounding error of
// 1e-7, or -0.0 where the identity has 0, is treated as an offset. packData and preload both rely
// on this test.
bool isIdentity(const MatrixF& mat)
{
   const MatrixF identity(true);
   return std::memcmp(mat.m, identity.m, sizeof(mat.m)) == 0;
}

// Id 0 means no block and gives null without a lookup; a block of another class also gives null
// through the dynamic_cast.
template <class T> T* findBlock(S32 id)
{
   return id ? dynamic_cast<T*>(SimDataBlock::findById(SimObjectId(id))) : nullptr;
}
} // namespace

// ---- state records ---------------------------------------------------------------------------

ShapeBaseImageData::StateData::StateData()
    : name(nullptr), ignoreLoadedForReady(false), fire(false), ejectShell(false), allowImageChange(true),
      scaleAnimation(true), direction(true), waitForTimeout(true), timeoutValue(0), energyDrain(0),
      loaded(IgnoreLoaded), spin(IgnoreSpin), recoil(NoRecoil), flashSequence(false), sequence(-1),
      sequenceVis(-1), script(nullptr), emitter(nullptr), emitterId(0), sound(nullptr), soundId(0),
      emitterTime(0), emitterNode(-1)
{
   // -1 in every transition means no transition: setImageState and updateImageState skip any entry
   // that is -1.
   for (S32 i = 0; i < 2; i++)
      transition.loaded[i] = transition.ammo[i] = transition.target[i] = transition.trigger[i] =
          transition.wet[i] = -1;
   transition.timeout = -1;
}

// ---- data block ----------------------------------------------------------------------------------

ShapeBaseImageData::ShapeBaseImageData()
    : bitmapText(gStringTable->insert("")), emap(false), shapeName(gStringTable->insert("")),
      projectile(nullptr), cloakable(true), mountPoint(0), mountOffset(true), eyeOffset(true),
      correctMuzzleVector(true), firstPerson(true), mass(0), usesEnergy(false), minEnergy(2.0f),
      accuFire(false), lightType(NoLight), lightColor(1, 1, 1, 1), lightTime(1000), lightRadius(10.0f),
      casing(nullptr), shellExitDir(1, 0, 1), shellExitVariance(20.0f), shellVelocity(1.0f),
      computeCRC(false), shapeCrc(0), mountTransform(true), retractNode(-1), muzzleNode(-1), textNode(-1),
      ejectNode(-1), spinSequence(-1), ambientSequence(-1), hasAnimation(false), hasFlash(false),
      fireState(-1), projectileId(0), casingId(0), useEyeOffset(false), statesFromNetwork(false)
{
   // The default direction (1, 0, 1) becomes roughly (0.707, 0, 0.707) here, so shellVelocity
   // alone sets the speed. A script value set later is normalized again in ejectShellCasing.
   shellExitDir.normalize();
   // Every per-state array starts with the same defaults as StateData, so a state that a script
   // never mentions compiles to a state with no transitions and no effects.
   for (S32 i = 0; i < MaxStates; i++)
   {
      stateName[i] = nullptr;
      stateTransitionLoaded[i] = stateTransitionNotLoaded[i] = stateTransitionAmmo[i] =
          stateTransitionNoAmmo[i] = stateTransitionTarget[i] = stateTransitionNoTarget[i] =
              stateTransitionWet[i] = stateTransitionNotWet[i] = stateTransitionTriggerUp[i] =
                  stateTransitionTriggerDown[i] = stateTransitionTimeout[i] = nullptr;
      stateTimeoutValue[i] = 0;
      stateWaitForTimeout[i] = true;
      stateFire[i] = false;
      stateEjectShell[i] = false;
      stateEnergyDrain[i] = 0;
      stateAllowImageChange[i] = true;
      stateScaleAnimation[i] = true;
      stateDirection[i] = true;
      stateLoaded[i] = StateData::IgnoreLoaded;
      stateSpin[i] = StateData::IgnoreSpin;
      stateRecoil[i] = StateData::NoRecoil;
      stateSequence[i] = nullptr;
      stateSequenceRandomFlash[i] = false;
      stateIgnoreLoadedForReady[i] = false;
      stateSound[i] = nullptr;
      stateScript[i] = nullptr;
      stateEmitter[i] = nullptr;
      stateEmitterTime[i] = 0;
      stateEmitterNode[i] = nullptr;
   }
}

ShapeBaseImageData::~ShapeBaseImageData() = default;

void ShapeBaseImageData::initPersistFields()
{
   Parent::initPersistFields();

   typedef ShapeBaseImageData C;
   addField("bitmapText", TypeFilename, Offset(bitmapText, C), 1, nullptr,
            "Digit texture a player draws at the image's textNode to show its charge value; empty for none.");
   addField(
       "emap", TypeBool, Offset(emap, C), 1, nullptr,
       "Draw the image with the scene's environment map reflected on it (not while its shape is cloaked).");
   addField("shapeFile", TypeFilename, Offset(shapeName, C), 1, nullptr,
            "The shape file (.dts) of the image, a path in the game's folders.");
   addField("projectile", TypeProjectileDataPtr, Offset(projectile, C), 1, nullptr,
            "ProjectileData the image's scripts fire; the engine itself only sends it to clients.");
   addField("cloakable", TypeBool, Offset(cloakable, C), 1, nullptr,
            "The image turns see-through with the shape that carries it when that shape cloaks.");
   addField("mountPoint", TypeS32, Offset(mountPoint, C), 1, nullptr,
            "Mount point of the carrying shape (its mountN node) that the image is attached to.");
   // offset and rotation both write mountOffset: one sets its translation and the other its
   // rotation, so the two fields combine into one matrix. eyeOffset below works the same way.
   addField("offset", TypeMatrixPosition, Offset(mountOffset, C), 1, nullptr,
            "Position of the image relative to its mount point, in the shape's units.");
   addField("rotation", TypeMatrixRotation, Offset(mountOffset, C), 1, nullptr,
            "Rotation of the image relative to its mount point, as an axis and an angle in degrees.");
   addField("eyeOffset", TypeMatrixPosition, Offset(eyeOffset, C), 1, nullptr,
            "Position of the image relative to the eye in first person; when set, the image follows the view "
            "there instead of the mount point.");
   addField("eyeRotation", TypeMatrixRotation, Offset(eyeOffset, C), 1, nullptr,
            "Rotation of the image relative to the eye in first person, as an axis and an angle in degrees.");
   addField("correctMuzzleVector", TypeBool, Offset(correctMuzzleVector, C), 1, nullptr,
            "In first person, turn the muzzle direction toward the point the view's centre meets, so shots "
            "go where the player looks.");
   addField("firstPerson", TypeBool, Offset(firstPerson, C), 1, nullptr,
            "Whether the image is meant to be drawn in first person; sent to clients, not otherwise read by "
            "the engine.");
   addField("mass", TypeF32, Offset(mass, C), 1, nullptr,
            "Mass added to the carrying shape's mass while the image is mounted.");
   addField("usesEnergy", TypeBool, Offset(usesEnergy, C), 1, nullptr,
            "The image runs on the carrier's energy instead of ammo: it has ammo while the energy is above "
            "minEnergy.");
   addField("minEnergy", TypeF32, Offset(minEnergy, C), 1, nullptr,
            "Energy the carrier must have above which an energy-using image counts as having ammo.");
   addField("accuFire", TypeBool, Offset(accuFire, C), 1, nullptr,
            "Kept for scripts; the engine does not read it.");
   addField("lightType", TypeEnum, Offset(lightType, C), 1, &kLightTypeTable,
            "Light the image gives: NoLight, ConstantLight, PulsingLight (pulses over lightTime) or "
            "WeaponFireLight (fades over lightTime after each shot).");
   addField("lightColor", TypeColorF, Offset(lightColor, C), 1, nullptr,
            "Colour of the image's light at full strength: red, green and blue, each 0 to 1 (alpha is not "
            "used); a pulsing light dims to 15% of it, a fire light fades from it to nothing.");
   addField("lightTime", TypeS32, Offset(lightTime, C), 1, nullptr,
            "Half the period of a pulsing light (dim to full and back takes 2 x lightTime), or how long a "
            "weapon-fire light lasts, in milliseconds; 0 or less keeps a pulsing light steady and turns a "
            "fire light off.");
   addField("lightRadius", TypeF32, Offset(lightRadius, C), 1, nullptr,
            "Reach of the image's light in world units.");
   addField("casing", TypeDebrisDataPtr, Offset(casing, C), 1, nullptr,
            "DebrisData of the shell thrown out in states with stateEjectShell set.");
   addField("shellExitDir", TypePoint3F, Offset(shellExitDir, C), 1, nullptr,
            "Direction a shell leaves in, in the carrying shape's space (not the image's; the default is "
            "right and up).");
   addField("shellExitVariance", TypeF32, Offset(shellExitVariance, C), 1, nullptr,
            "Random spread of the shell's direction, in degrees.");
   addField("shellVelocity", TypeF32, Offset(shellVelocity, C), 1, nullptr,
            "Speed of an ejected shell in world units per second.");

   // Each per-state field is an array of MaxStates entries, addressed from script as stateName[0],
   // stateName[1] and so on. Index i of every array describes the same state i.
   addField("stateName", TypeCaseString, Offset(stateName, C), MaxStates, nullptr,
            "Per state: the name that transitions refer to; state 0 is the one an image starts in.");
   addField("stateTransitionOnLoaded", TypeCaseString, Offset(stateTransitionLoaded, C), MaxStates, nullptr,
            "Per state: state to go to when the image becomes loaded.");
   addField("stateTransitionOnNotLoaded", TypeCaseString, Offset(stateTransitionNotLoaded, C), MaxStates,
            nullptr, "Per state: state to go to when the image becomes unloaded.");
   addField("stateTransitionOnAmmo", TypeCaseString, Offset(stateTransitionAmmo, C), MaxStates, nullptr,
            "Per state: state to go to when the image gets ammo.");
   addField("stateTransitionOnNoAmmo", TypeCaseString, Offset(stateTransitionNoAmmo, C), MaxStates, nullptr,
            "Per state: state to go to when the image runs out of ammo.");
   addField("stateTransitionOnTarget", TypeCaseString, Offset(stateTransitionTarget, C), MaxStates, nullptr,
            "Per state: state to go to when the image gets a target.");
   addField("stateTransitionOnNoTarget", TypeCaseString, Offset(stateTransitionNoTarget, C), MaxStates,
            nullptr, "Per state: state to go to when the image loses its target.");
   addField("stateTransitionOnWet", TypeCaseString, Offset(stateTransitionWet, C), MaxStates, nullptr,
            "Per state: state to go to when the image goes under water.");
   addField("stateTransitionOnNotWet", TypeCaseString, Offset(stateTransitionNotWet, C), MaxStates, nullptr,
            "Per state: state to go to when the image comes out of water.");
   addField("stateTransitionOnTriggerUp", TypeCaseString, Offset(stateTransitionTriggerUp, C), MaxStates,
            nullptr, "Per state: state to go to when the trigger is let go.");
   addField("stateTransitionOnTriggerDown", TypeCaseString, Offset(stateTransitionTriggerDown, C), MaxStates,
            nullptr, "Per state: state to go to when the trigger is pressed.");
   addField("stateTransitionOnTimeout", TypeCaseString, Offset(stateTransitionTimeout, C), MaxStates, nullptr,
            "Per state: state to go to once stateTimeoutValue has passed.");
   addField("stateTimeoutValue", TypeF32, Offset(stateTimeoutValue, C), MaxStates, nullptr,
            "Per state: time in seconds before the timeout transition; also the length the state's animation "
            "is scaled to.");
   addField("stateWaitForTimeout", TypeBool, Offset(stateWaitForTimeout, C), MaxStates, nullptr,
            "Per state: wait for stateTimeoutValue to pass before any transition is taken.");
   addField("stateFire", TypeBool, Offset(stateFire, C), MaxStates, nullptr,
            "Per state: marks the firing state (the first one marked is used); entering it animates the "
            "shape at once.");
   addField("stateEjectShell", TypeBool, Offset(stateEjectShell, C), MaxStates, nullptr,
            "Per state: throw out a casing on entering the state.");
   addField(
       "stateEnergyDrain", TypeF32, Offset(stateEnergyDrain, C), MaxStates, nullptr,
       "Per state: energy per second taken from the carrier while in the state, for images that use energy.");
   addField("stateAllowImageChange", TypeBool, Offset(stateAllowImageChange, C), MaxStates, nullptr,
            "Per state: whether a new image may replace this one while in the state; false holds the change "
            "until a state that allows it.");
   addField("stateDirection", TypeBool, Offset(stateDirection, C), MaxStates, nullptr,
            "Per state: play the state's sequence forward (true) or backward (false).");
   addField("stateLoadedFlag", TypeEnum, Offset(stateLoaded, C), MaxStates, &kLoadedStateTable,
            "Per state: on entering, mark the image Loaded, Empty or leave it as it is (Ignore).");
   addField("stateSpinThread", TypeEnum, Offset(stateSpin, C), MaxStates, &kSpinStateTable,
            "Per state: what the image's spin animation does: Ignore, Stop, SpinUp, SpinDown (over the "
            "timeout) or FullSpeed.");
   addField("stateRecoil", TypeEnum, Offset(stateRecoil, C), MaxStates, &kRecoilStateTable,
            "Per state: recoil the carrier plays on entering: NoRecoil, LightRecoil, MediumRecoil or "
            "HeavyRecoil.");
   addField("stateSequence", TypeString, Offset(stateSequence, C), MaxStates, nullptr,
            "Per state: name of the image's animation sequence played on entering.");
   addField(
       "stateSequenceRandomFlash", TypeBool, Offset(stateSequenceRandomFlash, C), MaxStates, nullptr,
       "Per state: show the sequence's flash (its name with _vis) while the sequence holds a random frame.");
   addField("stateSound", TypeAudioProfilePtr, Offset(stateSound, C), MaxStates, nullptr,
            "Per state: AudioProfile played on clients on entering.");
   addField("stateScript", TypeCaseString, Offset(stateScript, C), MaxStates, nullptr,
            "Per state: method of the data block called on the server on entering, as (%this, %obj, %slot).");
   addField("stateEmitter", TypeParticleEmitterDataPtr, Offset(stateEmitter, C), MaxStates, nullptr,
            "Per state: ParticleEmitterData started on entering.");
   addField("stateEmitterTime", TypeF32, Offset(stateEmitterTime, C), MaxStates, nullptr,
            "Per state: how long the state's emitter runs, in seconds.");
   addField("stateEmitterNode", TypeString, Offset(stateEmitterNode, C), MaxStates, nullptr,
            "Per state: node of the image the emitter is placed at; empty or unknown uses the muzzle.");
   addField("stateIgnoreLoadedForReady", TypeBool, Offset(stateIgnoreLoadedForReady, C), MaxStates, nullptr,
            "Per state: marks the state as ready to fire even when the image is not loaded; the engine only "
            "stores it and sends it to clients.");

   addField("computeCRC", TypeBool, Offset(computeCRC, C), 1, nullptr,
            "Check that each client's copy of shapeFile matches the server's; a client with a different file "
            "is refused.");
}

// A null or empty name gives -1, meaning no transition. An unknown name is logged and gives 0, so
// a misspelt transition sends the image back to its first state instead of leaving it stuck. The
// scan is linear, and the first state with a matching name wins.
S32 ShapeBaseImageData::lookupState(const char* name) const
{
   if (isEmpty(name)) return -1;
   for (S32 i = 0; i < MaxStates; i++)
      if (stateName[i] && std::strcmp(stateName[i], name) == 0) return i;
   Con::errorf("ShapeBaseImageData:: Could not resolve state \"%s\" for image \"%s\"", name,
               orEmpty(getName()));
   return 0;
}

// Rebuilds each StateData from the script arrays. In each transition pair, index 0 is the negative
// case (not loaded, no ammo, no target, not wet, trigger up) and index 1 the positive one. This
// lets the state machine index a pair directly by the image's bool flag, as in
// transition.ammo[image.ammo].
void ShapeBaseImageData::compileStates()
{
   fireState = -1;
   for (S32 i = 0; i < MaxStates; i++)
   {
      StateData& s = states[i];
      s = StateData();
      s.name = stateName[i];
      s.transition.loaded[0] = lookupState(stateTransitionNotLoaded[i]);
      s.transition.loaded[1] = lookupState(stateTransitionLoaded[i]);
      s.transition.ammo[0] = lookupState(stateTransitionNoAmmo[i]);
      s.transition.ammo[1] = lookupState(stateTransitionAmmo[i]);
      s.transition.target[0] = lookupState(stateTransitionNoTarget[i]);
      s.transition.target[1] = lookupState(stateTransitionTarget[i]);
      s.transition.wet[0] = lookupState(stateTransitionNotWet[i]);
      s.transition.wet[1] = lookupState(stateTransitionWet[i]);
      s.transition.trigger[0] = lookupState(stateTransitionTriggerUp[i]);
      s.transition.trigger[1] = lookupState(stateTransitionTriggerDown[i]);
      s.transition.timeout = lookupState(stateTransitionTimeout[i]);
      s.ignoreLoadedForReady = stateIgnoreLoadedForReady[i];
      s.fire = stateFire[i];
      s.ejectShell = stateEjectShell[i];
      s.allowImageChange = stateAllowImageChange[i];
      s.scaleAnimation = stateScaleAnimation[i];
      s.direction = stateDirection[i];
      s.waitForTimeout = stateWaitForTimeout[i];
      s.timeoutValue = stateTimeoutValue[i];
      s.energyDrain = stateEnergyDrain[i];
      // Enum values outside their table fall back to 0, the no-op entry of each table, so a bad
      // value from script never reaches the switch in setImageState.
      s.loaded = StateData::LoadedState(
          stateLoaded[i] >= 0 && stateLoaded[i] < StateData::NumLoadedStates ? stateLoaded[i] : 0);
      s.spin = StateData::SpinState(
          stateSpin[i] >= 0 && stateSpin[i] < StateData::NumSpinStates ? stateSpin[i] : 0);
      s.recoil = StateData::RecoilState(
          stateRecoil[i] >= 0 && stateRecoil[i] < StateData::NumRecoilStates ? stateRecoil[i] : 0);
      s.script = stateScript[i];
      s.emitter = stateEmitter[i];
      s.sound = stateSound[i];
      s.emitterTime = stateEmitterTime[i];
      // Sequence and emitter node stay -1 here; preload fills them once the shape is loaded and
      // its names can be resolved.
      s.sequence = -1;
      s.emitterNode = -1;
      // fireState is the first state marked stateFire; later fire states still fire, but
      // getImageFireState and the ghost check in setImageState use only this one.
      if (s.fire && fireState < 0) fireState = i;
   }
}

// The texture is looked up only for a non-empty name. Compiling is skipped for blocks received
// from a server: their states already came from unpackData, and the script arrays on a client are
// empty.
bool ShapeBaseImageData::onAdd()
{
   if (!Parent::onAdd()) return false;
   if (!isEmpty(bitmapText))
      bitmapTextTexture = TextureRef(bitmapText);
   else
      bitmapTextTexture = TextureRef();
   if (!statesFromNetwork) compileStates();
   return true;
}

// The base name is cut to MaxFlashNameLength before _vis is appended, so "fire" becomes
// "fire_vis". A null name gives just "_vis".
std::string ShapeBaseImageData::flashSequenceName(const char* sequenceName)
{
   std::string name(orEmpty(sequenceName));
   if (name.size() > MaxFlashNameLength) name.resize(MaxFlashNameLength);
   return name + "_vis";
}

// Reports the emitter and sound of every state so they are held while this block is. Null pointers
// for unused states are pushed as well.
void ShapeBaseImageData::gatherHeldDataBlocks(Vector<SimObject*>& blocks)
{
   Parent::gatherHeldDataBlocks(blocks);
   for (const StateData& s : states)
   {
      blocks.push_back(s.emitter);
      blocks.push_back(s.sound);
   }
}

bool ShapeBaseImageData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;

   if (!server)
   {
      // On a client, ids received in unpackData become pointers here. A missing block is only
      // logged, so the image still loads without that projectile, emitter or sound.
      if (!projectile && projectileId != 0 && !(projectile = findBlock<ProjectileData>(projectileId)))
         Con::errorf("Error, unable to load projectile for shapebaseimagedata");
      for (StateData& s : states)
      {
         if (!s.emitter && s.emitterId != 0 && !(s.emitter = findBlock<ParticleEmitterData>(s.emitterId)))
            Con::errorf("Error, unable to load emitter for image datablock");
         if (!s.sound && s.soundId != 0 && !(s.sound = findBlock<AudioProfile>(s.soundId)))
            Con::errorf("Error, unable to load sound profile for image datablock");
      }
   }

   // The eye offset is used only when it differs from the identity, as isIdentity decides.
   useEyeOffset = !isIdentity(eyeOffset);

   // The error text differs by side: on a client an empty shape name can only come from the
   // server's data.
   if (isEmpty(shapeName))
   {
      std::snprintf(errorBuffer, PreloadErrorBufferSize, server ? "it has no shapeFile" : "Bad Datablock from server");
      return false;
   }
   // A server names files for clients to open: both keep them in the tree.
   if (!gResourceManager || !ResourceManager::isSafeFileName(shapeName))
   {
      std::snprintf(errorBuffer, PreloadErrorBufferSize, "Unable to load shape: %s", shapeName);
      return false;
   }
   shape = gResourceManager->load(shapeName, computeCRC);
   if (shape.isNull())
   {
      std::snprintf(errorBuffer, PreloadErrorBufferSize, "Unable to load shape: %s", shapeName);
      return false;
   }
   // With computeCRC set, the server records its file's CRC, which packData sends. A client
   // compares its own file's CRC with that value and fails preload on a mismatch, which refuses
   // the data block.
   if (computeCRC)
   {
      Con::printf("Validation required for shape: %s", shapeName);
      if (server)
         shapeCrc = shape.getCRC();
      else if (shapeCrc != shape.getCRC())
      {
         std::snprintf(errorBuffer, PreloadErrorBufferSize, "Shape \"%s\" does not match version on server.",
                       shapeName);
         return false;
      }
   }

   TSShape* s = shape;
   const S32 nodeCount = s->numNodes;
   const S32 sequenceCount = S32(s->sequences.size());
   // Each named node is optional and stays -1 when absent. A -1 muzzle or eject node makes the
   // node transforms fall back to the image transform itself.
   ejectNode = nodeByName(s, "ejectPoint");
   muzzleNode = nodeByName(s, "muzzlePoint");
   retractNode = nodeByName(s, "retractionPoint");
   textNode = nodeByName(s, "textNode");

   // Without a mountPoint node, mountOffset is used as is. With one, the walk below builds that
   // node's place in the image's own space, and its inverse is applied after mountOffset. This
   // puts the image's mountPoint node, not its origin, on the carrier's mount point.
   mountTransform = mountOffset;
   const S32 mountNode = nodeByName(s, "mountPoint");
   if (mountNode >= 0)
   {
      // total = local × total at each step, so after the walk it is the product of default
      // transforms from the root down to mountPoint. For a node with a parent, that is parent ×
      // node.
      MatrixF total(true);
      // Parents are checked against the node count: the walk may not leave
      // the table nor loop.
      for (S32 node = mountNode, steps = 0; node >= 0 && node < nodeCount && steps < nodeCount;
           node = s->nodes[node].parentIndex, steps++)
      {
         MatrixF local;
         const Quat16& q = s->defaultRotations[node];
         // Default rotations are stored as 16-bit integers; dividing each by 32767 gives the float
         // quaternion components in [-1, 1].
         QuatF(q.x / 32767.0f, q.y / 32767.0f, q.z / 32767.0f, q.w / 32767.0f).setMatrix(&local);
         local.setPosition(s->defaultTranslations[node]);
         // The temporary copy keeps the right-hand operand intact while total is overwritten with
         // the product.
         total.mul(local, MatrixF(total));
      }
      total.inverse();
      mountTransform.mul(mountOffset, total);
   }

   hasAnimation = false;
   hasFlash = false;
   // Server-compiled states resolve names against the shape. States from the network only have
   // their indices checked, since a client has no names to resolve.
   for (S32 i = 0; i < MaxStates; i++)
   {
      StateData& state = states[i];
      if (!statesFromNetwork)
      {
         if (!isEmpty(stateSequence[i])) state.sequence = sequenceByName(s, stateSequence[i]);
         state.flashSequence = false;
         state.sequenceVis = -1;
         // A flash sequence is used only when the state names a sequence, asks for random flash,
         // and the shape really has the matching _vis sequence.
         if (!isEmpty(stateSequence[i]) && stateSequenceRandomFlash[i])
         {
            state.sequenceVis = sequenceByName(s, flashSequenceName(stateSequence[i]).c_str());
            state.flashSequence = state.sequenceVis != -1;
         }
         state.ignoreLoadedForReady = stateIgnoreLoadedForReady[i];
         state.emitterNode = isEmpty(stateEmitterNode[i]) ? -1 : nodeByName(s, stateEmitterNode[i]);
         // An empty or unknown emitter node falls back to the muzzle, which itself may be -1; the
         // image transform then stands in.
         if (state.emitterNode == -1) state.emitterNode = muzzleNode;
      }
      else
      {
         // Indices from a server are checked against this shape.
         if (state.sequence < -1 || state.sequence >= sequenceCount) state.sequence = -1;
         if (state.sequenceVis < -1 || state.sequenceVis >= sequenceCount) state.sequenceVis = -1;
         if (state.sequenceVis == -1) state.flashSequence = false;
         if (state.emitterNode < 0 || state.emitterNode >= nodeCount) state.emitterNode = muzzleNode;
      }
      // These two flags decide whether setImage creates the animation and flash threads at all, so
      // a state sequence on an image without them never plays.
      if (state.sequence != -1) hasAnimation = true;
      if (state.flashSequence) hasFlash = true;
   }

   // Both sequences are optional and looked up by fixed names. Where found, setImage starts them
   // on ghosts at normal speed.
   ambientSequence = sequenceByName(s, "ambient");
   spinSequence = sequenceByName(s, "spin");

   // The casing is resolved from its id only on clients; the server already holds the pointer from
   // script.
   if (!server && !casing && casingId != 0 && !(casing = findBlock<DebrisData>(casingId)))
      Con::errorf("ShapeBaseImageData::preload: Invalid packet, bad datablockId(casing): 0x%x", casingId);

   // The second argument is !server, matching setImage, which passes isGhost(). The instance is
   // deleted at once and nothing from it is kept.
   TSShapeInstance* instance = new TSShapeInstance(shape, !server);
   delete instance;
   return true;
}

// Every field written here is read back by unpackData in the same order and with the same widths;
// adding, moving or resizing one field here without the matching change there shifts everything
// after it.
void ShapeBaseImageData::packData(BitStream* stream)
{
   Parent::packData(stream);

   stream->writeString(orEmpty(bitmapText));
   // The CRC is sent only when validation is on; the flag alone tells the client whether to read
   // it.
   if (stream->writeFlag(computeCRC)) stream->write(shapeCrc);
   stream->writeFlag(emap);
   stream->writeString(orEmpty(shapeName));
   stream->write(mountPoint);
   // A set flag means identity and no matrix follows, which saves the transform for the common
   // case. The exact-byte test decides which case applies.
   if (!stream->writeFlag(isIdentity(mountOffset))) stream->writeTransform(mountOffset);
   if (!stream->writeFlag(isIdentity(eyeOffset))) stream->writeTransform(eyeOffset);
   stream->writeFlag(correctMuzzleVector);
   stream->writeFlag(firstPerson);
   stream->write(mass);
   stream->writeFlag(usesEnergy);
   stream->write(minEnergy);
   stream->writeFlag(hasFlash);
   // With packed set, the ids stored earlier are sent again; otherwise the id of the resolved
   // block is sent, or 0 for none.
   writeDataBlockId(stream, packed ? projectileId : (projectile ? S32(projectile->getId()) : 0));
   stream->writeFlag(cloakable);
   // Two bits carry the four light types. Radius, time and colour follow only for a lit image.
   stream->writeInt(lightType, 2);
   if (lightType != NoLight)
   {
      stream->write(lightRadius);
      stream->write(lightTime);
      // Each channel travels as a 7-bit unit float, so values are taken in 0..1 with 127 steps;
      // alpha is sent although registerImageLights does not use it.
      stream->writeUnitFloat(lightColor.red, 7);
      stream->writeUnitFloat(lightColor.green, 7);
      stream->writeUnitFloat(lightColor.blue, 7);
      stream->writeUnitFloat(lightColor.alpha, 7);
   }
   stream->write(shellExitDir.x);
   stream->write(shellExitDir.y);
   stream->write(shellExitDir.z);
   stream->write(shellExitVariance);
   stream->write(shellVelocity);
   writeDataBlockId(stream, packed ? casingId : (casing ? S32(casing->getId()) : 0));

   // A state without a name sends only a cleared flag. The client then keeps a default StateData
   // for that index, with every transition -1.
   for (const StateData& s : states)
   {
      if (!stream->writeFlag(!isEmpty(s.name))) continue;
      stream->writeString(s.name);
      const S32 targets[] = {s.transition.loaded[0],  s.transition.loaded[1], s.transition.ammo[0],
                             s.transition.ammo[1],    s.transition.target[0], s.transition.target[1],
                             s.transition.wet[0],     s.transition.wet[1],    s.transition.trigger[0],
                             s.transition.trigger[1], s.transition.timeout};
      // Targets are shifted by one so that -1 (no transition) is sent as 0. A transition to state
      // 3 is written as 4.
      for (S32 target : targets)
         stream->writeInt(target + 1, NumStateBits);
      // Zero timeouts and drains are common, so only a flag is written for them; the client resets
      // both to 0 before the optional read.
      if (stream->writeFlag(s.timeoutValue != 0)) stream->write(s.timeoutValue);
      stream->writeFlag(s.waitForTimeout);
      stream->writeFlag(s.fire);
      stream->writeFlag(s.ejectShell);
      stream->writeFlag(s.scaleAnimation);
      stream->writeFlag(s.direction);
      if (stream->writeFlag(s.energyDrain != 0)) stream->write(s.energyDrain);
      // Three bits per enum. unpackData maps values past each table back to 0.
      stream->writeInt(s.loaded, 3);
      stream->writeInt(s.spin, 3);
      stream->writeInt(s.recoil, 3);
      // Sequence indices go as 16-bit signed values only when set. preload on the client then
      // checks them against its own copy of the shape.
      if (stream->writeFlag(s.sequence != -1)) stream->writeSignedInt(s.sequence, 16);
      if (stream->writeFlag(s.sequenceVis != -1)) stream->writeSignedInt(s.sequenceVis, 16);
      stream->writeFlag(s.flashSequence);
      stream->writeFlag(s.ignoreLoadedForReady);
      const S32 emitterId = packed ? s.emitterId : (s.emitter ? S32(s.emitter->getId()) : 0);
      // Only ids of at least FirstDataBlockId fit the offset encoding; smaller ones send just the
      // cleared flag and no time or node.
      if (stream->writeFlag(emitterId >= FirstDataBlockId))
      {
         stream->writeInt(emitterId - FirstDataBlockId, DataBlockIdBits);
         stream->write(s.emitterTime);
         stream->write(s.emitterNode);
      }
      // The sound id goes through the shared data block id writer, with 0 for none, as the
      // projectile and casing ids do.
      writeDataBlockId(stream, packed ? s.soundId : (s.sound ? S32(s.sound->getId()) : 0));
   }
}

void ShapeBaseImageData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);

   // readInternedString keeps one shared copy of each string, so later pointer comparisons and
   // lookups use the interned text.
   bitmapText = stream->readInternedString();
   // A server names a texture for clients to open: keep it in the tree.
   if (!isEmpty(bitmapText) && !ResourceManager::isSafeFileName(bitmapText))
      bitmapText = gStringTable->insert("");
   computeCRC = stream->readFlag();
   if (computeCRC) stream->read(&shapeCrc);
   emap = stream->readFlag();
   shapeName = stream->readInternedString();
   stream->read(&mountPoint);
   // A set flag means the server's matrix was exactly the identity, and no transform follows.
   if (stream->readFlag())
      mountOffset.identity();
   else
      stream->readTransform(&mountOffset);
   if (stream->readFlag())
      eyeOffset.identity();
   else
      stream->readTransform(&eyeOffset);
   correctMuzzleVector = stream->readFlag();
   firstPerson = stream->readFlag();
   stream->read(&mass);
   usesEnergy = stream->readFlag();
   stream->read(&minEnergy);
   hasFlash = stream->readFlag();
   projectileId = readDataBlockId(stream);
   cloakable = stream->readFlag();
   lightType = stream->readInt(2);
   if (lightType != NoLight)
   {
      stream->read(&lightRadius);
      stream->read(&lightTime);
      lightColor.red = stream->readUnitFloat(7);
      lightColor.green = stream->readUnitFloat(7);
      lightColor.blue = stream->readUnitFloat(7);
      lightColor.alpha = stream->readUnitFloat(7);
   }
   stream->read(&shellExitDir.x);
   stream->read(&shellExitDir.y);
   stream->read(&shellExitDir.z);
   stream->read(&shellExitVariance);
   stream->read(&shellVelocity);
   casingId = readDataBlockId(stream);

   // fireState is recomputed from the received states, as compileStates does on the server.
   fireState = -1;
   for (S32 i = 0; i < MaxStates; i++)
   {
      StateData& s = states[i];
      // The record is reset first, so an index whose flag is cleared ends as a default state with
      // no name and no transitions.
      s = StateData();
      if (!stream->readFlag()) continue;
      s.name = stream->readInternedString(true);
      S32* targets[] = {&s.transition.loaded[0],  &s.transition.loaded[1], &s.transition.ammo[0],
                        &s.transition.ammo[1],    &s.transition.target[0], &s.transition.target[1],
                        &s.transition.wet[0],     &s.transition.wet[1],    &s.transition.trigger[0],
                        &s.transition.trigger[1], &s.transition.timeout};
      // Four bits give index + 1 up to 15: every value names a state or none.
      for (S32* target : targets)
         *target = stream->readInt(NumStateBits) - 1;
      // The zero defaults are set before the optional reads, so an omitted timeout or drain really
      // reads as 0.
      s.timeoutValue = 0;
      if (stream->readFlag()) stream->read(&s.timeoutValue);
      s.waitForTimeout = stream->readFlag();
      s.fire = stream->readFlag();
      s.ejectShell = stream->readFlag();
      s.scaleAnimation = stream->readFlag();
      s.direction = stream->readFlag();
      s.energyDrain = 0;
      if (stream->readFlag()) stream->read(&s.energyDrain);
      // Values past the tables fall back to the no-op entry.
      const S32 loaded = stream->readInt(3), spin = stream->readInt(3), recoil = stream->readInt(3);
      s.loaded = StateData::LoadedState(loaded < StateData::NumLoadedStates ? loaded : 0);
      s.spin = StateData::SpinState(spin < StateData::NumSpinStates ? spin : 0);
      s.recoil = StateData::RecoilState(recoil < StateData::NumRecoilStates ? recoil : 0);
      // These indices are not yet checked; preload clamps them against this client's shape because
      // statesFromNetwork is set below.
      s.sequence = stream->readFlag() ? stream->readSignedInt(16) : -1;
      s.sequenceVis = stream->readFlag() ? stream->readSignedInt(16) : -1;
      s.flashSequence = stream->readFlag();
      s.ignoreLoadedForReady = stream->readFlag();
      if (stream->readFlag())
      {
         // The id is restored by adding back the offset that packData removed, so 37 on the wire
         // becomes id 40.
         s.emitterId = stream->readInt(DataBlockIdBits) + FirstDataBlockId;
         stream->read(&s.emitterTime);
         stream->read(&s.emitterNode);
      }
      s.soundId = readDataBlockId(stream);
      if (s.fire && fireState < 0) fireState = i;
   }
   // Set last: onAdd then skips compileStates, and preload checks indices instead of looking up
   // names.
   statesFromNetwork = true;
}

// ---- ShapeBase: image slots ------------------------------------------------------------------

namespace
{
// Net string tags are reference counted. Every tag stored in a slot is retained once, and released
// once when replaced or cleared.
void retainTag(U32 id)
{
   if (id && gNetStringTable) gNetStringTable->incStringRef(id);
}

// The id is zeroed after release, so releasing the same variable twice drops only one reference.
void releaseTag(U32& id)
{
   if (id && gNetStringTable) gNetStringTable->removeString(id);
   id = 0;
}

// Gives "" for tag 0, without a table, or for an unknown tag, so callers never get null.
const char* tagText(U32 id)
{
   const char* text = id && gNetStringTable ? gNetStringTable->lookupString(id) : nullptr;
   return text ? text : "";
}

// False for a negative or out-of-range sequence index, so a thread with no sequence set never
// counts as cyclic.
bool isCyclic(TSShapeInstance* instance, TSThread* thread)
{
   const S32 sequence = instance->getSequence(thread);
   const TSShape* shape = instance->getShape();
   return sequence >= 0 && sequence < S32(shape->sequences.size()) &&
          (shape->sequences[sequence].flags & TSShape::Sequence::Cyclic) != 0;
}
} // namespace

// Clears a slot completely but leaves mask bits, mass and the light set to the caller. Threads
// belong to the shape instance, so they are only nulled after it is deleted.
void ShapeBase::resetImageSlot(U32 slot)
{
   MountedImage& image = mMountedImageList[slot];
   // Deleting a null instance does nothing, so an empty slot can be reset safely twice.
   delete image.shapeInstance;
   image.shapeInstance = nullptr;
   image.ambientThread = image.animThread = image.flashThread = image.spinThread = nullptr;
   if (image.soundHandle)
   {
      alxStop(image.soundHandle);
      image.soundHandle = NULL_AUDIOHANDLE;
   }
   image.soundLooping = false;
   for (MountedImage::ImageEmitter& entry : image.emitters)
   {
      // Emitters are not deleted outright: deleteWhenEmpty lets their particles finish before they
      // go.
      if (entry.emitter) entry.emitter->deleteWhenEmpty();
      entry.emitter = nullptr;
      entry.time = 0;
      entry.node = -1;
   }
   image.dataBlock = nullptr;
   image.changePending = false;
   image.nextImage = nullptr;
   // Both the current and the pending skin tag give up their reference; releaseTag also zeroes
   // them.
   releaseTag(image.skinNameHandle);
   releaseTag(image.nextSkinNameHandle);
   image.state = nullptr;
   image.loaded = image.ammo = image.triggerDown = false;
}

// Mounting the image and skin already in the slot cancels any pending change and keeps the current
// state, instead of restarting at state 0. True is returned for any valid slot, even when setImage
// only queues the change.
bool ShapeBase::mountImage(ShapeBaseImageData* imageData, U32 slot, bool loaded, U32 skinTag)
{
   if (slot >= MaxMountedImages) return false;
   MountedImage& image = mMountedImageList[slot];
   // The dataBlock test keeps a null imageData from matching an empty slot here; setImage handles
   // that case itself.
   if (image.dataBlock && image.dataBlock == imageData && image.skinNameHandle == skinTag)
   {
      image.changePending = false;
      image.nextImage = nullptr;
      releaseTag(image.nextSkinNameHandle);
      return true;
   }
   // Ammo, trigger and target all start false for a newly mounted image; only loaded comes from
   // the caller.
   setImage(slot, imageData, skinTag, loaded, false, false, false);
   return true;
}

bool ShapeBase::unmountImage(U32 slot)
{
   // An empty slot reports false, so a script can tell whether anything was taken out.
   if (slot >= MaxMountedImages || !mMountedImageList[slot].dataBlock) return false;
   setImage(slot, nullptr, 0, true, false, false, false);
   return true;
}

// The object stays in the global light set exactly while at least one slot holds an image with a
// light type. Nothing happens before the object is added, or without a light set.
void ShapeBase::updateImageLightSet()
{
   SimSet* lights = Sim::getLightSet();
   if (!lights || !isProperlyAdded()) return;
   bool lit = false;
   for (const MountedImage& image : mMountedImageList)
      if (image.dataBlock && image.dataBlock->lightType != ShapeBaseImageData::NoLight) lit = true;
   if (lit)
      lights->addObject(this);
   else
      lights->removeObject(this);
}

// Replaces the image in a slot, deferring the change while the current state forbids it. Scripts
// run on both the way out (onUnmount) and the way in (onMount and state scripts), and any of them
// may delete the object.
void ShapeBase::setImage(U32 slot, ShapeBaseImageData* imageData, U32 skinTag, bool loaded, bool ammo,
                         bool triggerDown, bool target)
{
   if (slot >= MaxMountedImages) return;
   MountedImage& image = mMountedImageList[slot];

   // Same block, including both null: only the pending change is cancelled and the skin updated,
   // and the state is kept.
   if (image.dataBlock == imageData)
   {
      image.changePending = false;
      image.nextImage = nullptr;
      releaseTag(image.nextSkinNameHandle);
      if (imageData && image.skinNameHandle != skinTag) setImageSkin(skinTag, slot);
      return;
   }

   // Only the server defers a change; ghosts follow the server's choice at once. Unmounting, where
   // imageData is null, is never deferred.
   if (!isGhost() && imageData && image.dataBlock && image.state && !image.state->allowImageChange)
   {
      image.changePending = true;
      image.nextImage = imageData;
      // Block holds are refreshed so the pending block is kept alive while it waits in nextImage.
      updateDataBlockHolds();
      // The new tag is retained before the old pending one is released, so passing the same tag
      // again never drops its count to zero in between.
      retainTag(skinTag);
      releaseTag(image.nextSkinNameHandle);
      image.nextSkinNameHandle = skinTag;
      image.nextLoaded = loaded;
      return;
   }

   // Each slot has its own mask bit, ImageMaskN shifted by the slot index, so slot 2 marks bit
   // ImageMaskN << 2.
   setMaskBits(ImageMaskN << slot);
   // alive turns null if a script deletes this object, which is checked after each script call.
   SimObjectPtr<ShapeBase> alive(this);
   if (!isGhost() && image.dataBlock)
   {
      char index[16];
      std::snprintf(index, sizeof(index), "%u", slot);
      char self[16];
      std::snprintf(self, sizeof(self), "%u", U32(getId()));
      // onUnmount gets the old block as %this, with the object id and slot as strings, before the
      // slot is cleared.
      Con::executef(image.dataBlock, 3, "onUnmount", self, index);
      if (!alive) return;
   }

   // The slot is cleared and the mass updated even when unmounting, so an empty slot adds no mass.
   resetImageSlot(slot);
   updateMass();
   if (!imageData)
   {
      updateImageLightSet();
      return;
   }

   image.dataBlock = imageData;
   updateDataBlockHolds();
   // Every image starts in state 0. setImageState below is forced so that state is really entered,
   // since image.state already points at it.
   image.state = &imageData->states[0];
   retainTag(skinTag);
   image.skinNameHandle = skinTag;
   if (!imageData->shape.isNull())
   {
      image.shapeInstance = new TSShapeInstance(imageData->shape, isGhost());
      if (isGhost())
      {
         // Each ghost instance gets its own material list before reSkinName changes materials.
         image.shapeInstance->cloneMaterialList();
         if (skinTag) image.shapeInstance->reSkinName(tagText(skinTag));
      }
   }

   image.loaded = loaded;
   image.ammo = ammo;
   image.triggerDown = triggerDown;
   image.target = target;
   image.wet = false;
   image.delayTime = 0;
   // A weapon-fire light waits for a shot; other lights run from the mount.
   image.lightStart = Sim::getCurrentTime();
   // A fire light's start is pushed back by lightTime + 1 ms, so the elapsed time already exceeds
   // the period and the light stays off. With lightTime 1000, lightStart becomes now − 1001.
   if (imageData->lightType == ShapeBaseImageData::WeaponFireLight)
      image.lightStart -= U32(imageData->lightTime > 0 ? imageData->lightTime : 0) + 1;
   // Threads exist only on ghosts. The animation and flash threads wait at time scale 0 until a
   // state sets their sequence; the ambient and spin threads run at once.
   if (isGhost() && image.shapeInstance)
   {
      TSShapeInstance* si = image.shapeInstance;
      if (imageData->hasAnimation)
      {
         image.animThread = si->addThread();
         si->setTimeScale(image.animThread, 0);
      }
      if (imageData->hasFlash)
      {
         image.flashThread = si->addThread();
         si->setTimeScale(image.flashThread, 0);
      }
      if (imageData->ambientSequence != -1)
      {
         image.ambientThread = si->addThread();
         si->setSequence(image.ambientThread, imageData->ambientSequence, 0);
         si->setTimeScale(image.ambientThread, 1);
      }
      if (imageData->spinSequence != -1)
      {
         image.spinThread = si->addThread();
         si->setSequence(image.spinThread, imageData->spinSequence, 0);
         si->setTimeScale(image.spinThread, 1);
      }
   }

   // Forced, because image.state already points at state 0, and an unforced call would be treated
   // as re-entering that state.
   setImageState(slot, 0, true);
   // Entering state 0 may run its stateScript, which can delete the object.
   if (!alive) return;
   updateMass();
   updateImageLightSet();
   // The dataBlock check is needed because a state script may already have unmounted the image
   // again.
   if (!isGhost() && image.dataBlock)
   {
      char index[16];
      std::snprintf(index, sizeof(index), "%u", slot);
      char self[16];
      std::snprintf(self, sizeof(self), "%u", U32(getId()));
      Con::executef(image.dataBlock, 3, "onMount", self, index);
   }
}

// The new tag is retained before the old one is released, which keeps a tag that is both old and
// new alive. Ghosts reskin at once (only for a nonzero tag); the server marks the slot to send the
// change.
void ShapeBase::setImageSkin(U32 skinTag, U32 slot)
{
   if (slot >= MaxMountedImages) return;
   MountedImage& image = mMountedImageList[slot];
   if (image.skinNameHandle == skinTag) return;
   retainTag(skinTag);
   releaseTag(image.skinNameHandle);
   image.skinNameHandle = skinTag;
   if (isGhost())
   {
      if (image.shapeInstance && skinTag) image.shapeInstance->reSkinName(tagText(skinTag));
   }
   else
      setMaskBits(ImageMaskN << slot);
}

ShapeBaseImageData* ShapeBase::getMountedImage(U32 slot)
{
   return slot < MaxMountedImages ? mMountedImageList[slot].dataBlock : nullptr;
}

// Null unless a change is really pending, even if nextImage still holds a pointer.
ShapeBaseImageData* ShapeBase::getPendingImage(U32 slot)
{
   if (slot >= MaxMountedImages || !mMountedImageList[slot].changePending) return nullptr;
   return mMountedImageList[slot].nextImage;
}

// True while the current state has stateFire set, not only on the update where the shot happened.
bool ShapeBase::isImageFiring(U32 slot)
{
   if (slot >= MaxMountedImages) return false;
   const MountedImage& image = mMountedImageList[slot];
   return image.dataBlock && image.state && image.state->fire;
}

bool ShapeBase::isImageMounted(ShapeBaseImageData* imageData)
{
   return getMountSlot(imageData) != -1;
}

// Returns the lowest slot holding the block; the same block in several slots still gives the
// first.
S32 ShapeBase::getMountSlot(ShapeBaseImageData* imageData)
{
   if (!imageData) return -1;
   for (U32 i = 0; i < MaxMountedImages; i++)
      if (mMountedImageList[i].dataBlock == imageData) return S32(i);
   return -1;
}

// Returns 0 for an empty slot, even when a tag from an earlier image was once set.
U32 ShapeBase::getImageSkinTag(U32 slot)
{
   if (slot >= MaxMountedImages || !mMountedImageList[slot].dataBlock) return 0;
   return mMountedImageList[slot].skinNameHandle;
}

const char* ShapeBase::getImageState(U32 slot)
{
   if (slot >= MaxMountedImages) return "";
   const MountedImage& image = mMountedImageList[slot];
   if (!image.dataBlock || !image.state) return "";
   return orEmpty(image.state->name);
}

// Falls back to 0 when the block marks no fire state, so callers always get a valid state index.
S32 ShapeBase::getImageFireState(U32 slot)
{
   if (slot >= MaxMountedImages || !mMountedImageList[slot].dataBlock) return 0;
   const S32 fire = mMountedImageList[slot].dataBlock->fireState;
   return fire < 0 ? 0 : fire;
}

// The base mass is 1 without a data block. Every mounted image's mass is added, so an image with
// mass 5 on a 10-mass shape gives 15 and an inverse of 1/15.
void ShapeBase::updateMass()
{
   mMass = mShapeBaseData ? mShapeBaseData->mass : 1.0f;
   for (const MountedImage& image : mMountedImageList)
      if (image.dataBlock) mMass += image.dataBlock->mass;
   // A massless object takes no impulse rather than an infinite one.
   mOneOverMass = mMass != 0 ? 1.0f / mMass : 0.0f;
}

// ---- ShapeBase: the state machine ------------------------------------------------------------

void ShapeBase::setImageState(U32 slot, U32 newState, bool force)
{
   if (slot >= MaxMountedImages) return;
   MountedImage& image = mMountedImageList[slot];
   ShapeBaseImageData* data = image.dataBlock;
   // Out-of-range state indices are ignored rather than clamped.
   if (!data || newState >= ShapeBaseImageData::MaxStates) return;
   typedef ShapeBaseImageData::StateData StateData;
   SimObjectPtr<ShapeBase> alive(this);

   // Each pass enters one state; states that all pass at once could loop
   // for ever, so one call enters at most as many states as there are.
   for (U32 entered = 0;; entered++)
   {
      // The report is made once per data block through stateCycleReported; after that, cycles
      // return silently.
      if (entered >= U32(ShapeBaseImageData::MaxStates))
      {
         if (data->stateCycleReported) return;
         data->stateCycleReported = true;
         Con::errorf("ShapeBaseImageData \"%s\": states pass through one another without end; staying in "
                     "state \"%s\".",
                     orEmpty(data->getName()), orEmpty(image.state ? image.state->name : nullptr));
         return;
      }
      StateData& stateData = data->states[newState];

      // A ghost does not enter the fire state on its own: only a forced call, or one while already
      // in that state, gets through. The server's updates carry the shot.
      if (isGhost() && !force && S32(newState) == data->fireState && image.state != &data->states[newState])
         return;
      // Shells are ejected on ghosts before the re-entry check, so re-entering an eject state
      // throws another shell.
      if (isGhost() && stateData.ejectShell) ejectShellCasing(slot);
      // The server animates the carrier on entering the fire state, so mount and muzzle transforms
      // read by the fire script reflect the current pose.
      if (!isGhost() && S32(newState) == data->fireState && mShapeInstance) mShapeInstance->animate();

      // Re-entering the current state without force restarts its delay, reruns its script and
      // re-randomises its flash frame. Sound, emitter, sequence and transitions are left alone.
      if (!force && image.state == &stateData)
      {
         image.delayTime = stateData.timeoutValue;
         if (!isGhost() && stateData.script)
         {
            char self[16], index[16];
            std::snprintf(self, sizeof(self), "%u", U32(getId()));
            std::snprintf(index, sizeof(index), "%d", S32(slot));
            Con::executef(data, 3, stateData.script, self, index);
            if (!alive) return;
         }
         if (stateData.flashSequence && image.shapeInstance && image.animThread && image.flashThread)
         {
            image.shapeInstance->setPos(image.animThread, effectRandom.randF());
            image.shapeInstance->setTimeScale(image.animThread, 0);
            image.shapeInstance->setPos(image.flashThread, 0);
         }
         return;
      }

      // The previous state and its remaining delay are kept for the spin-ramp handover further
      // down.
      StateData* lastState = image.state;
      const F32 lastDelay = image.delayTime;
      image.state = &stateData;

      // Only looping sounds are stopped on leaving a state; one-shot sounds play out.
      if (image.soundLooping && image.soundHandle)
      {
         alxStop(image.soundHandle);
         image.soundHandle = NULL_AUDIOHANDLE;
         image.soundLooping = false;
      }

      // A pending change happens on entering the first state that allows it. The skin tag moves
      // out of nextSkinNameHandle first, setImage retains its own reference, and this reference is
      // then released.
      if (image.changePending && stateData.allowImageChange)
      {
         U32 skin = image.nextSkinNameHandle;
         image.nextSkinNameHandle = 0;
         setImage(slot, image.nextImage, skin, image.nextLoaded, false, false, false);
         releaseTag(skin);
         return;
      }

      TSShapeInstance* si = image.shapeInstance;
      // Cyclic animation and flash threads are rewound and stopped on every state change, so a
      // looping sequence from the last state does not keep running into this one.
      if (si && image.animThread && isCyclic(si, image.animThread))
      {
         si->setPos(image.animThread, 0);
         si->setTimeScale(image.animThread, 0);
      }
      if (si && image.flashThread && isCyclic(si, image.flashThread))
      {
         si->setPos(image.flashThread, 0);
         si->setTimeScale(image.flashThread, 0);
      }

      // Immediate transitions are checked in a fixed order: loaded, ammo, target, wet, trigger.
      // The first that is not -1 wins, and each flag's bool picks index 0 or 1. A state that
      // passes on this way runs none of its own effects: no sound, sequence or script.
      const S32 immediate[] = {stateData.transition.loaded[image.loaded],
                               stateData.transition.ammo[image.ammo],
                               stateData.transition.target[image.target], stateData.transition.wet[image.wet],
                               stateData.transition.trigger[image.triggerDown]};
      S32 next = -1;
      for (S32 target : immediate)
         if (target != -1)
         {
            next = target;
            break;
         }
      // Passing on loops instead of recursing; the counter at the top bounds the chain.
      if (next != -1)
      {
         newState = U32(next);
         force = false;
         continue;
      }

      // The delay starts at the state's timeout; updateImageState counts it down.
      image.delayTime = stateData.timeoutValue;
      // Only Loaded and Empty change the flag; IgnoreLoaded leaves it as it was.
      if (stateData.loaded != StateData::IgnoreLoaded) image.loaded = stateData.loaded == StateData::Loaded;
      // The fire count is a 3-bit counter on the server, so 7 wraps to 0. The mask bit sends the
      // new count to clients.
      if (!isGhost() && stateData.fire)
      {
         setMaskBits(ImageMaskN << slot);
         image.fireCount = (image.fireCount + 1) & 7;
      }
      // The hook is called on both server and ghosts; the object is checked afterwards, as with
      // scripts.
      if (stateData.recoil != StateData::NoRecoil)
      {
         onImageRecoil(slot, stateData.recoil);
         if (!alive) return;
      }
      // Sounds play only on ghosts. Whether a sound loops comes from its description, and only
      // looping ones are stopped on the next state change.
      if (isGhost() && stateData.sound)
      {
         image.soundHandle = alxPlayProfile(stateData.sound, &getRenderTransform());
         const AudioDescription* description = stateData.sound->mDescriptionObject;
         image.soundLooping = description && description->mDescription.mIsLooping;
      }
      if (si && image.animThread && stateData.sequence != -1)
      {
         // A forward sequence starts at position 0 and a backward one at 1, its end.
         si->setSequence(image.animThread, stateData.sequence, stateData.direction ? 0.0f : 1.0f);
         F32 scale = 1;
         // Scaling fits the sequence into the timeout: a 2 s sequence in a 0.5 s state plays at
         // 4×. Without scaling, or with a zero timeout, it plays at normal speed, and backward
         // states negate the scale.
         if (stateData.scaleAnimation && stateData.timeoutValue != 0)
            scale = si->getDuration(image.animThread) / stateData.timeoutValue;
         // With a flash, the animation thread is frozen at a random frame and the _vis sequence
         // plays on the flash thread at the fitted speed.
         if (stateData.flashSequence && image.flashThread)
         {
            si->setPos(image.animThread, effectRandom.randF());
            si->setTimeScale(image.animThread, 0);
            si->setSequence(image.flashThread, stateData.sequenceVis, 0);
            si->setTimeScale(image.flashThread, scale);
         }
         else
            si->setTimeScale(image.animThread, stateData.direction ? scale : -scale);
      }
      if (isGhost() && stateData.emitter) startImageEmitter(image, stateData);
      // Stop and FullSpeed set the spin at once, and SpinUp and SpinDown ramp it in
      // updateImageState. A ramp that replaces the opposite one scales its delay, so the speed
      // carries over. For example, SpinUp with a timeout of 2 left at 0.5 s had reached speed
      // 0.75; a following SpinDown with timeout 2 then starts at a delay of 0.75 × 2 = 1.5, where
      // its speed is also 0.75.
      if (si && image.spinThread)
      {
         switch (stateData.spin)
         {
         case StateData::Stop:
            si->setTimeScale(image.spinThread, 0);
            break;
         case StateData::FullSpeed:
            si->setTimeScale(image.spinThread, 1);
            break;
         default:
            break;
         }
      }
      // A ramp cut short by the opposite ramp continues from where it was.
      if (lastState && lastState->timeoutValue != 0 &&
          ((stateData.spin == StateData::SpinUp && lastState->spin == StateData::SpinDown) ||
           (stateData.spin == StateData::SpinDown && lastState->spin == StateData::SpinUp)))
         image.delayTime = (1 - lastDelay / lastState->timeoutValue) * image.delayTime;
      // The script runs after all other entry effects, with the object id and slot as arguments.
      if (!isGhost() && stateData.script)
      {
         char self[16], index[16];
         std::snprintf(self, sizeof(self), "%u", U32(getId()));
         std::snprintf(index, sizeof(index), "%d", S32(slot));
         Con::executef(data, 3, stateData.script, self, index);
         // A script may delete the object or change the image.
         if (!alive || image.dataBlock != data) return;
      }

      // The image stays in this state unless its delay is already 0 and it has a timeout
      // transition. In that case the next state is entered in this same call, without waiting for
      // an update.
      if (image.delayTime != 0 || stateData.transition.timeout == -1) return;
      newState = U32(stateData.transition.timeout);
      force = false;
   }
}

// Called each update per slot. It counts down the state's delay, drains energy, takes the first
// matching transition and drives spin ramps.
void ShapeBase::updateImageState(U32 slot, F32 dt)
{
   if (slot >= MaxMountedImages) return;
   MountedImage& image = mMountedImageList[slot];
   ShapeBaseImageData* data = image.dataBlock;
   if (!data || !image.state) return;
   ShapeBaseImageData::StateData& stateData = *image.state;
   typedef ShapeBaseImageData::StateData StateData;

   // The delay may go below zero; every test below compares it with 0 instead of expecting it to
   // land there.
   image.delayTime -= dt;

   // Energy is drained on both server and ghost, but only the server decides ammo. It counts as
   // ammo strictly above minEnergy, so with minEnergy 2 an energy of exactly 2 means no ammo.
   if (data->usesEnergy)
   {
      F32 energy = getEnergyLevel() - stateData.energyDrain * dt;
      if (energy < 0) energy = 0;
      setEnergyLevel(energy);
      if (!isGhost())
      {
         const bool ammo = data->minEnergy < energy;
         if (ammo != image.ammo)
         {
            setMaskBits(ImageMaskN << slot);
            image.ammo = ammo;
         }
      }
   }

   // A state that does not wait for its timeout takes immediate transitions at once. Its timeout
   // transition still needs the delay to run out.
   if (image.delayTime <= 0 || !stateData.waitForTimeout)
   {
      const S32 targets[] = {stateData.transition.loaded[image.loaded], stateData.transition.ammo[image.ammo],
                             stateData.transition.target[image.target], stateData.transition.wet[image.wet],
                             stateData.transition.trigger[image.triggerDown]};
      for (S32 target : targets)
         if (target != -1)
         {
            setImageState(slot, U32(target));
            return;
         }
      // setImageState is given no force, so a timeout that points back to the current state only
      // re-enters it: the delay restarts and the script reruns.
      if (image.delayTime <= 0 && stateData.transition.timeout != -1)
      {
         setImageState(slot, U32(stateData.transition.timeout));
         return;
      }
   }

   // SpinUp speed grows from 0 to 1 as the delay runs down, and SpinDown falls from 1 to 0. With a
   // timeout of 2 and 0.5 s left, SpinUp runs at 0.75 and SpinDown at 0.25.
   if (image.shapeInstance && image.spinThread && stateData.timeoutValue != 0)
   {
      if (stateData.spin == StateData::SpinUp)
         image.shapeInstance->setTimeScale(image.spinThread, 1 - image.delayTime / stateData.timeoutValue);
      else if (stateData.spin == StateData::SpinDown)
         image.shapeInstance->setTimeScale(image.spinThread, image.delayTime / stateData.timeoutValue);
   }
}

// Gives a state's emitter a slot among the image's emitters. A running emitter with the same data
// and node just has its time extended to the longer of the two.
void ShapeBase::startImageEmitter(MountedImage& image, ShapeBaseImageData::StateData& state)
{
   MountedImage::ImageEmitter* chosen = nullptr;
   for (MountedImage::ImageEmitter& entry : image.emitters)
   {
      if (entry.emitter && entry.emitter->getEmitterData() == state.emitter &&
          entry.node == state.emitterNode)
      {
         if (state.emitterTime > entry.time) entry.time = state.emitterTime;
         return;
      }
      if (!entry.emitter) chosen = &entry; // the last free one
   }
   // With no free entry, the one with the least time left is replaced.
   if (!chosen)
   {
      chosen = &image.emitters[0];
      for (MountedImage::ImageEmitter& entry : image.emitters)
         if (entry.time < chosen->time) chosen = &entry;
   }
   // The emitter pushed out goes once its particles are gone; released
   // without that it would stay registered for good.
   if (chosen->emitter) chosen->emitter->deleteWhenEmpty();
   chosen->time = state.emitterTime;
   chosen->node = state.emitterNode;
   ParticleEmitter* emitter = new ParticleEmitter;
   emitter->setDataBlock(state.emitter);
   // On failure, registerOrFree disposes of the emitter and the entry stays empty. The time and
   // node set above are then unused.
   if (!emitter->registerOrFree())
   {
      chosen->emitter = nullptr;
      return;
   }
   chosen->emitter = emitter;
}

// Advances every thread by dt, keeps a playing sound at the render transform, and feeds particles
// to running emitters.
void ShapeBase::updateImageAnimation(U32 slot, F32 dt)
{
   if (slot >= MaxMountedImages) return;
   MountedImage& image = mMountedImageList[slot];
   if (!image.dataBlock) return;
   if (TSShapeInstance* si = image.shapeInstance)
   {
      for (TSThread* thread : {image.ambientThread, image.animThread, image.spinThread, image.flashThread})
         if (thread) si->advanceTime(thread, dt);
   }
   if (image.soundHandle) alxSourceMatrixF(image.soundHandle, &getRenderTransform());

   // An emitter whose time has run out is released here on its next update, and its remaining
   // particles are left to finish.
   for (MountedImage::ImageEmitter& entry : image.emitters)
   {
      if (!entry.emitter) continue;
      if (entry.time > 0)
      {
         entry.time -= dt;
         MatrixF mat;
         // Particles leave from the emitter's node on the image, along that node's y axis, and
         // inherit the carrier's velocity; dt is passed in milliseconds.
         getRenderImageTransform(slot, entry.node, &mat);
         const Point3F axis = mat.getColumn(1);
         entry.emitter->emitParticles(mat.getPosition(), axis, getVelocity(), U32(dt * 1000));
      }
      else
      {
         entry.emitter->deleteWhenEmpty();
         entry.emitter = nullptr;
      }
   }
}

// A server-side AI player may set the trigger even with no image mounted.
void ShapeBase::setImageTriggerState(U32 slot, bool down)
{
   if (slot >= MaxMountedImages) return;
   MountedImage& image = mMountedImageList[slot];
   const bool aiServer = !isGhost() && (getTypeMask() & TypeMasks::AIPlayerObjectType);
   if (!aiServer && !image.dataBlock) return;
   if (image.triggerDown == down) return;
   setMaskBits(ImageMaskN << slot);
   image.triggerDown = down;
   // A zero-time update applies the new trigger at once: its transition is taken now, without any
   // delay running down.
   updateImageState(slot, 0);
}

// Ghosts always report false, since the trigger state is only read on the server.
bool ShapeBase::getImageTriggerState(U32 slot)
{
   if (isGhost() || slot >= MaxMountedImages) return false;
   const MountedImage& image = mMountedImageList[slot];
   if (!(getTypeMask() & TypeMasks::AIPlayerObjectType) && !image.dataBlock) return false;
   return image.triggerDown;
}

void ShapeBase::setImageAmmoState(U32 slot, bool ammo)
{
   if (slot >= MaxMountedImages) return;
   MountedImage& image = mMountedImageList[slot];
   // Energy images ignore this call; updateImageState derives their ammo from energy.
   if (!image.dataBlock || image.dataBlock->usesEnergy || image.ammo == ammo) return;
   setMaskBits(ImageMaskN << slot);
   image.ammo = ammo;
}

bool ShapeBase::getImageAmmoState(U32 slot)
{
   return slot < MaxMountedImages && mMountedImageList[slot].dataBlock && mMountedImageList[slot].ammo;
}

void ShapeBase::setImageLoadedState(U32 slot, bool loaded)
{
   if (slot >= MaxMountedImages) return;
   MountedImage& image = mMountedImageList[slot];
   if (!image.dataBlock || image.loaded == loaded) return;
   setMaskBits(ImageMaskN << slot);
   image.loaded = loaded;
}

bool ShapeBase::getImageLoadedState(U32 slot)
{
   return slot < MaxMountedImages && mMountedImageList[slot].dataBlock && mMountedImageList[slot].loaded;
}

// Only slot 0 carries the wet flag, and ImageMaskN is slot 0's mask bit.
void ShapeBase::setImageWetState(bool wet)
{
   MountedImage& image = mMountedImageList[0];
   if (!image.dataBlock || image.wet == wet) return;
   setMaskBits(ImageMaskN);
   image.wet = wet;
}

// Empty here; setImageState still checks the object after calling it, in case it has been deleted.
void ShapeBase::onImageRecoil(U32, ShapeBaseImageData::StateData::RecoilState) {}

// ---- ShapeBase: image transforms -------------------------------------------------------------

void ShapeBase::getMountTransform(U32 mountPoint, MatrixF* mat)
{
   // The node's position is scaled by the object's scale, but its rotation is not. An invalid
   // mount point, missing data or a bad node gives the object's own transform.
   const ShapeBaseData* data = mShapeBaseData;
   if (mountPoint < ShapeBaseData::NumMountPoints && data && mShapeInstance)
   {
      const S32 node = data->mountPointNode[mountPoint];
      if (node >= 0 && node < S32(mShapeInstance->mNodeTransforms.size()))
      {
         MatrixF nodeMat = mShapeInstance->mNodeTransforms[node];
         Point3F position = nodeMat.getPosition();
         position.convolve(getScale());
         nodeMat.setPosition(position);
         mat->mul(getTransform(), nodeMat);
         return;
      }
   }
   *mat = getTransform();
}

// Unlike getMountTransform, the scale multiplies the whole node matrix, so the result's axes carry
// the scale as well as its position.
void ShapeBase::getRenderMountTransform(U32 mountPoint, MatrixF* mat)
{
   const ShapeBaseData* data = mShapeBaseData;
   if (mountPoint < ShapeBaseData::NumMountPoints && data && mShapeInstance)
   {
      const S32 node = data->mountPointNode[mountPoint];
      if (node >= 0 && node < S32(mShapeInstance->mNodeTransforms.size()))
      {
         // The scale matrix sits on the left of the node matrix, so it scales in the carrier's
         // object space after the node's own transform.
         MatrixF scaled(true);
         scaled.scale(getScale());
         MatrixF nodeMat;
         nodeMat.mul(scaled, mShapeInstance->mNodeTransforms[node]);
         mat->mul(getRenderTransform(), nodeMat);
         return;
      }
   }
   *mat = getRenderTransform();
}

// An empty or invalid slot gives the object's transform. The eye offset replaces the mount only
// for an image that has one, and only in first person.
void ShapeBase::getImageTransform(U32 slot, MatrixF* mat)
{
   const MountedImage* image = slot < MaxMountedImages ? &mMountedImageList[slot] : nullptr;
   if (!image || !image->dataBlock)
   {
      *mat = getTransform();
      return;
   }
   const ShapeBaseImageData* data = image->dataBlock;
   // The first-person branch ignores mountPoint and mountTransform entirely and places the image
   // relative to the eye.
   if (data->useEyeOffset && isFirstPerson())
   {
      MatrixF eye;
      getEyeTransform(&eye);
      mat->mul(eye, data->eyeOffset);
   }
   else
   {
      MatrixF mount;
      getMountTransform(U32(data->mountPoint), &mount);
      mat->mul(mount, data->mountTransform);
   }
}

void ShapeBase::getRenderImageTransform(U32 slot, MatrixF* mat)
{
   const MountedImage* image = slot < MaxMountedImages ? &mMountedImageList[slot] : nullptr;
   if (!image || !image->dataBlock)
   {
      *mat = getRenderTransform();
      return;
   }
   const ShapeBaseImageData* data = image->dataBlock;
   if (data->useEyeOffset && isFirstPerson())
   {
      MatrixF eye;
      getRenderEyeTransform(&eye);
      mat->mul(eye, data->eyeOffset);
   }
   else
   {
      MatrixF mount;
      getRenderMountTransform(U32(data->mountPoint), &mount);
      mat->mul(mount, data->mountTransform);
   }
}

// For a valid node, the image instance is animated first, so mNodeTransforms reflect its current
// thread positions before the node is applied.
void ShapeBase::getImageTransform(U32 slot, S32 node, MatrixF* mat)
{
   getImageTransform(slot, mat);
   const MountedImage* image = slot < MaxMountedImages ? &mMountedImageList[slot] : nullptr;
   if (node < 0 || !image || !image->shapeInstance ||
       node >= S32(image->shapeInstance->mNodeTransforms.size()))
      return;
   image->shapeInstance->animate();
   const MatrixF base = *mat;
   mat->mul(base, image->shapeInstance->mNodeTransforms[node]);
}

void ShapeBase::getRenderImageTransform(U32 slot, S32 node, MatrixF* mat)
{
   getRenderImageTransform(slot, mat);
   const MountedImage* image = slot < MaxMountedImages ? &mMountedImageList[slot] : nullptr;
   if (node < 0 || !image || !image->shapeInstance ||
       node >= S32(image->shapeInstance->mNodeTransforms.size()))
      return;
   image->shapeInstance->animate();
   const MatrixF base = *mat;
   mat->mul(base, image->shapeInstance->mNodeTransforms[node]);
}

// An unknown name, null name or empty slot gives node -1, which leaves the plain image transform.
void ShapeBase::getImageTransform(U32 slot, const char* nodeName, MatrixF* mat)
{
   S32 node = -1;
   if (slot < MaxMountedImages && mMountedImageList[slot].dataBlock && nodeName)
   {
      const Resource<TSShape>& shape = mMountedImageList[slot].dataBlock->shape;
      if (!shape.isNull()) node = nodeByName(shape, nodeName);
   }
   getImageTransform(slot, node, mat);
}

// A -1 muzzle node gives the image transform itself through the node check in getImageTransform.
void ShapeBase::getMuzzleTransform(U32 slot, MatrixF* mat)
{
   if (slot >= MaxMountedImages || !mMountedImageList[slot].dataBlock)
   {
      *mat = getTransform();
      return;
   }
   getImageTransform(slot, mMountedImageList[slot].dataBlock->muzzleNode, mat);
}

void ShapeBase::getRenderMuzzleTransform(U32 slot, MatrixF* mat)
{
   if (slot >= MaxMountedImages || !mMountedImageList[slot].dataBlock)
   {
      *mat = getRenderTransform();
      return;
   }
   getRenderImageTransform(slot, mMountedImageList[slot].dataBlock->muzzleNode, mat);
}

void ShapeBase::getRetractionTransform(U32 slot, MatrixF* mat)
{
   if (slot >= MaxMountedImages || !mMountedImageList[slot].dataBlock)
   {
      *mat = getTransform();
      return;
   }
   const ShapeBaseImageData* data = mMountedImageList[slot].dataBlock;
   // Without a retraction node, the muzzle is used, and failing that the image transform.
   getImageTransform(slot, data->retractNode != -1 ? data->retractNode : data->muzzleNode, mat);
}

Point3F ShapeBase::getMuzzlePoint(U32 slot)
{
   MatrixF mat;
   getMuzzleTransform(slot, &mat);
   return mat.getPosition();
}

Point3F ShapeBase::getRenderMuzzlePoint(U32 slot)
{
   MatrixF mat;
   getRenderMuzzleTransform(slot, &mat);
   return mat.getPosition();
}

// Starts from the muzzle's y axis. Only an image with correctMuzzleVector held by a human client
// in first person is turned toward what the eye looks at.
void ShapeBase::getMuzzleVectorFrom(U32 slot, const MatrixF& muzzle, VectorF* vec)
{
   *vec = muzzle.getColumn(1);
   const ShapeBaseImageData* data = slot < MaxMountedImages ? mMountedImageList[slot].dataBlock : nullptr;
   GameConnection* con = getControllingClient();
   if (!data || !data->correctMuzzleVector || !con || con->isAIControlled() || !con->isFirstPerson()) return;

   MatrixF eye;
   getEyeTransform(&eye);
   const Point3F start = eye.getPosition();
   Point3F forward = eye.getColumn(1);
   // The aim point is 500 units along the eye's forward axis. Any hit in any object type pulls it
   // in, while this object's own collision is off.
   Point3F aim = start + forward * 500.0f;
   Container& container = isGhost() ? gClientContainer : gServerContainer;
   RayInfo info;
   disableCollision();
   const bool hit = container.castRay(start, aim, 0xFFFFFFFF, &info);
   enableCollision();
   if (hit) aim = info.point;
   Point3F toAim = aim - start;
   const F32 distance = toAim.len();
   // An aim point nearer than 6 units is pushed out to 6 along the same line, so a hit at 3 units
   // aims at a point 6 units out. Points within 0.2 keep their place.
   if (distance < 6.0f && distance > 0.2f) aim = start + toAim * (6.0f / distance);
   Point3F result = aim - muzzle.getPosition();
   // The corrected direction is used only when the aim point is over 0.2 from the muzzle;
   // otherwise the muzzle axis stays.
   if (result.len() > 0.2f)
   {
      result.normalize();
      *vec = result;
   }
}

void ShapeBase::getMuzzleVector(U32 slot, VectorF* vec)
{
   MatrixF mat;
   getMuzzleTransform(slot, &mat);
   getMuzzleVectorFrom(slot, mat, vec);
}

void ShapeBase::getRenderMuzzleVector(U32 slot, VectorF* vec)
{
   MatrixF mat;
   getRenderMuzzleTransform(slot, &mat);
   getMuzzleVectorFrom(slot, mat, vec);
}

// Throws a casing from the eject node. Its direction is a random spread around y, turned onto
// shellExitDir and then into the carrier's frame.
void ShapeBase::ejectShellCasing(U32 slot)
{
   if (slot >= MaxMountedImages) return;
   const ShapeBaseImageData* data = mMountedImageList[slot].dataBlock;
   if (!data || !data->casing) return;

   MatrixF eject;
   getRenderImageTransform(slot, data->ejectNode, &eject);
   const F32 spread = mDegToRad(data->shellExitVariance);
   const F32 a = effectRandom.randF(-spread, spread);
   const F32 b = effectRandom.randF(-spread, spread);
   // The spread angles tilt y sideways and up by their sines: a spread of 20° gives sines up to
   // about 0.34 before normalizing.
   Point3F dir(std::sin(a), 1.0f, std::sin(b));
   if (dir.len() > 0.0001f) dir.normalize();

   // Turn the y axis onto the exit direction, then into the object's frame.
   Point3F exit = data->shellExitDir;
   if (exit.len() > 0) exit.normalize();
   const Point3F yAxis(0, 1, 0);
   // The turn rotates y onto the exit direction about their cross product. For the default exit
   // (0.707, 0, 0.707), the axis is (0.707, 0, -0.707) and the angle 90°.
   Point3F axis = mCross(yAxis, exit);
   const F32 cosAngle = mDot(yAxis, exit);
   MatrixF turn(true);
   if (axis.len() > 1e-6f)
   {
      axis.normalize();
      // The cosine is clamped to [-1, 1] before acos, since rounding can push a dot of unit
      // vectors just outside.
      AngAxisF(axis, std::acos(cosAngle < -1 ? -1 : (cosAngle > 1 ? 1 : cosAngle))).setMatrix(&turn);
   }
   else if (cosAngle < 0)
      AngAxisF(Point3F(0, 0, 1), M_PI_F).setMatrix(&turn);
   Point3F turned;
   turn.mulV(dir, &turned);
   // The direction is turned by the carrier's transform, not the image's, so shellExitDir is
   // relative to the carrying shape.
   getTransform().mulV(turned, &dir);
   // The velocity is stored before registration, so it is set even when the casing fails to
   // register.
   mLastCasingVelocity = dir * data->shellVelocity;
   Debris* casing = new Debris;
   casing->setDataBlock(data->casing);
   casing->setWorldTransform(getTransform());
   // On failure, registerOrFree disposes of the debris, and init is skipped.
   if (!casing->registerOrFree()) return;
   casing->init(eject.getPosition(), mLastCasingVelocity);
}

// ---- ShapeBase: image script methods -----------------------------------------------------------

namespace
{
// The slot argument, or -1 when it is no image slot.
S32 imageSlotArg(const char* text)
{
   // atoi gives 0 for text that is not a number, so "abc" addresses slot 0.
   const S32 slot = std::atoi(text);
   return slot >= 0 && slot < S32(ShapeBase::MaxMountedImages) ? slot : -1;
}

ShapeBaseImageData* imageDataArg(const char* text)
{
   // Null for an unknown name or an object of another class.
   return dynamic_cast<ShapeBaseImageData*>(Sim::findObject(text));
}
} // namespace

ConsoleMethod(ShapeBase, setImageSkin, void, 4, 4,
              "(slot, skinTag)Sets the skin of the image in slot 0-3 (a tagged string or text); another slot "
              "does nothing.")
{
   const S32 slot = imageSlotArg(argv[2]);
   if (slot < 0) return;
   // takeScriptTag hands over a tag that this method must release. setImageSkin retains its own
   // reference, so the release at the end balances the take.
   U32 skin = ShapeBase::takeScriptTag(argv[3]);
   // A tag mark naming no live tag changes nothing.
   if (!skin && argv[3][0] == 1) return;
   object->setImageSkin(skin, U32(slot));
   releaseTag(skin);
}

ConsoleMethod(
    ShapeBase, mountImage, bool, 4, 6,
    "(ShapeBaseImageData image, int slot, bool loaded=true, string skinTag=NULL)Mounts the image in "
    "the slot (0-3), replacing the slot's image (after its current state allows a change). Returns "
    "true when the image is mounted or waits to be, false for a slot outside 0-3 or an image that is "
    "not a ShapeBaseImageData (each said with the script's file and line). loaded is read only when "
    "it is the last argument given.")
{
   // The script's file and line prefix each warning, or nothing when unknown.
   const char* where = Con::getScriptLocation();
   const std::string location = where ? std::string(where) + ": " : std::string();
   SimObject* found = Sim::findObject(argv[2]);
   ShapeBaseImageData* image = dynamic_cast<ShapeBaseImageData*>(found);
   if (!image)
   {
      if (found)
         Con::warnf("%smountImage: %s is a %s, not a ShapeBaseImageData.", location.c_str(), argv[2],
                    found->getClassName());
      else
         Con::warnf("%smountImage: there is no ShapeBaseImageData named %s.", location.c_str(), argv[2]);
      return false;
   }
   // The slot is checked here rather than through imageSlotArg, so an invalid one can be named in
   // the warning.
   const S32 slot = std::atoi(argv[3]);
   if (slot < 0 || slot >= S32(ShapeBase::MaxMountedImages))
   {
      Con::warnf("%smountImage: slot %s is not an image slot (0-%d).", location.c_str(), argv[3],
                 S32(ShapeBase::MaxMountedImages) - 1);
      return false;
   }
   // The loaded argument counts only when it is the last one given.
   const bool loaded = argc == 5 ? Platform::stringToBool(argv[4]) : true;
   U32 skin = argc == 6 ? ShapeBase::takeScriptTag(argv[5]) : 0;
   // The image's scripts (onUnmount of the image replaced, the first
   // state's) may delete the shape or change the slot again.
   SimObjectHold hold(object);
   object->mountImage(image, U32(slot), loaded, skin);
   releaseTag(skin);
   // Success means the object survived and the slot holds the image now or will once its state
   // allows. The hold keeps the object in memory while checking.
   return !object->isRemoved() &&
          (object->getMountedImage(U32(slot)) == image || object->getPendingImage(U32(slot)) == image);
}

ConsoleMethod(ShapeBase, unmountImage, bool, 3, 3,
              "(int slot)Takes the image out of slot 0-3; returns true when there was one, false for an "
              "empty slot or another slot.")
{
   const S32 slot = imageSlotArg(argv[2]);
   return slot >= 0 && object->unmountImage(U32(slot));
}

ConsoleMethod(
    ShapeBase, getMountedImage, S32, 3, 3,
    "(int slot)Returns the id of the image data block in slot 0-3, 0 when empty or for another slot.")
{
   const S32 slot = imageSlotArg(argv[2]);
   ShapeBaseImageData* image = slot >= 0 ? object->getMountedImage(U32(slot)) : nullptr;
   return image ? S32(image->getId()) : 0;
}

ConsoleMethod(ShapeBase, getPendingImage, S32, 3, 3,
              "(int slot)Returns the id of the image waiting to replace the one in slot 0-3 once its state "
              "allows, 0 when none.")
{
   const S32 slot = imageSlotArg(argv[2]);
   ShapeBaseImageData* image = slot >= 0 ? object->getPendingImage(U32(slot)) : nullptr;
   return image ? S32(image->getId()) : 0;
}

ConsoleMethod(ShapeBase, isImageFiring, bool, 3, 3,
              "(int slot)Returns true while the image in slot 0-3 is in a state with stateFire set.")
{
   const S32 slot = imageSlotArg(argv[2]);
   return slot >= 0 && object->isImageFiring(U32(slot));
}

ConsoleMethod(ShapeBase, isImageMounted, bool, 3, 3,
              "(ShapeBaseImageData db)Returns true when any image slot holds the image.")
{
   ShapeBaseImageData* image = imageDataArg(argv[2]);
   return image && object->isImageMounted(image);
}

ConsoleMethod(ShapeBase, getMountSlot, S32, 3, 3,
              "(ShapeBaseImageData db)Returns the first image slot that holds the image, -1 when none (or "
              "for a name that is no ShapeBaseImageData).")
{
   ShapeBaseImageData* image = imageDataArg(argv[2]);
   return image ? object->getMountSlot(image) : -1;
}

ConsoleMethod(ShapeBase, getImageSkinTag, S32, 3, 3,
              "(int slot)Returns the tag number of the skin of the image in slot 0-3, 0 without an image, -1 "
              "for another slot.")
{
   const S32 slot = imageSlotArg(argv[2]);
   // -1 marks an invalid slot, while 0 means a valid slot without an image or skin.
   return slot >= 0 ? S32(object->getImageSkinTag(U32(slot))) : -1;
}

ConsoleMethod(ShapeBase, getImageState, const char*, 3, 3,
              "(int slot)Returns the name of the current state of the image in slot 0-3, empty without an "
              "image, \"Error\" for another slot.")
{
   const S32 slot = imageSlotArg(argv[2]);
   // An invalid slot returns "Error" to tell it apart from an empty slot's "".
   return slot >= 0 ? object->getImageState(U32(slot)) : "Error";
}

ConsoleMethod(ShapeBase, getMuzzleVector, const char*, 3, 3,
              "(int slot)Returns the direction the image in slot 0-3 fires along: its muzzle's y axis, or "
              "toward what the eye looks at for an image with correctMuzzleVector held by a client in first "
              "person; \"0 1 0\" for another slot.")
{
   const S32 slot = imageSlotArg(argv[2]);
   VectorF vec(0, 1, 0);
   if (slot >= 0) object->getMuzzleVector(U32(slot), &vec);
   // The vector is formatted into the console's return buffer, whose contents are valid only until
   // the next use of that buffer.
   char* buffer = Con::getReturnBuffer(100);
   std::snprintf(buffer, 100, "%g %g %g", vec.x, vec.y, vec.z);
   return buffer;
}

ConsoleMethod(ShapeBase, getMuzzlePoint, const char*, 3, 3,
              "(int slot)Returns the world position of the muzzle of the image in slot 0-3, \"0 0 0\" for "
              "another slot.")
{
   const S32 slot = imageSlotArg(argv[2]);
   Point3F point(0, 0, 0);
   if (slot >= 0) point = object->getMuzzlePoint(U32(slot));
   char* buffer = Con::getReturnBuffer(100);
   std::snprintf(buffer, 100, "%g %g %g", point.x, point.y, point.z);
   return buffer;
}

ConsoleMethod(ShapeBase, getImageTrigger, bool, 3, 3,
              "(int slot)Returns whether the trigger of the image in slot 0-3 is down.")
{
   const S32 slot = imageSlotArg(argv[2]);
   return slot >= 0 && object->getImageTriggerState(U32(slot));
}

ConsoleMethod(ShapeBase, setImageTrigger, bool, 4, 4,
              "(int slot, bool isTriggered)Presses (true) or releases the trigger of the image in slot 0-3 "
              "and returns the trigger's state then (false without an image); false for another slot.")
{
   const S32 slot = imageSlotArg(argv[2]);
   if (slot < 0) return false;
   // The value returned is read back after the change, so it is false for a ghost or for a non-AI
   // shape without an image.
   object->setImageTriggerState(U32(slot), Platform::stringToBool(argv[3]));
   return object->getImageTriggerState(U32(slot));
}

ConsoleMethod(ShapeBase, getImageAmmo, bool, 3, 3,
              "(int slot)Returns whether the image in slot 0-3 has ammo, false without an image.")
{
   const S32 slot = imageSlotArg(argv[2]);
   return slot >= 0 && object->getImageAmmoState(U32(slot));
}

ConsoleMethod(ShapeBase, setImageAmmo, bool, 4, 4,
              "(int slot, bool hasAmmo)Tells the image in slot 0-3 whether it has ammo (its state machine "
              "follows); returns the value given, false for another slot.")
{
   const S32 slot = imageSlotArg(argv[2]);
   if (slot < 0) return false;
   const bool ammo = Platform::stringToBool(argv[3]);
   // The argument is returned whether or not it took effect, even for an energy image that ignores
   // it.
   object->setImageAmmoState(U32(slot), ammo);
   return ammo;
}

ConsoleMethod(ShapeBase, getImageLoaded, bool, 3, 3,
              "(int slot)Returns whether the image in slot 0-3 is loaded, false without an image.")
{
   const S32 slot = imageSlotArg(argv[2]);
   return slot >= 0 && object->getImageLoadedState(U32(slot));
}

ConsoleMethod(ShapeBase, setImageLoaded, bool, 4, 4,
              "(int slot, bool loaded)Tells the image in slot 0-3 whether it is loaded (its state machine "
              "follows); returns the value given, false for another slot.")
{
   const S32 slot = imageSlotArg(argv[2]);
   if (slot < 0) return false;
   const bool loaded = Platform::stringToBool(argv[3]);
   object->setImageLoadedState(U32(slot), loaded);
   return loaded;
}

// ---- ShapeBase: drawing and lights -----------------------------------------------------------

void ShapeBase::prepMountedImageRenderImages(SceneState* state, F32 dist, F32 invScale)
{
   // Queues render images for each slot with both a data block and a shape instance. It is called
   // from prepRenderImage with the carrier's distance and inverse scale.
   for (U32 i = 0; i < MaxMountedImages; i++)
   {
      MountedImage& image = mMountedImageList[i];
      if (!image.dataBlock || !image.shapeInstance) continue;
      TSShapeInstance* si = image.shapeInstance;
      // The image's detail is chosen from the carrier's scaled distance; drawMountedImage chooses
      // again from the image's own distance when it draws.
      si->selectCurrentDetail(dist * invScale);

      const bool plain = mCloakLevel == 0 && mFadeVal == 1;
      // Solid parts are queued for the opaque pass only while the carrier is neither cloaked nor
      // faded, as prepRenderImage does for the shape.
      if (plain && si->hasSolid())
      {
         ShapeImageRenderImage* rimage = new ShapeImageRenderImage;
         rimage->object = this;
         rimage->mIndex = i;
         rimage->translucent = false;
         state->insertRenderImage(rimage);
      }
      // The image's own translucent parts need the sorted pass as well, as
      // does an unmounted object whose shadow is drawn in that pass.
      const bool translucent = si->hasTranslucency() || (mShapeInstance && mShapeInstance->hasTranslucency());
      // A cloaked or faded carrier draws its images entirely in the sorted pass.
      if (!plain || translucent || (!mMount.object && mShadowEnabled))
      {
         ShapeImageRenderImage* rimage = new ShapeImageRenderImage;
         rimage->object = this;
         rimage->mIndex = i;
         rimage->translucent = true;
         rimage->sortType = SceneRenderImage::SortByPoint;
         MatrixF mat;
         getRenderImageTransform(i, &mat);
         // The sort point is the image's position, so its translucent pass orders by the image,
         // not by the carrier.
         rimage->poly[0] = mat.getPosition();
         rimage->pointDist = (rimage->poly[0] - state->getCameraPosition()).len();
         state->insertRenderImage(rimage);
      }
   }
}

void ShapeBase::renderMountedImage(SceneState* state, ShapeImageRenderImage* rimage)
{
   drawMountedImage(state, rimage, false);
}

// Draws one image at its render transform. highestDetail forces detail 0 if the shape has any
// details; otherwise detail follows the unscaled distance to the camera, and 0 without a scene
// state.
void ShapeBase::drawMountedImage(SceneState* state, ShapeImageRenderImage* rimage, bool highestDetail)
{
   if (!rimage || rimage->mIndex >= MaxMountedImages) return;
   MountedImage& image = mMountedImageList[rimage->mIndex];
   ShapeBaseImageData* data = image.dataBlock;
   TSShapeInstance* si = image.shapeInstance;
   if (!data || !si) return;

   MatrixF mat;
   getRenderImageTransform(rimage->mIndex, &mat);
   if (highestDetail && si->getShape()->numDetails > 0)
      si->setCurrentDetail(0);
   else
   {
      const F32 dist = state ? (mat.getPosition() - state->getCameraPosition()).len() : 0.0f;
      si->selectCurrentDetail(dist);
   }
   if (si->getCurrentDetail() < 0) return;

   // Only a cloakable image turns see-through with its carrier; the others stay at full alpha.
   const bool cloaked = data->cloakable && mCloakLevel > 0;
   if (cloaked)
      si->setAlphaAlways(getCloakedImageAlpha());
   else
      si->setAlphaAlways(1.0f);
   // Environment mapping under the shape's own conditions: not cloaked, and
   // switched on for the block and by the preference.
   const bool emap = data->emap && !cloaked && sUseEnvironmentMaps;
   if (emap)
   {
      SceneGraph* graph = getSceneGraph();
      SceneSkyQuery* sky = graph ? dynamic_cast<SceneSkyQuery*>(graph->getCurrentSky()) : nullptr;
      // Without a sky, a map set on an earlier draw stays on the instance and is still used.
      if (sky) si->setEnvironmentMap(sky->getSceneEnvironmentMap());
   }
   // Mapping is turned on only when wanted and a map is really present, so a missing sky map never
   // switches it on with nothing to reflect.
   si->mEnvironmentMapOn = emap && !si->mEnvironmentMap.isNull();

   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   dglMultMatrix(mat);
   si->animate();
   si->render();
   glPopMatrix();
   // Alpha is reset after drawing, so a cloak value does not remain on the shared instance for
   // other uses.
   si->setAlphaAlways(1.0f);
}

// Adds a point light for each lit image to the manager on each frame's registration. Nothing is
// added while the scene itself is being lit.
void ShapeBase::registerImageLights(LightManager* manager, bool lightingScene)
{
   if (lightingScene || !manager) return;
   const U32 now = Sim::getCurrentTime();
   for (U32 i = 0; i < MaxMountedImages; i++)
   {
      MountedImage& image = mMountedImageList[i];
      const ShapeBaseImageData* data = image.dataBlock;
      if (!data || data->lightType == ShapeBaseImageData::NoLight) continue;

      // Without a light time there is nothing to pulse or fade over: a
      // pulsing light shines steadily and a fire light not at all.
      const F32 elapsed = F32(now - image.lightStart);
      const F32 period = F32(data->lightTime);
      F32 intensity = 1;
      if (data->lightType == ShapeBaseImageData::PulsingLight)
      {
         // Pulse intensity swings between 0.15 and 1 over twice lightTime. With lightTime 1000 and
         // 500 ms elapsed, sin(π/2) = 1 gives full strength, and at 1500 ms it drops to 0.15.
         if (period > 0) intensity = (std::sin(M_PI_F * elapsed / period) + 1) * 0.5f * 0.85f + 0.15f;
      }
      else if (data->lightType == ShapeBaseImageData::WeaponFireLight)
      {
         // A fire light fades linearly: with lightTime 200 and 50 ms since the shot, intensity is
         // 0.75, and past 200 ms the light is skipped.
         if (period <= 0 || elapsed > period) continue;
         intensity = 1 - elapsed / period;
      }

      MatrixF mount;
      getRenderMountTransform(U32(data->mountPoint), &mount);
      LightInfo& light = image.light;
      light.mType = LightInfo::Point;
      // The mountTransform translation is added in world axes, not rotated by the mount, to the
      // mount point's world position.
      light.mPosition = mount.getPosition() + data->mountTransform.getPosition();
      light.mRadius = data->lightRadius;
      auto clamp01 = [](F32 v) { return v < 0 ? 0.0f : (v > 1 ? 1.0f : v); };
      light.mColour =
          ColorF(clamp01(data->lightColor.red * intensity), clamp01(data->lightColor.green * intensity),
                 clamp01(data->lightColor.blue * intensity));
      // The light lives in the slot, so the pointer given to the manager stays valid while the
      // image stays mounted.
      manager->addLight(&light);
   }
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(ShapeBaseImageData, onMount, "%this, %obj, %slot", "the image data block",
                   "On the server, when the image is mounted in image slot %slot of the shape %obj.");
ConsoleCallbackDoc(
    ShapeBaseImageData, onUnmount, "%this, %obj, %slot", "the image data block",
    "On the server, when the image is taken out of image slot %slot of %obj (unmounted or replaced).");
ConsoleFieldCallbackDoc(ShapeBaseImageData, stateScript, "%this, %obj, %slot", "the image data block",
                        "On the server, each time the image in slot %slot of %obj enters a state whose "
                        "stateScript names a method (the first state too, when the image is mounted; a state "
                        "that passes to itself again): that method of the data block, such as onFire for "
                        "stateScript[n] = \"onFire\".");
