// Winsock start-up. Started once for the whole process (before main), since
// the socket layer's functions are callable without Net::init, as on other
// systems; the system releases it at exit.

#include "systemSockets.h"

#include "console/console.h"

namespace
{
   struct WinsockStart
   {
      int result;
      WinsockStart()
      {
         WSADATA data;
         result = WSAStartup(MAKEWORD(2, 2), &data);
      }
   };

   const WinsockStart gWinsock;
}

bool SystemSockets::start()
{
   if (gWinsock.result != 0)
   {
      Con::errorf("Net::init - Winsock did not start (%d).", gWinsock.result);
      return false;
   }
   return true;
}

void SystemSockets::stop()
{
}
