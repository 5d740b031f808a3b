/*
 * Runs a remote console over TCP through a single global instance made by create and removed by
 * destroy. Each process call accepts at most one new connection and greets it. It then reads once
 * from every client and passes the bytes to processClient, which edits the line, checks passwords
 * and posts full-access lines to the game as console events. Console output reaches logged-in
 * clients through the consumer the constructor registers. Clients whose socket was closed are
 * unlinked and deleted at the end of the same process call.
 */
#include "console/telnetConsole.h"

#include <cstring>

#include "console/console.h"
#include "platform/gameInterface.h"
#include "platform/platformString.h"

TelnetConsole* TelConsole = nullptr;

namespace
{
   char* copyText(const char* text)
   {
      // The heap copy is released with delete[] by setPassword and the destructor.
      char* copy = new char[std::strlen(text) + 1];
      std::strcpy(copy, text);
      return copy;
   }

   // The banner goes out with its terminating zero byte.
   const char gBanner[] = "Drovik Telnet Remote Console\r\n\r\nEnter Password:";
   const char gRetry[] = "Nope... try agian.\r\nEnter Password:";
   const char gTooMany[] = "Too many tries... cya.";
   const char gConnected[] = "Connected.\r\n";
}

void TelnetConsole::create()
{
   // A second create keeps the existing instance.
   if (!TelConsole)
      TelConsole = new TelnetConsole;
}

void TelnetConsole::destroy()
{
   delete TelConsole;
   TelConsole = nullptr;
}

TelnetConsole::TelnetConsole()
   : mListenSocket(InvalidSocket),
     mAcceptPort(-1),
     mRemoteEchoEnabled(false),
     mTelnetPassword(nullptr),
     mListenPassword(nullptr),
     mClientList(nullptr)
{
   // The event starts as a bare header; processClient sets its size to header, line and terminator
   // before each post.
   mCommandEvent.size = ConsoleEvent::HeaderSize;
   // consoleCallback reaches this object only through TelConsole.
   Con::addConsumer(consoleCallback);
}

TelnetConsole::~TelnetConsole()
{
   // Unregistered first, so no console line goes to sockets that are about to close.
   Con::removeConsumer(consoleCallback);
   if (mListenSocket != InvalidSocket)
      Net::closeSocket(mListenSocket);
   while (mClientList)
   {
      TelnetClient* client = mClientList;
      mClientList = client->nextClient;
      if (client->socket != InvalidSocket)
         Net::closeSocket(client->socket);
      delete client;
   }
   delete[] mTelnetPassword;
   delete[] mListenPassword;
}

bool TelnetConsole::passwordMatches(const char* line, const char* password)
{
   if (!line || !password || !password[0])
      return false;
   const size_t lineLength = std::strlen(line);
   const size_t passwordLength = std::strlen(password);
   // Every byte of the line is looked at whatever the result.
   U32 difference = U32(lineLength ^ passwordLength);
   for (size_t i = 0; i < lineLength; i++)
      difference |= U8(line[i]) ^ U8(i < passwordLength ? password[i] : 0);
   return difference == 0;
}

void TelnetConsole::setPassword(char*& stored, const char* password)
{
   delete[] stored;
   // Null is stored as the empty string, which passwordMatches never accepts, so that access level
   // is off.
   stored = copyText(password ? password : "");
}

void TelnetConsole::setTelnetParameters(S32 port, const char* telnetPassword, const char* listenPassword,
                                        bool remoteEcho)
{
   // The passwords and the echo setting change only together with a port change.
   if (port == mAcceptPort)
      return;
   mRemoteEchoEnabled = remoteEcho;
   if (mListenSocket != InvalidSocket)
   {
      Net::closeSocket(mListenSocket);
      mListenSocket = InvalidSocket;
   }
   mAcceptPort = port;
   // Port 0 and the initial -1 leave nothing listening.
   if (port != 0 && port != -1)
   {
      mListenSocket = Net::openSocket();
      // If bind, listen or the non-blocking switch fails, the socket is closed, so isListening
      // reports false.
      if (mListenSocket != InvalidSocket &&
          (Net::bind(mListenSocket, U16(port)) != Net::NoError ||
           Net::listen(mListenSocket, Net::ListenBacklog) != Net::NoError ||
           Net::setNonBlocking(mListenSocket) != Net::NoError))
      {
         Con::errorf("telnetSetParameters - unable to listen on port %d", port);
         Net::closeSocket(mListenSocket);
         mListenSocket = InvalidSocket;
      }
   }
   setPassword(mTelnetPassword, telnetPassword);
   setPassword(mListenPassword, listenPassword);
}

