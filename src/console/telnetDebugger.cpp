/*
 * Serves a remote script debugger to one TCP client at a time. process() accepts a connection,
 * gathers received bytes into mLineBuffer and hands each complete line to processLineBuffer, which
 * checks the password first and afterwards dispatches text commands. Breakpoints are a singly
 * linked list keyed by interned file name and line, mirrored as break flags in the loaded code
 * blocks. The interpreter reports through executionStopped, pushStackFrame and popStackFrame,
 * which use mBreakOnNextStatement and mStackPopBreakIndex to step. On a stop, breakProcess sends
 * the call stack and polls the socket on the main thread until a CONTINUE or step command clears
 * mProgramPaused.
 */
#include "console/telnetDebugger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/codeBlock.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/telnetConsole.h"
#include "platform/gameInterface.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "console/consoleDoc.h"

TelnetDebugger* TelDebugger = nullptr;
// Mirrors whether TelDebugger's state is anything but NotConnected; only setState and the
// destructor change it.
bool TelnetDebugger::smAttached = false;

namespace
{
   // The copy is allocated with new[], so every copy this file makes (password, breakpoint
   // conditions) is released with delete[].
   char* copyText(const char* text)
   {
      char* copy = new char[std::strlen(text) + 1];
      std::strcpy(copy, text);
      return copy;
   }

   // Sleep between socket polls, both while setDebugParameters waits for a client and while
   // breakProcess holds a stopped script.
   const U32 PollMilliseconds = 10;
}

void TelnetDebugger::create()
{
   // A second call keeps the existing instance, so create may be called more than once.
   if (!TelDebugger)
      TelDebugger = new TelnetDebugger;
}

void TelnetDebugger::destroy()
{
   delete TelDebugger;
   // Cleared so that debugCallback and the ConsoleFunction see no debugger afterwards instead of a
   // freed one.
   TelDebugger = nullptr;
}

// Port -1 and InvalidSocket mean not listening. The password starts as a heap copy of "" so that
// later code can always delete[] it.
TelnetDebugger::TelnetDebugger()
   : mAcceptPort(-1),
     mAcceptSocket(InvalidSocket),
     mDebugSocket(InvalidSocket),
     mDebuggerPassword(copyText("")),
     mState(NotConnected),
     mCurPos(0),
     mWaitForClient(false),
     mBreakpoints(nullptr),
     mProgramPaused(false),
     mBreakOnNextStatement(false),
     mStackPopBreakIndex(-1)
{
   // Every console line now passes through debugCallback, which decides whether the client gets
   // it.
   Con::addConsumer(debugCallback);
   Con::evaluatef("$dbgVersion = %d;", S32(Version));
}

TelnetDebugger::~TelnetDebugger()
{
   // Only the global instance owns smAttached; destroying another instance must not clear it.
   if (this == TelDebugger)
      smAttached = false;
   Con::removeConsumer(debugCallback);
   if (mAcceptSocket != InvalidSocket)
      Net::closeSocket(mAcceptSocket);
   if (mDebugSocket != InvalidSocket)
      Net::closeSocket(mDebugSocket);
   // Runs before the sockets are gone from use, so that break flags are cleared in blocks that are
   // still loaded before the records are freed.
   removeAllBreakpoints();
   delete[] mDebuggerPassword;
}

void TelnetDebugger::debugCallback(S32, const char* line)
{
   // Console output reaches only a client that has given the password.
   if (!TelDebugger || TelDebugger->mDebugSocket == InvalidSocket)
      return;
   // PasswordTry is excluded, so a client that has not given the password sees no console output.
   if (TelDebugger->mState != Initialize && TelDebugger->mState != Connected)
      return;
   TelDebugger->send("COUT ");
   TelDebugger->send(line);
   TelDebugger->send("\r\n");
}

void TelnetDebugger::send(const char* text)
{
   // Without a client the text is dropped, which lets callers send without checking for one.
   if (mDebugSocket != InvalidSocket)
      Net::send(mDebugSocket, reinterpret_cast<const U8*>(text), S32(std::strlen(text)));
}

void TelnetDebugger::sendf(const char* format, ...)
{
   // Room for a whole line plus a command word and numbers; vsnprintf truncates anything longer
   // and still terminates the buffer.
   char buffer[LineBufferSize + 64];
   va_list args;
   va_start(args, format);
   std::vsnprintf(buffer, sizeof(buffer), format, args);
   va_end(args);
   send(buffer);
}

