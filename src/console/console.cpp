/*
 * Holds the console's process-wide state and provides printing, logging, native command
 * registration, script evaluation and variable access on top of it. Every message goes through
 * printv under one lock: first to each consumer, then, split into lines, to the log file and to an
 * in-memory log whose texts live in one of two chunkers. Registration records link themselves into
 * a list as they are constructed, and Con::init later walks that list to add the native commands
 * to their namespaces. Init also locks a mutex that it holds until shutdown, and isMainThread uses
 * that mutex to tell the init thread from the others. Function calls made on any other thread are
 * handed to the main thread, and the caller waits for the result.
 */
#include "console/console.h"

#include <cstring>

#include "console/consoleInternal.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simObject.h"
#include "console/stringStack.h"
#include "core/dataChunker.h"
#include "core/fileStream.h"
#include "core/numberText.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformMemory.h"
#include "platform/platformMutex.h"
#include "platform/platformSemaphore.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "console/consoleDoc.h"

namespace
{
   // Everything the print path needs exists from first use, so messages
   // printed during static construction or before Con::init are kept.
   struct ConsoleState
   {
      // Guards init and shutdown: a second init while active, or a shutdown while inactive,
      // returns at once.
      bool active = false;
      // Locked by the thread that called init and held until shutdown; isMainThread treats a
      // thread whose non-blocking lock on it succeeds as that thread.
      void* mainThreadMutex = nullptr;

      // Called in the order they were added, each with the level and the whole formatted message.
      Vector<Con::ConsumerCallback> consumers;

      // Each entry's text points into logChunkers[logChunker], so the entries stay valid only
      // until that chunker is freed by trimLog or clearLog.
      Vector<Con::ConsoleLogEntry> log;
      // The texts of the log's lines live in one chunker; trimming copies the
      // lines it keeps into the other and frees the first whole.
      DataChunker logChunkers[2]{DataChunker(DataChunker::DefaultBlockSize),
                                 DataChunker(DataChunker::DefaultBlockSize)};
      // Either 0 or 1: the chunker that holds the current texts; trimLog flips it after copying
      // the kept lines into the other one.
      U32 logChunker = 0;
      // Each line counts its terminator, so a 10-character line adds 11.
      U32 logBytes = 0; // text bytes of the lines in the log
      // While set, printv adds no lines and clearLog does nothing, so the pointer handed out by
      // lockLog is neither moved nor trimmed.
      bool logLocked = false;

      // The low two bits select the file mode and are compared with LogOff, LogKeepOpen and
      // LogReopenPerLine; LogDumpBacklog is a further flag that logLine clears once the backlog is
      // written.
      S32 logMode = Con::LogOff;
      // Set when logging turns on; the next line written to the file is preceded by a dated
      // header.
      bool newLogHeader = true;
      // Open all the time only in keep-open mode; in reopen mode logLine opens and closes it for
      // each line.
      FileStream logFile;
      bool writingLog = false; // a message printed while writing the log is not logged again
      // Interned; when non-empty it is placed between the user data directory and the file name.
      InternedString saveGameDirectory = nullptr;
      // setLogFileName copies at most 63 characters into this buffer.
      char logFileName[64] = "console.log";

      // Natives behind bound console variables.
      bool logBufferEnabled = true;
      // Bound to $Con::printLevel; no code here reads it.
      S32 printLevel = 10;
      // Bound to $Con::File as TypeString; setRunningFileVariables compares it by pointer.
      InternedString currentFile = nullptr;
      InternedString currentRoot = nullptr;

      // Tab completion.
      char tabBuffer[Con::MaxLineLength] = {};
      // The word being completed starts at completionBaseStart and is completionBaseLength bytes
      // long; tabBuffer holds the line exactly as tabComplete last left it, and a line that
      // differs from it starts a new completion.
      U32 completionBaseStart = 0;
      U32 completionBaseLength = 0;
      // The object whose members are being completed; it is kept by id, so a deleted object is
      // simply not found on the next tab.
      bool haveCompletionObject = false;
      SimObjectId completionObjectId = 0;
   };

   ConsoleState& state()
   {
      static ConsoleState consoleState;
      return consoleState;
   }

   // The in-memory log keeps the newest lines: past either bound the older
   // half goes (console.log on disk keeps every line).
   const U32 MaxLogLines = 4000;
   const U32 MaxLogBytes = 1024 * 1024;

   // Only the newest lines are kept; the loop counts back from the end. For example, 4001 lines of
   // 10 characters keep the newest 2000 lines and logBytes becomes 22000. A single line longer
   // than half of MaxLogBytes ends the loop at once, so in that case nothing is kept, not even
   // that line.
   void trimLog(ConsoleState& s)
   {
      if (s.log.size() <= MaxLogLines && s.logBytes <= MaxLogBytes)
         return;
      U32 first = s.log.size();
      U32 bytes = 0;
      // Stops at half of MaxLogLines or, inside the loop, when the next older line would push the
      // kept text past half of MaxLogBytes.
      while (first > 0 && s.log.size() - first < MaxLogLines / 2)
      {
         const U32 length = U32(strlen(s.log[first - 1].text)) + 1;
         if (bytes + length > MaxLogBytes / 2)
            break;
         bytes += length;
         first--;
      }
      // The kept texts must be copied out before their chunker is freed, because the entries point
      // into it.
      DataChunker& kept = s.logChunkers[1 - s.logChunker];
      for (U32 i = first; i < s.log.size(); i++)
      {
         Con::ConsoleLogEntry entry = s.log[i];
         const size_t length = strlen(entry.text);
         char* text = static_cast<char*>(kept.alloc(S32(length + 1)));
         memcpy(text, entry.text, length + 1);
         entry.text = text;
         // i - first is never above i, so moving the entries forward never overwrites an entry
         // still to be read.
         s.log[i - first] = entry;
      }
      s.log.setSize(s.log.size() - first);
      // After the copy, no entry points into this chunker any more.
      s.logChunkers[s.logChunker].freeBlocks();
      s.logChunker = 1 - s.logChunker;
      s.logBytes = bytes;
   }

