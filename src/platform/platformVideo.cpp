// Installed display devices, device choice under the video preferences, mode
// steps, gamma and the "Video" console functions.

#include "platform/platformVideo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/consoleDoc.h"
#include "platform/gameInterface.h"
#include "platform/platformAssert.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"

// The Video class owns every device in this list. destroy deletes them all.
Vector<DisplayDevice*> Video::smDeviceList;
DisplayDevice* Video::smCurrentDevice = nullptr;
Resolution Video::smCurrentRes;
bool Video::smIsFullScreen = false;
F32 Video::smGammaDelta = 0.0f;
// -1 marks the device's own gamma as unknown (see gammaKnown). Only getGammaCorrection replaces
// it, with a value read from the device.
F32 Video::smBaseGamma = -1.0f;
// Set during calls into the device, so deactivate and reactivate calls that arrive then return at
// once.
bool Video::smInDeviceCall = false;
bool Video::smIsDeactivated = false;
bool Video::smIsReactivating = false;
// Set when a device switch dropped the textures. The next successful activation restores them and
// clears it.
bool Video::smTexturesKilled = false;

namespace
{
   // Sets a flag for the lifetime of the scope.
   struct FlagScope
   {
      bool& mFlag;
      bool mOld;
      // Saves the previous value, so nested scopes such as reactivate's restore the outer state
      // rather than clearing it.
      explicit FlagScope(bool& flag)
         : mFlag(flag),
           mOld(flag)
      {
         mFlag = true;
      }
      ~FlagScope() { mFlag = mOld; }
   };

   bool gammaKnown(F32 base)
   {
      return base != -1.0f;
   }

   // Entries that are null or have no name are skipped. The comparison is case-sensitive, and the
   // result is the first match's index or -1.
   S32 findDevice(const Vector<DisplayDevice*>& list, const char* name)
   {
      for (U32 i = 0; i < list.size(); ++i)
         if (list[i] && list[i]->mDeviceName && std::strcmp(list[i]->mDeviceName, name) == 0)
            return S32(i);
      return -1;
   }

   // "$pref::Video::resolution" as "%d %d %d".
   Resolution preferredResolution()
   {
      S32 w = 0, h = 0, bpp = 0;
      // Fields sscanf cannot read stay 0, and negative numbers clamp to 0. For example, "800 600"
      // gives Resolution(800, 600, 0).
      std::sscanf(Con::getVariable("$pref::Video::resolution"), "%d %d %d", &w, &h, &bpp);
      return Resolution(U32(w > 0 ? w : 0), U32(h > 0 ? h : 0), U32(bpp > 0 ? bpp : 0));
   }

   bool preferredFullScreen()
   {
      return Con::getBoolVariable("$pref::Video::fullScreen", true);
   }

   void dropTextures()
   {
      if (gGame)
         gGame->dropTextures();
   }

   void restoreTextures()
   {
      if (gGame)
         gGame->restoreTextures();
   }
}

// ---- DisplayDevice -----------------------------------------------------------------

DisplayDevice::DisplayDevice()
   : mDeviceName(nullptr),
     mFullScreenOnly(false)
{
}

bool DisplayDevice::setResolution(U32 width, U32 height, U32 bpp)
{
   // Passes forceIt false and repaint true, and keeps the full-screen state Video has recorded.
   return setScreenMode(width, height, bpp, Video::isFullScreen(), false, true);
}

bool DisplayDevice::toggleFullScreen()
{
   const Resolution res = Video::getResolution();
   return setScreenMode(res.w, res.h, res.bpp, !Video::isFullScreen(), false, true);
}

// ---- Video -----------------------------------------------------------------------------

void Video::init()
{
   // Frees any earlier device list, so a second init starts with no devices and no current device.
   destroy();
   // A new device list starts with the device's own gamma unknown.
   smBaseGamma = -1.0f;
   smGammaDelta = 0.0f;
   smIsDeactivated = false;
   smTexturesKilled = false;
}

void Video::destroy()
{
   if (smCurrentDevice)
   {
      FlagScope scope(smInDeviceCall);
      // Shut down inside the scope, so a deactivate or reactivate arriving during the shutdown
      // returns at once.
      smCurrentDevice->shutdown();
   }
   // Cleared before the deletes because the current device is one of the list's entries.
   smCurrentDevice = nullptr;
   for (U32 i = 0; i < smDeviceList.size(); ++i)
      delete smDeviceList[i];
   smDeviceList.clear();
}

bool Video::installDevice(DisplayDevice* device)
{
   // Only null is rejected. The same device or name may be installed twice, and getDevice then
   // finds the first.
   if (!device)
      return false;
   smDeviceList.push_back(device);
   return true;
}