void TelnetDebugger::setDebugParameters(S32 port, const char* password, bool waitForClient)
{
   // An earlier listener is closed first, so a second call moves the listening port; an attached
   // client is kept.
   if (mAcceptSocket != InvalidSocket)
   {
      Net::closeSocket(mAcceptSocket);
      mAcceptSocket = InvalidSocket;
   }
   mAcceptPort = port;
   // Both 0 and -1 mean no listener.
   if (port != 0 && port != -1)
   {
      mAcceptSocket = Net::openSocket();
      // Non-blocking is needed so that the accept in process() returns at once when nobody is
      // waiting. A failed openSocket leaves the socket invalid without a message.
      if (mAcceptSocket != InvalidSocket &&
          (Net::bind(mAcceptSocket, U16(port)) != Net::NoError ||
           Net::listen(mAcceptSocket, Net::ListenBacklog) != Net::NoError ||
           Net::setNonBlocking(mAcceptSocket) != Net::NoError))
      {
         Con::errorf("dbgSetParameters - unable to listen on port %d", port);
         Net::closeSocket(mAcceptSocket);
         mAcceptSocket = InvalidSocket;
      }
   }
   delete[] mDebuggerPassword;
   mDebuggerPassword = copyText(password ? password : "");
   mWaitForClient = waitForClient;
   // Waiting needs a listener; without one the loop below could never see a client.
   if (!mWaitForClient || mAcceptSocket == InvalidSocket)
      return;
   // Blocks the caller. A correct password only reaches Initialize; debugContinue or debugStepIn
   // must move the state to Connected before this returns.
   while (mState != Connected)
   {
      Platform::sleep(PollMilliseconds);
      process();
   }
}

void TelnetDebugger::process()
{
   if (mAcceptSocket != InvalidSocket)
   {
      NetAddress address;
      // On the non-blocking listener this yields InvalidSocket when no connection is pending.
      const NetSocket socket = Net::accept(mAcceptSocket, &address);
      if (socket != InvalidSocket)
      {
         // Only one client is served; a second connection is accepted and closed at once.
         if (mDebugSocket == InvalidSocket)
         {
            Con::printf("Debugger connection from %i.%i.%i.%i", address.netNum[0], address.netNum[1],
                        address.netNum[2], address.netNum[3]);
            Net::setNonBlocking(socket);
            attachClient(socket);
         }
         else
            Net::closeSocket(socket);
      }
   }
   if (mDebugSocket != InvalidSocket)
   {
      // checkDebugRecv may disconnect the client; breakpoints are then dropped so a finished
      // session leaves no break flags in code blocks.
      checkDebugRecv();
      if (mDebugSocket == InvalidSocket)
         removeAllBreakpoints();
   }
}

void TelnetDebugger::setState(S32 state)
{
   mState = state;
   // True for PasswordTry, Initialize and Connected.
   if (this == TelDebugger)
      smAttached = state != NotConnected;
}

void TelnetDebugger::disconnect()
{
   if (mDebugSocket != InvalidSocket)
      Net::closeSocket(mDebugSocket);
   mDebugSocket = InvalidSocket;
   setState(NotConnected);
   // Discards any partial line so the next client starts with an empty buffer.
   mCurPos = 0;
}

bool TelnetDebugger::attachClient(NetSocket socket)
{
   if (mDebugSocket != InvalidSocket || socket == InvalidSocket)
      return false;
   mDebugSocket = socket;
   mCurPos = 0;
   setState(PasswordTry);
   return true;
}

