/*
 * Binds fields of the show tool's shared state to script variables, so key bindings and scripts
 * can read and set the shape viewer's camera angles, directional movement amounts and speed
 * directly. Each console variable refers to the field's address, so writes from script land in the
 * same state the show tool reads. initShowMovementVariables must run before scripts use these
 * names.
 */
#include "editors/showMovement.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "editors/showTool.h"
#include "console/consoleDoc.h"

void initShowMovementVariables()
{
   // A reference is needed here: binding the fields of a local copy would leave the console
   // holding addresses of a dead object.
   ShowTool::State& tool = ShowTool::state();
   Con::addVariable("showPitch", TypeF32, &tool.pitch);
   Con::addVariable("showYaw", TypeF32, &tool.yaw);
   // Each direction has its own value, so opposing keys can be held at once without one
   // overwriting the other.
   Con::addVariable("showForwardAction", TypeF32, &tool.forward);
   Con::addVariable("showBackwardAction", TypeF32, &tool.backward);
   Con::addVariable("showUpAction", TypeF32, &tool.up);
   Con::addVariable("showDownAction", TypeF32, &tool.down);
   Con::addVariable("showLeftAction", TypeF32, &tool.left);
   Con::addVariable("showRightAction", TypeF32, &tool.right);
   // Speed is a multiplier on movement rather than a direction, so it is read alongside the six
   // action values.
   Con::addVariable("showMovementSpeed", TypeF32, &tool.movementSpeed);
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc("$showPitch",
                   "The shape viewer camera's pitch in radians, turned by the show tool's keys.");
ConsoleVariableDoc("$showYaw", "The shape viewer camera's yaw in radians, turned by the show tool's keys.");
ConsoleVariableDoc("$showForwardAction",
                   "How far the shape viewer's camera moves forward, 0 to 1 (bound keys of the show tool).");
ConsoleVariableDoc("$showBackwardAction",
                   "How far the shape viewer's camera moves backward, 0 to 1 (bound keys of the show tool).");
ConsoleVariableDoc("$showUpAction",
                   "How far the shape viewer's camera moves up, 0 to 1 (bound keys of the show tool).");
ConsoleVariableDoc("$showDownAction",
                   "How far the shape viewer's camera moves down, 0 to 1 (bound keys of the show tool).");
ConsoleVariableDoc("$showLeftAction",
                   "How far the shape viewer's camera moves left, 0 to 1 (bound keys of the show tool).");
ConsoleVariableDoc("$showRightAction",
                   "How far the shape viewer's camera moves right, 0 to 1 (bound keys of the show tool).");
ConsoleVariableDoc("$showMovementSpeed",
                   "Speed of the shape viewer's camera, 1 by default (0.025 units per millisecond at 1).");
