// The desktop opener for web addresses, started without a shell, and the
// clipboard: the desktop's through SDL while the video system runs, an
// in-process one otherwise (headless runs and tests).

#include "platform/platformBrowser.h"

#include <SDL2/SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

extern char** environ;

namespace
{
   std::string gClipboard;
}

namespace Platform
{
   bool openWebBrowser(const char* address)
   {
      if (!isOpenableWebAddress(address))
         return false;
      // The address is one argument of the opener; no shell parses it.
      char program[] = "xdg-open";
      std::string argument(address);
      char* argv[] = {program, &argument[0], nullptr};
      pid_t child = 0;
      if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0)
         return false;
      // xdg-open hands over to the browser and exits; reap it.
      int status = 0;
      waitpid(child, &status, 0);
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
   }

   const char* getClipboard()
   {
      if (SDL_WasInit(SDL_INIT_VIDEO))
      {
         char* text = SDL_GetClipboardText();
         gClipboard = text ? text : "";
         SDL_free(text);
      }
      return gClipboard.c_str();
   }

   bool setClipboard(const char* text)
   {
      gClipboard = text ? text : "";
      if (SDL_WasInit(SDL_INIT_VIDEO))
         return SDL_SetClipboardText(gClipboard.c_str()) == 0;
      return true;
   }
}
