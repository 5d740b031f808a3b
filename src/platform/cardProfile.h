#ifndef PLATFORM_CARDPROFILE_H
#define PLATFORM_CARDPROFILE_H

// Card profiling: maps the active card's GL vendor and renderer to rendering
// preferences, a preferred display device and a quality profile script.

#include "platform/types.h"

struct GLState;

namespace CardProfiles
{
   // Sum of the card's feature points (25 to 100).
   S32 cardScore(const GLState& state);
   // Points of the processor speed in MHz.
   S32 processorPoints(U32 mhz);
   // Quality script for a total score.
   const char* profileScript(S32 total);

   // Runs file as script text when it opens; a missing file is skipped.
   void execProfileScript(const char* fileName);

   // The whole profiling for a card (called by the display devices). The
   // processor speed and name come from processor detection.
   void profileSystem(const char* renderer, const char* vendor);
   // Testable form with an explicit capability record and processor.
   void profileSystem(const char* renderer, const char* vendor, const GLState& state, U32 mhz,
                      const char* processorName);

   // Row counts of the two lists (emptied by every profiling).
   U32 cardProfileCount();
   U32 osCardProfileCount();
}

#endif
