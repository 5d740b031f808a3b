// Built-in console functions: output, running and compiling scripts,
// variable export, file search and file-name helpers, version, directory,
// date and time strings.

#include <cmath>
#include <cstring>
#include <set>

#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleFunctions.h"
#include "console/consoleInternal.h"
#include "core/fileObject.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/safeFileStream.h"
#include "dgl/gBitmap.h"
#include "platform/platformInput.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "core/version.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformBrowser.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "platform/platformUtil.h"

namespace
{
   // Sizes of the fixed buffers below; the compiled-file names add 8 bytes to ScriptNameSize for
   // the ".dso" or ".qko" suffix.
   enum
   {
      // Capacity of gScriptFileName and of the buffers that hold an expanded script name, the
      // terminator included.
      ScriptNameSize = 1024,
      // Capacity of copyFile's expanded output name, the terminator included.
      CopyNameSize = 2048,
      // Byte that encrypt leaves as it is; every other byte is complemented.
      EncryptKeepByte = 0xFF,
   };

   // Shared by the file functions; the next call overwrites it.
   char gScriptFileName[ScriptNameSize];

   // Cursor of a findFirstFile/findNextFile search: findNextFile hands it back to findMatch to
   // continue after the last match. findFirstFile, getFileCount and any failed expansion set it to
   // null, so a getFileCount call between the two clears the search.
   ResourceObject* gFindPosition = nullptr;

   // How deeply exec calls are nested: the exec function raises it before execScript and lowers it
   // after, so a script run by exec sees 1 and one it execs in turn sees 2.
   S32 gExecDepth = 0;
   // Scripts run deeper than this depth are journaled. A top-level exec at depth 1 sets it to 2,
   // so nothing is journaled. With journalScript set, it becomes 1, so that exec and each exec
   // nested below it (depth 2, 3, ...) count as journaled, until the next non-journaled exec
   // resets it.
   S32 gJournalDepth = 1;

   // Copies the text, terminator included (length + 1), into a console return buffer, so a script
   // gets a string that does not depend on the caller's storage.
   char* copyToReturnBuffer(const char* text)
   {
      const U32 length = U32(strlen(text));
      char* buffer = Con::getReturnBuffer(length + 1);
      memcpy(buffer, text, length + 1);
      return buffer;
   }

   // All arguments from argv[1] on, joined without separators.
   const char* joinArguments(S32 argc, const char** argv)
   {
      // The first pass sums the lengths so that one return buffer holds everything: echo("a", 12,
      // "b") needs 4 bytes and prints "a12b".
      U32 length = 0;
      for (S32 i = 1; i < argc; i++)
         length += U32(strlen(argv[i]));
      char* buffer = Con::getReturnBuffer(length + 1);
      buffer[0] = 0;
      char* write = buffer;
      for (S32 i = 1; i < argc; i++)
      {
         const size_t part = strlen(argv[i]);
         memcpy(write, argv[i], part);
         write += part;
      }
      *write = 0;
      return buffer;
   }

   // Compares from the last dot, ignoring case: "m.MIS" matches ".mis", but "m.mis.bak" does not,
   // and a name without a dot never matches.
   bool hasExtension(const char* name, const char* extension)
   {
      const char* dot = strrchr(name, '.');
      return dot && !dStricmp(dot, extension);
   }

   // Reads a whole stream into a 0-terminated heap block; null when empty
   // or unreadable.
   char* readWholeStream(Stream* stream, U32* sizeOut)
   {
      // A zero-length stream counts as unreadable, so an empty script file is reported as invalid
      // rather than run.
      const U32 size = stream->getStreamSize();
      if (!size)
         return nullptr;
      // One byte more than the data, for the terminator written once the read succeeds; the caller
      // frees the block with delete[].
      char* text = new char[size + 1];
      if (!stream->read(size, text))
      {
         delete[] text;
         return nullptr;
      }
      text[size] = 0;
      // sizeOut is written only on success and is left untouched when the result is null.
      if (sizeOut)
         *sizeOut = size;
      return text;
   }

   // Opens the file through the resource manager and closes the stream on each path after the
   // open; null when there is no resource manager or the file will not open.
   char* readWholeResource(const char* path, U32* sizeOut)
   {
      if (!gResourceManager)
         return nullptr;
      Stream* stream = gResourceManager->openStream(path);
      if (!stream)
         return nullptr;
      char* text = readWholeStream(stream, sizeOut);
      gResourceManager->closeStream(stream);
      return text;
   }

   // Existence as the resource manager sees it, so it includes files inside volumes it reads;
   // false without a resource manager.
   bool resourceExists(const char* path)
   {
      return gResourceManager && gResourceManager->find(path);
   }

   // Version word of a compiled file; false when it cannot be read.
   bool readCompiledVersion(const char* path, U32* version)
   {
      Stream* stream = gResourceManager ? gResourceManager->openStream(path) : nullptr;
      if (!stream)
         return false;
      // A file stream answers a read cut short by the end as a success.
      const bool ok = stream->read(version) && stream->getStatus() == Stream::StatusOk;
      // The stream is closed whether or not the read worked.
      gResourceManager->closeStream(stream);
      return ok;
   }

