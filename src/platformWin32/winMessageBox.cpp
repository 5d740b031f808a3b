// Modal message boxes; standard error when KG_NO_MESSAGE_BOX is set, so that
// test runs never wait for a click.

#include "platform/platformMessageBox.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platformWin32/winText.h"

namespace
{
   // Boxes are turned off when the variable is set to anything that does not start with '0'.
   // Unset, empty, "0" and "01" all keep boxes on.
   bool boxesAllowed()
   {
      const char* disabled = std::getenv("KG_NO_MESSAGE_BOX");
      return !(disabled && *disabled && *disabled != '0');
   }

   void printMessage(const char* title, const char* text)
   {
      // Standard output is flushed first so the message comes after any output written before it.
      std::fflush(stdout);
      std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
      std::fflush(stderr);
   }

   int showBox(const char* title, const char* text, UINT type)
   {
      const std::wstring wideTitle = WinText::toWide(title);
      const std::wstring wideText = WinText::toWide(text);
      // MessageBoxW returns 0 when no box could be shown; the callers then print the message
      // instead.
      return MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(), type | MB_TASKMODAL);
   }
}

void Platform::showMessage(const char* title, const char* text)
{
   if (boxesAllowed() && showBox(title, text, MB_OK | MB_ICONINFORMATION) != 0)
      return;
   printMessage(title, text);
}

bool Platform::showMessageRetryCancel(const char* title, const char* text)
{
   if (boxesAllowed())
   {
      const int pressed = showBox(title, text, MB_RETRYCANCEL | MB_ICONERROR);
      if (pressed != 0)
         return pressed == IDRETRY;
   }
   // With no box, or with one that failed, there is no answer, so retry is never chosen.
   printMessage(title, text);
   return false;
}
