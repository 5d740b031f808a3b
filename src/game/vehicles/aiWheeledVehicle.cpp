#include "game/vehicles/aiWheeledVehicle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "console/console.h"
#include "console/finiteArgs.h"
#include "math/mMath.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(AIWheeledVehicle, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(AIWheeledVehicle,
                "A wheeled vehicle that drives itself toward a destination set by script and reports its "
                "progress to its data block's callbacks. It always drives forward and steers for the goal, "
                "slowing to the speed at which its tyres hold the turn it needs; a goal inside its turning "
                "circle it passes, then comes round to. Its move speed (setMoveSpeed, 0-1, default 1) scales "
                "the throttle: a lower move speed gathers speed more slowly, but on level ground the car still "
                "runs up toward the top speed its data block's maxWheelSpeed sets. With slow-down on (the "
                "default of setMoveDestination) the throttle falls off within 5 units of the goal. Its move "
                "tolerance (setMoveTolerance) is the distance from the destination, per axis (x and y), that "
                "counts as arrived, 0.25 by default (at least 0.1): the smaller, the more slowly it closes on a "
                "goal it still has to steer for.");

namespace
{
const F32 Tiny = 0.000001f;
// Within this the goal counts as straight ahead.
const F32 StraightAngle = 5.0f * 3.14159265358979f / 180.0f;
// Distance to the goal inside which slow-down scales the throttle.
const F32 SlowDownDistance = 5.0f;
const F32 HalfPi = 1.57079633f, TwoPi = 6.28318531f;
// The pull of gravity on a wheeled vehicle, units per second squared.
const F32 GravityPull = 20.0f;
// Shares of the tyres' grip (friction times gravity) a turn may ask of
// them: the speed the car turns at, and the most the steering may turn at
// the speed the car already has (past it the car spins or slides on).
const F32 TurnGrip = 0.5f, SteerGrip = 0.8f;
// Under its turn speed the car opens the throttle by this much a unit per
// second short, no less than coasting; a wide open throttle spins the wheels
// faster than the car and it runs on past the speed. Over the turn speed by
// the margin it lets go, and the engine brake slows it; the brake takes
// grip from the turn, so the steering asks for less.
const F32 SpeedGain = 0.3f, CoastThrottle = 1.0f / 16.0f, BrakeMargin = 1.0f, BrakingSteer = 0.75f;
// The tyres slip a little in a turn: the steering onto a goal asks for a
// circle this much smaller than the one through it.
const F32 PursuitGain = 1.1f;
// The share of the grip the car sheds speed with on the way to a goal it
// still steers for.
const F32 ApproachGrip = 0.25f;
// A goal is inside the turning circle when the circle through it that the
// heading touches is smaller than the car's own, with a margin for the slip
// of the tyres; the car drives straight on until that circle is larger by
// the second factor.
const F32 OpenOutEnter = 1.1f, OpenOutLeave = 1.3f;
// A radius or speed with no bound.
const F32 Unbounded = 1.0e6f;
// The tyres turn by the square of the steering (the wheeled vehicle's
// force step), short of a right angle.
const F32 MaxTyreAngle = 1.4f;
// Without getting nearer, the car gives up after two full turns, or a drive
// of twice the distance plus twice round its turning circle (of at most the
// loop radius) and the drive margin.
const F32 GiveUpTurn = 2.0f * TwoPi, GiveUpDrive = 40.0f, GiveUpLoop = 100.0f;

F32 horizontalDistance(const Point3F& a, const Point3F& b)
{
   const F32 dx = a.x - b.x, dy = a.y - b.y;
   return std::sqrt(dx * dx + dy * dy);
}

Point3F readPoint(const char* text)
{
   Point3F p(0, 0, 0);
   std::sscanf(text, "%f %f %f", &p.x, &p.y, &p.z);
   return p;
}
} // namespace

AIWheeledVehicle::AIWheeledVehicle()
    : mMoveState(ModeStop), mMoveSpeed(1), mMoveTolerance(0.25f), mMoveDestination(0, 0, 0),
      mLastLocation(0, 0, 0), mSlowDown(true), mSteeringState(Straight), mLastSteeringChange(0),
      mDrivenSinceLastLocation(false), mOpeningOut(false), mTurnSpeed(Unbounded), mBestDistance(0),
      mPathSinceBest(0), mTurnSinceBest(0), mLastHeading(0)
{
}