   // One lock for the print path and the consumer list: messages also come
   // from other threads (the video decoder).
   void* printMutex()
   {
      // Created on the first call; if creation fails it stays null and PrintLock locks nothing.
      static void* mutex = Mutex::create();
      return mutex;
   }

   // Holds the print mutex for its scope; copying is deleted so each lock is released exactly
   // once.
   class PrintLock
   {
   public:
      PrintLock() : mMutex(printMutex())
      {
         if (mMutex)
            Mutex::lock(mMutex, true);
      }
      ~PrintLock()
      {
         if (mMutex)
            Mutex::unlock(mMutex);
      }
      PrintLock(const PrintLock&) = delete;
      PrintLock& operator=(const PrintLock&) = delete;

   private:
      void* mMutex;
   };

   const char* logFilePath(char* buffer, U32 size)
   {
      ConsoleState& s = state();
      const char* userDirectory = Platform::getUserDataDirectory();
      if (s.saveGameDirectory && s.saveGameDirectory[0])
         dSprintf(buffer, size, "%s/%s/%s", userDirectory, s.saveGameDirectory, s.logFileName);
      else
         dSprintf(buffer, size, "%s/%s", userDirectory, s.logFileName);
      return buffer;
   }

   // Writes the text without its terminator, then a CRLF line ending.
   void writeLogText(FileStream& file, const char* text)
   {
      file.write(U32(strlen(text)), text);
      file.write(2, "\r\n");
   }

   // One line of the console log file.
   void logLine(const char* line)
   {
      ConsoleState& s = state();
      if (s.logMode == Con::LogOff)
         return;

      char path[1024];
      // Reopen mode opens and closes the file for each line; keep-open mode uses the stream that
      // setLogMode opened.
      const bool reopen = (s.logMode & 3) == Con::LogReopenPerLine;
      if (reopen)
         s.logFile.open(logFilePath(path, sizeof(path)), FileStream::AccessReadWrite);

      // If the file did not open, the line is not written and newLogHeader stays set, so the
      // header comes with the first line that is written.
      const Stream::Status status = s.logFile.getStatus();
      if (status == Stream::StatusOk || status == Stream::StatusEndOfStream)
      {
         // Each line is appended at the end of whatever the file already holds.
         s.logFile.setPosition(s.logFile.getStreamSize());
         if (s.newLogHeader)
         {
            LocalTime time;
            Platform::getLocalTime(time);
            char header[128];
            // The fields are printed as month + 1 and year + 1900; for example, month 0 and year
            // 124 print as 1/…/2024.
            dSprintf(header, sizeof(header), "//-------------------------- %d/%d/%d -- %02d:%02d:%02d -----\r\n",
                     time.month + 1, time.monthday, time.year + 1900, time.hour, time.min, time.sec);
            s.logFile.write(U32(strlen(header)), header);
            s.newLogHeader = false;

            // The backlog is written once, after the header. When this is reached from printv, the
            // line being printed is not in the memory log yet, so it is not written twice.
            if (s.logMode & Con::LogDumpBacklog)
            {
               s.logMode &= ~Con::LogDumpBacklog;
               Con::ConsoleLogEntry* entries;
               U32 count;
               Con::lockLog(entries, count);
               for (U32 i = 0; i < count; i++)
                  writeLogText(s.logFile, entries[i].text);
               Con::unlockLog();
            }
         }
         writeLogText(s.logFile, line);
      }
      if (reopen)
         s.logFile.close();
   }

   // Prepends the sigil when the name lacks it and interns the result.
   InternedString prefixedName(const char* name, char sigil)
   {
      if (!name)
         name = "";
      if (name[0] == sigil)
         return gStringTable->insert(name);
      const size_t length = strlen(name);
      char small[256];
      char* buffer = length + 2 <= sizeof(small) ? small : static_cast<char*>(Platform::memoryAlloc(length + 2));
      AssertISV(buffer, "Con - out of memory");
      buffer[0] = sigil;
      memcpy(buffer + 1, name, length + 1);
      InternedString result = gStringTable->insert(buffer);
      if (buffer != small)
         Platform::memoryFree(buffer);
      return result;
   }

   // Posts the call to the main thread through Sim::postThreadExec and blocks until the main
   // thread signals the semaphore. Returns "" when the semaphore cannot be created or the post
   // fails.
   const char* executeOnOtherThread(S32 argc, const char** argv)
   {
      // The result must outlive the main thread's next call; it is freed by
      // the next call on this thread or when the thread ends.
      struct ThreadResult
      {
         char* text = nullptr;
         ~ThreadResult() { Platform::memoryFree(text); }
      };
      thread_local ThreadResult result;
      // The slot lives on this thread's stack; the blocking acquire keeps this frame alive until
      // the main thread has filled in the result and signalled.
      Sim::ThreadExecResult slot;
      slot.semaphore = Semaphore::create(0);
      slot.result = nullptr;
      if (!slot.semaphore)
         return "";
      if (!Sim::postThreadExec(argc, argv, &slot))
      {
         Semaphore::destroy(slot.semaphore);
         Con::errorf("Con::executeFunction - cannot post %s to the main thread.", argv[0]);
         return "";
      }
      Semaphore::acquire(slot.semaphore, true);
      Semaphore::destroy(slot.semaphore);
      // The previous result is freed here, so a caller must be done with the string from its last
      // call before making the next one on the same thread.
      Platform::memoryFree(result.text);
      result.text = slot.result;
      return result.text ? result.text : "";
   }
}

