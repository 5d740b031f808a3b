/*
 * Shows a window onto its first child and scrolls by moving every child's bounds, so the child's
 * position alone records the scroll. computeSizes is the hub. It insets the content area by border
 * and margin, decides which bars take space, pulls the child back so no gap shows, and derives
 * mScrollOffset. calcScrollRects and calcThumbs then lay out arrows, troughs and thumbs. Arrows,
 * pages, thumb drags, the wheel and the keys all end in scrollTo, which clamps and shifts the
 * children. takeSkin must run before computeSizes, because the skin sets the bar thickness and
 * arrow length that the layout uses.
 */
#include "gui/containers/guiScrollCtrl.h"

#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "dgl/dgl.h"
#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "math/mathTypes.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiScrollCtrl);
ConsoleClassDoc(
    GuiScrollCtrl,
    "A window onto its first child, which may be larger than itself, with scroll bars drawn from its "
    "profile's bitmap array. Scrolls by arrows, pages, thumb drags, the mouse wheel and the keys.");

namespace
{
// Maps the bar modes to the script names read and written by the hScrollBar and vScrollBar fields.
const EnumValueTable::Value gScrollBarValues[] = {
    {GuiScrollCtrl::ScrollBarAlwaysOn, "alwaysOn"},
    {GuiScrollCtrl::ScrollBarAlwaysOff, "alwaysOff"},
    {GuiScrollCtrl::ScrollBarDynamic, "dynamic"},
};
// The count must match the number of entries in gScrollBarValues.
const EnumValueTable gScrollBarTable = {3, gScrollBarValues};

// Skin piece indices.
enum Piece
{
   // Each part owns three consecutive images. The drawing code adds 0 for normal, 1 for pressed (a
   // bool added to the index) and 2 for disabled, which it uses when the bar shows but the content
   // fits.
   UpArrowPiece = 0,
   DownArrowPiece = 3,
   VThumbTopPiece = 6,
   VThumbMiddlePiece = 9,
   VThumbBottomPiece = 12,
   VTroughPiece = 15,
   LeftArrowPiece = 18,
   RightArrowPiece = 21,
   HThumbLeftPiece = 24,
   HThumbMiddlePiece = 27,
   HThumbRightPiece = 30,
   HTroughPiece = 33,
   CornerPiece = 36,
};

// Sizes of a skin without pieces.
const S32 DefaultThickness = 16;
// takeSkin falls back to these whenever there is no awake profile or the bitmap array is short.
const S32 DefaultArrowLength = 16;
const S32 DefaultMinThumb = 8;

// A half-open test: a point on the right or bottom edge (x == point.x + extent.x) counts as
// outside.
bool inside(const RectI& rect, const Point2I& point)
{
   return point.x >= rect.point.x && point.y >= rect.point.y && point.x < rect.point.x + rect.extent.x &&
          point.y < rect.point.y + rect.extent.y;
}
} // namespace

// Both bars default to alwaysOn, so they take space even before any child exists.
GuiScrollCtrl::GuiScrollCtrl()
    : mWillFirstRespond(true), mForceHScrollBar(ScrollBarAlwaysOn), mForceVScrollBar(ScrollBarAlwaysOn),
      mUseConstantHeightThumb(false), mChildMargin(0, 0), mFocusBorder(false),
      mScrollBarThickness(DefaultThickness), mScrollBarArrowBtnLength(DefaultArrowLength),
      mBaseThumbSize(DefaultMinThumb), mHasHScrollBar(false), mHasVScrollBar(false), mHBarEnabled(false),
      mVBarEnabled(false), mThumbMouseDelta(0), mLastUpdated(0), mHThumbSize(0), mHThumbPos(0),
      mVThumbSize(0), mVThumbPos(0), mDepressed(false), mHitRegion(None)
{
   mBounds.extent.set(200, 200);
   // A bar that is there but disabled (the content fits) has no arrow or
   // track rectangles computed: they read as empty.
   for (RectI* rect :
        {&mUpArrowRect, &mDownArrowRect, &mLeftArrowRect, &mRightArrowRect, &mHTrackRect, &mVTrackRect})
      rect->set(0, 0, 0, 0);
   // These stay zero until computeSizes runs with a child present.
   for (Point2I* point :
        {&mContentPos, &mContentExt, &mChildPos, &mChildExt, &mScrollOffset, &mChildRelPosAnchor})
      point->set(0, 0);
}

