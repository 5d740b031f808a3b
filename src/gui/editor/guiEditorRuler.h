#ifndef GUI_EDITOR_GUIEDITORRULER_H
#define GUI_EDITOR_GUIEDITORRULER_H

// A ruler strip for the GUI editor: tick marks every 10 pixels (longer
// every 20 and 100) that follow the scrolling of the scroll control named
// by "refCtrl". Wider than tall it runs horizontally, else vertically.

#include "gui/core/guiControl.h"

class GuiEditorRuler : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiEditorRuler();

   DeclareConsoleClass(GuiEditorRuler);
   static void initPersistFields();

   void onRender(Point2I offset, const RectI& updateRect) override;
   void onPreRender() override;

   InternedString mRefCtrl; // "refCtrl"
};

#endif
