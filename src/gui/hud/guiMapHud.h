#ifndef GUI_HUD_GUIMAPHUD_H
#define GUI_HUD_GUIMAPHUD_H

// The mini-map: on wake the mission area is rendered once from straight
// above, section by section through the back buffer, into one square
// texture; each frame a window of it around the player is drawn with the
// mission markers, their links and the players' icons. Clicks become world
// points for script callbacks.

#include "console/simObject.h"
#include "core/color.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "gui/core/guiTSControl.h"
#include "gui/hud/hudIconCache.h"
#include "math/mRect.h"

class GameConnection;
class TerrainBlock;

class GuiMapHud : public GuiTSCtrl
{
   typedef GuiTSCtrl Parent;

public:
   enum
   {
      MinTextureSize = 32,
      MaxTextureSize = 2048,
      NumTeamColors = 5,
   };

   struct Ping
   {
      S32 x, y;
      ColorF color;
   };

   GuiMapHud();
   ~GuiMapHud() override;

   DeclareConsoleClass(GuiMapHud);
   static void initPersistFields();

   bool onWake() override;
   void onSleep() override;
   void inspectPostApply() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   bool processCameraQuery(CameraQuery* query) override;
   void renderWorld(const RectI& updateRect) override;

   // Renders the mission area into the map texture; false (no map) without
   // a connection, a terrain, an area or a window tall enough.
   bool rebuildMap();
   // Puts a ping at the head of the list when the world point is inside the
   // mission area.
   void createPingEvent(const Point2F& world, const ColorF& color);

   // Side of the map that holds the rendered sections (sections x section
   // size); the texture size until a map is made.
   S32 getMapSize() const { return mMapSize; }
   const TextureRef& getMapTexture() const { return mMapTexture; }
   const Vector<Ping>& getPings() const { return mPings; }
   // Top-left map point of the window drawn by the last frame.
   Point2I getWindowCorner() const { return mWindowCorner; }

   // ---- conversions (no GL) ----
   static S32 clampTextureSize(S32 size);
   // Map pixel (x right, y down from the north edge) of a world point, for a
   // square map of side size covering area.
   static Point2I worldToMap(const RectI& area, S32 size, const Point2F& world);
   static bool isInArea(const RectI& area, const Point3F& world);
   // World point of a point of a control of the given extent showing the
   // whole area; false in the margins and for an empty area.
   static bool controlToWorld(const RectI& area, const Point2I& extent, const Point2I& local, Point2F* world);
   // Degrees counter-clockwise from north; +x gives 270, the zero vector 0.
   static F32 mapHeading(F32 x, F32 y);
   // Team colour; white for any team outside 0..4.
   static ColorF teamColor(S32 team);
   // Colour of a link from a marker of team s to an object of team t.
   static ColorF linkColor(S32 s, S32 t);
   // Section size in pixels for a window height (0 when none fits).
   static S32 sectionSize(S32 windowHeight, S32 textureSize);
   // Top-left map point of a window of side display around the map point
   // centre, kept inside a map of side mapSize.
   static Point2I windowCorner(const Point2I& centre, S32 display, S32 mapSize);

   S32 mTextureSize;
   InternedString mPingTextureName;
   S32 mDisplaySize;
   bool mDisplayIcons;

private:
   void worldClick(const GuiEvent& event, const char* callback, bool withHeight);
   void drawIcon(const TextureRef& icon, const Point2I& at, F32 heading, const ColorF& color);

   SimObjectPtr<GameConnection> mConnection;
   SimObjectPtr<TerrainBlock> mTerrain;
   bool mMouseDown;
   Vector<Ping> mPings;
   TextureRef mMapTexture;
   TextureRef mPingTexture;
   HudIconCache mIcons;
   S32 mMapSize;
   F32 mMinHeight;
   F32 mMaxHeight;
   Point2I mWindowCorner;
   F32 mSavedVisibleDistance;
   F32 mSavedFogDistance;
   F32 mSavedDistanceMod;
};

#endif
