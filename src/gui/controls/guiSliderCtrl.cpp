/*
 * Maps a float in mRange onto a knob position along a horizontal or vertical bar, and maps pointer
 * positions back to values. Every change of value goes through placeKnob, whether it comes from
 * setValue, waking, a profile change, a click or a drag. placeKnob clamps the value, computes
 * mKnobRect relative to the bar origin, writes the global variable and, unless quiet, runs
 * AltCommand. The mouse handlers turn the pointer into a bar fraction with barFraction; dragging
 * with Shift snaps to ticks, and the release runs Command with $ThisControl set. onRender draws
 * the bar and knob from five bitmap-array pieces when the profile has them, and the value text
 * when mShowValue allows.
 */
#include "gui/controls/guiSliderCtrl.h"

#include "audio/audio.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "math/mathTypes.h"
#include "platform/event.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

#include <cmath>
#include <cstring>

ImplementConsoleClass(GuiSliderCtrl);
ConsoleClassDoc(
    GuiSliderCtrl,
    "Picks a value in a range by dragging a knob along a bar; horizontal unless taller than wide. AltCommand "
    "runs on every change, Command when the knob is let go, and Variable follows the value.");

namespace
{
bool isEmpty(const char* text)
{
   return !text || !text[0];
}

// A float in the range of S32, truncated toward zero.
S32 truncToInt(F32 value)
{
   // NaN fails the first test and gives 0. Values below the S32 range give the minimum, e.g. -3e9
   // gives -2147483648, and 3e9 gives 2147483647.
   if (!(value > -2147483648.0f)) return value != value ? 0 : S32(-2147483647 - 1);
   if (value >= 2147483648.0f) return 2147483647;
   return S32(value);
}
} // namespace

GuiSliderCtrl::GuiSliderCtrl()
    : mRange(0.0f, 1.0f), mTicks(1000), mValue(0.5f), mKnobSize(8, 20), mBarStart(5), mBarTrim(10),
      mShowValue(false), mKnobRect(0, 0, 0, 0), mDepressed(false), mMouseOver(false)
{
   // Active from construction, so takesMouse can pass without script enabling the control.
   mActive = true;
}

void GuiSliderCtrl::initPersistFields()
{
   addField("range", TypePoint2F, Offset(mRange, GuiSliderCtrl), 1, nullptr,
            "Lowest and highest value (low high).");
   addField(
       "ticks", TypeS32, Offset(mTicks, GuiSliderCtrl), 1, nullptr,
       "Number of snap points between the ends: with Shift held the knob snaps to steps of the range divided "
       "by ticks + 1. No marks are drawn. 2 or fewer: no snapping.");
   addField("value", TypeF32, Offset(mValue, GuiSliderCtrl), 1, nullptr,
            "The slider's value. Assigning the field stores the number as given, outside range or not, and "
            "leaves the knob where it is; getValue then answers it. The value is brought into range (one "
            "that is not a number to the low end) and the knob placed at it only when the control wakes, on "
            "setValue, on setProfile and when the knob is dragged or the bar clicked.");
}

const RectI* GuiSliderCtrl::pieces() const
{
   // A null profile or fewer than PieceCount rects yields null, and onRender then skips all bitmap
   // drawing.
   if (!mProfile || mProfile->mBitmapArrayRects.size() < PieceCount) return nullptr;
   return mProfile->mBitmapArrayRects.address();
}

void GuiSliderCtrl::updateShowValue()
{
   GFont* font = mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr;
   const S32 fontHeight = font ? S32(font->getHeight()) : 0;
   // The value text shows only when the control is tall enough for the font plus the knob, less 4:
   // a 14-pixel font with a 20-pixel knob needs a height of at least 30.
   mShowValue = mBounds.extent.y >= fontHeight + mKnobSize.y - 4;
}