   // A compiled file read into a new block; null when it cannot be opened
   // or read.
   CodeBlock* readCompiledFile(const char* compiledName, InternedString scriptName)
   {
      Stream* stream = gResourceManager ? gResourceManager->openStream(compiledName) : nullptr;
      if (!stream)
         return nullptr;
      U32 version = 0;
      CodeBlock* block = nullptr;
      // A version other than Compiler::CompiledFileVersion stops here, before the body is read, so
      // an old file yields null instead of a misread block.
      if (stream->read(&version) && stream->getStatus() == Stream::StatusOk &&
          version == Compiler::CompiledFileVersion)
      {
         // Only a block that reads completely is returned; a partly read one is deleted so that
         // the caller never sees it.
         block = new CodeBlock;
         if (!block->read(scriptName, *stream))
         {
            delete block;
            block = nullptr;
         }
      }
      gResourceManager->closeStream(stream);
      return block;
   }

   void runCompiledBlock(CodeBlock* block, InternedString scriptName, bool noCalls)
   {
      // Every compiled run is announced here, whether it uses an existing file or one just
      // written.
      Con::printf("Loading compiled script %s.", scriptName);
      block->exec(0, scriptName, nullptr, 0, nullptr, noCalls, nullptr, 0);
   }

   // Runs a compiled file; false when it cannot be opened or read.
   bool runCompiledFile(const char* compiledName, InternedString scriptName, bool noCalls)
   {
      // Null covers a file that will not open, a wrong version and a damaged body alike; the
      // caller cannot tell them apart.
      CodeBlock* block = readCompiledFile(compiledName, scriptName);
      if (!block)
         return false;
      runCompiledBlock(block, scriptName, noCalls);
      return true;
   }

   // Scripts whose compiled file could not be written or read.
   std::set<InternedString> gMemoryRunScripts;

   // Asks only whether the name may be written; whether the write succeeds is learned from
   // compile's result.
   bool scriptFileIsWritable(const char* path)
   {
      return ResourceManager::isValidWriteFileName(path);
   }

