// The Windows layer under test: messages through the window procedure, the
// library search, the browser refusal, GDI glyphs, file listings and times,
// and the entry's argument split. Built for Windows only.

#ifdef _WIN32

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/tVector.h"
#include "platform/keyCodes.h"
#include "platform/platform.h"
#include "platform/platformBrowser.h"
#include "platform/platformFont.h"
#include "platform/platformLibrary.h"
#include "platform/platformUtil.h"
#include "platform/platformWindow.h"
#include "platformWin32/winWindow.h"

namespace
{
   // Holds only input events. The sink ignores every other type.
   std::vector<InputEvent> gInputs;

   void recordEvent(Event& event)
   {
      if (event.type == InputEventType)
         gInputs.push_back(static_cast<InputEvent&>(event));
   }

   // A fresh folder under the system's temporary folder, removed at the end.
   struct TempFolder
   {
      std::string path;
      TempFolder()
      {
         char base[MAX_PATH];
         GetTempPathA(MAX_PATH, base);
         // The process id keeps the folders of separate test runs apart. Backslashes are turned
         // into forward slashes for the platform calls.
         path = std::string(base) + "kgWinTest" + std::to_string(GetCurrentProcessId());
         for (char& c : path)
            if (c == '\\')
               c = '/';
         CreateDirectoryA(path.c_str(), nullptr);
      }
      ~TempFolder()
      {
         // Turned back into backslashes for the Win32 calls below.
         std::string command = path;
         for (char& c : command)
            if (c == '/')
               c = '\\';
         // Only files and one level of folders are made by the tests.
         WIN32_FIND_DATAA found;
         HANDLE search = FindFirstFileA((command + "\\*").c_str(), &found);
         if (search != INVALID_HANDLE_VALUE)
         {
            do
            {
               const std::string name = command + "\\" + found.cFileName;
               // Any name starting with '.' is skipped, which covers "." and "..".
               if (found.cFileName[0] == '.')
                  continue;
               if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                  RemoveDirectoryA(name.c_str());
               else
                  DeleteFileA(name.c_str());
            } while (FindNextFileA(search, &found));
            FindClose(search);
         }
         RemoveDirectoryA(command.c_str());
      }
      void write(const std::string& name, const std::string& text) const
      {
         FILE* file = std::fopen((path + "/" + name).c_str(), "wb");
         // In a void function, a failed ASSERT returns from write only, not from the calling test.
         ASSERT_NE(file, nullptr);
         std::fwrite(text.data(), 1, text.size(), file);
         std::fclose(file);
      }
   };
}

TEST(WinWindowProcedureTest, MessagesGiveTheEventsOfTheLinuxPath)
{
   struct Case
   {
      const char* name;
      UINT message;
      WPARAM wParam;
      LPARAM lParam;
      U16 code;     // key code, or the axis for the wheel; 0: no event expected
      U8 modifier;  // the modifier state after the message
   };
   // In lParam, bits 16-23 hold the scan code, bit 24 the extended flag, bit 30 the previous key
   // state and bit 31 the transition. Scan code 0x36 marks right shift, and the extended flag
   // marks numpad Enter. The wheel amount sits in the high word of wParam, and 40 is below one
   // step of 120.
   const Case cases[] = {
      {"right shift down", WM_KEYDOWN, VK_SHIFT, 1 | (0x36 << 16), KEY_RSHIFT, BIT(1)},
      {"right shift up", WM_KEYUP, VK_SHIFT, 1 | (0x36 << 16) | (1u << 30) | (1u << 31), KEY_RSHIFT, 0},
      {"numpad enter", WM_KEYDOWN, VK_RETURN, 1 | (0x1C << 16) | (1 << 24), KEY_NUMPADENTER, 0},
      {"wheel of 40 posts nothing", WM_MOUSEWHEEL, WPARAM(40) << 16, 0, 0, 0},
      {"wheel of 120", WM_MOUSEWHEEL, WPARAM(120) << 16, 0, SI_ZAXIS, 0},
   };
   PlatformWindow::resetState();
   PlatformWindow::setEventSink(recordEvent);
   Platform::startup();
   for (const Case& row : cases)
   {
      SCOPED_TRACE(row.name);
      gInputs.clear();
      // Called with no window. The message is queued, and processQueuedMessages then delivers the
      // resulting event to the sink.
      WinWindow::windowProcedure(nullptr, row.message, row.wParam, row.lParam);
      PlatformWindow::processQueuedMessages();
      if (row.code == 0)
      {
         EXPECT_TRUE(gInputs.empty());
         continue;
      }
      ASSERT_EQ(gInputs.size(), 1u);
      // Wheel events are checked by their axis in objectType. Key events are checked by
      // objectCode.
      EXPECT_EQ(row.message == WM_MOUSEWHEEL ? gInputs[0].objectType : gInputs[0].objectCode, row.code);
      EXPECT_EQ(PlatformWindow::state().modifierKeys, row.modifier);
   }
   // The sink is removed and the state reset so later tests receive no events.
   PlatformWindow::setEventSink(nullptr);
   PlatformWindow::resetState();
}

