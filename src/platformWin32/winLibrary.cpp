// Run-time libraries through the system loader, searched only in the
// program's folder and the system folder: never the working directory,
// where anyone could leave a library of the same name.

#include "platform/platformLibrary.h"

#include <windows.h>

#include "platformWin32/winText.h"

void* Platform::loadLibrary(const char* name)
{
   if (!name || !name[0])
      return nullptr;
   const std::wstring wide = WinText::toWidePath(name);
   return LoadLibraryExW(wide.c_str(), nullptr,
                         LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void Platform::freeLibrary(void* library)
{
   if (library)
      FreeLibrary(static_cast<HMODULE>(library));
}

void* Platform::findSymbol(void* library, const char* name)
{
   if (!library || !name)
      return nullptr;
   return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

const char* Platform::getOpenALLibraryName()
{
   return "OpenAl32.dll";
}
