#ifndef PLATFORM_PLATFORMVIDEO_H
#define PLATFORM_PLATFORMVIDEO_H

// Display devices and video modes: the abstract device, the list of
// installed devices, the current device and mode, device choice under the
// video preferences, gamma and vertical sync.

#include "core/tVector.h"
#include "platform/types.h"

struct Resolution
{
   U32 w;
   U32 h;
   U32 bpp;

   Resolution(U32 width = 0, U32 height = 0, U32 bitsPerPixel = 0)
      : w(width),
        h(height),
        bpp(bitsPerPixel)
   {
   }

   bool operator==(const Resolution& other) const
   {
      return w == other.w && h == other.h && bpp == other.bpp;
   }
   bool operator!=(const Resolution& other) const { return !(*this == other); }
};

class DisplayDevice
{
public:
   const char* mDeviceName;          // "OpenGL", "D3D" or "Voodoo2"
   Vector<Resolution> mResolutionList; // filled by init()
   bool mFullScreenOnly;

   DisplayDevice();
   virtual ~DisplayDevice() {}

   // Builds the resolution list (called by the subclass constructor).
   virtual void init() = 0;
   virtual bool activate(U32 width, U32 height, U32 bpp, bool fullScreen) = 0;
   virtual void shutdown() = 0;
   virtual bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt = false,
                              bool repaint = true) = 0;
   // Base: setScreenMode with the current full-screen flag.
   virtual bool setResolution(U32 width, U32 height, U32 bpp);
   // Base: setScreenMode with the current mode and the opposite flag.
   virtual bool toggleFullScreen();
   virtual void swapBuffers() = 0;
   virtual const char* getDriverInfo() = 0;
   virtual bool getGammaCorrection(F32& gamma) = 0;
   virtual bool setGammaCorrection(F32 gamma) = 0;
   virtual bool setVerticalSync(bool on) = 0;

   const char* getDeviceName() const { return mDeviceName; }
   bool isFullScreenOnly() const { return mFullScreenOnly; }
};

class Video
{
public:
   static void init();
   static void destroy();

   static bool installDevice(DisplayDevice* device);
   static DisplayDevice* getDevice(const char* name);
   static U32 getDeviceCount();

   static void reset();
   static bool setDevice(const char* name, U32 width, U32 height, U32 bpp, bool fullScreen);
   static bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen);
   static bool setResolution(U32 width, U32 height, U32 bpp);
   static bool toggleFullScreen();
   static bool prevRes();
   static bool nextRes();

   static Resolution getResolution() { return smCurrentRes; }
   static bool isFullScreen() { return smIsFullScreen; }
   static DisplayDevice* getCurrentDevice() { return smCurrentDevice; }

   // Installed device names joined by tabs.
   static const char* getDeviceList();
   static const char* getDriverInfo();
   static void swapBuffers();
   // Stores the device's gamma as the base gamma.
   static bool getGammaCorrection(F32& gamma);
   static bool setGammaCorrection(F32 gamma);
   static bool setVerticalSync(bool on);

   static void deactivate();
   static void reactivate();
   static bool isDeactivated() { return smIsDeactivated; }
   static bool isReactivating() { return smIsReactivating; }
   static bool isInDeviceCall() { return smInDeviceCall; }

   // ---- state written by the devices -------------------------------------
   static Resolution smCurrentRes;
   static bool smIsFullScreen;

   // ---- gamma (console function videoSetGammaCorrection) ----------------------
   // Clamps value to [0, 1]; 0.5 is the device's own gamma.
   static void setGammaFromScript(F32 value);
   static F32 getGammaDelta() { return smGammaDelta; }
   static F32 getBaseGamma() { return smBaseGamma; }

   // Removes the entries the clipHigh/only16 preferences exclude from list.
   static void filterResolutionList(Vector<Resolution>& list, bool clipHigh, bool only16);

   // The friendly stop used when no display device can be set at all.
   static void reportNoDevice();

private:
   static Vector<DisplayDevice*> smDeviceList;
   static DisplayDevice* smCurrentDevice;
   static F32 smGammaDelta;
   static F32 smBaseGamma;
   static bool smInDeviceCall;
   static bool smIsDeactivated;
   static bool smIsReactivating;
   static bool smTexturesKilled;

   static bool selectResolution(bool next);
};

#endif