// ---------------------------------------------------------------------------
// Registration records

namespace
{
   // Each record pushes itself onto the head, so the list, and the walk in setup, run newest
   // first.
   ConsoleRegistration* gRegistrationList = nullptr;
   // Usage of the last group opened; its closing marker takes it.
   const char* gLastGroupUsage = nullptr;
}

// The list keeps only pointers, so a record must stay alive for as long as the list is walked.
void ConsoleRegistration::link()
{
   next = gRegistrationList;
   gRegistrationList = this;
}

// Each callback constructor sets one callback kind; setup uses the first non-null callback it
// finds, testing string, int, float, void and bool in that order, then group.
ConsoleRegistration::ConsoleRegistration(const char* usage_, const char* functionName_, const char* className_,
                                         Con::StringCallback cb, S32 minArgs_, S32 maxArgs_)
   : stringCallback(cb), minArgs(minArgs_), maxArgs(maxArgs_), usage(usage_), functionName(functionName_),
     className(className_)
{
   link();
}

ConsoleRegistration::ConsoleRegistration(const char* usage_, const char* functionName_, const char* className_,
                                         Con::IntCallback cb, S32 minArgs_, S32 maxArgs_)
   : intCallback(cb), minArgs(minArgs_), maxArgs(maxArgs_), usage(usage_), functionName(functionName_),
     className(className_)
{
   link();
}

ConsoleRegistration::ConsoleRegistration(const char* usage_, const char* functionName_, const char* className_,
                                         Con::FloatCallback cb, S32 minArgs_, S32 maxArgs_)
   : floatCallback(cb), minArgs(minArgs_), maxArgs(maxArgs_), usage(usage_), functionName(functionName_),
     className(className_)
{
   link();
}

ConsoleRegistration::ConsoleRegistration(const char* usage_, const char* functionName_, const char* className_,
                                         Con::VoidCallback cb, S32 minArgs_, S32 maxArgs_)
   : voidCallback(cb), minArgs(minArgs_), maxArgs(maxArgs_), usage(usage_), functionName(functionName_),
     className(className_)
{
   link();
}

ConsoleRegistration::ConsoleRegistration(const char* usage_, const char* functionName_, const char* className_,
                                         Con::BoolCallback cb, S32 minArgs_, S32 maxArgs_)
   : boolCallback(cb), minArgs(minArgs_), maxArgs(maxArgs_), usage(usage_), functionName(functionName_),
     className(className_)
{
   link();
}

// Group markers take minArgs -1 and maxArgs -2. A marker with null usage takes the usage of the
// most recent marker that had one, so a closing marker shares its opening marker's text.
ConsoleRegistration::ConsoleRegistration(const char* className_, const char* groupName, const char* usage_)
   : group(true), minArgs(-1), maxArgs(-2), functionName(groupName), className(className_)
{
   if (usage_)
      gLastGroupUsage = usage_;
   usage = usage_ ? usage_ : gLastGroupUsage;
   link();
}

ConsoleRegistration* ConsoleRegistration::getList()
{
   return gRegistrationList;
}

// Called by Con::init after Namespace::init, so the namespaces the commands go into exist. A
// record with no callback that is not a group is skipped.
void ConsoleRegistration::setup()
{
   for (ConsoleRegistration* walk = gRegistrationList; walk; walk = walk->next)
   {
      if (walk->stringCallback)
         Con::addStringCommand(walk->className, walk->functionName, walk->stringCallback, walk->usage,
                               walk->minArgs, walk->maxArgs);
      else if (walk->intCallback)
         Con::addIntCommand(walk->className, walk->functionName, walk->intCallback, walk->usage,
                            walk->minArgs, walk->maxArgs);
      else if (walk->floatCallback)
         Con::addFloatCommand(walk->className, walk->functionName, walk->floatCallback, walk->usage,
                              walk->minArgs, walk->maxArgs);
      else if (walk->voidCallback)
         Con::addVoidCommand(walk->className, walk->functionName, walk->voidCallback, walk->usage,
                             walk->minArgs, walk->maxArgs);
      else if (walk->boolCallback)
         Con::addBoolCommand(walk->className, walk->functionName, walk->boolCallback, walk->usage,
                             walk->minArgs, walk->maxArgs);
      else if (walk->group)
         Con::markCommandGroup(walk->className, walk->functionName, walk->usage);
   }
}

namespace Con
{
   // ------------------------------------------------------------------------
   // Start and stop

   void init()
   {
      ConsoleState& s = state();
      if (s.active)
         return;
      // setup and the variable bindings below intern names, so the string table must already
      // exist.
      AssertFatal(gStringTable, "Con::init - the string table must exist first");

      s.active = true;
      s.newLogHeader = true;
      // Reset on every init, so a value set by script does not carry over to a later init.
      warnUndefinedVariables = false;

      s.mainThreadMutex = Mutex::create();
      AssertISV(s.mainThreadMutex, "Con::init - cannot create the main-thread mutex");
      // Blocking lock, held until shutdown; it is what marks the calling thread as the main
      // thread.
      Mutex::lock(s.mainThreadMutex, true);

      Namespace::init();
      ConsoleRegistration::setup();

      setVariable("Con::prompt", "% ");
      // Binds the global to the native field, so script reads and writes go straight to
      // ConsoleState.
      addVariable("Con::logBufferEnabled", TypeBool, &s.logBufferEnabled);
      addVariable("Con::printLevel", TypeS32, &s.printLevel);
      addVariable("Con::warnUndefinedVariables", TypeBool, &warnUndefinedVariables);
      addVariable("Con::File", TypeString, &s.currentFile);
      addVariable("Con::Root", TypeString, &s.currentRoot);

      ConsoleBaseType::initialize();
      AbstractClassRep::initialize();
   }

