#ifndef GAME_AICONNECTION_H
#define GAME_AICONNECTION_H

// A game connection with no network peer, for a scripted bot on the server.
// It differs from a client's connection by the AI-controlled flag.

#include "game/gameConnection.h"

class AIConnection : public GameConnection
{
   typedef GameConnection Parent;

public:
   AIConnection();
   DeclareConsoleClass(AIConnection);
};

#endif
