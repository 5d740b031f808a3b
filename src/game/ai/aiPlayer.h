#ifndef GAME_AI_AIPLAYER_H
#define GAME_AI_AIPLAYER_H

// A player that makes its own moves on the server: it walks to a
// destination, turns toward and lobs its aim at a point or object, mirrors
// its image triggers and tells scripts of arrival, being stuck and sight of
// its target.

#include "game/player/player.h"

class AIPlayer : public Player
{
   typedef Player Parent;

public:
   enum MoveMode
   {
      ModeStop,
      ModeMove,
   };

   AIPlayer();
   DeclareConsoleClass(AIPlayer);

   bool getAIMove(Move* move) override;
   void updateMove(const Move* move) override;

   void stopMove() { mMoveMode = ModeStop; }
   void clearAim();
   void setMoveSpeed(F32 speed);
   F32 getMoveSpeed() const { return mMoveSpeed; }
   void setMoveTolerance(F32 tolerance);
   F32 getMoveTolerance() const { return mMoveTolerance; }
   void setMoveDestination(const Point3F& goal, bool slowDown);
   const Point3F& getMoveDestination() const { return mMoveGoal; }
   S32 getMoveMode() const { return mMoveMode; }
   void setAimLocation(const Point3F& location);
   const Point3F& getAimLocation() const { return mAimLocation; }
   // Null (or not a GameBase) clears the aim object and its offset.
   void setAimObject(GameBase* object, const Point3F& offset);
   GameBase* getAimObject() const { return mAimObject; }
   bool isTargetInSight() const { return mTargetInSight; }
   F32 getWeaponVel() const { return mWeaponVel; }

private:
   // False when the script deleted this bot (its tick holds it).
   bool callback(const char* name);
   // The head pitch change that lobs a shot from the muzzle at the aim
   // point; 0 (the pitch kept) where no real solution exists.
   F32 ballisticPitch();
   // The least scale of the move (x, y) that still carries the player
   // LeastProgress a tick; 0 for a player that cannot run.
   F32 leastProgressMove(F32 x, F32 y) const;

   S32 mMoveMode;
   F32 mMoveSpeed;
   F32 mMoveTolerance;
   Point3F mMoveGoal;
   Point3F mLastEyePos;
   bool mSlowDown;
   SimObjectPtr<GameBase> mAimObject;
   bool mAimAtLocation;
   Point3F mAimLocation;
   // Sight of the aim object at the last tick; cleared with the aim. Still
   // set with no aim object: the object was deleted while in sight.
   bool mTargetInSight;
   Point3F mAimOffset;
   F32 mWeaponVel;
};

#endif