void AIWheeledVehicle::initPersistFields()
{
   Parent::initPersistFields();
}

void AIWheeledVehicle::callback(const char* name)
{
   if (getDataBlock()) Con::executef(getDataBlock(), 2, name, getIdString());
}

void AIWheeledVehicle::setMoveSpeed(F32 speed)
{
   mMoveSpeed = speed < 0.0f ? 0.0f : (speed > 1.0f ? 1.0f : speed);
}

void AIWheeledVehicle::setMoveTolerance(F32 tolerance)
{
   mMoveTolerance = tolerance > 0.1f ? tolerance : 0.1f;
}

void AIWheeledVehicle::setMoveDestination(const Point3F& goal, bool slowDown)
{
   mMoveDestination = goal;
   mSlowDown = slowDown;
   mMoveState = ModeMove;
   mDrivenSinceLastLocation = false;
   mOpeningOut = false;
   mTurnSpeed = Unbounded;
}

bool AIWheeledVehicle::passesDestination(const Point3F& from, const Point3F& to) const
{
   // The part of the way inside the tolerance band, per axis.
   F32 enter = 0.0f, leave = 1.0f;
   for (U32 k = 0; k < 2; k++)
   {
      const F32 low = mMoveDestination[k] - mMoveTolerance, high = mMoveDestination[k] + mMoveTolerance;
      const F32 step = to[k] - from[k];
      if (std::fabs(step) < Tiny)
      {
         if (from[k] <= low || from[k] >= high) return false;
         continue;
      }
      F32 a = (low - from[k]) / step, b = (high - from[k]) / step;
      if (a > b) std::swap(a, b);
      enter = a > enter ? a : enter;
      leave = b < leave ? b : leave;
      if (enter >= leave) return false;
   }
   return true;
}

F32 AIWheeledVehicle::getHeadingError()
{
   const Point3F w = getWorldBox().getCenter();
   const Point3F o((mObjectBox.min.x + mObjectBox.max.x) * 0.5f, mObjectBox.max.y,
                   (mObjectBox.min.z + mObjectBox.max.z) * 0.5f);
   MatrixF rot;
   rot.set(getTransform().toEuler());
   Point3F front;
   rot.mulV(o, &front);
   front += w;

   const F32 a = horizontalDistance(front, w);
   const F32 b = horizontalDistance(mMoveDestination, w);
   const F32 c = horizontalDistance(front, mMoveDestination);
   // A goal at the centre (or a box without depth) has no direction to turn to.
   if (a == 0.0f || b == 0.0f) return 0.0f;
   F32 cosine = (a * a + b * b - c * c) / (2.0f * a * b);
   // Rounding can carry a straight line just past +-1.
   if (cosine > 1.0f) cosine = 1.0f;
   if (cosine < -1.0f) cosine = -1.0f;
   return std::acos(cosine);
}

F32 AIWheeledVehicle::getGrip() const
{
   F32 friction = -1.0f;
   for (S32 i = 0; i < getWheelCount(); i++)
   {
      const Wheel* wheel = getWheel(i);
      if (!wheel->tire || !wheel->spring) continue;
      if (friction < 0.0f || wheel->tire->kineticFriction < friction) friction = wheel->tire->kineticFriction;
   }
   return friction > 0.0f ? friction * GravityPull : 0.0f;
}

F32 AIWheeledVehicle::getTurnBase() const
{
   // Each wheel rolls square to the line from the centre of the turn, so
   // the wheels' positions along the car, against their steering shares,
   // lie on a line whose slope is the length sought.
   S32 count = 0;
   F32 sumS = 0.0f, sumY = 0.0f, sumSS = 0.0f, sumSY = 0.0f;
   for (S32 i = 0; i < getWheelCount(); i++)
   {
      const Wheel* wheel = getWheel(i);
      if (!wheel->tire || !wheel->spring || !wheel->data) continue;
      const F32 share = wheel->steering, y = wheel->data->pos.y;
      count++;
      sumS += share;
      sumY += y;
      sumSS += share * share;
      sumSY += share * y;
   }
   if (count < 2) return 0.0f;
   const F32 n = F32(count);
   const F32 spread = sumSS / n - (sumS / n) * (sumS / n);
   // All wheels steering alike turn the car's way, not the car.
   if (spread < 0.0001f) return 0.0f;
   return std::fabs((sumSY / n - (sumS / n) * (sumY / n)) / spread);
}

