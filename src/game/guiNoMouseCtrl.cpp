/*
 * Registers the GuiNoMouseCtrl class with the console so scripts can create it by name.
 */
#include "game/guiNoMouseCtrl.h"

ImplementConsoleClass(GuiNoMouseCtrl);
