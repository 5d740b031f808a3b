/*
 * Root GUI control bound to the window. Child 0 is the content; the children above it are dialogs
 * kept sorted by layer, with the last child front-most. Platform input first reaches the first
 * responder. Keys then go to Tab focus and the accelerator map, and mouse input goes through the
 * root handlers to the mouse-locked control or the control under the cursor. setContent,
 * pushDialog and popDialog reset the update regions, rebuild accelerators and refresh the mouse
 * control. renderFrame sizes the children to the window, pre-renders the tree, and draws the
 * children, tooltip and cursor.
 */
#include "gui/core/guiCanvas.h"

#include <cstdlib>

#include "console/console.h"
#include "console/simBase.h"
#include "dgl/dgl.h"
#include "platform/keyCodes.h"
#include "platform/platformAssert.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "console/consoleDoc.h"

// Set by createWindowCanvas and cleared by the destructor of the canvas it points at; while set, a
// second canvas cannot be created.
GuiCanvas* Canvas = nullptr;

ImplementConsoleClass(GuiCanvas);
ConsoleClassDoc(GuiCanvas, "The root control bound to the game window, named Canvas. It shows one content "
                           "control with dialogs pushed over it in layers, routes keyboard and mouse input "
                           "to controls and draws the whole tree with the cursor once per frame.");

namespace
{
   // Double-click windows in virtual milliseconds.
   const U32 LeftClickWindow = 500;
   // Used for both the right and the middle button.
   const U32 OtherClickWindow = 50;
   // Real milliseconds a tooltip waits over a control, and the time after
   // leaving a shown one during which the next control shows its tip at once.
   const U32 TooltipDelay = 1000;

   GuiControl* childAt(SimSet* set, U32 index)
   {
      // The cast assumes every child of a GUI set is a GuiControl.
      return static_cast<GuiControl*>(set->at(index));
   }

   // Smallest rectangle holding both (an empty rectangle takes part too).
   RectI unionRects(const RectI& a, const RectI& b)
   {
      const S32 left = getMin(a.point.x, b.point.x);
      const S32 top = getMin(a.point.y, b.point.y);
      const S32 right = getMax(a.point.x + a.extent.x, b.point.x + b.extent.x);
      const S32 bottom = getMax(a.point.y + a.extent.y, b.point.y + b.extent.y);
      return RectI(left, top, right - left, bottom - top);
   }

   bool isModal(GuiControl* control)
   {
      // A null control or a control without a profile counts as not modal.
      return control && control->mProfile && control->mProfile->mModal;
   }

   // Both bits of a pair for any bit of it; the form accelerators are stored in.
   U32 widenModifier(U8 modifier)
   {
      // Bits other than the three modifier masks are dropped, so extra bits in an event never stop
      // an accelerator from matching.
      U32 mask = 0;
      if (modifier & ModifierShift)
         mask |= ModifierShift;
      if (modifier & ModifierCtrl)
         mask |= ModifierCtrl;
      if (modifier & ModifierAlt)
         mask |= ModifierAlt;
      return mask;
   }

   S32 clampAxis(S32 value, S32 extent)
   {
      // Example: with extent 640, 700 becomes 639 and -5 becomes 0; an extent of 0 always gives 0.
      return getMax(0, getMin(value, extent - 1));
   }

   // Children first, then the control; only awake controls take part.
   void preRenderTree(GuiControl* control)
   {
      // Indexes are re-checked each step: a pre-render hook may change the tree.
      for (U32 i = 0; i < control->size(); ++i)
      {
         GuiControl* child = childAt(control, i);
         if (child->isAwake())
            preRenderTree(child);
      }
      // Runs after the children, so a parent's pre-render sees its children already updated.
      control->onPreRender();
   }

   GuiControl* findControl(const char* name)
   {
      // Returns null for a name that finds nothing or finds an object that is not a GuiControl;
      // the console methods report either case the same way.
      return dynamic_cast<GuiControl*>(Sim::findObject(name));
   }
}

GuiCanvas::GuiCanvas()
   : mCursorPt(0.0f, 0.0f),
     mPixelScale(1.0f),
     mCursorEnabled(true),
     mShowCursor(true),
     mRenderFront(false),
     mDefaultCursor(nullptr),
     mLastCursor(nullptr),
     mLastCursorPt(0, 0),
     mLastCursorEnabled(false),
     mMouseControlClicked(false),
     mPrevMouseTime(0),
     mMouseButtonDown(false),
     mMouseRightButtonDown(false),
     mMouseMiddleButtonDown(false),
     mLastMouseClickCount(0),
     mLastMouseDownTime(0),
     mLeftMouseLast(false),
     mHoverControl(nullptr),
     mHoverControlStart(Platform::getRealMilliseconds()),
     mHoverPosition(0, 0),
     mHoverPositionSet(false),
     mHoverLeftControlTime(0)
{
   // The canvas is the root of the tree and is marked awake itself. Its bounds start at 640x480
   // until maintainSizing reads the real window size.
   mAwake = true;
   mBounds.set(0, 0, 640, 480);
   for (RectI& rect : mOldUpdateRects)
      rect.set(0, 0, 0, 0);
   mCurUpdateRect.set(0, 0, 0, 0);
}

GuiCanvas::~GuiCanvas()
{
   // Only the global that points at this canvas is cleared; another canvas leaves the global
   // alone.
   if (Canvas == this)
      Canvas = nullptr;
   // Unregistering already dropped every watch (and watched objects may be
   // gone by now); a canvas that never was registered drops its own.
   if (!isRemoved())
   {
      clearAcceleratorMap();
      setWatchedCursor(mDefaultCursor, nullptr);
      setWatchedCursor(mLastCursor, nullptr);
   }
   // The map is emptied in both cases. After unregistering, its entries no longer carry watches.
   mAcceleratorMap.clear();
}