   // Must run on the thread that called init, because it unlocks the mutex that thread holds. The
   // in-memory log and the consumers are kept.
   void shutdown()
   {
      ConsoleState& s = state();
      if (!s.active)
         return;
      s.active = false;
      s.logFile.close();
      // A later init writes to a fresh file in its own mode.
      s.logMode = LogOff;
      s.haveCompletionObject = false;
      s.tabBuffer[0] = 0;
      Namespace::shutdown();
      AbstractClassRep::shutdown();
      Mutex::unlock(s.mainThreadMutex);
      Mutex::destroy(s.mainThreadMutex);
      s.mainThreadMutex = nullptr;
   }

   bool isActive()
   {
      return state().active;
   }

   bool isMainThread()
   {
      void* mutex = state().mainThreadMutex;
      // Before init there is only the starting thread.
      if (!mutex)
         return true;
      // Non-blocking: another thread fails at once while the init thread holds the mutex; on
      // success the lock is released again straight away.
      if (!Mutex::lock(mutex, false))
         return false;
      Mutex::unlock(mutex);
      return true;
   }

   // ------------------------------------------------------------------------
   // Printing

   void printv(const char* format, va_list args, S32 level, S32 category)
   {
      // Held for the whole message, so consumers, the log file and the memory log see messages
      // from different threads in the same order.
      PrintLock lock;
      ConsoleState& s = state();

      char buffer[MessageBufferSize];
      U32 offset = 0;
      // Trace output is indented three spaces per call frame (four frames give 12 spaces), capped
      // so the terminator still fits.
      if (gEvalState.traceOn && !gEvalState.stack.empty())
      {
         offset = gEvalState.stack.size() * 3;
         if (offset > MessageBufferSize - 1)
            offset = MessageBufferSize - 1;
         memset(buffer, ' ', offset);
      }
      // Longer messages are cut at the buffer's end.
      Platform::stringPrintfV(buffer + offset, sizeof(buffer) - offset, format ? format : "", args);

      // By index: a consumer may add or remove consumers.
      for (U32 i = 0; i < s.consumers.size(); i++)
         s.consumers[i](level, buffer);

      // With both buffering and file logging off, only the consumers see the message.
      if (!s.logBufferEnabled && s.logMode == LogOff)
         return;
      // writingLog is set after the consumers run, so a message printed while logging still
      // reaches the consumers but is not logged again.
      if (s.writingLog)
         return;
      s.writingLog = true;

      // Tabs become '^' only in the file and memory copies.
      for (char* c = buffer; *c; c++)
         if (*c == '\t')
            *c = '^';

      // Each newline ends one entry: "a\nb" gives "a" and "b", and "x\n" gives "x" followed by an
      // empty line.
      char* piece = buffer;
      for (;;)
      {
         char* newline = strchr(piece, '\n');
         if (newline)
            *newline = 0;

         logLine(piece);
         // While the log is locked, lines still go to the file but are not stored in memory.
         if (s.logBufferEnabled && !s.logLocked)
         {
            const size_t length = strlen(piece);
            char* text = static_cast<char*>(s.logChunkers[s.logChunker].alloc(S32(length + 1)));
            memcpy(text, piece, length + 1);
            ConsoleLogEntry entry;
            entry.level = level;
            entry.category = category;
            entry.text = text;
            s.log.push_back(entry);
            s.logBytes += U32(length + 1);
            trimLog(s);
         }

         if (!newline)
            break;
         piece = newline + 1;
      }
      s.writingLog = false;
   }

   void printf(const char* format, ...)
   {
      va_list args;
      va_start(args, format);
      printv(format, args, Normal, General);
      va_end(args);
   }

   void warnf(const char* format, ...)
   {
      va_list args;
      va_start(args, format);
      printv(format, args, Warning, General);
      va_end(args);
   }

   void errorf(const char* format, ...)
   {
      va_list args;
      va_start(args, format);
      printv(format, args, Error, General);
      va_end(args);
   }

   // The level is fixed to Warning; the caller picks the category.
   void typedWarnf(S32 category, const char* format, ...)
   {
      va_list args;
      va_start(args, format);
      printv(format, args, Warning, category);
      va_end(args);
   }

   void typedErrorf(S32 category, const char* format, ...)
   {
      va_list args;
      va_start(args, format);
      printv(format, args, Error, category);
      va_end(args);
   }

   // Duplicates are allowed; removeConsumer removes only the first match, so a consumer added
   // twice has to be removed twice.
   void addConsumer(ConsumerCallback consumer)
   {
      PrintLock lock;
      state().consumers.push_back(consumer);
   }

   void removeConsumer(ConsumerCallback consumer)
   {
      PrintLock lock;
      Vector<ConsumerCallback>& consumers = state().consumers;
      for (U32 i = 0; i < consumers.size(); i++)
      {
         if (consumers[i] == consumer)
         {
            consumers.erase(i);
            return;
         }
      }
   }

