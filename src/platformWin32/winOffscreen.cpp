// Tells scripts whether the game window is drawn off screen: on Windows the
// window is on the desktop whenever it exists.

#include "console/console.h"

ConsoleFunction(isOffscreenDisplay, bool, 1, 1,
                "()True when the game window is drawn off screen (no display); false before "
                "the video layer has started.")
{
   return false;
}
