/*
 * Small helpers shared by the HUD controls: lookups of the client's server connection and its
 * control object, a four-team colour table and a saturating float-to-integer conversion.
 */
#include "gui/hud/hudCommon.h"

#include <cmath>

#include "game/gameConnection.h"
#include "game/shapeBase/shapeBase.h"

namespace Hud
{
GameConnection* getServerConnection()
{
   return dynamic_cast<GameConnection*>(NetConnection::getConnectionToServer());
}

ShapeBase* getControlObject()
{
   GameConnection* connection = getServerConnection();
   return connection ? connection->getControlObject() : nullptr;
}

bool getTeamColor(S32 team, ColorF* out)
{
   static const ColorF colors[4] = {ColorF(0, 0, 1, 1), ColorF(1, 0, 0, 1), ColorF(1, 1, 0, 1),
                                    ColorF(0, 1, 0, 1)};
   if (team < 1 || team > 4) return false;
   *out = colors[team - 1];
   return true;
}

S32 toS32(F64 value)
{
   // NaN is tested first, because every comparison with it is false and it would otherwise reach
   // the cast.
   if (std::isnan(value)) return 0;
   if (value <= -2147483648.0) return S32_MIN;
   if (value >= 2147483647.0) return S32_MAX;
   return S32(value);
}
} // namespace Hud
