/*
 * GuiClockHud stores only a signed millisecond offset from the platform's virtual time. setTime
 * picks that offset, getTimeMs adds it back, and onRender formats the sum as mm:ss, centred in the
 * control between an optional fill and frame. The two script methods convert between seconds and
 * these calls.
 */
#include "gui/hud/guiClockHud.h"

#include <cmath>
#include <cstdio>

#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/hud/hudCommon.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiClockHud);
ConsoleClassDoc(GuiClockHud, "A minutes:seconds clock over the game view, counting up from the time setTime "
                             "gives it. It runs with the engine's frame clock, the one $Sim::Time shows: "
                             "real time, each frame counted as at most 1.024 s. $timeScale and $timeAdvance "
                             "do not change its pace, so with $timeAdvance = 32 it keeps the real pace while "
                             "the game's ticks run faster or slower. It shows no hours: past 59:59 it reads "
                             "00:00 again.");

GuiClockHud::GuiClockHud()
    : mShowFill(true), mShowFrame(true), mFillColor(0, 0, 0, 0.5f), mFrameColor(0, 1, 0, 1),
      mTextColor(0, 1, 0, 1), mTimeOffset(0)
{
}

void GuiClockHud::initPersistFields()
{
   addGroup("Misc", "Colours of the clock.");
   addField("showFill", TypeBool, Offset(mShowFill, GuiClockHud), 1, nullptr,
            "Fill the control's rectangle with fillColor behind the time.");
   addField("showFrame", TypeBool, Offset(mShowFrame, GuiClockHud), 1, nullptr,
            "Draw a frame in frameColor round the control.");
   addField("fillColor", TypeColorF, Offset(mFillColor, GuiClockHud), 1, nullptr,
            "Background colour (red green blue alpha, 0 to 1).");
   addField("frameColor", TypeColorF, Offset(mFrameColor, GuiClockHud), 1, nullptr,
            "Frame colour (red green blue alpha, 0 to 1).");
   addField("textColor", TypeColorF, Offset(mTextColor, GuiClockHud), 1, nullptr,
            "Colour of the time (red green blue alpha, 0 to 1).");
   endGroup("Misc");
}

void GuiClockHud::setTime(F32 seconds)
{
   // Wraps like the sum in getTimeMs, so any base time reads back.
   const U32 base = U32(Hud::toS32(std::trunc(F64(seconds) * 1000.0)));
   mTimeOffset = S32(base - Platform::getVirtualTimeMs());
}

U32 GuiClockHud::getTimeMs() const
{
   return Platform::getVirtualTimeMs() + U32(mTimeOffset);
}

F32 GuiClockHud::getTime() const
{
   // Milliseconds become seconds here, e.g. 90500 becomes 90.5.
   return F32(getTimeMs()) * 0.001f;
}

void GuiClockHud::formatTime(U32 ms, char* out)
{
   // Example: 3725000 ms gives t = 3725, (3725 % 3600) / 60 = 2 and 3725 % 60 = 5, so "02:05"; the
   // full hour is dropped.
   const U32 t = ms / 1000;
   std::snprintf(out, 16, "%02u:%02u", (t % 3600) / 60, t % 60);
}

void GuiClockHud::onRender(Point2I offset, const RectI& updateRect)
{
   // The fill is drawn first, then the text, then the frame, so the frame lies over everything
   // else.
   if (mShowFill) dglDrawRectFill(updateRect, mFillColor.toColorI());

   char text[16];
   formatTime(getTimeMs(), text);
   if (mProfile && mProfile->mFont)
   {
      GFont* font = mProfile->mFont;
      Point2I at = offset;
      // Centring example: a 100-pixel-wide control and a 40-pixel-wide text move the text 30
      // pixels right; text wider than the control gets a negative shift.
      at.x += (mBounds.extent.x - S32(font->getStrWidth(text))) / 2;
      at.y += (mBounds.extent.y - S32(font->getHeight())) / 2;
      // The text colour is applied through bitmap modulation and cleared right after, so later
      // controls are not tinted.
      dglSetBitmapModulation(mTextColor);
      dglDrawText(font, at, text);
      dglClearBitmapModulation();
   }

   if (mShowFrame) dglDrawRect(updateRect, mFrameColor.toColorI());
}

ConsoleMethod(GuiClockHud, setTime, void, 3, 3, "(time in sec)Sets the current base time for the clock")
{
   object->setTime(F32(dAtof(argv[2])));
}

ConsoleMethod(GuiClockHud, getTime, F32, 2, 2, "()Returns current time in secs.")
{
   return object->getTime();
}
