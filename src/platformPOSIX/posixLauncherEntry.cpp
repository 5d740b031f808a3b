// Program entry of the launcher on POSIX systems; the same start as the
// game's: the launcher's game object (in its own library) runs.

#include "platform/memoryManager.h"
#include "platformPOSIX/posixProgramStart.h"

int main(int argc, char** argv)
{
   // Every engine allocation of the launcher comes from its memory manager;
   // first, so that nothing later mixes the two heaps.
   Memory::installLauncherManager();
   return PosixProgramStart::run(argc, argv);
}
