#ifndef PLATFORM_PLATFORMFILEINTERNAL_H
#define PLATFORM_PLATFORMFILEINTERNAL_H

// Shared between the file layer's portable part and its system-specific
// implementations; not for other callers.

#include "platform/types.h"

namespace Platform
{
// Refills the excluded list through the installed fill hook. Returns
// whether it did, which the matching end call needs.
bool beginExcludedDirectoryScope();
void endExcludedDirectoryScope(bool filled);

// Whether fileName is a replacement file that File::openTemporary made for a
// target named targetName (".<target name>.<process>-<n>.tmp"); the process
// id goes to pid.
bool isTemporaryFor(const char* fileName, const char* targetName, U32* pid);
} // namespace Platform

#endif
