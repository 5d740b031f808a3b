// The script methods of shape objects (those of the mounted images apart)
// and the shadow detail console function.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "console/finiteArgs.h"
#include "console/simBase.h"
#include "game/gameConnection.h"
#include "game/net/remoteCommand.h"
#include "game/shapeBase/shapeBase.h"
#include "game/shapeBase/shapeShadow.h"
#include "math/mMath.h"
#include "platform/platformString.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netStringTable.h"

namespace
{
// Bounds v to the range lo to hi; for example clampF(1.8, 0, 1.5) gives 1.5, the cap that
// setWhiteOut applies.
F32 clampF(F32 v, F32 lo, F32 hi)
{
   return v < lo ? lo : (v > hi ? hi : v);
}

// First character of a tagged script string; takeScriptTag checks only text[0] against it to
// choose between tag lookup and adding new text.
const char TagByte = 1;

// Parses with atoi, so text that is not a number reads as 0 and passes as slot 0; with count 4,
// "3" gives slot 3, while "4" and "-1" return false and leave *slot unset.
bool validSlot(const char* text, U32 count, U32* slot)
{
   // Reads a signed value first so that negative input is rejected before the cast to U32, instead
   // of wrapping to a huge slot.
   const S32 value = std::atoi(text);
   if (value < 0 || U32(value) >= count) return false;
   *slot = U32(value);
   return true;
}

bool scriptBool(const char* text)
{
   return Platform::stringToBool(text);
}

// Numbers missing from the text keep their 0, so "1 2" reads as (1, 2, 0) and an empty string
// reads as the zero vector.
Point3F readVector(const char* text)
{
   Point3F v(0, 0, 0);
   std::sscanf(text, "%g %g %g", &v.x, &v.y, &v.z);
   return v;
}

// Writes into a 100-byte console return buffer, so the text lives long enough to be handed back as
// a script result; snprintf truncates anything longer.
const char* vectorText(const Point3F& v)
{
   char* buffer = Con::getReturnBuffer(100);
   std::snprintf(buffer, 100, "%g %g %g", v.x, v.y, v.z);
   return buffer;
}

// Formats the position followed by the rotation as an axis and an angle, seven numbers in all,
// matching the order of the script transform strings.
const char* transformText(const MatrixF& mat)
{
   const Point3F pos = mat.getPosition();
   const AngAxisF aa(mat);
   char* buffer = Con::getReturnBuffer(200);
   std::snprintf(buffer, 200, "%g %g %g %g %g %g %g", pos.x, pos.y, pos.z, aa.axis.x, aa.axis.y, aa.axis.z,
                 aa.angle);
   return buffer;
}

// Mount point node's transform in the world; false without the node.
bool mountTransform(ShapeBase* object, U32 point, MatrixF* mat)
{
   // Gives up without a data block or a shape instance, because the node index and the node
   // transforms come from those two.
   const ShapeBaseData* data = object->getShapeBaseData();
   TSShapeInstance* shape = object->getShapeInstance();
   if (point >= ShapeBaseData::NumMountPoints || !data || !shape) return false;
   const S32 node = data->mountPointNode[point];
   // A negative node index means the data block has no node for that mount point; larger indices
   // would read past the instance's transform list.
   if (node < 0 || node >= S32(shape->mNodeTransforms.size())) return false;
   // Node transforms are in shape space, so the object's world transform is applied first to place
   // the node in the world.
   mat->mul(object->getTransform(), shape->mNodeTransforms[node]);
   return true;
}

// Scripts read 0 as "no object", so every lookup below that can find nothing returns its id
// through this.
S32 idOf(SimObject* object)
{
   return object ? S32(object->getId()) : 0;
}
} // namespace

// ---- names -------------------------------------------------------------------------------

U32 ShapeBase::takeScriptTag(const char* text)
{
   // A result of 0 means no name; callers skip setting anything when they get it.
   if (!gNetStringTable || !text) return 0;
   // Untagged text is added to the table, and the new handle is returned for the shape to own.
   if (text[0] != TagByte) return gNetStringTable->addString(text);
   const U32 id = tagId(text);
   // A tag that the table no longer knows is refused, so the shape never keeps a handle with no
   // string behind it.
   if (!id || !gNetStringTable->lookupString(id)) return 0;
   // Takes a reference for the shape; setShapeNameTag and setSkinNameTag release it with
   // removeString when the handle is replaced.
   gNetStringTable->incStringRef(id);
   return id;
}

