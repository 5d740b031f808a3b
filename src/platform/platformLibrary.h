#ifndef PLATFORM_PLATFORMLIBRARY_H
#define PLATFORM_PLATFORMLIBRARY_H

// Run-time loading of shared libraries by their system name. Names are
// looked up through the system's standard library paths only.

namespace Platform
{
   // Null when the library cannot be loaded.
   void* loadLibrary(const char* name);
   void freeLibrary(void* library);
   // Null when the library exports no such name.
   void* findSymbol(void* library, const char* name);
   // The file name of the OpenAL library on this system.
   const char* getOpenALLibraryName();
}

#endif
