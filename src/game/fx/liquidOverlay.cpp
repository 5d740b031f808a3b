#include "game/fx/liquidOverlay.h"

namespace
{
U32 gRequests = 0;
}

void renderLiquidOverlay()
{
   gRequests++;
}

U32 getLiquidOverlayRequests()
{
   return gRequests;
}
