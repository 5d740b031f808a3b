// Opacity, modulation colour and the four timed animations (tweens) of a
// control. Tweens run on the virtual millisecond clock and are stepped once
// per frame by the parent's renderChildren.
//
// A duration of 0 or less gives an infinite rate instead of a division by
// zero: the target is applied at once, or on the first due step when there
// is a delay.

#include "gui/core/guiControl.h"

#include <cmath>

#include "console/console.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"

namespace
{
   const F32 kJumpRate = INFINITY;

   // Alpha and colour channels move by summed float steps; a value this close
   // to its target counts as arrived, so a tween ends after its duration
   // instead of one frame late on rounding residue (1/255 is far larger).
   const F32 kArrivedEpsilon = 1e-5f;

   bool isJump(F32 rate) { return std::isinf(rate); }

   // Pixels per millisecond for a move of distance pixels over duration ms;
   // a duration that is not positive means "jump".
   F32 rateFromDuration(F64 distance, F32 duration)
   {
      if (!(duration > 0.0f))
         return kJumpRate;
      return F32(distance / duration);
   }

   // A rate given by the caller: 0 (or not a number) asks for the rate to be
   // derived from the duration; a negative rate moves at its magnitude, since
   // a step away from the target would never end.
   F32 chosenRate(F32 given, F64 distance, F32 duration)
   {
      if (given == 0.0f || std::isnan(given))
         return rateFromDuration(distance, duration);
      return std::fabs(given);
   }

   F64 pointDistance(const Point2I& from, const Point2I& to)
   {
      const F64 dx = F64(to.x) - F64(from.x);
      const F64 dy = F64(to.y) - F64(from.y);
      return std::sqrt(dx * dx + dy * dy);
   }

   // Elapsed ms since the last step; the first step only records the time.
   U32 takeElapsed(U32& lastStepTime, U32 now)
   {
      if (lastStepTime == 0)
         lastStepTime = now;
      const U32 dt = now - lastStepTime;
      lastStepTime = now;
      return dt;
   }

   bool isDue(bool active, F32 startTime, U32 now) { return active && F32(now) >= startTime; }

   // Moves one axis toward target by step whole pixels, never past it.
   S32 stepAxis(S32 value, S32 target, S64 step)
   {
      if (value < target)
      {
         const S64 moved = S64(value) + step;
         return moved >= target ? target : S32(moved);
      }
      if (value > target)
      {
         const S64 moved = S64(value) - step;
         return moved <= target ? target : S32(moved);
      }
      return value;
   }

   // One step of a position or extent tween. False when the tween did not
   // run this frame (inactive or not yet due).
   bool stepPointTween(GuiControl::PointTween& tween, Point2I& value, U32 now)
   {
      if (!isDue(tween.active, tween.startTime, now))
         return false;
      if (isJump(tween.rate))
      {
         value = tween.target;
         tween.active = false;
         return true;
      }
      const U32 dt = takeElapsed(tween.lastStepTime, now);
      // Truncated to whole pixels; a step below one pixel is lost, not
      // carried into the next frame. Clamped so the product stays in range.
      const F64 exact = std::trunc(F64(tween.rate) * F64(dt));
      const S64 step = exact >= 4294967296.0 ? S64(4294967296LL) : S64(exact);
      value.x = stepAxis(value.x, tween.target.x, step);
      value.y = stepAxis(value.y, tween.target.y, step);
      if (value.x == tween.target.x && value.y == tween.target.y)
         tween.active = false;
      return true;
   }

   // Moves value toward target by step (not negative), never past it.
   F32 approach(F32 value, F32 target, F32 step)
   {
      F32 moved = value;
      if (value < target)
         moved = value + step >= target ? target : value + step;
      else if (value > target)
         moved = value - step <= target ? target : value - step;
      return std::fabs(target - moved) <= kArrivedEpsilon ? target : moved;
   }

   // A colour channel moves toward its target at |rate|. A channel without
   // speed that still differs (the colour was set while the tween ran) is put
   // on the target so the tween can end.
   F32 stepChannel(F32 value, F32 target, F32 rate, U32 dt)
   {
      if (value == target)
         return value;
      if (rate == 0.0f)
         return target;
      return approach(value, target, std::fabs(rate) * F32(dt));
   }

   GuiControl* childAt(GuiControl* parent, U32 index)
   {
      return dynamic_cast<GuiControl*>(parent->at(index));
   }
}

// ---- opacity -----------------------------------------------------------------

