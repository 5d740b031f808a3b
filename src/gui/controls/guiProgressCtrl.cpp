/*
 * Keeps a progress value in 0..1 and draws it as a bar whose width is that fraction of the
 * control's width. The value can be set from script through setScriptValue, or pulled from the
 * bound variable in onPreRender before each frame. With autoUpdate on, stepAutoUpdate advances it
 * from onRender using real-time deltas measured from mLastUpdate. onRender draws a three-piece
 * bitmap skin when the profile's bitmap array has been sliced into at least three rects, and a
 * filled, optionally bordered rectangle otherwise; onWake and the setProfile console method do
 * that slicing.
 */
#include "gui/controls/guiProgressCtrl.h"

#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiProgressCtrl);
ConsoleClassDoc(GuiProgressCtrl,
                "A progress bar over a value from 0 to 1, taken from Variable when one is named. Drawn from "
                "a three-piece bitmap array in its profile, or as a filled rectangle.");

namespace
{
F32 clampProgress(F32 value)
{
   // The upper bound is tested first, so 1.5 gives 1. A value like -0.2 or NaN then fails the test
   // below and gives 0, and 0.4 passes through unchanged.
   if (value > 1.0f) return 1.0f;
   // Also catches NaN.
   if (!(value > 0.0f)) return 0.0f;
   return value;
}

// The bar restarts from empty once it runs this far past full.
const F32 LoopLimit = 1.1f;
} // namespace

GuiProgressCtrl::GuiProgressCtrl()
    : mAutoUpdate(false), mAutoUpdateAmount(0.0f), mProgress(0.0f), mLastUpdate(0)
{
}

void GuiProgressCtrl::initPersistFields()
{
   addField("autoUpdate", TypeBool, Offset(mAutoUpdate, GuiProgressCtrl), 1, nullptr,
            "Advance the bar by itself on the real clock and start again from empty a little past full, as "
            "on loading screens.");
   addField("autoUpdateAmount", TypeF32, Offset(mAutoUpdateAmount, GuiProgressCtrl), 1, nullptr,
            "Speed of the automatic advance, in bar lengths per second.");
}

bool GuiProgressCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   mProfile->sliceBitmapArray();
   // Zero marks the clock as not started, so the first auto-update step after waking only records
   // the time instead of adding the time spent asleep.
   mLastUpdate = 0;
   return true;
}

const char* GuiProgressCtrl::getScriptValue()
{
   // A 64-byte console buffer is ample for %g of a value up to the loop limit; 0.25 prints as
   // "0.25".
   char* buffer = Con::getReturnBuffer(64);
   dSprintf(buffer, 64, "%g", mProgress);
   return buffer;
}

void GuiProgressCtrl::setScriptValue(const char* value)
{
   // A null value sets 0. Any other text is parsed and clamped, so "2" shows a full bar.
   mProgress = clampProgress(value ? dAtof(value) : 0.0f);
   requestRedraw();
}

void GuiProgressCtrl::onPreRender()
{
   // When getVariable gives null the progress keeps whatever script or auto-update last set.
   const char* value = getVariable();
   if (!value) return;
   const F32 progress = clampProgress(dAtof(value));
   // Redraws only on a real change, so an unchanged variable costs no repaint.
   if (progress != mProgress)
   {
      mProgress = progress;
      requestRedraw();
   }
}

void GuiProgressCtrl::stepAutoUpdate()
{
   const U32 now = Platform::getRealMilliseconds();
   if (mLastUpdate == 0) mLastUpdate = now;
   // Unsigned subtraction keeps the delta right even when the millisecond counter wraps between
   // steps.
   const U32 dt = now - mLastUpdate;
   mLastUpdate = now;
   // Two steps in the same millisecond add nothing.
   if (dt == 0) return;
   // The amount is per second, so milliseconds scale by 0.001: an amount of 0.5 over 100 ms adds
   // 0.05.
   mProgress += mAutoUpdateAmount * 0.001f * F32(dt);
   // Past the limit, e.g. at 1.12, the bar restarts at exactly 0 and the excess is dropped.
   if (mProgress > LoopLimit) mProgress = 0.0f;
}

void GuiProgressCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // Here the auto-update step runs once per render of this control.
   if (mAutoUpdate) stepAutoUpdate();
   // Between 1 and the loop limit the bar is drawn past full.
   const S32 width = S32(F32(mBounds.extent.x) * mProgress);
   const Vector<RectI>& pieces = mProfile->mBitmapArrayRects;
   // With fewer than three pieces the bar is a plain fill: a 200-pixel control at progress 0.3
   // fills 60 pixels.
   if (pieces.size() < 3)
   {
      if (width > 0) dglDrawRectFill(RectI(offset, Point2I(width, mBounds.extent.y)), mProfile->mFillColor);
      if (mProfile->mBorder)
      {
         const ColorI& border = mProfile->mBorderColor;
         dglDrawRect(RectI(offset, mBounds.extent), border);
         // The inner border is the border colour at 75%, rounded to nearest: a red of 200 gives
         // 150.5, which truncates to 150. It is always fully opaque.
         const ColorI inner(U8(S32(border.red * 0.75f + 0.5f)), U8(S32(border.green * 0.75f + 0.5f)),
                            U8(S32(border.blue * 0.75f + 0.5f)), 255);
         dglDrawRect(RectI(offset.x + 1, offset.y + 1, mBounds.extent.x - 2, mBounds.extent.y - 2), inner);
      }
   }
   else
   {
      const TextureRef& texture = mProfile->mTextureHandle;
      const RectI& left = pieces[0];
      const RectI& middle = pieces[1];
      const RectI& right = pieces[2];
      // This is the x where the right end piece starts: a control 200 wide with a 10-pixel right
      // piece gives 190.
      const S32 rightStart = mBounds.extent.x - right.extent.x;
      dglClearBitmapModulation();
      // The left piece is cut to the bar width, so a bar narrower than the left end shows only
      // part of it.
      if (width > 0)
         dglDrawBitmapSR(texture, offset,
                         RectI(left.point, Point2I(getMin(width, left.extent.x), left.extent.y)));
      if (width > left.extent.x)
      {
         // One texel in from each side, so the stretch never samples the
         // separator lines of the array.
         const RectI source(middle.point.x + 1, middle.point.y, middle.extent.x - 2, middle.extent.y);
         // The middle spans from the left end to the bar width or the right end's start, whichever
         // is smaller. With a left piece 10 wide, rightStart 190 and width 120, it is 110 pixels
         // wide.
         const RectI target(offset.x + left.extent.x, offset.y, getMin(width, rightStart) - left.extent.x,
                            middle.extent.y);
         dglDrawBitmapStretchSR(texture, target, source);
      }
      // The right end appears only once the bar passes rightStart, and is cut to the excess: width
      // 195 with rightStart 190 draws 5 pixels of it.
      if (width > rightStart)
         dglDrawBitmapSR(
             texture, Point2I(offset.x + rightStart, offset.y),
             RectI(right.point, Point2I(getMin(width - rightStart, right.extent.x), right.extent.y)));
   }
   renderChildren(offset, updateRect);
}

ConsoleMethod(GuiProgressCtrl, setAutoUpdate, void, 3, 3, "(bool)")
{
   object->mAutoUpdate = Platform::stringToBool(argv[2]);
}

ConsoleMethod(GuiProgressCtrl, setProfile, void, 3, 3, "(GuiControlProfile p)")
{
   // Unknown names and objects that are not profiles are ignored. The new profile is sliced at
   // once so the next onRender finds its pieces.
   GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(Sim::findObject(argv[2]));
   if (!profile) return;
   object->setControlProfile(profile);
   profile->sliceBitmapArray();
}
