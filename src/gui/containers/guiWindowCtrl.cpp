/*
 * Implements a movable, resizable window skinned from its profile's bitmap array, with close,
 * minimise and maximise buttons. onWake checks the array and derives the title height, resize
 * zones and button rectangles from the close piece. Mouse down records the press and the starting
 * bounds and decides which action is armed. Dragging moves or resizes within the parent, and mouse
 * up fires a button only if it is released over that same button. mStandardBounds holds the bounds
 * to return to after minimise or maximise. Minimised windows take slots along the bottom of the
 * parent. mTabIndex orders windows for Ctrl+Tab, and the static focus helper keeps Tab inside a
 * window and is shared with tab pages.
 */
#include "gui/containers/guiWindowCtrl.h"

#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/core/guiCanvas.h"
#include "math/mathTypes.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiWindowCtrl);
ConsoleClassDoc(GuiWindowCtrl,
                "A window inside the game's screen that the player can move, resize, minimise, maximise and "
                "close, drawn from its profile's bitmap array; its text is the title. Keyboard focus stays "
                "inside it and Ctrl+Tab steps between windows. Its profile needs a bitmap array of at least 23 "
                "pieces (see hasBitmapArray); with fewer the window cannot wake and is deleted.");

namespace
{
// Minimised windows take slots 0-31 along the bottom of the parent.
const S32 MinimizeSlots = 32;
} // namespace

// The button rectangles and title height here are placeholders that onWake replaces from the skin.
GuiWindowCtrl::GuiWindowCtrl()
    : mResizeWidth(true), mResizeHeight(true), mCanMove(true), mCanClose(true), mCanMinimize(true),
      mCanMaximize(true), mMinSize(50, 50), mCloseCommand(gStringTable->insert("")), mCanChangeOrder(true),
      mPressClose(false), mPressMinimize(false), mPressMaximize(false), mMouseMovingWin(false),
      mMouseResizeWidth(false), mMouseResizeHeight(false), mMinimized(false), mMaximized(false),
      mCloseButton(80, 2, 16, 16), mMinimizeButton(44, 2, 16, 16), mMaximizeButton(62, 2, 16, 16),
      mTitleHeight(20), mResizeRightWidth(10), mResizeBottomHeight(10), mMinimizeIndex(-1), mTabIndex(-1),
      mBitmapBounds(nullptr)
{
   mBounds.extent.set(100, 200);
   mActive = true;
}

GuiWindowCtrl::~GuiWindowCtrl()
{
   mTextureHandle.release();
}

void GuiWindowCtrl::initPersistFields()
{
   addField("resizeWidth", TypeBool, Offset(mResizeWidth, GuiWindowCtrl), 1, nullptr,
            "Let the player change the window's width by dragging its right edge.");
   addField("resizeHeight", TypeBool, Offset(mResizeHeight, GuiWindowCtrl), 1, nullptr,
            "Let the player change the window's height by dragging its bottom edge.");
   addField("canMove", TypeBool, Offset(mCanMove, GuiWindowCtrl), 1, nullptr,
            "Let the player move the window by dragging its title bar.");
   addField("canClose", TypeBool, Offset(mCanClose, GuiWindowCtrl), 1, nullptr,
            "Show a close button, which runs closeCommand.");
   addField("canMinimize", TypeBool, Offset(mCanMinimize, GuiWindowCtrl), 1, nullptr,
            "Show a minimise button; minimised windows line up along the bottom of the parent.");
   addField("canMaximize", TypeBool, Offset(mCanMaximize, GuiWindowCtrl), 1, nullptr,
            "Show a maximise button, which makes the window fill its parent and back.");
   addField("minSize", TypePoint2I, Offset(mMinSize, GuiWindowCtrl), 1, nullptr,
            "Smallest width and height in pixels the player can drag the window to.");
   addField("closeCommand", TypeString, Offset(mCloseCommand, GuiWindowCtrl), 1, nullptr,
            "Script evaluated when the close button is clicked, usually to pop the dialog; empty for none.");
   addField("canChangeOrder", TypeBool, Offset(mCanChangeOrder, GuiWindowCtrl), 1, nullptr,
            "Bring the window in front of its siblings when it is clicked.");
}

// ---------------------------------------------------------------------------
// Wake and sleep

