#ifndef PLATFORM_PLATFORMTIMEINTERNAL_H
#define PLATFORM_PLATFORMTIMEINTERNAL_H

// The system half of the calendar clock; not for other callers.

#include <ctime>

namespace Platform
{
// Splits a calendar time into local date and time parts (thread-safe).
void systemLocalTime(std::time_t when, std::tm& parts);
} // namespace Platform

#endif
