#ifndef GUI_SHINY_GUITICKCTRL_H
#define GUI_SHINY_GUITICKCTRL_H

// A control that also receives the 32 ms ticks of the tickable list, for
// controls that animate on a fixed clock. Ticks are on from construction;
// "setProcessTicks" switches them.

#include "core/iTickable.h"
#include "gui/core/guiControl.h"

class GuiTickCtrl : public GuiControl, public virtual ITickable
{
   typedef GuiControl Parent;

public:
   GuiTickCtrl();

   DeclareConsoleClass(GuiTickCtrl);

   // Subclasses animate here.
   void interpolateTick(F32 delta) override;
   void processTick() override;
   void advanceTime(F32 timeDelta) override;
};

#endif
