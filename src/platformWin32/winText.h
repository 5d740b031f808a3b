#ifndef PLATFORMWIN32_WINTEXT_H
#define PLATFORMWIN32_WINTEXT_H

// The engine's UTF-8 text and the system's UTF-16 ("W") calls.

#include <string>

namespace WinText
{
   // Empty for null or invalid text.
   std::wstring toWide(const char* text);
   std::string toUtf8(const wchar_t* text);
   // "/" to "\" on the way in, the reverse on the way out.
   std::wstring toWidePath(const char* path);
   std::string fromWidePath(const wchar_t* path);
}

#endif