// First drops leading NUL, CR and LF bytes, so CR LF pairs and blank lines give no command. Then
// finds the first CR or LF, turning embedded NULs into '_' so strlen later sees the whole line.
// Example: "\r\nSTEPIN\r" skips 2, ends at index 6 and runs "STEPIN\n", leaving the buffer empty.
// The loop re-checks the socket because a command such as a wrong password can disconnect.
bool TelnetDebugger::runBufferedLines()
{
   while (mDebugSocket != InvalidSocket)
   {
      S32 skip = 0;
      while (skip < mCurPos && (mLineBuffer[skip] == 0 || mLineBuffer[skip] == '\r' || mLineBuffer[skip] == '\n'))
         skip++;
      if (skip)
      {
         std::memmove(mLineBuffer, mLineBuffer + skip, size_t(mCurPos - skip));
         mCurPos -= skip;
      }
      S32 end = -1;
      for (S32 i = 0; i < mCurPos; i++)
      {
         if (mLineBuffer[i] == '\r' || mLineBuffer[i] == '\n')
         {
            end = i;
            break;
         }
         if (mLineBuffer[i] == 0)
            mLineBuffer[i] = '_';
      }
      // No line end yet: keep reading while the buffer has room; a full buffer can never complete
      // a line, so false makes the caller drop the client.
      if (end < 0)
         return mCurPos < LineBufferSize;
      // The line with its LF and a terminator.
      char line[LineBufferSize + 1];
      std::memcpy(line, mLineBuffer, size_t(end));
      // The terminator is always '\n', whether CR or LF ended the line, which the exact
      // comparisons such as "CONTINUE\n" depend on. end is at most LineBufferSize - 1, so both
      // stores fit.
      line[end] = '\n';
      line[end + 1] = 0;
      const S32 used = end + 1;
      // Only the ending CR or LF is consumed; an LF after a CR is skipped as a leading byte on the
      // next pass.
      std::memmove(mLineBuffer, mLineBuffer + used, size_t(mCurPos - used));
      mCurPos -= used;
      processLineBuffer(line);
   }
   return false;
}

// Each pass first runs complete lines to make room, then copies at most the free space. Example:
// with mCurPos 2000 and 100 bytes, 48 are taken; the next pass either frees space by running lines
// or finds the buffer full without a line end and disconnects.
void TelnetDebugger::receiveBytes(const U8* bytes, S32 count)
{
   while (mDebugSocket != InvalidSocket)
   {
      if (!runBufferedLines())
      {
         if (mDebugSocket != InvalidSocket)
            disconnect();
         break;
      }
      // Stops after the buffered lines have run once the input is used up.
      if (count <= 0)
         return;
      const S32 take = getMin(count, S32(LineBufferSize) - mCurPos);
      std::memcpy(mLineBuffer + mCurPos, bytes, size_t(take));
      mCurPos += take;
      bytes += take;
      count -= take;
   }
   // The client is gone, as process() finds it.
   removeAllBreakpoints();
}

// Reads until the socket would block. Because runBufferedLines returns false on a full buffer, the
// recv below always has at least one free byte.
void TelnetDebugger::checkDebugRecv()
{
   while (mDebugSocket != InvalidSocket)
   {
      if (!runBufferedLines())
      {
         if (mDebugSocket != InvalidSocket)
            disconnect();
         return;
      }
      S32 count = 0;
      const Net::Error error =
         Net::recv(mDebugSocket, reinterpret_cast<U8*>(mLineBuffer + mCurPos), LineBufferSize - mCurPos, &count);
      if (error == Net::WouldBlock)
         return;
      // An error, or zero bytes meaning the peer closed, ends the session.
      if (error != Net::NoError || count == 0)
      {
         disconnect();
         return;
      }
      mCurPos += count;
   }
}

