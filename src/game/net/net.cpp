/*
 * Defines two small script-facing network test classes. SimpleMessageEvent is a guaranteed,
 * ordered event that carries a text and prints it on arrival. SimpleNetObject is an always-scoped
 * ghost whose text is sent whenever setMessage marks it dirty, and printed by the receiving side.
 */
#include "game/net/net.h"

#include <cstring>

#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

// ---- SimpleMessageEvent ---------------------------------------------------------------

ImplementNetworkClass(SimpleMessageEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(SimpleMessageEvent,
                "A test network event that carries one text message to the other side, which prints it.");

namespace
{
// Returns null for null; otherwise a heap copy including the terminator, which the owner frees
// with delete[].
char* copyText(const char* text)
{
   if (!text) return nullptr;
   const size_t length = strlen(text) + 1;
   char* copy = new char[length];
   memcpy(copy, text, length);
   return copy;
}
} // namespace

SimpleMessageEvent::SimpleMessageEvent(const char* message) : mMessage(copyText(message))
{
   mGuaranteeType = GuaranteedOrdered;
}

SimpleMessageEvent::~SimpleMessageEvent()
{
   delete[] mMessage;
}

void SimpleMessageEvent::pack(NetConnection*, BitStream* stream)
{
   // A null message is sent as an empty string.
   stream->writeString(mMessage ? mMessage : "");
}

void SimpleMessageEvent::unpack(NetConnection*, BitStream* stream)
{
   char buffer[256];
   stream->readString(buffer);
   // Any earlier text is freed before the received one is stored.
   delete[] mMessage;
   mMessage = copyText(buffer);
}

void SimpleMessageEvent::process(NetConnection*)
{
   Con::printf("RMSG %d  %s", S32(mSourceConnectionId), mMessage ? mMessage : "");
}

ConsoleFunction(
    msg, void, 3, 3,
    "(NetConnection id, string message)Send a SimpleNetObject message to the specified connection.")
{
   // Nothing happens when the name or id is not a NetConnection.
   if (NetConnection* connection = dynamic_cast<NetConnection*>(Sim::findObject(argv[1])))
      connection->postNetEvent(new SimpleMessageEvent(argv[2]));
}

// ---- SimpleNetObject ------------------------------------------------------------------

ImplementNetworkClass(SimpleNetObject, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(SimpleNetObject, "A test object ghosted to clients that carries one text (setMessage), for "
                                 "trying out the network from scripts.");

SimpleNetObject::SimpleNetObject()
{
   // ScopeAlways together with Ghostable keeps the object in scope for every connection.
   mNetFlags |= ScopeAlways | Ghostable;
   strcpy(mMessage, "Hello World!");
}

void SimpleNetObject::setMessage(const char* message)
{
   // Not strncpy: it would zero the rest of the buffer on every change.
   const char* text = message ? message : "";
   size_t length = 0;
   // Copies at most MessageSize - 1 = 255 characters; memmove also works when the text points into
   // mMessage itself.
   while (length < MessageSize - 1 && text[length])
      length++;
   memmove(mMessage, text, length);
   mMessage[length] = 0;
   // Marks the text for sending in the next update.
   setMaskBits(MessageMask);
}

U32 SimpleNetObject::packUpdate(NetConnection*, U32, BitStream* stream)
{
   stream->writeString(mMessage);
   // Returns 0, leaving no mask bits to resend.
   return 0;
}

void SimpleNetObject::unpackUpdate(NetConnection*, BitStream* stream)
{
   stream->readString(mMessage);
   Con::printf("Got message: %s", mMessage);
}

ConsoleMethod(SimpleNetObject, setMessage, void, 3, 3, "(string msg)")
{
   object->setMessage(argv[2]);
}
