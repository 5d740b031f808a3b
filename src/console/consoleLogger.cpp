/*
 * Copies console lines into files, one file per ConsoleLogger object. attach opens the object's
 * file through the resource manager and adds the object to a static list, kept in attach order. A
 * single console consumer, installed on first use, walks that list for every line and writes the
 * line to each logger whose level lets it through. detach, which the destructor also runs, closes
 * the file and takes the object off the list.
 */
#include "console/consoleLogger.h"

#include "console/consoleTypes.h"
#include "core/resManager.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

// Shared by every logger, so Con::addConsumer runs at most once. It is set only after that call.
bool ConsoleLogger::smConsumerInstalled = false;
Vector<ConsoleLogger*> ConsoleLogger::smActiveLoggers;

ImplementConsoleClass(ConsoleLogger);
ConsoleClassDoc(
    ConsoleLogger,
    "Copies console output into a file of its own: new ConsoleLogger(name, \"file\" [, append]), then "
    "attach() to start and detach() to stop. Only lines of the chosen level or above are written.");

namespace
{
   // The names script may give the level field. TypeEnum maps each one to the Con value stored in
   // mLevel.
   const EnumValueTable::Value gLogLevels[] = {
      {Con::Normal, "normal"},
      {Con::Warning, "warning"},
      {Con::Error, "error"},
   };
   // 3 is the number of entries in gLogLevels, so adding a level means changing both.
   const EnumValueTable gLogLevelTable = {3, gLogLevels};
}

ConsoleLogger::ConsoleLogger()
   : mAttached(false),
     mAppend(false),
     mFileName(nullptr),
     mLevel(Con::Normal)
{
}

ConsoleLogger::~ConsoleLogger()
{
   // Without this, an attached logger would stay in smActiveLoggers and logCallback would write
   // through a deleted object.
   detach();
}

void ConsoleLogger::initPersistFields()
{
   addGroup("Logging");
   addField("level", TypeEnum, Offset(mLevel, ConsoleLogger), 1, &gLogLevelTable,
            "Lowest level of the lines written: normal (everything), warning (warnings and errors) or error "
            "(errors only).");
   endGroup("Logging");
}

void ConsoleLogger::initConsumer()
{
   // Installed once; it stays for the rest of the program and does nothing
   // while no logger is attached.
   if (smConsumerInstalled)
      return;
   Con::addConsumer(logCallback);
   smConsumerInstalled = true;
}

void ConsoleLogger::setFileName(const char* fileName, bool append)
{
   // Interned, so the pointer outlives the caller's buffer. A null name leaves mFileName null,
   // which attach refuses.
   mFileName = fileName ? gStringTable->insert(fileName) : nullptr;
   mAppend = append;
}

bool ConsoleLogger::processArguments(S32 argc, const char** argv)
{
   if (argc == 0)
      return false;
   // argv[0] is the file. The second argument is read as the append flag only when there are
   // exactly two arguments; otherwise the file is written from the start.
   setFileName(argv[0], argc == 2 ? Platform::stringToBool(argv[1]) : false);
   initConsumer();
   // The result of attach is not passed on, so creation succeeds even when the file cannot be
   // opened, and attach may be called again later.
   attach();
   return true;
}

bool ConsoleLogger::attach()
{
   if (!mFileName || !mFileName[0])
   {
      Con::errorf("ConsoleLogger failed to attach: no filename supplied.");
      return false;
   }
   initConsumer();
   // A second push would put the object in the list twice and make every line be written twice.
   if (mAttached)
      return false;

   // The name comes from script: only the checked write path may open it.
   const U32 mode = mAppend ? FileStream::AccessAppend : FileStream::AccessWrite;
   if (!gResourceManager || !gResourceManager->openFileForWrite(mStream, mFileName, mode))
   {
      Con::errorf("ConsoleLogger failed to attach: cannot write to %s.", mFileName);
      return false;
   }
   smActiveLoggers.push_back(this);
   mAttached = true;
   return true;
}

bool ConsoleLogger::detach()
{
   if (!mAttached)
      return false;
   mStream.close();
   mAttached = false;
   // Only the first matching entry is erased, and the guard in attach keeps it the only one.
   for (U32 i = 0; i < smActiveLoggers.size(); i++)
      if (smActiveLoggers[i] == this)
      {
         smActiveLoggers.erase(i);
         return true;
      }
   return false;
}

void ConsoleLogger::logCallback(S32 level, const char* text)
{
   for (U32 i = 0; i < smActiveLoggers.size(); i++)
   {
      ConsoleLogger* logger = smActiveLoggers[i];
      // A line is written when its level value is at least the logger's. With mLevel =
      // Con::Warning, warning and error lines pass, as the level field's documentation states.
      if (logger->mLevel <= level)
         logger->mStream.writeLine(text);
   }
}

ConsoleMethod(ConsoleLogger, attach, bool, 2, 2, "() Attaches this object to the console and begins logging")
{
   return object->attach();
}

ConsoleMethod(ConsoleLogger, detach, bool, 2, 2, "() Detaches this object from the console and stops logging")
{
   return object->detach();
}