void GuiScrollCtrl::initPersistFields()
{
   addField("willFirstRespond", TypeBool, Offset(mWillFirstRespond, GuiScrollCtrl), 1, nullptr,
            "Take the arrow, Page Up and Page Down keys to scroll when the control has the "
            "keyboard focus.");
   addField("hScrollBar", TypeEnum, Offset(mForceHScrollBar, GuiScrollCtrl), 1, &gScrollBarTable,
            "When the horizontal bar shows: alwaysOn, alwaysOff, or dynamic when the content is wider than "
            "the view.");
   addField("vScrollBar", TypeEnum, Offset(mForceVScrollBar, GuiScrollCtrl), 1, &gScrollBarTable,
            "When the vertical bar shows: alwaysOn, alwaysOff, or dynamic when the content is taller than "
            "the view.");
   addField("constantThumbHeight", TypeBool, Offset(mUseConstantHeightThumb, GuiScrollCtrl), 1, nullptr,
            "Keep the scroll thumbs at their smallest size instead of sizing them to the visible share of "
            "the content.");
   addField("childMargin", TypePoint2I, Offset(mChildMargin, GuiScrollCtrl), 1, nullptr,
            "Space in pixels (x y) kept between the control's border and its content.");
   addField("focusBorder", TypeBool, Offset(mFocusBorder, GuiScrollCtrl), 1, nullptr,
            "Draw a frame in the profile's border colour while the control or its content has the keyboard "
            "focus.");
}

// ---------------------------------------------------------------------------
// Skin

const RectI* GuiScrollCtrl::pieces() const
{
   // Returns null unless there is a profile, a texture and at least PieceCount rects. Callers use
   // null to choose plain colour fills, and drawPiece and stretchPiece index the result unchecked,
   // so they may only run after this is non-null.
   if (!mProfile || !mTextureHandle || mProfile->mBitmapArrayRects.size() < PieceCount) return nullptr;
   return mProfile->mBitmapArrayRects.address();
}

void GuiScrollCtrl::takeSkin()
{
   // Resets to the defaults and drops the texture first, so a sleeping control or one with no
   // profile lays out with the default metrics.
   mScrollBarThickness = DefaultThickness;
   mScrollBarArrowBtnLength = DefaultArrowLength;
   mBaseThumbSize = DefaultMinThumb;
   mTextureHandle = TextureRef();
   if (!mProfile || !mAwake) return;
   mTextureHandle = mProfile->mTextureHandle;
   if (mTextureHandle) mTextureHandle.setFilterNearest();
   // Fills mBitmapArrayRects; pieces() checks its size right after.
   mProfile->constructBitmapArray();
   if (const RectI* rects = pieces())
   {
      // Arrow length is the up arrow's image height and thickness is the trough's width. The
      // minimum thumb is the sum of the two cap heights, so a thumb never gets shorter than its
      // caps: caps of 4 and 5 give 9.
      mScrollBarArrowBtnLength = rects[UpArrowPiece].extent.y;
      mScrollBarThickness = rects[VTroughPiece].extent.x;
      mBaseThumbSize = rects[VThumbBottomPiece].extent.y + rects[VThumbTopPiece].extent.y;
   }
}

S32 GuiScrollCtrl::borderThickness() const
{
   // With no profile the border is taken as one pixel.
   return mProfile ? mProfile->mBorderThickness : 1;
}

void GuiScrollCtrl::setScrollProfile(GuiControlProfile* profile)
{
   // The order matters: the new profile supplies the skin, and the skin supplies the metrics that
   // computeSizes reads.
   setControlProfile(profile);
   takeSkin();
   computeSizes();
}

// ---------------------------------------------------------------------------
// Layout

void GuiScrollCtrl::addObject(SimObject* object)
{
   // The child's onWake may delete this control.
   GuiChainHold hold(this);
   // GuiChainHold reports whether this control was deleted during the call; computeSizes runs only
   // if it still exists.
   Parent::addObject(object);
   if (!hold.isGone()) computeSizes();
}

void GuiScrollCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
   computeSizes();
}

void GuiScrollCtrl::childResized(GuiControl*)
{
   // Any change in the child's size redoes the whole layout and clamps the scroll offset again.
   computeSizes();
}

bool GuiScrollCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   takeSkin();
   computeSizes();
   return true;
}

void GuiScrollCtrl::onSleep()
{
   Parent::onSleep();
   // Frees the texture while asleep; onWake takes it back through takeSkin.
   mTextureHandle = TextureRef();
}

bool GuiScrollCtrl::calcChildExtents()
{
   // Only child 0 sets the scrollable size. With no children this returns false and leaves
   // mChildPos and mChildExt as they were.
   if (empty()) return false;
   GuiControl* child = static_cast<GuiControl*>(at(0));
   mChildPos = child->getPosition();
   mChildExt = child->getExtent();
   return true;
}

