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

private:
   void callback(const char* name);
   // Whether the straight way between the two points comes within the
   // tolerance of the destination on both horizontal axes.
   bool passesDestination(const Point3F& from, const Point3F& to) const;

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
};

#endif
