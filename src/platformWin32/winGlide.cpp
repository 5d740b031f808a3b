// The Voodoo2 board's query records through its Glide driver libraries.
// Glide exists only as 32-bit libraries, so a 64-bit program finds none and
// the probe reports no board; a 32-bit build reads the records below.

#include "platform/videoWindow.h"
#include "platform/voodoo2Device.h"

#include "platform/platformLibrary.h"

namespace
{
   typedef int(__stdcall* QueryBoards)(int* configuration);
   typedef void(__stdcall* GlideInit)();
   typedef int(__stdcall* QueryHardware)(int* configuration);
   typedef void(__stdcall* GlideShutdown)();
   typedef const char*(__stdcall* GetString)(unsigned int which);

   // Glide 2's hardware configuration, read as 32-bit words: the board
   // count, then per board its type and (Voodoo) frame-buffer megabytes,
   // revision, texel units and the SLI flag. The buffer is larger than any
   // version's record.
   enum
   {
      ConfigWords = 512,
      WordBoardCount = 0,
      WordFrameBufferMB = 2,
      WordSLI = 5
   };

   // Glide 3's hardware string query.
   const unsigned int kHardwareString = 0xA1;
}

void VideoWindow::readGlideReport(GlideReport& report)
{
   if (void* glide2 = Platform::loadLibrary("glide2x.dll"))
   {
      report.glide2Loaded = true;
      QueryBoards queryBoards =
         reinterpret_cast<QueryBoards>(Platform::findSymbol(glide2, "_grSstQueryBoards@4"));
      report.hasBoardQuery = queryBoards != nullptr;
      int configuration[ConfigWords] = {};
      if (queryBoards)
      {
         queryBoards(configuration);
         report.boardCount = configuration[WordBoardCount];
      }
      GlideInit init = reinterpret_cast<GlideInit>(Platform::findSymbol(glide2, "_grGlideInit@0"));
      QueryHardware queryHardware =
         reinterpret_cast<QueryHardware>(Platform::findSymbol(glide2, "_grSstQueryHardware@4"));
      GlideShutdown shutdown = reinterpret_cast<GlideShutdown>(Platform::findSymbol(glide2, "_grGlideShutdown@0"));
      report.hasHardwareQuery = init && queryHardware && shutdown;
      if (report.hasHardwareQuery && report.boardCount > 0)
      {
         int hardware[ConfigWords] = {};
         init();
         if (queryHardware(hardware))
         {
            report.firstBoardSLI = hardware[WordSLI] != 0;
            report.firstBoardMemoryMB = hardware[WordFrameBufferMB] > 0 ? U32(hardware[WordFrameBufferMB]) : 0;
         }
         shutdown();
      }
      Platform::freeLibrary(glide2);
   }
   if (void* glide3 = Platform::loadLibrary("glide3x.dll"))
   {
      report.glide3Loaded = true;
      GlideInit init = reinterpret_cast<GlideInit>(Platform::findSymbol(glide3, "_grGlideInit@0"));
      GetString getString = reinterpret_cast<GetString>(Platform::findSymbol(glide3, "_grGetString@4"));
      GlideShutdown shutdown = reinterpret_cast<GlideShutdown>(Platform::findSymbol(glide3, "_grGlideShutdown@0"));
      report.glide3EntryPoints = init && getString && shutdown;
      // The string belongs to the library, which stays loaded for the probe.
      if (report.glide3EntryPoints)
      {
         init();
         report.hardwareString = getString(kHardwareString);
         shutdown();
      }
   }
}
