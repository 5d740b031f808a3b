// The shell's opener for web addresses and the system clipboard; an
// in-process clipboard stands in when the system's cannot be opened.

#include "platform/platformBrowser.h"

#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>

#include "platformWin32/winText.h"

namespace
{
   std::string gClipboard;
}

namespace Platform
{
   bool openWebBrowser(const char* address)
   {
      if (!isOpenableWebAddress(address))
         return false;
      // The address is the one file the shell opens; no command line is
      // built from it.
      const std::wstring wide = WinText::toWide(address);
      const HINSTANCE result = ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      return reinterpret_cast<INT_PTR>(result) > 32;
   }

   const char* getClipboard()
   {
      if (OpenClipboard(nullptr))
      {
         if (HANDLE data = GetClipboardData(CF_UNICODETEXT))
         {
            if (const wchar_t* text = static_cast<const wchar_t*>(GlobalLock(data)))
            {
               gClipboard = WinText::toUtf8(text);
               GlobalUnlock(data);
            }
         }
         CloseClipboard();
      }
      return gClipboard.c_str();
   }

   bool setClipboard(const char* text)
   {
      gClipboard = text ? text : "";
      if (!OpenClipboard(nullptr))
         return true;
      const std::wstring wide = WinText::toWide(gClipboard.c_str());
      bool stored = false;
      EmptyClipboard();
      if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t)))
      {
         if (void* target = GlobalLock(block))
         {
            std::memcpy(target, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
            GlobalUnlock(block);
            stored = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
         }
         if (!stored)
            GlobalFree(block);
      }
      CloseClipboard();
      return stored;
   }
}