   // Resolves the name and then tries, in order: replaying a journaled script, a current compiled
   // file, compiling the source to a new compiled file, and compiling it in memory. True once some
   // form of the script has run.
   bool execScript(S32 argc, const char** argv)
   {
      bool journaled = gJournalDepth < gExecDepth;
      if (!journaled)
         gJournalDepth = gExecDepth + 1;
      // A non-zero journalScript starts journaling at this depth unless an outer exec already did.
      if (argc >= 4 && dAtoi(argv[3]) && !journaled)
      {
         journaled = true;
         gJournalDepth = gExecDepth;
      }
      // nocalls is read as a number: "1" sets it, while "0" or a non-numeric word leaves it off.
      const bool noCalls = argc >= 3 && dAtoi(argv[2]) != 0;

      // The expanded name must contain a dot somewhere, so "scripts/main" is refused before
      // anything is looked up.
      if (!Con::expandFilename(argv[1], gScriptFileName, sizeof(gScriptFileName)) ||
          !strchr(gScriptFileName, '.'))
      {
         Con::typedErrorf(Con::Script, "exec: invalid script file name %s.", argv[1]);
         return false;
      }
      // Interned, so the same pointer can key gMemoryRunScripts and name the script in each code
      // block.
      InternedString scriptName = gStringTable->insert(gScriptFileName);

      // Mission files (.mis), journaled scripts, and every script while $Pref::ignoreDSOs is set
      // are always compiled from the source text.
      const bool useCompiled = !hasExtension(scriptName, ".mis") && !journaled &&
                               !Con::getBoolVariable("$Pref::ignoreDSOs");

      const bool journalReading = gGame && gGame->isJournalReading();
      const bool journalWriting = gGame && gGame->isJournalWriting();

      // Replays a record written further down: the name, a present flag, then when present the
      // size and that many bytes.
      if (journaled && journalReading)
      {
         FileStream& journal = gGame->getJournalStream();
         char journalName[256];
         journal.readString(journalName);
         bool present = false;
         U32 size = 0;
         // The size must fit in what is left of the journal, so a damaged record fails instead of
         // asking for a huge block.
         if (!journal.read(&present) || !present || !journal.read(&size) ||
             size > journal.getStreamSize() - journal.getPosition())
         {
            Con::typedErrorf(Con::Script, "Journal script read (failed) for %s", scriptName);
            return false;
         }
         char* text = new char[size + 1];
         const bool ok = journal.read(size, text);
         // The terminator is written even when the read fails, before the text is freed.
         text[size] = 0;
         if (!ok)
         {
            delete[] text;
            Con::typedErrorf(Con::Script, "Journal script read (failed) for %s", scriptName);
            return false;
         }
         Con::printf("Executing (journal-read) %s.", scriptName);
         CodeBlock* block = new CodeBlock;
         // Replayed text is compiled and run in memory; no compiled file is read or written.
         block->compileExec(scriptName, text, noCalls, 0);
         delete[] text;
         return true;
      }

      const bool scriptExists = resourceExists(scriptName);
      char compiledName[ScriptNameSize + 8];
      bool compiledUsable = false;
      // For "main.cs" the candidates are "main.cs.dso" and then "main.cs.qko"; the second is taken
      // only when the first does not exist.
      if (useCompiled)
      {
         Platform::stringPrintf(compiledName, sizeof(compiledName), "%s.dso", scriptName);
         if (!resourceExists(compiledName))
         {
            char alternative[ScriptNameSize + 8];
            Platform::stringPrintf(alternative, sizeof(alternative), "%s.qko", scriptName);
            if (resourceExists(alternative))
               Platform::stringPrintf(compiledName, sizeof(compiledName), "%s", alternative);
         }
         // Checked again, because compiledName still names the .dso when neither file exists.
         if (resourceExists(compiledName))
         {
            compiledUsable = true;
            Platform::FileTime scriptTime = 0;
            Platform::FileTime compiledTime = 0;
            // A compiled file older than its script is stale. When the script is missing or either
            // time cannot be read, the compiled file is kept.
            if (scriptExists && gResourceManager->getFileTimes(scriptName, nullptr, &scriptTime) &&
                gResourceManager->getFileTimes(compiledName, nullptr, &compiledTime) &&
                Platform::compareFileTimes(compiledTime, scriptTime) < 0)
               compiledUsable = false;
            U32 version = 0;
            // A version that cannot be read does not rule the file out here; readCompiledFile
            // checks it again below.
            if (compiledUsable && readCompiledVersion(compiledName, &version) &&
                version != Compiler::CompiledFileVersion)
            {
               Con::warnf("exec: Found an old DSO (%s, ver %d < %d), ignoring.", compiledName, S32(version),
                          S32(Compiler::CompiledFileVersion));
               compiledUsable = false;
            }
         }
      }

      // A compiled file that is current by time and version runs without the source being read.
      if (compiledUsable)
      {
         if (CodeBlock* block = readCompiledFile(compiledName, scriptName))
         {
            runCompiledBlock(block, scriptName, noCalls);
            return true;
         }
         // The compiled file is only a cache of the script: a damaged one is
         // set aside and the script compiled as if it were not there.
         compiledUsable = false;
         if (scriptExists)
            Con::warnf("exec: could not read the compiled file %s; compiling %s again.", compiledName,
                       scriptName);
         else
            Con::warnf("exec: could not read the compiled file %s.", compiledName);
      }

      // The journal record starts with the name, even for a script that turns out to be missing.
      if (journalWriting && journaled)
         gGame->getJournalStream().writeString(scriptName);

      char* text = nullptr;
      // Reached when compiled files are not used, or the compiled one was stale, old or
      // unreadable.
      if (scriptExists && !compiledUsable)
      {
         Stream* stream = gResourceManager->openStream(scriptName);
         if (journalWriting && journaled)
            gGame->getJournalStream().write(stream != nullptr);
         if (!stream)
         {
            Con::typedErrorf(Con::Script, "exec: invalid script file %s.", scriptName);
            return false;
         }
         U32 size = 0;
         text = readWholeStream(stream, &size);
         gResourceManager->closeStream(stream);
         // The size is always written, but the bytes only when there are some; an empty file gives
         // a size of 0 and no data.
         if (journalWriting && journaled)
         {
            gGame->getJournalStream().write(size);
            if (size)
               gGame->getJournalStream().write(size, text);
         }
         // Both a failed read and an empty file end here, after the journal already holds their
         // record.
         if (!text)
         {
            Con::typedErrorf(Con::Script, "exec: invalid script file %s.", scriptName);
            return false;
         }
         if (useCompiled)
         {
            // The compiled file is a cache: when it cannot be written the
            // script still runs, compiled in memory.
            Con::printf("Compiling %s...", scriptName);
            bool written = false;
            // A compile that writes the file is the only route to a new compiled file; a name that
            // may not be written goes straight to the in-memory run.
            if (scriptFileIsWritable(compiledName))
            {
               CodeBlock* compiler = new CodeBlock;
               written = compiler->compile(compiledName, scriptName, text);
               delete compiler;
               // A syntax error ends exec with false and nothing run. Any other compile failure
               // falls through to running from memory.
               if (!written && Compiler::getSyntaxError())
               {
                  delete[] text;
                  return false;
               }
               // Registered, so that resourceExists finds the new file on the next exec.
               if (written && gResourceManager)
                  gResourceManager->addResource(compiledName);
            }
            // Runs from the file just written, so that this first run matches the later runs from
            // the compiled file.
            if (written && runCompiledFile(compiledName, scriptName, noCalls))
            {
               delete[] text;
               return true;
            }
            // Said once per script: a folder that cannot be written stays so.
            if (gMemoryRunScripts.insert(scriptName).second)
               Con::warnf("exec: could not write or read the compiled file %s; running %s from memory.",
                          compiledName, scriptName);
         }
      }
      else if (journalWriting && journaled)
         gGame->getJournalStream().write(false);

      // Text is left here when compiled files are not used or could not be written or read; a
      // missing script leaves it null.
      if (text)
      {
         Con::printf("Executing %s.", scriptName);
         CodeBlock* block = new CodeBlock;
         block->compileExec(scriptName, text, noCalls, 0);
         delete[] text;
         return true;
      }
      // Reached when neither a usable compiled file nor the script exists.
      Con::typedWarnf(Con::Script, "Missing file: %s!", scriptName);
      return false;
   }