   void setLogMode(S32 mode)
   {
      PrintLock lock;
      ConsoleState& s = state();
      // Only the file-mode bits are compared, so a call that changes only the LogDumpBacklog flag
      // returns here without storing it.
      if ((mode & 3) == (s.logMode & 3))
         return;
      // The header is requested only when logging goes from off to on, not when one file mode
      // changes to another.
      if (mode != LogOff && s.logMode == LogOff)
         s.newLogHeader = true;

      char path[1024];
      // Creates the folders of the log path so the file can be opened.
      if ((mode & 3) != LogOff)
         Platform::createPath(logFilePath(path, sizeof(path)));
      // Leaving keep-open closes the stream; entering keep-open opens it. Reopen mode opens the
      // file per line in logLine.
      if ((s.logMode & 3) == LogKeepOpen)
         s.logFile.close();
      else if ((mode & 3) == LogKeepOpen)
         s.logFile.open(logFilePath(path, sizeof(path)), FileStream::AccessWrite);
      // Stores the whole mode, flags included.
      s.logMode = mode;
   }

   // Null or empty names are ignored; a new name is used the next time the file is opened.
   void setLogFileName(const char* name)
   {
      PrintLock lock;
      if (name && *name)
         dSprintf(state().logFileName, sizeof(state().logFileName), "%s", name);
   }

   S32 getLogMode()
   {
      return state().logMode;
   }

   // Before the string table exists the directory is null, so the log goes straight into the user
   // data directory.
   void setSaveGameDirectory(const char* name)
   {
      state().saveGameDirectory = gStringTable ? gStringTable->insert(name ? name : "", true) : nullptr;
   }

   const char* getSaveGameDirectory()
   {
      const char* directory = state().saveGameDirectory;
      return directory ? directory : "";
   }

   // The returned pointer stays valid until unlockLog. The lock is a flag, not a count, so one
   // unlockLog ends any number of lockLog calls.
   void lockLog(ConsoleLogEntry*& entries, U32& count)
   {
      PrintLock lock;
      ConsoleState& s = state();
      s.logLocked = true;
      entries = s.log.address();
      count = s.log.size();
   }

   void unlockLog()
   {
      PrintLock lock;
      state().logLocked = false;
   }

   // Does nothing while the log is locked; otherwise it frees every stored text at once.
   void clearLog()
   {
      PrintLock lock;
      ConsoleState& s = state();
      if (s.logLocked)
         return;
      s.log.clear();
      s.logChunkers[s.logChunker].freeBlocks();
      s.logBytes = 0;
   }

   // Removes bytes 1–7, 11, 12 and 14–17 in place and keeps tab, newline, carriage return and
   // backspace; for example, "\x01hi\x0Bx" becomes "hix".
   void stripColorCodes(char* text)
   {
      if (!text)
         return;
      // Bytes of 0x80 and above are text (UTF-8), not colour codes.
      char* out = text;
      for (const char* in = text; *in; in++)
      {
         const U8 c = U8(*in);
         const bool colour = (c >= 1 && c <= 7) || c == 11 || c == 12 || (c >= 14 && c <= 17);
         if (!colour)
            *out++ = *in;
      }
      *out = 0;
   }

   // With running script "game/scripts/a.cs", "~/b.cs" becomes "game/b.cs" and "./b.cs" becomes
   // "game/scripts/b.cs". Other paths, and any path when no script is running, are copied
   // unchanged. On failure the buffer holds an empty string.
   bool expandFilename(const char* path, char* buffer, U32 bufferSize)
   {
      if (!buffer || bufferSize == 0)
         return false;
      buffer[0] = 0;
      if (!path)
         return false;

      const char* running = getScriptInterface().currentFileName();
      const bool home = path[0] == '~' && path[1] == '/';
      const bool here = path[0] == '.' && path[1] == '/';
      size_t prefixLength = 0;
      const char* rest = path;
      if (running && (home || here))
      {
         const char* slash = home ? strchr(running, '/') : strrchr(running, '/');
         if (!slash)
         {
            errorf("Illegal CodeBlock path detected (no mod directory): %s", running);
            return false;
         }
         prefixLength = size_t(slash - running);
         rest = path + 1; // keeps the path's "/"
      }

      const size_t restLength = strlen(rest);
      if (prefixLength + restLength + 1 > bufferSize)
      {
         errorf("Buffer overflow attempting to expand filename: %s", path);
         return false;
      }
      if (prefixLength)
         memcpy(buffer, running, prefixLength);
      memcpy(buffer + prefixLength, rest, restLength + 1);
      return true;
   }

