#ifndef PLATFORM_PLATFORMASSERT_H
#define PLATFORM_PLATFORMASSERT_H

// Assertions: an impossible internal state becomes a console line, a message
// box and a controlled stop.
//
//   AssertFatal(cond, msg)  debug builds only; stops the program (Retry breaks)
//   AssertWarn(cond, msg)   debug builds only; console warning
//   AssertISV(cond, msg)    every build; stops the program
//
// A message is a plain string or avar("fmt", ...).

#include "platform/types.h"

class PlatformAssert
{
public:
   // The numbers are the codes used in every report.
   enum Type
   {
      Unknown = 0,
      FatalISV = 1,
      Fatal = 2,
      Warning = 3,
      Friendly = 4,
   };

   PlatformAssert();
   virtual ~PlatformAssert();

   // Shows the box: with retry a Retry/Cancel box answering true for Retry,
   // without an OK box answering false.
   virtual bool displayMessageBox(const char* title, const char* message, bool retry);

   // Handles one report; title is null except for Friendly reports that carry
   // the caller's title.
   virtual bool process(Type type, const char* filename, U32 line, const char* message,
                        const char* title);

   // Entry used by every assertion; the caller breaks into the debugger when
   // it answers true. Without a handler the report goes to standard output.
   static bool processAssert(Type type, const char* filename, U32 line, const char* message,
                             const char* title = nullptr);

   // True while a report is being handled; events are not dispatched then.
   static bool processingAssert();

   // Installs the handler (a plain PlatformAssert when handler is null) unless
   // one exists. The handler is owned by this class until destroy().
   static void create(PlatformAssert* handler = nullptr);
   static void destroy();
   static PlatformAssert* get();

   static const char* typeName(Type type);

   // The console sits above the platform layer: it reaches the handler
   // through these, installed once the console runs. Unset members count as
   // "console not active" and "asserts enabled".
   struct ConsoleHooks
   {
      bool (*isActive)();
      // One finished report line; error false means a warning.
      void (*print)(bool error, const char* line);
      // $FP::DisableAsserts read as a boolean.
      bool (*assertsDisabled)();
   };
   static void setConsoleHooks(const ConsoleHooks& hooks);

protected:
   U8 mProcessing;
};

// Formats into a bounded per-thread buffer that stays valid until the next
// call on the same thread. Output longer than the buffer is cut.
const char* avar(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace Platform
{
   // Breaks into an attached debugger; does nothing without one.
   void debugBreak();
   // Ends the process at once with exit code 1.
   [[noreturn]] void forceShutdown();
}

#define AssertISV(cond, msg)                                                                   \
   do                                                                                          \
   {                                                                                           \
      if (!(cond))                                                                             \
      {                                                                                        \
         if (::PlatformAssert::processAssert(::PlatformAssert::FatalISV, __FILE__, __LINE__,   \
                                             (msg)))                                           \
            ::Platform::debugBreak();                                                          \
      }                                                                                        \
   } while (0)

#ifndef NDEBUG

#define AssertFatal(cond, msg)                                                                 \
   do                                                                                          \
   {                                                                                           \
      if (!(cond))                                                                             \
      {                                                                                        \
         if (::PlatformAssert::processAssert(::PlatformAssert::Fatal, __FILE__, __LINE__,      \
                                             (msg)))                                           \
            ::Platform::debugBreak();                                                          \
      }                                                                                        \
   } while (0)

#define AssertWarn(cond, msg)                                                                  \
   do                                                                                          \
   {                                                                                           \
      if (!(cond))                                                                             \
         ::PlatformAssert::processAssert(::PlatformAssert::Warning, __FILE__, __LINE__, (msg)); \
   } while (0)

#else

// Not evaluated in release builds; sizeof keeps the operands "used".
#define AssertFatal(cond, msg) \
   do                          \
   {                           \
      (void)sizeof(!(cond));   \
      (void)sizeof(msg);       \
   } while (0)
#define AssertWarn(cond, msg) \
   do                         \
   {                          \
      (void)sizeof(!(cond));  \
      (void)sizeof(msg);      \
   } while (0)

#endif

#endif
