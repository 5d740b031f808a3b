/*
 * Draws the game's main 3D view from the camera of the server connection's control object and lays
 * full-screen colour filters over it. Both processCameraQuery and onRender get the camera from
 * gameProcessCameraQuery. onRender lets the parent draw the world only while the damage flash,
 * white-out and black-out are all below 1, then draws the filters whenever a camera is found.
 * renderWorld draws the client scene, the collision test and, while the shared grid flag is set,
 * small squares dropped onto the terrain around the control object. collectGridMarkers takes its
 * ground sampler as a function pointer, so the grid layout can be computed without terrain.
 */
#include "game/views/gameTSCtrl.h"

#include <cmath>

#include "collision/collision.h"
#include "console/console.h"
#include "core/frameAllocator.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "game/cameras/cameraFov.h"
#include "game/views/collisionTest.h"
#include "game/fx/liquidOverlay.h"
#include "game/gameConnection.h"
#include "game/views/gameViewFunctions.h"
#include "game/shapeBase/shapeBase.h"
#include "math/mQuat.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneObject.h"
#include "terrain/waterBlock.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GameTSCtrl);
ConsoleClassDoc(GameTSCtrl,
                "The main 3D game view: it draws the world from the camera of the object the client "
                "controls, with the damage flash, white-out and other full-screen effects on top.");

namespace
{
// Shared by every GameTSCtrl; renderWorld reads it each frame, and only setGridShown writes it.
bool gGridShown = false;
// Flipped by toggleSnap, which the snapToggle console function calls, and reported by isSnapOn.
bool gSnap = false;

// Distance between grid corners in world units; collectGridMarkers also snaps the grid's origin
// down to a multiple of it.
const F32 GridSpacing = 10.0f;
// The sample arrays of the grid hold 11 x 11 points.
const S32 MaxGridSize = 10;

// A full-screen quad of the colour over everything drawn so far.
void drawFilter(F32 red, F32 green, F32 blue, F32 alpha)
{
   // Both matrices are set to identity so the quad's corners at ±1 span the whole viewport in clip
   // space; each push is matched by a pop at the end, which gives the caller back its matrices.
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glLoadIdentity();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   glLoadIdentity();
   glEnable(GL_BLEND);
   // With this blending, alpha is how much of the colour covers the scene: 0 leaves it unchanged,
   // 1 hides it.
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glDisable(GL_TEXTURE_2D);
   // Depth writes are off so the quad leaves the depth buffer as it was; they are switched back on
   // right after the quad.
   glDepthMask(GL_FALSE);
   glColor4f(red, green, blue, alpha);
   glBegin(GL_TRIANGLE_FAN);
   glVertex2f(-1.0f, -1.0f);
   glVertex2f(-1.0f, 1.0f);
   glVertex2f(1.0f, 1.0f);
   glVertex2f(1.0f, -1.0f);
   glEnd();
   glDepthMask(GL_TRUE);
   glDisable(GL_BLEND);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
}

// Returns the smaller of the two; it caps each filter's opacity.
F32 atMost(F32 value, F32 limit)
{
   return value < limit ? value : limit;
}

// The ground under (x, y): a ray from 1000 down to -1000 against terrain.
bool sampleTerrain(F32 x, F32 y, Point3F* point, Point3F* normal)
{
   RayInfo info;
   // Only terrain is tested, through the client container, so ground outside z −1000 to 1000 is
   // missed; the hit point is raised 0.25 units so the marker drawn there sits above the surface.
   if (!gClientContainer.castRay(Point3F(x, y, 1000.0f), Point3F(x, y, -1000.0f), SceneGraph::TerrainObjectType,
                                 &info))
      return false;
   *point = info.point + Point3F(0.0f, 0.0f, 0.25f);
   *normal = info.normal;
   return true;
}

void addMarker(F32 x, F32 y, GameTSCtrl::GroundSampler sample, Vector<GameTSCtrl::GridMarker>* markers)
{
   GameTSCtrl::GridMarker marker;
   // A missed sample (no ground there) gets no marker.
   if (!sample(x, y, &marker.point, &marker.normal)) return;
   // Markers on a world axis (x or y exactly 0) get half size 0.25, the others 0.2.
   marker.halfSize = (x == 0.0f || y == 0.0f) ? 0.25f : 0.2f;
   markers->push_back(marker);
}

void drawMarker(const GameTSCtrl::GridMarker& marker)
{
   const Point3F up(0.0f, 0.0f, 1.0f);
   Point3F normal = marker.normal;
   MatrixF tilt(true);
   // The tilt rotates +z onto the ground normal; a zero normal keeps the identity, so the square
   // lies flat.
   if (normal.lenSquared() > 0.0f)
   {
      normal.normalize();
      const F32 cosine = mDot(up, normal);
      // The dot product is clamped to [−1, 1] because rounding can push it just past that range,
      // where acos is undefined.
      const F32 angle = std::acos(cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine));
      Point3F axis;
      axis = mCross(up, normal);
      // A normal straight up gives angle 0 and one straight down gives a zero cross product; both
      // keep the identity tilt.
      if (angle != 0.0f && axis.lenSquared() > 0.0f)
      {
         axis.normalize();
         AngAxisF(axis, angle).setMatrix(&tilt);
      }
   }
   const F32 h = marker.halfSize;
   Point3F corners[4] = {Point3F(-h, -h, 0.0f), Point3F(h, -h, 0.0f), Point3F(h, h, 0.0f), Point3F(-h, h, 0.0f)};
   // Each corner is rotated into the ground's tangent plane and then moved to the marker's point.
   for (Point3F& corner : corners)
   {
      tilt.mulV(corner);
      corner += marker.point;
   }
   // Four triangles from the centre, each through two neighbouring corners; (i + 1) % 4 closes the
   // last one back to corner 0.
   glBegin(GL_TRIANGLES);
   for (U32 i = 0; i < 4; i++)
   {
      const Point3F& a = corners[i];
      const Point3F& b = corners[(i + 1) % 4];
      glVertex3f(a.x, a.y, a.z);
      glVertex3f(b.x, b.y, b.z);
      glVertex3f(marker.point.x, marker.point.y, marker.point.z);
   }
   glEnd();
}
} // namespace