   // Returns the new cursor; on any failure it returns the cursor and leaves the line alone. For
   // example, "echo(get" with cursor 8 gives base start 5 and base length 3; the candidate
   // "getWord" yields "echo(getWord" and cursor 12. A further tab on that unchanged line matches
   // tabBuffer, so it asks for the next candidate with the same base of 3 characters.
   U32 tabComplete(char* line, U32 cursor, U32 maxLength, bool forward)
   {
      ConsoleState& s = state();
      if (!line || !line[0])
         return cursor;
      if (maxLength > MaxLineLength)
         maxLength = MaxLineLength;
      // At least one character and the terminator must fit.
      if (maxLength < 2)
         return cursor;
      const U32 lineLength = U32(strlen(line));
      if (cursor > lineLength)
         cursor = lineLength;

      if (strcmp(line, s.tabBuffer) != 0)
      {
         Platform::stringCopyN(s.tabBuffer, line, sizeof(s.tabBuffer) - 1);
         s.tabBuffer[sizeof(s.tabBuffer) - 1] = 0;

         U32 start = cursor;
         // The word starts after the nearest space, '(' or '.' before the cursor.
         while (start > 0 && line[start - 1] != ' ' && line[start - 1] != '(' && line[start - 1] != '.')
            start--;
         s.completionBaseStart = start;
         s.completionBaseLength = cursor - start;

         // A '.' before the word means the word is a member of the object named before the '.'; an
         // unknown object name leaves the line unchanged.
         if (start > 0 && line[start - 1] == '.')
         {
            U32 objectStart = start - 1;
            while (objectStart > 0 && line[objectStart - 1] != ' ' && line[objectStart - 1] != '(')
               objectStart--;
            const U32 objectLength = start - 1 - objectStart;
            // Empty when the '.' begins the line or follows a space or '('.
            if (objectLength == 0)
               return cursor;
            char objectName[MaxLineLength];
            memcpy(objectName, line + objectStart, objectLength);
            objectName[objectLength] = 0;
            SimObject* object = Sim::findObject(objectName);
            if (!object)
               return cursor;
            s.haveCompletionObject = true;
            s.completionObjectId = Sim::getObjectId(object);
         }
         else
            s.haveCompletionObject = false;
      }

      const U32 start = s.completionBaseStart;
      // True when the cursor has moved to the left of the word since the last completion.
      if (start > cursor)
         return cursor;
      // Everything after the cursor is dropped.
      line[cursor] = 0;
      const char* word = line + start;

      const char* candidate = nullptr;
      // Looked up again by id; if the object is gone, completion falls back to globals or global
      // commands.
      SimObject* object = s.haveCompletionObject ? Sim::findObject(s.completionObjectId) : nullptr;
      if (object)
         candidate = Sim::tabCompleteObject(object, word, s.completionBaseLength, forward);
      else if (word[0] == '$')
         candidate = gEvalState.globalVars.tabComplete(word, s.completionBaseLength, forward);
      else
         candidate = Namespace::global()->tabComplete(word, s.completionBaseLength, forward);

      U32 newCursor = cursor;
      if (candidate)
      {
         // The line stays below maxLength bytes with its terminator.
         U32 length = U32(strlen(candidate));
         // For example, maxLength 10, start 5 and an 8-character candidate keep 4 characters,
         // giving a 9-character line plus its terminator.
         if (start + length > maxLength - 1)
            length = start < maxLength - 1 ? maxLength - 1 - start : 0;
         memcpy(line + start, candidate, length);
         line[start + length] = 0;
         newCursor = start + length;
      }
      // Stored even when no candidate is found, so the next tab continues from this line.
      Platform::stringCopyN(s.tabBuffer, line, sizeof(s.tabBuffer) - 1);
      s.tabBuffer[sizeof(s.tabBuffer) - 1] = 0;
      return newCursor;
   }

   // ------------------------------------------------------------------------
   // Running script

   const char* evaluate(const char* text, const char* fileName)
   {
      // A null text returns "" without compiling anything.
      if (!text)
         return "";
      InternedString name = fileName ? gStringTable->insert(fileName) : nullptr;
      return getScriptInterface().compileExec(text, name, name ? -1 : 0);
   }

   const char* evaluatef(const char* format, ...)
   {
      // Built to the text's full length: a cut script would run differently.
      va_list args;
      va_start(args, format);
      va_list copy;
      // The first format pass uses up args, so the second pass needs its own copy.
      va_copy(copy, args);
      char small[MessageBufferSize];
      const S32 length = Platform::stringPrintfV(small, sizeof(small), format, args);
      va_end(args);
      const char* result;
      // The returned length is the full formatted length, so a longer text is formatted again into
      // a buffer of exactly length + 1 bytes.
      if (length < S32(sizeof(small)))
         result = evaluate(small);
      else
      {
         char* text = static_cast<char*>(Platform::memoryAlloc(size_t(length) + 1));
         AssertISV(text, "Con::evaluatef - out of memory");
         Platform::stringPrintfV(text, size_t(length) + 1, format, copy);
         result = evaluate(text);
         Platform::memoryFree(text);
      }
      va_end(copy);
      return result;
   }

   // A call from any thread other than the init thread is sent to the main thread, and the caller
   // waits for it.
   const char* executeFunction(S32 argc, const char** argv)
   {
      if (argc < 1 || !argv || !argv[0])
         return "";
      if (!isMainThread())
         return executeOnOtherThread(argc, argv);

      NamespaceEntry* entry = Namespace::global()->lookup(gStringTable->insert(argv[0]));
      if (!entry)
      {
         typedWarnf(Script, "%s: Unknown command.", argv[0]);
         // Empties the string stack's value as well, so a caller that reads it sees "".
         getStringStack().setStringValue("");
         return "";
      }
      return entry->execute(argc, argv, &gEvalState);
   }

   // argv[0] is the method name; argv[1] is overwritten with the object's id, so the caller's
   // array must have that slot and argc must be at least 2.
   const char* execute(SimObject* object, S32 argc, const char** argv)
   {
      if (argc < 2 || !object || !argv || !argv[0])
         return "";
      Namespace* ns = Sim::getObjectNamespace(object);
      if (!ns)
      {
         typedWarnf(Script, "Con::execute - %d has no namespace: %s", S32(Sim::getObjectId(object)), argv[0]);
         return "";
      }
      // Each call writes the id into this one static buffer and points argv[1] at it.
      static char idBuffer[16];
      dSprintf(idBuffer, sizeof(idBuffer), "%d", S32(Sim::getObjectId(object)));
      argv[1] = idBuffer;

      NamespaceEntry* entry = ns->lookup(gStringTable->insert(argv[0]));
      // Unlike executeFunction, a missing method prints no warning.
      if (!entry)
      {
         getStringStack().setStringValue("");
         return "";
      }
      // The script may delete the object: its memory stays valid until the
      // call returns (a caller that goes on holds it itself).
      SimObjectHold hold(object);
      // Saved and restored so that nested calls see their own object.
      SimObject* saved = gEvalState.thisObject;
      gEvalState.thisObject = object;
      const char* result = entry->execute(argc, argv, &gEvalState);
      gEvalState.thisObject = saved;
      return result;
   }

