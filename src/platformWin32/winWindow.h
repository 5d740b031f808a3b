#ifndef PLATFORMWIN32_WINWINDOW_H
#define PLATFORMWIN32_WINWINDOW_H

// The game window's class and procedure (winWindow.cpp), shared with the GL
// entry functions and the tests that feed the procedure messages.

#include <windows.h>

namespace WinWindow
{
   extern const wchar_t* const WindowClassName;

   // Registers the window classes once; false when the system refuses.
   bool registerClasses();
   LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
   // The game window, or null before it exists.
   HWND mainWindow();
}

#endif