// renderGrid replaces this value with the pref on every grid render.
GameTSCtrl::GameTSCtrl() : mGridSubdivisions(5)
{
}

bool GameTSCtrl::isGridShown()
{
   return gGridShown;
}

void GameTSCtrl::setGridShown(bool shown)
{
   gGridShown = shown;
}

bool GameTSCtrl::isSnapOn()
{
   return gSnap;
}

void GameTSCtrl::toggleSnap()
{
   gSnap = !gSnap;
}

bool GameTSCtrl::processCameraQuery(CameraQuery* query)
{
   // updateFov runs before the shared query, which returns false when there is no connection or no
   // control camera.
   updateFov();
   return gameProcessCameraQuery(query);
}

void GameTSCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   GameConnection* connection = GameConnection::getServerConnection();
   // A full flash, white-out or black-out hides the world this frame.
   if (connection && connection->getDamageFlash() < 1.0f && connection->getWhiteOut() < 1.0f &&
       connection->getBlackOut() < 1.0f)
      Parent::onRender(offset, updateRect);

   // The viewport is set to the update rectangle again for the filters, which draw in clip space
   // across it; they are drawn whenever a camera is found, even when the world was skipped.
   dglSetViewport(updateRect);
   CameraQuery query;
   if (gameProcessCameraQuery(&query)) renderFilters(query);
}

void GameTSCtrl::renderFilters(const CameraQuery& query)
{
   // Filters are drawn only when the camera object is a ShapeBase; any other object leaves the
   // view bare.
   ShapeBase* shape = dynamic_cast<ShapeBase*>(query.object);
   if (!shape) return;
   GameConnection* connection = GameConnection::getServerConnection();
   // Without a connection each effect reads 0, so its filter is skipped.
   const F32 flash = connection ? connection->getDamageFlash() : 0.0f;
   const F32 whiteOut = connection ? connection->getWhiteOut() : 0.0f;
   const F32 blackOut = connection ? connection->getBlackOut() : 0.0f;
   // The filters blend in this order, each over those before it; the damage flash is capped at
   // 0.76 opacity, the other three at 1.
   if (flash > 0.0f) drawFilter(0.0f, 1.0f, 0.0f, atMost(flash, 0.76f));
   if (whiteOut > 0.0f) drawFilter(1.0f, 1.0f, 0.92f, atMost(whiteOut, 1.0f));
   if (blackOut > 0.0f) drawFilter(0.0f, 0.0f, 0.0f, atMost(blackOut, 1.0f));
   const F32 invincible = shape->getInvincibleEffect();
   if (invincible > 0.0f) drawFilter(0.0f, 0.0f, 1.0f, atMost(invincible, 1.0f));

   S32 liquid = 0;
   // cameraInLiquid supplies the liquid type. Water gets a fixed translucent tint, types from Lava
   // to CrustyLava get the liquid overlay and any other type gets nothing; clearCameraInLiquid is
   // called in every case.
   if (cameraInLiquid(&liquid))
   {
      if (WaterBlock::isWater(liquid))
         drawFilter(0.2f, 0.6f, 0.6f, 0.3f);
      else if (liquid >= WaterBlock::Lava && liquid <= WaterBlock::CrustyLava)
         renderLiquidOverlay();
      clearCameraInLiquid();
   }
}

