/*
 * Implements a colour picker: the display mode chooses the colour field drawn in the control, and
 * a selector position moved by mouse or script marks the point to pick. setSelectorPos only stores
 * the point and sets mSelectorMoved; the next onRender draws the field, reads the pixel under the
 * selector from the back buffer into mPickColor, and can run the command straight away when
 * ActionOnMove is set. Releasing the mouse runs the command in the field modes, while the dropper
 * mode follows the mouse without a press and runs the alt command on release. The script value is
 * the base colour in Pallet mode and the picked colour otherwise.
 */
#include "gui/controls/guiColorPickerCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "console/consoleDoc.h"

#include <cstdio>

ImplementConsoleClass(GuiColorPickerCtrl);
ConsoleClassDoc(
    GuiColorPickerCtrl,
    "Lets the player pick a colour by placing a selector in a colour field: a swatch, hue bands, a blend box "
    "or alpha ramps. Its value is the picked colour (the base colour in Pallet mode).");

namespace
{
const EnumValueTable::Value gPickModeValues[] = {
    {GuiColorPickerCtrl::Pallet, "Pallet"},         {GuiColorPickerCtrl::HorizColor, "HorizColor"},
    {GuiColorPickerCtrl::VertColor, "VertColor"},   {GuiColorPickerCtrl::BlendColor, "BlendColor"},
    {GuiColorPickerCtrl::HorizAlpha, "HorizAlpha"}, {GuiColorPickerCtrl::VertAlpha, "VertAlpha"},
    {GuiColorPickerCtrl::Dropper, "Dropper"},
};
// The count must match the number of entries in gPickModeValues.
const EnumValueTable gPickModeTable = {7, gPickModeValues};

const ColorF White(1.0f, 1.0f, 1.0f, 1.0f);
const ColorF Black(0.0f, 0.0f, 0.0f, 1.0f);
const ColorI SelectorColor(255, 255, 255, 191);
// Seven stops bound six hue bands; the first and last are both red, so the bands wrap around the
// hue circle.
const ColorI Hues[7] = {{255, 0, 0}, {255, 0, 255}, {0, 0, 255}, {0, 255, 255},
                        {0, 255, 0}, {255, 255, 0}, {255, 0, 0}};

bool isEmpty(const char* text)
{
   return !text || !text[0];
}
} // namespace

GuiColorPickerCtrl::GuiColorPickerCtrl()
    : mPickColor(0.0f, 0.0f, 0.0f, 1.0f), mBaseColor(1.0f, 0.0f, 1.0f, 1.0f), mDisplayMode(Pallet),
      mActionOnMove(false), mSelectorGap(1), mSelectorPos(0, 0), mSelectorMoved(false), mMouseOver(false),
      mMouseDown(false)
{
   mBounds.extent.set(140, 30);
   mActive = true;
}

void GuiColorPickerCtrl::initPersistFields()
{
   addGroup("ColorPicker", "The colours and how they are shown.");
   addField("BaseColor", TypeColorF, Offset(mBaseColor, GuiColorPickerCtrl), 1, nullptr,
            "Colour (red green blue alpha, 0 to 1) of the swatch in Pallet mode and of the blend box's "
            "full-colour corner.");
   addField("PickColor", TypeColorF, Offset(mPickColor, GuiColorPickerCtrl), 1, nullptr,
            "Colour under the selector, read from the screen on the frame after the selector moves.");
   addField("SelectorGap", TypeS32, Offset(mSelectorGap, GuiColorPickerCtrl), 1, nullptr,
            "Half the gap in pixels left open around the selector point in its cross lines.");
   addField("DisplayMode", TypeEnum, Offset(mDisplayMode, GuiColorPickerCtrl), 1, &gPickModeTable,
            "What the field shows: Pallet a swatch of BaseColor, HorizColor or VertColor hue bands, "
            "BlendColor a box from white and BaseColor to black, HorizAlpha or VertAlpha alpha ramps, "
            "Dropper nothing (it picks from whatever is on screen).");
   addField(
       "ActionOnMove", TypeBool, Offset(mActionOnMove, GuiColorPickerCtrl), 1, nullptr,
       "Run Command each time the picked colour changes while dragging, not only when the mouse is let go.");
   endGroup("ColorPicker");
}

const char* GuiColorPickerCtrl::getScriptValue()
{
   // Pallet mode has nothing to pick, so its value is the swatch colour.
   const ColorF& color = mDisplayMode == Pallet ? mBaseColor : mPickColor;
   char* buffer = Con::getReturnBuffer(96);
   dSprintf(buffer, 96, "%f %f %f %f", color.red, color.green, color.blue, color.alpha);
   return buffer;
}

