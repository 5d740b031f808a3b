#include "game/game.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "game/gameConnection.h"

bool gSpecialFog = false;
F32 gVisibleDistanceMod = 1.0f;

void gameRegisterVariables()
{
   Con::addVariable("Pref::Net::LagThreshold", TypeS32, &gLagThreshold);
   Con::addVariable("specialFog", TypeBool, &gSpecialFog);
   // Scales the client scene graph's visible distance.
   Con::addVariable("pref::visibleDistanceMod", TypeF32, &gVisibleDistanceMod);
}