void ShapeBase::setShapeNameTag(U32 handle)
{
   if (!gNetStringTable) return;
   // Releases the reference to the old name before taking over the new handle, keeping the shape
   // at one reference per name.
   if (mShapeNameHandle) gNetStringTable->removeString(mShapeNameHandle);
   mShapeNameHandle = handle;
   // Flags the name for the next network update, so clients pick up the change.
   setMaskBits(NameMask);
}

void ShapeBase::setSkinNameTag(U32 handle, const char* resourcePath)
{
   if (!gNetStringTable) return;
   // On a client the skin is applied locally at once, with no network mask to set.
   if (isGhost())
   {
      // Marks the skin as overridden until turnOffSkinOverride clears it.
      mSkinOverride = true;
      // A zero handle keeps the current skin handle, so the existing skin name is applied again.
      if (handle)
      {
         if (mSkinNameHandle) gNetStringTable->removeString(mSkinNameHandle);
         mSkinNameHandle = handle;
      }
      // An empty resource path is passed on as null, so the textures are looked up in their usual
      // place.
      if (mShapeInstance && mSkinNameHandle)
         mShapeInstance->reSkinName(gNetStringTable->lookupString(mSkinNameHandle),
                                    resourcePath && resourcePath[0] ? resourcePath : nullptr);
      return;
   }
   // On the server a zero handle clears the skin; either way the old reference is released and
   // SkinMask sends the change to clients.
   if (mSkinNameHandle) gNetStringTable->removeString(mSkinNameHandle);
   mSkinNameHandle = handle;
   setMaskBits(SkinMask);
}

void ShapeBase::setDamageVector(const Point3F& vector)
{
   // A zero vector has no direction: the old one stays.
   if (vector.lenSquared() == 0) return;
   // Stored normalised: (0, 3, 4) becomes (0, 0.6, 0.8).
   mDamageDir = vector;
   mDamageDir.normalize();
}

// ---- visibility, sounds and threads -----------------------------------------------------

ConsoleMethod(ShapeBase, setHidden, void, 3, 3,
              "(bool show)True hides the shape (not drawn, not collided with), false shows it again.")
{
   // Converts the argument text with Platform::stringToBool before applying it.
   object->setHidden(scriptBool(argv[2]));
}

ConsoleMethod(ShapeBase, isHidden, bool, 2, 2, "()Returns true while the shape is hidden.")
{
   return object->isHidden();
}

ConsoleMethod(ShapeBase, playAudio, bool, 4, 4,
              "(int slot, AudioProfile ap)Plays the profile from the shape in sound slot 0-3, replacing the "
              "slot's sound; false for another slot or a name that is no AudioProfile.")
{
   U32 slot;
   if (!validSlot(argv[2], ShapeBase::MaxSoundThreads, &slot)) return false;
   // The dynamic_cast returns null for an object of another class, the same as for a name that
   // finds nothing; both return false.
   AudioProfile* profile = dynamic_cast<AudioProfile*>(Sim::findObject(argv[3]));
   if (!profile) return false;
   object->playAudio(slot, profile);
   return true;
}

ConsoleMethod(ShapeBase, stopAudio, bool, 3, 3,
              "(int slot)Stops the sound of sound slot 0-3; false for another slot.")
{
   U32 slot;
   if (!validSlot(argv[2], ShapeBase::MaxSoundThreads, &slot)) return false;
   object->stopAudio(slot);
   return true;
}

ConsoleMethod(ShapeBase, playThread, bool, 3, 4,
              "(int slot, string sequenceName)Plays the sequence on animation thread 0-3 from its start, or "
              "without a name goes on playing the thread's sequence; false for another slot, a shape not "
              "loaded or a sequence it does not have.")
{
   U32 slot;
   if (!validSlot(argv[2], ShapeBase::MaxScriptThreads, &slot)) return false;
   // With a name, the sequence is looked up by name and the thread restarts on it; without one,
   // playThread resumes the sequence the thread already has.
   if (argc == 4)
   {
      TSShapeInstance* shape = object->getShapeInstance();
      if (!shape) return false;
      // findName turns the text into the shape's name index, and findSequence maps that to a
      // sequence, giving -1 when the shape has none by that name.
      const S32 sequence = shape->getShape()->findSequence(shape->getShape()->findName(argv[3]));
      if (sequence == -1) return false;
      return object->setThreadSequence(slot, sequence);
   }
   return object->playThread(slot);
}

