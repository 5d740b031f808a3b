// The bot player's move maker and its script methods.

#include "game/ai/aiPlayer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "collision/collision.h"
#include "console/console.h"
#include "console/finiteArgs.h"
#include "console/simBase.h"
#include "game/moveManager.h"
#include "math/mMath.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneObject.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(AIPlayer, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject,
                      0);
ConsoleClassDoc(
    AIPlayer,
    "A player that makes its own moves on the server: it walks to a destination, aims at a point "
    "or object and tells its data block's scripts when it arrives, gets stuck or sees its target. "
    "Its move speed (setMoveSpeed) is a fraction 0-1 of its data block's speeds; its move tolerance "
    "(setMoveTolerance) is the distance from the destination, per axis (x and y), that counts as "
    "arrived, 0.25 by default. It lobs its aim: the head pitches above the aim point (about 15 degrees for "
    "a point level with the muzzle of image slot 0) as for a shot falling under a gravity of 9.81 at the "
    "speed getWeaponVel returns, so a projectile that flies straight passes above the target. It does "
    "not lead a moving target.");

namespace
{
// Used both for the launch speed and for the arc in ballisticPitch, so it cancels out of the
// angle: a point level with the muzzle gets about 15 degrees whatever its value.
const F32 Gravity = 9.81f;
// Horizontal distance from eye to goal under which a slowing bot scales its speed by distance /
// SlowDownRadius; 2.5 units away gives half of mMoveSpeed.
const F32 SlowDownRadius = 5.0f;
const F32 StuckDistance = 0.01f;
// Near the goal the slow-down asks for no less than this a tick, so that a
// bot still closing in is never taken for stuck.
const F32 LeastProgress = 2 * StuckDistance;
const F32 TickSec = 0.032f;
// Differences below this count as zero, so there is no yaw toward a point straight above or below,
// and no lob at the muzzle itself.
const F32 Tiny = 0.000001f;
const U32 SightMask = 0x200d; // static, terrain, interior and static shape types
const F32 Pi = 3.14159265358979f;
const F32 TwoPi = 2 * Pi;

// Equal values count as positive; the walker reads an axis's sign only when that axis's distance
// is at least Tiny.
F32 towardSign(F32 goal, F32 from)
{
   return goal < from ? -1.0f : 1.0f;
}

Point3F readPoint(const char* text)
{
   Point3F p(0, 0, 0);
   std::sscanf(text, "%g %g %g", &p.x, &p.y, &p.z);
   return p;
}

const char* formatPoint(const Point3F& p)
{
   char* buffer = Con::getReturnBuffer(100);
   std::snprintf(buffer, 100, "%g %g %g", p.x, p.y, p.z);
   return buffer;
}
} // namespace

AIPlayer::AIPlayer()
    : mMoveMode(ModeStop), mMoveSpeed(1), mMoveTolerance(0.25f), mMoveGoal(0, 0, 0), mLastEyePos(0, 0, 0),
      mSlowDown(true), mAimAtLocation(false), mAimLocation(0, 0, 0), mTargetInSight(false), mAimOffset(0, 0, 0),
      mWeaponVel(0)
{
   // The aim point starts at the origin until something is aimed at or walked to.
   mTypeMask |= AIPlayerObjectType;
}

bool AIPlayer::callback(const char* name)
{
   // Held by the caller's tick (Player::processTick).
   if (getDataBlock()) Con::executef(getDataBlock(), 2, name, getIdString());
   // The script may delete the bot inside the callback; each caller in getAIMove returns false at
   // once on false, so nothing further touches a removed object.
   return !isRemoved();
}

void AIPlayer::clearAim()
{
   mAimObject = nullptr;
   mAimAtLocation = false;
   mAimOffset.set(0, 0, 0);
   mTargetInSight = false;
}

void AIPlayer::setMoveSpeed(F32 speed)
{
   mMoveSpeed = speed < 0 ? 0 : (speed > 1 ? 1 : speed);
}

void AIPlayer::setMoveTolerance(F32 tolerance)
{
   // Floored at 0.1, so 0.05 gives 0.1; the arrival test needs each axis distance strictly under
   // this, which a zero could never satisfy.
   mMoveTolerance = tolerance > 0.1f ? tolerance : 0.1f;
}

// Starts a walk at once; mLastEyePos is not reset, so the first stuck check compares with the eye
// stored on the last walking tick that moved (the origin before any).
void AIPlayer::setMoveDestination(const Point3F& goal, bool slowDown)
{
   mMoveGoal = goal;
   mMoveMode = ModeMove;
   mSlowDown = slowDown;
}

