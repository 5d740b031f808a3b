/*
 * Gives the pair connection its console class and lets a remote peer create it.
 */
#include "netGhostPair.h"

ImplementConsoleClass(GhostPairConnection);

namespace
{
const bool sGhostPairCreatable =
    (NetConnection::registerRemoteCreatable(GhostPairConnection::getStaticClassRep()), true);
}
