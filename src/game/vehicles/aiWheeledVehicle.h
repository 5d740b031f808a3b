#ifndef GAME_VEHICLES_AIWHEELEDVEHICLE_H
#define GAME_VEHICLES_AIWHEELEDVEHICLE_H

// A car that drives itself on the server: each tick it makes its own move,
// steering toward a destination a script set and driving forward, slowing
// near the goal when asked, and tells the data block's script when it
// arrives or has stopped moving.

#include "game/vehicles/wheeledVehicle.h"

class AIWheeledVehicle : public WheeledVehicle
{
   typedef WheeledVehicle Parent;

public:
   enum MoveState
   {
      ModeStop,
      ModeMove,
   };
   enum SteeringState
   {
      Straight,
      Right,
      Left,
      Straighten,
   };

   AIWheeledVehicle();

   DeclareConsoleClass(AIWheeledVehicle);
   static void initPersistFields();

   bool getAIMove(Move* move) override;

   void stopMove() { mMoveState = ModeStop; }
   // Within 0..1.
   void setMoveSpeed(F32 speed);
   // At least 0.1.
   void setMoveTolerance(F32 tolerance);
   void setMoveDestination(const Point3F& goal, bool slowDown);

   S32 getMoveState() const { return mMoveState; }
   F32 getMoveSpeed() const { return mMoveSpeed; }
   F32 getMoveTolerance() const { return mMoveTolerance; }
   const Point3F& getMoveDestination() const { return mMoveDestination; }
   bool getSlowDown() const { return mSlowDown; }
   S32 getSteeringState() const { return mSteeringState; }
   F32 getLastSteeringChange() const { return mLastSteeringChange; }

   // The change of steering.x that turns the front toward the destination;
   // updates the steering state.
   F32 getSteeringAngle();
   // The angle at the box centre between the heading and the destination,
   // radians, over the horizontal plane.
   F32 getHeadingError();
   // The smallest circle the car drives at full lock and walking pace, from
   // its fitted wheels; a huge radius when none of them steers.
   F32 getMinTurnRadius() const;
   // Whether the car is driving straight on to bring a goal inside its
   // turning circle out of it before it turns.
   bool isOpeningOut() const { return mOpeningOut; }

private:
   void callback(const char* name);
   // Whether the straight way between the two points comes within the
   // tolerance of the destination on both horizontal axes.
   bool passesDestination(const Point3F& from, const Point3F& to) const;
   // Sideways acceleration the tyres hold, for the turn rules.
   F32 getGrip() const;
   // Length L such that the car turns on a circle of L / tan(tyre angle).
   F32 getTurnBase() const;
   F32 getForwardSpeed() const;
   F32 getWheelSpeed() const;
   // The throttle, 0..1 before the move speed, that holds the car to its
   // turn speed; 0 lets the engine brake slow it.
   F32 getThrottleShare() const;
   // Updates the progress record; false when the car has driven or turned
   // so far without coming nearer that it will not get there.
   bool makingProgress(const Point3F& location);

   S32 mMoveState;
   F32 mMoveSpeed;
   F32 mMoveTolerance;
   Point3F mMoveDestination;
   Point3F mLastLocation;
   bool mSlowDown;
   S32 mSteeringState;
   F32 mLastSteeringChange;
   // mLastLocation was recorded on the way to this destination.
   bool mDrivenSinceLastLocation;

   // What the last steering step worked out about the turn ahead.
   bool mOpeningOut;
   F32 mTurnSpeed; // the fastest the car may go and still make its turn

   // Progress toward this destination: the nearest the car has been, and
   // how far it has driven and turned since.
   F32 mBestDistance;
   F32 mPathSinceBest;
   F32 mTurnSinceBest;
   F32 mLastHeading;
};

#endif