void GuiCanvas::onDeleteNotify(SimObject* object)
{
   // Walks backwards so that erasing an entry does not skip the next one; a control with several
   // accelerators loses all of them.
   for (U32 i = mAcceleratorMap.size(); i-- > 0;)
      if (mAcceleratorMap[i].ctrl == object)
         mAcceleratorMap.erase(i);
   if (object == mDefaultCursor)
      mDefaultCursor = nullptr;
   if (object == mLastCursor)
      mLastCursor = nullptr;
   // The set's handler is not called: a group does not watch its members,
   // so every notice here comes from the watches above, and a member that
   // goes leaves the group by itself.
}

void GuiCanvas::clearAcceleratorMap()
{
   for (const AccKeyMap& entry : mAcceleratorMap)
      clearNotify(entry.ctrl);
   mAcceleratorMap.clear();
}

void GuiCanvas::setWatchedCursor(GuiCursor*& slot, GuiCursor* cursor)
{
   // Keeps at most one watch per slot. The default and last cursor slots may watch the same
   // cursor, each with its own watch.
   if (slot == cursor)
      return;
   if (slot)
      clearNotify(slot);
   slot = cursor;
   if (slot)
      deleteNotify(slot);
}

// ---- mouse control tracking --------------------------------------------------

void GuiCanvas::findMouseControl(const GuiEvent& event)
{
   // With no children there is nothing to hit; the old mouse control is dropped without an
   // onMouseLeave.
   if (size() == 0)
   {
      mMouseControl = nullptr;
      return;
   }
   GuiControl* hit = findHitControl(event.mousePoint, -1);
   if (hit == mMouseControl)
      return;
   // Leave goes to the old control before enter goes to the new one. Each is held during its call,
   // since its script may delete it.
   if (GuiControl* left = mMouseControl)
   {
      GuiChainHold hold(left);
      left->onMouseLeave(event);
   }
   mMouseControl = hit;
   if (GuiControl* entered = mMouseControl)
   {
      GuiChainHold hold(entered);
      entered->onMouseEnter(event);
   }
}

void GuiCanvas::refreshMouseControl()
{
   GuiEvent event;
   event.mousePoint.set(S32(mCursorPt.x), S32(mCursorPt.y));
   findMouseControl(event);
}

void GuiCanvas::checkLockMouseMove(const GuiEvent& event)
{
   // While the mouse is locked, only the locked control hears enter and leave; mMouseControl still
   // follows the hit control silently.
   GuiControl* hit = findHitControl(event.mousePoint, -1);
   if (hit == mMouseControl)
      return;
   GuiControl* locked = mMouseCapturedControl;
   GuiChainHold hold(locked);
   if (mMouseControl == locked)
      locked->onMouseLeave(event);
   else if (hit == locked && locked)
      locked->onMouseEnter(event);
   mMouseControl = hit;
}

void GuiCanvas::mouseLock(GuiControl* control)
{
   // The first lock wins, and later calls are ignored until mouseUnlock.
   if (mMouseCapturedControl)
      return;
   mMouseCapturedControl = control;
   // The control under the cursor is told the mouse left, unless it is the control taking the
   // lock.
   if (mMouseControl && mMouseControl != control)
   {
      GuiEvent event;
      event.mousePoint.set(S32(mCursorPt.x), S32(mCursorPt.y));
      GuiControl* left = mMouseControl;
      GuiChainHold hold(left);
      left->onMouseLeave(event);
   }
}

void GuiCanvas::mouseUnlock(GuiControl* control)
{
   // Only the control holding the lock can release it; null or any other control changes nothing.
   if (!control || control != mMouseCapturedControl)
      return;
   GuiEvent event;
   event.mousePoint.set(S32(mCursorPt.x), S32(mCursorPt.y));
   GuiControl* hit = findHitControl(event.mousePoint, -1);
   // Over a different control, that control becomes the mouse control, hears onMouseEnter and
   // starts unclicked. Over the locking control itself, nothing changes.
   if (hit != control)
   {
      mMouseControl = hit;
      mMouseControlClicked = false;
      if (GuiControl* entered = mMouseControl)
      {
         GuiChainHold hold(entered);
         entered->onMouseEnter(event);
      }
   }
   mMouseCapturedControl = nullptr;
}

GuiControl* GuiCanvas::getMouseControl()
{
   return mMouseControl;
}

GuiControl* GuiCanvas::getMouseLockedControl()
{
   return mMouseCapturedControl;
}

bool GuiCanvas::mouseButtonDown()
{
   return mMouseButtonDown;
}

bool GuiCanvas::mouseRightButtonDown()
{
   return mMouseRightButtonDown;
}

// ---- root mouse handlers ---------------------------------------------------------

void GuiCanvas::rootMouseDown(const GuiEvent& event)
{
   mPrevMouseTime = Platform::getVirtualTimeMs();
   mMouseButtonDown = true;

   // A locked control gets every press, wherever the cursor is.
   if (GuiControl* locked = mMouseCapturedControl)
   {
      GuiChainHold hold(locked);
      locked->onMouseDown(event);
   }
   else
   {
      // Top dialog first; an inactive, non-modal hit lets the press fall
      // through to the dialogs below.
      for (U32 i = size(); i-- > 0;)
      {
         // Dialogs are hit-tested from the front-most down, one child at a time.
         GuiControl* hit = childAt(this, i)->findHitControl(event.mousePoint, -1);
         // A modal hit takes the press even when inactive. An inactive non-modal hit passes it on
         // to the next dialog, and if nothing takes it, the press is dropped.
         if (hit && (hit->isActive() || isModal(hit)))
         {
            GuiChainHold hold(hit);
            hit->onMouseDown(event);
            break;
         }
      }
   }
   // Marks the mouse control as clicked even when the press went to the locked control or to
   // another dialog.
   if (mMouseControl)
      mMouseControlClicked = true;
}

