#ifndef GUI_CORE_GUICANVAS_H
#define GUI_CORE_GUICANVAS_H

// The root control bound to the game window, registered as "Canvas". Its
// bottom child is the content (layer 0); dialogs are pushed over it on
// numbered layers. It routes input events to controls and renders the whole
// tree once per frame.

#include "console/simObject.h"
#include "gui/core/guiControl.h"
#include "platform/event.h"

class GuiCanvas : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiCanvas();
   ~GuiCanvas() override;

   DeclareConsoleClass(GuiCanvas);

   virtual void findMouseControl(const GuiEvent& event);
   virtual void refreshMouseControl();
   // Lays out and, unless preRenderOnly, draws every control; swaps buffers
   // when bufferSwap is set.
   virtual void renderFrame(bool preRenderOnly, bool bufferSwap = true);
   virtual void paint();
   virtual void addUpdateRegion(S32 x, S32 y, S32 width, S32 height);
   virtual void resetUpdateRegions();
   virtual void buildUpdateUnion(RectI* updateUnion);
   virtual void swapBuffers();
   // Whether frames go to the game window through a display device.
   bool drawsToWindow() const;
   // Draws the whole window (not only the changed regions) into the draw
   // buffer without swapping, for reading it back.
   void renderWholeFrame();
   virtual void setContent(GuiControl* control);
   virtual GuiControl* getContent();
   virtual void pushDialog(GuiControl* control, S32 layer = 0);
   virtual void popDialog(GuiControl* control = nullptr);
   virtual void popLayer(S32 layer = 0);
   virtual void setRenderFront(bool front);
   virtual void setCursor(GuiCursor* cursor);
   virtual bool isCursorON();
   virtual void setCursorON(bool on);
   virtual void setCursorPos(const Point2I& point);
   virtual Point2I getCursorPos();
   virtual void showCursor(bool state);
   virtual bool isCursorShown();
   // True when a control consumed the event.
   virtual bool processInputEvent(const InputEvent* event);
   virtual void processMouseMoveEvent(const MouseMoveEvent* event);
   virtual void mouseLock(GuiControl* control);
   virtual void mouseUnlock(GuiControl* control);
   virtual GuiControl* getMouseControl();
   virtual GuiControl* getMouseLockedControl();
   virtual bool mouseButtonDown();
   virtual bool mouseRightButtonDown();
   virtual void checkLockMouseMove(const GuiEvent& event);
   virtual void rootMouseUp(const GuiEvent& event);
   virtual void rootMouseDown(const GuiEvent& event);
   virtual void rootMouseMove(const GuiEvent& event);
   virtual void rootMouseDragged(const GuiEvent& event);
   virtual void rootRightMouseDown(const GuiEvent& event);
   virtual void rootRightMouseUp(const GuiEvent& event);
   virtual void rootRightMouseDragged(const GuiEvent& event);
   virtual void rootMiddleMouseDown(const GuiEvent& event);
   virtual void rootMiddleMouseUp(const GuiEvent& event);
   virtual void rootMiddleMouseDragged(const GuiEvent& event);
   virtual void rootMouseWheelUp(const GuiEvent& event);
   virtual void rootMouseWheelDown(const GuiEvent& event);
   virtual bool tabNext();
   virtual bool tabPrev();
   virtual void addAcceleratorKey(GuiControl* control, U32 index, U32 keyCode, U32 modifier);

   void setFirstResponder(GuiControl* firstResponder) override;
   using GuiControl::setFirstResponder;
   // Drops accelerator entries and cursor pointers of an object that goes.
   void onDeleteNotify(SimObject* object) override;

   // The record passed to handlers by the last input event.
   const GuiEvent& getLastEvent() const { return mLastEvent; }
   GuiCursor* getDefaultCursor() const { return mDefaultCursor; }
   void setPixelScale(F32 scale) { mPixelScale = scale; }
   S32 getAcceleratorCount() const { return mAcceleratorMap.size(); }

   // What the canvas-creating console functions share: refuses a second
   // canvas and a second program instance, opens the 800 x 600 window and
   // registers the canvas that make builds as "Canvas". Messages are
   // prefixed with function.
   static bool createWindowCanvas(const char* function, const char* windowTitle, GuiCanvas* (*make)());

protected:
   template <class Handler> void sendToMouseTarget(const GuiEvent& event, Handler handler, bool motion);

   struct AccKeyMap
   {
      GuiControl* ctrl;
      U32 index;
      U32 keyCode;
      U32 modifier;
   };

   // Every accelerator control and cursor the canvas points at is watched
   // (deleteNotify), so a deleted one never leaves a dangling pointer.
   void clearAcceleratorMap();
   void setWatchedCursor(GuiCursor*& slot, GuiCursor* cursor);
   // The canvas and each direct child take the window size; nothing while
   // the window has no size.
   void maintainSizing();
   // Gives the keyboard to a control, held while the old holder's script runs.
   void moveFocusTo(GuiControl* control);

   Point2F mCursorPt;
   F32 mPixelScale;
   bool mCursorEnabled;
   bool mShowCursor;
   bool mRenderFront;
   GuiCursor* mDefaultCursor;
   GuiCursor* mLastCursor;
   Point2I mLastCursorPt;
   bool mLastCursorEnabled;
   SimObjectPtr<GuiControl> mMouseCapturedControl; // mouse-locked control
   SimObjectPtr<GuiControl> mMouseControl;         // control under the cursor
   bool mMouseControlClicked;
   U32 mPrevMouseTime;
   bool mMouseButtonDown;
   bool mMouseRightButtonDown;
   bool mMouseMiddleButtonDown;
   GuiEvent mLastEvent;
   U8 mLastMouseClickCount;
   U32 mLastMouseDownTime;
   bool mLeftMouseLast;
   Vector<AccKeyMap> mAcceleratorMap;
   RectI mOldUpdateRects[2];
   RectI mCurUpdateRect;
   SimObjectPtr<GuiControl> mHoverControl;
   U32 mHoverControlStart;
   Point2I mHoverPosition;
   bool mHoverPositionSet;
   U32 mHoverLeftControlTime;
};

// Null until a script creates the canvas.
extern GuiCanvas* Canvas;

#endif
