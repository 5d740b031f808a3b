#ifndef CONSOLE_CONSOLE_H
#define CONSOLE_CONSOLE_H

// The script console service: the print path every message goes through,
// script variables, native console functions and methods, and running
// script text or script functions by name.

#include <cstdarg>

#include "platform/types.h"

class SimObject;
class Namespace;

#if defined(__GNUC__)
#define CON_PRINTF_FORMAT(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))
#else
#define CON_PRINTF_FORMAT(formatIndex, firstArg)
#endif

// Label table of a TypeEnum field or variable.
struct EnumValueTable
{
   struct Value
   {
      S32 index;
      const char* label;
   };

   S32 count;
   const Value* table;
};

namespace Con
{
   // Print levels.
   enum ConsoleLogLevel
   {
      Normal = 0,
      Warning = 1,
      Error = 2,
   };

   // Message categories of typedWarnf/typedErrorf.
   enum ConsoleLogCategory
   {
      General = 0,
      Script = 2,
      WebRequest = 4,
   };

   // Console log modes (console.log): low two bits select the behaviour,
   // LogDumpBacklog asks for the in-memory log to be written after the header.
   enum LogMode
   {
      LogOff = 0,
      LogReopenPerLine = 1,
      LogKeepOpen = 2,
      LogDumpBacklog = 4,
   };

   // Console input and message limits, in bytes.
   enum Constants
   {
      MessageBufferSize = 4096,
      MaxLineLength = 4096,
      MaxExecuteArgs = 128,
   };

   // One line of the in-memory log.
   struct ConsoleLogEntry
   {
      S32 level;
      S32 category;
      const char* text;
   };

   // Receives every printed message, tabs and newlines unchanged.
   typedef void (*ConsumerCallback)(S32 level, const char* text);

   // Native console function signatures. argv[0] is the function name; for
   // methods argv[1] is the object's id.
   typedef const char* (*StringCallback)(SimObject* object, S32 argc, const char** argv);
   typedef S32 (*IntCallback)(SimObject* object, S32 argc, const char** argv);
   typedef F64 (*FloatCallback)(SimObject* object, S32 argc, const char** argv);
   typedef void (*VoidCallback)(SimObject* object, S32 argc, const char** argv);
   typedef bool (*BoolCallback)(SimObject* object, S32 argc, const char** argv);

   // ---- start and stop ---------------------------------------------------
   void init();
   void shutdown();
   bool isActive();
   // True on the thread that called init (it holds the main-thread mutex).
   bool isMainThread();

   // ---- printing -----------------------------------------------------------
   // Messages longer than MessageBufferSize - 1 bytes are truncated.
   void printf(const char* format, ...) CON_PRINTF_FORMAT(1, 2);
   void warnf(const char* format, ...) CON_PRINTF_FORMAT(1, 2);
   void errorf(const char* format, ...) CON_PRINTF_FORMAT(1, 2);
   void typedWarnf(S32 category, const char* format, ...) CON_PRINTF_FORMAT(2, 3);
   void typedErrorf(S32 category, const char* format, ...) CON_PRINTF_FORMAT(2, 3);
   void printv(const char* format, va_list args, S32 level, S32 category);

   void addConsumer(ConsumerCallback consumer);
   void removeConsumer(ConsumerCallback consumer);

   // See LogMode.
   void setLogMode(S32 mode);
   S32 getLogMode();
   // Directory that holds console.log (under the user data directory); empty
   // means the user data directory itself.
   void setSaveGameDirectory(const char* name);
   const char* getSaveGameDirectory();
   // Name of the log file in that directory ("console.log" unless a program
   // sets its own); set before logging starts.
   void setLogFileName(const char* name);

   // Hands out the in-memory log; while locked no entries are appended and
   // clearLog does nothing.
   void lockLog(ConsoleLogEntry*& entries, U32& count);
   void unlockLog();
   // Empties the in-memory log (the `cls` console function).
   void clearLog();

   // Removes colour-code bytes (1-7, 11, 12, 14-17) in place.
   void stripColorCodes(char* text);
   // Resolves "~/" and "./" against the running script's file name.
   bool expandFilename(const char* path, char* buffer, U32 bufferSize);
   // "file (line)" of the script instruction that is calling out or storing
   // a field now, for messages about what it asked; null when no script
   // runs. The text lives in a shared buffer.
   const char* getScriptLocation();
   // "file (line): " of that instruction, to start a message with; "" when
   // no script runs. The text lives in a shared buffer.
   const char* getScriptLocationPrefix();
   // Completes the word before the cursor; returns the new cursor position.
   U32 tabComplete(char* line, U32 cursor, U32 maxLength, bool forward);

