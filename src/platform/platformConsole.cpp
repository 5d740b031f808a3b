/*
 * Runs the optional text console. Each printed console line reaches the one registered WinConsole
 * through a console consumer and is shown over the current input, followed by the prompt and that
 * input again. process(), called once per main-loop pass, reads at most MaxKeysPerPass keys from
 * the terminal, edits mInbuf, and writes all visible changes at once. Enter posts the line as a
 * ConsoleEvent and stores it in a ring of HistorySize lines. Nothing is shown or read until
 * enable(true) is called.
 */
#include "platform/platformConsole.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "platform/gameInterface.h"
#include "platform/platformAssert.h"
#include "platform/platformString.h"

// The instance that create() makes and destroy() deletes; enableWinConsole does nothing while this
// is null.
WinConsole* WindowsConsole = nullptr;

namespace
{
   // The console whose consumer is registered (one at a time).
   WinConsole* gLineReceiver = nullptr;

   // Console consumer installed by the constructor; it drops the line when no console is
   // registered.
   void consoleConsumer(S32, const char* line)
   {
      if (gLineReceiver)
         gLineReceiver->processConsoleLine(line);
   }

   // Backspace, blank, backspace per shown character.
   void eraseVisible(std::string& echo, S32 length)
   {
      for (S32 i = 0; i < length; i++)
         echo += "\b \b";
   }
}

// The receiver is registered before the consumer is added, so every line printed from then on
// finds it.
WinConsole::WinConsole(ConsoleTerminal* terminal)
   : mTerminal(terminal ? terminal : Platform::getSystemConsoleTerminal())
{
   memset(mInbuf, 0, sizeof(mInbuf));
   memset(mHistory, 0, sizeof(mHistory));
   AssertFatal(!gLineReceiver, "WinConsole - only one text console at a time");
   gLineReceiver = this;
   Con::addConsumer(consoleConsumer);
}

// The consumer is removed first so no line arrives during destruction; the receiver is cleared
// only when it is this object.
WinConsole::~WinConsole()
{
   Con::removeConsumer(consoleConsumer);
   if (gLineReceiver == this)
      gLineReceiver = nullptr;
}

void WinConsole::create()
{
   if (!WindowsConsole)
      WindowsConsole = new WinConsole;
}

void WinConsole::destroy()
{
   delete WindowsConsole;
   WindowsConsole = nullptr;
}

// The terminal is opened on the first enable only; later enables just refresh the title and print
// the prompt, and disabling leaves the terminal open.
void WinConsole::enable(bool enabled)
{
   mEnabled = enabled;
   if (!mEnabled || !mTerminal)
      return;
   if (!mOpened)
   {
      mTerminal->open();
      mOpened = true;
   }
   const char* title = Con::getVariable("Con::WindowTitle");
   if (title && title[0])
   {
      // The bounded format cuts the title to LineSize - 1 bytes.
      char limited[LineSize];
      dSprintf(limited, sizeof(limited), "%s", title);
      mTerminal->setTitle(limited);
   }
   printf("%s", Con::getVariable("Con::Prompt"));
}

// Text longer than OutputSize - 1 bytes is cut by the bounded copy before tabs are replaced and
// colour codes stripped.
void WinConsole::write(const char* text)
{
   if (!mTerminal)
      return;
   char buffer[OutputSize];
   dSprintf(buffer, sizeof(buffer), "%s", text);
   for (char* p = buffer; *p; p++)
      if (*p == '\t')
         *p = '^';
   Con::stripColorCodes(buffer);
   mTerminal->write(buffer, U32(strlen(buffer)));
}

void WinConsole::printf(const char* format, ...)
{
   char buffer[OutputSize];
   va_list args;
   va_start(args, format);
   vsnprintf(buffer, sizeof(buffer), format, args);
   va_end(args);
   write(buffer);
}

// The input is terminated at mInpos so it can be reprinted, and '\r' returns to the line start so
// the printed line covers the partly typed input.
void WinConsole::processConsoleLine(const char* line)
{
   if (!mEnabled)
      return;
   mInbuf[mInpos] = 0;
   // The line overwrites the visible input; prompt and input are shown again.
   printf("%c%s\n%s%s", '\r', line, Con::getVariable("Con::Prompt"), mInbuf);
}