bool GuiWindowCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // Keeps its own reference to the profile's texture for as long as the window is awake.
   mTextureHandle = mProfile->mTextureHandle;
   // Fewer pieces than NumBitmaps makes the wake fail, and the texture is given up again.
   if (mProfile->constructBitmapArray() < NumBitmaps)
   {
      mTextureHandle.release();
      return false;
   }
   // Points into the profile's piece array; onSleep clears it, and onRender draws no skin while it
   // is null.
   mBitmapBounds = mProfile->mBitmapArrayRects.address();

   const Point2I button = mBitmapBounds[BmpClose].extent;
   // Example: a 16x16 close piece gives a title 20 high and resize zones 10 pixels deep.
   mTitleHeight = button.y + 4;
   mResizeRightWidth = mTitleHeight / 2;
   mResizeBottomHeight = mTitleHeight / 2;

   // Buttons sit on the side away from a left-justified title.
   const S32 step = button.x + 2;
   const S32 y = mProfile->mTextOffset.y;
   if (mProfile->mAlignment == GuiControlProfile::LeftJustify)
   {
      // Example: width 200, text offset x 4 and a 16-wide piece give x 180 and a step of 18. Close
      // is then at 180, maximise at 162 and minimise at 144.
      const S32 x = mBounds.extent.x - mProfile->mTextOffset.x - button.x;
      mCloseButton.set(x, y, button.y, button.x);
      mMaximizeButton.set(x - step, y, button.y, button.x);
      mMinimizeButton.set(x - 2 * step, y, button.y, button.x);
   }
   else
   {
      // Otherwise the buttons run rightwards from the text offset: close, then minimise, then
      // maximise.
      const S32 x = mProfile->mTextOffset.x;
      mCloseButton.set(x, y, button.y, button.x);
      mMinimizeButton.set(x + step, y, button.y, button.x);
      mMaximizeButton.set(x + 2 * step, y, button.y, button.x);
   }

   // Only windows that remember a focused control get an index. The index counts such windows
   // among the siblings before this one, and other windows keep -1.
   mTabIndex = -1;
   GuiControl* parent = getParent();
   if (parent && mFirstResponder)
   {
      mTabIndex = 0;
      for (SimObject* member : *parent)
      {
         if (member == this) break;
         GuiWindowCtrl* window = dynamic_cast<GuiWindowCtrl*>(member);
         if (window && window->mFirstResponder) mTabIndex++;
      }
   }
   return true;
}

void GuiWindowCtrl::onSleep()
{
   mTextureHandle.release();
   mBitmapBounds = nullptr;
   Parent::onSleep();
}

// ---------------------------------------------------------------------------
// Sizing and selection

void GuiWindowCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
}

void GuiWindowCtrl::selectWindow()
{
   GuiControl* parent = getParent();
   // Bringing the window forward depends on canChangeOrder; focus is given back either way.
   if (parent && mCanChangeOrder) parent->reOrder(this, nullptr);
   if (mFirstResponder) setFirstResponder(mFirstResponder);
}

void GuiWindowCtrl::restore(GuiControl* parent)
{
   // Puts mStandardBounds back, shifted so it fits in the parent. Example: parent width 300, saved
   // x 250 and width 100 give x = min(250, 200) = 200. A window wider than the parent is placed at
   // 0.
   const Point2I& area = parent->getExtent();
   const Point2I& extent = mStandardBounds.extent;
   const Point2I position(getMax(0, getMin(mStandardBounds.point.x, area.x - extent.x)),
                          getMax(0, getMin(mStandardBounds.point.y, area.y - extent.y)));
   resize(position, extent);
}

GuiControl* GuiWindowCtrl::findHitControl(const Point2I& point, S32 initialLayer)
{
   // A minimised window takes every hit itself, so its children cannot be reached.
   if (mMinimized) return this;
   return Parent::findHitControl(point, initialLayer);
}

// ---------------------------------------------------------------------------
// Mouse