   // argc counts the method name and its arguments but not the object slot. For example,
   // executef(obj, 2, "onAdd", "x") builds {"onAdd", "", "x"} and calls execute with argc 3, which
   // puts the id into the empty slot.
   const char* executef(SimObject* object, S32 argc, ...)
   {
      if (argc < 1 || argc > MaxExecuteArgs)
      {
         errorf("Con::executef - bad argument count %d.", argc);
         return "";
      }
      const char* argv[MaxExecuteArgs + 1];
      va_list args;
      va_start(args, argc);
      argv[0] = va_arg(args, const char*);
      argv[1] = "";
      for (S32 i = 1; i < argc; i++)
         argv[i + 1] = va_arg(args, const char*);
      va_end(args);
      return execute(object, argc + 1, argv);
   }

   const char* executeFunctionf(S32 argc, ...)
   {
      if (argc < 1 || argc > MaxExecuteArgs)
      {
         errorf("Con::executeFunctionf - bad argument count %d.", argc);
         return "";
      }
      const char* argv[MaxExecuteArgs];
      va_list args;
      va_start(args, argc);
      for (S32 i = 0; i < argc; i++)
         argv[i] = va_arg(args, const char*);
      va_end(args);
      return executeFunction(argc, argv);
   }

   // ------------------------------------------------------------------------
   // Argument and result buffers

   char* getReturnBuffer(U32 size)
   {
      return getStringStack().getReturnBuffer(size);
   }

   char* getArgBuffer(U32 size)
   {
      return getStringStack().getArgBuffer(size);
   }

   // The number is formatted into an argument buffer of NumberText::BufferSize bytes.
   char* getFloatArg(F64 value)
   {
      char* buffer = getArgBuffer(NumberText::BufferSize);
      NumberText::formatFloat(buffer, value);
      return buffer;
   }

   char* getIntArg(S32 value)
   {
      char* buffer = getArgBuffer(NumberText::BufferSize);
      NumberText::formatInt(buffer, value);
      return buffer;
   }

   // ------------------------------------------------------------------------
   // Variables

   void setVariable(const char* name, const char* value)
   {
      // "x" and "$x" name the same global.
      gEvalState.globalVars.setVariable(prefixedName(name, '$'), value);
   }

   // Interned strings are compared by pointer; writing through setVariable also updates the bound
   // fields in ConsoleState.
   void setRunningFileVariables(InternedString file, InternedString root)
   {
      // Most calls stay inside one file: a value already held is not set
      // again (TypeString holds the interned pointer it would store).
      ConsoleState& s = state();
      if (s.currentFile != file)
         setVariable("$Con::File", file ? file : "");
      if (s.currentRoot != root)
         setVariable("$Con::Root", root ? root : "");
   }

   // With no call frame the assert fires and, if execution continues, nothing is set.
   void setLocalVariable(const char* name, const char* value)
   {
      AssertFatal(!gEvalState.stack.empty(), "Con::setLocalVariable - no call frame");
      if (gEvalState.stack.empty())
         return;
      gEvalState.stack.last()->setVariable(prefixedName(name, '%'), value);
   }

   void setBoolVariable(const char* name, bool value)
   {
      setVariable(name, value ? "1" : "0");
   }

   void setIntVariable(const char* name, S32 value)
   {
      char buffer[32];
      dSprintf(buffer, sizeof(buffer), "%d", value);
      setVariable(name, buffer);
   }

   void setFloatVariable(const char* name, F32 value)
   {
      char buffer[32];
      // %g keeps six significant digits, so 1234567 is stored as "1.23457e+06".
      dSprintf(buffer, sizeof(buffer), "%g", F64(value));
      setVariable(name, buffer);
   }

   // A name is global if it starts with '$', has no '.', or is already interned and found in the
   // global namespace; lookup does not intern, so unseen names add nothing to the table. Otherwise
   // "ship.target.name" finds "ship" and reads its field "target", for example "1234"; it then
   // rebuilds the path as "1234.name" and reads "name" from object 1234.
   const char* getVariable(const char* name)
   {
      if (!name)
         return "";
      const char* dot = strchr(name, '.');
      bool global = name[0] == '$' || !dot;
      if (!global)
      {
         InternedString existing = gStringTable->lookup(name);
         global = existing && Namespace::global()->lookup(existing);
      }
      if (global)
         return gEvalState.globalVars.getVariable(prefixedName(name, '$'));

      // object.field; longer paths resolve each field's value as the next object.
      const size_t length = strlen(name);
      char small[256];
      char* path = length + 1 <= sizeof(small) ? small : static_cast<char*>(Platform::memoryAlloc(length + 1));
      AssertISV(path, "Con::getVariable - out of memory");
      memcpy(path, name, length + 1);

      const char* result = "";
      char* objectName = path;
      for (;;)
      {
         char* separator = strchr(objectName, '.');
         if (!separator)
            break;
         *separator = 0;
         char* field = separator + 1;
         char* nextSeparator = strchr(field, '.');
         if (nextSeparator)
            *nextSeparator = 0;
         SimObject* object = Sim::findObject(objectName);
         // An unknown object or an empty field, as in "a.", ends the walk with "".
         if (!object || !field[0])
         {
            result = "";
            break;
         }
         result = Sim::getObjectDataField(object, gStringTable->insert(field), nullptr);
         if (!nextSeparator)
            break;
         // The next part names a field of the object this value refers to.
         const size_t valueLength = strlen(result);
         char* rest = nextSeparator + 1;
         const size_t restLength = strlen(rest);
         // The rebuilt path is the field's value, a '.', and the rest of the old path.
         char* next = static_cast<char*>(Platform::memoryAlloc(valueLength + restLength + 2));
         AssertISV(next, "Con::getVariable - out of memory");
         memcpy(next, result, valueLength);
         next[valueLength] = '.';
         memcpy(next + valueLength + 1, rest, restLength + 1);
         if (path != small)
            Platform::memoryFree(path);
         path = next;
         objectName = path;
      }
      if (path != small)
         Platform::memoryFree(path);
      return result ? result : "";
   }

