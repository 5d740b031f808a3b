/*
 * Draws a GuiButtonCtrl: the caption colour comes from the active and hover state, the box is
 * filled with the highlight colours while pressed or on and only its border lights up on hover,
 * then the caption and children are drawn.
 */
#include "gui/controls/guiButtonCtrl.h"

#include "dgl/dgl.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiButtonCtrl);
ConsoleClassDoc(GuiButtonCtrl, "A text button drawn as a filled box in its profile's colours, highlighted "
                               "while the mouse is over it, pressed or on.");

GuiButtonCtrl::GuiButtonCtrl()
{
   mBounds.extent.set(140, 30);
}

void GuiButtonCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // With no profile nothing is drawn, not even the children.
   if (!mProfile) return;
   const ColorI& fontColor =
       !mActive ? mProfile->fontColorNA() : (mMouseOver ? mProfile->fontColorHL() : mProfile->fontColor());

   const RectI bounds(offset, mBounds.extent);
   if (mProfile->mBorder)
   {
      if (mDepressed || mStateOn)
         renderFilledBorder(bounds, mProfile->mBorderColorHL, mProfile->mFillColorHL);
      else
         renderFilledBorder(bounds, mMouseOver ? mProfile->mBorderColorHL : mProfile->mBorderColor,
                            mProfile->mFillColor);
   }

   // The caption sinks by a pixel while pressed.
   Point2I textOrigin = offset;
   if (mDepressed) textOrigin = textOrigin + Point2I(1, 1);
   // Right-justified text moves left by the x offset, centred text ignores it and any other
   // alignment moves right; the y offset always applies.
   if (mProfile->mAlignment == GuiControlProfile::RightJustify)
      textOrigin.x -= mProfile->mTextOffset.x;
   else if (mProfile->mAlignment != GuiControlProfile::CenterJustify)
      textOrigin.x += mProfile->mTextOffset.x;
   textOrigin.y += mProfile->mTextOffset.y;

   dglSetBitmapModulation(fontColor.toColorF());
   renderJustifiedText(mButtonText, textOrigin, mBounds.extent);
   renderChildren(offset, updateRect);
}