void GuiWindowCtrl::onMouseDown(const GuiEvent& event)
{
   requestRedraw();
   // The press point and starting bounds are the reference for every later drag.
   mMouseDownPosition = event.mousePoint;
   mOrigBounds = mBounds;
   // Raises the window and gives focus back before the press is examined.
   selectWindow();

   mPressClose = mPressMinimize = mPressMaximize = false;
   mMouseMovingWin = mMouseResizeWidth = mMouseResizeHeight = false;
   const Point2I local = toLocalPoint(event.mousePoint);
   if (local.y < mTitleHeight)
   {
      // In the title bar the checks run close, then maximise, then minimise. Anything else in the
      // bar starts a move if canMove allows.
      if (mCanClose && mCloseButton.pointInRect(local))
         mPressClose = true;
      else if (mCanMaximize && mMaximizeButton.pointInRect(local))
         mPressMaximize = true;
      else if (mCanMinimize && mMinimizeButton.pointInRect(local))
         mPressMinimize = true;
      else
         mMouseMovingWin = mCanMove;
   }
   else
   {
      // Below the title, the right and bottom zones arm resizing on their own axes; the corner
      // arms both.
      mMouseResizeWidth = mResizeWidth && local.x > mBounds.extent.x - mResizeRightWidth;
      mMouseResizeHeight = mResizeHeight && local.y > mBounds.extent.y - mResizeBottomHeight;
   }

   // Any armed action locks the mouse so drags and the release come back here. A plain click is
   // forwarded to the child under it instead.
   if (mPressClose || mPressMinimize || mPressMaximize || mMouseMovingWin || mMouseResizeWidth ||
       mMouseResizeHeight)
      mouseLock();
   else
   {
      GuiControl* hit = findHitControl(local);
      if (hit && hit != this) hit->onMouseDown(event);
   }
}

void GuiWindowCtrl::onMouseDragged(const GuiEvent& event)
{
   GuiCanvas* canvas = findCanvas();
   if (!canvas) return;
   GuiControl* parent = getParent();
   // The offset is measured from the press, not from the last drag, so the movement does not
   // drift.
   const Point2I delta = event.mousePoint - mMouseDownPosition;
   Point2I position = mBounds.point;
   Point2I extent = mBounds.extent;

   if (mMouseMovingWin && parent)
   {
      const Point2I& area = parent->getExtent();
      // Moving keeps the whole window inside the parent. Example: parent width 400 and window
      // width 100 limit x to 0..300.
      position.x = getMax(0, getMin(mOrigBounds.point.x + delta.x, area.x - mBounds.extent.x));
      position.y = getMax(0, getMin(mOrigBounds.point.y + delta.y, area.y - mBounds.extent.y));
   }
   else if (mPressClose || mPressMinimize || mPressMaximize)
   {
      // While a button is held, dragging only redraws, so the pressed look follows the cursor on
      // and off the button.
      requestRedraw();
      return;
   }
   else if ((mMouseResizeWidth || mMouseResizeHeight) && parent)
   {
      const Point2I& area = parent->getExtent();
      if (mMouseResizeWidth)
         extent.x = getMax(0, getMax(mMinSize.x, getMin(mOrigBounds.extent.x + delta.x, area.x)));
      if (mMouseResizeHeight)
         extent.y = getMax(0, getMax(mMinSize.y, getMin(mOrigBounds.extent.y + delta.y, area.y)));
   }
   else
      return;

   // The old screen rectangle is marked for redraw before the bounds change, so its last frame is
   // cleared.
   const Point2I corner = toScreenPoint(Point2I(0, 0));
   canvas->addUpdateRegion(corner.x, corner.y, mBounds.extent.x, mBounds.extent.y);
   resize(position, extent);
}

