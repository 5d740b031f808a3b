/*
 * Registers the game's console variables: each Con::addVariable binds a script name to a global,
 * and the shape, item and player classes add their own through consoleInit. Between two rule lines
 * it prints the lighting pack's banner, one console line per banner line. The ConsoleVariableDoc
 * entries at the end describe the same names for the scripting reference and bind nothing
 * themselves.
 */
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
#include "console/consoleDoc.h"

// These stand outside the anonymous namespace, so other files can read them. gSpecialFog defaults
// to false and gVisibleDistanceMod to 1, the full distance.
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
      // Example: "a\nb" prints "a", then "b". A trailing newline ends the loop at the terminator
      // without printing an empty line, and an empty banner prints nothing between the rules.
      const char* end = std::strchr(line, '\n');
      const int length = end ? int(end - line) : int(std::strlen(line));
      // %.*s prints exactly length characters, so the newline itself is never printed.
      Con::printf("%.*s", length, line);
      // Steps past the newline when there is one. Without one, line lands on the terminator and
      // the loop stops.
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
   // Bound under the name "specialFog"; its doc entry below gives what true and false select.
   Con::addVariable("specialFog", TypeBool, &gSpecialFog);
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc("$movementSpeed",
                   "Not read by the engine; kept for old scripts (the free camera's speed is "
                   "$Camera::movementSpeed).");
// The docs follow the names as scripts write them, with a leading $; the registrations above stay
// the only bindings.
ConsoleVariableDoc("$pref::OpenGL::disableEXTPalettedTexture",
                   "Not read by the engine; kept for old preference files.");
ConsoleVariableDoc(
    "$pref::OpenGL::disableEXTCompiledVertexArray",
    "True stops shapes from locking their vertex arrays (compiled vertex arrays) when drawing; set by "
    "the card profile for known cards.");
ConsoleVariableDoc(
    "$pref::OpenGL::disableARBMultitexture",
    "True stops shapes, detail maps and dynamic lighting from drawing with several texture units at "
    "once (they draw in more passes).");
ConsoleVariableDoc(
    "$pref::OpenGL::disableEXTTexEnvCombine",
    "True stops shapes and their last-detail pictures from using texture combining (they draw in more "
    "passes).");
ConsoleVariableDoc(
    "$pref::OpenGL::disableARBTextureCompression",
    "Set by the card profile for known cards; nothing in this engine reads it (texture compression "
    "follows $pref::OpenGL::allowCompression).");
ConsoleVariableDoc("$pref::OpenGL::noEnvColor",
                   "Set by the card profile for known cards; nothing in this engine reads it.");
ConsoleVariableDoc("$pref::OpenGL::gammaCorrection",
                   "Not read by the engine; kept for old preference files.");
ConsoleVariableDoc("$pref::OpenGL::noDrawArraysAlpha",
                   "Set by the card profile for known cards; nothing in this engine reads it.");
ConsoleVariableDoc(
    "$pref::OpenGL::disableEXTFogCoord",
    "True stops the fog from using per-vertex fog coordinates (the lightning bolts and the shared fog "
    "drawing fall back to other fog).");
ConsoleVariableDoc("$pref::TS::autoDetail", "Not read by the engine; kept for old preference files.");
ConsoleVariableDoc(
    "$pref::visibleDistanceMod",
    "Scales the client's visible distance (the Sky's visibleDistance) for the 3D views: 0.5 draws "
    "half as far. The map HUD sets it to 1 while it draws.");
ConsoleVariableDoc(
    "$Pref::Net::LagThreshold",
    "Milliseconds without a packet from the server after which a client's connection calls its "
    "setLagIcon(true) script method (and setLagIcon(false) once packets come again).");
ConsoleVariableDoc("$specialFog",
                   "True on a client builds the fog from the Sky's fog volumes (fogVolume1-3) as well as the "
                   "distance fog; false (the default) uses the distance fog alone.");
