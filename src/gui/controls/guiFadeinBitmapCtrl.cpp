/*
 * Draws the parent's bitmap and children, then covers them with a black rectangle whose alpha
 * follows the real-time clock from the moment the control wakes. updateFade turns the elapsed time
 * into that alpha and sets done once fade-in, wait and fade-out have all passed. onWake has to run
 * before the first render, because it stores the start time the fade is measured from. Mouse
 * presses and keys both go to the script method click.
 */
#include "gui/controls/guiFadeinBitmapCtrl.h"

#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "platform/platformTime.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiFadeinBitmapCtrl);
ConsoleClassDoc(
    GuiFadeinBitmapCtrl,
    "A splash picture that comes out of black, stays and fades back to black from the moment it wakes, then "
    "sets done. A click calls the script method click, so that the splash can be skipped. A key calls it "
    "only while the splash holds the keyboard focus, which a click does not give it: its profile needs "
    "canKeyFocus and a script must call makeFirstResponder(true) (or the profile also sets tab).");

GuiFadeinBitmapCtrl::GuiFadeinBitmapCtrl()
    : mFadeinTime(1000), mWaitTime(2000), mFadeoutTime(1000), mDone(false), mWakeTime(0)
{
}

void GuiFadeinBitmapCtrl::initPersistFields()
{
   addField("fadeinTime", TypeS32, Offset(mFadeinTime, GuiFadeinBitmapCtrl), 1, nullptr,
            "Time in milliseconds the picture takes to come out of black.");
   addField("waitTime", TypeS32, Offset(mWaitTime, GuiFadeinBitmapCtrl), 1, nullptr,
            "Time in milliseconds the picture stays fully shown.");
   addField("fadeoutTime", TypeS32, Offset(mFadeoutTime, GuiFadeinBitmapCtrl), 1, nullptr,
            "Time in milliseconds the picture takes to fade back to black; 0 leaves it shown once done is set.");
   addField("done", TypeBool, Offset(mDone, GuiFadeinBitmapCtrl), 1, nullptr,
            "Set to true once the fade-out has ended; scripts poll it to move on.");
}

bool GuiFadeinBitmapCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // Restarts the sequence each time the control wakes, so a splash that is shown again also fades
   // in again.
   mWakeTime = Platform::getRealMilliseconds();
   return true;
}

U8 GuiFadeinBitmapCtrl::updateFade()
{
   // Unsigned difference: right across a wrap of the tick count.
   const U32 elapsed = Platform::getRealMilliseconds() - mWakeTime;
   // 64-bit sums: the times are script fields and may be large or negative.
   const S64 fadeIn = mFadeinTime;
   const S64 shown = fadeIn + mWaitTime;
   const S64 over = shown + mFadeoutTime;
   // Worked example with 1000, 2000 and 1000: at 250 ms the alpha is 255 - 0.25 * 255, which
   // truncates to 191. At 1500 ms it is 0, and at 3500 ms it is (3500 - 3000) * 255 / 1000 = 127.
   // A zero or negative fade-in never passes this test, so it is never divided by.
   if (S64(elapsed) < fadeIn) return U8(S32(255.0f - F32(elapsed) / F32(fadeIn) * 255.0f));
   if (S64(elapsed) < shown) return 0;
   // Reached only with a positive fade-out time.
   if (S64(elapsed) < over) return U8((S64(elapsed) - shown) * 255 / mFadeoutTime);
   // Set again on every call from here on, not only on the first.
   mDone = true;
   // A zero fade-out leaves the picture shown. Any other value, negative included, keeps it
   // covered in black.
   return mFadeoutTime == 0 ? 0 : 255;
}

void GuiFadeinBitmapCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   const U8 alpha = updateFade();
   // The children left the clip rectangle at the last one's; the overlay
   // covers them all.
   dglSetClipRect(updateRect);
   dglDrawRectFill(RectI(offset, mBounds.extent), ColorI(0, 0, 0, alpha));
}

void GuiFadeinBitmapCtrl::onMouseDown(const GuiEvent&)
{
   Con::executef(this, 1, "click");
}

bool GuiFadeinBitmapCtrl::onKeyDown(const GuiEvent&)
{
   Con::executef(this, 1, "click");
   return true;
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiFadeinBitmapCtrl, click, "%this", "the control",
                   "When the control is clicked, or a key is pressed while it holds the keyboard focus (see "
                   "the class); the script usually ends the splash screen.");
