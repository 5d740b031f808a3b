/*
 * Turns a path into a full "/"-separated path against a working directory, using either the host's
 * rules or a PathMode given by the caller. isFullPath picks the branch makeFullPathName takes,
 * withSlashes turns "\" into "/" in Windows mode, and appendComponent joins the parts. The
 * two-argument forms supply the host mode and the current directory.
 */
#include "platform/platformPath.h"

#include "console/console.h"
#include "platform/platform.h"

#include <cstring>
#include <string>

Platform::PathMode Platform::getHostPathMode()
{
#ifdef _WIN32
   return PathMode::Windows;
#else
   return PathMode::Posix;
#endif
}

bool Platform::isFullPath(const char* path, PathMode mode)
{
   if (!path || !path[0]) return false;
   if (path[0] == '/') return true;
   if (mode == PathMode::Posix) return false;
   // path[1] is at worst the terminator because path[0] is non-empty, so Windows mode takes "\x"
   // and "d:..." as full.
   return path[0] == '\\' || path[1] == ':';
}

bool Platform::isFullPath(const char* path)
{
   return isFullPath(path, getHostPathMode());
}

namespace
{
std::string withSlashes(const char* text, Platform::PathMode mode)
{
   std::string result(text ? text : "");
   if (mode == Platform::PathMode::Windows)
      for (char& c : result)
         if (c == '\\') c = '/';
   return result;
}

// Writes one component after a "/" at the end of out.
void appendComponent(std::string& out, const std::string& component)
{
   // An empty out also gets the "/", so a Posix working directory "/" (trimmed to "") with "x"
   // gives "/x".
   if (out.empty() || out.back() != '/') out += '/';
   out += component;
}
} // namespace

char* Platform::makeFullPathName(const char* path, const char* workingDirectory, PathMode mode, char* out)
{
   out[0] = '\0';
   if (!path)
   {
      Con::errorf("Platform::makeFullPathName - no path.");
      return out;
   }
   const std::string source = withSlashes(path, mode);
   std::string full;
   if (isFullPath(source.c_str(), mode))
   {
      full = source;
      // A full path is copied without resolving its "." or ".." parts; in Windows mode "/tmp/a"
      // becomes "c:/tmp/a".
      if (mode == PathMode::Windows && full[0] == '/') full.insert(0, "c:");
   }
   else
   {
      full = withSlashes(workingDirectory, mode);
      // "d:/a/" and "d:/a" are one folder; ".." must cut a component.
      while (!full.empty() && full.back() == '/')
         full.pop_back();
      // Example: working "d:/a/b/" trims to "d:/a/b"; "../c/./x.txt" cuts to "d:/a", appends "c",
      // skips "." and writes "x.txt", giving "d:/a/c/x.txt". Empty parts from "//" are skipped as
      // well.
      size_t begin = 0;
      for (;;)
      {
         const size_t slash = source.find('/', begin);
         const std::string component =
             source.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
         if (slash == std::string::npos)
         {
            // The final component is written whatever it is.
            appendComponent(full, component);
            break;
         }
         if (component == "..")
         {
            // Up one folder per "..": cut at the last "/" of what is there.
            const size_t last = full.find_last_of('/');
            // With no "/" left, as in "d:", a ".." changes nothing.
            if (last != std::string::npos) full.erase(last);
         }
         else if (component != "." && !component.empty())
            appendComponent(full, component);
         begin = slash + 1;
      }
   }
   // A cut path names another file: refuse it rather than truncate.
   if (full.size() >= FullPathSize)
   {
      // 1023 characters plus the terminator is the longest result that fits.
      Con::errorf("Platform::makeFullPathName - path too long.");
      return out;
   }
   std::memcpy(out, full.c_str(), full.size() + 1);
   return out;
}

char* Platform::makeFullPathName(const char* path, char* out)
{
   return makeFullPathName(path, getCurrentDirectory(), getHostPathMode(), out);
}
