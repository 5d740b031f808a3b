/*
 * Draws a check box whose click handling is the base class's toggle: one cell of the profile's
 * bitmap array picked from the on and pressed-or-inactive state, then the caption to its right.
 * The bitmap array is cut into cells each time the control wakes or script gives it a profile.
 */
#include "gui/controls/guiCheckBoxCtrl.h"

#include "console/simBase.h"
#include "dgl/dgl.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiCheckBoxCtrl);
ConsoleClassDoc(GuiCheckBoxCtrl, "A toggle drawn as a box from its profile's bitmap array followed by its "
                                 "text; Variable follows its state. The array needs four pieces (off, on, "
                                 "pressed or inactive off, pressed or inactive on); without them only the text "
                                 "is drawn and the state does not show.");

GuiCheckBoxCtrl::GuiCheckBoxCtrl() : mBoxOffset(0)
{
   mBounds.extent.set(140, 30);
   mStateOn = false;
   mButtonType = ButtonTypeCheck;
}

bool GuiCheckBoxCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   if (mProfile) mProfile->sliceBitmapArray();
   return true;
}

void GuiCheckBoxCtrl::setCheckBoxProfile(GuiControlProfile* profile)
{
   setControlProfile(profile);
   if (mProfile) mProfile->sliceBitmapArray();
}

void GuiCheckBoxCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (!mProfile) return;
   // An inactive box keeps the normal colour; its cell shows the state.
   const ColorI& fontColor = mActive && mMouseOver ? mProfile->fontColorHL() : mProfile->fontColor();
   dglClearBitmapModulation();

   S32 textX = 0;
   const Vector<RectI>& rects = mProfile->mBitmapArrayRects;
   // With fewer than four cells or no texture the box is skipped and the text starts at the left
   // edge.
   if (rects.size() >= 4 && mProfile->mTextureHandle)
   {
      // Example: on and pressed gives 1 + 2 = 3; off and inactive gives 0 + 2 = 2.
      const S32 index = (mStateOn ? 1 : 0) + (mDepressed || !mActive ? 2 : 0);
      // The box is centred vertically using the first cell's height.
      const Point2I at(offset.x + mBoxOffset, offset.y + (mBounds.extent.y - rects[0].extent.y) / 2);
      dglDrawBitmapSR(mProfile->mTextureHandle, at, rects[index]);
      // Example: a 16-pixel cell with a box offset of 4 puts the text at x = 22.
      textX = rects[0].extent.x + mBoxOffset + 2;
   }

   if (mButtonText && mButtonText[0])
   {
      dglSetBitmapModulation(fontColor.toColorF());
      renderJustifiedText(mButtonText, Point2I(offset.x + textX, offset.y),
                          Point2I(mBounds.extent.x - mBounds.extent.y, mBounds.extent.y));
   }
   renderChildren(offset, updateRect);
}

ConsoleMethod(GuiCheckBoxCtrl, setProfile, void, 3, 3, "(GuiControlProfile p)")
{
   // A name that finds no object, or an object that is not a profile, leaves the profile
   // unchanged.
   if (GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(Sim::findObject(argv[2])))
      object->setCheckBoxProfile(profile);
}