void GuiScrollCtrl::computeSizes()
{
   const S32 border = borderThickness();
   const S32 thickness = mScrollBarThickness;
   // Example: width 200, border 1, margin 2 gives content x 3 and width 200 - 4 - 2 = 194.
   mContentPos.set(border + mChildMargin.x, border + mChildMargin.y);
   mContentExt.set(mBounds.extent.x - 2 * mChildMargin.x - 2 * border,
                   mBounds.extent.y - 2 * mChildMargin.y - 2 * border);

   // mXBarEnabled means the bar takes space and is drawn. mHasXScrollBar, set below, means the
   // content actually overflows on that axis. An alwaysOn bar can be enabled without scrolling and
   // is then drawn disabled.
   mVBarEnabled = mForceVScrollBar == ScrollBarAlwaysOn;
   mHBarEnabled = mForceHScrollBar == ScrollBarAlwaysOn;
   mHasHScrollBar = mHasVScrollBar = false;
   requestRedraw();

   // Without a child, no width or height is taken for the bars, yet calcScrollRects still lays out
   // the alwaysOn ones.
   if (calcChildExtents())
   {
      if (mVBarEnabled) mContentExt.x -= thickness;
      if (mHBarEnabled) mContentExt.y -= thickness;
      // Horizontal is decided first, then vertical, then horizontal again. Example: content
      // 184x184, child 180x300. No horizontal bar is needed, the vertical one cuts the width to
      // 168 < 180, so the horizontal bar is added and the height drops to 168.
      if (mContentExt.x < mChildExt.x && mForceHScrollBar == ScrollBarDynamic && !mHBarEnabled)
      {
         mHBarEnabled = true;
         mContentExt.y -= thickness;
      }
      if (mContentExt.y < mChildExt.y && mForceVScrollBar == ScrollBarDynamic && !mVBarEnabled)
      {
         mVBarEnabled = true;
         mContentExt.x -= thickness;
         // The vertical bar's width may now hide part of the child.
         if (mContentExt.x < mChildExt.x && !mHBarEnabled && mForceHScrollBar == ScrollBarDynamic)
         {
            mHBarEnabled = true;
            mContentExt.y -= thickness;
         }
      }

      // Pull the child back so that no gap shows at its top-left, nor at its
      // bottom-right while it is scrolled.
      Point2I delta(0, 0);
      // For each axis: a child starting after the content start is moved back to it. A child
      // ending before the content end is moved forward by the gap, but never past the start.
      // Example: content 3..197, child at -100 with extent 250 ends at 150, so move = min(47, 103)
      // = 47 and the child now ends at 197. A child smaller than the view, at -10 with extent 100,
      // moves by min(107, 13) = 13 to start at 3.
      for (S32 axis = 0; axis < 2; axis++)
      {
         const S32 contentStart = axis ? mContentPos.y : mContentPos.x;
         const S32 contentEnd = contentStart + (axis ? mContentExt.y : mContentExt.x);
         const S32 childStart = axis ? mChildPos.y : mChildPos.x;
         const S32 childEnd = childStart + (axis ? mChildExt.y : mChildExt.x);
         S32 move = 0;
         if (childStart > contentStart)
            move = contentStart - childStart;
         else if (childEnd < contentEnd)
            move = getMin(contentEnd - childEnd, contentStart - childStart);
         (axis ? delta.y : delta.x) = move;
      }
      if (delta.x || delta.y)
      {
         // Every child moves by the same delta, not just the first, so siblings scroll together.
         for (SimObject* member : *this)
         {
            GuiControl* control = static_cast<GuiControl*>(member);
            control->mBounds.point = control->mBounds.point + delta;
         }
         mChildPos = mChildPos + delta;
      }
      mHasHScrollBar = mContentExt.x < mChildExt.x;
      mHasVScrollBar = mContentExt.y < mChildExt.y;
      // How far the child's top-left lies before the content's top-left. The clamping above keeps
      // it at zero or more: a child at -53 with content at 3 gives 56.
      mScrollOffset = mContentPos - mChildPos;
   }
   // Thumbs are sized from the track rects, so the rects must come first.
   calcScrollRects();
   calcThumbs();
}

// Only enabled bars get new rects; findHitRegion and the draw code read a bar's rects only while
// it is enabled.
void GuiScrollCtrl::calcScrollRects()
{
   const S32 border = borderThickness();
   const S32 thickness = mScrollBarThickness;
   const S32 arrow = mScrollBarArrowBtnLength;
   const S32 width = mBounds.extent.x;
   const S32 height = mBounds.extent.y;
   if (mHBarEnabled)
   {
      // The horizontal bar sits one pixel above the bottom border. Its right arrow stops short of
      // a vertical bar, leaving the corner square free. Example: width 200, border 1, arrow and
      // thickness 16, vertical bar on: rightX = 167 and the track runs from 17 with width 150.
      const S32 y = height - thickness - border - 1;
      mLeftArrowRect.set(border, y, arrow, thickness);
      const S32 rightX = width - arrow - (mVBarEnabled ? thickness : 0) - border;
      mRightArrowRect.set(rightX, y, arrow, thickness);
      mHTrackRect.set(border + arrow, y, rightX - border - arrow, thickness);
   }
   if (mVBarEnabled)
   {
      const S32 x = width - thickness - border;
      mUpArrowRect.set(x, border, thickness, arrow);
      // The down arrow is raised by thickness + 1 to match the one-pixel lift of the horizontal
      // bar.
      const S32 downY = height - arrow - (mHBarEnabled ? thickness + 1 : 0) - border;
      mDownArrowRect.set(x, downY, thickness, arrow);
      mVTrackRect.set(x, border + arrow, thickness, downY - border - arrow);
   }
}