// A location aim drops any object aim; clearing mTargetInSight here means no onTargetExitLOS is
// sent for the dropped object.
void AIPlayer::setAimLocation(const Point3F& location)
{
   mAimObject = nullptr;
   mAimAtLocation = true;
   mAimLocation = location;
   mAimOffset.set(0, 0, 0);
   mTargetInSight = false;
}

// mAimAtLocation is left as it was; in getAIMove a live object wins over it. Sight starts false,
// so the new object gets onTargetEnterLOS on its first clear ray.
void AIPlayer::setAimObject(GameBase* object, const Point3F& offset)
{
   mAimObject = object;
   mAimOffset = object ? offset : Point3F(0, 0, 0);
   mTargetInSight = false;
}

void AIPlayer::updateMove(const Move* move)
{
   // A ghost runs the movement only for the client that controls it.
   if (isGhost() && !getControllingClient()) return;
   Parent::updateMove(move);
}

// Works in the frame of getWorldTransform with launch speed v, where v² = 2·g·d and d is the
// straight distance from muzzle to aim point.
F32 AIPlayer::ballisticPitch()
{
   const MatrixF& worldToObj = getWorldTransform();
   Point3F muzzle = getMuzzlePoint(0), aim = mAimLocation;
   worldToObj.mulP(muzzle);
   worldToObj.mulP(aim);
   const Point3F rel = aim - muzzle;
   const F32 d = rel.len();
   const F32 o = rel.z;
   const F32 w2 = 2 * Gravity * d;
   // Set before the early returns, so getWeaponVel reports this tick's speed even when no pitch is
   // found.
   mWeaponVel = std::sqrt(w2);
   // At the muzzle there is no direction, and above o/d = 0.75 the speed
   // cannot reach the point: keep the head pitch as it is.
   if (d < Tiny) return 0;
   // With v² = 2·g·d this equals 0.75·d² − d·o, negative once the point rises more than 0.75 of
   // its distance above the muzzle; NaN also fails the test below.
   const F32 disc = d * d - Gravity * Gravity * d * d * d * d / (w2 * w2) - 2 * Gravity * d * d * o / w2;
   if (!(disc >= 0)) return 0;
   const F32 c = std::sqrt(disc);
   // The minus takes the flatter of the two arcs, and subtracting mHead.x turns the wanted pitch
   // into a change. For o = 0 and d = 10: c ≈ 8.66, atan(2·(10 − 8.66)/10) ≈ 0.262 rad.
   const F32 pitch = -std::atan(w2 * (d - c) / (Gravity * d * d)) - mHead.x;
   return std::isfinite(pitch) ? pitch : 0;
}

// Example: a side run with maxSideSpeed 10, no drag and x = 1 covers 0.32 units a tick, so the
// scale returned is 0.02 / 0.32 = 0.0625.
F32 AIPlayer::leastProgressMove(F32 x, F32 y) const
{
   // The run speed Player::updateMove makes of the full move (x, y).
   const PlayerData* data = mDataBlock;
   if (!data) return 0;
   F32 ahead, side;
   if (getWaterCoverage() < 0.9f)
   {
      ahead = y > 0 ? y * data->maxForwardSpeed * F32(getMaxForwardSpeedMod()) * 0.1f
                    : -y * data->maxBackwardSpeed;
      side = std::fabs(x) * data->maxSideSpeed;
   }
   else
   {
      ahead = y > 0 ? y * data->maxUnderwaterForwardSpeed : -y * data->maxUnderwaterBackwardSpeed;
      side = std::fabs(x) * data->maxUnderwaterSideSpeed;
   }
   // Drag takes its share of the speed every tick.
   const F32 perTick = getMax(ahead, side) * TickSec * (1 - getMin(mDrag * TickSec, 0.5f));
   return perTick > 0 ? LeastProgress / perTick : 0;
}

