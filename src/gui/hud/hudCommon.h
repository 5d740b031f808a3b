#ifndef GUI_HUD_HUDCOMMON_H
#define GUI_HUD_HUDCOMMON_H

// What every HUD control shares: the game as the client sees it (its
// connection to the server and that connection's control object), the team
// colours and the conversion of server-sent floats to integers.

#include "core/color.h"
#include "platform/types.h"

class GameConnection;
class ShapeBase;

namespace Hud
{
// Object type bits the HUDs pick objects by.
enum
{
   TerrainObjectType = 0x4,
   InteriorObjectType = 0x8,
   ShapeBaseObjectType = 0x800,
   StaticShapeObjectType = 0x2000,
   PlayerObjectType = 0x4000,
};

// The client's connection to its server when it is a game connection.
GameConnection* getServerConnection();
// That connection's control object; null without either.
ShapeBase* getControlObject();

// Teams 1 Blue, 2 Red, 3 Yellow, 4 Green as opaque colours; false (out
// untouched) for any other team.
bool getTeamColor(S32 team, ColorF* out);

// The float truncated toward zero and saturated to the S32 range; NaN is 0.
S32 toS32(F64 value);
} // namespace Hud

#endif
