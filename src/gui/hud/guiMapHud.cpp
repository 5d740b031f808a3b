/*
 * Builds and draws a mini-map. rebuildMap renders the mission area from above, one square section
 * at a time, into the window's back buffer and copies each section into one map texture. For each
 * section it sets gSectionCentre and gSectionHalf, and processCameraQuery and renderWorld use them
 * to give the parent view an orthographic camera and the map's object types. onRender then takes a
 * window of that texture around the control object, found with worldToMap and windowCorner. Over
 * it go the marker links, the markers, the other players and the control object. Clicks are turned
 * into world points by controlToWorld and passed to script callbacks.
 */
#include "gui/hud/guiMapHud.h"

#include <cmath>

#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "core/numericUtils.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "game/gameConnection.h"
#include "game/world/missionArea.h"
#include "game/world/missionMarker.h"
#include "game/shapeBase/shapeBase.h"
#include "gui/hud/hudCommon.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/terrData.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiMapHud);
ConsoleClassDoc(GuiMapHud,
                "A mini-map: when it wakes, the mission area is drawn once from straight above into a "
                "texture; each frame the part around the player is shown with the mission markers, their "
                "links and the players' icons. Clicks on it are passed to scripts as world points.");

namespace
{
// Mission markers carry this type bit; it has no script name.
const U32 MissionMarkerTypeBit = 0x200000;
// What the map shows: terrain, interiors, water, static shapes and static
// TS objects.
const U32 MapObjectTypes = 0x100201C;

// The section being rendered, for the camera query.
Point2F gSectionCentre(0, 0);
// Half the world width of one section. It is set once per rebuild and read by every camera query.
F32 gSectionHalf = 0;

Point2I toPoint(const Point2F& p)
{
   // Each coordinate goes through Hud::toS32 separately.
   return Point2I(Hud::toS32(p.x), Hud::toS32(p.y));
}
} // namespace

// mMapSize starts at the texture size and stays there until a rebuild sets it to the sections'
// total side.
GuiMapHud::GuiMapHud()
    : mTextureSize(1048), mPingTextureName(gStringTable->insert("")), mDisplaySize(200), mDisplayIcons(true),
      mMouseDown(false), mMapSize(1048), mMinHeight(0), mMaxHeight(0), mWindowCorner(0, 0),
      mSavedVisibleDistance(0), mSavedFogDistance(0), mSavedDistanceMod(1)
{
}

GuiMapHud::~GuiMapHud() = default;

void GuiMapHud::initPersistFields()
{
   Parent::initPersistFields();
   addField("textureSize", TypeS32, Offset(mTextureSize, GuiMapHud), 1, nullptr,
            "Size in pixels of the square map picture made from the mission area, 32 to 2048.");
   addField("pingTexture", TypeFilename, Offset(mPingTextureName, GuiMapHud), 1, nullptr,
            "Image file for map pings; loaded but not drawn by the current map.");
   addField("DisplaySize", TypeS32, Offset(mDisplaySize, GuiMapHud), 1, nullptr,
            "Width and height in pixels of the window onto the map. The control is resized to it only when the "
            "inspector applies a change, so give Extent the same size.");
   addField("mDisplayIcons", TypeBool, Offset(mDisplayIcons, GuiMapHud), 1, nullptr,
            "Draw the mission markers, their links and the players over the map.");
}

// ---- conversions ----

S32 GuiMapHud::clampTextureSize(S32 size)
{
   // Values below 32 become 32 and values above 2048 become 2048.
   return size < MinTextureSize ? MinTextureSize : (size > MaxTextureSize ? MaxTextureSize : size);
}

Point2I GuiMapHud::worldToMap(const RectI& area, S32 size, const Point2F& world)
{
   // An empty area maps every point to the top-left pixel.
   if (area.extent.x <= 0 || area.extent.y <= 0) return Point2I(0, 0);
   const F32 w = F32(area.extent.x), h = F32(area.extent.y);
   const F32 u = (world.x - F32(area.point.x)) / w;
   // v runs from 0 at the area's north edge to 1 at its south edge, so map y grows downward.
   const F32 v = (F32(area.point.y) + h - world.y) / h;
   F32 mx = 0, my = 0;
   // The shorter side is centred in the square map with equal margins. For area extent (200,100)
   // and size 100, my = 25. World (100,50) gives u = v = 0.5 and map pixel (50,50); world (0,100)
   // gives (0,25), the top of the band.
   if (w < h) mx = (1.0f - w / h) * F32(size) * 0.5f;
   if (h < w) my = (1.0f - h / w) * F32(size) * 0.5f;
   return toPoint(Point2F(u * (F32(size) - 2 * mx) + mx, v * (F32(size) - 2 * my) + my));
}

