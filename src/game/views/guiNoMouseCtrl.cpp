#include "game/views/guiNoMouseCtrl.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiNoMouseCtrl);
ConsoleClassDoc(GuiNoMouseCtrl, "A plain container that lets every mouse event through to the controls "
                                "behind it, for HUD layers over the game view.");