void GuiControl::setAlpha(F32 alpha)
{
   if (alpha == 0.0f)
      setVisible(false);
   else if (mAlpha == 0.0f)
      setVisible(true);
   mAlpha = alpha;
   requestRedraw();
   mAlphaTween.active = false;

   for (U32 i = 0; i < size(); i++)
      if (GuiControl* child = childAt(this, i))
         child->setAlpha(alpha);
}

void GuiControl::animateAlpha(F32 target, F32 delay, F32 duration)
{
   if (target != mAlpha)
   {
      const U32 now = Platform::getVirtualTimeMs();
      mAlphaTween.target = target;
      mAlphaTween.rate = rateFromDuration(std::fabs(F64(target) - F64(mAlpha)), duration);
      mAlphaTween.lastStepTime = 0;
      mAlphaTween.startTime = F32(now) + delay;
      mAlphaTween.active = true;
      if (!mVisible && mAlpha == 0.0f)
         setVisible(true);

      if (isJump(mAlphaTween.rate) && !(delay > 0.0f))
      {
         mAlpha = target;
         mAlphaTween.active = false;
         if (mAlpha == 0.0f)
            setVisible(false);
         else if (!mVisible)
            setVisible(true);
         requestRedraw();
      }
   }

   // Each child derives its own rate from its own alpha, so all arrive
   // together.
   for (U32 i = 0; i < size(); i++)
      if (GuiControl* child = childAt(this, i))
         child->animateAlpha(target, delay, duration);
}

// ---- position and extent -------------------------------------------------------

void GuiControl::animatePosition(const Point2I& target, F32 delay, F32 duration, F32 rate)
{
   const U32 now = Platform::getVirtualTimeMs();
   mPositionTween.rate = chosenRate(rate, pointDistance(getPosition(), target), duration);
   mPositionTween.target = target;
   mPositionTween.lastStepTime = 0;
   mPositionTween.startTime = F32(now) + delay;
   mPositionTween.active = true;

   if (isJump(mPositionTween.rate) && !(delay > 0.0f))
   {
      mPositionTween.active = false;
      resize(target, getExtent());
   }
}

void GuiControl::animateExtent(const Point2I& target, F32 delay, F32 duration, F32 rate)
{
   const U32 now = Platform::getVirtualTimeMs();
   mExtentTween.rate = chosenRate(rate, pointDistance(getExtent(), target), duration);
   mExtentTween.target = target;
   mExtentTween.lastStepTime = 0;
   mExtentTween.startTime = F32(now) + delay;
   mExtentTween.active = true;

   if (isJump(mExtentTween.rate) && !(delay > 0.0f))
   {
      mExtentTween.active = false;
      resize(getPosition(), target);
   }
}

// ---- modulation colour ---------------------------------------------------------

void GuiControl::setModulationColor(F32 red, F32 green, F32 blue)
{
   mModColor.set(red, green, blue, 1.0f);
}

void GuiControl::animateColor(F32 red, F32 green, F32 blue, F32 delay, F32 duration)
{
   if (!mVisible)
      setVisible(true);

   const ColorF target(red, green, blue, 1.0f);
   if (!(target == mModColor))
   {
      const U32 now = Platform::getVirtualTimeMs();
      const bool jump = !(duration > 0.0f);
      mColorTween.target = target;
      mColorTween.rate[0] = jump ? kJumpRate : (red - mModColor.red) / duration;
      mColorTween.rate[1] = jump ? kJumpRate : (green - mModColor.green) / duration;
      mColorTween.rate[2] = jump ? kJumpRate : (blue - mModColor.blue) / duration;
      mColorTween.rate[3] = 1.0f;
      mColorTween.lastStepTime = 0;
      mColorTween.startTime = F32(now) + delay;
      mColorTween.active = true;

      if (jump && !(delay > 0.0f))
      {
         // The tween never changes the colour's own alpha.
         mModColor.set(red, green, blue, mModColor.alpha);
         mColorTween.active = false;
         requestRedraw();
      }
   }

   for (U32 i = 0; i < size(); i++)
      if (GuiControl* child = childAt(this, i))
         child->animateColor(red, green, blue, delay, duration);
}

// ---- per-frame step ------------------------------------------------------------