// The mouse-locked control gets every mouse event; otherwise the control
// under the cursor does. Motion while locked first updates enter/leave.
template <class Handler>
void GuiCanvas::sendToMouseTarget(const GuiEvent& event, Handler handler, bool motion)
{
   if (mMouseCapturedControl)
   {
      if (motion)
         checkLockMouseMove(event);
      // Read again after checkLockMouseMove, because an enter or leave script may release the
      // lock.
      if (GuiControl* locked = mMouseCapturedControl)
      {
         GuiChainHold hold(locked);
         (locked->*handler)(event);
      }
      return;
   }
   // Updating the mouse control first means enter and leave come before the event itself.
   findMouseControl(event);
   if (GuiControl* control = mMouseControl)
   {
      GuiChainHold hold(control);
      (control->*handler)(event);
   }
}

void GuiCanvas::rootMouseUp(const GuiEvent& event)
{
   mPrevMouseTime = Platform::getVirtualTimeMs();
   // Cleared before dispatch, so the control handling the release already sees the button up.
   mMouseButtonDown = false;
   sendToMouseTarget(event, &GuiControl::onMouseUp, false);
}

void GuiCanvas::rootMouseMove(const GuiEvent& event)
{
   sendToMouseTarget(event, &GuiControl::onMouseMove, true);
}

void GuiCanvas::rootMouseDragged(const GuiEvent& event)
{
   sendToMouseTarget(event, &GuiControl::onMouseDragged, true);
}

void GuiCanvas::rootRightMouseDown(const GuiEvent& event)
{
   mPrevMouseTime = Platform::getVirtualTimeMs();
   mMouseRightButtonDown = true;
   sendToMouseTarget(event, &GuiControl::onRightMouseDown, false);
}

void GuiCanvas::rootRightMouseUp(const GuiEvent& event)
{
   mPrevMouseTime = Platform::getVirtualTimeMs();
   mMouseRightButtonDown = false;
   sendToMouseTarget(event, &GuiControl::onRightMouseUp, false);
}

void GuiCanvas::rootRightMouseDragged(const GuiEvent& event)
{
   mPrevMouseTime = Platform::getVirtualTimeMs();
   sendToMouseTarget(event, &GuiControl::onRightMouseDragged, true);
}

void GuiCanvas::rootMiddleMouseDown(const GuiEvent& event)
{
   mPrevMouseTime = Platform::getVirtualTimeMs();
   mMouseMiddleButtonDown = true;
   sendToMouseTarget(event, &GuiControl::onMiddleMouseDown, false);
}

void GuiCanvas::rootMiddleMouseUp(const GuiEvent& event)
{
   mPrevMouseTime = Platform::getVirtualTimeMs();
   mMouseMiddleButtonDown = false;
   sendToMouseTarget(event, &GuiControl::onMiddleMouseUp, false);
}

void GuiCanvas::rootMiddleMouseDragged(const GuiEvent& event)
{
   mPrevMouseTime = Platform::getVirtualTimeMs();
   sendToMouseTarget(event, &GuiControl::onMiddleMouseDragged, true);
}

void GuiCanvas::rootMouseWheelUp(const GuiEvent& event)
{
   // Wheel events do not update mPrevMouseTime or any button state.
   sendToMouseTarget(event, &GuiControl::onMouseWheelUp, false);
}

void GuiCanvas::rootMouseWheelDown(const GuiEvent& event)
{
   sendToMouseTarget(event, &GuiControl::onMouseWheelDown, false);
}

// ---- input ---------------------------------------------------------------------------

