#ifndef PLATFORM_IDLEWAIT_H
#define PLATFORM_IDLEWAIT_H

// Sleeping between main-loop passes when nothing is due. A run without a
// window would otherwise spin: with nothing drawn, a pass takes microseconds.
// The rule is portable; the waiting itself (sockets, console input, quit
// signals, wake-ups from other threads) belongs to the system layer.

#include "platform/types.h"

namespace Platform
{
   enum
   {
      // Longest sleep of one pass (ms): keeps the simulated time close to
      // real time (a time event is cut to 1,024 ms) and bounds the delay of
      // anything that is due without saying so.
      MaxIdleWaitMs = 100,
   };

   // What the main loop knows at the end of a pass.
   struct IdleState
   {
      bool windowOpen = false;      // a window is drawn on every time event
      bool playingJournal = false;  // playback replays one record per pass
      bool eventQueued = false;     // a scheduled event is waiting
      U32 simMsToEvent = 0;         // simulated ms until it is due
      F32 timeScale = 1.0f;         // timeScale
      S32 timeAdvance = 0;          // timeAdvance
      U32 msSinceTimeEvent = 0;     // real ms since the last time event
      S32 processInterval = 0;      // Pref::timeManagerProcessInterval
   };

   // Real milliseconds the pass may sleep (at most MaxIdleWaitMs); 0 when the
   // loop must go on at once.
   U32 getIdleWait(const IdleState& state);

   // Sleeps up to milliseconds, ending early when a socket, the text
   // console's input (when watched), a quit signal or wakeUp needs the main
   // thread. Main thread only.
   void waitForEvents(U32 milliseconds, bool watchConsoleInput);

   // Ends the main thread's current or next waitForEvents early; any thread.
   void wakeUp();

   // Turns SIGINT and SIGTERM (or the system's equivalent) into the quit the
   // window's close posts. Called once at program entry; a second signal of
   // the same kind ends the program at once.
   void installQuitSignals();
   // True once when a quit signal arrived since the last call.
   bool takeQuitSignal();
}

#endif