void GameTSCtrl::renderWorld(const RectI& updateRect)
{
   // The frame allocator's water mark goes back to 0 before the scene render and again after it.
   FrameAllocator::setWaterMark(0);
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);
   glClear(GL_DEPTH_BUFFER_BIT);
   glDisable(GL_CULL_FACE);
   glMatrixMode(GL_MODELVIEW);
   dglSetCanonicalState();
   // A mask with every bit set selects all object types.
   if (gClientSceneGraph) gClientSceneGraph->renderScene(0xFFFFFFFF);
   // Depth testing is off after the scene, so the collision test draws over everything; renderGrid
   // turns it on again for its markers.
   glDisable(GL_DEPTH_TEST);
   renderCollisionTest();
   FrameAllocator::setWaterMark(0);
   if (gGridShown) renderGrid();
   // The clip rectangle is set back to the update rectangle after the 3D drawing.
   dglSetClipRect(updateRect);
}

void GameTSCtrl::collectGridMarkers(const Point3F& position, S32 size, S32 subdivisions, GroundSampler sample,
                                    Vector<GridMarker>* markers)
{
   // size is clamped to 0..10 and subdivisions to at least 1; with 1 there are no edge points,
   // only corners.
   size = size < 0 ? 0 : (size > MaxGridSize ? MaxGridSize : size);
   subdivisions = subdivisions < 1 ? 1 : subdivisions;
   // The origin snaps down to a multiple of 10 and moves back size / 2 cells (integer division),
   // so the grid surrounds the position. For example, x = 37 with size 10 gives 30 − 50 = −20,
   // with corners at −20, −10, … 80.
   const F32 startX = std::floor(position.x * 0.1f) * GridSpacing - F32(size / 2) * GridSpacing;
   const F32 startY = std::floor(position.y * 0.1f) * GridSpacing - F32(size / 2) * GridSpacing;
   // (size + 1)² corners; each sample that finds no ground is left out.
   for (S32 j = 0; j <= size; j++)
      for (S32 i = 0; i <= size; i++)
         addMarker(startX + F32(i) * GridSpacing, startY + F32(j) * GridSpacing, sample, markers);
   // The inner points of every cell edge, along x and along y.
   const F32 part = GridSpacing / F32(subdivisions);
   // For size 10 and subdivisions 5 this gives 11 lines × 10 cells × 4 inner points × 2 directions
   // = 880 edge points; with the 121 corners that is at most 1001 markers.
   for (S32 j = 0; j <= size; j++)
      for (S32 i = 0; i < size; i++)
         for (S32 k = 1; k < subdivisions; k++)
         {
            addMarker(startX + F32(i) * GridSpacing + F32(k) * part, startY + F32(j) * GridSpacing, sample, markers);
            // i and j swap roles here, giving the points along y on the line x = startX + j × 10.
            addMarker(startX + F32(j) * GridSpacing, startY + F32(i) * GridSpacing + F32(k) * part, sample, markers);
         }
}

void GameTSCtrl::renderGrid()
{
   GameConnection* connection = GameConnection::getServerConnection();
   ShapeBase* control = connection ? connection->getControlObject() : nullptr;
   // The grid is centred on the control object, so without one no grid is drawn.
   if (!control) return;
   // Both prefs are read on every render (defaults 5 and 10); collectGridMarkers cuts any larger
   // size to 10.
   mGridSubdivisions = Con::getIntVariable("$pref::terrain::gridSubdivisions", 5);
   const S32 size = Con::getIntVariable("$pref::terrain::gridSize", 10);

   Vector<GridMarker> markers;
   collectGridMarkers(control->getTransformPosition(), size, mGridSubdivisions, sampleTerrain, &markers);

   // Depth testing is on so terrain in front of a marker hides it.
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);
   glDisable(GL_CULL_FACE);
   // One colour serves every marker; its alpha is 255, so blending leaves the markers opaque.
   glColor4ub(203, 194, 5, 255);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   for (const GridMarker& marker : markers)
      drawMarker(marker);
   glDisable(GL_BLEND);
}

ConsoleFunction(snapToggle, void, 1, 1, "()")
{
   GameTSCtrl::toggleSnap();
}

ConsoleFunction(toggleGridOverlay, void, 1, 1, "()")
{
   // Flips the shared flag; every GameTSCtrl follows it at its next render.
   GameTSCtrl::setGridShown(!GameTSCtrl::isGridShown());
}

ConsoleFunction(hideGridOverlay, void, 1, 1, "()")
{
   GameTSCtrl::setGridShown(false);
}

ConsoleFunction(showGridOverlay, void, 1, 1, "()")
{
   GameTSCtrl::setGridShown(true);
}
