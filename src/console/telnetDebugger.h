#ifndef CONSOLE_TELNETDEBUGGER_H
#define CONSOLE_TELNETDEBUGGER_H

// Remote script debugger over TCP: one client sets breakpoints, steps
// through scripts, reads the call stack and evaluates expressions. The
// protocol is line-based text. While a script is stopped the main thread
// stays in breakProcess and serves the client until it says to go on.
//
// The interpreter calls executionStopped at break opcodes and
// pushStackFrame/popStackFrame around function calls; a code block calls
// addAllBreakpoints when it has been loaded.

#include "core/stringTable.h"
#include "platform/event.h"
#include "platform/platformNet.h"
#include "platform/types.h"

class CodeBlock;

class TelnetDebugger
{
public:
   enum
   {
      LineBufferSize = 2048,
      Version = 2,
   };

   enum State
   {
      NotConnected = 0,
      PasswordTry = 1,
      Initialize = 2, // password accepted while the program waits for the client
      Connected = 3,
   };

   TelnetDebugger();
   virtual ~TelnetDebugger();
   TelnetDebugger(const TelnetDebugger&) = delete;
   TelnetDebugger& operator=(const TelnetDebugger&) = delete;

   static void create();
   static void destroy();

   void process();
   // An empty password lets nobody in. With waitForClient this returns only
   // when the client has logged in and said CONTINUE or STEPIN.
   void setDebugParameters(S32 port, const char* password, bool waitForClient);

   // ---- interpreter and code block hooks ----
   virtual void executionStopped(CodeBlock* code, U32 lineNumber);
   void pushStackFrame();
   void popStackFrame();
   void addAllBreakpoints(CodeBlock* code);

   // ---- inspection ----
   S32 getState() const { return mState; }
   // Whether the debugger of TelDebugger has a client: one load for the
   // interpreter's every call.
   static bool isAttached() { return smAttached; }
   bool isListening() const { return mAcceptSocket != InvalidSocket; }
   bool isPaused() const { return mProgramPaused; }
   bool isBreakingOnNextStatement() const { return mBreakOnNextStatement; }
   S32 getStackPopBreakIndex() const { return mStackPopBreakIndex; }
   S32 getBreakpointCount() const;
   // Runs one complete received line (LF included), as the client's command.
   void processLineBuffer(const char* line);
   // Takes socket as the client at the password prompt, as process() does
   // with an accepted connection; false (socket untouched) when a client is
   // already attached.
   bool attachClient(NetSocket socket);
   // Bytes received from the client: appended to the line buffer and every
   // complete line run, as each receive does; a full buffer without a line
   // end drops the client. Lets the protocol be driven without a socket.
   void receiveBytes(const U8* bytes, S32 count);

private:
   struct Breakpoint
   {
      InternedString fileName;
      CodeBlock* code;
      U32 lineNumber;
      S32 passCount;
      S32 curCount;
      char* testExpression;
      bool clearOnHit;
      Breakpoint* next;
   };

   static void debugCallback(S32 level, const char* line);

   void setState(S32 state);
   void send(const char* text);
   void sendf(const char* format, ...);
   void disconnect();
   void checkDebugRecv();
   // Runs the complete lines in the line buffer; false when the buffer is
   // full without one, or the client went away.
   bool runBufferedLines();

   void addBreakpoint(const char* fileName, S32 line, bool clear, S32 passCount, const char* condition);
   void removeBreakpoint(const char* fileName, S32 line);
   void removeAllBreakpoints();
   void removeBreakpointRecord(Breakpoint** link);
   Breakpoint** findBreakpoint(InternedString fileName, U32 lineNumber);
   void setBreakOnNextStatement(bool enabled);
   void breakProcess();
   void sendBreak();
   void evaluateExpression(const char* tag, S32 frame, const char* expression);
   void dumpFileList();
   void dumpBreakableList(const char* fileName);
   void debugContinue();
   void debugStepIn();
   void debugStepOver();
   void debugStepOut();

   S32 mAcceptPort;
   NetSocket mAcceptSocket;
   NetSocket mDebugSocket;
   char* mDebuggerPassword;
   S32 mState;
   static bool smAttached;
   char mLineBuffer[LineBufferSize];
   S32 mCurPos;
   bool mWaitForClient;
   Breakpoint* mBreakpoints;
   bool mProgramPaused;
   bool mBreakOnNextStatement;
   S32 mStackPopBreakIndex;
   ConsoleEvent mCommandEvent;
};

// The program's debugger between create and destroy, else null.
extern TelnetDebugger* TelDebugger;

#endif