void TelnetDebugger::processLineBuffer(const char* line)
{
   // The first line after connecting is taken as the password; its trailing '\n' is cut before
   // comparing.
   if (mState == PasswordTry)
   {
      char password[LineBufferSize + 1];
      std::snprintf(password, sizeof(password), "%s", line);
      password[std::strcspn(password, "\n")] = 0;
      if (!TelnetConsole::passwordMatches(password, mDebuggerPassword))
      {
         send("PASS WrongPassword.\r\n");
         disconnect();
         return;
      }
      send("PASS Connected.\r\n");
      // Initialize when setDebugParameters is waiting, so that wait continues until CONTINUE or
      // STEPIN.
      setState(mWaitForClient ? Initialize : Connected);
      return;
   }

   // Every word buffer is as long as the whole line, so no conversion can
   // overrun (lines are at most LineBufferSize bytes).
   const size_t size = std::strlen(line) + 1;
   // One allocation holds the three word buffers word1, word2 and rest, each strlen(line) + 1
   // bytes.
   Vector<char> storage;
   storage.setSize(U32(size * 3));
   char* word1 = storage.address();
   char* word2 = word1 + size;
   char* rest = word2 + size;
   S32 number1 = 0;
   S32 number2 = 0;

   // The text is copied into mCommandEvent and posted to the game, so it runs later from the event
   // queue, not here; it is cut to MaxConsoleLineSize - 1 characters, and size counts the header
   // and terminator.
   if (std::sscanf(line, "CEVAL %[^\n]", rest) == 1)
   {
      const size_t length = getMin<size_t>(std::strlen(rest), MaxConsoleLineSize - 1);
      std::memcpy(mCommandEvent.data, rest, length);
      mCommandEvent.data[length] = 0;
      mCommandEvent.size = U16(ConsoleEvent::HeaderSize + length + 1);
      if (gGame)
         gGame->postEvent(mCommandEvent);
   }
   else if (std::sscanf(line, "BRKVARSET %s %d %[^\n]", word1, &number1, rest) == 3)
      send("addVariableBreakpoint\r\n");
   else if (std::sscanf(line, "BRKVARCLR %s", word1) == 1)
      send("removeVariableBreakpoint\r\n");
   else if (std::sscanf(line, "BRKSET %s %d %s %d %[^\n]", word1, &number1, word2, &number2, rest) == 5)
      addBreakpoint(word1, number1, Platform::stringToBool(word2), number2, rest);
   else if (std::sscanf(line, "BRKCLR %s %d", word1, &number1) == 2)
      removeBreakpoint(word1, number1);
   else if (!std::strcmp(line, "BRKCLRALL\n"))
      removeAllBreakpoints();
   else if (!std::strcmp(line, "BRKNEXT\n"))
   {
      // Ignored while paused or before Connected; while paused the step commands are used instead.
      if (mState == Connected && !mProgramPaused)
         setBreakOnNextStatement(true);
   }
   else if (!std::strcmp(line, "CONTINUE\n"))
      debugContinue();
   else if (!std::strcmp(line, "STEPIN\n"))
      debugStepIn();
   else if (!std::strcmp(line, "STEPOVER\n"))
      debugStepOver();
   else if (!std::strcmp(line, "STEPOUT\n"))
      debugStepOut();
   else if (std::sscanf(line, "EVAL %s %d %[^\n]", word1, &number1, rest) == 3)
      evaluateExpression(word1, number1, rest);
   else if (!std::strcmp(line, "FILELIST\n"))
      dumpFileList();
   else if (std::sscanf(line, "BREAKLIST %s", word1) == 1)
      dumpBreakableList(word1);
   else
      send("DBGERR Invalid command!\r\n");
}

// ---- stepping ----

void TelnetDebugger::debugContinue()
{
   // In Initialize this only releases the setDebugParameters wait; no RUNNING is sent and stepping
   // flags are left as they are.
   if (mState == Initialize)
   {
      setState(Connected);
      return;
   }
   setBreakOnNextStatement(false);
   // -1 turns off the stack-pop break used by step over and step out.
   mStackPopBreakIndex = -1;
   mProgramPaused = false;
   send("RUNNING\r\n");
}

void TelnetDebugger::debugStepIn()
{
   // Every loaded block gets all breaks, so the next statement anywhere, including inside a called
   // function, stops.
   setBreakOnNextStatement(true);
   mStackPopBreakIndex = -1;
   mProgramPaused = false;
   if (mState == Initialize)
      setState(Connected);
   else
      send("RUNNING\r\n");
}

void TelnetDebugger::debugStepOver()
{
   if (mState != Connected)
      return;
   setBreakOnNextStatement(true);
   // Break on the next statement at this depth or shallower: pushStackFrame clears the breaks
   // while deeper, popStackFrame sets them again on return. Example: paused at depth 3 gives index
   // 3; a call reaches depth 4 and clears them; its pop computes 4 - 1 = 3 <= 3 and sets them.
   mStackPopBreakIndex = S32(gEvalState.getStackDepth());
   mProgramPaused = false;
   send("RUNNING\r\n");
}

void TelnetDebugger::debugStepOut()
{
   if (mState != Connected)
      return;
   setBreakOnNextStatement(false);
   // Runs until a pop leaves the depth at or below the caller's. Example: from depth 3 the index
   // is 2. At depth 1 there is no caller, so index 0 becomes -1 and execution simply continues.
   mStackPopBreakIndex = S32(gEvalState.getStackDepth()) - 1;
   if (mStackPopBreakIndex == 0)
      mStackPopBreakIndex = -1;
   mProgramPaused = false;
   send("RUNNING\r\n");
}

