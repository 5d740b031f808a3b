#ifndef GAME_NET_NET_H
#define GAME_NET_NET_H

// Two small classes that exercise the network layer from scripts: a text
// message sent as an event, and a ghosted object carrying one text.

#include "sim/netEvent.h"
#include "sim/netObject.h"

class SimpleMessageEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   // Copies the text.
   explicit SimpleMessageEvent(const char* message = nullptr);
   ~SimpleMessageEvent() override;

   DeclareConsoleClass(SimpleMessageEvent);

   void write(NetConnection* connection, BitStream* stream) override { pack(connection, stream); }
   void pack(NetConnection* connection, BitStream* stream) override;
   void unpack(NetConnection* connection, BitStream* stream) override;
   // Prints "RMSG <source id>  <text>".
   void process(NetConnection* connection) override;

private:
   char* mMessage;
};

// Ghosted to every client; prints its text there whenever it changes.
class SimpleNetObject : public NetObject
{
   typedef NetObject Parent;

public:
   enum
   {
      MessageMask = 0x1,
      MessageSize = 256, // at most 255 characters
   };

   SimpleNetObject();
   DeclareConsoleClass(SimpleNetObject);

   void setMessage(const char* message);
   const char* getMessage() const { return mMessage; }

   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;

private:
   char mMessage[MessageSize];
};

#endif