void GuiWindowCtrl::onMouseUp(const GuiEvent& event)
{
   // The press flags are copied and cleared first, so every path below leaves the window unarmed.
   const bool closing = mPressClose;
   const bool maximizing = mPressMaximize;
   const bool minimizing = mPressMinimize;
   mPressClose = mPressMinimize = mPressMaximize = false;
   mMouseMovingWin = mMouseResizeWidth = mMouseResizeHeight = false;
   mouseUnlock();

   GuiControl* parent = getParent();
   if (!parent) return;
   const Point2I local = toLocalPoint(event.mousePoint);

   // A button acts only when the release is still over the button that was pressed.
   if (closing && mCloseButton.pointInRect(local))
   {
      // The command may delete this window: nothing follows it.
      if (mCloseCommand && mCloseCommand[0]) Con::evaluate(mCloseCommand);
      return;
   }
   if (maximizing && mMaximizeButton.pointInRect(local))
   {
      // A maximised window goes back to its standard bounds.
      if (mMaximized)
      {
         restore(parent);
         mMaximized = false;
         return;
      }
      // A minimised window keeps the bounds from before it was minimised.
      if (mMinimized)
      {
         mMinimized = false;
         mMinimizeIndex = -1;
      }
      else
         mStandardBounds = mBounds;
      // Fills the parent from its top-left corner.
      resize(Point2I(0, 0), parent->getExtent());
      mMaximized = true;
      return;
   }
   if (minimizing && mMinimizeButton.pointInRect(local))
   {
      if (mMinimized)
      {
         restore(parent);
         mMinimized = false;
         mMinimizeIndex = -1;
         return;
      }
      const Point2I& area = parent->getExtent();
      // A parent narrower than 100, or shorter than the title plus 3, cannot hold a minimised bar;
      // the press is then ignored.
      if (area.x < 100 || area.y < mTitleHeight + 3) return;
      if (mMaximized)
         mMaximized = false;
      else
         mStandardBounds = mBounds;

      // Marks the slots held by visible minimised siblings among the parent's first 32 children,
      // then takes the lowest free slot.
      bool taken[MinimizeSlots] = {};
      for (U32 i = 0; i < parent->size() && i < U32(MinimizeSlots); i++)
      {
         GuiWindowCtrl* window = dynamic_cast<GuiWindowCtrl*>(parent->at(i));
         if (window && window->mMinimized && window->isVisible() && window->mMinimizeIndex >= 0 &&
             window->mMinimizeIndex < MinimizeSlots)
            taken[window->mMinimizeIndex] = true;
      }
      S32 slot = 0;
      while (slot < MinimizeSlots && taken[slot])
         slot++;
      const S32 columns = getMax(1, area.x / 98 + 2);
      // Each slot is a 98 x title-height bar; columns step 100 pixels and rows rise from the
      // parent's bottom. Example: parent 400x300 with title 20 puts slot 0 at (2, 276) and slot 1
      // at (102, 276).
      resize(Point2I((slot % columns) * 100 + 2, area.y - (mTitleHeight + 2) * (slot / columns + 1) - 2),
             Point2I(98, mTitleHeight));
      mMinimizeIndex = slot;
      mMinimized = true;
   }
}

void GuiWindowCtrl::findCursors()
{
   // Each cursor is looked up by name only while its pointer is null, so later calls reuse it.
   if (mUpDownCursor.isNull()) mUpDownCursor = dynamic_cast<GuiCursor*>(Sim::findObject("UpDownCursor"));
   if (mLeftRightCursor.isNull())
      mLeftRightCursor = dynamic_cast<GuiCursor*>(Sim::findObject("LeftRightCursor"));
   if (mDefaultCursor.isNull()) mDefaultCursor = dynamic_cast<GuiCursor*>(Sim::findObject("DefaultCursor"));
   if (mNESWCursor.isNull()) mNESWCursor = dynamic_cast<GuiCursor*>(Sim::findObject("NESWCursor"));
   if (mNWSECursor.isNull()) mNWSECursor = dynamic_cast<GuiCursor*>(Sim::findObject("NWSECursor"));
}

void GuiWindowCtrl::getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent& event)
{
   findCursors();
   // If any named cursor is missing, the outputs are left as the caller set them.
   if (mUpDownCursor.isNull() || mLeftRightCursor.isNull() || mDefaultCursor.isNull() ||
       mNESWCursor.isNull() || mNWSECursor.isNull())
      return;
   visible = true;
   // Zones of the window's rectangle on screen.
   const Point2I local = toLocalPoint(event.mousePoint);
   const Point2I& extent = mBounds.extent;
   const bool inside = local.x >= 0 && local.y >= 0 && local.x < extent.x && local.y < extent.y;
   const bool right = inside && local.x >= extent.x - mResizeRightWidth;
   const bool bottom = inside && local.y >= extent.y - mResizeBottomHeight;
   // The corner shows the diagonal cursor only when both axes resize. Other spots fall back to one
   // axis or to a null cursor.
   if (right && bottom && mResizeWidth && mResizeHeight)
      cursor = mNWSECursor;
   else if (bottom && mResizeHeight)
      cursor = mUpDownCursor;
   else if (right && mResizeWidth)
      cursor = mLeftRightCursor;
   else
      cursor = nullptr;
}