void TelnetDebugger::pushStackFrame()
{
   if (mState == NotConnected)
      return;
   // Entering a call deeper than the step-over depth turns off the all-statement breaks so the
   // callee runs without stopping.
   if (mBreakOnNextStatement && mStackPopBreakIndex >= 0 && S32(gEvalState.getStackDepth()) > mStackPopBreakIndex)
      setBreakOnNextStatement(false);
}

void TelnetDebugger::popStackFrame()
{
   if (mState == NotConnected)
      return;
   // The frame's depth minus one is compared, so returning to the stepped depth turns the
   // all-statement breaks back on.
   if (mStackPopBreakIndex >= 0 && S32(gEvalState.getStackDepth()) - 1 <= mStackPopBreakIndex)
      setBreakOnNextStatement(true);
}

// ---- breakpoints ----

S32 TelnetDebugger::getBreakpointCount() const
{
   S32 count = 0;
   for (Breakpoint* walk = mBreakpoints; walk; walk = walk->next)
      count++;
   return count;
}

TelnetDebugger::Breakpoint** TelnetDebugger::findBreakpoint(InternedString fileName, U32 lineNumber)
{
   // Returns the address of the link that points at the match, so callers can unlink it without a
   // previous pointer; null when absent. File names compare as interned pointers.
   for (Breakpoint** link = &mBreakpoints; *link; link = &(*link)->next)
      if ((*link)->fileName == fileName && (*link)->lineNumber == lineNumber)
         return link;
   return nullptr;
}

void TelnetDebugger::addBreakpoint(const char* fileName, S32 line, bool clear, S32 passCount, const char* condition)
{
   InternedString name = gStringTable->insert(fileName);
   // Setting a breakpoint again only replaces its condition, count and clear flag and restarts the
   // count; the block's flag is already set.
   if (Breakpoint** existing = findBreakpoint(name, U32(line)))
   {
      Breakpoint* point = *existing;
      delete[] point->testExpression;
      point->testExpression = copyText(condition);
      point->passCount = passCount;
      point->clearOnHit = clear;
      point->curCount = 0;
      return;
   }

   // For a file not yet loaded the record keeps a null block and the requested line;
   // addAllBreakpoints places it when the block loads.
   CodeBlock* code = CodeBlock::find(name);
   U32 lineNumber = U32(line);
   if (code)
   {
      const U32 actual = code->findFirstBreakLine(lineNumber);
      if (!actual)
      {
         sendf("BRKCLR %s %d\r\n", fileName, line);
         return;
      }
      if (actual != lineNumber)
      {
         if (findBreakpoint(name, actual))
         {
            sendf("BRKCLR %s %d\r\n", fileName, line);
            return;
         }
         sendf("BRKMOV %s %d %d\r\n", fileName, line, S32(actual));
         lineNumber = actual;
      }
      code->setBreakpoint(lineNumber);
   }

   Breakpoint* point = new Breakpoint;
   point->fileName = name;
   point->code = code;
   point->lineNumber = lineNumber;
   point->passCount = passCount;
   point->curCount = 0;
   point->testExpression = copyText(condition);
   point->clearOnHit = clear;
   point->next = mBreakpoints;
   mBreakpoints = point;
}

// Applies the same line-moving rules as addBreakpoint to every record for the newly loaded block,
// reporting BRKCLR or BRKMOV. While stepping, the new block also gets all breaks so its first
// statement can stop.
void TelnetDebugger::addAllBreakpoints(CodeBlock* code)
{
   if (mState == NotConnected || !code)
      return;
   for (Breakpoint** link = &mBreakpoints; *link;)
   {
      Breakpoint* point = *link;
      if (point->fileName != code->name)
      {
         link = &point->next;
         continue;
      }
      point->code = code;
      const U32 actual = code->findFirstBreakLine(point->lineNumber);
      // The search covers the whole list, including records of this file not yet visited.
      if (!actual || (actual != point->lineNumber && findBreakpoint(point->fileName, actual)))
      {
         sendf("BRKCLR %s %d\r\n", point->fileName, S32(point->lineNumber));
         *link = point->next;
         // link still points at the same slot, now holding the next record, so nothing is skipped.
         delete[] point->testExpression;
         delete point;
         continue;
      }
      if (actual != point->lineNumber)
      {
         sendf("BRKMOV %s %d %d\r\n", point->fileName, S32(point->lineNumber), S32(actual));
         point->lineNumber = actual;
      }
      code->setBreakpoint(point->lineNumber);
      link = &point->next;
   }
   if (mBreakOnNextStatement)
      code->setAllBreaks();
}

