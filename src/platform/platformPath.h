#ifndef PLATFORM_PLATFORMPATH_H
#define PLATFORM_PLATFORMPATH_H

// Full path names with "/" separators.

#include "platform/types.h"

namespace Platform
{
enum class PathMode
{
   Windows, // "\" reads as "/"; "X:..." is full; a leading "/" gets "c:"
   Posix    // only a leading "/" is full; nothing is prefixed
};

enum
{
   FullPathSize = 1024 // bytes of a makeFullPathName result, with its end
};

// The mode of the system this program runs on.
PathMode getHostPathMode();

bool isFullPath(const char* path, PathMode mode);
bool isFullPath(const char* path);

// Writes path made full against workingDirectory into out
// (FullPathSize bytes) and returns out. Every ".." goes up one folder; a
// final "." or ".." stays as written. A result that does not fit, or a
// null path, gives "" and a console line.
char* makeFullPathName(const char* path, const char* workingDirectory, PathMode mode, char* out);
// Against the current directory, in the host's mode.
char* makeFullPathName(const char* path, char* out);
} // namespace Platform

#endif