bool GuiCanvas::processInputEvent(const InputEvent* event)
{
   if (!event)
      return false;
   // Each control that input goes to is held with its parents for the call:
   // its script may delete it or its dialog.
   if (GuiControl* responder = mFirstResponder)
   {
      GuiChainHold hold(responder);
      if (responder->onInputEvent(*event))
         return true;
   }

   if (event->deviceType == KeyboardDevice)
   {
      mLastEvent.ascii = event->character;
      mLastEvent.modifier = event->modifier;
      // The key code is cut to 8 bits for the GUI event, but accelerators compare against the full
      // objectCode.
      mLastEvent.keyCode = U8(event->objectCode);
      // Example: Shift plus an unrelated modifier bit gives just ModifierShift, so the key still
      // matches an accelerator stored with ModifierShift.
      const U32 modifier = widenModifier(event->modifier);

      if (event->action == ActionMake)
      {
         if (GuiControl* responder = mFirstResponder)
         {
            GuiChainHold hold(responder);
            if (responder->onKeyDown(mLastEvent))
               return true;
         }

         // Tab focus works only while the cursor is on and some dialog or content exists.
         if (isCursorON() && event->objectCode == KEY_TAB && size() > 0)
         {
            // Shift+Tab goes back, a bare Tab forward; other modifiers
            // leave Tab to the accelerators.
            if (event->modifier & ModifierShift)
            {
               // If tabPrev or tabNext finds nothing new, the key falls through to the
               // accelerators below.
               if (tabPrev())
                  return true;
            }
            else if (event->modifier == 0)
            {
               if (tabNext())
                  return true;
            }
         }

         // The first matching entry wins. Entries come only from the dialogs whose maps were last
         // built.
         for (const AccKeyMap& entry : mAcceleratorMap)
         {
            if (entry.keyCode == event->objectCode && entry.modifier == modifier)
            {
               GuiChainHold hold(entry.ctrl);
               entry.ctrl->acceleratorKeyPress(entry.index);
               return true;
            }
         }
         return false;
      }
      if (event->action == ActionBreak)
      {
         if (GuiControl* responder = mFirstResponder)
         {
            GuiChainHold hold(responder);
            if (responder->onKeyUp(mLastEvent))
               return true;
         }
         for (const AccKeyMap& entry : mAcceleratorMap)
         {
            if (entry.keyCode == event->objectCode && entry.modifier == modifier)
            {
               GuiChainHold hold(entry.ctrl);
               entry.ctrl->acceleratorKeyRelease(entry.index);
               return true;
            }
         }
         return false;
      }
      // A repeat goes to an accelerator first. Otherwise the responder gets onKeyRepeat, and the
      // event counts as handled either way.
      if (event->action == ActionRepeat)
      {
         for (const AccKeyMap& entry : mAcceleratorMap)
         {
            if (entry.keyCode == event->objectCode && entry.modifier == modifier)
            {
               GuiChainHold hold(entry.ctrl);
               entry.ctrl->acceleratorKeyPress(entry.index);
               return true;
            }
         }
         if (GuiControl* responder = mFirstResponder)
         {
            GuiChainHold hold(responder);
            responder->onKeyRepeat(mLastEvent);
         }
         return true;
      }
      return false;
   }

   // Mouse input is not consumed while the cursor is off, so the action maps receive it.
   if (event->deviceType != MouseDevice || !mCursorEnabled)
      return false;

   mLastEvent.modifier = event->modifier;

   if (event->objectType == SI_XAXIS || event->objectType == SI_YAXIS)
   {
      const bool xAxis = event->objectType == SI_XAXIS;
      F32& axis = xAxis ? mCursorPt.x : mCursorPt.y;
      const S32 extent = xAxis ? mBounds.extent.x : mBounds.extent.y;
      const S32 oldValue = S32(axis);
      // Example: x at 100, a delta of 5 and scale 1 give 105. At 639 with width 640, a delta of +5
      // stays 639, and the event is consumed with no move sent.
      const S32 newValue = clampAxis(S32(axis + mPixelScale * event->value), extent);
      axis = F32(newValue);
      if (newValue == oldValue)
         return true;

      mLastEvent.mousePoint.set(S32(mCursorPt.x), S32(mCursorPt.y));
      // Only one kind of motion is sent: left drag takes precedence over right, right over middle,
      // and a plain move is sent only with no button down.
      if (mMouseButtonDown)
         rootMouseDragged(mLastEvent);
      else if (mMouseRightButtonDown)
         rootRightMouseDragged(mLastEvent);
      else if (mMouseMiddleButtonDown)
         rootMiddleMouseDragged(mLastEvent);
      else
         rootMouseMove(mLastEvent);
      return true;
   }

   if (event->objectType == SI_ZAXIS)
   {
      mLastEvent.mousePoint.set(S32(mCursorPt.x), S32(mCursorPt.y));
      if (event->value < 0.0f)
         rootMouseWheelDown(mLastEvent);
      else
         rootMouseWheelUp(mLastEvent);
      // The action maps see wheel events too.
      return false;
   }

   if (event->objectType == SI_BUTTON)
   {
      mLastEvent.mousePoint.set(S32(mCursorPt.x), S32(mCursorPt.y));
      const bool press = event->action == ActionMake;
      const U32 now = Platform::getVirtualTimeMs();

      switch (event->objectCode)
      {
      case KEY_BUTTON0:
         if (press)
         {
            if (mLeftMouseLast)
            {
               // Example: left presses at 1000, 1300 and 1900 ms give counts 1, 2 and 1, since the
               // last gap of 600 exceeds 500.
               if (now - mLastMouseDownTime > LeftClickWindow)
                  mLastMouseClickCount = 1;
               else
                  ++mLastMouseClickCount; // U8: wraps after 255
            }
            else
            {
               mLeftMouseLast = true;
               mLastMouseClickCount = 1;
            }
            mLastMouseDownTime = now;
            mLastEvent.mouseClickCount = mLastMouseClickCount;
            rootMouseDown(mLastEvent);
         }
         else
            rootMouseUp(mLastEvent);
         return true;

      case KEY_BUTTON0 + 1:
         if (press)
         {
            // The count continues only when the previous press was not left; a left press before
            // it always restarts at 1.
            if (!mLeftMouseLast)
            {
               if (now - mLastMouseDownTime > OtherClickWindow)
                  mLastMouseClickCount = 1;
               else
                  ++mLastMouseClickCount;
            }
            else
            {
               mLeftMouseLast = false;
               mLastMouseClickCount = 1;
            }
            mLastMouseDownTime = now;
            mLastEvent.mouseClickCount = mLastMouseClickCount;
            rootRightMouseDown(mLastEvent);
         }
         else
            rootRightMouseUp(mLastEvent);
         return true;

      case KEY_BUTTON0 + 2:
         if (press)
         {
            // The middle button checks only the time since the last press of any button, not which
            // button it was.
            if (now - mLastMouseDownTime > OtherClickWindow)
               mLastMouseClickCount = 1;
            else
               ++mLastMouseClickCount;
            mLastMouseDownTime = now;
            mLastEvent.mouseClickCount = mLastMouseClickCount;
            rootMiddleMouseDown(mLastEvent);
         }
         else
            rootMiddleMouseUp(mLastEvent);
         return true;

      default:
         // Other buttons are not consumed here.
         return false;
      }
   }
   return false;
}

void GuiCanvas::processMouseMoveEvent(const MouseMoveEvent* event)
{
   if (!event || !mCursorEnabled)
      return;
   mLastEvent.modifier = event->modifier;

   // The absolute position is moved toward the event by the pixel scale. Example: the cursor at
   // 100, an event at 110 and scale 2 give 120.
   const S32 x = clampAxis(S32(mCursorPt.x + (F32(event->x) - mCursorPt.x) * mPixelScale),
                           mBounds.extent.x);
   const S32 y = clampAxis(S32(mCursorPt.y + (F32(event->y) - mCursorPt.y) * mPixelScale),
                           mBounds.extent.y);
   mCursorPt.x = F32(x);
   mCursorPt.y = F32(y);
   mLastEvent.mousePoint.set(x, y);

   if (mMouseButtonDown)
      rootMouseDragged(mLastEvent);
   else if (mMouseRightButtonDown)
      rootRightMouseDragged(mLastEvent);
   else if (mMouseMiddleButtonDown)
      rootMiddleMouseDragged(mLastEvent);
   else
      rootMouseMove(mLastEvent);
}

