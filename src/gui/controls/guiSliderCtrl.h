#ifndef GUI_CONTROLS_GUISLIDERCTRL_H
#define GUI_CONTROLS_GUISLIDERCTRL_H

// Picks a value in a range by dragging a knob along a bar drawn from the
// profile's bitmap array (0 left end, 1 middle, 2 right end, 3 knob, 4 knob
// under the mouse). Horizontal unless taller than wide; Shift snaps to
// ticks; AltCommand runs on every change, Command on release.

#include "gui/core/guiControl.h"

class GuiSliderCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum
   {
      PieceCount = 5,
   };

   GuiSliderCtrl();

   DeclareConsoleClass(GuiSliderCtrl);
   static void initPersistFields();

   void setScriptValue(const char* value) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;

   F32 getValue() const { return mValue; }
   // Clamps the value, places the knob, stores the value in "$value" and,
   // unless quiet, runs AltCommand.
   void placeKnob(F32 value, bool quiet);
   void setSliderProfile(GuiControlProfile* profile);
   const RectI& getKnob() const { return mKnobRect; }
   bool isVertical() const { return mBounds.extent.x < mBounds.extent.y; }

   Point2F mRange;
   S32 mTicks;
   F32 mValue;
   Point2I mKnobSize; // horizontal orientation
   S32 mBarStart;     // bar origin from the left edge
   S32 mBarTrim;      // taken from the bar length
   bool mShowValue;

private:
   // Fraction of the bar at a local point; 0 where the bar has no length.
   F32 barFraction(const Point2I& localPoint) const;
   bool takesMouse() const { return mActive && mAwake && mVisible; }
   // The profile's bar and knob pieces, or null with fewer than five.
   const RectI* pieces() const;
   void updateShowValue();

   RectI mKnobRect; // relative to the bar origin
   bool mDepressed;
   bool mMouseOver;
};

#endif