S32 TelnetConsole::getClientCount() const
{
   S32 count = 0;
   for (TelnetClient* client = mClientList; client; client = client->nextClient)
      count++;
   return count;
}

void TelnetConsole::sendText(NetSocket socket, const char* text)
{
   Net::send(socket, reinterpret_cast<const U8*>(text), S32(std::strlen(text)));
}

void TelnetConsole::consoleCallback(S32, const char* line)
{
   if (TelConsole)
      TelConsole->processConsoleLine(line);
}

void TelnetConsole::processConsoleLine(const char* line)
{
   // Clients still at the password prompt receive nothing.
   for (TelnetClient* client = mClientList; client; client = client->nextClient)
      if (client->socket != InvalidSocket &&
          (client->state == FullAccessConnected || client->state == ReadOnlyConnected))
      {
         // Each line goes out with its 0 byte (length + 1), followed by CR LF.
         Net::send(client->socket, reinterpret_cast<const U8*>(line), S32(std::strlen(line) + 1));
         sendText(client->socket, "\r\n");
      }
}

void TelnetConsole::process()
{
   if (mListenSocket != InvalidSocket)
   {
      NetAddress address;
      // At most one connection is accepted per process call.
      const NetSocket socket = Net::accept(mListenSocket, &address);
      if (socket != InvalidSocket)
      {
         Con::printf("Telnet connection from %i.%i.%i.%i", address.netNum[0], address.netNum[1],
                     address.netNum[2], address.netNum[3]);
         TelnetClient* client = new TelnetClient;
         client->socket = socket;
         client->curLine[0] = 0;
         client->curPos = 0;
         // State 0 means no password lines have been received yet.
         client->state = 0;
         Net::setNonBlocking(socket);
         // sizeof includes the banner's terminating 0 byte.
         Net::send(socket, reinterpret_cast<const U8*>(gBanner), S32(sizeof(gBanner)));
         // New clients are pushed at the head of the list.
         client->nextClient = mClientList;
         mClientList = client;
      }
   }

   for (TelnetClient* client = mClientList; client; client = client->nextClient)
   {
      if (client->socket == InvalidSocket)
         continue;
      U8 bytes[ReceiveSize];
      S32 count = 0;
      const Net::Error error = Net::recv(client->socket, bytes, ReceiveSize, &count);
      if (error == Net::WouldBlock)
         continue;
      // An error or a zero-byte read (the peer closed) closes the socket. The client itself is
      // removed by the unlink loop below.
      if (error != Net::NoError || count == 0)
      {
         Net::closeSocket(client->socket);
         client->socket = InvalidSocket;
         continue;
      }
      processClient(client, bytes, count);
   }

   // Walking by link pointer lets the head and inner nodes be removed with the same code.
   for (TelnetClient** link = &mClientList; *link;)
   {
      TelnetClient* client = *link;
      if (client->socket == InvalidSocket)
      {
         *link = client->nextClient;
         delete client;
      }
      else
         link = &client->nextClient;
   }
}

