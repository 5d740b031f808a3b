#include "game/game.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "game/cameras/cameraFov.h"
#include "game/views/collisionTest.h"
#include "game/gameConnection.h"
#include "game/world/item.h"
#include "game/player/player.h"
#include "game/shapeBase/shapeBase.h"
#include "lighting/qkLightingPack.h"

#include <cstring>

bool gSpecialFog = false;
F32 gVisibleDistanceMod = 1.0f;

namespace
{
F32 gMovementSpeed = 1.0f;
// The graphics layer and the renderers read these by name.
bool gDisablePalettedTexture = false;
bool gDisableCompiledVertexArray = false;
bool gDisableMultitexture = false;
bool gDisableTexEnvCombine = false;
bool gDisableTextureCompression = false;
bool gNoEnvColor = false;
F32 gGammaCorrection = 0.5f;
bool gNoDrawArraysAlpha = false;
bool gDisableFogCoord = false;
F32 gAutoDetail = 1.0f;
} // namespace

void gameRegisterVariables()
{
   Con::addVariable("movementSpeed", TypeF32, &gMovementSpeed);
   ShapeBase::consoleInit();
   Item::consoleInit();
   Player::consoleInit();
   Con::addVariable("$pref::OpenGL::disableEXTPalettedTexture", TypeBool, &gDisablePalettedTexture);
   Con::addVariable("$pref::OpenGL::disableEXTCompiledVertexArray", TypeBool, &gDisableCompiledVertexArray);
   Con::addVariable("$pref::OpenGL::disableARBMultitexture", TypeBool, &gDisableMultitexture);
   Con::addVariable("$pref::OpenGL::disableEXTTexEnvCombine", TypeBool, &gDisableTexEnvCombine);
   Con::addVariable("$pref::OpenGL::disableARBTextureCompression", TypeBool, &gDisableTextureCompression);
   Con::addVariable("$pref::OpenGL::noEnvColor", TypeBool, &gNoEnvColor);
   Con::addVariable("$pref::OpenGL::gammaCorrection", TypeF32, &gGammaCorrection);
   Con::addVariable("$pref::OpenGL::noDrawArraysAlpha", TypeBool, &gNoDrawArraysAlpha);
   Con::printf("//-----------------------------------------------");
   // One console line per banner line.
   for (const char* line = qkLightingPackBanner(); *line;)
   {
      const char* end = std::strchr(line, '\n');
      const int length = end ? int(end - line) : int(std::strlen(line));
      Con::printf("%.*s", length, line);
      line += length + (end ? 1 : 0);
   }
   Con::printf("//-----------------------------------------------");
   Con::addVariable("$pref::OpenGL::disableEXTFogCoord", TypeBool, &gDisableFogCoord);
   Con::addVariable("$pref::TS::autoDetail", TypeF32, &gAutoDetail);
   // Scales the client scene graph's visible distance.
   Con::addVariable("pref::visibleDistanceMod", TypeF32, &gVisibleDistanceMod);
   registerCameraFovVariable();
   CollisionTest::registerVariables();

   Con::addVariable("Pref::Net::LagThreshold", TypeS32, &gLagThreshold);
   Con::addVariable("specialFog", TypeBool, &gSpecialFog);
}