// The event carries the input and its terminator, so "echo" gives a size of HeaderSize + 5. A set
// sink takes priority over gGame; with neither, the line is dropped.
void WinConsole::postLine()
{
   ConsoleEvent event;
   memcpy(event.data, mInbuf, size_t(mInpos));
   event.data[mInpos] = 0;
   event.size = U16(ConsoleEvent::HeaderSize + mInpos + 1);
   if (mEventSink)
      mEventSink(event);
   else if (gGame)
      gGame->postEvent(event);
}

void WinConsole::process()
{
   if (!mEnabled || !mTerminal)
      return;

   ConsoleKey keys[MaxKeysPerPass];
   U32 count = mTerminal->readKeys(keys, MaxKeysPerPass);
   // This caps a terminal that reports more keys than the array holds.
   if (count > MaxKeysPerPass)
      count = MaxKeysPerPass;

   // Echo gathers every visible change of this pass so the terminal gets one write.
   std::string echo;
   for (U32 i = 0; i < count; i++)
   {
      const ConsoleKey& key = keys[i];
      switch (key.character)
      {
      case 0:
         if (key.special == ConsoleKey::UpArrow)
         {
            // Up steps back through the ring and wraps from 0 to HistorySize - 1; an empty slot
            // undoes the step, so the index stays on the oldest filled line.
            mHistoryIndex = mHistoryIndex == 0 ? HistorySize - 1 : mHistoryIndex - 1;
            if (mHistory[mHistoryIndex][0])
            {
               eraseVisible(echo, mInpos);
               dStrcpy(mInbuf, mHistory[mHistoryIndex]);
               mInpos = S32(strlen(mInbuf));
               echo += mInbuf;
            }
            else
               mHistoryIndex = (mHistoryIndex + 1) % HistorySize;
         }
         else if (key.special == ConsoleKey::DownArrow)
         {
            // Down advances only from a filled slot and then shows the slot it lands on, which can
            // be empty and so clears the input.
            if (mHistory[mHistoryIndex][0])
               mHistoryIndex = (mHistoryIndex + 1) % HistorySize;
            eraseVisible(echo, mInpos);
            dStrcpy(mInbuf, mHistory[mHistoryIndex]);
            mInpos = S32(strlen(mInbuf));
            echo += mInbuf;
         }
         break;

      case '\b':
         if (mInpos > 0)
         {
            echo += "\b \b";
            mInbuf[--mInpos] = 0;
         }
         break;

      case '\t':
      {
         // The whole input is erased and redrawn because tabComplete edits mInbuf in place.
         const S32 erased = mInpos;
         eraseVisible(echo, erased);
         mInbuf[mInpos] = 0;
         // The echo holds three bytes per erased character.
         S32 limit = LineSize - 3 * erased;
         // With 100 typed characters the limit is 512 - 300 = 212; from 171 characters on it falls
         // below 2 and completion is skipped.
         if (limit > 1)
            mInpos = S32(Con::tabComplete(mInbuf, U32(mInpos), U32(limit), !key.shift));
         // The cursor is taken from the string length, whatever tabComplete returned.
         mInpos = S32(strlen(mInbuf));
         echo += mInbuf;
         break;
      }

      case '\r':
      case '\n':
         echo += "\r\n";
         // The line is posted and then stored in the current history slot, overwriting the oldest
         // entry; empty lines are posted and stored as well.
         mInbuf[mInpos] = 0;
         postLine();
         dStrcpy(mHistory[mHistoryIndex], mInbuf);
         mHistoryIndex = (mHistoryIndex + 1) % HistorySize;
         echo += Con::getVariable("Con::Prompt");
         mInpos = 0;
         mInbuf[0] = 0;
         break;

      default:
         // Room is kept for the terminator.
         if (mInpos < LineSize - 1)
         {
            // Once 511 characters are typed, further characters are dropped without echo.
            mInbuf[mInpos++] = char(key.character);
            mInbuf[mInpos] = 0;
            echo += char(key.character);
         }
         break;
      }
   }
   if (!echo.empty())
      write(echo.c_str());
}

// A script command taking exactly one argument, read as a boolean.
ConsoleFunction(enableWinConsole, void, 2, 2, "enableWinConsole(bool);")
{
   if (WindowsConsole)
      WindowsConsole->enable(Platform::stringToBool(argv[1]));
}
