#ifndef GAME_AI_AICONNECTION_H
#define GAME_AI_AICONNECTION_H

// A game connection with no network peer, for a scripted bot on the server.
// Scripts edit one stored move field by field; every tick the server hands
// that same move to the control object.

#include "game/gameConnection.h"
#include "game/moveManager.h"

class AIConnection : public GameConnection
{
   typedef GameConnection Parent;

public:
   AIConnection();
   DeclareConsoleClass(AIConnection);

   // Always the one stored move; it is never consumed.
   void getMoveList(Move** moves, U32* count) override;
   void clearMoves(U32) override {}
   bool areMovesPending() override { return true; }

   // Named move fields, compared without regard to case; false for an
   // unknown name. Axes clamp to -1..1, angles land in 0..2 pi.
   bool setMoveField(const char* field, F32 value);
   F32 getMoveField(const char* field) const;
   const Move& getStoredMove() const { return mMove; }
   Move& storedMove() { return mMove; }

private:
   // The move as scripts set it, and the copy handed to the control object
   // each tick: quantised like a client's move, so the packed form that
   // ghost updates carry to other clients means the same motion.
   Move mMove;
   Move mTickMove;
};

#endif
