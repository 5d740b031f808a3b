#include "editors/showMovement.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "editors/showTool.h"

void initShowMovementVariables()
{
   ShowTool::State& tool = ShowTool::state();
   Con::addVariable("showPitch", TypeF32, &tool.pitch);
   Con::addVariable("showYaw", TypeF32, &tool.yaw);
   Con::addVariable("showForwardAction", TypeF32, &tool.forward);
   Con::addVariable("showBackwardAction", TypeF32, &tool.backward);
   Con::addVariable("showUpAction", TypeF32, &tool.up);
   Con::addVariable("showDownAction", TypeF32, &tool.down);
   Con::addVariable("showLeftAction", TypeF32, &tool.left);
   Con::addVariable("showRightAction", TypeF32, &tool.right);
   Con::addVariable("showMovementSpeed", TypeF32, &tool.movementSpeed);
}