DisplayDevice* Video::getDevice(const char* name)
{
   if (!name)
      return nullptr;
   const S32 index = findDevice(smDeviceList, name);
   return index < 0 ? nullptr : smDeviceList[index];
}

U32 Video::getDeviceCount()
{
   return smDeviceList.size();
}

void Video::reset()
{
   // Only the recorded mode is cleared, and the current device stays set.
   smCurrentRes = Resolution(0, 0, 0);
   smIsFullScreen = false;
}

void Video::reportNoDevice()
{
   PlatformAssert::processAssert(
      PlatformAssert::Friendly, __FILE__, __LINE__,
      "Kestrova Games requires updated drivers with OpenGL support. Please update your graphics "
      "card drivers before continuing.  Click Ok to exit.",
      "Kestrova Games needs OpenGL drivers!");
}

bool Video::setDevice(const char* name, U32 width, U32 height, U32 bpp, bool fullScreen)
{
   if (!name)
      name = "";
   // All three indices are found before any entry is erased below.
   const S32 deviceIndex = findDevice(smDeviceList, name);
   const S32 openGLIndex = findDevice(smDeviceList, "OpenGL");
   const S32 d3dIndex = findDevice(smDeviceList, "D3D");

   // An unknown name is a failed request, not the end of the program: the
   // caller falls back to the next device.
   if (deviceIndex < 0)
   {
      Con::warnf("\"%s\" display device not found!", name);
      return false;
   }

   // The previous device is shut down before the preferences are checked. Even a call that
   // redirects or fails afterwards leaves the old device inactive, with its textures marked for
   // restoring.
   if (smCurrentDevice)
   {
      Con::printf("Deactivating the previous display device...");
      dropTextures();
      {
         FlagScope scope(smInDeviceCall);
         smCurrentDevice->shutdown();
      }
      smCurrentDevice = nullptr;
      smTexturesKilled = true;
   }

   // Preference redirects go only to a device that is installed; otherwise
   // the requested device is used.
   const bool isOpenGL = std::strcmp(name, "OpenGL") == 0;
   const bool isD3D = std::strcmp(name, "D3D") == 0;
   // Taken as a pointer before any erase, so the shifting of later entries by an erase does not
   // change which device is used.
   DisplayDevice* device = smDeviceList[deviceIndex];

   // When OpenGL is installed but not allowed, a request for OpenGL goes to D3D with the preferred
   // resolution rather than the requested one. If D3D is missing, OpenGL is used anyway. Any other
   // request deletes the OpenGL device from the list for good.
   if (openGLIndex >= 0 && !Con::getBoolVariable("$pref::Video::allowOpenGL"))
   {
      if (isOpenGL)
      {
         if (d3dIndex >= 0)
         {
            const Resolution res = preferredResolution();
            return setDevice("D3D", res.w, res.h, res.bpp, preferredFullScreen());
         }
      }
      else
      {
         DisplayDevice* openGL = smDeviceList[openGLIndex];
         smDeviceList.erase(U32(openGLIndex));
         delete openGL;
      }
   }
   else if (d3dIndex >= 0 && !Con::getBoolVariable("$pref::Video::allowD3D"))
   {
      // This mirrors the OpenGL case: D3D is installed but not allowed, so a D3D request goes to
      // OpenGL if present, and any other request deletes the D3D device.
      if (isD3D)
      {
         if (openGLIndex >= 0)
         {
            const Resolution res = preferredResolution();
            return setDevice("OpenGL", res.w, res.h, res.bpp, preferredFullScreen());
         }
      }
      else
      {
         DisplayDevice* d3d = smDeviceList[d3dIndex];
         smDeviceList.erase(U32(d3dIndex));
         delete d3d;
      }
   }
   else if (d3dIndex >= 0 && isOpenGL && !Con::getBoolVariable("$pref::Video::preferOpenGL") &&
            !Con::getBoolVariable("$pref::Video::appliedPref"))
   {
      // The first OpenGL request while D3D is installed and preferOpenGL is off goes to D3D.
      // Because appliedPref is set first, later OpenGL requests are no longer redirected. For
      // example, both devices installed with preferOpenGL and appliedPref false turns
      // setDevice("OpenGL", ...) into setDevice("D3D", preferred mode).
      const Resolution res = preferredResolution();
      Con::setBoolVariable("$pref::Video::appliedPref", true);
      return setDevice("D3D", res.w, res.h, res.bpp, preferredFullScreen());
   }
   else
      Con::setBoolVariable("$pref::Video::appliedPref", true);

   Con::printf("Activating the %s display device...", name);
   // Becomes current even when activate fails, so later mode calls still go to it.
   smCurrentDevice = device;
   bool activated;
   {
      FlagScope scope(smInDeviceCall);
      activated = device->activate(width, height, bpp, fullScreen);
   }
   // Cleared whether or not the activation succeeded.
   smIsDeactivated = false;
   if (!activated)
      return false;

   // On failure the flag stays set, so the next successful setDevice restores the textures.
   if (smTexturesKilled)
   {
      restoreTextures();
      smTexturesKilled = false;
   }

   F32 gamma = 0.0f;
   // If the base gamma is unknown, the device is asked, which also records it. The sum is then
   // reapplied, so base 1.0 with delta 0.2 sets 1.2. If neither source gives a base, gamma is left
   // alone.
   if (gammaKnown(smBaseGamma) || getGammaCorrection(gamma))
      setGammaCorrection(smBaseGamma + smGammaDelta);

   Con::evaluate("resetCanvas();");
   return true;
}

