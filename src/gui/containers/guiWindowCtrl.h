#ifndef GUI_CONTAINERS_GUIWINDOWCTRL_H
#define GUI_CONTAINERS_GUIWINDOWCTRL_H

// A movable, resizable window inside the GUI, drawn from the profile's
// bitmap array (at least 23 pieces): title bar, frame, close, minimise and
// maximise buttons. Its text is the title. Minimised windows line up in
// slots along the bottom of the parent; the keyboard focus stays inside the
// window, and Ctrl+Tab steps between windows.

#include "gui/controls/guiTextCtrl.h"

class GuiWindowCtrl : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   // Bitmap array pieces.
   enum
   {
      BmpClose = 0,
      BmpMaximize = 3,
      BmpNormal = 6, // restore, on the maximise or minimise button
      BmpMinimize = 9,
      BmpTitleFocusLeft = 12,
      BmpTitleUnfocusLeft = 15, // each title set: left end, right end, middle
      BorderLeft = 18,
      BorderRight = 19,
      BorderBottomLeft = 20,
      BorderBottom = 21,
      BorderBottomRight = 22,
      NumBitmaps = 23,
   };

   GuiWindowCtrl();
   ~GuiWindowCtrl() override;

   DeclareConsoleClass(GuiWindowCtrl);
   static void initPersistFields();

   void getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent& event) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   // Fails with fewer than 23 bitmap pieces.
   bool onWake() override;
   void onSleep() override;
   GuiControl* findHitControl(const Point2I& point, S32 initialLayer = -1) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   GuiControl* findPrevFocusable(GuiControl* current, bool firstCall = true) override;
   GuiControl* findNextFocusable(GuiControl* current, bool firstCall = true) override;
   bool onKeyDown(const GuiEvent& event) override;

   // Brings the window to the front (with canChangeOrder) and gives the
   // focus back to the control it remembers.
   void selectWindow();

   // The focus search of windows and tab pages: the next (previous)
   // focusable control inside owner after current, wrapping to the first
   // (last); stored in remembered. Null when current lies outside owner.
   static GuiControl* findFocusableWithin(GuiControl* owner, SimObjectPtr<GuiControl>& remembered,
                                          GuiControl* current, bool next);

   bool isMinimized() const { return mMinimized; }
   bool isMaximized() const { return mMaximized; }
   S32 getMinimizeIndex() const { return mMinimizeIndex; }
   S32 getTabIndex() const { return mTabIndex; }
   S32 getTitleHeight() const { return mTitleHeight; }
   const RectI& getCloseButton() const { return mCloseButton; }
   const RectI& getMinimizeButton() const { return mMinimizeButton; }
   const RectI& getMaximizeButton() const { return mMaximizeButton; }

   bool mResizeWidth;
   bool mResizeHeight;
   bool mCanMove;
   bool mCanClose;
   bool mCanMinimize;
   bool mCanMaximize;
   Point2I mMinSize;
   InternedString mCloseCommand;
   bool mCanChangeOrder;

private:
   void findCursors();
   // Back to the standard bounds, kept inside the parent.
   void restore(GuiControl* parent);
   // The local point lies on the button and the canvas cursor too.
   bool cursorOn(const RectI& button);

   bool mPressClose;
   bool mPressMinimize;
   bool mPressMaximize;
   bool mMouseMovingWin;
   bool mMouseResizeWidth;
   bool mMouseResizeHeight;
   bool mMinimized;
   bool mMaximized;
   Point2I mMouseDownPosition; // screen
   RectI mOrigBounds;          // at mouse-down
   RectI mStandardBounds;      // before minimising or maximising
   RectI mCloseButton;
   RectI mMinimizeButton;
   RectI mMaximizeButton;
   S32 mTitleHeight;
   S32 mResizeRightWidth;
   S32 mResizeBottomHeight;
   S32 mMinimizeIndex; // -1 when not minimised
   S32 mTabIndex;
   TextureRef mTextureHandle;
   const RectI* mBitmapBounds; // the profile's pieces while awake
   SimObjectPtr<GuiCursor> mUpDownCursor;
   SimObjectPtr<GuiCursor> mLeftRightCursor;
   SimObjectPtr<GuiCursor> mDefaultCursor;
   SimObjectPtr<GuiCursor> mNWSECursor;
   SimObjectPtr<GuiCursor> mNESWCursor;
};

#endif