bool GuiMapHud::isInArea(const RectI& area, const Point3F& world)
{
   // Flooring makes the test half-open. For an area at (0,0) with extent 100, x 99.9 is inside,
   // while 100 and -0.1 are outside.
   const F64 x = std::floor(F64(world.x)), y = std::floor(F64(world.y));
   return x >= area.point.x && x < F64(area.point.x) + area.extent.x && y >= area.point.y &&
          y < F64(area.point.y) + area.extent.y;
}

bool GuiMapHud::controlToWorld(const RectI& area, const Point2I& extent, const Point2I& local, Point2F* world)
{
   if (area.extent.x <= 0 || area.extent.y <= 0) return false;
   const F32 w = F32(area.extent.x), h = F32(area.extent.y);
   F32 cx = 0, cy = 0;
   // This inverts worldToMap's margins over the control's extent. For area (0,0,200,100) and
   // extent (100,100), cy = 25, so local y below 25 or at 75 and above falls in a margin and
   // returns false.
   if (w < h)
   {
      cx = (1.0f - w / h) * F32(extent.x) * 0.5f;
      if (F32(local.x) < cx || F32(local.x) >= F32(extent.x) - cx) return false;
   }
   if (h < w)
   {
      cy = (1.0f - h / w) * F32(extent.y) * 0.5f;
      if (F32(local.y) < cy || F32(local.y) >= F32(extent.y) - cy) return false;
   }
   const F32 spanX = F32(extent.x) - 2 * cx, spanY = F32(extent.y) - 2 * cy;
   // A control too small to leave any span after the margins gives false instead of dividing by
   // zero.
   if (spanX <= 0 || spanY <= 0) return false;
   world->x = F32(area.point.x) + (F32(local.x) - cx) / spanX * w;
   // Local (50,50) in the example above gives world (100,50), the same point worldToMap sends to
   // (50,50).
   world->y = F32(area.point.y) + (1.0f - (F32(local.y) - cy) / spanY) * h;
   return true;
}

F32 GuiMapHud::mapHeading(F32 x, F32 y)
{
   const F32 length = std::sqrt(x * x + y * y);
   // A zero vector cannot be normalised, so it returns 0 at once.
   if (length == 0.0f) return 0.0f;
   x /= length;
   y /= length;
   // When y is zero, atan would divide by zero. +x gives 270 and -x gives 90.
   if (y == 0.0f) return x > 0 ? 270.0f : 90.0f;
   // The result can be negative: (0,1) gives 0, (0,-1) gives 180, and (1,1) gives -45.
   F32 heading = F32(std::atan(F64(x) / -F64(y)) * 180.0 / M_PI);
   if (y < 0) heading += 180.0f;
   return heading;
}

ColorF GuiMapHud::teamColor(S32 team)
{
   // The teams in order are white, blue, red, yellow and green.
   static const ColorF colors[NumTeamColors] = {ColorF(1, 1, 1, 1), ColorF(0, 0, 1, 1), ColorF(1, 0, 0, 1),
                                                ColorF(1, 1, 0, 1), ColorF(0, 1, 0, 1)};
   // The team number comes from the server.
   return team >= 0 && team < NumTeamColors ? colors[team] : colors[0];
}

ColorF GuiMapHud::linkColor(S32 s, S32 t)
{
   // A link between markers of the same team takes that team's colour at half opacity.
   if (s == t)
   {
      ColorF c = teamColor(s);
      c.alpha = 0.5f;
      return c;
   }
   // Two different non-zero teams give half-transparent magenta.
   if (s != 0 && t != 0) return ColorF(1, 0, 1, 0.5f);
   const ColorF c = teamColor(s != 0 ? s : t);
   // With one team 0, the other team's colour is softened and made opaque. A red team (s 0, t 2)
   // gives (1,0.5,0.5,1), and a blue team gives (0.5,0.5,1,1).
   return ColorF(c.red == 1.0f ? 1.0f : 0.5f, 0.5f, c.blue == 1.0f ? 1.0f : 0.5f, 1.0f);
}

