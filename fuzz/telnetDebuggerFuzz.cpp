// Fuzz target: the bytes a debugging client sends to the telnet debugger,
// through its line buffer (2,048 bytes, CR/LF/NUL handling) and protocol:
// the password, breakpoints on a loaded script and on files not loaded,
// stepping commands, the file and breakable-line lists, expressions and
// console input. Expressions and console input are not run: the script
// language has its own targets, and a client that gave the password may run
// anything.
//
// Input: the byte stream of one connection; the password is "secret".
// Seeds: debugging sessions written by seeds.sh.

#include <cstddef>
#include <cstdint>

#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/telnetDebugger.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "platform/gameInterface.h"
#include "platform/platformNet.h"

namespace
{
// Console input from CEVAL is taken, not run.
class DropGame : public GameInterface
{
public:
   void postEvent(Event&) override {}
};

const char* noExec(const char*, const char*, S32)
{
   return "";
}

const char* kScript = "// a comment line\n"
                      "function f(%a)\n"
                      "{\n"
                      "   %b = %a + 1;\n"
                      "\n"
                      "   return %b;\n"
                      "}\n"
                      "$x = f(2);\n";

NetSocket gReplySocket = InvalidSocket;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   StringTable::create();
   Con::init();
   gGame = new DropGame;
   Con::ScriptInterface script = Con::getScriptInterface();
   script.compileExec = noExec;
   Con::setScriptInterface(script);
   TelnetDebugger::create();
   TelDebugger->setDebugParameters(0, "secret", false);

   // One loaded script, named as a client would ask for it.
   static U8 buffer[1 << 16];
   MemStream out(sizeof(buffer), buffer);
   CodeBlock compiler;
   InternedString name = gStringTable->insert("scripts/main.cs");
   if (!compiler.compileToStream(out, name, kScript)) return 1;
   MemStream in(out.getPosition(), buffer);
   U32 version = 0;
   in.read(&version);
   CodeBlock* block = new CodeBlock;
   if (!block->read(name, in)) return 1;
   block->addToCodeList();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (gReplySocket == InvalidSocket) gReplySocket = Net::openSocket();
   if (!TelDebugger->attachClient(gReplySocket)) __builtin_trap();
   TelDebugger->receiveBytes(data, S32(size));
   if (TelDebugger->getState() == TelnetDebugger::NotConnected)
      gReplySocket = InvalidSocket; // closed by the debugger
   else
   {
      // The peer goes: process() finds the socket unconnected and drops the
      // client and every breakpoint.
      TelDebugger->process();
      if (TelDebugger->getState() != TelnetDebugger::NotConnected) __builtin_trap();
      gReplySocket = InvalidSocket;
   }
   if (TelDebugger->getBreakpointCount() != 0) __builtin_trap();
   return 0;
}
