// The GL-over-Direct3D device: probe steps, mode rule and the preferences it
// sets. The window-bound operations are in d3dDeviceWindow.cpp.

#include "platform/d3dDevice.h"

#include <cstring>

#include "console/console.h"
#include "platform/openGLDevice.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"

namespace
{
   const char* const c_wrapperGL = "opengl2d3d.dll";
   const char* const c_wrapperGLU = "glu2d3d.dll";

   bool sameText(const char* a, const char* b)
   {
      return std::strcmp(a ? a : "", b ? b : "") == 0;
   }
}

const char* glDriverInfoText()
{
   const char* parts[4] = {
      reinterpret_cast<const char*>(glGetString(GL_VENDOR)),
      reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
      reinterpret_cast<const char*>(glGetString(GL_VERSION)),
      reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)),
   };
   U32 size = 4;
   for (const char*& part : parts)
   {
      part = part ? part : "";
      size += U32(std::strlen(part));
   }
   char* result = Con::getReturnBuffer(size);
   Platform::stringPrintf(result, size, "%s\t%s\t%s\t%s", parts[0], parts[1], parts[2], parts[3]);
   return result;
}

// Filters a mode before the shared OpenGL rule sees it, so a mode is only added when it is at
// least 640 x 480 and, on a 16-bit-only system, exactly 16 bpp; everything else about acceptance
// is decided by OpenGLModes::addMode.
void D3DModes::addMode(Vector<Resolution>& list, const Resolution& mode, bool only16Bit,
                       bool bitDepthSwitchAllowed, U32 desktopBpp)
{
   if (mode.w < MinWidth || mode.h < MinHeight)
      return;
   if (only16Bit && mode.bpp != 16)
      return;
   OpenGLModes::addMode(list, mode, bitDepthSwitchAllowed, desktopBpp);
}

DisplayDevice* D3DDevice::probe(bool osAllowsWrapper, WrapperTest wrapperWorks)
{
   if (!osAllowsWrapper)
      return nullptr;
   DisplayDevice* openGL = Video::getDevice("OpenGL");
   if (!openGL)
      return nullptr;

   // Any GL libraries still loaded are dropped first, so the pair is loaded fresh for the test.
   glUnloadLibraries();
   if (!glLoadLibraries(c_wrapperGL, c_wrapperGLU))
   {
      // A library of the pair may have loaded: leave none behind.
      glUnloadLibraries();
      return nullptr;
   }
   // A null test counts as a failure, so no device is made without one.
   const bool works = wrapperWorks && wrapperWorks();
   // The libraries are unloaded whether or not the test passed; activate loads them again when the
   // device is used.
   glUnloadLibraries();
   if (!works)
      return nullptr;

   D3DDevice* device = new D3DDevice;
   // The full-screen-only flag is copied from the OpenGL device, which must exist by this point.
   device->mFullScreenOnly = openGL->isFullScreenOnly();
   return device;
}

void D3DDevice::applyDevicePreferences(const char* vendor, const char* renderer)
{
   Con::setVariable("$pref::Video::displayDevice", "D3D");
   Con::setBoolVariable("$SwapIntervalSupported", false);
   Con::setBoolVariable("$pref::OpenGL::allowTexGen", false);
   Con::setBoolVariable("$pref::environmentMaps", false);

   // The four preferences above are set on every activation. The card profile below is skipped
   // when system profiling is disabled.
   if (Con::getBoolVariable("$DisableSystemProfiling"))
      return;
   // The profile is also skipped when the card matches the vendor and renderer stored at the last
   // profiling; a null name compares equal to an empty one.
   if (sameText(vendor, Con::getVariable("$pref::Video::profiledVendor")) &&
       sameText(renderer, Con::getVariable("$pref::Video::profiledRenderer")))
      return;
   // The wrapper's fixed settings; no card profile script runs for it.
   Con::setBoolVariable("$pref::Video::safeModeOn", true);
   Con::setBoolVariable("$pref::OpenGL::disableEXTCompiledVertexArray", false);
   Con::setBoolVariable("$pref::OpenGL::disableSubImage", false);
   Con::setBoolVariable("$pref::OpenGL::noEnvColor", true);
   Con::setBoolVariable("$pref::OpenGL::disableARBTextureCompression", false);
   Con::setBoolVariable("$pref::Interior::lockArrays", true);
   Con::setBoolVariable("$pref::TS::skipFirstFog", false);
   Con::setBoolVariable("$pref::OpenGL::disableEXTFogCoord", false);
   // Storing the names makes the next activation on the same card stop at the check above.
   Con::setVariable("$pref::Video::profiledVendor", vendor ? vendor : "");
   Con::setVariable("$pref::Video::profiledRenderer", renderer ? renderer : "");
}

bool D3DDevice::setVerticalSync(bool)
{
   return false;
}

const char* D3DDevice::getDriverInfo()
{
   return glDriverInfoText();
}