   // Uses a 12-hour clock: hour 0 gives "12:05 AM", hour 12 gives "12:05 PM" and hour 13 gives
   // "1:05 PM".
   void formatLocalTime(const LocalTime& time, char* buffer, U32 size)
   {
      if (time.hour >= 12)
         Platform::stringPrintf(buffer, size, "%d:%02d PM", time.hour == 12 ? 12 : time.hour - 12, time.min);
      else
         Platform::stringPrintf(buffer, size, "%d:%02d AM", time.hour == 0 ? 12 : time.hour, time.min);
   }

   // Distance from the point to the closest point of the segment. The projection parameter t is
   // clamped to [0, 1]; t below 0 keeps the start point, and a zero-length segment measures to its
   // single point.
   F32 distanceToSegment(F32 px, F32 py, F32 x1, F32 y1, F32 x2, F32 y2)
   {
      const F32 dx = x2 - x1;
      const F32 dy = y2 - y1;
      F32 tx = x1;
      F32 ty = y1;
      if (dx != 0 || dy != 0)
      {
         // For the segment (0,0)-(10,0) and the point (5,3): t = 50 / 100 = 0.5, the nearest point
         // is (5,0) and the distance is 3. The point (15,4) gives t = 1.5, so the end (10,0) is
         // used and the distance is sqrt(41), about 6.40.
         const F32 t = ((py - y1) * dy + (px - x1) * dx) / (dx * dx + dy * dy);
         if (t > 1)
         {
            tx = x2;
            ty = y2;
         }
         else if (t >= 0)
         {
            tx = x1 + t * dx;
            ty = y1 + t * dy;
         }
      }
      return sqrtf((px - tx) * (px - tx) + (py - ty) * (py - ty));
   }
}

namespace
{
   // Clock read by getLocalDate and getLocalTime; it can be replaced through
   // Con::setLocalTimeSource.
   Con::LocalTimeSource gLocalTimeSource = Platform::getLocalTime;
}

namespace Con
{
   void setLocalTimeSource(LocalTimeSource source)
   {
      // Passing null restores the platform clock, so the source is never null.
      gLocalTimeSource = source ? source : Platform::getLocalTime;
   }
}

// ---------------------------------------------------------------------------
ConsoleFunctionGroupBegin(Clipboard, "Miscellaneous functions to control the clipboard and clear the console.");

ConsoleFunction(cls, void, 1, 1, "Clear the screen.")
{
   Con::clearLog();
}

// Copied into a return buffer, so the script's string stays as it is when the clipboard changes
// later.
ConsoleFunction(getClipboard, const char*, 1, 1, "Get text from the clipboard.")
{
   return copyToReturnBuffer(Platform::getClipboard());
}

ConsoleFunction(setClipboard, bool, 2, 2, "(string text)Set the system clipboard.")
{
   return Platform::setClipboard(argv[1]);
}

ConsoleFunctionGroupEnd(Clipboard);

ConsoleFunction(expandFilename, const char*, 2, 2,
                "(string filename)Returns the file name as the engine resolves it: \"~/\" stands for the "
                "running script's top folder (its mod), \"./\" for its own folder; empty when it cannot.")
{
   // Failure returns an empty string rather than a partly expanded name.
   char* buffer = Con::getReturnBuffer(ScriptNameSize);
   if (!Con::expandFilename(argv[1], buffer, ScriptNameSize))
      buffer[0] = 0;
   return buffer;
}

// ---------------------------------------------------------------------------
ConsoleFunctionGroupBegin(Output, "Functions to output to the console.");

ConsoleFunction(echo, void, 2, 0,
                "echo(text [, ... ]) Prints the arguments joined together as one console line.")
{
   // Passed through "%s", so a percent sign in the script's text is printed as it is.
   Con::printf("%s", joinArguments(argc, argv));
}

ConsoleFunction(warn, void, 2, 0,
                "warn(text [, ... ]) Prints the arguments joined together as one warning line.")
{
   Con::typedWarnf(Con::General, "%s", joinArguments(argc, argv));
}

ConsoleFunction(error, void, 2, 0,
                "error(text [, ... ]) Prints the arguments joined together as one error line.")
{
   Con::typedErrorf(Con::General, "%s", joinArguments(argc, argv));
}

