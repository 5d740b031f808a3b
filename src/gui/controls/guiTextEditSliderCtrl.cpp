/*
 * Turns a text edit into a clamped number field whose value lives in mValue. The value is read
 * from the text on setText and on each mouse press. checkRange clamps it, and showValue writes it
 * back through a checked format. A press on the arrow box steps the value once, sets an arrow
 * state and step rate, and locks the mouse. A drag above or below the control sets the rate by
 * distance instead. Each frame, onPreRender adds the rate into mIncCounter and steps by the
 * increment whenever the counter crosses ±1. Releasing the mouse resets all of this.
 */
#include "gui/controls/guiTextEditSliderCtrl.h"

#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTypes.h"
#include "math/mathTypes.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "console/consoleDoc.h"

#include <cmath>
#include <cstring>

ImplementConsoleClass(GuiTextEditSliderCtrl);
ConsoleClassDoc(
    GuiTextEditSliderCtrl,
    "A number field: the value stays within its range and steps by an increment while one of the two arrows "
    "at its right edge is held, or while the mouse is dragged up or down from the control.");

namespace
{
// Shown whenever mFormat fails isValueFormat.
const char* const DefaultFormat = "%3.2f";
// Step rate of a held arrow per speed step (per 750 ms held).
const F32 ArrowRate = 0.15f;

bool isEmpty(const char* text)
{
   return !text || !text[0];
}

F32 clampRate(F32 rate)
{
   // Keeping the rate within -1..1 means the counter in onPreRender crosses ±1 at most once per
   // frame, so there is at most one step per frame.
   return rate > 1.0f ? 1.0f : (rate < -1.0f ? -1.0f : rate);
}

// Skips up to two decimal digits; false when a third follows.
bool skipShortNumber(const char*& p)
{
   S32 digits = 0;
   while (*p >= '0' && *p <= '9')
   {
      // "12" passes and leaves p on the next character; "123" fails on its third digit.
      if (++digits > 2) return false;
      p++;
   }
   return true;
}
} // namespace

GuiTextEditSliderCtrl::GuiTextEditSliderCtrl()
    : mFormat(gStringTable->insert(DefaultFormat)), mRange(0.0f, 1.0f), mIncAmount(1.0f), mValue(0.0f),
      mIncCounter(0.0f), mMulInc(0.0f), mMouseDownTime(0), mTextAreaHit(None)
{
}

void GuiTextEditSliderCtrl::initPersistFields()
{
   addField("format", TypeString, Offset(mFormat, GuiTextEditSliderCtrl), 1, nullptr,
            "printf format of the shown value, such as %3.2f: exactly one f, e, g or a conversion with at "
            "most two digits of width and precision, 63 characters at most; any other format shows as %3.2f.");
   addField("range", TypePoint2F, Offset(mRange, GuiTextEditSliderCtrl), 1, nullptr,
            "Lowest and highest value (low high).");
   addField("increment", TypeF32, Offset(mIncAmount, GuiTextEditSliderCtrl), 1, nullptr,
            "Step of the value for each arrow click or drag step.");
}

bool GuiTextEditSliderCtrl::isValueFormat(const char* format)
{
   // The format is script text handed to the formatter: only one float
   // conversion may reach it, and its output stays short.
   if (!format || std::strlen(format) > 63) return false;
   S32 conversions = 0;
   for (const char* p = format; *p; p++)
   {
      if (*p != '%') continue;
      p++;
      // A "%%" pair prints a percent sign and is not counted as a conversion.
      if (*p == '%') continue;
      while (*p && std::strchr("-+ #0", *p))
         p++;
      if (!skipShortNumber(p)) return false;
      if (*p == '.')
      {
         p++;
         if (!skipShortNumber(p)) return false;
      }
      // The conversion letter must follow the digits directly, so length modifiers such as 'l' and
      // non-float conversions such as "%s" or "%d" are rejected.
      if (!*p || !std::strchr("fFeEgGaA", *p)) return false;
      conversions++;
   }
   // A format with no conversion at all fails as well, as does "%f %f".
   return conversions == 1;
}

