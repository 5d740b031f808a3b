/*
 * Draws a header strip of height mThumbSize.y holding a thumb bitmap, the caption and a bar, and
 * lays the first member out beneath it. A press and then a release inside the header call
 * setCollapsed. Collapsing shrinks the control to the header height and hides that child;
 * expanding restores the height saved in mOriginalExtents and shows the child again. onWake loads
 * the font and works out the header size from the profile's bitmap array, and both resize and
 * onRender rely on that size.
 */
#include "gui/containers/guiPaneCtrl.h"

#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "math/mathTypes.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiPaneControl);
ConsoleClassDoc(GuiPaneControl,
                "A section that folds away: a header with a thumb and a caption over one child. A click on "
                "the header shrinks the pane to the header and hides the child, or restores it.");

GuiPaneControl::GuiPaneControl()
    : mCaption(gStringTable->insert("A Pane")), mCaptionID(gStringTable->insert("")), mCollapsable(true),
      mBarBehindText(true), mCollapsed(false), mOriginalExtents(10, 10), mThumbSize(20, 20),
      mMouseOver(false), mButtonHeld(false)
{
   // This minimum of 10 x 10 also bounds the collapsed height.
   mMinExtent.set(10, 10);
   mActive = true;
}

GuiPaneControl::~GuiPaneControl()
{
   // Releases the font taken in onWake.
   mFont.unlock();
}

void GuiPaneControl::initPersistFields()
{
   addField("caption", TypeString, Offset(mCaption, GuiPaneControl), 1, nullptr, "Text of the header.");
   addField("captionID", TypeString, Offset(mCaptionID, GuiPaneControl), 1, nullptr,
            "Name of a variable holding the caption's string id in the control's language table; empty uses "
            "caption.");
   addField("collapsable", TypeBool, Offset(mCollapsable, GuiPaneControl), 1, nullptr,
            "Let a click on the header fold the pane; false keeps it open.");
   addField("barBehindText", TypeBool, Offset(mBarBehindText, GuiPaneControl), 1, nullptr,
            "Run the header's decorative bar under the caption; false starts it after the caption.");
}

bool GuiPaneControl::onWake()
{
   if (!Parent::onWake()) return false;
   mFont = mProfile->mFont;
   // A stored captionID variable replaces caption at each wake.
   if (mCaptionID && mCaptionID[0]) setCaptionID(mCaptionID);

   // The header is as large as the larger thumb piece and at least a line
   // of text; a missing piece counts as 0 x 0.
   const S32 pieces = mProfile->constructBitmapArray();
   // A profile without bitmaps gets a 20 x 20 header, and the font height is not checked.
   if (pieces <= 0)
      mThumbSize.set(20, 20);
   else
   {
      const RectI* rects = mProfile->mBitmapArrayRects.address();
      const Point2I first = rects[0].extent;
      const Point2I second = pieces > 1 ? rects[1].extent : Point2I(0, 0);
      // Example: pieces of 16 x 16 and 18 x 14 give 18 x 16, raised to the font height if that is
      // taller.
      mThumbSize.set(getMax(first.x, second.x), getMax(first.y, second.y));
      if (GFont* font = mFont) mThumbSize.y = getMax(mThumbSize.y, S32(font->getHeight()));
   }
   return true;
}

void GuiPaneControl::onSleep()
{
   Parent::onSleep();
   mFont.unlock();
}

void GuiPaneControl::setCaptionID(const char* variableName)
{
   const char* value = variableName ? Con::getVariable(variableName) : nullptr;
   // An unset or empty variable, or a value of -1, leaves caption and captionID unchanged.
   const S32 id = value && value[0] ? dAtoi(value) : -1;
   if (id == -1) return;
   mCaptionID = gStringTable->insert(variableName);
   setCaptionID(id);
}

void GuiPaneControl::setCaptionID(S32 id)
{
   // If there is no language string for the id, the caption stays as it was.
   if (const char* text = getLangString(U32(id))) mCaption = gStringTable->insert(text);
}

void GuiPaneControl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   requestRedraw();
   // The bounds are set here directly, without Parent::resize, and clamped to mMinExtent.
   mBounds.point = newPosition;
   mBounds.extent.set(getMax(newExtent.x, mMinExtent.x), getMax(newExtent.y, mMinExtent.y));
   // The width is copied into the saved extent, so a pane widened while collapsed opens at the new
   // width: folded at 300 x 200 and widened to 400, it reopens at 400 x 200.
   mOriginalExtents.x = mBounds.extent.x;
   if (GuiControl* parent = getParent()) parent->childResized(this);
   requestRedraw();

   if (mCollapsed || empty()) return;
   // Only member 0 is placed, filling the area under the header: a 300 x 200 pane with a 20-pixel
   // header gives a 300 x 180 child at (0, 20).
   if (GuiControl* child = dynamic_cast<GuiControl*>(at(0)))
      child->resize(Point2I(0, mThumbSize.y), Point2I(mBounds.extent.x, mBounds.extent.y - mThumbSize.y));
}

