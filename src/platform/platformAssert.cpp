/*
 * Routes assertion reports to stdout when no handler is installed, otherwise to one global
 * PlatformAssert handler. The handler prints through optional console hooks, function pointers set
 * by setConsoleHooks, each of which may be null. For non-warnings it then shows a message box and
 * either breaks into the debugger or shuts down. create installs the handler once and destroy
 * deletes it.
 */
#include "platform/platformAssert.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platformMessageBox.h"

namespace
{
   PlatformAssert* gAssertHandler = nullptr;

   // Indexed by Type; out-of-range values map to "Unknown".
   const char* const kTypeNames[] = {"Unknown", "Fatal-ISV", "Fatal", "Warning", "Friendly"};

   PlatformAssert::ConsoleHooks gHooks = {nullptr, nullptr, nullptr};

   bool consoleActive()
   {
      return gHooks.isActive && gHooks.isActive();
   }

   void consoleAssertLine(bool error, const char* kind, const char* filename, U32 line,
                          const char* message)
   {
      if (!gHooks.print)
         return;
      char text[4096];
      // Text longer than the buffer is truncated.
      std::snprintf(text, sizeof(text), "%s: (%s @ %ld) %s", kind, filename, long(line), message);
      gHooks.print(error, text);
   }

   bool assertsDisabled()
   {
      return gHooks.assertsDisabled && gHooks.assertsDisabled();
   }
}

const char* PlatformAssert::typeName(Type type)
{
   const U32 index = U32(type);
   return index < sizeof(kTypeNames) / sizeof(kTypeNames[0]) ? kTypeNames[index] : kTypeNames[0];
}

PlatformAssert::PlatformAssert()
   : mProcessing(0)
{
}

PlatformAssert::~PlatformAssert()
{
}

bool PlatformAssert::displayMessageBox(const char* title, const char* message, bool retry)
{
   if (retry)
      return Platform::showMessageRetryCancel(title, message);
   Platform::showMessage(title, message);
   return false;
}

bool PlatformAssert::process(Type type, const char* filename, U32 line, const char* message,
                             const char* title)
{
   // Stays set for the whole handling, so processingAssert reports true while a message box is
   // open.
   mProcessing = 1;
   const char* kind = typeName(type);
   if (!message)
      message = "";
   if (!filename)
      filename = "";

   if (consoleActive())
   {
      // A warning with an active console is logged as a non-error and returns. Without an active
      // console, a warning prints nothing and shows no box.
      if (type == Warning)
      {
         consoleAssertLine(false, kind, filename, line, message);
         mProcessing = 0;
         return true;
      }
      consoleAssertLine(true, kind, filename, line, message);
   }

   if (type != Warning)
   {
      // When the hooks report asserts disabled, shutdown is forced before any box is shown.
      if (assertsDisabled())
         Platform::forceShutdown();

      char boxTitle[512];
      if (type == Friendly && title)
         std::snprintf(boxTitle, sizeof(boxTitle), "%s", title);
      else
         std::snprintf(boxTitle, sizeof(boxTitle), "%s: (%s @ %ld)", kind, filename, long(line));

      // Only Fatal offers retry: retry leads to debugBreak, and cancel forces shutdown. For
      // Fatal-ISV, Friendly and Unknown, displayMessageBox returns false, so forceShutdown is
      // called.
      if (!displayMessageBox(boxTitle, message, type == Fatal))
         Platform::forceShutdown();
      Platform::debugBreak();
   }

   mProcessing = 0;
   return true;
}

bool PlatformAssert::processAssert(Type type, const char* filename, U32 line, const char* message,
                                   const char* title)
{
   if (!gAssertHandler)
   {
      std::printf("\n%s: (%s @ %ld) %s\n", typeName(type), filename ? filename : "", long(line),
                  message ? message : "");
      std::fflush(stdout);
      return true;
   }
   return gAssertHandler->process(type, filename, line, message, title);
}

bool PlatformAssert::processingAssert()
{
   return gAssertHandler && gAssertHandler->mProcessing;
}

// The first installed handler wins. A different handler passed later is deleted, so create takes
// ownership of it. Passing the installed handler changes nothing, and null installs a default.
void PlatformAssert::create(PlatformAssert* handler)
{
   if (gAssertHandler)
   {
      if (handler && handler != gAssertHandler)
         delete handler;
      return;
   }
   gAssertHandler = handler ? handler : new PlatformAssert;
}

void PlatformAssert::destroy()
{
   delete gAssertHandler;
   gAssertHandler = nullptr;
}

void PlatformAssert::setConsoleHooks(const ConsoleHooks& hooks)
{
   gHooks = hooks;
}

PlatformAssert* PlatformAssert::get()
{
   return gAssertHandler;
}

const char* avar(const char* format, ...)
{
   // Each thread has one buffer, overwritten by its next call. Output is truncated to 1023
   // characters.
   static thread_local char buffer[1024];
   va_list args;
   va_start(args, format);
   std::vsnprintf(buffer, sizeof(buffer), format, args);
   va_end(args);
   return buffer;
}
