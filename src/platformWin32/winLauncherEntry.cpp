// Program entry of the launcher on Windows; the same start as the game's: the
// launcher's game object (in its own library) runs. The C run-time's console
// start calls WinMain, so the program keeps its standard output.

#include "platform/memoryManager.h"
#include "platformWin32/winProgramStart.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
   // Every engine allocation of the launcher comes from its memory manager.
   Memory::installLauncherManager();
   return WinProgramStart::run();
}