void GuiControl::stepTweens()
{
   const U32 now = Platform::getVirtualTimeMs();

   Point2I position = getPosition();
   if (stepPointTween(mPositionTween, position, now))
      resize(position, getExtent());

   Point2I extent = getExtent();
   if (stepPointTween(mExtentTween, extent, now))
      resize(getPosition(), extent);

   if (isDue(mAlphaTween.active, mAlphaTween.startTime, now))
   {
      const F32 target = mAlphaTween.target;
      if (isJump(mAlphaTween.rate))
         mAlpha = target;
      else
      {
         const U32 dt = takeElapsed(mAlphaTween.lastStepTime, now);
         mAlpha = approach(mAlpha, target, mAlphaTween.rate * F32(dt));
      }
      if (mAlpha == target)
      {
         mAlphaTween.active = false;
         if (mAlpha == 0.0f)
            setVisible(false);
         else if (!mVisible)
            setVisible(true);
      }
   }

   if (isDue(mColorTween.active, mColorTween.startTime, now))
   {
      const ColorF& target = mColorTween.target;
      if (isJump(mColorTween.rate[0]))
         mModColor.set(target.red, target.green, target.blue, mModColor.alpha);
      else
      {
         const U32 dt = takeElapsed(mColorTween.lastStepTime, now);
         mModColor.red = stepChannel(mModColor.red, target.red, mColorTween.rate[0], dt);
         mModColor.green = stepChannel(mModColor.green, target.green, mColorTween.rate[1], dt);
         mModColor.blue = stepChannel(mModColor.blue, target.blue, mColorTween.rate[2], dt);
      }
      // Only red, green and blue decide the end: the tween never moves the
      // colour's alpha, so waiting on it would never finish.
      if (mModColor.red == target.red && mModColor.green == target.green &&
          mModColor.blue == target.blue)
         mColorTween.active = false;
   }

   requestRedraw();
}

// ---- console methods -----------------------------------------------------------

ConsoleMethod(GuiControl, setAlpha, void, 3, 3,
              "ctrl.setAlpha(value) Sets alpha on the control and all its children at once (ending a running "
              "animateAlpha); 0 also hides them and a value above 0 shows a control hidden that way.")
{
   object->setAlpha(dAtof(argv[2]));
}

ConsoleMethod(GuiControl, getAlpha, F32, 2, 2, "ctrl.getAlpha() Returns the control's alpha.")
{
   return object->getAlpha();
}

ConsoleMethod(GuiControl, animatePosition, void, 7, 7,
              "ctrl.animatePosition(x, y, delay, duration, rate) Moves the control to (x, y) after delay "
              "milliseconds, over duration milliseconds, or at rate pixels a millisecond when rate is not 0; "
              "stepped each frame the control is drawn.")
{
   object->animatePosition(Point2I(dAtoi(argv[2]), dAtoi(argv[3])), dAtof(argv[4]), dAtof(argv[5]),
                           dAtof(argv[6]));
}

ConsoleMethod(GuiControl, animateExtent, void, 7, 7,
              "ctrl.animateExtent(w, h, delay, duration, rate) Resizes the control to (w, h) after delay "
              "milliseconds, over duration milliseconds, or at rate pixels a millisecond when rate is not 0.")
{
   object->animateExtent(Point2I(dAtoi(argv[2]), dAtoi(argv[3])), dAtof(argv[4]), dAtof(argv[5]),
                         dAtof(argv[6]));
}

ConsoleMethod(
    GuiControl, animateAlpha, void, 5, 5,
    "ctrl.animateAlpha(alpha, delay, duration) Fades the control and its children to alpha after delay "
    "milliseconds, over duration milliseconds; reaching 0 hides them, a fade up shows a control hidden at 0.")
{
   object->animateAlpha(dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]));
}

// Three colour values make five arguments; a sixth (an alpha) is accepted
// and ignored, as the colour's alpha is always set to 1.
ConsoleMethod(GuiControl, setModulationColor, void, 5, 6,
              "ctrl.setModulationColor(r,g,b) Sets modColor (each 0 to 1; its alpha becomes 1); a fourth "
              "value is ignored.")
{
   object->setModulationColor(dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]));
}

// The fourth value is the control's alpha, not the colour's.
ConsoleMethod(GuiControl, getModulationColor, const char*, 2, 2,
              "ctrl.getModulationColor() Returns \"r g b a\": modColor's colour and the control's alpha.")
{
   const ColorF& color = object->getModulationColor();
   char* buffer = Con::getReturnBuffer(64);
   dSprintf(buffer, 64, "%g %g %g %g", color.red, color.green, color.blue, object->getAlpha());
   return buffer;
}

ConsoleMethod(GuiControl, animateColor, void, 7, 7,
              "ctrl.animateColor(r, g,b, delay, duration) Tints the control and its children to the colour "
              "(each 0 to 1) after delay milliseconds, over duration milliseconds; shows a hidden control.")
{
   object->animateColor(dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]), dAtof(argv[5]),
                        dAtof(argv[6]));
}
