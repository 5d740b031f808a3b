#ifndef PLATFORM_PLATFORMUTIL_H
#define PLATFORM_PLATFORMUTIL_H

// Process-level services of the platform layer.

#include "platform/types.h"

template <class T> class Vector;

namespace Platform
{
   // Milliseconds to wait for input each pass while another program has the
   // focus (Pref::backgroundSleepTime).
   extern S32 sBackgroundSleepTime;

   // Marks the platform layer started or stopped.
   void startup();
   void teardown();
   bool isStarted();

   // Per-pass step of the main loop: turns queued system messages into
   // events posted through the game object.
   void process();

   // Asks the message pump for a QuitEvent on its next pass.
   void postQuitMessage();

   // The program's argument vector: its own path, then the command-line
   // arguments joined by blanks and split again at white space, so quotes
   // have no meaning. Every entry is a heap copy released by
   // freeArgumentVector.
   void buildArgumentVector(const char* programPath, S32 argc, const char* const* argv,
                            Vector<char*>& out);
   void freeArgumentVector(Vector<char*>& arguments);
}

// Name of a font character-set code (0-18); "" and a Fatal-ISV assertion for
// any other code.
const char* getCharSetName(U32 charSet);

#endif
