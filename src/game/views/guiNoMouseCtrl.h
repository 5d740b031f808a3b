#ifndef GAME_VIEWS_GUINOMOUSECTRL_H
#define GAME_VIEWS_GUINOMOUSECTRL_H

// A plain container that every mouse event passes through, to the controls
// behind it.

#include "gui/core/guiControl.h"

class GuiNoMouseCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   DeclareConsoleClass(GuiNoMouseCtrl);
   bool pointInControl(const Point2I&) override { return false; }
};

#endif
