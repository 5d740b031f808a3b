// Seam: the world objects subsystem adds the bot's move source; until then
// the connection only reports itself as AI controlled.

#include "game/aiConnection.h"

ImplementConsoleClass(AIConnection);

AIConnection::AIConnection()
{
   setAIControlled(true);
}
