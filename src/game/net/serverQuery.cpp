// Seam: the networking and game connection subsystem fills this in; until then it does nothing.

#include "game/net/serverQuery.h"

void initServerQueryVariables()
{
}