S32 GuiMapHud::sectionSize(S32 windowHeight, S32 textureSize)
{
   if (windowHeight <= 0) return 0;
   // The section starts at the power of two 1 << floorLog2(height). The window must hold a whole
   // section, because sections are drawn in the back buffer.
   S32 size = S32(1u << floorLog2(U32(windowHeight)));
   const S32 half = clampTextureSize(textureSize) / 2;
   // The section is halved until at least two fit across the clamped texture. With a 1048 texture,
   // half is 524, so a 1024 start becomes 512.
   while (size > half)
      size >>= 1;
   return size;
}

Point2I GuiMapHud::windowCorner(const Point2I& centre, S32 display, S32 mapSize)
{
   Point2I corner(centre.x - display / 2, centre.y - display / 2);
   // The window is pushed back inside the map. With centre (1000,50), display 200 and mapSize
   // 1024, the corner goes from (900,-50) to (824,0). A window larger than the map ends at 0.
   if (corner.x + display > mapSize) corner.x = mapSize - display;
   if (corner.x < 0) corner.x = 0;
   if (corner.y + display > mapSize) corner.y = mapSize - display;
   if (corner.y < 0) corner.y = 0;
   return corner;
}

// ---- life cycle ----

bool GuiMapHud::onWake()
{
   if (!Parent::onWake()) return false;
   setActive(true);
   mConnection = Hud::getServerConnection();
   mPingTexture = TextureRef();
   // An empty name leaves the ping texture released.
   if (mPingTextureName && mPingTextureName[0]) mPingTexture = TextureRef(mPingTextureName);
   // Waking with a connection builds the map at once. Otherwise onRender builds it once a
   // connection exists.
   if (mProfile) mProfile->constructBitmapArray();
   if (mConnection) rebuildMap();
   return true;
}

void GuiMapHud::onSleep()
{
   // The connection is dropped on sleep so the next wake or frame fetches it again.
   mConnection = nullptr;
   mIcons.clear();
   Parent::onSleep();
}

void GuiMapHud::inspectPostApply()
{
   Parent::inspectPostApply();
   // Out-of-range sizes are reported and clamped before the map is rebuilt with the new settings.
   if (mTextureSize < MinTextureSize)
   {
      Con::errorf("Map texture size cannot be less than %d.", S32(MinTextureSize));
      mTextureSize = MinTextureSize;
   }
   else if (mTextureSize > MaxTextureSize)
   {
      Con::errorf("Map texture size cannot be greater than %d.", S32(MaxTextureSize));
      mTextureSize = MaxTextureSize;
   }
   // The extent follows DisplaySize only here.
   setExtent(Point2I(mDisplaySize, mDisplaySize));
   rebuildMap();
}

// ---- map generation ----