TEST(WinLibraryTest, WorkingFolderIsNotSearched)
{
   // A copy of a system library under another name, only in the working
   // folder: the program's and the system folder are the only places.
   TempFolder folder;
   char system[MAX_PATH];
   GetSystemDirectoryA(system, MAX_PATH);
   const std::string copy = folder.path + "/OpenAl32.dll";
   // version.dll is copied under another name into the working folder only. Loading that name must
   // fail, while version.dll still loads from the system folder.
   ASSERT_TRUE(CopyFileA((std::string(system) + "\\version.dll").c_str(), copy.c_str(), FALSE));
   char saved[MAX_PATH];
   GetCurrentDirectoryA(MAX_PATH, saved);
   ASSERT_TRUE(Platform::setCurrentDirectory(folder.path.c_str()));
   void* fromWorkingFolder = Platform::loadLibrary("OpenAl32.dll");
   void* fromSystemFolder = Platform::loadLibrary("version.dll");
   SetCurrentDirectoryA(saved);
   EXPECT_EQ(fromWorkingFolder, nullptr);
   EXPECT_NE(fromSystemFolder, nullptr);
   Platform::freeLibrary(fromWorkingFolder);
   Platform::freeLibrary(fromSystemFolder);
}

TEST(WinBrowserTest, OnlyWebAddressesAreOpened)
{
   // Refused: a file address, a local path, an address with a blank in it, a javascript address,
   // and an empty string.
   for (const char* address : {"file:///x", "C:/Windows/notepad.exe", "http://a b", "javascript:x", ""})
   {
      SCOPED_TRACE(address);
      EXPECT_FALSE(Platform::openWebBrowser(address));
   }
}

TEST(WinFontTest, FilledPixelsOfAGdiGlyphHaveFullCoverage)
{
   PlatformFont* font = createPlatformFont("Tahoma", 32, 0);
   // The test is skipped when no font can be created.
   if (!font)
      GTEST_SKIP() << "no face the system knows";
   const PlatformFont::CharInfo& info = font->getCharInfo(UTF16('H'));
   ASSERT_NE(info.bitmapData, nullptr);
   U32 full = 0;
   // The bitmap holds one coverage byte per pixel over width times height. A fully covered pixel
   // holds 255.
   for (U32 i = 0; i < U32(info.width) * info.height; i++)
      if (info.bitmapData[i] == 255)
         full++;
   EXPECT_GT(full, 0u);
   // The test frees the glyph bitmap itself with delete[].
   delete[] info.bitmapData;
   const PlatformFont::CharInfo& space = font->getCharInfo(UTF16(' '));
   // A space has no bitmap but still has a positive advance.
   EXPECT_EQ(space.bitmapData, nullptr);
   EXPECT_GT(space.xIncrement, 0);
   delete font;
   destroyPlatformFonts();
}

