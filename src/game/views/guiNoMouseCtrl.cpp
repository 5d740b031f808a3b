#include "game/views/guiNoMouseCtrl.h"

ImplementConsoleClass(GuiNoMouseCtrl);
