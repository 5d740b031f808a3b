// Tells scripts whether the window is drawn off screen: the video layer falls
// back to the off-screen driver when there is no display, and scripts that
// would wait for a player (the bundled demo) end on their own instead.

#include <SDL.h>

#include <cstring>

#include "console/console.h"

ConsoleFunction(isOffscreenDisplay, bool, 1, 1,
                "()True when the game window is drawn off screen (no display); false before "
                "the video layer has started.")
{
   if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
   const char* driver = SDL_GetCurrentVideoDriver();
   return driver && std::strcmp(driver, "offscreen") == 0;
}
