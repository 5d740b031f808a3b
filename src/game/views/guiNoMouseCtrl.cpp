/*
 * Registers GuiNoMouseCtrl with the console and documents it; its hit test, defined in the header,
 * always reports a miss.
 */
#include "game/views/guiNoMouseCtrl.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiNoMouseCtrl);
ConsoleClassDoc(GuiNoMouseCtrl, "A plain container the mouse passes through: the hit test finds neither it "
                                "nor any control inside it, so the pointer reaches the (modal) controls behind "
                                "it; for HUD layers over the game view.");
