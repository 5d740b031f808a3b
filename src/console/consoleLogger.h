#ifndef CONSOLE_CONSOLELOGGER_H
#define CONSOLE_CONSOLELOGGER_H

// A script-created object that copies console output of a chosen minimum
// level into a file of its own: new ConsoleLogger(name, "file" [, append]).

#include "console/simObject.h"
#include "core/fileStream.h"

class ConsoleLogger : public SimObject
{
   typedef SimObject Parent;

public:
   ConsoleLogger();
   ~ConsoleLogger() override;

   DeclareConsoleClass(ConsoleLogger);
   static void initPersistFields();

   // (file name [, append]); false without a file name.
   bool processArguments(S32 argc, const char** argv) override;

   // Opens the file through the resource manager's checked write path and
   // starts logging; false without a name, when already attached, or when the
   // file may not be written.
   bool attach();
   bool detach();

   bool isAttached() const { return mAttached; }
   void setFileName(const char* fileName, bool append);
   void setLevel(S32 level) { mLevel = level; }

private:
   static void initConsumer();
   static void logCallback(S32 level, const char* text);

   FileStream mStream;
   bool mAttached;
   bool mAppend;
   InternedString mFileName;
   S32 mLevel; // Con::ConsoleLogLevel: lines of this level or above are kept

   static bool smConsumerInstalled;
   static Vector<ConsoleLogger*> smActiveLoggers; // attach order
};

#endif