   // ---- escapes (script string literals) -----------------------------------
   // Turns escapes into bytes in place; false on a malformed escape.
   bool collapseEscape(char* text);
   // Writes the escaped form of source; destination holds 4 * len + 1 bytes.
   void expandEscape(char* destination, const char* source);

   // ---- running script ---------------------------------------------------
   const char* evaluate(const char* text, const char* fileName = nullptr);
   const char* evaluatef(const char* format, ...) CON_PRINTF_FORMAT(1, 2);
   // argv[0] is the function name and counts in argc.
   const char* executeFunction(S32 argc, const char** argv);
   // Calls method argv[0] on object; argv[1] is overwritten with the id.
   const char* execute(SimObject* object, S32 argc, const char** argv);
   // executef(object, argc, method, arg1, ...): argc counts the method name
   // and the arguments, not the id slot.
   const char* executef(SimObject* object, S32 argc, ...);
   // executeFunctionf(argc, name, arg1, ...).
   const char* executeFunctionf(S32 argc, ...);

   // ---- native argument and result buffers -------------------------------
   char* getReturnBuffer(U32 size);
   char* getArgBuffer(U32 size);
   char* getFloatArg(F64 value);
   char* getIntArg(S32 value);

   // ---- variables ----------------------------------------------------------
   // Names may be given with or without their "$" ("%" for locals) prefix.
   void setVariable(const char* name, const char* value);
   void setLocalVariable(const char* name, const char* value);
   void setBoolVariable(const char* name, bool value);
   void setIntVariable(const char* name, S32 value);
   void setFloatVariable(const char* name, F32 value);
   // "$x" or "x" read a global; "obj.field" reads an object's field.
   const char* getVariable(const char* name);
   bool getBoolVariable(const char* name, bool defaultValue = false);
   S32 getIntVariable(const char* name, S32 defaultValue = 0);
   F32 getFloatVariable(const char* name, F32 defaultValue = 0.0f);
   // Binds a global to a native variable of the given console type.
   bool addVariable(const char* name, S32 type, void* address);

   // ---- console types (values as text) -------------------------------------
   void setData(S32 type, void* address, S32 index, S32 argc, const char** argv,
                const EnumValueTable* table = nullptr, U32 flags = 0);
   const char* getData(S32 type, void* address, S32 index,
                       const EnumValueTable* table = nullptr, U32 flags = 0);

   // ---- namespaces and native commands -------------------------------------
   void addStringCommand(const char* className, const char* name, StringCallback cb,
                         const char* usage, S32 minArgs, S32 maxArgs);
   void addIntCommand(const char* className, const char* name, IntCallback cb,
                      const char* usage, S32 minArgs, S32 maxArgs);
   void addFloatCommand(const char* className, const char* name, FloatCallback cb,
                        const char* usage, S32 minArgs, S32 maxArgs);
   void addVoidCommand(const char* className, const char* name, VoidCallback cb,
                       const char* usage, S32 minArgs, S32 maxArgs);
   void addBoolCommand(const char* className, const char* name, BoolCallback cb,
                       const char* usage, S32 minArgs, S32 maxArgs);
   void markCommandGroup(const char* className, const char* groupName, const char* usage);

   // Null gives the global namespace; a missing namespace is created.
   Namespace* lookupNamespace(const char* name);
   bool linkNamespaces(const char* parentName, const char* childName);
   bool classLinkNamespaces(Namespace* parent, Namespace* child);
}

// Static record of one native console function, method or group marker.
// Con::init installs every record in its namespace, in construction order.
class ConsoleRegistration
{
public:
   Con::StringCallback stringCallback = nullptr;
   Con::IntCallback intCallback = nullptr;
   Con::FloatCallback floatCallback = nullptr;
   Con::VoidCallback voidCallback = nullptr;
   Con::BoolCallback boolCallback = nullptr;
   bool group = false;
   S32 minArgs = 0;
   S32 maxArgs = 0;
   const char* usage = nullptr;
   const char* functionName = nullptr;
   const char* className = nullptr;
   ConsoleRegistration* next = nullptr;