TEST(WinFileTest, ListingsAndTimes)
{
   TempFolder folder;
   folder.write("a.txt", "abc");
   CreateDirectoryA((folder.path + "/sub").c_str(), nullptr);
   folder.write("sub/b.txt", "hello");

   Vector<Platform::FileInfo> files;
   // With -1 the listing also reaches into "sub". Each entry is turned into folder|name|size, and
   // both lists are sorted because the listing order is not fixed.
   ASSERT_TRUE(Platform::dumpPath(folder.path.c_str(), files, -1));
   std::vector<std::string> names;
   for (const Platform::FileInfo& file : files)
      names.push_back(std::string(file.pFullPath) + "|" + file.pFileName + "|" + std::to_string(file.fileSize));
   std::sort(names.begin(), names.end());
   const std::vector<std::string> expected = {folder.path + "/sub|b.txt|5", folder.path + "|a.txt|3"};
   std::vector<std::string> sortedExpected = expected;
   std::sort(sortedExpected.begin(), sortedExpected.end());
   EXPECT_EQ(names, sortedExpected);

   Vector<const char*> directories;
   ASSERT_TRUE(Platform::dumpDirectories(folder.path.c_str(), directories));
   ASSERT_EQ(directories.size(), 1u);
   // Only the one subfolder is reported, as a path relative to the base with a leading slash.
   EXPECT_STREQ(directories[0], "/sub");

   // 100-ns units since 1601: now is about 1.3e17 of them.
   Platform::FileTime created = 0, written = 0;
   ASSERT_TRUE(Platform::getFileTimes((folder.path + "/a.txt").c_str(), &created, &written));
   FILETIME now;
   GetSystemTimeAsFileTime(&now);
   const U64 nowUnits = (U64(now.dwHighDateTime) << 32) | now.dwLowDateTime;
   EXPECT_LE(written, nowUnits);
   // 600ull * 10000000ull is 600 seconds in 100-ns units, so the write time must fall within the
   // last ten minutes.
   EXPECT_GT(written, nowUnits - 600ull * 10000000ull);

   const std::string documents = Platform::getUserDataDirectory();
   EXPECT_FALSE(documents.empty());
   // The user data folder is returned with forward slashes.
   EXPECT_EQ(documents.find('\\'), std::string::npos);
}

TEST(WinEntryTest, CommandLineSplitsAtBlanksOnly)
{
   // The entry hands the text after the program name over as one argument.
   const char* commandLine[] = {"\"a b\" c"};
   Vector<char*> arguments;
   // The program path becomes the first argument. The rest is split at blanks only, with quotes
   // kept as characters, so "\"a b\" c" gives "\"a", "b\"" and "c".
   Platform::buildArgumentVector("C:/game/KestrovaGames.exe", 1, commandLine, arguments);
   ASSERT_EQ(arguments.size(), 4u);
   EXPECT_STREQ(arguments[1], "\"a");
   EXPECT_STREQ(arguments[2], "b\"");
   EXPECT_STREQ(arguments[3], "c");
   Platform::freeArgumentVector(arguments);
}

TEST(WinSingleInstanceTest, SecondHolderIsRefused)
{
   const std::string name = "kgWinTestInstance" + std::to_string(GetCurrentProcessId());
   // The name includes the process id, so separate runs do not collide. The first ask succeeds.
   ASSERT_TRUE(Platform::ensureSingleInstanceAt(name.c_str()));
   // A second process asking gets the same answer as a second ask here: the
   // named mutex already exists.
   HANDLE other = CreateMutexA(nullptr, FALSE, name.c_str());
   // CreateMutexA on an existing name still returns a handle and sets ERROR_ALREADY_EXISTS. That
   // handle is closed so only the platform's own remains until the release.
   EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
   CloseHandle(other);
   Platform::releaseSingleInstance();
}

#endif
