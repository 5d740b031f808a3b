/*
 * Keeps one process-wide field of view in file-scope variables. The setters clamp and store a
 * target. updateFov, called each frame, eases the current value toward that target by elapsed
 * virtual time, hands it to the server connection's control object and copies it into the
 * cameraFov script variable. The three script functions parse their text argument and go through
 * the same setters.
 */
#include "game/cameras/cameraFov.h"

#include <cstdlib>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "game/gameConnection.h"
#include "platform/platformTime.h"
#include "console/consoleDoc.h"

namespace
{
const F32 MinFov = 1.0f;
const F32 MaxFov = 179.0f;
const S32 MaxZoomSpeed = 2000;

F32 sCurrentFov = 90.0f;
F32 sTargetFov = 90.0f;
F32 sDefaultFov = 90.0f;
S32 sZoomSpeed = 500;
U32 sLastUpdate = 0;
F32 sCameraFovVariable = 90.0f;

// Keeps a FOV inside 1..179 degrees: 200 gives 179, and 0.5 gives 1.
F32 clampFov(F32 fov)
{
   // NaN fails both tests and takes the lower bound.
   if (!(fov >= MinFov)) return MinFov;
   return fov > MaxFov ? MaxFov : fov;
}
} // namespace

void resetFov(F32 fov)
{
   sCurrentFov = sTargetFov = fov;
   sCameraFovVariable = fov;
}

F32 getCurrentFov()
{
   return sCurrentFov;
}

F32 getTargetFov()
{
   return sTargetFov;
}

F32 getDefaultFov()
{
   return sDefaultFov;
}

S32 getZoomSpeed()
{
   return sZoomSpeed;
}

void setDefaultFov(F32 fov)
{
   sDefaultFov = clampFov(fov);
   // Only between zooms.
   if (sTargetFov == sCurrentFov) sTargetFov = sDefaultFov;
}

void setTargetFov(F32 fov)
{
   sTargetFov = clampFov(fov);
}

void setZoomSpeed(S32 ms)
{
   // Clamps to 0..2000 ms: -5 gives 0 (an instant jump), and 5000 gives 2000.
   sZoomSpeed = ms < 0 ? 0 : (ms > MaxZoomSpeed ? MaxZoomSpeed : ms);
}

void updateFov()
{
   const U32 now = Platform::getVirtualTimeMs();
   if (sTargetFov != sCurrentFov)
   {
      // Unsigned subtraction stays right across a wrap of the millisecond clock. On the first call
      // sLastUpdate is 0, so the step is large and a pending zoom usually finishes at once.
      const U32 elapsed = now - sLastUpdate;
      if (sZoomSpeed == 0 || elapsed == 0)
         sCurrentFov = sTargetFov;
      else
      {
         // Degrees moved this frame: 16 ms at the default 500 ms per 90 degrees gives 2.88, so a
         // zoom from 90 to 30 takes about 333 ms.
         const F32 step = F32(elapsed) / F32(sZoomSpeed) * 90.0f;
         if (sTargetFov > sCurrentFov)
            sCurrentFov = sCurrentFov + step >= sTargetFov ? sTargetFov : sCurrentFov + step;
         else
            sCurrentFov = sCurrentFov - step <= sTargetFov ? sTargetFov : sCurrentFov - step;
      }
   }

   if (GameConnection* connection = GameConnection::getServerConnection())
   {
      if (connection->isValidControlCameraFov(sCurrentFov))
         connection->setControlCameraFov(sCurrentFov);
      else if (connection->setControlCameraFov(sCurrentFov))
      {
         // The control object holds the FOV to its own range.
         F32 held = sCurrentFov;
         // A FOV the control object refused is replaced by the value it reports, which also
         // becomes the target and ends the zoom.
         if (connection->getControlCameraFov(&held)) sCurrentFov = sTargetFov = held;
      }
   }
   sCameraFovVariable = sCurrentFov;
   sLastUpdate = now;
}

void registerCameraFovVariable()
{
   Con::addVariable("cameraFov", TypeF32, &sCameraFovVariable);
}

ConsoleFunctionGroupBegin(CameraFunctions, "Functions controlling the global camera properties defined in main.cc.");

ConsoleFunction(setDefaultFov, void, 2, 2, "(defaultFov) - Set the default FOV for a camera.")
{
   setDefaultFov(F32(std::atof(argv[1])));
}

ConsoleFunction(setZoomSpeed, void, 2, 2, "(speed) - Set the zoom speed of the camera, in ms per 90deg FOV change.")
{
   setZoomSpeed(std::atoi(argv[1]));
}

ConsoleFunction(setFov, void, 2, 2, "(fov) - Set the FOV of the camera.")
{
   setTargetFov(F32(std::atof(argv[1])));
}

ConsoleFunctionGroupEnd(CameraFunctions);

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$cameraFov",
    "The client camera's field of view in degrees as last drawn, moving toward the target set by "
    "setFov or the server; written by the engine each frame, so setting it has no lasting effect.");
