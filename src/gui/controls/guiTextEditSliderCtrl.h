#ifndef GUI_CONTROLS_GUITEXTEDITSLIDERCTRL_H
#define GUI_CONTROLS_GUITEXTEDITSLIDERCTRL_H

// A number field: the value is kept within "range", shown with "format",
// and stepped by "increment" while one of the two arrows at the right edge
// is held or the mouse is dragged above or below the control.

#include "gui/controls/guiTextEditCtrl.h"
#include "math/mPoint.h"

class GuiTextEditSliderCtrl : public GuiTextEditCtrl
{
   typedef GuiTextEditCtrl Parent;

public:
   enum ArrowState
   {
      None = 0,
      Dragging = 1,
      ArrowUp = 2,
      ArrowDown = 3,
   };
   enum
   {
      ArrowBoxWidth = 14,
      // Milliseconds an arrow is held before each further speed step.
      RepeatDelay = 750,
   };

   GuiTextEditSliderCtrl();

   DeclareConsoleClass(GuiTextEditSliderCtrl);
   static void initPersistFields();

   // The text read as a number, limited to the range and shown formatted.
   void setText(const char* text) override;
   void onPreRender() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseUp(const GuiEvent& event) override;

   F32 getValue() const { return mValue; }
   S32 getArrowState() const { return mTextAreaHit; }
   F32 getStepRate() const { return mMulInc; }

   // True for a format with exactly one floating conversion (flags, width
   // and precision of at most two digits each) and otherwise only text and
   // "%%", at most 63 bytes long. Other formats are shown as "%3.2f".
   static bool isValueFormat(const char* format);

   InternedString mFormat; // "format"
   Point2F mRange;         // "range": minimum, maximum
   F32 mIncAmount;         // "increment"

protected:
   void checkRange();
   void showValue();

   F32 mValue;
   F32 mIncCounter;
   F32 mMulInc; // step rate, -1..1 per frame
   U32 mMouseDownTime;
   S32 mTextAreaHit; // ArrowState
};

#endif
