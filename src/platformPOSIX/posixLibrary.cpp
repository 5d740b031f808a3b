#include "platform/platformLibrary.h"

#include <dlfcn.h>

void* Platform::loadLibrary(const char* name)
{
   if (!name || !name[0])
      return nullptr;
   // Resolve everything now so a broken library fails here, and keep its
   // symbols out of the global scope.
   return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void Platform::freeLibrary(void* library)
{
   if (library)
      dlclose(library);
}

void* Platform::findSymbol(void* library, const char* name)
{
   if (!library || !name)
      return nullptr;
   return dlsym(library, name);
}

const char* Platform::getOpenALLibraryName()
{
   return "libopenal.so.1";
}
