#ifndef GUI_CONTAINERS_GUIFRAMESETCTRL_H
#define GUI_CONTAINERS_GUIFRAMESETCTRL_H

// Divides its area into a grid of frames: column and row borders stored as
// offsets, children filling the cells row by row, borders dragged with the
// mouse within each frame's minimum size.

#include "core/color.h"
#include "core/tVector.h"
#include "gui/core/guiControl.h"

class GuiFrameSetCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum FrameState
   {
      FRAME_STATE_ON = 0,
      FRAME_STATE_OFF = 1, // borders hidden or unmovable
      FRAME_STATE_AUTO = 2,
   };
   enum Region
   {
      VERTICAL_DIVIDER = 0,
      HORIZONTAL_DIVIDER = 1,
      DIVIDER_INTERSECTION = 2,
      NONE = 3,
   };

   // One per child cell; the frame set's own fields form the same record.
   struct FrameSettings
   {
      S32 mBorderWidth = 4;
      ColorI mBorderColor = ColorI(0, 0, 0, 255);
      S32 mBorderEnable = FRAME_STATE_AUTO;
      S32 mBorderMovable = FRAME_STATE_AUTO;
      Point2I mMinExtent = Point2I(0, 0);
   };

   GuiFrameSetCtrl();
   ~GuiFrameSetCtrl() override;

   DeclareConsoleClass(GuiFrameSetCtrl);
   static void initPersistFields();

   void addObject(SimObject* object) override;
   void removeObject(SimObject* object) override;
   void getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent& event) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;

   // Places the children in the cells; balanced first spreads the borders
   // evenly over the width and height.
   void computeSizes(bool balanceFrames = false);

   // The record of child index; null when there is none.
   FrameSettings* getFrame(S32 index);
   // The record of cell (row, column); defaults when it does not exist.
   const FrameSettings& frameAt(S32 row, S32 column) const;

   // Border hit test of a point in control coordinates; the indexes are
   // -1 when that kind of border is not hit.
   Region findHitRegion(const Point2I& point, S32& column, S32& row) const;

   Region getCurRegion() const { return mCurHitRegion; }

   Vector<S32> mColumnOffsets;
   Vector<S32> mRowOffsets;
   FrameSettings mFramesetDetails;
   bool mAutoBalance;
   S32 mFudgeFactor;

private:
   void findCursors();
   void clearDrag();

   Vector<FrameSettings*> mFrameDetails; // parallel to the members
   SimObjectPtr<GuiCursor> mMoveCursor;
   SimObjectPtr<GuiCursor> mUpDownCursor;
   SimObjectPtr<GuiCursor> mLeftRightCursor;
   SimObjectPtr<GuiCursor> mDefaultCursor;
   Region mCurHitRegion;
   S32 mCurVerticalHit;
   S32 mCurHorizontalHit;
   Point2I mLocOnDivider; // mouse minus the hit border's end, at mouse-down
};

#endif
