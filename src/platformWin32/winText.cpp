/*
 * Converts text between the engine's UTF-8 and the system's UTF-16, each in two passes: the first
 * call measures the length and the second fills a buffer of that size. The path forms convert
 * first and then swap the separator character by character, so a '/' or '\' inside a multi-byte
 * sequence is never touched.
 */
#include "platformWin32/winText.h"

#include <windows.h>

std::wstring WinText::toWide(const char* text)
{
   if (!text || !*text)
      return std::wstring();
   const int count = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
   if (count <= 0)
      return std::wstring();
   std::wstring result(size_t(count), L'\0');
   MultiByteToWideChar(CP_UTF8, 0, text, -1, &result[0], count);
   // Passing -1 as the length makes the count include the terminating null; for example, "ab"
   // gives 3, the buffer is filled to 3, and it is then cut to 2 so the string holds no trailing
   // null.
   result.resize(size_t(count - 1));
   return result;
}

std::string WinText::toUtf8(const wchar_t* text)
{
   if (!text || !*text)
      return std::string();
   const int count = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
   if (count <= 0)
      return std::string();
   std::string result(size_t(count), '\0');
   WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], count, nullptr, nullptr);
   result.resize(size_t(count - 1));
   return result;
}

std::wstring WinText::toWidePath(const char* path)
{
   std::wstring result = toWide(path);
   for (wchar_t& c : result)
      if (c == L'/')
         c = L'\\';
   return result;
}

std::string WinText::fromWidePath(const wchar_t* path)
{
   std::string result = toUtf8(path);
   for (char& c : result)
      if (c == '\\')
         c = '/';
   return result;
}
