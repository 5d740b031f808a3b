#ifndef GUI_CONTAINERS_GUISCROLLCTRL_H
#define GUI_CONTAINERS_GUISCROLLCTRL_H

// A window onto its first child (the content) with skinned vertical and
// horizontal scroll bars. Steps by arrows, pages, thumb drags, the wheel and
// keys, repeats held arrow and page steps on the virtual clock, and brings a
// rectangle of the content into view for other controls.

#include "gui/core/guiControl.h"

class GuiScrollCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum BarBehavior
   {
      ScrollBarAlwaysOn = 0,
      ScrollBarAlwaysOff = 1,
      ScrollBarDynamic = 2,
   };
   enum Region
   {
      UpArrow = 0,
      DownArrow = 1,
      LeftArrow = 2,
      RightArrow = 3,
      UpPage = 4,
      DownPage = 5,
      LeftPage = 6,
      RightPage = 7,
      VertThumb = 8,
      HorizThumb = 9,
      None = 10,
   };
   enum
   {
      // Pieces of a full skin; a shorter bitmap array draws plain bars.
      PieceCount = 37,
      // Milliseconds: first repeat after the press, then arrow and page rates.
      RepeatDelay = 500,
      ArrowRepeat = 20,
      PageRepeat = 200,
   };

   GuiScrollCtrl();

   DeclareConsoleClass(GuiScrollCtrl);
   static void initPersistFields();

   void addObject(SimObject* object) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void childResized(GuiControl* child) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onPreRender() override;
   GuiControl* findHitControl(const Point2I& point, S32 initialLayer = -1) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   bool onMouseWheelUp(const GuiEvent& event) override;
   bool onMouseWheelDown(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;

   // Copies the first child's position and extent; false without a child.
   virtual bool calcChildExtents();
   virtual void calcScrollRects();
   virtual void drawVScrollBar(const Point2I& offset);
   virtual void drawHScrollBar(const Point2I& offset);
   virtual void drawScrollCorner(const Point2I& offset);

   // Bars, content window and thumbs from the extent, the child and the modes.
   void computeSizes();
   // Adopts the profile and its skin sizes, then lays out again.
   void setScrollProfile(GuiControlProfile* profile);
   void scrollTo(S32 x, S32 y);
   void scrollDelta(S32 dx, S32 dy);
   // rect is in the child's coordinates.
   void scrollRectVisible(RectI rect);
   // One step of a region (arrow, page) as a click on it takes.
   void scrollByRegion(Region region);
   Region findHitRegion(const Point2I& localPoint);

   Point2I getScrollPosition() const { return mScrollOffset; }
   const Point2I& getContentPosition() const { return mContentPos; }
   const Point2I& getContentExtent() const { return mContentExt; }
   const Point2I& getChildPosition() const { return mChildPos; }
   const Point2I& getChildExtent() const { return mChildExt; }
   bool isHBarShown() const { return mHBarEnabled; }
   bool isVBarShown() const { return mVBarEnabled; }
   bool isHScrollNeeded() const { return mHasHScrollBar; }
   bool isVScrollNeeded() const { return mHasVScrollBar; }
   S32 getBarThickness() const { return mScrollBarThickness; }
   S32 getArrowLength() const { return mScrollBarArrowBtnLength; }
   S32 getMinThumbLength() const { return mBaseThumbSize; }
   S32 getVThumbPos() const { return mVThumbPos; }
   S32 getVThumbSize() const { return mVThumbSize; }
   S32 getHThumbPos() const { return mHThumbPos; }
   S32 getHThumbSize() const { return mHThumbSize; }
   const RectI& getUpArrowRect() const { return mUpArrowRect; }
   const RectI& getDownArrowRect() const { return mDownArrowRect; }
   const RectI& getLeftArrowRect() const { return mLeftArrowRect; }
   const RectI& getRightArrowRect() const { return mRightArrowRect; }
   const RectI& getVTrackRect() const { return mVTrackRect; }
   const RectI& getHTrackRect() const { return mHTrackRect; }
   bool isButtonHeld() const { return mDepressed; }
   Region getHitRegion() const { return mHitRegion; }

   bool mWillFirstRespond;       // "willFirstRespond"
   S32 mForceHScrollBar;         // "hScrollBar" (BarBehavior)
   S32 mForceVScrollBar;         // "vScrollBar"
   bool mUseConstantHeightThumb; // "constantThumbHeight"
   Point2I mChildMargin;         // "childMargin"
   bool mFocusBorder;            // "focusBorder"

protected:
   // Skin piece rectangles, or null when the profile has fewer than 37.
   const RectI* pieces() const;
   void takeSkin();
   void calcThumbs();
   S32 borderThickness() const;
   void drawPiece(S32 index, const Point2I& point);
   void stretchPiece(S32 index, const RectI& dst);
   // Plain bars for a skin without pieces.
   void fillPart(const RectI& rect, bool pressed, bool trough);

   TextureRef mTextureHandle;
   S32 mScrollBarThickness;
   S32 mScrollBarArrowBtnLength;
   S32 mBaseThumbSize;

   bool mHasHScrollBar; // content wider than the window
   bool mHasVScrollBar;
   bool mHBarEnabled; // bar shown
   bool mVBarEnabled;

   Point2I mContentPos;
   Point2I mContentExt;
   Point2I mChildPos;
   Point2I mChildExt;
   Point2I mScrollOffset;

   Point2I mChildRelPosAnchor; // scroll position at mouse-down
   S32 mThumbMouseDelta;       // grab offset along the bar
   U32 mLastUpdated;           // next auto-repeat time, virtual ms

   S32 mHThumbSize, mHThumbPos;
   S32 mVThumbSize, mVThumbPos;

   RectI mUpArrowRect, mDownArrowRect, mLeftArrowRect, mRightArrowRect;
   RectI mHTrackRect, mVTrackRect;

   bool mDepressed;
   Region mHitRegion;
};

#endif
