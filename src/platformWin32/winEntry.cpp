// Program entry of the game on Windows. The C run-time's console start calls
// WinMain, so the program keeps its standard output.

#include "platformWin32/winProgramStart.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
   return WinProgramStart::run();
}
