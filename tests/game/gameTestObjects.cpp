#include "gameTestObjects.h"

ImplementNetworkClass(TestShape, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ImplementConsoleClass(CraftedGameConnection);

namespace
{
const bool sRemoteCreatable =
    (NetConnection::registerRemoteCreatable(CraftedGameConnection::getStaticClassRep()), true);
}
