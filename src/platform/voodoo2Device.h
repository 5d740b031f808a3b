#ifndef PLATFORM_VOODOO2DEVICE_H
#define PLATFORM_VOODOO2DEVICE_H

// The display device of a Voodoo2 add-on board: draws through the board's
// GL library ("3dfxvgl" with "glu32") and only runs full screen, in a fixed
// list of 16-bit modes chosen by the board flags the probe finds.

#include "core/tVector.h"
#include "platform/platformVideo.h"
#include "platform/types.h"

// Board flags, set by the probe.
enum Voodoo2BoardFlags
{
   Voodoo2Has800x600 = BIT(1),
   Voodoo2HasSLI = BIT(2) // two boards
};
extern U32 gVoodoo2BoardFlags;

// What the probe learns from the board's driver libraries.
struct GlideReport
{
   // Glide 2 ("glide2x").
   bool glide2Loaded = false;
   bool hasBoardQuery = false; // the board-count entry point exists
   S32 boardCount = 0;
   bool hasHardwareQuery = false; // init, hardware query and shutdown exist
   bool firstBoardSLI = false;
   U32 firstBoardMemoryMB = 0; // frame-buffer memory of the first board
   // Glide 3 ("glide3x").
   bool glide3Loaded = false;
   bool glide3EntryPoints = false; // init, string query and shutdown exist
   const char* hardwareString = nullptr; // the hardware string (query 0xA1)
};

class Voodoo2Device : public DisplayDevice
{
public:
   Voodoo2Device();

   // Probe with this system's driver libraries; null when no board is found.
   static DisplayDevice* create();
   // The probe's decision on a driver report: sets gVoodoo2BoardFlags and
   // makes the device, or clears them and gives null.
   static DisplayDevice* probe(const GlideReport& report);

   // The fixed mode list by the board flags.
   void init() override;
   bool activate(U32 width, U32 height, U32 bpp, bool fullScreen) override;
   void shutdown() override;
   bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt = false,
                      bool repaint = true) override;
   void swapBuffers() override;
   const char* getDriverInfo() override;
   // Always 0.8.
   bool getGammaCorrection(F32& gamma) override;
   // Through the board's gamma-ramp entry of the GL table.
   bool setGammaCorrection(F32 gamma) override;
   bool setVerticalSync(bool on) override;

   // Script preferences set at activation for the card (vendor, renderer).
   static void applyDevicePreferences(const char* vendor, const char* renderer);
};

namespace Voodoo2Modes
{
   // 640 x 480, then 800 x 600 with Voodoo2Has800x600, then with
   // Voodoo2HasSLI ("SLI detected.") 960 x 720 and 1024 x 768; all 16 bpp.
   void buildList(U32 boardFlags, Vector<Resolution>& list);
   // Flags of the first board: SLI gives 800 x 600, and SLI with 4 MB or
   // more of frame buffer also the SLI modes; a single board with 4 MB or
   // more gives 800 x 600.
   U32 flagsForBoard(bool sli, U32 memoryMB);
   // The listed mode equal to request, else the one with the least
   // |dh| + |dw| (depth not counted), the first on ties; request itself when
   // the list is empty.
   Resolution findClosest(const Vector<Resolution>& list, const Resolution& request);
}

#endif
