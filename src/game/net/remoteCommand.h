#ifndef GAME_NET_REMOTECOMMAND_H
#define GAME_NET_REMOTECOMMAND_H

// Remote commands: a client's commandToServer runs the server's script
// function "serverCmd" + name with the client's connection first; a
// server's commandToClient runs the client's "clientCmd" + name. The command
// name and constant texts travel as tagged strings.

#include "sim/netEvent.h"

// The id of a tagged text ("\x01<id>..."); the tag byte is optional.
U32 tagId(const char* text);

class RemoteCommandEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   enum
   {
      MaxRemoteCommandArgs = 20, // the command tag and 19 parameters
      CommandArgsBits = 5,
   };

   // Sending side: argv[0] is the command tag; tagged arguments are turned
   // into the connection's slot numbers and keep a reference each.
   RemoteCommandEvent(S32 argc = 0, const char** argv = nullptr, NetConnection* connection = nullptr);
   ~RemoteCommandEvent() override;

   DeclareConsoleClass(RemoteCommandEvent);

   void write(NetConnection* connection, BitStream* stream) override { pack(connection, stream); }
   void pack(NetConnection* connection, BitStream* stream) override;
   void unpack(NetConnection* connection, BitStream* stream) override;
   void process(NetConnection* connection) override;

   // The sending steps of commandToServer and commandToClient.
   static void sendRemoteCommand(NetConnection* connection, S32 argc, const char** argv);

private:
   S32 mArgc;
   char* mArgv[MaxRemoteCommandArgs + 1]; // slot 0 is scratch
   U32 mTagv[MaxRemoteCommandArgs + 1];
};

#endif
