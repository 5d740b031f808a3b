// The text console on the system console, or on standard input and output
// when they are a pipe or a file (read as lines).

#include "platform/platformConsole.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "platformWin32/winConsoleInput.h"
#include "platformWin32/winText.h"

namespace
{
   // Wraps the process's standard input as a key source. open() must run first, and it settles
   // once which of three input kinds is used: a real console read as key events, a pipe, or
   // anything else (such as a file) read byte by byte.
   class WinConsoleTerminal : public ConsoleTerminal
   {
   public:
      void open() override
      {
         // A second open() returns at once, so the console mode is changed only once.
         if (mOpened)
            return;
         mOpened = true;
         mInput = GetStdHandle(STD_INPUT_HANDLE);
         if (mInput == INVALID_HANDLE_VALUE)
            mInput = nullptr;
         DWORD mode = 0;
         // GetConsoleMode succeeds only on a console handle, so a redirected input (pipe or file)
         // leaves mIsConsole false.
         mIsConsole = mInput && GetConsoleMode(mInput, &mode);
         if (mIsConsole)
            // Keys one by one, without the console's own line editing.
            SetConsoleMode(mInput, mode & ~DWORD(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
         // An input that is neither a console nor a pipe is treated as a file, which hasInput()
         // reports as always ready.
         mIsPipe = mInput && !mIsConsole && GetFileType(mInput) == FILE_TYPE_PIPE;
      }

      U32 readKeys(ConsoleKey* keys, U32 maxKeys) override
      {
         // Before open(), without an input handle, or once the end was read, nothing is returned.
         if (!mOpened || !mInput || mEndOfInput)
            return 0;
         return mIsConsole ? readConsoleKeys(keys, maxKeys) : readBytes(keys, maxKeys);
      }

      void write(const char* bytes, U32 length) override
      {
         std::fwrite(bytes, 1, length, stdout);
         std::fflush(stdout);
      }

      void setTitle(const char* title) override
      {
         const std::wstring wide = WinText::toWide(title);
         SetConsoleTitleW(wide.c_str());
      }

      // Only a console input gives a handle to wait on; for a pipe or file the waiter has to poll
      // hasInput() instead.
      HANDLE waitHandle() const { return mOpened && mIsConsole && !mEndOfInput ? mInput : nullptr; }

      bool hasInput() const
      {
         if (!mOpened || !mInput || mIsConsole || mEndOfInput)
            return false;
         if (!mIsPipe)
            return true; // a file is always ready until its end
         // For a pipe, the input is ready when bytes are waiting or when the peek fails.
         DWORD available = 0;
         // A closed pipe reports an error: reading it then finds the end.
         return !PeekNamedPipe(mInput, nullptr, 0, nullptr, &available, nullptr) || available > 0;
      }

   private:
      U32 readConsoleKeys(ConsoleKey* keys, U32 maxKeys)
      {
         U32 count = 0;
         while (count < maxKeys)
         {
            DWORD waiting = 0;
            // The loop stops as soon as the queue is empty, so ReadConsoleInputW is never called
            // when it would block.
            if (!GetNumberOfConsoleInputEvents(mInput, &waiting) || waiting == 0)
               break;
            INPUT_RECORD record;
            DWORD read = 0;
            if (!ReadConsoleInputW(mInput, &record, 1, &read) || read == 0)
               break;
            // Key releases and other events (mouse, resize, focus) are taken from the queue but
            // produce no key.
            if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown)
               continue;
            const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
            ConsoleKey out;
            out.shift = (key.dwControlKeyState & SHIFT_PRESSED) != 0;
            // Only the arrows and characters below 0x100 are kept: 'é' (U+00E9) becomes the byte
            // 0xE9, while U+20AC or a bare Shift key is dropped.
            if (key.wVirtualKeyCode == VK_UP)
               out.special = ConsoleKey::UpArrow;
            else if (key.wVirtualKeyCode == VK_DOWN)
               out.special = ConsoleKey::DownArrow;
            else if (key.uChar.UnicodeChar && key.uChar.UnicodeChar < 0x100)
               out.character = U8(key.uChar.UnicodeChar);
            else
               continue;
            keys[count++] = out;
         }
         return count;
      }

      U32 readBytes(ConsoleKey* keys, U32 maxKeys)
      {
         U32 count = 0;
         // hasInput() is checked before each byte, so an empty pipe stops the loop instead of
         // blocking in ReadFile.
         while (count < maxKeys && hasInput())
         {
            unsigned char c = 0;
            DWORD read = 0;
            if (!ReadFile(mInput, &c, 1, &read, nullptr) || read == 0)
            {
               // A failed or zero-byte read marks the end for good: readKeys, hasInput and
               // waitHandle report nothing from then on.
               mEndOfInput = true;
               break;
            }
            if (c == '\r')
               continue; // lines end in CR LF
            ConsoleKey key;
            key.character = c;
            keys[count++] = key;
         }
         return count;
      }

      bool mOpened = false;
      bool mIsConsole = false;
      bool mIsPipe = false;
      bool mEndOfInput = false;
      HANDLE mInput = nullptr;
   };

   // A function-local static, so Platform::getSystemConsoleTerminal and both WinConsoleInput
   // functions share one terminal and one opened state.
   WinConsoleTerminal& systemTerminal()
   {
      static WinConsoleTerminal terminal;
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

HANDLE WinConsoleInput::waitHandle()
{
   return systemTerminal().waitHandle();
}

bool WinConsoleInput::hasInput()
{
   return systemTerminal().hasInput();
}