void GuiPaneControl::setCollapsed(bool collapsed)
{
   // Without a child, or with collapsable false, the state is left as it is.
   if (empty() || !mCollapsable) return;
   GuiControl* child = dynamic_cast<GuiControl*>(at(0));
   if (mCollapsed && !collapsed)
   {
      // Cleared before resize so that resize lays the child out again.
      mCollapsed = false;
      resize(mBounds.point, mOriginalExtents);
      if (child) child->setVisible(true);
   }
   else if (!mCollapsed && collapsed)
   {
      // Saved before shrinking; mCollapsed is set first so that resize does not squeeze the child
      // into the header height.
      mOriginalExtents = mBounds.extent;
      mCollapsed = true;
      resize(mBounds.point, Point2I(mBounds.extent.x, mThumbSize.y));
      if (child) child->setVisible(false);
   }
}

bool GuiPaneControl::inHeader(const Point2I& local) const
{
   return local.x >= 0 && local.x < mBounds.extent.x && local.y >= 0 && local.y < mThumbSize.y;
}

void GuiPaneControl::onMouseMove(const GuiEvent& event)
{
   // Only the y coordinate is tested, so any point above the header's bottom counts.
   mMouseOver = toLocalPoint(event.mousePoint).y < mThumbSize.y;
   // While the header is held, moving off it drops the pressed state and moving back restores it.
   if (isMouseLocked()) mButtonHeld = mMouseOver;
}

void GuiPaneControl::onMouseEnter(const GuiEvent&)
{
   requestRedraw();
   if (isMouseLocked()) mButtonHeld = true;
   mMouseOver = true;
}

void GuiPaneControl::onMouseLeave(const GuiEvent&)
{
   requestRedraw();
   if (isMouseLocked()) mButtonHeld = false;
   mMouseOver = false;
}

void GuiPaneControl::onMouseDown(const GuiEvent& event)
{
   if (!mCollapsable) return;
   // Presses below the header are not handled here.
   if (!inHeader(toLocalPoint(event.mousePoint))) return;
   mouseLock();
   mButtonHeld = true;
   requestRedraw();
}

void GuiPaneControl::onMouseUp(const GuiEvent& event)
{
   if (!mActive || !mCollapsable) return;
   mouseUnlock();
   requestRedraw();
   // A toggle needs the press to have started in the header and the release to land in it.
   if (inHeader(toLocalPoint(event.mousePoint)) && mButtonHeld) setCollapsed(!mCollapsed);
   mButtonHeld = false;
}

void GuiPaneControl::onRender(Point2I offset, const RectI& updateRect)
{
   if (!mProfile) return;
   const S32 pieces = mProfile->mBitmapArrayRects.size();
   const RectI* rects = mProfile->mBitmapArrayRects.address();
   const TextureRef& texture = mProfile->mTextureHandle;

   dglClearBitmapModulation();
   // Piece 0 is the collapsed thumb and piece 1 the expanded one; the thumb is drawn only when the
   // pane can collapse.
   if (pieces >= 2 && mCollapsable && texture) dglDrawBitmapSR(texture, offset, rects[mCollapsed ? 0 : 1]);

   GFont* font = mFont;
   const ColorI& captionColor = mMouseOver ? mProfile->fontColorHL() : mProfile->fontColor();
   const S32 captionWidth = font && mCaption ? S32(font->getStrWidth(mCaption)) : 0;
   auto drawCaption = [&]()
   {
      if (!font || !mCaption) return;
      dglSetBitmapModulation(captionColor.toColorF());
      dglDrawText(font, Point2I(offset.x + mThumbSize.x, offset.y), mCaption, mProfile->mFontColors);
      dglClearBitmapModulation();
   };

   // When the bar follows the caption, the caption is drawn first and the bar starts after its
   // width; otherwise the bar starts at the thumb and the caption is drawn over it.
   if (!mBarBehindText) drawCaption();
   if (pieces >= 5 && texture)
   {
      const S32 barStart = mThumbSize.x + (mBarBehindText ? 0 : captionWidth);
      // This vertical placement centres the middle piece in the header.
      const S32 barY = mThumbSize.y / 2 - rects[3].extent.y / 2;
      dglDrawBitmapSR(texture, Point2I(offset.x + barStart, offset.y + barY), rects[2]);
      const S32 middleStart = barStart + rects[2].extent.x;
      // Pieces 2, 3 and 4 are the bar's left end, stretched middle and right end; the middle fills
      // the space between the two ends.
      const S32 middleWidth = mBounds.extent.x - rects[4].extent.x - middleStart;
      // The middle piece's source is trimmed by 1 pixel on each side before stretching.
      if (middleWidth > 0)
         dglDrawBitmapStretchSR(
             texture, RectI(offset.x + middleStart, offset.y + barY, middleWidth, rects[3].extent.y),
             RectI(rects[3].point.x + 1, rects[3].point.y, rects[3].extent.x - 2, rects[3].extent.y));
      // The right end sits at the control's right edge, but never before the start of the middle.
      dglDrawBitmapSR(
          texture,
          Point2I(offset.x + getMax(middleStart, mBounds.extent.x - rects[4].extent.x), offset.y + barY),
          rects[4]);
   }
   if (mBarBehindText) drawCaption();

   // A collapsed pane draws no children.
   if (!mCollapsed) renderChildren(offset, updateRect);
}

ConsoleMethod(GuiPaneControl, setCollapsed, void, 3, 3, "(bool)")
{
   object->setCollapsed(Platform::stringToBool(argv[2]));
}
