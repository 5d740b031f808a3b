/*
 * Registers GameTestBox as a network object class of the game group.
 */
#include "gameTestBox.h"

ImplementNetworkClass(GameTestBox, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
