#ifndef GUI_CONTAINERS_GUISTACKCTRL_H
#define GUI_CONTAINERS_GUISTACKCTRL_H

// Lays its children out in one column: each child keeps its height, takes
// the stack's width and sits below the previous one, "padding" pixels
// apart; the stack takes the total height. With "stackFromBottom" the same
// column is packed against the stack's bottom edge instead.

#include "gui/core/guiControl.h"

class GuiStackControl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiStackControl();

   DeclareConsoleClass(GuiStackControl);
   static void initPersistFields();

   void addObject(SimObject* object) override;
   // Children are not sized by their sizing modes; the re-stack sizes them.
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void childResized(GuiControl* child) override;
   bool onWake() override;
   void onSleep() override;

   // Lays the children out again; a request made while one runs is dropped.
   void restack();

   bool mStackFromBottom;
   F32 mPadding; // gap after each child; fractions accumulate, truncated

private:
   bool mRestacking;
};

#endif
