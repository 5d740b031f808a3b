// Modal message boxes through SDL2; standard error when there is no display
// (or KG_NO_MESSAGE_BOX is set), so that headless runs never wait.

#include "platform/platformMessageBox.h"

#include <SDL2/SDL.h>
#include <cstdio>
#include <cstdlib>

namespace
{
   // True only when KG_NO_MESSAGE_BOX is unset, empty or starts with '0', and DISPLAY or
   // WAYLAND_DISPLAY is non-empty. For example, KG_NO_MESSAGE_BOX=1 gives false, while "0" goes on
   // to check for a display.
   bool displayAvailable()
   {
      const char* disabled = std::getenv("KG_NO_MESSAGE_BOX");
      if (disabled && *disabled && *disabled != '0')
         return false;
      const char* x11 = std::getenv("DISPLAY");
      const char* wayland = std::getenv("WAYLAND_DISPLAY");
      return (x11 && *x11) || (wayland && *wayland);
   }

   void printMessage(const char* title, const char* text)
   {
      // Earlier standard output is flushed first so the message appears after it.
      std::fflush(stdout);
      std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
      std::fflush(stderr);
   }
}

void Platform::showMessage(const char* title, const char* text)
{
   // A box SDL fails to show falls back to printing.
   if (displayAvailable() &&
       SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title ? title : "", text ? text : "",
                                nullptr) == 0)
      return;
   printMessage(title, text);
}

// True only when Retry is pressed. Enter chooses Retry and Escape chooses Cancel. With no display
// or a failed box, the message is printed and the answer is Cancel.
bool Platform::showMessageRetryCancel(const char* title, const char* text)
{
   if (displayAvailable())
   {
      enum
      {
         ButtonRetry = 1,
         ButtonCancel = 2
      };
      const SDL_MessageBoxButtonData buttons[] = {
         {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, ButtonRetry, "Retry"},
         {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, ButtonCancel, "Cancel"},
      };
      SDL_MessageBoxData box = {};
      box.flags = SDL_MESSAGEBOX_ERROR;
      box.title = title ? title : "";
      box.message = text ? text : "";
      box.numbuttons = 2;
      box.buttons = buttons;
      int pressed = 0;
      if (SDL_ShowMessageBox(&box, &pressed) == 0)
         return pressed == ButtonRetry;
   }
   printMessage(title, text);
   return false;
}
