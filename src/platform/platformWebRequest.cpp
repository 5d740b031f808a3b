/*
 * Opens a web session through the factory set with setFactory, or through the system's session
 * when no factory is set.
 */
#include "platform/platformWebRequest.h"

namespace
{
   WebSession::Factory gFactory = nullptr;
}

void WebSession::setFactory(Factory factory)
{
   gFactory = factory;
}

WebSession* WebSession::open(const char* agent, StatusCallback callback, U32* error)
{
   if (gFactory)
      return gFactory(agent, callback, error);
   return openSystem(agent, callback, error);
}
