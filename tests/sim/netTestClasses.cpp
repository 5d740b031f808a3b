/*
 * Registers the three test classes with the console and the four test events as game-group network
 * events: three may go either way and one only from client to server. Only TestNetConnection is
 * put on the remotely creatable list.
 */
#include "netTestClasses.h"

ImplementConsoleClass(TestNetConnection);
ImplementConsoleClass(TestLocalOnlyConnection);
ImplementConsoleClass(TestPlainObject);

namespace
{
// The comma expression runs the registration during static initialization, and the bool only holds
// true.
const bool sTestConnectionCreatable =
    (NetConnection::registerRemoteCreatable(TestNetConnection::getStaticClassRep()), true);
}

ImplementNetworkClass(TestOrderedEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirAny);
ImplementNetworkClass(TestGuaranteedEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirAny);
ImplementNetworkClass(TestUnguaranteedEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirAny);
ImplementNetworkClass(TestClientToServerEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirClientToServer);