ConsoleMethod(ShapeBase, setThreadDir, bool, 4, 4,
              "(int slot, bool isForward)Plays thread 0-3 forward (true) or backward; false for another slot "
              "or a thread with no sequence.")
{
   U32 slot;
   if (!validSlot(argv[2], ShapeBase::MaxScriptThreads, &slot)) return false;
   return object->setThreadDir(slot, scriptBool(argv[3]));
}

ConsoleMethod(ShapeBase, stopThread, bool, 3, 3,
              "(int slot)Stops thread 0-3 and takes its sequence off; false for another slot or a thread "
              "with no sequence.")
{
   U32 slot;
   if (!validSlot(argv[2], ShapeBase::MaxScriptThreads, &slot)) return false;
   return object->stopThread(slot);
}

ConsoleMethod(ShapeBase, pauseThread, bool, 3, 3,
              "(int slot)Holds thread 0-3 where it is (playThread(slot) goes on); false for another slot or "
              "a thread with no sequence.")
{
   U32 slot;
   if (!validSlot(argv[2], ShapeBase::MaxScriptThreads, &slot)) return false;
   return object->pauseThread(slot);
}

// ---- mounting ----------------------------------------------------------------------------

ConsoleMethod(ShapeBase, mountObject, bool, 4, 4,
              "( ShapeBase object, int slot )Mount ourselves on an object in the specified slot.")
{
   ShapeBase* target = dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
   if (!target) return false;
   // The point stays -1 when the text is not a number, so no mount is made, yet true is still
   // returned because the target was found.
   S32 point = -1;
   std::sscanf(argv[3], "%d", &point);
   // A point outside 0 to NumMountPoints-1 mounts nothing.
   if (point >= 0 && point < ShapeBaseData::NumMountPoints) object->mountObject(target, U32(point));
   return true;
}

ConsoleMethod(ShapeBase, unmountObject, bool, 3, 3, "(ShapeBase obj)Unmount an object from ourselves.")
{
   ShapeBase* target = dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
   if (!target) return false;
   // The target is unmounted only when it hangs on this shape; a target mounted elsewhere is left
   // in place.
   if (target->getObjectMount() == object) target->unmount();
   return true;
}

ConsoleMethod(ShapeBase, unmount, void, 2, 2, "Unmount from the currently mounted object if any.")
{
   object->unmount();
}

ConsoleMethod(ShapeBase, isMounted, bool, 2, 2, "Are we mounted?")
{
   return object->getObjectMount() != nullptr;
}

ConsoleMethod(ShapeBase, getObjectMount, S32, 2, 2, "Returns the ShapeBase we're mounted on.")
{
   return idOf(object->getObjectMount());
}

ConsoleMethod(ShapeBase, getMountedObjectCount, S32, 2, 2,
              "()Returns the number of objects mounted on the shape.")
{
   return object->getMountedObjectCount();
}

ConsoleMethod(ShapeBase, getMountedObject, S32, 3, 3,
              "(int slot)Returns the id of the slot-th object mounted on this one (most recent first), 0 "
              "when there are fewer.")
{
   // The index goes straight to getMountedObject, and idOf turns a missing object into 0.
   return idOf(object->getMountedObject(std::atoi(argv[2])));
}

ConsoleMethod(ShapeBase, getMountedObjectNode, S32, 3, 3,
              "(int node)Returns the mount point of the node-th object mounted on this one (most recent "
              "first), -1 when there are fewer.")
{
   return object->getMountedObjectNode(std::atoi(argv[2]));
}

ConsoleMethod(ShapeBase, getMountNodeObject, S32, 3, 3,
              "(int node)Returns the id of the first object mounted at that mount point, 0 when none.")
{
   return idOf(object->getMountNodeObject(std::atoi(argv[2])));
}

ConsoleMethod(ShapeBase, getSlotTransform, const char*, 3, 3,
              "(int slot)Returns the transform of mount point 0-3 as \"x y z ax ay az angle\"; another value "
              "gives the identity at the origin.")
{
   const S32 point = std::atoi(argv[2]);
   // Starts as the identity, which is what points outside 0-3 return.
   MatrixF mat(true);
   // For points 0-3, a missing node or shape falls back to the shape's own transform rather than
   // the identity.
   if (point >= 0 && point < 4 && !mountTransform(object, U32(point), &mat)) mat = object->getTransform();
   return transformText(mat);
}