ConsoleFunction(expandEscape, const char*, 2, 2,
                "expandEscape(text) Returns the text with line breaks, tabs, quotes, backslashes and other "
                "control bytes written as escapes (\\n, \\t, \\xNN).")
{
   // Each byte expands to at most four ("\xNN").
   char* buffer = Con::getReturnBuffer(U32(strlen(argv[1])) * 4 + 1);
   // Writes into a buffer sized for the worst case given above.
   Con::expandEscape(buffer, argv[1]);
   return buffer;
}

ConsoleFunction(collapseEscape, const char*, 2, 2,
                "collapseEscape(text) Returns the text with its escapes (\\n, \\t, \\xNN and the like) "
                "turned back into the bytes.")
{
   // The escapes are collapsed in place in a copy, since the argument itself is not written.
   char* buffer = copyToReturnBuffer(argv[1]);
   Con::collapseEscape(buffer);
   return buffer;
}

ConsoleFunction(setLogMode, void, 2, 2,
                "setLogMode(mode); Writes the console to the log file: 0 off, 1 opening and closing the file "
                "for each line, 2 keeping it open; add 4 to write the lines printed so far first.")
{
   // The argument is read as a number, so the mode and the flag add up: 6 is mode 2 with the
   // earlier lines written first.
   Con::setLogMode(dAtoi(argv[1]));
}

ConsoleFunction(setEchoFileLoads, void, 2, 2, "setEchoFileLoads(bool);")
{
   // Does nothing when there is no resource manager.
   if (gResourceManager)
      gResourceManager->setFileNameEcho(Platform::stringToBool(argv[1]));
}

ConsoleFunctionGroupEnd(Output);

// ---------------------------------------------------------------------------
ConsoleFunction(quit, void, 1, 1, "quit() End execution of Drovik.")
{
   Platform::postQuitMessage();
}

ConsoleFunction(quitWithErrorMessage, void, 2, 2,
                "quitWithErrorMessage(msg) - Quit, showing the provided error message. This is equivalent to an "
                "AssertISV.")
{
   // The platform breaks into a debugger only when processAssert returns true.
   if (PlatformAssert::processAssert(PlatformAssert::Friendly, "..\\engine\\console\\consoleFunctions", 806,
                                     argv[1], "Kestrova Games Already Running!"))
      Platform::debugBreak();
}

ConsoleFunction(gotoWebPage, void, 2, 2, "( address ) - Open a web page in the user's favorite web browser.")
{
   // A failure is only warned about; the function returns nothing either way.
   if (!Platform::openWebBrowser(argv[1]))
      Con::warnf("gotoWebPage: refused or could not open \"%s\".", argv[1]);
}

// ---------------------------------------------------------------------------
ConsoleFunctionGroupBegin(MetaScripting, "Functions that let you manipulate the scripting engine programmatically.");

ConsoleFunction(call, const char*, 2, 0,
                "call(funcName [,args ...]) Calls the global function of that name with the arguments and "
                "returns its result.")
{
   // Drops this function's own name, so the called function's name becomes argv[0]: call("foo", 1)
   // runs foo(1).
   return Con::executeFunction(argc - 1, argv + 1);
}

ConsoleFunction(compile, bool, 2, 2,
                "compile(fileName) Compiles the script into fileName.dso without running it; false with an "
                "error when it cannot be read, compiled or written.")
{
   // Uses the shared gScriptFileName, so the name must not be kept past another file function.
   if (!Con::expandFilename(argv[1], gScriptFileName, sizeof(gScriptFileName)))
   {
      Con::typedErrorf(Con::Script, "compile: invalid script file %s.", argv[1]);
      return false;
   }
   char compiledName[ScriptNameSize + 8];
   // The output is always the .dso name, never .qko.
   Platform::stringPrintf(compiledName, sizeof(compiledName), "%s.dso", gScriptFileName);

   U32 size = 0;
   char* text = readWholeResource(gScriptFileName, &size);
   if (!text)
   {
      Con::typedErrorf(Con::Script, "compile: invalid script file %s.", gScriptFileName);
      return false;
   }
   Con::printf("Compiling %s...", gScriptFileName);
   // Checked before compiling, so a name that may not be written fails without any compile work.
   if (!scriptFileIsWritable(compiledName))
   {
      Con::errorf("compile: cannot write %s.", compiledName);
      delete[] text;
      return false;
   }
   CodeBlock* block = new CodeBlock;
   // The block only writes the compiled file and is deleted at once; nothing runs.
   const bool ok = block->compile(compiledName, gStringTable->insert(gScriptFileName), text);
   delete block;
   delete[] text;
   // Registered, so that exec finds the new file as a resource.
   if (ok && gResourceManager)
      gResourceManager->addResource(compiledName);
   return ok;
}

ConsoleFunction(
    exec, bool, 2, 4,
    "exec(fileName [, nocalls [,journalScript]]) Runs the script file, from its compiled .dso when that is "
    "up to date (compiling it again otherwise); with nocalls not 0 it defines no functions, makes no objects "
    "and calls nothing. Returns false with an error when the file cannot be found or compiled.")
{
   // The depth is raised before and lowered after, so exec calls made by the script see a larger
   // depth; execScript returns on each path, so the two always pair up.
   gExecDepth++;
   const bool result = execScript(argc, argv);
   gExecDepth--;
   return result;
}