F32 AIWheeledVehicle::getMinTurnRadius() const
{
   const F32 base = getTurnBase();
   const F32 lock = mDataBlock ? mDataBlock->maxSteeringAngle : 0.0f;
   F32 tyre = lock * lock;
   if (tyre > MaxTyreAngle) tyre = MaxTyreAngle;
   if (base <= 0.0f || tyre < 0.0001f) return Unbounded;
   const F32 radius = base / std::tan(tyre);
   return radius < Unbounded ? radius : Unbounded;
}

F32 AIWheeledVehicle::getForwardSpeed() const
{
   const Point3F forward = getTransform().getColumn(1);
   return mDot(getVelocity(), forward);
}

F32 AIWheeledVehicle::getWheelSpeed() const
{
   // The driven wheels' rims: the speed the car is being pushed toward.
   F32 total = 0.0f;
   S32 count = 0;
   for (S32 i = 0; i < getWheelCount(); i++)
   {
      const Wheel* wheel = getWheel(i);
      if (!wheel->tire || !wheel->spring || !wheel->powered) continue;
      total += wheel->avel * wheel->tire->radius;
      count++;
   }
   return count ? total / F32(count) : 0.0f;
}

F32 AIWheeledVehicle::getThrottleShare() const
{
   if (mTurnSpeed >= Unbounded) return 1.0f;
   const F32 speed = getForwardSpeed();
   if (speed > mTurnSpeed + BrakeMargin) return 0.0f;
   const F32 wheels = getWheelSpeed();
   const F32 share = (mTurnSpeed - (wheels > speed ? wheels : speed)) * SpeedGain;
   return share < CoastThrottle ? CoastThrottle : (share > 1.0f ? 1.0f : share);
}

F32 AIWheeledVehicle::getSteeringAngle()
{
   const F32 angle = getHeadingError();
   const Point3F w = getWorldBox().getCenter();
   const F32 distance = horizontalDistance(mMoveDestination, w);
   const F32 base = getTurnBase();
   const F32 minRadius = getMinTurnRadius();
   const F32 grip = getGrip();

   // The circle the heading touches that runs through the goal: turning
   // on a smaller one the car comes round to face it; a goal inside the
   // car's own circle it can only reach by driving on until it is not.
   // Nearly straight ahead counts as ahead only when driving straight on
   // passes the goal within the tolerance.
   const F32 sine = std::sin(angle);
   const bool ahead = angle < StraightAngle && distance * sine < mMoveTolerance;
   const F32 needed = !ahead && sine > Tiny ? distance / (2.0f * sine) : Unbounded;
   mOpeningOut = minRadius < Unbounded && needed < minRadius * (mOpeningOut ? OpenOutLeave : OpenOutEnter);

   // As fast as the turn allows: on the circle it needs, or for a goal
   // behind, one of half the distance, which keeps the loop short; opening
   // out, no faster than it can then turn at full lock.
   F32 radius = ahead ? Unbounded : distance / (2.0f * std::sin(angle < HalfPi ? angle : HalfPi));
   if (mOpeningOut || radius < minRadius) radius = minRadius;
   mTurnSpeed = grip > 0.0f && radius < Unbounded ? std::sqrt(TurnGrip * grip * radius) : Unbounded;
   // A goal that still needs steering for is met at a speed the car could
   // shed gently on the way, so the steering has time to bring it in; no
   // slower than it turns at full lock.
   if (!ahead && grip > 0.0f)
   {
      const F32 floor = minRadius < Unbounded ? std::sqrt(TurnGrip * grip * minRadius) : 0.0f;
      F32 approach = std::sqrt(2.0f * ApproachGrip * grip * distance);
      if (approach < floor) approach = floor;
      if (approach < mTurnSpeed) mTurnSpeed = approach;
   }

   if (mOpeningOut)
      mSteeringState = mLastSteeringChange == 0.0f && mSteering.x == 0.0f ? Straight : Straighten;
   else if (ahead)
      mSteeringState = mLastSteeringChange == 0.0f ? Straight : Straighten;
   else
   {
      // The side of the goal from the car's centre, across its heading.
      const Point3F right = getTransform().getColumn(0);
      const F32 across = (mMoveDestination.x - w.x) * right.x + (mMoveDestination.y - w.y) * right.y;
      mSteeringState = across > 0.0f ? Left : Right;
   }

   // The heading's angle to the goal, or when more, the steering that turns
   // the tyres onto the circle through the goal: the tyres turn by the
   // steering squared, and a near goal a little off the heading needs more
   // than its angle.
   const F32 max = mDataBlock->maxSteeringAngle;
   F32 turn = angle < StraightAngle ? 0.0f : angle;
   if (base > 0.0f && needed < Unbounded)
   {
      const F32 onto = std::sqrt(std::atan(base * PursuitGain / needed));
      if (onto > turn) turn = onto;
   }
   if (turn > max) turn = max;
   // No sharper than the tyres hold at the speed the car has.
   const F32 speed = std::fabs(getForwardSpeed());
   if (grip > 0.0f && base > 0.0f && speed > 0.0f)
   {
      const F32 share = getThrottleShare() == 0.0f ? SteerGrip * BrakingSteer : SteerGrip;
      const F32 bound = std::sqrt(std::atan(base * share * grip / (speed * speed)));
      if (turn > bound) turn = bound;
   }
   switch (mSteeringState)
   {
   case Right:
      mLastSteeringChange = -turn - mSteering.x;
      return mLastSteeringChange;
   case Left:
      mLastSteeringChange = turn - mSteering.x;
      return mLastSteeringChange;
   case Straighten:
      mLastSteeringChange = 0.0f;
      return -mSteering.x;
   default:
      return 0.0f;
   }
}

