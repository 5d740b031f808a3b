// Start-up and per-pass step of the platform layer: the window's events,
// stream sockets, finished CD tracks, and the quits that quit(), the
// window's close and the quit signals post.

#include "platform/platformUtil.h"

#include "audio/audioRedBook.h"
#include "platform/event.h"
#include "platform/gameInterface.h"
#include "platform/idleWait.h"
#include "platform/platformNet.h"
#include "platform/platformWindow.h"

S32 Platform::sBackgroundSleepTime = 25;

namespace
{
   bool gStarted = false;
   bool gQuitPosted = false;
}

void Platform::startup()
{
   gStarted = true;
}

void Platform::teardown()
{
   Platform::shutdownWindowAndVideo();
   gStarted = false;
}

bool Platform::isStarted()
{
   return gStarted;
}

void Platform::postQuitMessage()
{
   gQuitPosted = true;
}

void Platform::process()
{
   if (Platform::processWindowMessages())
      gQuitPosted = true;
   if (Platform::takeQuitSignal())
      gQuitPosted = true;
   Platform::waitForInputInBackground(U32(Platform::sBackgroundSleepTime));
   Net::processStreamSockets();
   pollRedBookDevices();
   if (gQuitPosted)
   {
      gQuitPosted = false;
      QuitEvent event;
      if (gGame)
         gGame->postEvent(event);
   }
}
