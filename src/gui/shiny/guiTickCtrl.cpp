/*
 * Gives a GUI control the tick clock's three hooks, all empty here so that subclasses override
 * them to animate, plus a console method that turns tick delivery on or off.
 */
#include "gui/shiny/guiTickCtrl.h"

#include "console/console.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiTickCtrl);
ConsoleClassDoc(GuiTickCtrl,
                "A control that also receives the game's fixed 32 ms ticks, as a base for controls that "
                "animate at a steady rate; setProcessTicks switches the ticks off and on.");

GuiTickCtrl::GuiTickCtrl()
{
   // Ticks start only when a script asks for them with "setProcessTicks".
   setProcessTicks(false);
}

void GuiTickCtrl::interpolateTick(F32) {}

void GuiTickCtrl::processTick() {}

void GuiTickCtrl::advanceTime(F32) {}

ConsoleMethod(GuiTickCtrl, setProcessTicks, void, 2, 3,
              "( [tick = true] ) - This will set this object to either be processing ticks or not")
{
   // With no argument, ticks are switched on; otherwise the argument is read as a boolean string.
   object->setProcessTicks(argc == 3 ? Platform::stringToBool(argv[2]) : true);
}
