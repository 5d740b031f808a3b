#ifndef TESTS_GAME_LAUNCHERFAKESYSTEM_H
#define TESTS_GAME_LAUNCHERFAKESYSTEM_H

// Children of the launcher's update that play recorded outputs, and a
// record of the programs it would start; installed over gLauncherSystem for
// one test.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "game/launcher/launcher.h"

namespace LauncherFake
{
// The user's documents folder the launcher finds: one of the test's own.
inline void pointDocumentsAt(const std::string& path)
{
#ifdef _WIN32
   _putenv_s("XDG_DOCUMENTS_DIR", path.c_str());
#else
   setenv("XDG_DOCUMENTS_DIR", path.c_str(), 1);
#endif
}

// What one child does: its output, then its exit code. open keeps it
// running with nothing more to say (a stalled transfer).
struct Recording
{
   std::string output;
   S32 exitCode = 0;
   bool starts = true;
   bool open = false;
};

struct Start
{
   std::vector<std::string> argv;
   std::string directory;
   bool script = false;
};

struct System
{
   std::deque<Recording> recordings;
   std::vector<Start> children; // every child start, in order
   std::vector<Start> detached;
   bool detachedStarts = true;
   S32 terminated = 0;
   // Bytes handed out per read at most (the reads' own sizes still apply).
   U32 chunk = 1u << 20;
};

inline System*& current()
{
   static System* system = nullptr;
   return system;
}

class Child : public LauncherChild
{
public:
   explicit Child(Recording recording) : mRecording(std::move(recording)) {}

   bool start(const std::vector<std::string>& argv, const char* directory, bool script) override
   {
      current()->children.push_back({argv, directory ? directory : "", script});
      mStarted = mRecording.starts;
      return mStarted;
   }
   ChildProcess::ReadResult read(void* buffer, U32 size, U32& bytesRead) override
   {
      bytesRead = 0;
      if (!mStarted) return ChildProcess::ReadEnd;
      if (mPosition < mRecording.output.size())
      {
         bytesRead = U32(std::min<size_t>({size, current()->chunk, mRecording.output.size() - mPosition}));
         std::memcpy(buffer, mRecording.output.data() + mPosition, bytesRead);
         mPosition += bytesRead;
         return ChildProcess::ReadData;
      }
      return mRecording.open ? ChildProcess::ReadPending : ChildProcess::ReadEnd;
   }
   S32 getExitCode() override
   {
      if (!mStarted) return -1;
      if (mRecording.open || mPosition < mRecording.output.size()) return ChildProcess::StillActive;
      return mRecording.exitCode;
   }
   bool terminate() override
   {
      if (getExitCode() != ChildProcess::StillActive) return false;
      ++current()->terminated;
      mRecording.open = false;
      mPosition = mRecording.output.size();
      mRecording.exitCode = 0;
      return true;
   }

private:
   Recording mRecording;
   size_t mPosition = 0;
   bool mStarted = false;
};

inline LauncherChild* createChild()
{
   System* system = current();
   Recording next;
   if (!system->recordings.empty())
   {
      next = system->recordings.front();
      system->recordings.pop_front();
   }
   return new Child(next);
}

inline bool startDetached(const std::vector<std::string>& argv, const char* directory, bool script)
{
   current()->detached.push_back({argv, directory ? directory : "", script});
   return current()->detachedStarts;
}

// Installs system for the scope's life.
class Installed
{
public:
   explicit Installed(System& system) : mSaved(gLauncherSystem)
   {
      current() = &system;
      gLauncherSystem = {createChild, startDetached};
   }
   ~Installed()
   {
      gLauncherSystem = mSaved;
      current() = nullptr;
   }
   Installed(const Installed&) = delete;
   Installed& operator=(const Installed&) = delete;

private:
   LauncherSystem mSaved;
};
} // namespace LauncherFake

#endif