void GuiTextEditSliderCtrl::checkRange()
{
   // A value that is not a number takes the minimum.
   if (!(mValue >= mRange.x))
      mValue = mRange.x;
   else if (mValue > mRange.y)
      mValue = mRange.y;
}

void GuiTextEditSliderCtrl::showValue()
{
   // Width and precision of two digits at most: a float never needs more.
   char text[256];
   const char* format = isValueFormat(mFormat) ? mFormat : DefaultFormat;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
   // Passed as F64 because a float conversion reads a double from the variable arguments.
   dSprintf(text, sizeof(text), format, F64(mValue));
#pragma GCC diagnostic pop
   // Calls the parent directly; this class's setText would parse and clamp the text again.
   Parent::setText(text);
}

void GuiTextEditSliderCtrl::setText(const char* text)
{
   // A null text counts as 0 and is then clamped, so a 0..1 range shows "0.00" with the default
   // format.
   mValue = text ? dAtof(text) : 0.0f;
   checkRange();
   showValue();
}

void GuiTextEditSliderCtrl::onMouseDown(const GuiEvent& event)
{
   if (!getParent()) return;
   // Re-reads the text first so a value typed since the last step is what the arrows change.
   mValue = dAtof(getTextUTF8());
   mMouseDownTime = Platform::getVirtualTimeMs();

   const Point2I corner = toScreenPoint(Point2I(0, 0));
   // Left of the arrow box is ordinary text editing; with a width of 100, clicks up to x = 86 from
   // the left edge go to the parent.
   if (event.mousePoint.x <= corner.x + mBounds.extent.x - ArrowBoxWidth)
   {
      Parent::onMouseDown(event);
      return;
   }
   // The lower half of the arrow box is the down arrow.
   if (event.mousePoint.y > corner.y + mBounds.extent.y / 2)
   {
      mValue -= mIncAmount;
      mTextAreaHit = ArrowDown;
      mMulInc = -ArrowRate;
   }
   else
   {
      mValue += mIncAmount;
      mTextAreaHit = ArrowUp;
      mMulInc = ArrowRate;
   }
   checkRange();
   showValue();
   // Locking keeps drag and release events coming here even after the pointer leaves the control.
   mouseLock();
}

void GuiTextEditSliderCtrl::onMouseDragged(const GuiEvent& event)
{
   // While an arrow is held, dragging leaves the arrow-driven rate alone.
   if (mTextAreaHit == ArrowUp || mTextAreaHit == ArrowDown) return;

   // The farther above or below, the faster the value runs: full speed
   // 100 pixels away or at the screen's edge.
   const S32 top = toScreenPoint(Point2I(0, 0)).y;
   const S32 bottom = top + mBounds.extent.y;
   const S32 y = event.mousePoint.y;
   F32 rate;
   if (y < top)
   {
      const S32 distance = getMin(100, top);
      // With top = 300 the distance is 100; y = 250 gives 1 - 50/100 = 0.5, and y = 200 or above
      // gives 1 after clamping.
      rate = distance > 0 ? 1.0f - F32(y - (top - distance)) / F32(distance) : 1.0f;
   }
   else if (y < bottom)
   {
      // Moving back over the control stops stepping and hands the drag to text selection.
      mTextAreaHit = None;
      Parent::onMouseDragged(event);
      return;
   }
   else
   {
      GuiCanvas* canvas = findCanvas();
      const S32 screenBottom = canvas ? canvas->getExtent().y : bottom;
      const S32 distance = getMin(100, screenBottom - bottom);
      // With bottom = 400 on a 1000-pixel canvas, y = 450 gives -0.5.
      rate = distance > 0 ? -F32(y - bottom) / F32(distance) : -1.0f;
   }
   mMulInc = clampRate(rate);
   // Dragging tells onPreRender to keep this rate rather than derive one from the hold time.
   mTextAreaHit = Dragging;
}