bool AIWheeledVehicle::makingProgress(const Point3F& location)
{
   const F32 distance = horizontalDistance(mMoveDestination, location);
   const Point3F forward = getTransform().getColumn(1);
   const F32 heading = std::atan2(forward.x, forward.y);
   if (!mDrivenSinceLastLocation)
   {
      mBestDistance = distance;
      mPathSinceBest = mTurnSinceBest = 0.0f;
      mLastHeading = heading;
      return true;
   }
   mPathSinceBest += horizontalDistance(location, mLastLocation);
   F32 turned = heading - mLastHeading;
   if (turned > TwoPi * 0.5f) turned -= TwoPi;
   if (turned < -TwoPi * 0.5f) turned += TwoPi;
   mTurnSinceBest += std::fabs(turned);
   mLastHeading = heading;

   const F32 nearer = mBestDistance * 0.01f > 0.1f ? mBestDistance * 0.01f : 0.1f;
   if (distance < mBestDistance - nearer)
   {
      mBestDistance = distance;
      mPathSinceBest = mTurnSinceBest = 0.0f;
      return true;
   }
   const F32 radius = getMinTurnRadius();
   const F32 loop = radius < GiveUpLoop ? radius : GiveUpLoop;
   return mTurnSinceBest < GiveUpTurn &&
          mPathSinceBest < 2.0f * mBestDistance + 2.0f * TwoPi * loop + GiveUpDrive;
}