ConsoleFunction(eval, const char*, 2, 2,
                "eval(consoleString) Compiles and runs the text as script and returns what it returns.")
{
   return Con::evaluate(argv[1]);
}

ConsoleFunction(export, void, 2, 4,
                "export(searchString [, fileName [,append]]) Writes the global variables whose names match "
                "the pattern (* and ? allowed, such as \"$pref::*\") as script lines into the file "
                "(appending with append), or prints them without a file.")
{
   const char* fileName = nullptr;
   // Appends only when all four arguments are given and the last one reads as true.
   bool append = argc == 4 && Platform::stringToBool(argv[3]);
   // When the name cannot be expanded, fileName stays null and the variables are printed instead
   // of written.
   if (argc >= 3 && Con::expandFilename(argv[2], gScriptFileName, sizeof(gScriptFileName)))
   {
      fileName = gScriptFileName;
      // A name refused by checkWriteFileName ends the call without exporting anything.
      if (!ResourceManager::checkWriteFileName("export", fileName)) return;
   }
   gEvalState.globalVars.exportVariables(argv[1], fileName, append);
}

ConsoleFunction(
    deleteVariables, void, 2, 2,
    "deleteVariables(wildCard) Deletes the global variables whose names match the pattern (* and ? allowed).")
{
   gEvalState.globalVars.deleteVariables(argv[1]);
}

ConsoleFunction(trace, void, 2, 2,
                "trace(bool) True prints each script function's entry with its arguments and its return "
                "with the value; false stops it.")
{
   gEvalState.traceOn = Platform::stringToBool(argv[1]);
   Con::printf("Console trace is %s", gEvalState.traceOn ? "on." : "off.");
}

ConsoleFunctionGroupEnd(MetaScripting);

// ---------------------------------------------------------------------------
ConsoleFunctionGroupBegin(FileSystem,
                          "Functions allowing you to search for files, read them, write them, and access their "
                          "properties.");

ConsoleFunction(findFirstFile, const char*, 2, 2,
                "(string pattern) Returns the first file in the directory system matching the given pattern.")
{
   // Cleared first, so a failed start leaves no old position for findNextFile.
   gFindPosition = nullptr;
   if (!gResourceManager || !Con::expandFilename(argv[1], gScriptFileName, sizeof(gScriptFileName)))
      return "";
   const char* path = nullptr;
   gFindPosition = gResourceManager->findMatch(gScriptFileName, &path, nullptr);
   // An empty string means no match, or no further match.
   return gFindPosition && path ? copyToReturnBuffer(path) : "";
}

ConsoleFunction(findNextFile, const char*, 2, 2,
                "(string pattern) Returns the next file matching a search begun in findFirstFile.")
{
   if (!gResourceManager || !Con::expandFilename(argv[1], gScriptFileName, sizeof(gScriptFileName)))
   {
      gFindPosition = nullptr;
      return "";
   }
   const char* path = nullptr;
   // Continues from the stored cursor; the cursor becomes null after the last match, which ends
   // the search.
   gFindPosition = gResourceManager->findMatch(gScriptFileName, &path, gFindPosition);
   return gFindPosition && path ? copyToReturnBuffer(path) : "";
}

// Counts with a cursor of its own, but still clears the shared one.
ConsoleFunction(getFileCount, S32, 2, 2,
                "(string pattern)returns the number of files in the directory tree that match the given pattern")
{
   gFindPosition = nullptr;
   if (!gResourceManager)
      return 0;
   S32 count = 0;
   const char* path = nullptr;
   ResourceObject* walk = nullptr;
   // Each findMatch call continues after walk, until null ends the count.
   while ((walk = gResourceManager->findMatch(argv[1], &path, walk)) != nullptr)
      count++;
   return count;
}

ConsoleFunction(
    getFileCRC, S32, 2, 2,
    "getFileCRC(filename) Returns the file's checksum as a signed number, -1 when there is no such file.")
{
   U32 crc = 0;
   if (!gResourceManager || !Con::expandFilename(argv[1], gScriptFileName, sizeof(gScriptFileName)) ||
       !gResourceManager->getCRC(gScriptFileName, crc))
      return -1;
   // Cast to signed, so a CRC of 0x80000000 comes out as -2147483648; getFileRCRC gives the same
   // value as unsigned decimal text.
   return S32(crc);
}

ConsoleFunction(getFileRCRC, const char*, 2, 2, "getFileRCRC(filename)")
{
   U32 crc = 0;
   if (!gResourceManager || !Con::expandFilename(argv[1], gScriptFileName, sizeof(gScriptFileName)) ||
       !gResourceManager->getCRC(gScriptFileName, crc))
      return "";
   // 16 bytes hold the up to 10 digits of a U32 plus the terminator.
   char* buffer = Con::getReturnBuffer(16);
   Platform::stringPrintf(buffer, 16, "%u", crc);
   return buffer;
}