void TelnetDebugger::removeBreakpointRecord(Breakpoint** link)
{
   // Unlinks through the link itself, so the same code removes the head or a middle record.
   Breakpoint* point = *link;
   *link = point->next;
   // The block may have been unloaded since; clear only a loaded one.
   if (point->code && CodeBlock::find(point->fileName) == point->code)
      point->code->clearBreakpoint(point->lineNumber);
   delete[] point->testExpression;
   delete point;
}

void TelnetDebugger::removeBreakpoint(const char* fileName, S32 line)
{
   if (Breakpoint** link = findBreakpoint(gStringTable->insert(fileName), U32(line)))
      removeBreakpointRecord(link);
}

void TelnetDebugger::removeAllBreakpoints()
{
   // Always removes the head until the list is empty.
   while (mBreakpoints)
      removeBreakpointRecord(&mBreakpoints);
}

// Enabling sets a break on every instruction in every loaded block. Disabling clears all flags,
// including breakpoints, so these are set again and each record's block pointer is refreshed to
// the block now loaded; records of unloaded files keep their old pointer.
void TelnetDebugger::setBreakOnNextStatement(bool enabled)
{
   for (CodeBlock* walk = CodeBlock::smCodeBlockList; walk; walk = walk->nextFile)
   {
      if (enabled)
         walk->setAllBreaks();
      else
         walk->clearAllBreaks();
   }
   if (!enabled)
      for (Breakpoint* point = mBreakpoints; point; point = point->next)
         if (CodeBlock* code = CodeBlock::find(point->fileName))
         {
            point->code = code;
            code->setBreakpoint(point->lineNumber);
         }
   mBreakOnNextStatement = enabled;
}

// ---- stopping ----

void TelnetDebugger::executionStopped(CodeBlock* code, U32 lineNumber)
{
   // While paused or evaluating a condition, break opcodes reached by script run from here are
   // ignored, so the debugger never re-enters itself.
   if (mProgramPaused)
      return;
   if (mBreakOnNextStatement)
   {
      // The all-statement breaks are cleared before stopping, so the client's next command decides
      // what is set again.
      setBreakOnNextStatement(false);
      breakProcess();
      return;
   }
   if (!code)
      return;
   Breakpoint** link = findBreakpoint(code->name, lineNumber);
   if (!link)
      return;
   Breakpoint* point = *link;
   mProgramPaused = true;
   // The BRKSET condition runs as script with mProgramPaused set, so breaks inside it are ignored;
   // the result comes back through $Debug::result.
   Con::evaluatef("$Debug::result = %s;", point->testExpression);
   if (Con::getBoolVariable("$Debug::result"))
   {
      point->curCount++;
      // With pass count 3 the third true hit stops and the count restarts; a pass count of 0 or 1
      // stops on every true hit.
      if (point->curCount >= point->passCount)
      {
         point->curCount = 0;
         // The record is freed before breaking and not touched afterwards.
         if (point->clearOnHit)
            removeBreakpointRecord(link);
         breakProcess();
      }
   }
   mProgramPaused = false;
}

void TelnetDebugger::sendBreak()
{
   send("BREAK");
   char frameText[LineBufferSize * 3];
   for (S32 i = S32(gEvalState.stack.size()) - 1; i >= 0; i--)
   {
      VariableTable* frame = gEvalState.stack[U32(i)];
      CodeBlock* code = frame->mCode;
      U32 line = 0;
      U32 instruction = 0;
      if (code)
         code->findBreakLine(frame->mIp, line, instruction);
      char function[LineBufferSize];
      function[0] = 0;
      Namespace* ns = frame->mScopeNamespace;
      if (ns && ns->mParent && ns->mParent->mPackage)
      {
         // Each append is limited to the space left, so the name stays within LineBufferSize with
         // its terminator.
         Platform::stringAppendN(function, ns->mParent->mPackage, sizeof(function) - 1);
         Platform::stringAppendN(function, "::", sizeof(function) - 1 - std::strlen(function));
      }
      if (ns && ns->mName)
      {
         Platform::stringAppendN(function, ns->mName, sizeof(function) - 1 - std::strlen(function));
         Platform::stringAppendN(function, "::", sizeof(function) - 1 - std::strlen(function));
      }
      const char* name = frame->mScopeName && frame->mScopeName[0] ? frame->mScopeName : "<none>";
      Platform::stringAppendN(function, name, sizeof(function) - 1 - std::strlen(function));
      std::snprintf(frameText, sizeof(frameText), " %s %d %s", code && code->name ? code->name : "<none>",
                    S32(line), function);
      send(frameText);
   }
   send("\r\n");
}