bool AIWheeledVehicle::getAIMove(Move* move)
{
   *move = NullMove;
   if (!mDataBlock) return true;
   if (disableMove)
   {
      mRigid.setAtRest();
      return true;
   }

   const Point3F location = getTransform().getPosition();
   if (mMoveState == ModeMove)
   {
      move->yaw = getSteeringAngle();

      const F32 dx = mMoveDestination.x - location.x;
      const F32 dy = mMoveDestination.y - location.y;
      // A fast car can cross the tolerance square between two moves.
      if ((std::fabs(dx) < mMoveTolerance && std::fabs(dy) < mMoveTolerance) ||
          (mDrivenSinceLastLocation && passesDestination(mLastLocation, location)))
      {
         mMoveState = ModeStop;
         SimObjectPtr<AIWheeledVehicle> alive(this);
         callback("onReachDestination");
         if (!alive) return true;
      }
      else
      {
         // The goal in the car's own frame (x right, y forward), its larger
         // part 1. The car always drives forward and the steering turns it,
         // at the speed its turn allows.
         const MatrixF& mat = getTransform();
         const Point3F right = mat.getColumn(0), forward = mat.getColumn(1);
         const F32 across = dx * right.x + dy * right.y, along = dx * forward.x + dy * forward.y;
         const F32 larger = std::fabs(across) > std::fabs(along) ? std::fabs(across) : std::fabs(along);
         move->x = larger > Tiny ? across / larger : 0.0f;
         move->y = getThrottleShare();

         const F32 distance = std::sqrt(dx * dx + dy * dy);
         const F32 scale =
             mSlowDown && distance < SlowDownDistance ? distance * mMoveSpeed * 0.2f : mMoveSpeed;
         move->x *= scale;
         move->y *= scale;

         if (location == mLastLocation || !makingProgress(location))
         {
            mMoveState = ModeStop;
            SimObjectPtr<AIWheeledVehicle> alive(this);
            callback("onMoveStuck");
            if (!alive) return true;
         }
         else
         {
            mLastLocation = location;
            mDrivenSinceLastLocation = true;
         }
      }
   }

   for (U32 i = 0; i < MaxMountedImages && i < 4; i++)
      move->trigger[i] = getImageTriggerState(i);
   move->trigger[4] = move->trigger[5] = false;
   // The packed form sent to other clients must mean the motion run here.
   move->quantise();
   return true;
}

// ---- scripts ---------------------------------------------------------------------------

ConsoleMethod(AIWheeledVehicle, stop, void, 2, 2, "()Stop moving.")
{
   object->stopMove();
}

ConsoleMethod(AIWheeledVehicle, setMoveSpeed, void, 3, 3,
              "( float speed )Sets the move speed for an AI object.")
{
   const F32 speed = Con::scanFloat(argv[2]);
   if (Con::checkFinite("AIWheeledVehicle::setMoveSpeed", argv[2], &speed, 1)) object->setMoveSpeed(speed);
}

ConsoleMethod(AIWheeledVehicle, setMoveTolerance, void, 3, 3, "(float speed)Sets the movetolerance")
{
   const F32 tolerance = Con::scanFloat(argv[2]);
   if (Con::checkFinite("AIWheeledVehicle::setMoveTolerance", argv[2], &tolerance, 1))
      object->setMoveTolerance(tolerance);
}

ConsoleMethod(AIWheeledVehicle, setMoveDestination, void, 3, 4,
              "(Point3F goal, bool slowDown=true)Tells the AI to move to the location provided.")
{
   const Point3F goal = readPoint(argv[2]);
   if (!Con::checkFinite("AIWheeledVehicle::setMoveDestination", argv[2], &goal.x, 3)) return;
   object->setMoveDestination(goal, argc > 3 ? Platform::stringToBool(argv[3]) : true);
}

ConsoleMethod(AIWheeledVehicle, getMoveDestination, const char*, 2, 2,
              "()Returns the point the AI is set to move to.")
{
   const Point3F& p = object->getMoveDestination();
   char* buffer = Con::getReturnBuffer(100);
   std::snprintf(buffer, 100, "%f %f %f", p.x, p.y, p.z);
   return buffer;
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(WheeledVehicleData, onReachDestination, "%this, %obj",
                   "the data block of the AIWheeledVehicle",
                   "On the server, when an AIWheeledVehicle driving to its destination comes within "
                   "moveTolerance of it (in x and y), or passes through that square between two ticks. It stops "
                   "driving: it lets go of the throttle and rolls on to a stop under its data block's engineBrake "
                   "(from full speed, some tens of units) unless the callback gives it a new destination.");
ConsoleCallbackDoc(WheeledVehicleData, onMoveStuck, "%this, %obj", "the data block of the AIWheeledVehicle",
                   "On the server, when an AIWheeledVehicle driving to its destination cannot get there: it has "
                   "not moved since the last tick (held against a wall, or without wheels that grip), or it has "
                   "turned twice round, or driven twice the distance and two turns of its circle further, without "
                   "coming nearer. It then stops driving.");
