#ifndef CONSOLE_TELNETCONSOLE_H
#define CONSOLE_TELNETCONSOLE_H

// Remote console over plain TCP: after a password the client sees every
// console line and, with full access, its typed lines run as console input.
// A second password gives listen-only access. Driven once per main-loop pass
// by process(); sockets are non-blocking, so it never waits.

#include "platform/event.h"
#include "platform/platformNet.h"
#include "platform/types.h"

class TelnetConsole
{
public:
   enum
   {
      LineSize = 512, // 511 typed characters and the terminator
      ReceiveSize = 256,
      PasswordTries = 3,
   };

   enum State
   {
      // 0 .. PasswordTries: password lines received so far
      FullAccessConnected = 4,
      ReadOnlyConnected = 5,
   };

   TelnetConsole();
   ~TelnetConsole();
   TelnetConsole(const TelnetConsole&) = delete;
   TelnetConsole& operator=(const TelnetConsole&) = delete;

   static void create();
   static void destroy();

   void process();
   // An empty password turns its access level off. A port equal to the
   // current one changes nothing at all.
   void setTelnetParameters(S32 port, const char* telnetPassword, const char* listenPassword,
                            bool remoteEcho = false);

   bool isListening() const { return mListenSocket != InvalidSocket; }
   S32 getClientCount() const;

   // Whole-text comparison whose time does not depend on where the texts
   // differ; an empty password never matches.
   static bool passwordMatches(const char* line, const char* password);

   struct TelnetClient
   {
      NetSocket socket;
      char curLine[LineSize];
      S32 curPos;
      S32 state;
      TelnetClient* nextClient;
   };

   // One batch of bytes received from a client (at most ReceiveSize, as
   // process() receives them): line editing, login and commands. Replies go
   // to the client's socket; the socket is closed (and set to InvalidSocket)
   // after the last wrong password. Lets the input handling be driven
   // without a connection.
   void processClient(TelnetClient* client, const U8* bytes, S32 count);

private:
   static void consoleCallback(S32 level, const char* line);
   void processConsoleLine(const char* line);
   void sendText(NetSocket socket, const char* text);
   void setPassword(char*& stored, const char* password);

   NetSocket mListenSocket;
   S32 mAcceptPort;
   bool mRemoteEchoEnabled;
   char* mTelnetPassword;
   char* mListenPassword;
   ConsoleEvent mCommandEvent;
   TelnetClient* mClientList;
};

// The program's telnet console between create and destroy, else null.
extern TelnetConsole* TelConsole;

#endif