ConsoleMethod(ShapeBase, getAIRepairPoint, const char*, 2, 2,
              "Get the position at which the AI should stand to repair things.")
{
   MatrixF mat;
   // Without a repair node the text "0 0 0" is returned rather than a real position.
   if (!mountTransform(object, ShapeBaseData::AIRepairNode, &mat)) return "0 0 0";
   return vectorText(mat.getPosition());
}

// ---- motion and eye ----------------------------------------------------------------------

ConsoleMethod(ShapeBase, getVelocity, const char*, 2, 2, "()Returns the velocity as \"x y z\".")
{
   return vectorText(object->getVelocity());
}

ConsoleMethod(ShapeBase, setVelocity, bool, 3, 3,
              "(Vector3F vel)Sets the shape's velocity (missing numbers are 0; a shape that does not move "
              "ignores it); true.")
{
   const Point3F velocity = readVector(argv[2]);
   // Checks all three components as one run of floats starting at x; any non-finite value returns
   // false and leaves the velocity as it was.
   if (!Con::checkFinite("ShapeBase::setVelocity", argv[2], &velocity.x, 3)) return false;
   object->setVelocity(velocity);
   return true;
}

ConsoleMethod(ShapeBase, applyImpulse, bool, 4, 4,
              "(Point3F Pos, VectorF vel)Pushes the shape with the impulse vector at the world point "
              "(players and vehicles move; others ignore it); true.")
{
   // Both vectors must be finite before the impulse is applied, otherwise nothing happens and
   // false is returned.
   const Point3F at = readVector(argv[2]), impulse = readVector(argv[3]);
   if (!Con::checkFinite("ShapeBase::applyImpulse", argv[2], &at.x, 3) ||
       !Con::checkFinite("ShapeBase::applyImpulse", argv[3], &impulse.x, 3))
      return false;
   object->applyImpulse(at, impulse);
   return true;
}

ConsoleMethod(ShapeBase, getEyeVector, const char*, 2, 2,
              "()Returns the direction the eye looks in as \"x y z\".")
{
   MatrixF mat;
   object->getEyeTransform(&mat);
   // Column 1 of the eye matrix is taken as the direction the eye looks.
   return vectorText(mat.getColumn(1));
}

ConsoleMethod(ShapeBase, getEyePoint, const char*, 2, 2, "()Returns the eye's position as \"x y z\".")
{
   MatrixF mat;
   object->getEyeTransform(&mat);
   return vectorText(mat.getPosition());
}

ConsoleMethod(ShapeBase, getEyeTransform, const char*, 2, 2,
              "()Returns the eye's transform as \"x y z ax ay az angle\".")
{
   MatrixF mat;
   object->getEyeTransform(&mat);
   return transformText(mat);
}

// ---- energy and damage -------------------------------------------------------------------

ConsoleMethod(ShapeBase, setEnergyLevel, void, 3, 3,
              "(float level)Sets the energy, clamped to 0 and the data block's maxEnergy.")
{
   object->setEnergyLevel(dAtof(argv[2]));
}

ConsoleMethod(ShapeBase, getEnergyLevel, F32, 2, 2, "()Returns the energy level.")
{
   return object->getEnergyLevel();
}

ConsoleMethod(ShapeBase, getEnergyPercent, F32, 2, 2,
              "()Returns the energy as a part of the maximum, 0 to 1.")
{
   return object->getEnergyValue();
}

ConsoleMethod(ShapeBase, setDamageLevel, void, 3, 3,
              "(float level)Sets the damage taken, clamped to 0 and maxDamage; the damage state follows it.")
{
   object->setDamageLevel(dAtof(argv[2]));
}

ConsoleMethod(ShapeBase, getDamageLevel, F32, 2, 2, "()Returns the damage taken.")
{
   return object->getDamageLevel();
}

ConsoleMethod(ShapeBase, getDamagePercent, F32, 2, 2,
              "()Returns the damage taken as a part of the maximum, 0 to 1.")
{
   return object->getDamageValue();
}

ConsoleMethod(ShapeBase, setDamageState, bool, 3, 3,
              "(string state)Sets \"Enabled\", \"Disabled\" or \"Destroyed\" (any case) and returns true; "
              "other text returns false.")
{
   return object->setDamageState(argv[2]);
}

