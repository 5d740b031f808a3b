#ifndef PLATFORM_D3DDEVICE_H
#define PLATFORM_D3DDEVICE_H

// The display device that runs the engine's GL calls through a
// GL-over-Direct3D wrapper library pair ("opengl2d3d.dll", "glu2d3d.dll",
// window-system entry points prefixed "wd3d"). Offered only where the
// wrapper loads and an OpenGL device is installed.

#include "core/tVector.h"
#include "platform/platformVideo.h"
#include "platform/types.h"

class D3DDevice : public DisplayDevice
{
public:
   D3DDevice();

   // Probe with this system's OS check and wrapper test; null when the
   // wrapper is not usable here.
   static DisplayDevice* create();

   // Checks the wrapper can describe pixel format 1 on a test window while
   // the wrapper libraries are loaded.
   typedef bool (*WrapperTest)();
   // The probe's steps: nothing on an OS that cannot run the wrapper or
   // without an installed OpenGL device; else the wrapper is loaded, tested
   // and unloaded again, and a device made when the test passes (full-screen
   // only when the OpenGL device is).
   static DisplayDevice* probe(bool osAllowsWrapper, WrapperTest wrapperWorks);

   void init() override;
   bool activate(U32 width, U32 height, U32 bpp, bool fullScreen) override;
   void shutdown() override;
   bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt = false,
                      bool repaint = true) override;
   void swapBuffers() override;
   const char* getDriverInfo() override;
   bool getGammaCorrection(F32& gamma) override;
   bool setGammaCorrection(F32 gamma) override;
   // The wrapper has no swap control.
   bool setVerticalSync(bool on) override;

   // Script preferences set at activation for the card (vendor, renderer).
   static void applyDevicePreferences(const char* vendor, const char* renderer);

private:
   bool mRestoreGamma;
   U16 mOriginalRamp[256 * 3];
};

namespace D3DModes
{
   enum
   {
      MinWidth = 640,
      MinHeight = 480
   };
   // Appends mode by the OpenGL device's rule, further limited to at least
   // 640 x 480 and to 16 bpp when the system is 16-bit only.
   void addMode(Vector<Resolution>& list, const Resolution& mode, bool only16Bit,
                bool bitDepthSwitchAllowed, U32 desktopBpp);
}

// The "%s\t%s\t%s\t%s" text of the GL vendor, renderer, version and
// extension strings (empty for any the driver does not give), in a console
// return buffer. Shared by the devices that draw through GL.
const char* glDriverInfoText();

#endif
