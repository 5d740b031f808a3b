#ifndef PLATFORM_PLATFORMBROWSER_H
#define PLATFORM_PLATFORMBROWSER_H

// Handing addresses to the desktop's web browser, and the text clipboard.

#include "platform/types.h"

namespace Platform
{
   // Only http:// and https:// addresses (case ignored) without control
   // characters or blanks qualify; nothing else may reach the opener.
   bool isOpenableWebAddress(const char* address);

   // Passes a qualifying address as one argument to the desktop's opener
   // (never through a shell). False when refused or not started.
   bool openWebBrowser(const char* address);

   // Never null.
   const char* getClipboard();
   bool setClipboard(const char* text);
}

#endif