// Fills one move per tick in a fixed order: yaw, walk (which needs this tick's yaw), pitch, sight
// callbacks, triggers, then quantisation. False means a script deleted the bot during a callback,
// and the move is left unfinished.
bool AIPlayer::getAIMove(Move* move)
{
   *move = NullMove;
   MatrixF eyeMat;
   getEyeTransform(&eyeMat);
   const Point3F eye = eyeMat.getPosition();
   F32 heading = mRot.z;

   // Turning.
   if (mAimObject || mAimAtLocation || mMoveMode == ModeMove)
   {
      if (mAimObject)
         mAimLocation = mAimObject->getTransformPosition() + mAimOffset;
      else if (!mAimAtLocation)
         mAimLocation = mMoveGoal;
      const F32 dx = mAimLocation.x - eye.x, dy = mAimLocation.y - eye.y;
      if (std::fabs(dx) >= Tiny || std::fabs(dy) >= Tiny)
      {
         // The heading is folded to within a turn, then the difference is wrapped into -π..π so
         // the bot turns the short way: atan2 of 3.0 with heading -3.0 gives 6.0, folded to about
         // -0.28.
         while (heading < -TwoPi)
            heading += TwoPi;
         while (heading > TwoPi)
            heading -= TwoPi;
         F32 yaw = std::atan2(dx, dy) - heading;
         while (yaw < 0)
            yaw += TwoPi;
         while (yaw >= TwoPi)
            yaw -= TwoPi;
         if (yaw > Pi) yaw -= TwoPi;
         if (yaw < -Pi) yaw += TwoPi;
         move->yaw = yaw;
      }
   }

   // Walking.
   if (mMoveMode == ModeMove)
   {
      const F32 dx = mMoveGoal.x - eye.x, dy = mMoveGoal.y - eye.y;
      // Arrival is judged per axis on the eye, not by distance. The mode becomes ModeStop before
      // the callback, so a destination set in onReachDestination is kept.
      if (std::fabs(dx) < mMoveTolerance && std::fabs(dy) < mMoveTolerance)
      {
         mMoveMode = ModeStop;
         if (!callback("onReachDestination")) return false;
      }
      else
      {
         F32 x, y;
         const F32 sx = towardSign(mMoveGoal.x, eye.x), sy = towardSign(mMoveGoal.y, eye.y);
         // The axis with more distance runs at full input and the other by the ratio: dx = 4, dy =
         // 2 gives x = ±1 and y = ±0.5, with signs toward the goal.
         if (std::fabs(dx) < Tiny)
         {
            x = 0;
            y = sy;
         }
         else if (std::fabs(dy) < Tiny)
         {
            x = sx;
            y = 0;
         }
         else if (std::fabs(dy) < std::fabs(dx))
         {
            x = sx;
            y = sy * std::fabs(dy / dx);
         }
         else
         {
            x = sx * std::fabs(dx / dy);
            y = sy;
         }
         MatrixF rot;
         // World-axis components are turned into the bot's frame using the heading this move's yaw
         // leads to, so the walk points at the goal once the turn applies.
         rot.set(Point3F(0, 0, -(move->yaw + heading)));
         const F32 rx = x * rot(0, 0) + y * rot(0, 1);
         const F32 ry = x * rot(1, 0) + y * rot(1, 1);
         const F32 dist = std::sqrt(dx * dx + dy * dy);
         F32 speed = mMoveSpeed;
         // Near the goal, speed falls with distance but not below the scale that still makes
         // LeastProgress a tick, nor above mMoveSpeed: dist 2.5 gives half speed unless the floor
         // is higher.
         if (mSlowDown && dist < SlowDownRadius)
         {
            const F32 slowed = mMoveSpeed * (dist / SlowDownRadius);
            speed = getMin(mMoveSpeed, getMax(slowed, leastProgressMove(rx, ry)));
         }
         move->x = rx * speed;
         move->y = ry * speed;

         // Compared with the eye of the last tick that moved; a stuck tick keeps the old reference
         // and, after onMoveStuck, ends the walk.
         if ((eye - mLastEyePos).len() < StuckDistance)
         {
            if (!callback("onMoveStuck")) return false;
            mMoveMode = ModeStop;
         }
         else
            mLastEyePos = eye;
      }
   }

   // Computed every tick, even with no aim or walk, toward whatever mAimLocation last held.
   move->pitch = ballisticPitch();

   // Line of sight to the aim object. An aim object deleted while in sight
   // (the reference went null; clearing the aim resets the sight) is heard
   // as leaving sight, once.
   if (!mAimObject && mTargetInSight)
   {
      mTargetInSight = false;
      if (!callback("onTargetExitLOS")) return false;
   }
   // Sight is a ray from the eye to the centre of the aim object's world box against SightMask;
   // each change of state sends one callback.
   if (mAimObject && getContainer())
   {
      Point3F centre;
      mAimObject->getWorldBox().getCenter(&centre);
      RayInfo hit;
      const bool blocked = getContainer()->castRay(eye, centre, SightMask, &hit);
      if (blocked && mTargetInSight)
      {
         mTargetInSight = false;
         if (!callback("onTargetExitLOS")) return false;
      }
      else if (!blocked && !mTargetInSight)
      {
         mTargetInSight = true;
         if (!callback("onTargetEnterLOS")) return false;
      }
   }

   for (U32 i = 0; i < Move::MaxTriggerKeys; i++)
      move->trigger[i] = getImageTriggerState(i);
   // The packed form is what the ghost update carries to other clients: it
   // must mean the motion run here (a fine slow-down near the goal keeps
   // its float values).
   move->quantise();
   return true;
}