void GuiColorPickerCtrl::setScriptValue(const char* value)
{
   // Components the text does not give keep their values.
   F32 parts[4] = {mBaseColor.red, mBaseColor.green, mBaseColor.blue, mBaseColor.alpha};
   // Example: "0.5 0.2" sets red and green and keeps blue and alpha; an empty or null value
   // changes nothing. Only the base colour is set, never the pick colour.
   sscanf(value ? value : "", "%f %f %f %f", &parts[0], &parts[1], &parts[2], &parts[3]);
   mBaseColor.set(parts[0], parts[1], parts[2], parts[3]);
}

void GuiColorPickerCtrl::setSelectorPos(const Point2I& point)
{
   const Point2I& extent = mBounds.extent;
   // Example for a 140 x 30 control: the dropper accepts x 0 to 139 and y 0 to 29, the other modes
   // x 1 to 137 and y 1 to 28, keeping the selector off the border.
   const bool valid = mDisplayMode == Dropper
                          ? point.x >= 0 && point.x < extent.x && point.y >= 0 && point.y < extent.y
                          : point.x >= 1 && point.x < extent.x - 2 && point.y >= 1 && point.y < extent.y - 1;
   // A point outside the range is ignored, so no pick happens.
   if (!valid) return;
   mSelectorPos = point;
   // The colour is not read here; the flag makes the next render read it.
   mSelectorMoved = true;
   requestRedraw();
}

// ---------------------------------------------------------------------------
// Drawing

void GuiColorPickerCtrl::drawBlendBox(const RectI& box, const ColorF& topLeft, const ColorF& topRight,
                                      const ColorF& bottomRight, const ColorF& bottomLeft)
{
   const S32 left = box.point.x, top = box.point.y;
   const S32 right = box.point.x + box.extent.x - 1, bottom = box.point.y + box.extent.y - 1;
   // Blending lets the alpha of the corner colours show, and texturing is turned off so the quad
   // takes only the vertex colours, which GL blends across it.
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glDisable(GL_TEXTURE_2D);
   glBegin(GL_QUADS);
   glColor4f(topLeft.red, topLeft.green, topLeft.blue, topLeft.alpha);
   glVertex2i(left, top);
   glColor4f(topRight.red, topRight.green, topRight.blue, topRight.alpha);
   glVertex2i(right, top);
   glColor4f(bottomRight.red, bottomRight.green, bottomRight.blue, bottomRight.alpha);
   glVertex2i(right, bottom);
   glColor4f(bottomLeft.red, bottomLeft.green, bottomLeft.blue, bottomLeft.alpha);
   glVertex2i(left, bottom);
   glEnd();
   glDisable(GL_BLEND);
}

void GuiColorPickerCtrl::drawHueBands(const RectI& box, bool horizontal)
{
   const S32 length = horizontal ? box.extent.x : box.extent.y;
   // Example: a 139-pixel field gives bands of 138 / 6 = 23 pixels starting at 0, 23, 46, 69, 92
   // and 115, and the last takes the remaining 24.
   const S32 band = (length - 1) / 6;
   for (S32 i = 0; i < 6; i++)
   {
      const ColorF from = Hues[i].toColorF();
      const ColorF to = Hues[i + 1].toColorF();
      const S32 start = i * band;
      // The last band reaches the far edge.
      const S32 size = i < 5 ? band : length - start;
      if (horizontal)
         drawBlendBox(RectI(box.point.x + start, box.point.y, size + 1, box.extent.y), from, to, to, from);
      else
         drawBlendBox(RectI(box.point.x, box.point.y + start, box.extent.x, size + 1), from, from, to, to);
   }
}

void GuiColorPickerCtrl::drawSelector(const RectI& box, const Point2I& sel, bool horizontal)
{
   // The cross line leaves gap pixels open on each side of the selector point.
   const S32 gap = 2 * mSelectorGap;
   if (horizontal)
   {
      const S32 y = sel.y - 1;
      // No horizontal line is drawn while the selector sits on the field's left edge.
      if (sel.x != box.point.x)
      {
         dglDrawLineXY(box.point.x, y, sel.x - gap, y, SelectorColor);
         dglDrawLineXY(sel.x + gap, y, box.point.x + box.extent.x, y, SelectorColor);
      }
      return;
   }
   const S32 x = sel.x;
   // The vertical line is split into a part above and a part below the selector, each skipped when
   // the selector sits at that end.
   if (sel.y != box.point.y + 1) dglDrawLineXY(x, box.point.y, x, sel.y - gap - 1, SelectorColor);
   if (sel.y != box.point.y + box.extent.y)
      dglDrawLineXY(x, sel.y + gap, x, box.point.y + box.extent.y, SelectorColor);
}

void GuiColorPickerCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const RectI rect(offset, mBounds.extent);
   // The field is inset by one pixel at the top and left, inside the border.
   const RectI box(rect.point.x + 1, rect.point.y + 1, rect.extent.x - 1, rect.extent.y - 1);
   if (mProfile && mProfile->mBorder) dglDrawRect(rect, mProfile->mBorderColor);

   // The selector is kept in local coordinates and moved here into the field's screen space.
   const Point2I sel(rect.point.x + 1 + mSelectorPos.x, rect.point.y + 1 + mSelectorPos.y);
   switch (mDisplayMode)
   {
   case Pallet:
      dglDrawRectFill(box, mBaseColor.toColorI());
      break;
   case HorizColor:
      drawHueBands(box, true);
      drawSelector(box, sel, false);
      break;
   case VertColor:
      drawHueBands(box, false);
      drawSelector(box, sel, true);
      break;
   case BlendColor:
      // White at top left, BaseColor at top right, black along the bottom.
      drawBlendBox(box, White, mBaseColor, Black, Black);
      drawSelector(box, sel, true);
      drawSelector(box, sel, false);
      break;
   case HorizAlpha:
      drawBlendBox(box, Black, White, White, Black);
      drawSelector(box, sel, false);
      break;
   case VertAlpha:
      drawBlendBox(box, Black, Black, White, White);
      drawSelector(box, sel, true);
      break;
   default:
      break;
   }

   if (mSelectorMoved)
   {
      // Cleared first so each move is read once, even if onAction sets a new position.
      mSelectorMoved = false;
      if (mDisplayMode != Pallet)
      {
         S32 width = 0, height = 0;
         // The window height is needed to flip the row, since glReadPixels counts rows from the
         // bottom of the window.
         Platform::getWindowSize(width, height);
         F32 rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
         glReadBuffer(GL_BACK);
         // The field has just been drawn into the back buffer this frame, so the read sees it; the
         // dropper reads whatever else is there.
         glReadPixels(offset.x + 1 + mSelectorPos.x, height - offset.y - mSelectorPos.y - 1, 1, 1, GL_RGBA,
                      GL_FLOAT, rgba);
         mPickColor.set(rgba[0], rgba[1], rgba[2], rgba[3]);
         if (mActionOnMove)
         {
            // The command may delete the picker or its dialog.
            GuiChainHold hold(this);
            onAction();
            // If the command deleted the picker, stop before rendering its children.
            if (hold.isGone()) return;
         }
      }
   }
   renderChildren(offset, updateRect);
}

// ---------------------------------------------------------------------------
// Mouse

void GuiColorPickerCtrl::onMouseDown(const GuiEvent& event)
{
   // The dropper never uses presses; it follows plain mouse moves instead.
   if (!mActive || mDisplayMode == Dropper) return;
   if (mProfile && mProfile->mCanKeyFocus) setFirstResponder();
   // Pallet mode only records the press; the other field modes move the selector to it.
   if (mDisplayMode != Pallet) setSelectorPos(toLocalPoint(event.mousePoint));
   mMouseDown = true;
}

void GuiColorPickerCtrl::onMouseDragged(const GuiEvent& event)
{
   if (!mActive) return;
   // Holds for the field modes with the button down and for the dropper in every case.
   if ((mDisplayMode != Pallet && mDisplayMode != Dropper && mMouseDown) || mDisplayMode == Dropper)
      setSelectorPos(toLocalPoint(event.mousePoint));
}

void GuiColorPickerCtrl::onMouseMove(const GuiEvent& event)
{
   if (!mActive) return;
   if (mDisplayMode == Dropper) setSelectorPos(toLocalPoint(event.mousePoint));
}

void GuiColorPickerCtrl::onMouseUp(const GuiEvent&)
{
   if (!mActive) return;
   if (mMouseDown && mDisplayMode != Dropper)
   {
      onAction();
      // If the command deleted the picker, return before touching mMouseDown.
      if (isRemoved()) return;
      mMouseDown = false;
   }
   else if (mDisplayMode == Dropper && !isEmpty(mAltConsoleCommand))
      Con::evaluate(mAltConsoleCommand);
}

void GuiColorPickerCtrl::onMouseEnter(const GuiEvent&)
{
   mMouseOver = true;
}

void GuiColorPickerCtrl::onMouseLeave(const GuiEvent&)
{
   mMouseOver = false;
   // Leaving cancels the press, so a release outside runs no command.
   mMouseDown = false;
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(GuiColorPickerCtrl, getSelectorPos, const char*, 2, 2,
              "Gets the current position of the selector")
{
   char* buffer = Con::getReturnBuffer(32);
   const Point2I pos = object->getSelectorPos();
   // The position is in the control's local coordinates, as stored by setSelectorPos.
   dSprintf(buffer, 32, "%d %d", pos.x, pos.y);
   return buffer;
}

ConsoleMethod(GuiColorPickerCtrl, setSelectorPos, void, 3, 3,
              "(Point2I pos)Moves the selector to \"x y\" in the "
              "control; a point outside it (or on its border, except in the dropper mode) is ignored.")
{
   Point2I pos(0, 0);
   // Components the text does not give stay 0.
   sscanf(argv[2], "%d %d", &pos.x, &pos.y);
   object->setSelectorPos(pos);
}

ConsoleMethod(GuiColorPickerCtrl, updateColor, void, 2, 2, "Forces update of pick color")
{
   object->updateColor();
}