// Thumb length is the visible share of the track, never below mBaseThumbSize. Position maps the
// scroll offset onto the thumb's travel. Example: track 150 at x 17, content 168, child 300 gives
// size 150*168/300 = 84; offset 66 of range 132 gives 66*66/132 = 33, so the thumb is at 50. The
// range is positive because this runs only when the child overflows, and S64 keeps the product
// from overflowing.
void GuiScrollCtrl::calcThumbs()
{
   if (mHasHScrollBar)
   {
      const S32 track = mHTrackRect.extent.x;
      mHThumbSize = mUseConstantHeightThumb
                        ? mBaseThumbSize
                        : getMax(mBaseThumbSize, S32(S64(track) * mContentExt.x / mChildExt.x));
      const S32 range = mChildExt.x - mContentExt.x;
      mHThumbPos = S32(S64(track - mHThumbSize) * mScrollOffset.x / range) + mHTrackRect.point.x;
   }
   if (mHasVScrollBar)
   {
      const S32 track = mVTrackRect.extent.y;
      mVThumbSize = mUseConstantHeightThumb
                        ? mBaseThumbSize
                        : getMax(mBaseThumbSize, S32(S64(track) * mContentExt.y / mChildExt.y));
      const S32 range = mChildExt.y - mContentExt.y;
      mVThumbPos = S32(S64(track - mVThumbSize) * mScrollOffset.y / range) + mVTrackRect.point.y;
   }
}

// ---------------------------------------------------------------------------
// Scrolling

void GuiScrollCtrl::scrollTo(S32 x, S32 y)
{
   if (empty()) return;
   requestRedraw();
   // The upper clamp comes first, so when the child is smaller than the view the negative range
   // collapses to 0.
   x = getMax(getMin(x, mChildExt.x - mContentExt.x), 0);
   y = getMax(getMin(y, mChildExt.y - mContentExt.y), 0);
   // Old offset minus new, so a larger offset moves the children up and left.
   const Point2I delta(mScrollOffset.x - x, mScrollOffset.y - y);
   for (SimObject* member : *this)
   {
      GuiControl* control = static_cast<GuiControl*>(member);
      control->mBounds.point = control->mBounds.point + delta;
   }
   mChildPos = mChildPos + delta;
   mScrollOffset.set(x, y);
   calcThumbs();
}

void GuiScrollCtrl::scrollDelta(S32 dx, S32 dy)
{
   scrollTo(mScrollOffset.x + dx, mScrollOffset.y + dy);
}

// The rect is in child coordinates, like mScrollOffset. Clipping its extent to the view means an
// oversized rect shows its top-left. Example: offset 0, view width 168, rect at x 200 width 30
// gives dx = 230 - 168 - 0 = 62, which brings its right edge to the view's right.
void GuiScrollCtrl::scrollRectVisible(RectI rect)
{
   rect.extent.x = getMin(rect.extent.x, mContentExt.x);
   rect.extent.y = getMin(rect.extent.y, mContentExt.y);
   S32 dx = 0, dy = 0;
   if (rect.point.x < mScrollOffset.x)
      dx = rect.point.x - mScrollOffset.x;
   else if (rect.point.x + rect.extent.x > mScrollOffset.x + mContentExt.x)
      dx = rect.point.x + rect.extent.x - mContentExt.x - mScrollOffset.x;
   if (rect.point.y < mScrollOffset.y)
      dy = rect.point.y - mScrollOffset.y;
   else if (rect.point.y + rect.extent.y > mScrollOffset.y + mContentExt.y)
      dy = rect.point.y + rect.extent.y - mContentExt.y - mScrollOffset.y;
   if (dx || dy) scrollDelta(dx, dy);
}

