// The Voodoo2 device: probe decision, fixed mode list, closest-mode rule,
// gamma and the preferences it sets. The window-bound operations are in
// voodoo2DeviceWindow.cpp.

#include "platform/voodoo2Device.h"

#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "platform/d3dDevice.h"

// Board flags from the last probe. The device's init reads them to build its list of modes, and
// they stay 0 when the board could not be queried.
U32 gVoodoo2BoardFlags = 0;

namespace
{
   bool sameText(const char* a, const char* b)
   {
      return std::strcmp(a ? a : "", b ? b : "") == 0;
   }

   // The reduction preferences are raised to at least 1: the board's texture
   // memory is small.
   void raiseToOne(const char* name)
   {
      if (Con::getIntVariable(name) < 1)
         Con::setIntVariable(name, 1);
   }
}

// An SLI board with 4 MB or more gets both flags, and one with less gets 800x600 only. A single
// board needs 4 MB for 800x600, or gets neither.
U32 Voodoo2Modes::flagsForBoard(bool sli, U32 memoryMB)
{
   if (sli)
      return memoryMB >= 4 ? U32(Voodoo2Has800x600 | Voodoo2HasSLI) : U32(Voodoo2Has800x600);
   return memoryMB >= 4 ? U32(Voodoo2Has800x600) : 0u;
}

void Voodoo2Modes::buildList(U32 boardFlags, Vector<Resolution>& list)
{
   list.clear();
   // 640x480 at 16 bits is listed for every board, whatever its flags.
   list.push_back(Resolution(640, 480, 16));
   if (boardFlags & Voodoo2Has800x600)
      list.push_back(Resolution(800, 600, 16));
   if (boardFlags & Voodoo2HasSLI)
   {
      Con::printf("SLI detected.");
      list.push_back(Resolution(960, 720, 16));
      list.push_back(Resolution(1024, 768, 16));
   }
}

// Returns an exact match by Resolution's equality if there is one, or else the entry nearest in
// width plus height. An empty list returns the request unchanged.
Resolution Voodoo2Modes::findClosest(const Vector<Resolution>& list, const Resolution& request)
{
   if (list.empty())
      return request;
   U32 best = 0;
   S64 bestDistance = -1;
   for (U32 i = 0; i < list.size(); ++i)
   {
      if (list[i] == request)
         return list[i];
      // Depth is ignored here. A request for 1280x1024 against a list ending at 1024x768 gives a
      // distance of 256 + 256 = 512, and 1024x768 is chosen.
      const S64 distance =
         std::llabs(S64(list[i].h) - S64(request.h)) + std::llabs(S64(list[i].w) - S64(request.w));
      // The comparison is strict, so the first of equally near entries wins.
      if (bestDistance < 0 || distance < bestDistance)
      {
         best = i;
         bestDistance = distance;
      }
   }
   return list[best];
}

DisplayDevice* Voodoo2Device::probe(const GlideReport& report)
{
   // The flags are cleared on every probe and set only when the hardware query exists, even if the
   // probe then fails.
   gVoodoo2BoardFlags = 0;
   if (!report.glide2Loaded || !report.hasBoardQuery || report.boardCount < 1)
      return nullptr;
   if (report.hasHardwareQuery)
      gVoodoo2BoardFlags = Voodoo2Modes::flagsForBoard(report.firstBoardSLI, report.firstBoardMemoryMB);

   // The flags above are recorded before the Glide3 checks, so they hold even when no device is
   // made.
   if (!report.glide3Loaded || !report.glide3EntryPoints)
      return nullptr;
   if (!report.hardwareString || std::strcmp(report.hardwareString, "Voodoo2") != 0)
      return nullptr;
   return new Voodoo2Device;
}

Voodoo2Device::Voodoo2Device()
{
   mDeviceName = "Voodoo2";
   // Builds the list from gVoodoo2BoardFlags, so probe must have set them before construction.
   init();
}

void Voodoo2Device::init()
{
   Voodoo2Modes::buildList(gVoodoo2BoardFlags, mResolutionList);
   mFullScreenOnly = true;
}

bool Voodoo2Device::getGammaCorrection(F32& gamma)
{
   // A fixed value is reported and no query is made.
   gamma = 0.8f;
   return true;
}

bool Voodoo2Device::setVerticalSync(bool)
{
   // Vertical sync cannot be set on this device, and $SwapIntervalSupported is set to false to
   // match.
   return false;
}

const char* Voodoo2Device::getDriverInfo()
{
   return glDriverInfoText();
}

void Voodoo2Device::applyDevicePreferences(const char* vendor, const char* renderer)
{
   // Raised on every call, profiled card or not.
   raiseToOne("$pref::OpenGL::mipReduction");
   raiseToOne("$pref::OpenGL::interiorMipReduction");
   raiseToOne("$pref::OpenGL::skyMipReduction");

   // The profiled card is left as it is: these settings are the board's own
   // and are applied each time another card was profiled last.
   if (!sameText(vendor, Con::getVariable("$pref::Video::profiledVendor")) ||
       !sameText(renderer, Con::getVariable("$pref::Video::profiledRenderer")))
   {
      Con::setBoolVariable("$pref::OpenGL::disableEXTCompiledVertexArray", false);
      Con::setBoolVariable("$pref::OpenGL::disableSubImage", false);
      Con::setBoolVariable("$pref::OpenGL::noEnvColor", true);
      Con::setBoolVariable("$pref::OpenGL::disableARBTextureCompression", false);
      Con::setBoolVariable("$pref::Interior::lockArrays", true);
      Con::setBoolVariable("$pref::TS::skipFirstFog", false);
      Con::setBoolVariable("$pref::OpenGL::noDrawArraysAlpha", true);
   }

   // These three are set whichever card was profiled last.
   Con::setBoolVariable("$SwapIntervalSupported", false);
   Con::setVariable("$pref::Video::displayDevice", "Voodoo2");
   Con::setBoolVariable("$pref::OpenGL::allowTexGen", true);
}
