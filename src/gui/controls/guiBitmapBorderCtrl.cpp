/*
 * Draws an eight-piece bitmap frame over a control's children, taking the pieces from the
 * profile's sliced bitmap array while the control is awake. onWake copies the profile texture and
 * points mBitmapBounds at the profile's piece rectangles, onSleep drops both, and onRender uses
 * them only when they are set. Corners are blitted at their own size, the four edges are stretched
 * to fill the gaps between corners, and an opaque profile also gets its interior filled with the
 * fill colour.
 */
#include "gui/controls/guiBitmapBorderCtrl.h"

#include "dgl/dgl.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiBitmapBorderCtrl);
ConsoleClassDoc(GuiBitmapBorderCtrl,
                "Frames its children with eight pieces of its profile's bitmap array: the four corners at "
                "their own size and the four edges stretched between them. With fewer pieces in the array "
                "the control cannot wake and is deleted.");

GuiBitmapBorderCtrl::GuiBitmapBorderCtrl() : mBitmapBounds(nullptr) {}

GuiBitmapBorderCtrl::~GuiBitmapBorderCtrl()
{
   // The handle may still hold the texture when the control is destroyed without sleeping first.
   mTextureHandle.release();
}

bool GuiBitmapBorderCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   mTextureHandle = mProfile->mTextureHandle;
   // The texture is assigned before the piece count is checked, so a failed wake still leaves the
   // handle set.
   if (mProfile->sliceBitmapArray() < PieceCount) return false;
   mBitmapBounds = mProfile->mBitmapArrayRects.address();
   return true;
}

void GuiBitmapBorderCtrl::onSleep()
{
   mTextureHandle.release();
   mBitmapBounds = nullptr;
   Parent::onSleep();
}

void GuiBitmapBorderCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // The border goes over the children.
   renderChildren(offset, updateRect);
   // mBitmapBounds is null whenever the control has not woken successfully, so this skips the
   // frame but still leaves the children drawn.
   if (!mBitmapBounds || !mProfile) return;
   dglSetClipRect(updateRect);

   const RectI* r = mBitmapBounds;
   const S32 w = mBounds.extent.x;
   const S32 h = mBounds.extent.y;
   // The fill covers the interior between the left and right edges and the top and bottom edges;
   // with a 100-pixel-wide control and 4-pixel side pieces it is 92 pixels wide, starting 4 pixels
   // in.
   if (mProfile->mOpaque)
      dglDrawRectFill(RectI(offset.x + r[3].extent.x, offset.y + r[2].extent.y,
                            w - r[3].extent.x - r[4].extent.x, h - r[2].extent.y - r[6].extent.y),
                      mProfile->mFillColor);

   dglClearBitmapModulation();
   dglDrawBitmapSR(mTextureHandle, offset, r[0]);
   // Top-right corner sits flush with the right edge: x = offset.x + w minus its own width.
   dglDrawBitmapSR(mTextureHandle, Point2I(offset.x + w - r[1].extent.x, offset.y), r[1]);

   // Edge pieces lose their end pixels along the stretch, so the filtered
   // stretch never samples the neighbouring separator line.
   dglDrawBitmapStretchSR(
       mTextureHandle,
       RectI(offset.x + r[0].extent.x, offset.y, w - r[1].extent.x - r[0].extent.x, r[2].extent.y),
       RectI(r[2].point.x + 1, r[2].point.y, r[2].extent.x - 2, r[2].extent.y));
   // Left edge runs from below the top-left corner down to the bottom-left corner, keeping its own
   // width.
   dglDrawBitmapStretchSR(
       mTextureHandle,
       RectI(offset.x, offset.y + r[0].extent.y, r[3].extent.x, h - r[5].extent.y - r[0].extent.y),
       RectI(r[3].point.x, r[3].point.y + 1, r[3].extent.x, r[3].extent.y - 2));
   // Right edge runs from below the top-right corner down to the bottom-right corner, keeping its
   // own width.
   dglDrawBitmapStretchSR(mTextureHandle,
                          RectI(offset.x + w - r[4].extent.x, offset.y + r[1].extent.y, r[4].extent.x,
                                h - r[7].extent.y - r[1].extent.y),
                          RectI(r[4].point.x, r[4].point.y + 1, r[4].extent.x, r[4].extent.y - 2));

   dglDrawBitmapSR(mTextureHandle, Point2I(offset.x, offset.y + h - r[5].extent.y), r[5]);
   dglDrawBitmapSR(mTextureHandle, Point2I(offset.x + w - r[7].extent.x, offset.y + h - r[7].extent.y), r[7]);

   // Bottom edge spans between the bottom-left and bottom-right corners, keeping its own height.
   dglDrawBitmapStretchSR(mTextureHandle,
                          RectI(offset.x + r[5].extent.x, offset.y + h - r[6].extent.y,
                                w - r[7].extent.x - r[5].extent.x, r[6].extent.y),
                          RectI(r[6].point.x + 1, r[6].point.y, r[6].extent.x - 2, r[6].extent.y));
}
