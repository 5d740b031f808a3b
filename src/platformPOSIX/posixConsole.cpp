// The text console on standard input and output. A terminal is switched to
// non-canonical mode without echo and read key by key (arrow keys arrive as
// escape sequences); other input (a pipe, a file) is read as lines.

#include "platform/platformConsole.h"
#include "platformPOSIX/posixWaitSources.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
   // One instance exists, from systemTerminal; it restores the saved terminal modes on destruction
   // and, through restoreAtExit, at exit.
   class PosixConsoleTerminal : public ConsoleTerminal
   {
   public:
      ~PosixConsoleTerminal() override { restore(); }

      void open() override
      {
         // open runs once; a second call changes nothing, even when the first could not switch the
         // terminal.
         if (mOpened)
            return;
         mOpened = true;
         mIsTerminal = isatty(STDIN_FILENO) != 0;
         // For a pipe or file, or when tcgetattr fails, the modes stay untouched and readKeys
         // still reads one byte per key.
         if (!mIsTerminal || tcgetattr(STDIN_FILENO, &mSaved) != 0)
            return;
         termios raw = mSaved;
         raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
         // VMIN and VTIME of 0 make read return at once with what is there, so together with the
         // poll below reading never blocks.
         raw.c_cc[VMIN] = 0;
         raw.c_cc[VTIME] = 0;
         if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0)
         {
            mRestore = true;
            // The exit handler covers exits that skip the static destructor; it restores whichever
            // terminal is active.
            atexit(restoreAtExit);
            sActive = this;
         }
      }

      U32 readKeys(ConsoleKey* keys, U32 maxKeys) override
      {
         U32 count = 0;
         while (count < maxKeys && !mEndOfInput)
         {
            pollfd waiting = {STDIN_FILENO, POLLIN, 0};
            // A zero-timeout poll takes only bytes already waiting; POLLHUP counts so that a
            // closed pipe is read and seen as its end.
            if (poll(&waiting, 1, 0) <= 0 || !(waiting.revents & (POLLIN | POLLHUP)))
               break;
            unsigned char c = 0;
            ssize_t got = read(STDIN_FILENO, &c, 1);
            if (got <= 0)
            {
               // A read of 0 bytes ends input for good, while a read error only ends this call.
               mEndOfInput = got == 0;
               break;
            }
            ConsoleKey key;
            // An escape sequence goes ESC to state 1, '[' or 'O' to state 2, then its final
            // letter: ESC [ A gives one UpArrow key. A byte other than '[' or 'O' in state 1, and
            // any other final letter, is dropped.
            if (mIsTerminal && mEscapeState == 0 && c == 0x1B)
            {
               mEscapeState = 1;
               continue;
            }
            if (mEscapeState == 1)
            {
               mEscapeState = c == '[' || c == 'O' ? 2 : 0;
               continue;
            }
            if (mEscapeState == 2)
            {
               mEscapeState = 0;
               if (c == 'A')
                  key.special = ConsoleKey::UpArrow;
               else if (c == 'B')
                  key.special = ConsoleKey::DownArrow;
               else if (c == 'Z')
               {
                  key.character = '\t'; // shift-tab completes backwards
                  key.shift = true;
               }
               else
                  continue;
               keys[count++] = key;
               continue;
            }
            // DEL becomes backspace, and a bare ESC outside a terminal is dropped.
            if (c == 0x7F)
               c = '\b';
            else if (c == '\r' && !mIsTerminal)
               continue; // lines from a file may end in CR LF
            else if (c == 0x1B)
               continue;
            key.character = c;
            keys[count++] = key;
         }
         return count;
      }

      void write(const char* bytes, U32 length) override
      {
         fwrite(bytes, 1, length, stdout);
         fflush(stdout);
      }

      void setTitle(const char* title) override
      {
         if (!mIsTerminal)
            return;
         // Control characters would end the title sequence early.
         char clean[512];
         size_t n = 0;
         // Titles longer than 511 characters are cut.
         for (const char* p = title; *p && n < sizeof(clean) - 1; p++)
            clean[n++] = (unsigned char)(*p) < 0x20 || *p == 0x7F ? ' ' : *p;
         clean[n] = 0;
         // The xterm title sequence, ended by BEL.
         fprintf(stdout, "\033]0;%s\007", clean);
         fflush(stdout);
      }

      // Standard input while it is read and has not ended; -1 otherwise.
      int waitDescriptor() const { return mOpened && !mEndOfInput ? STDIN_FILENO : -1; }

   private:
      static void restoreAtExit()
      {
         if (sActive)
            sActive->restore();
      }

      void restore()
      {
         if (mRestore)
            tcsetattr(STDIN_FILENO, TCSANOW, &mSaved);
         mRestore = false;
         if (sActive == this)
            sActive = nullptr;
      }

      static PosixConsoleTerminal* sActive;
      bool mOpened = false;
      bool mIsTerminal = false;
      bool mRestore = false;
      bool mEndOfInput = false;
      int mEscapeState = 0;
      termios mSaved = {};
   };

   PosixConsoleTerminal* PosixConsoleTerminal::sActive = nullptr;
}

namespace
{
   // A function-local static, made on first use, shared by the console and the wait source.
   PosixConsoleTerminal& systemTerminal()
   {
      static PosixConsoleTerminal terminal;
      return terminal;
   }
}

namespace Platform
{
   ConsoleTerminal* getSystemConsoleTerminal()
   {
      return &systemTerminal();
   }
}

// -1 before open and after end of input, so the wait no longer watches standard input.
int PosixWait::consoleInput()
{
   return systemTerminal().waitDescriptor();
}
