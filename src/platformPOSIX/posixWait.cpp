// The main loop's idle wait on POSIX systems: poll() over the sockets, the
// text console's input and a self-pipe that quit signals and other threads
// write to.

#include "platform/idleWait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include <SDL2/SDL.h>

#include "platformPOSIX/posixWaitSources.h"
#include "systemSockets.h"

namespace
{
   // Both ends are set once and never closed: a signal or another thread may
   // write at any moment until the process ends.
   std::atomic<int> gWakeRead{-1};
   std::atomic<int> gWakeWrite{-1};
   volatile sig_atomic_t gQuitSignal = 0;

   void createWakePipe()
   {
      if (gWakeRead.load() >= 0)
         return;
      int ends[2];
      if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
         return;
      gWakeRead.store(ends[0]);
      gWakeWrite.store(ends[1]);
   }

   void writeWakeByte()
   {
      const int fd = gWakeWrite.load();
      if (fd < 0)
         return;
      const char byte = 1;
      // A full pipe already holds a wake-up.
      const ssize_t ignored = write(fd, &byte, 1);
      (void)ignored;
   }

   void onQuitSignal(int)
   {
      const int savedErrno = errno;
      gQuitSignal = 1;
      writeWakeByte();
      errno = savedErrno;
   }

   void drainWakePipe()
   {
      const int fd = gWakeRead.load();
      char bytes[64];
      while (fd >= 0 && read(fd, bytes, sizeof(bytes)) > 0)
      {
      }
   }

   void installHandler(int signalNumber)
   {
      struct sigaction current;
      if (sigaction(signalNumber, nullptr, &current) != 0)
         return;
      // An interrupt ignored by whoever started us (a background job of a
      // shell without job control) stays ignored.
      if (signalNumber == SIGINT && current.sa_handler == SIG_IGN)
         return;
      struct sigaction action = {};
      action.sa_handler = onQuitSignal;
      sigemptyset(&action.sa_mask);
      // The first signal asks for an orderly quit; a second one (a script
      // stuck in a loop never reaches the quit) ends the process at once.
      action.sa_flags = SA_RESTART | SA_RESETHAND;
      sigaction(signalNumber, &action, nullptr);
   }
}

void Platform::installQuitSignals()
{
   createWakePipe();
   // The window library would otherwise turn the same signals into its own
   // quit events, and only while a window exists.
   SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
   installHandler(SIGINT);
   installHandler(SIGTERM);
   // The mask is inherited across exec: a starter may hold the quit signals
   // back until the handler is in place (one sent earlier would otherwise end
   // the process outright). Held ones arrive here, at the handler; a mask
   // left blocked would make the program deaf to them for good.
   sigset_t quitSignals;
   sigemptyset(&quitSignals);
   sigaddset(&quitSignals, SIGINT);
   sigaddset(&quitSignals, SIGTERM);
   sigprocmask(SIG_UNBLOCK, &quitSignals, nullptr);
}

bool Platform::takeQuitSignal()
{
   if (!gQuitSignal)
      return false;
   gQuitSignal = 0;
   return true;
}

void Platform::wakeUp()
{
   writeWakeByte();
}

void Platform::waitForEvents(U32 milliseconds, bool watchConsoleInput)
{
   createWakePipe();
   std::vector<pollfd> sources;
   if (gWakeRead.load() >= 0)
      sources.push_back({gWakeRead.load(), POLLIN, 0});
   const size_t firstSocket = sources.size();
   if (watchConsoleInput)
   {
      const int input = PosixWait::consoleInput();
      if (input >= 0)
         sources.push_back({input, POLLIN, 0});
   }
   SocketWait::addNetSockets(sources);

   if (gQuitSignal)
      return;
   const int count = poll(sources.data(), nfds_t(sources.size()), int(milliseconds));
   if (count <= 0)
      return;
   drainWakePipe();
   SocketWait::forgetInvalidSockets(
      std::vector<pollfd>(sources.begin() + long(firstSocket), sources.end()));
}
