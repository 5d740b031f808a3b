/*
 * Draws the control's bitmap at the texture's own size, rotated by mAngle degrees. The pivot
 * offset and centre fields are handed straight to dglDrawBitmapRotated. Script sets these three
 * values through the persistent fields or the setSpin console methods, and the latter drop any
 * fractions of offset and centre. Without a texture the control only outlines its bounds in the
 * profile's border colour, and it never draws children.
 */
#include "gui/controls/guiRotateBitmapCtrl.h"

#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "math/mathTypes.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

#include <cmath>

ImplementConsoleClass(GuiRotateBitmapCtrl);
ConsoleClassDoc(GuiRotateBitmapCtrl, "A bitmap control that draws its picture at its own size, turned by an "
                                     "angle about a pivot, as for a compass needle or a dial.");

GuiRotateBitmapCtrl::GuiRotateBitmapCtrl() : mAngle(0.0f), mOffset(0.0f, 0.0f), mCenter(0.0f, 0.0f) {}

void GuiRotateBitmapCtrl::initPersistFields()
{
   addGroup("Misc", "The turn of the picture.");
   addField("center", TypePoint2F, Offset(mCenter, GuiRotateBitmapCtrl), 1, nullptr,
            "Offset in pixels of the picture's centre from the pivot.");
   addField(
       "offset", TypePoint2F, Offset(mOffset, GuiRotateBitmapCtrl), 1, nullptr,
       "Offset in pixels of the pivot from the centre of a picture-sized rectangle at the control's corner.");
   addField("angle", TypeF32, Offset(mAngle, GuiRotateBitmapCtrl), 1, nullptr,
            "Turn in degrees, clockwise on screen.");
   endGroup("Misc");
}

void GuiRotateBitmapCtrl::onRender(Point2I offset, const RectI&)
{
   // Both rectangles take their size from the texture, so the control's bounds affect only where
   // the corner sits.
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

// Whole numbers kept as floats.
F32 wholeNumber(const char* text)
{
   // Truncates toward zero: "3.7" gives 3 and "-3.7" gives -3.
   return std::trunc(dAtof(text));
}
} // namespace

ConsoleMethod(
    GuiRotateBitmapCtrl, setSpinAngle, void, 3, 3,
    "(float degrees)Sets the turn of the picture in degrees, clockwise on screen (the angle field).")
{
   // The angle is stored as parsed, with no wrapping: 370 stays 370.
   object->mAngle = dAtof(argv[2]);
}

ConsoleMethod(GuiRotateBitmapCtrl, setSpinOffset, void, 4, 4,
              "(int x, int y)Sets the offset field, the pivot's offset in pixels (fractions are dropped).")
{
   object->mOffset.set(wholeNumber(argv[2]), wholeNumber(argv[3]));
}

ConsoleMethod(
    GuiRotateBitmapCtrl, setSpinCenter, void, 4, 4,
    "(int x, int y)Sets the center field, the picture's centre from the pivot in pixels (fractions are "
    "dropped).")
{
   object->mCenter.set(wholeNumber(argv[2]), wholeNumber(argv[3]));
}