   ConsoleRegistration(const char* usage, const char* functionName, const char* className,
                       Con::StringCallback cb, S32 minArgs, S32 maxArgs);
   ConsoleRegistration(const char* usage, const char* functionName, const char* className,
                       Con::IntCallback cb, S32 minArgs, S32 maxArgs);
   ConsoleRegistration(const char* usage, const char* functionName, const char* className,
                       Con::FloatCallback cb, S32 minArgs, S32 maxArgs);
   ConsoleRegistration(const char* usage, const char* functionName, const char* className,
                       Con::VoidCallback cb, S32 minArgs, S32 maxArgs);
   ConsoleRegistration(const char* usage, const char* functionName, const char* className,
                       Con::BoolCallback cb, S32 minArgs, S32 maxArgs);
   // Group marker: a usage opens the group, a null usage closes it and takes
   // the opening marker's usage.
   ConsoleRegistration(const char* className, const char* groupName, const char* usage);

   // Installs every record (run by Con::init).
   static void setup();
   static ConsoleRegistration* getList();

private:
   void link();
};

// Callback kind for a declared return type: text, integers, floats (F32 or
// F64), bool or nothing.
template <class R> struct ConsoleReturn;
template <> struct ConsoleReturn<const char*> { typedef const char* Result; };
template <> struct ConsoleReturn<S32> { typedef S32 Result; };
template <> struct ConsoleReturn<U32> { typedef S32 Result; };
template <> struct ConsoleReturn<F32> { typedef F64 Result; };
template <> struct ConsoleReturn<F64> { typedef F64 Result; };
template <> struct ConsoleReturn<bool> { typedef bool Result; };
template <> struct ConsoleReturn<void> { typedef void Result; };

template <class R, R (*Function)(SimObject*, S32, const char**)>
typename ConsoleReturn<R>::Result consoleCallbackThunk(SimObject* object, S32 argc, const char** argv)
{
   return static_cast<typename ConsoleReturn<R>::Result>(Function(object, argc, argv));
}

// Declares a global console function:
//    ConsoleFunction(echo, void, 2, 0, "echo(text [, ... ])") { ... }
// The body sees `object`, `argc` and `argv`; returnType is one of const
// char*, S32, U32, F32, F64, bool or void.
#define ConsoleFunction(name, returnType, minArgs, maxArgs, usage)                        \
   static returnType cfunc_##name([[maybe_unused]] SimObject* object,                   \
                                  [[maybe_unused]] S32 argc,                            \
                                  [[maybe_unused]] const char** argv);                  \
   static ConsoleRegistration cfuncReg_##name(                                          \
      usage, #name, nullptr, &consoleCallbackThunk<returnType, cfunc_##name>, minArgs,   \
      maxArgs);                                                                         \
   static returnType cfunc_##name([[maybe_unused]] SimObject* object,                   \
                                  [[maybe_unused]] S32 argc,                            \
                                  [[maybe_unused]] const char** argv)

// Declares a console method of className (a SimObject subclass); the body
// sees `object` as a className*, `argc` and `argv` (argv[1] is the id).
#define ConsoleMethod(className, name, returnType, minArgs, maxArgs, usage)               \
   static inline returnType cmethod_##className##_##name(                               \
      [[maybe_unused]] className* object, [[maybe_unused]] S32 argc,                    \
      [[maybe_unused]] const char** argv);                                              \
   static ConsoleReturn<returnType>::Result cmethodCaster_##className##_##name(          \
      SimObject* object, S32 argc, const char** argv)                                   \
   {                                                                                    \
      return static_cast<ConsoleReturn<returnType>::Result>(                            \
         cmethod_##className##_##name(static_cast<className*>(object), argc, argv));    \
   }                                                                                    \
   static ConsoleRegistration cmethodReg_##className##_##name(                           \
      usage, #name, #className, cmethodCaster_##className##_##name, minArgs, maxArgs);  \
   static inline returnType cmethod_##className##_##name(                               \
      [[maybe_unused]] className* object, [[maybe_unused]] S32 argc,                    \
      [[maybe_unused]] const char** argv)

// Documentation group markers around console functions or methods.
#define ConsoleFunctionGroupBegin(groupName, usage) \
   static ConsoleRegistration cfuncGroupBegin_##groupName(nullptr, #groupName, usage)
#define ConsoleFunctionGroupEnd(groupName) \
   static ConsoleRegistration cfuncGroupEnd_##groupName(nullptr, #groupName, nullptr)
#define ConsoleMethodGroupBegin(className, groupName, usage) \
   static ConsoleRegistration cmethodGroupBegin_##className##_##groupName(#className, #groupName, usage)
#define ConsoleMethodGroupEnd(className, groupName) \
   static ConsoleRegistration cmethodGroupEnd_##className##_##groupName(#className, #groupName, nullptr)

#endif
