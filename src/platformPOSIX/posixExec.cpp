#include "platform/platformExecute.h"

#include "console/console.h"
#include "platform/childProcess.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
   // Blank-separated words; "..." keeps blanks inside one word.
   void splitArguments(const char* text, std::vector<std::string>& words)
   {
      std::string word;
      bool inWord = false;
      bool quoted = false;
      for (const char* walk = text; *walk; walk++)
      {
         char c = *walk;
         if (c == '"')
         {
            quoted = !quoted;
            inWord = true;
         }
         else if (!quoted && (c == ' ' || c == '\t'))
         {
            if (inWord)
               words.push_back(word);
            word.clear();
            inWord = false;
         }
         else
         {
            word += c;
            inWord = true;
         }
      }
      if (inWord)
         words.push_back(word);
   }

   // The desktop's document opener, looked up when needed; an empty PATH
   // entry (the current folder) is not searched.
   bool findOpener(std::string& path)
   {
      const char* search = std::getenv("PATH");
      if (!search)
         return false;
      std::string list(search);
      size_t start = 0;
      while (start <= list.size())
      {
         size_t end = list.find(':', start);
         if (end == std::string::npos)
            end = list.size();
         std::string folder = list.substr(start, end - start);
         if (!folder.empty() && folder[0] == '/')
         {
            std::string candidate = folder + "/xdg-open";
            if (::access(candidate.c_str(), X_OK) == 0)
            {
               path = candidate;
               return true;
            }
         }
         start = end + 1;
      }
      return false;
   }
}

namespace
{
   void forwardOutput(const char* data, U32 size)
   {
      while (size > 0)
      {
         const ssize_t written = ::write(STDOUT_FILENO, data, size);
         if (written < 0 && errno == EINTR)
            continue;
         if (written <= 0)
            return; // no terminal to write to: the output is dropped
         data += written;
         size -= U32(written);
      }
   }
}

namespace Platform
{
   void* executeStart(const char* fullPath, const char* args, const char* directory)
   {
      struct stat info;
      if (::stat(fullPath, &info) != 0)
      {
         Con::errorf("shellExecute - cannot find '%s'.", fullPath);
         return nullptr;
      }
      std::vector<std::string> words;
      std::string program;
      if (S_ISREG(info.st_mode) && ::access(fullPath, X_OK) == 0)
      {
         program = fullPath;
         words.push_back(program);
         if (args)
            splitArguments(args, words);
      }
      else
      {
         // A document: its opener takes the one path.
         if (!findOpener(program))
         {
            Con::errorf("shellExecute - no program opens '%s' (xdg-open is not on the PATH).", fullPath);
            return nullptr;
         }
         words.push_back(program);
         words.push_back(fullPath);
      }
      std::vector<const char*> argv;
      for (const std::string& word : words)
         argv.push_back(word.c_str());
      ChildProcess* child = new ChildProcess();
      if (!child->start(program.c_str(), S32(argv.size()), argv.data(), directory))
      {
         delete child;
         return nullptr;
      }
      child->closeInput();
      return child;
   }

   bool executeWait(void* process, U32 milliseconds)
   {
      ChildProcess* child = static_cast<ChildProcess*>(process);
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
      for (;;)
      {
         // What the program prints goes on to this program's terminal, as
         // from a shell; draining the pipe also keeps a talkative program
         // from blocking on it.
         char buffer[512];
         U32 bytesRead = 0;
         while (child->read(buffer, sizeof(buffer), bytesRead) == ChildProcess::ReadData)
            forwardOutput(buffer, bytesRead);
         if (child->getExitCode() != ChildProcess::StillActive)
         {
            // What it wrote between the last read and its end.
            while (child->read(buffer, sizeof(buffer), bytesRead) == ChildProcess::ReadData)
               forwardOutput(buffer, bytesRead);
            return true;
         }
         if (std::chrono::steady_clock::now() >= until)
            return false;
         std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
   }

   S32 executeExitCode(void* process)
   {
      // A child ended by a signal gives 128 + the signal, as a shell does.
      const S32 code = static_cast<ChildProcess*>(process)->getExitCode();
      return code == ChildProcess::StillActive ? -1 : code;
   }

   void executeRelease(void* process)
   {
      delete static_cast<ChildProcess*>(process);
   }
}