bool Video::setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen)
{
   if (!smCurrentDevice)
      return false;
   FlagScope scope(smInDeviceCall);
   return smCurrentDevice->setScreenMode(width, height, bpp, fullScreen, false, true);
}

bool Video::setResolution(U32 width, U32 height, U32 bpp)
{
   if (!smCurrentDevice)
      return false;
   // 0 keeps the current depth: setRes 1024 768 reuses smCurrentRes.bpp.
   if (bpp == 0)
      bpp = smCurrentRes.bpp;
   FlagScope scope(smInDeviceCall);
   return smCurrentDevice->setResolution(width, height, bpp);
}

bool Video::toggleFullScreen()
{
   if (!smCurrentDevice)
      return false;
   FlagScope scope(smInDeviceCall);
   return smCurrentDevice->toggleFullScreen();
}

bool Video::selectResolution(bool next)
{
   if (!smCurrentDevice)
      return false;
   const Vector<Resolution>& list = smCurrentDevice->mResolutionList;
   if (list.empty())
      return false;

   const Resolution cur = smCurrentRes;
   const Resolution* chosen = nullptr;
   if (next)
   {
      // Scans every entry except the last for the first one with the same depth, width at least
      // the current one and a different height. If none matches, it falls back to the last entry.
      // With the list 640x480x16, 800x600x16, 1024x768x16 and a current mode of 800x600x16, no
      // scanned entry matches, so 1024x768 is chosen.
      for (U32 i = 0; i + 1 < list.size(); ++i)
         if (list[i].bpp == cur.bpp && list[i].w >= cur.w && list[i].h != cur.h)
         {
            chosen = &list[i];
            break;
         }
      if (!chosen)
         chosen = &list.last();
   }
   else
   {
      // Scans from the end down to index 1 for the first entry with the same depth, width at most
      // the current one and a different height. Index 0 is reached only as the fallback. In the
      // example above, 1024x768 is too wide and 800x600 has the same height, so 640x480 is chosen.
      for (U32 i = list.size() - 1; i >= 1; --i)
         if (list[i].bpp == cur.bpp && list[i].w <= cur.w && list[i].h != cur.h)
         {
            chosen = &list[i];
            break;
         }
      if (!chosen)
         chosen = &list.first();
   }

   // The fallback entry may have another depth, and then the mode is left as it is.
   if (chosen->bpp != cur.bpp)
      return false;
   const Resolution target = *chosen;
   return setResolution(target.w, target.h, target.bpp);
}

bool Video::prevRes()
{
   return selectResolution(false);
}

bool Video::nextRes()
{
   return selectResolution(true);
}

const char* Video::getDeviceList()
{
   // Each name gets one extra byte for its tab or the terminator, plus one. For "OpenGL" and "D3D"
   // this gives 1+7+4 = 12 bytes, and "OpenGL\tD3D" needs 11.
   U32 length = 1;
   for (U32 i = 0; i < smDeviceList.size(); ++i)
      length += U32(std::strlen(smDeviceList[i]->mDeviceName)) + 1;
   char* result = Con::getReturnBuffer(length);
   result[0] = 0;
   for (U32 i = 0; i < smDeviceList.size(); ++i)
   {
      if (i)
         std::strcat(result, "\t");
      std::strcat(result, smDeviceList[i]->mDeviceName);
   }
   return result;
}

const char* Video::getDriverInfo()
{
   return smCurrentDevice ? smCurrentDevice->getDriverInfo() : nullptr;
}

void Video::swapBuffers()
{
   if (smCurrentDevice)
      smCurrentDevice->swapBuffers();
}