// ---- focus ------------------------------------------------------------------------------

bool GuiCanvas::tabNext()
{
   // Focus moves only within the front-most child.
   if (size() == 0)
      return false;
   GuiControl* top = childAt(this, size() - 1);
   GuiControl* old = mFirstResponder;
   // A focus walk may run script (a selection callback) that deletes the
   // dialog.
   GuiChainHold hold(top);
   GuiControl* next = top->findNextFocusable(old, true);
   // If the dialog is deleted during the walk, the key is reported as handled so nothing else acts
   // on it.
   if (hold.isGone())
      return true;
   // Wraps to the first focusable control after the last one.
   if (!next)
      next = top->findFirstFocusable();
   // Returns false when nothing can take focus or focus would not change, which leaves the Tab key
   // to the accelerators.
   if (!next || next == old)
      return false;
   moveFocusTo(next);
   return true;
}

void GuiCanvas::moveFocusTo(GuiControl* control)
{
   // The old holder's script (a validate) may delete the control, its
   // dialog or the whole form while the focus moves: the control's own
   // handling after the move must find it still in memory.
   GuiChainHold hold(control);
   // A control deleted while the focus moved keeps its memory through the hold but is not given
   // focus.
   if (!control->isRemoved())
      control->setFirstResponder();
}

bool GuiCanvas::tabPrev()
{
   if (size() == 0)
      return false;
   GuiControl* top = childAt(this, size() - 1);
   GuiControl* old = mFirstResponder;
   GuiChainHold hold(top);
   GuiControl* prev = top->findPrevFocusable(old, true);
   if (hold.isGone())
      return true;
   if (!prev)
      prev = top->findLastFocusable(true);
   if (!prev || prev == old)
      return false;
   moveFocusTo(prev);
   return true;
}

void GuiCanvas::setFirstResponder(GuiControl* firstResponder)
{
   GuiControl* old = mFirstResponder;
   Parent::setFirstResponder(firstResponder);
   // The old holder is told only after the change and only when focus really moved; setting the
   // same control again sends nothing.
   if (old && old != mFirstResponder)
   {
      GuiChainHold hold(old);
      old->onLoseFirstResponder();
   }
}

void GuiCanvas::addAcceleratorKey(GuiControl* control, U32 index, U32 keyCode, U32 modifier)
{
   // A null control or key code 0 is ignored. Duplicates are kept, and the earliest entry matches
   // first; the modifier is compared as given against the widened event modifier.
   if (!control || keyCode == 0)
      return;
   AccKeyMap entry;
   entry.ctrl = control;
   entry.index = index;
   entry.keyCode = keyCode;
   entry.modifier = modifier;
   mAcceleratorMap.push_back(entry);
   // The watch lets onDeleteNotify erase the control's entries when the control is deleted.
   deleteNotify(control);
}

// ---- content and dialogs --------------------------------------------------------------

void GuiCanvas::maintainSizing()
{
   S32 width = 0;
   S32 height = 0;
   Platform::getWindowSize(width, height);
   // A window size of zero, as when minimized, leaves bounds and children unchanged.
   if (width <= 0 || height <= 0)
      return;
   const Point2I windowSize(width, height);
   mBounds.set(0, 0, width, height);
   for (U32 i = 0; i < size(); ++i)
   {
      GuiControl* child = childAt(this, i);
      // Every child fills the whole window. Only an actual resize forces a full redraw.
      if (child->getPosition() != Point2I(0, 0) || child->getExtent() != windowSize)
      {
         child->resize(Point2I(0, 0), windowSize);
         resetUpdateRegions();
      }
   }
}

void GuiCanvas::setContent(GuiControl* control)
{
   if (!control)
      return;

   // The pointer turns null if the new content is deleted during the swap; later steps check it
   // for that reason.
   SimObjectPtr<GuiControl> content(control);
   // Dialogs (layers other than 0) stay; the old content goes back to the
   // group of unattached controls.
   for (U32 i = 0; i < size();)
   {
      GuiControl* child = childAt(this, i);
      // The new content and every layered dialog stay. The index advances only past kept children,
      // because removal shifts the next child down.
      if (child == control || child->getLayer() != 0)
      {
         ++i;
         continue;
      }
      // The old content's onSleep may delete it (or the new content).
      SimObjectPtr<GuiControl> old(child);
      removeObject(child);
      if (SimGroup* guiGroup = Sim::getGuiGroup())
         if (old)
            guiGroup->addObject(old);
   }

   // A control whose wake fails is deleted by the add.
   if (content && (size() == 0 || childAt(this, 0) != control))
   {
      addObject(control);
      if (content && size() >= 2)
         reOrder(control, childAt(this, 0));
   }

   resetUpdateRegions();
   clearAcceleratorMap();
   // Maps are built from the front down. A modal dialog stops the walk, so controls behind it get
   // no accelerators.
   for (U32 i = size(); i-- > 0;)
   {
      GuiControl* child = childAt(this, i);
      child->buildAcceleratorMap();
      if (isModal(child))
         break;
   }

   refreshMouseControl();
   maintainSizing();

   if (!content)
      return;
   if (GuiControl* focus = content->findFirstFocusable())
      moveFocusTo(focus);
}

GuiControl* GuiCanvas::getContent()
{
   return size() > 0 ? childAt(this, 0) : nullptr;
}

