#ifndef PLATFORMWIN32_WINPROGRAMSTART_H
#define PLATFORMWIN32_WINPROGRAMSTART_H

// The start both programs' WinMain share: quit signals, the program's path and
// the argument vector handed to the game object the program linked in.
// Header only: the entry files are the one place each program includes it.

#include <windows.h>

#include <string>

#include "core/tVector.h"
#include "platform/gameInterface.h"
#include "platform/idleWait.h"
#include "platform/platformUtil.h"
#include "platformWin32/winText.h"

namespace WinProgramStart
{
inline int run()
{
   Platform::installQuitSignals();

   // The program's path as the system reports it; the command line is the
   // text after the program name, split at white space only.
   wchar_t modulePath[MAX_PATH];
   const DWORD length = GetModuleFileNameW(nullptr, modulePath, MAX_PATH);
   modulePath[length < MAX_PATH ? length : MAX_PATH - 1] = 0;
   const std::string programPath = WinText::fromWidePath(modulePath);

   const wchar_t* commandLine = GetCommandLineW();
   // Skip the program name: quoted, or up to the first blank.
   if (*commandLine == L'"')
   {
      commandLine++;
      while (*commandLine && *commandLine != L'"')
         commandLine++;
      if (*commandLine)
         commandLine++;
   }
   else
      while (*commandLine && *commandLine != L' ' && *commandLine != L'\t')
         commandLine++;
   const std::string arguments = WinText::toUtf8(commandLine);
   const char* argv[] = {arguments.c_str()};

   Vector<char*> argumentVector;
   Platform::buildArgumentVector(programPath.c_str(), 1, argv, argumentVector);
   const S32 result = gGame ? gGame->run(S32(argumentVector.size()),
                                         const_cast<const char**>(argumentVector.address()))
                            : 1;
   Platform::freeArgumentVector(argumentVector);
   return int(result);
}
} // namespace WinProgramStart

#endif
