#ifndef PLATFORM_CHILDPROCESS_H
#define PLATFORM_CHILDPROCESS_H

// A program started by this one, watched and read through pipes: its output
// and error output share one pipe, its input is another. The child gets
// nothing of this process but those standard handles.

#include "platform/types.h"

class ChildProcess
{
public:
   // The exit code while the child runs, as the Windows system reports it.
   enum
   {
      StillActive = 259
   };

   enum ReadResult
   {
      ReadData,    // bytesRead > 0
      ReadPending, // nothing yet; the child may still write
      ReadEnd      // every writer closed the pipe, or it failed
   };

   ChildProcess();
   // Ends a child still running and releases its handles.
   ~ChildProcess();
   ChildProcess(const ChildProcess&) = delete;
   ChildProcess& operator=(const ChildProcess&) = delete;

   // Starts the program at the full path with argv (argc entries, the
   // program's own name first) in workingDirectory (null: this process's).
   // False, with one console line, when it cannot be started or one is
   // already started.
   bool start(const char* path, S32 argc, const char* const* argv, const char* workingDirectory = nullptr);

   // Starts a program that keeps running on its own, with this process's
   // standard handles and nothing else; no exit code is kept.
   static bool startDetached(const char* path, S32 argc, const char* const* argv,
                             const char* workingDirectory = nullptr);

   // Batch files run through the system's command interpreter (/bin/sh;
   // %ComSpec% /d /c on Windows), which reads the arguments again: each
   // must be plain (isPlainScriptArgument). path is the batch file's full
   // path; args (argc entries, possibly none) follow it.
   bool startScript(const char* path, S32 argc, const char* const* args,
                    const char* workingDirectory = nullptr);
   static bool startScriptDetached(const char* path, S32 argc, const char* const* args,
                                   const char* workingDirectory = nullptr);
   // Letters, digits and . _ - : / only, not empty and not starting with
   // "-": nothing an interpreter would split, expand or take as an option.
   static bool isPlainScriptArgument(const char* text);

   // Reads what the child wrote so far, without waiting.
   ReadResult read(void* buffer, U32 size, U32& bytesRead);

   // StillActive while it runs, its own code after, -1 when none was
   // started.
   S32 getExitCode();

   // Ends a running child with exitCode through the handle kept from its
   // start; false when none runs (an ended child is never signalled).
   bool terminate(S32 exitCode = 0);

   // Closes this side of the input pipe: the child reads an end of file.
   void closeInput();

   bool isStarted() const { return mStarted; }
   // The system's id of the child; 0 before a start.
   U32 getProcessId() const { return mProcessId; }

private:
   // The argument checks of both starts; prints why it refuses.
   static bool checkStart(const char* operation, const char* path, S32 argc, const char* const* argv);
   static bool checkScript(const char* operation, const char* path, S32 argc, const char* const* args);
   // Called by start after the checks; the system's part.
   bool spawn(const char* path, S32 argc, const char* const* argv, const char* workingDirectory);
   bool spawnScript(const char* path, S32 argc, const char* const* args, const char* workingDirectory);
   static bool spawnScriptDetached(const char* path, S32 argc, const char* const* args,
                                   const char* workingDirectory);
   void closeHandles();

   bool mStarted;
   bool mEnded;     // exit code collected (POSIX: reaped)
   S32 mExitCode;   // valid once mEnded
   S64 mProcess;    // pid or process handle
   S64 mOutputRead; // -1 / null when closed
   S64 mInputWrite;
   S32 mTerminateCode; // reported for a child this object ended
   bool mTerminated;
   U32 mProcessId;
};

#endif