// Steps come from the child's line sizes. A page is the view minus one line, so one line stays in
// sight: view 168 with rows of 16 pages by 152. A line as big as the view pages by 1. Regions on
// an axis that does not scroll, and the thumb regions, do nothing.
void GuiScrollCtrl::scrollByRegion(Region region)
{
   requestRedraw();
   if (empty()) return;
   U32 rowHeight = 0, columnWidth = 0;
   static_cast<GuiControl*>(at(0))->getScrollLineSizes(&rowHeight, &columnWidth);
   const S32 row = S32(rowHeight), column = S32(columnWidth);
   const S32 pageHeight = row < mContentExt.y ? mContentExt.y - row : 1;
   const S32 pageWidth = column < mContentExt.x ? mContentExt.x - column : 1;
   if (mHasVScrollBar)
   {
      switch (region)
      {
      case UpArrow:
         scrollDelta(0, -row);
         break;
      case DownArrow:
         scrollDelta(0, row);
         break;
      case UpPage:
         scrollDelta(0, -pageHeight);
         break;
      case DownPage:
         scrollDelta(0, pageHeight);
         break;
      default:
         break;
      }
   }
   if (mHasHScrollBar)
   {
      switch (region)
      {
      case LeftArrow:
         scrollDelta(-column, 0);
         break;
      case RightArrow:
         scrollDelta(column, 0);
         break;
      case LeftPage:
         scrollDelta(-pageWidth, 0);
         break;
      case RightPage:
         scrollDelta(pageWidth, 0);
         break;
      default:
         break;
      }
   }
}

// The vertical bar is tested before the horizontal. Each trough is split at the thumb: before it
// is a page back, on it the thumb, after it a page forward.
GuiScrollCtrl::Region GuiScrollCtrl::findHitRegion(const Point2I& point)
{
   if (mHasVScrollBar && mVBarEnabled)
   {
      if (inside(mUpArrowRect, point)) return UpArrow;
      if (inside(mDownArrowRect, point)) return DownArrow;
      if (inside(mVTrackRect, point))
      {
         if (point.y < mVThumbPos) return UpPage;
         if (point.y < mVThumbPos + mVThumbSize) return VertThumb;
         return DownPage;
      }
   }
   if (mHasHScrollBar && mHBarEnabled)
   {
      if (inside(mLeftArrowRect, point)) return LeftArrow;
      if (inside(mRightArrowRect, point)) return RightArrow;
      if (inside(mHTrackRect, point))
      {
         if (point.x < mHThumbPos) return LeftPage;
         if (point.x < mHThumbPos + mHThumbSize) return HorizThumb;
         return RightPage;
      }
   }
   return None;
}

// Clicks on the border or on an enabled bar's strip resolve to this control, so its own mouse
// handlers get them rather than the child.
GuiControl* GuiScrollCtrl::findHitControl(const Point2I& point, S32 initialLayer)
{
   const S32 border = borderThickness();
   if (point.x < border || point.y < border) return this;
   if (point.x >= mBounds.extent.x - border - (mVBarEnabled ? mScrollBarThickness : 0)) return this;
   if (point.y >= mBounds.extent.y - border - (mHBarEnabled ? mScrollBarThickness : 0)) return this;
   return Parent::findHitControl(point, initialLayer);
}

// ---------------------------------------------------------------------------
// Input

void GuiScrollCtrl::onMouseDown(const GuiEvent& event)
{
   // The mouse lock keeps drag and up events coming here even once the pointer leaves the control.
   mouseLock();
   setFirstResponder();
   requestRedraw();
   const Point2I point = toLocalPoint(event.mousePoint);
   mHitRegion = findHitRegion(point);
   mDepressed = true;
   // The first repeat is pushed RepeatDelay into the future, so onPreRender waits before repeating
   // the step taken just below.
   mLastUpdated = Platform::getVirtualTimeMs() + RepeatDelay;
   scrollByRegion(mHitRegion);
   if (mHitRegion == VertThumb)
   {
      // The anchor is the offset to snap back to if the drag strays. The delta is where inside the
      // thumb it was grabbed, so the thumb does not jump to the pointer.
      mChildRelPosAnchor = mScrollOffset;
      mThumbMouseDelta = point.y - mVThumbPos;
   }
   else if (mHitRegion == HorizThumb)
   {
      mChildRelPosAnchor = mScrollOffset;
      mThumbMouseDelta = point.x - mHThumbPos;
   }
}