// Blocks the main thread; only checkDebugRecv runs, so EVAL, BRKSET and step commands act while
// stopped, while a posted CEVAL waits for the return. If the client goes away the script is
// released: breakpoints dropped and stepping cleared through debugContinue.
void TelnetDebugger::breakProcess()
{
   mProgramPaused = true;
   sendBreak();
   while (mProgramPaused)
   {
      Platform::sleep(PollMilliseconds);
      checkDebugRecv();
      if (mDebugSocket == InvalidSocket)
      {
         mProgramPaused = false;
         removeAllBreakpoints();
         debugContinue();
         return;
      }
   }
}

void TelnetDebugger::evaluateExpression(const char* tag, S32 frame, const char* expression)
{
   // The frame is clamped into 0..depth-1, e.g. frame 7 at depth 3 becomes 2; with no frames -1 is
   // passed instead.
   const S32 depth = S32(gEvalState.getStackDepth());
   if (frame >= depth)
      frame = depth - 1;
   if (frame < 0)
      frame = 0;

   // The extra 32 bytes cover the assignment text around the expression and the terminator.
   const size_t length = std::strlen(expression) + 32;
   Vector<char> text;
   text.setSize(U32(length));
   std::snprintf(text.address(), length, "$Debug::result = %s;", expression);
   // The value is read back from the variable the text assigns, so a text
   // that does not compile answers "" rather than an older value.
   Con::setVariable("$Debug::result", "");
   if (Con::getScriptInterface().compileExec)
      Con::getScriptInterface().compileExec(text.address(), nullptr, depth ? frame : -1);
   const char* result = Con::getVariable("$Debug::result");
   // An empty result is sent as two quote characters, so the reply always has a value word.
   sendf("EVALOUT %s %s\r\n", tag, result && result[0] ? result : "\"\"");
}

void TelnetDebugger::dumpFileList()
{
   // Names are separated by single spaces; blocks without a name are skipped.
   send("FILELISTOUT ");
   bool first = true;
   for (CodeBlock* walk = CodeBlock::smCodeBlockList; walk; walk = walk->nextFile)
   {
      if (!walk->name)
         continue;
      if (!first)
         send(" ");
      send(walk->name);
      first = false;
   }
   send("\r\n");
}

void TelnetDebugger::dumpBreakableList(const char* fileName)
{
   InternedString name = gStringTable->insert(fileName);
   CodeBlock* code = CodeBlock::find(name);
   if (!code)
   {
      send("DBGERR No Such file!");
      return;
   }
   // breakList holds pairs of numbers; the reply gives the pair count and then each pair as
   // stored.
   const U32 pairs = code->breakListSize / 2;
   sendf("BREAKLISTOUT %s %d", name, S32(pairs));
   char pair[64];
   for (U32 i = 0; i < pairs; i++)
   {
      std::snprintf(pair, sizeof(pair), " %d %d", S32(code->breakList[i * 2]), S32(code->breakList[i * 2 + 1]));
      send(pair);
   }
   send("\r\n");
}

ConsoleFunction(dbgSetParameters, void, 3, 4,
                "(int port, string password, bool waitForClient)Open a debug server port on the specified port, "
                "requiring the specified password, and optionally waiting for the debug client to connect.")
{
   // Without a debugger instance the call does nothing; with three arguments waitForClient is
   // false.
   if (!TelDebugger)
      return;
   TelDebugger->setDebugParameters(Platform::stringToInt(argv[1]), argv[2],
                                   argc == 4 ? Platform::stringToBool(argv[3]) : false);
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$dbgVersion",
    "The protocol version of the telnet script debugger (dbgSetParameters), for a debugger client to "
    "check.");
