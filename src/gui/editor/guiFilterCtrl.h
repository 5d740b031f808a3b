#ifndef GUI_EDITOR_GUIFILTERCTRL_H
#define GUI_EDITOR_GUIFILTERCTRL_H

// A response curve editor: control points evenly spaced from left to right,
// each dragged up and down between 0 and 1, drawn as the smooth curve over
// the identity diagonal.

#include "core/tVector.h"
#include "gui/core/guiControl.h"

class GuiFilterCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiFilterCtrl();
   DeclareConsoleClass(GuiFilterCtrl);
   static void initPersistFields();

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onPreRender() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;

   // The curve at t; 0 with fewer than two points.
   F32 filterValue(F32 t) const;
   // The values become exactly these and "controlPoints" their count.
   void set(const F32* values, U32 count);
   void identity();
   const Vector<F32>& get() const { return mFilter; }
   S32 getControlPoints() const { return mControlPoints; }

private:
   // Resets to the identity when the wanted count changed; true if it did.
   bool matchCount();
   void setPointFromMouse(const GuiEvent& event);

   S32 mControlPoints;
   Vector<F32> mFilter;
   S32 mCurKnot;
};

#endif
