#ifndef PLATFORMWIN32_WINCONSOLEINPUT_H
#define PLATFORMWIN32_WINCONSOLEINPUT_H

// What the idle wait needs of the text console's input (winConsole.cpp).

#include <windows.h>

namespace WinConsoleInput
{
   // The console's input handle while it is read; null for a pipe, a file
   // or no input.
   HANDLE waitHandle();
   // Whether a pipe or file input has bytes waiting now.
   bool hasInput();
}

#endif
