#ifndef PLATFORM_PLATFORMFILEINTERNAL_H
#define PLATFORM_PLATFORMFILEINTERNAL_H

// Shared between the file layer's portable part and its system-specific
// implementations; not for other callers.

namespace Platform
{
// Refills the excluded list through the installed fill hook. Returns
// whether it did, which the matching end call needs.
bool beginExcludedDirectoryScope();
void endExcludedDirectoryScope(bool filled);
} // namespace Platform

#endif