bool GuiMapHud::rebuildMap()
{
   mConnection = Hud::getServerConnection();
   if (!mConnection) return false;
   // The sections are seen through the control camera: without one (the
   // control object's ghost comes after the terrain's) they would come out
   // empty and the map would stay blank. Asked before the message, which
   // would otherwise repeat on every frame until the camera comes.
   MatrixF eye;
   if (!mConnection->getControlCameraTransform(0, &eye)) return false;
   Con::printf("Proceeding with mini-map generation...");

   TerrainBlock* terrain =
       gClientSceneGraph ? dynamic_cast<TerrainBlock*>(gClientSceneGraph->getCurrentTerrain()) : nullptr;
   mTerrain = terrain;
   if (!terrain) return false;
   F32 lowest = 0, highest = 0;
   terrain->getSceneHeightRange(&lowest, &highest);
   // The camera stands 5 units above the highest ground, or above 0, whichever is higher. The
   // lowest point is capped at 1000. Together these fix the depth that the far plane must reach.
   mMaxHeight = getMax(0.0f, highest) + 5.0f;
   mMinHeight = getMin(1000.0f, lowest);

   // Without an area or a section that fits the window there is nothing to
   // divide the map into.
   const RectI area = MissionArea::currentMissionArea();
   const S32 textureSize = clampTextureSize(mTextureSize);
   S32 windowWidth = 0, windowHeight = 0;
   Platform::getWindowSize(windowWidth, windowHeight);
   const S32 section = sectionSize(windowHeight, textureSize);
   if (area.extent.x <= 0 || area.extent.y <= 0 || section <= 0) return false;
   // The map is cut into sections × sections squares, all of the same world size, over a square
   // whose side is the area's longer side. With texture 1048 and section 512 there are 2 per row.
   // mMapSize becomes 1024, so the last 24 texture pixels are unused.
   const S32 sections = textureSize / section;
   const S32 side = getMax(area.extent.x, area.extent.y);
   const S32 worldSection = side / sections;
   // The integer halving drops the odd unit when worldSection is odd.
   gSectionHalf = F32(worldSection / 2);

   GBitmap* bitmap = new GBitmap(U32(textureSize), U32(textureSize), false, GBitmap::RGB);
   mMapTexture = TextureRef(nullptr, bitmap, KeptBitmapTexture, true);
   mMapSize = sections * section;

   // The first section's centre: along the longer side the area's start,
   // along the shorter one the start of the square centred on the area.
   Point2F first;
   // Example: an area at y 0 with extent (2048,1024) gives a worldSection of 1024. The square
   // spans y -512 to 1536, so first.y = 0.
   if (area.extent.x >= area.extent.y)
      first.x = F32(area.point.x) + F32(worldSection) / 2;
   else
      first.x = F32(area.point.x) + F32(area.extent.x) / 2 - F32(side) / 2 + F32(worldSection) / 2;
   if (area.extent.y >= area.extent.x)
      first.y = F32(area.point.y) + F32(worldSection) / 2;
   else
      first.y = F32(area.point.y) + F32(area.extent.y) / 2 - F32(side) / 2 + F32(worldSection) / 2;

   // The current buffers, bounds, clip rectangle and filter flag are saved so they can be restored
   // after the loop. The GUI frame around this call is left as it was.
   GLint drawBuffer = GL_BACK, readBuffer = GL_BACK;
   glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
   glGetIntegerv(GL_READ_BUFFER, &readBuffer);
   glDrawBuffer(GL_BACK);
   glReadBuffer(GL_BACK);
   const RectI savedBounds = mBounds;
   const RectI savedClip = dglGetClipRect();
   // Only the world goes into the sections.
   const bool savedFilter = mApplyFilterToChildren;
   mApplyFilterToChildren = false;

   // The sections are drawn at the window's bottom-left corner, where the
   // back buffer's origin is.
   const RectI sectionRect(0, windowHeight - section, section, section);
   // The parent view renders into mBounds, so it is pointed at the section's square for the loop.
   mBounds = sectionRect;
   dglSetClipRect(sectionRect);
   Con::printf("Map generation beginning...");
   const U32 start = Platform::getRealMilliseconds();

   for (S32 row = 0; row < sections; row++)
      for (S32 column = 0; column < sections; column++)
      {
         // Rows run northward. Row 0, the south strip, is copied into texture row 0, which
         // onRender reads with GFlip_Y.
         gSectionCentre.set(first.x + F32(column * worldSection), first.y + F32(row * worldSection));
         const U32 renderStart = Platform::getRealMilliseconds();
         glClear(GL_DEPTH_BUFFER_BIT);
         // The view's far plane follows the scene's visible distance, so it
         // is widened before the view sets its projection.
         if (gClientSceneGraph)
         {
            // These are saved on every pass and restored right after the render, so the player's
            // view settings never keep the widened values.
            mSavedVisibleDistance = gClientSceneGraph->getVisibleDistance();
            mSavedFogDistance = gClientSceneGraph->getFogDistance();
            mSavedDistanceMod = Con::getFloatVariable("$pref::visibleDistanceMod", 1.0f);
            const F32 depth = mMaxHeight - mMinHeight + 2;
            // This is the distance from the camera to the farthest bottom corner of the section
            // box, plus a 200-unit margin. Fog is pushed 50 further so the map comes out unfogged.
            const F32 visible = std::sqrt(2 * gSectionHalf * gSectionHalf + depth * depth) + 200;
            gClientSceneGraph->setVisibleDistance(visible);
            gClientSceneGraph->setFogDistance(visible + 50);
            Con::setFloatVariable("$pref::visibleDistanceMod", 1.0f);
         }
         // The render goes through processCameraQuery and renderWorld below.
         Parent::onRender(sectionRect.point, sectionRect);
         if (gClientSceneGraph)
         {
            gClientSceneGraph->setVisibleDistance(mSavedVisibleDistance);
            gClientSceneGraph->setFogDistance(mSavedFogDistance);
            Con::setFloatVariable("$pref::visibleDistanceMod", mSavedDistanceMod);
         }
         const U32 copyStart = Platform::getRealMilliseconds();
         Con::printf("Section rendered in %.3f seconds", F32(copyStart - renderStart) * 0.001f);
         if (const U32 name = mMapTexture.getGLName())
         {
            glBindTexture(GL_TEXTURE_2D, name);
            // The section is read from the back buffer's bottom-left corner, where sectionRect
            // lies. It lands at its column and row in the texture.
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, column * section, row * section, 0, 0, section, section);
            glBindTexture(GL_TEXTURE_2D, 0);
         }
         Con::printf("Section captured in %.3f seconds",
                     F32(Platform::getRealMilliseconds() - copyStart) * 0.001f);
      }

   mBounds = savedBounds;
   mApplyFilterToChildren = savedFilter;
   // Everything changed before the loop is put back, including the GL buffers.
   dglSetClipRect(savedClip);
   glDrawBuffer(GLenum(drawBuffer));
   glReadBuffer(GLenum(readBuffer));
   Con::printf("Map generation complete in %.3f seconds",
               F32(Platform::getRealMilliseconds() - start) * 0.001f);
   return true;
}