void GuiTextEditSliderCtrl::onMouseUp(const GuiEvent& event)
{
   mMulInc = 0.0f;
   mouseUnlock();
   mDragHit = false;
   mScrollDir = 0;
   mTextAreaHit = None;

   const Point2I local = toLocalPoint(event.mousePoint);
   const bool inside =
       local.x >= 0 && local.y >= 0 && local.x < mBounds.extent.x && local.y < mBounds.extent.y;
   // Only a release outside the control's bounds runs the command.
   if (!inside && !isEmpty(mConsoleCommand)) runCommand(mConsoleCommand);
}

void GuiTextEditSliderCtrl::onPreRender()
{
   Parent::onPreRender();
   if (mTextAreaHit == None) return;

   const U32 elapsed = Platform::getVirtualTimeMs() - mMouseDownTime;
   // A held arrow speeds up by one step every 750 ms; a drag sets its own rate.
   if (mTextAreaHit != Dragging && elapsed > RepeatDelay)
   {
      // Integer division counts whole 750 ms steps: 1600 ms gives 2 × 0.15 = 0.3, and from 5250 ms
      // on, 7 × 0.15 = 1.05 is clamped to 1.
      const F32 rate = ArrowRate * F32(elapsed / RepeatDelay);
      mMulInc = clampRate(mTextAreaHit == ArrowUp ? rate : -rate);
   }

   // At a rate of 0.15 the counter reaches 1.05 on the seventh frame, so the value steps once
   // every seven frames.
   mIncCounter += mMulInc;
   if (mIncCounter >= 1.0f || mIncCounter <= -1.0f)
   {
      mValue += mMulInc > 0.0f ? mIncAmount : -mIncAmount;
      // Subtracting one step keeps the fraction left over for the next crossing.
      mIncCounter += mIncCounter > 0.0f ? -1.0f : 1.0f;
      checkRange();
      showValue();
   }
}

void GuiTextEditSliderCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   // Without a profile there are no colours, so the arrow box is not drawn.
   if (!mProfile) return;

   const S32 height = mBounds.extent.y;
   const S32 boxX = offset.x + mBounds.extent.x - ArrowBoxWidth;
   const S32 midY = offset.y + height / 2;
   const S32 bottom = offset.y + height;
   dglDrawRectFill(RectI(boxX, offset.y, ArrowBoxWidth, height), mProfile->mFillColor);
   dglDrawLineXY(boxX, offset.y, boxX, bottom - 1, mProfile->fontColor());
   dglDrawLineXY(boxX, midY, boxX + ArrowBoxWidth - 1, midY, mProfile->fontColor());

   // Each arrow is four rows, 2 to 8 pixels wide; a held one sits one pixel
   // farther from the middle line.
   const ColorI black(0, 0, 0, 255);
   const S32 centreX = boxX + ArrowBoxWidth / 2;
   // Centres the four rows of each arrow in its half: with a height of 20, upTop is 3 and downTop
   // is midY + 3.
   S32 upTop = offset.y + (midY - offset.y - 4) / 2;
   if (mTextAreaHit == ArrowUp) upTop--;
   S32 downTop = midY + 1 + (bottom - midY - 1 - 4) / 2;
   if (mTextAreaHit == ArrowDown) downTop++;
   for (S32 row = 0; row < 4; row++)
   {
      // The up arrow widens 2, 4, 6, 8 going down, and the down arrow narrows 8, 6, 4, 2.
      const S32 upWidth = 2 * (row + 1);
      dglDrawRectFill(RectI(centreX - upWidth / 2, upTop + row, upWidth, 1), black);
      const S32 downWidth = 8 - 2 * row;
      dglDrawRectFill(RectI(centreX - downWidth / 2, downTop + row, downWidth, 1), black);
   }
}