void GuiScrollCtrl::onMouseDragged(const GuiEvent& event)
{
   const Point2I point = toLocalPoint(event.mousePoint);
   const S32 grow = mScrollBarThickness;
   if (mHitRegion == VertThumb || mHitRegion == HorizThumb)
   {
      const bool vertical = mHitRegion == VertThumb;
      const RectI& track = vertical ? mVTrackRect : mHTrackRect;
      // A drag that strays more than a bar's thickness from the trough
      // snaps the content back to where the drag began.
      RectI nearby(track.point.x - grow, track.point.y - grow, track.extent.x + 2 * grow,
                   track.extent.y + 2 * grow);
      // The trough is grown by one bar thickness on every side before the test.
      if (!nearby.pointInRect(point))
      {
         scrollTo(mChildRelPosAnchor.x, mChildRelPosAnchor.y);
         return;
      }
      auto along = [vertical](const Point2I& p) { return vertical ? p.y : p.x; };
      const S32 thumbPos = vertical ? mVThumbPos : mHThumbPos;
      const S32 newThumb = along(point) - mThumbMouseDelta;
      const S32 travel = along(track.extent) - (vertical ? mVThumbSize : mHThumbSize);
      // A thumb that fills its trough cannot move.
      if (newThumb == thumbPos || travel <= 0) return;
      // This reverses the calcThumbs mapping. Example: track start 17, travel 150 - 84 = 66, range
      // 132, new thumb at 50 gives 132*33/66 = 66. scrollTo clamps any result beyond the range,
      // and the other axis stays at its anchor.
      const S32 offset = S32(S64(along(mChildExt) - along(mContentExt)) * (newThumb - along(track.point)) / travel);
      if (vertical)
         scrollTo(mChildRelPosAnchor.x, offset);
      else
         scrollTo(offset, mChildRelPosAnchor.y);
      return;
   }
   // Outside a thumb drag, a region stays pressed only while the pointer is over it; onPreRender
   // repeats only while pressed.
   mDepressed = findHitRegion(point) == mHitRegion;
}

void GuiScrollCtrl::onMouseUp(const GuiEvent&)
{
   mouseUnlock();
   requestRedraw();
   mHitRegion = None;
   mDepressed = false;
}

void GuiScrollCtrl::onPreRender()
{
   Parent::onPreRender();
   // This relies on the Region order: regions after RightPage, the thumbs among them, never
   // auto-repeat.
   if (!mDepressed || mHitRegion > RightPage) return;
   const U32 now = Platform::getVirtualTimeMs();
   // The unsigned difference is read as signed, so the future time set in onMouseDown gives a
   // negative value until the delay ends.
   const S32 since = S32(now - mLastUpdated);
   const S32 rate = mHitRegion <= RightArrow ? ArrowRepeat : PageRepeat;
   if (since > 0 && since > rate)
   {
      mLastUpdated = now;
      scrollByRegion(mHitRegion);
   }
}

bool GuiScrollCtrl::onMouseWheelUp(const GuiEvent& event)
{
   // A sleeping or hidden control returns false, leaving the wheel event unhandled.
   if (!mAwake || !mVisible) return false;
   // With Ctrl held the wheel scrolls a page, otherwise one line.
   scrollByRegion((event.modifier & ModifierCtrl) ? UpPage : UpArrow);
   // After scrolling, the move is passed to the children so hover state follows the content that
   // moved under the pointer.
   for (SimObject* member : *this)
      static_cast<GuiControl*>(member)->onMouseMove(event);
   return true;
}

bool GuiScrollCtrl::onMouseWheelDown(const GuiEvent& event)
{
   if (!mAwake || !mVisible) return false;
   scrollByRegion((event.modifier & ModifierCtrl) ? DownPage : DownArrow);
   for (SimObject* member : *this)
      static_cast<GuiControl*>(member)->onMouseMove(event);
   return true;
}

bool GuiScrollCtrl::onKeyDown(const GuiEvent& event)
{
   // The keys go through scrollByRegion, so they obey the same per-axis overflow checks as the
   // arrows.
   if (mWillFirstRespond)
   {
      switch (event.keyCode)
      {
      case KEY_PAGE_DOWN:
         scrollByRegion(DownPage);
         return true;
      case KEY_PAGE_UP:
         scrollByRegion(UpPage);
         return true;
      case KEY_LEFT:
         scrollByRegion(LeftArrow);
         return true;
      case KEY_UP:
         scrollByRegion(UpArrow);
         return true;
      case KEY_RIGHT:
         scrollByRegion(RightArrow);
         return true;
      case KEY_DOWN:
         scrollByRegion(DownArrow);
         return true;
      default:
         break;
      }
   }
   return Parent::onKeyDown(event);
}

// ---------------------------------------------------------------------------
// Drawing

void GuiScrollCtrl::drawPiece(S32 index, const Point2I& point)
{
   dglClearBitmapModulation();
   dglDrawBitmapSR(mTextureHandle, point, pieces()[index]);
}

void GuiScrollCtrl::stretchPiece(S32 index, const RectI& dst)
{
   // Empty or negative targets are skipped; a thumb at its minimum size leaves a middle of zero
   // height.
   if (dst.extent.x <= 0 || dst.extent.y <= 0) return;
   dglClearBitmapModulation();
   dglDrawBitmapStretchSR(mTextureHandle, dst, pieces()[index]);
}

