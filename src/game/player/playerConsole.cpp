// The player's script side: its variables, console methods and the
// script-set power-up and jetpack state.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "collision/collision.h"
#include "collision/earlyOutPolyList.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/finiteArgs.h"
#include "console/simBase.h"
#include "game/player/player.h"
#include "math/mMath.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneObject.h"
#include "console/consoleDoc.h"

namespace
{
// Registers the player's script variables and console methods, and holds the setters scripts use
// for power-up, jetpack and head state. Most setters store a value and set PowerupMask so it goes
// out with the player's next update. Console methods parse their string arguments and pass them to
// Player members: points as three floats, booleans through Platform::stringToBool, and modifiers
// as floored tenths. checkDismountPosition turns off collision for the player and its mount. It
// then tests a ray and the player's box at the new spot against MoveMask on the server, and turns
// collision back on.
Point3F readPoint(const char* text)
{
   // Components that sscanf cannot read stay 0, so "1 2" gives (1, 2, 0).
   Point3F p(0, 0, 0);
   std::sscanf(text, "%g %g %g", &p.x, &p.y, &p.z);
   return p;
}

bool scriptBool(const char* text)
{
   return Platform::stringToBool(text);
}

// A fixed size: the push does not depend on the distance from the point.
const F32 RepelImpulse = 500.0f;
} // namespace

void Player::consoleInit()
{
   // Each global reads and writes the static itself, so a change from script takes effect without
   // any call.
   Con::addVariable("$pref::Player::renderMyPlayer", TypeBool, &sRenderMyPlayer);
   Con::addVariable("$pref::Player::renderMyItems", TypeBool, &sRenderMyItems);
   Con::addVariable("$Player::minWarpTicks", TypeF32, &sMinWarpTicks);
   Con::addVariable("$Player::maxWarpTicks", TypeS32, &sMaxWarpTicks);
   Con::addVariable("$Player::maxPredictionTicks", TypeS32, &sMaxPredictionTicks);
}

// ---- script-set state ------------------------------------------------------------------

void Player::setJetpackEnabled(bool enabled)
{
   mJetpackEnabled = enabled;
   setMaskBits(PowerupMask);
}

void Player::setJetpackType(S32 type)
{
   // The type picks one of two emitter pairs.
   if (type < 0 || type >= NumJetpackTypes)
   {
      // An out-of-range type is held to the nearest end: -3 gives 0, and NumJetpackTypes gives
      // NumJetpackTypes - 1.
      const S32 held = type < 0 ? 0 : NumJetpackTypes - 1;
      Con::warnf("Player::enableJetPack - jetpack type %d out of range (0-%d), using %d.", type,
                 NumJetpackTypes - 1, held);
      type = held;
   }
   mJetpackType = type;
   setMaskBits(PowerupMask);
}

void Player::setJetPackForceMod(S32 tenths)
{
   // Stored as tenths, as readModifierTenths gives them: 15 stands for 1.5.
   mJetPackForceMod = tenths;
   setMaskBits(PowerupMask);
}

void Player::setMaxForwardSpeedMod(S32 tenths)
{
   mMaxForwardSpeedMod = tenths;
   setMaskBits(PowerupMask);
}

void Player::setArtStatus(F32 status)
{
   mArtStatus = status;
   setMaskBits(PowerupMask);
}

void Player::setPowerupLongJump(bool on)
{
   mPowerupLongJump = on;
   setMaskBits(PowerupMask);
}

void Player::setHeadPitch(F32 radians)
{
   // Sets mHead.x and mDelta.head.x to the same value and sets no mask bit.
   mHead.x = radians;
   mDelta.head.x = radians;
}

void Player::startPowerupCooldown()
{
   // The cooldown starts at 1 and its start time comes from simulation time; no mask bit is set.
   mPowerupCooldown = 1;
   mPowerupCooldownStart = Sim::getCurrentTime();
   mPowerupCooldownStarted = true;
}

void Player::repelFrom(const Point3F& point)
{
   const Point3F pos = getTransformPosition();
   VectorF d = pos - point;
   // At the player's own position there is no direction to push along.
   const F32 len = d.len();
   if (len < 1e-6f) return;
   // A unit direction away from the point, scaled to RepelImpulse and applied at the player's
   // position.
   d *= 1.0f / len;
   applyImpulse(pos, d * RepelImpulse);
}

