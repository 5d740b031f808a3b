#ifndef PLATFORM_PLATFORMGLDRIVER_H
#define PLATFORM_PLATFORMGLDRIVER_H

// Loading of GL driver libraries for the entry table. The names are those the
// display devices use ("opengl32", "glu32", ...); the platform maps them to
// its own libraries. The window-system names ("wglCreateContext", ...) are
// answered by the platform's own functions.

namespace GLDriver
{
   // Null when the library cannot be loaded.
   void* loadLibrary(const char* name);
   void freeLibrary(void* library);
   // Null when the library has no such name.
   void* findSymbol(void* library, const char* name);

   // A window-system name the platform answers with its own function.
   struct OwnFunction
   {
      const char* name;
      void* address;
   };
   // The address of name in table, null when it is not there.
   void* findOwnFunction(const OwnFunction* table, unsigned count, const char* name);
   template <unsigned N>
   void* findOwnFunction(const OwnFunction (&table)[N], const char* name)
   {
      return findOwnFunction(table, N, name);
   }
}

#endif