ConsoleMethod(ShapeBase, getDamageState, const char*, 2, 2,
              "()Returns \"Enabled\", \"Disabled\" or \"Destroyed\".")
{
   return object->getDamageStateName();
}

ConsoleMethod(ShapeBase, isDestroyed, bool, 2, 2, "()Returns true when the damage state is \"Destroyed\".")
{
   return object->getDamageState() == ShapeBase::Destroyed;
}

ConsoleMethod(ShapeBase, isDisabled, bool, 2, 2, "True if the state is not Enabled.")
{
   return object->getDamageState() != ShapeBase::Enabled;
}

ConsoleMethod(ShapeBase, isEnabled, bool, 2, 2, "()Returns true when the damage state is \"Enabled\".")
{
   return object->getDamageState() == ShapeBase::Enabled;
}

ConsoleMethod(ShapeBase, applyDamage, void, 3, 3,
              "(float amt)Adds the amount to the damage taken (onDamage follows).")
{
   object->applyDamage(dAtof(argv[2]));
}

ConsoleMethod(ShapeBase, applyRepair, void, 3, 3,
              "(float amt)Takes the amount off the damage taken, not below 0.")
{
   object->applyRepair(dAtof(argv[2]));
}

ConsoleMethod(ShapeBase, setRepairRate, void, 3, 3,
              "(float amt)Damage repaired each tick from now on; below 0 is stored as 0.")
{
   const F32 rate = dAtof(argv[2]);
   // Negative rates are stored as 0, so -2 leaves the shape with no repair.
   object->setRepairRate(rate < 0 ? 0 : rate);
}

ConsoleMethod(ShapeBase, getRepairRate, F32, 2, 2, "()Returns the damage repaired per tick.")
{
   return object->getRepairRate();
}

ConsoleMethod(ShapeBase, setRechargeRate, void, 3, 3,
              "(float rate)Energy gained each tick from now on (negative drains it).")
{
   object->setRechargeRate(dAtof(argv[2]));
}

ConsoleMethod(ShapeBase, getRechargeRate, F32, 2, 2, "()Returns the energy gained per tick.")
{
   return object->getRechargeRate();
}

ConsoleMethod(ShapeBase, setDamageVector, void, 3, 3,
              "(Vector3F origin)Sets the direction the damage came from (normalised), sent with the next "
              "damage update for the client's damage HUD.")
{
   object->setDamageVector(readVector(argv[2]));
}

// ---- control -----------------------------------------------------------------------------

ConsoleMethod(ShapeBase, getControllingClient, S32, 2, 2, "Returns a GameConnection.")
{
   return idOf(object->getControllingClient());
}

ConsoleMethod(ShapeBase, getControllingObject, S32, 2, 2,
              "()Returns the id of the object that controls this one, 0 when none.")
{
   return idOf(object->getControllingObject());
}

// ---- cloak, flashes, camera and fade -----------------------------------------------------

ConsoleMethod(ShapeBase, canCloak, bool, 2, 2, "()Returns true when the shape may cloak.")
{
   return true;
}

ConsoleMethod(
    ShapeBase, setCloaked, void, 3, 3,
    "(bool isCloaked)On the server, cloaks (true) or uncloaks the shape; clients fade it out or in.")
{
   // Clients ignore the call; the cloak state is set on the server only.
   if (!object->isGhost()) object->setCloakedState(scriptBool(argv[2]));
}

ConsoleMethod(ShapeBase, isCloaked, bool, 2, 2, "()Returns true while the shape is cloaked.")
{
   return object->getCloakedState();
}

ConsoleMethod(ShapeBase, setDamageFlash, void, 3, 3,
              "(float lvl)On the server, sets the red flash of the controlling client's screen, 0 to 1; it "
              "fades by $SB::DFDec a tick.")
{
   // Values are clamped before storing: 1.7 becomes 1 and -0.2 becomes 0. Clients ignore the call.
   if (!object->isGhost()) object->setDamageFlash(clampF(dAtof(argv[2]), 0, 1));
}

ConsoleMethod(ShapeBase, getDamageFlash, F32, 2, 2, "()Returns the damage flash level, 0 to 1.")
{
   return object->getDamageFlash();
}

ConsoleMethod(ShapeBase, setWhiteOut, void, 3, 3,
              "(float flashLevel)On the server, sets the white flash of the controlling client's screen, 0 "
              "to 1.5; it fades by $SB::WODec a tick.")
{
   // Allows values up to 1.5, higher than the damage flash, so 2 is stored as 1.5.
   if (!object->isGhost()) object->setWhiteOut(clampF(dAtof(argv[2]), 0, 1.5f));
}