void GuiCanvas::pushDialog(GuiControl* control, S32 layer)
{
   if (!control)
      return;

   control->setLayer(layer);
   SimObjectPtr<GuiControl> dialog(control);
   // A failed wake deletes the control during addObject, which leaves the dialog pointer null.
   addObject(control);
   if (!dialog)
      return;

   // Dialogs stay sorted by layer; a new one goes on top of its own layer.
   for (U32 i = 0; i < size(); ++i)
   {
      GuiControl* child = childAt(this, i);
      if (child->getLayer() > layer)
      {
         reOrder(control, child);
         break;
      }
   }

   // onDialogPush runs after ordering and may delete the dialog, so the focus step checks the
   // pointer again.
   control->onDialogPush();
   if (dialog)
   {
      if (GuiControl* focus = dialog->findFirstFocusable())
         moveFocusTo(focus);
   }

   resetUpdateRegions();
   clearAcceleratorMap();
   // Only the front-most child's accelerators are rebuilt here, unlike the walk in setContent.
   if (size() > 0)
      childAt(this, size() - 1)->buildAcceleratorMap();
   refreshMouseControl();
}

void GuiCanvas::popDialog(GuiControl* control)
{
   if (size() == 0)
      return;
   if (control)
   {
      // A control that is not a child of the canvas is left alone.
      if (!isMember(control))
         return;
   }
   else
      control = childAt(this, size() - 1);

   SimObjectPtr<GuiControl> dialog(control);
   // onDialogPop runs before removal and may delete the dialog; removal and regrouping happen only
   // if it still exists.
   control->onDialogPop();
   if (dialog)
   {
      // Its onSleep (or a child's) may delete the dialog.
      removeObject(control);
      if (SimGroup* guiGroup = Sim::getGuiGroup())
         if (dialog)
            guiGroup->addObject(dialog);
   }

   // The popped dialog gave up the focus when it went to sleep.
   if (size() > 0)
   {
      // The new front child gets back the responder it remembers.
      if (GuiControl* focus = childAt(this, size() - 1)->getFirstResponder())
         moveFocusTo(focus);
   }

   resetUpdateRegions();
   clearAcceleratorMap();
   if (size() > 0)
      childAt(this, size() - 1)->buildAcceleratorMap();
   refreshMouseControl();
}

void GuiCanvas::popLayer(S32 layer)
{
   if (size() == 0)
      return;
   // Without a control on the layer the search ends at the bottom child.
   U32 i = size() - 1;
   // Example: with layers [0,0,1], popLayer(0) checks index 2 and then index 1, popping index 1.
   // popLayer(5) stops at index 0 and pops the content.
   for (; i > 0; --i)
      if (childAt(this, i)->getLayer() == layer)
         break;
   popDialog(childAt(this, i));
}

// ---- cursor ------------------------------------------------------------------------------

void GuiCanvas::setRenderFront(bool front)
{
   mRenderFront = front;
}

void GuiCanvas::setCursor(GuiCursor* cursor)
{
   setWatchedCursor(mDefaultCursor, cursor);
}

bool GuiCanvas::isCursorON()
{
   return mCursorEnabled;
}

void GuiCanvas::setCursorON(bool on)
{
   mCursorEnabled = on;
   // Turning the cursor off forgets the mouse control without sending onMouseLeave.
   if (!on)
      mMouseControl = nullptr;
}

void GuiCanvas::setCursorPos(const Point2I& point)
{
   // Not clamped and not sent to any control; the next motion event clamps it.
   mCursorPt.x = F32(point.x);
   mCursorPt.y = F32(point.y);
}

Point2I GuiCanvas::getCursorPos()
{
   return Point2I(S32(mCursorPt.x), S32(mCursorPt.y));
}

void GuiCanvas::showCursor(bool state)
{
   mShowCursor = state;
}

bool GuiCanvas::isCursorShown()
{
   return mShowCursor;
}

// ---- update regions --------------------------------------------------------------------

void GuiCanvas::resetUpdateRegions()
{
   // Both history slots and the current region cover the canvas, so the next three
   // buildUpdateUnion calls each return at least the whole bounds.
   mOldUpdateRects[0] = mBounds;
   mOldUpdateRects[1] = mBounds;
   mCurUpdateRect = mBounds;
}

void GuiCanvas::addUpdateRegion(S32 x, S32 y, S32 width, S32 height)
{
   // Only the width tells whether the current region is empty.
   if (mCurUpdateRect.extent.x != 0)
      mCurUpdateRect = unionRects(mCurUpdateRect, RectI(x, y, width, height));
   else
      mCurUpdateRect.set(x, y, width, height);
}

void GuiCanvas::buildUpdateUnion(RectI* updateUnion)
{
   // Joins the last two frames' regions with the current one, then shifts the history by one frame
   // and empties the current region.
   RectI result = unionRects(unionRects(mOldUpdateRects[0], mOldUpdateRects[1]), mCurUpdateRect);
   mOldUpdateRects[0] = mOldUpdateRects[1];
   mOldUpdateRects[1] = mCurUpdateRect;
   mCurUpdateRect.set(0, 0, 0, 0);
   if (updateUnion)
      *updateUnion = result;
}

// ---- rendering ----------------------------------------------------------------------------

void GuiCanvas::swapBuffers()
{
   if (mRenderFront)
      return;
   Video::swapBuffers();
}

bool GuiCanvas::drawsToWindow() const
{
   // True only while a video device exists.
   return Video::getCurrentDevice() != nullptr;
}

void GuiCanvas::renderWholeFrame()
{
   // After a swap the draw buffer holds nothing defined, and controls that
   // blend would mix it into the picture read back: the frame starts black.
   glDrawBuffer(mRenderFront ? GL_FRONT : GL_BACK);
   GLfloat clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
   // The old clear colour is saved and restored, so only this clear uses opaque black.
   glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
   glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
   glClear(GL_COLOR_BUFFER_BIT);
   glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
   resetUpdateRegions();
   renderFrame(false, false);
}