void GuiSliderCtrl::placeKnob(F32 value, bool quiet)
{
   const F32 low = mRange.x;
   const F32 high = mRange.y;
   // A value that is not a number takes the minimum, like an empty range.
   if (value != value) value = low;
   if (value < low) value = low;
   if (value > high) value = high;
   mValue = value;

   // With equal range ends every value sits where the minimum puts it.
   const F32 span = high - low;
   if (isVertical())
   {
      // Vertically the knob size is swapped and the knob is centred across the width less trim.
      // For width 40, trim 10 and knob 8x20: (40 - 18) / 2 - 10 = 1.
      mKnobRect.point.x = (mBounds.extent.x - (mBarTrim + mKnobSize.x)) / 2 - mKnobSize.y / 2;
      mKnobRect.point.y =
          truncToInt(span != 0.0f ? (mValue - low) * F32(mBounds.extent.y) / span : 0.0f) - mKnobSize.x / 2;
      mKnobRect.extent.set(mKnobSize.y, mKnobSize.x);
   }
   else
   {
      // The usable length excludes knob width and trim. A slider 200 wide with knob 8 and trim 10
      // gives 182, so a value of 0.5 in 0..1 puts the knob at 91 - 4 = 87.
      const F32 length = F32(mBounds.extent.x - mKnobSize.x - mBarTrim);
      mKnobRect.point.x = truncToInt(span != 0.0f ? (mValue - low) * length / span : 0.0f) - mKnobSize.x / 2;
      // With the value text shown, the knob centres in a knob-high band at the top; otherwise it
      // centres in the full height.
      const S32 height = mShowValue ? mKnobSize.y : mBounds.extent.y;
      mKnobRect.point.y = height / 2 - mKnobSize.y / 2;
      mKnobRect.extent = mKnobSize;
   }

   // Every slider shares the global "$value".
   setVariableName("value");
   setFloatVariable(mValue);

   requestRedraw();
   // AltCommand runs on every non-quiet call, so a drag fires it on each move.
   if (!quiet && !isEmpty(mAltConsoleCommand)) Con::evaluate(mAltConsoleCommand);
}

void GuiSliderCtrl::setScriptValue(const char* value)
{
   // A null value is parsed as the empty string.
   placeKnob(dAtof(value ? value : ""), false);
}

bool GuiSliderCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   updateShowValue();
   placeKnob(mValue, true);
   // The knob is placed first. Waking then fails when the profile asks for a bitmap array that
   // slices into fewer than five pieces.
   if (mProfile->mUseBitmapArray && mProfile->sliceBitmapArray() < PieceCount) return false;
   return true;
}

void GuiSliderCtrl::setSliderProfile(GuiControlProfile* profile)
{
   setControlProfile(profile);
   updateShowValue();
   placeKnob(mValue, true);
   // Unlike onWake, a short bitmap array does not fail here; pieces() then makes onRender skip the
   // bitmaps.
   if (mProfile) mProfile->sliceBitmapArray();
}

// ---------------------------------------------------------------------------
// Mouse

F32 GuiSliderCtrl::barFraction(const Point2I& localPoint) const
{
   // A bar of no length (a horizontal slider no wider than its trim) has
   // only its minimum.
   if (isVertical()) return mBounds.extent.y > 0 ? F32(localPoint.y) / F32(mBounds.extent.y) : 0.0f;
   // Horizontally the fraction counts from mBarStart over the width less trim. With width 200,
   // trim 10 and start 5, x = 100 gives 95 / 190 = 0.5.
   const S32 length = mBounds.extent.x - mBarTrim;
   return length > 0 ? F32(localPoint.x - mBarStart) / F32(length) : 0.0f;
}

void GuiSliderCtrl::onMouseDown(const GuiEvent& event)
{
   if (!takesMouse()) return;
   // Locking the mouse keeps drag and up events coming to the slider while the pointer is outside
   // it.
   mouseLock();
   setFirstResponder();
   mDepressed = true;
   const Point2I local = toLocalPoint(event.mousePoint);
   // A click jumps the knob without snapping, and placeKnob clamps clicks beyond the bar ends.
   placeKnob((mRange.y - mRange.x) * barFraction(local) + mRange.x, false);
}

void GuiSliderCtrl::onMouseDragged(const GuiEvent& event)
{
   if (!takesMouse()) return;
   const Point2I local = toLocalPoint(event.mousePoint);
   const F32 low = mRange.x;
   const F32 high = mRange.y;
   // The value is clamped here as well, so the snap below starts from a value inside the range.
   F32 value = low + barFraction(local) * (high - low);
   if (value < low) value = low;
   if (value > high) value = high;

   // Snapping needs at least three ticks (a negative count is none) and a
   // range to divide.
   if ((event.modifier & (ModifierLShift | ModifierRShift)) && mTicks > 2)
   {
      const F32 step = (high - low) / (F32(mTicks) + 1.0f);
      // Rounds to the nearest step from low. Range 0..1 with 9 ticks gives a step of 0.1, so 0.34
      // becomes trunc(3.9) = 3 steps, which is 0.3.
      if (step != 0.0f) value = low + step * std::trunc((value - low) / step + 0.5f);
   }
   placeKnob(value, false);
}