bool GuiMapHud::processCameraQuery(CameraQuery* query)
{
   MatrixF eye;
   // The camera transform itself is not used. Without one the query fails and the section is not
   // drawn.
   if (!mConnection || !mConnection->getControlCameraTransform(0, &eye)) return false;
   query->object = nullptr;
   query->nearPlane = 1.0f;
   // The far plane reaches from the camera at mMaxHeight down to 2 units below mMinHeight.
   query->farPlane = mMaxHeight - mMinHeight + 2.0f;
   query->ortho = true;
   // In orthographic mode each section covers 2 × gSectionHalf world units in each direction.
   query->leftRight = gSectionHalf;
   query->topBottom = gSectionHalf;
   MatrixF camera(true);
   camera.setPosition(Point3F(gSectionCentre.x, gSectionCentre.y, mMaxHeight));
   MatrixF down;
   // A quarter turn about x makes the camera look straight down on the section centre.
   down.set(Point3F(F32(M_PI) / 2, 0, 0));
   camera.mul(down);
   query->cameraMatrix = camera;
   return true;
}

void GuiMapHud::renderWorld(const RectI&)
{
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);
   glClear(GL_DEPTH_BUFFER_BIT);
   // Culling is off so surfaces show whatever their winding looks like from above.
   glDisable(GL_CULL_FACE);
   glMatrixMode(GL_MODELVIEW);
   dglSetCanonicalState();
   // Only the map types are drawn, so players and other dynamic objects stay out of the picture.
   if (gClientSceneGraph) gClientSceneGraph->renderScene(MapObjectTypes);
   glDisable(GL_DEPTH_TEST);
   glDisable(GL_CULL_FACE);
}

// ---- drawing ----

void GuiMapHud::drawIcon(const TextureRef& icon, const Point2I& at, F32 heading, const ColorF& color)
{
   // A missing icon draws nothing.
   if (!icon) return;
   const S32 w = S32(icon.getWidth()), h = S32(icon.getHeight());
   dglSetBitmapModulation(color);
   // Turned counter-clockwise on the screen, whose y axis points down.
   dglDrawBitmapRotatedOffset(icon, RectI(0, 0, w, h), RectI(at.x - w / 2, at.y - h / 2, w, h),
                              -heading * F32(M_PI) / 180.0f, 0, 0);
   dglClearBitmapModulation();
}