void GuiScrollCtrl::fillPart(const RectI& rect, bool pressed, bool trough)
{
   // Troughs use the fill colours, and arrows and thumbs use the border colours; each takes its HL
   // variant when pressed.
   if (rect.extent.x <= 0 || rect.extent.y <= 0 || !mProfile) return;
   if (trough)
      dglDrawRectFill(rect, pressed ? mProfile->mFillColorHL : mProfile->mFillColorNA);
   else
      dglDrawRectFill(rect, pressed ? mProfile->mBorderColorHL : mProfile->mBorderColor);
}

void GuiScrollCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // Draw order: background, border, focus frame, bars, corner, then the children clipped to the
   // content rect.
   const RectI bounds(offset, mBounds.extent);
   if (mProfile)
   {
      if (mProfile->mOpaque) dglDrawRectFill(bounds, mProfile->mFillColor);
      if (mProfile->mBorder) renderBorder(bounds, mProfile);
      if (mFocusBorder)
      {
         GuiControl* child = empty() ? nullptr : static_cast<GuiControl*>(at(0));
         if (isFirstResponder() || (child && child->isFirstResponder()))
            dglDrawRect(bounds, mProfile->mBorderColor);
      }
   }
   if (mVBarEnabled) drawVScrollBar(offset);
   if (mHBarEnabled) drawHScrollBar(offset);
   if (mVBarEnabled && mHBarEnabled) drawScrollCorner(offset);

   RectI clip(offset + mContentPos, mContentExt);
   // The children are skipped when the content rect misses the update rect.
   if (clip.intersect(updateRect))
   {
      dglSetClipRect(clip);
      renderChildren(offset, clip);
   }
   dglClearBitmapModulation();
}

// With pieces: up arrow, trough down to the thumb, the three-part thumb, lower trough, then the
// down arrow. A bar with no overflow shows disabled arrows and a disabled trough running to the
// down arrow.
void GuiScrollCtrl::drawVScrollBar(const Point2I& offset)
{
   const bool enabled = mHasVScrollBar;
   const RectI up(offset + mUpArrowRect.point, mUpArrowRect.extent);
   const RectI down(offset + mDownArrowRect.point, mDownArrowRect.extent);
   const S32 troughEnd = offset.y + mVTrackRect.point.y + mVTrackRect.extent.y;
   const S32 x = up.point.x;
   const S32 thumbTop = offset.y + mVThumbPos;
   const S32 thumbEnd = thumbTop + mVThumbSize;
   const S32 upperEnd = enabled ? thumbTop : down.point.y;
   const bool thumbHeld = mDepressed && mHitRegion == VertThumb;

   // Without pieces the trough fills the whole length, from the top of the up arrow to the bottom
   // of the down arrow, with arrows and thumb filled over it.
   if (!pieces())
   {
      // Plain bars: arrows and thumb over a trough.
      fillPart(RectI(x, up.point.y, up.extent.x, down.point.y + down.extent.y - up.point.y), false, true);
      fillPart(up, mDepressed && mHitRegion == UpArrow, false);
      fillPart(down, mDepressed && mHitRegion == DownArrow, false);
      if (enabled) fillPart(RectI(x, thumbTop, up.extent.x, mVThumbSize), thumbHeld, false);
      return;
   }
   const RectI* rects = pieces();
   drawPiece(!enabled ? UpArrowPiece + 2 : UpArrowPiece + (mDepressed && mHitRegion == UpArrow), up.point);
   S32 y = up.point.y + rects[UpArrowPiece].extent.y;
   const S32 trough = !enabled ? VTroughPiece + 2 : VTroughPiece + (mDepressed && mHitRegion == UpPage);
   stretchPiece(trough, RectI(x, y, rects[trough].extent.x, upperEnd - y));
   if (enabled)
   {
      const S32 top = VThumbTopPiece + thumbHeld;
      const S32 middle = VThumbMiddlePiece + thumbHeld;
      const S32 bottom = VThumbBottomPiece + thumbHeld;
      drawPiece(top, Point2I(x, thumbTop));
      const S32 bottomY = thumbEnd - rects[bottom].extent.y;
      const S32 middleY = thumbTop + rects[top].extent.y;
      stretchPiece(middle, RectI(x, middleY, rects[middle].extent.x, bottomY - middleY));
      drawPiece(bottom, Point2I(x, bottomY));
      const S32 lower = VTroughPiece + (mDepressed && mHitRegion == DownPage);
      // The lower trough stops one pixel short of the track end, and the down arrow is drawn from
      // that pixel.
      stretchPiece(lower, RectI(x, thumbEnd, rects[lower].extent.x, troughEnd - 1 - thumbEnd));
      drawPiece(DownArrowPiece + (mDepressed && mHitRegion == DownArrow), Point2I(x, troughEnd - 1));
   }
   else
      drawPiece(DownArrowPiece + 2, down.point);
}