// ---- scripts ---------------------------------------------------------------------------

ConsoleMethod(AIPlayer, stop, void, 2, 2, "()Stop moving.")
{
   object->stopMove();
}

ConsoleMethod(AIPlayer, clearAim, void, 2, 2, "()Stop aiming at anything.")
{
   object->clearAim();
}

ConsoleMethod(AIPlayer, setMoveSpeed, void, 3, 3, "( float speed )Sets the move speed for an AI object.")
{
   const F32 speed = Con::scanFloat(argv[2]);
   if (Con::checkFinite("AIPlayer::setMoveSpeed", argv[2], &speed, 1)) object->setMoveSpeed(speed);
}

ConsoleMethod(AIPlayer, setMoveDestination, void, 3, 4,
              "(Point3F goal, bool slowDown=true)Tells the AI to move to the location provided.")
{
   const Point3F goal = readPoint(argv[2]);
   if (!Con::checkFinite("AIPlayer::setMoveDestination", argv[2], &goal.x, 3)) return;
   object->setMoveDestination(goal, argc > 3 ? Platform::stringToBool(argv[3]) : true);
}

ConsoleMethod(AIPlayer, getMoveDestination, const char*, 2, 2, "()Returns the point the AI is set to move to.")
{
   return formatPoint(object->getMoveDestination());
}

ConsoleMethod(AIPlayer, setAimLocation, void, 3, 3, "( Point3F target )Tells the AI to aim at the location provided.")
{
   const Point3F target = readPoint(argv[2]);
   if (Con::checkFinite("AIPlayer::setAimLocation", argv[2], &target.x, 3)) object->setAimLocation(target);
}

ConsoleMethod(AIPlayer, getAimLocation, const char*, 2, 2, "()Returns the point the AI is aiming at.")
{
   return formatPoint(object->getAimLocation());
}

ConsoleMethod(AIPlayer, setAimObject, void, 3, 4,
              "( GameBase obj, [Point3F offset] )Sets the bot's target object. Optionally set an offset from "
              "target location.")
{
   // The offset is parsed and checked before the lookup; an unknown name or a non-GameBase gives
   // null, which clears the aim object.
   const Point3F offset = argc > 3 ? readPoint(argv[3]) : Point3F(0, 0, 0);
   if (argc > 3 && !Con::checkFinite("AIPlayer::setAimObject", argv[3], &offset.x, 3)) return;
   GameBase* target = dynamic_cast<GameBase*>(Sim::findObject(argv[2]));
   object->setAimObject(target, offset);
}

ConsoleMethod(AIPlayer, getAimObject, S32, 2, 2, "()Gets the object the AI is targeting.")
{
   GameBase* target = object->getAimObject();
   return target ? S32(target->getId()) : -1;
}

ConsoleMethod(AIPlayer, setMoveTolerance, void, 3, 3, "(float speed)Sets the movetolerance")
{
   const F32 tolerance = Con::scanFloat(argv[2]);
   if (Con::checkFinite("AIPlayer::setMoveTolerance", argv[2], &tolerance, 1)) object->setMoveTolerance(tolerance);
}

ConsoleMethod(AIPlayer, getWeaponVel, F32, 2, 2,
              "()Returns the launch speed of the bot's last lob, in units per second: sqrt(2 x 9.81 x the "
              "distance from the muzzle of image slot 0 to the aim point), worked out each tick.")
{
   return object->getWeaponVel();
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(PlayerData, onReachDestination, "%this, %obj", "the data block of the AIPlayer",
                   "On the server, when an AIPlayer walking to its move destination comes within "
                   "moveTolerance of it (in x and y) and stops.");
ConsoleCallbackDoc(
    PlayerData, onMoveStuck, "%this, %obj", "the data block of the AIPlayer",
    "On the server, when an AIPlayer walking to its destination has hardly moved in a tick; it then stops.");
ConsoleCallbackDoc(PlayerData, onTargetEnterLOS, "%this, %obj", "the data block of the AIPlayer",
                   "On the server, when the object an AIPlayer aims at comes into its line of sight (nothing "
                   "solid between eye and the target's centre).");
ConsoleCallbackDoc(PlayerData, onTargetExitLOS, "%this, %obj", "the data block of the AIPlayer",
                   "On the server, when the object an AIPlayer aims at goes out of its line of sight, or is "
                   "deleted while in sight (once, on the bot's next tick; getAimObject already returns -1).");
