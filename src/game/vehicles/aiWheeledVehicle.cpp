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
                "A wheeled vehicle that drives itself toward a destination set by script, slowing down as it "
                "arrives and reporting its progress to its data block's callbacks. Its move speed "
                "(setMoveSpeed) is a fraction 0-1 of full throttle; its move tolerance (setMoveTolerance) is "
                "the distance from the destination, per axis (x and y), that counts as arrived, 0.25 by "
                "default.");

namespace
{
const F32 Tiny = 0.000001f;
// Within this the goal counts as straight ahead.
const F32 StraightAngle = 5.0f * 3.14159265358979f / 180.0f;
// Distance to the goal inside which slow-down scales the throttle.
const F32 SlowDownDistance = 5.0f;

F32 towardSign(F32 goal, F32 from)
{
   return goal < from ? -1.0f : 1.0f;
}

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
      mDrivenSinceLastLocation(false)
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

F32 AIWheeledVehicle::getSteeringAngle()
{
   const F32 angle = getHeadingError();
   if (angle < StraightAngle)
      mSteeringState = mLastSteeringChange == 0.0f ? Straight : Straighten;
   else
   {
      const Point3F w = getWorldBox().getCenter();
      const Point3F o((mObjectBox.min.x + mObjectBox.max.x) * 0.5f, mObjectBox.max.y,
                      (mObjectBox.min.z + mObjectBox.max.z) * 0.5f);
      MatrixF inverse;
      inverse.set(-getTransform().toEuler());
      Point3F side;
      inverse.mulV(w + o - mMoveDestination, &side);
      mSteeringState = side.x < 0.0f ? Left : Right;
   }

   const F32 max = mDataBlock->maxSteeringAngle;
   const F32 turn = angle < max ? angle : max;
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
         F32 x, y;
         if (std::fabs(dx) < Tiny)
         {
            x = 0.0f;
            y = towardSign(mMoveDestination.y, location.y);
         }
         else if (std::fabs(dy) < Tiny)
         {
            x = towardSign(mMoveDestination.x, location.x);
            y = 0.0f;
         }
         else if (std::fabs(dy) < std::fabs(dx))
         {
            y = std::fabs(dy / dx);
            x = towardSign(mMoveDestination.x, location.x);
         }
         else
         {
            x = towardSign(mMoveDestination.x, location.x) * std::fabs(dx / dy);
            y = 1.0f;
         }
         // Always forward: the steering does the turning.
         if (y < 0.0f) y = -y;

         MatrixF turn;
         turn.set(Point3F(0, 0, -(move->yaw + getTransform()[9])));
         Point3F heading;
         turn.mulV(Point3F(x, y, 0), &heading);
         move->x = heading.x;
         move->y = heading.y;

         const F32 distance = std::sqrt(dx * dx + dy * dy);
         const F32 scale =
             mSlowDown && distance < SlowDownDistance ? distance * mMoveSpeed * 0.2f : mMoveSpeed;
         move->x *= scale;
         move->y *= scale;

         if (location == mLastLocation)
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
                   "moveTolerance of it (in x and y) and stops.");
ConsoleCallbackDoc(WheeledVehicleData, onMoveStuck, "%this, %obj", "the data block of the AIWheeledVehicle",
                   "On the server, when an AIWheeledVehicle driving to its destination has not moved since "
                   "the last tick; it then stops.");
