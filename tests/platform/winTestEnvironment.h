#ifndef TESTS_PLATFORM_WINTESTENVIRONMENT_H
#define TESTS_PLATFORM_WINTESTENVIRONMENT_H

// Forced into every test file of the Windows build: the POSIX environment
// calls some tests use, over the C run-time's own.

#ifdef _WIN32
#include <cstdlib>

inline int setenv(const char* name, const char* value, int overwrite)
{
   if (!overwrite && std::getenv(name))
      return 0;
   return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name)
{
   return _putenv_s(name, "") == 0 ? 0 : -1;
}

#include <direct.h>
#include <io.h>
#include <string.h>

// A new directory from a name ending in "XXXXXX"; null when none can be made.
inline char* mkdtemp(char* pattern)
{
   const size_t length = strlen(pattern);
   char* tail = length >= 6 ? pattern + length - 6 : nullptr;
   if (!tail || strcmp(tail, "XXXXXX") != 0)
      return nullptr;
   for (int attempt = 0; attempt < 100; attempt++)
   {
      memcpy(tail, "XXXXXX", 6);
      if (_mktemp_s(pattern, length + 1) != 0)
         return nullptr;
      if (_mkdir(pattern) == 0)
         return pattern;
   }
   return nullptr;
}
#endif

#endif
