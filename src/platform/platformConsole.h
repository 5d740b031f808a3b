#ifndef PLATFORM_PLATFORMCONSOLE_H
#define PLATFORM_PLATFORMCONSOLE_H

// The optional text console of the operating system beside the game window:
// it echoes every printed console line and lets the user type script
// commands with line editing, a ten-line history and tab completion. Typed
// lines are posted as ConsoleEvents, so they are journalled like any input.
// The system layer supplies a ConsoleTerminal (key source and output).

#include "platform/event.h"
#include "platform/types.h"

// One key-down record of the terminal.
struct ConsoleKey
{
   enum SpecialKey
   {
      NoKey = 0,
      UpArrow = 1,
      DownArrow = 2,
   };

   U8 character = 0;   // 0 for keys without a character
   U8 special = NoKey; // for character 0
   bool shift = false;
};

class ConsoleTerminal
{
public:
   virtual ~ConsoleTerminal() {}

   // Prepares the terminal for key-by-key input.
   virtual void open() = 0;
   // Fills up to maxKeys waiting key records without blocking.
   virtual U32 readKeys(ConsoleKey* keys, U32 maxKeys) = 0;
   virtual void write(const char* bytes, U32 length) = 0;
   virtual void setTitle(const char* title) = 0;
};

class WinConsole
{
public:
   enum
   {
      LineSize = 512,    // bytes, terminator included
      HistorySize = 10,
      MaxKeysPerPass = 20,
      OutputSize = 4096,
   };

   typedef void (*EventSink)(Event& event);

   // terminal null uses the system's.
   explicit WinConsole(ConsoleTerminal* terminal = nullptr);
   ~WinConsole();

   void enable(bool enabled);
   bool isEnabled() const { return mEnabled; }
   // Reads waiting keys (main loop, once per pass).
   void process();
   // Receives every printed console line while enabled.
   void processConsoleLine(const char* line);
   // Formats, shows tabs as "^", strips colour codes and writes.
   void printf(const char* format, ...);

   // Where typed lines go; null posts to the game object.
   void setEventSink(EventSink sink) { mEventSink = sink; }
   const char* getInput() const { return mInbuf; }
   const char* getHistoryLine(U32 index) const { return mHistory[index % HistorySize]; }

   static void create();
   static void destroy();

private:
   void write(const char* text);
   void postLine();

   ConsoleTerminal* mTerminal;
   EventSink mEventSink = nullptr;
   bool mEnabled = false;
   bool mOpened = false;
   char mInbuf[LineSize];
   S32 mInpos = 0;
   char mHistory[HistorySize][LineSize];
   S32 mHistoryIndex = 0;
};

extern WinConsole* WindowsConsole;

namespace Platform
{
   // The system's terminal on standard input and output.
   ConsoleTerminal* getSystemConsoleTerminal();
}

#endif
