#ifndef GUI_CONTROLS_GUICOLORPICKERCTRL_H
#define GUI_CONTROLS_GUICOLORPICKERCTRL_H

// Draws a colour field (swatch, hue bands, blend box, alpha ramps, or
// nothing for an eye-dropper) with a selector the user places in it. The
// picked colour is read back from the frame buffer under the selector on
// the frame after it moves.

#include "core/color.h"
#include "gui/core/guiControl.h"

class GuiColorPickerCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum PickMode
   {
      Pallet = 0,
      HorizColor = 1,
      VertColor = 2,
      BlendColor = 3,
      HorizAlpha = 4,
      VertAlpha = 5,
      Dropper = 6,
   };

   GuiColorPickerCtrl();

   DeclareConsoleClass(GuiColorPickerCtrl);
   static void initPersistFields();

   const char* getScriptValue() override;
   void setScriptValue(const char* value) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;

   // Ignored outside the box (the whole control in dropper mode).
   void setSelectorPos(const Point2I& point);
   Point2I getSelectorPos() const { return mSelectorPos; }
   void updateColor() { mSelectorMoved = true; }

   ColorF mPickColor;
   ColorF mBaseColor;
   S32 mDisplayMode;
   bool mActionOnMove;
   S32 mSelectorGap;

private:
   void drawSelector(const RectI& box, const Point2I& sel, bool horizontal);
   void drawBlendBox(const RectI& box, const ColorF& topLeft, const ColorF& topRight,
                     const ColorF& bottomRight, const ColorF& bottomLeft);
   void drawHueBands(const RectI& box, bool horizontal);

   Point2I mSelectorPos;
   bool mSelectorMoved;
   bool mMouseOver;
   bool mMouseDown;
};

#endif