void GuiMapHud::onRender(Point2I offset, const RectI& updateRect)
{
   // In a normal start the HUD wakes before the connection's ghosts arrive:
   // the connection and the terrain are taken when they come.
   if (!mConnection) mConnection = Hud::getServerConnection();
   GameConnection* connection = mConnection;
   if (!connection) return;
   TerrainBlock* terrain =
       gClientSceneGraph ? dynamic_cast<TerrainBlock*>(gClientSceneGraph->getCurrentTerrain()) : nullptr;
   ShapeBase* control = connection->getControlObject();
   // A control object with no type bits is treated as not yet ready.
   if (!terrain || !control || control->getTypeMask() == 0) return;
   // A missing texture, or a terrain that differs from the one the map was built from, triggers a
   // rebuild, and nothing is drawn this frame. A rebuild that fails is tried again on the next
   // frame.
   if (!mMapTexture || !mMapTexture.getGLName() || terrain != mTerrain)
   {
      rebuildMap();
      return;
   }

   const RectI area = MissionArea::currentMissionArea();
   const Point3F controlPos = control->getRenderPosition();
   // The window never exceeds the map, so windowCorner keeps it fully inside.
   const S32 display = getMin(mDisplaySize, mMapSize);
   mWindowCorner =
       windowCorner(worldToMap(area, mMapSize, Point2F(controlPos.x, controlPos.y)), display, mMapSize);
   // Adding shift turns map pixels into screen pixels inside the window.
   const Point2I shift = offset - mWindowCorner;

   // Texture rows run from the south edge upwards.
   dglSetBitmapModulation(ColorF(mModColor.red, mModColor.green, mModColor.blue, mAlpha));
   // Texture rows count from the south, so the source y is measured from the bottom. With map
   // 1024, corner y 0 and display 200, the source y is 824, the northernmost strip.
   dglDrawBitmapStretchSR(mMapTexture, RectI(offset, Point2I(display, display)),
                          RectI(mWindowCorner.x, mMapSize - mWindowCorner.y - display, display, display),
                          GFlip_Y);
   dglClearBitmapModulation();

   if (mDisplayIcons)
   {
      const auto mapPoint = [&](SceneObject* object)
      {
         const Point3F p = object->getRenderPosition();
         return worldToMap(area, mMapSize, Point2F(p.x, p.y)) + shift;
      };

      // The type bits come from the server: the class is what counts.
      for (SimSetIterator it(connection); *it; ++it)
      {
         MissionMarker* marker = dynamic_cast<MissionMarker*>(*it);
         if (!marker || !(marker->getTypeMask() & MissionMarkerTypeBit) ||
             !isInArea(area, marker->getRenderPosition()))
            continue;
         const Point2I from = mapPoint(marker);
         for (S32 i = 0; i < MissionMarker::NumLinks; i++)
         {
            MissionMarker* linked = marker->getLink(i);
            if (!linked) continue;
            const Point2I to = mapPoint(linked);
            const ColorI color = linkColor(marker->getTeam(), linked->getTeam()).toColorI();
            // Three lines, one shifted right and one shifted up, give a link about two pixels
            // thick.
            dglDrawLine(from, to, color);
            dglDrawLine(from + Point2I(1, 0), to + Point2I(1, 0), color);
            dglDrawLine(from + Point2I(0, -1), to + Point2I(0, -1), color);
         }
      }

      for (SimSetIterator it(connection); *it; ++it)
      {
         SimObject* object = *it;
         if (MissionMarker* marker = dynamic_cast<MissionMarker*>(object))
         {
            if (!(marker->getTypeMask() & MissionMarkerTypeBit) ||
                !isInArea(area, marker->getRenderPosition()))
               continue;
            const Point2I at = mapPoint(marker);
            // Each marker is a 10-pixel square centred on it, in its team's colour.
            dglDrawRectFill(RectI(at.x - 5, at.y - 5, 10, 10), teamColor(marker->getTeam()).toColorI());
            continue;
         }
         ShapeBase* player = dynamic_cast<ShapeBase*>(object);
         if (!player || player == control || !(player->getTypeMask() & Hud::PlayerObjectType) ||
             !isInArea(area, player->getRenderPosition()))
            continue;
         ColorF color = teamColor(player->getTeam());
         // A fully cloaked player is drawn fully transparent.
         color.alpha = 1.0f - player->getCloakLevel();
         Point3F forward;
         // Column 1 of the transform is the forward axis whose heading turns the icon.
         player->getRenderTransform().getColumn(1, &forward);
         drawIcon(mIcons.get(player), mapPoint(player), mapHeading(forward.x, forward.y), color);
      }

      Point3F forward;
      control->getRenderTransform().getColumn(1, &forward);
      // The control object is drawn last, on top, always in team 4's colour (green) whatever its
      // team.
      drawIcon(mIcons.get(control), worldToMap(area, mMapSize, Point2F(controlPos.x, controlPos.y)) + shift,
               mapHeading(forward.x, forward.y), teamColor(4));
   }
   renderChildren(offset, updateRect);
}

