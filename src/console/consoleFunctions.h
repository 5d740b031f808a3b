#ifndef CONSOLE_CONSOLEFUNCTIONS_H
#define CONSOLE_CONSOLEFUNCTIONS_H

// Hooks of the built-in console functions.

#include "platform/platformTime.h"

namespace Con
{
   // Clock read by getLocalTime and getLocalDate; null restores the
   // platform's local time.
   typedef void (*LocalTimeSource)(LocalTime& time);
   void setLocalTimeSource(LocalTimeSource source);
}

#endif
