#ifndef GUI_HUD_GUICLOCKHUD_H
#define GUI_HUD_GUICLOCKHUD_H

// A minutes:seconds clock over the game view. Its time is the virtual time
// plus an offset that setTime chooses, so it stops and runs with the game.

#include "core/color.h"
#include "gui/core/guiControl.h"

class GuiClockHud : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiClockHud();

   DeclareConsoleClass(GuiClockHud);
   static void initPersistFields();

   void onRender(Point2I offset, const RectI& updateRect) override;

   // The clock shows seconds from now on; t is clamped to what fits.
   void setTime(F32 seconds);
   F32 getTime() const;
   // Clock time in ms: virtual time + offset, modulo 2^32.
   U32 getTimeMs() const;

   // "mm:ss" of a clock time; hours are not shown. out holds 16 bytes.
   static void formatTime(U32 ms, char* out);

   bool mShowFill;
   bool mShowFrame;
   ColorF mFillColor;
   ColorF mFrameColor;
   ColorF mTextColor;

private:
   S32 mTimeOffset; // ms
};

#endif