void GuiCanvas::renderFrame(bool preRenderOnly, bool bufferSwap)
{
   glDrawBuffer(mRenderFront ? GL_FRONT : GL_BACK);

   S32 width = 0;
   S32 height = 0;
   Platform::getWindowSize(width, height);
   // With no window area, nothing is drawn and no swap happens, and neither sizing nor
   // pre-rendering runs.
   if (width <= 0 || height <= 0)
      return;
   const RectI screenRect(0, 0, width, height);

   maintainSizing();
   preRenderTree(this);
   if (preRenderOnly)
      return;

   // The reset each frame makes the update union always cover at least the canvas bounds.
   resetUpdateRegions();

   GuiCursor* cursor = nullptr;
   bool cursorVisible = true;
   // The locked control, or else the control under the cursor, picks the cursor and may hide it;
   // with no choice, the default cursor is used.
   if (GuiControl* locked = mMouseCapturedControl)
      locked->getCursor(cursor, cursorVisible, mLastEvent);
   else if (mMouseControl)
      mMouseControl->getCursor(cursor, cursorVisible, mLastEvent);
   if (!cursor)
      cursor = mDefaultCursor;
   const Point2I cursorPos(S32(mCursorPt.x), S32(mCursorPt.y));

   // The area under last frame's cursor and this frame's needs redrawing.
   if (mLastCursorEnabled && mLastCursor)
   {
      // Example: a hot spot of (3,3) at point (100,100) with extent (16,16) marks (95,95) with
      // size (20,20), a 2-pixel border around the cursor.
      const Point2I corner = mLastCursorPt - mLastCursor->getHotSpot() - Point2I(2, 2);
      const Point2I extent = mLastCursor->getExtent() + Point2I(4, 4);
      addUpdateRegion(corner.x, corner.y, extent.x, extent.y);
   }
   if (cursorVisible && cursor)
   {
      const Point2I corner = cursorPos - cursor->getHotSpot() - Point2I(2, 2);
      const Point2I extent = cursor->getExtent() + Point2I(4, 4);
      addUpdateRegion(corner.x, corner.y, extent.x, extent.y);
   }
   mLastCursorEnabled = cursorVisible;
   // Watched, so deleting the cursor clears mLastCursor before the next frame uses it.
   setWatchedCursor(mLastCursor, cursor);
   mLastCursorPt = cursorPos;

   RectI updateUnion;
   buildUpdateUnion(&updateUnion);
   RectI visibleUnion = updateUnion;
   // If the union misses the screen, nothing is drawn, but the swap and glFinish below still run.
   if (visibleUnion.intersect(screenRect))
   {
      for (U32 i = 0; i < size(); ++i)
      {
         GuiControl* child = childAt(this, i);
         // A hidden dialog or content draws nothing, as hidden children of
         // any other control.
         if (!child->isVisible())
            continue;
         // Clip and cull state are set again before each child, so one child's changes do not
         // carry over to the next.
         dglSetClipRect(updateUnion);
         glDisable(GL_CULL_FACE);
         child->onRender(child->getPosition(), updateUnion);
      }

      if (GuiControl* mouseControl = mMouseControl)
      {
         const U32 now = Platform::getRealMilliseconds();
         if (mHoverControl == mouseControl)
         {
            // Example: hover begins at 5000 ms, so the tip shows from 6000 ms. After leaving a
            // shown tip at 8000 ms, a control entered at 8200 ms shows its tip at once.
            if (mHoverPositionSet || now - mHoverControlStart >= TooltipDelay ||
                now - mHoverLeftControlTime <= TooltipDelay)
            {
               if (!mHoverPositionSet)
                  mHoverPosition = cursorPos;
               // The tip stays at the first position while renderTooltip keeps returning true, and
               // it is placed again after it returns false.
               mHoverPositionSet = mouseControl->renderTooltip(mHoverPosition);
            }
         }
         else
         {
            if (mHoverPositionSet)
            {
               mHoverLeftControlTime = now;
               mHoverPositionSet = false;
            }
            mHoverControl = mouseControl;
            mHoverControlStart = now;
         }
      }

      dglSetClipRect(updateUnion);
      if (mCursorEnabled && mShowCursor)
      {
         if (!cursor)
            dglDrawRectFill(RectI(cursorPos.x, cursorPos.y, 2, 2), ColorI(255, 0, 0, 255));
         else
            cursor->render(cursorPos - cursor->getHotSpot());
      }
   }

   if (bufferSwap)
      swapBuffers();
   // Waits until the GL commands for the frame have finished.
   glFinish();
}

void GuiCanvas::paint()
{
   resetUpdateRegions();
   // Regions are reset even when the window is inactive and nothing is drawn.
   if (PlatformWindow::state().windowActive)
      renderFrame(false, true);
}

// ---- console ---------------------------------------------------------------------------------

ConsoleMethod(GuiCanvas, getContent, S32, 2, 2,
              "Get the GuiControl which is being used as the content. Returns its id, -1 when the canvas has "
              "no content.")
{
   GuiControl* content = object->getContent();
   return content ? S32(content->getId()) : -1;
}

ConsoleMethod(GuiCanvas, setContent, void, 3, 3, "(GuiControl ctrl)Set the content of the canvas.")
{
   // An empty argument is ignored silently, while an unknown name prints a line.
   if (!argv[2][0])
      return;
   GuiControl* control = findControl(argv[2]);
   if (!control)
   {
      Con::printf("%s(): Invalid control: %s", argv[0], argv[2]);
      return;
   }
   object->setContent(control);
}

