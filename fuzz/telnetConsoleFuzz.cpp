// Fuzz target: the bytes a telnet console client sends, through the
// console's handling of each received batch: password entry (three tries),
// the full-access and listen-only states, line editing with backspace, the
// 511-character line limit and the console input events that lines become.
//
// Input: the first byte picks remote echo (low bit) and the batch size
// (the receive size or, with bit 1, one byte at a time); the rest is the
// byte stream of one connection. Passwords: "secret" (full access) and
// "listen" (listen-only). Seeds: login sessions written by seeds.sh.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "console/telnetConsole.h"
#include "core/stringTable.h"
#include "platform/gameInterface.h"
#include "platform/platformNet.h"

namespace
{
// Takes the console input events the lines become, as the game would.
class LineGame : public GameInterface
{
public:
   void postEvent(Event& event) override
   {
      if (event.type != ConsoleEventType) __builtin_trap();
      const ConsoleEvent& line = static_cast<ConsoleEvent&>(event);
      const size_t length = strnlen(line.data, sizeof(line.data));
      // The event carries one terminated line and says so in its size.
      if (length >= sizeof(line.data) || line.size != ConsoleEvent::HeaderSize + length + 1) __builtin_trap();
   }
};

LineGame* gLineGame;
TelnetConsole* gConsoles[2];
// Replies go to a socket that is not connected: the system drops them.
NetSocket gReplySocket = InvalidSocket;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   StringTable::create();
   Con::init();
   Con::setVariable("Con::Prompt", "% ");
   gLineGame = new LineGame;
   gGame = gLineGame;
   for (int echo = 0; echo < 2; echo++)
   {
      gConsoles[echo] = new TelnetConsole;
      gConsoles[echo]->setTelnetParameters(0, "secret", "listen", echo != 0);
   }
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (size < 1) return 0;
   TelnetConsole* console = gConsoles[data[0] & 1];
   const S32 batch = (data[0] & 2) ? 1 : S32(TelnetConsole::ReceiveSize);
   if (gReplySocket == InvalidSocket) gReplySocket = Net::openSocket();
   TelnetConsole::TelnetClient client;
   client.socket = gReplySocket;
   client.curLine[0] = 0;
   client.curPos = 0;
   client.state = 0;
   client.nextClient = nullptr;
   for (size_t at = 1; at < size && client.socket != InvalidSocket;)
   {
      const S32 count = S32(size - at < size_t(batch) ? size - at : size_t(batch));
      console->processClient(&client, data + at, count);
      at += size_t(count);
      if (client.curPos < 0 || client.curPos >= TelnetConsole::LineSize) __builtin_trap();
   }
   // The last wrong password closed the socket.
   if (client.socket == InvalidSocket) gReplySocket = InvalidSocket;
   return 0;
}