// ---- pings and clicks ----

void GuiMapHud::createPingEvent(const Point2F& world, const ColorF& color)
{
   const RectI area = MissionArea::currentMissionArea();
   // A point outside the area is dropped. Otherwise it is stored in pixels of the current map
   // size.
   if (!isInArea(area, Point3F(world.x, world.y, 0))) return;
   const Point2I at = worldToMap(area, mMapSize, world);
   Ping ping;
   ping.x = at.x;
   ping.y = at.y;
   ping.color = color;
   mPings.push_front(ping);
}

void GuiMapHud::worldClick(const GuiEvent& event, const char* callback, bool withHeight)
{
   Point2F world;
   // The click is placed as if the control showed the whole mission area across its extent. Clicks
   // in the margins give no callback.
   if (!controlToWorld(MissionArea::currentMissionArea(), getExtent(), toLocalPoint(event.mousePoint),
                       &world))
      return;
   F32 z = 0;
   if (withHeight)
   {
      if (TerrainBlock* terrain = mTerrain)
      {
         Point3F local(world.x, world.y, 0);
         // The point is carried into the terrain's space to read the height, and the terrain point
         // is carried back to get its world z. z stays 0 without a terrain or where getHeight
         // fails.
         terrain->getWorldTransform().mulP(local);
         F32 height = 0;
         if (terrain->getHeight(Point2F(local.x, local.y), &height))
         {
            Point3F point(local.x, local.y, height);
            terrain->getTransform().mulP(point);
            z = point.z;
         }
      }
   }
   else
      Con::printf("Clicked at: %f %f", world.x, world.y);
   char text[96];
   dSprintf(text, sizeof(text), "%f %f %f", world.x, world.y, z);
   // The callback gets the control and a single "x y z" string.
   Con::executef(this, 2, callback, text);
}

void GuiMapHud::onMouseDown(const GuiEvent& event)
{
   // The flag lets drags report only while the left button is held.
   mMouseDown = true;
   worldClick(event, "onMouseDown", false);
}

void GuiMapHud::onMouseUp(const GuiEvent&)
{
   mMouseDown = false;
}

void GuiMapHud::onMouseDragged(const GuiEvent& event)
{
   if (mMouseDown) worldClick(event, "onMouseDragged", false);
}

void GuiMapHud::onRightMouseDown(const GuiEvent& event)
{
   worldClick(event, "onRightMouseDown", true);
}

ConsoleMethod(GuiMapHud, rebuildMap, void, 2, 3,
              "(bool force)Draws the map texture again from the client's terrain and mission area, as waking "
              "does; nothing without a connection with a control camera. force is accepted and changes "
              "nothing.")
{
   object->rebuildMap();
}

ConsoleMethod(GuiMapHud, createPingEvent, void, 4, 4, "hud.createPingEvent(worldPos, color)")
{
   Point2F world(0, 0);
   ColorF color(0, 0, 0, 1);
   // Values that do not parse stay 0. The colour's alpha is always 1.
   Platform::stringScan(argv[2], "%f %f", &world.x, &world.y);
   Platform::stringScan(argv[3], "%f %f %f", &color.red, &color.green, &color.blue);
   object->createPingEvent(world, color);
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(
    GuiMapHud, onMouseDown, "%this, %position", "the control",
    "When the map is clicked; %position is the world point \"x y 0\" under the mouse (in the mission area).");
ConsoleCallbackDoc(GuiMapHud, onMouseDragged, "%this, %position", "the control",
                   "When the mouse moves with the button down over the map; %position as for onMouseDown.");
ConsoleCallbackDoc(GuiMapHud, onRightMouseDown, "%this, %position", "the control",
                   "When the map is right-clicked; %position is \"x y z\" with the terrain's height there as "
                   "z (0 without terrain).");