// Mirrors drawVScrollBar along x, with left and right in place of up and down.
void GuiScrollCtrl::drawHScrollBar(const Point2I& offset)
{
   const bool enabled = mHasHScrollBar;
   const RectI left(offset + mLeftArrowRect.point, mLeftArrowRect.extent);
   const RectI right(offset + mRightArrowRect.point, mRightArrowRect.extent);
   const S32 troughEnd = offset.x + mHTrackRect.point.x + mHTrackRect.extent.x;
   const S32 y = left.point.y;
   const S32 thumbLeft = offset.x + mHThumbPos;
   const S32 thumbEnd = thumbLeft + mHThumbSize;
   const S32 leftEnd = enabled ? thumbLeft : right.point.x;
   const bool thumbHeld = mDepressed && mHitRegion == HorizThumb;

   if (!pieces())
   {
      fillPart(RectI(left.point.x, y, right.point.x + right.extent.x - left.point.x, left.extent.y), false,
               true);
      fillPart(left, mDepressed && mHitRegion == LeftArrow, false);
      fillPart(right, mDepressed && mHitRegion == RightArrow, false);
      if (enabled) fillPart(RectI(thumbLeft, y, mHThumbSize, left.extent.y), thumbHeld, false);
      return;
   }
   const RectI* rects = pieces();
   drawPiece(!enabled ? LeftArrowPiece + 2 : LeftArrowPiece + (mDepressed && mHitRegion == LeftArrow),
             left.point);
   S32 x = left.point.x + rects[LeftArrowPiece].extent.x;
   const S32 trough = !enabled ? HTroughPiece + 2 : HTroughPiece + (mDepressed && mHitRegion == LeftPage);
   stretchPiece(trough, RectI(x, y, leftEnd - x, rects[trough].extent.y));
   if (enabled)
   {
      const S32 first = HThumbLeftPiece + thumbHeld;
      const S32 middle = HThumbMiddlePiece + thumbHeld;
      const S32 last = HThumbRightPiece + thumbHeld;
      drawPiece(first, Point2I(thumbLeft, y));
      const S32 lastX = thumbEnd - rects[last].extent.x;
      const S32 middleX = thumbLeft + rects[first].extent.x;
      stretchPiece(middle, RectI(middleX, y, lastX - middleX, rects[middle].extent.y));
      drawPiece(last, Point2I(lastX, y));
      const S32 rightTrough = HTroughPiece + (mDepressed && mHitRegion == RightPage);
      stretchPiece(rightTrough, RectI(thumbEnd, y, troughEnd - 1 - thumbEnd, rects[rightTrough].extent.y));
      drawPiece(RightArrowPiece + (mDepressed && mHitRegion == RightArrow), Point2I(troughEnd - 1, y));
   }
   else
      drawPiece(RightArrowPiece + 2, right.point);
}

void GuiScrollCtrl::drawScrollCorner(const Point2I& offset)
{
   // The corner square lies right of the right arrow, at the horizontal bar's height.
   const Point2I point(offset.x + mRightArrowRect.point.x + mRightArrowRect.extent.x,
                       offset.y + mRightArrowRect.point.y);
   if (pieces())
      drawPiece(CornerPiece, point);
   else if (mProfile)
      dglDrawRectFill(RectI(point, Point2I(mScrollBarThickness, mScrollBarThickness)),
                      mProfile->mFillColorNA);
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(GuiScrollCtrl, scrollToTop, void, 2, 2,
              "() - scrolls the scroll control to the top of the child content area.")
{
   object->scrollTo(0, 0);
}

ConsoleMethod(GuiScrollCtrl, scrollToBottom, void, 2, 2,
              "() - scrolls the scroll control to the bottom of the child content area.")
{
   // The huge y is clamped by scrollTo to the last position; x returns to 0.
   object->scrollTo(0, 0x7FFFFFFF);
}

ConsoleMethod(GuiScrollCtrl, getScrollY, const char*, 2, 2, "where is the y scroll right now?")
{
   // Sixteen bytes hold the text of any 32-bit signed integer.
   char* buffer = Con::getReturnBuffer(16);
   dSprintf(buffer, 16, "%d", object->getScrollPosition().y);
   return buffer;
}

ConsoleMethod(GuiScrollCtrl, setProfile, void, 3, 3, "(GuiControlProfile p)")
{
   // A name that does not resolve to a GuiControlProfile is ignored.
   if (GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(Sim::findObject(argv[2])))
      object->setScrollProfile(profile);
}

ConsoleMethod(GuiScrollCtrl, scrollTo, void, 4, 4, "(int x, int y) Scroll to the specified X Y coordinates")
{
   // scrollTo clamps both values, so any numbers are accepted.
   object->scrollTo(dAtoi(argv[2]), dAtoi(argv[3]));
}