bool Player::checkDismountPosition(const MatrixF& oldMat, const MatrixF& newMat)
{
   ShapeBase* mount = getObjectMount();
   // Taking the player and its mount out of collision keeps the tests from hitting them. Both are
   // turned back on at the single return below.
   disableCollision();
   if (mount) mount->disableCollision();

   const Point3F oldPos = oldMat.getPosition();
   const Point3F newPos = newMat.getPosition();
   RayInfo ray;
   // The path from the old position to the new one must be free before the box test runs.
   bool clear = !gServerContainer.castRay(oldPos, newPos, MoveMask, &ray);
   if (clear)
   {
      // The box is moved to newPos in world space, and six planes bound a poly list that stops at
      // its first polygon. buildPolyList returning true, meaning something solid lies in the box,
      // marks the spot blocked.
      Box3F box = mObjectBox;
      box.min += newPos;
      box.max += newPos;
      EarlyOutPolyList polyList;
      polyList.mNormal.set(0, 0, 0);
      polyList.addClipPlane(PlaneF(box.min, VectorF(-1, 0, 0)));
      polyList.addClipPlane(PlaneF(box.max, VectorF(0, 1, 0)));
      polyList.addClipPlane(PlaneF(box.max, VectorF(1, 0, 0)));
      polyList.addClipPlane(PlaneF(box.min, VectorF(0, -1, 0)));
      polyList.addClipPlane(PlaneF(box.min, VectorF(0, 0, -1)));
      polyList.addClipPlane(PlaneF(box.max, VectorF(0, 0, 1)));
      clear = !gServerContainer.buildPolyList(box, MoveMask, &polyList);
   }

   if (mount) mount->enableCollision();
   enableCollision();
   return clear;
}

// ---- console methods -------------------------------------------------------------------

namespace
{
// A script modifier as integer tenths (floor of value x 10); a value that is
// not a finite number is refused, and the tenths are held to a range the
// physics multiplies without overflow.
bool readModifierTenths(const char* operation, const char* text, S32& tenths)
{
   const F32 value = Con::scanFloat(text);
   if (!Con::checkFinite(operation, text, &value, 1)) return false;
   // Worked through: 1.25 gives floor(12.5) = 12, and -0.05 gives floor(-0.5) = -1. Results past
   // ±1e6 tenths are clamped.
   const F64 scaled = std::floor(F64(value) * 10.0);
   tenths = S32(scaled < -1e6 ? -1e6 : (scaled > 1e6 ? 1e6 : scaled));
   return true;
}
} // namespace

ConsoleMethod(
    Player, canJump, bool, 2, 2,
    "Return the current state name.Returns true when the player could jump now: moving, enabled, not "
    "mounted, no jump delay, enough energy (minJumpEnergy) and a surface touched within the last few ticks.")
{
   return object->canJump();
}

ConsoleMethod(Player, getState, const char*, 2, 2,
              "Return the current state name.It is \"Dead\", \"Mounted\", \"Recover\" (after a hard landing) "
              "or \"Move\".")
{
   return object->getStateName();
}

ConsoleMethod(Player, setOverride, void, 3, 3,
              "(Bool)True makes the player take its moves from getAIMove (an AIPlayer) even while a client "
              "drives it; false gives the client's moves back.")
{
   object->setOverrideMove(scriptBool(argv[2]));
}

ConsoleMethod(Player, setChargeValue, void, 3, 3,
              "(Bool)Sets the player's charge, a whole number sent to the controlling client (only its low 6 "
              "bits, 0-63, arrive); it takes no true/false despite its name.")
{
   // atoi gives 0 for text that is not a number.
   object->setChargeValue(std::atoi(argv[2]));
}

ConsoleMethod(Player, getChargeValue, S32, 2, 2, "(Bool)Returns the charge set by setChargeValue.")
{
   return object->getChargeValue();
}

ConsoleMethod(
    Player, setHeadPitch, void, 3, 3,
    "(Angle)Sets the head pitch, in degrees, not clamped; refuses a value that is not a finite number.")
{
   const F32 degrees = Con::scanFloat(argv[2]);
   if (!Con::checkFinite("Player::setHeadPitch", argv[2], &degrees, 1)) return;
   // Degrees become radians: 90 gives pi/2.
   object->setHeadPitch(degrees * M_PI_F / 180.0f);
}

ConsoleMethod(Player, setArtStatus, void, 3, 3,
              "(F32)Sets a number of the game's own sent to every client with the player (read back with "
              "getArtStatus); the engine gives it no meaning.")
{
   // atof gives 0 for text that is not a number.
   object->setArtStatus(F32(std::atof(argv[2])));
}

