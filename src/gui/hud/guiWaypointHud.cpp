/*
 * Draws a script-chosen icon above chosen objects in the nearest enclosing 3D view. setPoint keeps
 * one entry per global id, with its texture loaded once. onRender matches each GameBase of the
 * server connection against the entries, projects iconAnchor into the view and draws the icon
 * standing on the projected point. The list is emptied when the control sleeps, so scripts must
 * set points again after a wake.
 */
#include "gui/hud/guiWaypointHud.h"

#include "console/simSet.h"
#include "dgl/dgl.h"
#include "game/gameBase.h"
#include "game/gameConnection.h"
#include "gui/core/guiTSControl.h"
#include "gui/hud/hudCommon.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiWaypointHud);
ConsoleClassDoc(GuiWaypointHud,
                "Waypoint icons over chosen objects in the 3D view it sits in: scripts name an object and an "
                "icon, and the icon stays over the object wherever it is on the screen.");

void GuiWaypointHud::onSleep()
{
   clearPoints();
   Parent::onSleep();
}

void GuiWaypointHud::setPoint(S32 globalId, const char* iconName)
{
   Waypoint* point = nullptr;
   // The scan does not stop at a match; ids stay unique because only unmatched ids are appended.
   for (Waypoint& existing : mWaypoints)
      if (existing.id == globalId) point = &existing;
   if (!point)
   {
      // New ids past the cap are dropped silently, but an existing id can still change its icon.
      if (mWaypoints.size() >= MaxWaypoints) return;
      mWaypoints.push_back(Waypoint());
      point = &mWaypoints.last();
      point->id = globalId;
   }
   // A null name is stored as empty. An empty name leaves no texture, so the entry is skipped at
   // render time yet still counts toward the cap.
   point->iconName = gStringTable->insert(iconName ? iconName : "");
   point->icon = point->iconName[0] ? TextureRef(point->iconName) : TextureRef();
}

void GuiWaypointHud::clearPoints()
{
   mWaypoints.clear();
}

Point3F GuiWaypointHud::iconAnchor(GameBase* object)
{
   Point3F anchor;
   object->getWorldBox().getCenter(&anchor);
   // For an upright object whose two boxes match, this point is half its height above its top.
   anchor.z += object->getObjBox().len_z();
   return anchor;
}

GuiTSCtrl* GuiWaypointHud::findView()
{
   // The search climbs through every ancestor, not just the direct parent.
   for (GuiControl* parent = getParent(); parent; parent = parent->getParent())
      if (GuiTSCtrl* view = dynamic_cast<GuiTSCtrl*>(parent)) return view;
   return nullptr;
}

void GuiWaypointHud::onRender(Point2I offset, const RectI& updateRect)
{
   GuiTSCtrl* view = findView();
   GameConnection* connection = Hud::getServerConnection();
   // Without a view, a controlled object or any waypoint no icons are drawn, but children still
   // render below.
   if (view && connection && connection->getControlObject() && !mWaypoints.empty())
   {
      // Icons are drawn unmodulated, in their own colours.
      dglClearBitmapModulation();
      for (SimSetIterator it(connection); *it; ++it)
      {
         GameBase* object = dynamic_cast<GameBase*>(*it);
         if (!object) continue;
         for (const Waypoint& point : mWaypoints)
         {
            if (point.id != object->getGlobalId() || !point.icon) continue;
            Point3F screen;
            if (!view->worldToScreen(iconAnchor(object), &screen)) continue;
            const S32 w = S32(point.icon.getWidth()), h = S32(point.icon.getHeight());
            // toS32 keeps the huge coordinates of a far off-screen projection from overflowing the
            // cast.
            dglDrawBitmap(point.icon, Point2I(Hud::toS32(screen.x) - w / 2, Hud::toS32(screen.y) - h));
         }
      }
   }
   renderChildren(offset, updateRect);
}

ConsoleMethod(GuiWaypointHud, setPoint, void, 4, 4, "(globalId, iconName)Adds a waypoint.")
{
   object->setPoint(dAtoi(argv[2]), argv[3]);
}

ConsoleMethod(GuiWaypointHud, clearPoints, void, 2, 2, "()Clear waypoints.")
{
   object->clearPoints();
}