bool Video::getGammaCorrection(F32& gamma)
{
   if (!smCurrentDevice)
      return false;
   if (!smCurrentDevice->getGammaCorrection(gamma))
      return false;
   // Every successful read replaces the base that later gamma changes add the delta to.
   smBaseGamma = gamma;
   return true;
}

bool Video::setGammaCorrection(F32 gamma)
{
   return smCurrentDevice ? smCurrentDevice->setGammaCorrection(gamma) : false;
}

bool Video::setVerticalSync(bool on)
{
   return smCurrentDevice ? smCurrentDevice->setVerticalSync(on) : false;
}

void Video::setGammaFromScript(F32 value)
{
   // The negated test also turns NaN into 0.
   if (!(value >= 0.0f))
      value = 0.0f;
   if (value > 1.0f)
      value = 1.0f;
   // 0.5 gives delta 0, so the device's own gamma is kept. 0 gives +0.5 and 1 gives -0.5, and 0.25
   // gives 0.25.
   const F32 delta = 0.5f - value;
   if (delta != smGammaDelta)
   {
      F32 gamma = 0.0f;
      // When no base can be found, the delta is only stored. setDevice or reactivate applies it
      // once a base is known.
      if (!gammaKnown(smBaseGamma) && !getGammaCorrection(gamma))
      {
         smGammaDelta = delta;
         return;
      }
      setGammaCorrection(smBaseGamma + delta);
   }
   smGammaDelta = delta;
}

void Video::deactivate()
{
   if (smInDeviceCall)
      return;
   if (gGame)
      gGame->deactivate(smIsFullScreen);
   // In a window only the game object is told. In full screen the textures are also dropped, the
   // device is shut down and the window is minimized.
   if (smIsFullScreen && smCurrentDevice)
   {
      FlagScope scope(smInDeviceCall);
      dropTextures();
      smCurrentDevice->shutdown();
      Platform::minimizeWindow();
   }
   // Set in both modes, and only setDevice or a full-screen reactivate clears it.
   smIsDeactivated = true;
}

void Video::reactivate()
{
   if (smInDeviceCall)
      return;
   if (smIsFullScreen && smCurrentDevice)
   {
      FlagScope scope(smInDeviceCall);
      // Lets device code check isReactivating while activate runs.
      FlagScope reactivating(smIsReactivating);
      const Resolution res = smCurrentRes;
      // The recorded mode is restored in full screen, and the result is not checked.
      smCurrentDevice->activate(res.w, res.h, res.bpp, true);
      restoreTextures();
      smIsDeactivated = false;
      if (gammaKnown(smBaseGamma))
         setGammaCorrection(smBaseGamma + smGammaDelta);
   }
   // The game object is reactivated in both modes, whether or not the device was restarted.
   if (gGame)
      gGame->activate();
}

void Video::filterResolutionList(Vector<Resolution>& list, bool clipHigh, bool only16)
{
   // Walks from the end, so erasing entry i does not shift an entry that has not been checked yet.
   for (U32 i = list.size(); i-- > 0;)
   {
      const Resolution& res = list[i];
      if ((clipHigh && (res.w > 1152 || res.h > 864)) || (only16 && res.bpp == 32))
         list.erase(i);
   }
}

// ---- console functions ------------------------------------------------------------------

namespace
{
   U32 argU32(const char* text)
   {
      // atoi gives 0 for text that is not a number, and negative values also become 0.
      const S32 value = std::atoi(text);
      return value > 0 ? U32(value) : 0;
   }
}

ConsoleFunctionGroupBegin(Video, "Video control functions.");

ConsoleFunction(setDisplayDevice, bool, 2, 6,
                "( string deviceName, int width, int height=NULL, int bpp=NULL, bool "
                "fullScreen=NULL )Attempt to set the screen mode using as much information as is "
                "provided.")
{
   const Resolution cur = Video::getResolution();
   // Missing arguments keep the current mode, so a call with only the device name reuses the
   // current width, height, depth and full-screen flag.
   const U32 width = argc > 2 ? argU32(argv[2]) : cur.w;
   const U32 height = argc > 3 ? argU32(argv[3]) : cur.h;
   const U32 bpp = argc > 4 ? argU32(argv[4]) : cur.bpp;
   const bool fullScreen = argc > 5 ? Platform::stringToBool(argv[5]) : Video::isFullScreen();
   return Video::setDevice(argv[1], width, height, bpp, fullScreen);
}

ConsoleFunction(setScreenMode, bool, 5, 5, "( int width, int height, int bpp, bool fullScreen )")
{
   return Video::setScreenMode(argU32(argv[1]), argU32(argv[2]), argU32(argv[3]),
                               Platform::stringToBool(argv[4]));
}