ConsoleMethod(GuiCanvas, pushDialog, void, 3, 4,
              "(GuiControl ctrl, int layer)Shows the control over the content on the layer (0 by default; "
              "higher layers are in front); a name that is no GuiControl prints a line and does nothing.")
{
   GuiControl* control = findControl(argv[2]);
   if (!control)
   {
      Con::printf("%s(): Invalid control: %s", argv[0], argv[2]);
      return;
   }
   // atoi gives 0 for text that is not a number, so such a layer argument means layer 0.
   const S32 layer = argc == 4 ? atoi(argv[3]) : 0;
   object->pushDialog(control, layer);
}

ConsoleMethod(GuiCanvas, popDialog, void, 2, 3,
              "(GuiControl ctrl=NULL)Takes the dialog off the canvas; without an argument takes off the "
              "front-most dialog of layer 0.")
{
   if (argc == 3)
   {
      GuiControl* control = findControl(argv[2]);
      if (!control)
      {
         Con::printf("%s(): Invalid control: %s", argv[0], argv[2]);
         return;
      }
      object->popDialog(control);
   }
   else
      object->popLayer(0);
}

ConsoleMethod(GuiCanvas, popLayer, void, 2, 3,
              "(int layer)Takes the front-most dialog of the layer (0 by default) off the canvas.")
{
   object->popLayer(argc == 3 ? atoi(argv[2]) : 0);
}

ConsoleMethod(GuiCanvas, cursorOn, void, 2, 2,
              "()Turns the cursor on: the mouse moves the cursor over the controls.")
{
   object->setCursorON(true);
}

ConsoleMethod(GuiCanvas, cursorOff, void, 2, 2, "()Turns the cursor off: the mouse moves the game view.")
{
   object->setCursorON(false);
}

ConsoleMethod(GuiCanvas, setCursor, void, 3, 3,
              "(GuiCursor cursor)Sets the cursor drawn where no control names its own; an empty name clears it.")
{
   if (!argv[2][0])
   {
      object->setCursor(nullptr);
      return;
   }
   GuiCursor* cursor = dynamic_cast<GuiCursor*>(Sim::findObject(argv[2]));
   if (!cursor)
   {
      Con::printf("%s is not a valid cursor.", argv[2]);
      return;
   }
   object->setCursor(cursor);
}

ConsoleMethod(GuiCanvas, renderFront, void, 3, 3,
              "(bool enable)True draws straight into the window's front buffer with no buffer swap; false "
              "(the default) draws into the back buffer and swaps.")
{
   object->setRenderFront(Platform::stringToBool(argv[2]));
}

ConsoleMethod(GuiCanvas, showCursor, void, 2, 2, "()Shows the cursor again after hideCursor.")
{
   object->showCursor(true);
}

ConsoleMethod(GuiCanvas, hideCursor, void, 2, 2, "()Hides the cursor without turning it off.")
{
   object->showCursor(false);
}

ConsoleMethod(GuiCanvas, isCursorOn, bool, 2, 2, "()Returns true while the cursor is on.")
{
   return object->isCursorON();
}

ConsoleMethod(GuiCanvas, repaint, void, 2, 2, "Force canvas to redraw.")
{
   object->paint();
}

ConsoleMethod(GuiCanvas, reset, void, 2, 2, "Reset the update regions for the canvas.")
{
   object->resetUpdateRegions();
}

ConsoleMethod(GuiCanvas, getCursorPos, const char*, 2, 2, "Get the current position of the cursor.")
{
   const Point2I pos = object->getCursorPos();
   // The text is built in the console's return buffer, limited to 32 characters.
   char* buffer = Con::getReturnBuffer(32);
   Platform::stringPrintf(buffer, 32, "%d %d", pos.x, pos.y);
   return buffer;
}

ConsoleMethod(GuiCanvas, setCursorPos, void, 3, 4,
              "(Point2I pos) or (int x, int y)Places the canvas's pointer at \"x y\"; the system pointer "
              "does not move.")
{
   Point2I pos(0, 0);
   if (argc == 4)
      pos.set(atoi(argv[2]), atoi(argv[3]));
   else
      Platform::stringScan(argv[2], "%d %d", &pos.x, &pos.y);
   object->setCursorPos(pos);
}

bool GuiCanvas::createWindowCanvas(const char* function, const char* windowTitle, GuiCanvas* (*make)())
{
   // Only one canvas is supported.
   if (Canvas)
   {
      Con::errorf("%s - a canvas already exists.", function);
      return false;
   }
   if (!Platform::ensureSingleInstance())
   {
      // One windowed program per user: say what holds the lock and the way out.
      char lock[1024];
      Platform::getSingleInstanceLockName(lock, sizeof(lock));
      Con::errorf("%s - another windowed program of this user is running: it holds the single-instance "
                  "lock %s. Close that program and start again.",
                  function, lock);
      return false;
   }
   // A canvas without a device shows nothing: the script must hear of it.
   if (!Platform::initWindowAndVideo(800, 600, windowTitle))
   {
      Con::errorf("%s - no display device accepts the mode '%s' ($pref::Video::resolution); no window "
                  "was opened.",
                  function, Con::getVariable("$pref::Video::resolution"));
      // No window holds the lock: a second try with another mode may take it.
      Platform::releaseSingleInstance();
      return false;
   }

   GuiCanvas* canvas = make();
   // The global already points at the new canvas while it registers. If registration fails, the
   // global is cleared and the canvas deleted.
   Canvas = canvas;
   if (!canvas->registerObject("Canvas"))
   {
      Con::errorf("%s - cannot register the canvas.", function);
      Canvas = nullptr;
      delete canvas;
      return false;
   }
   return true;
}

ConsoleFunction(createCanvas, bool, 2, 2,
                "(string windowTitle)Create the game window/canvas, with the specified window title.")
{
   // The factory builds a plain GuiCanvas; createWindowCanvas owns it from there and deletes it if
   // registration fails.
   return GuiCanvas::createWindowCanvas("createCanvas", argv[1], []() -> GuiCanvas* { return new GuiCanvas; });
}