ConsoleMethod(Player, getArtStatus, F32, 2, 2, "()Returns the number set by setArtStatus.")
{
   return object->getArtStatus();
}

ConsoleMethod(
    Player, getDamageLocation, const char*, 3, 3,
    "(Point3F pos)Returns where the world point lies on the player's box as \"zone quadrant\": the zone is "
    "\"legs\", \"torso\" or \"head\" (by the data block's boxTorsoPercentage and boxHeadPercentage); for "
    "legs and torso the quadrant is \"front_left\", \"front_right\", \"back_left\" or \"back_right\", for "
    "the head one of \"left_back\" to \"right_front\" (by the boxHead...Percentage fields).")
{
   const char* zone = "";
   const char* quadrant = "";
   object->getDamageLocation(readPoint(argv[2]), zone, quadrant);
   // The text goes in the console return buffer rather than a local array, so it is still there
   // after this call returns.
   char* buffer = Con::getReturnBuffer(128);
   std::snprintf(buffer, 128, "%s %s", zone, quadrant);
   return buffer;
}

ConsoleMethod(Player, setArmThread, bool, 3, 3,
              "(string sequenceName)Plays the arm animation of that name (such as \"look\"); false when the "
              "shape has no such sequence.")
{
   // The name lookup ignores case and skips entry 0.
   return object->setArmThread(argv[2]);
}

ConsoleMethod(Player, setActionThread, bool, 3, 5,
              "(string sequenceName, bool hold, bool fsp)Plays the action animation of that name once, "
              "holding its last frame when hold is true (false by default), also in first person when fsp is "
              "true (the default); false when the shape has no such sequence.")
{
   // Defaults: hold false, first person true.
   const bool hold = argc > 3 ? scriptBool(argv[3]) : false;
   const bool firstPerson = argc > 4 ? scriptBool(argv[4]) : true;
   return object->setActionThread(argv[2], hold, firstPerson);
}

ConsoleMethod(
    Player, setControlObject, bool, 3, 3,
    "(ShapeBase obj)Makes the player drive another shape (a vehicle or turret) with its moves; returns true "
    "when it does. A name that is no ShapeBase clears the control object and returns false.")
{
   // A name that is not found, or an object that is not a ShapeBase, clears control.
   ShapeBase* control = dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
   if (!control)
   {
      object->setControlObject(nullptr);
      return false;
   }
   object->setControlObject(control);
   // The setter may not take the object, so success is read back.
   return object->getControlObject() == control;
}

ConsoleMethod(Player, getControlObject, S32, 2, 2, "Get the current control object.")
{
   ShapeBase* control = object->getControlObject();
   // 0 when there is no control object.
   return control ? S32(control->getId()) : 0;
}

ConsoleMethod(Player, clearControlObject, void, 2, 2, "()Gives the player back its own controls.")
{
   object->setControlObject(nullptr);
}

ConsoleMethod(Player, checkDismountPoint, bool, 4, 4,
              "(Point3F oldPos, Point3F pos)Returns true when the player could move from oldPos to pos (the "
              "path and the box at pos are free of solid objects), for choosing where to leave a vehicle.")
{
   // Only positions come from the script; both matrices keep the player's current rotation.
   MatrixF oldMat = object->getTransform();
   MatrixF newMat = oldMat;
   oldMat.setPosition(readPoint(argv[2]));
   newMat.setPosition(readPoint(argv[3]));
   return object->checkDismountPosition(oldMat, newMat);
}

ConsoleMethod(
    Player, toggleJetPack, bool, 2, 2,
    "()Turns the jetpack on when it is off and off when it is on; returns whether it is on afterwards.")
{
   object->setJetpackEnabled(!object->isJetpackEnabled());
   return object->isJetpackEnabled();
}

ConsoleMethod(Player, enableJetPack, void, 3, 3,
              "(int type)Turns the jetpack on with emitter pair type (0 or 1; others are held to that range "
              "with a warning).")
{
   // The type is set before enabling. atoi gives 0 for a non-number, which selects the first type.
   object->setJetpackType(std::atoi(argv[2]));
   object->setJetpackEnabled(true);
}

ConsoleMethod(Player, disableJetPack, void, 2, 2, "()Turns the jetpack off.")
{
   object->setJetpackEnabled(false);
}

