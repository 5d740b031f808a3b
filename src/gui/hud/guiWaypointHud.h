#ifndef GUI_HUD_GUIWAYPOINTHUD_H
#define GUI_HUD_GUIWAYPOINTHUD_H

// Waypoint icons over chosen objects in the enclosing 3D view: scripts name
// an object by its global id and an icon, and the icon stands on the point
// above the object wherever it is on the screen.

#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "gui/core/guiControl.h"
#include "math/mPoint.h"

class GameBase;
class GuiTSCtrl;

class GuiWaypointHud : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum
   {
      MaxWaypoints = 100,
   };

   struct Waypoint
   {
      S32 id;
      InternedString iconName;
      TextureRef icon;
   };

   DeclareConsoleClass(GuiWaypointHud);

   void onSleep() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   // Replaces the icon of the waypoint with this id, or appends one while
   // there are fewer than MaxWaypoints (later ones are ignored).
   void setPoint(S32 globalId, const char* iconName);
   void clearPoints();
   const Vector<Waypoint>& getWaypoints() const { return mWaypoints; }

   // The world point an object's icon stands on: the centre of its world box
   // raised by the height of its object box.
   static Point3F iconAnchor(GameBase* object);
   // The nearest enclosing 3D view, or null.
   GuiTSCtrl* findView();

private:
   Vector<Waypoint> mWaypoints;
};

#endif
