#include "netGhostPair.h"

ImplementConsoleClass(GhostPairConnection);

namespace
{
const bool sRemoteCreatable =
    (NetConnection::registerRemoteCreatable(GhostPairConnection::getStaticClassRep()), true);
}