ConsoleMethod(Player, getJetpackType, S32, 2, 2, "()Returns the jet pack type number.")
{
   return object->getJetpackType();
}

ConsoleMethod(Player, getPowerupJetpack, bool, 2, 2, "()Returns whether the jetpack power-up is on.")
{
   return object->getPowerupJetpack();
}

ConsoleMethod(Player, getPowerupRun, bool, 2, 2, "()Returns whether the run power-up is on.")
{
   return object->getPowerupRun();
}

ConsoleMethod(Player, getPowerupForce, bool, 2, 2, "()Returns whether the force power-up is on.")
{
   return object->getPowerupForce();
}

ConsoleMethod(Player, getPowerupLongJump, bool, 2, 2, "()Returns whether the long-jump power-up is on.")
{
   return object->getPowerupLongJump();
}

ConsoleMethod(Player, setMaxForwardSpeedMod, void, 3, 3,
              "(float modValue)Scales the forward speed by the value, kept in tenths (floor(value x 10)); "
              "refuses a value that is not a finite number.")
{
   S32 tenths;
   // Nothing changes when the value is refused.
   if (readModifierTenths("Player::setMaxForwardSpeedMod", argv[2], tenths)) object->setMaxForwardSpeedMod(tenths);
}

ConsoleMethod(Player, setJetPackForceMod, void, 3, 3,
              "(float modValue)Scales the jetpack force by the value, kept in tenths (floor(value x 10)); "
              "refuses a value that is not a finite number.")
{
   S32 tenths;
   // Same as above: a refused value leaves the jetpack force unchanged.
   if (readModifierTenths("Player::setJetPackForceMod", argv[2], tenths)) object->setJetPackForceMod(tenths);
}

ConsoleMethod(Player, setPowerupJetpack, void, 3, 3,
              "(bool on)Turns the jetpack power-up on or off: the jetpack's energy drain is multiplied by "
              "the data block's powerupJetDrainModifier.")
{
   object->setPowerupJetpack(scriptBool(argv[2]));
}

ConsoleMethod(Player, setPowerupRun, void, 3, 3,
              "(bool on)Turns the run power-up on or off: the backward speed is multiplied by the data "
              "block's powerupRunModifier.")
{
   object->setPowerupRun(scriptBool(argv[2]));
}

ConsoleMethod(Player, setPowerupForce, void, 3, 3,
              "(bool on)Turns the force power-up on or off: each tick other players within "
              "powerupForceRadius are pushed away with powerupForcePower.")
{
   object->setPowerupForce(scriptBool(argv[2]));
}

ConsoleMethod(Player, setPowerupLongJump, void, 3, 3,
              "(bool on)Turns the long-jump power-up on or off: jumps are stronger (powerupJumpModifier) and "
              "carry further.")
{
   object->setPowerupLongJump(scriptBool(argv[2]));
}

ConsoleMethod(Player, getPowerupCooldown, F32, 2, 2,
              "()Returns the power-up cool-down: 1 when startPowerupCooldown was called, falling to 0 over "
              "the data block's powerupCooldownDrainTime.")
{
   return object->getPowerupCooldown();
}

ConsoleMethod(Player, startPowerupCooldown, void, 2, 2,
              "()Starts the power-up cool-down at 1 (see getPowerupCooldown).")
{
   object->startPowerupCooldown();
}

ConsoleMethod(Player, repelPlayer, void, 3, 3,
              "(point)Pushes the player away from the point with an impulse of 500.")
{
   object->repelFrom(readPoint(argv[2]));
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$Player::minWarpTicks",
    "On a client, a player's position correction from the server smaller than this many ticks of its "
    "movement is taken at once; a larger one is glided over (see $Player::maxWarpTicks). 0.5 by "
    "default.");
ConsoleVariableDoc(
    "$Player::maxWarpTicks",
    "On a client, the most ticks over which a player glides to the position the server sent; 3 by "
    "default.");
ConsoleVariableDoc(
    "$Player::maxPredictionTicks",
    "On a client, how many ticks another client's player keeps moving with its last move when no "
    "update comes, before it stands; 30 by default.");
ConsoleVariableDoc("$pref::Player::renderMyPlayer",
                   "False hides the body of the player the client controls in first person (its data block's "
                   "renderFirstPerson must be true as well for it to show).");
ConsoleVariableDoc(
    "$pref::Player::renderMyItems",
    "False hides the mounted images (weapons) of the player the client controls while in first "
    "person.");