ConsoleFunction(isFile, bool, 2, 2,
                "isFile(fileName) Returns true when the file exists (also inside a zip volume the resource "
                "manager reads).")
{
   return Con::expandFilename(argv[1], gScriptFileName, sizeof(gScriptFileName)) &&
          resourceExists(gScriptFileName);
}

ConsoleFunction(isWriteableFileName, bool, 2, 2, "isWriteableFileName(fileName)")
{
   // Names that the resource manager would not let be written are refused before the file is
   // touched.
   if (!Con::expandFilename(argv[1], gScriptFileName, sizeof(gScriptFileName)) ||
       !ResourceManager::isValidWriteFileName(gScriptFileName))
      return false;
   FileStream stream;
   // A file that does not exist yet counts as writable.
   if (!stream.open(gScriptFileName, FileStream::AccessRead))
      return true;
   stream.close();
   // An existing file must also open for reading and writing.
   return stream.open(gScriptFileName, FileStream::AccessReadWrite);
}

ConsoleFunction(
    copyFile, bool, 3, 3,
    "copyFile(inputFileName, outputFileName) Copies the file (which may lie in a zip volume); the output is "
    "replaced only once the copy is complete. False with an error line when either cannot be opened.")
{
   // Read through the resource manager, so a member of a zip volume copies too.
   FileObject input;
   // The whole input is in memory before the output is opened, so a failed read never touches the
   // output.
   if (!input.readEntireFile(argv[1]))
   {
      Con::errorf("Unable to open %s!", argv[1]);
      return false;
   }
   char outputName[CopyNameSize];
   if (!Con::expandFilename(argv[2], outputName, sizeof(outputName)))
   {
      Con::errorf("Unable to open %s!", argv[2]);
      return false;
   }
   // The copy replaces an old output file only once complete.
   SafeFileStream output;
   if (!gResourceManager || !gResourceManager->openFileForReplace(output, outputName))
   {
      Con::errorf("Unable to open %s!", outputName);
      return false;
   }
   // Only a write that succeeds and commits replaces the old output; each failure gives the same
   // message.
   if (!output.write(input.getBufferSize(), input.getBuffer()) || !output.commit())
   {
      Con::errorf("Unable to open %s!", outputName);
      return false;
   }
   return true;
}

ConsoleFunction(fileExt, const char*, 2, 2,
                "fileExt(fileName) Returns the extension with its dot (\".cs\"), empty without one.")
{
   // The last dot wins: "a/b.tar.gz" gives ".gz".
   const char* dot = strrchr(argv[1], '.');
   return dot ? copyToReturnBuffer(dot) : "";
}

ConsoleFunction(fileBase, const char*, 2, 2,
                "fileBase(fileName) Returns the file's name without folder and extension.")
{
   // Only '/' counts as a folder separator. The dot is searched after the folder is cut off, so
   // "a/b.tar.gz" gives "b.tar".
   const char* slash = strrchr(argv[1], '/');
   char* buffer = copyToReturnBuffer(slash ? slash + 1 : argv[1]);
   if (char* dot = strrchr(buffer, '.'))
      *dot = 0;
   return buffer;
}

ConsoleFunction(fileName, const char*, 2, 2,
                "fileName(filePathName) Returns the file's name without its folder.")
{
   const char* slash = strrchr(argv[1], '/');
   return copyToReturnBuffer(slash ? slash + 1 : argv[1]);
}

ConsoleFunction(
    filePath, const char*, 2, 2,
    "filePath(fileName) Returns the folder part of the name, without the last slash; empty without one.")
{
   // "a/b/c.cs" gives "a/b".
   const char* slash = strrchr(argv[1], '/');
   if (!slash)
      return "";
   char* buffer = copyToReturnBuffer(argv[1]);
   // The slash's offset in the argument is the same in the copy, so the copy is cut there.
   buffer[slash - argv[1]] = 0;
   return buffer;
}

ConsoleFunction(isValidBitmap, bool, 2, 2, "(isValidBitmap(filename)) returns formatted time")
{
   // The bitmap is loaded only as a test and freed at once; success alone makes the result true.
   GBitmap* bitmap = GBitmap::loadResource(argv[1]);
   const bool valid = bitmap != nullptr;
   delete bitmap;
   return valid;
}

ConsoleFunctionGroupEnd(FileSystem);

ConsoleFunctionGroupBegin(InputManagement, "Functions that control input.");

ConsoleFunction(deactivateDirectInput, void, 1, 1,
                "Deactivate input. (ie, ungrab the mouse so the user can do other things.")
{
   // The checks make a repeated call do nothing when input is already in the wanted state.
   if (Input::isActive())
      Input::deactivate();
}

// The mirror of deactivateDirectInput: it activates only when input is inactive.
ConsoleFunction(activateDirectInput, void, 1, 1,
                "Activate input. (ie, grab the mouse again so the user can play our game.")
{
   if (!Input::isActive())
      Input::activate();
}

ConsoleFunctionGroupEnd(InputManagement);

