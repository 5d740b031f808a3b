#ifndef PLATFORM_OPENGLDEVICE_H
#define PLATFORM_OPENGLDEVICE_H

// The display device that draws through the system's own GL library, and
// the mode-list and gamma rules it follows.

#include "core/tVector.h"
#include "platform/platformVideo.h"
#include "platform/types.h"

class OpenGLDevice : public DisplayDevice
{
public:
   OpenGLDevice();

   // Probe: a device when a GL rendering context can be created, else null.
   static DisplayDevice* create();

   void init() override;
   bool activate(U32 width, U32 height, U32 bpp, bool fullScreen) override;
   void shutdown() override;
   bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt = false,
                      bool repaint = true) override;
   void swapBuffers() override;
   const char* getDriverInfo() override;
   bool getGammaCorrection(F32& gamma) override;
   bool setGammaCorrection(F32 gamma) override;
   bool setVerticalSync(bool on) override;

private:
   bool mRestoreGamma;
   U16 mOriginalRamp[256 * 3];
};

// Probe results shared with the other devices.
extern bool gBitDepthSwitchAllowed;
extern bool gOnly16BitDevice;

namespace OpenGLModes
{
   // Appends mode when it is at least 480 x 360, 16 or 32 bpp, of the desktop
   // depth unless depth switches are allowed, and not listed yet.
   void addMode(Vector<Resolution>& list, const Resolution& mode, bool bitDepthSwitchAllowed,
                U32 desktopBpp);
   // The listed mode equal to request, else the one with the least
   // |dh| + |dw| + (1 when the depth differs), the first on ties. request
   // itself when the list is empty.
   Resolution findClosest(const Vector<Resolution>& list, const Resolution& request);
   // A full-screen request becomes the closest listed mode; devices that
   // run only full screen ask for 16 bpp.
   void snapFullScreen(const Vector<Resolution>& list, bool fullScreenOnly, U32& width, U32& height,
                       U32& bpp);
   // Size of a window that fits the desktop: the last listed mode narrower
   // and lower than the desktop, else the first listed mode.
   bool windowedFallback(const Vector<Resolution>& list, U32 desktopWidth, U32 desktopHeight,
                         U32& width, U32& height);
   // Mean of ln(v / 65535) / ln(i / 256) over red entries 1-255 strictly
   // between 0 and 65535; false when there is no such entry.
   bool gammaFromRamp(const U16* red, F32& gamma);
   // ramp[i] = (i / 256)^gamma x 65535, truncated.
   void rampFromGamma(F32 gamma, U16* ramp);
}

#endif