void GuiSliderCtrl::onMouseUp(const GuiEvent&)
{
   if (!takesMouse()) return;
   mDepressed = false;
   mouseUnlock();
   if (!isEmpty(mConsoleCommand))
   {
      char id[16];
      // The control's id goes into $ThisControl before Command runs, so the script can tell which
      // slider was released.
      dSprintf(id, sizeof(id), "%d", S32(getId()));
      Con::setVariable("$ThisControl", id);
      Con::evaluate(mConsoleCommand);
   }
}

void GuiSliderCtrl::onMouseEnter(const GuiEvent&)
{
   requestRedraw();
   if (isMouseLocked())
   {
      // Coming back during a drag restores the pressed look and plays no hover sound.
      mDepressed = true;
      mMouseOver = true;
      return;
   }
   // The hover sound plays only for an active control whose profile has one; if no source is
   // created, nothing plays.
   if (mActive && mProfile && mProfile->mSoundButtonOver)
      if (AudioHandle handle = alxCreateSourceFromProfile(mProfile->mSoundButtonOver, nullptr))
         alxPlay(handle);
   mMouseOver = true;
}

void GuiSliderCtrl::onMouseLeave(const GuiEvent&)
{
   requestRedraw();
   // Leaving during a drag drops the pressed look, while the mouse lock keeps the drag going.
   if (isMouseLocked()) mDepressed = false;
   mMouseOver = false;
}

// ---------------------------------------------------------------------------
// Drawing

void GuiSliderCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (!mProfile) return;
   // A profile declared again under the same name with another bitmap.
   if (const char* name = mProfile->getName())
   {
      // Bitmap names are compared with null treated as empty, and the profile is re-sliced only
      // when they differ.
      GuiControlProfile* named = dynamic_cast<GuiControlProfile*>(Sim::findObject(name));
      const char* mine = mProfile->mBitmapName ? mProfile->mBitmapName : "";
      if (named && strcmp(named->mBitmapName ? named->mBitmapName : "", mine) != 0)
         mProfile->sliceBitmapArray();
   }

   if (const RectI* r = pieces())
   {
      const TextureRef& texture = mProfile->mTextureHandle;
      dglClearBitmapModulation();
      // The bar pieces sit a quarter of the control's height down from its top.
      const S32 top = offset.y + mBounds.extent.y / 4;
      dglDrawBitmapSR(texture, Point2I(offset.x, top), r[0]);
      // The right end sits flush with the right edge. The middle stretches between the two ends
      // and is inset one texel on each side of its source.
      dglDrawBitmapSR(texture, Point2I(offset.x + mBounds.extent.x - r[2].extent.x, top), r[2]);
      dglDrawBitmapStretchSR(texture,
                             RectI(offset.x + r[0].extent.x, top,
                                   mBounds.extent.x - r[2].extent.x - r[0].extent.x, r[1].extent.y),
                             RectI(r[1].point.x + 1, r[1].point.y, r[1].extent.x - 2, r[1].extent.y));
      // The knob image always hangs from the control's top.
      dglDrawBitmapSR(texture, Point2I(offset.x + mBarStart + mKnobRect.point.x, offset.y),
                      r[mMouseOver ? 4 : 3]);
   }

   GFont* font = mProfile->mFont;
   if (mShowValue && font)
   {
      char text[32];
      // Three decimals, so 0.5 prints as "0.500".
      dSprintf(text, sizeof(text), "%0.3f", mValue);
      const S32 width = S32(font->getStrWidth(text));
      // The text is centred under the knob and then clamped into the control: a 200-wide slider
      // with 40-pixel text keeps x between offset.x and offset.x + 160.
      S32 x =
          offset.x + mBarStart + mKnobRect.point.x + truncToInt(F32(mKnobRect.extent.x) * 0.5f) - width / 2;
      if (x > offset.x + mBounds.extent.x - width) x = offset.x + mBounds.extent.x - width;
      if (x < offset.x) x = offset.x;
      // The text starts two pixels above the knob's bottom edge.
      const S32 y = offset.y + mKnobRect.point.y + mKnobRect.extent.y - 2;
      dglSetBitmapModulation(mProfile->fontColor().toColorF());
      dglDrawText(font, Point2I(x, y), text, mProfile->mFontColors);
   }
   renderChildren(offset, updateRect);
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(GuiSliderCtrl, getValue, F32, 2, 2, "guiSliderCtrl.getValue()")
{
   return object->getValue();
}

ConsoleMethod(GuiSliderCtrl, setProfile, void, 3, 3, "(GuiControlProfile p)")
{
   // Names that find no profile are ignored.
   if (GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(Sim::findObject(argv[2])))
      object->setSliderProfile(profile);
}
