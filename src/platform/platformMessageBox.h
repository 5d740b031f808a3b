#ifndef PLATFORM_PLATFORMMESSAGEBOX_H
#define PLATFORM_PLATFORMMESSAGEBOX_H

// Modal message boxes. Without a display the text goes to standard error and
// nothing waits for an answer.

namespace Platform
{
   // OK box.
   void showMessage(const char* title, const char* text);
   // Retry/Cancel box; true for Retry. Without a display the answer is Cancel.
   bool showMessageRetryCancel(const char* title, const char* text);
}

#endif