// ---------------------------------------------------------------------------
ConsoleFunction(encrypt, const char*, 1, 2, "encrypt(data)")
{
   // A reversible scramble kept for the files that use it; not a cipher.
   if (argc < 2)
      return "";
   // Works on a copy; applying encrypt twice gives back the original, since complementing twice
   // restores each byte.
   char* buffer = copyToReturnBuffer(argv[1]);
   for (char* walk = buffer; *walk; walk++)
   {
      // Read as unsigned, so that 0x41 becomes 0xBE regardless of whether char is signed.
      const U8 byte = U8(*walk);
      // The complement of a byte is never 0, so the text keeps its length.
      if (byte != EncryptKeepByte)
         *walk = char(U8(~byte));
   }
   return buffer;
}

ConsoleFunction(isDeveloperBuild, bool, 1, 1, "isDeveloperBuild()")
{
   // Compared without regard to case, so "developer" counts too.
   return !dStricmp(currentGameTypeString(), "DEVELOPER");
}

ConsoleFunction(getGameTypeString, const char*, 1, 1, "getGameTypeString()")
{
   // Copied, so the script's string stays as it is if setGameTypeString is called later.
   return copyToReturnBuffer(currentGameTypeString());
}

ConsoleFunction(setGameTypeString, void, 2, 2, "setGameTypeString(version)")
{
   VersionStrings::setGameType(argv[1]);
}

ConsoleFunction(getGameVersionString, const char*, 1, 1, "getGameVersionString()")
{
   return copyToReturnBuffer(VersionStrings::getGameVersion());
}

ConsoleFunction(setGameVersionString, void, 2, 2, "setGameVersionString(version)")
{
   VersionStrings::setGameVersion(argv[1]);
}

ConsoleFunction(getGameVersionNumberString, const char*, 1, 1, "getGameVersionNumberString()")
{
   return copyToReturnBuffer(VersionStrings::getVersionNumber());
}

ConsoleFunction(setGameVersionNumberString, void, 2, 2, "setGameVersionNumberString(version)")
{
   VersionStrings::setVersionNumber(argv[1]);
}

ConsoleFunction(setNetworkVersionString, void, 2, 2, "setNetworkVersionString(version)")
{
   VersionStrings::setNetworkVersion(argv[1]);
}

ConsoleFunction(setSaveGameDirectory, void, 2, 2, "setSaveGameDirectory(gamedir)")
{
   VersionStrings::setSaveGameDirectory(argv[1]);
}

ConsoleFunction(getSaveGameDirectory, const char*, 1, 1, "getSaveGameDirectory()")
{
   return copyToReturnBuffer(currentSaveGameDirectory());
}

// Returns one of two fixed strings, chosen by the same case-insensitive "DEVELOPER" test as
// isDeveloperBuild.
ConsoleFunction(getPublisherString, const char*, 1, 1, "getPublisherString()")
{
   return dStricmp(currentGameTypeString(), "DEVELOPER") ? "48-3" : "DEV";
}

// The argument count of 7 includes the function name, so a call takes exactly six numbers.
ConsoleFunction(mDistToSegment, F32, 7, 7,
                "(float px, float py, float x1, float y1, float x2, float y2) Calculates the distance from a line "
                "to a point.")
{
   return distanceToSegment(dAtof(argv[1]), dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]), dAtof(argv[5]),
                            dAtof(argv[6]));
}

ConsoleFunction(getLocalDate, const char*, 1, 1, "(getLocalDate()) returns formatted date")
{
   LocalTime time;
   gLocalTimeSource(time);
   char* buffer = Con::getReturnBuffer(32);
   // The month is stored from 0 and the year counts from 1900: month 0 of year 124 on day 5 gives
   // "01/05/24".
   Platform::stringPrintf(buffer, 32, "%02d/%02d/%02d", time.month + 1, time.monthday, S32(time.year) + 1900 - 2000);
   return buffer;
}

ConsoleFunction(getLocalTime, const char*, 1, 1, "(getLocalTime()) returns formatted time")
{
   LocalTime time;
   gLocalTimeSource(time);
   char* buffer = Con::getReturnBuffer(32);
   // The same clock as getLocalDate, formatted on the 12-hour clock.
   formatLocalTime(time, buffer, 32);
   return buffer;
}

// ---------------------------------------------------------------------------
ConsoleFunctionGroupBegin(CompileInformation, "Functions to get version information about the current executable.");

ConsoleFunction(getVersionNumber, S32, 1, 1, "Get the version of the build, as a string.")
{
   return getBuildVersionNumber();
}

ConsoleFunction(getVersionString, const char*, 1, 1, "Get the version of the build, as a string.")
{
   // Returns the version string directly, without copying it into a return buffer.
   return VersionStrings::getGameVersion();
}

ConsoleFunction(getCompileTimeString, const char*, 1, 1, "Get the time of compilation.")
{
   return getCompileTimeString();
}

ConsoleFunction(getBuildString, const char*, 1, 1, "Get the type of build, \"Debug\" or \"Release\".")
{
   return getBuildString();
}

ConsoleFunctionGroupEnd(CompileInformation);