ConsoleFunction(toggleFullScreen, bool, 1, 1, "()Switches between full screen and a window.")
{
   return Video::toggleFullScreen();
}

ConsoleFunction(isFullScreen, bool, 1, 1, "Is the game running full-screen?")
{
   return Video::isFullScreen();
}

ConsoleFunction(switchBitDepth, bool, 1, 1, "Switch between 16 or 32 bits. Only works in full screen.")
{
   if (!Video::isFullScreen())
   {
      Con::warnf("Can only switch bit depth in full-screen mode!");
      return false;
   }
   const Resolution res = Video::getResolution();
   // 16 becomes 32, and any other depth, including 0, becomes 16.
   return Video::setResolution(res.w, res.h, res.bpp == 16 ? 32 : 16);
}

ConsoleFunction(prevResolution, bool, 1, 1, "Switch to previous resolution.")
{
   return Video::prevRes();
}

ConsoleFunction(nextResolution, bool, 1, 1, "Switch to next resolution.")
{
   return Video::nextRes();
}

ConsoleFunction(getRes, const char*, 1, 1, "Get the width, height, and bitdepth of the screen.")
{
   const Resolution res = Video::getResolution();
   char* result = Con::getReturnBuffer(48);
   Platform::stringPrintf(result, 48, "%d %d %d", S32(res.w), S32(res.h), S32(res.bpp));
   return result;
}

ConsoleFunction(setRes, bool, 3, 4, "( int width, int height, int bpp=NULL )")
{
   U32 bpp = 0;
   if (argc == 4)
   {
      bpp = argU32(argv[3]);
      // Any depth other than 16 or 32 becomes 0, which Video::setResolution takes as keeping the
      // current depth.
      if (bpp != 16 && bpp != 32)
         bpp = 0;
   }
   return Video::setResolution(argU32(argv[1]), argU32(argv[2]), bpp);
}

ConsoleFunction(getDisplayDeviceList, const char*, 1, 1,
                "()Returns the display devices' names, separated by tabs.")
{
   return Video::getDeviceList();
}

ConsoleFunction(getResolutionList, const char*, 2, 2,
                "(string deviceName)Returns the device's resolutions as \"w h bpp\", separated by tabs.")
{
   DisplayDevice* device = Video::getDevice(argv[1]);
   if (!device)
   {
      Con::warnf("\"%s\" display device not found!", argv[1]);
      return "";
   }
   // The device's own list is filtered in place, so the excluded modes are also gone for
   // prevResolution and nextResolution.
   Video::filterResolutionList(device->mResolutionList,
                               Con::getBoolVariable("$pref::Video::clipHigh"),
                               Con::getBoolVariable("$pref::Video::only16"));
   const Vector<Resolution>& list = device->mResolutionList;
   if (list.empty())
      return "";
   // 36 bytes per entry leaves room for three numbers of up to 10 digits, two spaces and a tab.
   const U32 size = list.size() * 36 + 1;
   char* result = Con::getReturnBuffer(size);
   U32 used = 0;
   result[0] = 0;
   for (U32 i = 0; i < list.size(); ++i)
      used += U32(Platform::stringPrintf(result + used, size - used, i ? "\t%d %d %d" : "%d %d %d",
                                         S32(list[i].w), S32(list[i].h), S32(list[i].bpp)));
   return result;
}

ConsoleFunction(getVideoDriverInfo, const char*, 1, 1,
                "()Returns the video driver's vendor, renderer and version.")
{
   const char* info = Video::getDriverInfo();
   return info ? info : "";
}

ConsoleFunction(isDeviceFullScreenOnly, bool, 2, 2, "( string deviceName )")
{
   DisplayDevice* device = Video::getDevice(argv[1]);
   if (!device)
   {
      Con::warnf("\"%s\" display device not found!", argv[1]);
      return false;
   }
   return device->isFullScreenOnly();
}

ConsoleFunction(videoSetGammaCorrection, void, 2, 2, "videoSetGammaCorrection(gamma);")
{
   // Text that is not a number reads as 0, so the gamma is the device's own plus 0.5.
   Video::setGammaFromScript(F32(std::atof(argv[1])));
}

ConsoleFunction(setVerticalSync, bool, 2, 2, "setVerticalSync( bool f )")
{
   return Video::setVerticalSync(Platform::stringToBool(argv[1]));
}

ConsoleFunctionGroupEnd(Video);

// Script callbacks made here, for the scripting reference.
ConsoleFunctionCallbackDoc(resetCanvas, "",
                           "After a display device is activated, and after a screen mode change that asks "
                           "for a repaint, so that the script can redraw the canvas.");