ConsoleMethod(ShapeBase, getWhiteOut, F32, 2, 2, "()Returns the white-out level, 0 to 1.")
{
   return object->getWhiteOut();
}

ConsoleMethod(ShapeBase, getCameraFov, F32, 2, 2, "()Returns the shape's camera field of view in degrees.")
{
   // A client copy always reports 0; only the server value is returned.
   return object->isGhost() ? 0.0f : object->getCameraFov();
}

ConsoleMethod(ShapeBase, setCameraFov, void, 3, 3,
              "(float fov)On the server, sets the shape's camera field of view in degrees, clamped to its "
              "data block's cameraMinFov and cameraMaxFov.")
{
   if (!object->isGhost()) object->setCameraFov(dAtof(argv[2]));
}

ConsoleMethod(ShapeBase, setInvincibleMode, void, 4, 4,
              "(float time, float speed)Shows the invincible effect on the controlling client for time "
              "seconds, pulsing at speed.")
{
   object->setupInvincibleEffect(dAtof(argv[2]), dAtof(argv[3]));
}

ConsoleMethod(ShapeBase, startFade, void, 5, 5,
              "( int fadeTimeMS, int fadeDelayMS, bool fadeOut )After the delay, fades the shape out (true) "
              "or in over the time, in milliseconds.")
{
   // Times stay 0 when the text is not a number.
   S32 time = 0, delay = 0;
   std::sscanf(argv[2], "%d", &time);
   std::sscanf(argv[3], "%d", &delay);
   // Milliseconds are turned into seconds, so 1500 and 250 become 1.5 and 0.25; the fade-out flag
   // is passed first.
   object->startFade(scriptBool(argv[4]), F32(U32(time)) / 1000.0f, F32(U32(delay)) / 1000.0f);
}

// ---- names and skins ---------------------------------------------------------------------

ConsoleMethod(ShapeBase, setShapeName, void, 3, 3,
              "(string tag)On the server, sets the name clients show over the shape (the shape-name HUD); a "
              "tagged string or text.")
{
   // Clients ignore the call, so the name is always owned and networked by the server.
   if (object->isGhost()) return;
   const U32 tag = ShapeBase::takeScriptTag(argv[2]);
   // A zero tag, from an unknown tag or a missing string table, leaves the current name unchanged.
   if (tag) object->setShapeNameTag(tag);
}

ConsoleMethod(ShapeBase, setSkinName, void, 3, 4,
              "(string tag, string resourcePath)Sets the skin: in the names of the shape's textures, "
              "\"base\" before a dot is replaced by the skin's name (a tagged string or text), the textures "
              "taken from the resource path when given.")
{
   // The resource path is optional; without it, null is passed and the textures come from their
   // usual place.
   const char* path = argc == 4 ? argv[3] : nullptr;
   if (!argv[2][0])
   {
      // No text: the server clears its skin; a client re-applies its own.
      object->setSkinNameTag(0, path);
      return;
   }
   // Non-empty text is turned into an owned handle; a failed lookup leaves the skin unchanged.
   const U32 tag = ShapeBase::takeScriptTag(argv[2]);
   if (tag) object->setSkinNameTag(tag, path);
}

ConsoleMethod(ShapeBase, turnOffSkinOverride, void, 2, 2,
              "()Stops the skin override: the shape's own textures are drawn again.")
{
   object->turnOffSkinOverride();
}

ConsoleMethod(ShapeBase, getShapeName, const char*, 2, 2, "()Returns the name shown over the shape.")
{
   return object->getShapeNameText();
}

ConsoleMethod(ShapeBase, getSkinName, const char*, 2, 2, "()Returns the name of the shape's skin.")
{
   return object->getSkinNameText();
}

// ---- shadows -----------------------------------------------------------------------------

ConsoleFunction(setShadowDetailLevel, void, 2, 2, "setShadowDetailLevel(val 0...1);")
{
   // The preference is updated only when setDetailLevel reports success, and it stores the level
   // read back from ShapeShadow rather than the argument.
   if (ShapeShadow::setDetailLevel(dAtof(argv[1])))
      Con::setFloatVariable("$pref::Shadows", ShapeShadow::getDetailLevel());
}
