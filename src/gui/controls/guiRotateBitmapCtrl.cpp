#include "gui/controls/guiRotateBitmapCtrl.h"

#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "math/mathTypes.h"
#include "platform/platformString.h"

#include <cmath>

ImplementConsoleClass(GuiRotateBitmapCtrl);

GuiRotateBitmapCtrl::GuiRotateBitmapCtrl() : mAngle(0.0f), mOffset(0.0f, 0.0f), mCenter(0.0f, 0.0f) {}

void GuiRotateBitmapCtrl::initPersistFields()
{
   addGroup("Misc");
   addField("center", TypePoint2F, Offset(mCenter, GuiRotateBitmapCtrl));
   addField("offset", TypePoint2F, Offset(mOffset, GuiRotateBitmapCtrl));
   addField("angle", TypeF32, Offset(mAngle, GuiRotateBitmapCtrl));
   endGroup("Misc");
}

void GuiRotateBitmapCtrl::onRender(Point2I offset, const RectI&)
{
   if (mTextureHandle)
   {
      const S32 width = S32(mTextureHandle.getWidth());
      const S32 height = S32(mTextureHandle.getHeight());
      dglClearBitmapModulation();
      dglDrawBitmapRotated(mTextureHandle, RectI(0, 0, width, height),
                           RectI(offset.x, offset.y, width, height), mAngle, mOffset.x, mOffset.y, mCenter.x,
                           mCenter.y);
   }
   else if (mProfile)
      dglDrawRect(RectI(offset, mBounds.extent), mProfile->mBorderColor);
   // Children are not drawn.
}

namespace
{
const char* const SpinUsage =
    "(string filename)Set the bitmap displayed in the control. Note that it is limited in size, to 256x256.";

// Whole numbers kept as floats.
F32 wholeNumber(const char* text)
{
   return std::trunc(dAtof(text));
}
} // namespace

ConsoleMethod(GuiRotateBitmapCtrl, setSpinAngle, void, 3, 3, SpinUsage)
{
   object->mAngle = dAtof(argv[2]);
}

ConsoleMethod(GuiRotateBitmapCtrl, setSpinOffset, void, 4, 4, SpinUsage)
{
   object->mOffset.set(wholeNumber(argv[2]), wholeNumber(argv[3]));
}

ConsoleMethod(GuiRotateBitmapCtrl, setSpinCenter, void, 4, 4, SpinUsage)
{
   object->mCenter.set(wholeNumber(argv[2]), wholeNumber(argv[3]));
}
