#ifndef GAME_VIEWS_GAMETSCTRL_H
#define GAME_VIEWS_GAMETSCTRL_H

// The main 3D game view: the camera of the server connection's control
// object at the zoomed field of view, the world, the full-screen colour
// filters (damage flash, white-out, black-out, invincibility, liquids) and,
// on request, a grid of markers dropped onto the terrain around the player.

#include "core/tVector.h"
#include "gui/core/guiTSControl.h"

class GameTSCtrl : public GuiTSCtrl
{
   typedef GuiTSCtrl Parent;

public:
   GameTSCtrl();
   DeclareConsoleClass(GameTSCtrl);

   bool processCameraQuery(CameraQuery* query) override;
   void renderWorld(const RectI& updateRect) override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   // One grid marker: a small square in the ground's tangent plane.
   struct GridMarker
   {
      Point3F point;
      Point3F normal;
      F32 halfSize;
   };
   // Drops a point onto the ground: false when nothing is there.
   typedef bool (*GroundSampler)(F32 x, F32 y, Point3F* point, Point3F* normal);
   // The markers around position: the (size + 1)^2 corners 10 units apart
   // and the inner points of every cell edge (subdivisions parts each).
   static void collectGridMarkers(const Point3F& position, S32 size, S32 subdivisions, GroundSampler sample,
                                  Vector<GridMarker>* markers);

   static bool isGridShown();
   static void setGridShown(bool shown);
   static bool isSnapOn();
   static void toggleSnap();

private:
   void renderGrid();
   void renderFilters(const CameraQuery& query);

   S32 mGridSubdivisions;
};

#endif
