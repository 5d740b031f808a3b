/*
 * Draws the shape viewer's 3D view from the show tool's own camera matrix instead of a game
 * object. Each frame clears to black, then the client scene graph renders with depth testing.
 */
#include "editors/showTSCtrl.h"

#include "dgl/dgl.h"
#include "editors/showTool.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(ShowTSCtrl);
ConsoleClassDoc(
    ShowTSCtrl,
    "The 3D view of the shape viewer: the scene seen from the viewer's own camera on a black background.");

bool ShowTSCtrl::processCameraQuery(CameraQuery* query)
{
   // With no object, the view comes only from the camera matrix.
   query->object = nullptr;
   query->nearPlane = 0.1f;
   query->farPlane = 2100.0f;
   // About pi/2 radians, a field of view near 90 degrees.
   query->fov = 1.57075f;
   query->cameraMatrix = ShowTool::state().camera;
   return true;
}

void ShowTSCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   dglDrawRectFill(updateRect, ColorI(0, 0, 0, 255));
   Parent::onRender(offset, updateRect);
}

void ShowTSCtrl::renderWorld(const RectI& updateRect)
{
   glClear(GL_DEPTH_BUFFER_BIT);
   // Culling is off, so faces of either winding are drawn.
   glDisable(GL_CULL_FACE);
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);
   glMatrixMode(GL_MODELVIEW);
   if (gClientSceneGraph) gClientSceneGraph->renderScene(0xFFFFFFFF);
   glDisable(GL_DEPTH_TEST);
   // Resets clipping to the update area for later 2D drawing.
   dglSetClipRect(updateRect);
}
