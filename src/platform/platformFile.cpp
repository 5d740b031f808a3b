// The system-independent part of the file layer: separator conversion, file
// time comparison and the excluded-directory list.

#include "platform/platform.h"

#include "core/tVector.h"
#include "platform/platformFileInternal.h"

#include <cstring>

namespace
{
Vector<char*>& excludedDirectories()
{
   static Vector<char*> list;
   return list;
}

Platform::ExcludedDirectoryFill gExcludedDirectoryFill = nullptr;
} // namespace

void Platform::backslashToSlash(char* path)
{
   if (!path) return;
   for (; *path; path++)
      if (*path == '\\') *path = '/';
}

void Platform::slashToBackslash(char* path)
{
   if (!path) return;
   for (; *path; path++)
      if (*path == '/') *path = '\\';
}

S32 Platform::compareFileTimes(const FileTime& a, const FileTime& b)
{
   if (a > b) return 1;
   if (a < b) return -1;
   return 0;
}

void Platform::addExcludedDirectory(const char* name)
{
   if (!name) return;
   const size_t length = strlen(name);
   char* copy = new char[length + 1];
   memcpy(copy, name, length + 1);
   excludedDirectories().push_back(copy);
}

void Platform::clearExcludedDirectories()
{
   Vector<char*>& list = excludedDirectories();
   for (U32 i = 0; i < list.size(); i++)
      delete[] list[i];
   list.clear();
}

bool Platform::isExcludedDirectory(const char* name)
{
   if (!name) return false;
   const Vector<char*>& list = excludedDirectories();
   for (U32 i = 0; i < list.size(); i++)
      if (strcmp(list[i], name) == 0) return true;
   return false;
}

void Platform::setExcludedDirectoryFill(ExcludedDirectoryFill fill)
{
   gExcludedDirectoryFill = fill;
}

bool Platform::beginExcludedDirectoryScope()
{
   if (!gExcludedDirectoryFill) return false;
   clearExcludedDirectories();
   gExcludedDirectoryFill();
   return true;
}

void Platform::endExcludedDirectoryScope(bool filled)
{
   if (filled) clearExcludedDirectories();
}
