/*
 * Overrides the bitmap button's drawing so that the chosen state picture is always stretched whole
 * over the control, never cut from array rectangles, and the caption and children are drawn on top
 * of it.
 */
#include "gui/controls/guiBitmapButtonTextCtrl.h"

#include "dgl/dgl.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiBitmapButtonTextCtrl);
ConsoleClassDoc(GuiBitmapButtonTextCtrl, "A bitmap button whose state picture is stretched over the whole "
                                         "control, with its caption and child controls drawn on top.");

void GuiBitmapButtonTextCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const S32 index = getStateIndex();
   const TextureRef* texture = &getStateTexture(index);
   // An inactive button with no inactive picture still shows its normal picture instead of falling
   // back to text.
   if (index == 3 && !*texture) texture = &mTextureNormal;
   if (!*texture)
   {
      Parent::onRender(offset, updateRect);
      return;
   }

   // Always the whole state texture, never an array rectangle.
   dglClearBitmapModulation();
   dglDrawBitmapStretch(*texture, RectI(offset, mBounds.extent));

   if (mProfile)
   {
      Point2I textOrigin = offset;
      // Pressed buttons shift the caption one pixel right and down.
      if (mDepressed) textOrigin = textOrigin + Point2I(1, 1);
      const ColorI& fontColor =
          !mActive ? mProfile->fontColorNA() : (mMouseOver ? mProfile->fontColorHL() : mProfile->fontColor());
      dglSetBitmapModulation(fontColor.toColorF());
      renderJustifiedText(mButtonText, textOrigin, mBounds.extent);
   }
   // Children are drawn last, so they sit over both the picture and the caption.
   renderChildren(offset, updateRect);
}