void TelnetConsole::processClient(TelnetClient* client, const U8* bytes, S32 count)
{
   // The echo buffer holds one receive's worth: a longer offer goes in
   // receive-sized batches.
   while (count > ReceiveSize)
   {
      processClient(client, bytes, ReceiveSize);
      bytes += ReceiveSize;
      count -= ReceiveSize;
   }
   // Each received byte adds at most three echo bytes.
   char echo[ReceiveSize * 3 + 1];
   S32 echoLength = 0;
   // Stops as soon as a wrong last password closes the socket.
   for (S32 i = 0; i < count && client->socket != InvalidSocket; i++)
   {
      const U8 byte = bytes[i];
      // CR is dropped, so both CR LF and LF end a line.
      if (byte == '\r')
         continue;
      if (byte == '\n')
      {
         echo[echoLength++] = '\r';
         echo[echoLength++] = '\n';
         client->curLine[client->curPos] = 0;
         client->curPos = 0;
         if (client->state == FullAccessConnected)
         {
            // At full access, the echo is flushed before the command is posted, so the client sees
            // its line before the prompt.
            Net::send(client->socket, reinterpret_cast<const U8*>(echo), echoLength);
            echoLength = 0;
            const size_t length = std::strlen(client->curLine);
            std::memcpy(mCommandEvent.data, client->curLine, length + 1);
            mCommandEvent.size = U16(ConsoleEvent::HeaderSize + length + 1);
            if (gGame)
               gGame->postEvent(mCommandEvent);
            sendText(client->socket, Con::getVariable("Con::Prompt"));
         }
         else if (client->state == ReadOnlyConnected)
         {
            Net::send(client->socket, reinterpret_cast<const U8*>(echo), echoLength);
            echoLength = 0;
         }
         else
         {
            // Counts attempts before checking. Wrong lines raise the state to 1 and 2 with a retry
            // prompt; the third reaches 3, which equals PasswordTries, and the socket closes.
            client->state++;
            // The full-access password is tried first, so if both passwords are equal, full access
            // wins. Typed password characters were never added to the echo.
            if (passwordMatches(client->curLine, mTelnetPassword))
            {
               Net::send(client->socket, reinterpret_cast<const U8*>(echo), echoLength);
               echoLength = 0;
               sendText(client->socket, Con::getVariable("Con::Prompt"));
               client->state = FullAccessConnected;
            }
            else if (passwordMatches(client->curLine, mListenPassword))
            {
               Net::send(client->socket, reinterpret_cast<const U8*>(echo), echoLength);
               echoLength = 0;
               sendText(client->socket, gConnected);
               client->state = ReadOnlyConnected;
            }
            else if (client->state == PasswordTries)
            {
               sendText(client->socket, gTooMany);
               Net::closeSocket(client->socket);
               client->socket = InvalidSocket;
            }
            else
               sendText(client->socket, gRetry);
         }
      }
      else if (byte == 8)
      {
         // Backspace always shortens the line, but the erase sequence is echoed only at full
         // access.
         if (client->curPos > 0)
         {
            client->curPos--;
            if (client->state == FullAccessConnected)
            {
               echo[echoLength++] = 8;
               echo[echoLength++] = ' ';
               echo[echoLength++] = 8;
            }
         }
      }
      else
      {
         // One byte is kept for the terminator; characters beyond 511 are dropped silently.
         if (client->curPos < LineSize - 1)
         {
            client->curLine[client->curPos++] = char(byte);
            if (client->state == FullAccessConnected)
               echo[echoLength++] = char(byte);
         }
      }
   }
   // Leftover echo goes out only with remote echo on, whereas the newline flushes above send
   // regardless of that setting.
   if (echoLength > 0 && mRemoteEchoEnabled && client->socket != InvalidSocket)
      Net::send(client->socket, reinterpret_cast<const U8*>(echo), echoLength);
}

ConsoleFunction(telnetSetParameters, void, 4, 5,
                "(int port, string consolePass, string listenPass)Initialize and open the telnet console.\n\n"
                "@param port        Port to listen on for console connections (0 will shut down listening).\n"
                "@param consolePass Password for read/write access to console.\n"
                "@param listenPass  Password for read access to console."
                "@param remoteEcho  [optional] Enable echoing back to the client, off by default.")
{
   // Does nothing when no instance exists.
   if (!TelConsole)
      return;
   // argc counts the function name, so 5 means the optional remoteEcho argument is present.
   const bool echo = argc == 5 ? Platform::stringToBool(argv[4]) : false;
   TelConsole->setTelnetParameters(Platform::stringToInt(argv[1]), argv[2], argv[3], echo);
}
