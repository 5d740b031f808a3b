#ifndef EDITORS_SHOWTSCTRL_H
#define EDITORS_SHOWTSCTRL_H

// The shape viewer's 3D view: the client scene seen from the viewer's own
// camera, on a black background.

#include "gui/core/guiTSControl.h"

class ShowTSCtrl : public GuiTSCtrl
{
   typedef GuiTSCtrl Parent;

public:
   DeclareConsoleClass(ShowTSCtrl);

   bool processCameraQuery(CameraQuery* query) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void renderWorld(const RectI& updateRect) override;
};

#endif