   bool getBoolVariable(const char* name, bool defaultValue)
   {
      const char* value = getVariable(name);
      // An empty value, whether the variable is unset or set to "", gives the default.
      return *value ? Platform::stringToBool(value) : defaultValue;
   }

   S32 getIntVariable(const char* name, S32 defaultValue)
   {
      const char* value = getVariable(name);
      // Any non-empty value is parsed, so "abc" gives 0, not the default.
      return *value ? dAtoi(value) : defaultValue;
   }

   F32 getFloatVariable(const char* name, F32 defaultValue)
   {
      const char* value = getVariable(name);
      return *value ? dAtof(value) : defaultValue;
   }

   bool addVariable(const char* name, S32 type, void* address)
   {
      // Always returns true; from then on the global reads and writes the native storage at
      // address, interpreted as the given console type.
      gEvalState.globalVars.add(prefixedName(name, '$'))->bind(type, address);
      return true;
   }

   // ------------------------------------------------------------------------
   // Console types

   void setData(S32 type, void* address, S32 index, S32 argc, const char** argv, const EnumValueTable* table,
                U32 flags)
   {
      // Element index is scaled by the type's size: index 3 of a 4-byte type writes at byte offset
      // 12.
      ConsoleBaseType* cbt = ConsoleBaseType::getType(type);
      AssertFatal(cbt, "Con::setData - unknown console type");
      if (!cbt || !address)
         return;
      cbt->setData(static_cast<U8*>(address) + size_t(index) * size_t(cbt->getTypeSize()), argc, argv, table,
                   flags);
   }

   const char* getData(S32 type, void* address, S32 index, const EnumValueTable* table, U32 flags)
   {
      ConsoleBaseType* cbt = ConsoleBaseType::getType(type);
      AssertFatal(cbt, "Con::getData - unknown console type");
      if (!cbt || !address)
         return "";
      return cbt->getData(static_cast<U8*>(address) + size_t(index) * size_t(cbt->getTypeSize()), table, flags);
   }

   // ------------------------------------------------------------------------
   // Namespaces and commands

   void addStringCommand(const char* className, const char* name, StringCallback cb, const char* usage,
                         S32 minArgs, S32 maxArgs)
   {
      // A null class name adds the command to the global namespace.
      lookupNamespace(className)->addCommand(gStringTable->insert(name), cb, usage, minArgs, maxArgs);
   }

   void addIntCommand(const char* className, const char* name, IntCallback cb, const char* usage, S32 minArgs,
                      S32 maxArgs)
   {
      lookupNamespace(className)->addCommand(gStringTable->insert(name), cb, usage, minArgs, maxArgs);
   }

   void addFloatCommand(const char* className, const char* name, FloatCallback cb, const char* usage,
                        S32 minArgs, S32 maxArgs)
   {
      lookupNamespace(className)->addCommand(gStringTable->insert(name), cb, usage, minArgs, maxArgs);
   }

   void addVoidCommand(const char* className, const char* name, VoidCallback cb, const char* usage, S32 minArgs,
                       S32 maxArgs)
   {
      lookupNamespace(className)->addCommand(gStringTable->insert(name), cb, usage, minArgs, maxArgs);
   }

   void addBoolCommand(const char* className, const char* name, BoolCallback cb, const char* usage, S32 minArgs,
                       S32 maxArgs)
   {
      lookupNamespace(className)->addCommand(gStringTable->insert(name), cb, usage, minArgs, maxArgs);
   }

   void markCommandGroup(const char* className, const char* groupName, const char* usage)
   {
      lookupNamespace(className)->markGroup(groupName, usage);
   }

   Namespace* lookupNamespace(const char* name)
   {
      if (!name)
         return Namespace::global();
      return Namespace::find(gStringTable->insert(name), nullptr);
   }

   // Returns false when either namespace is not found; otherwise the result of linking the child
   // under the parent.
   bool linkNamespaces(const char* parentName, const char* childName)
   {
      Namespace* parent = lookupNamespace(parentName);
      Namespace* child = lookupNamespace(childName);
      if (!parent || !child)
         return false;
      return child->classLinkTo(parent);
   }

   bool classLinkNamespaces(Namespace* parent, Namespace* child)
   {
      if (!parent || !child)
         return false;
      return child->classLinkTo(parent);
   }
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc("$Con::prompt",
                   "Text the text console shows in front of each input line; \"% \" by default.");
ConsoleVariableDoc(
    "$Con::logBufferEnabled",
    "True (the default) keeps the console's lines in memory for the console window; false with no log "
    "file open drops them after the consumers have seen them.");
ConsoleVariableDoc(
    "$Con::printLevel",
    "Not read by the engine; kept for old scripts (each line's level goes to every consumer).");
ConsoleVariableDoc("$Con::warnUndefinedVariables",
                   "True prints a warning each time a script reads a variable that was never set; false (the "
                   "default) reads it as empty quietly.");
// Written through setRunningFileVariables, which skips the write when the interned pointer already
// matches.
ConsoleVariableDoc(
    "$Con::File",
    "The file name of the script running now, as exec was given it; empty outside a script. Set by "
    "the engine; a script reads it.");
ConsoleVariableDoc(
    "$Con::Root",
    "The top folder (mod) of the script running now; empty outside a script. Set by the engine.");