// ---------------------------------------------------------------------------
// Focus and keys

GuiControl* GuiWindowCtrl::findFocusableWithin(GuiControl* owner, SimObjectPtr<GuiControl>& remembered,
                                               GuiControl* current, bool next)
{
   // Returns null unless the current control is inside the owner, so focus search never leaves it.
   if (!current || !owner->controlIsChild(current)) return nullptr;
   // Calls the GuiControl versions directly; the overrides would call this helper again.
   GuiControl* found = next ? owner->GuiControl::findNextFocusable(current, true)
                            : owner->GuiControl::findPrevFocusable(current, true);
   // At either end the search wraps: next goes to the first focusable control, previous to the
   // last.
   if (!found)
      found = next ? owner->GuiControl::findFirstFocusable() : owner->GuiControl::findLastFocusable(true);
   // Stored even when null, so the owner forgets a control it can no longer reach.
   remembered = found;
   return found;
}

GuiControl* GuiWindowCtrl::findNextFocusable(GuiControl* current, bool)
{
   return findFocusableWithin(this, mFirstResponder, current, true);
}

GuiControl* GuiWindowCtrl::findPrevFocusable(GuiControl* current, bool)
{
   return findFocusableWithin(this, mFirstResponder, current, false);
}

bool GuiWindowCtrl::onKeyDown(const GuiEvent& event)
{
   // A hidden, inactive or sleeping window swallows the key.
   if (!mVisible || !mActive || !mAwake) return true;
   GuiControl* parent = getParent();
   // Ctrl+Tab looks for the sibling window indexed one higher, else wraps to the window indexed 0.
   if (event.keyCode == KEY_TAB && (event.modifier & ModifierCtrl) && parent)
   {
      GuiWindowCtrl* target = nullptr;
      for (SimObject* member : *parent)
      {
         GuiWindowCtrl* window = dynamic_cast<GuiWindowCtrl*>(member);
         if (window && window->mTabIndex == mTabIndex + 1)
         {
            target = window;
            break;
         }
      }
      if (!target)
         for (SimObject* member : *parent)
         {
            GuiWindowCtrl* window = dynamic_cast<GuiWindowCtrl*>(member);
            if (window && window != this && window->mTabIndex == 0)
            {
               target = window;
               break;
            }
         }
      if (target)
      {
         target->selectWindow();
         return true;
      }
   }
   return Parent::onKeyDown(event);
}

// ---------------------------------------------------------------------------
// Drawing

bool GuiWindowCtrl::cursorOn(const RectI& button)
{
   GuiCanvas* canvas = findCanvas();
   // True only while the canvas cursor lies over the button, in window coordinates.
   return canvas && button.pointInRect(toLocalPoint(canvas->getCursorPos()));
}

void GuiWindowCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (!mBitmapBounds || !mProfile)
   {
      // Without a skin only the children are drawn, and not even those when minimised.
      if (!mMinimized) renderChildren(offset, updateRect);
      return;
   }
   const RectI* r = mBitmapBounds;
   const S32 w = mBounds.extent.x;
   const S32 h = mBounds.extent.y;

   GuiCanvas* canvas = findCanvas();
   GuiControl* focus = canvas ? canvas->getFirstResponder() : nullptr;
   // The title shows focus when no control has the focus or the focused control is inside this
   // window.
   const bool focused = !focus || controlIsChild(focus);
   // t is the title's left piece; the drawing below uses t+1 as the right end and t+2 as the
   // middle.
   const S32 t = focused ? BmpTitleFocusLeft : BmpTitleUnfocusLeft;

   // The fill covers what the side borders, the title middle and the bottom border leave.
   const RectI client(offset.x + r[BorderLeft].extent.x, offset.y + r[t + 2].extent.y,
                      w - r[BorderLeft].extent.x - r[BorderRight].extent.x,
                      h - r[t + 2].extent.y - r[BorderBottom].extent.y);
   if (client.extent.x > 0 && client.extent.y > 0) dglDrawRectFill(client, mProfile->mFillColor);

   // Stretched pieces lose their end pixels along the stretch, so filtering
   // never samples the separator lines around them.
   dglClearBitmapModulation();
   dglDrawBitmapSR(mTextureHandle, offset, r[t]);
   dglDrawBitmapSR(mTextureHandle, Point2I(offset.x + w - r[t + 1].extent.x, offset.y), r[t + 1]);
   dglDrawBitmapStretchSR(
       mTextureHandle,
       RectI(offset.x + r[t].extent.x, offset.y, w - r[t].extent.x - r[t + 1].extent.x, r[t + 2].extent.y),
       RectI(r[t + 2].point.x + 1, r[t + 2].point.y, r[t + 2].extent.x - 2, r[t + 2].extent.y));

   const RectI& left = r[BorderLeft];
   const RectI& right = r[BorderRight];
   // The left border spans from under the title's left piece to the top of the bottom-left corner;
   // the right border mirrors it.
   dglDrawBitmapStretchSR(mTextureHandle,
                          RectI(offset.x, offset.y + r[t].extent.y, left.extent.x,
                                h - r[BorderBottomLeft].extent.y - r[t].extent.y),
                          RectI(left.point.x, left.point.y + 1, left.extent.x, left.extent.y - 2));
   dglDrawBitmapStretchSR(mTextureHandle,
                          RectI(offset.x + w - right.extent.x, offset.y + r[t + 1].extent.y, right.extent.x,
                                h - r[BorderBottomRight].extent.y - r[t + 1].extent.y),
                          RectI(right.point.x, right.point.y + 1, right.extent.x, right.extent.y - 2));

   const RectI& bottomLeft = r[BorderBottomLeft];
   const RectI& bottom = r[BorderBottom];
   const RectI& bottomRight = r[BorderBottomRight];
   dglDrawBitmapSR(mTextureHandle, Point2I(offset.x, offset.y + h - bottomLeft.extent.y), bottomLeft);
   dglDrawBitmapSR(mTextureHandle,
                   Point2I(offset.x + w - bottomRight.extent.x, offset.y + h - bottomRight.extent.y),
                   bottomRight);
   dglDrawBitmapStretchSR(mTextureHandle,
                          RectI(offset.x + bottomLeft.extent.x, offset.y + h - bottom.extent.y,
                                w - bottomLeft.extent.x - bottomRight.extent.x, bottom.extent.y),
                          RectI(bottom.point.x + 1, bottom.point.y, bottom.extent.x - 2, bottom.extent.y));

   if (GFont* font = mFont)
   {
      const S32 space = w - left.extent.x - right.extent.x;
      const S32 textWidth = S32(font->getStrWidth(mText));
      S32 x = 0;
      // The title is aligned within the space between the borders only when it fits; otherwise it
      // starts at the left.
      if (space >= textWidth)
      {
         if (mProfile->mAlignment == GuiControlProfile::RightJustify)
            x = space - textWidth;
         else if (mProfile->mAlignment == GuiControlProfile::CenterJustify)
            x = (space - textWidth) / 2;
      }
      dglSetBitmapModulation(mProfile->fontColor().toColorF());
      dglDrawText(font, Point2I(offset.x + x + mProfile->mTextOffset.x, offset.y + mProfile->mTextOffset.y),
                  mText);
   }

   dglClearBitmapModulation();
   auto drawButton = [&](const RectI& button, S32 piece, bool pressed)
   {
      // A held button shows its pressed piece, the next one in the array, only while the cursor is
      // over it.
      if (pressed && cursorOn(button)) piece++;
      dglDrawBitmapSR(mTextureHandle, offset + button.point, r[piece]);
   };
   if (mCanClose) drawButton(mCloseButton, BmpClose, mPressClose);
   // A maximised window shows the normal piece in place of maximise, and a minimised one does the
   // same for minimise.
   if (mCanMaximize) drawButton(mMaximizeButton, mMaximized ? BmpNormal : BmpMaximize, mPressMaximize);
   if (mCanMinimize) drawButton(mMinimizeButton, mMinimized ? BmpNormal : BmpMinimize, mPressMinimize);

   // Minimised windows show only the title bar.
   if (!mMinimized) renderChildren(offset, updateRect);
}
